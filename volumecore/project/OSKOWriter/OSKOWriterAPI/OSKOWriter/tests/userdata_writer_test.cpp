// The writer API over the free areas on an emulated volume: which area each function acts on, the
// texts and codes of its exceptions, and a user-data file written in pieces and read back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <AnnulusFileIO/RVFSFile.h>
#include <NALOKQE/IndexFile.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQEAPI/UserDataFileIO.h>
#include <OSKOWriter/UserDataWriter.h>
#include <platform/fsctl.h>
#include <platform_testing/child_process.h>
#include <rvudf/rvudf.h>

#include "../../../NALOKQE/Common/tests/kesto_volume_fixture.h"
#include "raised_exception.h"

namespace {

using writertest::raisedBy;

constexpr std::uint32_t kUdwReadWrite = 0xC0000000;
constexpr std::uint32_t kUdwOpenAlways = 4;

// size bytes drawn from a generator seeded with seed.
std::vector<std::uint8_t> udwRandomBytes(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 random(seed);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

bool udwExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class UserDataWriterTest : public kesto_volume::KestoVolumeTest {
protected:
    void SetUp() override
    {
        KestoVolumeTest::SetUp();
        metaSetPrsCmpVer();
        IndexFile::clear();
        writeIndex({1}, {});
        run("mkdir -p '" + m_kesto + "USERDATA' '" + m_root + "/Dummies'");
        // The free-space manager keeps 15 of the largest annuli free: a data zone of 400 MB.
        std::ofstream(m_root + "/.rvudf/volume.conf") << "zones=2\nzone1_blocks=200000\n";
        m_volume = kesto_volume::widen(m_root);
    }
    void TearDown() override
    {
        IndexFile::clear();
        KestoVolumeTest::TearDown();
    }

    // The user-data file name as read back through a reader, up to size + 10 bytes.
    std::vector<std::uint8_t> readBack(const wchar_t* name, std::size_t size) const
    {
        auto reader = OSKOWriter::UserDataWriter::createFile(m_volume, name, 0x80000000, 0, nullptr, 3, 0, nullptr,
                                                             false);
        std::vector<std::uint8_t> back(size + 10);
        std::size_t total = 0;
        for (std::uint32_t read = 1; read != 0 && total < back.size(); total += read)
            reader->Read(back.data() + total,
                         static_cast<std::uint32_t>(std::min<std::size_t>(1u << 20, back.size() - total)), &read);
        reader->Close();
        back.resize(total);
        return back;
    }

    std::wstring m_volume;
};

TEST_F(UserDataWriterTest, EachFunctionActsOnItsAreaAndRaisesItsOperation)
{
    OSKOWriter::CreateUserDataDirectory(m_volume, L"U", nullptr);
    OSKOWriter::CreateGeneralDirectory(m_volume, L"G", nullptr);
    OSKOWriter::CreateGeneralDirectory(m_volume, L"G/H", nullptr);
    EXPECT_TRUE(udwExists(m_kesto + "USERDATA/U"));
    EXPECT_TRUE(udwExists(m_root + "/Dummies/G/H"));
    EXPECT_FALSE(udwExists(m_kesto + "USERDATA/G"));

    file("USERDATA/U/f");
    run("touch '" + m_root + "/Dummies/G/f'");
    // Each call names the other area's item or a missing one: the text says which operation failed.
    const struct {
        std::function<void()> call;
        const char* text;
    } failing[] = {
        {[&] { OSKOWriter::CreateUserDataDirectory(m_volume, L"U", nullptr); },
         "NALOKQE::CreateUserDataDirectory : KQE_RESULT=0x8a000001"},
        {[&] { OSKOWriter::CreateGeneralDirectory(m_volume, L"G", nullptr); },
         "NALOKQE::CreateUserDataDirectory : KQE_RESULT=0x8a000001"},
        {[&] { OSKOWriter::RemoveUserDataDirectory(m_volume, L"G/H"); },
         "NALOKQE::RemoveUserDataDirectory : KQE_RESULT=0x8a000002"},
        {[&] { OSKOWriter::RemoveGeneralDirectory(m_volume, L"U"); },
         "NALOKQE::RemoveUserDataDirectory : KQE_RESULT=0x8a000002"},
        {[&] { OSKOWriter::MoveUserDataFile(m_volume, L"G/f", L"U/g"); },
         "NALOKQE::MoveUserDataFile : KQE_RESULT=0x8a000003"},
        {[&] { OSKOWriter::MoveGeneralFile(m_volume, L"U/f", L"G/g"); },
         "NALOKQE::MoveUserDataFile : KQE_RESULT=0x8a000003"},
        {[&] { OSKOWriter::MoveUserDataFileEx(m_volume, L"U/f", L"U/g", 1); },
         "NALOKQE::MoveUserDataFileEx : KQE_RESULT=0x8a000003"},
        {[&] { OSKOWriter::MoveGeneralFileEx(m_volume, L"G/f", L"G/g", 1); },
         "NALOKQE::MoveUserDataFileEx : KQE_RESULT=0x8a000003"},
        {[&] { OSKOWriter::DeleteUserDataFile(m_volume, L"G/f"); },
         "NALOKQE::DeleteUserDataFile : KQE_RESULT=0x8a000004"},
        {[&] { OSKOWriter::DeleteGeneralFile(m_volume, L"U/f"); },
         "NALOKQE::DeleteUserDataFile : KQE_RESULT=0x8a000004"},
        {[&] { OSKOWriter::SetUserDataFileAttributes(m_volume, L"G/f", 1); },
         "NALOKQE::SetUserDataFileAttributes : KQE_RESULT=0x8a000005"},
        {[&] { OSKOWriter::SetGeneralFileAttributes(m_volume, L"U/f", 1); },
         "NALOKQE::SetUserDataFileAttributes : KQE_RESULT=0x8a000005"},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.text);
        const OSKOWriterException e = raisedBy(c.call);
        EXPECT_STREQ(e.what(), c.text);
        EXPECT_EQ(e.repairStatus(), OSKOWriterException::OSKO_NOREPAIR);
    }

    OSKOWriter::MoveGeneralFile(m_volume, L"G/f", L"G/g");
    OSKOWriter::DeleteGeneralFile(m_volume, L"G/g");
    OSKOWriter::DeleteUserDataFile(m_volume, L"U/f");
    OSKOWriter::RemoveGeneralDirectory(m_volume, L"G/H");
    EXPECT_FALSE(udwExists(m_root + "/Dummies/G/g"));
    EXPECT_FALSE(udwExists(m_kesto + "USERDATA/U/f"));
    EXPECT_FALSE(udwExists(m_root + "/Dummies/G/H"));
}

TEST_F(UserDataWriterTest, AFileLeavingItsAreaIsNotCreated)
{
    const OSKOWriterException e = raisedBy([&] {
        OSKOWriter::UserDataWriter::createFile(m_volume, L"../../escaped", kUdwReadWrite, 0, nullptr, kUdwOpenAlways,
                                               0, nullptr, false);
    });
    EXPECT_STREQ(e.what(), "UserDataFileIO::createFile error : KQE_RESULT=0x8b000003");
    EXPECT_EQ(e.resultCode(), 0x8b000003u);
    EXPECT_FALSE(udwExists(m_root + "/escaped"));
}

TEST_F(UserDataWriterTest, AFileWrittenInPiecesReadsBackWholeOnRecordingUnits)
{
    const std::vector<std::uint8_t> bytes = udwRandomBytes(5u << 20, 7);
    auto writer = OSKOWriter::UserDataWriter::createFile(m_volume, L"F.BIN", kUdwReadWrite, 0, nullptr,
                                                         kUdwOpenAlways, 0, nullptr, false);
    EXPECT_EQ(writer->GetFileType(), 1);
    // Pieces that end off the recording-unit boundaries.
    for (std::size_t at = 0; at < bytes.size(); at += 300007) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(300007, bytes.size() - at));
        std::uint32_t written = 0;
        writer->Write(bytes.data() + at, n, &written);
        EXPECT_EQ(written, n);
    }
    EXPECT_EQ(writer->GetFileSize(), static_cast<std::int64_t>(bytes.size()));
    // The virtual slot keeps the base's answer.
    OSKOWriter::GenericReaderWriter& base = *writer;
    EXPECT_THROW(base.GetFileSize(), OSKOWriter::SDKException);
    writer->Close();

    AnnulusFileIO::RVFSFile disc(AnnulusFileIO::RVFSFile::FS_TYPE_RT);
    ASSERT_TRUE(disc.openFile((m_kesto + "USERDATA/F.BIN").c_str()));
    EXPECT_EQ(disc.getFileSize(), static_cast<long long>(bytes.size()));
    std::vector<AnnulusFileIO::UsbBlockArea> areas;
    ASSERT_TRUE(disc.getFileAllocationAll(areas));
    ASSERT_FALSE(areas.empty());
    for (const auto& area : areas)
        EXPECT_EQ(area.m_startBlock % 32, 0u) << area.m_startBlock;
    disc.closeFile();

    EXPECT_TRUE(readBack(L"F.BIN", bytes.size()) == bytes);
}

