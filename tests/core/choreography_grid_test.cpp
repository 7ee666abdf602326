#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "document/choreography_grid.h"
#include "base/vkp_format.h"

namespace vkp {
namespace {

// A payload of the given 16-bit values, little-endian, padded to whole words.
std::vector<std::uint8_t> Payload(const std::vector<std::int16_t>& values)
{
    std::vector<std::uint8_t> bytes;
    for (const std::int16_t v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF));
    }
    if (bytes.size() % 4) bytes.resize(bytes.size() + 2, 0);
    return bytes;
}

// The values 1, 2, 3, ... count long.
std::vector<std::int16_t> Counting(int count)
{
    std::vector<std::int16_t> v;
    for (int i = 1; i <= count; ++i) v.push_back(static_cast<std::int16_t>(i));
    return v;
}

// The full payload a record of this size carries: (size / 4 - 7) words.
std::vector<std::uint8_t> FullPayload(std::int32_t size)
{
    return Payload(Counting(static_cast<int>(2 * ChoreographyPayloadWords(size))));
}

ChoreographyHeader Record(std::int32_t size, std::int32_t columns)
{
    ChoreographyHeader h;
    h.size = size;
    h.columns = columns;
    return h;
}

TEST(ChoreographyGrid, RowCountsFollowTheSizeAndColumns)
{
    const std::vector<std::string> none;
    const struct {
        std::int32_t size, columns;
        std::vector<std::string> rows;
    } cases[] = {
        // n = 16: four rows of four, the first sixteen values in order.
        {120, 4, {"   1   2   3   4", "   5   6   7   8", "   9  10  11  12", "  13  14  15  16"}},
        // n = 11: two rows of five, the eleventh value left out.
        {100, 5, {"   1   2   3   4   5", "   6   7   8   9  10"}},
        // n = 1 and 2 in a single column.
        {60, 1, {"   1"}},
        {64, 1, {"   1", "   2"}},
        // n from -7 to -1 with positive columns: nothing.
        {28, 1, none},
        {28, 3, none},
        {55, 2, none},
        {56, 1, none},  // n = 0
        // More columns than values: no full row.
        {72, 5, none},  // n = 4
        // A negative column count takes no values; a negative n still gives rows.
        {28, -2, {"", "", ""}},  // n = -7
        {0, -1, std::vector<std::string>(14, "")},  // n = -14
        {120, -4, none},  // n = 16 over -4
        {28, INT_MIN, none},
        // Decided: columns 0 and a negative size give an empty grid.
        {120, 0, none},
        {0, 0, none},
        {-4, -1, none},
        {-1, 1, none},
        {INT_MIN, -1, none},
        {INT_MIN, 1, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", columns " + std::to_string(c.columns));
        EXPECT_EQ(ChoreographyGridRows(Record(c.size, c.columns), FullPayload(c.size)), c.rows);
    }
}

TEST(ChoreographyGrid, ValuesAreSignedLowHalfFirstInFourCharacters)
{
    // Words 0x00020001 and 0xFFF4FC18 read as 1, 2, -1000, -12.
    const std::vector<std::uint8_t> words = {0x01, 0x00, 0x02, 0x00, 0x18, 0xFC, 0xF4, 0xFF};
    EXPECT_EQ(ChoreographyGridRows(Record(72, 4), words), std::vector<std::string>{"   1   2-1000 -12"});

    const struct {
        std::vector<std::int16_t> values;
        const char* row;
    } cases[] = {
        {{7, -12}, "   7 -12"},
        {{100, -1000}, " 100-1000"},
        {{1234, -100}, "1234-100"},
        {{32767, -32768}, "32767-32768"},
        {{0, -1}, "   0  -1"},
    };
    for (const auto& c : cases) {
        // size 64: n = 2, one row of two.
        EXPECT_EQ(ChoreographyGridRows(Record(64, 2), Payload(c.values)), std::vector<std::string>{c.row});
    }
}

TEST(ChoreographyGrid, LongRowsAreNeverCut)
{
    // size 176: n = 30, one row of thirty values, 120 characters or more.
    std::vector<std::int16_t> values(30, -1000);
    const auto rows = ChoreographyGridRows(Record(176, 30), Payload(values));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), 150u);
    EXPECT_EQ(rows[0].substr(0, 10), "-1000-1000");
}

TEST(ChoreographyGrid, NoValueOutsideThePayloadIsRead)
{
    // A header that promises far more than the payload handed over: the grid
    // ends before the first row the payload cannot fill.
    EXPECT_EQ(ChoreographyGridRows(Record(INT_MAX, 1), Payload({5, 6})),
              (std::vector<std::string>{"   5", "   6"}));
    EXPECT_EQ(ChoreographyGridRows(Record(INT_MAX, 3), Payload({1, 2, 3, 4})),
              std::vector<std::string>{"   1   2   3"});
    EXPECT_TRUE(ChoreographyGridRows(Record(120, 4), {}).empty());
    // A negative column count reads nothing, even from an empty payload.
    EXPECT_EQ(ChoreographyGridRows(Record(28, -2), {}).size(), 3u);
}

}  // namespace
}  // namespace vkp
