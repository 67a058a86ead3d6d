// The sequential reader over ffmpeg's OP1a files (MPEG-2, DV, AVC): every event and its position in
// the file, and the same events through a pipe and after a run-in.
#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/stream.hpp>
#include <gtest/gtest.h>

#include <klvmxf/IsPartitionKey.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFSDTICPKeys.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <util/uuid.h>

#include "NALOReaderRecorder.h"

namespace {

using nalotest::ListedItem;
using nalotest::Read;
using nalotest::Recorder;

struct FfmpegFile {
    // Also the key of the fixture's cache and, without its extension, the name of the test
    // instance.
    char const* name;
    char const* arguments;
};

// Small files, so that the sanitizer build reads them quickly; each with 48 kHz PCM sound.
constexpr FfmpegFile FILES[] = {
    {"mpeg2.mxf", "-f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.6 "
                  "-c:v mpeg2video -g 6 -bf 2 -c:a pcm_s16le -f mxf"},
    {"dv.mxf", "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.2 "
               "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -f mxf"},
    {"avc.mxf", "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.6 "
                "-c:v libx264 -pix_fmt yuv420p -g 6 -c:a pcm_s16le -f mxf"},
};

// GoogleTest finds this overload by the parameter's type and uses it in its messages, which would
// otherwise show the raw bytes of the struct.
void PrintTo(FfmpegFile const& file, std::ostream* out) { *out << file.name; }

class NALOReaderFfmpegTest : public testing::TestWithParam<FfmpegFile> {
protected:
    // Frees the cache after the last test of the suite and resets the pointer, so that file()
    // would build a new one.
    static void TearDownTestSuite()
    {
        delete files_;
        files_ = nullptr;
    }

