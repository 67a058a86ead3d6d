// createNALOMasterMetadata: the summary of a header metadata, read from its object model.
#include <nalo/NALOMasterMetadata.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>

#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/labels/ColourPrimariesKeys.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <nalo/DescriptiveMetadata.h>
#include <nalo/MetadataQueries.h>
#include <nalo/NALODefaultMetadata.h>
#include <util/utf8.h>

#include "EssenceLabels.h"

namespace {

using namespace nalo::master;

// The per-channel answers walk the audio tracks instead of expanding them: a channel count read from a
// file (up to 2^32 - 1 per track) then sizes nothing.
class ModelMasterMetadata final : public NALODefaultMetadata {
public:
    // What one sound descriptor says of its channels. channelStatus is indexed within the track
    // and may hold fewer entries than there are channels.
    struct AudioTrack {
        std::uint32_t channels = 0;
        MXFRational samplingRate{0, 1};
        std::vector<ChannelStatusData> channelStatus;
    };

    // Keeps the track counts and the channel total of the base class in step with tracks_, which
    // the two overrides below read. Setting the counts by themselves would leave those overrides
    // answering from the old tracks.
    void setAudioTracks(std::vector<AudioTrack> tracks)
    {
        std::vector<std::uint32_t> counts;
        // Summed in 64 bits, since two tracks of 2^32 - 1 channels would already wrap a 32-bit
        // sum.
        std::uint64_t channels = 0;
        for (AudioTrack const& track : tracks) {
            counts.push_back(track.channels);
            channels += track.channels;
        }
        setAudioTrackChannelCounts(counts);
        // The total stops at the largest 32-bit value: 4294967295 + 2 channels are reported as
        // 4294967295, where a plain cast would give 1.
        setChannelCount(static_cast<std::uint32_t>(std::min<std::uint64_t>(channels, std::numeric_limits<std::uint32_t>::max())));
        // Moved last, because the loop above still reads the parameter.
        tracks_ = std::move(tracks);
    }

    // All channels of a track share its rate, so the offset that findChannel also yields is not
    // used. A channel past the last track gives 0/1, as in the base class.
    [[nodiscard]] MXFRational getAudioSamplingRate(unsigned int channel) const override
    {
        std::uint32_t offset = 0;
        AudioTrack const* track = findChannel(channel, offset);
        return track != nullptr ? track->samplingRate : MXFRational{0, 1};
    }

    [[nodiscard]] ChannelStatusData getFixedChannelStatusData(unsigned int channel) const override
    {
        std::uint32_t offset = 0;
        AudioTrack const* track = findChannel(channel, offset);
        // The status list may be shorter than the track. With 2 entries for a track of 4 channels,
        // offsets 0 and 1 are answered from the list, 2 and 3 with the default.
        if (track == nullptr || offset >= track->channelStatus.size())
            return defaultChannelStatusData();
        return track->channelStatus[offset];
    }

private:
    // Turns a channel number counted over all tracks into its track and the offset inside it. With
    // tracks of 2 and 4 channels, channel 3 is not below 2, becomes 1 and is found in the second
    // track at offset 1. On null the offset is left as it was. The pointer leads into tracks_ and
    // must not be kept across setAudioTracks.
    AudioTrack const* findChannel(std::uint32_t channel, std::uint32_t& offset) const
    {
        for (AudioTrack const& track : tracks_) {
            if (channel < track.channels) {
                offset = channel;
                return &track;
            }
            // Cannot fall below zero, as the failed test shows that channel is at least
            // track.channels. A track of 0 channels takes nothing away and is passed over.
            channel -= track.channels;
        }
        return nullptr;
    }

