// Conversion between a cell's data and rows of 8-bit pixels, both
// directions, in memory.
//
// A cell is made of L lines, each packed on its own (codec/line_packing.h).
// In a column-major cell (flags bit 0 set) line j is pixel column j, whose
// byte k is the pixel of row k: L = width, lines of height bytes. In a
// row-major cell line i is pixel row i: L = height, lines of width bytes.
// Rows count in the order a bottom-up bitmap stores them: row 0 is the
// bottom row of the picture. Nothing is flipped in either direction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/vkp_format.h"
#include "base/indexed_image.h"
#include "base/pixel_rows.h"

namespace vkp {

// A new cell packed from a bitmap, ready to be written in place of a cell.
struct PackedCell {
    // id: the position of the replaced cell; width and height: the
    // bitmap's; flags: the replaced cell's, all bits; size: 4 x L + the
    // packed bytes + 1 for the terminator.
    CellHeader header;
    std::vector<std::int32_t> lineSizes;     // packed length of each line, in line order
    std::vector<std::uint8_t> packedLines;   // all packed lines back to back
};

// Packs rows of pixels (1..16384 on each side) into a cell at position
// index that carries flags; bit 0 of flags chooses the orientation.
PackedCell PackCell(const PixelRows& picture, std::int32_t index, std::int32_t flags);

// Receives the bytes of an encoded cell, in order, in a few large pieces.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

// Writes the cell's header and data: the 20-byte CellHeader, the line
// table (entry 0 = 4 x L, entry i = entry i-1 + lineSizes[i-1]), the
// packed lines and the terminator 0xCD; exactly header.size bytes follow
// the header. Throws VkpError if the parts do not agree with header.size.
void WritePackedCell(const PackedCell& packed, const ByteSink& sink);

// The same bytes in one buffer: 20 + header.size bytes.
std::vector<std::uint8_t> EncodePackedCell(const PackedCell& packed);

// The working values of a cell being unpacked.
struct DecodeState {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool columnMajor = false;
    std::vector<std::int32_t> lineTable;  // the cell's L line table entries

    std::size_t LineCount() const { return lineTable.size(); }
    std::size_t PixelCount() const
    {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
};

// Checks a cell and reads its line table; cellData is the cell's size
// bytes of data. Throws VkpError naming the cell (by its id) for an empty
// cell, a width or height outside 1..16384, or data too short to hold the
// line table.
DecodeState LoadDecodeState(const CellHeader& cell, std::span<const std::uint8_t> cellData);

// Unpacks the lines one after another from the end of the line table into
// pixels, in line order. Line i spans lineTable[i+1] - lineTable[i] bytes,
// the last one up to the end of the data; the table gives only these
// lengths, a span of 0 or less reads nothing, and no span reaches past the
// data. Pixels are taken in order whatever the lines yield, so a damaged
// line shifts every later pixel; those beyond pixels.size() are dropped and
// places no line supplied are 0.
void UnpackLines(const DecodeState& state, std::span<const std::uint8_t> cellData,
                 std::span<std::uint8_t> pixels);

// Writes height rows of width + fill bytes from pixels (width x height, in
// line order) to rows (height x stride bytes), fill bytes zero.
void WritePixelRows(const DecodeState& state, std::span<const std::uint8_t> pixels,
                     std::span<std::uint8_t> rows);

// Unpacks a checked cell straight into height rows of PaddedStride(width)
// bytes, bottom row first, fill bytes zero. The result equals UnpackLines
// followed by WritePixelRows.
void UnpackCellToRows(const DecodeState& state, std::span<const std::uint8_t> cellData,
                      std::span<std::uint8_t> rows);

// Unpacks a checked cell into a picture held by value, top row first (the
// cell's last row). The same pixels as UnpackCellToRows, without fill bytes.
IndexedImage UnpackCellToImage(const DecodeState& state, std::span<const std::uint8_t> cellData);

// Whether a checked cell unpacks to exactly the picture's pixels (the same
// width and height, and every pixel as UnpackCellToRows gives it, a damaged
// cell's shifted pixels included). Stops at the first line that differs, so
// a picture unlike the cell costs little more than one line.
bool CellHoldsPicture(const DecodeState& state, std::span<const std::uint8_t> cellData, const PixelRows& picture);

}  // namespace vkp
