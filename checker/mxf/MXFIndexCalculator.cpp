// Index arithmetic of the checker.
#include "mxf/MXFIndexCalculator.h"

#include <iterator>

#include <klvmxf/IsPartitionKey.h>
#include <util/assertion.h>

namespace {

bool isFooter(MXFPartitionIndex::Entry const& entry)
{
    return getPartitionKind(entry.key) == MXFPartitionKind::FOOTER;
}

// A failed assertion_check does not return, so code after this call may rely on the key being a
// partition key.
void checkPartitionKey(MXFPartitionIndex::Entry const& entry)
{
    util::assertion_check(isPartitionKey(entry.key), "valid partition key");
}

// Whether the record lies after the body position: a footer, a later body stream, or a later
// offset in the same body stream.
bool liesAfter(MXFPartitionIndex::Entry const& entry, std::uint32_t bodySID, std::uint64_t bodyOffset)
{
    return isFooter(entry) || bodySID < entry.value.bodySID ||
           (bodySID == entry.value.bodySID && bodyOffset < entry.value.bodyOffset);
}

// Tests only the lower bound, so several records of one body stream can hold the same offset.
// Callers have to pick the last of them to get the partition that really contains it.
bool holds(MXFPartitionIndex::Entry const& entry, std::uint32_t bodySID, std::uint64_t bodyOffset)
{
    return entry.value.bodySID == bodySID && entry.value.bodyOffset <= bodyOffset;
}

// The fields of an index entry that the key frame look-up reads.
struct KeyFrameFields {
    // Added to the edit unit's own number, it gives the position of the entry that findKeyFrameIn
    // reads next.
    std::int8_t temporalOffset;
    // Counted from the stored position back to the key frame; findKeyFrameIn accepts only zero or
    // negative values.
    std::int8_t keyFrameOffset;
    std::uint8_t flags;
};

// The two overloads give entryOf one view of both segment types, so the look-up is written once.
KeyFrameFields keyFrameFields(MXFIndexTableSegment const& segment, std::size_t position)
{
    MXFIndexEntry const& entry = segment.indexEntryArray[position];
    return {entry.temporalOffset, entry.keyFrameOffset, entry.flags};
}

KeyFrameFields keyFrameFields(CompactIndexSegment const& segment, std::size_t position)
{
    CompactIndexEntry const& entry = segment.indexEntryArray[position];
    return {entry.temporalOffset, entry.keyFrameOffset, entry.flags};
}

// The index entry of an edit unit: the first segment of indexSID (any when 0) that covers it.
template <typename Segment>
KeyFrameFields entryOf(std::vector<Segment> const& segments, std::uint32_t indexSID, std::int64_t editUnit)
{
    for (Segment const& segment : segments) {
        if (indexSID != 0 && segment.indexSID != indexSID)
            continue;
        // Checked for each segment of the wanted index that the loop reaches, even one that does
        // not cover the edit unit. A fixed unit size means there are no entries to look up.
        util::assertion_check(segment.editUnitByteCount == 0, "is VBE essence");
        // Dropping durations of zero or less here also keeps a negative one from turning into a
        // huge unsigned value in the comparison below.
        if (editUnit < segment.indexStartPosition || segment.indexDuration <= 0)
            continue;
        // Exact in unsigned arithmetic: the difference lies in [0, 2^64).
        std::uint64_t const position =
            static_cast<std::uint64_t>(editUnit) - static_cast<std::uint64_t>(segment.indexStartPosition);
        // With start 100 and duration 50, edit unit 149 gives position 49 and is covered, while
        // 150 gives 50 and moves on to the next segment.
        if (position >= static_cast<std::uint64_t>(segment.indexDuration))
            continue;
        // The position was compared with the duration, not with the array; only when both are
        // equal is the element access within bounds.
        util::assertion_check(static_cast<std::uint64_t>(segment.indexDuration) == segment.indexEntryArray.size(),
                              "found index entry in index");
        return keyFrameFields(segment, static_cast<std::size_t>(position));
    }
    util::assertion_check(false, "found edit unit in index");
    return {}; // not reached
}

// Bit 3 of the flags marks an offset that reaches beyond the index; then it may not sit at the
// limits of its byte.
void checkOffsetInRange(KeyFrameFields const& entry, std::int8_t offset, char const* condition)
{
    util::assertion_check((entry.flags & 0x08) == 0 || (offset != 127 && offset != -128), condition);
}

// The low byte of a difference of picture numbers, as an index entry stores it.
std::int8_t lowByte(std::int64_t value)
{
    // Wraps modulo 256: -1 stays -1, but 200 becomes -56 and -130 becomes 126.
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) & 0xFF));
}

} // namespace

