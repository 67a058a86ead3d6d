// MXFIndexCalculator and its initializing handlers.
#include <klvmxf/MXFIndexCalculator.h>

#include <klvmxf/IsPartitionKey.h>
#include <util/assertion.h>

namespace {

using Entry = MXFPartitionIndex::Entry;

bool isFooter(Entry const& entry)
{
    // An entry whose key is no partition key fails here, so it stops a search that meets it.
    util::assertion_check(isPartitionKey(entry.key), "valid partition key");
    return getPartitionKind(entry.key) == MXFPartitionKind::FOOTER;
}

// The entry lies after the body stream position: a footer, a later body stream, or a later offset
// in the same body stream.
bool liesAfter(Entry const& entry, std::uint32_t bodySID, std::uint64_t streamOffset)
{
    // For stream 1 at offset 500, the entries (1, 0), (1, 400), (1, 900), (2, 0) and a footer give
    // false, false, true, true, true. A footer counts as last whatever its bodySID, which keeps
    // this single switch from false to true.
    return isFooter(entry) || entry.value.bodySID > bodySID
        || (entry.value.bodySID == bodySID && entry.value.bodyOffset > streamOffset);
}

// Tells only that the partition starts at or before the offset in the same stream, not that it
// reaches that far. Callers therefore look for the last entry that passes.
bool holds(Entry const& entry, std::uint32_t bodySID, std::uint64_t streamOffset)
{
    return entry.value.bodySID == bodySID && entry.value.bodyOffset <= streamOffset;
}

// A byte count of 0 means that edit units differ in size and are located through the entry array.
bool isVariableSize(MXFIndexTableSegment const& segment) { return segment.editUnitByteCount == 0; }

// The edit unit lies in the segment. Positions before 0 lie nowhere.
bool covers(MXFIndexTableSegment const& segment, std::int64_t position)
{
    if (position < 0)
        return false;
    if (isVariableSize(segment)) {
        if (position < segment.indexStartPosition || segment.indexDuration <= 0)
            return false;
        // Differences of two signed values taken unsigned: no overflow for hostile starts.
        std::uint64_t const index = static_cast<std::uint64_t>(position) - static_cast<std::uint64_t>(segment.indexStartPosition);
        // Both the announced duration and the entries present must reach the position: a duration
        // of 10 with 8 entries covers only the first 8 edit units.
        return index < static_cast<std::uint64_t>(segment.indexDuration) && index < segment.indexEntryArray.size();
    }
    // Constant-size units may be split over two segments, one with start 0 and duration 1 for the
    // first unit and one with start 1 for the rest. Position 0 therefore skips the segment that
    // starts at 1, and later positions skip the single-unit one. Otherwise the duration isn't
    // consulted.
    if (position == 0)
        return segment.indexStartPosition != 1;
    return !(segment.indexStartPosition == 0 && segment.indexDuration == 1);
}

// count edit units of size bytes after base; beyond the signed 64-bit range no edit unit exists.
std::int64_t constantSizeOffset(std::int64_t count, std::uint32_t size, std::int64_t base)
{
    std::int64_t product = 0;
    std::int64_t sum = 0;
    bool const overflow = __builtin_mul_overflow(count, static_cast<std::int64_t>(size), &product)
        || __builtin_add_overflow(product, base, &sum);
    util::assertion_check(!overflow, "found edit unit in index");
    return sum;
}

} // namespace

MXFIndexCalculator::MXFIndexCalculator(bool checkSorted) : checkSorted_(checkSorted) {}

MXFIndexCalculator::MXFIndexCalculator(MXFPartitionIndex const& partitions, Segments const& segments, bool checkSorted)
    : checkSorted_(checkSorted)
{
    setPartitions(partitions);
    setSegments(segments);
}

// Checks the order that the binary search by stream offset relies on: ascending bodySID, then
// bodyOffset, with nothing but footers after a footer. Equal offsets are allowed. (1, 400)
// followed by (1, 0) fails, and the search then runs linearly.
bool MXFIndexCalculator::isSorted(std::vector<Entry> const& entries)
{
    for (std::size_t i = 1; i < entries.size(); ++i) {
        Entry const& current = entries[i - 1];
        Entry const& next = entries[i];
        if (isFooter(next))
            continue;
        if (isFooter(current) || next.value.bodySID < current.value.bodySID
            || (next.value.bodySID == current.value.bodySID && next.value.bodyOffset < current.value.bodyOffset))
            return false;
    }
    return true;
}

