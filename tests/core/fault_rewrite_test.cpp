// Rewrites that are cut short. A child process runs Change Image, Remove
// Image or a frame rewrite on the demo file and kills itself right after one
// step of it (a write, a copy, a flush or a rename), for every step in turn;
// the file must then hold, byte for byte, the old content or the new. The
// same harness catches a rewrite that truncates and writes in place. And a
// disk that fails any one step leaves the file as it was. All of it on the
// temporary folder's file system and, run as root, on a btrfs image where
// the rewrites share blocks with the old file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "document/archive_index.h"
#include "document/document_state.h"
#include "document/edit_builders.h"
#include "document/unique_fd.h"
#include "base/vkp_error.h"
#include "bitmap_fixture.h"
#include "btrfs_folder.h"
#include "document/cell_files.h"
#include "fault_support.h"
#include "faulty_io.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using test::SteppingIo;
using Bytes = std::vector<std::uint8_t>;

// An edit of the file at a path, made through the given I/O.
using Edit = std::function<void(IoOps&, const fs::path&)>;

struct Operation {
    const char* name;
    Edit run;
};

// Runs one of the editor's commands on a freshly opened document.
Edit OnDocument(std::function<void(DocumentState&)> command)
{
    return [command](IoOps& io, const fs::path& path) {
        DocumentState doc(io);
        doc.OpenDocument(path);
        command(doc);
    };
}

// The wrong way, for the harness to catch: empty the file, then write the
// new content into it.
void RewriteInPlace(IoOps& io, const fs::path& path, const Bytes& content)
{
    UniqueFd fd(io, io.Open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0));
    if (!fd.Valid()) throw VkpError("cannot open " + path.string());
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = io.Write(fd.Get(), content.data() + done, content.size() - done);
        if (n <= 0) throw VkpError("cannot write " + path.string());
        done += static_cast<std::size_t>(n);
    }
    if (io.Fsync(fd.Get()) != 0) throw VkpError("cannot flush " + path.string());
}

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Where the file lies: the temporary folder's file system, or a btrfs image
// where the rewrite shares blocks with the old file (only as root).
enum class Where { Local, Btrfs };

class InterruptedRewrite : public ::testing::TestWithParam<Where> {
protected:
    void SetUp() override
    {
        if (GetParam() == Where::Btrfs) {
            btrfs.emplace();
            if (!btrfs->Available()) GTEST_SKIP() << "not run on btrfs: " << btrfs->Why();
            folder = btrfs->Path() / "archive";
            path = folder / "demo.vkp";
            // Larger than the demo file, so that the edits share whole
            // blocks before the cell they change.
            test::VkpBuilder b;
            std::mt19937 rng(5);
            for (int i = 0; i < 12; ++i) {
                std::vector<std::uint8_t> data(1500);
                for (auto& x : data) x = static_cast<std::uint8_t>(rng());
                b.AddCell({i, 0, 30, 40, i % 2}, std::move(data));
            }
            for (int f = 0; f < 6; ++f) b.AddFrame({f, {}, f, f, f, 0});
            demo = b.Build();
        } else {
            demo = test::DemoFileBytes();
        }
        const ArchiveIndex index = ParseIndex(demo);
        // Small enough pieces that each rewrite takes dozens of steps.
        chunk = std::max<std::size_t>(16, demo.size() / 40);
        fs::create_directory(folder);
        test::WriteFile(bitmap, test::BitmapFileOf(test::RandomPicture(23, 17, 7)));

        // A column-major picture cell, a row-major one, and a frame.
        for (int i = 0; i < index.CellCount(); ++i) {
            const CellHeader& c = index.cells[static_cast<std::size_t>(i)];
            if (IsEmptyCell(c)) continue;
            (IsColumnMajor(c.flags) ? columnCell : rowCell) = i;
        }
        frame = index.FrameCount() / 2;
        ops = {
            {"Change Image", OnDocument([this](DocumentState& d) {
                 ChangeCellImage(d, columnCell, bitmap);
             })},
            {"Remove Image", OnDocument([this](DocumentState& d) { EmptyCell(d, rowCell); })},
            {"Frame rewrite",
             OnDocument([this](DocumentState& d) { RewriteFrames(d, frame, 1, -33, 44); })},
        };
    }

