#include <gtest/gtest.h>

#include <cstdlib>

#include "base/vkp_error.h"
#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "document/cell_bitmap.h"
#include "document/cell_files.h"
#include "document/document_state.h"
#include "document/import_all.h"
#include "document/export_name.h"
#include "image/bitmap_header.h"
#include "image/picture_file.h"
#include "image/png_file.h"
#include "test_support.h"

namespace vkp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

void AddPictureCell(test::VkpBuilder& b, std::int32_t id, const test::Picture& p, std::int32_t flags)
{
    const auto bytes = EncodePackedCell(PackCell(test::BitmapFileOf(p), id, flags));
    CellHeader h = DecodeCellHeader(bytes.data());
    h.id = id;
    b.AddCell(h, Bytes(bytes.begin() + CellHeader::kSize, bytes.end()));
}

// A 4 x 2 row-major cell packed loosely: every pixel a literal of its own,
// which PackCell would never write.
Bytes LooselyPackedCell()
{
    Bytes data = {16, 0, 0, 0, 24, 0, 0, 0};
    for (std::uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8}) data.insert(data.end(), {0x00, v});
    data.push_back(kCellTerminator);
    return data;
}

// The picture as an 8-bit indexed PNG file.
Bytes PngFileOf(const test::Picture& p)
{
    const Bytes bitmap = test::BitmapFileOf(p);
    const Picture read = ReadPicture(bitmap);
    IndexedImage image{read.rows.width, read.rows.height, {}};
    for (std::int32_t top = 0; top < image.height; ++top) {
        const auto row = read.rows.Row(image.height - 1 - top);
        image.indices.insert(image.indices.end(), row.begin(), row.end());
    }
    return EncodePng(image);
}

// Cells: 0 row-major, 1 empty, 2 column-major, 3 loosely packed, 4 with id
// 1234, 5 row-major of odd width.
class ImportAllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::VkpBuilder b;
        AddPictureCell(b, 0, test::RandomPicture(5, 3, 1), 0);
        b.AddEmptyCell(1, 4, 1);
        AddPictureCell(b, 2, test::RandomPicture(7, 9, 2), 1);
        b.AddCell({3, 0, 4, 2, 0}, LooselyPackedCell());
        AddPictureCell(b, 1234, test::RandomPicture(1, 1, 3), 0);
        AddPictureCell(b, 5, test::RandomPicture(13, 6, 4), 0);
        b.AddFrame({});
        archive = dir / "sprites.vkp";
        test::WriteFile(archive, b.Build());
        doc.OpenDocument(archive);
        fs::create_directory(dir / "out");
        ExtractAll(doc, chosen, {});
    }

    fs::path Picture(std::int32_t id, PictureFormat format = PictureFormat::Bmp) const
    {
        return ExportFileName(base, id, format);
    }

    TempDir dir;
    fs::path archive;
    fs::path chosen = dir / "out" / "pic.bmp";  // as Extract All was given it
    fs::path base = dir / "out" / "pic";
    DocumentState doc;
};

TEST_F(ImportAllTest, UntouchedPicturesChangeNothing)
{
    const Bytes before = test::ReadFile(archive);
    const ImportPlan plan = PlanImportAll(doc, base);
    EXPECT_EQ(plan.pictures, 5);
    EXPECT_TRUE(plan.changes.empty());
    EXPECT_TRUE(plan.problems.empty());
    EXPECT_TRUE(plan.edit.Empty());
    EXPECT_FALSE(plan.cancelled);

    // A picture written top-down holds the same pixels.
    const Bytes exported = test::ReadFile(Picture(2));
    const BitmapView view = ReadBitmapHeader(exported);
    test::Picture same{view.width, view.height, {}};
    for (std::int32_t r = 0; r < view.height; ++r)
        same.pixels.insert(same.pixels.end(), view.Row(r).begin(), view.Row(r).end());
    test::WriteFile(Picture(2), test::BitmapFileOf(same, {.topDown = true}));
    EXPECT_TRUE(PlanImportAll(doc, base).edit.Empty());
    EXPECT_EQ(test::ReadFile(archive), before);
}

