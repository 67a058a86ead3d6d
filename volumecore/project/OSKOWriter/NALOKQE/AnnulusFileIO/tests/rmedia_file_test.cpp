// The write-once media file on emulated write-once volumes: a file written through it lies on the
// track and reads back whole; the sticky last error; a volume full in the middle of a write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <NALOKQE/RvfsCtrlVolume.h>

#include "AnnulusFileIO/RMediaFile.h"
#include "AnnulusFileIO/RVFSFile.h"
#include "AnnulusFileIO/USBManager.h"
#include "../../NRTFileIO/tests/kesto_files.h"
#include "emulated_volume.h"

namespace {

using AnnulusFileIO::RMediaFile;
using AnnulusFileIO::UsbBlockArea;
using disc_test::nextWritableBlock;
using disc_test::text;

std::wstring widePath(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::string patternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    return bytes;
}

class RMediaFileTest : public disc_test::EmulatedVolumeTest {
protected:
    void SetUp() override
    {
        EmulatedVolumeTest::SetUp();
        m_kesto = m_root + "/KESTO/";
    }
    void TearDown() override
    {
        AnnulusFileIO::USBManager::resetProcessState();
        RvfsCtrlVolume::resetProcessState();
        EmulatedVolumeTest::TearDown();
    }
    // A fresh write-once volume with its KESTO/CLPR folder, mounted.
    void writeOnceVolume(const std::string& zone1Blocks)
    {
        make({"medium_type=210", "zone1_blocks=" + zone1Blocks});
        ASSERT_EQ(std::system(("mkdir -p '" + m_kesto + "CLPR'").c_str()), 0);
        AnnulusFileIO::USBManager::resetProcessState();
        AnnulusFileIO::USBManagerR::trackInfomationDirty();
        RvfsCtrlVolume::resetProcessState();
        RvfsCtrlVolume control(widePath(m_root));
        ASSERT_TRUE(control.openVolumeHandle());
        ASSERT_TRUE(control.isRMedia());
    }
    std::wstring wideKesto() const { return widePath(m_kesto); }
    std::string m_kesto;
};

TEST_F(RMediaFileTest, WrittenFileLiesOnTheTrackAndReadsBackWhole)
{
    writeOnceVolume("20000");
    const std::string path = m_kesto + "INDEX.XML";
    const std::string bytes = patternBytes(100000); // ends inside the second recording unit
    const std::uint32_t before = nextWritableBlock(m_root);

    RMediaFile out(wideKesto());
    ASSERT_TRUE(out.createFile(widePath(path).c_str(), -1)) << std::hex << out.getLastError();
    std::int64_t count = static_cast<std::int64_t>(bytes.size());
    ASSERT_TRUE(out.writeFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), count))
        << std::hex << out.getLastError();
    EXPECT_EQ(count, 100000);
    std::int64_t size = 0;
    ASSERT_TRUE(out.getFileSize(size));
    EXPECT_EQ(size, 100000);

    // The writer's extents are the driver's, cover the bytes, and were taken from the track.
    const std::vector<UsbBlockArea> areas = out.getallocatedAreas();
    ASSERT_FALSE(areas.empty());
    std::vector<UsbBlockArea> recorded;
    AnnulusFileIO::RVFSFile probe(AnnulusFileIO::RVFSFile::FS_TYPE_NRT);
    ASSERT_TRUE(probe.openFile(path.c_str()));
    ASSERT_TRUE(probe.getFileAllocationAll(recorded));
    probe.doCloseFile();
    EXPECT_EQ(text(areas), text(recorded));
    std::uint64_t blocks = 0;
    for (const UsbBlockArea& area : areas) {
        EXPECT_EQ(area.m_zoneId, 1u);
        EXPECT_GE(area.m_startBlock, before);
        EXPECT_EQ(area.m_startBlock % 32, 0u) << text(areas); // whole recording units
        blocks += area.m_numBlocks;
    }
    EXPECT_GE(blocks * 2048, bytes.size());
    EXPECT_EQ(nextWritableBlock(m_root), areas.back().m_startBlock + areas.back().m_numBlocks);
    EXPECT_GT(nextWritableBlock(m_root), before);

    ASSERT_TRUE(out.closeFile()) << std::hex << out.getLastError();
    EXPECT_EQ(kesto_files::read(path), bytes);

    // Opened again, the file reads back whole.
    RMediaFile in(wideKesto());
    ASSERT_TRUE(in.openFile(widePath(path).c_str())) << std::hex << in.getLastError();
    ASSERT_TRUE(in.getFileSize(size));
    EXPECT_EQ(size, 100000);
    std::string back(bytes.size(), '\0');
    ASSERT_TRUE(in.readFile(&back[0], static_cast<std::int64_t>(back.size())));
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(in.closeFile());
}

