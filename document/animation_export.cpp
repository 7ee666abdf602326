/*
 * Turns the frames of an AnimationRenderer into files on disk. ExportAnimation takes the form from
 * the output name, checks the speed and the grid, then hands one FilesInPlace to the writer for
 * that form. That writer has the renderer draw frames into a buffer of palette indices, encodes
 * them and puts the result in place through the shared object, which removes the files again
 * unless Keep is reached. The durations, picture names and sheet data are computed by functions
 * that touch no file.
 */
#include "document/animation_export.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "base/vkp_error.h"
#include "document/atomic_file.h"
#include "image/gif_file.h"
#include "image/png_file.h"

namespace vkp {

namespace fs = std::filesystem;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 may be.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The files a run has put in place; removed again unless the run ends well.
class FilesInPlace {
public:
    explicit FilesInPlace(IoOps& io) : io_(io) {}
    // A copy would unlink the same paths again when it is destroyed.
    FilesInPlace(const FilesInPlace&) = delete;
    FilesInPlace& operator=(const FilesInPlace&) = delete;
    ~FilesInPlace()
    {
        // kept_ is still false here when an exception unwinds the run, whichever writer threw it.
        if (kept_) return;
        for (const fs::path& path : paths_) io_.Unlink(path.c_str());
    }

    void Write(const fs::path& path, std::span<const std::uint8_t> bytes)
    {
        AtomicFileWriter writer(io_, path);
        writer.Write(bytes);
        Commit(writer, path);
    }
    void Commit(AtomicFileWriter& writer, const fs::path& path)
    {
        // The path is recorded only once Commit has returned. Recorded earlier, a failed Commit
        // would make the destructor unlink a name this run never put in place.
        writer.Commit();
        paths_.push_back(path);
    }
    std::vector<fs::path> Keep()
    {
        // From here on the destructor does nothing, so this must be the last step of a run: a
        // failure after it would leave the files behind.
        kept_ = true;
        return paths_;
    }

private:
    IoOps& io_;
    std::vector<fs::path> paths_;
    bool kept_ = false;
};

std::span<const std::uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void WriteGif(AnimationRenderer& renderer, const fs::path& out, int fps, FilesInPlace& files, IoOps& io)
{
    // Declared before gif, whose callback refers to it. Locals are destroyed in reverse order, so
    // the writer outlives the callback.
    AtomicFileWriter writer(io, out);
    GifAnimationWriter gif(renderer.Width(), renderer.Height(), renderer.Background(),
                           [&writer](std::span<const std::uint8_t> bytes) { writer.Write(bytes); });
    // One canvas serves every frame, because Draw fills its whole area with the background before
    // it places a cell.
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(renderer.Width()) *
                                     static_cast<std::size_t>(renderer.Height()));
    for (std::size_t k = 0; k < renderer.FrameCount(); ++k) {
        renderer.Draw(k, canvas, static_cast<std::size_t>(renderer.Width()));
        // With fps from 1 to 100 a frame lasts 100 down to 1 hundredths of a second, so the value
        // fits 16 bits and is never 0.
        gif.AddFrame(canvas, static_cast<std::uint16_t>(FrameDuration(k, fps, 100)));
    }
    // Finish comes before Commit, so that whatever it still passes to the callback reaches the
    // writer before the file is renamed into place.
    gif.Finish();
    files.Commit(writer, out);
}

