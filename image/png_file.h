// PNG pictures through libspng: the reader behind ReadPicture for files
// that carry the PNG signature, and the writer of exported cells.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/indexed_image.h"
#include "image/picture_file.h"

namespace vkp {

// An indexed PNG of bit depth 1, 2, 4 or 8 gives its indices as stored (its
// palette only decides the note on foreign colours). Greyscale and RGB
// PNGs, with or without alpha, of any depth are truecolour
// (TruecolourPictureError unless options.mapColours; alpha is ignored).
// The library is held to pictures of at most 16384 x 16384 pixels and to
// small ancillary chunks, and every chunk's checksum is checked, so a
// damaged or hostile file is refused (VkpError) before it can make the
// reader allocate more than such a picture needs.
Picture ReadPngPicture(std::span<const std::uint8_t> file, const PictureReadOptions& options);

// The PNG the editor exports for a picture (1..16384 on each side): colour
// type 3 (indexed), bit depth 8, the built-in palette as its 256-entry
// PLTE, the indices as they stand, and a transparency chunk only when a
// transparent index is given (that index fully transparent, every other
// one opaque). Throws VkpError if the library fails.
std::vector<std::uint8_t> EncodePng(const IndexedImage& image,
                                    std::optional<std::uint8_t> transparent = std::nullopt);

// Gives row y (0 at the top) of a picture being encoded: its width indices,
// valid until the next call.
using PngRowSource = std::function<std::span<const std::uint8_t>(std::int32_t y)>;

// The same PNG, byte for byte, for a width x height picture given a row at
// a time, top to bottom, so that no buffer of the whole picture is needed.
std::vector<std::uint8_t> EncodePngRows(std::int32_t width, std::int32_t height, const PngRowSource& row,
                                        std::optional<std::uint8_t> transparent = std::nullopt);

}  // namespace vkp
