// Many frames at once: paste, centre and shift as one edit that equals the
// frame editor's OK on each frame, undone by one inverse; and the frame
// list text that vkptool set-frames reads and frames --set-list prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <span>
#include <string>
#include <vector>

#include "base/vkp_error.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/frame_batch.h"
#include "document/frame_list.h"
#include "document/edit_builders.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::VkpBuilder;

// Cells of odd, negative and extreme sizes; frames pointing at each of
// them, at an empty cell and at no cell at all.
VkpBuilder Sprites()
{
    VkpBuilder b;
    b.preserved.fill(0x5A);
    // The header's third and fourth numbers are width and height: 7 by 9 here, then -5 by 4 and 3
    // by INT_MIN. The centring test works its expected offsets out from these.
    b.AddCell(CellHeader{0, 0, 7, 9, 0}, {1, 2, 3, 4, kCellTerminator});
    b.AddCell(CellHeader{1, 0, -5, 4, 1}, {9, 9, kCellTerminator});
    b.AddCell(CellHeader{2, 0, 3, INT_MIN, 0}, {7, kCellTerminator});
    b.AddEmptyCell(3, 6);
    // Frames 0 and 6 share cell 0, frames 1 and 7 share cell 1. Frame 4 points at -1 and frame 5
    // at 4, one past the last cell.
    const std::int32_t cells[] = {0, 1, 2, 3, -1, 4, 0, 1};
    // Frame f stands at (10 * f, -f), so frame 6 is at (60, -6). Several tests below have these
    // numbers written into their expectations.
    for (int f = 0; f < 8; ++f)
        b.AddFrame(FrameRecord{100 + f, {f, 2, 3, 4, 5}, cells[f], 10 * f, -f, 0x77});
    b.tail = {0xEE, 0xEF};
    return b;
}

// Holds two documents on files with equal bytes. A test changes doc with one batch edit and
// oneByOne frame by frame, then compares the two files.
class FrameBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        original = Sprites().Build();
        test::WriteFile(path, original);
        test::WriteFile(oneByOnePath, original);
        doc.OpenDocument(path);
        oneByOne.OpenDocument(oneByOnePath);
    }
    // Reads the file itself rather than doc's index, so a change that reached only memory would
    // show up.
    std::vector<std::uint8_t> OnDisk() const { return test::ReadFile(path); }

    // Declared before the paths because they are built from it, and before the documents so that
    // it is destroyed after them.
    TempDir dir;
    fs::path path = dir / "batch.vkp";
    fs::path oneByOnePath = dir / "single.vkp";
    std::vector<std::uint8_t> original;
    DocumentState doc;
    DocumentState oneByOne;  // the same file, changed by the frame editor's OK per frame
};

TEST_F(FrameBatchTest, PasteEqualsTheFrameEditorsOkOnEachFrame)
{
    // Frame 5 is among them although its cell does not exist: pasting offsets leaves the cell as
    // it is and must not stumble over it.
    const std::vector<int> selected = {0, 2, 5, 7};
    ApplyEdit(doc, PasteOffsetsEdit(doc, selected, -12, 34));
    // RewriteFrames sets cell, X and Y together, so the frame's own cell is passed back in to keep
    // it.
    for (const int f : selected) RewriteFrames(oneByOne, f, oneByOne.index.frames[f].cell, -12, 34);
    EXPECT_EQ(OnDisk(), test::ReadFile(oneByOnePath));

    // This paste replaces the cell as well as the offsets, and the extreme values must be stored
    // as given. It builds on the first paste in both files.
    ApplyEdit(doc, PastePlacementEdit(doc, selected, FramePlacement{3, INT_MIN, INT_MAX}));
    for (const int f : selected) RewriteFrames(oneByOne, f, 3, INT_MIN, INT_MAX);
    EXPECT_EQ(OnDisk(), test::ReadFile(oneByOnePath));
}

