// Disc volume and file access over emulated volumes and over test drivers: free areas from the
// bitmaps, extents of files, hostile driver answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <string>
#include <vector>

#include <platform/fsctl.h>

#include "AnnulusFileIO/RVFSFile.h"
#include "AnnulusFileIO/RVFSVolume.h"
#include "emulated_volume.h"
#include "NALOKQE/OSKOWriterLastError.h"

namespace {

using AnnulusFileIO::RVFSFile;
using AnnulusFileIO::RVFSVolume;
using AnnulusFileIO::SpaceBitmapWrapper;
using AnnulusFileIO::UsbBlockArea;

using disc_test::text;
using DiscAccessTest = disc_test::EmulatedVolumeTest;

// The expected lists use text(), which writes each area as {zone,start,count}. One volume object
// serves the whole test while files are added and removed beneath it and make() lays down new
// settings, so each query has to reflect the volume as it stands then.
TEST_F(DiscAccessTest, FreeAreasFollowTheSearchOrder)
{
    // The zone count includes zone 0, so 3 gives the two data zones 1 and 2. With "zones=2"
    // further down, zone 2 no longer exists.
    make({"zones=3", "zone1_blocks=1000", "zone2_blocks=500"});
    RVFSVolume volume;
    // The path lies two folders below the root and make() does not create those folders. The
    // volume root still has to be found from it.
    volume.openVolume((m_root + "/KESTO/CLPR").c_str());
    ASSERT_EQ(volume.getVolumePath(), m_root);

    // A fresh volume is free from end to end.
    std::vector<UsbBlockArea> areas;
    ASSERT_TRUE(volume.getUnAllocatedSpace(0, 1, areas));
    EXPECT_EQ(text(areas), "{1,0,1000}{2,0,500}");

    const std::string a = file("a.bin", 0);
    // Takes blocks 40 to 49 of zone 1. A free area starts on a multiple of 32 whose 32 blocks are
    // all free, so the free blocks 50 to 63 are not listed: the area from 0 stops at 40 and the
    // next begins at 64.
    ASSERT_EQ(add(a, {1, 40, 10}), 0);
    struct Row {
        // The block to search from. For 100 the search starts at 128 and lists 1000 - 128 = 872
        // blocks. After the wrap, the area at 64 is cut at 100, which leaves 36. For 999 the
        // rounded start would be 1024, past the zone's 1000 blocks, so nothing of zone 1 comes
        // first.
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
        // Emptied before each query so that the text compared below holds this row's areas alone.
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
    // The new settings give no size for zone 1. The 32768 blocks expected below are what the
    // emulated volume uses in that case.
    areas.clear();
    ASSERT_TRUE(volume.getUnAllocatedSpace(0, 1, areas));
    EXPECT_EQ(text(areas), "{1,0,32768}");
    EXPECT_FALSE(volume.getUnAllocatedSpace(0, 2, areas));
    RVFSVolume closed;
    EXPECT_FALSE(closed.getUnAllocatedSpace(0, 1, areas));
}

TEST_F(DiscAccessTest, ManagementUnitsAreTakenAndGivenBack)
{
    // 4096 blocks of zone 0 make 4096 / 32 = 128 units, unit n starting at block 32 * n.
    make({"zone0_blocks=4096"});
    RVFSVolume volume;
    volume.setVolumePath((m_root + "/KESTO").c_str());
    std::vector<RVFSVolume::RubInfo> units;
    ASSERT_TRUE(volume.getUnAllocatedSpace(units));
    ASSERT_EQ(units.size(), 4096u / 32);
    EXPECT_EQ(units[2].startBlock, 64u);
    EXPECT_EQ(units[2].numBlocks, 32u);

    const std::string index = file("INDEX.XML", 100);
    // The five blocks 64 to 68 lie inside unit 2. A unit with a block in use is dropped whole, so
    // 127 remain and the entry at index 2 becomes the unit that starts at 96.
    ASSERT_EQ(add(index, {0, 64, 5}), 0);
    units.clear();
    ASSERT_TRUE(volume.getUnAllocatedSpace(units));
    ASSERT_EQ(units.size(), 4096u / 32 - 1);
    EXPECT_EQ(units[2].startBlock, 96u);

    ASSERT_EQ(std::remove(index.c_str()), 0);
    units.clear();
    ASSERT_TRUE(volume.getUnAllocatedSpace(units));
    EXPECT_EQ(units.size(), 4096u / 32);

    // The setting makes the emulated driver fail this one request with EIO, which must come
    // through getLastError() unchanged.
    make({"fail=GET_UNALLOCATED_SPACE_BITMAP:EIO"});
    EXPECT_FALSE(volume.getUnAllocatedSpace(units));
    EXPECT_EQ(volume.getLastError(), static_cast<std::uint64_t>(EIO));
}

TEST_F(DiscAccessTest, FileCallsAndExtents)
{
    make({"zone0_blocks=4096"});
    const std::string path = m_root + "/KESTO/INDEX.XML";
    // make() creates the root and its settings folder but not KESTO, so the folder has to exist
    // before the file is created in it.
    std::system(("mkdir -p '" + m_root + "/KESTO'").c_str());
    RVFSFile file(RVFSFile::FS_TYPE_NRT);
    int offset = -1, count = -1;
    EXPECT_FALSE(file.getFileAllocation(offset, count)); // nothing open
    // Widening the path character by character is right for ASCII paths, which the temporary
    // folder and the names used here are.
    ASSERT_TRUE(file.createFile(std::wstring(path.begin(), path.end()).c_str()));
    EXPECT_EQ(file.getFileName(), "INDEX.XML");
    // A file made with createFile() starts with a count of 0, whereas openFile() on a real-time
    // file in the next test gives 1.
    EXPECT_EQ(file.getRefCount(), 0);
    ASSERT_TRUE(file.addFileAllocation(64, 5));
    ASSERT_TRUE(file.addFileAllocation(200, 2));
    // Block 66 lies inside 64 to 68, which the file already holds. The refused call must leave no
    // trace: the list below still has two extents.
    EXPECT_FALSE(file.addFileAllocation(66, 1)); // over its own first extent
    std::vector<UsbBlockArea> areas;
    ASSERT_TRUE(file.getFileAllocationAll(areas));
    EXPECT_EQ(text(areas), "{0,64,5}{0,200,2}");
    // This form reports a single extent, the first one, and carries no zone.
    ASSERT_TRUE(file.getFileAllocation(offset, count));
    EXPECT_EQ(offset, 64);
    EXPECT_EQ(count, 5);

    // The size goes both ways: bytes to write on the way in, bytes written on the way out. A
    // failed write sets it to 0, as the next test checks.
    long long size = 10;
    ASSERT_TRUE(file.writeFile(reinterpret_cast<const std::uint8_t*>("0123456789"), size));
    EXPECT_EQ(size, 10);
    EXPECT_EQ(file.getFilePointer(), 10);
    ASSERT_TRUE(file.seek(4));
    // Cuts the file at the current pointer, so the seek must come first: with the pointer at 4,
    // ten bytes become four.
    ASSERT_TRUE(file.setEndOfFile());
    EXPECT_EQ(file.getFileSize(), 4);
    // The rollback shortens the file as well: its size goes from 4 to 2, which is why the read
    // below gets "01" although the buffer has room for 8 bytes.
    ASSERT_TRUE(file.rollbackFilePointer(2));
    ASSERT_TRUE(file.getFileSize(size));
    EXPECT_EQ(size, 2);
    ASSERT_TRUE(file.seek(0));
    char buffer[8] = {};
    long long read = 0;
    ASSERT_TRUE(file.readFile(buffer, sizeof buffer, read));
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(read)), "01");
    EXPECT_EQ(file.getFileType(), 1u);

