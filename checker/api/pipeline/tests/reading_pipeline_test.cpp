// Reading pipeline: the writer sees every byte once and in order, failures, progress and the reader thread.
#include <cstdio>
#include <fstream>
#include <istream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <nalo/file_device.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <unistd.h>

#include "pipeline/basic_check_chain_buffer.h"
#include "pipeline/basic_osko_stream_filter.h"
#include "pipeline/basic_progress_stream_filter.h"
#include "pipeline/threaded_source.h"
#include "pipeline_test_support.h"

using namespace tamo::vantrel;
using namespace pipeline_testing;
namespace io = boost::iostreams;

namespace {

using ProgressFilter = basic_progress_stream_filter<OSKOHandler>;
using IngestFilter = basic_osko_stream_filter<TestWriter, OSKOHandler, OSKOWriterException>;
using FileSource = threaded_source<nalo::file_source>;
using Chain = io::filtering_stream<io::input_seekable>;
using ChainBuffer = basic_check_chain_buffer<nalo::file_source, TestWriter, OSKOHandler, OSKOWriterException>;

constexpr std::streamsize CHUNK = 65536;
constexpr std::int64_t STEP = 262144;

std::vector<char> randomBytes(std::size_t n)
{
    std::mt19937 random(12345);
    std::vector<char> bytes(n);
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::uint64_t hashOf(const char* data, std::size_t n)
{
    Fnv1a hash;
    hash.add(data, n);
    return hash.value();
}

// A file in the temporary folder, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::vector<char>& bytes)
    {
        char name[] = "/tmp/vnt_pipeline_XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_NE(fd, -1);
        close(fd);
        path = name;
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::remove(path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::string path;
};

nalo::file_source openSource(const std::string& path)
{
    return nalo::file_source(path, std::ios_base::in | std::ios_base::binary);
}

// One move of the reader: read count bytes, or seek by offset from the current position or to
// an absolute one.
struct Step {
    enum Kind { Read, SeekCur, SeekBeg } kind;
    std::int64_t value;
};

// Reads and seeks after which the writer must still have had every byte once, in order.
struct SeekRow {
    const char* name;
    std::vector<Step> steps;
};

std::vector<SeekRow> seekRows()
{
    return {
        {"plain reads", {{Step::Read, 1000}, {Step::Read, 70000}, {Step::Read, 300000}}},
        // The size measurement at the first read then returns into a partly used buffer.
        {"forward seek before the first read", {{Step::SeekCur, 1000}, {Step::Read, 5000}}},
        {"forward 200000 then back inside the buffer",
         {{Step::Read, 10}, {Step::SeekCur, 200000}, {Step::Read, 100}, {Step::SeekCur, -90},
          {Step::Read, 4000}, {Step::SeekCur, 1000}, {Step::Read, 10}}},
        {"back to the start of the buffer, then past its end",
         {{Step::Read, 70000}, {Step::SeekBeg, 65536}, {Step::Read, 3}, {Step::SeekBeg, 131072 + 5},
          {Step::Read, 10}, {Step::SeekCur, -8}, {Step::Read, 20}}},
        {"skip beyond the reader's lead", {{Step::Read, 1}, {Step::SeekBeg, 900000}, {Step::Read, 99999}}},
    };
}

// Runs the steps, checking every byte read against the file, then reads on to the end as the
// check run does while a writer is present.
void readThrough(std::istream& chain, const std::vector<Step>& steps, const std::vector<char>& file)
{
    std::vector<char> buffer;
    std::int64_t position = 0;
    for (const Step& step : steps) {
        if (step.kind == Step::Read) {
            buffer.resize(static_cast<std::size_t>(step.value));
            chain.read(buffer.data(), step.value);
            ASSERT_EQ(chain.gcount(), step.value);
            ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), file.begin() + position)) << "at " << position;
            position += step.value;
        } else {
            position = step.kind == Step::SeekCur ? position + step.value : step.value;
            chain.seekg(step.value, step.kind == Step::SeekCur ? std::ios_base::cur : std::ios_base::beg);
            ASSERT_TRUE(chain.good());
            ASSERT_EQ(static_cast<std::int64_t>(chain.tellg()), position);
        }
    }
    buffer.resize(CHUNK);
    while (chain.read(buffer.data(), CHUNK) || chain.gcount() > 0) {
        ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + chain.gcount(), file.begin() + position));
        position += chain.gcount();
    }
    EXPECT_EQ(position, static_cast<std::int64_t>(file.size()));
}