TEST_F(ImportAllTest, EditedPicturesGiveTheFileChangeImageGivesCellByCell)
{
    // Edited: the row-major and the column-major cell (the latter now a
    // PNG in place of its bitmap), the loosely packed one's neighbour with
    // id 1234, and a picture for the empty cell.
    const struct {
        int cell;
        std::int32_t id;
        test::Picture picture;
        PictureFormat format;
    } edits[] = {
        {0, 0, test::RandomPicture(5, 3, 77), PictureFormat::Bmp},
        {1, 1, test::RandomPicture(3, 8, 78), PictureFormat::Bmp},
        {2, 2, test::RandomPicture(4, 4, 79), PictureFormat::Png},
        {4, 1234, test::RandomPicture(2, 2, 80), PictureFormat::Bmp},
    };
    fs::remove(Picture(2));
    for (const auto& e : edits)
        test::WriteFile(Picture(e.id, e.format),
                        e.format == PictureFormat::Png ? PngFileOf(e.picture) : test::BitmapFileOf(e.picture));

    const fs::path other = dir / "other.vkp";
    fs::copy_file(archive, other);
    {
        DocumentState one;
        one.OpenDocument(other);
        for (const auto& e : edits) ChangeCellImage(one, e.cell, Picture(e.id, e.format));
    }

    std::vector<int> progress;
    const ImportPlan plan = PlanImportAll(doc, base, {}, [&](int done, int count) {
        EXPECT_EQ(count, 6);
        progress.push_back(done);
        return true;
    });
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(plan.problems.empty());
    ASSERT_EQ(plan.changes.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(plan.changes[k].cell, edits[k].cell);
        EXPECT_EQ(plan.changes[k].picture, Picture(edits[k].id, edits[k].format));
    }
    const Bytes before = test::ReadFile(archive);
    const Bytes looseBefore = doc.ReadCellData(3);
    const DocumentEdit inverse = ApplyEdit(doc, plan.edit);
    EXPECT_EQ(test::ReadFile(archive), test::ReadFile(other));
    EXPECT_EQ(doc.ReadCellData(3), looseBefore);  // not edited: its loose bytes stay
    EXPECT_EQ(doc.index.cells[1].flags, 1);       // the empty cell's flags: column-major

    // Once in, the same pictures change nothing more (cell 4 now has id 4,
    // which has no picture); the inverse puts the old bytes back.
    EXPECT_TRUE(PlanImportAll(doc, base).edit.Empty());
    ApplyEdit(doc, inverse);
    EXPECT_EQ(test::ReadFile(archive), before);
}

TEST_F(ImportAllTest, EveryProblemIsGatheredNamingItsFile)
{
    test::WriteFile(Picture(0), Bytes{'n', 'o', 't'});
    Bytes deep = test::BitmapFileOf(test::RandomPicture(4, 4, 5));
    deep[28] = 24;  // 24 bits per pixel
    test::WriteFile(Picture(5), deep);
    test::WriteFile(Picture(2), test::BitmapFileOf(test::RandomPicture(4, 4, 6)));  // fine, and a change
    const ImportPlan plan = PlanImportAll(doc, base);
    ASSERT_EQ(plan.problems.size(), 2u);
    EXPECT_EQ(plan.problems[0].cell, 0);
    EXPECT_EQ(plan.problems[1].cell, 5);
    for (const ImportProblem& p : plan.problems) {
        EXPECT_EQ(p.message.find(p.picture.string()), p.message.rfind(p.picture.string())) << p.message;
        EXPECT_NE(p.message.find(p.picture.string()), std::string::npos) << p.message;
    }
    EXPECT_EQ(plan.changes.size(), 1u);
}

