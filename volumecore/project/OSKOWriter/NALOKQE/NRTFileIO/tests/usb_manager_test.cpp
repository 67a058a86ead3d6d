// The metadata files' unallocated-space manager over a test driver: which units count as free,
// how files are packed into them, the search's wrap, and failed volume queries.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <platform/fsctl.h>

#include <NRTFileIO/USBManager.h>

namespace {

// Answers the zone information (zone 0 of 512 blocks, zone 1) and zone 0's bitmap with the free
// blocks listed; fails every request while `failing`.
struct UnitDriver {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> freeRanges; // first block, count
    bool failing = false;

    int operator()(const char*, std::uint32_t request, void* record)
    {
        if (failing) {
            errno = EIO;
            return -1;
        }
        if (request == platform::RVFSCTL_GET_VOLUME_ZONE_INFORMATION) {
            platform::MY_RVFS_ZONE_INFORMATION_BUFFER zones{};
            zones.Count = 2;
            zones.Zones[0] = {0, 511};
            zones.Zones[1] = {1, 9999};
            std::memcpy(record, &zones, sizeof zones);
            return 0;
        }
        if (request == platform::RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP) {
            platform::RVFS_SPACE_BITMAP bitmap;
            std::memcpy(&bitmap, record, sizeof bitmap);
            if (bitmap.ZoneId != 0) {
                errno = EINVAL;
                return -1;
            }
            bitmap.BitCount = 512;
            bitmap.ByteSize = 64;
            if (bitmap.Data != 0) {
                auto* bytes = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(bitmap.Data));
                std::memset(bytes, 0, 64);
                for (const auto& range : freeRanges)
                    for (std::uint32_t block = range.first; block < range.first + range.second; ++block)
                        bytes[block / 8] |= static_cast<unsigned char>(1u << (block % 8));
            }
            std::memcpy(record, &bitmap, sizeof bitmap);
            return 0;
        }
        errno = ENOTTY;
        return -1;
    }
};

class USBManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = platform::setFsctlDriver(
            [this](const char* path, std::uint32_t request, void* record, unsigned int) { return m_driver(path, request, record); });
        m_manager.setVolumePath(L"/Volumes/META");
    }
    void TearDown() override { platform::setFsctlDriver(m_previous); }

    static std::string text(const std::vector<USBManager::BlockArea>& areas)
    {
        std::string out;
        for (const auto& area : areas)
            out += std::to_string(area.startBlock) + "+" + std::to_string(area.blockCount) + " ";
        return out;
    }

    UnitDriver m_driver;
    USBManager m_manager;
    platform::FsctlDriver m_previous;
};

TEST_F(USBManagerTest, PacksFilesIntoTheWhollyFreeUnits)
{
    // Blocks 0-30 are free but block 31 is not: unit 0 is partly used and never handed out.
    m_driver.freeRanges = {{0, 31}, {64, 32}, {128, 32}};
    EXPECT_EQ(m_manager.getRemainingBytes(), std::make_pair(true, std::int64_t{2 * 65536}));

    std::vector<USBManager::BlockArea> first, second, third, placed;
    std::vector<USBManager::SizeArea> sizes = {
        {10000, &first, 0}, {60000, &second, 0}, {4096, &placed, 4096}, {2048, &third, 0}};
    USBManager::RubFindData find;
    ASSERT_TRUE(m_manager.allocateFromRub(find, sizes));
    EXPECT_EQ(text(first), "64+5 ");
    EXPECT_EQ(text(second), "69+27 128+3 ");
    EXPECT_EQ(text(placed), ""); // already placed
    EXPECT_EQ(text(third), "131+1 ");
    EXPECT_EQ(sizes[0].allocatedSize, 10240);
    EXPECT_EQ(sizes[1].allocatedSize, 61440);
    EXPECT_EQ(sizes[3].allocatedSize, 2048);
    // Both units are handed out: a further file finds none, even after the wrap.
    std::vector<USBManager::BlockArea> more;
    std::vector<USBManager::SizeArea> next = {{1, &more, 0}};
    EXPECT_FALSE(m_manager.allocateFromRub(find, next));
    EXPECT_TRUE(more.empty());
    // A new reading makes them available again.
    ASSERT_TRUE(m_manager.readUSB());
    USBManager::RubFindData again;
    EXPECT_TRUE(m_manager.allocateFromRub(again, next));
    EXPECT_EQ(text(more), "64+1 ");
}

TEST_F(USBManagerTest, FirstSearchAboveTheLowestBlockThenWrapsOnce)
{
    m_driver.freeRanges = {{64, 32}, {128, 32}, {256, 32}};
    ASSERT_TRUE(m_manager.readUSB());
    struct Row {
        std::uint32_t minStartBlock;
        std::vector<std::uint32_t> found; // units found before the search fails
    } const rows[] = {
        {0, {64, 128, 256}},
        {100, {128, 256, 64}}, // wraps to the start for the unit below the lowest block
        {300, {64, 128, 256}}, // nothing above: wraps at once
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(m_manager.readUSB());
        USBManager::RubFindData find;
        find.minStartBlock = row.minStartBlock;
        std::vector<std::uint32_t> found;
        USBManager::RUBArea unit;
        while (found.size() < 10 && m_manager.findRub(find, unit))
            found.push_back(unit.startBlock);
        EXPECT_EQ(found, row.found) << row.minStartBlock;
        EXPECT_TRUE(find.isWrapped);
    }
}

TEST_F(USBManagerTest, NoFreeUnitAndFailedQueries)
{
    m_driver.freeRanges = {{0, 31}, {33, 62}}; // free blocks, but no wholly free unit
    EXPECT_EQ(m_manager.getRemainingBytes(), std::make_pair(true, std::int64_t{0}));
    std::vector<USBManager::BlockArea> areas;
    std::vector<USBManager::SizeArea> sizes = {{1, &areas, 0}};
    USBManager::RubFindData find;
    EXPECT_FALSE(m_manager.allocateFromRub(find, sizes));
    std::vector<USBManager::SizeArea> none;
    EXPECT_TRUE(m_manager.allocateFromRub(find, none));

    // A failed reading keeps the list read before.
    m_driver.freeRanges = {{64, 32}};
    ASSERT_TRUE(m_manager.readUSB());
    m_driver.failing = true;
    EXPECT_FALSE(m_manager.readUSB());
    EXPECT_EQ(m_manager.getRubList().size(), 1u);
    EXPECT_EQ(m_manager.getRemainingBytes(), std::make_pair(false, std::int64_t{0}));
}

} // namespace
