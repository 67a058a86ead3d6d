// The M01.XML of a clip recorded by the recording engine (MPEG-2 HD 4:2:2 50i, eight tracks, 2 s),
// read through the view's manager and through vnt_rvxml, and read again after writing it back.
#include <RVXML/NonRealTimeMetaManager.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <klvmxf_testing/Ffmpeg.h>
#include <OSKOCOREAPI/xstring.h>

#include "rvxml_test_support.h"

namespace rvxml_nrt_record_test {

namespace fs = std::filesystem;
using OSKOCORE::RVXML::NonRealTimeMetaManager;

// Standard error is merged into the returned text so that a failed assertion can print what the
// tool said. The exit status is dropped, so callers judge success by the files a tool leaves or by
// its text. A failed popen gives an empty string, just like a silent command.
std::string shell(const std::string& command)
{
    std::string out;
    // unique_ptr skips its deleter for a null pointer, so pclose runs only for a pipe that was
    // opened.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe)
        return out;
    std::array<char, 4096> chunk;
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get()))
        out.append(chunk.data(), n);
    return out;
}

// Single quotes keep spaces and dollar signs literal in the shell; the path itself must not hold a
// single quote.
std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The text of attribute name in the first tag that has it.
std::string attribute(const std::string& xml, const std::string& name)
{
    // The leading space stops a match on the tail of a longer name, and the equals sign stops
    // "umid" from matching "umidRef".
    const std::size_t at = xml.find(" " + name + "=\"");
    if (at == std::string::npos)
        return "";
    // The 3 covers the space, the equals sign and the opening quote: for "umid" the value begins 7
    // characters after the match.
    const std::size_t begin = at + name.size() + 3;
    return xml.substr(begin, xml.find('"', begin) - begin);
}

struct Answers {
    unsigned duration = 0;
    std::string umid;
    _OSKO_TIMESTAMP created{};
    std::wstring codec, fps, aspect;
    unsigned short pixel = 0, lines = 0;
    unsigned tc[3] = {0, 0, 0};
};

// Both parses go through this one function, so the original and the rewritten document are asked
// the same questions.
Answers answersOf(NonRealTimeMetaManager& m)
{
    Answers a;
    a.duration = m.getDuration();
    a.umid = xercesc_x::w2c(m.getUmidRefAsString().c_str());
    a.created = m.getCreationDate();
    a.codec = m.getVideoCodecAsString();
    a.fps = m.getFormatFpsAsString();
    a.aspect = m.getAspectRatioAsString();
    a.pixel = m.getPixel();
    a.lines = m.getNumOfVerticalLine();
    // First, second and last frame of a 50-frame clip.
    const unsigned frames[3] = {0, 1, 49};
    for (int i = 0; i < 3; ++i)
        a.tc[i] = m.getTimecode(frames[i]);
    return a;
}

