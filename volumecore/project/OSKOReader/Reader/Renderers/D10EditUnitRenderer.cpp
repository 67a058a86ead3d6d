// D10EditUnitRenderer: content packages of D-10 clips.
#include <Reader/D10EditUnitRenderer.h>

#include <algorithm>
#include <string>
#include <utility>

#include <klvmxf/labels/MXFD10Keys.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/AES3Renderer.h>
#include <Reader/AncRenderer.h>
#include <Reader/FileStructureDatabase.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/PictureRewrapper.h>
#include <Reader/SystemItemGenerator.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// D-10 content packages always use the fill key as defined.
constexpr unsigned char D10_FILL_KEY_VERSION = 1;

// Maps the codec and line system to the essence container label that create hands to the system
// item generator. A codec other than the three QDT rates throws with its number in the text, so
// such a clip is refused before a renderer is built.
const KLVKey& d10EssenceContainer(bool is625, unsigned codec)
{
    switch (codec) {
    case RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT30:
        return is625 ? D10_30MBPS_625_50_NO_EXTENSIONS : D10_30MBPS_525_60_NO_EXTENSIONS;
    case RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT40:
        return is625 ? D10_40MBPS_625_50_NO_EXTENSIONS : D10_40MBPS_525_60_NO_EXTENSIONS;
    case RVXML::NS_VIDEOCODEC::VIDEOCODEC_QDT50:
        return is625 ? D10_50MBPS_625_50_NO_EXTENSIONS : D10_50MBPS_525_60_NO_EXTENSIONS;
    default:
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "video codec = " + std::to_string(codec));
    }
}

} // namespace

// Builds the message text for a refused rate; 24000 over 1001 reads "edit rate = 24000/1001".
std::string formatEditRate(const MXFRational& editRate)
{
    return "edit rate = " + std::to_string(editRate.numerator) + "/" + std::to_string(editRate.denominator);
}

// Reads what the element renderers need from the preprocessor and the database first, then moves
// the shared pointers into the new object. Code added here that still uses preprocessor, database
// or reader has to come before the return statement, because the moves leave them empty.
std::shared_ptr<D10EditUnitRenderer> D10EditUnitRenderer::create(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                                                 std::shared_ptr<FileStructureDatabase> database,
                                                                 std::shared_ptr<RealtimeFileReader> reader,
                                                                 RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind)
{
    const MXFRational editRate = preprocessor->getEditRate();
    // The rate is compared term by term, not as a quotient: 25/1 selects 625 lines, 30000/1001
    // selects 525, and an equal but unreduced rate such as 50/2 throws.
    const bool is625 = editRate.numerator == 25 && editRate.denominator == 1;
    if (!is625 && !(editRate.numerator == 30000 && editRate.denominator == 1001))
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, formatEditRate(editRate));
    const KLVKey& label = d10EssenceContainer(is625, preprocessor->getVideoCodec().getData());

    // A size of zero means that the clip has no ANC data; the system item generator learns this
    // through the flag, the ANC renderer through the size itself.
    const std::int64_t ancSize = preprocessor->getS436MDataSize();
    auto systemItemGenerator = SystemMetadataGenerator::create(label, editRate, ancSize != 0, D10_FILL_KEY_VERSION);

    const std::uint32_t channels = preprocessor->getNumberOfAudioChannels();
    // One flag for each channel of the sound element, not of the clip. The loop stops at the
    // smaller of the two counts: element channels that the clip lacks stay false, and clip
    // channels beyond the element are not asked about.
    std::vector<bool> nonAudio(D10AudioRenderer::ELEMENT_CHANNELS, false);
    for (std::uint32_t channel = 0; channel < channels && channel < nonAudio.size(); ++channel)
        nonAudio[channel] = preprocessor->isNonLPCM(channel);
    // A clip without audio channels has no sample size of its own; its element carries silence.
    const std::uint32_t sampleSize = channels != 0 ? preprocessor->getAudioSampleSize(0) : 2;
    // Channel 0 supplies the sample size for the whole element, so renderSound applies one size to
    // all channels.
    auto audioRenderer = D10AudioRenderer::create(channels, sampleSize, nonAudio);

    // The first argument is the grid for the picture element, where HDEditUnitRenderer passes
    // 2048; here it is the picture size from the database.
    auto videoRenderer = HDD10VideoRenderer::create(database->getPictureSize(), D10_PICTURE_ELEMENT,
                                                    D10_FILL_KEY_VERSION);
    auto ancRenderer = S436MAncillaryDataPacketRenderer::create(ancSize, D10_FILL_KEY_VERSION);
    return std::shared_ptr<D10EditUnitRenderer>(new D10EditUnitRenderer(
        std::move(preprocessor), std::move(database), std::move(reader), std::move(systemItemGenerator),
        std::move(ancRenderer), channels, kind, std::move(audioRenderer), std::move(videoRenderer)));
}

