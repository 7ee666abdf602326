#include "document/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace vkp {

namespace {

constexpr int kSlots = 16;
constexpr std::size_t kLongestPath = 4096;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

enum SlotState : int { kFree, kFilling, kHeld };

struct Slot {
    std::atomic<int> state{kFree};
    char path[kLongestPath];
};

Slot g_slots[kSlots];

// Only calls that are safe in a signal handler: unlink, sigaction, raise.
extern "C" void RemoveThenDie(int signal)
{
    for (Slot& slot : g_slots)
        if (slot.state.load() == kHeld) (void)::unlink(slot.path);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    (void)::sigaction(signal, &fallback, nullptr);
    // Blocked while this handler runs: delivered, with its default action,
    // as soon as it returns.
    (void)::raise(signal);
}

// Takes over each of the signals still left to its default action (also
// after someone set it back), never one the process handles or ignores.
void InstallWhereDefault()
{
    for (const int signal : kSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction ours {};
        ours.sa_handler = RemoveThenDie;
        sigemptyset(&ours.sa_mask);
        for (const int other : kSignals) sigaddset(&ours.sa_mask, other);
        (void)::sigaction(signal, &ours, nullptr);
    }
}

}  // namespace

void RemovedOnInterrupt::Register(const char* path) noexcept
{
    Forget();
    if (std::strlen(path) >= kLongestPath) return;
    InstallWhereDefault();
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::strcpy(g_slots[i].path, path);
        g_slots[i].state.store(kHeld);
        slot_ = i;
        return;
    }
}

void RemovedOnInterrupt::Forget() noexcept
{
    if (slot_ < 0) return;
    g_slots[slot_].state.store(kFree);
    slot_ = -1;
}

}  // namespace vkp
