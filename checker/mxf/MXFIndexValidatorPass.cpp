// MXFIndexValidator: the index pass after the read (CBE and VBE walks, GOP checks, entry comparison).
#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include <boost/format.hpp>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/InputLocator.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFGCKeys.h>
#include <nalo/NALOEssenceFormat.h>
#include <nalo/NALOMasterMetadata.h>
#include <util/assertion.h>

#include "mxf/LocatorScope.h"
#include "mxf/MXFIndexValidator.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

// Start positions and durations come from the file and may be near the limits of the type. Signed
// overflow would be undefined behaviour, so the sum is held at the nearest limit instead.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // A sum can overflow only if both operands have the same sign, so the sign of b alone tells
    // which limit was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// The end is exclusive: a segment starting at 240 with duration 240 ends at 480 and does not
// contain edit unit 480.
std::int64_t segmentEnd(CompactIndexSegment const& segment)
{
    return saturatingAdd(segment.indexStartPosition, segment.indexDuration);
}

// The cast is needed because boost::format would otherwise print the byte as a character. 0x0A
// gives "0A".
std::string hexByte(std::uint8_t value) { return (boost::format("%02X") % static_cast<unsigned>(value)).str(); }

// Bit 0x10 of byte 12 is ignored, so both 0x05 and 0x15 pass: 0x15 & ~0x10 is 0x05.
bool isPictureElementKey(KLVKey const& key) { return GC_ESSENCE_MASK == key && (key[12] & ~0x10) == 0x05; }

} // namespace

// The state of one run of validateIndexTables.
class MXFIndexValidator::Pass {
public:
    // The cursor is taken from elements_ at once, so the records have to be finished before a Pass
    // is constructed.
    Pass(MXFIndexValidator& validator, std::uint64_t fileLength)
        : v_(validator), fileLength_(fileLength), cursor_(validator.elements_.begin())
    {
    }

    void run();

private:
    void validateCBEIndex();
    void validateVBEIndex();
    void validateGOPStructure();
    void compareIndexEntries();

    // Sets the position that later messages refer to, through the LocatorScope opened in run. It
    // has to be called before the check it belongs to, or a message would carry the previous
    // position.
    void locate(std::uint64_t position) { locator_ = std::streampos(static_cast<std::streamoff>(position)); }
    void warning(util::uuid const& code, std::string const& text)
    {
        if (v_.errorHandler_ != nullptr)
            v_.errorHandler_->warning(code, text);
    }
    void error(util::uuid const& code, std::string const& text) { v_.error(code, text); }

    // Turns an offset within the essence container into a file position. Essence in a partition
    // follows the pack, header metadata and index bytes, and its first byte has the container
    // offset bodyOffset. With no run-in, ThisPartition 1000, a pack of 124, no header bytes, 376
    // index bytes and bodyOffset 5000, offset 5200 is at 5200 + 1000 + 124 + 376 - 5000 = 1700.
    [[nodiscard]] std::uint64_t filePosition(MXFPartitionIndex::Entry const& partition, std::uint64_t offset) const
    {
        return offset + static_cast<std::uint64_t>(std::max<std::int64_t>(v_.partitions_.runIn, 0)) +
               partition.value.thisPartition + partition.packLength + partition.value.headerByteCount +
               partition.value.indexByteCount - partition.value.bodyOffset;
    }
    // For callers that have no partition at hand. The partition is looked up anew, so an element
    // lying in a later partition than its edit unit's start is still placed correctly.
    [[nodiscard]] std::uint64_t filePosition(std::uint64_t offset) const
    {
        return filePosition(v_.calculator_.findPartition(v_.bodySID_, offset), offset);
    }
    void checkKAG(std::uint64_t position, MXFPartitionIndex::Entry const& partition, char const* text);
    // false when the walk must stop ("index offset points past end of essence").
    bool checkElement(std::uint64_t position, std::size_t delta, std::int64_t editUnit);

