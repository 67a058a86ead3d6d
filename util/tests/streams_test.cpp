// Vector input stream and the bit readers.
#include <util/bit_stream.h>
#include <util/vector_istream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(VectorIstream, EmptyVectorHasNothingToReadOrSeek)
{
    const std::vector<char> data;
    util::vector_istream in(data);
    char c;
    in.read(&c, 1);
    EXPECT_TRUE(in.eof());
    util::vector_istream in2(data);
    in2.seekg(0);
    EXPECT_TRUE(in2.fail());
}

TEST(VectorIstream, SeeksStayInsideTheData)
{
    const std::vector<char> data{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    struct Case {
        std::streamoff offset;
        std::ios_base::seekdir dir;
        bool ok;
        std::streamoff expected;
    } cases[] = {
        {10, std::ios_base::beg, true, 10},
        {11, std::ios_base::beg, false, 0},
        {-1, std::ios_base::cur, false, 0},
        {-3, std::ios_base::end, true, 7},
        {-11, std::ios_base::end, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        util::vector_istream in(data);
        in.seekg(c.offset, c.dir);
        EXPECT_EQ(c.ok, !in.fail());
        if (c.ok) {
            EXPECT_EQ(c.expected, std::streamoff(in.tellg()));
        }
    }
    util::vector_istream in(data);
    in.seekg(4);
    char buf[3];
    in.read(buf, 3);
    EXPECT_EQ(std::string("456"), std::string(buf, 3));
    in.seekg(-2, std::ios_base::cur);
    EXPECT_EQ('5', in.get());
}

TEST(BitStream, ReadsMostSignificantBitFirst)
{
    const std::uint8_t bytes[] = {0xAB, 0xCD};
    util::byte_bit_stream<> bits(bytes, bytes + 2);
    std::uint16_t v = 0;
    bits.read(v, 12);
    EXPECT_EQ(0xABC, v);
    EXPECT_EQ(4u, bits.bits_left());
    EXPECT_EQ(12, bits.bit_position());
    std::uint8_t d = 0;
    bits.read(d, 4);
    EXPECT_EQ(0xD, d);
    EXPECT_FALSE(bits.eof());
    std::uint32_t more = 0;
    bits.read(more, 1);
    EXPECT_TRUE(bits.eof());
}

TEST(BitStream, ShortDataGivesPartialValueAndEofThenFail)
{
    const std::uint8_t bytes[] = {0xAB};
    util::byte_bit_stream<> bits(bytes, bytes + 1);
    std::uint16_t v = 0;
    bits.read(v, 16);
    EXPECT_EQ(0xAB, v);
    EXPECT_TRUE(bits.eof());
    EXPECT_FALSE(bits.fail());
    bits.read(v, 1);
    EXPECT_TRUE(bits.fail());
}

TEST(BitStream, ReadsThirtyTwoBitsAcrossBytes)
{
    const std::uint8_t bytes[] = {0xF0, 0x12, 0x34, 0x56, 0x78};
    util::byte_bit_stream<> bits(bytes, bytes + 5);
    std::uint8_t nibble = 0;
    bits.read(nibble, 4);
    std::uint32_t v = 0;
    bits.read(v, 32);
    EXPECT_EQ(0x01234567u, v);
}

TEST(BitStream, FindsStartCodesInRawBytes)
{
    const std::uint8_t hit[] = {0x00, 0x00, 0x00, 0x01, 0x65};
    util::byte_bit_stream<> a(hit, hit + 5);
    EXPECT_TRUE(a.find(0x000001, 0xFFFFFF));
    EXPECT_EQ(4, a.byte_position());

    const std::uint8_t miss[] = {0x00, 0x00, 0x02};
    util::byte_bit_stream<> b(miss, miss + 3);
    EXPECT_FALSE(b.find(0x000001, 0xFFFFFF));
    EXPECT_TRUE(b.eof());
    EXPECT_FALSE(b.find(0x000001, 0xFFFFFF));
}

static std::vector<std::uint8_t> readAllFiltered(const std::vector<std::uint8_t>& in)
{
    util::byte_bit_stream<util::emulation_bit_stream_filter> bits(in.data(), in.data() + in.size());
    std::vector<std::uint8_t> out;
    for (;;) {
        std::uint8_t b = 0;
        bits.read(b, 8);
        if (bits.eof())
            break;
        out.push_back(b);
    }
    return out;
}

TEST(BitStream, EmulationFilterDropsPreventionBytes)
{
    struct Case {
        std::vector<std::uint8_t> in, out;
    } cases[] = {
        {{0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}},
        {{0x00, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x03}},
        {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x00, 0x00, 0x01}},
        {{0x00, 0x03, 0x00}, {0x00, 0x03, 0x00}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, readAllFiltered(c.in));

    const std::vector<std::uint8_t> raw{0x00, 0x00, 0x03, 0x01};
    util::byte_bit_stream<util::emulation_bit_stream_filter> off(raw.data(), raw.data() + raw.size());
    off.filter().enabled = false;
    std::uint32_t v = 0;
    off.read(v, 32);
    EXPECT_EQ(0x00000301u, v);
}

TEST(BitStream, SeekStaysInsideData)
{
    const std::uint8_t bytes[] = {0x12, 0x34};
    util::byte_bit_stream<> bits(bytes, bytes + 2);
    bits.seek(1);
    std::uint8_t v = 0;
    bits.read(v, 8);
    EXPECT_EQ(0x34, v);
    EXPECT_THROW(bits.seek(3), util::assertion_failure);
}
