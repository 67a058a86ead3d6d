// The SPS, VUI and PPS rows that the AVC Intra recording formats fix, checked one element at a time.
#include "essence/AVCParameterSetChecks.h"

#include "essence/AVCBitstreamValidator.h"
#include "essence/AVCIntraScalingLists.h"
#include "essence/AVCParser.h"

namespace {

// Compares decoded parameter sets with values derived from the AVC Intra class, the edit rate and
// the displayed size, and gives each outcome to reportUnexpectedValue under the element's name.
// checkAVCIntraParameters drives the run: it works out class and frame height once, then goes
// through SPS, VUI and PPS, leaving scaling lists, reference rows and timing to helpers. Where
// class, rate or size yields no expected value, the row is left out, not failed. Elements that
// depend on a presence flag are mostly checked only after that flag has passed. The caller's
// reportedNames set is shared by all the checks.
enum class RateGroup { None, Low, High };

// Sorts the rate by comparison with fixed rationals: 25/1 is Low and 60000/1001 is High, while
// 24/1, like a missing rate, gives None.
RateGroup rateGroup(std::optional<MXFRational> const& editRate)
{
    if (!editRate)
        return RateGroup::None;
    for (const MXFRational low : {MXFRational{24000, 1001}, MXFRational{25, 1}, MXFRational{30000, 1001}})
        if (*editRate == low)
            return RateGroup::Low;
    for (const MXFRational high : {MXFRational{50, 1}, MXFRational{60000, 1001}})
        if (*editRate == high)
            return RateGroup::High;
    return RateGroup::None;
}

// level_idc by class, rate group and frame height; 0 where the formats fix no level.
unsigned expectedLevel(unsigned avcIntraClass, RateGroup group, std::int64_t frameHeight)
{
    switch (avcIntraClass) {
    // Class 50 has one level for every rate and height, even when the rate is unknown. level_idc
    // is ten times the level number, so 40 means level 4.
    case 50:
        return 40;
    case 100:
        if (group == RateGroup::Low)
            return 41;
        if (group == RateGroup::High)
            return frameHeight == 1080 ? 42 : frameHeight == 720 ? 41 : 0;
        return 0;
    case 200:
        return group == RateGroup::Low ? 41 : group == RateGroup::High ? 50 : 0;
    default:
        return 0;
    }
}

} // namespace

// Tests time_scale / num_units_in_tick == 2 * rate by cross-multiplying, which avoids rounding.
// For 30000/1001 with time_scale 60000 and 1001 units, both products are 60060000.
bool tickRateIsTwiceEditRate(AVCVUIParameters const& vui, MXFRational const& editRate)
{
    // A zero on one side only is a mismatch. Without this test, time_scale 0 with 0 units would
    // equal 25/1, as both products would be 0.
    if ((vui.num_units_in_tick == 0) != (editRate.denominator == 0))
        return false;
    // time_scale and num_units_in_tick are 32-bit, the rate's members signed 32-bit: the products
    // need up to 66 bits.
    const __int128 left = static_cast<__int128>(vui.time_scale) * editRate.denominator;
    const __int128 right = static_cast<__int128>(2) * editRate.numerator * vui.num_units_in_tick;
    return left == right;
}

void checkAVCTimingRows(AVCVUIParameters const& vui, std::optional<MXFRational> const& editRate,
                        std::set<std::string>& reportedNames, ErrorHandler* errorHandler)
{
    // Without timing info the other timing elements are not in the stream, so the missing flag is
    // the single report.
    if (!reportUnexpectedValue(vui.timing_info_present_flag, "timing_info_present_flag", reportedNames, errorHandler))
        return;
    // An unknown edit rate skips only this comparison; the fixed frame rate flag is still checked.
    if (editRate)
        reportUnexpectedValue(tickRateIsTwiceEditRate(vui, *editRate), "time_scale/num_units_in_tick", reportedNames,
                              errorHandler);
    reportUnexpectedValue(vui.fixed_frame_rate_flag, "fixed_frame_rate_flag", reportedNames, errorHandler);
}

// Rows that hold for every class, so no class or size is needed. Intra pictures refer to no
// others, hence 0 reference frames, and the shortest frame_num of 4 bits is enough.
void checkAVCIntraReferenceRows(AVCSequenceParameterSet const& sps, std::set<std::string>& reportedNames,
                                ErrorHandler* errorHandler)
{
    reportUnexpectedValue(sps.log2_max_frame_num_minus4 == 0, "log2_max_frame_num_minus4", reportedNames, errorHandler);
    reportUnexpectedValue(sps.pic_order_cnt_type == 0, "pic_order_cnt_type", reportedNames, errorHandler);
    reportUnexpectedValue(sps.log2_max_pic_order_cnt_lsb_minus4 == 0, "log2_max_pic_order_cnt_lsb_minus4",
                          reportedNames, errorHandler);
    reportUnexpectedValue(sps.max_num_ref_frames == 0, "max_num_ref_frames", reportedNames, errorHandler);
    reportUnexpectedValue(!sps.gaps_in_frame_num_value_allowed_flag, "gaps_in_frame_num_value_allowed_flag",
                          reportedNames, errorHandler);
}

