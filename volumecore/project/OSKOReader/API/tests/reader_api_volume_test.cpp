// The reader API over a volume the writer recorded (two clips, one of them renamed MyClip, a file
// in General): both naming modes, the bytes of its files, its generated profiles, its handles and
// refusals, a broken index, hostile paths and links, the non-real-time stream, and a close racing
// a search and a read, and a log callback that asks the volume.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <klvmxf_testing/Ffmpeg.h>
#include <logger_testing/LogLevel.h>
#include <platform_testing/child_process.h>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/OSKOReaderAPI.h>
#include <Volume/VolumeManager.h>

#include "../OSKOSDKFrame.h"
#include "reader_api_test_support.h"

namespace {

using reader_api_test::e2eLastErrorIs;
using reader_api_test::e2eNarrow;
using reader_api_test::e2eParams;
using reader_api_test::e2eQuoted;
using reader_api_test::e2eRead;
using reader_api_test::shellOutput;
using reader_api_test::e2eWrite;
using reader_api_test::lastMessage;

namespace fs = std::filesystem;

constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kOpenExisting = 3;

class ReaderApiVolumeTest : public ::testing::Test {
protected:
    // Recorded once: two clips of a two-second 1080i MPEG-2 HD stream with eight channels, the
    // second renamed MyClip (C5000), the label Studio and General/notes.txt.
    static void SetUpTestSuite()
    {
        s_folder = new klvmxf_testing::TemporaryFolder;
        s_root = s_folder->path() / "vol";
        reader_api_test::e2eMakeVolume(s_root, RVUDFCTL, VNT_VOLUME);
        if (HasFatalFailure())
            return;
        const fs::path stream = reader_api_test::e2eWriteHdStream(*s_folder, VNT_REWRAP_TOOL);
        // Recorded under the usual file-creation mask, the clips are not locked: the second is
        // renamed as it is.
        const mode_t mask = ::umask(022);
        for (int clip = 0; clip < 2; ++clip) {
            reader_api_test::e2eRecord(s_root, VNT_RECORD_TOOL, stream);
            if (HasFatalFailure())
                break;
        }
        ::umask(mask);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(volumeTool("rename-clip", "C0002 MyClip"), "result=0x00000000 repair=0\n");
        ASSERT_EQ(volumeTool("label", "Studio"), "result=0x00000000 repair=0\n");
        fs::create_directories(s_root / "General");
        e2eWrite(s_root / "General" / "notes.txt", "first line\nsecond line\n");
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::string volumeTool(const std::string& command, const std::string& args)
    {
        return shellOutput(std::string(VNT_VOLUME) + " " + command + " " + e2eQuoted(s_root) + " " + args +
                        " 2>/dev/null");
    }

    // A copy of the recorded volume for a test that changes it.
    fs::path copyOfVolume(const std::string& name) const
    {
        return reader_api_test::e2eCopyVolume(s_root, *s_folder, name);
    }

    static OSKO_HANDLE open(const fs::path& root, std::int32_t mode) { return reader_api_test::e2eOpen(root, mode); }

    static std::set<std::wstring> list(OSKO_HANDLE volume, const std::wstring& pattern)
    {
        return reader_api_test::e2eList(volume, pattern);
    }

    static std::string readAll(OSKO_HANDLE volume, const std::wstring& path)
    {
        const OSKO_HANDLE file =
            OSKO_CreateFile(volume, path.c_str(), kGenericRead, 1, nullptr, kOpenExisting, 0, nullptr);
        if (file == -1) {
            ADD_FAILURE() << e2eNarrow(path) << ": " << OSKO_GetLastError() << e2eNarrow(lastMessage());
            return {};
        }
        std::int64_t size = -1;
        EXPECT_EQ(OSKO_GetFileSize(file, &size), OSKO_TRUE);
        std::string bytes;
        char chunk[5000];
        std::uint32_t got = 0;
        while (bytes.size() <= static_cast<std::size_t>(size) && OSKO_ReadFile(file, chunk, sizeof chunk, &got) &&
               got > 0)
            bytes.append(chunk, got);
        EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), size) << e2eNarrow(path);
        EXPECT_EQ(OSKO_CloseHandle(file), OSKO_TRUE) << e2eNarrow(lastMessage());
        return bytes;
    }

    static std::wstring rlaPath(OSKO_HANDLE volume, const std::wstring& path)
    {
        std::uint32_t required = 0;
        if (!OSKO_GetRLAPath(volume, path.c_str(), nullptr, 0, &required))
            return L"(failed " + std::to_wstring(OSKO_GetLastError()) + L")";
        std::vector<wchar_t> text(required);
        EXPECT_EQ(OSKO_GetRLAPath(volume, path.c_str(), text.data(), required, nullptr), OSKO_TRUE);
        return text.data();
    }

    static klvmxf_testing::TemporaryFolder* s_folder;
    static fs::path s_root;
};

klvmxf_testing::TemporaryFolder* ReaderApiVolumeTest::s_folder = nullptr;
fs::path ReaderApiVolumeTest::s_root;

