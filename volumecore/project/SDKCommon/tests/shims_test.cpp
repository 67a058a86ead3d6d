// Win32 shims: files and folders, attributes, text conversions, timers and time zones.
#include <OSKOCOREAPI/Win32Shims.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <logger_testing/DebugLines.h>

namespace {

// Runs Win32-style calls on a POSIX system and checks their effect through stat(), access() and
// the C library. Tests that touch files work in a temporary folder of their own, held under a
// narrow name for the POSIX calls and a wide one for the W calls, and deleted when the object goes
// out of scope. Other tests cover text conversion, version and timer calls, time zones and debug
// output. The file-creation mask, TZ and the standard streams belong to the whole process, so
// tests that change them put them back for those that follow.
struct TempDir {
    std::string path;
    std::wstring wide;
    TempDir()
    {
        char name[] = "/tmp/oskocore_shims_XXXXXX";
        path = mkdtemp(name);
        // Widening byte by byte is enough here because the folder name is plain ASCII.
        wide.assign(path.begin(), path.end());
    }
    // Write permission is given back first, since entries cannot be deleted from a folder that
    // lacks it.
    ~TempDir() { std::system(("chmod -R u+w '" + path + "'; rm -rf '" + path + "'").c_str()); }
};

// Masks off the file type and keeps the permission bits with setuid, setgid and sticky. A failed
// stat() is reported with the path, but the test goes on.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

} // namespace

TEST(Shims, CreateDirectoryKeepsTheUmask)
{
    TempDir dir;
    // With mask 027 a plain mkdir() of mode 0777 would give 0750. The folder must come out as
    // 0777, yet the mask must still hold afterwards: the file created next gets 0666 without 027,
    // which is 0640.
    const mode_t old = umask(027);
    ASSERT_TRUE(CreateDirectoryW((dir.wide + L"/d\u00e9").c_str(), nullptr));
    EXPECT_EQ(modeOf(dir.path + "/d\xc3\xa9"), 0777u);
    const int fd = open((dir.path + "/d\xc3\xa9/f").c_str(), O_CREAT | O_WRONLY, 0666);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(modeOf(dir.path + "/d\xc3\xa9/f"), 0640u);
    // umask() can be read only by setting it, so this one call restores the old mask and returns
    // the one in force until now.
    const mode_t now = umask(old);
    EXPECT_EQ(now, 027u);
    EXPECT_FALSE(CreateDirectoryA((dir.path + "/d\xc3\xa9").c_str(), nullptr));
    // The last error is the errno value itself, not a Win32 error number.
    EXPECT_EQ(GetLastError(), DWORD(EEXIST));
    // The file goes first because the folder must be empty to be removed.
    EXPECT_TRUE(DeleteFileW((dir.wide + L"/d\u00e9/f").c_str()));
    EXPECT_TRUE(RemoveDirectoryW((dir.wide + L"/d\u00e9").c_str()));
    EXPECT_FALSE(RemoveDirectoryW((dir.wide + L"/d\u00e9").c_str()));
}

// A folder is never removed by the file call, empty or not; a file and a link are.
TEST(Shims, DeleteFileRefusesAFolder)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir.path + "/empty").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir.path + "/full").c_str(), 0755), 0);
    std::ofstream(dir.path + "/full/f") << "x";
    std::ofstream(dir.path + "/file") << "x";
    // The link target is relative to the folder holding the link, so it names the "empty" folder
    // beside it.
    ASSERT_EQ(symlink("empty", (dir.path + "/link").c_str()), 0);
    // The column error is compared only for calls that fail, and stays tells whether the name
    // still exists afterwards. The missing row fails and has nothing left to find.
    const struct {
        const char* name;
        bool removed;
        int error;
        bool stays;
    } rows[] = {
        {"empty", false, EACCES, true}, {"full", false, EACCES, true}, {"file", true, 0, false},
        {"link", true, 0, false},       {"missing", false, ENOENT, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared so that an error left by an earlier call cannot pass for the one expected from
        // this row.
        errno = 0;
        EXPECT_EQ(DeleteFileW((dir.wide + L"/" + std::wstring(row.name, row.name + std::strlen(row.name))).c_str()),
                  row.removed);
        if (!row.removed) {
            EXPECT_EQ(GetLastError(), DWORD(row.error));
        }
        // lstat() looks at the link itself. With stat(), a link left behind after its target had
        // gone would look removed.
        struct stat st {};
        EXPECT_EQ(lstat((dir.path + "/" + row.name).c_str(), &st) == 0, row.stays);
    }
    EXPECT_EQ(access((dir.path + "/full/f").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir.path + "/empty").c_str(), F_OK), 0); // not followed from the link
}

