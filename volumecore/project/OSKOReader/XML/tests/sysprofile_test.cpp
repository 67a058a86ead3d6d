// System profile: the text for the device parameters and the opening time.
#include <RVXML/SystemProfileManager.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "rvxml_test_support.h"

namespace rvxml_sysprofile_test {

using OSKOCORE::RVXML::SystemProfileManager;

// The first number is the zone offset in minutes: 540 is nine hours and appears as +09:00. The
// last is milliseconds, which the written createdAt text leaves out.
const _OSKO_TIMESTAMP kOpened{540, 2020, 3, 5, 14, 7, 9, 250};

// A new manager for each call, so a test can change the parameters between calls and see just the
// effect of that change.
std::string profile(const _SystemProf_Param& params, const _OSKO_TIMESTAMP& at = kOpened)
{
    SystemProfileManager manager(&params, at);
    std::ostringstream out;
    manager.serialize(out, nullptr);
    return out.str();
}

// The lines between the start and end tags of DeviceSupportedFormat.
int formatLines(const std::string& text)
{
    const auto begin = text.find("<DeviceSupportedFormat>\n");
    const auto end = text.find("</DeviceSupportedFormat>");
    // The line break after the start tag is counted as well, hence the minus one. FormatGroup tags
    // stand on lines of their own and are part of the count.
    return int(std::count(text.begin() + long(begin), text.begin() + long(end), '\n')) - 1;
}

bool holds(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// With every parameter zero, the beginning and the end are compared exactly, and the long format
// list between them by its line count and a few samples.
TEST(RvxmlSystemProfile, AllZeroParameters)
{
    const _SystemProf_Param params{};
    const std::string text = profile(params);
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<SystemProfile xmlns=\"http://xmlns.merid.com/pro/metadata/systemprofile\" "
        "createdAt=\"2020-03-05T14:07:09+09:00\" version=\"2.00\">\n"
        "<Device manufacturer=\"TAMO\" modelName=\"\" serialNo=\"\">\n"
        "\t<Element hardware=\"MAC\" software=\"Version \"/>\n"
        "</Device>\n"
        "<RecInhibit value=\"false\"/>\n"
        "<DeviceSupportedFormat>\n"
        "\t<Format fps=\"59.94i\" videoType=\"DV25DATA_411\" audioType=\"LPCM16\" ch=\"4\"/>\n"
        "\t<Format fps=\"59.94i\" videoType=\"QDT30\" audioType=\"LPCM16\" ch=\"8\"/>\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string tail = "\t</FormatGroup>\n"
                             "</DeviceSupportedFormat>\n"
                             "<MenuSetting>\n"
                             "\t<Item name=\"Setup:User_Settings:Naming_Form\" value=\"free\"/>\n"
                             "\t<Item name=\"Setup:User_Settings:TC_MODE\" value=\"Reuse_TC_in_source_MXF\"/>\n"
                             "</MenuSetting>\n"
                             "</SystemProfile>\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(formatLines(text), 101);
    EXPECT_TRUE(holds(text, "\t<FormatGroup>\n\t\t<Format fps=\"59.94i\" videoType=\"MPEG2HD17.5_1440_1080_MP@HL\" "
                            "audioType=\"LPCM16\" ch=\"2\"/>\n"));
    EXPECT_TRUE(holds(text, "\t</FormatGroup>\n\t<Format fps=\"50p\" videoType=\"MPEG2HD50CBR_1280_720_422P@HL\" "
                            "audioType=\"LPCM24\" ch=\"8\"/>\n\t<FormatGroup>\n\t\t<Format fps=\"23.98p\""));
    EXPECT_FALSE(holds(text, "AVC"));
}

// The parameters build up within one test, so each step also depends on the settings made before
// it.
TEST(RvxmlSystemProfile, GroupingModeAndFormats)
{
    _SystemProf_Param params{};
    params.mixedRecMode = 1;
    params.namingMode = 1;
    params.tcMode = 2;
    // With mixedRecMode set, the list is 16 lines shorter than the 101 of the zero parameters.
    EXPECT_EQ(formatLines(profile(params)), 85);
    params.RecordZorv = true;
    const std::string avc = profile(params);
    // RecordZorv adds nine lines to the 85, and they come at the end of the list.
    EXPECT_EQ(formatLines(avc), 94);
    EXPECT_TRUE(holds(avc, "\t<Format fps=\"23.98p\" videoType=\"AVC100CBG_1920_1080_H422IP@L41\" audioType=\"LPCM24\" "
                           "ch=\"8\"/>\n</DeviceSupportedFormat>\n"));
    EXPECT_TRUE(holds(avc, "value=\"C****\"") && holds(avc, "value=\"Generate_contiguous_TC\""));
    // Compatibility mode on its media: version 1.10 and no AVC formats.
    params.osko23Mode = true;
    params.media.mediumType = 'W';
    const std::string compatible = profile(params);
    EXPECT_TRUE(holds(compatible, "version=\"1.10\""));
    EXPECT_EQ(formatLines(compatible), 85);
    // osko23Mode is still set here: without medium type W it has no effect and the version is 2.00
    // again.
    params.media.mediumType = 'A';
    EXPECT_TRUE(holds(profile(params), "version=\"2.00\""));
}

// The value is a set of bits: 0x40400 is 0x40000 for menu plus 0x400 for tab, and menu is written
// first. "others" appears only if neither of them is set, so 0x401 gives just tab.
TEST(RvxmlSystemProfile, InhibitFactors)
{
    struct Case {
        std::int32_t factors;
        const char* line;
    } cases[] = {{0x40400, "<RecInhibit value=\"true\" factor=\"menu;tab\"/>"},
                 {0x400, "<RecInhibit value=\"true\" factor=\"tab\"/>"},
                 {0x40000, "<RecInhibit value=\"true\" factor=\"menu\"/>"},
                 {1, "<RecInhibit value=\"true\" factor=\"others\"/>"},
                 {0x401, "<RecInhibit value=\"true\" factor=\"tab\"/>"}};
    for (const Case& c : cases) {
        _SystemProf_Param params{};
        params.recInhMode = c.factors;
        EXPECT_TRUE(holds(profile(params), std::string("\n") + c.line + "\n")) << c.factors;
    }
}

TEST(RvxmlSystemProfile, DeviceTextsAndTimes)
{
    _SystemProf_Param params{};
    // Fills the field to its last byte, leaving no terminator, so the text has to be limited by
    // the field size: 32 characters come out.
    std::memset(params.modelName, 'M', sizeof params.modelName);
    // Blanks and tabs at both ends are removed and the space inside stays. A text of blanks alone
    // becomes empty, as the second half checks.
    std::strcpy(params.serialNo, "  SN 42\t ");
    std::strcpy(params.oskoVersion, "1.0");
    EXPECT_TRUE(holds(profile(params), "modelName=\"" + std::string(32, 'M') + "\" serialNo=\"SN 42\">\n"
                                       "\t<Element hardware=\"MAC\" software=\"Version 1.0\"/>"));
    // The bytes after the new terminator still hold M, so this also shows that the text ends at
    // the terminator.
    std::strcpy(params.modelName, "A&B");
    std::strcpy(params.serialNo, "   ");
    std::strcpy(params.oskoVersion, "<\"2\">");
    EXPECT_TRUE(holds(profile(params), "modelName=\"A&amp;B\" serialNo=\"\">\n"
                                       "\t<Element hardware=\"MAC\" software=\"Version &lt;&quot;2&quot;&gt;\"/>"));
    // A zero offset is written as Z, not as +00:00.
    EXPECT_TRUE(holds(profile(params, {0, 2020, 3, 5, 1, 2, 3, 0}), "createdAt=\"2020-03-05T01:02:03Z\""));
    // -330 minutes are written as -05:30. The fields are not normalised: year 987 gets no leading
    // zero and second 60 is kept.
    EXPECT_TRUE(holds(profile(params, {-330, 987, 12, 31, 23, 59, 60, 0}), "createdAt=\"987-12-31T23:59:60-05:30\""));
}

// Without parameters not even the XML declaration is written, but the opening time is still held,
// down to its milliseconds.
TEST(RvxmlSystemProfile, WithoutParametersWritesNothing)
{
    SystemProfileManager manager(nullptr, kOpened);
    std::ostringstream out;
    manager.serialize(out, nullptr);
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(manager.getCreatedAtAsTimeStamp().Milliseconds, 250);
}

} // namespace rvxml_sysprofile_test
