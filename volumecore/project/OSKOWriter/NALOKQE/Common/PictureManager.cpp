// The picture manager: per-frame picture kinds and sizes, annulus positions, truncation decisions.
#include "NALOKQE/PictureManager.h"

#include <algorithm>
#include <mutex>

#include <AnnulusStreamIO/MXFWrapper.h>
#include <AnnulusStreamIO/ParseMpeg.h>

#include "CommonLog.h"
#include "NALOKQE/ConvertFunc.h"
#include "NALOKQE/RecordingContext.h"

PictureManager g_pictureManager;

PictureManager& pictureManager()
{
    // A recording bound to the caller brings its own manager, and the global one serves callers
    // without one, so the result can differ from thread to thread or call to call.
    RecordingContext* const recording = Util::boundRecording();
    return recording ? *recording->pictures : g_pictureManager;
}

namespace {

constexpr long long kRecordingUnit = 65536;     // annulus bodies end on this grid
constexpr long long kAnnulusEndUnit = 524288;   // annulus end value per annulus number
constexpr long long kProxyCountOffset = 24;     // frames of the last annulus in the proxy buffer
constexpr int kPosVideo = 0;
constexpr int kPosRTMeta = 1;
constexpr int kPosAudio = 2;

using Guard = std::lock_guard<Util::CriticalSection>;

// First frame of an annulus starting at `start`: the first whose preceding frames reach the start.
template <typename Sizes>
long long firstFrame(const Sizes& sizes, long long start)
{
    // With sizes 100, 100, 100 a start of 150 gives frame 2, as frame 1 began before it, and a
    // start of 200 also gives 2. A start of 0 or the unset -1 gives 0.
    long long total = 0;
    long long j = 0;
    for (auto it = sizes.begin(); it != sizes.end() && total < start; ++it, ++j)
        total += *it;
    return j;
}

// End frame (exclusive): the first frame that would carry the total beyond `end`, or with `reach`
// the first whose total reaches it.
template <typename Sizes>
long long endFrame(const Sizes& sizes, long long end, bool reach)
{
    // With sizes 100, 100, 100 an end of 200 gives 2, but with reach it gives 1, because the frame
    // that lands exactly on the end is then left out. An unset end of -1 gives 0, so such an
    // annulus appears to hold no frames.
    long long total = 0;
    long long k = 0;
    for (auto it = sizes.begin(); it != sizes.end(); ++it, ++k) {
        total += *it;
        if (reach ? total >= end : total > end)
            break;
    }
    return k;
}

long long sumFrames(const FrameSizes& sizes, long long frames)
{
    // Asking for more frames than the list has simply gives the sum of them all.
    long long total = 0;
    long long i = 0;
    for (auto it = sizes.begin(); it != sizes.end() && i < frames; ++it, ++i)
        total += *it;
    return total;
}

// The size of frame `index`, which must be one of the list's.
long long frameAt(const FrameSizes& sizes, long long index)
{
    auto it = sizes.begin();
    for (long long i = 0; i < index; ++i)
        ++it;
    return *it;
}

} // namespace

PictureManager::PictureManager()
    : m_end(false, false)
{
}

PictureManager::~PictureManager() = default;

void PictureManager::clearLocked()
{
    // A thread blocked in waitEnd must not stay there once the state it waits on is gone.
    m_end.setEvent();
    m_picture.clear();
    m_videoWith.clear();
    m_videoWithout.clear();
    m_rtMetaSizes.clear();
    for (auto& sizes : m_audioSizes)
        sizes.clear();
    m_annulusMap.clear();
    m_parser.reset();
}

void PictureManager::clear()
{
    Guard guard(m_lock);
    clearLocked();
}

