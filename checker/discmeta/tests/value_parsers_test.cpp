// Tests of the attribute value conversions of the metadata documents.
#include <discmeta/MetadataValueParsers.h>

#include <sstream>
#include <string>

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <discmeta/UmidText.h>
#include <util/assertion.h>

namespace {

template <typename Call>
std::string assertionOf(Call call)
{
    try {
        call();
    } catch (const util::assertion_failure& failure) {
        return failure.what();
    }
    return "no exception";
}

TEST(ValueParsers, UnsignedNumbers)
{
    EXPECT_EQ(parseUnsigned32("0010"), 10u);
    EXPECT_EQ(parseUnsigned32("+7"), 7u);
    EXPECT_EQ(parseUnsigned32("-1"), 4294967295u);
    EXPECT_EQ(parseUnsigned16("-1"), 65535u);
    for (const char* bad : {"4294967296", " 1", "1 ", "+", "", "0x1"})
        EXPECT_THROW(parseUnsigned32(bad), boost::bad_lexical_cast) << bad;
    EXPECT_EQ(parseUnsigned32("65536"), 65536u);
    EXPECT_THROW(parseUnsigned16("65536"), boost::bad_lexical_cast);
}

TEST(ValueParsers, HexBytes)
{
    EXPECT_EQ(parseHexBytes("00ff7F", classicLocale()), (std::vector<std::uint8_t>{0, 255, 127}));
    EXPECT_TRUE(parseHexBytes("", classicLocale()).empty());
    EXPECT_EQ(parseHexBytes(" A", classicLocale()), (std::vector<std::uint8_t>{10}));
    EXPECT_EQ(parseHexBytes("+A", classicLocale()), (std::vector<std::uint8_t>{10}));
    for (const char* bad : {"ABC", "G0", "A ", "-1", "0x"})
        EXPECT_EQ(assertionOf([bad] { parseHexBytes(bad, classicLocale()); }), "assertion failure: valid hex data")
            << bad;
}

TEST(ValueParsers, BooleansAndStatuses)
{
    EXPECT_TRUE(parseBoolean("true"));
    EXPECT_FALSE(parseBoolean("false"));
    for (const char* bad : {"True", "1", "0", ""})
        EXPECT_EQ(assertionOf([bad] { parseBoolean(bad); }), "assertion failure: valid Boolean") << bad;
    EXPECT_EQ(parseTargetMaterialStatus("KEEP", false), TargetMaterialStatus::KEEP);
    EXPECT_EQ(parseTargetMaterialStatus("none", true), TargetMaterialStatus::none);
    EXPECT_EQ(assertionOf([] { parseTargetMaterialStatus("none", false); }),
              "assertion failure: valid TargetMaterialStatus");
    EXPECT_EQ(assertionOf([] { parseTargetMaterialStatus("ok", true); }),
              "assertion failure: valid TargetMaterialStatus");
}

struct DateCase {
    const char* text;
    unsigned year, month, day, hour, minute, second, fraction;
};

TEST(ValueParsers, DateTimes)
{
    const DateCase rows[] = {
        {"2020-01-02T03:04:05", 2020, 1, 2, 3, 4, 5, 0},
        {"2020-01-02T03:04:05.5Z", 2020, 1, 2, 3, 4, 5, 125},
        {"2020-01-02T03:04:05.123Z", 2020, 1, 2, 3, 4, 5, 30},
        {"2020-01-02T03:04:05.999999Z", 2020, 1, 2, 3, 4, 5, 249},
        {"2020/01/02 03.04.05", 2020, 1, 2, 3, 4, 5, 0},
        {"2021-01-01T00:30:00+01:00", 2020, 12, 31, 23, 30, 0, 0},
        {"2020-03-01T00:30:00+01:00", 2020, 2, 29, 23, 30, 0, 0},
        {"2019-12-31T23:30:00-01:00", 2020, 1, 1, 0, 30, 0, 0},
        {"2020-01-02T03:04:60+01:00", 2020, 1, 2, 2, 5, 0, 0},
        {"2020-01-02T03:04:60+00:00", 2020, 1, 2, 3, 4, 60, 0},
        // Months outside 1 to 12 are not moved by an offset: no month table lookup.
        {"2020-00-01T00:30:00+01:00", 2020, 0, 1, 0, 30, 0, 0},
        {"2020-13-40T23:30:00-01:00", 2020, 13, 40, 23, 30, 0, 0},
        {"2020-12-31T23:30:00-99:59", 2021, 1, 5, 3, 29, 0, 0},
    };
    for (const DateCase& row : rows) {
        SCOPED_TRACE(row.text);
        const MXFTimestamp value = parseDateTimeText(row.text);
        EXPECT_EQ(std::uint16_t(value.year), row.year);
        EXPECT_EQ(value.month, row.month);
        EXPECT_EQ(value.day, row.day);
        EXPECT_EQ(value.hour, row.hour);
        EXPECT_EQ(value.minute, row.minute);
        EXPECT_EQ(value.second, row.second);
        EXPECT_EQ(value.quarterMilliseconds, row.fraction);
    }
    for (const char* bad : {"2020-01-02T03:04:05.1234567Z", "2020-01-02T03:04:05z", "2020-01-02T03:04:05Z ", "",
                            "2020-01-02"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(assertionOf([bad] { parseDateTimeText(bad); }), "assertion failure: valid dateTimeType");
    }
}

TEST(ValueParsers, DateTimeReaderRestoresTheStream)
{
    std::istringstream in("2020-01-02T03:04:05Z");
    in >> std::hex;
    MXFTimestamp value;
    readDateTime(in, value);
    EXPECT_EQ(value.year, 2020);
    EXPECT_EQ(in.flags() & std::ios_base::basefield, std::ios_base::hex);
    EXPECT_TRUE(in.flags() & std::ios_base::skipws);

    MXFTimestamp kept;
    kept.year = 7;
    std::istringstream bad("x");
    readDateTime(bad, kept);
    EXPECT_EQ(kept.year, 7);
}

TEST(ValueParsers, StartingUmidsDifferInTheMaterialNumber)
{
    const UMID first = newBasicUmid();
    const UMID second = newBasicUmid();
    ASSERT_EQ(first.bytes.size(), 32u);
    EXPECT_TRUE(std::equal(first.bytes.begin(), first.bytes.begin() + 16, second.bytes.begin()));
    EXPECT_FALSE(std::equal(first.bytes.begin() + 16, first.bytes.end(), second.bytes.begin() + 16));
}

} // namespace
