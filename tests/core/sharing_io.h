// An I/O seam that shares blocks on any file system, for tests: where the
// real call would share, it copies the bytes instead, after the same checks
// of offsets and length the kernel makes, so the writer's way of sharing
// can be tried on a disk that cannot. It counts what it shares and what
// goes through the ordinary writes and copies, and can fail every sharing
// with a chosen errno.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "document/io_ops.h"

namespace vkp::test {

class SharingIo : public IoOps {
public:
    static constexpr std::uint64_t kBlock = 4096;

    int failErrno = 0;              // every sharing fails with this errno
    std::uint64_t shared = 0;       // bytes shared
    std::uint64_t written = 0;      // bytes written or copied
    int fsyncs = 0;

    int Fstat(int fd, struct stat* st) override
    {
        const int r = IoOps::Fstat(fd, st);
        if (r == 0) st->st_blksize = static_cast<blksize_t>(kBlock);
        return r;
    }
    int CloneRange(int inFd, off_t inOffset, int outFd, off_t outOffset, std::uint64_t length) override
    {
        if (failErrno) return Fail(failErrno);
        struct stat in {};
        if (IoOps::Fstat(inFd, &in) != 0) return -1;
        const bool toEnd = static_cast<std::uint64_t>(inOffset) + length == static_cast<std::uint64_t>(in.st_size);
        if (inOffset % kBlock != 0 || outOffset % kBlock != 0 || (length % kBlock != 0 && !toEnd) ||
            static_cast<std::uint64_t>(inOffset) + length > static_cast<std::uint64_t>(in.st_size))
            return Fail(EINVAL);
        std::vector<char> buf(static_cast<std::size_t>(length));
        if (IoOps::Pread(inFd, buf.data(), buf.size(), inOffset) != static_cast<ssize_t>(buf.size())) return -1;
        if (IoOps::Pwrite(outFd, buf.data(), buf.size(), outOffset) != static_cast<ssize_t>(buf.size())) return -1;
        shared += length;
        return 0;
    }
    ssize_t Write(int fd, const void* buf, std::size_t len) override { return Count(IoOps::Write(fd, buf, len)); }
    ssize_t Pwrite(int fd, const void* buf, std::size_t len, off_t offset) override
    {
        return Count(IoOps::Pwrite(fd, buf, len, offset));
    }
    ssize_t CopyRange(int inFd, off_t inOffset, int outFd, std::size_t len) override
    {
        return Count(IoOps::CopyRange(inFd, inOffset, outFd, len));
    }
    int Fsync(int) override
    {
        ++fsyncs;
        return 0;
    }

private:
    ssize_t Count(ssize_t n)
    {
        if (n > 0) written += static_cast<std::uint64_t>(n);
        return n;
    }
    static int Fail(int e)
    {
        errno = e;
        return -1;
    }
};

}  // namespace vkp::test
