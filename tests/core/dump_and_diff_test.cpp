// The records as text (DumpRecords) and two files compared (DiffArchives).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "document/archive_diff.h"
#include "document/archive_index.h"
#include "document/file_reading.h"
#include "document/record_dump.h"
#include "examples/demo_archive.h"
#include "test_support.h"

namespace vkp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The dump of bytes, written to a file and read back through the seam.
std::vector<std::string> Dump(const Bytes& bytes)
{
    test::TempDir dir;
    const auto path = dir / "f.vkp";
    test::WriteFile(path, bytes);
    struct stat st {};
    const UniqueFd fd = OpenForReading(DefaultIo(), path, st);
    std::vector<std::string> lines;
    DumpRecords(DefaultIo(), fd.Get(), static_cast<std::uint64_t>(st.st_size), path,
                [&](const std::string& line) { lines.push_back(line); });
    return lines;
}

// The dump as it must come out, built from ParseIndex of the bytes held
// whole: the walk in pieces must see what the walk of the whole file sees.
std::vector<std::string> DumpFromIndex(const Bytes& bytes)
{
    const ArchiveIndex index = ParseIndex(bytes);
    std::vector<std::string> lines;
    const FileHeader& h = index.fileHeader;
    lines.push_back("header preserved " + PreservedHex(h) + " frames-offset " + std::to_string(h.framesOffset) +
                    " choreography-offset " + std::to_string(h.choreographyOffset));
    lines.push_back("cells " + SectionWords(index.cellSection));
    for (int i = 0; i < index.CellCount(); ++i) {
        const CellHeader& c = index.cells[static_cast<std::size_t>(i)];
        lines.push_back("cell " + std::to_string(i) + " id " + std::to_string(c.id) + " size " +
                        std::to_string(c.size) + " width " + std::to_string(c.width) + " height " +
                        std::to_string(c.height) + " flags " + std::to_string(c.flags) + " data " +
                        HashText(index.CellData(bytes, i)));
    }
    lines.push_back("frames " + SectionWords(index.frameSection));
    for (std::size_t i = 0; i < index.frames.size(); ++i)
        lines.push_back("frame " + std::to_string(i) + " " + FrameWords(index.frames[i]));
    lines.push_back("choreography " + SectionWords(index.choreographySection));
    for (std::size_t i = 0; i < index.choreography.size(); ++i)
        lines.push_back("choreography " + std::to_string(i) + " " + ChoreographyWords(index.choreography[i]) +
                        " payload " + std::to_string(index.payloads[i].size() / 4) + " words " +
                        HashText(index.payloads[i]));
    const std::span<const std::uint8_t> tail = std::span(bytes).subspan(static_cast<std::size_t>(index.endOfRecords));
    lines.push_back("after-records " + std::to_string(tail.size()) + " bytes" +
                    (tail.empty() ? "" : " " + HashText(tail)));
    return lines;
}

