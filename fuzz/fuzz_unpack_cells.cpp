// Unpacking: every cell of a file that opens, turned into the bitmap file the
// preview and the exports write. An input that does not open is read as one
// bare cell instead (a 20-byte header and its data), so mutations that break
// the file's structure still reach the cell decoder.
#include <cstdint>
#include <span>
#include <vector>

#include "document/archive_index.h"
#include "base/vkp_error.h"
#include "image/bitmap_header.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "fuzz_check.h"

using namespace vkp;

namespace {

// Pictures up to this many pixels are also packed again from the bitmap and
// unpacked once more, which must give the same bitmap.
constexpr std::size_t kRoundTripPixels = std::size_t(1) << 20;

void UnpackOne(const CellHeader& cell, std::span<const std::uint8_t> cellData)
{
    if (IsEmptyCell(cell)) return;
    std::vector<std::uint8_t> bitmap;
    try {
        bitmap = UnpackCellToBitmap(cell, cellData);
    } catch (const VkpError&) {
        return;  // refused with a message: fine
    }
    const auto width = static_cast<std::size_t>(cell.width);
    const auto height = static_cast<std::size_t>(cell.height);
    FUZZ_CHECK(bitmap.size() == BitmapFileSize(width, height));

    // What the editor writes, it reads back as a bitmap of the cell's size.
    const BitmapView view = ReadBitmapHeader(bitmap);
    FUZZ_CHECK(view.width == cell.width && view.height == cell.height && !view.topDown);
    const std::uint8_t zeros[4] = {};
    for (std::int32_t r = 0; r < view.height; ++r)  // fill bytes are zero
        FUZZ_CHECK(fuzz::SameBytes(view.pixelData.subspan(static_cast<std::size_t>(r) * view.stride + width,
                                                          view.stride - width),
                                   std::span(zeros).first(view.stride - width)));
    if (width * height > kRoundTripPixels) return;

    const PackedCell packed = PackCell(view, cell.id, cell.flags);
    const std::vector<std::uint8_t> encoded = EncodePackedCell(packed);
    const std::span<const std::uint8_t> data = std::span<const std::uint8_t>(encoded).subspan(CellHeader::kSize);
    FUZZ_CHECK(fuzz::SameBytes(UnpackCellToBitmap(packed.header, data), bitmap));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    ArchiveIndex index;
    try {
        index = ParseIndex(file);
    } catch (const VkpError&) {
        if (size < CellHeader::kSize) return 0;
        CellHeader cell = DecodeCellHeader(data);
        const auto cellData = file.subspan(CellHeader::kSize);
        if (cellData.empty()) return 0;
        cell.size = static_cast<std::int32_t>(std::min<std::size_t>(cellData.size(), 0x7FFFFFFF));
        UnpackOne(cell, cellData.first(static_cast<std::size_t>(cell.size)));
        return 0;
    }
    for (int i = 0; i < index.CellCount(); ++i) UnpackOne(index.cells[static_cast<std::size_t>(i)], index.CellData(file, i));
    return 0;
}
