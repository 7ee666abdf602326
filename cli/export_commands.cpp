// extract and extract-all: cells written as bitmap or PNG files, named as
// the editor's Extract Image and Extract All name them.
#include <unistd.h>

#include "document/document_state.h"
#include "arguments.h"
#include "document/cell_files.h"
#include "commands.h"
#include "progress_line.h"

namespace vkp::cli {
namespace {

// The format named by --format: bmp (the default) or png.
PictureFormat FormatOption(Args args)
{
    const std::optional<std::string> value = OptionValue(args, "--format");
    if (!value || *value == "bmp") return PictureFormat::Bmp;
    if (*value == "png") return PictureFormat::Png;
    throw UsageError("--format takes png or bmp, not '" + *value + "'");
}

}  // namespace

int RunExtract(Args args, Console& console)
{
    const std::int32_t index = ParseNumber(args[1], "INDEX");
    const PictureFormat format = FormatOption(args);
    DocumentState doc;
    doc.OpenDocument(args[0], OpenMode::ReadOnly);
    const auto written = ExtractCell(doc, index, args[2], format);
    if (!written) {
        console.Err("cell " + std::to_string(index) + " of " + args[0] + " is empty; no file written");
        return 0;
    }
    console.Out(written->string());
    return 0;
}

int RunExtractAll(Args args, Console& console)
{
    const PictureFormat format = FormatOption(args);
    DocumentState doc;
    doc.OpenDocument(args[0], OpenMode::ReadOnly);
    // Each path is printed as soon as its file is in place, so what was
    // printed stays true when a later cell fails.
    ProgressLine progress("extract-all " + args[0]);
    const bool outputOnTerminal = ::isatty(STDOUT_FILENO) == 1;
    const ExtractSummary summary = ExtractAll(doc, args[1], [&](const ExtractEvent& event) {
        // A path or a message for the terminal goes where the line was.
        if (!event.error.empty() || (event.written && outputOnTerminal)) progress.Clear();
        if (event.written) {
            console.Out(event.written->string());
            console.FlushOut();
        }
        if (!event.error.empty())
            console.Err(event.errorPath.empty() ? AboutFile(event.error, args[0]) : event.error);
        progress.Update(event.cell + 1, event.cellCount);
        return true;
    }, format);
    return summary.failed > 0 ? 1 : 0;
}

}  // namespace vkp::cli
