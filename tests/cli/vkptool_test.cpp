// vkptool end to end: the built binary run on copies of the demo file, its
// standard output, standard error and exit status checked, and every file
// of its working folder compared before and after.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/archive_index.h"
#include "base/byte_order.h"
#include "document/choreography_grid.h"
#include "document/document_state.h"
#include "document/edit_preview.h"
#include "document/structure_edit.h"
#include "document/list_lines.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "examples/demo_archive.h"
#include "examples/demo_pictures.h"
#include "image/palette.h"
#include "image/picture_file.h"
#include "core/bitmap_fixture.h"
#include "core/png_fixture.h"
#include "core/test_support.h"
#include "run_tool.h"

// Needed by the one test that spawns the tool itself instead of going through RunTool; it hands
// the child this process's environment.
extern char** environ;

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ToolResult;

// A final newline does not add an empty line and an empty text gives no lines, so the size of the
// result is the number of lines printed. "a\nb\n" and "a\nb" both give two lines, so a test that
// cares about the last newline has to compare the text itself.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Ends each line with a newline, the last one too, and gives an empty string for no lines.
// Comparing the tool's whole output with this also checks its final newline, which Lines would let
// pass.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// The working folder holds the demo file and a few others:
//   demo.vkp      the demo file
//   damaged.vkp   the demo file cut in the middle of its cells
//   offsets.vkp   the demo file with a wrong frames offset in its header
//   heart.bmp     a bitmap of the demo's heart picture
//   notes.txt     a file that is not a bitmap
class VkptoolTest : public ::testing::Test {
protected:
    // Runs before each test, so a test may change or damage any of these files without touching
    // another's. The index is parsed from the intact demo and is the reference for the rest of the
    // test: it does not follow the edits the tool makes, and it gives the true positions inside
    // the damaged copies as well.
    void SetUp() override
    {
        fs::create_directory(work);
        demo = BuildDemoArchive();
        index = ParseIndex(demo);
        Put("demo.vkp", demo);
        // 300 bytes keep the start of the file and end inside the cells, so the commands that need
        // the frames or the choreography fail on this file with a byte offset in their message.
        Put("damaged.vkp", Bytes(demo.begin(), demo.begin() + 300));
        Bytes offsets = demo;
        // The header's frames offset is the 32-bit word at byte 24. Four too many makes it
        // disagree with where the section really starts, while everything else stays as in the
        // demo. Commands that rewrite frames are expected to refuse this file.
        StoreI32(&offsets[24], index.fileHeader.framesOffset + 4);
        Put("offsets.vkp", offsets);
        // The heart is picture 3, but cell 3 of the demo is empty. So the bitmap differs from what
        // the cells it replaces hold, and it can also serve to fill the empty one.
        heart = DemoBitmapFile(DemoPictures()[3]);
        Put("heart.bmp", heart);
        Put("notes.txt", {'n', 'o', 't', 'e', 's'});
    }

    // Also used in the middle of a test to put demo.vkp back to its first state between cases.
    void Put(const std::string& name, const Bytes& bytes) { test::WriteFile(work / name, bytes); }
    Bytes Get(const std::string& name) const { return test::ReadFile(work / name); }

    // The child runs in work, so plain file names in args mean the files made by SetUp, and the
    // messages show the names just as they were passed.
    ToolResult Run(const std::vector<std::string>& args) const { return test::RunTool(args, work); }

    // Every file below the working folder with its bytes.
    std::map<std::string, Bytes> Snapshot() const
    {
        // Keys are paths relative to work. Anything that is not a regular file is entered with no
        // bytes: a folder or pipe that appears or vanishes is still noticed, but a pipe is never
        // read, which could block. Times and permissions are not part of the comparison, so a test
        // that cares about them must check them itself.
        std::map<std::string, Bytes> files;
        for (const auto& e : fs::recursive_directory_iterator(work))
            files[fs::relative(e.path(), work).string()] = e.is_regular_file() ? test::ReadFile(e.path()) : Bytes{};
        return files;
    }

    // The lines the editor's lists show for a file.
    std::vector<std::string> ListOf(const std::string& name, ListKind list) const
    {
        // Opens the file anew on each call, so the lines show what is on disk now, after edits
        // made by the tool. The document goes out of scope on return and is not held open while a
        // later command changes the file.
        DocumentState doc;
        doc.OpenDocument(work / name);
        return test::Lines(doc, list);
    }

    // Must stay declared before work, whose initialiser uses it: members are initialised in the
    // order of their declaration. Having work one level below dir leaves room beside it for files
    // that Snapshot must not see, such as the captured output.
    test::TempDir dir;
    fs::path work = dir / "work";
    Bytes demo;
    ArchiveIndex index;
    Bytes heart;
};

// The expected text comes from the same library code that fills the editor's lists, so a change of
// format there needs no change here as long as the tool follows. The counts are written out so
// that two empty outputs cannot pass as equal.
TEST_F(VkptoolTest, ListsPrintTheEditorsLines)
{
    const struct {
        const char* command;
        ListKind list;
        std::size_t count;
    } cases[] = {
        {"cells", ListKind::Cells, 8},
        {"frames", ListKind::Frames, 12},
        {"choreography", ListKind::Choreography, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const ToolResult r = Run({c.command, "demo.vkp"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, Joined(ListOf("demo.vkp", c.list)));
        EXPECT_EQ(Lines(r.out).size(), c.count);
    }
    EXPECT_EQ(Lines(Run({"cells", "demo.vkp"}).out)[3], FormatCellLine(CellHeader{3, 1, 0, 16, 0}));
}

// Scripts rely on the status: output that cannot be written is a failure.
TEST_F(VkptoolTest, StandardOutputThatCannotBeWrittenExitsWith1)
{
    // /dev/full accepts being opened and fails writes with "no space left", which gives a write
    // error without filling a disk.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    for (const char* command : {"cells", "frames", "choreography"}) {
        // Only standard output is redirected, so r.out stays empty and the message can still be
        // read from r.err.
        const ToolResult r = test::RunTool({command, "demo.vkp"}, work, "/dev/full");
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("Cannot write to standard output"), std::string::npos) << command << ": " << r.err;
    }
}

TEST_F(VkptoolTest, GridPrintsTheRowsOfARecord)
{
    // Values are right-aligned in 4 characters with nothing added between them, so wide ones
    // touch. In "  12 100-1000" the -1000 takes 5 characters and pushes the line out by one; in "
    // 241234" a 24 is followed by 1234. Records without columns, or whose size gives a negative
    // count, print no rows and are still a success.
    const struct {
        const char* index;
        std::vector<std::string> rows;
    } cases[] = {
        {"0", {"   0   6   2   0", "   1   6   2  -1", "   2   6   2   0", "   3   6   2  -1"}},
        {"1", {"   4   8   0  -2   0", "   5   8   0   2   0"}},
        {"2", {}},  // columns 0
        {"3", {"   0   0   0  12 100-1000", " -40  16   4  12 250 -30", "  80 -32   8  241234   7",
               " 120   0  10   6-100 -12"}},
        {"4", {}},  // size 28: n = -7
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const ToolResult r = Run({"grid", "demo.vkp", c.index});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, Joined(c.rows));
        // The text of the argument doubles as the position in the index, so the printed rows can
        // also be held against what the library makes of the same record and payload.
        const auto i = static_cast<std::size_t>(std::stoi(c.index));
        EXPECT_EQ(Lines(r.out), ChoreographyGridRows(index.choreography[i], index.payloads[i]));
    }
}

