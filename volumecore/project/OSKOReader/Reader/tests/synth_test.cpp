// The interleaved file synthesizer with its caches, and the application mode estimator.
#include <Reader/ApplicationModeEstimator.h>
#include <Reader/InterleavedFileSynthesizer.h>

#include <random>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk_failure.h"
#include "synth_fakes.h"

namespace synth_test {

using namespace synth_fakes;
using clip_reader_test::sdkFailure;
using Failure = std::pair<long, std::string>;

// Three body partitions: edit units 0-69, 70-129, 130-144; segments of 60 edit units are 0-59,
// 60-119 (across partitions 1 and 2) and 120-144.
std::shared_ptr<PartitionedLayout> hdLayout(unsigned int first = 0)
{
    // Each pair is a partition's metadata bytes and its number of edit units: 16 bytes before 70
    // units, then 24 before 60 and 24 before 15, 145 units in all. A non-zero first shifts the
    // unit numbers without moving the partition boundaries, so with 5 they run from 5 to 149.
    return std::make_shared<PartitionedLayout>(first, std::vector<PartitionShape>{{16, 70}, {24, 60}, {24, 15}});
}

std::shared_ptr<PartitionedLayout> sdLayout()
{
    // The same 145 edit units as the HD layout, but in one partition that has no metadata in front
    // of them, so segment and edit unit numbers agree between the two layouts.
    return std::make_shared<PartitionedLayout>(0, std::vector<PartitionShape>{{0, 145}}, false);
}

TEST(InterleavedFileSynthesizer, ReadsGiveTheFileBytes)
{
    struct Case {
        const char* name;
        std::function<ByteRange(const PartitionedLayout&)> range;
    };
    const std::vector<Case> cases = {
        {"header only", [](const PartitionedLayout&) { return ByteRange{10, 50}; }},
        {"header into the first edit units", [](const PartitionedLayout&) { return ByteRange{90, 100}; }},
        {"part of a partition's metadata",
         [](const PartitionedLayout& l) { return ByteRange{l.getBodyPartitionExtent(1).start + 3, 10}; }},
        {"a partition's metadata exactly",
         [](const PartitionedLayout& l) { return ByteRange{l.getBodyPartitionExtent(1).start, 24}; }},
        {"across a partition boundary",
         [](const PartitionedLayout& l) { return ByteRange{l.getBodyPartitionExtent(1).start - 30, 80}; }},
        {"the last byte of the body",
         [](const PartitionedLayout& l) { return ByteRange{l.getFooterExtent().start - 1, 1}; }},
        {"body into footer", [](const PartitionedLayout& l) { return ByteRange{l.getFooterExtent().start - 20, 50}; }},
        {"the whole file", [](const PartitionedLayout& l) { return ByteRange{0, l.getFileSize()}; }},
        {"across the end", [](const PartitionedLayout& l) { return ByteRange{l.getFileSize() - 5, 50}; }},
        {"beyond the end", [](const PartitionedLayout& l) { return ByteRange{l.getFileSize(), 50}; }},
    };
    for (const bool hd : {true, false}) {
        // The 145 edit units make three segments of 60, 60 and 25. Two slots therefore force
        // segments out and back in during the random reads, while eight keep all three to the end.
        for (const std::uint32_t segments : {2u, 8u}) {
            ImageSynthesizer s(hd ? hdLayout() : sdLayout(), segments);
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (hd ? " HD " : " SD ") + std::to_string(segments));
                const ByteRange x = c.range(*s.layout);
                // The expected bytes come from the range cut to the file, so a read across the end
                // must come back short: 50 bytes asked for five before the end give five.
                const ByteRange inFile = OSKOCORE::OSKOExtent::trim(x, ByteRange{0, s.layout->getFileSize()});
                EXPECT_EQ(s.layout->bytes(inFile), s.read(x));
            }
            // Random ranges, each edit unit rendered from its own bundle bytes.
            std::mt19937 random(5);
            // The seed is fixed and the engine's sequence is defined by the standard, so a failing
            // range comes back on every run. One synthesizer serves all the ranges, so later reads
            // meet segments that earlier ones left partly rendered.
            for (int k = 0; k < 100; ++k) {
                const long long start = random() % s.layout->getFileSize();
                // Lengths run from 1 to 700, so no range is empty, some span many edit units, and
                // those that start near the end run past it.
                const ByteRange x{start, 1 + static_cast<long long>(random() % 700)};
                const ByteRange inFile = OSKOCORE::OSKOExtent::trim(x, ByteRange{0, s.layout->getFileSize()});
                ASSERT_EQ(s.layout->bytes(inFile), s.read(x)) << start << "+" << x.length;
            }
        }
    }
}

