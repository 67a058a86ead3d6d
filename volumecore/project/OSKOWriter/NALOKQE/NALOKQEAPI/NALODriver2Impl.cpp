/*
 * Records one clip: edit units are pulled from the source, held in a queue, written as video,
 * audio and real-time metadata streams, and completed by the metadata files and the final folder
 * name. The first write() runs setUp; later calls carry on with the same writers until the source
 * ends and completeClip drains the queue. Units wait in the queue so that a truncation can still
 * take back the newest ones. The master metadata is shared by these steps and changes on the way,
 * for example when a truncation shortens the duration. A failure after the clip folder exists
 * leads to a volume repair.
 */
#include "NALOKQEAPI/NALODriver2Impl.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>

#include <AnnulusFileIO/AnnulusWriteManager.h>
#include <AnnulusFileIO/USBManager.h>
#include <AnnulusStreamIO/AudioAnnulusStreamWriter.h>
#include <AnnulusStreamIO/D10VideoAnnulusStreamWriter.h>
#include <AnnulusStreamIO/DVVideoAnnulusStreamWriter.h>
#include <AnnulusStreamIO/HDVideoAnnulusStreamWriter.h>
#include <AnnulusStreamIO/RTMetaAnnulusStreamWriter.h>
#include <AnnulusStreamIO/ZorvVideoAnnulusStreamWriter.h>
#include <HdrFtrMod/HdrFtrGlue.h>
#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/ConvertFunc.h>
#include <NALOKQE/FileNameDecorator.h>
#include <NALOKQE/IndexFile.h>
#include <NALOKQE/PictureManager.h>
#include <NALOKQE/RecordingContext.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQE/VolumeSettings.h>
#include <NALOKQE/WriterUtil.h>
#include <NRTFileIO/AliasStreamWriter.h>
#include <NRTFileIO/ClipInfoStreamWriter.h>
#include <NRTFileIO/ClipNRTMetaStreamWriter.h>
#include <NRTFileIO/DiscInfoStreamWriter.h>
#include <NRTFileIO/GeneralMetaStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <NRTFileIO/PicturePointerStreamWriter.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>
#include <VolumeManager/CalcRecordableFrame.h>
#include <VolumeManager/VolumeManagerImpl.h>
#include <VolumeManager/VolumeManagerResult.h>
#include <metalib/meta_time.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>

#include "../Common/CommonLog.h"

// Hands on the function and line of the failing check. It needs the driver's fail in scope, so the
// nested TimeCodeConverter calls throwNALODriver2Exception directly.
#define DRIVER_FAIL(text, result) fail((text), (result), __PRETTY_FUNCTION__, __LINE__)

using MasterMetadata::NALOKQEMasterMetadataEx;
using tamo::vantrel::VNTErrorCache;

namespace {

constexpr KQE_RESULT KQE_DRV_LAST_CLIP_ID = 0x89000001;
constexpr KQE_RESULT KQE_DRV_CLIP_FOLDER = 0x89000002;
constexpr KQE_RESULT KQE_DRV_FORMAT_CHECK = 0x89000003;
constexpr KQE_RESULT KQE_DRV_INTERMINGLE = 0x89000004;
constexpr KQE_RESULT KQE_DRV_UNKNOWN_VIDEO = 0x89000005;
constexpr KQE_RESULT KQE_DRV_MAX_RECORDABLE = 0x89000006;
constexpr KQE_RESULT KQE_DRV_DISC_FULL = 0x89000007;
constexpr KQE_RESULT KQE_DRV_UNKNOWN_RESULT = 0x89000008;
constexpr KQE_RESULT KQE_DRV_UMID_EXISTS = 0x89000009;
constexpr KQE_RESULT KQE_DRV_ODD_DURATION = 0x8900000A;
constexpr KQE_RESULT KQE_DRV_PROVIDER = 0x8900000B;
constexpr KQE_RESULT KQE_DRV_STD_EXCEPTION = 0x8900000D;
constexpr KQE_RESULT KQE_DRV_UNKNOWN_EXCEPTION = 0x8900000E;
constexpr KQE_RESULT KQE_DRV_TOO_SHORT = 0x8900000F;
constexpr KQE_RESULT KQE_DRV_UNKNOWN_FPS = 0x89000010;
constexpr KQE_RESULT KQE_DRV_TC_NOT_SETUP = 0x89000012;
constexpr KQE_RESULT KQE_DRV_MARK_DIRTY = 0x89000014;
constexpr KQE_RESULT KQE_DRV_MEHF_UPDATE = 0x89000015;
constexpr KQE_RESULT KQE_DRV_DISC_READ = 0x87000025;
constexpr KQE_RESULT KQE_DRV_PICTURE_MANAGER = 0x85000004;
constexpr KQE_RESULT KQE_DRV_ODD_OVERRUN = 0x86000101;

constexpr unsigned kMaxDiscChannels = 8;
constexpr unsigned char kAudioFill = 0xD5;
// A declared duration with this value is treated like none at all: setUp skips the duration check
// for it.
constexpr std::uint32_t kUnknownDuration = 0xFFFFFFFFu;
// A write-once medium with no more blocks than this left counts as full.
constexpr long long kRMediaFullBlocks = 0x7FFFF;
// The status by which loadPreviousClipEnd picks the end entries out of the time-code change table.
constexpr std::int32_t kLtcStatusEnd = 3;

// UTF-8 of a path; empty when it has none.
std::string driverNarrowPath(const std::wstring& path)
{
    // A path that cannot be converted becomes an empty string, which createClipFolder reports as a
    // failure without calling mkdir.
    try {
        return xercesc_x::w2c(path.c_str());
    } catch (...) {
        return std::string();
    }
}

// Fixed channel-status data of a disc channel by the audio mode of its pair.
constexpr unsigned char kChannelStatusA[24] = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x18, 0x85};
constexpr unsigned char kChannelStatusB[24] = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x18, 0x87};

// True for the two rates at which a pair of pictures shares one time-code frame. Durations and
// overruns must be even there, and the time-code counter is halved before conversion.
bool isHalfRate(FpsType fps) { return fps == FpsType::FPS_50P || fps == FpsType::FPS_5994P; }

// Byte 0 becomes the lowest byte of the word: 01 02 03 04 give 0x04030201.
std::uint32_t packTimecode(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool isZero(const unsigned char* bytes, std::size_t size)
{
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

const unsigned char* bytesOf(const NALOSourceBufferPtr& buffer)
{
    return buffer ? static_cast<const unsigned char*>(buffer->get()) : nullptr;
}

std::uint64_t sizeOf(const NALOSourceBufferPtr& buffer) { return buffer ? buffer->size() : 0; }

// A copy of the first `keep` bytes of data (zero-padded when keep is longer) followed by `extra` bytes
// of extension.
std::unique_ptr<unsigned char[]> copyPrefix(const unsigned char* data, std::uint64_t size, std::uint64_t total)
{
    // At least one byte is allocated, even for a total of 0. The callers below fill the bytes from
    // size onward themselves.
    std::unique_ptr<unsigned char[]> out(new unsigned char[total > 0 ? total : 1]);
    const std::uint64_t keep = std::min(size, total);
    // With nothing to keep the copy is skipped, because data may then be null.
    if (keep > 0)
        std::memcpy(out.get(), data, keep);
    return out;
}

} // namespace

// The code is kept as a number and also put into the text in lower-case hex, so 0x8900000A ends
// the message as "result=0x8900000a". The repair status is not set here; write() adds it later.
void throwNALODriver2Exception(const char* text, KQE_RESULT result, const wchar_t* file, const char* function,
                               int line)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(result));
    throw NALODriver2Exception(std::string(text) + " : result=0x" + hex, result, file, function, line);
}

void NALODriver2Impl::fail(const char* text, KQE_RESULT result, const char* function, int line)
{
    throwNALODriver2Exception(text, result, KQE_WIDEN(__FILE__), function, line);
}

// ---- TimeCodeConverter ----

void NALODriver2Impl::TimeCodeConverter::setup(FpsType fps, bool dropFrame)
{
    // The mode selects the counting rule for both conversions: 1 or 2 in the 59.94 family, the
    // latter with drop frame, 0 in the 50 family and 3 for 23.98. dropFrame has no effect outside
    // the 59.94 family. An unknown rate throws before m_setup is set.
    switch (static_cast<std::int32_t>(ConvertFunc::Cnv_FpsType_ProxFpsType(fps))) {
    case Prox_FpsType::FAMILY_5994:
        m_mode = dropFrame ? 2 : 1;
        break;
    case Prox_FpsType::FAMILY_50:
        m_mode = 0;
        break;
    case Prox_FpsType::FAMILY_2398:
        m_mode = 3;
        break;
    default:
        VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_TIMECODECONVERTER_UNKNOWN_FPSTYPE);
        throwNALODriver2Exception("unknown fps", KQE_DRV_UNKNOWN_FPS, KQE_WIDEN(__FILE__), __PRETTY_FUNCTION__,
                                  __LINE__);
    }
    m_setup = true;
}

// The mask leaves only the time digits, so flag bits such as drop frame do not disturb the
// conversion. Without an earlier setup the method throws instead of counting with an undecided
// mode.
long NALODriver2Impl::TimeCodeConverter::time2frame(const unsigned char* timecode) const
{
    if (!m_setup)
        throwNALODriver2Exception("TimeCodeConverter is not setup", KQE_DRV_TC_NOT_SETUP, KQE_WIDEN(__FILE__),
                                  __PRETTY_FUNCTION__, __LINE__);
    return metaCnvBcdToBinWithFrame(m_mode, packTimecode(timecode) & SMPTE12MTimecode::TIME_DIGITS_MASK);
}