void checkAVCIntraParameters(AVCSequenceParameterSet const& sps, AVCPictureParameterSet const* pps, bool fullFrame,
                             std::optional<MXFRational> const& editRate, std::int32_t displayWidth,
                             std::int32_t displayHeight, std::optional<std::uint8_t> const& avcIntraClass,
                             std::set<std::string>& reportedNames, ErrorHandler* errorHandler)
{
    // A missing class becomes 0, which matches none of the known ones, so rows that differ by
    // class are skipped while the common rows still run.
    const unsigned intraClass = avcIntraClass.value_or(0);
    const bool knownClass = intraClass == 50 || intraClass == 100 || intraClass == 200;
    const bool class50 = intraClass == 50;
    // For field pictures displayHeight is the height of one field: 540 gives a frame height of
    // 1080. Widening to 64 bits first keeps the doubling from overflowing.
    const std::int64_t frameHeight = fullFrame ? std::int64_t{displayHeight} : 2 * std::int64_t{displayHeight};
    // Returns the result of the report, so that a row can decide whether the rows depending on it
    // are checked.
    const auto expect = [&](bool pass, const char* name) {
        return reportUnexpectedValue(pass, name, reportedNames, errorHandler);
    };

    // 110 is the High 10 profile and 122 High 4:2:2, in line with chroma_format_idc 1 (4:2:0) and
    // 2 (4:2:2) below.
    if (knownClass)
        expect(sps.profile_idc == (class50 ? 110 : 122), "profile");
    // constraint_set0_flag to constraint_set2_flag clear.
    expect(sps.constraintFlags < 32, "constraints");
    if (const unsigned level = expectedLevel(intraClass, rateGroup(editRate), frameHeight); level != 0)
        expect(sps.level_idc == level, "level");
    expect(sps.seq_parameter_set_id == 0, "seq_parameter_set_id");
    if (knownClass)
        expect(sps.chroma_format_idc == (class50 ? 1u : 2u), "chroma_format_idc");
    // The element is coded minus 8, so 2 stands for 10-bit samples.
    expect(sps.bit_depth_luma_minus8 == 2, "bit_depth_luma_minus8");
    expect(sps.bit_depth_chroma_minus8 == 2, "bit_depth_chroma_minus8");
    expect(!sps.qpprime_y_zero_transform_bypass_flag, "qpprime_y_zero_transform_bypass_flag");
    // The lists are compared only if the matrix is present; its absence gives one report instead
    // of one for each list.
    if (expect(sps.seq_scaling_matrix_present_flag, "seq_scaling_matrix_present_flag"))
        checkAVCIntraScalingLists(sps, intraClass, fullFrame, frameHeight, reportedNames, errorHandler);
    checkAVCIntraReferenceRows(sps, reportedNames, errorHandler);

    // 960-wide pictures have no width row.
    if (displayWidth == 1920 || displayWidth == 1440 || displayWidth == 1280)
        expect(sps.pic_width_in_mbs_minus1 == (displayWidth == 1920 ? 119u : displayWidth == 1440 ? 89u : 79u),
               "pic_width_in_mbs_minus1");
    // Sizes are coded in units of 16 lines, minus 1: 67 means 68 * 16 = 1088 lines, and 44 means
    // 45 * 16 = 720.
    if (fullFrame) {
        if (displayHeight == 1080 || displayHeight == 720)
            expect(sps.pic_height_in_map_units_minus1 == (displayHeight == 1080 ? 67u : 44u),
                   "pic_height_in_map_units_minus1");
        expect(sps.frame_mbs_only_flag, "frame_mbs_only_flag");
    } else {
        // With frame_mbs_only_flag clear a map unit spans 32 frame lines, so 33 means 34 * 32 =
        // 1088 lines for two 540-line fields.
        if (displayHeight == 540)
            expect(sps.pic_height_in_map_units_minus1 == 33, "pic_height_in_map_units_minus1");
        expect(!sps.frame_mbs_only_flag, "frame_mbs_only_flag");
        expect(sps.mb_adaptive_frame_field_flag, "mb_adaptive_frame_field_flag");
    }
    expect(sps.direct_8x8_inference_flag, "direct_8x8_inference_flag");
    // Only 720-line frames are coded at their displayed height; the others are cropped.
    expect(sps.frame_cropping_flag == (frameHeight != 720), "frame_cropping_flag");
    if (sps.frame_cropping_flag) {
        expect(sps.frame_crop_left_offset == 0, "frame_crop_left_offset");
        expect(sps.frame_crop_right_offset == 0, "frame_crop_right_offset");
        expect(sps.frame_crop_top_offset == 0, "frame_crop_top_offset");
        if (knownClass) {
            // Each value removes 8 lines, from 1088 to 1080, in different crop units. A unit is 2
            // lines for 4:2:0 frames, 4 for 4:2:0 fields, 1 for 4:2:2 frames and 2 for 4:2:2
            // fields: 4 * 2, 2 * 4, 8 * 1 and 4 * 2.
            const unsigned bottom = class50 ? (fullFrame ? 4 : 2) : (fullFrame ? 8 : 4);
            expect(sps.frame_crop_bottom_offset == bottom, "frame_crop_bottom_offset");
        }
    }

    if (expect(sps.vui_parameters_present_flag, "vui_parameters_present_flag")) {
        const AVCVUIParameters& vui = sps.vui;
        expect(vui.aspect_ratio_info_present_flag, "aspect_ratio_info_present_flag");
        // 255 announces an explicit sample aspect ratio in sar_width and sar_height, and 1 means
        // square samples.
        if (knownClass)
            expect(vui.aspect_ratio_idc == (class50 ? 255 : 1), "aspect_ratio_idc");
        if (class50 && vui.aspect_ratio_idc == 255) {
            expect(vui.sar_width == 3 || vui.sar_width == 4, "sar_width");
            // The height must complete the pair, so 4:3 and 3:4 both pass. A width of 5 fails its
            // own row, and the height is then compared with 3.
            expect(vui.sar_height == (vui.sar_width == 3 ? 4 : 3), "sar_height");
        }
        if (expect(vui.overscan_info_present_flag, "overscan_info_present_flag"))
            expect(vui.overscan_appropriate_flag, "overscan_appropriate_flag");
        expect(vui.video_signal_type_present_flag, "video_signal_type_present_flag");
        expect(vui.video_format == 0, "video_format");
        expect(!vui.chroma_loc_info_present_flag, "chroma_loc_info_present_flag");
        checkAVCTimingRows(vui, editRate, reportedNames, errorHandler);
        expect(!vui.nal_hrd_parameters_present_flag, "nal_hrd_parameters_present_flag");
        expect(!vui.vcl_hrd_parameters_present_flag, "vcl_hrd_parameters_present_flag");
        expect(!vui.pic_struct_present_flag, "pic_struct_present_flag");
        expect(!vui.bitstream_restriction_flag, "bitstream_restriction_flag");
    }

    // An access unit may come without a PPS; the SPS and VUI rows above have been checked by then.
    if (pps == nullptr)
        return;
    expect(pps->pic_parameter_set_id == 0, "pic_parameter_set_id");
    // Refers to the SPS whose id was required to be 0 above.
    expect(pps->seq_parameter_set_id == 0, "seq_parameter_set_id");
    expect(!pps->pic_order_present_flag, "pic_order_present_flag");
    expect(pps->num_slice_groups_minus1 == 0, "num_slice_groups_minus1");
    expect(pps->num_ref_idx_l0_active_minus1 == 0, "num_ref_idx_l0_active_minus1");
    expect(pps->num_ref_idx_l1_active_minus1 == 0, "num_ref_idx_l1_active_minus1");
    expect(!pps->weighted_pred_flag, "weighted_pred_flag");
    expect(pps->weighted_bipred_idc == 0, "weighted_bipred_idc");
    expect(pps->pic_init_qp_minus26 == 0, "pic_init_qp_minus26");
    expect(pps->pic_init_qs_minus26 == 0, "pic_init_qs_minus26");
    // Class 50 takes 4 at any height, and so do classes 100 and 200 at 720 lines; a class 100
    // picture of 1080 lines takes 3.
    if (knownClass)
        expect(pps->chroma_qp_index_offset == (class50 || frameHeight == 720 ? 4 : 3), "chroma_qp_index_offset");
    // This flag must be set, as it lets the slice headers carry their own deblocking settings.
    expect(pps->deblocking_filter_control_present_flag, "deblocking_filter_control_present_flag");
    expect(!pps->constrained_intra_pred_flag, "constrained_intra_pred_flag");
    expect(!pps->redundant_pic_cnt_present_flag, "redundant_pic_cnt_present_flag");
}