TEST(InterleavedFileSynthesizer, HeaderAndFooterReadsLeaveTheEssenceAlone)
{
    ImageSynthesizer s(hdLayout(), 8);
    s.read({0, 100});
    s.read({s.layout->getFooterExtent().start, 40});
    // Three separate counters show that nothing was touched: no call to the essence reader, no
    // segment made in the body cache, and no partition metadata rendered.
    EXPECT_TRUE(s.reader->calls.empty());
    EXPECT_TRUE(s.body->getCachedSegments().empty());
    EXPECT_EQ(0, s.metadataRenderer->renders);
}

TEST(BodyCache, SegmentsAndTheirSubSegments)
{
    // Starting at edit unit 5 tells numbers counted from the first unit apart from numbers counted
    // from zero: segment 0 is units 5 to 64, and segment 2 has only the 25 units from 125 to 149.
    ImageSynthesizer s(hdLayout(5), 8);
    EXPECT_EQ((UnitRange{5, 60}), s.body->getSegmentEditUnitExtent(0));
    EXPECT_EQ((UnitRange{125, 25}), s.body->getSegmentEditUnitExtent(2));
    // Units 65 and 124 are the two ends of segment 1: (65 - 5) / 60 and (124 - 5) / 60 both give
    // 1. The added 3 shows that a position inside an edit unit counts as well as its first byte.
    EXPECT_EQ(1u, s.body->getSegmentNumber(s.layout->getExtentFromEditUnit(65).start));
    EXPECT_EQ(1u, s.body->getSegmentNumber(s.layout->getExtentFromEditUnit(124).start + 3));

    // The last body byte makes only the last, short segment, rendering only the last edit unit.
    s.read({s.layout->getFooterExtent().start - 1, 1});
    EXPECT_EQ((std::vector<std::uint32_t>{2}), s.body->getCachedSegments());
    // The outer vector holds the calls to the reader and the inner one the runs asked for in a
    // call, so this is one call for the single unit 149.
    EXPECT_EQ((std::vector<std::vector<UnitRange>>{{{149, 1}}}), s.reader->calls);

    // Segment 1 (65-124) lies in partitions 1 and 2: its buffer holds their edit units back to back.
    s.read(s.body->getSegmentExtent(1));
    const auto segment = s.body->getCachedSegment(1);
    ASSERT_NE(nullptr, segment);
    // Partition 1 ends with unit 74 (5 + 70 - 1), so segment 1 takes its last 10 units and the
    // first 50 of partition 2. The second sub-segment is placed at first.length, so the 24
    // metadata bytes that separate the two in the file take no room in the buffer.
    const ByteRange first = s.layout->getExtentFromEditUnitExtent({65, 10});
    const ByteRange second = s.layout->getExtentFromEditUnitExtent({75, 50});
    EXPECT_EQ((std::vector<EditUnitCacheSegment::SubSegment>{{first, 0}, {second, first.length}}),
              segment->getSubSegments());
    // One call, one run per sub-segment read; nothing rendered twice.
    EXPECT_EQ(2u, s.reader->calls.size() - 1);
    // Units 65 to 124 and 149 are already rendered by the two reads above. The whole-file read
    // must take those from the cache and render only the others, which leaves every count at one.
    s.read({0, s.layout->getFileSize()});
    for (unsigned int e = 5; e < 150; ++e)
        EXPECT_EQ(1, s.renderer->renders[e]) << e;
}

