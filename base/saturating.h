// Arithmetic on the signed 32-bit fields of the records that stops at the
// limits instead of wrapping around: moving a frame's offset far out leaves
// it at the edge, never on the other side.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vkp {

// value, held at the signed 32-bit limits.
constexpr std::int32_t ClampToInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

// value + step, held at the signed 32-bit limits.
constexpr std::int32_t SaturatingAdd(std::int32_t value, std::int32_t step)
{
    return ClampToInt32(std::int64_t{value} + step);
}

// -value; the negation of the lowest value gives the highest.
constexpr std::int32_t SaturatingNegate(std::int32_t value) { return ClampToInt32(-std::int64_t{value}); }

}  // namespace vkp
