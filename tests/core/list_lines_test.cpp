#include <gtest/gtest.h>

#include "archive/list_lines.h"

namespace vkp {
namespace {

TEST(ListLines, CellLinesLineUpUnderTheirHeadings)
{
    const struct {
        CellHeader cell;
        const char* line;
    } cases[] = {
        {{3, 1234, 40, 56, 1}, "    3   1234     40       56         1"},
        {{0, 1, 0, 7, 0}, "    0      1      0        7         0"},
        {{-1, 21, -3, -56, -1}, "   -1     21     -3      -56  FFFFFFFF"},
        {{123456, 12345678, 1, 1, 0x2A}, "123456 12345678      1        1        2A"},
        {{2147483647, -2147483647 - 1, 0, 0, static_cast<std::int32_t>(0x80000000u)},
         "2147483647 -2147483648      0        0  80000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatCellLine(c.cell), c.line);
    EXPECT_EQ(FormatCellLine({3, 1234, 40, 56, 1}).size(), 38u);
}

TEST(ListLines, FrameLinesShowSignedDecimalAndUnsignedHex)
{
    FrameRecord f;
    f.id = 7;
    f.opaque = {1, 2, 0xABC, -1, 3};
    f.cell = 4;
    f.x = -20;
    f.y = 30;
    f.trailing = 255;
    EXPECT_EQ(FormatFrameLine(f), "   7   1   2        ABC   FFFFFFFF   3     4  -20   30   FF");
    EXPECT_EQ(FormatFrameLine(f).size(), 59u);

    f.x = -12345;
    f.trailing = -1;
    EXPECT_EQ(FormatFrameLine(f), "   7   1   2        ABC   FFFFFFFF   3     4 -12345   30 FFFFFFFF");
}

TEST(ListLines, ChoreographyLines)
{
    ChoreographyHeader c;
    c.id = 2;
    c.size = 120;
    c.opaque = {0x1F, 0xFFFF, -4, 5, 600};
    c.columns = 4;
    EXPECT_EQ(FormatChoreographyLine(c), "  2   120      1F   FFFF  -4   5 600   4");
    EXPECT_EQ(FormatChoreographyLine(c).size(), 40u);
    c.opaque[1] = -1;
    EXPECT_EQ(FormatChoreographyLine(c), "  2   120      1F FFFFFFFF  -4   5 600   4");
}

}  // namespace
}  // namespace vkp
