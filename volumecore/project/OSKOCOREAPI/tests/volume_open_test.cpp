// Opening and closing a volume through the volume API on emulated discs: registration, status and
// write-protect factors, failures of the driver and of DISCMETA.XML, its repair, and the clip
// reader pool over the read-only view.
#include <OSKOCOREAPI/ClipReadManager.h>
#include <OSKOCOREAPI/OSKOVolumeAPI.h>
#include <OSKOCOREAPI/VolumeHandle.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <NALOKQE/VolumeSettings.h>
#include <RecordSource.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "api_volume_shell.h"

namespace {

namespace fs = std::filesystem;

using api_volume_shell::quoted;

std::string openReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets TZ for its scope.
class OpenTimeZone {
public:
    explicit OpenTimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~OpenTimeZone()
    {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// An initialised volume without clips, copied for each test.
class VolumeOpenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char name[] = "/tmp/oskoapi_volume_open_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        s_folder = name;
        api_volume_shell::makeVolume(s_folder / "master");
    }
    static void TearDownTestSuite() { fs::remove_all(s_folder); }

    void SetUp() override
    {
        m_root = s_folder / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_root);
        fs::copy(s_folder / "master", m_root, fs::copy_options::recursive);
        m_param = NALOKQERecord::ingestClipParam(false);
        VolumeHandle::setLastErrorWithMessage(0);
    }
    void TearDown() override
    {
        OSKOAPI_CloseVolume(0);
        fs::remove_all(m_root);
    }

    // Rewrites the emulator's settings, keeping its state.
    void settings(const std::string& values) const
    {
        ASSERT_EQ(api_volume_shell::run(std::string(RVUDFCTL) + " make " + quoted(m_root) + " " + values), "");
    }
    OSKO_HANDLE open() { return OSKOAPI_CreateVolume(m_root.wstring().c_str(), &m_param); }
    fs::path discmeta() const { return m_root / "KESTO" / "DISCMETA.XML"; }
    void breakDiscmeta() const { std::ofstream(discmeta(), std::ios::trunc) << "not a disc meta document"; }

    static void expectInformation(OSKO_HANDLE handle, OSKO_ERROR status, std::uint32_t flags)
    {
        OSKO_ERROR gotStatus = 1;
        std::uint32_t gotFlags = 1;
        EXPECT_EQ(OSKOAPI_GetVolumeInformation(handle, &gotStatus, &gotFlags), OSKO_TRUE);
        EXPECT_EQ(gotStatus, status);
        EXPECT_EQ(gotFlags, flags);
    }

    static fs::path s_folder;
    fs::path m_root;
    Volume_Param m_param{};
};

fs::path VolumeOpenTest::s_folder;

} // namespace

TEST_F(VolumeOpenTest, OpensOnceRegistersAndCloses)
{
    ASSERT_EQ(open(), 0) << OSKOAPI_GetLastError();
    EXPECT_NE(openReadText(m_root / ".rvudf" / "state").find(std::to_string(::getpid())), std::string::npos);
    expectInformation(0, 0, 0);

    // A second opening changes nothing of the open volume.
    EXPECT_EQ(open(), -1);
    EXPECT_EQ(OSKOAPI_GetLastError(), -3001);
    expectInformation(0, 0, 0);

    std::uint64_t total = 0;
    std::uint64_t freeBytes = 0;
    EXPECT_EQ(OSKOAPI_GetVolumeCapacity(0, &total, &freeBytes), OSKO_TRUE);
    EXPECT_EQ(OSKOAPI_FlushVolume(0), OSKO_TRUE);

    // Only handle 0 of an open volume is accepted.
    const struct {
        OSKO_HANDLE handle;
        bool open;
    } refused[] = {{1, true}, {-1, true}, {0, false}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.handle);
        if (!c.open) {
            ASSERT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
        }
        VolumeHandle::setLastErrorWithMessage(0);
        EXPECT_EQ(OSKOAPI_CloseVolume(c.handle), OSKO_FALSE);
        EXPECT_EQ(OSKOAPI_GetLastError(), -4);
        EXPECT_EQ(OSKOAPI_FlushVolume(c.handle), OSKO_FALSE);
    }
    EXPECT_EQ(open(), 0) << OSKOAPI_GetLastError();
}

