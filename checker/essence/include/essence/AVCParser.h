// AVCParser: the H.264 byte stream of one picture element read into parameter sets and an access-unit summary.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <util/bit_stream.h>

// Syntax elements keep the names of ITU-T H.264 (older names where the messages use them). Flags
// are bool, ue and se fields unsigned and signed 64-bit; a field the stream does not carry stays 0,
// false or empty unless a default is given.

struct AVCHRDParameters {
    std::uint64_t cpb_cnt_minus1 = 0;
    std::uint8_t bit_rate_scale = 0;
    std::uint8_t cpb_size_scale = 0;
    std::vector<std::uint64_t> bit_rate_value_minus1;
    std::vector<std::uint64_t> cpb_size_value_minus1;
    std::vector<bool> cbr_flag;
    std::uint8_t initial_cpb_removal_delay_length_minus1 = 0;
    std::uint8_t cpb_removal_delay_length_minus1 = 0;
    std::uint8_t dpb_output_delay_length_minus1 = 0;
    std::uint8_t time_offset_length = 0;
};

struct AVCVUIParameters {
    bool aspect_ratio_info_present_flag = false;
    std::uint8_t aspect_ratio_idc = 0;
    std::uint16_t sar_width = 0;
    std::uint16_t sar_height = 0;
    bool overscan_info_present_flag = false;
    bool overscan_appropriate_flag = false;
    bool video_signal_type_present_flag = false;
    std::uint8_t video_format = 0;
    bool video_full_range_flag = false;
    bool colour_description_present_flag = false;
    std::uint8_t colour_primaries = 0;
    std::uint8_t transfer_characteristics = 0;
    std::uint8_t matrix_coefficients = 0;
    bool chroma_loc_info_present_flag = false;
    std::uint64_t chroma_sample_loc_type_top_field = 0;
    std::uint64_t chroma_sample_loc_type_bottom_field = 0;
    bool timing_info_present_flag = false;
    std::uint32_t num_units_in_tick = 0;
    std::uint32_t time_scale = 0;
    bool fixed_frame_rate_flag = false;
    bool nal_hrd_parameters_present_flag = false;
    AVCHRDParameters nalHrd;
    bool vcl_hrd_parameters_present_flag = false;
    AVCHRDParameters vclHrd;
    // True when neither HRD structure is present.
    bool low_delay_hrd_flag = true;
    bool pic_struct_present_flag = false;
    bool bitstream_restriction_flag = false;
    bool motion_vectors_over_pic_boundaries_flag = false;
    std::uint64_t max_bytes_per_pic_denom = 0;
    std::uint64_t max_bits_per_mb_denom = 0;
    std::uint64_t log2_max_mv_length_horizontal = 0;
    std::uint64_t log2_max_mv_length_vertical = 0;
    std::uint64_t max_num_reorder_frames = 0;
    std::uint64_t max_dec_frame_buffering = 0;
};

// constraint_set3_flag in AVCSequenceParameterSet::constraintFlags (intra profiles, level 1b).
constexpr std::uint8_t AVC_CONSTRAINT_SET3_FLAG = 16;

struct AVCSequenceParameterSet {
    std::uint8_t profile_idc = 0;
    // The byte after profile_idc as coded: constraint_set0_flag in the most significant bit.
    std::uint8_t constraintFlags = 0;
    std::uint8_t level_idc = 0;
    std::uint64_t seq_parameter_set_id = 0;
    // Read for the high profiles only; 0 for the others.
    std::uint64_t chroma_format_idc = 0;
    bool separate_colour_plane_flag = false;
    std::uint64_t bit_depth_luma_minus8 = 0;
    std::uint64_t bit_depth_chroma_minus8 = 0;
    bool qpprime_y_zero_transform_bypass_flag = false;
    bool seq_scaling_matrix_present_flag = false;
    // One flag per scaling list read (8, or 12 for 4:4:4).
    std::vector<bool> seq_scaling_list_present_flag;
    // One list per scaling list read: its delta_scale values in coding order, empty when not present.
    std::vector<std::vector<std::int64_t>> deltaScales;
    std::uint64_t log2_max_frame_num_minus4 = 0;
    std::uint64_t MaxFrameNum = 0;
    std::uint64_t pic_order_cnt_type = 0;
    std::uint64_t log2_max_pic_order_cnt_lsb_minus4 = 0;
    std::uint64_t MaxPicOrderCntLsb = 0;
    bool delta_pic_order_always_zero_flag = false;
    std::int64_t offset_for_non_ref_pic = 0;
    std::int64_t offset_for_top_to_bottom_field = 0;
    std::uint64_t num_ref_frames_in_pic_order_cnt_cycle = 0;
    std::vector<std::int64_t> offset_for_ref_frame;
    std::uint64_t max_num_ref_frames = 0;
    bool gaps_in_frame_num_value_allowed_flag = false;
    std::uint64_t pic_width_in_mbs_minus1 = 0;
    std::uint64_t pic_height_in_map_units_minus1 = 0;
    bool frame_mbs_only_flag = false;
    bool mb_adaptive_frame_field_flag = false;
    bool direct_8x8_inference_flag = false;
    bool frame_cropping_flag = false;
    std::uint64_t frame_crop_left_offset = 0;
    std::uint64_t frame_crop_right_offset = 0;
    std::uint64_t frame_crop_top_offset = 0;
    std::uint64_t frame_crop_bottom_offset = 0;
    bool vui_parameters_present_flag = false;
    AVCVUIParameters vui;
};

