// The AVC bitstream validator's checks of each picture element: NAL structure, parameter-set
// location, recording-format rows, descriptor consistency, intra picture size and field pairing.
#include "essence/AVCBitstreamValidator.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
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
using essence_test::unexpected;

// Fills the index handler argument of the validator's constructor. It records nothing, because
// these tests judge the validator by its findings and not by the index events it passes on.
class IndexEnd : public MXFIndexHandler {
public:
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const&) override {}
};

// What the picture descriptor declares; unset members are left out of the header metadata.
struct Description {
    // Set on the material package's timeline track by headerMetadata(), not on the picture
    // descriptor.
    MXFRational editRate{25, 1};
    std::uint32_t width = 1920;
    // The height of one field when frameLayout is 1, so 1080i is described as 540 and 1080p as
    // 1080.
    std::uint32_t height = 1080;
    std::uint8_t frameLayout = 0;
    std::optional<KLVKey> coding;
    // Bits per sample, whereas the SPS carries the depth minus 8: 10 here agrees with
    // bit_depth_luma_minus8 = 2.
    std::uint32_t componentDepth = 10;
    // Horizontal, then vertical factor: {2, 1} is 4:2:2 and agrees with chroma_format_idc 2, while
    // {2, 2} is 4:2:0.
    std::pair<std::uint32_t, std::uint32_t> subsampling{2, 1};
    std::optional<KLVKey> captureGamma;
    // An AVC sub-descriptor with these values, when any is set.
    std::optional<std::uint16_t> maxGOP;
    // Says where parameter sets are to be found; the location test uses 0x10 for the first access
    // unit only and 0x20 for every access unit.
    std::optional<std::uint8_t> sequenceParameterSetFlag;
    std::optional<std::uint32_t> maximumBitRate;
    std::optional<std::uint8_t> profile;
};

// Builds the smallest object tree these tests need: a preface with its storage, a material package
// whose track carries the edit rate, and a source package whose descriptor carries the picture
// values. The optional values are set only when present, so a test can tell an absent property
// from one with a default value.
std::shared_ptr<Preface> headerMetadata(Description const& d)
{
    auto preface = std::make_shared<Preface>();
    auto storage = std::make_shared<ContentStorage>();
    auto material = std::make_shared<MaterialPackage>();
    auto track = std::make_shared<TimelineTrack>();
    auto source = std::make_shared<SourcePackage>();
    auto picture = std::make_shared<CDCIPictureDescriptor>();
    preface->setEssenceContainers({AVC_BYTE_FRAME_WRAP});
    preface->setContentStorage(storage);
    storage->addPackage(material);
    storage->addPackage(source);
    track->setEditRate(d.editRate);
    material->addTrack(track);
    picture->setDisplayWidth(d.width);
    picture->setDisplayHeight(d.height);
    picture->setFrameLayout(d.frameLayout);
    if (d.coding)
        picture->setPictureEssenceCoding(*d.coding);
    picture->setComponentDepth(d.componentDepth);
    picture->setHorizontalSubsampling(d.subsampling.first);
    picture->setVerticalSubsampling(d.subsampling.second);
    if (d.captureGamma)
        picture->setCaptureGamma(*d.captureGamma);
    // The sub-descriptor exists only if at least one of its four values is given. Adding a member
    // to Description that belongs here means extending this condition too, or the value would be
    // dropped when it is the only one set.
    if (d.maxGOP || d.sequenceParameterSetFlag || d.maximumBitRate || d.profile) {
        auto avc = std::make_shared<AVCVideoSubDescriptor>();
        if (d.maxGOP)
            avc->setMaxGOP(*d.maxGOP);
        if (d.sequenceParameterSetFlag)
            avc->setSequenceParameterSetFlag(*d.sequenceParameterSetFlag);
        if (d.maximumBitRate)
            avc->setMaximumBitRate(*d.maximumBitRate);
        if (d.profile)
            avc->setProfile(*d.profile);
        picture->addGenericSubDescriptor(avc);
    }
    source->setDescriptor(picture);
    return preface;
}

// One picture element as the essence parser hands it over.
struct Element {
    // NAL unit types in stream order: 9 access unit delimiter, 7 SPS, 8 PPS, 5 IDR slice. In the
    // second list and in other cases 1 is a non-IDR slice, 6 SEI, 10 end of sequence and 11 end of
    // stream.
    std::vector<int> firstTypes{9, 7, 8, 5};
    std::vector<int> secondTypes;
    // Independent of secondTypes: the frame and field checks for a second access unit follow this
    // flag, so a test can set it with an empty list.
    bool secondDelimiter = false;
    std::size_t size = 0;
    // The parsed set, separate from the 7 in firstTypes. A test may leave this empty while the
    // type list still names an SPS, and the checks that read values then have no set to look at.
    std::optional<AVCSequenceParameterSet> sps;
    std::optional<AVCPictureParameterSet> pps;
    AVCAccessUnitInfo first;
    AVCAccessUnitInfo second;
};