    // 2021-01-01T00:00:00Z as a Windows file time; 0 keeps the access time.
    struct stat before;
    // Taken after the read above, since reading can itself move the access time.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // A file time counts 100 ns steps from 1601. 132539328000000000 / 10000000 = 13253932800
    // seconds, less the 11644473600 seconds between 1601 and 1970, gives 1609459200. The third
    // argument is the modification time.
    ASSERT_TRUE(file.setFileTime(0, 0, 132539328000000000LL));
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, 1609459200);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);

    // Deleting the file gives its blocks back.
    file.doCloseFile();
    ASSERT_EQ(std::remove(path.c_str()), 0);
    RVFSVolume volume;
    // The path names the file just deleted. The volume must be found from it all the same.
    volume.setVolumePath(path.c_str());
    std::vector<RVFSVolume::RubInfo> units;
    ASSERT_TRUE(volume.getUnAllocatedSpace(units));
    // All 128 units are free again, so both extents, at 64 and at 200, went with the file.
    EXPECT_EQ(units.size(), 4096u / 32);
}

TEST_F(DiscAccessTest, OpenModesAndFailures)
{
    make({});
    const std::string path = file("C0001V01.MXF", 4096);
    const std::wstring wide(path.begin(), path.end());
    // A real-time file opens read-only and counts its opener.
    RVFSFile reader(RVFSFile::FS_TYPE_RT);
    ASSERT_TRUE(reader.openFile(path.c_str()));
    EXPECT_EQ(reader.getRefCount(), 1);
    long long size = 1;
    EXPECT_FALSE(reader.writeFile(reinterpret_cast<const std::uint8_t*>("x"), size));
    EXPECT_EQ(size, 0);
    // EBADF is the system's answer to a write on a descriptor opened for reading.
    EXPECT_EQ(reader.getLastError(), static_cast<std::uint64_t>(EBADF));
    // The count goes from 1 to 2, so the first closeFile() merely gives one reference back and the
    // second one closes the file.
    reader.addRef();
    reader.closeFile();
    EXPECT_TRUE(reader.isOpen());
    reader.closeFile();
    EXPECT_FALSE(reader.isOpen());

    // Extended create: create-new refuses an existing file; without sharing a second opener fails.
    RVFSFile exclusive(true, RVFSFile::FS_TYPE_RT);
    EXPECT_FALSE(exclusive.createFile(wide.c_str(), 0xC0000000, 0, nullptr, 1, 0, nullptr));
    EXPECT_EQ(exclusive.getLastError(), static_cast<std::uint64_t>(EEXIST));
    // Disposition 4 opens the file that create-new has just refused. The object stays open to the
    // end of the test and is the holder the next two opens meet.
    ASSERT_TRUE(exclusive.createFile(wide.c_str(), 0xC0000000, 0, nullptr, 4, 0x20000000, nullptr));
    RVFSFile second(true, RVFSFile::FS_TYPE_RT);
    EXPECT_FALSE(second.createFile(wide.c_str(), 0x80000000, 0, nullptr, 3, 0, nullptr));
    EXPECT_EQ(second.getLastError(), static_cast<std::uint64_t>(EWOULDBLOCK));
    // The same open with share 1 goes through while the holder is still open, so the refusal above
    // comes from the second opener asking for share 0 itself.
    EXPECT_TRUE(second.createFile(wide.c_str(), 0x80000000, 1, nullptr, 3, 0, nullptr));

    // A missing file, and a full device: size 0 and false.
    RVFSFile missing(RVFSFile::FS_TYPE_NRT);
    EXPECT_FALSE(missing.openFile((m_root + "/none").c_str()));
    EXPECT_EQ(missing.getLastError(), static_cast<std::uint64_t>(ENOENT));
    // With nothing open the size is -1, which keeps it apart from an empty file's 0.
    EXPECT_EQ(missing.getFileSize(), -1);
    RVFSFile full(RVFSFile::FS_TYPE_NRT);
    // On Linux /dev/full opens normally and fails writes with ENOSPC, which gives a full device
    // without filling one. It is a character device, hence type 2 below where a regular file gives
    // 1.
    ASSERT_TRUE(full.openFile("/dev/full"));
    size = 3;
    EXPECT_FALSE(full.writeFile(reinterpret_cast<const std::uint8_t*>("abc"), size));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(full.getFileType(), 2u);
}

