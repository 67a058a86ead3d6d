// AVC-Intra files that ffmpeg's libx264 writes, through the whole check and through the developer
// tool: the AVC findings they get, and what a copy with another level adds.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>
#include <testing/CheckFileLines.h>

#include "ToolRun.h"

namespace {

using essence_test::ToolRun;
using essence_test::runTool;

// One frame is 40 ms: 0.12 s gives three frames.
const std::string PCM_TRACKS = "-map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a ";

std::string avcIntraArguments(const std::string& size, int avcIntraClass, const std::string& pixelFormat)
{
    return "-f lavfi -i testsrc=size=" + size + ":rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.12 "
           "-c:v libx264 -avcintra-class " + std::to_string(avcIntraClass) + " -pix_fmt " + pixelFormat +
           " -x264-params interlaced=1 -c:a pcm_s24le -map 0:v " + PCM_TRACKS + "-signal_standard smpte274m -f mxf";
}

std::vector<std::string> checkFile(const std::string& path)
{
    return vantrel_testing::checkFileLines(path);
}

bool mentions(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The AVC findings among the detailed lines ("WARN: E_MXFVALIDATOR_..._AVC_... @ offset, text"), in
// report order, without their offsets.
std::vector<std::string> avcLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> avc;
    for (const std::string& line : lines) {
        const std::size_t code = line.find(" E_MXFVALIDATOR_");
        if (code == std::string::npos || line.find("_AVC", code) == std::string::npos)
            continue;
        const std::size_t codeEnd = line.find(' ', code + 1);
        const std::size_t text = line.find(", ", codeEnd);
        avc.push_back(line.substr(0, codeEnd) + " " +
                      (text == std::string::npos ? line.substr(codeEnd + 1) : line.substr(text + 2)));
    }
    return avc;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Writes a copy of `from` whose every SPS of High 4:2:2 Intra (00 00 01 67 7A 10) carries `level`.
std::size_t copyWithLevel(const std::filesystem::path& from, const std::filesystem::path& to, unsigned char level)
{
    const std::string read = klvmxf_testing::readFile(from);
    std::vector<char> bytes(read.begin(), read.end());
    const std::string head("\x00\x00\x01\x67\x7a\x10", 6);
    std::size_t count = 0;
    for (auto at = std::search(bytes.begin(), bytes.end(), head.begin(), head.end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), head.begin(), head.end())) {
        if (at + 6 < bytes.end()) {
            at[6] = static_cast<char>(level);
            ++count;
        }
    }
    std::ofstream(to, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return count;
}

TEST(AVCIntraCheckFile, X264Class100InterlacedGetsItsAVCFindingsAndALevelCopyOneMore)
{
    klvmxf_testing::TemporaryFolder folder;
    const std::filesystem::path path =
        klvmxf_testing::writeFfmpegFile(folder, "C0001.MXF", avcIntraArguments("1920x1080", 100, "yuv422p10le"));
    const std::vector<std::string> lines = checkFile(path.string());
    SCOPED_TRACE(joined(lines));
    for (const char* absent : {"error parsing AVC bitstream", "unexpected picture size",
                               "inconsistent pictureEssenceCoding and AVC profile", "unexpected delta_scale value",
                               "unexpected level value"})
        EXPECT_FALSE(mentions(lines, absent)) << absent;
    // x264 writes the lists, level and sizes of class 100 1080i25 (568,832-byte elements) but no
    // overscan or signal-type VUI. (ffmpeg's own demuxer shows a default AVC-Intra SPS with both;
    // the stream carries its own.)
    const std::vector<std::string> recorded = {
        "WARN: E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS unexpected overscan_info_present_flag value",
        "WARN: E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS unexpected video_signal_type_present_flag value",
    };
    EXPECT_EQ(avcLines(lines), recorded);

    const std::filesystem::path level40 = folder.path() / "C0002.MXF";
    EXPECT_EQ(copyWithLevel(path, level40, 40), 3u);
    std::vector<std::string> withLevel = avcLines(checkFile(level40.string()));
    const auto level = std::find_if(withLevel.begin(), withLevel.end(), [](const std::string& line) {
        return line.find("unexpected level value") != std::string::npos;
    });
    ASSERT_NE(level, withLevel.end());
    withLevel.erase(level);
    EXPECT_EQ(withLevel, recorded);
}

TEST(AVCIntraCheckFile, X264Class50InterlacedParsesThroughTheTool)
{
    klvmxf_testing::TemporaryFolder folder;
    const std::filesystem::path path =
        klvmxf_testing::writeFfmpegFile(folder, "class50.mxf", avcIntraArguments("1440x1080", 50, "yuv420p10le"));
    const ToolRun run = runTool(path);
    SCOPED_TRACE(joined(run.lines));
    EXPECT_EQ(run.status, 0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "END");
    for (const char* absent : {"error parsing AVC bitstream", "unexpected picture size", "unexpected delta_scale value"})
        EXPECT_FALSE(mentions(run.lines, absent)) << absent;
    // Class 50 elements of 281,088 bytes and lists A and E pass; x264 codes the 1440-wide picture's
    // aspect ratio as aspect_ratio_idc 14 where class 50 expects an explicit 4:3 or 3:4 SAR.
    EXPECT_EQ(avcLines(run.lines),
              (std::vector<std::string>{
                  "WARN: E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS unexpected aspect_ratio_idc value",
                  "WARN: E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS unexpected overscan_info_present_flag value",
                  "WARN: E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS unexpected video_signal_type_present_flag "
                  "value",
              }));
}

} // namespace