TEST(Shims, FileAttributes)
{
    TempDir dir;
    const std::string file = dir.path + "/f";
    std::ofstream(file) << "x";
    const std::wstring wfile = dir.wide + L"/f";
    const std::string folder = dir.path + "/d";
    const std::wstring wfolder = dir.wide + L"/d";
    mkdir(folder.c_str(), 0755);
    // Read-only only without any write bit: what a file-creation mask of 022 or 077 leaves is writable,
    // and so is a mode whose only write bit is the group's or the others'.
    const struct {
        mode_t mode;
        DWORD file, folder;
    } modes[] = {
        {0666, 0x20, 0x10}, {0644, 0x20, 0x10}, {0755, 0x20, 0x10}, {0600, 0x20, 0x10},
        {0700, 0x20, 0x10}, {0464, 0x20, 0x10}, {0446, 0x20, 0x10}, {0444, 0x21, 0x11},
        {0555, 0x21, 0x11}, {0500, 0x21, 0x11},
    };
    for (const auto& m : modes) {
        // The trace prints the mode in decimal, so a failure at 0644 shows 420.
        SCOPED_TRACE(m.mode);
        chmod(file.c_str(), m.mode);
        chmod(folder.c_str(), m.mode);
        EXPECT_EQ(GetFileAttributesW(wfile.c_str()), m.file);
        EXPECT_EQ(GetFileAttributesW(wfolder.c_str()), m.folder);
    }
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(GetFileAttributesW((dir.wide + L"/missing").c_str()), INVALID_FILE_ATTRIBUTES);

    // Read-only and back round-trips whatever the file-creation mask.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        const mode_t old = umask(mask);
        // Each round starts from 0644 again, because the previous one left the file at 0666.
        chmod(file.c_str(), 0644);
        ASSERT_TRUE(SetFileAttributesW(wfile.c_str(), 0x01));
        EXPECT_EQ(modeOf(file), 0444u);
        EXPECT_EQ(GetFileAttributesW(wfile.c_str()), 0x21u);
        // Taking read-only away sets all three write bits, so 0444 becomes 0666 and not the 0644
        // from before. Mask 077 does not reduce it to 0600.
        ASSERT_TRUE(SetFileAttributesW(wfile.c_str(), 0x80));
        EXPECT_EQ(modeOf(file), 0666u);
        EXPECT_EQ(GetFileAttributesW(wfile.c_str()), 0x20u);
        umask(old);
    }
    EXPECT_FALSE(SetFileAttributesW((dir.wide + L"/missing").c_str(), 0x01));

    EXPECT_TRUE(MoveFileW(wfile.c_str(), (dir.wide + L"/g").c_str()));
    // The call is refused although g exists and the old name is free again. The next check
    // confirms that nothing was moved back.
    EXPECT_FALSE(MoveFileExW((dir.wide + L"/g").c_str(), wfile.c_str(), 0));
    EXPECT_EQ(access(file.c_str(), F_OK), -1);
}

TEST(Shims, TextConversions)
{
    const wchar_t* wide = L"a\U0001F600";
    const char* utf8 = "a\xf0\x9f\x98\x80";
    // Code page 65001 is UTF-8. Length -1 means the text ends at its terminator, which is then
    // counted, and a null buffer of size 0 asks for the size needed: 1 byte for the letter, 4 for
    // the emoji and 1 for the terminator make 6.
    EXPECT_EQ(WideCharToMultiByte(65001, 0, wide, -1, nullptr, 0, nullptr, nullptr), 6);
    char narrow[6];
    std::memset(narrow, 'z', sizeof narrow);
    EXPECT_EQ(WideCharToMultiByte(65001, 0, wide, -1, narrow, 6, nullptr, nullptr), 6);
    EXPECT_STREQ(narrow, utf8);
    char small[5];
    std::memset(small, 'z', sizeof small);
    // One byte too few returns 0 and leaves an empty string. The fill character in the last byte
    // shows that it was not written.
    EXPECT_EQ(WideCharToMultiByte(65001, 0, wide, -1, small, 5, nullptr, nullptr), 0);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[4], 'z');

    // A wchar_t of four bytes holds the emoji in one unit, so letter, emoji and terminator make 3.
    EXPECT_EQ(MultiByteToWideChar(65001, 0, utf8, -1, nullptr, 0), 3);
    wchar_t back[3];
    EXPECT_EQ(MultiByteToWideChar(65001, 0, utf8, -1, back, 3), 3);
    EXPECT_STREQ(back, wide);
    wchar_t tiny[2] = {L'z', L'z'};
    EXPECT_EQ(MultiByteToWideChar(65001, 0, utf8, -1, tiny, 2), 0);
    EXPECT_EQ(tiny[0], L'\0');
}

