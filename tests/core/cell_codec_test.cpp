/*
 * Checks how bitmaps are packed into cells and cells unpacked into bitmaps, and how export file
 * names are formed. PackCell turns a bitmap file into a header, line sizes and packed lines, and
 * EncodePackedCell joins these into a 20-byte header, a table of line offsets, the lines and a
 * terminator. Unpacking starts from the decoded header and the data behind it, either in one call
 * or through LoadDecodeState, UnpackLines and WritePixelRows in that order. The tests demand the
 * same bytes from both ways, for well-formed and for damaged cells. Expected bitmaps come from the
 * fixture with the built-in palette put in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "base/byte_order.h"
#include "base/vkp_error.h"
#include "base/vkp_format.h"
#include "image/bitmap_header.h"
#include "image/palette.h"
#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/export_name.h"
#include "codec/line_packing.h"

namespace vkp {
namespace {

using test::BitmapFileOf;
using test::FileLayout;
using test::Picture;
using test::RandomPicture;
using Bytes = std::vector<std::uint8_t>;

// Bit 0 of the flags chooses what a line is: a column when it is set, a row when it is clear.
constexpr std::int32_t kColumnMajor = 1;
constexpr std::int32_t kRowMajor = 0;

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes HeaderBytes(const CellHeader& h)
{
    const auto b = Encode(h);
    return Bytes(b.begin(), b.end());
}

// The bitmap file the editor is to write for a picture, built independently
// of the code under test.
Bytes EditorBitmapOf(const Picture& p)
{
    // The fixture leaves the field at 50 zero and writes a colour table of its own. Both are
    // replaced here, because the unpacked file is compared as a whole.
    Bytes f = BitmapFileOf(p);
    test::Put32(f, 50, 256);
    std::copy(BuiltInPalette().begin(), BuiltInPalette().end(), f.begin() + 54);
    return f;
}

using test::Hex;

// ---- the 2 x 3 example, both directions -------------------------------------

TEST(CellCodec, TwoByThreeExamplePacksAndUnpacksByteForByte)
{
    // Three rows of 01 02, stored as 01 02 00 00 three times.
    const Picture picture{2, 3, {1, 2, 1, 2, 1, 2}};
    // Two pixels per row are padded to a stride of 4, so three rows take the 12 bytes checked
    // next.
    const Bytes bitmap = EditorBitmapOf(picture);
    ASSERT_EQ(Bytes(bitmap.begin() + 1078, bitmap.end()),
              (Bytes{1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0}));

    struct Case {
        const char* name;
        std::int32_t flags;
        std::vector<std::int32_t> lineSizes;
        // What follows the cell header: the offset table, the packed lines and the closing 0xCD.
        // The header's size field counts all of these but not the header.
        Bytes cellData;
    };
    // In a control byte the low bit means repeat and the other bits hold the count less one: 05 01
    // is three times 01, and 02 01 02 is the two literals 01 02. Table entries count from the
    // start of the table, so two columns start at 8 and 10, and three rows at 12, 15 and 18.
    const Case cases[] = {
        {"column-major", kColumnMajor, {2, 2},
         {0x08, 0, 0, 0, 0x0A, 0, 0, 0, 0x05, 0x01, 0x05, 0x02, 0xCD}},
        {"row-major", kRowMajor, {3, 3, 3},
         {0x0C, 0, 0, 0, 0x0F, 0, 0, 0, 0x12, 0, 0, 0,
          0x02, 0x01, 0x02, 0x02, 0x01, 0x02, 0x02, 0x01, 0x02, 0xCD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CellHeader header{4, static_cast<std::int32_t>(c.cellData.size()), 2, 3, c.flags};
        const PackedCell packed = PackCell(bitmap, 4, c.flags);
        EXPECT_EQ(packed.lineSizes, c.lineSizes);
        EXPECT_EQ(Hex(EncodePackedCell(packed)), Hex(Concat({HeaderBytes(header), c.cellData})));

        EXPECT_EQ(Hex(UnpackCellToBitmap(header, c.cellData)), Hex(bitmap));
    }
}

TEST(CellCodec, PackedHeaderTakesThePositionAndTheWholeFlags)
{
    // Ten rows of three pixels keep the two line counts apart: bit 0 of 0x80000305 is set, so
    // three lines are expected, not ten. The other flag bits must come through unchanged.
    const Bytes bitmap = BitmapFileOf(RandomPicture(3, 10, 1));
    const PackedCell packed = PackCell(bitmap, 5, static_cast<std::int32_t>(0x80000305u));
    EXPECT_EQ(packed.header.id, 5);
    EXPECT_EQ(packed.header.flags, static_cast<std::int32_t>(0x80000305u));
    EXPECT_EQ(packed.header.width, 3);
    EXPECT_EQ(packed.header.height, 10);
    EXPECT_EQ(packed.lineSizes.size(), 3u);  // bit 0 set: one line per column
    const Bytes cell = EncodePackedCell(packed);
    // The table begins right after the 20-byte header, and its first entry skips the table itself:
    // 3 columns * 4 bytes = 12.
    EXPECT_EQ(LoadI32(&cell[20]), 12);
}

// ---- rows, fill bytes and file sizes ----------------------------------------

TEST(CellCodec, RowsCarryZeroFillUpToAMultipleOfFour)
{
    struct Case {
        std::int32_t width;
        std::size_t fill, fileSize;
    };
    // Two rows each: width 5 has a stride of 8, so 3 fill bytes per row and 1078 + 16 = 1094 bytes
    // in the file.
    const Case cases[] = {{3, 1, 1086}, {4, 0, 1086}, {5, 3, 1094}, {6, 2, 1094}, {7, 1, 1094}};
    for (const std::int32_t flags : {kRowMajor, kColumnMajor}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("width " + std::to_string(c.width) + " flags " + std::to_string(flags));
            const Picture p = RandomPicture(c.width, 2, 7);
            // The source's fill bytes are 0xEE, so they would show in the result if packing took
            // them for pixels. The file coming back must have zeros there.
            const Bytes cell = EncodePackedCell(PackCell(BitmapFileOf(p, {.fillValue = 0xEE}), 0, flags));
            const Bytes file = UnpackCellToBitmap(DecodeCellHeader(cell.data()),
                                                  std::span(cell).subspan(CellHeader::kSize));
            ASSERT_EQ(file.size(), c.fileSize);
            EXPECT_EQ(BitmapStride(std::size_t(c.width)) - std::size_t(c.width), c.fill);
            EXPECT_EQ(file, EditorBitmapOf(p));
        }
    }
}

TEST(CellCodec, SmallerCellAfterALargerOneShowsOnlyItsOwnPixels)
{
    const Picture big = RandomPicture(300, 200, 1);
    const Picture small{2, 3, {1, 2, 3, 4, 5, 6}};
    for (const std::int32_t flags : {kRowMajor, kColumnMajor}) {
        const Bytes bigCell = EncodePackedCell(PackCell(BitmapFileOf(big), 0, flags));
        const Bytes smallCell = EncodePackedCell(PackCell(BitmapFileOf(small), 1, flags));
        // The result is dropped on purpose. The call matters only for running before the small
        // cell, so that pixels kept from one call to the next would show up in the second result.
        UnpackCellToBitmap(DecodeCellHeader(bigCell.data()), std::span(bigCell).subspan(20));
        EXPECT_EQ(UnpackCellToBitmap(DecodeCellHeader(smallCell.data()), std::span(smallCell).subspan(20)),
                  EditorBitmapOf(small));
    }
}

// ---- round trips -------------------------------------------------------------

// Every line of the cell, unpacked on its own from its table span, is the
// row or column it stands for.
void ExpectLinesArePictureLines(const Bytes& cell, const Picture& p, bool columnMajor)
{
    const CellHeader h = DecodeCellHeader(cell.data());
    const std::span<const std::uint8_t> data = std::span(cell).subspan(CellHeader::kSize);
    const std::size_t lines = std::size_t(columnMajor ? p.width : p.height);
    const std::size_t length = std::size_t(columnMajor ? p.height : p.width);
    // The first line starts directly behind the table, which holds four bytes per line.
    ASSERT_EQ(LoadI32(data.data()), static_cast<std::int32_t>(4 * lines));
    // One byte more than a line needs gives a line with too many pixels room to show in the
    // returned count.
    Bytes line(length + 1);
    for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t begin = std::size_t(LoadI32(&data[4 * i]));
        // A line ends where the next one begins. The last has no successor and ends before the
        // terminator: in the 13-byte column example above, column 1 covers bytes 10 and 11.
        const std::size_t end = i + 1 < lines ? std::size_t(LoadI32(&data[4 * (i + 1)])) : std::size_t(h.size) - 1;
        ASSERT_EQ(UnpackLine(data.subspan(begin, end - begin), line), length) << "line " << i;
        for (std::size_t k = 0; k < length; ++k) {
            // In a column-major cell the line number is the column and the byte within it the row,
            // counted from the bottom. In a row-major cell the two change places.
            const std::uint8_t want = columnMajor ? p.At(std::int32_t(k), std::int32_t(i))
                                                  : p.At(std::int32_t(i), std::int32_t(k));
            ASSERT_EQ(line[k], want) << "line " << i << " byte " << k;
        }
    }
}

TEST(CellCodec, EveryWrittenBitmapPacksBackToTheSameCell)
{
    // Mixes single rows and columns, sides that need fill and sides that do not, and lines long
    // enough to take many packed runs.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {
        {1, 1},   {2, 3},    {3, 1},   {1, 5},     {5, 7},   {7, 5},      {33, 65},
        {65, 33}, {130, 3},  {3, 1500}, {1500, 3}, {1, 1200}, {1000, 1000},
    };
    for (const std::int32_t flags : {kRowMajor, kColumnMajor}) {
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " flags " + std::to_string(flags));
            // The seed depends only on the sides, 2 * 31 + 3 = 65 for 2 x 3, so a failing size
            // gives the same picture on the next run.
            const Picture p = RandomPicture(w, h, std::uint32_t(w * 31 + h));
            const Bytes cell = EncodePackedCell(PackCell(BitmapFileOf(p), 2, flags));
            const CellHeader header = DecodeCellHeader(cell.data());
            ASSERT_EQ(cell.size(), CellHeader::kSize + std::size_t(header.size));
            EXPECT_EQ(cell.back(), kCellTerminator);
            ExpectLinesArePictureLines(cell, p, flags == kColumnMajor);

            const Bytes bitmap = UnpackCellToBitmap(header, std::span(cell).subspan(CellHeader::kSize));
            ASSERT_EQ(bitmap, EditorBitmapOf(p));
            // The first packing read a file with the fixture's colour table, this one a file with
            // the built-in palette. Equal cells show that packing is repeatable and that the
            // colours have no part in it.
            ASSERT_EQ(EncodePackedCell(PackCell(bitmap, 2, flags)), cell);
        }
    }
}

TEST(CellCodec, TopDownFilePacksToTheSameCellAsBottomUp)
{
    const Picture p = RandomPicture(70, 45, 4);
    for (const std::int32_t flags : {kRowMajor, kColumnMajor}) {
        EXPECT_EQ(EncodePackedCell(PackCell(BitmapFileOf(p, {.topDown = true}), 0, flags)),
                  EncodePackedCell(PackCell(BitmapFileOf(p), 0, flags)));
    }
}

TEST(CellCodec, PackCellRefusesWhatReadBitmapHeaderRefuses)
{
    Bytes file = BitmapFileOf(RandomPicture(4, 4, 1));
    // Removes the last byte of the pixel data. Returning a cell with a made-up last pixel would be
    // the thing to notice here.
    file.pop_back();
    EXPECT_THROW(PackCell(file, 0, 0), VkpError);
}

TEST(CellCodec, WritePackedCellRefusesPartsThatDisagree)
{
    PackedCell packed = PackCell(BitmapFileOf(RandomPicture(4, 4, 1)), 0, 0);
    packed.header.size += 1;
    EXPECT_THROW(EncodePackedCell(packed), VkpError);
    // Puts the size right again before the line sizes are shortened, so that the second refusal
    // has only one cause.
    packed.header.size -= 1;
    packed.lineSizes.pop_back();
    EXPECT_THROW(EncodePackedCell(packed), VkpError);
}

TEST(CellCodec, WritePackedCellHandsOverTheLinesWithoutCopyingThem)
{
    const PackedCell packed = PackCell(BitmapFileOf(RandomPicture(64, 64, 3)), 0, 0);
    std::vector<std::span<const std::uint8_t>> pieces;
    Bytes joined;
    WritePackedCell(packed, [&](std::span<const std::uint8_t> piece) {
        // The bytes are joined while the callback runs. Afterwards only the stored addresses are
        // compared, and the pieces are not read again.
        pieces.push_back(piece);
        joined.insert(joined.end(), piece.begin(), piece.end());
    });
    EXPECT_EQ(joined, EncodePackedCell(packed));
    // A piece starting at the address of packedLines must be that buffer itself. Equal contents
    // alone would not tell it from a copy.
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [&](auto piece) {
        return piece.data() == packed.packedLines.data();
    }));
}

// ---- damaged cells -------------------------------------------------------------

Bytes Table(std::initializer_list<std::int32_t> entries)
{
    Bytes b;
    for (std::int32_t e : entries) {
        std::uint8_t w[4];
        // Stores the low byte first, so Table({8, 10}) is 08 00 00 00 0A 00 00 00.
        StoreI32(w, e);
        b.insert(b.end(), w, w + 4);
    }
    return b;
}

// Checks CellHoldsPicture against rows (fill included) that the cell
// unpacks to: they match, and a change of any one pixel, or of the
// picture's height, is seen.
void ExpectHoldsExactlyTheseRows(const DecodeState& state, std::span<const std::uint8_t> data, const Bytes& rows)
{
    const std::size_t stride = PaddedStride(std::size_t(state.width));
    // The returned rows refer to the vector passed in, so it has to live until the comparison is
    // done.
    const auto view = [&](const Bytes& r, std::int32_t height) {
        return PixelRows{state.width, height, false, stride, std::span<const std::uint8_t>(r)};
    };
    EXPECT_TRUE(CellHoldsPicture(state, data, view(rows, state.height)));
    EXPECT_FALSE(CellHoldsPicture(state, data, view(rows, state.height - 1)));
    // Walks over pixels only, not fill bytes. Flipping the lowest bit always gives a different
    // value, whatever the pixel was.
    for (std::size_t r = 0; r < std::size_t(state.height); ++r)
        for (std::size_t c = 0; c < std::size_t(state.width); ++c) {
            Bytes changed = rows;
            changed[r * stride + c] ^= 1;
            ASSERT_FALSE(CellHoldsPicture(state, data, view(changed, state.height))) << "row " << r << " column " << c;
        }
}

TEST(CellCodec, DamagedCellsDecodeInLineOrderAndNeverReadOutsideTheirData)
{
    // The rules these cases pin: a line's span is the difference between neighbouring entries,
    // reading starts behind the table and moves on by each span, and the pixels of all lines form
    // one stream that is cut into rows or columns afterwards.
    struct Case {
        const char* name;
        std::int32_t width, height, flags;
        Bytes data;
        Bytes rows;  // the pixel rows expected, fill included
    };
    const Case cases[] = {
        {"a row of four pixels shifts the next row", 3, 2, kRowMajor,
         Concat({Table({8, 10}), {0x07, 0x07, 0x04, 0x01, 0x02, 0x03, 0xCD}}),
         {7, 7, 7, 0, 7, 1, 2, 0}},
        {"short lines leave zeros at the end", 3, 2, kRowMajor,
         Concat({Table({8, 10}), {0x00, 0x09, 0x02, 0x01, 0x02, 0xCD}}),
         {9, 1, 2, 0, 0, 0, 0, 0}},
        {"a span below zero reads nothing and moves nothing", 3, 2, kRowMajor,
         Concat({Table({8, 6}), {0x04, 0x0A, 0x0B, 0x0C, 0x04, 0x0D, 0x0E, 0x0F, 0xCD}}),
         {0x0A, 0x0B, 0x0C, 0, 0x0D, 0x0E, 0x0F, 0}},
        {"a span past the data is cut at its end", 3, 2, kRowMajor,
         Concat({Table({8, 100}), {0x04, 0x01, 0x02, 0x03, 0x04, 0x04, 0x05, 0x06, 0xCD}}),
         {1, 2, 3, 0, 4, 5, 6, 0}},
        {"table entries whose difference overflows 32 bits", 3, 2, kRowMajor,
         Concat({Table({INT32_MIN, INT32_MAX}), {0x04, 0x01, 0x02, 0x03, 0x04, 0x04, 0x05, 0x06, 0xCD}}),
         {1, 2, 3, 0, 4, 5, 6, 0}},
        {"a literal cut by the end of the data", 3, 2, kRowMajor,
         Concat({Table({8, 12}), {0x04, 0x01, 0x02, 0x03, 0x08, 0x04, 0x05}}),
         {1, 2, 3, 0, 4, 5, 0, 0}},
        {"table entries count only as differences", 3, 2, kRowMajor,
         Concat({Table({4, 6}), {0x07, 0x07, 0x04, 0x01, 0x02, 0x03, 0xCD}}),
         {7, 7, 7, 0, 7, 1, 2, 0}},
        {"table entries pointing past the data", 3, 2, kRowMajor,
         Concat({Table({100, 102}), {0x07, 0x07, 0x04, 0x01, 0x02, 0x03, 0xCD}}),
         {7, 7, 7, 0, 7, 0, 0, 0}},
        {"table alone", 3, 2, kRowMajor, Table({8, 8}), {0, 0, 0, 0, 0, 0, 0, 0}},
        {"a column of four pixels shifts the next column", 2, 3, kColumnMajor,
         Concat({Table({8, 10}), {0x07, 0x07, 0x04, 0x01, 0x02, 0x03, 0xCD}}),
         {7, 7, 0, 0, 7, 1, 0, 0, 7, 2, 0, 0}},
        {"too many pixels are dropped", 2, 3, kColumnMajor,
         Concat({Table({8, 10}), {0xFF, 0x05, 0xFF, 0x06, 0xCD}}),
         {5, 5, 0, 0, 5, 5, 0, 0, 5, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever follows the cell's data in memory would show as 0xEE.
        Bytes memory = c.data;
        // Read as packed data, each FF EE is a run of 128 bytes of EE, so even one control byte
        // taken from beyond the cell can be seen.
        for (int i = 0; i < 16; ++i) memory.insert(memory.end(), {0xFF, 0xEE});
        // Taken only after the insertions, which may move the vector's storage, and limited to the
        // cell's own length.
        const std::span<const std::uint8_t> data(memory.data(), c.data.size());
        const CellHeader header{3, static_cast<std::int32_t>(data.size()), c.width, c.height, c.flags};

        const Bytes file = UnpackCellToBitmap(header, data);
        EXPECT_EQ(Hex(std::span(file).subspan(1078)), Hex(c.rows));

        // The step-by-step form gives the same rows.
        const DecodeState state = LoadDecodeState(header, data);
        // Both buffers start as 0x55, so a pixel or fill byte that is expected to be zero has to
        // be written, not merely left alone.
        Bytes pixels(state.PixelCount(), 0x55), rows(c.rows.size(), 0x55);
        UnpackLines(state, data, pixels);
        WritePixelRows(state, pixels, rows);
        EXPECT_EQ(Hex(rows), Hex(c.rows));
        ExpectHoldsExactlyTheseRows(state, data, c.rows);
    }
}

TEST(CellCodec, AnOverlongColumnShiftsTheNextBlockOfColumns)
{
    // 66 columns of one pixel each; column 63, the last of the first block
    // of 64, yields two pixels, so every later column moves on by one.
    const std::int32_t width = 66;
    Bytes lines;
    Bytes table;
    for (std::int32_t j = 0; j < width; ++j) {
        table.resize(table.size() + 4);
        // The table takes 4 * 66 = 264 bytes and each line two, so line j starts at 264 + 2 * j.
        StoreI32(&table[table.size() - 4], 4 * width + static_cast<std::int32_t>(lines.size()));
        lines.insert(lines.end(), {std::uint8_t(j == 63 ? 0x03 : 0x00), std::uint8_t(j)});
    }
    const Bytes data = Concat({table, lines, {kCellTerminator}});
    const CellHeader header{0, static_cast<std::int32_t>(data.size()), width, 1, kColumnMajor};

    Bytes row;
    // Columns 0 to 63 keep their values, the second 63 lands in column 64, and the 64 moves to
    // column 65, the last one.
    for (std::uint8_t v = 0; v <= 63; ++v) row.push_back(v);
    row.insert(row.end(), {63, 64, 0, 0});  // column 65 is dropped; two fill bytes
    const Bytes file = UnpackCellToBitmap(header, data);
    EXPECT_EQ(Hex(std::span(file).subspan(1078)), Hex(row));
}

TEST(CellCodec, RandomDamageGivesTheSameRowsOnEveryPath)
{
    // The direct paths (rows in place, columns a block at a time) against
    // unpacking all lines and then writing the rows, over cells with random
    // tables and packed bytes.
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        // Now and then wider than one block of columns.
        const std::int32_t w = std::int32_t(1 + rng() % (round % 4 == 0 ? 150 : 9));
        const std::int32_t h = std::int32_t(1 + rng() % 9);
        const std::int32_t flags = std::int32_t(rng() % 2);
        const std::size_t lines = std::size_t(flags ? w : h);
        // Starts from a well-formed cell, so that a few changed bytes leave much of its structure
        // in place.
        const PackedCell good = PackCell(BitmapFileOf(RandomPicture(w, h, rng())), 0, flags);
        Bytes cell = EncodePackedCell(good);
        // Leaves out the 20-byte header, so the damage below reaches the table, the lines and the
        // terminator but not the sides or flags.
        Bytes data(cell.begin() + 20, cell.end());
        // Kind 0 nudges table bytes by -2 to 2, kind 1 overwrites bytes anywhere, and kind 2 does
        // the same and then shortens the data.
        const auto mutation = rng() % 3;
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = rng() % data.size();
            // The hit byte can be any of an entry's four, and the sum is cut to 8 bits: 0 less 2
            // becomes 0xFE, which can make an offset huge or negative.
            if (mutation == 0 && at < 4 * lines)
                data[at] = std::uint8_t(data[at] + (rng() % 5) - 2);  // nudge a table entry
            else
                data[at] = std::uint8_t(rng());
        }
        // The table stays whole, as a shorter cell would be refused, not decoded. The + 1 allows
        // the full length and keeps the divisor above zero when nothing follows the table.
        if (mutation == 2) data.resize(4 * lines + rng() % (data.size() - 4 * lines + 1));
        const CellHeader header{0, std::int32_t(data.size()), w, h, flags};

        const DecodeState state = LoadDecodeState(header, data);
        Bytes pixels(state.PixelCount()), expected(BitmapFileSize(std::size_t(w), std::size_t(h)));
        UnpackLines(state, data, pixels);
        WriteBitmapHeader(w, h, std::span<std::uint8_t, kBitmapPrefixSize>(expected.data(), kBitmapPrefixSize));
        // The rows go directly behind the prefix, which completes the reference file made by the
        // step-by-step path.
        WritePixelRows(state, pixels, std::span(expected).subspan(kBitmapPrefixSize));
        ASSERT_EQ(UnpackCellToBitmap(header, data), expected) << "round " << round;
        // Into a used buffer: every byte is written, fill bytes included.
        Bytes reused(expected.size(), 0xA5);
        UnpackCellToBitmap(state, data, reused);
        ASSERT_EQ(reused, expected) << "round " << round;
        // The helper compares the cell once more for every pixel of the picture, so it runs in one
        // round out of ten.
        if (round % 10 == 0) {
            SCOPED_TRACE(round);
            ExpectHoldsExactlyTheseRows(state, data, Bytes(expected.begin() + kBitmapPrefixSize, expected.end()));
        }
    }
}

TEST(CellCodec, RefusesCellsItCannotUnpackNamingThem)
{
    // 14 bytes: a table of 8, five packed bytes and the terminator. The cases hand over a leading
    // part of it or claim other sides for it.
    const Bytes data = Concat({Table({8, 10}), {0x00, 0x09, 0x02, 0x01, 0x02, 0xCD}});
    struct Case {
        const char* name;
        CellHeader header;
        std::size_t dataSize;
    };
    // Two rows need a table of 8 bytes, so 7 are too few, and four columns need 16, more than the
    // 14 there are. Width and height 16385 are one past the limit.
    const Case cases[] = {
        {"width 20000", {42, 14, 20000, 2, kRowMajor}, 14},
        {"width 16385", {42, 14, 16385, 2, kRowMajor}, 14},
        {"width 0", {42, 14, 0, 2, kRowMajor}, 14},
        {"width -3", {42, 14, -3, 2, kRowMajor}, 14},
        {"height 0", {42, 14, 3, 0, kRowMajor}, 14},
        {"height 16385", {42, 14, 3, 16385, kRowMajor}, 14},
        {"data shorter than the table", {42, 7, 3, 2, kRowMajor}, 7},
        {"no room for the column table", {42, 14, 4, 2, kColumnMajor}, 14},
        {"negative size", {42, -8, 3, 2, kRowMajor}, 0},
        {"empty cell", {42, 1, 3, 2, kRowMajor}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            UnpackCellToBitmap(c.header, std::span(data).first(c.dataSize));
            ADD_FAILURE() << "unpacked";
        } catch (const VkpError& e) {
            // The message has to name the cell by the id in its header, 42 in each case.
            EXPECT_NE(std::string(e.what()).find("Cell 42"), std::string::npos) << e.what();
        }
    }
}

TEST(CellCodec, LargestCellsUnpack)
{
    // One line of 16384 pixels and 16384 lines of one pixel.
    for (const std::int32_t flags : {kRowMajor, kColumnMajor}) {
        // Together with the two flags this gives both extremes: a single line of 16384 pixels, and
        // 16384 one-pixel lines with a table of 65536 bytes.
        for (const auto& [w, h] : {std::pair{16384, 1}, {1, 16384}}) {
            const Picture p = RandomPicture(w, h, 8);
            const Bytes cell = EncodePackedCell(PackCell(BitmapFileOf(p), 0, flags));
            EXPECT_EQ(UnpackCellToBitmap(DecodeCellHeader(cell.data()), std::span(cell).subspan(20)),
                      EditorBitmapOf(p));
        }
    }
}

// ---- export names ----------------------------------------------------------------

TEST(ExportName, IdHasAtLeastThreeDigits)
{
    struct Case {
        std::int32_t id;
        const char* name;
    };
    // The sign does not count as a digit, so -5 becomes -005. INT32_MIN has no positive
    // counterpart in 32 bits, so its digits cannot be had by simply negating the id.
    const Case cases[] = {
        {0, "/out/pic_000.BMP"},       {7, "/out/pic_007.BMP"},
        {42, "/out/pic_042.BMP"},      {999, "/out/pic_999.BMP"},
        {1234, "/out/pic_1234.BMP"},   {-5, "/out/pic_-005.BMP"},
        {-1234, "/out/pic_-1234.BMP"}, {INT32_MIN, "/out/pic_-2147483648.BMP"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExportFileName("/out/pic", c.id).string(), c.name);

    // A base of over 400 characters has to come through uncut, with the id and extension still
    // behind it.
    const std::string longBase = "/out/" + std::string(400, 'x');
    EXPECT_EQ(ExportFileName(longBase, 3).string(), longBase + "_003.BMP");
}

TEST(ExportName, BaseCutsOnlyTheFileNamesExtension)
{
    // A dot in a folder's name is not an extension, so /out/my.dir/pic stays whole, and of several
    // dots in the file name only the last one counts: a.b.bmp becomes a.b.
    const std::pair<const char*, const char*> cases[] = {
        {"/out/pic.bmp", "/out/pic"},          {"/out/my.dir/pic", "/out/my.dir/pic"},
        {"/out/my.dir/pic.BMP", "/out/my.dir/pic"}, {"/out/a.b.bmp", "/out/a.b"},
        {"pic.bmp", "pic"},                    {"/out/pic", "/out/pic"},
    };
    for (const auto& [chosen, base] : cases) EXPECT_EQ(ExtractBase(chosen).string(), base) << chosen;
}

}  // namespace
}  // namespace vkp
