// MXFIndexParser: index table segment sets decoded item by item, then checked for consistency.
#include <klvmxf/MXFIndexParser.h>

#include <optional>
#include <string>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFUtil.h>
#include <util/assertion.h>

namespace {

// Passes the bytes to the mxfutil::internalize overload for T. Overload resolution prefers the
// plain function below for std::optional<bool>.
template <typename T>
void decode(std::vector<unsigned char> const& bytes, T& value)
{
    mxfutil::internalize(bytes, value);
}

// An optional flag becomes engaged only once its bytes decoded, so a caller can tell an absent
// item from one that says false.
void decode(std::vector<unsigned char> const& bytes, std::optional<bool>& value)
{
    bool decoded = false;
    mxfutil::internalize(bytes, decoded);
    value = decoded;
}

// Finds the item; reports a required one that is absent.
std::vector<unsigned char> const* findItem(KLVKey const& key, bool required, MXFIndexParser::Items const& items,
                                           ErrorHandler* errorHandler, char const* name)
{
    // The returned pointer refers into the map, so it holds only while the items stay unchanged.
    auto const found = items.find(key);
    if (found != items.end())
        return &found->second;
    // A missing required item is reported but does not stop the parse; the caller gets the same
    // nullptr as for an optional one.
    if (required && errorHandler != nullptr)
        errorHandler->error(E_MXF_ITEM_REQUIRED, std::string("missing ") + name);
    return nullptr;
}

// Runs `decodeInto` on a scratch value and keeps it only when it decoded; a failure is reported
// as an invalid value.
template <typename T, typename Decode>
void decodeOrReport(T& value, ErrorHandler* errorHandler, char const* name, Decode decodeInto)
{
    // The scratch value keeps a half-decoded result out of the segment: on failure, value still
    // holds what it had before the call. Only util::assertion_failure is handled here; other
    // exceptions pass through.
    T decoded{};
    try {
        decodeInto(decoded);
    } catch (util::assertion_failure const& failure) {
        mxfutil::raiseError(E_MXF_ITEM_VALUE, std::string("invalid ") + name + " value - ", failure, errorHandler);
        return;
    }
    value = std::move(decoded);
}

void warn(ErrorHandler* errorHandler, char const* text)
{
    if (errorHandler != nullptr)
        errorHandler->warning(E_MXF_INDEX_CONSISTENT, text);
}

} // namespace

MXFIndexParser::MXFIndexParser(MXFIndexHandler& handler) : handler_(handler) {}

std::map<unsigned short, KLVKey> const& MXFIndexParser::primer()
{
    // Built once, on first use, by expanding the tag list macro into one {tag, key} row for each
    // listed item.
    static std::map<unsigned short, KLVKey> const table{
#define KLVMXF_PRIMER_ROW(tag, name) {tag, name},
        KLVMXF_INDEX_TABLE_SEGMENT_TAGS(KLVMXF_PRIMER_ROW)
#undef KLVMXF_PRIMER_ROW
    };
    return table;
}

void MXFIndexParser::startStream(bool exact)
{
    // The base class sets up its stream state before the handler hears startIndex.
    MXFPrimedSetParser::startStream(exact);
    handler_.startIndex();
}

void MXFIndexParser::endStream(bool stopped)
{
    // The base class finishes first, so whatever it still does at the end comes before endIndex.
    MXFPrimedSetParser::endStream(stopped);
    handler_.endIndex();
}

// Tags are resolved through the fixed table, not through a primer pack read from the stream as in
// MXFMetadataParser.
std::map<unsigned short, KLVKey> const& MXFIndexParser::getPrimer() const { return primer(); }

bool MXFIndexParser::canHandle(KLVKey const& key) { return isIndexTableSegment(key); }

bool MXFIndexParser::isIndexTableSegment(KLVKey const& key) const { return key == INDEX_TABLE_SEGMENT; }

void MXFIndexParser::handleUnknownTag(unsigned short tag)
{
    if (errorHandler() != nullptr)
        errorHandler()->error(E_MXF_ITEM_TAG, "unsupported tag in index segment - " + mxfutil::tagText(tag));
}

// Reported errors and warnings do not hold the segment back: the handler gets it with the
// unreadable or missing items at their defaults. A failed assertion check in validate, however,
// leaves before handler_.handle is reached.
void MXFIndexParser::handle(MXFPrimedSet const& set)
{
    MXFIndexTableSegment segment;
    internalize(set, segment, errorHandler());
    validate(segment, errorHandler());
    segment.startPosition = set.startPosition;
    segment.endPosition = set.endPosition;
    handler_.handle(segment);
}

// The result tells whether the item was present, not whether it decoded: an invalid value is
// reported, leaves value untouched and still returns true.
template <typename T>
bool MXFIndexParser::internalizeProperty(KLVKey const& key, bool required, Items const& items, T& value,
                                         ErrorHandler* errorHandler, char const* name)
{
    std::vector<unsigned char> const* bytes = findItem(key, required, items, errorHandler, name);
    if (bytes == nullptr)
        return false;
    decodeOrReport(value, errorHandler, name, [&](T& decoded) { decode(*bytes, decoded); });
    return true;
}

