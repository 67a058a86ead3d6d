// The body cache: segments of rendered edit units, and the HD body with its partition metadata.
#include <Reader/InterleavedFileSynthesizer.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include <sanitizer/asan_interface.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/EditUnitRenderer.h>
#include <Reader/FileStructureDatabase.h>
#include <Reader/HDEditUnitRenderer.h>
#include <Reader/KeptArrays.h>
#include <Reader/MetadataPreprocessor.h>

namespace OSKOCORE {
namespace NS_ClipReader {

using ByteRange = OSKOExtent::Extent<long long>;
using UnitRange = OSKOExtent::Extent<unsigned int>;

namespace {

// Segment buffers are mapped in whole large pages.
constexpr std::size_t SEGMENT_PAGE_ROUND = 2u << 20;
// Buffers let go and kept for new segments: as many as one reader's body cache holds.
constexpr std::size_t SEGMENT_BUFFERS_KEPT = 8;

// The end is exclusive: the last byte of x is one below it, which is why callers subtract 1 before
// asking for a partition or segment.
long long bodyCacheEnd(const ByteRange& x)
{
    return x.start + x.length;
}

bool bodyCacheContains(const ByteRange& outer, const ByteRange& inner)
{
    return inner.start >= outer.start && bodyCacheEnd(inner) <= bodyCacheEnd(outer);
}

// A partition's metadata must be written whole: its bytes go to the caller.
void hdBodyMetadataWritten(long long written, long long expected)
{
    if (written != expected)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "partition metadata size = " + std::to_string(written) + "/" + std::to_string(expected));
}

} // namespace

// ---- SegmentBuffer

namespace {

// Mappings of buffers let go.
KeptArrays& segmentBufferStore()
{
    // Never destroyed, so that buffers let go during the process's end still find it.
    static KeptArrays* const store = new KeptArrays(SEGMENT_BUFFERS_KEPT);
    return *store;
}

} // namespace

// Takes a kept mapping if one is large enough and maps new memory otherwise. Nothing here clears a
// kept mapping, so its bytes may be those of an earlier segment, and users must track what they
// have written.
SegmentBuffer::SegmentBuffer(long long capacity)
{
    if (capacity <= 0)
        return;
    // Rounded up to whole 2 MiB units: 3,000,000 bytes become 4,194,304.
    const std::size_t size = (static_cast<std::size_t>(capacity) + SEGMENT_PAGE_ROUND - 1) / SEGMENT_PAGE_ROUND *
                             SEGMENT_PAGE_ROUND;
    // The most recent mapping large enough; a larger one than needed is fine.
    const KeptArray kept = segmentBufferStore().take([size](std::size_t capacity) { return capacity >= size; });
    if (kept.first != nullptr) {
        m_bytes = kept.first;
        // The mapping's full size, not the size asked for, since the destructor hands it on and
        // munmap finally needs it.
        m_capacity = static_cast<long long>(kept.second);
        return;
    }
    void* const bytes = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, which isn't a null pointer.
    if (bytes == MAP_FAILED)
        throw std::bad_alloc();
    // A hint: fewer, larger pages make the first writes into a new buffer cheaper.
    ::madvise(bytes, size, MADV_HUGEPAGE);
    m_bytes = static_cast<unsigned char*>(bytes);
    m_capacity = static_cast<long long>(size);
}

// Emptying other leaves one owner for the mapping; the destructor of a buffer with no bytes does
// nothing.
SegmentBuffer::SegmentBuffer(SegmentBuffer&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr)), m_capacity(std::exchange(other.m_capacity, 0))
{
}