TEST_F(UserDataWriterTest, CreateAlwaysMakesOrEmptiesTheFileAndTruncateNeedsOne)
{
    // Size -1: refused, and the file stays absent.
    const struct {
        const wchar_t* name;
        bool general;
        std::uint32_t disposition;
        bool exists;
        std::int64_t size;
    } rows[] = {
        {L"A2M", false, 2, false, 0}, {L"A2E", false, 2, true, 0}, {L"G2M", true, 2, false, 0},
        {L"G2E", true, 2, true, 0},   {L"A5M", false, 5, false, -1}, {L"A5E", false, 5, true, 0},
        {L"A4E", false, 4, true, 5},
    };
    for (const auto& row : rows) {
        const std::string name(row.name, row.name + std::wcslen(row.name));
        SCOPED_TRACE(name);
        const std::string path = (row.general ? m_root + "/Dummies/" : m_kesto + "USERDATA/") + name;
        if (row.exists) {
            std::ofstream(path) << "bytes";
        }
        const auto open = [&] {
            return OSKOWriter::UserDataWriter::createFile(m_volume, row.name, kUdwReadWrite, 0, nullptr,
                                                          row.disposition, 0, nullptr, row.general);
        };
        if (row.size < 0) {
            EXPECT_EQ(raisedBy([&] { open(); }).resultCode(), 0x8b000003u);
            EXPECT_FALSE(udwExists(path));
            continue;
        }
        auto writer = open();
        EXPECT_EQ(writer->GetFileSize(), row.size);
        std::uint32_t written = 0;
        writer->Write("new", 3, &written);
        writer->Close();
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, row.size == 0 ? 3 : row.size);
    }
}

