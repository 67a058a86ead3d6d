// Tests of the MXF metadata validator: repeats through the reader, set order, Preface KAG, UMIDs,
// timecode track duration and start, dark metadata, hostile input.
#include "mxf/MXFMetadataValidator.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf_testing/MXFFixture.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/MetadataModel.h>
#include <nalo/NALOOverridableLocator.h>
#include <nalo/NALOReaderImpl.h>
#include <util/assertion.h>

#include <klvmxf/labels/MXFMPEGKeys.h>
#include "mxf/constants/TamoErrorCodes.h"
#include <klvmxf/labels/TextBasedMetadataKeys.h>
#include "mxf/constants/ValidatorErrorCodes.h"
#include "../../essence/tests/VirtualSlots.h"

namespace {

// One report as it arrived. The position is taken at the moment of the report and is -1 when the
// recorder has no locator.
struct Finding {
    std::string level;
    util::uuid code;
    std::string text;
    std::streamoff position;
};

// Keeps reports in arrival order, which the tests compare exactly. The three severities differ
// here just in the level string; no severity throws or stops the caller, so a test sees what is
// reported after an error too.
class RecordingErrorHandler : public ErrorHandler {
public:
    explicit RecordingErrorHandler(std::shared_ptr<NALOOverridableLocator> locator = nullptr)
        : locator_(std::move(locator))
    {
    }
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override { add("warning", code, text); }
    void error(util::uuid const& code, std::string const& text) override { add("error", code, text); }
    void fatalError(util::uuid const& code, std::string const& text) override { add("fatal", code, text); }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (Finding const& finding : findings)
            result.push_back(finding.text);
        return result;
    }

    std::vector<Finding> findings;

private:
    void add(char const* level, util::uuid const& code, std::string const& text)
    {
        // The locator has to be read now and not when a test looks at the finding: the tests also
        // require that its override is gone once the validator returns, and by then the position
        // would be a different one.
        findings.push_back({level, code, text, locator_ ? std::streamoff(locator_->streampos()) : -1});
    }
    std::shared_ptr<NALOOverridableLocator> locator_;
};

// End of the chain. It counts events so that tests can prove the validator passes them on even
// when it has reported something about them.
class NullMetadataHandler : public NALOMetadataHandler {
public:
    void startMetadata() override { ++starts; }
    void endMetadata() override {}
    void model(std::vector<std::shared_ptr<MetadataRoot>> const&) override { ++models; }
    void xmlMetadata(unsigned char const*, unsigned long) override { ++xmlItems; }
    int starts = 0;
    int models = 0;
    int xmlItems = 0;
};

// A validator with its neighbours; the BER length form byte is the test's.
struct Chain {
    // The validator is given references to `next` and `nextStructure` and the address of
    // `berLengthForm`. Members are built in declaration order, so all of these, and the locator
    // that `errors` copies, exist before the validator does.
    explicit Chain(int family = 0, unsigned char form = 0x83)
        : berLengthForm(form),
          locator(std::make_shared<NALOOverridableLocator>()),
          errors(locator),
          validator(next, nextStructure, &berLengthForm, createNALODefaultMetadataFactory(), family)
    {
        validator.setErrorHandler(&errors);
        // Recorder and validator share one locator, so a position the validator sets for a finding
        // is the position recorded with it.
        validator.setLocator(locator);
    }

    // Opens a header partition with the two values the KAG tests vary. The other fields of the
    // partition value keep their defaults.
    void partition(std::uint32_t kagSize, std::uint64_t thisPartition)
    {
        MXFPartitionValue value;
        value.kagSize = kagSize;
        value.thisPartition = thisPartition;
        validator.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, 0);
    }

    // Keep this order: moving `validator` above its neighbours would hand it members not yet
    // constructed, and moving `errors` above `locator` would copy a pointer that does not exist
    // yet.
    unsigned char berLengthForm;
    std::shared_ptr<NALOOverridableLocator> locator;
    RecordingErrorHandler errors;
    NullMetadataHandler next;
    DullMXFStructureHandler nextStructure;
    MXFMetadataValidator validator;
};

// Makes an object whose instance UID is told apart by its last byte. Within one model each object
// needs its own number, or two objects would share an identity.
template <typename T>
std::shared_ptr<T> make(unsigned char n)
{
    auto object = std::make_shared<T>();
    MXFUID uid;
    uid.bytes[15] = n;
    object->setInstanceUID(uid);
    return object;
}