bool MXFIndexCalculator::isSorted(Segments const& segments)
{
    for (std::size_t i = 1; i < segments.size(); ++i) {
        MXFIndexTableSegment const& previous = segments[i - 1];
        MXFIndexTableSegment const& next = segments[i];
        if (next.bodySID < previous.bodySID)
            return false;
        if (next.bodySID != previous.bodySID)
            continue;
        // Ends compared without forming start + duration, which a hostile segment overflows.
        __int128 const previousEnd = static_cast<__int128>(previous.indexStartPosition) + previous.indexDuration;
        __int128 const nextEnd = static_cast<__int128>(next.indexStartPosition) + next.indexDuration;
        if (next.indexStartPosition < previous.indexStartPosition && nextEnd < previousEnd)
            return false;
    }
    return true;
}

void MXFIndexCalculator::setPartitions(MXFPartitionIndex const& partitions)
{
    // Only the address is kept, so the index must outlive its use here. The order is judged now,
    // so entries changed later need another call.
    partitions_ = &partitions;
    partitionsSorted_ = checkSorted_ && isSorted(partitions.entries);
}

void MXFIndexCalculator::setSegments(Segments const& segments)
{
    segments_ = &segments;
    segmentsSorted_ = checkSorted_ && isSorted(segments);
}

// Both flags are worked out again from the tables already set, so this can be called before or
// after them. With false, both searches that depend on a flag go through their tables linearly.
void MXFIndexCalculator::setCheckSorted(bool checkSorted)
{
    checkSorted_ = checkSorted;
    partitionsSorted_ = checkSorted_ && partitions_ != nullptr && isSorted(partitions_->entries);
    segmentsSorted_ = checkSorted_ && segments_ != nullptr && isSorted(*segments_);
}

MXFPartitionIndex const& MXFIndexCalculator::partitions() const
{
    util::assertion_check(partitions_ != nullptr, "partitions set");
    return *partitions_;
}

MXFIndexCalculator::Segments const& MXFIndexCalculator::segments() const
{
    util::assertion_check(segments_ != nullptr, "index segments set");
    return *segments_;
}

Entry const& MXFIndexCalculator::findPartition(std::uint32_t bodySID, std::uint64_t streamOffset) const
{
    std::vector<Entry> const& entries = partitions().entries;
    if (partitionsSorted_) {
        std::size_t low = 0;
        std::size_t high = entries.size();
        while (low < high) {
            std::size_t const middle = low + (high - low) / 2;
            if (liesAfter(entries[middle], bodySID, streamOffset))
                high = middle;
            else
                low = middle + 1;
        }
        // low is now the number of entries that don't lie after the position, so the one before it
        // is the only candidate. Among (1, 0), (1, 400), (1, 900) and a footer, offset 500 ends
        // with low at 2 and gives (1, 400). The test rejects a candidate from another body stream.
        if (low > 0 && holds(entries[low - 1], bodySID, streamOffset))
            return entries[low - 1];
    } else {
        // Searching from the back gives the last listed match, so of several entries with equal
        // offsets the same one is found as in the sorted case.
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            if (holds(*entry, bodySID, streamOffset))
                return *entry;
    }
    throw util::assertion_failure("found partition for streamOffset");
}

Entry const& MXFIndexCalculator::findPartition(std::uint64_t fileOffset) const
{
    MXFPartitionIndex const& index = partitions();
    std::vector<Entry> const& entries = index.entries;
    std::size_t low = 0;
    std::size_t high = entries.size();
    while (low < high) {
        std::size_t const middle = low + (high - low) / 2;
        // A partition that starts exactly at fileOffset isn't taken. With no run-in and partitions
        // at 0 and 1000, offset 1000 gives the first and 1001 the second, while offset 0 fails the
        // check below. The entries must ascend by byteOffset, whatever checkSorted_ says.
        if (static_cast<std::uint64_t>(index.runIn) + entries[middle].byteOffset >= fileOffset)
            high = middle;
        else
            low = middle + 1;
    }
    util::assertion_check(low > 0, "found partition for fileOffset");
    return entries[low - 1];
}

MXFIndexTableSegment const& MXFIndexCalculator::findIndexTableSegment(std::uint32_t bodySID, std::int64_t position) const
{
    Segments const& all = segments();
    std::size_t first = 0;
    std::size_t last = all.size();
    if (segmentsSorted_) {
        std::size_t low = 0;
        std::size_t high = all.size();
        while (low < high) {
            std::size_t const middle = low + (high - low) / 2;
            MXFIndexTableSegment const& segment = all[middle];
            bool const after = segment.bodySID > bodySID
                || (segment.bodySID == bodySID && segment.indexStartPosition > position);
            if (after)
                high = middle;
            else
                low = middle + 1;
        }
        // The range shrinks to the one segment before the bound, or to nothing if low is 0. With
        // starts 0 and 1 in the same stream, position 5 ends with low at 2 and leaves the second
        // segment. Without sorting, the whole list is tried and the first match wins.
        first = low == 0 ? 0 : low - 1;
        last = low;
    }
    for (std::size_t i = first; i < last; ++i)
        if (all[i].bodySID == bodySID && covers(all[i], position))
            return all[i];
    throw util::assertion_failure("found edit unit in index");
}