// A FIFO in place of a file is refused at once by every open of an existing file (none waits for
// the other end), and a socket likewise; a new file takes its place, never opening it.
TEST_F(DiscAccessTest, AFifoOrSocketInPlaceOfAFileIsRefusedWithoutWaiting)
{
    make({});
    const std::string fifo = m_root + "/~INDEX.XML";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::wstring wide(fifo.begin(), fifo.end());
    ::alarm(300); // a wait ends the run here (far above the slowest run)
    // A plain open of a FIFO for reading waits for a writer, and one for writing waits for a
    // reader. An open that waited would hang the test, so the alarm's signal ends the process
    // instead.
    RVFSFile rt(RVFSFile::FS_TYPE_RT);
    EXPECT_FALSE(rt.openFile(fifo.c_str()));
    RVFSFile nrt(RVFSFile::FS_TYPE_NRT);
    EXPECT_FALSE(nrt.openFile(fifo.c_str()));
    // Reading, writing and both are tried separately because a FIFO treats them differently: on
    // Linux an open for both does not wait, while the other two do.
    for (const std::uint32_t access : {0x80000000u, 0x40000000u, 0xC0000000u}) {
        RVFSFile extended(true, RVFSFile::FS_TYPE_NRT);
        EXPECT_FALSE(extended.createFile(wide.c_str(), access, 1, nullptr, 4, 0, nullptr)) << access;
    }
    EXPECT_EQ(nrt.getLastError(), static_cast<std::uint64_t>(EINVAL));
    struct stat info {};
    // lstat() looks at the entry itself. The FIFO must still be there, since disposition 4 may
    // create a file but must not replace what it refused.
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // Both objects have just failed to open the FIFO and are used again, so a failed open must not
    // keep a later createFile() from working.
    for (RVFSFile* created : {&rt, &nrt}) {
        ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
        // The first pass leaves a regular file in the FIFO's place, so the FIFO is put back for
        // the second object.
        if (!S_ISFIFO(info.st_mode)) {
            ::unlink(fifo.c_str());
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        }
        EXPECT_TRUE(created->createFile(fifo.c_str()));
        ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0);
        created->closeFile();
    }
    ::alarm(0);
}