    // Each file is written when a test first needs it, so that a test run alone writes one.
    static std::string const& file()
    {
        if (files_ == nullptr)
            files_ = new std::map<std::string, std::string>;
        FfmpegFile const& wanted = GetParam();
        auto found = files_->find(wanted.name);
        if (found == files_->end()) {
            // Lives only in this block: the bytes are read into memory before the folder object is
            // destroyed, and the cache needs no file afterwards.
            klvmxf_testing::TemporaryFolder folder;
            std::string bytes =
                nalotest::readFile(klvmxf_testing::writeFfmpegFile(folder, wanted.name, wanted.arguments));
            found = files_->emplace(wanted.name, std::move(bytes)).first;
        }
        // The reference stays valid while other files are added, since std::map does not move its
        // elements; it ends with TearDownTestSuite().
        return found->second;
    }

private:
    static std::map<std::string, std::string>* files_;
};

std::map<std::string, std::string>* NALOReaderFfmpegTest::files_ = nullptr;

// The bytes of the file at an offset, as a key.
KLVKey keyAt(std::string const& file, long long offset)
{
    // A position without 16 bytes behind it gives a default key, so a wrong position fails a
    // comparison and reads nothing outside the string. In 100 bytes, 84 is the last usable offset.
    // The sign is tested first because the cast would turn a negative offset into a huge one.
    if (offset < 0 || static_cast<unsigned long long>(offset) + 16 > file.size())
        return KLVKey();
    return KLVKey(reinterpret_cast<unsigned char const*>(file.data() + offset));
}

// The form is the first byte of a BER length field, and the result counts that byte too: 0x83
// gives 4.
long long lengthFieldSize(unsigned char form) { return static_cast<long long>(klvutil::getBERLengthFieldOctets(form)); }

// The events of the MXF layer, without the KLV filter's lines.
std::vector<std::string> mxfEvents(Recorder const& recorder)
{
    std::vector<std::string> events;
    // rfind() with position 0 can match only at the start of the line, so this is a prefix test;
    // the same idiom is used throughout these tests.
    for (std::string const& event : recorder.events)
        if (event.rfind("klv ", 0) != 0)
            events.push_back(event);
    return events;
}

// The lines with each " @N" position, and the position of a segment, moved by `shift`.
std::vector<std::string> shifted(std::vector<std::string> lines, long long shift)
{
    for (std::string& line : lines) {
        // Searches from the end, because the position is the last part of a line. Lines without
        // one are left as they are.
        std::size_t const at = line.rfind(" @");
        if (at == std::string::npos)
            continue;
        std::string const position = std::to_string(std::stoll(line.substr(at + 2)) + shift);
        // A segment line carries two positions, and both move: "segment 5000 @5100" shifted by
        // 1021 becomes "segment 6021 @6121". stoll() stops at the blank after the first number.
        if (line.rfind("segment ", 0) == 0)
            line = "segment " + std::to_string(std::stoll(line.substr(8)) + shift) + " @" + position;
        else
            line = line.substr(0, at + 2) + position;
    }
    return lines;
}

// ffmpeg writes short BER forms inside its header metadata sets and a local item that the default
// factory does not decode; nothing else is reported.
void expectOnlyFfmpegQuirks(std::vector<std::string> const& reports)
{
    for (std::string const& report : reports)
        EXPECT_TRUE(report.find("non-standard BER length form") != std::string::npos
                    || report.find("invalid property value") != std::string::npos)
            << report;
}

TEST_P(NALOReaderFfmpegTest, DeliversEveryElementWholeWithItsKeyAtTheLocatedPosition)
{
    Read const read = nalotest::readBytes(file());
    ASSERT_EQ(read.failure, "");
    Recorder const& recorder = *read.recorder;
    expectOnlyFfmpegQuirks(recorder.reports);

    std::vector<ListedItem> fileElements;
    // The list made directly from the file's bytes is the reference; the reader's events are
    // compared with it, element by element and in file order.
    for (ListedItem const& item : nalotest::listItems(file()))
        if (item.key == GC_ESSENCE_MASK)
            fileElements.push_back(item);
    ASSERT_FALSE(fileElements.empty());
    // Ends the test on a different count, since the loop uses one index for both lists.
    ASSERT_EQ(recorder.elements.size(), fileElements.size());
    for (std::size_t i = 0; i < fileElements.size(); ++i) {
        SCOPED_TRACE(i);
        // wantedAt is where the element's value begins and deliveredAt where it ends. With the key
        // at 5000 and the form 0x83, wantedAt is 5020, and 5020 - 16 - 4 leads back to the key.
        nalotest::ReceivedElement const& element = recorder.elements[i];
        EXPECT_EQ(element.key, fileElements[i].key);
        EXPECT_EQ(element.length, fileElements[i].length);
        // Where a validator finds the key: position - 16 - length field of the announced form.
        EXPECT_EQ(keyAt(file(), element.wantedAt - 16 - lengthFieldSize(element.form)), element.key);
        EXPECT_EQ(element.deliveredAt, element.wantedAt + static_cast<long long>(element.length));
        // The sizes must match before the contents are compared. That comparison is a plain bool,
        // so a mismatch does not print a whole picture.
        ASSERT_EQ(element.data.size(), element.length);
        EXPECT_TRUE(std::string(element.data.begin(), element.data.end())
                    == file().substr(static_cast<std::size_t>(element.wantedAt), element.length));
    }
}

TEST_P(NALOReaderFfmpegTest, FramesEditUnitsAndLocatesSystemItemsSegmentsAndPartitions)
{
    // Declared out here because the filter needs the recorder, which exists only in the callback,
    // while the event lambda uses the filter during the read.
    std::shared_ptr<nalotest::RecordingKLVFilter> filter;
    // Key positions found the way the validators count back from an event's position.
    std::vector<long long> packKeys;
    std::vector<long long> segmentKeys;
    Read const read = nalotest::readBytes(file(), [&](NALOReaderImpl& reader, Recorder& recorder) {
        filter = std::make_shared<nalotest::RecordingKLVFilter>(recorder);
        reader.setKLVFilter(filter);
        recorder.wantEssence = false;
        // The key positions must be worked out during the event: filter->form changes from item to
        // item, and after the read only the last one would be left.
        recorder.onEvent = [&recorder, &filter, &packKeys, &segmentKeys](std::string const& line) {
            // This event is raised 57 bytes after the start of the pack's value, so those go
            // first. With the key at 2000 and the form 0x83 the position is 2077, and 2077 - 57 -
            // 16 - 4 gives 2000.
            if (line.rfind("systemMetadata", 0) == 0)
                packKeys.push_back(recorder.position() - 57 - 16 - lengthFieldSize(filter->form));
            // The segment records the start of its value itself, so only the length field and the
            // key are taken off.
            if (line.rfind("segment", 0) == 0)
                segmentKeys.push_back(std::streamoff(recorder.segments.back().startPosition) - 16
                                      - lengthFieldSize(filter->form));
        };
    });
    ASSERT_EQ(read.failure, "");
    std::vector<std::string> const events = mxfEvents(*read.recorder);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "startStream @0");
    // The 0 says that the read ran to its end and was not stopped; the final position is left
    // open.
    EXPECT_EQ(events.back().rfind("endStream 0 @", 0), 0u) << events.back();

