// MPEG-2, D-10 and DV files that ffmpeg writes, through the whole check and through the developer
// tool: the MPEG-2 and DV findings they get, and what a copy with one changed field adds.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>
#include <testing/CheckFileLines.h>

#include "ToolRun.h"

namespace mpeg2dv_check_file_test {

using essence_test::ToolRun;
using essence_test::runTool;
using Lines = std::vector<std::string>;

const std::string PCM_TRACKS = "-map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a ";

// Long GOP MPEG-2 of the given size, rate and chroma with 8 PCM tracks; 0.6 s holds more than one GOP.
std::string longGOPArguments(const std::string& size, const std::string& rate, const std::string& pixelFormat,
                             const std::string& videoOptions)
{
    return "-f lavfi -i smptehdbars=size=" + size + ":rate=" + rate +
           " -f lavfi -i sine=sample_rate=48000 -t 0.6 -c:v mpeg2video -pix_fmt " + pixelFormat + " " + videoOptions +
           " -g 12 -bf 2 -c:a pcm_s24le -map 0:v " + PCM_TRACKS + "-signal_standard smpte274m -f mxf";
}

const std::string HD_422_50M = longGOPArguments(
    "1920x1080", "25", "yuv422p", "-b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 -flags +ildct+ilme -top 1");

// MPEG-2's default intra quantiser matrix in raster order, for ffmpeg's -intra_matrix.
const std::string DEFAULT_INTRA_MATRIX = "8,16,19,22,26,27,29,34,16,16,22,24,27,29,34,37,19,22,26,27,29,34,34,38,"
                                         "22,22,26,27,29,34,37,40,22,26,27,29,32,35,40,48,26,27,29,32,35,40,48,58,"
                                         "26,27,29,34,38,46,56,69,27,29,35,38,46,56,69,83";

std::string dvArguments(const std::string& pixelFormat)
{
    return "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.12 -c:v dvvideo "
           "-pix_fmt " + pixelFormat + " -c:a pcm_s16le -f mxf";
}

Lines checkFile(const std::filesystem::path& path)
{
    return vantrel_testing::checkFileLines(path.string());
}

bool mentions(const Lines& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

long occurrences(const Lines& lines, const std::string& text)
{
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The findings of one codec's codes (family "_MPEG2_" or "_DV_") among the detailed lines
// ("WARN: E_MXFVALIDATOR_... @ offset, text"), in report order, without their offsets.
Lines findings(const Lines& lines, const std::string& family)
{
    Lines result;
    for (const std::string& line : lines) {
        const std::size_t code = line.find(" E_MXFVALIDATOR_");
        if (code == std::string::npos || line.find(family, code) == std::string::npos)
            continue;
        const std::size_t codeEnd = line.find(' ', code + 1);
        if (line.find(family, code) > codeEnd)
            continue;
        const std::size_t text = line.find(", ", codeEnd);
        result.push_back(line.substr(0, codeEnd) + " " +
                         (text == std::string::npos ? line.substr(codeEnd + 1) : line.substr(text + 2)));
    }
    return result;
}

std::string joined(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Writes a copy of `from` in which `change` has seen the bytes after every 00 00 01 <code>; returns how
// many it changed.
std::size_t copyChanging(const std::filesystem::path& from, const std::filesystem::path& to, unsigned char code,
                         const std::function<bool(unsigned char*, std::size_t)>& change)
{
    std::string bytes = klvmxf_testing::readFile(from);
    const std::string prefix = std::string("\x00\x00\x01", 3) + static_cast<char>(code);
    std::size_t count = 0;
    for (std::size_t at = bytes.find(prefix); at != std::string::npos; at = bytes.find(prefix, at + 1)) {
        auto* const header = reinterpret_cast<unsigned char*>(&bytes[at + 4]);
        if (change(header, bytes.size() - at - 4))
            ++count;
    }
    std::ofstream(to, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return count;
}

// aspect_ratio_information is the high nibble of the sequence header's fourth byte.
bool setAspectRatioInformation(unsigned char* header, std::size_t size, unsigned value)
{
    if (size < 4)
        return false;
    header[3] = static_cast<unsigned char>((header[3] & 0x0F) | (value << 4));
    return true;
}

// profile_and_level_indication spans the sequence extension's first two bytes (after identifier 1).
bool setProfileAndLevel(unsigned char* header, std::size_t size, unsigned value)
{
    if (size < 2 || (header[0] >> 4) != 1)
        return false;
    header[0] = static_cast<unsigned char>((header[0] & 0xF0) | (value >> 4));
    header[1] = static_cast<unsigned char>((header[1] & 0x0F) | ((value & 0x0F) << 4));
    return true;
}

class MPEG2CheckFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new klvmxf_testing::TemporaryFolder();
        hd = new std::filesystem::path(klvmxf_testing::writeFfmpegFile(*folder, "C0001.MXF", HD_422_50M));
        d10 = new std::filesystem::path(
            klvmxf_testing::writeFfmpegFile(*folder, "C0002.MXF", klvmxf_testing::d10Arguments("0.12")));
    }
    static void TearDownTestSuite()
    {
        delete hd;
        delete d10;
        delete folder;
    }

    static klvmxf_testing::TemporaryFolder* folder;
    static std::filesystem::path* hd;
    static std::filesystem::path* d10;
};

klvmxf_testing::TemporaryFolder* MPEG2CheckFile::folder = nullptr;
std::filesystem::path* MPEG2CheckFile::hd = nullptr;
std::filesystem::path* MPEG2CheckFile::d10 = nullptr;

void expectNoParameterFindings(const Lines& lines)
{
    for (const char* absent : {"error parsing MPEG2 bitstream", "E_MXFVALIDATOR_UNEXPECTED_MPEG2",
                               "inconsistent pictureEssenceCoding and MPEG2 profile and level"})
        EXPECT_FALSE(mentions(lines, absent)) << absent;
}

TEST_F(MPEG2CheckFile, HDLongGOPMeetsTheTablesAndAnAspectCopyAddsOneFinding)
{
    const Lines lines = checkFile(*hd);
    SCOPED_TRACE(joined(lines));
    expectNoParameterFindings(lines);
    // ffmpeg's descriptor declares no GOP property: endStream compares nothing.
    const Lines recorded = {};
    EXPECT_EQ(findings(lines, "_MPEG2_"), recorded);

    const std::filesystem::path copy = folder->path() / "C0003.MXF";
    EXPECT_GT(copyChanging(*hd, copy, 0xB3,
                           [](unsigned char* h, std::size_t n) { return setAspectRatioInformation(h, n, 2); }),
              0u);
    const Lines withAspect = checkFile(copy);
    EXPECT_EQ(occurrences(withAspect,
                          "aspect_ratio_information inconsistent with header metadata PictureDescriptor.AspectRatio"),
              1);
    Lines rest = findings(withAspect, "_MPEG2_");
    rest.erase(std::remove_if(rest.begin(), rest.end(),
                              [](const std::string& line) { return line.find("aspect_ratio") != std::string::npos; }),
               rest.end());
    EXPECT_EQ(rest, recorded);
}

TEST_F(MPEG2CheckFile, D10MeetsItsRulesAndA422HighLevelCopyIsUnexpected)
{
    const Lines lines = checkFile(*d10);
    SCOPED_TRACE(joined(lines));
    expectNoParameterFindings(lines);
    EXPECT_EQ(findings(lines, "_MPEG2_"), Lines{});

    const std::filesystem::path copy = folder->path() / "C0004.MXF";
    EXPECT_GT(copyChanging(*d10, copy, 0xB5,
                           [](unsigned char* h, std::size_t n) { return setProfileAndLevel(h, n, 0x82); }),
              0u);
    EXPECT_EQ(findings(checkFile(copy), "_MPEG2_"),
              Lines{"ERROR: E_MXFVALIDATOR_UNEXPECTED_MPEG2_BITSTREAM_PARAMETERS unexpected "
                    "profile_and_level_indication value"});
}

TEST_F(MPEG2CheckFile, ThroughTheToolAProfileOutsideTheTablesEndsInOneFinding)
{
    const std::filesystem::path copy = folder->path() / "C0005.MXF";
    EXPECT_GT(copyChanging(*hd, copy, 0xB5,
                           [](unsigned char* h, std::size_t n) { return setProfileAndLevel(h, n, 0x4A); }),
              0u);
    const ToolRun run = runTool(copy);
    SCOPED_TRACE(joined(run.lines));
    EXPECT_EQ(run.status, 0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "END");
    EXPECT_EQ(occurrences(run.lines, "inconsistent pictureEssenceCoding and MPEG2 profile and level"), 1);
    // The descriptor's ProfileAndLevel 0x82 is the reference the first changed sequence extension breaks.
    EXPECT_EQ(findings(run.lines, "_MPEG2_"),
              (Lines{"WARN: E_MXFVALIDATOR_INCONSISTENT_MPEG2_BITSTREAM_METADATA inconsistent MPEG2 profile and level",
                     "WARN: E_MXFVALIDATOR_INCONSISTENT_MPEG2_BITSTREAM_METADATA inconsistent pictureEssenceCoding and "
                     "MPEG2 profile and level"}));
}

TEST(MPEG2Tool, OtherLongGOPFormatsParse)
{
    // ffmpeg codes the average rate into the descriptor and the VBV maximum into the sequence header;
    // at 25 Mbit/s High-1440 its VBV buffer is not the 448 the recording format asks for. It codes the
    // 720p stream as Main profile at High-1440 level (0x46).
    const std::string bitRate =
        "WARN: E_MXFVALIDATOR_INCONSISTENT_MPEG2_BITSTREAM_METADATA bit_rate inconsistent with header metadata "
        "MPEGDescriptor.BitRate";
    struct Case {
        const char* name;
        std::string arguments;
        Lines recorded;
    } const cases[] = {
        {"1440x1080 4:2:0", longGOPArguments("1440x1080", "25", "yuv420p", "-b:v 25M -flags +ildct+ilme -top 1"),
         {"ERROR: E_MXFVALIDATOR_UNEXPECTED_MPEG2_BITSTREAM_PARAMETERS unexpected vbv_buffer_size value", bitRate}},
        {"1280x720 59.94p", longGOPArguments("1280x720", "60000/1001", "yuv420p", "-b:v 35M"), {bitRate}},
        // The sequence headers load an intra quantiser matrix (its last bit 1, no non-intra matrix):
        // the sequence extension after it still reads as without one.
        {"1440x1080 4:2:0, intra quantiser matrix",
         longGOPArguments("1440x1080", "25", "yuv420p",
                          "-b:v 25M -flags +ildct+ilme -top 1 -intra_matrix " + DEFAULT_INTRA_MATRIX),
         {"ERROR: E_MXFVALIDATOR_UNEXPECTED_MPEG2_BITSTREAM_PARAMETERS unexpected vbv_buffer_size value", bitRate}},
    };
    klvmxf_testing::TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(klvmxf_testing::writeFfmpegFile(folder, "long.mxf", c.arguments));
        SCOPED_TRACE(joined(run.lines));
        EXPECT_EQ(run.status, 0);
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), "END");
        EXPECT_FALSE(mentions(run.lines, "error parsing MPEG2 bitstream"));
        EXPECT_EQ(findings(run.lines, "_MPEG2_"), c.recorded);
    }
}

