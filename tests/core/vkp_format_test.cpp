/*
 * Checks the fixed byte layout of the records and the rule that turns a choreography record's size
 * into a number of payload words. Records are encoded, single bytes are compared at their offsets,
 * and the bytes are decoded again, so a mistake made alike in both directions still shows.
 */
#include <gtest/gtest.h>

#include "base/vkp_format.h"

namespace vkp {
namespace {

TEST(VkpFormat, RecordsRoundTripThroughTheirExactLittleEndianBytes)
{
    // Low byte first: 0xD2, 0x04 is 210 + 4 * 256 = 1234, and four 0xFF bytes are -1.
    const std::uint8_t cellBytes[20] = {0x03, 0, 0, 0, 0xD2, 0x04, 0, 0, 40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0x01, 0x00, 0x00, 0x80};
    const CellHeader c = DecodeCellHeader(cellBytes);
    EXPECT_EQ(c.id, 3);
    EXPECT_EQ(c.size, 1234);
    EXPECT_EQ(c.width, 40);
    EXPECT_EQ(c.height, -1);
    EXPECT_EQ(c.flags, static_cast<std::int32_t>(0x80000001u));
    const auto back = Encode(c);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), cellBytes));

    FrameRecord f;
    f.id = 1;
    f.opaque = {2, 3, 4, 5, 6};
    f.cell = 7;
    f.x = -20;
    f.y = 9;
    f.trailing = 255;
    const auto fb = Encode(f);
    EXPECT_EQ(fb[24], 7);
    EXPECT_EQ(fb[28], 0xEC);  // -20, low byte first
    EXPECT_EQ(fb[31], 0xFF);
    const FrameRecord f2 = DecodeFrameRecord(fb.data());
    EXPECT_EQ(f2.opaque, f.opaque);
    EXPECT_EQ(f2.x, -20);
    EXPECT_EQ(f2.trailing, 255);

    FileHeader h;
    for (std::size_t i = 0; i < 24; ++i) h.preserved[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Four different bytes, so a wrong order cannot pass.
    h.framesOffset = 0x01020304;
    h.choreographyOffset = -2;
    const auto hb = Encode(h);
    EXPECT_EQ(hb[0], 0xA0);
    EXPECT_EQ(hb[24], 0x04);
    EXPECT_EQ(hb[27], 0x01);
    EXPECT_EQ(DecodeFileHeader(hb.data()).choreographyOffset, -2);

    ChoreographyHeader ch;
    ch.size = 120;
    ch.columns = 4;
    const auto cb = Encode(ch);
    EXPECT_EQ(cb[4], 120);
    EXPECT_EQ(cb[28], 4);
    EXPECT_EQ(DecodeChoreographyHeader(cb.data()).columns, 4);
}

TEST(VkpFormat, ChoreographyPayloadWordsFollowTheSize)
{
    // Size / 4 - 7, never below zero: 31 gives 7 - 7 = 0, 32 gives 1.
    const std::pair<std::int32_t, std::int64_t> cases[] = {
        {28, 0}, {29, 0}, {31, 0}, {32, 1}, {120, 23}, {0, 0}, {-5, 0}, {-100, 0}, {0x7FFFFFFF, 536870904}};
    for (const auto& [size, words] : cases) EXPECT_EQ(ChoreographyPayloadWords(size), words) << size;
}

}  // namespace
}  // namespace vkp
