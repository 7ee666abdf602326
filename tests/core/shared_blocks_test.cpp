// Edits that cost what they change. After an edit the document's index is
// computed from the old one and the edit; over random files and random
// edits it must equal the index read from the new file afresh, and the new
// file must be the same, byte for byte, whether its unchanged blocks were
// shared with the old file or copied. Sharing that the file system refuses
// falls back to the copy; a new file that is not what was written closes
// the document.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/vkp_error.h"
#include "btrfs_folder.h"
#include "document/archive_index.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/patched_copy.h"
#include "document/edit_builders.h"
#include "fault_support.h"
#include "faulty_io.h"
#include "sharing_io.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Random = std::mt19937;
using test::SharingIo;
using test::TempDir;

int Pick(Random& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

Bytes RandomBytes(Random& rng, std::size_t n)
{
    Bytes v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// Cells of 1 byte to a few KiB, so that the files span several blocks and
// edits fall before, across and after block boundaries.
std::int32_t CellSize(Random& rng) { return Pick(rng, 0, 3) == 0 ? 1 : Pick(rng, 1, 5000); }

Bytes RandomFile(Random& rng)
{
    test::VkpBuilder b;
    b.cellSection = {static_cast<std::int32_t>(rng()), 0, static_cast<std::int32_t>(rng())};
    const int cells = Pick(rng, 1, 80);
    for (int i = 0; i < cells; ++i)
        b.AddCell({i, 0, Pick(rng, 0, 300), Pick(rng, 0, 300), Pick(rng, 0, 3)},
                  RandomBytes(rng, static_cast<std::size_t>(CellSize(rng))));
    for (int f = Pick(rng, 0, 6); f > 0; --f) b.AddFrame({f, {}, Pick(rng, 0, cells - 1), Pick(rng, -9, 9), 3, 0});
    for (int c = Pick(rng, 0, 3); c > 0; --c) {
        const int words = Pick(rng, 0, 5);
        b.AddChoreography({c, 4 * (kChoreographyHeaderWords + words), {}, Pick(rng, 1, 4)}, RandomBytes(rng, 4 * std::size_t(words)));
    }
    b.tail = RandomBytes(rng, static_cast<std::size_t>(Pick(rng, 0, 9)));
    return b.Build();
}

// Some cells with new content (of the same size or not), perhaps a new
// trailing word, some frames moved.
DocumentEdit RandomEdit(Random& rng, const ArchiveIndex& index)
{
    DocumentEdit edit;
    const bool sameSize = Pick(rng, 0, 2) == 0;
    for (int k = Pick(rng, 0, 3); k > 0; --k) {
        const int i = Pick(rng, 0, index.CellCount() - 1);
        const std::int32_t size = sameSize ? index.cells[static_cast<std::size_t>(i)].size : CellSize(rng);
        edit.cells[i] = {{i, size, Pick(rng, 0, 300), Pick(rng, 0, 300), Pick(rng, 0, 3)},
                         RandomBytes(rng, static_cast<std::size_t>(size))};
    }
    if (Pick(rng, 0, 3) == 0) edit.cellsTrailing = static_cast<std::int32_t>(rng());
    for (int k = index.FrameCount() > 0 ? Pick(rng, 0, 3) : 0; k > 0; --k) {
        const int f = Pick(rng, 0, index.FrameCount() - 1);
        FrameRecord frame = index.frames[static_cast<std::size_t>(f)];
        frame.x += Pick(rng, 1, 50);
        edit.frames[f] = frame;
    }
    return edit;
}

TEST(IndexFollowsTheEdit, EqualsTheIndexReadAfreshOverRandomFilesAndEdits)
{
    TempDir dir;
    const fs::path copied = dir / "copied.vkp", shared = dir / "shared.vkp";
    Random rng(20261215);
    int trials = 0, sharing = 0;
    for (int file = 0; file < 40; ++file) {
        const Bytes original = RandomFile(rng);
        test::WriteFile(copied, original);
        test::WriteFile(shared, original);
        test::NoFlushIo plainIo;
        SharingIo sharingIo;
        DocumentState plain(plainIo), clone(sharingIo);
        plain.OpenDocument(copied);
        clone.OpenDocument(shared);
        std::vector<DocumentEdit> inverses;
        for (int step = 0; step < 6; ++step, ++trials) {
            SCOPED_TRACE("file " + std::to_string(file) + ", edit " + std::to_string(step));
            const DocumentEdit edit = RandomEdit(rng, plain.index);
            const std::uint64_t before = sharingIo.shared;
            inverses.push_back(ApplyEdit(plain, edit));
            ASSERT_EQ(ApplyEdit(clone, edit), inverses.back());
            sharing += sharingIo.shared > before;
            // Shared or copied, the same bytes; the index as a walk finds it.
            const Bytes now = test::ReadFile(copied);
            ASSERT_EQ(test::ReadFile(shared), now);
            ASSERT_EQ(plain.index, ParseIndex(now));
            ASSERT_EQ(clone.index, plain.index);
            ASSERT_EQ(plain.FileSize(), now.size());
        }
        // Undone in reverse order, the edits give the original file back.
        for (auto it = inverses.rbegin(); it != inverses.rend(); ++it) ApplyEdit(clone, *it);
        ASSERT_EQ(test::ReadFile(shared), original);
        ASSERT_EQ(clone.index, ParseIndex(original));
        // And the document still tells a change by another program.
        test::WriteFile(shared, original);
        DocumentEdit change;
        change.cellsTrailing = MovedWord(clone.index.cellSection.trailing, 1);
        EXPECT_THROW(ApplyEdit(clone, change), FileChangedError);
    }
    EXPECT_GT(sharing, trials / 3);
    std::printf("[  FIGURES ] %d random edits, %d of them sharing blocks\n", trials, sharing);
}

// Frame records of more than one piece of a write or a read back (1 MiB):
// shared or copied, with or without an inverse, the file holds each run of
// changed frames whole and the index follows.
TEST(IndexFollowsTheEdit, RunsOfFramesLongerThanOnePieceAreWrittenAndReadBackWhole)
{
    constexpr int kFrames = 60000;
    const auto frame = [](int f, int shift) { return FrameRecord{f, {f, 2, 3, 4, 5}, f % 3, f + shift, -f, 7}; };
    test::VkpBuilder before, after;
    for (test::VkpBuilder* b : {&before, &after}) b->AddCell({0, 0, 2, 2, 0}, Bytes(3, 9));
    DocumentEdit edit;
    for (int f = 0; f < kFrames; ++f) {
        const bool changed = f < 29000 || f > 29003;  // two runs, each over 1 MiB
        before.AddFrame(frame(f, 0));
        after.AddFrame(frame(f, changed ? 11 : 0));
        if (changed) edit.frames[f] = frame(f, 11);
    }
    TempDir dir;
    for (const bool inverse : {true, false}) {
        test::NoFlushIo plainIo;
        SharingIo sharingIo;
        for (IoOps* io : std::initializer_list<IoOps*>{&plainIo, &sharingIo}) {
            SCOPED_TRACE(std::string(inverse ? "with" : "without") + " an inverse, " +
                         (io == &plainIo ? "copied" : "shared"));
            const fs::path path = dir / "frames.vkp";
            test::WriteFile(path, before.Build());
            DocumentState doc(*io);
            doc.OpenDocument(path);
            const DocumentEdit undo = ApplyEdit(doc, edit, {.inverse = inverse});
            const Bytes now = test::ReadFile(path);
            ASSERT_EQ(now, after.Build());
            EXPECT_EQ(doc.index, ParseIndex(now));
            EXPECT_EQ(undo.frames.size(), inverse ? edit.frames.size() : 0u);
        }
        EXPECT_GT(sharingIo.shared, 0u);
    }
}

TEST(SharedPrefix, IsTheWholeFileOrTheWholeBlocksBeforeTheFirstMove)
{
    auto patch = [](std::uint64_t at, std::uint64_t length, std::size_t size) {
        return Patch{at, length, Bytes(size)};
    };
    struct Case {
        const char* name;
        std::vector<Patch> patches;
        std::uint64_t block, expected;
    };
    const std::vector<Case> cases = {
        {"nothing moves", {patch(0, 44, 44), patch(9000, 40, 40)}, 4096, 20000},
        {"a move in the third block", {patch(9000, 40, 10)}, 4096, 8192},
        {"a move in the first block", {patch(0, 44, 44), patch(100, 40, 10)}, 4096, 0},
        {"a patch across the boundary", {patch(8000, 400, 400), patch(9000, 40, 10)}, 4096, 4096},
        {"a patch ending on the boundary", {patch(8000, 192, 192), patch(9000, 40, 10)}, 4096, 8192},
        {"no usable block size", {patch(9000, 40, 10)}, 0, 8192},
        {"larger blocks", {patch(17000, 40, 10)}, 8192, 16384},
    };
    for (const Case& c : cases) EXPECT_EQ(SharedPrefix(c.patches, 20000, c.block), c.expected) << c.name;
}

// A file of 40 cells of 3000 bytes: some 120 KB.
class SharingTest : public ::testing::Test {
protected:
    SharingTest()
    {
        test::VkpBuilder b;
        Random rng(7);
        for (int i = 0; i < 40; ++i) b.AddCell({i, 0, 50, 60, i % 2}, RandomBytes(rng, 3000));
        for (int f = 0; f < 5; ++f) b.AddFrame({f, {}, f, f, f, 0});
        original = b.Build();
        test::WriteFile(path, original);
    }

    // What the edit writes by the plain copy, and the document's index after it.
    std::pair<Bytes, ArchiveIndex> Expected(const std::function<void(DocumentState&)>& edit)
    {
        test::NoFlushIo io;
        const fs::path other = dir / "expected.vkp";
        test::WriteFile(other, original);
        DocumentState doc(io);
        doc.OpenDocument(other);
        edit(doc);
        return {test::ReadFile(other), doc.index};
    }

    TempDir dir;
    fs::path path = dir / "cells.vkp";
    Bytes original;
};

TEST_F(SharingTest, AnEditWritesWhatItChangesAndSharesTheRest)
{
    struct Case {
        const char* name;
        std::function<void(DocumentState&)> edit;
        std::uint64_t maxWritten;
    };
    const std::vector<Case> cases = {
        {"a frame", [](DocumentState& d) { RewriteFrames(d, 3, 7, -5, 9); }, FrameRecord::kSize},
        // Everything from the block holding cell 38 on moves.
        {"Remove Image of the last cell but one", [](DocumentState& d) { EmptyCell(d, 38); }, 2 * 3020 + 4096 + 300},
    };
    for (const Case& c : cases) {
        test::WriteFile(path, original);
        const auto [bytes, index] = Expected(c.edit);
        SharingIo io;
        DocumentState doc(io);
        doc.OpenDocument(path);
        c.edit(doc);
        EXPECT_EQ(test::ReadFile(path), bytes) << c.name;
        EXPECT_EQ(doc.index, index) << c.name;
        EXPECT_LE(io.written, c.maxWritten) << c.name;
        EXPECT_GE(io.shared + io.written, bytes.size() - c.maxWritten) << c.name;
        EXPECT_EQ(io.fsyncs, 2) << c.name << ": the new file and its folder are flushed";
    }
}

TEST_F(SharingTest, RefusedSharingFallsBackToTheSameCopyAndOtherFailuresChangeNothing)
{
    const auto edit = [](DocumentState& d) { RewriteFrames(d, 1, 2, 3, 4); };
    const auto [expected, index] = Expected(edit);
    for (const int error : {EOPNOTSUPP, EXDEV, EINVAL, ENOTTY, ENOSYS, EBADF, EPERM}) {
        test::WriteFile(path, original);
        SharingIo io;
        io.failErrno = error;
        DocumentState doc(io);
        doc.OpenDocument(path);
        edit(doc);
        EXPECT_EQ(test::ReadFile(path), expected) << std::strerror(error);
        EXPECT_EQ(doc.index, index) << std::strerror(error);
        EXPECT_EQ(io.shared, 0u);
        EXPECT_EQ(io.written, expected.size()) << "copied whole";
    }
    for (const int error : {ENOSPC, EIO, EDQUOT}) {
        test::WriteFile(path, original);
        SharingIo io;
        io.failErrno = error;
        DocumentState doc(io);
        doc.OpenDocument(path);
        try {
            edit(doc);
            ADD_FAILURE() << std::strerror(error) << ": no error";
        } catch (const VkpError& e) {
            EXPECT_NE(std::string(e.what()).find(std::strerror(error)), std::string::npos) << e.what();
        }
        EXPECT_EQ(test::ReadFile(path), original);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2) << "no leftovers";
        EXPECT_TRUE(doc.IsOpen());
        EXPECT_EQ(doc.index, ParseIndex(original));
    }
}

// Puts the new file in place, then spoils it as a faulty disk or another
// program might before the document checks it.
class SpoilingIo : public SharingIo {
public:
    std::function<void(const char*)> spoil;
    int Rename(const char* from, const char* to) override
    {
        const int r = SharingIo::Rename(from, to);
        if (r == 0 && spoil) spoil(to);
        return r;
    }
};

TEST_F(SharingTest, ANewFileThatIsNotWhatWasWrittenClosesTheDocument)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"cut short", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 1); }, "bytes long instead of"},
        {"a changed cell header",
         [](const fs::path& p) {
             Bytes b = test::ReadFile(p);
             b[ParseIndex(b).CellOffset(38) + 8] ^= 1;
             test::WriteFile(p, b);
         },
         "does not hold what was written"},
    };
    for (const Case& c : cases) {
        test::WriteFile(path, original);
        SpoilingIo io;
        io.spoil = [&c](const char* p) { c.spoil(p); };
        DocumentState doc(io);
        test::RecordingObserver observer(doc);
        doc.OpenDocument(path);
        try {
            EmptyCell(doc, 38);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const VkpError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("The change was written"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(doc.IsOpen()) << c.name;
        EXPECT_EQ(observer.heard, (std::vector<std::string>{"opened", "closed"})) << c.name;
    }
}

// On a file system that shares blocks for real.
TEST_F(SharingTest, OnBtrfsEditsShareBlocksAndRefusedSharingGivesTheSameBytes)
{
    test::BtrfsFolder btrfs;
    if (!btrfs.Available()) GTEST_SKIP() << "btrfs not tried: " << btrfs.Why();
    const fs::path there = btrfs.Path() / "cells.vkp";
    struct Case {
        const char* name;
        std::function<void(DocumentState&)> edit;
    };
    const std::vector<Case> cases = {
        {"a frame", [](DocumentState& d) { RewriteFrames(d, 3, 7, -5, 9); }},
        {"Remove Image of the last cell", [](DocumentState& d) { EmptyCell(d, 39); }},
        {"Remove Image of the first cell", [](DocumentState& d) { EmptyCell(d, 0); }},
    };
    for (const Case& c : cases) {
        const auto [expected, index] = Expected(c.edit);
        for (const int refuse : {0, EOPNOTSUPP}) {
            test::WriteFile(there, original);
            test::FaultyIo io;
            io.failCloneErrno = refuse;
            DocumentState doc(io);
            doc.OpenDocument(there);
            c.edit(doc);
            EXPECT_EQ(test::ReadFile(there), expected) << c.name << ", sharing refused: " << refuse;
            EXPECT_EQ(doc.index, index) << c.name;
            doc.RequireUnchanged();
        }
    }
}

}  // namespace
}  // namespace vkp
