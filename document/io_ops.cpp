/*
 * Hands file operations to the Linux calls beneath them, so that callers holding an IoOps reach
 * the system through one object. Results come back in the system's own form, with errno left for
 * the caller to read at once. Reads, writes, copies, syncs and locks are repeated when a signal
 * interrupts them; the other calls are made once.
 */
#include "document/io_ops.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // rename

namespace vkp {

int IoOps::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// Not repeated on EINTR: Linux has freed the descriptor by then, and a second close could hit one
// another thread just opened.
int IoOps::Close(int fd) { return ::close(fd); }

int IoOps::Fstat(int fd, struct stat* st) { return ::fstat(fd, st); }

int IoOps::Stat(const char* path, struct stat* st) { return ::stat(path, st); }

// AT_EACCESS checks with the effective ids, as opening would; plain access() uses the real ones.
int IoOps::Access(const char* path, int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); }

int IoOps::Fcntl(int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); }

ssize_t IoOps::Pread(int fd, void* buf, std::size_t len, off_t offset)
{
    ssize_t n;
    do {
        n = ::pread(fd, buf, len, offset);
    } while (n < 0 && errno == EINTR);
    return n;
}

// May write less than asked: 1000 of 4096 bytes returns 1000, and the caller must write the rest.
ssize_t IoOps::Write(int fd, const void* buf, std::size_t len)
{
    ssize_t n;
    do {
        n = ::write(fd, buf, len);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t IoOps::Pwrite(int fd, const void* buf, std::size_t len, off_t offset)
{
    ssize_t n;
    do {
        n = ::pwrite(fd, buf, len, offset);
    } while (n < 0 && errno == EINTR);
    return n;
}

off_t IoOps::Seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }

// The ioctl goes to the destination descriptor; a length of 0 clones to the source's end.
int IoOps::CloneRange(int inFd, off_t inOffset, int outFd, off_t outOffset, std::uint64_t length)
{
    file_clone_range range{};
    range.src_fd = inFd;
    range.src_offset = static_cast<std::uint64_t>(inOffset);
    range.src_length = length;
    range.dest_offset = static_cast<std::uint64_t>(outOffset);
    int r;
    do {
        r = ::ioctl(outFd, FICLONERANGE, &range);
    } while (r < 0 && errno == EINTR);
    return r;
}

ssize_t IoOps::CopyRange(int inFd, off_t inOffset, int outFd, std::size_t len)
{
    // A local offset leaves inFd's position alone, while the null one makes outFd's position
    // advance.
    loff_t in = inOffset;
    ssize_t n;
    do {
        n = ::copy_file_range(inFd, &in, outFd, nullptr, len, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

int IoOps::Fsync(int fd)
{
    int r;
    do {
        r = ::fsync(fd);
    } while (r < 0 && errno == EINTR);
    return r;
}

int IoOps::StartWriteback(int fd, off_t offset, off_t length)
{
    // Starts writing dirty pages without waiting for them, so it does not replace Fsync.
    return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

int IoOps::SyncFileSystem(int fd)
{
    int r;
    do {
        r = ::syncfs(fd);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Returns the error number itself, not -1 with errno.
int IoOps::Advise(int fd, off_t offset, off_t length, int advice) { return ::posix_fadvise(fd, offset, length, advice); }

int IoOps::InPageCache(int fd, off_t offset)
{
    std::uint8_t byte = 0;
    struct iovec piece {&byte, 1};
    // RWF_NOWAIT fails with EAGAIN rather than wait for the disk; at the file's end the read gives
    // 0, which counts as cached.
    const ssize_t n = ::preadv2(fd, &piece, 1, offset, RWF_NOWAIT);
    if (n >= 0) return 1;
    return errno == EAGAIN ? 0 : -1;
}

int IoOps::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int IoOps::Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int IoOps::Rename(const char* from, const char* to) { return ::rename(from, to); }

int IoOps::Unlink(const char* path) { return ::unlink(path); }

int IoOps::Flock(int fd, int operation)
{
    int r;
    do {
        r = ::flock(fd, operation);
    } while (r < 0 && errno == EINTR);
    return r;
}

ssize_t IoOps::ListAttributes(int fd, char* names, std::size_t size) { return ::flistxattr(fd, names, size); }

ssize_t IoOps::GetAttribute(int fd, const char* name, void* value, std::size_t size)
{
    return ::fgetxattr(fd, name, value, size);
}

int IoOps::SetAttribute(int fd, const char* name, const void* value, std::size_t size)
{
    // Flags 0 creates the attribute or replaces its value.
    return ::fsetxattr(fd, name, value, size, 0);
}

IoOps& DefaultIo()
{
    static IoOps io;
    return io;
}

}  // namespace vkp
