// ReadAccessOptimizer: the block reads of one request in disc order, without cached blocks, with
// real-time metadata and audio in whole annuli and, in contiguous play, no small video fragments.
#include <Reader/ReadAccessOptimiser.h>

#include <algorithm>
#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

using BlockList = ReadAccessOptimizer::BlockList;

// Fragments of this many blocks or fewer are read with their neighbour instead of being left behind.
constexpr std::uint64_t SMALL_FRAGMENT_BLOCKS = 7;
// In contiguous play a video extent shorter than this is lengthened in the play direction, as far
// as its annulus allows.
constexpr unsigned int MINIMUM_READ_BLOCKS = 8;

// The block after the last one, in 64 bits because a 32-bit sum can wrap: 4294967290+10 ends at
// 4294967300, which would otherwise come out as 4.
std::uint64_t optEnd(const UnitExtent& extent)
{
    return static_cast<std::uint64_t>(extent.start) + extent.length;
}

// The reverse of optEnd, with end exclusive. The caller must ensure first <= end, since the
// unsigned difference would wrap to a huge length.
UnitExtent optExtent(std::uint64_t first, std::uint64_t end)
{
    return UnitExtent{static_cast<unsigned int>(first), static_cast<unsigned int>(end - first)};
}

BlockList newList()
{
    return std::make_shared<std::vector<UnitExtent>>();
}

// Builds a new list, so callers may sort it or append to it without changing the shared list they
// were given.
BlockList nonEmptyOf(const BlockList& list)
{
    BlockList result = newList();
    for (const UnitExtent& extent : *list)
        if (extent.length != 0)
            result->push_back(extent);
    return result;
}

// Ordering by start is what lets optRemoveDuplication compare an extent with its direct
// predecessor alone.
struct CompareBlockExtent {
    bool operator()(const UnitExtent& a, const UnitExtent& b) const
    {
        return a.start != b.start ? a.start < b.start : a.length < b.length;
    }
};

const UnitExtent& annulusOfBlock(const AnnuliData& annuli, unsigned int block)
{
    return annuli.getAnnulusBlocks(annuli.getAnnulusNumberFromBlock(block));
}

// Channel 0 is provisional for audio: getOptimizedAccessList replaces it by one entry for each
// channel after sorting.
void concatBlockExtentArray(AccessList& access, const BlockList& list, RtDataType type)
{
    for (const UnitExtent& extent : *list)
        access.push_back(BlockExtentWithChannel{type, 0, extent});
}

} // namespace

CompareBlockExtentWithChannel::CompareBlockExtentWithChannel(const ReadAccessOptimizer* optimizer)
    : m_optimizer(optimizer)
{
}

// Block numbers of different files cannot be compared with each other, so each type is first
// translated to annulus numbers through its own table. A type without a table is an internal
// error.
const AnnuliData& CompareBlockExtentWithChannel::selectAnnuliData(RtDataType type) const
{
    switch (type) {
    case RT_DATA_RTMETA:
        return *m_optimizer->m_rtmetaAnnuli;
    case RT_DATA_AUDIO:
        return *m_optimizer->m_audioAnnuli;
    case RT_DATA_VIDEO:
        return *m_optimizer->m_videoAnnuli;
    }
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "data type = " + std::to_string(static_cast<int>(type)));
}

// The annulus number decides first, so that the three kinds of data of one annulus are read
// together: audio in annulus 3 goes before video in annulus 4, whatever their block numbers.
// Inside an annulus the type's numeric value decides, then the start block. An extent is judged by
// its first block alone, which is why the lists are cut at annulus boundaries beforehand.
bool CompareBlockExtentWithChannel::operator()(const BlockExtentWithChannel& a, const BlockExtentWithChannel& b) const
{
    const unsigned int na = selectAnnuliData(a.type).getAnnulusNumberFromBlock(a.blocks.start);
    const unsigned int nb = selectAnnuliData(b.type).getAnnulusNumberFromBlock(b.blocks.start);
    if (na != nb)
        return na < nb;
    if (a.type == b.type)
        return a.blocks.start != b.blocks.start ? a.blocks.start < b.blocks.start : a.channel < b.channel;
    return a.type < b.type;
}

