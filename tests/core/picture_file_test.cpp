// Pictures in and out: cells exported as PNG, indexed PNGs of every depth
// and bitmaps taken in alike, truecolour refused or mapped, foreign palettes
// noted, damaged PNGs refused without a change, and the export names.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <functional>
#include <optional>

#include "base/vkp_error.h"
#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/cell_files.h"
#include "document/document_state.h"
#include "document/export_name.h"
#include "image/bitmap_header.h"
#include "image/bmp_file.h"
#include "image/colour_match.h"
#include "image/palette.h"
#include "image/picture_file.h"
#include "image/png_file.h"
#include "png_fixture.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The packed cell of a picture given as bitmap bytes.
Bytes CellBytes(std::span<const std::uint8_t> file, std::int32_t flags, const PictureReadOptions& options = {})
{
    // The cell number is fixed at 0, so two results can differ only through the picture, the
    // options or the flags. Tests compare them byte for byte.
    return EncodePackedCell(PackCell(ReadPicture(file, options), 0, flags));
}

// An indexed PNG of the picture (rows bottom first, as in the bitmap fixture).
test::PngRecipe IndexedSpec(const test::Picture& p, std::uint8_t depth)
{
    test::PngRecipe recipe;
    recipe.width = static_cast<std::uint32_t>(p.width);
    recipe.height = static_cast<std::uint32_t>(p.height);
    recipe.depth = depth;
    // The palette stops at what the depth can address: depth 2 gives 1u << 2 = 4 entries, since an
    // indexed PNG may not list more colours than its samples can name.
    for (std::size_t i = 0; i < kPaletteEntries && i < (1u << depth); ++i) {
        const Rgb c = BuiltInColour(static_cast<std::uint8_t>(i));
        recipe.palette.push_back({c.red, c.green, c.blue});
    }
    // The fixture holds its bottom row first and a PNG its top row first, so rows are taken from
    // height - 1 down to 0. One sample is pushed per pixel whatever the depth.
    for (std::int32_t r = p.height - 1; r >= 0; --r)
        for (std::int32_t c = 0; c < p.width; ++c) recipe.samples.push_back(p.At(r, c));
    return recipe;
}

test::Picture Reduced(test::Picture p, std::uint8_t depth)
{
    // Brings each index into the depth's range, so that the picture can be stored at it: at depth
    // 4, 200 becomes 200 % 16 = 8, and at depth 8 nothing changes. The picture is taken by value,
    // so the caller's own is untouched.
    for (auto& v : p.pixels) v = static_cast<std::uint8_t>(v % (1u << depth));
    return p;
}

// Packs a picture into a cell, unpacks the cell as a PNG and decodes that with the fixture's
// decoder, so the writer is not judged by the project's own PNG reader. Both flag values have to
// give back the same pixels.
TEST(PngExport, DecodesToTheCellsIndicesAndTheBuiltInPalette)
{
    for (const std::int32_t flags : {0, 1}) {
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{33, 17}}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << " flags " << flags);
            // The third argument differs in all six cases, from 1 * 31 + 0 = 31 to 33 * 31 + 1 =
            // 1024, so a picture size is not tried twice with the same one.
            const test::Picture p = test::RandomPicture(w, h, static_cast<std::uint32_t>(w * 31 + flags));
            const Bytes cell = EncodePackedCell(PackCell(test::BitmapFileOf(p), 0, flags));
            const CellHeader header = DecodeCellHeader(cell.data());
            // The encoded cell starts with its header of kSize bytes, and the unpacking calls take
            // header and data apart. The span only points into cell, which therefore has to stay
            // alive and unchanged while data is in use.
            const std::span<const std::uint8_t> data(cell.data() + CellHeader::kSize, cell.size() - CellHeader::kSize);

            const test::DecodedPng png = test::DecodePng(UnpackCellToFile(header, data, PictureFormat::Png));
            EXPECT_EQ(png.ihdr.width, std::uint32_t(w));
            EXPECT_EQ(png.ihdr.height, std::uint32_t(h));
            EXPECT_EQ(png.ihdr.color_type, SPNG_COLOR_TYPE_INDEXED);
            EXPECT_EQ(png.ihdr.bit_depth, 8);
            EXPECT_FALSE(png.hasTransparency);
            // An assertion that ends the test, because the loop below indexes the decoded palette
            // up to kPaletteEntries and would read past a shorter one.
            ASSERT_EQ(png.palette.size(), kPaletteEntries);
            for (std::size_t i = 0; i < kPaletteEntries; ++i) {
                const Rgb c = BuiltInColour(static_cast<std::uint8_t>(i));
                EXPECT_EQ(png.palette[i], (std::array<std::uint8_t, 3>{c.red, c.green, c.blue})) << i;
            }
            // Top row of the PNG = the cell's last row.
            Bytes expected;
            for (std::int32_t r = h - 1; r >= 0; --r)
                for (std::int32_t c = 0; c < w; ++c) expected.push_back(p.At(r, c));
            EXPECT_EQ(png.samples, expected);

            // The bitmap of the same cell is byte for byte what it always was,
            // whichever way it is made.
            const Bytes bmp = UnpackCellToFile(header, data, PictureFormat::Bmp);
            EXPECT_EQ(bmp, UnpackCellToBitmap(header, data));
            EXPECT_EQ(bmp, EncodeBmp(UnpackCellToImage(LoadDecodeState(header, data), data)));

            // Given a row at a time, the PNG is the same, byte for byte.
            const IndexedImage image{w, h, expected};
            // Hands out row y, top row first, as a view into image.indices: for a width of 7, row
            // 2 starts at 14 and is 7 long. The views stay good because image outlives both calls
            // that take the lambda.
            const auto rows = [&](std::int32_t y) {
                return std::span<const std::uint8_t>(image.indices).subspan(static_cast<std::size_t>(y * w),
                                                                              static_cast<std::size_t>(w));
            };
            EXPECT_EQ(EncodePngRows(w, h, rows), EncodePng(image));
            // The same comparison with the optional last argument given, which must have the same
            // effect on both ways of writing.
            EXPECT_EQ(EncodePngRows(w, h, rows, std::uint8_t{9}), EncodePng(image, std::uint8_t{9}));
        }
    }
}

