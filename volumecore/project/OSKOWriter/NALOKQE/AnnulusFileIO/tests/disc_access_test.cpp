// Disc volume and file access over emulated volumes and over test drivers: free areas from the
// bitmaps, extents of files, hostile driver answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <platform/fsctl.h>

#include "AnnulusFileIO/RVFSVolume.h"

namespace {

using AnnulusFileIO::RVFSVolume;
using AnnulusFileIO::SpaceBitmapWrapper;
using AnnulusFileIO::UsbBlockArea;

bool operator==(const UsbBlockArea& a, const UsbBlockArea& b)
{
    return a.m_zoneId == b.m_zoneId && a.m_startBlock == b.m_startBlock && a.m_numBlocks == b.m_numBlocks;
}

std::string text(const std::vector<UsbBlockArea>& areas)
{
    std::string out;
    for (const UsbBlockArea& a : areas)
        out += "{" + std::to_string(a.m_zoneId) + "," + std::to_string(a.m_startBlock) + "," +
               std::to_string(a.m_numBlocks) + "}";
    return out;
}

// An emulated volume at <tmp>/vol.
class DiscAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/disc_access_test_XXXXXX";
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
    std::string file(const std::string& name, std::size_t bytes)
    {
        const std::string path = m_root + "/" + name;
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

TEST_F(DiscAccessTest, FreeAreasFollowTheSearchOrder)
{
    make({"zones=3", "zone1_blocks=1000", "zone2_blocks=500"});
    RVFSVolume volume;
    volume.openVolume((m_root + "/KESTO/CLPR").c_str());
    ASSERT_EQ(volume.getVolumePath(), m_root);

    // A fresh volume is free from end to end.
    std::vector<UsbBlockArea> areas;
    ASSERT_TRUE(volume.getUnAllocatedSpace(0, 1, areas));
    EXPECT_EQ(text(areas), "{1,0,1000}{2,0,500}");

    const std::string a = file("a.bin", 0);
    ASSERT_EQ(add(a, {1, 40, 10}), 0);
    struct Row {
        std::uint32_t start;
        unsigned long zone;
        const char* areas;
    } const rows[] = {
        // From 100 on (rounded up to 128), the other layer, then the wrap up to 100.
        {100, 1, "{1,128,872}{2,0,500}{1,0,40}{1,64,36}"},
        // At the end of zone 1: zone 2 from 0, then zone 1 whole.
        {999, 1, "{2,0,500}{1,0,40}{1,64,936}"},
        {0, 2, "{2,0,500}{1,0,40}{1,64,936}"},
    };
    for (const Row& row : rows) {
        areas.clear();
        ASSERT_TRUE(volume.getUnAllocatedSpace(row.start, row.zone, areas)) << row.start;
        EXPECT_EQ(text(areas), row.areas) << row.start;
    }
    // Given back when the file is deleted.
    ASSERT_EQ(std::remove(a.c_str()), 0);
    areas.clear();
    ASSERT_TRUE(volume.getUnAllocatedSpace(0, 1, areas));
    EXPECT_EQ(text(areas), "{1,0,1000}{2,0,500}");

    // Two zones: only zone 1. A zone that is not listed, or no volume, fails.
    make({"zones=2"});
    areas.clear();
    ASSERT_TRUE(volume.getUnAllocatedSpace(0, 1, areas));
    EXPECT_EQ(text(areas), "{1,0,32768}");
    EXPECT_FALSE(volume.getUnAllocatedSpace(0, 2, areas));
    RVFSVolume closed;
    EXPECT_FALSE(closed.getUnAllocatedSpace(0, 1, areas));
}

TEST_F(DiscAccessTest, ManagementUnitsAreTakenAndGivenBack)
{
    make({});
    RVFSVolume volume;
    volume.setVolumePath((m_root + "/KESTO").c_str());
    std::vector<RVFSVolume::RubInfo> units;
    ASSERT_TRUE(volume.getUnAllocatedSpace(units));
    ASSERT_EQ(units.size(), 4096u / 32);
    EXPECT_EQ(units[2].startBlock, 64u);
    EXPECT_EQ(units[2].numBlocks, 32u);

    const std::string index = file("INDEX.XML", 100);
    ASSERT_EQ(add(index, {0, 64, 5}), 0);
    units.clear();
    ASSERT_TRUE(volume.getUnAllocatedSpace(units));
    ASSERT_EQ(units.size(), 4096u / 32 - 1);
    EXPECT_EQ(units[2].startBlock, 96u);

    ASSERT_EQ(std::remove(index.c_str()), 0);
    units.clear();
    ASSERT_TRUE(volume.getUnAllocatedSpace(units));
    EXPECT_EQ(units.size(), 4096u / 32);

    make({"fail=GET_UNALLOCATED_SPACE_BITMAP:EIO"});
    EXPECT_FALSE(volume.getUnAllocatedSpace(units));
    EXPECT_EQ(volume.getLastError(), static_cast<std::uint64_t>(EIO));
}

// A bitmap of bits given as 32-bit words.
struct Bitmap {
    explicit Bitmap(const std::vector<std::uint32_t>& words, std::uint32_t bits = 0)
        : wrapper(1, bits ? bits : static_cast<std::uint32_t>(words.size() * 32),
                  static_cast<std::uint32_t>(words.size() * 4))
    {
        auto* data = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(wrapper.record()->Data));
        for (std::size_t i = 0; i < words.size(); ++i)
            for (int b = 0; b < 4; ++b)
                data[i * 4 + b] = static_cast<unsigned char>(words[i] >> (8 * b));
    }
    SpaceBitmapWrapper wrapper;
};

TEST(FreeAreaSearchTest, AreasStartOnWholeFreeWords)
{
    struct Row {
        std::vector<std::uint32_t> words;
        std::uint32_t start, end;
        const char* areas;
    } const rows[] = {
        {{0xFFFFFFFF, 0x0000FFFF}, 0, 0, "{1,0,48}"},
        {{0x0, 0x0, 0xFFFFFFFF}, 0, 96, "{1,64,32}"},
        {{0xFFFFFFFF, 0xFFFFFFFF}, 1, 0, "{1,32,32}"},
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0, 40, "{1,0,40}"},
        {{0xFFFFFFFE, 0xFFFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF}, 0, 0, "{1,32,63}{1,96,32}"},
        {{0xFFFFFFFF, 0x00000001, 0xFFFFFFFF}, 0, 0, "{1,0,33}{1,64,32}"},
        {{0xFFFF0000, 0xFFFFFFFF}, 0, 0, "{1,32,32}"},
        {{}, 0, 0, ""},
    };
    for (const Row& row : rows) {
        Bitmap bitmap(row.words);
        std::vector<UsbBlockArea> areas;
        RVFSVolume::serchUnAllocatedSpaceFromBitmap(bitmap.wrapper, row.start, row.end, 1, areas);
        EXPECT_EQ(text(areas), row.areas) << row.start << " " << row.end;
    }
    // The bit count cuts a free word.
    Bitmap partial({0xFFFFFFFF, 0xFFFFFFFF}, 50);
    std::vector<UsbBlockArea> areas;
    RVFSVolume::serchUnAllocatedSpaceFromBitmap(partial.wrapper, 0, 0, 2, areas);
    EXPECT_EQ(text(areas), "{2,0,50}");
}

