// unpack, pack and apply: a VKP file as a folder of pictures and one
// manifest, built back into a new file, or made the content of a file in
// one rewrite.
#include <string>

#include "base/vkp_error.h"
#include "document/document_state.h"
#include "document/edit_preview.h"
#include "document/folder_manifest.h"
#include "document/folder_apply.h"
#include "document/folder_pack.h"
#include "document/folder_unpack.h"
#include "arguments.h"
#include "commands.h"
#include "editing.h"
#include "picture_options.h"
#include "progress_line.h"

namespace vkp::cli {
namespace {

// The format named by --format: png (the default) or bmp.
PictureFormat FolderFormatOption(Args args)
{
    const std::optional<std::string> value = OptionValue(args, "--format");
    if (!value || *value == "png") return PictureFormat::Png;
    if (*value == "bmp") return PictureFormat::Bmp;
    throw UsageError("--format takes png or bmp, not '" + *value + "'");
}

FolderProgress Progress(ProgressLine& line)
{
    return [&line](int done, int count) {
        line.Update(done, count);
        return true;
    };
}

// The refusal of a picture for its colours, with the hint to --map-colours.
template <class Work>
auto WithColourHint(Work work)
{
    try {
        return work();
    } catch (const ManifestError& e) {
        if (!e.ColoursRefused()) throw;
        throw VkpError(e.path(), std::string(e.what()) +
                                     " Give --map-colours to take the nearest colour of the built-in palette.");
    }
}

}  // namespace

int RunUnpack(Args args, Console& console)
{
    const PictureFormat format = FolderFormatOption(args);
    DocumentState doc;
    doc.OpenDocument(args[0], OpenMode::ReadOnly);
    ProgressLine progress("unpack " + args[0]);
    const UnpackSummary s = UnpackToFolder(doc, args[1], format, Progress(progress));
    progress.Clear();
    std::string line = args[1] + ": " + std::to_string(s.pictures) + " pictures, " + std::to_string(s.raw) +
                       " raw cells, " + std::to_string(s.empty) + " empty cells";
    if (s.offsetsKept) line += "; the header's offsets disagree with the walk and are kept as found";
    console.Out(line);
    return 0;
}

int RunPack(Args args, Console&)
{
    const PictureReadOptions options = PictureOptions(args);
    ProgressLine progress("pack " + args[0]);
    WithColourHint([&] {
        PackFolder(DefaultIo(), args[0], args[1], options, Progress(progress));
        return 0;
    });
    return 0;
}

int RunApply(Args args, Console& console)
{
    const PictureReadOptions options = PictureOptions(args);
    const bool dryRun = HasOption(args, "--dry-run");
    FileForEditing file(args[1], console, dryRun ? OpenMode::ReadOnly : OpenMode::ReadWrite);
    ProgressLine progress("apply " + args[0]);
    const DocumentEdit edit = WithColourHint([&] { return FolderEdit(file.doc, args[0], options, Progress(progress)); });
    progress.Clear();
    if (dryRun) {
        for (const std::string& line : ChangedLines(file.doc, edit)) console.Out(line);
        return 0;
    }
    file.Apply(edit);
    return 0;
}

}  // namespace vkp::cli
