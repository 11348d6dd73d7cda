// The checked byte reader: reads inside the block succeed in both byte orders,
// a read past the end fails without touching the output and fails every later
// read, and the writer produces what the reader takes back.
#include "platform/ByteReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

TEST(ByteReader, ReadsLittleAndBigEndianNumbers)
{
    const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    ByteReader le(bytes, sizeof bytes);
    std::uint16_t a = 0;
    std::uint32_t b = 0;
    ASSERT_TRUE(le.U16(a));
    ASSERT_TRUE(le.U32(b));
    // The low byte comes first: 01 02 reads as 0x0201, and the next four bytes as 0x06050403.
    EXPECT_EQ(a, 0x0201);
    EXPECT_EQ(b, 0x06050403u);
    EXPECT_TRUE(le.AtEnd());

    // The third argument switches to big-endian order, so the same bytes give 0x0102 and
    // 0x03040506.
    ByteReader be(bytes, sizeof bytes, true);
    ASSERT_TRUE(be.U16(a));
    ASSERT_TRUE(be.U32(b));
    EXPECT_EQ(a, 0x0102);
    EXPECT_EQ(b, 0x03040506u);
}

TEST(ByteReader, ReadPastTheEndFailsAndSticks)
{
    const unsigned char bytes[] = {1, 2, 3};
    ByteReader r(bytes, sizeof bytes);
    // A value other than zero shows whether a failed read writes to its output.
    std::uint32_t v = 77;
    EXPECT_FALSE(r.U32(v));
    EXPECT_EQ(v, 77u);
    EXPECT_TRUE(r.Failed());
    std::uint8_t c = 9;
    // One byte would still fit into the three, so only the earlier failure can refuse this read.
    EXPECT_FALSE(r.U8(c)) << "a failed reader fails every later read";
    EXPECT_EQ(c, 9);
}

TEST(ByteReader, HugeCountsAndSeeksAreRefused)
{
    const unsigned char bytes[] = {1, 2, 3, 4};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_FALSE(r.Has(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_FALSE(r.Skip(std::numeric_limits<std::uint64_t>::max()));
    // A new reader, as a failed one would refuse the valid seek as well.
    ByteReader s(bytes, sizeof bytes);
    // The position just behind the last byte is allowed; one further is not.
    EXPECT_TRUE(s.Seek(4));
    EXPECT_FALSE(s.Seek(5));
    ByteReader t(bytes, sizeof bytes);
    EXPECT_EQ(t.Take(5), nullptr);
    std::uint16_t v = 0;
    EXPECT_FALSE(t.PeekU16(3, v));
    EXPECT_FALSE(t.PeekU16(std::numeric_limits<std::uint64_t>::max(), v));
}

TEST(ByteReader, TextStopsAtZeroButConsumesTheField)
{
    const char bytes[] = "AB\0CD";
    // The length 5 leaves out the zero that ends the literal.
    ByteReader r(bytes, 5);
    std::string s;
    ASSERT_TRUE(r.Text(s, 4, true));
    EXPECT_EQ(s, "AB");
    // The field is A, B, zero, C; the text ends at the zero, but the position moves past all four
    // bytes.
    EXPECT_EQ(r.Pos(), 4u);
}

TEST(ByteWriter, RoundTripsThroughTheReader)
{
    for (bool big : {false, true}) {
        ByteWriter w(big);
        w.U8(7);
        w.I16(-2);
        w.U32(0xDEADBEEF);
        w.F32(-1.5f);
        // NaN is not equal to itself, hence the check with isnan below.
        w.F64(std::nan(""));
        w.Text("xy", true);
        // 1 + 2 + 4 + 4 + 8 + 3 = 22 bytes are written so far, so ten are added.
        w.PadTo(32);
        ASSERT_EQ(w.Size(), 32u);
        ByteReader r(w.Data(), big);
        std::uint8_t a;
        std::int16_t b;
        std::uint32_t c;
        float d;
        double e;
        std::string t;
        // && reads from left to right, in the order of writing. The text field has three bytes,
        // "xy" and its zero.
        ASSERT_TRUE(r.U8(a) && r.I16(b) && r.U32(c) && r.F32(d) && r.F64(e) && r.Text(t, 3, true));
        EXPECT_EQ(a, 7);
        EXPECT_EQ(b, -2);
        EXPECT_EQ(c, 0xDEADBEEFu);
        EXPECT_EQ(d, -1.5f);
        EXPECT_TRUE(std::isnan(e));
        EXPECT_EQ(t, "xy");
    }
}
