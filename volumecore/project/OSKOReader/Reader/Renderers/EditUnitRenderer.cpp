// EditUnitRenderer: the content package of one edit unit, element by element, every source slice
// and every element checked against the bytes it may take before a byte moves.
#include <Reader/EditUnitRenderer.h>

#include <algorithm>
#include <string>
#include <utility>

#include <klvmxf/MXFFormatKeys.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/AES3Renderer.h>
#include <Reader/AncRenderer.h>
#include <Reader/FileStructureDatabase.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/RealtimeMetadataDecoder.h>
#include <Reader/SystemItemGenerator.h>

#include "ElementWrapping.h"

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

using RtMetaKind = RVXML::NS_RTMETAKIND::RtMetaKindTypeValue;

// The KLV alignment grid of the sound elements.
constexpr long long EU_RENDERER_SOUND_GRID = 512;
// Stands in for the bytes of an empty slice, so that no null pointer reaches a copy.
const unsigned char euRendererNoBytes[1] = {0};

// A view into a bundle buffer that owns nothing and is valid only as long as the bundle. An empty
// slice still has a non-null pointer, to euRendererNoBytes.
struct EssenceSlice {
    const unsigned char* data;
    long long size;
};

std::string formatEditUnitNumber(unsigned int editUnit, unsigned int total)
{
    return "edit unit number = " + std::to_string(editUnit) + "/" + std::to_string(total);
}

// Takes the line from the caller, because __LINE__ in here would report the same place for every
// failed check.
[[noreturn]] void failElementSize(unsigned long line, const char* what, long long size, long long room)
{
    throw SDKException(__FILE__, line, OSKO_ERROR_DATA, std::string(what) + std::to_string(size) + "/" +
                                                            std::to_string(room));
}

// The bytes of one edit unit in a bundle buffer that begins with the bundle's first edit unit.
EssenceSlice euRendererSlice(const EssenceBytes& buffer, const ByteExtent& unit, const ByteExtent& first,
                             const char* what)
{
    const unsigned long long held = buffer.size();
    // Tests in an order that keeps the unsigned arithmetic from wrapping: start not before the
    // first unit, offset within the buffer, then length within what remains. With 1000 bytes held,
    // a unit at offset 900 may have 100 bytes but not 101.
    const bool inside = unit.start >= first.start && unit.length >= 0 &&
                        static_cast<unsigned long long>(unit.start - first.start) <= held &&
                        static_cast<unsigned long long>(unit.length) <= held - static_cast<unsigned long long>(
                                                                                   unit.start - first.start);
    if (!inside)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA,
                           std::string(what) + " = " + std::to_string(unit.start - first.start) + "+" +
                               std::to_string(unit.length) + "/" + std::to_string(held));
    // Returns before the buffer pointer is touched, as an empty buffer may have nothing to point
    // to.
    if (unit.length == 0)
        return {euRendererNoBytes, 0};
    return {buffer.data().begin() + (unit.start - first.start), unit.length};
}

bool kindHasCameraMetadata(RtMetaKind kind)
{
    return kind == RVXML::NS_RTMETAKIND::RTMETAKIND_CAMERAMETA ||
           kind == RVXML::NS_RTMETAKIND::RTMETAKIND_CAMERAMETA_ANC2560 ||
           kind == RVXML::NS_RTMETAKIND::RTMETAKIND_CAMERAMETA_ANC5632;
}

// The upper comparison relies on the order of the enumerators: a kind placed after
// RTMETAKIND_CAMERAMETA_ANC5632 would get no ANC element until this test is changed.
bool kindHasAncElement(RtMetaKind kind)
{
    return kind != RVXML::NS_RTMETAKIND::RTMETAKIND_NONE && kind != RVXML::NS_RTMETAKIND::RTMETAKIND_CAMERAMETA &&
           kind <= RVXML::NS_RTMETAKIND::RTMETAKIND_CAMERAMETA_ANC5632;
}

} // namespace

