// Test support of the synthesizer and the clip reader: a partitioned file layout with a file image
// to compare against, a real-time file reader that serves the image's edit units as bundles, and
// renderers and caches that copy from them.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/EditUnitRenderer.h>
#include <Reader/FileStructureDatabase.h>
#include <Reader/HDEditUnitRenderer.h>
#include <Reader/HeaderFooterCache.h>
#include <Reader/InterleavedFileSynthesizer.h>
#include <Reader/RealtimeFileReader.h>

// Extents compared and printed in expectations.
namespace OSKOCORE {
namespace OSKOExtent {

// The operators sit in the namespace of Extent so that argument-dependent lookup finds them from
// inside googletest's and the standard library's templates, for example when two vectors of
// extents are compared. In the test's own namespace they would not be found there.
template <typename T>
bool operator==(const Extent<T>& a, const Extent<T>& b)
{
    return a.start == b.start && a.length == b.length;
}

// googletest picks this up when it prints the operands of a failed expectation; an extent at 120
// of 8 bytes reads {120, 8}.
template <typename T>
std::ostream& operator<<(std::ostream& out, const Extent<T>& x)
{
    return out << "{" << x.start << ", " << x.length << "}";
}

} // namespace OSKOExtent
} // namespace OSKOCORE

namespace synth_fakes {

using namespace OSKOCORE::NS_ClipReader;
using ByteRange = OSKOCORE::OSKOExtent::Extent<long long>;
using UnitRange = OSKOCORE::OSKOExtent::Extent<unsigned int>;

// One body partition as the layout's constructor places it: metadataSize bytes first, then the
// edit units without gaps.
struct PartitionShape {
    unsigned int metadataSize; // pack and index bytes before the edit units
    unsigned int editUnits;
};

// Header, body partitions (partition numbers 1 to n) of edit units of 8 + e % 5 bytes, footer; with
// no partition shapes given, an SD-like file of two partitions whose edit units lie in partition 0.
class PartitionedLayout : public FileStructureDatabase {
public:
    // Lays the file out front to back with one running offset. Example: first edit unit 0 and
    // shapes {20, 3}, {20, 3} behind a 100 byte header put partitions at 100 and 147, units 0 to 2
    // at 120, 128 and 137, unit 3 at 167. bodyPartitions changes only how the partition queries
    // answer; the shapes place units and metadata bytes either way.
    PartitionedLayout(unsigned int firstEditUnit, std::vector<PartitionShape> shapes, bool bodyPartitions = true,
                      long long headerSize = 100, long long footerSize = 40)
        : m_first(firstEditUnit), m_shapes(std::move(shapes)), m_partitioned(bodyPartitions)
    {
        long long at = headerSize;
        m_header = {0, headerSize};
        for (const PartitionShape& shape : m_shapes) {
            m_partitionStart.push_back(at);
            m_firstOfPartition.push_back(m_first + m_count);
            at += shape.metadataSize;
            for (unsigned int i = 0; i < shape.editUnits; ++i) {
                // The size below depends on the absolute edit unit number, not on the position in
                // the partition, so neighbouring units differ in length and a wrong unit or offset
                // shows up in a comparison.
                const unsigned int e = m_first + m_count++;
                m_unitStart.push_back(at);
                at += 8 + e % 5;
            }
        }
        // One entry more than there are partitions: the end of the body. getBodyPartitionExtent()
        // needs it for the last partition's length, and the search in getPartitionFromByteOffset()
        // needs it to stop.
        m_partitionStart.push_back(at);
        m_body = {headerSize, at - headerSize};
        m_footer = {at, footerSize};
        // A fixed seed gives the same image in each run, so a failing comparison can be repeated.
        std::mt19937 random(11);
        m_image.resize(static_cast<std::size_t>(at + footerSize));
        for (unsigned char& b : m_image)
            b = static_cast<unsigned char>(random());
    }

