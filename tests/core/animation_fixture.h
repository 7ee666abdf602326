// A small VKP file for the animation tests, with pictures known pixel by
// pixel, and the canvases its frames must give, drawn here from the frame
// editor's rule (the cell's top-left corner at the origin moved by X and Y)
// without the code under test.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/pixel_rows.h"
#include "codec/cell_codec.h"
#include "test_support.h"

namespace vkp::test {

// A picture, top row first.
struct TestPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> indices;
};

// The cells: 0 a 3 x 2 row-major picture with a pixel of index 0, 1 a
// 2 x 4 column-major one, 2 empty, 3 a 1 x 1 of index 7.
inline const std::vector<TestPicture>& AnimationPictures()
{
    static const std::vector<TestPicture> pictures = {
        {3, 2, {11, 0, 13, 14, 15, 16}},
        {2, 4, {21, 22, 23, 24, 25, 26, 27, 28}},
        {},
        {1, 1, {7}},
    };
    return pictures;
}

// The frames: cell, X, Y.
struct TestFrame {
    std::int32_t cell, x, y;
};
inline const std::vector<TestFrame>& AnimationTestFrames()
{
    static const std::vector<TestFrame> frames = {
        {0, -1, -2}, {1, 2, -4}, {2, 5, 5}, {9, 0, 0}, {0, -3, 1}, {3, 0, 0}, {-1, 0, 0},
    };
    return frames;
}

inline std::vector<std::uint8_t> AnimationTestFile()
{
    VkpBuilder b;
    const auto& pictures = AnimationPictures();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const TestPicture& p = pictures[i];
        if (p.indices.empty()) {
            b.AddEmptyCell(static_cast<std::int32_t>(i));
            continue;
        }
        const PixelRows rows{p.width, p.height, true, static_cast<std::size_t>(p.width), p.indices};
        const std::vector<std::uint8_t> cell =
            EncodePackedCell(PackCell(rows, static_cast<std::int32_t>(i), i == 1 ? kColumnMajorFlag : 0));
        b.AddCell(CellHeader{static_cast<std::int32_t>(i), 0, p.width, p.height, i == 1 ? kColumnMajorFlag : 0},
                  std::vector<std::uint8_t>(cell.begin() + CellHeader::kSize, cell.end()));
    }
    const auto& frames = AnimationTestFrames();
    for (std::size_t f = 0; f < frames.size(); ++f)
        b.AddFrame(FrameRecord{static_cast<std::int32_t>(100 + f), {}, frames[f].cell, frames[f].x, frames[f].y, 0});
    return b.Build();
}

// The canvases of the given frames at a scale, each width x height, and
// where the origin stands on them.
struct ExpectedAnimation {
    std::int32_t width = 0, height = 0, originX = 0, originY = 0;
    std::vector<std::vector<std::uint8_t>> canvases;
};

inline ExpectedAnimation ExpectedCanvases(const std::vector<TestFrame>& frames, int scale, std::uint8_t background)
{
    const auto& pictures = AnimationPictures();
    auto shown = [&](const TestFrame& f) {
        return f.cell >= 0 && f.cell < static_cast<std::int32_t>(pictures.size()) &&
               !pictures[static_cast<std::size_t>(f.cell)].indices.empty();
    };
    std::int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const TestFrame& f : frames) {
        if (!shown(f)) continue;
        const TestPicture& p = pictures[static_cast<std::size_t>(f.cell)];
        left = std::min<std::int64_t>(left, f.x);
        top = std::min<std::int64_t>(top, f.y);
        right = std::max<std::int64_t>(right, std::int64_t{f.x} + p.width);
        bottom = std::max<std::int64_t>(bottom, std::int64_t{f.y} + p.height);
    }
    if (left == INT64_MAX) left = top = 0, right = bottom = 1;
    ExpectedAnimation e;
    e.width = static_cast<std::int32_t>((right - left) * scale);
    e.height = static_cast<std::int32_t>((bottom - top) * scale);
    e.originX = static_cast<std::int32_t>(-left * scale);
    e.originY = static_cast<std::int32_t>(-top * scale);
    for (const TestFrame& f : frames) {
        std::vector<std::uint8_t> canvas(static_cast<std::size_t>(e.width) * static_cast<std::size_t>(e.height),
                                         background);
        if (shown(f)) {
            const TestPicture& p = pictures[static_cast<std::size_t>(f.cell)];
            for (std::int32_t y = 0; y < e.height; ++y)
                for (std::int32_t x = 0; x < e.width; ++x) {
                    // The picture's pixel under canvas pixel (x, y), if any.
                    const std::int64_t fx = x / scale + left - f.x;
                    const std::int64_t fy = y / scale + top - f.y;
                    if (fx >= 0 && fx < p.width && fy >= 0 && fy < p.height)
                        canvas[static_cast<std::size_t>(y * e.width + x)] =
                            p.indices[static_cast<std::size_t>(fy * p.width + fx)];
                }
        }
        e.canvases.push_back(std::move(canvas));
    }
    return e;
}

// A GIF read whole by giflib.
struct GifRead {
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif{nullptr, [](GifFileType* g) {
                                                                  int error = 0;
                                                                  if (g) DGifCloseFile(g, &error);
                                                              }};
};

inline GifRead ReadGif(const std::filesystem::path& path)
{
    int error = 0;
    GifRead read;
    read.gif.reset(DGifOpenFileName(path.c_str(), &error));
    if (!read.gif) throw std::runtime_error("giflib cannot open " + path.string());
    if (DGifSlurp(read.gif.get()) != GIF_OK) throw std::runtime_error("giflib cannot read " + path.string());
    return read;
}

// Whether the GIF carries the application extension that makes it loop
// for ever.
inline bool LoopsForever(const GifFileType* gif)
{
    const SavedImage& first = gif->SavedImages[0];
    const ExtensionBlock* blocks = first.ExtensionBlocks;
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i)
        if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount == 11 &&
            std::string(reinterpret_cast<const char*>(blocks[i].Bytes), 11) == "NETSCAPE2.0" &&
            blocks[i + 1].ByteCount == 3 && blocks[i + 1].Bytes[0] == 1 && blocks[i + 1].Bytes[1] == 0 &&
            blocks[i + 1].Bytes[2] == 0)
            return true;
    return false;
}

}  // namespace vkp::test
