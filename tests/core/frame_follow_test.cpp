// Trim and pictures of another size: every frame that uses a changed cell
// draws the same pixels at the same places before and after (placed as the
// frame editor places them), frames of other cells or of none are left
// alone, the moves stop at the 32-bit limits, a file whose header misplaces
// the frames is refused whole, and undo gives the file back byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "base/vkp_error.h"
#include "codec/cell_codec.h"
#include "document/frame_placement.h"
#include "document/document_state.h"
#include "document/edit_step.h"
#include "document/frame_follow.h"
#include "document/edit_builders.h"
#include "document/trim.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// A width x height picture of background 0 with a block of content (values
// from 1) at columns [left, left + w) and rows [top, top + h) from the top.
IndexedImage Sprite(std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t top, std::int32_t w,
                    std::int32_t h)
{
    IndexedImage p{width, height, Bytes(static_cast<std::size_t>(width * height), 0)};
    for (std::int32_t r = top; r < top + h; ++r)
        for (std::int32_t c = left; c < left + w; ++c)
            p.indices[static_cast<std::size_t>(r * width + c)] = static_cast<std::uint8_t>(1 + (r * 7 + c * 3) % 250);
    return p;
}

PackedCell Packed(const IndexedImage& p, std::int32_t id, std::int32_t flags)
{
    const PixelRows rows{p.width, p.height, true, static_cast<std::size_t>(p.width), p.indices};
    return PackCell(rows, id, flags);
}

void AddCell(test::VkpBuilder& b, const IndexedImage& p, std::int32_t id, std::int32_t flags)
{
    const Bytes bytes = EncodePackedCell(Packed(p, id, flags));
    b.AddCell(DecodeCellHeader(bytes.data()), Bytes(bytes.begin() + CellHeader::kSize, bytes.end()));
}

FrameRecord Frame(std::int32_t id, std::int32_t cell, std::int32_t x, std::int32_t y)
{
    FrameRecord f;
    f.id = id;
    f.opaque = {id, 2, 3, 4, 5};
    f.cell = cell;
    f.x = x;
    f.y = y;
    f.trailing = 77;
    return f;
}

// What frame f draws on a 256 x 256 canvas around the origin, background
// 0: the cell's picture at the frame editor's place for the frame.
Bytes Drawn(const DocumentState& doc, int f)
{
    constexpr std::int64_t kSide = 256;
    const FrameRecord& frame = doc.index.frames[static_cast<std::size_t>(f)];
    const CellHeader& cell = doc.index.cells[static_cast<std::size_t>(frame.cell)];
    const Bytes data = doc.ReadCellData(frame.cell);
    const IndexedImage picture = UnpackCellToImage(LoadDecodeState(cell, data), data);
    PixelRect place = CellPlace(frame.x, frame.y, cell.width, cell.height);
    place.left += kSide / 2;
    place.top += kSide / 2;
    EXPECT_TRUE(place.left >= 0 && place.top >= 0 && place.left + place.width <= kSide &&
                place.top + place.height <= kSide);
    Bytes canvas(static_cast<std::size_t>(kSide * kSide), 0);
    for (std::int64_t r = 0; r < place.height; ++r)
        for (std::int64_t c = 0; c < place.width; ++c)
            canvas[static_cast<std::size_t>((place.top + r) * kSide + place.left + c)] =
                picture.indices[static_cast<std::size_t>(r * place.width + c)];
    return canvas;
}

CellContent ContentOf(const DocumentState& doc, int i)
{
    return {doc.index.cells[static_cast<std::size_t>(i)], doc.ReadCellData(i)};
}

