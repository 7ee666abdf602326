#include "document/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>

#include "base/vkp_error.h"
#include "document/file_attributes.h"

namespace vkp {

namespace fs = std::filesystem;

namespace {

// Attempts at a fresh temporary name before giving up; a clash needs another
// file of exactly that random name, so a handful is plenty.
constexpr int kNameAttempts = 64;
// Longest part of the target's name kept in the temporary name, so that the
// prefix and suffix still fit in a folder entry.
constexpr std::size_t kMaxNameStem = 200;
// Largest piece handed to one write or copy call; the loops go on until
// everything is through. Every so many bytes written, their way to the disk
// is started: the disk works while the rest is still being written, and the
// flush in Commit has that much less to wait for.
constexpr std::size_t kWritebackPiece = std::size_t(8) << 20;
// Buffer for copying by reading and writing where the kernel cannot copy.
constexpr std::size_t kCopyBuffer = std::size_t(1) << 20;

std::string RandomSuffix()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string suffix(6, 'x');
    for (char& c : suffix) c = kAlphabet[pick(device)];
    return suffix;
}

// The permissions a newly created file gets: 0666 less the process's umask.
// The umask is read, not set, so nothing else in the process is disturbed.
mode_t NewFileMode()
{
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            } catch (const std::exception&) {
            }
            break;
        }
    }
    return static_cast<mode_t>(0666 & ~mask);
}

// Errors of the kernel's copy and block-sharing calls that say it cannot
// copy between these files here, not that the bytes cannot be written: the
// files are on different file systems (EXDEV), the kernel or the file
// system lacks the call (ENOSYS, EOPNOTSUPP, ENOTTY, and EINVAL or EBADF on
// some network and FUSE mounts), or a sandbox filters it out (EPERM). The
// same bytes are then read and written, which works wherever writing does;
// a real failure (a full disk, an I/O error) shows again there and is
// reported. Every other error of these calls is reported as it is.
bool KernelCannotCopy(int error)
{
    switch (error) {
    case EXDEV:
    case ENOSYS:
    case EOPNOTSUPP:
    case ENOTTY:
    case EINVAL:
    case EBADF:
    case EPERM:
        return true;
    default:
        return false;
    }
}

fs::path FolderOf(const fs::path& file)
{
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(IoOps& io, fs::path target, WarningSink warn)
    : io_(io), target_(std::move(target)), warn_(std::move(warn))
{
    const std::string stem = target_.filename().string().substr(0, kMaxNameStem);
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        const fs::path candidate = FolderOf(target_) / ("." + stem + "." + RandomSuffix() + ".tmp");
        // Readable by the owner only until Commit gives it its final mode.
        const int fd = io_.Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            fd_ = UniqueFd(io_, fd);
            temp_ = candidate;
            interrupted_.Register(temp_.c_str());
            return;
        }
        error = errno;
    }
    throw VkpError(target_, "Cannot create a new file beside " + target_.string() + ": " + std::strerror(error));
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() noexcept
{
    fd_.Reset();
    if (!temp_.empty() && !committed_) (void)io_.Unlink(temp_.c_str());
    interrupted_.Forget();
    temp_.clear();
}

void AtomicFileWriter::Fail(const std::string& what, int error)
{
    Discard();
    throw VkpError(target_, what + ": " + std::strerror(error));
}

void AtomicFileWriter::RequireOpen() const
{
    if (!fd_.Valid())
        throw VkpError(target_, "The new content of " + target_.string() + " is no longer being written");
}

