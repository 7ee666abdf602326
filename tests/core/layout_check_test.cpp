/*
 * Builds small VKP files in memory, damages or cuts them, and holds CheckLayout to the problems it
 * must report, by message and by byte offset. Sound() gives the undamaged builder the tests start
 * from, and CheckBothWays runs the check over the bytes and again over a file holding them. The
 * expected offsets follow from the layout Sound() produces, so a change to its cells or records
 * also moves the numbers written in the tests.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/layout_check.h"
#include "document/unique_fd.h"
#include "test_support.h"

namespace vkp {
namespace {

using test::VkpBuilder;

// The 2 x 3 picture whose rows are 01 02, packed both ways.
const std::vector<std::uint8_t> kColumnData = {8, 0, 0, 0, 10, 0, 0, 0, 0x05, 0x01, 0x05, 0x02, kCellTerminator};
// The table has one entry for each of the three rows, 3 x 4 = 12 bytes, so the lines start at 12,
// 15 and 18. Each line is 02 01 02, a literal of two pixels, and they end at 21, just before the
// terminator.
const std::vector<std::uint8_t> kRowData = {12, 0, 0, 0, 15, 0,    0,    0,    18,   0,    0,
                                            0,  2, 1, 2, 2, 1, 2, 2, 1, 2, kCellTerminator};

// Cell 0 column-major at byte 44 (data at 64), cell 1 empty, cell 2
// row-major, a frame and a choreography record, and a tail.
VkpBuilder Sound()
{
    VkpBuilder b;
    b.AddCell({0, 0, 2, 3, 1}, kColumnData);
    b.AddEmptyCell(1, 5, 1);
    b.AddCell({2, 0, 2, 3, 0}, kRowData);
    b.AddFrame(FrameRecord{});
    ChoreographyHeader c;
    c.size = 36;
    c.columns = 2;
    b.AddChoreography(c, {1, 0, 2, 0, 3, 0, 4, 0});
    b.tail = {9, 9};
    return b;
}

constexpr std::uint64_t kCell0Data = 64;
// Adds up what lies before cell 2's data: 44 bytes up to the first cell, cell 0's 20-byte header
// and 13 data bytes, 21 for the empty cell, and cell 2's own header, which makes 118. With cell
// 2's 22 data bytes the frames section starts at 140.
constexpr std::uint64_t kCell2Data = 44 + 20 + 13 + 21 + 20;

std::vector<std::string> Texts(const std::vector<LayoutProblem>& problems)
{
    std::vector<std::string> texts;
    for (const auto& p : problems) texts.push_back(p.Text());
    return texts;
}

// The check of bytes in memory, and the same check of them read from a file
// as the walk passes them: both must find the very same problems.
std::vector<LayoutProblem> CheckBothWays(std::span<const std::uint8_t> bytes)
{
    std::vector<LayoutProblem> inMemory = CheckLayout(bytes);
    test::TempDir dir;
    test::WriteFile(dir / "a.vkp", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    IoOps& io = DefaultIo();
    UniqueFd fd(io, io.Open((dir / "a.vkp").c_str(), O_RDONLY, 0));
    const std::vector<LayoutProblem> fromFile = CheckLayout(io, fd.Get(), bytes.size());
    // Text() holds both the message and the offset, so this compares both. A mismatch fails the
    // test but does not stop it: the in-memory result is still returned and the caller's checks go
    // on.
    EXPECT_EQ(Texts(fromFile), Texts(inMemory));
    return inMemory;
}

TEST(LayoutCheck, SoundFilesHaveNoProblems)
{
    EXPECT_TRUE(CheckBothWays(Sound().Build()).empty()) << testing::PrintToString(Texts(CheckBothWays(Sound().Build())));
    EXPECT_TRUE(CheckBothWays(VkpBuilder().Build()).empty());
    // An empty cell is never measured, whatever its width and height say.
    VkpBuilder b;
    // As a column-major cell, seven columns would need a table of 28 bytes; the single terminator
    // byte must still pass.
    b.AddCell({0, 1, 7, 9, 1}, {kCellTerminator});
    EXPECT_TRUE(CheckBothWays(b.Build()).empty());
}

TEST(LayoutCheck, EachDamageIsOneProblemNamingItsPlace)
{
    const struct {
        const char* name;
        std::function<void(VkpBuilder&)> damage;
        std::uint64_t offset;
        std::string message;
    } cases[] = {
        {"frames offset", [](VkpBuilder& b) { b.framesOffsetDelta = 4; }, 24,
         "The file header gives the frames section at byte 144, but it starts at byte 140"},
        {"choreography offset", [](VkpBuilder& b) { b.choreographyOffsetDelta = -200; }, 28,
         "The file header gives the choreography section at byte -8, but it starts at byte 192"},
        {"entry 0", [](VkpBuilder& b) { b.cells[0].second[0] = 9; }, kCell0Data,
         "Cell 0: line table entry 0 is 9, not 4 x 2 = 8"},
        {"decreasing entries",
         [](VkpBuilder& b) {
             // The entries become 12, 18, 15. Both changed values still lie within the cell's
             // lines, 12 to 21, so only their order is wrong.
             b.cells[2].second[4] = 18;
             b.cells[2].second[8] = 15;
         },
         kCell2Data + 8, "Cell 2: line table entry 2 is 15, below entry 1 (18)"},
        {"entry past the lines", [](VkpBuilder& b) { b.cells[0].second[4] = 13; }, kCell0Data + 4,
         "Cell 0: line table entry 1 is 13, outside the cell's lines (8 to 12)"},
        {"entry inside the table", [](VkpBuilder& b) { b.cells[2].second[4] = 4; }, kCell2Data + 4,
         "Cell 2: line table entry 1 is 4, outside the cell's lines (12 to 21)"},
        {"table too large", [](VkpBuilder& b) { b.cells[0].first.width = 4; }, kCell0Data,
         "Cell 0: its line table of 4 entries (16 bytes) does not fit in its 13 bytes of data"},
        {"no lines", [](VkpBuilder& b) { b.cells[2].first.height = 0; }, kCell2Data - 20 + 12,
         "Cell 2: not empty, but its height is 0, so it has no lines"},
        {"short line", [](VkpBuilder& b) { b.cells[0].second[10] = 0x03; }, kCell0Data + 10,
         "Cell 0: line 1 yields 2 pixels; a line of this cell holds 3"},
        {"long line", [](VkpBuilder& b) { b.cells[2].first.width = 1; }, kCell2Data + 12,
         "Cell 2: line 0 yields 2 pixels; a line of this cell holds 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh builder for every case keeps one damage from carrying over into the next.
        VkpBuilder b = Sound();
        c.damage(b);
        const auto problems = CheckBothWays(b.Build());
        if (std::string(c.name) == "long line") {
            // Every row of the cell is too long for a width of 1.
            ASSERT_EQ(problems.size(), 3u);
        } else {
            ASSERT_EQ(problems.size(), 1u) << testing::PrintToString(Texts(problems));
        }
        EXPECT_EQ(problems[0].message, c.message);
        EXPECT_EQ(problems[0].offset, c.offset);
        EXPECT_EQ(problems[0].Text(), c.message + " (at byte offset " + std::to_string(c.offset) + ")");
    }
}

TEST(LayoutCheck, ATruncatedFileIsOneProblemAtTheCut)
{
    // Each cut falls inside one item, and the problem is placed at the start of that item, not at
    // the cut. Length 160 leaves 8 of the 40 bytes of frame record 0, which is reported at 152.
    // The last case drops the two tail bytes and four payload bytes, which cuts at 240 a payload
    // starting at 236.
    const std::vector<std::uint8_t> file = Sound().Build();
    const struct {
        std::size_t length;
        std::uint64_t offset;
        const char* names;
    } cases[] = {
        {10, 0, "the file header"},
        {70, kCell0Data, "the data of cell 0"},
        {160, 152, "frame record 0"},
        {file.size() - 2 - 4, 236, "the payload of choreography record 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        const auto problems = CheckBothWays(std::span(file).first(c.length));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].offset, c.offset);
        EXPECT_NE(problems[0].message.find(c.names), std::string::npos) << problems[0].message;
        // Text() adds the offset, so the message itself must not carry it a second time.
        EXPECT_EQ(problems[0].message.find("at byte offset"), std::string::npos) << problems[0].message;
    }
    // Cutting only the bytes after the last record is no damage.
    EXPECT_TRUE(CheckBothWays(std::span(file).first(file.size() - 2)).empty());
}

TEST(LayoutCheck, EveryProblemIsReportedInFileOrder)
{
    VkpBuilder b = Sound();
    b.framesOffsetDelta = 1;
    b.choreographyOffsetDelta = 1;
    b.cells[0].second[8] = 0x03;  // line 0 of cell 0 yields 2
    b.cells[2].second[0] = 0;     // cell 2's entry 0 (its lines are then not measured)
    const auto problems = CheckBothWays(b.Build());
    ASSERT_EQ(problems.size(), 4u) << testing::PrintToString(Texts(problems));
    const std::uint64_t offsets[] = {24, 28, kCell0Data + 8, kCell2Data};
    // In numbers the offsets are 24, 28, 72 and 118. The size assertion above keeps i inside the
    // array.
    for (std::size_t i = 0; i < problems.size(); ++i) EXPECT_EQ(problems[i].offset, offsets[i]);
}

}  // namespace
}  // namespace vkp
