#include "codec/line_packing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "base/vkp_error.h"

#if defined(__SSE2__) && !defined(VKP_PORTABLE_CODEC)
#include <emmintrin.h>
#define VKP_CODEC_SSE2 1
#endif

// How the encoder works: the greedy packet choice depends only on where
// stretches of three or more equal bytes lie. Every such stretch becomes
// repeat packets (128 bytes each from its start, the rest as one more repeat
// when it is 3 or longer); everything between the stretches, together with a
// 1- or 2-byte remainder of a cut stretch, becomes literals of 127 bytes from
// their start. So the encoder looks for the next three equal bytes many
// positions at a time, measures the stretch, and writes the packets, never
// deciding byte by byte.

namespace vkp {
namespace {

using Byte = std::uint8_t;

constexpr std::size_t kMaxRepeat = 128;   // longest repeat packet
constexpr std::size_t kMaxLiteral = 127;  // longest literal the encoder writes

inline unsigned CountTrailingZeros(std::uint64_t v) { return static_cast<unsigned>(std::countr_zero(v)); }

// ---- Fixed-size moves -------------------------------------------------------
// memcpy and memset of a constant size compile to a few wide loads and stores.

template <std::size_t N>
inline void Move(Byte* dst, const Byte* src)
{
    std::memcpy(dst, src, N);
}

template <std::size_t N>
inline void Fill(Byte* dst, Byte v)
{
    std::memset(dst, v, N);
}

// Copies exactly n bytes, 1 <= n <= 128, as two fixed-size moves that
// overlap in the middle; nothing outside [dst, dst + n) or [src, src + n)
// is touched.
inline void CopyExact(Byte* dst, const Byte* src, std::size_t n)
{
    if (n >= 16) {
        if (n <= 32) {
            Move<16>(dst, src);
            Move<16>(dst + n - 16, src + n - 16);
        } else if (n <= 64) {
            Move<32>(dst, src);
            Move<32>(dst + n - 32, src + n - 32);
        } else {
            Move<64>(dst, src);
            Move<64>(dst + n - 64, src + n - 64);
        }
    } else if (n >= 8) {
        Move<8>(dst, src);
        Move<8>(dst + n - 8, src + n - 8);
    } else if (n >= 4) {
        Move<4>(dst, src);
        Move<4>(dst + n - 4, src + n - 4);
    } else {
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
    }
}

// Writes exactly n copies of v, 1 <= n <= 128, the same way.
inline void FillExact(Byte* dst, Byte v, std::size_t n)
{
    if (n >= 16) {
        if (n <= 32) {
            Fill<16>(dst, v);
            Fill<16>(dst + n - 16, v);
        } else if (n <= 64) {
            Fill<32>(dst, v);
            Fill<32>(dst + n - 32, v);
        } else {
            Fill<64>(dst, v);
            Fill<64>(dst + n - 64, v);
        }
    } else if (n >= 8) {
        Fill<8>(dst, v);
        Fill<8>(dst + n - 8, v);
    } else if (n >= 4) {
        Fill<4>(dst, v);
        Fill<4>(dst + n - 4, v);
    } else {
        dst[0] = v;
        dst[n / 2] = v;
        dst[n - 1] = v;
    }
}

// Calls op(at) for the eight 16-byte blocks of a packet of up to 128 bytes:
// at = 0, 16, ..., 112, each clamped to last, the offset of the packet's last
// block (its length - 16, at least 0). Spelled out so that no loop or branch
// depends on the length.
template <class Op>
inline void ForEachBlock(std::size_t last, Op op)
{
    op(std::size_t{0});
    op(std::min(std::size_t{16}, last));
    op(std::min(std::size_t{32}, last));
    op(std::min(std::size_t{48}, last));
    op(std::min(std::size_t{64}, last));
    op(std::min(std::size_t{80}, last));
    op(std::min(std::size_t{96}, last));
    op(last);
}

// ---- Scanning for equal bytes -----------------------------------------------

#ifdef VKP_CODEC_SSE2
inline __m128i Load16(const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline unsigned Mask16(__m128i eq) { return static_cast<unsigned>(_mm_movemask_epi8(eq)); }

// Bit i set when p[i] = p[i + 1] = p[i + 2], for i in 0..15 (reads p[0..17]).
inline unsigned TripleMask(const Byte* p)
{
    const __m128i b = Load16(p + 1);
    return Mask16(_mm_and_si128(_mm_cmpeq_epi8(Load16(p), b), _mm_cmpeq_epi8(b, Load16(p + 2))));
}

// Bit i set when p[i] = p[i + 1], for i in 0..63 (reads p[0..64]).
inline std::uint64_t PairMask64(const Byte* p)
{
    std::uint64_t m = 0;
    for (int k = 0; k < 64; k += 16)
        m |= std::uint64_t{Mask16(_mm_cmpeq_epi8(Load16(p + k), Load16(p + k + 1)))} << k;
    return m;
}

// Bit i set when p[i] differs from every byte of v, for i in 0..63.
inline std::uint64_t OtherMask64(const Byte* p, __m128i v)
{
    std::uint64_t m = 0;
    for (int k = 0; k < 64; k += 16) m |= std::uint64_t{Mask16(_mm_cmpeq_epi8(Load16(p + k), v))} << k;
    return ~m;
}
#else
// Eight bytes as a word whose lowest byte is p[0], on any host byte order.
inline std::uint64_t LoadWord(const Byte* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t r = 0;
        for (int i = 0; i < 8; ++i) r |= ((w >> (8 * i)) & 0xFF) << (8 * (7 - i));
        w = r;
    }
    return w;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// High bit set in the first zero byte of d (later ones may be marked wrongly).
inline std::uint64_t ZeroBytes(std::uint64_t d) { return (d - kOnes) & ~d & kHighs; }
#endif

// First q in [p, end - 3] where three equal bytes begin, or end when there is
// none. Reads only [begin, end); begin <= p.
const Byte* FindTriple(const Byte* begin, const Byte* p, const Byte* end)
{
#ifdef VKP_CODEC_SSE2
    constexpr std::size_t kSpan = 16 + 2;  // bytes one mask reads
    while (static_cast<std::size_t>(end - p) >= kSpan) {
        if (const unsigned m = TripleMask(p)) return p + CountTrailingZeros(m);
        p += 16;
    }
    if (end - p < 3) return end;
    if (static_cast<std::size_t>(end - begin) >= kSpan) {
        // One more mask over the last 18 bytes of the line; the positions
        // before p are not ours to report.
        const Byte* tail = end - kSpan;
        const unsigned m = TripleMask(tail) >> (p - tail);
        return m ? p + CountTrailingZeros(m) : end;
    }
#else
    constexpr std::size_t kSpan = 8 + 2;
    while (static_cast<std::size_t>(end - p) >= kSpan) {
        const std::uint64_t x = LoadWord(p);
        const std::uint64_t y = LoadWord(p + 1);
        const std::uint64_t z = LoadWord(p + 2);
        if (const std::uint64_t m = ZeroBytes((x ^ y) | (y ^ z))) return p + CountTrailingZeros(m) / 8;
        p += 8;
    }
    (void)begin;
#endif
    for (; end - p >= 3; ++p) {
        if (p[0] == p[1] && p[1] == p[2]) return p;
    }
    return end;
}

// Number of bytes from p on that equal *p, consecutive, when the first k of
// them are known to; p + k <= end.
std::size_t RunLength(const Byte* p, const Byte* end, std::size_t k)
{
    const std::size_t n = static_cast<std::size_t>(end - p);
#ifdef VKP_CODEC_SSE2
    const __m128i v = _mm_set1_epi8(static_cast<char>(*p));
    while (k + 64 <= n) {
        if (const std::uint64_t m = OtherMask64(p + k, v)) return k + CountTrailingZeros(m);
        k += 64;
    }
    while (k + 16 <= n) {
        if (const unsigned m = Mask16(_mm_cmpeq_epi8(Load16(p + k), v)) ^ 0xFFFFu) return k + CountTrailingZeros(m);
        k += 16;
    }
    if (k < n && n >= 16) {
        // The last 16 bytes, overlapping bytes already known to be equal.
        const unsigned m = Mask16(_mm_cmpeq_epi8(Load16(end - 16), v)) ^ 0xFFFFu;
        return m ? n - 16 + CountTrailingZeros(m) : n;
    }
#else
    const std::uint64_t pattern = kOnes * *p;
    while (k + 8 <= n) {
        if (const std::uint64_t d = LoadWord(p + k) ^ pattern) return k + CountTrailingZeros(d) / 8;
        k += 8;
    }
    if (k < n && n >= 8) {
        const std::uint64_t d = LoadWord(end - 8) ^ pattern;
        return d ? n - 8 + CountTrailingZeros(d) / 8 : n;
    }
#endif
    while (k < n && p[k] == *p) ++k;
    return k;
}

// ---- Writing packets ----------------------------------------------------------

// Literal packets for [from, to): 127 bytes each from the start. A short
// literal goes as one 16-byte move when the line and the output have room
// for it (the output bytes past the packet are overwritten by the next one
// or lie in the caller's spare room).
inline Byte* PutLiterals(Byte* o, const Byte* outEnd, const Byte* from, const Byte* to, const Byte* lineEnd)
{
    while (from < to) {
        const std::size_t c = std::min(static_cast<std::size_t>(to - from), kMaxLiteral);
        *o++ = static_cast<Byte>(2 * c - 2);
        if (c <= 16 && lineEnd - from >= 16 && outEnd - o >= 16)
            Move<16>(o, from);
        else
            CopyExact(o, from, c);
        o += c;
        from += c;
    }
    return o;
}

// Repeat packets for r >= 3 bytes of value v: 128 each from the start, then
// one for a rest of 3 or more. Returns how many bytes (0..2) are left over
// for the literal that follows.
inline std::size_t PutRepeats(Byte*& o, Byte v, std::size_t r)
{
    while (r >= kMaxRepeat) {
        o[0] = 0xFF;
        o[1] = v;
        o += 2;
        r -= kMaxRepeat;
    }
    if (r < 3) return r;
    o[0] = static_cast<Byte>(2 * r - 1);
    o[1] = v;
    o += 2;
    return 0;
}

// The packing state: the output position, the first byte not yet packed
// and the position from which runs of three are looked for.
struct Packer {
    const Byte* begin;
    const Byte* end;
    const Byte* outEnd;
    Byte* o;
    const Byte* literal;
    const Byte* scan;

    // The literals before run, then the repeats of its r bytes. The usual
    // case, a literal of at most 16 bytes (or none) and a run shorter than
    // 256, is written without a branch on the lengths: the bytes are stored
    // in any case and the output position moves only over the packets that
    // count (the rest is scratch, overwritten later or past the end).
    void PutRun(const Byte* run, std::size_t r)
    {
        const std::size_t pending = static_cast<std::size_t>(run - literal);
        if (pending <= 16 && end - literal >= 16 && outEnd - o >= 1 + 16 + 4) {
            o[0] = static_cast<Byte>(2 * pending - 2);
            Move<16>(o + 1, literal);
            o += pending ? pending + 1 : 0;
        } else {
            o = PutLiterals(o, outEnd, literal, run, end);
        }
        const Byte v = *run;
        scan = run + r;
        if (r < 2 * kMaxRepeat) {
            // Here o + 4 <= outEnd: a run of 128 or more packs far below the bound.
            const std::size_t full = r / kMaxRepeat;
            const std::size_t rest = r % kMaxRepeat;
            o[0] = 0xFF;
            o[1] = v;
            o += 2 * full;
            o[0] = static_cast<Byte>(2 * rest - 1);
            o[1] = v;
            const bool restIsRepeat = rest >= 3;
            o += restIsRepeat ? 2 : 0;
            literal = scan - (restIsRepeat ? 0 : rest);
        } else {
            literal = scan - PutRepeats(o, v, r);
        }
    }

#ifdef VKP_CODEC_SSE2
    // Packs while 66 bytes are left: 64 positions at a time, from the masks
    // of equal neighbours, so that runs and literals up to 64 bytes long cost
    // no loop at all, and the next run in the window is found with a few bit
    // operations. A run that goes past its window starts the next window.
    void PackWindows()
    {
        const Byte* window = scan;
        while (end - window >= 66) {
            const std::uint64_t pairs = PairMask64(window);
            const std::uint64_t lastPair = window[64] == window[65];
            std::uint64_t triples = pairs & ((pairs >> 1) | (lastPair << 63));
            const Byte* next = window + 64;
            while (triples) {
                const unsigned q = CountTrailingZeros(triples);
                const std::uint64_t ends = ~pairs >> q;  // bit j: run[j] differs from run[j + 1]
                if (ends == 0) {
                    // window[q..64] are equal; the run goes on past the window.
                    PutRun(window + q, RunLength(window + q, end, 65 - q));
                    next = scan;
                    break;
                }
                const unsigned after = q + CountTrailingZeros(ends) + 1;  // first byte past the run
                PutRun(window + q, after - q);
                if (after >= 64) break;
                triples &= ~std::uint64_t{0} << after;
            }
            window = next;
            scan = std::max(scan, window);
        }
    }
#endif

    // Packs the rest of the line, one run of three at a time.
    void PackRest()
    {
        for (;;) {
            const Byte* run = FindTriple(begin, scan, end);
            if (run == end) break;
            PutRun(run, RunLength(run, end, 1));
        }
        o = PutLiterals(o, outEnd, literal, end, end);
    }
};

}  // namespace

std::int32_t CountRun(std::span<const std::uint8_t> line, std::size_t pos)
{
    if (pos >= line.size()) return 0;
    const Byte* p = line.data() + pos;
    const std::size_t window = std::min(line.size() - pos, kMaxRepeat);
    return static_cast<std::int32_t>(RunLength(p, p + window, 1) - 1);
}

std::int32_t CountLiteral(std::span<const std::uint8_t> line, std::size_t pos)
{
    if (pos >= line.size()) return 0;
    const std::size_t remaining = line.size() - pos;
    if (remaining <= 2) return static_cast<std::int32_t>(remaining);
    // A run of three beginning at pos + 127 or later no longer shortens the
    // literal, so the search needs bytes up to pos + 128 only.
    const Byte* p = line.data() + pos;
    const Byte* windowEnd = p + std::min(remaining, kMaxLiteral + 2);
    const Byte* q = FindTriple(line.data(), p + 1, windowEnd);
    const std::size_t upTo = q == windowEnd ? remaining : static_cast<std::size_t>(q - p);
    return static_cast<std::int32_t>(std::min({kMaxLiteral, remaining, upTo}));
}

std::size_t PackLine(std::span<const std::uint8_t> line, std::uint8_t* out)
{
    const Byte* const begin = line.data();
    const Byte* const end = begin + line.size();
    Packer packer{begin, end, out + PackedLineBound(line.size()), out, begin, begin};
#ifdef VKP_CODEC_SSE2
    packer.PackWindows();
#endif
    packer.PackRest();
    return static_cast<std::size_t>(packer.o - out);
}

std::size_t PackLine(std::span<const std::uint8_t> line, std::vector<std::uint8_t>& out)
{
    const std::size_t bound = PackedLineBound(line.size());
    constexpr std::size_t kStackBytes = 8192;
    if (bound <= kStackBytes) {
        // Pack on the stack so that only the packed bytes are appended.
        std::array<Byte, kStackBytes> buffer;
        const std::size_t n = PackLine(line, buffer.data());
        out.insert(out.end(), buffer.data(), buffer.data() + n);
        return n;
    }
    const std::size_t old = out.size();
    out.resize(old + bound);
    const std::size_t n = PackLine(line, out.data() + old);
    out.resize(old + n);
    return n;
}

std::size_t UnpackedLineSize(std::span<const std::uint8_t> packed)
{
    std::size_t total = 0;
    std::size_t i = 0;
    const std::size_t n = packed.size();
    while (n - i >= 2) {
        const unsigned c = packed[i++];
        const std::size_t count = (c >> 1) + 1;
        if (c & 1) {
            ++i;
            total += count;
        } else {
            const std::size_t take = std::min(count, n - i);
            i += take;
            total += take;
        }
    }
    return total;
}

std::size_t UnpackLine(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out)
{
    // Where the buffers allow, a packet is written with eight 16-byte moves
    // at offsets 0, 16, ..., 112 clamped to count - 16, so that any count
    // costs the same and no branch depends on it. A packet of fewer than 16
    // pixels writes 16, which is allowed only while the bytes past its pixels
    // are sure to be overwritten by the packets that follow: 32 more input
    // bytes yield at least 16 more pixels. (Measured, taking this path only
    // then for every packet beats taking it for long packets everywhere.)
    // Elsewhere packets are written exactly, so no byte past the returned
    // count is touched.
    constexpr std::size_t kCovered = 32;
    const Byte* ip = packed.data();
    const Byte* const inEnd = ip + packed.size();
    Byte* const first = out.data();
    Byte* o = first;
    Byte* const outEnd = first + out.size();
    // Each packet needs its control byte and at least one byte after it; a
    // lone last byte (the cell's terminator on its last line) yields nothing.
    while (inEnd - ip >= 2) {
        const unsigned c = ip[0];
        const std::size_t count = (c >> 1) + 1;
        const std::size_t left = static_cast<std::size_t>(inEnd - ip) - 1;  // bytes after c
        const std::size_t room = static_cast<std::size_t>(outEnd - o);
        const std::size_t last = std::max(count, std::size_t{16}) - 16;
        const bool roomy = room >= last + 16;
        if (c & 1) {
            const Byte v = ip[1];
            ip += 2;
            if (roomy && left >= 1 + kCovered) {
                ForEachBlock(last, [&](std::size_t at) { Fill<16>(o + at, v); });
                o += count;
            } else {
                const std::size_t put = std::min(count, room);
                if (put) FillExact(o, v, put);
                o += put;
            }
        } else {
            ++ip;
            if (roomy && left >= count + kCovered) {
                ForEachBlock(last, [&](std::size_t at) { Move<16>(o + at, ip + at); });
                o += count;
                ip += count;
            } else {
                const std::size_t take = std::min(count, left);
                const std::size_t put = std::min(take, room);
                if (put) CopyExact(o, ip, put);
                o += put;
                ip += take;
            }
        }
    }
    return static_cast<std::size_t>(o - first);
}

}  // namespace vkp