void PictureManager::init(MasterMetadata::NALOKQEMasterMetadataEx& metadata)
{
    Guard guard(m_lock);
    clearLocked();
    // Clearing has just set the event, so it is reset here, or waitEnd would return at once in the
    // new recording.
    m_end.resetEvent();
    m_annulusTruncated = false;
    m_annulusError = false;
    m_closing = false;
    // The disc's channel number wins unless it is 0. The cap at kAudio keeps the later loops
    // inside the per-channel arrays.
    m_channels = std::min<unsigned>(metadata.getDiscChNum() ? metadata.getDiscChNum() : metadata.getChNum(), kAudio);
    const FpsType fps = metadata.getFps();
    m_framePair = fps == FpsType::FPS_50P || fps == FpsType::FPS_5994P;
    m_closingAnnulus = 0;
    m_parser = std::make_unique<CParseMpeg>();
    m_gopBase = 0;
    m_pictures = 0;
    m_annulusCount = 0;
    m_rtMetaFrames = 0;
    m_proxyFrames = 0;
    m_videoTotal = 0;
    m_rtMetaTotal = 0;
    std::fill(std::begin(m_audioTotal), std::end(m_audioTotal), 0);
    m_videoDivisions = 0;
    m_rtMetaDivisions = 0;
    std::fill(std::begin(m_audioDivisions), std::end(m_audioDivisions), 0);
    // Annulus 0 exists from the start, so m_annulusCount is the number of the newest annulus and
    // not how many there are. A position of -1 means not yet reported.
    m_annulusMap[0] = std::vector<long long>(kPositions, -1);
    if (!m_metadata)
        m_metadata = std::make_unique<MasterMetadata::NALOKQEMasterMetadataEx>();
    *m_metadata = metadata;
    m_DurStatus = DUR_NONE;
    m_truncateFrame = 0;
    m_truncateEnd = 0;
    m_truncateOverrun = 0;
    m_annulusOverrun = 0;
    m_annulusEnd = 0;
    m_bodyLength = BodyLength();
    m_videoBodyWithoutFiller = 0;
}

bool PictureManager::isPOrI(long long index) const
{
    if (index < 0 || index >= static_cast<long long>(m_picture.size()))
        return false;
    const unsigned char kind = m_picture[static_cast<size_t>(index)].kind;
    return kind == 0 || kind == 2;
}

bool PictureManager::setPicture(const unsigned char* data, size_t size)
{
    Guard guard(m_lock);
    // A frame without data is entered as kind 0, which isPOrI accepts, so a cut may fall after any
    // such frame.
    if (!data) {
        m_picture.push_back(Picture{0});
        ++m_pictures;
        return true;
    }
    unsigned char kind = 0xFF;
    int temporalReference = 0;
    bool first = false;
    // The parser only reads the frame.
    const bool ok = m_parser && m_parser->GetPicturePointerData(const_cast<unsigned char*>(data), size, *m_metadata,
                                                                 kind, temporalReference, first);
    // Before init or after clear there is no parser, and the short circuit above then leaves the
    // metadata pointer untouched. A failed frame is not counted and stores no kind.
    if (!ok || kind == 0xFF) {
        KQE_LOG_INFO(L"CParseMpeg::GetPicturePointerData error frameNo=%u", static_cast<unsigned>(m_pictures));
        return false;
    }
    if (first)
        m_gopBase = m_pictures;
    // A temporal reference has 10 bits, so the table grows at most 1023 places past the pictures.
    const size_t index = static_cast<size_t>(m_gopBase + temporalReference);
    if (index >= m_picture.size())
        m_picture.resize(index + 1);
    m_picture[index].kind = kind;
    ++m_pictures;
    return true;
}

void PictureManager::notifyPictureDivideAllocation()
{
    Guard guard(m_lock);
    ++m_annulusCount;
    // This replaces any entry the new number already has, so it must be called before the essences
    // report where that annulus ends.
    m_annulusMap[m_annulusCount] = std::vector<long long>(kPositions, -1);
}

void PictureManager::notifyClose()
{
    Guard guard(m_lock);
    // Closing does not set the event itself. That waits until the annulus noted here is reported
    // through notifyAnnlusEnd or annlusTruncate.
    m_closing = true;
    m_closingAnnulus = m_annulusCount;
}

int PictureManager::waitEnd()
{
    // The wait happens outside m_lock, because the methods that set the event hold that lock and
    // would otherwise be blocked for good.
    m_end.lock(INFINITE);
    Guard guard(m_lock);
    // The order sets the precedence: an error hides a truncation, and a truncated annulus hides
    // one by duration or audio. 0 means that none of them happened.
    if (m_annulusError)
        return 1;
    if (m_annulusTruncated)
        return 2;
    if (m_DurStatus == DUR_TRUNCATE_END)
        return 3;
    if (m_DurStatus == AUDIO_TRUNCATE_END)
        return 4;
    return 0;
}

