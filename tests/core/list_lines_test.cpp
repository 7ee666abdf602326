/*
 * Checks the text lines that list cells, frames and choreography records. Hand-written lines fix
 * the columns first, then random records are compared with what snprintf gives for the same
 * formats. Column widths are minimums: a value too wide for its column is printed in full and
 * pushes the rest of the line to the right.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "document/list_lines.h"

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
    // The column widths 5, 6, 6, 8 and 9 with four spaces between them make 38.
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

    // The value -12345 takes six characters in a column of four, and -1 in hex takes eight, so the
    // line grows and no digit is lost.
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
    // As an unsigned 32-bit number -1 is FFFFFFFF, eight digits in a column of six, so the line
    // becomes 42 long.
    c.opaque[1] = -1;
    EXPECT_EQ(FormatChoreographyLine(c), "  2   120      1F FFFFFFFF  -4   5 600   4");
}

// The lines are built by hand; they must read exactly as the printf formats
// of the lists would, for values of every size and sign.
TEST(ListLines, MatchPrintfForAnyValues)
{
    std::mt19937 rng(7);
    const auto value = [&rng] {
        const int bits = static_cast<int>(rng() % 33);  // 0..32 significant bits
        // Drawing the bit count first makes short values as common as long ones, so both padding
        // and overflowing columns are tried. Zero bits needs its own case, because shifting a
        // 32-bit value by 32 is undefined. A third of the values are negated in unsigned
        // arithmetic, where 1 becomes FFFFFFFF and so -1.
        const std::uint32_t v = bits == 0 ? 0u : static_cast<std::uint32_t>(rng()) >> (32 - bits);
        return static_cast<std::int32_t>(rng() % 3 == 0 ? 0u - v : v);
    };
    const auto viaPrintf = [](const char* format, auto... args) {
        // The longest line has ten fields of at most 11 characters and nine spaces, 119 in all, so
        // snprintf never cuts it.
        char buf[256];
        std::snprintf(buf, sizeof buf, format, args...);
        return std::string(buf);
    };
    // The X conversion takes an unsigned argument, so negative values are converted before they
    // pass through the variable arguments.
    const auto hex = [](std::int32_t v) { return static_cast<unsigned>(v); };
    for (int i = 0; i < 2000; ++i) {
        const CellHeader c{value(), value(), value(), value(), value()};
        ASSERT_EQ(FormatCellLine(c), viaPrintf("%5d %6d %6d %8d %9X", c.id, c.size, c.width, c.height, hex(c.flags)));

        FrameRecord f;
        f.id = value();
        for (auto& o : f.opaque) o = value();
        f.cell = value();
        f.x = value();
        f.y = value();
        f.trailing = value();
        // Only opaque[2], opaque[3] and trailing are shown in hex here; in choreography lines it
        // is opaque[0] and opaque[1].
        ASSERT_EQ(FormatFrameLine(f), viaPrintf("%4d %3d %3d %10X %10X %3d %5d %4d %4d %4X", f.id, f.opaque[0], f.opaque[1],
                                             hex(f.opaque[2]), hex(f.opaque[3]), f.opaque[4], f.cell, f.x, f.y,
                                             hex(f.trailing)));

        ChoreographyHeader r;
        r.id = value();
        r.size = value();
        for (auto& o : r.opaque) o = value();
        r.columns = value();
        ASSERT_EQ(FormatChoreographyLine(r), viaPrintf("%3d %5d %7X %6X %3d %3d %3d %3d", r.id, r.size, hex(r.opaque[0]),
                                                    hex(r.opaque[1]), r.opaque[2], r.opaque[3], r.opaque[4],
                                                    r.columns));
    }
}

}  // namespace
}  // namespace vkp