// A test driver over a two-zone volume of 64 blocks per zone; bitmap answers are shaped by the test.
struct FakeDriver {
    std::uint32_t zoneCount = 2;
    std::uint32_t claimedBits = 64;
    std::uint32_t claimedBytes = 8;
    std::uint32_t secondBits = 64;
    std::uint32_t secondBytes = 8;
    int bitmapRequests = 0;

    int operator()(const char*, std::uint32_t request, void* record, unsigned int)
    {
        if (request == platform::RVFSCTL_GET_VOLUME_ZONE_INFORMATION) {
            platform::MY_RVFS_ZONE_INFORMATION_BUFFER zones{};
            zones.Count = zoneCount;
            for (std::uint32_t i = 0; i < 3; ++i)
                zones.Zones[i] = {i, 63};
            std::memcpy(record, &zones, sizeof zones);
            return 0;
        }
        if (request == platform::RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP) {
            ++bitmapRequests;
            platform::RVFS_SPACE_BITMAP bitmap;
            std::memcpy(&bitmap, record, sizeof bitmap);
            if (bitmap.Data != 0) {
                // Fills what it was given room for, then claims its own sizes.
                std::memset(reinterpret_cast<void*>(static_cast<std::uintptr_t>(bitmap.Data)), 0xFF, bitmap.ByteSize);
                bitmap.BitCount = secondBits;
                bitmap.ByteSize = secondBytes;
            } else {
                bitmap.BitCount = claimedBits;
                bitmap.ByteSize = claimedBytes;
            }
            std::memcpy(record, &bitmap, sizeof bitmap);
            return 0;
        }
        errno = ENOTTY;
        return -1;
    }
};

class HostileDriverTest : public ::testing::Test {
protected:
    void install(FakeDriver& driver)
    {
        m_previous = platform::setFsctlDriver([&driver](const char* p, std::uint32_t r, void* d, unsigned int o) {
            return driver(p, r, d, o);
        });
    }
    void TearDown() override { platform::setFsctlDriver(m_previous); }
    platform::FsctlDriver m_previous;
};

TEST_F(HostileDriverTest, BitmapAnswersBeyondTheirZoneAreRefused)
{
    struct Row {
        std::uint32_t zones, bits, bytes, secondBits, secondBytes;
        bool ok;
        int requests; // bitmap requests issued
    } const rows[] = {
        {2, 64, 8, 64, 8, true, 2},
        {2, 65, 12, 64, 8, false, 1},              // more bits than the zone
        {2, 64, 0xFFFFFFF0, 64, 8, false, 1},      // more bytes than the zone
        {2, 64, 4, 64, 4, false, 1},               // fewer bytes than bits
        {2, 64, 8, 0xFFFFFFFF, 0xFFFFFFF0, false, 2}, // the second answer grows
        {40, 64, 8, 64, 8, false, 0},              // more zones than the record holds
        {1, 64, 8, 64, 8, false, 0},
    };
    for (const Row& row : rows) {
        FakeDriver driver;
        driver.zoneCount = row.zones;
        driver.claimedBits = row.bits;
        driver.claimedBytes = row.bytes;
        driver.secondBits = row.secondBits;
        driver.secondBytes = row.secondBytes;
        install(driver);
        RVFSVolume volume;
        volume.setVolumePath("/tmp/x/y");
        std::vector<UsbBlockArea> areas;
        EXPECT_EQ(volume.getUnAllocatedSpace(0, 1, areas), row.ok) << row.bits << " " << row.bytes;
        EXPECT_EQ(driver.bitmapRequests, row.requests) << row.bits << " " << row.bytes;
        EXPECT_EQ(text(areas), row.ok ? "{1,0,64}" : "");
        platform::setFsctlDriver(m_previous);
    }
}

} // namespace
