// Random words, bytes, cells and frames for the tests that build random files.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "base/byte_order.h"
#include "base/vkp_format.h"
#include "bitmap_fixture.h"
#include "document/cell_bitmap.h"
#include "document/document_edit.h"
#include "document/edit_builders.h"

namespace vkp::test {

using Random = std::mt19937;

inline int Pick(Random& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

inline std::int32_t AnyWord(Random& rng)
{
    return static_cast<std::int32_t>(std::uniform_int_distribution<std::uint32_t>()(rng));
}

inline std::vector<std::uint8_t> RandomBytes(Random& rng, std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(Pick(rng, 0, 255));
    return v;
}

// A random picture of up to 9 x 9 packed as this editor packs it.
inline CellContent PackedContent(Random& rng, std::int32_t id, std::int32_t flags)
{
    const Picture picture = RandomPicture(Pick(rng, 1, 9), Pick(rng, 1, 9), rng());
    return CellContentOf(PackCell(BitmapFileOf(picture), id, flags), id, flags);
}

// A cell packed loosely, as another tool might: every pixel a repeat packet
// of one, which this editor's packer never writes.
inline CellContent LooselyPackedContent(Random& rng, std::int32_t id, std::int32_t flags)
{
    const int width = Pick(rng, 1, 6), height = Pick(rng, 1, 6);
    const int lines = IsColumnMajor(flags) ? width : height;
    const int pixels = IsColumnMajor(flags) ? height : width;
    std::vector<std::uint8_t> data(4 * static_cast<std::size_t>(lines));
    for (int l = 0; l < lines; ++l) {
        StoreI32(&data[4 * static_cast<std::size_t>(l)], 4 * lines + 2 * pixels * l);
        for (int p = 0; p < pixels; ++p) {
            data.push_back(0x01);
            data.push_back(static_cast<std::uint8_t>(Pick(rng, 0, 255)));
        }
    }
    data.push_back(kCellTerminator);
    return {{id, static_cast<std::int32_t>(data.size()), width, height, flags}, std::move(data)};
}

// A frame of random words naming a cell from -2 (none) to lastCell.
inline FrameRecord RandomFrame(Random& rng, int lastCell)
{
    FrameRecord f;
    f.id = AnyWord(rng);
    for (auto& w : f.opaque) w = AnyWord(rng);
    f.cell = Pick(rng, -2, lastCell);
    f.x = AnyWord(rng);
    f.y = Pick(rng, -300, 300);
    f.trailing = AnyWord(rng);
    return f;
}

}  // namespace vkp::test