TEST(BodyCache, ReadsThatContinueTheLastKeepOnlyTheEditUnitsTheyCut)
{
    for (const bool hd : {true, false}) {
        for (const long long chunk : {1LL, 5LL, 10LL, 23LL, 37LL, 700LL}) {
            SCOPED_TRACE(std::string(hd ? "HD " : "SD ") + std::to_string(chunk));
            ImageSynthesizer s(hd ? hdLayout() : sdLayout(), 8);
            const long long size = s.layout->getFileSize();
            std::vector<unsigned char> whole;
            // Each read starts where the one before it stopped, which is what makes it a
            // continuation. The last may reach past the end and come back short, so the joined
            // parts still have exactly the file's size.
            for (long long at = 0; at < size; at += chunk) {
                const std::vector<unsigned char> part = s.read({at, chunk});
                whole.insert(whole.end(), part.begin(), part.end());
            }
            EXPECT_EQ(s.layout->bytes({0, size}), whole);
            // The first read of the body continues nothing: what it renders is kept. After it, an edit
            // unit wholly inside a read is rendered for that read alone; one cut by a read's end is
            // kept for the next read.
            const long long firstBodyRead = s.layout->getBodyExtent().start / chunk;
            for (unsigned int e = 0; e < s.layout->editUnitCount(); ++e) {
                const ByteRange place = s.layout->getExtentFromEditUnit(e);
                const long long read = place.start / chunk;
                // With chunks of 23, a 10-byte unit at 230 ends at 240, within read 10 (230 to
                // 252), and is not kept. One at 250 ends at 260, past 253, so the next read needs
                // it and it must stay in the segment.
                const bool alone = read != firstBodyRead && place.start + place.length <= (read + 1) * chunk;
                const auto segment = s.body->getCachedSegment(s.body->getSegmentNumber(place.start));
                ASSERT_NE(nullptr, segment);
                EXPECT_EQ(!alone, segment->isRendered(e)) << e;
                // Holds for kept and unkept units alike: even with one-byte reads, where a unit is
                // spread over several reads, it is rendered once and then served from its segment.
                EXPECT_EQ(1, s.renderer->renders[e]) << e;
            }
        }
    }

    // A fault inside a read that continues the last: the read fails; the same read again gives the
    // file's bytes.
    ImageSynthesizer s(hdLayout(), 8);
    const ByteRange first = s.layout->getExtentFromEditUnitExtent({10, 10});
    // Starts at the byte after the first range, so the read of it counts as a continuation and
    // takes the path that renders units without keeping them.
    const ByteRange next = s.layout->getExtentFromEditUnitExtent({20, 10});
    EXPECT_EQ(s.layout->bytes(first), s.read(first));
    // A result of -1 leaves the renderer to its normal work, while any other value stands for the
    // number of bytes written. Unit 25 thus reports 3, which the size check compares with the
    // unit's length in the layout.
    s.renderer->fault = [](unsigned int e, unsigned char*) { return e == 25 ? 3 : -1; };
    std::vector<unsigned char> out(static_cast<std::size_t>(next.length));
    EXPECT_EQ((Failure{OSKO_ERROR_INTERNAL, "edit unit size = 3/" +
                                                std::to_string(s.layout->getExtentFromEditUnit(25).length)}),
              sdkFailure([&] { s.synthesizer->getData(next, out.data()); }));
    s.renderer->fault = nullptr;
    EXPECT_EQ(s.layout->bytes(next), s.read(next));
}

TEST(BodyCache, LeastRecentlyUsedSegmentsGo)
{
    // Sequential access: two segments; the first, asked again, is read and rendered again.
    ImageSynthesizer sequential(sdLayout(), 2);
    // One byte is enough to bring a segment in. With two slots, segment 2 pushes out segment 0,
    // and the list, newest first, reads 2, 1. Asking for segment 0 again then pushes out 1 and
    // renders unit 0 a second time.
    for (const std::uint32_t segment : {0u, 1u, 2u})
        sequential.read({sequential.body->getSegmentExtent(segment).start, 1});
    EXPECT_EQ((std::vector<std::uint32_t>{2, 1}), sequential.body->getCachedSegments());
    sequential.read({sequential.body->getSegmentExtent(0).start, 1});
    EXPECT_EQ(2, sequential.renderer->renders[0]);
    EXPECT_EQ((std::vector<std::uint32_t>{0, 2}), sequential.body->getCachedSegments());

    // Eight segments of 10: touching segment 0 keeps it when segment 8 comes; segment 1 goes.
    ImageSynthesizer s(hdLayout(), 8, 10);
    for (std::uint32_t segment = 0; segment < 8; ++segment)
        s.read({s.body->getSegmentExtent(segment).start, 1});
    // Two bytes further on is still unit 0, which is already rendered, so this read changes only
    // the order of use. Without it segment 0 would be the oldest and would go when segment 8
    // comes.
    s.read({s.body->getSegmentExtent(0).start + 2, 1});
    s.read({s.body->getSegmentExtent(8).start, 1});
    EXPECT_EQ((std::vector<std::uint32_t>{8, 0, 7, 6, 5, 4, 3, 2}), s.body->getCachedSegments());
    EXPECT_EQ(1, s.renderer->renders[0]);
}