// The way back from time2frame under the same mode. calcRegenTimeCode masks the digits it returns
// and puts the flag bits in itself.
std::uint32_t NALODriver2Impl::TimeCodeConverter::frame2time(long frames) const
{
    if (!m_setup)
        throwNALODriver2Exception("TimeCodeConverter is not setup", KQE_DRV_TC_NOT_SETUP, KQE_WIDEN(__FILE__),
                                  __PRETTY_FUNCTION__, __LINE__);
    return metaCnvBinToBcdWithFrame(m_mode, static_cast<std::int32_t>(frames));
}

// ---- NewAudioBuffer ----

NALODriver2Impl::NewAudioBuffer::NewAudioBuffer(const NALOSourceBuffer* source, std::uint64_t extra,
                                                unsigned char fill)
{
    // A null source counts as empty, so the buffer then consists of fill bytes alone.
    // adjustAudioSize lengthens sound elements this way: 5000 bytes with an extra of 760 become
    // 5760, the last 760 holding the fill value.
    const std::uint64_t size = source ? source->size() : 0;
    m_size = size + extra;
    m_data = copyPrefix(source ? static_cast<const unsigned char*>(source->get()) : nullptr, size, m_size);
    std::memset(m_data.get() + size, fill, extra);
}

// Lengthens the sound by repeating its last sample of unit bytes: with a unit of 3 and an extra of
// 6 the sample is copied twice, and an extra that is no multiple ends in a partial copy. When the
// source does not hold one whole sample, zeros are added instead.
NALODriver2Impl::NewAudioBuffer::NewAudioBuffer(const NALOSourceBuffer& source, std::uint64_t extra, unsigned unit)
{
    const std::uint64_t size = source.size();
    const unsigned char* bytes = static_cast<const unsigned char*>(source.get());
    m_size = size + extra;
    m_data = copyPrefix(bytes, size, m_size);
    unsigned char* out = m_data.get() + size;
    if (unit == 0 || size < unit) {
        std::memset(out, 0, extra);
        return;
    }
    const unsigned char* sample = bytes + size - unit;
    for (std::uint64_t done = 0; done < extra;) {
        const std::uint64_t n = std::min<std::uint64_t>(unit, extra - done);
        std::memcpy(out + done, sample, n);
        done += n;
    }
}

NALODriver2Impl::NewAudioBuffer::NewAudioBuffer(const NALOSourceBuffer& source, std::uint64_t cut)
{
    const std::uint64_t size = source.size();
    // The minimum keeps the unsigned subtraction from wrapping: cutting 10 bytes from 6 leaves a
    // size of 0.
    m_size = size - std::min(cut, size);
    m_data = copyPrefix(static_cast<const unsigned char*>(source.get()), size, m_size);
}

NALODriver2Impl::NewAudioBuffer::~NewAudioBuffer() = default;

// ---- construction ----

NALODriver2Impl::NALODriver2Impl(std::shared_ptr<NALOSource2> source, std::shared_ptr<NALOClipTarget> clip)
    : m_source(std::move(source)),
      m_clip(std::move(clip)),
      m_masterMetadata(std::make_unique<NALOKQEMasterMetadataEx>()),
      m_event(false, false)
{
    // The index and last clip of a volume with an unsettled update may be half-changed: nothing is
    // taken from them, and the set-up refuses the recording.
    m_unsettledUpdate = VolumeManagerImpl::updateRefusal(m_clip->getKestoRootPath());
    ClipTableInfo table(m_clip->getKestoPath().c_str());
    // With an unsettled update data stays null, which skips both the count of existing clips and
    // the previous clip id.
    Index::IndexData* data = m_unsettledUpdate == 0 ? table.getIndexData() : nullptr;
    if (data != nullptr) {
        // The total is kept in 50p or 59.94p frames, so clips at other rates count double: 100
        // frames at 50p and 100 at 25p add up to 300. setUp converts the sum to the rate of the
        // new clip.
        for (const Index::Clip& listed : data->clipTable.clip) {
            const long long dur = static_cast<long long>(listed.dur);
            m_totalExistingClipDuration += isHalfRate(listed.fps) ? dur : dur * 2;
        }
        // The clip listed last is taken as the one before this recording; setUpVolume reads its
        // end time code.
        if (!data->clipTable.clip.empty())
            m_previousClipId = data->clipTable.clip.back().clipId;
    }
    m_event.resetEvent();
}

// Puts together the eight bytes from which regenerated time codes continue: the time digits come
// from the change table, the top bits of bytes 1 to 3 and all of bytes 4 to 7 from the typical
// user bits. Whatever fails is logged with its own code and thrown as INDEX_FOLDERS_DIFFER.
void NALODriver2Impl::loadPreviousClipEnd(const std::wstring& clipId)
{
    // A last clip whose M01.XML does not give its time code is what the check finds the index and
    // the folders disagreeing on: refused with its code, before anything changes.
    const char* const unreadable = "the last clip's M01.XML does not load, as the volume check reports";
    ClipNRTMetaStreamWriter nrtMeta;
    if (const KQE_RESULT result = nrtMeta.load(m_clip->getBasePath() + clipId + L"/", clipId)) {
        KQE_LOG_ERROR(L"ClipNRTMetaStreamWriter::load error result=0x%08X", result);
        DRIVER_FAIL(unreadable, VolumeManagerResult::INDEX_FOLDERS_DIFFER);
    }
    std::vector<ClipNRTMeta::LtcChangeTable> changes;
    if (const KQE_RESULT result = nrtMeta.getLtcChangeTable(changes)) {
        KQE_LOG_ERROR(L"ClipNRTMetaStreamWriter::getLtcChangeTable error result=0x%08X", result);
        DRIVER_FAIL(unreadable, VolumeManagerResult::INDEX_FOLDERS_DIFFER);
    }
    // Cleared first, so a table without an end entry leaves the digits at zero. With several end
    // entries the last one wins.
    std::memset(m_prevEndTimecode, 0, sizeof m_prevEndTimecode);
    for (const ClipNRTMeta::LtcChangeTable& change : changes)
        if (change.status == kLtcStatusEnd)
            std::memcpy(m_prevEndTimecode, change.value, sizeof change.value);
    ClipNRTMeta::TypicalUbit ubit;
    if (const KQE_RESULT result = nrtMeta.getTypicalUbit(ubit)) {
        KQE_LOG_ERROR(L"ClipNRTMetaStreamWriter::getTypicalUbit error result=0x%08X", result);
        DRIVER_FAIL(unreadable, VolumeManagerResult::INDEX_FOLDERS_DIFFER);
    }
    // Bits 15, 23 and 31 of the user bits are the top bits of time-code bytes 1 to 3.
    for (int byte = 1; byte <= 3; ++byte)
        m_prevEndTimecode[byte] =
            static_cast<unsigned char>((m_prevEndTimecode[byte] & 0x7F) | (ubit.value[byte] & 0x80));
    std::memcpy(m_prevEndTimecode + 4, ubit.value + 4, 4);
}

// Releases the writers before the volume handle is closed. No repair runs here: a clip folder that
// is still unfinished is dealt with by write() when it fails, or by checkRepair, which has to be
// called while the driver exists.
NALODriver2Impl::~NALODriver2Impl()
{
    deleteAnnulusWriter();
    if (m_volumeHandleOpen)
        m_clip->closeVolumeHandle();
    IndexFile::clear();
    MetalibDumpFree();
}

// ---- passes ----

void NALODriver2Impl::write()
{
    // The inner try turns foreign exceptions into NALODriver2Exception. The outer one catches by
    // reference, so the repair status is added to the same object that is rethrown. A repair runs
    // only if the clip folder was made; a refusal before that is passed on without one.
    try {
        try {
            writeImpl();
        } catch (const NALODriver2Exception&) {
            throw;
        } catch (const std::exception& e) {
            throwNALODriver2Exception((std::string("NALODriver2Impl::write() exception:") + e.what()).c_str(),
                                      KQE_DRV_STD_EXCEPTION, KQE_WIDEN(__FILE__), __PRETTY_FUNCTION__, __LINE__);
        } catch (...) {
            throwNALODriver2Exception("unknown exception", KQE_DRV_UNKNOWN_EXCEPTION, KQE_WIDEN(__FILE__),
                                      __PRETTY_FUNCTION__, __LINE__);
        }
    } catch (NALODriver2Exception& e) {
        if (m_clipFolderCreated)
            e.m_repairStatus = repairVolumeImpl();
        throw;
    }
}

// One pass over the source. Result 1 brings a unit, 2 ends the pass with the writers left open so
// that the next write() continues, and 0 completes the clip. If setUp throws before it clears
// m_setUpPending, a further write() starts the set-up over.
void NALODriver2Impl::writeImpl()
{
    m_source->getIsPHI();
    if (m_setUpPending)
        setUp();
    else if (!m_rtMetaWriter)
        return; // the clip was completed (or its completion failed): nothing is left to feed
    for (;;) {
        const int result = m_source->nextEditUnit();
        switch (result) {
        case 1:
            handleUnit();
            break;
        case 2:
            return;
        case 0:
            completeClip();
            return;
        default:
            DRIVER_FAIL("unknown result : NALOSource2::nextEditUnit() ", KQE_DRV_UNKNOWN_RESULT);
        }
    }
}

