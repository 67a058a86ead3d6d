// Test support: runs the developer tool (VANTREL_MXF_VALIDATE) over a file and keeps what it printed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace essence_test {

// The tool's exit status and standard output, which goes through a file beside the input.
struct ToolRun {
    int status = -1;
    std::vector<std::string> lines;
};

// options: further command-line words before the file, e.g. "-f 10".
inline ToolRun runTool(const std::filesystem::path& path, const std::string& options = std::string())
{
    const std::filesystem::path output = path.string() + ".txt";
    const std::string command =
        std::string(VANTREL_MXF_VALIDATE) + " " + options + " '" + path.string() + "' > '" + output.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);)
        run.lines.push_back(line);
    return run;
}

} // namespace essence_test
