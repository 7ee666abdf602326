// Reordering pixels between rows and lines (columns) of a cell in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vkp {

// Writes the transpose of a rows x cols byte matrix: dst[c * dstStride + r]
// = src[r * srcStride + c]. srcStride may be negative (rows stored in
// reverse order). Works in square blocks, each made of 16 x 16 tiles, so
// that the rows read and the rows written both stay in cache whatever the
// matrix's shape.
void Transpose(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
               std::ptrdiff_t dstStride, std::size_t rows, std::size_t cols);

// The ways the transpose can run. Transpose takes the fastest one this build
// and processor have; all of them give the same bytes.
enum class TransposePath { Plain, Sse2, Avx2 };

// The paths this build and processor can run, the plain one always first.
std::vector<TransposePath> AvailableTransposePaths();
const char* TransposePathName(TransposePath path);

// Transpose along the given path, which must be one of the available ones.
void TransposeAlong(TransposePath path, const std::uint8_t* src, std::ptrdiff_t srcStride,
                    std::uint8_t* dst, std::ptrdiff_t dstStride, std::size_t rows, std::size_t cols);

}  // namespace vkp