bool PictureManager::isAnnlusEnd()
{
    Guard guard(m_lock);
    return m_annulusTruncated || m_annulusError || m_closing;
}

bool PictureManager::isDurTruncateEnd()
{
    Guard guard(m_lock);
    return m_DurStatus == DUR_TRUNCATE_END || m_DurStatus == AUDIO_TRUNCATE_END;
}

bool PictureManager::isDurTruncateWait()
{
    Guard guard(m_lock);
    return m_DurStatus == DUR_TRUNCATE_WAIT_PAIR || m_DurStatus == DUR_TRUNCATE_WAIT_PICTURE;
}

bool PictureManager::isAudioTruncateWait()
{
    Guard guard(m_lock);
    return m_DurStatus == AUDIO_TRUNCATE_WAIT;
}

bool PictureManager::getTruncate(long long& end, long long& overrun)
{
    Guard guard(m_lock);
    // The cut of an annulus takes precedence over one by duration or audio. When neither has
    // happened, the outputs keep the caller's values.
    if (m_annulusTruncated) {
        end = m_annulusEnd;
        overrun = m_annulusOverrun;
        return true;
    }
    if (m_DurStatus == DUR_TRUNCATE_END || m_DurStatus == AUDIO_TRUNCATE_END) {
        end = m_truncateEnd;
        overrun = m_truncateOverrun;
        return true;
    }
    return false;
}

bool PictureManager::getBodyLength(BodyLength& lengths, long long& videoBody)
{
    Guard guard(m_lock);
    if (!m_annulusTruncated)
        return false;
    lengths = m_bodyLength;
    videoBody = m_videoBodyWithoutFiller;
    return true;
}

bool PictureManager::notifyDurOver(long long& drop)
{
    Guard guard(m_lock);
    drop = 0;
    const long long p = m_pictures;
    m_truncateFrame = p - 1;
    if (p <= 1) {
        KQE_LOG_INFO(L"no before frame");
        return false;
    }
    if (isPOrI(p - 2)) {
        m_DurStatus = DUR_TRUNCATE_END;
        drop = 1;
        m_truncateOverrun = 0;
        m_truncateEnd = m_truncateFrame;
        return true;
    }
    m_truncateOverrun = 1;
    if (!isPOrI(p - 1)) {
        m_DurStatus = DUR_TRUNCATE_WAIT_PICTURE;
    } else if (m_framePair) {
        m_DurStatus = DUR_TRUNCATE_WAIT_PAIR;
    } else {
        m_DurStatus = DUR_TRUNCATE_END;
        m_truncateEnd = p;
    }
    return true;
}

bool PictureManager::notifyDurAdd(long long& drop)
{
    Guard guard(m_lock);
    drop = 0;
    if (m_DurStatus == AUDIO_TRUNCATE_WAIT) {
        m_DurStatus = AUDIO_TRUNCATE_END;
    } else if (m_DurStatus == DUR_TRUNCATE_WAIT_PICTURE) {
        if (!isPOrI(m_pictures - 1)) {
            KQE_LOG_INFO(L"no PorI frame");
            return false;
        }
        m_DurStatus = DUR_TRUNCATE_END;
    } else if (m_DurStatus == DUR_TRUNCATE_WAIT_PAIR) {
        m_DurStatus = DUR_TRUNCATE_END;
    } else {
        KQE_LOG_INFO(L"interanl error m_DurStatus=%u", static_cast<unsigned>(m_DurStatus));
        return false;
    }
    // The end is taken before the overrun grows. After frame 9 went over with an overrun of 1, the
    // added picture makes the end 9 + 1 + 1 = 11 and the overrun 2.
    m_truncateEnd = m_truncateFrame + m_truncateOverrun + 1;
    ++m_truncateOverrun;
    return true;
}

