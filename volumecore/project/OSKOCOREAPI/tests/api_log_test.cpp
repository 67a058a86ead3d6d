// The trace and operation lines of the exported volume functions: wording of opens and closes,
// the short form for a code without a reason, and caller buffers that are never read past.
#include <OSKOCOREAPI/OSKOVolumeAPI.h>
#include <OSKOCOREAPI/VolumeHandle.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <RecordSource.h>
#include <platform/plist.h>

#include "api_volume_shell.h"

namespace {

namespace fs = std::filesystem;

// Debug lines are part of what these tests check: LogLevel 2 before the logger is made.
const std::string& apiLogSettingsPath()
{
    // The function-local static is built on the first call, so the initialiser below can use it
    // during static initialisation. The process id in the name keeps test programs running side by
    // side from sharing one settings file.
    static const std::string path = "/tmp/oskoapi_api_log_test_" + std::to_string(getpid()) + ".plist";
    return path;
}

// The initialiser runs before main starts a test, so file and variable are in place before a test
// body can log.
const bool apiLogSettingsWritten = [] {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // variable points to it.
    std::ofstream(apiLogSettingsPath()) << "<plist><dict><key>LogLevel</key><integer>2</integer></dict></plist>";
    setenv(platform::kSettingsPathVariable, apiLogSettingsPath().c_str(), 1);
    // The path string was constructed before this handler is registered, so at exit the handler
    // runs first and still finds the string alive.
    std::atexit([] { std::remove(apiLogSettingsPath().c_str()); });
    return true;
}();

// The line collector is a member, so it listens from the fixture's construction, before a volume
// is opened, until after TearDown. Tests that skip openVolume work on handles without a volume.
class ApiLogTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The close comes before the removal, so the volume's files do not vanish while the
        // library still has it open.
        OSKOAPI_CloseVolume(0);
        if (!m_root.empty())
            fs::remove_all(m_root);
    }

    // An initialised volume without clips, opened through the volume API.
    void openVolume(std::int32_t recInhMode = 0)
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/oskoapi_api_log_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = fs::path(name) / "volume";
        api_volume_shell::makeVolume(m_root);
        // An ASSERT inside makeVolume leaves only that helper, so the failure has to be asked for
        // here before going on.
        if (HasFatalFailure())
            return;
        Volume_Param param = NALOKQERecord::ingestClipParam(false);
        param.recInhMode = recInhMode;
        ASSERT_EQ(OSKOAPI_CreateVolume(m_root.wstring().c_str(), &param), 0) << OSKOAPI_GetLastError();
        // From here on m_root is the temporary directory and the disc is m_root / "volume".
        // TearDown thereby removes the parent together with the volume.
        m_root = fs::path(name);
    }

    // Whether a line ends with text (and, when given, starts with prefix); the lines seen so far
    // are forgotten.
    bool logged(const std::string& text, const std::string& prefix = "")
    {
        // Taking the lines empties the collector, so each call sees only what was logged since the
        // last one. When one step needs several checks, those with mentioned must come first.
        const std::vector<std::string> lines = m_log.lines(true);
        // Text is matched at the line's end, so whatever stands between the level and the text
        // does not matter, and nothing may follow the text. The size test comes first because the
        // subtraction would wrap on a shorter line. An empty prefix fits any line.
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0 &&
                   line.compare(0, prefix.size(), prefix) == 0;
        });
        // ADD_FAILURE fails the test by itself, so logged cannot be used to show that a line is
        // absent; the tests use mentioned for that.
        if (!found) {
            for (const std::string& line : lines)
                ADD_FAILURE() << "seen: " << line;
        }
        return found;
    }
    // Whether any line holds text; the lines are kept.
    bool mentioned(const std::string& text)
    {
        const std::vector<std::string> lines = m_log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    api_volume_shell::LoggedLines m_log;
    fs::path m_root;
};

} // namespace

TEST_F(ApiLogTest, FailuresWithoutAReasonTakeTheShortForm)
{
    // The lines show the root path before the caller's path even for a handle without a volume, so
    // the expectation is built from the current root. The conversion goes character by character
    // and suits ASCII paths only.
    const std::string base(g_VolumeHandle.rootPath().begin(), g_VolumeHandle.rootPath().end());
    EXPECT_EQ(OSKOAPI_DeleteFile(5, L"/Clip/C0001.MXF"), OSKO_FALSE);
    // Because the match is at the line's end, "Error: -4" also proves that no colon and reason
    // follow the code.
    EXPECT_TRUE(logged("Deleting the file failed. File: " + base + "/Clip/C0001.MXF Error: -4", "[3]"));

    EXPECT_EQ(OSKOAPI_MoveFile(5, L"/a", L"/b"), OSKO_FALSE);
    EXPECT_TRUE(logged("Changing the filename failed. Old file: " + base + "/a -> New file: " + base + "/b Error: -4",
                       "[3]"));
}

