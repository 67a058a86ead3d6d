// DataSplitter: the parse events of the written stream become the clip's master metadata and its
// edit units, which pump the recording driver.
#include "ClipWriterImpl/DataSplitter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <HdrFtrMod/HdrFtrGlue.h>
#include <NALOKQE/ConvertFunc.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOWriter/MxfUtil.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>
#include <VolumeManager/VolumeManagerImpl.h>
#include <klvmxf/Locator.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <util/assertion.h>

#include "ClipWriterImpl/DataSource2.h"

// Takes its input from two sides: the MXF reader's callbacks, and separate calls that hand over
// raw copies of the header and footer partitions. The first metadata model waits for the header
// copy, has it analysed and sets up the source from the result. After that, essence callbacks fill
// m_source, and the end of each edit unit marks it ready and runs the driver, which pulls the unit
// from the same source. init must succeed before the reader runs, since the callbacks use m_source
// unchecked. Once the footer partition ends, m_stopped makes the callbacks that feed the source
// return at once, and close finishes the clip.
#define DS_WIDEN2(x) L##x
// Two macros are needed because ## pastes its operand unexpanded: the outer one lets __FILE__
// expand to its string first, and the inner one then puts the L before it.
#define DS_WIDEN(x) DS_WIDEN2(x)
#define DS_LOG_DEBUG(...) \
    OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_DEBUG, 0, DS_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

const std::uint8_t DataSplitter::LENS_UNIT_METADATA_SET[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                                               0x0C, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00};
const std::uint8_t DataSplitter::CAMERA_METADATA_SET[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                                            0x0C, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x00};

namespace {

// Local tags of the package and picture metadata items.
constexpr unsigned kTagUmid = 0x83;
constexpr unsigned kTagKlv = 0x88;

// An item that holds a whole set: its 16-byte key, a BER length and that many value bytes.
bool holdsWholeSet(const std::vector<unsigned char>& item)
{
    // At least one byte must follow the key, or reading item[16] as the length byte would run past
    // the end.
    if (item.size() <= 16)
        return false;
    std::size_t at = 16;
    std::uint64_t length = item[at++];
    // With the top bit set, the low seven bits count the length bytes that follow. 0x82 0x01 0x00
    // gives 1, then 1 << 8 | 0 = 256, so the item needs 16 + 3 + 256 = 275 bytes. A count of zero
    // gives no length, and more than eight would not fit in 64 bits.
    if (length & 0x80) {
        const std::size_t bytes = length & 0x7F;
        if (bytes == 0 || bytes > 8 || item.size() - at < bytes)
            return false;
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            length = length << 8 | item[at++];
    }
    // Compared by subtraction, since at + length could overflow for a huge announced length; at
    // never exceeds the item's size here.
    return length <= item.size() - at;
}

// Appends only what is still lacking up to total and drops the surplus, so the copy grows with the
// bytes that arrive and not with the announced length. The buffer must not already be longer than
// total, or the unsigned difference would wrap.
void copyGrowing(std::vector<std::uint8_t>& into, std::size_t total, const void* data, std::size_t size)
{
    const std::size_t taken = std::min(size, total - into.size());
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    into.insert(into.end(), bytes, bytes + taken);
}

// An element the reader could not hold arrives without its bytes. The reader's copy of the element
// is counted by the reader's own counter (nalo::copiedBytes).
void requireBytes(const unsigned char* data, unsigned long long length)
{
    if (data == nullptr && length != 0)
        throw std::length_error("essence element without its bytes");
}

} // namespace

// A umidMode other than 1 or 2 falls back to 1. The video family stays -1 until the first model is
// handled.
DataSplitter::DataSplitter(std::shared_ptr<NALOClipTarget> clip, const _Clip_Param& param)
    : m_clip(std::move(clip)),
      m_videoFamily(-1),
      m_channelCount(0),
      m_bytesPerSample(0),
      m_headerEvent(true, false),
      m_headerLength(0),
      m_param(param),
      m_stopped(false),
      m_umidMode(param.umidMode == 1 || param.umidMode == 2 ? param.umidMode : 1),
      m_footerLength(0),
      m_footerComplete(false),
      m_cameraInfo(),
      m_locator(nullptr),
      m_dataItemStart(0),
      m_dataSize(0),
      m_dataPending(false),
      m_firstModel(true)
{
}

DataSplitter::~DataSplitter() = default;

