/*
 * Builds, encodes, decodes and checks the fixed part at the front of an 8-bit bitmap file. For
 * writing, the size of a cell becomes a header struct, the struct becomes 52 bytes, and these go
 * out between the signature and the built-in palette. For reading, the bytes pass a chain of
 * checks and come back as a view of the pixel rows in the caller's memory. Offsets used to encode
 * and decode count from the byte after "BM", while those in errors count from the start of the
 * file.
 */
#include "image/bitmap_header.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/byte_order.h"
#include "base/vkp_error.h"

namespace vkp {
namespace {

// File offsets of the fields that ReadBitmapHeader examines.
constexpr std::size_t kPixelDataOffsetAt = 10;
// Two more than the index of the same field in DecodeBitmapHeader, which starts after the
// signature: here 14, there 12.
constexpr std::size_t kInfoHeaderSizeAt = 14;
constexpr std::size_t kWidthAt = 18;
constexpr std::size_t kHeightAt = 22;
constexpr std::size_t kBitsPerPixelAt = 28;
constexpr std::size_t kCompressionAt = 30;
constexpr std::size_t kHeadersEnd = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;  // 54

}  // namespace

// Both sides must be at least 1, since a negative value would turn into a huge unsigned one. For 5
// x 4 the stride is 8, so the pixel data takes 32 bytes and the file 1110. The height stays
// positive, which marks the rows as stored bottom first.
BitmapHeader MakeBitmapHeader(std::int32_t width, std::int32_t height)
{
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    BitmapHeader header;
    header.fileSize = static_cast<std::uint32_t>(BitmapFileSize(w, h));
    header.pixelDataOffset = static_cast<std::uint32_t>(kBitmapPrefixSize);
    header.infoHeaderSize = static_cast<std::uint32_t>(kBitmapInfoHeaderSize);
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitsPerPixel = 8;
    header.compression = 0;
    header.pixelDataSize = static_cast<std::uint32_t>(BitmapStride(w) * h);
    header.coloursUsed = static_cast<std::uint32_t>(kPaletteEntries);
    header.importantColours = static_cast<std::uint32_t>(kPaletteEntries);
    return header;
}

std::array<std::uint8_t, BitmapHeader::kSize> Encode(const BitmapHeader& h)
{
    std::array<std::uint8_t, BitmapHeader::kSize> b{};
    StoreU32(&b[0], h.fileSize);
    StoreU16(&b[4], h.reserved1);
    StoreU16(&b[6], h.reserved2);
    StoreU32(&b[8], h.pixelDataOffset);
    StoreU32(&b[12], h.infoHeaderSize);
    StoreI32(&b[16], h.width);
    StoreI32(&b[20], h.height);
    StoreU16(&b[24], h.planes);
    StoreU16(&b[26], h.bitsPerPixel);
    StoreU32(&b[28], h.compression);
    StoreU32(&b[32], h.pixelDataSize);
    StoreI32(&b[36], h.xResolution);
    StoreI32(&b[40], h.yResolution);
    StoreU32(&b[44], h.coloursUsed);
    StoreU32(&b[48], h.importantColours);
    return b;
}

// Checks nothing and reads 52 bytes from p, so the caller has to make sure they are there.
BitmapHeader DecodeBitmapHeader(const std::uint8_t* p)
{
    BitmapHeader h;
    h.fileSize = LoadU32(p);
    h.reserved1 = LoadU16(p + 4);
    h.reserved2 = LoadU16(p + 6);
    h.pixelDataOffset = LoadU32(p + 8);
    h.infoHeaderSize = LoadU32(p + 12);
    h.width = LoadI32(p + 16);
    h.height = LoadI32(p + 20);
    h.planes = LoadU16(p + 24);
    h.bitsPerPixel = LoadU16(p + 26);
    h.compression = LoadU32(p + 28);
    h.pixelDataSize = LoadU32(p + 32);
    h.xResolution = LoadI32(p + 36);
    h.yResolution = LoadI32(p + 40);
    h.coloursUsed = LoadU32(p + 44);
    h.importantColours = LoadU32(p + 48);
    return h;
}

void WriteBitmapHeader(std::int32_t width, std::int32_t height,
                       std::span<std::uint8_t, kBitmapPrefixSize> out)
{
    out[0] = 'B';
    out[1] = 'M';
    const auto header = Encode(MakeBitmapHeader(width, height));
    std::copy(header.begin(), header.end(), out.begin() + kBitmapSignatureSize);
    const auto& palette = BuiltInPalette();
    std::copy(palette.begin(), palette.end(),
              out.begin() + kBitmapSignatureSize + BitmapHeader::kSize);
}

BitmapView ReadBitmapHeader(std::span<const std::uint8_t> file)
{
    // The two letters are tested apart so that the error offset names the first wrong byte; a file
    // of just "B" reports 1.
    if (file.empty() || file[0] != 'B')
        throw VkpError("The file is not a bitmap: it does not begin with \"BM\".", 0);
    if (file.size() < 2 || file[1] != 'M')
        throw VkpError("The file is not a bitmap: it does not begin with \"BM\".", 1);
    // The 54 bytes are the signature's 2 plus the 52 that decoding reads, so this test must come
    // before it.
    if (file.size() < kHeadersEnd)
        throw VkpError("The bitmap's header is incomplete: the file is only " +
                           std::to_string(file.size()) + " bytes long.",
                       file.size());

    const BitmapHeader h = DecodeBitmapHeader(file.data() + kBitmapSignatureSize);
    if (h.infoHeaderSize < kBitmapInfoHeaderSize)
        throw VkpError("The bitmap has an information header of " +
                           std::to_string(h.infoHeaderSize) +
                           " bytes; only headers of 40 bytes or more can be read.",
                       kInfoHeaderSizeAt);
    if (h.bitsPerPixel != 8)
        throw VkpError("The bitmap has " + std::to_string(h.bitsPerPixel) +
                           " bits per pixel; only 8-bit (256-colour) bitmaps can be used.",
                       kBitsPerPixelAt);
    if (h.compression != 0)
        throw VkpError("The bitmap is compressed (method " + std::to_string(h.compression) +
                           "); only uncompressed bitmaps can be used.",
                       kCompressionAt);
    if (h.width < 1 || h.width > kMaxImageSide)
        throw VkpError("The bitmap's width " + std::to_string(h.width) +
                           " lies outside 1 to 16384 pixels.",
                       kWidthAt);
    // Bounding the height on both sides also keeps std::abs below from meeting the lowest 32-bit
    // integer, whose absolute value does not fit.
    if (h.height == 0 || h.height > kMaxImageSide || h.height < -kMaxImageSide)
        throw VkpError("The bitmap's height " + std::to_string(h.height) +
                           " lies outside 1 to 16384 pixels (-1 to -16384 for a top-down "
                           "bitmap).",
                       kHeightAt);
    if (h.pixelDataOffset < kHeadersEnd)
        throw VkpError("The bitmap's pixel data offset " + std::to_string(h.pixelDataOffset) +
                           " lies inside its headers.",
                       kPixelDataOffsetAt);

    BitmapView view;
    view.width = h.width;
    view.height = std::abs(h.height);
    view.topDown = h.height < 0;
    view.pixelDataOffset = h.pixelDataOffset;
    view.stride = BitmapStride(static_cast<std::size_t>(view.width));
    const std::size_t needed = view.stride * static_cast<std::size_t>(view.height);
    // The offset is compared first because the unsigned subtraction would wrap if it lay past the
    // end. With offset 1078, a 1100-byte file has 22 bytes left, too few for the 32 of a 5 x 4
    // picture.
    if (view.pixelDataOffset > file.size() || file.size() - view.pixelDataOffset < needed)
        throw VkpError("The bitmap's pixel data is incomplete: " + std::to_string(needed) +
                           " bytes are needed from offset " +
                           std::to_string(view.pixelDataOffset) + ", but the file is only " +
                           std::to_string(file.size()) + " bytes long.",
                       file.size());
    // Borrows the caller's bytes; whatever follows the last row is left out.
    view.pixelData = file.subspan(view.pixelDataOffset, needed);
    return view;
}

}  // namespace vkp
