// Where a frame draws its cell: the cell's top-left corner at the frame
// origin moved by X to the right and Y down. The frame editor places its
// picture this way, and so does anything that must draw a frame as the
// editor shows it.
#pragma once

#include <cstdint>

namespace vkp {

// A cell's place, in 64 bits so that no offset wraps around.
struct CellPlace {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const CellPlace&, const CellPlace&) = default;
};

// The place of a width x height cell for a frame's x and y against an
// origin at (originX, originY); width and height are held to 0..16384.
CellPlace PlaceCell(std::int64_t originX, std::int64_t originY, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height);

// The same on a view of viewWidth x viewHeight whose origin is at (originX,
// originY): a place farther out than just out of sight shows the same
// nothing, so left is held to -width..viewWidth and top to
// -height..viewHeight.
CellPlace PlaceCellInView(std::int64_t originX, std::int64_t originY, std::int64_t viewWidth,
                          std::int64_t viewHeight, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height);

}  // namespace vkp
