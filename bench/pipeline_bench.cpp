// The two cell pipelines on a 4000 x 3000 sprite-like picture in memory
// (MakeSpritePicture: sprite-like along rows and columns alike),
// against the line codec alone over the same lines.
//
//   ChangeImage/<order>        bitmap file bytes -> ReadBitmapHeader, reorder,
//                              PackCell, EncodePackedCell (the cell's bytes)
//   PeerLineEncoder/row_major  PackLine over the bitmap's rows into one buffer
//   Preview/<order>            cell bytes -> UnpackCellToBitmap (a complete
//                              bitmap file in a new buffer)
//   PeerLineDecoder/row_major  UnpackLine over the row-major cell's packed
//                              lines into one buffer
//   ExportPng/<order>          cell bytes -> UnpackCellToFile as PNG (a
//                              complete 8-bit indexed PNG file in a new
//                              buffer), next to Preview, which is the bitmap
//                              export's bytes
//   EncodePng/row_major        the PNG writer alone, from the picture's
//                              indices in memory
//
// <order> is row_major or column_major (bit 0 of the cell's flags). The
// column-major figures compare with the row-major pipeline on the same
// picture. Every buffer is written a few times before timing; run with
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true for
// interleaved rounds, medians and spreads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/vkp_format.h"
#include "bench_bitmap.h"
#include "bench_data.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "codec/line_packing.h"
#include "image/picture_file.h"
#include "image/png_file.h"

namespace vkp::bench {
namespace {

constexpr std::size_t kWidth = 4000;
constexpr std::size_t kHeight = 3000;
constexpr int kWarmRounds = 3;

enum class Order { RowMajor, ColumnMajor };
constexpr Order kOrders[] = {Order::RowMajor, Order::ColumnMajor};

const char* OrderName(Order order) { return order == Order::RowMajor ? "row_major" : "column_major"; }
std::int32_t FlagsOf(Order order) { return order == Order::RowMajor ? 0 : kColumnMajorFlag; }

struct PipelineFixture {
    LineImage image;
    std::vector<std::uint8_t> bitmapFile;
    std::array<std::vector<std::uint8_t>, 2> cells;  // header and data, by Order

