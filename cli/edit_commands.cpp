// replace, empty and set-frame: the editor's Change Image, Remove Image and
// the frame editor's OK. Each rewrites the file whole or not at all.
#include "document/document_state.h"
#include "document/edit_builders.h"
#include "arguments.h"
#include "document/cell_files.h"
#include "base/vkp_error.h"
#include "commands.h"
#include "open_for_editing.h"

namespace vkp::cli {
int RunReplace(Args args, Console& console)
{
    const std::int32_t index = ParseNumber(args[1], "INDEX");
    PictureReadOptions options;
    options.mapColours = HasOption(args, "--map-colours");
    DocumentState doc;
    OpenForEditing(doc, args[0], console);
    ColourNote note;
    try {
        ChangeCellImage(doc, index, args[2], options, &note);
    } catch (const TruecolourPictureError& e) {
        throw VkpError(std::string(e.what()) +
                       " Give --map-colours to map each pixel to the nearest colour of the built-in palette.");
    }
    const std::string text = DescribeColourNote(note);
    if (!text.empty()) console.Err(args[2] + ": " + text);
    return 0;
}

int RunEmpty(Args args, Console& console)
{
    const std::int32_t index = ParseNumber(args[1], "INDEX");
    DocumentState doc;
    OpenForEditing(doc, args[0], console);
    EmptyCell(doc, index);
    return 0;
}

int RunSetFrame(Args args, Console& console)
{
    const std::int32_t index = ParseNumber(args[1], "INDEX");
    const std::int32_t cell = ParseNumber(args[2], "CELL");
    const std::int32_t x = ParseNumber(args[3], "X");
    const std::int32_t y = ParseNumber(args[4], "Y");
    DocumentState doc;
    OpenForEditing(doc, args[0], console);
    RewriteFrames(doc, index, cell, x, y);
    return 0;
}

}  // namespace vkp::cli
