// Which frames use which cell: a count per cell and, on demand, the frames
// themselves. A full recount walks the frames once (O(cells + frames), two
// flat arrays, no allocation per cell), so it is cheap enough to run on any
// notification that may have moved records; an edit that replaces frames in
// place updates only the cells those frames named before and name now.
#pragma once

#include <optional>
#include <vector>

#include "document/archive_index.h"

namespace vkp {

class CellUsage {
public:
    // Counts afresh over every frame of the index. A frame whose cell names
    // no cell (negative, or at or past the cell count) counts for none.
    void Recount(const ArchiveIndex& index);

    // Frames first..last of the index were replaced in place. Returns the
    // cells whose count changed, ascending and each once. When the index no
    // longer has the cell and frame counts last counted, it recounts and
    // returns every cell.
    std::vector<int> FramesChanged(const ArchiveIndex& index, int first, int last);

    int CellCount() const { return static_cast<int>(counts_.size()); }
    int FrameCount() const { return static_cast<int>(frameCells_.size()); }
    // The number of frames that use cell (0 for a position that names no cell).
    int UseCount(int cell) const;
    // The frames that use cell, ascending; at most limit of them (all when
    // limit is negative).
    std::vector<int> FramesUsing(int cell, int limit = -1) const;
    // The first frame that uses cell, if any.
    std::optional<int> FirstFrameUsing(int cell) const;

private:
    bool Names(int cell) const { return cell >= 0 && cell < CellCount(); }

    std::vector<int> counts_;      // by cell position
    std::vector<int> frameCells_;  // by frame position: the cell as counted
};

}  // namespace vkp