// The steps depend on each other: the volume work names the folder that the write manager is
// given, the manager must exist before the stream writers, and the format check yields the disc
// channel count that both the writers and the size calculation use. m_setUpPending is cleared once
// the frame limits are known.
void NALODriver2Impl::setUp()
{
    deleteAnnulusWriter(); // what a set-up that failed before left
    *m_masterMetadata = m_source->getMasterMetadata();
    NALOKQEMasterMetadataEx& mm = *m_masterMetadata;
    m_videoType = ConvertFunc::Cnv_VideoCodecType_VideoType(mm.getType());
    if (m_videoType == VIDEOTYPE_NONE) {
        VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_UNKNOWN_VIDEOTYPE);
        DRIVER_FAIL("unknown MasterMetadata::video::type", KQE_DRV_UNKNOWN_VIDEO);
    }

    ClipTableInfo clipTable(m_clip->getKestoPath().c_str());
    setUpVolume();
    createAnnulusWriteManager(clipTable);

    const unsigned char* created = mm.getHeaderMehfInfo().creation_date;
    MXFTimestamp creation;
    // The year is stored high byte first: 0x07 and 0xE8 give 2024.
    creation.year = static_cast<std::int16_t>(created[0] << 8 | created[1]);
    creation.month = created[2];
    creation.day = created[3];
    creation.hour = created[4];
    creation.minute = created[5];
    creation.second = created[6];
    creation.quarterMilliseconds = created[7];
    mm.setCreationDate(creation);
    mm.setModifiedDate(Util::TimeNow::get());

    ClipTableInfo::FormatCheckArgument argument{mm.getType(), mm.getQuantizationBits(), mm.getChNum(), mm.getFps()};
    unsigned discChannels = 0;
    // The first value tells whether the check could be made, the second whether the format may
    // join the volume. discChannels is filled by the same call and can differ from the channel
    // count of the source.
    const TableInfoBase::Result checked = ClipTableInfo::formatCheck(argument, discChannels);
    if (!checked.first) {
        VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_FORMATCHECK);
        DRIVER_FAIL("ClipTableInfo::formatCheck error", KQE_DRV_FORMAT_CHECK);
    }
    if (!checked.second) {
        VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_FORMATCHECK);
        DRIVER_FAIL("format can not intermingle", KQE_DRV_INTERMINGLE);
    }
    // The mixing rules admit at most eight channels; anything else is refused like a mix.
    if (discChannels > kMaxDiscChannels || mm.getChNum() > kMaxDiscChannels) {
        VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_FORMATCHECK);
        DRIVER_FAIL("format can not intermingle", KQE_DRV_INTERMINGLE);
    }

    mm.setDiscChNum(discChannels);
    mm.setDiscAudioSamplingRate(mm.getAudioSamplingRate());
    mm.setDiscQuantizationBits(mm.getQuantizationBits());
    // Two neighbouring channels share one audio mode: c of 4 and 5 both ask for pair 2.
    for (unsigned c = 0; c < discChannels; ++c)
        mm.setDiscFixedChannelStatusData(mm.getAudioMode(static_cast<int>(c / 2)) == 1 ? kChannelStatusA : kChannelStatusB,
                                         static_cast<int>(c));

    if (m_videoType == VIDEOTYPE_AVC && !mm.getRecordZorv()) {
        KQE_LOG_INFO(L"videotype=Zorv RecordZorv=OFF");
        DRIVER_FAIL("format can not intermingle", KQE_DRV_INTERMINGLE);
    }

    // A duration that is zero, negative or marked unknown passes unchecked here; completeClip
    // checks the recorded duration at the end.
    const long long declared = mm.getDuration();
    if (declared > 0 && declared != kUnknownDuration)
        checkDuration(declared);

    // The terminator is set by hand, because wcsncpy writes none when the id fills all five
    // characters.
    std::wcsncpy(mm.clipId, m_targetId.c_str(), 5);
    mm.clipId[5] = L'\0';

    createStreamWriters();

    CalcRecordableFrame calc(m_clip->getKestoPath());
    CalcRecordableFrame::CodecSpecificInfo info;
    info.video = mm.getType();
    info.fps = mm.getFps();
    info.quantizationBits = mm.getQuantizationBits();
    info.channels = discChannels;
    CalcRecordableFrame::CalculateDiscParameter disc;
    if (const KQE_RESULT result = calc.getCalculateDiscParameter(&info, clipTable.checkClipType(),
                                                                 m_videoType == VIDEOTYPE_AVC, disc)) {
        VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_CRF_GETCALCULATEPARAMETER);
        DRIVER_FAIL("CalcRecordableFrame::getCalculateParameter error", result);
    }
    // The recording keeps the margin its recordable frames are counted with.
    m_writeManager->setDiscMarginBlocks(disc.marginSize);
    const std::optional<CalcRecordableFrame::MaxDur> max =
        CalcRecordableFrame::getMaxRecordableFrame(m_clip->getKestoPath(), mm.getFps());
    if (!max) {
        VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_CRF_GETMAXRECORDABLEFRAME);
        DRIVER_FAIL("CalcRecordableFrame::getMaxRecordableFrame error", KQE_DRV_MAX_RECORDABLE);
    }

    // Brings the total into frames of the new clip before it is subtracted from the volume limit:
    // at 25p a total of 300 becomes 150, while at 50p it stays 300.
    if (!isHalfRate(mm.getFps()))
        m_totalExistingClipDuration /= 2;
    const long long remain = max->volume - m_totalExistingClipDuration;
    KQE_LOG_DEBUG(L"m_volumeMax=%lld m_totalExistingClipDuration=%lld remainDur=%lld", max->volume,
                  m_totalExistingClipDuration, remain);
    // The tightest limit wins. With 10000 frames for the volume, 4000 already used and 5000 for
    // one clip, remain is 6000 and the result 5000; on a volume, an average of 4500 lowers it to
    // 4500. checkDurationOver compares the clip with this value as units arrive.
    m_remainRecordableFrames = std::min(remain, max->clip);
    if (onVolume()) {
        // The free space less the disc margin bounds the clip as well.
        long long average = 0;
        try {
            average = calc.get1ClipAverage(clipTable.checkClipType());
        } catch (...) {
            DRIVER_FAIL("CalcRecordableFrame::get1ClipAverage error", KQE_DRV_DISC_READ);
        }
        m_remainRecordableFrames = std::min(m_remainRecordableFrames, average);
    }

    // One byte count per source channel, not per disc channel; frame adds to them and evens them
    // out at the last unit.
    m_audioTotals.assign(mm.getChNum(), 0);
    m_setUpPending = false;
    pictureManager().init(mm);
}

// Goes from reading to changing. Clip status, refusal and the previous end time code come first,
// then the volume handle, the space reservation, the full-disc test and the dirty mark, and after
// these DISCMETA.XML and the clip folder. When the target is not a volume nothing is done, so no
// folder is made, renamed or repaired.
void NALODriver2Impl::setUpVolume()
{
    if (!onVolume())
        return;
    if (const KQE_RESULT status = m_clip->good())
        DRIVER_FAIL("OClip.good() error", status);
    // No recording starts over an unsettled update, found now or when the driver was made, nor on a
    // volume the check refuses or whose disc driver does not answer: the refusal of every writer.
    if (m_unsettledUpdate == 0)
        m_unsettledUpdate = VolumeManagerImpl::writerRefusal(m_clip->getKestoRootPath());
    if (m_unsettledUpdate != 0)
        DRIVER_FAIL(m_unsettledUpdate == VolumeManagerResult::INTERRUPTED ? "an interrupted update is pending on the volume"
                    : m_unsettledUpdate == RvfsCtrlVolume::kOpenFailed    ? "the disc driver does not answer for the volume"
                                                                          : "the volume check refuses the volume",
                    m_unsettledUpdate);
    if (!m_previousClipId.empty())
        loadPreviousClipEnd(m_previousClipId);
    // A repeated set-up finds the handle open from the time before and keeps it; the destructor
    // closes it.
    if (!m_volumeHandleOpen)
        m_volumeHandleOpen = m_clip->openVolumeHandle();
    if (const KQE_RESULT result = m_clip->checkRvfsFreeSpaceAndReserve())
        DRIVER_FAIL("OBase::checkRvfsFreeSpaceAndReserve error", result);
    preCheckRMedia();
    // The first change: a DISCMETA.XML that does not load (or none) is written new before it.
    if (const KQE_RESULT result = VolumeManagerImpl::writeNewDiscMeta(m_clip->getKestoRootPath()))
        DRIVER_FAIL("DISCMETA.XML could not be written new", result);
    createClipFolder();
}

// Refuses the recording when 0x7FFFF blocks, which is 524287, or fewer remain; 524288 pass. The
// dirty mark follows this test, so a disc refused as full is not marked, and it comes before the
// first folder is made.
void NALODriver2Impl::preCheckRMedia()
{
    auto volume = std::make_shared<AnnulusFileIO::RVFSVolume>();
    volume->openVolume(driverNarrowPath(m_clip->getKestoRootPath()).c_str());
    const std::shared_ptr<AnnulusFileIO::USBManager> manager =
        AnnulusFileIO::USBManager::factory(volume, AnnulusFileIO::USBManager::MODE_CLIP);
    if (manager->getRemainingSize() <= kRMediaFullBlocks)
        DRIVER_FAIL("Disc Full", KQE_DRV_DISC_FULL);
    if (!volume->markVolumeDirty(0))
        DRIVER_FAIL("RVFSCTL_MARK_VOLUME_DIRTY error", KQE_DRV_MARK_DIRTY);
}