bool PictureManager::notifyDurEOF(long long& drop)
{
    Guard guard(m_lock);
    // This is for input that ends while another picture is still awaited, so the cut has to move
    // back instead of forward.
    if (m_DurStatus != DUR_TRUNCATE_WAIT_PAIR && m_DurStatus != DUR_TRUNCATE_WAIT_PICTURE) {
        KQE_LOG_INFO(L"interanl error m_DurStatus=%u", static_cast<unsigned>(m_DurStatus));
        return false;
    }
    long long a = m_truncateFrame;
    bool found = false;
    // Two places are tried. With m_truncateFrame at 9, frame 7 is tested first and then frame 6,
    // with a falling to 8.
    for (int step = 0; step < 2; ++step) {
        if (a < 2) {
            m_truncateFrame = a - 1;
            KQE_LOG_INFO(L"frame too few");
            return false;
        }
        if (isPOrI(a - 2)) {
            found = true;
            break;
        }
        --a;
    }
    if (!found) {
        m_truncateFrame = a;
        KQE_LOG_INFO(L"not found PorI before terminal frame");
        return false;
    }
    long long overrun = 0;
    m_truncateFrame = a - 1;
    if (a % 2 == 0) {
        if (a <= 2) {
            KQE_LOG_INFO(L"frame too few");
            return false;
        }
        m_truncateFrame = a - 2;
        overrun = isPOrI(a - 3) ? 0 : 2;
    }
    m_DurStatus = DUR_TRUNCATE_END;
    m_truncateOverrun = overrun;
    m_truncateEnd = overrun + m_truncateFrame;
    drop = m_pictures - overrun - m_truncateFrame;
    return true;
}

bool PictureManager::notifyInvalidAudio(long long& drop)
{
    Guard guard(m_lock);
    drop = 0;
    long long overrun = 0;
    long long t = m_pictures;
    bool found = false;
    // The search steps back over at most three pictures, and t + overrun stays equal to m_pictures
    // throughout, so no picture is dropped.
    for (int step = 0; step < 3; ++step) {
        if (t - 1 < 0) {
            KQE_LOG_INFO(L"no before frame");
            return false;
        }
        if (isPOrI(t - 1)) {
            found = true;
            break;
        }
        --t;
        ++overrun;
    }
    if (!found) {
        KQE_LOG_INFO(L"not found PorI frame");
        return false;
    }
    if (m_framePair && t % 2 == 1) {
        --t;
        ++overrun;
    }
    m_truncateFrame = t;
    m_truncateOverrun = overrun;
    if (m_framePair && overrun % 2 == 1) {
        m_DurStatus = AUDIO_TRUNCATE_WAIT;
    } else {
        m_DurStatus = AUDIO_TRUNCATE_END;
        m_truncateEnd = t + overrun;
    }
    return true;
}

bool PictureManager::getPicture(long long index)
{
    Guard guard(m_lock);
    return isPOrI(index);
}

bool PictureManager::waitPHIProxy()
{
    Guard guard(m_lock);
    // Each false hands out one proxy frame and counts it, so this is no plain query. The proxy may
    // never get ahead of the real-time metadata frames, and true tells the caller to wait.
    if (m_proxyFrames < m_rtMetaFrames) {
        ++m_proxyFrames;
        return false;
    }
    return true;
}

void PictureManager::setFrameVideo(long long withFiller, long long withoutFiller)
{
    Guard guard(m_lock);
    // Both lists must grow together, because videoSizes walks them side by side and annlusTruncate
    // uses one index for both.
    m_videoWith.push_back(withFiller);
    m_videoWithout.push_back(withoutFiller);
    m_videoTotal += withFiller;
}

void PictureManager::setFrameRTMeta(long long size)
{
    Guard guard(m_lock);
    m_rtMetaSizes.push_back(size);
    m_rtMetaTotal += size;
    ++m_rtMetaFrames;
}

void PictureManager::setFrameAudio(unsigned channel, long long size)
{
    Guard guard(m_lock);
    if (channel >= static_cast<unsigned>(kAudio))
        return;
    m_audioSizes[channel].push_back(size);
    m_audioTotal[channel] += size;
}

std::vector<long long>& PictureManager::entryLocked(unsigned annulus)
{
    std::vector<long long>& entry = m_annulusMap[annulus];
    // An annulus first mentioned by an essence gets its entry here, with all positions unset.
    if (entry.empty())
        entry.assign(kPositions, -1);
    return entry;
}

