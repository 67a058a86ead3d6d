// The lines the volume API's error and table code writes to the log.
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/OSKOVolumeAPI.h>
#include <OSKOCOREAPI/OpenFileControl.h>
#include <OSKOCOREAPI/WriterStatus.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <platform/plist.h>

namespace {

// Debug lines are part of what these tests check: LogLevel 2 before the logger is made.
const std::string& logLinesSettingsPath()
{
    // The process id in the name keeps test processes that run at the same time from overwriting
    // or deleting each other's settings file.
    static const std::string path = "/tmp/oskoapi_log_lines_test_" + std::to_string(getpid()) + ".plist";
    return path;
}

// The initialiser is run for its effects: it puts the file and the environment variable in place
// during static initialisation, ahead of the test bodies.
const bool logLinesSettingsWritten = [] {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the next one publishes the path.
    std::ofstream(logLinesSettingsPath()) << "<plist><dict><key>LogLevel</key><integer>2</integer></dict></plist>";
    setenv(platform::kSettingsPathVariable, logLinesSettingsPath().c_str(), 1);
    // The path string was constructed two statements earlier, so its destructor runs after this
    // exit handler and the handler can still read it.
    std::atexit([] { std::remove(logLinesSettingsPath().c_str()); });
    return true;
}();

class VolumeApiLogLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback captures the fixture, so it must be removed in TearDown before the fixture
        // is destroyed.
        OSKOLogger::setLoggerCallBack([this](std::string line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(std::move(line));
        });
    }
    void TearDown() override { OSKOLogger::setLoggerCallBack(nullptr); }

    // Whether a line ends with text; the lines seen so far are forgotten.
    bool logged(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Comparing only the end lets a line carry any prefix. The size test comes first because
        // the subtraction would wrap for a line shorter than text.
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
        });
        if (!found) {
            for (const std::string& line : lines)
                ADD_FAILURE() << "seen: " << line;
        }
        // Clearing makes each check cover only the lines since the previous one, so a check has to
        // follow its call directly.
        lines.clear();
        return found;
    }

    std::mutex mutex;
    std::vector<std::string> lines;
};

} // namespace

TEST_F(VolumeApiLogLines, LastErrorCallsAreTraced)
{
    OSKOAPI_SetLastError(-3010);
    EXPECT_TRUE(logged("OSKOAPI_SetLastError(-3010)"));
    EXPECT_EQ(OSKOAPI_GetLastError(), -3010);
    EXPECT_TRUE(logged("OSKOAPI_GetLastError return=-3010"));

    wchar_t buffer[5];
    std::uint32_t required = 0;
    OSKOAPI_GetLastErrorWithMessage(buffer, 5, &required);
    // Five wide characters hold "file" and its terminator, so the buffer gets a cut message while
    // the required length is still reported as 23.
    EXPECT_TRUE(logged("OSKOAPI_GetLastErrorWithMessage return=-3010 (\"file\", 23)"));
    OSKOAPI_GetLastErrorWithMessage(buffer, 5, nullptr);
    EXPECT_TRUE(logged("OSKOAPI_GetLastErrorWithMessage return=-3010 (\"file\", NULL)"));
    OSKOAPI_GetLastErrorWithMessage(nullptr, 5, &required);
    EXPECT_TRUE(logged("OSKOAPI_GetLastErrorWithMessage return=-3010 (NULL, 23)"));
    OSKOAPI_GetLastErrorWithMessage(nullptr, 0, nullptr);
    EXPECT_TRUE(logged("OSKOAPI_GetLastErrorWithMessage return=-3010 (NULL, NULL)"));
    // A zero length prints nothing of a buffer the call did not write.
    wchar_t unterminated[1] = {L'x'};
    OSKOAPI_GetLastErrorWithMessage(unterminated, 0, nullptr);
    EXPECT_TRUE(logged("OSKOAPI_GetLastErrorWithMessage return=-3010 (\"\", NULL)"));
}

TEST_F(VolumeApiLogLines, FailedStatusAndRefusedMoveAreLogged)
{
    // Constructing the status is what writes the line; nothing else is called on it.
    const WriterStatus unsupported(WriterStatus::STATUS_NOT_IMPLEMENTED, OSKO_TRUNCATE_NONE);
    EXPECT_TRUE(logged("WriterStatus::STATUS=2"));

    OpenFileControl files(true);
    HandleStruct* none = nullptr;
    const auto from = std::make_shared<FileNameManage>(L"/Clip/Take1.MXF", true);
    const auto to = std::make_shared<FileNameManage>(L"/Clip/Take2.MXF", true);
    files.addOpenFile(OpenFileControl::OPEN_READ, from, none);
    files.addOpenFile(OpenFileControl::OPEN_READ, to, none);
    // Take2 already has its own entry, so the move is refused, and the line names the target by
    // its id, without folder or extension.
    EXPECT_FALSE(files.renameOpenFile(FileNameManage::TYPE_CLIP, from, to, false));
    EXPECT_TRUE(logged(" filename=Take2"));
}
