// trim: the background border of cells cut off and their frames moved so
// that every sprite stays where it was, in one rewrite of the file; with
// --dry-run only listed.
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "document/document_state.h"
#include "document/trim.h"
#include "editing.h"

namespace vkp::cli {
// Numbers are checked before the file is opened; the plan is then reported in full before it is
// applied, so a dry run and a real run print the same lines.
int RunTrim(Args args, Console& console)
{
    const bool dryRun = HasOption(args, "--dry-run");
    std::int32_t background = 0;
    if (const auto value = OptionValue(args, "--background")) {
        background = ParseNumber(*value, "--background");
        // The range must hold before the casts to uint8_t below, where 256 would wrap round to 0.
        if (background < 0 || background > 255)
            throw UsageError("--background takes a palette index from 0 to 255, not " + *value);
    }
    // Stays empty when no INDEX is given, and PlanTrim receives it that way.
    std::vector<int> cells;
    for (std::size_t k = 1; k < args.size(); ++k)
        cells.push_back(ParseNumber(args[k], "INDEX"));

    FileForEditing file(args[0], console, dryRun ? OpenMode::ReadOnly : OpenMode::ReadWrite);
    DocumentState& doc = file.doc;
    const TrimPlan plan = PlanTrim(doc, cells, static_cast<std::uint8_t>(background));
    for (const CellTrim& t : plan.trimmed) {
        const BackgroundMargins& m = t.margins;
        // The new size is the old one less the margins: 40 x 32 with left 3, top 2, right 5 and
        // bottom 6 gives 32 x 24, with frames moved by 3, 2.
        console.Out("cell " + std::to_string(t.cell) + ": " + std::to_string(t.oldWidth) + " x " +
                    std::to_string(t.oldHeight) + " -> " + std::to_string(t.oldWidth - m.left - m.right) + " x " +
                    std::to_string(t.oldHeight - m.top - m.bottom) + " (left " + std::to_string(m.left) + ", top " +
                    std::to_string(m.top) + ", right " + std::to_string(m.right) + ", bottom " +
                    std::to_string(m.bottom) + "); " + std::to_string(t.framesMoved) +
                    (t.framesMoved == 1 ? " frame" : " frames") + " moved by " + std::to_string(m.left) + ", " +
                    std::to_string(m.top));
    }
    if (const std::string note = TrimLeftNote(plan, static_cast<std::uint8_t>(background)); !note.empty())
        console.Err(AboutFile(note, args[0]));
    // An empty edit is not applied, so a run that finds nothing to trim leaves the file unwritten
    // and still returns 0.
    if (!dryRun && !plan.edit.Empty()) file.Apply(plan.edit);
    return 0;
}

}  // namespace vkp::cli