bool e2eEndsWith(const std::wstring& text, const std::wstring& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(ReaderApiVolumeTest, ARecordedVolumeOpensInBothNamingModes)
{
    const fs::path kesto = s_root / "KESTO";
    const std::string index = e2eRead(kesto / "INDEX.XML");
    // Only the low three bits are the mode: 10 is alias naming.
    for (const std::int32_t mode : {1, 2, 10}) {
        SCOPED_TRACE(mode);
        const bool aliases = (mode & 7) == 2;
        const OSKO_HANDLE volume = open(s_root, mode);
        ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());

        std::set<std::wstring> root{L"Clip", L"Sub", L"Edit", L"General", L"UserData", L"INDEX.XML",
                                    L"DISCMETA.XML", L"MEDIAPRO.XML", L"SYSPRO.XML"};
        if (aliases)
            root.insert(L"ALIAS.XML");
        EXPECT_EQ(list(volume, L"/*"), root);
        const std::wstring renamed = aliases ? L"MyClip" : L"C5000";
        EXPECT_EQ(list(volume, L"/Clip/*.MXF"), (std::set<std::wstring>{L"C0001.MXF", renamed + L".MXF"}));

        EXPECT_EQ(readAll(volume, L"/INDEX.XML"), index);
        EXPECT_EQ(readAll(volume, L"/General/notes.txt"), "first line\nsecond line\n");
        const OSKO_HANDLE notes =
            OSKO_CreateFile(volume, L"/General/notes.txt", kGenericRead, 1, nullptr, kOpenExisting, 0, nullptr);
        std::int64_t position = 0;
        EXPECT_EQ(OSKO_SetFilePointer(notes, -5, &position, OSKOCORE::OSKO_WHENCE_END), OSKO_TRUE);
        EXPECT_EQ(position, 18);
        char tail[8] = {};
        std::uint32_t got = 0;
        EXPECT_EQ(OSKO_ReadFile(notes, tail, sizeof tail, &got), OSKO_TRUE);
        EXPECT_EQ(std::string(tail, got), "line\n");
        EXPECT_EQ(OSKO_CloseHandle(notes), OSKO_TRUE);

        std::uint32_t attributes = 0;
        EXPECT_EQ(OSKO_GetFileAttributes(volume, L"/Clip", &attributes), OSKO_TRUE);
        EXPECT_NE(attributes & 0x10u, 0u);
        EXPECT_EQ(OSKO_GetFileAttributes(volume, L"/INDEX.XML", &attributes), OSKO_TRUE);
        EXPECT_EQ(attributes & 0x10u, 0u);
        // A clip nobody locked: virtual, not read-only.
        EXPECT_EQ(OSKO_GetFileAttributes(volume, L"/Clip/C0001.MXF", &attributes), OSKO_TRUE);
        EXPECT_EQ(attributes, 0x40000000u);
        // The first clip is 50i MPEG-2 HD with eight channels of 24-bit audio: a known format.
        unsigned long long total = 0;
        unsigned long long freeBytes = 1;
        EXPECT_EQ(OSKO_GetVolumeCapacity(volume, &total, &freeBytes), OSKO_TRUE);
        EXPECT_EQ(total, 264437760u);
        EXPECT_EQ(freeBytes, 0u);
        EXPECT_EQ(OSKO_GetVolumeCapacity(volume, nullptr, nullptr), OSKO_TRUE);

        wchar_t label[16] = {};
        std::uint32_t required = 0;
        EXPECT_EQ(OSKO_GetVolumeLabel(volume, label, 16, &required), OSKO_TRUE);
        EXPECT_EQ(std::wstring(label), L"Studio");
        EXPECT_EQ(required, 7u);

        EXPECT_TRUE(e2eEndsWith(rlaPath(volume, L"/Clip/C0001M01.XML"), L"KESTO/CLPR/C0001/C0001M01.XML"))
            << e2eNarrow(rlaPath(volume, L"/Clip/C0001M01.XML"));
        EXPECT_TRUE(e2eEndsWith(rlaPath(volume, L"/Clip/" + renamed + L"M01.XML"), L"KESTO/CLPR/C5000/C5000M01.XML"))
            << e2eNarrow(rlaPath(volume, L"/Clip/" + renamed + L"M01.XML"));

        const std::string mediapro = readAll(volume, L"/MEDIAPRO.XML");
        const std::regex clip("<clip [^>]*clipId=\"(C[0-9]{4})\"[^>]*umid=\"([0-9A-F]+)\"");
        int clips = 0;
        for (auto it = std::sregex_iterator(index.begin(), index.end(), clip); it != std::sregex_iterator(); ++it) {
            ++clips;
            EXPECT_NE(mediapro.find((*it)[2].str()), std::string::npos) << (*it)[1].str();
        }
        EXPECT_EQ(clips, 2);
        EXPECT_NE(mediapro.find("C0001"), std::string::npos);
        EXPECT_NE(mediapro.find(e2eNarrow(renamed)), std::string::npos) << mediapro;
        const std::string syspro = readAll(volume, L"/SYSPRO.XML");
        EXPECT_NE(syspro.find("A&amp;B"), std::string::npos);
        EXPECT_NE(syspro.find(std::string("Naming_Form\" value=\"") + (aliases ? "free" : "C****")), std::string::npos);

        EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE) << e2eNarrow(lastMessage());
    }
}