    // Not a copy: the pass sorts the validator's segments, sets up its calculator and sets its KAG
    // flag.
    MXFIndexValidator& v_;
    std::uint64_t fileLength_;
    InputLocator locator_;
    // Handed to each key lookup and kept for the whole pass, so a lookup can carry on from the
    // place of the one before.
    ElementRecords::Cursor cursor_;
    // These three flags limit each kind of message to one per pass, since a single wrong offset
    // pattern would otherwise be repeated for each edit unit.
    bool missingReported_ = false;
    bool notAtKeyReported_ = false;
    bool structureReported_ = false;
    // The keys found in edit unit 0, in the order of its delta entries. They are the pattern the
    // other edit units are compared with.
    std::vector<KLVKey> firstEditUnitKeys_;
};

// To be called after endStream, which still needs keptNumbers_ and settles the expected index
// kind. The segments are moved from the store into segments_ in order of arrival, and then a Pass
// does the checks.
void MXFIndexValidator::validateIndexTables(std::uint64_t fileLength)
{
    elements_.finish();
    // The pass keeps the segments; the store needs them no more.
    segments_.reserve(segments_.size() + keptNumbers_.size());
    for (std::size_t number : keptNumbers_)
        segments_.push_back(store_->take(number));
    // The store has given these segments away, so their numbers must not be used again.
    keptNumbers_.clear();
    Pass(*this, fileLength).run();
}

void MXFIndexValidator::Pass::run()
{
    // Until a walk calls locate, messages carry position -1, as they concern the index as a whole.
    locator_ = std::streampos(std::streamoff(-1));
    // A named object, so that the handler uses locator_ until run returns. A temporary would be
    // destroyed at the end of this statement.
    LocatorScope const scope(v_.errorHandler_, locator_);
    std::vector<CompactIndexSegment>& segments = v_.segments_;
    // The rest of the pass takes segments.front() without asking, so an empty list has to end it
    // here.
    if (segments.empty()) {
        error(E_MXF_INDEX_CONSISTENT, "No index table");
        return;
    }
    // handle has already reported the disorder. Sorting lets the walks go on in edit unit order,
    // and where starts are equal the shorter segment comes first. Full ties keep their order of
    // arrival.
    if (!v_.segmentsInOrder_)
        std::stable_sort(segments.begin(), segments.end(), [](CompactIndexSegment const& a, CompactIndexSegment const& b) {
            if (a.bodySID != b.bodySID)
                return a.bodySID < b.bodySID;
            if (a.indexStartPosition != b.indexStartPosition)
                return a.indexStartPosition < b.indexStartPosition;
            return segmentEnd(a) < segmentEnd(b);
        });

    std::vector<MXFPartitionIndex::Entry> const& partitions = v_.partitions_.entries;
    // The calculator is given a pointer to the vector, so this follows the sorting, and the
    // segments must not be moved while the pass runs.
    v_.calculator_.setSegments(&segments, true);
    v_.calculator_.setOrderChecksEnabled(true);
    // The second argument tells the calculator whether the partitions are in order, which is so
    // when the sorted stretch reaches the end of the list.
    v_.calculator_.setPartitions(&v_.partitions_, tamo::vantrel::partitionsSortedUntil(partitions.begin(),
                                                                                        partitions.end()) ==
                                                      partitions.end());

    CompactIndexSegment const& first = segments.front();
    if (first.indexStartPosition != 0)
        error(E_MXF_INDEX_CONSISTENT, "Index doesn't start at position 0");
    // The first segment decides for the whole table: an edit unit byte count of 0 means sizes vary
    // and each edit unit has its own index entry.
    bool const vbe = first.editUnitByteCount == 0;
    // A wrong kind is reported, yet the walk follows the kind that was found, so the offsets are
    // still checked.
    if (v_.expectedIndexKind_ == 1 && vbe)
        error(E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE, "expected CBE Index, VBE Index found");
    if (v_.expectedIndexKind_ == 2 && !vbe)
        error(E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE, "expected VBE Index, CBE Index found");
    if (vbe)
        validateVBEIndex();
    else
        validateCBEIndex();
}

