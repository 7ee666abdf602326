/*
 * Works out one canvas for a whole animation and draws single frames on it. AnimationFrames builds
 * the list of frames, from document positions or from a frame list, and the AnimationRenderer
 * constructor reads the cells' headers to fix the bounds, the zoomed size and which frames show
 * anything. Draw relies on those results and gets its pixels from Picture, which unpacks a cell on
 * first use and caches it. The renderer keeps a reference to the document, which must outlive it.
 * Draw changes the cache and the row buffer, so one renderer must not draw on two threads at once.
 */
#include "document/animation_render.h"

#include <algorithm>
#include <cstring>

#include "base/pixel_rows.h"
#include "base/vkp_error.h"
#include "codec/cell_codec.h"

namespace vkp {

namespace {

// How many bytes of unpacked cells a renderer keeps for frames that show a
// cell again.
constexpr std::size_t kPictureBudget = std::size_t{64} << 20;

// Indexes the records without a check, so both callers test f first.
AnimationFrame FrameOf(const DocumentState& doc, int f)
{
    const FrameRecord& record = doc.index.frames[static_cast<std::size_t>(f)];
    return {f, {record.cell, record.x, record.y}};
}

}  // namespace

std::vector<AnimationFrame> AnimationFrames(const DocumentState& doc, std::span<const int> frames)
{
    std::vector<AnimationFrame> out;
    out.reserve(frames.size());
    for (const int f : frames) {
        doc.RequireFrame(f);
        out.push_back(FrameOf(doc, f));
    }
    return out;
}

// A field the entry leaves out keeps the record's value: an entry with only x = 5 over a record of
// cell 7, x 0, y 3 gives cell 7, x 5, y 3. The cell number is not checked here; one out of range
// becomes an empty frame in the renderer.
std::vector<AnimationFrame> AnimationFrames(const DocumentState& doc, std::span<const FrameListEntry> entries,
                                            const std::string& listName)
{
    doc.RequireOpen();
    std::vector<AnimationFrame> out;
    out.reserve(entries.size());
    for (const FrameListEntry& entry : entries) {
        const FrameChange& change = entry.change;
        // Tested here rather than through RequireFrame, so that the message can name the list and
        // the line.
        if (change.frame < 0 || change.frame >= doc.index.FrameCount())
            throw VkpError(listName, listName + ", line " + std::to_string(entry.line) + ": there is no frame " +
                                         std::to_string(change.frame) + " in " + doc.archivePath.string() +
                                         " (it has " + std::to_string(doc.index.FrameCount()) + " frames)");
        AnimationFrame frame = FrameOf(doc, change.frame);
        frame.placement.cell = change.cell.value_or(frame.placement.cell);
        frame.placement.x = change.x.value_or(frame.placement.x);
        frame.placement.y = change.y.value_or(frame.placement.y);
        out.push_back(frame);
    }
    return out;
}

AnimationRenderer::AnimationRenderer(const DocumentState& doc, std::vector<AnimationFrame> frames, int scale,
                                     std::uint8_t background)
    : doc_(doc), frames_(std::move(frames)), scale_(scale), background_(background)
{
    // The parameter frames has been moved from by now; the body must use frames_.
    doc.RequireOpen();
    if (frames_.empty()) throw VkpError("There are no frames to draw.");
    if (scale < kMinRenderScale || scale > kMaxRenderScale)
        throw VkpError("The scale must be " + std::to_string(kMinRenderScale) + " to " +
                       std::to_string(kMaxRenderScale) + ", not " + std::to_string(scale) + ".");
    PixelRect bounds;
    // The new entries are false, so a frame that leaves the loop early through continue counts as
    // not shown.
    shows_.resize(frames_.size());
    for (std::size_t k = 0; k < frames_.size(); ++k) {
        const AnimationFrame& frame = frames_[k];
        const std::int32_t cell = frame.placement.cell;
        const std::string name = "frame " + std::to_string(frame.frame);
        if (cell < 0 || cell >= doc.index.CellCount()) {
            emptyFrames_.push_back({k, name + " names no cell (cell " + std::to_string(cell) + "; the file has " +
                                           std::to_string(doc.index.CellCount()) + ")"});
            continue;
        }
        const CellHeader& header = doc.index.cells[static_cast<std::size_t>(cell)];
        if (IsEmptyCell(header)) {
            emptyFrames_.push_back({k, name + " shows cell " + std::to_string(cell) + ", which is empty"});
            continue;
        }
        shows_[k] = true;
        // Two cells covering x -8..8 and 4..24 give bounds of left -8 and width 32. At scale 2 the
        // canvas is 64 wide and the origin stands at x = 16.
        bounds = Union(bounds, CellPlace(frame.placement.x, frame.placement.y, header.width, header.height));
    }
    // Keeps the canvas at least one pixel a side. Draw subtracts 1 from the height, and the sheet
    // data divides by both sides.
    if (bounds.Empty()) bounds = {0, 0, 1, 1};
    bounds_ = bounds;
    const std::int64_t width = bounds.width * scale, height = bounds.height * scale;
    if (width > kMaxImageSide || height > kMaxImageSide)
        throw VkpError("The frames' cells spread over " + std::to_string(bounds.width) + " x " +
                       std::to_string(bounds.height) + " pixels" +
                       (scale > 1 ? ", " + std::to_string(width) + " x " + std::to_string(height) + " at scale " +
                                        std::to_string(scale)
                                  : std::string()) +
                       "; a canvas may be at most " + std::to_string(kMaxImageSide) + " pixels a side.");
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    row_.resize(static_cast<std::size_t>(width_));
}

bool AnimationRenderer::Shows(std::size_t k) const { return shows_[k]; }

// The cell must be a valid number, which Draw ensures through Shows. The reference lasts until a
// later call empties the cache, so use it before asking for another picture.
const IndexedImage& AnimationRenderer::Picture(std::int32_t cell)
{
    const auto found = pictures_.find(cell);
    if (found != pictures_.end()) return found->second;
    const CellHeader& header = doc_.index.cells[static_cast<std::size_t>(cell)];
    const std::vector<std::uint8_t> data = doc_.ReadCellData(cell);
    IndexedImage picture;
    // A failed unpacking is thrown again with the archive and the cell named. Errors from
    // ReadCellData above pass through as they are.
    try {
        picture = UnpackCellToImage(LoadDecodeState(header, data), data);
    } catch (const VkpError& e) {
        throw VkpError(doc_.archivePath, doc_.archivePath.string() + ": cell " + std::to_string(cell) +
                                             " cannot be drawn: " + e.sentence(), e.offset());
    }
    // The whole cache is dropped, not just its oldest picture: with 60 MiB kept, a new one of 10
    // MiB leaves only itself. A picture larger than the budget is still kept until the next new
    // one arrives.
    if (picturesBytes_ + picture.indices.size() > kPictureBudget) {
        pictures_.clear();
        picturesBytes_ = 0;
    }
    picturesBytes_ += picture.indices.size();
    return pictures_.emplace(cell, std::move(picture)).first->second;
}

void AnimationRenderer::Draw(std::size_t k, std::span<std::uint8_t> target, std::size_t stride)
{
    const auto width = static_cast<std::size_t>(width_);
    const auto height = static_cast<std::size_t>(height_);
    // The last row needs only width bytes, not a full stride. That lets a sheet pass a span
    // starting at its last column: stride 96, canvas 32 x 32 and offset 64 leave 3008 bytes,
    // exactly 31 * 96 + 32.
    if (k >= frames_.size() || stride < width || target.size() < (height - 1) * stride + width)
        throw VkpError("The canvas given for frame " + std::to_string(k) + " is too small.");
    // Fills only width bytes of each row, so neighbouring canvases in the same band stay as they
    // are.
    for (std::size_t r = 0; r < height; ++r) std::memset(target.data() + r * stride, background_, width);
    if (!Shows(k)) return;

    const FramePlacement& placement = frames_[k].placement;
    const IndexedImage& picture = Picture(placement.cell);
    const PixelRect place = CellPlace(placement.x, placement.y, picture.width, picture.height);
    const auto scale = static_cast<std::size_t>(scale_);
    // Turns a position against the origin into one on the canvas: a place at 4 with bounds
    // starting at -8 gives 12, or 24 at scale 2.
    const auto left = static_cast<std::size_t>(place.left - bounds_.left) * scale;
    const auto top = static_cast<std::size_t>(place.top - bounds_.top) * scale;
    const auto pictureWidth = static_cast<std::size_t>(picture.width);
    // The header's size decided the canvas; a picture that came out larger
    // is cut at the canvas's edge.
    const std::size_t columns = std::min(pictureWidth, (width - left) / scale);
    const std::size_t rows = std::min(static_cast<std::size_t>(picture.height), (height - top) / scale);
    for (std::size_t r = 0; r < rows; ++r) {
        // Steps by the picture's full width, even when fewer columns are drawn.
        const std::uint8_t* source = picture.indices.data() + r * pictureWidth;
        const std::uint8_t* zoomed = source;
        if (scale > 1) {
            std::uint8_t* out = row_.data();
            for (std::size_t c = 0; c < columns; ++c, out += scale) std::memset(out, source[c], scale);
            zoomed = row_.data();
        }
        // The widened row is built once and copied scale times: at scale 2 with top 10, source row
        // 3 fills canvas rows 16 and 17.
        for (std::size_t i = 0; i < scale; ++i)
            std::memcpy(target.data() + (top + r * scale + i) * stride + left, zoomed, columns * scale);
    }
}

}  // namespace vkp