TEST_F(FrameBatchTest, CentreIsGuessBothWithEachFramesOwnCell)
{
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7};
    const CentreEdit centre = CentreFramesEdit(doc, all);
    EXPECT_EQ(centre.withoutCell, 2);  // frames 4 (cell -1) and 5 (cell 4 of 4)
    EXPECT_FALSE(centre.edit.frames.contains(4));
    EXPECT_FALSE(centre.edit.frames.contains(5));
    ApplyEdit(doc, centre.edit);

    // X = -(width / 2) rounded towards zero, Y = -height, held at the limits.
    const struct {
        // Cell 1 is -5 wide: -5 / 2 is -2, so X becomes 2. Cell 2 has height INT_MIN, whose
        // negation does not fit in 32 bits, so Y stops at INT_MAX. Frames 4 and 5 are missing here
        // because they have no cell to centre on.
        int frame;
        std::int32_t x, y;
    } want[] = {{0, -3, -9}, {1, 2, -4}, {2, -1, INT_MAX}, {3, 0, -6}, {6, -3, -9}, {7, 2, -4}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.frame);
        RewriteFrames(oneByOne, w.frame, oneByOne.index.frames[w.frame].cell, w.x, w.y);
        EXPECT_EQ(doc.index.frames[w.frame].x, w.x);
        EXPECT_EQ(doc.index.frames[w.frame].y, w.y);
    }
    EXPECT_EQ(OnDisk(), test::ReadFile(oneByOnePath));
}

TEST_F(FrameBatchTest, ShiftSaturatesAtTheInt32Limits)
{
    const std::vector<int> selected = {1, 2};
    // Puts frame 1 at 1 below the upper limit in X and 2 above the lower one in Y, so a shift by
    // (5, -5) would overshoot both. Frame 2 stays at (20, -2) and shows the plain sum.
    ApplyEdit(doc, PastePlacementEdit(doc, {std::vector<int>{1}}, FramePlacement{1, INT_MAX - 1, INT_MIN + 2}));
    ApplyEdit(doc, ShiftFramesEdit(doc, selected, 5, -5));
    EXPECT_EQ(doc.index.frames[1].x, INT_MAX);
    EXPECT_EQ(doc.index.frames[1].y, INT_MIN);
    EXPECT_EQ(doc.index.frames[2].x, 25);
    EXPECT_EQ(doc.index.frames[2].y, -7);
    // The shift itself is now at the limits, yet each sum fits and must be exact: INT_MAX +
    // INT_MIN is -1. Frame 1 starts from the values it was held at, not from those it would have
    // reached.
    ApplyEdit(doc, ShiftFramesEdit(doc, selected, INT_MIN, INT_MAX));
    EXPECT_EQ(doc.index.frames[1].x, -1);
    EXPECT_EQ(doc.index.frames[1].y, -1);
    EXPECT_EQ(doc.index.frames[2].x, INT_MIN + 25);
    EXPECT_EQ(doc.index.frames[2].y, INT_MAX - 7);
}

TEST_F(FrameBatchTest, OnlyChangedFramesAreInTheEditAndOneInverseRestoresTheFile)
{
    // Frame 6 already stands where Paste puts it.
    const std::vector<int> selected = {1, 6, 7};
    const DocumentEdit edit = PasteOffsetsEdit(doc, selected, 60, -6);
    EXPECT_EQ(edit.frames.size(), 2u);
    EXPECT_FALSE(edit.frames.contains(6));
    // A shift by nothing leaves the edit empty even though frames were selected.
    EXPECT_TRUE(ShiftFramesEdit(doc, selected, 0, 0).Empty());

    const DocumentEdit undo = ApplyEdit(doc, edit);
    // Makes sure the edit did change the file; otherwise the comparison after the undo would prove
    // nothing.
    EXPECT_NE(OnDisk(), original);
    ApplyEdit(doc, undo);
    EXPECT_EQ(OnDisk(), original);
}

TEST_F(FrameBatchTest, AFrameThatIsNotThereIsRefused)
{
    // The numbers just outside the valid range of 0 to 7.
    for (const int f : {-1, 8}) {
        // Valid frame 0 comes first, so one bad frame among good ones has to refuse the whole
        // selection.
        EXPECT_THROW(PasteOffsetsEdit(doc, {std::vector<int>{0, f}}, 1, 1), VkpError) << f;
        EXPECT_THROW(ShiftFramesEdit(doc, {std::vector<int>{f}}, 1, 1), VkpError) << f;
        EXPECT_THROW(CentreFramesEdit(doc, {std::vector<int>{f}}), VkpError) << f;
    }
}

