// extract and extract-all: cells written as bitmap files, named as the
// editor's Extract Image and Extract All name them.
#include "document/document_state.h"
#include "arguments.h"
#include "document/cell_files.h"
#include "commands.h"

namespace vkp::cli {

int RunExtract(Args args, Console& console)
{
    const std::int32_t index = ParseNumber(args[1], "INDEX");
    DocumentState doc;
    doc.OpenDocument(args[0]);
    const auto written = ExtractCell(doc, index, args[2]);
    if (!written) {
        console.Err("cell " + std::to_string(index) + " of " + args[0] + " is empty; no file written");
        return 0;
    }
    console.Out(written->string());
    return 0;
}

int RunExtractAll(Args args, Console& console)
{
    DocumentState doc;
    doc.OpenDocument(args[0]);
    // Each path is printed as soon as its file is in place, so what was
    // printed stays true when a later cell fails.
    const ExtractSummary summary = ExtractAll(doc, args[1], [&](const ExtractEvent& event) {
        if (event.written) {
            console.Out(event.written->string());
            console.FlushOut();
        }
        if (!event.error.empty())
            console.Err(event.errorPath.empty() ? AboutFile(event.error, args[0]) : event.error);
        return true;
    });
    return summary.failed > 0 ? 1 : 0;
}

}  // namespace vkp::cli
