// Test support of the header-metadata model: the full model, coding it into a file, comparing models.
#include "MetadataModelTestSupport.h"

#include <map>
#include <set>
#include <stdexcept>

namespace modeltest {
namespace {

// The Preface property read as a dark one (a label batch).
constexpr KLVKey SPECIFICATION_IDENTIFIERS{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                                           0x0D, 0x01, 0x08, 0x01, 0x01, 0x01, 0x00, 0x00};

// Eight header bytes, count 1 and item size 16, then one label of 16 bytes. The batch stays raw
// because a dark property is set and compared byte for byte.
std::vector<unsigned char> const SPECIFICATION_IDENTIFIER_BATCH = {
    0, 0, 0, 1, 0, 0, 0, 16, 0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
    0x0D, 0x01, 0x08, 0x01, 0x03, 0x01, 0x00, 0x00};

// The object a getter gave, as T; a missing or other object ends the check.
template <typename T, typename U>
std::shared_ptr<T> as(std::shared_ptr<U> const& object, char const* what)
{
    // The cast gives null both for an empty pointer and for an object of another class, so one
    // test covers a lost reference and a wrong kind.
    auto cast = std::dynamic_pointer_cast<T>(object);
    if (!cast) {
        // The ASSERT macros of gtest return without a value and so cannot be used in a function
        // that returns one. The failure is recorded here, and the exception does the leaving:
        // checkFullModel catches it at its end.
        ADD_FAILURE() << "missing " << what;
        throw std::runtime_error(std::string("missing ") + what);
    }
    return cast;
}

} // namespace

// Builds one Preface tree of objects numbered 1 to 54, many of them with values in their
// properties. The numbers are the link to checkFullModel, which repeats the same start() calls and
// property lists and so arrives at the same expected values. A change on one side needs the same
// change on the other.
std::shared_ptr<Preface> buildFullModel()
{
    int counter = 0;
    // start(n) puts the counter at 100 * n before the property lists of object n run, so object 5
    // starts at 500. Setting it anew for each object keeps a property added to one from shifting
    // the values of the others.
    auto start = [&counter](int object) { counter = 100 * object; };

    auto preface = makeObject<Preface>(1);
    start(1);
    MODELTEST_SET_ALL(NALO_PREFACE_PROPERTIES, preface)
    preface->setGenerationUID(testValue<MXFUID>(99));
    // Set through the dark interface, so that coding and parsing the model also covers a property
    // without an accessor of its own.
    preface->setDarkProperty(SPECIFICATION_IDENTIFIERS, SPECIFICATION_IDENTIFIER_BATCH);
    auto identification = makeObject<Identification>(2);
    start(2);
    MODELTEST_SET_ALL(NALO_IDENTIFICATION_PROPERTIES, identification)
    preface->addIdentification(identification);

    auto storage = makeObject<ContentStorage>(3);
    preface->setContentStorage(storage);
    auto containerData = makeObject<EssenceContainerData>(4);
    start(4);
    MODELTEST_SET_ALL(NALO_ESSENCE_CONTAINER_DATA_PROPERTIES, containerData)

    auto material = makeObject<MaterialPackage>(5);
    start(5);
    MODELTEST_SET_ALL(NALO_GENERIC_PACKAGE_PROPERTIES, material)
    storage->addPackage(material);
    storage->addEssenceContainerData(containerData);

    // Timecode track.
    auto timecodeTrack = makeObject<TimelineTrack>(6);
    // One start serves both track lists, so the second goes on from wherever the first left the
    // counter. The order of the lists therefore matters: checkFullModel has to run them in the
    // same sequence.
    start(6);
    MODELTEST_SET_ALL(NALO_TRACK_PROPERTIES, timecodeTrack)
    MODELTEST_SET_ALL(NALO_TIMELINE_TRACK_PROPERTIES, timecodeTrack)
    auto timecodeSequence = makeObject<Sequence>(7);
    start(7);
    MODELTEST_SET_ALL(NALO_COMPONENT_PROPERTIES, timecodeSequence)
    auto timecode = makeObject<TimecodeComponent>(8);
    start(8);
    MODELTEST_SET_ALL(NALO_COMPONENT_PROPERTIES, timecode)
    MODELTEST_SET_ALL(NALO_TIMECODE_COMPONENT_PROPERTIES, timecode)
    timecodeSequence->addComponent(timecode);
    timecodeTrack->setSegment(timecodeSequence);
    material->addTrack(timecodeTrack);

    // Picture track: a source clip and a filler.
    auto pictureTrack = makeObject<TimelineTrack>(9);
    // Track 9 and sequence 10 get no start() and no listed values. They are here for their place
    // in the tree, and the check likewise looks only at what the sequence holds.
    auto pictureSequence = makeObject<Sequence>(10);
    auto clip = makeObject<SourceClip>(11);
    start(11);
    MODELTEST_SET_ALL(NALO_COMPONENT_PROPERTIES, clip)
    MODELTEST_SET_ALL(NALO_SOURCE_CLIP_PROPERTIES, clip)
    auto filler = makeObject<Filler>(12);
    start(12);
    MODELTEST_SET_ALL(NALO_COMPONENT_PROPERTIES, filler)
    pictureSequence->addComponent(clip);
    pictureSequence->addComponent(filler);
    pictureTrack->setSegment(pictureSequence);
    material->addTrack(pictureTrack);

    // Static DM track with a UTF-8 text-based framework.
    auto staticTrack = makeObject<StaticTrack>(13);
    auto staticSequence = makeObject<Sequence>(14);
    auto textSegment = makeObject<DMSegment>(15);
    start(15);
    MODELTEST_SET_ALL(NALO_EVENT_PROPERTIES, textSegment)
    MODELTEST_SET_ALL(NALO_DM_SEGMENT_PROPERTIES, textSegment)
    auto textFramework = makeObject<TextBasedDMFramework>(16);
    auto utf8 = makeObject<UTF8TextBasedSet>(17);
    start(17);
    MODELTEST_SET_ALL(NALO_TEXT_BASED_OBJECT_PROPERTIES, utf8)
    MODELTEST_SET_ALL(NALO_UTF8_TEXT_BASED_SET_PROPERTIES, utf8)
    textFramework->setTextBasedObject(utf8);
    textSegment->setDMFramework(textFramework);
    staticSequence->addComponent(textSegment);
    staticTrack->setSegment(staticSequence);
    material->addTrack(staticTrack);

    // Event DM track: a comment marker, the three AS-11 frameworks, a DM source clip and two more
    // text-based frameworks.
    auto eventTrack = makeObject<EventTrack>(18);
    start(18);
    MODELTEST_SET_ALL(NALO_EVENT_TRACK_PROPERTIES, eventTrack)
    auto eventSequence = makeObject<Sequence>(19);
    auto marker = makeObject<CommentMarker>(20);
    start(20);
    MODELTEST_SET_ALL(NALO_EVENT_PROPERTIES, marker)
    eventSequence->addComponent(marker);
    // Wraps a framework in a DM segment of its own and appends that to the event sequence. The
    // order of the calls fixes the indexes that checkFullModel uses: marker 0, core 1,
    // segmentation 2, UK DPP 3, DM source clip 4, UTF-16 framework 5 and stream framework 6.
    auto addFramework = [&](int segmentIndex, std::shared_ptr<DMFramework> framework) {
        auto segment = makeObject<DMSegment>(segmentIndex);
        segment->setDMFramework(std::move(framework));
        eventSequence->addComponent(segment);
    };
    // The framework is number 22 and its segment 21. The number names an object and says nothing
    // about when it is made, so a framework can be filled before its segment exists.
    auto core = makeObject<AS11CoreFramework>(22);
    start(22);
    MODELTEST_SET_ALL(NALO_AS11_CORE_FRAMEWORK_PROPERTIES, core)
    addFramework(21, core);
    auto segmentation = makeObject<AS11SegmentationFramework>(24);
    start(24);
    MODELTEST_SET_ALL(NALO_AS11_SEGMENTATION_FRAMEWORK_PROPERTIES, segmentation)
    addFramework(23, segmentation);
    auto ukdpp = makeObject<AS11UKDPPFramework>(26);
    start(26);
    MODELTEST_SET_ALL(NALO_AS11_UKDPP_FRAMEWORK_PROPERTIES, ukdpp)
    addFramework(25, ukdpp);
    auto dmClip = makeObject<DMSourceClip>(27);
    start(27);
    MODELTEST_SET_ALL(NALO_SOURCE_CLIP_PROPERTIES, dmClip)
    MODELTEST_SET_ALL(NALO_DM_SOURCE_CLIP_PROPERTIES, dmClip)
    eventSequence->addComponent(dmClip);
    auto utf16Framework = makeObject<TextBasedDMFramework>(29);
    auto utf16 = makeObject<UTF16TextBasedSet>(30);
    start(30);
    MODELTEST_SET_ALL(NALO_TEXT_BASED_OBJECT_PROPERTIES, utf16)
    MODELTEST_SET_ALL(NALO_UTF16_TEXT_BASED_SET_PROPERTIES, utf16)
    utf16Framework->setTextBasedObject(utf16);
    addFramework(28, utf16Framework);
    auto streamFramework = makeObject<TextBasedDMFramework>(32);
    auto stream = makeObject<GenericStreamTextBasedSet>(33);
    // Only the list named after the class itself is run here, while the UTF-8 and UTF-16 sets also
    // run the text-based object list. The check makes the same choice.
    start(33);
    MODELTEST_SET_ALL(NALO_GENERIC_STREAM_TEXT_BASED_SET_PROPERTIES, stream)
    streamFramework->setTextBasedObject(stream);
    addFramework(31, streamFramework);
    eventTrack->setSegment(eventSequence);
    material->addTrack(eventTrack);

    // Source package with a multiple descriptor of every descriptor class.
    auto source = makeObject<SourcePackage>(34);
    // The second package after the material one, so checkFullModel finds it at index 1.
    storage->addPackage(source);
    auto sourceTrack = makeObject<TimelineTrack>(35);
    auto sourceSequence = makeObject<Sequence>(36);
    // Clip 37 has no listed values: the check asks just that a source clip still stands at the end
    // of this path.
    sourceSequence->addComponent(makeObject<SourceClip>(37));
    sourceTrack->setSegment(sourceSequence);
    source->addTrack(sourceTrack);

    auto multiple = makeObject<MultipleDescriptor>(38);
    start(38);
    MODELTEST_SET_ALL(NALO_FILE_DESCRIPTOR_PROPERTIES, multiple)
    source->setDescriptor(multiple);
    auto network = makeObject<NetworkLocator>(39);
    start(39);
    MODELTEST_SET_ALL(NALO_NETWORK_LOCATOR_PROPERTIES, network)
    auto text = makeObject<TextLocator>(40);
    start(40);
    MODELTEST_SET_ALL(NALO_TEXT_LOCATOR_PROPERTIES, text)
    multiple->addLocator(network);
    multiple->addLocator(text);

    auto cdci = makeObject<CDCIPictureDescriptor>(41);
    // The three lists run one after the other from 4100. The signal standard is set by hand after
    // them to a fixed 4, and the check compares it with that number instead of a counted value.
    start(41);
    MODELTEST_SET_ALL(NALO_FILE_DESCRIPTOR_PROPERTIES, cdci)
    MODELTEST_SET_ALL(NALO_PICTURE_DESCRIPTOR_PROPERTIES, cdci)
    MODELTEST_SET_ALL(NALO_CDCI_PICTURE_DESCRIPTOR_PROPERTIES, cdci)
    cdci->setSignalStandard(4);
    auto avc = makeObject<AVCVideoSubDescriptor>(42);
    start(42);
    MODELTEST_SET_ALL(NALO_AVC_VIDEO_SUB_DESCRIPTOR_PROPERTIES, avc)
    cdci->addGenericSubDescriptor(avc);
    cdci->addGenericSubDescriptor(makeObject<ContainerConstraintsSubDescriptor>(43));
    // The order of the addSubDescriptor calls sets the indexes that the check uses: CDCI 0, MPEG
    // 1, RGBA 2, wave 3, AES3 4, sound 5, data 6, ANC 7. A descriptor inserted in between shifts
    // the ones after it.
    multiple->addSubDescriptor(cdci);

    auto mpeg = makeObject<MPEGVideoDescriptor>(44);
    start(44);
    MODELTEST_SET_ALL(NALO_MPEG_VIDEO_DESCRIPTOR_PROPERTIES, mpeg)
    auto mpeg4 = makeObject<MPEG4VideoSubDescriptor>(45);
    start(45);
    MODELTEST_SET_ALL(NALO_MPEG4_VIDEO_SUB_DESCRIPTOR_PROPERTIES, mpeg4)
    mpeg->addGenericSubDescriptor(mpeg4);
    multiple->addSubDescriptor(mpeg);

    auto rgba = makeObject<RGBAPictureDescriptor>(46);
    start(46);
    MODELTEST_SET_ALL(NALO_RGBA_PICTURE_DESCRIPTOR_PROPERTIES, rgba)
    multiple->addSubDescriptor(rgba);

    auto wave = makeObject<WaveAudioDescriptor>(47);
    start(47);
    MODELTEST_SET_ALL(NALO_SOUND_DESCRIPTOR_PROPERTIES, wave)
    MODELTEST_SET_ALL(NALO_WAVE_AUDIO_DESCRIPTOR_PROPERTIES, wave)
    auto channel = makeObject<AudioChannelLabelSubDescriptor>(48);
    start(48);
    MODELTEST_SET_ALL(NALO_MCA_LABEL_SUB_DESCRIPTOR_PROPERTIES, channel)
    MODELTEST_SET_ALL(NALO_AUDIO_CHANNEL_LABEL_SUB_DESCRIPTOR_PROPERTIES, channel)
    auto soundfield = makeObject<SoundfieldGroupLabelSubDescriptor>(49);
    // The soundfield label runs one list, whereas the channel label runs the MCA label list before
    // its own and the group label runs the MCA label list alone. checkFullModel has the same three
    // combinations.
    start(49);
    MODELTEST_SET_ALL(NALO_SOUNDFIELD_GROUP_LABEL_SUB_DESCRIPTOR_PROPERTIES, soundfield)
    auto groups = makeObject<GroupOfSoundfieldGroupsLabelSubDescriptor>(50);
    start(50);
    MODELTEST_SET_ALL(NALO_MCA_LABEL_SUB_DESCRIPTOR_PROPERTIES, groups)
    wave->addGenericSubDescriptor(channel);
    wave->addGenericSubDescriptor(soundfield);
    wave->addGenericSubDescriptor(groups);
    multiple->addSubDescriptor(wave);

    auto aes3 = makeObject<AES3AudioDescriptor>(51);
    start(51);
    MODELTEST_SET_ALL(NALO_AES3_AUDIO_DESCRIPTOR_PROPERTIES, aes3)
    multiple->addSubDescriptor(aes3);
    // Descriptors 52 and 54 get no listed values; the check only asks that an object of their kind
    // stands at their index.
    multiple->addSubDescriptor(makeObject<SoundDescriptor>(52));
    auto data = makeObject<DataDescriptor>(53);
    start(53);
    MODELTEST_SET_ALL(NALO_DATA_DESCRIPTOR_PROPERTIES, data)
    multiple->addSubDescriptor(data);
    multiple->addSubDescriptor(makeObject<ANCDataDescriptor>(54));
    return preface;
}

// Walks the tree that buildFullModel describes, from the Preface down, and works out the expected
// values from the object numbers. It returns nothing because the ASSERT macros need that: a wrong
// count leaves the function at once, and a missing or wrong object leaves through the exception of
// as(). A failed EXPECT is recorded and the walk goes on.
void checkFullModel(std::shared_ptr<Preface> const& preface)
{
    int counter = 0;
    auto start = [&counter](int object) { counter = 100 * object; };
    try {
        start(1);
        MODELTEST_CHECK_ALL(NALO_PREFACE_PROPERTIES, preface)
        EXPECT_EQ(preface->getGenerationUID(), testValue<MXFUID>(99));
        EXPECT_EQ(preface->getDarkProperty(SPECIFICATION_IDENTIFIERS), SPECIFICATION_IDENTIFIER_BATCH);
        // Counts are checked as well as contents, because reading index 0 alone would not show
        // that a second identification had appeared.
        ASSERT_EQ(preface->getIdentificationCount(), 1u);
        auto identification = as<Identification>(preface->getIdentificationAt(0), "identification");
        start(2);
        MODELTEST_CHECK_ALL(NALO_IDENTIFICATION_PROPERTIES, identification)

        auto storage = as<ContentStorage>(preface->getContentStorage(), "content storage");
        ASSERT_EQ(storage->getEssenceContainerDataCount(), 1u);
        auto containerData = as<EssenceContainerData>(storage->getEssenceContainerDataAt(0), "container data");
        start(4);
        MODELTEST_CHECK_ALL(NALO_ESSENCE_CONTAINER_DATA_PROPERTIES, containerData)
        ASSERT_EQ(storage->getPackageCount(), 2u);
        auto material = as<MaterialPackage>(storage->getPackageAt(0), "material package");
        start(5);
        MODELTEST_CHECK_ALL(NALO_GENERIC_PACKAGE_PROPERTIES, material)
        ASSERT_EQ(material->getTrackCount(), 4u);

        auto timecodeTrack = as<TimelineTrack>(material->getTrackAt(0), "timecode track");
        start(6);
        MODELTEST_CHECK_ALL(NALO_TRACK_PROPERTIES, timecodeTrack)
        MODELTEST_CHECK_ALL(NALO_TIMELINE_TRACK_PROPERTIES, timecodeTrack)
        auto timecodeSequence = as<Sequence>(timecodeTrack->getSegment(), "timecode sequence");
        start(7);
        MODELTEST_CHECK_ALL(NALO_COMPONENT_PROPERTIES, timecodeSequence)
        auto timecode = as<TimecodeComponent>(timecodeSequence->getComponentAt(0), "timecode component");
        // No count is asserted for the timecode sequence. An index past its end reads as null,
        // which as() reports as a missing component.
        start(8);
        MODELTEST_CHECK_ALL(NALO_COMPONENT_PROPERTIES, timecode)
        MODELTEST_CHECK_ALL(NALO_TIMECODE_COMPONENT_PROPERTIES, timecode)

        auto pictureSequence = as<Sequence>(material->getTrackAt(1)->getSegment(), "picture sequence");
        ASSERT_EQ(pictureSequence->getComponentCount(), 2u);
        auto clip = as<SourceClip>(pictureSequence->getComponentAt(0), "source clip");
        start(11);
        MODELTEST_CHECK_ALL(NALO_COMPONENT_PROPERTIES, clip)
        MODELTEST_CHECK_ALL(NALO_SOURCE_CLIP_PROPERTIES, clip)
        auto filler = as<Filler>(pictureSequence->getComponentAt(1), "filler");
        start(12);
        MODELTEST_CHECK_ALL(NALO_COMPONENT_PROPERTIES, filler)

        auto staticTrack = as<StaticTrack>(material->getTrackAt(2), "static track");
        // Each nested as() names its own step, so a broken link in the middle is reported as the
        // static sequence and not as the text segment.
        auto textSegment = as<DMSegment>(as<Sequence>(staticTrack->getSegment(), "static sequence")->getComponentAt(0),
                                         "text segment");
        start(15);
        MODELTEST_CHECK_ALL(NALO_EVENT_PROPERTIES, textSegment)
        MODELTEST_CHECK_ALL(NALO_DM_SEGMENT_PROPERTIES, textSegment)
        auto textFramework = as<TextBasedDMFramework>(textSegment->getDMFramework(), "text framework");
        auto utf8 = as<UTF8TextBasedSet>(textFramework->getTextBasedObject(), "UTF-8 set");
        start(17);
        MODELTEST_CHECK_ALL(NALO_TEXT_BASED_OBJECT_PROPERTIES, utf8)
        MODELTEST_CHECK_ALL(NALO_UTF8_TEXT_BASED_SET_PROPERTIES, utf8)

        auto eventTrack = as<EventTrack>(material->getTrackAt(3), "event track");
        start(18);
        MODELTEST_CHECK_ALL(NALO_EVENT_TRACK_PROPERTIES, eventTrack)
        auto eventSequence = as<Sequence>(eventTrack->getSegment(), "event sequence");
        // Seven components: the comment marker, the DM source clip and five segments with
        // frameworks. The check is fatal because the fixed indexes below mean nothing with another
        // number.
        ASSERT_EQ(eventSequence->getComponentCount(), 7u);
        auto marker = as<CommentMarker>(eventSequence->getComponentAt(0), "comment marker");
        start(20);
        MODELTEST_CHECK_ALL(NALO_EVENT_PROPERTIES, marker)
        auto framework = [&](std::size_t index) {
            // The segment itself is checked here. A segment without a framework gives null, which
            // the as() around each call then reports under the name of that framework.
            return as<DMSegment>(eventSequence->getComponentAt(index), "DM segment")->getDMFramework();
        };
        auto core = as<AS11CoreFramework>(framework(1), "core framework");
        start(22);
        MODELTEST_CHECK_ALL(NALO_AS11_CORE_FRAMEWORK_PROPERTIES, core)
        auto segmentation = as<AS11SegmentationFramework>(framework(2), "segmentation framework");
        start(24);
        MODELTEST_CHECK_ALL(NALO_AS11_SEGMENTATION_FRAMEWORK_PROPERTIES, segmentation)
        auto ukdpp = as<AS11UKDPPFramework>(framework(3), "UK DPP framework");
        start(26);
        MODELTEST_CHECK_ALL(NALO_AS11_UKDPP_FRAMEWORK_PROPERTIES, ukdpp)
        auto dmClip = as<DMSourceClip>(eventSequence->getComponentAt(4), "DM source clip");
        start(27);
        MODELTEST_CHECK_ALL(NALO_SOURCE_CLIP_PROPERTIES, dmClip)
        MODELTEST_CHECK_ALL(NALO_DM_SOURCE_CLIP_PROPERTIES, dmClip)
        auto utf16 = as<UTF16TextBasedSet>(as<TextBasedDMFramework>(framework(5), "UTF-16 framework")->getTextBasedObject(),
                                           "UTF-16 set");
        start(30);
        MODELTEST_CHECK_ALL(NALO_TEXT_BASED_OBJECT_PROPERTIES, utf16)
        MODELTEST_CHECK_ALL(NALO_UTF16_TEXT_BASED_SET_PROPERTIES, utf16)
        auto stream = as<GenericStreamTextBasedSet>(
            as<TextBasedDMFramework>(framework(6), "stream framework")->getTextBasedObject(), "stream set");
        start(33);
        MODELTEST_CHECK_ALL(NALO_GENERIC_STREAM_TEXT_BASED_SET_PROPERTIES, stream)

        auto source = as<SourcePackage>(storage->getPackageAt(1), "source package");
        // The result is dropped: the call is made for its check that a source clip stands here.
        // The container constraints, sound and ANC descriptors are checked the same way.
        as<SourceClip>(as<Sequence>(source->getTrackAt(0)->getSegment(), "source sequence")->getComponentAt(0),
                       "source package clip");
        auto multiple = as<MultipleDescriptor>(source->getDescriptor(), "multiple descriptor");
        start(38);
        MODELTEST_CHECK_ALL(NALO_FILE_DESCRIPTOR_PROPERTIES, multiple)
        ASSERT_EQ(multiple->getLocatorCount(), 2u);
        auto network = as<NetworkLocator>(multiple->getLocatorAt(0), "network locator");
        start(39);
        MODELTEST_CHECK_ALL(NALO_NETWORK_LOCATOR_PROPERTIES, network)
        auto text = as<TextLocator>(multiple->getLocatorAt(1), "text locator");
        start(40);
        MODELTEST_CHECK_ALL(NALO_TEXT_LOCATOR_PROPERTIES, text)
        ASSERT_EQ(multiple->getSubDescriptorCount(), 8u);

        auto cdci = as<CDCIPictureDescriptor>(multiple->getSubDescriptorAt(0), "CDCI descriptor");
        start(41);
        MODELTEST_CHECK_ALL(NALO_FILE_DESCRIPTOR_PROPERTIES, cdci)
        MODELTEST_CHECK_ALL(NALO_PICTURE_DESCRIPTOR_PROPERTIES, cdci)
        MODELTEST_CHECK_ALL(NALO_CDCI_PICTURE_DESCRIPTOR_PROPERTIES, cdci)
        ASSERT_NE(cdci->getSignalStandard(), nullptr);
        // Read through a pointer that is null when the property is absent, hence the fatal check
        // before it.
        EXPECT_EQ(*cdci->getSignalStandard(), 4);
        ASSERT_EQ(cdci->getGenericSubDescriptorCount(), 2u);
        auto avc = as<AVCVideoSubDescriptor>(cdci->getGenericSubDescriptorAt(0), "AVC sub-descriptor");
        start(42);
        MODELTEST_CHECK_ALL(NALO_AVC_VIDEO_SUB_DESCRIPTOR_PROPERTIES, avc)
        as<ContainerConstraintsSubDescriptor>(cdci->getGenericSubDescriptorAt(1), "container constraints");

        auto mpeg = as<MPEGVideoDescriptor>(multiple->getSubDescriptorAt(1), "MPEG descriptor");
        start(44);
        MODELTEST_CHECK_ALL(NALO_MPEG_VIDEO_DESCRIPTOR_PROPERTIES, mpeg)
        auto mpeg4 = as<MPEG4VideoSubDescriptor>(mpeg->getGenericSubDescriptorAt(0), "MPEG-4 sub-descriptor");
        start(45);
        MODELTEST_CHECK_ALL(NALO_MPEG4_VIDEO_SUB_DESCRIPTOR_PROPERTIES, mpeg4)
        auto rgba = as<RGBAPictureDescriptor>(multiple->getSubDescriptorAt(2), "RGBA descriptor");
        start(46);
        MODELTEST_CHECK_ALL(NALO_RGBA_PICTURE_DESCRIPTOR_PROPERTIES, rgba)

        auto wave = as<WaveAudioDescriptor>(multiple->getSubDescriptorAt(3), "wave descriptor");
        start(47);
        MODELTEST_CHECK_ALL(NALO_SOUND_DESCRIPTOR_PROPERTIES, wave)
        MODELTEST_CHECK_ALL(NALO_WAVE_AUDIO_DESCRIPTOR_PROPERTIES, wave)
        ASSERT_EQ(wave->getGenericSubDescriptorCount(), 3u);
        auto channel = as<AudioChannelLabelSubDescriptor>(wave->getGenericSubDescriptorAt(0), "channel label");
        start(48);
        MODELTEST_CHECK_ALL(NALO_MCA_LABEL_SUB_DESCRIPTOR_PROPERTIES, channel)
        MODELTEST_CHECK_ALL(NALO_AUDIO_CHANNEL_LABEL_SUB_DESCRIPTOR_PROPERTIES, channel)
        auto soundfield = as<SoundfieldGroupLabelSubDescriptor>(wave->getGenericSubDescriptorAt(1), "soundfield label");
        start(49);
        MODELTEST_CHECK_ALL(NALO_SOUNDFIELD_GROUP_LABEL_SUB_DESCRIPTOR_PROPERTIES, soundfield)
        auto groups =
            as<GroupOfSoundfieldGroupsLabelSubDescriptor>(wave->getGenericSubDescriptorAt(2), "group label");
        start(50);
        MODELTEST_CHECK_ALL(NALO_MCA_LABEL_SUB_DESCRIPTOR_PROPERTIES, groups)

        auto aes3 = as<AES3AudioDescriptor>(multiple->getSubDescriptorAt(4), "AES3 descriptor");
        start(51);
        MODELTEST_CHECK_ALL(NALO_AES3_AUDIO_DESCRIPTOR_PROPERTIES, aes3)
        as<SoundDescriptor>(multiple->getSubDescriptorAt(5), "sound descriptor");
        auto data = as<DataDescriptor>(multiple->getSubDescriptorAt(6), "data descriptor");
        start(53);
        MODELTEST_CHECK_ALL(NALO_DATA_DESCRIPTOR_PROPERTIES, data)
        as<ANCDataDescriptor>(multiple->getSubDescriptorAt(7), "ANC descriptor");
    } catch (std::runtime_error const&) {
        // Reported where the object was missing.
    }
}

// Codes the model under `root` into the bytes of a fixture file with a single header partition.
// One pass over the objects gathers the sets and the primer together. MXF stores the items of a
// set under two-byte tags, and a reader needs the primer to turn these back into keys.
std::string codeModelFile(std::shared_ptr<MetadataRoot const> const& root, MXFMetadataFactory& factory)
{
    auto const& format = getMXFFormatCoderPrimer();
    klvmxf_testing::MXFFixtureHeaderMetadata metadata;
    // The keys already added to the primer. Several objects have the same class, and classes share
    // properties, so without it a key would be listed repeatedly. insert().second is true only the
    // first time.
    std::set<KLVKey> listed;
    // Dark keys outside the other primers have no tag yet, so they take the next number from here
    // on: the first gets 0xF000, the second 0xF001. Sixteen bits leave room for 4,096 of them.
    unsigned short darkTag = 0xF000;
    for (auto const& object : listMetadataObjects(root)) {
        // An object whose key no class models has a type without a primer, so getSetPrimer is
        // called only where canCode says yes. The properties of such an object are dark and get
        // their tags in the second loop. Keys that the format primer knows are passed over in
        // both.
        if (factory.canCode(typeid(*object)))
            for (auto const& entry : factory.getSetPrimer(typeid(*object)))
                if (format.count(entry.second) == 0 && listed.insert(entry.second).second)
                    metadata.primer.push_back(entry);
        // This has to come after the class primer. A modelled property whose value did not decode
        // is kept dark under its own key; that key is then listed already and keeps the tag of its
        // class instead of getting a second one. The counter moves only when a key is added.
        for (auto const& key : object->getDarkPropertyKeys())
            if (format.count(key) == 0 && listed.insert(key).second)
                metadata.primer.emplace_back(darkTag++, key);
        metadata.sets.push_back(factory.code(object));
    }
    // The metadata is copied into the partition and the partition into the fixture, so the sets
    // and the primer have to be complete before this point.
    klvmxf_testing::MXFFixturePartition header;
    header.key = CLOSED_COMPLETE_HEADER_PARTITION;
    header.value = klvmxf_testing::fixturePartitionValue(512, 0, 0);
    header.metadata = metadata;
    klvmxf_testing::MXFFixture fixture;
    fixture.partitions = {header};
    return klvmxf_testing::buildMXFFixture(fixture);
}

// Compares two models without knowing their classes: both are listed by the same walk and paired
// by index, then each pair is coded by the same factory and the sets are compared. Coded bytes
// cover modelled values, dark ones and references alike, so a new property that the factory codes
// needs no change here. Instance UIDs are items too, so both models must have the same ones.
void expectEqualModels(std::shared_ptr<MetadataRoot const> const& expected,
                       std::shared_ptr<MetadataRoot const> const& actual, MXFMetadataFactory& factory)
{
    auto const expectedObjects = listMetadataObjects(expected);
    auto const actualObjects = listMetadataObjects(actual);
    // Fatal, since the loop uses one index for both lists.
    ASSERT_EQ(expectedObjects.size(), actualObjects.size());
    for (std::size_t i = 0; i < expectedObjects.size(); ++i) {
        // References to the objects themselves, so that typeid gives the actual class; applied to
        // the shared pointer it would give the pointer's type.
        auto const& a = *expectedObjects[i];
        auto const& b = *actualObjects[i];
        SCOPED_TRACE(std::string("object ") + std::to_string(i) + " " + typeid(a).name());
        // As strings the names are compared by content and printed when they differ; two char
        // pointers would be compared by address.
        EXPECT_EQ(std::string(typeid(a).name()), typeid(b).name());
        auto const expectedSet = factory.code(expectedObjects[i]);
        auto const actualSet = factory.code(actualObjects[i]);
        EXPECT_EQ(expectedSet.key, actualSet.key);
        // The items are a map from key to bytes, so the order in which a file stored them plays no
        // part.
        EXPECT_EQ(expectedSet.items, actualSet.items);
    }
}

} // namespace modeltest
