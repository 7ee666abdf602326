// Where large reads land. The kernel copies from the page cache into
// memory that begins 1 to 31 bytes past a page boundary several times
// slower than into memory at or further past one (3.5 times on the
// benchmark machine, for any read size from 64 KiB up), and every large
// heap block (made by a mapping of its own) begins exactly 16 bytes past
// one. So large reads are made into page-aligned buffers, and a large read
// into memory the caller gives is split: a first read up to the next 64-byte
// boundary, then the rest from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace vkp {

// How many of the left bytes still to read into out the next read should
// ask for: all of them, unless they are many and out is not on a 64-byte
// boundary; then only those up to it.
inline std::size_t NextReadPiece(const void* out, std::size_t left)
{
    constexpr std::size_t kLarge = std::size_t(64) << 10;
    constexpr std::uintptr_t kAlign = 64;
    const auto at = reinterpret_cast<std::uintptr_t>(out);
    if (left < kLarge || at % kAlign == 0) return left;
    return static_cast<std::size_t>(kAlign - at % kAlign);
}

// A buffer of bytes that begins on a page boundary. Grow keeps nothing of
// what it held: it is for reading into anew.
class PageAlignedBytes {
public:
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

    // Makes room for at least n bytes.
    void Grow(std::size_t n)
    {
        if (n <= size_) return;
        bytes_.reset(static_cast<std::uint8_t*>(::operator new(n, kPage)));
        size_ = n;
    }

private:
    static constexpr std::align_val_t kPage{4096};
    struct Free {
        void operator()(std::uint8_t* p) const { ::operator delete(p, kPage); }
    };
    std::unique_ptr<std::uint8_t, Free> bytes_;
    std::size_t size_ = 0;
};

}  // namespace vkp
