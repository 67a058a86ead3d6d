// The free-space managers over emulated volumes and test drivers: the position after the last
// clip, the block lists of each mode, the write-protection area and the write-once track.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <platform/fsctl.h>
#include <platform_testing/child_process.h>
#include <rvudf/rvudf.h>

#include "AnnulusFileIO/RVFSVolume.h"
#include "AnnulusFileIO/USBManager.h"
#include "emulated_volume.h"

namespace {

using AnnulusFileIO::RVFSVolume;
using AnnulusFileIO::USBManager;
using AnnulusFileIO::USBManagerR;
using AnnulusFileIO::USBManagerRE;
using AnnulusFileIO::UsbBlockArea;
using disc_test::nextWritableBlock;
using disc_test::text;

class FreeSpaceManagerTest : public disc_test::EmulatedVolumeTest {
protected:
    void SetUp() override
    {
        EmulatedVolumeTest::SetUp();
        USBManager::resetProcessState();
        m_volume = std::make_shared<RVFSVolume>();
    }
    void TearDown() override
    {
        USBManager::resetProcessState();
        EmulatedVolumeTest::TearDown();
    }
    // A last clip whose video file has the extents given and whose sub-stream file has the
    // extents given, or else ten blocks where the driver chooses (its first free ones).
    void clip(const std::string& id, const std::vector<platform::RVFS_SPACE_ENTRY>& video,
              const std::vector<platform::RVFS_SPACE_ENTRY>& subStream = {})
    {
        const std::string v = file("CLPR/" + id + "/" + id + "V01.MXF", 0);
        for (const auto& entry : video)
            ASSERT_EQ(add(v, entry), 0);
        const std::string s = file("CLPR/" + id + "/" + id + "S01.MXF", 0);
        for (const auto& entry : subStream.empty() ? std::vector<platform::RVFS_SPACE_ENTRY>{{0xFFFFFFFF, 0, 10}}
                                                   : subStream)
            ASSERT_EQ(add(s, entry), 0);
    }
    std::shared_ptr<USBManagerRE> manager(USBManager::Mode mode)
    {
        m_volume->setVolumePath((m_root + "/CLPR").c_str());
        return std::static_pointer_cast<USBManagerRE>(USBManager::factory(m_volume, mode));
    }
    static USBManager::USBParam param(USBManager::Mode mode)
    {
        USBManager::USBParam p;
        USBManager::getDefaultParam(p, mode, 0, false);
        return p;
    }
    std::shared_ptr<RVFSVolume> m_volume;
};

TEST(CalcL1AddressTest, OppositeAreaOnTheSecondLayer)
{
    struct Row {
        UsbBlockArea area;
        std::uint32_t start, count;
    } const rows[] = {
        {{1, 1000000, 32}, 10267743, 2724},
        {{1, 0, 32}, 11228160, 1},         // both bounds clamped high
        {{1, 1120, 129120}, 11137763, 90398},
        {{1, 23600000, 100000}, 11228160, 0}, // clamped past each other: empty
        {{1, 0, 0}, 11228160, 1},
    };
    for (const Row& row : rows) {
        const UsbBlockArea result = USBManagerRE::calcL1Address(row.area);
        EXPECT_EQ(result.m_zoneId, 2u);
        EXPECT_EQ(result.m_startBlock, row.start) << row.area.m_startBlock;
        EXPECT_EQ(result.m_numBlocks, row.count) << row.area.m_startBlock;
    }
}

TEST_F(FreeSpaceManagerTest, StartPositionAfterTheLastClip)
{
    make({"zones=3", "zone1_blocks=20000", "zone2_blocks=20000"});
    struct Row {
        std::vector<platform::RVFS_SPACE_ENTRY> video, subStream;
        std::uint32_t zone, start;
    } const rows[] = {
        {{{1, 100, 1000}}, {}, 1, 1120},
        // Three extents each: the sub-stream's last does not continue the video's second-to-last.
        {{{1, 2000, 100}, {1, 3000, 100}, {2, 50, 10}}, {{1, 2100, 1}, {1, 2200, 1}, {1, 5000, 1}}, 1, 3104},
        // It continues it: the first extent counts.
        {{{1, 2000, 100}, {1, 3000, 100}, {2, 50, 10}}, {{1, 2100, 1}, {1, 2200, 1}, {1, 3100, 1}}, 1, 2112},
        // The second-to-last ends its zone and the sub-stream starts the next one at 0.
        {{{1, 2000, 100}, {1, 19900, 100}, {2, 50, 10}}, {{1, 2100, 1}, {1, 2200, 1}, {2, 0, 1}}, 1, 2112},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string id = "C000" + std::to_string(++n);
        clip(id, row.video, row.subStream);
        auto usb = manager(USBManager::MODE_CLIP);
        ASSERT_EQ(usb->readUSB(param(USBManager::MODE_CLIP), m_root + "/CLPR/", id), 0u) << id;
        EXPECT_EQ(usb->getStartPosition().m_zoneId, row.zone) << id;
        EXPECT_EQ(usb->getStartPosition().m_startBlock, row.start) << id;
        ASSERT_TRUE(usb->getLastClipPosition().has_value());
        EXPECT_EQ(usb->getLastClipPosition()->m_startBlock, row.start);
        std::system(("rm -rf '" + m_root + "/CLPR'").c_str());
    }

    // A missing clip, and one whose video file has no blocks.
    auto usb = manager(USBManager::MODE_CLIP);
    EXPECT_EQ(usb->readUSB(param(USBManager::MODE_CLIP), m_root + "/CLPR/", "C0100"), USBManager::kLastClipOpenFailed);
    file("CLPR/C0101/C0101V01.MXF", 0);
    file("CLPR/C0101/C0101S01.MXF", 2048);
    EXPECT_EQ(usb->readUSB(param(USBManager::MODE_CLIP), m_root + "/CLPR/", "C0101"),
              USBManager::kLastClipExtentsFailed);
}

// Where the process last wrote is kept for each volume while a manager is given it: a write on one
// volume never moves a write on another, any path to a volume names the same, a forked child keeps
// none of it, and once no manager is given a volume the process places on it as a new process would.
TEST_F(FreeSpaceManagerTest, TheLastWriteAreaIsKeptPerVolume)
{
    make({"zones=3", "zone1_blocks=300000", "zone2_blocks=12000000"});
    clip("C0001", {{1, 100, 1000}});
    const std::string copy = m_parent + "/copy";
    ASSERT_EQ(std::system(("cp -a '" + m_root + "' '" + copy + "' && ln -s vol '" + m_parent + "/link'").c_str()), 0);
    const auto on = [](const std::string& path) {
        auto volume = std::make_shared<RVFSVolume>();
        volume->openVolume(path.c_str());
        return std::static_pointer_cast<USBManagerRE>(USBManager::factory(volume, USBManager::MODE_USERDATA));
    };
    auto here = on(m_root + "/CLPR");
    auto there = on(copy + "/CLPR");
    auto throughLink = on(m_parent + "/link/CLPR");
    here->upadateLastUserDataComponentWriteArea({1, 0, 31});
    EXPECT_FALSE(here->isMountNoWriteUserDataComponent());
    EXPECT_FALSE(throughLink->isMountNoWriteUserDataComponent());
    EXPECT_TRUE(there->isMountNoWriteUserDataComponent());
    ASSERT_EQ(there->readUSB(param(USBManager::MODE_USERDATA), copy + "/CLPR/", "C0001"), 0u);
    EXPECT_EQ(text(there->getBlockAreas()), "{1,130240,169760}{2,0,11137763}{2,11228192,771808}");
    ASSERT_EQ(throughLink->readUSB(param(USBManager::MODE_USERDATA), m_parent + "/link/CLPR/", "C0001"), 0u);
    EXPECT_EQ(throughLink->getStartPosition().m_startBlock, 32u);

    // A child forked meanwhile keeps none of it, in the managers it inherited or in its own.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(here->isMountNoWriteUserDataComponent() && on(m_root + "/CLPR")->isMountNoWriteUserDataComponent() ? 0 : 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(here->isMountNoWriteUserDataComponent());

    here.reset();
    throughLink.reset();
    auto again = on(m_root + "/CLPR");
    EXPECT_TRUE(again->isMountNoWriteUserDataComponent());
    ASSERT_EQ(again->readUSB(param(USBManager::MODE_USERDATA), m_root + "/CLPR/", "C0001"), 0u);
    EXPECT_EQ(text(again->getBlockAreas()), "{1,130240,169760}{2,0,11137763}{2,11228192,771808}");
}

TEST_F(FreeSpaceManagerTest, BlockListsByMode)
{
    make({"zones=3", "zone1_blocks=300000", "zone2_blocks=12000000"});
    clip("C0001", {{1, 100, 1000}});

    // User data: the first annuli after the last clip stay free, the area opposite them on the
    // second layer is carved out, and small areas away from the last write are left.
    auto userData = manager(USBManager::MODE_USERDATA);
    ASSERT_EQ(userData->readUSB(param(USBManager::MODE_USERDATA), m_root + "/CLPR/", "C0001"), 0u);
    EXPECT_EQ(text(userData->getBlockAreas()), "{1,130240,169760}{2,0,11137763}{2,11228192,771808}");

    // A small area right after the last user-data write is taken first.
    userData->upadateLastUserDataComponentWriteArea({1, 0, 31});
    ASSERT_EQ(userData->readUSB(param(USBManager::MODE_USERDATA), m_root + "/CLPR/", "C0001"), 0u);
    EXPECT_EQ(userData->getStartPosition().m_startBlock, 32u);
    EXPECT_EQ(text(userData->getBlockAreas()).substr(0, 9), "{1,32,68}");

    // Clip mode from the start: every free area, however small, on both layers.
    auto clipMode = manager(USBManager::MODE_CLIP);
    ASSERT_EQ(clipMode->readUSB(param(USBManager::MODE_CLIP), m_root + "/CLPR/", ""), 0u);
    EXPECT_EQ(text(clipMode->getBlockAreas()), "{1,32,68}{1,1120,298880}{2,0,12000000}");
    EXPECT_EQ(clipMode->getBitmapFreeBlocks(), 300000u + 12000000u - 1000u - 10u);
    ASSERT_EQ(clipMode->reReadUSB(), 0u);
    EXPECT_EQ(text(clipMode->getBlockAreas()), "{1,32,68}{1,1120,298880}{2,0,12000000}");

    // Clips stay out of the disc margin: here all but 100 of the listed blocks.
    clipMode->setDiscMarginBlocks(68 + 298880 + 12000000 - 100);
    EXPECT_EQ(clipMode->getFreeBlocksOverMargin(), 100);
    EXPECT_EQ(clipMode->getCurruentFreeBlock(), 68u);
    UsbBlockArea area;
    ASSERT_TRUE(clipMode->reservFreeBlock(68, area));
    EXPECT_EQ(text({area}), "{1,32,68}");
    ASSERT_TRUE(clipMode->nextCurrentBlock());
    EXPECT_EQ(clipMode->getCurruentFreeBlock(), 32u);
    EXPECT_FALSE(clipMode->reservFreeBlock(33, area));
    ASSERT_TRUE(clipMode->reservFreeBlock(32, area));
    EXPECT_EQ(text({area}), "{1,1120,32}");
    EXPECT_EQ(clipMode->getFreeBlocksOverMargin(), 0);
    EXPECT_EQ(clipMode->getCurruentFreeBlock(), 0u);
    EXPECT_FALSE(clipMode->reservFreeBlock(1, area));
    // The user-data writer's margin is 0 by its parameters and is not applied in its mode.
    userData->setDiscMarginBlocks(1000000000);
    EXPECT_GT(userData->getCurruentFreeBlock(), 0u);

    // Write-once file mode keeps no list.
    auto writeOnce = manager(USBManager::MODE_RMEDIAFILE);
    ASSERT_EQ(writeOnce->readUSB(param(USBManager::MODE_RMEDIAFILE), m_root + "/CLPR/", ""), 0u);
    EXPECT_EQ(writeOnce->getCurrentBlock(), nullptr);

    make({"fail=GET_UNALLOCATED_SPACE_BITMAP:EIO"});
    EXPECT_EQ(clipMode->reReadUSB(), USBManager::kSearchFailed);
}

// A write-once volume's track: 5000 blocks, the next writable at 1000.
struct TrackDriver {
    std::uint32_t next = 1000;
    std::uint8_t volumeStatus = 0x80;
    int trackRequests = 0;

