// Tests of the element-size validator: size lists per edit unit, the data item size rule and the length-form rule.
#include "essence/TotalElementSizeValidator.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFProResKeys.h>
#include <klvmxf/labels/TamoKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "TestHandlers.h"

namespace {

using essence_test::Finding;
using essence_test::RecordingChainEnd;
using essence_test::RecordingErrorHandler;
using Type = TotalElementSizeValidator::ElementType;

// In this key and the three after it the byte at index 12 is the item type: 0x15 picture, 0x16
// sound, 0x17 data and 0x07 the data item of a content package.
constexpr KLVKey PICTURE_KEY{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01};
constexpr KLVKey SOUND_KEY{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x16, 0x01, 0x03, 0x01};
constexpr KLVKey DATA_KEY{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x17, 0x01, 0x01, 0x01};
constexpr KLVKey CP_DATA_KEY{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x07, 0x01, 0x01, 0x01};
constexpr KLVKey CP_SYSTEM_KEY{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};
constexpr KLVKey PREFACE_SET_KEY{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x01, 0x01, 0x01, 0x2f, 0x00};
// Neither an essence element nor a system item, so the length-form rule treats it as an "other"
// key.
constexpr KLVKey OTHER_KEY{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0f, 0x0f, 0x0f, 0x0f, 0x00, 0x00, 0x00, 0x00};
constexpr unsigned long long KLV_OVERHEAD_4_BYTE = 20; // 16-byte key and 4-byte length field

const std::string DATA_ITEM_TEXT_TAIL = " bytes including fill items";

// Records each edit unit's list; optionally runs the base rule too.
class SizeProbe : public TotalElementSizeValidator {
public:
    struct Report {
        long long editUnit;
        SizeList sizes;
        bool partitionEnd;
        std::size_t eventsForwarded; // events the chain end had seen when the report came
    };

    // One chain end serves as all five handlers, so forwarded events of any kind land in a single
    // list. The null argument is the place where the KLV filter of a following validator would go.
    SizeProbe(RecordingChainEnd& end, bool runRule)
        : TotalElementSizeValidator(end, end, end, end, end, nullptr), end_(end), runRule_(runRule)
    {
    }