// Tests a file position against the KAG grid of the given partition. The flag lives in the
// validator and is shared by edit units and their elements, so the first misalignment of either
// sort is the last one reported.
void MXFIndexValidator::Pass::checkKAG(std::uint64_t position, MXFPartitionIndex::Entry const& partition,
                                       char const* text)
{
    if (v_.editUnitKAGReported_)
        return;
    std::uint32_t const kag = partition.value.kagSize;
    if (kag < 2)
        return;
    // File positions count the run-in, ThisPartition does not.
    std::uint64_t const offset = position - static_cast<std::uint64_t>(std::max<std::int64_t>(v_.partitions_.runIn, 0)) -
                                 partition.value.thisPartition;
    // With no run-in, ThisPartition 1024 and a KAG of 512, position 2560 gives 1536, three whole
    // units, and passes. Position 2600 gives 1576, leaves 40 and is reported.
    if (offset % kag != 0) {
        error(E_MXFVALIDATOR_KAG_EDIT_UNIT, text);
        v_.editUnitKAGReported_ = true;
    }
}

// Looks up the recorded key at an indexed position and compares it with the key that edit unit 0
// has for the same delta entry. Both walks call it for each element, and the first edit unit has
// to come first because it fills the pattern.
bool MXFIndexValidator::Pass::checkElement(std::uint64_t position, std::size_t delta, std::int64_t editUnit)
{
    ElementRecords const& elements = v_.elements_;
    auto const signedPosition = static_cast<std::int64_t>(position);
    // Beyond the last recorded element further offsets have nothing to be compared with. Returning
    // false also ends a CBE walk that has no duration to bound it.
    if (elements.empty() || signedPosition > elements.lastPosition()) {
        error(E_MXF_INDEX_CONSISTENT, "index offset points past end of essence");
        return false;
    }
    KLVKey const key =
        elements.lookupElementKey(cursor_, v_.elementKeys_, signedPosition, missingReported_, v_.errorHandler_);
    // An empty key is stored as well, so that it takes up its slot. The comparison below passes
    // over such slots.
    if (editUnit == 0)
        firstEditUnitKeys_.push_back(key);
    if (key == KLVKey()) {
        if (!notAtKeyReported_)
            error(E_MXF_INDEX_CONSISTENT, "index offset doesn't point to essence Key");
        notAtKeyReported_ = true;
        // An offset that misses a key does not end the walk, so later edit units are still
        // checked.
        return true;
    }
    // The size test covers edit units with more elements than the first one. If edit unit 0 has
    // picture then sound, and edit unit 7 has sound at delta 0, that is a mismatch. Edit unit 0
    // itself is compared with the key just stored and always agrees.
    if (delta < firstEditUnitKeys_.size() && firstEditUnitKeys_[delta] != KLVKey() &&
        key != firstEditUnitKeys_[delta]) {
        if (!structureReported_)
            error(E_MXF_INDEX_CONSISTENT, "edit unit structure doesn't match first edit unit");
        structureReported_ = true;
    }
    return true;
}

// ---- CBE ----

