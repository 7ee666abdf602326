/*
 * Keeps a use count for each cell, together with a copy of the cell each frame was last counted
 * under. Recount builds both from the index; FramesChanged then compares the copy with the index
 * and moves only the counts that differ. The queries answer from this state and not from the
 * index, so a frame edit shows only after a call that covers that frame.
 */
#include "document/cell_usage.h"

#include <algorithm>

namespace vkp {

void CellUsage::Recount(const ArchiveIndex& index)
{
    counts_.assign(static_cast<std::size_t>(index.CellCount()), 0);
    frameCells_.resize(index.frames.size());
    for (std::size_t f = 0; f < index.frames.size(); ++f) {
        const int cell = index.frames[f].cell;
        frameCells_[f] = cell;
        if (Names(cell)) ++counts_[static_cast<std::size_t>(cell)];
    }
}

std::vector<int> CellUsage::FramesChanged(const ArchiveIndex& index, int first, int last)
{
    std::vector<int> changed;
    // A different number of cells or frames makes the stored positions useless, so everything is
    // recounted and every cell is reported as changed.
    if (index.CellCount() != CellCount() || index.FrameCount() != FrameCount()) {
        Recount(index);
        changed.resize(counts_.size());
        for (std::size_t c = 0; c < changed.size(); ++c) changed[c] = static_cast<int>(c);
        return changed;
    }
    first = std::max(first, 0);
    last = std::min(last, FrameCount() - 1);
    for (int f = first; f <= last; ++f) {
        // A reference, so that the assignment ending the loop step updates the stored copy and the
        // frame is not counted twice.
        int& counted = frameCells_[static_cast<std::size_t>(f)];
        const int now = index.frames[static_cast<std::size_t>(f)].cell;
        if (counted == now) continue;
        if (Names(counted)) {
            --counts_[static_cast<std::size_t>(counted)];
            changed.push_back(counted);
        }
        if (Names(now)) {
            ++counts_[static_cast<std::size_t>(now)];
            changed.push_back(now);
        }
        counted = now;
    }
    // Two frames going from cell 3 to cell 5 push 3, 5, 3, 5; the caller gets 3, 5.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
}

int CellUsage::UseCount(int cell) const { return Names(cell) ? counts_[static_cast<std::size_t>(cell)] : 0; }

std::vector<int> CellUsage::FramesUsing(int cell, int limit) const
{
    std::vector<int> frames;
    if (!Names(cell)) return frames;
    // A negative limit asks for all frames; knowing the total lets the scan stop at the last
    // match.
    const auto wanted = static_cast<std::size_t>(limit < 0 ? UseCount(cell) : std::min(limit, UseCount(cell)));
    frames.reserve(wanted);
    for (std::size_t f = 0; f < frameCells_.size() && frames.size() < wanted; ++f)
        if (frameCells_[f] == cell) frames.push_back(static_cast<int>(f));
    return frames;
}

std::optional<int> CellUsage::FirstFrameUsing(int cell) const
{
    const std::vector<int> frames = FramesUsing(cell, 1);
    if (frames.empty()) return std::nullopt;
    return frames.front();
}

}  // namespace vkp