// Stores one picture as a PNG and as a bitmap and expects equal packed cells. The bitmap fixture's
// colour table is not the built-in palette while the PNG's is, so equal cells also show that the
// indices are taken as they stand and not by colour.
TEST(PngImport, IndexedDepthsGiveTheSameCellAsTheBitmap)
{
    // Pictures one row high too: an interlaced one has passes with no rows.
    for (const auto& [width, height] : {std::pair{13, 9}, std::pair{7, 1}, std::pair{1, 1}, std::pair{1, 6}})
    for (const std::uint8_t depth : {1, 2, 4, 8}) {
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height << " depth " << int(depth)
                                            << (interlaced ? " interlaced" : ""));
            // The picture is reduced before either file is made, so both hold the same indices.
            // Reducing it for the PNG alone would make the cells differ at depths 1, 2 and 4.
            const test::Picture p = Reduced(test::RandomPicture(width, height, depth), depth);
            test::PngRecipe recipe = IndexedSpec(p, depth);
            recipe.interlaced = interlaced;
            const Bytes png = test::MakePng(recipe);
            for (const std::int32_t flags : {0, 1})
                EXPECT_EQ(CellBytes(png, flags), CellBytes(test::BitmapFileOf(p), flags));
            const Picture read = ReadPicture(png);
            EXPECT_EQ(read.format, PictureFormat::Png);
            // IndexedSpec writes the leading entries of the built-in palette, so even a two-colour
            // PNG of depth 1 has no foreign index.
            EXPECT_EQ(read.note.foreignIndices, 0);
        }
    }
}

// The last case is a true tie: 45 lies 6 below 51 (0x33) and 6 above 39 (0x27) in each channel, so
// the lower index, 35, has to win. The same rule picks 1 for a colour that stands at 1..15 and
// again at 224..239.
TEST(ColourMapping, NearestEntryWithTheLowestIndexOnTies)
{
    const struct {
        Rgb colour;
        std::uint8_t index;
    } cases[] = {
        {{0, 0, 0}, 39},          // exact
        {{255, 255, 255}, 255},   // exact
        {{1, 1, 1}, 39},          // nearest
        {{255, 0, 255}, 1},       // one colour at 1..15 and 224..239
        {{0xE3, 0xE3, 0xFB}, 112},  // at 112 and 160
        {{45, 45, 45}, 35},       // equally far from 35 (333333) and 36 (272727)
    };
    for (const auto& c : cases) EXPECT_EQ(NearestBuiltInIndex(c.colour), c.index) << int(c.colour.red);
}

