// The checks of each parsed AVC picture element: NAL structure, parameter sets against the recording
// formats and the descriptor, GOP bookkeeping, intra picture size and field pairing.
#include "essence/AVCBitstreamValidator.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/labels/TamoKeys.h>
#include <mxf/constants/EssenceFormatFamily.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/assertion.h>

#include "essence/AVCParameterSetChecks.h"
#include "essence/AVCParser.h"

namespace {

// CaptureGamma labels of the full-range transfer characteristics; KLVKey equality skips the version.
constexpr KLVKey FULL_RANGE_GAMMAS[] = {
    TAMO_TRANSFER_CHARACTERISTICS_0508,
    TAMO_TRANSFER_CHARACTERISTICS_0604,
    TAMO_TRANSFER_CHARACTERISTICS_0605,
};

// Frame payload in bytes of the AVC Intra classes, by class, profile, display size and edit rate.
// Each class has one profile at every rate, as the intra parameter-set checks hold it (class 50:
// 110, 4:2:0; classes 100 and 200: 122, 4:2:2): a class-50 picture at 25/1 under profile 122, or a
// class-200 one at the 1001 rates under 110, fails those checks anyway, and elements coded by the
// class's own profile (as encoders write class 50) get their payload here at every rate.
struct IntraPayloadRow {
    // avcIntraClass is compared with the class that AVCBitstreamValidator::model derives from the
    // descriptor's PictureEssenceCoding, not with anything read from the bitstream.
    unsigned avcIntraClass;
    unsigned profile;
    std::uint32_t width;
    // With 0, one row serves both scans: 540 is the display height of an interlaced picture, 1080
    // that of a progressive one.
    std::uint32_t height; // 0: 540 or 1080
    MXFRational editRate;
    std::uint32_t payload;
};
// intraFramePayload takes the first row whose class, profile, width, height and edit rate all
// match. A combination without a row, such as class 200 at 720 lines, gets no payload from this
// table.
constexpr IntraPayloadRow INTRA_PAYLOADS[] = {
    {100, 122, 1280, 720, {60000, 1001}, 230912},
    {100, 122, 1280, 720, {50, 1}, 279040},
    {100, 122, 1920, 0, {30000, 1001}, 462848},
    {100, 122, 1920, 0, {24000, 1001}, 462848},
    {100, 122, 1920, 0, {60000, 1001}, 462848},
    {100, 122, 1920, 0, {25, 1}, 559104},
    {100, 122, 1920, 0, {50, 1}, 559104},
    {50, 110, 1440, 0, {30000, 1001}, 223232},
    {50, 110, 1440, 0, {24000, 1001}, 223232},
    {50, 110, 1440, 0, {25, 1}, 271360},
    {200, 122, 1920, 0, {30000, 1001}, 943104},
    {200, 122, 1920, 0, {24000, 1001}, 943104},
    {200, 122, 1920, 0, {60000, 1001}, 943104},
    {200, 122, 1920, 0, {25, 1}, 1134592},
    {200, 122, 1920, 0, {50, 1}, 1134592},
};

bool contains(std::vector<int> const& types, int type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The unexpected-value rows of the paths that do not go through checkAVCIntraParameters.
struct Rows {
    // The set belongs to the validator and is shared by its checks, so a name reported for one
    // picture stays silent for later ones. Rows only borrows it and is meant to live on the stack
    // of one check.
    std::set<std::string>& reportedNames;
    ErrorHandler* errorHandler;

    // Hands the condition back, so a caller can nest checks that make sense only when the outer
    // one holds, such as the VUI rows under vui_parameters_present_flag.
    bool operator()(bool pass, const char* name) const
    {
        return reportUnexpectedValue(pass, name, reportedNames, errorHandler);
    }
};

// chroma_format_idc and bit depths of the long-GOP High and High 4:2:2 formats.
void checkLongGOPCodingRows(Rows const& expect, AVCSequenceParameterSet const& sps)
{
    // Other profiles have no rows here and pass without a report.
    if (sps.profile_idc != 100 && sps.profile_idc != 122)
        return;
    const bool high422 = sps.profile_idc == 122;
    // Profile 122 stands for 4:2:2 at 10 bits (chroma_format_idc 2, depths 2 + 8), profile 100 for
    // 4:2:0 at 8 bits (1, and 0 + 8).
    expect(sps.chroma_format_idc == (high422 ? 2u : 1u), "chroma_format_idc");
    expect(sps.bit_depth_luma_minus8 == (high422 ? 2u : 0u), "bit_depth_luma_minus8");
    expect(sps.bit_depth_chroma_minus8 == (high422 ? 2u : 0u), "bit_depth_chroma_minus8");
}

// Picture size rows of the 2K and 4K formats.
void checkUHDSizeRows(Rows const& expect, AVCSequenceParameterSet const& sps, std::optional<std::uint32_t> width,
                      std::optional<std::uint32_t> height)
{
    // Sizes are coded in macroblocks of 16 samples, minus one: 4096 / 16 - 1 = 255, 3840 / 16 - 1
    // = 239, 2048 / 16 - 1 = 127. A missing or different width has no row.
    if (width && (*width == 4096 || *width == 3840 || *width == 2048))
        expect(sps.pic_width_in_mbs_minus1 == (*width == 4096 ? 255u : *width == 3840 ? 239u : 127u),
               "pic_width_in_mbs_minus1");
    // 2160 / 16 - 1 = 134. 1080 is not a multiple of 16, so 1088 lines are coded: 1088 / 16 - 1 =
    // 67.
    if (height && (*height == 2160 || *height == 1080))
        expect(sps.pic_height_in_map_units_minus1 == (*height == 2160 ? 134u : 67u), "pic_height_in_map_units_minus1");
}

// Cropping rows of the 2K and 4K formats: 1080-line pictures are cropped from 1088 coded lines.
void checkUHDCroppingRows(Rows const& expect, AVCSequenceParameterSet const& sps, std::optional<std::uint32_t> height,
                          std::uint64_t bottomOffset)
{
    // 2160 lines are exactly 135 macroblocks, so those pictures must not set the flag.
    if (height)
        expect(sps.frame_cropping_flag == (*height == 1080), "frame_cropping_flag");
    // The offsets are sent only with the flag, so there is nothing to compare without it.
    if (!sps.frame_cropping_flag)
        return;
    expect(sps.frame_crop_left_offset == 0, "frame_crop_left_offset");
    expect(sps.frame_crop_right_offset == 0, "frame_crop_right_offset");
    expect(sps.frame_crop_top_offset == 0, "frame_crop_top_offset");
    // The unit of this offset depends on the chroma format, hence the parameter: the intra rows
    // pass 8 units of one line, the long-GOP rows 4 units of two lines.
    expect(sps.frame_crop_bottom_offset == bottomOffset, "frame_crop_bottom_offset");
}

// Decides between the HD rows and the 2K/4K rows. The height is that of the descriptor, which for
// separate fields is one field: 1920x540 counts as HD when fullFrame is false, 1920x1080 only when
// it is true. The 720-line sizes are accepted with either layout.
bool isHDSize(std::uint32_t width, std::uint32_t height, bool fullFrame)
{
    if ((width == 1280 || width == 960) && height == 720)
        return true;
    return (width == 1920 || width == 1440) && height == (fullFrame ? 1080u : 540u);
}

} // namespace

// Runs once per parsed picture element. Parameter sets, GOP statistics and picture size are judged
// from the first access unit; the second matters only for the end-of-sequence NAL types and for
// field pairing. The values compared against come from model, so the metadata has to be read
// first, and each picture may update the merged values that the next one is held to.
void AVCBitstreamValidator::accessUnit(bool secondDelimiterFound, std::vector<int> firstNalUnitTypes,
                                       std::vector<int> secondNalUnitTypes, std::size_t elementSize,
                                       AVCAccessUnit first, AVCAccessUnit second)
{
    const Rows expect{reportedNames, errorHandler};

    // NAL type 10 is end_of_seq and 11, tested next, is end_of_stream. Both share one error code
    // but have their own text as key, so each can be reported once.
    if (contains(firstNalUnitTypes, 10) || contains(secondNalUnitTypes, 10))
        reportOnce(E_MXFVALIDATOR_AVC_BITSTREAM_END_OF_SEQ, "bitstream should not contain end_of_seq",
                   "bitstream should not contain end_of_seq");
    if (contains(firstNalUnitTypes, 11) || contains(secondNalUnitTypes, 11))
        reportOnce(E_MXFVALIDATOR_AVC_BITSTREAM_END_OF_SEQ, "bitstream should not contain end_of_stream",
                   "bitstream should not contain end_of_stream");
    // maxGOP comes from the descriptor, so the strict NAL layout is applied only to files that
    // declare every picture to be its own GOP.
    if (maxGOP && *maxGOP == 1)
        checkIntraOnlyNalStructure(firstNalUnitTypes);

    const AVCSequenceParameterSet* sps = first.sps;
    // An access unit without a sequence parameter set counts as not intra, so the size check below
    // is skipped for it and sps is never dereferenced when null.
    const bool intra = sps != nullptr && (sps->constraintFlags & AVC_CONSTRAINT_SET3_FLAG) != 0;
    if (sps != nullptr) {
        // model has already stored the descriptor's profile, constraint and level when they are
        // present, so this compares stream with descriptor. Without them the first picture's
        // values become the reference for later pictures.
        mergeValue(profile, profileReported, sps->profile_idc, "inconsistent AVC profile");
        mergeValue(profileConstraint, profileConstraintReported, sps->constraintFlags,
                   "inconsistent AVC profile constraint");
        mergeValue(level, levelReported, sps->level_idc, "inconsistent AVC level");
        // Does nothing when the descriptor has an AVC sub-descriptor and no coding label was
        // stored, because model reads the label only in the other case.
        checkPictureEssenceCoding(sps->profile_idc, sps->constraintFlags);
        // Intra formats code frames, MBAFF for interlace; long GOP codes interlace as field pictures.
        const bool fieldPicExpected = !intra && !sps->frame_mbs_only_flag;
        // Example: a long-GOP stream with frame_mbs_only_flag 0 must have field_pic_flag set,
        // while an intra stream with the same flag must not.
        expect(first.info.fieldPic == fieldPicExpected, "field_pic_flag");
    }

    // Called for every picture, also without a parameter set, because a missing set is just what
    // some flag values forbid.
    checkParameterSetLocation(sequenceParameterSetFlag, sequenceParameterSetFlagReported, sps != nullptr,
                              first.info.pictureType, "inconsistent sequence parameter set flag");
    checkParameterSetLocation(pictureParameterSetFlag, pictureParameterSetFlagReported, first.pps != nullptr,
                              first.info.pictureType, "inconsistent picture parameter set flag");

    if (sps != nullptr) {
        checkRecordingFormat(*sps, first.pps, intra);
        checkAgainstDescriptor(*sps);
        // max_num_ref_frames is at most 16 in a valid stream; a larger value saturates.
        gopStatistics.largestRefFrames = static_cast<std::uint16_t>(
            std::min<std::uint64_t>(0xFFFF, std::max<std::uint64_t>(gopStatistics.largestRefFrames,
                                                                    sps->max_num_ref_frames)));
    }

    // Pictures without a parameter set are counted too, since the GOP pattern needs every picture
    // in stream order. endStream evaluates the totals.
    gopStatistics.addPicture(first.info.pictureType, first.info.idr);

    if (intra)
        checkPictureSize(*sps, elementSize);
    checkFieldPairing(secondDelimiterFound, first.info, second.info);
}

// Reports an error once per key over the whole run. The key is stored only when a handler is
// present, so problems met before setErrorHandler can still be reported afterwards.
void AVCBitstreamValidator::reportOnce(util::uuid const& code, std::string const& key, std::string const& text)
{
    if (errorHandler == nullptr || !reportedNames.insert(key).second)
        return;
    errorHandler->error(code, text);
}

// Accepts a list such as 9, 7, 8 followed by eight times 5: delimiter, sequence and picture
// parameter sets, then IDR slices. Each rule has its own text as key, so one bad picture can give
// several errors, and each error appears once. An empty list breaks all of them but the IDR-only
// rule.
void AVCBitstreamValidator::checkIntraOnlyNalStructure(std::vector<int> const& types)
{
    const auto structure = [this](const char* text) {
        reportOnce(E_MXFVALIDATOR_AVC_BITSTREAM_NAL_STRUCTURE, text, text);
    };
    if (types.empty() || types.front() != 9)
        structure("bitstream must start with an Access Unit Delimiter");
    if (!contains(types, 7))
        structure("bitstream must contain sequence parameter set");
    if (!contains(types, 8))
        structure("bitstream must contain picture parameter set");
    // Counts NAL units of type 5, so a picture with seven IDR slices and one of type 1 fails both
    // this rule and the IDR-only rule.
    if (std::count(types.begin(), types.end(), 5) != 8)
        structure("bitstream must contain 8 slices");
    if (std::any_of(types.begin(), types.end(), [](int type) { return type >= 0 && type <= 4; }))
        structure("bitstream must only contain IDR slices");
    // Catches trailing NAL units of any other type, filler data of type 12 included.
    if (types.empty() || types.back() != 5)
        structure("NALs should not be present after the last slice NAL");
}

void AVCBitstreamValidator::checkParameterSetLocation(std::optional<std::uint8_t> const& flag, bool& reported,
                                                      bool carried, std::uint8_t pictureType,
                                                      std::string const& message)
{
    // Without the descriptor's flag there is no claim to test, and after one mismatch the check
    // stays off for the rest of the stream.
    if (!flag || reported)
        return;
    // Bits 4 to 6 of the descriptor's flag say where the parameter set is carried.
    bool consistent = true;
    // Example: 0x30 with a P picture (type 2) that carries the set gives carried true against an
    // expected false, a mismatch. Values such as 0x00 or 0x40 fall to the default and accept
    // either placement.
    switch (*flag & 0x70) {
    case 0x10: // in the first access unit only
        consistent = carried == (editUnitIndex == 0);
        break;
    case 0x20: // in every access unit
        consistent = carried;
        break;
    case 0x30: // in every I picture only
        consistent = carried == (pictureType == 1);
        break;
    default:
        break;
    }
    if (!consistent && errorHandler != nullptr)
        errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_AVC_BITSTREAM_METADATA, message);
    // Set on a mismatch even without a handler, so a handler attached later does not hear of it.
    reported = !consistent;
}

