// Where a frame puts its cell: the cell's top-left corner at the frame
// origin moved by X to the right and Y down. The frame editor, the player
// and the rendered animations all place cells by this one rule, worked out
// in 64 bits so that no X, Y, width or height overflows.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vkp {

// A rectangle of pixels against the frame origin (0, 0), x growing to the
// right and y downwards.
struct PixelRect {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    std::int64_t Right() const { return left + width; }    // one past the last column
    std::int64_t Bottom() const { return top + height; }   // one past the last row
    bool Empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The rectangle a cell of width x height covers in a frame with offsets x
// and y (negative sides count as 0).
inline PixelRect CellPlace(std::int32_t x, std::int32_t y, std::int32_t cellWidth, std::int32_t cellHeight)
{
    return {x, y, std::max<std::int64_t>(cellWidth, 0), std::max<std::int64_t>(cellHeight, 0)};
}

// The smallest rectangle holding both; an empty rectangle adds nothing.
inline PixelRect Union(const PixelRect& a, const PixelRect& b)
{
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    const std::int64_t left = std::min(a.left, b.left), top = std::min(a.top, b.top);
    return {left, top, std::max(a.Right(), b.Right()) - left, std::max(a.Bottom(), b.Bottom()) - top};
}

}  // namespace vkp
