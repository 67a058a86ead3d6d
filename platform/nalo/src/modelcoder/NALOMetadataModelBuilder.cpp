// createNALOMetadataModel: the default header-metadata tree of an OP1a file from master metadata.
#include <nalo/NALOMetadataModelBuilder.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <nalo/MetadataModel.h>
#include <nalo/NALOMasterMetadata.h>

namespace {

// What the tree holds for each essence format; every property set here has its local tag in the
// header metadata of that format.
struct ModelBuilderFormat {
    NALOEssenceFormat::Enum format;
    KLVKey pictureContainer;
    std::uint32_t pictureTrackNumber; // generic container element key, bytes 12 to 15
    bool mpegDescriptor;              // MPEG video descriptor, else CDCI
    bool aes3Sound;                   // one AES3 track per channel, else one plain sound track of all
    bool dataTrack;
    bool containerDuration;           // ContainerDuration and SoundEssenceCoding of the descriptors
};

// Track numbers are the last four bytes of the element keys the content packages carry: item type,
// element count, element type, element number (from 0). MPEG-2 and AVC pictures share one key; DV's
// data track describes the compound element too.
constexpr std::uint32_t kD10PictureTrackNumber = 0x05010100;
constexpr std::uint32_t kDVCompoundTrackNumber = 0x18010100;
// Read by bytes: item type 0x15, one element, element type 0x05, element number 0.
constexpr std::uint32_t kHDPictureTrackNumber = 0x15010500;

// D-10 sound travels in the D-10 container; DV's frame-wrapped container is taken for any DV clip.
ModelBuilderFormat const kModelBuilderFormats[] = {
    {NALOEssenceFormat::D10, D10_50MBPS_625_50_NO_EXTENSIONS, kD10PictureTrackNumber, false, false, false, false},
    {NALOEssenceFormat::DV, DV_BASED_25MBPS_625_50_FRAME, kDVCompoundTrackNumber, false, true, true, false},
    {NALOEssenceFormat::MPEG, MPEG_ES_FRAME_WRAP, kHDPictureTrackNumber, true, true, false, false},
    {NALOEssenceFormat::AVC_AES3, AVC_BYTE_FRAME_WRAP, kHDPictureTrackNumber, false, true, false, true},
};

// D-10 sound (one element of all channels); AES3 sound (element count in byte 13, number in byte
// 15); ANC packets.
constexpr std::uint32_t kD10SoundTrackNumber = 0x06011000;
// The count and number bytes are 0 here and are filled in for each track by
// createNALOMetadataModel().
constexpr std::uint32_t kAES3SoundTrackNumber = 0x16000300;
constexpr std::uint32_t kANCTrackNumber = 0x17010201;

// Timecode and picture tracks come first; sound tracks follow.
constexpr std::uint32_t kTimecodeTrackID = 1;
constexpr std::uint32_t kPictureTrackID = 2;
// These IDs must match the order in which createNALOMetadataModel() lists its tracks, because
// makePackage() numbers them by position from 1.
constexpr std::uint32_t kFirstSoundTrackID = 3;

// Byte 13 of a generic container element key counts the elements of its kind.
constexpr std::uint32_t kMostSoundChannels = 0xFF;

// Stands in when the source gives version 0.
constexpr std::uint16_t kDefaultPrefaceVersion = 0x0102;
// Stands in when the source's rate for a channel has numerator 0.
constexpr MXFRational kDefaultAudioSamplingRate{48000, 1};

// Instance UIDs from a fixed base with a running number in the last four bytes: one source gives
// the same tree every time.
class ModelBuilderUIDs {
public:
    // Raises the count first, so the first UID ends in 00 00 00 01. The number is stored
    // big-endian: 258 gives 00 00 01 02. UIDs follow the order of the calls, so moving a make() or
    // next() changes the UIDs of all objects after it.
    MXFUID next()
    {
        MXFUID uid{{0x4E, 0x41, 0x4C, 0x4F, 0x6D, 0x6F, 0x64, 0x65, 0x6C, 0x62, 0x75, 0x69, 0, 0, 0, 0}};
        ++count_;
        for (int i = 0; i < 4; ++i)
            uid.bytes[15 - i] = static_cast<unsigned char>(count_ >> (8 * i));
        return uid;
    }

