// Remaining size and recordable time of a clip volume follow the emulated volume's free blocks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <AnnulusFileIO/USBManager.h>
#include <NALOKQE/OBase.h>
#include <rvudf/rvudf.h>
#include <VolumeManager/CalcRecordableFrame.h>

#include "../../AnnulusFileIO/tests/emulated_volume.h"

namespace {

class RecordableVolumeTest : public disc_test::EmulatedVolumeTest {
protected:
    void SetUp() override
    {
        EmulatedVolumeTest::SetUp();
        AnnulusFileIO::USBManager::resetProcessState();
        // Two data zones of 600,000 blocks (2.4 GB).
        make({"zones=3", "zone1_blocks=600000", "zone2_blocks=600000"});
        file("KESTO/CLPR/.keep", 0);
        m_kesto = std::wstring(m_root.begin(), m_root.end()) + L"/KESTO/";
    }
    void TearDown() override
    {
        AnnulusFileIO::USBManager::resetProcessState();
        EmulatedVolumeTest::TearDown();
    }
    // Seconds of 25p MPEG-2 at 25 Mbit/s with two 16-bit channels, and the remaining sectors.
    int recordable(long long& sectors)
    {
        CalcRecordableFrame calc(m_kesto);
        CalcRecordableFrame::CodecSpecificInfo info;
        info.video = 6;
        info.fps = FpsType::FPS_25P;
        info.quantizationBits = 16;
        info.channels = 2;
        int status = 0;
        int seconds = -1;
        EXPECT_EQ(calc.getRecordableFrame(status, seconds, 0, &info), 0u);
        EXPECT_EQ(status, 0);
        sectors = calc.getRemainingSizeSector().value_or(-1);
        return seconds;
    }
    std::wstring m_kesto;
};

TEST_F(RecordableVolumeTest, SecondsFollowTheFreeBlocks)
{
    long long emptySectors = 0;
    const int empty = recordable(emptySectors);
    // Both layers count whole; the margin is 15 annuli of 150 + 187 + 3102 + 32 = 3471 sectors (two
    // seconds each), and a clip takes its annuli of that size plus 5 x 64 sectors of headers and
    // footers.
    EXPECT_EQ(emptySectors, 1200000 - 15 * 3471);
    EXPECT_EQ(empty, (emptySectors - 320) / 3471 * 50 / 25);

    // A 400 MB file takes 204,800 blocks.
    const std::string big = file("Dummies/BIG.BIN", 0);
    ASSERT_EQ(add(big, platform::RVFS_SPACE_ENTRY{1, 0, 204800}), 0);
    long long fullerSectors = 0;
    const int fuller = recordable(fullerSectors);
    EXPECT_EQ(fullerSectors, emptySectors - 204800);
    EXPECT_LT(fuller, empty);
    EXPECT_EQ(fuller, (fullerSectors - 320) / 3471 * 50 / 25);

    // One copied in by other means takes its blocks as well.
    const std::string copied = file("KESTO/USERDATA/COPIED.BIN", 0);
    ASSERT_EQ(::truncate(copied.c_str(), 400LL << 20), 0);
    long long copiedSectors = 0;
    EXPECT_LT(recordable(copiedSectors), fuller);
    EXPECT_EQ(copiedSectors, fullerSectors - 204800);
}

TEST_F(RecordableVolumeTest, MissingParametersAndUnreadableVolumes)
{
    CalcRecordableFrame calc(m_kesto);
    int status = 0;
    int seconds = 0;
    EXPECT_EQ(calc.getRecordableFrame(status, seconds, 0, nullptr), 0u);
    EXPECT_EQ(status, -1);

    CalcRecordableFrame::CodecSpecificInfo unknown;
    unknown.video = 99;
    unknown.fps = FpsType::FPS_25P;
    unknown.quantizationBits = 16;
    unknown.channels = 2;
    EXPECT_EQ(calc.getRecordableFrame(status, seconds, 0, &unknown), KQE_CRF_PARAM_ERROR);

    CalcRecordableFrame pathless(L"");
    CalcRecordableFrame::CodecSpecificInfo info = unknown;
    info.video = 6;
    EXPECT_EQ(pathless.getRecordableFrame(status, seconds, 0, &info), KQE_CRF_PARAM_ERROR);
    EXPECT_FALSE(pathless.getRemainingSizeSector());

    // A path outside any volume cannot be read.
    CalcRecordableFrame outside(L"/nonexistent/place/KESTO/");
    EXPECT_EQ(outside.getRecordableFrame(status, seconds, 0, &info), KQE_CRF_DISC_READ_ERROR);
}

// A target on the volume that needs two files and a folder.
class TwoFileTarget : public OBase {
public:
    explicit TwoFileTarget(const std::string& root)
        : OBase(std::wstring(root.begin(), root.end()), L"", 1, 0, 4, 1)
    {
    }
    std::uint64_t getReserveFileCreationInfo() const override { return (std::uint64_t{1} << 32) | 2u; }
};

TEST_F(RecordableVolumeTest, TargetReservesItsFilesAndMeasuresTheSpace)
{
    TwoFileTarget target(m_root);
    // Requests go to the volume of an open handle.
    ASSERT_TRUE(target.openVolumeHandle());
    EXPECT_TRUE(target.fileSystemNameCheck());
    // The reservation is made; the default management zone (64 MiB) holds the 21 MiB a new item
    // needs, one of 4,096 blocks (8 MiB) does not.
    EXPECT_EQ(target.checkRvfsFreeSpaceAndReserve(), 0u);
    std::string state;
    std::string error;
    ASSERT_TRUE(rvudf::showVolume(m_root, state, error)) << error;
    EXPECT_NE(state.find("reserve_files=2"), std::string::npos) << state;
    EXPECT_NE(state.find("reserve_folders=1"), std::string::npos) << state;
    make({"zones=3", "zone0_blocks=4096", "zone1_blocks=600000", "zone2_blocks=600000"});
    EXPECT_EQ(target.checkRvfsFreeSpaceAndReserve(), OBase::KQE_OBASE_FREE_SPACE_SHORT);

    make({"zones=3", "zone1_blocks=600000", "zone2_blocks=600000", "fail=RESERVE_FILE_CREATION:ENOSPC"});
    EXPECT_EQ(target.checkRvfsFreeSpaceAndReserve(), OBase::KQE_OBASE_RESERVE_REFUSED);
    target.closeVolumeHandle();
    // An existing item needs 7 MiB, which the zone holds; a volume without path is never measured.
    EXPECT_EQ(OBase(std::wstring(m_root.begin(), m_root.end()), L"", 1, 1, 3, 1).checkRvfsFreeSpaceAndReserve(), 0u);
    EXPECT_EQ(TwoFileTarget("").checkRvfsFreeSpaceAndReserve(), 0u);
}

} // namespace
