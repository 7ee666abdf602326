// ReadIndex walks an open file with small positioned reads; it must find
// exactly what ParseIndex finds in the same bytes held in memory.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "document/archive_index.h"
#include "document/unique_fd.h"
#include "base/vkp_error.h"
#include "test_support.h"

namespace vkp {
namespace {

using test::TempDir;
using test::VkpBuilder;

// Records of every kind around the 256-byte read window: runs of tiny cells
// that share a read, cells just under and over the window, a header cut by
// the window's end, frames read many at a time, a payload too large for the
// window, and bytes after the last record.
std::vector<std::uint8_t> WindowTestFile()
{
    VkpBuilder b;
    for (int i = 0; i < 60; ++i) b.AddEmptyCell(i, i, i % 2);
    for (const std::size_t size : {200, 233, 234, 235, 236, 255, 256, 257, 1000, 3000})
        b.AddCell({7, 0, 1, 1, 0}, std::vector<std::uint8_t>(size, 0xAB));
    for (int i = 0; i < 57; ++i) b.AddEmptyCell(i);
    for (int i = 0; i < 70; ++i) {
        FrameRecord f;
        f.id = i;
        f.cell = i;
        f.x = -i;
        b.AddFrame(f);
    }
    for (const std::int32_t size : {28, 36, 4 * (7 + 600), 3, 64}) {
        ChoreographyHeader c;
        c.size = size;
        std::vector<std::uint8_t> payload(static_cast<std::size_t>(ChoreographyPayloadWords(size)) * 4);
        for (std::size_t k = 0; k < payload.size(); ++k) payload[k] = static_cast<std::uint8_t>(k * 7 + 1);
        b.AddChoreography(c, payload);
    }
    b.tail.assign(5000, 0xEE);
    return b.Build();
}

template <class T>
std::vector<std::vector<std::uint8_t>> Encoded(const std::vector<T>& records)
{
    std::vector<std::vector<std::uint8_t>> out;
    for (const T& r : records) {
        const auto bytes = Encode(r);
        out.emplace_back(bytes.begin(), bytes.end());
    }
    return out;
}

void ExpectSameIndex(const ArchiveIndex& a, const ArchiveIndex& b)
{
    EXPECT_EQ(Encode(a.fileHeader), Encode(b.fileHeader));
    EXPECT_EQ(Encode(a.cellSection), Encode(b.cellSection));
    EXPECT_EQ(Encode(a.frameSection), Encode(b.frameSection));
    EXPECT_EQ(Encode(a.choreographySection), Encode(b.choreographySection));
    EXPECT_EQ(Encoded(a.cells), Encoded(b.cells));
    EXPECT_EQ(Encoded(a.frames), Encoded(b.frames));
    EXPECT_EQ(Encoded(a.choreography), Encoded(b.choreography));
    EXPECT_EQ(a.payloads, b.payloads);
    EXPECT_EQ(a.cellMarks, b.cellMarks);
    EXPECT_EQ(a.framesSectionAt, b.framesSectionAt);
    EXPECT_EQ(a.choreographySectionAt, b.choreographySectionAt);
    EXPECT_EQ(a.endOfRecords, b.endOfRecords);
}

// Reads through the real calls, failing the Nth positioned read.
class FailingReadIo : public IoOps {
public:
    int failReadAt = -1;
    int reads = 0;
    ssize_t Pread(int fd, void* buf, std::size_t len, off_t offset) override
    {
        if (reads++ == failReadAt) {
            errno = EIO;
            return -1;
        }
        return IoOps::Pread(fd, buf, len, offset);
    }
};

class ReadIndexTest : public ::testing::Test {
protected:
    UniqueFd OpenWritten(const std::vector<std::uint8_t>& bytes, const std::string& name = "a.vkp")
    {
        test::WriteFile(dir / name, bytes);
        return UniqueFd(io, io.Open((dir / name).c_str(), O_RDONLY, 0));
    }

