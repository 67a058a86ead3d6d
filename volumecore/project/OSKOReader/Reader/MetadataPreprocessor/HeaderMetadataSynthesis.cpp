// The synthesised header metadata of a clip's interleaved file: the master-metadata source, the
// libNALO tree fixed up from the video file's header with reproducible instance UIDs, and its coding
// (or the clip's stored KLV header metadata) with the non-real-time metadata as an XML item.
#include <Reader/HeaderMetadataSynthesis.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/iostreams/stream.hpp>

#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/GenericKLVWriter.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/NALOMetadataModelBuilder.h>
#include <nalo/StructuralMetadata.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <Reader/HeaderMetadataCoder.h>
#include <Reader/KLVParser.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/MXFByteHelpers.h>
#include <Reader/MXFHeaderMetadataParser.h>
#include <RVXML/IndexFileManager.h>
#include <RVXML/NonRealTimeMetaManager.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// --- InstanceUIDGenerator

InstanceUIDGenerator::InstanceUIDGenerator(const MXFUID& base)
    : m_base(base)
{
}

InstanceUIDGenerator::~InstanceUIDGenerator() = default;

// Derives a UID from the base and a number, with no state of its own, so the same pair gives the
// same UID again. Number 0 is the base itself. The number is split over byte 7, which takes it
// modulo 64, and bytes 0 to 3, which take the multiples of 64.
MXFUID InstanceUIDGenerator::get(unsigned long n) const
{
    if (n == 0)
        return m_base;
    MXFUID uid = m_base;
    const std::uint32_t step = static_cast<std::uint32_t>(n) / 64;
    std::uint32_t counter = 0;
    // Bytes 0 to 3 are a little-endian counter, with byte 0 the lowest, so a carry moves towards
    // byte 3. The sum wraps at 32 bits.
    for (int i = 3; i >= 0; --i)
        counter = counter << 8 | uid.bytes[i];
    counter += step;
    for (int i = 0; i < 4; ++i)
        uid.bytes[i] = static_cast<unsigned char>(counter >> (8 * i));
    // With base byte 7 = 0xC5, bytes 0 to 3 = FF 00 00 00 and n = 70, the step is 1, the counter
    // becomes 00 01 00 00, and byte 7 is 0xC0 | (267 % 64) = 0xCB.
    uid.bytes[7] = static_cast<unsigned char>(0xC0 | ((m_base.bytes[7] + n) % 64));
    return uid;
}

// Changes the result of every later get(), so the base must be set before the first object is
// numbered.
void InstanceUIDGenerator::setBase(const MXFUID& base)
{
    m_base = base;
}

const MXFUID& InstanceUIDGenerator::getBase() const
{
    return m_base;
}

// These are the sound tracks for which SynthesisNumbering leaves room in the wide and the narrow
// layout. More tracks would run into the numbers of the objects behind them.
std::uint32_t maxInstanceUIDChannels(bool wide)
{
    return wide ? 8 : 4;
}

// --- CommonMetadataSource

namespace {

UMID freshPackageUMID()
{
    UMID umid;
    umid.init(static_cast<UMID::MaterialType>(0x0D));
    return umid;
}

} // namespace

CommonMetadataSource::CommonMetadataSource(
    const std::wstring& clipId, std::shared_ptr<RVXML::IndexFileManager> index, bool hasANCData)
{
    // Both package UIDs are preliminary. createMetadataSource() replaces the material one in each
    // case, but the source one only for a whole clip whose video header was parsed.
    setMaterialPackageUID(freshPackageUMID());
    setSourcePackageUID(freshPackageUMID());
    NALOProductIdentification product = getProductIdentification();
    product.companyName = VERSION::DravikCompanyName;
    product.productName = VERSION::DravikProductName;
    product.versionString = VERSION::DravikVersionString;
    setProductIdentification(product);
    const RVXML::FpsType& fps = index->getClipFps(clipId);
    setEditRate(fps.getFrameRate());
    setBitRate(index->getVideoType(clipId).getBitrate());
    setProgressive(fps.isProgressive());
    setAspectRatio(index->getClipAspectRatio(clipId).getMXFRationalValue());
    // These defaults describe groups of a single picture without B pictures.
    // createMetadataSource() overwrites them for HD.
    setIdenticalGOP(true);
    setSingleSequence(true);
    setConstantBFrames(true);
    setLowDelay(true);
    setClosedGOP(true);
    setMaxGOP(1);
    setBPictureCount(0);
    setHalfVerticalResolution(false);
    setChannelCount(index->getClipCh(clipId));
    // The codec of channel 0 sets the sample width for the whole clip. Non-PCM audio takes the
    // width of the PCM samples that carry it, and any other codec throws.
    const std::uint32_t audioCodec = index->getAudioType(clipId, 0).getData();
    switch (audioCodec) {
    case RVXML::NS_AUDIOCODEC::AUDIOCODEC_LPCM16:
    case RVXML::NS_AUDIOCODEC::AUDIOCODEC_NONLPCM16:
        setQuantizationBits(16);
        break;
    case RVXML::NS_AUDIOCODEC::AUDIOCODEC_LPCM24:
    case RVXML::NS_AUDIOCODEC::AUDIOCODEC_NONLPCM24:
        setQuantizationBits(24);
        break;
    default:
        throw SDKException(
            "CommonMetadataSource", __LINE__, OSKO_ERROR_INTERNAL, "audio codec = " + std::to_string(audioCodec));
    }
    setANCData(hasANCData);
    setIndexSID(1);
    setBodySID(2);
}