    std::vector<ListedItem> const items = nalotest::listItems(file());
    std::vector<long long> filePacks;
    std::vector<long long> fileSegments;
    std::vector<std::string> filePartitions;
    std::size_t ripEntries = 0;
    // Builds the expected positions and partition lines from the listing alone, without using
    // anything the reader reported.
    for (std::size_t i = 0; i < items.size(); ++i) {
        ListedItem const& item = items[i];
        if (item.key == SDTICP_SYSTEM_METADATA)
            filePacks.push_back(item.keyAt);
        if (item.key == INDEX_TABLE_SEGMENT)
            fileSegments.push_back(item.keyAt);
        // Counts the partitions met so far, since the random index is expected to have one entry
        // for each of them.
        if (item.key == RANDOM_INDEX)
            ripEntries = filePartitions.size();
        if (!isPartitionKey(item.key))
            continue;
        // The pack length runs to the next item after the pack and its one fill item.
        std::size_t next = i + 1;
        // Skips one fill item at most; a second one would already count as the next item.
        if (next < items.size() && items[next].key == FILL_ITEM)
            ++next;
        // A partition pack with nothing after it runs to the end of the file. For a pack at 0
        // whose next item after the fill is at 512, the line says "this 0 pack 512".
        long long const end = next < items.size() ? items[next].keyAt : static_cast<long long>(file().size());
        filePartitions.push_back("startPartition " + nalotest::keyText(item.key) + " this "
                                 + std::to_string(item.keyAt) + " pack " + std::to_string(end - item.keyAt));
    }
    ASSERT_FALSE(filePacks.empty());
    // Whole lists are compared, so a missing, an extra and a misplaced event each show up.
    EXPECT_EQ(packKeys, filePacks);
    EXPECT_EQ(segmentKeys, fileSegments);
    EXPECT_FALSE(segmentKeys.empty());

    std::vector<std::string> partitions;
    std::size_t editUnits = 0;
    std::size_t metadata = 0;
    bool inEditUnit = false;
    for (std::string const& event : events) {
        // The name ends at the first blank; a line without one is taken whole.
        std::string const name = event.substr(0, event.find(' '));
        // The position is cut off because the lines built from the file have none.
        if (name == "startPartition")
            partitions.push_back(event.substr(0, event.rfind(" @")));
        if (name == "startEditUnit") {
            // Edit units must not nest: a start needs the previous one closed, and an end needs
            // one open.
            EXPECT_FALSE(inEditUnit) << event;
            inEditUnit = true;
            ++editUnits;
        }
        if (name == "endEditUnit") {
            EXPECT_TRUE(inEditUnit) << event;
            inEditUnit = false;
        }
        if (name == "model") {
            EXPECT_NE(event.find(" preface @"), std::string::npos) << event;
            ++metadata;
        }
    }
    EXPECT_EQ(editUnits, filePacks.size());
    EXPECT_EQ(partitions, filePartitions);
    EXPECT_GE(metadata, 1u);
    // Equal counts tie each model to one start and one end of metadata.
    EXPECT_EQ(read.recorder->eventsStartingWith("startMetadata").size(), metadata);
    EXPECT_EQ(read.recorder->eventsStartingWith("endMetadata").size(), metadata);
    ASSERT_EQ(read.recorder->eventsStartingWith("randomIndex").size(), 1u);
    // The " @" after the number makes the match exact, so 3 expected entries do not pass for 30.
    EXPECT_EQ(read.recorder->eventsStartingWith("randomIndex").front().rfind(
                  "randomIndex " + std::to_string(ripEntries) + " @", 0),
              0u);
}

