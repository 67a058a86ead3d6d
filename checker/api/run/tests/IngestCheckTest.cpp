// The simulated ingest inside checkFile: ffmpeg files that the clip writer refuses, their
// recording-format rewraps that it records whole, 4K files that get no writer, cancellation and
// repeated checks in one process.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <OSKOWriter/OSKOErrorIds.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <platform/plist.h>
#include <util/error_code.h>

#include "messages/ApiErrorCodes.h"
#include "run/VantrelImpl.h"
#include "run_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define VNT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VNT_TEST_ASAN 1
#endif
#endif
#ifdef VNT_TEST_ASAN
// The sanitizer's allocator statistics (GCC ships no header for them).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace tamo::vantrel;
using run_testing::EnglishLanguage;
using run_testing::Message;
using run_testing::RecordingCallback;
using run_testing::StoppingCallback;

namespace {

namespace fs = std::filesystem;

std::size_t threadCount()
{
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// Bytes of the heap in use now.
std::size_t heapInUse()
{
#ifdef VNT_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The clip writer's own log lines carry the logger's "[<level letter>] [" prefix.
bool isWriterLine(const std::string& line)
{
    return line.size() > 5 && line[0] == '[' && line[2] == ']' && line[3] == ' ' && line[4] == '[';
}

// The detail line of a writer failure: "ERROR: <identifier> OSKO_<repair status> : <message>". (The
// checker's own rules report some of the writer's identifiers too, with lines of their own.)
bool isWriterErrorLine(const std::string& line)
{
    return line.compare(0, 7, "ERROR: ") == 0 && line.size() > 49 && line[15] == '-' && line[43] == ' '
           && line.compare(44, 5, "OSKO_") == 0;
}

std::size_t writerErrorLines(const RecordingCallback& caller)
{
    return static_cast<std::size_t>(std::count_if(caller.lines.begin(), caller.lines.end(), isWriterErrorLine));
}

std::size_t indexOf(const std::vector<std::string>& lines, const std::string& wanted)
{
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), wanted) - lines.begin());
}

