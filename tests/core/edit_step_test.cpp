// Steps of the undo history: crossed back and forth in any order they give
// the file byte for byte as it was at each point; a file that another
// program changed is never written over, even when its size and times came
// out the same; a failed crossing leaves file and step as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "base/vkp_error.h"
#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/content_fingerprint.h"
#include "document/document_state.h"
#include "document/edit_step.h"
#include "document/edit_builders.h"
#include "examples/demo_archive.h"
#include "faulty_io.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A file system whose time stamps do not tell changes apart (coarse or
// frozen clocks): only identity and size are left to the stat check.
class FrozenClockIo : public test::FaultyIo {
public:
    int Fstat(int fd, struct stat* st) override { return Frozen(FaultyIo::Fstat(fd, st), st); }
    int Stat(const char* path, struct stat* st) override { return Frozen(FaultyIo::Stat(path, st), st); }

private:
    static int Frozen(int result, struct stat* st)
    {
        st->st_mtim = {};
        st->st_ctim = {};
        return result;
    }
};

// Writes bytes over the file in place (same file, same size), as an
// editor that saves in place does.
void WriteInPlace(const fs::path& path, const Bytes& bytes)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.flush());
}

class EditStepTest : public ::testing::Test {
protected:
    // The I/O the document goes through, kept by the fixture so that it
    // outlives the document, whose file is closed through it.
    template <typename Io>
    Io& UseIo()
    {
        auto owned = std::make_unique<Io>();
        Io& io = *owned;
        io_ = std::move(owned);
        return io;
    }
    void Open(IoOps& io)
    {
        WriteFile(path, BuildDemoArchive());
        doc = std::make_unique<DocumentState>(io);
        doc->OpenDocument(path);
    }
    int FirstCell(bool empty) const
    {
        for (int i = 0; i < doc->index.CellCount(); ++i)
            if ((doc->index.cells[static_cast<std::size_t>(i)].size == kEmptyCellSize) == empty) return i;
        ADD_FAILURE() << "no such cell";
        return 0;
    }
    DocumentEdit NewImage(int i, std::uint32_t seed) const
    {
        return ReplaceCellEdit(*doc, i, PackCell(test::BitmapFileOf(test::RandomPicture(7, 5, seed)), i, 0));
    }

    TempDir dir;
    fs::path path = dir / "demo.vkp";
    std::unique_ptr<IoOps> io_;
    std::unique_ptr<DocumentState> doc;
};

TEST_F(EditStepTest, CrossingInAnyOrderGivesTheFileOfEachPoint)
{
    auto& io = UseIo<test::FaultyIo>();
    Open(io);
    const int full = FirstCell(false), empty = FirstCell(true);
    std::vector<Bytes> points{ReadFile(path)};
    std::vector<EditStep> steps;
    auto edit = [&](const DocumentEdit& e) {
        steps.push_back(EditStep::Apply(*doc, e));
        ASSERT_FALSE(steps.back().Empty());
        points.push_back(ReadFile(path));
    };
    edit(NewImage(full, 1));                // the cell grows or shrinks: offsets move
    edit(EmptyCellEdit(*doc, full + 1));    // the trailing word moves too
    edit(SetFrameEdit(*doc, 1, empty, -3, 9));
    edit(NewImage(full, 2));                // the same cell again
    edit(NewImage(empty, 3).Then(SetFrameEdit(*doc, 0, 2, 1, 1)));  // a batch: one step

    // The history's place goes down and up; at each place the file is the
    // one it was there.
    std::size_t place = steps.size();
    std::mt19937 rng(5);
    for (int move = 0; move < 40; ++move) {
        const bool undo = place == steps.size() || (place > 0 && rng() % 2 == 0);
        if (undo)
            steps[--place].Cross(*doc);
        else
            steps[place++].Cross(*doc);
        ASSERT_EQ(ReadFile(path), points[place]) << "after move " << move << " at place " << place;
    }
    while (place > 0) steps[--place].Cross(*doc);
    EXPECT_EQ(ReadFile(path), points[0]);
    // The history keeps what the edits replaced, not whole files.
    for (const EditStep& step : steps) EXPECT_LT(step.StoredBytes(), 4096u);

    // A step that changes nothing is empty.
    EXPECT_TRUE(EditStep::Apply(*doc, EmptyCellEdit(*doc, empty)).Empty());
}

TEST_F(EditStepTest, AFileChangedByAnotherProgramIsNeverWrittenOver)
{
    // With frozen clocks only the content tells the change: the size and
    // the identity stay.
    auto& io = UseIo<FrozenClockIo>();
    Open(io);
    const int full = FirstCell(false);
    EditStep step = EditStep::Apply(*doc, NewImage(full, 7));

    const struct {
        const char* what;
        std::uint64_t at;  // a byte the other program changes in place
    } changes[] = {
        {"a byte of the cell the undo restores", doc->index.CellOffset(static_cast<std::size_t>(full)) + CellHeader::kSize + 1},
        {"a byte of the file header", 5},
        {"a byte of the cell's header", doc->index.CellOffset(static_cast<std::size_t>(full)) + 9},
    };
    const Bytes ours = ReadFile(path);
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        Bytes theirs = ours;
        theirs[change.at] ^= 0x5a;
        WriteInPlace(path, theirs);
        EXPECT_THROW(step.Cross(*doc), FileChangedError);
        EXPECT_EQ(ReadFile(path), theirs);
        // Put back, the file is ours again and the step still crosses.
        WriteInPlace(path, ours);
    }
    step.Cross(*doc);
    EXPECT_EQ(ReadFile(path), BuildDemoArchive());

    // An edit on a changed file is refused before anything is written.
    Bytes theirs = ReadFile(path);
    theirs[doc->index.framesSectionAt + SectionHeader::kSize + 4] ^= 1;
    WriteInPlace(path, theirs);
    EXPECT_THROW(EditStep::Apply(*doc, SetFrameEdit(*doc, 0, 1, 2, 3)), FileChangedError);
    EXPECT_EQ(ReadFile(path), theirs);
}

TEST_F(EditStepTest, AFailedCrossingLeavesFileAndStepAsTheyWereAndCanBeRetried)
{
    auto& io = UseIo<test::FaultyIo>();
    Open(io);
    const int full = FirstCell(false);
    EditStep step = EditStep::Apply(*doc, EmptyCellEdit(*doc, full));
    const Bytes emptied = ReadFile(path);
    const DocumentEdit held = step.Held();

    io.failRenameAt = io.renames;
    EXPECT_THROW(step.Cross(*doc), VkpError);
    EXPECT_EQ(ReadFile(path), emptied);
    EXPECT_EQ(step.Held(), held);
    io.failWriteAt = io.writes;
    EXPECT_THROW(step.Cross(*doc), VkpError);
    EXPECT_EQ(ReadFile(path), emptied);

    step.Cross(*doc);
    EXPECT_EQ(ReadFile(path), BuildDemoArchive());
    step.Cross(*doc);
    EXPECT_EQ(ReadFile(path), emptied);
}

}  // namespace
}  // namespace vkp
