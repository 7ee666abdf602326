// The gallery's filter: a short text that picks cells by position, id,
// use and size.
//
// Terms are separated by spaces or commas; letters may be of either case.
//
//   12   10-20   100-      positions: one, a range, or from one to the end
//   #7   #3-9    #50-      ids, the same way
//   used   unused          used by at least one frame / by none
//   empty                  an empty cell
//   w>N  w<N  w=N          wider than N, narrower than N, N pixels wide
//   h>N  h<N  h=N          the same for the height
//   !TERM                  a word or size term turned around (!empty)
//
// A cell passes when it lies in one of the position and id ranges given
// (any cell, when none is given) and meets every other term. An empty text
// passes every cell.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/vkp_format.h"
#include "document/archive_index.h"
#include "document/cell_usage.h"

namespace vkp {

class CellFilter {
public:
    // Throws VkpError naming the first term it does not understand.
    static CellFilter Parse(std::string_view text);

    bool Matches(int position, const CellHeader& cell, int useCount) const;
    // The empty filter: every cell passes.
    bool PassesAll() const { return ranges_.empty() && tests_.empty(); }
    // Whether a cell's use count can decide (frame edits may change the result).
    bool ReadsUse() const;

private:
    struct Range {
        bool byId = false;
        std::int64_t low = 0;
        std::int64_t high = 0;
    };
    enum class Kind { Used, Empty, WiderThan, NarrowerThan, WidthIs, TallerThan, ShorterThan, HeightIs };
    struct Test {
        Kind kind = Kind::Used;
        bool negated = false;
        std::int64_t n = 0;
    };
    bool Holds(const Test& test, const CellHeader& cell, int useCount) const;

    std::vector<Range> ranges_;
    std::vector<Test> tests_;
};

// The positions of the cells of index that pass filter, ascending.
std::vector<int> FilterCells(const ArchiveIndex& index, const CellUsage& usage, const CellFilter& filter);

}  // namespace vkp