    template <typename T>
    std::shared_ptr<T> make()
    {
        auto object = std::make_shared<T>();
        object->setInstanceUID(next());
        return object;
    }

private:
    std::uint32_t count_ = 0;
};

// One track as both packages see it. The track number is used in the source package only; the
// timecode flag chooses a timecode component over a source clip.
struct ModelBuilderTrackPlan {
    KLVKey dataDefinition;
    std::uint32_t trackNumber;
    bool timecode;
};

// Used where a source clip refers to no further package, which ends the chain of references. 32
// bytes is the length of a basic UMID.
UMID zeroBasicUMID()
{
    UMID umid;
    umid.bytes.assign(32, 0);
    return umid;
}

// Rounds the rate up to whole frames: 30000/1001 gives (30000 + 1000) / 1001 = 30, and 25/1 stays
// 25. The sum is made in 64 bits so that large terms cannot overflow. A rate that is not positive
// gives 0.
std::uint16_t roundedTimecodeBase(MXFRational const& rate)
{
    if (rate.denominator <= 0 || rate.numerator <= 0)
        return 0;
    return static_cast<std::uint16_t>((std::int64_t(rate.numerator) + rate.denominator - 1) / rate.denominator);
}

// Builds either package from the same plans, so a track has the same ID in both. That lets a
// material clip name its source track by its own ID. Material tracks have number 0 and origin 0,
// since they point to the source package and not to essence elements.
std::shared_ptr<GenericPackage> makePackage(ModelBuilderUIDs& uids, NALOMasterMetadata const& source, bool material,
                                            std::vector<ModelBuilderTrackPlan> const& plans,
                                            UMID const& sourcePackageUID)
{
    std::shared_ptr<GenericPackage> package;
    if (material)
        package = uids.make<MaterialPackage>();
    else
        package = uids.make<SourcePackage>();
    package->setPackageUID(material ? source.getMaterialPackageUID() : sourcePackageUID);
    package->setPackageCreationDate(source.getCreationDate());
    package->setPackageModifiedDate(source.getLastModifiedDate());
    std::int64_t const duration = source.getDuration();
    for (std::size_t i = 0; i < plans.size(); ++i) {
        auto const& plan = plans[i];
        auto const trackID = static_cast<std::uint32_t>(i + 1);
        auto track = uids.make<TimelineTrack>();
        track->setTrackID(trackID);
        track->setTrackNumber(material ? 0 : plan.trackNumber);
        track->setEditRate(source.getEditRate());
        track->setOrigin(material ? 0 : source.getOrigin());
        auto sequence = uids.make<Sequence>();
        sequence->setDataDefinition(plan.dataDefinition);
        sequence->setDuration(duration);
        // Timecode is written out in both packages, so this track has no source clip linking one
        // to the other.
        if (plan.timecode) {
            auto component = uids.make<TimecodeComponent>();
            component->setDataDefinition(plan.dataDefinition);
            component->setDuration(duration);
            component->setRoundedTimecodeBase(roundedTimecodeBase(source.getEditRate()));
            component->setStartTimecode(source.getStartTimecode());
            component->setDropFrame(source.isDropFrame());
            sequence->addComponent(component);
        } else {
            auto component = uids.make<SourceClip>();
            component->setDataDefinition(plan.dataDefinition);
            component->setDuration(duration);
            component->setStartPosition(0);
            // A material clip points to the source package; a clip of the source package points
            // nowhere, with a zero UMID and track 0.
            component->setSourcePackageID(material ? sourcePackageUID : zeroBasicUMID());
            component->setSourceTrackID(material ? trackID : 0);
            sequence->addComponent(component);
        }
        track->setSegment(sequence);
        package->addTrack(track);
    }
    return package;
}

// Sets what the picture, sound, ANC and multiple descriptors share. A linked track ID of 0 leaves
// that property unset, as for the multiple descriptor, which stands for no single track. The
// sample rate is the edit rate for sound as well; the audio rate is set separately.
void setFileDescriptor(FileDescriptor& descriptor, NALOMasterMetadata const& source, ModelBuilderFormat const& format,
                       std::uint32_t linkedTrackID, KLVKey const& container)
{
    if (linkedTrackID != 0)
        descriptor.setLinkedTrackID(linkedTrackID);
    descriptor.setSampleRate(source.getEditRate());
    descriptor.setEssenceContainer(container);
    if (format.containerDuration)
        descriptor.setContainerDuration(source.getDuration());
}

std::shared_ptr<CDCIPictureDescriptor> makePictureDescriptor(ModelBuilderUIDs& uids, NALOMasterMetadata const& source,
                                                             ModelBuilderFormat const& format)
{
    std::shared_ptr<CDCIPictureDescriptor> picture;
    if (format.mpegDescriptor) {
        auto mpeg = uids.make<MPEGVideoDescriptor>();
        mpeg->setSingleSequence(source.isSingleSequence());
        mpeg->setConstantBFrames(source.isConstantBFrames());
        mpeg->setLowDelay(source.isLowDelay());
        mpeg->setClosedGOP(source.isClosedGOP());
        mpeg->setIdenticalGOP(source.isIdenticalGOP());
        mpeg->setMaxGOP(source.getMaxGOP());
        mpeg->setBPictureCount(source.getBPictureCount());
        mpeg->setBitRate(source.getBitRate());
        // The property is one byte, so just the low byte is kept: 0x0185 would become 0x85.
        mpeg->setProfileAndLevel(static_cast<std::uint8_t>(source.getProfileAndLevel() & 0xFF));
        picture = mpeg;
    } else {
        picture = uids.make<CDCIPictureDescriptor>();
    }
    setFileDescriptor(*picture, source, format, kPictureTrackID, format.pictureContainer);
    bool const progressive = source.isProgressive();
    PictureSize const size = source.getDisplaySize();
    // 0 is a full frame, 1 is separate fields.
    picture->setFrameLayout(progressive ? 0 : 1);
    // Stored, sampled and display sizes are all taken from the display size, so no line or column
    // is described as cropped.
    for (auto set : {&PictureDescriptor::setStoredWidth, &PictureDescriptor::setSampledWidth,
                     &PictureDescriptor::setDisplayWidth})
        ((*picture).*set)(size.width);
    for (auto set : {&PictureDescriptor::setStoredHeight, &PictureDescriptor::setSampledHeight,
                     &PictureDescriptor::setDisplayHeight})
        ((*picture).*set)(size.height);
    picture->setAspectRatio(source.getAspectRatio());
    auto const lines = source.getVideoLineMap();
    picture->setVideoLineMap({lines.first, lines.second});
    picture->setComponentDepth(source.getComponentDepth());
    ChromaSubsampling const subsampling = source.getSubsampling();
    picture->setHorizontalSubsampling(subsampling.horizontal);
    picture->setVerticalSubsampling(subsampling.vertical);
    return picture;
}

// The channel counts from 0. With AES3 sound this is called once per channel; otherwise it is
// called once with channel 0, whose rate then stands for the whole track.
std::shared_ptr<SoundDescriptor> makeSoundDescriptor(ModelBuilderUIDs& uids, NALOMasterMetadata const& source,
                                                     ModelBuilderFormat const& format, unsigned int channel,
                                                     std::uint32_t trackID)
{
    MXFRational rate = source.getAudioSamplingRate(channel);
    if (rate.numerator == 0)
        rate = kDefaultAudioSamplingRate;
    std::uint32_t const bits = source.getQuantizationBits();
    std::shared_ptr<SoundDescriptor> sound;
    if (format.aes3Sound) {
        auto aes3 = uids.make<AES3AudioDescriptor>();
        // Whole bytes per sample, rounded up: 16 bits give 2, 20 and 24 bits both give 3.
        auto const blockAlign = static_cast<std::uint16_t>((bits + 7) / 8);
        aes3->setBlockAlign(blockAlign);
        // At 48000/1 with 3 bytes per sample this is 144000. Without a positive denominator there
        // is nothing to divide by, and the property stays unset.
        if (rate.denominator > 0)
            aes3->setAvgBps(static_cast<std::uint32_t>(std::int64_t(rate.numerator) / rate.denominator * blockAlign));
        aes3->setFixedChannelStatusData({source.getFixedChannelStatusData(channel)});
        if (format.containerDuration)
            aes3->setSoundEssenceCoding(AES3_NO_COMPRESSION);
        sound = aes3;
    } else {
        sound = uids.make<SoundDescriptor>();
    }
    // AES3 tracks have a container label of their own; plain sound lies inside the picture's
    // container and shares its label.
    setFileDescriptor(*sound, source, format, trackID, format.aes3Sound ? AES3_FRAME_WRAP : format.pictureContainer);
    sound->setAudioSamplingRate(rate);
    sound->setLocked(true);
    sound->setAudioRefLevel(0);
    // Must agree with the number of tracks: one channel for each AES3 track, or all of them on the
    // single plain one.
    sound->setChannelCount(format.aes3Sound ? 1 : source.getChannelCount());
    sound->setQuantizationBits(bits);
    return sound;
}

} // namespace

