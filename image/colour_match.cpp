/*
 * Finds the built-in palette index closest to a colour and compares a file's palette with the
 * built-in one. Map remembers the result for each colour it meets, since a search scans the whole
 * palette. The comparison takes the set of indices that IndicesUsed marks, so differences at
 * unused indices do not count.
 */
#include "image/colour_match.h"

#include <cstring>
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
        // Whether the match is exact is kept with the index, so repeated pixels of an inexact
        // colour go on raising inexact_.
        found = known_.emplace(key, Match{index, BuiltInColour(index) == colour}).first;
    }
    if (!found->second.exact) ++inexact_;
    return found->second.index;
}

UsedIndices IndicesUsed(const PixelRows& rows)
{
    // Eight pixels at a time: a group equal to the last one marked (the
    // long runs of one index that pictures are made of) marks nothing new.
    UsedIndices used{};
    std::uint64_t last = 0;
    // Tells a first group of eight zeros from the starting value of last; without it index 0 could
    // stay unmarked.
    bool any = false;
    for (std::int32_t r = 0; r < rows.height; ++r) {
        const std::span<const std::uint8_t> row = rows.StoredRow(r);
        std::size_t i = 0;
        for (; i + 8 <= row.size(); i += 8) {
            std::uint64_t group;
            std::memcpy(&group, row.data() + i, 8);
            if (any && group == last) continue;
            for (std::size_t k = 0; k < 8; ++k) used[row[i + k]] = true;
            last = group;
            any = true;
        }
        for (; i < row.size(); ++i) used[row[i]] = true;
    }
    return used;
}

PaletteComparison CompareWithBuiltIn(std::span<const Rgb> filePalette, const UsedIndices& used)
{
    PaletteComparison result;
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        if (!used[i]) continue;
        ++result.usedIndices;
        // An index past the end of the file's palette counts as differing: with two matching
        // entries and pixels 0, 1 and 5, three are used, one differs and firstDiffering is 5.
        const bool same = i < filePalette.size() &&
                          filePalette[i] == BuiltInColour(static_cast<std::uint8_t>(i));
        if (same) continue;
        ++result.differingIndices;
        if (result.firstDiffering < 0) result.firstDiffering = static_cast<int>(i);
    }
    return result;
}

}  // namespace vkp
