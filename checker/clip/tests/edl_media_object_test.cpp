// Media objects of an edit list: files resolved in their folder, times as frame counts.
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/InputLocator.h>

#include <discmeta/EdlMediaObjectCalculator.h>

namespace {

merid::Edl::VideoObjectPrototype video(const std::string& src, const std::string& begin, const std::string& end)
{
    merid::Edl::VideoObjectPrototype object;
    object.src = src;
    object.begin = merid::smptetimecode(begin);
    if (!end.empty())
        object.clipEnd = merid::smptetimecode(end);
    return object;
}

TEST(EdlMediaObjects, SrcResolvedInTheFolderAboveTheClipFolder)
{
    char pattern[] = "/tmp/vnt_edl_XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    std::ofstream(root + "/E1.SMI") << "";
    merid::Located<merid::Edl::ParPrototype> body;
    body.value.videoObjects.push_back({video("/E1.SMI", "smpte-25=00:00:01:00", "smpte-25=00:00:02:00"), 7});
    body.value.videoObjects.push_back({video("/Clip/../E1.SMI", "smpte-25=00:00:00:00", ""), 8});
    body.value.videoObjects.push_back({video("A0001.mxf", "smpte-25=00:00:00:00", "smpte-25=00:00:00:10"), 9});
    InputLocator locator;
    merid::EdlMediaObjectCalculator calculator;
    calculator.build(4, root + "/Clip/", root + "/MEDIAPRO.XML", body, nullptr, locator, nullptr);
    ASSERT_EQ(calculator.videoObjects.size(), 3u);
    const auto& first = calculator.videoObjects[0];
    EXPECT_TRUE(first.fileFound);
    EXPECT_EQ(first.fileType, MediaFileType::RV_EDL);
    EXPECT_EQ(first.begin, 25u);
    EXPECT_EQ(first.clipEnd, 50u);
    EXPECT_EQ(first.end, 75u);
    EXPECT_FALSE(calculator.videoObjects[1].fileFound);
    EXPECT_NE(calculator.videoObjects[1].message.find("'..'"), std::string::npos);
    EXPECT_EQ(calculator.videoObjects[2].fileType, MediaFileType::Private);
    EXPECT_EQ(calculator.videoObjects[2].message, "can't find media object file. src: 'A0001.mxf'");
    EXPECT_EQ(calculator.timecodeText(first.end), "00:00:03:00");
    std::system(("rm -rf '" + root + "'").c_str());
}

TEST(EdlMediaObjects, MixedTimecodeTypesOnOneObjectAreNotSupported)
{
    merid::Located<merid::Edl::ParPrototype> body;
    auto object = video("C1.MXF", "smpte-25=00:00:01:00", "");
    object.end = merid::smptetimecode("smpte-30=00:00:02:00");
    body.value.videoObjects.push_back({object, 3});
    InputLocator locator;
    merid::EdlMediaObjectCalculator calculator;
    calculator.build(4, "/Vol/Clip/", "/Vol/MEDIAPRO.XML", body, nullptr, locator, nullptr);
    EXPECT_TRUE(calculator.unsupportedTimecodes);
    EXPECT_TRUE(calculator.videoObjects.empty());
}

} // namespace