// A basic UMID of the maker's recorders: label, material type 0x0D, length 0x13, instance 0.
UMID goodUMID()
{
    UMID uid;
    uid.bytes = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x20, 0x13, 0x00, 0x00, 0x00};
    // 16 bytes are given and 16 filler bytes follow, 32 in all. Counted from 0, the material type
    // is octet 10, the length octet 12 and the instance number octets 13 to 15; UMIDTable
    // overwrites single octets by these indexes.
    uid.bytes.resize(32, 0x42);
    return uid;
}

// Filled by brace lists in the tables, so the field order matters: {{25, 1}, 49, 0, false} is 25
// fps, 49 frames, start at frame 0, no drop frame.
struct TimecodeTrack {
    MXFRational editRate;
    std::int64_t duration;
    std::int64_t startTimecode;
    bool dropFrame;
};

// Preface -> storage -> material package (timecode track) and source package (picture descriptor).
std::shared_ptr<Preface> makeModel(KLVKey const& container, TimecodeTrack const& track,
                                   KLVKey const& coding = KLVKey())
{
    auto preface = make<Preface>(1);
    // With 0x0102 the Preface is exempt from the KAG check (see PrefaceKAGTable), so tests can
    // pass this model on without a partition or stream positions and get no alignment finding.
    preface->setVersion(0x0102);
    preface->setEssenceContainers({container});
    auto storage = make<ContentStorage>(2);
    preface->setContentStorage(storage);

    auto material = make<MaterialPackage>(3);
    // Both packages get a valid UMID, so a test of something else sees no UMID findings mixed into
    // its expected texts.
    material->setPackageUID(goodUMID());
    auto timeline = make<TimelineTrack>(4);
    timeline->setEditRate(track.editRate);
    auto sequence = make<Sequence>(5);
    sequence->setDataDefinition(TIMECODE12M_DATA_DEFINITION);
    // The duration goes on the Sequence; the TimecodeComponent below gets a start but no duration
    // of its own. The duration rows therefore test the value of the Sequence.
    sequence->setDuration(track.duration);
    auto timecode = make<TimecodeComponent>(6);
    timecode->setDataDefinition(TIMECODE12M_DATA_DEFINITION);
    timecode->setStartTimecode(track.startTimecode);
    timecode->setDropFrame(track.dropFrame);
    sequence->addComponent(timecode);
    timeline->setSegment(sequence);
    material->addTrack(timeline);
    storage->addPackage(material);

    auto source = make<SourcePackage>(7);
    source->setPackageUID(goodUMID());
    auto descriptor = make<CDCIPictureDescriptor>(8);
    // A default key means the descriptor has no picture coding set at all, which is the case for
    // the rows with an empty coding.
    if (coding != KLVKey())
        descriptor->setPictureEssenceCoding(coding);
    source->setDescriptor(descriptor);
    // Added after the material package, so storage index 0 is the material package and index 1 the
    // source package. UMIDTable addresses the material package by that index.
    storage->addPackage(source);
    return preface;
}

std::vector<std::shared_ptr<MetadataRoot>> roots(std::shared_ptr<MetadataRoot> root) { return {std::move(root)}; }

// ---- Through the reader ----

std::vector<unsigned char> bytesOf(MXFUID const& uid) { return {uid.bytes.begin(), uid.bytes.end()}; }

// The smallest header metadata the tests need: one Preface with its instance UID and version. The
// UID is the same in every call, so header and footer carry two instances of one object and the
// validator can compare them.
klvmxf_testing::MXFFixtureHeaderMetadata prefaceOnly(std::uint16_t version)
{
    MXFUID uid;
    uid.bytes[15] = 1;
    MXFPrimedSet preface;
    preface.key = PREFACE;
    preface.items = {{INTERCHANGE_OBJECT__INSTANCE_UID, bytesOf(uid)},
                     {PREFACE__VERSION, klvmxf_testing::bigEndian<std::uint16_t>(version)}};
    klvmxf_testing::MXFFixtureHeaderMetadata metadata;
    metadata.sets = {preface};
    return metadata;
}

