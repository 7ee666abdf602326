// vkptool render end to end: the GIF, the sheet with its data and the PNG
// per frame it writes for a range, a comma list and a frame list, each read
// back and compared with the canvases the core draws for the same frames
// (whose placement the core tests check pixel by pixel); empty canvases
// named on standard error; refusals that write nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "codec/cell_codec.h"
#include "core/animation_fixture.h"
#include "core/test_support.h"
#include "document/animation_render.h"
#include "document/document_state.h"
#include "document/frame_list.h"
#include "examples/demo_archive.h"
#include "image/picture_file.h"
#include "run_tool.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Checks vkptool render against the drawing code it is built on: the tool runs as a child process
// in a temporary folder, while the test opens the same archive itself and draws the expected
// canvases with AnimationRenderer. The files the tool wrote are read back, brought to the
// canvases' layout (one byte a pixel, top row first, no padding) and compared byte for byte. The
// test of refusals compares the whole folder before and after each run instead.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Folder, then file, then document: each step needs the one before it.
        fs::create_directory(work);
        test::WriteFile(work / "demo.vkp", BuildDemoArchive());
        doc.OpenDocument(work / "demo.vkp", OpenMode::ReadOnly);
    }

    test::ToolResult Run(const std::vector<std::string>& args) const { return test::RunTool(args, work); }

    std::map<std::string, Bytes> Snapshot() const
    {
        std::map<std::string, Bytes> files;
        // Folders are entered with empty contents, so a stray new folder shows up as a difference
        // as well as a new or changed file. The map sorts by path, which makes two snapshots
        // comparable whatever order the iterator gives.
        for (const auto& e : fs::recursive_directory_iterator(work))
            files[fs::relative(e.path(), work).string()] = e.is_regular_file() ? test::ReadFile(e.path()) : Bytes{};
        return files;
    }

    // The canvases the core draws for frames.
    std::vector<Bytes> Canvases(std::vector<AnimationFrame> frames, int scale, std::uint8_t background,
                                std::int32_t* width = nullptr, std::int32_t* height = nullptr)
    {
        // frames was taken by value, so moving it on leaves the caller's list as it was.
        AnimationRenderer renderer(doc, std::move(frames), scale, background);
        std::vector<Bytes> canvases;
        for (std::size_t k = 0; k < renderer.FrameCount(); ++k) {
            Bytes canvas(static_cast<std::size_t>(renderer.Width()) * static_cast<std::size_t>(renderer.Height()));
            // The last argument is the distance between rows; giving the width itself packs them
            // without gaps, as TopDown does.
            renderer.Draw(k, canvas, static_cast<std::size_t>(renderer.Width()));
            canvases.push_back(std::move(canvas));
        }
        // All canvases of one animation share a size, so it is handed out once, and only to
        // callers that ask.
        if (width) *width = renderer.Width();
        if (height) *height = renderer.Height();
        return canvases;
    }

    static Bytes TopDown(const Picture& picture)
    {
        Bytes out;
        for (std::int32_t k = 0; k < picture.rows.height; ++k) {
            // Row 0 of a Picture is the bottom one: with a height of 3 the loop takes rows 2, 1,
            // 0.
            const auto row = picture.rows.Row(picture.rows.height - 1 - k);
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }

    // The order of these members counts: work is built from dir, and doc, declared last, is
    // destroyed first, while the folder's owner still exists.
    test::TempDir dir;
    fs::path work = dir / "work";
    DocumentState doc;
};

