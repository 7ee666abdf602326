#include <gtest/gtest.h>

#include <cerrno>

#include "document/document_state.h"
#include "document/list_lines.h"
#include "base/vkp_error.h"
#include "faulty_io.h"
#include "test_support.h"

namespace vkp {
namespace {

using test::AllLines;
using test::Lines;
using test::RecordingObserver;
using test::TempDir;
using test::VkpBuilder;

// Two cells, one empty; three frames; two choreography records, and a tail.
VkpBuilder SmallArchive()
{
    VkpBuilder b;
    for (std::size_t i = 0; i < 24; ++i) b.preserved[i] = static_cast<std::uint8_t>(i + 1);
    b.cellSection = {11, 0, 22};
    b.AddCell({9, 0, 2, 3, 1}, {8, 0, 0, 0, 10, 0, 0, 0, 0x05, 0x01, 0x05, 0x02, kCellTerminator});
    b.AddEmptyCell(4, 6, 0);
    for (int i = 0; i < 3; ++i) {
        FrameRecord f;
        f.id = i;
        f.cell = i % 2;
        f.x = -10 * i;
        f.y = 5;
        b.AddFrame(f);
    }
    ChoreographyHeader c;
    c.id = 0;
    c.size = 36;  // two payload words
    c.columns = 2;
    b.AddChoreography(c, {1, 0, 2, 0, 3, 0, 4, 0});
    c.id = 1;
    c.size = 28;
    b.AddChoreography(c, {});
    b.tail = {0xEE, 0xEF};
    return b;
}

class DocumentStateTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto p = dir / name;
        test::WriteFile(p, bytes);
        return p;
    }

    TempDir dir;
    DocumentState doc;
    RecordingObserver observer{doc};
};

TEST_F(DocumentStateTest, OpensAndListsEveryRecord)
{
    const auto bytes = SmallArchive().Build();
    const auto path = Write("sprites.vkp", bytes);
    doc.OpenDocument(path);

    ASSERT_EQ(Lines(doc, ListKind::Cells).size(), 2u);
    EXPECT_EQ(Lines(doc, ListKind::Cells)[0], FormatCellLine({9, 13, 2, 3, 1}));
    EXPECT_EQ(Lines(doc, ListKind::Cells)[1], FormatCellLine({4, 1, 0, 6, 0}));
    EXPECT_EQ(Lines(doc, ListKind::Frames).size(), 3u);
    EXPECT_EQ(Lines(doc, ListKind::Choreography).size(), 2u);
    EXPECT_EQ(doc.index.payloads[0].size(), 8u);
    EXPECT_TRUE(doc.index.payloads[1].empty());
    EXPECT_EQ(doc.index.endOfRecords, bytes.size() - 2);  // just past the last record
    EXPECT_EQ(observer.heard, std::vector<std::string>{"opened"});
    EXPECT_EQ(doc.defaultBitmapPath, dir / "sprites.bmp");
    EXPECT_EQ(doc.previewPath, dir / "_temp_.bmp");
}

TEST_F(DocumentStateTest, EmptyArchiveOpensWithEmptyListsAtByte68)
{
    const auto path = Write("empty.vkp", VkpBuilder().Build());
    doc.OpenDocument(path);
    for (auto& list : AllLines(doc)) EXPECT_TRUE(list.empty());
    EXPECT_EQ(doc.index.endOfRecords, 68u);
}