    TempDir dir;
    FailingReadIo io;
};

TEST_F(ReadIndexTest, FindsWhatTheWalkInMemoryFinds)
{
    const auto file = WindowTestFile();
    const ArchiveIndex expected = ParseIndex(file);
    ASSERT_EQ(expected.CellCount(), 127);
    UniqueFd fd = OpenWritten(file);
    ExpectSameIndex(ReadIndex(io, fd.Get(), file.size()), expected);
    // Far fewer reads than records: tiny cells and frames share them.
    EXPECT_LT(io.reads, 100);

    // Every cut of the file is refused at the same place with the same words.
    for (std::size_t length = 0; length < file.size(); length += 97) {
        const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        std::string inMemory, fromFile;
        try {
            (void)ParseIndex(cut);
        } catch (const VkpError& e) {
            inMemory = e.what();
        }
        try {
            (void)ReadIndex(io, fd.Get(), length);
        } catch (const VkpError& e) {
            fromFile = e.what();
        }
        EXPECT_EQ(fromFile, inMemory) << "length " << length;
    }
}

TEST_F(ReadIndexTest, AFailedOrShortReadIsReportedWithItsOffset)
{
    const auto file = WindowTestFile();
    UniqueFd fd = OpenWritten(file);
    io.failReadAt = 1;
    try {
        (void)ReadIndex(io, fd.Get(), file.size());
        ADD_FAILURE() << "a failed read went unnoticed";
    } catch (const VkpError& e) {
        EXPECT_NE(std::string(e.what()).find(std::strerror(EIO)), std::string::npos) << e.what();
        EXPECT_TRUE(e.offset().has_value());
    }

    // The file became shorter than the length it had when it was opened.
    io.failReadAt = -1;
    UniqueFd half = OpenWritten(std::vector<std::uint8_t>(file.begin(), file.begin() + 3000));
    try {
        (void)ReadIndex(io, half.Get(), file.size());
        ADD_FAILURE() << "a short file went unnoticed";
    } catch (const VkpError& e) {
        EXPECT_NE(std::string(e.what()).find("ended early"), std::string::npos) << e.what();
    }
}

// Cells far smaller than a read: the walk reads ahead in large windows and
// walks inside them, so a file of many tiny cells costs a handful of reads,
// not one per cell, and still finds exactly what the walk in memory finds.
TEST_F(ReadIndexTest, TinyCellsAreWalkedInsideLargeReads)
{
    VkpBuilder b;
    for (int i = 0; i < 20000; ++i)
        b.AddCell({i, 0, 3, 2, i % 2}, std::vector<std::uint8_t>(static_cast<std::size_t>(20 + i % 90), 0x5A));
    b.AddCell({7, 0, 9, 9, 0}, std::vector<std::uint8_t>(50000, 0x11));  // a large one among them
    for (int i = 0; i < 100; ++i) b.AddEmptyCell(i);
    const auto file = b.Build();
    ASSERT_GT(file.size(), std::size_t(1) << 20);
    UniqueFd fd = OpenWritten(file);
    ExpectSameIndex(ReadIndex(io, fd.Get(), file.size()), ParseIndex(file));
    EXPECT_LT(io.reads, 20);
}

// Fails every positioned read that reaches byte failAt or beyond (whichever
// thread makes it), and notes reads made on another thread than its maker's.
class FailingFromIo : public IoOps {
public:
    explicit FailingFromIo(std::uint64_t at) : failAt(at) {}
    std::uint64_t failAt;
    std::thread::id maker = std::this_thread::get_id();
    std::atomic<bool> readElsewhere{false};
    ssize_t Pread(int fd, void* buf, std::size_t len, off_t offset) override
    {
        if (std::this_thread::get_id() != maker) readElsewhere = true;
        if (static_cast<std::uint64_t>(offset) + len > failAt) {
            errno = EIO;
            return -1;
        }
        return IoOps::Pread(fd, buf, len, offset);
    }
};

// A file of some 10 MB of small cells is read through by another thread a
// piece ahead of the walk, where more than one may work; on one thread, or
// either way, the index is the same, and a read that fails or a file cut
// short meanwhile is reported by offset, whichever thread met it.
TEST_F(ReadIndexTest, ManySmallCellsAreReadAheadAndFindTheSame)
{
    VkpBuilder b;
    for (int i = 0; i < 90000; ++i)
        b.AddCell({i, 0, 3, 2, 0}, std::vector<std::uint8_t>(static_cast<std::size_t>(60 + i % 61), 0x3C));
    for (int i = 0; i < 30000; ++i) {
        FrameRecord f;
        f.id = i;
        f.cell = i % 90000;
        f.y = i;
        b.AddFrame(f);
    }
    const auto file = b.Build();
    ASSERT_GT(file.size(), std::size_t(9) << 20);
    const ArchiveIndex expected = ParseIndex(file);
    UniqueFd fd = OpenWritten(file);
    UniqueFd cut =
        OpenWritten(std::vector<std::uint8_t>(file.begin(), file.begin() + (std::ptrdiff_t(6) << 20)), "cut.vkp");
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        ::setenv("VKP_THREADS", threads, 1);
        FailingFromIo reading(file.size());
        ExpectSameIndex(ReadIndex(reading, fd.Get(), file.size()), expected);
        EXPECT_EQ(reading.readElsewhere, std::string(threads) == "2");

        FailingFromIo failing(std::uint64_t(5) << 20);
        try {
            (void)ReadIndex(failing, fd.Get(), file.size());
            ADD_FAILURE() << "a failed read went unnoticed";
        } catch (const VkpError& e) {
            EXPECT_NE(std::string(e.what()).find(std::strerror(EIO)), std::string::npos) << e.what();
            ASSERT_TRUE(e.offset().has_value());
            EXPECT_LE(*e.offset(), failing.failAt);
        }
        try {
            (void)ReadIndex(io, cut.Get(), file.size());
            ADD_FAILURE() << "a short file went unnoticed";
        } catch (const VkpError& e) {
            EXPECT_NE(std::string(e.what()).find("ended early"), std::string::npos) << e.what();
            // Where the walk met the end: at it, or at the record it
            // tried to read after data it passed over unread.
            ASSERT_TRUE(e.offset().has_value());
            EXPECT_GE(*e.offset(), std::uint64_t(6) << 20);
            EXPECT_LT(*e.offset(), (std::uint64_t(6) << 20) + 200);
        }
    }
    ::unsetenv("VKP_THREADS");
}

// Remembers what the walk told the kernel, and says the page cache holds
// the file or not as asked.
class AdviceIo : public IoOps {
public:
    bool cached = true;
    std::vector<int> advice;
    int InPageCache(int, off_t) override { return cached ? 1 : 0; }
    int Advise(int fd, off_t offset, off_t length, int what) override
    {
        advice.push_back(what);
        return IoOps::Advise(fd, offset, length, what);
    }
};

TEST_F(ReadIndexTest, AFileReadForTheFirstTimeIsReadAheadInOrder)
{
    VkpBuilder b;
    for (int i = 0; i < 40; ++i) b.AddCell({i, 0, 9, 9, 0}, std::vector<std::uint8_t>(40000, 0x22));
    const auto file = b.Build();
    UniqueFd fd = OpenWritten(file);
    for (const bool cached : {true, false}) {
        AdviceIo advising;
        advising.cached = cached;
        ExpectSameIndex(ReadIndex(advising, fd.Get(), file.size()), ParseIndex(file));
        if (cached)
            EXPECT_TRUE(advising.advice.empty());
        else
            EXPECT_EQ(advising.advice, (std::vector<int>{POSIX_FADV_SEQUENTIAL}));
    }
}

}  // namespace
}  // namespace vkp
