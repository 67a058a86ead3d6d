// Enumeration texts: both directions, values without a text, exact comparison.
#include <NRTFileIO/EnumText.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// Checks the conversions between enumeration numbers and their XML texts in both directions, with
// the numbers and texts that have no counterpart. Such a value is reported by throwing the int 1,
// so this helper is true for exactly that: no throw or another int gives false, and an exception
// of another type passes through and fails the test. Most texts must match exactly, but some kinds
// map an unknown input to a default instead, and the tests pin down which do.
template <class F>
bool throwsNoText(F conversion)
{
    try {
        conversion();
    } catch (int code) {
        return code == 1;
    }
    return false;
}

TEST(EnumText, FrameRates)
{
    // Both tables are indexed by value - 1. The second gives the time code rate: 50p counts as 25
    // and 59.94p as 30, and these two, values 4 and 5, are the half-step rates.
    const wchar_t* const texts[] = {L"50i", L"59.94i", L"23.98p", L"50p", L"59.94p", L"25p", L"29.97p", L"24p"};
    const wchar_t* const rates[] = {L"25", L"30", L"24", L"25", L"30", L"25", L"30", L"24"};
    for (int value = 1; value <= 8; ++value) {
        EXPECT_EQ(std::wstring(FpsToXML(value)), texts[value - 1]);
        EXPECT_EQ(FpsFromXML(texts[value - 1]), value);
        EXPECT_EQ(std::wstring(FpsToStrFps(value)), rates[value - 1]);
        EXPECT_EQ(isHalfStepFps(value), value == 4 || value == 5);
    }
    // Another case, a leading space, an empty text and a rate not in the table: nothing is trimmed
    // or folded before the comparison.
    for (const wchar_t* bad : {L"59.94I", L" 59.94i", L"", L"60p"})
        EXPECT_TRUE(throwsNoText([&] { FpsFromXML(bad); }));
    EXPECT_TRUE(throwsNoText([] { FpsToXML(0); }));
    EXPECT_TRUE(throwsNoText([] { FpsToXML(9); }));
    EXPECT_TRUE(throwsNoText([] { FpsToStrFps(-1); }));
}

TEST(EnumText, VideoCodecs)
{
    EXPECT_EQ(std::wstring(VideoCodecToXML(22)), L"MPEG2HD35_1920_1080_MP@HL");
    EXPECT_EQ(std::wstring(VideoCodecToXML(24)), L"MPEG2HD25CBR_1280_720_MP@HL");
    EXPECT_EQ(std::wstring(VideoCodecToXML(29)), L"none");
    // 23 is a gap inside the range 1 to 29, so a range check alone would not find the values
    // without a text.
    for (int value : {0, 23, 30, -5})
        EXPECT_TRUE(throwsNoText([&] { VideoCodecToXML(value); })) << value;
    for (int value = 1; value <= 29; ++value) {
        // The gap is left out because VideoCodecToXML() would throw here and end the test.
        if (value != 23) {
            EXPECT_EQ(VideoCodecFromXML(VideoCodecToXML(value)), value);
        }
    }
    EXPECT_TRUE(throwsNoText([] { VideoCodecFromXML(L"MPEG2HD25_1280_720_MP@HL"); }));
    EXPECT_TRUE(throwsNoText([] { VideoCodecFromXML(nullptr); }));
}

TEST(EnumText, AudioCodecsAndPorts)
{
    struct Case {
        _OSKO_AudioMode mode;
        unsigned bits;
        int codec;
    };
    // Mode 0 with 24 bits gives the same codec as mode 2. A width of 20 bits gives codec 0 and no
    // exception; the throw comes only when that 0 is turned into a text.
    const Case cases[] = {{1, 16, 1}, {1, 24, 2}, {2, 16, 3}, {2, 24, 4}, {0, 24, 4}, {1, 20, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(AudioCodecFromParam(c.mode, c.bits), c.codec) << c.mode << "/" << c.bits;
    EXPECT_TRUE(throwsNoText([] { AudioCodecToXML(AudioCodecFromParam(1, 20)); }));
    EXPECT_EQ(std::wstring(AudioCodecToXML(4)), L"NonLPCM24");
    EXPECT_EQ(AudioCodecFromXML(L"LPCM24"), 2);
    EXPECT_TRUE(throwsNoText([] { AudioCodecFromXML(L"lpcm24"); }));
    EXPECT_EQ(std::wstring(AudioPortToXML(2)), L"AES-EBU");
    EXPECT_EQ(std::wstring(AudioPortToXML(8)), L"OTHERS");
    EXPECT_TRUE(throwsNoText([] { AudioPortToXML(9); }));
    EXPECT_EQ(std::wstring(SubStreamCodecToXML(1)), L"RV-SubStream");
    EXPECT_EQ(SubStreamCodecFromXML(L"RV-SubStream"), 1);
    EXPECT_TRUE(throwsNoText([] { SubStreamCodecToXML(2); }));
}

TEST(EnumText, MetadataKinds)
{
    MetadataType meta;
    // With value 0 the text comes from custom. Such a kind has no file name, so MetaFile() throws
    // where MetaToXML() succeeds.
    meta.value = 0;
    std::wcscpy(meta.custom, L"Proxy");
    EXPECT_EQ(std::wstring(MetaToXML(meta)), L"Proxy");
    EXPECT_TRUE(throwsNoText([&] { MetaFile(meta); }));
    meta.value = 2;
    EXPECT_EQ(std::wstring(MetaToXML(meta)), L"RV-PP");
    EXPECT_EQ(std::wstring(MetaFile(meta)), L"I01.PPN");
    meta.value = 4;
    EXPECT_TRUE(throwsNoText([&] { MetaToXML(meta); }));

    RTMetaType rt;
    // 0 and 1 share the text "basic", which reads back as 1; a 0 does not survive the way there
    // and back.
    for (int value : {0, 1}) {
        rt.value = value;
        EXPECT_EQ(std::wstring(RTMetaToXML(rt)), L"basic");
    }
    rt.value = 15;
    EXPECT_EQ(std::wstring(RTMetaToXML(rt)), L"cameraMeta+s436m_anc5632");
    rt.value = 16;
    EXPECT_TRUE(throwsNoText([&] { RTMetaToXML(rt); }));
    EXPECT_EQ(RTMetaFromXML(L"basic").value, 1);
    EXPECT_EQ(RTMetaFromXML(L"s436m_anc512").value, 2);
    EXPECT_EQ(RTMetaFromXML(L"cameraMeta").value, 13);
    // An unknown text is taken as 1 and does not throw, unlike the codec and rate texts.
    EXPECT_EQ(RTMetaFromXML(L"unknown kind").value, 1);
}

} // namespace