// A bitmap of bits given as 32-bit words.
TEST_F(DiscAccessTest, DispositionsCreateOpenAndEmptyAsWin32Does)
{
    make({});
    // Size -1: the file is absent afterwards.
    const struct Row {
        // The rows fix what each value does. 1 creates and refuses an existing file, 2 creates or
        // empties, 3 opens an existing file, 4 opens or creates, and 5 empties an existing file
        // and fails if there is none.
        std::uint32_t disposition;
        bool exists;
        bool opens;
        int error;
        long long size;
    } rows[] = {
        {1, false, true, 0, 0},       {1, true, false, EEXIST, 5},
        {2, false, true, 0, 0},       {2, true, true, 0, 0},
        {3, false, false, ENOENT, -1}, {3, true, true, 0, 5},
        {4, false, true, 0, 0},       {4, true, true, 0, 5},
        {5, false, false, ENOENT, -1}, {5, true, true, 0, 0},
    };
    for (const Row& row : rows) {
        const std::string name = "D" + std::to_string(row.disposition) + (row.exists ? "E" : "M");
        SCOPED_TRACE(name);
        const std::string path = m_root + "/" + name;
        if (row.exists) {
            file(name, 5);
        }
        const std::wstring wide(path.begin(), path.end());
        // Share 0 takes a hold on the file and share 3 does not. Both must give the same result,
        // so emptying works with and without the hold.
        for (const std::uint32_t share : {0u, 3u}) {
            RVFSFile target(true, RVFSFile::FS_TYPE_RT);
            EXPECT_EQ(target.createFile(wide.c_str(), 0xC0000000, share, nullptr, row.disposition, 0, nullptr),
                      row.opens);
            EXPECT_EQ(target.getLastError(), static_cast<std::uint64_t>(row.error));
            // Closed before the file is removed and made again, so that no hold or open descriptor
            // carries over into the next pass.
            target.closeFile();
            struct stat info {};
            EXPECT_EQ(::stat(path.c_str(), &info) == 0 ? info.st_size : -1, row.size);
            ::unlink(path.c_str());
            // The first pass may have emptied the file, so the second one gets five fresh bytes.
            if (row.exists) {
                file(name, 5);
            }
        }
    }

    // A refused opener leaves the holder's bytes; a read-only open does not empty the file.
    const std::string path = file("HELD", 5);
    const std::wstring wide(path.begin(), path.end());
    RVFSFile holder(true, RVFSFile::FS_TYPE_RT);
    ASSERT_TRUE(holder.createFile(wide.c_str(), 0xC0000000, 0, nullptr, 3, 0, nullptr));
    // Both dispositions would empty the file if they got through. The hold must therefore be
    // checked before the file is cut; the size of 5 at the end shows that it was.
    for (const std::uint32_t disposition : {2u, 5u}) {
        RVFSFile second(true, RVFSFile::FS_TYPE_RT);
        EXPECT_FALSE(second.createFile(wide.c_str(), 0xC0000000, 0, nullptr, disposition, 0, nullptr));
        EXPECT_EQ(second.getLastError(), static_cast<std::uint64_t>(EWOULDBLOCK));
    }
    holder.closeFile();
    RVFSFile reader(true, RVFSFile::FS_TYPE_RT);
    // Disposition 5 with read access alone succeeds but leaves the bytes, because emptying needs
    // write access.
    EXPECT_TRUE(reader.createFile(wide.c_str(), 0x80000000, 1, nullptr, 5, 0, nullptr));
    reader.closeFile();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 5);
}