// ---- Frame lists --------------------------------------------------------

// text handed out `size` bytes at a time, so that lines (and a byte order
// mark) are split between pieces.
FrameListPieces InPieces(const std::string& text, std::size_t size)
{
    // The text is captured by value, so the reader can outlive the argument. Its position moves on
    // with each call, and 0 marks the end: 7 characters in pieces of 3 come as 3, 3, 1, 0. As it
    // cannot go back, FrameListEdit is given a function that makes a fresh reader.
    return [text, size, at = std::size_t{0}](std::span<char> out) mutable {
        const std::size_t n = std::min({size, out.size(), text.size() - at});
        std::copy_n(text.data() + at, n, out.data());
        at += n;
        return n;
    };
}

// The error of a list, read as entries first, straight from its text, or
// from its text in pieces of a few sizes (the same every way).
std::string Message(const std::string& text, const DocumentState& doc)
{
    const std::size_t pieceSizes[] = {1, 2, 5, 1 << 20};
    // One slot for each way of reading, the two plain ones and the four piece sizes. A slot still
    // says "(accepted)" if nothing was thrown, so a list taken one way and refused another shows
    // up as a mismatch.
    std::vector<std::string> said(2 + std::size(pieceSizes), "(accepted)");
    for (std::size_t way = 0; way < said.size(); ++way) {
        try {
            if (way == 0)
                FrameListEdit(doc, ParseFrameList(text, "moves.txt"), "moves.txt");
            else if (way == 1)
                FrameListEdit(doc, std::string_view(text), "moves.txt");
            else
                FrameListEdit(doc, [&] { return InPieces(text, pieceSizes[way - 2]); }, 1, "moves.txt");
        } catch (const VkpError& e) {
            EXPECT_EQ(e.path(), fs::path("moves.txt"));
            said[way] = e.what();
        }
    }
    for (std::size_t way = 1; way < said.size(); ++way) EXPECT_EQ(said[way], said[0]) << way;
    return said[0];
}

TEST_F(FrameBatchTest, AFrameListSetsWhatItNamesAndKeepsWhatIsEquals)
{
    const std::string text = "# frame cell x y\n"
                             "\n"
                             "  \t# indented comment\n"
                             "3 = -4 =\n"
                             "\t0  2\t5   6\r\n"
                             "7 = = 1234567\n"
                             "6 0 60 -6";  // unchanged, last line without a line break
    const std::vector<FrameListEntry> entries = ParseFrameList(text, "moves.txt");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].line, 4);
    EXPECT_EQ(entries[3].line, 7);
    const DocumentEdit edit = FrameListEdit(doc, entries, "moves.txt");
    EXPECT_EQ(edit.frames.size(), 3u);  // frame 6 already reads so
    EXPECT_EQ(FrameListEdit(doc, std::string_view(text), "moves.txt"), edit);
    // Pieces of 1 and 3 characters cut through lines, and pieces of 1 also split the byte order
    // mark put in front. The edit must equal the one from the whole text.
    for (const std::size_t size : {1, 3, 64})
        EXPECT_EQ(FrameListEdit(doc, [&] { return InPieces("\xEF\xBB\xBF" + text, size); }, entries.size(), "moves.txt"),
                  edit)
            << size;
    ApplyEdit(doc, edit);
    // The = fields keep what the frame had: frame 3 keeps cell 3 and Y -3, frame 7 keeps cell 1
    // and X 70.
    RewriteFrames(oneByOne, 3, 3, -4, -3);
    RewriteFrames(oneByOne, 0, 2, 5, 6);
    RewriteFrames(oneByOne, 7, 1, 70, 1234567);
    EXPECT_EQ(OnDisk(), test::ReadFile(oneByOnePath));
}

