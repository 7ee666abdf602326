#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "document/atomic_file.h"
#include "document/unique_fd.h"
#include "base/vkp_error.h"
#include "faulty_io.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const fs::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

class AtomicFileTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path target = dir / "a.vkp";
    std::vector<std::uint8_t> old{1, 2, 3};
};

TEST_F(AtomicFileTest, NothingChangesUntilCommitThenTheNewContentIsInPlace)
{
    test::WriteFile(target, old);
    const std::vector<std::uint8_t> source = {10, 11, 12, 13, 14, 15, 16, 17};
    test::WriteFile(dir / "source", source);
    UniqueFd in(DefaultIo(), ::open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(in.Valid());
    {
        AtomicFileWriter writer(DefaultIo(), target);
        writer.Write(std::vector<std::uint8_t>{0xAA, 0xBB});
        writer.CopyFrom(in.Get(), 3, 4);
        writer.Write(std::vector<std::uint8_t>{0xCC});
        EXPECT_EQ(writer.BytesWritten(), 7u);

        // The new content waits beside the target, private to its owner.
        const auto entries = FolderEntries(dir.Path());
        ASSERT_EQ(entries.size(), 3u);
        const std::string temp = entries[0];
        EXPECT_EQ(temp.rfind(".a.vkp.", 0), 0u) << temp;
        EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp");
        EXPECT_EQ(ModeOf(dir / temp), 0600u);
        EXPECT_EQ(test::ReadFile(target), old);

        writer.Commit(0640);
    }
    EXPECT_EQ(test::ReadFile(target), (std::vector<std::uint8_t>{0xAA, 0xBB, 13, 14, 15, 16, 0xCC}));
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"a.vkp", "source"}));
}

TEST_F(AtomicFileTest, WithoutAModeTheFileGetsTheUsualModeOfANewFile)
{
    const mode_t mask = ::umask(027);
    {
        AtomicFileWriter writer(DefaultIo(), target);
        writer.Write(old);
        writer.Commit();
    }
    ::umask(mask);
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(test::ReadFile(target), old);
}

TEST_F(AtomicFileTest, AnUncommittedWriterLeavesNothingBehind)
{
    test::WriteFile(target, old);
    {
        AtomicFileWriter writer(DefaultIo(), target);
        writer.Write(std::vector<std::uint8_t>(1000, 7));
    }
    EXPECT_EQ(test::ReadFile(target), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"a.vkp"});
}

TEST_F(AtomicFileTest, ASourceThatEndsEarlyIsAFailure)
{
    test::WriteFile(dir / "source", std::vector<std::uint8_t>(10, 1));
    UniqueFd in(DefaultIo(), ::open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC));
    AtomicFileWriter writer(DefaultIo(), target);
    EXPECT_THROW(writer.CopyFrom(in.Get(), 4, 7), VkpError);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"source"});
    // A failed writer takes nothing more.
    EXPECT_THROW(writer.Write(old), VkpError);
    EXPECT_THROW(writer.Commit(), VkpError);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(AtomicFileTest, FailuresNameTheTargetAndWhatFailed)
{
    struct Case {
        const char* what;
        void (*arm)(test::FaultyIo&);
    };
    const Case cases[] = {
        {"Cannot write the new content of", [](test::FaultyIo& io) { io.failWriteAt = 0; }},
        {"Cannot flush the new content of", [](test::FaultyIo& io) { io.failFsyncAt = 0; }},
        {"Cannot put the new content of", [](test::FaultyIo& io) { io.failRenameAt = 0; }},
        {"Cannot create a new file beside", [](test::FaultyIo& io) { io.failCreateErrno = EROFS; }},
    };
    test::WriteFile(target, old);
    for (const Case& c : cases) {
        test::FaultyIo io;
        c.arm(io);
        try {
            AtomicFileWriter writer(io, target);
            writer.Write(std::vector<std::uint8_t>{9, 9});
            writer.Commit();
            ADD_FAILURE() << c.what;
        } catch (const VkpError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(std::string(c.what) + " " + target.string(), 0), 0u) << message;
        }
        EXPECT_EQ(test::ReadFile(target), old) << c.what;
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"a.vkp"}) << c.what;
    }
}

TEST_F(AtomicFileTest, ALinkAtTheTargetIsReplacedNotWrittenThrough)
{
    const auto victim = dir / "victim";
    test::WriteFile(victim, old);
    fs::create_symlink(victim, target);
    {
        AtomicFileWriter writer(DefaultIo(), target);
        writer.Write(std::vector<std::uint8_t>{4, 5});
        writer.Commit();
    }
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(test::ReadFile(target), (std::vector<std::uint8_t>{4, 5}));
    EXPECT_EQ(test::ReadFile(victim), old);
}

}  // namespace
}  // namespace vkp
