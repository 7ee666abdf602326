// Helpers of the fault tests: the demo file's bytes, where its headers lie,
// and I/O seams that slow a rewrite down to many small steps and stop it
// at any one of them.
#pragma once

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "document/archive_index.h"
#include "document/io_ops.h"
#include "examples/demo_archive.h"
#include "test_support.h"

namespace vkp::test {

// The demo file as committed (examples/demo.vkp), or the same bytes built
// afresh while the committed copy is missing.
inline std::vector<std::uint8_t> DemoFileBytes()
{
    const std::filesystem::path committed = std::filesystem::path(VKP_SOURCE_DIR) / "examples" / "demo.vkp";
    return std::filesystem::exists(committed) ? ReadFile(committed) : BuildDemoArchive();
}

// A stretch [begin, end) of a file.
using Stretch = std::pair<std::uint64_t, std::uint64_t>;

// Every header of a file in file order: the file header, the three section
// headers, each cell header, each frame record and each choreography header.
inline std::vector<Stretch> HeaderStretches(const ArchiveIndex& index)
{
    std::vector<Stretch> out{{0, FileHeader::kSize}, {kCellSectionOffset, kFirstCellOffset}};
    for (std::size_t i = 0; i < index.cells.size(); ++i) {
        const std::uint64_t at = index.CellOffset(i);
        out.emplace_back(at, at + CellHeader::kSize);
    }
    out.emplace_back(index.framesSectionAt, index.framesSectionAt + SectionHeader::kSize);
    for (std::size_t k = 0; k < index.frames.size(); ++k) {
        const std::uint64_t at = index.framesSectionAt + SectionHeader::kSize + FrameRecord::kSize * k;
        out.emplace_back(at, at + FrameRecord::kSize);
    }
    std::uint64_t at = index.choreographySectionAt;
    out.emplace_back(at, at + SectionHeader::kSize);
    at += SectionHeader::kSize;
    for (const auto& payload : index.payloads) {
        out.emplace_back(at, at + ChoreographyHeader::kSize);
        at += ChoreographyHeader::kSize + payload.size();
    }
    return out;
}

// Every piece the index walk reads, in order: the headers above with the
// cells' data and the choreography payloads between them.
inline std::vector<Stretch> IndexPieces(const ArchiveIndex& index)
{
    std::vector<Stretch> pieces;
    std::uint64_t at = 0;
    auto take = [&](std::uint64_t n) {
        pieces.emplace_back(at, at + n);
        at += n;
    };
    take(FileHeader::kSize);
    take(SectionHeader::kSize);
    for (const CellHeader& cell : index.cells) {
        take(CellHeader::kSize);
        take(static_cast<std::uint64_t>(cell.size));
    }
    take(SectionHeader::kSize);
    for (std::size_t k = 0; k < index.frames.size(); ++k) take(FrameRecord::kSize);
    take(SectionHeader::kSize);
    for (const auto& payload : index.payloads) {
        take(ChoreographyHeader::kSize);
        if (!payload.empty()) take(payload.size());
    }
    return pieces;
}

// Flushes are free: for tests that write many files and care about what
// they hold, not about their way to the disk.
class NoFlushIo : public IoOps {
public:
    int Fsync(int) override { return 0; }
};

// Moves at most `chunk` bytes per write or copy (short writes, which every
// writer must carry on after) and counts each write, copy, sharing of
// blocks, flush and rename as one step. Step failAt fails instead of
// happening (ENOSPC for a write, copy or sharing, EIO for a flush or rename); after step killAfter has happened the
// process kills itself, as a power cut or a crash would stop it there.
class SteppingIo : public IoOps {
public:
    enum class Kind : char { Write = 'w', Flush = 'f', Rename = 'r' };

    std::size_t chunk = std::numeric_limits<std::size_t>::max();
    long failAt = -1;
    long killAfter = -1;
    std::vector<Kind> steps;  // every step so far, in order

    // Position of the first rename among the steps, or -1.
    long FirstRename() const
    {
        const auto it = std::find(steps.begin(), steps.end(), Kind::Rename);
        return it == steps.end() ? -1 : static_cast<long>(it - steps.begin());
    }

    ssize_t Write(int fd, const void* buf, std::size_t len) override
    {
        return Step<ssize_t>(Kind::Write, ENOSPC, [&] { return IoOps::Write(fd, buf, std::min(len, chunk)); });
    }
    ssize_t Pwrite(int fd, const void* buf, std::size_t len, off_t offset) override
    {
        return Step<ssize_t>(Kind::Write, ENOSPC, [&] { return IoOps::Pwrite(fd, buf, std::min(len, chunk), offset); });
    }
    // Sharing blocks changes the new file as a write does.
    int CloneRange(int inFd, off_t inOffset, int outFd, off_t outOffset, std::uint64_t length) override
    {
        return Step<int>(Kind::Write, ENOSPC, [&] { return IoOps::CloneRange(inFd, inOffset, outFd, outOffset, length); });
    }
    ssize_t CopyRange(int inFd, off_t inOffset, int outFd, std::size_t len) override
    {
        return Step<ssize_t>(Kind::Write, ENOSPC,
                             [&] { return IoOps::CopyRange(inFd, inOffset, outFd, std::min(len, chunk)); });
    }
    int Fsync(int fd) override { return Step<int>(Kind::Flush, EIO, [&] { return IoOps::Fsync(fd); }); }
    int Rename(const char* from, const char* to) override
    {
        return Step<int>(Kind::Rename, EIO, [&] { return IoOps::Rename(from, to); });
    }

private:
    template <class R, class Call>
    R Step(Kind kind, int error, Call&& call)
    {
        const auto k = static_cast<long>(steps.size());
        steps.push_back(kind);
        if (k == failAt) {
            errno = error;
            return R(-1);
        }
        const R result = call();
        if (k == killAfter) ::raise(SIGKILL);
        return result;
    }
};

}  // namespace vkp::test
