// replace, empty and set-frame: the editor's Change Image, Remove Image and
// the frame editor's OK. Each rewrites the file whole or not at all.
#include "arguments.h"
#include "base/vkp_error.h"
#include "commands.h"
#include "document/cell_files.h"
#include "document/document_state.h"
#include "document/edit_builders.h"
#include "editing.h"
#include "document/frame_follow.h"
#include "picture_options.h"

namespace vkp::cli {

int RunReplace(Args args, Console& console)
{
    const std::int32_t index = ParseNumber(args[1], "INDEX");
    // The options are read before the file is opened, so a UsageError from them leaves it
    // untouched.
    const PictureReadOptions options = PictureOptions(args);
    const Anchor anchor = AnchorOption(args);
    FileForEditing file(args[0], console);
    DocumentState& doc = file.doc;
    ColourNote note;
    DocumentEdit edit;
    try {
        edit = ChangeCellImageEdit(doc, index, args[2], options, &note);
    } catch (const VkpError& e) {
        // Without a hint the bare throw passes on the same exception object, type and offset
        // included. With one, a new VkpError carries the path and the longer text.
        const std::string hint = ColourHint(e);
        if (hint.empty()) throw;
        throw VkpError(e.path(), std::string(e.what()) + " " + hint);
    }
    // Must come after the edit is built and before Apply, so that the frames that follow the
    // picture go into the same rewrite as the cell.
    const int moved = AnchorFrames(doc, anchor, edit);
    const std::string text = DescribeColourNote(note);
    // Both notes go to standard error at once, ahead of the rewrite, so they have been printed
    // even if Apply then throws.
    if (!text.empty()) console.Err(args[2] + ": " + text);
    const std::string frames = FramesMovedNote(moved, anchor);
    if (!frames.empty()) console.Err(AboutFile(frames, args[0]));
    file.Apply(edit);
    return 0;
}

int RunEmpty(Args args, Console& console)
{
    const std::int32_t index = ParseNumber(args[1], "INDEX");
    FileForEditing file(args[0], console);
    // Changes the document directly instead of through file.Apply; no output is held here that
    // would need flushing first. The watch inside file still tells the console of the change.
    EmptyCell(file.doc, index);
    return 0;
}

int RunSetFrame(Args args, Console& console)
{
    const std::int32_t index = ParseNumber(args[1], "INDEX");
    const std::int32_t cell = ParseNumber(args[2], "CELL");
    const std::int32_t x = ParseNumber(args[3], "X");
    const std::int32_t y = ParseNumber(args[4], "Y");
    FileForEditing file(args[0], console);
    RewriteFrames(file.doc, index, cell, x, y);
    return 0;
}

}  // namespace vkp::cli