void AtomicFileWriter::Write(std::span<const std::uint8_t> bytes)
{
    RequireOpen();
    while (!bytes.empty()) {
        const ssize_t n = io_.Write(fd_.Get(), bytes.data(), std::min(bytes.size(), kWritebackPiece));
        if (n < 0) Fail("Cannot write the new content of " + target_.string(), errno);
        // A write that takes nothing makes no progress: the disk is full.
        if (n == 0) Fail("Cannot write the new content of " + target_.string(), ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        Written(static_cast<std::uint64_t>(n));
    }
}

void AtomicFileWriter::CopyFrom(int fd, std::uint64_t offset, std::uint64_t length)
{
    RequireOpen();
    while (length > 0) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            Fail("Cannot copy into the new content of " + target_.string(), EOVERFLOW);
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, kWritebackPiece));
        if (!kernelCopy_) {
            const std::size_t n = CopyByReading(fd, offset, piece);
            offset += n;
            length -= n;
            continue;
        }
        const ssize_t n = io_.CopyRange(fd, static_cast<off_t>(offset), fd_.Get(), piece);
        if (n < 0 && KernelCannotCopy(errno)) {
            kernelCopy_ = false;  // for the rest of this file: read and write instead
            continue;
        }
        if (n < 0) Fail("Cannot write the new content of " + target_.string(), errno);
        if (n == 0) EndedEarly(offset);
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
        Written(static_cast<std::uint64_t>(n));
    }
}

bool AtomicFileWriter::ClonePrefix(int fd, std::uint64_t length)
{
    RequireOpen();
    if (written_ != 0) Fail("Cannot share blocks with the new content of " + target_.string(), EINVAL);
    if (length == 0) return true;
    if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    if (io_.CloneRange(fd, 0, fd_.Get(), 0, length) != 0) {
        const int error = errno;
        // The file systems cannot share blocks here: nothing was written.
        if (KernelCannotCopy(error)) return false;
        Fail("Cannot write the new content of " + target_.string(), error);
    }
    if (io_.Seek(fd_.Get(), static_cast<off_t>(length), SEEK_SET) != static_cast<off_t>(length))
        Fail("Cannot write the new content of " + target_.string(), errno);
    // Shared blocks are already on the disk: there is no writeback to start.
    written_ = length;
    writebackFrom_ = length;
    return true;
}

