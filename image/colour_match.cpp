#include "image/colour_match.h"

#include <limits>

namespace vkp {
namespace {

int SquaredDistance(Rgb a, Rgb b)
{
    const int dr = int{a.red} - int{b.red};
    const int dg = int{a.green} - int{b.green};
    const int db = int{a.blue} - int{b.blue};
    return dr * dr + dg * dg + db * db;
}

}  // namespace

std::uint8_t NearestBuiltInIndex(Rgb colour)
{
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < static_cast<int>(kPaletteEntries); ++i) {
        const int d = SquaredDistance(colour, BuiltInColour(static_cast<std::uint8_t>(i)));
        if (d < bestDistance) {  // strictly less: the lowest index wins a tie
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}

std::uint8_t NearestColourMap::Map(Rgb colour)
{
    ++pixels_;
    const std::uint32_t key = std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
    auto found = known_.find(key);
    if (found == known_.end()) {
        const std::uint8_t index = NearestBuiltInIndex(colour);
        found = known_.emplace(key, Match{index, BuiltInColour(index) == colour}).first;
    }
    if (!found->second.exact) ++inexact_;
    return found->second.index;
}

UsedIndices IndicesUsed(const PixelRows& rows)
{
    UsedIndices used{};
    for (std::int32_t r = 0; r < rows.height; ++r)
        for (const std::uint8_t index : rows.StoredRow(r)) used[index] = true;
    return used;
}

PaletteComparison CompareWithBuiltIn(std::span<const Rgb> filePalette, const UsedIndices& used)
{
    PaletteComparison result;
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        if (!used[i]) continue;
        ++result.usedIndices;
        const bool same = i < filePalette.size() &&
                          filePalette[i] == BuiltInColour(static_cast<std::uint8_t>(i));
        if (same) continue;
        ++result.differingIndices;
        if (result.firstDiffering < 0) result.firstDiffering = static_cast<int>(i);
    }
    return result;
}

}  // namespace vkp