// A validator fed with the header metadata of `description`.
class Checker {
public:
    // The handler is set before the metadata so that findings made while reading the model would
    // be kept too. With vbeIndex false an index segment with a non-zero edit unit byte count
    // follows, which makes the validator treat the edit units as constant size; otherwise no
    // segment is sent at all.
    explicit Checker(Description const& description, bool vbeIndex = true)
    {
        validator.setErrorHandler(&handler);
        validator.startMetadata();
        validator.model({headerMetadata(description)});
        if (!vbeIndex) {
            MXFIndexTableSegment segment;
            // The value 1 is not the size of the elements fed later. It only has to be non-zero to
            // mark the index as constant bytes per element.
            segment.editUnitByteCount = 1;
            validator.handle(segment);
        }
    }

    // Turns an Element into the arguments of accessUnit() and hands it over inside a new edit
    // unit. Findings collect in `handler` over repeated calls, which is how the tests see whether
    // something is reported once or each time.
    void feed(Element const& element)
    {
        validator.startEditUnit();
        AVCAccessUnit first;
        // Points into the caller's element, which therefore has to outlive the call; null when the
        // element has no set.
        first.sps = element.sps ? &*element.sps : nullptr;
        first.pps = element.pps ? &*element.pps : nullptr;
        first.info = element.first;
        // Only the slice information is filled in for the second access unit. Parameter sets are
        // passed with the first one alone.
        AVCAccessUnit second;
        second.info = element.second;
        validator.accessUnit(element.secondDelimiter, element.firstTypes, element.secondTypes, element.size, first,
                             second);
    }

    std::vector<std::string> texts() const { return handler.texts(); }

    // Declared before `validator`, as are the index end and the handler: members are initialised
    // in declaration order, and the validator's initialiser takes `end` and `index`.
    RecordingChainEnd end;
    IndexEnd index;
    RecordingErrorHandler handler;
    AVCBitstreamValidator validator{end, end, end, index, 0};
};

// A long-GOP High 4:2:2 1080i SPS that meets the long-GOP HD rows.
AVCSequenceParameterSet longGOPSPS()
{
    // Members not set here keep their defaults, among them frame_mbs_only_flag, which has to be
    // false for this interlaced set. Several tests switch it on to turn the set into a frame-coded
    // one.
    AVCSequenceParameterSet sps;
    sps.profile_idc = 122;
    sps.level_idc = 41;
    sps.chroma_format_idc = 2;
    sps.bit_depth_luma_minus8 = 2;
    sps.bit_depth_chroma_minus8 = 2;
    sps.max_num_ref_frames = 4;
    // (119 + 1) macroblocks of 16 samples are 1920 samples.
    sps.pic_width_in_mbs_minus1 = 119;
    // With field coding a map unit covers two macroblock rows of the frame: (33 + 1) x 16 x 2 =
    // 1088 lines, 8 more than the picture has.
    sps.pic_height_in_map_units_minus1 = 33;
    sps.frame_cropping_flag = true;
    // In 4:2:2 with field coding one crop unit is 2 lines, so 4 units remove 8 lines: 1088 - 8 =
    // 1080. For frame coding the unit is 1 line and the value would be 8.
    sps.frame_crop_bottom_offset = 4;
    sps.vui_parameters_present_flag = true;
    sps.vui.aspect_ratio_info_present_flag = true;
    sps.vui.aspect_ratio_idc = 1;
    sps.vui.timing_info_present_flag = true;
    sps.vui.num_units_in_tick = 1;
    // A frame lasts two ticks, so 50 / (2 x 1) gives 25 frames per second, matching the default
    // edit rate of Description.
    sps.vui.time_scale = 50;
    sps.vui.fixed_frame_rate_flag = true;
    sps.vui.nal_hrd_parameters_present_flag = true;
    // The VCL parameters below repeat this rate, so a MaximumBitRate that disagrees is reported
    // for both.
    sps.vui.nalHrd.bit_rate_value_minus1 = {781249};
    sps.vui.nalHrd.cbr_flag = {false};
    sps.vui.vcl_hrd_parameters_present_flag = true;
    sps.vui.vclHrd.bit_rate_value_minus1 = {781249};
    sps.vui.vclHrd.cbr_flag = {false};
    return sps;
}