    void Restore()
    {
        for (const auto& name : FolderEntries(folder)) fs::remove(folder / name);
        test::WriteFile(path, demo);
    }

    // The edit run to its end: the new content and the steps it took.
    std::pair<Bytes, std::vector<SteppingIo::Kind>> RunWhole(const Edit& edit)
    {
        Restore();
        SteppingIo io;
        io.chunk = chunk;
        edit(io, path);
        Bytes after = test::ReadFile(path);
        Restore();
        return {after, io.steps};
    }

    struct Trials {
        int killed = 0, old = 0, fresh = 0, torn = 0, leftovers = 0;
    };

    // Kills a child running the edit right after each of its steps in turn.
    Trials KillAfterEachStep(const Operation& op, const Bytes& expected, std::size_t stepCount)
    {
        Trials t;
        for (std::size_t n = 0; n < stepCount; ++n) {
            Restore();
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0) {
                int code = 1;  // ran to its end: the kill did not come
                try {
                    SteppingIo io;
                    io.chunk = chunk;
                    io.killAfter = static_cast<long>(n);
                    op.run(io, path);
                } catch (...) {
                    code = 2;
                }
                ::_exit(code);
            }
            EXPECT_GT(pid, 0);
            int status = 0;
            EXPECT_EQ(::waitpid(pid, &status, 0), pid);
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            EXPECT_TRUE(killed) << op.name << ": step " << n << " of " << stepCount << ", status " << status;
            if (!killed) continue;
            ++t.killed;
            const Bytes now = test::ReadFile(path);
            if (now == demo) {
                ++t.old;
            } else if (now == expected) {
                ++t.fresh;
            } else {
                ++t.torn;
            }
            t.leftovers += static_cast<int>(FolderEntries(folder).size()) - 1;
        }
        Restore();
        return t;
    }

    Bytes demo;
    std::size_t chunk = 0;
    test::TempDir dir;
    std::optional<test::BtrfsFolder> btrfs;
    fs::path folder = dir / "archive";
    fs::path path = folder / "demo.vkp";
    fs::path bitmap = dir / "picture.bmp";
    int columnCell = -1, rowCell = -1, frame = 0;
    std::vector<Operation> ops;
};

TEST_P(InterruptedRewrite, AKillAtAnyStepLeavesTheOldFileOrTheNew)
{
    int trials = 0;
    for (const Operation& op : ops) {
        const auto [expected, steps] = RunWhole(op.run);
        ASSERT_NE(expected, demo) << op.name;
        const auto rename = std::find(steps.begin(), steps.end(), SteppingIo::Kind::Rename);
        ASSERT_NE(rename, steps.end()) << op.name;
        const auto beforeRename = static_cast<int>(rename - steps.begin());

        const Trials t = KillAfterEachStep(op, expected, steps.size());
        EXPECT_EQ(t.killed, static_cast<int>(steps.size())) << op.name;
        EXPECT_EQ(t.torn, 0) << op.name;
        // Killed before the rename, the old content; after it, the new.
        EXPECT_EQ(t.old, beforeRename) << op.name;
        EXPECT_EQ(t.fresh, t.killed - beforeRename) << op.name;
        trials += t.killed;
        std::printf("[  FIGURES ] %s: %d kill trials (%d old, %d new, %d torn; %d temporary files left)\n", op.name,
                    t.killed, t.old, t.fresh, t.torn, t.leftovers);
    }
    // Sharing blocks takes far fewer steps than copying them.
    EXPECT_GE(trials, GetParam() == Where::Btrfs ? 25 : 100);
    std::printf("[  FIGURES ] kill trials in all: %d\n", trials);
}

