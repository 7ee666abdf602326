/*
 * Checks three edits of an archive file on disk: emptying a cell, replacing a cell and changing a
 * frame. A typical test builds an archive in memory, writes it to a temporary folder, opens it as
 * a document, runs the edit and reads the file back. The expected bytes come from a second builder
 * altered by hand, so an edit is not judged by its own output. One fixture uses working file
 * access; the other gives the document an io object that fails on demand and expects the old file
 * and lists to survive. After a test changes the file itself, it must open the document again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "document/document_state.h"
#include "document/list_lines.h"
#include "document/edit_builders.h"
#include "base/vkp_error.h"
#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "faulty_io.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using test::AllLines;
using test::RecordingObserver;
using test::TempDir;
using test::VkpBuilder;

// The k >> 7 term shifts the sequence by one every 128 bytes. Without it the bytes would repeat
// every 256. With seed 2, byte 0 is 2 and byte 256 is 4, so data copied from the wrong place in a
// 500-byte cell shows up.
std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = static_cast<std::uint8_t>(seed + k * 31 + (k >> 7));
    return v;
}

// Six cells (one empty, cell 2 of size 500 with high flag bits, cell 5 with
// id 9), three frames, two choreography records and bytes after them.
VkpBuilder Archive()
{
    VkpBuilder b;
    // These 24 bytes all differ, 0xA0 to 0xB7, so a lost, swapped or shifted byte in the part an
    // edit must carry over fails the comparison.
    for (std::size_t k = 0; k < 24; ++k) b.preserved[k] = static_cast<std::uint8_t>(0xA0 + k);
    b.cellSection = {0x11, 0, 50000};
    b.frameSection = {0x33, 0, 0x44};
    b.choreographySection = {0x55, 0, 0x66};
    // Ids 7 and 9 differ from their positions 0 and 5, which lets the tests tell an id set to the
    // position from an old id kept. The low flag bit is the orientation: set means column-major,
    // as in cells 2 and 4.
    b.AddCell({7, 0, 3, 4, 0}, Pattern(30, 1));
    b.AddEmptyCell(8, 13, 0x40);
    b.AddCell({2, 0, 10, 20, static_cast<std::int32_t>(0x80000101)}, Pattern(500, 2));
    b.AddCell({3, 0, 1, 1, 0}, Pattern(21, 3));
    b.AddCell({4, 0, 2, 2, 1}, Pattern(40, 4));
    b.AddCell({9, 0, 5, 6, static_cast<std::int32_t>(0xFFFF0000)}, Pattern(60, 5));
    for (int k = 0; k < 3; ++k) {
        FrameRecord f;
        f.id = 100 + k;
        // The edit leaves these fields alone. A negative number and the largest 32-bit one make
        // sure they come through whole.
        f.opaque = {k, -1, 0x7FFFFFFF, 3, 4};
        f.cell = k;
        f.x = -10 * k;
        f.y = 7;
        f.trailing = 0xFF;
        b.AddFrame(f);
    }
    ChoreographyHeader c;
    c.id = 0;
    // The size counts 28 bytes plus the record's data: 8 data bytes give 36 here, and the second
    // record, with no data, has 28.
    c.size = 36;
    c.opaque = {1, 2, 3, 4, 5};
    c.columns = 2;
    b.AddChoreography(c, Pattern(8, 6));
    c.id = 1;
    c.size = 28;
    b.AddChoreography(c, {});
    b.tail = {0xEE, 0xEF, 0x00, 0x01, 0xCD};
    return b;
}

// Changes only the builder, to describe the file an edit should produce. The size in h is
// overwritten from the data, so callers pass 0. The index i must be a valid position, as nothing
// checks it here.
void ReplaceInBuilder(VkpBuilder& b, int i, CellHeader h, std::vector<std::uint8_t> data)
{
    h.size = static_cast<std::int32_t>(data.size());
    b.cells[static_cast<std::size_t>(i)] = {h, std::move(data)};
}

// A column-major or row-major cell of the given line sizes, packed bytes
// made up (the rewrite never looks inside them).
PackedCell MadeUpCell(std::int32_t width, std::int32_t height, std::int32_t flags,
                      const std::vector<std::int32_t>& lineSizes)
{
    // The caller must pass one line size per column when the low flag bit is set, or per row when
    // it is clear. The header size is 4 bytes of table per line, the packed bytes and one
    // terminator: sizes {3, 5} give 8 + 8 + 1 = 17.
    PackedCell p;
    p.lineSizes = lineSizes;
    std::size_t total = 0;
    for (const auto s : lineSizes) total += static_cast<std::size_t>(s);
    p.packedLines = Pattern(total, 9);
    p.header = {0, static_cast<std::int32_t>(4 * lineSizes.size() + total + 1), width, height, flags};
    return p;
}

// The cell data as the layout defines it, built here on its own.
std::vector<std::uint8_t> CellDataOf(const PackedCell& p)
{
    // The table holds where each line starts, counted from the start of the cell data, so the
    // first entry is the length of the table itself. For line sizes {3, 5} the entries are 8 and
    // 11, the packed bytes fill 8 to 15 and the terminator stands at 16.
    std::vector<std::uint8_t> data(4 * p.lineSizes.size());
    std::int32_t at = static_cast<std::int32_t>(data.size());
    for (std::size_t k = 0; k < p.lineSizes.size(); ++k) {
        StoreI32(&data[4 * k], at);
        at += p.lineSizes[k];
    }
    data.insert(data.end(), p.packedLines.begin(), p.packedLines.end());
    data.push_back(kCellTerminator);
    return data;
}

// These three read the raw file rather than the document's index, so a wrong number on disk cannot
// be hidden by the code that parses it.
std::int32_t FramesOffsetOf(const std::vector<std::uint8_t>& file) { return LoadI32(&file[24]); }
std::int32_t ChoreographyOffsetOf(const std::vector<std::uint8_t>& file) { return LoadI32(&file[28]); }
// The cell section starts at byte 32, and its trailing value is the third 32-bit number there: 32
// + 8 = 40.
std::int32_t CellTrailingOf(const std::vector<std::uint8_t>& file) { return LoadI32(&file[40]); }

// Sorted because a directory is listed in no fixed order. The tests use it to show that a rewrite
// leaves no extra file beside the archive.
std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class RewriteTest : public ::testing::Test {
protected:
    void Open(const VkpBuilder& b)
    {
        original = b.Build();
        test::WriteFile(path, original);
        doc.OpenDocument(path);
        // Opening the file may itself be heard by the observer, so the record is cleared and later
        // holds only what the edit reports.
        observer.heard.clear();
    }
    std::vector<std::uint8_t> OnDisk() const { return test::ReadFile(path); }

    // The declaration order matters: path is built from dir, and observer refers to doc. Members
    // are destroyed in reverse, so the observer goes before the document and the folder goes last.
    TempDir dir;
    fs::path path = dir / "sprites.vkp";
    std::vector<std::uint8_t> original;
    DocumentState doc;
    RecordingObserver observer{doc};
};

// ---- Remove Image ---------------------------------------------------------

struct EmptyCase {
    const char* name;
    int cell;
    // The change in file length, which is the new cell size less the old one. An empty cell is its
    // terminator alone, so cell 2 gives 1 - 500 = -499.
    std::int32_t d;
    std::int32_t offsetSkew;  // header offsets off the layout by this much
};

// GoogleTest finds this function by argument lookup and prints the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class EmptyCellTest : public RewriteTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyCellTest, WritesTheEmptyCellAndMovesOffsetsAndTrailingByD)
{
    const EmptyCase& c = GetParam();
    VkpBuilder b = Archive();
    // Both offsets are set off by the same amount. The edit must add d to what is stored: an
    // offset 8 too high stays 8 too high, where one computed anew from the layout would lose the
    // skew.
    b.framesOffsetDelta = b.choreographyOffsetDelta = c.offsetSkew;
    Open(b);

    const CellHeader old = b.cells[static_cast<std::size_t>(c.cell)].first;
    VkpBuilder expected = b;
    // The id becomes the position and the width 0, while height and flags stay. Cell 5, which had
    // id 9, therefore ends with id 5.
    ReplaceInBuilder(expected, c.cell, {c.cell, 0, 0, old.height, old.flags}, {kCellTerminator});
    // Emptying a cell also moves the section's trailing value by d: for cell 2 it goes from 50000
    // to 49501. Replacing a cell leaves that value alone.
    expected.cellSection.trailing += c.d;

    EmptyCell(doc, c.cell);

    const auto after = OnDisk();
    EXPECT_EQ(after, expected.Build());
    EXPECT_EQ(static_cast<std::int64_t>(after.size()), static_cast<std::int64_t>(original.size()) + c.d);
    EXPECT_EQ(FramesOffsetOf(after), FramesOffsetOf(original) + c.d);
    EXPECT_EQ(ChoreographyOffsetOf(after), ChoreographyOffsetOf(original) + c.d);
    EXPECT_EQ(CellTrailingOf(after), CellTrailingOf(original) + c.d);

    // The document reads the new file and tells which cell changed.
    const CellHeader emptied{c.cell, 1, 0, old.height, old.flags};
    EXPECT_EQ(test::Lines(doc, ListKind::Cells)[static_cast<std::size_t>(c.cell)], FormatCellLine(emptied));
    EXPECT_EQ(doc.FileSize(), after.size());
    // The already empty cell has d = 0, yet it must be reported like the others.
    EXPECT_EQ(observer.heard, std::vector<std::string>{"cells " + std::to_string(c.cell) + ".." + std::to_string(c.cell)});
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"sprites.vkp"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyCellTest,
    ::testing::Values(EmptyCase{"Cell2OfSize500", 2, -499, 0},
                      EmptyCase{"AlreadyEmpty", 1, 0, 0},
                      EmptyCase{"FirstCell", 0, -29, 0},
                      EmptyCase{"LastCellWithId9", 5, -59, 0},
                      EmptyCase{"OffsetsMovedNotRecomputed", 2, -499, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Change Image ---------------------------------------------------------

struct ReplaceCase {
    const char* name;
    int cell;
    PackedCell packed;  // as handed in: its id and high flag bits are not kept
    // New cell size less old: 600 - 500 = 100 for the cell that grows, and 17 - 60 = -43 for cell
    // 5.
    std::int32_t d;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplaceCellTest : public RewriteTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceCellTest, WritesThePackedCellAndMovesOffsetsByD)
{
    const ReplaceCase& c = GetParam();
    const VkpBuilder b = Archive();
    Open(b);
    const CellHeader old = b.cells[static_cast<std::size_t>(c.cell)].first;

    VkpBuilder expected = b;
    // Width and height come from the packed cell, but the id is the position and the flags are the
    // old ones. Cell 2 thus keeps 0x80000101 although the packed cell carries only 1.
    ReplaceInBuilder(expected, c.cell, {c.cell, 0, c.packed.header.width, c.packed.header.height, old.flags},
                     CellDataOf(c.packed));

    ReplaceCell(doc, c.cell, c.packed);

    const auto after = OnDisk();
    EXPECT_EQ(after, expected.Build());
    EXPECT_EQ(static_cast<std::int64_t>(after.size()), static_cast<std::int64_t>(original.size()) + c.d);
    EXPECT_EQ(FramesOffsetOf(after), FramesOffsetOf(original) + c.d);
    EXPECT_EQ(ChoreographyOffsetOf(after), ChoreographyOffsetOf(original) + c.d);
    // Unlike emptying, replacing must leave the trailing value as it was, even though the section
    // changes length.
    EXPECT_EQ(CellTrailingOf(after), CellTrailingOf(original));

    // The index is read from the new file; the one cell is reported changed.
    ASSERT_EQ(doc.index.CellCount(), 6);
    EXPECT_EQ(doc.index.cells[static_cast<std::size_t>(c.cell)].id, c.cell);
    EXPECT_EQ(doc.index.FrameCount(), 3);
    EXPECT_EQ(doc.index.ChoreographyCount(), 2);
    EXPECT_EQ(observer.heard, std::vector<std::string>{"cells " + std::to_string(c.cell) + ".." + std::to_string(c.cell)});
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"sprites.vkp"});
}

// Takes the cell by value, so the caller's copy keeps its id. The id given here must not reach the
// file.
PackedCell Renamed(PackedCell p, std::int32_t id)
{
    p.header.id = id;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceCellTest,
    ::testing::Values(
        // 12 columns: 48 bytes of table, 551 packed, 1 terminator = 600.
        ReplaceCase{"Cell2Grows100", 2,
                    MadeUpCell(12, 7, 1, {45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 56}), 100},
        // Cell 5 is row-major with id 9; the packed cell carries another id
        // and only the orientation bit of the flags.
        ReplaceCase{"Id9AtPosition5", 5, Renamed(MadeUpCell(4, 2, 0, {3, 5}), 77), 17 - 60},
        ReplaceCase{"FirstCellShrinks", 0, MadeUpCell(1, 1, 0, {1}), 6 - 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RewriteTest, AFarSmallerPackedBitmapChangesTheLengthByExactlyD)
{
    const VkpBuilder b = Archive();
    Open(b);
    test::Picture flat{64, 64, std::vector<std::uint8_t>(64 * 64, 3)};
    const PackedCell packed = PackCell(test::BitmapFileOf(flat), 2, doc.index.cells[2].flags);
    // Makes sure the cell really shrinks; otherwise the test would not cover what its name says.
    ASSERT_LT(packed.header.size, 500);
    // Taken before the edit, because the index describes the new file afterwards and the old start
    // of cell 3 would be gone.
    const auto oldCell3At = static_cast<std::ptrdiff_t>(doc.index.CellOffset(3));

    ReplaceCell(doc, 2, packed);

    const auto after = OnDisk();
    const std::int64_t d = std::int64_t{packed.header.size} - 500;
    EXPECT_EQ(static_cast<std::int64_t>(after.size()), static_cast<std::int64_t>(original.size()) + d);
    EXPECT_EQ(FramesOffsetOf(after), FramesOffsetOf(original) + d);
    EXPECT_EQ(ChoreographyOffsetOf(after), ChoreographyOffsetOf(original) + d);
    const auto cell = EncodePackedCell(packed);
    const auto cell2At = static_cast<std::ptrdiff_t>(doc.index.CellOffset(2));
    // Cell 2 starts where it did, since only bytes from its header on are replaced. The cell is
    // compared as a whole, header and data.
    EXPECT_TRUE(std::equal(cell.begin(), cell.end(), after.begin() + cell2At, after.begin() + cell2At + ssize(cell)));
    // Everything before cell 2 and after its old data comes through as it was.
    EXPECT_TRUE(std::equal(after.begin() + 32, after.begin() + cell2At, original.begin() + 32));
    // The check above starts at byte 32 because the two offsets before it are meant to move. This
    // one matches the rest of both files from where cell 3 begins in each. Given both ends,
    // std::equal also compares the lengths, so extra or missing bytes at the end fail.
    EXPECT_TRUE(std::equal(after.begin() + cell2At + ssize(cell), after.end(), original.begin() + oldCell3At,
                           original.end()));
}

TEST_F(RewriteTest, APackedCellOfTheOtherOrientationIsRefused)
{
    Open(Archive());
    // The low flag bit is 0 here and 1 in cell 2. Since the old flags are kept, accepting this
    // cell would store lines packed by rows under a header that says columns.
    const PackedCell rowMajor = MadeUpCell(4, 2, 0, {3, 5});  // cell 2 is column-major
    EXPECT_THROW(ReplaceCell(doc, 2, rowMajor), VkpError);
    EXPECT_EQ(OnDisk(), original);
}

TEST_F(RewriteTest, CellOutOfRangeOrNoFileIsRefused)
{
    DocumentState closed;
    EXPECT_THROW(EmptyCell(closed, 0), VkpError);
    EXPECT_THROW(RewriteFrames(closed, 0, 0, 0, 0), VkpError);
    Open(Archive());
    // The nearest bad positions on either side: six cells are numbered 0 to 5, and three frames 0
    // to 2.
    for (const int i : {-1, 6}) {
        EXPECT_THROW(EmptyCell(doc, i), VkpError) << i;
        EXPECT_THROW(ReplaceCell(doc, i, MadeUpCell(1, 1, 0, {1})), VkpError) << i;
    }
    for (const int f : {-1, 3}) EXPECT_THROW(RewriteFrames(doc, f, 0, 0, 0), VkpError) << f;
    EXPECT_EQ(OnDisk(), original);
}

// ---- Frames -----------------------------------------------------------------

TEST_F(RewriteTest, RewritingTheFramesUnchangedGivesTheSameBytes)
{
    Open(Archive());
    // A copy, since the edit may refill the index. Handing back the record's own cell, x and y
    // asks for no change at all.
    const FrameRecord f = doc.index.frames[1];
    // Equal bytes alone would not show whether the file was written again, so the time of the last
    // write is compared too.
    const auto before = fs::last_write_time(path);
    const DocumentEdit undo = RewriteFrames(doc, 1, f.cell, f.x, f.y);
    EXPECT_EQ(OnDisk(), original);
    // Nothing changed, so nothing was written and nothing told.
    EXPECT_TRUE(undo.Empty());
    EXPECT_EQ(fs::last_write_time(path), before);
    EXPECT_TRUE(observer.heard.empty());
}

TEST_F(RewriteTest, AChangedFrameShowsAfterTheReload)
{
    VkpBuilder b = Archive();
    Open(b);
    RewriteFrames(doc, 1, 4, -321, 99);

    // Only cell, x and y change. The id, the opaque values and the trailing byte must come through
    // from the old record.
    FrameRecord changed = b.frames[1];
    changed.cell = 4;
    changed.x = -321;
    changed.y = 99;
    b.frames[1] = changed;
    EXPECT_EQ(OnDisk(), b.Build());  // the tail after the last record included
    const auto frames = test::Lines(doc, ListKind::Frames);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], FormatFrameLine(changed));
    EXPECT_EQ(frames[0], FormatFrameLine(b.frames[0]));
    EXPECT_EQ(observer.heard, std::vector<std::string>{"frames 1..1"});
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"sprites.vkp"});
}

TEST_F(RewriteTest, FramesOfAFileWhoseOffsetsAreOffAreRefused)
{
    // One offset wrong, then the other, then both by the same amount. The last pair keeps the
    // distance between the sections right and must still be refused, whereas emptying a cell
    // accepts such a file.
    for (const auto& [framesSkew, choreographySkew] : {std::pair{4, 0}, {0, -4}, {40, 40}}) {
        VkpBuilder b = Archive();
        b.framesOffsetDelta = framesSkew;
        b.choreographyOffsetDelta = choreographySkew;
        Open(b);
        // A copy from before the attempt. The records are compared in encoded form, so every
        // stored field of frame 0 counts.
        const auto frames = doc.index.frames;
        try {
            RewriteFrames(doc, 0, 1, 2, 3);
            ADD_FAILURE() << "accepted offsets off by " << framesSkew << ", " << choreographySkew;
        } catch (const VkpError& e) {
            EXPECT_NE(std::string(e.what()).find("frames section"), std::string::npos) << e.what();
        }
        EXPECT_EQ(OnDisk(), original);
        EXPECT_EQ(Encode(doc.index.frames[0]), Encode(frames[0]));
    }
}

// ---- Permissions --------------------------------------------------------------

TEST_F(RewriteTest, EveryRewriteKeepsThePermissions)
{
    Open(Archive());
    // The three modes differ, so a rewrite that gave the file one fixed mode could not pass. The
    // edits run in turn on the same file, each on the result of the one before.
    const std::vector<std::pair<mode_t, std::function<void()>>> cases = {
        {0640, [&] { EmptyCell(doc, 2); }},
        {0604, [&] { ReplaceCell(doc, 0, MadeUpCell(1, 1, 0, {1})); }},
        {0600, [&] { RewriteFrames(doc, 0, 1, 2, 3); }},
    };
    for (const auto& [mode, run] : cases) {
        // A change of mode is a change of the file: it is opened again after it.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        doc.OpenDocument(path);
        run();
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type and keeps the permission bits with set-user-ID,
        // set-group-ID and sticky.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

TEST_F(RewriteTest, AFileOpenedThroughALinkIsRewrittenWhereTheLinkLeads)
{
    // The Open helper is not used because path has to be a link here, not a plain file; the
    // archive itself lies in the folder "real".
    original = Archive().Build();
    fs::create_directory(dir / "real");
    const auto real = dir / "real" / "sprites.vkp";
    test::WriteFile(real, original);
    fs::create_symlink(real, path);
    doc.OpenDocument(path);

    EmptyCell(doc, 2);

    // Renaming a new file onto path would replace the link with a plain file and leave the real
    // archive unchanged. The link must survive and the file behind it must shrink by 500 - 1 = 499
    // bytes.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(test::ReadFile(real).size(), original.size() - 499);
    EXPECT_EQ(doc.index.cells[2].size, 1);
    EXPECT_EQ(FolderEntries(dir / "real"), std::vector<std::string>{"sprites.vkp"});
}

// ---- Failures -----------------------------------------------------------------

struct Operation {
    const char* name;
    // Takes the document as an argument, so one list serves tests that each have their own.
    std::function<void(DocumentState&)> run;
};

// The list covers a file that shrinks, by 499 or 24 bytes, one that grows by 100 and one that
// keeps its length. Each entry must really change the file, or there would be no write to fail.
const std::vector<Operation>& Operations()
{
    static const std::vector<Operation> ops = {
        {"EmptyCell", [](DocumentState& d) { EmptyCell(d, 2); }},
        {"ReplaceCell",
         [](DocumentState& d) {
             ReplaceCell(d, 2, MadeUpCell(12, 7, 1, {45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 45, 56}));
         }},
        {"ReplaceFirstCell",
         [](DocumentState& d) { ReplaceCell(d, 0, MadeUpCell(1, 1, 0, {1})); }},
        {"RewriteFrames", [](DocumentState& d) { RewriteFrames(d, 1, 4, -321, 99); }},
    };
    return ops;
}

class RewriteFailureTest : public ::testing::Test {
protected:
    RewriteFailureTest()
    {
        original = Archive().Build();
        test::WriteFile(path, original);
        doc.OpenDocument(path);
        // The lists as they are before any edit, for comparison after each failure.
        lines = AllLines(doc);
    }

    // Runs op expecting a failure whose message names the file and what
    // failed; then everything must be as before.
    void ExpectFailure(const Operation& op, const std::string& what)
    {
        try {
            op.run(doc);
            ADD_FAILURE() << op.name << " did not fail (" << what << ")";
            // If the operation went through, the file has changed and the checks below would only
            // add noise to the one real failure.
            return;
        } catch (const VkpError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(what), std::string::npos) << message;
        }
        EXPECT_EQ(test::ReadFile(path), original) << op.name << ", " << what;
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"sprites.vkp"}) << op.name << ", " << what;
        // Still open on the original, with the same tables and lists.
        ASSERT_TRUE(doc.IsOpen());
        EXPECT_EQ(doc.FileSize(), original.size());
        EXPECT_NO_THROW(doc.RequireUnchanged());
        // These values would be 1 and -321 if the operations had reached the index, so they show
        // that a failed edit left the tables in memory alone.
        EXPECT_EQ(doc.index.cells[2].size, 500);
        EXPECT_EQ(doc.index.frames[1].x, -10);
        EXPECT_EQ(AllLines(doc), lines);
    }

    TempDir dir;
    fs::path path = dir / "sprites.vkp";
    std::vector<std::uint8_t> original;
    // Declared before doc, which is built on it. The switches that tests set here later take
    // effect on the document's file access.
    test::FaultyIo io;
    DocumentState doc{io};
    std::array<std::vector<std::string>, 3> lines;
};

TEST_F(RewriteFailureTest, EveryFailedWriteLeavesTheFileAsItWas)
{
    for (const Operation& op : Operations()) {
        // Stays -1 until the operation succeeds. An operation with three writes fails for n = 0, 1
        // and 2, passes at n = 3 and leaves 3 here, so each of its writes has failed once.
        int writes = -1;
        for (int n = 0; writes < 0; ++n) {
            // Ends the loop if the operation never gets through, for instance when it fails for
            // another reason.
            ASSERT_LT(n, 100) << op.name;
            // The count must start at 0 for each attempt, because failWriteAt is a position in
            // that count.
            io.writes = 0;
            io.failWriteAt = n;
            io.failErrno = ENOSPC;
            try {
                op.run(doc);
                writes = n;  // the operation makes fewer writes than n + 1
            } catch (const VkpError& e) {
                const std::string message = e.what();
                EXPECT_NE(message.find("Cannot write the new content of " + path.string() +
                                       ": No space left on device"),
                          std::string::npos)
                    << message;
            }
            if (writes < 0) {
                EXPECT_EQ(test::ReadFile(path), original) << op.name << ", write " << n;
                EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"sprites.vkp"});
                ASSERT_TRUE(doc.IsOpen());
                EXPECT_EQ(AllLines(doc), lines);
            }
        }
        // With at least two writes, one of the failures came after part of the new content had
        // already been written.
        EXPECT_GE(writes, 2) << op.name;
        // The run that got through wrote the file; put the original back.
        io.failWriteAt = -1;
        // The file is changed behind the document's back here, so it must be opened again before
        // the next operation and its lists taken anew.
        test::WriteFile(path, original);
        doc.OpenDocument(path);
        lines = AllLines(doc);
    }
}

TEST_F(RewriteFailureTest, AFileThatCannotBeReadAgainIsReported)
{
    RecordingObserver observer(doc);
    // Set after the fixture has opened the file, so the edit writes its result and fails only when
    // it reads the file again.
    io.failOpenErrno = EMFILE;
    try {
        EmptyCell(doc, 2);
        ADD_FAILURE() << "no error";
    } catch (const VkpError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("was written, but reading the file again failed"), std::string::npos) << message;
        // The path is a fact of the error, named once in its message.
        EXPECT_EQ(e.path(), path);
        // The first and last places where the path occurs are the same, so it is not repeated.
        EXPECT_EQ(message.find(path.string()), message.rfind(path.string())) << message;
    }
    EXPECT_EQ(observer.heard, std::vector<std::string>{"closed"});
    // Opening works again from here on, so the refusal of the next edit comes from the closed
    // document and not from the simulated error.
    io.failOpenErrno = 0;
    // The new content stays in place although an error was thrown: this failure comes after the
    // write and does not undo it.
    EXPECT_EQ(test::ReadFile(path).size(), original.size() - 499);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"sprites.vkp"});
    // The bytes held are the old file's: no further edit may be built on them.
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_THROW(EmptyCell(doc, 0), VkpError);
    EXPECT_EQ(test::ReadFile(path).size(), original.size() - 499);
}

TEST_F(RewriteFailureTest, AFailedFlushRenameOrCreationLeavesTheFileAsItWas)
{
    for (const Operation& op : Operations()) {
        // Each switch is turned off before the next is set, so an attempt meets one kind of
        // failure. The counters go back to 0 because earlier attempts have raised them. No
        // reopening is needed between operations, as none of them may change the file or the
        // document.
        io.fsyncs = 0;
        io.failFsyncAt = 0;
        ExpectFailure(op, "to disk: Input/output error");
        io.failFsyncAt = -1;

        io.renames = 0;
        io.failRenameAt = 0;
        ExpectFailure(op, "in place: Input/output error");
        io.failRenameAt = -1;

        // Creation has no counter: an error number other than 0 makes it fail, and 0 turns the
        // failure off.
        io.failCreateErrno = EACCES;
        ExpectFailure(op, "Cannot create a new file beside " + path.string() + ": Permission denied");
        io.failCreateErrno = 0;
    }
    // And with nothing failing, the same document takes the change.
    RewriteFrames(doc, 1, 4, -321, 99);
    EXPECT_EQ(doc.index.frames[1].x, -321);
    // A frame record keeps its length when changed, so the frames section must not move.
    EXPECT_EQ(FramesOffsetOf(test::ReadFile(path)), FramesOffsetOf(original));
}

}  // namespace
}  // namespace vkp