class ReadingPipelineTest : public ::testing::Test, protected HandlerFixture {
protected:
    // The check run's chain: progress filter, ingest filter, threaded reader, 64 KiB buffers each.
    void build(const std::string& path)
    {
        chain.push(ProgressFilter(handler, STEP), CHUNK);
        chain.push(IngestFilter(writer, handler), CHUNK);
        chain.push(FileSource(openSource(path), CHUNK), CHUNK);
    }

    void run(const std::vector<Step>& steps, const std::vector<char>& file) { readThrough(chain, steps, file); }

    IngestFilter& ingest() { return *chain.component<IngestFilter>(1); }

    std::shared_ptr<TestWriter> writer = std::make_shared<TestWriter>();
    Chain chain;
};

} // namespace

TEST_F(ReadingPipelineTest, WriterReceivesTheFileOnceInOrder)
{
    const std::vector<char> file = randomBytes(1000000);
    const TempFile temp(file);
    for (const SeekRow& row : seekRows()) {
        SCOPED_TRACE(row.name);
        writer = std::make_shared<TestWriter>();
        chain.reset();
        caller.progressCalls.clear();
        build(temp.path);
        run(row.steps, file);
        EXPECT_EQ(writer->bytes, file.size());
        EXPECT_EQ(writer->hash.value(), hashOf(file.data(), file.size()));
        EXPECT_FALSE(ingest().hasWriterException());
        ASSERT_FALSE(caller.progressCalls.empty());
        EXPECT_EQ(caller.progressCalls.back(), std::make_pair(1000000LL, 1000000LL));
    }
}

TEST_F(ReadingPipelineTest, ProgressAtFirstReadEveryStepAndEnd)
{
    const std::vector<char> file = randomBytes(1000000);
    const TempFile temp(file);
    build(temp.path);
    run({}, file);
    const std::vector<std::pair<long long, long long>> expected = {
        {65536, 1000000},  // first bytes
        {393216, 1000000}, // more than 262144 bytes later
        {720896, 1000000},
        {1000000, 1000000},
        {1000000, 1000000}, // end of file
    };
    EXPECT_EQ(caller.progressCalls, expected);
}

TEST_F(ReadingPipelineTest, WriterFailureIsRecordedAndReadingGoesOn)
{
    const std::vector<char> file = randomBytes(500000);
    const TempFile temp(file);
    writer->throwAt = 3;
    writer->failureId = E_OSKO_DATASPLITTER_NO_FOOTER;
    build(temp.path);
    {
        EnglishLanguage english;
        run({{Step::Read, 100}, {Step::SeekCur, 70000}, {Step::Read, 100}}, file);
    }
    EXPECT_EQ(writer->calls, 3);
    EXPECT_TRUE(ingest().hasWriterException());
    EXPECT_EQ(ingest().writerException()->errorId(), E_OSKO_DATASPLITTER_NO_FOOTER);
    ASSERT_EQ(caller.messages.size(), 1u);
    EXPECT_EQ(caller.messages[0].code, E_OSKO_DATASPLITTER_NO_FOOTER);
    EXPECT_EQ(caller.messages[0].text, "Unsuitable MXF File Structure");
    EXPECT_EQ(caller.progressCalls.back(), std::make_pair(500000LL, 500000LL));
}

TEST_F(ReadingPipelineTest, EmptyFileReportsZeroOfUnknown)
{
    const TempFile temp({});
    build(temp.path);
    char c = 0;
    EXPECT_FALSE(chain.read(&c, 1));
    EXPECT_EQ(chain.gcount(), 0);
    const std::vector<std::pair<long long, long long>> expected = {{0, -1}};
    EXPECT_EQ(caller.progressCalls, expected);
    EXPECT_EQ(writer->calls, 0);
}

