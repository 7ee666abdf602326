// The unpack direction: a cell's data to the pixel rows of a bitmap.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "codec/line_packing.h"
#include "codec/transpose.h"

namespace vkp {
namespace {

// Columns of a column-major cell decoded at a time before they are turned
// into row pieces: a block of at most about 1 MiB, mostly far less.
constexpr std::size_t kBlockColumns = 64;
constexpr std::size_t kStoreAlignment = 32;

std::string CellName(const CellHeader& cell) { return "Cell " + std::to_string(cell.id); }

bool IsImageSide(std::int32_t side) { return side >= 1 && side <= kMaxImageSide; }

// Packed length of line i: the difference of its table entry and the next,
// or the rest of the data for the last line.
std::int64_t LineSpan(const DecodeState& state, std::size_t i, std::size_t dataSize)
{
    const std::int64_t end = i + 1 < state.lineTable.size()
                                 ? std::int64_t{state.lineTable[i + 1]}
                                 : static_cast<std::int64_t>(dataSize);
    return end - state.lineTable[i];
}

// Walks the packed lines in order from the end of the line table, clipping
// each span at the end of the data (a span of 0 or less is empty and moves
// nothing); calls unpack(i, span) for every line and stops early when it
// returns false.
template <typename Unpack>
bool ForEachLine(const DecodeState& state, std::span<const std::uint8_t> data, Unpack unpack)
{
    std::size_t cursor = std::min(data.size(), 4 * state.LineCount());
    for (std::size_t i = 0; i < state.LineCount(); ++i) {
        const std::int64_t n = LineSpan(state, i, data.size());
        std::span<const std::uint8_t> packed;
        if (n > 0) {
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, data.size() - cursor));
            packed = data.subspan(cursor, take);
            cursor += take;
        }
        if (!unpack(i, packed)) return false;
    }
    return true;
}

// Row-major fast path: each line straight into its row. Holds only while
// every line yields exactly width pixels; returns false at the first that
// does not, and the caller starts over on the general path.
bool UnpackRowsInPlace(const DecodeState& state, std::span<const std::uint8_t> data,
                       std::span<std::uint8_t> rows)
{
    const std::size_t width = static_cast<std::size_t>(state.width);
    const std::size_t stride = PaddedStride(width);
    return ForEachLine(state, data, [&](std::size_t i, std::span<const std::uint8_t> packed) {
        std::span<std::uint8_t> rest = rows.subspan(i * stride);
        if (UnpackLine(packed, rest) != width) return false;
        std::memset(rest.data() + width, 0, stride - width);
        return true;
    });
}

// Column-major fast path: the columns are decoded a block at a time into
// a small buffer and transposed into their place in the rows. Holds only
// while every line yields exactly height pixels, as row-major above.
bool UnpackColumnsInBlocks(const DecodeState& state, std::span<const std::uint8_t> data,
                           std::span<std::uint8_t> rows)
{
    const std::size_t width = static_cast<std::size_t>(state.width);
    const std::size_t height = static_cast<std::size_t>(state.height);
    const std::size_t stride = PaddedStride(width);
    // One line more than the block holds, so that a line yielding more
    // than height pixels always shows as one.
    std::vector<std::uint8_t> block((std::min(kBlockColumns, width) + 1) * height);
    // A first, narrower block brings the later ones to 32-byte boundaries in
    // the first row (in every row when the rows' length is a multiple of
    // 32), so that the transpose's stores of 16 or 32 bytes do not straddle
    // two cache lines, which costs extra.
    const std::size_t lead = (kStoreAlignment - reinterpret_cast<std::uintptr_t>(rows.data()) % kStoreAlignment) %
                             kStoreAlignment;
    std::size_t blockStart = 0;
    std::size_t blockEnd = std::min(width, lead > 0 ? lead : kBlockColumns);
    const bool whole =
        ForEachLine(state, data, [&](std::size_t j, std::span<const std::uint8_t> packed) {
            const std::size_t slot = j - blockStart;
            if (UnpackLine(packed, std::span(block).subspan(slot * height)) != height) return false;
            if (j + 1 == blockEnd) {
                Transpose(block.data(), static_cast<std::ptrdiff_t>(height),
                          rows.data() + blockStart, static_cast<std::ptrdiff_t>(stride), slot + 1,
                          height);
                blockStart = blockEnd;
                blockEnd = std::min(width, blockStart + kBlockColumns);
            }
            return true;
        });
    if (!whole) return false;
    if (stride != width)
        for (std::size_t r = 0; r < height; ++r)
            std::memset(rows.data() + r * stride + width, 0, stride - width);
    return true;
}

}  // namespace