// Returns 0 on success. A refused clip leaves m_source and m_NALODriver2 unset, which is why kill
// and the PHI calls test them before use.
unsigned DataSplitter::init()
{
    const std::uint32_t good = m_clip ? m_clip->good() : 0;
    if (good != 0) {
        tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_DATASPLITTER_UNDERLYING_CLIP_NOT_GOOD);
        // A clip that found no index because an interrupted update set it aside (or on a volume the
        // check refuses) is refused for that, as the recording driver refuses such a volume.
        const KQE_RESULT refused = VolumeManagerImpl::updateRefusal(m_clip->getKestoRootPath());
        return refused != 0 ? refused : good;
    }
    m_source = std::make_shared<DataSource2>();
    DS_LOG_DEBUG(L"createNALODriver2( %p, %p )\n", static_cast<void*>(m_source.get()), static_cast<void*>(m_clip.get()));
    m_NALODriver2 = createNALODriver2(m_source, m_clip);
    DS_LOG_DEBUG(L"m_NALODriver2 = %p", static_cast<void*>(m_NALODriver2.get()));
    return 0;
}

// Both failures return before the end of the stream is marked, so the driver then gets no final
// run from here. The footer must have arrived whole through setFooterHead and setFooterBody.
unsigned DataSplitter::close()
{
    if (!m_footerComplete) {
        tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_DATASPLITTER_NO_FOOTER);
        return kNoFooter;
    }
    if (__MxfFpFmAnalyze(static_cast<UmidMode>(m_umidMode), m_footer.data(), m_footer.size()) == 0) {
        tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_DATASPLITTER_MXFHPHMANALYZE_FTR);
        return kFooterAnalysis;
    }
    // The end is marked before the last driver run, so that the source's nextEditUnit can answer 0
    // (end) instead of 2 (nothing ready).
    m_source->setEndOfStream();
    writeDriver();
    return 0;
}

void DataSplitter::kill()
{
    DS_LOG_DEBUG(L"DataSplitter::kill()");
    if (m_source)
        m_source->setEndOfStream();
    if (m_NALODriver2)
        m_NALODriver2->kill();
    // Releases a worker that is blocked in firstModel waiting for the header; without this it
    // would go on waiting when the stream stops inside the header partition.
    m_headerEvent.setEvent();
}

void DataSplitter::writeDriver()
{
    DS_LOG_DEBUG(L"NALODriver2::write()\n");
    m_NALODriver2->write();
}

// length is the size of the whole header partition and count the bytes already at hand. With
// length 300 and count 512, 300 bytes are copied and the event is set at once; otherwise
// copyHeader brings the rest. An overlong partition throws before anything is changed.
void DataSplitter::setHeaderLen(std::size_t length, const void* data, std::size_t count)
{
    if (length > kMaxPartitionCopy)
        throw std::length_error("header partition too long");
    m_headerLength = length;
    m_header.clear();
    copyGrowing(m_header, m_headerLength, data, count);
    if (m_header.size() == m_headerLength)
        m_headerEvent.setEvent();
}

// Returns true once the header is whole. Later calls return before touching m_header, which
// firstModel reads after the event; the call that completes the copy sets that event.
bool DataSplitter::copyHeader(const void* data, std::size_t size)
{
    if (m_header.size() >= m_headerLength)
        return true;
    copyGrowing(m_header, m_headerLength, data, size);
    if (m_header.size() < m_headerLength)
        return false;
    m_headerEvent.setEvent();
    return true;
}

void DataSplitter::setFooterHead(const void* data, std::size_t size, std::size_t bodySize)
{
    if (bodySize > kMaxPartitionCopy)
        throw std::length_error("footer partition too long");
    // The limit above applies to the body alone, and the total includes the head. With a bodySize
    // of 0 the footer is complete at once; otherwise close fails until setFooterBody has brought
    // the remaining bytes.
    m_footerLength = size + bodySize;
    m_footer.clear();
    copyGrowing(m_footer, m_footerLength, data, size);
    m_footerComplete = m_footer.size() == m_footerLength;
}

void DataSplitter::setFooterBody(const void* data, std::size_t size)
{
    copyGrowing(m_footer, m_footerLength, data, size);
    m_footerComplete = m_footer.size() == m_footerLength;
}

void DataSplitter::setIsPHI(bool isPHI)
{
    if (m_source)
        m_source->setIsPHI(isPHI);
}

void DataSplitter::createProxy(unsigned size)
{
    if (m_source)
        m_source->createProxy(size);
}

