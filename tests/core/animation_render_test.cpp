// Frames rendered as animations: every canvas holds exactly the frame
// editor's placement of its cell around one origin, at every zoom; the GIF
// (read back by giflib), the sprite sheet and its data, and the PNG per
// frame (read back by the project's reader) carry those canvases; whatever
// is refused or fails leaves no file behind.
#include <gtest/gtest.h>

#include <spng.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/vkp_error.h"
#include "document/animation_export.h"
#include "document/animation_render.h"
#include "document/document_state.h"
#include "document/frame_list.h"
#include "image/palette.h"
#include "image/picture_file.h"
#include "animation_fixture.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using test::ExpectedCanvases;
using test::TestFrame;

// The top row first, as the canvases are held.
std::vector<std::uint8_t> PictureIndices(const Picture& picture)
{
    std::vector<std::uint8_t> out;
    for (std::int32_t k = 0; k < picture.rows.height; ++k) {
        // Row counts from the bottom, so the top row is Row(height - 1): a picture of height 2 is
        // read as Row(1), then Row(0).
        const auto row = picture.rows.Row(picture.rows.height - 1 - k);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Picture ReadPictureAt(const fs::path& path, std::vector<std::uint8_t>& bytes)
{
    bytes = test::ReadFile(path);
    return ReadPicture(bytes);
}

// The alpha of each palette index a PNG's transparency chunk gives (255
// for indices past its end; empty without the chunk).
std::vector<int> PngAlphas(const std::vector<std::uint8_t>& png)
{
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    spng_trns trns{};
    if (spng_get_trns(ctx.get(), &trns) != 0) return {};
    // A transparency chunk may stop before the end of the palette, and the entries it leaves out
    // are opaque. A chunk of five entries sets alphas 0 to 4 and leaves 5 to 255 at 255.
    std::vector<int> alphas(256, 255);
    for (std::uint32_t i = 0; i < trns.n_type3_entries; ++i) alphas[i] = trns.type3_alpha[i];
    return alphas;
}

// Each test starts from a freshly written VKP file, opened read-only, and an empty output folder.
// Renderer builds the object under test from frame numbers, and Picked turns the same numbers into
// the fixture's own frames, from which ExpectedCanvases draws what must come out.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WriteFile(path, test::AnimationTestFile());
        doc.OpenDocument(path, OpenMode::ReadOnly);
    }

    std::vector<int> AllFrames() const
    {
        std::vector<int> all;
        for (std::size_t f = 0; f < test::AnimationTestFrames().size(); ++f) all.push_back(static_cast<int>(f));
        return all;
    }
    AnimationRenderer Renderer(const std::vector<int>& frames, int scale = 1, std::uint8_t background = 0)
    {
        return AnimationRenderer(doc, AnimationFrames(doc, frames), scale, background);
    }
    // The numbers index the fixture's list unchecked, so they must be 0 to 6. Repeats and any
    // order are fine, and the result keeps the order given.
    static std::vector<TestFrame> Picked(const std::vector<int>& frames)
    {
        std::vector<TestFrame> out;
        for (const int f : frames) out.push_back(test::AnimationTestFrames()[static_cast<std::size_t>(f)]);
        return out;
    }
    std::vector<std::string> OutputFolder() const { return test::FolderEntries(out); }

    // Members are built in this order and destroyed in reverse: path and out are made from dir, so
    // dir comes first, and doc is gone before dir is.
    test::TempDir dir;
    fs::path path = dir / "walk.vkp";
    // Exports get a folder of their own, so that OutputFolder lists what an export left and not
    // walk.vkp.
    fs::path out = [this] {
        fs::create_directory(dir / "out");
        return dir / "out";
    }();
    DocumentState doc;
};

