// Emulated disc volumes for the disc access and free-space tests.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <platform/fsctl.h>

#include "AnnulusFileIO/RVFSVolume.h"

namespace disc_test {

using AnnulusFileIO::UsbBlockArea;

inline std::string text(const std::vector<UsbBlockArea>& areas)
{
    std::string out;
    for (const UsbBlockArea& a : areas)
        out += "{" + std::to_string(a.m_zoneId) + "," + std::to_string(a.m_startBlock) + "," +
               std::to_string(a.m_numBlocks) + "}";
    return out;
}

// The next writable block of the write-once track of the volume holding path.
inline std::uint32_t nextWritableBlock(const std::string& path)
{
    platform::RVFS_TRACK_INFORMATION track{0, 0, 0};
    platform::RVFS_VOLUME_TRACK_INFORMATION record{sizeof track, 0, reinterpret_cast<std::uintptr_t>(&track)};
    EXPECT_EQ(platform::fsctl(path.c_str(), platform::RVFSCTL_GET_VOLUME_TRACK_INFORMATION, &record, 0), 0);
    return track.NextWritableBlock;
}

// An emulated volume at <tmp>/vol.
class EmulatedVolumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/emulated_volume_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_parent = folder;
        m_root = m_parent + "/vol";
    }
    void TearDown() override { std::system(("rm -rf '" + m_parent + "'").c_str()); }

    // A fresh volume with the given settings.
    void make(const std::vector<std::string>& settings)
    {
        std::system(("mkdir -p '" + m_root + "/.rvudf' && rm -f '" + m_root + "/.rvudf/state'").c_str());
        std::ofstream conf(m_root + "/.rvudf/volume.conf", std::ios::trunc);
        for (const std::string& line : settings)
            conf << line << "\n";
    }
    // A file of bytes at name under the root, its folders made.
    std::string file(const std::string& name, std::size_t bytes)
    {
        const std::string path = m_root + "/" + name;
        std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }
    int add(const std::string& path, platform::RVFS_SPACE_ENTRY entry)
    {
        platform::RVFS_SPACE_ENTRIES_BUFFER record{&entry, 1};
        return platform::fsctl(path.c_str(), platform::RVFSCTL_ADD_FILE_ALLOCATION, &record, 0);
    }
    std::string m_parent;
    std::string m_root;
};

} // namespace disc_test