void WriteSheet(AnimationRenderer& renderer, const SheetGrid& grid, const fs::path& out, int fps,
                FilesInPlace& files)
{
    // Drawn and encoded a row of canvases at a time (a band), never the
    // whole sheet at once: a sheet of many frames is large, and the band is
    // reused from one row of canvases to the next.
    const auto stride = static_cast<std::size_t>(grid.width);
    const auto canvasWidth = static_cast<std::size_t>(renderer.Width());
    const auto canvasHeight = static_cast<std::size_t>(renderer.Height());
    const auto columns = static_cast<std::size_t>(grid.columns);
    std::vector<std::uint8_t> band(stride * canvasHeight);
    // No row of canvases has this number, so the first call of row draws the band.
    std::size_t drawn = SIZE_MAX;  // the band's row of canvases
    const auto row = [&](std::int32_t y) {
        const std::size_t bandRow = static_cast<std::size_t>(y) / canvasHeight;
        if (bandRow != drawn) {
            // Places past the last frame (in the last row) stay background.
            std::fill(band.begin(), band.end(), renderer.Background());
            for (std::size_t c = 0; c < columns && bandRow * columns + c < renderer.FrameCount(); ++c)
                renderer.Draw(bandRow * columns + c, std::span(band).subspan(c * canvasWidth), stride);
            drawn = bandRow;
        }
        return std::span<const std::uint8_t>(band).subspan((static_cast<std::size_t>(y) % canvasHeight) * stride,
                                                            stride);
    };
    // The sheet data and the whole PNG are ready in memory before the first write, so a cell that
    // cannot be drawn ends the run with no file to remove.
    const std::string data = SheetData(renderer, grid, out, fps);
    const std::vector<std::uint8_t> png = EncodePngRows(grid.width, grid.height, row, renderer.Background());
    band = {};  // let the pixels go before the files are written
    files.Write(out, png);
    // walk.png gets walk.png.json beside it. If this write fails, the picture is already recorded
    // in files and goes too.
    files.Write(fs::path(out.string() + ".json"), Bytes(data));
}

void WritePictures(AnimationRenderer& renderer, const fs::path& out, FilesInPlace& files)
{
    IndexedImage canvas;
    canvas.width = renderer.Width();
    canvas.height = renderer.Height();
    canvas.indices.resize(static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height));
    // Each picture is in place before the next frame is drawn. A cell that cannot be read at k = 5
    // throws with five files written, and files removes those five.
    for (std::size_t k = 0; k < renderer.FrameCount(); ++k) {
        renderer.Draw(k, canvas.indices, static_cast<std::size_t>(canvas.width));
        files.Write(FramePictureName(out, k, renderer.FrameCount()), EncodePng(canvas, renderer.Background()));
    }
}

}  // namespace

AnimationForm AnimationFormFor(const fs::path& out, bool sheet)
{
    // Only the extension decides, so Walk.GIF is a GIF. For .png the sheet flag then chooses
    // between one sheet and many pictures.
    const std::string extension = Lower(out.extension().string());
    if (extension == ".gif") {
        if (sheet) throw VkpError(out, out.string() + ": a sprite sheet is a PNG picture; name it .png");
        return AnimationForm::Gif;
    }
    if (extension == ".png") return sheet ? AnimationForm::Sheet : AnimationForm::Pictures;
    throw VkpError(out, out.string() + ": the name must end in .gif (an animated GIF) or .png (a sprite sheet or "
                                       "one picture per frame)");
}

SheetGrid SheetGridFor(const AnimationRenderer& renderer, int columns)
{
    if (columns < 0) throw VkpError("A sheet needs at least one column, not " + std::to_string(columns) + ".");
    const auto count = static_cast<std::int64_t>(renderer.FrameCount());
    std::int64_t c = columns;
    // For 10 frames the root is 3.16, so c becomes 4 and rows (10 + 3) / 4 = 3, with two places
    // left over.
    if (c == 0) c = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    // More columns than frames are cut to one row: 20 asked for 10 frames gives 10. The clamp
    // needs count to be at least 1, which the renderer's constructor ensures by refusing an empty
    // list.
    c = std::clamp<std::int64_t>(c, 1, count);
    const std::int64_t rows = (count + c - 1) / c;
    // Worked out in 64 bits and checked against the limit before the casts to 32 bits below.
    const std::int64_t width = c * renderer.Width(), height = rows * renderer.Height();
    if (width > kMaxImageSide || height > kMaxImageSide)
        throw VkpError("A sheet of " + std::to_string(c) + " x " + std::to_string(rows) + " canvases of " +
                       std::to_string(renderer.Width()) + " x " + std::to_string(renderer.Height()) + " would be " +
                       std::to_string(width) + " x " + std::to_string(height) + " pixels; a sheet may be at most " +
                       std::to_string(kMaxImageSide) + " pixels a side (choose other columns, or a smaller scale).");
    return {static_cast<int>(c), static_cast<int>(rows), static_cast<std::int32_t>(width),
            static_cast<std::int32_t>(height)};
}

