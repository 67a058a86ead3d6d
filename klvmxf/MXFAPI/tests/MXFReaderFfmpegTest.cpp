// End-to-end tests over an ffmpeg OP1a file: MXFReader with every parser, run-in, a pipe, and a
// copy written by MXFWriter from the reader's events.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/MXFPartialReader.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFSDTICPKeys.h>
#include <klvmxf/MXFWriter.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <klvmxf_testing/NonSeekableStreambuf.h>

#include "MXFReadWriteTestSupport.h"

namespace {

using rwtest::Lines;

using klvmxf_testing::readFile;

// The lines with their positions (" @ ...") cut off: a run-in moves every position.
Lines withoutPositions(Lines lines)
{
    for (std::string& text : lines)
        text = text.substr(0, text.find(" @ "));
    return lines;
}

// Top-level items of the file as the KLV reader sees them, independent of the MXF layer.
class ItemLister : public DullKLVHandler {
public:
    std::vector<std::pair<KLVKey, unsigned long long>> items;

    bool startIndividualItem(KLVKey const& key, unsigned long long length) override { return add(key, length); }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override { return add(key, length); }
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType,
                       klvutil::LengthType) override
    {
        return add(key, length);
    }

private:
    bool add(KLVKey const& key, unsigned long long length)
    {
        items.emplace_back(key, length);
        return false;
    }
};

std::vector<std::pair<KLVKey, unsigned long long>> listItems(std::string const& file)
{
    std::istringstream in(file);
    ItemLister lister;
    GenericKLVReader reader(lister);
    reader.parse(in, 0);
    return lister.items;
}

// Byte offset of the file's first partition pack of the given kind (byte 13 of its key: 3 body,
// 4 footer), taken from the file itself: where ffmpeg puts its partitions is its own choice.
std::string partitionOffset(std::string const& file, std::uint8_t kind)
{
    std::string const prefix(reinterpret_cast<char const*>(COMPLETE_FOOTER_PARTITION.data()), 13);
    for (std::size_t at = file.find(prefix); at != std::string::npos; at = file.find(prefix, at + 1))
        if (at + 13 < file.size() && static_cast<std::uint8_t>(file[at + 13]) == kind)
            return std::to_string(at);
    return "none";
}

// The file MXFWriter writes from the raw KLV events MXFReader gives for `file`.
std::string rewrite(std::string const& file)
{
    std::istringstream in(file);
    std::ostringstream out;
    // The fill items the writer adds get the version ffmpeg gives its own.
    setKLVFillItemKeyMode(out, 2);
    MXFWriter writer(out);
    MXFReader reader;
    reader.setStructureHandler(writer.getStructureHandler());
    reader.setMetadataHandler(writer.getMetadataHandler());
    reader.setIndexHandler(writer.getIndexHandler());
    reader.setEssenceHandler(writer.getEssenceHandler());
    reader.parse(in);
    return out.str();
}

class MXFReaderFfmpegTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        klvmxf_testing::TemporaryFolder folder;
        file_ = new std::string(readFile(klvmxf_testing::writeFfmpegOp1a(folder)));
        std::istringstream in(*file_);
        read_ = new rwtest::DecodedRead(rwtest::readDecoded(in));
    }
    static void TearDownTestSuite()
    {
        delete file_;
        delete read_;
    }

    static std::string const& file() { return *file_; }
    static rwtest::DecodedRead const& read() { return *read_; }

private:
    static std::string* file_;
    static rwtest::DecodedRead* read_;
};

std::string* MXFReaderFfmpegTest::file_ = nullptr;
rwtest::DecodedRead* MXFReaderFfmpegTest::read_ = nullptr;

// ffmpeg writes short BER forms inside its header metadata sets; the metadata parser warns about
// them and nothing else is reported.
void expectOnlyLengthFormWarnings(Lines const& reports)
{
    for (std::string const& report : reports)
        EXPECT_EQ(report.rfind("warning E_MXF_LENGTH_FORM non-standard BER length form", 0), 0u) << report;
}