// A source that hands out a few bytes per read and cannot seek, as the clip writer's ring buffer.
class TrickleSource {
public:
    using char_type = char;
    using category = boost::iostreams::source_tag;

    explicit TrickleSource(std::shared_ptr<std::string const> bytes) : bytes_(std::move(bytes)) {}

    // Follows the Boost.Iostreams rule for sources: the number of bytes delivered, or -1 at the
    // end. A short read is therefore normal and does not mean that the data is over.
    std::streamsize read(char* s, std::streamsize n)
    {
        if (at_ >= bytes_->size())
            return -1;
        // The smallest of the request, 997 and what is left, so the copy never runs past the end
        // of the string.
        std::size_t const count = std::min<std::size_t>({static_cast<std::size_t>(n), 997, bytes_->size() - at_});
        std::copy_n(bytes_->data() + at_, count, s);
        at_ += count;
        return static_cast<std::streamsize>(count);
    }

private:
    // Shared, because Boost copies the source into the stream and the copies can then use one
    // string.
    std::shared_ptr<std::string const> bytes_;
    std::size_t at_ = 0;
};

Read readThroughPipe(std::string const& bytes)
{
    // The second argument is the stream's buffer size. At 509 bytes, keys, lengths and values
    // often continue in the next buffer.
    auto stream = std::make_shared<boost::iostreams::stream<TrickleSource>>(
        TrickleSource(std::make_shared<std::string const>(bytes)), 509);
    return nalotest::readWithRecorder(stream);
}

TEST_P(NALOReaderFfmpegTest, GivesTheSameEventsThroughAPipeAndAfterARunIn)
{
    Read const plain = nalotest::readBytes(file());
    ASSERT_EQ(plain.failure, "");

    Read const pipe = readThroughPipe(file());
    EXPECT_EQ(pipe.failure, "");
    // The lines contain positions, so the reader must also count its offsets correctly on a stream
    // that cannot seek.
    EXPECT_EQ(pipe.recorder->events, plain.recorder->events);
    EXPECT_EQ(pipe.recorder->reports, plain.recorder->reports);

    // 06 restarts the key search at every byte; the key straddles the pipe's buffers.
    long long const runIn = 1021;
    // The filler repeats the first byte of a key, so the search meets a possible start at each of
    // the 1021 bytes before the real key.
    Read const withRunIn = readThroughPipe(std::string(runIn, '\x06') + file());
    EXPECT_EQ(withRunIn.failure, "");
    std::vector<std::string> expected = shifted(plain.recorder->events, runIn);
    // Inserted after the shift, because the run-in itself begins at 0 while everything behind it
    // moves by 1021.
    expected.insert(expected.begin(), "runIn " + std::to_string(runIn) + " @0");
    EXPECT_EQ(withRunIn.recorder->events, expected);
    // OP1a allows no run-in: the structure validator says so once per partition.
    std::vector<std::string> reports;
    for (std::string const& report : withRunIn.recorder->reports)
        if (report.find("run-in") == std::string::npos)
            reports.push_back(report);
    // The run-in reports are filtered out first, as the plain read has no counterpart for them;
    // the rest must differ in position only.
    EXPECT_EQ(reports, shifted(plain.recorder->reports, runIn));
}

TEST_P(NALOReaderFfmpegTest, ReadsWithoutAnyHandler)
{
    // No handler of any kind is set, so the read passes every point where an event would be raised
    // with nobody to receive it.
    std::shared_ptr<NALOReaderImpl> reader =
        createNALOReader(std::make_shared<std::istringstream>(file()), NALOValidationMode::AS11_X1);
    EXPECT_NO_THROW(reader->read());
}

INSTANTIATE_TEST_SUITE_P(Files, NALOReaderFfmpegTest, testing::ValuesIn(FILES),
                         [](testing::TestParamInfo<FfmpegFile> const& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the part from the dot on is cut: "mpeg2.mxf" becomes
                             // "mpeg2".
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
