/*
 * Holds the line packer and unpacker to hand-written packets and to the slow oracle procedures, on
 * chosen and on random lines. Pack and Unpack wrap the calls under test, and Unpack also watches
 * for writes past the count the decoder returns. Random input comes from LineMaker and from
 * generators with fixed seeds, so a failing round comes back when the same build runs again. A
 * control byte c stands for (c >> 1) + 1 pixels: with its low bit set one value byte is repeated,
 * otherwise that many bytes follow as they are.
 */
#include "codec/line_packing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "line_packing_oracle.h"
#include "test_support.h"

namespace vkp {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Repeat(std::uint8_t v, std::size_t n) { return Bytes(n, v); }

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// first, first + 1, ..., n bytes
Bytes Ascending(std::uint8_t first, std::size_t n)
{
    Bytes b(n);
    // Values wrap after 255, so a long line never holds two equal neighbours. The packet tables
    // use this to write the later parts of a 1000-byte line as Ascending(381 % 256, 127) and so
    // on.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

Bytes Pack(const Bytes& line)
{
    // The packer writes through a bare pointer, so the buffer must have the full bound before the
    // call. The returned count then trims it to the packed bytes.
    Bytes out(PackedLineBound(line.size()));
    out.resize(PackLine(line, out.data()));
    return out;
}

// Unpacks into an out of exactly outSize bytes, every one preset to a
// sentinel, and checks that nothing past the returned count was touched.
Bytes Unpack(const Bytes& packed, std::size_t outSize)
{
    constexpr std::uint8_t kSentinel = 0xEE;
    const Bytes span(packed);  // its own allocation: reading past it is caught by the sanitizer
    Bytes out(outSize, kSentinel);
    const std::size_t n = UnpackLine(span, out);
    EXPECT_LE(n, outSize);
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(),
                            [](std::uint8_t b) { return b == kSentinel; }))
        << "bytes past the returned count were written";
    out.resize(n);
    return out;
}

using test::Hex;

// One line with the exact packets it must give. Comparing packets and not just a round trip
// matters, because many different packings decode to the same line.
struct PackCase {
    const char* name;
    Bytes line;
    Bytes packed;
};

TEST(PackLineTest, GivesTheExactPacketsOfTheGreedyRules)
{
    // A repeat of r pixels has control byte 2 * (r - 1) + 1 and a literal of c has 2 * c - 2. So
    // 200 equal bytes give FF for 128 and 8F for the other 72, as 2 * 71 + 1 = 143. Repeats stop
    // at 128 but packed literals at 127, which is why 128 distinct bytes need a second packet for
    // the last one.
    const PackCase cases[] = {
        {"empty line", {}, {}},
        {"one byte", {0x42}, {0x00, 0x42}},
        {"literal of 3", {0x0A, 0x0B, 0x0C}, {0x04, 0x0A, 0x0B, 0x0C}},
        {"a pair is never a repeat", {0x05, 0x05}, {0x02, 0x05, 0x05}},
        {"repeat of 3", {0x05, 0x05, 0x05}, {0x05, 0x05}},
        {"literal cut before a run of three", {0x0A, 0x0B, 0x0B, 0x0B}, {0x00, 0x0A, 0x05, 0x0B}},
        {"pairs stay inside a literal",
         {0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04, 0x04},
         {0x08, 0x01, 0x02, 0x02, 0x03, 0x03, 0x05, 0x04}},
        {"literal, repeat of 4, literal",
         {0x01, 0x02, 0x03, 0x03, 0x03, 0x03, 0x04},
         {0x02, 0x01, 0x02, 0x07, 0x03, 0x00, 0x04}},
        {"repeat of 128", Repeat(0x07, 128), {0xFF, 0x07}},
        {"129: repeat of 128 and literal of 1", Repeat(0x07, 129), {0xFF, 0x07, 0x00, 0x07}},
        {"130: repeat of 128 and literal of 2", Repeat(0x07, 130), {0xFF, 0x07, 0x02, 0x07, 0x07}},
        {"200: repeat of 128 and repeat of 72", Repeat(0x07, 200), {0xFF, 0x07, 0x8F, 0x07}},
        {"200 distinct bytes: literals of 127 and 73", Ascending(0, 200),
         Concat({{0xFC}, Ascending(0, 127), {0x90}, Ascending(127, 73)})},
        {"1000 bytes without three equal: seven literals of 127 and one of 111", Ascending(0, 1000),
         Concat({{0xFC}, Ascending(0, 127), {0xFC}, Ascending(127, 127), {0xFC}, Ascending(254, 127),
                 {0xFC}, Ascending(381 % 256, 127), {0xFC}, Ascending(508 % 256, 127), {0xFC},
                 Ascending(635 % 256, 127), {0xFC}, Ascending(762 % 256, 127), {0xDC},
                 Ascending(889 % 256, 111)})},
        {"three equal at the end are a repeat", {0x01, 0x02, 0x09, 0x09, 0x09}, {0x02, 0x01, 0x02, 0x05, 0x09}},
        {"two equal at the end are a literal", {0x01, 0x02, 0x09, 0x09}, {0x06, 0x01, 0x02, 0x09, 0x09}},
        {"run remainder of 2 opens a literal going on to the next run",
         Concat({Repeat(0x07, 130), {0x01, 0x02}, Repeat(0x03, 3)}),
         {0xFF, 0x07, 0x06, 0x07, 0x07, 0x01, 0x02, 0x05, 0x03}},
        {"literal cut at 127 then a repeat test", Concat({Ascending(0, 127), Repeat(0xAA, 3)}),
         Concat({{0xFC}, Ascending(0, 127), {0x05, 0xAA}})},
        {"literal of 128 is cut at 127", Ascending(0, 128), Concat({{0xFC}, Ascending(0, 127), {0x00, 127}})},
        {"256 equal: two repeats of 128", Repeat(0x00, 256), {0xFF, 0x00, 0xFF, 0x00}},
        {"131 equal: repeat of 128 and repeat of 3", Repeat(0x01, 131), {0xFF, 0x01, 0x05, 0x01}},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = Pack(c.line);
        EXPECT_EQ(Hex(packed), Hex(c.packed));
        // The oracle must meet the same hand-written packets, since the random tests below take
        // its word as the expected result.
        EXPECT_EQ(Hex(oracle::PackLine(c.line)), Hex(c.packed)) << "the oracle disagrees";
        // Eight spare bytes leave room for surplus pixels, which would then show up as a longer
        // result.
        EXPECT_EQ(Unpack(packed, c.line.size() + 8), c.line);
    }
}