struct Bitmap {
    // A bit count of 0 stands for all the bits of the words. A smaller count leaves the byte size
    // whole, so the last word can hold bits past the end.
    explicit Bitmap(const std::vector<std::uint32_t>& words, std::uint32_t bits = 0)
        : wrapper(1, bits ? bits : static_cast<std::uint32_t>(words.size() * 32),
                  static_cast<std::uint32_t>(words.size() * 4))
    {
        auto* data = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(wrapper.record()->Data));
        // Each word is stored lowest byte first, so bit n of the bitmap is block n counted from
        // the lowest bit. The word 0x0000FFFF becomes FF FF 00 00: its first 16 blocks are free.
        for (std::size_t i = 0; i < words.size(); ++i)
            for (int b = 0; b < 4; ++b)
                data[i * 4 + b] = static_cast<unsigned char>(words[i] >> (8 * b));
    }
    SpaceBitmapWrapper wrapper;
};

// An area can start only at a word with all 32 bits set, but it then runs on bit by bit to the
// first used block. In the fifth row block 0 is used, so blocks 1 to 31 are passed over; the area
// from 32 runs to 94, which is 63 blocks, because 95 is used, and the next one starts at 96.
TEST(FreeAreaSearchTest, AreasStartOnWholeFreeWords)
{
    struct Row {
        std::vector<std::uint32_t> words;
        // The start is rounded up to a whole word, so 1 becomes 32. An end of 0 means the end of
        // the bitmap; any other value cuts the last area, as 40 does in the fourth row.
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
    // 50 bits are one full word and 18 bits of the next, so the area ends at 50 although the word
    // goes on free. The zone in the result is the one passed to the search, here 2.
    std::vector<UsbBlockArea> areas;
    RVFSVolume::serchUnAllocatedSpaceFromBitmap(partial.wrapper, 0, 0, 2, areas);
    EXPECT_EQ(text(areas), "{2,0,50}");
}

// A test driver over a two-zone volume of 64 blocks per zone; bitmap answers are shaped by the test.
struct FakeDriver {
    std::uint32_t zoneCount = 2;
    // What the driver answers when it is asked for the sizes alone. The second pair of fields is
    // its answer once it has been handed a buffer.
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
            // Three entries are filled in whatever count is claimed, and the record is copied at
            // its own size. A claim of 40 zones is thus a false number, never a write past the
            // caller's record.
            for (std::uint32_t i = 0; i < 3; ++i)
                zones.Zones[i] = {i, 63};
            std::memcpy(record, &zones, sizeof zones);
            return 0;
        }
        if (request == platform::RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP) {
            ++bitmapRequests;
            platform::RVFS_SPACE_BITMAP bitmap;
            std::memcpy(&bitmap, record, sizeof bitmap);
            // A null Data asks for the sizes, anything else for the bits. The fill uses the
            // caller's ByteSize, so however large the sizes claimed afterwards, memory is written
            // only as far as the caller offered.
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
        // ENOTTY is the usual answer to a request a device does not know.
        errno = ENOTTY;
        return -1;
    }
};

class HostileDriverTest : public ::testing::Test {
protected:
    void install(FakeDriver& driver)
    {
        // The lambda refers to the caller's driver, so that object must live until the previous
        // driver is put back.
        m_previous = platform::setFsctlDriver([&driver](const char* p, std::uint32_t r, void* d, unsigned int o) {
            return driver(p, r, d, o);
        });
    }
    // Puts the driver back even if a failed assertion leaves the test early.
    void TearDown() override { platform::setFsctlDriver(m_previous); }
    platform::FsctlDriver m_previous;
};