// There is a single audio cache here although the clip may have several channels: the audio plan
// is made from that cache and then repeated for every channel, so the channels' caches have to
// hold the same blocks.
ReadAccessOptimizer::ReadAccessOptimizer(unsigned int audioChannels, std::shared_ptr<AnnuliData> rtmetaAnnuli,
    std::shared_ptr<AnnuliData> audioAnnuli, std::shared_ptr<AnnuliData> videoAnnuli,
    std::shared_ptr<SeparateFileCache> rtmetaCache, std::shared_ptr<SeparateFileCache> audioCache,
    std::shared_ptr<SeparateFileCache> videoCache)
    : m_audioChannels(audioChannels)
    , m_rtmetaAnnuli(std::move(rtmetaAnnuli))
    , m_audioAnnuli(std::move(audioAnnuli))
    , m_videoAnnuli(std::move(videoAnnuli))
    , m_rtmetaCache(std::move(rtmetaCache))
    , m_audioCache(std::move(audioCache))
    , m_videoCache(std::move(videoCache))
{
}

ReadAccessOptimizer::~ReadAccessOptimizer() = default;

std::shared_ptr<ReadAccessOptimizer> ReadAccessOptimizer::create(unsigned int audioChannels,
    std::shared_ptr<AnnuliData> rtmetaAnnuli, std::shared_ptr<AnnuliData> audioAnnuli,
    std::shared_ptr<AnnuliData> videoAnnuli, std::shared_ptr<SeparateFileCache> rtmetaCache,
    std::shared_ptr<SeparateFileCache> audioCache, std::shared_ptr<SeparateFileCache> videoCache)
{
    return std::shared_ptr<ReadAccessOptimizer>(new ReadAccessOptimizer(audioChannels, std::move(rtmetaAnnuli),
        std::move(audioAnnuli), std::move(videoAnnuli), std::move(rtmetaCache), std::move(audioCache),
        std::move(videoCache)));
}

void ReadAccessOptimizer::setOperationMode(const OperationMode& mode)
{
    m_mode = mode;
}

// This and the two getters below describe the latest getOptimizedAccessList call. The reference
// shows new values after the next plan, so a caller that needs the old ones must copy them first.
const UnitExtent& ReadAccessOptimizer::getRenderableRtmetaBlockExtent() const
{
    return m_renderableRtmeta;
}

const UnitExtent& ReadAccessOptimizer::getRenderableAudioBlockExtent() const
{
    return m_renderableAudio;
}

const UnitExtent& ReadAccessOptimizer::getRenderableVideoBlockExtent() const
{
    return m_renderableVideo;
}

// Video is planned first, because the annuli its reads enter decide what real-time metadata and
// audio read along with it. Those two are then planned alone and afterwards completed by each
// other. The caches are only queried here; the reader fills them after the read.
std::shared_ptr<AccessList> ReadAccessOptimizer::getOptimizedAccessList(
    const UnitExtent& rtmetaBlocks, const UnitExtent& audioBlocks, const UnitExtent& videoBlocks)
{
    const BlockList videoList = optVideo1(videoBlocks);
    BlockList rtmetaList = optRtmeta1(rtmetaBlocks, videoList);
    BlockList audioList = optAudio1(audioBlocks, videoList);
    // The order matters: metadata is completed from audio's first list, then audio from the
    // completed metadata list, so audio also follows the annuli that metadata has just gained. The
    // exchange is not repeated after that.
    rtmetaList = optRtmeta2(rtmetaList, audioList);
    audioList = optAudio2(audioList, rtmetaList);

    // These start from the original requests, not from the lists alone, because the lists lack the
    // blocks that were found in the caches.
    m_renderableRtmeta = renderableBlocks(rtmetaBlocks, rtmetaList, *m_rtmetaCache);
    m_renderableAudio = renderableBlocks(audioBlocks, audioList, *m_audioCache);
    m_renderableVideo = renderableBlocks(videoBlocks, videoList, *m_videoCache);

    AccessList sorted;
    concatBlockExtentArray(sorted, rtmetaList, RT_DATA_RTMETA);
    concatBlockExtentArray(sorted, audioList, RT_DATA_AUDIO);
    concatBlockExtentArray(sorted, videoList, RT_DATA_VIDEO);
    std::sort(sorted.begin(), sorted.end(), CompareBlockExtentWithChannel(this));

    auto access = std::make_shared<AccessList>();
    for (const BlockExtentWithChannel& entry : sorted) {
        if (entry.type != RT_DATA_AUDIO) {
            access->push_back(entry);
            continue;
        }
        // Each channel gets the same blocks, one entry after the other: with two channels, the
        // audio extent 32+32 becomes 32+32 for channel 0 followed by 32+32 for channel 1.
        for (unsigned int channel = 0; channel < m_audioChannels; ++channel)
            access->push_back(BlockExtentWithChannel{RT_DATA_AUDIO, channel, entry.blocks});
    }
    return access;
}