TEST_F(VolumeOpenTest, FailedOpeningsLeaveTheirErrorAsStatus)
{
    const struct {
        const char* name;
        const char* settings;
        bool broken;
        OSKO_ERROR error;
        std::uintmax_t size;  // DISCMETA.XML made this long, when not 0
    } cases[] = {
        {"mount request fails", "fail=GET_VOLUME_MOUNT_INFORMATION:EIO", false, -3101, 0},
        {"registration refused", "fail=REGISTER_PRIVILEGED_PROCESS:EPERM", false, -3101, 0},
        // A write-once medium: a broken DISCMETA.XML may not be rewritten.
        {"broken on write-once", "medium_type=86", true, -4001, 0},
        // Above the bound of every management file nothing is read, whatever the medium.
        {"over the management file limit", "", false, -3002, std::uintmax_t{64} << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (*c.settings)
            settings(c.settings);
        if (c.broken)
            breakDiscmeta();
        if (c.size != 0)
            fs::resize_file(discmeta(), c.size);
        const std::string before = openReadText(discmeta());
        EXPECT_EQ(open(), -1);
        EXPECT_EQ(OSKOAPI_GetLastError(), c.error);
        // Also for a handle other than 0 while nothing is open.
        expectInformation(7, c.error, 0);
        EXPECT_EQ(openReadText(discmeta()), before);
        // Nothing stayed open: a later opening of a sound volume succeeds.
        SetUp();
        EXPECT_EQ(open(), 0) << OSKOAPI_GetLastError();
        EXPECT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
    }

    OSKO_ERROR status = 0;
    EXPECT_EQ(OSKOAPI_GetVolumeInformation(0, &status, nullptr), OSKO_FALSE);
    EXPECT_EQ(OSKOAPI_GetLastError(), -5);
    EXPECT_EQ(OSKOAPI_CreateVolume(nullptr, &m_param), -1);
    EXPECT_EQ(OSKOAPI_GetLastError(), -5);
}

TEST_F(VolumeOpenTest, BrokenDiscmetaIsRewrittenWithTheLocalTimeZone)
{
    const struct {
        const char* zone;
        const char* ending;
    } cases[] = {
        {"Asia/Tokyo", "+09:00\"/>"},
        {"UTC0", "Z\"/>"},
        {"EST5", "-05:00\"/>"},
        {"IST-5:30", "+05:30\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        SetUp();
        breakDiscmeta();
        {
            OpenTimeZone zone(c.zone);
            ASSERT_EQ(open(), 0) << OSKOAPI_GetLastError();
        }
        const std::string text = openReadText(discmeta());
        EXPECT_NE(text.find("<KestoIdRef value=\"00112233445566778899AABBCCDDEEFF\"/>"), std::string::npos) << text;
        const std::size_t date = text.find("<InitializedDate value=\"");
        ASSERT_NE(date, std::string::npos) << text;
        const std::size_t end = text.find('\n', date);
        EXPECT_EQ(text.substr(end - std::string(c.ending).size(), std::string(c.ending).size()), c.ending) << text;
        expectInformation(0, 0, 0);

        // The view reads the rewritten file.
        std::uint32_t required = 0;
        wchar_t label[64];
        EXPECT_EQ(OSKOAPI_GetVolumeLabel(0, label, 64, &required), OSKO_TRUE);
        EXPECT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
    }
}

TEST_F(VolumeOpenTest, ADiscmetaTheParserCannotTakeIsLeftAsItIs)
{
    // 17 MiB of white space in a sound document: below the file limit, beyond the parser's memory.
    std::string text = openReadText(discmeta());
    const std::size_t end = text.rfind("</DiscMeta>");
    ASSERT_NE(end, std::string::npos) << text;
    text.insert(end, std::string(std::size_t{17} << 20, ' '));
    std::ofstream(discmeta(), std::ios::trunc | std::ios::binary) << text;
    EXPECT_EQ(open(), -1);
    EXPECT_EQ(OSKOAPI_GetLastError(), -3002);
    expectInformation(7, -3002, 0);
    EXPECT_TRUE(openReadText(discmeta()) == text);
}

// An alias list of the volume's own that the alias library refuses (one entry of 64 bytes beside a
// sound one) is kept whole with its backup: the opening deletes no alias, and refuses the volume
// as the check does (the check names the alias and its way out).
TEST_F(VolumeOpenTest, AnAliasListTheLibraryRefusesIsKept)
{
    const std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList xmlns=\"urn:schemas-merid:aliasList:"
                             "ver.1.00\" kestoIdRef=\"00112233445566778899AABBCCDDEEFF\">\n<clipTable>\n"
                             "<alias clipId=\"C5000\" umid=\"" + std::string(44, '1') + "\" value=\"Interview\"/>\n"
                             "<alias clipId=\"C5001\" umid=\"" + std::string(44, '2') + "\" value=\"" +
                             std::string(64, 'v') + "\"/>\n</clipTable>\n<editlistTable>\n</editlistTable>\n</aliasList>\n";
    for (const char* name : {"ALIAS.XML", "ALIAS.BUP"})
        std::ofstream(m_root / "KESTO" / name, std::ios::binary) << list;
    EXPECT_EQ(open(), -1);
    for (const char* name : {"ALIAS.XML", "ALIAS.BUP"})
        EXPECT_TRUE(openReadText(m_root / "KESTO" / name) == list) << name;
    const std::string checked = api_volume_shell::run(std::string(VNT_VOLUME) + " check " + quoted(m_root) + " 2>&1");
    EXPECT_NE(checked.find("the alias " + std::string(64, 'v') +
                           " of clip C5001 takes 64 bytes where the alias list stores it, 56 fit"),
              std::string::npos)
        << checked;
}

// The opening refuses a volume without DISCMETA.XML; the check's repair writes one for the index,
// its answer saying it did, and the volume opens.
TEST_F(VolumeOpenTest, AMissingDiscmetaIsWrittenByTheRepairAndTheVolumeOpens)
{
    fs::remove(discmeta());
    EXPECT_EQ(open(), -1);
    EXPECT_EQ(OSKOAPI_GetLastError(), -3002);
    const std::string volume = std::string(VNT_VOLUME) + " check " + quoted(m_root);
    EXPECT_NE(api_volume_shell::run(volume).find("KESTO/DISCMETA.XML is missing"), std::string::npos);
    const std::string repaired = api_volume_shell::run(volume + " --repair");
    EXPECT_NE(repaired.find("result=0x00000000 repair=2\n"), std::string::npos) << repaired;
    const std::string text = openReadText(discmeta());
    EXPECT_NE(text.find("<KestoIdRef value=\"00112233445566778899AABBCCDDEEFF\"/>"), std::string::npos) << text;
    EXPECT_EQ(api_volume_shell::run(volume), "result=0x00000000 repair=0\n");
    VolumeHandle::setLastErrorWithMessage(0);
    ASSERT_EQ(open(), 0) << OSKOAPI_GetLastError();
    expectInformation(0, 0, 0);
    EXPECT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
    // A sound one is left as it is.
    EXPECT_EQ(api_volume_shell::run(volume + " --repair"), "result=0x00000000 repair=0\n");
    EXPECT_EQ(openReadText(discmeta()), text);
}

TEST_F(VolumeOpenTest, RecordingInhibitProtectsWithoutRepair)
{
    m_param.recInhMode = 0x400;
    breakDiscmeta();
    EXPECT_EQ(open(), -1);
    EXPECT_EQ(OSKOAPI_GetLastError(), -4001);
    expectInformation(0, -4001, 0x400);

    SetUp();
    m_param.recInhMode = 0x400;
    ASSERT_EQ(open(), 0) << OSKOAPI_GetLastError();
    expectInformation(0, 0, 0x400);
}

TEST_F(VolumeOpenTest, ModelNameDecidesTheDriveType)
{
    const struct {
        std::string name;  // up to 32 bytes, no NUL when 32
        int driveType;
    } cases[] = {
        {"RVD-K1", 1},
        {" \tRVD-K1  ", 1},
        {"RVD-K2", 2},
        {"", 2},
        {"RVD-K1" + std::string(26, 'x'), 2},
        {std::string(26, ' ') + "RVD-K1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.name + "\"");
        SetUp();
        std::fill(std::begin(m_param.modelName), std::end(m_param.modelName), '\0');
        std::copy(c.name.begin(), c.name.end(), m_param.modelName);
        VolumeSettings::resetAll();
        ASSERT_EQ(open(), 0) << OSKOAPI_GetLastError();
        EXPECT_EQ(VolumeSettings::of(m_root.wstring()).driveType, c.driveType);
        EXPECT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
    }
}

TEST_F(VolumeOpenTest, AMissingComponentFolderIsMadeOrItsFailureProtects)
{
    const fs::path folder = m_root / "KESTO" / "CMPTR";
    const struct {
        const char* settings;
        bool made;
        std::uint32_t flags;
    } cases[] = {
        {"", true, 0},
        {"fail=ENTER_PRIVILEGED_MODE:EIO", false, 0x10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        SetUp();
        fs::remove_all(folder);
        if (*c.settings)
            settings(c.settings);
        // The volume opens either way, with no error as its status.
        ASSERT_EQ(open(), 0) << OSKOAPI_GetLastError();
        expectInformation(0, 0, c.flags);
        EXPECT_EQ(fs::is_directory(folder), c.made);
        // The read-only view was told of the new folder.
        OSKO_FileAttributes attributes = 0;
        EXPECT_EQ(OSKOAPI_GetFileAttributes(0, L"/Component", &attributes) != OSKO_FALSE, c.made);
        EXPECT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
    }
}

TEST_F(VolumeOpenTest, CompatibilityModeRewritesTheDiscmetaOnlyOnItsMedia)
{
    const struct {
        const char* settings;
        bool rewritten;
    } cases[] = {
        {"", true},                 // medium type 0x53
        {"medium_type=87", true},   // 0x57
        {"medium_type=86", false},  // 0x56
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        SetUp();
        if (*c.settings)
            settings(c.settings);
        m_param.osko23Mode = true;
        const std::string before = openReadText(discmeta());
        ASSERT_EQ(open(), 0) << OSKOAPI_GetLastError();
        expectInformation(0, 0, 0);
        const std::string after = openReadText(discmeta());
        // The old form: disc-meta version 1.00 without the library's version.
        EXPECT_EQ(after.find("discMeta:ver.1.00\" xmlns:lib=\"urn:schemas-merid:lib\">") != std::string::npos,
                  c.rewritten)
            << after;
        if (!c.rewritten) {
            EXPECT_EQ(after, before);
        }
        EXPECT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
        // Once in the old form it is left as it is.
        ASSERT_EQ(open(), 0) << OSKOAPI_GetLastError();
        EXPECT_EQ(openReadText(discmeta()), after);
        EXPECT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
    }
}

// The pool over files of the read-only view: at most two readers open, the least recently read
// one closed first, positions kept across reopening.
TEST_F(VolumeOpenTest, ClipReaderPoolKeepsPositionsAcrossEviction)
{
    bool check = false;
    _SystemProf_Param profile{};
    profile.namingMode = 1;
    const OSKO_HANDLE reader = OSKO_CreateVolume(m_root.wstring().c_str(), &profile, &check);
    ASSERT_NE(reader, -1);

    const std::string index = openReadText(m_root / "KESTO" / "INDEX.XML");
    const std::string disc = openReadText(discmeta());
    ASSERT_GT(index.size(), 40u);
    ASSERT_GT(disc.size(), 40u);

    ClipReadManager pool(2, reader);
    ClipRead* a = pool.create(L"/INDEX.XML", 0x80000000u, 1, 3, 0, nullptr);
    ClipRead* b = pool.create(L"/DISCMETA.XML", 0x80000000u, 1, 3, 0, nullptr);
    ASSERT_TRUE(a && b);
    char buffer[16];
    std::uint32_t read = 0;
    ASSERT_EQ(pool.read(a, buffer, 10, &read), OSKO_TRUE);
    EXPECT_EQ(std::string(buffer, read), index.substr(0, 10));
    ASSERT_EQ(pool.read(b, buffer, 10, &read), OSKO_TRUE);

    // A third reader closes the least recently read: a.
    ClipRead* c = pool.create(L"/INDEX.XML", 0x80000000u, 1, 3, 0, nullptr);
    ASSERT_TRUE(c);
    EXPECT_EQ(pool.openCount(), 2u);
    EXPECT_EQ(a->m_handle, -1);
    EXPECT_NE(b->m_handle, -1);

    // Reading a reopens it at its position and closes b, now the least recently read.
    ASSERT_EQ(pool.read(a, buffer, 10, &read), OSKO_TRUE);
    EXPECT_EQ(std::string(buffer, read), index.substr(10, 10));
    EXPECT_EQ(b->m_handle, -1);
    EXPECT_EQ(pool.openCount(), 2u);

    // Seeking b relative to its position uses the kept position while it is closed.
    std::int64_t position = 0;
    ASSERT_EQ(pool.setFilePointer(b, 5, &position, OSKOCORE::OSKO_WHENCE_CURRENT), OSKO_TRUE);
    EXPECT_EQ(position, 15);
    ASSERT_EQ(pool.read(b, buffer, 4, &read), OSKO_TRUE);
    EXPECT_EQ(std::string(buffer, read), disc.substr(15, 4));

    // A reader whose close failed at eviction reports that failure when its handle is closed.
    EXPECT_EQ(c->m_handle, -1);
    ASSERT_EQ(pool.read(c, buffer, 1, &read), OSKO_TRUE); // evicts a
    ASSERT_NE(b->m_handle, -1);
    ASSERT_EQ(OSKO_CloseHandle(b->m_handle), OSKO_TRUE); // b's reader vanishes behind the pool
    ASSERT_EQ(pool.read(a, buffer, 1, &read), OSKO_TRUE); // evicts b: its close fails
    EXPECT_EQ(b->m_handle, -1);
    OSKO_SetLastError(0);
    EXPECT_EQ(pool.close(b), OSKO_FALSE);
    EXPECT_EQ(OSKO_GetLastError(), -4);
    EXPECT_EQ(pool.close(a), OSKO_TRUE);
    EXPECT_EQ(pool.close(c), OSKO_TRUE);
    EXPECT_EQ(pool.openCount(), 0u);
    EXPECT_EQ(OSKO_CloseVolume(reader), OSKO_TRUE);
}

namespace {

// Three recorded clips, read through the volume API with and without a pool of two readers.
class PooledClipTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new klvmxf_testing::TemporaryFolder;
        s_root = s_folder->path() / "volume";
        api_volume_shell::makeVolume(s_root);
        if (HasFatalFailure())
            return;
        const fs::path source = klvmxf_testing::writeFfmpegFile(
            *s_folder, "hd.mxf",
            "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2"
            " -filter_complex \"[1:a]asplit=2[a0][a1]\" -map 0:v -map \"[a0]\" -map \"[a1]\""
            " -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
            " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2");
        const fs::path stream = s_folder->path() / "hd.rewrap.mxf";
        api_volume_shell::run(std::string(VNT_REWRAP_TOOL) + " " + quoted(source) + " " + quoted(stream));
        for (int clip = 0; clip < 3; ++clip) {
            const std::string out = api_volume_shell::run(std::string(VNT_RECORD_TOOL) + " --writer --volume " +
                                              quoted(s_root) + " " + quoted(stream));
            ASSERT_NE(out.find("result=0x00000000"), std::string::npos) << out;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void TearDown() override { OSKOAPI_CloseVolume(0); }

    // Opens the volume with a pool of poolSize readers, reads the clips in turn in blocks and
    // returns what each gave.
    static std::vector<std::string> readInTurn(std::uint32_t poolSize)
    {
        Volume_Param param = NALOKQERecord::ingestClipParam(false);
        param.reserved2 = poolSize;
        std::vector<std::string> bytes(3);
        if (OSKOAPI_CreateVolume(s_root.wstring().c_str(), &param) != 0) {
            ADD_FAILURE() << OSKOAPI_GetLastError();
            return bytes;
        }
        const wchar_t* const names[] = {L"/Clip/C0001.MXF", L"/Clip/C0002.MXF", L"/Clip/C0003.MXF"};
        OSKO_HANDLE files[3];
        for (int i = 0; i < 3; ++i) {
            files[i] = OSKOAPI_CreateFile(0, names[i], 0x80000000u, 1, nullptr, 3, 0, nullptr);
            EXPECT_NE(files[i], -1) << OSKOAPI_GetLastError();
        }
        std::vector<char> block(4096);
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 3; ++i) {
                std::uint32_t read = 0;
                EXPECT_EQ(OSKOAPI_ReadFile(files[i], block.data(), 4096, &read), OSKO_TRUE) << OSKOAPI_GetLastError();
                bytes[i].append(block.data(), read);
            }
        }
        // A relative seek after the pool closed the reader.
        std::int64_t position = 0;
        EXPECT_EQ(OSKOAPI_SetFilePointer(files[0], -100, &position, OSKOCORE::OSKO_WHENCE_CURRENT), OSKO_TRUE);
        EXPECT_EQ(position, 3 * 4096 - 100);
        for (const OSKO_HANDLE file : files)
            EXPECT_EQ(OSKOAPI_CloseHandle(file), OSKO_TRUE);
        EXPECT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
        return bytes;
    }

    static klvmxf_testing::TemporaryFolder* s_folder;
    static fs::path s_root;
};

klvmxf_testing::TemporaryFolder* PooledClipTest::s_folder = nullptr;
fs::path PooledClipTest::s_root;

} // namespace

TEST_F(PooledClipTest, PooledReadsGiveTheBytesOfUnpooledReads)
{
    const std::vector<std::string> plain = readInTurn(0);
    ASSERT_EQ(plain[0].size(), 3u * 4096);
    EXPECT_EQ(plain[0].substr(0, 4), std::string("\x06\x0e\x2b\x34", 4));
    EXPECT_EQ(readInTurn(2), plain);
}

// Clips recorded with newer metadata than compatibility mode allows: the volume opens protected
// and its disc meta stays as it is.
TEST_F(PooledClipTest, CompatibilityModeRefusedByTheClipsMetadataProtectsTheVolume)
{
    const fs::path discmeta = s_root / "KESTO" / "DISCMETA.XML";
    const std::string before = openReadText(discmeta);
    Volume_Param param = NALOKQERecord::ingestClipParam(false);
    param.osko23Mode = true;
    // The status is the last error at the end of the opening, which a success leaves as it was.
    OSKOAPI_SetLastError(0);
    ASSERT_EQ(OSKOAPI_CreateVolume(s_root.wstring().c_str(), &param), 0) << OSKOAPI_GetLastError();
    OSKO_ERROR status = 1;
    std::uint32_t flags = 0;
    EXPECT_EQ(OSKOAPI_GetVolumeInformation(0, &status, &flags), OSKO_TRUE);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(flags, 0x40000000u);
    EXPECT_EQ(OSKOAPI_DeleteFile(0, L"/Clip/C0003.MXF"), OSKO_FALSE);
    EXPECT_EQ(OSKOAPI_GetLastError(), -3012);
    EXPECT_EQ(OSKOAPI_CloseVolume(0), OSKO_TRUE);
    EXPECT_EQ(openReadText(discmeta), before);
    EXPECT_TRUE(fs::exists(s_root / "KESTO" / "CLPR" / "C0003"));
}
