// Writes the seed corpora of the fuzz targets: sound files, files damaged in
// the ways a reader must refuse, bare cells, bitmaps as the editor writes
// them and as other programs lay them out, and lines for the packer.
//
//   vkp_fuzz_seeds <source folder> <corpus folder>
//
// The demo file (examples/demo.vkp) joins the file seeds when it exists.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/archive_index.h"
#include "base/byte_order.h"
#include "image/bitmap_header.h"
#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "image/palette.h"
#include "png_fixture.h"
#include "test_support.h"

using namespace vkp;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

class Corpus {
public:
    explicit Corpus(fs::path root) : root_(std::move(root)) {}

    // Creates the target's folder when needed, so callers prepare nothing, and counts a file only
    // once it is written.
    void Put(const std::string& target, const std::string& name, std::span<const std::uint8_t> bytes)
    {
        fs::create_directories(root_ / target);
        test::WriteFile(root_ / target / name, bytes);
        ++written_;
    }
    // One call writes three files, so it adds three to the count.
    void PutFile(const std::string& name, std::span<const std::uint8_t> bytes)
    {
        for (const char* target : {"open_index", "unpack_cells", "choreography_grid"}) Put(target, name, bytes);
    }
    int Written() const { return written_; }

private:
    fs::path root_;
    int written_ = 0;
};

// A cell packed from a picture, as a header and its data.
std::pair<CellHeader, Bytes> PictureCell(std::int32_t id, std::int32_t width, std::int32_t height,
                                         std::int32_t flags, std::uint32_t seed)
{
    // Goes through the packer itself, so the packets are ones the codec really produces. The
    // encoded bytes begin with the header, which is cut off here because callers pass header and
    // data separately.
    const PackedCell packed = PackCell(test::BitmapFileOf(test::RandomPicture(width, height, seed)), id, flags);
    const Bytes bytes = EncodePackedCell(packed);
    return {packed.header, Bytes(bytes.begin() + CellHeader::kSize, bytes.end())};
}

Bytes Payload(std::size_t words, std::uint32_t seed)
{
    // A word is 4 bytes, so 8 words give 32. With seed 1 the bytes run 1, 38, 75 and so on; the
    // eighth is (7 * 37 + 1) % 251 = 9.
    Bytes p(4 * words);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>((i * 37 + seed) % 251);
    return p;
}

// A small sound file with every kind of record: row- and column-major cells,
// an empty cell, frames, choreography records with and without payload, and
// bytes after the last record.
test::VkpBuilder SampleBuilder()
{
    test::VkpBuilder b;
    for (std::size_t i = 0; i < b.preserved.size(); ++i) b.preserved[i] = static_cast<std::uint8_t>(0xA0 + i);
    b.cellSection = {7, 0, 99};
    b.frameSection = {8, 0, 0};
    b.choreographySection = {9, 0, -1};
    const auto [h0, d0] = PictureCell(0, 6, 4, 0, 1);
    const auto [h1, d1] = PictureCell(1, 3, 7, 1, 2);
    const auto [h3, d3] = PictureCell(9, 1, 1, 0x100, 3);
    // Positions in the file follow the order of these calls, not the ids: positions 0, 2 and 3
    // hold the cells packed with ids 0, 1 and 9, and position 1 is the empty one. FileSeeds
    // patches positions 0 and 2, so a new order changes what its seeds damage.
    b.AddCell(h0, d0).AddEmptyCell(2, 5, 1).AddCell(h1, d1).AddCell(h3, d3);
    b.AddFrame({0, {1, 2, 3, 4, 5}, 0, -20, 7, 255}).AddFrame({1, {}, 2, 3, -4, 0});
    b.AddChoreography({0, 28, {}, 3}, {});
    // The size is 28 plus the payload: 60 is 28 + 32 for 8 words, and 100 below is 28 + 72 for 18.
    // The 31 in between is 3 bytes over, less than one word.
    b.AddChoreography({1, 60, {1, 2, 3, 4, 5}, 4}, Payload(8, 1));
    b.AddChoreography({2, 31, {}, -2}, {});
    b.AddChoreography({3, 100, {}, 5}, Payload(18, 2));
    b.tail = {1, 2, 3};
    return b;
}