// Per-type sequences.

BlockList ReadAccessOptimizer::optVideo1(const UnitExtent& video) const
{
    BlockList list = newList();
    if (video.length == 0)
        return list;
    list->push_back(video);
    // Cached blocks split the request into the pieces that still have to be read. If nothing is
    // left, no expansion takes place and video reads nothing.
    list = optRemoveCacheHit(optRemoveDuplication(list), *m_videoCache);
    if (list->empty())
        return list;
    if (m_mode.mode == MODE_CONTIGUOUS) {
        list = optFragmentExpansion(list, *m_videoCache, *m_videoAnnuli);
        list = optMinimumSizeExpansion(list, *m_videoAnnuli);
        // A lengthened extent may overlap the next one or cover cached blocks, so the list is
        // merged and stripped again. Pieces can end up short after this: 11+3 grown to 11+8 over a
        // cached block 14 falls back to 11+3 and 15+4.
        list = optRemoveCacheHit(optRemoveDuplication(list), *m_videoCache);
        if (list->empty())
            return list;
    }
    // Cutting at the boundaries gives each annulus an extent of its own, which the sort and
    // optVideoDependentExpansion rely on when they look at the start block only.
    return divideByAnnulusBoundary(list, *m_videoAnnuli);
}

namespace {

// The first pass of real-time metadata and audio: the request and the annuli video enters, in whole
// annuli less the cached blocks.
BlockList optWholeAnnuli(const ReadAccessOptimizer& optimizer, const UnitExtent& request, const BlockList& videoList,
                         const AnnuliData& annuli, const SeparateFileCache& cache)
{
    BlockList list = newList();
    // Without a request of its own this essence reads nothing, even where video enters new annuli.
    if (request.length == 0)
        return list;
    list->push_back(request);
    if (!videoList->empty())
        list = optimizer.optVideoDependentExpansion(list, annuli, videoList);
    // Cached blocks go first, so that a fully cached annulus is not read again. The expansion then
    // brings whole annuli back, cached blocks included, hence the second removal below. For
    // example, with annulus 64+32 and blocks 70 and 71 cached, the request 70+4 shrinks to 72+2,
    // grows to 64+32 and ends as 64+6 and 72+24.
    list = optimizer.optRemoveCacheHit(optimizer.optRemoveDuplication(list), cache);
    if (list->empty())
        return list;
    list = optimizer.optAnnulusExpansion(list, annuli);
    return optimizer.optRemoveCacheHit(optimizer.optRemoveDuplication(list), cache);
}

// The second pass: the own annuli that the other essence's reads enter, cut at annulus boundaries.
BlockList optWithOther(const ReadAccessOptimizer& optimizer, const BlockList& list, const AnnuliData& annuli,
                       const SeparateFileCache& cache, const BlockList& otherList, const AnnuliData& otherAnnuli)
{
    // An essence with nothing left to read is not drawn into the other one's annuli.
    if (list->empty())
        return list;
    BlockList result = optimizer.optRtmetaAudioDependentExpansion(list, annuli, otherList, otherAnnuli);
    // The added annuli are appended unsorted and may repeat what the list has already, or contain
    // cached blocks; both are cleared here before the cut.
    result = optimizer.optRemoveCacheHit(optimizer.optRemoveDuplication(result), cache);
    if (result->empty())
        return result;
    return optimizer.divideByAnnulusBoundary(result, annuli);
}

} // namespace

