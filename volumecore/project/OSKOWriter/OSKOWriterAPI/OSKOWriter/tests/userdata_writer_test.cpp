// The writer API over the free areas on an emulated volume: which area each function acts on, the
// texts and codes of its exceptions, and a user-data file written in pieces and read back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <AnnulusFileIO/RVFSFile.h>
#include <NALOKQE/IndexFile.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <OSKOWriter/UserDataWriter.h>

#include "../../../NALOKQE/Common/tests/kesto_volume_fixture.h"
#include "raised_exception.h"

namespace {

using writertest::raisedBy;

constexpr std::uint32_t kUdwReadWrite = 0xC0000000;
constexpr std::uint32_t kUdwOpenAlways = 4;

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
    std::vector<std::uint8_t> bytes(5u << 20);
    std::mt19937 random(7);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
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

    auto reader = OSKOWriter::UserDataWriter::createFile(m_volume, L"F.BIN", 0x80000000, 0, nullptr, 3, 0, nullptr,
                                                         false);
    std::vector<std::uint8_t> back(bytes.size() + 10);
    std::size_t total = 0;
    for (std::uint32_t read = 1; read != 0 && total < back.size(); total += read)
        reader->Read(back.data() + total, static_cast<std::uint32_t>(std::min<std::size_t>(1u << 20, back.size() - total)),
                     &read);
    reader->Close();
    back.resize(total);
    EXPECT_TRUE(back == bytes);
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
