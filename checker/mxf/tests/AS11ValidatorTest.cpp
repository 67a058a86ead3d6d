// Tests of the AS-11 validator over header metadata coded into fixture files and read back, of its
// label batch reader and of its VUI checks.
#include "mxf/AS11Validator.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/Locator.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/labels/AS11Keys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/TextBasedMetadataKeys.h>
#include <klvmxf_testing/MXFFixture.h>
#include <nalo/DescriptiveMetadata.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/NALOReaderImpl.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "mxf/constants/EssenceFormatFamily.h"
#include "mxf/constants/ValidatorErrorCodes.h"
#include "FileValidatorTestSupport.h"
#include "HeaderMetadataFixture.h"

namespace {

// 2026-12-14 01:02:03 UTC, the injected now.
constexpr std::time_t NOW = 1797210123;

// Records every report with the locator offset in force and checks the locator stack's balance.
class LocatedRecorder : public ReportRecorder {
public:
    // Keeps the address, not a copy, so that error() reads the position the locator has at the
    // moment of the report.
    void setLocator(Locator const& locator) override { locator_ = &locator; }
    void pushLocator() override { ++depth; }
    void popLocator() override { --depth; }
    void error(util::uuid const& code, std::string const& text) override
    {
        // The base class stores the report first; offsets then gets one entry per error() call, -1
        // when no locator was ever set. Fatal errors add none, so offsets and reports need not
        // have the same length.
        ReportRecorder::error(code, text);
        offsets.push_back(locator_ != nullptr ? std::streamoff(locator_->streampos()) : -1);
    }

    // Pushes minus pops. Zero after a check means that every push was undone, also when the check
    // ended in an exception.
    int depth = 0;
    std::vector<std::streamoff> offsets;

private:
    Locator const* locator_ = nullptr;
};

std::vector<unsigned char> bytes(std::string const& text) { return {text.begin(), text.end()}; }

// Common start of the five namespace names in validProgrammes(); each one appends its own last
// part.
std::string const DPP = "http://www.digitalproductionpartnership.co.uk/schema/as/block/";

// A payload that the programme schemas accept.
std::string validProgrammes()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<pg0:Programmes_DM xmlns:pg0=\"" + DPP + "DM_Programmes/\" xmlns:id=\"" + DPP +
           "DM_Identification/\" xmlns:pg1=\"" + DPP + "DM_Programmes_DomainSpecific/\" xmlns:acs=\"" + DPP +
           "DM_InVisionAccessServices/\" xmlns:cd=\"" + DPP +
           "DM_ContentDetails/\"><id:Identifiers><id:Production_Number>P1</id:Production_Number></id:Identifiers>"
           "<pg1:Programmes_DomainSpecific_DM><pg1:Series_Title>S</pg1:Series_Title><pg1:Programme_Title>P"
           "</pg1:Programme_Title><pg1:Episode_Title_Number>1</pg1:Episode_Title_Number>"
           "</pg1:Programmes_DomainSpecific_DM><acs:In_Vision_Access_Services><acs:Audio_Description_Present>false"
           "</acs:Audio_Description_Present></acs:In_Vision_Access_Services><cd:Content_Details><cd:Genre>Drama"
           "</cd:Genre></cd:Content_Details></pg0:Programmes_DM>\n";
}

// Codes a batch as readLabelBatch() takes it: a four-byte big-endian count, a four-byte big-endian
// element length, then the labels back to back. The count is written into its lowest byte alone,
// so the helper holds for up to 255 labels. Two labels give 00 00 00 02, 00 00 00 10 and 32 bytes
// of labels.
std::vector<unsigned char> labelBatch(std::vector<KLVKey> const& labels)
{
    std::vector<unsigned char> value = {0, 0, 0, static_cast<unsigned char>(labels.size()), 0, 0, 0, 16};
    for (KLVKey const& label : labels)
        value.insert(value.end(), label.data(), label.data() + KLVKey::SIZE);
    return value;
}

