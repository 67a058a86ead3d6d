// RealtimeFileReader_impl: the essence bytes of runs of edit units, read in planned block passes and
// kept in per-file block caches for the neighbouring runs.
#include <Reader/RealtimeFileReader.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/KeptArrays.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/ReadAccessOptimiser.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// A generation passes with each call of getOptimulEditUnits, not with each run, however many runs
// the call has.
constexpr unsigned long RTMETA_CACHE_GENERATIONS = 12;
constexpr unsigned long ESSENCE_CACHE_GENERATIONS = 10;
// The bytes of one run in one file stay below 2^32; block numbers are 32-bit.
constexpr long long RUN_BYTES_LIMIT = 1LL << 32;
// The bytes of 2^32 blocks: an extent that ends by this limit has only block numbers that fit 32
// bits.
constexpr long long FILE_BYTES_LIMIT = RUN_BYTES_LIMIT * BLOCK_SIZE;

// A run's bytes must lie where blocks can be numbered and must fit a bundle; sizes and offsets come
// from the clip's files (picture table, header sizes), so they are checked before anything is read.
void checkRunBytes(const ByteExtent& bytes, const UnitExtent& units)
{
    // The signs are tested first and the length is subtracted from the limit instead of added to
    // the start, so hostile or damaged sizes cannot overflow the arithmetic. A length of exactly
    // 2^32 is refused, whereas an extent ending exactly at the file limit passes.
    if (bytes.start >= 0 && bytes.length >= 0 && bytes.length < RUN_BYTES_LIMIT &&
        bytes.start <= FILE_BYTES_LIMIT - bytes.length)
        return;
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA,
                       "essence extent of edit units " + std::to_string(units.start) + "+" +
                           std::to_string(units.length));
}

// Essence arrays of this size and more are kept for reuse, in steps of it.
constexpr std::size_t ESSENCE_POOLED_LEAST = 4u << 10;
// At most this many arrays wait (a few bundles' worth), none larger than the most bytes.
constexpr std::size_t ESSENCE_ARRAYS_KEPT = 48;
constexpr std::size_t ESSENCE_KEPT_MOST_BYTES = 64u << 20;
// Room before a kept array's bytes for its capacity; keeps the bytes aligned as new's are.
constexpr std::size_t ESSENCE_HEADER = 64;

// Essence arrays let go.
KeptArrays& essenceArrayStore()
{
    // Never destroyed, so that bundles let go during the process's end still find it.
    static KeptArrays* const store = new KeptArrays(ESSENCE_ARRAYS_KEPT);
    return *store;
}

// Only for arrays with a header: bytes lies ESSENCE_HEADER past the address that operator new
// returned. Small arrays have no header and must not come here.
void essenceArrayFree(unsigned char* bytes)
{
    ::operator delete(bytes - ESSENCE_HEADER);
}

} // namespace

// Small requests go straight to operator new; larger ones get a header and may be served from the
// store. The size alone tells the two kinds apart, so deallocate must receive the same n.
unsigned char* EssenceByteAllocator::allocate(size_type n)
{
    if (n < ESSENCE_POOLED_LEAST)
        return static_cast<unsigned char*>(::operator new(n));
    // Tested before the rounding below, which could overflow for a huge n.
    if (n > max_size())
        throw std::bad_alloc();
    // Rounded up to the next step: 4096 stays 4096, and 5000 becomes 8192. Asking for 8192, a kept
    // array of 12288 is accepted, but one of 16384 is refused, because half of it is not below
    // 8192.
    const std::size_t capacity = (n + ESSENCE_POOLED_LEAST - 1) / ESSENCE_POOLED_LEAST * ESSENCE_POOLED_LEAST;
    // The most recent that fits and is not twice as large: its bytes are the likeliest to be in the
    // processor's caches still, and a small array takes no large one that the next run needs.
    const KeptArray kept = essenceArrayStore().take(
        [capacity](std::size_t keptCapacity) { return keptCapacity >= capacity && keptCapacity / 2 < capacity; });
    // A reused array still has its header with its own capacity, so nothing is written to it here.
    if (kept.first != nullptr)
        return kept.first;
    auto* const base = static_cast<unsigned char*>(::operator new(capacity + ESSENCE_HEADER));
    // deallocate reads the capacity back from this place, as n does not tell it how large a reused
    // array really is.
    std::memcpy(base, &capacity, sizeof capacity);
    return base + ESSENCE_HEADER;
}