TEST_F(AnimationTest, EveryCanvasIsTheFramesPlacementAroundOneOriginAtEveryScale)
{
    const struct {
        std::vector<int> frames;
        int scale;
        std::uint8_t background;
    } cases[] = {
        {AllFrames(), 1, 0},
        {AllFrames(), 3, 9},
        {{4, 0, 1}, 2, 0},   // the union spans cells on both sides of the origin
        {{1}, 1, 0},         // one frame entirely above and right of the origin
        {{2, 3, 6}, 4, 5},   // no frame shows a cell: one pixel at the origin
    };
    // All seven frames together cover x from -3 to 4 and y from -4 to 3, so at scale 1 the canvas
    // is 7 x 7 with the origin at (3, 4). Frames 4, 0 and 1 have the same bounds, which at scale 2
    // gives 14 x 14 and (6, 8). Frame 1 alone gives 2 x 4 with the origin at (-2, 4), outside the
    // canvas.
    for (const auto& c : cases) {
        AnimationRenderer renderer = Renderer(c.frames, c.scale, c.background);
        const test::ExpectedAnimation expected = ExpectedCanvases(Picked(c.frames), c.scale, c.background);
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", frames " << c.frames.size());
        ASSERT_EQ(renderer.Width(), expected.width);
        ASSERT_EQ(renderer.Height(), expected.height);
        EXPECT_EQ(renderer.OriginX(), expected.originX);
        EXPECT_EQ(renderer.OriginY(), expected.originY);
        for (std::size_t k = 0; k < c.frames.size(); ++k) {
            // Drawn into the middle of a larger picture, whose rest stays.
            const std::size_t stride = static_cast<std::size_t>(renderer.Width()) + 3;
            // 0xAA is neither a background used here nor an index in the fixture's pictures, so a
            // canvas pixel that Draw leaves out shows up, as does one it writes in the three spare
            // columns.
            std::vector<std::uint8_t> target(stride * static_cast<std::size_t>(renderer.Height()), 0xAA);
            // k is the position in the list, not the frame number: for the frames {4, 0, 1},
            // Draw(0) draws frame 4.
            renderer.Draw(k, target, stride);
            std::vector<std::uint8_t> canvas;
            for (std::int32_t r = 0; r < renderer.Height(); ++r) {
                const auto row = target.begin() + static_cast<std::ptrdiff_t>(r * stride);
                canvas.insert(canvas.end(), row, row + renderer.Width());
                EXPECT_EQ(std::vector<std::uint8_t>(row + renderer.Width(), row + static_cast<std::ptrdiff_t>(stride)),
                          std::vector<std::uint8_t>(3, 0xAA));
            }
            EXPECT_EQ(canvas, expected.canvases[k]) << "frame " << c.frames[k];
        }
    }
}

TEST_F(AnimationTest, FramesWithoutAPictureAreEmptyCanvasesNamedWithTheirReason)
{
    AnimationRenderer renderer = Renderer(AllFrames());
    std::vector<std::pair<std::size_t, std::string>> notes;
    // AllFrames lists 0 to 6 in order, so position and frame number agree here. Frame 2 names a
    // cell that exists but holds no picture, while 9 and -1 lie outside cells 0 to 3, and the two
    // kinds get different sentences.
    for (const EmptyFrameNote& n : renderer.EmptyFrames()) notes.emplace_back(n.position, n.sentence);
    EXPECT_EQ(notes, (std::vector<std::pair<std::size_t, std::string>>{
                         {2, "frame 2 shows cell 2, which is empty"},
                         {3, "frame 3 names no cell (cell 9; the file has 4)"},
                         {6, "frame 6 names no cell (cell -1; the file has 4)"},
                     }));
}

TEST_F(AnimationTest, AFrameListDrawsItsFramesInItsOrderWithItsValues)
{
    // An = keeps the file's value and a number replaces it: frame 0 is stored as cell 0 at (-1,
    // -2), so "0 1 = 7" gives cell 1 at (-1, 7). The # line yields no frame, which leaves three.
    const auto entries = ParseFrameList("4 = = =\n0 1 = 7\n# skipped\n1 3 -2 -2\n", "list.txt");
    const std::vector<AnimationFrame> frames = AnimationFrames(doc, entries, "list.txt");
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].frame, 4);
    EXPECT_EQ(frames[0].placement, (FramePlacement{0, -3, 1}));
    EXPECT_EQ(frames[1].placement, (FramePlacement{1, -1, 7}));
    EXPECT_EQ(frames[2].placement, (FramePlacement{3, -2, -2}));

    try {
        AnimationFrames(doc, ParseFrameList("0 = = =\n\n7 = = =\n", "list.txt"), "list.txt");
        FAIL() << "frame 7 is past the end";
    } catch (const VkpError& e) {
        EXPECT_EQ(e.path(), fs::path("list.txt"));
        EXPECT_NE(std::string(e.what()).find("list.txt, line 3: there is no frame 7"), std::string::npos) << e.what();
    }
}