TEST_F(VkptoolTest, ExtractWritesOneCellAndPrintsItsPath)
{
    fs::create_directory(work / "out");
    // The path is a pattern, not the final name: the cell number with three digits goes before the
    // extension, and the extension becomes .BMP. So out/pic.bmp with cell 2 gives out/pic_002.BMP,
    // and that name is what gets printed.
    ToolResult r = Run({"extract", "demo.vkp", "2", "out/pic.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "out/pic_002.BMP\n");
    // The first comparison ties the file to the library's unpacking, the second to the picture the
    // demo was built from. With the first alone, a fault in the unpacking would appear on both
    // sides and go unnoticed.
    EXPECT_EQ(Get("out/pic_002.BMP"), UnpackCellToBitmap(index.cells[2], index.CellData(demo, 2)));
    EXPECT_EQ(Get("out/pic_002.BMP"), DemoBitmapFile(DemoPictures()[2]));

    // The empty cell: a note, no file, success.
    const auto before = Snapshot();
    r = Run({"extract", "demo.vkp", "3", "out/pic.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vkptool: cell 3 of demo.vkp is empty; no file written\n");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(VkptoolTest, ExtractAllWritesEveryCellThatIsNotEmpty)
{
    const ToolResult r = Run({"extract-all", "demo.vkp", "all.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The numbers in the names are cell numbers and not a running count, so 003 is left out for
    // the empty cell and 004 follows 002. Unlike extract for a single empty cell, extract-all
    // leaves no note about it on standard error.
    EXPECT_EQ(r.out, "all_000.BMP\nall_001.BMP\nall_002.BMP\nall_004.BMP\nall_005.BMP\nall_006.BMP\nall_007.BMP\n");
    for (const auto& path : Lines(r.out)) EXPECT_TRUE(fs::exists(work / path)) << path;
    EXPECT_FALSE(fs::exists(work / "all_003.BMP"));
}

// A cell that cannot be unpacked costs only its own file: the cells after it are still written and
// printed, and the status is 1 to tell the caller that something is absent. A failed write is
// treated differently, as the next test shows.
TEST_F(VkptoolTest, ExtractAllGoesOnPastACellItCannotUnpack)
{
    Bytes bad = demo;
    // The width is the third 32-bit word of the cell header, 8 bytes in. The data behind the
    // header stays the same, so the file still lists its cells and only the unpacking of cell 1
    // fails.
    StoreI32(&bad[index.CellOffset(1) + 8], 20000);  // cell 1's width
    Put("bad.vkp", bad);
    const ToolResult r = Run({"extract-all", "bad.vkp", "x.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "x_000.BMP\nx_002.BMP\nx_004.BMP\nx_005.BMP\nx_006.BMP\nx_007.BMP\n");
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    // rfind with position 0 can match only at the start of the string, so this is a test for a
    // prefix. The same form is used throughout these tests.
    EXPECT_EQ(r.err.rfind("vkptool: bad.vkp: Cell 1 ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("20000"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(work / "x_001.BMP"));
    EXPECT_TRUE(fs::exists(work / "x_007.BMP"));
}

// When a file cannot be written, the later cells are not tried. Files already written stay, and
// their paths have been printed, so the output tells exactly what exists: cells 0 and 1.
TEST_F(VkptoolTest, ExtractAllStopsAtTheFirstFailedWrite)
{
    // A folder with the very name of the output file makes the write fail whatever the user's
    // rights are, so the test behaves the same for the superuser, whom file permissions would not
    // stop.
    fs::create_directory(work / "x_002.BMP");  // in the way of cell 2's file
    const ToolResult r = Run({"extract-all", "demo.vkp", "x.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "x_000.BMP\nx_001.BMP\n");
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("x_002.BMP"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(work / "x_000.BMP"));
    EXPECT_TRUE(fs::exists(work / "x_001.BMP"));
    EXPECT_FALSE(fs::exists(work / "x_004.BMP"));
    EXPECT_TRUE(fs::is_empty(work / "x_002.BMP"));
}

// Goes through the cycle of exporting, editing and importing. A picture counts as changed only if
// it would alter its cell, and only such pictures are printed, so importing an untouched export
// prints nothing and leaves the archive's bytes alone.
TEST_F(VkptoolTest, ImportAllPutsBackThePicturesThatChangeACell)
{
    ASSERT_EQ(Run({"extract-all", "demo.vkp", "all.bmp"}).status, 0);
    const auto exported = Snapshot();
    ToolResult r = Run({"import-all", "demo.vkp", "all.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Snapshot(), exported);  // untouched pictures: not a byte changed

    // An edited picture, and one for the empty cell 3.
    Put("all_002.BMP", heart);
    // The export wrote no file for cell 3, so this one is new. import-all goes by the number in
    // the name and fills the empty cell just as it replaces a full one.
    Put("all_003.BMP", heart);
    const auto edited = Snapshot();
    r = Run({"import-all", "demo.vkp", "all.bmp", "--dry-run"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "all_002.BMP\nall_003.BMP\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Snapshot(), edited);

    // A second copy edited with one replace per picture is the reference: import-all in one go
    // must end in the same bytes.
    Put("one-by-one.vkp", demo);
    ASSERT_EQ(Run({"replace", "one-by-one.vkp", "2", "heart.bmp"}).status, 0);
    ASSERT_EQ(Run({"replace", "one-by-one.vkp", "3", "heart.bmp"}).status, 0);
    // The name is given without an extension this time. Both all and all.bmp lead to all_002.BMP
    // and all_003.BMP.
    r = Run({"import-all", "demo.vkp", "all"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "all_002.BMP\nall_003.BMP\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Get("demo.vkp"), Get("one-by-one.vkp"));
    // Once imported, the pictures equal what the cells hold, so a second run finds nothing to do
    // and prints no names.
    EXPECT_EQ(Run({"import-all", "demo.vkp", "all.bmp"}).out, "");
}

// The import is all or nothing. The good picture 002 must not go in when others are refused, and
// the refused ones are all reported in one run instead of only the first, so the user can mend
// them together.
TEST_F(VkptoolTest, ImportAllWithAnyPictureRefusedChangesNothing)
{
    ASSERT_EQ(Run({"extract-all", "demo.vkp", "all.bmp"}).status, 0);
    Put("all_001.BMP", {'n', 'o', 't', 'e', 's'});
    Put("all_002.BMP", heart);  // fine on its own
    // Seven bytes short: the headers are intact and only the pixel data ends too early.
    Put("all_005.BMP", Bytes(heart.begin(), heart.end() - 7));
    const auto before = Snapshot();
    // The empty string stands for a run without an option and is not passed on, since the tool
    // would count it as one more argument. Both runs must give the same messages, so a dry run
    // foretells a refusal. Three lines are due: one for each of the two bad pictures and the
    // closing one.
    for (const char* option : {"", "--dry-run"}) {
        std::vector<std::string> args = {"import-all", "demo.vkp", "all.bmp"};
        if (*option) args.push_back(option);
        const ToolResult r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        const auto lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 3u) << r.err;
        EXPECT_EQ(lines[0].rfind("vkptool: all_001.BMP cannot be used: ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1].rfind("vkptool: all_005.BMP cannot be used: ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], "vkptool: demo.vkp: nothing was imported; the file is unchanged");
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(VkptoolTest, ReplacePutsTheBitmapInTheCell)
{
    const ToolResult r = Run({"replace", "demo.vkp", "1", "heart.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const ArchiveIndex after = ParseIndex(Get("demo.vkp"));
    // The new size is the heart's, 11 x 10, not the old cell's: replacing does not keep or scale
    // to the former size.
    EXPECT_EQ(after.cells[1].width, 11);
    EXPECT_EQ(after.cells[1].height, 10);
    EXPECT_EQ(after.cells[1].flags, index.cells[1].flags);  // the coin's, column-major
    EXPECT_EQ(Run({"check", "demo.vkp"}).status, 0);
    fs::create_directory(work / "out");
    EXPECT_EQ(Run({"extract", "demo.vkp", "1", "out/c"}).out, "out/c_001.BMP\n");
    // Extracting gives back the very bitmap that was put in, although the cell stores it by
    // columns. The storage order is a matter of the cell alone and does not show in the exported
    // file.
    EXPECT_EQ(Get("out/c_001.BMP"), heart);
}

TEST_F(VkptoolTest, EmptyRemovesTheImage)
{
    const ToolResult r = Run({"empty", "demo.vkp", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const Bytes after = Get("demo.vkp");
    // An emptied cell keeps one byte of data, so the file shrinks by the old data size less one.
    EXPECT_EQ(after.size(), demo.size() - static_cast<std::size_t>(index.cells[0].size - 1));
    // The emptied cell has size 1 and width 0 but keeps its height of 20, the same form as the
    // demo's own empty cell 3.
    EXPECT_EQ(Lines(Run({"cells", "demo.vkp"}).out)[0], FormatCellLine(CellHeader{0, 1, 0, 20, 0}));
    EXPECT_EQ(Run({"check", "demo.vkp"}).status, 0);
}

// After the edit the name demo.vkp leads to a new file while the other name still leads to the old
// one. The user may have counted on both staying the same, hence a warning. The edit itself
// succeeded, so the status stays 0.
TEST_F(VkptoolTest, AnEditThatSplitsHardLinksSaysSoOnStandardError)
{
    fs::create_hard_link(work / "demo.vkp", work / "link.vkp");
    const ToolResult r = Run({"empty", "demo.vkp", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vkptool: warning: demo.vkp had 2 hard links: only this name shows the new content, the other "
                     "names keep the old\n");
    EXPECT_EQ(Get("link.vkp"), demo);
    EXPECT_NE(Get("demo.vkp"), demo);
}

// Covers both ends of the 32-bit range, cell numbers that name no cell, and "-0", which is stored
// as plain 0. The file is compared as a whole, which also shows that the other records did not
// move.
TEST_F(VkptoolTest, SetFrameWritesTheCellAndOffsetsAsGiven)
{
    const struct {
        std::vector<std::string> args;  // INDEX CELL X Y
        int frame;
    } cases[] = {
        {{"3", "7", "-80", "5"}, 3},
        {{"0", "999", "-2147483648", "2147483647"}, 0},  // any cell number is written as given
        {{"11", "-1", "0", "-0"}, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Starts over from the demo, so that the expected bytes of a case need only hold that
        // case's change.
        Put("demo.vkp", demo);
        std::vector<std::string> args = {"set-frame", "demo.vkp"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolResult r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");

        // Begins as a copy of the frame's own record, so the fields the command does not set are
        // expected to keep their values.
        FrameRecord want = index.frames[static_cast<std::size_t>(c.frame)];
        want.cell = std::stoi(c.args[1]);
        want.x = static_cast<std::int32_t>(std::stoll(c.args[2]));
        want.y = static_cast<std::int32_t>(std::stoll(c.args[3]));
        EXPECT_EQ(Lines(Run({"frames", "demo.vkp"}).out)[static_cast<std::size_t>(c.frame)], FormatFrameLine(want));
        // Only the frame's cell, x and y words changed.
        Bytes expected = demo;
        // The records follow a 12-byte head of the section and take 40 bytes each. Frame 3
        // therefore starts 12 + 120 = 132 bytes into the section and frame 11 at 12 + 440 = 452. A
        // change to the record size has to be made here too.
        const auto encoded = Encode(want);
        std::copy(encoded.begin(), encoded.end(),
                  expected.begin() + static_cast<std::ptrdiff_t>(index.framesSectionAt + 12 + 40 * c.frame));
        EXPECT_EQ(Get("demo.vkp"), expected);
    }
}

// For check the problems found are its result, so they go to standard output and standard error
// stays empty, even with status 1. A file that cannot be opened at all is an error of the command
// and is reported on standard error instead, as for the other commands.
TEST_F(VkptoolTest, CheckPrintsEveryProblemOnStandardOutput)
{
    ToolResult r = Run({"check", "demo.vkp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    Bytes bad = demo;
    // The cell header takes 20 bytes, so the cell's data, which begins with the line table, starts
    // right after it.
    const std::uint64_t data0 = index.CellOffset(0) + 20;
    // The table has one 4-byte entry for each of the 20 lines, so the first line's data can begin
    // at 4 x 20 = 80 at the earliest, and entry 0 must say so. Writing 4 there breaks this rule
    // only.
    StoreI32(&bad[data0], 4);                      // cell 0's line table entry 0
    StoreI32(&bad[28], index.fileHeader.choreographyOffset - 1);
    Put("bad.vkp", bad);
    const auto before = Snapshot();
    r = Run({"check", "bad.vkp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    // Two separate faults give exactly two lines: check goes on after the first one, and neither
    // fault brings others in its wake.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "The file header gives the choreography section at byte " +
                            std::to_string(index.fileHeader.choreographyOffset - 1) + ", but it starts at byte " +
                            std::to_string(index.choreographySectionAt) + " (at byte offset 28)");
    EXPECT_EQ(lines[1], "Cell 0: line table entry 0 is 4, not 4 x 20 = 80 (at byte offset " +
                            std::to_string(data0) + ")");

    // A truncated file is a problem too, reported the same way.
    r = Run({"check", "damaged.vkp"});
    // Reading stops at the cut, so a single problem is reported here, unlike the two above. It
    // still counts as a finding and so belongs on standard output.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_NE(r.out.find("runs past the end of the file"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(at byte offset "), std::string::npos) << r.out;
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(VkptoolTest, SampleWritesTheDemoFile)
{
    // A file already at the target is overwritten without a question. That differs from the new
    // command, which refuses a name that exists.
    Put("old.vkp", {1, 2, 3});
    for (const char* name : {"new.vkp", "old.vkp"}) {
        const ToolResult r = Run({"sample", name});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Get(name), demo);
    }
    // The copy kept in the source tree must equal what the builder makes now. After a change to
    // the demo it has to be written again with the sample command, or this line fails.
    EXPECT_EQ(test::ReadFile(fs::path(VKP_SOURCE_DIR) / "examples" / "demo.vkp"), demo);
}

TEST_F(VkptoolTest, HelpAndVersion)
{
    ToolResult r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    // The version is written out, so this line has to be changed together with the tool's.
    EXPECT_EQ(r.out, "vkptool 0.3\n");
    EXPECT_EQ(r.err, "");

    r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: vkptool", 0), 0u);
    // Each entry must appear in the help text letter for letter, spacing and order of options
    // included. A command that gains an option needs its entry changed here as well.
    for (const char* command : {"cells FILE", "frames FILE", "choreography FILE", "grid FILE INDEX",
                                "extract FILE INDEX PATH [--format png|bmp]", "extract-all FILE PATH [--format png|bmp]", "replace FILE INDEX PICTURE [--by-colour] [--map-colours] [--anchor top-left|centre|bottom-centre|none]",
                                "empty FILE INDEX", "set-frame FILE INDEX CELL X Y", "check FILE", "sample OUT",
                                "set-frames FILE LIST [--dry-run]", "frames FILE [--set-list]",
                                "import-all FILE PATH [--dry-run] [--by-colour] [--map-colours] [--anchor top-left|centre|bottom-centre|none]",
                                "trim FILE INDEX... [--background I] [--dry-run]"})
        EXPECT_NE(r.out.find(command), std::string::npos) << command;
}

// Status 2 is for a command line that is wrong in itself, whatever the files hold; failures at run
// time give 1. Such a call prints nothing on standard output and touches no file.
TEST_F(VkptoolTest, UsageErrorsExitWith2AndChangeNothing)
{
    // Numbers are plain decimal only: no leading space, no plus sign, no hexadecimal, nothing
    // after the digits. They must also fit in 32 bits, and 2147483648 and -2147483649 are the
    // first values outside on either side. Commands are case-sensitive, --by-colour and
    // --map-colours exclude each other, and a background index ends at 255.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", "demo.vkp"},
        {"Cells", "demo.vkp"},
        {"cells"},
        {"cells", "demo.vkp", "extra"},
        {"extract-all", "demo.vkp"},
        {"import-all", "demo.vkp"},
        {"import-all", "demo.vkp", "all.bmp", "--force"},
        {"import-all", "demo.vkp", "all.bmp", "--dry-run", "x"},
        {"set-frame", "demo.vkp", "0", "1", "2"},
        {"--help", "cells"},
        {"--version", "x"},
        {"grid", "demo.vkp", "x"},
        {"grid", "demo.vkp", "1x"},
        {"grid", "demo.vkp", " 1"},
        {"grid", "demo.vkp", "+1"},
        {"grid", "demo.vkp", ""},
        {"grid", "demo.vkp", "-"},
        {"grid", "demo.vkp", "2147483648"},
        {"extract", "demo.vkp", "-2147483649", "out.bmp"},
        {"empty", "demo.vkp", "0x1"},
        {"replace", "demo.vkp", "one", "heart.bmp"},
        {"set-frame", "demo.vkp", "0", "1", "2.5", "0"},
        {"set-frame", "demo.vkp", "0", "1", "0", "99999999999"},
        {"set-frame", "missing.vkp", "0", "x", "0", "0"},  // numbers are read before the file
        {"extract", "demo.vkp", "1", "out.png", "--format", "gif"},
        {"extract", "demo.vkp", "1", "out.png", "--format"},
        {"extract-all", "demo.vkp", "--format=png"},
        {"cells", "demo.vkp", "--format", "png"},
        {"replace", "demo.vkp", "0", "heart.bmp", "--map-colours=yes"},
        {"replace", "demo.vkp", "0", "heart.bmp", "--by-colour", "--map-colours"},
        {"replace", "demo.vkp", "0", "heart.bmp", "--anchor", "middle"},
        {"import-all", "demo.vkp", "all.bmp", "--anchor"},
        {"trim", "demo.vkp"},
        {"trim", "demo.vkp", "0", "x"},
        {"trim", "demo.vkp", "0", "--background", "256"},
        {"trim", "demo.vkp", "0", "--background=-1"},
    };
    const auto before = Snapshot();
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ToolResult r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("vkptool: ", 0), 0u) << r.err;
        // The newline in the pattern makes sure that the message on the fault comes first and the
        // usage text starts on a line of its own.
        EXPECT_NE(r.err.find("\nUsage: vkptool"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Snapshot(), before);
}

// These command lines are well formed and fail on what the files hold or on what is not there. The
// upper limits are tried with the first number past the end: cell 8 of 8, frame 12 of 12 and
// choreography record 5 of 5. Negative numbers parse, and so they end up here and not among the
// usage errors.
TEST_F(VkptoolTest, RuntimeErrorsExitWith1AndChangeNothing)
{
    const struct {
        std::vector<std::string> args;
        // The first entry must be the file the error is about, because the check for naming it
        // only once uses the front of this list.
        std::vector<std::string> mentions;  // the message names these
    } cases[] = {
        {{"cells", "missing.vkp"}, {"missing.vkp"}},
        {{"cells", "."}, {"."}},
        {{"frames", "damaged.vkp"}, {"damaged.vkp", "at byte offset"}},
        {{"choreography", "damaged.vkp"}, {"damaged.vkp", "at byte offset"}},
        {{"grid", "demo.vkp", "5"}, {"demo.vkp", "choreography record 5"}},
        {{"grid", "demo.vkp", "-1"}, {"demo.vkp", "choreography record -1"}},
        {{"grid", "damaged.vkp", "0"}, {"damaged.vkp", "at byte offset"}},
        {{"extract", "demo.vkp", "8", "out.bmp"}, {"demo.vkp", "cell 8"}},
        {{"extract", "demo.vkp", "0", "nofolder/out.bmp"}, {"nofolder/out_000.BMP"}},
        {{"extract", "missing.vkp", "0", "out.bmp"}, {"missing.vkp"}},
        {{"extract-all", "damaged.vkp", "out.bmp"}, {"damaged.vkp", "at byte offset"}},
        {{"extract-all", "demo.vkp", "nofolder/out.bmp"}, {"nofolder/out_000.BMP"}},
        {{"replace", "demo.vkp", "8", "heart.bmp"}, {"demo.vkp", "cell 8"}},
        {{"replace", "demo.vkp", "0", "notes.txt"}, {"notes.txt"}},
        {{"replace", "demo.vkp", "0", "missing.bmp"}, {"missing.bmp"}},
        {{"replace", "damaged.vkp", "0", "heart.bmp"}, {"damaged.vkp", "at byte offset"}},
        {{"empty", "demo.vkp", "8"}, {"demo.vkp", "cell 8"}},
        {{"empty", "demo.vkp", "-1"}, {"demo.vkp", "cell -1"}},
        {{"empty", "damaged.vkp", "0"}, {"damaged.vkp", "at byte offset"}},
        {{"set-frame", "demo.vkp", "12", "0", "0", "0"}, {"demo.vkp", "frame 12"}},
        {{"set-frame", "demo.vkp", "-1", "0", "0", "0"}, {"demo.vkp", "frame -1"}},
        {{"set-frame", "offsets.vkp", "0", "0", "0", "0"}, {"offsets.vkp"}},
        {{"check", "missing.vkp"}, {"missing.vkp"}},
        {{"sample", "nofolder/demo.vkp"}, {"nofolder/demo.vkp"}},
    };
    const auto before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolResult r = Run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("vkptool: ", 0), 0u) << r.err;
        for (const auto& m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
        // The file the error is about is named once.
        const std::string& file = c.mentions.front();
        // "." is left out because a full stop may occur elsewhere in the message. For the others,
        // the first and the last place found being the same means that the name occurs once.
        if (file != ".") {
            EXPECT_EQ(r.err.find(file), r.err.rfind(file)) << r.err;
        }
    }
    EXPECT_EQ(Snapshot(), before);
}

// A file without write permission in a writable folder: every command that
// only reads works on it as on a writable copy; every edit is refused and
// leaves the file and the folder as they were. Mode 0444 holds for the
// superuser too.
TEST_F(VkptoolTest, AReadOnlyFileIsReadButNeverWritten)
{
    Put("ro.vkp", demo);
    ASSERT_EQ(::chmod((work / "ro.vkp").c_str(), 0444), 0);
    // What the dry runs would change: one frame moved, one exported picture
    // replaced by the heart.
    const std::string move = "1 = 7 -7\n";
    // The line keeps frame 1's cell, which is what "=" means, and sets its offsets to 7 and -7. So
    // the set-frames dry run has a change to print.
    Put("moved.txt", Bytes(move.begin(), move.end()));
    fs::create_directory(work / "pics");
    ASSERT_EQ(Run({"extract-all", "demo.vkp", "pics/x.bmp"}).status, 0);
    // A directory iterator promises no order, so the smallest path is looked for; otherwise
    // another picture might be replaced on another system.
    fs::path firstPicture;
    for (const auto& e : fs::directory_iterator(work / "pics"))
        if (firstPicture.empty() || e.path() < firstPicture) firstPicture = e.path();
    fs::copy_file(work / "heart.bmp", firstPicture, fs::copy_options::overwrite_existing);
    const std::vector<std::vector<std::string>> reads = {
        {"cells", "F"}, {"frames", "F"}, {"choreography", "F"}, {"grid", "F", "1"}, {"check", "F"},
        {"extract", "F", "2", "out/x.bmp"}, {"extract-all", "F", "out/x.bmp"},
        {"set-frames", "F", "moved.txt", "--dry-run"}, {"import-all", "F", "pics/x.bmp", "--dry-run"},
    };
    fs::create_directory(work / "out");
    // args is a copy on purpose: the placeholder F is replaced first by the writable name and
    // later by the read-only one, while the table stays as it is.
    for (auto args : reads) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::replace(args.begin(), args.end(), std::string("F"), std::string("demo.vkp"));
        const ToolResult writable = Run(args);
        // Holds the folder as the run on the writable file left it, exported pictures included.
        // The folder out is then emptied, so that what the read-only run writes is compared with
        // this and not with leftovers.
        const auto exported = Snapshot();
        fs::remove_all(work / "out");
        fs::create_directory(work / "out");
        std::replace(args.begin(), args.end(), std::string("demo.vkp"), std::string("ro.vkp"));
        const ToolResult readOnly = Run(args);
        EXPECT_EQ(writable.status, 0) << writable.err;
        EXPECT_EQ(readOnly.status, writable.status);
        EXPECT_EQ(readOnly.out, writable.out);
        // Output and messages must be the same for both files. That works because none of these
        // successful commands mentions the archive's name.
        EXPECT_EQ(readOnly.err, writable.err);
        EXPECT_EQ(Snapshot(), exported);
        fs::remove_all(work / "out");
        fs::create_directory(work / "out");
    }

    const auto before = Snapshot();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"replace", "ro.vkp", "0", "heart.bmp"}, {"empty", "ro.vkp", "0"}, {"set-frame", "ro.vkp", "0", "1", "2", "3"},
             {"set-frames", "ro.vkp", "moved.txt"}, {"import-all", "ro.vkp", "pics/x.bmp"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ToolResult r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The refusal is the same sentence for each of the editing commands, and nothing else is
        // printed.
        EXPECT_EQ(r.err, "vkptool: ro.vkp is read-only\n");
    }
    EXPECT_EQ(Snapshot(), before);
}

// A named pipe, a folder or a device given as the VKP file or the picture.
TEST_F(VkptoolTest, APipeAFolderOrADeviceAsAnyPathIsRefusedAtOnce)
{
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. If the tool opened it that way, the test would hang instead of failing.
    ASSERT_EQ(::mkfifo((work / "p").c_str(), 0600), 0);
    fs::create_directory(work / "d");
    const auto before = Snapshot();
    for (const std::string p : {"p", "d", "/dev/zero"}) {
        // Covers the archive argument of these commands and also the picture argument of replace.
        // /dev/zero stands for devices: it never comes to an end, so reading it as a file would
        // not finish.
        const std::vector<std::vector<std::string>> cases = {
            {"cells", p},          {"frames", p},          {"choreography", p},
            {"grid", p, "0"},      {"extract", p, "0", "out.bmp"},
            {"extract-all", p, "out.bmp"},                 {"replace", p, "0", "heart.bmp"},
            {"replace", "demo.vkp", "0", p},               {"empty", p, "0"},
            {"set-frame", p, "0", "1", "2", "3"},          {"check", p},
        };
        for (const auto& args : cases) {
            SCOPED_TRACE(testing::PrintToString(args));
            const ToolResult r = Run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "vkptool: Cannot open " + p + ": it is not a regular file\n");
        }
    }
    EXPECT_EQ(Snapshot(), before);
}

// extract-all on a file cut short by another program while it runs: the
// tool's standard output is a pipe made so small that the tool waits on it
// after a few cells, the file is cut once the first path has come through,
// and the tool must stop with the message, not die of a signal.
TEST_F(VkptoolTest, ExtractAllOnAFileCutWhileItRunsStopsWithTheMessage)
{
    // Sixty cells, so that the tool still has many ahead of it when the file is cut. The pictures
    // repeat after four, since only their number matters.
    test::VkpBuilder builder;
    for (int k = 0; k < 60; ++k) {
        // The encoded cell is its header followed by its data, while the builder takes the two
        // apart, hence the split at kSize in the next statement.
        const Bytes cell = EncodePackedCell(PackCell(DemoBitmapFile(DemoPictures()[k % 4]), k, 0));
        builder.AddCell(DecodeCellHeader(cell.data()), Bytes(cell.begin() + CellHeader::kSize, cell.end()));
    }
    Put("t.vkp", builder.Build());
    fs::create_directory(work / "out");
    // Each printed line has 4 + 180 + 8 characters and a newline, 193 bytes. A pipe of 4096 bytes
    // holds about 21 of them, while 60 cells would need 11580, so the tool cannot finish before
    // the test reads on.
    const std::string base = "out/" + std::string(180, 'p') + ".bmp";  // long lines fill the pipe sooner

    // RunTool returns only when the child has ended, but this test has to act while it runs, so it
    // sets up the pipe and the child itself.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::fcntl(out[0], F_SETPIPE_SZ, 4096);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child must not keep the reading end, or it would count as a reader of its own output.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Lies in dir and not in work, beside the folder the tool runs in, as RunTool does with its
    // captured output.
    const std::string errPath = (dir / "err.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {VKPTOOL_PATH, "extract-all", "t.vkp", base};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VKPTOOL_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    std::string printed;
    // Reads single bytes up to the first newline and no further. A larger read would take more
    // lines out of the pipe and let the tool run ahead before the file is cut.
    char c = 0;
    while (printed.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) printed += c;
    // At this point the first cell has been written and the tool is still at work or waiting on
    // the pipe. 100 bytes are too few for the cells that remain.
    ASSERT_EQ(::truncate((work / "t.vkp").c_str(), 100), 0);
    char buffer[4096];
    // Emptying the pipe lets the tool go on and meet the cut. The loop ends when the child closes
    // its end, which is why the test closes its own copy of the writing end beforehand.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    // Must come after the reading loop: waiting first could last forever, with the child stuck on
    // a full pipe.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Fewer lines than cells shows that the cut came in the middle of the work. With 60 the tool
    // would have finished and the test would prove nothing.
    EXPECT_LT(Lines(printed).size(), 60u);
    const Bytes errBytes = test::ReadFile(errPath);
    const std::string err(errBytes.begin(), errBytes.end());
    EXPECT_EQ(err, "vkptool: t.vkp was changed by another program since it was opened; open it again\n");
}

TEST_F(VkptoolTest, ExtractWritesPngWhenAskedAndReplaceTakesItBack)
{
    fs::create_directory(work / "out");
    ToolResult r = Run({"extract", "demo.vkp", "2", "out/pic.bmp", "--format", "png"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // With PNG the given .bmp gives way to a lower-case .png, whereas bitmaps get an upper-case
    // .BMP.
    EXPECT_EQ(r.out, "out/pic_002.png\n");
    const test::DecodedPng png = test::DecodePng(Get("out/pic_002.png"));
    // Colour type 3 is PNG's indexed colour. The cell's indices are stored as they are with the
    // full palette of 256, and that is what lets replace take them back unchanged.
    EXPECT_EQ(png.ihdr.color_type, 3);
    EXPECT_EQ(png.ihdr.bit_depth, 8);
    EXPECT_EQ(png.palette.size(), 256u);
    // Its rows are the bitmap's, top row first.
    const Bytes bmp = UnpackCellToBitmap(index.cells[2], index.CellData(demo, 2));
    const auto w = static_cast<std::size_t>(index.cells[2].width);
    const auto h = static_cast<std::size_t>(index.cells[2].height);
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 9 takes 12, and a width of 8
    // stays 8.
    const std::size_t stride = (w + 3) / 4 * 4;
    Bytes rows;
    // The pixels start at byte 1078, after 54 bytes of headers and a colour table of 256 x 4 =
    // 1024. A bitmap stores its bottom row first, so the loop goes from the last stored row to the
    // first and leaves out the padding.
    for (std::size_t r2 = h; r2-- > 0;) rows.insert(rows.end(), &bmp[1078 + r2 * stride], &bmp[1078 + r2 * stride + w]);
    EXPECT_EQ(png.samples, rows);

    r = Run({"extract-all", "demo.vkp", "out/all", "--format=png"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "out/all_000.png\nout/all_001.png\nout/all_002.png\nout/all_004.png\nout/all_005.png\n"
                     "out/all_006.png\nout/all_007.png\n");
    EXPECT_EQ(Run({"extract", "demo.vkp", "2", "out/pic", "--format", "bmp"}).out, "out/pic_002.BMP\n");

    // The PNG goes back in as the same cell as the bitmap: no note, nothing else changed.
    const Bytes before = Get("demo.vkp");
    r = Run({"replace", "demo.vkp", "2", "out/pic_002.png"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Replacing a cell with its own picture leaves the file as it was, byte for byte, and causes
    // no note about colours. The PNG therefore carries the same indices and palette as the bitmap
    // would.
    EXPECT_EQ(Get("demo.vkp"), before);
}

// A truecolour picture has no indices to take over, so mapping could alter its colours. The tool
// asks for consent by naming the option in its refusal, and when it does map, it tells on standard
// error how many pixels were not exact.
TEST_F(VkptoolTest, ReplaceRefusesTruecolourUnlessToldToMapIt)
{
    // Three pixels in colour type 2, plain RGB: black, an almost black 1,1,1 and white.
    test::PngRecipe rgb;
    rgb.width = 3;
    rgb.colourType = 2;
    rgb.samples = {0, 0, 0, 1, 1, 1, 255, 255, 255};
    Put("rgb.png", test::MakePng(rgb));
    const auto before = Snapshot();
    ToolResult r = Run({"replace", "demo.vkp", "0", "rgb.png"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("rgb.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--map-colours"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(), before);

    // The option stands between the file and the index here, which shows that options need not
    // come last.
    r = Run({"replace", "demo.vkp", "--map-colours", "0", "rgb.png"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    // Black and white are in the palette, and only 1,1,1 has to settle for a near colour, hence 1
    // of 3.
    EXPECT_NE(r.err.find("1 of 3 pixels had no exact match"), std::string::npos) << r.err;
    const ArchiveIndex after = ParseIndex(Get("demo.vkp"));
    EXPECT_EQ(after.cells[0].width, 3);
    const Bytes cellBmp = UnpackCellToBitmap(after.cells[0], after.CellData(Get("demo.vkp"), 0));
    // These are the first three pixels of the extracted bitmap. Black and the almost black pixel
    // both end at index 39, and white at 255.
    EXPECT_EQ(Bytes(cellBmp.begin() + 1078, cellBmp.begin() + 1081), (Bytes{39, 39, 255}));
}

TEST_F(VkptoolTest, ImportAllTakesPngNamesAndMapsTruecolourOnlyWhenTold)
{
    ASSERT_EQ(Run({"extract-all", "demo.vkp", "all.bmp"}).status, 0);
    test::PngRecipe rgb;
    rgb.width = 3;
    rgb.colourType = 2;
    rgb.samples = {0, 0, 0, 1, 1, 1, 255, 255, 255};
    // Cell 1 must have a picture under one name only, so the exported bitmap goes before the PNG
    // takes its place.
    fs::remove(work / "all_001.BMP");
    Put("all_001.png", test::MakePng(rgb));
    const auto before = Snapshot();
    ToolResult r = Run({"import-all", "demo.vkp", "all.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("all_001.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--map-colours"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(), before);

    Put("replaced.vkp", demo);
    // The same picture put in with replace is the reference, both for the resulting bytes and for
    // the note that import-all has to give.
    const ToolResult replaced = Run({"replace", "replaced.vkp", "1", "all_001.png", "--map-colours"});
    ASSERT_EQ(replaced.status, 0);
    r = Run({"import-all", "--map-colours", "demo.vkp", "all.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "all_001.png\n");
    EXPECT_EQ(Get("demo.vkp"), Get("replaced.vkp"));
    // The note on the mapped colours, as replace gives it.
    EXPECT_NE(replaced.err, "");
    EXPECT_EQ(r.err, replaced.err);
}

// Without --by-colour the indices are taken over as they are, even when the picture's colour table
// is another one. The colours may then look different in the archive, so the tool points out the
// difference but still succeeds.
TEST_F(VkptoolTest, ReplaceNamesAForeignPaletteAndKeepsTheIndices)
{
    const test::Picture p = test::RandomPicture(4, 3, 7);
    Put("foreign.bmp", test::BitmapFileOf(p));  // a colour table unlike the built-in one
    const ToolResult r = Run({"replace", "demo.vkp", "1", "foreign.bmp"});
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("vkptool: foreign.bmp: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("differs from the built-in palette"), std::string::npos) << r.err;
    const ArchiveIndex after = ParseIndex(Get("demo.vkp"));
    const Bytes cellBmp = UnpackCellToBitmap(after.cells[1], after.CellData(Get("demo.vkp"), 1));
    // The bitmap's first stored row is the picture's row 0, so the two can be compared from byte
    // 1078 on without turning the rows round.
    for (std::int32_t c = 0; c < 4; ++c) EXPECT_EQ(cellBmp[1078 + std::size_t(c)], p.At(0, c));
}

// ---- colours by palette, anchors and trim -----------------------------------

// A picture whose every index is the lowest at which the built-in palette
// holds its colour, so taking it by colour gives the same index.
test::Picture UniqueColourPicture(std::int32_t width, std::int32_t height)
{
    // Holds the 84 indices 16 to 99. The step of 5 modulo 83 picks positions 0 to 82, so 99 is not
    // used. Since 5 and 83 have no common factor, 83 pixels in a row all differ: pixel 1 gets
    // index 21, and pixel 17, with 85 % 83 = 2, gets 18.
    std::vector<std::uint8_t> unique;
    for (int i = 16; i < 100; ++i) unique.push_back(static_cast<std::uint8_t>(i));
    test::Picture p{width, height, {}};
    for (std::int32_t k = 0; k < width * height; ++k) p.pixels.push_back(unique[static_cast<std::size_t>(k * 5 % 83)]);
    return p;
}

// Only changes the type, from the palette's colours to the red, green, blue triples the bitmap
// fixture takes.
std::vector<std::array<std::uint8_t, 3>> WithColours(const std::vector<Rgb>& colours)
{
    std::vector<std::array<std::uint8_t, 3>> table;
    for (const Rgb& c : colours) table.push_back({c.red, c.green, c.blue});
    return table;
}

std::vector<Rgb> BuiltInColours()
{
    std::vector<Rgb> colours;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i) colours.push_back(BuiltInColour(static_cast<std::uint8_t>(i)));
    return colours;
}

TEST_F(VkptoolTest, ReplaceTakesAReorderedPaletteByColourAndRefusesColoursItLacks)
{
    // Saved by a paint program that turned the palette round: index v is
    // now 255 - v and the picture looks the same.
    const test::Picture p = UniqueColourPicture(9, 7);
    test::Picture reversed = p;
    // Goes together with the reversed table below: index 16 becomes 239, and entry 239 of the
    // turned table holds the colour that entry 16 had. The picture looks the same, and taking it
    // by colour must lead back to the original indices.
    for (auto& v : reversed.pixels) v = static_cast<std::uint8_t>(255 - v);
    std::vector<Rgb> turned = BuiltInColours();
    std::reverse(turned.begin(), turned.end());
    Put("original.bmp", test::BitmapFileWithColours(p, WithColours(BuiltInColours())));
    Put("reversed.bmp", test::BitmapFileWithColours(reversed, WithColours(turned)));
    Put("expected.vkp", demo);
    // The original has the built-in table, so a plain replace keeps its indices. Its result is the
    // reference for the reversed picture.
    ASSERT_EQ(Run({"replace", "expected.vkp", "1", "original.bmp"}).status, 0);

    ToolResult r = Run({"replace", "demo.vkp", "1", "reversed.bmp", "--by-colour"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get("demo.vkp"), Get("expected.vkp"));
    EXPECT_NE(r.err.find("indices were changed"), std::string::npos) << r.err;

    // Four colours the built-in palette lacks: three named, and the way out.
    test::Picture four{4, 1, {0, 1, 2, 3}};
    Put("lacking.bmp", test::BitmapFileWithColours(four, WithColours({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}})));
    const auto before = Snapshot();
    r = Run({"replace", "demo.vkp", "1", "lacking.bmp", "--by-colour"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    for (const char* named : {"lacking.bmp", "#010203", "#040506", "#070809", "and 1 more", "--map-colours"})
        EXPECT_NE(r.err.find(named), std::string::npos) << named << ": " << r.err;
    // The message names the first three absent colours and only counts the rest, so the fourth,
    // 10,11,12 or #0A0B0C, must not be found in it.
    EXPECT_EQ(r.err.find("#0A0B0C"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(), before);
    r = Run({"replace", "demo.vkp", "1", "lacking.bmp", "--map-colours"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("nearest colour"), std::string::npos) << r.err;
}

TEST_F(VkptoolTest, ReplaceAndImportAllWithAnAnchorMoveTheFramesInTheSameRewrite)
{
    std::vector<int> framesOfCell0;
    for (std::size_t f = 0; f < index.frames.size(); ++f)
        if (index.frames[f].cell == 0) framesOfCell0.push_back(static_cast<int>(f));
    // If no frame used cell 0, nothing would have to move and the checks below would pass without
    // testing the anchors.
    ASSERT_FALSE(framesOfCell0.empty());
    // The picture grows by 4 in width and 6 in height. Even numbers make the halves exact, so the
    // expected moves do not depend on how an odd difference is rounded.
    const std::int32_t w = index.cells[0].width + 4;
    const std::int32_t h = index.cells[0].height + 6;
    Put("larger.bmp", test::BitmapFileOf(test::RandomPicture(w, h, 5)));

    // Goes through the frames of the demo and expects those that show cell 0 to be shifted by dx
    // and dy and the others to be unchanged. The frames are compared as whole records, so a change
    // to any other field shows as well.
    const auto moved = [&](const std::string& file, std::int32_t dx, std::int32_t dy) {
        const ArchiveIndex after = ParseIndex(Get(file));
        for (std::size_t f = 0; f < index.frames.size(); ++f) {
            FrameRecord expected = index.frames[f];
            if (expected.cell == 0) {
                expected.x += dx;
                expected.y += dy;
            }
            EXPECT_EQ(after.frames[f], expected) << file << " frame " << f;
        }
        EXPECT_EQ(after.cells[0].width, w);
    };
    Put("none.vkp", demo);
    ToolResult r = Run({"replace", "none.vkp", "0", "larger.bmp"});
    ASSERT_EQ(r.status, 0);
    // Without an anchor only the picture changes and the frames stay where they are.
    moved("none.vkp", 0, 0);
    r = Run({"replace", "demo.vkp", "0", "larger.bmp", "--anchor", "bottom-centre"});
    ASSERT_EQ(r.status, 0) << r.err;
    // To keep the bottom centre in place, the frame goes left by half the added width, 4 / 2 = 2,
    // and up by the whole added height of 6.
    moved("demo.vkp", -2, -6);
    EXPECT_NE(r.err.find("moved to keep the sprite's bottom centre where it was"), std::string::npos) << r.err;

    // import-all: the same picture as extract-all names it, centred.
    Put("imported.vkp", demo);
    ASSERT_EQ(Run({"extract-all", "imported.vkp", "all.bmp"}).status, 0);
    Put("all_000.BMP", Get("larger.bmp"));
    r = Run({"import-all", "imported.vkp", "all.bmp", "--anchor=centre"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "all_000.BMP\n");
    // With the centre as anchor, half of each is taken: 4 / 2 = 2 to the left and 6 / 2 = 3 up.
    moved("imported.vkp", -2, -3);
    // A header that misplaces the frames: the picture is not put in either.
    const auto before = Snapshot();
    // The frames cannot be rewritten in this file, and picture and frames belong to one change, so
    // the picture must not go in alone.
    r = Run({"replace", "offsets.vkp", "0", "larger.bmp", "--anchor", "centre"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(VkptoolTest, TrimCutsTheBackgroundBorderAndMovesTheFrames)
{
    std::vector<int> framesOfCell0;
    for (std::size_t f = 0; f < index.frames.size(); ++f)
        if (index.frames[f].cell == 0) framesOfCell0.push_back(static_cast<int>(f));
    ASSERT_FALSE(framesOfCell0.empty());
    // Cell 0 gets a 9 x 8 picture with 2 columns of background 5 at its
    // left, 1 at its right, 3 rows at its top and none at its bottom.
    test::Picture bordered{9, 8, std::vector<std::uint8_t>(72, 5)};
    // The fill covers columns 2 to 7 of the five lowest rows, 6 x 5 pixels of index 40. What
    // remains of index 5 is 2 columns at the left, 1 at the right and 3 rows at the top.
    for (std::int32_t r = 0; r < 5; ++r)  // rows from the bottom
        for (std::int32_t c = 2; c < 8; ++c) bordered.pixels[static_cast<std::size_t>(r * 9 + c)] = 40;
    Put("bordered.bmp", test::BitmapFileOf(bordered));
    ASSERT_EQ(Run({"replace", "demo.vkp", "0", "bordered.bmp"}).status, 0);
    ASSERT_EQ(Run({"empty", "demo.vkp", "3"}).status, 0);
    const Bytes before = Get("demo.vkp");
    // Taken after the preparations, so the frames are compared with their state just before the
    // trim and not with the demo's.
    const ArchiveIndex was = ParseIndex(before);

    // The dry run and the real run must both print this line. The frames move by the left and top
    // cuts only, since those are what shift the picture's upper left corner; the cuts at the right
    // and the bottom need no move.
    const std::string line = "cell 0: 9 x 8 -> 6 x 5 (left 2, top 3, right 1, bottom 0); " +
                             std::to_string(framesOfCell0.size()) + (framesOfCell0.size() == 1 ? " frame" : " frames") +
                             " moved by 2, 3\n";
    // The empty cell is named first on purpose. It has nothing to trim, and it must neither stop
    // the run nor make it fail: it gets a note on standard error and cell 0 is still dealt with.
    ToolResult r = Run({"trim", "demo.vkp", "3", "0", "--background", "5", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, line);
    EXPECT_EQ(r.err, "vkptool: demo.vkp: cell 3 is left as it is: it is empty\n");
    EXPECT_EQ(Get("demo.vkp"), before);

    r = Run({"trim", "demo.vkp", "3", "0", "--background=5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, line);
    const ArchiveIndex after = ParseIndex(Get("demo.vkp"));
    EXPECT_EQ(after.cells[0].width, 6);
    EXPECT_EQ(after.cells[0].height, 5);
    for (std::size_t f = 0; f < was.frames.size(); ++f) {
        FrameRecord expected = was.frames[f];
        if (expected.cell == 0) {
            expected.x += 2;
            expected.y += 3;
        }
        EXPECT_EQ(after.frames[f], expected) << f;
    }
    EXPECT_EQ(Run({"check", "demo.vkp"}).status, 0);
    // Nothing more to cut: the file is left as it is.
    const Bytes trimmed = Get("demo.vkp");
    // The border is gone after the first trim, so the second finds nothing. That counts as success
    // with a note, and the file stays the same byte for byte.
    r = Run({"trim", "demo.vkp", "0", "--background", "5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cell 0 is left as it is: it has no border line made only of the background index 5"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Get("demo.vkp"), trimmed);
}

// ---- set-frames and frames --set-list -------------------------------------

// Frame f of the demo with the cell and offsets given.
FrameRecord Placed(const ArchiveIndex& index, int f, std::int32_t cell, std::int32_t x, std::int32_t y)
{
    // A copy of the demo's record, so the fields not given here keep their values in the expected
    // frame.
    FrameRecord frame = index.frames[static_cast<std::size_t>(f)];
    frame.cell = cell;
    frame.x = x;
    frame.y = y;
    return frame;
}

TEST_F(VkptoolTest, SetFramesWritesEveryListedFrameFromAFileOrStandardInput)
{
    const FrameRecord f9 = index.frames[9];
    // Puts the forms a list may take into one text: a comment, an empty line, tabs or spaces
    // between the fields, leading spaces, "=" to keep a value, and a line ending with a carriage
    // return. The frames are listed out of order, 9 before 2.
    const std::string list = "# moves\n"
                             "\n"
                             "9\t=\t-7\t=\n"
                             "  2 5 -2147483648 2147483647\r\n";
    // In the order of the frames and not of the list, because the dry run is expected to print
    // frame 2 before frame 9.
    const std::vector<FrameRecord> want = {Placed(index, 2, 5, INT32_MIN, INT32_MAX), Placed(index, 9, f9.cell, -7, f9.y)};
    Bytes expected = demo;
    for (const auto& [f, frame] : {std::pair{2, want[0]}, std::pair{9, want[1]}}) {
        // Same layout as in the set-frame test: frame 2 starts at 12 + 40 x 2 = 92 bytes into the
        // section and frame 9 at 12 + 360 = 372.
        const auto encoded = Encode(frame);
        std::copy(encoded.begin(), encoded.end(),
                  expected.begin() + static_cast<std::ptrdiff_t>(index.framesSectionAt + 12 + 40 * f));
    }

    // The name "-" makes the command read the list from standard input. The result must be the
    // same either way, so both runs share the checks below.
    for (const bool fromStdin : {false, true}) {
        SCOPED_TRACE(fromStdin ? "standard input" : "file");
        Put("demo.vkp", demo);
        Put("moves.txt", Bytes(list.begin(), list.end()));
        // The dry run prints the lines as frames would print them, writes nothing.
        ToolResult r = fromStdin ? test::RunTool({"set-frames", "--dry-run", "demo.vkp", "-"}, work, {}, work / "moves.txt")
                                 : Run({"set-frames", "demo.vkp", "moves.txt", "--dry-run"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, FormatFrameLine(want[0]) + "\n" + FormatFrameLine(want[1]) + "\n");
        EXPECT_EQ(Get("demo.vkp"), demo);

        r = fromStdin ? test::RunTool({"set-frames", "demo.vkp", "-"}, work, {}, work / "moves.txt")
                      : Run({"set-frames", "demo.vkp", "moves.txt"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Get("demo.vkp"), expected);
        EXPECT_EQ(Lines(Run({"frames", "demo.vkp"}).out)[9], FormatFrameLine(want[1]));
    }
}

TEST_F(VkptoolTest, SetFramesThatChangesNothingLeavesTheFileUntouched)
{
    // The printed list read back, and a list of values the frames already hold.
    const ToolResult printed = Run({"frames", "demo.vkp", "--set-list"});
    EXPECT_EQ(printed.status, 0);
    // One line for each frame and nothing else, so the printed list can be read back by set-frames
    // as it is.
    ASSERT_EQ(Lines(printed.out).size(), index.frames.size());
    EXPECT_EQ(Lines(printed.out)[4], "4 " + std::to_string(index.frames[4].cell) + " " +
                                         std::to_string(index.frames[4].x) + " " + std::to_string(index.frames[4].y));
    Put("all.txt", Bytes(printed.out.begin(), printed.out.end()));
    // Two ways of asking for no change: "=" for the three values, and numbers that the frame
    // already holds. Both must be seen as nothing to write.
    const std::string same = "0 = = =\n3 " + std::to_string(index.frames[3].cell) + " = " +
                             std::to_string(index.frames[3].y) + "\n";
    Put("same.txt", Bytes(same.begin(), same.end()));
    Put("none.txt", Bytes{'#', '\n'});

    // Bytes alone could not tell an untouched file from one rewritten with the same content. A
    // rewrite would bring the time up to the present, so it is set back by an hour and must still
    // be so afterwards.
    const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(work / "demo.vkp", old);
    for (const char* list : {"all.txt", "same.txt", "none.txt"}) {
        for (const bool dryRun : {false, true}) {
            SCOPED_TRACE(list);
            std::vector<std::string> args = {"set-frames", "demo.vkp", list};
            if (dryRun) args.push_back("--dry-run");
            const ToolResult r = Run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(Get("demo.vkp"), demo);
            EXPECT_EQ(fs::last_write_time(work / "demo.vkp"), old);
        }
    }
}

TEST_F(VkptoolTest, SetFramesErrorsNameTheListAndLineAndChangeNothing)
{
    const struct {
        std::string list;
        std::string says;
    } cases[] = {
        {"0 1 2\n", "bad.txt, line 1: expected INDEX CELL X Y"},
        {"#\n0 1 2 x\n", "bad.txt, line 2: Y must be a decimal number or =, not 'x'"},
        {"0 1 2 3\n\n12 1 2 3\n", "bad.txt, line 3: there is no frame 12 in demo.vkp"},
        {"4 1 2 3\n4 1 2 3\n", "bad.txt, line 2: frame 4 is already listed on line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        Put("bad.txt", Bytes(c.list.begin(), c.list.end()));
        const auto before = Snapshot();
        // The list is checked in full before anything is printed or written, so the dry run has to
        // fail with the same message and an empty standard output.
        for (const bool dryRun : {false, true}) {
            std::vector<std::string> args = {"set-frames", "demo.vkp", "bad.txt"};
            if (dryRun) args.push_back("--dry-run");
            const ToolResult r = Run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind("vkptool: " + c.says, 0), 0u) << r.err;
            EXPECT_EQ(Lines(r.err).size(), 1u);
        }
        // A list read from standard input has no file name, so the message says "standard input"
        // in its place and keeps the line number.
        const ToolResult piped = test::RunTool({"set-frames", "demo.vkp", "-"}, work, {}, work / "bad.txt");
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.err.rfind("vkptool: standard input, line ", 0), 0u) << piped.err;
        EXPECT_EQ(Snapshot(), before);
    }

    // The frame-rewrite refusal, the dry run included; a missing list.
    Put("one.txt", Bytes{'0', ' ', '1', ' ', '2', ' ', '3', '\n'});
    const auto before = Snapshot();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set-frames", "offsets.vkp", "one.txt"},
          std::vector<std::string>{"set-frames", "offsets.vkp", "one.txt", "--dry-run"}}) {
        const ToolResult r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("offsets.vkp"), std::string::npos) << r.err;
        // The list is good; it is the archive whose header misplaces the frames. The dry run is
        // refused as well, since it would otherwise promise a change that cannot be made.
        EXPECT_NE(r.err.find("frames section"), std::string::npos) << r.err;
    }
    const ToolResult missing = Run({"set-frames", "demo.vkp", "missing.txt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("missing.txt"), std::string::npos) << missing.err;
    EXPECT_EQ(Snapshot(), before);

    // Usage: a missing LIST, another command's option.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set-frames", "demo.vkp"}, std::vector<std::string>{"set-frames", "demo.vkp", "one.txt", "--set-list"},
          std::vector<std::string>{"frames", "demo.vkp", "--dry-run"}})
        EXPECT_EQ(Run(args).status, 2) << testing::PrintToString(args);
    EXPECT_EQ(Snapshot(), before);
}

// The commands that add, remove and move records: each writes what the
// same edit written through the core writes, prints nothing, and with
// --dry-run prints the changed lines and writes nothing.
TEST_F(VkptoolTest, StructureCommandsWriteWhatTheEditWritesAndDryRunsOnlyPrint)
{
    const struct {
        std::vector<std::string> args;
        // Builds the same edit through the library, from the values given in args. The two are
        // kept in step by hand, so a change to one needs the same change to the other.
        std::function<DocumentEdit(const DocumentState&)> edit;
    } cases[] = {
        {{"add-cell", "demo.vkp", "heart.bmp", "heart.bmp", "--at", "1"},
         [&](const DocumentState& doc) {
             const Picture picture = ReadPicture(heart);
             return InsertCellsEdit(doc, 1, {NewCellContent(picture, false, "heart.bmp"), NewCellContent(picture, false, "heart.bmp")});
         }},
        {{"add-cell", "demo.vkp", "heart.bmp", "--column-major"},
         [&](const DocumentState& doc) {
             // Without --at the cell goes behind the last one, which is the position equal to the
             // cell count. The true stands for --column-major.
             return InsertCellsEdit(doc, doc.index.CellCount(), {NewCellContent(ReadPicture(heart), true, "heart.bmp")});
         }},
        {{"delete-cell", "demo.vkp", "3", "1", "--retarget", "2"},
         [](const DocumentState& doc) {
             // The command line names the cells as 3 and 1, the edit takes them in ascending
             // order. Cells 1 and 3 go, and frames that showed them are turned to cell 2, a number
             // that counts before the removal.
             const int cells[] = {1, 3};
             return RemoveCellsEdit(doc, cells, 2);
         }},
        {{"move-cell", "demo.vkp", "0", "5"}, [](const DocumentState& doc) { return MoveCellEdit(doc, 0, 5); }},
        {{"add-frame", "demo.vkp", "2", "-5", "7", "--at", "0", "--like", "3"},
         [](const DocumentState& doc) { return InsertFrameEdit(doc, 0, 2, -5, 7, 3); }},
        {{"add-frame", "demo.vkp", "1", "0", "0"},
         [](const DocumentState& doc) { return InsertFrameEdit(doc, doc.index.FrameCount(), 1, 0, 0); }},
        {{"delete-frame", "demo.vkp", "4", "0", "11"},
         [](const DocumentState& doc) {
             // In ascending order again, although the arguments come as 4, 0, 11. The first and
             // the last frame are among them, so both ends of the section are touched.
             const int frames[] = {0, 4, 11};
             return RemoveFramesEdit(doc, frames);
         }},
        {{"move-frame", "demo.vkp", "7", "2"}, [](const DocumentState& doc) { return MoveFrameEdit(doc, 7, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Put("demo.vkp", demo);
        Put("expected.vkp", demo);
        std::vector<std::string> lines;
        {
            DocumentState doc;
            doc.OpenDocument(work / "expected.vkp");
            const DocumentEdit edit = c.edit(doc);
            // The lines have to be collected before the edit is applied, because they set the
            // document as it is against the document as it will be.
            for (const std::string& line : ChangedLines(doc, edit)) lines.push_back(line);
            ApplyEdit(doc, edit);
        }
        std::vector<std::string> dryRun = c.args;
        dryRun.push_back("--dry-run");
        const ToolResult shown = Run(dryRun);
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(shown.out, Joined(lines));
        // Guards the comparison above: if neither side had any lines, it would pass without
        // showing that a dry run prints something.
        EXPECT_FALSE(lines.empty());
        EXPECT_EQ(Get("demo.vkp"), demo);

        const ToolResult r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Get("demo.vkp"), Get("expected.vkp"));
        // Makes sure that the command did change the file, so that two unchanged copies do not
        // count as a match.
        EXPECT_NE(Get("demo.vkp"), demo);
        EXPECT_EQ(Run({"check", "demo.vkp"}).status, 0);
    }
}

TEST_F(VkptoolTest, StructureCommandRefusalsNameTheFileAndRecordAndChangeNothing)
{
    // Frames of the demo use cells 0 and 1.
    for (const std::int32_t cell : {0, 1})
        ASSERT_TRUE(std::any_of(index.frames.begin(), index.frames.end(),
                                [cell](const FrameRecord& f) { return f.cell == cell; }));
    // Shows two different limits. A new record may go behind the last one, so with 8 cells
    // position 8 is allowed and 9 is refused, and with 12 frames 13 is refused. A move needs a
    // place that exists, so there 8 is already too far. Frames also cannot be retargeted to a cell
    // that is being deleted.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> mentions;  // the message names these
    } cases[] = {
        {{"new", "demo.vkp"}, {"demo.vkp", "exists"}},
        {{"new", "nofolder/new.vkp"}, {"nofolder/new.vkp"}},
        {{"add-cell", "demo.vkp", "heart.bmp", "--at", "9"}, {"demo.vkp", "position 9"}},
        {{"add-cell", "demo.vkp", "heart.bmp", "notes.txt"}, {"notes.txt"}},
        {{"add-cell", "damaged.vkp", "heart.bmp"}, {"damaged.vkp", "at byte offset"}},
        {{"delete-cell", "demo.vkp", "0"}, {"demo.vkp", "frame", "--retarget"}},
        {{"delete-cell", "demo.vkp", "8"}, {"demo.vkp", "cell 8"}},
        {{"delete-cell", "demo.vkp", "1", "2", "--retarget", "2"}, {"demo.vkp", "Cell 2"}},
        {{"delete-cell", "demo.vkp", "1", "--retarget", "8"}, {"demo.vkp", "cell 8"}},
        {{"move-cell", "demo.vkp", "0", "8"}, {"demo.vkp", "cell 8"}},
        {{"move-cell", "offsets.vkp", "0", "1"}, {"offsets.vkp", "frames"}},
        {{"add-frame", "demo.vkp", "0", "0", "0", "--at", "13"}, {"demo.vkp", "position 13"}},
        {{"add-frame", "demo.vkp", "0", "0", "0", "--like", "12"}, {"demo.vkp", "frame 12"}},
        {{"add-frame", "offsets.vkp", "0", "0", "0"}, {"offsets.vkp", "frames"}},
        {{"delete-frame", "demo.vkp", "12"}, {"demo.vkp", "frame 12"}},
        {{"delete-frame", "offsets.vkp", "0"}, {"offsets.vkp", "frames"}},
        {{"move-frame", "demo.vkp", "-1", "0"}, {"demo.vkp", "frame -1"}},
        {{"move-frame", "offsets.vkp", "0", "1"}, {"offsets.vkp", "frames"}},
    };
    const auto before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        for (const bool dryRun : {false, true}) {
            std::vector<std::string> args = c.args;
            // new is run without the option both times, so its two cases are simply repeated.
            if (dryRun && args[0] != "new") args.push_back("--dry-run");
            const ToolResult r = Run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
            for (const auto& m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
            // The first entry of mentions is the file the message is about, and it must be named
            // only once.
            EXPECT_EQ(r.err.find(c.mentions.front()), r.err.rfind(c.mentions.front())) << r.err;
        }
    }
    EXPECT_EQ(Snapshot(), before);
    // A list of indices needs one at least; a count of arguments is a usage error.
    EXPECT_EQ(Run({"delete-cell", "demo.vkp"}).status, 2);
    EXPECT_EQ(Run({"move-frame", "demo.vkp", "1"}).status, 2);
    EXPECT_EQ(Run({"add-cell", "demo.vkp", "heart.bmp", "--at", "x"}).status, 2);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(VkptoolTest, AFileBuiltFromNothingOpensListsAndExportsAsAnyOther)
{
    ASSERT_EQ(Run({"new", "built.vkp"}).status, 0);
    // An archive without any records is 68 bytes long.
    EXPECT_EQ(Get("built.vkp").size(), 68u);
    EXPECT_EQ(Run({"cells", "built.vkp"}).out, "");
    ASSERT_EQ(Run({"add-cell", "built.vkp", "heart.bmp", "heart.bmp"}).status, 0);
    // Goes between the two cells already there, so the file must renumber: the checks below expect
    // the ids 0, 1 and 2 in the order of the cells, with only the middle one column-major.
    ASSERT_EQ(Run({"add-cell", "built.vkp", "heart.bmp", "--at", "1", "--column-major"}).status, 0);
    ASSERT_EQ(Run({"add-frame", "built.vkp", "1", "-5", "-10"}).status, 0);
    // Put in front of the frame just added, which moves to place 1 and keeps its cell and offsets.
    ASSERT_EQ(Run({"add-frame", "built.vkp", "2", "3", "4", "--at", "0"}).status, 0);
    EXPECT_EQ(Run({"check", "built.vkp"}).status, 0);

    const std::vector<std::string> cells = ListOf("built.vkp", ListKind::Cells);
    ASSERT_EQ(cells.size(), 3u);
    const ArchiveIndex built = ParseIndex(Get("built.vkp"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(built.cells[static_cast<std::size_t>(i)].id, i);
        EXPECT_EQ(built.cells[static_cast<std::size_t>(i)].flags, i == 1 ? 1 : 0);
    }
    ASSERT_EQ(built.frames.size(), 2u);
    EXPECT_EQ(built.frames[0].id, 0);  // a copy of the frame after it, which was the first
    EXPECT_EQ((std::array{built.frames[0].cell, built.frames[0].x, built.frames[0].y}), (std::array{2, 3, 4}));
    EXPECT_EQ((std::array{built.frames[1].cell, built.frames[1].x, built.frames[1].y}), (std::array{1, -5, -10}));
    fs::create_directory(work / "out");
    ASSERT_EQ(Run({"extract-all", "built.vkp", "out/b.bmp"}).status, 0);
    // The three files are the same although one of the cells is stored by columns, as the storage
    // order does not show in the export.
    for (const char* name : {"out/b_000.BMP", "out/b_001.BMP", "out/b_002.BMP"}) EXPECT_EQ(Get(name), heart) << name;
    EXPECT_EQ(Run({"frames", "built.vkp"}).status, 0);
}

}  // namespace
}  // namespace vkp

namespace vkp {
namespace {

// Two set-frames on one file at the same moment, many times over: each
// round ends with both changes in the file, or with one of them refused
// (status 1, its change absent); never with a change lost while its writer
// said it was made.
TEST_F(VkptoolTest, TwoWritersAtOnceNeverLoseAChange)
{
    // The archive has a folder to itself, so that its entries can be checked for leftovers at the
    // end of each round. The two runs get working folders of their own because RunTool names its
    // captured output after the working folder, and a common one would mix them up.
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    // One list gives frame 0 the x offset 11 and the other gives frame 1 the x offset 22. The runs
    // touch different frames, so both changes can be in the file together and each can be
    // recognised by its x.
    test::WriteFile(dir / "a" / "list.txt", Bytes{'0', ' ', '1', ' ', '1', '1', ' ', '1', '\n'});
    test::WriteFile(dir / "b" / "list.txt", Bytes{'1', ' ', '2', ' ', '2', '2', ' ', '2', '\n'});
    // Built from dir and not given as a bare name, since the two children run in folders other
    // than the one holding the file.
    const std::string file = (shared / "t.vkp").string();
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        test::WriteFile(file, demo);
        ToolResult a, b;
        std::thread other([&] { a = test::RunTool({"set-frames", file, "list.txt"}, dir / "a"); });
        b = test::RunTool({"set-frames", file, "list.txt"}, dir / "b");
        // The thread writes a, so it may be read only after the join.
        other.join();
        DocumentState doc;
        doc.OpenDocument(file, OpenMode::ReadOnly);
        const bool aIn = doc.index.frames[0].x == 11, bIn = doc.index.frames[1].x == 22;
        for (const auto& [r, in] : {std::pair{&a, aIn}, std::pair{&b, bIn}}) {
            EXPECT_TRUE(r->status == 0 || r->status == 1) << r->err;
            // The heart of the test: a change is in the file exactly when its writer reported
            // success. A lost change would show as status 0 with the x offset absent.
            EXPECT_EQ(in, r->status == 0) << r->err;
            if (r->status == 1) {
                EXPECT_NE(r->err.find("was changed by another program"), std::string::npos) << r->err;
            }
        }
        // Refusing both would lose nothing but would also be wrong: one of the two finds the file
        // as it was when opened, so at least one must get through.
        EXPECT_TRUE(a.status == 0 || b.status == 0) << a.err << b.err;
        // Neither a finished nor a refused write may leave a helper file beside the archive.
        EXPECT_EQ(test::FolderEntries(shared), std::vector<std::string>{"t.vkp"});
    }
}

// Everything is printed before the change; output that fails before it
// changes nothing (status 1), output that fails after it gives status 3.
TEST_F(VkptoolTest, AChangeWhoseReportCannotBeWrittenExitsWith3)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    ASSERT_EQ(Run({"extract-all", "demo.vkp", "all.bmp"}).status, 0);
    // The export has no file for the empty cell 3, so this picture gives import-all a change to
    // make and a name to print.
    Put("all_003.BMP", test::BitmapFileOf(test::RandomPicture(5, 4, 3)));
    fs::create_hard_link(work / "demo.vkp", work / "link.vkp");  // its warning comes with the change
    // The setting lists standard output, standard error and the memory limit in that order.
    // import-all prints its picture names before the change, so a full standard output stops it in
    // time, with status 1. The warning that empty gives about the hard link comes after the
    // change, so there the file is new and the status is 3.
    const struct {
        std::vector<std::string> args;
        test::ToolSetting setting;
        int status;
        bool changed;
    } cases[] = {
        {{"import-all", "demo.vkp", "all.bmp"}, {"/dev/full", {}, 0}, 1, false},
        {{"empty", "demo.vkp", "0"}, {{}, "/dev/full", 0}, 3, true},
        {{"import-all", "demo.vkp", "all.bmp"}, {{}, "/dev/full", 0}, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Put("demo.vkp", demo);
        const ToolResult r = test::RunTool(c.args, work, c.setting);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Compares the result with the demo itself, so status and content are checked together: 1
        // must go with an unchanged file, 3 with a changed one.
        EXPECT_EQ(Get("demo.vkp") != demo, c.changed);
    }
    // The meaning of status 3 has to be explained in the help text, since a script cannot treat it
    // like 1: trying again would repeat a change already made.
    EXPECT_NE(Run({"--help"}).out.find("3 FILE was changed, but its report could not be"), std::string::npos);
}

// Out of memory says so, naming the picture, and changes nothing.
TEST_F(VkptoolTest, OutOfMemoryNamesThePictureAndChangesNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    // A 16384 x 16384 8-bit bitmap, its pixels a hole in the file: 256 MiB
    // that do not fit in a 200 MiB address space.
    Bytes big = test::BitmapFileOf(test::RandomPicture(4, 4, 1));
    // Width, height and image size are at bytes 18, 22 and 34 of a bitmap file. The size, 16384 x
    // 16384 = 268435456, still fits in a signed 32-bit number.
    StoreI32(&big[18], 16384);
    StoreI32(&big[22], 16384);
    StoreI32(&big[34], 16384 * 16384);
    Put("big.bmp", big);
    // Makes the file as long as its header says: 54 bytes of headers, 1024 of colour table and the
    // pixels. If it were shorter, the picture would be refused as cut off before memory runs out.
    // The added part reads as zeros.
    fs::resize_file(work / "big.bmp", 54 + 1024 + std::uintmax_t{16384} * 16384);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"replace", "demo.vkp", "1", "big.bmp"},
          std::vector<std::string>{"replace", "demo.vkp", "1", "heart.bmp"}}) {
        SCOPED_TRACE(args[3]);
        // 204800 KiB are 200 MiB, enough for the tool itself but not for the 256 MiB of pixels.
        const ToolResult r = test::RunTool(args, work, test::ToolSetting{{}, {}, 204800});
        // The counter-check: under the same limit a small picture goes in. It has to be the second
        // case, because it changes demo.vkp, which the first expects untouched.
        if (args[3] == "heart.bmp") {  // the limit itself leaves room for a small picture
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("vkptool: Not enough memory to read big.bmp", 0), 0u) << r.err;
        EXPECT_EQ(Get("demo.vkp"), demo);
        // Lists the folder by name to show that the failed run left no partly written file behind.
        EXPECT_EQ(test::FolderEntries(work), (std::vector<std::string>{"big.bmp", "damaged.vkp", "demo.vkp", "heart.bmp",
                                                                        "notes.txt", "offsets.vkp"}));
    }
}

TEST_F(VkptoolTest, DoubleDashEndsTheOptions)
{
    // A file name that looks like an option can be reached only behind "--"; without it the word
    // is taken for an unknown option and gives the usage status 2.
    Put("--odd.vkp", demo);
    const ToolResult r = Run({"cells", "--", "--odd.vkp"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Run({"cells", "demo.vkp"}).out);
    EXPECT_EQ(Run({"cells", "--odd.vkp"}).status, 2);
    // Options before the -- still count.
    ASSERT_EQ(Run({"frames", "--set-list", "--", "--odd.vkp"}).out, Run({"frames", "demo.vkp", "--set-list"}).out);

    // A word after -- spelled like one of the command's own options is an
    // argument: the file named --dry-run is changed, not previewed, and a
    // repeated argument may start with -- too.
    Put("--dry-run", demo);
    const std::string move = "0 11 1 1\n";
    Put("move.txt", Bytes(move.begin(), move.end()));
    // The first argument after "--" is the archive, here the file called --dry-run. Had the word
    // been taken as the option, the lines would have been printed and the file left alone, so the
    // empty output and the changed bytes both count.
    const ToolResult set = Run({"set-frames", "--", "--dry-run", "move.txt"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(set.out.empty());
    EXPECT_NE(Get("--dry-run"), demo);
    // The --dry-run before the "--" is the option here, and "--1" after it is an argument. It
    // fails for not being a number and not for being an unknown option; the status is 2 in either
    // case.
    EXPECT_EQ(Run({"delete-frame", "--dry-run", "demo.vkp", "--", "--1"}).status, 2);  // "--1" is no INDEX
}

}  // namespace
}  // namespace vkp

namespace vkp {
namespace {

// unpack, pack and apply through the tool: the round trip, an edit of the
// manifest with its dry run, and the refusal of a malformed line.
TEST_F(VkptoolTest, UnpackPackAndApplyAFolder)
{
    // The archive with the wrong frames offset is used on purpose. Unpacking must not mend it but
    // say that something was kept as found, and packing must bring back the same bytes, the wrong
    // offset included.
    ToolResult r = Run({"unpack", "offsets.vkp", "d"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("kept as found"), std::string::npos) << r.out;
    r = Run({"pack", "d", "again.vkp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get("again.vkp"), Get("offsets.vkp"));
    EXPECT_EQ(Run({"pack", "d", "again.vkp"}).status, 1);  // an existing file is refused

    ASSERT_EQ(Run({"unpack", "demo.vkp", "e"}).status, 0);
    EXPECT_EQ(Run({"unpack", "demo.vkp", "e"}).status, 1);  // not an empty folder
    const Bytes manifest = Get("e/manifest.txt");
    std::string text(manifest.begin(), manifest.end());
    // The search begins with the newline so that only the start of a line matches, and the 1 added
    // steps over it. The space behind the 2 keeps longer numbers such as 20 from matching.
    const std::size_t at = text.find("\nframe 2 ") + 1;
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    // The three nested searches walk back from the end of the line to the third space from the
    // right. Everything from there on, the last three fields, is replaced, which gives the frame x
    // 11 and y 12.
    line.replace(line.rfind(' ', line.rfind(' ', line.rfind(' ') - 1) - 1), std::string::npos, " 11 12 0");
    text.replace(at, end - at, line);
    Put("e/manifest.txt", Bytes(text.begin(), text.end()));
    const auto before = Snapshot();
    r = Run({"apply", "e", "demo.vkp", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One changed frame gives two lines, the old one and the new one, the latter marked with "+ ".
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(Run({"apply", "e", "demo.vkp"}).status, 0);
    const std::size_t plus = r.out.find("+ ");
    ASSERT_NE(plus, std::string::npos) << r.out;
    // r still holds the output of the dry run, as the apply that followed was not stored. What the
    // preview announced as the new line must now be the line the frames list shows.
    EXPECT_EQ(r.out.substr(plus + 2), ListOf("demo.vkp", ListKind::Frames)[2] + "\n");
    DocumentState doc;
    doc.OpenDocument(work / "demo.vkp");
    EXPECT_EQ(doc.index.frames[2].x, 11);
    EXPECT_EQ(doc.index.frames[2].y, 12);

    // Puts one more cell line at the end of the cells, just before the line that begins with
    // "frames ". Its origin 99 refers to a cell the archive does not have. The text also still
    // holds the earlier edit, which is already in the file.
    text.insert(text.find("\nframes "), "\ncell 99 id 0 flags 0 empty width 0 height 0");
    Put("e/manifest.txt", Bytes(text.begin(), text.end()));
    const Bytes held = Get("demo.vkp");
    r = Run({"apply", "e", "demo.vkp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("manifest.txt, line "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("origin 99 names no cell"), std::string::npos) << r.err;
    // The file keeps the state of the first apply: a manifest with one bad line is refused as a
    // whole.
    EXPECT_EQ(Get("demo.vkp"), held);
}

}  // namespace
}  // namespace vkp
