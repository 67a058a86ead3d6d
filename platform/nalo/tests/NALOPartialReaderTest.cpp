// Tests of createNALOPartialReader over ffmpeg's OP1a files and damaged copies of them.
#include <nalo/NALOPartialReader.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/iostreams/stream.hpp>
#include <gtest/gtest.h>

#include <klvmxf/MXFHandlers.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <nalo/MetadataModel.h>
#include <nalo/NALOMetadataHandler.h>
#include <nalo/file_device.h>

namespace {

using Lines = std::vector<std::string>;

// Looks at the byte at index 13 alone, so the caller must already know that the key is a partition
// key.
std::string partitionKind(KLVKey const& key)
{
    switch (key[13]) {
    case 0x02: return "header";
    case 0x03: return "body";
    case 0x04: return "footer";
    default: return "other";
    }
}

// Records every event of the three handler interfaces as a line.
class Recorder : public NALOMetadataHandler, public MXFStructureHandler, public MXFIndexHandler {
public:
    void startMetadata() override { lines.push_back("startMetadata"); }
    void endMetadata() override { lines.push_back("endMetadata"); }
    // Holds shared pointers to the roots, so a test can inspect the model after the read has
    // returned.
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override
    {
        lines.push_back("model");
        this->roots = roots;
    }
    void xmlMetadata(unsigned char const*, unsigned long size) override { lines.push_back("xml " + std::to_string(size)); }

    void runIn(unsigned long long length) override { lines.push_back("runIn " + std::to_string(length)); }
    void startStream() override { lines.push_back("startStream"); }
    void endStream(bool stopped) override { lines.push_back("endStream " + std::to_string(stopped)); }
    // Keeps only the latest partition: a second readPartition() overwrites the value and the pack
    // length, so tests check them right after each read.
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override
    {
        lines.push_back("startPartition " + partitionKind(key));
        partition = value;
        this->packLength = packLength;
    }
    void endPartition(KLVKey const& key) override { lines.push_back("endPartition " + partitionKind(key)); }
    void randomIndex(MXFRandomIndex const& index) override
    {
        lines.push_back("randomIndex");
        rip = index;
    }

    void startIndex() override { lines.push_back("startIndex"); }
    void endIndex() override { lines.push_back("endIndex"); }
    void handle(MXFIndexTableSegment const&) override { lines.push_back("segment"); }

    // The lines with runs of segments folded into one.
    Lines outline() const
    {
        Lines folded;
        // Only neighbouring segments fold: startIndex, segment, segment, endIndex becomes
        // startIndex, segment, endIndex, while segments of two index areas stay apart.
        for (std::string const& line : lines)
            if (line != "segment" || folded.empty() || folded.back() != "segment")
                folded.push_back(line);
        return folded;
    }

    Lines lines;
    std::vector<std::shared_ptr<MetadataRoot>> roots;
    MXFPartitionValue partition;
    unsigned long long packLength = 0;
    MXFRandomIndex rip;
};

// The lines without a well-formed index area (startIndex, segments, endIndex).
Lines withoutIndex(Lines const& lines)
{
    Lines kept;
    // Expects lines folded by outline(). With two segments in a row the third line would not be
    // endIndex and the area would be kept.
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        // An area that lacks its segment or its end is kept, so the caller's comparison fails on
        // it. For a complete one the step of 2 lands on endIndex and the loop's own increment
        // moves past it.
        if (*line == "startIndex" && line + 2 < lines.end() && line[1] == "segment" && line[2] == "endIndex")
            line += 2;
        else
            kept.push_back(*line);
    }
    return kept;
}

bool hasSegments(Lines const& lines) { return std::find(lines.begin(), lines.end(), "segment") != lines.end(); }

// Couples a reader with one recorder that serves as all three handlers, so the events of the three
// interfaces land in a single list in the order they were raised.
struct Read {
    explicit Read(std::shared_ptr<std::istream> in) : reader(createNALOPartialReader(std::move(in)))
    {
        reader->setMetadataHandler(recorder);
        reader->setStructureHandler(recorder);
        reader->setIndexHandler(recorder);
    }

    // Shared with the reader, and built by its initializer before the constructor body registers
    // it.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<NALOPartialReader> reader;
};

std::string fileBytes(std::filesystem::path const& path)
{
    return klvmxf_testing::readFile(path);
}

// Each call wraps its own string, so a test can read damaged or prefixed bytes without touching
// the file on disk.
std::shared_ptr<std::istream> memoryStream(std::string bytes)
{
    return std::make_shared<std::istringstream>(std::move(bytes));
}

