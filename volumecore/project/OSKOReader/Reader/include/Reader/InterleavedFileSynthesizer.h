// InterleavedFileSynthesizer: serves any byte range of a clip's synthesised interleaved MXF file
// from three caches: the finished header and footer bytes, and a body cache that renders edit units
// on demand in segments of 60 and keeps the most recently used few.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include <RVXML/EnumTypes.h>
#include <Reader/HeaderFooterCache.h>
#include <Reader/OSKOExtent.h>
#include <Reader/RealtimeFileReader.h>
#include <klvmxf/KLVKey.h>

namespace OSKOCORE {
namespace NS_ClipReader {

class BodyPartitionMetadataRenderer;
class EditUnitRenderer;
class FileStructureDatabase;
class MetadataPreprocessor;

// Open flag: keep 2 body segments in place of 8.
constexpr std::uint32_t kSynthesizerSequentialAccess = 0x08000000;

// Partition pack 0 and the header metadata.
class HDHeaderCache : public HeaderFooterCache {
public:
    // Not the HD database: OSKO_ERROR_INTERNAL "HD file structure database expected".
    static std::shared_ptr<HDHeaderCache> create(std::shared_ptr<FileStructureDatabase> database,
                                                 const std::vector<KLVKey>& essenceContainers,
                                                 const std::vector<unsigned char>& prefaceVersion);
    ~HDHeaderCache() override;

private:
    using HeaderFooterCache::HeaderFooterCache;
};

// The footer partition pack, every index table segment (allIndexSegments) or only the last one,
// and the random index pack.
class HDFooterCache : public HeaderFooterCache {
public:
    static std::shared_ptr<HDFooterCache> create(std::shared_ptr<FileStructureDatabase> database,
                                                 const std::vector<KLVKey>& essenceContainers,
                                                 const std::vector<unsigned char>& prefaceVersion,
                                                 bool allIndexSegments);
    ~HDFooterCache() override;

private:
    using HeaderFooterCache::HeaderFooterCache;
};

// Partition pack 0, the header metadata and the index table segment.
class SDHeaderCache : public HeaderFooterCache {
public:
    static std::shared_ptr<SDHeaderCache> create(std::shared_ptr<FileStructureDatabase> database,
                                                 const std::vector<KLVKey>& essenceContainers);
    ~SDHeaderCache() override;

private:
    using HeaderFooterCache::HeaderFooterCache;
};

// The footer partition pack alone.
class SDFooterCache : public HeaderFooterCache {
public:
    static std::shared_ptr<SDFooterCache> create(std::shared_ptr<FileStructureDatabase> database,
                                                 const std::vector<KLVKey>& essenceContainers);
    ~SDFooterCache() override;

private:
    using HeaderFooterCache::HeaderFooterCache;
};

// An uninitialised byte buffer of whole pages, mapped apart from the heap so that large pages can
// back it. A buffer let go is kept for the next one asked for (the last few, process-wide), since
// the first writes into fresh pages cost more than the rendering. std::bad_alloc when it cannot be
// had.
class SegmentBuffer {
public:
    SegmentBuffer() = default;
    explicit SegmentBuffer(long long capacity);
    SegmentBuffer(SegmentBuffer&& other) noexcept;
    SegmentBuffer& operator=(SegmentBuffer&& other) noexcept;
    SegmentBuffer(const SegmentBuffer&) = delete;
    SegmentBuffer& operator=(const SegmentBuffer&) = delete;
    ~SegmentBuffer();

    unsigned char* data() const { return m_bytes; }
    long long capacity() const { return m_capacity; }

private:
    unsigned char* m_bytes = nullptr;
    long long m_capacity = 0;
};

// Up to 60 edit units of the body, rendered into one buffer when first asked for. A sub-segment is
// the part of the segment inside one body partition: its byte extent in the file and where its
// bytes start in the buffer; the buffer holds the sub-segments back to back.
class EditUnitCacheSegment {
public:
    using SubSegment = std::pair<OSKOExtent::Extent<long long>, long long>;

