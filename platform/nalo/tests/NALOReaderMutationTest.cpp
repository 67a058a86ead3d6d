// Mutants of ffmpeg's OP1a files through the sequential and the partial reader: each read ends
// normally or with a std::exception, and the sanitizers see no fault, hang or giant allocation.
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/IsPartitionKey.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <nalo/NALOMetadataHandler.h>
#include <nalo/NALOPartialReader.h>

#include "NALOReaderRecorder.h"

namespace {

using nalotest::ListedItem;

// Tiny files: the mutants run under the sanitizers, several hundred of them.
constexpr char const* MUTATED_FILES[][2] = {
    {"mpeg2.mxf", "-f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.2 "
                  "-c:v mpeg2video -g 3 -bf 1 -c:a pcm_s16le -f mxf"},
    {"dv.mxf", "-f lavfi -i testsrc=size=720x576:rate=25 -t 0.08 -c:v dvvideo -pix_fmt yuv420p -f mxf"},
    {"avc.mxf", "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.2 "
                "-c:v libx264 -pix_fmt yuv420p -g 3 -c:a pcm_s16le -f mxf"},
};
// Mutants per file and kind; the seed fixes them all.
constexpr int MUTANTS_PER_KIND = 60;
constexpr std::uint32_t SEED = 20240601;

class Mutator {
public:
    Mutator(std::string file, std::uint32_t seed) : file_(std::move(file)), items_(nalotest::listItems(file_)), random_(seed)
    {
        for (ListedItem const& item : items_) {
            if (isPartitionKey(item.key))
                packs_.push_back(item);
            // Sets and packs: their values hold the counts and batch headers.
            if (item.key[4] == 0x02)
                groups_.push_back(item);
        }
    }

    std::string truncation() { return file_.substr(0, pick(file_.size())); }

    // A length field of one item replaced by a damaged one, in place.
    std::string berLength()
    {
        static constexpr unsigned char FORMS[] = {0x80, 0x88, 0x89, 0xFF, 0x83, 0x84, 0x01, 0x7F};
        std::string bytes = file_;
        ListedItem const& item = items_[pick(items_.size())];
        std::size_t const at = static_cast<std::size_t>(item.keyAt) + 16;
        bytes[at] = static_cast<char>(FORMS[pick(sizeof FORMS)]);
        for (std::size_t i = at + 1; i < static_cast<std::size_t>(item.valueAt); ++i)
            bytes[i] = static_cast<char>(pick(2) == 0 ? 0xFF : pick(256));
        return bytes;
    }

    // Four bytes inside a set or pack value set to a huge count.
    std::string hugeCount()
    {
        std::string bytes = file_;
        ListedItem const& group = groups_[pick(groups_.size())];
        if (group.length < 4)
            return bytes;
        std::size_t const at = static_cast<std::size_t>(group.valueAt) + pick(group.length - 3);
        std::string const count = pick(2) == 0 ? std::string(4, '\xFF') : std::string("\x7F\xFF\xFF\xF0", 4);
        return bytes.replace(at, 4, count);
    }

    // One of the 64-bit offsets and byte counts of a partition pack set far away.
    std::string hugeOffset()
    {
        // ThisPartition, PreviousPartition, FooterPartition, HeaderByteCount, IndexByteCount, BodyOffset.
        static constexpr std::size_t FIELDS[] = {8, 16, 24, 32, 40, 52};
        std::string bytes = file_;
        ListedItem const& pack = packs_[pick(packs_.size())];
        std::size_t const at = static_cast<std::size_t>(pack.valueAt) + FIELDS[pick(std::size(FIELDS))];
        std::string value(8, '\0');
        for (char& byte : value)
            byte = static_cast<char>(pick(256));
        if (pick(2) == 0)
            value = std::string("\x7F\xFF\xFF\xFF\xFF\xFF\xFF", 7) + value.back();
        return bytes.replace(at, 8, value);
    }

    std::string randomBytes()
    {
        std::string bytes = file_;
        for (std::size_t n = 1 + pick(16); n > 0; --n)
            bytes[pick(bytes.size())] = static_cast<char>(pick(256));
        return bytes;
    }

private:
    std::size_t pick(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

    std::string file_;
    std::vector<ListedItem> items_;
    std::vector<ListedItem> packs_;
    std::vector<ListedItem> groups_;
    std::mt19937 random_;
};

// Takes every event of the partial reader and drops it.
class Sink : public NALOMetadataHandler, public DullMXFStructureHandler, public MXFIndexHandler {
public:
    void startMetadata() override {}
    void endMetadata() override {}
    void model(std::vector<std::shared_ptr<MetadataRoot>> const&) override {}
    void xmlMetadata(unsigned char const*, unsigned long) override {}
    void randomIndex(MXFRandomIndex const& index) override { ripOffsets = index; }
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const&) override {}

    MXFRandomIndex ripOffsets;
};

// The sequential read wants every element; the partial read visits the run-in, the random index
// pack and each partition it names. Only std::exception may leave them.
void readMutant(std::string const& bytes)
{
    nalotest::Read const read = nalotest::readBytes(bytes);
    // Something ended the read: a report or the end of the stream.
    EXPECT_TRUE(!read.recorder->reports.empty() || !read.recorder->eventsStartingWith("endStream").empty());

    auto sink = std::make_shared<Sink>();
    std::shared_ptr<NALOPartialReader> reader = createNALOPartialReader(std::make_shared<std::istringstream>(bytes));
    reader->setMetadataHandler(sink);
    reader->setStructureHandler(sink);
    reader->setIndexHandler(sink);
    unsigned long long runIn = 0;
    try {
        runIn = reader->readRunIn();
        reader->readPartition(runIn);
    } catch (std::exception const&) {
    }
    try {
        if (!reader->readRandomIndex())
            return;
    } catch (std::exception const&) {
        return;
    }
    for (MXFRandomIndex::Entry const& entry : sink->ripOffsets.entries) {
        try {
            reader->readPartition(runIn + entry.byteOffset);
        } catch (std::exception const&) {
        }
    }
}

TEST(NALOReaderMutationTest, ReadsMutantsOfFfmpegFilesToAnEndOrAnException)
{
    klvmxf_testing::TemporaryFolder folder;
    std::uint32_t seed = SEED;
    for (auto const& [name, arguments] : MUTATED_FILES) {
        std::string const file = nalotest::readFile(klvmxf_testing::writeFfmpegFile(folder, name, arguments));
        Mutator mutator(file, seed++);
        for (int i = 0; i < MUTANTS_PER_KIND; ++i) {
            SCOPED_TRACE(std::string(name) + " mutant " + std::to_string(i));
            readMutant(mutator.truncation());
            readMutant(mutator.berLength());
            readMutant(mutator.hugeCount());
            readMutant(mutator.hugeOffset());
            readMutant(mutator.randomBytes());
        }
    }
}

} // namespace
