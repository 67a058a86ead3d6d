// The AVC Intra parameter-set rows and scaling lists: conforming sets of each class, rate and size
// pass; each departure is one warning under its element's name, once per name.
#include "essence/AVCParameterSetChecks.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mxf/constants/ValidatorErrorCodes.h>

#include "TestHandlers.h"
#include "essence/AVCIntraScalingLists.h"
#include "essence/AVCParser.h"

namespace {

using essence_test::RecordingErrorHandler;
using essence_test::unexpected;

// The texts of the findings, all of which must be unexpected-parameter warnings.
std::vector<std::string> warnings(RecordingErrorHandler const& handler)
{
    // The expectations are non-fatal, so a finding of another level or code fails the test and its
    // text is still collected; the caller's comparison then shows the whole list in report order.
    std::vector<std::string> texts;
    for (auto const& finding : handler.findings) {
        EXPECT_EQ(finding.level, 1) << finding.text;
        EXPECT_EQ(finding.code, E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS) << finding.text;
        texts.push_back(finding.text);
    }
    return texts;
}

// Copies the pointer-and-count pair into an owning vector, the form in which the parsed SPS holds
// its lists, so that a test can alter the copy without touching the expected sequence.
std::vector<std::int64_t> toVector(AVCIntraDeltaScales const& scales)
{
    return std::vector<std::int64_t>(scales.values, scales.values + scales.count);
}

// A track description and the values an AVC Intra recorder codes for it, as the formats list them.
struct IntraFormat {
    // Shown through SCOPED_TRACE, so a failure names the row.
    const char* name;
    unsigned avcIntraClass;
    // False means that the track is described by fields: height is then half the frame height, and
    // the SPS is coded with frame_mbs_only_flag clear and MBAFF set.
    bool fullFrame;
    std::int32_t width;
    std::int32_t height; // display height: of a field when not full frame
    MXFRational editRate;
    // Coded values.
    unsigned level;
    // Macroblocks are 16 samples wide: 119 stands for (119 + 1) * 16 = 1920, 89 for 1440, 79 for
    // 1280 and 59 for 960.
    unsigned widthInMbsMinus1;
    // A map unit covers 16 lines in a frame-only stream and 32 where fields are allowed, so 67
    // gives 68 * 16 = 1088 lines and 33 gives 34 * 32 = 1088 lines as well.
    unsigned heightInMapUnitsMinus1;
    bool cropped;
    // Counted in crop units, which depend on chroma format and field coding. Removing the 8
    // surplus lines of 1088 takes 8 units for 4:2:2 frames, 4 for 4:2:2 fields or 4:2:0 frames,
    // and 2 for 4:2:0 fields.
    unsigned cropBottom;
    // 1 is square pixels; 255 means that the ratio is written out in sar_width and sar_height.
    unsigned aspectRatioIdc;
    int chromaQpIndexOffset;
};

// The tests below pick rows by position, through Departure::format and FORMATS[0] or FORMATS[1].
// Add new rows at the end, or the departures will be applied to another format than their names
// and expected warnings assume.
const IntraFormat FORMATS[] = {
    // name                    class frame  width height rate            level wMb hMap crop bottom aspect qp
    {"class100 1080p50",       100, true,  1920, 1080, {50, 1},          42,   119, 67,  true,  8,  1,   3},
    {"class100 1080p29.97",    100, true,  1920, 1080, {30000, 1001},    41,   119, 67,  true,  8,  1,   3},
    {"class100 1080i25",       100, false, 1920, 540,  {25, 1},          41,   119, 33,  true,  4,  1,   3},
    {"class100 720p59.94",     100, true,  1280, 720,  {60000, 1001},    41,   79,  44,  false, 0,  1,   4},
    {"class200 1080p25",       200, true,  1920, 1080, {25, 1},          41,   119, 67,  true,  8,  1,   3},
    {"class200 720p50",        200, true,  1280, 720,  {50, 1},          50,   79,  44,  false, 0,  1,   4},
    {"class200 1080i29.97",    200, false, 1920, 540,  {30000, 1001},    41,   119, 33,  true,  4,  1,   3},
    {"class50 1080i29.97",     50,  false, 1440, 540,  {30000, 1001},    40,   89,  33,  true,  2,  255, 4},
    {"class50 1080p25",        50,  true,  1440, 1080, {25, 1},          40,   89,  67,  true,  4,  255, 4},
    {"class50 720p50",         50,  true,  960,  720,  {50, 1},          40,   59,  44,  false, 0,  255, 4},
    // 720-line fields (a frame of 1440 lines) and 30/1: no height row, no level row.
    {"class100 720 fields",    100, false, 1280, 720,  {50, 1},          99,   79,  99,  true,  4,  1,   3},
    {"class100 1080p30",       100, true,  1920, 1080, {30, 1},          99,   119, 67,  true,  8,  1,   3},
};

// The pair that a Change edits in place. Each case works on its own pair from conforming(), so one
// edit can't leak into the next case.
struct Sets {
    AVCSequenceParameterSet sps;
    AVCPictureParameterSet pps;
};

// The parameter sets of `format` as a conforming recorder writes them.
Sets conforming(IntraFormat const& format)
{
    // Field rows carry the height of one field, so 540 becomes 1080 here. The scaling lists are
    // selected by the height of the frame, not of the field.
    const std::int64_t frameHeight = format.fullFrame ? format.height : 2 * format.height;
    // Fields that are not assigned below keep the defaults of the parameter-set structs, so a
    // conforming set also depends on those defaults matching the checked rows.
    Sets sets;
    AVCSequenceParameterSet& sps = sets.sps;
    // 110 is High 10 for the 4:2:0 class 50, and 122 is High 4:2:2 for classes 100 and 200;
    // chroma_format_idc below has to follow the same split.
    sps.profile_idc = format.avcIntraClass == 50 ? 110 : 122;
    // The flags are held as the byte of the SPS, with constraint_set0_flag in the top bit, so 0x10
    // is constraint_set3_flag alone: it marks the intra variant of these profiles.
    sps.constraintFlags = 0x10;
    sps.level_idc = static_cast<std::uint8_t>(format.level);
    sps.chroma_format_idc = format.avcIntraClass == 50 ? 1 : 2;
    // Coded as the depth minus 8, so 2 means 10-bit samples.
    sps.bit_depth_luma_minus8 = 2;
    sps.bit_depth_chroma_minus8 = 2;
    sps.seq_scaling_matrix_present_flag = true;
    // Lists 1, 2 and 6 are the ones sent. The flags and the entries of deltaScales share the same
    // index, so the two must be kept in step.
    sps.seq_scaling_list_present_flag = {false, true, true, false, false, false, true, false};
    // There is one entry for each of the eight lists; those that are not sent stay empty.
    sps.deltaScales.resize(8);
    // The expected sequences come from the same function that the checks are tested with, so a
    // passing conforming set doesn't prove the values themselves.
    // ClassLayoutAndFrameHeightSelectTheSequence pins those by sampled values.
    for (unsigned list : {1u, 2u, 6u})
        sps.deltaScales[list] =
            toVector(expectedAVCIntraDeltaScales(list, format.avcIntraClass, format.fullFrame, frameHeight));
    sps.pic_width_in_mbs_minus1 = format.widthInMbsMinus1;
    sps.pic_height_in_map_units_minus1 = format.heightInMapUnitsMinus1;
    sps.frame_mbs_only_flag = format.fullFrame;
    sps.mb_adaptive_frame_field_flag = !format.fullFrame;
    sps.direct_8x8_inference_flag = true;
    sps.frame_cropping_flag = format.cropped;
    sps.frame_crop_bottom_offset = format.cropBottom;
    sps.vui_parameters_present_flag = true;
    AVCVUIParameters& vui = sps.vui;
    vui.aspect_ratio_info_present_flag = true;
    vui.aspect_ratio_idc = static_cast<std::uint8_t>(format.aspectRatioIdc);
    // Class 50 stores a horizontally squeezed picture, and 4:3 pixels restore its width: 1440 * 4
    // / 3 = 1920 and 960 * 4 / 3 = 1280.
    if (format.aspectRatioIdc == 255) {
        vui.sar_width = 4;
        vui.sar_height = 3;
    }
    vui.overscan_info_present_flag = true;
    vui.overscan_appropriate_flag = true;
    vui.video_signal_type_present_flag = true;
    vui.timing_info_present_flag = true;
    // H.264 ticks count fields, so the tick rate is twice the frame rate: 30000/1001 is coded as
    // time_scale 60000 over num_units_in_tick 1001, and 25/1 as 50 over 1.
    vui.num_units_in_tick = static_cast<std::uint32_t>(format.editRate.denominator);
    vui.time_scale = static_cast<std::uint32_t>(2 * format.editRate.numerator);
    vui.fixed_frame_rate_flag = true;
    sets.pps.chroma_qp_index_offset = format.chromaQpIndexOffset;
    sets.pps.deblocking_filter_control_present_flag = true;
    return sets;
}

// Runs the parameter check once and returns its warnings. An empty editRate or avcIntraClass is
// replaced by the format's own value, so this helper can't express a missing one; a test for that
// calls checkAVCIntraParameters directly.
std::vector<std::string> check(IntraFormat const& format, Sets const& sets, bool withPps = true,
                               std::optional<MXFRational> editRate = std::nullopt,
                               std::optional<std::uint8_t> avcIntraClass = std::nullopt)
{
    RecordingErrorHandler handler;
    // A new set for each call, so that no name is suppressed by an earlier case.
    std::set<std::string> reported;
    if (!editRate)
        editRate = format.editRate;
    if (!avcIntraClass)
        avcIntraClass = static_cast<std::uint8_t>(format.avcIntraClass);
    checkAVCIntraParameters(sets.sps, withPps ? &sets.pps : nullptr, format.fullFrame, editRate, format.width,
                            format.height, avcIntraClass, reported, &handler);
    return warnings(handler);
}

// The baseline for the departures: since an untouched set gives no warning, each warning in the
// later tests comes from the change made there.
TEST(AVCIntraParameters, ConformingSetsOfEveryClassRateAndSizePass)
{
    for (IntraFormat const& format : FORMATS) {
        SCOPED_TRACE(format.name);
        EXPECT_EQ(check(format, conforming(format)), std::vector<std::string>{});
    }
}

using Change = std::function<void(Sets&)>;

// One edit to a conforming set and the complete result it must give. The expected texts are
// compared as a whole vector, so an extra warning or another order fails too.
struct Departure {
    const char* name;
    std::size_t format; // index into FORMATS
    Change change;
    std::vector<std::string> expected;
};

TEST(AVCIntraParameters, EachDepartureIsOneWarningUnderItsName)
{
    const Departure departures[] = {
        {"a 1080p50 class 100 level of 41", 0, [](Sets& s) { s.sps.level_idc = 41; }, {unexpected("level")}},
        {"class 200 at 720p50 coded at level 41", 5, [](Sets& s) { s.sps.level_idc = 41; }, {unexpected("level")}},
        {"class 50 coded as High 4:2:2", 7, [](Sets& s) { s.sps.profile_idc = 122; }, {unexpected("profile")}},
        {"constraint_set0_flag", 0, [](Sets& s) { s.sps.constraintFlags = 0x90; }, {unexpected("constraints")}},
        {"4:2:0 class 100", 0, [](Sets& s) { s.sps.chroma_format_idc = 1; }, {unexpected("chroma_format_idc")}},
        {"8-bit chroma", 2, [](Sets& s) { s.sps.bit_depth_chroma_minus8 = 0; },
         {unexpected("bit_depth_chroma_minus8")}},
        {"references", 0, [](Sets& s) { s.sps.max_num_ref_frames = 1; }, {unexpected("max_num_ref_frames")}},
        {"no scaling matrix: no list rows", 0, [](Sets& s) { s.sps.seq_scaling_matrix_present_flag = false; },
         {unexpected("seq_scaling_matrix_present_flag")}},
        {"progressive frames described as fields", 2, [](Sets& s) { s.sps.frame_mbs_only_flag = true; },
         {unexpected("frame_mbs_only_flag")}},
        {"field picture without MBAFF", 7, [](Sets& s) { s.sps.mb_adaptive_frame_field_flag = false; },
         {unexpected("mb_adaptive_frame_field_flag")}},
        {"1440 coded as 1920", 8, [](Sets& s) { s.sps.pic_width_in_mbs_minus1 = 119; },
         {unexpected("pic_width_in_mbs_minus1")}},
        // 720p is not cropped; a cropping flag brings the offsets into the check.
        {"cropped 720p", 3,
         [](Sets& s) {
             // The conforming 720p set has the flag clear and both offsets at 0. With the flag
             // set, the top offset of 2 is reported, and so is the bottom offset although it was
             // not changed.
             s.sps.frame_cropping_flag = true;
             s.sps.frame_crop_top_offset = 2;
         },
         {unexpected("frame_cropping_flag"), unexpected("frame_crop_top_offset"),
          unexpected("frame_crop_bottom_offset")}},
        {"class 50 fields cropped as frames", 7, [](Sets& s) { s.sps.frame_crop_bottom_offset = 4; },
         {unexpected("frame_crop_bottom_offset")}},
        {"no VUI: no VUI row", 0,
         [](Sets& s) {
             // The VUI is reset along with its flag, so its values no longer match a conforming
             // set. The single expected warning shows that the rows behind the flag were skipped
             // rather than passed.
             s.sps.vui_parameters_present_flag = false;
             s.sps.vui = AVCVUIParameters{};
         },
         {unexpected("vui_parameters_present_flag")}},
        // The aspect ratio is compared even when its presence flag is clear.
        {"no aspect ratio info", 0,
         [](Sets& s) {
             s.sps.vui.aspect_ratio_info_present_flag = false;
             s.sps.vui.aspect_ratio_idc = 0;
         },
         {unexpected("aspect_ratio_info_present_flag"), unexpected("aspect_ratio_idc")}},
        {"class 50 with square pixels", 7, [](Sets& s) { s.sps.vui.aspect_ratio_idc = 1; },
         {unexpected("aspect_ratio_idc")}},
        {"class 50 with SAR 3:4 passes", 7,
         [](Sets& s) {
             // Class 50 accepts the ratio either way round. The next case, 4:4, keeps a valid
             // width, so the mismatch is reported under sar_height alone.
             s.sps.vui.sar_width = 3;
             s.sps.vui.sar_height = 4;
         },
         {}},
        {"class 50 with SAR 4:4", 7, [](Sets& s) { s.sps.vui.sar_height = 4; }, {unexpected("sar_height")}},
        {"overscan not appropriate", 0, [](Sets& s) { s.sps.vui.overscan_appropriate_flag = false; },
         {unexpected("overscan_appropriate_flag")}},
        {"no overscan or signal type", 0,
         [](Sets& s) {
             // Three flags are cleared but two warnings are expected: overscan_appropriate_flag is
             // not compared once overscan_info_present_flag is clear.
             s.sps.vui.overscan_info_present_flag = false;
             s.sps.vui.overscan_appropriate_flag = false;
             s.sps.vui.video_signal_type_present_flag = false;
         },
         {unexpected("overscan_info_present_flag"), unexpected("video_signal_type_present_flag")}},
        {"tick at the frame rate", 1, [](Sets& s) { s.sps.vui.time_scale = 30000; },
         {unexpected("time_scale/num_units_in_tick")}},
        {"no timing: no timing rows", 1,
         [](Sets& s) {
             // fixed_frame_rate_flag is cleared as well to show that it goes unreported when there
             // is no timing info.
             s.sps.vui.timing_info_present_flag = false;
             s.sps.vui.fixed_frame_rate_flag = false;
         },
         {unexpected("timing_info_present_flag")}},
        {"HRD and restrictions", 0,
         [](Sets& s) {
             s.sps.vui.nal_hrd_parameters_present_flag = true;
             s.sps.vui.bitstream_restriction_flag = true;
         },
         {unexpected("nal_hrd_parameters_present_flag"), unexpected("bitstream_restriction_flag")}},
        // One name serves the SPS's and the PPS's seq_parameter_set_id.
        {"parameter set ids", 0,
         [](Sets& s) {
             // Two mismatches under one name give one warning, while pic_parameter_set_id has its
             // own name and is reported separately.
             s.sps.seq_parameter_set_id = 1;
             s.pps.seq_parameter_set_id = 1;
             s.pps.pic_parameter_set_id = 1;
         },
         {unexpected("seq_parameter_set_id"), unexpected("pic_parameter_set_id")}},
        {"PPS prediction and deblocking rows", 0,
         [](Sets& s) {
             s.pps.weighted_bipred_idc = 1;
             s.pps.pic_init_qp_minus26 = -1;
             s.pps.deblocking_filter_control_present_flag = false;
         },
         {unexpected("weighted_bipred_idc"), unexpected("pic_init_qp_minus26"),
          unexpected("deblocking_filter_control_present_flag")}},
        {"720p chroma offset of 1080", 3, [](Sets& s) { s.pps.chroma_qp_index_offset = 3; },
         {unexpected("chroma_qp_index_offset")}},
    };
    for (Departure const& departure : departures) {
        SCOPED_TRACE(departure.name);
        // Built anew from the row for every departure, because the change edits it in place.
        Sets sets = conforming(FORMATS[departure.format]);
        departure.change(sets);
        EXPECT_EQ(check(FORMATS[departure.format], sets), departure.expected);
    }
}

// The values set below are wrong on purpose: a row that ought to be skipped but still ran would
// add its own warning to the expected list.
TEST(AVCIntraParameters, MissingInputsSkipTheirRowsOnly)
{
    IntraFormat const& format = FORMATS[1]; // class 100 1080p29.97
    Sets sets = conforming(format);
    sets.sps.vui.time_scale = 1;
    sets.sps.vui.fixed_frame_rate_flag = false;
    sets.pps.pic_parameter_set_id = 5;
    // Without a PPS its rows are skipped; without an edit rate the tick rate and, for class 100, the
    // level are not checked, but fixed_frame_rate_flag still is.
    RecordingErrorHandler handler;
    std::set<std::string> reported;
    // Conforming is 41 for this format. Class 100 picks its level by edit rate, so with no rate
    // given even 7 passes unreported.
    sets.sps.level_idc = 7;
    checkAVCIntraParameters(sets.sps, nullptr, true, std::nullopt, 1920, 1080, 100, reported, &handler);
    EXPECT_EQ(warnings(handler), std::vector<std::string>{unexpected("fixed_frame_rate_flag")});

    // A class that is none of the three keeps the class-independent rows: a class 100 set described
    // with a class of 0 passes all of them.
    EXPECT_EQ(check(format, conforming(format), true, std::nullopt, std::uint8_t{0}), std::vector<std::string>{});
    // Profile 100 and a chroma offset of -2 would be wrong for class 100, yet with class 0 they
    // draw no warning, because those rows depend on the class. The luma depth is the same for all
    // three classes and is still compared.
    Sets wrongDepth = conforming(format);
    wrongDepth.sps.profile_idc = 100;
    wrongDepth.sps.bit_depth_luma_minus8 = 0;
    wrongDepth.pps.chroma_qp_index_offset = -2;
    EXPECT_EQ(check(format, wrongDepth, true, std::nullopt, std::uint8_t{0}),
              std::vector<std::string>{unexpected("bit_depth_luma_minus8")});
}

// The set of reported names belongs to the caller and carries over between calls, which is what
// limits a name to one warning across access units.
TEST(AVCIntraParameters, EachNameIsReportedOncePerValidatorAndOnlyWithAHandler)
{
    IntraFormat const& format = FORMATS[0];
    Sets sets = conforming(format);
    sets.sps.seq_parameter_set_id = 3;
    sets.pps.seq_parameter_set_id = 3;
    RecordingErrorHandler handler;
    std::set<std::string> reported;
    // Each pass meets the wrong id twice, in the SPS and in the PPS, so six mismatches over three
    // passes must end in one warning.
    for (int accessUnit = 0; accessUnit < 3; ++accessUnit)
        checkAVCIntraParameters(sets.sps, &sets.pps, true, format.editRate, 1920, 1080, 100, reported, &handler);
    EXPECT_EQ(warnings(handler), std::vector<std::string>{unexpected("seq_parameter_set_id")});

    // Without a handler the names must not be recorded either; otherwise a later call with a
    // handler and the same set would stay silent about them.
    std::set<std::string> untouched;
    checkAVCIntraParameters(sets.sps, &sets.pps, true, format.editRate, 1920, 1080, 100, untouched, nullptr);
    EXPECT_TRUE(untouched.empty());
}

TEST(AVCIntraParameters, TickRateIsTwiceTheEditRateWithoutOverflow)
{
    // The extremes of the unsigned VUI fields and the signed edit rate. Cross-multiplying them
    // needs 2 * MIN32 * MAX32, about -2^64, which doesn't fit in a signed 64-bit integer.
    constexpr std::uint32_t MAX32 = std::numeric_limits<std::uint32_t>::max();
    constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
    struct Row {
        std::uint32_t numUnitsInTick, timeScale;
        MXFRational editRate;
        // The expected answer: whether timeScale / numUnitsInTick equals exactly twice the edit
        // rate. For 60000/1001 against 30000/1001 it does; for 30000/1001 the tick rate is merely
        // equal, so it doesn't.
        bool twice;
    };
    const Row rows[] = {
        {1001, 60000, {30000, 1001}, true},
        {1001, 30000, {30000, 1001}, false},
        {1, 50, {25, 1}, true},
        {2, 100, {25, 1}, true}, // 50 ticks a second either way
        {0, 0, {25, 0}, true},   // both without a rate
        {0, 50, {25, 1}, false},
        {1, 50, {25, 0}, false},
        {MAX32, MAX32, {MIN32, MIN32}, false},
        {MAX32, MAX32, {-1, -2}, true}, // the tick rate is 1, the edit rate one half
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::to_string(row.timeScale) + "/" + std::to_string(row.numUnitsInTick));
        AVCVUIParameters vui;
        vui.num_units_in_tick = row.numUnitsInTick;
        vui.time_scale = row.timeScale;
        EXPECT_EQ(tickRateIsTwiceEditRate(vui, row.editRate), row.twice);
    }
}

