// import-all: the way back from extract-all. Every picture named as
// extract-all names it is put back in its cell in one rewrite of the file,
// or, with --dry-run, only listed.
#include <algorithm>

#include "arguments.h"
#include "commands.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/export_name.h"
#include "document/import_all.h"
#include "image/picture_file.h"
#include "editing.h"
#include "picture_options.h"
#include "progress_line.h"

namespace vkp::cli {

int RunImportAll(Args args, Console& console)
{
    const bool dryRun = HasOption(args, "--dry-run");
    const PictureReadOptions options = PictureOptions(args);
    const Anchor anchor = AnchorOption(args);

    // A dry run opens the file read-only but plans the import in the same way, so it reports the
    // same problems, paths and notes as a real run.
    FileForEditing file(args[0], console, dryRun ? OpenMode::ReadOnly : OpenMode::ReadWrite);
    DocumentState& doc = file.doc;

    // Declared outside the block because the plan is needed after it; the block ends the progress
    // line's life before any message is printed.
    ImportPlan plan;
    {
        ProgressLine progress("import-all " + args[0]);
        plan = PlanImportAll(doc, ExtractBase(args[1]), options, [&progress](int done, int count) {
            progress.Update(done, count);
            return true;
        });
    }
    // One problem is enough to refuse the whole import: every problem is listed, nothing is
    // applied and the status is 1.
    if (!plan.problems.empty()) {
        for (const ImportProblem& problem : plan.problems) console.Err(problem.message);
        // At most one hint is given, and truecolour comes first: with one truecolour picture and
        // one whose colours are not held, only the first sentence appears.
        if (std::any_of(plan.problems.begin(), plan.problems.end(), [](const ImportProblem& p) { return p.truecolour; }))
            console.Err("Give --map-colours to map each pixel to the nearest colour of the built-in palette.");
        else if (std::any_of(plan.problems.begin(), plan.problems.end(),
                             [](const ImportProblem& p) { return p.coloursNotHeld; }))
            console.Err("Give --map-colours to take the nearest colour of the built-in palette for those.");
        console.Err(AboutFile("nothing was imported; the file is unchanged", args[0]));
        return 1;
    }
    // These paths are only held here. Apply flushes them just before the rewrite; in a dry run, or
    // when the edit is empty, main writes them after the return.
    for (const ImportChange& change : plan.changes) console.Out(change.picture.string());
    for (const ImportChange& change : plan.changes) {
        const std::string note = DescribeColourNote(change.note);
        if (!note.empty()) console.Err(change.picture.string() + ": " + note);
    }
    const int moved = AnchorFrames(doc, anchor, plan.edit);
    const std::string frames = FramesMovedNote(moved, anchor);
    if (!frames.empty()) console.Err(AboutFile(frames, args[0]));
    // An empty edit is not applied, so the file is not rewritten when there is nothing to change,
    // and the status is still 0.
    if (!dryRun && !plan.edit.Empty()) file.Apply(plan.edit);
    return 0;
}

}  // namespace vkp::cli
