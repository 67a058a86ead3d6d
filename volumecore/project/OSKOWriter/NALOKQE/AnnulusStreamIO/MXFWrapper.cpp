/*
 * Builds the byte pieces of an MXF file in buffers that the caller supplies: header and footer
 * partitions, picture and data items, and the fill items that pad them to a grid. Partitions are
 * passed on to the header makers, which work from the metadata bound by create or createCmpt, so
 * one of these has to come first. Items share one layout, a 16-byte key, a BER length and the
 * data, written by static helpers that need no metadata. The public wrappers forward to an
 * implementation object of their own, so metadata bound in one is not seen by another.
 */
#include "AnnulusStreamIO/MXFWrapper.h"

#include <algorithm>
#include <cstring>
#include <AnnulusFileIO/CopyCount.h>

#include "CommonLog.h"
#include "AnnulusStreamIO/AnnulusStreamWriter.h"
#include "HdrFtrMod/CMakeHeaderFooter.h"
#include "HdrFtrMod/CMakeHeaderFooterComponent.h"
#include "NALOKQE/ConvertFunc.h"
#include "NALOKQE/NALOKQEMasterMetadata.h"

using MasterMetadata::NALOKQEMasterMetadataEx;

namespace {

constexpr std::uint8_t kFillKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                                       0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
constexpr std::uint8_t kDataItemKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                           0x0E, 0x06, 0x03, 0x01, 0x17, 0x01, 0x40, 0x00};

} // namespace

// The header makers of a clip's essence files and of a component's audio file.
struct MXFWrapperImpl::Makers {
    CMakeHeaderFooter clip;
    CMakeHeaderFooterComponent component;
};

// Both metadata pointers start null, which is how the header and footer methods recognise that the
// matching create has not been called.
MXFWrapperImpl::MXFWrapperImpl() : m_metadata(nullptr), m_componentMetadata(nullptr), m_makers(new Makers) {}

MXFWrapperImpl::~MXFWrapperImpl() = default;

// Keeps a pointer to the caller's metadata, which must therefore outlive this object. The pointer
// is set whatever the maker returns, so the later null checks prove that create was called, not
// that it succeeded.
KQE_RESULT MXFWrapperImpl::create(NALOKQEMasterMetadataEx& metadata)
{
    m_metadata = &metadata;
    return m_makers->clip.create(metadata);
}

// Independent of create: the component has its own metadata pointer and maker, and binding one
// does not enable the calls of the other.
KQE_RESULT MXFWrapperImpl::createCmpt(ComponentMasterMetadataEx& metadata)
{
    m_componentMetadata = &metadata;
    return m_makers->component.create(metadata);
}

KQE_RESULT MXFWrapperImpl::header(unsigned short kind, unsigned short channel, std::uint8_t* buffer,
    unsigned long long& size)
{
    if (!m_metadata)
        return KQE_ASW_NO_WRAPPER;
    return m_makers->clip.header(kind, channel, buffer, size);
}

KQE_RESULT MXFWrapperImpl::headerCmpt(unsigned short index, std::uint8_t* buffer, unsigned long long& size)
{
    // Unlike the clip's header, a missing component sets size to 0 and reports KQE_ASW_HDRFTR;
    // callers that compare codes must tell the two apart.
    if (!m_componentMetadata) {
        size = 0;
        return KQE_ASW_HDRFTR;
    }
    return m_makers->component.header(index, buffer, size);
}

KQE_RESULT MXFWrapperImpl::footer(unsigned short kind, unsigned short channel, std::uint8_t* buffer,
    unsigned long long& size)
{
    if (!m_metadata)
        return KQE_ASW_NO_WRAPPER;
    return m_makers->clip.footer(kind, channel, buffer, size);
}

KQE_RESULT MXFWrapperImpl::footerCmpt(unsigned short index, std::uint8_t* buffer, unsigned long long& size)
{
    if (!m_componentMetadata) {
        size = 0;
        return KQE_ASW_HDRFTR;
    }
    return m_makers->component.footer(index, buffer, size);
}

// Returns the size of the whole fill item, head included, that brings position to a multiple of
// kag. On a 2048 grid, position 1020 gives 1028 and position 4096 gives 0. A grid of 0 means no
// padding.
unsigned long long MXFWrapperImpl::getFillerLength(const unsigned long long& position, const unsigned& kag)
{
    if (kag == 0)
        return 0;
    // The outer remainder turns a full kag into 0 when position is already on the grid. A gap too
    // small for the 20-byte head is widened by one grid step: position 2040 leaves 8, which
    // becomes 2056 and ends at 4096.
    unsigned long long fill = (kag - position % kag) % kag;
    if (fill >= 1 && fill < kKlvHeadSize)
        fill += kag;
    return fill;
}