TEST_F(AnimationTest, TheGifHoldsEveryCanvasWithTheBackgroundTransparentItsDelaysAndLoops)
{
    const std::vector<int> frames = AllFrames();
    for (const std::uint8_t background : {std::uint8_t{0}, std::uint8_t{13}}) {
        AnimationRenderer renderer = Renderer(frames, 2, background);
        const fs::path gifPath = out / "walk.gif";
        // The options are the path, whether a sheet is wanted, and the frames a second; the sheet
        // test adds the number of columns.
        EXPECT_EQ(ExportAnimation(doc.Io(), renderer, {gifPath, false, 3}), std::vector<fs::path>{gifPath});
        const test::ExpectedAnimation expected = ExpectedCanvases(Picked(frames), 2, background);

        const test::GifRead read = test::ReadGif(gifPath);
        const GifFileType* gif = read.gif.get();
        ASSERT_EQ(gif->ImageCount, static_cast<int>(frames.size()));
        EXPECT_EQ(gif->SWidth, expected.width);
        EXPECT_EQ(gif->SHeight, expected.height);
        ASSERT_NE(gif->SColorMap, nullptr);
        ASSERT_EQ(gif->SColorMap->ColorCount, 256);
        for (int i = 0; i < 256; ++i) {
            const Rgb c = BuiltInColour(static_cast<std::uint8_t>(i));
            const GifColorType g = gif->SColorMap->Colors[i];
            EXPECT_EQ((Rgb{g.Red, g.Green, g.Blue}), c) << "palette entry " << i;
        }
        EXPECT_TRUE(test::LoopsForever(gif));
        int total = 0;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const SavedImage& image = gif->SavedImages[k];
            EXPECT_EQ(image.ImageDesc.Left, 0);
            EXPECT_EQ(image.ImageDesc.Top, 0);
            ASSERT_EQ(image.ImageDesc.Width, expected.width);
            ASSERT_EQ(image.ImageDesc.Height, expected.height);
            EXPECT_EQ(std::vector<std::uint8_t>(image.RasterBits, image.RasterBits + expected.canvases[k].size()),
                      expected.canvases[k])
                << "frame " << k;
            GraphicsControlBlock control{};
            // giflib takes a non-const pointer here, hence the cast. The call fails for an image
            // without a graphics control extension, so control is read only after it succeeds.
            ASSERT_EQ(DGifSavedExtensionToGCB(const_cast<GifFileType*>(gif), static_cast<int>(k), &control), GIF_OK);
            EXPECT_EQ(control.TransparentColor, background);
            // This disposal clears a frame before the next is drawn; otherwise the transparent
            // background would let the earlier frame show through.
            EXPECT_EQ(control.DisposalMode, DISPOSE_BACKGROUND);
            // A frame lasts 33.33 hundredths, and it is the end times that are rounded, not each
            // delay: ends at 33, 67 and 100 give delays of 33, 34 and 33, and the seventh frame
            // ends at 233.
            EXPECT_EQ(control.DelayTime, k % 3 == 1 ? 34 : 33) << "frame " << k;
            total += control.DelayTime;
        }
        EXPECT_EQ(total, 233);  // 7 frames at 3 a second, to the hundredth
    }
}