BlockList ReadAccessOptimizer::optRtmeta1(const UnitExtent& rtmeta, const BlockList& videoList) const
{
    return optWholeAnnuli(*this, rtmeta, videoList, *m_rtmetaAnnuli, *m_rtmetaCache);
}

BlockList ReadAccessOptimizer::optAudio1(const UnitExtent& audio, const BlockList& videoList) const
{
    return optWholeAnnuli(*this, audio, videoList, *m_audioAnnuli, *m_audioCache);
}

BlockList ReadAccessOptimizer::optRtmeta2(const BlockList& rtmetaList, const BlockList& audioList) const
{
    return optWithOther(*this, rtmetaList, *m_rtmetaAnnuli, *m_rtmetaCache, audioList, *m_audioAnnuli);
}

BlockList ReadAccessOptimizer::optAudio2(const BlockList& audioList, const BlockList& rtmetaList) const
{
    return optWithOther(*this, audioList, *m_audioAnnuli, *m_audioCache, rtmetaList, *m_rtmetaAnnuli);
}

// Single passes.

BlockList ReadAccessOptimizer::optRemoveDuplication(const BlockList& list) const
{
    // A list of at most one extent comes back as the same object, and an empty extent in it is
    // kept; longer lists are copied without their empty extents.
    if (list->size() <= 1)
        return list;
    BlockList result = nonEmptyOf(list);
    std::sort(result->begin(), result->end(), CompareBlockExtent());
    std::size_t i = 1;
    while (i < result->size()) {
        UnitExtent& previous = (*result)[i - 1];
        const UnitExtent& current = (*result)[i];
        // Extents that merely touch stay separate, so neighbouring annuli remain separate reads.
        // From 0+10, 5+10 and 15+5 the first two become 0+15, while 15+5 is left alone.
        if (current.start >= optEnd(previous)) {
            ++i;
            continue;
        }
        if (optEnd(current) > optEnd(previous))
            previous.length = static_cast<unsigned int>(optEnd(current) - previous.start);
        // The index stays where it is, because the grown predecessor may also overlap the extent
        // that has just moved up.
        result->erase(result->begin() + static_cast<std::ptrdiff_t>(i));
    }
    return result;
}

// Cuts the cached blocks out of each extent. The walk depends on the hits coming in ascending
// order: 10+6 with hits 12 and 13 gives 10+2, then nothing between the two hits, then the tail
// 14+2.
BlockList ReadAccessOptimizer::optRemoveCacheHit(const BlockList& list, const SeparateFileCache& cache) const
{
    BlockList result = newList();
    for (const UnitExtent& extent : *list) {
        std::uint64_t first = extent.start;
        const std::uint64_t end = optEnd(extent);
        const std::shared_ptr<std::vector<unsigned int>> hits = cache.getHitBlockList(extent);
        for (const unsigned int hit : *hits) {
            if (hit > first)
                result->push_back(optExtent(first, hit));
            first = static_cast<std::uint64_t>(hit) + 1;
        }
        // The tail after the last hit, or the whole extent when there was none. If the last block
        // was a hit, first equals end and nothing is added.
        if (first < end)
            result->push_back(optExtent(first, end));
    }
    return result;
}