// The header metadata of a complete AS-11 file of one family: UK DPP HD for AS11-AVC (1080i25
// AVC-Intra 100 with four sound tracks), UHD 25p with the text-based programme document for
// AS11-X1. The tests change single objects before it is coded.
struct AS11Fixture {
    // Builds an object graph that gives no finding for its family, so that a test can change one
    // thing and expect exactly the findings of that change. The member pointers stay open to
    // changes until file() codes the graph or a test hands objects to the validator.
    explicit AS11Fixture(int family) : family(family)
    {
        bool const x1 = family == ESSENCE_FORMAT_FAMILY_AS11_X1;
        // Made first because the validator checks a model only when its first root is a Preface;
        // ModelsThatEndTheCheck shows that another first object is just passed on.
        preface = make<Preface>();
        // Major version 1, minor version 3. The rows that set 0x0102 get "invalid MXF version" and
        // a different reading of the active format descriptor.
        preface->setVersion(0x0103);
        if (x1)
            preface->setDarkProperty(PREFACE__SPECIFICATION_IDENTIFIERS, labelBatch({BLOCKS_FF_0_WIP, BLOCKS_FF_1_WIP}));
        auto storage = make<ContentStorage>();
        preface->setContentStorage(storage);

        auto source = make<SourcePackage>();
        auto multiple = make<MultipleDescriptor>();
        multiple->setContainerDuration(100);
        picture = make<CDCIPictureDescriptor>();
        picture->setContainerDuration(100);
        // The AVC file stores separate fields, so its display height is that of one field: 1080 /
        // 2 = 540. The X1 picture is a full frame of 2160 lines.
        picture->setFrameLayout(x1 ? 0 : 1);
        picture->setDisplayWidth(x1 ? 3840 : 1920);
        picture->setDisplayHeight(x1 ? 2160 : 540);
        // Frames, not fields, per second: 25/1 stands for 50i in the AVC file, and a row with 50/1
        // is reported.
        picture->setSampleRate({25, 1});
        // Halved horizontally and full vertically is 4:2:2 sampling; a horizontal value of 1 would
        // be 4:4:4, which the X1 rules report.
        picture->setHorizontalSubsampling(2);
        picture->setVerticalSubsampling(1);
        picture->setComponentDepth(10);
        if (x1) {
            auto avc = make<AVCVideoSubDescriptor>();
            avc->setProfile(122);
            picture->addGenericSubDescriptor(avc);
            picture->setCaptureGamma(KLVKey{});
            picture->setColourPrimaries(KLVKey{});
            picture->setCodingEquations(KLVKey{});
        } else {
            picture->setPictureEssenceCoding(AVC_HIGH_422_INTRA_CLASS100_1080_50I);
            // In a 1.3 Preface the format code sits in bits 3 to 6: 0x50 >> 3 = 10. A 1.2 Preface
            // holds the bare code instead, so the same format is 0x0A there. X1 must not have the
            // property at all.
            picture->setActiveFormatDescriptor(0x50);
        }
        multiple->addSubDescriptor(picture);
        // Four mono descriptors to go with the four sound tracks added below. Tests that want
        // another track count add tracks and leave the descriptors as they are.
        for (int i = 0; i < 4; ++i) {
            auto sound = make<WaveAudioDescriptor>();
            sound->setContainerDuration(100);
            sound->setQuantizationBits(24);
            sound->setAudioSamplingRate({48000, 1});
            sound->setChannelCount(1);
            multiple->addSubDescriptor(sound);
        }
        source->setDescriptor(multiple);

        material = make<MaterialPackage>();
        // addTrack() appends to the material package, so the package has to exist by now. The call
        // order is the track order: timecode, four sound tracks, frameworks, parts.
        auto timecodeSequence = addTrack(TIMECODE12M_DATA_DEFINITION);
        timecode = make<TimecodeComponent>();
        timecode->setDataDefinition(TIMECODE12M_DATA_DEFINITION);
        timecode->setRoundedTimecodeBase(25);
        // 900000 frames / 25 per second = 36000 seconds, which is ten hours.
        timecode->setStartTimecode(900000); // 10:00:00:00
        timecode->setDuration(100);
        timecodeSequence->addComponent(timecode);
        for (int i = 0; i < 4; ++i)
            addTrack(SOUND_DATA_DEFINITION);

        // The sequence is kept so that tests can remove its components or add further frameworks
        // to it.
        frameworks = addTrack(DESCRIPTIVE_METADATA_DATA_DEFINITION);
        if (!x1) {
            core = make<AS11CoreFramework>();
            core->setShimName(L"UK DPP HD");
            core->setShimVersion(0x0101);
            core->setSeriesTitle(bytes("S"));
            core->setProgrammeTitle(bytes("P"));
            core->setEpisodeTitleNumber(bytes("1"));
            // Layout 3 goes with four sound tracks. Other values bring their own demands: 50 and
            // 52 ask for 16 tracks, and 4 is not supported.
            core->setAudioTrackLayout(3);
            core->setPrimaryAudioLanguage(L"eng");
            addFramework(frameworks, core);
            ukdpp = make<AS11UKDPPFramework>();
            ukdpp->setProductionNumber(bytes("P1"));
            ukdpp->setOriginator(bytes("O"));
            ukdpp->setCopyrightYear(2026);
            // A date equal to NOW in every field is reported as having no value, while NOW with a
            // last field of 1 is accepted, so the fixture stays clear of NOW.
            ukdpp->setCompletionDate({2026, 12, 14, 1, 2, 2, 0}); // a second before NOW
            ukdpp->setContactEmail(bytes("a@b"));
            ukdpp->setContactTelephoneNumber(bytes("1"));
            ukdpp->setPSEPass(2);
            ukdpp->setSigningPresent(1);
            // The language code for no linguistic content; together with layout 3 it is accepted
            // for both the secondary and the tertiary language.
            ukdpp->setSecondaryAudioLanguage(L"zxx");
            ukdpp->setTertiaryAudioLanguage(L"zxx");
            ukdpp->setAudioLoudnessStandard(1);
            ukdpp->setSynopsis(L"A synopsis");
            // Offsets in frames from the start timecode: 900000 - 3000 = 897000, and 897000 / 25 =
            // 35880 seconds. Moving the start to 899999 puts the line-up at 09:57:59:24, which is
            // reported as well, while the ident clock at 09:59:49:24 still passes.
            ukdpp->setLineUpStart(-3000);     // 09:58:00:00
            ukdpp->setIdentClockStart(-250);  // 09:59:50:00
            // Must agree with the two parts added at the end of the constructor, whose durations
            // are 50 + 30 = 80. A test that adds parts has to adjust these values or expect the
            // findings.
            ukdpp->setTotalNumberOfParts(2);
            ukdpp->setTotalProgrammeDuration(80);
            // Keeps the segment, not just the framework, so that a test can detach the framework
            // and leave an empty segment behind.
            ukdppSegment = addFramework(frameworks, ukdpp);
        } else {
            text = make<TextBasedDMFramework>();
            utf8 = make<UTF8TextBasedSet>();
            utf8->setTextMIMEMediaType(L"application/xml");
            // The payload scheme and the MIME type are checked separately, each with its own
            // finding.
            utf8->setTextBasedMetadataPayloadSchemeID(BLOCKS_TEXT_BASED_PAYLOAD_SCHEME);
            utf8->setUTF8TextData(validProgrammes());
            text->setTextBasedObject(utf8);
            addFramework(frameworks, text);
        }
        // The parts get a descriptive track of their own. addPart() writes to whatever sequence
        // this member names, so it must be set before the first call, and a test can redirect it
        // to a second track.
        parts = addTrack(DESCRIPTIVE_METADATA_DATA_DEFINITION);
        addPart(1, 2, 50);
        addPart(2, 2, 30);

        storage->addPackage(material);
        storage->addPackage(source);
    }

