// Tests of the master metadata: the settable default metadata and the summary of models built here.
#include <nalo/NALOMasterMetadata.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/labels/ColourPrimariesKeys.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFALawKeys.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFProResKeys.h>
#include <klvmxf/labels/MXFUncompressedKeys.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <klvmxf/labels/MXFVC3Keys.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <klvmxf/labels/TamoKeys.h>
#include <nalo/DescriptiveMetadata.h>
#include <nalo/NALODefaultMetadata.h>

namespace {

using Labels = std::vector<KLVKey>;

// Compares the fields and not the quotient: 50/1 and 100/2 count as different, and so do 0/0 and
// 0/1, which the default tests need to tell apart.
bool sameRate(MXFRational const& a, MXFRational const& b) { return a.numerator == b.numerator && a.denominator == b.denominator; }

// Month and day are fixed, so the year alone tells apart the dates a test hands to different
// properties.
MXFTimestamp date(std::int16_t year)
{
    MXFTimestamp timestamp;
    timestamp.year = year;
    timestamp.month = 3;
    timestamp.day = 15;
    return timestamp;
}

// Fills all 32 bytes with one value, so that packages can be told apart by a single number such as
// 0x11 or 0x22.
UMID umid(unsigned char fill)
{
    UMID value;
    value.bytes.assign(32, fill);
    return value;
}

ChannelStatusData status(unsigned char first)
{
    // The braces zero the remaining bytes, so a comparison with status(x) also checks that nothing
    // but the first byte is set.
    ChannelStatusData data{};
    data[0] = first;
    return data;
}

// An OP1a file of AVC intra pictures and one AES3 track, as a recorder would describe it.
struct Model {
    // The parts are shared and public: a test changes them after construction and then calls
    // summary(), which sees the changes because the objects are already linked to each other.
    std::shared_ptr<Preface> preface = std::make_shared<Preface>();
    std::shared_ptr<ContentStorage> storage = std::make_shared<ContentStorage>();
    std::shared_ptr<MaterialPackage> material = std::make_shared<MaterialPackage>();
    std::shared_ptr<TimelineTrack> pictureTrack = std::make_shared<TimelineTrack>();
    std::shared_ptr<Sequence> pictureSequence = std::make_shared<Sequence>();
    std::shared_ptr<SourcePackage> source = std::make_shared<SourcePackage>();
    std::shared_ptr<MultipleDescriptor> multiple = std::make_shared<MultipleDescriptor>();
    std::shared_ptr<CDCIPictureDescriptor> picture = std::make_shared<CDCIPictureDescriptor>();

    Model()
    {
        // These two labels give the essence format 0x0206. Tests of other formats replace or
        // remove the list.
        preface->setEssenceContainers({AVC_BYTE_FRAME_WRAP, AES3_FRAME_WRAP});
        preface->setContentStorage(storage);
        storage->addPackage(material);
        storage->addPackage(source);

        // The data definition is what marks this track as the picture track, from which the edit
        // rate, duration and origin are expected.
        pictureSequence->setDataDefinition(PICTURE_DATA_DEFINITION);
        pictureSequence->setDuration(100);
        pictureTrack->setEditRate({30000, 1001});
        pictureTrack->setSegment(pictureSequence);
        material->addTrack(pictureTrack);

        // Layout 1 stores the two fields separately, so the picture is interlaced and the display
        // height below is that of a field, 540 and not 1080.
        picture->setFrameLayout(1);
        picture->setDisplayWidth(1920);
        picture->setDisplayHeight(540);
        picture->setComponentDepth(10);
        // The vertical factor is left out on purpose: it then counts as 1, and 2 by 1 is 4:2:2.
        picture->setHorizontalSubsampling(2);
        picture->setPictureEssenceCoding(AVC_HIGH_422_INTRA_CLASS100_1080_59_94I);
        multiple->addSubDescriptor(picture);
        // The picture is reached through source package, multiple descriptor and sub-descriptor.
        // There is no sound descriptor yet, so tests that count channels add their own.
        source->setDescriptor(multiple);
    }