// The clip is built under a temporary folder name, which moveClipFolder derives again for the
// rename. m_clipFolderCreated turns true only after mkdir has succeeded; from then on a failure in
// write() causes a repair.
void NALODriver2Impl::createClipFolder()
{
    m_clip->setTargetFolderName(FileNameDecorator::toNewTempName(m_clip->getTargetId(), std::wstring()));
    std::string folder = driverNarrowPath(m_clip->getTargetFolderPath());
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    if (!folder.empty())
        volumeUpdateStep();
    if (folder.empty() || ::mkdir(folder.c_str(), 0777) != 0) {
        KQE_LOG_INFO(L"mkdir error errno=%d", errno);
        DRIVER_FAIL("createClipFolder error", KQE_DRV_CLIP_FOLDER);
    }
    m_clipFolderCreated = true;
}

// Both paths are put together without a trailing slash. After the rename the target folder name is
// changed as well, so that paths taken from m_clip lead to the final folder.
void NALODriver2Impl::moveClipFolder()
{
    const std::wstring id = m_clip->getTargetId();
    const std::wstring from = m_clip->getBasePath() + FileNameDecorator::toNewTempName(id, std::wstring());
    const std::wstring to = m_clip->getBasePath() + id;
    if (!MoveFileW(from.c_str(), to.c_str()))
        DRIVER_FAIL("MoveFile error", KQE_DRV_CLIP_FOLDER);
    m_clip->setTargetFolderName(id);
}

// Has to run after setUpVolume, because the folder path it passes on carries the temporary name
// given there. A manager whose set-up failed is dropped before the throw, so that
// deleteAnnulusWriter does not call destroyWriter on it.
void NALODriver2Impl::createAnnulusWriteManager(ClipTableInfo& clipTable)
{
    m_writeManager = std::make_unique<AnnulusWriteManager>();
    m_targetId = m_clip->getTargetId();
    m_basePath = m_clip->getBasePath();
    const std::pair<bool, std::wstring> last = clipTable.getLastClipId();
    if (!last.first) {
        m_writeManager.reset();
        DRIVER_FAIL("ClipTableInfo::getLastClipId error", KQE_DRV_LAST_CLIP_ID);
    }
    m_lastClipId = last.second;

    const std::wstring folder = onVolume() ? m_clip->getTargetFolderPath() : std::wstring();
    // The parameter borrows raw pointers: folder lives until this method returns, and the other
    // strings are members. When there is no last clip, a null pointer is passed rather than an
    // empty string.
    AnnulusWriteParameter parameter;
    parameter.folderPath = folder.c_str();
    parameter.basePath = m_basePath.c_str();
    parameter.targetId = m_targetId.c_str();
    parameter.lastClipId = m_lastClipId.empty() ? nullptr : m_lastClipId.c_str();
    AnnulusFileIO::USBManager::getDefaultParam(parameter.usbParam, AnnulusFileIO::USBManager::MODE_CLIP,
                                               clipTable.checkClipType(), m_videoType == VIDEOTYPE_AVC);
    if (const KQE_RESULT result = m_writeManager->create(parameter)) {
        m_writeManager.reset();
        DRIVER_FAIL("AnnulusWriteManager::create error", result);
    }
}

// Chooses the video writer by codec, with AVC in the default branch, and adds one audio writer per
// disc channel, numbered from 1. All of them refer to the same write manager, which must outlive
// them, and are created with the same mutex. A repeated set-up relies on setUp having emptied the
// audio list first.
void NALODriver2Impl::createStreamWriters()
{
    NALOKQEMasterMetadataEx& mm = *m_masterMetadata;
    switch (m_videoType) {
    case VIDEOTYPE_DV:
        m_videoWriter = std::make_unique<DVVideoAnnulusStreamWriter>(*m_writeManager, *this);
        break;
    case VIDEOTYPE_D10:
        m_videoWriter = std::make_unique<D10VideoAnnulusStreamWriter>(*m_writeManager, *this);
        break;
    case VIDEOTYPE_MPEG2HD: {
        auto writer = std::make_unique<HDVideoAnnulusStreamWriter>(*m_writeManager, *this);
        // Both settings concern the HD writer alone and are made here, while its own type is still
        // at hand and before create is called on it.
        writer->setEventInstance(m_event);
        writer->setDeleteSequenceEnd(VolumeSettings::of(m_clip->getKestoRootPath()).secDeleteMode);
        m_videoWriter = std::move(writer);
        break;
    }
    default:
        m_videoWriter = std::make_unique<ZorvVideoAnnulusStreamWriter>(*m_writeManager, *this);
        break;
    }
    const unsigned discChannels = mm.getDiscChNum();
    for (unsigned channel = 1; channel <= discChannels; ++channel)
        m_audioWriters.push_back(std::make_unique<AudioAnnulusStreamWriter>(*m_writeManager, channel));
    m_rtMetaWriter = std::make_unique<RTMetaAnnulusStreamWriter>(*m_writeManager);

    if (const KQE_RESULT result = m_videoWriter->create(mm, m_mutex))
        DRIVER_FAIL("VideoAnnulusStreamWriter::create error", result);
    for (auto& audio : m_audioWriters)
        if (const KQE_RESULT result = audio->create(mm, m_mutex))
            DRIVER_FAIL("AudioAnnulusStreamWriter::create error", result);
    if (const KQE_RESULT result = m_rtMetaWriter->create(mm, m_mutex))
        DRIVER_FAIL("RTMetaAnnulusStreamWriter::create error", result);
}

// Takes one edit unit into the queue. Once kLookAhead units are waiting, the oldest is written
// first; the ones held back are those a truncation can still remove. The audio is then brought to
// size and the picture manager is told of the new unit. Its state decides whether the unit is
// queued, refused or dropped together with others.
void NALODriver2Impl::handleUnit()
{
    if (pictureManager().isAnnlusEnd() || pictureManager().isDurTruncateEnd())
        return; // after a truncation the rest of the stream is read and discarded

    if (m_queue.size() >= kLookAhead)
        frame(false);

    NALOKQEMasterMetadataEx& mm = *m_masterMetadata;
    NALOData data;
    if (const unsigned char* ltc = m_source->getLtc())
        std::memcpy(data.ltc, ltc, sizeof data.ltc);
    if (const UMID* umid = m_source->getUmid())
        data.umid = *umid;
    data.camera = m_source->getCameraMetaBimForm();
    data.anc = m_source->getANCElement();
    data.dataSize = m_source->getDataSize();
    // Taken elements are cleared in the source, so that the next unit does not pick up this one's
    // again. The buffers themselves stay alive through the pointers in data.
    m_source->setANCElement(nullptr, 0);
    m_source->setCameraMetaBimForm(nullptr, 0);
    UMID cleared;
    cleared.kind = 0;
    cleared.bytes.assign(32, 0);
    m_source->setUmid(cleared);
    data.klv = m_source->getKLVMetadata();

    bool invalidAudio = false;
    const unsigned bytesPerSample = mm.getQuantizationBits() / 8;
    const unsigned channels = mm.getChNum();
    data.audio.reserve(channels);
    for (unsigned channel = 1; channel <= channels; ++channel) {
        // A wrong size is corrected at once but merely noted. Further down it stops the recording
        // only if no truncation is pending and the duration limit has not already refused the
        // unit.
        NALOSourceBufferPtr sound = m_source->getSoundElement(channel);
        if (adjustAudioSize(mm.getFps(), bytesPerSample, sound)) {
            KQE_LOG_INFO(L"invalid audio size at frame No.=%lld ch=%u", static_cast<long long>(m_framesQueued), channel);
            invalidAudio = true;
        }
        data.audio.push_back(std::move(sound));
    }

    switch (m_videoType) {
    case VIDEOTYPE_MPEG2HD:
        data.video = m_source->getMPEGHDPictureElement();
        break;
    case VIDEOTYPE_DV:
        data.video = m_source->getDVCompoundElement();
        break;
    // AVC takes this branch too and comes through the same getter as D10.
    default:
        data.video = m_source->getD10PictureElement();
        break;
    }
    // Only MPEG-2 HD hands its bytes to the picture manager; for the other codecs the call is made
    // with a null pointer and size 0.
    const bool pictureOk = m_videoType == VIDEOTYPE_MPEG2HD
                               ? pictureManager().setPicture(bytesOf(data.video), static_cast<size_t>(sizeOf(data.video)))
                               : pictureManager().setPicture(nullptr, 0);
    if (!pictureOk) {
        VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_SET_PICTURE);
        DRIVER_FAIL("PictureManager::setPicture() error", KQE_DRV_PICTURE_MANAGER);
    }

    // Counts the newest units that have to go, the current one included. With 3, the current unit
    // is not queued and two more leave the back of the queue; with 1, just the current unit is
    // dropped. m_framesQueued falls only by what left the queue, since the current unit had not
    // been counted.
    long long drop = 0;
    if (pictureManager().isDurTruncateWait() || pictureManager().isAudioTruncateWait()) {
        if (!pictureManager().notifyDurAdd(drop)) {
            VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_NOTIFY_DUR_ADD);
            DRIVER_FAIL("PictureManager::notifyDurAdd() error", KQE_DRV_PICTURE_MANAGER);
        }
    } else if (checkDurationOver(pictureManager().pictureCount())) {
        VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_TRUNCATED);
        DRIVER_FAIL("Disc Full(Over max recordable frame)", KQE_DRV_DISC_FULL);
    } else if (invalidAudio) {
        VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_INVALID_AUDIO);
        DRIVER_FAIL("PictureManager::notifyInvalidAudio() error", KQE_DRV_PICTURE_MANAGER);
    }

    if (drop <= 0) {
        m_queue.push_back(std::move(data));
        ++m_framesQueued;
    } else if (drop >= 2) {
        const unsigned long long more = std::min<unsigned long long>(drop - 1, m_queue.size());
        for (unsigned long long i = 0; i < more; ++i)
            m_queue.pop_back();
        m_framesQueued -= std::min<unsigned long long>(more, m_framesQueued);
    }
}

