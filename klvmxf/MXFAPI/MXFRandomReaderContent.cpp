// MXFRandomReader: header metadata, index segments and essence of a file whose structure is known.
#include <klvmxf/MXFRandomReader.h>

#include <limits>
#include <optional>

#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/InputLocator.h>
#include <klvmxf/IsPartitionKey.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFPartitionFilter.h>
#include <util/assertion.h>

#include "MXFRandomAccess.h"

namespace {

using Entry = MXFPartitionIndex::Entry;

// Reads chosen parts of an MXF file once its partitions and index segments are held in memory.
// Header metadata and essence follow one path: a file position is worked out, the stream is sought
// there, and a KLV reader drives a partition filter that feeds the caller's handler, or a dull one
// when none is set. Essence reading repeats this from partition to partition of one body stream.
// Index segments are replayed from memory without touching the stream. A stop flag shared by
// reader, filter and edit unit counter ends a parse early.
class DullIndexHandler : public MXFIndexHandler {
public:
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const&) override {}
};

// Turns every index entry's stream offset into the file position of that offset.
class MXFIndexOffsetter : public MXFIndexHandler {
public:
    MXFIndexOffsetter(MXFIndexHandler& target, MXFIndexCalculator const& calculator,
                      MXFPartitionIndex const& partitions)
        : target_(target), calculator_(calculator), partitions_(partitions)
    {
    }

    void startIndex() override { target_.startIndex(); }
    void endIndex() override { target_.endIndex(); }
    void handle(MXFIndexTableSegment const& segment) override
    {
        // The segment belongs to the caller, and in readIndex it is an element of segments_.
        // Working on a copy keeps the stream offsets there intact for later replays.
        MXFIndexTableSegment copy = segment;
        for (MXFIndexEntry& entry : copy.indexEntryArray) {
            util::assertion_check(calculator_.hasPartitions(), "partitions set");
            auto const streamOffset = static_cast<std::uint64_t>(entry.streamOffset);
            Entry const& partition = calculator_.findPartition(segment.bodySID, streamOffset);
            entry.streamOffset =
                static_cast<std::int64_t>(MXFIndexCalculator::getFileOffset(partitions_, partition, streamOffset));
        }
        target_.handle(copy);
    }

private:
    MXFIndexHandler& target_;
    MXFIndexCalculator const& calculator_;
    MXFPartitionIndex const& partitions_;
};

// Counts edit units by the recurrence of the first key met and stops the read before the first
// item of the edit unit after the wanted count.
class GCEditUnitCounter : public DullKLVFilter {
public:
    // The stop flag is the caller's own variable, also given to the partition filter and the
    // reader, so raising it here ends the running parse.
    GCEditUnitCounter(KLVHandler& next, bool& stop, long long wanted) : DullKLVFilter(next), stop_(stop), wanted_(wanted)
    {
    }

    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        return count(key) && DullKLVFilter::startIndividualItem(key, length);
    }
    void endIndividualItem(KLVKey const& key) override
    {
        // passed() also clears the declined mark, so it has to be called exactly once for an end.
        if (passed())
            DullKLVFilter::endIndividualItem(key);
    }
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override
    {
        return count(key) && DullKLVFilter::startLocalSet(key, length, tagType, lengthType);
    }
    void endLocalSet(KLVKey const& key) override
    {
        if (passed())
            DullKLVFilter::endLocalSet(key);
    }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override
    {
        return count(key) && DullKLVFilter::startFixedLengthPack(key, length);
    }
    void endFixedLengthPack(KLVKey const& key) override
    {
        if (passed())
            DullKLVFilter::endFixedLengthPack(key);
    }
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 klvutil::LengthType lengthType) override
    {
        return count(key) && DullKLVFilter::startVariableLengthPack(key, length, lengthType);
    }
    void endVariableLengthPack(KLVKey const& key) override
    {
        if (passed())
            DullKLVFilter::endVariableLengthPack(key);
    }

    long long counted() const { return counted_; }

private:
    // With wanted 2 and keys A B A B A, the first A sets the count to 1, the second makes it 2,
    // and the third makes it 3, which is declined and raises the stop flag. The next handler has
    // then received A B A B.
    bool count(KLVKey const& key)
    {
        // A default key means that nothing has been met yet. The counter lives through all passes
        // of the loop in readEssence, so the count carries on across partitions.
        if (firstKey_ == KLVKey()) {
            firstKey_ = key;
            counted_ = 1;
        } else if (key == firstKey_) {
            ++counted_;
        }
        declined_ = counted_ > wanted_;
        if (declined_)
            stop_ = true;
        return !declined_;
    }
    // The end of a declined item is not passed on.
    bool passed()
    {
        bool const wasPassed = !declined_;
        declined_ = false;
        return wasPassed;
    }

    bool& stop_;
    long long wanted_;
    KLVKey firstKey_;
    long long counted_ = 0;
    bool declined_ = false;
};

// The run-in is a signed number, so it must be known by now: -1 would turn into the largest
// unsigned value.
std::uint64_t runInBytes(MXFPartitionIndex const& index) { return static_cast<std::uint64_t>(index.runIn); }