    template <typename T>
    std::shared_ptr<T> make()
    {
        // Hands over the list that file() codes later. An object created in another way is not in
        // that list and can be reached solely through the graph, which suffices when the model
        // goes straight to the validator.
        return makeFixtureObject<T>(objects, 0x11);
    }

    // Adds a 25/1 track with an empty sequence to the material package and returns the sequence
    // for the caller to fill. Tracks without components, such as the sound tracks, are accepted by
    // the checks.
    std::shared_ptr<Sequence> addTrack(KLVKey const& definition)
    {
        auto track = make<TimelineTrack>();
        track->setEditRate({25, 1});
        auto sequence = make<Sequence>();
        sequence->setDataDefinition(definition);
        track->setSegment(sequence);
        material->addTrack(track);
        return sequence;
    }

    // Wraps the framework in a new segment at the end of the sequence. The segment is returned
    // without a duration, because the duration matters for parts alone.
    std::shared_ptr<DMSegment> addFramework(std::shared_ptr<Sequence> const& sequence,
                                            std::shared_ptr<DMFramework> const& framework)
    {
        auto segment = make<DMSegment>();
        segment->setDataDefinition(DESCRIPTIVE_METADATA_DATA_DEFINITION);
        segment->setDMFramework(framework);
        sequence->addComponent(segment);
        return segment;
    }

    // Part number and total belong to the framework, while the duration belongs to the segment
    // around it; the programme total is compared with the sum of the segment durations.
    void addPart(std::uint16_t number, std::uint16_t total, std::int64_t duration)
    {
        auto part = make<AS11SegmentationFramework>();
        part->setPartNumber(number);
        part->setPartTotal(total);
        addFramework(parts, part)->setDuration(duration);
    }

    // The coded file: one closed complete header partition.
    std::string file() const
    {
        klvmxf_testing::MXFFixturePartition header;
        header.key = CLOSED_COMPLETE_HEADER_PARTITION;
        header.value = klvmxf_testing::fixturePartitionValue(1, 0, 0);
        // Codes the objects as they are now, so every change has to be made before this call. It
        // also fills header.metadata, which the next line dereferences.
        header.metadata = codeFixtureHeaderMetadata(objects);
        // The primer maps local tags to property keys. This entry gives the dark property a tag,
        // so that the reader can tell which key its value belongs to; the entry is added even when
        // the Preface lacks the property.
        header.metadata->primer.emplace_back(0xFF7F, PREFACE__SPECIFICATION_IDENTIFIERS);
        klvmxf_testing::MXFFixture fixture;
        fixture.partitions = {header};
        return klvmxf_testing::buildMXFFixture(fixture);
    }

    int family;
    // Every object obtained through make(), in order of creation, the Preface first. Removing an
    // object from the graph does not take it out of this list.
    std::vector<std::shared_ptr<MetadataRoot>> objects;
    std::shared_ptr<Preface> preface;
    std::shared_ptr<CDCIPictureDescriptor> picture;
    std::shared_ptr<MaterialPackage> material;
    std::shared_ptr<TimecodeComponent> timecode;
    std::shared_ptr<Sequence> frameworks;
    std::shared_ptr<Sequence> parts;
    // Set for the AVC family and null for X1, like the two members after it, so a row that changes
    // them belongs in the UK DPP table.
    std::shared_ptr<AS11CoreFramework> core;
    std::shared_ptr<AS11UKDPPFramework> ukdpp;
    std::shared_ptr<DMSegment> ukdppSegment;
    // Set for X1 and null for the AVC family, as is utf8.
    std::shared_ptr<TextBasedDMFramework> text;
    std::shared_ptr<UTF8TextBasedSet> utf8;
};

// The file read by the outside reader into a validator of the family, at NOW; the number of
// models passed on.
int check(std::string const& file, int family, LocatedRecorder& recorder)
{
    // Declared before the validator and the reader because the validator is given a reference to
    // it, which must outlive them.
    CountingMetadataHandler next;
    auto validator = std::make_shared<AS11Validator>(next, family);
    validator->setErrorHandler(&recorder);
    // Fixes the time, so that the completion-date rows give the same result on any day.
    validator->setClock([] { return NOW; });
    auto const reader = createNALOReader(std::make_shared<std::istringstream>(file),
                                         NALOValidationMode::DEFAULT);
    reader->setMetadataHandler(validator);
    // Reads the whole file and drives the validator through the metadata handler. An assertion
    // from the validator or an exception from the error handler leaves through this call to the
    // test.
    reader->read();
    // 1 after an ordinary check, whether or not there were findings: the validator reports and
    // still passes the model on.
    return next.models;
}

// Filters the reports by the four AS-11 codes and keeps their order, which the tables compare too.
// Schema and XML reports carry other codes and drop out here.
std::vector<std::string> as11Findings(LocatedRecorder const& recorder)
{
    std::vector<std::string> found;
    for (auto const& report : recorder.reports)
        if (report.code == E_MXFVALIDATOR_AS11_INVALID_VALUE || report.code == E_MXFVALIDATOR_AS11_REQUIRED_VALUE ||
            report.code == E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT ||
            report.code == E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE)
            found.push_back(report.text);
    return found;
}