TEST(TruecolourImport, RefusedWithoutMappingAndMappedWithIt)
{
    // One row of four pixels: two exact colours, a tie and an inexact one.
    const std::vector<std::array<std::uint8_t, 3>> colours = {{0, 0, 0}, {255, 0, 255}, {45, 45, 45}, {1, 1, 1}};
    // Black is held at 39 and #FF00FF first at 1, both exactly. The tie goes to 35 and {1, 1, 1}
    // to 39, neither exactly, which makes the two inexact pixels counted further down.
    const Bytes expectedIndices = {39, 1, 35, 39};

    // The height is left at the recipe's default; the check below that the mapped picture is one
    // row high relies on it. The RGBA recipe is copied before any samples are added, so each gets
    // its own.
    test::PngRecipe rgb;
    rgb.width = 4;
    rgb.colourType = SPNG_COLOR_TYPE_TRUECOLOR;
    test::PngRecipe rgba = rgb;
    rgba.colourType = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    for (const auto& c : colours) {
        rgb.samples.insert(rgb.samples.end(), c.begin(), c.end());
        rgba.samples.insert(rgba.samples.end(), c.begin(), c.end());
        // The size is taken before the push, so the alphas are 120, 24, 184 and 88 (3, 7, 11 and
        // 15 times 40, cut to a byte). The RGBA picture must still map exactly like the RGB one,
        // so alpha has no say in the index.
        rgba.samples.push_back(static_cast<std::uint8_t>(rgba.samples.size() * 40));  // any alpha
    }
    // The same row as a 24-bit bitmap (blue, green, red), and as a 32-bit one.
    auto bitmap = [&](std::uint16_t bits) {
        // Bitmap rows are padded to a multiple of four bytes. Four pixels take 12 bytes at 24 bits
        // and 16 at 32, so neither row needs padding here.
        const std::size_t stride = (4 * bits / 8 + 3) / 4 * 4;
        // The pixels start after a 14-byte file header and a 40-byte information header, 54 bytes
        // in all. Fields not set below stay zero, among them the compression, where zero means
        // uncompressed.
        Bytes f(54 + stride, 0);
        f[0] = 'B';
        f[1] = 'M';
        test::Put32(f, 10, 54);
        test::Put32(f, 14, 40);
        test::Put32(f, 18, 4);
        test::Put32(f, 22, 1);
        test::Put16(f, 26, 1);
        test::Put16(f, 28, bits);
        // Channel k of the file is channel 2 - k of the colour, which turns red, green, blue into
        // blue, green, red. Pixel 3 starts at 54 + 9 at 24 bits and at 54 + 12 at 32, where each
        // fourth byte stays zero.
        for (std::size_t x = 0; x < 4; ++x)
            for (std::size_t k = 0; k < 3; ++k) f[54 + x * bits / 8 + k] = colours[x][2 - k];
        return f;
    };
    const struct {
        const char* name;
        Bytes file;
        const char* kind;
    } cases[] = {
        {"RGB PNG", test::MakePng(rgb), "an RGB PNG"},
        {"RGBA PNG", test::MakePng(rgba), "an RGBA PNG"},
        {"24-bit bitmap", bitmap(24), "a 24-bit bitmap"},
        {"32-bit bitmap", bitmap(32), "a 32-bit bitmap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ADD_FAILURE records the failure without throwing, so it cannot land in the handler. An
        // error of another type is not caught here and fails the test as well.
        try {
            ReadPicture(c.file);
            ADD_FAILURE() << "accepted";
        } catch (const TruecolourPictureError& e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
        const Picture mapped = ReadPicture(c.file, {.mapColours = true});
        ASSERT_EQ(mapped.rows.width, 4);
        ASSERT_EQ(mapped.rows.height, 1);
        EXPECT_EQ(Bytes(mapped.rows.Row(0).begin(), mapped.rows.Row(0).end()), expectedIndices);
        EXPECT_TRUE(mapped.note.mapped);
        EXPECT_EQ(mapped.note.pixels, 4u);
        EXPECT_EQ(mapped.note.inexactPixels, 2u);  // the tie and the near one
        EXPECT_NE(DescribeColourNote(mapped.note).find("2 of 4 pixels"), std::string::npos);
    }

    // Grey is truecolour too; its levels map like any colour.
    test::PngRecipe grey;
    // A grey picture has one sample per pixel. Levels 0 and 255 stand for black and white, which
    // the built-in palette holds at 39 and 255, so no pixel counts as inexact.
    grey.width = 2;
    grey.colourType = SPNG_COLOR_TYPE_GRAYSCALE;
    grey.samples = {0, 255};
    EXPECT_THROW(ReadPicture(test::MakePng(grey)), TruecolourPictureError);
    const Picture g = ReadPicture(test::MakePng(grey), {.mapColours = true});
    EXPECT_EQ(Bytes(g.rows.Row(0).begin(), g.rows.Row(0).end()), (Bytes{39, 255}));
    EXPECT_EQ(g.note.inexactPixels, 0u);
}

TEST(ForeignPalette, NotedWhenAUsedIndexDiffersAndTheIndicesKept)
{
    const test::Picture p = Reduced(test::RandomPicture(6, 4, 5), 2);  // indices 0..3, all used
    const Bytes bmpCell = CellBytes(test::BitmapFileOf(p), 0);

    // The palette is cut to the four entries the pixels use. A short palette is not foreign by
    // itself: what counts is whether the colours at the used indices match.
    test::PngRecipe same = IndexedSpec(p, 8);
    same.palette.resize(4);
    EXPECT_EQ(ReadPicture(test::MakePng(same)).note.foreignIndices, 0);
    EXPECT_EQ(DescribeColourNote(ReadPicture(test::MakePng(same)).note), "");

    test::PngRecipe unused = IndexedSpec(p, 8);
    unused.palette[200] = {1, 2, 3};  // no pixel uses 200
    EXPECT_EQ(ReadPicture(test::MakePng(unused)).note.foreignIndices, 0);

    // Entries 2 and 3 are both used and both differ, hence two foreign indices out of four used,
    // with 2 as the first.
    test::PngRecipe foreign = IndexedSpec(p, 8);
    foreign.palette[2] = {1, 2, 3};
    foreign.palette[3] = {4, 5, 6};
    const Bytes png = test::MakePng(foreign);
    const Picture read = ReadPicture(png);
    EXPECT_EQ(read.note.usedIndices, 4);
    EXPECT_EQ(read.note.foreignIndices, 2);
    EXPECT_EQ(read.note.firstForeignIndex, 2);
    EXPECT_NE(DescribeColourNote(read.note).find("2 of the 4 indices"), std::string::npos);
    EXPECT_EQ(CellBytes(png, 0), bmpCell);  // the indices are kept

    // The same for bitmaps: the fixture's colour table is not the editor's,
    // the editor's own file carries the built-in palette.
    EXPECT_EQ(ReadPicture(test::BitmapFileOf(p)).note.foreignIndices, 4);
    // The editor's own encoders take the top row first, so the fixture's rows are turned round
    // here.
    IndexedImage image{p.width, p.height, {}};
    for (std::int32_t r = p.height - 1; r >= 0; --r)
        for (std::int32_t c = 0; c < p.width; ++c) image.indices.push_back(p.At(r, c));
    EXPECT_EQ(ReadPicture(EncodeBmp(image)).note.foreignIndices, 0);
    EXPECT_EQ(ReadPicture(EncodePng(image)).note.foreignIndices, 0);
}

// Gives each test an open archive with one 5 x 3 cell, and in good the bytes of an undamaged 40 x
// 30 PNG to spoil. The differing sizes let a test tell whether the cell was replaced.
class DamagedPngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::VkpBuilder b;
        const PackedCell packed = PackCell(test::BitmapFileOf(test::RandomPicture(5, 3, 1)), 0, 0);
        const Bytes bytes = EncodePackedCell(packed);
        // The encoded bytes begin with the header, which the builder is given separately, so only
        // what follows it is passed as data.
        b.AddCell(packed.header, Bytes(bytes.begin() + CellHeader::kSize, bytes.end()));
        archive = dir / "sprites.vkp";
        test::WriteFile(archive, b.Build());
        doc.OpenDocument(archive);
        good = test::MakePng(IndexedSpec(test::RandomPicture(40, 30, 4), 8));
    }

    // Returns the first chunk of the type, or throws if there is none. Its offset holds for the
    // file as it was when asked: after bytes are inserted or erased the chunk has to be looked up
    // again.
    test::PngChunk Chunk(const Bytes& file, const std::string& type)
    {
        for (const auto& c : test::ChunksOf(file))
            if (c.type == type) return c;
        throw std::runtime_error("no " + type);
    }

    // Declares other sides in the IHDR chunk (big-endian), its CRC kept right.
    void SetSides(Bytes& file, std::optional<std::uint32_t> width, std::optional<std::uint32_t> height)
    {
        // A chunk opens with four bytes of length and four of type, so the width stands at offset
        // + 8 and the height at offset + 12. 16385 is written as 00 00 40 01. An empty optional
        // leaves that side alone. The CRC is renewed so that the reader objects to the sides and
        // not to the checksum.
        const test::PngChunk ihdr = Chunk(file, "IHDR");
        const auto put = [&](std::size_t at, std::uint32_t v) {
            for (int k = 0; k < 4; ++k) file[at + std::size_t(k)] = std::uint8_t(v >> (24 - 8 * k));
        };
        if (width) put(ihdr.offset + 8, *width);
        if (height) put(ihdr.offset + 12, *height);
        test::FixChunkCrc(file, ihdr);
    }
    // Moves the chunk of that type to just before IEND.
    void MoveBeforeEnd(Bytes& file, const std::string& type)
    {
        // The chunk is copied before it is erased, and IEND is looked up only afterwards, because
        // the erasure shifts what follows by the chunk's length. The copy keeps its own CRC, so
        // the order of the chunks is the one thing wrong.
        const test::PngChunk chunk = Chunk(file, type);
        const Bytes moved(file.begin() + chunk.offset, file.begin() + chunk.End());
        file.erase(file.begin() + chunk.offset, file.begin() + chunk.End());
        const test::PngChunk iend = Chunk(file, "IEND");
        file.insert(file.begin() + iend.offset, moved.begin(), moved.end());
    }

    // Declared first and so destroyed last, after doc, which was opened on a file inside this
    // directory.
    test::TempDir dir;
    fs::path archive;
    DocumentState doc;
    Bytes good;
};