void DataSplitter::addDataProxy(const std::uint8_t* data, unsigned size)
{
    if (m_source)
        m_source->addDataProxy(data, size);
}

void DataSplitter::runIn(unsigned long long) {}

// Only the partition at offset 0, the header, supplies the version numbers. They are stored high
// byte first, so version 1 becomes 0x00, 0x01.
void DataSplitter::startPartition(KLVKey const&, MXFPartitionValue const& value, unsigned long long)
{
    if (m_stopped || value.thisPartition != 0)
        return;
    const std::uint8_t major[2] = {static_cast<std::uint8_t>(value.majorVersion >> 8),
                                   static_cast<std::uint8_t>(value.majorVersion)};
    const std::uint8_t minor[2] = {static_cast<std::uint8_t>(value.minorVersion >> 8),
                                   static_cast<std::uint8_t>(value.minorVersion)};
    m_source->setMajor(major);
    m_source->setMinor(minor);
}

void DataSplitter::endPartition(KLVKey const& key)
{
    if (m_stopped)
        return;
    // The flag is set at the end of the footer partition and not at its start, so callbacks from
    // within the footer are still handled.
    if (OSKOWriter::MxfUtil::isFooterKey(key.data()))
        m_stopped = true;
}

void DataSplitter::randomIndex(MXFRandomIndex const&) {}

void DataSplitter::startStructureStream() {}

void DataSplitter::endStructureStream() {}

void DataSplitter::startMetadata() {}

void DataSplitter::endMetadata() {}

// The parsed model itself is not used: the master metadata comes from the analysis of the raw
// header copy. Each model, not just the first, gives the driver a run.
void DataSplitter::model(std::vector<std::shared_ptr<MetadataRoot>> const&)
{
    if (m_stopped)
        return;
    if (m_firstModel)
        firstModel();
    writeDriver();
}

// Order matters: the header must be analysed before its info is fetched, and the channel count and
// video family set here decide how later sound elements are split and what a unit must contain.
void DataSplitter::firstModel()
{
    m_firstModel = false;
    MasterMetadata::NALOKQEMasterMetadataEx& mm = m_source->masterMetadata();
    mm.setClipParam(m_param);
    if (!m_headerEvent.lock(0xFFFFFFFF)) {
        tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_DATASPLITTER_EVENT_LOCK);
        throw kWaitFailed;
    }
    // A stream that ended early released the wait with a part of the header only.
    if (__MxfHpHmAnalyze(static_cast<UmidMode>(m_umidMode), m_header.data(), m_header.size()) == 0) {
        tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_DATASPLITTER_MXFHPHMANALYZE_HDR);
        throw kHeaderAnalysis;
    }
    _MehfInfo* info = __GetMehfInfo();
    mm.setMehfInfo(info);
    // The header's info is handed over here, before the time code branch below overwrites
    // start_timecode in the same structure.
    mm.setHeaderMehfInfo(*info);

    MetaArea nrt{nullptr, 0};
    if (__GetNRTMetaAry(nrt) != 0)
        m_source->setXmlMetadata(&nrt, 1, info->fps);

    m_source->setMasterMetadata(*info);

    m_channelCount = mm.getChNum();
    m_source->setChannelCount(m_channelCount);

    m_videoFamily = ConvertFunc::Cnv_VideoCodecType_VideoType(mm.getType());
    // Rounds bits up to whole bytes: 16 bits give 23 / 8 = 2, 20 bits give 27 / 8 = 3. Only D-10
    // sound is cut into channels by this value, so it stays 0 for the other families.
    if (m_videoFamily == VIDEOTYPE_D10)
        m_bytesPerSample = (static_cast<std::uint64_t>(mm.getQuantizationBits()) + 7) / 8;

    // In this mode the start time code comes from the driver and replaces the one found in the
    // header, both in the info and in the source.
    if (m_param.tcMode == 2) {
        bool dropFrame = false;
        const long start =
            m_NALODriver2->getRgenStartFrame(ConvertFunc::Cnv_MetaFps_FpsType(info->fps), m_param.dfndfMode, dropFrame);
        std::uint64_t value = static_cast<std::uint64_t>(start);
        // Writes the frame number high byte first: 1800 is 0x0708, so byte 6 becomes 0x07, byte 7
        // becomes 0x08 and the rest 0.
        for (int i = 7; i >= 0; --i) {
            info->start_timecode[i] = static_cast<std::uint8_t>(value);
            value >>= 8;
        }
        mm.setMehfInfo(info);
        unsigned long long timecode = 0;
        // Carries over the eight bytes in their stored order; on a little-endian machine the
        // resulting integer is therefore not the frame number itself.
        std::memcpy(&timecode, info->start_timecode, sizeof timecode);
        m_source->setStartTimecode(timecode);
        m_source->setDropFrame(dropFrame);
    }
}