// Index entries need their own overload because their layout depends on the slice and position
// table counts, which are not part of the array's bytes.
bool MXFIndexParser::internalizeProperty(KLVKey const& key, bool required, Items const& items,
                                         std::vector<MXFIndexEntry>& value, std::uint8_t sliceCount,
                                         std::uint8_t posTableCount, ErrorHandler* errorHandler, char const* name)
{
    std::vector<unsigned char> const* bytes = findItem(key, required, items, errorHandler, name);
    if (bytes == nullptr)
        return false;
    decodeOrReport(value, errorHandler, name, [&](std::vector<MXFIndexEntry>& decoded) {
        mxfutil::internalize(*bytes, decoded, sliceCount, posTableCount);
    });
    return true;
}

// A plain function that code outside this source file can link to, since the template above is
// defined only here.
bool MXFIndexParser::testableInternalizeProperty(KLVKey const& key, bool required, Items const& items,
                                                 std::uint8_t& value, ErrorHandler* errorHandler, char const* name)
{
    return internalizeProperty(key, required, items, value, errorHandler, name);
}

// Each item is decoded independently, so one missing or invalid item does not keep the later ones
// from being read.
void MXFIndexParser::internalize(MXFPrimedSet const& set, MXFIndexTableSegment& segment, ErrorHandler* errorHandler)
{
    Items const& items = set.items;
    MXFIndexTableSegment& s = segment;
    ErrorHandler* const e = errorHandler;
    internalizeProperty(INTERCHANGE_OBJECT__INSTANCE_UID, true, items, s.instanceUID, e, "instanceUID");
    internalizeProperty(INDEX_TABLE_SEGMENT__INDEX_EDIT_RATE, true, items, s.indexEditRate, e, "indexEditRate");
    internalizeProperty(INDEX_TABLE_SEGMENT__INDEX_START_POSITION, true, items, s.indexStartPosition, e,
                        "indexStartPosition");
    internalizeProperty(INDEX_TABLE_SEGMENT__INDEX_DURATION, true, items, s.indexDuration, e, "indexDuration");
    internalizeProperty(INDEX_TABLE_SEGMENT__EDIT_UNIT_BYTE_COUNT, false, items, s.editUnitByteCount, e,
                        "editUnitByteCount");
    internalizeProperty(ESSENCE_CONTAINER_DATA__INDEX_SID, false, items, s.indexSID, e, "indexSID");
    internalizeProperty(ESSENCE_CONTAINER_DATA__BODY_SID, true, items, s.bodySID, e, "bodySID");
    // The two counts must be decoded before indexEntryArray, which takes them by value. Moved
    // below it, they would still be at their defaults and the entries would be split wrongly.
    internalizeProperty(INDEX_TABLE_SEGMENT__SLICE_COUNT, false, items, s.sliceCount, e, "sliceCount");
    internalizeProperty(INDEX_TABLE_SEGMENT__POSITION_TABLE_COUNT, false, items, s.posTableCount, e,
                        "posTableCount");
    internalizeProperty(INDEX_TABLE_SEGMENT__DELTA_ENTRY_ARRAY, false, items, s.deltaEntryArray, e,
                        "deltaEntryArray");
    internalizeProperty(INDEX_TABLE_SEGMENT__INDEX_ENTRY_ARRAY, false, items, s.indexEntryArray, s.sliceCount,
                        s.posTableCount, e, "indexEntryArray");
    internalizeProperty(INDEX_TABLE_SEGMENT__SINGLE_INDEX_LOCATION, false, items, s.singleIndexLocation, e,
                        "singleIndexLocation");
    internalizeProperty(INDEX_TABLE_SEGMENT__SINGLE_ESSENCE_LOCATION, false, items, s.singleEssenceLocation, e,
                        "singleEssenceLocation");
    internalizeProperty(INDEX_TABLE_SEGMENT__FORWARD_INDEX_DIRECTION, false, items, s.forwardIndexDirection, e,
                        "forwardIndexDirection");
}

void MXFIndexParser::validate(MXFIndexTableSegment const& segment, ErrorHandler* errorHandler)
{
    // An editUnitByteCount of 0 counts as "not constant", whether the item was absent or coded as
    // 0.
    bool const constantBytes = segment.editUnitByteCount != 0;
    bool const hasEntries = !segment.indexEntryArray.empty();
    // Duration 0 is accepted only together with a constant byte count.
    if (segment.indexDuration == 0 && !constantBytes)
        warn(errorHandler, "inconsistent indexDuration and editUnitByteCount");
    // The size is compared as a signed number, so a negative duration cannot match by wrapping.
    // With 250 entries, a duration of 250 passes and 251 warns. Without entries there is nothing
    // to compare.
    if (hasEntries && std::int64_t(segment.indexEntryArray.size()) != segment.indexDuration)
        warn(errorHandler, "inconsistent indexDuration and indexEntryArray");
    if (constantBytes && segment.indexStartPosition != 0)
        warn(errorHandler, "inconsistent editUnitByteCount and indexStartPosition");
    // A segment either gives constant bytes per edit unit or carries entries.
    if (constantBytes == hasEntries)
        warn(errorHandler, "inconsistent editUnitByteCount and indexEntryArray");
    // Unlike the findings above, these are assertion checks and do not go to the error handler. An
    // entry array that failed to decode is empty here, so the loop does nothing; with
    // editUnitByteCount 0 it has then already caused the warning about editUnitByteCount and
    // indexEntryArray.
    for (MXFIndexEntry const& entry : segment.indexEntryArray) {
        util::assertion_check(entry.sliceOffsets.size() == segment.sliceCount, "valid sliceOffsets");
        util::assertion_check(entry.posTable.size() == segment.posTableCount, "valid posTables");
    }
}