std::size_t countContaining(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

std::string dump(const RecordingCallback& caller)
{
    std::string out;
    for (const auto& m : caller.messages)
        out += "message " + std::to_string(m.level) + " " + util::to_string(m.code) + " " + m.text + "\n";
    for (const auto& line : caller.lines)
        out += "line " + line + "\n";
    return out;
}

// Records, besides every report, the most threads the process had at a progress report.
class ThreadWatchingCallback : public RecordingCallback {
public:
    bool checkProgress(const char* file, long long progress, long long total) override
    {
        mostThreads = std::max(mostThreads, threadCount());
        return RecordingCallback::checkProgress(file, progress, total);
    }
    std::size_t mostThreads = 0;
};

CheckResult::Enum check(RecordingCallback& caller, const std::string& path)
{
    VantrelImpl checker("");
    checker.setCallback(&caller);
    return checker.checkFile(path.c_str(), CheckOptions{});
}

const std::string EIGHT_TRACKS = "-c:a pcm_s24le -map 0:v -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a "
                                 "-map 1:a -map 1:a -signal_standard smpte274m -f mxf";
// Two seconds (50 frames) of 1920x1080 50i with eight 24-bit PCM tracks.
const std::string HD_SOURCES =
    "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 ";

struct Format {
    const char* name;
    std::string arguments;
};

const Format FORMATS[] = {
    {"MPEG-2 HD 4:2:2", HD_SOURCES + "-c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M "
                                     "-bufsize 17825792 -g 12 -bf 2 -flags +ildct+ilme -top 1 " + EIGHT_TRACKS},
    {"AVC-Intra 100", HD_SOURCES + "-c:v libx264 -avcintra-class 100 -preset ultrafast -pix_fmt yuv422p10le -flags +ildct+ilme "
                                   "-x264opts tff=1 " + EIGHT_TRACKS},
};

// The ffmpeg files of FORMATS and their rewraps, each written once for the suite when first asked for.
class IngestCheckTest : public ::testing::Test {
protected:
    struct Files {
        std::string original;
        std::string rewrapped;
    };

    static void SetUpTestSuite() { folder = new klvmxf_testing::TemporaryFolder(); }
    static void TearDownTestSuite()
    {
        files.clear();
        delete folder;
        folder = nullptr;
    }

    static const std::string& original(std::size_t format)
    {
        files.resize(std::size(FORMATS));
        Files& f = files.at(format);
        if (f.original.empty())
            f.original = klvmxf_testing::writeFfmpegFile(*folder, "F" + std::to_string(format) + ".MXF",
                                                          FORMATS[format].arguments)
                             .string();
        return f.original;
    }

    static const std::string& rewrapped(std::size_t format)
    {
        const std::string& in = original(format);
        Files& f = files.at(format);
        if (f.rewrapped.empty()) {
            f.rewrapped = (folder->path() / ("R" + std::to_string(format) + ".MXF")).string();
            const std::string command = std::string(VNT_REWRAP) + " '" + in + "' '" + f.rewrapped + "'";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
        return f.rewrapped;
    }

    static klvmxf_testing::TemporaryFolder* folder;
    static std::vector<Files> files;
};

klvmxf_testing::TemporaryFolder* IngestCheckTest::folder = nullptr;
std::vector<IngestCheckTest::Files> IngestCheckTest::files;

// The findings of a check as sorted texts: the writer's failure may surface at any Write or at Close.
std::vector<std::string> findingsOf(const RecordingCallback& caller)
{
    std::vector<std::string> out;
    for (const auto& m : caller.messages)
        out.push_back(std::to_string(m.level) + " " + util::to_string(m.code) + " " + m.text);
    std::sort(out.begin(), out.end());
    return out;
}

// A check that reaches the simulated ingest, in a fresh child process whose standard output and error
// are files: the library writes nothing to either (its traces go to the logger, and the logger, which
// this host does not configure, says nothing of that). With `debug` the logger's settings ask for
// debug lines, and the metadata libraries' traces reach the caller's detail lines. The child shows
// what it caught on the original standard error and exits with 0 when the streams stayed empty, the
// clip was recorded and the traces came exactly when asked for.
int checkWithStandardStreamsCaught(const std::string& path, const fs::path& folder, bool debug)
{
    const fs::path settings = folder / "settings.plist";
    std::ofstream(settings) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>LogLevel</key><integer>"
                            << (debug ? 2 : 1) << "</integer></dict></plist>\n";
    setenv(platform::kSettingsPathVariable, settings.c_str(), 1);
    const fs::path out = folder / "stdout.txt";
    const fs::path err = folder / "stderr.txt";
    std::fflush(nullptr);
    const int original = dup(STDERR_FILENO);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (original < 0 || outFd < 0 || errFd < 0 || dup2(outFd, STDOUT_FILENO) < 0 || dup2(errFd, STDERR_FILENO) < 0)
        return 2;
    EnglishLanguage english;
    RecordingCallback caller;
    check(caller, path);
    const bool ingested = std::any_of(caller.lines.begin(), caller.lines.end(), [](const std::string& line) {
        return isWriterLine(line) && line.find("begin=0 duration=50 end=0") != std::string::npos;
    });
    const bool traced = countContaining(caller.lines, "MetaLib LOG:mxfImpParseHpp()") > 0;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const std::string caught = "stdout: [" + klvmxf_testing::readFile(out) + "]\nstderr: [" +
                               klvmxf_testing::readFile(err) + "]\ningested: " + (ingested ? "yes" : "no") +
                               "\ntraced: " + (traced ? "yes" : "no") + "\n";
    if (write(original, caught.data(), caught.size()) < 0)
        return 2;
    return ingested && traced == debug && caught.find("[]\nstderr: []") != std::string::npos ? 0 : 1;
}

} // namespace

TEST_F(IngestCheckTest, ACheckWritesNothingToTheHostsStandardStreams)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = rewrapped(0);
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug lines asked for" : "default settings");
        EXPECT_EXIT(std::_Exit(checkWithStandardStreamsCaught(path, folder->path(), debug)),
                    ::testing::ExitedWithCode(0), "stdout: \\[\\]");
    }
}

