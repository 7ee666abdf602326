// Pixel rows as the codec and the picture files share them: 8-bit palette
// indices, each row followed by zero fill bytes up to a multiple of 4, rows
// counted from the bottom of the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vkp {

// Largest width and height of a picture read or of a cell unpacked.
inline constexpr std::int32_t kMaxImageSide = 16384;

// Zero bytes after a row (or line) of the given length, up to a multiple of 4.
constexpr std::size_t FillBytes(std::size_t length) { return (4 - length % 4) % 4; }
// Length of a stored pixel row, fill bytes included.
constexpr std::size_t PaddedStride(std::size_t width) { return width + FillBytes(width); }

// Rows of pixels seen over someone else's bytes (which must outlive it).
struct PixelRows {
    std::int32_t width = 0;
    std::int32_t height = 0;  // always positive
    bool topDown = false;     // the bytes hold the top row first
    std::size_t stride = 0;
    std::span<const std::uint8_t> pixelData;  // height x stride bytes

    // Row k in the order the bytes store it; width bytes, fill excluded.
    std::span<const std::uint8_t> StoredRow(std::int32_t k) const
    {
        return pixelData.subspan(static_cast<std::size_t>(k) * stride,
                                 static_cast<std::size_t>(width));
    }
    // Row r of the picture counted from its bottom row, which is the row
    // order of a cell.
    std::span<const std::uint8_t> Row(std::int32_t r) const
    {
        return StoredRow(topDown ? height - 1 - r : r);
    }
};

}  // namespace vkp
