// The editor's questions without the windows: when "Keep indices / Map by
// colour / Cancel" is asked and what each answer does, for one picture and
// for an Import All; when the anchor question is asked, its words, and that
// its answer is remembered.
#include <gtest/gtest.h>

#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/cell_files.h"
#include "document/document_state.h"
#include "document/export_name.h"
#include "document/import_all.h"
#include "document/picture_questions.h"
#include "document/edit_builders.h"
#include "image/palette.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The 4 x 1 picture {39, 20, 16, 17} (each colour held once by the built-in
// palette) stored reordered: indices {3, 2, 1, 0} over a 4-entry palette.
Bytes ReorderedFile(Rgb lastColour)
{
    // The palette holds the colours of 17, 16 and 20 and then lastColour, so pixels 3, 2, 1, 0
    // show lastColour, 20, 16, 17. With the colour of 39 as the last one the picture can be mapped
    // in full; with {1, 2, 3} its first pixel has a colour the built-in palette lacks.
    const test::Picture p{4, 1, {3, 2, 1, 0}};
    std::vector<std::array<std::uint8_t, 3>> colours;
    for (const int i : {17, 16, 20}) {
        const Rgb c = BuiltInColour(static_cast<std::uint8_t>(i));
        colours.push_back({c.red, c.green, c.blue});
    }
    colours.push_back({lastColour.red, lastColour.green, lastColour.blue});
    return test::BitmapFileWithColours(p, colours);
}

Bytes Row(const Picture& p)
{
    // Row 0 is the whole picture here. It is copied out because callers also pass a temporary
    // picture, which a view would not outlive.
    const auto row = p.rows.Row(0);
    return Bytes(row.begin(), row.end());
}

class PictureQuestionsTest : public ::testing::Test {
protected:
    // Three cells with the same 4 x 1 picture, of which only cell 1 is used by a frame. The anchor
    // test needs both kinds of cell, and the Import All test needs the pixels to match the
    // reordered picture once mapped.
    void SetUp() override
    {
        test::VkpBuilder b;
        for (std::int32_t id = 0; id < 3; ++id) {
            const Bytes bytes =
                EncodePackedCell(PackCell(test::BitmapFileOf(test::Picture{4, 1, {39, 20, 16, 17}}), id, 0));
            b.AddCell(DecodeCellHeader(bytes.data()), Bytes(bytes.begin() + CellHeader::kSize, bytes.end()));
        }
        FrameRecord frame;
        frame.cell = 1;
        b.AddFrame(frame);
        test::WriteFile(path, b.Build());
        doc.OpenDocument(path);
    }

    test::TempDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    fs::path path = dir / "q.vkp";
    DocumentState doc;
};

TEST_F(PictureQuestionsTest, KeepOrMapIsAskedOnlyWhenEveryColourIsHeldAndEachAnswerDoesItsPart)
{
    const fs::path reordered = dir / "reordered.bmp";
    test::WriteFile(reordered, ReorderedFile(BuiltInColour(39)));
    const fs::path lacking = dir / "lacking.bmp";
    test::WriteFile(lacking, ReorderedFile({1, 2, 3}));
    const fs::path own = dir / "own.bmp";
    test::WriteFile(own, UnpackCellToBitmap(doc.index.cells[0], doc.ReadCellData(0)));

    // The reordered file has foreign indices whose colours are all held, so there is a choice to
    // offer. The lacking one has a colour that cannot be mapped, and the editor's own bitmap has
    // no foreign index at all.
    EXPECT_TRUE(AsksKeepOrMap(ReadPictureFile(doc.Io(), reordered).picture.note));
    EXPECT_FALSE(AsksKeepOrMap(ReadPictureFile(doc.Io(), lacking).picture.note));
    EXPECT_FALSE(AsksKeepOrMap(ReadPictureFile(doc.Io(), own).picture.note));
    EXPECT_NE(KeepOrMapQuestion("reordered.bmp").find("reordered.bmp has a palette unlike the built-in one"),
              std::string::npos);

    const struct {
        KeepOrMap answer;
        std::optional<Bytes> indices;  // nothing: the command ends
    } answers[] = {
        {KeepOrMap::KeepIndices, Bytes{3, 2, 1, 0}},
        {KeepOrMap::MapByColour, Bytes{39, 20, 16, 17}},
        {KeepOrMap::Cancel, std::nullopt},
    };
    for (const auto& a : answers) {
        const std::optional<PaletteColours> how = ColoursAfter(a.answer);
        // Ends the test on a mismatch, so that a.indices below is not read when it is empty.
        ASSERT_EQ(how.has_value(), a.indices.has_value());
        if (!how) continue;
        // Read afresh for each answer, because the mapping changes the picture in place. Index 3
        // has the colour of 39 and becomes 39 when mapped, and stays 3 when the indices are kept.
        PictureFileRead read = ReadPictureFile(doc.Io(), reordered);
        MapPictureColours(read.picture, *how);
        EXPECT_EQ(Row(read.picture), *a.indices);
        // The lacking picture keeps its indices whatever the answer.
        PictureReadOptions options;
        // Mapping by colour must not fail here, though plain ByColour refuses a picture with a
        // colour not held. The answer therefore has to stand for a way that leaves such a picture
        // as it is.
        options.paletteColours = *how;
        EXPECT_EQ(Row(ReadPictureFile(doc.Io(), lacking, options).picture), (Bytes{3, 2, 1, 0}));
    }
}