    const std::vector<unsigned char>& image() const { return m_image; }
    // The range has to lie inside the image; nothing is clipped or checked here.
    std::vector<unsigned char> bytes(const ByteRange& x) const
    {
        return std::vector<unsigned char>(m_image.begin() + x.start, m_image.begin() + x.start + x.length);
    }
    unsigned int firstEditUnit() const { return m_first; }
    unsigned int editUnitCount() const { return m_count; }

    long long getFileSize() const override { return static_cast<long long>(m_image.size()); }
    std::size_t getNumberOfPartitions() const override { return m_partitioned ? m_shapes.size() + 2 : 2; }
    std::size_t getNumberOfBodyPartitions() const override { return m_partitioned ? m_shapes.size() : 0; }
    const ByteRange& getHeaderExtent() const override { return m_header; }
    const ByteRange& getFooterExtent() const override { return m_footer; }
    const ByteRange& getBodyExtent() const override { return m_body; }
    std::uint32_t getPictureSize() const override { return 0; }
    // k counts body partitions from 0, while the partition numbers of the edit unit queries count
    // from 1 because 0 is the header. An index past the last partition throws std::out_of_range.
    ByteRange getBodyPartitionExtent(unsigned int k) const override
    {
        if (!m_partitioned)
            return {0, 0};
        return {m_partitionStart.at(k), m_partitionStart.at(k + 1) - m_partitionStart.at(k)};
    }
    UnitRange getEditUnitExtentFromEditUnit(unsigned int e) const override { return {e, 1}; }
    UnitRange getEditUnitExtentFromExtent(const ByteRange& x) const override
    {
        const ByteRange t = OSKOCORE::OSKOExtent::trim(x, m_body);
        const unsigned int first = getEditUnitFromByteOffset(t.start);
        if (t.length == 0)
            return {first, 0};
        // The last byte of the range is looked up, not the byte after it, so a range that ends on
        // a unit's border does not take in the next unit. With units at 120 and 128, {120, 8} ends
        // at byte 127 and gives one unit, {120, 9} gives two.
        return {first, getEditUnitFromByteOffset(t.start + t.length - 1) + 1 - first};
    }
    // Header and footer hold no edit units, yet their empty extents keep a useful start: the first
    // unit for partition 0, one past the last unit for numbers behind the body partitions.
    UnitRange getEditUnitExtentFromPartition(unsigned int p) const override
    {
        if (!m_partitioned)
            return p == 0 ? UnitRange{m_first, m_count} : UnitRange{m_first + m_count, 0};
        if (p == 0 || p > m_shapes.size())
            return {p == 0 ? m_first : m_first + m_count, 0};
        return {m_firstOfPartition[p - 1], m_shapes[p - 1].editUnits};
    }
    std::uint32_t getNonEssenceDataSize(unsigned int k) const override
    {
        return m_partitioned ? m_shapes.at(k).metadataSize : 0;
    }
    unsigned int getPartitionFromEditUnit(unsigned int e) const override
    {
        if (!m_partitioned)
            return 0;
        // Moves on while the next partition begins at or before e. With three units in each of two
        // partitions starting at unit 0, unit 2 gives 1 and unit 3 gives 2. Units outside the file
        // are not rejected: they land in the first or the last body partition.
        unsigned int p = 1;
        while (p < m_shapes.size() && e >= m_firstOfPartition[p])
            ++p;
        return p;
    }
    unsigned int getPartitionFromByteOffset(long long o) const override
    {
        if (o < m_body.start)
            return 0;
        // Tested before the unpartitioned case, because the footer is a partition of its own there
        // too: number 1, after header and body share number 0.
        if (o >= m_footer.start)
            return static_cast<unsigned int>(getNumberOfPartitions() - 1);
        if (!m_partitioned)
            return 0;
        unsigned int k = 0;
        // Ends without a bounds check because o lies before the footer, which is where the last
        // entry of m_partitionStart points.
        while (o >= m_partitionStart[k + 1])
            ++k;
        return k + 1;
    }
    // Offsets before the body give the first unit, offsets from the footer on give one past the
    // last.
    unsigned int getEditUnitFromByteOffset(long long o) const override
    {
        if (o < m_body.start)
            return m_first;
        if (o >= m_footer.start)
            return m_first + m_count;
        // Finds the last unit that starts at or before o. Metadata bytes between partitions
        // therefore count to the unit before them: with unit 2 at 137 and unit 3 at 167, offset
        // 150 gives unit 2. Metadata in front of the very first unit gives the first unit.
        unsigned int i = 0;
        while (i + 1 < m_count && m_unitStart[i + 1] <= o)
            ++i;
        return m_first + i;
    }
    // Units outside the file give an empty extent at the footer's start. The length formula must
    // stay the same as in the constructor, or extents no longer meet the next unit's start.
    ByteRange getExtentFromEditUnit(unsigned int e) const override
    {
        if (e < m_first || e - m_first >= m_count)
            return {m_footer.start, 0};
        return {m_unitStart[e - m_first], 8 + e % 5};
    }
    // Spans from the first unit's start to the last unit's end, including partition metadata in
    // between. Units 2 and 3 at 137 and 167 give 41 bytes: 10 of unit 2, 20 of metadata, 11 of
    // unit 3.
    ByteRange getExtentFromEditUnitExtent(const UnitRange& x) const override
    {
        if (x.length == 0)
            return {getExtentFromEditUnit(x.start).start, 0};
        const ByteRange first = getExtentFromEditUnit(x.start);
        const ByteRange last = getExtentFromEditUnit(x.start + x.length - 1);
        return {first.start, last.start + last.length - first.start};
    }
    std::shared_ptr<std::vector<unsigned char>> getPartitionPack(unsigned int) const override { return nullptr; }
    std::shared_ptr<std::vector<unsigned char>> getPartitionPack(unsigned int,
                                                                 const std::vector<KLVKey>&) const override
    {
        return nullptr;
    }
    const std::vector<unsigned char>& getHeaderMetadata() const override { return m_none; }
    const std::vector<unsigned char>& getIndexTableSegment(unsigned int) const override { return m_none; }
    const std::vector<unsigned char>& getRandomIndexPack() const override { return m_none; }

private:
    unsigned int m_first;
    unsigned int m_count = 0;
    std::vector<PartitionShape> m_shapes;
    bool m_partitioned;
    ByteRange m_header;
    ByteRange m_body;
    ByteRange m_footer;
    std::vector<long long> m_partitionStart;
    std::vector<unsigned int> m_firstOfPartition;
    std::vector<long long> m_unitStart;
    std::vector<unsigned char> m_image;
    // Backs the getters that return a reference to a vector, which must outlive the call.
    std::vector<unsigned char> m_none;
};

// Bundles whose video buffer holds the image bytes of their edit units; the calls are kept.
class ImageReader : public RealtimeFileReader {
public:
    explicit ImageReader(std::shared_ptr<PartitionedLayout> layout) : m_layout(std::move(layout)) {}