TEST_F(ReaderApiVolumeTest, HandlesArePerProcessAndEachKindIsChecked)
{
    // A table and manager of the test's own, so that the handles start at 0.
    OSKOCORE::object_map table;
    const auto manager = std::make_shared<OSKOCORE::VolumeManager>();
    const _SystemProf_Param p = e2eParams(1);
    bool checkOK = false;
    const std::wstring root = s_root.wstring();
    const OSKO_HANDLE volume = OSKOCORE::_OSKO_CreateVolume(&table, manager, root.c_str(), &p, &checkOK);
    ASSERT_EQ(volume, 0) << e2eNarrow(lastMessage());
    // The writer's clips carry version 2.00 metadata, which the compatibility check refuses.
    EXPECT_FALSE(checkOK);
    const auto openFile = [&](const wchar_t* path, std::uint32_t access) {
        return OSKOCORE::_OSKO_CreateFile(&table, volume, path, access, 1, nullptr, kOpenExisting, 0, nullptr);
    };
    const OSKO_HANDLE first = openFile(L"/INDEX.XML", kGenericRead);
    EXPECT_EQ(first, 1);
    _OSKO_FIND_DATA fd;
    const OSKO_HANDLE search = OSKOCORE::_OSKO_FindFirstFile(&table, volume, L"/*", &fd);
    EXPECT_EQ(search, 2);
    EXPECT_EQ(OSKOCORE::_OSKO_CloseHandle(&table, first), OSKO_TRUE) << e2eNarrow(lastMessage());
    const OSKO_HANDLE second = openFile(L"/General/notes.txt", kGenericRead);
    EXPECT_EQ(second, 3);

    std::uint32_t attributes = 0;
    EXPECT_EQ(OSKOCORE::_OSKO_GetFileAttributes(&table, second, L"/INDEX.XML", &attributes), OSKO_FALSE);
    EXPECT_TRUE(e2eLastErrorIs(-4, L"invalid volume handle"));
    EXPECT_EQ(OSKOCORE::_OSKO_ReadFile(&table, search, &attributes, 4, nullptr), OSKO_FALSE);
    EXPECT_TRUE(e2eLastErrorIs(-4, L"invalid reader handle"));
    EXPECT_EQ(OSKOCORE::_OSKO_DeleteFile(&table, volume, L"/Clip/X.MXF"), OSKO_FALSE);
    EXPECT_TRUE(e2eLastErrorIs(-6, L"DeleteFile /Clip/X.MXF")) << e2eNarrow(lastMessage());
    EXPECT_EQ(openFile(L"/INDEX.XML", 0xC0000000u), -1);
    EXPECT_TRUE(e2eLastErrorIs(-5, L"unknown desired access (0xC0000000)")) << e2eNarrow(lastMessage());
    EXPECT_EQ(openFile(L"/INDEX.XML", 0x40000000u), -1);
    EXPECT_EQ(OSKO_GetLastError(), -6);
    EXPECT_EQ(OSKOCORE::_OSKO_GetFileAttributes(&table, volume, L"/Clip/X.MXF", &attributes), OSKO_FALSE);
    EXPECT_TRUE(e2eLastErrorIs(-5, L"/Clip/X.MXF not found")) << e2eNarrow(lastMessage());

    // No match: -1 and 1000 without a line on standard error, the record cleared; a refused
    // argument leaves the record as it was.
    std::memset(&fd, 0x5A, sizeof fd);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OSKOCORE::_OSKO_FindFirstFile(&table, volume, L"/Clip/*.TXT", &fd), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(OSKO_GetLastError(), OSKO_ERROR_NOT_FOUND);
    EXPECT_EQ(lastMessage(), L"");
    const _OSKO_FIND_DATA zero{};
    EXPECT_EQ(std::memcmp(&fd, &zero, sizeof fd), 0);
    std::memset(&fd, 0x5A, sizeof fd);
    EXPECT_EQ(OSKOCORE::_OSKO_FindFirstFile(&table, volume, L"", &fd), -1);
    EXPECT_TRUE(e2eLastErrorIs(-5, L"invalid filename"));
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&fd)[0], 0x5A);

    // Closing the volume closes its file and search: their handles then name no object.
    EXPECT_EQ(OSKOCORE::_OSKO_CloseVolume(&table, manager, volume), OSKO_TRUE) << e2eNarrow(lastMessage());
    char byte = 0;
    std::uint32_t got = 0;
    EXPECT_EQ(OSKOCORE::_OSKO_ReadFile(&table, second, &byte, 1, &got), OSKO_FALSE);
    EXPECT_TRUE(e2eLastErrorIs(-4, L"handle specifies invalid object"));
    EXPECT_EQ(OSKOCORE::_OSKO_FindNextFile(&table, search, &fd), OSKO_FALSE);
    EXPECT_TRUE(e2eLastErrorIs(-4, L"handle specifies invalid object"));
    EXPECT_EQ(OSKOCORE::_OSKO_CloseVolume(&table, manager, volume), OSKO_FALSE);
    EXPECT_TRUE(e2eLastErrorIs(-4, L"handle not found"));
    table.clear();
}

TEST_F(ReaderApiVolumeTest, OpeningRefusesBadParametersBeforeTouchingTheVolume)
{
    const std::wstring root = s_root.wstring();
    bool checkOK = false;
    for (const std::int32_t mode : {0, 3, 8, -1}) {
        SCOPED_TRACE(mode);
        const _SystemProf_Param p = e2eParams(mode);
        EXPECT_EQ(OSKO_CreateVolume(root.c_str(), &p, &checkOK), -1);
        EXPECT_TRUE(e2eLastErrorIs(-5, L"invalid naming mode"));
    }
    const _SystemProf_Param p = e2eParams(1);
    EXPECT_EQ(OSKO_CreateVolume(root.c_str(), nullptr, &checkOK), -1);
    EXPECT_TRUE(e2eLastErrorIs(-5, L"null system profile parameters"));
    EXPECT_EQ(OSKO_CreateVolume(root.c_str(), &p, nullptr), -1);
    EXPECT_TRUE(e2eLastErrorIs(-5, L"null is23modeCheckOK"));
    EXPECT_EQ(OSKO_CreateVolume(nullptr, &p, &checkOK), -1);
    EXPECT_TRUE(e2eLastErrorIs(-5, L"null volume path"));
    EXPECT_EQ(OSKO_CreateVolume(L"", &p, &checkOK), -1);
    EXPECT_TRUE(e2eLastErrorIs(-5, L"invalid volume path"));
}