Bytes RandomBytes(std::mt19937& rng, std::size_t n)
{
    Bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

// A small file with a record of every kind, odd sizes and bytes after the
// records.
Bytes SmallFile()
{
    std::mt19937 rng(7);
    test::VkpBuilder b;
    b.preserved[0] = 0xAB;
    b.AddCell(CellHeader{0, 0, 3, 2, 0}, RandomBytes(rng, 9));
    b.AddEmptyCell(1, 5);
    b.AddFrame(FrameRecord{0, {1, -2, 3, 4, 5}, 0, -7, 8, 9});
    b.AddFrame(FrameRecord{1, {}, 1, 0, 0, 0});
    b.AddChoreography(ChoreographyHeader{0, 37, {}, 2}, RandomBytes(rng, 8));
    b.AddChoreography(ChoreographyHeader{1, 3, {}, 0}, {});
    b.tail = {1, 2, 3};
    return b.Build();
}

TEST(RecordDump, ReadInPiecesIsTheWalkOfTheWholeFile)
{
    // Cells of many sizes, so that records straddle the pieces the file is
    // read in, a choreography payload larger than a piece, and a tail.
    std::mt19937 rng(11);
    test::VkpBuilder b;
    for (int i = 0; i < 400; ++i) {
        const std::size_t size = 1 + rng() % 20000;
        b.AddCell(CellHeader{i, 0, 1 + i % 50, 7, i % 3}, RandomBytes(rng, size));
    }
    for (int i = 0; i < 300; ++i)
        b.AddFrame(FrameRecord{i, {i, -i, 0, 1, 2}, i % 400, -i, i * 3, static_cast<std::int32_t>(rng())});
    b.AddChoreography(ChoreographyHeader{0, 28 + 3 * 1048576 + 2, {}, 4}, RandomBytes(rng, 3 * 1048576));
    b.tail = RandomBytes(rng, 5000);
    const Bytes file = b.Build();
    ASSERT_GT(file.size(), std::size_t{6} << 20);
    EXPECT_EQ(Dump(file), DumpFromIndex(file));

    const Bytes small = SmallFile();
    const std::vector<std::string> lines = Dump(small);
    EXPECT_EQ(lines, DumpFromIndex(small));
    EXPECT_EQ(lines[4], "frames leading 0 count 2 trailing 0");
    EXPECT_EQ(lines[5], "frame 0 id 0 words 1 -2 3 4 5 cell 0 x -7 y 8 trailing 9");
    EXPECT_EQ(lines.back(), "after-records 3 bytes " + HashText(std::vector<std::uint8_t>{1, 2, 3}));
    // The hash is XXH3's, 64 bits (its value for no bytes is documented).
    EXPECT_EQ(HashText({}), "xxh3:2d06800538d394c2");
}

TEST(RecordDump, RefusesWhatTheIndexRefusesAlike)
{
    // Every cut of the file, and cells and payloads whose sizes run past the end.
    const Bytes whole = SmallFile();
    std::vector<Bytes> damaged;
    for (std::size_t n = 0; n < whole.size(); ++n) damaged.emplace_back(whole.begin(), whole.begin() + n);
    for (const std::int32_t size : {0, -1, 1 << 30}) {
        Bytes b = whole;
        StoreI32(&b[kFirstCellOffset + 4], size);
        damaged.push_back(b);
    }
    for (const Bytes& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        std::string expected;
        std::optional<std::uint64_t> offset;
        try {
            ParseIndex(bytes);
        } catch (const VkpError& e) {
            expected = e.sentence();
            offset = e.offset();
        }
        if (expected.empty()) {
            EXPECT_EQ(Dump(bytes), DumpFromIndex(bytes));  // a cut after the records is a shorter tail
            continue;
        }
        try {
            Dump(bytes);
            ADD_FAILURE() << "not refused: " << expected;
        } catch (const VkpError& e) {
            EXPECT_EQ(e.sentence(), expected);
            EXPECT_EQ(e.offset(), offset);
        }
    }
}

// A cell packed from rows given top row first.
std::pair<CellHeader, Bytes> Cell(std::int32_t position, std::int32_t width, const Bytes& topFirst,
                                  std::int32_t flags = 0)
{
    PixelRows rows;
    rows.width = width;
    rows.height = static_cast<std::int32_t>(topFirst.size()) / width;
    rows.topDown = true;
    rows.stride = static_cast<std::size_t>(width);
    rows.pixelData = topFirst;
    const Bytes encoded = EncodePackedCell(PackCell(rows, position, flags));
    const CellHeader header = DecodeCellHeader(encoded.data());
    return {header, Bytes(encoded.begin() + CellHeader::kSize, encoded.end())};
}

const Bytes kPicture = {1, 1, 1, 1,  //
                        2, 2, 2, 2,  //
                        3, 3, 3, 3};

// A file of two pictures of 4x3, frames and choreography; change edits it
// before it is built.
Bytes Variant(const std::function<void(test::VkpBuilder&)>& change = {})
{
    test::VkpBuilder b;
    const auto [h0, d0] = Cell(0, 4, kPicture);
    const auto [h1, d1] = Cell(1, 4, kPicture);
    b.AddCell(h0, d0).AddCell(h1, d1);
    b.AddFrame(FrameRecord{0, {}, 0, -2, -3, 0}).AddFrame(FrameRecord{1, {}, 1, 4, 5, 0});
    b.AddChoreography(ChoreographyHeader{0, 40, {}, 2}, Bytes(12, 0));
    if (change) change(b);
    return b.Build();
}

std::vector<std::string> Diff(const Bytes& a, const Bytes& b)
{
    const ArchiveIndex ia = ParseIndex(a), ib = ParseIndex(b);
    return DiffArchives({"a.vkp", a, ia}, {"b.vkp", b, ib});
}

TEST(ArchiveDiff, SaysWhatDiffersRecordByRecord)
{
    const Bytes base = Variant();
    using Change = std::function<void(test::VkpBuilder&)>;
    const auto withPicture = [](int position, std::int32_t width, Bytes pixels, std::int32_t flags = 0) {
        return Change([=](test::VkpBuilder& b) {
            const auto [h, d] = Cell(position, width, pixels, flags);
            b.cells[static_cast<std::size_t>(position)] = {h, d};
        });
    };
    Bytes twoPixels = kPicture;
    twoPixels[1] = 9;   // x 1, top row
    twoPixels[10] = 9;  // x 2, bottom row
    const struct {
        const char* what;
        Change change;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing", {}, {}},
        {"a frame moved", [](test::VkpBuilder& b) { b.frames[1].x = 6; },
         {"frame 1: id 1 words 0 0 0 0 0 cell 1 x 4 y 5 trailing 0 -> id 1 words 0 0 0 0 0 cell 1 x 6 y 5 trailing 0"}},
        {"pixels of cell 1", withPicture(1, 4, twoPixels), {"header: frames-offset 122 -> 128", "header: choreography-offset 214 -> 220", "cell 1: pixels differ in x 1..2 y 0..2 of 4x3"}},
        {"one pixel, top row", withPicture(0, 4, {1, 1, 1, 7, 2, 2, 2, 2, 3, 3, 3, 3}),
         {"header: frames-offset 122 -> 124", "header: choreography-offset 214 -> 216", "cell 0: pixels differ in x 3..3 y 0..0 of 4x3"}},
        {"a cell of another size", withPicture(0, 3, {1, 1, 1, 2, 2, 2}),
         {"header: frames-offset 122 -> 116", "header: choreography-offset 214 -> 208", "cell 0: size 4x3 -> 3x2"}},
        {"the same pixels in columns", withPicture(1, 4, kPicture, 1),
         {"header: frames-offset 122 -> 136", "header: choreography-offset 214 -> 228",
          "cell 1: flags 0 -> 1; same pixels, data differs"}},
        {"a cell emptied",
         [](test::VkpBuilder& b) { b.cells[0] = {CellHeader{0, 1, 0, 0, 0}, {kCellTerminator}}; },
         {"header: frames-offset 122 -> 104", "header: choreography-offset 214 -> 196", "cell 0: size 4x3 -> empty"}},
        {"a cell whose data cannot be unpacked",
         [](test::VkpBuilder& b) { b.cells[1] = {CellHeader{1, 2, 4, 3, 0}, {0, kCellTerminator}}; },
         {"header: frames-offset 122 -> 105", "header: choreography-offset 214 -> 197", "cell 1: data differs; the new one cannot be unpacked: "}},
        {"records added",
         [](test::VkpBuilder& b) {
             b.AddFrame(FrameRecord{2, {}, 0, 1, 1, 0});
             b.AddChoreography(ChoreographyHeader{1, 28, {}, 0}, {});
         },
         {"header: choreography-offset 214 -> 254", "frames: leading 0 count 2 trailing 0 -> leading 0 count 3 trailing 0",
          "frame 2: only in b.vkp: id 2 words 0 0 0 0 0 cell 0 x 1 y 1 trailing 0",
          "choreography: leading 0 count 1 trailing 0 -> leading 0 count 2 trailing 0",
          "choreography 1: only in b.vkp: id 1 size 28 words 0 0 0 0 0 columns 0"}},
        {"words of the headers",
         [](test::VkpBuilder& b) {
             b.preserved[23] = 1;
             b.cellSection.leading = -1;
             b.cells[0].first.id = 5;
             b.choreography[0].second[5] = 1;
             b.tail = {0, 0};
         },
         {"header: preserved 000000000000000000000000000000000000000000000000 -> "
          "000000000000000000000000000000000000000000000001",
          "cells: leading 0 count 2 trailing 0 -> leading -1 count 2 trailing 0", "cell 0: id 0 -> 5",
          "choreography 0: payload differs from word 1", "after-records: 0 bytes -> 2 bytes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = Diff(base, Variant(c.change));
        // The reason a cell cannot be unpacked is the codec's own sentence.
        for (std::string& line : lines)
            if (line.find("cannot be unpacked") != std::string::npos) line.erase(line.find(": ", 8) + 2);
        EXPECT_EQ(lines, c.lines);
    }
    // Records only in the first file are named by it.
    EXPECT_EQ(Diff(Variant([](test::VkpBuilder& b) { b.frames.pop_back(); }), base)[2],
              "frame 1: only in b.vkp: id 1 words 0 0 0 0 0 cell 1 x 4 y 5 trailing 0");
    EXPECT_EQ(Diff(base, Variant([](test::VkpBuilder& b) { b.cells.pop_back(); }))[3],
              "cell 1: only in a.vkp: id 1 size 19 4x3 flags 0");
}

TEST(ArchiveDiff, FindsEveryByteThatDiffers)
{
    // Each byte of the demo file changed in turn: either the file is
    // refused, or the diff has something to say.
    const Bytes demo = BuildDemoArchive();
    const ArchiveIndex index = ParseIndex(demo);
    EXPECT_TRUE(DiffArchives({"a", demo, index}, {"b", demo, index}).empty());
    for (std::size_t at = 0; at < demo.size(); ++at) {
        Bytes changed = demo;
        changed[at] ^= 0x10;
        ArchiveIndex changedIndex;
        try {
            changedIndex = ParseIndex(changed);
        } catch (const VkpError&) {
            continue;
        }
        EXPECT_FALSE(DiffArchives({"a", demo, index}, {"b", changed, changedIndex}).empty()) << "byte " << at;
    }
}

}  // namespace
}  // namespace vkp