    void setOperationMode(OperationMode mode) override { modes.push_back(mode); }
    std::shared_ptr<BundleList> getOptimulEditUnits(const std::vector<UnitExtent>& runs) override
    {
        // The runs are kept as requested, before shortenBundles takes effect on the bundles.
        calls.push_back(runs);
        auto list = std::make_shared<BundleList>();
        for (const UnitExtent& run : runs) {
            auto bundle = std::make_shared<EditUnitExtentBufferBundle>();
            bundle->editUnits = run;
            // Drops the run's last unit from both the bundle's extent and its bytes, so the caller
            // gets a consistent bundle that covers less than it asked for. An empty run stays
            // empty, as the unsigned length would wrap around.
            if (shortenBundles && bundle->editUnits.length > 0)
                --bundle->editUnits.length;
            // For a run that crosses a partition border these bytes include the metadata between
            // the units; ImageRenderer::render() counts on that when it computes a unit's offset
            // in the buffer.
            const std::vector<unsigned char> bytes =
                m_layout->bytes(m_layout->getExtentFromEditUnitExtent(bundle->editUnits));
            bundle->video.resize(bytes.size());
            std::copy(bytes.begin(), bytes.end(), bundle->video.begin());
            list->push_back(bundle);
        }
        return list;
    }
    ByteExtent getRtmetaExtent(unsigned int) const override { return {}; }
    ByteExtent getAudioExtent(unsigned int, unsigned int) const override { return {}; }
    ByteExtent getVideoExtent(unsigned int) const override { return {}; }
    ByteExtent getRtmetaExtent(const UnitExtent&) const override { return {}; }
    ByteExtent getAudioExtent(const UnitExtent&, unsigned int) const override { return {}; }
    ByteExtent getVideoExtent(const UnitExtent&) const override { return {}; }
    unsigned int getAudioSequence(unsigned int) const override { return 0; }
    unsigned int getNumberOfAudioSamples(unsigned int) const override { return 0; }
    long long getSampleOffset(unsigned int) const override { return 0; }