    int operator()(const char*, std::uint32_t request, void* record, unsigned int)
    {
        if (request == platform::RVFSCTL_GET_VOLUME_TRACK_INFORMATION) {
            ++trackRequests;
            platform::RVFS_VOLUME_TRACK_INFORMATION in;
            std::memcpy(&in, record, sizeof in);
            const platform::RVFS_TRACK_INFORMATION track{1, next, 5000};
            std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(in.Data)), &track, sizeof track);
            return 0;
        }
        if (request == platform::RVFSCTL_GET_VOLUME_MOUNT_INFORMATION) {
            platform::RVFS_MOUNT_INFORMATION info{0, 0, 0, 210, 1, volumeStatus, 0};
            std::memcpy(record, &info, sizeof info);
            return 0;
        }
        errno = ENOTTY;
        return -1;
    }
};

TEST(WriteOnceManagerTest, SpaceIsWhatTheTrackHasLeft)
{
    TrackDriver driver;
    const auto previous = platform::setFsctlDriver(
        [&driver](const char* p, std::uint32_t r, void* d, unsigned int o) { return driver(p, r, d, o); });
    auto volume = std::make_shared<RVFSVolume>();
    volume->setVolumePath("/tmp/disc/x");
    USBManagerR manager(USBManager::MODE_USERDATA);
    manager.setVolume(volume);
    manager.setDiscMarginBlocks(100);

    // A closed logical volume keeps one more recording unit.
    EXPECT_EQ(manager.getRemainingSize(), 5000 - 1000 - 132);
    driver.volumeStatus = 0x90;
    EXPECT_EQ(manager.getRemainingSize(), 5000 - 1000 - 100);
    EXPECT_EQ(driver.trackRequests, 1);

    UsbBlockArea area;
    ASSERT_TRUE(manager.reservFreeBlock(3000, area));
    EXPECT_EQ(text({area}), "{1,1000,3000}");
    EXPECT_FALSE(manager.reservFreeBlock(1001, area));
    EXPECT_EQ(manager.getCurruentFreeBlock(), 900u);
    std::size_t insufficient = 0;
    EXPECT_FALSE(manager.isLeftOfMinimumFreeSpace(1000, insufficient));
    EXPECT_EQ(insufficient, 100u);
    EXPECT_FALSE(manager.nextCurrentBlock());

    // Marked dirty, the track is read again.
    USBManagerR::trackInfomationDirty();
    EXPECT_EQ(manager.getRemainingSize(), 3900);
    EXPECT_EQ(driver.trackRequests, 2);
    driver.next = 4950;
    USBManagerR::trackInfomationDirty();
    EXPECT_EQ(manager.getRemainingSize(), 0);
    EXPECT_FALSE(manager.reservFreeBlock(10, area)); // fewer left than the margin
    platform::setFsctlDriver(previous);
}