// Writes the oldest queued unit to all stream writers and then removes it; data refers into the
// queue, so the removal has to stay at the end. m_framesWritten is raised before the time code is
// worked out, which gives the first unit the number 1.
void NALODriver2Impl::frame(bool last)
{
    NALOKQEMasterMetadataEx& mm = *m_masterMetadata;
    NALOData& data = m_queue.front();
    const unsigned bytesPerSample = mm.getQuantizationBits() / 8;

    for (std::size_t c = 0; c < data.audio.size() && c < m_audioTotals.size(); ++c)
        m_audioTotals[c] += sizeOf(data.audio[c]);

    if (last) {
        // At the 59.94 rates the audio size changes from unit to unit, so the last unit evens out
        // each channel to the length that all queued units require. If 24024 bytes are expected
        // and 24000 arrived, 24 are added: at 3 bytes a sample, the last one eight times.
        // m_framesQueued must be final by then, which completeClip sees to.
        const std::uint64_t expected =
            ConvertFunc::Cnv_FpsType_AudioSampleNum(mm.getFps(), m_framesQueued) * bytesPerSample;
        for (std::size_t c = 0; c < data.audio.size() && c < m_audioTotals.size(); ++c) {
            const unsigned channel = static_cast<unsigned>(c + 1);
            const std::uint64_t total = m_audioTotals[c];
            if (total < expected) {
                KQE_LOG_DEBUG(L"ch=%u AudioDataSize=%llu < %llu", channel, static_cast<unsigned long long>(total),
                              static_cast<unsigned long long>(expected));
                // A channel that has no buffer is padded from this empty one and gets zeros, as
                // there is no sample to repeat.
                static const NewAudioBuffer empty(nullptr, 0, static_cast<unsigned char>(0));
                const NALOSourceBuffer& source = data.audio[c] ? *data.audio[c] : empty;
                data.audio[c] = std::make_shared<NewAudioBuffer>(source, expected - total, bytesPerSample);
            } else if (total > expected && data.audio[c]) {
                KQE_LOG_DEBUG(L"ch=%u AudioDataSize=%llu > %llu", channel, static_cast<unsigned long long>(total),
                              static_cast<unsigned long long>(expected));
                data.audio[c] = std::make_shared<NewAudioBuffer>(*data.audio[c], total - expected);
            }
        }
    }

    ++m_framesWritten;
    const long long begin = mm.getVideoClipBegin();
    // Units before the clip begin and after its end do not count: with a begin of 10 and a
    // duration of 100, unit 10 gives 0, unit 60 gives 50 and unit 115 stays at 100. completeClip
    // checks the final value.
    m_recordedDuration = std::min(std::max(m_framesWritten - begin, 0LL), mm.getDuration());

    unsigned char ltc[8];
    std::memcpy(ltc, data.ltc, sizeof ltc);
    // In time code mode 2 the incoming code is replaced by one that continues from the previous
    // clip; in other modes it is written as it came. Mode 2 needs getRgenStartFrame to have been
    // called, or the converter throws.
    if (mm.getTCMode() == 2)
        calcRegenTimeCode(data.ltc, ltc);

    // The type has to be settled before it is passed to __SetRTType below. The flag lets the first
    // unit written make the choice; later units can only adjust it.
    setRtMetaType(data, m_rtTypeUndecided);
    m_rtTypeUndecided = false;

    SMPTE12MTimecode timecode;
    timecode.value = packTimecode(ltc);
    ClosedCaption caption;
    caption.data = bytesOf(data.anc);
    caption.length = sizeOf(data.anc);
    if (const KQE_RESULT result = m_rtMetaWriter->realTimeMetadata(timecode, data.umid, caption, data.camera))
        DRIVER_FAIL("RTMetaAnnulusStreamWriter::realTimeMetadata() error", result);
    __SetRTType(ConvertFunc::Cnv_DravikRTMetaType_MetaRMetaKind(mm.getRTMetaType()));
    if (const KQE_RESULT result = m_rtMetaWriter->KLVPacketMetadata(data.klv))
        DRIVER_FAIL("RTMetaAnnulusStreamWriter::KLVPacketMetadata() error", result);

    // A disc channel beyond the channels of the source gets a null pointer and length 0, so its
    // writer is still called for each unit.
    for (std::size_t d = 0; d < m_audioWriters.size(); ++d) {
        const NALOSourceBufferPtr sound = d < data.audio.size() ? data.audio[d] : NALOSourceBufferPtr();
        const unsigned long long length = sizeOf(sound);
        if (const KQE_RESULT result = m_audioWriters[d]->soundElement(bytesOf(sound), length))
            DRIVER_FAIL("AudioAnnulusStreamWriter::soundElement() error", result);
    }

    unsigned char* picture = const_cast<unsigned char*>(bytesOf(data.video));
    unsigned long long length = sizeOf(data.video);
    switch (m_videoType) {
    case VIDEOTYPE_DV:
        if (const KQE_RESULT result = static_cast<DVVideoAnnulusStreamWriter&>(*m_videoWriter).compoundElement(picture, length))
            DRIVER_FAIL("DVVideoAnnulusStreamWriter::compoundElement() error", result);
        break;
    case VIDEOTYPE_D10:
        if (const KQE_RESULT result = static_cast<D10VideoAnnulusStreamWriter&>(*m_videoWriter).pictureElement(picture, length))
            DRIVER_FAIL("D10VideoAnnulusStreamWriter::pictureElement() error", result);
        break;
    case VIDEOTYPE_MPEG2HD:
        if (const KQE_RESULT result = static_cast<HDVideoAnnulusStreamWriter&>(*m_videoWriter).pictureElement(picture, length))
            DRIVER_FAIL("HDVideoAnnulusStreamWriter::pictureElement() error", result);
        break;
    default:
        if (const KQE_RESULT result = static_cast<ZorvVideoAnnulusStreamWriter&>(*m_videoWriter).pictureElement(picture, length))
            DRIVER_FAIL("ZorvVideoAnnulusStreamWriter::pictureElement() error", result);
        break;
    }

    m_queue.pop_front();
}

// Chooses the kind of real-time metadata from what the units carry. For DV and D10 the first unit
// decides and later ones keep its choice. For the other codecs the first unit notes whether camera
// and ancillary data are there. Later units can only take one of them away, and one that is gone
// is not taken up again. The type is worked out anew only after such a loss.
void NALODriver2Impl::setRtMetaType(const NALOData& data, bool first)
{
    NALOKQEMasterMetadataEx& mm = *m_masterMetadata;
    const bool hasCamera = sizeOf(data.camera) > 0;
    const bool hasAnc = sizeOf(data.anc) > 0;
    RTMetaType type;
    type.value = mm.getRTMetaType();

    if (m_videoType == VIDEOTYPE_DV || m_videoType == VIDEOTYPE_D10) {
        if (first) {
            if (hasAnc)
                type.value = DravikRTMetaType::BASIC;
            else if (hasCamera || data.dataSize != 0)
                type.value = DravikRTMetaType::CAMERA_META;
            else
                type.value = DravikRTMetaType::BASIC;
        } else if (type.value != DravikRTMetaType::BASIC && type.value != DravikRTMetaType::CAMERA_META) {
            type.value = DravikRTMetaType::BASIC;
        }
        mm.setDiLength(data.dataSize);
        mm.setRTMetaType(type);
        return;
    }

    bool compute = first;
    if (first) {
        m_cameraPresent = hasCamera;
        m_ancPresent = hasAnc;
        mm.setDiLength(data.dataSize);
    } else {
        if (m_cameraPresent && !hasCamera) {
            m_cameraPresent = false;
            compute = true;
        }
        // Ancillary data also counts as lost when its size differs from that of the first unit,
        // which was stored with setDiLength.
        if (m_ancPresent && (!hasAnc || data.dataSize != mm.getDiLength())) {
            m_ancPresent = false;
            compute = true;
        }
    }
    if (!compute)
        return;

    const std::uint32_t size = data.dataSize;
    if (m_cameraPresent && m_ancPresent) {
        // The two types take up to 2560 and 5632 bytes: 2560 gets the first and 2561 the second,
        // while 5633 gives up the ancillary data and leaves camera metadata alone.
        if (size < 2561) {
            type.value = DravikRTMetaType::CAMERA_META_S436M_ANC2560;
        } else if (size < 5633) {
            type.value = DravikRTMetaType::CAMERA_META_S436M_ANC5632;
        } else {
            KQE_LOG_INFO(L"Dataitem size =%u > 5632", size);
            m_ancPresent = false;
            type.value = DravikRTMetaType::CAMERA_META;
        }
    } else if (m_cameraPresent) {
        type.value = DravikRTMetaType::CAMERA_META;
    } else if (m_ancPresent) {
        type.value = getRtMetaTypeFromClosedCaptionLength(size);
        // Data too long for any type is given up for the rest of the clip, because m_ancPresent
        // does not become true again after the first unit.
        if (type.value == DravikRTMetaType::NONE) {
            KQE_LOG_INFO(L"Dataitem size =%u > 5632", size);
            m_ancPresent = false;
            type.value = DravikRTMetaType::BASIC;
        }
    } else {
        type.value = DravikRTMetaType::BASIC;
    }
    mm.setRTMetaType(type);
}