// Matches longGOPSPS(): frame layout 1 with 540 lines per field is the 1080 lines which that SPS
// gives after cropping. A test that changes one of the two has to expect a finding or change the
// other as well.
Description longGOPDescription()
{
    Description d;
    d.height = 540;
    d.frameLayout = 1;
    return d;
}

Element fieldPair(AVCSequenceParameterSet const& sps, std::uint8_t firstType = 1, std::uint8_t secondType = 2)
{
    Element e;
    e.sps = sps;
    e.pps = AVCPictureParameterSet{};
    // The closing 9 is the delimiter of the second field, which also opens secondTypes.
    e.firstTypes = {9, 7, 8, 5, 9};
    e.secondTypes = {9, 1};
    e.secondDelimiter = true;
    e.first.fieldPic = true;
    e.first.pictureType = firstType;
    // Derived from the type at construction only. A test that later changes pictureType has to
    // adjust idr itself, as the B field case does.
    e.first.idr = firstType == 1;
    e.first.picOrderCnt = 0;
    e.second.fieldPic = true;
    e.second.pictureType = secondType;
    // One more than the first field's count; the validator reports any other step tried here, such
    // as from 0 to 2.
    e.second.picOrderCnt = 1;
    return e;
}

// An intra frame of the given profile with an SPS and nothing else set.
Element intraElement(std::uint8_t profile, std::size_t size)
{
    Element e;
    e.sps = AVCSequenceParameterSet{};
    e.sps->profile_idc = profile;
    // Together with the profile this marks the stream as intra only;
    // EveryPathHoldsTheChromaBitDepth uses 0x00 for its long-GOP cases.
    e.sps->constraintFlags = 0x10;
    e.sps->frame_mbs_only_flag = true;
    e.first.pictureType = 1;
    e.first.idr = true;
    // The size of the whole element in bytes. It is ignored when the descriptor leads to no
    // expected size, so callers interested in something else pass 0.
    e.size = size;
    return e;
}

// The baseline for the cases below: because this pair yields no findings, whatever they report
// comes from the one thing they change.
TEST(AVCAccessUnitChecks, AConformingLongGOPFieldPairPasses)
{
    Checker checker(longGOPDescription());
    checker.feed(fieldPair(longGOPSPS()));
    EXPECT_EQ(checker.texts(), std::vector<std::string>{});
}

