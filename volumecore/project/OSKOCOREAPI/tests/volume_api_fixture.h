// A volume the writer recorded (two clips), copied for each test and opened through api().
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>
#include <OSKOCOREAPI/FileNameManage.h>
#include <OSKOCOREAPI/VolumeHandle.h>
#include <RecordSource.h>

#include "api_volume_shell.h"

namespace volume_api_test {

namespace fs = std::filesystem;

constexpr std::uint32_t kRead = 0x80000000u;
constexpr std::uint32_t kWrite = 0x40000000u;
constexpr std::uint32_t kCreateAlways = 2;
constexpr std::uint32_t kOpenExisting = 3;
constexpr std::uint32_t kOpenAlways = 4;

// The volume API object of the process.
inline VolumeHandle& api()
{
    // This one object is shared by all tests of the process, which is why every test has to close
    // its volume before the next one creates its own.
    return g_VolumeHandle;
}

using api_volume_shell::quoted;

inline std::string shell(const std::string& command)
{
    return api_volume_shell::run(command);
}

// Every path below root with its size, for "nothing changed" checks.
inline std::set<std::string> tree(const fs::path& root)
{
    // The set sorts the lines, so two snapshots compare equal whatever order the directory is
    // walked in. Names and file sizes take part, not contents or times.
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string line = entry.path().string();
        if (entry.is_regular_file())
            line += " " + std::to_string(entry.file_size());
        out.insert(line);
    }
    return out;
}

// Recording a volume is slow, so it is done once into a master folder, and each test works on its
// own copy. A test may therefore change its volume freely, but must leave s_master alone.
class VolumeApiTest : public ::testing::Test {
protected:
    // Recorded once for all suites of the executable.
    static void SetUpTestSuite()
    {
        // gtest calls this for each derived suite, while the static members are shared by all of
        // them; a folder that is already set means the master has been handled.
        if (s_folder)
            return;
        s_folder.reset(new klvmxf_testing::TemporaryFolder);
        s_master = s_folder->path() / "master";
        ASSERT_EQ(shell(std::string(RVUDFCTL) + " make " + quoted(s_master) +
                        " zone0_blocks=16384 zone1_blocks=524288 zone2_blocks=524288"), "");
        // The whole output is compared, so the error stream is dropped to keep stray messages out
        // of it.
        ASSERT_EQ(shell(std::string(VNT_VOLUME) + " init " + quoted(s_master) +
                        " --kesto-id 00112233445566778899AABBCCDDEEFF --clips 0 2>/dev/null"),
                  "result=0x00000000 kestoId=00112233445566778899AABBCCDDEEFF clips=0\n");
        // Two seconds of 1920x1080 at 25 frames make 50 frames of interlaced 50 Mbit/s 4:2:2
        // MPEG-2. The single sine source is split to give two mono 24-bit tracks.
        const fs::path source = klvmxf_testing::writeFfmpegFile(
            *s_folder, "hd.mxf",
            "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2"
            " -filter_complex \"[1:a]asplit=2[a0][a1]\" -map 0:v -map \"[a0]\" -map \"[a1]\""
            " -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
            " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2");
        s_stream = s_folder->path() / "hd.rewrap.mxf";
        shell(std::string(VNT_REWRAP_TOOL) + " " + quoted(source) + " " + quoted(s_stream));
        // The same stream is recorded twice, which gives the master its two clips. Each run must
        // report a zero result with no repair and no truncation, so every test starts from a clean
        // recording.
        for (int clip = 0; clip < 2; ++clip) {
            const std::string out = shell(std::string(VNT_RECORD_TOOL) + " --writer --volume " + quoted(s_master) +
                                          " " + quoted(s_stream));
            ASSERT_NE(out.find("result=0x00000000 repair=0 truncate=0"), std::string::npos) << out;
        }
        // The writer keeps general files under Dummies, user-data files under KESTO/USERDATA.
        fs::create_directories(s_master / "Dummies");
        fs::create_directories(s_master / "KESTO" / "USERDATA");
    }
    void SetUp() override
    {
        // The folder is named after the test, and whatever an earlier run left there is removed
        // before the copy.
        m_root = s_folder->path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_root);
        fs::copy(s_master, m_root, fs::copy_options::recursive);
        m_param = NALOKQERecord::ingestClipParam(false);
        // The copy has to be complete by now, since this call opens the volume found at that path.
        ASSERT_EQ(api().createVolume(m_root.wstring().c_str(), &m_param), 0)
            << why();
    }
    void TearDown() override { api().closeVolume(0); }

    // The last error as code and message, for failure output.
    static std::string why()
    {
        // gtest evaluates streamed text only when an assertion fails, so why() is called right
        // after the failure and reads the error state of that moment. The message is narrowed
        // character by character, which suits ASCII text.
        const std::wstring message = VolumeHandle::m_lastErrorMessage;
        return std::to_string(VolumeHandle::getLastError()) + " " + std::string(message.begin(), message.end()) +
               " errno " + std::to_string(errno);
    }

    // The names a search of pattern lists.
    static std::set<std::wstring> list(const wchar_t* pattern)
    {
        std::set<std::wstring> names;
        _OSKO_FIND_DATA data{};
        const OSKO_HANDLE find = api().findFirstFile(0, pattern, &data);
        // A search that fails and one that matches nothing both give an empty set.
        if (find == -1)
            return names;
        // findFirstFile has already filled data with the first match, so it is stored before the
        // next one is asked for.
        do {
            names.insert(data.FileName);
        } while (api().findNextFile(find, &data));
        api().findClose(find);
        return names;
    }

    // Gives -1 on failure, with the reason left in the last error. The caller owns the handle and
    // has to close it.
    static OSKO_HANDLE open(const wchar_t* path, std::uint32_t access, std::uint32_t share,
                            std::uint32_t disposition)
    {
        return api().createFile(0, path, access, share, nullptr, disposition, 0, nullptr,
                                         OSKOCOREAPI_LOG::OpenTypeForLog{OSKOCOREAPI_LOG::OpenTypeForLog::OPEN_READ});
    }
    // The truncate status and the log type are dropped here; tests that need them call closeHandle
    // themselves.
    static OSKO_BOOL close(OSKO_HANDLE handle)
    {
        OSKOCOREAPI_LOG::OpenTypeForLog log{};
        OSKO_TRUNCATE_STATUS truncate = OSKO_TRUNCATE_NONE;
        return api().closeHandle(handle, log, truncate);
    }
    // The whole file as read through the volume API.
    static std::string readAll(const wchar_t* path)
    {
        const OSKO_HANDLE handle = open(path, kRead, 7, kOpenExisting);
        // The marker text keeps a failed open from looking like an empty file and shows the error
        // code in the comparison.
        if (handle == -1)
            return "<open failed " + std::to_string(VolumeHandle::getLastError()) + ">";
        std::string bytes;
        char chunk[65536];
        std::uint32_t got = 0;
        std::wstring name;
        // A successful read of zero bytes marks the end of the file. A failed read ends the loop
        // as well, and the bytes gathered so far are returned.
        while (api().readFile(handle, chunk, sizeof chunk, &got, name) && got != 0)
            bytes.append(chunk, got);
        close(handle);
        return bytes;
    }

    static inline std::unique_ptr<klvmxf_testing::TemporaryFolder> s_folder;
    static inline fs::path s_master;
    static inline fs::path s_stream;
    fs::path m_root;
    _Clip_Param m_param{};
};

} // namespace volume_api_test