// Passes the same frame index to the picture manager's writers on all sides, video, audio and
// real-time metadata. A failure is logged and not returned, so the remaining writers are still
// told.
void NALODriver2Impl::notifyPictureDivideAllocation(long long frameIndex)
{
    pictureManager().notifyPictureDivideAllocation();
    const unsigned long long index = static_cast<unsigned long long>(frameIndex);
    if (const KQE_RESULT result = m_videoWriter->pictureDivideAllocation(index))
        KQE_LOG_DEBUG(L"video pictureDivideAllocation:%u", static_cast<unsigned>(result));
    for (auto& audio : m_audioWriters)
        if (const KQE_RESULT result = audio->pictureDivideAllocation(index))
            KQE_LOG_DEBUG(L"audio pictureDivideAllocation:%u", static_cast<unsigned>(result));
    if (const KQE_RESULT result = m_rtMetaWriter->pictureDivideAllocation(index))
        KQE_LOG_DEBUG(L"rtmeta pictureDivideAllocation:%u", static_cast<unsigned>(result));
}

// ---- duration rules ----

void NALODriver2Impl::checkDuration(long long duration)
{
    // At 50p and 59.94p the duration must be even, and at any rate it must fill at least one
    // annulus. No upper limit is tested here; checkDurationOver does that while units arrive.
    // setUp calls this for a declared duration and completeClip for the recorded one.
    const FpsType fps = m_masterMetadata->getFps();
    if (isHalfRate(fps) && duration % 2 != 0) {
        VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_ODD_DURATION_50P_60P);
        DRIVER_FAIL("FPS is 50P or 60P. But duration is odd number.", KQE_DRV_ODD_DURATION);
    }
    const std::optional<long long> fpa = CalcRecordableFrame::getFpaFromFps(fps);
    if (!fpa)
        DRIVER_FAIL("unknown MasterMetadata::video.fps", KQE_DRV_UNKNOWN_FPS);
    if (duration < *fpa) {
        VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_DURATION_TOOSHORT);
        DRIVER_FAIL("Duration too short", KQE_DRV_TOO_SHORT);
    }
}

// Counts the pictures after the clip begin, capped at the clip's duration. With a begin of 10, a
// long duration and 95 frames left, 105 pictures give 95 and pass, while 106 give 96 and are over.
bool NALODriver2Impl::checkDurationOver(long long pictures) const
{
    const long long begin = m_masterMetadata->getVideoClipBegin();
    const long long inClip = pictures <= begin ? 0 : std::min(pictures - begin, m_masterMetadata->getDuration());
    return inClip > m_remainRecordableFrames;
}

// ---- time code and audio ----

long NALODriver2Impl::getRgenStartFrame(FpsType fps, _OSKO_DFNDFMode mode, bool& dropFrame)
{
    // Prepares the converter and the counter that calcRegenTimeCode works with, so it has to run
    // before units are written in time code mode 2. With a previous end at frame 249 the start is
    // 250 at 25p and 500 at 50p, where two pictures share a time-code frame. With no previous end
    // the start is 0.
    const bool hasPrevious = !isZero(m_prevEndTimecode, sizeof m_prevEndTimecode);
    // Bit 6 of byte 0 is the drop-frame flag. The previous clip decides it; mode is looked at only
    // without such a clip and in the 59.94 family. The choice is then stored back, because
    // calcRegenTimeCode copies the flag from there.
    dropFrame = (m_prevEndTimecode[0] & 0x40) != 0;
    if (!hasPrevious && ConvertFunc::Cnv_FpsType_ProxFpsType(fps) == Prox_FpsType::FAMILY_5994) {
        dropFrame = mode == 1;
        if (dropFrame)
            m_prevEndTimecode[0] |= 0x40;
        else
            m_prevEndTimecode[0] &= static_cast<unsigned char>(~0x40);
    }
    m_timeCodeConverter.setup(fps, dropFrame);
    long start = 0;
    if (hasPrevious)
        start = (m_timeCodeConverter.time2frame(m_prevEndTimecode) + 1) * (isHalfRate(fps) ? 2 : 1);
    m_regenFrameCounter = start;
    return start;
}

// Works out the code of unit m_framesWritten. Units up to the clip begin repeat the previous end,
// units after the clip end repeat the last regenerated code, and the counter moves on only in
// between. With a begin of 10 and a duration of 100, units 11 to 110 get new codes.
void NALODriver2Impl::calcRegenTimeCode(const unsigned char* incoming, unsigned char* out)
{
    const NALOKQEMasterMetadataEx& mm = *m_masterMetadata;
    const long long begin = mm.getVideoClipBegin();
    const long long duration = mm.getDuration();
    if (m_framesWritten <= begin) {
        std::memcpy(out, m_prevEndTimecode, 8);
        return;
    }
    if (m_framesWritten > begin + duration) {
        std::memcpy(out, m_lastRegenTimecode, 8);
        return;
    }
    const FpsType fps = mm.getFps();
    const bool half = isHalfRate(fps);
    // At 50p and 59.94p two pictures share the same digits: counter 100 gives frame 50 with the
    // odd bit clear, and counter 101 gives frame 50 with it set.
    const std::uint32_t digits = m_timeCodeConverter.frame2time(half ? m_regenFrameCounter / 2 : m_regenFrameCounter);
    const bool odd = half && (m_regenFrameCounter % 2 != 0);
    const std::int32_t family = ConvertFunc::Cnv_FpsType_ProxFpsType(fps);
    const unsigned char oddBit = odd ? 0x80 : 0x00;

    out[0] = static_cast<unsigned char>(digits & 0xFF);
    if (family == Prox_FpsType::FAMILY_5994)
        out[0] = static_cast<unsigned char>(out[0] | (m_prevEndTimecode[0] & 0x40));
    out[1] = static_cast<unsigned char>((digits >> 8) & 0x7F);
    // The mark for the second picture of a pair is the top bit of byte 1 in the 59.94 family and
    // of byte 3 in the 50 family. The same bit of the other byte is taken from the incoming code.
    // At 23.98 no picture is odd, so the bit of byte 1 is clear.
    out[1] |= (family == Prox_FpsType::FAMILY_5994 || family == Prox_FpsType::FAMILY_2398) ? oddBit
                                                                                           : (incoming[1] & 0x80);
    out[2] = static_cast<unsigned char>(((digits >> 16) & 0x7F) | (incoming[2] & 0x80));
    out[3] = static_cast<unsigned char>(((digits >> 24) & 0x3F) | (m_prevEndTimecode[3] & 0x40));
    out[3] |= family == Prox_FpsType::FAMILY_50 ? oddBit : (incoming[3] & 0x80);
    // The user bits of the second half pass through from the incoming code, unlike the digits.
    std::memcpy(out + 4, incoming + 4, 4);

    // The code of the clip's last unit is kept for the units that follow the clip end.
    if (m_framesWritten - begin == duration)
        std::memcpy(m_lastRegenTimecode, out, 8);
    ++m_regenFrameCounter;
}

// Brings one sound element to the size that a picture needs and returns true if the buffer had to
// be replaced. Short elements are filled up with kAudioFill and long ones are cut. At 3 bytes a
// sample, 25p needs 5760 bytes: 5000 gain 760 fill bytes and 6000 lose 240. A null buffer counts
// as 0 bytes and becomes all fill.
bool NALODriver2Impl::adjustAudioSize(const FpsType& fps, unsigned bytesPerSample, NALOSourceBufferPtr& buffer)
{
    const std::uint64_t u = bytesPerSample;
    const std::uint64_t s = sizeOf(buffer);
    std::uint64_t target = 0;
    switch (static_cast<std::int32_t>(fps)) {
    case FpsType::FPS_50I:
    case FpsType::FPS_25P:
        target = 1920 * u;
        break;
    case FpsType::FPS_5994I:
    case FpsType::FPS_2997P:
        // These rates have no whole number of samples per picture, so 1600, 1601 and 1602 are all
        // accepted. Other sizes go up to the next of them, and above 1602 they are cut: at 3 bytes
        // a sample, 4802 bytes become 4803, which is 1601 samples.
        if (s == 1600 * u || s == 1601 * u || s == 1602 * u)
            return false;
        target = s < 1600 * u ? 1600 * u : s < 1601 * u ? 1601 * u : 1602 * u;
        break;
    case FpsType::FPS_2398P:
        target = 2002 * u;
        break;
    case FpsType::FPS_50P:
        target = 960 * u;
        break;
    case FpsType::FPS_5994P:
        if (s == 800 * u || s == 801 * u)
            return false;
        target = s < 800 * u ? 800 * u : 801 * u;
        break;
    default:
        // A rate without a rule here: the bytes are copied with nothing added, a null buffer
        // becomes an empty one, and the unit is reported as having a wrong size.
        buffer = std::make_shared<NewAudioBuffer>(buffer.get(), 0, kAudioFill);
        return true;
    }
    if (s == target)
        return false;
    if (target > s)
        buffer = std::make_shared<NewAudioBuffer>(buffer.get(), target - s, kAudioFill);
    else
        buffer = std::make_shared<NewAudioBuffer>(*buffer, s - target);
    return true;
}