TEST_F(DocumentStateTest, ReadCellDataReadsExactlyEachCellsBytes)
{
    const auto bytes = SmallArchive().Build();
    doc.OpenDocument(Write("a.vkp", bytes));
    EXPECT_EQ(doc.ReadCellData(0), std::vector<std::uint8_t>(bytes.begin() + 64, bytes.begin() + 77));
    EXPECT_EQ(doc.ReadCellData(1), std::vector<std::uint8_t>{kCellTerminator});
    for (const int bad : {-1, 2, 1000}) EXPECT_THROW(doc.ReadCellData(bad), VkpError) << bad;

    // Many at once: runs of neighbours are read together (up to a MiB),
    // others one by one, a cell larger than a run alone, and more than a
    // few MiB in stretches on every core; each comes back whole and in the
    // order asked.
    VkpBuilder b;
    std::vector<std::vector<std::uint8_t>> data;
    for (int i = 0; i < 40; ++i) {
        const std::size_t size = i == 7   ? (std::size_t(3) << 19)
                                 : i == 5 ? (std::size_t(1) << 20) - 30
                                 : i > 12 ? 150000 + 13 * i
                                          : 100 + 37 * i;
        data.emplace_back(size);
        for (std::size_t k = 0; k < size; ++k) data.back()[k] = static_cast<std::uint8_t>(k * 7 + i);
        b.AddCell({i, static_cast<std::int32_t>(size), 1, 1, 0}, data.back());
    }
    doc.OpenDocument(Write("many.vkp", b.Build()));
    std::vector<int> many = {3, 4, 5, 6, 1, 0, 0, 7, 8, 9, 11, 10, 2};
    for (int i = 13; i < 40; ++i) many.push_back(i == 30 ? 12 : i);
    for (const std::size_t n : {std::size_t(13), many.size()}) {
        const std::span<const int> positions(many.data(), n);
        const auto read = doc.ReadCellsData(positions);
        ASSERT_EQ(read.size(), positions.size());
        for (std::size_t k = 0; k < positions.size(); ++k)
            EXPECT_EQ(read[k], data[static_cast<std::size_t>(positions[k])]) << "cell " << positions[k];
    }
}

TEST_F(DocumentStateTest, DerivedPathsCutOnlyTheFileNamesExtension)
{
    EXPECT_EQ(DefaultBitmapPathFor("/games/sprites.vkp"), "/games/sprites.bmp");
    EXPECT_EQ(PreviewPathFor("/games/sprites.vkp"), "/games/_temp_.bmp");
    EXPECT_EQ(DefaultBitmapPathFor("/my.dir/sprites"), "/my.dir/sprites.bmp");
    EXPECT_EQ(DefaultBitmapPathFor("/a/b.c.vkp"), "/a/b.c.bmp");
}

TEST_F(DocumentStateTest, OpeningASecondFileReplacesTheFirst)
{
    doc.OpenDocument(Write("a.vkp", SmallArchive().Build()));
    VkpBuilder other;
    other.AddEmptyCell(77);
    const auto second = Write("b.vkp", other.Build());
    doc.OpenDocument(second);
    EXPECT_EQ(Lines(doc, ListKind::Cells), std::vector<std::string>{FormatCellLine({77, 1, 0, 0, 0})});
    EXPECT_TRUE(Lines(doc, ListKind::Frames).empty());
    EXPECT_TRUE(Lines(doc, ListKind::Choreography).empty());
    EXPECT_EQ(doc.archivePath, second);
}