TEST_F(AnimationTest, TheSheetHoldsEveryCanvasWhereItsDataSaysWithThePivotOnTheOrigin)
{
    // Frames 3 and 6 are left out because their cells, 9 and -1, would index outside
    // AnimationPictures further down. Frame 2 stays in, to put an empty canvas on the sheet.
    const std::vector<int> frames = {0, 1, 4, 2, 5};
    const struct {
        int scale;
        int columns;
        int expectedColumns, expectedRows;
    } cases[] = {{1, 0, 3, 2}, {2, 2, 2, 3}, {1, 9, 5, 1}};
    // The five canvases are 7 x 7 at scale 1. Zero columns leaves the layout to the exporter,
    // expected to be 3 x 2 for a sheet of 21 x 14. Two columns at scale 2 need three rows, 28 x
    // 42, with one place unused. Nine columns are cut to the five frames, 35 x 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", columns " << c.columns);
        AnimationRenderer renderer = Renderer(frames, c.scale, 4);
        const fs::path sheetPath = out / "sheet.png";
        EXPECT_EQ(ExportAnimation(doc.Io(), renderer, {sheetPath, true, 20, c.columns}),
                  (std::vector<fs::path>{sheetPath, out / "sheet.png.json"}));
        const test::ExpectedAnimation expected = ExpectedCanvases(Picked(frames), c.scale, 4);

        std::vector<std::uint8_t> bytes;
        const Picture sheet = ReadPictureAt(sheetPath, bytes);
        EXPECT_EQ(sheet.rows.width, expected.width * c.expectedColumns);
        EXPECT_EQ(sheet.rows.height, expected.height * c.expectedRows);
        const std::vector<int> alphas = PngAlphas(bytes);
        // Without a transparency chunk the vector is empty, so its size is asserted before the
        // loop indexes it.
        ASSERT_EQ(alphas.size(), 256u);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(alphas[static_cast<std::size_t>(i)], i == 4 ? 0 : 255) << i;
        const std::vector<std::uint8_t> pixels = PictureIndices(sheet);
        auto at = [&](std::int64_t x, std::int64_t y) {
            return pixels[static_cast<std::size_t>(y * sheet.rows.width + x)];
        };

        const auto data = nlohmann::json::parse(test::ReadFile(out / "sheet.png.json"));
        EXPECT_EQ(data["meta"]["image"], "sheet.png");
        EXPECT_EQ(data["meta"]["size"]["w"], sheet.rows.width);
        EXPECT_EQ(data["meta"]["size"]["h"], sheet.rows.height);
        EXPECT_EQ(data["meta"]["scale"], std::to_string(c.scale));
        ASSERT_EQ(data["frames"].size(), frames.size());
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const auto& f = data["frames"][k];
            const TestFrame& tf = test::AnimationTestFrames()[static_cast<std::size_t>(frames[k])];
            // index is the frame's number in the VKP file, whereas filename counts the position in
            // the export: at k = 2 they are 4 and sheet_002.png. At 20 frames a second the
            // duration is 1000 / 20 = 50 milliseconds.
            EXPECT_EQ(f["index"], frames[k]);
            EXPECT_EQ(f["cell"], tf.cell);
            EXPECT_EQ(f["x"], tf.x);
            EXPECT_EQ(f["y"], tf.y);
            EXPECT_EQ(f["filename"], "sheet_00" + std::to_string(k) + ".png");
            EXPECT_EQ(f["duration"], 50);
            EXPECT_EQ(f["sourceSize"]["w"], expected.width);
            EXPECT_EQ(f["sourceSize"]["h"], expected.height);
            // The place is read from the data, not worked out from the columns, so the test holds
            // data and pixels to each other in whatever order the places are filled.
            const std::int64_t fx = f["frame"]["x"], fy = f["frame"]["y"];
            ASSERT_EQ(f["frame"]["w"], expected.width);
            ASSERT_EQ(f["frame"]["h"], expected.height);
            // The rectangle holds the frame's canvas.
            std::vector<std::uint8_t> canvas;
            for (std::int64_t y = 0; y < expected.height; ++y)
                for (std::int64_t x = 0; x < expected.width; ++x) canvas.push_back(at(fx + x, fy + y));
            EXPECT_EQ(canvas, expected.canvases[k]) << "frame " << k;
            // The pivot is the origin: the cell's top-left pixel stands X, Y
            // (zoomed) from it.
            const double pivotX = f["pivot"]["x"], pivotY = f["pivot"]["y"];
            // The pivot is a fraction of the canvas, here 3/7 and 4/7, which a double cannot hold
            // exactly; hence the comparison with a tolerance. The origin entry gives the same
            // point in whole pixels.
            EXPECT_DOUBLE_EQ(pivotX * expected.width, expected.originX);
            EXPECT_DOUBLE_EQ(pivotY * expected.height, expected.originY);
            EXPECT_EQ(f["origin"]["x"], expected.originX);
            EXPECT_EQ(f["origin"]["y"], expected.originY);
            const auto& picture = test::AnimationPictures()[static_cast<std::size_t>(tf.cell)];
            if (!picture.indices.empty()) {
                // Take frame 4 at scale 2: the origin is (6, 8) and its X and Y are -3 and 1, so
                // the pixel at (0, 10) of its rectangle must be 11, the first index of cell 0.
                EXPECT_EQ(at(fx + expected.originX + std::int64_t{tf.x} * c.scale,
                             fy + expected.originY + std::int64_t{tf.y} * c.scale),
                          picture.indices[0]);
            }
        }
    }
}

