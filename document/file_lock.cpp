#include "document/file_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "base/vkp_error.h"

namespace vkp {

namespace {

// Between two tries: short enough that a waiting writer starts soon after
// the other finishes, long enough to cost nothing while it waits.
constexpr std::chrono::milliseconds kRetry{5};

// File systems that cannot lock at all (some network and FUSE mounts) are
// written as before: there is nothing to take turns with.
bool CannotLockHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

}  // namespace

FileLock::FileLock(IoOps& io, int fd, const std::filesystem::path& path, std::chrono::milliseconds wait)
{
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (io.Flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        const int error = errno;
        if (CannotLockHere(error)) return;
        if (error != EWOULDBLOCK)
            throw VkpError(path, "Cannot lock " + path.string() + " for writing: " + std::strerror(error));
        if (std::chrono::steady_clock::now() >= giveUp)
            throw VkpError(path, "Cannot write " + path.string() +
                                     ": another program is writing it; nothing was changed, try again later");
        std::this_thread::sleep_for(kRetry);
    }
    io_ = &io;
    fd_ = fd;
}

FileLock::FileLock(FileLock&& other) noexcept
    : io_(std::exchange(other.io_, nullptr)), fd_(std::exchange(other.fd_, -1))
{
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        Release();
        io_ = std::exchange(other.io_, nullptr);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void FileLock::Release() noexcept
{
    if (io_ && fd_ >= 0) (void)io_->Flock(fd_, LOCK_UN);
    io_ = nullptr;
    fd_ = -1;
}

}  // namespace vkp
