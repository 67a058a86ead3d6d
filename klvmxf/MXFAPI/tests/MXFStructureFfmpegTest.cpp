// An OP1a file written by ffmpeg at test time, split with the header metadata and index parsers, a
// copy of it with a broken byte count, and the same content written again by the coders.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/KLVMonitor.h>
#include <klvmxf/KLVStreamFilter.h>
#include <klvmxf/KLVStreamPadder.h>
#include <klvmxf/MXFIndexCoder.h>
#include <klvmxf/MXFIndexParser.h>
#include <klvmxf/MXFMetadataCoder.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFMetadataParser.h>
#include <klvmxf/MXFSplitter.h>
#include <klvmxf/MXFStructureCoder.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "MXFStructureTestSupport.h"

namespace {

using namespace structuretest;
using Strings = std::vector<std::string>;

class MetadataRecorder : public MXFMetadataHandler {
public:
    void startMetadata() override { ++streams; }
    void endMetadata() override {}
    void primer(MXFPrimer const& entries) override { primers.push_back(entries); }
    bool canHandle(KLVKey const&) override { return true; }
    void handle(MXFPrimedSet const& set) override { sets.push_back(set); }

    int streams = 0;
    std::vector<MXFPrimer> primers;
    std::vector<MXFPrimedSet> sets;
};

class IndexRecorder : public MXFIndexHandler {
public:
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const& segment) override { segments.push_back(segment); }

    std::vector<MXFIndexTableSegment> segments;
};

// Where the streams a delegate receives begin and end.
class StreamSpans : public DullKLVFilter {
public:
    explicit StreamSpans(KLVHandler& handler) : DullKLVFilter(handler) {}
    void setLocator(Locator const& locator) override
    {
        locator_ = &locator;
        DullKLVFilter::setLocator(locator);
    }
    void startStream(bool exact) override
    {
        spans.push_back({std::streamoff(locator_->streampos()), -1});
        DullKLVFilter::startStream(exact);
    }
    void endStream(bool stopped) override
    {
        spans.back().second = std::streamoff(locator_->streampos());
        DullKLVFilter::endStream(stopped);
    }

    std::vector<std::pair<std::streamoff, std::streamoff>> spans;

private:
    Locator const* locator_ = nullptr;
};

// A validating splitter with the metadata and index parsers; every report goes to one handler.
struct Parsed {
    StructureRecorder structure;
    MetadataRecorder metadata;
    IndexRecorder index;
    RecordingErrorHandler errors;
    std::vector<std::pair<std::streamoff, std::streamoff>> metadataSpans;
    std::string thrown;

    explicit Parsed(std::string const& bytes)
    {
        MXFMetadataParser metadataParser(metadata);
        MXFIndexParser indexParser(index);
        StreamSpans spans(metadataParser);
        DullKLVHandler essence;
        MXFSplitter splitter(structure, spans, indexParser, essence, true);
        metadataParser.setErrorHandler(errors);
        indexParser.setErrorHandler(errors);
        splitter.setErrorHandler(errors);
        std::istringstream in(bytes);
        GenericKLVReader reader(splitter);
        reader.setErrorHandler(errors);
        try {
            reader.parse(in, 0);
        } catch (std::runtime_error const& failure) {
            thrown = failure.what();
        }
        metadataSpans = spans.spans;
    }

    MXFPrimedSet const* preface() const
    {
        for (MXFPrimedSet const& set : metadata.sets)
            if (set.key == PREFACE)
                return &set;
        return nullptr;
    }
};

using klvmxf_testing::readFile;

// The value of a pack that starts at `offset`.
std::size_t valueOffset(std::string const& bytes, std::size_t offset)
{
    auto const form = static_cast<unsigned char>(bytes.at(offset + 16));
    return offset + 16 + (form < 0x80 ? 1 : 1 + (form & 0x7F));
}

std::uint16_t prefaceVersion(MXFPrimedSet const& preface)
{
    std::vector<unsigned char> const& value = preface.items.at(PREFACE__VERSION);
    return value.size() == 2 ? std::uint16_t(value[0] << 8 | value[1]) : 0;
}

// Segments compared through their coded items, positions aside.
MXFIndexCoder::Items coded(MXFIndexTableSegment const& segment)
{
    MXFIndexCoder::Items items;
    MXFIndexCoder::externalize(items, segment, true);
    return items;
}

class MXFStructureFfmpegTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        klvmxf_testing::TemporaryFolder folder;
        file_ = new std::string(readFile(klvmxf_testing::writeFfmpegOp1a(folder)));
    }
    static void TearDownTestSuite()
    {
        delete file_;
        file_ = nullptr;
    }

    static std::string* file_;
};

std::string* MXFStructureFfmpegTest::file_ = nullptr;

