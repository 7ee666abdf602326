// Cells to and from whole picture files: the codec's pixel rows behind
// the bitmap header and built-in palette (or as a PNG picture), and the
// pixels of an accepted bitmap or PNG packed into a cell.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/vkp_format.h"
#include "codec/cell_codec.h"
#include "image/picture_file.h"

namespace vkp {

// Examines a whole bitmap file (ReadBitmapHeader, which throws VkpError
// for a file it refuses) and packs its pixels.
PackedCell PackCell(std::span<const std::uint8_t> bitmapFile, std::int32_t index, std::int32_t flags);

// Unpacks a checked cell straight into a whole bitmap file of
// BitmapFileSize(width, height) bytes: header, palette and rows. The result
// equals UnpackLines followed by WritePixelRows behind WriteBitmapHeader.
void UnpackCellToBitmap(const DecodeState& state, std::span<const std::uint8_t> cellData,
                        std::span<std::uint8_t> bitmapFile);

// LoadDecodeState, then the whole bitmap file in a new buffer.
std::vector<std::uint8_t> UnpackCellToBitmap(const CellHeader& cell, std::span<const std::uint8_t> cellData);

// A picture read from a file (ReadPicture), packed into a cell.
PackedCell PackCell(const Picture& picture, std::int32_t index, std::int32_t flags);

// LoadDecodeState, then the cell as a whole file of the given format: the
// bitmap above, or the PNG picture the editor exports (EncodePng).
std::vector<std::uint8_t> UnpackCellToFile(const CellHeader& cell, std::span<const std::uint8_t> cellData,
                                           PictureFormat format);

}  // namespace vkp