void PictureManager::notifyPictureDivideAllocationVideo(long long position)
{
    Guard guard(m_lock);
    // Each essence counts its own divisions from 0, so its first report is where annulus 0 ends
    // and annulus 1 starts.
    entryLocked(static_cast<unsigned>(m_videoDivisions++))[kPosVideo] = position;
}

void PictureManager::notifyPictureDivideAllocationRTMeta(long long position)
{
    Guard guard(m_lock);
    entryLocked(static_cast<unsigned>(m_rtMetaDivisions++))[kPosRTMeta] = position;
}

void PictureManager::notifyPictureDivideAllocationAudio(long long position, unsigned channel)
{
    Guard guard(m_lock);
    if (channel >= static_cast<unsigned>(kAudio))
        return;
    entryLocked(static_cast<unsigned>(m_audioDivisions[channel]++))[kPosAudio + channel] = position;
}

void PictureManager::notifyAnnlusEnd(unsigned annulus)
{
    Guard guard(m_lock);
    if (m_closing && annulus == m_closingAnnulus)
        m_end.setEvent();
}

void PictureManager::notifyAnnlusError()
{
    Guard guard(m_lock);
    m_annulusError = true;
    m_end.setEvent();
}

bool PictureManager::annlusTruncate(unsigned annulus, TruncateBuffer& buffers)
{
    Guard guard(m_lock);
    // The closing annulus is the regular end of the recording. Its buffers stay as they are, and
    // only the waiter is released.
    if (m_closing && annulus == m_closingAnnulus) {
        m_end.setEvent();
        return true;
    }
    if (annulus > m_annulusCount) {
        KQE_LOG_INFO(L"truncate specified annlusNo=%u > annlusNo=%u", annulus, m_annulusCount);
        return false;
    }
    const std::vector<long long> endPos = entryLocked(annulus);
    // Positions and frame sizes run from the start of the recording, so an annulus starts where
    // the one before it ended, and annulus 0 starts at 0.
    const std::vector<long long> startPos =
        annulus == 0 ? std::vector<long long>(kPositions, 0) : entryLocked(annulus - 1);

    // The frames the annulus holds whole in every essence: [first, end).
    long long first = firstFrame(m_videoWith, startPos[kPosVideo]);
    long long end = endFrame(m_videoWith, endPos[kPosVideo], false);
    if (!m_rtMetaSizes.empty()) {
        // Each essence can only narrow the range. If video holds frames 10 to 19 and the metadata
        // 11 to 18, frames 11 to 18 remain.
        first = std::max(first, firstFrame(m_rtMetaSizes, startPos[kPosRTMeta]));
        end = std::min(end, endFrame(m_rtMetaSizes, endPos[kPosRTMeta], true));
    }
    for (unsigned ch = 0; ch < m_channels; ++ch) {
        if (m_audioSizes[ch].empty())
            continue;
        first = std::max(first, firstFrame(m_audioSizes[ch], startPos[kPosAudio + ch]));
        end = std::min(end, endFrame(m_audioSizes[ch], endPos[kPosAudio + ch], false));
    }
    if (end <= first) {
        KQE_LOG_INFO(L"no frame in this annlus=%u beginIdx=%lld endIdx=%lld", annulus, first, end);
        return false;
    }

    // Cut after an I or P picture among the last three frames.
    long long overrun = 0;
    long long cut = -1;
    for (long long c = end - 1; c >= end - 3; --c) {
        if (c < first) {
            KQE_LOG_INFO(L"%llu frames in this annlus=%u too littile", static_cast<unsigned long long>(end - first),
                         annulus);
            return false;
        }
        if (isPOrI(c)) {
            cut = c;
            break;
        }
    }
    if (cut < 0) {
        KQE_LOG_INFO(L"not found PorI before terminal frame annlus=%u", annulus);
        return false;
    }
    // Frames of a 50p or 59.94p clip are kept in pairs.
    if (m_framePair && cut % 2 == 0) {
        if (cut - 1 < first) {
            KQE_LOG_INFO(L"%llu frames in this annlus=%u too littile", static_cast<unsigned long long>(end - first),
                         annulus);
            return false;
        }
        if (isPOrI(cut - 1)) {
            cut -= 1;
        } else if (end - (cut - 1) >= 3) {
            cut -= 1;
            overrun = 2;
        } else {
            cut -= 3;
            if (cut < first) {
                KQE_LOG_INFO(L"%llu frames in this annlus=%u too littile",
                             static_cast<unsigned long long>(end - first), annulus);
                return false;
            }
            overrun = isPOrI(cut) ? 0 : 2;
        }
    }
    // This counts frames from the start of the recording, not of the annulus, as the sums below
    // need.
    const long long kept = cut + overrun + 1;
    BodyLength lengths;

    // Real-time metadata: zeros up to the grid.
    {
        const long long e = sumFrames(m_rtMetaSizes, kept);
        const long long start = startPos[kPosRTMeta] < 0 ? 0 : startPos[kPosRTMeta];
        const long long filler = static_cast<long long>(
            MXFWrapper::getFillerLength(static_cast<unsigned long long>(e), kRecordingUnit));
        const long long newSize = e + filler - start;
        // The buffer begins at start, so offsets in it are positions less start: data up to 100000
        // with a start of 65536 leaves 34464 bytes before the zeros. The test comes first, so that
        // nothing is written outside the buffer.
        if (e < start || newSize > buffers.rtMeta.capacity || !buffers.rtMeta.data) {
            KQE_LOG_INFO(L"RTmeta buffer %lld less than new size %lld", buffers.rtMeta.capacity, newSize);
            return false;
        }
        MXFWrapper::setFillData(buffers.rtMeta.data + (e - start), static_cast<unsigned long long>(filler));
        buffers.rtMeta.size = newSize;
        lengths.rtMeta = e + filler;
    }

    // Video: the last kept frame without its filler, then one fill item to the grid.
    long long videoBody = 0;
    {
        // With frames of 1000 bytes, 900 without filler, three kept frames give 2000 + 900 = 2900.
        // The last frame's own filler gives way to the fill item.
        const long long h = sumFrames(m_videoWith, cut + overrun) + frameAt(m_videoWithout, cut + overrun);
        const long long start = startPos[kPosVideo] < 0 ? 0 : startPos[kPosVideo];
        const long long filler = static_cast<long long>(
            MXFWrapper::getFillerLength(static_cast<unsigned long long>(h), kRecordingUnit));
        const long long newSize = h + filler - start;
        if (h < start || newSize > buffers.video.capacity || !buffers.video.data) {
            KQE_LOG_INFO(L"Video buffer %lld less than new size %lld", buffers.video.capacity, newSize);
            return false;
        }
        if (MXFWrapper::setFiller(static_cast<unsigned long long>(filler), buffers.video.data + (h - start)) != 0)
            return false;
        buffers.video.size = newSize;
        lengths.video = h + filler;
        videoBody = h;
    }

    // Audio: exactly the samples of the kept frames, short data completed by repeating the last
    // sample, then one fill item to the grid.
    const FpsType fps = m_metadata->getFps();
    const long long bytesPerSample = static_cast<long long>(m_metadata->getQuantizationBits() / 8);
    for (unsigned ch = 0; ch < m_channels; ++ch) {
        TruncateBuffer::Entry& buffer = buffers.audio[ch];
        const long long y = sumFrames(m_audioSizes[ch], kept);
        const long long start = startPos[kPosAudio + ch] < 0 ? 0 : startPos[kPosAudio + ch];
        const long long expected = static_cast<long long>(
            ConvertFunc::Cnv_FpsType_AudioSampleNum(fps, static_cast<unsigned long long>(kept))) * bytesPerSample;
        // Both totals run from the start of the recording, so the difference is what this buffer
        // must hold.
        const long long newData = expected - start;
        if (y < expected) {
            KQE_LOG_DEBUG(L"ch=%u AudioDataSize=%llu < %llu", ch, static_cast<unsigned long long>(y),
                          static_cast<unsigned long long>(expected));
            if (newData > buffer.capacity || !buffer.data || y < start) {
                KQE_LOG_INFO(L"Audio[%u] buffer %lld less than new size %lld", ch, buffer.capacity, newData);
                return false;
            }
            // Each byte is copied from one sample earlier, three bytes back at 24 bits, so the
            // last sample repeats itself. Where the buffer has no earlier sample, zeros are used.
            for (long long at = y - start; at < newData; ++at)
                buffer.data[at] = (bytesPerSample > 0 && at - bytesPerSample >= 0) ? buffer.data[at - bytesPerSample]
                                                                                    : 0;
        } else if (y > expected) {
            // Surplus samples need no removal, since the fill item starts at newData and the size
            // set below leaves out the rest.
            KQE_LOG_DEBUG(L"ch=%u AudioDataSize=%llu > %llu", ch, static_cast<unsigned long long>(y),
                          static_cast<unsigned long long>(expected));
        }
        const long long filler = static_cast<long long>(
            MXFWrapper::getFillerLength(static_cast<unsigned long long>(expected), kRecordingUnit));
        if (newData < 0 || newData + filler > buffer.capacity || !buffer.data) {
            KQE_LOG_INFO(L"Audio[%u] buffer %lld less than new size %lld", ch, buffer.capacity, newData + filler);
            return false;
        }
        if (MXFWrapper::setFiller(static_cast<unsigned long long>(filler), buffer.data + newData) != 0)
            return false;
        buffer.size = newData + filler;
        lengths.audio[ch] = expected + filler;
    }

    // Frames in the last annulus, counted in pairs at 50p and 59.94p.
    long long n = kept;
    long long perAnnulus = ConvertFunc::Cnv_FpsType_1AnnuFrameNum(fps);
    if (m_framePair) {
        n /= 2;
        perAnnulus /= 2;
    }
    if (perAnnulus > 0 && buffers.proxy.data && buffers.proxy.capacity >= kProxyCountOffset + 4) {
        // A full last annulus counts as full and not as 0: at 60 frames per annulus, 130 kept
        // frames give 10 and 120 give 60.
        const long long last = n % perAnnulus == 0 ? perAnnulus : n % perAnnulus;
        MXFWrapperImpl::setNum(buffers.proxy.data + kProxyCountOffset, static_cast<unsigned long long>(last), 4);
    }

    // The results are stored only after every essence has succeeded, so a failure leaves
    // m_annulusTruncated unset, although buffers handled before it are already padded.
    m_annulusOverrun = overrun;
    m_annulusEnd = kept;
    // Annulus 0 ends at 524288 and annulus 2 at 1572864.
    lengths.annulusEnd = static_cast<long long>(annulus + 1) * kAnnulusEndUnit;
    m_bodyLength = lengths;
    m_videoBodyWithoutFiller = videoBody;
    m_annulusTruncated = true;
    m_end.setEvent();
    return true;
}

