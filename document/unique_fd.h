// Owner of one open file descriptor; closes it through the I/O seam.
#pragma once

#include <utility>

#include "document/io_ops.h"

namespace vkp {

class UniqueFd {
public:
    UniqueFd() = default;
    UniqueFd(IoOps& io, int fd) : io_(&io), fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept
        : io_(other.io_), fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            io_ = other.io_;
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

    // Closes now and reports the result (close can report a late write error).
    int Close()
    {
        if (fd_ < 0) return 0;
        const int r = io_->Close(fd_);
        fd_ = -1;
        return r;
    }

    void Reset() { (void)Close(); }

private:
    IoOps* io_ = nullptr;
    int fd_ = -1;
};

}  // namespace vkp