void AtomicFileWriter::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    RequireOpen();
    if (offset > written_ || bytes.size() > written_ - offset)
        Fail("Cannot write the new content of " + target_.string(), EINVAL);
    while (!bytes.empty()) {
        const ssize_t n = io_.Pwrite(fd_.Get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) Fail("Cannot write the new content of " + target_.string(), errno);
        if (n == 0) Fail("Cannot write the new content of " + target_.string(), ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

std::size_t AtomicFileWriter::CopyByReading(int fd, std::uint64_t offset, std::size_t length)
{
    copyBuffer_.resize(std::min(length, kCopyBuffer));
    const ssize_t n = io_.Pread(fd, copyBuffer_.data(), copyBuffer_.size(), static_cast<off_t>(offset));
    if (n < 0) Fail("Cannot read the content to copy into " + target_.string(), errno);
    if (n == 0) EndedEarly(offset);
    Write(std::span<const std::uint8_t>(copyBuffer_.data(), static_cast<std::size_t>(n)));
    return static_cast<std::size_t>(n);
}

void AtomicFileWriter::EndedEarly(std::uint64_t offset)
{
    Discard();
    throw VkpError(target_, "Cannot write the new content of " + target_.string() + ": the file being copied ended early",
                   offset);
}

void AtomicFileWriter::Written(std::uint64_t n)
{
    written_ += n;
    if (written_ - writebackFrom_ >= kWritebackPiece) {
        (void)io_.StartWriteback(fd_.Get(), static_cast<off_t>(writebackFrom_),
                                 static_cast<off_t>(written_ - writebackFrom_));
        writebackFrom_ = written_;
    }
}

void AtomicFileWriter::Commit(std::optional<mode_t> mode, Flush flush)
{
    RequireOpen();
    FinishAndRename(mode.value_or(NewFileMode()), flush, mode.has_value());
}

void AtomicFileWriter::Commit(const struct stat& original, Flush flush)
{
    RequireOpen();
    KeepOwner(original);
    FinishAndRename(original.st_mode & 07777, flush, true);
    if (original.st_nlink > 1)
        Warn(target_.string() + " had " + std::to_string(original.st_nlink) +
             " hard links: only this name shows the new content, the other names keep the old");
}

void AtomicFileWriter::Warn(const std::string& warning) const
{
    if (warn_) warn_(warning);
}

void AtomicFileWriter::KeepOwner(const struct stat& original)
{
    struct stat now {};
    if (io_.Fstat(fd_.Get(), &now) != 0) Fail("Cannot read the owner of the new content of " + target_.string(), errno);
    if (now.st_uid == original.st_uid && now.st_gid == original.st_gid) return;
    // Before the mode: a change of owner clears the set-id bits.
    if (io_.Fchown(fd_.Get(), original.st_uid, original.st_gid) == 0) return;
    const int error = errno;
    // Giving a file away needs privilege; keeping its group only needs
    // membership of it.
    const bool groupKept = now.st_gid == original.st_gid ||
                           io_.Fchown(fd_.Get(), static_cast<uid_t>(-1), original.st_gid) == 0;
    const bool ownerKept = now.st_uid == original.st_uid;
    if (ownerKept && groupKept) return;
    std::string was, is;
    if (!ownerKept) {
        is = "user " + std::to_string(now.st_uid);
        was = "user " + std::to_string(original.st_uid);
    }
    if (!groupKept) {
        is += (is.empty() ? "" : " and ") + std::string("group ") + std::to_string(now.st_gid);
        was += (was.empty() ? "" : " and ") + std::string("group ") + std::to_string(original.st_gid);
    }
    Warn(target_.string() + " now belongs to " + is + " instead of " + was + " (" + std::strerror(error) + ")");
}

void AtomicFileWriter::KeepMode(mode_t mode, bool modeAsked)
{
    if (io_.Fchmod(fd_.Get(), mode) == 0) return;
    const int error = errno;
    // FAT, SMB and many FUSE mounts give every file the mount's permissions
    // and refuse to change them: there the mode cannot be kept whatever is
    // done, which is no reason to refuse the edit.
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS)
        Fail("Cannot set the permissions of the new content of " + target_.string(), error);
    struct stat now {};
    if (!modeAsked || (io_.Fstat(fd_.Get(), &now) == 0 && (now.st_mode & 07777) == mode)) return;
    char asked[8];
    std::snprintf(asked, sizeof asked, "%04o", static_cast<unsigned>(mode));
    Warn(target_.string() + " has the permissions its file system gives new files, not " + asked + " (" +
         std::strerror(error) + ")");
}

void AtomicFileWriter::FinishAndRename(mode_t mode, Flush flush, bool modeAsked)
{
    const std::string name = target_.string();
    KeepMode(mode, modeAsked);
    if (attributesFrom_ >= 0) CopyFileAttributes(io_, attributesFrom_, fd_.Get(), name, warn_);
    if (flush == Flush::ToDisk && io_.Fsync(fd_.Get()) != 0) Fail("Cannot flush the new content of " + name + " to disk", errno);
    // Nobody else knows the new file yet, so the lock is free; a copy of the
    // descriptor keeps it once the file is closed.
    if (io_.Flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0)
        newFileLock_ = UniqueFd(io_, io_.Fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0));
    if (fd_.Close() != 0) Fail("Cannot write the new content of " + name, errno);
    if (io_.Rename(temp_.c_str(), target_.c_str()) != 0)
        Fail("Cannot put the new content of " + name + " in place", errno);
    committed_ = true;
    interrupted_.Forget();
    temp_.clear();

    // Make the rename itself durable. The new content is in place already,
    // so a folder that cannot be flushed is no reason to report a failure.
    UniqueFd folder(io_, io_.Open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (folder.Valid()) (void)io_.Fsync(folder.Get());
}

}  // namespace vkp
