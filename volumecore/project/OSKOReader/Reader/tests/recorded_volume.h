// Test support of the clip reader: an emulated volume with one clip, C0001, recorded by the writer's
// tools (VNT_REWRAP_TOOL, VNT_RECORD_TOOL) from an ffmpeg file.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <klvmxf_testing/Ffmpeg.h>

#include "vnt_volume_run.h"

namespace clip_reader_test {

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

} // namespace clip_reader_test