DecodeState LoadDecodeState(const CellHeader& cell, std::span<const std::uint8_t> cellData)
{
    if (IsEmptyCell(cell)) throw VkpError(CellName(cell) + " is empty: it holds no image.");
    if (!IsImageSide(cell.width))
        throw VkpError(CellName(cell) + " cannot be unpacked: its width " +
                       std::to_string(cell.width) + " lies outside 1 to 16384 pixels.");
    if (!IsImageSide(cell.height))
        throw VkpError(CellName(cell) + " cannot be unpacked: its height " +
                       std::to_string(cell.height) + " lies outside 1 to 16384 pixels.");

    DecodeState state;
    state.width = cell.width;
    state.height = cell.height;
    state.columnMajor = IsColumnMajor(cell.flags);
    const std::size_t lineCount = static_cast<std::size_t>(state.columnMajor ? cell.width
                                                                              : cell.height);
    if (std::int64_t{cell.size} < static_cast<std::int64_t>(4 * lineCount))
        throw VkpError(CellName(cell) + " is damaged: its " + std::to_string(cell.size) +
                       " bytes of data cannot hold its table of " + std::to_string(lineCount) +
                       " line offsets.");
    if (cellData.size() != static_cast<std::size_t>(cell.size))
        throw VkpError(CellName(cell) + ": " + std::to_string(cellData.size()) +
                       " bytes of data were given for a cell of size " +
                       std::to_string(cell.size) + ".");

    state.lineTable.resize(lineCount);
    for (std::size_t i = 0; i < lineCount; ++i) state.lineTable[i] = LoadI32(&cellData[4 * i]);
    return state;
}

void UnpackLines(const DecodeState& state, std::span<const std::uint8_t> cellData,
                 std::span<std::uint8_t> pixels)
{
    std::size_t written = 0;
    ForEachLine(state, cellData, [&](std::size_t, std::span<const std::uint8_t> packed) {
        written += UnpackLine(packed, pixels.subspan(written));
        return true;
    });
    std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(written), pixels.end(), 0);
}

void WritePixelRows(const DecodeState& state, std::span<const std::uint8_t> pixels,
                     std::span<std::uint8_t> rows)
{
    const std::size_t width = static_cast<std::size_t>(state.width);
    const std::size_t height = static_cast<std::size_t>(state.height);
    const std::size_t stride = PaddedStride(width);
    if (pixels.size() < width * height || rows.size() < height * stride)
        throw VkpError("The pixel buffers are too small for a " + std::to_string(width) + " x " +
                       std::to_string(height) + " cell.");

    if (state.columnMajor) {
        // pixels holds width lines of height bytes; rows wants their transpose.
        Transpose(pixels.data(), static_cast<std::ptrdiff_t>(height), rows.data(),
                  static_cast<std::ptrdiff_t>(stride), width, height);
    } else {
        for (std::size_t r = 0; r < height; ++r)
            std::memcpy(rows.data() + r * stride, pixels.data() + r * width, width);
    }
    if (stride != width)
        for (std::size_t r = 0; r < height; ++r)
            std::memset(rows.data() + r * stride + width, 0, stride - width);
}

void UnpackCellToRows(const DecodeState& state, std::span<const std::uint8_t> cellData,
                      std::span<std::uint8_t> rows)
{
    const std::size_t width = static_cast<std::size_t>(state.width);
    const std::size_t height = static_cast<std::size_t>(state.height);
    if (rows.size() != PaddedStride(width) * height)
        throw VkpError("The row buffer holds " + std::to_string(rows.size()) + " bytes; a " +
                       std::to_string(width) + " x " + std::to_string(height) + " cell needs " +
                       std::to_string(PaddedStride(width) * height) + ".");

    if (!state.columnMajor) {
        // Without fill bytes the rows are the pixel buffer itself.
        if (PaddedStride(width) == width) {
            UnpackLines(state, cellData, rows);
            return;
        }
        if (UnpackRowsInPlace(state, cellData, rows)) return;
    } else if (UnpackColumnsInBlocks(state, cellData, rows)) {
        return;
    }
    // A damaged cell: its pixels run on from line to line.
    const std::size_t pixelCount = width * height;
    const std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[pixelCount]);
    UnpackLines(state, cellData, {pixels.get(), pixelCount});
    WritePixelRows(state, {pixels.get(), pixelCount}, rows);
}