TEST_F(ReaderApiVolumeTest, ABrokenIndexOpensFromItsBackupAndNeitherFailsWithTheRootPath)
{
    const fs::path root = copyOfVolume("broken");
    const fs::path index = root / "KESTO" / "INDEX.XML";
    const fs::path host = s_folder->path() / "host.txt";
    e2eWrite(host, "not an index");
    struct Case {
        const char* name;
        std::function<void()> breakIndex;
    } const cases[] = {
        {"garbage", [&] { e2eWrite(index, "<indexFile><clipTable"); }},
        {"FIFO", [&] { fs::remove(index); ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0); }},
        {"link to /dev/zero", [&] { fs::remove(index); fs::create_symlink("/dev/zero", index); }},
        {"link to a host file", [&] { fs::remove(index); fs::create_symlink(host, index); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIndex();
        const OSKO_HANDLE volume = open(root, 1);
        ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());
        EXPECT_EQ(list(volume, L"/Clip/*.MXF"), (std::set<std::wstring>{L"C0001.MXF", L"C5000.MXF"}));
        EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);
        fs::remove(index);
    }
    e2eWrite(index, "<indexFile><clipTable");
    e2eWrite(root / "KESTO" / "INDEX.BUP", "garbage");
    EXPECT_EQ(open(root, 1), -1);
    EXPECT_EQ(OSKO_GetLastError(), -3002);
    fs::remove(index);
    fs::remove(root / "KESTO" / "INDEX.BUP");
    EXPECT_EQ(open(root, 1), -1);
    EXPECT_EQ(OSKO_GetLastError(), -3002);
    EXPECT_NE(e2eNarrow(lastMessage()).find(root.string()), std::string::npos) << e2eNarrow(lastMessage());
}

// A management file is listed at the size a read of it gives; one the view cannot read fails its
// open with the read's open error (-1000), never an internal one.
TEST_F(ReaderApiVolumeTest, ManagementFilesAreListedAtTheSizeAReadGives)
{
    const fs::path root = copyOfVolume("links");
    const fs::path kesto = root / "KESTO";
    const fs::path host = s_folder->path() / "host-discmeta.xml";
    e2eWrite(host, "<host/>");
    const std::string discmeta = e2eRead(kesto / "DISCMETA.XML");
    fs::rename(kesto / "INDEX.XML", kesto / "index-target.xml");
    fs::create_symlink("index-target.xml", kesto / "INDEX.XML");
    const std::string index = e2eRead(kesto / "index-target.xml");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool readable;
    } const cases[] = {
        {"regular", [&](const fs::path& p) { e2eWrite(p, discmeta); }, true},
        {"link to a host file", [&](const fs::path& p) { fs::create_symlink(host, p); }, false},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"mode 000", [&](const fs::path& p) { e2eWrite(p, discmeta); fs::permissions(p, fs::perms::none); },
         ::geteuid() == 0},
    };
    const auto listedSize = [](OSKO_HANDLE volume, const wchar_t* path) -> std::int64_t {
        _OSKO_FIND_DATA fd{};
        const OSKO_HANDLE search = OSKO_FindFirstFile(volume, path, &fd);
        if (search == -1)
            return -1;
        OSKO_FindClose(search);
        return static_cast<std::int64_t>(fd.FileSize);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(kesto / "DISCMETA.XML");
        c.make(kesto / "DISCMETA.XML");
        const OSKO_HANDLE volume = open(root, 1);
        ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());
        EXPECT_EQ(listedSize(volume, L"/INDEX.XML"), static_cast<std::int64_t>(index.size()));
        EXPECT_EQ(readAll(volume, L"/INDEX.XML"), index);
        EXPECT_EQ(list(volume, L"/DISCMETA.XML"), std::set<std::wstring>{L"DISCMETA.XML"});
        if (c.readable) {
            EXPECT_EQ(listedSize(volume, L"/DISCMETA.XML"), static_cast<std::int64_t>(discmeta.size()));
            EXPECT_EQ(readAll(volume, L"/DISCMETA.XML"), discmeta);
        } else {
            EXPECT_EQ(listedSize(volume, L"/DISCMETA.XML"), 0);
            EXPECT_EQ(OSKO_CreateFile(volume, L"/DISCMETA.XML", kGenericRead, 1, nullptr, kOpenExisting, 0, nullptr),
                      -1);
            EXPECT_EQ(OSKO_GetLastError(), -1000) << e2eNarrow(lastMessage());
        }
        EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);
        fs::permissions(kesto / "DISCMETA.XML", fs::perms::owner_all, fs::perm_options::add);
    }
}

TEST_F(ReaderApiVolumeTest, HostilePathsAndLinksAreRefused)
{
    const fs::path root = copyOfVolume("hostile");
    const fs::path host = s_folder->path() / "secret.txt";
    e2eWrite(host, "host file");
    fs::create_symlink(host, root / "General" / "link.txt");
    fs::create_symlink(s_folder->path(), root / "General" / "outside");
    const OSKO_HANDLE volume = open(root, 2);
    ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());
    // Links are listed as themselves but never followed.
    for (const wchar_t* path : {L"/General/../../etc/passwd", L"/UserData/../KESTO/INDEX.XML",
                                L"/General/../KESTO/INDEX.XML", L"/General/link.txt", L"/General/outside/secret.txt",
                                L"/General/outside/../../etc/passwd"}) {
        SCOPED_TRACE(e2eNarrow(path));
        const OSKO_HANDLE file = OSKO_CreateFile(volume, path, kGenericRead, 1, nullptr, kOpenExisting, 0, nullptr);
        EXPECT_EQ(file, -1);
        EXPECT_LT(OSKO_GetLastError(), 0);
        if (file != -1) {
            OSKO_CloseHandle(file);
        }
    }
    for (const wchar_t* path : {L"/General/../*", L"/UserData/../KESTO/*", L"/General/outside/*"}) {
        SCOPED_TRACE(e2eNarrow(path));
        _OSKO_FIND_DATA fd;
        const OSKO_HANDLE search = OSKO_FindFirstFile(volume, path, &fd);
        EXPECT_EQ(search, -1) << e2eNarrow(fd.FileName);
        if (search != -1) {
            OSKO_FindClose(search);
        }
    }
    for (const wchar_t* path : {L"/General/../../etc/passwd", L"/UserData/../KESTO/INDEX.XML"}) {
        SCOPED_TRACE(e2eNarrow(path));
        EXPECT_EQ(rlaPath(volume, path).rfind(L"(failed ", 0), 0u);
    }
    EXPECT_EQ(readAll(volume, L"/General/notes.txt"), "first line\nsecond line\n");
    EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);
}

