// Value types: parsing, writing back, not-set and invalid-text messages.
#include <RVXML/DataTypes.h>
#include <RVXML/EnumTypes.h>

#include "rvxml_test_support.h"

namespace rvxml_datatypes_test {

using namespace OSKOCORE::RVXML;
using rvxml_test::xmlMessage;

TEST(RvxmlDataTypes, IdTypeAcceptsCanonicalIdsOnly)
{
    IdType id;
    id.setStringValue(L"C0001");
    EXPECT_EQ(id.getStringValue(), L"C0001");
    // In turn: number zero, a lower-case letter, a letter that is no id kind, one digit too many,
    // and empty text. A refused text must leave the earlier id in place.
    for (const wchar_t* bad : {L"C0000", L"c0001", L"X0001", L"C00001", L""}) {
        EXPECT_EQ(xmlMessage([&] { id.setStringValue(bad); }),
                  "idType invalid string: \"" + xercesc_x::w2c(bad) + "\"");
        EXPECT_EQ(id.getStringValue(), L"C0001");
    }
    id.clear();
    // The unset message names stringType, although the refusals above name idType.
    EXPECT_EQ(xmlMessage([&] { id.getStringValue(); }), "stringType value is not set");
}

TEST(RvxmlDataTypes, UsAsciiRefusesWideCharacters)
{
    UsAsciiType text;
    // Empty text is a value here: empty() tells whether something was set, not whether the text
    // has characters.
    text.setStringValue(L"");
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(xmlMessage([&] { text.setStringValue(L"caf\u00e9"); }), "usAscii non-ASCII string: \"caf\u00e9\"");
}

TEST(RvxmlDataTypes, UmidForms)
{
    // 44 digits, the last 22 bytes of a 32-byte UMID.
    const std::wstring restricted = L"0d0e0f000102030405060708090a0b0c0d0e0f000102";
    UmidType fresh;
    EXPECT_TRUE(fresh.empty());
    fresh.setStringValue(restricted);
    std::wstring upper = restricted;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    // The short form is completed with a fixed prefix of 20 digits to the full 64, and the digits
    // are upper-cased. Byte 12 stays 0F as given; text input does not force the length byte.
    EXPECT_EQ(fresh.getStringValue(), L"060A2B34010101050101" + upper);

    UmidType full;
    // The full form with a prefix of its own; the restricted text is its last 44 digits.
    full.setStringValue(L"FFFFFFFFFFFFFFFFFFFF" + upper);
    EXPECT_EQ(full.getRestrictedStringValue(), upper);
    // 63 digits fit neither the 44-digit nor the 64-digit form, and the refusal keeps the value
    // set before.
    EXPECT_EQ(xmlMessage([&] { full.setStringValue(std::wstring(63, L'0')); }),
              "umidType invalid string: \"" + std::string(63, '0') + "\"");
    EXPECT_EQ(full.getRestrictedStringValue(), upper);
    full.clear();
    EXPECT_EQ(xmlMessage([&] { full.getUmidValue(); }), "umidType value is not set");

    // An extended UMID of 64 bytes comes back as a basic one: 32 bytes, kind 0, and byte 12
    // changed from 0x11 to the basic form's length 0x13.
    UMID extended;
    extended.kind = 1;
    extended.bytes.assign(64, 0x11);
    full.setUmidValue(extended);
    EXPECT_EQ(full.getUmidValue().bytes.size(), 32u);
    EXPECT_EQ(full.getUmidValue().bytes[12], 0x13);
    EXPECT_EQ(full.getUmidValue().kind, 0u);
}

TEST(RvxmlDataTypes, HexBinary)
{
    HexBinaryType<16> hex;
    // With an odd number of digits the last one is the high half of its byte: abc gives AB and C0,
    // and the other 14 bytes are zero.
    hex.setStringValue(L"abc");
    std::vector<unsigned char> expected(16, 0);
    expected[0] = 0xAB;
    expected[1] = 0xC0;
    EXPECT_EQ(hex.getVectorValue(), expected);
    EXPECT_EQ(hex.getStringValue(), L"ABC0" + std::wstring(28, L'0'));

    // 40 digits are 20 bytes, four more than the type holds; the surplus is dropped without an
    // error.
    const std::wstring forty = L"00112233445566778899AABBCCDDEEFF01234567";
    hex.setStringValue(forty);
    EXPECT_EQ(hex.getStringValue(), forty.substr(0, 32));
    // A rejected character keeps the previous value.
    EXPECT_EQ(xmlMessage([&] { hex.setStringValue(L"0G"); }), "hexBinary invalid character: \"G\"");
    // The bad digit is in the second byte here, so this also shows that the valid first byte 12 is
    // not stored before the rest has been checked.
    EXPECT_EQ(xmlMessage([&] { hex.setStringValue(L"12G4"); }), "hexBinary invalid character: \"G\"");
    EXPECT_EQ(hex.getStringValue(), forty.substr(0, 32));
    // Empty text, an empty vector and a null pointer are refused, each with its own message, and
    // are not taken as a way to clear the value.
    EXPECT_EQ(xmlMessage([&] { hex.setStringValue(L""); }), "hexBinary invalid string (empty)");
    EXPECT_EQ(xmlMessage([&] { hex.setVectorValue({}); }), "hexBinary invalid value (empty)");
    EXPECT_EQ(xmlMessage([&] { hex.setArray(nullptr); }), "hexBinary invalid pointer");
    hex.clear();
    EXPECT_EQ(xmlMessage([&] { hex.getStringValue(); }), "hexBinary value is not set");
    HexBinaryType<4> small;
    // Vectors are cut like texts: six bytes into a four-byte type keep the first four.
    small.setVectorValue({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(small.getStringValue(), L"01020304");
}

TEST(RvxmlDataTypes, IntegerTextsAsAStreamReadsThem)
{
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 12abc" is 12. Text without a number, such as abc, reads as 0 and is not refused.
    struct Case {
        const wchar_t* text;
        unsigned expected;
    } cases[] = {{L"255", 255}, {L" 12abc", 12}, {L"abc", 0}, {L"0", 0}};
    for (const Case& c : cases) {
        IntegerType<unsigned char> value;
        value.setStringValue(c.text);
        EXPECT_EQ(value.getIntegerValue(), c.expected) << xercesc_x::w2c(c.text);
        EXPECT_EQ(value.getStringValue(), std::to_wstring(c.expected));
    }
    // Numbers the type cannot hold are refused and leave the value as it was.
    for (const wchar_t* text : {L"256", L"-1", L"99999999999999999999", L"-99999999999999999999"}) {
        // Starting from 7 shows that the refusal leaves the value alone. For an unsigned type -1
        // is out of range and does not wrap to 255; numbers too long for any integer type are
        // refused in the same way.
        IntegerType<unsigned char> value(7);
        EXPECT_EQ(xmlMessage([&] { value.setStringValue(text); }),
                  "integerType out of range: \"" + xercesc_x::w2c(text) + "\"")
            << xercesc_x::w2c(text);
        EXPECT_EQ(value.getIntegerValue(), 7);
    }
    IntegerType<unsigned int> dur;
    // A plain conversion to 32 bits would turn this into 2147483648; it has to be refused. The
    // largest value, 4294967295, is accepted next.
    EXPECT_EQ(xmlMessage([&] { dur.setStringValue(L"-2147483648"); }), "integerType out of range: \"-2147483648\"");
    dur.setStringValue(L"4294967295");
    EXPECT_EQ(dur.getIntegerValue(), 4294967295u);
    IntegerType<long long> wide;
    wide.setStringValue(L"-5");
    EXPECT_EQ(wide.getStringValue(), L"-5");
    // Empty text is an error, unlike text without digits, which reads as 0.
    EXPECT_EQ(xmlMessage([&] { wide.setStringValue(L""); }), "integerType invalid string (empty)");
    EXPECT_EQ(wide.getIntegerValue(), -5);
    EXPECT_EQ(xmlMessage([] { IntegerType<unsigned int>().getIntegerValue(); }), "integerType value is not set");
}

TEST(RvxmlDataTypes, Boolean)
{
    BooleanType flag;
    flag.setStringValue(L"false");
    EXPECT_EQ(flag.getStringValue(), L"false");
    // The case counts, and neither refusal changes the false stored before.
    EXPECT_EQ(xmlMessage([&] { flag.setStringValue(L"True"); }), "boolean type invalid string: \"True\"");
    EXPECT_EQ(xmlMessage([&] { flag.setStringValue(L""); }), "boolean type invalid string (empty)");
    EXPECT_FALSE(flag.getBooleanValue());
    EXPECT_EQ(xmlMessage([] { BooleanType().getStringValue(); }), "boolean type value is not set");
}

TEST(RvxmlDataTypes, DateTimeAccepted)
{
    // The zone is held in signed minutes: +09:00 is 540 and -05:30 is -330. A fraction is read as
    // milliseconds, .5 as 500, and digits after the third are dropped, so .1234 is 123. The text
    // written back has no fraction.
    struct Case {
        const wchar_t* text;
        short zone;
        short ms;
        const wchar_t* written;
    } cases[] = {
        {L"2015-03-01T10:20:30Z", 0, 0, L"2015-03-01T10:20:30Z"},
        {L"2015-03-01T10:20:30.5+09:00", 540, 500, L"2015-03-01T10:20:30+09:00"},
        {L"2015-03-01T10:20:30.1234Z", 0, 123, L"2015-03-01T10:20:30Z"},
        {L"2016-02-29T00:00:00-05:30", -330, 0, L"2016-02-29T00:00:00-05:30"},
    };
    for (const Case& c : cases) {
        DateTimeType value;
        value.setStringValue(c.text);
        EXPECT_EQ(value.getTimeStampValue().TimeZone, c.zone);
        EXPECT_EQ(value.getTimeStampValue().Milliseconds, c.ms);
        EXPECT_EQ(value.getStringValue(), c.written);
    }
}

TEST(RvxmlDataTypes, DateTimeRefusedAndUnset)
{
    // 2015 is no leap year, so 29 February fails where 2016 passes above. A point needs at least
    // one digit after it, the zone is required and takes a colon, and nothing may follow it.
    struct Case {
        const wchar_t* text;
        const char* words;
    } cases[] = {
        {L"2015-02-29T00:00:00Z", "day out of range"},
        {L"2015-03-01T10:20:30", "no timezone specifier"},
        {L"2015-03-01T10:20:30.+09:00", "no sub-second digit"},
        {L"2015-03-01T10:20:30.12", "no timezone specifier"},
        {L"0000-03-01T10:20:30Z", "year out of range"},
        {L"201", "invalid year"},
        {L"2015/03-01T10:20:30Z", "invalid month"},
        {L"2015-03-01T10:20:30+0900", "unknown timezone"},
        {L"2015-03-01T10:20:30ZZ", "unknown timezone"},
        {L"2015-03-01T24:20:30Z", "hour out of range"},
    };
    for (const Case& c : cases) {
        DateTimeType value;
        // A valid time is stored first to show that a refused text empties the value, where the
        // other types above keep the old one.
        value.setStringValue(L"2015-03-01T10:20:30Z");
        EXPECT_EQ(xmlMessage([&] { value.setStringValue(c.text); }),
                  std::string("lib:dateTimeType ") + c.words + " in \"" + xercesc_x::w2c(c.text) + "\"");
        EXPECT_TRUE(value.empty()) << c.words;
    }
    DateTimeType value;
    EXPECT_EQ(xmlMessage([&] { value.setStringValue(L""); }), "lib:dateTimeType empty string");
    // In order: zone, year, month, day, hour, minute, second, milliseconds. The message shows the
    // milliseconds as .007, although the normal text leaves them out.
    _OSKO_TIMESTAMP bad{0, 2015, 2, 29, 0, 0, 0, 7};
    EXPECT_EQ(xmlMessage([&] { value.setTimeStampValue(bad); }),
              "lib:dateTimeType invalid time stamp value: 2015-02-29T00:00:00.007Z");
}

TEST(RvxmlEnumTypes, TextsAndMessages)
{
    FpsType fps;
    fps.setStringValue(L"59.94p");
    EXPECT_EQ(fps.getData(), NS_FPS::FPS_5994P);
    EXPECT_TRUE(fps.isProgressive());
    EXPECT_TRUE(fps.isDropFrameTimeCode());
    // The exact rate is 60000/1001, about 59.94, and not the rounded decimal of the text.
    EXPECT_EQ(fps.getFrameRate(), (MXFRational{60000, 1001}));
    // The scan letter must be lower case; the refused text leaves 59.94p in place.
    EXPECT_EQ(xmlMessage([&] { fps.setStringValue(L"50I"); }), "lib:fpsType invalid string: \"50I\"");
    EXPECT_EQ(fps.getStringValue(), L"59.94p");
    fps.clear();
    // On an unset value the yes-or-no questions answer false, while asking for the frame rate
    // throws.
    EXPECT_FALSE(fps.isInterlaced() || fps.isNonDropFrameTimeCode());
    EXPECT_EQ(xmlMessage([&] { fps.getFrameRate(); }), "lib:fpsType value is not set");

    AudioCodecType audio;
    // The sample size of an unset codec is 0 without an exception; only asking for its text
    // throws.
    EXPECT_EQ(audio.getBitsPerSample(), 0u);
    EXPECT_EQ(xmlMessage([&] { audio.getStringValue(); }), "lib:audioCodecType value is not set");
    audio.setStringValue(L"A-Law");
    EXPECT_EQ(audio.getBitsPerSample(), 8u);

    MetaKindType meta;
    meta.setStringValue(L"RV-PP");
    EXPECT_EQ(meta.getStringValue(), L"RV-PP");
    EXPECT_EQ(xmlMessage([&] { meta.setStringValue(L"rv-pp"); }), "metaKindType invalid string: \"rv-pp\"");
}

TEST(RvxmlEnumTypes, VideoCodecFacts)
{
    VideoCodecType codec;
    // The level is accepted in the spelling H14L but written back as H-14, so the text does not
    // come back as it went in.
    codec.setStringValue(L"MPEG2HD25CBR_1440_1080_MP@H14L");
    EXPECT_EQ(codec.getStringValue(), L"MPEG2HD25CBR_1440_1080_MP@H-14");
    EXPECT_EQ(codec.getProfileAndLevel(), 0x46);
    // The text none is accepted, yet the codec then counts as not set when its bit rate is asked
    // for.
    codec.setStringValue(L"none");
    EXPECT_EQ(xmlMessage([&] { codec.getBitrate(); }), "lib:videoCodecType value is not set");
    codec.setStringValue(L"AVC100CBG_1920_1080_H422IP@L41");
    EXPECT_EQ(codec.getBitrate(), 100000000u);
    EXPECT_TRUE(codec.isZorvIntra());
    // An AVC codec has no such value and is reported as not set, while the proxy codec below gets
    // a message that names it as non-MPEG2. The name in that message is upper case, unlike the
    // text that was read.
    EXPECT_EQ(xmlMessage([&] { codec.getProfileAndLevel(); }), "lib:videoCodecType value is not set");
    codec.setStringValue(L"RV_Proxy_Video");
    EXPECT_EQ(xmlMessage([&] { codec.getProfileAndLevel(); }),
              "lib:videoCodecType non-MPEG2 video codec (RV_PROXY_VIDEO)");
    codec.setStringValue(L"MPEG2HD25_1920_540_422P@HL");
    // 540 lines are half of 1080, which makes this a half-resolution format.
    EXPECT_TRUE(codec.isHD422() && codec.isHalfVerticalResolution());
}

TEST(RvxmlEnumTypes, RtMetaKindNeverFails)
{
    RtMetaKindType kind;
    // Where other types throw when unset, this one reads as basic, and unknown or empty text leads
    // there as well.
    EXPECT_EQ(kind.getStringValue(), L"basic");
    for (const wchar_t* text : {L"", L"unknown"}) {
        kind.setStringValue(text);
        EXPECT_EQ(kind.getStringValue(), L"basic");
        EXPECT_EQ(kind.getS436MDataSize(), 0u);
    }
    // The data size comes from the ancillary part of the text; the camera part does not change it.
    kind.setStringValue(L"cameraMeta+s436m_anc5632");
    EXPECT_EQ(kind.getS436MDataSize(), 5632u);
}

TEST(RvxmlEnumTypes, RtMetaKindValuesAndDataSizes)
{
    struct Row {
        const wchar_t* text;
        std::uint32_t value;
        std::uint32_t dataSize;
    };
    // The numbers are fixed here together with the texts, so reordering the enumeration fails this
    // test.
    const Row rows[] = {
        {L"basic", 1, 0},         {L"s436m_anc512", 2, 512},          {L"s436m_anc5632", 12, 5632},
        {L"cameraMeta", 13, 0},   {L"cameraMeta+s436m_anc2560", 14, 2560},
        {L"CameraMeta", 1, 0}, // texts compare with their case
    };
    for (const Row& row : rows) {
        RtMetaKindType kind;
        kind.setStringValue(row.text);
        EXPECT_EQ(kind.getData(), row.value) << kind.getStringValue();
        EXPECT_EQ(kind.getS436MDataSize(), row.dataSize) << kind.getStringValue();
        // A row with value 1 must read back as basic, which also covers CameraMeta, whose capital
        // letter makes it unknown.
        EXPECT_EQ(kind.getStringValue(), row.value == 1 ? std::wstring(L"basic") : std::wstring(row.text));
    }
    // Values outside the table read as "basic" without data.
    const RtMetaKindType outside(static_cast<NS_RTMETAKIND::RtMetaKindTypeValue>(16));
    EXPECT_STREQ(outside.getCString(), L"basic");
    EXPECT_EQ(outside.getS436MDataSize(), 0u);
}

TEST(RvxmlEnumTypes, AspectRatioAndTrack)
{
    AspectRatioType ratio;
    // 8:6 is the same ratio as 4:3 and is accepted as such; 5:4 has no counterpart and leaves the
    // ratio unchanged.
    ratio.setMXFRationalValue({8, 6});
    EXPECT_EQ(ratio.getStringValue(), L"4:3");
    EXPECT_EQ(xmlMessage([&] { ratio.setMXFRationalValue({5, 4}); }), "lib:aspectRatioType unsupported value: 5 / 4");
    EXPECT_EQ(ratio.getStringValue(), L"4:3");
    // A denominator of 0 is the value for mixed and no error, so it must not reach a division.
    ratio.setMXFRationalValue({1, 0});
    EXPECT_EQ(ratio.getStringValue(), L"mixed");

    TrackType track;
    track.setIntegerValue(3);
    // 0 and 9 are refused, and the track stays at 3, written as CH3.
    for (unsigned n : {0u, 9u})
        EXPECT_EQ(xmlMessage([&] { track.setIntegerValue(n); }), "lib:trackType invalid parameter: " + std::to_string(n));
    EXPECT_EQ(track.getStringValue(), L"CH3");
}

} // namespace rvxml_datatypes_test