std::int32_t NALODriver2Impl::getRtMetaTypeFromClosedCaptionLength(unsigned long long length)
{
    // Longer data has no type; setRtMetaType takes NONE as the sign to give up the ancillary data.
    if (length > 5632)
        return DravikRTMetaType::NONE;
    // 512 bytes a step: 2 "s436m_anc512" up to 12 "s436m_anc5632".
    const unsigned long long steps = length == 0 ? 0 : (length - 1) / 512;
    return static_cast<std::int32_t>(DravikRTMetaType::S436M_ANC512 + steps);
}

// ---- completion ----

void NALODriver2Impl::completeClip()
{
    // Ends the clip in a fixed order. A pending truncation is settled and the duration made final
    // before the queue is drained, since frame relies on both. The streams are closed, the outcome
    // of waitEnd goes into the metadata, and footers and headers are written after that. Metadata
    // files follow when the writers are gone, and the rename comes last. Until then
    // m_clipFolderCreated stays set, so a failure anywhere before it still gets a repair from
    // write().
    NALOKQEMasterMetadataEx& mm = *m_masterMetadata;

    if (!pictureManager().isAnnlusEnd()) {
        if (pictureManager().isAudioTruncateWait()) {
            VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_ODD_DURATION_720P);
            DRIVER_FAIL("duration odd", KQE_DRV_ODD_DURATION);
        }
        // No unit is in hand at the end of the source, so the whole drop is taken from the back of
        // the queue; handleUnit, by contrast, counts its current unit as one of them.
        if (pictureManager().isDurTruncateWait()) {
            long long drop = 0;
            if (!pictureManager().notifyDurEOF(drop)) {
                VNTErrorCache::setLastError(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_NOTIFY_DUR_EOF);
                DRIVER_FAIL("PictureManager::notifyDurEOF() error", KQE_DRV_PICTURE_MANAGER);
            }
            if (drop > 0) {
                const unsigned long long n = std::min<unsigned long long>(drop, m_queue.size());
                for (unsigned long long i = 0; i < n; ++i)
                    m_queue.pop_back();
                m_framesQueued -= std::min<unsigned long long>(static_cast<unsigned long long>(drop), m_framesQueued);
            }
        }
    }

    if (!finalizeMehfInfo(m_framesQueued))
        DRIVER_FAIL("mehfAsUpdateMdtKlv error", KQE_DRV_MEHF_UPDATE);
    const _MehfInfo* info = __GetMehfInfo();
    mm.setDuration(info->duration);
    mm.setMaterialPackageUID(info->umid);

    // The argument is true for the last waiting unit alone, where frame evens out the audio
    // length.
    while (!m_queue.empty())
        frame(m_queue.size() == 1);

    pictureManager().notifyClose();
    if (const KQE_RESULT result = closeStreamWriter())
        DRIVER_FAIL("closeStreamWriter() error", result);

    // Results 2, 3 and 4 stand for a truncation by size, duration or audio. The steps below read r
    // on these terms, and checkOverrun has to come after settleTruncation because it uses the
    // duration set there.
    const int r = pictureManager().waitEnd();
    settleUmid(r);
    settleTruncation(r);
    checkOverrun();
    takeBodyLengths(r);

    if (const KQE_RESULT result = closeStreamWriterAfter())
        DRIVER_FAIL("closeStreamWriterAfter() error", result);
    // An error of the writer thread is picked up here, when the writers are gone and before any
    // metadata file describes the clip.
    if (const KQE_RESULT result = deleteAnnulusWriter())
        DRIVER_FAIL("WriterThread error", result);

    // Tests what was really recorded, so a clip that turned out too short is refused before the
    // index lists it.
    checkDuration(m_recordedDuration);

    writeMetadataFiles();
    if (m_clipFolderCreated)
        moveClipFolder();
    m_clipFolderCreated = false;
}

// Applies to UMID mode 2 only. A truncated clip changes to mode 1 and takes the new UMID, in the
// header info as well as in the master metadata, so that both agree. With r of 0 the UMID is kept
// but must not be on the volume already; a duplicate refuses the clip even though its streams have
// been written.
void NALODriver2Impl::settleUmid(int r)
{
    NALOKQEMasterMetadataEx& mm = *m_masterMetadata;
    if (mm.getUmidMode() != 2)
        return;
    if (r >= 2 && r <= 4) {
        mm.setUmidMode(1);
        _MehfInfo* info = __GetMehfInfo();
        std::memcpy(info->umid, info->new_umid, sizeof info->umid);
        mm.setMaterialPackageUID(info->umid);
    } else if (r == 0) {
        ClipTableInfo table(m_clip->getKestoPath().c_str());
        if (table.checkUmid(mm.getMaterialPackageUID(), std::wstring()))
            DRIVER_FAIL("UMID is already exist.", KQE_DRV_UMID_EXISTS);
    }
}

// The overrun is what was recorded after the clip end: 1000 queued units less 60 before the begin
// and 900 of duration leave 40. At 50p and 59.94p it must be even, as the duration must.
void NALODriver2Impl::checkOverrun()
{
    const NALOKQEMasterMetadataEx& mm = *m_masterMetadata;
    const long long begin = mm.getVideoClipBegin();
    const long long duration = mm.getDuration();
    const long long overrun = static_cast<long long>(m_framesQueued) - begin - duration;
    KQE_LOG_INFO(L"begin=%llu duration=%llu end=%llu", static_cast<unsigned long long>(begin),
                 static_cast<unsigned long long>(duration), static_cast<unsigned long long>(overrun));
    if (isHalfRate(mm.getFps()) && overrun % 2 != 0) {
        VNTErrorCache::setLastError(E_OSKO_Dravik_INVALID_OVERRUN_50P_60P);
        DRIVER_FAIL("Overrun must be even for 50p and 60p", KQE_DRV_ODD_OVERRUN);
    }
}

// Works out the shortened clip from the recorded end and the overrun. With an end of 1000, an
// overrun of 30 and a begin of 60, the duration is 910. If the clip was to have 900, the 10
// surplus frames move to the overrun, which gives 40, and 60 + 900 + 40 is still 1000. When r is
// outside 2 to 4 the metadata stays as it is.
void NALODriver2Impl::settleTruncation(int r)
{
    NALOKQEMasterMetadataEx& mm = *m_masterMetadata;
    long long end = 0;
    long long overrun = 0;
    (void)pictureManager().getTruncate(end, overrun);
    if (r < 2 || r > 4)
        return;
    const long long begin = mm.getVideoClipBegin();
    const long long original = mm.getDuration();
    long long duration = end - overrun - begin;
    if (duration > original) {
        KQE_LOG_DEBUG(L"Clip truncate new duration=%lld > original duration=%lld", duration, original);
        overrun += duration - original;
        duration = original;
    }
    mm.truncated = true;
    mm.setDuration(duration);
    mm.setVideoClipEnd(overrun);
    // Results 2 to 4 become the truncate values 1 to 3, while the names below are looked up from
    // 0, hence r - 2.
    recordingTruncate() = r - 1;
    static const char* const reasons[] = {"Size", "Duration", "Audio"};
    KQE_LOG_INFO(L"Clip truncate reason=%hs dur=%lld clipEnd=%lld clipBegin=%lld", reasons[r - 2], duration, overrun,
                 begin);
}

// Only a truncation by size, r of 2, replaces the file lengths and the annulus end with those of
// the picture manager. It must run before the footers and headers are written from the metadata.
void NALODriver2Impl::takeBodyLengths(int r)
{
    if (r != 2)
        return;
    NALOKQEMasterMetadataEx& mm = *m_masterMetadata;
    PictureManager::BodyLength lengths;
    long long videoBody = 0;
    (void)pictureManager().getBodyLength(lengths, videoBody);
    mm.fileSize[NALOKQEMasterMetadataEx::FILE_VIDEO] = lengths.video;
    for (unsigned c = 0; c < mm.getDiscChNum() && c < kMaxDiscChannels; ++c)
        mm.fileSize[NALOKQEMasterMetadataEx::FILE_AUDIO1 + c] = lengths.audio[c];
    mm.fileSize[NALOKQEMasterMetadataEx::FILE_RTMETA] = lengths.rtMeta;
    mm.annulusEnd = lengths.annulusEnd;
    if (m_videoType == VIDEOTYPE_MPEG2HD) {
        // Entries at or beyond the limit are removed, so that the picture pointers end with the
        // kept video body. A body of 1000000 gives a limit of 1065536: offset 1065535 stays and
        // 1065536 goes. A negative body length counts as 0.
        const unsigned long long limit = 65536ULL + static_cast<unsigned long long>(std::max(videoBody, 0LL));
        auto& pictures = mm.picturePointerData.pictures;
        pictures.erase(std::remove_if(pictures.begin(), pictures.end(),
                                      [limit](const PicturePointer::FrameParameter& p) { return p.offset >= limit; }),
                       pictures.end());
    }
}

// Calls one operation on all stream writers and stops at the first failure, whose code is
// returned. Audio always precedes video; real-time metadata goes ahead of both or after both, as
// the flag says. All writers must exist, so it cannot be used after deleteAnnulusWriter.
KQE_RESULT NALODriver2Impl::callWriters(KQE_RESULT (AnnulusStreamWriter::*operation)(), bool rtMetaFirst)
{
    KQE_RESULT result = rtMetaFirst ? (m_rtMetaWriter.get()->*operation)() : 0;
    for (std::size_t i = 0; result == 0 && i < m_audioWriters.size(); ++i)
        result = (m_audioWriters[i].get()->*operation)();
    if (result == 0)
        result = (m_videoWriter.get()->*operation)();
    if (result == 0 && !rtMetaFirst)
        result = (m_rtMetaWriter.get()->*operation)();
    return result;
}

