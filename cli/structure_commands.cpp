// new, add-cell, delete-cell, move-cell, add-frame, delete-frame and
// move-frame: files made and records added, removed and put in another
// order. Each is one rewrite; --dry-run prints the list lines that would
// change and writes nothing.
#include <optional>
#include <string>
#include <vector>

#include "base/vkp_error.h"
#include "document/cell_files.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/edit_preview.h"
#include "document/structure_edit.h"
#include "arguments.h"
#include "commands.h"
#include "editing.h"
#include "picture_options.h"

namespace vkp::cli {
namespace {

// An absent option comes back as nullopt rather than a default, so a caller can tell "not given"
// from any number the user typed, 0 included.
std::optional<std::int32_t> NumberOption(Args args, std::string_view name, std::string_view what)
{
    const std::optional<std::string> value = OptionValue(args, name);
    if (!value) return std::nullopt;
    return ParseNumber(*value, what);
}

// The arguments before the options, from first on.
std::vector<std::string> Positional(Args args, std::size_t first)
{
    // Copies from first to the end of args in command-line order; when first is at or past the end
    // the result is empty.
    std::vector<std::string> out;
    for (std::size_t k = first; k < args.size(); ++k) out.push_back(args[k]);
    return out;
}

// Keeps order and duplicates. The first text ParseNumber rejects ends the whole conversion, so no
// partial list is returned.
std::vector<int> Numbers(const std::vector<std::string>& texts, std::string_view what)
{
    std::vector<int> numbers;
    for (const std::string& t : texts) numbers.push_back(ParseNumber(t, what));
    return numbers;
}

// Opens FILE (read-only for a dry run), builds the edit and either prints
// what it would change or writes it without keeping an inverse.
template <class Build>
int RunStructureEdit(Args args, Console& console, Build build)
{
    const bool dryRun = HasOption(args, "--dry-run");
    // Opened before build runs, because the edit is worked out from the loaded document.
    FileForEditing file(args[0], console, dryRun ? OpenMode::ReadOnly : OpenMode::ReadWrite);
    DocumentState& doc = file.doc;
    // An exception from build leaves here, before anything is printed as a change or applied.
    const DocumentEdit edit = build(doc);
    if (dryRun) {
        // Needs doc as it was opened, since the lines are found by setting the edit against the
        // unedited document.
        for (const std::string& line : ChangedLines(doc, edit)) console.Out(line);
        return 0;
    }
    file.Apply(edit);
    return 0;
}

}  // namespace

// Does not go through RunStructureEdit: there is no existing document to open or edit, only a file
// to create.
int RunNew(Args args, Console&)
{
    CreateEmptyArchive(DefaultIo(), args[0]);
    return 0;
}

int RunAddCell(Args args, Console& console)
{
    // The options are read before RunStructureEdit opens FILE, so a malformed number stops the
    // command first.
    const std::optional<std::int32_t> at = NumberOption(args, "--at", "--at");
    const PictureReadOptions options = PictureOptions(args);
    const bool columnMajor = HasOption(args, "--column-major");
    const std::vector<std::string> pictures = Positional(args, 1);
    return RunStructureEdit(args, console, [&](const DocumentState& doc) {
        // Every picture is read before the edit is built, so one that fails stops the whole
        // command with no cell added.
        std::vector<CellContent> cells;
        for (const std::string& path : pictures) {
            try {
                ColourNote colours;
                cells.push_back(ReadNewCell(doc.Io(), path, options, columnMajor, &colours));
                const std::string note = DescribeColourNote(colours);
                // Goes to Err so that Out carries only the list lines of a dry run. Notes on
                // earlier pictures may already be out when a later one fails.
                if (!note.empty()) console.Err(path + ": " + note);
            } catch (const VkpError& e) {
                const std::string hint = ColourHint(e);
                // Without a hint the original exception goes on unchanged; with one, a new error
                // is made that names the picture and appends the hint.
                if (hint.empty()) throw;
                throw VkpError(path, std::string(e.what()) + " " + hint);
            }
        }
        // Without --at the position is the cell count, so in a file of 10 cells the new ones start
        // at index 10, after the last.
        return InsertCellsEdit(doc, at ? *at : doc.index.CellCount(), std::move(cells));
    });
}

int RunDeleteCell(Args args, Console& console)
{
    const std::vector<int> cells = Numbers(Positional(args, 1), "INDEX");
    const std::optional<std::int32_t> retarget = NumberOption(args, "--retarget", "--retarget");
    return RunStructureEdit(args, console, [&](const DocumentState& doc) {
        // Caught inside the build step, so the message can name the command-line option while the
        // file is still unwritten. Other errors pass through untouched.
        try {
            return RemoveCellsEdit(doc, cells, retarget);
        } catch (const CellsInUseError& e) {
            throw VkpError(e.path(), e.sentence() + ". Give --retarget CELL to make them use another cell.");
        }
    });
}

// Expects FILE, FROM and TO to be present in args; the count is not checked here.
int RunMoveCell(Args args, Console& console)
{
    const std::int32_t from = ParseNumber(args[1], "FROM");
    const std::int32_t to = ParseNumber(args[2], "TO");
    return RunStructureEdit(args, console, [&](const DocumentState& doc) { return MoveCellEdit(doc, from, to); });
}

int RunAddFrame(Args args, Console& console)
{
    const std::int32_t cell = ParseNumber(args[1], "CELL");
    const std::int32_t x = ParseNumber(args[2], "X");
    const std::int32_t y = ParseNumber(args[3], "Y");
    const std::optional<std::int32_t> at = NumberOption(args, "--at", "--at");
    const std::optional<std::int32_t> like = NumberOption(args, "--like", "--like");
    // Without --at the frame goes after the last one. like is handed on as an optional, so
    // InsertFrameEdit sees whether --like was given.
    return RunStructureEdit(args, console, [&](const DocumentState& doc) {
        return InsertFrameEdit(doc, at ? *at : doc.index.FrameCount(), cell, x, y, like);
    });
}

int RunDeleteFrame(Args args, Console& console)
{
    // All indexes go into a single edit, so they are resolved together against the document as
    // opened, not one removal after another.
    const std::vector<int> frames = Numbers(Positional(args, 1), "INDEX");
    return RunStructureEdit(args, console, [&](const DocumentState& doc) { return RemoveFramesEdit(doc, frames); });
}

int RunMoveFrame(Args args, Console& console)
{
    const std::int32_t from = ParseNumber(args[1], "FROM");
    const std::int32_t to = ParseNumber(args[2], "TO");
    return RunStructureEdit(args, console, [&](const DocumentState& doc) { return MoveFrameEdit(doc, from, to); });
}

}  // namespace vkp::cli
