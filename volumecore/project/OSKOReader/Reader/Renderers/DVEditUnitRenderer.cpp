// DVEditUnitRenderer and DVVideoRenderer: content packages of DV clips with rebuilt DV frames.
#include <Reader/DVEditUnitRenderer.h>

#include <cstring>
#include <string>
#include <utility>

#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/AES3Renderer.h>
#include <Reader/AncRenderer.h>
#include <Reader/FileStructureDatabase.h>
#include <Reader/MXFByteHelpers.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/RealtimeMetadataDecoder.h>
#include <Reader/SystemItemGenerator.h>

#include "ElementWrapping.h"

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// DV content packages always use the fill key as defined.
constexpr unsigned char DV_FILL_KEY_VERSION = 1;

} // namespace

// The denominator alone decides: 25/1 gives the 625-line system with frames of 144000 bytes,
// 30000/1001 the 525-line system with 120000. The line system and the frame size must be changed
// together, since the builder fills a buffer of exactly that size.
std::shared_ptr<DVVideoRenderer> DVVideoRenderer::create(const MXFRational& editRate, long long gridSize)
{
    const bool is625 = editRate.denominator == 1;
    return std::shared_ptr<DVVideoRenderer>(
        new DVVideoRenderer(is625 ? spms::DV_625_50 : spms::DV_525_60, is625 ? 144000 : 120000, gridSize));
}

// The member initializers must set m_frameSize before the body runs, because initialize encodes it
// into the length field.
DVVideoRenderer::DVVideoRenderer(spms::DVLINESYSTEM lineSystem, long long frameSize, long long gridSize)
    : m_frameBuilder(std::make_shared<spms::BareFullDVFrame>(lineSystem, spms::DV_25MBPS)),
      m_frameSize(frameSize), m_gridSize(gridSize)
{
    initialize();
}

DVVideoRenderer::~DVVideoRenderer() = default;

// Key and length are the same for each frame of the clip, so they are prepared once and
// renderEditUnit merely copies them.
void DVVideoRenderer::initialize()
{
    m_elementKey = DV_COMPOUND_FRAME_WRAP_ELEMENT;
    MXF::setLength(m_frameSize, sizeof m_lengthField, m_lengthField);
}

// Header plus frame, filled up to the grid. A 625-line frame takes 20 + 144000 = 144020 bytes
// before the fill item, and the result does not vary between edit units.
long long DVVideoRenderer::getElementSize() const
{
    return wrappedElementSize(static_cast<unsigned long long>(m_frameSize), m_gridSize);
}

// Builds a full DV frame from the stored DIF data and wraps it as a new element. Both the source
// size and the room are checked before the first byte is written, since the copies below have no
// limits of their own.
long long DVVideoRenderer::renderEditUnit(std::int64_t editUnit, const NS_TIMECODE::SMPTE331MTimecode& timecode,
                                          const unsigned char* source, long long sourceSize, unsigned char* out,
                                          long long room) const
{
    // The source is the stored element with its header still in front, so the 20 header bytes
    // count as well, and the frame builder is given the pointer unshifted.
    const long long needed = WRAPPED_ELEMENT_HEADER_SIZE + spms::difStoredValueSize(m_frameBuilder->getLineSystem());
    if (source == nullptr || sourceSize < needed)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA,
                           "DV picture element size = " + std::to_string(sourceSize) + "/" + std::to_string(needed));
    const long long elementSize = getElementSize();
    if (elementSize > room)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA,
                           "DV element size = " + std::to_string(elementSize) + "/" + std::to_string(room));

    std::memcpy(out, m_elementKey.data(), KLVKey::SIZE);
    std::memcpy(out + KLVKey::SIZE, m_lengthField, sizeof m_lengthField);
    // Wraps the value area behind the header without a copy, so the builder writes straight into
    // the output. The narrowing is harmless, as the frame size is either 144000 or 120000.
    OutputBufferImpl frame(out + WRAPPED_ELEMENT_HEADER_SIZE, static_cast<std::int32_t>(m_frameSize));
    // The time code is handed over in two parts, one starting at byte 0 and one at byte 4.
    m_frameBuilder->build(editUnit, timecode.bytes, timecode.bytes + 4, source, &frame);
    const long long written = WRAPPED_ELEMENT_HEADER_SIZE + m_frameSize;
    // The fill is reckoned from the start of the element, header included, with the same grid as
    // getElementSize; the room check above relies on that match.
    return written + MXF::addFiller(written, out + written, DV_FILL_KEY_VERSION, m_gridSize, 0);
}