TEST_F(RMediaFileTest, ErrorsStickUntilTheFileIsClosed)
{
    writeOnceVolume("20000");
    const std::uint8_t data[4] = {1, 2, 3, 4};
    std::int64_t count = 4;

    // Never created: nothing works and no writer is asked.
    RMediaFile fresh(wideKesto());
    EXPECT_EQ(fresh.getLastError(), RMediaFile::kNotCreated);
    EXPECT_FALSE(fresh.writeFile(data, count));
    std::int64_t size = -1;
    EXPECT_FALSE(fresh.getFileSize(size));
    EXPECT_EQ(size, -1);
    char byte = 0;
    EXPECT_FALSE(fresh.readFile(&byte, 1));
    EXPECT_TRUE(fresh.closeFile());

    // Opening a missing file makes none; creating where a file (or a link) stands makes a new file
    // in its place, leaving a link's target as it was.
    RMediaFile missing(wideKesto());
    EXPECT_FALSE(missing.openFile(widePath(m_kesto + "NONE.XML").c_str()));
    EXPECT_EQ(missing.getLastError(), RMediaFile::kDiscFileFailed);
    EXPECT_NE(::access((m_kesto + "NONE.XML").c_str(), F_OK), 0);
    EXPECT_FALSE(missing.writeFile(data, count));
    EXPECT_EQ(missing.getLastError(), RMediaFile::kDiscFileFailed);
    EXPECT_FALSE(missing.closeFile());
    const std::string kept = file("KESTO/KEPT.XML", 10);
    const std::string left = file("KESTO/~LEFT.XML", 10);
    ASSERT_EQ(::unlink(left.c_str()), 0);
    ASSERT_EQ(::symlink(kept.c_str(), left.c_str()), 0);
    RMediaFile existing(wideKesto());
    ASSERT_TRUE(existing.createFile(widePath(left).c_str(), -1));
    ASSERT_TRUE(existing.closeFile());
    struct stat info {};
    ASSERT_EQ(::lstat(left.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(kesto_files::read(left), "");
    EXPECT_EQ(kesto_files::read(kept), std::string(10, 'x'));

    // A closed file answers as one never created.
    RMediaFile closed(wideKesto());
    ASSERT_TRUE(closed.createFile(widePath(m_kesto + "A.XML").c_str(), -1));
    ASSERT_TRUE(closed.writeFile(data, count));
    ASSERT_TRUE(closed.closeFile());
    EXPECT_FALSE(closed.writeFile(data, count));
    EXPECT_EQ(closed.getLastError(), RMediaFile::kNotCreated);
    EXPECT_TRUE(closed.closeFile());
}

TEST_F(RMediaFileTest, AVolumeFullInTheMiddleOfAWriteEndsInACode)
{
    // 200 blocks, 32 of them kept while the logical volume is closed: room for 168.
    writeOnceVolume("200");
    const std::string bytes = patternBytes(1 << 20);
    const std::string path = m_kesto + "INDEX.XML";

    RMediaFile out(wideKesto());
    ASSERT_TRUE(out.createFile(widePath(path).c_str(), -1)) << std::hex << out.getLastError();
    std::int64_t count = static_cast<std::int64_t>(bytes.size());
    EXPECT_FALSE(out.writeFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), count));
    const KQE_RESULT error = out.getLastError();
    EXPECT_EQ(error, 0x82000023u);

    // The error sticks: the size is not asked for, the close does not run the writer's.
    std::int64_t size = -1;
    EXPECT_FALSE(out.getFileSize(size));
    EXPECT_EQ(size, -1);
    EXPECT_FALSE(out.closeFile());
    EXPECT_EQ(out.getLastError(), error);

    // Nothing beside the volume, nothing past the data zone.
    EXPECT_TRUE(kesto_files::list(m_parent).empty());
    EXPECT_LE(nextWritableBlock(m_root), 200u);
}

} // namespace