TEST(PackLineTest, VectorFormAppends)
{
    Bytes out{0x99};
    // The return value counts only the bytes added by this call, not the size of the vector, which
    // is 3 afterwards.
    EXPECT_EQ(PackLine(Bytes{0x05, 0x05, 0x05}, out), 2u);
    const Bytes longLine = Ascending(0, 20000);  // over the stack buffer of the vector form
    const std::size_t n = PackLine(longLine, out);
    // No three neighbours are equal, so the line packs into 157 literals of 127 and one of 61.
    // That is 158 control bytes on top of 20000 pixels, 20158 in all, placed after the three bytes
    // already there.
    EXPECT_EQ(n, out.size() - 3);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0x99, 0x05, 0x05}));
    EXPECT_EQ(Bytes(out.begin() + 3, out.end()), oracle::PackLine(longLine));
}

// One span, the room given for its pixels, and the pixels that must land in that room. The span
// may yield more than outSize; pixels then holds only the part that fits.
struct UnpackCase {
    const char* name;
    Bytes span;
    std::size_t outSize;
    Bytes pixels;
};

TEST(UnpackLineTest, DecodesEveryPacketKindWithinItsBuffers)
{
    // CD as the last byte reads as a repeat of 103 with no value byte left, so it yields nothing.
    // The decoder must also take the literal of 128, control byte FE, although the packing rules
    // stop literals at 127.
    const UnpackCase cases[] = {
        {"terminator after a literal is consumed", {0x02, 0x05, 0x05, 0xCD}, 16, {0x05, 0x05}},
        {"literal of 5 cut by the span", {0x08, 0x01, 0x02, 0x03}, 16, {0x01, 0x02, 0x03}},
        {"a lone byte yields nothing", {0x05}, 16, {}},
        {"an empty span yields nothing", {}, 16, {}},
        {"literal of 128", Concat({{0xFE}, Ascending(0, 128)}), 200, Ascending(0, 128)},
        {"repeat of 1", {0x01, 0x33}, 16, {0x33}},
        {"repeat of 2", {0x03, 0x33}, 16, {0x33, 0x33}},
        {"repeat of 128", {0xFF, 0x44}, 200, Repeat(0x44, 128)},
        {"repeat then terminator", {0x05, 0x09, 0xCD}, 16, {0x09, 0x09, 0x09}},
        {"control byte alone after a packet", {0x00, 0x07, 0xFF}, 16, {0x07}},
        {"excess of a repeat dropped", {0xFF, 0x44, 0x00, 0x55}, 5, Repeat(0x44, 5)},
        {"excess of a literal dropped, span still read", {0x04, 1, 2, 3, 0x05, 9}, 2, {1, 2}},
        {"nothing fits", {0x05, 0x09, 0x00, 0x01}, 0, {}},
        {"exact fit", {0x05, 0x09, 0x02, 0x01, 0x02}, 5, {9, 9, 9, 1, 2}},
    };
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(Unpack(c.span, c.outSize)), Hex(c.pixels));
        const Bytes whole = oracle::UnpackLine(c.span, static_cast<std::int32_t>(c.span.size()));
        // The size is the whole yield of the span, whatever room the case gives. For 04 01 02 03
        // 05 09 it is 3 + 3 = 6, while only two pixels fit the output.
        EXPECT_EQ(UnpackedLineSize(c.span), whole.size());
    }
}