int FrameDuration(std::size_t k, int fps, int unitsPerSecond)
{
    // The time at which frame n starts, n * unitsPerSecond / fps rounded to the nearest unit.
    // Subtracting rounded starts keeps the rounding from adding up: at 30 fps in hundredths the
    // starts are 0, 3, 7, 10, so the frames last 3, 4, 3. fps must not be 0.
    const auto at = [&](std::size_t n) {
        return (static_cast<std::int64_t>(n) * unitsPerSecond * 2 + fps) / (2 * std::int64_t{fps});
    };
    return static_cast<int>(at(k + 1) - at(k));
}

fs::path FramePictureName(const fs::path& out, std::size_t k, std::size_t count)
{
    // The highest position sets the width, not the count: 1000 frames end at 999 and keep three
    // digits, while 1001 frames take four.
    const std::size_t digits = std::max<std::size_t>(3, std::to_string(count > 0 ? count - 1 : 0).size());
    std::string number = std::to_string(k);
    number.insert(0, digits > number.size() ? digits - number.size() : 0, '0');
    fs::path base = out;
    base.replace_extension();
    return fs::path(base.string() + "_" + number + ".png");
}

std::string SheetData(const AnimationRenderer& renderer, const SheetGrid& grid, const fs::path& out, int fps)
{
    using json = nlohmann::ordered_json;
    const std::int32_t w = renderer.Width(), h = renderer.Height();
    json frames = json::array();
    for (std::size_t k = 0; k < renderer.FrameCount(); ++k) {
        const AnimationFrame& frame = renderer.Frames()[k];
        const auto columns = static_cast<std::size_t>(grid.columns);
        // nlohmann::json makes an object of a braced list whose items are all pairs starting with
        // a string, and ordered_json keeps the keys in the order written here. With 4 columns,
        // frame 5 lies at x = w, y = h.
        frames.push_back({
            {"filename", FramePictureName(out, k, renderer.FrameCount()).filename().string()},
            {"frame", {{"x", static_cast<std::int64_t>(k % columns) * w},
                       {"y", static_cast<std::int64_t>(k / columns) * h},
                       {"w", w},
                       {"h", h}}},
            {"rotated", false},
            {"trimmed", false},
            {"spriteSourceSize", {{"x", 0}, {"y", 0}, {"w", w}, {"h", h}}},
            {"sourceSize", {{"w", w}, {"h", h}}},
            {"pivot", {{"x", static_cast<double>(renderer.OriginX()) / w},
                       {"y", static_cast<double>(renderer.OriginY()) / h}}},
            {"origin", {{"x", renderer.OriginX()}, {"y", renderer.OriginY()}}},
            {"duration", FrameDuration(k, fps, 1000)},
            {"index", frame.frame},
            {"cell", frame.placement.cell},
            {"x", frame.placement.x},
            {"y", frame.placement.y},
        });
    }
    const json meta = {
        {"app", "VKP Editor"},
        {"image", out.filename().string()},
        {"format", "I8"},
        {"size", {{"w", grid.width}, {"h", grid.height}}},
        {"scale", std::to_string(renderer.Scale())},
        {"transparentIndex", renderer.Background()},
    };
    return json{{"frames", frames}, {"meta", meta}}.dump(1) + "\n";
}

std::vector<fs::path> ExportAnimation(IoOps& io, AnimationRenderer& renderer, const AnimationExport& export_)
{
    const AnimationForm form = AnimationFormFor(export_.out, export_.sheet);
    // This check must come before any writer runs, since FrameDuration divides by fps without
    // looking at it.
    if (export_.fps < kMinFps || export_.fps > kMaxFps)
        throw VkpError("The speed must be " + std::to_string(kMinFps) + " to " + std::to_string(kMaxFps) +
                       " frames a second, not " + std::to_string(export_.fps) + ".");
    SheetGrid grid;
    if (form == AnimationForm::Sheet) grid = SheetGridFor(renderer, export_.columns);

    // Made after the last refusal and before the first write, so it sees every file the run puts
    // in place.
    FilesInPlace files(io);
    switch (form) {
    case AnimationForm::Gif:
        WriteGif(renderer, export_.out, export_.fps, files, io);
        break;
    case AnimationForm::Sheet:
        WriteSheet(renderer, grid, export_.out, export_.fps, files);
        break;
    case AnimationForm::Pictures:
        WritePictures(renderer, export_.out, files);
        break;
    }
    return files.Keep();
}

}  // namespace vkp
