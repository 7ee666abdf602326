// The operating-system calls the core makes on files, behind one small
// interface so that tests can make any of them fail (a full disk, a failed
// rename, a file that cannot be opened) without relying on permissions.
// The default implementation forwards to POSIX. Every function keeps the
// POSIX contract: -1 (or a negative count) with errno set on failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace vkp {

class IoOps {
public:
    virtual ~IoOps() = default;

    virtual int Open(const char* path, int flags, mode_t mode);
    virtual int Close(int fd);
    virtual int Fstat(int fd, struct stat* st);
    // stat() of a path, following symbolic links.
    virtual int Stat(const char* path, struct stat* st);
    // faccessat() with the effective ids: may this process read or write path?
    virtual int Access(const char* path, int mode);
    virtual int Fcntl(int fd, int cmd, int arg);
    virtual ssize_t Pread(int fd, void* buf, std::size_t len, off_t offset);
    virtual ssize_t Write(int fd, const void* buf, std::size_t len);
    // Writes at offset without moving the file position; may write fewer
    // bytes, like pwrite().
    virtual ssize_t Pwrite(int fd, const void* buf, std::size_t len, off_t offset);
    // Moves the file position, like lseek().
    virtual off_t Seek(int fd, off_t offset, int whence);
    // Lets the kernel copy len bytes starting at inOffset of inFd to the
    // current position of outFd (copy_file_range); may copy fewer bytes, like
    // write(), and returns 0 at the end of the input. Fails where the kernel
    // or the file systems cannot copy this way; the caller then reads and
    // writes instead.
    virtual ssize_t CopyRange(int inFd, off_t inOffset, int outFd, std::size_t len);
    // Makes length bytes of outFd from outOffset share the blocks of inFd
    // from inOffset (FICLONERANGE): no data is copied. Offsets and length
    // must be multiples of the file system's block size, except a length
    // that reaches the end of inFd. Fails, changing nothing, where the file
    // systems cannot share blocks this way (EOPNOTSUPP, EXDEV, EINVAL,
    // ENOTTY, ENOSYS; EBADF or EPERM on some mounts and sandboxes); the
    // caller then copies instead.
    virtual int CloneRange(int inFd, off_t inOffset, int outFd, off_t outOffset, std::uint64_t length);
    virtual int Fsync(int fd);
    // Starts writing length bytes of fd from offset to the disk and returns
    // without waiting. Only a hint: the Fsync that follows reports any error.
    virtual int StartWriteback(int fd, off_t offset, off_t length);
    // Flushes everything written to the file system that holds fd (syncfs):
    // one call for many new files instead of one flush per file.
    virtual int SyncFileSystem(int fd);
    // Tells the kernel how length bytes of fd from offset will be read
    // (posix_fadvise; length 0: to the end). Only a hint. Returns 0 or an
    // error number, as posix_fadvise does.
    virtual int Advise(int fd, off_t offset, off_t length, int advice);
    // Whether the byte of fd at offset is in the page cache, found by a
    // read that may not wait for the disk (preadv2 with RWF_NOWAIT): 1 when
    // it is, 0 when it is not, -1 when the system cannot tell.
    virtual int InPageCache(int fd, off_t offset);
    virtual int Fchmod(int fd, mode_t mode);
    virtual int Fchown(int fd, uid_t owner, gid_t group);
    virtual int Rename(const char* from, const char* to);
    virtual int Unlink(const char* path);
    // flock(): an advisory lock on the open file (LOCK_EX, LOCK_NB, LOCK_UN).
    virtual int Flock(int fd, int operation);
    // The extended attributes of an open file (flistxattr, fgetxattr,
    // fsetxattr): a POSIX ACL is one of them.
    virtual ssize_t ListAttributes(int fd, char* names, std::size_t size);
    virtual ssize_t GetAttribute(int fd, const char* name, void* value, std::size_t size);
    virtual int SetAttribute(int fd, const char* name, const void* value, std::size_t size);
};

// The plain POSIX implementation. It holds no state, so one shared instance
// serves every caller.
IoOps& DefaultIo();

}  // namespace vkp
