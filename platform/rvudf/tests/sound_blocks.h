// After an operation on an emulated volume: every file holds the blocks of its size and no block
// is held twice. A volume whose settings or state a test made unreadable is left alone. And the
// layout the driver records, to compare volumes by, and a volume's path relative to the working
// folder, to name it by.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

#include "../include/rvudf/rvudf.h"

namespace rvudf_testing {

inline void expectSoundBlocks(const std::string& root)
{
    std::string problem;
    EXPECT_NE(rvudf::checkVolume(root, problem), rvudf::VolumeCheck::Unsound) << root << ": " << problem;
}

// The driver's records of the volume at root as its state file keeps them, one a line: each
// file's blocks, size and path (its identity left out).
inline std::string recordLayout(const std::string& root)
{
    std::ifstream state(root + "/.rvudf/state");
    std::string layout;
    for (std::string line; std::getline(state, line);) {
        if (line.rfind("file=", 0) != 0)
            continue;
        std::size_t at = 5;
        for (int field = 0; field < 3 && at != std::string::npos; ++field)
            at = line.find(':', at) + 1;
        layout += line.substr(at) + "\n";
    }
    return layout;
}

// The absolute path as a relative path from the working folder, climbing to "/" with "..".
inline std::string fromWorkingFolder(const std::string& absolute)
{
    char cwd[PATH_MAX];
    std::string up;
    if (::getcwd(cwd, sizeof cwd) != nullptr)
        for (const char* c = cwd; *c != '\0'; ++c)
            if (*c == '/' && c[1] != '\0')
                up += "../";
    return up + absolute.substr(1);
}

} // namespace rvudf_testing