// A file position as a stream position; beyond the offset type it is the largest one, which no
// stream reaches.
std::streampos toStreampos(std::uint64_t position)
{
    // Without the clamp a position of 2^63 would turn negative in a 64-bit offset, and readEssence
    // uses -1 to mean that there is no end.
    auto const largest = static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max());
    return std::streampos(static_cast<std::streamoff>(position > largest ? largest : position));
}

// a + b, or the largest value when the sum does not fit.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    // The builtin returns true on overflow. A plain sum would wrap: the largest value less 1, plus
    // 5, would give 3.
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// Parses from start to end. The KLV reader reports a stream that is not good before it names its
// own locator, so the error handler is given one standing at the start for that report.
void parse(GenericKLVReader& reader, ErrorHandler* errorHandler, std::istream& in, std::streampos const& start,
           std::streampos const& end, bool& stop)
{
    // Declared outside the condition so that it lasts through the parse, during which the error
    // handler may use it.
    InputLocator here;
    here = start;
    if (errorHandler != nullptr && !in.good())
        errorHandler->setLocator(here);
    reader.parse(in, start, end, stop);
}

} // namespace

// Picks the partition whose header metadata to read, as an index into the entries. A closed first
// partition with metadata wins, then a footer with metadata, and last an open first partition.
// With five entries, an open header and a footer holding metadata, the result is 4. Throws when
// none of these has metadata.
unsigned int MXFRandomReader::getGoodPartitionForMetadata(MXFPartitionIndex const& index)
{
    util::assertion_check(!index.entries.empty(), "found partitions");
    Entry const& first = index.entries.front();
    util::assertion_check(isPartitionKey(first.key), "valid partition key");
    bool const closed = first.key[14] == 0x02 || first.key[14] == 0x04;
    if (closed && first.value.headerByteCount != 0)
        return 0;
    Entry const& last = index.entries.back();
    util::assertion_check(isPartitionKey(last.key), "valid partition key");
    if (getPartitionKind(last.key) == MXFPartitionKind::FOOTER && last.value.headerByteCount != 0)
        return static_cast<unsigned int>(index.entries.size() - 1);
    util::assertion_check(first.value.headerByteCount != 0, "found partition");
    return 0;
}

// A bodySID of 0 marks a partition without essence, so the first other value in file order is the
// default body stream.
std::uint32_t MXFRandomReader::getFirstBodySID(MXFPartitionIndex const& index)
{
    for (Entry const& entry : index.entries)
        if (entry.value.bodySID != 0)
            return entry.value.bodySID;
    throw util::assertion_failure("found partition with essence (non-zero bodySID)");
}

std::uint32_t MXFRandomReader::getIndexSID(Segments const& segments, unsigned int bodySID)
{
    for (MXFIndexTableSegment const& segment : segments)
        if (segment.bodySID == bodySID)
            return segment.indexSID;
    throw util::assertion_failure("found bodySID in index");
}

// The partition number 0xFFFFFFFF asks for the choice made by getGoodPartitionForMetadata. Any
// other number must be a valid index into the entries.
void MXFRandomReader::readMetadata(unsigned int partition)
{
    util::assertion_check(stream_ != nullptr && isInitialized(), "is initialized");
    if (partition == 0xFFFFFFFF)
        partition = getGoodPartitionForMetadata(partitions_);
    util::assertion_check(partition < partitions_.entries.size(), "found partition");
    Entry const& entry = partitions_.entries[partition];
    // Metadata begins right after the partition pack. With no run-in, a partition at 0, a pack of
    // 124 bytes and a headerByteCount of 16384, the read goes from 124 to 16508.
    std::uint64_t const start = saturatingAdd(runInBytes(partitions_) + entry.byteOffset, entry.packLength);
    std::uint64_t const end = saturatingAdd(start, entry.value.headerByteCount);

    DullKLVHandler dull;
    bool stop = false;
    MXFPartitionFilter filter(metadataHandler_ != nullptr ? *metadataHandler_ : dull, toStreampos(end), stop);
    GenericKLVReader reader(filter);
    if (errorHandler_ != nullptr)
        reader.setErrorHandler(*errorHandler_);
    std::istream& in = *stream_;
    // The stream is shared with earlier reads, which may have run to the end of the file, so that
    // state is cleared before the seek.
    mxfrandom::clearEndOfFile(in);
    mxfrandom::seekTo(in, start);
    parse(reader, errorHandler_, in, toStreampos(start), toStreampos(end), stop);
}

// An indexSID of 0 takes all segments. Known partitions are needed just for file offsets, since
// the plain segments are handed over as stored.
void MXFRandomReader::readIndex(unsigned int indexSID, bool fileOffsets)
{
    if (fileOffsets)
        util::assertion_check(isInitialized(), "is initialized");
    DullIndexHandler dull;
    MXFIndexHandler& handler = indexHandler_ != nullptr ? *indexHandler_ : dull;
    std::optional<MXFIndexOffsetter> offsetter;
    if (fileOffsets)
        offsetter.emplace(handler, calculator_, partitions_);
    MXFIndexHandler& receiver = offsetter ? static_cast<MXFIndexHandler&>(*offsetter) : handler;

    bool started = false;
    for (MXFIndexTableSegment const& segment : segments_) {
        if (indexSID != 0 && segment.indexSID != indexSID)
            continue;
        // The start is held back until a segment matches, so a handler gets no call at all for an
        // indexSID that no segment has.
        if (!started)
            receiver.startIndex();
        started = true;
        receiver.handle(segment);
    }
    if (started)
        receiver.endIndex();
}