// --- the preprocessor's header metadata

namespace {

constexpr _OSKO_DATA_ITEM_MODE kSynthesisS436MMode = 0x80000000u;

// AES3 channel status: professional, linear PCM, no emphasis, locked, 48 kHz; 0x02 marks non-audio.
constexpr unsigned char kChannelStatusByte0 = 0x85;
constexpr unsigned char kChannelStatusNonAudio = 0x02;

// Instance-UID numbers of the synthesised objects. The fixed numbers leave room for 4 sound
// tracks, 8 in the wide layout (HD 4:2:2, AVC intra); absent objects' numbers go to no one.
struct SynthesisNumbering {
    SynthesisNumbering(bool wide, std::uint32_t soundTracks, bool dataTrack)
        : wide(wide)
        , soundTracks(soundTracks)
        , dataTrack(dataTrack)
    {
    }

    // Each track takes three numbers in a row, for the track, its sequence and its component.
    // Sound track 2 has 18, 19 and 20.
    unsigned long materialSound(std::uint32_t i) const { return 12 + 3 * i; }
    unsigned long materialData() const { return 12 + 3 * soundTracks; }
    // In the wide layout the ancillary track follows directly on the last track present. In the
    // narrow one it stays at 24, the number behind four sound tracks, even when there are fewer.
    unsigned long materialANC() const { return wide ? materialData() + (dataTrack ? 3 : 0) : 24; }
    unsigned long sourcePackage() const { return wide ? 39 : 27; }
    // The offset 7 covers the package itself and three numbers each for the timecode and video
    // tracks. In the narrow layout the first source sound track thus starts at 34.
    unsigned long sourceSound(std::uint32_t i) const { return sourcePackage() + 7 + 3 * i; }
    unsigned long sourceData() const { return sourcePackage() + 7 + 3 * soundTracks; }
    unsigned long sourceANC() const { return wide ? sourceData() + (dataTrack ? 3 : 0) : 46; }
    unsigned long multipleDescriptor() const { return wide ? 73 : 49; }
    // The numbers between the picture descriptor and the first sound descriptor are left out. D-10
    // does not use this formula but a fixed number in createDravikHeaderMetadata().
    unsigned long soundDescriptor(std::uint32_t i) const { return (wide ? 78 : 54) + i; }
    // Follows the same scheme as the tracks: behind the last sound descriptor present in the wide
    // layout, fixed behind four of them in the narrow one.
    unsigned long ancDescriptor() const { return wide ? 78 + soundTracks : 58; }

