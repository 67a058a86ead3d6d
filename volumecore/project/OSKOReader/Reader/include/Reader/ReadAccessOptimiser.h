// ReadAccessOptimizer: plans the block reads of one request of edit units in the disc's order,
// annulus by annulus, leaving out cached blocks and reading real-time metadata and audio in whole
// annuli.
#pragma once

#include <memory>
#include <vector>

#include <Reader/AnnulusLayout.h>
#include <Reader/DiscAccessBuffer.h>
#include <Reader/OperationMode.h>

namespace OSKOCORE {
namespace NS_ClipReader {

class ReadAccessOptimizer;

// Access-list order: by annulus of the first block, then real-time metadata, audio, video; within a
// type by first block, then channel. OSKO_ERROR_INTERNAL "data type = n" for another type.
class CompareBlockExtentWithChannel {
public:
    explicit CompareBlockExtentWithChannel(const ReadAccessOptimizer* optimizer);
    bool operator()(const BlockExtentWithChannel& a, const BlockExtentWithChannel& b) const;
    const AnnuliData& selectAnnuliData(RtDataType type) const;

private:
    const ReadAccessOptimizer* m_optimizer;
};

class ReadAccessOptimizer {
public:
    using BlockList = std::shared_ptr<std::vector<UnitExtent>>;

    virtual ~ReadAccessOptimizer();

    // The audio cache stands for every channel's cache: they always hold the same blocks.
    static std::shared_ptr<ReadAccessOptimizer> create(unsigned int audioChannels,
        std::shared_ptr<AnnuliData> rtmetaAnnuli, std::shared_ptr<AnnuliData> audioAnnuli,
        std::shared_ptr<AnnuliData> videoAnnuli, std::shared_ptr<SeparateFileCache> rtmetaCache,
        std::shared_ptr<SeparateFileCache> audioCache, std::shared_ptr<SeparateFileCache> videoCache);

    virtual void setOperationMode(const OperationMode& mode);
    // The reads of the blocks of one request, audio entries once per channel; also sets the
    // renderable extents: the blocks all held once the list has been read.
    virtual std::shared_ptr<AccessList> getOptimizedAccessList(
        const UnitExtent& rtmetaBlocks, const UnitExtent& audioBlocks, const UnitExtent& videoBlocks);
    virtual const UnitExtent& getRenderableRtmetaBlockExtent() const;
    virtual const UnitExtent& getRenderableAudioBlockExtent() const;
    virtual const UnitExtent& getRenderableVideoBlockExtent() const;

    // The passes, each a new list (or its input unchanged).
    BlockList optVideo1(const UnitExtent& video) const;
    BlockList optRtmeta1(const UnitExtent& rtmeta, const BlockList& videoList) const;
    BlockList optAudio1(const UnitExtent& audio, const BlockList& videoList) const;
    BlockList optRtmeta2(const BlockList& rtmetaList, const BlockList& audioList) const;
    BlockList optAudio2(const BlockList& audioList, const BlockList& rtmetaList) const;
    BlockList optRemoveDuplication(const BlockList& list) const;
    BlockList optRemoveCacheHit(const BlockList& list, const SeparateFileCache& cache) const;
    BlockList optFragmentExpansion(const BlockList& list, const SeparateFileCache& cache,
                                   const AnnuliData& annuli) const;
    BlockList optMinimumSizeExpansion(const BlockList& list, const AnnuliData& annuli) const;
    BlockList divideByAnnulusBoundary(const BlockList& list, const AnnuliData& annuli) const;
    BlockList optAnnulusExpansion(const BlockList& list, const AnnuliData& annuli) const;
    BlockList optVideoDependentExpansion(const BlockList& list, const AnnuliData& ownAnnuli,
                                         const BlockList& videoList) const;
    BlockList optRtmetaAudioDependentExpansion(const BlockList& list, const AnnuliData& ownAnnuli,
                                               const BlockList& otherList, const AnnuliData& otherAnnuli) const;
    UnitExtent renderableBlocks(const UnitExtent& request, const BlockList& list,
                                const SeparateFileCache& cache) const;

private:
    friend class CompareBlockExtentWithChannel;

    ReadAccessOptimizer(unsigned int audioChannels, std::shared_ptr<AnnuliData> rtmetaAnnuli,
        std::shared_ptr<AnnuliData> audioAnnuli, std::shared_ptr<AnnuliData> videoAnnuli,
        std::shared_ptr<SeparateFileCache> rtmetaCache, std::shared_ptr<SeparateFileCache> audioCache,
        std::shared_ptr<SeparateFileCache> videoCache);
    bool forward() const { return m_mode.speed >= 0.0; }

    OperationMode m_mode;
    unsigned int m_audioChannels;
    std::shared_ptr<AnnuliData> m_rtmetaAnnuli;
    std::shared_ptr<AnnuliData> m_audioAnnuli;
    std::shared_ptr<AnnuliData> m_videoAnnuli;
    std::shared_ptr<SeparateFileCache> m_rtmetaCache;
    std::shared_ptr<SeparateFileCache> m_audioCache;
    std::shared_ptr<SeparateFileCache> m_videoCache;
    UnitExtent m_renderableRtmeta;
    UnitExtent m_renderableAudio;
    UnitExtent m_renderableVideo;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