void FileSeeds(Corpus& corpus, const fs::path& source)
{
    const fs::path demo = source / "examples" / "demo.vkp";
    if (fs::exists(demo)) corpus.PutFile("demo.vkp", test::ReadFile(demo));

    const test::VkpBuilder sample = SampleBuilder();
    const Bytes sound = sample.Build();
    corpus.PutFile("sample.vkp", sound);
    corpus.PutFile("no-records.vkp", test::VkpBuilder{}.Build());

    // Parsing the sound file gives the offsets to patch. The literal numbers added to them depend
    // on the record layout and, in places, on the sizes of the sample's first records.
    const ArchiveIndex index = ParseIndex(sound);
    // Each change works on a fresh copy, so damage does not add up and the offsets taken from the
    // sound file hold every time.
    auto damaged = [&](const std::string& name, auto&& change) {
        Bytes bytes = sound;
        change(bytes);
        corpus.PutFile(name, bytes);
    };
    auto setI32 = [](Bytes& b, std::uint64_t at, std::int32_t v) { StoreI32(&b[at], v); };
    const std::uint64_t cell0 = index.CellOffset(0), cell2 = index.CellOffset(2);

    // Keeps the cell's header and 3 bytes of its data, so the file ends inside the first 4-byte
    // entry of the line table.
    damaged("cut-in-cell-data.vkp", [&](Bytes& b) { b.resize(cell2 + CellHeader::kSize + 3); });
    damaged("cut-in-frames.vkp", [&](Bytes& b) { b.resize(index.framesSectionAt + 30); });
    // Drops the 3 tail bytes and the last 5 bytes of the fourth record's 72-byte payload.
    damaged("cut-in-payload.vkp", [&](Bytes& b) { b.resize(index.endOfRecords - 5); });
    damaged("cell-size-zero.vkp", [&](Bytes& b) { setI32(b, cell2 + 4, 0); });
    damaged("cell-size-negative.vkp", [&](Bytes& b) { setI32(b, cell2 + 4, -7); });
    // A positive size on its own, but adding just the 20 bytes of the cell header takes it past
    // 2147483647, the 32-bit limit.
    damaged("cell-size-past-end.vkp", [&](Bytes& b) { setI32(b, cell2 + 4, 0x7FFFFFF0); });
    damaged("cell-count-huge.vkp", [&](Bytes& b) { setI32(b, 36, 0x7FFFFFFF); });
    damaged("cell-count-negative.vkp", [&](Bytes& b) { setI32(b, 36, -1); });
    damaged("frame-count-huge.vkp", [&](Bytes& b) { setI32(b, index.framesSectionAt + 4, 1 << 28); });
    // The 12 skips the section's header and the 4 the record's first field. A size of 3 is below
    // the 28 of a record without payload.
    damaged("choreography-size-small.vkp", [&](Bytes& b) { setI32(b, index.choreographySectionAt + 12 + 4, 3); });
    damaged("choreography-size-huge.vkp", [&](Bytes& b) { setI32(b, index.choreographySectionAt + 12 + 4, 0x7FFFFFFF); });
    damaged("choreography-size-negative.vkp",
            [&](Bytes& b) { setI32(b, index.choreographySectionAt + 12 + 4, static_cast<std::int32_t>(0x80000000u)); });
    // The second record starts 36 bytes after the first: 8 bytes up to the end of the size field,
    // plus the size of 28. Its column count follows seven 4-byte fields, at byte 28.
    damaged("choreography-columns-negative.vkp",
            [&](Bytes& b) { setI32(b, index.choreographySectionAt + 12 + 36 + 28, -3); });
    damaged("offsets-wrong.vkp", [&](Bytes& b) {
        setI32(b, 24, 3);
        setI32(b, 28, -1);
    });
    damaged("cell-width-too-large.vkp", [&](Bytes& b) { setI32(b, cell0 + 8, kMaxImageSide + 1); });
    damaged("cell-height-zero.vkp", [&](Bytes& b) { setI32(b, cell0 + 12, 0); });
    // The cell is 6 x 4 and stored by rows, so its line table has 4 entries; read by columns it
    // would need 6.
    damaged("cell-orientation-flipped.vkp", [&](Bytes& b) { setI32(b, cell0 + 16, 1); });
    damaged("line-table-backwards.vkp", [&](Bytes& b) {
        setI32(b, cell0 + 20, 40);
        setI32(b, cell0 + 24, 2);
        setI32(b, cell0 + 28, -5);
    });
    damaged("line-table-past-data.vkp", [&](Bytes& b) { setI32(b, cell0 + 24, 0x7FFFFFFF); });
    // The table of the four rows takes 16 bytes after the 20-byte header. The loop overwrites what
    // follows, except the last data byte, so the table stays in order and only the packets are
    // wrong.
    damaged("packets-overrun-lines.vkp", [&](Bytes& b) {
        for (std::uint64_t k = cell0 + 20 + 16; k < cell0 + 20 + index.cells[0].size - 1; ++k) b[k] = 0xFF;
    });
}