TEST_F(ReadingPipelineTest, StopRequestEndsTheRead)
{
    const TempFile temp(randomBytes(100000));
    build(temp.path);
    wrapper->cancelled = true;
    char c = 0;
    // The stream turns the filter's exception into its bad state.
    chain.exceptions(std::ios_base::badbit);
    EXPECT_THROW(chain.read(&c, 1), VantrelCallBack::CancelCheckException);
    EXPECT_EQ(writer->calls, 0);
}

// The ingest filter alone over memory, with small buffers, so that backward seeks reach it.
TEST(IngestFilterTest, BackwardAndForwardSeeksNeverRepeatAByte)
{
    const std::vector<char> file = randomBytes(5000);
    const struct {
        const char* name;
        std::vector<std::pair<std::ios_base::seekdir, std::int64_t>> seeks; // each followed by a read of 40
    } rows[] = {
        {"back 100 then read past the old end", {{std::ios_base::cur, 200}, {std::ios_base::cur, -100}, {std::ios_base::cur, 300}}},
        {"back to the start", {{std::ios_base::beg, 1000}, {std::ios_base::beg, 0}, {std::ios_base::beg, 1500}}},
        {"forward 1000 from the start", {{std::ios_base::cur, 1000}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HandlerFixture fixture;
        auto writer = std::make_shared<TestWriter>();
        Chain chain;
        chain.push(IngestFilter(writer, fixture.handler), 16);
        chain.push(io::array_source(file.data(), file.size()), 16);
        char buffer[40];
        for (const auto& [way, offset] : row.seeks) {
            chain.seekg(offset, way);
            const std::int64_t at = chain.tellg();
            ASSERT_TRUE(chain.read(buffer, sizeof buffer));
            EXPECT_TRUE(std::equal(buffer, buffer + sizeof buffer, file.begin() + at));
        }
        // What the writer has so far is a prefix of the file.
        const std::int64_t written = chain.component<IngestFilter>(0)->written();
        EXPECT_EQ(static_cast<std::int64_t>(writer->bytes), written);
        EXPECT_EQ(writer->hash.value(), hashOf(file.data(), static_cast<std::size_t>(written)));
        while (chain.read(buffer, sizeof buffer) || chain.gcount() > 0) {
        }
        EXPECT_EQ(writer->hash.value(), hashOf(file.data(), file.size()));
    }
}

TEST(IngestFilterTest, ForwardSkipIsBounded)
{
    const std::vector<char> file = randomBytes(100);
    HandlerFixture fixture;
    Chain chain;
    chain.push(IngestFilter(std::make_shared<TestWriter>(), fixture.handler), 16);
    chain.push(io::array_source(file.data(), file.size()), 16);
    chain.exceptions(std::ios_base::badbit);
    chain.seekg(100000000, std::ios_base::beg);
    char c = 0;
    EXPECT_THROW(chain.read(&c, 1), util::assertion_failure);
}

TEST(ThreadedSourceTest, ReadsOneBufferAtATime)
{
    const std::vector<char> file = randomBytes(400000);
    const TempFile temp(file);
    std::vector<char> buffer(CHUNK);

    FileSource source(openSource(temp.path), CHUNK);
    EXPECT_EQ(source.seek(200000, std::ios_base::cur), std::streampos(200000));
    const std::streamsize first = source.read(buffer.data(), CHUNK);
    EXPECT_EQ(first, 4 * CHUNK - 200000);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + first, file.begin() + 200000));
    EXPECT_EQ(source.seek(0, std::ios_base::end), std::streampos(400000));

    source.seek(0, std::ios_base::beg);
    try {
        source.read(buffer.data(), CHUNK);
        FAIL() << "read before the held buffer";
    } catch (const std::ios_base::failure& e) {
        EXPECT_NE(std::string(e.what()).find("unexpected read position"), std::string::npos);
        EXPECT_EQ(e.code(), std::make_error_code(std::io_errc::stream));
    }
    source.seek(4 * CHUNK, std::ios_base::beg);
    try {
        source.read(buffer.data(), 100);
        FAIL() << "request smaller than a buffer";
    } catch (const std::ios_base::failure& e) {
        EXPECT_NE(std::string(e.what()).find("unexpected read size"), std::string::npos);
    }
}

