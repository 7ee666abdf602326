// Reading a stretch of an open file in order on a thread of its own, a few
// pieces ahead of the one using them: the copying of the file's bytes out of
// the page cache (or their wait for the disk) then takes the time of another
// core while the caller works through the pieces already read.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "document/io_ops.h"
#include "document/read_alignment.h"

namespace vkp {

class ReadAhead {
public:
    // Pieces of this many bytes, each starting a multiple of it after from.
    // Four of them (a ring of 1 MiB) walked the file of 1,000,000 small
    // cells in 20 ms where pieces of 1 MiB took 24, 128 KiB 26 and 512 KiB
    // 24 (the kernel's copy into a piece that the reading core still holds
    // in its own cache, and fewer fresh pages to fault in for each open).
    static constexpr std::size_t kPiece = std::size_t(256) << 10;

    // Starts reading bytes [from, to) of fd through io (whose Pread must
    // then be safe to call from another thread).
    ReadAhead(IoOps& io, int fd, std::uint64_t from, std::uint64_t to);
    // Stops reading and waits for the thread.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    struct Piece {
        std::uint64_t at = 0;
        const std::uint8_t* bytes = nullptr;
        std::size_t size = 0;  // fewer than asked where the read failed or the file ended
        int error = 0;         // then: errno of the read that failed, or 0 where the file ended
    };

    // The piece that holds offset at (from <= at < to), once read, as read:
    // short, or empty after a piece that was, where a read failed or the
    // file ended. Pieces are taken in order: taking one gives back every
    // piece before it, whose bytes may then be read over.
    Piece Await(std::uint64_t at);

    // Await, throwing VkpError when the bytes up to at could not be read.
    Piece Take(std::uint64_t at);

    // Copies n bytes at offset at into out, through the pieces; throws
    // VkpError (naming the offset) where a read failed or the file ended.
    void CopyOut(std::uint64_t at, std::uint8_t* out, std::size_t n);

    // The error for a read that failed at offset at (errorNumber 0: the
    // file ended there).
    [[noreturn]] static void Fail(int errorNumber, std::uint64_t at);

private:
    struct Slot {
        std::uint8_t* bytes = nullptr;  // kPiece bytes of ring_
        std::size_t size = 0;
        int error = 0;  // errno of a failed read; 0 with size short: the file ended
    };

    void ReadPieces(const std::stop_token& stop);
    std::uint64_t PieceStart(std::uint64_t k) const { return from_ + k * kPiece; }

    IoOps& io_;
    int fd_;
    std::uint64_t from_;
    std::uint64_t to_;
    PageAlignedBytes ring_;
    std::vector<Slot> slots_;
    std::atomic<std::uint64_t> read_{0};   // pieces read (or failed), in order
    std::atomic<std::uint64_t> taken_{0};  // pieces given back: their slots may be read over
    std::atomic<bool> stopped_{false};     // the last piece read could not be read whole
    std::uint64_t current_ = 0;            // the piece taken last, plus one (0: none yet)
    std::jthread thread_;
};

}  // namespace vkp