void EssenceByteAllocator::deallocate(unsigned char* bytes, size_type n) noexcept
{
    if (bytes == nullptr)
        return;
    if (n < ESSENCE_POOLED_LEAST) {
        ::operator delete(bytes);
        return;
    }
    // The true capacity comes from the header: an array of 12288 bytes that served a request for
    // 8192 goes back into the store as 12288.
    std::size_t capacity = 0;
    std::memcpy(&capacity, bytes - ESSENCE_HEADER, sizeof capacity);
    if (capacity > ESSENCE_KEPT_MOST_BYTES) {
        essenceArrayFree(bytes);
        return;
    }
    // Giving an array to the store may push another one out. That one belongs to this function now
    // and is freed here.
    const KeptArray oldest = essenceArrayStore().give(bytes, capacity);
    if (oldest.first != nullptr)
        essenceArrayFree(oldest.first);
}

EssenceByteAllocator::size_type EssenceByteAllocator::max_size() noexcept
{
    // Leaves enough headroom that neither rounding up to a step nor adding the header can overflow
    // size_t.
    return std::numeric_limits<std::size_t>::max() / 2 - ESSENCE_POOLED_LEAST - ESSENCE_HEADER;
}

RealtimeFileReader::~RealtimeFileReader() = default;

RealtimeFileReader_impl::~RealtimeFileReader_impl() = default;

// Builds the parts in the order of their needs: calculators, then annuli, then caches, then the
// optimizer that shares both, and the disc access last. If a step throws, the half-built reader is
// released by its shared_ptr.
std::shared_ptr<RealtimeFileReader_impl> RealtimeFileReader_impl::create(
    std::shared_ptr<MetadataPreprocessor> preprocessor, const std::wstring& volumeRoot)
{
    const MetadataPreprocessor& mp = *preprocessor;
    std::shared_ptr<RealtimeFileReader_impl> reader(new RealtimeFileReader_impl());
    reader->m_audioChannels = mp.getNumberOfAudioChannels();
    // The optimiser plans audio through channel 0's cache, so a clip needs one.
    if (reader->m_audioChannels == 0)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, std::string("number of audio channels = 0"));
    reader->m_rtmetaCalculator = RTMetaOffsetCalculator::create(mp.getRtmetaEditUnitSize(), mp.getRtMetadataHeaderSize());
    // Channel 0's rate, sample size and header size stand for every channel; the single calculator
    // is used for all audio files.
    reader->m_audioCalculator = AudioOffsetCalculator::create(
        mp.getEditRate(), mp.getAudioSampleRate(0), mp.getAudioSampleSize(0), mp.getAudioHeaderSize(0));
    if (mp.isHD())
        reader->m_videoCalculator = HDVideoOffsetCalculator::create(preprocessor);
    else if (mp.isSD() || mp.isZorvIntra())
        reader->m_videoCalculator = SDVideoOffsetCalculator::create(preprocessor);
    else
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("unexpected video codec type"));

    const unsigned int frames = mp.getNumberOfFrames(true);
    const unsigned int clipBegin = mp.getGopPrecharge(true);
    const unsigned int annulusLength = mp.getReferenceAnnulusLength();
    const long long videoHeader = mp.getVideoHeaderSize();
    const long long pictureSize = static_cast<long long>(mp.getPictureEditUnitSize());
    reader->m_videoAnnuli =
        AnnuliData::createVideoAnnuliData(frames, clipBegin, annulusLength, reader->m_videoCalculator);
    // Metadata and audio get the same frame count, clip begin and annulus length as video, because
    // the optimizer matches annuli of different files by their number.
    reader->m_rtmetaAnnuli = AnnuliData::createRTMetaAudioAnnuliData(
        frames, clipBegin, annulusLength, reader->m_rtmetaCalculator, !mp.isHD(), videoHeader, pictureSize);
    reader->m_audioAnnuli = AnnuliData::createRTMetaAudioAnnuliData(
        frames, clipBegin, annulusLength, reader->m_audioCalculator, !mp.isHD(), videoHeader, pictureSize);

    reader->m_rtmetaCache = SeparateFileCache::create(RTMETA_CACHE_GENERATIONS);
    // Each channel keeps blocks of its own file, and the vector index is the channel number.
    for (unsigned int channel = 0; channel < reader->m_audioChannels; ++channel)
        reader->m_audioCaches.push_back(SeparateFileCache::create(ESSENCE_CACHE_GENERATIONS));
    reader->m_videoCache = SeparateFileCache::create(ESSENCE_CACHE_GENERATIONS);
    // The optimizer shares these cache objects with the reader, so blocks stored after one run are
    // left out of the plan for the next.
    reader->m_optimizer = ReadAccessOptimizer::create(reader->m_audioChannels, reader->m_rtmetaAnnuli,
        reader->m_audioAnnuli, reader->m_videoAnnuli, reader->m_rtmetaCache, reader->m_audioCaches[0],
        reader->m_videoCache);

    std::vector<std::wstring> audioNames;
    for (unsigned int channel = 0; channel < reader->m_audioChannels; ++channel)
        audioNames.push_back(mp.getAudioFileName(channel));
    const std::wstring rtmetaName = mp.getRtmetaFileName();
    reader->m_discAccessBuffer = DiscAccessBuffer::create(rtmetaName, audioNames, mp.getVideoFileName(), volumeRoot);
    return reader;
}

