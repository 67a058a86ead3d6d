// What the emulated disc driver reports of a volume's blocks: the unallocated-space bitmap and
// the extents of a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <platform/fsctl.h>

namespace volume_blocks {

// The unallocated-space bitmap of the volume holding root, one bit a block (set: free).
inline std::vector<std::uint32_t> unallocatedWords(const std::string& root)
{
    platform::RVFS_SPACE_BITMAP record{0, 0, 0, 0};
    EXPECT_EQ(platform::fsctl(root.c_str(), platform::RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, &record, 0), 0);
    std::vector<std::uint32_t> words((record.ByteSize + 3) / 4);
    record.Data = reinterpret_cast<std::uintptr_t>(words.data());
    EXPECT_EQ(platform::fsctl(root.c_str(), platform::RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, &record, 0), 0);
    return words;
}

// The extents the driver records for the file at path.
inline std::vector<platform::RVFS_SPACE_ENTRY> fileExtents(const std::string& path)
{
    platform::RVFS_SPACE_ENTRIES_BUFFER record{nullptr, 0};
    EXPECT_EQ(platform::fsctl(path.c_str(), platform::RVFSCTL_GET_FILE_ALLOCATION, &record, 0), 0) << path;
    std::vector<platform::RVFS_SPACE_ENTRY> entries(record.TotalSpaceCount);
    record.SpaceEntries = entries.data();
    if (!entries.empty()) {
        EXPECT_EQ(platform::fsctl(path.c_str(), platform::RVFSCTL_GET_FILE_ALLOCATION, &record, 0), 0) << path;
    }
    return entries;
}

} // namespace volume_blocks
