// Writers of one file take turns: each rewrite holds an exclusive advisory
// lock (flock) on the file it read from before it reads what it changes
// until after its new file is in place. The lock is on the open file, not
// on its name, so it also holds a writer that opened the file before
// another one renamed a new file over it: that writer then finds, once it
// has the lock, that the name leads elsewhere, and refuses. Readers never
// take it; programs that take no lock are not held back by it.
#pragma once

#include <chrono>
#include <filesystem>

#include "document/io_ops.h"

namespace vkp {

// How long a writer waits for another one to finish before it gives up.
inline constexpr std::chrono::milliseconds kWriterWait{10000};

class FileLock {
public:
    FileLock() = default;
    // Takes the lock on fd, waiting up to wait for another holder to let it
    // go. Throws VkpError naming path ("another program is writing it") when
    // the wait runs out, or naming the failure when the file cannot be locked.
    FileLock(IoOps& io, int fd, const std::filesystem::path& path, std::chrono::milliseconds wait = kWriterWait);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { Release(); }

    void Release() noexcept;

private:
    IoOps* io_ = nullptr;
    int fd_ = -1;
};

}  // namespace vkp
