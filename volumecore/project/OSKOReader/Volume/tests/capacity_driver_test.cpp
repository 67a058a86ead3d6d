// The free space of a mounted disc, measured through the disc driver's zone and bitmap requests.
#include <Volume/VolumeCapacity.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <platform/fsctl.h>

namespace capacity_driver_test {

// Answers the zone and bitmap requests from a table; every bitmap word of zone z is words[z].
struct FakeDisc {
    std::uint32_t count = 2;
    std::vector<std::uint32_t> sizes;           // sectors per zone
    std::vector<std::vector<std::uint32_t>> words;
    std::uint32_t sizeBytes = 0;                // bitmap length a size request answers, 0: the words' own
    std::uint32_t dataBytes = 0;                // bitmap length a data request answers, 0: the words' own
    bool failBitmap = false;
    std::string requestPath;

    int operator()(const char* path, std::uint32_t request, void* record)
    {
        requestPath = path;
        if (request == platform::RVFSCTL_GET_VOLUME_ZONE_INFORMATION) {
            platform::MY_RVFS_ZONE_INFORMATION_BUFFER zones{};
            zones.Count = count;
            for (std::size_t z = 0; z < sizes.size(); ++z)
                zones.Zones[z] = {static_cast<std::uint32_t>(z), sizes[z] - 1};
            std::memcpy(record, &zones, sizeof zones);
            return 0;
        }
        if (request != platform::RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP || failBitmap)
            return -1;
        platform::RVFS_SPACE_BITMAP bitmap;
        std::memcpy(&bitmap, record, sizeof bitmap);
        const auto& zoneWords = words.at(bitmap.ZoneId);
        const std::uint32_t own = static_cast<std::uint32_t>(zoneWords.size() * 4);
        if (bitmap.Data != 0)
            std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(bitmap.Data)), zoneWords.data(),
                        std::min(own, bitmap.ByteSize));
        bitmap.BitCount = sizes.at(bitmap.ZoneId);
        const std::uint32_t claimed = bitmap.Data != 0 ? dataBytes : sizeBytes;
        bitmap.ByteSize = claimed ? claimed : own;
        std::memcpy(record, &bitmap, sizeof bitmap);
        return 0;
    }
};

class CapacityDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/capacity_disc_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
        ASSERT_EQ(std::system(("mkdir -p '" + m_root + "/.rvudf' '" + m_root + "/KESTO'").c_str()), 0);
        std::ofstream(m_root + "/.rvudf/volume.conf") << "";
        m_previous = platform::setFsctlDriver(
            [this](const char* path, std::uint32_t request, void* record, unsigned int) {
                return m_disc(path, request, record);
            });
    }
    void TearDown() override
    {
        platform::setFsctlDriver(m_previous);
        ASSERT_EQ(std::system(("rm -rf '" + m_root + "'").c_str()), 0);
    }

    std::string m_root;
    FakeDisc m_disc;
    platform::FsctlDriver m_previous;
};

constexpr std::uint32_t kFree = 0xFFFFFFFFu;

TEST_F(CapacityDriverTest, CountsFreeSectorsPerZone)
{
    struct Case {
        std::uint32_t count;
        std::vector<std::uint32_t> sizes;
        std::vector<std::vector<std::uint32_t>> words;
        std::uint64_t minimumRun;
        std::uint64_t freeSectors;
    } cases[] = {
        // The first zone counts every free word, run or not.
        {2, {96, 128}, {{kFree, 0, kFree}, {0, 0, 0, 0}}, 64, 64},
        // Later zones: a run counts once it reaches the minimum, then 32 a word.
        {2, {32, 160}, {{0}, {kFree, kFree, kFree, 0, kFree}}, 64, 96},
        {2, {32, 160}, {{0}, {kFree, 0, kFree, 0, kFree}}, 64, 0},
        {3, {32, 64, 96}, {{kFree}, {kFree, kFree}, {kFree, 1, kFree}}, 32, 32 + 64 + 64},
        // A minimum that is not a multiple of 32 counts the whole run once passed.
        {2, {32, 128}, {{0}, {kFree, kFree, kFree, 0}}, 40, 96},
        {2, {32, 128}, {{0}, {kFree, kFree, 0, 0}}, 0, 64},
        {1, {64}, {{kFree, 0x7FFFFFFF}}, 64, 32},
    };
    for (const Case& c : cases) {
        m_disc.count = c.count;
        m_disc.sizes = c.sizes;
        m_disc.words = c.words;
        std::uint64_t total = 1, free = 1;
        CalcVolumeSizeByHandle((m_root + "/KESTO").c_str(), c.minimumRun, &total, &free);
        std::uint64_t sectors = 0;
        for (std::uint32_t size : c.sizes)
            sectors += size;
        EXPECT_EQ(total, sectors * 2048) << c.count << " zones, minimum " << c.minimumRun;
        EXPECT_EQ(free, c.freeSectors * 2048) << c.count << " zones, minimum " << c.minimumRun;
        EXPECT_EQ(m_disc.requestPath, m_root);
    }
}

TEST_F(CapacityDriverTest, LeavesTheOutputsAloneWhenTheDriverCannotAnswer)
{
    struct Case {
        std::uint32_t count;
        bool failBitmap;
        std::uint32_t sizeBytes;
        const char* why;
    } cases[] = {
        {0, false, 0, "no zone"},
        {4, false, 0, "more zones than the requests are sized for"},
        {2, true, 0, "bitmap request refused"},
        {2, false, 0xFFFFFFF0u, "bitmap larger than any disc"},
    };
    for (const Case& c : cases) {
        m_disc = FakeDisc{};
        m_disc.count = c.count;
        m_disc.sizes = {32, 32, 32, 32};
        m_disc.words = {{kFree}, {kFree}, {kFree}, {kFree}};
        m_disc.failBitmap = c.failBitmap;
        m_disc.sizeBytes = c.sizeBytes;
        std::uint64_t total = 7, free = 7;
        CalcVolumeSizeByHandle(m_root.c_str(), 32, &total, &free);
        EXPECT_EQ(total, 7u) << c.why;
        EXPECT_EQ(free, 7u) << c.why;
    }
    std::uint64_t total = 7, free = 7;
    CalcVolumeSizeByHandle((m_root + "/missing/path").c_str(), 32, &total, &free);
    CalcVolumeSizeByHandle(nullptr, 32, &total, &free);
    EXPECT_EQ(total, 7u);
}

TEST_F(CapacityDriverTest, ScansOnlyItsOwnBuffer)
{
    // The bitmap answer claims far more bytes than the size answer did: the scan stops at the
    // end of the buffer sized from the first answers.
    m_disc.count = 2;
    m_disc.sizes = {64, 64};
    m_disc.words = {{kFree, kFree}, {kFree, kFree}};
    m_disc.dataBytes = 4096;
    std::uint64_t total = 0, free = 0;
    CalcVolumeSizeByHandle(m_root.c_str(), 32, &total, &free);
    EXPECT_EQ(total, 128u * 2048);
    EXPECT_EQ(free, 128u * 2048);
}

} // namespace capacity_driver_test