// ffmpeg codes its body elements' lengths in fewer than four bytes: the ingest reports that once,
// after its own log lines, and the check goes on to its completion line.
TEST_F(IngestCheckTest, FfmpegFilesAreRefusedByTheIngestForTheirShortBodyLengths)
{
    EnglishLanguage english;
    const std::string line =
        "ERROR: 8e550304-929a-11e5-801b-00237d535bd8 OSKO_NOREPAIR : Body Length not 4-byte BER long-form.";
    for (std::size_t i = 0; i < std::size(FORMATS); ++i) {
        SCOPED_TRACE(FORMATS[i].name);
        RecordingCallback caller;
        EXPECT_EQ(check(caller, original(i)), CheckResult::Refused);
        SCOPED_TRACE(dump(caller));

        std::vector<Message> ingest;
        std::copy_if(caller.messages.begin(), caller.messages.end(), std::back_inserter(ingest),
                     [](const Message& m) { return isErrorCodeOf(m.code, EC_OSKO) || isErrorCodeOf(m.code, EC_OSKO_Dravik); });
        ASSERT_EQ(ingest.size(), 1u);
        EXPECT_EQ(ingest[0].level, CheckResult::Refused);
        EXPECT_EQ(util::to_string(ingest[0].code), "8e550304-929a-11e5-801b-00237d535bd8");
        EXPECT_EQ(ingest[0].code, E_OSKO_Dravik_BER_LENGTH_BODY);
        EXPECT_EQ(ingest[0].text, "Syntax error MXF File Body");

        // The header pack passes (ffmpeg's is 4-byte coded); the writer refuses on the caller's thread
        // at the first body element, before its worker has logged anything, and records nothing
        // more. The worker's one line, about its input ended at Close, comes later.
        const std::size_t at = indexOf(caller.lines, line);
        ASSERT_LT(at, caller.lines.size());
        EXPECT_EQ(writerErrorLines(caller), 1u);
        EXPECT_EQ(countContaining(caller.lines, "mxfImpAnaHdrHpp error"), 0u);
        ASSERT_GE(caller.lines.size(), 2u);
        EXPECT_LT(at, caller.lines.size() - 2);
        EXPECT_TRUE(std::all_of(caller.lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, caller.lines.end() - 2,
                                [](const std::string& l) { return isWriterLine(l) || l.rfind("INFO: ", 0) == 0
                                                                  || l.rfind("WARN: ", 0) == 0; }));
        EXPECT_EQ(caller.lines[caller.lines.size() - 2], "Check Complete - result Refused");
    }
}

// Their rewraps are what the media take: the ingest records all 50 frames without a finding, while
// the check reads every byte.
TEST_F(IngestCheckTest, RewrapsAreRecordedWholeWithoutAnIngestFinding)
{
    EnglishLanguage english;
    for (std::size_t i = 0; i < std::size(FORMATS); ++i) {
        SCOPED_TRACE(FORMATS[i].name);
        const std::string path = rewrapped(i);
        RecordingCallback caller;
        check(caller, path);
        SCOPED_TRACE(dump(caller));
        EXPECT_EQ(writerErrorLines(caller), 0u);
        EXPECT_TRUE(std::none_of(caller.messages.begin(), caller.messages.end(), [](const Message& m) {
            return m.code == E_OSKO_Dravik_BER_LENGTH_BODY || isErrorCodeOf(m.code, EC_OSKO);
        }));
        const auto begin = std::find_if(caller.lines.begin(), caller.lines.end(), [](const std::string& l) {
            return l.find("begin=0 duration=50 end=0") != std::string::npos;
        });
        ASSERT_NE(begin, caller.lines.end());
        EXPECT_TRUE(isWriterLine(*begin)) << *begin;
        const long long size = static_cast<long long>(fs::file_size(path));
        ASSERT_FALSE(caller.progressCalls.empty());
        EXPECT_EQ(caller.progressCalls.back(), std::make_pair(size, size));
        ASSERT_GE(caller.lines.size(), 2u);
        EXPECT_EQ(caller.lines[caller.lines.size() - 2].rfind("Check Complete - result ", 0), 0u);
    }
}

