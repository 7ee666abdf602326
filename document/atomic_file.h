// Writes a new file next to a target and puts it in place with one rename,
// so readers see either the old file or the complete new one, never a part.
// Until Commit succeeds nothing at the target changes; an uncommitted
// writer removes its temporary file when it goes away.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/interrupt_cleanup.h"
#include "document/io_ops.h"
#include "document/unique_fd.h"
#include "document/warning_sink.h"

namespace vkp {

class AtomicFileWriter {
public:
    // Creates a new temporary file in the target's folder (never following
    // or reusing an existing file there). Throws VkpError naming the target.
    // warn receives what a successful Commit could not keep of the file it
    // replaced.
    AtomicFileWriter(IoOps& io, std::filesystem::path target, WarningSink warn = {});
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();  // removes the temporary file unless committed

    // Appends bytes. Throws VkpError on a failed or short write.
    void Write(std::span<const std::uint8_t> bytes);

    // Appends length bytes of another open file, starting at offset, letting
    // the kernel move them where it can and reading and writing them where it
    // cannot. Throws VkpError on a failed read or write or when that file
    // ends before length bytes.
    void CopyFrom(int fd, std::uint64_t offset, std::uint64_t length);

    // Makes the first length bytes of the new file share the blocks of the
    // first length bytes of another open file, copying nothing, and goes on
    // writing after them. Only at the start of the new file. length must be
    // a multiple of the file system's block size or the whole of that file.
    // Returns false, having written nothing, where the file system cannot
    // share blocks (or not between these files): the caller then copies.
    // Throws VkpError when sharing was possible but failed.
    bool ClonePrefix(int fd, std::uint64_t length);

    // Overwrites bytes already in the new file, at offset, leaving the
    // position where the next Write goes unchanged. Throws VkpError on a
    // failed write or a stretch that reaches past what is there.
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);

    std::uint64_t BytesWritten() const { return written_; }

    // Gives the new file mode (without one: the mode of a newly created
    // file, 0666 less the umask), flushes it to disk, and renames it over the
    // target; a symbolic link there is replaced, never written through.
    // On a file system that refuses to set permissions the file keeps the
    // ones it gives, said through the sink when a mode was asked for.
    // Throws VkpError naming what failed; the target is then untouched and
    // the temporary file removed. After any failure the writer takes no more
    // bytes.
    // A scratch file nobody depends on (the preview) may skip the flush.
    enum class Flush { ToDisk, Skip };
    void Commit(std::optional<mode_t> mode = std::nullopt, Flush flush = Flush::ToDisk);

    // Commit in place of an existing file whose status is original: the new
    // file takes its permissions and, where this process may set them, its
    // owner and group. What cannot be kept is said through the warning sink:
    // an owner or group that could not be set (the file is then the
    // process's, as any new file), and other hard links of the original,
    // which keep the old content; permissions that its file system refuses
    // to set (FAT, SMB and some FUSE mounts, where every file has the mount's
    // permissions), in which case the file keeps what that file system gives.
    void Commit(const struct stat& original, Flush flush = Flush::ToDisk);

    // Commit also gives the new file the extended attributes of the open
    // file originalFd that belong to it (its ACL, user.* attributes; see
    // CopyFileAttributes); what cannot be set goes to the warning sink.
    void KeepAttributesOf(int originalFd) { attributesFrom_ = originalFd; }

private:
    [[noreturn]] void Fail(const std::string& what, int error);
    void Discard() noexcept;  // closes and removes the temporary file
    void RequireOpen() const;
    std::size_t CopyByReading(int fd, std::uint64_t offset, std::size_t length);  // bytes copied
    [[noreturn]] void EndedEarly(std::uint64_t offset);
    void Written(std::uint64_t n);  // counts bytes written, starting their writeback now and then
    void KeepOwner(const struct stat& original);
    // Gives the new file mode; where its file system cannot keep modes at
    // all, goes on without and, if modeAsked, says so through the sink.
    void KeepMode(mode_t mode, bool modeAsked);
    void FinishAndRename(mode_t mode, Flush flush, bool modeAsked);
    void Warn(const std::string& warning) const;

    IoOps& io_;
    std::filesystem::path target_;
    WarningSink warn_;
    std::filesystem::path temp_;
    UniqueFd fd_;
    std::uint64_t written_ = 0;
    std::uint64_t writebackFrom_ = 0;  // bytes before this have had their writeback started
    bool committed_ = false;
    bool kernelCopy_ = true;  // false once the kernel's copy call turned out unavailable here
    std::vector<std::uint8_t> copyBuffer_;
    int attributesFrom_ = -1;
    // The temporary file, removed by SIGINT, SIGTERM or SIGHUP.
    RemovedOnInterrupt interrupted_;
    // The writers' lock (see FileLock) on the new file, taken before it gets
    // its name and held as long as this writer lives: a writer that opens it
    // by that name waits until this one has read it back.
    UniqueFd newFileLock_;
};

}  // namespace vkp
