// DataSource2: the edit-unit source of the clip writer, and the master metadata it derives from the
// analysed header partition.
#include "ClipWriterImpl/DataSource2.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <NALOKQE/NRTMetaRecords.h>
#include <OSKOWriter/MxfUtil.h>
#include <AnnulusFileIO/CopyCount.h>

namespace {

// A kept header property: its value when it holds at least n bytes (and no more than the record
// keeps), else null.
const std::uint8_t* itemValue(const MxfImpItem& item, std::size_t n)
{
    if (item.valid == 0 || n > MXF_IMP_ITEM_VALUE_MAX)
        return nullptr;
    // Bytes 2 and 3 of the record hold the length, high byte first, and the value starts at byte
    // 4. A longer value is accepted too, and the caller reads just its first n bytes.
    const std::size_t length = static_cast<std::size_t>(item.item[2]) << 8 | item.item[3];
    return length >= n ? item.item + 4 : nullptr;
}

std::uint64_t bigEndian(const std::uint8_t* p, std::size_t n)
{
    // The first byte ends up highest: 02 16 0E C0 gives 35000000. More than 8 bytes would push the
    // leading ones out of the result.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value = value << 8 | p[i];
    return value;
}

// The property's own bytes, big-endian, up to 4 of them; otherwise when it is absent.
std::uint64_t itemNumber(const MxfImpItem& item, std::uint64_t otherwise)
{
    if (item.valid == 0)
        return otherwise;
    const std::size_t length = static_cast<std::size_t>(item.item[2]) << 8 | item.item[3];
    // A value wider than 4 bytes is treated like an absent one rather than cut down. Two bytes 00
    // 0F give 15.
    if (length == 0 || length > 4)
        return otherwise;
    return bigEndian(item.item + 4, length);
}

bool itemFlag(const MxfImpItem& item) { return itemNumber(item, 0) != 0; }

// The first four 16-bit code units of a UTF-16BE text property, in host order (zero beyond its end).
void textHead(const MxfImpItem& item, unsigned short (&out)[4])
{
    std::fill(std::begin(out), std::end(out), 0);
    if (item.valid == 0)
        return;
    const std::size_t length = static_cast<std::size_t>(item.item[2]) << 8 | item.item[3];
    // The length counts bytes, so it is halved, and an odd last byte is dropped: 5 bytes give 2
    // units, 20 bytes give the full 4. The cap on the kept size keeps the loop inside the record
    // when the announced length is greater.
    const std::size_t units = std::min<std::size_t>(std::min<std::size_t>(length, MXF_IMP_ITEM_VALUE_MAX) / 2, 4);
    for (std::size_t i = 0; i < units; ++i)
        out[i] = static_cast<unsigned short>(item.item[4 + 2 * i] << 8 | item.item[5 + 2 * i]);
}

typedef std::uint8_t Label[16];

const Label EC_DV_525 = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x02, 0x01, 0x01};
const Label EC_DV_625 = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x02, 0x02, 0x01};
const Label EC_MPEG_ES = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x04, 0x60, 0x01};
const Label EC_AVC = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x10, 0x60, 0x01};
const Label PC_MP_H14 = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x08, 0x04, 0x01, 0x02, 0x02, 0x01, 0x05, 0x03, 0x00};
const Label PC_MP_H14_HALF = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x0E, 0x06, 0x41, 0x02, 0x01, 0x05, 0x03, 0x01};
const Label PC_MP_HL = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x04, 0x01, 0x02, 0x02, 0x01, 0x03, 0x03, 0x00};
const Label PC_MP_HL_HALF = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x0E, 0x06, 0x41, 0x02, 0x01, 0x03, 0x03, 0x01};
const Label PC_422_HL_HALF = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x0E, 0x06, 0x41, 0x02, 0x01, 0x04, 0x03, 0x01};
const Label PC_422_HL = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x04, 0x01, 0x02, 0x02, 0x01, 0x04, 0x03, 0x00};
// AVC Intra: bytes 0-13 shared, bytes 14 and 15 name the profile.
const Label PC_AVC_INTRA = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A, 0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x00, 0x00};

// Both sides must have 16 readable bytes; the caller gets its pointers from itemValue with n = 16,
// which returns null for anything shorter.
bool same(const std::uint8_t* a, const Label& b) { return std::memcmp(a, b, 16) == 0; }

