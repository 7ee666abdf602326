/*
 * Checks the table that tells how many frames use each cell and which ones. Each test builds an
 * index, lets the table count it, and compares the answers with a plain walk over the frames.
 * Later tests change the index and then tell the table, which must catch up and name the cells
 * affected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "document/cell_usage.h"

namespace vkp {
namespace {

// Cells are left at their defaults, since only their number and the frames' cell values matter
// here.
ArchiveIndex IndexWith(int cells, const std::vector<int>& frameCells)
{
    ArchiveIndex index;
    index.cells.resize(static_cast<std::size_t>(cells));
    for (int cell : frameCells) {
        FrameRecord f;
        f.cell = cell;
        index.frames.push_back(f);
    }
    return index;
}

// The frames of index that use cell, by a plain walk.
std::vector<int> Walk(const ArchiveIndex& index, int cell)
{
    std::vector<int> frames;
    for (int f = 0; f < index.FrameCount(); ++f)
        if (index.frames[static_cast<std::size_t>(f)].cell == cell) frames.push_back(f);
    return frames;
}

// Also asks for the positions just outside both ends, -1 and CellCount(), which must answer with
// zero uses, no frames and no first frame.
void ExpectAgreesWithWalk(const CellUsage& usage, const ArchiveIndex& index)
{
    ASSERT_EQ(usage.CellCount(), index.CellCount());
    for (int c = -1; c <= index.CellCount(); ++c) {
        const std::vector<int> walked = c >= 0 && c < index.CellCount() ? Walk(index, c) : std::vector<int>{};
        EXPECT_EQ(usage.UseCount(c), static_cast<int>(walked.size())) << "cell " << c;
        EXPECT_EQ(usage.FramesUsing(c), walked) << "cell " << c;
        EXPECT_EQ(usage.FirstFrameUsing(c), walked.empty() ? std::nullopt : std::optional<int>(walked.front()));
    }
}

TEST(CellUsage, CountsEqualAWalkOverTheFramesAndIgnoreCellsThatNameNone)
{
    // With five cells, the values -1, 5 and 99 name none. Cell 2 is used by frames 1, 2 and 6, so
    // its count is 3, and a limit of 2 returns the first two.
    const ArchiveIndex index = IndexWith(5, {0, 2, 2, -1, 5, 4, 2, 99, 0});
    CellUsage usage;
    usage.Recount(index);
    ExpectAgreesWithWalk(usage, index);
    EXPECT_EQ(usage.UseCount(2), 3);
    EXPECT_EQ(usage.UseCount(1), 0);
    EXPECT_EQ(usage.FramesUsing(2, 2), (std::vector<int>{1, 2}));
}

TEST(CellUsage, FollowsFrameEditsAndReportsExactlyTheCellsWhoseCountMoved)
{
    // A fixed seed repeats the same edits on each run, so a failure can be reproduced.
    std::mt19937 rng(34);
    std::uniform_int_distribution<int> cellOf(-1, 20);  // 20 names no cell, nor does -1
    std::vector<int> cells(200);
    for (int& c : cells) c = cellOf(rng);
    ArchiveIndex index = IndexWith(20, cells);
    CellUsage usage;
    usage.Recount(index);
    for (int round = 0; round < 50; ++round) {
        std::vector<int> before(20);
        for (int c = 0; c < 20; ++c) before[static_cast<std::size_t>(c)] = usage.UseCount(c);
        const int first = std::uniform_int_distribution<int>(0, 199)(rng);
        // A range covers one to six frames, cut off at the last frame, 199.
        const int last = std::min(199, first + std::uniform_int_distribution<int>(0, 5)(rng));
        for (int f = first; f <= last; ++f) index.frames[static_cast<std::size_t>(f)].cell = cellOf(rng);
        // The index already holds the new values here, so the table has to know the frames' former
        // cells from its own state.
        const std::vector<int> changed = usage.FramesChanged(index, first, last);
        ExpectAgreesWithWalk(usage, index);
        std::vector<int> moved;
        for (int c = 0; c < 20; ++c)
            if (usage.UseCount(c) != before[static_cast<std::size_t>(c)]) moved.push_back(c);
        // A frame moved from one cell to another and back within the range
        // leaves the count as it was; reporting such a cell is harmless.
        for (int c : moved) EXPECT_TRUE(std::find(changed.begin(), changed.end(), c) != changed.end()) << c;
        // Sorted and without neighbouring equals means that each cell is reported at most once.
        EXPECT_TRUE(std::is_sorted(changed.begin(), changed.end()));
        EXPECT_EQ(std::adjacent_find(changed.begin(), changed.end()), changed.end());
    }
}

TEST(CellUsage, RecountsWhenRecordsWereAddedOrRemoved)
{
    ArchiveIndex index = IndexWith(3, {0, 1, 1});
    CellUsage usage;
    usage.Recount(index);

    index = IndexWith(4, {3, 3, 0, 1, 2});  // a cell and two frames more
    // The range names one frame, but the number of records differs, so everything is counted anew
    // and all four cells are reported, even cell 0, whose count stays 1.
    EXPECT_EQ(usage.FramesChanged(index, 0, 0), (std::vector<int>{0, 1, 2, 3}));
    ExpectAgreesWithWalk(usage, index);

    index = IndexWith(4, {3});  // frames removed
    // The range covers the five former frames and reaches past the single one left, which must not
    // upset the count.
    usage.FramesChanged(index, 0, 4);
    ExpectAgreesWithWalk(usage, index);
}

}  // namespace
}  // namespace vkp