TEST(Shims, VersionAndTimers)
{
    DWORD handle = 7;
    EXPECT_EQ(GetFileVersionInfoSize("x", &handle), 0u);
    // The handle keeps its starting value, so the call is shown not to write to it.
    EXPECT_EQ(handle, 7u);
    EXPECT_TRUE(GetFileVersionInfo(L"x", 0, 0, nullptr));
    void* value = nullptr;
    unsigned int length = 0;
    EXPECT_FALSE(VerQueryValueA(nullptr, "\\", &value, &length));
    EXPECT_FALSE(VerQueryValueW(nullptr, L"\\", &value, &length));

    LARGE_INTEGER frequency{0}, a{0}, b{0};
    EXPECT_TRUE(QueryPerformanceFrequency(&frequency));
    // One thousand million ticks per second means the counter runs in nanoseconds.
    EXPECT_EQ(frequency.QuadPart, 1000000000LL);
    EXPECT_TRUE(QueryPerformanceCounter(&a));
    EXPECT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GT(a.QuadPart, 0);
    // Two readings may fall on the same tick, so equal values are accepted; going backwards is
    // not.
    EXPECT_GE(b.QuadPart, a.QuadPart);
}

TEST(Shims, TimeZones)
{
    const char* old = std::getenv("TZ");
    // Copied because the pointer from getenv() may no longer be valid once setenv() has changed
    // the variable.
    const std::string saved = old ? old : "";
    // POSIX counts the offset westwards, so CET-1 lies one hour east of UTC and the expected
    // offset is -3600 seconds. Nothing here calls tzset(), so the shim has to take up the new zone
    // itself.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    long seconds = 0;
    EXPECT_EQ(_get_timezone(&seconds), 0);
    EXPECT_EQ(seconds, -3600);
    int daylight = 0;
    EXPECT_EQ(_get_daylight(&daylight), 0);
    // Says that the zone has daylight saving rules, not that they apply at this moment.
    EXPECT_EQ(daylight, 1);

    // Under a zone with daylight saving: _mkgmtime reads UTC in winter and summer alike, and
    // localtime_s gives the local form of the time it is given and leaves that time as it was.
    const struct {
        int month;
        time_t utcNoon;
        int localHour;
        int dst;
    } seasons[] = {{0, 1577880000, 13, 0}, {6, 1593604800, 14, 1}};
    for (const auto& season : seasons) {
        SCOPED_TRACE(season.month);
        struct tm noon {};
        // Years in struct tm count from 1900 and months from 0, so 120 is 2020 and month 6 is
        // July.
        noon.tm_year = 120;
        noon.tm_mon = season.month;
        noon.tm_mday = 1;
        noon.tm_hour = 12;
        noon.tm_isdst = -1;
        EXPECT_EQ(_mkgmtime(&noon), season.utcNoon);

        time_t given = season.utcNoon;
        struct tm local {};
        EXPECT_EQ(localtime_s(&local, &given), 0);
        EXPECT_EQ(given, season.utcNoon);
        EXPECT_EQ(local.tm_year, 120);
        EXPECT_EQ(local.tm_mon, season.month);
        EXPECT_EQ(local.tm_mday, 1);
        EXPECT_EQ(local.tm_hour, season.localHour);
        EXPECT_EQ(local.tm_isdst, season.dst);
    }
    struct tm unused {};
    time_t given = 0;
    // A null result or a null time is answered with EINVAL.
    EXPECT_EQ(localtime_s(nullptr, &given), EINVAL);
    EXPECT_EQ(localtime_s(&unused, nullptr), EINVAL);
    // An unset TZ means something other than an empty one, so it is unset again rather than set to
    // the empty copy.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    _tzset();
}

TEST(Shims, DebugOutput)
{
    // Must exist before the two calls below, whose log lines it collects.
    logger_testing::Collector lines;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    OutputDebugStringA("narrow \xC3\xA9");
    OutputDebugStringW(L"wide \u00E9");
    // Fetching the captured text also ends the capture, so it is done before the log lines are
    // checked.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Matched by its ending because the start of the line carries the logger's own prefix, of
    // which "[D] " is checked below.
    const auto narrow = lines.endingWith("OutputDebugStringA() narrow \xC3\xA9");
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_EQ(narrow[0].rfind("[D] ", 0), 0u) << narrow[0];
    // The wide text arrives in the log as UTF-8.
    EXPECT_EQ(lines.endingWith("OutputDebugStringW() wide \xC3\xA9").size(), 1u);
}
