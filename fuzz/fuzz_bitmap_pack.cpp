// Change Image: a bitmap file as the user may pick it, examined and packed
// into a cell of either orientation. Every accepted bitmap packs into a cell
// that unpacks to its very pixels.
#include <cstdint>
#include <span>
#include <vector>

#include "base/vkp_error.h"
#include "image/bitmap_header.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "fuzz_check.h"

using namespace vkp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    BitmapView bitmap;
    try {
        bitmap = ReadBitmapHeader(file);
    } catch (const VkpError& e) {
        FUZZ_CHECK(e.offset().has_value() && *e.offset() <= size);
        return 0;
    }
    FUZZ_CHECK(bitmap.width >= 1 && bitmap.width <= kMaxImageSide);
    FUZZ_CHECK(bitmap.height >= 1 && bitmap.height <= kMaxImageSide);
    FUZZ_CHECK(bitmap.pixelData.data() >= data && bitmap.pixelData.data() + bitmap.pixelData.size() <= data + size);

    // Row-major with no other bit, and column-major with every bit set.
    for (const std::int32_t flags : {0, -1}) {
        const PackedCell packed = PackCell(file, 3, flags);
        const bool columnMajor = IsColumnMajor(flags);
        FUZZ_CHECK(packed.header.id == 3 && packed.header.flags == flags);
        FUZZ_CHECK(packed.header.width == bitmap.width && packed.header.height == bitmap.height);
        FUZZ_CHECK(packed.lineSizes.size() == static_cast<std::size_t>(columnMajor ? bitmap.width : bitmap.height));

        const std::vector<std::uint8_t> encoded = EncodePackedCell(packed);
        FUZZ_CHECK(encoded.size() == CellHeader::kSize + static_cast<std::size_t>(packed.header.size));
        FUZZ_CHECK(encoded.back() == kCellTerminator);
        const CellHeader header = DecodeCellHeader(encoded.data());
        const std::vector<std::uint8_t> unpacked =
            UnpackCellToBitmap(header, std::span<const std::uint8_t>(encoded).subspan(CellHeader::kSize));

        // The picture comes back bottom row first, whatever order the file
        // stored its rows in.
        const BitmapView back = ReadBitmapHeader(unpacked);
        FUZZ_CHECK(back.width == bitmap.width && back.height == bitmap.height && !back.topDown);
        for (std::int32_t r = 0; r < bitmap.height; ++r) FUZZ_CHECK(fuzz::SameBytes(back.Row(r), bitmap.Row(r)));
    }
    return 0;
}