    // In the order of the sound descriptors, which is what numbers the channels.
    std::vector<AudioTrack> tracks_;
};

// Cuts the text at its first NUL, so that padding or leftovers behind a terminator do not reach
// the summary. Without a NUL the range to erase is empty and the text stays whole.
std::wstring untilNul(std::wstring text)
{
    text.erase(std::find(text.begin(), text.end(), L'\0'), text.end());
    return text;
}

// Code points to UTF-8; what is no scalar value (a lone surrogate kept by the model) becomes U+FFFD.
std::string toUTF8(std::wstring const& text)
{
    std::string bytes;
    // Each wchar_t is taken as one whole code point. Halves of a surrogate pair are not joined:
    // each of them would become a U+FFFD of its own.
    for (wchar_t const c : text) {
        auto codePoint = static_cast<std::uint32_t>(c);
        if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
            codePoint = 0xFFFD;
        // The unchecked append does not validate its input, so the replacement above has to come
        // first.
        util::utf8::unchecked::append(codePoint, std::back_inserter(bytes));
    }
    return bytes;
}

// The first timeline track whose segment holds picture data, or null. Event and static tracks fail
// the cast and are passed over, since the timing is read through TimelineTrack.
std::shared_ptr<TimelineTrack> pictureTrack(GenericPackage const& package)
{
    for (std::size_t i = 0; i < package.getTrackCount(); ++i) {
        auto track = std::dynamic_pointer_cast<TimelineTrack>(package.getTrackAt(i));
        auto segment = track ? track->getSegment() : nullptr;
        if (segment && segment->getDataDefinition() == PICTURE_DATA_DEFINITION)
            return track;
    }
    return nullptr;
}

// The first timecode in track order, whether it is the track's segment itself or the first
// component of its sequence. Later components of a sequence are not looked at, so a start timecode
// is not taken from the middle of a track.
std::shared_ptr<TimecodeComponent> timecodeComponent(GenericPackage const& package)
{
    for (std::size_t i = 0; i < package.getTrackCount(); ++i) {
        auto track = package.getTrackAt(i);
        auto segment = track ? track->getSegment() : nullptr;
        if (auto timecode = std::dynamic_pointer_cast<TimecodeComponent>(segment))
            return timecode;
        if (auto sequence = std::dynamic_pointer_cast<Sequence>(segment))
            if (auto timecode = std::dynamic_pointer_cast<TimecodeComponent>(sequence->getComponentAt(0)))
                return timecode;
    }
    return nullptr;
}

// The non-real-time metadata document of a static DM track: a DM segment (alone or in a sequence)
// whose text-based framework carries the maker's scheme.
std::shared_ptr<TextBasedObject> nrtDocument(GenericPackage const& package)
{
    // A null at one step is passed on to the next, so a component of another kind, or a segment
    // without framework or text object, ends as null instead of being read.
    auto document = [](std::shared_ptr<Component> const& component) -> std::shared_ptr<TextBasedObject> {
        auto segment = std::dynamic_pointer_cast<DMSegment>(component);
        auto framework = segment ? std::dynamic_pointer_cast<TextBasedDMFramework>(segment->getDMFramework()) : nullptr;
        auto object = framework ? framework->getTextBasedObject() : nullptr;
        if (object && TEXT_BASED_DM_NON_REALTIME_METADATA == object->getTextBasedMetadataPayloadSchemeID())
            return object;
        return nullptr;
    };
    // The first match wins, by track and then by component. A Sequence is no DMSegment, so the
    // direct attempt fails for it and its components are tried one by one.
    for (std::size_t i = 0; i < package.getTrackCount(); ++i) {
        auto track = package.getTrackAt(i);
        auto segment = track ? track->getSegment() : nullptr;
        if (auto object = document(segment))
            return object;
        if (auto sequence = std::dynamic_pointer_cast<Sequence>(segment))
            for (std::size_t j = 0; j < sequence->getComponentCount(); ++j)
                if (auto object = document(sequence->getComponentAt(j)))
                    return object;
    }
    return nullptr;
}

// Prefers the entry linked to the package by UID and falls back on the first entry that is not
// null, so a missing or different link still yields stream IDs. The package may be null, in which
// case the fallback is the answer. An empty storage gives null.
std::shared_ptr<EssenceContainerData> essenceContainerData(ContentStorage const& storage, SourcePackage const* package)
{
    std::shared_ptr<EssenceContainerData> first;
    for (std::size_t i = 0; i < storage.getEssenceContainerDataCount(); ++i) {
        auto data = storage.getEssenceContainerDataAt(i);
        if (!data)
            continue;
        // Both UIDs must be present before they are compared; otherwise two missing ones could
        // pass for a match.
        if (package != nullptr && data->hasLinkedPackageUID() && package->hasPackageUID()
            && data->getLinkedPackageUID().bytes == package->getPackageUID().bytes)
            return data;
        // Only remembered here, as a later entry may still be the linked one.
        if (!first)
            first = data;
    }
    return first;
}

// The objects of the header metadata that the summary reads; any of them may be missing.
struct FileParts {
    std::shared_ptr<ContentStorage> storage;
    std::shared_ptr<MaterialPackage> material;
    std::shared_ptr<SourcePackage> source;
    // The descriptor of the file package itself; essence and picture are both looked up from it.
    std::shared_ptr<GenericDescriptor> descriptor;
    std::vector<std::shared_ptr<FileDescriptor>> essence;
    std::shared_ptr<PictureDescriptor> picture;
    // The same object as picture, seen as its derived class, whereas avc and mpeg4 are
    // sub-descriptors attached to it. All three stay null without a picture.
    std::shared_ptr<MPEGVideoDescriptor> mpeg;
    std::shared_ptr<AVCVideoSubDescriptor> avc;
    std::shared_ptr<MPEG4VideoSubDescriptor> mpeg4;
    // The picture track of the material package, from which edit rate, origin and duration are
    // read.
    std::shared_ptr<TimelineTrack> materialTrack;
};

// Looks everything up once, so that the summarise functions need only test pointers. Each step
// builds on an earlier one: the storage gives the packages, the file package its descriptor, and
// the descriptor the essence and the picture. Without a ContentStorage every member stays empty.
FileParts findParts(Preface const& preface)
{
    FileParts parts;
    parts.storage = preface.getContentStorage();
    if (!parts.storage)
        return parts;
    parts.material = firstPackage<MaterialPackage>(*parts.storage);
    if (parts.material)
        parts.materialTrack = pictureTrack(*parts.material);
    parts.source = filePackage(*parts.storage);
    if (parts.source)
        parts.descriptor = parts.source->getDescriptor();
    // The descriptor may still be null here, when there is no file package or it carries none.
    parts.essence = essenceDescriptors(parts.descriptor);
    parts.picture = pictureDescriptorOf(parts.descriptor);
    if (parts.picture) {
        parts.mpeg = std::dynamic_pointer_cast<MPEGVideoDescriptor>(parts.picture);
        parts.avc = firstSubDescriptor<AVCVideoSubDescriptor>(*parts.picture);
        parts.mpeg4 = firstSubDescriptor<MPEG4VideoSubDescriptor>(*parts.picture);
    }
    return parts;
}

// The essence container labels of the Preface, else those of the descriptors.
NALOEssenceFormat::Enum essenceFormat(Preface const& preface, FileParts const& parts, std::vector<KLVKey>& labels)
{
    // labels is a result too: it ends up holding the list that decided the format, which the
    // caller later searches for the DV rate.
    labels = preface.getEssenceContainers();
    NALOEssenceFormat::Enum format = classifyEssenceContainers(labels);
    // An empty Preface list, or one with unknown labels only, comes out as NONE and sends the
    // search on to the descriptors.
    if (format != NALOEssenceFormat::NONE)
        return format;
    // The labels of the Preface are dropped, so that the second attempt rests on the descriptors
    // alone.
    labels.clear();
    // The label of the file package's descriptor goes in ahead of the others. Order counts,
    // because the first whole format decides, but the last picture or sound container.
    if (auto file = std::dynamic_pointer_cast<FileDescriptor>(parts.descriptor); file && file->hasEssenceContainer())
        labels.push_back(file->getEssenceContainer());
    for (auto const& descriptor : parts.essence)
        if (descriptor->hasEssenceContainer())
            labels.push_back(descriptor->getEssenceContainer());
    return classifyEssenceContainers(labels);
}

void summariseIdentification(Preface const& preface, NALODefaultMetadata& summary)
{
    // Here and below, a value is set only when the file has it, so that the default of the summary
    // survives otherwise.
    if (preface.hasVersion())
        summary.setVersion(preface.getVersion());
    if (preface.hasLastModifiedDate())
        summary.setLastModifiedDate(preface.getLastModifiedDate());
    // The last Identification is the latest modification.
    std::shared_ptr<Identification> identification;
    // Walks back from the end to the last entry that is not null, so an unresolved final reference
    // falls back on the one before it. The index is i - 1 with i ending at 0, since an unsigned
    // counter cannot go below zero.
    for (std::size_t i = preface.getIdentificationCount(); i > 0 && !identification; --i)
        identification = preface.getIdentificationAt(i - 1);
    if (!identification)
        return;
    NALOProductIdentification product;
    product.companyName = untilNul(identification->getCompanyName());
    product.productName = untilNul(identification->getProductName());
    product.productVersion = identification->getProductVersion();
    product.versionString = untilNul(identification->getVersionString());
    product.productUID = identification->getProductUID();
    summary.setProductIdentification(product);
    // A provisional creation date: summarisePackages runs afterwards and replaces it when the
    // material package has a date of its own.
    if (identification->hasModificationDate())
        summary.setCreationDate(identification->getModificationDate());
}

// Has to run after summariseIdentification, because the creation date of the material package
// takes precedence over the one set there.
void summarisePackages(FileParts const& parts, NALODefaultMetadata& summary)
{
    if (parts.material) {
        if (parts.material->hasPackageUID())
            summary.setMaterialPackageUID(parts.material->getPackageUID());
        if (parts.material->hasPackageCreationDate())
            summary.setCreationDate(parts.material->getPackageCreationDate());
        if (auto timecode = timecodeComponent(*parts.material)) {
            summary.setDropFrame(timecode->getDropFrame());
            summary.setStartTimecode(timecode->getStartTimecode());
        }
        if (auto document = nrtDocument(*parts.material)) {
            if (auto utf8 = std::dynamic_pointer_cast<UTF8TextBasedSet>(document))
                summary.setNRTDescriptiveMetadata(utf8->getUTF8TextData());
            else if (auto utf16 = std::dynamic_pointer_cast<UTF16TextBasedSet>(document))
                summary.setNRTDescriptiveMetadata(toUTF8(utf16->getUTF16TextData()));
            // Byte 11 of the scheme label, counted from 0, is passed on as the schema version. It
            // is set for a document of neither text kind as well, although such a document leaves
            // the text unset.
            summary.setNRTDescriptiveMetadataSchemaVersion(document->getTextBasedMetadataPayloadSchemeID()[11]);
        }
    }
    if (parts.source) {
        if (parts.source->hasPackageUID())
            summary.setSourcePackageUID(parts.source->getPackageUID());
        summary.setSourcePackageName(untilNul(parts.source->getName()));
    }
    if (parts.storage) {
        // parts.source may be null; the lookup then answers with the first entry.
        if (auto data = essenceContainerData(*parts.storage, parts.source.get())) {
            if (data->hasIndexSID())
                summary.setIndexSID(data->getIndexSID());
            if (data->hasBodySID())
                summary.setBodySID(data->getBodySID());
        }
    }
}

// a - b - c, or nothing when a result would not fit.
std::optional<std::int64_t> difference(std::int64_t a, std::int64_t b, std::int64_t c)
{
    std::int64_t partial = 0;
    std::int64_t result = 0;
    // Done in two checked steps, because a - b can overflow even where the final result would fit.
    // The || stops before a wrapped partial is used, and plain signed arithmetic would be
    // undefined on overflow.
    if (__builtin_sub_overflow(a, b, &partial) || __builtin_sub_overflow(partial, c, &result))
        return std::nullopt;
    return result;
}

// The edit rate comes from the material track, else from the sample rate of the picture. Origin
// and duration have no such fallback: without a material track they keep their defaults.
void summariseTiming(FileParts const& parts, NALODefaultMetadata& summary)
{
    std::int64_t origin = 0;
    // Optional, so that an unknown duration is not mistaken for 0, which would turn the whole
    // container into roll-out.
    std::optional<std::int64_t> duration;
    if (parts.materialTrack && parts.materialTrack->hasEditRate())
        summary.setEditRate(parts.materialTrack->getEditRate());
    else if (parts.picture && parts.picture->hasSampleRate())
        summary.setEditRate(parts.picture->getSampleRate());
    if (parts.materialTrack) {
        origin = parts.materialTrack->getOrigin();
        summary.setOrigin(origin);
        auto segment = parts.materialTrack->getSegment();
        if (segment && segment->hasDuration()) {
            duration = segment->getDuration();
            summary.setDuration(*duration);
        }
    }

    // Essence after the material's end, counted from the container's duration.
    std::optional<std::int64_t> containerDuration;
    if (auto file = std::dynamic_pointer_cast<FileDescriptor>(parts.descriptor); file && file->hasContainerDuration())
        containerDuration = file->getContainerDuration();
    else if (parts.picture && parts.picture->hasContainerDuration())
        containerDuration = parts.picture->getContainerDuration();
    // A negative duration or origin is no usable length, so no roll-out is worked out from it.
    if (containerDuration && duration && *duration >= 0 && origin >= 0) {
        // With a container of 1000 edit units, an origin of 10 and a duration of 900, 90 units are
        // left behind the end. A rest of zero or less leaves the roll-out at its default.
        auto const rollOut = difference(*containerDuration, origin, *duration);
        if (rollOut && *rollOut > 0)
            summary.setRollOut(*rollOut);
    }
}

// Requires parts.picture, which summarisePicture has tested before the call. The source is chosen
// anew for each value, so one summary may take its GOP from the MPEG descriptor and its B pictures
// from a sub-descriptor. What no source carries keeps its default.
void summariseCoding(FileParts const& parts, NALODefaultMetadata& summary)
{
    PictureDescriptor const& picture = *parts.picture;
    std::optional<KLVKey> coding;
    if (picture.hasPictureEssenceCoding())
        coding = picture.getPictureEssenceCoding();

    // Plain pointers to shorten the tests below; parts keeps the objects alive for the whole call.
    auto const* mpeg = parts.mpeg.get();
    auto const* avc = parts.avc.get();
    auto const* mpeg4 = parts.mpeg4.get();
    // The MPEG video descriptor first, then the MPEG-4 and AVC sub-descriptors.
    if (mpeg && mpeg->hasSingleSequence())
        summary.setSingleSequence(mpeg->getSingleSequence());
    else if (mpeg4 && mpeg4->hasSingleSequence())
        summary.setSingleSequence(mpeg4->getSingleSequence());
    if (mpeg && mpeg->hasConstantBFrames())
        summary.setConstantBFrames(mpeg->getConstantBFrames());
    else if (mpeg4 && mpeg4->hasConstantBVOPs())
        summary.setConstantBFrames(mpeg4->getConstantBVOPs());
    else if (avc && avc->hasConstantBPicture())
        summary.setConstantBFrames(avc->getConstantBPicture());
    if (mpeg && mpeg->hasLowDelay())
        summary.setLowDelay(mpeg->getLowDelay());
    else if (mpeg4 && mpeg4->hasLowDelay())
        summary.setLowDelay(mpeg4->getLowDelay());
    if (mpeg && mpeg->hasClosedGOP())
        summary.setClosedGOP(mpeg->getClosedGOP());
    else if (mpeg4 && mpeg4->hasClosedGOV())
        summary.setClosedGOP(mpeg4->getClosedGOV());
    else if (avc && avc->hasClosedGOP())
        summary.setClosedGOP(avc->getClosedGOP());
    if (mpeg && mpeg->hasIdenticalGOP())
        summary.setIdenticalGOP(mpeg->getIdenticalGOP());
    else if (mpeg4 && mpeg4->hasIdenticalGOV())
        summary.setIdenticalGOP(mpeg4->getIdenticalGOV());
    else if (avc && avc->hasIdenticalGOP())
        summary.setIdenticalGOP(avc->getIdenticalGOP());
    // The guess from the coding label stands last, so a GOP length stated by a descriptor wins
    // over it.
    if (mpeg && mpeg->hasMaxGOP())
        summary.setMaxGOP(mpeg->getMaxGOP());
    else if (mpeg4 && mpeg4->hasMaxGOV())
        summary.setMaxGOP(mpeg4->getMaxGOV());
    else if (avc && avc->hasMaxGOP())
        summary.setMaxGOP(avc->getMaxGOP());
    else if (coding && isIntraOnlyAVCCoding(*coding))
        summary.setMaxGOP(1); // writers may leave the GOP out where the coding says intra only
    if (mpeg && mpeg->hasBPictureCount())
        summary.setBPictureCount(mpeg->getBPictureCount());
    else if (mpeg4 && mpeg4->hasBVOPCount())
        summary.setBPictureCount(mpeg4->getBVOPCount());
    else if (avc && avc->hasBPictureCount())
        summary.setBPictureCount(avc->getBPictureCount());
    // AVC is asked before MPEG-4 here, and what it gives is its maximum rate.
    if (mpeg && mpeg->hasBitRate())
        summary.setBitRate(mpeg->getBitRate());
    else if (avc && avc->hasMaximumBitRate())
        summary.setBitRate(avc->getMaximumBitRate());
    else if (mpeg4 && mpeg4->hasBitRate())
        summary.setBitRate(mpeg4->getBitRate());

    // Here the coding label outranks the descriptors. For AVC the profile fills the high byte and
    // the level the low one: profile 100 with level 41 makes 0x6429.
    if (auto const fromCoding = coding ? codingProfileAndLevel(*coding) : std::nullopt)
        summary.setProfileAndLevel(*fromCoding);
    else if (avc && (avc->hasProfile() || avc->hasLevel()))
        summary.setProfileAndLevel(static_cast<std::uint16_t>(avc->getProfile() << 8 | avc->getLevel()));
    else if (mpeg && mpeg->hasProfileAndLevel())
        summary.setProfileAndLevel(mpeg->getProfileAndLevel());
    else if (mpeg4 && mpeg4->hasProfileAndLevel())
        summary.setProfileAndLevel(mpeg4->getProfileAndLevel());

    // The first three values are passed on without a presence test, so for a missing property the
    // summary takes what the getter returns. The two flags keep the summary's default instead.
    if (avc) {
        summary.setProfileConstraint(avc->getProfileConstraint());
        summary.setDecodingDelay(avc->getDecodingDelay());
        summary.setMaximumRefFrames(avc->getMaximumRefFrames());
        if (avc->hasSequenceParameterSetFlag())
            summary.setSequenceParameterSetFlag(avc->getSequenceParameterSetFlag());
        if (avc->hasPictureParameterSetFlag())
            summary.setPictureParameterSetFlag(avc->getPictureParameterSetFlag());
    }
    // Without a coding label nothing can be said about either fact, and both keep their defaults.
    if (coding) {
        summary.setMPEG4StudioProfile(isStudioProfileCoding(*coding));
        summary.setHalfVerticalResolution(isHalfVerticalResolutionCoding(*coding));
    }
}

void summarisePicture(FileParts const& parts, NALODefaultMetadata& summary)
{
    if (!parts.picture)
        return;
    PictureDescriptor const& picture = *parts.picture;
    // Frame layout 0 is the full frame layout. The presence test keeps a missing layout from being
    // counted as progressive.
    summary.setProgressive(picture.hasFrameLayout() && picture.getFrameLayout() == 0);
    // Width and height fall back separately: a display height of 1080 without a display width,
    // over a stored size of 1920 x 1088, gives 1920 x 1080.
    summary.setDisplaySize({picture.hasDisplayWidth() ? picture.getDisplayWidth() : picture.getStoredWidth(),
                            picture.hasDisplayHeight() ? picture.getDisplayHeight() : picture.getStoredHeight()});
    summary.setActiveSize({picture.getActiveWidth(), picture.getActiveHeight()});
    std::vector<std::int32_t> const lines = picture.getVideoLineMap();
    // The summary takes exactly two lines, so a short map is filled up with 0 and further entries
    // are ignored: {21} becomes {21, 0}.
    summary.setVideoLineMap({lines.size() > 0 ? lines[0] : 0, lines.size() > 1 ? lines[1] : 0});
    summary.setAspectRatio(picture.getAspectRatio());
    summary.setTransferCharacteristic(picture.getCaptureGamma());
    summary.setColourPrimaries(picture.getColourPrimaries());
    summary.setCodingEquations(picture.getCodingEquations());
    // Decided by the colour primaries alone. It is used again below, so that an RGBA descriptor of
    // XYZ essence is not reported as RGB.
    bool const xyz = picture.hasColourPrimaries() && picture.getColourPrimaries() == DCDM_COLOUR_PRIMARIES;
    summary.setXYZPictureEssence(xyz);

    // MPEG video descriptors take this branch too, as their class derives from the CDCI one.
    if (auto cdci = std::dynamic_pointer_cast<CDCIPictureDescriptor>(parts.picture)) {
        summary.setComponentDepth(cdci->getComponentDepth());
        summary.setAlphaSamplingDepth(cdci->getAlphaSampleDepth());
        // Vertical subsampling is optional and 1 when left out; a factor of 0 tells nothing.
        if (cdci->hasHorizontalSubsampling()) {
            ChromaSubsampling const factors{cdci->getHorizontalSubsampling(),
                                            cdci->hasVerticalSubsampling() ? cdci->getVerticalSubsampling() : 1};
            summary.setSubsampling(factors.horizontal == 0 || factors.vertical == 0 ? SUBSAMPLING_UNKNOWN : factors);
        }
    } else if (auto rgba = std::dynamic_pointer_cast<RGBAPictureDescriptor>(parts.picture)) {
        summary.setRGBPictureEssence(!xyz);
        summary.setSubsampling(SUBSAMPLING_444);
        // (component code, depth) pairs: the depth of the first component.
        std::vector<unsigned char> const layout = rgba->getPixelLayout();
        // A layout shorter than one pair leaves the depth at its default. For the pairs R 10, G
        // 10, B 10, layout[1] is 10.
        if (layout.size() >= 2)
            summary.setComponentDepth(layout[1]);
    }
    // Reached only with a picture, which summariseCoding dereferences without a test.
    summariseCoding(parts, summary);
}

// The ST 436 descriptor, or a plain data descriptor of the ANC packet container.
bool isANCDescriptor(FileDescriptor const& descriptor)
{
    // The class alone is enough here, whereas the plain data descriptor below also needs the
    // matching container label.
    if (dynamic_cast<ANCDataDescriptor const*>(&descriptor) != nullptr)
        return true;
    return dynamic_cast<DataDescriptor const*>(&descriptor) != nullptr && descriptor.hasEssenceContainer()
           && descriptor.getEssenceContainer() == ANC_PACKET_FRAME_WRAP;
}

// One pass over the descriptors serves both ANC data and sound. The order in which tracks are
// collected becomes the channel numbering of the summary.
void summariseSound(FileParts const& parts, ModelMasterMetadata& summary)
{
    std::vector<ModelMasterMetadata::AudioTrack> tracks;
    for (auto const& descriptor : parts.essence) {
        if (isANCDescriptor(*descriptor))
            summary.setANCData(true);

        auto sound = std::dynamic_pointer_cast<SoundDescriptor>(descriptor);
        if (!sound)
            continue;
        // The first sound descriptor alone gives the bit depth. The test works because the track
        // is added only at the end of the pass.
        if (tracks.empty())
            summary.setQuantizationBits(sound->getQuantizationBits());
        ModelMasterMetadata::AudioTrack track;
        track.channels = sound->getChannelCount();
        // Without a rate the track keeps its initial 0/1, the same answer as for an unknown
        // channel.
        if (sound->hasAudioSamplingRate())
            track.samplingRate = sound->getAudioSamplingRate();
        // For other sound descriptors the list stays empty, and getFixedChannelStatusData then
        // answers with the default.
        if (auto aes3 = std::dynamic_pointer_cast<AES3AudioDescriptor>(sound))
            track.channelStatus = aes3->getFixedChannelStatusData();
        tracks.push_back(std::move(track));
    }
    // Also called with no tracks at all, which sets the channel total to 0.
    summary.setAudioTracks(std::move(tracks));
}

// A sound descriptor whose coding is not linear PCM, whatever its container label says.
bool hasCodedSound(FileParts const& parts)
{
    // One coded descriptor is enough, even beside linear PCM ones. Picture and data descriptors
    // fail the cast and do not count.
    return std::any_of(parts.essence.begin(), parts.essence.end(), [](auto const& descriptor) {
        auto const sound = std::dynamic_pointer_cast<SoundDescriptor>(descriptor);
        return sound && sound->hasSoundEssenceCoding() && isCodedSoundCompression(sound->getSoundEssenceCoding());
    });
}

} // namespace

