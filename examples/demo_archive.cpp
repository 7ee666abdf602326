#include "examples/demo_archive.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <span>
#include <string_view>
#include <utility>

#include "base/vkp_format.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "examples/demo_pictures.h"

namespace vkp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Grows out, then copies: GCC 12 at -O3 takes out.insert(out.end(), ...) on
// the empty vector for a write past its end (-Wstringop-overflow).
void Append(Bytes& out, std::span<const std::uint8_t> bytes)
{
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Flags of the picture cells, in picture order: bit 0 chooses the
// orientation, a few carry other bits the editor keeps as they are.
constexpr std::array<std::int32_t, 7> kPictureFlags = {
    0x0,    // figure, row-major
    0x1,    // coin, column-major
    0x1,    // tree, column-major
    0x0,    // heart, row-major
    0x21,   // star, column-major
    0x0,    // flag, row-major and wider than high
    0x2,    // ground, row-major, 160 pixels wide
};
// The empty cell stands between the tree and the heart.
constexpr int kEmptyCellAt = 3;
constexpr std::int32_t kEmptyCellHeight = 16;

Bytes EncodeCells(std::int32_t& count)
{
    const std::vector<DemoPicture> pictures = DemoPictures();
    if (pictures.size() != kPictureFlags.size()) throw std::logic_error("demo file: a picture without flags");
    Bytes out;
    std::int32_t position = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (position == kEmptyCellAt) {
            Append(out, Encode(CellHeader{position, kEmptyCellSize, 0, kEmptyCellHeight, 0}));
            out.push_back(kCellTerminator);
            ++position;
        }
        const PackedCell cell = PackCell(DemoBitmapFile(pictures[i]), position, kPictureFlags[i]);
        Append(out, EncodePackedCell(cell));
        ++position;
    }
    count = position;
    return out;
}

FrameRecord Frame(std::int32_t id, std::int32_t cell, std::int32_t x, std::int32_t y)
{
    FrameRecord f;
    f.id = id;
    f.opaque = {6, 1, 0x8000 | id, 0, 2};
    f.cell = cell;
    f.x = x;
    f.y = y;
    f.trailing = id % 3 == 0 ? 0xFF : 0;
    return f;
}

// Frames of the pictures; most stand on the origin with their bottom
// centre (x = -(width / 2), y = -height), as the frame editor's
// "Guess Both" places them.
std::vector<FrameRecord> Frames()
{
    return {
        Frame(0, 0, -6, -20),   // figure, bottom centre
        Frame(1, 0, -6, -21),   // figure, one step up
        Frame(2, 0, -5, -20),
        Frame(3, 0, -6, -21),
        Frame(4, 1, -6, -12),   // coin, bottom centre
        Frame(5, 1, -6, -30),   // coin, hovering
        Frame(6, 2, -7, -20),   // tree, bottom centre
        Frame(7, 3, 0, 0),      // the empty cell
        Frame(8, 4, -5, -10),   // heart, bottom centre
        Frame(9, 5, -6, -13),   // star, bottom centre
        Frame(10, 6, -1, -14),  // flag, its pole on the origin
        Frame(11, 7, -80, 0),   // ground, below the origin
    };
}

struct Choreography {
    ChoreographyHeader header;
    std::vector<std::int16_t> values;  // the start of the payload; the rest is zero
};

Choreography Record(std::int32_t id, std::int32_t size, std::int32_t columns, std::vector<std::int16_t> values)
{
    Choreography c;
    c.header.id = id;
    c.header.size = size;
    c.header.opaque = {0x10 + id, 0x1F, id, 1, 30};
    c.header.columns = columns;
    c.values = std::move(values);
    return c;
}

std::vector<Choreography> ChoreographyRecords()
{
    return {
        // A walk: frame, ticks, dx, dy per row; size 120 gives four rows of four.
        Record(0, 120, 4, {0, 6, 2, 0, 1, 6, 2, -1, 2, 6, 2, 0, 3, 6, 2, -1, -1}),
        // A spinning coin: size 100 gives two rows of five; the eleventh value is not shown.
        Record(1, 100, 5, {4, 8, 0, -2, 0, 5, 8, 0, 2, 0, 99}),
        // No columns: a payload but no grid.
        Record(2, 60, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
        // A path whose wide values touch their neighbours: four rows of six.
        Record(3, 152, 6, {0, 0, 0, 12, 100, -1000, -40, 16, 4, 12, 250, -30,
                           80, -32, 8, 24, 1234, 7, 120, 0, 10, 6, -100, -12}),
        // The smallest record: no payload, no rows.
        Record(4, 28, 2, {}),
    };
}

Bytes EncodePayload(const Choreography& c)
{
    Bytes payload(static_cast<std::size_t>(ChoreographyPayloadWords(c.header.size)) * 4, 0);
    if (2 * c.values.size() > payload.size()) throw std::logic_error("demo file: choreography values overflow");
    for (std::size_t i = 0; i < c.values.size(); ++i)
        StoreU16(&payload[2 * i], static_cast<std::uint16_t>(c.values[i]));
    return payload;
}

}  // namespace

std::vector<std::uint8_t> BuildDemoArchive()
{
    std::int32_t cellCount = 0;
    const Bytes cells = EncodeCells(cellCount);
    const std::vector<FrameRecord> frames = Frames();
    const std::vector<Choreography> records = ChoreographyRecords();

    FileHeader header;
    constexpr std::string_view kMark = "VKP demo";
    for (std::size_t i = 0; i < header.preserved.size(); ++i)
        header.preserved[i] = i < kMark.size() ? static_cast<std::uint8_t>(kMark[i]) : static_cast<std::uint8_t>(i);
    header.framesOffset = static_cast<std::int32_t>(kFirstCellOffset + cells.size());
    header.choreographyOffset =
        header.framesOffset + static_cast<std::int32_t>(SectionHeader::kSize + FrameRecord::kSize * frames.size());

    Bytes out;
    Append(out, Encode(header));
    // The cells section's trailing word holds the length of its cells.
    Append(out, Encode(SectionHeader{1, cellCount, static_cast<std::int32_t>(cells.size())}));
    Append(out, cells);
    Append(out, Encode(SectionHeader{2, static_cast<std::int32_t>(frames.size()), 0}));
    for (const FrameRecord& f : frames) Append(out, Encode(f));
    Append(out, Encode(SectionHeader{3, static_cast<std::int32_t>(records.size()), 0}));
    for (const Choreography& c : records) {
        Append(out, Encode(c.header));
        Append(out, EncodePayload(c));
    }
    constexpr std::array<std::uint8_t, 6> kTail = {'E', 'N', 'D', 0x1A, 0x00, 0x7F};
    Append(out, kTail);
    return out;
}

}  // namespace vkp
