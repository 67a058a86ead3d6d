// The user-data file writer over emulated volumes: pieces written through its thread read back,
// extents on RUB boundaries with zeros behind the end, ends of file moved both ways, a volume
// that fills up mid-write and a far seek.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <NALOKQE/RvfsCtrlVolume.h>

#include "../../Common/tests/immutable_flag.h"
#include "AnnulusFileIO/RVFSFile.h"
#include "AnnulusFileIO/USBManager.h"
#include "AnnulusFileIO/UserDataFileIOImpl.h"
#include "emulated_volume.h"

namespace {

using AnnulusFileIO::BufferUserData;
using AnnulusFileIO::RVFSFile;
using AnnulusFileIO::RVFSVolume;
using AnnulusFileIO::USBManager;
using AnnulusFileIO::UsbBlockArea;
using AnnulusFileIO::UserDataFileIOImpl;

// One RUB is 32 blocks of 2048 bytes, so the extents {zone, start block, number of blocks} in
// these tests convert at 32 blocks per RUB.
constexpr std::int64_t kRub = 65536;
// 1 MiB, or 16 RUBs. It is both the size passed to setup() and the capacity of each test buffer,
// so a piece given to put() can be at most this long.
constexpr std::size_t kUnit = 1u << 20;
constexpr KQE_RESULT kNoSpace = 0x82000023;
constexpr KQE_RESULT kDirtyRefused = 0x82000026;

// The i * 131 part repeats every 256 bytes, so by itself it would make all RUBs alike. The i /
// 7919 part shifts the values by one every 7919 bytes: byte 0 is 0 while byte 65536 is 8, so data
// landing in the wrong RUB shows up in a comparison.
std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131u + i / 7919u) & 0xFF);
    return bytes;
}

// Fixture that holds one writer, its file and three buffers over an emulated volume. Tests call
// open() first, move data with put() and readBack(), and then compare the writer's own view with
// what raw() and driverExtents() find on the volume.
class UserDataWriterTest : public disc_test::EmulatedVolumeTest {
protected:
    void SetUp() override
    {
        EmulatedVolumeTest::SetUp();
        // USBManager and RvfsCtrlVolume keep state for the whole process, so it is cleared before
        // and after each test to stop one volume's state reaching the next.
        USBManager::resetProcessState();
        RvfsCtrlVolume::resetProcessState();
    }
    void TearDown() override
    {
        // The writer goes before the file it was given, and both go before the process state is
        // reset and the base class tears down the volume.
        m_writer.reset();
        m_file.reset();
        USBManager::resetProcessState();
        RvfsCtrlVolume::resetProcessState();
        EmulatedVolumeTest::TearDown();
    }

    // A volume with settings, a writer of type over it and an empty file F.BIN in its user-data area.
    void open(const std::vector<std::string>& settings,
              UserDataFileIOImpl::WRITE_TYPE type = UserDataFileIOImpl::WRITE_TYPE_USERDATA)
    {
        make(settings);
        m_path = file("KESTO/USERDATA/F.BIN", 0);
        const std::string kesto = m_root + "/KESTO/";
        // The path is widened character by character, which holds only for ASCII paths.
        m_writer = std::make_shared<UserDataFileIOImpl>(std::wstring(kesto.begin(), kesto.end()), type, false);
        // setup() comes before setFile(): it prepares the writer for the volume and can refuse it
        // before any file is involved.
        ASSERT_EQ(m_writer->setup(kUnit, 2, false, -1), 0u);
        m_file = std::make_shared<RVFSFile>(RVFSFile::FS_TYPE_NRT);
        ASSERT_TRUE(m_file->openFile(m_path.c_str()));
        ASSERT_EQ(m_writer->setFile(m_file), 0u);
        for (auto& buffer : m_buffers) {
            buffer = std::make_shared<BufferUserData>();
            buffer->setSize(static_cast<long long>(kUnit));
        }
    }