TEST_F(RenderTest, ARangeToAGifHoldsTheCoresCanvasesAtTheAskedScaleAndSpeed)
{
    const test::ToolResult r = Run({"render", "demo.vkp", "0-3", "walk.gif", "--fps", "12", "--scale", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "walk.gif\n");
    EXPECT_EQ(r.err, "");
    std::int32_t width = 0, height = 0;
    const std::vector<Bytes> canvases =
        Canvases(AnimationFrames(doc, std::vector<int>{0, 1, 2, 3}), 2, 0, &width, &height);

    const test::GifRead read = test::ReadGif(work / "walk.gif");
    // A borrowed pointer: read owns the GIF and must outlive it.
    GifFileType* gif = read.gif.get();
    ASSERT_EQ(gif->ImageCount, 4);
    EXPECT_EQ(gif->SWidth, width);
    EXPECT_EQ(gif->SHeight, height);
    EXPECT_TRUE(test::LoopsForever(gif));
    for (int k = 0; k < 4; ++k) {
        const SavedImage& image = gif->SavedImages[k];
        // RasterBits carries no length of its own, so the expected canvas says how many bytes to
        // read.
        EXPECT_EQ(Bytes(image.RasterBits, image.RasterBits + canvases[static_cast<std::size_t>(k)].size()),
                  canvases[static_cast<std::size_t>(k)])
            << "frame " << k;
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
        EXPECT_EQ(control.TransparentColor, 0);
        // GIF delays are whole hundredths of a second. At 12 frames a second the frames end at
        // 8.33, 16.67, 25 and 33.33, rounded to 8, 17, 25 and 33, which gives delays of 8, 9, 8
        // and 8: the error never adds up.
        EXPECT_EQ(control.DelayTime, k % 3 == 1 ? 9 : 8) << k;  // 100 / 12 spread: 8 8 9 8 ...
    }
}

TEST_F(RenderTest, ACommaListToASheetWithItsData)
{
    const test::ToolResult r =
        Run({"render", "demo.vkp", "3-1,8", "out.png", "--sheet", "--columns", "2", "--background", "9"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out.png\nout.png.json\n");
    // What "3-1,8" must expand to: a range may run backwards, and the list keeps its order.
    const std::vector<int> frames = {3, 2, 1, 8};
    std::int32_t width = 0, height = 0;
    const std::vector<Bytes> canvases = Canvases(AnimationFrames(doc, frames), 1, 9, &width, &height);

    const Bytes bytes = test::ReadFile(work / "out.png");
    const Picture sheet = ReadPicture(bytes);
    ASSERT_EQ(sheet.rows.width, 2 * width);
    ASSERT_EQ(sheet.rows.height, 2 * height);
    // The positions in the JSON data count from the top, so the sheet is turned the same way
    // before it is cut up.
    const Bytes pixels = TopDown(sheet);
    const auto data = nlohmann::json::parse(test::ReadFile(work / "out.png.json"));
    EXPECT_EQ(data["meta"]["image"], "out.png");
    // Has to stop the test on a mismatch, since the loop indexes the array by k.
    ASSERT_EQ(data["frames"].size(), frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const auto& f = data["frames"][k];
        EXPECT_EQ(f["index"], frames[k]);
        EXPECT_EQ(f["cell"], doc.index.frames[static_cast<std::size_t>(frames[k])].cell);
        const std::int64_t fx = f["frame"]["x"], fy = f["frame"]["y"];
        // Cells fill the two columns row by row: k = 2 lies at (0, height) and k = 3 at (width,
        // height).
        EXPECT_EQ(fx, static_cast<std::int64_t>(k % 2) * width);
        EXPECT_EQ(fy, static_cast<std::int64_t>(k / 2) * height);
        Bytes canvas;
        for (std::int64_t y = 0; y < height; ++y)
            for (std::int64_t x = 0; x < width; ++x)
                canvas.push_back(pixels[static_cast<std::size_t>((fy + y) * sheet.rows.width + fx + x)]);
        EXPECT_EQ(canvas, canvases[k]) << "frame " << frames[k];
    }
}

TEST_F(RenderTest, AFrameListToAPictureEachNamingTheEmptyCanvases)
{
    // Each line gives frame, cell, x and y, where "=" keeps the frame's own value. The last line
    // therefore shows frame 4's own cell, moved to 0, 0.
    test::WriteFile(work / "list.txt", Bytes{'7', ' ', '=', ' ', '=', ' ', '=', '\n',      // the empty cell
                                             '0', ' ', '9', '9', ' ', '=', ' ', '=', '\n',  // no cell 99
                                             '4', ' ', '=', ' ', '0', ' ', '0', '\n'});
    const test::ToolResult r = Run({"render", "demo.vkp", "list.txt", "coin.png"});
    // Empty canvases are only reported: the run succeeds and still writes a picture for each,
    // numbered by position in the list and not by frame.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "coin_000.png\ncoin_001.png\ncoin_002.png\n");
    EXPECT_NE(r.err.find("frame 7 shows cell 3, which is empty: an empty canvas at position 0 of the animation"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("frame 0 names no cell (cell 99; the file has 8): an empty canvas at position 1"),
              std::string::npos)
        << r.err;
    // The same text as list.txt above; the two must be changed together.
    const auto entries = ParseFrameList("7 = = =\n0 99 = =\n4 = 0 0\n", "list.txt");
    const std::vector<Bytes> canvases = Canvases(AnimationFrames(doc, entries, "list.txt"), 1, 0);
    for (std::size_t k = 0; k < 3; ++k) {
        const Bytes bytes = test::ReadFile(work / ("coin_00" + std::to_string(k) + ".png"));
        EXPECT_EQ(TopDown(ReadPicture(bytes)), canvases[k]) << k;
    }
    // The coin alone at 0, 0 is the whole canvas: its picture as it stands.
    const Bytes coinData = doc.ReadCellData(1);
    // This also shows that the two empty frames add nothing to the canvas size; a larger canvas
    // would hold more bytes than the cell's image.
    EXPECT_EQ(canvases[2], UnpackCellToImage(LoadDecodeState(doc.index.cells[1], coinData), coinData).indices);
}

TEST_F(RenderTest, RefusalsWriteNothing)
{
    // Taken once, before the first run, so it also covers the archive itself: a refusal must
    // neither leave a file nor alter demo.vkp.
    const auto before = Snapshot();
    // Status 1 is for requests that read well but can't be met, 2 for a command line that is
    // itself wrong: a scale of 0 gives 1, a scale of x gives 2. The range 0-12 begins with frames
    // that exist, so it must be refused as a whole before anything is written.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"render", "demo.vkp", "0-12", "a.gif"}, 1, "There is no frame 12"},
        {{"render", "demo.vkp", "0", "a.gif", "--scale", "0"}, 1, "The scale must be 1 to 64, not 0"},
        {{"render", "demo.vkp", "0", "a.bmp"}, 1, "must end in .gif"},
        {{"render", "demo.vkp", "0", "a.gif", "--sheet"}, 1, "a sprite sheet is a PNG picture"},
        {{"render", "demo.vkp", "0", "a.gif", "--background", "256"}, 1, "0 to 255, not 256"},
        {{"render", "demo.vkp", "0", "a.gif", "--fps", "0"}, 1, "1 to 100 frames a second, not 0"},
        {{"render", "demo.vkp", "0", "a.png", "--sheet", "--columns", "0"}, 1, "--columns must be 1 or more"},
        {{"render", "demo.vkp", "missing.txt", "a.gif"}, 1, "missing.txt"},
        {{"render", "demo.vkp", "0", "a.png", "--columns", "2"}, 2, "--columns goes with --sheet"},
        {{"render", "demo.vkp", "0", "a.gif", "--scale", "x"}, 2, "--scale must be a decimal number"},
        {{"render", "demo.vkp", "0-", "a.gif"}, 2, "FRAMES must be a decimal number"},
    };
    for (const auto& c : cases) {
        const test::ToolResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << testing::PrintToString(c.args) << r.err;
        EXPECT_EQ(Snapshot(), before) << testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace vkp
