/*
 * Compares timestamps, derives pixel aspect ratios and formats dates, aspect ratios and UMIDs from
 * values built by hand, without reading a file. The date tests contrast an exact comparison with
 * one that rounds to whole seconds first. The aspect tests chain two calls: the pixel ratio
 * computed from the frame size is handed on to aspectRatioText, so a wrong first result also
 * spoils the text. Input that cannot be used ends in util::assertion_failure, while a pair of
 * ratios without a text gives an empty string.
 */
#include <discmeta/EssenceCrossCheckTexts.h>

#include <gtest/gtest.h>

#include <util/assertion.h>

namespace {

// The last argument counts steps of 4 ms despite its name: 125 is formatted as .500 below. The
// casts narrow without a check, which lets the tests build impossible dates such as month 13 or
// hour 255.
MXFTimestamp at(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                unsigned quarterMs)
{
    return MXFTimestamp{std::int16_t(year),   std::uint8_t(month),  std::uint8_t(day),   std::uint8_t(hour),
                        std::uint8_t(minute), std::uint8_t(second), std::uint8_t(quarterMs)};
}

TEST(EssenceCrossCheckTexts, RoundedDateComparison)
{
    struct Case {
        const char* name;
        MXFTimestamp a, b;
        bool differRounded;
    };
    // Rounding has to carry through every field: 23:59:59 plus 125 steps is 59.5 s, which becomes
    // midnight of the next day, here also the next year. The year 2100 is divisible by 100 but not
    // by 400, so 28 February is followed by 1 March. Rows with impossible fields check that equal
    // values still compare equal.
    const Case cases[] = {
        {"400 ms apart within one second", at(2019, 6, 25, 10, 20, 30, 0), at(2019, 6, 25, 10, 20, 30, 100), false},
        {"half a second rounds up", at(2019, 6, 25, 10, 20, 30, 125), at(2019, 6, 25, 10, 20, 31, 0), false},
        {"new year", at(2019, 12, 31, 23, 59, 59, 125), at(2020, 1, 1, 0, 0, 0, 0), false},
        {"leap day", at(2020, 2, 28, 23, 59, 59, 200), at(2020, 2, 29, 0, 0, 0, 0), false},
        {"no leap day in 2100", at(2100, 2, 28, 23, 59, 59, 200), at(2100, 3, 1, 0, 0, 0, 0), false},
        {"one second apart", at(2019, 6, 25, 10, 20, 30, 0), at(2019, 6, 25, 10, 20, 31, 0), true},
        {"month 0, equal", at(2019, 0, 0, 23, 59, 59, 200), at(2019, 0, 0, 23, 59, 59, 200), false},
        {"day 0 against day 1", at(2019, 1, 0, 10, 0, 0, 0), at(2019, 1, 1, 10, 0, 0, 0), true},
        {"month 13 and hour 255, equal", at(2019, 13, 31, 255, 255, 255, 255), at(2019, 13, 31, 255, 255, 255, 255),
         false},
    };
    // Each pair is tried in both orders and one value against itself, so the comparison must be
    // symmetric and must not find a date different from itself.
    for (const Case& c : cases) {
        EXPECT_EQ(timestampsDifferRounded(c.a, c.b), c.differRounded) << c.name;
        EXPECT_EQ(timestampsDifferRounded(c.b, c.a), c.differRounded) << c.name;
        EXPECT_FALSE(timestampsDifferRounded(c.a, c.a)) << c.name;
    }
    // The exact comparison sees the 400 ms that rounding hides in the first row above.
    EXPECT_TRUE(timestampsDiffer(at(2019, 6, 25, 10, 20, 30, 0), at(2019, 6, 25, 10, 20, 30, 100)));
    EXPECT_EQ(formatTimestamp(at(2019, 6, 25, 10, 20, 30, 125)), "2019-06-25T10:20:30.500");
    EXPECT_EQ(formatTimestamp(at(7, 0, 0, 0, 0, 0, 0)), "0007-00-00T00:00:00.000");
    // 40000 does not fit a signed 16-bit year and is stored as a negative number, so this result
    // needs the formatter to read the year as unsigned.
    EXPECT_EQ(formatTimestamp(at(40000, 1, 2, 3, 4, 5, 0)), "40000-01-02T03:04:05.000");
}

TEST(EssenceCrossCheckTexts, PixelAspectAndAspectRatioText)
{
    struct Case {
        std::uint16_t format;
        MXFRational aspect;
        std::uint32_t width, height;
        bool progressive;
        MXFRational pixel;
        const char* text;
    };
    // The pixel ratio is the picture's ratio times height over width, as in 16*1080 / (9*1440) =
    // 4/3. Without progressive the height is that of one field and counts twice, so 1920x540 gives
    // 1:1. The text depends on the exact fraction: 3027:1636 is written as 1.85:1, but 37:20,
    // which is 1.85 too, stays 37:20.
    const Case cases[] = {
        {0x0103, {16, 9}, 1440, 1080, true, {4, 3}, "16:9"},
        {0x0103, {16, 9}, 1920, 1080, true, {1, 1}, "16:9"},
        {0x0105, {256, 135}, 4096, 2160, true, {1, 1}, "256:135"},
        {0x0103, {16, 9}, 1920, 540, false, {1, 1}, "16:9"},
        {0x0101, {4, 3}, 720, 288, false, {10, 11}, "4:3"},
        {0x0101, {16, 9}, 720, 243, false, {118, 81}, "16:9"},
        {0x0104, {4, 3}, 352, 240, false, {59, 54}, "4:3"},
        {0x0106, {1024, 429}, 1024, 858, true, {2, 1}, "2.39:1"},   // 2:1 anamorphic
        {0x0106, {3027, 1636}, 3027, 1636, true, {1, 1}, "1.85:1"},
        {0x0106, {37, 20}, 1998, 1080, true, {1, 1}, "37:20"},
        {0x0103, {0, 0}, 1920, 1080, true, {0, 0}, ""},
        // Products beyond 64 bits from a hostile header still compare exactly.
        {0x0103, {2147483647, 2147483647}, 4294967295u, 4294967295u, true, {1, 1}, "2147483647:2147483647"},
    };
    for (const Case& c : cases) {
        const MXFRational pixel = pixelAspectRatio(c.format, c.aspect, c.width, c.height, c.progressive);
        // Numerator and denominator are compared separately, so the result must also be in lowest
        // terms.
        EXPECT_EQ(pixel.numerator, c.pixel.numerator) << c.text << " " << c.width << "x" << c.height;
        EXPECT_EQ(pixel.denominator, c.pixel.denominator) << c.text << " " << c.width << "x" << c.height;
        EXPECT_EQ(aspectRatioText(c.aspect, pixel), c.text) << c.width << "x" << c.height;
    }
    // 4:3 on 1920x1080 works out to pixels of 3:4, which is refused.
    EXPECT_THROW(pixelAspectRatio(0x0103, {4, 3}, 1920, 1080, true), util::assertion_failure);
    EXPECT_THROW(pixelAspectRatio(0x0101, {4, 3}, 720, 480, false), util::assertion_failure);
    EXPECT_THROW(pixelAspectRatio(0x000B, {4, 3}, 720, 480, false), util::assertion_failure);
    EXPECT_THROW(pixelAspectRatio(0x0103, {16, 9}, 0, 0, true), util::assertion_failure);
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int.
    // A negative ratio must be refused even at this extreme.
    EXPECT_THROW(pixelAspectRatio(0x0103, {-2147483647 - 1, 1}, 1, 4294967295u, false), util::assertion_failure);
    EXPECT_EQ(aspectRatioText({16, 9}, {7, 5}), "");
}

TEST(EssenceCrossCheckTexts, BasicUmidHex)
{
    // A basic UMID has 32 bytes and so gives 64 digits, in byte order and in upper case. The
    // marked first and last bytes would reveal a reversed or shifted output.
    UMID basic{0, std::vector<unsigned char>(32, 0)};
    basic.bytes[0] = 0x06;
    basic.bytes[31] = 0xAB;
    const std::string hex = basicUmidHex(basic);
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.substr(0, 4), "0600");
    EXPECT_EQ(hex.substr(60), "00AB");
    // The 64-byte form and an empty one are refused rather than cut or padded.
    EXPECT_THROW(basicUmidHex(UMID{1, std::vector<unsigned char>(64, 0)}), util::assertion_failure);
    EXPECT_THROW(basicUmidHex(UMID{0, {}}), util::assertion_failure);
}

} // namespace
