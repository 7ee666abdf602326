// Indexed pictures taken by colour: a palette that a paint program reordered,
// cut down or filled with colours of its own, in 8-bit bitmaps and in PNGs
// of every indexed depth, against each way of taking the indices.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "bitmap_fixture.h"
#include "codec/cell_codec.h"
#include "image/colour_match.h"
#include "image/palette.h"
#include "image/palette_mapping.h"
#include "image/picture_file.h"
#include "png_fixture.h"

namespace vkp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Colours = std::vector<Rgb>;

Colours BuiltIn(std::size_t entries)
{
    Colours colours;
    for (std::size_t i = 0; i < entries; ++i) colours.push_back(BuiltInColour(static_cast<std::uint8_t>(i)));
    return colours;
}

// A file's palette: the built-in colours at the indices given.
Colours BuiltInAt(std::initializer_list<int> indices)
{
    Colours colours;
    for (const int i : indices) colours.push_back(BuiltInColour(static_cast<std::uint8_t>(i)));
    return colours;
}

// The built-in palette holds index i's colour nowhere else.
bool UniqueColour(int i)
{
    for (int k = 0; k < 256; ++k)
        if (k != i && BuiltInColour(static_cast<std::uint8_t>(k)) == BuiltInColour(static_cast<std::uint8_t>(i)))
            return false;
    return true;
}

// The picture file of width x height indices (top row first) with palette,
// as an 8-bit bitmap (depth 0) or an indexed PNG of the depth.
Bytes PictureFile(std::int32_t width, const Bytes& indices, const Colours& palette, int depth)
{
    const auto height = static_cast<std::int32_t>(indices.size()) / width;
    if (depth == 0) {
        test::Picture p{width, height, {}};
        for (std::int32_t r = height - 1; r >= 0; --r)  // bottom row first
            p.pixels.insert(p.pixels.end(), indices.begin() + r * width, indices.begin() + (r + 1) * width);
        std::vector<std::array<std::uint8_t, 3>> colours;
        for (const Rgb& c : palette) colours.push_back({c.red, c.green, c.blue});
        return test::BitmapFileWithColours(p, colours);
    }
    test::PngRecipe recipe;
    recipe.width = static_cast<std::uint32_t>(width);
    recipe.height = static_cast<std::uint32_t>(height);
    recipe.depth = static_cast<std::uint8_t>(depth);
    for (const Rgb& c : palette) recipe.palette.push_back({c.red, c.green, c.blue});
    recipe.samples = indices;
    return test::MakePng(recipe);
}

