// Test support of the clip reader: an emulated volume with one clip, C0001, recorded by the writer's
// tools (VNT_REWRAP_TOOL, VNT_RECORD_TOOL) from an ffmpeg file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OSKOCOREAPI/OSKOReaderAPI.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "vnt_volume_run.h"

namespace clip_reader_test {

// 2 s of 1920x1080 50i with a 24-bit sine on each track: MPEG-2 4:2:2 long GOP with eight tracks, or
// AVC-Intra 100 with four, which the rewrap pads to eight.
inline std::string recordingSource(bool avcIntra)
{
    const int tracks = avcIntra ? 4 : 8;
    std::string arguments = "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2"
                            " -filter_complex \"[1:a]asplit=" + std::to_string(tracks);
    for (int i = 0; i < tracks; ++i)
        arguments += "[a" + std::to_string(i) + "]";
    arguments += "\" -map 0:v";
    for (int i = 0; i < tracks; ++i)
        arguments += " -map \"[a" + std::to_string(i) + "]\"";
    arguments += " -c:a pcm_s24le";
    if (avcIntra)
        return arguments + " -c:v libx264 -avcintra-class 100 -preset ultrafast -pix_fmt yuv422p10le"
                           " -flags +ildct+ilme -x264opts tff=1";
    return arguments + " -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
                       " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2";
}

// Records into folder/vol; returns the tools' output, errors included.
inline std::string recordClipVolume(const klvmxf_testing::TemporaryFolder& folder, const std::string& ffmpegArguments)
{
    namespace fs = std::filesystem;
    const fs::path root = folder.path() / "vol";
    const fs::path source = klvmxf_testing::writeFfmpegFile(folder, "source.mxf", ffmpegArguments);
    const fs::path stream = folder.path() / "source.rewrap.mxf";
    std::string log = vnt_run::vntRun(std::string(VNT_REWRAP_TOOL) + " " + vnt_run::vntQuote(source.string()) + " " +
                                      vnt_run::vntQuote(stream.string()) + " 2>&1");
    fs::create_directories(root / ".rvudf");
    fs::create_directories(root / "KESTO" / "CLPR");
    fs::create_directories(root / "KESTO" / "EDTR");
    std::ofstream(root / ".rvudf" / "volume.conf") << "zone0_blocks=16384\nzone1_blocks=524288\nzone2_blocks=524288\n";
    const std::string index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile "
                              "xmlns=\"urn:schemas-merid:index:ver.2.00\" "
                              "kestoId=\"0123456789ABCDEF0123456789ABCDEF\">\n<clipTable path=\"/Clip/\">\n"
                              "</clipTable>\n<editlistTable path=\"/Edit/\"></editlistTable></indexFile>\n";
    std::ofstream(root / "KESTO" / "INDEX.XML") << index;
    std::ofstream(root / "KESTO" / "INDEX.BUP") << index;
    log += vnt_run::vntRun(std::string(VNT_RECORD_TOOL) + " --writer --volume " + vnt_run::vntQuote(root.string()) +
                           " " + vnt_run::vntQuote(stream.string()) + " 2>&1");
    return log;
}

// A file as the read-only view of the volume at root presents it, whole or its first `limit` bytes;
// empty with a test failure when it cannot be read.
inline std::string readViewFile(const std::filesystem::path& root, const wchar_t* path, std::size_t limit = 0)
{
    _SystemProf_Param params{};
    params.namingMode = 2;
    params.tcMode = 1;
    bool checkOK = false;
    const OSKO_HANDLE volume = OSKO_CreateVolume(root.wstring().c_str(), &params, &checkOK);
    if (volume == -1) {
        ADD_FAILURE() << "volume: " << OSKO_GetLastError();
        return {};
    }
    std::string bytes;
    const OSKO_HANDLE file = OSKO_CreateFile(volume, path, 0x80000000u, 1, nullptr, 3, 0, nullptr);
    if (file == -1) {
        ADD_FAILURE() << "view file: " << OSKO_GetLastError();
    } else {
        std::int64_t size = -1;
        EXPECT_EQ(OSKO_GetFileSize(file, &size), OSKO_TRUE);
        std::vector<char> chunk(1 << 20);
        std::uint32_t got = 0;
        while ((limit == 0 || bytes.size() < limit) &&
               OSKO_ReadFile(file, chunk.data(), static_cast<std::uint32_t>(chunk.size()), &got) == OSKO_TRUE && got > 0)
            bytes.append(chunk.data(), got);
        if (limit == 0) {
            EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), size);
        }
        EXPECT_EQ(OSKO_CloseHandle(file), OSKO_TRUE);
    }
    EXPECT_EQ(OSKO_CloseVolume(volume), OSKO_TRUE);
    return bytes;
}

} // namespace clip_reader_test