TEST_F(FrameBatchTest, EveryFrameListErrorNamesTheListAndTheLine)
{
    const struct {
        std::string text;
        // Only a part of the message, since some go on with text that depends on the run, such as
        // what follows "there is no frame 8 in".
        std::string says;
    } cases[] = {
        {"0 1 2\n", "moves.txt, line 1: expected INDEX CELL X Y, found 3 fields"},
        {"# ok\n0 1 2 3 4\n", "moves.txt, line 2: expected INDEX CELL X Y, found 5 fields"},
        {"\n\n= 1 2 3\n", "moves.txt, line 3: INDEX must be a decimal number, not '='"},
        {"0 +1 2 3\n", "moves.txt, line 1: CELL must be a decimal number or =, not '+1'"},
        {"0 1 2.5 3\n", "moves.txt, line 1: X must be a decimal number or =, not '2.5'"},
        {"0 1 2 3x\n", "moves.txt, line 1: Y must be a decimal number or =, not '3x'"},
        // A byte order mark at the start is no part of the first field.
        {"\xEF\xBB\xBF" "0 1 2 3y\n", "moves.txt, line 1: Y must be a decimal number or =, not '3y'"},
        // A huge field is quoted cut short.
        {"0 1 2 " + std::string(100000, 'x') + "\n",
         "moves.txt, line 1: Y must be a decimal number or =, not '" + std::string(40, 'x') +
             "... (100000 characters)'"},
        {"0 1 " + std::string(100000, '7') + " 3\n",
         "moves.txt, line 1: X " + std::string(40, '7') + "... (100000 characters) lies outside"},
        {"0 1 2 2147483648\n", "moves.txt, line 1: Y 2147483648 lies outside the signed 32-bit range"},
        {"1 = = =\n0 1 2 3 # note\n", "moves.txt, line 2: expected INDEX CELL X Y, found 6 fields"},
        {"1 = = =\n8 1 2 3\n", "moves.txt, line 2: there is no frame 8 in "},
        {"-1 1 2 3\n", "moves.txt, line 1: there is no frame -1 in "},
        {"5 1 2 3\n4 = = =\n\n5 = 1 =\n", "moves.txt, line 4: frame 5 is already listed on line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(Message(c.text, doc).find(c.says), std::string::npos) << Message(c.text, doc);
    }
    // Building an edit from a list, refused or not, must not touch the file.
    EXPECT_EQ(OnDisk(), original);
}

TEST_F(FrameBatchTest, PrintedFrameListReadsBackToNoChange)
{
    std::string text;
    // Frames 4 and 5 are printed with cells that do not exist, -1 and 4. Reading them back must
    // still be accepted, as the list only repeats what is there.
    for (int f = 0; f < doc.index.FrameCount(); ++f) text += FrameListLine(f, doc.index.frames[f]) + "\n";
    EXPECT_EQ(FrameListLine(4, doc.index.frames[4]), "4 -1 40 -4");
    EXPECT_TRUE(FrameListEdit(doc, ParseFrameList(text, "all.txt"), "all.txt").Empty());
}

TEST(PlacementText, ReadsThreeNumbersAndNothingElse)
{
    EXPECT_EQ(PlacementText(FramePlacement{2, -30, 7}), "2 -30 7");
    EXPECT_EQ(ParsePlacementText("2 -30 7"), (FramePlacement{2, -30, 7}));
    // Leading spaces, tabs and a line ending are passed over, as happens with text copied from
    // elsewhere.
    EXPECT_EQ(ParsePlacementText("  2\t-30 7\r\n"), (FramePlacement{2, -30, 7}));
    EXPECT_EQ(ParsePlacementText("-2147483648 2147483647 0"), (FramePlacement{INT_MIN, INT_MAX, 0}));
    // Too few or too many numbers, letters, a fraction, a value one above INT_MAX and commas as
    // separators each give no placement at all, never a partly filled one.
    for (const char* bad : {"", "2 -30", "2 -30 7 8", "a b c", "2 -30 7.0", "2 2147483648 0", "2,-30,7"})
        EXPECT_FALSE(ParsePlacementText(bad).has_value()) << bad;
}

}  // namespace
}  // namespace vkp
