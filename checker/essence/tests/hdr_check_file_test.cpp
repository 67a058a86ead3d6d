// The HDR signalling check on files that ffmpeg's libx264 writes, through the whole check and
// through the developer tool.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>
#include <testing/CheckFileLines.h>

namespace {

const std::string UNEXPECTED = "unexpected combination of MXF header metadata, Acquisition metadata and AVC "
                               "bitstream Colour Primaries, Transfer Characteristics and Coding Equations";
const std::string NOT_RECOMMENDED = "not a recommended combination of MXF header metadata, Acquisition metadata "
                                    "and AVC bitstream Colour Primaries, Transfer Characteristics and Coding "
                                    "Equations";

// AVC-Intra 100 1080i25 with eight PCM tracks; three frames. x264Params go after interlaced=1.
std::string avcIntra100Arguments(const std::string& colour, const std::string& x264Params = "")
{
    return "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.12 "
           "-c:v libx264 -avcintra-class 100 -pix_fmt yuv422p10le -x264-params interlaced=1" + x264Params + " " +
           colour + " -c:a pcm_s24le -map 0:v -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a "
           "-map 1:a -signal_standard smpte274m -f mxf";
}

// The texts of the HDR findings among report lines ("WARN: <code>  text"; a position, when there
// is one, stands before the text as "@ offset, ").
std::vector<std::string> hdrFindings(const std::vector<std::string>& lines)
{
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        const std::size_t code = line.find("_HDR_WCG_SIGNALLING");
        if (code == std::string::npos)
            continue;
        std::size_t text = line.find_first_not_of(' ', line.find(' ', code));
        if (text != std::string::npos && line.compare(text, 2, "@ ") == 0)
            text = line.find(", ", text) + 2;
        texts.push_back(line.substr(std::min(text, line.size())));
    }
    return texts;
}

std::vector<std::string> checkFile(const std::filesystem::path& path)
{
    return vantrel_testing::checkFileLines(path.string());
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

struct Case {
    const char* name;
    std::string colour;
    std::string x264Params;
    std::vector<std::string> findings;
};

class HdrCheckFile : public testing::TestWithParam<Case> {};

TEST_P(HdrCheckFile, AVCIntra100)
{
    const Case& c = GetParam();
    klvmxf_testing::TemporaryFolder folder;
    const std::filesystem::path path =
        klvmxf_testing::writeFfmpegFile(folder, "C0001.MXF", avcIntra100Arguments(c.colour, c.x264Params));
    const std::vector<std::string> lines = checkFile(path);
    SCOPED_TRACE(joined(lines));
    EXPECT_EQ(hdrFindings(lines), c.findings);
}

const std::string HLG_BT2020 = "-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc";

INSTANTIATE_TEST_SUITE_P(
    X264, HdrCheckFile,
    testing::Values(
        // Descriptor and VUI (1, 1, 1), no acquisition metadata: sub-rule 3.2.
        Case{"bt709", "-color_primaries bt709 -color_trc bt709 -colorspace bt709", "", {}},
        // Descriptor (BT.2020, HLG, BT.2020 NCL) and VUI (9, 18, 9): sub-rule 8.2.
        Case{"hlg", HLG_BT2020, "", {}},
        // The same descriptor over a bitstream that says (1, 1, 1).
        Case{"hlgOverBt709Vui", HLG_BT2020, ":colorprim=bt709:transfer=bt709:colormatrix=bt709", {UNEXPECTED}},
        // No colour options: the descriptor carries none of the three labels, and no rule has an
        // all-absent descriptor triple (rule 1, the nearest, needs the BT.709 transfer).
        Case{"noColour", "", "", {UNEXPECTED}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(HdrCheckFileTool, LongGopHlgUnderBt709PrimariesIsNotRecommended)
{
    klvmxf_testing::TemporaryFolder folder;
    // Descriptor (BT.709, HLG, BT.709) and VUI (1, 18, 1): sub-rule 4.2.
    const std::filesystem::path path = klvmxf_testing::writeFfmpegFile(
        folder, "longgop.mxf",
        "-f lavfi -i testsrc=size=1920x1080:rate=25 -t 0.12 -c:v libx264 -pix_fmt yuv420p "
        "-color_primaries bt709 -color_trc arib-std-b67 -colorspace bt709 -f mxf");
    const std::filesystem::path output = path.string() + ".txt";
    const std::string command =
        std::string(VANTREL_MXF_VALIDATE) + " '" + path.string() + "' > '" + output.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    std::vector<std::string> lines;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    SCOPED_TRACE(joined(lines));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(hdrFindings(lines), std::vector<std::string>{NOT_RECOMMENDED});
}

} // namespace