TEST_F(MXFStructureFfmpegTest, SplitsPartitionsMetadataIndexAndRandomIndex)
{
    Parsed const parsed(*file_);
    for (std::string const& line : parsed.errors.lines())
        std::cout << "report: " << line << "\n";
    EXPECT_EQ(parsed.thrown, "");
    // The validator and the splitter find no fault. The metadata parser warns about ffmpeg's short
    // BER length fields inside the header metadata, and about nothing else.
    for (Report const& report : parsed.errors.reports)
        EXPECT_EQ(report.code, E_MXF_LENGTH_FORM) << report.text;

    std::vector<MXFPartitionValue> const& partitions = parsed.structure.values;
    ASSERT_GE(partitions.size(), 2u);
    ASSERT_EQ(parsed.structure.indexes.size(), 1u);
    MXFRandomIndex const& rip = parsed.structure.indexes[0];
    ASSERT_EQ(rip.entries.size(), partitions.size());
    for (std::size_t i = 0; i < partitions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(partitions[i].thisPartition, rip.entries[i].byteOffset);
        EXPECT_EQ(partitions[i].bodySID, rip.entries[i].bodySID);
        EXPECT_EQ(partitions[i].previousPartition, i == 0 ? 0 : partitions[i - 1].thisPartition);
        EXPECT_EQ(partitions[i].majorVersion, 1);
    }
    EXPECT_EQ(parsed.structure.events.front(), "startStream");
    EXPECT_EQ(parsed.structure.events.at(1).rfind("startPartition header", 0), 0u);
    EXPECT_EQ(parsed.structure.events.back(), "endStream");
    EXPECT_EQ(partitions.front().thisPartition, 0u);
    EXPECT_GT(partitions.front().headerByteCount, 0u);
    EXPECT_EQ(partitions.back().footerPartition, partitions.back().thisPartition);

    // One header metadata stream per partition with header metadata, each with its primer.
    EXPECT_GE(parsed.metadata.streams, 1);
    EXPECT_EQ(parsed.metadata.primers.size(), std::size_t(parsed.metadata.streams));
    MXFPrimedSet const* preface = parsed.preface();
    ASSERT_NE(preface, nullptr);
    std::uint16_t const version = prefaceVersion(*preface);
    std::cout << "Preface version 0x" << std::hex << version << std::dec << ", " << parsed.metadata.sets.size()
              << " sets, " << parsed.index.segments.size() << " index segments\n";
    EXPECT_GE(version, 0x0102);
    EXPECT_LT(version, 0x0200);

    ASSERT_GE(parsed.index.segments.size(), 1u);
    MXFIndexTableSegment const& segment = parsed.index.segments.front();
    EXPECT_NE(segment.indexSID, 0u);
    EXPECT_EQ(segment.bodySID, 1u);
    ASSERT_FALSE(segment.indexEntryArray.empty());
    EXPECT_EQ(std::int64_t(segment.indexEntryArray.size()), segment.indexDuration);
    EXPECT_EQ(segment.indexEntryArray.front().streamOffset, 0);
    EXPECT_LT(segment.indexEntryArray.front().streamOffset, segment.indexEntryArray.back().streamOffset);
}

TEST_F(MXFStructureFfmpegTest, WrongHeaderByteCountIsFatal)
{
    std::string copy = *file_;
    // headerByteCount: the sixth field of the header pack, 32 bytes into its value.
    std::size_t const field = valueOffset(copy, 0) + 32;
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < 8; ++i)
        count = count << 8 | static_cast<unsigned char>(copy[field + i]);
    ASSERT_GT(count, 0u);
    // One byte short: the last item of the header metadata ends past it.
    --count;
    for (std::size_t i = 0; i < 8; ++i)
        copy[field + i] = static_cast<char>(count >> (56 - 8 * i));
    Parsed const parsed(copy);
    EXPECT_EQ(parsed.thrown, "incorrect headerByteCount");
    Strings reports;
    for (std::string const& line : parsed.errors.lines())
        if (line.find("E_MXF_LENGTH_FORM") == std::string::npos)
            reports.push_back(line);
    // The validator sees the count off the KAG; the splitter stops where the metadata passes it.
    EXPECT_EQ(reports, (Strings{"1 E_MXF_HEADER_BYTE_COUNT_KAG headerByteCount is not a multiple of kagSize",
                                "3 E_MXF_PARTITION_STRUCTURE incorrect headerByteCount"}));
    EXPECT_EQ(parsed.structure.events.back(), "endStream stopped");
}

// Cut anywhere, the file ends in a report or an exception, and the structure handler is closed.
TEST_F(MXFStructureFfmpegTest, TruncatedCopiesEndCleanly)
{
    std::string const& file = *file_;
    std::size_t const headerEnd = std::min<std::size_t>(file.size(), 24000);
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size < headerEnd; size += 37)
        sizes.push_back(size);
    for (std::size_t size = file.size() - std::min<std::size_t>(file.size(), 600); size < file.size(); size += 7)
        sizes.push_back(size);
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        Parsed const parsed(file.substr(0, size));
        ASSERT_FALSE(parsed.structure.events.empty());
        EXPECT_EQ(parsed.structure.events.back().rfind("endStream", 0), 0u);
        if (parsed.structure.events.back() == "endStream stopped") {
            EXPECT_NE(parsed.thrown, "");
        }
    }
}