// Picks one group of rows from two questions: intra or long GOP, and HD size or not. When the
// descriptor lacks a size or layout the picture is treated as not HD, and the size rows there skip
// the values that are absent.
void AVCBitstreamValidator::checkRecordingFormat(AVCSequenceParameterSet const& sps, AVCPictureParameterSet const* pps,
                                                 bool intra)
{
    // Being true guarantees that width, height and fullFrame are set. The calls below and
    // checkLongGOPHDRows dereference them without testing again.
    const bool hdSize = displayWidth && displayHeight && fullFrame && isHDSize(*displayWidth, *displayHeight, *fullFrame);
    if (intra && hdSize) {
        checkAVCIntraParameters(sps, pps, *fullFrame, editRate, static_cast<std::int32_t>(*displayWidth),
                                static_cast<std::int32_t>(*displayHeight), avcIntraClass, reportedNames, errorHandler);
        return;
    }
    const Rows expect{reportedNames, errorHandler};
    if (intra) {
        checkIntraUHDRows(sps, pps);
        return;
    }
    checkLongGOPCodingRows(expect, sps);
    expect(!sps.gaps_in_frame_num_value_allowed_flag, "gaps_in_frame_num_value_allowed_flag");
    if (hdSize)
        checkLongGOPHDRows(sps);
    else
        checkLongGOPUHDRows(sps);
}