// With a base count of zero, the sound loop of renderContentPackage does not run. The real channel
// count stays in m_clipAudioChannels, where renderSound finds it.
D10EditUnitRenderer::D10EditUnitRenderer(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                         std::shared_ptr<FileStructureDatabase> database,
                                         std::shared_ptr<RealtimeFileReader> reader,
                                         std::shared_ptr<SystemMetadataGenerator> systemItemGenerator,
                                         std::shared_ptr<S436MAncillaryDataPacketRenderer> ancRenderer,
                                         std::uint32_t numberOfAudioChannels,
                                         RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind,
                                         std::shared_ptr<D10AudioRenderer> audioRenderer,
                                         std::shared_ptr<HDD10VideoRenderer> videoRenderer)
    // The base writes one sound element per channel; D-10 has one for all, written here.
    : EditUnitRenderer(std::move(preprocessor), std::move(database), std::move(reader),
                       std::move(systemItemGenerator), std::move(ancRenderer), 0, kind),
      m_clipAudioChannels(numberOfAudioChannels), m_audioRenderer(std::move(audioRenderer)),
      m_videoRenderer(std::move(videoRenderer))
{
}

D10EditUnitRenderer::~D10EditUnitRenderer() = default;

long long D10EditUnitRenderer::getSize(unsigned int editUnit) const
{
    return editUnitSize(editUnit);
}

// Writes the one sound element that carries all channels. It checks the element against the room
// and each channel against its bundle buffer, collects a source pointer per channel, and only then
// lets the audio renderer write, so a failed check leaves the sound area untouched.
long long D10EditUnitRenderer::renderSound(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers,
                                           unsigned char* out, long long room) const
{
    const std::uint32_t samples = m_reader->getNumberOfAudioSamples(editUnit);
    // The element size follows from the sample count alone; the number of channels and their
    // sample size do not enter into it.
    const long long element = D10AudioRenderer::getElementSize(samples);
    if (samples > 0xFFFF || element > room)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA,
                           "sound element size = " + std::to_string(element) + "/" + std::to_string(room));
    // Source bytes per channel: 1920 samples of 3 bytes need 5760. The cast comes before the
    // multiplication so that the product is formed in 64 bits.
    const unsigned long long needed = static_cast<unsigned long long>(samples) * m_audioRenderer->getSampleSize();
    // Clip channels beyond the capacity of the element are left out, and a clip with fewer
    // channels passes a shorter list to the audio renderer.
    const std::uint32_t carried = std::min<std::uint32_t>(m_clipAudioChannels, D10AudioRenderer::ELEMENT_CHANNELS);
    if (buffers.audio.size() < carried)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA,
                           "audio buffers = " + std::to_string(buffers.audio.size()) + "/" +
                               std::to_string(m_clipAudioChannels));
    std::vector<const unsigned char*> channels;
    channels.reserve(carried);
    for (std::uint32_t channel = 0; channel < carried; ++channel) {
        // Extents are positions in the source, while the buffer begins with the first edit unit of
        // the bundle. The difference of the two starts is therefore the offset into the buffer.
        const ByteExtent unit = m_reader->getAudioExtent(editUnit, channel);
        const ByteExtent first = m_reader->getAudioExtent(buffers.editUnits.start, channel);
        const EssenceBytes& held = buffers.audio[channel];
        // The order of the tests matters: the start is compared first so that the offset is not
        // negative, and the offset is compared with the buffer size before it is subtracted, or
        // the unsigned result would wrap. With 10000 bytes held and an offset of 8000, a need of
        // 1920 passes and a need of 2880 fails.
        const bool inside = unit.start >= first.start && unit.length >= 0 &&
                            static_cast<unsigned long long>(unit.length) >= needed &&
                            static_cast<unsigned long long>(unit.start - first.start) <= held.size() &&
                            needed <= held.size() - static_cast<unsigned long long>(unit.start - first.start);
        if (!inside)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA,
                               "audio extent = " + std::to_string(unit.start - first.start) + "+" +
                                   std::to_string(unit.length) + "/" + std::to_string(held.size()) + " for " +
                                   std::to_string(needed));
        // When no bytes are needed the offset may lie at the very end of the buffer, so a null
        // pointer goes in its place; the entry still keeps the later channels at their index.
        channels.push_back(needed == 0 ? nullptr : held.data().begin() + (unit.start - first.start));
    }
    return m_audioRenderer->renderEditUnit(channels, out, samples, m_reader->getAudioSequence(editUnit),
                                           m_reader->getSampleOffset(editUnit));
}

// Hands renderContentPackage a picture writer that also writes the sound. The sum it returns
// advances the running count past both elements, so an ANC element lands behind the sound.
long long D10EditUnitRenderer::render(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers,
                                      unsigned char* out) const
{
    // The sound element follows the picture: both go in the picture writer's room.
    static const std::shared_ptr<AES3AudioRenderer> noChannelElements =
        AES3AudioRenderer::create(0, D10_FILL_KEY_VERSION);
    // The zero-channel renderer only satisfies the reference parameter; the base loop that would
    // use it runs zero times.
    return renderContentPackage(editUnit, buffers, out, *noChannelElements,
                                [this, editUnit, &buffers](const unsigned char* source, long long sourceSize,
                                                           unsigned char* destination, long long room) {
                                    const long long picture =
                                        m_videoRenderer->renderEditUnit(source, sourceSize, destination, room);
                                    // The sound gets what the picture left over: of a room of
                                    // 250000 bytes, a picture of 208000 leaves 42000.
                                    return picture + renderSound(editUnit, buffers, destination + picture,
                                                                 room - picture);
                                });
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