// ffmpeg makes an MXF file, the rewrap tool turns it into the recorder's input, and the record
// tool writes a clip folder with M01.XML and C01.SMI. Each stage reads the file of the one before
// it.
TEST(NrtRecordedClip, ReadWrittenBackAndReadAgain)
{
    klvmxf_testing::TemporaryFolder folder;
    // 2 s at 25 frames a second give the 50 frames expected as the duration.
    std::string arguments = "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 "
                            "-filter_complex \"[1:a]asplit=8[a0][a1][a2][a3][a4][a5][a6][a7]\" -map 0:v";
    for (int i = 0; i < 8; ++i)
        arguments += " -map \"[a" + std::to_string(i) + "]\"";
    // Equal minimum, maximum and target rates and the interlaced coding flags lead to the CBR
    // codec text and the 50i rate checked further down.
    arguments += " -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
                 " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2";
    const fs::path source = klvmxf_testing::writeFfmpegFile(folder, "hd.mxf", arguments);
    const fs::path stream = folder.path() / "hd.rewrap.mxf";
    const std::string rewrap = shell(std::string(VNT_REWRAP_TOOL) + " " + quoted(source) + " " + quoted(stream));
    // A fatal assertion, since recording needs this file; the tool's output is printed as the
    // reason.
    ASSERT_TRUE(fs::exists(stream)) << rewrap;
    const fs::path clip = folder.path() / "clip";
    const std::string record = shell(std::string(VNT_RECORD_TOOL) + " " + quoted(stream) + " " + quoted(clip));
    const std::string xml = fileBytes(clip / "M01.XML");
    ASSERT_FALSE(xml.empty()) << record;
    const std::string smil = fileBytes(clip / "C01.SMI");

    NonRealTimeMetaManager manager;
    std::istringstream in(xml);
    manager.parse(in);
    const Answers first = answersOf(manager);
    EXPECT_EQ(first.duration, 50u);
    // The same UMID has to appear in the SMIL file, in the XML text and in the manager's answer.
    EXPECT_EQ(first.umid, attribute(smil, "umid"));
    EXPECT_EQ(first.umid, attribute(xml, "umidRef"));
    // "value" is an attribute name that other elements such as Duration use too, so the text is
    // cut at the CreationDate tag first. If that tag is absent, substr throws and the test fails.
    std::string created = attribute(xml.substr(xml.find("<CreationDate")), "value");
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", int(first.created.Year), int(first.created.Month),
                  int(first.created.Day), int(first.created.Hour), int(first.created.Minute), int(first.created.Second));
    // The first 19 characters are the date and time, as in 2020-03-05T14:07:09; the zone after
    // them is not compared.
    EXPECT_EQ(created.substr(0, 19), text);
    EXPECT_EQ(first.codec, L"MPEG2HD50CBR_1920_1080_422P@HL");
    EXPECT_EQ(first.fps, L"50i");
    EXPECT_EQ(first.aspect, L"16:9");
    EXPECT_EQ(first.pixel, 1920);
    EXPECT_EQ(first.lines, 1080);
    // The LTC table starts at frame 0; 50i counts 25 frames a second.
    EXPECT_EQ(first.tc[1], first.tc[0] + 1);
    // The timecode is a running frame count, so frame 49 lies one second (25) and 24 frames after
    // the start.
    EXPECT_EQ(first.tc[2], first.tc[0] + 25 + 24);
    EXPECT_FALSE(manager.isStartTimecodeDropFrame());

    // A second manager parses the written text, so nothing can be answered from the first one's
    // state.
    std::ostringstream out;
    manager.serialize(out, nullptr);
    NonRealTimeMetaManager again;
    std::istringstream back(out.str());
    again.parse(back);
    const Answers second = answersOf(again);
    EXPECT_EQ(second.duration, first.duration);
    EXPECT_EQ(second.umid, first.umid);
    EXPECT_EQ(second.codec, first.codec);
    EXPECT_EQ(second.fps, first.fps);
    EXPECT_EQ(second.aspect, first.aspect);
    EXPECT_EQ(0, std::memcmp(second.tc, first.tc, sizeof first.tc));
    EXPECT_EQ(second.created.Year, first.created.Year);
    EXPECT_EQ(second.created.Day, first.created.Day);

    // The tool prints the document, the duration and the timecodes.
    const std::string tool = shell(std::string(VNT_RVXML) + " nrt " + quoted(clip / "M01.XML") + " --frames 0,1,49,50");
    // Frame 50 is one past the end: the tool reports an error for it instead of extrapolating, and
    // still prints the frames before it.
    EXPECT_NE(tool.find("duration=50\nframe=0 tc=00:00:00:00\nframe=1 tc=00:00:00:01\nframe=49 tc=00:00:01:24\n"
                        "frame=50 SDKException -1  (unable to calculate timecode for frame #50)"),
              std::string::npos)
        << tool;
    EXPECT_NE(tool.find("<Duration value=\"50\"/>"), std::string::npos);
    // The document of frames 10 to 29 starts at frame 10's timecode.
    const std::string part =
        shell(std::string(VNT_RVXML) + " nrt " + quoted(clip / "M01.XML") + " --partial 10 20 --frames 0,19");
    // Frames of the part are counted from its own start: its frame 19 is frame 29 of the clip, 25
    // + 4, hence 00:00:01:04.
    EXPECT_NE(part.find("<Duration value=\"20\"/>"), std::string::npos) << part;
    EXPECT_NE(part.find("duration=20\nframe=0 tc=00:00:00:10\nframe=19 tc=00:00:01:04\n"), std::string::npos) << part;
}

} // namespace rvxml_nrt_record_test