    // OSKO_ERROR_INTERNAL "edit unit extent size = 0", "invalid partition values", "0 extent size",
    // "no subsegments".
    static std::shared_ptr<EditUnitCacheSegment> create(std::shared_ptr<FileStructureDatabase> database,
                                                        std::shared_ptr<RealtimeFileReader> reader,
                                                        std::shared_ptr<EditUnitRenderer> renderer,
                                                        const OSKOExtent::Extent<unsigned int>& editUnits);
    virtual ~EditUnitCacheSegment();

    // Copies the part of range inside the segment's sub-segments to out + (its start - range start);
    // returns the number of bytes copied.
    virtual long long getData(const OSKOExtent::Extent<long long>& range, unsigned char* out);
    // range lies inside sub: reads and renders its edit units not rendered yet, then copies.
    long long getDataFromSubSegment(const SubSegment& sub, const OSKOExtent::Extent<long long>& range,
                                    unsigned char* out);

    const OSKOExtent::Extent<unsigned int>& getEditUnits() const { return m_editUnits; }
    const std::vector<SubSegment>& getSubSegments() const { return m_subSegments; }
    bool isRendered(unsigned int editUnit) const;
    // false: edit units not rendered yet that a range wholly covers are rendered straight into out and
    // not kept (a later read renders them again); partly covered ones are kept all the same.
    void keepCoveredEditUnits(bool keep) { m_keepCovered = keep; }

private:
    EditUnitCacheSegment() = default;
    // Renders the bundle's edit units of this segment not rendered yet: unless they are kept, those
    // range wholly covers straight into out (served; their places in direct), the others into the
    // segment's buffer.
    void renderBundle(const SubSegment& sub, const OSKOExtent::Extent<long long>& range,
                      const OSKOExtent::Extent<unsigned int>& units, const EditUnitExtentBufferBundle& bundle,
                      unsigned char* out, std::vector<OSKOExtent::Extent<long long>>& direct,
                      boost::dynamic_bitset<>& served);

    std::shared_ptr<FileStructureDatabase> m_database;
    std::shared_ptr<RealtimeFileReader> m_reader;
    std::shared_ptr<EditUnitRenderer> m_renderer;
    OSKOExtent::Extent<unsigned int> m_editUnits;
    std::vector<SubSegment> m_subSegments;
    boost::dynamic_bitset<> m_rendered;
    SegmentBuffer m_buffer; // uninitialised; only rendered bytes are read
    long long m_bufferSize = 0; // the bytes of the buffer in use
    bool m_keepCovered = true;
};

// The edit units of the body, segment by segment; the least recently used segment goes once more
// than the maximum are held.
class BodyCache {
public:
    static std::shared_ptr<BodyCache> create(std::shared_ptr<FileStructureDatabase> database,
                                             std::shared_ptr<RealtimeFileReader> reader,
                                             std::shared_ptr<EditUnitRenderer> renderer, std::uint32_t firstEditUnit,
                                             std::uint32_t editUnitCount, std::uint32_t maximumSegments,
                                             std::uint32_t editUnitsPerSegment);
    virtual ~BodyCache();

    // The edit-unit bytes of range; non-essence bytes inside it are left alone. Edit units wholly
    // inside a range that starts where the last one ended are rendered for the caller alone.
    virtual long long getData(const OSKOExtent::Extent<long long>& range, unsigned char* out);

    std::uint32_t getSegmentNumber(long long offset) const;
    OSKOExtent::Extent<long long> getSegmentExtent(std::uint32_t segment) const;
    OSKOExtent::Extent<unsigned int> getSegmentEditUnitExtent(std::uint32_t segment) const;
    // Segment numbers held, most recently used first.
    std::vector<std::uint32_t> getCachedSegments() const;
    std::shared_ptr<EditUnitCacheSegment> getCachedSegment(std::uint32_t segment) const;

protected:
    BodyCache(std::shared_ptr<FileStructureDatabase> database, std::shared_ptr<RealtimeFileReader> reader,
              std::shared_ptr<EditUnitRenderer> renderer, std::uint32_t firstEditUnit, std::uint32_t editUnitCount,
              std::uint32_t maximumSegments, std::uint32_t editUnitsPerSegment);