TEST_F(PictureQuestionsTest, ImportAllAsksOnceForEveryPictureAndMapsThoseItCan)
{
    const fs::path base = dir / "out" / "pic";
    fs::create_directory(dir / "out");
    ExtractAll(doc, base.string() + ".bmp", {});
    // Replaces the three exported files under the very names the import looks for. The pictures
    // for cells 0 and 2 can be mapped in full, the one for cell 1 cannot.
    test::WriteFile(ExportFileName(base, 0), ReorderedFile(BuiltInColour(39)));
    test::WriteFile(ExportFileName(base, 1), ReorderedFile({1, 2, 3}));
    test::WriteFile(ExportFileName(base, 2), ReorderedFile(BuiltInColour(39)));

    // With the indices kept, 3, 2, 1, 0 differs from every cell's 39, 20, 16, 17, so all three
    // would change. Only two pictures are worth asking about, as cell 1's could not be mapped
    // anyway.
    const ImportPlan kept = PlanImportAll(doc, base);
    ASSERT_EQ(kept.changes.size(), 3u);
    EXPECT_EQ(PicturesToAskAbout(kept), 2);

    PictureReadOptions options;
    options.paletteColours = *ColoursAfter(KeepOrMap::MapByColour);
    const ImportPlan mapped = PlanImportAll(doc, base, options);
    EXPECT_TRUE(mapped.problems.empty());
    // Mapped by colour, cells 0 and 2 get their own pixels back: only the
    // picture with a colour the built-in palette lacks changes its cell.
    ASSERT_EQ(mapped.changes.size(), 1u);
    EXPECT_EQ(mapped.changes[0].cell, 1);
    EXPECT_EQ(PicturesToAskAbout(mapped), 0);
}

TEST_F(PictureQuestionsTest, TheAnchorQuestionIsAskedOnceAndOnlyForAFrameThatWouldMove)
{
    // Builds the edit that would give the cell a w x h picture filled with index 39. The edits are
    // not applied in this test, so every size is measured against the 4 x 1 cell of the archive.
    const auto packed = [&](std::int32_t w, std::int32_t h, int cell) {
        test::Picture p{w, h, Bytes(static_cast<std::size_t>(w * h), 39)};
        return ReplaceCellEdit(doc, cell, PackCell(test::BitmapFileOf(p), cell, 0));
    };
    // 8 x 7 against 4 x 1 is 4 x 6 larger, and 2 x 1 is 2 x 0 smaller. 2 x 3 is narrower but
    // taller, so neither word fits and the question gives both sizes instead.
    const struct {
        DocumentEdit edit;
        bool asks;
        std::string question;
    } cases[] = {
        {packed(8, 7, 1), true, "The picture is 4 x 6 pixels larger: keep the sprite's bottom centre where it was"},
        {packed(2, 1, 1), true, "The picture is 2 x 0 pixels smaller"},
        {packed(2, 3, 1), true, "The picture is 2 x 3 pixels where the cell was 4 x 1"},
        {packed(3, 1, 1), false, ""},  // no anchor would move its frame
        {packed(9, 9, 0), false, ""},  // no frame uses cell 0
        {EmptyCellEdit(doc, 1), false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AsksAnchor(doc, c.edit), c.asks);
        if (c.asks) {
            // Searching backwards from position 0 can match only at the start, so this checks how
            // the question begins and leaves the rest of its text open.
            EXPECT_EQ(AnchorQuestion(doc, c.edit).rfind(c.question, 0), 0u) << AnchorQuestion(doc, c.edit);
        }
    }

    // The order of these calls matters. Cancelling remembers nothing, so the same edit is asked
    // about again, and Centre is then kept. The next edit gets Centre without a call to its
    // callback, which would have cancelled. For case 4 the result is None despite the remembered
    // answer, since no frame uses that cell. That leaves two questions in all.
    std::optional<Anchor> remembered;
    int asked = 0;
    const auto cancel = [&](const std::string&) { ++asked; return std::optional<Anchor>(); };
    const auto centre = [&](const std::string&) { ++asked; return std::optional<Anchor>(Anchor::Centre); };
    EXPECT_FALSE(AnchorFor(doc, cases[0].edit, remembered, cancel).has_value());
    EXPECT_FALSE(remembered.has_value());
    EXPECT_TRUE(AnchorFor(doc, cases[0].edit, remembered, centre) == Anchor::Centre);
    EXPECT_TRUE(AnchorFor(doc, cases[1].edit, remembered, cancel) == Anchor::Centre);
    EXPECT_TRUE(AnchorFor(doc, cases[4].edit, remembered, cancel) == Anchor::None);
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace vkp