// The D-10 containers: byte 14 is the rate and system (01 to 06), byte 15 is 01.
bool isD10(const std::uint8_t* ec, std::uint8_t first, std::uint8_t second)
{
    // Only 14 bytes are listed. The last two are zero filler and stay out of the memcmp; they are
    // tested one by one instead.
    static const Label prefix = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x01};
    return std::memcmp(ec, prefix, 14) == 0 && ec[15] == 0x01 && (ec[14] == first || ec[14] == second);
}

// The MPEG elementary-stream container, with byte 7 (the registry version) 01 or 02.
bool isMpegEs(const std::uint8_t* ec)
{
    return std::memcmp(ec, EC_MPEG_ES, 7) == 0 && (ec[7] == 0x01 || ec[7] == 0x02) &&
           std::memcmp(ec + 8, EC_MPEG_ES + 8, 8) == 0;
}

// Byte 15 is matched against a list because one profile byte can lead to different codecs: under
// 0x31, the variants 01 and 02, 03 and 04, and 08 and 09 each have their own row in videoCodec.
bool isAvcIntra(const std::uint8_t* pc, std::uint8_t profile, std::initializer_list<std::uint8_t> variants)
{
    if (std::memcmp(pc, PC_AVC_INTRA, 14) != 0 || pc[14] != profile)
        return false;
    return std::find(variants.begin(), variants.end(), pc[15]) != variants.end();
}

// The result of videoCodec; half is passed on to setHalfVerticalResolution.
struct CodecChoice {
    VideoCodecType type;
    bool half;
};

// The codec of the header's picture by its container, coding, bit rate and stored width; false when
// no row matches.
bool videoCodec(const std::uint8_t* ec, const std::uint8_t* pc, std::uint32_t bitRate, std::uint32_t width, FpsType fps,
                CodecChoice& out)
{
    // Fills out and returns true, so that each matching row is a single return. When no row
    // matches, out is left as the caller set it.
    auto pick = [&out](int type, bool half) {
        out = CodecChoice{static_cast<VideoCodecType>(type), half};
        return true;
    };
    if (ec == nullptr)
        return false;
    if (same(ec, EC_DV_525))
        return pick(1, false);
    if (same(ec, EC_DV_625))
        return pick(2, false);
    // Two values of byte 14 share each codec: 06 and 05 give 3, 04 and 03 give 4, 02 and 01 give
    // 5.
    if (isD10(ec, 0x06, 0x05))
        return pick(3, false);
    if (isD10(ec, 0x04, 0x03))
        return pick(4, false);
    if (isD10(ec, 0x02, 0x01))
        return pick(5, false);
    // The rows above need only the container. From here on the coding label is needed as well, so
    // its absence means no match.
    if (pc == nullptr)
        return false;
    if (isMpegEs(ec)) {
        if (same(pc, PC_MP_H14))
            return pick(6, false);
        if (same(pc, PC_MP_H14_HALF))
            return pick(7, true);
        // This label covers several codecs, told apart by bit rate and then by width: 35000000
        // with 1440 gives 10, while 25000000 with 1440 gives 9. The rates must match exactly, and
        // an absent rate arrives as 0 and matches nothing.
        if (same(pc, PC_MP_HL)) {
            if (bitRate == 35000000) {
                if (width == 1280)
                    return pick(21, false);
                if (width == 1920)
                    return pick(22, false);
                if (width == 1440)
                    return pick(10, false);
                return false;
            }
            if (bitRate == 25000000) {
                if (width == 1280)
                    return pick(24, false);
                if (width == 1440)
                    return pick(9, false);
                return false;
            }
            // At this rate the width is not consulted.
            if (bitRate == 17500000)
                return pick(8, false);
            return false;
        }
        // For the half-height label the rate alone decides, so a missing width does no harm here.
        if (same(pc, PC_MP_HL_HALF)) {
            if (bitRate == 17500000)
                return pick(13, true);
            if (bitRate == 12500000)
                return pick(12, true);
            if (bitRate == 8750000)
                return pick(11, true);
            return false;
        }
        if (same(pc, PC_422_HL_HALF))
            return pick(18, true);
        // Here the width alone decides and the rate is ignored; a width of 1440 has no row.
        if (same(pc, PC_422_HL)) {
            if (width == 1280)
                return pick(20, false);
            if (width == 1920)
                return pick(17, false);
            return false;
        }
        return false;
    }
    if (same(ec, EC_AVC)) {
        if (isAvcIntra(pc, 0x21, {0x01, 0x02, 0x03, 0x04}))
            return pick(25, false);
        if (isAvcIntra(pc, 0x31, {0x01, 0x02}))
            return pick(26, false);
        // These variants are the only row that depends on the frame rate, which is why the caller
        // must work out fps before asking for the codec.
        if (isAvcIntra(pc, 0x31, {0x03, 0x04}))
            return pick(fps == FpsType(4) || fps == FpsType(5) ? 27 : 26, false);
        if (isAvcIntra(pc, 0x31, {0x08, 0x09}))
            return pick(28, false);
    }
    return false;
}