TEST_F(ApiLogTest, OpenKindsDecideTheWordingAndTheLevel)
{
    const std::string base(g_VolumeHandle.rootPath().begin(), g_VolumeHandle.rootPath().end());
    // With access 0x40000000, dispositions 1 and 2 give the creating wording at level 3, while 4
    // gives the opening wording at level E. The other two accesses fail as well but leave no
    // operation line.
    const struct {
        std::uint32_t access;
        std::uint32_t disposition;
        const char* line;   // null: no operation line
        const char* prefix; // level letter of the line
    } cases[] = {
        {0x80000000u, 3, nullptr, ""},
        {0, 3, nullptr, ""},
        {0x40000000u, 2, "Creating the file failed. File: %s/x Handle: 0xFFFFFFFFFFFFFFFF Error: -4", "[3]"},
        {0x40000000u, 1, "Creating the file failed. File: %s/x Handle: 0xFFFFFFFFFFFFFFFF Error: -4", "[3]"},
        // Opening failures go to the library's error lines.
        {0x40000000u, 4, "Opening the file failed. File: %s/x Handle: 0xFFFFFFFFFFFFFFFF Error: -4", "[E]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disposition);
        EXPECT_EQ(OSKOAPI_CreateFile(3, L"/x", c.access, 0, nullptr, c.disposition, 0, nullptr), -1);
        if (c.line) {
            char expected[512];
            // The table text is the format and base fills its %s. A root too long for the 512
            // characters would be cut, and the match would then fail.
            std::snprintf(expected, sizeof expected, c.line, base.c_str());
            EXPECT_TRUE(logged(expected, c.prefix));
        } else {
            // The search must precede the emptying, which keeps this case's trace lines out of the
            // next one.
            EXPECT_FALSE(mentioned("the file failed"));
            m_log.lines(true);
        }
    }
}

TEST_F(ApiLogTest, CallerBuffersAreBoundedByTheirLength)
{
    // The label is taken up to the caller's length; a null label is never read.
    wchar_t label[] = {L'N', L'E', L'W', L'L', L'A', L'B', L'E', L'L'}; // no terminator
    // Only 4 of the 8 characters are offered, so both lines must show NEWL.
    EXPECT_EQ(OSKOAPI_SetVolumeLabel(9, label, 4), OSKO_FALSE);
    EXPECT_TRUE(mentioned("OSKOAPI_SetVolumeLabel(9, \"NEWL\", 4)"));
    EXPECT_TRUE(logged("Changing the volume label failed. -> New volume label: NEWL Error: -4", "[3]"));
    EXPECT_EQ(OSKOAPI_SetVolumeLabel(9, nullptr, 4), OSKO_FALSE);
    EXPECT_TRUE(logged("Changing the volume label failed. -> New volume label:  Error: -4", "[3]"));

    EXPECT_EQ(OSKOAPI_GetVolumeLabel(9, nullptr, 8, nullptr), OSKO_FALSE);
    EXPECT_TRUE(logged("OSKOAPI_GetVolumeLabel return=0 (NULL, NULL)"));
    std::uint32_t required = 0;
    // A null buffer appears here as an empty string, where the label call above shows NULL. The
    // match is literal, so "retrun" has to stay spelled as the log writes it.
    EXPECT_EQ(OSKOAPI_GetClipId(9, nullptr, 8, &required), OSKO_FALSE);
    EXPECT_TRUE(logged("OSKOAPI_GetClipId retrun=0 (\"\", 0)"));
}

TEST_F(ApiLogTest, WriteOpenIsLoggedFromOpeningToClose)
{
    openVolume();
    const std::string base = (m_root / "volume").string();
    const OSKO_HANDLE file = OSKOAPI_CreateFile(0, L"/DISCMETA.XML", 0x40000000u, 0, nullptr, 3, 0, nullptr);
    // The handle must be exactly 1, since the expected lines below contain it as 0x00000001.
    ASSERT_EQ(file, 1) << OSKOAPI_GetLastError();
    EXPECT_TRUE(mentioned("OSKOAPI_CreateFile(0, \"/DISCMETA.XML\", 0x40000000, 0x00000000, "));
    EXPECT_TRUE(logged("Opening the file started. File: " + base + "/DISCMETA.XML Handle: 0x00000001", "[1]"));
    std::uint32_t written = 0;
    // Zero bytes are written, so the call is traced without changing the file. Success appears in
    // the trace as return=-1, failure as return=0.
    EXPECT_EQ(OSKOAPI_WriteFile(file, "abc", 0, &written), OSKO_TRUE);
    EXPECT_TRUE(logged("OSKOAPI_WriteFile return=-1 (0)"));
    EXPECT_EQ(OSKOAPI_CloseHandle(file), OSKO_TRUE);
    EXPECT_TRUE(mentioned("OSKOAPI_CloseHandle return=-1"));
    EXPECT_TRUE(logged("Closing the file finished. Handle: 0x00000001", "[1]"));

    wchar_t name[] = L"NEWLABEL";
    EXPECT_EQ(OSKOAPI_SetVolumeLabel(0, name, 4), OSKO_TRUE) << OSKOAPI_GetLastError();
    EXPECT_TRUE(logged("Changing the volume label finished. -> New volume label: NEWL", "[1]"));
    wchar_t buffer[16] = {};
    std::uint32_t required = 0;
    // Reading the label back shows that the limit of 4 held for the stored label and not just for
    // the log line.
    EXPECT_EQ(OSKOAPI_GetVolumeLabel(0, buffer, 16, &required), OSKO_TRUE);
    EXPECT_EQ(std::wstring(buffer), L"NEWL");
}

TEST_F(ApiLogTest, ReaderCallsShowWhatTheyPassBack)
{
    openVolume();
    const OSKO_HANDLE file = OSKOAPI_CreateFile(0, L"/MEDIAPRO.XML", 0x80000000u, 1, nullptr, 3, 0, nullptr);
    ASSERT_NE(file, -1) << OSKOAPI_GetLastError();
    m_log.lines(true);
    char bytes[5] = {};
    // The odd start value proves that the 5 checked below was set by the call.
    std::uint32_t read = 99;
    EXPECT_EQ(OSKOAPI_ReadFile(file, bytes, 5, &read), OSKO_TRUE) << OSKOAPI_GetLastError();
    EXPECT_EQ(read, 5u);
    EXPECT_TRUE(mentioned("OSKO_ReadFile return=-1 (5)"));
    EXPECT_EQ(OSKOAPI_ReadFile(file, bytes, 5, nullptr), OSKO_TRUE) << OSKOAPI_GetLastError();
    EXPECT_TRUE(mentioned("OSKO_ReadFile return=-1 (NULL)"));

    // No clip behind the handle: the failure and the untouched values are shown.
    wchar_t id[8] = {};
    // The 7 must turn up in the trace unchanged, which shows that the failing call left the
    // caller's variable alone.
    std::uint32_t required = 7;
    EXPECT_EQ(OSKOAPI_GetClipId(file, id, 8, &required), OSKO_FALSE);
    EXPECT_TRUE(mentioned("OSKO_GetClipId retrun=0 (\"\", 7)"));
    EXPECT_EQ(OSKOAPI_GetClipId(file, nullptr, 0, nullptr), OSKO_FALSE);
    EXPECT_TRUE(mentioned("OSKO_GetClipId retrun=0 (NULL, NULL)"));
    EXPECT_EQ(OSKOAPI_CloseHandle(file), OSKO_TRUE);

    wchar_t label[] = L"NEWLABEL";
    ASSERT_EQ(OSKOAPI_SetVolumeLabel(0, label, 8), OSKO_TRUE) << OSKOAPI_GetLastError();
    m_log.lines(true);
    wchar_t buffer[16] = {};
    EXPECT_EQ(OSKOAPI_GetVolumeLabel(0, buffer, 16, &required), OSKO_TRUE);
    // The expected text is put together after the call, so it holds the length that the call has
    // just passed back.
    EXPECT_TRUE(mentioned("OSKO_GetVolumeLabel return=-1 (\"NEWLABEL\", " + std::to_string(required) + ")"));
    EXPECT_EQ(OSKOAPI_GetVolumeLabel(0, nullptr, 0, &required), OSKO_TRUE);
    EXPECT_TRUE(mentioned("OSKO_GetVolumeLabel return=-1 (NULL, " + std::to_string(required) + ")"));
}

TEST_F(ApiLogTest, FailuresWithAReasonNameIt)
{
    // With this mode the volume still opens, but the delete and the attribute change below are
    // refused with -3012.
    openVolume(0x400);
    const std::string base = (m_root / "volume").string();
    EXPECT_EQ(OSKOAPI_DeleteFile(0, L"/Clip/C0001.MXF"), OSKO_FALSE);
    EXPECT_EQ(OSKOAPI_GetLastError(), -3012);
    // The long form puts a colon and the reason behind the code, unlike the bare "Error: -4" of
    // the short form.
    EXPECT_TRUE(logged("Deleting the file failed. File: " + base +
                           "/Clip/C0001.MXF Error: -3012:The disc is write-protected.",
                       "[3]"));
    EXPECT_EQ(OSKOAPI_SetFileAttributes(0, L"/Clip/C0001.MXF", 1), OSKO_FALSE);
    EXPECT_TRUE(logged("Changing the attribute of the file failed. File: " + base +
                           "/Clip/C0001.MXF Error: -3012:The disc is write-protected.",
                       "[E]"));
}