// An index value beyond its range (a channel count above 8, a negative duration) is refused like
// any bad index: the volume opens from the backup, where /Clip and MEDIAPRO.XML list the same
// clips, and without a good backup it does not open.
TEST_F(ReaderApiVolumeTest, IndexValuesBeyondTheirRangeAreRefused)
{
    const fs::path root = copyOfVolume("channels");
    const std::string good = e2eRead(root / "KESTO" / "INDEX.XML");
    const auto replacedOnce = [&](const std::string& from, const std::string& to) {
        std::string index = good;
        const std::size_t at = index.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? index : index.replace(at, from.size(), to);
    };
    const std::regex dur("dur=\"[0-9]+\"");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(good, found, dur));
    for (const std::string& index : {replacedOnce("ch=\"8\"", "ch=\"99999\""),
                                     replacedOnce(found.str(), "dur=\"-2147483648\"")}) {
        e2eWrite(root / "KESTO" / "INDEX.XML", index);
        const OSKO_HANDLE volume = open(root, 1);
        ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());
        EXPECT_EQ(list(volume, L"/Clip/*.MXF"), (std::set<std::wstring>{L"C0001.MXF", L"C5000.MXF"}));
        const std::string mediapro = readAll(volume, L"/MEDIAPRO.XML");
        EXPECT_NE(mediapro.find("C0001"), std::string::npos);
        EXPECT_EQ(mediapro.find("2147483648"), std::string::npos);
        EXPECT_EQ(mediapro.find("99999"), std::string::npos);
        EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);

        e2eWrite(root / "KESTO" / "INDEX.BUP", index);
        EXPECT_EQ(open(root, 1), -1);
        EXPECT_EQ(OSKO_GetLastError(), -3002);
        e2eWrite(root / "KESTO" / "INDEX.BUP", good);
    }
}

// One damaged file costs only its own material: a clip file that cannot be read (a link to a device,
// a FIFO, a folder, a file of 64 MiB, no permission) leaves that clip unreadable and the volume open
// with the other clip whole; an ALIAS.XML that cannot be read is as a missing one; an essence file
// that leads out of the volume or loops is never followed. The tools report such a clip folder as
// an error.
TEST_F(ReaderApiVolumeTest, ADamagedFileCostsOnlyItsClip)
{
    const fs::path outside = s_folder->path() / "outside";
    fs::create_directories(outside);
    using Damage = std::function<void(const fs::path&)>;
    const Damage deviceLink = [](const fs::path& p) { fs::remove(p); fs::create_symlink("/dev/zero", p); };
    const Damage fifo = [](const fs::path& p) { fs::remove(p); ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
    const Damage folder = [](const fs::path& p) { fs::remove(p); fs::create_directory(p); };
    const Damage huge = [](const fs::path& p) { fs::resize_file(p, std::uintmax_t{64} << 20); };
    const Damage noPermission = [](const fs::path& p) { fs::permissions(p, fs::perms::none); };
    const Damage loop = [](const fs::path& p) { fs::remove(p); fs::create_symlink(p.filename(), p); };
    const Damage linkToCopyInside = [](const fs::path& p) {
        fs::rename(p, p.string() + ".copy");
        fs::create_symlink(p.filename().string() + ".copy", p);
    };
    // The same bytes, outside the volume.
    const Damage linkOutside = [&](const fs::path& p) {
        const fs::path copy = outside / p.filename();
        fs::copy_file(p, copy, fs::copy_options::overwrite_existing);
        fs::remove(p);
        fs::create_symlink(copy, p);
    };
    // Without permission only a user other than root is refused.
    const bool readsAnything = ::geteuid() == 0;
    const fs::path c1 = fs::path("KESTO") / "CLPR" / "C0001";
    const fs::path c2 = fs::path("KESTO") / "CLPR" / "C5000";
    const struct Case {
        const char* name;
        fs::path file;
        Damage damage;
        const wchar_t* clip; // the clip that may not be served whole; none for null
    } cases[] = {
        {"I01.PPN link to /dev/zero", c2 / "C5000I01.PPN", deviceLink, L"MyClip"},
        {"I01.PPN FIFO", c2 / "C5000I01.PPN", fifo, L"MyClip"},
        {"I01.PPN folder", c2 / "C5000I01.PPN", folder, L"MyClip"},
        {"I01.PPN of 64 MiB", c2 / "C5000I01.PPN", huge, L"MyClip"},
        {"I01.PPN mode 000", c2 / "C5000I01.PPN", noPermission, readsAnything ? nullptr : L"MyClip"},
        {"M01.XML link to /dev/zero", c1 / "C0001M01.XML", deviceLink, L"C0001"},
        {"M01.XML FIFO", c1 / "C0001M01.XML", fifo, L"C0001"},
        {"M01.XML folder", c1 / "C0001M01.XML", folder, L"C0001"},
        {"M01.XML of 64 MiB", c1 / "C0001M01.XML", huge, L"C0001"},
        {"M01.XML mode 000", c1 / "C0001M01.XML", noPermission, readsAnything ? nullptr : L"C0001"},
        {"ALIAS.XML link to a copy of itself", fs::path("KESTO") / "ALIAS.XML", linkToCopyInside, nullptr},
        {"ALIAS.XML link to a copy out of the volume", fs::path("KESTO") / "ALIAS.XML", linkOutside, nullptr},
        {"ALIAS.XML folder", fs::path("KESTO") / "ALIAS.XML", folder, nullptr},
        {"ALIAS.XML FIFO", fs::path("KESTO") / "ALIAS.XML", fifo, nullptr},
        {"ALIAS.XML link to /dev/zero", fs::path("KESTO") / "ALIAS.XML", deviceLink, nullptr},
        {"V01.MXF link out of the volume", c1 / "C0001V01.MXF", linkOutside, L"C0001"},
        {"A01.MXF link out of the volume", c1 / "C0001A01.MXF", linkOutside, L"C0001"},
        {"R01.BIM link out of the volume", c1 / "C0001R01.BIM", linkOutside, L"C0001"},
        {"V01.MXF link loop", c1 / "C0001V01.MXF", loop, L"C0001"},
    };
    // Whether the clip file opens and reads to its listed size.
    const auto servedWhole = [](OSKO_HANDLE volume, const std::wstring& path) {
        const OSKO_HANDLE file =
            OSKO_CreateFile(volume, path.c_str(), kGenericRead, 1, nullptr, kOpenExisting, 0, nullptr);
        if (file == -1)
            return false;
        std::int64_t size = -1;
        OSKO_GetFileSize(file, &size);
        std::vector<char> chunk(1 << 20);
        std::int64_t total = 0;
        std::uint32_t got = 0;
        bool read = true;
        while ((read = OSKO_ReadFile(file, chunk.data(), static_cast<std::uint32_t>(chunk.size()), &got) != 0) &&
               got > 0)
            total += got;
        OSKO_CloseHandle(file);
        return read && size > 0 && total == size;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = copyOfVolume("damaged");
        c.damage(root / c.file);
        const OSKO_HANDLE volume = open(root, 2);
        if (volume == -1) {
            ADD_FAILURE() << "the volume does not open: " << e2eNarrow(lastMessage());
            continue;
        }
        const std::set<std::wstring> clips = list(volume, L"/Clip/*.MXF");
        EXPECT_EQ(clips.size(), 2u);
        for (const std::wstring& name : clips) {
            const bool damaged = c.clip != nullptr && name == std::wstring(c.clip) + L".MXF";
            EXPECT_EQ(servedWhole(volume, L"/Clip/" + name), !damaged) << e2eNarrow(name);
        }
        EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);
    }
    // The last case's clip folder holds a link loop.
    const std::string read = shellOutput(std::string(VNT_CLIPREAD) + " " + e2eQuoted(s_folder->path() / "damaged") +
                                         " C0001; echo status=$?");
    EXPECT_NE(read.find("error: "), std::string::npos) << read;
    EXPECT_NE(read.find("status=1\n"), std::string::npos) << read;
}

