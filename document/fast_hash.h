// XXH3, through the entry points that pick the processor's widest vector
// unit at run time where the library has them (x86-64: AVX2 or AVX-512;
// the plain ones use SSE2 there, half as fast over a file's cell data). The
// hashes are the same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include <xxhash.h>

#if defined(__x86_64__)
#include <xxh_x86dispatch.h>
#endif

namespace vkp {

// XXH3 (64 bits) fed piece by piece, its state owned.
class Xxh3Stream {
public:
    Xxh3Stream() : state_(XXH3_createState(), &XXH3_freeState)
    {
        if (!state_) throw std::bad_alloc();
        Reset();
    }
    void Reset() { XXH3_64bits_reset(state_.get()); }
    void Update(const void* bytes, std::size_t n) { XXH3_64bits_update(state_.get(), bytes, n); }
    std::uint64_t Digest() const { return XXH3_64bits_digest(state_.get()); }

private:
    std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> state_;
};

}  // namespace vkp
