// How long a picture file may be, judged by its first bytes: no more than
// the pixels its header declares take, plus room for headers, palette and
// (in a PNG) packing and extra chunks, with the declared sides held to the
// largest picture that can be used. A reader reads no more than that, so a
// file that is mostly something else (a bitmap header followed by
// gigabytes) costs neither time nor memory.
#pragma once

#include <cstdint>
#include <span>

namespace vkp {

// Bytes of a picture file's start that LargestPictureFile looks at.
inline constexpr std::size_t kPictureHeadSize = 32;

// The most bytes a picture file starting with head (up to kPictureHeadSize
// bytes of it) may hold; for a start that is neither format, the most any
// usable picture may hold.
std::uint64_t LargestPictureFile(std::span<const std::uint8_t> head);

}  // namespace vkp
