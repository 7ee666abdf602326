// A picture of palette indices held by value: the form in which pictures
// pass between the codec and the picture file formats that do not store
// the rows as a cell does.
#pragma once

#include <cstdint>
#include <vector>

#include "base/pixel_rows.h"

namespace vkp {

struct IndexedImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // width x height palette indices, row by row from the top row of the
    // picture, with no fill bytes.
    std::vector<std::uint8_t> indices;

    // The same pixels as rows for the codec (top row stored first).
    PixelRows Rows() const
    {
        PixelRows rows;
        rows.width = width;
        rows.height = height;
        rows.topDown = true;
        rows.stride = static_cast<std::size_t>(width);
        rows.pixelData = indices;
        return rows;
    }
};

}  // namespace vkp
