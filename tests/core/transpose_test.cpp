// Transpose against the plain definition, over shapes around its tile and
// block sizes (16, 32 and 64), with padded and reversed strides and
// unaligned buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/transpose.h"

namespace vkp {
namespace {

// Every path this build and processor can run (the plain one, which the
// portable build and processors without SSE2 take, the SSE2 one that x86-64
// processors without AVX2 take, and AVX2), held to the same bytes.
TEST(TransposeTest, EveryPathMatchesThePlainDefinitionForEveryShape)
{
    const std::vector<TransposePath> paths = AvailableTransposePaths();
    ASSERT_EQ(paths.front(), TransposePath::Plain);
    const std::size_t sizes[] = {1, 2, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 97, 130};
    for (const TransposePath path : paths)
    for (const std::size_t rows : sizes) {
        for (const std::size_t cols : sizes) {
            for (const bool reversed : {false, true}) {
                const std::size_t srcStride = cols + 3;
                const std::size_t dstStride = rows + 5;
                std::vector<std::uint8_t> src(1 + rows * srcStride);
                for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 131 + i / 7);
                std::vector<std::uint8_t> dst(1 + cols * dstStride, 0xEE);
                std::vector<std::uint8_t> expected = dst;

                // Row r of the matrix, from the buffer's end when reversed.
                const std::uint8_t* first = src.data() + 1 + (reversed ? (rows - 1) * srcStride : 0);
                const std::ptrdiff_t step =
                    reversed ? -static_cast<std::ptrdiff_t>(srcStride) : static_cast<std::ptrdiff_t>(srcStride);
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t c = 0; c < cols; ++c)
                        expected[1 + c * dstStride + r] = first[static_cast<std::ptrdiff_t>(r) * step +
                                                                static_cast<std::ptrdiff_t>(c)];

                TransposeAlong(path, first, step, dst.data() + 1, static_cast<std::ptrdiff_t>(dstStride), rows, cols);
                ASSERT_EQ(dst, expected) << TransposePathName(path) << ": " << rows << " x " << cols
                                         << (reversed ? " reversed" : "");
            }
        }
    }
}

}  // namespace
}  // namespace vkp