    // Hands bytes to the writer in buffers of the sizes given, in turn, through three buffers.
    // The buffer written last stays in use until the next write; the one three writes back is free.
    void put(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& pieces)
    {
        std::size_t done = 0;
        for (std::size_t n = 0; done < bytes.size(); ++n) {
            // m_next runs on across calls, so a second put() continues with the next buffer
            // instead of reusing the one just handed over.
            const std::shared_ptr<BufferUserData>& buffer = m_buffers[m_next++ % 3];
            if (buffer->isUsed())
                m_writer->writeSynchronize();
            // A buffer still in use holds bytes that the writer has yet to finish with, so it must
            // not be refilled. If it is still used after the wait, the test stops here.
            ASSERT_FALSE(buffer->isUsed());
            std::size_t copied = 0;
            buffer->addData(bytes.data() + done, std::min(pieces[n % pieces.size()], bytes.size() - done), copied);
            // Progress follows what addData() really took, so a piece larger than the room in the
            // buffer is carried on in the next one.
            done += copied;
            ASSERT_EQ(m_writer->write(buffer), 0u);
        }
    }

    // Moves the file pointer to at and reads until size bytes have arrived or a read gives
    // nothing, so the result is shorter than size when the logical end comes first. It checks with
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    std::vector<std::uint8_t> readBack(std::int64_t at, std::size_t size)
    {
        EXPECT_EQ(m_writer->seek(at), 0u);
        std::vector<std::uint8_t> out(size);
        std::size_t done = 0;
        while (done < size) {
            std::uint32_t got = 0;
            // 100000 is not a multiple of a RUB, so longer reads start and stop in the middle of
            // RUBs.
            const std::uint32_t ask = static_cast<std::uint32_t>(std::min<std::size_t>(size - done, 100000));
            EXPECT_EQ(m_writer->read(out.data() + done, ask, &got), 0u);
            if (got == 0)
                break;
            done += got;
        }
        out.resize(done);
        return out;
    }

    // The volume's dirty flag as the driver keeps it.
    std::string dirtyFlag() const
    {
        // Gives the text after "dirty=" in the state file, or an empty string if there is no such
        // line, so a missing flag matches neither "0" nor "1".
        std::ifstream in(m_root + "/.rvudf/state");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("dirty=", 0) == 0)
                return line.substr(6);
        return "";
    }

    // Reads the file through the host's file system, past the writer. The result therefore has the
    // physical size, including the zeros that stay behind the logical end until close() trims
    // them.
    std::string raw() const
    {
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The extents the driver holds for the file.
    std::vector<UsbBlockArea> driverExtents() const
    {
        // A separate RVFSFile is opened so that the extents come from the driver and not from the
        // list the writer keeps.
        RVFSFile file(RVFSFile::FS_TYPE_NRT);
        std::vector<UsbBlockArea> extents;
        EXPECT_TRUE(file.openFile(m_path.c_str()));
        EXPECT_TRUE(file.getFileAllocationAll(extents));
        return extents;
    }

    // Start and length must both be multiples of 32 blocks. An empty list passes, so a test that
    // needs extents has to check for them separately.
    static void expectRubAligned(const std::vector<UsbBlockArea>& areas)
    {
        for (const UsbBlockArea& area : areas) {
            EXPECT_EQ(area.m_startBlock % 32, 0u) << disc_test::text(areas);
            EXPECT_EQ(area.m_numBlocks % 32, 0u) << disc_test::text(areas);
        }
    }

    std::string m_path;
    std::shared_ptr<UserDataFileIOImpl> m_writer;
    std::shared_ptr<RVFSFile> m_file;
    std::shared_ptr<BufferUserData> m_buffers[3];
    // Counts the buffers handed out by put(); its remainder by 3 picks the next one.
    std::size_t m_next = 0;
};

// Large enough for the user-data margin of free areas.
const std::vector<std::string> kLargeVolume = {"zones=2", "zone1_blocks=200000"};

