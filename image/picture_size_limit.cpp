#include "image/picture_size_limit.h"

#include <algorithm>

#include "base/pixel_rows.h"
#include "image/picture_file.h"

namespace vkp {

namespace {

constexpr std::uint64_t kSide = kMaxImageSide;
// File and information headers, bit masks, a 256-colour palette, with room
// to spare for writers that leave a gap before the pixels.
constexpr std::uint64_t kBitmapRoom = 64u << 10;
// A PNG's chunks other than the image data may hold 8 MiB in all (see the
// reader's chunk limits); the rest is headers and chunk framing.
constexpr std::uint64_t kPngRoom = 16u << 20;

std::uint64_t U32Le(const std::uint8_t* p)
{
    return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 | std::uint64_t{p[3]} << 24;
}
std::uint64_t U32Be(const std::uint8_t* p)
{
    return std::uint64_t{p[3]} | std::uint64_t{p[2]} << 8 | std::uint64_t{p[1]} << 16 | std::uint64_t{p[0]} << 24;
}
// A side as declared, held to what can be used (a bitmap's height may be
// negative: top row first).
std::uint64_t Side(std::uint64_t declared, bool signedValue)
{
    if (signedValue && declared >= 0x80000000u) declared = 0x100000000u - declared;
    return std::clamp<std::uint64_t>(declared, 1, kSide);
}

std::uint64_t LargestBitmap(std::span<const std::uint8_t> head)
{
    if (head.size() < 30) return kBitmapRoom;  // refused as cut short
    const std::uint64_t width = Side(U32Le(&head[18]), false);
    const std::uint64_t height = Side(U32Le(&head[22]), true);
    const std::uint64_t bits = std::clamp<std::uint64_t>(std::uint64_t{head[28]} | std::uint64_t{head[29]} << 8, 1, 32);
    const std::uint64_t stride = (width * bits + 31) / 32 * 4;
    return kBitmapRoom + stride * height;
}

std::uint64_t LargestPng(std::span<const std::uint8_t> head)
{
    // Without a header: the largest there is, 16-bit RGBA at full size.
    const bool known = head.size() >= 26;
    const std::uint64_t width = known ? Side(U32Be(&head[16]), false) : kSide;
    const std::uint64_t height = known ? Side(U32Be(&head[20]), false) : kSide;
    const std::uint64_t depth = known ? std::clamp<std::uint64_t>(head[24], 1, 16) : 16;
    std::uint64_t channels = 4;
    switch (known ? head[25] : 6) {
    case 0: case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 2: channels = 3; break;
    default: break;
    }
    // Each row with its filter byte (an interlaced picture has up to seven
    // passes, each with its own), stored unpacked at worst, where deflate
    // adds a few bytes per block.
    const std::uint64_t rows = height * ((width * channels * depth + 7) / 8 + 1) + 7 * height;
    return kPngRoom + rows + rows / 64;
}

}  // namespace

std::uint64_t LargestPictureFile(std::span<const std::uint8_t> head)
{
    if (HasPngSignature(head)) return LargestPng(head);
    if (HasBmpSignature(head)) return LargestBitmap(head);
    return LargestPng({});
}

}  // namespace vkp