TEST_F(HostileDriverTest, BitmapAnswersBeyondTheirZoneAreRefused)
{
    struct Row {
        std::uint32_t zones, bits, bytes, secondBits, secondBytes;
        bool ok;
        // Shows where the answer was refused: 0 at the zone list, 1 at the sizes, before a buffer
        // is passed, and 2 once the bits were read. In the last row one zone means zone 0 alone,
        // so the zone 1 asked for is missing.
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
        // This folder need not exist, since the installed driver ignores the path.
        volume.setVolumePath("/tmp/x/y");
        std::vector<UsbBlockArea> areas;
        EXPECT_EQ(volume.getUnAllocatedSpace(0, 1, areas), row.ok) << row.bits << " " << row.bytes;
        EXPECT_EQ(driver.bitmapRequests, row.requests) << row.bits << " " << row.bytes;
        EXPECT_EQ(text(areas), row.ok ? "{1,0,64}" : "");
        // Put back in each pass because the driver dies at the end of it. Otherwise the next
        // install() would save a lambda that refers to a dead object as the previous driver.
        platform::setFsctlDriver(m_previous);
    }
}

// A test driver answering extent requests: a first count, then a second list of its own length,
// written only as far as the caller said it had room for.
struct ExtentDriver {
    std::uint32_t firstCount = 0;
    std::uint32_t secondCount = 0;
    int requests = 0;

    int operator()(const char*, std::uint32_t request, void* record, unsigned int)
    {
        if (request != platform::RVFSCTL_GET_FILE_ALLOCATION) {
            errno = ENOTTY;
            return -1;
        }
        ++requests;
        platform::RVFS_SPACE_ENTRIES_BUFFER buffer;
        std::memcpy(&buffer, record, sizeof buffer);
        // A null list asks for the count alone, and the caller sizes its list from the answer.
        if (buffer.SpaceEntries == nullptr) {
            buffer.TotalSpaceCount = firstCount;
        } else {
            // Writes no more entries than the caller has room for, then claims its own count. With
            // 3 and 5, three entries are written and five are claimed, so a caller trusting the
            // second count would read past its list.
            for (std::uint32_t i = 0; i < std::min(buffer.TotalSpaceCount, secondCount); ++i)
                buffer.SpaceEntries[i] = platform::RVFS_SPACE_ENTRY{1, 32 * i, 32};
            buffer.TotalSpaceCount = secondCount;
        }
        std::memcpy(record, &buffer, sizeof buffer);
        return 0;
    }
};

TEST_F(HostileDriverTest, ExtentListsAreBoundedByTheFirstAnswer)
{
    // A count above 2^20 or of 0 ends after a single request: the first is refused before a list
    // is sized, the second succeeds with nothing to fetch.
    struct Row {
        std::uint32_t first, second;
        bool ok;
        int requests;
        std::size_t extents;
    } const rows[] = {
        {3, 3, true, 2, 3},
        {3, 2, true, 2, 2},                 // shrank: read to its count
        {3, 5, false, 2, 0},                // grew: refused
        {(1u << 20) + 1, 5, false, 1, 0},   // too many to size
        {0xFFFFFFFF, 5, false, 1, 0},
        {0, 0, true, 1, 0},
    };
    for (const Row& row : rows) {
        ExtentDriver driver{row.first, row.second};
        m_previous = platform::setFsctlDriver([&driver](const char* p, std::uint32_t r, void* d, unsigned int o) {
            return driver(p, r, d, o);
        });
        // Set to 0 for each row, so that an error left by a refused row does not show up in the
        // next one.
        OSKOWriterLastError::lastError.reset(new int(0));
        RVFSFile file(RVFSFile::FS_TYPE_RT);
        std::vector<UsbBlockArea> areas;
        EXPECT_EQ(file.getFileAllocationAll(areas), row.ok) << row.first << " " << row.second;
        EXPECT_EQ(driver.requests, row.requests) << row.first;
        // A refused list yields no extents at all, not even the three entries the driver did write
        // in the row that grew.
        EXPECT_EQ(areas.size(), row.extents) << row.first;
        // The shared last error must be set exactly when the call fails, and stay 0 when it
        // succeeds.
        EXPECT_EQ(*OSKOWriterLastError::lastError.get() != 0, !row.ok) << row.first;
        platform::setFsctlDriver(m_previous);
    }
}

} // namespace