MXFRational aspectRatio(std::int32_t code)
{
    switch (code) {
    case 3:
        return MXFRational{16, 9};
    case 5:
        return MXFRational{256, 135};
    case 6:
        return MXFRational{512, 389};
    default:
        return MXFRational{4, 3};
    }
}

// The channel-status record of each channel: each sound descriptor, in LinkedTrackID order, gives
// its record (behind the 8-byte batch header of FixedChannelStatusData) to the channels it carries.
void channelStatus(const MxfImpKept& kept, unsigned channels, unsigned char (*records)[24])
{
    // The announced count is held between 0 and the array bound, so neither a negative nor an
    // excessive value reaches the loop.
    const std::int32_t count = std::max(0, std::min<std::int32_t>(kept.aes3_count, MEHF_AUDIO_MAX));
    std::vector<const MxfImpItem*> order;
    for (std::int32_t i = 0; i < count; ++i)
        order.push_back(kept.aes3[i]);
    // A missing track ID counts as 0 and sorts first. The stable sort keeps descriptors with equal
    // IDs in their kept order, so the channel assignment is repeatable.
    std::stable_sort(order.begin(), order.end(), [](const MxfImpItem* a, const MxfImpItem* b) {
        return itemNumber(a[MXF_IMP_SD_LINKED_TRACK_ID], 0) < itemNumber(b[MXF_IMP_SD_LINKED_TRACK_ID], 0);
    });
    unsigned channel = 0;
    for (const MxfImpItem* descriptor : order) {
        // All 32 bytes, header and record, must be present; otherwise status is null and the
        // channels concerned keep what the caller put in records.
        const std::uint8_t* status = itemValue(descriptor[MXF_IMP_SD_FIXED_CHANNEL_STATUS_DATA], 8 + 24);
        // A missing or zero channel count is taken as one channel, so every descriptor uses up at
        // least one place.
        const std::uint64_t carried = std::max<std::uint64_t>(itemNumber(descriptor[MXF_IMP_SD_CHANNEL_COUNT], 1), 1);
        // The channel index runs on across descriptors: counts of 2 and 1 fill records 0 and 1
        // from the first and record 2 from the second. It advances even without a status, so later
        // descriptors stay aligned with their channels.
        for (std::uint64_t c = 0; c < carried && channel < channels; ++c, ++channel) {
            if (status != nullptr)
                std::memcpy(records[channel], status + 8, 24);
        }
    }
}

} // namespace

DataSource2::ArrayBuffer::ArrayBuffer(std::size_t size) : m_bytes(size, 0) {}

DataSource2::ArrayBuffer::ArrayBuffer(std::size_t size, Unset) : m_bytes(size) {}

DataSource2::ArrayBuffer::ArrayBuffer(const std::uint8_t* data, std::size_t size) : m_bytes(data, data + size)
{
    AnnulusFileIO::countCopy(size);
}

// Takes over the caller's bytes without copying, so nothing is added to the copy count.
DataSource2::ArrayBuffer::ArrayBuffer(Bytes&& bytes) : m_bytes(std::move(bytes)) {}

DataSource2::ArrayBuffer::~ArrayBuffer() = default;

const void* DataSource2::ArrayBuffer::get() const { return m_bytes.data(); }

std::uint64_t DataSource2::ArrayBuffer::size() const { return m_bytes.size(); }