// Two emulated write-once volumes, the second with one file on its track, each with a manager.
class WriteOnceVolumesTest : public disc_test::EmulatedVolumeTest {
protected:
    void SetUp() override
    {
        EmulatedVolumeTest::SetUp();
        USBManager::resetProcessState();
        const std::string first = m_root;
        for (const std::string& root : {m_parent + "/other", first}) {
            m_root = root;
            make({"medium_type=210", "zone1_blocks=20000"});
        }
        m_other = m_parent + "/other";
        platform::RVFS_SPACE_ENTRY entry{0xFFFFFFFF, 0, 64};
        platform::RVFS_SPACE_ENTRIES_BUFFER record{&entry, 1};
        const std::string path = m_other + "/DATA.BIN";
        std::ofstream(path) << "x";
        ASSERT_EQ(platform::fsctl(path.c_str(), platform::RVFSCTL_ADD_FILE_ALLOCATION, &record, 0), 0);
        ASSERT_NE(nextWritableBlock(m_root), nextWritableBlock(m_other));
    }
    void TearDown() override
    {
        USBManager::resetProcessState();
        EmulatedVolumeTest::TearDown();
    }
    static std::unique_ptr<USBManagerR> manager(const std::string& root)
    {
        auto volume = std::make_shared<RVFSVolume>();
        volume->setVolumePath(root.c_str());
        auto manager = std::make_unique<USBManagerR>(USBManager::MODE_USERDATA);
        manager->setVolume(volume);
        return manager;
    }
    std::string m_other;
};