using Findings = std::vector<std::string>;

// One change to a complete fixture and the full list of findings it must cause, in report order.
struct FixtureRow {
    char const* name;
    std::function<void(AS11Fixture&)> change;
    Findings findings;
};

void expectFindings(int family, std::vector<FixtureRow> const& rows)
{
    for (FixtureRow const& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh fixture for each row, so no change carries over to the next.
        AS11Fixture fixture(family);
        row.change(fixture);
        LocatedRecorder recorder;
        EXPECT_EQ(check(fixture.file(), family, recorder), 1);
        EXPECT_EQ(as11Findings(recorder), row.findings) << recorder.all();
        // Closes the gap left by the filter: a report with any other code makes the totals differ
        // and fails the row.
        EXPECT_EQ(recorder.reports.size(), row.findings.size()) << recorder.all();
        EXPECT_EQ(recorder.depth, 0);
    }
}

} // namespace

TEST(AS11Validator, UKDPPFilesAgainstTheirRules)
{
    auto const none = [](AS11Fixture&) {};
    expectFindings(
        ESSENCE_FORMAT_FAMILY_AS11_AVC,
        {
            {"complete UK DPP HD file", none, {}},
            {"AFD code 8 in a 1.2 Preface", [](AS11Fixture& f) {
                 // Under version 1.2 the value is taken as the bare code, here 8, which is not
                 // among the supported ones. The version finding comes first.
                 f.preface->setVersion(0x0102);
                 f.picture->setActiveFormatDescriptor(0x08);
             },
             {"invalid MXF version", "Unsupported PictureDescriptor.ActiveFormatDescriptor value"}},
            {"bare AFD code 10 in a 1.2 Preface",
             [](AS11Fixture& f) {
                 // 0x0A is code 10, the same format the complete file expresses as 0x50, so the
                 // version remains the single finding.
                 f.preface->setVersion(0x0102);
                 f.picture->setActiveFormatDescriptor(0x0A);
             },
             {"invalid MXF version"}},
            {"UK DPP SD shim keeps the UK DPP rules",
             [](AS11Fixture& f) {
                 // The SD shim name is reported, yet the UK DPP framework is still checked; the
                 // removed synopsis proves it, since its finding appears.
                 f.core->setShimName(L"UK DPP SD");
                 f.ukdpp->removeSynopsis();
             },
             {"unsupported AS11CoreFramework.ShimName",
              "AS11UKDPPFramework.Synopsis must be between 1 and 127 characters"}},
            {"other shim ends the check after the core rules",
             [](AS11Fixture& f) {
                 // The bad language is a core rule and is reported. The removed synopsis is a UK
                 // DPP rule and must stay unreported, which shows where the check stops.
                 f.core->setShimName(L"Other");
                 f.core->setPrimaryAudioLanguage(L"en");
                 f.ukdpp->removeSynopsis();
             },
             {"unsupported AS11CoreFramework.ShimName", "invalid AS11CoreFramework.PrimaryAudioLanguage value"}},
            {"shim name padded with NULs, wrong version",
             [](AS11Fixture& f) {
                 // Nine characters of name and two NULs. The explicit length of 11 is needed
                 // because construction from the literal alone would stop at the first NUL. The
                 // name is accepted, leaving the version as the one finding.
                 f.core->setShimName(std::wstring(L"UK DPP HD\0\0", 11));
                 f.core->setShimVersion(0x0102);
             },
             {"unsupported AS11CoreFramework.ShimValue"}},
            {"first part at 09:59:59:24", [](AS11Fixture& f) { f.timecode->setStartTimecode(899999); },
             {"Start timecode of first material part must be 10:00:00:00", "Invalid AS11UKDPPFramework.LineupStart value"}},
            {"completion date is now",
             [](AS11Fixture& f) { f.ukdpp->setCompletionDate({2026, 12, 14, 1, 2, 3, 0}); },
             {"AS11UKDPPFramework.CompletionDate must have a value"}},
            {"completion date now with quarter milliseconds",
             [](AS11Fixture& f) { f.ukdpp->setCompletionDate({2026, 12, 14, 1, 2, 3, 1}); }, {}},
            {"eight sound tracks with layout 28",
             [](AS11Fixture& f) {
                 // 4 + 4 = 8 tracks break two rules at once: 8 is neither 4 nor 16, and layout 28
                 // asks for 4.
                 f.addTrack(SOUND_DATA_DEFINITION);
                 f.addTrack(SOUND_DATA_DEFINITION);
                 f.addTrack(SOUND_DATA_DEFINITION);
                 f.addTrack(SOUND_DATA_DEFINITION);
                 f.core->setAudioTrackLayout(28);
             },
             {"4 or 16 audio tracks expected", "4 audio tracks expected for specified audio layout"}},
            {"layout 52: two-letter secondary language",
             [](AS11Fixture& f) {
                 // With layout 52 the language must be a three-letter code: "fr" is reported and
                 // "fra" accepted. The four tracks of the fixture are too few for this layout.
                 f.core->setAudioTrackLayout(52);
                 f.ukdpp->setSecondaryAudioLanguage(L"fr");
                 f.ukdpp->setTertiaryAudioLanguage(L"fra");
             },
             {"16 audio tracks expected for specified audio layout",
              "invalid AS11UKDPPFramework.SecondaryAudioLanguage value"}},
            {"layout 50: secondary fra, tertiary fra",
             [](AS11Fixture& f) {
                 // Layout 50 accepts "fra" as the secondary language but not as the tertiary one.
                 f.core->setAudioTrackLayout(50);
                 f.ukdpp->setSecondaryAudioLanguage(L"fra");
                 f.ukdpp->setTertiaryAudioLanguage(L"fra");
             },
             {"16 audio tracks expected for specified audio layout",
              "invalid AS11UKDPPFramework.TertiaryAudioLanguage value"}},
            {"unsupported layout, empty titles",
             [](AS11Fixture& f) {
                 // The programme title keeps its value, so two title findings are expected, ahead
                 // of the layout finding.
                 f.core->setAudioTrackLayout(4);
                 f.core->setSeriesTitle({});
                 f.core->setEpisodeTitleNumber({});
             },
             {"AS11CoreFramework.SeriesTitle must have a value", "AS11CoreFramework.EpisodeTitleNumber must have a value",
              "unsupported AS11CoreFramework.AudioTrackLayout"}},
            {"part numbers and totals against the UK DPP framework",
             [](AS11Fixture& f) {
                 // Part 3 of 2 breaks three rules: its number exceeds its total, the durations add
                 // up to 50 + 30 + 10 = 90 instead of 80, and there are three segments where the
                 // framework says two.
                 f.addPart(3, 2, 10);
                 f.ukdpp->setTotalNumberOfParts(2);
             },
             {"AS11UKDPPFramework.PartNumber is greater than AS11UKDPPFramework.PartTotal",
              "AS11UKDPPFramework.TotalProgrammeDuration doesn't match the sum of the part durations",
              "AS11UKDPPFramework.TotalNumberOfParts doesn't match the number of segments"}},
            {"second segmentation track wins",
             [](AS11Fixture& f) {
                 // Later addPart() calls now fill the new track. Both tracks add up to 80 frames,
                 // so it is the part count of 1 that tells them apart: if the first track were
                 // used, its two segments would give another finding.
                 f.parts = f.addTrack(DESCRIPTIVE_METADATA_DATA_DEFINITION);
                 f.addPart(1, 1, 80);
                 f.ukdpp->setTotalNumberOfParts(1);
             },
             {"multiple AS11 segmentation tracks found"}},
            {"conditional properties",
             [](AS11Fixture& f) {
                 // Sets each triggering property and leaves out its companion. The manufacturer is
                 // given, so that the missing version alone is reported for PSEPass 1.
                 f.ukdpp->setOtherIdentifier(L"x");
                 f.ukdpp->setIs3D(true);
                 f.ukdpp->setPSEPass(1);
                 f.ukdpp->setPSEManufacturer(L"m");
                 // 0 is the value that calls for a sign language; the fixture's 1 does not.
                 f.ukdpp->setSigningPresent(0);
                 f.ukdpp->setProgrammeHasText(true);
                 f.ukdpp->setAudioLoudnessStandard(2);
                 // The three texts probe the limits of 1 to 127 characters: 0 and 128 are
                 // reported, 127 is accepted and has no line in the expected list.
                 f.ukdpp->setVideoComments(L"");
                 f.ukdpp->setAudioComments(std::wstring(128, L'a'));
                 f.ukdpp->setSynopsis(std::wstring(127, L's'));
             },
             {"AS11UKDPPFramework.OtherIdentifierType must be present when AS11UKDPPFramework.OtherIdentifier is "
              "specified",
              "AS11UKDPPFramework.3DType must be present when AS11UKDPPFramework.3D is true",
              "AS11UKDPPFramework.PSEVersion must be present when AS11UKDPPFramework.PSEPass is not 'Not tested'",
              "AS11UKDPPFramework.SignLanguage must be present when AS11UKDPPFramework.SigningPresent is true",
              "AS11UKDPPFramework.ProgrammeTextLanguage must be present when AS11UKDPPFramework.ProgrammeHasText is "
              "true",
              "invalid AS11UKDPPFramework.AudioLoudnessStandard",
              "AS11UKDPPFramework.VideoComments must be between 1 and 127 characters",
              "AS11UKDPPFramework.AudioComments must be between 1 and 127 characters"}},
            {"line-up late, ident clock early",
             [](AS11Fixture& f) {
                 // 750 / 25 = 30 seconds before the start. That is still acceptable for the
                 // line-up but too early for the ident clock, so a single finding is expected from
                 // two equal values.
                 f.ukdpp->setLineUpStart(-750);     // 09:59:30:00
                 f.ukdpp->setIdentClockStart(-750); // 09:59:30:00
             },
             {"Invalid AS11UKDPPFramework.IdentClockStart value"}},
            {"no UK DPP framework",
             [](AS11Fixture& f) { f.ukdppSegment->setDMFramework(nullptr); },
             {"missing AS11 UK DPP framework"}},
            {"picture off the operating point",
             [](AS11Fixture& f) {
                 f.picture->setPictureEssenceCoding(
                     KLVKey{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0a, 0x04, 0x01, 0x02, 0x02, 0x01, 0x32, 0x21, 0x01});
                 // 1080 is the height of the frame, while the rule wants that of one field, 540.
                 f.picture->setDisplayHeight(1080);
                 f.picture->setSampleRate({50, 1});
                 // Removes the duration of the picture descriptor alone; the multiple descriptor
                 // and the sound descriptors keep theirs.
                 f.picture->removeContainerDuration();
             },
             {"missing FileDescriptor.ContainerDuration", "unsupported picture essence coding for AS11 AVC",
              "display height must be 540", "sample rate must be 50i or 59.94i"}},
            {"no core framework",
             [](AS11Fixture& f) { f.frameworks->removeComponents(); },
             {"missing AS11 core framework"}},
        });
}

