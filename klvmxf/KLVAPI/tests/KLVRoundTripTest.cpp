// KLV reading and writing over a real MXF file written by ffmpeg.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/VerifyingKLVHandler.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <klvmxf_testing/NonSeekableStreambuf.h>

#include "KLVTestSupport.h"

using namespace klvtest;

namespace {

// Parses one MXF file, written by ffmpeg once for the suite, with GenericKLVReader and checks what
// arrives at the handler end: a writer's octets, a recorder's events or a verifier's verdict. The
// input comes from the file itself or through a stream buffer that cannot seek. The tests share
// path_ and bytes_, which they only read, and open streams of their own.
class FfmpegFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new klvmxf_testing::TemporaryFolder;
        path_ = klvmxf_testing::writeFfmpegOp1a(*folder_);
        std::string const read = klvmxf_testing::readFile(path_);
        bytes_.assign(read.begin(), read.end());
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    static klvmxf_testing::TemporaryFolder* folder_;
    static std::filesystem::path path_;
    static std::string bytes_;
};

klvmxf_testing::TemporaryFolder* FfmpegFile::folder_ = nullptr;
std::filesystem::path FfmpegFile::path_;
std::string FfmpegFile::bytes_;

} // namespace

TEST_F(FfmpegFile, ReaderIntoWriterReproducesTheFile)
{
    // A failed or tiny ffmpeg run would leave the comparisons below with little to compare, so the
    // test stops here.
    ASSERT_GT(bytes_.size(), 100000u);
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream out;
    GenericKLVWriter writer(out);
    GenericKLVReader(writer).parse(file, 0);
    EXPECT_TRUE(out.str() == bytes_) << "written " << out.str().size() << " of " << bytes_.size() << " octets";

    std::ifstream source(path_, std::ios::binary);
    // The pipe reads through the buffer of source, so source has to outlive it.
    klvmxf_testing::NonSeekableStreambuf pipe(*source.rdbuf(), 1000);
    std::istream piped(&pipe);
    std::ostringstream pipedOut;
    GenericKLVWriter pipedWriter(pipedOut);
    GenericKLVReader(pipedWriter).parse(piped, 0);
    EXPECT_TRUE(pipedOut.str() == bytes_);
}

TEST_F(FfmpegFile, FileAndPipeGiveTheSameEvents)
{
    std::ifstream file(path_, std::ios::binary);
    RecordingHandler fromFile;
    GenericKLVReader(fromFile).parse(file, 0);

    std::ifstream source(path_, std::ios::binary);
    klvmxf_testing::NonSeekableStreambuf pipe(*source.rdbuf(), 777);
    std::istream piped(&pipe);
    RecordingHandler fromPipe;
    GenericKLVReader(fromPipe).parse(piped, 0);

    EXPECT_GT(fromFile.events.size(), 100u);
    // The recorded lines carry locator offsets and value piece sizes, so both have to agree as
    // well.
    EXPECT_TRUE(fromFile.events == fromPipe.events);
    EXPECT_TRUE(fromFile.valueBytes == fromPipe.valueBytes);
}

TEST_F(FfmpegFile, VerifierAcceptsTheFileAgainstItself)
{
    std::ifstream produced(path_, std::ios::binary);
    std::ifstream expected(path_, std::ios::binary);
    VerifyingKLVHandler verifier(expected, nullptr);
    EXPECT_NO_THROW(GenericKLVReader(verifier).parse(produced, 0));
    // Reading exactly up to the end does not set eofbit; peek() sets it if no octet is left over.
    expected.peek();
    EXPECT_TRUE(expected.eof());
}
