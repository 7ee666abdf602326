// Test pictures and bitmap files built byte by byte, independently of the
// code under test, in any layout a bitmap file may take.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace vkp::test {

// A picture as rows of palette indices, bottom row first.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // row r at r * width

    std::uint8_t At(std::int32_t row, std::int32_t column) const
    {
        return pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(column)];
    }
};

// Runs of 1..300 equal bytes mixed with noise, so that lines pack into
// repeats and literals of every length.
inline Picture RandomPicture(std::int32_t width, std::int32_t height, std::uint32_t seed)
{
    Picture p{width, height, {}};
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    p.pixels.reserve(n);
    std::mt19937 rng(seed);
    while (p.pixels.size() < n) {
        const auto kind = rng() % 3;
        const std::size_t len = kind == 0 ? 1 + rng() % 300 : 1 + rng() % 20;
        const auto value = static_cast<std::uint8_t>(rng());
        for (std::size_t k = 0; k < len && p.pixels.size() < n; ++k)
            p.pixels.push_back(kind == 0 ? value : static_cast<std::uint8_t>(rng() % 4));
    }
    return p;
}

// How a bitmap file is laid out around its pixels.
struct FileLayout {
    bool topDown = false;
    std::uint32_t colourEntries = 256;  // colour table of 4 x this many bytes
    std::uint32_t infoHeaderSize = 40;
    std::uint16_t bitsPerPixel = 8;
    std::uint32_t compression = 0;
    std::uint8_t fillValue = 0;  // value of the fill bytes after each row
};

inline void Put16(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v)
{
    f[at] = static_cast<std::uint8_t>(v);
    f[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v)
{
    Put16(f, at, v & 0xFFFF);
    Put16(f, at + 2, v >> 16);
}

inline std::size_t Stride(std::int32_t width) { return (static_cast<std::size_t>(width) + 3) / 4 * 4; }

inline std::vector<std::uint8_t> BitmapFileOf(const Picture& p, const FileLayout& layout = {})
{
    const std::size_t stride = Stride(p.width);
    const std::size_t pixelOffset = 14 + layout.infoHeaderSize + 4 * layout.colourEntries;
    std::vector<std::uint8_t> f(pixelOffset + stride * static_cast<std::size_t>(p.height), 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, static_cast<std::uint32_t>(f.size()));
    Put32(f, 10, static_cast<std::uint32_t>(pixelOffset));
    Put32(f, 14, layout.infoHeaderSize);
    Put32(f, 18, static_cast<std::uint32_t>(p.width));
    Put32(f, 22, static_cast<std::uint32_t>(layout.topDown ? -p.height : p.height));
    Put16(f, 26, 1);
    Put16(f, 28, layout.bitsPerPixel);
    Put32(f, 30, layout.compression);
    Put32(f, 34, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(p.height)));
    Put32(f, 46, layout.colourEntries);
    for (std::size_t i = 0; i < 4 * layout.colourEntries; ++i)  // a colour table unlike the editor's
        f[14 + layout.infoHeaderSize + i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::int32_t r = 0; r < p.height; ++r) {
        const std::int32_t stored = layout.topDown ? p.height - 1 - r : r;
        std::uint8_t* row = &f[pixelOffset + static_cast<std::size_t>(stored) * stride];
        for (std::int32_t c = 0; c < p.width; ++c) row[c] = p.At(r, c);
        for (std::size_t c = static_cast<std::size_t>(p.width); c < stride; ++c) row[c] = layout.fillValue;
    }
    return f;
}

// The same with a colour table of exactly the colours given (red, green,
// blue each).
inline std::vector<std::uint8_t> BitmapFileWithColours(const Picture& p,
                                                       const std::vector<std::array<std::uint8_t, 3>>& colours)
{
    FileLayout layout;
    layout.colourEntries = static_cast<std::uint32_t>(colours.size());
    std::vector<std::uint8_t> f = BitmapFileOf(p, layout);
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k)  // stored blue, green, red
            f[14 + layout.infoHeaderSize + 4 * i + k] = colours[i][2 - k];
    return f;
}

}  // namespace vkp::test