void AVCBitstreamValidator::checkIntraUHDRows(AVCSequenceParameterSet const& sps, AVCPictureParameterSet const* pps)
{
    const Rows expect{reportedNames, errorHandler};
    expect(sps.profile_idc == 122, "profile");
    // Bits worth 32 or more must be clear. constraint_set3 is known to be set here, as it is what
    // makes the picture intra.
    expect(sps.constraintFlags < 32, "constraints");
    // The level depends on how many macroblocks pass per second, so it needs both size and rate.
    // At 30000/1001 a width of 3840 expects level_idc 51 and 4096 expects 52; at 50 frames per
    // second both expect 52.
    if (displayHeight && *displayHeight == 2160 && editRate && displayWidth) {
        const MXFRational rate = *editRate;
        const bool ntsc30 = rate == MXFRational{30000, 1001};
        unsigned level = 0;
        if (rate == MXFRational{24000, 1001} || rate == MXFRational{24, 1} || rate == MXFRational{25, 1} ||
            (ntsc30 && *displayWidth == 3840))
            level = 51;
        else if ((ntsc30 && *displayWidth == 4096) || rate == MXFRational{50, 1} || rate == MXFRational{60000, 1001})
            level = 52;
        // Level 0 means that no rule covers the rate, 30/1 for instance, and the level is then
        // left unchecked.
        if (level != 0)
            expect(sps.level_idc == level, "level");
    }
    // 2048x1080 arrives here because isHDSize takes only 1920 and 1440 at that height. Level 42
    // passes at every rate, level 50 only at 60000/1001.
    if (displayHeight && *displayHeight == 1080 && editRate)
        expect(sps.level_idc == 42 || (sps.level_idc == 50 && *editRate == MXFRational{60000, 1001}), "level");
    expect(sps.seq_parameter_set_id == 0, "seq_parameter_set_id");
    expect(sps.chroma_format_idc == 2, "chroma_format_idc");
    expect(sps.bit_depth_luma_minus8 == 2, "bit_depth_luma_minus8");
    expect(sps.bit_depth_chroma_minus8 == 2, "bit_depth_chroma_minus8");
    expect(!sps.qpprime_y_zero_transform_bypass_flag, "qpprime_y_zero_transform_bypass_flag");
    checkAVCIntraReferenceRows(sps, reportedNames, errorHandler);
    checkUHDSizeRows(expect, sps, displayWidth, displayHeight);
    expect(sps.frame_mbs_only_flag, "frame_mbs_only_flag");
    expect(sps.direct_8x8_inference_flag, "direct_8x8_inference_flag");
    // In 4:2:2 frames one crop unit is one line, so 8 units bring 1088 coded lines to 1080.
    checkUHDCroppingRows(expect, sps, displayHeight, 8);
    // The VUI fields have meaning only when the flag is set. The picture parameter set rows
    // further down do not depend on it and run in either case.
    if (expect(sps.vui_parameters_present_flag, "vui_parameters_present_flag")) {
        const AVCVUIParameters& vui = sps.vui;
        expect(vui.aspect_ratio_info_present_flag, "aspect_ratio_info_present_flag");
        expect(vui.aspect_ratio_idc == 1, "aspect_ratio_idc");
        expect(!vui.overscan_info_present_flag, "overscan_info_present_flag");
        checkAVCTimingRows(vui, editRate, reportedNames, errorHandler);
        expect(!vui.bitstream_restriction_flag, "bitstream_restriction_flag");
    }
    // An access unit need not carry a picture parameter set; its presence is judged by
    // checkParameterSetLocation.
    if (pps == nullptr)
        return;
    expect(pps->pic_parameter_set_id == 0, "pic_parameter_set_id");
    // Shares its name with the sequence parameter set row above, so only the first of the two to
    // fail is reported.
    expect(pps->seq_parameter_set_id == 0, "seq_parameter_set_id");
    expect(pps->num_slice_groups_minus1 == 0, "num_slice_groups_minus1");
    expect(!pps->redundant_pic_cnt_present_flag, "redundant_pic_cnt_present_flag");
}