std::uint64_t roundUp(std::uint64_t value, std::uint64_t grid) { return (value + grid - 1) / grid * grid; }

// The header metadata and index segments of the ffmpeg file, with the Preface raised to version 1.3,
// written again: header partition (metadata), footer partition (index), random index pack.
TEST_F(MXFStructureFfmpegTest, CodersWriteWhatParsesBackTheSame)
{
    Parsed const original(*file_);
    ASSERT_EQ(original.thrown, "");
    ASSERT_FALSE(original.metadata.primers.empty());
    std::vector<MXFPrimedSet> sets;
    for (MXFPrimedSet const& set : original.metadata.sets) {
        // Only the first partition's header metadata.
        if (!original.metadataSpans.empty() && set.startPosition >= original.metadataSpans.front().second)
            break;
        sets.push_back(set);
        if (set.key == PREFACE)
            sets.back().items[PREFACE__VERSION] = {0x01, 0x03};
    }
    std::vector<MXFIndexTableSegment> const& segments = original.index.segments;

    constexpr std::uint32_t KAG = 512;
    MXFPartitionValue header = original.structure.values.front();
    header.minorVersion = 3;
    header.kagSize = KAG;
    header.footerPartition = 0;
    // Room for the sets, the primer, the Preface's KAG fill and the closing fill.
    header.headerByteCount = roundUp(original.structure.values.front().headerByteCount + 2 * KAG, KAG);
    header.indexByteCount = 0;
    header.indexSID = 0;
    MXFPartitionValue footer = header;
    footer.headerByteCount = 0;
    std::uint64_t indexBytes = 0;
    for (MXFIndexTableSegment const& segment : segments)
        indexBytes += std::uint64_t(std::streamoff(segment.endPosition) - std::streamoff(segment.startPosition)) + KAG;
    footer.indexByteCount = roundUp(indexBytes + KAG, KAG);
    footer.indexSID = segments.front().indexSID;
    footer.bodySID = 0;

    std::ostringstream out;
    {
        GenericKLVWriter writer(out);
        KLVMonitor monitor(writer);
        KLVStreamFilter subStreams(monitor);
        KLVStreamPadder metadataPadder(subStreams);
        KLVStreamPadder indexPadder(subStreams);
        MXFStructureCoder coder(monitor, metadataPadder, indexPadder);
        MXFMetadataCoder metadataCoder(metadataPadder);
        metadataCoder.setKAGSize(KAG);
        MXFIndexCoder indexCoder(indexPadder);

        coder.startStream();
        coder.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, header, 0);
        metadataCoder.startMetadata();
        metadataCoder.primer(original.metadata.primers.front());
        for (MXFPrimedSet const& set : sets)
            metadataCoder.handle(set);
        metadataCoder.endMetadata();
        coder.endPartition(CLOSED_COMPLETE_HEADER_PARTITION);
        coder.startPartition(COMPLETE_FOOTER_PARTITION, footer, 0);
        indexCoder.startIndex();
        for (MXFIndexTableSegment const& segment : segments)
            indexCoder.handle(segment);
        indexCoder.endIndex();
        coder.endPartition(COMPLETE_FOOTER_PARTITION);
        coder.randomIndex(MXFRandomIndex());
        coder.endStream(false);
    }

    Parsed const parsed(out.str());
    for (std::string const& line : parsed.errors.lines())
        std::cout << "report: " << line << "\n";
    EXPECT_EQ(parsed.thrown, "");
    EXPECT_EQ(parsed.errors.lines(), Strings{});
    EXPECT_EQ(parsed.structure.events,
              (Strings{"startStream", "startPartition header 512", "endPartition header", "startPartition footer 512",
                       "endPartition footer", "randomIndex 2", "endStream"}));

    // The header metadata occupies exactly headerByteCount after the pack and its fill.
    ASSERT_EQ(parsed.metadataSpans.size(), 1u);
    EXPECT_EQ(parsed.metadataSpans[0].first, 512);
    EXPECT_EQ(std::uint64_t(parsed.metadataSpans[0].second), 512 + header.headerByteCount);
    ASSERT_EQ(parsed.structure.values.size(), 2u);
    EXPECT_EQ(parsed.structure.values[1].thisPartition, 512 + header.headerByteCount);

    // The Preface starts on the KAG counted from the start of the header metadata.
    MXFPrimedSet const* preface = parsed.preface();
    ASSERT_NE(preface, nullptr);
    EXPECT_EQ(prefaceVersion(*preface), 0x0103);
    // A set's start position from a file reader lies after its key and four-byte length.
    std::streamoff const prefaceKey = std::streamoff(preface->startPosition) - 20;
    EXPECT_EQ((prefaceKey - 512) % KAG, 0);
    EXPECT_GT(prefaceKey, 512);

    ASSERT_EQ(parsed.metadata.sets.size(), sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parsed.metadata.sets[i].key, sets[i].key);
        EXPECT_EQ(parsed.metadata.sets[i].items, sets[i].items);
    }
    ASSERT_EQ(parsed.index.segments.size(), segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(coded(parsed.index.segments[i]), coded(segments[i]));
    }
}

} // namespace
