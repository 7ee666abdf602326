/*
 * Builds the small indexed pictures of the demo archive and wraps each as a bitmap file in memory.
 * Five are drawn as text, which Drawn checks and Colour turns into palette indices; the coin and
 * the ground are computed pixel by pixel. All of them store their pixels without padding, top row
 * first, and DemoBitmapFile reverses the rows and adds the padding a bitmap needs. Nothing here
 * depends on time, chance or shared state, so repeated calls give equal pictures.
 */
#include "examples/demo_pictures.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "image/bitmap_header.h"

namespace vkp {
namespace {

// Palette indices the pictures use.
constexpr std::uint8_t kBackground = 0;
constexpr std::uint8_t kBlack = 39;
constexpr std::uint8_t kWhite = 255;
constexpr std::uint8_t kGrey = 28;
constexpr std::uint8_t kSkin = 44;
constexpr std::uint8_t kHair = 58;
constexpr std::uint8_t kShirt = 205;
constexpr std::uint8_t kTrousers = 168;
constexpr std::uint8_t kBrown = 57;
constexpr std::uint8_t kDarkBrown = 60;
// The three golds have no letter in Colour; Coin uses them directly.
constexpr std::uint8_t kGold = 133;
constexpr std::uint8_t kLightGold = 128;
constexpr std::uint8_t kDarkGold = 137;
constexpr std::uint8_t kGreen = 241;
constexpr std::uint8_t kLightGreen = 240;
constexpr std::uint8_t kDarkGreen = 242;
constexpr std::uint8_t kRed = 250;
constexpr std::uint8_t kDarkRed = 252;
constexpr std::uint8_t kPink = 72;
constexpr std::uint8_t kYellow = 16;
constexpr std::uint8_t kOrange = 17;

std::uint8_t Colour(char c)
{
    // Case matters: 'n' and 'N' are two different browns. A letter not listed throws instead of
    // becoming background, so a slip in a drawing stops the build of the archive rather than
    // leaving a hole in the picture.
    switch (c) {
    case '.': return kBackground;
    case 'k': return kBlack;
    case 'w': return kWhite;
    case 'e': return kGrey;
    case 's': return kSkin;
    case 'h': return kHair;
    case 'b': return kShirt;
    case 'd': return kTrousers;
    case 'n': return kBrown;
    case 'N': return kDarkBrown;
    case 'g': return kGreen;
    case 'G': return kLightGreen;
    case 'q': return kDarkGreen;
    case 'r': return kRed;
    case 'R': return kDarkRed;
    case 'p': return kPink;
    case 'a': return kYellow;
    case 'A': return kOrange;
    default: throw std::logic_error(std::string("demo picture: no colour for '") + c + "'");
    }
}

// A picture drawn as text, one string per row, top row first.
DemoPicture Drawn(std::string name, std::initializer_list<std::string_view> rows)
{
    DemoPicture p;
    p.name = std::move(name);
    p.height = static_cast<std::int32_t>(rows.size());
    // The first row sets the width that the others are checked against, so the list must hold at
    // least one row.
    p.width = static_cast<std::int32_t>(rows.begin()->size());
    for (const std::string_view row : rows) {
        if (static_cast<std::int32_t>(row.size()) != p.width)
            throw std::logic_error("demo picture " + p.name + ": rows of different widths");
        for (const char c : row) p.pixels.push_back(Colour(c));
    }
    return p;
}

// The one demo picture with border lines made only of background: its first and last columns are
// all dots. Trimming it for index 0 takes 12 x 20 down to 10 x 20, while the other six pictures
// count as tight.
DemoPicture Figure()
{
    return Drawn("figure", {
                               "....hhhh....",
                               "...hhhhhh...",
                               "...hsssss...",
                               "...sksskss..",
                               "...sssssss..",
                               "....srrs....",
                               ".....ss.....",
                               "..bbbbbbbb..",
                               ".bbbbbbbbbb.",
                               ".sbbbbbbbbs.",
                               ".sbbbbbbbbs.",
                               ".s.bbbbbb.s.",
                               "...bbbbbb...",
                               "...dddddd...",
                               "...dd..dd...",
                               "...dd..dd...",
                               "...dd..dd...",
                               "...dd..dd...",
                               "..nnn..nnn..",
                               "..nnn..nnn..",
                           });
}

// A coin of 12 x 12: a dark rim, a gold face with a light spot to the top
// left, and an upright mark in the middle.
DemoPicture Coin()
{
    DemoPicture p;
    p.name = "coin";
    p.width = 12;
    p.height = 12;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Twice the distance from the centre, squared, in whole numbers.
            const int dx = 2 * x + 1 - p.width;
            const int dy = 2 * y + 1 - p.height;
            // The doubled coordinates put the centre between pixels without fractions, so d is
            // four times the squared distance and radius r is tested as (2r) squared. Pixel (0, 0)
            // has dx = dy = -11 and d = 242, above 144, so it stays background; (0, 5) has 121 + 1
            // = 122 and falls on the rim; (3, 3) has 50, within 64, and belongs to the face.
            const int d = dx * dx + dy * dy;
            // The same measure around the point (4, 4), for the light spot. The spot is tested
            // before the upright mark and wins where they overlap: at (5, 3) the sum is 9 + 1 =
            // 10, so that pixel is light although it lies in the mark's range.
            const int lx = 2 * x + 1 - 8;
            const int ly = 2 * y + 1 - 8;
            std::uint8_t c = kBackground;
            if (d <= 8 * 8)
                c = lx * lx + ly * ly <= 10 ? kLightGold : (x >= 5 && x <= 6 && y >= 3 && y <= 8) ? kDarkGold : kGold;
            else if (d <= 12 * 12)
                c = kDarkGold;
            p.pixels.push_back(c);
        }
    }
    return p;
}