struct FfmpegFile {
    char const* name;
    // Null selects the helper's standard OP1a clip, for which the name in the table is not passed
    // on.
    char const* arguments;
};

// Short clips of each picture coding; Debian's ffmpeg wraps libx264's long-GOP High profile in MXF.
constexpr FfmpegFile FFMPEG_FILES[] = {
    {"mpeg2.mxf", nullptr},
    {"dv.mxf", "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 "
               "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le"},
    {"avc.mxf", "-f lavfi -i testsrc=size=1280x720:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 "
                "-c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le"},
};

class NALOPartialReaderTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, since writing the clips is the slow part. The paths keep the
    // order of the table, so paths.front() is the MPEG-2 clip that the damage tests rely on.
    static void SetUpTestSuite()
    {
        folder = new klvmxf_testing::TemporaryFolder;
        for (FfmpegFile const& file : FFMPEG_FILES)
            paths.push_back(file.arguments == nullptr
                                ? klvmxf_testing::writeFfmpegOp1a(*folder)
                                : klvmxf_testing::writeFfmpegFile(*folder, file.name, file.arguments));
    }
    static void TearDownTestSuite()
    {
        // The paths point into the folder, so they are dropped together with it.
        paths.clear();
        delete folder;
        folder = nullptr;
    }

    // Gives every Read a stream of its own, so no test depends on where another one left the file
    // position.
    static std::shared_ptr<std::istream> openFile(std::filesystem::path const& path)
    {
        return std::make_shared<boost::iostreams::stream<nalo::file_source>>(path.string(), std::ios_base::binary);
    }

    static klvmxf_testing::TemporaryFolder* folder;
    static std::vector<std::filesystem::path> paths;
};

klvmxf_testing::TemporaryFolder* NALOPartialReaderTest::folder = nullptr;
std::vector<std::filesystem::path> NALOPartialReaderTest::paths;

// The header pass of a check: run-in, random index pack, header partition, then the footer
// partition at the offset the random index pack gives.
TEST_F(NALOPartialReaderTest, ReadsRunInRandomIndexHeaderAndFooterOfFfmpegFiles)
{
    for (std::filesystem::path const& path : paths) {
        SCOPED_TRACE(path.filename().string());
        std::string const bytes = fileBytes(path);
        Read read(openFile(path));
        Recorder& events = *read.recorder;

        // A file without a run-in still raises the event, with length 0.
        EXPECT_EQ(read.reader->readRunIn(), 0u);
        EXPECT_EQ(events.lines, Lines{"runIn 0"});

        events.lines.clear();
        // The pack gets a stream of its own that ends with 0, while the partition reads below end
        // with 1: they stop before the end of the stream.
        ASSERT_TRUE(read.reader->readRandomIndex());
        EXPECT_EQ(events.lines, (Lines{"startStream", "randomIndex", "endStream 0"}));
        // The header and the footer need an entry each, and front() and back() below need the list
        // not to be empty.
        ASSERT_GE(events.rip.entries.size(), 2u);
        EXPECT_EQ(events.rip.entries.front().byteOffset, 0u);
        // Takes the last entry as the footer. The header's own FooterPartition value is compared
        // with it further down, so the two sources must agree.
        std::uint64_t const footer = events.rip.entries.back().byteOffset;

        events.lines.clear();
        read.reader->readPartition(0);
        // ffmpeg indexes constant-size (DV) essence in the header partition, the rest in the footer.
        Lines const header = events.outline();
        EXPECT_EQ(withoutIndex(header), (Lines{"startStream", "startPartition header", "startMetadata", "model",
                                               "endMetadata", "endPartition header", "endStream 1"}));
        EXPECT_EQ(events.partition.thisPartition, 0u);
        EXPECT_EQ(events.partition.footerPartition, footer);
        EXPECT_GT(events.packLength, 0u);
        ASSERT_FALSE(events.roots.empty());
        // The preface must be the first root; a root of another type gives null here and ends the
        // test at the assertion.
        auto const preface = std::dynamic_pointer_cast<Preface>(events.roots.front());
        ASSERT_NE(preface, nullptr);
        EXPECT_NE(preface->getContentStorage(), nullptr);
        // Sets are located at their value: ffmpeg codes set lengths in the 0x81 form, 2 bytes.
        ASSERT_TRUE(preface->hasStartStreampos());
        std::streamoff const value = preface->getStartStreampos();
        // The 18 bytes before the value are the 16-byte key and the 2-byte length. Without this
        // check a smaller value would wrap to a huge index in the casts below. For a value at 1042
        // the key starts at 1024 and the length byte 0x81 is at 1040.
        ASSERT_GE(value, 18);
        EXPECT_EQ(bytes.substr(static_cast<std::size_t>(value - 18), 6), std::string("\x06\x0E\x2B\x34\x02\x53", 6));
        EXPECT_EQ(static_cast<unsigned char>(bytes[static_cast<std::size_t>(value - 2)]), 0x81);

        events.lines.clear();
        // The metadata handler is still set, yet no metadata event is expected: the footer of
        // these files repeats no header metadata.
        read.reader->readPartition(footer);
        Lines const footerLines = events.outline();
        EXPECT_EQ(withoutIndex(footerLines),
                  (Lines{"startStream", "startPartition footer", "endPartition footer", "endStream 1"}));
        EXPECT_EQ(events.partition.thisPartition, footer);
        // Where the index lies depends on the coding, so the two reads together must show
        // segments, not each of them.
        EXPECT_TRUE(hasSegments(header) || hasSegments(footerLines));

        // Reads come in any order: the header again, now without a metadata handler.
        read.reader->setMetadataHandler(nullptr);
        // Clearing the list makes the comparison cover this read alone; the metadata events
        // disappear and the partition events stay.
        events.lines.clear();
        read.reader->readPartition(0);
        EXPECT_EQ(withoutIndex(events.outline()),
                  (Lines{"startStream", "startPartition header", "endPartition header", "endStream 1"}));
    }
}