    std::vector<std::vector<UnitExtent>> calls;
    std::vector<OperationMode> modes;
    bool shortenBundles = false;

private:
    std::shared_ptr<PartitionedLayout> m_layout;
};

// Copies an edit unit out of its bundle; fault(e, out) may change what it does for an edit unit:
// return -1 to go on normally, else the count to report.
class ImageRenderer : public EditUnitRenderer {
public:
    // The layout is copied, not moved, because the base class, the member and the body all use it.
    explicit ImageRenderer(std::shared_ptr<PartitionedLayout> layout)
        : EditUnitRenderer(nullptr, layout, nullptr, nullptr, nullptr, 0, RVXML_KIND_BASIC), m_layout(layout)
    {
        // Indexed by absolute edit unit number, so the entries before the first edit unit exist
        // but stay 0.
        renders.assign(layout->firstEditUnit() + layout->editUnitCount(), 0);
    }

    long long getSize(unsigned int e) const override { return m_layout->getExtentFromEditUnit(e).length; }
    long long render(unsigned int e, const EditUnitExtentBufferBundle& bundle, unsigned char* out) const override
    {
        // Counted before the fault is asked, so failed attempts show in renders as well. A unit
        // number past the end throws here.
        ++renders.at(e);
        if (fault) {
            const long long faulty = fault(e, out);
            // Zero counts as a fault result too: the call then reports 0 bytes and copies nothing
            // itself.
            if (faulty >= 0)
                return faulty;
        }
        // The buffer starts at the bundle's first unit, so the difference of two file offsets is
        // the position in it: for a bundle from unit 0 at 120, unit 2 at 137 begins at byte 17.
        // The bundle has to cover e.
        const long long before = m_layout->getExtentFromEditUnit(e).start -
                                 m_layout->getExtentFromEditUnit(bundle.editUnits.start).start;
        const long long size = getSize(e);
        std::memcpy(out, &bundle.video[static_cast<std::size_t>(before)], static_cast<std::size_t>(size));
        return size;
    }