TEST(BackgroundMargins, CountTheBorderLinesOfBackgroundOnEachSide)
{
    const struct {
        IndexedImage picture;
        std::uint8_t background;
        BackgroundMargins expected;
    } cases[] = {
        {Sprite(6, 5, 2, 1, 3, 3), 0, {2, 1, 1, 1, false}},
        {Sprite(6, 5, 0, 0, 6, 5), 0, {0, 0, 0, 0, false}},
        {Sprite(6, 5, 5, 4, 1, 1), 0, {5, 4, 0, 0, false}},
        {Sprite(6, 5, 0, 0, 0, 0), 0, {0, 5, 0, 0, true}},
        {Sprite(1, 1, 0, 0, 1, 1), 0, {0, 0, 0, 0, false}},
        {IndexedImage{3, 2, {7, 7, 7, 7, 0, 7}}, 7, {1, 1, 1, 0, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(MarginsOf(c.picture, c.background), c.expected);
}

// Cells: 0 a bordered sprite, 1 a bordered column-major one, 2 tight, 3 only
// background, 4 empty, 5 bordered and placed at the 32-bit limits, 6
// bordered and used by no frame. Frames
// 0..2 use cells 0 and 1, 3 a tight cell, 4 and 5 no cell, 6 the cell at the
// limits, 7 the background-only cell.
class FrameFollowTest : public ::testing::Test {
protected:
    void SetUp() override { Write(0); }

    void Write(std::int32_t framesOffsetDelta)
    {
        test::VkpBuilder b;
        b.cellSection.trailing = 0x5151;
        AddCell(b, Sprite(10, 8, 3, 2, 4, 3), 0, 0);
        AddCell(b, Sprite(9, 11, 1, 4, 5, 6), 1, 1 | 0x40);
        AddCell(b, Sprite(4, 3, 0, 0, 4, 3), 2, 0);
        AddCell(b, Sprite(4, 3, 0, 0, 0, 0), 3, 0);
        b.AddEmptyCell(4, 7);
        AddCell(b, Sprite(8, 8, 3, 3, 2, 2), 5, 0);
        AddCell(b, Sprite(6, 6, 1, 1, 2, 2), 6, 0);
        for (const FrameRecord& f : {Frame(0, 0, -3, -5), Frame(1, 0, 20, -40), Frame(2, 1, -60, 7), Frame(3, 2, 1, 1),
                                     Frame(4, 99, 5, 5), Frame(5, -1, 6, 6), Frame(6, 5, kMax - 1, kMin),
                                     Frame(7, 3, 0, 0)})
            b.AddFrame(f);
        b.framesOffsetDelta = framesOffsetDelta;
        test::WriteFile(path, b.Build());
        doc.OpenDocument(path);
    }

    test::TempDir dir;
    fs::path path = dir / "sprites.vkp";
    DocumentState doc;
};

TEST_F(FrameFollowTest, TrimKeepsEverySpriteWhereItWasInOneUndoableRewrite)
{
    const Bytes before = test::ReadFile(path);
    std::vector<Bytes> drawnBefore;
    for (int f : {0, 1, 2}) drawnBefore.push_back(Drawn(doc, f));
    std::vector<CellContent> left;
    for (int i : {2, 3, 4}) left.push_back(ContentOf(doc, i));
    const std::vector<FrameRecord> frames = doc.index.frames;

    const TrimPlan plan = PlanTrim(doc, std::vector<int>{0, 2, 1, 3, 4, 5, 0});
    ASSERT_EQ(plan.trimmed.size(), 3u);
    EXPECT_EQ(plan.trimmed[0].cell, 0);
    EXPECT_EQ(plan.trimmed[0].margins, (BackgroundMargins{3, 2, 3, 3, false}));
    EXPECT_EQ(plan.trimmed[0].framesMoved, 2);
    EXPECT_EQ(plan.trimmed[1].cell, 1);
    EXPECT_EQ(plan.trimmed[2].cell, 5);
    EXPECT_EQ(plan.left, (std::vector<std::pair<int, TrimLeft>>{
                             {2, TrimLeft::Tight}, {3, TrimLeft::AllBackground}, {4, TrimLeft::Empty}}));
    EXPECT_EQ(plan.framesMoved, 4);
    test::RecordingObserver heard(doc);
    EditStep step = EditStep::Apply(doc, plan.edit);
    EXPECT_EQ(heard.heard, (std::vector<std::string>{"cells 0..1", "cells 5..5", "frames 0..2", "frames 6..6"}));

    for (int f : {0, 1, 2}) EXPECT_EQ(Drawn(doc, f), drawnBefore[static_cast<std::size_t>(f)]) << "frame " << f;
    EXPECT_EQ(doc.index.cells[0], (CellHeader{0, doc.index.cells[0].size, 4, 3, 0}));
    EXPECT_EQ(doc.index.cells[1].flags, 1 | 0x40);
    EXPECT_EQ(doc.index.cellSection.trailing, 0x5151);
    for (int i : {2, 3, 4}) EXPECT_EQ(ContentOf(doc, i), left[static_cast<std::size_t>(i - 2)]);
    for (int f : {3, 4, 5, 7}) EXPECT_EQ(doc.index.frames[static_cast<std::size_t>(f)], frames[static_cast<std::size_t>(f)]);
    EXPECT_EQ(doc.index.frames[6].x, kMax);      // held at the limit
    EXPECT_EQ(doc.index.frames[6].y, kMin + 3);
    EXPECT_EQ(doc.index.frames[0].opaque, frames[0].opaque);
    EXPECT_EQ(doc.index.frames[0].trailing, 77);

    step.Cross(doc);
    EXPECT_EQ(test::ReadFile(path), before);
    // Trimmed again, nothing is left to cut.
    step.Cross(doc);
    EXPECT_TRUE(PlanTrim(doc, std::vector<int>{0, 1, 5}).edit.Empty());
}

TEST_F(FrameFollowTest, TrimPlansAndFailsAlikeOnAnyNumberOfThreads)
{
    const std::vector<int> named = {5, 0, 2, 1, 3, 4, 6, 0};
    std::vector<TrimPlan> plans;
    std::vector<std::string> errors;
    for (const char* threads : {"1", "2", "7"}) {
        ::setenv("VKP_THREADS", threads, 1);
        plans.push_back(PlanTrim(doc, named));
        // The first cell named that cannot be trimmed is the one refused,
        // whichever thread met which problem first.
        try {
            PlanTrim(doc, std::vector<int>{0, 1, 99, -1});
            errors.emplace_back("no error");
        } catch (const VkpError& e) {
            errors.emplace_back(e.what());
        }
    }
    ::unsetenv("VKP_THREADS");
    ASSERT_EQ(plans[0].trimmed.size(), 4u);
    for (std::size_t k = 1; k < plans.size(); ++k) {
        EXPECT_EQ(plans[k].edit, plans[0].edit);
        EXPECT_EQ(plans[k].left, plans[0].left);
        EXPECT_EQ(plans[k].framesMoved, plans[0].framesMoved);
        ASSERT_EQ(plans[k].trimmed.size(), plans[0].trimmed.size());
        for (std::size_t t = 0; t < plans[0].trimmed.size(); ++t) {
            EXPECT_EQ(plans[k].trimmed[t].cell, plans[0].trimmed[t].cell);
            EXPECT_EQ(plans[k].trimmed[t].margins, plans[0].trimmed[t].margins);
            EXPECT_EQ(plans[k].trimmed[t].framesMoved, plans[0].trimmed[t].framesMoved);
        }
        EXPECT_EQ(errors[k], errors[0]);
    }
    EXPECT_NE(errors[0].find("99"), std::string::npos) << errors[0];
}

TEST_F(FrameFollowTest, APictureOfAnotherSizeKeepsTheAnchoredPointInPlace)
{
    // Cell 0 is 10 x 8 with its content inside a border of 2 or more. The new
    // picture is the old one seen through a window moved by the expected
    // shift, so each frame, moved by it, draws the same pixels.
    const struct {
        Anchor anchor;
        std::int32_t w2, h2;
        std::int32_t dx, dy;
    } cases[] = {
        {Anchor::TopLeft, 14, 14, 0, 0},     {Anchor::TopLeft, 7, 6, 0, 0},
        {Anchor::Centre, 14, 14, -2, -3},    {Anchor::Centre, 13, 9, -2, -1},   {Anchor::Centre, 7, 5, 1, 1},
        {Anchor::BottomCentre, 14, 14, -2, -6}, {Anchor::BottomCentre, 13, 9, -2, -1},
        {Anchor::BottomCentre, 7, 6, 1, 2},  {Anchor::None, 14, 14, 0, 0},
    };
    const IndexedImage old = Sprite(10, 8, 3, 2, 4, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << AnchorName(c.anchor) << " " << c.w2 << " x " << c.h2);
        Write(0);
        const Bytes before = test::ReadFile(path);
        std::vector<Bytes> drawnBefore;
        for (int f : {0, 1}) drawnBefore.push_back(Drawn(doc, f));
        const std::vector<FrameRecord> frames = doc.index.frames;

        const CellShift shift = AnchorShift(c.anchor, 0, 10, 8, c.w2, c.h2);
        EXPECT_EQ(std::pair(shift.dx, shift.dy), std::pair(c.dx, c.dy));
        IndexedImage picture{c.w2, c.h2, Bytes(static_cast<std::size_t>(c.w2 * c.h2), 0)};
        for (std::int32_t r = 0; r < c.h2; ++r)
            for (std::int32_t col = 0; col < c.w2; ++col) {
                const std::int32_t r1 = r + c.dy, c1 = col + c.dx;
                if (r1 >= 0 && r1 < 8 && c1 >= 0 && c1 < 10)
                    picture.indices[static_cast<std::size_t>(r * c.w2 + col)] = old.indices[static_cast<std::size_t>(r1 * 10 + c1)];
            }
        DocumentEdit edit = ReplaceCellEdit(doc, 0, Packed(picture, 0, 0));
        const int moved = AnchorFrames(doc, c.anchor, edit);
        EXPECT_EQ(moved, c.dx == 0 && c.dy == 0 ? 0 : 2);
        EditStep step = EditStep::Apply(doc, edit);

        if (c.anchor != Anchor::None) {
            for (int f : {0, 1}) EXPECT_EQ(Drawn(doc, f), drawnBefore[static_cast<std::size_t>(f)]) << "frame " << f;
        }
        for (int f = 2; f < 8; ++f) EXPECT_EQ(doc.index.frames[static_cast<std::size_t>(f)], frames[static_cast<std::size_t>(f)]);
        step.Cross(doc);
        EXPECT_EQ(test::ReadFile(path), before);
    }
}

TEST_F(FrameFollowTest, AnEmptyCellBeforeOrAfterMovesNothingAndMovesStopAtTheLimits)
{
    // Cell 4 is empty: its new picture moves no frame.
    DocumentEdit edit = ReplaceCellEdit(doc, 4, Packed(Sprite(5, 5, 0, 0, 5, 5), 4, 0));
    EXPECT_TRUE(AnchorShifts(doc, Anchor::BottomCentre, edit).empty());
    // Emptying a cell is no picture of another size either.
    EXPECT_TRUE(AnchorShifts(doc, Anchor::Centre, EmptyCellEdit(doc, 0)).empty());
    // Frame 6 stands at the limits: a 1 x 1 picture for its 8 x 8 cell.
    DocumentEdit limits = ReplaceCellEdit(doc, 5, Packed(Sprite(1, 1, 0, 0, 1, 1), 5, 0));
    EXPECT_EQ(AnchorFrames(doc, Anchor::BottomCentre, limits), 1);
    EXPECT_EQ(limits.frames.at(6).x, kMax);
    EXPECT_EQ(limits.frames.at(6).y, kMin + 7);
    const CellShift huge = AnchorShift(Anchor::BottomCentre, 0, kMax, kMax, kMin, kMin);
    EXPECT_EQ(std::pair(huge.dx, huge.dy), std::pair(kMax, kMax));
}

TEST_F(FrameFollowTest, AHeaderThatMisplacesTheFramesRefusesEveryMoveWhole)
{
    Write(4);
    const Bytes before = test::ReadFile(path);
    DocumentEdit grown = ReplaceCellEdit(doc, 0, Packed(Sprite(12, 12, 0, 0, 12, 12), 0, 0));
    ASSERT_EQ(AnchorFrames(doc, Anchor::Centre, grown), 2);
    for (const DocumentEdit& edit : {PlanTrim(doc, std::vector<int>{0}).edit, grown}) {
        EXPECT_THROW(ApplyEdit(doc, edit), VkpError);
        EXPECT_EQ(test::ReadFile(path), before);
    }
    // A cell that no frame uses is still trimmed: no frame is written.
    ApplyEdit(doc, PlanTrim(doc, std::vector<int>{6}).edit);
    EXPECT_EQ(doc.index.cells[6].width, 2);
}

TEST_F(FrameFollowTest, CellsLeftAsTheyAreAreToldInTheOrderNamed)
{
    const int named[] = {3, 4, 2, 0, 3};
    const TrimPlan plan = PlanTrim(doc, named);
    const std::vector<std::pair<int, TrimLeft>> left{{3, TrimLeft::AllBackground}, {4, TrimLeft::Empty}, {2, TrimLeft::Tight}};
    EXPECT_EQ(plan.left, left);
    EXPECT_EQ(TrimLeftNote(plan),
              "cell 3 is left as it is: it holds only the background index 0 (2 more of the cells named are left as "
              "they are too)");
}

TEST(TrimThreads, ThePlanIsTheSameOnAnyNumberOfThreads)
{
    // More cells than one batch reads: bordered, tight, background-only and
    // empty ones, each used by a frame.
    test::TempDir dir;
    test::VkpBuilder b;
    for (int i = 0; i < 700; ++i) {
        if (i % 13 == 4) {
            b.AddEmptyCell(i, 3);
        } else {
            const std::int32_t w = 3 + i % 9, h = 2 + i % 7;
            const std::int32_t left = i % 3, top = i % 2;
            AddCell(b, Sprite(w + left + i % 4, h + top + i % 5, left, top, i % 11 == 0 ? 0 : w, h), i, i % 2);
        }
        b.AddFrame(Frame(i, i, i - 350, 350 - i));
    }
    test::WriteFile(dir / "many.vkp", b.Build());
    DocumentState doc;
    doc.OpenDocument(dir / "many.vkp");
    std::vector<int> all;
    for (int i = 699; i >= 0; --i) all.push_back(i);

    std::vector<TrimPlan> plans;
    for (const char* threads : {"1", "2", "7"}) {
        ::setenv("VKP_THREADS", threads, 1);
        plans.push_back(PlanTrim(doc, all));
    }
    ::unsetenv("VKP_THREADS");
    const auto cellsOf = [](const TrimPlan& p) {
        std::vector<int> cells;
        for (const CellTrim& t : p.trimmed) cells.push_back(t.cell);
        return cells;
    };
    EXPECT_GT(plans[0].trimmed.size(), 300u);
    EXPECT_EQ(plans[0].trimmed.front().cell, 699);
    for (std::size_t k = 1; k < plans.size(); ++k) {
        EXPECT_EQ(plans[k].edit, plans[0].edit);
        EXPECT_EQ(cellsOf(plans[k]), cellsOf(plans[0]));
        EXPECT_EQ(plans[k].left, plans[0].left);
        EXPECT_EQ(plans[k].framesMoved, plans[0].framesMoved);
    }
}

TEST(TrimThreads, OfTwoDamagedCellsTheFirstNamedIsToldOnAnyNumberOfThreads)
{
    test::TempDir dir;
    test::VkpBuilder b;
    for (int i = 0; i < 40; ++i) {
        if (i == 9 || i == 30)  // 6 x 4 pixels promised, three bytes of data given
            b.AddCell(CellHeader{i, 3, 6, 4, 0}, {0x01, 0x02, 0x03});
        else
            AddCell(b, Sprite(6, 4, 1, 1, 3, 2), i, 0);
    }
    test::WriteFile(dir / "damaged.vkp", b.Build());
    DocumentState doc;
    doc.OpenDocument(dir / "damaged.vkp");
    std::vector<int> all;
    for (int i = 39; i >= 0; --i) all.push_back(i);
    std::vector<std::string> messages;
    for (const char* threads : {"1", "2", "7"}) {
        ::setenv("VKP_THREADS", threads, 1);
        try {
            PlanTrim(doc, all);
            ADD_FAILURE() << "a damaged cell was trimmed on " << threads << " threads";
        } catch (const VkpError& e) {
            messages.push_back(e.what());
        }
    }
    ::unsetenv("VKP_THREADS");
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_EQ(messages[2], messages[0]);
    EXPECT_EQ(messages[0].rfind("Cell 30 is damaged", 0), 0u) << messages[0];
}

}  // namespace
}  // namespace vkp
