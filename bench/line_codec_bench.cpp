// Throughput of the line codec against libtiff's PackBits on the same pixels:
// 16 MiB of each kind of data (bench_data.h) in lines of 1000 bytes.
//
//   PackLine/<kind>            our encoder, MB/s of input pixels
//   PeerPackBitsEncode/<kind>  libtiff writing the picture as PackBits strips
//   UnpackLine/<kind>          our decoder, MB/s of output pixels
//   PeerPackBitsDecode/<kind>  libtiff reading those strips back
//
// Every buffer is written a few times before timing. Run with, e.g.,
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// to interleave ours and the peer's rounds and get medians and spreads.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench_data.h"
#include "codec/line_packing.h"
#include "packbits_peer.h"

namespace vkp::bench {
namespace {

constexpr int kWarmRounds = 2;

// One kind of data with its packed forms, made once.
struct LineFixture {
    LineImage image;
    std::vector<std::uint8_t> packed;         // every line packed, back to back
    std::vector<std::uint32_t> packedSizes;   // bytes of each packed line
    std::vector<std::uint8_t> tiff;           // the whole picture as a PackBits TIFF
};

// Packs every line of image into out; returns the packed bytes in all.
std::size_t PackAll(const LineImage& image, std::uint8_t* out, std::uint32_t* sizes)
{
    std::uint8_t* o = out;
    for (std::size_t r = 0; r < image.rows; ++r) {
        const std::size_t n = PackLine(image.Line(r), o);
        sizes[r] = static_cast<std::uint32_t>(n);
        o += n;
    }
    return static_cast<std::size_t>(o - out);
}

void UnpackAll(const LineFixture& f, std::uint8_t* out)
{
    const std::uint8_t* p = f.packed.data();
    const std::size_t width = f.image.width;
    for (std::size_t r = 0; r < f.image.rows; ++r) {
        const std::size_t n = f.packedSizes[r];
        UnpackLine({p, n}, {out + r * width, width});
        p += n;
    }
}

LineFixture MakeFixture(DataKind kind)
{
    LineFixture f;
    f.image = MakeImage(kind);
    f.packed.resize(PackedLineBound(f.image.width) * f.image.rows);
    f.packedSizes.resize(f.image.rows);
    f.packed.resize(PackAll(f.image, f.packed.data(), f.packedSizes.data()));
    MemoryTiffFile file(f.image.pixels.size() * 2);
    TiffEncode(f.image, file);
    f.tiff.assign(file.data(), file.data() + file.size());
    return f;
}

const LineFixture& Fixture(DataKind kind)
{
    static const std::array<LineFixture, 3> all = {MakeFixture(DataKind::Sprite), MakeFixture(DataKind::Noise),
                                                   MakeFixture(DataKind::Flat)};
    return all[static_cast<std::size_t>(kind)];
}

void ReportSizes(benchmark::State& state, const LineFixture& f, std::size_t packedBytes)
{
    const auto pixels = static_cast<std::int64_t>(f.image.pixels.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * pixels);
    state.counters["packed_ratio"] = static_cast<double>(packedBytes) / static_cast<double>(pixels);
}

void BM_PackLine(benchmark::State& state, DataKind kind)
{
    const LineFixture& f = Fixture(kind);
    std::vector<std::uint8_t> out(PackedLineBound(f.image.width) * f.image.rows);
    std::vector<std::uint32_t> sizes(f.image.rows);
    std::size_t total = 0;
    for (int i = 0; i < kWarmRounds; ++i) total = PackAll(f.image, out.data(), sizes.data());
    for (auto _ : state) {
        total = PackAll(f.image, out.data(), sizes.data());
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    ReportSizes(state, f, total);
}

void BM_PeerPackBitsEncode(benchmark::State& state, DataKind kind)
{
    const LineFixture& f = Fixture(kind);
    MemoryTiffFile file(f.image.pixels.size() * 2);
    for (int i = 0; i < kWarmRounds; ++i) TiffEncode(f.image, file);
    for (auto _ : state) {
        TiffEncode(f.image, file);
        benchmark::DoNotOptimize(file.data());
        benchmark::ClobberMemory();
    }
    ReportSizes(state, f, file.size());
}

void BM_UnpackLine(benchmark::State& state, DataKind kind)
{
    const LineFixture& f = Fixture(kind);
    std::vector<std::uint8_t> out(f.image.pixels.size());
    for (int i = 0; i < kWarmRounds; ++i) UnpackAll(f, out.data());
    if (out != f.image.pixels) {
        state.SkipWithError("UnpackLine did not give back the picture");
        return;
    }
    for (auto _ : state) {
        UnpackAll(f, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    ReportSizes(state, f, f.packed.size());
}

void BM_PeerPackBitsDecode(benchmark::State& state, DataKind kind)
{
    const LineFixture& f = Fixture(kind);
    MemoryTiffFile file(f.tiff.size());
    file.Assign(f.tiff.data(), f.tiff.size());
    TiffDecoder decoder(file);
    std::vector<std::uint8_t> out(f.image.pixels.size());
    for (int i = 0; i < kWarmRounds; ++i) decoder.DecodeAll(out.data(), out.size());
    if (out != f.image.pixels) {
        state.SkipWithError("libtiff did not give back the picture");
        return;
    }
    for (auto _ : state) {
        decoder.DecodeAll(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    ReportSizes(state, f, f.tiff.size());
}

void RegisterAll()
{
    for (const DataKind kind : kAllKinds) {
        const std::string name(KindName(kind));
        benchmark::RegisterBenchmark(("PackLine/" + name).c_str(), BM_PackLine, kind)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("PeerPackBitsEncode/" + name).c_str(), BM_PeerPackBitsEncode, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("UnpackLine/" + name).c_str(), BM_UnpackLine, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("PeerPackBitsDecode/" + name).c_str(), BM_PeerPackBitsDecode, kind)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace
}  // namespace vkp::bench

int main(int argc, char** argv)
{
    TIFFSetWarningHandler(nullptr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vkp::bench::RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
