// The clip around an ffmpeg D-10 file with an embedded document, through the whole check.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include "run_test_support.h"

using namespace tamo::vantrel;

namespace {

// Runs the complete checker over a temporary volume whose MXF file carries an embedded
// non-real-time document, then searches the text of the collected messages. Volume builds the
// folder tree from an essence file that ffmpeg makes once and an external command that embeds the
// document; its check() uses a fresh checker per call and returns a Log. The tests vary the
// document, the proxy beside the clip or the form of the path, and look for findings that must be
// present as well as ones that must be absent.
const std::string D10_ARGUMENTS = klvmxf_testing::d10Arguments("2") + " -timecode 10:00:00:00";

// 10:00:00:00 is "00000010": frames, seconds, minutes and hours as BCD bytes.
std::string nrtDocument(unsigned duration, const std::string& firstLtc, unsigned lastFrame)
{
    // The Creator name has 128 characters, one over the 127-byte limit, so each document built
    // here draws one known finding. The closing LtcChange is fixed at 24010010, which is
    // 10:00:01:24: that is frame 49 counted from 10:00:00:00 at 25 fps, and frame 48 counted from
    // 10:00:00:01.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.20\" "
           "lastUpdate=\"2024-01-01T00:00:00Z\">\n"
           "  <TargetMaterial umidRef=\"060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899\"/>\n"
           "  <Duration value=\"" +
           std::to_string(duration) +
           "\"/>\n"
           "  <LtcChangeTable tcFps=\"25\"><LtcChange frameCount=\"0\" value=\"" +
           firstLtc +
           "\" status=\"increment\"/>\n"
           "    <LtcChange frameCount=\"" +
           std::to_string(lastFrame) +
           "\" value=\"24010010\" status=\"end\"/></LtcChangeTable>\n"
           "  <CreationDate value=\"2024-01-01T00:00:00Z\"/>\n"
           "  <SubStream codec=\"MPEG2\" numOfVideoCh=\"2\"/>\n"
           "  <Creator name=\"" +
           std::string(128, 'c') +
           "\"/>\n"
           "</NonRealTimeMeta>\n";
}

// This is where the check learns of a proxy for C0001.MXF. The URIs start with '/' but are taken
// from the folder that holds the profile, not from the root of the file system.
const std::string MEDIA_PROFILE =
    "<MediaProfile xmlns=\"http://xmlns.merid.com/pro/metadata/mediaprofile\" createdAt=\"2024-03-01T12:00:00Z\" "
    "version=\"2.30\"><Properties><System systemId=\"0011223344556677\" systemKind=\"XDS\"/></Properties>"
    "<Contents><Material uri=\"/Clip/C0001.MXF\" type=\"MXF\" fps=\"25p\" dur=\"50\">"
    "<Proxy uri=\"/Sub/C0001S03.MXF\" type=\"MXF\" dur=\"50\"/></Material></Contents></MediaProfile>\n";

// The ffmpeg file, written once for the whole executable.
const std::filesystem::path& d10File()
{
    // The folder comes first because the file is written into it; both are initialised on the
    // first call and last until the executable ends.
    static klvmxf_testing::TemporaryFolder folder;
    static const std::filesystem::path file = klvmxf_testing::writeFfmpegFile(folder, "D10.MXF", D10_ARGUMENTS);
    return file;
}

struct Log {
    std::string lines;

    bool has(const std::string& text) const { return lines.find(text) != std::string::npos; }
};

// vol/Clip/C0001.MXF with the document embedded, vol/MEDIAPRO.XML, and the proxy's folder vol/Sub.
struct Volume {
    // The default document agrees with the essence: 50 frames, numbered 0 to 49. The Sub folder is
    // created but left empty, so the proxy is missing unless a test puts something there.
    explicit Volume(const std::string& document = nrtDocument(50, "00000010", 49))
    {
        std::filesystem::create_directories(folder.path() / "vol" / "Clip");
        std::filesystem::create_directories(folder.path() / "vol" / "Sub");
        const std::string doc = (folder.path() / "DOC.XML").string();
        std::ofstream(doc) << document;
        clip = (folder.path() / "vol" / "Clip" / "C0001.MXF").string();
        const std::string command =
            std::string(VNT_EMBED_NRT) + " " + d10File().string() + " " + doc + " " + clip + " 0x22";
        // ASSERT macros return from the function and cannot be used in a constructor, so a failed
        // embedding is recorded here and the test still goes on.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ofstream((folder.path() / "vol" / "MEDIAPRO.XML").string()) << MEDIA_PROFILE;
        proxy = (folder.path() / "vol" / "Sub" / "C0001S03.MXF").string();
    }

    Log check(const std::string& path) const
    {
        run_testing::EnglishLanguage english;
        // Declared before the checker, which is given its address, and therefore destroyed after
        // it.
        run_testing::RecordingCallback caller;
        VantrelImpl checker("");
        checker.setCallback(&caller);
        checker.checkFile(path.c_str(), CheckOptions{});
        Log log;
        for (const std::string& line : caller.lines)
            log.lines += line + "\n";
        return log;
    }

