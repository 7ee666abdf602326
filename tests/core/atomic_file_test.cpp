/*
 * Checks that new content reaches a file whole or not at all. An AtomicFileWriter gathers bytes,
 * from Write and from CopyFrom on an open descriptor, in a temporary file beside the target;
 * Commit then gives that file its permissions and renames it over the target. A writer that fails
 * or is dropped without a commit must take its temporary file away. DefaultIo serves the ordinary
 * runs, and a FaultyIo stands in where a system call has to be refused. The tests compare the
 * target's bytes and list the folder, because a leftover temporary file shows only there.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Sorted, because the order of a directory listing is unspecified. A temporary name begins with a
// dot and so comes before the names that begin with a letter.
std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The mask drops the file type and keeps the permission and special bits. A path that cannot be
// looked up gives 0, which matches no mode expected here.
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
        // Four bytes from offset 3 of the source are 13 to 16; with the two bytes before and the
        // one after, that makes seven.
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
    // The umask belongs to the whole process, so the old one is put back after the commit. With
    // 027 the usual 0666 becomes 0640.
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
    // Seven bytes from offset 4 would need a source of 11, and it has 10. The folder is listed
    // while the writer is still alive, so the temporary file must go at the failure itself, not in
    // the destructor.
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
        // Only the refusals of file systems that keep no permissions are let pass.
        {"Cannot set the permissions of the new content of", [](test::FaultyIo& io) { io.chmodErrno = EIO; }},
    };
    test::WriteFile(target, old);
    for (const Case& c : cases) {
        // Each row gets a new FaultyIo, so no armed fault carries over to the next. The writer is
        // built inside the try because a refused creation is thrown by its constructor, and
        // leaving the try ends the writer before the folder is listed.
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

// Copied by reading and writing (the kernel's copy unavailable), a stretch
// longer than the copy buffer and not a multiple of it arrives whole.
TEST_F(AtomicFileTest, ACopyWithoutTheKernelsHelpCarriesEveryByte)
{
    std::vector<std::uint8_t> source((std::size_t(3) << 20) + 4099);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 131 + (i >> 11));
    test::WriteFile(dir / "source", source);
    UniqueFd in(DefaultIo(), ::open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC));
    test::FaultyIo io;
    // EXDEV is what the kernel's copy gives when it cannot work between two file systems, and it
    // must send the writer to plain reads and writes instead of failing.
    io.copyErrno = EXDEV;
    AtomicFileWriter writer(io, target);
    // The copy starts at byte 7 and ends at 7 + (size - 9) = size - 2, so two bytes at the end
    // stay out. That is 3149818 bytes, a little over 3 MiB.
    writer.CopyFrom(in.Get(), 7, source.size() - 9);
    EXPECT_EQ(writer.BytesWritten(), source.size() - 9);
    writer.Commit();
    EXPECT_EQ(test::ReadFile(target), std::vector<std::uint8_t>(source.begin() + 7, source.end() - 2));
    EXPECT_GT(io.writes, 3);  // one write per buffer, at least
}

// FAT, SMB and FUSE mounts that cannot keep permissions refuse to set them:
// the new file is put in place with the mount's permissions, and where a
// mode was asked for, a warning says it was not kept. (Other failures to set
// them fail: a row of the table above.)
TEST_F(AtomicFileTest, PermissionsTheFileSystemRefusesToSetAreAWarning)
{
    for (const int error : {EPERM, EOPNOTSUPP, ENOSYS}) {
        SCOPED_TRACE(std::strerror(error));
        test::WriteFile(target, old);
        // Commit(original) asks for the mode of the file being replaced, so it is set to a known
        // 0640 here, whatever the umask made it.
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        struct stat original {};
        ASSERT_EQ(::stat(target.c_str(), &original), 0);
        test::FaultyIo io;
        io.chmodErrno = error;
        std::vector<std::string> warnings;
        const std::vector<std::uint8_t> fresh{4, 5, 6};
        AtomicFileWriter writer(io, target, [&](const std::string& w) { warnings.push_back(w); });
        writer.Write(fresh);
        writer.Commit(original);
        EXPECT_EQ(test::ReadFile(target), fresh);
        EXPECT_EQ(ModeOf(target), 0600u);  // what the new file had
        EXPECT_EQ(warnings, std::vector<std::string>{target.string() +
                                                      " has the permissions its file system gives new files, "
                                                      "not 0640 (" +
                                                      std::strerror(error) + ")"});
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"a.vkp"});
    }

    // A file without a mode asked for has what its file system gives: nothing to say.
    test::FaultyIo io;
    io.chmodErrno = EPERM;
    std::vector<std::string> warnings;
    AtomicFileWriter writer(io, dir / "new.bmp", [&](const std::string& w) { warnings.push_back(w); });
    writer.Write(old);
    writer.Commit();
    EXPECT_EQ(test::ReadFile(dir / "new.bmp"), old);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(AtomicFileTest, ALinkAtTheTargetIsReplacedNotWrittenThrough)
{
    const auto victim = dir / "victim";
    test::WriteFile(victim, old);
    // A rename onto a link replaces the link itself, whereas opening the target for writing would
    // follow it and change victim.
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
