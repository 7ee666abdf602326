// Reordering pixels between rows and lines (columns) of a cell in memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vkp {

// Writes the transpose of a rows x cols byte matrix: dst[c * dstStride + r]
// = src[r * srcStride + c]. srcStride may be negative (rows stored in
// reverse order). Works in small square tiles so that both sides stay in
// cache whatever the matrix's shape.
void Transpose(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
               std::ptrdiff_t dstStride, std::size_t rows, std::size_t cols);

}  // namespace vkp