TEST_F(NALOPartialReaderTest, RunInIsMeasuredAndPartitionsAreReadAtAbsoluteOffsets)
{
    // The filler byte 0x55 cannot begin a key, since keys start with 06, so the whole 1000 bytes
    // count as run-in.
    std::string const runIn(1000, '\x55');
    Read read(memoryStream(runIn + fileBytes(paths.front())));
    EXPECT_EQ(read.reader->readRunIn(), runIn.size());
    EXPECT_EQ(read.recorder->lines, Lines{"runIn 1000"});
    // The argument counts from the start of the stream, 1000 here, while the pack still says 0
    // because its own offsets do not include the run-in.
    read.reader->readPartition(runIn.size());
    EXPECT_EQ(read.recorder->partition.thisPartition, 0u);
    // Offset 0 now lies in the run-in, where there is no partition pack.
    EXPECT_THROW(read.reader->readPartition(0), std::runtime_error);

    // Zeros contain no partition key. The search has to give up with an exception and must not
    // report a run-in first.
    Read none(memoryStream(std::string(70000, '\0')));
    EXPECT_THROW(none.reader->readRunIn(), std::runtime_error);
    EXPECT_EQ(none.recorder->lines, Lines{});
}

TEST_F(NALOPartialReaderTest, NoRandomIndexPackGivesFalseAndNoEvent)
{
    std::string const bytes = fileBytes(paths.front());
    // The pack's last 4 bytes give its length.
    std::size_t const ripLength = (static_cast<unsigned char>(bytes[bytes.size() - 4]) << 24)
        | (static_cast<unsigned char>(bytes[bytes.size() - 3]) << 16)
        | (static_cast<unsigned char>(bytes[bytes.size() - 2]) << 8) | static_cast<unsigned char>(bytes.back());
    // Guards the subtraction below, which would wrap if the length were larger than the file. The
    // four bytes are read high byte first, so 00 00 00 48 gives 72, and each is made unsigned
    // before the shift because a plain char of 0x80 or more may be negative.
    ASSERT_LT(ripLength, bytes.size());
    // Three ways to have no pack: the file cut exactly before it, an empty stream, and 2 bytes,
    // too few even for the 4-byte length.
    for (std::string const& cut : {bytes.substr(0, bytes.size() - ripLength), std::string(), std::string("\x01\x02")}) {
        SCOPED_TRACE(cut.size());
        Read read(memoryStream(cut));
        EXPECT_FALSE(read.reader->readRandomIndex());
        EXPECT_EQ(read.recorder->lines, Lines{});
    }
}

