// Damaged copies of a recorded volume (a clip folder gone or not a folder, management files that
// do not load) run through the check, the repair, the read-only view and an update.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <klvmxf_testing/Ffmpeg.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOReaderAPI.h>

#include "vnt_volume_run.h"

namespace {

namespace fs = std::filesystem;

using vnt_run::vntQuote;
using vnt_run::vntRead;
using vnt_run::vntRun;

class DamagedVolumeLoadTest : public ::testing::Test {
protected:
    // Three recorded clips: C0001, C0002 and C5000 (the third, renamed "Take One").
    static void SetUpTestSuite()
    {
        ::umask(022);
        s_folder = std::make_unique<klvmxf_testing::TemporaryFolder>();
        s_master = s_folder->path() / "master";
        ASSERT_EQ(vntRun(std::string(RVUDFCTL) + " make " + vntQuote(s_master.string()) +
                         " zone0_blocks=16384 zone1_blocks=524288 zone2_blocks=524288"),
                  "");
        ASSERT_EQ(tool(s_master, "init", "--kesto-id 00112233445566778899AABBCCDDEEFF --clips 0"),
                  "result=0x00000000 kestoId=00112233445566778899AABBCCDDEEFF clips=0\n");
        const fs::path source = klvmxf_testing::writeFfmpegFile(
            *s_folder, "hd.mxf",
            "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2"
            " -filter_complex \"[1:a]asplit=2[a0][a1]\" -map 0:v -map \"[a0]\" -map \"[a1]\""
            " -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
            " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2");
        const fs::path stream = s_folder->path() / "hd.rewrap.mxf";
        vntRun(std::string(VNT_REWRAP_TOOL) + " " + vntQuote(source.string()) + " " + vntQuote(stream.string()));
        for (int clip = 0; clip < 3; ++clip) {
            const std::string out = vntRun(std::string(VNT_RECORD_TOOL) + " --writer --volume " +
                                           vntQuote(s_master.string()) + " " + vntQuote(stream.string()) +
                                           " 2>/dev/null");
            ASSERT_NE(out.find("result=0x00000000 repair=0 truncate=0"), std::string::npos) << out;
        }
        ASSERT_EQ(tool(s_master, "rename-clip", "C0003 'Take One'"), kOk);
        ASSERT_EQ(tool(s_master, "check", ""), kOk);
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    // The tool's last line.
    static std::string tool(const fs::path& root, const std::string& command, const std::string& args)
    {
        const std::string out = vntRun("timeout 60 " + std::string(VNT_VOLUME) + " " + command + " " +
                                       vntQuote(root.string()) + " " + args + " 2>/dev/null");
        const std::size_t last = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
        return last == std::string::npos || out.size() < 2 ? out : out.substr(last + 1);
    }

    static fs::path copyOfMaster(const std::string& name)
    {
        const fs::path copy = s_folder->path() / name;
        fs::remove_all(copy);
        fs::copy(s_master, copy, fs::copy_options::recursive);
        return copy;
    }

    static constexpr const char* kOk = "result=0x00000000 repair=0\n";
    static std::unique_ptr<klvmxf_testing::TemporaryFolder> s_folder;
    static fs::path s_master;
};

std::unique_ptr<klvmxf_testing::TemporaryFolder> DamagedVolumeLoadTest::s_folder;
fs::path DamagedVolumeLoadTest::s_master;

// The clips the view lists in a naming mode, each with whether its head reads ("name" or "name!").
std::string viewClips(const fs::path& root, std::int32_t mode)
{
    _SystemProf_Param p{};
    p.namingMode = mode;
    p.tcMode = 1;
    std::strcpy(p.modelName, "A&B");
    std::strcpy(p.serialNo, "10001");
    std::strcpy(p.oskoVersion, "1.00");
    bool checkOK = false;
    const OSKO_HANDLE volume = OSKO_CreateVolume(root.wstring().c_str(), &p, &checkOK);
    if (volume == -1)
    {
        std::uint32_t required = 0;
        OSKO_GetLastErrorWithMessage(nullptr, 0, &required);
        std::vector<wchar_t> text(required + 1);
        OSKO_GetLastErrorWithMessage(text.data(), required, nullptr);
        std::wstring w(text.data());
        return "no volume: " + std::to_string(OSKO_GetLastError()) + std::string(w.begin(), w.end());
    }
    std::vector<std::wstring> clips;
    _OSKO_FIND_DATA fd{};
    std::string out;
    const OSKO_HANDLE search = OSKO_FindFirstFile(volume, L"/Clip/*.MXF", &fd);
    if (search != -1) {
        for (int more = 0; more < 100; ++more) {
            clips.push_back(fd.FileName);
            if (!OSKO_FindNextFile(search, &fd))
                break;
        }
        if (OSKO_GetLastError() != OSKO_ERROR_NOT_FOUND)
            out += "(listing ends " + std::to_string(OSKO_GetLastError()) + ") ";
        OSKO_FindClose(search);
    }
    for (const std::wstring& clip : clips) {
        const std::wstring path = L"/Clip/" + clip;
        const OSKO_HANDLE file = OSKO_CreateFile(volume, path.c_str(), 0x80000000u, 1, nullptr, 3, 0, nullptr);
        std::vector<char> head(65536);
        std::uint32_t got = 0;
        const bool read = file != -1 && OSKO_ReadFile(file, head.data(), 65536u, &got) && got != 0;
        out += std::string(clip.begin(), clip.end()) + (read ? " " : "! ");
        if (file != -1)
            OSKO_CloseHandle(file);
    }
    OSKO_CloseVolume(volume);
    return out;
}

TEST_F(DamagedVolumeLoadTest, Diagnose)
{
    const fs::path root = copyOfMaster("v");
    fs::remove_all(root / "KESTO/CLPR/C0002");
    std::printf("check %s", tool(root, "check", "").c_str());
    std::printf("view1 %s\nview2 %s\n", viewClips(root, 1).c_str(), viewClips(root, 2).c_str());
    const fs::path r2 = copyOfMaster("v2");
    fs::remove_all(r2 / "KESTO/CLPR/C0002");
    vnt_run::vntRun("echo x > " + (r2 / "KESTO/CLPR/C0002").string());
    std::printf("file: view1 %s\nview2 %s\n", viewClips(r2, 1).c_str(), viewClips(r2, 2).c_str());
}

} // namespace
