// MXFIndexCoder: index table segments as local sets, aligned through a KLVFiller.
#include <klvmxf/MXFIndexCoder.h>

#include <algorithm>

#include <klvmxf/KLVCoder.h>
#include <klvmxf/KLVFiller.h>
#include <klvmxf/KLVMonitor.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <platform/uuid.h>
#include <util/assertion.h>

namespace {

// Writes an index as a run of local sets, each in a filled item so that the filler can align the
// segments. startIndex opens the filler's stream and a first item, handle ends the open item and
// codes its segment into a new one, and endIndex ends the last. Each segment first becomes a list
// of tagged items through externalize. handle is valid only between startIndex and endIndex.
constexpr unsigned char BER_FORM = 0x83;

// The fixed local tag of an index table segment property.
constexpr unsigned int tagOf(KLVKey const& key)
{
// The tag list expands to one comparison per property, and a key that isn't in the list gives tag
// 0.
#define KLVMXF_TAG_OF(tag, name) \
    if (key == name)             \
        return tag;
    KLVMXF_INDEX_TABLE_SEGMENT_TAGS(KLVMXF_TAG_OF)
#undef KLVMXF_TAG_OF
    return 0;
}

// The written instance UID: the segment's own, or a fresh random one when it has none.
MXFUID writtenInstanceUID(MXFUID const& uid)
{
    bool const unset = std::all_of(uid.bytes.begin(), uid.bytes.end(), [](unsigned char b) { return b == 0; });
    if (!unset)
        return uid;
    platform::UuidBytes fresh{};
    bool const created = platform::newRandomUuid(fresh);
    util::assertion_check(created, "CFUUIDCreate() succeeded");
    MXFUID result;
    std::copy(fresh.begin(), fresh.end(), result.bytes.begin());
    return result;
}

} // namespace

// The filler writes through the monitor, whose locator tells it the output position. monitor_ must
// therefore be initialized before filler_, which takes a reference to it.
MXFIndexCoder::MXFIndexCoder(KLVHandler& target)
    : monitor_(std::make_unique<KLVMonitor>(target)), filler_(std::make_unique<KLVFiller>(*monitor_))
{
}

// Defaulted here because the owning pointers need the complete monitor and filler types to delete
// them.
MXFIndexCoder::~MXFIndexCoder() = default;

void MXFIndexCoder::setSegmentAlignment(unsigned int alignment) { segmentAlignment_ = alignment; }

bool MXFIndexCoder::alwaysIncludeDecoderRequiredProperties() const { return true; }

void MXFIndexCoder::startIndex()
{
    util::assertion_check(state_ == State::IDLE, "before start");
    state_ = State::STARTED;
    filler_->setLocator(monitor_->getLocator());
    filler_->startStream(true);
    filler_->changeBERLengthForm(BER_FORM);
    // The alignment is read only here, so a setSegmentAlignment call during an index takes effect
    // with the next one.
    filler_->setFill(KLVFiller::ALIGN, segmentAlignment_, 0);
    // Opening an item before any segment gives the first handle call something to end, so it needs
    // no special case.
    filler_->startFilledItem();
}

void MXFIndexCoder::handle(MXFIndexTableSegment const& segment)
{
    util::assertion_check(state_ == State::STARTED, "before index table segment");
    filler_->endFilledItem();
    filler_->startFilledItem();
    Items items;
    externalize(items, segment, alwaysIncludeDecoderRequiredProperties());
    KLVCoder::codeLocalSet(*filler_, INDEX_TABLE_SEGMENT, items, BER_FORM);
}

void MXFIndexCoder::endIndex()
{
    // The alignment is replaced by 0 before the last item ends, so the segment alignment isn't
    // applied after the final segment.
    filler_->setFill(KLVFiller::ALIGN, 0, 0);
    filler_->endFilledItem();
    // Set before the stream is ended, so a new index can be started even if that call throws.
    state_ = State::IDLE;
    filler_->endStream(false);
}

void MXFIndexCoder::externalizeProperty(unsigned int tag, std::optional<bool> const& value, Items& items)
{
    // An absent value writes no item, while false is written as a 0 octet, so readers can tell the
    // two apart.
    if (value)
        items.emplace_back(tag, std::vector<unsigned char>{static_cast<unsigned char>(*value ? 1 : 0)});
}

void MXFIndexCoder::externalize(Items& items, MXFIndexTableSegment const& segment, bool alwaysInclude)
{
    MXFIndexTableSegment const& s = segment;
    items.clear();
    // A segment without its own UID gets a new one on every call, so coding it twice gives sets
    // that differ.
    externalizeProperty(tagOf(INTERCHANGE_OBJECT__INSTANCE_UID), writtenInstanceUID(s.instanceUID), true, items);
    externalizeProperty(tagOf(INDEX_TABLE_SEGMENT__INDEX_EDIT_RATE), s.indexEditRate, true, items);
    externalizeProperty(tagOf(INDEX_TABLE_SEGMENT__INDEX_START_POSITION), s.indexStartPosition, true, items);
    externalizeProperty(tagOf(INDEX_TABLE_SEGMENT__INDEX_DURATION), s.indexDuration, true, items);
    // alwaysInclude forces out zero values for this count, the index SID and the slice count, and
    // also an empty entry array. The position table count and the delta entries don't follow it
    // and are left out when zero or empty.
    externalizeProperty(tagOf(INDEX_TABLE_SEGMENT__EDIT_UNIT_BYTE_COUNT), s.editUnitByteCount,
                        alwaysInclude || s.editUnitByteCount != 0, items);
    externalizeProperty(tagOf(ESSENCE_CONTAINER_DATA__INDEX_SID), s.indexSID, alwaysInclude || s.indexSID != 0, items);
    externalizeProperty(tagOf(ESSENCE_CONTAINER_DATA__BODY_SID), s.bodySID, true, items);
    externalizeProperty(tagOf(INDEX_TABLE_SEGMENT__SLICE_COUNT), s.sliceCount, alwaysInclude || s.sliceCount != 0,
                        items);
    externalizeProperty(tagOf(INDEX_TABLE_SEGMENT__POSITION_TABLE_COUNT), s.posTableCount, s.posTableCount != 0,
                        items);
    externalizeProperty(tagOf(INDEX_TABLE_SEGMENT__DELTA_ENTRY_ARRAY), s.deltaEntryArray,
                        !s.deltaEntryArray.empty(), items);
    if (!s.indexEntryArray.empty()) {
        // The item length follows from byte-sized counts; the batch coder takes it from the first
        // entry's own sizes, which agree with it only below 256.
        MXFIndexEntry const& first = s.indexEntryArray.front();
        bool const describable = first.sliceOffsets.size() < 256 && first.posTable.size() < 256;
        util::assertion_check(describable, "valid entry externalize()");
    }
    externalizeProperty(tagOf(INDEX_TABLE_SEGMENT__INDEX_ENTRY_ARRAY), s.indexEntryArray,
                        alwaysInclude || !s.indexEntryArray.empty(), items);
    externalizeProperty(tagOf(INDEX_TABLE_SEGMENT__SINGLE_INDEX_LOCATION), s.singleIndexLocation, items);
    externalizeProperty(tagOf(INDEX_TABLE_SEGMENT__SINGLE_ESSENCE_LOCATION), s.singleEssenceLocation, items);
    externalizeProperty(tagOf(INDEX_TABLE_SEGMENT__FORWARD_INDEX_DIRECTION), s.forwardIndexDirection, items);
}
