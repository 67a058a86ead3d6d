// Helpers of the reader API tests: the calling thread's last error read whole, and what the
// end-to-end tests over recorded volumes share (shell commands, files, the stream they record).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOReaderAPI.h>
#include <OSKOCOREAPI/xstring.h>

namespace reader_api_test {

inline std::wstring lastMessage()
{
    std::uint32_t required = 0;
    OSKO_GetLastErrorWithMessage(nullptr, 0, &required);
    std::vector<wchar_t> text(required);
    OSKO_GetLastErrorWithMessage(text.data(), required, nullptr);
    return text.data();
}

// The last error is code with message as its text (before the source position).
inline bool e2eLastErrorIs(OSKO_ERROR code, const std::wstring& message)
{
    return OSKO_GetLastError() == code && lastMessage().find(L" (" + message + L") @") == 0;
}

// What a shell command writes to its output and error streams.
inline std::string shellOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char chunk[1024];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
            out.append(chunk, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string e2eQuoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// The file's bytes, read whole in blocks into a string sized once for what the file holds.
inline std::string e2eRead(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error)
        bytes.reserve(static_cast<std::size_t>(size));
    char block[65536];
    while (file.read(block, sizeof block) || file.gcount() > 0)
        bytes.append(block, static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// The size and a hash of the file's bytes ("size:hash"), read in blocks: files compared by their
// digests are never held whole.
inline std::string e2eDigest(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::uint64_t size = 0;
    std::size_t hash = 0;
    char block[65536];
    while (file.read(block, sizeof block) || file.gcount() > 0) {
        const std::string_view part(block, static_cast<std::size_t>(file.gcount()));
        hash = hash * 1099511628211u ^ std::hash<std::string_view>{}(part);
        size += part.size();
    }
    return std::to_string(size) + ":" + std::to_string(hash);
}

inline void e2eWrite(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string e2eNarrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// A two-second 1080i MPEG-2 HD stream with eight (or channels) channels of 24-bit audio, starting at
// time code 00:00:00:00 (or startTimecode), rewrapped by rewrapTool as the recorder takes it:
// hd.rewrap.mxf in the folder.
inline std::filesystem::path e2eWriteHdStream(const klvmxf_testing::TemporaryFolder& folder,
                                              const std::string& rewrapTool, int channels = 8,
                                              const std::string& startTimecode = std::string())
{
    std::string split = "[1:a]asplit=" + std::to_string(channels);
    for (int i = 0; i < channels; ++i)
        split += "[a" + std::to_string(i) + "]";
    std::string arguments = "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2"
                            " -filter_complex \"" + split + "\" -map 0:v";
    for (int i = 0; i < channels; ++i)
        arguments += " -map \"[a" + std::to_string(i) + "]\"";
    arguments += " -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
                 " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2";
    if (!startTimecode.empty())
        arguments += " -timecode " + startTimecode;
    const std::filesystem::path source = klvmxf_testing::writeFfmpegFile(folder, "hd.mxf", arguments);
    const std::filesystem::path stream = folder.path() / "hd.rewrap.mxf";
    shellOutput(rewrapTool + " " + e2eQuoted(source) + " " + e2eQuoted(stream));
    return stream;
}

// The device parameters the end-to-end tests open their volumes with.
inline _SystemProf_Param e2eParams(std::int32_t mode)
{
    _SystemProf_Param p{};
    p.namingMode = mode;
    p.tcMode = 1;
    std::strcpy(p.modelName, "A&B");
    std::strcpy(p.serialNo, "10001");
    std::strcpy(p.oskoVersion, "1.00");
    return p;
}

inline OSKO_HANDLE e2eOpen(const std::filesystem::path& root, std::int32_t mode)
{
    const _SystemProf_Param p = e2eParams(mode);
    bool checkOK = false;
    return OSKO_CreateVolume(xercesc_x::c2w(root.c_str()).c_str(), &p, &checkOK);
}

// An empty clip volume at root on an emulated disc, as the writer's volume tool initialises it.
inline void e2eMakeVolume(const std::filesystem::path& root, const std::string& rvudfctl, const std::string& volumeTool)
{
    ASSERT_EQ(shellOutput(rvudfctl + " make " + e2eQuoted(root) +
                       " zone0_blocks=16384 zone1_blocks=524288 zone2_blocks=524288"), "");
    const std::string out =
        shellOutput(volumeTool + " init " + e2eQuoted(root) + " --kesto-id 00112233445566778899AABBCCDDEEFF --clips 0");
    ASSERT_NE(out.find("result=0x00000000 kestoId=00112233445566778899AABBCCDDEEFF clips=0\n"), std::string::npos)
        << out;
}

// Records stream once more onto the volume at root with the writer's record tool.
inline void e2eRecord(const std::filesystem::path& root, const std::string& recordTool,
                      const std::filesystem::path& stream)
{
    const std::string out =
        shellOutput(recordTool + " --writer --volume " + e2eQuoted(root) + " " + e2eQuoted(stream));
    ASSERT_NE(out.find("result=0x00000000 repair=0 truncate=0"), std::string::npos) << out;
}

// A fresh copy of the volume at root, as folder/name, for a test that changes it.
inline std::filesystem::path e2eCopyVolume(const std::filesystem::path& root,
                                           const klvmxf_testing::TemporaryFolder& folder, const std::string& name)
{
    const std::filesystem::path copy = folder.path() / name;
    std::filesystem::remove_all(copy);
    std::filesystem::copy(root, copy, std::filesystem::copy_options::recursive);
    return copy;
}

// The names a search gives. A search of a still volume ends on "not found"; one that runs beside
// changes may end on another error, but must still give no name twice.
inline std::set<std::wstring> e2eList(OSKO_HANDLE volume, const std::wstring& pattern, bool besideChanges = false)
{
    std::set<std::wstring> names;
    _OSKO_FIND_DATA fd;
    const OSKO_HANDLE search = OSKO_FindFirstFile(volume, pattern.c_str(), &fd);
    if (search == -1) {
        EXPECT_EQ(OSKO_GetLastError(), OSKO_ERROR_NOT_FOUND) << e2eNarrow(lastMessage());
        return names;
    }
    for (int more = 0; more < 1000; ++more) {
        const bool added = names.insert(fd.FileName).second;
        if (besideChanges) {
            EXPECT_TRUE(added) << "twice: " << e2eNarrow(fd.FileName);
        }
        if (!OSKO_FindNextFile(search, &fd))
            break;
    }
    if (!besideChanges) {
        EXPECT_EQ(OSKO_GetLastError(), OSKO_ERROR_NOT_FOUND);
    }
    EXPECT_EQ(OSKO_FindClose(search), OSKO_TRUE) << e2eNarrow(lastMessage());
    return names;
}

} // namespace reader_api_test