void MXFIndexValidator::Pass::validateCBEIndex()
{
    std::vector<CompactIndexSegment> const& segments = v_.segments_;
    CompactIndexSegment const& segment = segments.front();
    // Further segments are reported and then left out: the walk below uses the first one alone.
    if (segments.size() > 1)
        error(E_MXF_INDEX_CONSISTENT, "CBE index should only have one segment");
    // With a constant size the position follows from multiplication, so slices, position tables
    // and index entries have no use. Finding one is reported but does not stop the walk.
    if (segment.sliceCount != 0)
        error(E_MXF_INDEX_CONSISTENT, "CBE index shouldn't have slices");
    if (segment.posTableCount != 0)
        error(E_MXF_INDEX_CONSISTENT, "CBE index shouldn't have pos table");
    if (!segment.indexEntryArray.empty())
        error(E_MXF_INDEX_CONSISTENT, "CBE index has index entry array");

    std::uint32_t previousDelta = 0;
    for (MXFDeltaEntry const& delta : segment.deltaEntryArray) {
        // Element offsets within the edit unit may stay equal but must not fall. The first is
        // compared with 0 and so passes.
        if (delta.elementDelta < previousDelta)
            error(E_MXF_INDEX_CONSISTENT, "elementDelta is greater than previous elementDelta");
        if (delta.posTableIndex != 0)
            error(E_MXF_INDEX_CONSISTENT, "CBE delta entry posTableIndex != 0");
        if (delta.slice != 0)
            error(E_MXF_INDEX_CONSISTENT, "CBE delta entry slice != 0");
        previousDelta = delta.elementDelta;
        // An offset equal to the edit unit size still passes; one beyond it would point into the
        // next edit unit.
        if (delta.elementDelta > segment.editUnitByteCount)
            error(E_MXF_INDEX_CONSISTENT, "elementDelta is greater than editUnitByteCount");
    }

    std::vector<MXFPartitionIndex::Entry> const& partitions = v_.partitions_.entries;
    std::int64_t const duration = segment.indexDuration;
    std::uint64_t const byteCount = segment.editUnitByteCount;
    auto const runIn = static_cast<std::uint64_t>(std::max<std::int64_t>(v_.partitions_.runIn, 0));
    bool stopped = false;
    // Edit unit n starts at n times the byte count, so with 1000 bytes edit unit 3 is at offset
    // 3000. A duration of 0 sets no limit, and the walk then ends at foreign essence, at the end
    // of the file or when checkElement returns false.
    for (std::int64_t n = 0; !stopped; ++n) {
        if (duration != 0 && n >= duration)
            break;
        std::uint64_t const offset = static_cast<std::uint64_t>(n) * byteCount;
        MXFPartitionIndex::Entry const& partition = v_.calculator_.findPartition(v_.bodySID_, offset);
        std::uint64_t const position = filePosition(partition, offset);
        if (duration == 0) {
            // findPartition returns a reference into the partition list, so the address difference
            // gives its index. The assertion guards that assumption before the next entry is used.
            auto const index = static_cast<std::size_t>(&partition - partitions.data());
            util::assertion_check(index < partitions.size(), "found partition");
            if (index + 1 < partitions.size()) {
                MXFPartitionIndex::Entry const& next = partitions[index + 1];
                // ThisPartition counts from the header partition, the position from the file's
                // start: the run-in is added before they are compared.
                if (next.value.bodySID != v_.bodySID_ && runIn + next.value.thisPartition <= position)
                    break;
            }
        }
        locate(position);
        checkKAG(position, partition, "edit unit is not KAG aligned");
        // Written as two tests so that position + byteCount cannot overflow; the first one also
        // keeps the subtraction from wrapping. In a file of 10000 bytes an edit unit of 1000 at
        // 9500 has 500 left and ends the walk.
        if (position > fileLength_ || byteCount > fileLength_ - position) {
            // Running out of file contradicts a stated duration, but is the normal end when the
            // duration is 0.
            if (duration != 0)
                error(E_MXF_INDEX_CONSISTENT, "incorrect indexDuration");
            break;
        }
        for (std::size_t j = 0; j < segment.deltaEntryArray.size(); ++j) {
            std::uint64_t const element = position + segment.deltaEntryArray[j].elementDelta;
            locate(element);
            checkKAG(element, partition, "edit unit delta is not KAG aligned");
            if (!checkElement(element, j, n)) {
                // Ends the outer loop as well, since break leaves just the loop over the elements.
                stopped = true;
                break;
            }
        }
    }

    if (!v_.masterMetadata_)
        return;
    std::int64_t const metadataDuration = v_.masterMetadata_->getDuration();
    auto const essenceDuration = static_cast<std::int64_t>(v_.editUnitCount_);
    // A duration of -1 means the metadata gives none, so there is nothing to compare.
    if (metadataDuration == -1)
        return;
    // Too little essence is an error, a surplus just a warning: 250 edit units against a metadata
    // duration of 240 give the warning.
    if (essenceDuration < metadataDuration)
        error(E_MXF_INDEX_CONSISTENT, (boost::format("essence duration (%1%) is less than metadata duration (%2%)") %
                                       essenceDuration % metadataDuration)
                                          .str());
    else if (essenceDuration > metadataDuration)
        warning(E_MXF_INDEX_CONSISTENT, (boost::format("essence duration (%1%) is more than metadata duration (%2%)") %
                                         essenceDuration % metadataDuration)
                                            .str());
}