TEST(ThreadedSourceTest, FileOfOneChunkThenEnd)
{
    const std::vector<char> file = randomBytes(CHUNK);
    const TempFile temp(file);
    FileSource source(openSource(temp.path), CHUNK);
    std::vector<char> buffer(CHUNK);
    EXPECT_EQ(source.read(buffer.data(), CHUNK), CHUNK);
    EXPECT_EQ(source.read(buffer.data(), CHUNK), -1);
    EXPECT_EQ(source.read(buffer.data(), CHUNK), -1);
}

TEST(ThreadedSourceTest, DestroyedWhileTheReaderWaitsForABuffer)
{
    // More than 64 chunks: the reader fills the ring and waits for a free buffer.
    const TempFile temp(randomBytes(70 * CHUNK));
    std::vector<char> buffer(CHUNK);
    FileSource source(openSource(temp.path), CHUNK);
    EXPECT_EQ(source.read(buffer.data(), CHUNK), CHUNK);
}

// The chain in one stream buffer passes the same bytes, writes and progress reports as the chain of
// links does.
class ChainBufferTest : public ::testing::Test, protected HandlerFixture {
protected:
    std::istream& build(const std::string& path)
    {
        buffer = std::make_unique<ChainBuffer>(openSource(path), CHUNK, handler, STEP, writer);
        stream = std::make_unique<std::istream>(buffer.get());
        return *stream;
    }

    std::shared_ptr<TestWriter> writer = std::make_shared<TestWriter>();
    std::unique_ptr<ChainBuffer> buffer;
    std::unique_ptr<std::istream> stream;
};

TEST_F(ChainBufferTest, WriterAndProgressAsThroughTheLinks)
{
    const std::vector<char> file = randomBytes(1000000);
    const TempFile temp(file);
    for (const SeekRow& row : seekRows()) {
        SCOPED_TRACE(row.name);
        writer = std::make_shared<TestWriter>();
        caller.progressCalls.clear();
        readThrough(build(temp.path), row.steps, file);
        EXPECT_EQ(writer->bytes, file.size());
        EXPECT_EQ(writer->hash.value(), hashOf(file.data(), file.size()));
        EXPECT_FALSE(buffer->hasWriterException());
        ASSERT_FALSE(caller.progressCalls.empty());
        EXPECT_EQ(caller.progressCalls.back(), std::make_pair(1000000LL, 1000000LL));
    }
    caller.progressCalls.clear();
    readThrough(build(temp.path), {}, file);
    const std::vector<std::pair<long long, long long>> expected = {
        {65536, 1000000}, {393216, 1000000}, {720896, 1000000}, {1000000, 1000000}, {1000000, 1000000}};
    EXPECT_EQ(caller.progressCalls, expected);

    // A seek to the end feeds the writer the bytes passed over; a failed writer is left alone.
    writer = std::make_shared<TestWriter>();
    std::istream& in = build(temp.path);
    char c = 0;
    in.read(&c, 1);
    in.seekg(0, std::ios_base::end);
    EXPECT_EQ(static_cast<std::int64_t>(in.tellg()), 1000000);
    EXPECT_FALSE(in.read(&c, 1));
    EXPECT_EQ(writer->bytes, file.size());
    EXPECT_EQ(writer->hash.value(), hashOf(file.data(), file.size()));

    writer = std::make_shared<TestWriter>();
    writer->throwAt = 2;
    writer->failureId = E_OSKO_DATASPLITTER_NO_FOOTER;
    {
        EnglishLanguage english;
        readThrough(build(temp.path), {}, file);
    }
    EXPECT_TRUE(buffer->hasWriterException());
    EXPECT_EQ(writer->calls, 2);
}