TEST_F(DamagedPngTest, RefusedWithAClearMessageAndNothingChanged)
{
    using Edit = std::function<void(Bytes&)>;
    // Each edit spoils the bytes in place, and says is a piece of the message it must lead to. A
    // chunk ends in its four CRC bytes, so End() - 2 hits the CRC itself, while offset + 20 in
    // IHDR is its last data byte, which the CRC then no longer fits. A file cut to 8 bytes keeps
    // just the PNG signature.
    const struct {
        const char* name;
        Edit edit;
        const char* says;
    } cases[] = {
        {"bad CRC of IDAT", [&](Bytes& f) { f[Chunk(f, "IDAT").End() - 2] ^= 0x55; }, "checksum"},
        {"damaged IDAT data", [&](Bytes& f) { f[Chunk(f, "IDAT").offset + 12] ^= 0x55; }, "damaged"},
        {"bad CRC in IHDR", [&](Bytes& f) { f[Chunk(f, "IHDR").offset + 20] ^= 1; }, "checksum"},
        {"cut in IDAT", [&](Bytes& f) { f.resize(Chunk(f, "IDAT").offset + 30); }, "cut short"},
        {"cut after the signature", [](Bytes& f) { f.resize(8); }, "cut short"},
        {"width 16385", [&](Bytes& f) { SetSides(f, 16385, {}); }, "16385 x 30"},
        {"huge height", [&](Bytes& f) { SetSides(f, {}, 0x7FFFFFFF); }, "40 x 2147483647"},
        {"16384 x 16384 declared over 40 x 30 pixels of data", [&](Bytes& f) { SetSides(f, 16384, 16384); },
         "The PNG picture"},
        {"PLTE after IDAT", [&](Bytes& f) { MoveBeforeEnd(f, "PLTE"); }, "out of order"},
        {"IDAT before IHDR", [&](Bytes& f) { MoveBeforeEnd(f, "IHDR"); }, "PNG"},
        {"two PLTE chunks",
         [&](Bytes& f) {
             // The bytes are copied out first, since inserting a range of a vector into that same
             // vector is not allowed. The second palette goes right behind the first, still ahead
             // of IDAT, so it is at fault for being double and not for its place.
             const test::PngChunk plte = Chunk(f, "PLTE");
             const Bytes copy(f.begin() + plte.offset, f.begin() + plte.End());
             f.insert(f.begin() + plte.End(), copy.begin(), copy.end());
         },
         "appears twice"},
    };
    const Bytes before = test::ReadFile(archive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that damage does not add up from one to the next.
        Bytes file = good;
        c.edit(file);
        const fs::path path = dir / "damaged.png";
        test::WriteFile(path, file);
        try {
            ChangeCellImage(doc, 0, path, {.mapColours = true});
            ADD_FAILURE() << "accepted";
        } catch (const VkpError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("damaged.png"), std::string::npos) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
        // Compared after each case and not once at the end, so the trace names the case that
        // changed the archive.
        EXPECT_EQ(test::ReadFile(archive), before);
    }
    // The undamaged file goes in.
    test::WriteFile(dir / "good.png", good);
    // Shows that the refusals above came from the damage and not from the picture itself. The
    // cell's width goes from 5 to 40.
    ColourNote note;
    ChangeCellImage(doc, 0, dir / "good.png", {}, &note);
    EXPECT_EQ(note.foreignIndices, 0);
    EXPECT_EQ(doc.index.cells[0].width, 40);
}

