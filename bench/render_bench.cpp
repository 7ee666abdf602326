// Animations rendered from the 100 MB file of the archive benchmarks
// (bench_archive.h): 1,000 frames, each a sprite cell of 240..300 pixels a
// side at its own offset, on one canvas of some 350 x 340 pixels.
//
//   RenderGif        open and index the file, read and unpack the 1,000
//                    cells, draw the canvases, encode them as an animated
//                    GIF and write it, flushed and renamed into place
//                    (ExportAnimation, as vkptool render runs it)
//   PeerGifEncode    giflib alone encoding the same 1,000 canvases, already
//                    drawn, with the same palette, transparency and delays,
//                    into memory
//   RenderSheet      the same frames as a sprite sheet PNG with its data
//   PeerSheetPng     libspng alone encoding the same sheet, already drawn,
//                    into memory
//
// --data_dir=DIR puts the file elsewhere (default: beside the build).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <spng.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_archive.h"
#include "document/animation_export.h"
#include "document/animation_render.h"
#include "document/document_state.h"
#include "image/palette.h"

namespace vkp::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kRenderedFrames = 1000;
// Whole-number division of 100 by this gives the peer's frame delay in hundredths of a second: 100
// / 10 = 10. A rate that does not divide 100 would be cut down there, as 30 would give 3.
constexpr int kFps = 10;

// Hands out a reference to one static path so that main can replace the directory. Paths are built
// from it at the time of each call, so it must be set before PrepareFile writes the archive.
fs::path& DataDir()
{
    static fs::path dir = VKP_BENCH_DATA_DIR;
    return dir;
}
fs::path Archive() { return DataDir() / "render.vkp"; }

std::vector<int> RenderedFrames()
{
    std::vector<int> frames;
    for (int f = 0; f < kRenderedFrames; ++f) frames.push_back(f);
    return frames;
}