struct AVCPictureParameterSet {
    std::uint64_t pic_parameter_set_id = 0;
    std::uint64_t seq_parameter_set_id = 0;
    bool entropy_coding_mode_flag = false;
    bool pic_order_present_flag = false;
    std::uint64_t num_slice_groups_minus1 = 0;
    std::uint64_t slice_group_map_type = 0;
    std::uint64_t slice_group_change_rate_minus1 = 0;
    std::uint64_t pic_size_in_map_units_minus1 = 0;
    std::uint64_t num_ref_idx_l0_active_minus1 = 0;
    std::uint64_t num_ref_idx_l1_active_minus1 = 0;
    bool weighted_pred_flag = false;
    std::uint8_t weighted_bipred_idc = 0;
    std::int64_t pic_init_qp_minus26 = 0;
    std::int64_t pic_init_qs_minus26 = 0;
    std::int64_t chroma_qp_index_offset = 0;
    bool deblocking_filter_control_present_flag = false;
    bool constrained_intra_pred_flag = false;
    bool redundant_pic_cnt_present_flag = false;
};

// The summary of one access unit; the slice fields describe its last slice.
struct AVCAccessUnitInfo {
    // An SPS NAL unit (type 7) was read.
    bool hasSequenceParameterSet = false;
    // An IDR slice (type 5) was read.
    bool idr = false;
    // nal_ref_idc of the last slice is not 0.
    bool reference = false;
    // 0 none, 1 I, 2 P, 3 B.
    std::uint8_t pictureType = 0;
    std::int32_t picOrderCnt = 0;
    bool fieldPic = false;
};

// Reads access units of an Annex B byte stream, keeping the parameter sets and the picture-order
// state from one call to the next. Only what the checks need is parsed: slice data, SEI and NAL unit
// types other than 1, 5, 7, 8 and 9 are skipped. Malformed input throws util::assertion_failure; a
// count from the stream is bounded before it drives a loop, and the loops stop at the end of the data.
class AVCParser {
public:
    // Drops emulation prevention bytes (00 00 03 xx reads as 00 00 xx) between the element and the bits.
    using emulation_bit_stream_filter = util::emulation_bit_stream_filter;
    using bit_stream = util::byte_bit_stream<emulation_bit_stream_filter>;

    AVCParser();
    ~AVCParser();

    AVCParser(const AVCParser&) = delete;
    AVCParser& operator=(const AVCParser&) = delete;

    // Reads one access unit from the stream's position. Each SPS and PPS read replaces the record
    // in its holder; `info` must be zero on entry and gets the fields this access unit sets; every
    // NAL unit type read is appended to nalUnitTypes, the 9 of a following delimiter included. On
    // return the stream is exhausted or stands on the 00 00 01 09 that opens the next access unit.
    void parseAccessUnit(bit_stream& stream, std::unique_ptr<AVCSequenceParameterSet>& sps,
                         std::unique_ptr<AVCPictureParameterSet>& pps, AVCAccessUnitInfo& info,
                         std::vector<int>& nalUnitTypes);

private:
    struct AVCSliceHeader;

    void parseSequenceParameterSet(bit_stream& stream, AVCSequenceParameterSet& sps);
    void parsePictureParameterSet(bit_stream& stream, AVCPictureParameterSet& pps);
    void parseSliceHeader(bit_stream& stream, bool idr, unsigned nalRefIdc, AVCSliceHeader& slice);
    std::int64_t pictureOrderCount(const AVCSliceHeader& slice, bool idr, unsigned nalRefIdc);

    std::map<std::uint64_t, AVCSequenceParameterSet> sequenceParameterSets_;
    std::map<std::uint64_t, AVCPictureParameterSet> pictureParameterSets_;
    std::uint64_t prevPicOrderCntLsb_ = 0;
    std::int64_t prevPicOrderCntMsb_ = 0;
    std::uint64_t prevFrameNum_ = 0;
    std::uint64_t prevFrameNumOffset_ = 0;
};

// The bit stream of one element whose start-code searches skip from one candidate 01 byte to the
// next with memchr instead of shifting every byte through a window; the results are the same.
class AVCElementBitStream : public AVCParser::bit_stream {
public:
    AVCElementBitStream(const std::uint8_t* first, const std::uint8_t* last);

    bool find(std::uint32_t pattern, std::uint32_t mask) override;
};
