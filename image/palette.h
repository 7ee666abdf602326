// The 256-colour palette compiled into the editor. Every bitmap the editor
// writes carries it as its colour table, so it alone decides the colours in
// which cells are previewed and exported.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vkp {

inline constexpr std::size_t kPaletteEntries = 256;
inline constexpr std::size_t kPaletteBytes = 4 * kPaletteEntries;  // 1024

// The palette as a bitmap colour table stores it: per entry the blue, green
// and red bytes followed by a zero byte.
const std::array<std::uint8_t, kPaletteBytes>& BuiltInPalette();

// One colour: 8 bits each of red, green and blue.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Entry index of the built-in palette.
Rgb BuiltInColour(std::uint8_t index);

}  // namespace vkp
