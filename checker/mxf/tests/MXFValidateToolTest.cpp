// vantrel_mxf_validate as a child process over files that ffmpeg writes: every file's lines end with
// "END", a file that cannot be opened with "EXCEPTION ...".
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

namespace {

// Runs the validator executable through the shell and checks its exit status and standard output.
// runTool captures one run as a ToolRun, perFile cuts the captured lines into one group for each
// input file, and joined turns lines back into text for failure messages. The first test lets
// ffmpeg write two inputs, adds a path that does not exist and checks how each group begins and
// ends. The second passes bad arguments and expects a status of its own and no output.
struct ToolRun {
    int status = -1;
    std::vector<std::string> lines;
};

// Runs the tool with the arguments (shell words) and collects its standard output.
ToolRun runTool(std::string const& arguments)
{
    ToolRun run;
    // The arguments reach the shell unescaped, so callers must quote paths themselves. Standard
    // error is dropped and never shows up in lines.
    std::string const command = std::string(VANTREL_MXF_VALIDATE) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    // Without a pipe the status stays -1, so the caller's status check fails rather than the read.
    if (pipe == nullptr)
        return run;
    std::string output;
    char buffer[4096];
    // Reads to end of file before pclose, so the tool is not cut off while it is still writing.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    int const status = pclose(pipe);
    // A tool ended by a signal gives -1, which no exit status (0 to 255) can equal.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        run.lines.push_back(line);
    return run;
}

std::string joined(std::vector<std::string> const& lines)
{
    std::string text;
    for (std::string const& line : lines)
        text += line + "\n";
    return text;
}

// The lines of each file: from its "Opening" line to its closing line.
std::vector<std::vector<std::string>> perFile(ToolRun const& run)
{
    std::vector<std::vector<std::string>> files;
    bool open = false;
    for (std::string const& line : run.lines) {
        if (!open)
            files.emplace_back();
        files.back().push_back(line);
        // The closing line still belongs to its group, and the line after it starts a new one.
        // Stray output after "END" therefore adds a group and breaks the count of three.
        open = line != "END" && line.rfind("EXCEPTION ", 0) != 0;
    }
    return files;
}

TEST(MXFValidateTool, FfmpegDVAndAVCIntraEndAndMissingFileRaises)
{
    klvmxf_testing::TemporaryFolder const folder;
    // DV25: 720x576 interlaced 25 fps with PCM.
    auto const dv = klvmxf_testing::writeFfmpegFile(
        folder, "dv25.mxf",
        "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.2 "
        "-c:v dvvideo -pix_fmt yuv420p -flags +ilme+ildct -c:a pcm_s16le -f mxf");
    // AVC-Intra 100: 1080i25 High 4:2:2 Intra, 10 bits, with 24-bit PCM.
    auto const avcIntra = klvmxf_testing::writeFfmpegFile(
        folder, "avci100.mxf",
        "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.08 "
        "-c:v libx264 -pix_fmt yuv422p10le -x264-params avcintra-class=100:interlaced=1 -c:a pcm_s24le -f mxf");
    auto const missing = folder.path() / "missing.mxf";

    ToolRun const run = runTool("'" + dv.string() + "' '" + avcIntra.string() + "' '" + missing.string() + "'");
    // A file that cannot be opened does not change the status: the run still ends with 0.
    EXPECT_EQ(run.status, 0);
    auto const files = perFile(run);
    ASSERT_EQ(files.size(), 3u) << joined(run.lines);

    std::string const paths[] = {dv.string(), avcIntra.string(), missing.string()};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(files[i].front(), "INFO: Opening " + paths[i]) << joined(files[i]);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(files[i].back(), "END") << joined(files[i]);
        // Stops the test here on a short group, because the next check indexes from size() - 2.
        ASSERT_GE(files[i].size(), 3u);
        EXPECT_EQ(files[i][files[i].size() - 2], "INFO: Validation complete") << joined(files[i]);
    }
    EXPECT_EQ(files[2].back(), "EXCEPTION cannot open MXF file for reading") << joined(files[2]);
}

TEST(MXFValidateTool, BadCommandLinesAreRefused)
{
    // One argument has a letter after the digits, the other names no file.
    for (char const* arguments : {"-f 12x a.mxf", "-f 12"}) {
        SCOPED_TRACE(arguments);
        ToolRun const run = runTool(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.lines.empty()) << joined(run.lines);
    }
}

} // namespace