std::int64_t MXFIndexCalculator::getStreamOffset(std::uint32_t bodySID, std::int64_t position) const
{
    MXFIndexTableSegment const& segment = findIndexTableSegment(bodySID, position);
    if (isVariableSize(segment))
        return segment.indexEntryArray[static_cast<std::size_t>(position - segment.indexStartPosition)].streamOffset;
    // Such a segment leaves out the first edit unit, so that unit's size must come from the
    // segment covering position 0. With 1000 bytes for the first unit and 800 for the others,
    // position 3 lies at (3 - 1) * 800 + 1000 = 2600.
    if (segment.indexStartPosition == 1) {
        MXFIndexTableSegment const& first = findIndexTableSegment(bodySID, 0);
        util::assertion_check(first.indexStartPosition == 0 && first.indexDuration == 1, "valid CBE index segment");
        return constantSizeOffset(position - 1, segment.editUnitByteCount, first.editUnitByteCount);
    }
    // The multiplication counts from edit unit 0, so a segment with another start would give a
    // wrong offset.
    util::assertion_check(segment.indexStartPosition == 0, "valid CBE index start position");
    return constantSizeOffset(position, segment.editUnitByteCount, 0);
}

std::uint64_t MXFIndexCalculator::getEssenceFileOffset(MXFPartitionIndex const& partitions, Entry const& entry)
{
    // The essence follows the partition pack, the header metadata and the index bytes. With no
    // run-in, a partition at 1000, a pack of 124, 4096 header bytes and 512 index bytes, it starts
    // at 5732.
    return static_cast<std::uint64_t>(partitions.runIn) + entry.byteOffset + entry.packLength
        + entry.value.headerByteCount + entry.value.indexByteCount;
}

std::uint64_t MXFIndexCalculator::getFileOffset(MXFPartitionIndex const& partitions, Entry const& entry,
                                                std::uint64_t streamOffset)
{
    // streamOffset must not be below bodyOffset, or the unsigned difference wraps; an entry found
    // by stream offset meets this. With essence at 5732 and a bodyOffset of 400, stream offset 500
    // lies at 5832.
    return getEssenceFileOffset(partitions, entry) + (streamOffset - entry.value.bodyOffset);
}

MXFIndexCalculator::InitializingStructureHandler::InitializingStructureHandler(MXFPartitionIndex& partitions,
                                                                               MXFIndexCalculator* calculator)
    : partitions_(partitions), calculator_(calculator)
{
}

void MXFIndexCalculator::InitializingStructureHandler::runIn(unsigned long long length)
{
    partitions_.runIn = static_cast<std::int64_t>(length);
    runInSeen_ = true;
}

void MXFIndexCalculator::InitializingStructureHandler::startStream()
{
    // A run-in is reported before the stream starts, so its length must survive this call.
    // Clearing the flag afterwards makes a later stream without a run-in start from 0 again.
    if (!runInSeen_)
        partitions_.runIn = 0;
    runInSeen_ = false;
    partitions_.entries.clear();
}

void MXFIndexCalculator::InitializingStructureHandler::endStream(bool)
{
    // Handed over only now, because setPartitions judges the order of the entries and needs the
    // complete list.
    if (calculator_ != nullptr)
        calculator_->setPartitions(partitions_);
}

void MXFIndexCalculator::InitializingStructureHandler::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                                                      unsigned long long packLength)
{
    // The file position is taken from the partition's own thisPartition value, not measured while
    // reading.
    partitions_.entries.push_back(Entry{key, value.thisPartition, value, packLength});
}

MXFIndexCalculator::InitializingIndexHandler::InitializingIndexHandler(Segments& segments,
                                                                       MXFIndexCalculator* calculator)
    : segments_(segments), calculator_(calculator)
{
}

void MXFIndexCalculator::InitializingIndexHandler::startIndex() { segments_.clear(); }

void MXFIndexCalculator::InitializingIndexHandler::endIndex()
{
    // As with the partitions, the order is judged on the complete list, after the last segment was
    // added.
    if (calculator_ != nullptr)
        calculator_->setSegments(segments_);
}

void MXFIndexCalculator::InitializingIndexHandler::handle(MXFIndexTableSegment const& segment)
{
    segments_.push_back(segment);
}