TEST_F(ReaderApiVolumeTest, TheNonRealTimeStreamHoldsEachFileAtItsAlignedOffset)
{
    const OSKO_HANDLE volume = open(s_root, 1);
    ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());
    std::string stream;
    std::vector<unsigned char> block(100000);
    for (int guard = 0; guard < 10000; ++guard) {
        const OSKO_REQ_GET_NRT_DATA_T request{stream.size(), static_cast<std::uint32_t>(block.size())};
        OSKO_ANS_GET_NRT_DATA_T answer{0, 0, block.data()};
        ASSERT_EQ(OSKO_GetNRTdata(volume, &request, &answer), OSKO_TRUE) << e2eNarrow(lastMessage());
        ASSERT_LE(answer.databytelen, block.size());
        stream.append(reinterpret_cast<const char*>(block.data()), answer.databytelen);
        if (answer.islast)
            break;
    }
    std::vector<OSKO_NRT_FILE_INFO_T> files;
    for (std::uint32_t start = 0; start < 1000;) {
        OSKO_NRT_FILE_INFO_T entries[3];
        const OSKO_REQ_GET_NRT_INFO_T request{start, 3};
        OSKO_ANS_GET_NRT_INFO_T answer{0, 0, entries};
        ASSERT_EQ(OSKO_GetNRTinfo(volume, &request, &answer), OSKO_TRUE) << e2eNarrow(lastMessage());
        ASSERT_GT(answer.numoffileinfo, 0u);
        files.insert(files.end(), entries, entries + answer.numoffileinfo);
        start += answer.numoffileinfo;
        if (answer.islast)
            break;
    }
    std::set<std::string> names;
    for (const OSKO_NRT_FILE_INFO_T& file : files) {
        const std::string key = e2eNarrow(file.filename);
        SCOPED_TRACE(key);
        names.insert(fs::path(key).filename().string());
        EXPECT_EQ(file.byteoffset % 2048, 0u);
        ASSERT_LE(file.byteoffset + file.bytelen, stream.size());
        const std::string onDisc = e2eRead(s_root.string() + (key.front() == '/' ? "" : "/") + key);
        EXPECT_EQ(onDisc.size(), file.bytelen);
        EXPECT_TRUE(stream.compare(file.byteoffset, file.bytelen, onDisc) == 0);
    }
    for (const char* name : {"INDEX.XML", "C0001M01.XML", "C5000M01.XML"})
        EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(stream.size(), files.back().byteoffset + files.back().bytelen);
    EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);
}