// Compares the decoder with the oracle on one span, for several output sizes
// around the span's yield.
void ExpectDecodesLikeOracle(const Bytes& span)
{
    const Bytes whole = oracle::UnpackLine(span, static_cast<std::int32_t>(span.size()));
    // A failed ASSERT here leaves only this helper; the calling test goes on with its next span.
    ASSERT_EQ(UnpackedLineSize(span), whole.size()) << Hex(span);
    const std::size_t y = whole.size();
    // The sizes fall on both sides of the yield y. The test for y > 0 keeps y - 1 from wrapping to
    // a huge size when the span yields nothing.
    for (const std::size_t outSize : {std::size_t{0}, y / 2, y > 0 ? y - 1 : 0, y, y + 1, y + 40}) {
        const Bytes got = Unpack(span, outSize);
        const Bytes want(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(std::min(outSize, y)));
        ASSERT_EQ(got, want) << "out of " << outSize << " bytes over " << Hex(span);
    }
}

TEST(UnpackLineTest, EveryControlByteAtEveryCutMatchesOracle)
{
    std::mt19937 rng(7);
    for (int c = 0; c < 256; ++c) {
        const std::size_t count = static_cast<std::size_t>(c >> 1) + 1;
        // The lengths end a packet before, at and after its last data byte. For a literal of 5 (c
        // = 8), count - 1 leaves four of its bytes. For a repeat, only the first data byte belongs
        // to the packet and the rest are read as further packets. As count is at least 1, count -
        // 1 cannot wrap.
        for (const std::size_t data : {std::size_t{0}, std::size_t{1}, std::size_t{2}, count - 1, count,
                                       count + 1, count + 2, count + 40, std::size_t{200}}) {
            Bytes span{static_cast<std::uint8_t>(c)};
            for (std::size_t i = 0; i < data; ++i) span.push_back(static_cast<std::uint8_t>(rng()));
            ExpectDecodesLikeOracle(span);
        }
    }
}

// Lines made of the pieces the packing rules treat specially: runs of every
// length up to 300 (dense around the 127 and 128 cuts), pairs right before
// runs, single bytes, and noise.
class LineMaker {
public:
    explicit LineMaker(std::uint32_t seed) : rng_(seed) {}

    Bytes Make(std::size_t len)
    {
        // AddPiece adds at least one byte each time, so the loop ends. The last piece is then cut
        // to the exact length, so lines may end in the middle of a run.
        Bytes line;
        while (line.size() < len) AddPiece(line);
        line.resize(len);
        return line;
    }

private:
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    // Three draws out of four give 0, 1 or 2, so neighbouring pieces often share a value and join
    // into longer runs.
    std::uint8_t Value() { return Below(4) == 0 ? static_cast<std::uint8_t>(rng_()) : static_cast<std::uint8_t>(Below(3)); }

    std::size_t RunLength()
    {
        // The lengths crowd around one and two full repeats of 128. A run of 130, for example,
        // leaves two bytes, too few for a repeat, which must open a literal.
        static constexpr std::size_t kSpecial[] = {1, 2, 3, 4, 5, 125, 126, 127, 128, 129, 130, 131, 132,
                                                   254, 255, 256, 257, 258, 259};
        return Below(2) ? kSpecial[Below(std::size(kSpecial))] : 1 + Below(300);
    }