TEST_F(ImportAllTest, TwoCellsWithOneIdAreAProblemOnlyWhenItHasAPicture)
{
    test::VkpBuilder b;
    AddPictureCell(b, 7, test::RandomPicture(3, 3, 1), 0);
    AddPictureCell(b, 8, test::RandomPicture(3, 3, 2), 0);
    AddPictureCell(b, 7, test::RandomPicture(3, 3, 3), 0);
    AddPictureCell(b, 8, test::RandomPicture(3, 3, 4), 0);
    const fs::path twice = dir / "twice.vkp";
    test::WriteFile(twice, b.Build());
    doc.OpenDocument(twice);
    const fs::path base = dir / "t";
    test::WriteFile(dir / "t_007.BMP", test::BitmapFileOf(test::RandomPicture(2, 2, 9)));
    const ImportPlan plan = PlanImportAll(doc, base);
    ASSERT_EQ(plan.problems.size(), 1u);
    EXPECT_EQ(plan.problems[0].cell, 2);
    EXPECT_EQ(plan.problems[0].picture, dir / "t_007.BMP");
    EXPECT_NE(plan.problems[0].message.find("cells 0 and 2"), std::string::npos) << plan.problems[0].message;
}

TEST_F(ImportAllTest, StoppingHalfWayGivesAPartialPlan)
{
    test::WriteFile(Picture(5), test::BitmapFileOf(test::RandomPicture(4, 4, 6)));
    const ImportPlan plan = PlanImportAll(doc, base, {}, [](int done, int) { return done < 3; });
    EXPECT_TRUE(plan.cancelled);
    EXPECT_TRUE(plan.changes.empty());
}

}  // namespace
}  // namespace vkp

