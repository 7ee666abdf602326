// An I/O seam for tests that fails chosen calls: the Nth write, a flush, a
// rename, the creation of a file, the opening of any file, the check of a
// permission, the sharing of blocks between files, the kernel's copy call
// or the change of permissions. It counts the calls it sees so a test can
// aim at each of them in turn.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "document/io_ops.h"

namespace vkp::test {

class FaultyIo : public IoOps {
public:
    int failOpenErrno = 0;       // every plain open fails with this errno
    int failCreateErrno = 0;     // every open with O_CREAT fails with this errno
    int failWriteAt = -1;        // the Nth (0-based) write or copy fails
    int failFsyncAt = -1;        // the Nth fsync fails
    int failRenameAt = -1;       // the Nth rename fails
    int failErrno = ENOSPC;
    int accessErrno = 0;         // every permission check fails with this errno
    int failCloneErrno = 0;      // every sharing of blocks fails with this errno
    int copyErrno = 0;           // every call of the kernel's copy fails with this errno
    int chmodErrno = 0;          // every change of permissions fails with this errno

    int writes = 0, fsyncs = 0, renames = 0, creates = 0, clones = 0, copies = 0;

    int Open(const char* path, int flags, mode_t mode) override
    {
        if ((flags & O_CREAT) != 0) {
            ++creates;
            if (failCreateErrno) return Fail(failCreateErrno);
        } else if (failOpenErrno) {
            return Fail(failOpenErrno);
        }
        return IoOps::Open(path, flags, mode);
    }
    int Access(const char* path, int mode) override
    {
        if (accessErrno) return Fail(accessErrno);
        return IoOps::Access(path, mode);
    }
    ssize_t Write(int fd, const void* buf, std::size_t len) override
    {
        if (writes++ == failWriteAt) return Fail(failErrno);
        return IoOps::Write(fd, buf, len);
    }
    ssize_t Pwrite(int fd, const void* buf, std::size_t len, off_t offset) override
    {
        if (writes++ == failWriteAt) return Fail(failErrno);
        return IoOps::Pwrite(fd, buf, len, offset);
    }
    int CloneRange(int inFd, off_t inOffset, int outFd, off_t outOffset, std::uint64_t length) override
    {
        ++clones;
        if (failCloneErrno) return Fail(failCloneErrno);
        return IoOps::CloneRange(inFd, inOffset, outFd, outOffset, length);
    }
    ssize_t CopyRange(int inFd, off_t inOffset, int outFd, std::size_t len) override
    {
        ++copies;
        if (copyErrno) return Fail(copyErrno);
        if (writes++ == failWriteAt) return Fail(failErrno);
        return IoOps::CopyRange(inFd, inOffset, outFd, len);
    }
    int Fchmod(int fd, mode_t mode) override
    {
        if (chmodErrno) return Fail(chmodErrno);
        return IoOps::Fchmod(fd, mode);
    }
    int Fsync(int fd) override
    {
        if (fsyncs++ == failFsyncAt) return Fail(EIO);
        return IoOps::Fsync(fd);
    }
    int Rename(const char* from, const char* to) override
    {
        if (renames++ == failRenameAt) return Fail(EIO);
        return IoOps::Rename(from, to);
    }

private:
    static int Fail(int e)
    {
        errno = e;
        return -1;
    }
};

}  // namespace vkp::test