TEST_F(UserDataWriterTest, SeekCountsTheBufferedBytesAndStaysInRange)
{
    auto writer = OSKOWriter::UserDataWriter::createFile(m_volume, L"S.BIN", kUdwReadWrite, 0, nullptr,
                                                         kUdwOpenAlways, 0, nullptr, false);
    std::uint32_t written = 0;
    writer->Write("abc", 3, &written);
    std::int64_t at = -1;
    // The end counts the bytes still waiting in the fill buffer.
    writer->Seek(2, &at, OSKOCORE::OSKO_WHENCE_END);
    EXPECT_EQ(at, 5);
    writer->Seek(-10, &at, OSKOCORE::OSKO_WHENCE_CURRENT);
    EXPECT_EQ(at, 0);
    writer->Seek(1, &at, OSKOCORE::OSKO_WHENCE_BEGIN);
    for (const auto whence : {OSKOCORE::OSKO_WHENCE_CURRENT, static_cast<OSKOCORE::OSKO_Whence>(3)}) {
        const OSKOWriterException e = raisedBy([&] { writer->Seek(INT64_MAX, &at, whence); });
        EXPECT_STREQ(e.what(), "UserDataFileIO::seek error : KQE_RESULT=0x8b000005");
    }
    EXPECT_EQ(at, 1);
    writer->Close();
}

