// Shell helpers of the volume API tests: commands with their output, and an emulated disc that
// the writer's tools initialised without clips.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace api_volume_shell {

// The command's standard output and error.
inline std::string run(const std::string& command)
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

inline std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// Makes root an emulated disc and initialises its volume (index id 00112233...EEFF, no clips).
inline void makeVolume(const std::filesystem::path& root)
{
    ASSERT_EQ(run(std::string(RVUDFCTL) + " make " + quoted(root) +
                  " zone0_blocks=16384 zone1_blocks=524288 zone2_blocks=524288"),
              "");
    ASSERT_NE(run(std::string(VNT_VOLUME) + " init " + quoted(root) +
                  " --kesto-id 00112233445566778899AABBCCDDEEFF --clips 0")
                  .find("result=0x00000000 kestoId=00112233445566778899AABBCCDDEEFF clips=0\n"),
              std::string::npos);
}

} // namespace api_volume_shell
