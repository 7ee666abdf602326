// Bitmap files as pictures: the reader behind ReadPicture for files that
// begin with "BM", and the writer of the editor's own 8-bit bitmap.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/indexed_image.h"
#include "image/picture_file.h"

namespace vkp {

// An 8-bit bitmap as ReadBitmapHeader accepts it, its rows over the file's
// bytes, with a note when its colour table differs from the built-in
// palette at an index its pixels use. An uncompressed 24- or 32-bit bitmap
// is truecolour (TruecolourPictureError unless options.mapColours); its
// rows must lie wholly in the file. Throws VkpError for any other file.
Picture ReadBmpPicture(std::span<const std::uint8_t> file, const PictureReadOptions& options);

// The bitmap file the editor writes for a picture (1..16384 on each side):
// the same bytes as WriteBitmapHeader followed by the rows, bottom row
// first, each padded with zero bytes to a multiple of 4.
std::vector<std::uint8_t> EncodeBmp(const IndexedImage& image);

}  // namespace vkp