// Damaged files are refused with the offset of the damage, and the document
// open before stays open with its lists.
TEST_F(DocumentStateTest, DamagedFilesAreRefusedAndTheEarlierDocumentStays)
{
    const auto good = SmallArchive().Build();
    const auto goodPath = Write("good.vkp", good);
    doc.OpenDocument(goodPath);
    const auto linesBefore = AllLines(doc);

    auto negativeSize = good;
    negativeSize[44 + 4] = 0xF6;  // cell 0 size: -10
    negativeSize[44 + 5] = negativeSize[44 + 6] = negativeSize[44 + 7] = 0xFF;

    auto zeroSize = good;
    zeroSize[44 + 33 + 4] = 0;  // cell 1 size: 0

    auto hugeCount = VkpBuilder().Build();
    hugeCount[36] = 0;
    hugeCount[37] = 0;
    hugeCount[38] = 0;
    hugeCount[39] = 0x7F;  // cells count 2^31 - 256 in a 68-byte file

    auto bigChoreography = good;
    const std::size_t choreographyHeader = good.size() - 2 - 32 - 40;
    bigChoreography[choreographyHeader + 4] = 0xFF;  // record 0 size 255: 56 payload words

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint64_t offset;
    } cases[] = {
        {"empty file", {}, 0},
        {"inside the file header", std::vector<std::uint8_t>(good.begin(), good.begin() + 20), 0},
        {"inside the cells section header", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), 32},
        {"inside a cell header", std::vector<std::uint8_t>(good.begin(), good.begin() + 50), 44},
        {"inside cell data", std::vector<std::uint8_t>(good.begin(), good.begin() + 70), 64},
        {"inside a frame", std::vector<std::uint8_t>(good.begin(), good.begin() + 44 + 54 + 12 + 50), 44 + 54 + 12 + 40},
        {"inside a choreography payload", std::vector<std::uint8_t>(good.begin(), good.end() - 2 - 32 - 1),
         choreographyHeader + 32},
        {"negative cell size", negativeSize, 48},
        {"zero cell size", zeroSize, 44 + 33 + 4},
        {"huge count", hugeCount, 48},
        {"choreography payload past the end", bigChoreography, choreographyHeader + 32},
    };
    for (const auto& c : cases) {
        const auto path = Write("bad.vkp", c.bytes);
        try {
            doc.OpenDocument(path);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const VkpError& e) {
            EXPECT_NE(std::string(e.what()).find("byte offset " + std::to_string(c.offset)), std::string::npos)
                << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("bad.vkp"), std::string::npos) << e.what();
        }
        EXPECT_EQ(AllLines(doc), linesBefore) << c.name;
        EXPECT_EQ(doc.archivePath, goodPath) << c.name;
        EXPECT_TRUE(doc.IsOpen());
    }
    EXPECT_EQ(doc.ReadCellData(1).size(), 1u);  // the earlier file is still usable
    EXPECT_EQ(observer.heard, std::vector<std::string>{"opened"});
}

TEST_F(DocumentStateTest, NegativeCountsReadAsNoRecordsAndTheTailIsNeverRead)
{
    VkpBuilder b = SmallArchive();
    b.countsFromRecords = false;
    b.cells.clear();
    b.frames.clear();
    b.choreography.clear();
    b.cellSection.count = -5;
    b.frameSection.count = -1;
    b.choreographySection.count = -2147483647 - 1;
    doc.OpenDocument(Write("neg.vkp", b.Build()));
    for (auto& list : AllLines(doc)) EXPECT_TRUE(list.empty());

    // A file cut after its last record opens normally.
    auto cut = SmallArchive().Build();
    cut.resize(cut.size() - 2);
    doc.OpenDocument(Write("cut.vkp", cut));
    EXPECT_EQ(Lines(doc, ListKind::Choreography).size(), 2u);

    // A choreography size below 28 has no payload.
    VkpBuilder small;
    ChoreographyHeader c;
    c.size = -40;
    small.AddChoreography(c, {});
    c.size = 3;
    small.AddChoreography(c, {});
    doc.OpenDocument(Write("small.vkp", small.Build()));
    EXPECT_EQ(Lines(doc, ListKind::Choreography).size(), 2u);
}

TEST_F(DocumentStateTest, FilesThatCannotBeOpenedKeepTheEarlierDocument)
{
    test::FaultyIo io;
    DocumentState faulty(io);
    const auto path = Write("a.vkp", SmallArchive().Build());
    faulty.OpenDocument(path);
    const auto before = AllLines(faulty);

    io.failOpenErrno = EACCES;  // as for a file that is not writable
    try {
        faulty.OpenDocument(path);
        ADD_FAILURE() << "opened";
    } catch (const VkpError& e) {
        EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    }
    io.failOpenErrno = 0;
    EXPECT_THROW(faulty.OpenDocument(dir / "missing.vkp"), VkpError);
    EXPECT_THROW(faulty.OpenDocument(dir.Path()), VkpError);  // a folder
    EXPECT_EQ(AllLines(faulty), before);
    EXPECT_TRUE(faulty.IsOpen());
    EXPECT_EQ(faulty.archivePath, path);
}

TEST_F(DocumentStateTest, CellOperationsWithoutAnOpenFileAreRefused)
{
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_THROW(doc.ReadCellData(0), VkpError);
    EXPECT_THROW(doc.RequireCell(0), VkpError);
}

}  // namespace
}  // namespace vkp