// The rewraps pass the check: the result is OK, the one finding the file's description, and the
// detail log warns only of what the recording format itself carries (the descriptor's ConstantBFrames
// 0 beside ffmpeg's regular B pictures, x264's VUI flags), not of the layout.
TEST_F(IngestCheckTest, RewrapsPassTheCheck)
{
    EnglishLanguage english;
    const std::string ok = std::to_string(CheckResult::OK) + " 00000000-0000-0000-0000-000000000000 ";
    const struct {
        const char* summary;
        std::vector<std::string> warnings;
    } expected[] = {
        {"1920x1080 4:2:2 MPEG2HD 50i LPCM 8ch SegmentedBody",
         {"MPEGDescriptor.ConstantBFrames (false) inconsistent with bitstream (true)"}},
        {"1920x1080 4:2:2 Zorv-I 50i LPCM 8ch",
         {"unexpected overscan_info_present_flag value", "unexpected video_signal_type_present_flag value"}},
    };
    static_assert(std::size(expected) == std::size(FORMATS));
    for (std::size_t i = 0; i < std::size(FORMATS); ++i) {
        SCOPED_TRACE(FORMATS[i].name);
        RecordingCallback caller;
        EXPECT_EQ(check(caller, rewrapped(i)), CheckResult::OK);
        SCOPED_TRACE(dump(caller));
        EXPECT_EQ(findingsOf(caller), std::vector<std::string>{ok + expected[i].summary});
        std::vector<std::string> warnings;
        for (const std::string& line : caller.lines) {
            EXPECT_NE(line.rfind("ERROR: ", 0), 0u) << line;
            if (line.rfind("WARN: ", 0) == 0)
                warnings.push_back(line.substr(line.find(", ") + 2));
        }
        EXPECT_EQ(warnings, expected[i].warnings);
    }
}

// Asks to stop at the first fatal line.
class StoppingAtFatalLine : public RecordingCallback {
public:
    bool detailedLogMessage(const char* file, const char* text) override
    {
        RecordingCallback::detailedLogMessage(file, text);
        return std::string(text).rfind("FATAL: ", 0) != 0;
    }
};

// A read that stops at a fatal finding has not checked the file: a rewrap cut by its last 100 bytes,
// and one followed by 2 GiB of zeros (sparse; no KLV key), are refused with the aborted check. Nothing
// of the validators follows the fatal line (no GOP comparison of the stream read so far, no index
// pass), while the writer is still given the whole file. A caller who stops at the fatal line has
// cancelled the check.
TEST_F(IngestCheckTest, AReadStoppedByAFatalFindingIsRefused)
{
    EnglishLanguage english;
    const std::string whole = rewrapped(0);
    const std::uintmax_t size = fs::file_size(whole);
    const struct {
        const char* name;
        std::uintmax_t size;
        const char* fatal;
    } rows[] = {
        {"CUT.MXF", size - 100, "FATAL: E_IOS_FAILURE "},
        {"TAIL.MXF", size + (std::uintmax_t{2} << 30), "FATAL: E_KLV_KEY "},
    };
    const std::string aborted = std::to_string(CheckResult::Refused) + " " + util::to_string(E_API_CHECK_ABORTED)
                                + " Evaluation aborted due to an unexpected problem";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = folder->path() / row.name;
        fs::copy_file(whole, path, fs::copy_options::overwrite_existing);
        fs::resize_file(path, row.size);
        RecordingCallback caller;
        EXPECT_EQ(check(caller, path.string()), CheckResult::Refused);
        SCOPED_TRACE(dump(caller));
        const std::vector<std::string> findings = findingsOf(caller);
        EXPECT_EQ(std::count(findings.begin(), findings.end(), aborted), 1);

        const auto fatal = std::find_if(caller.lines.begin(), caller.lines.end(),
                                        [&](const std::string& l) { return l.rfind(row.fatal, 0) == 0; });
        // The fatal line, the abort's line, the writer's lines, the completion and the timer.
        ASSERT_GE(caller.lines.end() - fatal, 4);
        EXPECT_EQ(fatal[1], "Error reading file - " + fatal->substr(fatal->find(", ") + 2));
        EXPECT_TRUE(std::all_of(fatal + 2, caller.lines.end() - 2, isWriterLine));
        EXPECT_EQ(countContaining(caller.lines, "INFO: Validating index tables"), 0u);
        EXPECT_EQ(caller.lines[caller.lines.size() - 2], "Check Complete - result Refused");
        ASSERT_FALSE(caller.progressCalls.empty());
        const auto read = static_cast<long long>(row.size);
        EXPECT_EQ(caller.progressCalls.back(), std::make_pair(read, read));

        StoppingAtFatalLine stopping;
        EXPECT_EQ(check(stopping, path.string()), CheckResult::Aborted);
        SCOPED_TRACE(dump(stopping));
        ASSERT_FALSE(stopping.messages.empty());
        EXPECT_EQ(stopping.messages.back().code, E_API_CHECK_CANCELLED);
        EXPECT_EQ(countContaining(stopping.lines, "Error reading file"), 0u);
        ASSERT_GE(stopping.lines.size(), 2u);
        EXPECT_EQ(stopping.lines[stopping.lines.size() - 2], "Check Complete - result unknown result");
        fs::remove(path);
    }
}

