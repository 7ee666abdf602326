// A picture of palette indices held by value: the form in which pictures
// pass between the codec and the picture file formats that do not store
// the rows as a cell does.
#pragma once

#include <cstdint>
#include <vector>

namespace vkp {

struct IndexedImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // width x height palette indices, row by row from the top row of the
    // picture, with no fill bytes.
    std::vector<std::uint8_t> indices;
};

}  // namespace vkp