// An odd width of 15: half of it rounds down to 7, which is why the tree's frame in the demo
// archive stands at x = -7.
DemoPicture Tree()
{
    return Drawn("tree", {
                             ".......G.......",
                             "......GGg......",
                             ".....GGGgg.....",
                             "....GGGgggg....",
                             "...GGGggggqq...",
                             "....GGgggqq....",
                             "...GGggggggqq..",
                             "..GGGgggggggqq.",
                             ".GGGggggggggqqq",
                             "...GGggggggqq..",
                             "..GGgggggggqqq.",
                             ".GGgggggggggqqq",
                             "GGggggggggggqqq",
                             "..qqqqnnNqqqq..",
                             "......nnN......",
                             "......nnN......",
                             "......nnN......",
                             "......nnN......",
                             ".....nnnNN.....",
                             "....nnnnNNN....",
                         });
}

DemoPicture Heart()
{
    return Drawn("heart", {
                              ".rrr...rrr.",
                              "rpprr.rrrrr",
                              "rpprrrrrrrr",
                              "rrrrrrrrrrr",
                              "rrrrrrrrrrR",
                              ".rrrrrrrrR.",
                              "..rrrrrrR..",
                              "...rrrrR...",
                              "....rrR....",
                              ".....R.....",
                          });
}

DemoPicture Star()
{
    return Drawn("star", {
                             "......a......",
                             "......a......",
                             ".....aaa.....",
                             ".....aAa.....",
                             "aaaaaaAaaaaaa",
                             ".aaaaaAaaaaa.",
                             "..aaaaAaaaa..",
                             "...aaaAaaa...",
                             "...aaaaaaa...",
                             "..aaaa.aaaa..",
                             "..aaA...Aaa..",
                             ".aA.......Aa.",
                             ".A.........A.",
                         });
}

// The pole fills columns 0 and 1, so the demo frame at x = -1 puts the origin between them;
// centring the picture would put it in the cloth instead.
DemoPicture Flag()
{
    return Drawn("flag", {
                             "kk......................",
                             "eerrrrrrrrrrrrrrrrrrrr..",
                             "eerrrrrrrrrrrrrrrrrrrrr.",
                             "eewwwwwwwwwwwwwwwwwwwwww",
                             "eewwwwwwwwwwwwwwwwwwwww.",
                             "eerrrrrrrrrrrrrrrrrrrr..",
                             "eerrrrrrrrrrrrrrrrrrrrr.",
                             "eewwwwwwwwwwwwwwwwwwwwww",
                             "eewwwwwwwwwwwwwwwwwwwww.",
                             "ee......................",
                             "ee......................",
                             "ee......................",
                             "ee......................",
                             "nnnn....................",
                         });
}

// A strip of ground 160 pixels wide: tufts of grass, a band of grass with
// a few flowers, and earth with stones. Its long runs need more than one
// packet per run.
DemoPicture Ground()
{
    DemoPicture p;
    p.name = "ground";
    p.width = 160;
    p.height = 6;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Brown earth is the default; it remains in rows 3 to 5 wherever no stone falls.
            std::uint8_t c = kBrown;
            // The order of the tests in row 1 settles overlaps: x = 135 fits both the yellow and
            // the light green rule and becomes yellow. In the earth, stones repeat every 37 pixels
            // and shift from row to row: they start at x = 24 in row 3, 32 in row 4 and 3 in row
            // 5.
            if (y == 0)
                c = (x * 7) % 5 == 0 ? kLightGreen : kBackground;
            else if (y == 1)
                c = x % 23 == 5 ? kRed : x % 31 == 11 ? kYellow : x % 9 == 0 ? kLightGreen : kGreen;
            else if (y == 2)
                c = kGreen;
            else if ((x * 13 + y * 7) % 37 == 0)
                c = kGrey;
            p.pixels.push_back(c);
        }
    }
    return p;
}

}  // namespace

// The order is part of the contract with the demo archive, which pairs its flags with the pictures
// by index and names cells by number in its frames. A picture added here needs a flags entry
// there, or building the archive throws; one inserted before others also shifts their cell
// numbers.
std::vector<DemoPicture> DemoPictures()
{
    std::vector<DemoPicture> pictures;
    pictures.push_back(Figure());
    pictures.push_back(Coin());
    pictures.push_back(Tree());
    pictures.push_back(Heart());
    pictures.push_back(Star());
    pictures.push_back(Flag());
    pictures.push_back(Ground());
    return pictures;
}

std::vector<std::uint8_t> DemoBitmapFile(const DemoPicture& picture)
{
    const std::size_t width = static_cast<std::size_t>(picture.width);
    const std::size_t height = static_cast<std::size_t>(picture.height);
    // Bitmap rows are padded to a multiple of four bytes: the heart, 11 wide, takes 12 bytes per
    // row. The padding is never written below and stays zero from the vector's fill.
    const std::size_t stride = BitmapStride(width);
    std::vector<std::uint8_t> file(BitmapFileSize(width, height), 0);
    WriteBitmapHeader(picture.width, picture.height, std::span(file).first<kBitmapPrefixSize>());
    // The file stores the bottom row first.
    for (std::size_t r = 0; r < height; ++r) {
        // The source steps by width, the file by stride. For the heart, r = 0 reads pixels 99 to
        // 109, its tenth and lowest row. The picture must hold width * height pixels, which is not
        // checked here.
        const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>((height - 1 - r) * width);
        std::copy(row, row + static_cast<std::ptrdiff_t>(width),
                  file.begin() + static_cast<std::ptrdiff_t>(kBitmapPrefixSize + r * stride));
    }
    return file;
}

}  // namespace vkp