// Closes the streams but not yet the files. The HD writer is flushed first, and if that fails no
// stream is closed. completeClip calls this before waitEnd.
KQE_RESULT NALODriver2Impl::closeStreamWriter()
{
    KQE_LOG_DEBUG(L"closeStreamWriter begin");
    KQE_RESULT result = 0;
    if (m_videoType == VIDEOTYPE_MPEG2HD)
        result = static_cast<HDVideoAnnulusStreamWriter&>(*m_videoWriter).Flush();
    if (result == 0)
        result = callWriters(&AnnulusStreamWriter::close, false);
    KQE_LOG_DEBUG(L"closeStreamWriter end");
    return result;
}

// Second half of the closing, run when the final lengths and duration are known. The change table
// comes first, then all footers, all headers and last the files themselves. A failing step skips
// those after it and its code is returned.
KQE_RESULT NALODriver2Impl::closeStreamWriterAfter()
{
    KQE_LOG_DEBUG(L"closeStreamWriterAfter begin");
    KQE_RESULT result = m_rtMetaWriter->createChangeTable();
    if (result != 0)
        KQE_LOG_DEBUG(L"createChangeTable error:%u", static_cast<unsigned>(result));
    if (result == 0)
        result = callWriters(&AnnulusStreamWriter::Footer, true);
    if (result == 0)
        result = callWriters(&AnnulusStreamWriter::Header, true);
    if (result == 0)
        result = callWriters(&AnnulusStreamWriter::closeFile, false);
    KQE_LOG_DEBUG(L"closeStreamWriterAfter end");
    return result;
}

// Stream writers go first, because they refer to the write manager. destroyWriter is called before
// the last error is read, so that errors up to its end are included; the result is 0 when there
// was no manager. It may be called repeatedly, and afterwards the null m_rtMetaWriter makes
// write() return without feeding anything.
KQE_RESULT NALODriver2Impl::deleteAnnulusWriter()
{
    KQE_LOG_DEBUG(L"deleteAnnulusWriter begin");
    m_videoWriter.reset();
    m_audioWriters.clear();
    m_rtMetaWriter.reset();
    KQE_RESULT code = 0;
    if (m_writeManager) {
        m_writeManager->destroyWriter();
        LastErrorInfo info;
        m_writeManager->getLastError(info);
        code = info.code;
        m_writeManager.reset();
    }
    KQE_LOG_DEBUG(L"deleteAnnulusWriter end");
    return code;
}

// Writes the files that describe the clip, each only if the ones before succeeded: picture
// pointers for MPEG-2 HD, clip info, clip metadata, index, disc info, then the alias list and
// general metadata if there are any. The clip's own files thus precede the index that lists it.
// The shared provider is flushed at the end, and only when recording to a volume.
void NALODriver2Impl::writeMetadataFiles()
{
    NALOKQEMasterMetadataEx& mm = *m_masterMetadata;
    bool writeGeneralMeta = false;
    // General metadata needs an unchanged channel count, valid data and a free entry. The entry is
    // registered here, before mm is handed to the writers below. With two entries used, the new
    // one gets index 2 and the number becomes 3.
    if (mm.getDiscChNum() == mm.getChNum() && mm.isValidGmData() && mm.getMetaNumber() < MasterMetadata::kMetaEntries) {
        mm.setMetaType(DravikMetadataType(DravikMetadataType::KLV_META), static_cast<int>(mm.getMetaNumber()));
        mm.setMetaNumber(mm.getMetaNumber() + 1);
        writeGeneralMeta = true;
    }

    NRTMetaFileProviderParameter parameter;
    parameter.base = m_clip.get();
    parameter.writeType = 0;
    std::wcsncpy(parameter.targetId, m_targetId.c_str(), 5);
    NRTMetaFileProvider* provider = createNRTMetaFileProvider(parameter);
    if (provider == nullptr)
        DRIVER_FAIL("createNRTMetaFileProvider() error", KQE_DRV_PROVIDER);

    ClipInfoStreamWriter clipInfo;
    ClipNRTMetaStreamWriter nrtMeta;
    std::unique_ptr<PicturePointerStreamWriter> picturePointer;
    if (m_videoType == VIDEOTYPE_MPEG2HD)
        picturePointer = std::make_unique<PicturePointerStreamWriter>();
    IndexStreamWriter index;
    DiscInfoStreamWriter discInfo;
    std::unique_ptr<GeneralMetaStreamWriter> generalMeta;
    if (writeGeneralMeta)
        generalMeta = std::make_unique<GeneralMetaStreamWriter>();
    std::unique_ptr<AliasStreamWriter> alias;
    if (m_clip->getNamingMode() == 2 && !m_clip->getAliasName().empty())
        alias = std::make_unique<AliasStreamWriter>();

    std::vector<NRTMetaStreamWriter*> writers{&clipInfo, &nrtMeta};
    if (picturePointer)
        writers.push_back(picturePointer.get());
    writers.push_back(&index);
    writers.push_back(&discInfo);
    if (generalMeta)
        writers.push_back(generalMeta.get());
    if (alias)
        writers.push_back(alias.get());

    KQE_RESULT result = 0;
    // A failed create leaves the loop with a non-zero result, which skips all steps below up to
    // the common cleanup.
    for (NRTMetaStreamWriter* writer : writers) {
        result = writer->create(*provider);
        if (result != 0)
            break;
    }
    if (result == 0 && picturePointer) {
        result = picturePointer->init(mm.picturePointerData);
        if (result == 0)
            result = picturePointer->store();
    }
    if (result == 0) {
        result = clipInfo.init(mm);
        if (result == 0)
            result = clipInfo.store();
    }
    if (result == 0) {
        result = nrtMeta.init(mm);
        if (result == 0)
            result = nrtMeta.store();
    }
    if (result == 0) {
        // The index is loaded first, so that the new clip joins those already listed rather than
        // starting a list of its own.
        result = index.load();
        if (result == 0)
            result = index.addClip(mm);
        if (result == 0)
            result = index.store();
    }
    if (result == 0) {
        VolumeManagerImpl volume(m_clip->getKestoRootPath());
        result = volume.updateDiscInfo(&index, &discInfo, std::wstring(), std::wstring(), &nrtMeta);
    }
    if (result == 0 && alias)
        result = storeAliasName(*alias, index, *provider);
    if (result == 0 && generalMeta) {
        result = generalMeta->init(mm.getGmData());
        if (result == 0)
            result = generalMeta->store();
    }
    if (result == 0 && onVolume())
        result = provider->flush();

    // Runs after success and failure alike. The writers let go before the provider they were
    // created with is destroyed, and the throw waits until both are done.
    for (NRTMetaStreamWriter* writer : writers)
        writer->destroy();
    destroyNRTMetaFileProvider();
    if (result != 0)
        DRIVER_FAIL("NRTMetaStreamWriter error", result);
}

// Lets a caller that gives up between two passes undo an unfinished clip. After a completed clip,
// or after write() has already repaired, the flag is false and the result is 0.
KQEREPAIR_STATUS NALODriver2Impl::checkRepair() { return m_clipFolderCreated ? repairVolumeImpl() : 0; }

// Adds the clip's name to the alias list of the volume. If no list stands there, a new one is
// started with the id from the index. When the index data is missing as well, the provider's last
// error is returned, or the load error if the provider has none. The index must therefore be
// loaded before this is called.
KQE_RESULT NALODriver2Impl::storeAliasName(AliasStreamWriter& alias, IndexStreamWriter& index,
                                           NRTMetaFileProvider& provider)
{
    KQE_RESULT result = alias.load();
    // A list that is there but loads from neither file is not replaced by a new one.
    if (result != 0 && alias.listStands())
        return result;
    if (result != 0) {
        Index::IndexData* data = index.getIndexData();
        if (data == nullptr) {
            IOErrorInfo error;
            provider.getLastError(error);
            return error.errorCode != 0 ? static_cast<KQE_RESULT>(error.errorCode) : result;
        }
        result = alias.init(data->kestoId);
        if (result != 0)
            return result;
    }
    Alias::ClipAlias entry{};
    std::wcsncpy(entry.clipId, m_targetId.c_str(), 5);
    // The copy starts at the eleventh byte, so the first 10 bytes of the package UID are left out.
    std::memcpy(entry.umid, m_masterMetadata->getMaterialPackageUID() + 10, sizeof entry.umid);
    std::wcsncpy(entry.value, m_clip->getAliasName().c_str(), 63);
    result = alias.addClipAliasName(entry);
    return result != 0 ? result : alias.store();
}

// The flag is cleared first, so one clip folder is not repaired again by checkRepair or a further
// failure. The writers are released before the checker works on the volume, which needs an open
// handle; m_volumeHandleOpen notes it for the destructor to close.
KQEREPAIR_STATUS NALODriver2Impl::repairVolumeImpl()
{
    m_clipFolderCreated = false;
    deleteAnnulusWriter();
    RvfsCtrlVolume& control = *m_clip->getRvfsCtrlVolume();
    if (!m_volumeHandleOpen)
        m_volumeHandleOpen = control.openVolumeHandle();
    const KQEREPAIR_STATUS status = VolumeChecker(m_clip->getKestoRootPath()).repairVolume(control);
    KQE_LOG_INFO(L"repairVolume status=%d", static_cast<int>(status));
    if (status == VolumeChecker::REPAIR_NEW)
        VolumeManagerImpl(m_clip->getKestoRootPath()).updateDiscMetaVersion(m_clip);
    return status;
}