TEST(AVCAccessUnitChecks, LongGOPRowsAreReportedOncePerFile)
{
    struct Case {
        const char* name;
        std::function<void(Description&)> describe;
        std::function<void(AVCSequenceParameterSet&)> change;
        std::vector<std::string> expected;
    };
    // Each case changes the description, the SPS or both, starting from the conforming pair. The
    // expected list is compared whole, so an extra finding fails the case as surely as an absent
    // one.
    const Case cases[] = {
        // Interlaced long GOP codes field pictures; a frame-only SPS contradicts the descriptor.
        {"1080i coded as frames", [](Description&) {},
         [](AVCSequenceParameterSet& s) { s.frame_mbs_only_flag = true; }, {unexpected("frame_mbs_only_flag")}},
        {"1080i cropped as frames", [](Description&) {},
         [](AVCSequenceParameterSet& s) { s.frame_crop_bottom_offset = 8; }, {unexpected("frame_crop_bottom_offset")}},
        {"8-bit chroma in High 4:2:2", [](Description&) {},
         [](AVCSequenceParameterSet& s) { s.bit_depth_chroma_minus8 = 0; }, {unexpected("bit_depth_chroma_minus8")}},
        {"1440 with SAR 4:3 passes", [](Description& d) { d.width = 1440; },
         [](AVCSequenceParameterSet& s) {
             // (89 + 1) x 16 = 1440 samples. An aspect_ratio_idc of 255 means that the ratio is
             // given by the two values that follow, and 1440 x 4 / 3 = 1920 restores the full
             // display width.
             s.pic_width_in_mbs_minus1 = 89;
             s.vui.aspect_ratio_idc = 255;
             s.vui.sar_width = 4;
             s.vui.sar_height = 3;
         },
         {}},
        {"1440 with square pixels", [](Description& d) { d.width = 1440; },
         [](AVCSequenceParameterSet& s) { s.pic_width_in_mbs_minus1 = 89; }, {unexpected("aspect_ratio_idc")}},
        {"constant bit rate", [](Description&) {},
         [](AVCSequenceParameterSet& s) {
             // Both flags are set, yet one finding is expected: the two HRD sets share the text
             // "cbr_flag" and the row is reported once. The bit rate texts name their set, so
             // there two are expected.
             s.vui.nalHrd.cbr_flag = {true};
             s.vui.vclHrd.cbr_flag = {true};
         },
         {unexpected("cbr_flag")}},
        {"4:2:2 described as 4:2:0", [](Description& d) { d.subsampling = std::make_pair(2u, 2u); },
         [](AVCSequenceParameterSet&) {},
         {"chroma_format_idc inconsistent with header metadata CDCIPictureDescriptor.Subsampling"}},
        {"10 bits described as 8", [](Description& d) { d.componentDepth = 8; }, [](AVCSequenceParameterSet&) {},
         {"bit_depth_luma_minus8 inconsistent with header metadata CDCIPictureDescriptor.ComnponentDepth"}},
        // Narrow range is expected unless CaptureGamma names a full-range transfer.
        {"full range without CaptureGamma", [](Description&) {},
         [](AVCSequenceParameterSet& s) {
             // The range flag is coded in the VUI only when this flag is set, so both are needed
             // for a full-range stream.
             s.vui.video_signal_type_present_flag = true;
             s.vui.video_full_range_flag = true;
         },
         {unexpected("video_full_range_flag")}},
        {"full range with a full-range CaptureGamma", [](Description& d) { d.captureGamma = TAMO_TRANSFER_CHARACTERISTICS_0604; },
         [](AVCSequenceParameterSet& s) {
             s.vui.video_signal_type_present_flag = true;
             s.vui.video_full_range_flag = true;
         },
         {}},
        {"narrow range with a full-range CaptureGamma", [](Description& d) { d.captureGamma = TAMO_TRANSFER_CHARACTERISTICS_0508; },
         [](AVCSequenceParameterSet& s) { s.vui.video_signal_type_present_flag = true; },
         {unexpected("video_full_range_flag")}},
        // (781249 + 1) x 2^6 = 50,000,000.
        {"MaximumBitRate of the HRD", [](Description& d) { d.maximumBitRate = 50000000; },
         [](AVCSequenceParameterSet&) {}, {}},
        {"MaximumBitRate one above the HRD", [](Description& d) { d.maximumBitRate = 50000001; },
         [](AVCSequenceParameterSet&) {},
         {"nal_hrd_parameters.bit_rate_value_minus1 inconsistent with header metadata AVCSubDescriptor.MaximumBitRate",
          "vcl_hrd_parameters.bit_rate_value_minus1 inconsistent with header metadata AVCSubDescriptor.MaximumBitRate"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Description description = longGOPDescription();
        c.describe(description);
        // Built after `describe` has run, because the constructor hands the description to the
        // validator at once.
        Checker checker(description);
        AVCSequenceParameterSet sps = longGOPSPS();
        c.change(sps);
        // Three identical elements, so a row reported per element would appear three times in the
        // list.
        for (int element = 0; element < 3; ++element) {
            Element e = fieldPair(sps);
            // A frame-only SPS cannot go with field pictures. Left as a pair, the element would
            // add a field_pic_flag finding and hide what the case is about.
            if (sps.frame_mbs_only_flag) {
                e.first.fieldPic = false;
                e.secondDelimiter = false;
                e.firstTypes = {9, 7, 8, 5};
                e.secondTypes.clear();
            }
            checker.feed(e);
        }
        EXPECT_EQ(checker.texts(), c.expected);
    }
}

// Intra 4K and long-GOP 2K/4K sizes have their own rows; one departing element shows each path.
TEST(AVCAccessUnitChecks, EveryPathHoldsTheChromaBitDepth)
{
    struct Case {
        const char* name;
        std::uint8_t constraintFlags;
        std::uint32_t width, height;
    };
    // The constraint flags separate intra from long GOP and the size separates HD from 4K, giving
    // one case for each combination.
    const Case cases[] = {
        {"intra HD", 0x10, 1920, 1080},
        {"intra 4K", 0x10, 3840, 2160},
        {"long-GOP HD", 0x00, 1920, 1080},
        {"long-GOP 4K", 0x00, 3840, 2160},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Description description;
        description.width = c.width;
        description.height = c.height;
        Checker checker(description);
        Element e;
        e.sps = AVCSequenceParameterSet{};
        e.sps->profile_idc = 122;
        e.sps->constraintFlags = c.constraintFlags;
        e.sps->chroma_format_idc = 2;
        e.sps->bit_depth_luma_minus8 = 2;
        // 9 bits for chroma against 10 for luma. Luma agrees with the descriptor's depth, so its
        // own text must not appear.
        e.sps->bit_depth_chroma_minus8 = 1;
        e.sps->frame_mbs_only_flag = true;
        e.first.pictureType = 1;
        e.first.idr = true;
        checker.feed(e);
        // The findings are counted by text and not compared as a list, because this bare SPS
        // departs from other rows as well, for instance with no VUI set.
        const std::vector<std::string> texts = checker.texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), unexpected("bit_depth_chroma_minus8")), 1);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), unexpected("bit_depth_luma_minus8")), 0);
    }
}

