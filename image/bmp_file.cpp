/*
 * Turns bitmap files into pictures of palette indices and writes such pictures back as 8-bit
 * bitmaps. Depth and compression decide the path for reading: an uncompressed 24- or 32-bit file
 * has each pixel mapped to its nearest built-in colour and stored top row first, and everything
 * else goes to ReadBitmapHeader, which accepts or refuses it. In the 8-bit case the pixels are not
 * copied, so the file's bytes must outlive the picture.
 */
#include "image/bmp_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/byte_order.h"
#include "base/vkp_error.h"
#include "image/bitmap_header.h"
#include "image/colour_match.h"

namespace vkp {
namespace {

constexpr std::size_t kHeadersEnd = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;  // 54
constexpr std::size_t kBitsPerPixelAt = 28;
constexpr std::size_t kCompressionAt = 30;

// A false result is not yet a refusal: the file goes on to ReadBitmapHeader, which gives the
// error. A compressed 24-bit file, for one, is refused there for its depth.
bool IsTruecolour(std::span<const std::uint8_t> file)
{
    if (file.size() < kHeadersEnd || !HasBmpSignature(file)) return false;
    const std::uint16_t bits = LoadU16(&file[kBitsPerPixelAt]);
    return (bits == 24 || bits == 32) && LoadU32(&file[kCompressionAt]) == 0;
}

// The colour table of an 8-bit bitmap: the entries that lie between the
// information header and the pixel data, at most the colours-used count
// (all 256 when it is 0).
std::vector<Rgb> ColourTable(std::span<const std::uint8_t> file, const BitmapView& view)
{
    const BitmapHeader h = DecodeBitmapHeader(file.data() + kBitmapSignatureSize);
    // Summed in 64 bits, because a header size near 2^32 would wrap in 32. With a 40-byte header
    // and pixels at 1078 the table spans 54 to 1078, which is 256 entries; an end at or before the
    // start gives an empty table.
    const std::uint64_t start = kBitmapFileHeaderSize + std::uint64_t{h.infoHeaderSize};
    const std::uint64_t end = std::min<std::uint64_t>(view.pixelDataOffset, file.size());
    std::uint64_t entries = end > start ? (end - start) / 4 : 0;
    entries = std::min<std::uint64_t>(entries, h.coloursUsed == 0 ? kPaletteEntries : h.coloursUsed);
    entries = std::min<std::uint64_t>(entries, kPaletteEntries);
    std::vector<Rgb> table(static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::uint8_t* e = &file[static_cast<std::size_t>(start) + 4 * i];
        // Entries are stored blue, green, red, with a fourth byte that is not used.
        table[i] = {e[2], e[1], e[0]};
    }
    return table;
}

Picture ReadTruecolour(std::span<const std::uint8_t> file, const PictureReadOptions& options)
{
    const BitmapHeader h = DecodeBitmapHeader(file.data() + kBitmapSignatureSize);
    const std::string kind = std::to_string(h.bitsPerPixel) + "-bit bitmap";
    if (h.infoHeaderSize < kBitmapInfoHeaderSize)
        throw VkpError("The bitmap has an information header of " + std::to_string(h.infoHeaderSize) +
                           " bytes; only headers of 40 bytes or more can be read.",
                       14);
    if (h.width < 1 || h.width > kMaxImageSide)
        throw VkpError("The bitmap's width " + std::to_string(h.width) + " lies outside 1 to 16384 pixels.", 18);
    if (h.height == 0 || h.height > kMaxImageSide || h.height < -kMaxImageSide)
        throw VkpError("The bitmap's height " + std::to_string(h.height) +
                           " lies outside 1 to 16384 pixels (-1 to -16384 for a top-down bitmap).",
                       22);
    // Comes after the size checks and before the pixel data check, so a caller who does not map
    // colours gets this error even if rows are cut short.
    if (!options.mapColours) throw TruecolourPictureError("a " + kind);

    const std::size_t width = static_cast<std::size_t>(h.width);
    const std::size_t height = static_cast<std::size_t>(std::abs(h.height));
    const std::size_t bytesPerPixel = h.bitsPerPixel / 8;
    const std::size_t stride = PaddedStride(width * bytesPerPixel);
    const std::size_t needed = stride * height;
    if (h.pixelDataOffset < kHeadersEnd || h.pixelDataOffset > file.size() ||
        file.size() - h.pixelDataOffset < needed)
        throw VkpError("The bitmap's pixel data is incomplete: " + std::to_string(needed) +
                           " bytes are needed from offset " + std::to_string(h.pixelDataOffset) +
                           ", but the file is only " + std::to_string(file.size()) + " bytes long.",
                       file.size());

    Picture picture;
    picture.format = PictureFormat::Bmp;
    picture.kind = kind;
    picture.ownIndices.resize(width * height);
    // One map serves the whole picture, so a repeated colour is searched for once, and the counts
    // are complete when SetMappedRows gets them.
    NearestColourMap map;
    const bool topDown = h.height < 0;
    for (std::size_t k = 0; k < height; ++k) {  // k: stored row
        const std::uint8_t* in = file.data() + h.pixelDataOffset + k * stride;
        // In a bottom-up file of 4 rows, stored row 0 lands at row 3 from the top.
        const std::size_t top = topDown ? k : height - 1 - k;  // its place from the top
        std::uint8_t* out = picture.ownIndices.data() + top * width;
        for (std::size_t c = 0; c < width; ++c, in += bytesPerPixel) out[c] = map.Map({in[2], in[1], in[0]});
    }
    SetMappedRows(picture, width, height, map);
    return picture;
}

}  // namespace

Picture ReadBmpPicture(std::span<const std::uint8_t> file, const PictureReadOptions& options)
{
    if (IsTruecolour(file)) return ReadTruecolour(file, options);
    const BitmapView view = ReadBitmapHeader(file);
    Picture picture;
    picture.format = PictureFormat::Bmp;
    picture.kind = "8-bit bitmap";
    picture.rows = view;
    // Follows the rows, since the note depends on which indices the pixels use.
    NotePalette(picture, ColourTable(file, view));
    return picture;
}

std::vector<std::uint8_t> EncodeBmp(const IndexedImage& image)
{
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t height = static_cast<std::size_t>(image.height);
    // Testing the sides first means that a negative one, already a huge unsigned value above, is
    // refused before the product matters.
    if (image.width < 1 || image.height < 1 || image.width > kMaxImageSide || image.height > kMaxImageSide ||
        image.indices.size() != width * height)
        throw VkpError("A " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                       " picture of " + std::to_string(image.indices.size()) +
                       " pixels cannot be written as a bitmap.");
    // Starts as zeros, which supplies the fill bytes: a row 5 wide copies 5 bytes and leaves 3.
    std::vector<std::uint8_t> file(BitmapFileSize(width, height), 0);
    WriteBitmapHeader(image.width, image.height, std::span(file).first<kBitmapPrefixSize>());
    const std::size_t stride = BitmapStride(width);
    for (std::size_t r = 0; r < height; ++r)  // stored bottom row first
        std::memcpy(&file[kBitmapPrefixSize + r * stride], &image.indices[(height - 1 - r) * width], width);
    return file;
}

}  // namespace vkp