// Takes effect with the next plan; blocks already cached stay.
void RealtimeFileReader_impl::setOperationMode(OperationMode mode)
{
    m_optimizer->setOperationMode(mode);
}

// Returns one bundle for each run, in the order given. A run goes from byte extents to block
// extents, to a read plan, to the read itself, and then into the bundle and the caches, so a later
// run profits from an earlier one. An exception in one run abandons the call, and the bundles
// finished before it are not returned.
std::shared_ptr<BundleList> RealtimeFileReader_impl::getOptimulEditUnits(const std::vector<UnitExtent>& runs)
{
    // Advanced once, before the first run, so that the blocks stored for all runs of this call
    // belong to the same generation.
    m_rtmetaCache->incrementGeneration();
    for (const std::shared_ptr<SeparateFileCache>& cache : m_audioCaches)
        cache->incrementGeneration();
    m_videoCache->incrementGeneration();

    auto bundles = std::make_shared<BundleList>();
    for (const UnitExtent& run : runs) {
        const ByteExtent rtmetaBytes = m_rtmetaCalculator->getExtentFromEditUnitExtent(run);
        const ByteExtent audioBytes = m_audioCalculator->getExtentFromEditUnitExtent(run);
        const ByteExtent videoBytes = m_videoCalculator->getExtentFromEditUnitExtent(run);
        // Must precede the block extents below, whose block numbers are 32-bit and would be cut
        // short by an excessive offset.
        checkRunBytes(rtmetaBytes, run);
        checkRunBytes(audioBytes, run);
        checkRunBytes(videoBytes, run);

        const std::shared_ptr<AccessList> access = m_optimizer->getOptimizedAccessList(
            m_rtmetaCalculator->getBlockExtentFromExtent(rtmetaBytes),
            m_audioCalculator->getBlockExtentFromExtent(audioBytes),
            m_videoCalculator->getBlockExtentFromExtent(videoBytes));

        // Blocks wholly inside the run are never kept: the pass reads them straight into the bundle,
        // whose places must not outlive a failed run.
        auto bundle = std::make_shared<EditUnitExtentBufferBundle>();
        bundle->editUnits = run;
        bundle->audio.resize(m_audioChannels);
        UnitExtent rtmetaRenderable;
        UnitExtent audioRenderable;
        UnitExtent videoRenderable;
        try {
            // The places have to be known before executeRead, which delivers contained blocks
            // directly into them. This also gives each array its final size; getData later asks
            // for the same length.
            placeContainedBlocks(RT_DATA_RTMETA, 0, *m_rtmetaCalculator, rtmetaBytes, bundle->rtmeta);
            for (unsigned int channel = 0; channel < m_audioChannels; ++channel)
                placeContainedBlocks(RT_DATA_AUDIO, channel, *m_audioCalculator, audioBytes, bundle->audio[channel]);
            placeContainedBlocks(RT_DATA_VIDEO, 0, *m_videoCalculator, videoBytes, bundle->video);

            m_discAccessBuffer->executeRead(access);
            // Copied now, since the optimizer overwrites its own values with the next run's plan.
            rtmetaRenderable = m_optimizer->getRenderableRtmetaBlockExtent();
            audioRenderable = m_optimizer->getRenderableAudioBlockExtent();
            videoRenderable = m_optimizer->getRenderableVideoBlockExtent();

            // Completes the arrays with the partly used blocks at the edges and with blocks that
            // were not delivered directly.
            getRtmetaData(run, bundle->rtmeta);
            for (unsigned int channel = 0; channel < m_audioChannels; ++channel)
                getAudioData(run, channel, bundle->audio[channel]);
            getVideoData(run, bundle->video);
        } catch (...) {
            // The places point into this run's bundle, which is released as the exception leaves,
            // so they must be dropped before that.
            m_discAccessBuffer->forgetDirectPlaces();
            throw;
        }
        // Needs the buffers of this pass, so it comes before clearData.
        updateCaches(run, rtmetaRenderable, audioRenderable, videoRenderable);
        m_discAccessBuffer->clearData();
        bundles->push_back(std::move(bundle));
    }
    return bundles;
}