// The picture's indices, top row first.
Bytes TopFirst(const Picture& picture)
{
    Bytes out;
    for (std::int32_t top = 0; top < picture.rows.height; ++top) {
        const auto row = picture.rows.Row(picture.rows.height - 1 - top);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Distinct indices that change.
int Changed(const Bytes& from, const Bytes& to)
{
    std::set<std::uint8_t> changed;
    for (std::size_t k = 0; k < from.size(); ++k)
        if (from[k] != to[k]) changed.insert(from[k]);
    return static_cast<int>(changed.size());
}

struct Case {
    const char* name;
    int depth;  // 0: 8-bit bitmap
    Colours palette;
    Bytes indices;  // one row
    PaletteColours how;
    Bytes expected;                    // empty: refused
    std::vector<std::string> refusal;  // what the refusal names
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    // The same palette: nothing changes, duplicate colours included.
    for (const int depth : {0, 8})
        cases.push_back({"same palette", depth, BuiltIn(256), {0, 3, 7, 39, 112, 160, 255}, PaletteColours::ByColour,
                         {0, 3, 7, 39, 112, 160, 255}, {}});
    // Unused entries dropped and the rest reordered, at every depth.
    const Bytes targets = {39, 20, 16, 17, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51};
    for (const int depth : {0, 1, 2, 4, 8}) {
        const std::size_t n = depth == 0 || depth == 8 ? 16 : std::size_t{1} << depth;
        Colours palette;
        Bytes indices;
        Bytes expected;
        for (std::size_t k = 0; k < n; ++k) {
            palette.push_back(BuiltInColour(targets[n - 1 - k]));  // reordered
            indices.push_back(static_cast<std::uint8_t>(k));
            expected.push_back(targets[n - 1 - k]);
        }
        for (const PaletteColours how : {PaletteColours::ByColour, PaletteColours::ByColourWhereHeld,
                                         PaletteColours::Nearest})
            cases.push_back({"dropped and reordered", depth, palette, indices, how, expected, {}});
    }
    // Colours the built-in palette holds more than once (#FF00FF at 1..15,
    // #E3E3FB at 112 and 160): the picture's own index when it is one of
    // them, else the lowest; and a picture's palette holding one colour twice.
    {
        Colours palette = BuiltIn(256);
        palette[40] = BuiltInColour(5);
        palette[41] = BuiltInColour(160);
        palette[30] = BuiltInColour(20);
        cases.push_back({"colour twice", 0, palette, {5, 40, 160, 41, 20, 30}, PaletteColours::ByColour,
                         {5, 1, 160, 112, 20, 20}, {}});
    }
    // Colours the built-in palette lacks: refused by colour, naming three of
    // four; the nearest taken otherwise; kept where held only if all are.
    {
        const Colours palette = {BuiltInColour(39), {1, 2, 3}, {250, 1, 1}, {9, 200, 9}, {1, 2, 250}, BuiltInColour(20)};
        const Bytes indices = {0, 1, 2, 3, 4, 5};
        Bytes nearest = {39};
        for (std::size_t k = 1; k < 5; ++k) nearest.push_back(NearestBuiltInIndex(palette[k]));
        nearest.push_back(20);
        for (const int depth : {0, 8}) {
            cases.push_back({"colours not held", depth, palette, indices, PaletteColours::ByColour, {},
                             {"4 colours", "#010203", "#FA0101", "#09C809", "and 1 more"}});
            cases.push_back({"colours not held", depth, palette, indices, PaletteColours::Nearest, nearest, {}});
            cases.push_back({"colours not held", depth, palette, indices, PaletteColours::ByColourWhereHeld, indices, {}});
        }
    }
    // An index the picture's own palette gives no colour.
    cases.push_back({"index beyond the palette", 0, BuiltInAt({39, 20}), {0, 1, 9}, PaletteColours::ByColour, {},
                     {"index 9"}});
    cases.push_back({"index beyond the palette", 0, BuiltInAt({39, 20}), {0, 1, 9}, PaletteColours::Nearest, {},
                     {"index 9"}});
    return cases;
}

// Every index a picture uses is found, wherever it stands: alone in a
// long run of another index, at the end of a row shorter than eight
// pixels or between rows, in a stride with padding that is not looked at.
TEST(PaletteColours, TheIndicesUsedAreFoundWhereverTheyStand)
{
    for (const std::int32_t width : {1, 7, 8, 9, 23, 64}) {
        const std::int32_t height = 5;
        const std::size_t stride = static_cast<std::size_t>(width) + 3;
        Bytes pixels(stride * height, 0);
        for (const std::size_t k : {stride * height - 1, stride - 1}) pixels[k] = 200;  // padding
        int next = 1;
        for (std::int32_t r = 0; r < height; ++r)
            for (std::int32_t c = (r * 5) % width; c < width; c += 9)
                pixels[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(next++);
        const PixelRows rows{width, height, true, stride, pixels};
        std::set<int> expected;  // every pixel looked at one by one
        for (std::int32_t r = 0; r < height; ++r)
            for (const std::uint8_t v : rows.StoredRow(r)) expected.insert(v);
        const UsedIndices used = IndicesUsed(rows);
        std::set<int> found;
        for (int i = 0; i < 256; ++i)
            if (used[static_cast<std::size_t>(i)]) found.insert(i);
        EXPECT_EQ(found, expected) << "width " << width;
    }
}

TEST(PaletteColours, EachWayOfTakingTheIndicesOnEveryKindOfPalette)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(testing::Message() << c.name << ", depth " << c.depth << ", way " << static_cast<int>(c.how));
        const Bytes file = PictureFile(static_cast<std::int32_t>(c.indices.size()), c.indices, c.palette, c.depth);
        // Kept as they stand unless asked.
        EXPECT_EQ(TopFirst(ReadPicture(file)), c.indices);
        PictureReadOptions options;
        options.paletteColours = c.how;
        if (c.expected.empty()) {
            try {
                ReadPicture(file, options);
                ADD_FAILURE() << "not refused";
            } catch (const ColoursNotInPaletteError& e) {
                for (const std::string& named : c.refusal) {
                    EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
                }
            }
            continue;
        }
        const Picture read = ReadPicture(file, options);
        EXPECT_EQ(TopFirst(read), c.expected);
        EXPECT_EQ(read.note.byColour ? read.note.changedIndices : 0, Changed(c.indices, c.expected));
    }
}

TEST(PaletteColours, AReversedPaletteWithMappedIndicesGivesTheOriginalCellBack)
{
    // Extracted, then reversed by a paint program: index v becomes 255 - v
    // and the colour table is turned round, so the picture looks the same.
    std::vector<std::uint8_t> unique;
    for (int i = 0; i < 256; ++i)
        if (UniqueColour(i)) unique.push_back(static_cast<std::uint8_t>(i));
    const std::int32_t width = 23;
    const std::int32_t height = 9;
    Bytes original;
    for (std::int32_t k = 0; k < width * height; ++k) original.push_back(unique[static_cast<std::size_t>(k * 7 % 97) % unique.size()]);
    Bytes reversed;
    for (const std::uint8_t v : original) reversed.push_back(static_cast<std::uint8_t>(255 - v));
    Colours turned = BuiltIn(256);
    std::reverse(turned.begin(), turned.end());

    PixelRows rows{width, height, true, static_cast<std::size_t>(width), original};
    for (const std::int32_t flags : {0, 1}) {
        const Bytes cell = EncodePackedCell(PackCell(rows, 0, flags));
        for (const int depth : {0, 8}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " depth " << depth);
            const Bytes file = PictureFile(width, reversed, turned, depth);
            PictureReadOptions options;
            options.paletteColours = PaletteColours::ByColour;
            const Picture read = ReadPicture(file, options);
            EXPECT_EQ(EncodePackedCell(PackCell(read.rows, 0, flags)), cell);
            EXPECT_NE(EncodePackedCell(PackCell(ReadPicture(file).rows, 0, flags)), cell);
            const std::string note = DescribeColourNote(read.note);
            EXPECT_NE(note.find("taken by colour: " + std::to_string(Changed(reversed, original)) + " indices were changed"),
                      std::string::npos)
                << note;
        }
    }
}

TEST(PaletteColours, TheNoteSaysWhetherEveryColourIsHeld)
{
    // What the editor's question rests on: asked only when mapping by
    // colour would take every pixel.
    const struct {
        Colours palette;
        bool foreign;
        bool held;
    } cases[] = {
        {BuiltIn(256), false, false},
        {BuiltInAt({20, 39, 16}), true, true},
        {{BuiltInColour(39), {1, 2, 3}, BuiltInColour(16)}, true, false},
        {BuiltInAt({20, 39}), true, false},  // index 2 has no colour
    };
    for (const auto& c : cases) {
        const Picture read = ReadPicture(PictureFile(3, {0, 1, 2}, c.palette, 0));
        EXPECT_EQ(read.note.foreignIndices > 0, c.foreign);
        EXPECT_EQ(read.note.coloursHeld, c.held);
    }
}

}  // namespace
}  // namespace vkp