// The channel number is the count of sound elements the base writes itself, which need not be the
// channel count of the clip; D-10 passes zero.
EditUnitRenderer::EditUnitRenderer(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                   std::shared_ptr<FileStructureDatabase> database,
                                   std::shared_ptr<RealtimeFileReader> reader,
                                   std::shared_ptr<SystemMetadataGenerator> systemItemGenerator,
                                   std::shared_ptr<S436MAncillaryDataPacketRenderer> ancRenderer,
                                   std::uint32_t numberOfAudioChannels, RtMetaKind kind)
    : m_preprocessor(std::move(preprocessor)), m_database(std::move(database)), m_reader(std::move(reader)),
      m_systemItemGenerator(std::move(systemItemGenerator)), m_ancRenderer(std::move(ancRenderer)),
      m_numberOfAudioChannels(numberOfAudioChannels), m_kind(kind)
{
}

EditUnitRenderer::~EditUnitRenderer() = default;

// Builds the three renderers from one filler version, so their fill items agree. The version comes
// from the preprocessor here, while D-10 and DV use constants of their own.
EditUnitRenderer::SharedElementRenderers EditUnitRenderer::makeSharedElementRenderers(
    const MetadataPreprocessor& preprocessor)
{
    const std::uint8_t fillerVersion = preprocessor.getFillerVersion();
    SharedElementRenderers made;
    made.systemItemGenerator = SystemMetadataGenerator::create(MULTIPLE_ESSENCE, preprocessor.getEditRate(),
                                                               preprocessor.getS436MDataSize() != 0, fillerVersion);
    made.audioRenderer = AES3AudioRenderer::create(preprocessor.getNumberOfAudioChannels(), fillerVersion);
    made.ancRenderer = S436MAncillaryDataPacketRenderer::create(preprocessor.getS436MDataSize(), fillerVersion);
    return made;
}

// Gives the size that the file layout holds for the edit unit. The number is checked before the
// lookup, and renderContentPackage must later produce exactly this many bytes.
long long EditUnitRenderer::editUnitSize(unsigned int editUnit) const
{
    const std::uint32_t frames = m_preprocessor->getNumberOfFrames(true);
    if (editUnit >= frames)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, formatEditUnitNumber(editUnit, frames));
    return m_database->getExtentFromEditUnit(editUnit).length;
}

// Compares the first 13 of the 16 key bytes; the last three may have any value. On a mismatch or a
// short source it throws with the bytes found, written in hexadecimal.
void EditUnitRenderer::requireStoredPictureKey(const unsigned char* source, long long sourceSize)
{
    // Essence element key up to the item type, then the picture item type of the generic container.
    static const unsigned char pictureKey[13] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01,
                                                 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15};
    // Clamps the readable key bytes to 0 through 16: a source of 5 bytes gives 5 and a message
    // with ten digits, a negative size gives 0 and an empty key.
    const long long have = std::min<long long>(std::max(sourceSize, 0LL), KLVKey::SIZE);
    // The length test must stand first, since the comparison reads 13 bytes from the source.
    if (have == KLVKey::SIZE && std::equal(pictureKey, pictureKey + sizeof pictureKey, source))
        return;
    static const char digits[] = "0123456789ABCDEF";
    std::string found;
    for (long long i = 0; i < have; ++i) {
        found += digits[source[i] >> 4];
        found += digits[source[i] & 0x0F];
    }
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, "picture element key = " + found);
}