TEST(AS11Validator, X1FilesAgainstTheirRules)
{
    std::string const wrongRoot = "<?xml version=\"1.0\"?>\n<Programmes_DM/>\n";
    expectFindings(
        ESSENCE_FORMAT_FAMILY_AS11_X1,
        {
            {"complete X1 file", [](AS11Fixture&) {}, {}},
            {"batch lists only Blocks_FF_1_WIP",
             [](AS11Fixture& f) {
                 // The second label alone does not satisfy the rule; the finding names the one
                 // that is absent.
                 f.preface->setDarkProperty(PREFACE__SPECIFICATION_IDENTIFIERS, labelBatch({BLOCKS_FF_1_WIP}));
             },
             {"Preface.SpecificationIdentifiers doesn't contain Blocks_FF_0_WIP"}},
            {"no SpecificationIdentifiers",
             [](AS11Fixture& f) { f.preface->removeDarkProperty(PREFACE__SPECIFICATION_IDENTIFIERS); },
             {"missing Preface.SpecificationIdentifiers"}},
            {"UTF-16 text object",
             [](AS11Fixture& f) {
                 // Created through the fixture so that it is coded into the file. The payload
                 // would not fit the schemas, but the check stops at the wrong kind of set, so no
                 // schema finding appears.
                 auto utf16 = f.make<UTF16TextBasedSet>();
                 utf16->setTextMIMEMediaType(L"application/xml");
                 utf16->setTextBasedMetadataPayloadSchemeID(BLOCKS_TEXT_BASED_PAYLOAD_SCHEME);
                 utf16->setUTF16TextData(L"<a/>");
                 f.text->setTextBasedObject(utf16);
             },
             {"missing UTF8TextBasedSet"}},
            {"MIME type text/xml, other payload scheme",
             [](AS11Fixture& f) {
                 // Both mistakes are reported, one after the other. The document itself is still
                 // valid and adds nothing.
                 f.utf8->setTextMIMEMediaType(L"text/xml");
                 f.utf8->setTextBasedMetadataPayloadSchemeID(TEXT_BASED_DM_SCHEME);
             },
             {"incorrect TextBasedObject.TextMIMEMediaType",
              "incorrect TextBasedObject.TextBasedMetadataPayloadSchemeID"}},
            {"no text-based framework, no segments",
             [](AS11Fixture& f) {
                 // Empties both descriptive tracks. The segmentation finding is reported ahead of
                 // the one for the text-based framework.
                 f.frameworks->removeComponents();
                 f.parts->removeComponents();
             },
             {"missing AS11 segmentation frameworks", "missing TextBasedDMFramework"}},
            {"AFD present, HD picture with 4:4:4 8-bit sampling",
             [](AS11Fixture& f) {
                 // The value that the AVC family accepts is itself the mistake here. The height
                 // stays at 2160, so the width alone is reported for the picture size.
                 f.picture->setActiveFormatDescriptor(0x50);
                 f.picture->setDisplayWidth(1920);
                 f.picture->setComponentDepth(8);
                 f.picture->setHorizontalSubsampling(1);
             },
             {"display width must be 3840", "invalid CDCIPictureDescriptor.Subsampling",
              "invalid CDCIPictureDescriptor.ComponentDepth", "unexpected PictureDescriptor.ActiveFormatDescriptor"}},
        });

    // Schema findings carry the payload's line; the locator stack is balanced afterwards.
    AS11Fixture fixture(ESSENCE_FORMAT_FAMILY_AS11_X1);
    // Two independent mistakes: the wrong MIME type does not keep the document from being checked
    // against the schemas.
    fixture.utf8->setTextMIMEMediaType(L"text/xml");
    fixture.utf8->setUTF8TextData(wrongRoot);
    LocatedRecorder recorder;
    EXPECT_EQ(check(fixture.file(), ESSENCE_FORMAT_FAMILY_AS11_X1, recorder), 1);
    // The schema finding has another code and is filtered out; the next check counts it with the
    // rest.
    EXPECT_EQ(as11Findings(recorder), Findings{"incorrect TextBasedObject.TextMIMEMediaType"});
    // One MIME finding and one schema finding. As an ASSERT it also guards the back() call that
    // follows.
    ASSERT_EQ(recorder.texts(2).size(), 2u) << recorder.all();
    EXPECT_EQ(recorder.offsets.back(), 2) << recorder.all();
    EXPECT_EQ(recorder.depth, 0);
}

