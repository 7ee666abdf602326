// Explicit little-endian loads and stores, correct on any host byte order.
#pragma once

#include <cstdint>

namespace vkp {

// Reads byte by byte, so p needs no alignment. Each byte is widened to unsigned before its shift,
// as 0x80 << 24 does not fit a signed int. The bytes 78 56 34 12 give 0x12345678.
inline std::uint32_t LoadU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

inline std::int32_t LoadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(LoadU32(p)); }

inline std::uint16_t LoadU16(const std::uint8_t* p)
{
    // Both bytes are promoted to int, which holds the largest result, 0xFFFF.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::int16_t LoadI16(const std::uint8_t* p) { return static_cast<std::int16_t>(LoadU16(p)); }

// Each cast keeps the low 8 bits; p needs four writable bytes.
inline void StoreU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline void StoreI32(std::uint8_t* p, std::int32_t v) { StoreU32(p, static_cast<std::uint32_t>(v)); }

inline void StoreU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace vkp