    void AddPiece(Bytes& line)
    {
        switch (Below(4)) {
        case 0: {  // a run
            line.insert(line.end(), RunLength(), Value());
            break;
        }
        case 1: {  // a pair right before a run
            const std::uint8_t a = Value();
            line.push_back(a);
            line.push_back(a);
            // Adding 1 or 2 keeps the run's value different from a, even when it wraps, so the
            // pair stays a pair. Its length of 3 to 6 is enough for a repeat, so the literal has
            // to stop right after the pair.
            line.insert(line.end(), 3 + Below(4), static_cast<std::uint8_t>(a + 1 + Below(2)));
            break;
        }
        case 2: {  // noise over a few values: many pairs and chance triples
            const std::size_t n = 1 + Below(300);
            for (std::size_t i = 0; i < n; ++i) line.push_back(static_cast<std::uint8_t>(Below(3)));
            break;
        }
        default: {  // noise over all values
            const std::size_t n = 1 + Below(400);
            for (std::size_t i = 0; i < n; ++i) line.push_back(static_cast<std::uint8_t>(rng_()));
            break;
        }
        }
    }

    // Every draw advances this one generator, so a line depends on the seed and on all the calls
    // made before it.
    std::mt19937 rng_;
};

TEST(PackLineTest, MatchesOracleAndRoundTripsOnRandomLines)
{
    LineMaker maker(2024);
    std::mt19937 lengths(99);
    for (int round = 0; round < 1500; ++round) {
        // The first 300 rounds take each length from 0 to 299 once; later ones draw from 0 to
        // 5000. The lengths have their own generator, so they stay the same if LineMaker changes
        // how many numbers it draws.
        const std::size_t len = round < 300 ? static_cast<std::size_t>(round) : lengths() % 5001;
        const Bytes line = maker.Make(len);
        SCOPED_TRACE("round " + std::to_string(round) + ", length " + std::to_string(len));
        const Bytes packed = Pack(line);
        ASSERT_EQ(packed, oracle::PackLine(line));
        ASSERT_LE(packed.size(), PackedLineBound(len));
        ASSERT_EQ(Unpack(packed, len), line);
        const Bytes terminated = Concat({packed, {0xCD}});
        // The 300 spare bytes leave room for all 103 pixels of CD, so expanding it by mistake
        // would be seen.
        ASSERT_EQ(Unpack(terminated, len + 300), line) << "the terminator byte must yield nothing";
    }
}

TEST(PackLineTest, ScannersMatchOracleAtEveryPosition)
{
    LineMaker maker(5);
    for (int round = 0; round < 300; ++round) {
        const Bytes line = maker.Make(static_cast<std::size_t>(round) * 3);
        const auto len = static_cast<std::int32_t>(line.size());
        // Every position is tried, also those inside a run or literal where the packer would not
        // start a packet. CountRun gives the equal bytes after the first, so three equal bytes
        // count as 2.
        for (std::int32_t pos = 0; pos < len; ++pos) {
            ASSERT_EQ(CountRun(line, static_cast<std::size_t>(pos)), oracle::CountRun(line.data(), pos, len))
                << "pos " << pos << " of " << Hex(line);
            ASSERT_EQ(CountLiteral(line, static_cast<std::size_t>(pos)), oracle::CountLiteral(line.data(), pos, len))
                << "pos " << pos << " of " << Hex(line);
        }
        // The position just past the last byte is allowed and counts nothing; in round 0 the line
        // is empty and this is its only position.
        EXPECT_EQ(CountRun(line, line.size()), 0);
        EXPECT_EQ(CountLiteral(line, line.size()), 0);
    }
}

TEST(UnpackLineTest, MatchesOracleOnRandomSpans)
{
    LineMaker maker(77);
    std::mt19937 rng(78);
    for (int round = 0; round < 1500; ++round) {
        Bytes span;
        switch (round % 3) {
        case 0:  // any bytes at all
            span.resize(rng() % 600);
            for (std::uint8_t& b : span) b = static_cast<std::uint8_t>(rng());
            break;
        case 1: {  // a packed line cut anywhere
            span = Pack(maker.Make(rng() % 3000));
            // The + 1 lets the cut also keep the whole span.
            span.resize(span.empty() ? 0 : rng() % (span.size() + 1));
            break;
        }
        default: {  // a packed line with a few bytes changed
            span = Pack(maker.Make(rng() % 3000));
            // A changed control byte shifts where the later packets begin, so three changes can
            // alter the reading of all that follows. The check for an empty span avoids a
            // remainder by zero.
            for (int k = 0; k < 3 && !span.empty(); ++k) span[rng() % span.size()] = static_cast<std::uint8_t>(rng());
            break;
        }
        }
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectDecodesLikeOracle(span);
    }
}

}  // namespace
}  // namespace vkp