// Must be called only for an HD size, as checkRecordingFormat does, because the display size and
// layout are dereferenced unchecked.
void AVCBitstreamValidator::checkLongGOPHDRows(AVCSequenceParameterSet const& sps)
{
    const Rows expect{reportedNames, errorHandler};
    const std::uint32_t width = *displayWidth;
    const std::uint32_t height = *displayHeight;
    const bool interlaced = !*fullFrame;
    // 1920 / 16 - 1 = 119, 1440 / 16 - 1 = 89, 1280 / 16 - 1 = 79. The 960 width also counts as HD
    // but has no row here.
    if (width == 1920 || width == 1440 || width == 1280)
        expect(sps.pic_width_in_mbs_minus1 == (width == 1920 ? 119u : width == 1440 ? 89u : 79u),
               "pic_width_in_mbs_minus1");
    // With frame_mbs_only_flag 0 a map unit covers 32 frame lines instead of 16: 1088 / 32 - 1 =
    // 33. Progressive pictures give 1088 / 16 - 1 = 67 and 720 / 16 - 1 = 44.
    if (interlaced) {
        if (height == 540)
            expect(sps.pic_height_in_map_units_minus1 == 33, "pic_height_in_map_units_minus1");
        expect(!sps.frame_mbs_only_flag, "frame_mbs_only_flag");
    } else {
        if (height == 1080 || height == 720)
            expect(sps.pic_height_in_map_units_minus1 == (height == 1080 ? 67u : 44u), "pic_height_in_map_units_minus1");
        expect(sps.frame_mbs_only_flag, "frame_mbs_only_flag");
    }
    // 720 lines are exactly 45 macroblocks, so cropping is not required there. A stream that sets
    // the flag anyway passes if its offsets are all 0.
    if (height != 720)
        expect(sps.frame_cropping_flag, "frame_cropping_flag");
    if (sps.frame_cropping_flag) {
        expect(sps.frame_crop_left_offset == 0, "frame_crop_left_offset");
        expect(sps.frame_crop_right_offset == 0, "frame_crop_right_offset");
        expect(sps.frame_crop_top_offset == 0, "frame_crop_top_offset");
        // Crop units are 2 lines (4:2:0 frames) or 1 (4:2:2), doubled for field pairs: 8 lines in all.
        if (height == 720)
            expect(sps.frame_crop_bottom_offset == 0, "frame_crop_bottom_offset");
        else if (sps.profile_idc == 122)
            expect(sps.frame_crop_bottom_offset == (interlaced ? 4u : 8u), "frame_crop_bottom_offset");
        else if (sps.profile_idc == 100)
            expect(sps.frame_crop_bottom_offset == (interlaced ? 2u : 4u), "frame_crop_bottom_offset");
    }
    if (!expect(sps.vui_parameters_present_flag, "vui_parameters_present_flag"))
        return;
    const AVCVUIParameters& vui = sps.vui;
    if (expect(vui.aspect_ratio_info_present_flag, "aspect_ratio_info_present_flag")) {
        if (width == 1440) {
            // 1440-wide pictures are anamorphic 16:9: aspect_ratio_idc 14 (4:3) or the same as an explicit SAR.
            expect(vui.aspect_ratio_idc == 14 || vui.aspect_ratio_idc == 255, "aspect_ratio_idc");
            // The sar fields are sent only with the explicit value 255, so they are compared in
            // that case alone.
            if (vui.aspect_ratio_idc == 255) {
                expect(vui.sar_width == 4, "sar_width");
                expect(vui.sar_height == 3, "sar_height");
            }
        } else {
            expect(vui.aspect_ratio_idc == 1, "aspect_ratio_idc");
        }
    }
    expect(!vui.chroma_loc_info_present_flag, "chroma_loc_info_present_flag");
    checkAVCTimingRows(vui, editRate, reportedNames, errorHandler);
    // True as soon as one schedule is marked constant bit rate; an empty list gives false and
    // passes.
    const auto constantBitRate = [](AVCHRDParameters const& hrd) {
        return std::any_of(hrd.cbr_flag.begin(), hrd.cbr_flag.end(), [](bool cbr) { return cbr; });
    };
    // The rate mode is examined only when the HRD parameters are there; their absence is reported
    // under its own name. The NAL and VCL rows share the name cbr_flag and so give one warning
    // between them.
    if (expect(vui.nal_hrd_parameters_present_flag, "nal_hrd_parameters_present_flag"))
        expect(!constantBitRate(vui.nalHrd), "cbr_flag");
    if (expect(vui.vcl_hrd_parameters_present_flag, "vcl_hrd_parameters_present_flag"))
        expect(!constantBitRate(vui.vclHrd), "cbr_flag");
}