DataSource2::DataSource2()
    : m_endOfStream(false),
      m_editUnitReady(false),
      m_ltcReceived(false),
      m_umidReceived(false),
      m_pictureReceived(false),
      m_compoundReceived(false),
      m_masterMetadata(new MasterMetadata::NALOKQEMasterMetadataEx()),
      m_ltc(),
      m_channelCount(0),
      m_dataSize(0),
      m_proxyDataBytes(0),
      m_isPHI(false),
      m_proxyFilled(0),
      m_proxySize(0),
      m_proxyOpen(false)
{
    // Gives getUmid a full 32 zero bytes to return before the first setUmid.
    m_umid.kind = 0;
    m_umid.bytes.assign(32, 0);
}

DataSource2::~DataSource2() = default;

// Returns 1 when an edit unit is ready, 0 at the end of the stream and 2 when there is nothing
// yet. Readiness is tested first, so a last finished unit is still delivered after the end is
// flagged. Taking a unit resets the received flags but leaves the elements in place for the
// getters.
int DataSource2::nextEditUnit()
{
    if (m_editUnitReady) {
        notReady();
        return 1;
    }
    return m_endOfStream ? 0 : 2;
}

const MasterMetadata::NALOKQEMasterMetadataEx& DataSource2::getMasterMetadata() { return *m_masterMetadata; }

void DataSource2::initialize() {}

const unsigned char* DataSource2::getLtc() { return m_ltc; }

const UMID* DataSource2::getUmid() { return &m_umid; }

NALOSourceBufferPtr DataSource2::getCameraMetaBimForm() { return m_cameraMetaBimForm; }

NALOSourceBufferPtr DataSource2::getANCElement() { return m_anc; }

std::uint32_t DataSource2::getDataSize() { return m_dataSize; }

void DataSource2::setUmid(const UMID& umid)
{
    m_umid.kind = umid.kind;
    m_umid.bytes = umid.bytes;
    m_umidReceived = true;
}

// If either the pointer or the size is missing, both are passed as nothing, so the result is an
// empty buffer rather than a null pointer. A repeated call replaces the earlier data without an
// error.
void DataSource2::setCameraMetaBimForm(const unsigned char* data, unsigned size)
{
    m_cameraMetaBimForm = std::make_shared<ArrayBuffer>(size == 0 ? nullptr : data, data == nullptr ? 0 : size);
}

void DataSource2::setANCElement(const unsigned char* data, unsigned size)
{
    m_anc = std::make_shared<ArrayBuffer>(size == 0 ? nullptr : data, data == nullptr ? 0 : size);
}

// Channels are numbered from 1, here and in the sound setters. A channel out of range gives null,
// whereas the setters throw.
NALOSourceBufferPtr DataSource2::getSoundElement(unsigned channel)
{
    if (channel == 0 || channel > m_sound.size())
        return nullptr;
    return m_sound[channel - 1];
}

NALOSourceBufferPtr DataSource2::getD10PictureElement() { return m_picture; }

NALOSourceBufferPtr DataSource2::getMPEGHDPictureElement() { return m_picture; }

NALOSourceBufferPtr DataSource2::getDVCompoundElement() { return m_compound; }

const std::vector<std::vector<unsigned char>>& DataSource2::getKLVMetadata() { return m_klvMetadata; }

bool DataSource2::getIsPHI() { return m_isPHI; }

// Hands over all finished chunks at once and leaves the list empty. The byte total is cleared
// under the same lock, because addDataProxy relies on it matching the list.
std::vector<NALOSourceBufferPtr> DataSource2::getProxyData()
{
    std::lock_guard<std::mutex> lock(m_proxyMutex);
    std::vector<NALOSourceBufferPtr> taken;
    taken.swap(m_proxyData);
    m_proxyDataBytes = 0;
    return taken;
}

void DataSource2::setMajor(const std::uint8_t (&major)[2]) { m_masterMetadata->setMajor(major); }

void DataSource2::setMinor(const std::uint8_t (&minor)[2]) { m_masterMetadata->setMinor(minor); }

void DataSource2::setStartTimecode(const unsigned long long& timecode) { m_masterMetadata->setStartTimecode(timecode); }

void DataSource2::setDropFrame(bool dropFrame) { m_masterMetadata->setDropFrame(dropFrame); }

// Reads sizeof m_ltc bytes, so timecode must point to at least that many.
void DataSource2::setLtc(const std::uint8_t* timecode)
{
    std::memcpy(m_ltc, timecode, sizeof m_ltc);
    m_ltcReceived = true;
}