TEST_P(InterruptedRewrite, TheHarnessCatchesARewriteInPlace)
{
    const auto [expected, steps] = RunWhole(ops[1].run);
    const Operation inPlace{"Truncate and write",
                            [&expected = expected](IoOps& io, const fs::path& p) { RewriteInPlace(io, p, expected); }};
    const auto [same, inPlaceSteps] = RunWhole(inPlace.run);
    ASSERT_EQ(same, expected);
    const Trials t = KillAfterEachStep(inPlace, expected, inPlaceSteps.size());
    EXPECT_EQ(t.killed, static_cast<int>(inPlaceSteps.size()));
    EXPECT_GT(t.torn, 0) << "the harness did not notice a file cut short";
    std::printf("[  FIGURES ] truncate-and-write: %d kill trials, %d torn files\n", t.killed, t.torn);
}

TEST_P(InterruptedRewrite, AFailureAtAnyStepLeavesTheFileAsItWas)
{
    int injected = 0;
    for (const Operation& op : ops) {
        const auto [expected, steps] = RunWhole(op.run);
        const long rename = std::find(steps.begin(), steps.end(), SteppingIo::Kind::Rename) - steps.begin();
        for (std::size_t n = 0; n < steps.size(); ++n) {
            SCOPED_TRACE(std::string(op.name) + ": step " + std::to_string(n) + " (" +
                         static_cast<char>(steps[n]) + ") fails");
            Restore();
            SteppingIo io;
            io.chunk = chunk;
            io.failAt = static_cast<long>(n);
            bool failed = false;
            try {
                op.run(io, path);
            } catch (const VkpError& e) {
                failed = true;
                EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
            }
            ++injected;
            if (static_cast<long>(n) <= rename) {
                // Up to the rename every failure is reported and changes nothing.
                EXPECT_TRUE(failed);
                EXPECT_EQ(test::ReadFile(path), demo);
            } else {
                // Only the flush of the folder comes after it; the new file is in place.
                EXPECT_FALSE(failed);
                EXPECT_EQ(test::ReadFile(path), expected);
            }
            EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"demo.vkp"});
            if (HasFailure()) return;
        }
    }
    std::printf("[  FIGURES ] failures injected into rewrites: %d\n", injected);
}

// Where the kernel cannot copy between the old file and the new (another
// file system, an old kernel, a mount without the call, a sandbox that
// filters it), the unchanged stretches are read and written instead, to the
// same bytes. Any other error of the copy is a failure that names the file
// and leaves it as it was. (On btrfs an edit that moves nothing shares the
// whole file and copies nothing: it has nothing to fail.)
TEST_P(InterruptedRewrite, WithoutTheKernelsCopyRewritesWriteTheSameBytes)
{
    struct Case {
        int error;
        bool fallsBack;
    };
    const Case cases[] = {{EXDEV, true}, {ENOSYS, true}, {EOPNOTSUPP, true}, {EINVAL, true}, {EBADF, true},
                          {EPERM, true}, {EIO, false},   {ENOSPC, false},    {EFBIG, false}};
    int copying = 0;
    for (const Operation& op : ops) {
        Restore();
        op.run(DefaultIo(), path);
        const Bytes expected = test::ReadFile(path);
        ASSERT_NE(expected, demo) << op.name;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ", the copy fails with " + std::strerror(c.error));
            Restore();
            test::FaultyIo io;
            io.copyErrno = c.error;
            bool failed = false;
            try {
                op.run(io, path);
            } catch (const VkpError& e) {
                failed = true;
                EXPECT_NE(std::string(e.what()).find("Cannot write the new content of " + path.string() + ": " +
                                                     std::strerror(c.error)),
                          std::string::npos)
                    << e.what();
            }
            const bool copied = io.copies > 0;
            copying += copied;
            EXPECT_EQ(failed, copied && !c.fallsBack);
            EXPECT_EQ(test::ReadFile(path), failed ? demo : expected);
            EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"demo.vkp"});
        }
    }
    EXPECT_GE(copying, static_cast<int>(std::size(cases))) << "no edit asked the kernel to copy";
    Restore();
}

INSTANTIATE_TEST_SUITE_P(OnEachFileSystem, InterruptedRewrite, ::testing::Values(Where::Local, Where::Btrfs),
                         [](const ::testing::TestParamInfo<Where>& info) {
                             return info.param == Where::Btrfs ? "Btrfs" : "Local";
                         });

}  // namespace
}  // namespace vkp
