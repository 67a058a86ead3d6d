// The volume manager's results as writer exceptions, and the editors' file buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <OSKOWriter/VNTErrorCache.h>
#include <OSKOWriter/VolumeManagerWrapper.h>

using VolumeManagerWrapper::FileBuffer;

namespace {

// Runs the callable and returns a copy of the writer exception it raises. If nothing is raised,
// the test is marked as failed and a placeholder with code 0 is returned, so the caller's
// expectations still run. Other exception types pass through.
template <typename F>
OSKOWriterException caught(F raise)
{
    try {
        raise();
    } catch (const OSKOWriterException& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return OSKOWriterException("", 0, L"", "", 0, OSKOWriterException::OSKO_NOREPAIR);
}

// Built from the file size and not from a terminator, so fill bytes and zero bytes show up in
// comparisons.
std::string bytes(const FileBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.getBuffer()),
                       static_cast<std::size_t>(buffer.getFileSize()));
}

} // namespace

TEST(VolumeManagerWrapperTest, ExceptionTextsCodesAndRepairStatus)
{
    // Constructing a writer exception takes the identifier recorded in this cache, so one left by
    // an earlier test is removed first.
    tamo::vantrel::VNTErrorCache::clear();
    const OSKOWriterException code = caught([] {
        VolumeManagerWrapper::throwExceptionFunc("NALOKQE::FlushVolume", 0x87000026, L"f.cpp", "void f()", 7);
    });
    EXPECT_STREQ(code.what(), "NALOKQE::FlushVolume : KQE_RESULT=0x87000026");
    EXPECT_EQ(code.resultCode(), 0x87000026u);
    EXPECT_EQ(code.repairStatus(), OSKOWriterException::OSKO_NOREPAIR);
    EXPECT_STREQ(code.sourceFile(), L"f.cpp");
    EXPECT_STREQ(code.function(), "void f()");
    EXPECT_EQ(code.line(), 7);

    // This variant uses the given text unchanged. The code can be read through resultCode() but is
    // not added to the message.
    const OSKOWriterException plain = caught([] {
        VolumeManagerWrapper::throwExceptionOSKOCodeFunc("as it stands", 0x9200000a, L"f.cpp", "void f()", 8);
    });
    EXPECT_STREQ(plain.what(), "as it stands");
    EXPECT_EQ(plain.resultCode(), 0x9200000au);

    // Passing a VolumeManagerStatus in place of a bare code adds the repair status to the text and
    // converts it: 2 becomes OSKO_REPAIR_OLD.
    const OSKOWriterException repaired = caught([] {
        VolumeManagerWrapper::throwExceptionFunc("NALOKQE::RenameClipFile", NALOKQE::VolumeManagerStatus(0x87000009, 2),
                                                 L"f.cpp", "void f()", 9);
    });
    EXPECT_STREQ(repaired.what(), "NALOKQE::RenameClipFile : KQE_RESULT=0x87000009 KQEREPAIR_STATUS=0x2");
    EXPECT_EQ(repaired.resultCode(), 0x87000009u);
    EXPECT_EQ(repaired.repairStatus(), OSKOWriterException::OSKO_REPAIR_OLD);

    // 7 is outside the known statuses 0 to 3. The text keeps the raw number while the converted
    // status falls back to OSKO_REPAIR_FAIL.
    const OSKOWriterException odd = caught([] {
        VolumeManagerWrapper::throwExceptionFunc("x", NALOKQE::VolumeManagerStatus(0x87000007, 7), L"f.cpp", "f", 1);
    });
    EXPECT_STREQ(odd.what(), "x : KQE_RESULT=0x87000007 KQEREPAIR_STATUS=0x7");
    EXPECT_EQ(odd.repairStatus(), OSKOWriterException::OSKO_REPAIR_FAIL);
}

TEST(VolumeManagerWrapperTest, LogTextsAndRepairStatusConversion)
{
    // The log form differs from the exception text: the repair status is a plain decimal without
    // 0x.
    EXPECT_EQ(VolumeManagerWrapper::getVolumeManagerStatusMessage(NALOKQE::VolumeManagerStatus(0x8700000a, 1)),
              L"kqeresult=0x8700000A repairStatus=1");
    EXPECT_EQ(VolumeManagerWrapper::getNewOBaseMessage(L"/vol", L"C0001", 2, 3, 7), L"\"/vol\",\"C0001\",2,3,7");
    const struct {
        KQEREPAIR_STATUS in;
        OSKOWriterException::OSKOREPAIR_STATUS out;
    } rows[] = {
        {0, OSKOWriterException::OSKO_NOREPAIR},   {1, OSKOWriterException::OSKO_REPAIR_NEW},
        {2, OSKOWriterException::OSKO_REPAIR_OLD}, {3, OSKOWriterException::OSKO_REPAIR_FAIL},
        {7, OSKOWriterException::OSKO_REPAIR_FAIL}, {-1, OSKOWriterException::OSKO_REPAIR_FAIL},
    };
    // 0 to 3 map one to one, and values on either side of that range, such as 7 and -1, count as a
    // failed repair.
    for (const auto& row : rows)
        EXPECT_EQ(VolumeManagerWrapper::repairStatusConv(row.in), row.out) << row.in;
}

class FileBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char folder[] = "/tmp/file_buffer_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    // Widening character by character is right for the ASCII names used here.
    std::wstring file(const std::string& name, const std::string& content)
    {
        std::ofstream(m_folder + "/" + name, std::ios::binary) << content;
        const std::string path = m_folder + "/" + name;
        return std::wstring(path.begin(), path.end());
    }
    std::string m_folder;
};

TEST_F(FileBufferTest, ReadFileLoadsTheRequestedPart)
{
    const std::wstring twelve = file("twelve", "0123456789AB");
    // The 4 given here is less than the 12 bytes read next, so the first read has to make room.
    FileBuffer buffer(4);
    // The arguments after the path are offset and length, and length 0 means up to the end of the
    // file.
    ASSERT_TRUE(buffer.readFile(twelve, 0, 0));
    EXPECT_EQ(bytes(buffer), "0123456789AB");
    // Only 2 bytes remain after offset 10. A short read counts as success and the size becomes 2.
    ASSERT_TRUE(buffer.readFile(twelve, 10, 4));
    EXPECT_EQ(bytes(buffer), "AB");
    ASSERT_TRUE(buffer.readFile(twelve, 3, 4));
    EXPECT_EQ(bytes(buffer), "3456");

    // Failures leave the loaded bytes as they were.
    EXPECT_FALSE(buffer.readFile(twelve, 12, 0));
    // An empty file is refused even at offset 0, just as offset 12 of 12 is above: there is no
    // byte to load.
    EXPECT_FALSE(buffer.readFile(file("empty", ""), 0, 0));
    // The helper creates "missing" as a regular file, so a path below it cannot be opened.
    EXPECT_FALSE(buffer.readFile(file("missing", "") + L"/none", 0, 0));
    EXPECT_EQ(bytes(buffer), "3456");
}

TEST_F(FileBufferTest, WriteDataAndSetFileSizeFillGaps)
{
    FileBuffer buffer(2);
    const std::uint8_t head[] = {'a', 'b', 'c', 'd'};
    buffer.writeData(head, 0, 4, 0x20);
    const std::uint8_t tail[] = {'y', 'z'};
    // The size is 4 and the write starts at 10, so bytes 4 to 9 take the fill value and the size
    // becomes 12.
    buffer.writeData(tail, 10, 2, 0x20);
    EXPECT_EQ(bytes(buffer), "abcd      yz");

    // Overwriting inside keeps the size.
    buffer.writeData(tail, 1, 2, '-');
    // The write covers bytes 1 and 2. It leaves no gap, so the '-' fill does not appear.
    EXPECT_EQ(bytes(buffer), "ayzd      yz");

    buffer.setFileSize(2, '*');
    EXPECT_EQ(bytes(buffer), "ay");
    // Growing again must fill bytes 2 to 5 anew; the old "zd" still in memory from before the cut
    // must not come back.
    buffer.setFileSize(6, 0x20);
    EXPECT_EQ(bytes(buffer), "ay    ");
    // Cutting the size does not give memory back: 12 bytes were needed earlier.
    EXPECT_GE(buffer.getCapacity(), 12u);

    // An end past 32 bits, or one that wraps, is refused before anything changes.
    EXPECT_THROW(buffer.writeData(tail, ~std::uint64_t{0} - 1, 2, 0), std::length_error);
    // The offset above is 2^64 - 2, so adding 2 wraps the end to 0, which a plain comparison with
    // the limit would accept. This call ends just one byte past the limit.
    EXPECT_THROW(buffer.writeData(tail, FileBuffer::kMaxFileSize, 1, 0), std::length_error);
    EXPECT_THROW(buffer.setFileSize(FileBuffer::kMaxFileSize + 1, 0), std::length_error);
    EXPECT_EQ(bytes(buffer), "ay    ");
}