void DataSource2::setKLVMetadata(const std::vector<std::vector<unsigned char>>& packets) { m_klvMetadata = packets; }

// Gives up buffer and leaves it null in every case. It becomes the spare only if nobody else holds
// it, since a consumer may still be reading a picture it got from a getter, and only if it has
// more capacity than the present spare. Callers therefore move their pointer in; a second copy of
// it would block the reuse.
void DataSource2::keepSparePicture(std::shared_ptr<ArrayBuffer>& buffer)
{
    if (buffer && buffer.use_count() == 1 && (!m_sparePicture || m_sparePicture->capacity() < buffer->capacity()))
        m_sparePicture = std::move(buffer);
    buffer.reset();
}

// Uses the spare when it is large enough: a spare with capacity 400000 serves a request for
// 300000. One that is too small stays where it is and a new buffer is made. The contents are not
// cleared, so the caller must write all size bytes.
std::shared_ptr<DataSource2::ArrayBuffer> DataSource2::pictureBuffer(std::size_t size)
{
    if (!m_sparePicture || m_sparePicture->capacity() < size)
        return std::make_shared<ArrayBuffer>(size, ArrayBuffer::Unset{});
    std::shared_ptr<ArrayBuffer> buffer = std::move(m_sparePicture);
    m_sparePicture.reset();
    buffer->resize(size);
    return buffer;
}

// Lends a buffer to be filled in place; passing the same pointer and size to setPictureElement
// then avoids a copy. The pointer holds only until the next call of either method. A size of zero
// or above the limit gives null, and any buffer prepared earlier is given up even then.
std::uint8_t* DataSource2::preparePictureElement(std::size_t size)
{
    keepSparePicture(m_preparedPicture);
    if (size == 0 || size > kMaxPreparedPicture)
        return nullptr;
    m_preparedPicture = pictureBuffer(size);
    return m_preparedPicture->data();
}

void DataSource2::setPictureElement(const std::uint8_t* data, std::size_t size)
{
    std::shared_ptr<ArrayBuffer> prepared = std::move(m_preparedPicture);
    m_preparedPicture.reset();
    // One picture is accepted per edit unit, until notReady clears the flag. The prepared buffer
    // is put aside before the throw so that its memory can be used again.
    if (m_pictureReceived) {
        keepSparePicture(prepared);
        throw kSecondElement;
    }
    // Moved out rather than copied, so that its use count can be one when it reaches
    // keepSparePicture.
    std::shared_ptr<ArrayBuffer> previous = std::move(m_picture);
    // Pointer and size must both match. Filling only part of the prepared buffer and passing the
    // smaller size leads to the copying branch.
    if (prepared && data == prepared->data() && size == prepared->size()) {
        m_picture = std::move(prepared);
    } else {
        // The bytes may lie in the prepared buffer: it is given up only after the copy.
        m_picture = pictureBuffer(size);
        if (size != 0) {
            std::memcpy(m_picture->data(), data, size);
            AnnulusFileIO::countCopy(size);
        }
        keepSparePicture(prepared);
    }
    // The old picture becomes the spare only after the new one is in place, so it can serve the
    // next picture but not this one.
    keepSparePicture(previous);
    m_pictureReceived = true;
}

void DataSource2::setCompoundElement(const std::uint8_t* data, std::size_t size)
{
    // As with the picture, a second element before notReady is refused and the first one stays.
    if (m_compoundReceived)
        throw kSecondElement;
    m_compound = std::make_shared<ArrayBuffer>(data, size);
    m_compoundReceived = true;
}

void DataSource2::setSoundElement(const std::uint8_t* data, std::size_t size, unsigned channel)
{
    // The slot check comes before the flag is read, so the index is valid when m_soundReady is
    // reached. A channel already complete in this edit unit is refused.
    if (channel == 0 || channel > m_channelCount || channel > m_sound.size() || m_soundReady[channel - 1])
        throw kBadSoundChannel;
    m_sound[channel - 1] = std::make_shared<ArrayBuffer>(data, size);
    m_soundReady[channel - 1] = true;
}

