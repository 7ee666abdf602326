// Temporary files that an interrupted process must not leave behind. While
// one is registered, SIGINT, SIGTERM and SIGHUP (where the process left them
// to their default action) first remove it and then end the process as the
// signal would have. A process that handles those signals itself keeps its
// handlers.
#pragma once

namespace vkp {

class RemovedOnInterrupt {
public:
    RemovedOnInterrupt() = default;
    RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
    RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;
    ~RemovedOnInterrupt() { Forget(); }

    // Registers path (copied). Only a few files can be registered at once;
    // beyond them a file is simply not removed by a signal.
    void Register(const char* path) noexcept;
    // The file is no longer to be removed (it was renamed into place or
    // removed already).
    void Forget() noexcept;

private:
    int slot_ = -1;
};

}  // namespace vkp
