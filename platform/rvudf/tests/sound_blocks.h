// After an operation on an emulated volume: every file holds the blocks of its size and no block
// is held twice. A volume whose settings or state a test made unreadable is left alone.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../include/rvudf/rvudf.h"

namespace rvudf_testing {

inline void expectSoundBlocks(const std::string& root)
{
    std::string problem;
    EXPECT_NE(rvudf::checkVolume(root, problem), rvudf::VolumeCheck::Unsound) << root << ": " << problem;
}

} // namespace rvudf_testing