TEST(HDBodyCache, PartitionMetadataIsRenderedOnEveryRequest)
{
    ImageSynthesizer s(hdLayout(), 8);
    const ByteRange partition = s.layout->getBodyPartitionExtent(2);
    EXPECT_EQ(s.layout->bytes({partition.start, 24}), s.read({partition.start, 24}));
    // These eight bytes lie inside the 24 just read, yet the count goes to two: partition metadata
    // is not cached, and a partial read renders it again.
    EXPECT_EQ(s.layout->bytes({partition.start + 4, 8}), s.read({partition.start + 4, 8}));
    EXPECT_EQ(2, s.metadataRenderer->renders);
    EXPECT_TRUE(s.reader->calls.empty());
}

TEST(EditUnitCacheSegment, FaultsLeaveNoUnwrittenBytes)
{
    struct Case {
        const char* name;
        std::function<void(ImageSynthesizer&)> fault;
        Failure failure;
    };
    const std::vector<Case> cases = {
        {"renderer writes too little",
         [](ImageSynthesizer& s) {
             s.renderer->fault = [](unsigned int e, unsigned char*) { return e == 12 ? 3 : -1; };
         },
         {OSKO_ERROR_INTERNAL, "edit unit size = 3/10"}},
        {"bundles shorter than their runs", [](ImageSynthesizer& s) { s.reader->shortenBundles = true; },
         {OSKO_ERROR_INTERNAL, "edit unit not rendered = 19"}},
        {"renderer fails",
         [](ImageSynthesizer& s) {
             s.renderer->fault = [](unsigned int e, unsigned char*) -> long long {
                 if (e == 12)
                     throw OSKOCORE::SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, "picture");
                 return -1;
             };
         },
         {OSKO_ERROR_DATA, "picture"}},
    };
    // The faults hit a run of units 10 to 19. Two strike at unit 12, after 10 and 11 are done; the
    // short bundles leave the last unit, 19, without data, and the error names it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSynthesizer s(sdLayout(), 8);
        const ByteRange x = s.layout->getExtentFromEditUnitExtent({10, 10});
        c.fault(s);
        // The filler makes any write to the caller's buffer visible. A failed read must copy
        // nothing, not even units 10 and 11, which were rendered before the fault.
        std::vector<unsigned char> out(static_cast<std::size_t>(x.length), 0xEE);
        EXPECT_EQ(c.failure, sdkFailure([&] { s.synthesizer->getData(x, out.data()); }));
        EXPECT_EQ(std::vector<unsigned char>(out.size(), 0xEE), out);
        // Once the fault is gone the same read gives the file's bytes; what was rendered stays.
        s.renderer->fault = nullptr;
        s.reader->shortenBundles = false;
        EXPECT_EQ(s.layout->bytes(x), s.read(x));
        // Unit 10 was rendered before the fault and stayed in the segment, so the repeated read
        // does not render it again. Unit 20 lies outside the request and stays unrendered, because
        // only the units asked for are filled in, not the whole segment.
        EXPECT_EQ(1, s.renderer->renders[10]);
        EXPECT_FALSE(s.body->getCachedSegment(0)->isRendered(20));
    }
}

// ---- ApplicationModeEstimator

struct EstimatorCase {
    const char* name;
    std::vector<ByteRange> requests;
    std::uint32_t mode;
    double speed;
};