// Here size is the total from getFillerLength, not the count of zero bytes. A size of 1028 gives
// 16 bytes of key, 4 of length saying 1008, and 1008 zeros. Size 0 writes nothing and succeeds; 1
// to 19 cannot hold the head and is refused.
KQE_RESULT MXFWrapperImpl::setFiller(const unsigned long long& size, std::uint8_t* out)
{
    if (size == 0)
        return 0;
    if (size < kKlvHeadSize) {
        KQE_LOG_DEBUG(L"unFillerSize:%d\n", static_cast<int>(size));
        return KQE_ASW_FILLER_SIZE;
    }
    setKey(out, kFillKey);
    setBERLength(out + 16, size - kKlvHeadSize, BERLEN_3);
    setFillData(out + kKlvHeadSize, size - kKlvHeadSize);
    return 0;
}

void MXFWrapperImpl::setFillData(std::uint8_t* out, const unsigned long long& size)
{
    if (size)
        std::memset(out, 0, size);
}

// Writes the long form: a byte with the top bit set and the count of length bytes, then the value.
// 1008 in the three-byte form becomes 83 00 03 F0. The item takes 4 or 8 bytes in all, and setNum
// drops high bits that do not fit, so the value has to be bounded beforehand.
void MXFWrapperImpl::setBERLength(std::uint8_t* out, const unsigned long long& value, BERLEN form)
{
    const unsigned bytes = form == BERLEN_7 ? 7 : 3;
    out[0] = static_cast<std::uint8_t>(0x80 | bytes);
    setNum(out + 1, value, static_cast<unsigned char>(bytes));
}

void MXFWrapperImpl::setKey(std::uint8_t* out, const std::uint8_t* key) { std::memcpy(out, key, 16); }

void MXFWrapperImpl::reverseEndian(std::uint8_t* data, unsigned short length) { std::reverse(data, data + length); }

// Big-endian, most significant byte first: 0x1234 in two bytes is 12 34, in three 00 12 34.
void MXFWrapperImpl::setNum(std::uint8_t* out, const unsigned long long& value, unsigned char length)
{
    for (unsigned i = 0; i < length; ++i) {
        const unsigned shift = 8 * (length - 1 - i);
        // Shifting a 64-bit value by 64 or more is undefined in C++, so leading bytes beyond the
        // eighth are written as 0.
        out[i] = shift >= 64 ? 0 : static_cast<std::uint8_t>(value >> shift);
    }
}

MXFWrapper::MXFWrapper() : m_impl(new MXFWrapperImpl) {}

MXFWrapper::~MXFWrapper() = default;

KQE_RESULT MXFWrapper::create(NALOKQEMasterMetadataEx& metadata) { return m_impl->create(metadata); }

KQE_RESULT MXFWrapper::createCmpt(ComponentMasterMetadataEx& metadata) { return m_impl->createCmpt(metadata); }

KQE_RESULT MXFWrapper::header(unsigned short kind, unsigned short channel, std::uint8_t* buffer, unsigned long long& size)
{
    return m_impl->header(kind, channel, buffer, size);
}

KQE_RESULT MXFWrapper::headerCmpt(unsigned short kind, std::uint8_t* buffer, unsigned long long& size)
{
    return m_impl->headerCmpt(kind, buffer, size);
}

KQE_RESULT MXFWrapper::footer(unsigned short kind, unsigned short channel, std::uint8_t* buffer, unsigned long long& size)
{
    return m_impl->footer(kind, channel, buffer, size);
}

KQE_RESULT MXFWrapper::footerCmpt(unsigned short kind, std::uint8_t* buffer, unsigned long long& size)
{
    return m_impl->footerCmpt(kind, buffer, size);
}

// This and the three helpers below touch no instance state; the video writers call the fill ones
// without regard to create.
unsigned long long MXFWrapper::getFillerLength(const unsigned long long& position, const unsigned& kag)
{
    return MXFWrapperImpl::getFillerLength(position, kag);
}

KQE_RESULT MXFWrapper::setFiller(const unsigned long long& size, std::uint8_t* out)
{
    return MXFWrapperImpl::setFiller(size, out);
}

void MXFWrapper::setFillData(std::uint8_t* out, const unsigned long long& size) { MXFWrapperImpl::setFillData(out, size); }