    // Mutable because render() is const in the interface.
    mutable std::vector<int> renders;
    std::function<long long(unsigned int, unsigned char*)> fault;

private:
    static constexpr OSKOCORE::RVXML::NS_RTMETAKIND::RtMetaKindTypeValue RVXML_KIND_BASIC =
        OSKOCORE::RVXML::NS_RTMETAKIND::RTMETAKIND_BASIC;
    std::shared_ptr<PartitionedLayout> m_layout;
};

// Writes a body partition's metadata bytes from the image.
class ImageMetadataRenderer : public BodyPartitionMetadataRenderer {
public:
    // The base is initialised before the member, so it takes its copy of the pointer before the
    // parameter is moved from.
    explicit ImageMetadataRenderer(std::shared_ptr<PartitionedLayout> layout)
        : BodyPartitionMetadataRenderer(layout), m_layout(std::move(layout))
    {
    }
    long long getSize(unsigned int b) const override { return m_layout->getNonEssenceDataSize(b); }
    // The keys and the byte vector passed in are ignored; the result depends on the partition
    // alone. The metadata starts the partition, so its extent begins at the partition's start.
    long long render(unsigned int b, unsigned char* out, const std::vector<KLVKey>&,
                     const std::vector<unsigned char>&) const override
    {
        ++renders;
        const ByteRange x{m_layout->getBodyPartitionExtent(b).start, getSize(b)};
        std::memcpy(out, &m_layout->image()[static_cast<std::size_t>(x.start)], static_cast<std::size_t>(x.length));
        return x.length;
    }
    mutable int renders = 0;

private:
    std::shared_ptr<PartitionedLayout> m_layout;
};

// Takes its whole region from the image in the constructor, in one append before finish(), and
// keeps no reference to the layout.
class ImageRegionCache : public HeaderFooterCache {
public:
    ImageRegionCache(const PartitionedLayout& layout, const ByteRange& region) : HeaderFooterCache(region)
    {
        append(layout.bytes(region));
        finish();
    }
};

// A synthesizer over the layout: HD-shaped (body partition metadata) or SD-shaped.
struct ImageSynthesizer {
    // The parameter is called l so that layout in the initialisers means the member, which still
    // holds the pointer after l has been moved from.
    ImageSynthesizer(std::shared_ptr<PartitionedLayout> l, std::uint32_t maximumSegments,
                     std::uint32_t editUnitsPerSegment = 60)
        : layout(std::move(l)), reader(std::make_shared<ImageReader>(layout)),
          renderer(std::make_shared<ImageRenderer>(layout)),
          metadataRenderer(std::make_shared<ImageMetadataRenderer>(layout))
    {
        // Decided by the layout's own count, so a layout built with bodyPartitions false gets the
        // plain BodyCache, which takes no metadata renderer.
        if (layout->getNumberOfBodyPartitions() > 0)
            body = HDBodyCache::create(layout, reader, renderer, metadataRenderer, layout->firstEditUnit(),
                                       layout->editUnitCount(), maximumSegments, editUnitsPerSegment, {}, {});
        else
            body = BodyCache::create(layout, reader, renderer, layout->firstEditUnit(), layout->editUnitCount(),
                                     maximumSegments, editUnitsPerSegment);
        synthesizer = InterleavedFileSynthesizer::create(
            std::make_shared<ImageRegionCache>(*layout, layout->getHeaderExtent()),
            std::make_shared<ImageRegionCache>(*layout, layout->getFooterExtent()), body, *layout);
    }

    // Returns only as many bytes as getData() reports, so a short read gives a shorter vector and
    // the result compares directly with layout->bytes(x). Pass count to look at the reported
    // number itself.
    std::vector<unsigned char> read(const ByteRange& x, long long* count = nullptr)
    {
        std::vector<unsigned char> out(static_cast<std::size_t>(x.length));
        const long long n = synthesizer->getData(x, out.data());
        if (count != nullptr)
            *count = n;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }

    // Has to stay the first member: members are initialised in the order of declaration, and
    // reader, renderer and metadataRenderer are built from it.
    std::shared_ptr<PartitionedLayout> layout;
    std::shared_ptr<ImageReader> reader;
    std::shared_ptr<ImageRenderer> renderer;
    std::shared_ptr<ImageMetadataRenderer> metadataRenderer;
    std::shared_ptr<BodyCache> body;
    std::shared_ptr<InterleavedFileSynthesizer> synthesizer;
};

} // namespace synth_fakes
