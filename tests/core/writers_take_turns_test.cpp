// Two writers of one file: the second waits while the first holds the lock,
// then finds the file changed and refuses, having written nothing; a lock
// held too long by another program ends the wait with a message; and the
// new file is locked from before it takes the name until it is read back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "base/vkp_error.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/edit_builders.h"
#include "document/unique_fd.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a hook just before and just after the rename that puts a new file in place.
class RenameHookIo : public IoOps {
public:
    std::function<void()> beforeRename, afterRename;
    int Rename(const char* from, const char* to) override
    {
        if (beforeRename) std::exchange(beforeRename, nullptr)();
        const int r = IoOps::Rename(from, to);
        if (afterRename) std::exchange(afterRename, nullptr)();
        return r;
    }
};

class WritersTakeTurns : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::VkpBuilder b;
        b.AddEmptyCell(0, 4, 0);
        for (int f = 0; f < 4; ++f) b.AddFrame({f, {}, 0, f, f, 0});
        test::WriteFile(path, b.Build());
    }
    FrameRecord FrameOnDisk(int f) const
    {
        DocumentState doc;
        doc.OpenDocument(path, OpenMode::ReadOnly);
        return doc.index.frames[static_cast<std::size_t>(f)];
    }
    // Another program's lock on the file, as flock takes it.
    UniqueFd LockedElsewhere() const
    {
        UniqueFd fd(DefaultIo(), ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(::flock(fd.Get(), LOCK_EX | LOCK_NB), 0);
        return fd;
    }

    test::TempDir dir;
    fs::path path = dir / "t.vkp";
};

TEST_F(WritersTakeTurns, TheSecondWriterWaitsThenRefusesAndTheFirstChangeStays)
{
    RenameHookIo io;
    DocumentState first(io), second;
    first.OpenDocument(path);
    second.OpenDocument(path);
    std::future<void> secondEdit;
    // While the first holds the lock, just before its rename: the second
    // starts its edit of another frame and has to wait.
    io.beforeRename = [&] {
        secondEdit = std::async(std::launch::async, [&] { RewriteFrames(second, 1, 0, 22, 2); });
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(secondEdit.wait_for(0s), std::future_status::timeout) << "the second writer did not wait";
    };
    RewriteFrames(first, 0, 0, 11, 1);
    try {
        secondEdit.get();
        ADD_FAILURE() << "the second writer overwrote the first one's change";
    } catch (const FileChangedError& e) {
        EXPECT_EQ(std::string(e.what()), path.string() + " was changed by another program since it was opened; open it again");
    }
    EXPECT_EQ(FrameOnDisk(0).x, 11);
    EXPECT_EQ(FrameOnDisk(1).x, 1);
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"t.vkp"});
    // Opened again, the second writer's change joins the first.
    second.OpenDocument(path);
    RewriteFrames(second, 1, 0, 22, 2);
    EXPECT_EQ(FrameOnDisk(0).x, 11);
    EXPECT_EQ(FrameOnDisk(1).x, 22);
}

TEST_F(WritersTakeTurns, ALockHeldTooLongEndsTheWaitWithAMessageAndNothingWritten)
{
    const std::vector<std::uint8_t> before = test::ReadFile(path);
    DocumentState doc;
    doc.OpenDocument(path);
    doc.SetWriterWait(50ms);
    {
        const UniqueFd other = LockedElsewhere();
        try {
            RewriteFrames(doc, 0, 0, 5, 5);
            ADD_FAILURE() << "written under another program's lock";
        } catch (const VkpError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot write " + path.string() +
                                                 ": another program is writing it; nothing was changed, try again later");
        }
        EXPECT_EQ(test::ReadFile(path), before);
        EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"t.vkp"});
    }
    // The lock let go, the same document writes.
    RewriteFrames(doc, 0, 0, 5, 5);
    EXPECT_EQ(FrameOnDisk(0).x, 5);
}

TEST_F(WritersTakeTurns, TheNewFileIsLockedUntilItIsReadBackAndReadersNeverWait)
{
    RenameHookIo io;
    DocumentState doc(io);
    doc.OpenDocument(path);
    int lockedAfterRename = -1;
    io.afterRename = [&] {
        // A writer that opens the file by its name now waits.
        const UniqueFd fresh(DefaultIo(), ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        lockedAfterRename = ::flock(fresh.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        // A reader does not.
        DocumentState reader;
        reader.OpenDocument(path, OpenMode::ReadOnly);
        EXPECT_EQ(reader.index.frames[0].x, 9);
    };
    RewriteFrames(doc, 0, 0, 9, 9);
    EXPECT_EQ(lockedAfterRename, 1);
    // And it is let go afterwards.
    const UniqueFd after = LockedElsewhere();
}

}  // namespace
}  // namespace vkp
