// Cells taken a batch at a time by the commands that turn many cells into
// picture files (Extract All, unpack): each batch is decoded and encoded
// together, then written and flushed together. At most kBatchCells cells and
// no more pixels than kBatchPixels (one cell at least), so that the pictures
// held at once stay small next to the machine's memory.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/vkp_format.h"
#include "document/archive_index.h"

namespace vkp {

constexpr int kBatchCells = 1024;
constexpr std::uint64_t kBatchPixels = std::uint64_t(64) << 20;

// The end of the batch of the index's cells that starts at cell first.
inline int CellBatchEnd(const ArchiveIndex& index, int first)
{
    const int count = index.CellCount();
    std::uint64_t pixels = 0;
    int end = first;
    while (end < count && end - first < kBatchCells) {
        const CellHeader& cell = index.cells[static_cast<std::size_t>(end)];
        const std::uint64_t more =
            IsEmptyCell(cell) ? 0 : std::uint64_t(std::max(cell.width, 0)) * std::uint64_t(std::max(cell.height, 0));
        if (end > first && pixels + more > kBatchPixels) break;
        pixels += more;
        ++end;
    }
    return end;
}

}  // namespace vkp