// Starts a channel that is filled in pieces: this call, then replaceSoundElement for each piece,
// then setEndSoundElement. A new zeroed buffer is made each time, so one already handed to a
// consumer does not change.
void DataSource2::resizeSoundElement(std::size_t size, unsigned channel)
{
    if (channel == 0 || channel > m_sound.size())
        throw kBadSoundChannel;
    m_sound[channel - 1] = std::make_shared<ArrayBuffer>(size);
}

// Writes into the current buffer in place; offset + size must stay within the size last given to
// resizeSoundElement.
void DataSource2::replaceSoundElement(std::size_t offset, const std::uint8_t* data, std::size_t size, unsigned channel)
{
    if (channel == 0 || channel > m_sound.size())
        throw kBadSoundChannel;
    std::memcpy(m_sound[channel - 1]->data() + offset, data, size);
}

void DataSource2::setEndSoundElement(unsigned channel)
{
    if (channel == 0 || channel > m_channelCount || channel > m_soundReady.size())
        throw kBadSoundChannel;
    m_soundReady[channel - 1] = true;
}

// Splits interleaved sound into one element per channel. The input is a 4-byte head followed by 32
// bytes per sample, 4 for each of eight subframes, whatever the channel count.
void DataSource2::setD10SoundElement(const std::uint8_t* data, std::size_t size, std::uint64_t bytesPerSample)
{
    // Eight subframes per sample: a ninth channel would lie beyond the sample.
    if (m_channelCount > 8)
        throw kBadSoundChannel;
    // The limit matches the four bytes of out below.
    if (bytesPerSample > 4)
        throw std::length_error("audio sample size out of range");
    constexpr std::size_t kHead = 4;
    constexpr std::size_t kSample = 32;
    // An incomplete sample at the end is ignored: 1924 bytes give 60 samples, and so do 1950.
    // Input too short for one sample gives 0 and avoids an underflow in the subtraction.
    const std::size_t samples = size >= kHead + kSample ? (size - kHead) / kSample : 0;
    const auto bytes = static_cast<std::size_t>(bytesPerSample);
    for (unsigned ch = 1; ch <= m_channelCount; ++ch)
        resizeSoundElement(samples * bytes, ch);
    // The audio sample lies in bits 4 to 27 of the little-endian subframe; its most significant
    // bytes are kept, least significant first.
    const std::size_t kept = std::min<std::size_t>(bytes, 3);
    std::uint8_t out[4] = {};
    for (std::size_t s = 0; s < samples && bytes > 0; ++s) {
        for (unsigned ch = 1; ch <= m_channelCount; ++ch) {
            const std::uint8_t* sub = data + kHead + kSample * s + 4 * (ch - 1);
            const std::uint32_t word = static_cast<std::uint32_t>(sub[0]) | static_cast<std::uint32_t>(sub[1]) << 8 |
                                       static_cast<std::uint32_t>(sub[2]) << 16 |
                                       static_cast<std::uint32_t>(sub[3]) << 24;
            // A word of 0x0ABCDEF0 gives the sample 0xABCDEF. With 2 bytes per sample the output
            // is CD AB, with 3 it is EF CD AB, and with 4 it is 00 EF CD AB, the padding standing
            // in the lowest place.
            const std::uint32_t sample = (word >> 4) & 0xFFFFFF;
            std::fill(out, out + bytes, 0);
            for (std::size_t b = 0; b < kept; ++b)
                out[bytes - kept + b] = static_cast<std::uint8_t>(sample >> (8 * (3 - kept + b)));
            replaceSoundElement(s * bytes, out, bytes, ch);
        }
    }
    // Channels are marked complete even when there were no samples, so an empty element does not
    // hold up isSoundReady.
    for (unsigned ch = 1; ch <= m_channelCount; ++ch)
        setEndSoundElement(ch);
}

// Keeps the count as given but limits the slots, and drops all sound received so far. The slots
// share one empty buffer until setSoundElement or resizeSoundElement gives a channel its own.
void DataSource2::setChannelCount(unsigned count)
{
    m_channelCount = count;
    const unsigned slots = std::min(count, kMaxChannelSlots);
    m_sound.assign(slots, std::make_shared<ArrayBuffer>(std::size_t(0)));
    m_soundReady.assign(slots, false);
}

bool DataSource2::isSoundReady() const
{
    // With more channels than slots some could never arrive, so the sound is never reported ready.
    // With a count of zero there is nothing to wait for and the answer is true.
    if (m_channelCount > m_soundReady.size())
        return false;
    return std::all_of(m_soundReady.begin(), m_soundReady.end(), [](bool ready) { return ready; });
}