TEST(SegmentBuffer, BuffersLetGoServeTheNextRequestsTheyFit)
{
    constexpr long long mib = 1 << 20;
    SegmentBuffer first(3 * mib);
    ASSERT_NE(nullptr, first.data());
    EXPECT_GE(first.capacity(), 3 * mib);
    first.data()[first.capacity() - 1] = 7; // the whole capacity is usable
    // Address and capacity are noted before the move, since the move leaves the source null with
    // capacity 0. They identify the mapping when it is handed out again.
    unsigned char* const bytes = first.data();
    const long long capacity = first.capacity();
    SegmentBuffer moved(std::move(first));
    EXPECT_EQ(nullptr, first.data());
    EXPECT_EQ(0, first.capacity());
    moved = SegmentBuffer(); // let go

    const SegmentBuffer larger(capacity + 1); // does not fit: a mapping of its own
    EXPECT_NE(bytes, larger.data());
    // A request for 1 MiB is given the released mapping of at least 3 MiB and reports that
    // mapping's full capacity, so capacity can be well above the size asked for.
    const SegmentBuffer smaller(mib);
    EXPECT_EQ(bytes, smaller.data());
    EXPECT_EQ(capacity, smaller.capacity());
    EXPECT_EQ(nullptr, SegmentBuffer(0).data());
}

TEST(ApplicationModeEstimator, ModesOfRequestPairs)
{
    const auto layout = hdLayout();
    // These offsets mark the edges the cases test. Metadata mode ends exactly at the first edit
    // unit byte: a request of eu0 bytes from 0 stays in it, one byte more does not. Partition 1
    // has 24 metadata bytes, so a request ending at p1 and one starting at p1 + 24 have no edit
    // unit between them and count as contiguous.
    const long long p1 = layout->getBodyPartitionExtent(1).start;
    const long long eu0 = layout->getExtentFromEditUnit(0).start;
    const long long footer = layout->getFooterExtent().start;
    const std::vector<EstimatorCase> cases = {
        {"header and first pack", {{0, eu0}}, MODE_METADATA, 0.0},
        {"first edit unit byte", {{0, eu0 + 1}}, MODE_RANDOM, 0.0},
        {"empty", {{0, 10}, {10, 0}}, MODE_RANDOM, 0.0},
        {"pack and index of a later partition", {{p1 + 2, 22}}, MODE_METADATA, 0.0},
        {"footer", {{500, 10}, {footer, 5}}, MODE_METADATA, 0.0},
        {"touching forward", {{500, 100}, {600, 10}}, MODE_CONTIGUOUS, 1.0},
        {"touching backward", {{600, 10}, {500, 100}}, MODE_CONTIGUOUS, -1.0},
        {"overlapping", {{500, 100}, {550, 100}}, MODE_CONTIGUOUS, 1.0},
        {"only a partition's metadata between", {{p1 - 50, 50}, {p1 + 24, 30}}, MODE_CONTIGUOUS, 1.0},
        {"an edit unit between", {{500, 10}, {520, 10}}, MODE_RANDOM, 0.0},
    };
    for (const EstimatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh estimator for each case keeps requests of earlier cases out of the comparison.
        // Before its first request it reports metadata mode.
        const auto estimator = ApplicationModeEstimator::create(layout);
        EXPECT_EQ(MODE_METADATA, estimator->getOperationMode().mode);
        OperationMode mode;
        for (const ByteRange& request : c.requests)
            mode = estimator->setNewRequest(request);
        EXPECT_EQ(c.mode, mode.mode);
        EXPECT_EQ(c.speed, mode.speed);
        EXPECT_EQ(c.mode, estimator->getOperationMode().mode);
    }
}

TEST(ApplicationModeEstimator, TwoPartitionFilesAreNeverMetadataOnly)
{
    const auto layout = sdLayout();
    const auto estimator = ApplicationModeEstimator::create(layout);
    // With the three-partition layout a request for header bytes alone gives metadata mode; here
    // the header and the footer are both judged as ordinary requests, random unless they touch the
    // one before.
    EXPECT_EQ(MODE_RANDOM, estimator->setNewRequest({0, 10}).mode);
    EXPECT_EQ(MODE_CONTIGUOUS, estimator->setNewRequest({10, 10}).mode);
    EXPECT_EQ(MODE_RANDOM, estimator->setNewRequest({layout->getFooterExtent().start, 10}).mode);
    // With the three requests above this makes 14, and the history keeps no more than 10.
    for (int k = 0; k < 11; ++k)
        estimator->setNewRequest({k * 10LL, 10});
    EXPECT_EQ(10u, estimator->getHistorySize());
}

} // namespace synth_test
