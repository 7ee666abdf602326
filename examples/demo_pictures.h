// The pictures of the demo file, drawn by this program itself in colours
// of the built-in palette. Index 0 is the background around each shape.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vkp {

struct DemoPicture {
    std::string name;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width x height palette indices, top row first
};

// A figure, a coin, a tree, a heart, a star, a flag and a strip of ground,
// in that order. The same pixels on every call.
std::vector<DemoPicture> DemoPictures();

// The picture as a whole 8-bit bitmap file as the editor writes it: rows
// stored bottom row first, each padded to a multiple of 4.
std::vector<std::uint8_t> DemoBitmapFile(const DemoPicture& picture);

}  // namespace vkp
