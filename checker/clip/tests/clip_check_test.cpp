// The clip around an ffmpeg D-10 file with an embedded document, through the whole check.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include "run_test_support.h"

using namespace tamo::vantrel;

namespace {

const std::string D10_ARGUMENTS = klvmxf_testing::d10Arguments("2") + " -timecode 10:00:00:00";

const std::string DOCUMENT =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.20\" lastUpdate=\"2024-01-01T00:00:00Z\">\n"
    "  <TargetMaterial umidRef=\"060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899\"/>\n"
    "  <Duration value=\"50\"/>\n"
    "  <LtcChangeTable tcFps=\"25\"><LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>\n"
    "    <LtcChange frameCount=\"49\" value=\"24010010\" status=\"end\"/></LtcChangeTable>\n"
    "  <CreationDate value=\"2024-01-01T00:00:00Z\"/>\n"
    "  <SubStream codec=\"MPEG2\" numOfVideoCh=\"2\"/>\n"
    "</NonRealTimeMeta>\n";

const std::string MEDIA_PROFILE =
    "<MediaProfile xmlns=\"http://xmlns.merid.com/pro/metadata/mediaprofile\" createdAt=\"2024-03-01T12:00:00Z\" "
    "version=\"2.30\"><Properties><System systemId=\"0011223344556677\" systemKind=\"XDS\"/></Properties>"
    "<Contents><Material uri=\"/Clip/C0001.MXF\" type=\"MXF\" fps=\"25p\" dur=\"50\">"
    "<Proxy uri=\"/Sub/C0001S03.MXF\" type=\"MXF\" dur=\"50\"/></Material></Contents></MediaProfile>\n";

struct Volume {
    Volume()
    {
        const std::string d10 = klvmxf_testing::writeFfmpegFile(folder, "D10.MXF", D10_ARGUMENTS).string();
        std::filesystem::create_directories(folder.path() / "vol" / "Clip");
        std::filesystem::create_directories(folder.path() / "vol" / "Sub");
        const std::string doc = (folder.path() / "DOC.XML").string();
        std::ofstream(doc) << DOCUMENT;
        clip = (folder.path() / "vol" / "Clip" / "C0001.MXF").string();
        const std::string command = std::string(VNT_EMBED_NRT) + " " + d10 + " " + doc + " " + clip + " 0x22";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ofstream((folder.path() / "vol" / "MEDIAPRO.XML").string()) << MEDIA_PROFILE;
        proxy = (folder.path() / "vol" / "Sub" / "C0001S03.MXF").string();
        std::filesystem::copy_file(d10, proxy + ".d10");
    }

    std::string check(const std::string& path) const
    {
        run_testing::EnglishLanguage english;
        run_testing::RecordingCallback caller;
        VantrelImpl checker("");
        checker.setCallback(&caller);
        checker.checkFile(path.c_str(), CheckOptions{});
        std::string all;
        for (const std::string& line : caller.lines)
            all += line + "\n";
        return all;
    }

    klvmxf_testing::TemporaryFolder folder;
    std::string clip;
    std::string proxy;
};

TEST(ClipCheck, ProxyMissingFifoOrPresent)
{
    Volume volume;
    const std::string notOpened = "proxy '" + (volume.folder.path() / "vol" / ".").string() +
                                  "/Sub/C0001S03.MXF' not opened - ";
    struct Row {
        const char* name;
        int layout; // 0 nothing, 1 FIFO, 2 the D-10 file
        std::string expected;
    };
    const Row rows[] = {{"missing", 0, notOpened + "file missing"},
                        {"fifo", 1, notOpened + "not a regular file"},
                        {"present", 2, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(volume.proxy);
        if (row.layout == 1) {
            ASSERT_EQ(::mkfifo(volume.proxy.c_str(), 0644), 0);
        }
        if (row.layout == 2)
            std::filesystem::copy_file(volume.proxy + ".d10", volume.proxy);
        const std::string log = volume.check(volume.clip);
        SCOPED_TRACE(log);
        EXPECT_NE(log.find("XSD Validation successful"), std::string::npos);
        EXPECT_NE(log.find("Validation complete"), std::string::npos);
        EXPECT_EQ(log.find("NRT clip check ended"), std::string::npos);
        if (row.expected.empty()) {
            EXPECT_EQ(log.find("not opened"), std::string::npos);
        } else {
            EXPECT_NE(log.find(row.expected), std::string::npos);
        }
    }
}

TEST(ClipCheck, RelativePathIsMadeAbsolute)
{
    Volume volume;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(volume.folder.path());
    const std::string log = volume.check("vol/Clip/C0001.MXF");
    std::filesystem::current_path(before);
    SCOPED_TRACE(log);
    EXPECT_NE(log.find("Validation complete"), std::string::npos);
    EXPECT_EQ(log.find("is absolute"), std::string::npos);
    EXPECT_NE(log.find("not opened - file missing"), std::string::npos);
}

} // namespace