void CellSeeds(Corpus& corpus)
{
    // Bare cells: a header followed by its data.
    auto bare = [&](const std::string& name, const CellHeader& h, const Bytes& data) {
        const auto head = Encode(h);
        Bytes bytes(head.begin(), head.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        corpus.Put("unpack_cells", name, bytes);
    };
    const auto [rowHeader, rowData] = PictureCell(0, 13, 5, 0, 11);
    const auto [columnHeader, columnData] = PictureCell(1, 5, 13, 1, 12);
    const auto [wideHeader, wideData] = PictureCell(2, 300, 2, 0, 13);
    bare("bare-row-major.cell", rowHeader, rowData);
    bare("bare-column-major.cell", columnHeader, columnData);
    bare("bare-wide.cell", wideHeader, wideData);
    // The data still begins with five 4-byte entries, so entries for the four extra lines would
    // come out of the packed bytes.
    CellHeader cut = rowHeader;
    cut.height = 9;  // more lines than the table holds
    bare("bare-short-table.cell", cut, rowData);
}

void BitmapSeeds(Corpus& corpus, const fs::path& source)
{
    // The demo file's pictures, as the editor exports them.
    const fs::path demo = source / "examples" / "demo.vkp";
    if (fs::exists(demo)) {
        const Bytes file = test::ReadFile(demo);
        const ArchiveIndex index = ParseIndex(file);
        for (int i = 0; i < index.CellCount(); ++i) {
            const CellHeader& cell = index.cells[static_cast<std::size_t>(i)];
            // An empty cell has no pixels to export. Names use the cell's position, so skipped
            // cells leave gaps in the numbering.
            if (!IsEmptyCell(cell))
                corpus.Put("bitmap_pack", "demo-cell-" + std::to_string(i) + ".bmp",
                           UnpackCellToBitmap(cell, index.CellData(file, i)));
        }
    }

    // As the editor writes them: the preview and export of a cell.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 1}, {2, 3}, {3, 2}, {5, 4}, {8, 8}, {17, 3}, {1, 40}};
    std::uint32_t seed = 100;
    // Widths 1, 5 and 17 need three fill bytes a row, 2 needs two, 3 needs one and 8 none, so
    // every possible padding occurs. Two orientations for seven sizes make 14 files, with seeds
    // 101 to 114.
    for (const auto& [w, h] : sizes) {
        for (const std::int32_t flags : {0, 1}) {
            const auto [header, data] = PictureCell(0, w, h, flags, ++seed);
            corpus.Put("bitmap_pack", "editor-" + std::to_string(w) + "x" + std::to_string(h) + "-" + std::to_string(flags) + ".bmp",
                       UnpackCellToBitmap(header, data));
        }
    }
    // As other programs lay them out.
    const test::Picture p = test::RandomPicture(7, 5, 200);
    test::FileLayout topDown;
    topDown.topDown = true;
    corpus.Put("bitmap_pack", "top-down.bmp", test::BitmapFileOf(p, topDown));
    // Seven pixels leave one fill byte in each 8-byte row, here 0xEE instead of zero.
    // ReadBitmapHeader looks at neither the fill nor the table.
    test::FileLayout small;
    small.colourEntries = 2;
    small.fillValue = 0xEE;
    corpus.Put("bitmap_pack", "short-palette-dirty-fill.bmp", test::BitmapFileOf(p, small));
    test::FileLayout big;
    big.infoHeaderSize = 124;
    corpus.Put("bitmap_pack", "large-info-header.bmp", test::BitmapFileOf(p, big));
    test::FileLayout deep;
    deep.bitsPerPixel = 24;
    corpus.Put("bitmap_pack", "24-bit.bmp", test::BitmapFileOf(p, deep));
    test::FileLayout packed;
    packed.compression = 1;
    corpus.Put("bitmap_pack", "compressed.bmp", test::BitmapFileOf(p, packed));
    // Five rows of 8 bytes need 40; this file ends after 37.
    Bytes cut = test::BitmapFileOf(p);
    cut.resize(cut.size() - 3);
    corpus.Put("bitmap_pack", "cut-pixels.bmp", cut);
}

void LineSeeds(Corpus& corpus)
{
    auto put = [&](const std::string& name, const Bytes& line) { corpus.Put("line_roundtrip", name, line); };
    put("empty", {});
    put("one", {7});
    put("two-equal", {7, 7});
    put("three-equal", {7, 7, 7});
    for (const std::size_t n : {127u, 128u, 129u, 130u, 131u, 256u, 300u}) put("run-" + std::to_string(n), Bytes(n, 0x55));
    Bytes literal(300);
    // Neighbouring bytes differ by 7 modulo 256, so the line holds no run: 252, for one, is
    // followed by 3.
    for (std::size_t i = 0; i < literal.size(); ++i) literal[i] = static_cast<std::uint8_t>(i * 7);
    put("literal-300", literal);
    Bytes mixed = literal;
    // The pair inserted afterwards at 50 pushes this run of 129 along to positions 102 to 230, and
    // the line ends up 431 bytes long.
    mixed.insert(mixed.begin() + 100, 129, 0x11);
    mixed.insert(mixed.begin() + 50, 2, 0x22);
    put("mixed", mixed);
    // Packed spans: a repeat, a literal cut by the end, a lone last byte.
    put("packed-spans", {0x40, 0x00, 0xFF, 0x09, 0x06, 1, 2, 3, 4, 0x7E, 5, 6, 0xCD});
}

// Files with an edit script in front, as fuzz_edit_path reads them.
void EditSeeds(Corpus& corpus, const fs::path& source)
{
    const fs::path demoPath = source / "examples" / "demo.vkp";
    Bytes junkOffsets = SampleBuilder().Build();
    StoreI32(&junkOffsets[24], -1);
    StoreI32(&junkOffsets[28], -1);
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"demo", fs::exists(demoPath) ? test::ReadFile(demoPath) : Bytes{}},
        {"sample", SampleBuilder().Build()},
        {"junk-offsets", junkOffsets},
    };
    using Edit = std::array<std::uint8_t, 8>;
    const std::vector<std::pair<std::string, std::vector<Edit>>> scripts = {
        {"none", {}},
        {"empty", {{1, 0}}},
        {"replace", {{0, 1, 7, 7, 1, 2, 3, 4}}},
        {"frame", {{2, 0, 1, 0xFB, 0xFF, 7, 0}}},
        {"mixed", {{0, 2, 15, 3, 9, 9, 9, 9}, {1, 2}, {2, 1, 2, 10, 0, 0xF6, 0xFF}, {0, 0, 0, 15, 5, 0, 0, 0}}},
    };
    for (const auto& [fileName, file] : files) {
        if (file.empty()) continue;
        for (const auto& [scriptName, edits] : scripts) {
            // The input is one count byte, 8 bytes for each edit, then the file. With the four
            // edits of "mixed" the file starts at byte 33, with "none" at byte 1. The count must
            // fit in one byte.
            Bytes input{static_cast<std::uint8_t>(edits.size())};
            for (const Edit& e : edits) input.insert(input.end(), e.begin(), e.end());
            input.insert(input.end(), file.begin(), file.end());
            corpus.Put("edit_path", fileName + "-" + scriptName + ".in", input);
        }
    }
}