SegmentBuffer& SegmentBuffer::operator=(SegmentBuffer&& other) noexcept
{
    // Moving a buffer onto itself without this test would hand its mapping to old and leave the
    // buffer empty.
    if (this != &other) {
        // Takes over the present mapping, so that it goes back to the store when old ends with
        // this block.
        SegmentBuffer old(std::move(*this));
        m_bytes = std::exchange(other.m_bytes, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

SegmentBuffer::~SegmentBuffer()
{
    if (m_bytes == nullptr)
        return;
    // The store may push out another mapping to make room. That one, with its own size, is
    // unmapped here, while the mapping given in stays alive for a later segment.
    const KeptArray oldest = segmentBufferStore().give(m_bytes, static_cast<std::size_t>(m_capacity));
    if (oldest.first != nullptr)
        ::munmap(oldest.first, oldest.second);
}

// ---- EditUnitCacheSegment

std::shared_ptr<EditUnitCacheSegment> EditUnitCacheSegment::create(std::shared_ptr<FileStructureDatabase> database,
                                                                   std::shared_ptr<RealtimeFileReader> reader,
                                                                   std::shared_ptr<EditUnitRenderer> renderer,
                                                                   const UnitRange& editUnits)
{
    // A length of 0 would make the last edit unit below come out as one before the first.
    assertionCheck(__FILE__, __LINE__, editUnits.length != 0, OSKO_ERROR_INTERNAL, "edit unit extent size = 0");
    const unsigned int p0 = database->getPartitionFromEditUnit(editUnits.start);
    const unsigned int p1 = database->getPartitionFromEditUnit(editUnits.start + editUnits.length - 1);
    assertionCheck(__FILE__, __LINE__, p1 >= p0, OSKO_ERROR_INTERNAL, "invalid partition values");

    std::shared_ptr<EditUnitCacheSegment> segment(new EditUnitCacheSegment());
    // Sub-segments lie back to back in the buffer although partition metadata parts them in the
    // file. Ranges of 40,000,000 and 10,000,000 bytes go to buffer offsets 0 and 40,000,000.
    long long offset = 0;
    for (unsigned int p = p0; p <= p1; ++p) {
        const UnitRange units = OSKOExtent::trim(editUnits, database->getEditUnitExtentFromPartition(p));
        const ByteRange bytes = database->getExtentFromEditUnitExtent(units);
        assertionCheck(__FILE__, __LINE__, bytes.length > 0, OSKO_ERROR_INTERNAL, "0 extent size");
        segment->m_subSegments.emplace_back(bytes, offset);
        offset += bytes.length;
        if (p == p1)
            break; // p1 may be the largest partition number
    }
    assertionCheck(__FILE__, __LINE__, !segment->m_subSegments.empty(), OSKO_ERROR_INTERNAL, "no subsegments");
    segment->m_database = std::move(database);
    segment->m_reader = std::move(reader);
    segment->m_renderer = std::move(renderer);
    segment->m_editUnits = editUnits;
    // All bits start false because the buffer may come with old contents; a set bit is the only
    // sign that an edit unit's bytes are there.
    segment->m_rendered.resize(editUnits.length, false);
    // Some room over, so that a later segment a little larger can take this buffer on; pages of the
    // room that no segment needs are never touched.
    segment->m_buffer = SegmentBuffer(offset + offset / 8);
    // The bytes in use, against which renderBundle checks its writes, and not the capacity. For
    // 8,000,000 bytes the buffer is asked for 9,000,000 and gets at least 10,485,760 after
    // rounding.
    segment->m_bufferSize = offset;
    // Bytes past the segment's own are out of bounds to the address sanitizer.
    ASAN_POISON_MEMORY_REGION(segment->m_buffer.data() + offset,
                              static_cast<std::size_t>(segment->m_buffer.capacity() - offset));
    return segment;
}

EditUnitCacheSegment::~EditUnitCacheSegment() = default;

// Tells whether the segment's buffer holds the edit unit. One rendered straight into a caller's
// memory still counts as not rendered.
bool EditUnitCacheSegment::isRendered(unsigned int editUnit) const
{
    // The start is compared first because the unsigned difference would wrap around for an edit
    // unit ahead of the segment.
    if (editUnit < m_editUnits.start || editUnit - m_editUnits.start >= m_editUnits.length)
        return false;
    return m_rendered.test(editUnit - m_editUnits.start);
}

// Bytes of range that lie between sub-segments, such as partition metadata, are neither written
// nor counted, but their places in out are left free. HDBodyCache relies on this, as it fills them
// itself.
long long EditUnitCacheSegment::getData(const ByteRange& range, unsigned char* out)
{
    long long count = 0;
    for (const SubSegment& sub : m_subSegments) {
        const ByteRange part = OSKOExtent::trim(range, sub.first);
        if (part.length > 0)
            count += getDataFromSubSegment(sub, part, out + (part.start - range.start));
    }
    return count;
}

// Works in three steps: find the edit units not yet rendered, have the reader fetch them and
// renderBundle place them, then copy from the buffer what didn't go straight into out. The range
// must lie within sub.
long long EditUnitCacheSegment::getDataFromSubSegment(const SubSegment& sub, const ByteRange& range,
                                                      unsigned char* out)
{
    assertionCheck(__FILE__, __LINE__, range.length != 0, OSKO_ERROR_INTERNAL, "zero extent size");
    assertionCheck(__FILE__, __LINE__, bodyCacheContains(sub.first, range), OSKO_ERROR_INTERNAL,
                   "extent outside subsegment");
    // Includes edit units that range covers only in part, at either end.
    const UnitRange units = m_database->getEditUnitExtentFromExtent(range);
    assertionCheck(__FILE__, __LINE__, units.length != 0, OSKO_ERROR_INTERNAL, "no edit units to copy");
    assertionCheck(__FILE__, __LINE__,
                   units.start >= m_editUnits.start &&
                       units.start - m_editUnits.start + units.length <= m_editUnits.length,
                   OSKO_ERROR_INTERNAL, "edit units outside segment");

    std::vector<UnitRange> runs;
    // Comparing the distance from the start, not an end value, keeps the loop right even if start
    // plus length would overflow.
    for (unsigned int e = units.start; e - units.start < units.length; ++e) {
        if (m_rendered.test(e - m_editUnits.start))
            continue;
        // Neighbouring edit units are joined to be fetched together. If 10 to 15 are wanted and 12
        // is already rendered, the runs are {10, 2} and {13, 3}.
        if (!runs.empty() && runs.back().start + runs.back().length == e)
            ++runs.back().length;
        else
            runs.push_back(UnitRange{e, 1});
    }

    // Unless they are to be kept, edit units not rendered yet that range wholly covers are rendered
    // straight into out and stay unrendered here; the others come into the segment's buffer.
    std::vector<ByteRange> direct; // ascending
    // Counts from units.start, whereas m_rendered counts from the segment's first edit unit; the
    // two must not be indexed alike.
    boost::dynamic_bitset<> served(units.length);
    if (!runs.empty()) {
        const std::shared_ptr<BundleList> bundles = m_reader->getOptimulEditUnits(runs);
        assertionCheck(__FILE__, __LINE__, bundles != nullptr && bundles->size() == runs.size(),
                       OSKO_ERROR_INTERNAL, "edit unit bundles do not match the runs");
        for (const std::shared_ptr<EditUnitExtentBufferBundle>& bundle : *bundles) {
            assertionCheck(__FILE__, __LINE__, bundle != nullptr, OSKO_ERROR_INTERNAL, "no edit unit bundle");
            renderBundle(sub, range, units, *bundle, out, direct, served);
        }
        // Every byte copied out must be one a renderer wrote.
        for (const UnitRange& run : runs)
            for (unsigned int e = run.start; e - run.start < run.length; ++e)
                if (!m_rendered.test(e - m_editUnits.start) && !served.test(e - units.start))
                    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                                       "edit unit not rendered = " + std::to_string(e));
    }

    // The rest of range comes from the segment's buffer.
    long long position = range.start;
    // Points at the sub-segment's first byte in the buffer, so a file position is turned into an
    // index by taking away sub.first.start.
    const unsigned char* const subBytes = m_buffer.data() + sub.second;
    const auto copyUpTo = [&](long long end) {
        if (end > position)
            std::memcpy(out + (position - range.start), subBytes + (position - sub.first.start),
                        static_cast<std::size_t>(end - position));
    };
    // Fills the gaps around the places already written. For a range of 1,000 to 5,000 with places
    // 2,000 to 3,000 and 3,000 to 4,000, it copies 1,000 to 2,000, then nothing, then 4,000 to
    // 5,000.
    for (const ByteRange& place : direct) {
        // A place behind position would move it back, and the next copy would put buffer bytes
        // over edit units already rendered into out.
        assertionCheck(__FILE__, __LINE__, place.start >= position, OSKO_ERROR_INTERNAL, "edit units out of order");
        copyUpTo(place.start);
        position = bodyCacheEnd(place);
    }
    copyUpTo(bodyCacheEnd(range));
    return range.length;
}

// Renders what the bundle offers, which can be more than was asked for. Edit units of this segment
// outside the wanted ones go into the buffer for later reads, and those outside the segment are
// dropped.
void EditUnitCacheSegment::renderBundle(const SubSegment& sub, const ByteRange& range, const UnitRange& units,
                                        const EditUnitExtentBufferBundle& bundle, unsigned char* out,
                                        std::vector<ByteRange>& direct, boost::dynamic_bitset<>& served)
{
    const UnitRange own = OSKOExtent::trim(bundle.editUnits, m_editUnits);
    for (unsigned int e = own.start; e - own.start < own.length; ++e) {
        if (m_rendered.test(e - m_editUnits.start))
            continue;
        const bool inRange = e >= units.start && e - units.start < units.length;
        // Keeps an edit unit that turns up in two bundles from being rendered twice and from
        // entering direct a second time.
        if (inRange && served.test(e - units.start))
            continue;
        const ByteRange place = m_database->getExtentFromEditUnit(e);
        // The renderer writes place.length bytes: they must land inside out's range or this sub-segment.
        const bool straight = !m_keepCovered && inRange && bodyCacheContains(range, place);
        // The place within the packed buffer. With a sub-segment at file offset 90,000,000 and
        // buffer offset 40,000,000, an edit unit at 91,000,000 goes to 41,000,000.
        const long long at = sub.second + (place.start - sub.first.start);
        // Tested before rendering, since the renderer gets a bare pointer. An edit unit bound for
        // the buffer has to belong to this sub-segment, even if the segment has others.
        assertionCheck(__FILE__, __LINE__,
                       straight ||
                           (bodyCacheContains(sub.first, place) && at >= 0 && at + place.length <= m_bufferSize),
                       OSKO_ERROR_INTERNAL, "edit unit outside subsegment");
        unsigned char* const to = straight ? out + (place.start - range.start) : m_buffer.data() + at;
        const long long written = m_renderer->render(e, bundle, to);
        // The size is checked before the edit unit is marked, so one that came out with the wrong
        // size isn't taken for rendered by a later read.
        if (written != place.length)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                               "edit unit size = " + std::to_string(written) + "/" + std::to_string(place.length));
        // Only served is set for a straight one: setting m_rendered would let a later read copy
        // bytes that the buffer doesn't have.
        if (straight) {
            served.set(e - units.start);
            direct.push_back(place);
        } else {
            m_rendered.set(e - m_editUnits.start);
        }
    }
}

// ---- BodyCache

std::shared_ptr<BodyCache> BodyCache::create(std::shared_ptr<FileStructureDatabase> database,
                                             std::shared_ptr<RealtimeFileReader> reader,
                                             std::shared_ptr<EditUnitRenderer> renderer, std::uint32_t firstEditUnit,
                                             std::uint32_t editUnitCount, std::uint32_t maximumSegments,
                                             std::uint32_t editUnitsPerSegment)
{
    return std::shared_ptr<BodyCache>(new BodyCache(std::move(database), std::move(reader), std::move(renderer),
                                                    firstEditUnit, editUnitCount, maximumSegments,
                                                    editUnitsPerSegment));
}

// The body extent is taken from the database once, here, so the layout must be final before a
// cache is made.
BodyCache::BodyCache(std::shared_ptr<FileStructureDatabase> database, std::shared_ptr<RealtimeFileReader> reader,
                     std::shared_ptr<EditUnitRenderer> renderer, std::uint32_t firstEditUnit,
                     std::uint32_t editUnitCount, std::uint32_t maximumSegments, std::uint32_t editUnitsPerSegment)
    : m_database(std::move(database))
    , m_bodyExtent(m_database->getBodyExtent())
    , m_reader(std::move(reader))
    , m_renderer(std::move(renderer))
    , m_maximumSegments(maximumSegments)
    , m_editUnitsPerSegment(editUnitsPerSegment)
    , m_firstEditUnit(firstEditUnit)
    , m_editUnitCount(editUnitCount)
{
    // Edit units per segment is a divisor in getSegmentNumber. With a maximum of 0 segments, the
    // loop in getData that lets segments go would not stop at an empty list.
    assertionCheck(__FILE__, __LINE__, m_editUnitsPerSegment != 0 && m_maximumSegments != 0, OSKO_ERROR_INTERNAL,
                   "edit units per segment = 0");
}

BodyCache::~BodyCache() = default;

// The offset must belong to an edit unit at or after m_firstEditUnit. With a first edit unit of
// 100 and 30 to a segment, edit unit 175 is in segment 75 / 30 = 2.
std::uint32_t BodyCache::getSegmentNumber(long long offset) const
{
    return (m_database->getEditUnitFromByteOffset(offset) - m_firstEditUnit) / m_editUnitsPerSegment;
}

// The last segment may be short, and a number past the end gives an empty extent. With 100 edit
// units and 30 to a segment, segment 3 has 10 and segment 4 has none.
UnitRange BodyCache::getSegmentEditUnitExtent(std::uint32_t segment) const
{
    // Multiplied in 64 bits, so that a large segment number can't wrap around to a valid edit
    // unit.
    const std::uint64_t first = static_cast<std::uint64_t>(segment) * m_editUnitsPerSegment;
    if (first >= m_editUnitCount)
        return UnitRange{m_firstEditUnit + m_editUnitCount, 0};
    const auto length = static_cast<unsigned int>(std::min<std::uint64_t>(m_editUnitsPerSegment,
                                                                         m_editUnitCount - first));
    return UnitRange{m_firstEditUnit + static_cast<unsigned int>(first), length};
}

ByteRange BodyCache::getSegmentExtent(std::uint32_t segment) const
{
    return m_database->getExtentFromEditUnitExtent(getSegmentEditUnitExtent(segment));
}

// Ordered from the most to the least recently used.
std::vector<std::uint32_t> BodyCache::getCachedSegments() const
{
    return std::vector<std::uint32_t>(m_recency.begin(), m_recency.end());
}

// Returns null for a segment that isn't cached. Looking doesn't count as use: the order in which
// segments are let go stays as it is.
std::shared_ptr<EditUnitCacheSegment> BodyCache::getCachedSegment(std::uint32_t segment) const
{
    const auto found = m_segments.find(segment);
    return found == m_segments.end() ? nullptr : found->second;
}

// Serves the range segment by segment, making those not cached yet. The start of out stands for
// the start of the trimmed range. The count leaves out bytes that belong to no edit unit, so it
// can be less than the trimmed length.
long long BodyCache::getData(const ByteRange& range, unsigned char* out)
{
    const ByteRange trimmed = OSKOExtent::trim(range, m_bodyExtent);
    if (trimmed.length == 0)
        return 0;
    const std::uint32_t s0 = getSegmentNumber(trimmed.start);
    const std::uint32_t s1 = getSegmentNumber(bodyCacheEnd(trimmed) - 1);
    if (s1 < s0)
        return 0;
    // A read that takes up where the last one ended is one of a stream: the edit units it wholly
    // covers are not asked for again, so they are not kept.
    const bool continuing = trimmed.start == m_continuedAt;
    // No read starts at -1, so if anything below throws, the next read isn't taken for a
    // continuation. The true end is set only once all segments have been served.
    m_continuedAt = -1;

    long long count = 0;
    long long position = trimmed.start;
    for (std::uint32_t s = s0;; ++s) {
        // Each segment but the last is read to its own end, the last to the end of the request. A
        // read from 500 to 2,500 over segments ending at 1,000 and 3,000 is split into 500 to
        // 1,000 and 1,000 to 2,500.
        const long long chunkEnd = s == s1 ? bodyCacheEnd(trimmed) : bodyCacheEnd(getSegmentExtent(s));
        const ByteRange chunk{position, chunkEnd - position};
        std::shared_ptr<EditUnitCacheSegment> segment;
        const auto found = m_segments.find(s);
        if (found == m_segments.end()) {
            // The least recently used go first, so that the new segment can take a buffer let go.
            while (m_recency.size() >= m_maximumSegments) {
                // The map entry goes first because its key is read from the list. Map and list
                // must hold the same segment numbers, or the check on a cached segment further
                // down fails.
                m_segments.erase(m_recency.back());
                m_recency.pop_back();
            }
            // Made before either container is touched, so a failure here leaves no entry without a
            // segment.
            segment = EditUnitCacheSegment::create(m_database, m_reader, m_renderer, getSegmentEditUnitExtent(s));
            m_segments.emplace(s, segment);
            m_recency.push_front(s);
        } else {
            segment = found->second;
            const auto inList = std::find(m_recency.begin(), m_recency.end(), s);
            assertionCheck(__FILE__, __LINE__, inList != m_recency.end(), OSKO_ERROR_INTERNAL,
                           "unable to find cache segment");
            // Moves the list node itself to the front, with no new allocation.
            m_recency.splice(m_recency.begin(), m_recency, inList);
        }
        // Set for every segment on every read, since a segment made for a random read may later
        // serve a stream, and the other way round.
        segment->keepCoveredEditUnits(!continuing);
        if (chunk.length > 0)
            count += segment->getData(chunk, out);
        // out moves on by the whole chunk, not by the bytes copied, so places left free for
        // partition metadata keep their width.
        out += chunk.length > 0 ? chunk.length : 0;
        position = chunkEnd;
        if (s == s1)
            break;
    }
    m_continuedAt = bodyCacheEnd(trimmed);
    return count;
}

// ---- HDBodyCache

std::shared_ptr<HDBodyCache> HDBodyCache::create(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                                 std::shared_ptr<FileStructureDatabase> database,
                                                 std::shared_ptr<RealtimeFileReader> reader,
                                                 std::uint32_t maximumSegments, std::uint32_t editUnitsPerSegment,
                                                 RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind)
{
    // Both renderers take the database here, and this one the reader too, because the call at the
    // end moves the two pointers away.
    std::shared_ptr<EditUnitRenderer> renderer = HDEditUnitRenderer::create(preprocessor, database, reader, kind);
    std::shared_ptr<BodyPartitionMetadataRenderer> metadataRenderer = BodyPartitionMetadataRenderer::create(database);
    return create(std::move(database), std::move(reader), std::move(renderer), std::move(metadataRenderer),
                  preprocessor->getGopPrechargeBegin(false), preprocessor->getNumberOfFrames(false), maximumSegments,
                  editUnitsPerSegment, preprocessor->essenceContainers, preprocessor->prefaceSetVersion);
}

std::shared_ptr<HDBodyCache> HDBodyCache::create(std::shared_ptr<FileStructureDatabase> database,
                                                 std::shared_ptr<RealtimeFileReader> reader,
                                                 std::shared_ptr<EditUnitRenderer> renderer,
                                                 std::shared_ptr<BodyPartitionMetadataRenderer> metadataRenderer,
                                                 std::uint32_t firstEditUnit, std::uint32_t editUnitCount,
                                                 std::uint32_t maximumSegments, std::uint32_t editUnitsPerSegment,
                                                 const std::vector<KLVKey>& essenceContainers,
                                                 const std::vector<unsigned char>& prefaceVersion)
{
    std::shared_ptr<HDBodyCache> cache(new HDBodyCache(std::move(database), std::move(reader), std::move(renderer),
                                                       firstEditUnit, editUnitCount, maximumSegments,
                                                       editUnitsPerSegment));
    cache->m_essenceContainers = essenceContainers;
    // A version that isn't two bytes long is passed over, and m_prefaceVersion keeps its initial
    // value.
    if (prefaceVersion.size() == 2)
        cache->m_prefaceVersion = prefaceVersion;
    cache->m_metadataRenderer = std::move(metadataRenderer);
    return cache;
}

HDBodyCache::~HDBodyCache() = default;

// Goes through the body partitions that the range touches and has each fill its own part of out,
// metadata as well as edit units. Bytes of range outside the body are left as they were.
long long HDBodyCache::getData(const ByteRange& range, unsigned char* out)
{
    const ByteRange trimmed = OSKOExtent::trim(range, m_bodyExtent);
    if (trimmed.length == 0)
        return 0;
    const unsigned int p0 = m_database->getPartitionFromByteOffset(trimmed.start);
    const unsigned int p1 = m_database->getPartitionFromByteOffset(bodyCacheEnd(trimmed) - 1);
    // Partition 0 is the header and body partition b is partition b + 1, so a 0 would wrap around
    // in the subtraction below.
    assertionCheck(__FILE__, __LINE__, p0 != 0, OSKO_ERROR_INTERNAL, "first partition is not body");
    assertionCheck(__FILE__, __LINE__, p1 != 0, OSKO_ERROR_INTERNAL, "last partition is not body");
    assertionCheck(__FILE__, __LINE__, p1 >= p0, OSKO_ERROR_INTERNAL, "unexpected partition values");
    // The parts of one read in each partition follow one another: they continue the last read only
    // as the read itself does.
    const bool continuing = trimmed.start == m_continuedAt;
    long long count = 0;
    for (unsigned int b = p0 - 1; b <= p1 - 1; ++b) {
        // BodyCache::getData notes its end after each partition, so the next partition's part
        // would look like a stream even in a random read. Clearing the mark keeps its covered edit
        // units in the cache.
        if (!continuing)
            m_continuedAt = -1;
        // The full range goes along, not the trimmed one, because out stands for the start of
        // range.
        count += getDataWithinPartition(b, range, out);
    }
    return count;
}

long long HDBodyCache::getDataWithinPartition(unsigned int bodyPartition, const ByteRange& range, unsigned char* out)
{
    const ByteRange trimmed = OSKOExtent::trim(range, m_database->getBodyPartitionExtent(bodyPartition));
    if (trimmed.length == 0)
        return 0;
    assertionCheck(__FILE__, __LINE__, trimmed.start >= range.start, OSKO_ERROR_INTERNAL, "unexpected offset");
    unsigned char* const at = out + (trimmed.start - range.start);
    // The two calls share the pointer and range but fill different bytes: the first writes the
    // partition's metadata, the second its edit units. Together they make up the count.
    return getMetadataWithinPartition(bodyPartition, trimmed, at) + BodyCache::getData(trimmed, at);
}

// The metadata lies at the head of the partition, ahead of its edit units. The renderer makes it
// only as a whole, so a read of just a part needs a detour through scratch memory.
long long HDBodyCache::getMetadataWithinPartition(unsigned int bodyPartition, const ByteRange& range,
                                                  unsigned char* out)
{
    const ByteRange metadata{m_database->getBodyPartitionExtent(bodyPartition).start,
                             m_database->getNonEssenceDataSize(bodyPartition)};
    const ByteRange trimmed = OSKOExtent::trim(range, metadata);
    if (trimmed.length == 0)
        return 0;
    assertionCheck(__FILE__, __LINE__, trimmed.start >= range.start, OSKO_ERROR_INTERNAL,
                   "unexpected metadata offset");
    unsigned char* const at = out + (trimmed.start - range.start);
    // trimmed lies within metadata, so equal lengths mean the same range, and out has room for the
    // whole.
    if (trimmed.length == metadata.length) {
        assertionCheck(__FILE__, __LINE__, trimmed.start == metadata.start, OSKO_ERROR_INTERNAL,
                       "metadata offset inconsistent");
        hdBodyMetadataWritten(m_metadataRenderer->render(bodyPartition, at, m_essenceContainers, m_prefaceVersion),
                              metadata.length);
        return trimmed.length;
    }
    assertionCheck(__FILE__, __LINE__, trimmed.start >= metadata.start, OSKO_ERROR_INTERNAL,
                   "unexpected metadata extent (offset)");
    assertionCheck(__FILE__, __LINE__, bodyCacheEnd(trimmed) <= bodyCacheEnd(metadata), OSKO_ERROR_INTERNAL,
                   "unexpected metadata extent (sup)");
    assertionCheck(__FILE__, __LINE__, trimmed.length < metadata.length, OSKO_ERROR_INTERNAL,
                   "unexpected metadata extent (size)");
    // Rendered afresh for every partial read; nothing is kept. With metadata of 8,192 bytes at
    // 1,000,000, a read from 1,001,000 to its end copies 7,192 bytes from index 1,000 of scratch.
    std::vector<unsigned char> scratch(static_cast<std::size_t>(metadata.length));
    hdBodyMetadataWritten(
        m_metadataRenderer->render(bodyPartition, scratch.data(), m_essenceContainers, m_prefaceVersion),
        metadata.length);
    std::memcpy(at, scratch.data() + (trimmed.start - metadata.start), static_cast<std::size_t>(trimmed.length));
    return trimmed.length;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