    bool wide;
    std::uint32_t soundTracks;
    bool dataTrack;
};

// A track with its sequence and the sequence's component 0.
template <typename ComponentKind> struct LocatedTrack {
    // The three pointers are null in a track that was not located, so the optional data and
    // ancillary tracks may be used only under the flags they were located with.
    std::shared_ptr<TimelineTrack> track;
    std::shared_ptr<Sequence> sequence;
    std::shared_ptr<ComponentKind> component;
};

// Passes the object through or throws with the message. As the callers hand in the result of a
// dynamic cast, a missing object and one of the wrong class are reported alike.
template <typename T> std::shared_ptr<T> requireSynthesised(std::shared_ptr<T> object, const std::string& message)
{
    if (!object)
        throw SDKException("MetadataPreprocessor_impl", __LINE__, OSKO_ERROR_INTERNAL, message);
    return object;
}

// Walks from the package to the track, its sequence and the sequence's first component, checking
// each step before the next one dereferences it. The name strings serve only the error text, which
// tells on which side and at which level the tree differs.
template <typename ComponentKind>
LocatedTrack<ComponentKind> locateTrack(const std::shared_ptr<GenericPackage>& package, std::size_t index,
    const std::string& side, const std::string& trackName, const std::string& sequenceName,
    const std::string& componentName, const char* componentClass)
{
    LocatedTrack<ComponentKind> located;
    located.track = requireSynthesised(std::dynamic_pointer_cast<TimelineTrack>(package->getTrackAt(index)),
        "TimelineTrack (" + side + trackName + ") not found");
    located.sequence = requireSynthesised(std::dynamic_pointer_cast<Sequence>(located.track->getSegment()),
        "Sequence (" + side + sequenceName + ") not found");
    located.component =
        requireSynthesised(std::dynamic_pointer_cast<ComponentKind>(located.sequence->getComponentAt(0)),
            std::string(componentClass) + " (" + side + componentName + ") not found");
    return located;
}

// The tracks of one package in the tree's order.
struct LocatedPackageTracks {
    LocatedTrack<TimecodeComponent> timecode;
    LocatedTrack<SourceClip> video;
    std::vector<LocatedTrack<SourceClip>> sound;
    LocatedTrack<SourceClip> data;
    LocatedTrack<SourceClip> anc;
};

// Relies on the track order of the model: timecode at 0, video at 1, sound from 2, then data, and
// ancillary data last. With four sound tracks and a data track, sound is at 2 to 5 and data at 6.
LocatedPackageTracks locatePackageTracks(const std::shared_ptr<GenericPackage>& package, const std::string& side,
    std::uint32_t soundTracks, bool dataTrack, bool ancTrack)
{
    LocatedPackageTracks tracks;
    tracks.timecode = locateTrack<TimecodeComponent>(
        package, 0, side, "TimecodeTrack", "TimecodeSequence", "TimecodeComponent", "TimecodeComponent");
    tracks.video =
        locateTrack<SourceClip>(package, 1, side, "VideoTrack", "VideoSequence", "VideoComponent", "SourceClip");
    for (std::uint32_t i = 0; i < soundTracks; ++i)
        tracks.sound.push_back(locateTrack<SourceClip>(
            package, 2 + i, side, "AudioTrackArray", "AudioSequenceArray", "AudioComponentArray", "SourceClip"));
    if (dataTrack)
        tracks.data = locateTrack<SourceClip>(
            package, 2 + soundTracks, side, "DataTrack", "DataSequence", "DataComponent", "SourceClip");
    if (ancTrack) {
        // The ancillary track is taken from the end of the package, not from a computed index. For
        // an empty package the index stays 0, as count - 1 would wrap.
        const std::size_t count = package->getTrackCount();
        tracks.anc = locateTrack<SourceClip>(package, count == 0 ? 0 : count - 1, side, "S436MDataTrack",
            "S436DataSequence", "S436DataComponent", "SourceClip");
    }
    return tracks;
}

// Uses first, first + 1 and first + 2, which is why the track numbers in SynthesisNumbering
// advance by 3.
template <typename ComponentKind>
void numberTrack(const LocatedTrack<ComponentKind>& located, const InstanceUIDGenerator& uids, unsigned long first)
{
    located.track->setInstanceUID(uids.get(first));
    located.sequence->setInstanceUID(uids.get(first + 1));
    located.component->setInstanceUID(uids.get(first + 2));
}

// The picture descriptor's values that the video file's own descriptor gives.
void copyPictureDescriptor(const PictureDescriptor& from, PictureDescriptor& to)
{
// The first macro copies without asking. The second leaves the target alone when the video file
// lacks the value, so what the model has set stays in place and is not removed.
#define VNT_COPY_ALWAYS(Name) to.set##Name(from.get##Name());
#define VNT_COPY_PRESENT(Name)                                                                                         \
    if (from.has##Name())                                                                                              \
        to.set##Name(from.get##Name());
    VNT_COPY_ALWAYS(SampleRate)
    VNT_COPY_ALWAYS(FrameLayout)
    VNT_COPY_ALWAYS(StoredWidth)
    VNT_COPY_ALWAYS(StoredHeight)
    VNT_COPY_ALWAYS(AspectRatio)
    VNT_COPY_ALWAYS(VideoLineMap)
    if (from.hasSignalStandard())
        to.setSignalStandard(*from.getSignalStandard());
    VNT_COPY_PRESENT(StoredF2Offset)
    VNT_COPY_PRESENT(SampledWidth)
    VNT_COPY_PRESENT(SampledHeight)
    VNT_COPY_PRESENT(SampledXOffset)
    VNT_COPY_PRESENT(SampledYOffset)
    VNT_COPY_PRESENT(DisplayHeight)
    VNT_COPY_PRESENT(DisplayWidth)
    VNT_COPY_PRESENT(DisplayXOffset)
    VNT_COPY_PRESENT(DisplayYOffset)
    VNT_COPY_PRESENT(DisplayF2Offset)
    VNT_COPY_PRESENT(CaptureGamma)
    VNT_COPY_PRESENT(ImageAlignmentOffset)
    VNT_COPY_PRESENT(ImageStartOffset)
    VNT_COPY_PRESENT(ImageEndOffset)
    VNT_COPY_PRESENT(FieldDominance)
    VNT_COPY_PRESENT(PictureEssenceCoding)
    const auto* fromCDCI = dynamic_cast<const CDCIPictureDescriptor*>(&from);
    auto* toCDCI = dynamic_cast<CDCIPictureDescriptor*>(&to);
    // Both sides must be of the class before its values can be copied. Otherwise the target keeps
    // what the model gave it, and the general picture values above are still copied.
    if (fromCDCI != nullptr && toCDCI != nullptr) {
        const CDCIPictureDescriptor& cdciFrom = *fromCDCI;
        CDCIPictureDescriptor& cdciTo = *toCDCI;
#define VNT_COPY_CDCI_ALWAYS(Name) cdciTo.set##Name(cdciFrom.get##Name());
#define VNT_COPY_CDCI_PRESENT(Name)                                                                                    \
    if (cdciFrom.has##Name())                                                                                          \
        cdciTo.set##Name(cdciFrom.get##Name());
        VNT_COPY_CDCI_ALWAYS(ComponentDepth)
        VNT_COPY_CDCI_ALWAYS(HorizontalSubsampling)
        VNT_COPY_CDCI_PRESENT(VerticalSubsampling)
        VNT_COPY_CDCI_PRESENT(ColourSiting)
        VNT_COPY_CDCI_PRESENT(ReversedByteOrder)
        VNT_COPY_CDCI_PRESENT(PaddingBits)
        VNT_COPY_CDCI_PRESENT(BlackReferenceLevel)
        VNT_COPY_CDCI_PRESENT(WhiteReferenceLevel)
        VNT_COPY_CDCI_PRESENT(ColourRange)
    }
    const auto* fromMPEG = dynamic_cast<const MPEGVideoDescriptor*>(&from);
    auto* toMPEG = dynamic_cast<MPEGVideoDescriptor*>(&to);
    if (fromMPEG != nullptr && toMPEG != nullptr) {
        // The names cdciFrom and cdciTo are used again because the VNT_COPY_CDCI_PRESENT macro
        // refers to them by name. Here they stand for the MPEG descriptors.
        const MPEGVideoDescriptor& cdciFrom = *fromMPEG;
        MPEGVideoDescriptor& cdciTo = *toMPEG;
        VNT_COPY_CDCI_PRESENT(SingleSequence)
        VNT_COPY_CDCI_PRESENT(ConstantBFrames)
        VNT_COPY_CDCI_PRESENT(CodedContentType)
        VNT_COPY_CDCI_PRESENT(LowDelay)
        VNT_COPY_CDCI_PRESENT(ClosedGOP)
        VNT_COPY_CDCI_PRESENT(IdenticalGOP)
        VNT_COPY_CDCI_PRESENT(MaxGOP)
        VNT_COPY_CDCI_PRESENT(BPictureCount)
        VNT_COPY_CDCI_PRESENT(BitRate)
        VNT_COPY_CDCI_PRESENT(ProfileAndLevel)
    }
#undef VNT_COPY_CDCI_PRESENT
#undef VNT_COPY_CDCI_ALWAYS
#undef VNT_COPY_PRESENT
#undef VNT_COPY_ALWAYS
}

} // namespace

// Collects the values from which the metadata model is built: first the clip's index data, then
// codec-specific settings, then what the parsed video header gives, and last the package UIDs and
// timecode. Later steps overwrite earlier ones, so their order matters. The parser is null when
// nothing is rendered, and modelOnly is true when the clip's stored KLV metadata is not used.
std::shared_ptr<NALODefaultMetadata> MetadataPreprocessor_impl::createMetadataSource(
    std::shared_ptr<MXFHeaderMetadataParser> parser, bool modelOnly)
{
    const auto source = std::make_shared<CommonMetadataSource>(clipId, indexFileManager, s436mDataSize != 0);
    const RVXML::VideoCodecType& codec = getVideoCodec();
    if (isHD() || isDV() || isZorvIntra()) {
        std::vector<ChannelStatusData> channelStatus;
        for (std::uint32_t ch = 0; ch < getNumberOfAudioChannels(); ++ch) {
            // The empty braces zero the whole status block, and only byte 0 is then filled in:
            // 0x85 for a linear PCM channel, 0x87 for a non-PCM one.
            ChannelStatusData status {};
            status[0] = kChannelStatusByte0 | (isNonLPCM(ch) ? kChannelStatusNonAudio : 0);
            channelStatus.push_back(status);
        }
        source->setFixedChannelStatusData(channelStatus);
        if (isHD()) {
            source->setEssenceFormat(NALOEssenceFormat::MPEG);
            // MPEG HD has groups of several pictures, so the single-picture defaults of
            // CommonMetadataSource are replaced here, with the group size and B picture count
            // taken from the clip.
            source->setSingleSequence(false);
            source->setConstantBFrames(false);
            source->setLowDelay(false);
            source->setClosedGOP(false);
            source->setIdenticalGOP(false);
            source->setMaxGOP(static_cast<std::uint16_t>(getMaxGop()));
            source->setBPictureCount(static_cast<std::uint16_t>(getBPictureCount()));
            source->setProfileAndLevel(codec.getProfileAndLevel());
            source->setHalfVerticalResolution(codec.isHalfVerticalResolution());
        } else if (isDV()) {
            source->setEssenceFormat(NALOEssenceFormat::DV);
        } else {
            source->setEssenceFormat(NALOEssenceFormat::AVC_AES3);
            PictureSize display {0, 0};
            switch (codec.getData()) {
            case RVXML::NS_VIDEOCODEC::VIDEOCODEC_AVC50CBG_1440_1080:
                display = {1440, 1080};
                break;
            case RVXML::NS_VIDEOCODEC::VIDEOCODEC_AVC100CBG_1920_1080_L41:
            case RVXML::NS_VIDEOCODEC::VIDEOCODEC_AVC100CBG_1920_1080_L42:
                display = {1920, 1080};
                break;
            // Every AVC intra codec not named above is taken as 1280x720, so a new codec with
            // another picture size needs its own case.
            default:
                display = {1280, 720};
                break;
            }
            // An interlaced picture is described by the height of one field, so 1080 becomes 540.
            // The width is not touched.
            if (!source->isProgressive())
                display.height /= 2;
            source->setDisplaySize(display);
            source->setProfileAndLevel(
                codec.getData() == RVXML::NS_VIDEOCODEC::VIDEOCODEC_AVC50CBG_1440_1080 ? 0x6E44 : 0x7A82);
        }
    } else if (isD10()) {
        source->setEssenceFormat(NALOEssenceFormat::D10);
        source->setProfileAndLevel(0x85);
    } else {
        throw SDKException(
            "MetadataPreprocessor_impl", __LINE__, OSKO_ERROR_INTERNAL, std::string("unknown video codec type"));
    }

    source->setOrigin(gopPrecharge);
    source->setDuration(effectiveDuration);

    if (parser) {
        // Starts from a copy of the current identification, so fields that are not set here keep
        // their values when it is stored back.
        NALOProductIdentification product = source->getProductIdentification();
        product.productName = parser->getProductName();
        product.productUID = parser->getProductUID();
        product.companyName = parser->getCompanyName();
        product.versionString = parser->getVersionString();
        source->setProductIdentification(product);
        source->setDropFrame(parser->getMaterialTimecodeComponentDropFrame());
        source->setVersion(parser->getVersion());
    }
    // Comes after the parser's version has been set, since it must override that one. It applies
    // only to HD and AVC intra clips that are coded from the model outside osko23Mode.
    if (!osko23Mode && modelOnly && (isHD() || isZorvIntra()))
        source->setVersion(0x0103);

    // A partial clip takes its identity from its own non-real-time metadata, a whole clip from the
    // index file and the video header.
    if (isPartial()) {
        source->setMaterialPackageUID(nrtMetaManager->getUmidRef());
        if (nrtMetaManager->testTimecode(0)) {
            source->setStartTimecode(nrtMetaManager->getStartTimecode());
            source->setDropFrame(nrtMetaManager->isStartTimecodeDropFrame());
        } else if (parser) {
            // Without a timecode in the metadata, the start is moved on from that of the full
            // clip. A start of 1000, a gopPrechargeBegin of 30 and a gopPrecharge of 2 give 1032.
            // The drop-frame flag stays the one read from the parser above.
            source->setStartTimecode(
                parser->getMaterialTimecodeComponentStartTimecode() + gopPrechargeBegin + gopPrecharge);
        }
    } else {
        source->setMaterialPackageUID(indexFileManager->getClipUmid(clipId));
        if (parser) {
            UMID sourcePackage = parser->getSourcePackageID();
            // The size is tested first, so that a shorter UMID is passed on unchanged and not
            // written past its end.
            if (sourcePackage.bytes.size() > 10)
                sourcePackage.bytes[10] = 0x0D;
            source->setSourcePackageUID(sourcePackage);
            source->setStartTimecode(parser->getMaterialTimecodeComponentStartTimecode());
        }
    }
    return source;
}

// Builds the model tree, locates every object that will be changed, and then adjusts descriptors,
// UIDs and dates. A tree that lacks an expected object throws before any UID is assigned. Without
// a parser it returns early, and the objects keep the UIDs and dates the model gave them.
std::shared_ptr<Preface> MetadataPreprocessor_impl::createDravikHeaderMetadata(
    std::shared_ptr<NALODefaultMetadata> source, std::shared_ptr<MXFHeaderMetadataParser> parser)
{
    const NALOEssenceFormat::Enum format = source->getEssenceFormat();
    const bool wide = isHD422() || isZorvIntra();
    // The D-10 model has one sound track whatever the clip's channel count is. The other formats
    // have one track for each channel.
    const std::uint32_t soundTracks = format == NALOEssenceFormat::D10 ? 1 : source->getChannelCount();
    const bool dataTrack = format == NALOEssenceFormat::DV;
    const bool ancTrack = s436mDataSize != 0;

    const std::shared_ptr<Preface> preface = requireSynthesised(createNALOMetadataModel(source), "Preface not found");
    const auto identification = requireSynthesised(preface->getIdentificationAt(0), "Identification not found");
    const auto storage = requireSynthesised(preface->getContentStorage(), "ContentStorage not found");
    const auto essenceContainerData =
        requireSynthesised(storage->getEssenceContainerDataAt(0), "EssenceContainerData not found");
    const auto materialPackage = requireSynthesised(
        std::dynamic_pointer_cast<MaterialPackage>(storage->getPackageAt(0)), "MaterialPackage not found");
    const LocatedPackageTracks materialTracks =
        locatePackageTracks(materialPackage, "material", soundTracks, dataTrack, ancTrack);
    const auto sourcePackage = requireSynthesised(
        std::dynamic_pointer_cast<SourcePackage>(storage->getPackageAt(1)), "SourcePackage not found");
    const auto multipleDescriptor = requireSynthesised(
        std::dynamic_pointer_cast<MultipleDescriptor>(sourcePackage->getDescriptor()), "MultipleDescriptor not found");
    // The sub-descriptors have a fixed order: the picture at 0, the sound descriptors from 1, and
    // the ancillary one at the end.
    const auto pictureDescriptor =
        requireSynthesised(std::dynamic_pointer_cast<PictureDescriptor>(multipleDescriptor->getSubDescriptorAt(0)),
            "PictureDescriptor not found");
    std::vector<std::shared_ptr<SoundDescriptor>> soundDescriptors;
    for (std::uint32_t i = 0; i < soundTracks; ++i) {
        soundDescriptors.push_back(requireSynthesised(
            std::dynamic_pointer_cast<SoundDescriptor>(multipleDescriptor->getSubDescriptorAt(1 + i)),
            "SoundDescriptor not found"));
        // The rate of channel 0 is used for all sound descriptors. fillerVersion must have been
        // settled by generateHeaderMetadata() before this point.
        if (format != NALOEssenceFormat::D10 && fillerVersion == 2)
            soundDescriptors.back()->setSampleRate(getAudioSampleRate(0));
    }
    const LocatedPackageTracks sourceTracks =
        locatePackageTracks(sourcePackage, "source", soundTracks, dataTrack, ancTrack);

    if (!pictureDescriptor->hasFieldDominance())
        pictureDescriptor->setFieldDominance(1);
    identification->removeProductVersion();
    identification->removeToolkitVersion();
    identification->removePlatform();

    if (!parser) {
        if (!isZorvIntra() && isProgressive()) {
            // Progressive clips other than AVC intra get both second-field offsets as 0 where the
            // model has none, so that the two items are present in the tree.
            if (!pictureDescriptor->hasDisplayF2Offset())
                pictureDescriptor->setDisplayF2Offset(0);
            if (!pictureDescriptor->hasStoredF2Offset())
                pictureDescriptor->setStoredF2Offset(0);
            if (!pictureDescriptor->hasFieldDominance())
                pictureDescriptor->setFieldDominance(1);
        }
        return preface;
    }

    identification->setModificationDate(parser->getIdentification()->getModificationDate());
    const std::shared_ptr<const PictureDescriptor> videoPicture = parser->getPictureDescriptor();
    if (videoPicture)
        copyPictureDescriptor(*videoPicture, *pictureDescriptor);
    // Must follow the copy above, which could bring these items back from the video file. It also
    // removes the field dominance that was set as a default further up.
    if (isZorvIntra() && isProgressive()) {
        pictureDescriptor->removeStoredF2Offset();
        pictureDescriptor->removeDisplayF2Offset();
        pictureDescriptor->removeFieldDominance();
    }
    if (fillerVersion == 2 && videoPicture) {
        // Coded heights that are padded to whole macroblocks are cut to the visible lines: 544
        // becomes 540 and 1088 becomes 1080. Other heights pass unchanged. This overwrites the
        // copied value, so it too has to follow the copy.
        std::uint32_t sampledHeight = videoPicture->getSampledHeight();
        if (sampledHeight == 544)
            sampledHeight = 540;
        else if (sampledHeight == 1088)
            sampledHeight = 1080;
        pictureDescriptor->setSampledHeight(sampledHeight);
        if (const auto cdci = std::dynamic_pointer_cast<CDCIPictureDescriptor>(pictureDescriptor))
            cdci->setColourSiting(wide ? 0 : 6);
    }

    // Every object's UID from the video file's Preface UID, so that each synthesis of the clip
    // gives the same bytes.
    instanceUIDGenerator->setBase(parser->getPrefaceInstanceUID());
    const InstanceUIDGenerator& uids = *instanceUIDGenerator;
    const SynthesisNumbering numbers(wide, soundTracks, dataTrack);
    // Number 0 returns the base, so the Preface keeps the very UID it has in the video file, and
    // all other UIDs are derived from it.
    preface->setInstanceUID(uids.get(0));
    identification->setInstanceUID(uids.get(1));
    identification->setThisGenerationUID(uids.get(2));
    storage->setInstanceUID(uids.get(3));
    essenceContainerData->setInstanceUID(uids.get(4));
    materialPackage->setInstanceUID(uids.get(5));
    // The numbers 6 to 8 go to the timecode track and 9 to 11 to the video track, which is why the
    // sound tracks start at 12 in both layouts.
    numberTrack(materialTracks.timecode, uids, 6);
    numberTrack(materialTracks.video, uids, 9);
    for (std::uint32_t i = 0; i < soundTracks; ++i)
        numberTrack(materialTracks.sound[i], uids, numbers.materialSound(i));
    if (dataTrack)
        numberTrack(materialTracks.data, uids, numbers.materialData());
    if (ancTrack)
        numberTrack(materialTracks.anc, uids, numbers.materialANC());
    // In the narrow layout the package is 27, its timecode track 28 to 30 and its video track 31
    // to 33. In the wide one each of these is 12 higher.
    sourcePackage->setInstanceUID(uids.get(numbers.sourcePackage()));
    numberTrack(sourceTracks.timecode, uids, numbers.sourcePackage() + 1);
    numberTrack(sourceTracks.video, uids, numbers.sourcePackage() + 4);
    for (std::uint32_t i = 0; i < soundTracks; ++i)
        numberTrack(sourceTracks.sound[i], uids, numbers.sourceSound(i));
    if (dataTrack)
        numberTrack(sourceTracks.data, uids, numbers.sourceData());
    if (ancTrack)
        numberTrack(sourceTracks.anc, uids, numbers.sourceANC());
    multipleDescriptor->setInstanceUID(uids.get(numbers.multipleDescriptor()));
    pictureDescriptor->setInstanceUID(uids.get(numbers.multipleDescriptor() + 1));
    if (format == NALOEssenceFormat::D10) {
        // D-10 has a single sound descriptor with the fixed number 53, where soundDescriptor(0)
        // would give 54. Changing it would change the bytes of the synthesised file.
        soundDescriptors.front()->setInstanceUID(uids.get(53));
    } else {
        for (std::uint32_t i = 0; i < soundTracks; ++i)
            soundDescriptors[i]->setInstanceUID(uids.get(numbers.soundDescriptor(i)));
    }
    if (ancTrack) {
        const std::size_t count = multipleDescriptor->getSubDescriptorCount();
        // The ancillary descriptor is the last one. Unlike the other objects it is not required,
        // and a missing one is left without a number.
        if (const auto anc = multipleDescriptor->getSubDescriptorAt(count - 1))
            anc->setInstanceUID(uids.get(numbers.ancDescriptor()));
    }

    // The dates too come from the video file and not from the clock, as the coded bytes would
    // otherwise differ from one synthesis to the next.
    preface->setLastModifiedDate(parser->getPrefaceLastModifiedDate());
    materialPackage->setPackageCreationDate(parser->getMaterialPackageCreationDate());
    materialPackage->setPackageModifiedDate(parser->getMaterialPackageModifiedDate());
    sourcePackage->setPackageCreationDate(parser->getSourcePackageCreationDate());
    sourcePackage->setPackageModifiedDate(parser->getSourcePackageModifiedDate());
    return preface;
}

// Fills headerMetadata with the coded bytes, either from the clip's stored KLV metadata or from
// the model tree, with the XML item behind them. Without render neither the video file nor the
// stored KLV file is read, and the result serves for its length. It may also change fillerVersion,
// essenceContainers and prefaceSetVersion, which other steps of the synthesis read.
void MetadataPreprocessor_impl::generateHeaderMetadata(
    const std::wstring& id, bool render, const _OSKO_DATA_ITEM_MODE& dataItemMode, bool ignoreKlvFile)
{
    std::int64_t klvSize = 0;
    // The special mode asks for the stored file even if ignoreKlvFile is set. The size lookup
    // comes last in the condition, so klvSize is filled only when a stored file is wanted.
    const bool useKlv =
        (dataItemMode == kSynthesisS436MMode || !ignoreKlvFile) && metadataCache->getKlvMetaSize(id, klvSize);
    // A size the cache could never hold (it takes files below 64 MiB) is no file of the clip.
    if (useKlv)
        assertionCheck(__FILE__, __LINE__, klvSize > 0 && klvSize < FSM::NRTFileCache::kMaxFileSize,
            OSKO_ERROR_INTERNAL, "klv metadata not cached");
    // Has to be decided before the stream is set up and the tree is built, because both depend on
    // it. Nothing in this method sets it back.
    if (!useKlv && !osko23Mode && (isHD() || isZorvIntra()))
        fillerVersion = 2;

    std::shared_ptr<MXFHeaderMetadataParser> parser;
    if (render) {
        auto video = std::make_shared<std::ifstream>(xercesc_x::w2c(getVideoFileName().c_str()), std::ios::binary);
        parser = MXFHeaderMetadataParser::create(video);
        assertionCheck(
            __FILE__, __LINE__, parser != nullptr, OSKO_ERROR_INTERNAL, "error on parsing video only MXF header");
    }
    const std::shared_ptr<NALODefaultMetadata> source = createMetadataSource(parser, !useKlv);

    std::vector<char> bytes;
    {
        // The stream appends to bytes, so bytes must outlive it. The inner block ends the coder,
        // the writer and the stream, in that order, before the result is copied.
        boost::iostreams::stream<MemorySink> stream(bytes);
        // The fill item mode belongs to the stream, so it is set before the writer puts anything
        // into it.
        if (fillerVersion == 2)
            MXF::updateFillerVersion(stream, 2);
        GenericKLVWriter writer(stream);
        OSKOMetadataCoder coder(writer, source->getEssenceFormat(), useKlv);
        coder.startMetadata();

        // The tree is built even when stored KLV metadata takes its place in the output. The call
        // still checks the model and, with a parser, sets the base of the instance UIDs.
        const std::shared_ptr<Preface> preface = createDravikHeaderMetadata(source, parser);
        if (useKlv && render) {
            const auto klvFile = metadataCache->getKlvMetaCache(id);
            assertionCheck(__FILE__, __LINE__, klvFile != nullptr && klvFile->getSize() > 0, OSKO_ERROR_INTERNAL,
                "klv metadata not cached");
            KlvParser klvParser(klvFile->getSize());
            GenericKLVReader reader(klvParser);
            // A cut or overlong element of the stored file is bad data of the clip.
            try {
                // Parsing serves only to read the essence container labels and the Preface
                // version. The stored bytes themselves are written unchanged further down.
                reader.parse(*klvFile->getStream(), 0);
            } catch (const SDKException&) {
                // SDK errors pass through with their own code. This handler must stand before the
                // general one, which would turn them into OSKO_ERROR_DATA.
                throw;
            } catch (const std::exception& e) {
                throw SDKException(
                    __FILE__, __LINE__, OSKO_ERROR_DATA, std::string("klv metadata parse error - ") + e.what());
            }
            essenceContainers = klvParser.getEssenceContainers();
            prefaceSetVersion = klvParser.getPrefaceSetVersion();
            writer.value(reinterpret_cast<const unsigned char*>(klvFile->getBuffer()), klvFile->getSize());
        } else if (useKlv) {
            // Only the length counts without rendering.
            const std::vector<unsigned char> zeros(static_cast<std::size_t>(klvSize), 0);
            // Zeros of the stored size keep all lengths as they will be when rendered. The labels
            // and the Preface version are not updated on this path.
            writer.value(zeros.data(), zeros.size());
        } else {
            // Drops labels that an earlier call may have read from a stored file, as the tree
            // coded here does not come from one.
            essenceContainers.clear();
            coder.model({preface});
        }

        if (isPartial()) {
            // A partial clip whose metadata does not conform gets no XML item and no error. Once
            // it conforms, an empty document is an error.
            if (nrtMetaManager->testConformity()) {
                std::ostringstream document;
                nrtMetaManager->serialize(document, nullptr);
                const std::string text = document.str();
                assertionCheck(__FILE__, __LINE__, !text.empty(), OSKO_ERROR_INTERNAL, "cannot generate nrt metadata");
                coder.xmlMetadata(reinterpret_cast<const unsigned char*>(text.data()), text.size());
            }
        } else {
            const auto nrtFile = metadataCache->getNrtMetaCache(id);
            assertionCheck(__FILE__, __LINE__, nrtFile != nullptr, OSKO_ERROR_INTERNAL, "nrt metadata not cached");
            // A whole clip must have its metadata file in the cache, but an empty file is allowed
            // and simply gives no XML item.
            if (nrtFile->getSize() != 0)
                coder.xmlMetadata(reinterpret_cast<const unsigned char*>(nrtFile->getBuffer()), nrtFile->getSize());
        }
        // Ends the coder's pass after the XML item, so that the item still belongs to the header
        // metadata. The flush then moves what the stream has buffered into bytes.
        coder.endMetadata();
        stream.flush();
    }
    headerMetadata.assign(bytes.begin(), bytes.end());
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
