// Pictures for the benchmarks, made in memory from a fixed seed: the same
// bytes on every run and every machine (no standard-library distributions,
// whose results differ between implementations).
//
//   sprite: transparent runs (value 0) of 5..200 bytes alternating with
//           opaque stretches of short literals (1..12 bytes) and small runs
//           of 3..12 equal bytes, as game sprites look;
//   noise:  uniformly random bytes;
//   flat:   long runs (100..3000 bytes) of a few values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vkp::bench {

// 16 MiB of pixels in lines of 1000 bytes: 16777 whole lines.
constexpr std::size_t kLineWidth = 1000;
constexpr std::size_t kLineCount = (std::size_t{16} << 20) / kLineWidth;

constexpr std::uint64_t kDefaultSeed = 0x5EEDB17E5ULL;

enum class DataKind { Sprite, Noise, Flat };

constexpr DataKind kAllKinds[] = {DataKind::Sprite, DataKind::Noise, DataKind::Flat};

constexpr std::string_view KindName(DataKind kind)
{
    switch (kind) {
    case DataKind::Sprite: return "sprite";
    case DataKind::Noise: return "noise";
    case DataKind::Flat: return "flat";
    }
    return "?";
}

// SplitMix64: small, fast and fully specified.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in lo..hi, both included (the tiny modulo bias does not matter here).
    std::size_t Between(std::size_t lo, std::size_t hi) { return lo + static_cast<std::size_t>(Next() % (hi - lo + 1)); }

    std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 56); }

private:
    std::uint64_t state_;
};

namespace detail {

// Writes n copies of v at out[i...], clipped to the buffer; returns the new i.
inline std::size_t PutRun(std::span<std::uint8_t> out, std::size_t i, std::uint8_t v, std::size_t n)
{
    for (; n > 0 && i < out.size(); --n) out[i++] = v;
    return i;
}

}  // namespace detail

inline void FillSprite(std::span<std::uint8_t> out, std::uint64_t seed = kDefaultSeed)
{
    Random rng(seed);
    std::size_t i = 0;
    while (i < out.size()) {
        i = detail::PutRun(out, i, 0, rng.Between(5, 200));
        for (std::size_t pieces = rng.Between(1, 4); pieces > 0 && i < out.size(); --pieces) {
            if (rng.Between(0, 1) == 0) {
                for (std::size_t n = rng.Between(1, 12); n > 0 && i < out.size(); --n)
                    out[i++] = static_cast<std::uint8_t>(rng.Between(1, 255));
            } else {
                i = detail::PutRun(out, i, static_cast<std::uint8_t>(rng.Between(1, 255)), rng.Between(3, 12));
            }
        }
    }
}

inline void FillNoise(std::span<std::uint8_t> out, std::uint64_t seed = kDefaultSeed)
{
    Random rng(seed);
    for (std::uint8_t& b : out) b = rng.Byte();
}

inline void FillFlat(std::span<std::uint8_t> out, std::uint64_t seed = kDefaultSeed)
{
    static constexpr std::uint8_t kValues[] = {0x00, 0x3C, 0x80, 0xFF};
    Random rng(seed);
    std::size_t i = 0;
    while (i < out.size()) i = detail::PutRun(out, i, kValues[rng.Between(0, 3)], rng.Between(100, 3000));
}

inline void Fill(DataKind kind, std::span<std::uint8_t> out, std::uint64_t seed = kDefaultSeed)
{
    switch (kind) {
    case DataKind::Sprite: FillSprite(out, seed); break;
    case DataKind::Noise: FillNoise(out, seed); break;
    case DataKind::Flat: FillFlat(out, seed); break;
    }
}

// A picture of rows lines of width bytes, stored line after line.
struct LineImage {
    std::size_t width = 0;
    std::size_t rows = 0;
    std::vector<std::uint8_t> pixels;

    std::span<const std::uint8_t> Line(std::size_t r) const { return {pixels.data() + r * width, width}; }
};

inline LineImage MakeImage(DataKind kind, std::size_t width = kLineWidth, std::size_t rows = kLineCount,
                           std::uint64_t seed = kDefaultSeed)
{
    LineImage image{width, rows, std::vector<std::uint8_t>(width * rows)};
    Fill(kind, image.pixels, seed);
    return image;
}

}  // namespace vkp::bench
