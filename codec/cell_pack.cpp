// The pack direction: bitmap pixels to a packed cell, and its encoding.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "base/byte_order.h"
#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "codec/line_packing.h"
#include "codec/transpose.h"

namespace vkp {
namespace {

// Columns of a column-major cell reordered into lines at a time: enough
// for long tiles, few enough that the block stays small next to the bitmap.
constexpr std::size_t kBlockColumns = 64;

// The sum is made in 64 bits so that it can be compared with the int32 limit before narrowing.
// Three lines packed into 10 bytes give 12 + 10 + 1 = 23.
std::int32_t CellSize(std::size_t lineCount, std::size_t packedBytes)
{
    const std::uint64_t size = 4 * std::uint64_t{lineCount} + packedBytes + 1;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        throw VkpError("The image packs into " + std::to_string(size) +
                       " bytes, more than a cell can hold.");
    return static_cast<std::int32_t>(size);
}

}  // namespace

PackedCell PackCell(const PixelRows& bitmap, std::int32_t index, std::int32_t flags)
{
    const std::size_t width = static_cast<std::size_t>(bitmap.width);
    const std::size_t height = static_cast<std::size_t>(bitmap.height);
    const bool columnMajor = IsColumnMajor(flags);
    // A picture 100 wide and 40 high becomes 100 lines of 40 bytes when column-major, and 40 lines
    // of 100 bytes otherwise.
    const std::size_t lineCount = columnMajor ? width : height;
    const std::size_t lineLength = columnMajor ? height : width;

    PackedCell packed;
    packed.header.id = index;
    packed.header.width = bitmap.width;
    packed.header.height = bitmap.height;
    packed.header.flags = flags;
    packed.lineSizes.reserve(lineCount);
    // Room for the worst case up front, so the buffer never moves while it
    // grows; pages never written to take no memory.
    packed.packedLines.reserve(lineCount * PackedLineBound(lineLength));

    // PackLine appends to packedLines and returns the length it added, so lineSizes and
    // packedLines stay in step as long as lines are packed in order.
    auto packLine = [&packed](std::span<const std::uint8_t> line) {
        packed.lineSizes.push_back(static_cast<std::int32_t>(PackLine(line, packed.packedLines)));
    };

    if (!columnMajor) {
        for (std::int32_t r = 0; r < bitmap.height; ++r) packLine(bitmap.Row(r));
    } else {
        // Rows bottom first; a top-down file is walked backwards.
        const std::uint8_t* bottomRow = bitmap.Row(0).data();
        // Negative for a top-down bitmap, where the row above the bottom one lies earlier in
        // memory.
        const std::ptrdiff_t rowStep = bitmap.topDown ? -static_cast<std::ptrdiff_t>(bitmap.stride)
                                                      : static_cast<std::ptrdiff_t>(bitmap.stride);
        std::vector<std::uint8_t> block(std::min(kBlockColumns, width) * height);
        // A width of 150 is handled as blocks of 64, 64 and 22 columns; the buffer is sized for
        // the largest.
        for (std::size_t j0 = 0; j0 < width; j0 += kBlockColumns) {
            const std::size_t columns = std::min(kBlockColumns, width - j0);
            // Afterwards column j0 + c lies as height consecutive bytes at c * height, which is
            // the contiguous span packLine needs.
            Transpose(bottomRow + j0, rowStep, block.data(), static_cast<std::ptrdiff_t>(height),
                      height, columns);
            for (std::size_t c = 0; c < columns; ++c)
                packLine(std::span<const std::uint8_t>(block.data() + c * height, height));
        }
    }
    // Set last, because the packed length is known only once all lines are done.
    packed.header.size = CellSize(lineCount, packed.packedLines.size());
    return packed;
}

// All checks come before the first call of sink, so a cell that does not agree with itself writes
// nothing.
void WritePackedCell(const PackedCell& packed, const ByteSink& sink)
{
    const CellHeader& header = packed.header;
    const std::size_t lineCount = packed.lineSizes.size();
    const std::int64_t expectedLines = IsColumnMajor(header.flags) ? header.width : header.height;
    std::uint64_t packedBytes = 0;
    for (const std::int32_t lineSize : packed.lineSizes) {
        // Refused before the cast below, which would turn a negative length into a huge unsigned
        // one.
        if (lineSize < 0) throw VkpError("A packed cell has a line of negative length.");
        packedBytes += static_cast<std::uint64_t>(lineSize);
    }
    if (expectedLines != static_cast<std::int64_t>(lineCount) ||
        packedBytes != packed.packedLines.size() ||
        static_cast<std::int64_t>(header.size) !=
            static_cast<std::int64_t>(4 * lineCount + packedBytes + 1))
        throw VkpError("A packed cell's lines do not agree with its header (" +
                       std::to_string(lineCount) + " lines of " + std::to_string(packedBytes) +
                       " bytes for size " + std::to_string(header.size) + ").");

    // Header and line table in one piece, then the lines, then the terminator.
    std::vector<std::uint8_t> head(CellHeader::kSize + 4 * lineCount);
    const auto encodedHeader = Encode(header);
    std::copy(encodedHeader.begin(), encodedHeader.end(), head.begin());
    // Offsets count from the start of the cell's data, not of the header, so the first line begins
    // right after the table. Line sizes 5, 3 and 7 give entries 12, 17 and 20, and a data size of
    // 28.
    std::int32_t offset = static_cast<std::int32_t>(4 * lineCount);
    for (std::size_t i = 0; i < lineCount; ++i) {
        StoreI32(&head[CellHeader::kSize + 4 * i], offset);
        // Cannot overflow: the last sum is header.size - 1, as the check above established.
        offset += packed.lineSizes[i];
    }
    sink(head);
    if (!packed.packedLines.empty()) sink(packed.packedLines);
    // The pieces given to sink are views of locals here and of packed, so a sink that wants the
    // bytes later must copy them during the call.
    const std::uint8_t terminator = kCellTerminator;
    sink(std::span<const std::uint8_t>(&terminator, 1));
}

std::vector<std::uint8_t> EncodePackedCell(const PackedCell& packed)
{
    std::vector<std::uint8_t> bytes;
    // The size has not been checked yet at this point; a negative one counts as 0 here and is left
    // for WritePackedCell to reject.
    bytes.reserve(CellHeader::kSize + static_cast<std::size_t>(std::max(packed.header.size, 0)));
    WritePackedCell(packed, [&bytes](std::span<const std::uint8_t> piece) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    });
    return bytes;
}

}  // namespace vkp