// Null and empty areas are skipped, so the number passed on can be less than count. The entries
// point at the caller's bytes, which must stay valid during the call.
void DataSource2::setXmlMetadata(const _MetaArea* areas, unsigned count, _MetaFps)
{
    std::vector<MasterMetadata::XmlText> texts;
    for (unsigned i = 0; i < count; ++i) {
        if (areas[i].adrs != nullptr && areas[i].size > 0)
            texts.push_back(MasterMetadata::XmlText{reinterpret_cast<const char*>(areas[i].adrs),
                                                    static_cast<std::uint32_t>(areas[i].size)});
    }
    m_masterMetadata->setNRTMetaData(
        MasterMetadata::XmlTextData{static_cast<std::uint32_t>(texts.size()), texts.empty() ? nullptr : texts.data()});
}

// Works in stages. Names, clip begin and frame rate are set first; without a matching codec it
// returns there, and without channels it returns before the sound fields and the start timecode.
// Whatever a stage does not reach keeps its earlier value.
void DataSource2::setMasterMetadata(const _MehfInfo& info)
{
    MasterMetadata::NALOKQEMasterMetadataEx& mm = *m_masterMetadata;
    const MxfImpKept& kept = info.hdr_data.kept;
    const MxfImpItem* picture = kept.picture;

    mm.setDropFrame(info.drop_frame != 0);
    unsigned short text[4];
    textHead(kept.company_name, text);
    mm.setCompanyName(text);
    textHead(kept.product_name, text);
    mm.setProductName(text);
    textHead(kept.version_string, text);
    mm.setVersionString(text);
    mm.setVideoClipBegin(info.begin_offset_frame);
    // Starts from the present rate and is settled before videoCodec, which needs it for one of its
    // rows.
    FpsType fps = mm.getFps();
    OSKOWriter::MxfUtil::getFpsFromMehfInfo(info, fps);
    mm.setFps(fps);

    // Both are asked for as full 4-byte values; a missing or shorter one is passed to videoCodec
    // as 0.
    const std::uint8_t* bitRate = itemValue(picture[MXF_IMP_PD_BIT_RATE], 4);
    const std::uint8_t* width = itemValue(picture[MXF_IMP_PD_STORED_WIDTH], 4);
    CodecChoice codec{};
    if (!videoCodec(itemValue(picture[MXF_IMP_PD_ESSENCE_CONTAINER], 16),
                    itemValue(picture[MXF_IMP_PD_PICTURE_ESSENCE_CODING], 16),
                    bitRate != nullptr ? static_cast<std::uint32_t>(bigEndian(bitRate, 4)) : 0,
                    width != nullptr ? static_cast<std::uint32_t>(bigEndian(width, 4)) : 0, fps, codec))
        return;
    mm.setType(codec.type);
    mm.setDuration(0);
    mm.setAspectRatio(aspectRatio(info.video_aspect_ratio));
    mm.setSingleSequence(itemFlag(picture[MXF_IMP_PD_SINGLE_SEQUENCE]));
    mm.setConstantBFrames(itemFlag(picture[MXF_IMP_PD_CONSTANT_B_FRAMES]));
    mm.setLowDelay(itemFlag(picture[MXF_IMP_PD_LOW_DELAY]));
    mm.setClosedGOP(itemFlag(picture[MXF_IMP_PD_CLOSED_GOP]));
    mm.setIdenticalGOP(itemFlag(picture[MXF_IMP_PD_IDENTICAL_GOP]));
    // An absent property reads as 0, and the cast keeps only the low 16 bits.
    mm.setMaxGOP(static_cast<unsigned short>(itemNumber(picture[MXF_IMP_PD_MAX_GOP], 0)));
    mm.setBPictureCount(static_cast<unsigned short>(itemNumber(picture[MXF_IMP_PD_B_PICTURE_COUNT], 0)));
    mm.setProfileAndLevel(static_cast<unsigned char>(itemNumber(picture[MXF_IMP_PD_PROFILE_AND_LEVEL], 0)));
    mm.setHalfVerticalResolution(codec.half);

    // The generic sound descriptor's count first, then the sum over the other sound descriptors.
    unsigned channels = 0;
    unsigned bits = 0;
    // A valid count of zero is treated like a missing one, so the total over the other descriptors
    // still gets its chance.
    if (kept.sound_channel_count_valid != 0 && bigEndian(kept.sound_channel_count, 4) != 0) {
        channels = static_cast<unsigned>(bigEndian(kept.sound_channel_count, 4));
        bits = kept.sound_quantization_bits_valid != 0
                   ? static_cast<unsigned>(bigEndian(kept.sound_quantization_bits, 4))
                   : 0;
    } else if (kept.audio_total_ch > 0) {
        channels = static_cast<unsigned>(kept.audio_total_ch);
        // A negative bit depth becomes 0 before the conversion, which would otherwise turn it into
        // a huge unsigned number.
        bits = static_cast<unsigned>(std::max(0, info.audio_quantization_bits[0]));
    }
    if (channels == 0)
        return;
    mm.setQuantizationBits(bits);
    mm.setChNum(channels);
    // The count is kept as announced; the master metadata holds the records of 8 channels.
    unsigned char records[kMaxChannelStatus][24] = {};
    // With 16 channels announced, setChNum gets 16 but only records 0 to 7 are filled and passed
    // on. The index counts from 0 here, unlike the channel numbers of the sound methods.
    const unsigned recorded = std::min(channels, kMaxChannelStatus);
    channelStatus(kept, recorded, records);
    for (unsigned ch = 0; ch < recorded; ++ch)
        mm.setFixedChannelStatusData(records[ch], static_cast<int>(ch));

    // The eight bytes as they lie in memory: the master metadata reverses them into the count.
    unsigned long long start = 0;
    std::memcpy(&start, info.start_timecode, sizeof start);
    mm.setStartTimecode(start);
}