// Also serves long-GOP pictures whose descriptor gives no size. The scan, VUI and timing rows
// still apply to them, while the size rows are skipped.
void AVCBitstreamValidator::checkLongGOPUHDRows(AVCSequenceParameterSet const& sps)
{
    const Rows expect{reportedNames, errorHandler};
    checkUHDSizeRows(expect, sps, displayWidth, displayHeight);
    expect(sps.frame_mbs_only_flag, "frame_mbs_only_flag");
    checkUHDCroppingRows(expect, sps, displayHeight, 4);
    if (!expect(sps.vui_parameters_present_flag, "vui_parameters_present_flag"))
        return;
    const AVCVUIParameters& vui = sps.vui;
    expect(vui.aspect_ratio_info_present_flag, "aspect_ratio_info_present_flag");
    expect(vui.aspect_ratio_idc == 1, "aspect_ratio_idc");
    expect(!vui.chroma_loc_info_present_flag, "chroma_loc_info_present_flag");
    checkAVCTimingRows(vui, editRate, reportedNames, errorHandler);
}

void AVCBitstreamValidator::checkAgainstDescriptor(AVCSequenceParameterSet const& sps)
{
    // Monochrome (0) has no subsampling to compare, and the range test also keeps the table index
    // within 0 to 2.
    if (subsampling && sps.chroma_format_idc >= 1 && sps.chroma_format_idc <= 3) {
        // 4:2:0, 4:2:2 and 4:4:4 as (horizontal, vertical) subsampling.
        static constexpr std::uint32_t EXPECTED[3][2] = {{2, 2}, {2, 1}, {1, 1}};
        const auto& expected = EXPECTED[sps.chroma_format_idc - 1];
        reportHeaderMetadataInconsistency(subsampling->first == expected[0] && subsampling->second == expected[1],
                                          "chroma_format_idc", "CDCIPictureDescriptor.Subsampling", reportedNames,
                                          errorHandler);
    }
    // The stream stores the depth less 8: a value of 2 matches a descriptor depth of 10.
    if (componentDepth)
        reportHeaderMetadataInconsistency(sps.bit_depth_luma_minus8 + 8 == *componentDepth, "bit_depth_luma_minus8",
                                          "CDCIPictureDescriptor.ComnponentDepth", reportedNames, errorHandler);
    if (sps.vui_parameters_present_flag && sps.vui.video_signal_type_present_flag) {
        // Without CaptureGamma the picture is taken as narrow range.
        const bool fullRange =
            captureGamma && std::find(std::begin(FULL_RANGE_GAMMAS), std::end(FULL_RANGE_GAMMAS), *captureGamma) !=
                                std::end(FULL_RANGE_GAMMAS);
        reportUnexpectedValue(sps.vui.video_full_range_flag == fullRange, "video_full_range_flag", reportedNames,
                              errorHandler);
    }
    if (maximumBitRate && sps.vui_parameters_present_flag) {
        // Each HRD block is compared only if the stream sent it, under its own prefix, so a
        // mismatch in one does not silence the other.
        if (sps.vui.nal_hrd_parameters_present_flag)
            checkHRDBitRate(sps.vui.nalHrd, *maximumBitRate, "nal_hrd_parameters", reportedNames, errorHandler);
        if (sps.vui.vcl_hrd_parameters_present_flag)
            checkHRDBitRate(sps.vui.vclHrd, *maximumBitRate, "vcl_hrd_parameters", reportedNames, errorHandler);
    }
}