IndexedImage UnpackCellToImage(const DecodeState& state, std::span<const std::uint8_t> cellData)
{
    const std::size_t width = static_cast<std::size_t>(state.width);
    const std::size_t height = static_cast<std::size_t>(state.height);
    const std::size_t stride = PaddedStride(width);
    // The cell's own row order first (bottom row first, padded), then the
    // rows turned over and the fill dropped: one more pass over the pixels,
    // small next to what any file format then does with them.
    const std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[stride * height]);
    UnpackCellToRows(state, cellData, {rows.get(), stride * height});
    IndexedImage image;
    image.width = state.width;
    image.height = state.height;
    image.indices.resize(width * height);
    for (std::size_t r = 0; r < height; ++r)
        std::memcpy(image.indices.data() + (height - 1 - r) * width, rows.get() + r * stride, width);
    return image;
}

bool CellHoldsPicture(const DecodeState& state, std::span<const std::uint8_t> cellData, const PixelRows& picture)
{
    if (picture.width != state.width || picture.height != state.height) return false;
    const std::size_t lineLength = static_cast<std::size_t>(state.columnMajor ? state.height : state.width);
    const std::size_t total = state.PixelCount();

    // The picture's pixels along the cell's lines. A row-major cell's line
    // is a row of the picture as it stands; a column-major cell's columns
    // are turned into lines a block at a time (the transpose the unpacking
    // uses), so that every line is compared as one stretch of bytes.
    const std::uint8_t* const bottom = picture.Row(0).data();
    const std::ptrdiff_t rowStep = picture.height > 1 ? picture.Row(1).data() - bottom : 0;
    const std::size_t blockLines = state.columnMajor ? std::min(kBlockColumns, state.LineCount()) : 0;
    std::vector<std::uint8_t> block(blockLines * lineLength);
    std::size_t blockStart = state.LineCount();  // no block turned yet
    const auto lineOf = [&](std::size_t j) -> const std::uint8_t* {
        if (!state.columnMajor) return bottom + static_cast<std::ptrdiff_t>(j) * rowStep;
        if (j < blockStart || j >= blockStart + blockLines) {
            blockStart = j - j % blockLines;
            const std::size_t n = std::min(blockLines, state.LineCount() - blockStart);
            Transpose(bottom + blockStart, rowStep, block.data(), static_cast<std::ptrdiff_t>(lineLength),
                      lineLength, n);
        }
        return block.data() + (j - blockStart) * lineLength;
    };
    // Whether pixels, found from position p on, are the picture's there.
    const auto matches = [&](std::size_t p, std::span<const std::uint8_t> pixels) {
        std::size_t line = p / lineLength;
        std::size_t k = p % lineLength;
        while (!pixels.empty()) {
            const std::size_t n = std::min(pixels.size(), lineLength - k);
            if (std::memcmp(pixels.data(), lineOf(line) + k, n) != 0) return false;
            pixels = pixels.subspan(n);
            ++line;
            k = 0;
        }
        return true;
    };

    // Room for one pixel more than a line: a line that yields more than a
    // line's pixels (a damaged one) shows itself by filling it, and only
    // then is its whole length worked out.
    std::vector<std::uint8_t> line(lineLength + 1);
    std::size_t written = 0;
    const bool same = ForEachLine(state, cellData, [&](std::size_t, std::span<const std::uint8_t> packed) {
        const std::size_t left = total - written;
        std::size_t room = std::min(left, line.size());
        std::size_t n = UnpackLine(packed, std::span(line).first(room));
        if (n == room && room < left) {
            // A damaged line may yield more than a line's pixels; they run on.
            const std::size_t yielded = std::min(UnpackedLineSize(packed), left);
            if (yielded > room) {
                line.resize(yielded);
                room = yielded;
                n = UnpackLine(packed, std::span(line).first(room));
            }
        }
        if (!matches(written, std::span(line).first(n))) return false;
        written += n;
        return true;
    });
    if (!same) return false;
    // Places no line supplied unpack as 0.
    if (written >= total) return true;
    const std::vector<std::uint8_t> zeros(total - written, 0);
    return matches(written, zeros);
}

}  // namespace vkp