// A 4K picture gets no clip writer: no writer thread runs beside the reader thread during the read
// and no writer line reaches the log, where a rewrap of the same length has both.
TEST_F(IngestCheckTest, A4KFileIsCheckedWithoutAClipWriter)
{
    EnglishLanguage english;
    const std::string uhd = klvmxf_testing::writeFfmpegFile(
                                *folder, "UHD.MXF",
                                "-f lavfi -i testsrc=size=3840x2160:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.2 "
                                "-c:v libx264 -avcintra-class 300 -pix_fmt yuv422p10le " + EIGHT_TRACKS)
                                .string();
    const std::size_t before = threadCount();
    ThreadWatchingCallback caller;
    check(caller, uhd);
    SCOPED_TRACE(dump(caller));
    ASSERT_FALSE(caller.messages.empty());
    EXPECT_EQ(caller.messages[0].text.find("3840x2160"), 0u);
    EXPECT_EQ(countContaining(caller.lines, "INFO: Validating sequential read"), 1u);
    EXPECT_TRUE(std::none_of(caller.lines.begin(), caller.lines.end(), isWriterLine));
    EXPECT_LE(caller.mostThreads, before + 1);
    EXPECT_EQ(threadCount(), before);

    ThreadWatchingCallback hd;
    check(hd, rewrapped(0));
    EXPECT_GT(hd.mostThreads, before + 1);
    EXPECT_TRUE(std::any_of(hd.lines.begin(), hd.lines.end(), isWriterLine));
}

// A stop request from a progress report, early or late in the recording, cancels the check and
// leaves no thread of the writer behind.
TEST_F(IngestCheckTest, CancellingMidIngestLeavesNoThread)
{
    EnglishLanguage english;
    const std::string path = rewrapped(0);
    const std::size_t before = threadCount();
    for (const std::size_t stopAt : {2u, 12u, 40u}) {
        SCOPED_TRACE(stopAt);
        StoppingCallback caller(stopAt);
        EXPECT_EQ(check(caller, path), CheckResult::Aborted);
        SCOPED_TRACE(dump(caller));
        EXPECT_EQ(caller.progressCalls.size(), stopAt);
        ASSERT_FALSE(caller.messages.empty());
        EXPECT_EQ(caller.messages.back().code, E_API_CHECK_CANCELLED);
        EXPECT_EQ(caller.messages.back().text, "Check Cancelled");
        EXPECT_EQ(countContaining(caller.lines, "Check Cancelled"), 1u);
        ASSERT_GE(caller.lines.size(), 2u);
        EXPECT_EQ(caller.lines[caller.lines.size() - 2], "Check Complete - result unknown result");
        EXPECT_EQ(threadCount(), before);
    }
}

// Checks in a row in one process: after the first, neither the threads nor the heap grow. Most are of
// a small D-10 file whose ingest stops at its first body element (a writer made, fed and ended each
// time); a few record the rewrap whole.
TEST_F(IngestCheckTest, RepeatedChecksDoNotGrowThreadsOrMemory)
{
    EnglishLanguage english;
    const std::string d10 =
        klvmxf_testing::writeFfmpegFile(*folder, "D10.MXF", klvmxf_testing::d10Arguments("0.2")).string();
    const std::string rewrap = rewrapped(0);
    std::vector<std::string> expected[2];
    std::size_t threads = 0;
    std::size_t heap = 0;
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE("check " + std::to_string(i + 1));
        const bool whole = i % 10 == 1;
        RecordingCallback caller;
        check(caller, whole ? rewrap : d10);
        if (expected[whole].empty())
            expected[whole] = findingsOf(caller);
        EXPECT_EQ(findingsOf(caller), expected[whole]);
        if (i == 1) {
            threads = threadCount();
            heap = heapInUse();
        } else if (i > 1) {
            EXPECT_EQ(threadCount(), threads);
        }
    }
    const std::size_t after = heapInUse();
    EXPECT_LT(after, heap + (1u << 20)) << heap << " bytes in use after two checks, " << after << " after 30";
}