BlockList ReadAccessOptimizer::optFragmentExpansion(const BlockList& list, const SeparateFileCache& cache,
                                                    const AnnuliData& annuli) const
{
    BlockList result = newList();
    for (UnitExtent extent : *list) {
        if (extent.length == 0)
            continue;
        const std::uint64_t end = optEnd(extent);
        if (forward()) {
            // The annulus is looked up by the last block, since end itself may belong to the next
            // annulus already. With the annulus 0+32, the extent 10+18 leaves a gap of 4 blocks
            // and is extended to 10+22.
            const std::uint64_t annulusEnd = optEnd(annulusOfBlock(annuli, static_cast<unsigned int>(end - 1)));
            if (annulusEnd > end) {
                const UnitExtent gap = optExtent(end, annulusEnd);
                if (gap.length <= SMALL_FRAGMENT_BLOCKS) {
                    extent = optExtent(extent.start, annulusEnd);
                } else {
                    // The way to the annulus end is too long, but a cached block may be near: for
                    // 4+6 with block 15 cached, 5 blocks lie between, so the extent becomes 4+11
                    // and stops just before the cached block.
                    const unsigned int hit = cache.findFirstHitBlock(gap);
                    if (hit != SeparateFileCache::NO_BLOCK && hit - end <= SMALL_FRAGMENT_BLOCKS)
                        extent = optExtent(extent.start, hit);
                }
            }
        } else {
            // The mirror image for reverse play, growing towards the annulus start. With the
            // annulus starting at 64, the extent 80+8 and block 75 cached, the gap of 16 is too
            // long, but blocks 76 to 79 are only 4, so the result is 76+12.
            const unsigned int annulusStart = annulusOfBlock(annuli, extent.start).start;
            if (extent.start > annulusStart) {
                const UnitExtent gap = optExtent(annulusStart, extent.start);
                if (gap.length <= SMALL_FRAGMENT_BLOCKS) {
                    extent = optExtent(annulusStart, end);
                } else {
                    const unsigned int hit = cache.findLastHitBlock(gap);
                    if (hit != SeparateFileCache::NO_BLOCK && extent.start - hit - 1 <= SMALL_FRAGMENT_BLOCKS)
                        extent = optExtent(static_cast<std::uint64_t>(hit) + 1, end);
                }
            }
        }
        result->push_back(extent);
    }
    return result;
}

BlockList ReadAccessOptimizer::optMinimumSizeExpansion(const BlockList& list, const AnnuliData& annuli) const
{
    BlockList result = newList();
    for (UnitExtent extent : *list) {
        if (extent.length == 0)
            continue;
        const std::uint64_t end = optEnd(extent);
        if (extent.length < MINIMUM_READ_BLOCKS) {
            if (forward()) {
                // The room runs from the extent's start to the end of its last annulus, so growth
                // does not enter the next annulus. In the annulus 0+32, 20+3 has room 12 and
                // becomes 20+8, while 28+2 has room 4 and becomes 28+4.
                const std::uint64_t room =
                    optEnd(annulusOfBlock(annuli, static_cast<unsigned int>(end - 1))) - extent.start;
                extent.length = room > MINIMUM_READ_BLOCKS - 1 ? MINIMUM_READ_BLOCKS : static_cast<unsigned int>(room);
            } else {
                const unsigned int annulusStart = annulusOfBlock(annuli, extent.start).start;
                // In reverse the end stays fixed and the start moves down. With the annulus
                // starting at 32, 40+3 has room 11 and becomes 35+8, while 34+3 has room 5 and
                // becomes 32+5.
                const std::uint64_t room = end - annulusStart;
                extent = room > MINIMUM_READ_BLOCKS - 1 ? optExtent(end - MINIMUM_READ_BLOCKS, end)
                                                        : optExtent(annulusStart, end);
            }
        }
        result->push_back(extent);
    }
    return result;
}