ByteExtent RealtimeFileReader_impl::getRtmetaExtent(unsigned int editUnit) const
{
    return m_rtmetaCalculator->getExtentFromEditUnit(editUnit);
}

// The channel is ignored, because one calculator describes the layout of all audio files.
ByteExtent RealtimeFileReader_impl::getAudioExtent(unsigned int editUnit, unsigned int) const
{
    return m_audioCalculator->getExtentFromEditUnit(editUnit);
}

ByteExtent RealtimeFileReader_impl::getVideoExtent(unsigned int editUnit) const
{
    return m_videoCalculator->getExtentFromEditUnit(editUnit);
}

ByteExtent RealtimeFileReader_impl::getRtmetaExtent(const UnitExtent& units) const
{
    return m_rtmetaCalculator->getExtentFromEditUnitExtent(units);
}

ByteExtent RealtimeFileReader_impl::getAudioExtent(const UnitExtent& units, unsigned int) const
{
    return m_audioCalculator->getExtentFromEditUnitExtent(units);
}

ByteExtent RealtimeFileReader_impl::getVideoExtent(const UnitExtent& units) const
{
    return m_videoCalculator->getExtentFromEditUnitExtent(units);
}

unsigned int RealtimeFileReader_impl::getAudioSequence(unsigned int editUnit) const
{
    return m_audioCalculator->getAudioSequence(editUnit);
}

unsigned int RealtimeFileReader_impl::getNumberOfAudioSamples(unsigned int editUnit) const
{
    return m_audioCalculator->getNumberOfAudioSamples(editUnit);
}

long long RealtimeFileReader_impl::getSampleOffset(unsigned int editUnit) const
{
    return m_audioCalculator->getSampleOffset(editUnit);
}