// ---- VBE ----

void MXFIndexValidator::Pass::validateVBEIndex()
{
    std::vector<CompactIndexSegment> const& segments = v_.segments_;
    // 0 stands for no length check, both here and for the minimum. The values are set below when
    // the metadata and the edit rate allow it.
    std::int64_t segmentLength = 0;
    std::int64_t minimumLength = 0;
    std::int64_t metadataEnd = -1;
    if (v_.masterMetadata_) {
        NALOMasterMetadata const& metadata = *v_.masterMetadata_;
        std::int64_t const num = segments.front().indexEditRate.numerator;
        std::int64_t const den = segments.front().indexEditRate.denominator;
        auto const format = static_cast<std::uint32_t>(metadata.getEssenceFormat());
        if (den > 0) {
            // Rounds up, so that fractional rates count as their nominal rate: 30000/1001 gives
            // 31000 / 1001 = 30. The ten-second count in the next line works the same way and
            // gives 300.
            std::int64_t const frames = (num + den - 1) / den;
            std::int64_t const tenSeconds = (10 * num + den - 1) / den;
            if (format == NALOEssenceFormat::MPEG) {
                if (frames == 24 || frames == 25)
                    segmentLength = 240;
                else if (frames == 30)
                    segmentLength = 300;
                else if (frames == 50)
                    segmentLength = 480;
                else if (frames == 60)
                    segmentLength = 600;
                else
                    segmentLength = 15 * (tenSeconds / 15);
            } else if (format == NALOEssenceFormat::AVC_AES3) {
                // AVC uses the largest multiple of 30 within ten seconds: a rate of 25 has 250
                // frames, which gives 240.
                segmentLength = 30 * (tenSeconds / 30);
            }
            // A negative edit rate gives no length a segment could hold: no length check.
            if (segmentLength < 0)
                segmentLength = 0;
        }
        if (format == NALOEssenceFormat::MPEG)
            validateGOPStructure();
        std::int64_t const maxGOP = metadata.getMaxGOP();
        // A segment may fall short by up to maxGOP - 1 frames: with a length of 240 and a GOP of
        // 12 the minimum is 229. An unknown GOP size of 0 sets no minimum.
        if (segmentLength != 0 && maxGOP != 0)
            minimumLength = segmentLength + 1 - maxGOP;
        // The index has to cover the frames ahead of the origin too, so the origin is added to the
        // duration. -1 is left in place when the duration is unknown.
        if (metadata.getDuration() != -1)
            metadataEnd = saturatingAdd(metadata.getDuration(), metadata.getOrigin());
    }

    std::size_t const firstDeltaCount = segments.front().deltaEntryArray.size();
    bool lengthReported = false;
    bool sliceReported = false;
    bool pictureAtEndReported = false;
    bool stopped = false;
    std::int64_t total = 0;
    for (std::size_t s = 0; s < segments.size() && !stopped; ++s) {
        CompactIndexSegment const& segment = segments[s];
        bool const last = s + 1 == segments.size();
        // The last segment may be shorter, since it holds what is left over. The upper limit
        // applies to it as well.
        if (segmentLength != 0 && !lengthReported &&
            (segment.indexDuration > segmentLength ||
             (minimumLength != 0 && !last && segment.indexDuration < minimumLength))) {
            lengthReported = true;
            // A segment without entries has no offset to point to, so the message then keeps the
            // position set before.
            if (!segment.indexEntryArray.empty())
                locate(filePosition(static_cast<std::uint64_t>(segment.indexEntryArray.front().streamOffset)));
            warning(E_MXFVALIDATOR_INCORRECT_INDEX_SEGMENT_LENGTH,
                    "index segment is not " + std::to_string(segmentLength) + " frames long");
        }
        // total is the sum of the durations so far, so gaps and overlaps both show: after two
        // segments of 240 the third must start at 480.
        if (segment.indexStartPosition != total)
            error(E_MXF_INDEX_CONSISTENT, "incorrect indexStartPosition");

        for (std::size_t i = 0; i < segment.indexEntryArray.size(); ++i) {
            CompactIndexEntry const& entry = segment.indexEntryArray[i];
            if (segment.deltaEntryArray.size() != firstDeltaCount)
                error(E_MXF_INDEX_CONSISTENT, "inconsistent deltaEntryArray size");
            // Counted from total and not from the segment's own start, so a wrong start position
            // does not shift the edit unit numbers. Number 0 is the one that fills the pattern in
            // checkElement.
            std::int64_t const editUnit = saturatingAdd(total, static_cast<std::int64_t>(i));
            auto const offset = static_cast<std::uint64_t>(entry.streamOffset);
            MXFPartitionIndex::Entry const& partition = v_.calculator_.findPartition(v_.bodySID_, offset);
            std::uint64_t const position = filePosition(partition, offset);
            locate(position);
            checkKAG(position, partition, "edit unit is not KAG aligned");
            for (std::size_t j = 0; j < segment.deltaEntryArray.size(); ++j) {
                MXFDeltaEntry const& delta = segment.deltaEntryArray[j];
                std::uint64_t base = offset;
                // Slice 0 starts at the edit unit itself; slice k starts at the entry's slice
                // offset k - 1. With stream offset 5000, a first slice offset of 3000 and an
                // elementDelta of 512, an element in slice 1 is at 5000 + 3000 + 512 = 8512.
                if (delta.slice != 0) {
                    // The slice number comes from the file and is used as a subscript below, so an
                    // element with a number beyond the entry's slices is passed over.
                    if (delta.slice > segment.indexEntryArray.sliceCount(i)) {
                        if (!sliceReported)
                            error(E_MXF_INDEX_CONSISTENT, "valid slice");
                        sliceReported = true;
                        continue;
                    }
                    base += segment.indexEntryArray.sliceOffset(i, delta.slice - 1u);
                }
                // The partition is looked up again for the element's own offset, while the KAG
                // check uses the partition in which the edit unit starts.
                std::uint64_t const element = filePosition(base + delta.elementDelta);
                locate(element);
                checkKAG(element, partition, "edit unit element is not KAG aligned");
                if (!checkElement(element, j, editUnit)) {
                    // Ends the loops over entries and segments too. The duration checks and the
                    // entry comparison after them still run.
                    stopped = true;
                    break;
                }
            }
            // Judged by the last key of edit unit 0 alone, which is complete once the first
            // entry's elements have been checked.
            if (!pictureAtEndReported && !firstEditUnitKeys_.empty() && isPictureElementKey(firstEditUnitKeys_.back())) {
                warning(E_MXFVALIDATOR_VBE_VIDEO_AT_END_OF_EDIT_UNIT, "edit unit ends with a VBE video element");
                pictureAtEndReported = true;
            }
            if (stopped)
                break;
        }
        // Adds the stated duration, not the number of entries, because the next start position has
        // to follow from it.
        total = saturatingAdd(total, segment.indexDuration);
    }

    // The index may reach beyond origin plus duration, but must not end before it. With origin 2
    // and duration 240 at least 242 edit units are needed.
    if (v_.masterMetadata_ && metadataEnd != -1 && total < metadataEnd)
        error(E_MXF_INDEX_CONSISTENT,
              (boost::format("index duration (%1%) is less than metadata duration (%2%) + origin (%3%)") % total %
               v_.masterMetadata_->getDuration() % v_.masterMetadata_->getOrigin())
                  .str());
    // Here the match has to be exact in both directions, as each edit unit read needs its place in
    // the index.
    if (total != static_cast<std::int64_t>(v_.editUnitCount_))
        error(E_MXF_INDEX_CONSISTENT,
              (boost::format("index duration (%1%) doesn't match essence duration (%2%)") % total % v_.editUnitCount_)
                  .str());
    // Comes last, so that messages about the table's structure precede those about single entries.
    compareIndexEntries();
}