// The intra 2K and 4K levels by size and rate.
TEST(AVCAccessUnitChecks, IntraUHDLevels)
{
    struct Case {
        std::uint32_t width, height;
        MXFRational editRate;
        std::uint8_t level;
        bool pass;
    };
    // level_idc is ten times the level, so 51 is level 5.1. The larger 4096 width moves 30000/1001
    // from 51 to 52, and 2048x1080 at 60000/1001 accepts either 42 or 50. For 30/1 no level is
    // laid down, which is shown by giving the absurd level 1 and expecting no finding.
    const Case cases[] = {
        {3840, 2160, {25, 1}, 51, true},
        {3840, 2160, {25, 1}, 52, false},
        {3840, 2160, {30000, 1001}, 51, true},
        {4096, 2160, {30000, 1001}, 51, false},
        {4096, 2160, {30000, 1001}, 52, true},
        {4096, 2160, {50, 1}, 52, true},
        {3840, 2160, {30, 1}, 1, true}, // no level for 30/1
        {2048, 1080, {60000, 1001}, 50, true},
        {2048, 1080, {60000, 1001}, 42, true},
        {2048, 1080, {60000, 1001}, 51, false},
        {2048, 1080, {24, 1}, 50, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.editRate.numerator) + "/" + std::to_string(c.editRate.denominator) + " level " +
                     std::to_string(c.level));
        Description description;
        description.width = c.width;
        description.height = c.height;
        description.editRate = c.editRate;
        Checker checker(description);
        // Size 0 does no harm here: the description has neither a coding label nor a
        // MaximumBitRate, so no picture size is expected.
        Element e = intraElement(122, 0);
        e.sps->level_idc = c.level;
        checker.feed(e);
        const std::vector<std::string> texts = checker.texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), unexpected("level")), c.pass ? 0 : 1);
    }
}

// The profile is declared in the descriptor and is contradicted by the first element. The level is
// not declared, so it can only conflict between elements. The constraint flags stay the same in
// all elements and raise nothing.
TEST(AVCAccessUnitChecks, ProfileConstraintAndLevelAreMergedWithTheDescriptor)
{
    Description description;
    description.profile = 110;
    Checker checker(description);
    for (int element = 0; element < 3; ++element) {
        Element e = intraElement(122, 0);
        // Levels 40, 41 and 42: the second element already differs from the first, and the third
        // differs again without a second report.
        e.sps->level_idc = static_cast<std::uint8_t>(40 + element);
        checker.feed(e);
    }
    const std::vector<std::string> texts = checker.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "inconsistent AVC profile"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "inconsistent AVC level"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "inconsistent AVC profile constraint"), 0);
}