TEST(AS11Validator, ReadsLabelBatches)
{
    std::vector<unsigned char> const label(BLOCKS_FF_0_WIP.data(), BLOCKS_FF_0_WIP.data() + KLVKey::SIZE);
    // Appends the label to the given header as often as asked, each time followed by extra filler
    // bytes. The filler 0xEE makes a reader that skips too little return a label that differs from
    // the expected one. With an element length of 16 the extra bytes become trailing garbage.
    auto const batch = [&](std::vector<unsigned char> header, int elements, std::size_t extra) {
        for (int i = 0; i < elements; ++i) {
            header.insert(header.end(), label.begin(), label.end());
            header.insert(header.end(), extra, 0xEE);
        }
        return header;
    };
    struct Row {
        char const* name;
        std::vector<unsigned char> value;
        std::size_t labels;   // when it reads
        char const* failure;  // otherwise
    };
    // An element is a label of 16 bytes plus what its length adds: length 20 skips 20 - 16 = 4
    // bytes. Length 15 cannot hold a label, one byte left over fails the same assertion, and seven
    // bytes cannot even fill the eight-byte header. The last row asks for a skip of 4294967295 -
    // 16 bytes, far past the end of the value.
    Row const rows[] = {
        {"two labels", batch({0, 0, 0, 2, 0, 0, 0, 16}, 2, 0), 2, nullptr},
        {"element length 20 skips four bytes", batch({0, 0, 0, 2, 0, 0, 0, 20}, 2, 4), 2, nullptr},
        {"empty batch", {0, 0, 0, 0, 0, 0, 0, 16}, 0, nullptr},
        {"element length 15", batch({0, 0, 0, 1, 0, 0, 0, 15}, 1, 0), 0, "assertion failure: valid external length"},
        {"trailing bytes", batch({0, 0, 0, 1, 0, 0, 0, 16}, 1, 1), 0, "assertion failure: valid external length"},
        {"seven bytes", {0, 0, 0, 0, 0, 0, 0}, 0, "assertion failure: successful get()"},
        {"2^32-1 labels announced in eight bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 16}, 0,
         "assertion failure: successful read()"},
        {"element skip past the end", batch({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, 1, 0), 0,
         "assertion failure: successful seekg()"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts with a label that occurs in none of the batches, so the checks fail if the reader
        // appends to the vector instead of replacing its contents; the empty batch must leave it
        // empty.
        std::vector<KLVKey> labels{BLOCKS_FF_1_WIP};
        try {
            readLabelBatch(row.value, labels);
            // Reached when nothing was thrown, so a row that names a failure fails here.
            EXPECT_EQ(row.failure, nullptr);
            EXPECT_EQ(labels.size(), row.labels);
            for (KLVKey const& read : labels)
                EXPECT_EQ(read, BLOCKS_FF_0_WIP);
        } catch (util::assertion_failure const& failure) {
            // An exception in a row that should read is shown with its text and ends the test.
            ASSERT_NE(row.failure, nullptr) << failure.what();
            EXPECT_STREQ(failure.what(), row.failure);
        }
    }
}

TEST(AS11Validator, ChecksTheVUIFlagsOfX1AccessUnitsOnce)
{
    // Meets all the rules: colour description, timing with a fixed frame rate, and the full-range
    // flag left unset. The sets below are copies that change one flag each.
    AVCSequenceParameterSet good;
    good.vui_parameters_present_flag = true;
    good.vui.video_signal_type_present_flag = true;
    good.vui.colour_description_present_flag = true;
    good.vui.timing_info_present_flag = true;
    good.vui.fixed_frame_rate_flag = true;
    AVCSequenceParameterSet noTiming = good;
    // fixed_frame_rate_flag stays true but does not count without timing information, so the
    // finding is about the frame rate.
    noTiming.vui.timing_info_present_flag = false;
    AVCSequenceParameterSet fullRange = good;
    fullRange.vui.video_full_range_flag = true;
    // Has no VUI at all and therefore breaks the colour and the frame-rate rule together.
    AVCSequenceParameterSet noVui;

    for (int family : {ESSENCE_FORMAT_FAMILY_AS11_X1, ESSENCE_FORMAT_FAMILY_AS11_AVC}) {
        SCOPED_TRACE(family);
        CountingMetadataHandler next;
        AS11Validator validator(next, family);
        ReportRecorder recorder;
        validator.setErrorHandler(&recorder);
        std::vector<std::size_t> counts;
        // The third unit lacks timing, the fifth holds no parameter set.
        std::vector<AVCSequenceParameterSet const*> const units = {&good,   &good,      &noTiming, &noTiming,
                                                                   nullptr, &fullRange, &noVui};
        for (AVCSequenceParameterSet const* sps : units) {
            AVCAccessUnit unit;
            unit.sps = sps;
            // The unit refers to the parameter set by pointer; a null pointer stands for an access
            // unit without one and must be tolerated.
            validator.accessUnit(false, {}, {}, 0, unit, {});
            // Running totals, so that a rise shows which unit caused a report.
            counts.push_back(recorder.reports.size());
        }
        if (family == ESSENCE_FORMAT_FAMILY_AS11_AVC) {
            EXPECT_TRUE(recorder.reports.empty());
            continue;
        }
        // Unit 3 brings the frame-rate finding, and unit 4 repeats the defect without a new
        // report. Unit 5 has no set to check. Unit 6 adds the full-range finding. Unit 7 lacks
        // frame rate and colour, but the frame rate was reported before, so the total rises by
        // one, to 3.
        EXPECT_EQ(counts, (std::vector<std::size_t>{0, 0, 1, 1, 1, 2, 3})) << recorder.all();
        EXPECT_EQ(recorder.texts(2), (std::vector<std::string>{"fixed_frame_rate_flag is missing or not set",
                                                               "video_full_range_flag is missing or set",
                                                               "colour_description_present_flag is missing or not set"}));
    }
}

TEST(AS11Validator, ModelsThatEndTheCheck)
{
    // Not a Preface first: forwarded, nothing reported.
    CountingMetadataHandler next;
    AS11Validator validator(next, ESSENCE_FORMAT_FAMILY_AS11_AVC);
    ReportRecorder recorder;
    validator.setErrorHandler(&recorder);
    // Neither a list that starts with another object nor an empty list is an error: both are
    // passed on, which makes two models.
    validator.model({std::make_shared<ContentStorage>()});
    validator.model({});
    EXPECT_EQ(next.models, 2);
    EXPECT_TRUE(recorder.reports.empty());

    // No timecode track: the scan's findings, then the timecode base's assertion.
    AS11Fixture fixture(ESSENCE_FORMAT_FAMILY_AS11_AVC);
    // Drops the timecode track with all the others; the two descriptive tracks added next are then
    // the whole package.
    fixture.material->removeTracks();
    // The filler gets no duration, which the scan over the descriptive tracks reports.
    fixture.addTrack(DESCRIPTIVE_METADATA_DATA_DEFINITION)->addComponent(fixture.make<Filler>());
    fixture.frameworks = fixture.addTrack(DESCRIPTIVE_METADATA_DATA_DEFINITION);
    // The same core framework in two segments counts as two frameworks.
    fixture.addFramework(fixture.frameworks, fixture.core);
    fixture.addFramework(fixture.frameworks, fixture.core);
    try {
        // Goes straight to the validator without coding a file, so the graph is seen exactly as
        // built.
        validator.model(fixture.objects);
        ADD_FAILURE() << "no assertion";
    } catch (util::assertion_failure const& failure) {
        // Without a timecode track there is no edit rate to take the timecode base from, and the
        // zero denominator raises the assertion.
        EXPECT_STREQ(failure.what(), "assertion failure: non-zero edit rate denominator");
    }
    // The scan reports as it goes, so its findings are already recorded when the assertion is
    // thrown.
    EXPECT_EQ(recorder.texts(2), (std::vector<std::string>{"filler segment doesn't have duration",
                                                           "multiple AS11 core frameworks found"}));
}

// A handler that ends the check at a fatal error leaves the locator stack as it found it.
TEST(AS11Validator, PayloadThatIsNoXmlPopsTheLocatorWhenTheHandlerThrows)
{
    class ThrowingRecorder : public LocatedRecorder {
    public:
        void fatalError(util::uuid const& code, std::string const& text) override
        {
            // Records before throwing, so that the report can still be counted after the check has
            // ended.
            LocatedRecorder::fatalError(code, text);
            throw std::runtime_error("check ended");
        }
    };
    AS11Fixture fixture(ESSENCE_FORMAT_FAMILY_AS11_X1);
    // Not well-formed XML, which raises a fatal error while the payload's locator is pushed.
    fixture.utf8->setUTF8TextData("<unclosed");
    ThrowingRecorder recorder;
    EXPECT_THROW(static_cast<void>(check(fixture.file(), ESSENCE_FORMAT_FAMILY_AS11_X1, recorder)),
                 std::runtime_error);
    EXPECT_EQ(recorder.texts(3).size(), 1u) << recorder.all();
    // The pop has to happen while the exception unwinds; code placed after the parse would never
    // be reached.
    EXPECT_EQ(recorder.depth, 0);
}

// A batch announcing 2^32-1 labels in eight bytes ends the check before any label is held.
TEST(AS11Validator, HostileLabelCount)
{
    {
        AS11Fixture fixture(ESSENCE_FORMAT_FAMILY_AS11_X1);
        // The header promises 4294967295 labels of 16 bytes, about 69 GB, and nothing follows.
        // Reading the first label fails, so memory must not be reserved from the count beforehand.
        fixture.preface->setDarkProperty(PREFACE__SPECIFICATION_IDENTIFIERS, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 16});
        LocatedRecorder recorder;
        try {
            static_cast<void>(check(fixture.file(), ESSENCE_FORMAT_FAMILY_AS11_X1, recorder));
            ADD_FAILURE() << "no assertion";
        } catch (util::assertion_failure const& failure) {
            EXPECT_STREQ(failure.what(), "assertion failure: successful read()");
        }
    }

}

// A DM track of 100,000 segmentation parts is one pass over its components.
TEST(AS11Validator, HostileSegmentCount)
{
    {
        AS11Fixture fixture(ESSENCE_FORMAT_FAMILY_AS11_AVC);
        // One framework shared by all the segments. The objects are made without the fixture's
        // list, since the model is handed over directly and never coded.
        auto const part = std::make_shared<AS11SegmentationFramework>();
        part->setPartNumber(1);
        part->setPartTotal(1);
        for (int i = 0; i < 100000; ++i) {
            auto segment = std::make_shared<DMSegment>();
            segment->setDMFramework(part);
            segment->setDuration(1);
            fixture.parts->addComponent(segment);
        }
        // The property has 16 bits and cannot hold 100002 parts (100000 plus the fixture's two):
        // 100002 - 65536 = 34466 is stored. The expected finding shows that the validator's own
        // count does not wrap to the same value.
        fixture.ukdpp->setTotalNumberOfParts(100002 % 65536);
        // 50 + 30 + 100000 segments of one frame each, so the duration rule is met and gives no
        // finding.
        fixture.ukdpp->setTotalProgrammeDuration(100080);
        CountingMetadataHandler next;
        AS11Validator validator(next, ESSENCE_FORMAT_FAMILY_AS11_AVC);
        ReportRecorder recorder;
        validator.setErrorHandler(&recorder);
        validator.model(fixture.objects);
        EXPECT_EQ(recorder.texts(2), (std::vector<std::string>{
                                         "AS11UKDPPFramework.TotalNumberOfParts doesn't match the number of segments"}))
            << recorder.all();
    }

}

// Cut and flipped files of both families end in findings or an exception.
TEST(AS11Validator, HostileDamagedFiles)
{
    for (int family : {ESSENCE_FORMAT_FAMILY_AS11_AVC, ESSENCE_FORMAT_FAMILY_AS11_X1}) {
        std::string const file = AS11Fixture(family).file();
        // Damages every 89th byte position to keep the number of runs bounded; position 0 includes
        // the empty file.
        for (std::size_t at = 0; at < file.size(); at += 89) {
            for (bool cut : {true, false}) {
                std::string damaged = file;
                if (cut)
                    damaged.resize(at);
                else
                    damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
                LocatedRecorder recorder;
                try {
                    // Findings are not compared, as either outcome is allowed. An exception not
                    // derived from std::exception would escape and fail the test.
                    static_cast<void>(check(damaged, family, recorder));
                } catch (std::exception const&) {
                }
                // Checked after both outcomes: a balanced locator stack is the one thing demanded
                // of each damaged file.
                EXPECT_EQ(recorder.depth, 0);
            }
        }
    }
}