void MXFRandomReader::readEssence(unsigned int bodySID, bool byKeys) { readEssence(bodySID, 0, -1, byKeys); }

void MXFRandomReader::readEssence(unsigned int bodySID, long long editUnit, bool byKeys)
{
    readEssence(bodySID, editUnit, 1, byKeys);
}

// A negative count reads to the end of the body stream. Without byKeys the index gives the
// position to stop at; with byKeys a counter watches for the first key to recur, so the index
// needs to know just the first edit unit.
void MXFRandomReader::readEssence(unsigned int bodySID, long long editUnit, long long count, bool byKeys)
{
    util::assertion_check(stream_ != nullptr && isInitialized(), "is initialized");
    if (bodySID == 0)
        bodySID = getFirstBodySID(partitions_);
    // The file position of an edit unit of the body stream; throws when the index lacks it.
    auto filePosition = [&](long long position) {
        std::int64_t const streamOffset = calculator_.getStreamOffset(bodySID, position);
        util::assertion_check(calculator_.hasPartitions(), "partitions set");
        auto const offset = static_cast<std::uint64_t>(streamOffset);
        return MXFIndexCalculator::getFileOffset(partitions_, calculator_.findPartition(bodySID, offset), offset);
    };
    // The edit unit `steps` after the first; none beyond the signed range.
    auto later = [&](long long steps) {
        long long position = 0;
        // An overflow raises the same error as an edit unit the index lacks, so the search for the
        // end below treats both alike.
        util::assertion_check(!__builtin_add_overflow(editUnit, steps, &position), "found edit unit in index");
        return filePosition(position);
    };

    // Worked out before the test for a zero count, so an unknown edit unit throws even when
    // nothing is to be read.
    std::uint64_t const start = filePosition(editUnit);
    if (count == 0)
        return;
    std::optional<std::uint64_t> end;
    std::optional<std::uint64_t> limit;
    // For edit unit 5 and count 3 the end is the position of unit 8. If the index stops at unit 7,
    // the limit becomes the position of 7, the last one wanted. If that is unknown too, neither is
    // set and reading runs on through the body stream.
    if (count >= 0 && !byKeys) {
        try {
            end = later(count);
        } catch (util::assertion_failure const&) {
            if (count == 1) {
                limit = start;
            } else {
                try {
                    limit = later(count - 1);
                } catch (util::assertion_failure const&) {
                }
            }
        }
    }

    DullKLVHandler dull;
    KLVHandler& handler = essenceHandler_ != nullptr ? *essenceHandler_ : dull;
    bool stop = false;
    std::optional<GCEditUnitCounter> counter;
    if (byKeys && count >= 0)
        counter.emplace(handler, stop, count);
    KLVHandler& downstream = counter ? static_cast<KLVHandler&>(*counter) : handler;
    std::streampos const endPosition = end ? toStreampos(*end) : std::streampos(-1);
    MXFPartitionFilter filter(downstream, endPosition, stop);
    GenericKLVReader reader(filter);
    if (errorHandler_ != nullptr)
        reader.setErrorHandler(*errorHandler_);

    std::istream& in = *stream_;
    std::uint64_t position = start;
    for (;;) {
        mxfrandom::clearEndOfFile(in);
        mxfrandom::seekTo(in, position);
        // The flag may still be raised from the previous pass and would end the new parse at once.
        stop = false;
        parse(reader, errorHandler_, in, toStreampos(position), endPosition, stop);
        auto const reached = static_cast<std::uint64_t>(std::streamoff(filter.getEndPosition()));
        if (!filter.atEndPartition())
            break;
        // Continue in the body stream's partition that holds the stream offset reached.
        Entry const& ended = calculator_.findPartition(reached);
        // Turns the file position back into a stream offset. If the partition's essence starts at
        // 10000 in the file with bodyOffset 5000, reaching 14000 means stream offset 9000, which
        // is then looked up to find the partition that carries on.
        std::uint64_t const streamOffset =
            reached - MXFIndexCalculator::getEssenceFileOffset(partitions_, ended) + ended.value.bodyOffset;
        std::uint64_t const next = MXFIndexCalculator::getFileOffset(
            partitions_, calculator_.findPartition(bodySID, streamOffset), streamOffset);
        // The counter is touched just when byKeys is set and the count is not negative, which is
        // exactly when it was created.
        bool const moreWanted = count < 0 || !byKeys || counter->counted() < count;
        // Going on requires a position further ahead; otherwise the loop could read the same
        // partition again. Having passed the limit means that the last wanted edit unit was
        // reached in this partition.
        if (!(reached < next) || (limit && reached > *limit) || !moreWanted)
            break;
        position = next;
    }
}