TEST_F(ReaderApiVolumeTest, ClosingTheVolumeWhileAThreadSearchesAndReadsDoesNotDeadlock)
{
    const OSKO_HANDLE volume = open(s_root, 2);
    ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());
    std::atomic<int> rounds{0};
    std::thread worker([&] {
        for (int i = 0; i < 100000; ++i) {
            _OSKO_FIND_DATA fd;
            const OSKO_HANDLE search = OSKO_FindFirstFile(volume, L"/Clip/*", &fd);
            if (search != -1) {
                while (OSKO_FindNextFile(search, &fd)) {
                }
                OSKO_FindClose(search);
            }
            const OSKO_HANDLE file =
                OSKO_CreateFile(volume, L"/INDEX.XML", kGenericRead, 1, nullptr, kOpenExisting, 0, nullptr);
            if (file != -1) {
                char chunk[512];
                std::uint32_t got = 0;
                OSKO_ReadFile(file, chunk, sizeof chunk, &got);
                OSKO_CloseHandle(file);
            }
            ++rounds;
            if (search == -1 && file == -1)
                return;
        }
    });
    while (rounds < 3)
        std::this_thread::yield();
    const OSKO_BOOL closed = OSKO_CloseVolume(volume);
    if (!closed) {
        EXPECT_EQ(OSKO_GetLastError(), -7) << e2eNarrow(lastMessage());
    }
    worker.join();
    std::uint32_t attributes = 0;
    EXPECT_EQ(OSKO_GetFileAttributes(volume, L"/INDEX.XML", &attributes), OSKO_FALSE);
    EXPECT_EQ(OSKO_GetLastError(), -4);
}


// The real folders: /General is the volume's General folder, or Dummies when the parameters say
// isRMedia; /UserData is KESTO/USERDATA. Their files open for reading only: asked to write, the open
// is refused -6 as in the rest of the tree, with the path as the reason and nothing on standard
// error. Their listings hold the folders' own entries "." and "..", the virtual folders' do not.
TEST_F(ReaderApiVolumeTest, TheRealFoldersOpenForReadingOnlyAndListTheirOwnEntries)
{
    const fs::path root = copyOfVolume("real-folders");
    fs::create_directories(root / "KESTO" / "USERDATA" / "empty");
    e2eWrite(root / "KESTO" / "USERDATA" / "top.txt", "top");
    e2eWrite(root / "Dummies" / "dummy.txt", "dummy");
    const OSKO_HANDLE volume = open(root, 1);
    ASSERT_NE(volume, -1) << e2eNarrow(lastMessage());

    const struct {
        const wchar_t* path;
        std::uint32_t access;
        OSKO_ERROR error; // 0: opens
    } opens[] = {
        {L"/UserData/top.txt", 0x40000000u, 0},
        {L"/UserData/top.txt", 0xC0000000u, 0},
        {L"/UserData/top.txt", 0x80000000u, 0},
        {L"/UserData/top.txt", 0, 0},
        {L"/General/notes.txt", 0x40000000u, 0},
        {L"/General/notes.txt", 0x80000000u, 0},
        {L"/Clip/C0001.MXF", 0x40000000u, -6},
        {L"/Clip/C0001.MXF", 0xC0000000u, -5},
    };
    for (const auto& o : opens) {
        SCOPED_TRACE(e2eNarrow(o.path) + " access " + std::to_string(o.access));
        OSKO_SetLastError(0);
        ::testing::internal::CaptureStderr();
        const OSKO_HANDLE file = OSKO_CreateFile(volume, o.path, o.access, 1, nullptr, kOpenExisting, 0, nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        if (o.error == 0) {
            ASSERT_NE(file, -1) << e2eNarrow(lastMessage());
            char byte = 0;
            std::uint32_t got = 0;
            EXPECT_EQ(OSKO_ReadFile(file, &byte, 1, &got), OSKO_TRUE);
            EXPECT_EQ(got, 1u);
            EXPECT_EQ(OSKO_WriteFile(file, &byte, 1, &got), OSKO_FALSE);
            EXPECT_TRUE(e2eLastErrorIs(-8, L"invalid operation")) << e2eNarrow(lastMessage());
            EXPECT_EQ(OSKO_CloseHandle(file), OSKO_TRUE);
        } else {
            EXPECT_EQ(file, -1);
            EXPECT_EQ(OSKO_GetLastError(), o.error) << e2eNarrow(lastMessage());
            if (o.error == -6) {
                EXPECT_TRUE(e2eLastErrorIs(-6, o.path)) << e2eNarrow(lastMessage());
            }
        }
    }
    EXPECT_EQ(e2eRead(root / "KESTO" / "USERDATA" / "top.txt"), "top");

    EXPECT_EQ(list(volume, L"/*"), (std::set<std::wstring>{L"Clip", L"Sub", L"Edit", L"General", L"UserData",
                                                           L"INDEX.XML", L"DISCMETA.XML", L"MEDIAPRO.XML",
                                                           L"SYSPRO.XML"}));
    EXPECT_EQ(list(volume, L"/Clip/*"),
              (std::set<std::wstring>{L"C0001.MXF", L"C0001M01.XML", L"C5000.MXF", L"C5000M01.XML"}));
    EXPECT_EQ(list(volume, L"/General/*"), (std::set<std::wstring>{L".", L"..", L"notes.txt"}));
    EXPECT_EQ(list(volume, L"/UserData/*"), (std::set<std::wstring>{L".", L"..", L"top.txt", L"empty"}));
    EXPECT_EQ(list(volume, L"/UserData/empty/*"), (std::set<std::wstring>{L".", L".."}));
    EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);

    // isRMedia: /General is the Dummies folder.
    _SystemProf_Param p = e2eParams(1);
    p.media.isRMedia = true;
    bool checkOK = false;
    const OSKO_HANDLE dummies = OSKO_CreateVolume(root.wstring().c_str(), &p, &checkOK);
    ASSERT_NE(dummies, -1) << e2eNarrow(lastMessage());
    EXPECT_EQ(list(dummies, L"/General/*"), (std::set<std::wstring>{L".", L"..", L"dummy.txt"}));
    EXPECT_EQ(readAll(dummies, L"/General/dummy.txt"), "dummy");
    EXPECT_EQ(OSKO_CloseVolume(dummies), OSKO_TRUE);
}

} // namespace

