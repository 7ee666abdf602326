// Bitmap files and cells made in memory from the benchmark pictures
// (bench_data.h), for the pipeline and archive benchmarks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "bench_data.h"
#include "image/bitmap_header.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"

namespace vkp::bench {

// A picture that is sprite-like along its rows and along its columns alike,
// as a drawn figure is: opaque rectangles of 5..30 x 5..30 pixels scattered
// over a transparent (0) background until their areas add up to 15% of it,
// each filled with a texture of blocks whose sides are 1 (single pixels, which
// pack as literals) or 3..12 (runs), chosen apart for each direction. A row
// or a column crosses transparent stretches of varying length, then short
// literals and runs, with the same statistics either way; no two lines
// repeat each other. (The line generator of bench_data.h makes each row on
// its own, so its columns would be noise among zeros.)
inline LineImage MakeSpritePicture(std::size_t width, std::size_t height, std::uint64_t seed = kDefaultSeed)
{
    LineImage picture{width, height, std::vector<std::uint8_t>(width * height)};
    Random rng(seed);
    const auto blockSide = [&rng] { return rng.Between(0, 1) == 0 ? std::size_t{1} : rng.Between(3, 12); };
    std::size_t covered = 0;
    while (covered * 100 < width * height * 15) {
        const std::size_t w = std::min(width, rng.Between(5, 30));
        const std::size_t h = std::min(height, rng.Between(5, 30));
        const std::size_t c0 = rng.Between(0, width - w);
        const std::size_t r0 = rng.Between(0, height - h);
        const std::size_t across = blockSide();
        const std::size_t down = blockSide();
        // One value per texture block, drawn in block order.
        std::vector<std::uint8_t> values(((w + across - 1) / across) * ((h + down - 1) / down));
        for (std::uint8_t& v : values) v = static_cast<std::uint8_t>(rng.Between(1, 255));
        const std::size_t blocksAcross = (w + across - 1) / across;
        for (std::size_t r = 0; r < h; ++r)
            for (std::size_t c = 0; c < w; ++c)
                picture.pixels[(r0 + r) * width + c0 + c] = values[(r / down) * blocksAcross + c / across];
        covered += w * h;
    }
    return picture;
}

// The picture's lines as the rows of a bottom-up 8-bit bitmap file: line 0
// is stored first, as row 0 of a cell.
inline std::vector<std::uint8_t> MakeBitmapFile(const LineImage& image)
{
    const auto width = static_cast<std::int32_t>(image.width);
    const auto height = static_cast<std::int32_t>(image.rows);
    std::vector<std::uint8_t> file(BitmapFileSize(image.width, image.rows));
    WriteBitmapHeader(width, height, std::span(file).first<kBitmapPrefixSize>());
    const std::size_t stride = BitmapStride(image.width);
    for (std::size_t r = 0; r < image.rows; ++r)
        std::memcpy(file.data() + kBitmapPrefixSize + r * stride, image.Line(r).data(), image.width);
    return file;
}

// A picture packed as a cell: the 20-byte header and the cell's data.
inline std::vector<std::uint8_t> MakeCellBytes(const LineImage& image, std::int32_t id, std::int32_t flags)
{
    return EncodePackedCell(PackCell(std::span<const std::uint8_t>(MakeBitmapFile(image)), id, flags));
}

}  // namespace vkp::bench
