// The records of a VKP file. Every field is a little-endian signed 32-bit
// integer, apart from the 24 preserved bytes of the file header. Records are
// decoded from and encoded to their exact on-disk bytes, field by field, so
// the host's byte order and struct layout never matter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"

namespace vkp {

struct FileHeader {
    static constexpr std::size_t kSize = 32;
    std::array<std::uint8_t, 24> preserved{};
    std::int32_t framesOffset = 0;
    std::int32_t choreographyOffset = 0;

    friend bool operator==(const FileHeader&, const FileHeader&) = default;
};

struct SectionHeader {
    static constexpr std::size_t kSize = 12;
    std::int32_t leading = 0;
    std::int32_t count = 0;
    std::int32_t trailing = 0;

    friend bool operator==(const SectionHeader&, const SectionHeader&) = default;
};

struct CellHeader {
    static constexpr std::size_t kSize = 20;
    std::int32_t id = 0;
    std::int32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t flags = 0;

    friend bool operator==(const CellHeader&, const CellHeader&) = default;
};

struct FrameRecord {
    static constexpr std::size_t kSize = 40;
    std::int32_t id = 0;
    std::array<std::int32_t, 5> opaque{};
    std::int32_t cell = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t trailing = 0;

    friend bool operator==(const FrameRecord&, const FrameRecord&) = default;
};

struct ChoreographyHeader {
    static constexpr std::size_t kSize = 32;
    std::int32_t id = 0;
    std::int32_t size = 0;
    std::array<std::int32_t, 5> opaque{};
    std::int32_t columns = 0;

    friend bool operator==(const ChoreographyHeader&, const ChoreographyHeader&) = default;
};

// The in-memory structs hold exactly their fields, so their sizes match the
// file; the codecs below never rely on that, but a mismatch means a field
// was added or dropped by mistake.
static_assert(sizeof(FileHeader) == FileHeader::kSize);
static_assert(sizeof(SectionHeader) == SectionHeader::kSize);
static_assert(sizeof(CellHeader) == CellHeader::kSize);
static_assert(sizeof(FrameRecord) == FrameRecord::kSize);
static_assert(sizeof(ChoreographyHeader) == ChoreographyHeader::kSize);

// Offsets fixed by the layout.
inline constexpr std::size_t kCellSectionOffset = FileHeader::kSize;                       // 32
inline constexpr std::size_t kFirstCellOffset = kCellSectionOffset + SectionHeader::kSize;  // 44
// Payload words of a choreography record start after its 32-byte header;
// (size / 4) - 7 of them follow it.
inline constexpr std::int32_t kChoreographyHeaderWords = 7;

// The byte that ends every cell's data, and the whole data of an empty cell.
inline constexpr std::uint8_t kCellTerminator = 0xCD;
inline constexpr std::int32_t kEmptyCellSize = 1;
inline constexpr std::int32_t kColumnMajorFlag = 0x1;

inline bool IsEmptyCell(const CellHeader& cell) { return cell.size == kEmptyCellSize; }
inline bool IsColumnMajor(std::int32_t flags) { return (flags & kColumnMajorFlag) != 0; }

// Number of payload words that follow a choreography header: (size / 4) - 7
// with C's truncating division, and none when that is not positive.
inline std::int64_t ChoreographyPayloadWords(std::int32_t size)
{
    const std::int64_t words = static_cast<std::int64_t>(size / 4) - kChoreographyHeaderWords;
    return words > 0 ? words : 0;
}

// ---- decoding ------------------------------------------------------------

inline FileHeader DecodeFileHeader(const std::uint8_t* p)
{
    FileHeader h;
    for (std::size_t i = 0; i < h.preserved.size(); ++i) h.preserved[i] = p[i];
    h.framesOffset = LoadI32(p + 24);
    h.choreographyOffset = LoadI32(p + 28);
    return h;
}

inline SectionHeader DecodeSectionHeader(const std::uint8_t* p)
{
    return SectionHeader{LoadI32(p), LoadI32(p + 4), LoadI32(p + 8)};
}

inline CellHeader DecodeCellHeader(const std::uint8_t* p)
{
    return CellHeader{LoadI32(p), LoadI32(p + 4), LoadI32(p + 8), LoadI32(p + 12), LoadI32(p + 16)};
}

inline FrameRecord DecodeFrameRecord(const std::uint8_t* p)
{
    FrameRecord f;
    f.id = LoadI32(p);
    for (std::size_t i = 0; i < f.opaque.size(); ++i) f.opaque[i] = LoadI32(p + 4 + 4 * i);
    f.cell = LoadI32(p + 24);
    f.x = LoadI32(p + 28);
    f.y = LoadI32(p + 32);
    f.trailing = LoadI32(p + 36);
    return f;
}

inline ChoreographyHeader DecodeChoreographyHeader(const std::uint8_t* p)
{
    ChoreographyHeader c;
    c.id = LoadI32(p);
    c.size = LoadI32(p + 4);
    for (std::size_t i = 0; i < c.opaque.size(); ++i) c.opaque[i] = LoadI32(p + 8 + 4 * i);
    c.columns = LoadI32(p + 28);
    return c;
}

// ---- encoding ------------------------------------------------------------

inline std::array<std::uint8_t, FileHeader::kSize> Encode(const FileHeader& h)
{
    std::array<std::uint8_t, FileHeader::kSize> b{};
    for (std::size_t i = 0; i < h.preserved.size(); ++i) b[i] = h.preserved[i];
    StoreI32(&b[24], h.framesOffset);
    StoreI32(&b[28], h.choreographyOffset);
    return b;
}

inline std::array<std::uint8_t, SectionHeader::kSize> Encode(const SectionHeader& h)
{
    std::array<std::uint8_t, SectionHeader::kSize> b{};
    StoreI32(&b[0], h.leading);
    StoreI32(&b[4], h.count);
    StoreI32(&b[8], h.trailing);
    return b;
}

inline std::array<std::uint8_t, CellHeader::kSize> Encode(const CellHeader& h)
{
    std::array<std::uint8_t, CellHeader::kSize> b{};
    StoreI32(&b[0], h.id);
    StoreI32(&b[4], h.size);
    StoreI32(&b[8], h.width);
    StoreI32(&b[12], h.height);
    StoreI32(&b[16], h.flags);
    return b;
}

inline std::array<std::uint8_t, FrameRecord::kSize> Encode(const FrameRecord& f)
{
    std::array<std::uint8_t, FrameRecord::kSize> b{};
    StoreI32(&b[0], f.id);
    for (std::size_t i = 0; i < f.opaque.size(); ++i) StoreI32(&b[4 + 4 * i], f.opaque[i]);
    StoreI32(&b[24], f.cell);
    StoreI32(&b[28], f.x);
    StoreI32(&b[32], f.y);
    StoreI32(&b[36], f.trailing);
    return b;
}

inline std::array<std::uint8_t, ChoreographyHeader::kSize> Encode(const ChoreographyHeader& c)
{
    std::array<std::uint8_t, ChoreographyHeader::kSize> b{};
    StoreI32(&b[0], c.id);
    StoreI32(&b[4], c.size);
    for (std::size_t i = 0; i < c.opaque.size(); ++i) StoreI32(&b[8 + 4 * i], c.opaque[i]);
    StoreI32(&b[28], c.columns);
    return b;
}

}  // namespace vkp