TEST_F(UserDataWriterTest, AWriteOnceMediumOpensOnlyEmptyFilesForWriting)
{
    std::ofstream(m_root + "/.rvudf/volume.conf") << "medium_type=210\nvolume_status=0x80\nzones=2\nzone1_blocks=200000\n";
    RvfsCtrlVolume::resetProcessState();
    std::ofstream(m_kesto + "USERDATA/EMPTY").flush();
    std::ofstream(m_kesto + "USERDATA/FULL") << "bytes";
    const auto open = [&](const wchar_t* name, std::uint32_t access) {
        return OSKOWriter::UserDataWriter::createFile(m_volume, name, access, 0, nullptr, 3, 0, nullptr, false);
    };
    const OSKOWriterException e = raisedBy([&] { open(L"FULL", kUdwReadWrite); });
    EXPECT_EQ(e.resultCode(), 0x8b000006u);
    open(L"FULL", 0x80000000)->Close();
    open(L"EMPTY", kUdwReadWrite)->Close();
}

} // namespace

namespace {

// The test's own hold of the driver's lock file, let go by the test's fork handler: registered
// after the libraries' handlers, it runs before theirs, so the fork waits for a request that
// waited for this hold only if the libraries keep their locks still across the fork.
int g_heldLockFile = -1;

void releaseHeldLockFile()
{
    if (g_heldLockFile >= 0)
        ::flock(g_heldLockFile, LOCK_UN);
}

// The thread whose request the fork falls in stops after that request, holding nothing, until the
// fork is over: no thread of the parent's runs (nor allocates) while the child starts.
thread_local bool t_stopAfterRequest = false;
int g_gate[2] = {-1, -1};

void stopAfterRequest()
{
    if (!t_stopAfterRequest)
        return;
    t_stopAfterRequest = false;
    char go = 0;
    while (::read(g_gate[0], &go, 1) < 0 && errno == EINTR) {
    }
}

// The exit status of child, or -1 (after killing it) when it has not ended within a minute: a
// child that hangs fails the test instead of stopping it.
int boundedExit(pid_t child)
{
    const int status = platform_testing::reapWithin(child);
    return status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// A thread is inside each kind of driver request (it waits for the volume's lock file, which the
// test holds until the fork starts) when the test forks, beside a user-data file open for writing:
// the fork waits for the request, so that a child that calls the volume is served at once, and one
// that ends as a return from main would (dropping the writer it inherited) ends without joining
// its parent's threads or touching the parent's file, which ends whole.
TEST_F(UserDataWriterTest, AForkedChildInheritsNoRequestUnderWay)
{
    static const bool registered = ::pthread_atfork(releaseHeldLockFile, nullptr, nullptr) == 0;
    ASSERT_TRUE(registered);
    ASSERT_EQ(::pipe(g_gate), 0);
    const platform::FsctlDriver driver = platform::setFsctlDriver(
        [](const char* path, std::uint32_t request, void* record, unsigned int options) {
            const int result = rvudf::fsctl(path, request, record, options);
            stopAfterRequest();
            return result;
        });
    const std::vector<std::uint8_t> bytes = udwRandomBytes(3u << 20, 11);
    const struct {
        const char* kind;
        std::function<void()> request;
    } requests[] = {
        {"walk",
         [&] {
             std::optional<std::vector<platform::RVFS_SPACE_ENTRY>> extents;
             std::string error;
             EXPECT_TRUE(rvudf::fileExtents(m_kesto + "USERDATA/OPEN.BIN", extents, error)) << error;
             stopAfterRequest();
         }},
        {"write", [&] { OSKOWriter::CreateUserDataDirectory(m_volume, L"W", nullptr); }},
        {"check",
         [&] {
             std::string problem;
             EXPECT_EQ(rvudf::checkVolume(m_root, problem), rvudf::VolumeCheck::Sound) << problem;
             stopAfterRequest();
         }},
        {"user-data file written and deleted", [&] { OSKOWriter::DeleteUserDataFile(m_volume, L"OTHER.BIN"); }},
    };
    const std::string lockFile = m_root + "/.rvudf/lock";
    for (const bool returnsFromMain : {false, true}) {
        for (const auto& request : requests) {
            SCOPED_TRACE(std::string(request.kind) + (returnsFromMain ? ", child returns from main" : ", child calls"));
            auto other = OSKOWriter::UserDataWriter::createFile(m_volume, L"OTHER.BIN", kUdwReadWrite, 0, nullptr,
                                                               kUdwOpenAlways, 0, nullptr, false);
            std::uint32_t written = 0;
            other->Write(bytes.data(), 1u << 20, &written);
            other->Close();
            other.reset();
            auto open = OSKOWriter::UserDataWriter::createFile(m_volume, L"OPEN.BIN", kUdwReadWrite, 0, nullptr,
                                                              kUdwOpenAlways, 0, nullptr, false);
            open->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
            EXPECT_EQ(open->GetFileSize(), static_cast<std::int64_t>(bytes.size()));

            const int held = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
            struct stat info {};
            ASSERT_EQ(::fstat(held, &info), 0);
            std::thread requester([&] {
                t_stopAfterRequest = true;
                request.request();
            });
            int polls = 0;
            while (!platform_testing::flockWaitedFor(info.st_ino) && ++polls < 6000)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_LT(polls, 6000) << "the request never waited for the volume";
            g_heldLockFile = held;
            int done[2] = {-1, -1};
            int go[2] = {-1, -1};
            ASSERT_EQ(::pipe(done), 0);
            ASSERT_EQ(::pipe(go), 0);
            std::fflush(nullptr);
            const pid_t child = ::fork();
            if (child == 0) {
                g_heldLockFile = -1;
                bool ok = true;
                if (returnsFromMain) {
                    open.reset();
                } else {
                    std::string text;
                    std::string error;
                    ok = rvudf::showVolume(m_root, text, error);
                    // The parent's open file keeps the volume: the child is refused at once.
                    ::setenv("VNT_WRITER_WAIT_MS", "0", 1);
                    ok = ok && std::string(raisedBy([&] {
                                   OSKOWriter::CreateUserDataDirectory(m_volume, L"CHILD", nullptr);
                               }).what()).find("in use by another process") != std::string::npos;
                }
                // Lives on until the parent closed its file.
                char step = 'd';
                ok = ::write(done[1], &step, 1) == 1 && ::read(go[0], &step, 1) == 1 && ok;
                ::_exit(ok ? 0 : 1);
            }
            g_heldLockFile = -1;
            ::close(held);
            EXPECT_EQ(::write(g_gate[1], "x", 1), 1);
            requester.join();
            ASSERT_GT(child, 0);
            pollfd ready{done[0], POLLIN, 0};
            EXPECT_EQ(::poll(&ready, 1, 60000), 1) << "the child hung";
            // No copy of the child's keeps the file locked once closed: it opens again without sharing.
            EXPECT_NO_THROW(open->Close());
            EXPECT_NO_THROW(OSKOWriter::UserDataWriter::createFile(m_volume, L"OPEN.BIN", kUdwReadWrite, 0, nullptr,
                                                                   kUdwOpenAlways, 0, nullptr, false)
                                ->Close());
            EXPECT_EQ(::write(go[1], "x", 1), 1);
            EXPECT_EQ(boundedExit(child), 0);
            for (const int fd : {done[0], done[1], go[0], go[1]})
                ::close(fd);
            open.reset();
            AnnulusFileIO::RVFSFile disc(AnnulusFileIO::RVFSFile::FS_TYPE_RT);
            ASSERT_TRUE(disc.openFile((m_kesto + "USERDATA/OPEN.BIN").c_str()));
            EXPECT_EQ(disc.getFileSize(), static_cast<long long>(bytes.size()));
            disc.closeFile();
            OSKOWriter::DeleteUserDataFile(m_volume, L"OPEN.BIN");
            if (udwExists(m_kesto + "USERDATA/OTHER.BIN"))
                OSKOWriter::DeleteUserDataFile(m_volume, L"OTHER.BIN");
            if (udwExists(m_kesto + "USERDATA/W"))
                OSKOWriter::RemoveUserDataDirectory(m_volume, L"W");
        }
    }
    platform::setFsctlDriver(driver);
    ::close(g_gate[0]);
    ::close(g_gate[1]);
}

// A thread's write, end of file or close of a user-data file waits in a driver request for the
// volume's lock file, which another process holds: a fork on another thread returns while that
// process still holds it, and the thread's call goes on once the lock is let go, the file ending
// whole.
TEST_F(UserDataWriterTest, AForkBesideAUserDataCallWaitingForAnotherProcessReturnsAtOnce)
{
    const std::vector<std::uint8_t> bytes = udwRandomBytes(3u << 20, 12);
    // Sizes off the recording units: the close brings the file back to its size.
    const std::uint32_t first = 1000003;
    const struct {
        const char* call;
        std::function<void(OSKOWriter::UserDataWriter&)> run;
        std::int64_t size; // of the file once the call has ended
    } calls[] = {
        {"write",
         [&](OSKOWriter::UserDataWriter& file) {
             std::uint32_t written = 0;
             file.Write(bytes.data() + first, 2000000, &written);
             file.GetFileSize();
         },
         first + 2000000},
        {"end of file",
         [&](OSKOWriter::UserDataWriter& file) {
             std::int64_t at = 0;
             file.Seek(first / 2, &at, OSKOCORE::OSKO_WHENCE_BEGIN);
             file.SetEndOfFile();
         },
         first / 2},
        {"close", [](OSKOWriter::UserDataWriter& file) { file.Close(); }, first},
    };
    const std::string lockFile = m_root + "/.rvudf/lock";
    for (const auto& call : calls) {
        SCOPED_TRACE(call.call);
        auto file = OSKOWriter::UserDataWriter::createFile(m_volume, L"OPEN.BIN", kUdwReadWrite, 0, nullptr,
                                                          kUdwOpenAlways, 0, nullptr, false);
        std::uint32_t written = 0;
        file->Write(bytes.data(), first, &written);
        EXPECT_EQ(file->GetFileSize(), first);
        struct stat info {};
        ASSERT_EQ(::stat(lockFile.c_str(), &info), 0);
        platform_testing::FlockHolder holder(lockFile);
        ASSERT_TRUE(holder.holding());
        std::string failed;
        std::thread caller([&] {
            try {
                call.run(*file);
            } catch (const OSKOWriterException& e) {
                failed = e.what();
            }
        });
        int polls = 0;
        while (!platform_testing::flockWaitedFor(info.st_ino) && ++polls < 6000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_LT(polls, 6000) << "the call never waited for the volume";
        const pid_t child = platform_testing::forkWhileOthersSleep();
        if (child == 0)
            ::_exit(0);
        EXPECT_TRUE(holder.stillHolds()) << "the fork waited for the other process's lock";
        EXPECT_TRUE(holder.release());
        caller.join();
        EXPECT_EQ(failed, "");
        EXPECT_EQ(boundedExit(child), 0);
        if (std::string(call.call) != "close") {
            EXPECT_NO_THROW(file->Close());
        }
        file.reset();
        const std::vector<std::uint8_t> back = readBack(L"OPEN.BIN", static_cast<std::size_t>(call.size));
        EXPECT_TRUE(back == std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + call.size));
        OSKOWriter::DeleteUserDataFile(m_volume, L"OPEN.BIN");
    }
}

// Another thread of the program moves or deletes a file the program has open for writing, moves
// a file over it or moves its folder: each is refused as a second writer is, and the file goes on
// to end whole with every byte acknowledged.
TEST_F(UserDataWriterTest, AFileOpenForWritingInTheProgramIsNeitherMovedNorDeleted)
{
    OSKOWriter::CreateUserDataDirectory(m_volume, L"D", nullptr);
    file("USERDATA/D/spare.bin", "spare");
    const std::vector<std::uint8_t> bytes = udwRandomBytes(6u << 20, 5);
    auto writer = OSKOWriter::UserDataWriter::createFile(m_volume, L"D/a.bin", kUdwReadWrite, 0, nullptr,
                                                         kUdwOpenAlways, 0, nullptr, false);
    const std::size_t half = bytes.size() / 2;
    std::uint32_t written = 0;
    writer->Write(bytes.data(), static_cast<std::uint32_t>(half), &written);
    ASSERT_EQ(written, half);
    EXPECT_EQ(writer->GetFileSize(), static_cast<std::int64_t>(half));

    const struct {
        const char* what;
        std::function<void()> call;
        const char* operation;
    } refused[] = {
        {"move", [&] { OSKOWriter::MoveUserDataFile(m_volume, L"D/a.bin", L"D/moved.bin"); },
         "NALOKQE::MoveUserDataFile"},
        {"move with flags", [&] { OSKOWriter::MoveUserDataFileEx(m_volume, L"D/a.bin", L"D/moved.bin", 1); },
         "NALOKQE::MoveUserDataFileEx"},
        {"move over it", [&] { OSKOWriter::MoveUserDataFileEx(m_volume, L"D/spare.bin", L"D/a.bin", 1); },
         "NALOKQE::MoveUserDataFileEx"},
        {"move of its folder", [&] { OSKOWriter::MoveUserDataFile(m_volume, L"D", L"E"); },
         "NALOKQE::MoveUserDataFile"},
        {"delete", [&] { OSKOWriter::DeleteUserDataFile(m_volume, L"D/a.bin"); }, "NALOKQE::DeleteUserDataFile"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        std::string text;
        std::thread other([&] { text = raisedBy(c.call).what(); });
        other.join();
        EXPECT_EQ(text, std::string(c.operation) +
                            " : KQE_RESULT=0x87000003 (a user-data file is open for writing in this program)");
        EXPECT_TRUE(udwExists(m_kesto + "USERDATA/D/a.bin"));
        EXPECT_FALSE(udwExists(m_kesto + "USERDATA/D/moved.bin"));
        EXPECT_TRUE(udwExists(m_kesto + "USERDATA/D/spare.bin"));
    }

    writer->Write(bytes.data() + half, static_cast<std::uint32_t>(bytes.size() - half), &written);
    ASSERT_EQ(written, bytes.size() - half);
    writer->Close();
    writer.reset();
    EXPECT_TRUE(readBack(L"D/a.bin", bytes.size()) == bytes);

    // Closed, it moves and goes as any other file.
    OSKOWriter::MoveUserDataFile(m_volume, L"D/a.bin", L"D/moved.bin");
    OSKOWriter::DeleteUserDataFile(m_volume, L"D/moved.bin");
    EXPECT_FALSE(udwExists(m_kesto + "USERDATA/D/moved.bin"));
}

// Another thread moves or deletes a file in the moment it has just been opened for writing (new or
// already there): refused, and the file ends whole with every byte acknowledged.
TEST_F(UserDataWriterTest, AFileIsInTheProgramsOpenFilesFromTheMomentItOpens)
{
    static std::function<void()> s_justOpened;
    NALOKQE::UserDataFileIO::setOpenStep([] {
        if (s_justOpened)
            s_justOpened();
    });
    const std::vector<std::uint8_t> bytes = udwRandomBytes(256u << 10, 9);
    const struct {
        const char* what;
        std::function<void()> call;
    } changes[] = {
        {"move", [&] { OSKOWriter::MoveUserDataFile(m_volume, L"x.bin", L"m.bin"); }},
        {"delete", [&] { OSKOWriter::DeleteUserDataFile(m_volume, L"x.bin"); }},
    };
    for (const bool there : {false, true}) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(change.what) + (there ? ", file there before" : ", new file"));
            if (there)
                file("USERDATA/x.bin", "old");
            std::string text;
            s_justOpened = [&] { std::thread([&] { text = raisedBy(change.call).what(); }).join(); };
            auto writer = OSKOWriter::UserDataWriter::createFile(m_volume, L"x.bin", kUdwReadWrite, 0, nullptr,
                                                                 kUdwOpenAlways, 0, nullptr, false);
            s_justOpened = nullptr;
            EXPECT_NE(text.find("(a user-data file is open for writing in this program)"), std::string::npos) << text;
            std::uint32_t written = 0;
            writer->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
            EXPECT_EQ(written, bytes.size());
            writer->Close();
            writer.reset();
            EXPECT_FALSE(udwExists(m_kesto + "USERDATA/m.bin"));
            EXPECT_TRUE(readBack(L"x.bin", bytes.size()) == bytes);
            OSKOWriter::DeleteUserDataFile(m_volume, L"x.bin");
        }
    }
    NALOKQE::UserDataFileIO::setOpenStep(nullptr);
}