    // Builds a new summary from the present state of the model on each call, so every change has
    // to come before it.
    std::shared_ptr<NALOMasterMetadata> summary() const { return createNALOMasterMetadata(preface); }
};

TEST(NALODefaultMetadataTest, StartsFromTheDocumentedDefaults)
{
    NALODefaultMetadata const metadata;
    EXPECT_EQ(metadata.getEssenceFormat(), NALOEssenceFormat::NONE);
    // 32 is 0x20, the value that the test of the non-real-time document expects as well.
    EXPECT_EQ(metadata.getNRTDescriptiveMetadataSchemaVersion(), 32u);
    EXPECT_EQ(metadata.getSequenceParameterSetFlag(), 0xFF);
    EXPECT_EQ(metadata.getPictureParameterSetFlag(), 0xFF);
    // -1 means unknown, since 0 would be a valid length.
    EXPECT_EQ(metadata.getDuration(), -1);
    EXPECT_EQ(metadata.getIndexSID(), 1u);
    EXPECT_EQ(metadata.getBodySID(), 2u);
    EXPECT_EQ(metadata.getMaterialPackageUID().kind, 0u);
    EXPECT_EQ(metadata.getMaterialPackageUID().bytes, std::vector<unsigned char>(32, 0));
    EXPECT_EQ(metadata.getSourcePackageUID().bytes, std::vector<unsigned char>(32, 0));
    // The edit rate starts as 0/0, unlike the 0/1 answered for a missing audio channel, so a
    // caller must not divide by its denominator unchecked.
    EXPECT_TRUE(sameRate(metadata.getEditRate(), {0, 0}));
    EXPECT_FALSE(metadata.isProgressive());
    EXPECT_EQ(metadata.getSubsampling(), SUBSAMPLING_UNKNOWN);
    EXPECT_EQ(metadata.getAudioTrackCount(), 0u);
    EXPECT_EQ(metadata.getAudioTrackChannelCount(0), 0u);
    EXPECT_TRUE(sameRate(metadata.getAudioSamplingRate(0), {0, 1}));
    // No status was ever set, yet the getter answers a block with 0x01 in its first byte. The same
    // fallback holds for an index past the end.
    EXPECT_EQ(metadata.getFixedChannelStatusData(0), status(0x01));
}

TEST(NALODefaultMetadataTest, AnswersTheValuesLastWritten)
{
    NALODefaultMetadata metadata;
    // The setter takes a plain enum value as well as the combined value from make. The second call
    // replaces the first, so nothing of the 6 remains.
    metadata.setEssenceFormat(static_cast<NALOEssenceFormat::Enum>(6));
    // ProRes is 08 in the low byte and AAC 05 in the high byte, which makes the 0x0508 expected
    // below.
    metadata.setEssenceFormat(NALOEssenceFormat::make(NALOEssenceFormat::PICTURE_PRORES, NALOEssenceFormat::SOUND_AAC));
    metadata.setDuration(1500);
    metadata.setProgressive(true);
    metadata.setDisplaySize(PICTURE_SIZE_1920X540);
    metadata.setSourcePackageName(L"clip");
    // Counts are given per track but rates per channel: tracks of 2 and 1 channels need the three
    // rates on the next line, and the third, 44100, belongs to the second track.
    metadata.setAudioTrackChannelCounts({2, 1});
    metadata.setAudioSamplingRates({{48000, 1}, {48000, 1}, {44100, 1}});
    // One block for three channels: index 0 answers it, and index 1 already falls back to the
    // default.
    metadata.setFixedChannelStatusData({status(0x85)});

    EXPECT_EQ(metadata.getEssenceFormat(), 0x0508u);
    EXPECT_EQ(metadata.getDuration(), 1500);
    EXPECT_TRUE(metadata.isProgressive());
    EXPECT_EQ(metadata.getDisplaySize(), PICTURE_SIZE_1920X540);
    EXPECT_EQ(metadata.getSourcePackageName(), L"clip");
    EXPECT_EQ(metadata.getAudioTrackCount(), 2u);
    EXPECT_EQ(metadata.getAudioTrackChannelCount(1), 1u);
    // Index 2 is past the two tracks, though as a channel index it is still valid for the sampling
    // rate.
    EXPECT_EQ(metadata.getAudioTrackChannelCount(2), 0u);
    EXPECT_TRUE(sameRate(metadata.getAudioSamplingRate(2), {44100, 1}));
    EXPECT_TRUE(sameRate(metadata.getAudioSamplingRate(3), {0, 1}));
    EXPECT_EQ(metadata.getFixedChannelStatusData(0), status(0x85));
    EXPECT_EQ(metadata.getFixedChannelStatusData(1), status(0x01));

    // An empty list replaces the earlier counts and does not leave them standing.
    metadata.setAudioTrackChannelCounts({});
    EXPECT_EQ(metadata.getAudioTrackCount(), 0u);
}

TEST(NALOMasterMetadataTest, RefusesAnEmptyPreface)
{
    // What is refused is a null pointer. A Preface object with nothing in it is accepted and gives
    // the defaults, as KeepsTheDefaultsWhereTheModelSaysNothing shows.
    EXPECT_THROW(createNALOMasterMetadata(nullptr), std::invalid_argument);
}

TEST(NALOMasterMetadataTest, SummarisesPictureTimingAndIdentification)
{
    Model model;
    model.preface->setVersion(0x0103);
    model.preface->setLastModifiedDate(date(2021));
    // Added first, so its company name must not show up in the summary; the Identification added
    // last is the one reported.
    auto older = std::make_shared<Identification>();
    older->setCompanyName(L"Old");
    auto latest = std::make_shared<Identification>();
    // The length of 9 keeps the embedded NUL and the three characters after it: 5 + 1 + 3. The
    // summary has to cut at the first NUL and answer "Maker".
    latest->setCompanyName(std::wstring(L"Maker\0pad", 9));
    latest->setProductName(L"Camera");
    latest->setProductVersion({1, 2, 3, 4, 5});
    // Differs from the material package's 2020 and the preface's 2021, so taking a date from the
    // wrong set would show.
    latest->setModificationDate(date(2019));
    model.preface->addIdentification(older);
    model.preface->addIdentification(latest);

    model.material->setPackageUID(umid(0x11));
    model.material->setPackageCreationDate(date(2020));
    // Besides being reported itself, the origin is subtracted when the roll-out is worked out.
    model.pictureTrack->setOrigin(3);
    // The timecode lies on a track of its own in the material package, as a component inside a
    // sequence, so the summary has to look beyond the picture track to find it.
    auto timecodeTrack = std::make_shared<TimelineTrack>();
    auto timecodeSequence = std::make_shared<Sequence>();
    auto timecode = std::make_shared<TimecodeComponent>();
    // Too large for 16 bits, so a start timecode cut short on the way would be noticed.
    timecode->setStartTimecode(900000);
    timecode->setDropFrame(true);
    timecodeSequence->addComponent(timecode);
    timecodeTrack->setSegment(timecodeSequence);
    model.material->addTrack(timecodeTrack);

    model.source->setPackageUID(umid(0x22));
    // Six letters and a trailing NUL, which must be gone from the summary's name.
    model.source->setName(std::wstring(L"Source\0", 7));
    // The essence is longer than the material uses: 3 units come before the origin and 100 are
    // played, which leaves 7 of the 110 as roll-out.
    model.multiple->setContainerDuration(110);
    // Comes first in the storage but links to a package that is not the source package. Taking the
    // first entry without comparing UIDs would answer an index SID of 7.
    auto other = std::make_shared<EssenceContainerData>();
    other->setLinkedPackageUID(umid(0x33));
    other->setIndexSID(7);
    auto linked = std::make_shared<EssenceContainerData>();
    // The same UID as the source package, which is what makes this entry's SIDs the right ones.
    linked->setLinkedPackageUID(umid(0x22));
    linked->setIndexSID(3);
    linked->setBodySID(4);
    model.storage->addEssenceContainerData(other);
    model.storage->addEssenceContainerData(linked);

    model.picture->setAspectRatio({16, 9});
    model.picture->setActiveWidth(1920);
    // The active height is that of the frame while the display height stays that of a field, so
    // the two sizes in the summary must not be mixed up.
    model.picture->setActiveHeight(1080);
    model.picture->setVideoLineMap({21, 584});
    model.picture->setCaptureGamma(TAMO_TRANSFER_CHARACTERISTICS_0508);
    auto avc = std::make_shared<AVCVideoSubDescriptor>();
    avc->setProfile(122);
    avc->setLevel(41);
    avc->setProfileConstraint(0x10);
    // Only the sequence flag is set, so the picture parameter set flag has to keep its default of
    // 0xFF.
    avc->setSequenceParameterSetFlag(160);
    model.picture->addGenericSubDescriptor(avc);

    auto const summary = model.summary();
    EXPECT_EQ(summary->getVersion(), 0x0103);
    EXPECT_EQ(summary->getEssenceFormat(), NALOEssenceFormat::AVC_AES3);
    NALOProductIdentification const product = summary->getProductIdentification();
    EXPECT_EQ(product.companyName, L"Maker");
    EXPECT_EQ(product.productName, L"Camera");
    EXPECT_EQ(product.productVersion, (ProductVersion{1, 2, 3, 4, 5}));
    EXPECT_EQ(summary->getCreationDate().year, 2020); // the material package's, not the Identification's
    EXPECT_EQ(summary->getLastModifiedDate().year, 2021);
    EXPECT_EQ(summary->getMaterialPackageUID().bytes, umid(0x11).bytes);
    EXPECT_EQ(summary->getSourcePackageUID().bytes, umid(0x22).bytes);
    EXPECT_EQ(summary->getSourcePackageName(), L"Source");

    EXPECT_TRUE(sameRate(summary->getEditRate(), {30000, 1001}));
    EXPECT_EQ(summary->getDuration(), 100);
    EXPECT_EQ(summary->getOrigin(), 3);
    EXPECT_EQ(summary->getRollOut(), 7); // 110 - 3 - 100
    EXPECT_EQ(summary->getStartTimecode(), 900000);
    EXPECT_TRUE(summary->isDropFrame());
    EXPECT_EQ(summary->getIndexSID(), 3u);
    EXPECT_EQ(summary->getBodySID(), 4u);

    EXPECT_FALSE(summary->isProgressive());
    EXPECT_EQ(summary->getDisplaySize(), PICTURE_SIZE_1920X540);
    EXPECT_EQ(summary->getActiveSize(), PICTURE_SIZE_1920X1080);
    EXPECT_EQ(summary->getVideoLineMap(), std::make_pair(21, 584));
    EXPECT_TRUE(sameRate(summary->getAspectRatio(), {16, 9}));
    EXPECT_EQ(summary->getComponentDepth(), 10u);
    EXPECT_EQ(summary->getSubsampling(), SUBSAMPLING_422); // vertical subsampling left out: 1
    EXPECT_EQ(summary->getTransferCharacteristic(), TAMO_TRANSFER_CHARACTERISTICS_0508);
    EXPECT_EQ(summary->getColourPrimaries(), KLVKey{});
    EXPECT_EQ(summary->getMaxGOP(), 1); // from the intra class label
    // The shift binds before the OR: profile 122 (0x7A) goes to the high byte and level 41 (0x29)
    // to the low one, giving 0x7A29.
    EXPECT_EQ(summary->getProfileAndLevel(), 122 << 8 | 41);
    EXPECT_EQ(summary->getProfileConstraint(), 0x10);
    EXPECT_EQ(summary->getSequenceParameterSetFlag(), 160);
    EXPECT_EQ(summary->getPictureParameterSetFlag(), 0xFF);
    EXPECT_FALSE(summary->isRGBPictureEssence());
    EXPECT_FALSE(summary->isHalfVerticalResolution());
}

TEST(NALOMasterMetadataTest, CountsChannelsPerTrackAndRatesPerChannel)
{
    Model model;
    auto stereo = std::make_shared<AES3AudioDescriptor>();
    stereo->setChannelCount(2);
    stereo->setQuantizationBits(24);
    stereo->setAudioSamplingRate({48000, 1});
    // One block for each of the two channels, with different first bytes so that a swap would
    // show.
    stereo->setFixedChannelStatusData({status(0x85), status(0x87)});
    auto mono = std::make_shared<WaveAudioDescriptor>();
    mono->setChannelCount(1);
    mono->setQuantizationBits(16);
    mono->setAudioSamplingRate({44100, 1});
    model.multiple->addSubDescriptor(stereo);
    // A data descriptor between the two sound descriptors must not take a track number: the mono
    // sound stays track 1.
    model.multiple->addSubDescriptor(std::make_shared<DataDescriptor>());
    model.multiple->addSubDescriptor(mono);

    auto const summary = model.summary();
    EXPECT_EQ(summary->getAudioTrackCount(), 2u);
    EXPECT_EQ(summary->getAudioTrackChannelCount(0), 2u);
    EXPECT_EQ(summary->getAudioTrackChannelCount(1), 1u);
    EXPECT_EQ(summary->getAudioTrackChannelCount(2), 0u);
    // The sum over the tracks, 2 + 1.
    EXPECT_EQ(summary->getChannelCount(), 3u);
    // The stereo track's depth, not the mono track's 16.
    EXPECT_EQ(summary->getQuantizationBits(), 24u);
    // The data descriptor has no container label, and its mere presence does not count as ANC
    // data.
    EXPECT_FALSE(summary->hasANCData());

    // The index runs through the channels of all tracks in order: 0 and 1 are the stereo pair, 2
    // is the mono track.
    struct Channel {
        unsigned int index;
        MXFRational rate;
        unsigned char statusByte0;
    };
    // The largest index checks that the search for a channel's track does not wrap round and land
    // on a real channel.
    constexpr Channel CHANNELS[] = {
        {0, {48000, 1}, 0x85},
        {1, {48000, 1}, 0x87},
        {2, {44100, 1}, 0x01}, // a wave track has no channel status
        {3, {0, 1}, 0x01},     // beyond the last channel
        {std::numeric_limits<unsigned int>::max(), {0, 1}, 0x01},
    };
    for (Channel const& channel : CHANNELS) {
        SCOPED_TRACE(channel.index);
        EXPECT_TRUE(sameRate(summary->getAudioSamplingRate(channel.index), channel.rate));
        // Compares whole blocks, so a status with a stray byte after the first fails as well.
        EXPECT_EQ(summary->getFixedChannelStatusData(channel.index), status(channel.statusByte0));
    }
}

TEST(NALOMasterMetadataTest, ClassifiesEssenceContainers)
{
    // Copies of known labels with one byte changed, to show which bytes the classification looks
    // at. Indexes count from 0, so 15 is the last byte of the label.
    KLVKey d10Extended = D10_50MBPS_625_50_NO_EXTENSIONS;
    d10Extended[15] = 0x03;
    KLVKey d10Unversioned = D10_50MBPS_625_50_NO_EXTENSIONS;
    d10Unversioned[7] = 0x00;
    // Byte 14 carries the stream number without its top bit: 0xC0 becomes 0x40.
    KLVKey mpegAudio = MPEG_ES_FRAME_WRAP; // stream 0xC0
    mpegAudio[14] = 0x40;
    KLVKey mpegVideoClipWrap = MPEG_ES_FRAME_WRAP;
    mpegVideoClipWrap[15] = 0x02;
    struct Row {
        char const* name;
        Labels labels;
        // Sound kind in the high byte, picture kind in the low byte, and 0xFF for a half that no
        // label fills. Sound alone gives 0x02FF, pictures alone 0xFF06 and nothing known 0xFFFF.
        std::uint32_t format;
    };
    // The order of picture and sound labels does not matter, and MULTIPLE_ESSENCE adds nothing. A
    // D-10 label sets both halves, 0x0101, even after AVC. Among sound labels a later wave
    // replaces AES3 (04 for 02), but AES3 after MPEG audio does not replace it, so 06 stays.
    Row const rows[] = {
        {"AVC then AES3", {AVC_BYTE_FRAME_WRAP, AES3_FRAME_WRAP}, 0x0206},
        {"AES3 then AVC, multiple wrapping", {MULTIPLE_ESSENCE, AES3_FRAME_WRAP, AVC_NAL_FRAME_WRAP}, 0x0206},
        {"D-10 after AVC", {AVC_BYTE_FRAME_WRAP, D10_30MBPS_525_60_WITH_EXTENSIONS}, 0x0101},
        {"DV", {AES3_FRAME_WRAP, DV_BASED_25MBPS_625_50_FRAME}, 0x0202},
        {"MPEG-2", {MPEG_ES_FRAME_WRAP, AES3_FRAME_WRAP}, 0x0203},
        {"MPEG-2 with MPEG audio", {MULTIPLE_ESSENCE, MPEG_ES_FRAME_WRAP, mpegAudio}, 0x0603},
        {"MPEG audio before MPEG-2", {mpegAudio, MPEG_ES_FRAME_WRAP}, 0x0603},
        {"AVC with AES3 and MPEG audio", {AVC_BYTE_FRAME_WRAP, mpegAudio, AES3_FRAME_WRAP}, 0x0606},
        {"MPEG audio only", {mpegAudio}, 0x06FF},
        {"MPEG video clip wrapped", {mpegVideoClipWrap}, 0xFFFF},
        {"disc proxy", {MPEG_ES_CUSTOM_WRAP_CLOSED_GOP, ALAW_FRAME_WRAP}, 0x0304},
        {"RAW", {TAMO_RAW_ESSENCE_CONTAINER}, 0x0205},
        {"compressed RAW", {TAMO_VORN_ESSENCE_CONTAINER}, 0x020A},
        {"VC-3 and wave", {VC3_FRAME_WRAP, WAVE_FRAME_WRAP}, 0x0407},
        {"uncompressed", {UNCOMPRESSED_1080_01, AES3_FRAME_WRAP}, 0x0209},
        {"ProRes", {PRORES_FRAME_WRAP, AES3_FRAME_WRAP}, 0x0208},
        {"later sound kind wins", {AVC_BYTE_FRAME_WRAP, AES3_FRAME_WRAP, WAVE_FRAME_WRAP}, 0x0406},
        {"pictures only", {AVC_BYTE_FRAME_WRAP}, 0xFF06},
        {"sound only", {AES3_FRAME_WRAP}, 0x02FF},
        {"D-10 with byte 15 of 03", {d10Extended}, 0xFFFF},
        {"D-10 of version 0", {d10Unversioned}, 0xFFFF},
        {"nothing known", {MULTIPLE_ESSENCE, VC3_CLIP_WRAP}, 0xFFFF},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Model model;
        // Only the preface's labels change. The descriptor still has its AVC coding, so the rows
        // expecting 0xFFFF also show that this coding does not stand in for an unknown container.
        model.preface->setEssenceContainers(row.labels);
        EXPECT_EQ(model.summary()->getEssenceFormat(), row.format);
    }
}

// The sound descriptor's coding: only coded sound (not linear PCM, not A-law) changes the sound kind.
TEST(NALOMasterMetadataTest, CodedSoundInADescriptorIsNotTakenForPCM)
{
    // The seven bytes named in these comments are at indexes 8 to 14, so index 13 is the sixth and
    // index 14 the seventh. Starting from the A-law label keeps the rest of the key valid.
    KLVKey mpegLayer2 = ALAW_COMPRESSION; // 04.02.02.02.03.02.05: MPEG-1 layer II
    mpegLayer2[13] = 0x02;
    mpegLayer2[14] = 0x05;
    KLVKey aac = ALAW_COMPRESSION; // 04.02.02.02.03.03.01
    // Index 14 keeps the 01 it has from the A-law label.
    aac[13] = 0x03;
    struct Row {
        char const* name;
        // Empty means that the property is never set, which is a different case from a label for
        // uncompressed sound.
        std::optional<KLVKey> coding;
        std::uint32_t format;
    };
    // The preface names AES3 throughout, so 0x0206 is the starting point. A coded label moves the
    // sound byte from 02 to 06, for AAC as well as for MPEG layer II.
    Row const rows[] = {
        {"no coding", std::nullopt, 0x0206},
        {"PCM", AES3_NO_COMPRESSION, 0x0206},
        {"A-law", ALAW_COMPRESSION, 0x0206},
        {"MPEG-1 layer II", mpegLayer2, 0x0606},
        {"AAC", aac, 0x0606},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Model model;
        auto sound = std::make_shared<SoundDescriptor>();
        sound->setChannelCount(2);
        if (row.coding)
            sound->setSoundEssenceCoding(*row.coding);
        // The preface's labels stay in place, so a changed result can come from this descriptor
        // alone.
        model.multiple->addSubDescriptor(sound);
        EXPECT_EQ(model.summary()->getEssenceFormat(), row.format);
    }
}

// A subsampling factor of 0 (or none at all) leaves the pair unknown.
TEST(NALOMasterMetadataTest, ASubsamplingFactorOfZeroIsUnknown)
{
    // An empty factor is a property left out, which must be kept apart from one present with the
    // value 0.
    struct Row {
        std::optional<std::uint32_t> horizontal;
        std::optional<std::uint32_t> vertical;
        ChromaSubsampling expected;
    };
    // A missing vertical factor counts as 1, so 2 alone is 4:2:2, but a missing horizontal one
    // leaves the pair unknown. A 0 on either side makes the pair unknown even when the other
    // factor is valid.
    Row const rows[] = {
        {std::nullopt, std::nullopt, SUBSAMPLING_UNKNOWN},
        {2, std::nullopt, SUBSAMPLING_422},
        {2, 2, SUBSAMPLING_420},
        {0, std::nullopt, SUBSAMPLING_UNKNOWN},
        {2, 0, SUBSAMPLING_UNKNOWN},
    };
    for (Row const& row : rows) {
        // 99 stands for a missing factor in the trace, so that it cannot be confused with the 0 of
        // other rows.
        SCOPED_TRACE(::testing::Message() << row.horizontal.value_or(99) << "," << row.vertical.value_or(99));
        Model model;
        // Model sets this factor to 2, so without the removal the row with no factors would see
        // 4:2:2. The vertical factor needs no removal because Model never sets it.
        model.picture->removeHorizontalSubsampling();
        if (row.horizontal)
            model.picture->setHorizontalSubsampling(*row.horizontal);
        if (row.vertical)
            model.picture->setVerticalSubsampling(*row.vertical);
        EXPECT_EQ(model.summary()->getSubsampling(), row.expected);
    }
}

TEST(NALOMasterMetadataTest, FallsBackToTheDescriptorsContainers)
{
    Model model;
    // While the preface has its list, the AVC label in it would decide the format and the
    // descriptor's container would not matter.
    model.preface->removeEssenceContainers();
    model.picture->setEssenceContainer(DV_IEC_25MBPS_625_50_FRAME);
    auto const summary = model.summary();
    EXPECT_EQ(summary->getEssenceFormat(), NALOEssenceFormat::DV);
    // DV descriptors carry no bit rate: the container's nominal one.
    EXPECT_EQ(summary->getBitRate(), 25000000u);
}

TEST(NALOMasterMetadataTest, ReadsCodingFactsFromTheLabel)
{
    struct Row {
        char const* name;
        KLVKey coding;
        // The number is read from the coding label. For RAW its hexadecimal digits spell the name,
        // 0x322 for 322, while VC-3 uses the decimal 1243.
        std::uint16_t profileAndLevel;
        // 1 means that every picture is intra coded; 0 means that the label does not say.
        std::uint16_t maxGOP;
        bool halfVertical;
        bool studio;
    };
    // The two MPEG-2 rows are a pair: they show that the half-resolution flag depends on the exact
    // label and not on MPEG-2 as such.
    Row const rows[] = {
        {"AVC intra class 100", AVC_HIGH_422_INTRA_CLASS100_1080_50I, 0, 1, false, false},
        {"AVC long GOP", AVC_HIGH_422_PROFILE, 0, 0, false, false},
        {"RAW 322", TAMO_RAW_PICTURE_CODING_322, 0x322, 0, false, false},
        {"RAW 431", TAMO_RAW_PICTURE_CODING_431, 0x431, 0, false, false},
        {"compressed RAW 561", TAMO_VORN_PICTURE_CODING_561, 0x561, 0, false, false},
        {"compressed RAW 654", TAMO_VORN_PICTURE_CODING_654, 0x654, 0, false, false},
        {"ProRes 422 HQ", PRORES_422_HQ, 4, 0, false, false},
        {"VC-3 1243", VC3_COMPRESSION_1243, 1243, 0, false, false},
        {"half-resolution MPEG-2", TAMO_MPEG2_MP_H14_LONG_GOP, 0, 0, true, false},
        {"full-resolution MPEG-2", MPEG2_MP_H14_LONG_GOP, 0, 0, false, false},
        {"studio profile", MPEG4_SIMPLE_STUDIO_PROFILE_L5, 0, 0, false, true},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Model model;
        // Replaces the intra class 100 label from Model. There is no AVC sub-descriptor here, so
        // profile and group length have no other source than this label.
        model.picture->setPictureEssenceCoding(row.coding);
        auto const summary = model.summary();
        EXPECT_EQ(summary->getProfileAndLevel(), row.profileAndLevel);
        EXPECT_EQ(summary->getMaxGOP(), row.maxGOP);
        EXPECT_EQ(summary->isHalfVerticalResolution(), row.halfVertical);
        EXPECT_EQ(summary->isMPEG4StudioProfile(), row.studio);
    }
}

TEST(NALOMasterMetadataTest, PrefersTheMPEGDescriptorsGOPAndBitRate)
{
    Model model;
    auto mpeg = std::make_shared<MPEGVideoDescriptor>();
    // Layout 0 is a full frame, which is what makes isProgressive true below.
    mpeg->setFrameLayout(0);
    mpeg->setHorizontalSubsampling(2);
    mpeg->setVerticalSubsampling(2);
    mpeg->setMaxGOP(12);
    mpeg->setBPictureCount(2);
    mpeg->setClosedGOP(true);
    mpeg->setBitRate(35000000);
    mpeg->setProfileAndLevel(0x44);
    mpeg->setPictureEssenceCoding(MPEG2_MP_HL_LONG_GOP);
    // Its values contradict the MPEG descriptor's: a group length of 1 against 12 and a bit rate
    // of 1 against 35000000. If the order of preference were turned round, both checks would fail.
    auto avc = std::make_shared<AVCVideoSubDescriptor>();
    avc->setMaxGOP(1);
    avc->setMaximumBitRate(1);
    mpeg->addGenericSubDescriptor(avc);
    // A new descriptor takes the place of Model's, so the CDCI picture is no longer part of the
    // source package and cannot be found first.
    auto multiple = std::make_shared<MultipleDescriptor>();
    multiple->addSubDescriptor(mpeg);
    model.source->setDescriptor(multiple);

    auto const summary = model.summary();
    EXPECT_TRUE(summary->isProgressive());
    EXPECT_EQ(summary->getSubsampling(), SUBSAMPLING_420);
    EXPECT_EQ(summary->getMaxGOP(), 12);
    EXPECT_EQ(summary->getBPictureCount(), 2);
    EXPECT_TRUE(summary->isClosedGOP());
    EXPECT_EQ(summary->getBitRate(), 35000000u);
    EXPECT_EQ(summary->getProfileAndLevel(), 0x44);
}

TEST(NALOMasterMetadataTest, TellsRGBFromXYZPictures)
{
    // The two passes differ only in the colour primaries. The pixel layout says R, G, B in both,
    // so the primaries are what turns the answer to XYZ.
    for (bool const xyz : {false, true}) {
        SCOPED_TRACE(xyz);
        Model model;
        auto rgba = std::make_shared<RGBAPictureDescriptor>();
        // Pairs of a component code and its depth in bits, closed by a pair of zeros. The
        // component depth of 12 is taken from here.
        rgba->setPixelLayout({'R', 12, 'G', 12, 'B', 12, 0, 0});
        if (xyz)
            rgba->setColourPrimaries(DCDM_COLOUR_PRIMARIES);
        // Set directly on the source package without a MultipleDescriptor around it, a form the
        // summary has to accept too.
        model.source->setDescriptor(rgba);
        auto const summary = model.summary();
        EXPECT_EQ(summary->isRGBPictureEssence(), !xyz);
        EXPECT_EQ(summary->isXYZPictureEssence(), xyz);
        EXPECT_EQ(summary->getComponentDepth(), 12u);
        // An RGBA descriptor has no subsampling factors, and its components are at full
        // resolution, hence 4:4:4.
        EXPECT_EQ(summary->getSubsampling(), SUBSAMPLING_444);
    }
}

TEST(NALOMasterMetadataTest, FindsTheNonRealTimeDocumentAndANCData)
{
    // The same document as a UTF-16 set and as a UTF-8 set; both have to come out as the same
    // UTF-8 bytes.
    for (bool const utf16 : {false, true}) {
        SCOPED_TRACE(utf16);
        Model model;
        std::shared_ptr<TextBasedObject> text;
        if (utf16) {
            // Kept under its own type because the text setter belongs to this class; text then
            // holds it through the common base for the steps shared by both forms.
            auto set = std::make_shared<UTF16TextBasedSet>();
            set->setUTF16TextData(std::wstring(L"<x>\u00e9") + wchar_t(0xD800));
            text = set;
        } else {
            auto set = std::make_shared<UTF8TextBasedSet>();
            // C3 A9 is the letter é and EF BF BD is U+FFFD, already in the form that the UTF-16
            // pass has to arrive at.
            set->setUTF8TextData("<x>\xc3\xa9\xef\xbf\xbd");
            text = set;
        }
        // This scheme marks the text as the non-real-time metadata document; the schema version
        // expected below is 2.0, written 0x20.
        text->setTextBasedMetadataPayloadSchemeID(TEXT_BASED_DM_NON_REALTIME_METADATA_V2_0);
        auto framework = std::make_shared<TextBasedDMFramework>();
        framework->setTextBasedObject(text);
        auto segment = std::make_shared<DMSegment>();
        segment->setDMFramework(framework);
        auto sequence = std::make_shared<Sequence>();
        sequence->addComponent(segment);
        // The document hangs at the end of a chain: static track, sequence, segment, framework,
        // text object. The summary has to follow every link from the material package.
        auto track = std::make_shared<StaticTrack>();
        track->setSegment(sequence);
        model.material->addTrack(track);
        auto anc = std::make_shared<DataDescriptor>();
        // The container label is what makes this ANC data; a data descriptor without one leaves
        // hasANCData false in the channel test.
        anc->setEssenceContainer(ANC_PACKET_FRAME_WRAP);
        model.multiple->addSubDescriptor(anc);

        auto const summary = model.summary();
        // A lone surrogate is no character: it becomes U+FFFD.
        EXPECT_EQ(summary->getNRTDescriptiveMetadata(), "<x>\xc3\xa9\xef\xbf\xbd");
        EXPECT_EQ(summary->getNRTDescriptiveMetadataSchemaVersion(), 0x20u);
        EXPECT_TRUE(summary->hasANCData());
    }
}

TEST(NALOMasterMetadataTest, KeepsTheDefaultsWhereTheModelSaysNothing)
{
    // No content storage, packages or labels at all: the summary must get through without them and
    // answer as NALODefaultMetadata does.
    auto const bare = createNALOMasterMetadata(std::make_shared<Preface>());
    EXPECT_EQ(bare->getEssenceFormat(), NALOEssenceFormat::NONE);
    EXPECT_EQ(bare->getDuration(), -1);
    EXPECT_EQ(bare->getIndexSID(), 1u);
    EXPECT_EQ(bare->getMaterialPackageUID().bytes, std::vector<unsigned char>(32, 0));
    EXPECT_EQ(bare->getSubsampling(), SUBSAMPLING_UNKNOWN);
    EXPECT_EQ(bare->getAudioTrackCount(), 0u);

    // A sequence without a duration (a file still being written) and a picture descriptor that gives
    // only the stored size and the sample rate.
    Model model;
    model.pictureSequence->removeDuration();
    // Without the track's edit rate the picture's sample rate of 50/1 set below has to take its
    // place.
    model.pictureTrack->removeEditRate();
    // With the display size gone, the stored size of 1280 by 720 is the next choice.
    model.picture->removeDisplayWidth();
    model.picture->removeDisplayHeight();
    model.picture->setStoredWidth(1280);
    model.picture->setStoredHeight(720);
    model.picture->setSampleRate({50, 1});
    auto const growing = model.summary();
    EXPECT_EQ(growing->getDuration(), -1);
    // Roll-out needs a known duration; without one it stays 0 and is not computed from the -1.
    EXPECT_EQ(growing->getRollOut(), 0);
    EXPECT_EQ(growing->getDisplaySize(), PICTURE_SIZE_1280X720);
    EXPECT_TRUE(sameRate(growing->getEditRate(), {50, 1}));
}

TEST(NALOMasterMetadataTest, HostileCountsAndDurationsSizeNothing)
{
    Model model;
    for (int i = 0; i < 2; ++i) {
        auto sound = std::make_shared<AES3AudioDescriptor>();
        // Two tracks of 4294967295 channels each: a table with an entry per channel could not be
        // allocated, so the channels must be found from the counts alone.
        sound->setChannelCount(std::numeric_limits<std::uint32_t>::max());
        // The tracks get 48000 and 48001, so the rate shows which of them a channel index was
        // matched to.
        sound->setAudioSamplingRate({48000 + i, 1});
        model.multiple->addSubDescriptor(sound);
    }
    // Smallest duration and largest origin: subtracting one from the other overflows a signed
    // 64-bit number, which is undefined in C++.
    model.multiple->setContainerDuration(std::numeric_limits<std::int64_t>::min());
    model.pictureTrack->setOrigin(std::numeric_limits<std::int64_t>::max());

    auto const summary = model.summary();
    // The sum of both counts does not fit in 32 bits, so it stops at the largest value and does
    // not wrap to 4294967294.
    EXPECT_EQ(summary->getChannelCount(), std::numeric_limits<std::uint32_t>::max());
    // The first track covers the indexes 0 to 4294967294, so this is its last channel and has the
    // rate 48000, not the second track's 48001.
    EXPECT_TRUE(sameRate(summary->getAudioSamplingRate(std::numeric_limits<unsigned int>::max() - 1), {48000, 1}));
    // The descriptors have no status blocks despite their huge channel counts, so the default is
    // answered and no missing entry is read.
    EXPECT_EQ(summary->getFixedChannelStatusData(5), status(0x01));
    // A roll-out that cannot be worked out sensibly is given as 0.
    EXPECT_EQ(summary->getRollOut(), 0);
}

} // namespace