void RealtimeFileReader_impl::getRtmetaData(const UnitExtent& units, EssenceBytes& out)
{
    const BlockExtentWithChannel blocks{RT_DATA_RTMETA, 0, m_rtmetaCalculator->getBlockExtentFromEditUnitExtent(units)};
    getData(blocks, m_rtmetaCalculator->getExtentFromEditUnitExtent(units), *m_rtmetaCache, out);
}

// A channel beyond the clip's count makes at() throw std::out_of_range.
void RealtimeFileReader_impl::getAudioData(const UnitExtent& units, unsigned int channel, EssenceBytes& out)
{
    const BlockExtentWithChannel blocks{RT_DATA_AUDIO, channel, m_audioCalculator->getBlockExtentFromEditUnitExtent(units)};
    getData(blocks, m_audioCalculator->getExtentFromEditUnitExtent(units), *m_audioCaches.at(channel), out);
}

void RealtimeFileReader_impl::getVideoData(const UnitExtent& units, EssenceBytes& out)
{
    const BlockExtentWithChannel blocks{RT_DATA_VIDEO, 0, m_videoCalculator->getBlockExtentFromEditUnitExtent(units)};
    getData(blocks, m_videoCalculator->getExtentFromEditUnitExtent(units), *m_videoCache, out);
}

// Sizes out for the whole run and registers where its contained blocks go. For bytes that start at
// one and a half blocks and are three blocks long, blocks 2 and 3 are contained, and block 2 goes
// half a block into out.
void RealtimeFileReader_impl::placeContainedBlocks(RtDataType type, unsigned int channel,
                                                   const OffsetCalculator& calculator, const ByteExtent& bytes,
                                                   EssenceBytes& out)
{
    const UnitExtent contained = calculator.getContainedBlockExtentFromExtent(bytes);
    if (contained.length == 0) {
        // Registered even when empty, so that every type and channel is set anew for each run. out
        // is left for getData to size.
        m_discAccessBuffer->setDirectPlace(type, channel, contained, nullptr);
        return;
    }
    out.resize(static_cast<std::size_t>(bytes.length), false);
    const long long at = static_cast<long long>(contained.start) * BLOCK_SIZE - bytes.start;
    // The direct read writes into out without further checks here, so a contained extent that
    // would start before or run past the array is refused before its place is registered.
    if (at < 0 || at + static_cast<long long>(contained.length) * BLOCK_SIZE > bytes.length)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "unexpected contained block extent " + std::to_string(contained.start) + "+" +
                               std::to_string(contained.length));
    m_discAccessBuffer->setDirectPlace(type, channel, contained, &out[static_cast<std::size_t>(at)]);
}

// Assembles the run's bytes block by block. For bytes from one and a half blocks, three blocks
// long, the pieces are the second half of block 1, blocks 2 and 3, and the first half of block 4.
void RealtimeFileReader_impl::getData(const BlockExtentWithChannel& blocks, const ByteExtent& bytes,
                                      SeparateFileCache& cache, EssenceBytes& out)
{
    if (blocks.blocks.length == 0) {
        out.resize(0, false);
        return;
    }
    // The extent was computed anew from the edit units, so it is checked again before it sizes the
    // array. The block numbers serve only for the message here.
    checkRunBytes(bytes, UnitExtent{blocks.blocks.start, blocks.blocks.length});
    out.resize(static_cast<std::size_t>(bytes.length), false);
    std::size_t copied = 0;
    // Only the first piece may start inside a block; offset is zero for the ones after it.
    std::size_t offset = static_cast<std::size_t>(bytes.start % BLOCK_SIZE);
    std::uint64_t block = blocks.blocks.start;
    const std::uint64_t end = static_cast<std::uint64_t>(blocks.blocks.start) + blocks.blocks.length;
    while (copied < out.size()) {
        const std::size_t n = std::min<std::size_t>(BLOCK_SIZE - offset, out.size() - copied);
        if (block < end && m_discAccessBuffer->isDelivered(blocks.type, static_cast<unsigned int>(block), blocks.channel)) {
            // Read into its place in out already.
            copied += n;
            offset = 0;
            ++block;
            continue;
        }
        // The cache is asked first because the plan leaves cached blocks out of the read. A block
        // past the extent gets an empty buffer and ends in the exception below.
        BlockBuffer buffer = block < end ? cache.getBuffer(static_cast<unsigned int>(block)) : BlockBuffer();
        if (!buffer && block < end)
            buffer = m_discAccessBuffer->getBuffer(blocks.type, static_cast<unsigned int>(block), blocks.channel);
        // A buffer of another size would let the copy run past its end, so it counts as missing.
        if (!buffer || buffer->size() != static_cast<std::size_t>(BLOCK_SIZE))
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                               "no buffer for data=" + std::to_string(static_cast<int>(blocks.type)) +
                                   ", channel=" + std::to_string(blocks.channel) + ", block=" + std::to_string(block));
        std::memcpy(&out[copied], &(*buffer)[offset], n);
        copied += n;
        offset = 0;
        ++block;
    }
}