void MXFWrapper::setBERLength(std::uint8_t* out, const unsigned long long& value, BERLEN form)
{
    MXFWrapperImpl::setBERLength(out, value, form);
}

// The audio and video wrappers produce through an implementation of their own.
class AudioMXFWrapperImpl {
public:
    MXFWrapperImpl base;
};

class VideoMXFWrapperImpl {
public:
    MXFWrapperImpl base;
};

AudioMXFWrapper::AudioMXFWrapper() : m_audio(new AudioMXFWrapperImpl) {}

AudioMXFWrapper::~AudioMXFWrapper() = default;

KQE_RESULT AudioMXFWrapper::create(NALOKQEMasterMetadataEx& metadata) { return m_audio->base.create(metadata); }

KQE_RESULT AudioMXFWrapper::header(unsigned short kind, unsigned short channel, std::uint8_t* buffer,
    unsigned long long& size)
{
    return m_audio->base.header(kind, channel, buffer, size);
}

KQE_RESULT AudioMXFWrapper::footer(unsigned short kind, unsigned short channel, std::uint8_t* buffer,
    unsigned long long& size)
{
    return m_audio->base.footer(kind, channel, buffer, size);
}

VideoMXFWrapper::VideoMXFWrapper() : m_video(new VideoMXFWrapperImpl) {}

VideoMXFWrapper::~VideoMXFWrapper() = default;

// Must precede pictureElement and dataItem as well as header and footer: they read the codec from
// the metadata bound here.
KQE_RESULT VideoMXFWrapper::create(NALOKQEMasterMetadataEx& metadata) { return m_video->base.create(metadata); }

KQE_RESULT VideoMXFWrapper::header(unsigned short kind, unsigned short channel, std::uint8_t* buffer,
    unsigned long long& size)
{
    return m_video->base.header(kind, channel, buffer, size);
}

KQE_RESULT VideoMXFWrapper::footer(unsigned short kind, unsigned short channel, std::uint8_t* buffer,
    unsigned long long& size)
{
    return m_video->base.footer(kind, channel, buffer, size);
}

// Values longer than the four-byte BER length can say are refused rather than miscoded.
constexpr unsigned long long kMaxBer3Value = 0xFFFFFF;

// Writes 20 + length bytes to out, which the caller must have reserved, and adds no fill. Both
// refusals come before the first write, so out is then unchanged.
KQE_RESULT VideoMXFWrapper::pictureElement(std::uint8_t* essence, unsigned long long& length, std::uint8_t* out)
{
    NALOKQEMasterMetadataEx* metadata = m_video->base.masterMetadata();
    const unsigned char* key = metadata ? ConvertFunc::Cnv_VideoCodecType_PictureKey(metadata->getType()) : nullptr;
    if (!key) {
        KQE_LOG_DEBUG(L"key_ptr:%d\n", 0);
        return KQE_ASW_NO_KEY;
    }
    if (length > kMaxBer3Value) {
        KQE_LOG_DEBUG(L"length:%llu\n", length);
        return KQE_ASW_PARAM;
    }
    MXFWrapperImpl::setKey(out, key);
    MXFWrapperImpl::setBERLength(out + 16, length, BERLEN_3);
    if (length)
        std::memcpy(out + kKlvHeadSize, essence, length);
    AnnulusFileIO::countCopy(static_cast<std::size_t>(length));
    return 0;
}

KQE_RESULT VideoMXFWrapper::compoundElement(std::uint8_t*, unsigned long long&, std::uint8_t*) { return 0; }

KQE_RESULT VideoMXFWrapper::dataItem(const std::uint8_t* data, const unsigned long long& length, std::uint8_t* out)
{
    NALOKQEMasterMetadataEx* metadata = m_video->base.masterMetadata();
    // Missing metadata counts as codec 0 and so falls into the same refusal as a codec that has no
    // data item.
    const int codec = metadata ? static_cast<int>(metadata->getType()) : 0;
    if (codec != 1 && codec != 2) {
        KQE_LOG_DEBUG(L"m_ptMasterMetadataEx->masterMeta.getType():%d\n", codec);
        return KQE_ASW_NO_KEY;
    }
    if (length > kMaxBer3Value) {
        KQE_LOG_DEBUG(L"length:%llu\n", length);
        return KQE_ASW_PARAM;
    }
    MXFWrapperImpl::setKey(out, kDataItemKey);
    MXFWrapperImpl::setBERLength(out + 16, length, BERLEN_3);
    if (length)
        std::memcpy(out + kKlvHeadSize, data, length);
    AnnulusFileIO::countCopy(static_cast<std::size_t>(length));
    return 0;
}