void PrepareFile()
{
    fs::create_directories(DataDir());
    WriteArchiveFile(Archive());
    // The file is opened again just to have a descriptor to flush. Without the flush, the system
    // could still be writing the archive to disk while the rounds are timed.
    const int fd = ::open(Archive().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("cannot flush " + Archive().string());
    ::close(fd);
}

// What render does, from the file to the file in place.
std::uint64_t Render(const fs::path& out, bool sheet)
{
    // A new document and renderer per call make opening and indexing part of each round; keeping
    // them between calls would leave that work out of the measurement.
    DocumentState doc;
    doc.OpenDocument(Archive(), OpenMode::ReadOnly);
    AnimationRenderer renderer(doc, AnimationFrames(doc, RenderedFrames()), 1, 0);
    ExportAnimation(doc.Io(), renderer, {out, sheet, kFps, 0});
    return fs::file_size(out);
}

// The canvases render draws, drawn once.
struct Canvases {
    std::int32_t width = 0, height = 0;
    // One canvas per frame, each width * height palette indices, row after row with no padding.
    std::vector<std::vector<std::uint8_t>> frames;
    // All frames in one picture of grid.width * grid.height indices, one byte per pixel.
    std::vector<std::uint8_t> sheet;
    SheetGrid grid;
};

// Draws at the first call and keeps the result until the program ends, so the second peer
// benchmark reuses it. At some 350 x 340 bytes a canvas, the 1,000 frames hold about 119 MB, and
// the sheet comes on top.
const Canvases& Drawn()
{
    static const Canvases canvases = [] {
        DocumentState doc;
        doc.OpenDocument(Archive(), OpenMode::ReadOnly);
        // The arguments must stay the same as in Render, or the peers would encode other pictures
        // than the ones they are compared with.
        AnimationRenderer renderer(doc, AnimationFrames(doc, RenderedFrames()), 1, 0);
        Canvases c;
        c.width = renderer.Width();
        c.height = renderer.Height();
        const auto w = static_cast<std::size_t>(c.width), h = static_cast<std::size_t>(c.height);
        c.grid = SheetGridFor(renderer, 0);
        const auto stride = static_cast<std::size_t>(c.grid.width);
        c.sheet.assign(stride * static_cast<std::size_t>(c.grid.height), 0);
        for (std::size_t k = 0; k < renderer.FrameCount(); ++k) {
            c.frames.emplace_back(w * h);
            renderer.Draw(k, c.frames.back(), w);
            // Frames fill the sheet row by row. With 4 columns of 350 x 340 cells and a stride of
            // 1,400, frame 6 lands in column 2 and row 1: left = 700, top = 340, and its first
            // pixel is at 340 * 1,400 + 700 = 476,700.
            const std::size_t left = (k % static_cast<std::size_t>(c.grid.columns)) * w;
            const std::size_t top = (k / static_cast<std::size_t>(c.grid.columns)) * h;
            renderer.Draw(k, std::span(c.sheet).subspan(top * stride + left), stride);
        }
        return c;
    }();
    return canvases;
}

// giflib's output callback: UserData is the vector given to EGifOpen. Returning the full length
// tells giflib that the write succeeded.
int GatherGif(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

std::size_t EncodeGifAlone(const Canvases& c)
{
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GatherGif, &error);
    // Must come before the screen descriptor, which writes the version into the header; the
    // extensions below belong to GIF89a.
    EGifSetGifVersion(gif, true);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        const Rgb rgb = BuiltInColour(static_cast<std::uint8_t>(i));
        colours[i] = {rgb.red, rgb.green, rgb.blue};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(gif, c.width, c.height, 8, 0, map);
    // giflib has made its own copy of the map by now, so this one can go.
    GifFreeMapObject(map);
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    // Sub-block 1 with a 16-bit loop count of 0, which players take as looping for ever.
    const std::uint8_t loop[] = {1, 0, 0};
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
    std::vector<GifPixelType> frame;
    for (const auto& canvas : c.frames) {
        // Index 0 is transparent, so each frame is cleared before the next one; otherwise the old
        // sprite would show through.
        GraphicsControlBlock control{DISPOSE_BACKGROUND, false, 100 / kFps, 0};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        EGifPutImageDesc(gif, 0, 0, c.width, c.height, false, nullptr);
        // EGifPutLine wants pixels it may modify, while the shared canvases must stay as they are
        // for the next iteration. The scratch vector keeps its memory from frame to frame.
        frame.assign(canvas.begin(), canvas.end());
        if (EGifPutLine(gif, frame.data(), static_cast<int>(frame.size())) != GIF_OK)
            throw std::runtime_error("giflib failed");
    }
    // Closing writes the GIF trailer through GatherGif, so the size is taken after it.
    EGifCloseFile(gif, &error);
    return out.size();
}

std::size_t EncodeSheetAlone(const Canvases& c)
{
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{static_cast<std::uint32_t>(c.grid.width), static_cast<std::uint32_t>(c.grid.height), 8,
                   SPNG_COLOR_TYPE_INDEXED, 0, 0, 0};
    spng_set_ihdr(ctx.get(), &ihdr);
    spng_plte plte{};
    plte.n_entries = 256;
    for (std::uint32_t i = 0; i < 256; ++i) {
        const Rgb rgb = BuiltInColour(static_cast<std::uint8_t>(i));
        plte.entries[i] = {rgb.red, rgb.green, rgb.blue, 0};
    }
    spng_set_plte(ctx.get(), &plte);
    spng_trns trns{};
    // Covers index 0 alone: in an indexed PNG, entries beyond the tRNS list are opaque.
    trns.n_type3_entries = 1;
    trns.type3_alpha[0] = 0;
    spng_set_trns(ctx.get(), &trns);
    if (spng_encode_image(ctx.get(), c.sheet.data(), c.sheet.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
        throw std::runtime_error("libspng failed");
    std::size_t length = 0;
    int error = 0;
    // The buffer now belongs to the caller, who frees it; the context's deleter does not.
    void* png = spng_get_png_buffer(ctx.get(), &length, &error);
    std::free(png);
    return length;
}

// Rounds of Render to out, the GIF or the sheet.
void RenderRounds(benchmark::State& state, const char* name, bool sheet)
{
    const fs::path out = DataDir() / name;
    // Stays outside the timed loop, so costs that only a first run has are not counted.
    std::uint64_t size = Render(out, sheet);  // a first round
    for (auto _ : state) size = Render(out, sheet);
    state.counters["file_bytes"] = static_cast<double>(size);
}

void BM_RenderGif(benchmark::State& state) { RenderRounds(state, "render.gif", false); }

void BM_PeerGifEncode(benchmark::State& state)
{
    // Fetched before the loop, which keeps the drawing out of the measured time.
    const Canvases& c = Drawn();
    std::size_t size = 0;
    for (auto _ : state) size = EncodeGifAlone(c);
    state.counters["file_bytes"] = static_cast<double>(size);
}

void BM_RenderSheet(benchmark::State& state) { RenderRounds(state, "render.png", true); }

void BM_PeerSheetPng(benchmark::State& state)
{
    const Canvases& c = Drawn();
    std::size_t size = 0;
    for (auto _ : state) size = EncodeSheetAlone(c);
    state.counters["file_bytes"] = static_cast<double>(size);
}

}  // namespace
}  // namespace vkp::bench

// benchmark::Initialize takes out the flags it knows, so whatever is left must be --data_dir. The
// directory is settled and the archive written before any benchmark runs.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    constexpr std::string_view kDataDir = "--data_dir=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with(kDataDir)) {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
            return 1;
        }
        vkp::bench::DataDir() = std::string(arg.substr(kDataDir.size()));
    }
    using namespace vkp::bench;
    PrepareFile();
    // Real time is reported because waiting for the disk uses no processor time. Two fixed
    // iterations keep the library from choosing a count itself.
    for (auto* b : {benchmark::RegisterBenchmark("RenderGif", BM_RenderGif),
                    benchmark::RegisterBenchmark("PeerGifEncode", BM_PeerGifEncode),
                    benchmark::RegisterBenchmark("RenderSheet", BM_RenderSheet),
                    benchmark::RegisterBenchmark("PeerSheetPng", BM_PeerSheetPng)})
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