// The edit rate, ANC size, channel count and picture size are all taken before the shared pointers
// are moved into the constructor.
std::shared_ptr<DVEditUnitRenderer> DVEditUnitRenderer::create(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                                               std::shared_ptr<FileStructureDatabase> database,
                                                               std::shared_ptr<RealtimeFileReader> reader,
                                                               RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind)
{
    const MXFRational editRate = preprocessor->getEditRate();
    const std::int64_t ancSize = preprocessor->getS436MDataSize();
    const std::uint32_t channels = preprocessor->getNumberOfAudioChannels();
    // The label is the one for multiple essence at either edit rate, whereas D-10 chooses one by
    // bit rate and line system.
    auto systemItemGenerator = SystemMetadataGenerator::create(MULTIPLE_ESSENCE, editRate, ancSize != 0,
                                                               DV_FILL_KEY_VERSION);
    auto audioRenderer = AES3AudioRenderer::create(channels, DV_FILL_KEY_VERSION);
    // The picture size from the database serves as the grid, so the fill item makes up the
    // difference between the rebuilt frame and the space laid out for the picture.
    auto videoRenderer = DVVideoRenderer::create(editRate, database->getPictureSize());
    auto ancRenderer = S436MAncillaryDataPacketRenderer::create(ancSize, DV_FILL_KEY_VERSION);
    return std::shared_ptr<DVEditUnitRenderer>(new DVEditUnitRenderer(
        std::move(preprocessor), std::move(database), std::move(reader), std::move(systemItemGenerator),
        std::move(ancRenderer), channels, kind, std::move(audioRenderer), std::move(videoRenderer)));
}

// The base receives the real channel count and so writes one sound element per channel, using the
// audio renderer that render passes to it.
DVEditUnitRenderer::DVEditUnitRenderer(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                       std::shared_ptr<FileStructureDatabase> database,
                                       std::shared_ptr<RealtimeFileReader> reader,
                                       std::shared_ptr<SystemMetadataGenerator> systemItemGenerator,
                                       std::shared_ptr<S436MAncillaryDataPacketRenderer> ancRenderer,
                                       std::uint32_t numberOfAudioChannels,
                                       RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind,
                                       std::shared_ptr<AES3AudioRenderer> audioRenderer,
                                       std::shared_ptr<DVVideoRenderer> videoRenderer)
    : EditUnitRenderer(std::move(preprocessor), std::move(database), std::move(reader),
                       std::move(systemItemGenerator), std::move(ancRenderer), numberOfAudioChannels, kind),
      m_audioRenderer(std::move(audioRenderer)), m_videoRenderer(std::move(videoRenderer))
{
}

DVEditUnitRenderer::~DVEditUnitRenderer() = default;

long long DVEditUnitRenderer::getSize(unsigned int editUnit) const
{
    return editUnitSize(editUnit);
}

long long DVEditUnitRenderer::render(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers,
                                     unsigned char* out) const
{
    // The frame's time code comes from the edit unit's real-time metadata, whose place in the
    // bundle the content package has checked before the picture is written.
    return renderContentPackage(
        editUnit, buffers, out, *m_audioRenderer,
        [this, editUnit, &buffers](const unsigned char* source, long long sourceSize, unsigned char* destination,
                                   long long room) {
            // The same offset calculation as in euRendererSlice. It needs no bounds check here,
            // because renderContentPackage has already cut the same slice and would have thrown.
            const ByteExtent unit = m_reader->getRtmetaExtent(editUnit);
            const ByteExtent first = m_reader->getRtmetaExtent(buffers.editUnits.start);
            static const unsigned char noRtmeta[1] = {0};
            // An edit unit without real-time metadata gets a pointer to one dummy byte and a
            // length of zero, so the decoder does not receive a null pointer.
            const unsigned char* rtmeta =
                unit.length > 0 ? buffers.rtmeta.data().begin() + (unit.start - first.start) : noRtmeta;
            const RTMetaDecoder decoder(rtmeta, unit.length > 0 ? unit.length : 0);
            // The picture writer decodes the metadata a second time, since the decoder inside
            // renderContentPackage is not passed to it.
            return m_videoRenderer->renderEditUnit(editUnit, decoder.getLtc(), source, sourceSize, destination,
                                                   room);
        });
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