TEST_F(AnimationTest, APictureForEachFrameAllOfOneSize)
{
    const std::vector<int> frames = AllFrames();
    AnimationRenderer renderer = Renderer(frames, 1, 0);
    // The ending is accepted in capitals, yet the files are named with a small .png. No sheet is
    // asked for, so each frame gets a file, the empty frames 2, 3 and 6 included.
    const std::vector<fs::path> written = ExportAnimation(doc.Io(), renderer, {out / "walk.PNG"});
    const test::ExpectedAnimation expected = ExpectedCanvases(Picked(frames), 1, 0);
    ASSERT_EQ(written.size(), frames.size());
    EXPECT_EQ(OutputFolder(), (std::vector<std::string>{"walk_000.png", "walk_001.png", "walk_002.png", "walk_003.png",
                                                        "walk_004.png", "walk_005.png", "walk_006.png"}));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        std::vector<std::uint8_t> bytes;
        const Picture picture = ReadPictureAt(written[k], bytes);
        EXPECT_EQ(picture.rows.width, expected.width);
        EXPECT_EQ(picture.rows.height, expected.height);
        EXPECT_EQ(PictureIndices(picture), expected.canvases[k]) << "frame " << k;
        EXPECT_EQ(PngAlphas(bytes)[0], 0);
    }
    // The number is padded to the width of the last position, with three digits at least: 1000
    // frames end at 999 and keep three, while 1235 frames end at 1234 and need four, so 12 becomes
    // 0012.
    EXPECT_EQ(FramePictureName("a/b.png", 7, 1000), fs::path("a/b_007.png"));
    EXPECT_EQ(FramePictureName("a/b.png", 1234, 1235), fs::path("a/b_1234.png"));
    EXPECT_EQ(FramePictureName("a/b.png", 12, 1235), fs::path("a/b_0012.png"));
}

TEST(FrameDuration, EveryRunOfFramesLastsWhatTheSpeedSays)
{
    const struct {
        int fps, units;
        std::vector<int> durations;
    } cases[] = {
        {10, 100, {10, 10, 10}},
        {3, 100, {33, 34, 33, 33, 34, 33}},
        {7, 1000, {143, 143, 143, 142, 143, 143, 143}},
        {100, 100, {1, 1}},
        {1, 1000, {1000}},
    };
    // Each frame lasts from one rounded end time to the next, so rounding errors do not add up. At
    // 7 a second the ends in milliseconds are 143, 286, 429, 571, 714, 857 and 1000, which makes
    // the fourth frame 142.
    for (const auto& c : cases) {
        std::vector<int> durations;
        for (std::size_t k = 0; k < c.durations.size(); ++k) durations.push_back(FrameDuration(k, c.fps, c.units));
        EXPECT_EQ(durations, c.durations) << c.fps << " fps";
    }
}