void DataSplitter::xmlMetadata(unsigned char const*, unsigned long) {}

void DataSplitter::startEssence(unsigned long long) {}

void DataSplitter::endEssence() {}

void DataSplitter::startEditUnit() {}

// Closes the unit: measures its data item, checks that the needed elements have come, then lets
// the driver take it. An incomplete unit throws and is never marked ready.
void DataSplitter::endEditUnit()
{
    if (m_stopped)
        return;
    if (m_locator != nullptr && m_dataPending) {
        // The size runs from the position noted in wantsEssence to the end of the unit: a start of
        // 10000 and an end of 12500 give 2500.
        const std::uint64_t end = static_cast<std::uint64_t>(std::streamoff(m_locator->streampos()));
        m_dataSize = static_cast<std::uint32_t>(end - m_dataItemStart);
        m_dataPending = false;
    }
    m_source->setDataSize(m_dataSize);

    // Time code and all sound channels are needed whatever the family. D-10, MPEG-2 HD and AVC
    // also need a picture, DV a compound element; any other family needs nothing more.
    bool complete = m_source->hasLtc() && m_source->isSoundReady();
    if (m_videoFamily == VIDEOTYPE_D10 || m_videoFamily == VIDEOTYPE_MPEG2HD || m_videoFamily == VIDEOTYPE_AVC)
        complete = complete && m_source->hasPicture();
    if (m_videoFamily == VIDEOTYPE_DV)
        complete = complete && m_source->hasCompound();
    if (!complete) {
        tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_DATASPLITTER_NOT_ENOUGH_DATA_FOR_END);
        throw kIncompleteUnit;
    }
    // Must come before the driver runs, because nextEditUnit reports a unit only when it is marked
    // ready.
    m_source->setEditUnitReady();
    writeDriver();
}

void DataSplitter::startSlice() {}

void DataSplitter::endSlice() {}

void DataSplitter::startCBEDelta(unsigned long long) {}

void DataSplitter::endCBEDelta() {}

void DataSplitter::startVBEDelta(unsigned long long) {}

void DataSplitter::endVBEDelta() {}

void DataSplitter::systemMetadata(MXFSDTICPSystemMetadata const& metadata)
{
    if (m_stopped)
        return;
    // The SMPTE 12M time code and user bits behind the stamp's type byte.
    m_source->setLtc(metadata.userDateTimeStamp.data() + 1);
}

// KLV packets are gathered in item order, while only the first UMID counts and later ones are
// ignored.
void DataSplitter::packageMetadata(Items const& items)
{
    if (m_stopped)
        return;
    std::vector<std::vector<unsigned char>> packets;
    bool umidSeen = false;
    for (const auto& item : items) {
        if (item.first == kTagKlv) {
            packets.push_back(item.second);
        } else if (item.first == kTagUmid && !umidSeen) {
            umidSeen = true;
            util::assertion_check(item.second.size() == 32 || item.second.size() == 64, "valid size");
            UMID umid;
            // The length alone tells the two forms apart: 64 bytes give kind 1, 32 bytes kind 0.
            umid.kind = item.second.size() == 64 ? 1 : 0;
            umid.bytes = item.second;
            m_source->setUmid(umid);
        }
    }
    // Called even when no packet was found, so the source is told of an empty list too.
    m_source->setKLVMetadata(packets);
}