std::int32_t PictureManager::durStatus()
{
    Guard guard(m_lock);
    return m_DurStatus;
}

long long PictureManager::pictureCount()
{
    Guard guard(m_lock);
    // This counts the pictures accepted so far. The table from pictures can be longer, as a
    // temporal reference may file a picture ahead of ones still to come.
    return m_pictures;
}

unsigned PictureManager::annulusCount()
{
    Guard guard(m_lock);
    return m_annulusCount;
}

std::vector<PictureManager::Picture> PictureManager::pictures()
{
    Guard guard(m_lock);
    return m_picture;
}

std::vector<long long> PictureManager::annulusPositions(unsigned annulus)
{
    Guard guard(m_lock);
    // Looking up with find avoids creating an entry for an unknown annulus, which gives an empty
    // list instead.
    auto it = m_annulusMap.find(annulus);
    return it == m_annulusMap.end() ? std::vector<long long>() : it->second;
}

std::vector<std::pair<long long, long long>> PictureManager::videoSizes()
{
    Guard guard(m_lock);
    std::vector<std::pair<long long, long long>> sizes;
    sizes.reserve(m_videoWith.size());
    auto with = m_videoWith.begin();
    for (auto without = m_videoWithout.begin(); without != m_videoWithout.end(); ++without, ++with)
        sizes.emplace_back(*without, *with);
    return sizes;
}