    std::span<const std::uint8_t> Cell(Order order) const { return cells[static_cast<std::size_t>(order)]; }
    CellHeader Header(Order order) const { return DecodeCellHeader(Cell(order).data()); }
    std::span<const std::uint8_t> Data(Order order) const { return Cell(order).subspan(CellHeader::kSize); }
};

const PipelineFixture& Fixture()
{
    static const PipelineFixture f = [] {
        PipelineFixture p;
        p.image = MakeSpritePicture(kWidth, kHeight);
        p.bitmapFile = MakeBitmapFile(p.image);
        for (const Order order : kOrders)
            p.cells[static_cast<std::size_t>(order)] = MakeCellBytes(p.image, 0, FlagsOf(order));
        return p;
    }();
    return f;
}

void Report(benchmark::State& state, std::size_t packedBytes)
{
    const auto pixels = static_cast<std::int64_t>(kWidth * kHeight);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * pixels);
    state.counters["packed_ratio"] = static_cast<double>(packedBytes) / static_cast<double>(pixels);
}

std::vector<std::uint8_t> ChangeImage(const PipelineFixture& f, Order order)
{
    return EncodePackedCell(PackCell(std::span<const std::uint8_t>(f.bitmapFile), 0, FlagsOf(order)));
}

void BM_ChangeImage(benchmark::State& state, Order order)
{
    const PipelineFixture& f = Fixture();
    std::vector<std::uint8_t> cell;
    for (int i = 0; i < kWarmRounds; ++i) cell = ChangeImage(f, order);
    if (!std::ranges::equal(cell, f.Cell(order))) {
        state.SkipWithError("the pipeline did not give the expected cell");
        return;
    }
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = ChangeImage(f, order);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    Report(state, f.Cell(order).size());
}

// The line encoder alone: the bitmap's rows packed back to back, with each
// line's size kept as the pipeline keeps it.
std::size_t EncodeRows(const BitmapView& bitmap, std::uint8_t* out, std::int32_t* sizes)
{
    std::uint8_t* o = out;
    for (std::int32_t r = 0; r < bitmap.height; ++r) {
        const std::size_t n = PackLine(bitmap.Row(r), o);
        sizes[r] = static_cast<std::int32_t>(n);
        o += n;
    }
    return static_cast<std::size_t>(o - out);
}

void BM_PeerLineEncoder(benchmark::State& state)
{
    const PipelineFixture& f = Fixture();
    const BitmapView bitmap = ReadBitmapHeader(f.bitmapFile);
    std::vector<std::uint8_t> out(PackedLineBound(kWidth) * kHeight);
    std::vector<std::int32_t> sizes(kHeight);
    std::size_t total = 0;
    for (int i = 0; i < kWarmRounds; ++i) total = EncodeRows(bitmap, out.data(), sizes.data());
    for (auto _ : state) {
        total = EncodeRows(bitmap, out.data(), sizes.data());
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    Report(state, total);
}

void BM_Preview(benchmark::State& state, Order order)
{
    const PipelineFixture& f = Fixture();
    const CellHeader header = f.Header(order);
    const std::span<const std::uint8_t> data = f.Data(order);
    std::vector<std::uint8_t> bitmap;
    for (int i = 0; i < kWarmRounds; ++i) bitmap = UnpackCellToBitmap(header, data);
    if (bitmap != f.bitmapFile) {
        state.SkipWithError("the preview did not give back the picture");
        return;
    }
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = UnpackCellToBitmap(header, data);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    Report(state, f.Cell(order).size());
}

// The line decoder alone: the row-major cell's packed lines, found from its
// line table before timing, unpacked into one picture buffer.
void BM_PeerLineDecoder(benchmark::State& state)
{
    const PipelineFixture& f = Fixture();
    const std::span<const std::uint8_t> data = f.Data(Order::RowMajor);
    const DecodeState cell = LoadDecodeState(f.Header(Order::RowMajor), data);
    std::vector<std::span<const std::uint8_t>> lines;
    for (std::size_t i = 0; i < cell.LineCount(); ++i) {
        const std::size_t begin = static_cast<std::size_t>(cell.lineTable[i]);
        const std::size_t end =
            i + 1 < cell.LineCount() ? static_cast<std::size_t>(cell.lineTable[i + 1]) : data.size();
        lines.push_back(data.subspan(begin, end - begin));
    }
    std::vector<std::uint8_t> out(kWidth * kHeight);
    const auto decodeAll = [&] {
        for (std::size_t i = 0; i < lines.size(); ++i)
            UnpackLine(lines[i], std::span(out).subspan(i * kWidth, kWidth));
    };
    for (int i = 0; i < kWarmRounds; ++i) decodeAll();
    if (out != f.image.pixels) {
        state.SkipWithError("UnpackLine did not give back the picture");
        return;
    }
    for (auto _ : state) {
        decodeAll();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Report(state, f.Cell(Order::RowMajor).size());
}

void BM_ExportPng(benchmark::State& state, Order order)
{
    const PipelineFixture& f = Fixture();
    const CellHeader header = f.Header(order);
    const std::span<const std::uint8_t> data = f.Data(order);
    std::vector<std::uint8_t> png;
    for (int i = 0; i < kWarmRounds; ++i) png = UnpackCellToFile(header, data, PictureFormat::Png);
    // Read back and packed again, the PNG gives the very cell.
    if (EncodePackedCell(PackCell(ReadPicture(png), header.id, header.flags)) !=
        std::vector<std::uint8_t>(f.Cell(order).begin(), f.Cell(order).end())) {
        state.SkipWithError("the PNG did not give back the cell");
        return;
    }
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = UnpackCellToFile(header, data, PictureFormat::Png);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    Report(state, png.size());
}

void BM_EncodePng(benchmark::State& state)
{
    const PipelineFixture& f = Fixture();
    const std::span<const std::uint8_t> data = f.Data(Order::RowMajor);
    const IndexedImage image = UnpackCellToImage(LoadDecodeState(f.Header(Order::RowMajor), data), data);
    std::vector<std::uint8_t> png;
    for (int i = 0; i < kWarmRounds; ++i) png = EncodePng(image);
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = EncodePng(image);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    Report(state, png.size());
}

void RegisterAll()
{
    for (const Order order : kOrders) {
        const std::string name = OrderName(order);
        benchmark::RegisterBenchmark(("ChangeImage/" + name).c_str(), BM_ChangeImage, order)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Preview/" + name).c_str(), BM_Preview, order)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ExportPng/" + name).c_str(), BM_ExportPng, order)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("EncodePng/row_major", BM_EncodePng)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PeerLineEncoder/row_major", BM_PeerLineEncoder)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PeerLineDecoder/row_major", BM_PeerLineDecoder)->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace vkp::bench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vkp::bench::RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
