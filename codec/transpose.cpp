#include "codec/transpose.h"

#include <algorithm>

#if defined(__SSE2__) && !defined(VKP_PORTABLE_CODEC)
#include <emmintrin.h>
#define VKP_TRANSPOSE_SSE2 1
#endif

namespace vkp {
namespace {

// Blocks of kBlock x kBlock bytes are finished one at a time, so that the
// rows read and the rows written both stay in cache.
constexpr std::size_t kBlock = 64;

void TransposeScalar(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
                     std::ptrdiff_t dstStride, std::size_t r0, std::size_t r1, std::size_t c0,
                     std::size_t c1)
{
    for (std::size_t c = c0; c < c1; ++c) {
        const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(r0) * srcStride +
                                static_cast<std::ptrdiff_t>(c);
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(c) * dstStride;
        for (std::size_t r = r0; r < r1; ++r, s += srcStride) d[r] = *s;
    }
}

#ifdef VKP_TRANSPOSE_SSE2
constexpr std::size_t kTile = 16;

// One 16 x 16 tile: four rounds of interleaving pairs of registers (bytes,
// then 16-, 32- and 64-bit groups) leave in register R the column whose
// number is R with its four bits reversed.
void TransposeTile(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
                   std::ptrdiff_t dstStride)
{
    __m128i a[16];
    __m128i t[16];
    for (int i = 0; i < 16; ++i)
        a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * srcStride));
    for (int i = 0; i < 8; ++i) {
        t[i] = _mm_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
        t[i + 8] = _mm_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
    }
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm_unpacklo_epi16(t[2 * i], t[2 * i + 1]);
        a[i + 8] = _mm_unpackhi_epi16(t[2 * i], t[2 * i + 1]);
    }
    for (int i = 0; i < 8; ++i) {
        t[i] = _mm_unpacklo_epi32(a[2 * i], a[2 * i + 1]);
        t[i + 8] = _mm_unpackhi_epi32(a[2 * i], a[2 * i + 1]);
    }
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm_unpacklo_epi64(t[2 * i], t[2 * i + 1]);
        a[i + 8] = _mm_unpackhi_epi64(t[2 * i], t[2 * i + 1]);
    }
    static constexpr int kColumnOf[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + kColumnOf[i] * dstStride), a[i]);
}
#endif

void TransposeBlock(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
                    std::ptrdiff_t dstStride, std::size_t r0, std::size_t r1, std::size_t c0,
                    std::size_t c1)
{
#ifdef VKP_TRANSPOSE_SSE2
    const std::size_t fullRows = r0 + (r1 - r0) / kTile * kTile;
    const std::size_t fullCols = c0 + (c1 - c0) / kTile * kTile;
    for (std::size_t r = r0; r < fullRows; r += kTile)
        for (std::size_t c = c0; c < fullCols; c += kTile)
            TransposeTile(src + static_cast<std::ptrdiff_t>(r) * srcStride +
                              static_cast<std::ptrdiff_t>(c),
                          srcStride,
                          dst + static_cast<std::ptrdiff_t>(c) * dstStride +
                              static_cast<std::ptrdiff_t>(r),
                          dstStride);
    TransposeScalar(src, srcStride, dst, dstStride, r0, fullRows, fullCols, c1);
    TransposeScalar(src, srcStride, dst, dstStride, fullRows, r1, c0, c1);
#else
    TransposeScalar(src, srcStride, dst, dstStride, r0, r1, c0, c1);
#endif
}

}  // namespace

void Transpose(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
               std::ptrdiff_t dstStride, std::size_t rows, std::size_t cols)
{
    for (std::size_t r0 = 0; r0 < rows; r0 += kBlock) {
        const std::size_t r1 = std::min(rows, r0 + kBlock);
        for (std::size_t c0 = 0; c0 < cols; c0 += kBlock)
            TransposeBlock(src, srcStride, dst, dstStride, r0, r1, c0, std::min(cols, c0 + kBlock));
    }
}

}  // namespace vkp
