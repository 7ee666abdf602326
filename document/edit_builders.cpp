/*
 * Turns requests to replace or empty a cell, or to repoint a frame, into DocumentEdit values keyed
 * by record position. The builders only read the document's index and throw on a position it
 * lacks, so an edit can be made without touching the file. The three functions taking a mutable
 * DocumentState first require it to be writable, then pass the built edit to ApplyEdit.
 */
#include "document/edit_builders.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/vkp_error.h"
#include "codec/cell_codec.h"

namespace vkp {

CellContent CellContentOf(const PackedCell& packed, std::int32_t id, std::int32_t flags)
{
    CellContent cell;
    cell.header = packed.header;
    cell.header.id = id;
    cell.header.flags = flags;
    cell.data.reserve(static_cast<std::size_t>(packed.header.size));
    std::size_t headerLeft = CellHeader::kSize;  // the packed cell's own header is replaced by ours
    WritePackedCell(packed, [&](std::span<const std::uint8_t> piece) {
        // The header may arrive split over several pieces, so the count still to drop carries
        // over: with 12 header bytes left, a 5-byte piece is skipped whole and the next loses its
        // first 7.
        const std::size_t skip = std::min(headerLeft, piece.size());
        headerLeft -= skip;
        cell.data.insert(cell.data.end(), piece.begin() + static_cast<std::ptrdiff_t>(skip), piece.end());
    });
    return cell;
}

DocumentEdit ReplaceCellEdit(const DocumentState& doc, int i, const PackedCell& replacement)
{
    doc.RequireCell(i);
    const CellHeader& old = doc.index.cells[static_cast<std::size_t>(i)];
    // The lines were laid out for an orientation; only the other bits of the
    // replaced cell's flags can be carried over without repacking.
    if (IsColumnMajor(replacement.header.flags) != IsColumnMajor(old.flags))
        throw VkpError(doc.archivePath, "The new image of cell " + std::to_string(i) + " of " +
                                            doc.archivePath.string() +
                                            " was packed in the wrong line order for that cell; nothing was changed");
    DocumentEdit edit;
    // The id becomes the cell's position and the old flags stay, whatever the packed header held.
    edit.cells.emplace(i, CellContentOf(replacement, i, old.flags));
    return edit;
}

DocumentEdit EmptyCellEdit(const DocumentState& doc, int i)
{
    doc.RequireCell(i);
    const CellHeader& old = doc.index.cells[static_cast<std::size_t>(i)];
    DocumentEdit edit;
    // Height and flags survive; the data shrinks to the lone terminator.
    edit.cells.emplace(i, CellContent{CellHeader{i, kEmptyCellSize, 0, old.height, old.flags}, {kCellTerminator}});
    // The size change is computed in 64 bits and is negative when the cell shrinks.
    edit.cellsTrailing = MovedWord(doc.index.cellSection.trailing, std::int64_t{kEmptyCellSize} - old.size);
    return edit;
}

DocumentEdit SetFrameEdit(const DocumentState& doc, int f, std::int32_t cell, std::int32_t x, std::int32_t y)
{
    doc.RequireFrame(f);
    // Working on a copy keeps the record's other fields and leaves the index untouched.
    FrameRecord frame = doc.index.frames[static_cast<std::size_t>(f)];
    frame.cell = cell;
    frame.x = x;
    frame.y = y;
    DocumentEdit edit;
    edit.frames.emplace(f, frame);
    return edit;
}

DocumentEdit ReplaceCell(DocumentState& doc, int i, const PackedCell& replacement)
{
    doc.RequireWritable();
    return ApplyEdit(doc, ReplaceCellEdit(doc, i, replacement));
}

DocumentEdit EmptyCell(DocumentState& doc, int i)
{
    doc.RequireWritable();
    return ApplyEdit(doc, EmptyCellEdit(doc, i));
}

DocumentEdit RewriteFrames(DocumentState& doc, int f, std::int32_t cell, std::int32_t x, std::int32_t y)
{
    doc.RequireWritable();
    return ApplyEdit(doc, SetFrameEdit(doc, f, cell, x, y));
}

}  // namespace vkp
