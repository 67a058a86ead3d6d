// Reader-writers of real files: the plain reader, and the reserve-read reader over a fake disc
// driver, over the emulated driver the library installs, and outside a disc volume.
#include <OSKOCOREAPI/LogFileManager.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOLastErrorManager.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/RealReaderWriter.h>
#include <OSKOCOREAPI/SDKException.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <platform/fsctl.h>
#include <platform/plist.h>

using namespace OSKOCORE;

namespace {

// Debug lines are part of what these tests check: LogLevel 2 before the logger is made.
const std::string& settingsPath()
{
    // The process id keeps test runs going on at the same time from sharing one settings file.
    static const std::string path = "/tmp/oskocore_file_test_" + std::to_string(getpid()) + ".plist";
    return path;
}

// Initialized before main runs the tests, so the variable is set before a test can make the
// logger. The stream is a temporary and has closed the file by the end of its statement. The exit
// handler is registered after the path string was built, so it runs before that string is
// destroyed.
const bool settingsWritten = [] {
    std::ofstream(settingsPath()) << "<plist><dict><key>LogLevel</key><integer>2</integer></dict></plist>";
    setenv(platform::kSettingsPathVariable, settingsPath().c_str(), 1);
    std::atexit([] { std::remove(settingsPath().c_str()); });
    return true;
}();

struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    // Counts the lines that contain the part, not its occurrences. The mutex is the one the logger
    // callback holds while it adds a line.
    std::size_t count(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

// A file in a directory of its own. The directory matters to the reserve-read tests: for a path
// such as /tmp/v/f the volume root is /tmp/v, so the root the driver is given must equal dir.
struct TempFile {
    std::string dir, path;
    std::wstring wide;
    std::vector<unsigned char> bytes;
    explicit TempFile(std::size_t size)
    {
        // mkdtemp replaces the X characters in place, so the name must be a writable array and not
        // a literal.
        char name[] = "/tmp/oskocore_rr_XXXXXX";
        dir = mkdtemp(name);
        path = dir + "/KESTO_C0001S01.MXF";
        wide.assign(path.begin(), path.end());
        // The second term keeps the pattern from repeating every 256 bytes, so that a block read
        // from the wrong place shows. Byte 0 is 0, while byte 2048 is 14336 + 8, which is 8 after
        // the cast.
        for (std::size_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<unsigned char>(i * 7 + i / 251));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    ~TempFile()
    {
        // rmdir takes only an empty directory, so the file has to go first.
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

// A disc driver with fixed extents that records the reserve-read requests.
struct FakeDriver {
    std::vector<platform::RVFS_SPACE_ENTRY> extents;
    std::uint32_t claimedCount = 0; // when not 0, the count the first answer claims
    std::vector<std::size_t> reserved; // batch sizes
    int closes = 0;
    std::string root;

    // Consecutive extents of the given block counts; answers the blocks in all.
    std::uint32_t addExtents(const std::vector<std::uint32_t>& blocks)
    {
        // Each start is 100 plus the blocks placed before it: counts 1, 2, 1 give the starts 100,
        // 101 and 103, and the answer 4.
        std::uint32_t total = 0;
        for (std::uint32_t b : blocks) {
            extents.push_back({1, 100 + total, b});
            total += b;
        }
        return total;
    }

    // The allocation is asked for in two steps: without an array the answer is the count, with one
    // it is the entries. A reserve request with a count of 0 gives the reservation back and is
    // counted in closes, not in reserved.
    int operator()(const char* path, std::uint32_t request, void* data, unsigned int)
    {
        auto& record = *static_cast<platform::RVFS_SPACE_ENTRIES_BUFFER*>(data);
        if (request == platform::RVFSCTL_GET_FILE_ALLOCATION) {
            if (!record.SpaceEntries) {
                record.TotalSpaceCount = claimedCount ? claimedCount : static_cast<std::uint32_t>(extents.size());
                return 0;
            }
            // Taken before the count is overwritten, since on entry it is the capacity of the
            // caller's array. With room for 1 and 3 extents, one entry is copied and 3 is
            // answered.
            const std::size_t n = std::min<std::size_t>(record.TotalSpaceCount, extents.size());
            std::copy(extents.begin(), extents.begin() + n, record.SpaceEntries);
            record.TotalSpaceCount = static_cast<std::uint32_t>(extents.size()); // may exceed the array
            return 0;
        }
        if (request == platform::RVFS_RESERVE_READ_RANGE) {
            root = path;
            if (record.TotalSpaceCount == 0)
                ++closes;
            else
                reserved.push_back(record.TotalSpaceCount);
            return 0;
        }
        // The same error the reader meets for a file outside a disc volume.
        errno = ENOTTY;
        return -1;
    }
};

// Puts a fake driver in place for one scope and the former one back at its end. Declare the driver
// first, then the scope, then the reader: the reader's end may still send a close, which must
// reach a living fake.
class DriverScope {
public:
    explicit DriverScope(FakeDriver& driver)
    {
        // The fake is captured by reference, so that the requests are recorded in the test's own
        // object and not in a copy.
        m_previous = platform::setFsctlDriver([&driver](const char* p, std::uint32_t r, void* d, unsigned int o) {
            return driver(p, r, d, o);
        });
    }
    ~DriverScope() { platform::setFsctlDriver(m_previous); }

private:
    platform::FsctlDriver m_previous;
};

// Reads pieces until a Read answers a count of 0, which is how the end of the file is told; a
// short piece does not end the loop.
std::vector<unsigned char> readAll(RealReaderWriter& reader, std::uint32_t piece)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> buffer(piece);
    for (;;) {
        // Preset to a value other than 0, so that only Read itself can end the loop.
        std::uint32_t got = 0xFFFFFFFF;
        reader.Read(buffer.data(), piece, &got);
        if (got == 0)
            return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
}

template <typename F>
void expectError(F&& call, long code, const std::string& message)
{
    try {
        call();
        ADD_FAILURE() << "no throw: " << message;
    } catch (const SDKException& e) {
        EXPECT_EQ(e.error(), code) << e.what();
        // rfind from position 0 matches at the start of the text only. The file and line after the
        // @ are left open, as they change with the library's sources.
        EXPECT_EQ(std::string(e.what()).rfind(" (" + message + ") @", 0), 0u) << e.what();
    }
}

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OSKOLogger::setLoggerCallBack([this](std::string line) {
            std::lock_guard<std::mutex> lock(lines.mutex);
            lines.lines.push_back(std::move(line));
        });
    }
    // The callback holds this fixture's address, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { OSKOLogger::setLoggerCallBack(nullptr); }
    Lines lines;
};

// Overrides nothing, so that each call reaches the base class's own answer.
struct Base : GenericReaderWriter {
    Base() : GenericReaderWriter({}) {}
};

} // namespace

TEST(GenericReaderWriter, BaseOperations)
{
    Base base;
    // Close, GetFileType and getParent have harmless defaults; the data operations refuse, each
    // with its own name as the message.
    EXPECT_NO_THROW(base.Close());
    EXPECT_EQ(base.GetFileType(), 1u);
    EXPECT_EQ(base.getParent(), nullptr);
    char c = 0;
    expectError([&] { base.GetClipId(); }, OSKO_ERROR_UNSUPPORTED_OPERATION, "GetClipId");
    expectError([&] { base.GetFileSize(); }, OSKO_ERROR_UNSUPPORTED_OPERATION, "GetFileSize");
    expectError([&] { base.Read(&c, 1, nullptr); }, OSKO_ERROR_UNSUPPORTED_OPERATION, "Read");
    expectError([&] { base.Seek(0, nullptr, OSKO_WHENCE_BEGIN); }, OSKO_ERROR_UNSUPPORTED_OPERATION, "Seek");
    expectError([&] { base.Write(&c, 1, nullptr); }, OSKO_ERROR_UNSUPPORTED_OPERATION, "Write");
}

TEST(RealReaderWriter, ReadSeekWriteClose)
{
    TempFile file(5000);
    auto reader = RealReaderWriter::create(nullptr, file.wide, 0x80000000, 1, nullptr, 3, 0, nullptr);
    EXPECT_EQ(reader->GetFileSize(), 5000);
    EXPECT_EQ(reader->GetFileType(), 1u);
    // 5000 bytes in pieces of 777 are six full reads (4662 bytes), one of 338, and one that
    // answers 0.
    EXPECT_EQ(readAll(*reader, 777), file.bytes);
    std::int64_t position = -1;
    reader->Seek(0, &position, OSKO_WHENCE_END);
    EXPECT_EQ(position, 5000);
    // Starts at 7 to show that a read at the end of the file sets the count to 0 instead of
    // leaving it alone.
    std::uint32_t got = 7;
    unsigned char buffer[16];
    reader->Read(buffer, sizeof buffer, &got);
    EXPECT_EQ(got, 0u);
    // Ten bytes back from 5000 is 4990, so a request for 16 bytes gets the last 10.
    reader->Seek(-10, &position, OSKO_WHENCE_CURRENT);
    EXPECT_EQ(position, 4990);
    reader->Read(buffer, sizeof buffer, &got);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(buffer[0], file.bytes[4990]);

    std::uint32_t written = 99;
    reader->Write(buffer, sizeof buffer, &written);
    EXPECT_EQ(written, 99u); // nothing written, the count untouched
    expectError([&] { reader->Write(nullptr, 1, &written); }, OSKO_ERROR_INVALID_PARAMETER, "buffer");
    expectError([&] { reader->Read(nullptr, 1, &got); }, OSKO_ERROR_INVALID_PARAMETER, "buffer");
    // The cast makes a value outside the valid ones, which must be refused before it can select a
    // seek mode.
    expectError([&] { reader->Seek(0, nullptr, static_cast<OSKO_Whence>(3)); }, OSKO_ERROR_INVALID_PARAMETER,
                "invalid OSKO_Whence value");

    // Run in a thread of its own because the first error other than 0 wins: one left on the main
    // thread by an earlier test would hide EINVAL.
    std::thread([&] {
        expectError([&] { reader->Seek(-1, nullptr, OSKO_WHENCE_BEGIN); }, OSKO_ERROR_IO, "lseek");
        ASSERT_NE(OSKOReaderLastError::lastError.get(), nullptr);
        EXPECT_EQ(*OSKOReaderLastError::lastError, EINVAL);
    }).join();

    // From here on every operation refuses, a second Close included. GetFileType is the exception:
    // it answers 0xFFFFFFFF instead of throwing.
    reader->Close();
    expectError([&] { reader->Close(); }, OSKO_ERROR_INTERNAL, "invalid handle value");
    expectError([&] { reader->Read(buffer, 1, &got); }, OSKO_ERROR_INTERNAL, "invalid handle value");
    expectError([&] { reader->Seek(0, nullptr, OSKO_WHENCE_BEGIN); }, OSKO_ERROR_INTERNAL, "invalid handle value");
    expectError([&] { reader->Write(buffer, 1, nullptr); }, OSKO_ERROR_INTERNAL, "invalid handle value");
    expectError([&] { reader->GetFileSize(); }, OSKO_ERROR_INTERNAL, "invalid handle value");
    EXPECT_EQ(reader->GetFileType(), 0xFFFFFFFFu);

    expectError([&] { RealReaderWriter::createReader(nullptr, file.wide + L".missing", 0); }, OSKO_ERROR_IO,
                "open() failed");
}

TEST(RealReaderWriterRR, VolumeRoot)
{
    // The absolute paths here are cut after their second part; a relative path comes back whole.
    EXPECT_EQ(RealReaderWriterRR::path2volume("/Volumes/Disc/KESTO/CLPR"), "/Volumes/Disc");
    EXPECT_EQ(RealReaderWriterRR::path2volume("/Volumes/Disc"), "/Volumes/Disc");
    EXPECT_EQ(RealReaderWriterRR::path2volume("/tmp/v/f"), "/tmp/v");
    EXPECT_EQ(RealReaderWriterRR::path2volume("a/b"), "a/b");
}

// The first extent is never reserved; what follows it is, in batches of at most 8. Eleven extents
// leave ten, hence 8 and 2, and a single extent leaves none.
TEST_F(ReaderTest, OneExtentAndElevenExtentsReadInPieces)
{
    struct Row {
        const char* name;
        std::vector<std::uint32_t> blocks; // per extent
        std::size_t unusedTail; // bytes of the last extent past the end of the file
        std::vector<std::size_t> batches;
    } const rows[] = {
        // The lock is taken when the read reaches the end of the first extent.
        {"one extent", {3}, 0, {}},
        {"eleven extents", {1, 2, 1, 1, 3, 1, 1, 2, 1, 1, 2}, 100, {8, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeDriver driver;
        const std::uint32_t total = driver.addExtents(row.blocks);
        // The eleven extents hold 16 blocks, so with the unused tail the file has 32768 - 100 =
        // 32668 bytes and the last extent must not be read to its end.
        TempFile file(total * 2048 - row.unusedTail);
        DriverScope scope(driver);
        {
            auto reader = RealReaderWriterRR::createReader(nullptr, true, file.wide, 0);
            EXPECT_EQ(readAll(*reader, 1000), file.bytes);
            EXPECT_EQ(driver.reserved, row.batches);
            // Checked while the reader lives, because a close request records the root as well.
            EXPECT_EQ(driver.root, row.batches.empty() ? std::string() : file.dir);
            EXPECT_EQ(driver.closes, 0); // the reservation stays until the sequence ends

            // The first reader still owns the lock, so this one gets no reservation and must
            // deliver the same bytes without it.
            auto second = RealReaderWriterRR::createReader(nullptr, true, file.wide, 0);
            EXPECT_EQ(readAll(*second, 3000), file.bytes);
            // Once per batch that the second reader could not reserve.
            EXPECT_EQ(lines.count("Omit ReserveReadRange (RR tryLock failed)"), row.batches.size());
            EXPECT_EQ(driver.reserved, row.batches);
        }
        // One close for the reader that had the lock, also in the one-extent row, where no batch
        // was ever reserved. The second reader sends none.
        EXPECT_EQ(driver.closes, 1);
        // The fixture's lines outlive the row, so they are emptied to let the next row count from
        // 0.
        lines.lines.clear();
    }
}

TEST_F(ReaderTest, SeekLeavesAndRestartsTheSequence)
{
    FakeDriver driver;
    for (std::uint32_t i = 0; i < 4; ++i)
        driver.extents.push_back({1, i, 1});
    TempFile file(4 * 2048);
    DriverScope scope(driver);
    auto reader = RealReaderWriterRR::createReader(nullptr, true, file.wide, 0);
    std::vector<unsigned char> buffer(3000);
    std::uint32_t got = 0;
    reader->Read(buffer.data(), 3000, &got); // into the second extent: reserved
    EXPECT_EQ(driver.reserved, (std::vector<std::size_t>{3}));
    std::int64_t position = 0;
    // Offset 5000 lies in the third extent and is not where the last read stopped (3000). Reading
    // there ends the sequence and gives the reservation back.
    reader->Seek(5000, &position, OSKO_WHENCE_BEGIN);
    reader->Read(buffer.data(), 100, &got);
    EXPECT_EQ(got, 100u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, file.bytes.begin() + 5000));
    EXPECT_EQ(driver.closes, 1); // left the sequence
    EXPECT_EQ(lines.count("Omit Sequential Read (isSequentialRead = true, seekOffset = 5000"), 1u);
    // Going back to offset 0 starts a new sequence, so the same three extents are reserved a
    // second time.
    reader->Seek(0, &position, OSKO_WHENCE_BEGIN);
    EXPECT_EQ(readAll(*reader, 4096), file.bytes);
    EXPECT_EQ(driver.reserved, (std::vector<std::size_t>{3, 3}));
    std::uint32_t written = 5;
    reader->Write(buffer.data(), 1, &written);
    EXPECT_EQ(written, 5u);
}

// Reaching the last byte of the first extent is enough to try the lock; no byte of the second is
// needed. With 2048-byte blocks a read of 2000 does nothing yet, while one of 2048 reserves the
// other three extents. A one-extent file tries the lock too but has nothing to reserve.
TEST_F(ReaderTest, ReadEndingOnAnExtentBoundaryTakesTheNextExtentsAtOnce)
{
    struct Row {
        const char* name;
        std::vector<std::uint32_t> blocks; // per extent
        std::uint32_t firstRead;
        std::vector<std::size_t> reserved; // batches after the first Read
        std::size_t lockTries; // "hit second block" lines after the first Read
    } const rows[] = {
        {"ends inside the first extent", {1, 1, 1, 1}, 2000, {}, 0},
        {"ends on the first extent's end", {1, 1, 1, 1}, 2048, {3}, 1},
        {"ends on the end of a one-extent file", {1}, 2048, {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeDriver driver;
        const std::uint32_t total = driver.addExtents(row.blocks);
        TempFile file(total * 2048);
        DriverScope scope(driver);
        {
            auto reader = RealReaderWriterRR::createReader(nullptr, true, file.wide, 0);
            std::vector<unsigned char> buffer(row.firstRead);
            std::uint32_t got = 0;
            reader->Read(buffer.data(), row.firstRead, &got);
            EXPECT_EQ(got, row.firstRead);
            EXPECT_EQ(driver.reserved, row.reserved);
            EXPECT_EQ(lines.count("hit second block. do tryLock"), row.lockTries);
            // The rest of the file follows, and its end is still a count of 0.
            std::vector<unsigned char> all(buffer);
            // Continues from the reader's position, so the first piece and the rest together must
            // give the file without a gap or a repeat at the boundary.
            const std::vector<unsigned char> rest = readAll(*reader, 1000);
            all.insert(all.end(), rest.begin(), rest.end());
            EXPECT_EQ(all, file.bytes);
        }
        lines.lines.clear();
    }
}

// Whatever the driver answers, the file's bytes must come out complete. In the last row the one
// entry taken covers 2048 of the 6149 bytes, and the rest must still be read.
TEST_F(ReaderTest, DriverAnswersThatCannotBeUsed)
{
    struct Row {
        const char* name;
        std::uint32_t claimed;
        std::size_t extents;
    } const rows[] = {
        {"no extents", 0, 0},
        {"count beyond the limit", RealReaderWriterRR::kMaxExtents + 1, 2},
        {"second count larger than the first", 1, 3}, // only the first entry is taken
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeDriver driver;
        driver.claimedCount = row.claimed;
        for (std::uint32_t i = 0; i < row.extents; ++i)
            driver.extents.push_back({1, i, 1});
        TempFile file(3 * 2048 + 5);
        DriverScope scope(driver);
        auto reader = RealReaderWriterRR::createReader(nullptr, true, file.wide, 0);
        EXPECT_EQ(readAll(*reader, 1500), file.bytes);
    }
}

TEST_F(ReaderTest, EmulatedVolumeAtAnyDepthIsReadThroughItsExtents)
{
    char name[] = "/tmp/oskocore_vol_XXXXXX";
    const std::string top = mkdtemp(name);
    // The second root lies inside the first, which is a volume itself by then, so path2volume has
    // to find the nearest volume above the file and not the outermost.
    for (const std::string& root : {top, top + "/a/b/c"}) {
        SCOPED_TRACE(root);
        ASSERT_EQ(std::system(("mkdir -p '" + root + "/.rvudf' '" + root + "/CLPR/C0001'").c_str()), 0);
        std::ofstream(root + "/.rvudf/volume.conf") << "zone1_blocks=1000\n";
        // Blocks the driver places in its first free areas: single blocks with every other one
        // deleted leave gaps, so the file gets several extents.
        const auto allocate = [](const std::string& file, std::uint32_t blocks) {
            platform::RVFS_SPACE_ENTRY anywhere{0xFFFFFFFF, 0, blocks};
            platform::RVFS_SPACE_ENTRIES_BUFFER record{&anywhere, 1};
            return platform::fsctl(file.c_str(), platform::RVFSCTL_ADD_FILE_ALLOCATION, &record, 0);
        };
        for (int i = 0; i < 6; ++i) {
            // Each file given its blocks before its bytes, as the writer does.
            const std::string small = root + "/s" + std::to_string(i);
            // The braces matter: with parentheses this statement would declare a stream named
            // small instead of creating the file.
            std::ofstream{small};
            ASSERT_EQ(allocate(small, 1), 0);
            std::ofstream(small) << "s";
        }
        // Removes s0, s2 and s4, which leaves three free gaps of one block each.
        for (int i = 0; i < 6; i += 2)
            std::remove((root + "/s" + std::to_string(i)).c_str());
        const std::string path = root + "/CLPR/C0001/C0001V01.MXF";
        EXPECT_EQ(RealReaderWriterRR::path2volume(path), root);
        // 20 blocks and 77 bytes need 21 blocks, the number allocated below. Three go into the
        // gaps and 18 behind the small files, which makes the four extents expected in the log.
        std::vector<unsigned char> bytes(20 * 2048 + 77);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 13 + i / 509);
        std::ofstream{path};
        ASSERT_EQ(allocate(path, 21), 0);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        {
            // The inner block ends the reader, and so sends its close, before the driver's state
            // file is read.
            auto reader = RealReaderWriterRR::createReader(nullptr, true, std::wstring(path.begin(), path.end()), 0);
            EXPECT_EQ(readAll(*reader, 1000), bytes);
        }
        EXPECT_EQ(lines.count("Do GetFileAllocation Success[count = 4]"), 1u);
        // Four extents less the first, which is not reserved.
        EXPECT_EQ(lines.count("Do ReserveReadRange (3 Blocks)"), 1u);
        EXPECT_EQ(lines.count("doReserveReadClose Error"), 0u);
        std::ifstream state(root + "/.rvudf/state");
        const std::string text{std::istreambuf_iterator<char>(state), std::istreambuf_iterator<char>()};
        // Two requests: the reservation of the three extents and the close.
        EXPECT_NE(text.find("count.RESERVE_READ_RANGE=2\n"), std::string::npos) << text;
        lines.lines.clear();
    }
    std::system(("rm -rf '" + top + "'").c_str());
}

TEST_F(ReaderTest, OutsideADiscVolumeTheFileReadsWhole)
{
    TempFile file(10000);
    // No fake is installed and the directory is no volume, so the request for the extents fails at
    // creation. The reader is still made and reads the file as a whole.
    auto reader = RealReaderWriterRR::createReader(nullptr, true, file.wide, 0);
    EXPECT_EQ(lines.count("Do GetFileAllocation(pre) Error[errcd = 25]"), 1u); // ENOTTY
    EXPECT_EQ(readAll(*reader, 4096), file.bytes);
    auto plain = RealReaderWriterRR::createReader(nullptr, false, file.wide, 0);
    // The line comes from the second creation alone, where the flag is false; the failed request
    // above did not turn the first reader into a plain one.
    EXPECT_EQ(lines.count("create RealReaderWriter Instance"), 1u);
    EXPECT_EQ(readAll(*plain, 4096), file.bytes);
}

TEST(RRLockManager, OneOwner)
{
    auto& manager = RRLockManager::instance();
    // Made-up addresses that are never valid objects: the manager may compare owners but must not
    // look into them.
    auto* a = reinterpret_cast<RealReaderWriterRR*>(0x10);
    auto* b = reinterpret_cast<RealReaderWriterRR*>(0x20);
    EXPECT_TRUE(manager.tryLock(a));
    // The owner may ask again and still gets the lock, but the requests are not counted: a single
    // release frees it for b.
    EXPECT_TRUE(manager.tryLock(a));
    EXPECT_FALSE(manager.tryLock(b));
    manager.releaseLock();
    EXPECT_TRUE(manager.tryLock(b));
    // The manager is shared by the whole process, so a lock left here would keep later readers
    // from reserving.
    manager.releaseLock();
}