TEST(DVTool, FfmpegDVFindingsAndAnFSCCopy)
{
    klvmxf_testing::TemporaryFolder folder;
    const std::filesystem::path dv25 = klvmxf_testing::writeFfmpegFile(folder, "dv25.mxf", dvArguments("yuv420p"));
    const ToolRun run = runTool(dv25);
    SCOPED_TRACE(joined(run.lines));
    EXPECT_EQ(run.status, 0);
    // ffmpeg numbers the sync blocks of both subcode blocks 0-5 and writes BCSYS 0.
    const Lines recorded = {"ERROR: E_MXFVALIDATOR_DV_STREAM_ERROR unexpected DV-DIF SSYB number",
                            "ERROR: E_MXFVALIDATOR_DV_STREAM_ERROR VAUX source control pack BCSYS should be 1"};
    EXPECT_EQ(findings(run.lines, "_DV_"), recorded);

    // FSC set in the second block of the first frame.
    std::string bytes = klvmxf_testing::readFile(dv25);
    const std::string key("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x18\x01\x01\x00", 16);
    const std::size_t element = bytes.find(key);
    ASSERT_NE(element, std::string::npos);
    const std::size_t lengthBytes = (static_cast<unsigned char>(bytes[element + 16]) & 0x80) != 0
                                        ? 1 + (static_cast<unsigned char>(bytes[element + 16]) & 0x7F)
                                        : 1;
    bytes[element + 16 + lengthBytes + 80 + 1] |= 0x08;
    const std::filesystem::path fsc = folder.path() / "fsc.mxf";
    std::ofstream(fsc, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Lines withFSC = recorded;
    withFSC.insert(withFSC.begin(), "ERROR: E_MXFVALIDATOR_DV_STREAM_ERROR unexpected DV-DIF FSC");
    EXPECT_EQ(findings(runTool(fsc).lines, "_DV_"), withFSC);
}

TEST(DVTool, Ffmpeg50MbitDVGetsOnlyTheSizeCheck)
{
    // Two channels, the second with FSC 1, and STYPE 4: only the element size is checked.
    klvmxf_testing::TemporaryFolder folder;
    const ToolRun run = runTool(klvmxf_testing::writeFfmpegFile(folder, "dv50.mxf", dvArguments("yuv422p")));
    SCOPED_TRACE(joined(run.lines));
    EXPECT_EQ(run.status, 0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "END");
    EXPECT_EQ(findings(run.lines, "_DV_"), Lines{});
}

} // namespace mpeg2dv_check_file_test