// PNG pictures: indexed of every depth, interlaced, truecolour of each
// kind, the editor's own export, and a few damaged ones.
void PngSeeds(Corpus& corpus)
{
    const test::Picture p = test::RandomPicture(11, 7, 19);
    // Width and height must match p, whose 77 pixels become the samples. Eleven pixels at 1, 2 or
    // 4 bits take 11, 22 or 44 bits, so a packed row ends inside a byte.
    auto indexed = [&](std::uint8_t depth, bool interlaced, std::size_t paletteSize) {
        test::PngRecipe recipe;
        recipe.width = 11;
        recipe.height = 7;
        recipe.depth = depth;
        recipe.interlaced = interlaced;
        for (std::size_t i = 0; i < paletteSize; ++i) {
            const Rgb c = BuiltInColour(static_cast<std::uint8_t>(i));
            recipe.palette.push_back({c.red, c.green, c.blue});
        }
        for (const std::uint8_t v : p.pixels) recipe.samples.push_back(static_cast<std::uint8_t>(v % (1u << depth)));
        return test::MakePng(recipe);
    };
    for (const std::uint8_t depth : {1, 2, 4, 8})
        corpus.Put("png_read", "indexed-" + std::to_string(depth) + ".png", indexed(depth, false, 1u << depth));
    corpus.Put("png_read", "indexed-8-interlaced.png", indexed(8, true, 256));
    corpus.Put("png_read", "indexed-2-interlaced.png", indexed(2, true, 4));
    // Samples are reduced to fit the depth, not the palette, so values of 3 and above point past
    // its three entries.
    corpus.Put("png_read", "indexed-short-palette.png", indexed(8, false, 3));
    for (const std::uint8_t type : {0, 2, 4, 6}) {
        test::PngRecipe recipe;
        recipe.width = 5;
        recipe.height = 3;
        recipe.colourType = type;
        recipe.interlaced = type == 6;
        for (std::size_t i = 0; i < 15u * static_cast<std::size_t>(test::Channels(type)); ++i)
            recipe.samples.push_back(static_cast<std::uint8_t>(i * 37));
        corpus.Put("png_read", "truecolour-type-" + std::to_string(type) + ".png", test::MakePng(recipe));
    }
    const Bytes good = indexed(8, false, 256);
    const auto chunks = test::ChunksOf(good);
    Bytes cut = good;
    // The last chunk is IEND. Ending 5 bytes before it removes the 4-byte CRC of the chunk in
    // front and one byte of that chunk's data.
    cut.resize(chunks.back().offset - 5);
    corpus.Put("png_read", "cut-in-idat.png", cut);
    Bytes badCrc = good;
    badCrc[chunks[2].offset + 9] ^= 0x40;
    corpus.Put("png_read", "bad-crc.png", badCrc);
    Bytes wide = good;
    // The width is at bytes 16 to 19, big-endian: 0x4001 is 16385, one over the limit. The CRC is
    // then recomputed so that a reader meets the width as the error and not a checksum.
    wide[16] = 0, wide[17] = 0, wide[18] = 0x40, wide[19] = 0x01;
    test::FixChunkCrc(wide, chunks[0]);
    corpus.Put("png_read", "width-16385.png", wide);
}

// Frame lists and clipboard texts, as vkptool set-frames and Paste read them.
void FrameListSeeds(Corpus& corpus)
{
    const std::pair<const char*, std::string_view> texts[] = {
        {"list.txt", "# moved two pixels right\n0 = 2 =\n  1 3 -6 -20\n\n2\t=\t=\t-1\r\n"},
        {"limits.txt", "2147483647 -2147483648 2147483647 -2147483648\n"},
        {"bad-line.txt", "0 1 2\n1 x 2 3\n"},
        {"clipboard.txt", " 4 -6 -20 \n"},
    };
    // A view made from a literal leaves out the closing zero, so the seeds hold the text alone.
    for (const auto& [name, text] : texts)
        corpus.Put("frame_list", name,
                   std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: vkp_fuzz_seeds <source folder> <corpus folder>\n";
        return 2;
    }
    Corpus corpus(argv[2]);
    FileSeeds(corpus, argv[1]);
    CellSeeds(corpus);
    BitmapSeeds(corpus, argv[1]);
    LineSeeds(corpus);
    EditSeeds(corpus, argv[1]);
    PngSeeds(corpus);
    FrameListSeeds(corpus);
    std::cout << corpus.Written() << " seed files written to " << argv[2] << "\n";
    return 0;
}
