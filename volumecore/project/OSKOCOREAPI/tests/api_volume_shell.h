// Shell helpers of the volume API tests: commands with their output, an emulated disc that the
// writer's tools initialised without clips, and the logger's lines.
#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <OSKOCOREAPI/OSKOLogger.h>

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

// The logger's lines while it lives.
class LoggedLines {
public:
    LoggedLines()
    {
        OSKOLogger::setLoggerCallBack([this](std::string line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(std::move(line));
        });
    }
    ~LoggedLines() { OSKOLogger::setLoggerCallBack(nullptr); }
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;

    // The lines so far; with forget, they are not given again.
    std::vector<std::string> lines(bool forget = false)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out = m_lines;
        if (forget)
            m_lines.clear();
        return out;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace api_volume_shell
