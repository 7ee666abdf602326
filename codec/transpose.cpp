#include "codec/transpose.h"

#include <algorithm>

#if defined(__SSE2__) && !defined(VKP_PORTABLE_CODEC)
#include <emmintrin.h>
#define VKP_TRANSPOSE_SSE2 1
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Processors that have AVX2 transpose two tiles per instruction; the choice
// is made once, at run time, so the program still runs on any x86-64.
#include <immintrin.h>
#define VKP_TRANSPOSE_AVX2 1
#endif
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
// The column that register R holds after the four rounds of interleaving.
constexpr int kColumnOf[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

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
    for (int i = 0; i < 16; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + kColumnOf[i] * dstStride), a[i]);
}

// The rows and columns of a block past its last whole tile. Where the matrix
// is at least a tile across, a tile set back to end at the block's edge
// covers them, writing again some bytes already written (the same bytes);
// only a matrix narrower than a tile is done a byte at a time.
void TransposeBlockEdges(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
                         std::ptrdiff_t dstStride, std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1)
{
    const std::size_t fullRows = r0 + (r1 - r0) / kTile * kTile;
    const std::size_t fullCols = c0 + (c1 - c0) / kTile * kTile;
    const auto tile = [&](std::size_t r, std::size_t c) {
        TransposeTile(src + static_cast<std::ptrdiff_t>(r) * srcStride + static_cast<std::ptrdiff_t>(c), srcStride,
                      dst + static_cast<std::ptrdiff_t>(c) * dstStride + static_cast<std::ptrdiff_t>(r), dstStride);
    };
    if (fullCols < c1) {
        if (c1 >= kTile)
            for (std::size_t r = r0; r < fullRows; r += kTile) tile(r, c1 - kTile);
        else
            TransposeScalar(src, srcStride, dst, dstStride, r0, fullRows, fullCols, c1);
    }
    if (fullRows == r1) return;
    if (r1 < kTile) {
        TransposeScalar(src, srcStride, dst, dstStride, fullRows, r1, c0, c1);
        return;
    }
    for (std::size_t c = c0; c < fullCols; c += kTile) tile(r1 - kTile, c);
    if (fullCols < c1) {
        if (c1 >= kTile)
            tile(r1 - kTile, c1 - kTile);
        else
            TransposeScalar(src, srcStride, dst, dstStride, fullRows, r1, fullCols, c1);
    }
}
#endif

#ifdef VKP_TRANSPOSE_AVX2
// Two 16 x 16 tiles, one above the other, at once: each register holds a row
// of the upper tile in its lower 128-bit half and the same row of the lower
// tile in its upper half. The interleaving steps work within the halves, so
// each register ends with one output row's 32 bytes, stored in one piece.
__attribute__((target("avx2"))) inline void TransposeTileStack(const std::uint8_t* src, std::ptrdiff_t srcStride,
                                                               std::uint8_t* dst, std::ptrdiff_t dstStride)
{
    __m256i a[16];
    __m256i t[16];
    const std::uint8_t* lower = src + 16 * srcStride;
    for (int i = 0; i < 16; ++i)
        a[i] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * srcStride))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i * srcStride)), 1);
    for (int i = 0; i < 8; ++i) {
        t[i] = _mm256_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
        t[i + 8] = _mm256_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
    }
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm256_unpacklo_epi16(t[2 * i], t[2 * i + 1]);
        a[i + 8] = _mm256_unpackhi_epi16(t[2 * i], t[2 * i + 1]);
    }
    for (int i = 0; i < 8; ++i) {
        t[i] = _mm256_unpacklo_epi32(a[2 * i], a[2 * i + 1]);
        t[i + 8] = _mm256_unpackhi_epi32(a[2 * i], a[2 * i + 1]);
    }
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm256_unpacklo_epi64(t[2 * i], t[2 * i + 1]);
        a[i + 8] = _mm256_unpackhi_epi64(t[2 * i], t[2 * i + 1]);
    }
    for (int i = 0; i < 16; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + kColumnOf[i] * dstStride), a[i]);
}

