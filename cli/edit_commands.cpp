// replace, empty and set-frame: the editor's Change Image, Remove Image and
// the frame editor's OK. Each rewrites the file whole or not at all.
#include "document/document_state.h"
#include "document/rewrite.h"
#include "arguments.h"
#include "document/cell_files.h"
#include "commands.h"

namespace vkp::cli {

int RunReplace(Args args, Console&)
{
    const std::int32_t index = ParseNumber(args[1], "INDEX");
    DocumentState doc;
    doc.OpenDocument(args[0]);
    ChangeCellImage(doc, index, args[2]);
    return 0;
}

int RunEmpty(Args args, Console&)
{
    const std::int32_t index = ParseNumber(args[1], "INDEX");
    DocumentState doc;
    doc.OpenDocument(args[0]);
    EmptyCell(doc, index);
    return 0;
}

int RunSetFrame(Args args, Console&)
{
    const std::int32_t index = ParseNumber(args[1], "INDEX");
    const std::int32_t cell = ParseNumber(args[2], "CELL");
    const std::int32_t x = ParseNumber(args[3], "X");
    const std::int32_t y = ParseNumber(args[4], "Y");
    DocumentState doc;
    doc.OpenDocument(args[0]);
    RewriteFrames(doc, index, cell, x, y);
    return 0;
}

}  // namespace vkp::cli
