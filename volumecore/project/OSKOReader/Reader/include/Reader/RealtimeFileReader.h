// RealtimeFileReader: the clip reader's access to the essence bytes of runs of edit units in the
// clip's separately recorded files (real-time metadata, one audio file per channel, video).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/numeric/ublas/vector.hpp>

#include <Reader/AnnulusLayout.h>
#include <Reader/DiscAccessBuffer.h>
#include <Reader/OperationMode.h>

namespace OSKOCORE {
namespace NS_ClipReader {

class MetadataPreprocessor;
class ReadAccessOptimizer;

// The allocator of essence bytes. Arrays of 4 KiB and more come back to a process-wide store when
// let go and are taken again for the next ones they fit (the last few), so that a run's bytes are
// read into memory the process has touched already; smaller ones are plain heap memory.
// std::bad_alloc when memory cannot be had.
class EssenceByteAllocator {
public:
    using value_type = unsigned char;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using pointer = unsigned char*;
    using const_pointer = const unsigned char*;
    using reference = unsigned char&;
    using const_reference = const unsigned char&;

    static unsigned char* allocate(size_type n);
    static void deallocate(unsigned char* bytes, size_type n) noexcept;
    static size_type max_size() noexcept;
    static void construct(unsigned char* at, unsigned char value) { *at = value; }
    static void destroy(unsigned char*) {}

    bool operator==(const EssenceByteAllocator&) const { return true; }
    bool operator!=(const EssenceByteAllocator&) const { return false; }
};

using EssenceBytes =
    boost::numeric::ublas::vector<unsigned char,
                                  boost::numeric::ublas::unbounded_array<unsigned char, EssenceByteAllocator>>;

// The essence bytes of one run of edit units: each buffer holds exactly the run's bytes of that
// file, from the start of the run's first edit unit (getRtmetaExtent, getAudioExtent and
// getVideoExtent of an edit unit, less the run's first offset, find it); empty when the run has no
// bytes there.
struct EditUnitExtentBufferBundle {
    UnitExtent editUnits;
    EssenceBytes rtmeta;
    std::vector<EssenceBytes> audio; // one per channel
    EssenceBytes video;
};
using BundleList = std::vector<std::shared_ptr<EditUnitExtentBufferBundle>>;

class RealtimeFileReader {
public:
    virtual ~RealtimeFileReader();

    // Applies to every later getOptimulEditUnits.
    virtual void setOperationMode(OperationMode mode) = 0;
    // One bundle per run, in the order given. Failures are SDKException; the call is then abandoned.
    virtual std::shared_ptr<BundleList> getOptimulEditUnits(const std::vector<UnitExtent>& runs) = 0;
    virtual ByteExtent getRtmetaExtent(unsigned int editUnit) const = 0;
    virtual ByteExtent getAudioExtent(unsigned int editUnit, unsigned int channel) const = 0;
    virtual ByteExtent getVideoExtent(unsigned int editUnit) const = 0;
    virtual ByteExtent getRtmetaExtent(const UnitExtent& units) const = 0;
    virtual ByteExtent getAudioExtent(const UnitExtent& units, unsigned int channel) const = 0;
    virtual ByteExtent getVideoExtent(const UnitExtent& units) const = 0;
    virtual unsigned int getAudioSequence(unsigned int editUnit) const = 0;
    virtual unsigned int getNumberOfAudioSamples(unsigned int editUnit) const = 0;
    virtual long long getSampleOffset(unsigned int editUnit) const = 0;
};

class RealtimeFileReader_impl : public RealtimeFileReader {
public:
    ~RealtimeFileReader_impl() override;

    // Opens the clip's essence files, kept inside the volume at volumeRoot when it is given.
    // OSKO_ERROR_INTERNAL "unexpected video codec type" for video that is neither HD, SD nor Zorv
    // intra, OSKO_ERROR_DATA "number of audio channels = 0" for a clip without audio; failures of the
    // layout and of opening pass through.
    static std::shared_ptr<RealtimeFileReader_impl> create(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                                           const std::wstring& volumeRoot = std::wstring());

    void setOperationMode(OperationMode mode) override;
    // A run whose bytes in a file do not lie within 0 to 2^32 blocks, or span 2^32 bytes or more, is
    // OSKO_ERROR_DATA "essence extent of edit units s+c" before anything is read.
    std::shared_ptr<BundleList> getOptimulEditUnits(const std::vector<UnitExtent>& runs) override;
    ByteExtent getRtmetaExtent(unsigned int editUnit) const override;
    ByteExtent getAudioExtent(unsigned int editUnit, unsigned int channel) const override;
    ByteExtent getVideoExtent(unsigned int editUnit) const override;
    ByteExtent getRtmetaExtent(const UnitExtent& units) const override;
    ByteExtent getAudioExtent(const UnitExtent& units, unsigned int channel) const override;
    ByteExtent getVideoExtent(const UnitExtent& units) const override;
    unsigned int getAudioSequence(unsigned int editUnit) const override;
    unsigned int getNumberOfAudioSamples(unsigned int editUnit) const override;
    long long getSampleOffset(unsigned int editUnit) const override;

    void getRtmetaData(const UnitExtent& units, EssenceBytes& out);
    void getAudioData(const UnitExtent& units, unsigned int channel, EssenceBytes& out);
    void getVideoData(const UnitExtent& units, EssenceBytes& out);
    // Sizes out for bytes and lets the pass read the blocks wholly inside them straight into it.
    void placeContainedBlocks(RtDataType type, unsigned int channel, const OffsetCalculator& calculator,
                              const ByteExtent& bytes, EssenceBytes& out);
    void getData(const BlockExtentWithChannel& blocks, const ByteExtent& bytes, SeparateFileCache& cache,
                 EssenceBytes& out);
    void updateCaches(const UnitExtent& units, const UnitExtent& rtmetaRenderable, const UnitExtent& audioRenderable,
                      const UnitExtent& videoRenderable);
    void updateCache(const UnitExtent& renderable, const UnitExtent& contained, RtDataType type, unsigned int channel,
                     SeparateFileCache& cache);

private:
    RealtimeFileReader_impl() = default;

    std::shared_ptr<OffsetCalculator> m_rtmetaCalculator;
    std::shared_ptr<AudioOffsetCalculator> m_audioCalculator;
    std::shared_ptr<OffsetCalculator> m_videoCalculator;
    std::shared_ptr<AnnuliData> m_rtmetaAnnuli;
    std::shared_ptr<AnnuliData> m_audioAnnuli;
    std::shared_ptr<AnnuliData> m_videoAnnuli;
    std::shared_ptr<SeparateFileCache> m_rtmetaCache;
    std::vector<std::shared_ptr<SeparateFileCache>> m_audioCaches;
    std::shared_ptr<SeparateFileCache> m_videoCache;
    std::shared_ptr<ReadAccessOptimizer> m_optimizer;
    std::shared_ptr<DiscAccessBuffer> m_discAccessBuffer;
    std::uint32_t m_audioChannels = 0;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
