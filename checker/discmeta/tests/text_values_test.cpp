// Tests of the timecode texts and the UMID texts of the metadata documents.
#include <discmeta/SmpteTimecode.h>
#include <discmeta/UmidText.h>

#include <string>

#include <gtest/gtest.h>

#include <util/assertion.h>

namespace {

struct Parsed {
    const char* text;
    unsigned rate;
    bool dropFrame;
    bool isCount;
    unsigned hours, minutes, seconds, frames;
    unsigned count;
};

TEST(SmpteTimecode, ValidTexts)
{
    const Parsed rows[] = {
        {"smpte-30=01:02:03:04", 30, false, false, 1, 2, 3, 4, 0},
        {"smpte-30-drop=00:10:00:00", 30, true, false, 0, 10, 0, 0, 0},
        {"smpte-25=00:00:00:24", 25, false, false, 0, 0, 0, 24, 0},
        {"smpte-24=99:99:99:00", 24, false, false, 99, 99, 99, 0, 0},
        {"smpte-240=00:00:00:00", 240, false, false, 0, 0, 0, 0, 0},
        {"count=250fr", 0, false, true, 0, 0, 0, 0, 250},
        {"count=250frames", 0, false, true, 0, 0, 0, 0, 250},
    };
    for (const Parsed& row : rows) {
        SCOPED_TRACE(row.text);
        const merid::smptetimecode value(row.text);
        EXPECT_EQ(value.rate, row.rate);
        EXPECT_EQ(value.dropFrame, row.dropFrame);
        EXPECT_EQ(value.isCount, row.isCount);
        EXPECT_EQ(value.hours, row.hours);
        EXPECT_EQ(value.minutes, row.minutes);
        EXPECT_EQ(value.seconds, row.seconds);
        EXPECT_EQ(value.frames, row.frames);
        EXPECT_EQ(value.count, row.count);
    }
}

TEST(SmpteTimecode, InvalidTexts)
{
    const std::pair<const char*, const char*> rows[] = {
        {"smpte-30", "Smpte-type not found"},
        {"smpte-29=00:00:00:00", "invalid Smpte-type"},
        {"smpte-0=00:00:00:00", "invalid Smpte-type"},
        {"SMPTE-30=00:00:00:00", "invalid Smpte-type"},
        {"smpte-=00:00:00:00", "invalid Smpte-type"},
        {"smpte-30-Drop=00:00:00:00", "invalid Smpte-type"},
        {"smpte-280=00:00:00:00", "invalid Smpte-type"},   // beyond 8 bits, not read as 24
        {"smpte-25=00:00:00:25", "frames out of range"},
        {"count=250", "invalid count suffix"},
        {"count=", "invalid count suffix"},
        {"count=fr", "invalid count"},
        {"count=250 frames", "invalid count"},
        {"smpte-30=01:02:03", "incomplete timestamp"},
        {"smpte-30=01:02:03:04:05", "incomplete timestamp"},
        {"smpte-30=01::03:04", "invalid minutes"},
        {"smpte-30=aa:00:00:00", "invalid hours"},
        {"smpte-30=256:00:00:00", "invalid hours"},        // beyond 8 bits, not read as 0
        {"smpte-240=00:00:00:300", "invalid frames"},
    };
    for (const auto& [text, message] : rows) {
        SCOPED_TRACE(text);
        try {
            merid::smptetimecode value(text);
            ADD_FAILURE() << "no exception";
        } catch (const merid::smptetimecode::exception& failure) {
            EXPECT_STREQ(failure.what(), message);
        }
    }
}

TEST(SmpteTimecode, TextForm)
{
    EXPECT_EQ(formatSmpteTimecode(merid::smptetimecode("count=1800fr")), "count=1800frames");
    EXPECT_EQ(formatSmpteTimecode(merid::smptetimecode("smpte-30-drop=01:00:00:00")), "smpte-30-drop=01:00:00:00");
    merid::smptetimecode odd;
    odd.rate = 23;
    EXPECT_EQ(quoteSmpteTimecode(odd), "''");
    EXPECT_EQ(formatNamedSmpteTimecode("clipBegin", boost::none), "clipBegin: 'missing'");
    EXPECT_EQ(formatNamedSmpteTimecode("begin", merid::smptetimecode("smpte-50=10:00:00:49")),
              "begin: 'smpte-50=10:00:00:49'");
}

const std::string basic = "060A2B340101010501010F2313000000AABBCCDDEEFF00112233445566778899";

TEST(UmidText, BasicUmidTexts)
{
    const UMID umid = parseBasicUmid(basic);
    EXPECT_EQ(umid.kind, 0u);
    ASSERT_EQ(umid.bytes.size(), 32u);
    EXPECT_EQ(umid.bytes[0], 0x06);
    EXPECT_EQ(umid.bytes[12], 0x13);
    EXPECT_EQ(umid.bytes[31], 0x99);
    std::string lower = basic;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(parseBasicUmid(lower).bytes, umid.bytes);
    EXPECT_EQ(parseBasicUmid(basic + "0").bytes, umid.bytes);   // an odd last digit is dropped

    for (const std::string& refused : {basic + basic, basic.substr(0, 63), basic.substr(0, 62), std::string(),
                                       basic.substr(0, 62) + "G0", basic + "00"}) {
        SCOPED_TRACE(refused);
        try {
            (void)parseBasicUmid(refused);
            ADD_FAILURE() << "no exception";
        } catch (const util::assertion_failure& failure) {
            EXPECT_STREQ(failure.what(), "assertion failure: valid basic UMID");
        }
    }
}

TEST(UmidText, DottedReaderKeepsTheUmidOnFailure)
{
    UMID umid = newBasicUmid();
    const UMID before = umid;
    std::istringstream bad("06.0A.100");
    EXPECT_TRUE(readUmidText(bad, umid).fail());
    EXPECT_EQ(umid.bytes, before.bytes);

    std::string extended;
    for (int i = 0; i < 64; ++i)
        extended += (i ? "." : "") + std::to_string(i % 10);
    std::istringstream good(extended);
    readUmidText(good, umid);
    EXPECT_FALSE(good.fail());
    EXPECT_EQ(umid.kind, 1u);
    EXPECT_EQ(umid.bytes.size(), 64u);
    EXPECT_EQ(good.flags() & std::ios_base::basefield, std::ios_base::dec);
}

} // namespace
