// The 8-bit bitmap files the editor writes (preview and export) and reads
// (Change Image): the "BM" signature, the 52-byte header after it, the
// colour table, then the pixel rows, each padded with zero fill bytes to a
// multiple of 4.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/pixel_rows.h"
#include "image/palette.h"

namespace vkp {

// The 52 bytes after "BM" (file offsets 2 to 53): the rest of the file
// header and the 40-byte information header, fields in file order.
struct BitmapHeader {
    static constexpr std::size_t kSize = 52;
    std::uint32_t fileSize = 0;
    std::uint16_t reserved1 = 0;
    std::uint16_t reserved2 = 0;
    std::uint32_t pixelDataOffset = 0;
    std::uint32_t infoHeaderSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t pixelDataSize = 0;
    std::int32_t xResolution = 0;
    std::int32_t yResolution = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t importantColours = 0;
};
static_assert(sizeof(BitmapHeader) == BitmapHeader::kSize);

inline constexpr std::size_t kBitmapSignatureSize = 2;
inline constexpr std::size_t kBitmapFileHeaderSize = 14;  // "BM" up to the information header
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;
// Signature, header and colour table: where the editor's pixel rows start.
inline constexpr std::size_t kBitmapPrefixSize =
    kBitmapSignatureSize + BitmapHeader::kSize + kPaletteBytes;  // 1078
// Length of a stored pixel row, fill bytes included.
constexpr std::size_t BitmapStride(std::size_t width) { return PaddedStride(width); }
// Length of the whole file the editor writes for a width x height cell;
// both at least 1.
constexpr std::size_t BitmapFileSize(std::size_t width, std::size_t height)
{
    return kBitmapPrefixSize + BitmapStride(width) * height;
}

// The header the editor writes for a width x height cell (both at least 1).
BitmapHeader MakeBitmapHeader(std::int32_t width, std::int32_t height);

std::array<std::uint8_t, BitmapHeader::kSize> Encode(const BitmapHeader& header);
BitmapHeader DecodeBitmapHeader(const std::uint8_t* p);

// Writes the first 1078 bytes of the bitmap of a width x height cell:
// "BM", the header and the built-in palette.
void WriteBitmapHeader(std::int32_t width, std::int32_t height,
                       std::span<std::uint8_t, kBitmapPrefixSize> out);

// An accepted bitmap, seen over the bytes of its file (which must outlive it).
struct BitmapView : PixelRows {
    std::size_t pixelDataOffset = 0;
};

// Examines the bytes of a whole bitmap file. Accepts an uncompressed 8-bit
// bitmap with an information header of at least 40 bytes, a width of 1 to
// 16384 and a height of 1 to 16384 (or -16384 to -1, top-down), whose pixel
// rows lie wholly in the file from its pixel data offset on. The file's
// colour table is ignored: pixel values are palette indices as they stand.
// Throws VkpError, with the offset of the offending field, for any other file.
BitmapView ReadBitmapHeader(std::span<const std::uint8_t> file);

}  // namespace vkp