// Setting MaxGOP to 1 brings on this structure check. Without it, an element such as {9, 5, 10} in
// the next test passes with no parameter sets and a single slice.
TEST(AVCAccessUnitChecks, IntraOnlyNalStructure)
{
    const std::vector<int> eightSlices = {5, 5, 5, 5, 5, 5, 5, 5};
    // Puts `head` before and `tail` after the eight slices, so with({9, 7, 8, 5, 5}) has ten
    // slices and with({7, 8, 1}) has nine, of which eight are IDR. The latter draws no slice count
    // finding, as only IDR slices are counted.
    const auto with = [&](std::vector<int> head, std::vector<int> tail = {}) {
        head.insert(head.end(), eightSlices.begin(), eightSlices.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        const char* name;
        std::vector<int> types;
        std::vector<std::string> expected;
    };
    // No case sets e.sps, so the findings about parameter sets come from the type lists alone. The
    // empty list draws every text used in this table except the one about non-IDR slices.
    const Case cases[] = {
        {"delimiter, SPS, PPS, SEI and 8 IDR slices", with({9, 7, 8, 6}), {}},
        {"SEI after the last slice", with({9, 7, 8}, {6}), {"NALs should not be present after the last slice NAL"}},
        {"10 IDR slices", with({9, 7, 8, 5, 5}), {"bitstream must contain 8 slices"}},
        {"no delimiter and a non-IDR slice", with({7, 8, 1}),
         {"bitstream must start with an Access Unit Delimiter", "bitstream must only contain IDR slices"}},
        {"no parameter sets", with({9}),
         {"bitstream must contain sequence parameter set", "bitstream must contain picture parameter set"}},
        {"nothing", {},
         {"bitstream must start with an Access Unit Delimiter", "bitstream must contain sequence parameter set",
          "bitstream must contain picture parameter set", "bitstream must contain 8 slices",
          "NALs should not be present after the last slice NAL"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Description description;
        description.maxGOP = 1;
        Checker checker(description);
        Element e;
        e.firstTypes = c.types;
        e.first.pictureType = 1;
        e.first.idr = true;
        // Fed twice with one list expected, which shows that each text is reported once however
        // many elements have the same fault.
        checker.feed(e);
        checker.feed(e);
        EXPECT_EQ(checker.texts(), c.expected);
        for (Finding const& finding : checker.handler.findings) {
            EXPECT_EQ(finding.level, 2);
            EXPECT_EQ(finding.code, E_MXFVALIDATOR_AVC_BITSTREAM_NAL_STRUCTURE);
        }
    }
}

// The two texts are tracked apart: the first two elements end in type 10 and give one finding
// between them, then type 11 in the second access unit's list still gives its own. Neither element
// sets secondDelimiter, so no finding about a second access unit joins them.
TEST(AVCAccessUnitChecks, EndOfSequenceAndStreamAreReportedOncePerFile)
{
    Checker checker(Description{});
    Element e;
    e.firstTypes = {9, 5, 10};
    e.first.pictureType = 1;
    checker.feed(e);
    checker.feed(e);
    e.firstTypes = {9, 5};
    e.secondTypes = {9, 1, 11};
    checker.feed(e);
    EXPECT_EQ(checker.texts(), (std::vector<std::string>{"bitstream should not contain end_of_seq",
                                                         "bitstream should not contain end_of_stream"}));
    for (Finding const& finding : checker.handler.findings) {
        EXPECT_EQ(finding.level, 2);
        EXPECT_EQ(finding.code, E_MXFVALIDATOR_AVC_BITSTREAM_END_OF_SEQ);
    }
}

// Presence is judged by the parsed set, not by the type list: every element here keeps the default
// list with its 7, yet the elements without e.sps count as having none.
TEST(AVCAccessUnitChecks, SequenceParameterSetLocationFollowsTheDescriptorFlag)
{
    struct Case {
        const char* name;
        std::uint8_t flag;
        std::vector<bool> spsInElement;
        std::size_t reportedAtElement; // 0: never
    };
    // In the first case the second element is the first to repeat the SPS, hence 2. In the third
    // case the SPS is absent from elements 3 and 4 and only element 3 is reported. A flag of 0x40
    // asks for neither rule, so a gap in the middle passes.
    const Case cases[] = {
        {"first access unit only, SPS in every element", 0x10, {true, true, true}, 2},
        {"first access unit only, as declared", 0x10, {true, false, false}, 0},
        {"every access unit, one missing", 0x20, {true, true, false, false}, 3},
        {"any other location", 0x40, {true, false, true}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Description description;
        description.sequenceParameterSetFlag = c.flag;
        Checker checker(description);
        std::size_t reportedAt = 0;
        for (std::size_t i = 0; i < c.spsInElement.size(); ++i) {
            Element e;
            e.first.pictureType = 1;
            e.first.idr = true;
            if (c.spsInElement[i]) {
                e.sps = longGOPSPS();
                // The default description is progressive, so the interlaced set has to be turned
                // into a frame-coded one.
                e.sps->frame_mbs_only_flag = true;
            }
            // Remembering the count before feeding ties each new finding to the element that
            // caused it; other findings are skipped by their text.
            const std::size_t before = checker.handler.findings.size();
            checker.feed(e);
            for (std::size_t f = before; f < checker.handler.findings.size(); ++f)
                if (checker.handler.findings[f].text == "inconsistent sequence parameter set flag") {
                    EXPECT_EQ(reportedAt, 0u) << "reported twice";
                    // Counted from 1, which leaves 0 free to mean that nothing was reported.
                    reportedAt = i + 1;
                }
        }
        EXPECT_EQ(reportedAt, c.reportedAtElement);
    }
}

// Counts by code, so a size finding with a changed text is still found and then fails the text
// check instead of going unnoticed.
std::size_t sizeFindings(Checker const& checker)
{
    std::size_t count = 0;
    for (Finding const& finding : checker.handler.findings)
        if (finding.code == E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PICTURE_SIZE) {
            EXPECT_EQ(finding.text, "unexpected picture size");
            EXPECT_EQ(finding.level, 2);
            ++count;
        }
    return count;
}

TEST(AVCAccessUnitChecks, IntraPictureSizeAgainstTheClassPayload)
{
    // Class 100 1920x1080 at 30000/1001: 462,848 bytes of payload and 9,728 of element overhead.
    constexpr std::size_t EXPECTED = 472576;
    struct Case {
        const char* name;
        bool vbe;
        std::vector<std::size_t> sizes;
        bool reported;
    };
    // With a variable-size index the expected size is an upper bound, so one byte less passes.
    // With a constant-size index it has to be met exactly. In the last case the first element
    // passes, the second is reported, and the two wrong sizes after it add nothing.
    const Case cases[] = {
        {"exact, VBE", true, {EXPECTED}, false},
        {"exact, CBE", false, {EXPECTED}, false},
        {"smaller, VBE", true, {EXPECTED - 1}, false},
        {"smaller, CBE", false, {EXPECTED - 1}, true},
        {"larger, VBE", true, {EXPECTED + 1}, true},
        {"larger, CBE", false, {EXPECTED + 1}, true},
        {"only the first failure", false, {EXPECTED, EXPECTED + 1, EXPECTED - 1, EXPECTED + 2}, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Description description;
        description.editRate = {30000, 1001};
        // The label picks the class. The profile 122 passed to intraElement(), the 1920x1080 size
        // and the rate have to fit it too, or no size would be expected.
        description.coding = AVC_HIGH_422_INTRA_CLASS100_1080_29_97P;
        Checker checker(description, c.vbe);
        for (std::size_t size : c.sizes)
            checker.feed(intraElement(122, size));
        EXPECT_EQ(sizeFindings(checker), c.reported ? 1u : 0u);
    }
}

// The payload table by class, profile, size and rate, and the 2K/4K sizes that MaximumBitRate brings.
TEST(AVCAccessUnitChecks, IntraPayloadsOfEveryClassAndTheUHDSizes)
{
    struct Case {
        const char* name;
        std::optional<KLVKey> coding;
        std::uint8_t profile;
        std::uint32_t width, height;
        std::uint8_t frameLayout;
        MXFRational editRate;
        std::optional<std::uint32_t> maximumBitRate;
        std::size_t expectedSize; // 0: no size is checked
    };
    // A size is expected only if class, profile, dimensions and rate all fit: the class 100 label
    // at 30/1 and the class 50 label with profile 122 give none. For 2K and 4K no label is needed,
    // but MaximumBitRate is: 3840x2160 at 25/1 expects 1250304 + 9728 = 1260032 bytes with it and
    // nothing without it.
    const Case cases[] = {
        // ffmpeg's class-50 1080i25 elements.
        {"class 50 1080i25", AVC_HIGH_10_INTRA_CLASS50_1080_50I, 110, 1440, 540, 1, {25, 1}, {}, 281088},
        {"class 50 1080p23.98", AVC_HIGH_10_INTRA_CLASS50_1080_29_97P, 110, 1440, 1080, 0, {24000, 1001}, {}, 232960},
        {"class 100 720p50", AVC_HIGH_422_INTRA_CLASS100_720_50P, 122, 1280, 720, 0, {50, 1}, {}, 284672},
        {"class 200 1080i29.97", AVC_HIGH_422_INTRA_CLASS200_1080_59_94I, 122, 1920, 540, 1, {30000, 1001}, {}, 952832},
        {"class 100 at 30/1", AVC_HIGH_422_INTRA_CLASS100_1080_29_97P, 122, 1920, 1080, 0, {30, 1}, {}, 0},
        {"class 50 label on High 4:2:2", AVC_HIGH_10_INTRA_CLASS50_1080_50I, 122, 1440, 540, 1, {25, 1}, {}, 0},
        {"2K with MaximumBitRate", {}, 122, 2048, 1080, 0, {24, 1}, 240000000, 472576},
        {"4K below the class bound", {}, 122, 3840, 2160, 0, {25, 1}, 250000000, 1250304 + 9728},
        {"4K above the class bound", {}, 122, 4096, 2160, 0, {60000, 1001}, 800000000, 1999872 + 9728},
        {"4K without MaximumBitRate", {}, 122, 3840, 2160, 0, {25, 1}, {}, 0},
        {"4K at a rate that rounds to 0", {}, 122, 3840, 2160, 0, {-25, 1}, 250000000, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Description description;
        description.coding = c.coding;
        description.width = c.width;
        description.height = c.height;
        description.frameLayout = c.frameLayout;
        description.editRate = c.editRate;
        description.maximumBitRate = c.maximumBitRate;
        // Each size is tried on a fresh validator, as the first failure ends the check.
        const auto reported = [&](std::size_t size) {
            // A constant-size index makes the check exact, so a size that is off in either
            // direction would show.
            Checker checker(description, false);
            checker.feed(intraElement(c.profile, size));
            return sizeFindings(checker) != 0;
        };
        // Any size will do here: were one expected, 12345 would differ from it and be reported.
        if (c.expectedSize == 0) {
            EXPECT_FALSE(reported(12345));
            continue;
        }
        // Passing at the expected size and failing one byte above it pins the value exactly, since
        // the constant-size check accepts a single size.
        EXPECT_FALSE(reported(c.expectedSize));
        EXPECT_TRUE(reported(c.expectedSize + 1));
    }
}

TEST(AVCAccessUnitChecks, FieldPairing)
{
    struct Case {
        const char* name;
        std::function<void(Element&)> change;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"P after I, next picture order count", [](Element&) {}, {}},
        {"B after B", [](Element& e) {
             e.first.pictureType = 3;
             e.first.idr = false;
             e.second.pictureType = 3;
         },
         {}},
        {"I after I", [](Element& e) { e.second.pictureType = 1; }, {unexpected("second field primary_pic_type")}},
        {"picture order count jumps", [](Element& e) { e.second.picOrderCnt = 2; },
         {unexpected("second field picture order count")}},
        {"field without its second", [](Element& e) {
             // Flag, types and slice information are all cleared, as they would be for an element
             // that holds just one field.
             e.secondDelimiter = false;
             e.secondTypes.clear();
             e.second = AVCAccessUnitInfo{};
         },
         {"missing second access unit in frame"}},
        {"frame with a stray second delimiter", [](Element& e) {
             e.sps->frame_mbs_only_flag = true;
             e.first.fieldPic = false;
             // secondDelimiter stays true from fieldPair(), so the delimiter alone, with no second
             // types, is enough for the finding.
             e.second = AVCAccessUnitInfo{};
             e.secondTypes.clear();
         },
         {unexpected("frame_mbs_only_flag"), "unexpected second access unit in frame"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Checker checker(longGOPDescription());
        Element e = fieldPair(longGOPSPS());
        c.change(e);
        // The second call repeats the same element to show that pairing findings, too, are given
        // once per file.
        checker.feed(e);
        checker.feed(e);
        EXPECT_EQ(checker.texts(), c.expected);
    }
}

// A field whose picture type is 0 is treated as a broken precondition and not as a fault of the
// stream: it raises an exception, and no finding is expected.
TEST(AVCAccessUnitChecks, AFieldPictureOfNoCodingTypeRaises)
{
    Checker checker(longGOPDescription());
    Element e = fieldPair(longGOPSPS());
    e.first.pictureType = 0;
    EXPECT_THROW(
        {
            try {
                // The inner try checks the message, which EXPECT_THROW cannot do, and then
                // rethrows the same exception so that the outer macro can check its type.
                checker.feed(e);
            } catch (std::exception const& exception) {
                EXPECT_STREQ(exception.what(), "assertion failure: unexpected picture coding type");
                throw;
            }
        },
        util::assertion_failure);
}

// Built by hand because Checker sets a handler in its constructor. The same access unit is passed
// twice, first without and then with a handler.
TEST(AVCAccessUnitChecks, WithoutAHandlerNothingIsReportedOrRemembered)
{
    RecordingChainEnd end;
    IndexEnd index;
    AVCBitstreamValidator validator{end, end, end, index, 0};
    validator.startMetadata();
    validator.model({headerMetadata(longGOPDescription())});
    Element e = fieldPair(longGOPSPS());
    e.sps->frame_mbs_only_flag = true;
    e.secondDelimiter = false;
    AVCAccessUnit first;
    // Points into `e`, which stays alive for both calls.
    first.sps = &*e.sps;
    first.info = e.first;
    // Has three faults: field pictures under a frame-only SPS, a frame-only SPS under an
    // interlaced descriptor, and no second field. If any were marked as reported during this call,
    // it would be absent from the list after the next one.
    validator.accessUnit(false, e.firstTypes, {}, 0, first, AVCAccessUnit{});
    // A handler set afterwards still gets the findings: nothing was marked as reported.
    RecordingErrorHandler handler;
    validator.setErrorHandler(&handler);
    validator.accessUnit(false, e.firstTypes, {}, 0, first, AVCAccessUnit{});
    std::vector<std::string> texts;
    for (Finding const& finding : handler.findings)
        texts.push_back(finding.text);
    EXPECT_EQ(texts, (std::vector<std::string>{unexpected("field_pic_flag"), unexpected("frame_mbs_only_flag"),
                                               "missing second access unit in frame"}));
}

} // namespace