// Header and footer partitions, each with a header metadata holding a Preface of that version.
std::string twoInstances(std::uint16_t headerVersion, std::uint16_t footerVersion, std::uint32_t kag = 1)
{
    klvmxf_testing::MXFFixture fixture;
    klvmxf_testing::MXFFixturePartition header;
    header.key = CLOSED_COMPLETE_HEADER_PARTITION;
    // The default KAG of 1 puts every position on the grid, so callers that do not care about
    // alignment get no finding from it.
    header.value = klvmxf_testing::fixturePartitionValue(kag, 0, 0);
    header.metadata = prefaceOnly(headerVersion);
    klvmxf_testing::MXFFixturePartition footer;
    footer.key = COMPLETE_FOOTER_PARTITION;
    footer.value = klvmxf_testing::fixturePartitionValue(kag, 0, 0);
    footer.metadata = prefaceOnly(footerVersion);
    fixture.partitions = {header, footer};
    return klvmxf_testing::buildMXFFixture(fixture);
}

// Reads the bytes with the validator installed as the run installs it; "" or the exception's text.
std::string readThrough(std::string const& file, Chain& chain)
{
    auto reader = createNALOReader(std::make_shared<std::istringstream>(file), NALOValidationMode::DEFAULT);
    // The validator is a member of the chain, so the shared pointer gets a deleter that does
    // nothing; the default one would delete memory it does not own. The reader is local and goes
    // away before the chain of the caller.
    std::shared_ptr<MXFMetadataValidator> validator(&chain.validator, [](MXFMetadataValidator*) {});
    reader->setStructureHandler(validator);
    reader->setMetadataHandler(validator);
    // The factory must come from the validator. SetOrderTable shows that sets parsed through it
    // are what the set order check works on; with a plain factory the reader would bypass that.
    reader->setMetadataFactory(chain.validator.getMetadataFactory());
    try {
        reader->read();
    } catch (std::exception const& failure) {
        // A reader failure becomes text, so damaged input can be run without ending the test. An
        // exception not derived from std::exception still escapes and fails it.
        return failure.what();
    }
    return "";
}

TEST(MXFMetadataValidator, AnotherPrefaceVersionInTheSecondInstanceGivesOneError)
{
    Chain chain;
    // An empty result means the inconsistency was reported as a finding and did not stop the read.
    // The footer version 0x0103 is subject to the KAG check, but KAG 1 cannot fail it, so one
    // finding is left.
    EXPECT_EQ(readThrough(twoInstances(0x0102, 0x0103), chain), "");
    EXPECT_EQ(chain.next.models, 2);
    ASSERT_EQ(chain.errors.findings.size(), 1u) << chain.errors.findings.front().text;
    EXPECT_EQ(chain.errors.findings[0].level, "error");
    EXPECT_EQ(chain.errors.findings[0].code, E_MXFVALIDATOR_INCONSISTENT_REPEAT);
    EXPECT_EQ(chain.errors.findings[0].text, "Preface.Version inconsistent with previous instance");
    EXPECT_FALSE(chain.locator->isOverride());
}

TEST(MXFMetadataValidator, RepeatedIdenticalInstancesAndAlignedPrefaceGiveNothing)
{
    // The fixture writer puts the Preface on the KAG grid; the sets use four-byte lengths.
    Chain chain(0, 0x83);
    // Version 0x0103 and KAG 512 are both needed here: with 0x0102 or KAG 1 the alignment check
    // could not fail, and an empty list would prove nothing.
    EXPECT_EQ(readThrough(twoInstances(0x0103, 0x0103, 512), chain), "");
    EXPECT_TRUE(chain.errors.findings.empty()) << chain.errors.findings.front().text;

    // The check did run: taken as three-byte lengths, both Prefaces are one byte off the grid.
    Chain shortForm(0, 0x82);
    // With the key at 512 the value starts at 512 + 16 + 4 = 532. Taking off 3 length bytes in
    // place of 4 gives 532 - 3 - 16 = 513, which is off the grid. Header and footer each give the
    // finding once.
    EXPECT_EQ(readThrough(twoInstances(0x0103, 0x0103, 512), shortForm), "");
    EXPECT_EQ(shortForm.errors.texts(),
              (std::vector<std::string>{"preface is not KAG aligned", "preface is not KAG aligned"}));
}