__attribute__((target("avx2"))) void TransposeBlockAvx2(const std::uint8_t* src, std::ptrdiff_t srcStride,
                                                        std::uint8_t* dst, std::ptrdiff_t dstStride,
                                                        std::size_t r0, std::size_t r1, std::size_t c0,
                                                        std::size_t c1)
{
    const std::size_t stackRows = r0 + (r1 - r0) / (2 * kTile) * (2 * kTile);
    const std::size_t fullRows = r0 + (r1 - r0) / kTile * kTile;
    const std::size_t fullCols = c0 + (c1 - c0) / kTile * kTile;
    for (std::size_t r = r0; r < fullRows;) {
        const bool stack = r < stackRows;
        const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(r) * srcStride;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(r);
        for (std::size_t c = c0; c < fullCols; c += kTile) {
            const std::uint8_t* from = s + static_cast<std::ptrdiff_t>(c);
            std::uint8_t* to = d + static_cast<std::ptrdiff_t>(c) * dstStride;
            if (stack)
                TransposeTileStack(from, srcStride, to, dstStride);
            else
                TransposeTile(from, srcStride, to, dstStride);
        }
        r += stack ? 2 * kTile : kTile;
    }
    TransposeBlockEdges(src, srcStride, dst, dstStride, r0, r1, c0, c1);
}
#endif

#ifdef VKP_TRANSPOSE_SSE2
void TransposeBlockSse2(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
                        std::ptrdiff_t dstStride, std::size_t r0, std::size_t r1, std::size_t c0,
                        std::size_t c1)
{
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
    TransposeBlockEdges(src, srcStride, dst, dstStride, r0, r1, c0, c1);
}
#endif

using BlockTranspose = void (*)(const std::uint8_t*, std::ptrdiff_t, std::uint8_t*, std::ptrdiff_t, std::size_t,
                                std::size_t, std::size_t, std::size_t);

BlockTranspose BlockTransposeOf(TransposePath path)
{
    switch (path) {
#ifdef VKP_TRANSPOSE_SSE2
    case TransposePath::Sse2:
        return &TransposeBlockSse2;
#endif
#ifdef VKP_TRANSPOSE_AVX2
    case TransposePath::Avx2:
        return &TransposeBlockAvx2;
#endif
    default:
        return &TransposeScalar;
    }
}

TransposePath FastestPath()
{
    const std::vector<TransposePath> paths = AvailableTransposePaths();
    return paths.back();
}

}  // namespace

std::vector<TransposePath> AvailableTransposePaths()
{
    std::vector<TransposePath> paths{TransposePath::Plain};
#ifdef VKP_TRANSPOSE_SSE2
    paths.push_back(TransposePath::Sse2);
#endif
#ifdef VKP_TRANSPOSE_AVX2
    if (__builtin_cpu_supports("avx2")) paths.push_back(TransposePath::Avx2);
#endif
    return paths;
}

const char* TransposePathName(TransposePath path)
{
    switch (path) {
    case TransposePath::Sse2:
        return "SSE2";
    case TransposePath::Avx2:
        return "AVX2";
    default:
        return "plain";
    }
}

void TransposeAlong(TransposePath path, const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
                    std::ptrdiff_t dstStride, std::size_t rows, std::size_t cols)
{
    const BlockTranspose block = BlockTransposeOf(path);
    for (std::size_t r0 = 0; r0 < rows; r0 += kBlock) {
        const std::size_t r1 = std::min(rows, r0 + kBlock);
        for (std::size_t c0 = 0; c0 < cols; c0 += kBlock)
            block(src, srcStride, dst, dstStride, r0, r1, c0, std::min(cols, c0 + kBlock));
    }
}

void Transpose(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
               std::ptrdiff_t dstStride, std::size_t rows, std::size_t cols)
{
    static const TransposePath fastest = FastestPath();
    TransposeAlong(fastest, src, srcStride, dst, dstStride, rows, cols);
}

}  // namespace vkp
