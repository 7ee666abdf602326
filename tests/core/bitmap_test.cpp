/*
 * Checks the bitmap side of the cell editor: the built-in palette, the 1078-byte prefix written
 * before the pixels, and the reading of bitmap files back into a view. Expected values are mostly
 * literal numbers or files built by the fixture, so the code under test is rarely compared with
 * itself. Reading goes from a byte vector through ReadBitmapHeader to a view whose rows ExpectRows
 * compares with the source picture. The view points into the vector, which therefore has to
 * outlive it. Refused files are checked by the offset their error carries.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/vkp_error.h"
#include "image/bitmap_header.h"
#include "image/palette.h"
#include "bitmap_fixture.h"

namespace vkp {
namespace {

using test::BitmapFileOf;
using test::FileLayout;
using test::Picture;
using test::RandomPicture;

std::uint32_t U32At(std::span<const std::uint8_t> b, std::size_t at)
{
    // The first three bytes fit in an int after promotion, but the fourth can reach bit 31, so it
    // is made unsigned before its shift. Bytes 3E 04 00 00 give 0x3E | 0x400 = 1086.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

std::uint16_t U16At(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// ---- the built-in palette ------------------------------------------------

TEST(BuiltInPalette, EntriesAreStoredBlueGreenRedZero)
{
    struct Entry {
        std::size_t index;
        // Written as 0xRRGGBB, the reverse of the stored order: 0xF9B603 for entry 16 means bytes
        // 03, B6, F9 at 64, 65 and 66.
        std::uint32_t rgb;
    };
    // Spread over the table: first and last entries, row starts and ends,
    // the magenta fillers and the irregular last rows.
    const Entry entries[] = {
        {0, 0x006F7F},   {1, 0xFF00FF},   {15, 0xFF00FF},  {16, 0xF9B603},  {19, 0xD75400},
        {20, 0xFBFBFB},  {39, 0x000000},  {40, 0xFFF7EB},  {71, 0x170700},  {72, 0xFFABAB},
        {87, 0x0F0700},  {103, 0x270700}, {119, 0x001727}, {127, 0x0F0B07}, {128, 0xFFFBCF},
        {151, 0x9B5737}, {160, 0xE3E3FB}, {175, 0x001727}, {192, 0xD7FFFF}, {207, 0x135BFF},
        {208, 0xFFF7DF}, {223, 0x271707}, {224, 0xFF00FF}, {239, 0xFF00FF}, {240, 0xACC75C},
        {247, 0x273916}, {250, 0xC33900}, {254, 0x310000}, {255, 0xFFFFFF},
    };
    const auto& palette = BuiltInPalette();
    for (const Entry& e : entries) {
        SCOPED_TRACE("entry " + std::to_string(e.index));
        EXPECT_EQ(palette[4 * e.index + 0], e.rgb & 0xFF);
        EXPECT_EQ(palette[4 * e.index + 1], (e.rgb >> 8) & 0xFF);
        EXPECT_EQ(palette[4 * e.index + 2], (e.rgb >> 16) & 0xFF);
    }
    // Spells out the two end entries as raw bytes, so that the order is also pinned without the
    // shifts used in the loop above.
    EXPECT_EQ((std::array<std::uint8_t, 4>{palette[0], palette[1], palette[2], palette[3]}),
              (std::array<std::uint8_t, 4>{0x7F, 0x6F, 0x00, 0x00}));
    EXPECT_EQ((std::array<std::uint8_t, 4>{palette[1020], palette[1021], palette[1022], palette[1023]}),
              (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0x00}));
    // The loop over the chosen entries leaves out the fourth byte, so it is checked here for the
    // whole table.
    for (std::size_t i = 0; i < kPaletteEntries; ++i) EXPECT_EQ(palette[4 * i + 3], 0) << i;
}

TEST(BuiltInPalette, WholeTableMatchesItsDigest)
{
    // FNV-1a of the 1024 stored bytes, computed once from the colour
    // table's values; any change to any entry changes it.
    std::uint64_t digest = 0xcbf29ce484222325u;
    // The xor has to come before the multiplication, which wraps modulo 2^64. Each byte's effect
    // depends on its place, so swapped entries are seen as well as changed ones.
    for (const std::uint8_t b : BuiltInPalette()) digest = (digest ^ b) * 0x100000001b3u;
    EXPECT_EQ(digest, 0x9af56870c566522au);
}

// ---- writing ---------------------------------------------------------------

TEST(WriteBitmapHeader, WritesTheFieldsOfTheCell)
{
    struct Case {
        std::int32_t width, height;
        std::uint32_t fileSize, pixelDataSize;
    };
    // Rows are padded to a multiple of four: 5 x 3 has a stride of 8, so 3 * 8 = 24 pixel bytes
    // and 1078 + 24 = 1102 in the file. Widths 3 and 4 share a stride and so a size. The largest
    // cell checks that the sizes still fit their 32-bit fields.
    const Case cases[] = {
        {3, 2, 1086, 8},
        {4, 2, 1086, 8},
        {1, 1, 1082, 4},
        {5, 3, 1102, 24},
        {16384, 16384, 1078 + 16384u * 16384u, 16384u * 16384u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::array<std::uint8_t, kBitmapPrefixSize> b{};
        // A non-zero background shows any byte the writer leaves alone. On a zeroed array the
        // fields expected to be 0 would pass without being written.
        b.fill(0xAA);
        WriteBitmapHeader(c.width, c.height, b);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32At(b, 2), c.fileSize);
        EXPECT_EQ(BitmapFileSize(std::size_t(c.width), std::size_t(c.height)), c.fileSize);
        EXPECT_EQ(U16At(b, 6), 0);
        EXPECT_EQ(U16At(b, 8), 0);
        EXPECT_EQ(U32At(b, 10), 1078u);
        EXPECT_EQ(U32At(b, 14), 40u);
        EXPECT_EQ(U32At(b, 18), std::uint32_t(c.width));
        EXPECT_EQ(U32At(b, 22), std::uint32_t(c.height));
        EXPECT_EQ(U16At(b, 26), 1);
        EXPECT_EQ(U16At(b, 28), 8);
        EXPECT_EQ(U32At(b, 30), 0u);
        EXPECT_EQ(U32At(b, 34), c.pixelDataSize);
        EXPECT_EQ(U32At(b, 38), 0u);
        EXPECT_EQ(U32At(b, 42), 0u);
        EXPECT_EQ(U32At(b, 46), 256u);
        EXPECT_EQ(U32At(b, 50), 256u);
        // The palette follows 14 + 40 = 54 header bytes and takes 1024, which is why the pixels
        // start at 1078.
        EXPECT_TRUE(std::equal(BuiltInPalette().begin(), BuiltInPalette().end(), b.begin() + 54));
    }
}

TEST(BitmapHeader, DecodesWhatItEncodes)
{
    // The changed fields get values that the other checks never use, among them a negative one and
    // one with its top bit set, so a field lost or narrowed on the way is noticed.
    BitmapHeader h = MakeBitmapHeader(7, 9);
    h.reserved1 = 0x1234;
    h.xResolution = -2;
    h.importantColours = 0xDEADBEEF;
    const auto bytes = Encode(h);
    const BitmapHeader back = DecodeBitmapHeader(bytes.data());
    // Comparing the encoded bytes covers the whole header at once. The single fields below make
    // sure that the decoded values themselves are right, not just consistent with Encode.
    EXPECT_EQ(Encode(back), bytes);
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 9);
    EXPECT_EQ(back.importantColours, 0xDEADBEEFu);
}

// ---- reading ---------------------------------------------------------------

void ExpectRows(const BitmapView& view, const Picture& p)
{
    // An ASSERT leaves only this helper, not the calling test. The size checks come first because
    // p.At is indexed with the picture's own sides and does no range check.
    ASSERT_EQ(view.width, p.width);
    ASSERT_EQ(view.height, p.height);
    for (std::int32_t r = 0; r < p.height; ++r) {
        const auto row = view.Row(r);
        // A row of the view ends at the picture's width, so fill bytes are not part of it.
        ASSERT_EQ(row.size(), std::size_t(p.width));
        for (std::int32_t c = 0; c < p.width; ++c) ASSERT_EQ(row[c], p.At(r, c)) << r << "," << c;
    }
}

TEST(ReadBitmapHeader, AcceptsWhatTheEditorWrites)
{
    // Covers rows with and without fill and both sides at their limit. The first pair names its
    // type, which the other braces then take.
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 2}, {4, 2}, {7, 5}, {130, 3}, {16384, 1}, {1, 16384}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const Picture p = RandomPicture(w, h, 11);
        // The editor's own prefix, then its rows with zero fill.
        std::vector<std::uint8_t> file(BitmapFileSize(std::size_t(w), std::size_t(h)));
        // The span has a fixed extent, so it has to be built explicitly over the start of the
        // vector. The vector starts out zeroed, which supplies the fill bytes.
        WriteBitmapHeader(w, h, std::span<std::uint8_t, kBitmapPrefixSize>(file.data(), kBitmapPrefixSize));
        const std::size_t stride = BitmapStride(std::size_t(w));
        for (std::int32_t r = 0; r < h; ++r)
            for (std::int32_t c = 0; c < w; ++c) file[1078 + std::size_t(r) * stride + std::size_t(c)] = p.At(r, c);

        const BitmapView view = ReadBitmapHeader(file);
        EXPECT_FALSE(view.topDown);
        EXPECT_EQ(view.pixelDataOffset, 1078u);
        EXPECT_EQ(view.stride, stride);
        // Equal addresses show that the view refers to the file's bytes instead of holding a copy.
        EXPECT_EQ(view.pixelData.data(), file.data() + 1078);
        ExpectRows(view, p);
        EXPECT_EQ(view.StoredRow(0).data(), file.data() + 1078);
    }
}

TEST(ReadBitmapHeader, TopDownFileGivesTheSamePictureBottomRowFirst)
{
    const Picture p = RandomPicture(5, 4, 3);
    const auto file = BitmapFileOf(p, FileLayout{.topDown = true});
    const BitmapView view = ReadBitmapHeader(file);
    // The fixture marks a top-down file by a negative height, here -4. The view reports that as a
    // flag and a positive height, and Row still counts from the bottom.
    EXPECT_TRUE(view.topDown);
    EXPECT_EQ(view.height, 4);
    ExpectRows(view, p);
    // Stored order is top row first.
    EXPECT_EQ(view.StoredRow(0)[0], p.At(3, 0));
}

TEST(ReadBitmapHeader, TakesPixelsFromTheOffsetInTheFileHeader)
{
    struct Case {
        const char* name;
        FileLayout layout;
        std::size_t pixelOffset;
    };
    // The offset is 14 + information header + 4 * colours, so 16 colours give 54 + 64 = 118. A
    // reader assuming 1078 would fail on the first three cases. The last keeps 1078 and varies
    // only the fill.
    const Case cases[] = {
        {"16-entry colour table", FileLayout{.colourEntries = 16}, 54 + 64},
        {"no colour table", FileLayout{.colourEntries = 0}, 54},
        {"124-byte information header", FileLayout{.infoHeaderSize = 124}, 14 + 124 + 1024},
        {"non-zero fill bytes", FileLayout{.fillValue = 0xEE}, 1078},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = RandomPicture(6, 3, 5);
        const auto file = BitmapFileOf(p, c.layout);
        const BitmapView view = ReadBitmapHeader(file);
        EXPECT_EQ(view.pixelDataOffset, c.pixelOffset);
        EXPECT_EQ(view.pixelData.data(), file.data() + c.pixelOffset);
        ExpectRows(view, p);
    }
}

TEST(ReadBitmapHeader, RefusesOtherFilesNamingTheField)
{
    const Picture p = RandomPicture(6, 3, 9);
    const auto good = BitmapFileOf(p);
    using Edit = std::function<void(std::vector<std::uint8_t>&)>;
    struct Case {
        const char* name;
        Edit edit;
        // Where the refused field starts, or the file's length when the file ends too early: a
        // file cut to 53 bytes is refused at 53.
        std::uint64_t offset;
    };
    // The untouched file has 3 rows of 8 bytes, 1078 + 24 = 1102 in all. The lowest int is there
    // because its negation does not fit in 32 bits. Offset 0xFFFFFFF0 is there because adding 24
    // to it in 32 bits wraps to 8, which would look like a position within the file.
    const Case cases[] = {
        {"empty file", [](auto& f) { f.clear(); }, 0},
        {"first byte not B", [](auto& f) { f[0] = 'X'; }, 0},
        {"BA", [](auto& f) { f[1] = 'A'; }, 1},
        {"just B", [](auto& f) { f.resize(1); }, 1},
        {"header cut short", [](auto& f) { f.resize(53); }, 53},
        {"information header of 12 bytes", [](auto& f) { test::Put32(f, 14, 12); }, 14},
        {"24 bits per pixel", [](auto& f) { test::Put16(f, 28, 24); }, 28},
        {"4 bits per pixel", [](auto& f) { test::Put16(f, 28, 4); }, 28},
        {"compression 1", [](auto& f) { test::Put32(f, 30, 1); }, 30},
        {"width 0", [](auto& f) { test::Put32(f, 18, 0); }, 18},
        {"width -6", [](auto& f) { test::Put32(f, 18, std::uint32_t(-6)); }, 18},
        {"width 16385", [](auto& f) { test::Put32(f, 18, 16385); }, 18},
        {"height 0", [](auto& f) { test::Put32(f, 22, 0); }, 22},
        {"height 16385", [](auto& f) { test::Put32(f, 22, 16385); }, 22},
        {"height -16385", [](auto& f) { test::Put32(f, 22, std::uint32_t(-16385)); }, 22},
        {"height of the lowest int", [](auto& f) { test::Put32(f, 22, 0x80000000u); }, 22},
        {"pixel data inside the headers", [](auto& f) { test::Put32(f, 10, 20); }, 10},
        {"pixel data one byte short", [](auto& f) { f.pop_back(); }, 1078 + 3 * 8 - 1},
        {"pixel data offset past the end", [](auto& f) { test::Put32(f, 10, 0xFFFFFFF0u); },
         1078 + 3 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each edit works on a fresh copy, so a refusal has a single cause.
        auto file = good;
        c.edit(file);
        try {
            ReadBitmapHeader(file);
            // Records the failure without throwing or returning, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const VkpError& e) {
            EXPECT_EQ(e.offset(), c.offset) << e.what();
            EXPECT_GT(std::string(e.what()).size(), 20u);
        }
    }
}

TEST(ReadBitmapHeader, LargestSidesAreAccepted)
{
    // 16384 rows of one pixel, top-down: the row bounds hold at the limit.
    const Picture p = RandomPicture(1, 16384, 2);
    const auto file = BitmapFileOf(p, FileLayout{.topDown = true});
    const BitmapView view = ReadBitmapHeader(file);
    EXPECT_EQ(view.height, 16384);
    // One pixel is padded to four bytes, so the data is 65536 bytes long.
    EXPECT_EQ(view.pixelData.size(), 16384u * 4);
}

}  // namespace
}  // namespace vkp
