// A clip whose proxy is an ffmpeg MP4, through the whole check: the proxy's master metadata from
// readMp4Clip against the document's SubStream.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include "run_test_support.h"

using namespace tamo::vantrel;

namespace {

// The frame count is 50, and the change table runs from 10:00:00:00 at frame 0 to 10:00:01:24 at
// frame 49, written frames first: 25 + 24 = 49 at 25 fps. The SubStream line is the part that
// disagrees with the proxy, with 49 frames at 50i against 50 frames at 25p, so the check has two
// differences to find.
const std::string DOCUMENT =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.20\" lastUpdate=\"2024-01-01T00:00:00Z\">\n"
    "  <TargetMaterial umidRef=\"060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899\"/>\n"
    "  <Duration value=\"50\"/>\n"
    "  <LtcChangeTable tcFps=\"25\"><LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>\n"
    "    <LtcChange frameCount=\"49\" value=\"24010010\" status=\"end\"/></LtcChangeTable>\n"
    "  <CreationDate value=\"2024-01-01T00:00:00Z\"/>\n"
    "  <SubStream codec=\"MPEG2\" formatFps=\"50i\" duration=\"49\"/>\n"
    "</NonRealTimeMeta>\n";

// The two uri values must name the paths that Volume creates below "vol", as the check is given
// the clip's path alone and never the proxy's.
const std::string MEDIA_PROFILE =
    "<MediaProfile xmlns=\"http://xmlns.merid.com/pro/metadata/mediaprofile\" createdAt=\"2024-03-01T12:00:00Z\" "
    "version=\"2.30\"><Properties><System systemId=\"0011223344556677\" systemKind=\"XDS\"/></Properties>"
    "<Contents><Material uri=\"/Clip/C0001.MXF\" type=\"MXF\" fps=\"25p\" dur=\"50\">"
    "<Proxy uri=\"/Sub/C0001S03.MP4\" type=\"MP4\" dur=\"50\"/></Material></Contents></MediaProfile>\n";

// A volume on disk with a clip, its proxy and the media profile, built anew for each object. The
// folder is declared first, so it exists before the constructor body writes into it.
struct Volume {
    Volume()
    {
        const std::string d10 = klvmxf_testing::writeFfmpegFile(
                                    folder, "D10.MXF", klvmxf_testing::d10Arguments("2") + " -timecode 10:00:00:00")
                                    .string();
        // Two seconds at 25 frames a second give the 50 frames and the 25p that the test expects
        // on the proxy's side of both messages.
        const std::string mp4 = klvmxf_testing::writeFfmpegFile(
                                    folder, "PROXY.MP4",
                                    "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 "
                                    "-c:v libx264 -c:a aac")
                                    .string();
        std::filesystem::create_directories(folder.path() / "vol" / "Clip");
        std::filesystem::create_directories(folder.path() / "vol" / "Sub");
        const std::string doc = (folder.path() / "DOC.XML").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the document before the command below reads it.
        std::ofstream(doc) << DOCUMENT;
        clip = (folder.path() / "vol" / "Clip" / "C0001.MXF").string();
        const std::string command = std::string(VNT_EMBED_NRT) + " " + d10 + " " + doc + " " + clip + " 0x22";
        // A failed command is recorded and the constructor goes on, since the fatal ASSERT forms
        // return from the function and cannot be used in a constructor.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ofstream((folder.path() / "vol" / "MEDIAPRO.XML").string()) << MEDIA_PROFILE;
        proxy = (folder.path() / "vol" / "Sub" / "C0001S03.MP4").string();
        std::filesystem::copy_file(mp4, proxy);
    }

    std::string check() const
    {
        run_testing::EnglishLanguage english;
        // Declared before the checker that is given its address, so it is destroyed after it. A
        // new one for each call keeps the lines of an earlier check out of the result.
        run_testing::RecordingCallback caller;
        VantrelImpl checker("");
        checker.setCallback(&caller);
        checker.checkFile(clip.c_str(), CheckOptions{});
        std::string all;
        for (const std::string& line : caller.lines)
            all += line + "\n";
        return all;
    }

    klvmxf_testing::TemporaryFolder folder;
    std::string clip;
    std::string proxy;
};

} // namespace

TEST(Mp4ProxyCheck, SubStreamAgainstTheProxy)
{
    Volume volume;
    const std::string log = volume.check();
    SCOPED_TRACE(log);
    EXPECT_NE(log.find("Validation complete"), std::string::npos);
    // Without this message the proxy was opened, so the differences below come from reading it.
    EXPECT_EQ(log.find("not opened"), std::string::npos);
    EXPECT_NE(log.find("SubStream duration inconsistent with Sub Stream. NRT: '49'. Sub Stream: '50'"),
              std::string::npos);
    EXPECT_NE(log.find("SubStream formatFps inconsistent with Sub Stream. NRT: '50i'. Sub Stream: '25p'"),
              std::string::npos);

    // A proxy that the reader refuses (a video track without sample descriptions) is a warning naming
    // it and the reason, and the check goes on.
    std::string bytes = klvmxf_testing::readFile(volume.proxy);
    // Four characters replace four, so the box sizes and offsets in the file stay valid and just
    // the type of the box is unknown. If "stsd" were not found, replace would throw
    // std::out_of_range.
    bytes.replace(bytes.find("stsd"), 4, "stsx");
    std::ofstream(volume.proxy, std::ios::binary | std::ios::trunc) << bytes;
    const std::string cut = volume.check();
    SCOPED_TRACE(cut);
    EXPECT_NE(cut.find("/Sub/C0001S03.MP4' not opened - assertion failure: initialise succeeded"), std::string::npos);
    EXPECT_NE(cut.find("Validation complete"), std::string::npos);
}