// Writes system item, picture, sound elements and ANC element one behind the other. The running
// count is both the write position and, subtracted from the size, the room left. The caller
// provides room for the full size of the edit unit at out.
long long EditUnitRenderer::renderContentPackage(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers,
                                                 unsigned char* out, const AES3AudioRenderer& audioRenderer,
                                                 const PictureElementWriter& writePicture) const
{
    const long long size = editUnitSize(editUnit);
    const UnitExtent& run = buffers.editUnits;
    // The lower bound is tested first so that the unsigned subtraction cannot wrap. A run that
    // starts at 100 with length 15 admits edit units 100 through 114.
    if (editUnit < run.start || editUnit - run.start >= run.length)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "edit unit = " + std::to_string(editUnit) + "/(" + std::to_string(run.start) + "," +
                               std::to_string(run.length) + ")");

    // Both slices are cut before any output, so a bundle that is too short for metadata or video
    // fails with out unchanged.
    const EssenceSlice rtmeta = euRendererSlice(buffers.rtmeta, m_reader->getRtmetaExtent(editUnit),
                                                m_reader->getRtmetaExtent(run.start), "real-time metadata extent");
    const EssenceSlice video = euRendererSlice(buffers.video, m_reader->getVideoExtent(editUnit),
                                               m_reader->getVideoExtent(run.start), "video extent");
    const RTMetaDecoder decoder(rtmeta.data, rtmeta.size);

    // Precharge frames, and frames past the effective duration, carry no KLV metadata.
    static const std::vector<unsigned char> noKlvMetadata;
    // The first edit unit behind the precharge, added in 64 bits so that the sum cannot wrap. If
    // it is 2 and the effective duration is 100, edit units 2 through 101 have KLV metadata, and
    // edit unit 2 asks for index 0.
    const unsigned long long first = static_cast<unsigned long long>(m_preprocessor->getGopPrechargeBegin(false)) +
                                     m_preprocessor->getGopPrecharge(false);
    const bool withKlv = editUnit >= first && editUnit - first < m_preprocessor->getEffectiveDuration(false);
    const std::vector<unsigned char>& klvMetadata =
        withKlv ? m_preprocessor->getKlvMetadata(static_cast<unsigned int>(editUnit - first)) : noKlvMetadata;

    const bool withCamera = kindHasCameraMetadata(m_kind);
    // Null tells the generator that this kind has no camera metadata; the decoder is not asked for
    // a pointer in that case.
    const unsigned char* cameraMetadata = withCamera ? decoder.getCamerametaPointer() : nullptr;

    // The edit unit number wraps into 16 bits, so 65536 is passed as 0 and 65537 as 1. The room is
    // cut to the edit unit size in case that is smaller than a system item.
    long long count = m_systemItemGenerator->getData(
        decoder.getLtc(), static_cast<unsigned short>(editUnit % 65536), decoder.getUmid(), klvMetadata,
        cameraMetadata, std::min(SystemMetadataGenerator::SYSTEM_ITEM_SIZE, size), out);

    // The writer must keep within the room it is given and return the bytes it wrote, fill
    // included; a wrong return value would shift every later element.
    count += writePicture(video.data, video.size, out + count, size - count);

    for (std::uint32_t channel = 0; channel < m_numberOfAudioChannels; ++channel) {
        if (channel >= buffers.audio.size())
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA,
                               "audio buffers = " + std::to_string(buffers.audio.size()) + "/" +
                                   std::to_string(m_numberOfAudioChannels));
        const EssenceSlice audio =
            euRendererSlice(buffers.audio[channel], m_reader->getAudioExtent(editUnit, channel),
                            m_reader->getAudioExtent(run.start, channel), "audio extent");
        // The size with header and fill is worked out beforehand: 5760 audio bytes become 5780
        // with the header and 6144 on the grid of 512.
        const long long element = wrappedElementSize(static_cast<unsigned long long>(audio.size),
                                                     EU_RENDERER_SOUND_GRID);
        // The audio renderer is told no limit, so this test is what keeps it inside the edit unit.
        if (element > size - count)
            failElementSize(__LINE__, "sound element size = ", element, size - count);
        count += audioRenderer.renderEditUnit(channel, audio.size, audio.data, out + count);
    }

    if (kindHasAncElement(m_kind)) {
        // The size comes from the ANC renderer, not from the metadata of this edit unit, and is
        // tested here because renderEditUnit takes no room.
        const long long element = m_ancRenderer->getElementSize();
        if (element > size - count)
            failElementSize(__LINE__, "ANC element size = ", element, size - count);
        // Pointer and size must be asked for with the same camera flag, so that both describe the
        // same item.
        count += m_ancRenderer->renderEditUnit(decoder.getS436MDataItemPointer(withCamera),
                                               decoder.getS436MDataItemSize(withCamera), out + count);
    }

    // Too few bytes are an error just as too many are, because the layout has fixed where the next
    // edit unit begins. The output is already written by then, so a caller must discard it when
    // this throws.
    if (count != size)
        failElementSize(__LINE__, "edit unit size = ", count, size);
    return count;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