TEST_F(MXFReaderFfmpegTest, GivesEveryEditUnitWithItsSystemItemAndElementsOfTheFilesSizes)
{
    ASSERT_EQ(read().failure, "");
    expectOnlyLengthFormWarnings(read().reports);

    // The file's own items: 57-byte system metadata packs, and the essence elements in file order.
    std::vector<unsigned long long> fileElementSizes;
    std::size_t systemPacks = 0;
    for (auto const& [key, length] : listItems(file())) {
        if (key == SDTICP_SYSTEM_METADATA) {
            EXPECT_EQ(length, 57u);
            ++systemPacks;
        } else if (key == GC_ESSENCE_MASK) {
            fileElementSizes.push_back(length);
        }
    }
    EXPECT_EQ(systemPacks, 25u);

    // Every edit unit: system metadata with its continuity count, package metadata, picture, sound.
    Lines const& events = read().events;
    auto const firstUnit = std::find(events.begin(), events.end(), "startEditUnit");
    ASSERT_NE(firstUnit, events.end());
    std::vector<unsigned long long> elementSizes;
    auto event = firstUnit;
    for (int unit = 0; unit < 25; ++unit) {
        SCOPED_TRACE(unit);
        ASSERT_LE(6, events.end() - event);
        EXPECT_EQ(event[0], "startEditUnit");
        EXPECT_EQ(event[1].rfind("systemMetadata 92 4 0 count " + std::to_string(unit) + " handle 0 ", 0), 0u)
            << event[1];
        EXPECT_EQ(event[2].rfind("packageMetadata 83:", 0), 0u) << event[2];
        EXPECT_EQ(event[3].rfind("picture 06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.00 ", 0), 0u) << event[3];
        EXPECT_EQ(event[4].rfind("sound 06.0E.2B.34.01.02.01.01.0D.01.03.01.16.01.03.00 3840 ", 0), 0u) << event[4];
        EXPECT_EQ(event[5], "endEditUnit");
        for (int element : {3, 4}) {
            std::istringstream fields(event[element]);
            std::string kind, key;
            unsigned long long size = 0;
            fields >> kind >> key >> size;
            elementSizes.push_back(size);
        }
        event += 6;
    }
    EXPECT_EQ(*event, "endEssence");
    EXPECT_EQ(elementSizes, fileElementSizes);

    // The structure around them: header partition with metadata, body partition with the
    // essence, footer with the index, random index pack.
    Lines structure;
    std::copy_if(events.begin(), events.end(), std::back_inserter(structure), [](std::string const& e) {
        return e.rfind("startPartition", 0) == 0 || e.rfind("randomIndex", 0) == 0 || e.rfind("segment", 0) == 0
            || e == "startMetadata" || e.rfind("endStream", 0) == 0;
    });
    ASSERT_EQ(structure.size(), 7u);
    EXPECT_NE(structure[0].find("02.04.00 v 1 3 kag 512 this 0 "), std::string::npos) << structure[0];
    EXPECT_EQ(structure[1], "startMetadata");
    std::string const body = partitionOffset(file(), 3);
    std::string const footer = partitionOffset(file(), 4);
    EXPECT_NE(structure[2].find("03.04.00 v 1 3 kag 512 this " + body + " "), std::string::npos) << structure[2];
    EXPECT_NE(structure[3].find("04.04.00 v 1 3 kag 512 this " + footer + " "), std::string::npos) << structure[3];
    EXPECT_NE(structure[4].find("duration 25 "), std::string::npos) << structure[4];
    EXPECT_EQ(structure[5], "randomIndex 0@0 1@" + body + " 0@" + footer);
    EXPECT_EQ(structure[6], "endStream 0");
}