TEST_F(AnimationTest, RefusalsWriteNothing)
{
    // message is a piece of the text, looked for anywhere in what(). Rows that export build a
    // valid renderer first, so their refusal has to come from ExportAnimation; the others must be
    // refused while the renderer is being made.
    const struct {
        const char* what;
        std::function<void()> run;
        const char* message;
    } cases[] = {
        {"a frame past the end", [&] { Renderer({0, 7}); }, "There is no frame 7"},
        {"scale 0", [&] { Renderer({0}, 0); }, "The scale must be 1 to 64, not 0"},
        {"scale 65", [&] { Renderer({0}, 65); }, "not 65"},
        {"no frames", [&] { Renderer({}); }, "no frames"},
        {"an unknown ending",
         [&] {
             AnimationRenderer r = Renderer({0});
             ExportAnimation(doc.Io(), r, {out / "walk.bmp"});
         },
         "must end in .gif"},
        {"a sheet asked of a GIF",
         [&] {
             AnimationRenderer r = Renderer({0});
             ExportAnimation(doc.Io(), r, {out / "walk.gif", true});
         },
         "a sprite sheet is a PNG picture"},
        {"speed 0",
         [&] {
             AnimationRenderer r = Renderer({0});
             ExportAnimation(doc.Io(), r, {out / "walk.gif", false, 0});
         },
         "1 to 100 frames a second, not 0"},
        {"a sheet too wide",
         [&] {
             // Frame 0 alone is 3 x 2, or 192 x 128 at scale 64, so 2000 columns would make a
             // sheet 384000 pixels wide.
             AnimationRenderer r = Renderer(std::vector<int>(3000, 0), 64);
             ExportAnimation(doc.Io(), r, {out / "walk.png", true, 10, 2000});
         },
         "at most 16384 pixels a side"},
        {"a canvas too large",
         [&] {
             // Cell 0 is 3 pixels wide, so placed at INT_MAX its right edge is 2147483647 + 3 =
             // 2147483650, more than a signed 32-bit number holds. The message must quote that
             // width, not a wrapped one.
             AnimationRenderer(doc, {{0, {0, 0, 0}}, {1, {0, INT_MAX, 0}}}, 1, 0);
         },
         "spread over 2147483650 x 2 pixels"},
    };
    for (const auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const VkpError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_TRUE(OutputFolder().empty()) << c.what;
    }
}

TEST_F(AnimationTest, AFailedRunTakesAwayTheFilesItHadWritten)
{
    // The second picture's place is taken by a folder, so putting it there fails.
    fs::create_directory(out / "walk_001.png");
    // Frame 0 comes before the picture that fails, so walk_000.png has to be taken back. The
    // folder in the way was there before the run and must stay.
    AnimationRenderer renderer = Renderer({0, 1, 4});
    EXPECT_THROW(ExportAnimation(doc.Io(), renderer, {out / "walk.png"}), VkpError);
    EXPECT_EQ(OutputFolder(), std::vector<std::string>{"walk_001.png"});

    // A cell that cannot be unpacked stops a GIF half-way: no GIF is left.
    std::vector<std::uint8_t> damaged = test::AnimationTestFile();
    // Cell 0's header and packed bytes follow the file and section headers, and the index of the
    // undamaged document tells how many packed bytes there are. The sum is the start of cell 1's
    // header, whose third 32-bit field, at byte 8, is the width.
    const std::size_t cell1 = FileHeader::kSize + SectionHeader::kSize + CellHeader::kSize + doc.index.cells[0].size;
    StoreI32(&damaged[cell1 + 8], 0);  // cell 1's width: 0
    test::WriteFile(dir / "damaged.vkp", damaged);
    DocumentState damagedDoc;
    damagedDoc.OpenDocument(dir / "damaged.vkp", OpenMode::ReadOnly);
    // Opening the damaged file and building the renderer stand outside the try, so neither may
    // refuse it: the failure has to come during the export, where frame 0 goes before the damaged
    // cell.
    AnimationRenderer halfway(damagedDoc, AnimationFrames(damagedDoc, std::vector<int>{0, 1}), 1, 0);
    try {
        ExportAnimation(damagedDoc.Io(), halfway, {out / "walk.gif"});
        FAIL() << "cell 1 cannot be drawn";
    } catch (const VkpError& e) {
        EXPECT_NE(std::string(e.what()).find("cell 1 cannot be drawn"), std::string::npos) << e.what();
    }
    EXPECT_EQ(OutputFolder(), std::vector<std::string>{"walk_001.png"});
}

}  // namespace
}  // namespace vkp
