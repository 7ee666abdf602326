// Work on many independent items spread over the machine's cores: each item
// is done exactly once, by whichever thread takes it next, and the caller
// keeps results by item number, so their order never depends on the threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vkp {

// How many threads work on many cells: VKP_THREADS when it holds a number
// of at least 1 (so that a run can be held to one thread, or compared with
// two), otherwise every core the machine reports.
inline unsigned WorkerThreads()
{
    if (const char* value = std::getenv("VKP_THREADS")) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(value, &end, 10);
        if (end != value && *end == '\0' && n >= 1) return static_cast<unsigned>(std::min<unsigned long>(n, 256));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// Calls work(i) for every i in [0, count) on at most threads threads (the
// calling thread among them). Returns when all are done; the first exception
// any call threw is then thrown again, the items not yet begun left undone.
template <class Work>
void ParallelFor(std::size_t count, unsigned threads, Work&& work)
{
    const std::size_t helpers = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, count > 0 ? count - 1 : 0);
    if (helpers == 0) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorLock;
    const auto run = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count || failed.load(std::memory_order_relaxed)) return;
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(errorLock);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        pool.reserve(helpers);
        for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(run);
        run();
    }  // joined
    if (error) std::rethrow_exception(error);
}

}  // namespace vkp