// With annuli of 32 blocks, 20+50 is cut into 20+12, 32+32 and 64+6. The loop advances only
// because the annulus found for a block contains that block, so its end lies beyond first.
BlockList ReadAccessOptimizer::divideByAnnulusBoundary(const BlockList& list, const AnnuliData& annuli) const
{
    BlockList result = newList();
    for (const UnitExtent& extent : *list) {
        if (extent.length == 0)
            continue;
        std::uint64_t first = extent.start;
        const std::uint64_t end = optEnd(extent);
        while (true) {
            const std::uint64_t annulusEnd = optEnd(annulusOfBlock(annuli, static_cast<unsigned int>(first)));
            if (end <= annulusEnd) {
                result->push_back(optExtent(first, end));
                break;
            }
            result->push_back(optExtent(first, annulusEnd));
            first = annulusEnd;
        }
    }
    return result;
}

BlockList ReadAccessOptimizer::optAnnulusExpansion(const BlockList& list, const AnnuliData& annuli) const
{
    BlockList result = newList();
    // The lowest annulus number not yet added. It keeps an annulus from being added twice when
    // several extents lie in it, and it needs the list in ascending order, as optRemoveDuplication
    // leaves it.
    unsigned int next = 0;
    for (const UnitExtent& extent : *list) {
        if (extent.length == 0)
            continue;
        const unsigned int last = annuli.getAnnulusNumberFromBlock(static_cast<unsigned int>(optEnd(extent) - 1));
        if (last < next)
            continue;
        for (unsigned int n = std::max(annuli.getAnnulusNumberFromBlock(extent.start), next); n <= last; ++n) {
            const UnitExtent& annulus = annuli.getAnnulusBlocks(n);
            if (annulus.length != 0)
                result->push_back(annulus);
        }
        next = last + 1;
    }
    return result;
}

BlockList ReadAccessOptimizer::optVideoDependentExpansion(const BlockList& list, const AnnuliData& ownAnnuli,
                                                          const BlockList& videoList) const
{
    if (videoList->empty())
        return list;
    BlockList result = nonEmptyOf(list);
    for (const UnitExtent& video : *videoList) {
        const unsigned int n = m_videoAnnuli->getAnnulusNumberFromBlock(video.start);
        // Only video that starts at the very beginning of an annulus draws in the own annulus of
        // the same number; video that continues inside an annulus adds nothing. This presumes that
        // annulus numbers correspond between the files.
        if (m_videoAnnuli->getAnnulusBlocks(n).start == video.start)
            result->push_back(ownAnnuli.getAnnulusBlocks(n));
    }
    return result;
}

BlockList ReadAccessOptimizer::optRtmetaAudioDependentExpansion(const BlockList& list, const AnnuliData& ownAnnuli,
    const BlockList& otherList, const AnnuliData& otherAnnuli) const
{
    if (otherList->empty())
        return list;
    BlockList result = nonEmptyOf(list);
    // Unlike with video, it does not matter where in its annulus the other extent starts. Only the
    // annulus of its first block counts, and the result needs merging by the caller.
    for (const UnitExtent& other : *otherList)
        result->push_back(ownAnnuli.getAnnulusBlocks(otherAnnuli.getAnnulusNumberFromBlock(other.start)));
    return result;
}

// The stretch around the request that reads and cached blocks extend on both sides. Request 10+5,
// list 8+12 and cached blocks 6, 7 and 20 give 6+15. The list must be ascending, as only its front
// and back are used. Blocks in between are not checked one by one, so a user of the result must
// cope with a block that has no buffer.
UnitExtent ReadAccessOptimizer::renderableBlocks(const UnitExtent& request, const BlockList& list,
                                                 const SeparateFileCache& cache) const
{
    std::uint64_t first = request.start;
    std::uint64_t end = optEnd(request);
    if (!list->empty()) {
        first = std::min<std::uint64_t>(first, list->front().start);
        end = std::max(end, optEnd(list->back()));
    }
    while (first > 0 && cache.isHit(static_cast<unsigned int>(first - 1)))
        --first;
    // The bound keeps the search below NO_BLOCK, the number reserved for "none found".
    while (end < SeparateFileCache::NO_BLOCK && cache.isHit(static_cast<unsigned int>(end)))
        ++end;
    return optExtent(first, end);
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