void RealtimeFileReader_impl::updateCaches(const UnitExtent& units, const UnitExtent& rtmetaRenderable,
                                           const UnitExtent& audioRenderable, const UnitExtent& videoRenderable)
{
    const auto contained = [&units](const OffsetCalculator& calculator) {
        return calculator.getContainedBlockExtentFromExtent(calculator.getExtentFromEditUnitExtent(units));
    };
    updateCache(rtmetaRenderable, contained(*m_rtmetaCalculator), RT_DATA_RTMETA, 0, *m_rtmetaCache);
    const UnitExtent audioContained = contained(*m_audioCalculator);
    // The renderable extent was planned through channel 0's cache and is applied to every channel
    // alike.
    for (unsigned int channel = 0; channel < m_audioChannels; ++channel)
        updateCache(audioRenderable, audioContained, RT_DATA_AUDIO, channel, *m_audioCaches[channel]);
    updateCache(videoRenderable, contained(*m_videoCalculator), RT_DATA_VIDEO, 0, *m_videoCache);
}

// Keeps the blocks at the edges of a run, which neighbouring runs may need, and passes over the
// contained ones. With renderable 10+20 and contained 12+10, blocks 10 to 11 and 22 to 29 are
// offered.
void RealtimeFileReader_impl::updateCache(const UnitExtent& renderable, const UnitExtent& contained, RtDataType type,
                                          unsigned int channel, SeparateFileCache& cache)
{
    const std::uint64_t renderableEnd = static_cast<std::uint64_t>(renderable.start) + renderable.length;
    const std::uint64_t containedEnd = static_cast<std::uint64_t>(contained.start) + contained.length;
    const auto offer = [&](std::uint64_t first, std::uint64_t end) {
        for (std::uint64_t block = first; block < end; ++block) {
            const BlockBuffer buffer =
                m_discAccessBuffer->getBuffer(type, static_cast<unsigned int>(block), channel);
            // The renderable extent also covers blocks taken from the cache, so a block without a
            // buffer from this pass is simply skipped.
            if (buffer)
                cache.addBlock(static_cast<unsigned int>(block), buffer);
        }
    };
    // An empty contained extent may also come this way: 10+4 with contained 12+0 offers 10 to 11
    // and then 12 to 13, which is the whole extent.
    if (renderable.start <= contained.start && contained.start < renderableEnd) {
        if (containedEnd > renderableEnd)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("unexpected renderd block extent"));
        offer(renderable.start, contained.start);
        offer(containedEnd, renderableEnd);
        return;
    }
    // Contained blocks outside the renderable extent contradict the plan. If there are none, the
    // run has only partly used blocks, and the whole renderable extent is offered.
    if (contained.length != 0)
        throw SDKException(
            __FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("unexpected non-zero renderd block extent size"));
    offer(renderable.start, renderableEnd);
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
