// cells, frames, choreography and grid: what the editor's lists and the
// choreography viewer show, as text.
#include <string>

#include "document/choreography_grid.h"
#include "document/document_state.h"
#include "document/frame_list.h"
#include "document/list_lines.h"
#include "base/vkp_error.h"
#include "arguments.h"
#include "commands.h"

namespace vkp::cli {
namespace {

// Prints one line per row of the chosen list, taken from the index of a document opened read-only.
// A list with no rows prints nothing and still returns 0. The lines stay in the console until main
// flushes them, so an exception halfway leaves standard output empty.
int PrintList(Args args, Console& console, ListKind list)
{
    DocumentState doc;
    doc.OpenDocument(args[0], OpenMode::ReadOnly);
    const int count = LineCount(doc.index, list);
    for (int row = 0; row < count; ++row) console.Out(ListLine(doc.index, list, row));
    return 0;
}

}  // namespace

int RunCells(Args args, Console& console) { return PrintList(args, console, ListKind::Cells); }
int RunFrames(Args args, Console& console)
{
    // Without --set-list this is the ordinary frame list, and PrintList opens its own document.
    if (!HasOption(args, "--set-list")) return PrintList(args, console, ListKind::Frames);
    // Lines that set-frames reads back to the same values.
    DocumentState doc;
    doc.OpenDocument(args[0], OpenMode::ReadOnly);
    // The position f is passed along with the frame, so each line names the frame it belongs to,
    // counting from 0.
    for (int f = 0; f < doc.index.FrameCount(); ++f)
        console.Out(FrameListLine(f, doc.index.frames[static_cast<std::size_t>(f)]));
    return 0;
}
int RunChoreography(Args args, Console& console) { return PrintList(args, console, ListKind::Choreography); }

int RunGrid(Args args, Console& console)
{
    // Parsed before the file is opened.
    const std::int32_t index = ParseNumber(args[1], "INDEX");
    DocumentState doc;
    doc.OpenDocument(args[0], OpenMode::ReadOnly);
    for (const std::string& row : ChoreographyGrid(doc, index)) console.Out(row);
    return 0;
}

}  // namespace vkp::cli