// ---- GOP origin and duration ----

void MXFIndexValidator::Pass::validateGOPStructure()
{
    NALOMasterMetadata const& metadata = *v_.masterMetadata_;
    std::vector<CompactIndexSegment> const& segments = v_.segments_;
    std::int64_t const origin = metadata.getOrigin();
    std::int64_t const duration = metadata.getDuration();
    // The key frame is the one from which decoding has to start to reach the origin. With origin
    // 14 and key frame 12 an origin of 2 would do, and the 12 edit units before the key frame are
    // not needed.
    std::int64_t const keyFrame = tamo::vantrel::findKeyFrame(segments, 0, origin);
    std::int64_t const expectedOrigin = origin - keyFrame;

    std::int64_t neededDuration = 0;
    if (duration != -1) {
        // The last edit unit the metadata presents. With origin 2 and duration 100 it is 101.
        std::int64_t const last = saturatingAdd(saturatingAdd(origin, duration), -1);
        CompactIndexSegment const* holder = nullptr;
        // Finds the segment that holds that edit unit. The entry count has to equal the duration
        // before the difference to the start position can serve as a subscript.
        for (CompactIndexSegment const& segment : segments) {
            util::assertion_check(segment.editUnitByteCount == 0, "is VBE essence");
            if (segment.indexStartPosition <= last && last < segmentEnd(segment)) {
                util::assertion_check(segment.indexDuration >= 0 &&
                                          static_cast<std::uint64_t>(segment.indexDuration) ==
                                              segment.indexEntryArray.size(),
                                      "found index entry in index");
                holder = &segment;
                break;
            }
        }
        util::assertion_check(holder != nullptr, "found edit unit in index");
        CompactIndexEntry const& entry = holder->indexEntryArray[static_cast<std::size_t>(last - holder->indexStartPosition)];
        // When this flag is set, the two extreme values of the 8-bit offset are refused, as the
        // sum below would otherwise be built on them.
        if ((entry.flags & 0x08) != 0)
            util::assertion_check(entry.temporalOffset != 127 && entry.temporalOffset != -128, "temporalOffset in range");
        // Whichever is later, the entry itself or the one its temporal offset points to, has to be
        // present. With key frame 0, last 99 and offset 2, that is max(99, 101) + 1 = 102 edit
        // units; with offset -1 it is 100.
        neededDuration =
            saturatingAdd(saturatingAdd(std::max(last, saturatingAdd(last, entry.temporalOffset)), 1), -keyFrame);
    }

    // The two differ exactly when the key frame found is not edit unit 0, that is, when essence
    // precedes it.
    if (expectedOrigin != metadata.getOrigin())
        error(E_MXFVALIDATOR_INDEX_TAMO_ORIGIN,
              (boost::format("unnecessary GOPs in essence. expected origin %1%, actual origin %2%") % expectedOrigin %
               metadata.getOrigin())
                  .str());
    if (duration == -1)
        return;
    auto const essenceDuration = static_cast<std::int64_t>(v_.editUnitCount_);
    // Against a need of 102, 100 edit units are an error, because the last pictures lack data they
    // depend on. 110 give just a warning about the surplus.
    if (essenceDuration < neededDuration)
        error(E_MXFVALIDATOR_INVALID_GOP_STRUCTURE, "unable to decode final edit units due to GOP structure");
    else if (essenceDuration != neededDuration)
        warning(E_MXFVALIDATOR_INDEX_TAMO_ORIGIN,
                (boost::format("unnecessary GOPs in essence. expected essence duration %1%, actual essence duration "
                               "%2%") %
                 neededDuration % essenceDuration)
                    .str());
}