// Clears only the flags. The elements stay readable for the unit just taken, while the setters
// that refuse a second element accept one again.
void DataSource2::notReady()
{
    m_editUnitReady = false;
    m_ltcReceived = false;
    m_umidReceived = false;
    m_pictureReceived = false;
    m_compoundReceived = false;
    std::fill(m_soundReady.begin(), m_soundReady.end(), false);
}

// Begins a chunk of exactly size bytes and discards an unfinished one. Size 0 opens nothing, so
// addDataProxy then ignores its input.
void DataSource2::createProxy(unsigned size)
{
    // The chunk grows with the bytes that arrive.
    m_proxy.clear();
    m_proxyFilled = 0;
    m_proxySize = size;
    m_proxyOpen = size != 0;
}

void DataSource2::addDataProxy(const std::uint8_t* data, unsigned size)
{
    if (!m_proxyOpen)
        return;
    // Bytes beyond the announced size are dropped: with 100 announced and 90 filled, a piece of 25
    // adds 10 and completes the chunk.
    const std::size_t taken = std::min<std::size_t>(size, m_proxySize - m_proxyFilled);
    // A chunk larger than the pending limit is counted but not stored, so that its end is still
    // recognised without holding its bytes.
    if (m_proxySize <= kMaxPendingProxyBytes)
        m_proxy.insert(m_proxy.end(), data, data + taken);
    m_proxyFilled += taken;
    if (m_proxyFilled < m_proxySize)
        return;
    m_proxyOpen = false;
    if (m_proxySize > kMaxPendingProxyBytes)
        return;
    // The collected bytes are moved, not copied, into the chunk, and m_proxy starts again empty.
    auto chunk = std::make_shared<ArrayBuffer>(std::move(m_proxy));
    m_proxy = ArrayBuffer::Bytes();
    // The lock covers just the finished list and its total, which getProxyData also changes; the
    // chunk under construction is built outside it.
    std::lock_guard<std::mutex> lock(m_proxyMutex);
    m_proxyData.push_back(chunk);
    m_proxyDataBytes += m_proxySize;
    // Chunks that nothing takes are not kept: the oldest go first.
    while (m_proxyDataBytes > kMaxPendingProxyBytes) {
        // A stored chunk is never larger than the limit, so the loop stops at the latest when only
        // the newest is left. With a limit of 10 and chunks of 6, 3 and a new 4, the total of 13
        // falls to 7 once the 6 is dropped.
        m_proxyDataBytes -= m_proxyData.front()->size();
        m_proxyData.erase(m_proxyData.begin());
    }
}