TEST_F(MXFReaderFfmpegTest, AcceptsAndReportsARunInUpToTheLimitOnFilesAndPipes)
{
    // Bytes 06 restart the key search at every position: the hardest run-in to measure.
    std::string const longest = std::string(65535, '\x06') + file();
    std::istringstream seekable(longest);
    rwtest::DecodedRead const fromFile = rwtest::readDecoded(seekable);
    EXPECT_EQ(fromFile.failure, "");
    // The validator adds one error per partition: OP1a allows no run-in.
    Lines reports = fromFile.reports;
    auto const runInErrors = std::remove(reports.begin(), reports.end(),
                                         "error E_MXF_RUN_IN generalized operational pattern with run-in");
    EXPECT_EQ(reports.end() - runInErrors, 3);
    reports.erase(runInErrors, reports.end());
    EXPECT_EQ(reports, read().reports);
    ASSERT_FALSE(fromFile.events.empty());
    EXPECT_EQ(fromFile.events.front(), "runIn 65535");
    Lines expected{"runIn 65535"};
    expected.insert(expected.end(), read().events.begin(), read().events.end());
    EXPECT_EQ(withoutPositions(fromFile.events), withoutPositions(expected));

    // A pipe is located by counting: the same events with the same positions.
    for (std::size_t chunk : {1u, 4096u}) {
        SCOPED_TRACE(chunk);
        std::istringstream source(longest);
        klvmxf_testing::NonSeekableStreambuf pipe(*source.rdbuf(), chunk);
        std::istream in(&pipe);
        rwtest::DecodedRead const fromPipe = rwtest::readDecoded(in);
        EXPECT_EQ(fromPipe.failure, "");
        EXPECT_EQ(fromPipe.reports, fromFile.reports);
        EXPECT_TRUE(fromPipe.events == fromFile.events);
    }

    std::istringstream tooLong(std::string(65536, '\x06') + file());
    rwtest::DecodedRead const refused = rwtest::readDecoded(tooLong);
    EXPECT_EQ(refused.failure, "invalid run-in");
    EXPECT_EQ(refused.reports, Lines{"fatal E_MXF_RUN_IN invalid run-in"});
    EXPECT_EQ(refused.events, Lines{});
}

TEST_F(MXFReaderFfmpegTest, WriterCopyFromTheReadersEventsReadsBackTheSameAndPassesFfprobe)
{
    std::string const copy = rewrite(file());
    std::istringstream in(copy);
    rwtest::DecodedRead const again = rwtest::readDecoded(in);
    EXPECT_EQ(again.failure, "");
    EXPECT_EQ(again.reports, read().reports);
    EXPECT_TRUE(again.events == read().events);
    // Byte for byte up to the random index pack, which ffmpeg gives a one-byte length field and
    // the writer a four-byte one.
    std::string const ripKey(reinterpret_cast<char const*>(RANDOM_INDEX.data()), KLVKey::SIZE);
    std::size_t const rip = file().rfind(ripKey);
    ASSERT_NE(rip, std::string::npos);
    EXPECT_EQ(copy.rfind(ripKey), rip);
    EXPECT_TRUE(copy.compare(0, rip, file(), 0, rip) == 0);
    EXPECT_EQ(copy.size(), file().size() + 3);

    klvmxf_testing::TemporaryFolder folder;
    std::filesystem::path const path = folder.path() / "copy.mxf";
    std::ofstream(path, std::ios::binary) << copy;
    std::filesystem::path const log = folder.path() / "ffprobe.txt";
    std::string const command = "/usr/bin/ffprobe -v error -i '" + path.string() + "' > '" + log.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(log), "");
}

TEST_F(MXFReaderFfmpegTest, PartialReaderReadsTheHeaderPartitionAndTheRandomIndexPack)
{
    std::istringstream in(file());
    Lines events;
    rwtest::StructureRecorder structure(events);
    rwtest::MetadataRecorder metadata(events);
    MXFMetadataParser metadataParser(metadata);
    rwtest::RecordingErrorHandler errors;
    MXFPartialReader reader;
    reader.setStream(in);
    reader.setStructureHandler(structure);
    reader.setMetadataHandler(metadataParser);
    reader.setErrorHandler(errors);

    ASSERT_TRUE(reader.readPartition(0));
    // The full read's events up to the header partition's end; nothing of the body partition,
    // which holds the essence, arrives.
    auto const headerEnd = std::find_if(read().events.begin(), read().events.end(), [](std::string const& e) {
        return e.rfind("endPartition", 0) == 0;
    });
    ASSERT_NE(headerEnd, read().events.end());
    Lines expected(read().events.begin(), headerEnd + 1);
    expected.push_back("endStream 1");
    EXPECT_EQ(events, expected);
    EXPECT_EQ(errors.reports, Lines{});

    events.clear();
    EXPECT_TRUE(reader.readRIP());
    std::string const rip = "randomIndex 0@0 1@" + partitionOffset(file(), 3) + " 0@" + partitionOffset(file(), 4);
    EXPECT_EQ(events, (Lines{"startStream", rip, "endStream 0"}));
}

} // namespace