// Which delta_scale sequence each class, layout and frame height selects, told apart by three of
// its values (second, eighth, last) and its length.
TEST(AVCIntraScalingLists, ClassLayoutAndFrameHeightSelectTheSequence)
{
    struct Row {
        unsigned list, avcIntraClass;
        bool fullFrame;
        std::int64_t frameHeight;
        std::size_t count;
        // Enough to tell the sequences apart: for lists 1 and 2 the second value is 6, 5 or 4. For
        // list 6 the eighth value singles out -2 and -1, and the last value separates the rest as
        // 3, 9 and 4.
        std::int64_t second, eighth, last;
    };
    const Row rows[] = {
        {1, 50, false, 1080, 16, 6, 0, 12},  // A
        {2, 50, true, 720, 16, 6, 0, 12},    // A
        {1, 100, true, 720, 16, 5, 0, 8},    // B
        {2, 200, true, 720, 16, 5, 0, 8},    // B
        {1, 100, true, 1080, 16, 4, 0, 6},   // C
        {2, 200, false, 1080, 16, 4, 0, 6},  // C
        {1, 100, false, 1440, 16, 4, 0, 6},  // C: 720-line fields
        {6, 50, true, 1080, 64, 2, 0, 3},    // D
        {6, 50, false, 1080, 64, 2, 0, 9},   // E
        {6, 100, true, 720, 64, 2, -2, 4},   // F
        {6, 200, true, 1080, 64, 2, 0, 4},   // G
        {6, 100, false, 1080, 64, 3, -1, 13}, // H
        {6, 200, false, 1440, 64, 3, -1, 13}, // H
    };
    for (Row const& row : rows) {
        SCOPED_TRACE("list " + std::to_string(row.list) + " class " + std::to_string(row.avcIntraClass) +
                     (row.fullFrame ? " frame " : " field ") + std::to_string(row.frameHeight));
        AVCIntraDeltaScales const scales =
            expectedAVCIntraDeltaScales(row.list, row.avcIntraClass, row.fullFrame, row.frameHeight);
        // Length and pointer are asserted before the indexing below, since a wrong length would
        // make the reads at 7 and count - 1 run outside the sequence.
        ASSERT_EQ(scales.count, row.count);
        ASSERT_NE(scales.values, nullptr);
        EXPECT_EQ(scales.values[1], row.second);
        EXPECT_EQ(scales.values[7], row.eighth);
        EXPECT_EQ(scales.values[row.count - 1], row.last);
        // No expected list ever signals the default matrix: the next scale never reaches 0.
        int lastScale = 8;
        for (std::size_t i = 0; i < scales.count; ++i) {
            // The H.264 rule for the next scale, starting from 8. Adding 256 keeps the operand of
            // % from going negative: a delta of -10 gives 254. A first delta of -8 would give 0,
            // which tells a decoder to use the default matrix.
            lastScale = (lastScale + scales.values[i] + 256) % 256;
            EXPECT_NE(lastScale, 0) << "position " << i;
        }
    }
    // Lists that are not sent have no expected sequence, and neither has a class other than 50,
    // 100 and 200; a null values pointer tells the caller so.
    for (unsigned list : {0u, 3u, 7u})
        EXPECT_EQ(expectedAVCIntraDeltaScales(list, 100, true, 1080).values, nullptr);
    EXPECT_EQ(expectedAVCIntraDeltaScales(1, 0, true, 1080).values, nullptr);
}

