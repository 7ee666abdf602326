/*
 * Checks the archive that BuildDemoArchive makes in memory and holds the committed
 * examples/demo.vkp to the same bytes. The tests share no state: each builds the archive anew,
 * then compares it with the committed copy, opens a written copy through DocumentState, counts the
 * kinds of record in the parsed index, or unpacks the cells and compares them with the pictures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "document/archive_index.h"
#include "document/choreography_grid.h"
#include "document/document_state.h"
#include "document/layout_check.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "examples/demo_archive.h"
#include "examples/demo_pictures.h"
#include "test_support.h"

namespace vkp {
namespace {

TEST(DemoArchive, TheCommittedCopyIsCurrent)
{
    const auto built = BuildDemoArchive();
    // Two builds must agree byte for byte, or the comparison with the committed file below would
    // mean nothing.
    EXPECT_EQ(BuildDemoArchive(), built);
    const std::filesystem::path committed = std::filesystem::path(VKP_SOURCE_DIR) / "examples" / "demo.vkp";
    ASSERT_TRUE(std::filesystem::exists(committed)) << committed;
    // A plain comparison keeps the bytes out of the failure text, so the advice below stands
    // alone.
    EXPECT_TRUE(test::ReadFile(committed) == built)
        << "examples/demo.vkp is out of date: rewrite it with  build/vkptool sample examples/demo.vkp";
}

TEST(DemoArchive, PassesTheLayoutCheckAndOpens)
{
    const auto file = BuildDemoArchive();
    const auto problems = CheckLayout(file);
    for (const auto& p : problems) ADD_FAILURE() << p.Text();

    test::TempDir dir;
    test::WriteFile(dir / "demo.vkp", file);
    DocumentState doc;
    doc.OpenDocument(dir / "demo.vkp");
    EXPECT_EQ(doc.index.CellCount(), 8);
    EXPECT_EQ(doc.index.FrameCount(), 12);
    EXPECT_EQ(doc.index.ChoreographyCount(), 5);
}

// What the file is there to show: cells of both kinds and an empty one,
// frames placed by "Guess Both", grids, and the bytes nothing reads.
TEST(DemoArchive, ShowsEveryKindOfRecord)
{
    const auto file = BuildDemoArchive();
    const ArchiveIndex index = ParseIndex(file);

    ASSERT_GE(index.cells.size(), 6u);
    const auto count = [&](auto pred) { return std::count_if(index.cells.begin(), index.cells.end(), pred); };
    EXPECT_EQ(count([](const CellHeader& c) { return IsEmptyCell(c); }), 1);
    EXPECT_GE(count([](const CellHeader& c) { return !IsEmptyCell(c) && IsColumnMajor(c.flags); }), 2);
    EXPECT_GE(count([](const CellHeader& c) { return !IsEmptyCell(c) && !IsColumnMajor(c.flags); }), 2);
    for (std::size_t i = 0; i < index.cells.size(); ++i) EXPECT_EQ(index.cells[i].id, static_cast<std::int32_t>(i));

    EXPECT_EQ(index.frames.size(), 12u);
    int guessBoth = 0;
    for (const FrameRecord& f : index.frames) {
        // The range must hold before the cell is looked up a few lines down, so a failure here
        // ends the test.
        ASSERT_GE(f.cell, 0);
        ASSERT_LT(f.cell, index.CellCount());
        const CellHeader& c = index.cells[static_cast<std::size_t>(f.cell)];
        // For a cell 7 wide and 10 high this asks for x = -3, as the integer division drops the
        // half, and y = -10.
        if (!IsEmptyCell(c) && f.x == -(c.width / 2) && f.y == -c.height) ++guessBoth;
    }
    EXPECT_GE(guessBoth, 4);

    int withGrid = 0, withoutColumns = 0;
    for (std::size_t i = 0; i < index.choreography.size(); ++i) {
        if (index.choreography[i].columns == 0) ++withoutColumns;
        // A negative column count can also yield rows, all of them blank, so only positive counts
        // pass as a grid.
        if (index.choreography[i].columns > 0 &&
            ChoreographyGridRows(index.choreography[i], index.payloads[i]).size() >= 2)
            ++withGrid;
    }
    EXPECT_GE(withGrid, 3);
    EXPECT_EQ(withoutColumns, 1);

    EXPECT_TRUE(std::any_of(index.fileHeader.preserved.begin(), index.fileHeader.preserved.end(),
                            [](std::uint8_t b) { return b != 0; }));
    EXPECT_GT(file.size(), index.endOfRecords);
}

TEST(DemoArchive, EachCellUnpacksToThePictureItWasDrawnFrom)
{
    const auto file = BuildDemoArchive();
    const ArchiveIndex index = ParseIndex(file);
    const auto pictures = DemoPictures();
    // Moves on only past a cell that is not empty, so pictures pair up with the non-empty cells in
    // file order.
    std::size_t next = 0;
    for (int i = 0; i < index.CellCount(); ++i) {
        const CellHeader& cell = index.cells[static_cast<std::size_t>(i)];
        if (IsEmptyCell(cell)) continue;
        ASSERT_LT(next, pictures.size());
        SCOPED_TRACE(pictures[next].name);
        EXPECT_EQ(UnpackCellToBitmap(cell, index.CellData(file, i)), DemoBitmapFile(pictures[next]));
        ++next;
    }
    // No picture may be left over without a cell.
    EXPECT_EQ(next, pictures.size());
}

}  // namespace
}  // namespace vkp