// Throws std::invalid_argument on a null Preface. Objects missing below it are no error: the
// summarise functions skip them, and the defaults of NALODefaultMetadata stay in place.
std::shared_ptr<NALOMasterMetadata> createNALOMasterMetadata(std::shared_ptr<Preface const> preface)
{
    if (!preface)
        throw std::invalid_argument("createNALOMasterMetadata: no Preface");
    auto summary = std::make_shared<ModelMasterMetadata>();
    FileParts const parts = findParts(*preface);

    std::vector<KLVKey> labels;
    NALOEssenceFormat::Enum format = essenceFormat(*preface, parts, labels);
    // NONE is left alone, since a sound coding without any known container does not make a format.
    if (format != NALOEssenceFormat::NONE && hasCodedSound(parts))
        format = withCodedSound(format);
    summary->setEssenceFormat(format);
    summariseIdentification(*preface, *summary);
    summarisePackages(parts, *summary);
    summariseTiming(parts, *summary);
    summarisePicture(parts, *summary);
    // Takes the derived class, not the base like the other steps, because it fills the tracks
    // through setAudioTracks.
    summariseSound(parts, *summary);
    // DV descriptors carry no bit rate; the container names the nominal one.
    if (format == NALOEssenceFormat::DV && summary->getBitRate() == 0)
        if (auto const rate = dvBitRate(labels))
            summary->setBitRate(*rate);
    return summary;
}