// A picture file is read only as far as a picture of the size its header
// declares can reach: a small picture followed by gigabytes (a hole here,
// costing no disk) is refused with its length before anything is read.
TEST(PictureFileLength, AFileLongerThanItsHeaderAllowsIsRefusedWithItsLength)
{
    test::TempDir dir;
    const fs::path path = dir / "p.pic";
    // The shift is done in the wide type because 3 << 30 does not fit a 32-bit int. The result,
    // 3221225472, is the length the message has to state.
    const std::uintmax_t huge = std::uintmax_t{3} << 30;
    const struct {
        const char* name;
        Bytes picture;
    } cases[] = {
        {"9 x 7 bitmap", test::BitmapFileOf(test::RandomPicture(9, 7, 2))},
        {"40 x 30 PNG", test::MakePng(IndexedSpec(test::RandomPicture(40, 30, 4), 8))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(path, c.picture);
        // At its true length the same file is read, so the refusal that follows is due to the
        // length alone. Both formats are read under the name p.pic, so the extension does not
        // decide the format.
        EXPECT_NO_THROW(ReadPictureFile(DefaultIo(), path));
        fs::resize_file(path, huge);
        try {
            ReadPictureFile(DefaultIo(), path);
            ADD_FAILURE() << "read";
        } catch (const VkpError& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_NE(std::string(e.what()).find(path.string() + " cannot be used: it is 3221225472 bytes long"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(ReadPicture, TellsTheFormatsApartByTheirFirstBytes)
{
    const test::Picture p = test::RandomPicture(3, 2, 8);
    const Bytes png = test::MakePng(IndexedSpec(p, 8));
    EXPECT_EQ(ReadPicture(png).format, PictureFormat::Png);
    EXPECT_EQ(ReadPicture(test::BitmapFileOf(p)).format, PictureFormat::Bmp);
    // An empty file, the start of another format and a PNG signature one byte short: none is
    // recognised, and each error points at offset 0. With all 8 signature bytes a file counts as a
    // PNG that is cut short, as the damaged files above show.
    for (const Bytes& other : {Bytes{}, Bytes{'G', 'I', 'F', '8'}, Bytes(png.begin(), png.begin() + 7)}) {
        try {
            ReadPicture(other);
            ADD_FAILURE() << "accepted";
        } catch (const VkpError& e) {
            EXPECT_EQ(e.offset(), 0u) << e.what();
        }
    }
}

// Numbers are padded to three digits with the sign not counted, so -5 gives -005, and longer ones
// such as 1234 stay whole. Without a format the name ends in .BMP.
TEST(ExportName, BothFormsAndTheLookupOfAnExportedCell)
{
    EXPECT_EQ(ExportFileName("out/pic", 7, PictureFormat::Png), fs::path("out/pic_007.png"));
    EXPECT_EQ(ExportFileName("out/pic", -5, PictureFormat::Png), fs::path("out/pic_-005.png"));
    EXPECT_EQ(ExportFileName("out/pic", 1234), fs::path("out/pic_1234.BMP"));

    test::TempDir dir;
    const fs::path base = dir / "pic";
    IoOps& io = DefaultIo();
    EXPECT_EQ(FindExportFile(io, base, 3), std::nullopt);
    // One byte is no picture, yet the file is found: the lookup goes by the name and does not read
    // the contents.
    test::WriteFile(dir / "pic_003.BMP", Bytes{1});
    test::WriteFile(dir / "pic_004.png", Bytes{1});
    EXPECT_EQ(FindExportFile(io, base, 3), dir / "pic_003.BMP");
    EXPECT_EQ(FindExportFile(io, base, 4), dir / "pic_004.png");
    // Cell 3 now has an export in both formats. Rather than prefer one, the lookup throws and
    // names both files.
    test::WriteFile(dir / "pic_003.png", Bytes{1});
    try {
        FindExportFile(io, base, 3);
        ADD_FAILURE() << "both accepted";
    } catch (const VkpError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("pic_003.BMP"), std::string::npos) << what;
        EXPECT_NE(what.find("pic_003.png"), std::string::npos) << what;
    }
}

}  // namespace
}  // namespace vkp