namespace {

// Reads the whole file in small pieces: its size, -1 when it does not open.
long long readThrough(OSKO_HANDLE volume, const wchar_t* path)
{
    const OSKO_HANDLE file = OSKO_CreateFile(volume, path, kGenericRead, 1, nullptr, kOpenExisting, 0, nullptr);
    if (file == -1)
        return -1;
    long long total = 0;
    char chunk[65536];
    std::uint32_t got = 0;
    while (OSKO_ReadFile(file, chunk, sizeof chunk, &got) && got > 0)
        total += got;
    OSKO_CloseHandle(file);
    return total;
}

} // namespace

// A viewer's log callback asks the volume about the clip that its thread opens and reads, at the
// default and the debug level: each line reaches it once the call that logged it has returned, with
// the volume free. Three rounds each, in a child bounded in time (a hang fails the row).
TEST_F(ReaderApiVolumeTest, ALogCallbackMayAskTheVolumeWhileItsThreadReadsAClip)
{
    const struct Case {
        const char* name;
        bool (*ask)(OSKO_HANDLE volume);
    } cases[] = {
        {"attributes",
         [](OSKO_HANDLE volume) {
             std::uint32_t attributes = 0;
             return OSKO_GetFileAttributes(volume, L"/Clip/C0001.MXF", &attributes) == OSKO_TRUE;
         }},
        {"listing",
         [](OSKO_HANDLE volume) {
             _OSKO_FIND_DATA found;
             const OSKO_HANDLE search = OSKO_FindFirstFile(volume, L"/Clip/*", &found);
             return search != -1 && OSKO_FindClose(search) == OSKO_TRUE;
         }},
        {"label",
         [](OSKO_HANDLE volume) {
             wchar_t label[64];
             std::uint32_t required = 0;
             return OSKO_GetVolumeLabel(volume, label, 64, &required) == OSKO_TRUE;
         }},
        {"capacity",
         [](OSKO_HANDLE volume) {
             unsigned long long total = 0, freeBytes = 0;
             return OSKO_GetVolumeCapacity(volume, &total, &freeBytes) == OSKO_TRUE;
         }},
    };
    for (const unsigned level : {1u, 2u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at LogLevel " + std::to_string(level));
            const pid_t pid = platform_testing::forkWhileOthersSleep();
            if (pid == 0) {
                if (!logger_testing::setLogLevel(level))
                    ::_exit(2);
                const OSKO_HANDLE volume = open(s_root, 2);
                int lines = 0, answered = 0;
                bool whole = volume != -1;
                OSKOLogger::setLoggerCallBack([&](std::string) {
                    ++lines;
                    if (c.ask(volume))
                        ++answered;
                });
                for (int round = 0; round < 3 && whole; ++round)
                    whole = readThrough(volume, L"/Clip/C0001.MXF") > 0;
                OSKOLogger::setLoggerCallBack(nullptr);
                ::_exit(whole && lines > 0 && answered == lines ? 0 : 1);
            }
            EXPECT_TRUE(platform_testing::exitedCleanWithin(pid)) << "hung, or a line or an answer was missing";
            // The child's level stays out of the settings the tools started later read.
            logger_testing::writeLevelSettings(1);
        }
    }
}

// Two volumes open at once each present the compatibility mode they were opened with, whichever was
// opened last: the profile a notification regenerates, and the header partition of a clip read.
TEST_F(ReaderApiVolumeTest, TwoOpenVolumesEachKeepTheirOwnCompatibilityMode)
{
    _SystemProf_Param compatible = e2eParams(1);
    compatible.media.mediumType = 'S';
    compatible.osko23Mode = true;
    const _SystemProf_Param plain = e2eParams(1);
    // The version MEDIAPRO.XML declares, and the MXF minor version of the clip's header partition pack.
    const auto presented = [](OSKO_HANDLE volume) {
        EXPECT_EQ(OSKO_NotifySetVolumeLabel(volume, 0, L"Studio"), OSKO_TRUE) << e2eNarrow(lastMessage());
        const std::string mediapro = readAll(volume, L"/MEDIAPRO.XML");
        std::smatch version;
        std::regex_search(mediapro, version, std::regex("<MediaProfile [^>]*version=\"([0-9.]+)\""));
        const OSKO_HANDLE clip =
            OSKO_CreateFile(volume, L"/Clip/C0001.MXF", kGenericRead, 1, nullptr, kOpenExisting, 0, nullptr);
        unsigned char pack[24] = {};
        std::uint32_t got = 0;
        EXPECT_EQ(OSKO_ReadFile(clip, pack, sizeof pack, &got), OSKO_TRUE) << e2eNarrow(lastMessage());
        EXPECT_EQ(OSKO_CloseHandle(clip), OSKO_TRUE);
        // Key, a four-byte BER length, then the major and the minor version.
        EXPECT_EQ(pack[16], 0x83);
        return version.str(1) + " MXF 1." + std::to_string(pack[22] << 8 | pack[23]);
    };
    for (const bool compatibleFirst : {true, false}) {
        SCOPED_TRACE(compatibleFirst ? "compatible volume opened first" : "compatible volume opened second");
        const std::wstring root = s_root.wstring();
        bool checkOK = false;
        const OSKO_HANDLE first = OSKO_CreateVolume(root.c_str(), compatibleFirst ? &compatible : &plain, &checkOK);
        ASSERT_NE(first, -1) << e2eNarrow(lastMessage());
        const OSKO_HANDLE second = OSKO_CreateVolume(root.c_str(), compatibleFirst ? &plain : &compatible, &checkOK);
        ASSERT_NE(second, -1) << e2eNarrow(lastMessage());
        EXPECT_EQ(presented(compatibleFirst ? first : second), "1.20 MXF 1.2");
        EXPECT_EQ(presented(compatibleFirst ? second : first), "2.00 MXF 1.3");
        EXPECT_EQ(OSKO_CloseVolume(second), OSKO_TRUE) << e2eNarrow(lastMessage());
        EXPECT_EQ(OSKO_CloseVolume(first), OSKO_TRUE) << e2eNarrow(lastMessage());
    }
}
