// The developer tool with the AS-11 families over ffmpeg's AVC-Intra 100 1080i25 files (MXF 1.3
// Preface, 25/1 timecode track, no AFD, no DM track) with four and eight PCM tracks.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include "../../essence/tests/ToolRun.h"

namespace {

// Returns the ffmpeg arguments for one test picture stream and the given number of sound streams.
// Input 1 is mapped once per track, so the sound tracks all carry the same sine tone and differ in
// nothing but their place.
std::string avcIntraWithTracks(int tracks)
{
    std::string maps = "-map 0:v";
    for (int i = 0; i < tracks; ++i)
        maps += " -map 1:a";
    // 0.04 seconds at 25 frames a second is a single frame, which keeps the file small.
    return "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.04 " + maps +
           " -c:v libx264 -pix_fmt yuv422p10le -x264-params avcintra-class=100:interlaced=1 -c:a pcm_s24le -f mxf";
}

// How many printed lines end with the text.
int count(essence_test::ToolRun const& run, std::string const& text)
{
    // The size test has to come first: for a line shorter than the text the unsigned subtraction
    // would wrap and compare would throw std::out_of_range.
    return static_cast<int>(std::count_if(run.lines.begin(), run.lines.end(), [&](std::string const& line) {
        return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
    }));
}

// Searches the whole line, for codes and fragments that need not stand at its end as count()
// requires.
int countContaining(essence_test::ToolRun const& run, std::string const& text)
{
    return static_cast<int>(std::count_if(run.lines.begin(), run.lines.end(), [&](std::string const& line) {
        return line.find(text) != std::string::npos;
    }));
}

std::string joined(essence_test::ToolRun const& run)
{
    std::string text;
    for (std::string const& line : run.lines)
        text += line + "\n";
    return text;
}

} // namespace

struct ToolRow {
    char const* options;
    // Line ending and the exact number of times it must be printed; 0 demands that it is absent.
    std::vector<std::pair<char const*, int>> lines;
    bool operatingPoint; // some operating-point finding
    int as11Lines;       // -1: not counted
};

// Writes one file for the given track count and runs the tool on it once per row, so the rows
// differ in their options alone.
void expectToolLines(int tracks, std::vector<ToolRow> const& rows)
{
    klvmxf_testing::TemporaryFolder const folder;
    auto const file = klvmxf_testing::writeFfmpegFile(folder, "avci.mxf", avcIntraWithTracks(tracks));
    for (ToolRow const& row : rows) {
        SCOPED_TRACE(row.options);
        essence_test::ToolRun const run = essence_test::runTool(file, row.options);
        EXPECT_EQ(run.status, 0);
        // Must be an ASSERT, since back() on an empty vector is undefined; it leaves the function,
        // so later rows are then not run.
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), "END") << joined(run);
        for (auto const& [text, times] : row.lines)
            EXPECT_EQ(count(run, text), times) << text << "\n" << joined(run);
        // Compares presence with the row's flag, not the number of such findings.
        EXPECT_EQ(countContaining(run, "E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT") > 0, row.operatingPoint)
            << joined(run);
        if (row.as11Lines >= 0) {
            EXPECT_EQ(countContaining(run, "_AS11_"), row.as11Lines) << joined(run);
        }
    }
}

TEST(AS11Tool, FourTracksPerFamily)
{
    expectToolLines(4, {
                           {"-f 10",
                            {{"missing PictureDescriptor.ActiveFormatDescriptor", 1},
                             {"missing AS11 core framework", 1},
                             {"invalid MXF version", 0}},
                            false,
                            -1},
                           {"-f 0", {}, false, 0},
                           {"-f 12",
                            {{"missing Preface.SpecificationIdentifiers", 1},
                             {"display width must be 3840", 1},
                             {"colour_description_present_flag is missing or not set", 1}},
                            true,
                            -1},
                       });
}

TEST(AS11Tool, EightTracks)
{
    // Eight is neither 4 nor 16, so the track count itself is a finding, and the row expects an
    // operating-point code.
    expectToolLines(8, {{"-f 10", {{"4 or 16 audio tracks expected", 1}, {"missing AS11 core framework", 1}}, true, -1}});
}