    std::vector<Report> reports;

protected:
    void editUnitSizes(long long editUnit, const SizeList& sizes, bool partitionEnd) override
    {
        // The event count is taken at the moment of the report, which lets a test tell whether an
        // event was forwarded before or after it.
        reports.push_back({editUnit, sizes, partitionEnd, end_.events.size()});
        if (runRule_)
            TotalElementSizeValidator::editUnitSizes(editUnit, sizes, partitionEnd);
    }

private:
    RecordingChainEnd& end_;
    bool runRule_;
};

struct Picture {
    // Container and coding together select the format; the Zorv pictures leave the coding empty
    // and are still recognised by their container.
    KLVKey container;
    KLVKey coding;
    MXFRational rate;
    std::uint32_t width;
    // As the descriptor holds it: with separate fields this is the height of one field, so 1080
    // interlaced lines are given as 540.
    std::uint32_t height;
    std::uint8_t frameLayout; // 0 full frame (progressive), 1 separate fields
};

// A Preface over one material track and a CDCI picture descriptor, enough for the master metadata.
std::shared_ptr<Preface> preface(const Picture& picture)
{
    auto root = std::make_shared<Preface>();
    auto storage = std::make_shared<ContentStorage>();
    auto material = std::make_shared<MaterialPackage>();
    auto track = std::make_shared<TimelineTrack>();
    auto sequence = std::make_shared<Sequence>();
    auto source = std::make_shared<SourcePackage>();
    auto descriptor = std::make_shared<CDCIPictureDescriptor>();
    root->setEssenceContainers({picture.container});
    root->setContentStorage(storage);
    storage->addPackage(material);
    storage->addPackage(source);
    sequence->setDataDefinition(PICTURE_DATA_DEFINITION);
    sequence->setDuration(10);
    // The rate sits on the material track while the picture size sits in the descriptor of the
    // source package. The limits depend on both, so neither package can be left out.
    track->setEditRate(picture.rate);
    track->setSegment(sequence);
    material->addTrack(track);
    // Layout and height separate 1080i25 from 1080p25: both run at 25/1, but the first has a limit
    // of 5632 bytes and the second has none.
    descriptor->setFrameLayout(picture.frameLayout);
    descriptor->setDisplayWidth(picture.width);
    descriptor->setDisplayHeight(picture.height);
    descriptor->setPictureEssenceCoding(picture.coding);
    source->setDescriptor(descriptor);
    return root;
}

// One edit unit per element; the last is reported by endPartition.
void runDataElements(TotalElementSizeValidator& validator, const std::vector<unsigned long long>& elementSizes,
                     const KLVKey& key = DATA_KEY)
{
    unsigned char* buffer = nullptr;
    // The sizes are totals with key and length field, so 20 is taken off to get the value length;
    // a size below 20 would wrap around. No length form is announced, and the validator then
    // counts a 4-byte field, so 2561 goes in as 2541 and comes out as 2561 again.
    for (unsigned long long size : elementSizes) {
        validator.startEditUnit();
        (void)validator.wantsEssence(key, size - KLV_OVERHEAD_4_BYTE, buffer);
        validator.endEditUnit();
    }
    // An edit unit is judged when the next one starts or when the partition ends. Without this
    // call the size of the last element would go unchecked.
    validator.endPartition(OPEN_INCOMPLETE_BODY_PARTITION);
}

std::string unsupported(unsigned long long size, unsigned long long limit)
{
    // Text of the level 1 finding, given for a size above the lower limit.
    return "unsupported data item size " + std::to_string(size) + ", expected maximum of " + std::to_string(limit) +
           DATA_ITEM_TEXT_TAIL;
}

std::string invalid(unsigned long long size, unsigned long long limit)
{
    // Text of the level 2 finding, given for a size above the upper limit, which not all formats
    // have.
    return "invalid data item size " + std::to_string(size) + ", expected maximum of " + std::to_string(limit) +
           DATA_ITEM_TEXT_TAIL;
}

// 60000/1001 is 59.94 pictures per second, where the limits are 2560 for the warning and 11776 for
// the error. At 24000/1001 the warning starts above 5632.
const Picture ZORV_5994P{AVC_BYTE_FRAME_WRAP, KLVKey{}, {60000, 1001}, 1920, 1080, 0};
const Picture ZORV_2398P{AVC_BYTE_FRAME_WRAP, KLVKey{}, {24000, 1001}, 1920, 1080, 0};
const Picture MPEG_720P50{MPEG_ES_FRAME_WRAP, MPEG2_422P_HL_LONG_GOP, {50, 1}, 1280, 720, 0};
const Picture MPEG_1080I25{MPEG_ES_FRAME_WRAP, MPEG2_422P_HL_LONG_GOP, {25, 1}, 1920, 540, 1};
const Picture MPEG_1080P25{MPEG_ES_FRAME_WRAP, MPEG2_422P_HL_LONG_GOP, {25, 1}, 1920, 1080, 0};
const Picture BLEM_720P50{MPEG_ES_FRAME_WRAP, MPEG4_SIMPLE_STUDIO_PROFILE_L1, {50, 1}, 1280, 720, 0};

TEST(TotalElementSizeValidatorTest, DataItemLimitsFollowFormatAndRate)
{
    struct Row {
        const char* name;
        const Picture* picture; // null: no model event
        std::vector<unsigned long long> dataElements;
        std::vector<Finding> expected;
    };
    // Several rows sit right at a limit: 2560 passes and 2561 warns. Warning and error come at
    // most once per validator, and no warning follows an error. In the first row 2561 warns, 12000
    // is an error and 20000 adds nothing.
    const Row rows[] = {
        {"Zorv 59.94p: warning, then error, then nothing",
         &ZORV_5994P,
         {2561, 12000, 20000},
         {{1, E_MXFVALIDATOR_DATA_ITEM_SIZE, unsupported(2561, 2560)},
          {2, E_MXFVALIDATOR_DATA_ITEM_SIZE, invalid(12000, 11776)}}},
        {"Zorv 59.94p: no warning after the error", &ZORV_5994P, {12000, 3000}, {{2, E_MXFVALIDATOR_DATA_ITEM_SIZE, invalid(12000, 11776)}}},
        {"Zorv 59.94p: limits pass", &ZORV_5994P, {2560, 2560}, {}},
        {"Zorv 59.94p: 11776 only warns", &ZORV_5994P, {11776}, {{1, E_MXFVALIDATOR_DATA_ITEM_SIZE, unsupported(11776, 2560)}}},
        {"Zorv 23.98p: 5632 passes, 5633 warns", &ZORV_2398P, {5632, 5633}, {{1, E_MXFVALIDATOR_DATA_ITEM_SIZE, unsupported(5633, 5632)}}},
        {"MPEG-2 720p: 2560 limit, no invalid limit", &MPEG_720P50, {2561, 50000}, {{1, E_MXFVALIDATOR_DATA_ITEM_SIZE, unsupported(2561, 2560)}}},
        {"MPEG-2 1080i25: 5632 limit", &MPEG_1080I25, {5633}, {{1, E_MXFVALIDATOR_DATA_ITEM_SIZE, unsupported(5633, 5632)}}},
        {"MPEG-2 1080p25: no limit", &MPEG_1080P25, {50000}, {}},
        {"studio profile: no check", &BLEM_720P50, {50000}, {}},
        {"no model: no check", nullptr, {50000}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingChainEnd end;
        RecordingErrorHandler errors;
        TotalElementSizeValidator validator(end, end, end, end, end, nullptr);
        validator.setErrorHandler(&errors);
        // Without a model event the format is unknown, so even 50000 bytes bring no finding.
        if (row.picture != nullptr)
            validator.model({preface(*row.picture)});
        runDataElements(validator, row.dataElements);
        // Leaves the test on a mismatch, so the loop below does not index findings that are not
        // there; the rows after a failing one are then not run.
        ASSERT_EQ(errors.findings.size(), row.expected.size());
        for (std::size_t i = 0; i < row.expected.size(); ++i) {
            EXPECT_EQ(errors.findings[i].level, row.expected[i].level);
            EXPECT_EQ(errors.findings[i].code, row.expected[i].code);
            EXPECT_EQ(errors.findings[i].text, row.expected[i].text);
        }
    }
}

TEST(TotalElementSizeValidatorTest, OnlyDataElementsAreHeldToTheLimits)
{
    RecordingChainEnd end;
    RecordingErrorHandler errors;
    TotalElementSizeValidator validator(end, end, end, end, end, nullptr);
    validator.setErrorHandler(&errors);
    validator.model({preface(ZORV_5994P)});
    // 50000 is above both Zorv limits, so silence for picture and sound shows that the kind of
    // element decides, not its size.
    runDataElements(validator, {50000}, PICTURE_KEY);
    runDataElements(validator, {50000}, SOUND_KEY);
    EXPECT_TRUE(errors.findings.empty());
    // A content-package data item is a data element too.
    runDataElements(validator, {2561}, CP_DATA_KEY);
    // The warning is given once per validator, so its arrival here also shows that the two earlier
    // runs did not use it up.
    EXPECT_EQ(errors.findings.size(), 1u);
}

TEST(TotalElementSizeValidatorTest, ModelWithoutPrefaceKeepsThePreviousSummary)
{
    RecordingChainEnd end;
    RecordingErrorHandler errors;
    TotalElementSizeValidator validator(end, end, end, end, end, nullptr);
    validator.setErrorHandler(&errors);
    // A root that is no Preface yields no picture format and no finding of its own; the size check
    // simply stays off.
    validator.model({std::make_shared<ContentStorage>()});
    runDataElements(validator, {50000});
    EXPECT_TRUE(errors.findings.empty());

    validator.model({preface(ZORV_5994P)});
    validator.model({std::make_shared<ContentStorage>()});
    // 2561 still exceeds the 2560 limit of the earlier model, so the second, unusable model did
    // not wipe the format.
    runDataElements(validator, {2561});
    ASSERT_EQ(errors.findings.size(), 1u);
    EXPECT_EQ(errors.findings[0].text, unsupported(2561, 2560));
}

TEST(TotalElementSizeValidatorTest, ListsElementSizesPerEditUnit)
{
    RecordingChainEnd end;
    SizeProbe probe(end, false);
    DullKLVHandler sink;
    const auto filter = probe.getKLVFilter();
    // The filter needs a handler behind it before it gets any event; without one it throws.
    filter->setKLVHandler(sink);
    // 0x83 means three length bytes after the first, a 4-byte field, so key and length take 16 + 4
    // = 20 bytes.
    filter->changeBERLengthForm(0x83);
    unsigned char* buffer = nullptr;

    probe.startPartition(CLOSED_COMPLETE_BODY_PARTITION, MXFPartitionValue{}, 0);
    probe.startEditUnit(); // edit unit 0: nothing reported yet
    EXPECT_TRUE(probe.reports.empty());
    // The values of 10 and 4 bytes count 3 more each, plus 20 once for the set. The control
    // element below adds 7 + 23 to the same entry, so the system item comes to 70 bytes.
    probe.packageMetadata({{1, std::vector<unsigned char>(10)}, {2, std::vector<unsigned char>(4)}});
    probe.controlElement(1, std::vector<unsigned char>(7));
    (void)probe.wantsEssence(PICTURE_KEY, 1000, buffer);
    (void)probe.wantsEssence(DATA_KEY, 100, buffer);
    (void)filter->startIndividualItem(FILL_ITEM, 50);
    // 0x01 is the short form with a single length byte, so the overhead drops to 17 and the fill
    // item of 3 bytes counts as 20.
    filter->changeBERLengthForm(0x01);
    (void)filter->startIndividualItem(FILL_ITEM, 3);
    // 0x87 stands for an 8-byte length field; the sound element then counts 500 + 16 + 8 = 524.
    probe.changeBERLengthForm(0x87);
    (void)probe.wantsEssence(SOUND_KEY, 500, buffer);
    probe.endEditUnit();
    (void)filter->startIndividualItem(FILL_ITEM, 999); // after the boundary: counted nowhere
    // This start, not the end of the unit before it, makes the validator report edit unit 0.
    probe.startEditUnit();

    ASSERT_EQ(probe.reports.size(), 1u);
    EXPECT_EQ(probe.reports[0].editUnit, 0);
    EXPECT_FALSE(probe.reports[0].partitionEnd);
    // Fill items are added to the element in front of them: the data entry is 120 for itself, 70
    // for the first fill item and 20 for the second, 210 in all. The entries keep the order of
    // arrival.
    const TotalElementSizeValidator::SizeList expected = {
        {Type::SystemItem, 20 + (10 + 3) + (4 + 3) + 7 + 23},
        {Type::Picture, 1000 + 20},
        {Type::Data, 100 + 20 + 50 + 20 + 3 + 17},
        {Type::Sound, 500 + 24},
    };
    EXPECT_EQ(probe.reports[0].sizes, expected);

    // The open edit unit is reported at the end of its partition, after the event went on; the
    // index runs on into the next partition.
    probe.endPartition(CLOSED_COMPLETE_BODY_PARTITION);
    ASSERT_EQ(probe.reports.size(), 2u);
    EXPECT_EQ(probe.reports[1].editUnit, 1);
    EXPECT_TRUE(probe.reports[1].partitionEnd);
    EXPECT_TRUE(probe.reports[1].sizes.empty());
    // The last event the chain end had seen when the report came; it shows that endPartition was
    // passed on before the list was reported.
    EXPECT_EQ(end.events.at(probe.reports[1].eventsForwarded - 1), "endPartition");

    probe.startPartition(CLOSED_COMPLETE_BODY_PARTITION, MXFPartitionValue{}, 0);
    probe.startEditUnit();
    // A lone system metadata pack makes a complete system item entry of 77 bytes. The 8-byte
    // length form announced for the sound element is still the latest one at this point.
    probe.systemMetadata(MXFSDTICPSystemMetadata{});
    probe.endEditUnit();
    probe.endPartition(CLOSED_COMPLETE_BODY_PARTITION);
    ASSERT_EQ(probe.reports.size(), 3u);
    EXPECT_EQ(probe.reports[2].editUnit, 2);
    EXPECT_EQ(probe.reports[2].sizes, (TotalElementSizeValidator::SizeList{{Type::SystemItem, 77}}));

    // A stream that ends without endPartition never reports its last edit unit.
    probe.startEditUnit();
    probe.endEditUnit();
    probe.endStream(false);
    EXPECT_EQ(probe.reports.size(), 3u);
}

std::string lengthFormText(const std::string& expected, const std::string& actual)
{
    return "unexpected KLV length form, expected " + expected + " actual " + actual;
}

// A validator whose filter passes on to a dull handler, with its findings recorded.
struct FilterRig {
    // The body runs after all members are built. The sink has to be attached here, because the
    // filter throws on its first event without a handler behind it.
    FilterRig()
    {
        validator.setErrorHandler(&errors);
        filter->setKLVHandler(sink);
    }

    RecordingChainEnd end;
    RecordingErrorHandler errors;
    DullKLVHandler sink;
    // Built from the chain end declared above it and itself the source of the filter declared
    // below, so the order of these members matters.
    TotalElementSizeValidator validator{end, end, end, end, end, nullptr};
    std::shared_ptr<KLVFilter> filter = validator.getKLVFilter();
};

TEST(TotalElementSizeValidatorTest, LengthFormRuleByKeyKind)
{
    struct Row {
        const char* name;
        KLVKey key;
        bool localSet;
        unsigned char form;
        int level; // -1: no finding
        std::string text;
    };
    // The kind of key picks the expected form: 8 bytes for RAW and Vorn pictures, 5 for ProRes, 4
    // for other essence and for system items. A deviation there is level 2. Other keys and local
    // sets with a wrong form get level 1.
    const Row rows[] = {
        {"RAW element with 4-byte length", TAMO_RAW_PICTURE_ELEMENT, false, 0x83, 2, lengthFormText("8-byte BER long-form", "4-byte BER long-form")},
        {"RAW element with 8-byte length", TAMO_RAW_PICTURE_ELEMENT, false, 0x87, -1, ""},
        {"Vorn element with short form", TAMO_VORN_PICTURE_ELEMENT, false, 0x01, 2, lengthFormText("8-byte BER long-form", "short-form")},
        {"ProRes element with 4-byte length", PRORES_FRAME_WRAP_ELEMENT, false, 0x83, 2, lengthFormText("5-byte BER long-form", "4-byte BER long-form")},
        {"essence element with short form", DATA_KEY, false, 0x01, 2, lengthFormText("4-byte BER long-form", "short-form")},
        {"system item with 8-byte length", CP_SYSTEM_KEY, false, 0x87, 2, lengthFormText("4-byte BER long-form", "8-byte BER long-form")},
        {"essence element with 4-byte length", PICTURE_KEY, false, 0x83, -1, ""},
        {"other key with 9-byte length", OTHER_KEY, false, 0x88, 1, lengthFormText("4-byte BER long-form", "9-byte BER long-form")},
        {"local set with 9-byte length", PREFACE_SET_KEY, true, 0x88, 1, lengthFormText("4-byte BER long-form", "9-byte BER long-form")},
        {"other key with an invalid form", OTHER_KEY, false, 0x05, 1, lengthFormText("4-byte BER long-form", "Invalid length form")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FilterRig rig;
        // Announced before the items because a key is judged by the latest form; 0x83 reads as 4
        // bytes since the first length byte is counted too.
        rig.filter->changeBERLengthForm(row.form);
        EXPECT_EQ(*rig.validator.getBERLengthFormByte(), row.form);
        // The second, identical item must not add a finding.
        for (int repeat = 0; repeat < 2; ++repeat) {
            // Local sets reach the filter by a different call than individual items, and both
            // calls have to apply the rule.
            if (row.localSet)
                (void)rig.filter->startLocalSet(row.key, 10, klvutil::TWO_OCTET_TAG, klvutil::TWO_OCTET_LENGTH);
            else
                (void)rig.filter->startIndividualItem(row.key, 10);
        }
        const auto& findings = rig.errors.findings;
        if (row.level < 0) {
            EXPECT_TRUE(findings.empty());
            continue;
        }
        ASSERT_EQ(findings.size(), 1u); // once per category
        EXPECT_EQ(findings[0].level, row.level);
        EXPECT_EQ(findings[0].code, E_TAMO_MXF_LENGTH_FORM);
        EXPECT_EQ(findings[0].text, row.text);
    }
}

TEST(TotalElementSizeValidatorTest, EachCategoryIsReportedOnceAndIndependently)
{
    FilterRig rig;
    const auto& filter = rig.filter;
    auto& errors = rig.errors;
    // 0x88 is a 9-byte field, wrong for all the keys used below, so one setting is enough to
    // trigger each category.
    filter->changeBERLengthForm(0x88);
    (void)filter->startLocalSet(PREFACE_SET_KEY, 10, klvutil::TWO_OCTET_TAG, klvutil::TWO_OCTET_LENGTH);
    (void)filter->startIndividualItem(OTHER_KEY, 10);
    (void)filter->startIndividualItem(FILL_ITEM, 10); // a fill item is an "other" key
    EXPECT_EQ(errors.findings.size(), 1u);
    (void)filter->startIndividualItem(TAMO_RAW_PICTURE_ELEMENT, 10);
    (void)filter->startIndividualItem(PRORES_FRAME_WRAP_ELEMENT, 10);
    (void)filter->startIndividualItem(PICTURE_KEY, 10);
    (void)filter->startIndividualItem(SOUND_KEY, 10);
    // One finding for the set and the other keys together, one for RAW, one for ProRes, and one
    // that picture and sound share, since both are plain essence.
    ASSERT_EQ(errors.findings.size(), 4u);
    EXPECT_EQ(errors.findings[1].level, 2);
    EXPECT_EQ(errors.findings[2].level, 2);
    EXPECT_EQ(errors.findings[3].level, 2);

    // Without an error handler the flag is still set.
    TotalElementSizeValidator silent(rig.end, rig.end, rig.end, rig.end, rig.end, nullptr);
    // getKLVFilter hands out the same filter on repeated calls, so the handler set here serves the
    // calls below.
    silent.getKLVFilter()->setKLVHandler(rig.sink);
    silent.getKLVFilter()->changeBERLengthForm(0x83);
    (void)silent.getKLVFilter()->startIndividualItem(TAMO_RAW_PICTURE_ELEMENT, 10);
    // Attached after the first wrong RAW element. The second one stays unreported because the
    // category was already marked, so the count remains at 4.
    silent.setErrorHandler(&errors);
    (void)silent.getKLVFilter()->startIndividualItem(TAMO_RAW_PICTURE_ELEMENT, 10);
    EXPECT_EQ(errors.findings.size(), 4u);
}

// Counts the RAW elements that reach the end of a filter chain.
class CountingKLVHandler : public DullKLVHandler {
public:
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        // The key is not looked at: any individual item is counted, and the return value is left
        // to the base class.
        ++items;
        return DullKLVHandler::startIndividualItem(key, length);
    }
    int items = 0;
};

TEST(TotalElementSizeValidatorTest, ChainedFiltersEachReportAndPassEventsOn)
{
    RecordingChainEnd end;
    RecordingErrorHandler firstErrors;
    RecordingErrorHandler secondErrors;
    CountingKLVHandler sink;
    // Created first although it stands second in the chain, because its filter is an argument of
    // the other validator.
    TotalElementSizeValidator second(end, end, end, end, end, nullptr);
    TotalElementSizeValidator first(end, end, end, end, end, second.getKLVFilter());
    first.setErrorHandler(&firstErrors);
    second.setErrorHandler(&secondErrors);
    // The reader installs the first filter and gives it its handler: it lands behind the chain.
    first.getKLVFilter()->setKLVHandler(sink);
    // The first filter keeps the second as its handler and hands the sink down to it, instead of
    // replacing the second with the sink.
    EXPECT_EQ(&first.getKLVFilter()->getKLVHandler(), second.getKLVFilter().get());
    EXPECT_EQ(&second.getKLVFilter()->getKLVHandler(), &sink);

    // A 4-byte field is wrong for a RAW element, so both validators have something to report.
    first.getKLVFilter()->changeBERLengthForm(0x83);
    (void)first.getKLVFilter()->startIndividualItem(TAMO_RAW_PICTURE_ELEMENT, 10);
    EXPECT_EQ(sink.items, 1);
    EXPECT_EQ(firstErrors.findings.size(), 1u);
    EXPECT_EQ(secondErrors.findings.size(), 1u);
    // The form was announced to the first filter alone; finding it here shows that the change
    // travels along the chain.
    EXPECT_EQ(*second.getBERLengthFormByte(), 0x83);
}

TEST(TotalElementSizeValidatorTest, InvalidLengthFormsEndTheCheck)
{
    RecordingChainEnd end;
    DullKLVHandler sink;
    TotalElementSizeValidator validator(end, end, end, end, end, nullptr);
    // Value before any form has been announced. Sizes of essence elements can be counted with it,
    // as the data item tests do, but a fill item cannot.
    EXPECT_EQ(*validator.getBERLengthFormByte(), 0x80);
    const auto filter = validator.getKLVFilter();
    // Without a downstream handler the filter cannot pass anything on.
    EXPECT_THROW(filter->changeBERLengthForm(0x83), util::assertion_failure);
    filter->setKLVHandler(sink);
    // A fill item before any announced form.
    TotalElementSizeValidator fresh(end, end, end, end, end, nullptr);
    fresh.getKLVFilter()->setKLVHandler(sink);
    // Throws although the sink is attached, so the cause is the missing length form and not a
    // missing handler.
    EXPECT_THROW((void)fresh.getKLVFilter()->startIndividualItem(FILL_ITEM, 10), util::assertion_failure);
    // An invalid essence length form, at the element and at a boundary.
    validator.changeBERLengthForm(0x02);
    // 0x02 is neither the short form used above nor a long form with its top bit set. The
    // validator accepts the announcement and throws later, when an element or the end of an edit
    // unit needs the form.
    unsigned char* buffer = nullptr;
    EXPECT_THROW((void)validator.wantsEssence(PICTURE_KEY, 10, buffer), util::assertion_failure);
    EXPECT_THROW(validator.endEditUnit(), util::assertion_failure);
}
} // namespace
