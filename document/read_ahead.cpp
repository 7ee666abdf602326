#include "document/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/vkp_error.h"

namespace vkp {
namespace {

// Pieces read ahead of the one in use, plus that one.
constexpr std::size_t kSlots = 4;

// Waits for value to differ from old: first by looking again for a while
// (a piece takes some 150 microseconds to read, and waking a thread that
// went to sleep can take as long again, more on a virtual machine), then
// asleep.
void AwaitChange(const std::atomic<std::uint64_t>& value, std::uint64_t old)
{
    constexpr auto kLookFor = std::chrono::microseconds(200);
    const auto until = std::chrono::steady_clock::now() + kLookFor;
    for (int look = 1;; ++look) {
        if (value.load(std::memory_order_acquire) != old) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
        if (look % 64 == 0 && std::chrono::steady_clock::now() > until) break;
    }
    value.wait(old, std::memory_order_acquire);
}

}  // namespace

ReadAhead::ReadAhead(IoOps& io, int fd, std::uint64_t from, std::uint64_t to)
    : io_(io), fd_(fd), from_(from), to_(std::max(from, to)), slots_(kSlots)
{
    ring_.Grow(kSlots * kPiece);
    for (std::size_t i = 0; i < kSlots; ++i) slots_[i].bytes = ring_.data() + i * kPiece;
    thread_ = std::jthread([this](const std::stop_token& stop) { ReadPieces(stop); });
}

ReadAhead::~ReadAhead()
{
    thread_.request_stop();
    // Wakes the thread if it waits for a slot; it then sees the request.
    taken_.fetch_add(1, std::memory_order_release);
    taken_.notify_all();
}

void ReadAhead::ReadPieces(const std::stop_token& stop)
{
    const std::uint64_t pieces = (to_ - from_ + kPiece - 1) / kPiece;
    for (std::uint64_t k = 0; k < pieces; ++k) {
        for (std::uint64_t given = taken_.load(std::memory_order_acquire); k - given >= kSlots;
             given = taken_.load(std::memory_order_acquire)) {
            if (stop.stop_requested()) return;
            AwaitChange(taken_, given);
        }
        if (stop.stop_requested()) return;
        Slot& slot = slots_[k % kSlots];
        const std::uint64_t at = PieceStart(k);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, to_ - at));
        std::size_t done = 0;
        slot.error = 0;
        while (done < want) {
            const ssize_t got = io_.Pread(fd_, slot.bytes + done, want - done, static_cast<off_t>(at + done));
            if (got <= 0) {
                slot.error = got < 0 ? errno : 0;
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        slot.size = done;
        // Nothing after a read that failed or met the end is read.
        if (done < want) stopped_.store(true, std::memory_order_release);
        read_.store(k + 1, std::memory_order_release);
        read_.notify_one();
        if (done < want) return;
    }
}

void ReadAhead::Fail(int errorNumber, std::uint64_t at)
{
    throw VkpError(std::string("Cannot read the file: ") +
                       (errorNumber != 0 ? std::strerror(errorNumber) : "it ended early (was it changed meanwhile?)"),
                   at);
}

ReadAhead::Piece ReadAhead::Await(std::uint64_t at)
{
    if (at < from_ || at >= to_) return Piece{at, nullptr, 0, 0};
    const std::uint64_t k = (at - from_) / kPiece;
    if (k + 1 != current_) {
        taken_.store(k, std::memory_order_release);
        taken_.notify_one();
        current_ = k + 1;
    }
    for (std::uint64_t done = read_.load(std::memory_order_acquire); done <= k;
         done = read_.load(std::memory_order_acquire)) {
        // A piece before this one could not be read whole: none follows.
        if (stopped_.load(std::memory_order_acquire))
            return Piece{PieceStart(k), nullptr, 0, slots_[(done - 1) % kSlots].error};
        AwaitChange(read_, done);
    }
    const Slot& slot = slots_[k % kSlots];
    return Piece{PieceStart(k), slot.bytes, slot.size, slot.error};
}

ReadAhead::Piece ReadAhead::Take(std::uint64_t at)
{
    const Piece piece = Await(at);
    if (piece.bytes == nullptr) Fail(piece.error, at);
    if (at >= piece.at + piece.size) Fail(piece.error, piece.at + piece.size);
    return piece;
}

void ReadAhead::CopyOut(std::uint64_t at, std::uint8_t* out, std::size_t n)
{
    while (n > 0) {
        const Piece piece = Take(at);
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(n, piece.at + piece.size - at));
        std::memcpy(out, piece.bytes + (at - piece.at), part);
        out += part;
        at += part;
        n -= part;
    }
}

}  // namespace vkp