    std::shared_ptr<FileStructureDatabase> m_database;
    OSKOExtent::Extent<long long> m_bodyExtent;
    std::shared_ptr<RealtimeFileReader> m_reader;
    std::shared_ptr<EditUnitRenderer> m_renderer;
    std::uint32_t m_maximumSegments;
    std::uint32_t m_editUnitsPerSegment;
    std::uint32_t m_firstEditUnit;
    std::uint32_t m_editUnitCount;
    std::map<std::uint32_t, std::shared_ptr<EditUnitCacheSegment>> m_segments;
    std::list<std::uint32_t> m_recency; // most recently used first
    long long m_continuedAt = -1; // where the last read that succeeded ended
};

// The HD body: each body partition's pack and index table segment, rendered on every request,
// then its edit units from the segments.
class HDBodyCache : public BodyCache {
public:
    // With the HD edit-unit renderer and the body partition metadata renderer of the clip.
    static std::shared_ptr<HDBodyCache> create(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                               std::shared_ptr<FileStructureDatabase> database,
                                               std::shared_ptr<RealtimeFileReader> reader,
                                               std::uint32_t maximumSegments, std::uint32_t editUnitsPerSegment,
                                               RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind);
    // With the given renderers; prefaceVersion is kept only when it is two bytes long.
    static std::shared_ptr<HDBodyCache> create(std::shared_ptr<FileStructureDatabase> database,
                                               std::shared_ptr<RealtimeFileReader> reader,
                                               std::shared_ptr<EditUnitRenderer> renderer,
                                               std::shared_ptr<BodyPartitionMetadataRenderer> metadataRenderer,
                                               std::uint32_t firstEditUnit, std::uint32_t editUnitCount,
                                               std::uint32_t maximumSegments, std::uint32_t editUnitsPerSegment,
                                               const std::vector<KLVKey>& essenceContainers,
                                               const std::vector<unsigned char>& prefaceVersion);
    ~HDBodyCache() override;

    long long getData(const OSKOExtent::Extent<long long>& range, unsigned char* out) override;
    long long getDataWithinPartition(unsigned int bodyPartition, const OSKOExtent::Extent<long long>& range,
                                     unsigned char* out);
    long long getMetadataWithinPartition(unsigned int bodyPartition, const OSKOExtent::Extent<long long>& range,
                                         unsigned char* out);

private:
    using BodyCache::BodyCache;

    std::vector<KLVKey> m_essenceContainers;
    std::vector<unsigned char> m_prefaceVersion; // two bytes or none
    std::shared_ptr<BodyPartitionMetadataRenderer> m_metadataRenderer;
};

class InterleavedFileSynthesizer {
public:
    // The caches of the clip's kind of video: HD, DV, D-10 or Zorv intra; any other:
    // OSKO_ERROR_INTERNAL "unknown video codec type".
    static std::shared_ptr<InterleavedFileSynthesizer> create(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                                              std::shared_ptr<FileStructureDatabase> database,
                                                              std::shared_ptr<RealtimeFileReader> reader,
                                                              std::uint32_t flags,
                                                              const RVXML::RtMetaKindType& kind);
    // From caches made elsewhere; the regions are the database's.
    static std::shared_ptr<InterleavedFileSynthesizer> create(std::shared_ptr<HeaderFooterCache> header,
                                                              std::shared_ptr<HeaderFooterCache> footer,
                                                              std::shared_ptr<BodyCache> body,
                                                              const FileStructureDatabase& database);
    virtual ~InterleavedFileSynthesizer();

    // Writes the bytes of range that lie inside the file to out, header, body and footer parts back
    // to back; returns their number.
    virtual long long getData(const OSKOExtent::Extent<long long>& range, unsigned char* out);

    const std::shared_ptr<BodyCache>& getBodyCache() const { return m_bodyCache; }

private:
    InterleavedFileSynthesizer() = default;

    std::shared_ptr<HeaderFooterCache> m_headerCache;
    std::shared_ptr<HeaderFooterCache> m_footerCache;
    std::shared_ptr<BodyCache> m_bodyCache;
    OSKOExtent::Extent<long long> m_headerExtent;
    OSKOExtent::Extent<long long> m_footerExtent;
    OSKOExtent::Extent<long long> m_bodyExtent;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
