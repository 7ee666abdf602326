// Frames drawn as an animation: every frame's cell placed as the frame
// editor places it (frame_placement.h), all from one shared origin, on one
// canvas that is the union of the rectangles of all the frames' cells, so
// that the origin stands on the same canvas pixel in every frame. Pixels
// no cell covers hold a background index; a zoom draws every pixel as a
// square of scale x scale pixels, as the frame editor's zoom does.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/indexed_image.h"
#include "document/document_state.h"
#include "document/frame_batch.h"
#include "document/frame_list.h"
#include "document/frame_placement.h"

namespace vkp {

// Zooms an animation may be drawn at.
inline constexpr int kMinRenderScale = 1;
inline constexpr int kMaxRenderScale = 64;

// One frame of an animation: the document's frame and the cell, X and Y it
// is drawn with.
struct AnimationFrame {
    int frame = 0;
    FramePlacement placement;
};

// The frames at positions of the open document, with their records' cell,
// X and Y. Throws VkpError for a position that names no frame.
std::vector<AnimationFrame> AnimationFrames(const DocumentState& doc, std::span<const int> frames);

// The frames a frame list names, in its order, each with the list's cell, X
// and Y over its record's ("=" keeps the record's): what set-frames would
// make of them. Throws VkpError naming listName and the line for an INDEX
// that names no frame.
std::vector<AnimationFrame> AnimationFrames(const DocumentState& doc, std::span<const FrameListEntry> entries,
                                            const std::string& listName);

// A frame drawn as an empty canvas, and why: "frame 12 names no cell (cell
// 500; the file has 200)" or "frame 12 shows cell 3, which is empty".
struct EmptyFrameNote {
    std::size_t position = 0;  // in the animation
    std::string sentence;
};

class AnimationRenderer {
public:
    // Works out the canvas from the cells' headers; reads no cell yet.
    // Throws VkpError for no frames, a scale outside 1..64 and a canvas
    // whose side, zoomed, would pass 16384 pixels.
    AnimationRenderer(const DocumentState& doc, std::vector<AnimationFrame> frames, int scale,
                      std::uint8_t background);

    const std::vector<AnimationFrame>& Frames() const { return frames_; }
    std::size_t FrameCount() const { return frames_.size(); }
    int Scale() const { return scale_; }
    std::uint8_t Background() const { return background_; }
    // The union rectangle of the frames' cells against the origin, not
    // zoomed (1 x 1 at the origin when no frame shows a cell).
    const PixelRect& Bounds() const { return bounds_; }
    // The canvas, zoomed: its size and where the origin stands on it (the
    // top-left corner of the pixel right and below the origin).
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t OriginX() const { return static_cast<std::int32_t>(-bounds_.left * scale_); }
    std::int32_t OriginY() const { return static_cast<std::int32_t>(-bounds_.top * scale_); }

    const std::vector<EmptyFrameNote>& EmptyFrames() const { return emptyFrames_; }

    // Draws the frame at position k of the animation on a Width() x
    // Height() canvas whose top row starts at target[0] and whose rows lie
    // stride bytes apart. Throws VkpError for a cell that cannot be read or
    // unpacked.
    void Draw(std::size_t k, std::span<std::uint8_t> target, std::size_t stride);

private:
    // The unpacked picture of a cell, kept while the pictures kept stay
    // within a budget.
    const IndexedImage& Picture(std::int32_t cell);
    // Whether frame k's cell is drawn.
    bool Shows(std::size_t k) const;

    const DocumentState& doc_;
    std::vector<AnimationFrame> frames_;
    int scale_ = 1;
    std::uint8_t background_ = 0;
    PixelRect bounds_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<EmptyFrameNote> emptyFrames_;
    std::vector<bool> shows_;
    std::map<std::int32_t, IndexedImage> pictures_;
    std::size_t picturesBytes_ = 0;
    std::vector<std::uint8_t> row_;  // one zoomed row
};

}  // namespace vkp
