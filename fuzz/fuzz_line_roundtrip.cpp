// Line packing, both directions, held to the step-by-step reference of the
// unit tests. The whole input is packed as one line, which must unpack to
// itself; the input is also decoded as an arbitrary packed span into an
// output of the size its first two bytes give, which must stop exactly at
// that size and leave every byte after its count alone.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "codec/line_packing.h"
#include "fuzz_check.h"
#include "line_packing_oracle.h"

using namespace vkp;

namespace {

// Heap buffers of exactly n bytes, so that AddressSanitizer sees any access
// past their end.
std::unique_ptr<std::uint8_t[]> Buffer(std::size_t n) { return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[n ? n : 1]); }

void RoundTrip(std::span<const std::uint8_t> line)
{
    const std::vector<std::uint8_t> expected = oracle::PackLine({line.begin(), line.end()});

    const std::size_t bound = PackedLineBound(line.size());
    const auto out = Buffer(bound);
    const std::size_t n = PackLine(line, out.get());
    FUZZ_CHECK(n <= bound);
    FUZZ_CHECK(fuzz::SameBytes({out.get(), n}, expected));

    std::vector<std::uint8_t> appended{0x42};
    FUZZ_CHECK(PackLine(line, appended) == n);
    FUZZ_CHECK(appended[0] == 0x42 && fuzz::SameBytes(std::span(appended).subspan(1), expected));

    FUZZ_CHECK(UnpackedLineSize(expected) == line.size());
    const auto pixels = Buffer(line.size());
    FUZZ_CHECK(UnpackLine(expected, {pixels.get(), line.size()}) == line.size());
    FUZZ_CHECK(fuzz::SameBytes({pixels.get(), line.size()}, line));
}

void DecodeSpan(std::span<const std::uint8_t> packed, std::size_t outSize)
{
    const std::vector<std::uint8_t> all =
        oracle::UnpackLine({packed.begin(), packed.end()}, static_cast<std::int32_t>(packed.size()));
    FUZZ_CHECK(UnpackedLineSize(packed) == all.size());

    // A pattern in the output shows which bytes the decoder touched.
    static const std::vector<std::uint8_t> pattern = [] {
        std::vector<std::uint8_t> p(std::size_t(1) << 16);
        for (std::size_t k = 0; k < p.size(); ++k) p[k] = static_cast<std::uint8_t>(k * 31 + 7);
        return p;
    }();
    const auto out = Buffer(outSize);
    if (outSize) std::memcpy(out.get(), pattern.data(), outSize);
    const std::size_t n = UnpackLine(packed, {out.get(), outSize});
    FUZZ_CHECK(n == std::min(all.size(), outSize));
    FUZZ_CHECK(fuzz::SameBytes({out.get(), n}, std::span(all).first(n)));
    FUZZ_CHECK(fuzz::SameBytes({out.get() + n, outSize - n}, std::span(pattern).subspan(n, outSize - n)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    RoundTrip(input);
    if (size >= 2) {
        DecodeSpan(input.subspan(2), std::size_t{data[0]} | std::size_t{data[1]} << 8);
    }
    return 0;
}