namespace tamo::vantrel {

// Returns the first record that breaks the order, or last if there is none, as for an empty or
// single-entry range. Body stream numbers must not fall, offsets must not fall within one stream,
// equal neighbours are allowed, and after a footer only footers may follow. This is exactly what
// makes liesAfter switch just once along the records.
MXFPartitionEntries::const_iterator partitionsSortedUntil(MXFPartitionEntries::const_iterator first,
                                                          MXFPartitionEntries::const_iterator last)
{
    if (first == last)
        return last;
    for (auto current = first, next = std::next(first); next != last; current = next, ++next) {
        checkPartitionKey(*next);
        if (isFooter(*next))
            continue;
        checkPartitionKey(*current);
        bool const breaks = isFooter(*current) || next->value.bodySID < current->value.bodySID ||
                            (next->value.bodySID == current->value.bodySID &&
                             next->value.bodyOffset < current->value.bodyOffset);
        if (breaks)
            return next;
    }
    return last;
}

// Keeps the pointer, not a copy, so the index must outlive its use here. Pass ordered as true only
// when partitionsSortedUntil reached the end; otherwise the binary search can miss the right
// record.
void MXFIndexCalculator::setPartitions(MXFPartitionIndex const* partitions, bool ordered)
{
    partitions_ = partitions;
    partitionsOrdered_ = ordered;
}

MXFPartitionIndex::Entry const& MXFIndexCalculator::findPartition(std::uint32_t bodySID, std::uint64_t bodyOffset) const
{
    util::assertion_check(partitions_ != nullptr, "partitions set");
    MXFPartitionEntries const& entries = partitions_->entries;

    if (partitionsOrdered_ && !entries.empty()) {
        // Ordered records are "not after" up to a point and "after" from there on; find that point.
        std::size_t low = 0;
        // With offsets 0, 1000 and 2000 in one stream and 1500 wanted, middle 1 is not after, so
        // low becomes 2; middle 2 is after, so high becomes 2. Record 1, at offset 1000, is the
        // result.
        std::size_t high = entries.size();
        while (low < high) {
            std::size_t const middle = low + (high - low) / 2;
            checkPartitionKey(entries[middle]);
            if (liesAfter(entries[middle], bodySID, bodyOffset))
                high = middle;
            else
                low = middle + 1;
        }
        // The record in front of the turning point can still belong to another body stream, hence
        // the test. If it fails there is no partition to find, and the assertion below ends the
        // search.
        if (low > 0 && holds(entries[low - 1], bodySID, bodyOffset))
            return entries[low - 1];
    } else {
        // Without a known order each record has to be tried; going backwards yields the last match
        // in file order.
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            if (holds(*entry, bodySID, bodyOffset))
                return *entry;
    }
    util::assertion_check(false, "found partition for streamOffset");
    return entries.front(); // not reached
}

// Only the pointer is kept, so the vector has to stay alive and in place while the calculator uses
// it.
void MXFIndexCalculator::setSegments(std::vector<CompactIndexSegment> const* segments, bool ordered)
{
    segments_ = segments;
    segmentsOrdered_ = ordered;
}

// Slides a 32-bit window over the bytes and stops at the first picture header. GOP and sequence
// headers therefore count only when they precede it, and a buffer without a picture header fails
// the assertion.
MPEGPictureInfo parseMPEG2PictureInfo(unsigned char const* first, unsigned char const* end)
{
    // All ones matches no start code, so a fresh window needs four real bytes before it can match.
    // Resetting to it keeps the bytes of one code from counting towards the next.
    constexpr std::uint32_t NO_CODE = 0xFFFFFFFF;
    MPEGPictureInfo info;
    std::uint32_t window = NO_CODE;
    for (unsigned char const* byte = first; byte < end; ++byte) {
        window = (window << 8) | *byte;
        switch (window) {
        case 0x000001B8: // group_of_pictures_header: 25 bits time_code, closed_gop, broken_link
            util::assertion_check(end - byte > 4, "valid MPEG-2 group_of_pictures_header");
            // byte is at the last byte of the start code. The 25 bits of time_code fill byte[1] to
            // byte[3] and the top bit of byte[4], which puts closed_gop at bit 6 and broken_link
            // at bit 5.
            info.closedGOP = (byte[4] >> 6) & 1;
            info.brokenLink = (byte[4] >> 5) & 1;
            window = NO_CODE;
            break;
        case 0x000001B3: // sequence_header
            info.sequenceHeader = 1;
            window = NO_CODE;
            break;
        case 0x00000100: // picture_header: 10 bits temporal_reference, 3 bits picture_coding_type
            util::assertion_check(end - byte > 2, "valid MPEG-2 picture_header");
            // Bytes 0x01 0x50 after the start code give temporal_reference (1 << 2) | 1 = 5 and
            // coding type 2, a P-picture.
            info.temporalReference = static_cast<std::uint16_t>((byte[1] << 2) | (byte[2] >> 6));
            info.pictureCodingType = (byte[2] >> 3) & 0x07;
            return info;
        default:
            break;
        }
    }
    util::assertion_check(false, "valid MPEG-2 frame buffer");
    return info; // not reached
}

// Takes the pictures in stored order, one call each. The new state describes this picture alone,
// so indexEntry has to be read before the next call.
void MPEGIndexer::addPicture(MPEGPictureInfo const& picture)
{
    std::int64_t const n = ++pictureCount_;
    flags_ = picture.reference != 0 ? 0x04 : 0x00;
    switch (picture.pictureCodingType) {
    case 1: // I
        if (picture.closedGOP != 0) {
            keyFrame_ = n;
            if (picture.sequenceHeader != 0)
                flags_ |= 0xC0;
        } else {
            // In an open GOP the key frame is still the previous I-picture. gopStart_ must be read
            // here, before it moves on to n below.
            keyFrame_ = gopStart_;
            if (picture.sequenceHeader != 0)
                flags_ |= 0x40;
        }
        gopStart_ = n;
        lastAnchor_ = n;
        // An I-picture numbered 12 with temporal_reference 2 is displayed at 14.
        anchorDisplay_ = n + picture.temporalReference;
        break;
    case 2: { // P
        flags_ |= 0x22;
        lastAnchor_ = n;
        std::int64_t const display = gopStart_ + picture.temporalReference;
        util::assertion_check(anchorDisplay_ < display, "P-frames in order");
        anchorDisplay_ = display;
        // After the first P-picture the GOP's own I-picture is the key frame again, also in an
        // open GOP.
        keyFrame_ = gopStart_;
        break;
    }
    case 3: // B
        // The last anchor equals the key frame only for B-pictures that directly follow the
        // I-picture of a closed GOP; the others get the value with bit 0x20 added.
        flags_ |= lastAnchor_ == keyFrame_ ? 0x13 : 0x33;
        if (keyFrame_ < 0)
            flags_ |= 0x08;
        break;
    default:
        util::assertion_check(false, "expected MPEG-2 picture_coding_type");
    }
}

MXFIndexEntry MPEGIndexer::indexEntry() const
{
    MXFIndexEntry entry;
    // Tells where the picture displayed at this position is stored. With I-picture 12 displayed at
    // 14, entries 12 and 13 get 1, as their pictures come one place later, and entry 14 gets 12 -
    // 14 = -2.
    entry.temporalOffset = anchorDisplay_ == pictureCount_ ? lowByte(lastAnchor_ - anchorDisplay_) : 1;
    // An I-picture always gets 0, even in an open GOP, where keyFrame_ names the previous one. A
    // P-picture 15 after I-picture 12 gets -3.
    entry.keyFrameOffset = gopStart_ == pictureCount_ ? 0 : lowByte(keyFrame_ - pictureCount_);
    entry.flags = flags_;
    return entry;
}

// Needs two look-ups, because temporalOffset belongs to the display position and keyFrameOffset to
// the stored one. If entry 14 has temporalOffset -2, the stored position is 12; a keyFrameOffset
// of 0 there makes 12 the key frame.
template <typename Segment>
std::int64_t findKeyFrameIn(std::vector<Segment> const& segments, std::uint32_t indexSID, std::int64_t editUnit)
{
    KeyFrameFields const presented = entryOf(segments, indexSID, editUnit);
    std::int8_t const temporalOffset = presented.temporalOffset;
    checkOffsetInRange(presented, temporalOffset, "temporalOffset in range");

    std::int64_t stored = 0;
    // An edit unit beyond the signed range lies in no segment.
    util::assertion_check(!__builtin_add_overflow(editUnit, std::int64_t{temporalOffset}, &stored),
                          "found edit unit in index");
    KeyFrameFields const storedEntry = entryOf(segments, indexSID, stored);
    std::int8_t const keyFrameOffset = storedEntry.keyFrameOffset;
    checkOffsetInRange(storedEntry, keyFrameOffset, "keyFrameOffset in range");
    util::assertion_check(keyFrameOffset <= 0, "zero or negative keyFrameOffset");

    std::int64_t keyFrame = 0;
    util::assertion_check(!__builtin_add_overflow(stored, std::int64_t{keyFrameOffset}, &keyFrame),
                          "keyFrameOffset in range");
    return keyFrame;
}

std::int64_t findKeyFrame(std::vector<MXFIndexTableSegment> const& segments, std::uint32_t indexSID,
                          std::int64_t editUnit)
{
    return findKeyFrameIn(segments, indexSID, editUnit);
}

std::int64_t findKeyFrame(std::vector<CompactIndexSegment> const& segments, std::uint32_t indexSID,
                          std::int64_t editUnit)
{
    return findKeyFrameIn(segments, indexSID, editUnit);
}

// Owns neither object. The calculator may be null, in which case the handler only fills the index.
MXFIndexCalculator::InitializingStructureHandler::InitializingStructureHandler(MXFPartitionIndex* index,
                                                                               MXFIndexCalculator* calculator)
    : index_(index), calculator_(calculator)
{
}

void MXFIndexCalculator::InitializingStructureHandler::runIn(unsigned long long length)
{
    index_->runIn = static_cast<std::int64_t>(length);
    // The run-in is reported before startStream, so the flag tells startStream to keep the value.
    // It is cleared there, and a following stream without a run-in starts from 0.
    runInSeen_ = true;
}

void MXFIndexCalculator::InitializingStructureHandler::startStream()
{
    if (!runInSeen_)
        index_->runIn = 0;
    runInSeen_ = false;
    index_->entries.clear();
}

void MXFIndexCalculator::InitializingStructureHandler::endStream(bool)
{
    if (calculator_ == nullptr)
        return;
    // With order checks switched off, or records out of order, the calculator is told so and falls
    // back to the backward scan.
    bool const ordered = calculator_->orderChecksEnabled() &&
                         partitionsSortedUntil(index_->entries.begin(), index_->entries.end()) == index_->entries.end();
    calculator_->setPartitions(index_, ordered);
}

void MXFIndexCalculator::InitializingStructureHandler::startPartition(KLVKey const& key,
                                                                      MXFPartitionValue const& value,
                                                                      unsigned long long packLength)
{
    MXFPartitionIndex::Entry entry;
    entry.key = key;
    // The offset is the one the partition pack states about itself, not a position measured during
    // the read.
    entry.byteOffset = value.thisPartition;
    entry.value = value;
    entry.packLength = packLength;
    index_->entries.push_back(std::move(entry));
}

void MXFIndexCalculator::InitializingStructureHandler::endPartition(KLVKey const&) {}

void MXFIndexCalculator::InitializingStructureHandler::randomIndex(MXFRandomIndex const&) {}

} // namespace tamo::vantrel
