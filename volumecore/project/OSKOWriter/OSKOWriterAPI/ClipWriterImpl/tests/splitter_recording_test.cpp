// The splitter as the clip writer's worker runs it: the reader over a recording-format stream with
// the splitter in its six roles, the header and footer copies handed over as the caller's thread
// cuts them, the driver recording every unit pathless.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <NALOKQEAPI/NALODriver2.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>
#include <Rewrap.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <nalo/NALOReaderImpl.h>

#include "ClipWriterImpl/DataSource2.h"
#include "ClipWriterImpl/DataSplitter.h"
#include "splitter_test_support.h"

namespace {

namespace fs = std::filesystem;

std::uint64_t bigEndian(const std::string& bytes, std::size_t at, int n)
{
    std::uint64_t value = 0;
    for (int i = 0; i < n; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

// What a recording through the splitter ended with.
struct Outcome {
    unsigned code = 0;         // an unsigned result of an event, else the close result
    std::string exception;     // the text of any other exception of the read
    std::vector<std::string> log;
};

// The caller's cuts (the header partition, the footer partition with its metadata) handed over in
// blocks of the given size, then the read and the close on this thread.
Outcome record(const std::string& stream, std::size_t block)
{
    Outcome outcome;
    std::mutex logMutex;
    OSKOLogger::setLoggerCallBack([&](std::string line) {
        std::lock_guard<std::mutex> lock(logMutex);
        outcome.log.push_back(std::move(line));
    });
    std::shared_ptr<DataSplitter> splitter = splittertest::makeSplitter();

    // The header partition: 512 bytes of pack and fill, its metadata and its index.
    const std::size_t headerLength = 512 + bigEndian(stream, 20 + 36, 4) + bigEndian(stream, 20 + 44, 4);
    splitter->setHeaderLen(headerLength, stream.data(), std::min(block, headerLength));
    for (std::size_t at = block; at < headerLength; at += block)
        splitter->copyHeader(stream.data() + at, std::min(block, stream.size() - at));
    const std::string footerKey("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x04", 14);
    const std::size_t footer = stream.rfind(footerKey);
    if (footer != std::string::npos && footer + 512 <= stream.size()) {
        const std::size_t body = bigEndian(stream, footer + 20 + 36, 4);
        splitter->setFooterHead(stream.data() + footer, 512, body);
        for (std::size_t at = footer + 512; at < footer + 512 + body && at < stream.size(); at += block)
            splitter->setFooterBody(stream.data() + at, std::min(block, stream.size() - at));
    }

    std::shared_ptr<NALOReaderImpl> reader =
        createNALOReader(std::make_shared<std::istringstream>(stream), NALOValidationMode::DEFAULT);
    reader->setMetadataHandler(splitter);
    reader->setGCStructureHandler(splitter);
    reader->setSDTICPSystemHandler(splitter);
    reader->setGCEssenceHandler(splitter);
    reader->setStructureHandler(splitter);
    reader->setErrorHandler(splitter);
    try {
        reader->read();
        outcome.code = splitter->close();
    } catch (unsigned code) {
        outcome.code = code;
    } catch (const std::exception& e) {
        outcome.exception = e.what();
    }
    OSKOLogger::setLoggerCallBack(nullptr);
    return outcome;
}

bool logged(const Outcome& outcome, const std::string& text)
{
    for (const std::string& line : outcome.log)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

class SplitterRecordingTest : public ::testing::Test {
protected:
    // A 2 s MPEG-2 HD 4:2:2 50i file with eight 24-bit tracks, rewrapped into the recording format.
    static void SetUpTestSuite()
    {
        folder_ = new klvmxf_testing::TemporaryFolder();
        std::string arguments =
            "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 "
            "-filter_complex \"[1:a]asplit=8[a0][a1][a2][a3][a4][a5][a6][a7]\" -map 0:v";
        for (int i = 0; i < 8; ++i)
            arguments += " -map \"[a" + std::to_string(i) + "]\"";
        arguments += " -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
                     " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2";
        const fs::path in = klvmxf_testing::writeFfmpegFile(*folder_, "hd.mxf", arguments);
        mehf_rewrap::Options options;
        options.input = in;
        options.output = folder_->path() / "hd.rewrap.mxf";
        const std::string refused = mehf_rewrap::rewrap(options);
        ASSERT_EQ(refused, "");
        stream_ = new std::string(klvmxf_testing::readFile(options.output));
    }
    static void TearDownTestSuite()
    {
        delete stream_;
        delete folder_;
    }
    void SetUp() override
    {
        ASSERT_NE(stream_, nullptr);
        ASSERT_FALSE(stream_->empty());
        tamo::vantrel::VNTErrorCache::clear();
    }

    static klvmxf_testing::TemporaryFolder* folder_;
    static std::string* stream_;
};

klvmxf_testing::TemporaryFolder* SplitterRecordingTest::folder_ = nullptr;
std::string* SplitterRecordingTest::stream_ = nullptr;

TEST_F(SplitterRecordingTest, RecordsEveryUnitOfTheStream)
{
    for (std::size_t block : {std::size_t(7), std::size_t(1) << 20}) {
        SCOPED_TRACE(block);
        const Outcome outcome = record(*stream_, block);
        EXPECT_EQ(outcome.code, 0u) << std::hex << outcome.code;
        EXPECT_EQ(outcome.exception, "");
        EXPECT_TRUE(logged(outcome, "begin=0 duration=50 end=0"));
    }
}

TEST_F(SplitterRecordingTest, RefusesAUnitWithoutItsPictureAndAStreamWithoutItsFooter)
{
    // The third picture element becomes fill: its unit ends without a picture.
    std::string holed = *stream_;
    const std::string picture("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x15", 13);
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i)
        at = holed.find(picture, at + 1);
    ASSERT_NE(at, std::string::npos);
    holed.replace(at, 16, std::string("\x06\x0e\x2b\x34\x01\x01\x01\x02\x03\x01\x02\x10\x01\x00\x00\x00", 16));
    Outcome outcome = record(holed, 4096);
    EXPECT_EQ(outcome.code, DataSplitter::kIncompleteUnit);
    EXPECT_EQ(tamo::vantrel::VNTErrorCache::getLastError(true), E_OSKO_DATASPLITTER_NOT_ENOUGH_DATA_FOR_END);

    // Cut before the footer: the read ends, the close finds no footer.
    const std::string footerKey("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x04", 14);
    outcome = record(stream_->substr(0, stream_->rfind(footerKey)), 4096);
    EXPECT_EQ(outcome.code, DataSplitter::kNoFooter);
    EXPECT_EQ(tamo::vantrel::VNTErrorCache::getLastError(true), E_OSKO_DATASPLITTER_NO_FOOTER);
}

TEST_F(SplitterRecordingTest, EndsMutantsOfTheStreamInAResultOrAnException)
{
    // Octets of the first units' system items, element keys and lengths, changed one at a time.
    const std::size_t picture = stream_->find(std::string("\x06\x0e\x2b\x34\x01\x02\x01\x01\x0d\x01\x03\x01\x15", 13));
    ASSERT_NE(picture, std::string::npos);
    const std::size_t system = stream_->rfind(std::string("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x03\x01\x04", 13), picture);
    ASSERT_NE(system, std::string::npos);
    const std::size_t sound = picture + 20 + static_cast<std::size_t>(bigEndian(*stream_, picture + 17, 3));
    const struct {
        std::size_t at;
        char value;
    } mutants[] = {
        {system + 20 + 3, '\x7f'}, {picture + 12, 0x16}, {picture + 17, '\xff'}, {sound + 15, 0x20}, {sound + 12, 0x18},
    };
    for (const auto& mutant : mutants) {
        SCOPED_TRACE(mutant.at);
        std::string mutated = *stream_;
        mutated[mutant.at] = mutant.value;
        const Outcome outcome = record(mutated, 65536);
        EXPECT_TRUE(outcome.code != 0 || !outcome.exception.empty() || logged(outcome, "duration=50"));
        tamo::vantrel::VNTErrorCache::clear();
    }
}

} // namespace