// A handler's exception leaves the read as it was thrown, whatever the library does with it.
TEST_F(NALOPartialReaderTest, HandlerExceptionsPassUnchanged)
{
    // Has no base class, so EXPECT_THROW accepts it only if it arrives with its own type and not
    // wrapped in some library exception.
    struct Stop {};
    // Overrides one callback of each handler interface. The others still record, which is why the
    // random index can be read below.
    struct Throwing : Recorder {
        void model(std::vector<std::shared_ptr<MetadataRoot>> const&) override { throw Stop{}; }
        void runIn(unsigned long long) override { throw Stop{}; }
        void handle(MXFIndexTableSegment const&) override { throw Stop{}; }
    };
    auto const throwing = std::make_shared<Throwing>();
    Read read(openFile(paths.front()));
    read.reader->setMetadataHandler(throwing);
    read.reader->setStructureHandler(throwing);
    read.reader->setIndexHandler(throwing);
    EXPECT_THROW(read.reader->readRunIn(), Stop);
    EXPECT_THROW(read.reader->readPartition(0), Stop);
    ASSERT_TRUE(read.reader->readRandomIndex());
    // The footer is read because the MPEG-2 clip has its index segments there; the offset comes
    // from the pack recorded just before.
    EXPECT_THROW(read.reader->readPartition(throwing->rip.entries.back().byteOffset), Stop);
    // The reader is still usable afterwards.
    read.reader->setMetadataHandler(read.recorder);
    read.reader->setStructureHandler(read.recorder);
    // Without an index handler, and with recording handlers in place of the throwing ones, the
    // same reader has to reach the normal end of the header partition.
    read.reader->setIndexHandler(nullptr);
    read.reader->readPartition(0);
    EXPECT_EQ(read.recorder->lines.back(), "endStream 1");
}

// Damaged partition packs and offsets that point at no pack end in an exception, never a crash, a
// hang or a giant allocation.
TEST_F(NALOPartialReaderTest, CorruptPartitionsThrow)
{
    std::string const bytes = fileBytes(paths.front());
    // Header pack: key (16), length 0x83 + 3 bytes, value: versions (4), KAGSize (4), ThisPartition,
    // PreviousPartition, FooterPartition, HeaderByteCount, IndexByteCount (8 each), IndexSID,
    // BodyOffset, BodySID, OperationalPattern, EssenceContainers batch (count, size).
    ASSERT_EQ(static_cast<unsigned char>(bytes[16]), 0x83);
    // The key takes 16 bytes and the length field 4, which the assertion above secures. The patch
    // offsets below count from here: HeaderByteCount is at 4 + 4 + 3 * 8 = 32, IndexByteCount at
    // 40, the batch count at 80 and the label size at 84.
    std::size_t const value = 20;
    // Overwrites bytes in place and keeps the file's size, so everything behind the patch stays at
    // its offset. Patches holding zero bytes need the string constructor with a length, as a plain
    // literal would end at the first zero.
    auto patched = [&](std::size_t at, std::string const& with) {
        std::string copy = bytes;
        copy.replace(at, with.size(), with);
        return copy;
    };
    struct Case {
        char const* name;
        std::string bytes;
        unsigned long long offset;
    };
    // The length patch at 17 leaves the 0x83 and sets the three bytes after it to 8. The one at 16
    // replaces the whole field with a 9-byte form and so also overwrites the start of the value.
    // The last offset, ~0ull, is more than a signed 64-bit stream position can hold.
    Case const cases[] = {
        {"pack length too short", patched(17, std::string("\x00\x00\x08", 3)), 0},
        {"pack length past the end", patched(16, "\x88\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"), 0},
        {"huge essence container count", patched(value + 80, "\xFF\xFF\xFF\xFF"), 0},
        {"essence container label size 0", patched(value + 84, std::string("\x00\x00\x00\x00", 4)), 0},
        {"header byte count past the end", patched(value + 32, std::string("\x00\x00\x00\x7F\xFF\xFF\xFF\xFF", 8)), 0},
        {"index byte count past the end", patched(value + 40, std::string("\x00\x00\x00\x7F\xFF\xFF\xFF\xFF", 8)), 0},
        {"pack key damaged", patched(13, "\x7F"), 0},
        {"random bytes for the pack value", patched(value, std::string(64, '\xA5')), 0},
        {"cut inside the pack", bytes.substr(0, 60), 0},
        {"cut after the pack", bytes.substr(0, 200), 0},
        {"offset inside the pack", bytes, 5},
        {"offset past the end", bytes, bytes.size() + 10},
        {"offset beyond any file", bytes, ~0ull},
        {"empty stream", std::string(), 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, so a failed read cannot influence the next one.
        Read read(memoryStream(c.bytes));
        // A library failure, not a giant allocation's std::bad_alloc.
        EXPECT_THROW(read.reader->readPartition(c.offset), std::runtime_error);
    }
}

// Stands outside the fixture because it needs no clip. A missing stream is a caller's mistake and
// has another exception type than the failed reads above.
TEST(NALOPartialReaderCreation, NeedsAStream) { EXPECT_THROW(createNALOPartialReader(nullptr), std::invalid_argument); }

} // namespace