// Reservations on one write-once volume leave another's next block where its track has it; two
// managers of one volume take areas one after the other.
TEST_F(WriteOnceVolumesTest, EachVolumeReservesFromItsOwnTrack)
{
    const std::uint32_t first = nextWritableBlock(m_root);
    const std::uint32_t other = nextWritableBlock(m_other);
    auto one = manager(m_root);
    auto two = manager(m_other);
    auto oneAgain = manager(m_root);
    const long long left = two->getRemainingSize();
    UsbBlockArea area;
    ASSERT_TRUE(one->reservFreeBlock(100, area));
    EXPECT_EQ(area.m_startBlock, first);
    ASSERT_TRUE(two->reservFreeBlock(10, area));
    EXPECT_EQ(area.m_startBlock, other);
    ASSERT_TRUE(oneAgain->reservFreeBlock(7, area));
    EXPECT_EQ(area.m_startBlock, first + 100);
    ASSERT_TRUE(one->reservFreeBlock(1, area));
    EXPECT_EQ(area.m_startBlock, first + 107);
    ASSERT_TRUE(two->reservFreeBlock(1, area));
    EXPECT_EQ(area.m_startBlock, other + 10);
    EXPECT_EQ(two->getRemainingSize(), left - 11);
}

// A child forked while a thread reserves on a volume whose lock another process holds reserves on
// a write-once volume of its own.
TEST_F(WriteOnceVolumesTest, AForkedChildReservesWhileAParentThreadWaitsForTheDriver)
{
    const std::string lockFile = m_root + "/.rvudf/lock";
    struct stat info {};
    ASSERT_EQ(::stat(lockFile.c_str(), &info), 0);
    auto waiting = manager(m_root);
    const std::uint32_t first = nextWritableBlock(m_root);
    const std::uint32_t other = nextWritableBlock(m_other);
    platform_testing::FlockHolder holder(lockFile);
    ASSERT_TRUE(holder.holding());
    UsbBlockArea taken;
    bool reserved = false;
    std::thread reserving([&] { reserved = waiting->reservFreeBlock(32, taken); });
    int polls = 0;
    while (!platform_testing::flockWaitedFor(info.st_ino) && ++polls < 6000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LT(polls, 6000) << "the reservation never waited for the volume";
    const pid_t child = platform_testing::forkWhileOthersSleep();
    if (child == 0) {
        UsbBlockArea area;
        const bool ok = manager(m_other)->reservFreeBlock(16, area) && area.m_startBlock == other;
        ::_exit(ok ? 0 : 1);
    }
    EXPECT_TRUE(platform_testing::exitedCleanWithin(child, 60));
    EXPECT_TRUE(holder.release());
    reserving.join();
    ASSERT_TRUE(reserved);
    EXPECT_EQ(taken.m_startBlock, first);
}

// The free blocks vnt_disc reports and those the emulated driver counts.
TEST_F(FreeSpaceManagerTest, FreeBlocksOfTheToolAndTheDriverAgree)
{
    const auto tool = [](const std::string& root) {
        std::string output;
        FILE* pipe = ::popen((std::string(VNT_DISC_PATH) + " '" + root + "' --free").c_str(), "r");
        char buffer[256];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        const int status = pipe ? ::pclose(pipe) : -1;
        return output + "exit=" + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    };
    const auto driver = [this]() {
        std::string state, error;
        EXPECT_TRUE(rvudf::showVolume(m_root, state, error)) << error;
        const std::size_t at = state.find("free_blocks=");
        return state.substr(at, state.find('\n', at) + 1 - at) + "exit=0";
    };
    make({"zones=3", "zone1_blocks=5000", "zone2_blocks=3000"});
    EXPECT_EQ(tool(m_root), "free_blocks=8000\nexit=0");
    EXPECT_EQ(driver(), "free_blocks=8000\nexit=0");

    const std::string a = file("KESTO/CLPR/C0001/C0001V01.MXF", 0);
    const std::string index = file("KESTO/INDEX.XML", 0);
    ASSERT_EQ(add(a, {1, 3, 100}), 0);
    ASSERT_EQ(add(a, {2, 2990, 10}), 0);
    ASSERT_EQ(add(index, {0, 64, 5}), 0); // the management zone is not counted
    EXPECT_EQ(tool(m_root), "free_blocks=7890\nexit=0");
    EXPECT_EQ(driver(), "free_blocks=7890\nexit=0");

    EXPECT_EQ(tool(m_parent), "free_error=0x81000006\nexit=1");
}

} // namespace