// Checks the source first, then lists the tracks, and finally builds the tree from that list.
// Packages and descriptors both rely on the list's order for their track IDs. Throws when the
// source is null, its format has no row in the table, or it has too many channels.
std::shared_ptr<Preface> createNALOMetadataModel(std::shared_ptr<NALOMasterMetadata> source)
{
    if (!source)
        throw std::invalid_argument("no master metadata");
    NALOEssenceFormat::Enum const essenceFormat = source->getEssenceFormat();
    ModelBuilderFormat const* format = nullptr;
    for (auto const& row : kModelBuilderFormats)
        if (row.format == essenceFormat)
            format = &row;
    if (format == nullptr)
        throw std::invalid_argument("no default model of essence format " + std::to_string(essenceFormat));

    std::uint32_t const channels = source->getChannelCount();
    // The count must fit its byte of the track number. 256 shifted by 16 is 0x01000000, which
    // would turn the item type 0x16 into 0x17.
    if (channels > kMostSoundChannels)
        throw std::invalid_argument("more sound channels than elements of a content package: " + std::to_string(channels));
    // Without AES3 there is one sound track whatever the channel count; with it, no channels means
    // no sound tracks.
    std::uint32_t const soundTracks = format->aes3Sound ? channels : 1;
    bool const anc = source->hasANCData();

    std::vector<ModelBuilderTrackPlan> plans;
    plans.push_back({TIMECODE12M_DATA_DEFINITION, 0, true});
    plans.push_back({PICTURE_DATA_DEFINITION, format->pictureTrackNumber, false});
    for (std::uint32_t i = 0; i < soundTracks; ++i) {
        // For the third of four AES3 channels: 0x16000300, with count 4 and number 2, gives
        // 0x16040302.
        std::uint32_t const number =
            format->aes3Sound ? kAES3SoundTrackNumber | (channels << 16) | i : kD10SoundTrackNumber;
        plans.push_back({SOUND_DATA_DEFINITION, number, false});
    }
    if (format->dataTrack)
        plans.push_back({DATA_DATA_DEFINITION, format->pictureTrackNumber, false});
    // Must stay last, because the ANC descriptor below takes the number of plans as its track ID.
    // With four AES3 channels and no DV data track, that is 1 + 1 + 4 + 1 = 7.
    if (anc)
        plans.push_back({DATA_DATA_DEFINITION, kANCTrackNumber, false});

    // A new counter for each call: the preface gets 1, the identification 2, its generation UID 3
    // and the content storage 4.
    ModelBuilderUIDs uids;
    auto preface = uids.make<Preface>();
    std::uint16_t const version = source->getVersion();
    preface->setVersion(version != 0 ? version : kDefaultPrefaceVersion);
    preface->setLastModifiedDate(source->getLastModifiedDate());
    preface->setOperationalPattern(OP1A_INTERNAL_STREAMABLE_MULTITRACK);
    std::vector<KLVKey> containers{format->pictureContainer};
    if (format->aes3Sound)
        containers.push_back(AES3_FRAME_WRAP);
    if (anc)
        containers.push_back(ANC_PACKET_FRAME_WRAP);
    // The label of the multiple descriptor is listed along with those of its parts.
    containers.push_back(MULTIPLE_ESSENCE);
    preface->setEssenceContainers(containers);
    preface->setDMSchemes({});

    auto identification = uids.make<Identification>();
    NALOProductIdentification const product = source->getProductIdentification();
    identification->setThisGenerationUID(uids.next());
    identification->setCompanyName(product.companyName);
    identification->setProductName(product.productName);
    identification->setVersionString(product.versionString);
    identification->setProductUID(product.productUID);
    identification->setModificationDate(source->getLastModifiedDate());
    preface->addIdentification(identification);

    auto storage = uids.make<ContentStorage>();
    preface->setContentStorage(storage);
    UMID const sourcePackageUID = source->getSourcePackageUID();
    // Ties the index and body stream IDs to the source package, the one that describes the file's
    // own essence.
    auto containerData = uids.make<EssenceContainerData>();
    containerData->setLinkedPackageUID(sourcePackageUID);
    containerData->setIndexSID(source->getIndexSID());
    containerData->setBodySID(source->getBodySID());
    storage->addEssenceContainerData(containerData);
    storage->addPackage(makePackage(uids, *source, true, plans, sourcePackageUID));
    // The cast holds because makePackage() creates a SourcePackage when its material argument is
    // false.
    auto sourcePackage = std::static_pointer_cast<SourcePackage>(makePackage(uids, *source, false, plans, sourcePackageUID));
    storage->addPackage(sourcePackage);

    auto multiple = uids.make<MultipleDescriptor>();
    // The multiple descriptor spans all tracks, hence the linked track ID of 0.
    setFileDescriptor(*multiple, *source, *format, 0, MULTIPLE_ESSENCE);
    multiple->addSubDescriptor(makePictureDescriptor(uids, *source, *format));
    // Sound track i has the ID 3 + i, the same as its position in the plans, which start with
    // timecode and picture.
    for (std::uint32_t i = 0; i < soundTracks; ++i)
        multiple->addSubDescriptor(makeSoundDescriptor(uids, *source, *format, i, kFirstSoundTrackID + i));
    if (anc) {
        auto ancDescriptor = uids.make<ANCDataDescriptor>();
        setFileDescriptor(*ancDescriptor, *source, *format, static_cast<std::uint32_t>(plans.size()),
                          ANC_PACKET_FRAME_WRAP);
        multiple->addSubDescriptor(ancDescriptor);
    }
    sourcePackage->setDescriptor(multiple);
    return preface;
}