// Returns the expected frame payload in bytes, or 0 when no rule fits. The caller must have
// checked that edit rate, width and height are set.
std::uint32_t AVCBitstreamValidator::intraFramePayload(AVCSequenceParameterSet const& sps) const
{
    const std::uint32_t width = *displayWidth;
    const std::uint32_t height = *displayHeight;
    const MXFRational rate = *editRate;
    std::uint32_t payload = 0;
    // The table applies when the descriptor named an AVC Intra class. Class 0, stored for any
    // other coding label, matches no row.
    if (avcIntraClass) {
        for (const IntraPayloadRow& row : INTRA_PAYLOADS) {
            const bool heightMatches = row.height == 0 ? (height == 540 || height == 1080) : height == row.height;
            if (row.avcIntraClass == *avcIntraClass && row.profile == sps.profile_idc && row.width == width &&
                heightMatches && row.editRate == rate) {
                payload = row.payload;
                break;
            }
        }
    }
    // The 2K and 4K intra formats; the AS-11 families have their own sizes.
    if (!maximumBitRate || family == ESSENCE_FORMAT_FAMILY_AS11_AVC || family == ESSENCE_FORMAT_FAMILY_AS11_X1)
        return payload;
    // One payload for 2048x1080 at every edit rate.
    if (width == 2048 && height == 1080)
        return 462848;
    if ((width == 3840 || width == 4096) && height == 2160) {
        // Scales the bit rate to 30 frames per second so that one threshold separates the two
        // payload sizes. Example: 240000000 at 24000/1001 rounds the rate to 24 and gives
        // 240000000 x 30 / 24 = 300000000, below 310000000, so 1250304; 600000000 at 50/1 gives
        // 360000000 and 1999872.
        std::uint64_t perFrame = 0; // MaximumBitRate x 30 / rounded rate
        if (rate.denominator != 0) {
            const std::int64_t rounded =
                (std::int64_t{rate.numerator} + rate.denominator - 1) / std::int64_t{rate.denominator};
            // A rate that rounds to 0 or below has no frame payload.
            if (rounded <= 0)
                return 0;
            // Multiplied in 64 bits, because 30 times a rate of 200000000 already exceeds 32 bits.
            perFrame = std::uint64_t{*maximumBitRate} * 30 / static_cast<std::uint64_t>(rounded);
        }
        return static_cast<std::uint32_t>(perFrame) < 310000000 ? 1250304 : 1999872;
    }
    return payload;
}

