/*
 * Converts between packed cells and whole picture files held in memory. Packing hands pixel rows,
 * taken from a bitmap's header or a decoded picture, to the codec. Unpacking first loads a
 * DecodeState from the cell; a bitmap is then written row by row into a buffer of exactly the
 * right size, while a PNG is encoded from an unpacked image.
 */
#include "document/cell_bitmap.h"

#include <string>

#include "base/vkp_error.h"
#include "image/bitmap_header.h"
#include "image/png_file.h"

namespace vkp {

PackedCell PackCell(std::span<const std::uint8_t> bitmapFile, std::int32_t index, std::int32_t flags)
{
    // The cast picks the PackCell overload that takes pixel rows.
    return PackCell(static_cast<const PixelRows&>(ReadBitmapHeader(bitmapFile)), index, flags);
}

void UnpackCellToBitmap(const DecodeState& state, std::span<const std::uint8_t> cellData,
                        std::span<std::uint8_t> bitmapFile)
{
    const auto width = static_cast<std::size_t>(state.width);
    const auto height = static_cast<std::size_t>(state.height);
    // An exact match is required, because the header and the rows are written into fixed parts of
    // this buffer.
    if (bitmapFile.size() != BitmapFileSize(width, height))
        throw VkpError("The bitmap buffer holds " + std::to_string(bitmapFile.size()) + " bytes; a " +
                       std::to_string(width) + " x " + std::to_string(height) + " cell needs " +
                       std::to_string(BitmapFileSize(width, height)) + ".");
    WriteBitmapHeader(state.width, state.height, bitmapFile.first<kBitmapPrefixSize>());
    UnpackCellToRows(state, cellData, bitmapFile.subspan(kBitmapPrefixSize));
}

std::vector<std::uint8_t> UnpackCellToBitmap(const CellHeader& cell, std::span<const std::uint8_t> cellData)
{
    const DecodeState state = LoadDecodeState(cell, cellData);
    std::vector<std::uint8_t> bitmapFile(
        BitmapFileSize(static_cast<std::size_t>(state.width), static_cast<std::size_t>(state.height)));
    // The buffer was sized from this same state, so the size check in the callee holds.
    UnpackCellToBitmap(state, cellData, bitmapFile);
    return bitmapFile;
}

PackedCell PackCell(const Picture& picture, std::int32_t index, std::int32_t flags)
{
    return PackCell(picture.rows, index, flags);
}

std::vector<std::uint8_t> UnpackCellToFile(const CellHeader& cell, std::span<const std::uint8_t> cellData,
                                           PictureFormat format)
{
    if (format == PictureFormat::Bmp) return UnpackCellToBitmap(cell, cellData);
    return EncodePng(UnpackCellToImage(LoadDecodeState(cell, cellData), cellData));
}

}  // namespace vkp
