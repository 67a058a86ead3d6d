// The disc volume object and the unallocated-space manager's parameters and block list.
#include <gtest/gtest.h>

#include <limits>

#include "AnnulusFileIO/RVFSVolume.h"
#include "AnnulusFileIO/USBManager.h"

namespace {

using AnnulusFileIO::RVFSVolume;
using AnnulusFileIO::USBManager;
using AnnulusFileIO::USBManagerRE;
using AnnulusFileIO::UsbBlockArea;

// The path given to openVolume lies two directories below the one reported afterwards, and closing
// empties the path again.
TEST(RVFSVolumeTest, VolumePathIsTheMountPoint)
{
    RVFSVolume volume;
    EXPECT_EQ(volume.getVolumePath(), "");
    EXPECT_TRUE(volume.openVolume("/Volumes/Disc/KESTO/CLPR"));
    EXPECT_EQ(volume.getVolumePath(), "/Volumes/Disc");
    // An empty root keeps the previous path.
    volume.setVolumePath("");
    EXPECT_EQ(volume.getVolumePath(), "/Volumes/Disc");
    EXPECT_TRUE(volume.closeVolume());
    EXPECT_EQ(volume.getVolumePath(), "");
}

TEST(USBManagerTest, DefaultParameters)
{
    // One set of getDefaultParam inputs with the limits expected for it; mode stays an int so that
    // the table can be written in plain numbers.
    struct Row {
        int mode;
        int clipType;
        bool zorv;
        long long maxAnnulus;
        long long margin;
    };
    // The margin is 15 annuli of the operating-point-3 format: 15 x 7561 sectors.
    const Row rows[] = {
        {0, 0, true, 0x4000, 113415}, {0, 0, false, 0x21A0, 113415}, {0, 1, false, 0x4000, 113415},
        {2, 2, true, 0x21A0, 113415}, {1, 1, false, 0x4000, 0},       {1, 0, false, 0x21A0, 0},
        {3, 0, false, 0x21A0, 113415},
    };
    for (const Row& r : rows) {
        // Names the row in the failure message, as the checks below are the same for all rows.
        SCOPED_TRACE(testing::Message() << r.mode << " " << r.clipType << " " << r.zorv);
        USBManager::USBParam param;
        USBManager::getDefaultParam(param, static_cast<USBManager::Mode>(r.mode), r.clipType, r.zorv);
        EXPECT_EQ(param.annulusCount, 15);
        EXPECT_EQ(param.maxAnnulusSize, r.maxAnnulus);
        EXPECT_EQ(param.discMargin, r.margin);
    }
}

TEST(USBManagerTest, FactoryMakesARewritableManager)
{
    auto volume = std::make_shared<RVFSVolume>();
    std::shared_ptr<USBManager> manager = USBManager::factory(volume, USBManager::MODE_COMPONENT);
    ASSERT_NE(manager, nullptr);
    // The factory returns the base type, so the cast is what shows which class was made.
    EXPECT_NE(dynamic_cast<USBManagerRE*>(manager.get()), nullptr);
    EXPECT_EQ(manager->getMediaType(), USBManager::MEDIA_RE);
    EXPECT_EQ(manager->getMode(), USBManager::MODE_COMPONENT);
    // Before a read there is no limit on the remaining size, shown as the largest long long.
    EXPECT_EQ(manager->getRemainingSize(), std::numeric_limits<long long>::max());
    manager->setDiscMarginBlocks(480);
    EXPECT_EQ(manager->getDiscMarginBlocks(), 480);

    USBManager::USBParam param;
    USBManager::getDefaultParam(param, USBManager::MODE_CLIP, 0, false);
    // The volume is not open: the read fails after the parameters are stored.
    EXPECT_EQ(manager->readUSB(param, "", ""), USBManager::kSearchFailed);
    // Both values come from param although the read failed; the margin of 480 set above has been
    // replaced.
    EXPECT_EQ(manager->getMaxAnnulusSize(), 0x21A0);
    EXPECT_EQ(manager->getDiscMarginBlocks(), 113415);
}

TEST(USBManagerTest, BlockListWalk)
{
    USBManagerRE manager(USBManager::MODE_USERDATA);
    USBManager::USBParam param;
    USBManager::getDefaultParam(param, USBManager::MODE_USERDATA, 0, false);
    // This manager was built without a volume, so the read fails and the list starts out empty.
    ASSERT_EQ(manager.readUSB(param, "", ""), USBManager::kSearchFailed);
    EXPECT_TRUE(manager.chkCurrentBlockEmpty());
    EXPECT_EQ(manager.getCurruentFreeBlock(), 0u);

    // An area is zone, start block and number of blocks: here 256 blocks from block 64 of zone 1.
    // The first area added becomes the current one.
    manager.addAreaToBlockList({1, 0x40, 0x100});
    manager.addAreaToBlockList({1, 0x4000, 0x3000});
    EXPECT_EQ(manager.getCurruentFreeBlock(), 0x100u);
    EXPECT_EQ(manager.getCurruentFreeBlockBytes(), 0x100u * 2048);
    // The default minimum is above 0x100 blocks, so this small area counts as empty. With the
    // minimum given as 0x100 it does not, since holding exactly the minimum is enough.
    EXPECT_TRUE(manager.chkCurrentBlockEmpty());
    EXPECT_FALSE(manager.chkCurrentBlockEmpty(0x100));
    std::size_t insufficient = 0;
    EXPECT_TRUE(manager.isLeftOfMinimumFreeSpace(0x200, insufficient));  // another block follows

    ASSERT_TRUE(manager.nextCurrentBlock());
    EXPECT_FALSE(manager.chkCurrentBlockEmpty());
    // There is no third area: the step fails and the second stays current, as the shortage below
    // shows.
    EXPECT_FALSE(manager.nextCurrentBlock());
    EXPECT_FALSE(manager.isLeftOfMinimumFreeSpace(0x3010, insufficient));
    // 0x3010 wanted less 0x3000 free leaves 0x10 blocks short.
    EXPECT_EQ(insufficient, 0x10u);

    // Reservations take the current block's blocks one after another; more than it has left fail.
    const auto text = [](const UsbBlockArea& a) {
        return std::to_string(a.m_zoneId) + "," + std::to_string(a.m_startBlock) + "," + std::to_string(a.m_numBlocks);
    };
    UsbBlockArea area{2, 7, 9};
    EXPECT_TRUE(manager.reservFreeBlock(32, area));
    // 16384 is 0x4000, the start of the second area; the old contents of area are overwritten.
    EXPECT_EQ(text(area), "1,16384,32");
    EXPECT_TRUE(manager.reservFreeBlock(0x3000 - 64, area));
    // The start moves on by the 32 blocks taken before, to 16416, and 12288 - 64 = 12224 blocks
    // are taken. That leaves 12288 - 32 - 12224 = 32.
    EXPECT_EQ(text(area), "1,16416,12224");
    EXPECT_EQ(manager.getCurruentFreeBlock(), 32u);
    UsbBlockArea kept{2, 7, 9};
    // One block more than the 32 left: the call fails and must not touch the caller's area.
    EXPECT_FALSE(manager.reservFreeBlock(33, kept));
    EXPECT_EQ(text(kept), "2,7,9");

    // Without a block list (nothing read) the area stays as it was.
    manager.clearBlockInfoList();
    EXPECT_EQ(manager.getCurrentBlock(), nullptr);
    EXPECT_TRUE(manager.reservFreeBlock(32, kept));
    EXPECT_EQ(text(kept), "2,7,9");
}

TEST(USBManagerTest, WriteRotationOncePerWrapAround)
{
    USBManagerRE manager(USBManager::MODE_CLIP);
    manager.setStartPosition({1, 0x1000, 0});
    EXPECT_FALSE(manager.isWriteRotation({1, 0x2000, 32}));  // after the start
    EXPECT_TRUE(manager.isWriteRotation({1, 0x20, 32}));     // wrapped before it
    // Also before the start, but the wrap was already reported by the call before.
    EXPECT_FALSE(manager.isWriteRotation({1, 0x40, 32}));    // still wrapped
    EXPECT_FALSE(manager.isWriteRotation({2, 0x0, 32}));     // a later zone
    // The write in zone 2 lay after the start, which ended the wrapped state, so going back before
    // the start is reported anew.
    EXPECT_TRUE(manager.isWriteRotation({1, 0x0, 32}));      // wrapped again

    USBManagerRE first(USBManager::MODE_CLIP);
    first.setStartPosition({2, 0x100, 0});
    // Zones are compared before blocks: block 0x9000 of zone 1 comes before block 0x100 of zone 2.
    EXPECT_TRUE(first.isWriteRotation({1, 0x9000, 32}));  // an earlier zone, no write before
}

} // namespace
