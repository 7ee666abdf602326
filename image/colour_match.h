// Colours of other pictures against the built-in palette: truecolour pixels
// mapped to the nearest entry, and a file's own palette compared with it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "base/pixel_rows.h"
#include "image/palette.h"

namespace vkp {

// The entry of the built-in palette nearest to a colour: the least squared
// distance over red, green and blue, the lowest index among equals.
std::uint8_t NearestBuiltInIndex(Rgb colour);

// Maps the pixels of one picture, remembering the colours met so far (a
// picture holds few distinct colours next to its pixels) and counting the
// pixels whose colour is no entry of the palette.
class NearestColourMap {
public:
    std::uint8_t Map(Rgb colour);
    std::uint64_t Pixels() const { return pixels_; }
    std::uint64_t InexactPixels() const { return inexact_; }

private:
    struct Match {
        std::uint8_t index;
        bool exact;
    };
    std::unordered_map<std::uint32_t, Match> known_;
    std::uint64_t pixels_ = 0;
    std::uint64_t inexact_ = 0;
};

// Which of the 256 indices a picture's pixels use.
using UsedIndices = std::array<bool, kPaletteEntries>;
UsedIndices IndicesUsed(const PixelRows& rows);

// How an indexed file's own palette stands against the built-in one, over
// the indices its pixels use. An index beyond the file's palette differs.
struct PaletteComparison {
    int usedIndices = 0;
    int differingIndices = 0;
    int firstDiffering = -1;  // the lowest differing index, -1 for none
};
PaletteComparison CompareWithBuiltIn(std::span<const Rgb> filePalette, const UsedIndices& used);

}  // namespace vkp
