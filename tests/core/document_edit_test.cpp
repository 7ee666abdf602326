// Edits as values, tried on random files: every edit's inverse restores the
// file byte for byte, and one edit of many changes writes what the same
// changes write one by one.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/vkp_error.h"
#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/document_edit.h"
#include "document/document_state.h"
#include "document/edit_builders.h"
#include "test_support.h"

namespace vkp {
namespace {

using test::RecordingObserver;
using test::TempDir;
using test::VkpBuilder;
using Random = std::mt19937;

int Pick(Random& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
std::int32_t AnyWord(Random& rng)
{
    return static_cast<std::int32_t>(std::uniform_int_distribution<std::uint32_t>()(rng));
}

std::vector<std::uint8_t> RandomBytes(Random& rng, std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(Pick(rng, 0, 255));
    return v;
}

// The data of a cell packed as this editor packs it.
CellContent PackedContent(Random& rng, int position, std::int32_t flags)
{
    const test::Picture picture = test::RandomPicture(Pick(rng, 1, 9), Pick(rng, 1, 9), rng());
    const PackedCell packed = PackCell(test::BitmapFileOf(picture), position, flags);
    const auto bytes = EncodePackedCell(packed);
    return {packed.header, std::vector<std::uint8_t>(bytes.begin() + CellHeader::kSize, bytes.end())};
}

// A cell packed loosely, as another tool might: every pixel a repeat packet
// of one, which this editor's packer never writes.
CellContent LooselyPackedContent(Random& rng, int position, std::int32_t flags)
{
    const int width = Pick(rng, 1, 6), height = Pick(rng, 1, 6);
    const int lines = IsColumnMajor(flags) ? width : height;
    const int pixels = IsColumnMajor(flags) ? height : width;
    std::vector<std::uint8_t> data(4 * static_cast<std::size_t>(lines));
    for (int l = 0; l < lines; ++l) {
        StoreI32(&data[4 * static_cast<std::size_t>(l)], 4 * lines + 2 * pixels * l);
        for (int p = 0; p < pixels; ++p) {
            data.push_back(0x01);
            data.push_back(static_cast<std::uint8_t>(Pick(rng, 0, 255)));
        }
    }
    data.push_back(kCellTerminator);
    return {{position, static_cast<std::int32_t>(data.size()), width, height, flags}, std::move(data)};
}

CellContent RandomContent(Random& rng, int position)
{
    const std::int32_t flags = (AnyWord(rng) & ~kColumnMajorFlag) | Pick(rng, 0, 1);
    switch (Pick(rng, 0, 3)) {
    case 0:
        return {{AnyWord(rng), kEmptyCellSize, 0, Pick(rng, 0, 9), flags}, {kCellTerminator}};
    case 1:
        return PackedContent(rng, position, flags);
    case 2:
        return LooselyPackedContent(rng, position, flags);
    default: {
        // Raw bytes nobody could unpack: an edit never looks inside a cell.
        const auto size = static_cast<std::size_t>(Pick(rng, 1, 300));
        return {{AnyWord(rng), static_cast<std::int32_t>(size), AnyWord(rng), AnyWord(rng), flags},
                RandomBytes(rng, size)};
    }
    }
}

FrameRecord RandomFrame(Random& rng)
{
    FrameRecord f;
    f.id = AnyWord(rng);
    for (auto& w : f.opaque) w = AnyWord(rng);
    f.cell = Pick(rng, -2, 10);
    f.x = AnyWord(rng);
    f.y = Pick(rng, -300, 300);
    f.trailing = AnyWord(rng);
    return f;
}

VkpBuilder RandomFile(Random& rng)
{
    VkpBuilder b;
    for (auto& p : b.preserved) p = static_cast<std::uint8_t>(Pick(rng, 0, 255));
    b.cellSection = {AnyWord(rng), 0, AnyWord(rng)};
    b.frameSection = {AnyWord(rng), 0, AnyWord(rng)};
    b.choreographySection = {AnyWord(rng), 0, AnyWord(rng)};
    const int cells = Pick(rng, 1, 7);
    for (int i = 0; i < cells; ++i) {
        const CellContent c = RandomContent(rng, i);
        b.AddCell(c.header, c.data);
    }
    const int frames = Pick(rng, 0, 6);
    for (int f = 0; f < frames; ++f) b.AddFrame(RandomFrame(rng));
    for (int r = Pick(rng, 0, 2); r > 0; --r) {
        ChoreographyHeader h;
        h.id = AnyWord(rng);
        h.size = 28 + 4 * Pick(rng, 0, 4);
        h.columns = Pick(rng, 1, 3);
        b.AddChoreography(h, RandomBytes(rng, static_cast<std::size_t>(h.size - 28)));
    }
    b.tail = RandomBytes(rng, static_cast<std::size_t>(Pick(rng, 0, 5)));
    return b;
}

DocumentEdit RandomEdit(Random& rng, const VkpBuilder& file)
{
    DocumentEdit edit;
    const int cells = static_cast<int>(file.cells.size());
    const int frames = static_cast<int>(file.frames.size());
    for (int n = Pick(rng, 0, 3); n > 0; --n) {
        const int i = Pick(rng, 0, cells - 1);
        edit.cells[i] = RandomContent(rng, i);
    }
    if (Pick(rng, 0, 2) == 0) edit.cellsTrailing = AnyWord(rng);
    for (int n = frames > 0 ? Pick(rng, 0, 3) : 0; n > 0; --n) edit.frames[Pick(rng, 0, frames - 1)] = RandomFrame(rng);
    return edit;
}

// The file an edit should give, worked out on the builder's records.
void ApplyToModel(VkpBuilder& b, const DocumentEdit& edit)
{
    for (const auto& [i, c] : edit.cells) b.cells[static_cast<std::size_t>(i)] = {c.header, c.data};
    if (edit.cellsTrailing) b.cellSection.trailing = *edit.cellsTrailing;
    for (const auto& [f, frame] : edit.frames) b.frames[static_cast<std::size_t>(f)] = frame;
}

// Flushing to the disk proves nothing here and costs most of the time of
// a thousand rewrites.
class NoFlushIo : public IoOps {
public:
    int Fsync(int) override { return 0; }
};

class DocumentEditTest : public ::testing::Test {
protected:
    NoFlushIo io;
    std::vector<std::uint8_t> OnDisk() const { return test::ReadFile(path); }

    TempDir dir;
    std::filesystem::path path = dir / "random.vkp";
};

TEST_F(DocumentEditTest, EveryEditIsUndoneByItsInverseAndManyChangesEqualOneByOne)
{
    int edits = 0, rewrites = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random rng(seed);
        VkpBuilder model = RandomFile(rng);
        const std::vector<std::uint8_t> original = model.Build();
        test::WriteFile(path, original);
        DocumentState doc(io);
        doc.OpenDocument(path);

        DocumentEdit all;
        for (int step = 0; step < 6; ++step) {
            const DocumentEdit edit = RandomEdit(rng, model);
            const std::vector<std::uint8_t> before = OnDisk();
            const DocumentEdit inverse = ApplyEdit(doc, edit);
            ++edits;
            ApplyToModel(model, edit);
            const std::vector<std::uint8_t> after = model.Build();
            ASSERT_EQ(OnDisk(), after) << "step " << step;
            if (after != before) ++rewrites;
            EXPECT_EQ(inverse.Empty(), after == before);

            // Its inverse gives the earlier bytes back; the edit again the later ones.
            ApplyEdit(doc, inverse);
            ASSERT_EQ(OnDisk(), before) << "inverse of step " << step;
            ApplyEdit(doc, edit);
            ASSERT_EQ(OnDisk(), after) << "step " << step << " again";
            all.Then(edit);
        }

        // All steps as one edit, on the original file.
        const std::vector<std::uint8_t> oneByOne = OnDisk();
        test::WriteFile(path, original);
        doc.OpenDocument(path);
        const DocumentEdit inverse = ApplyEdit(doc, all);
        EXPECT_EQ(OnDisk(), oneByOne);
        ApplyEdit(doc, inverse);
        EXPECT_EQ(OnDisk(), original);
    }
    std::printf("[  FIGURES ] edits applied: %d, of which changed the file: %d\n", edits, rewrites);
}

TEST_F(DocumentEditTest, ObserversHearEachRunOfChangedRecordsAndNothingForNoChange)
{
    Random rng(7);
    VkpBuilder b;
    for (int i = 0; i < 6; ++i) b.AddEmptyCell(i);
    for (int f = 0; f < 6; ++f) b.AddFrame(RandomFrame(rng));
    test::WriteFile(path, b.Build());
    DocumentState doc;
    RecordingObserver observer(doc);
    doc.OpenDocument(path);

    DocumentEdit edit;
    for (const int i : {1, 2, 4}) edit.cells[i] = {{i, 2, 1, 1, 0}, {0x00, kCellTerminator}};
    edit.cells[5] = {{5, 1, 0, 0, 0}, {kCellTerminator}};  // as it is: no change
    for (const int f : {0, 3, 4, 5}) edit.frames[f] = RandomFrame(rng);
    edit.cellsTrailing = 0;  // as it is
    const DocumentEdit inverse = ApplyEdit(doc, edit);
    EXPECT_EQ(observer.heard, (std::vector<std::string>{"opened", "cells 1..2", "cells 4..4", "frames 0..0",
                                                        "frames 3..5"}));
    // The inverse holds only what changed.
    EXPECT_EQ(inverse.cells.size(), 3u);
    EXPECT_FALSE(inverse.cellsTrailing);
    EXPECT_EQ(inverse.frames.size(), 4u);

    observer.heard.clear();
    EXPECT_TRUE(ApplyEdit(doc, DocumentEdit{}).Empty());
    EXPECT_TRUE(ApplyEdit(doc, edit).Empty());  // already applied
    EXPECT_TRUE(observer.heard.empty());
}

TEST_F(DocumentEditTest, AnEditThatCannotBeWrittenChangesNothing)
{
    Random rng(3);
    VkpBuilder b = RandomFile(rng);
    b.AddFrame(RandomFrame(rng));
    const auto original = b.Build();
    test::WriteFile(path, original);
    DocumentState doc;
    doc.OpenDocument(path);

    DocumentEdit wrongSize;
    wrongSize.cells[0] = {{0, 5, 1, 1, 0}, {1, 2, 3}};
    DocumentEdit noSize;
    noSize.cells[0] = {{0, 0, 1, 1, 0}, {}};
    DocumentEdit noCell;
    noCell.cells[b.cells.size()] = {{0, 1, 0, 0, 0}, {kCellTerminator}};
    DocumentEdit noFrame;
    noFrame.frames[-1] = FrameRecord{};
    for (const DocumentEdit* e : {&wrongSize, &noSize, &noCell, &noFrame}) {
        EXPECT_THROW(ApplyEdit(doc, *e), VkpError);
        EXPECT_EQ(OnDisk(), original);
        EXPECT_TRUE(doc.IsOpen());
    }

    // Frames of a file whose header offsets are off are refused, together
    // with any cell change in the same edit.
    b.framesOffsetDelta = 4;
    test::WriteFile(path, b.Build());
    doc.OpenDocument(path);
    DocumentEdit mixed;
    mixed.cells[0] = {{0, 1, 0, 0, 0}, {kCellTerminator}};
    mixed.frames[0] = RandomFrame(rng);
    EXPECT_THROW(ApplyEdit(doc, mixed), VkpError);
    EXPECT_EQ(OnDisk(), b.Build());
}

}  // namespace
}  // namespace vkp