namespace vkp {
namespace {

// One pixel changed anywhere, in a picture stored either way up, changes
// its cell, column-major or row-major; the same pixels change nothing.
TEST_F(ImportAllTest, OnePixelChangedAnywhereChangesTheCellEitherWayUp)
{
    const struct {
        int cell;
        test::Picture picture;
    } cells[] = {{2, test::RandomPicture(7, 9, 2)}, {5, test::RandomPicture(13, 6, 4)}};
    for (const auto& c : cells) {
        const fs::path picture = Picture(c.cell);
        const Bytes exported = test::ReadFile(picture);
        for (const bool topDown : {false, true}) {
            test::WriteFile(picture, test::BitmapFileOf(c.picture, {.topDown = topDown}));
            EXPECT_TRUE(PlanImportAll(doc, base).changes.empty()) << c.cell;
            const std::size_t count = c.picture.pixels.size();
            for (const std::size_t at : {std::size_t(0), std::size_t(1), count / 2, count - 2, count - 1}) {
                test::Picture changed = c.picture;
                changed.pixels[at] ^= 1;
                test::WriteFile(picture, test::BitmapFileOf(changed, {.topDown = topDown}));
                const ImportPlan plan = PlanImportAll(doc, base);
                ASSERT_EQ(plan.changes.size(), 1u) << c.cell << " pixel " << at << (topDown ? " top-down" : "");
                EXPECT_EQ(plan.changes[0].cell, c.cell);
            }
        }
        test::WriteFile(picture, exported);
    }
}

// More cells than are looked at together, with a problem of every kind
// among them: the plan, its problems and their sentences are the same
// whatever the number of threads.
TEST(ImportAllThreads, ThePlanIsTheSameOnAnyNumberOfThreads)
{
    TempDir dir;
    test::VkpBuilder b;
    const int count = 600;
    const auto pictureOf = [](int i) {
        return test::RandomPicture(2 + i % 9, 1 + i % 6, static_cast<std::uint32_t>(i));
    };
    for (int i = 0; i < count; ++i) {
        if (i % 11 == 5)
            b.AddEmptyCell(i, 3, i % 2);
        else
            AddPictureCell(b, i == 550 ? 7 : i, pictureOf(i), i % 2);  // cells 7 and 550 share an id
    }
    const fs::path archive = dir / "many.vkp";
    test::WriteFile(archive, b.Build());
    DocumentState doc;
    doc.OpenDocument(archive);
    fs::create_directory(dir / "out");
    ExtractAll(doc, dir / "out" / "p.bmp", {});
    const fs::path base = dir / "out" / "p";
    // Every third picture edited; one for an empty cell; one unreadable, one
    // truecolour, one beside a PNG of the same id.
    for (int i = 0; i < count; i += 3) {
        if (i % 11 == 5) continue;
        test::Picture edited = pictureOf(i);
        edited.pixels[static_cast<std::size_t>(i) % edited.pixels.size()] ^= 1;
        test::WriteFile(ExportFileName(base, i), test::BitmapFileOf(edited));
    }
    test::WriteFile(ExportFileName(base, 5), test::BitmapFileOf(test::RandomPicture(4, 4, 9)));
    test::WriteFile(ExportFileName(base, 100), Bytes{'B', 'M', 1, 2});
    Bytes deep = test::BitmapFileOf(pictureOf(300));
    deep[28] = 24;  // 24 bits per pixel
    test::WriteFile(ExportFileName(base, 300), deep);
    test::WriteFile(ExportFileName(base, 450, PictureFormat::Png), PngFileOf(pictureOf(450)));

    std::vector<ImportPlan> plans;
    for (const char* threads : {"1", "2", "7"}) {
        ::setenv("VKP_THREADS", threads, 1);
        plans.push_back(PlanImportAll(doc, base));
    }
    ::unsetenv("VKP_THREADS");
    const auto cellsOf = [](const ImportPlan& p) {
        std::vector<int> cells;
        for (const ImportChange& c : p.changes) cells.push_back(c.cell);
        return cells;
    };
    const auto problemsOf = [](const ImportPlan& p) {
        std::vector<std::string> told;
        for (const ImportProblem& c : p.problems)
            told.push_back(std::to_string(c.cell) + (c.truecolour ? " truecolour: " : ": ") + c.message);
        return told;
    };
    const std::vector<std::string> problems = problemsOf(plans[0]);
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(problems[0].rfind("100: ", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1].rfind("300 truecolour: ", 0), 0u) << problems[1];
    EXPECT_EQ(problems[2].rfind("450: Both ", 0), 0u) << problems[2];
    EXPECT_NE(problems[3].find("cells 7 and 550"), std::string::npos) << problems[3];
    // The 182 edited pictures of cells that are not empty but those of 300
    // and 450; cell 5; and cell 7, whose picture cell 550 wrote last.
    EXPECT_EQ(plans[0].changes.size(), 182u);
    // The 545 cells that are not empty, and cell 5, less cell 450.
    EXPECT_EQ(plans[0].pictures, 545);
    for (std::size_t k = 1; k < plans.size(); ++k) {
        EXPECT_EQ(cellsOf(plans[k]), cellsOf(plans[0]));
        EXPECT_EQ(plans[k].edit, plans[0].edit);
        EXPECT_EQ(problemsOf(plans[k]), problems);
        EXPECT_EQ(plans[k].pictures, plans[0].pictures);
    }
}

TEST(ImportAll, BaseOfAnExportedPictureCutsTheIdToo)
{
    const struct {
        const char* picked;
        const char* base;
    } cases[] = {
        {"/out/pic_007.BMP", "/out/pic"},     {"/out/pic_1234.bmp", "/out/pic"}, {"/out/pic_-005.BMP", "/out/pic"},
        {"/out/a_b_000.png", "/out/a_b"},     {"/out/pic.bmp", "/out/pic"},      {"/out/pic_07.BMP", "/out/pic_07"},
        {"/out/pic007.BMP", "/out/pic007"},   {"/out/my_123.d/pic", "/out/my_123.d/pic"},
        {"/out/_123.BMP", "/out/_123"},
    };
    for (const auto& c : cases) EXPECT_EQ(BaseOfExportFile(c.picked), std::filesystem::path(c.base)) << c.picked;
}

}  // namespace
}  // namespace vkp