// Runs only for intra pictures, whose coded size is fixed by the format. It stops after the first
// wrong size, and stays idle while the descriptor lacks a size or there is no edit rate.
void AVCBitstreamValidator::checkPictureSize(AVCSequenceParameterSet const& sps, std::size_t elementSize)
{
    if (pictureSizeReported || !editRate || !displayWidth || !displayHeight)
        return;
    const std::uint32_t payload = intraFramePayload(sps);
    if (payload == 0)
        return;
    // The payload plus the bytes of the element's fixed headers and fill.
    const std::uint64_t expected = std::uint64_t{payload} + (*displayHeight == 720 ? 5632 : 9728);
    // Example: 462848 + 9728 = 472576 bytes for class 100 at 1080 lines and 30000/1001. A
    // constant-size index needs exactly that; with a variable-size index smaller elements are
    // accepted and only larger ones fail.
    const bool wrong = indexIsVBE ? elementSize > expected : elementSize != expected;
    if (!wrong)
        return;
    if (errorHandler != nullptr)
        errorHandler->error(E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PICTURE_SIZE, "unexpected picture size");
    pictureSizeReported = true;
}

void AVCBitstreamValidator::checkFieldPairing(bool secondDelimiterFound, AVCAccessUnitInfo const& first,
                                              AVCAccessUnitInfo const& second)
{
    // Field pictures need two access units per element and frame pictures one. Both kinds of
    // mismatch use the same key, so whichever comes first is the only one reported.
    if (first.fieldPic != secondDelimiterFound)
        reportOnce(E_MXFVALIDATOR_AVC_WRAPPING, "field count",
                   secondDelimiterFound ? "unexpected second access unit in frame"
                                        : "missing second access unit in frame");
    // The second picture's values are compared only when both a field picture and a second
    // delimiter are there.
    if (!first.fieldPic || !secondDelimiterFound)
        return;
    const Rows expect{reportedNames, errorHandler};
    // Widened to 64 bits so that adding 1 to the largest 32-bit count cannot overflow.
    expect(std::int64_t{second.picOrderCnt} == std::int64_t{first.picOrderCnt} + 1, "second field picture order count");
    // The second field of an I or P picture is P; of a B picture, B.
    util::assertion_check(first.pictureType >= 1 && first.pictureType <= 3, "unexpected picture coding type");
    // Types 1, 2 and 3 are I, P and B: a first field of type 1 or 2 expects 2, one of type 3
    // expects 3.
    expect(second.pictureType == (first.pictureType == 3 ? 3 : 2), "second field primary_pic_type");
}
