/*
 * Checks the text filter that picks cells by position, id, size, emptiness and use. Most checks
 * parse a text and run it over one fixed table of cells, comparing the positions that pass. The
 * rest cover refused texts, the queries that tell a caller what a filter needs, and the walk over
 * a real index with use counts taken from its frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/vkp_error.h"
#include "document/cell_filter.h"

namespace vkp {
namespace {

// Six cells: position, id, width, height, and how many frames use them.
struct Cell {
    CellHeader header;
    int uses;
};
// Ids start at 10 while positions run from 0 to 5, so a mix-up between "3" and "#13" would show.
// The empty cells have width 0, and one of them is in use, which keeps empty and unused apart.
const std::vector<Cell> kCells = {
    {{10, 40, 16, 16, 0}, 2},            // 0
    {{11, kEmptyCellSize, 0, 8, 0}, 0},  // 1: empty
    {{12, 900, 64, 32, 1}, 1},           // 2
    {{13, 300, 33, 40, 0}, 0},           // 3
    {{50, kEmptyCellSize, 0, 0, 0}, 3},  // 4: empty, used
    {{51, 80, 32, 100, 0}, 0},           // 5
};

std::vector<int> Passing(const std::string& text)
{
    const CellFilter filter = CellFilter::Parse(text);
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(kCells.size()); ++i)
        if (filter.Matches(i, kCells[static_cast<std::size_t>(i)].header, kCells[static_cast<std::size_t>(i)].uses))
            out.push_back(i);
    return out;
}

TEST(CellFilter, PicksTheCellsEachTermDescribes)
{
    // Positions and ids widen the choice among themselves: "0 #50" passes 0 and 4. Other terms
    // narrow it: "0-3 unused" keeps only 1 and 3. Comparisons are strict, so "h<8" leaves out cell
    // 1, whose height is 8.
    const struct {
        const char* text;
        std::vector<int> passing;
    } cases[] = {
        {"", {0, 1, 2, 3, 4, 5}},
        {"  , ", {0, 1, 2, 3, 4, 5}},
        {"3", {3}},
        {"1-3", {1, 2, 3}},
        {"4-", {4, 5}},
        {"0 4-5", {0, 4, 5}},
        {"0,2", {0, 2}},
        {"#12", {2}},
        {"#13-50", {3, 4}},
        {"#51-", {5}},
        {"0 #50", {0, 4}},
        {"unused", {1, 3, 5}},
        {"used", {0, 2, 4}},
        {"!used", {1, 3, 5}},
        {"!unused", {0, 2, 4}},
        {"empty", {1, 4}},
        {"!empty", {0, 2, 3, 5}},
        {"w>32", {2, 3}},
        {"W>32", {2, 3}},
        {"w<16", {1, 4}},
        {"w=32", {5}},
        {"h>39", {3, 5}},
        {"h<8", {4}},
        {"h=16", {0}},
        {"!w>32", {0, 1, 4, 5}},
        {"unused !empty", {3, 5}},
        {"0-3 unused", {1, 3}},
        {"UNUSED w>0 h>50", {5}},
        {"#10-12 used empty", {}},
        {"99", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Passing(c.text), c.passing) << '"' << c.text << '"';
}

TEST(CellFilter, RefusesWhatItDoesNotKnowNamingTheTerm)
{
    // Among these are a reversed range, a negated position, a number beyond 32 bits, and a bad
    // term after a good one.
    for (const char* text : {"wider", "5-3", "#", "#x", "w>", "w>x", "h=-1", "1-2-3", "x>5", "!5", "!", "--",
                             "12345678901", "used foo"}) {
        try {
            CellFilter::Parse(text);
            ADD_FAILURE() << '"' << text << "\" was taken";
        } catch (const VkpError& e) {
            const std::string said = e.what();
            EXPECT_NE(said.find("is not a filter term"), std::string::npos) << said;
        }
    }
    try {
        CellFilter::Parse("used foo");
    } catch (const VkpError& e) {
        // A search result of 0 means the message begins with the bad term; the valid "used" before
        // it is not blamed.
        EXPECT_EQ(std::string(e.what()).rfind("\"foo\" is not a filter term.", 0), 0u) << e.what();
    }
}

TEST(CellFilter, SaysWhetherUseCountsDecide)
{
    EXPECT_TRUE(CellFilter::Parse("").PassesAll());
    EXPECT_FALSE(CellFilter::Parse("3").PassesAll());
    // One term about use is enough, negated or not, wherever it stands in the text.
    EXPECT_TRUE(CellFilter::Parse("w>3 unused").ReadsUse());
    EXPECT_TRUE(CellFilter::Parse("!used").ReadsUse());
    EXPECT_FALSE(CellFilter::Parse("0-9 empty w>3").ReadsUse());
}

TEST(CellFilter, FilterCellsWalksTheIndex)
{
    ArchiveIndex index;
    for (const Cell& c : kCells) index.cells.push_back(c.header);
    // Use comes from this single frame and not from the uses column of kCells, so only position 3
    // counts as used.
    FrameRecord f;
    f.cell = 3;
    index.frames.push_back(f);
    CellUsage usage;
    usage.Recount(index);
    EXPECT_EQ(FilterCells(index, usage, CellFilter::Parse("used")), (std::vector<int>{3}));
    EXPECT_EQ(FilterCells(index, usage, CellFilter::Parse("")), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace vkp