TEST_F(UserDataWriterTest, PiecesReadBackWithRubAlignedExtentsAndZerosBehindTheEnd)
{
    open(kLargeVolume);
    const std::size_t total = 5 * 1024 * 1024 + 1000;
    const std::vector<std::uint8_t> bytes = pattern(total);
    // The sizes mix pieces that end inside a RUB with one of exactly three RUBs and one that fills
    // the buffer, so that writes both start on and off RUB boundaries.
    put(bytes, {300000, 3 * kRub, 777777, kUnit});
    // write() only hands a buffer over; sizes and bytes on the volume are compared after this
    // wait.
    ASSERT_EQ(m_writer->writeSynchronize(), 0u);
    EXPECT_EQ(m_writer->getFileSize(), static_cast<std::int64_t>(total));
    EXPECT_EQ(m_writer->getFilePointer(), static_cast<std::int64_t>(total));

    // Rounds up to whole RUBs: 5243880 bytes need 81 RUBs, or 5308416 bytes, which leaves 64536
    // zeros behind the data.
    const std::int64_t end = (static_cast<std::int64_t>(total) + kRub - 1) / kRub * kRub;
    const std::string onDisc = raw();
    ASSERT_EQ(static_cast<std::int64_t>(onDisc.size()), end);
    EXPECT_EQ(onDisc.substr(total), std::string(end - total, '\0'));
    EXPECT_EQ(m_writer->getAllocatedSize(), end);
    const std::vector<UsbBlockArea> areas = m_writer->getallocatedAreas();
    ASSERT_FALSE(areas.empty());
    expectRubAligned(areas);
    expectRubAligned(driverExtents());
    EXPECT_EQ(disc_test::text(driverExtents()), disc_test::text(areas));

    // Asks for 10 bytes more than were written. Equality with bytes shows that reading stops at
    // the logical size although the physical file goes on with zeros.
    EXPECT_EQ(readBack(0, total + 10), bytes);
    // A read at the logical size gives nothing.
    std::uint8_t byte = 0;
    // Starts at 1 so that the 0 expected below must have been stored by read().
    std::uint32_t got = 1;
    EXPECT_EQ(m_writer->read(&byte, 1, &got), 0u);
    EXPECT_EQ(got, 0u);

    struct stat after {};
    // The mode is set before close() because the trim happens there.
    ASSERT_EQ(::chmod(m_path.c_str(), 0644), 0);
    ASSERT_EQ(m_writer->close(), 0u);
    EXPECT_EQ(raw(), std::string(bytes.begin(), bytes.end()));
    // The trim at close leaves the file's permissions as they were.
    ASSERT_EQ(::stat(m_path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0644u);
}

// A writer passes over what the process's other writers took since its reading on its own volume
// only: a writer open beside it on a copy of the volume takes blocks there, and this one takes the
// same blocks here.
TEST_F(UserDataWriterTest, AWriterPassesOverOnlyWhatWasTakenOnItsVolume)
{
    open(kLargeVolume);
    const std::string copy = m_parent + "/copy";
    // The copy is made before either writer has written, so both volumes offer the same free
    // blocks. F.BIN is copied along and is opened there by the second writer.
    ASSERT_EQ(std::system(("cp -a '" + m_root + "' '" + copy + "'").c_str()), 0);
    const std::string kesto = copy + "/KESTO/";
    auto other = std::make_shared<UserDataFileIOImpl>(std::wstring(kesto.begin(), kesto.end()),
                                                      UserDataFileIOImpl::WRITE_TYPE_USERDATA, false);
    ASSERT_EQ(other->setup(kUnit, 2, false, -1), 0u);
    auto otherFile = std::make_shared<RVFSFile>(RVFSFile::FS_TYPE_NRT);
    ASSERT_TRUE(otherFile->openFile((kesto + "USERDATA/F.BIN").c_str()));
    ASSERT_EQ(other->setFile(otherFile), 0u);
    const std::vector<std::uint8_t> bytes = pattern(3 * kRub);
    auto buffer = std::make_shared<BufferUserData>();
    buffer->setSize(static_cast<long long>(kUnit));
    std::size_t copied = 0;
    buffer->addData(bytes.data(), bytes.size(), copied);
    ASSERT_EQ(other->write(buffer), 0u);
    // The other writer finishes first, so its blocks are already taken when this one picks its
    // own. Were they counted across volumes, the extents compared below would differ.
    ASSERT_EQ(other->writeSynchronize(), 0u);

    put(bytes, {kUnit});
    ASSERT_EQ(m_writer->writeSynchronize(), 0u);
    EXPECT_EQ(disc_test::text(m_writer->getallocatedAreas()), disc_test::text(other->getallocatedAreas()));
    EXPECT_EQ(other->close(), 0u);
    EXPECT_EQ(m_writer->close(), 0u);
}

TEST_F(UserDataWriterTest, RewriteInsideTheFileKeepsTheRest)
{
    open(kLargeVolume);
    const std::vector<std::uint8_t> bytes = pattern(3 * kRub);
    put(bytes, {kUnit});
    const std::vector<std::uint8_t> patch(1000, 0x5A);
    // The patch covers bytes 65036 to 66035, the last 500 of the first RUB and the first 500 of
    // the second, so both RUBs must keep their other bytes. No writeSynchronize() comes between
    // the first write and this seek.
    ASSERT_EQ(m_writer->seek(kRub - 500), 0u);
    put(patch, {kUnit});
    ASSERT_EQ(m_writer->writeSynchronize(), 0u);
    std::vector<std::uint8_t> expected = bytes;
    std::copy(patch.begin(), patch.end(), expected.begin() + (kRub - 500));
    EXPECT_EQ(m_writer->getFileSize(), 3 * kRub);
    EXPECT_EQ(m_writer->getAllocatedSize(), 3 * kRub);
    EXPECT_EQ(readBack(0, 3 * kRub), expected);
    // A read across a RUB boundary takes both RUBs into its window.
    EXPECT_EQ(readBack(kRub - 6, 10),
              std::vector<std::uint8_t>(expected.begin() + kRub - 6, expected.begin() + kRub + 4));
}

TEST_F(UserDataWriterTest, SetEndOfFileShrinksWithZerosAndGrowsWithoutAllocating)
{
    open(kLargeVolume);
    const std::vector<std::uint8_t> bytes = pattern(3 * kRub);
    put(bytes, {kUnit});
    ASSERT_EQ(m_writer->writeSynchronize(), 0u);
    const std::vector<UsbBlockArea> before = m_writer->getallocatedAreas();
    // Three RUBs are 96 blocks, in one extent from block 0 of zone 1.
    ASSERT_EQ(disc_test::text(before), "{1,0,96}");

    // Shrink to 100 bytes into the second RUB: the rest of that RUB becomes zeros, the extents stay.
    ASSERT_EQ(m_writer->seek(kRub + 100), 0u);
    ASSERT_EQ(m_writer->setEndOfFile(), 0u);
    EXPECT_EQ(m_writer->getFileSize(), kRub + 100);
    EXPECT_EQ(disc_test::text(m_writer->getallocatedAreas()), disc_test::text(before));
    std::string onDisc = raw();
    ASSERT_EQ(static_cast<std::int64_t>(onDisc.size()), 3 * kRub);
    EXPECT_EQ(onDisc.substr(0, kRub + 100), std::string(bytes.begin(), bytes.begin() + kRub + 100));
    EXPECT_EQ(onDisc.substr(kRub + 100), std::string(2 * kRub - 100, '\0'));
    // Four RUBs are asked for but 65636 bytes come back: the new logical size limits the read, not
    // the three RUBs still allocated.
    EXPECT_EQ(readBack(0, 4 * kRub).size(), static_cast<std::size_t>(kRub + 100));

    // Grow past the allocation: the new bytes read as zeros, nothing is reserved until close.
    const std::int64_t grown = 5 * kRub + 7;
    ASSERT_EQ(m_writer->seek(grown), 0u);
    ASSERT_EQ(m_writer->setEndOfFile(), 0u);
    EXPECT_EQ(m_writer->getFileSize(), grown);
    EXPECT_EQ(m_writer->getAllocatedSize(), 3 * kRub);
    // The read starts at 262144 and the file ends at 327687, so 65543 bytes come back, all from a
    // range with no extents yet.
    EXPECT_EQ(readBack(4 * kRub, 2 * kRub), std::vector<std::uint8_t>(kRub + 7, 0));

    ASSERT_EQ(m_writer->close(), 0u);
    onDisc = raw();
    EXPECT_EQ(static_cast<std::int64_t>(onDisc.size()), grown);
    expectRubAligned(driverExtents());
    // The bytes cut off by the shrink must not reappear after growing: everything from 65636 to
    // the new end is zero.
    EXPECT_EQ(onDisc.substr(kRub + 100), std::string(grown - kRub - 100, '\0'));
}

TEST_F(UserDataWriterTest, VolumeFullMidWriteEndsInNoSpace)
{
    // Five free RUBs right after an earlier user-data write of a writer still on the volume.
    make({"zones=2", "zone1_blocks=1184"});
    auto volume = std::make_shared<RVFSVolume>();
    volume->openVolume(m_root.c_str());
    const auto earlier = USBManager::factory(volume, USBManager::MODE_USERDATA);
    // The earlier area ends at block 1024, and 1184 - 1024 = 160 blocks make the five RUBs. It is
    // recorded before open() so that the new writer finds it, and earlier is held until the test
    // ends.
    earlier->upadateLastUserDataComponentWriteArea({1, 992, 32});
    open({"zones=2", "zone1_blocks=1184"});
    const std::vector<std::uint8_t> bytes = pattern(200000);
    put(bytes, {kUnit});
    ASSERT_EQ(m_writer->writeSynchronize(), 0u);
    // The first 200000 bytes take four of the five RUBs. Growing to 400000 bytes needs seven.
    // write() inside put() still returns 0; the failure comes out at the next writeSynchronize().
    put(bytes, {kUnit});
    EXPECT_EQ(m_writer->writeSynchronize(), kNoSpace);
    EXPECT_EQ(m_writer->getLastManagerError(), kNoSpace);
    // Sticky: every later synchronised call reports it.
    EXPECT_EQ(m_writer->flush(m_buffers[2]), kNoSpace);
    EXPECT_EQ(m_writer->setEndOfFile(), kNoSpace);
    // The first piece stays as written, in blocks of the volume only.
    const std::string onDisc = raw();
    EXPECT_EQ(onDisc.substr(0, 200000), std::string(bytes.begin(), bytes.end()));
    for (const UsbBlockArea& area : driverExtents()) {
        EXPECT_EQ(area.m_zoneId, 1u);
        EXPECT_GE(area.m_startBlock, 1024u);
        EXPECT_LE(area.m_startBlock + area.m_numBlocks, 1184u);
    }
}

TEST_F(UserDataWriterTest, WriteOnceMetadataFileIsWrittenOnTheCallersThreadAlongTheTrack)
{
    open({"zones=2", "zone1_blocks=4096", "medium_type=210"}, UserDataFileIOImpl::WRITE_TYPE_RMEDIAFILE);
    EXPECT_TRUE(m_writer->needVerifyRange());
    const std::vector<std::uint8_t> bytes = pattern(100000);
    std::size_t copied = 0;
    m_buffers[0]->addData(bytes.data(), bytes.size(), copied);
    ASSERT_EQ(m_writer->flush(m_buffers[0]), 0u);
    // The buffer is free as soon as flush() returns, with no writeSynchronize() in between.
    EXPECT_FALSE(m_buffers[0]->isUsed());
    // Rewriting the second RUB moves it onto new blocks further along the track.
    const std::vector<std::uint8_t> patch(10, 0x77);
    ASSERT_EQ(m_writer->seek(kRub + 5), 0u);
    m_buffers[1]->addData(patch.data(), patch.size(), copied);
    ASSERT_EQ(m_writer->flush(m_buffers[1]), 0u);
    std::vector<std::uint8_t> expected = bytes;
    std::copy(patch.begin(), patch.end(), expected.begin() + kRub + 5);
    EXPECT_EQ(readBack(0, bytes.size()), expected);
    // 100000 bytes first took two RUBs, blocks 0 to 63. The patch replaces the second RUB's blocks
    // 32 to 63 with 64 to 95, while the first RUB stays where it was.
    EXPECT_EQ(disc_test::text(m_writer->getallocatedAreas()), "{1,0,32}{1,64,32}");
    EXPECT_EQ(disc_test::text(driverExtents()), "{1,0,32}{1,64,32}");
    ASSERT_EQ(m_writer->close(), 0u);
    EXPECT_EQ(raw(), std::string(expected.begin(), expected.end()));
}

TEST_F(UserDataWriterTest, AllocatedAreaOfARangeIsCutFromTheFilesExtents)
{
    open(kLargeVolume);
    // An existing file of 110 RUBs in a 100-RUB extent and a 10-RUB one, its blocks given before
    // its bytes.
    const std::string path = file("KESTO/USERDATA/G.BIN", 0);
    ASSERT_EQ(add(path, {1, 0, 3200}), 0);
    ASSERT_EQ(add(path, {1, 6400, 320}), 0);
    file("KESTO/USERDATA/G.BIN", 110 * kRub);
    auto existing = std::make_shared<RVFSFile>(RVFSFile::FS_TYPE_NRT);
    ASSERT_TRUE(existing->openFile(path.c_str()));
    // Replaces the empty F.BIN given in open(); the writer must take size and extents from the
    // file as it stands.
    ASSERT_EQ(m_writer->setFile(existing), 0u);
    EXPECT_EQ(m_writer->getFileSize(), 110 * kRub);
    EXPECT_EQ(m_writer->getAllocatedSize(), 110 * kRub);

    struct Case {
        std::int64_t start, size;
        const char* pieces;
    } const cases[] = {
        {60 * kRub, 50 * kRub, "{1,1920,1280}{1,6400,320}"},
        {60 * kRub, 10 * kRub + 1, "{1,1920,321}"},
        {60 * kRub, 45 * kRub, "{1,1920,1280}{1,6400,160}"},
        {100 * kRub + 2048, kRub, "{1,6401,32}"},
        {110 * kRub, kRub, ""},
    };
    for (const Case& c : cases) {
        std::vector<UsbBlockArea> out;
        m_writer->getAllocatedArea(c.start, c.size, out);
        EXPECT_EQ(disc_test::text(out), c.pieces) << c.start << "+" << c.size;
    }
    existing->doCloseFile();
}

TEST_F(UserDataWriterTest, FarSeekIsRefusedWithoutAllocation)
{
    open(kLargeVolume);
    // seek() accepts a position far beyond the volume; the refusal comes only when the end of file
    // is moved there or data is written.
    ASSERT_EQ(m_writer->seek(std::int64_t{1} << 62), 0u);
    EXPECT_EQ(m_writer->setEndOfFile(), kNoSpace);
    EXPECT_EQ(m_writer->getFileSize(), 0);
    EXPECT_EQ(m_writer->seek(-1), 0x82000001u);
    // The refused setEndOfFile() does not stick: this seek and the write() in put() still return
    // 0, and only writeSynchronize() reports the lack of space for the new bytes.
    ASSERT_EQ(m_writer->seek(std::int64_t{1} << 62), 0u);
    const std::vector<std::uint8_t> bytes = pattern(10);
    put(bytes, {kUnit});
    EXPECT_EQ(m_writer->writeSynchronize(), kNoSpace);
    EXPECT_TRUE(m_writer->getallocatedAreas().empty());
    EXPECT_TRUE(driverExtents().empty());
    EXPECT_EQ(raw().size(), 0u);
}

TEST_F(UserDataWriterTest, SetupRefusesAFullWriteOnceDiscAndARefusedDirtyMark)
{
    using Type = UserDataFileIOImpl::WRITE_TYPE;
    // Each case gives the volume settings, the type of writer and the result setup() must return;
    // no file is handed to the writer.
    const struct {
        std::vector<std::string> settings;
        Type type;
        KQE_RESULT result;
    } cases[] = {
        // 32 blocks, all kept while the logical volume is closed.
        {{"zones=2", "zone1_blocks=32", "medium_type=210"}, UserDataFileIOImpl::WRITE_TYPE_USERDATA, kNoSpace},
        {{"zones=2", "zone1_blocks=32", "medium_type=210"}, UserDataFileIOImpl::WRITE_TYPE_RMEDIAFILE, kNoSpace},
        {{"zones=2", "zone1_blocks=4096", "medium_type=210", "fail=MARK_VOLUME_DIRTY:EIO"},
         UserDataFileIOImpl::WRITE_TYPE_USERDATA, kDirtyRefused},
        {{"zones=2", "zone1_blocks=4096", "medium_type=210", "fail=MARK_VOLUME_DIRTY:EIO"},
         UserDataFileIOImpl::WRITE_TYPE_GENERAL, kDirtyRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.back() + ", type " + std::to_string(c.type));
        // SetUp() runs once per test, but every round makes a new volume, so the process state is
        // cleared here as well.
        USBManager::resetProcessState();
        RvfsCtrlVolume::resetProcessState();
        make(c.settings);
        const std::string kesto = m_root + "/KESTO/";
        file("KESTO/USERDATA/F.BIN", 0);
        UserDataFileIOImpl writer(std::wstring(kesto.begin(), kesto.end()), c.type, false);
        EXPECT_EQ(writer.setup(kUnit, 2, false, -1), c.result);
    }
}

TEST_F(UserDataWriterTest, AMetadataFileWriterNeverMarksTheVolumeDirty)
{
    // On a write-once medium a user-data file marks the volume dirty at setup, a metadata file never.
    const std::vector<std::string> writeOnce = {"zones=2", "zone1_blocks=4096", "medium_type=210"};
    open(writeOnce);
    EXPECT_EQ(dirtyFlag(), "1");
    // The first writer is released before open() makes the next volume.
    m_writer.reset();
    std::vector<std::string> refusing = writeOnce;
    // With this setting an attempt to mark the volume dirty fails, so the zero results of setup,
    // flush, setEndOfFile and close below back up the flag check at the end.
    refusing.push_back("fail=MARK_VOLUME_DIRTY:EIO");
    open(refusing, UserDataFileIOImpl::WRITE_TYPE_RMEDIAFILE);
    const std::vector<std::uint8_t> bytes = pattern(100000);
    std::size_t copied = 0;
    m_buffers[0]->addData(bytes.data(), bytes.size(), copied);
    ASSERT_EQ(m_writer->flush(m_buffers[0]), 0u);
    ASSERT_EQ(m_writer->seek(100), 0u);
    ASSERT_EQ(m_writer->setEndOfFile(), 0u);
    EXPECT_EQ(m_writer->close(), 0u);
    EXPECT_EQ(dirtyFlag(), "0");
    EXPECT_EQ(raw(), std::string(bytes.begin(), bytes.begin() + 100));
}

TEST_F(UserDataWriterTest, CloseReportsAttributesItCannotReadOrChange)
{
    // Unless the physical size already is the logical one, close trims the file under changed
    // attributes.
    const struct {
        const char* name;
        std::size_t bytes;
        bool removed;  // else the file cannot change its permission bits
        KQE_RESULT result;
    } cases[] = {
        {"removed", 1000, true, 0x8200002b},
        {"immutable", 1000, false, 0x8200002c},
        {"immutable, nothing to trim", kRub, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_writer.reset();
        open(kLargeVolume);
        const std::vector<std::uint8_t> bytes = pattern(c.bytes);
        put(bytes, {kUnit});
        ASSERT_EQ(m_writer->writeSynchronize(), 0u);
        // Checks the premise of the case: the physical and logical sizes agree exactly where
        // close() is expected to succeed.
        ASSERT_EQ(static_cast<std::int64_t>(raw().size()) == m_writer->getFileSize(), c.result == 0);
        if (c.removed) {
            ASSERT_EQ(::unlink(m_path.c_str()), 0);
        } else if (!test_flags::setImmutable(m_path, true)) {
            // Skipping ends the whole test, including the cases after this one.
            GTEST_SKIP() << "the immutable flag cannot be set here";
        }
        EXPECT_EQ(m_writer->close(), c.result);
        if (!c.removed) {
            // The flag is taken off again so that the file can be changed and removed afterwards.
            EXPECT_TRUE(test_flags::setImmutable(m_path, false));
            // Both immutable cases end with one full RUB, the first because the trim was refused
            // and the second because the file already had its logical size.
            EXPECT_EQ(raw().size(), static_cast<std::size_t>(kRub));
        }
    }
}

} // namespace