TEST(MXFMetadataValidator, DamagedFilesEndWithoutCrash)
{
    // The versions differ on purpose, so a file that is still readable enough also runs through
    // the code that reports an inconsistent repeat.
    std::string const file = twoInstances(0x0102, 0x0103);
    // Cut at every 7th byte and with flipped bytes: findings or the reader's exception, nothing worse.
    for (std::size_t size = 0; size < file.size(); size += 7) {
        // A new chain for each cut, so that no instance remembered from a longer or shorter file
        // can influence the next. Size 0 covers the empty file.
        Chain chain;
        (void)readThrough(file.substr(0, size), chain);
        // Holds also when the read ended in an exception: an override left behind would give later
        // findings a stale position.
        EXPECT_FALSE(chain.locator->isOverride());
    }
    for (std::size_t at = 0; at < file.size(); at += 5) {
        std::string damaged = file;
        // XOR with a non-zero value changes the byte whatever it was, so each round tests a really
        // damaged file.
        damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
        Chain chain;
        (void)readThrough(damaged, chain);
    }
}

// ---- Set order ----

TEST(MXFMetadataValidator, SetOrderTable)
{
    KLVKey const other = IDENTIFICATION;
    // Byte 7, counted from 0, is the version byte of the key. The rows below show that it is
    // ignored when a framework is recognised but has to match for the UTF-8 set, while byte 5 of
    // the UTF-8 set may also be 0x13.
    KLVKey frameworkV2 = TEXT_BASED_DM_FRAMEWORK;
    frameworkV2[7] = 0x02;
    KLVKey utf8V2 = UTF8_TEXT_BASED_SET;
    utf8V2[7] = 0x02;
    KLVKey utf8Coding13 = UTF8_TEXT_BASED_SET;
    utf8Coding13[5] = 0x13;
    struct Set {
        KLVKey key;
        std::int64_t position;
    };
    struct Row {
        char const* name;
        int family;
        std::vector<Set> sets;
        bool finding;
    };
    // The rule behind the rows: if there is a framework, the last two sets by position must be the
    // framework and then the UTF-8 set. Parsed as 20, 0, 10, the fourth row sorts to other,
    // framework, UTF-8 and passes. Without a framework nothing is required.
    Row const rows[] = {
        {"framework then UTF-8 set at the end", 0, {{other, 0}, {TEXT_BASED_DM_FRAMEWORK, 10}, {UTF8_TEXT_BASED_SET, 20}}, false},
        {"framework last", 0, {{other, 0}, {TEXT_BASED_DM_FRAMEWORK, 10}}, true},
        {"another set after them", 0, {{TEXT_BASED_DM_FRAMEWORK, 10}, {UTF8_TEXT_BASED_SET, 20}, {other, 30}}, true},
        {"ordered by position, not by parse order", 0, {{UTF8_TEXT_BASED_SET, 20}, {other, 0}, {TEXT_BASED_DM_FRAMEWORK, 10}}, false},
        {"framework key of version 2 counts", 0, {{frameworkV2, 10}}, true},
        {"UTF-8 set of version 2 does not match", 0, {{TEXT_BASED_DM_FRAMEWORK, 10}, {utf8V2, 20}}, true},
        {"UTF-8 set coded 0x13 matches", 0, {{TEXT_BASED_DM_FRAMEWORK, 10}, {utf8Coding13, 20}}, false},
        {"no framework", 0, {{other, 0}, {UTF8_TEXT_BASED_SET, 5}}, false},
        {"AS11-X1 is never checked", 12, {{TEXT_BASED_DM_FRAMEWORK, 10}}, false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Chain chain(row.family);
        chain.validator.startMetadata();
        auto factory = chain.validator.getMetadataFactory();
        for (Set const& set : row.sets) {
            // Key and start position are enough, as the check needs no items. The sets have to be
            // parsed before model is called, since the finding is expected by the time it returns.
            MXFPrimedSet primed;
            primed.key = set.key;
            primed.startPosition = set.position;
            (void)factory->parse(primed);
        }
        // The root is not a Preface, so none of the Preface checks add a text, and the finding
        // depends on the parsed sets alone.
        chain.validator.model(roots(make<Identification>(9)));
        std::vector<std::string> const expected =
            row.finding ? std::vector<std::string>{"Text-Based DM framework and UTF-8 text based set not at end of metadata"}
                        : std::vector<std::string>{};
        EXPECT_EQ(chain.errors.texts(), expected);
    }
}

// ---- Preface KAG ----

TEST(MXFMetadataValidator, PrefaceKAGTable)
{
    // `valueStart` is where the value of the set begins, after key and length. The check has to
    // work back from it to the start of the key.
    struct Row {
        char const* name;
        std::uint16_t version;
        std::int64_t valueStart;
        unsigned char form;
        std::uint32_t kag;
        std::uint64_t runIn;
        bool finding;
    };
    // The key start is valueStart - run-in - length bytes - 16, and its remainder by the KAG must
    // be 0. Form 0x83 takes 4 length bytes, 0x01 takes 1. So 533 - 4 - 16 = 513 leaves 1 and
    // fails, 529 - 1 - 16 = 512 passes, and 632 - 100 - 4 - 16 = 512 passes.
    Row const rows[] = {
        {"aligned: 532 - 4 - 16 = 512", 0x0103, 532, 0x83, 512, 0, false},
        {"one byte off", 0x0103, 533, 0x83, 512, 0, true},
        {"version 1.2 is not checked", 0x0102, 533, 0x83, 512, 0, false},
        {"short form", 0x0103, 529, 0x01, 512, 0, false},
        {"KAG 1", 0x0103, 533, 0x83, 1, 0, false},
        {"run-in counted out", 0x0103, 532 + 100, 0x83, 512, 100, false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Chain chain(0, row.form);
        // The run-in is announced before the stream starts, and not at all when there is none.
        if (row.runIn != 0)
            chain.validator.runIn(row.runIn);
        chain.validator.startStream();
        chain.partition(row.kag, 0);
        auto preface = make<Preface>(1);
        preface->setVersion(row.version);
        // Start and end are set apart by 90 so that the position of the finding shows which of the
        // two was used.
        preface->setStartStreampos(row.valueStart);
        preface->setEndStreampos(row.valueStart + 90);
        chain.validator.model(roots(preface));
        if (row.finding) {
            ASSERT_EQ(chain.errors.findings.size(), 1u);
            EXPECT_EQ(chain.errors.findings[0].text, "preface is not KAG aligned");
            EXPECT_EQ(chain.errors.findings[0].level, "error");
            EXPECT_EQ(chain.errors.findings[0].code, E_MXFVALIDATOR_KAG_PREFACE);
            EXPECT_EQ(chain.errors.findings[0].position, row.valueStart + 90); // the set's end
        } else {
            EXPECT_TRUE(chain.errors.findings.empty());
        }
        EXPECT_FALSE(chain.locator->isOverride());
    }
}

TEST(MXFMetadataValidator, InvalidBERLengthFormEndsTheCheckAndReleasesTheLocator)
{
    // None of these gives a usable length size: 0x80 has the long form bit but no count of length
    // bytes, and 0x00 and 0x02 are neither 0x01 nor a long form.
    for (unsigned char const form : {0x00, 0x02, 0x80}) {
        SCOPED_TRACE(int(form));
        Chain chain(0, form);
        chain.validator.startStream();
        chain.partition(512, 0);
        auto preface = make<Preface>(1);
        // The version and the KAG of 512 make the check reach the length form; an exempt Preface
        // would not show whether a bad form is caught.
        preface->setVersion(0x0103);
        preface->setStartStreampos(532);
        preface->setEndStreampos(600);
        // The assertion leaves model as an exception, so the override has to be released during
        // unwinding, not by a statement at the end of the check.
        EXPECT_THROW(chain.validator.model(roots(preface)), util::assertion_failure);
        EXPECT_FALSE(chain.locator->isOverride());
    }
}

// ---- UMIDs ----

TEST(MXFMetadataValidator, UMIDTable)
{
    // One octet is overwritten in the UMIDs of both packages. The good row writes 0x13 over 0x13
    // and so leaves them unchanged.
    struct Row {
        char const* name;
        std::size_t octet;
        unsigned char value;
        std::vector<std::string> expected;
    };
    // Source texts come before material texts although the material package is first in storage.
    // Length 0x13 is 19 octets after octet 12, 13 + 19 = 32 in all; 0x33 announces 51 and does not
    // fit a basic UMID. A non-zero instance number is reported for the material package and
    // accepted in the source package.
    Row const rows[] = {
        {"good basic UMID", 12, 0x13, {}},
        {"extended length in a basic UMID", 12, 0x33, {"invalid source UMID", "invalid material UMID"}},
        {"material type 0x01", 10, 0x01,
         {"unexpected source UMID material type", "unexpected material UMID material type"}},
        {"bad label", 3, 0x00, {"invalid source UMID", "invalid material UMID"}},
        {"instance number", 15, 0x01, {"non-zero material UMID instance number"}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Chain chain;
        // No essence container is named, so the duration checks stay out of the result, as in the
        // "other essence" row of the duration table.
        auto preface = makeModel(KLVKey(), {{25, 1}, 100, 0, false});
        auto storage = preface->getContentStorage();
        for (std::size_t i = 0; i < storage->getPackageCount(); ++i) {
            UMID uid = goodUMID();
            uid.bytes[row.octet] = row.value;
            storage->getPackageAt(i)->setPackageUID(uid);
        }
        chain.validator.model(roots(preface));
        EXPECT_EQ(chain.errors.texts(), row.expected);
        for (Finding const& finding : chain.errors.findings)
            EXPECT_EQ(finding.code, E_TAMO_ITEM_VALUE);
    }

    // A UMID too short to hold its label is invalid, not a read past its end.
    Chain chain;
    auto preface = makeModel(KLVKey(), {{25, 1}, 100, 0, false});
    UMID shortUID;
    shortUID.bytes = {0x06, 0x0A};
    // Just the material package is changed, so no source texts appear. Octet 10 does not exist in
    // two bytes, which is why the material type is reported as well, unlike in the bad label row.
    preface->getContentStorage()->getPackageAt(0)->setPackageUID(shortUID);
    chain.validator.model(roots(preface));
    EXPECT_EQ(chain.errors.texts(),
              (std::vector<std::string>{"invalid material UMID", "unexpected material UMID material type"}));
}

// ---- Timecode track duration and start ----

TEST(MXFMetadataValidator, DurationAndStartTimecodeTable)
{
    KLVKey const studio = MPEG4_SIMPLE_STUDIO_PROFILE_L1;
    struct Row {
        char const* name;
        KLVKey container;
        KLVKey coding;
        TimecodeTrack track;
        std::vector<std::string> expected;
    };
    // At 25 fps the limits are 2 x 25 = 50 frames and 6 x 3600 x 25 = 540000, both allowed. At
    // 23.98 the duration and the start frames must divide by 4: 1441 leaves 1. At 50 and 59.94 the
    // start must be even. At 15 fps 31 frames pass the minimum of 30, so the missing timecode base
    // is the one finding. A start of -1 is odd and must be reported too.
    Row const rows[] = {
        {"AVC 25: 49 frames", AVC_NAL_FRAME_WRAP, {}, {{25, 1}, 49, 0, false}, {"duration is less than 2 seconds"}},
        {"AVC 25: 50 frames", AVC_NAL_FRAME_WRAP, {}, {{25, 1}, 50, 0, false}, {}},
        {"AVC 25: 540001 frames", AVC_NAL_FRAME_WRAP, {}, {{25, 1}, 540001, 0, false}, {"duration is more than 6 hours"}},
        {"AVC 23.98: 1441 frames", AVC_NAL_FRAME_WRAP, {}, {{24000, 1001}, 1441, 0, false},
         {"duration is not a multiple of 4"}},
        {"AVC 23.98: start frames 2", AVC_NAL_FRAME_WRAP, {}, {{24000, 1001}, 1440, 2, false},
         {"frames in start timecode is not a multiple of 4"}},
        {"AVC 50: start on the second field", AVC_NAL_FRAME_WRAP, {}, {{50, 1}, 1000, 1, false},
         {"field in start timecode is not 0"}},
        {"AVC 59.94 drop frame: start on a frame", AVC_NAL_FRAME_WRAP, {}, {{60000, 1001}, 1200, 2, true}, {}},
        {"AVC 25 drop frame: duration only", AVC_NAL_FRAME_WRAP, {}, {{25, 1}, 49, 1, true},
         {"duration is less than 2 seconds"}},
        {"MPEG long GOP", MPEG_ES_FRAME_WRAP, {}, {{25, 1}, 49, 0, false}, {"duration is less than 2 seconds"}},
        {"MPEG-4 studio profile", MPEG_ES_FRAME_WRAP, studio, {{25, 1}, 49, 0, false}, {}},
        {"other essence", KLVKey(), {}, {{25, 1}, 49, 0, false}, {}},
        {"15 fps: finding, then on", AVC_NAL_FRAME_WRAP, {}, {{15, 1}, 31, 0, false},
         {"start timecode not checked: edit rate 15/1 has no timecode base"}},
        {"negative start timecode", AVC_NAL_FRAME_WRAP, {}, {{50, 1}, 1000, -1, false},
         {"field in start timecode is not 0"}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Chain chain;
        // A model can be checked on its own, without startMetadata or a partition, because none of
        // the checks behind these rows needs the stream.
        chain.validator.model(roots(makeModel(row.container, row.track, row.coding)));
        EXPECT_EQ(chain.errors.texts(), row.expected);
        for (Finding const& finding : chain.errors.findings) {
            EXPECT_EQ(finding.code, E_MXFVALIDATOR_INVALID_DURATION);
            EXPECT_EQ(finding.level, "warning");
        }
        EXPECT_FALSE(chain.locator->isOverride());
    }
}

TEST(MXFMetadataValidator, EmptyDarkMetadata)
{
    Chain chain;
    unsigned char const byte = '<';
    // A single '<' is not well-formed XML, yet gives no finding: the content is not judged, just
    // whether there is any.
    chain.validator.xmlMetadata(&byte, 1);
    EXPECT_TRUE(chain.errors.findings.empty());
    // The pointer is still valid here, so it is the length of 0 that counts as empty.
    chain.validator.xmlMetadata(&byte, 0);
    EXPECT_EQ(chain.errors.texts(), std::vector<std::string>{"empty Dark NRT metadata"});
    EXPECT_EQ(chain.errors.findings[0].code, E_TAMO_ITEM_VALUE);
    EXPECT_EQ(chain.next.xmlItems, 2);
}

TEST(MXFMetadataValidator, WithoutErrorHandlerNothingIsReportedAndEventsPassOn)
{
    NullMetadataHandler next;
    DullMXFStructureHandler structure;
    unsigned char form = 0x83;
    // Neither an error handler nor a locator is set, so the checks must cope with both being
    // absent.
    MXFMetadataValidator validator(next, structure, &form, createNALODefaultMetadataFactory(), 0);
    validator.startMetadata();
    // One frame at 25 fps and the empty XML item below would both be reported if there were a
    // handler. The counts show that the events are still passed on.
    validator.model(roots(makeModel(AVC_NAL_FRAME_WRAP, {{25, 1}, 1, 0, false})));
    validator.xmlMetadata(nullptr, 0);
    EXPECT_EQ(next.starts, 1);
    EXPECT_EQ(next.models, 1);
    // Two calls must give the same factory, not a new one each time, or sets could be parsed
    // through a factory other than the one a caller already holds.
    EXPECT_EQ(validator.getMetadataFactory(), validator.getMetadataFactory());
}

} // namespace

// Pins the order of the virtual functions. Declaring a new one between them or reordering them
// moves the later slots, which breaks callers compiled against the old table.
TEST(MXFMetadataValidator, VirtualOperationsInTheirSlots)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "member pointers read as the x86-64 Itanium layout";
#else
    using V = MXFMetadataValidator;
    // The list is in slot order, 13 functions from slot 2 on. In the Itanium layout a virtual
    // destructor takes two entries, so a destructor declared first fills slots 0 and 1.
    expectSlotsFrom(2, {
        virtualSlotOf(&V::startMetadata), virtualSlotOf(&V::endMetadata), virtualSlotOf(&V::model),
        virtualSlotOf(&V::xmlMetadata), virtualSlotOf(&V::setErrorHandler), virtualSlotOf(&V::getMetadataFactory),
        virtualSlotOf(&V::runIn), virtualSlotOf(&V::startStream), virtualSlotOf(&V::endStream),
        virtualSlotOf(&V::startPartition), virtualSlotOf(&V::endPartition), virtualSlotOf(&V::randomIndex),
        virtualSlotOf(&V::setLocator),
    });
#endif
}