// ---- Index entries against those the essence implies ----

void MXFIndexValidator::Pass::compareIndexEntries()
{
    if (v_.avcIndexer_) {
        try {
            // Makes the indexer hand over the entries of pictures it still holds. Without this the
            // end of expectedEntries_ would be missing from the comparison.
            v_.avcIndexer_->flushPictures(true);
        } catch (util::assertion_failure const& failure) {
            error(E_MXF_INDEX_CONSISTENT, std::string("error generating index tables: ") + failure.what());
            // With the expected list incomplete, a comparison would blame the stored entries, so
            // none is made.
            return;
        }
    }
    CompactIndexEntries const& expected = v_.expectedEntries_;
    // The list is empty for formats without an indexer, and there is then nothing to compare.
    if (expected.empty())
        return;
    std::vector<CompactIndexSegment> const& segments = v_.segments_;

    // Whether every expected entry after each one has flags whose two low bits are 0x02.
    std::size_t lastOtherLowBits = 0; // one past the last entry whose low bits are not 0x02
    // Worked out once ahead of the loop, so that the test of openStart need not scan the rest of
    // the list for each entry. For low bits 0, 2, 2 the result is 1.
    for (std::size_t i = 0; i < expected.size(); ++i)
        if ((expected[i].flags & 0x03) != 0x02)
            lastOtherLowBits = i + 1;

    // Each set remembers the pairs of expected and actual values already reported, so a fault
    // repeated in each GOP gives one message, located at its first occurrence.
    std::set<std::pair<int, int>> flagPairs;
    std::set<std::pair<int, int>> keyFramePairs;
    std::set<std::pair<int, int>> temporalPairs;
    std::size_t segment = 0;
    std::size_t entry = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Moves on to the next segment that has entries, passing over empty ones. Entries are
        // matched by their order alone, not by start position or duration.
        while (segment < segments.size() && entry >= segments[segment].indexEntryArray.size()) {
            ++segment;
            entry = 0;
        }
        // Fails when the stored index has fewer entries than the essence implies. Surplus stored
        // entries are not looked at.
        util::assertion_check(segment < segments.size(), "has more segments");
        CompactIndexEntry const& x = expected[i];
        CompactIndexEntry const& a = segments[segment].indexEntryArray[entry++];
        locate(filePosition(static_cast<std::uint64_t>(a.streamOffset)));

        if (x.flags != a.flags && flagPairs.emplace(x.flags, a.flags).second) {
            std::string const text =
                "index entry flags are incorrect, expected '" + hexByte(x.flags) + "', actual '" + hexByte(a.flags) + "'";
            // The exclusive or leaves the bits that differ: expected 0x40 and actual 0x44 leave
            // 0x04, which is just a warning. Expected 0x22 and actual 0x33 leave 0x11, an error.
            bool const onlyBit2 = (x.flags ^ a.flags) == 0x04;
            // The last condition holds when no expected entry after this one has low bits other
            // than 0x02. An entry further on with low bits 0 makes the same flag difference an
            // error.
            bool const openStart = x.flags == 0x40 && a.flags == 0xC0 && lastOtherLowBits <= i + 1;
            if (onlyBit2 || openStart)
                warning(E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_FLAGS, text);
            else
                error(E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_FLAGS, text);
        }
        if (x.keyFrameOffset != a.keyFrameOffset && keyFramePairs.emplace(x.keyFrameOffset, a.keyFrameOffset).second)
            error(E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_KEY_FRAME_OFFSET,
                  "index key frame offset is incorrect, expected '" + std::to_string(x.keyFrameOffset) + "', actual '" +
                      std::to_string(a.keyFrameOffset) + "'");
        // std::to_string takes the offset as an integer, so a negative one such as -2 appears as a
        // number in the message, not as a character.
        if (x.temporalOffset != a.temporalOffset && temporalPairs.emplace(x.temporalOffset, a.temporalOffset).second)
            error(E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_TEMPORAL_OFFSET,
                  "index temporal offset is incorrect, expected '" + std::to_string(x.temporalOffset) + "', actual '" +
                      std::to_string(a.temporalOffset) + "'");
    }
}