// Calls the scaling-list check by itself, so the expected vectors hold nothing but flag and
// delta_scale warnings.
TEST(AVCIntraScalingLists, FlagsAndListsAreReportedByRowAndDeltaScaleOnce)
{
    IntraFormat const& format = FORMATS[0]; // class 100 1080p: lists C and G
    struct Case {
        const char* name;
        // The class given to the check. The sets themselves are built for class 100 in every case,
        // so 0 here changes the description and not the stream.
        unsigned avcIntraClass;
        Change change;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"as recorded", 100, [](Sets&) {}, {}},
        // The default-matrix signal: the first delta_scale brings the next scale to 0 and the list stops.
        {"list 1 signals the default matrix, list 6 differs too", 100,
         [](Sets& s) {
             // 8 - 8 = 0 ends the list after one value, so it is also shorter than the expected
             // 16. The edit to list 6 changes its last value from 4 to 5, and both differences
             // share the single delta_scale warning.
             s.sps.deltaScales[1] = {-8};
             s.sps.deltaScales[6][63] = 5;
         },
         {unexpected("delta_scale")}},
        {"list 2 of class 50", 100, [](Sets& s) { s.sps.deltaScales[2] = toVector(expectedAVCIntraDeltaScales(2, 50, true, 1080)); },
         {unexpected("delta_scale")}},
        {"list 3 sent, list 7 sent", 100,
         [](Sets& s) {
             // The flags are set but the lists stay empty, and no delta_scale warning follows. The
             // index is part of the name, so each list's flag is reported separately.
             s.sps.seq_scaling_list_present_flag[3] = true;
             s.sps.seq_scaling_list_present_flag[7] = true;
         },
         {unexpected("seq_scaling_list_present_flag[ 3 ]"), unexpected("seq_scaling_list_present_flag[ 7 ]")}},
        {"no list sent", 100,
         [](Sets& s) {
             // The outer vector keeps its eight entries, each now empty. A missing list is
             // reported through its flag and not a second time as a delta_scale difference.
             s.sps.seq_scaling_list_present_flag.assign(8, false);
             s.sps.deltaScales.assign(8, {});
         },
         {unexpected("seq_scaling_list_present_flag[ 1 ]"), unexpected("seq_scaling_list_present_flag[ 2 ]"),
          unexpected("seq_scaling_list_present_flag[ 6 ]")}},
        // Another class still gets the flag rows but no list comparison.
        {"class 0 compares no list", 0,
         [](Sets& s) {
             s.sps.deltaScales[1] = {-8};
             s.sps.seq_scaling_list_present_flag[0] = true;
         },
         {unexpected("seq_scaling_list_present_flag[ 0 ]")}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Sets sets = conforming(format);
        c.change(sets);
        RecordingErrorHandler handler;
        std::set<std::string> reported;
        // Frame layout and height are fixed at those of FORMATS[0]; choosing another format above
        // means changing them here too.
        checkAVCIntraScalingLists(sets.sps, c.avcIntraClass, true, 1080, reported, &handler);
        EXPECT_EQ(warnings(handler), c.expected);
    }
}

} // namespace