void DataSplitter::pictureMetadata(Items const& items)
{
    if (m_stopped)
        return;
    // Each call starts from a cleared state, so nothing from an earlier unit's sets carries over
    // into this one.
    std::memset(&m_cameraInfo, 0, sizeof m_cameraInfo);
    rttcSiCamImpInitCameraInfo(&m_cameraInfo);
    bool lensSeen = false;
    bool cameraSeen = false;
    for (const auto& item : items) {
        if (item.first != kTagKlv)
            continue;
        const std::vector<unsigned char>& set = item.second;
        // An empty item has no key to compare.
        (void)set.at(0);
        // The at(0) above throws std::out_of_range for an empty item, whereas one of 1 to 15 bytes
        // is passed over, as the comparisons below read 16.
        if (set.size() < 16)
            continue;
        const bool lens = !lensSeen && std::memcmp(set.data(), LENS_UNIT_METADATA_SET, 16) == 0;
        const bool camera = !cameraSeen && std::memcmp(set.data(), CAMERA_METADATA_SET, 16) == 0;
        // A set counts as seen before its length is checked, so a cut-short first set is not
        // replaced by a later one with the same key.
        lensSeen = lensSeen || lens;
        cameraSeen = cameraSeen || camera;
        // A set cut short by its item carries no camera metadata.
        if ((!lens && !camera) || !holdsWholeSet(set))
            continue;
        const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(set.size(), 0xFFFFFFFFu));
        if (lens)
            rttcSiCamImpSetKeyLensUnitMetaData(&m_cameraInfo, set.data(), size, 0);
        else
            rttcSiCamImpSetKeyCameraUnitMetaData(&m_cameraInfo, set.data(), size, 1);
    }
    m_source->setCameraMetaBimForm(m_cameraInfo.bim_form, RTTC_SI_CAM_BIM_SIZE);
}

void DataSplitter::soundMetadata(Items const&) {}

void DataSplitter::dataMetadata(Items const&) {}

void DataSplitter::controlElement(unsigned int, std::vector<unsigned char> const&) {}

// Tells the reader whether to deliver an element, judged by the key's byte 12. buffer is changed
// only for pictures within the size limit; other elements leave it as the caller set it.
bool DataSplitter::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    if (m_stopped)
        return false;
    const std::uint8_t itemType = key[12];
    if (m_locator != nullptr && (itemType == 0x07 || itemType == 0x17)) {
        // Notes where the data item begins; endEditUnit turns this into its size and clears the
        // pending flag.
        m_dataItemStart = static_cast<std::uint64_t>(std::streamoff(m_locator->streampos()));
        m_dataPending = true;
    }
    // A picture is read straight into the buffer the source keeps it in.
    if ((itemType == 0x05 || itemType == 0x15) && length <= DataSource2::kMaxPreparedPicture)
        buffer = m_source->preparePictureElement(static_cast<std::size_t>(length));
    switch (itemType) {
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
        return true;
    default:
        return false;
    }
}

void DataSplitter::pictureElement(KLVKey const&, unsigned char const* data, unsigned long long length)
{
    if (m_stopped)
        return;
    // data may be the very buffer that wantsEssence handed out, in which case the source takes it
    // without another copy.
    requireBytes(data, length);
    m_source->setPictureElement(data, static_cast<std::size_t>(length));
}

void DataSplitter::compoundElement(KLVKey const&, unsigned char const* data, unsigned long long length)
{
    if (m_stopped)
        return;
    requireBytes(data, length);
    m_source->setCompoundElement(data, static_cast<std::size_t>(length));
}

// Elements with another value in byte 14 are not kept, though wantsEssence has already begun to
// measure the data item they belong to.
void DataSplitter::dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    if (m_stopped || key[14] != 0x02)
        return;
    requireBytes(data, length);
    // Checked before the cast below, which would otherwise silently cut the length to its low 32
    // bits.
    if (length > 0xFFFFFFFFu)
        throw std::length_error("ancillary data element too long");
    m_source->setANCElement(data, static_cast<unsigned>(length));
}

void DataSplitter::soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    if (m_stopped)
        return;
    requireBytes(data, length);
    if (m_videoFamily != VIDEOTYPE_D10) {
        // Outside D-10 each element holds one channel, named by the key's last byte counted from
        // zero: 0 is channel 1 and 255 is channel 256.
        m_source->setSoundElement(data, static_cast<std::size_t>(length), static_cast<unsigned>(key[15]) + 1);
        return;
    }
    // One D-10 element carries the channels together, so the source splits it. When the header
    // announces no channels, the element is dropped.
    if (m_channelCount > 0)
        m_source->setD10SoundElement(data, static_cast<std::size_t>(length), m_bytesPerSample);
}

void DataSplitter::changeBERLengthForm(unsigned char) {}

// Only the address is kept, so the locator must outlive the parse. Without one, no data item is
// measured and the size stays 0.
void DataSplitter::setLocator(Locator const& locator) { m_locator = &locator; }

void DataSplitter::startErrorStream() {}

void DataSplitter::endErrorStream() {}

void DataSplitter::warning(util::uuid const&, std::string const&) {}

void DataSplitter::error(util::uuid const&, std::string const&) {}

void DataSplitter::fatalError(util::uuid const&, std::string const&) {}
