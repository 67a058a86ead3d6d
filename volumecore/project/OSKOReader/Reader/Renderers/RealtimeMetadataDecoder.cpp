// RTMetaDecoder: fields of one edit unit's real-time metadata block.
#include <Reader/RealtimeMetadataDecoder.h>

#include <string>

#include <mehf/mxf_camera.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

constexpr long long RTMETA_POS_CODE_OFFSET = 4;
constexpr long long RTMETA_POS_CODE_SIZE = 5;
constexpr long long RTMETA_LTC_OFFSET = 12;
constexpr long long RTMETA_LTC_SIZE = 8;
constexpr long long RTMETA_UMID_OFFSET = 24;
constexpr long long RTMETA_UMID_SIZE = 64;
constexpr long long RTMETA_CAMERA_OFFSET = 92;
constexpr long long RTMETA_ANC_OFFSET = 96;
constexpr long long RTMETA_ANC_OFFSET_AFTER_CAMERA = 512;

long long rtmetaAncOffset(bool withCameraMetadata)
{
    return withCameraMetadata ? RTMETA_ANC_OFFSET_AFTER_CAMERA : RTMETA_ANC_OFFSET;
}

} // namespace

// The block is not copied: the pointers handed out by the getters point into the caller's buffer
// and are valid only as long as it is.
RTMetaDecoder::RTMetaDecoder(const unsigned char* block, long long size) : m_block(block), m_size(size) {}

RTMetaDecoder::~RTMetaDecoder() = default;

const unsigned char* RTMetaDecoder::require(long long offset, long long length) const
{
    // The end of the field counts, not its start: the UMID needs 24 + 64 = 88 bytes, so a block of
    // 87 throws.
    if (m_size < offset + length)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, "real-time metadata size = " + std::to_string(m_size));
    return m_block + offset;
}

NS_TIMECODE::SMPTE331MTimecode RTMetaDecoder::getLtc() const
{
    return NS_TIMECODE::SMPTE331MTimecode(require(RTMETA_LTC_OFFSET, RTMETA_LTC_SIZE), RTMETA_LTC_SIZE);
}

UMID RTMetaDecoder::getUmid() const
{
    const unsigned char* bytes = require(RTMETA_UMID_OFFSET, RTMETA_UMID_SIZE);
    UMID umid;
    // Kind 1 makes SystemMetadataGenerator write all 64 bytes rather than the first 32.
    umid.kind = 1;
    umid.bytes.assign(bytes, bytes + RTMETA_UMID_SIZE);
    return umid;
}

const unsigned char* RTMetaDecoder::getCamerametaPointer() const
{
    return require(RTMETA_CAMERA_OFFSET, RTTC_SI_CAM_BIM_SIZE);
}

const unsigned char* RTMetaDecoder::getS436MDataItemPointer(bool withCameraMetadata) const
{
    // A length of 0 accepts a block that ends exactly at the offset. The pointer then has no bytes
    // behind it, so a caller must bound its reads by getS436MDataItemSize().
    return require(rtmetaAncOffset(withCameraMetadata), 0);
}

unsigned long long RTMetaDecoder::getPosCode() const
{
    const unsigned char* bytes = require(RTMETA_POS_CODE_OFFSET, RTMETA_POS_CODE_SIZE);
    unsigned long long code = 0;
    // The bytes are joined with the first as the highest, and the low four of the 40 bits are
    // dropped: 12 34 56 78 9F gives 0x123456789.
    for (long long i = 0; i < RTMETA_POS_CODE_SIZE; ++i)
        code = (code << 8) | bytes[i];
    return code >> 4;
}

long long RTMetaDecoder::getS436MDataItemSize(bool withCameraMetadata) const
{
    // A block of 400 bytes leaves 304 without camera metadata; with it, 400 - 512 is negative and
    // becomes 0.
    const long long left = m_size - rtmetaAncOffset(withCameraMetadata);
    return left > 0 ? left : 0;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