    klvmxf_testing::TemporaryFolder folder;
    std::string clip;
    std::string proxy;
};

// The essence stays the same while the document either agrees with it or is one frame shorter and
// starts one frame late. The agreeing row still expects two findings, so it shows only that
// duration and timecode raise none.
TEST(ClipCheck, DocumentAgainstTheEssence)
{
    struct Row {
        const char* name;
        unsigned duration;
        const char* firstLtc;
        unsigned lastFrame;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The value 01000010 reads as frame 01, second 00, minute 00, hour 10, which the expected
    // message writes as 10:00:00:01. The file starts at 10:00:00:00, so frame 0 already differs.
    const Row rows[] = {
        {"agrees",
         50,
         "00000010",
         49,
         {"Creator name must be less than or equal to 127 bytes. Length: 128 Value: '" + std::string(128, 'c') + "'",
          "BodyUMIDs present in MXF but no BodyUmidChangeTables in NRT"},
         {"Duration inconsistent", "LtcChangeTable"}},
        {"duration and first timecode differ",
         49,
         "01000010",
         48,
         {"Duration inconsistent with MXF. NRT: '49'. MXF: '50'",
          "LtcChangeTable frame: 0 inconsistent with MXF. NRT: '10:00:00:01'. MXF: '10:00:00:00'"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new volume is needed for each row because the document is embedded while the volume is
        // built.
        const Volume volume(nrtDocument(row.duration, row.firstLtc, row.lastFrame));
        const Log log = volume.check(volume.clip);
        SCOPED_TRACE(log.lines);
        EXPECT_TRUE(log.has("XSD Validation successful"));
        EXPECT_TRUE(log.has("Validation complete"));
        for (const std::string& text : row.present)
            EXPECT_TRUE(log.has(text)) << text;
        for (const std::string& text : row.absent)
            EXPECT_FALSE(log.has(text)) << text;
    }
}

TEST(ClipCheck, ProxyMissingFifoOrPresent)
{
    Volume volume;
    // The "." stays in the expected path, as in vol/./Sub/C0001S03.MXF, because the message shows
    // the joined path without normalising it.
    const std::string notOpened = "proxy '" + (volume.folder.path() / "vol" / ".").string() +
                                  "/Sub/C0001S03.MXF' not opened - ";
    // The document claims 2 channels for the sub stream, and the D-10 copy used as proxy counts as
    // 1. This text can appear only after the proxy has been opened and read, so it tells a used
    // proxy from a skipped one.
    const std::string videoChannels = "SubStream numOfVideoCh inconsistent with Sub Stream. NRT: '2'. Sub Stream: '1'";
    struct Row {
        const char* name;
        int layout; // 0 nothing, 1 FIFO, 2 a D-10 file
        std::string expected;
    };
    const Row rows[] = {{"missing", 0, "WARN: E_XMLVALIDATOR_NRT_MISSING  " + notOpened + "file missing"},
                        {"fifo", 1, "WARN: E_XMLVALIDATOR_NRT_MISSING  " + notOpened + "not a regular file"},
                        {"present", 2, videoChannels}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removing a file that does not exist is no error, which covers the first row. It also
        // clears the FIFO before the last row, where copy_file would fail on an existing target.
        std::filesystem::remove(volume.proxy);
        if (row.layout == 1) {
            // Nothing writes to this FIFO, so a plain open for reading would block; the test ends
            // only if the file type is looked at before opening.
            ASSERT_EQ(::mkfifo(volume.proxy.c_str(), 0644), 0);
        }
        if (row.layout == 2)
            std::filesystem::copy_file(d10File(), volume.proxy);
        const Log log = volume.check(volume.clip);
        SCOPED_TRACE(log.lines);
        EXPECT_TRUE(log.has("XSD Validation successful"));
        EXPECT_TRUE(log.has("Validation complete"));
        // This text comes from the catch block around gathering and validation. Its absence shows
        // that an unusable proxy costs a warning and not the whole clip check.
        EXPECT_FALSE(log.has("NRT clip check ended"));
        EXPECT_TRUE(log.has(row.expected));
        if (row.layout == 2) {
            EXPECT_FALSE(log.has("not opened"));
            continue;
        }
        EXPECT_FALSE(log.has(videoChannels));
    }
}

TEST(ClipCheck, RelativePathIsMadeAbsolute)
{
    Volume volume;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(volume.folder.path());
    const Log log = volume.check("vol/Clip/C0001.MXF");
    // The working folder belongs to the whole process, so it is put back before anything is
    // evaluated.
    std::filesystem::current_path(before);
    SCOPED_TRACE(log.lines);
    EXPECT_TRUE(log.has("Validation complete"));
    EXPECT_FALSE(log.has("is absolute"));
    // Only the media profile names this proxy, so the message proves that the profile was found
    // from the relative clip path.
    EXPECT_TRUE(log.has("not opened - file missing"));
}

} // namespace
