// AVCParser: access units, parameter sets and picture order counts of an H.264 byte stream.
#include "essence/AVCParser.h"

#include <cstring>

#include <util/assertion.h>

#include "essence/StartCodeSearch.h"

namespace {

using Stream = AVCParser::bit_stream;

// Bounds on counts and shifts that valid streams never exceed (their H.264 ranges); a larger value
// fails as "valid <element>" before it drives a loop or a shift.
constexpr std::uint64_t MAX_CPB_CNT_MINUS1 = 31;
constexpr std::uint64_t MAX_NUM_REF_FRAMES_IN_PIC_ORDER_CNT_CYCLE = 255;
constexpr std::uint64_t MAX_NUM_SLICE_GROUPS_MINUS1 = 7;
constexpr std::uint64_t MAX_NUM_REF_IDX_ACTIVE_MINUS1 = 31;
// With this limit, the widths derived as minus4 + 4 stay between 4 and 16 bits, and the moduli
// built from them between 16 and 65536.
constexpr std::uint64_t MAX_LOG2_MINUS4 = 12;
// Parameter-set ids beyond these would let a stream grow the parser's tables without end.
constexpr std::uint64_t MAX_SEQ_PARAMETER_SET_ID = 31;
constexpr std::uint64_t MAX_PIC_PARAMETER_SET_ID = 255;
// Exp-Golomb codes longer than this do not fit 32 bits.
constexpr unsigned MAX_LEADING_ZERO_BITS = 31;

// NAL unit types with a case of their own in parseAccessUnit. Other types are noted in
// nalUnitTypes and their payload is passed over by the next start code search.
constexpr int NAL_SLICE = 1;
constexpr int NAL_IDR_SLICE = 5;
constexpr int NAL_SPS = 7;
constexpr int NAL_PPS = 8;
constexpr int NAL_ACCESS_UNIT_DELIMITER = 9;

// Matches the three bytes 00 00 01 under a 24-bit mask. A start code written with an extra leading
// zero byte is found as well, because the match begins at its second byte.
constexpr std::uint32_t START_CODE = 0x000001;
constexpr std::uint32_t START_CODE_MASK = 0xFFFFFF;

// Slice classes, slice_type modulo 5.
constexpr unsigned SLICE_P = 0;
constexpr unsigned SLICE_B = 1;
constexpr unsigned SLICE_I = 2;
constexpr unsigned SLICE_SP = 3;
constexpr unsigned SLICE_SI = 4;

// Reads n bits, at most 32, as an unsigned number. A failed read is not reported here: callers
// test eof() themselves or end their structure with checkRead. The preset 0 gives a defined result
// if the read stores nothing.
std::uint32_t bits(Stream& stream, unsigned n)
{
    std::uint32_t value = 0;
    stream.read(value, n);
    return value;
}

bool flag(Stream& stream) { return bits(stream, 1) != 0; }

// Reads and drops n bits, n possibly above 32.
void skipBits(Stream& stream, unsigned n)
{
    // Splits the count because bits() returns at most 32 bits per call: n = 70 is read as 32, 32
    // and 6. The eof() test ends the loop early when the data runs out.
    while (n > 0 && !stream.eof()) {
        const unsigned step = n < 32 ? n : 32;
        bits(stream, step);
        n -= step;
    }
}

// ue(v). At the end of the data it stops counting and yields what it has; the enclosing structure
// then fails its read check.
std::uint64_t ue(Stream& stream, const char* validElement)
{
    // Counts zero bits up to the first 1, then reads as many suffix bits. The code 00101 has two
    // zeros and the suffix 01, so it yields (4 - 1) + 1 = 4; a single 1 bit yields 0 with no
    // suffix.
    unsigned leadingZeros = 0;
    while (!flag(stream)) {
        if (stream.eof())
            return 0;
        ++leadingZeros;
        // Checked inside the loop, so a long run of zeros fails before it reaches the shift or
        // asks bits() for more than 32 bits. The largest result is 2^32 - 2.
        util::assertion_check(leadingZeros <= MAX_LEADING_ZERO_BITS, validElement);
    }
    if (leadingZeros == 0)
        return 0;
    return ((std::uint64_t(1) << leadingZeros) - 1) + bits(stream, leadingZeros);
}

// Signed Exp-Golomb: odd codes map to positive values and even ones to zero or negative, so k = 0,
// 1, 2, 3, 4 become 0, 1, -1, 2, -2.
std::int64_t se(Stream& stream, const char* validElement)
{
    const std::uint64_t k = ue(stream, validElement);
    // k is below 2^32, so both halves fit.
    return (k & 1) ? std::int64_t((k + 1) / 2) : -std::int64_t(k / 2);
}

// ue(v) that must not exceed `limit`.
std::uint64_t boundedUe(Stream& stream, std::uint64_t limit, const char* validElement)
{
    // An overlong code and a value above the limit fail with the same text, so a report names the
    // element but not which of the two happened.
    const std::uint64_t value = ue(stream, validElement);
    util::assertion_check(value <= limit, validElement);
    return value;
}

// Structures are read straight through and tested once at their end, so the values read before
// this call must not be relied on until it has passed.
void checkRead(const Stream& stream) { util::assertion_check(!stream.eof(), "successful read()"); }

// Profiles whose sequence parameter set carries the chroma format, bit depth and scaling matrix
// fields. parseSliceHeader uses the same test to decide whether chroma_format_idc was read, so
// both places must keep sharing this list.
bool isHighProfile(std::uint8_t profile)
{
    switch (profile) {
    case 44: case 83: case 86: case 100: case 110: case 118: case 122: case 128: case 244:
        return true;
    default:
        return false;
    }
}

// Ceil(Log2(n)) for n >= 1.
unsigned ceilLog2(unsigned __int128 n)
{
    // Counts up until 2^k reaches n: 1 gives 0, 3 gives 2 and 8 gives 3. An n of 0 also gives 0.
    unsigned k = 0;
    while ((static_cast<unsigned __int128>(1) << k) < n)
        ++k;
    return k;
}

// Appends to the three vectors without clearing them, so hrd has to be a fresh object. It makes no
// read check of its own; parseSequenceParameterSet does that after the VUI.
void parseHrd(Stream& stream, AVCHRDParameters& hrd)
{
    hrd.cpb_cnt_minus1 = boundedUe(stream, MAX_CPB_CNT_MINUS1, "valid cpb_cnt_minus1");
    hrd.bit_rate_scale = std::uint8_t(bits(stream, 4));
    hrd.cpb_size_scale = std::uint8_t(bits(stream, 4));
    // The count is stored minus one, hence <=: a cpb_cnt_minus1 of 0 still reads one entry. The
    // three vectors grow together and share an index.
    for (std::uint64_t i = 0; i <= hrd.cpb_cnt_minus1 && !stream.eof(); ++i) {
        hrd.bit_rate_value_minus1.push_back(ue(stream, "valid bit_rate_value_minus1"));
        hrd.cpb_size_value_minus1.push_back(ue(stream, "valid cpb_size_value_minus1"));
        hrd.cbr_flag.push_back(flag(stream));
    }
    hrd.initial_cpb_removal_delay_length_minus1 = std::uint8_t(bits(stream, 5));
    hrd.cpb_removal_delay_length_minus1 = std::uint8_t(bits(stream, 5));
    hrd.dpb_output_delay_length_minus1 = std::uint8_t(bits(stream, 5));
    hrd.time_offset_length = std::uint8_t(bits(stream, 5));
}

// Each present flag decides whether the fields behind it are in the stream at all. Reading one too
// many or too few shifts everything after it; fields that are absent keep the values the struct
// was created with.
void parseVui(Stream& stream, AVCVUIParameters& vui)
{
    vui.aspect_ratio_info_present_flag = flag(stream);
    if (vui.aspect_ratio_info_present_flag) {
        vui.aspect_ratio_idc = std::uint8_t(bits(stream, 8));
        // 255 is Extended_SAR in H.264: the sample aspect ratio is then written out as width and
        // height instead of being picked from the standard's table.
        if (vui.aspect_ratio_idc == 255) {
            vui.sar_width = std::uint16_t(bits(stream, 16));
            vui.sar_height = std::uint16_t(bits(stream, 16));
        }
    }
    vui.overscan_info_present_flag = flag(stream);
    if (vui.overscan_info_present_flag)
        vui.overscan_appropriate_flag = flag(stream);
    vui.video_signal_type_present_flag = flag(stream);
    if (vui.video_signal_type_present_flag) {
        vui.video_format = std::uint8_t(bits(stream, 3));
        vui.video_full_range_flag = flag(stream);
        vui.colour_description_present_flag = flag(stream);
        if (vui.colour_description_present_flag) {
            vui.colour_primaries = std::uint8_t(bits(stream, 8));
            vui.transfer_characteristics = std::uint8_t(bits(stream, 8));
            vui.matrix_coefficients = std::uint8_t(bits(stream, 8));
        }
    }
    vui.chroma_loc_info_present_flag = flag(stream);
    if (vui.chroma_loc_info_present_flag) {
        vui.chroma_sample_loc_type_top_field = ue(stream, "valid chroma_sample_loc_type_top_field");
        vui.chroma_sample_loc_type_bottom_field = ue(stream, "valid chroma_sample_loc_type_bottom_field");
    }
    vui.timing_info_present_flag = flag(stream);
    if (vui.timing_info_present_flag) {
        vui.num_units_in_tick = bits(stream, 32);
        vui.time_scale = bits(stream, 32);
        vui.fixed_frame_rate_flag = flag(stream);
    }
    vui.nal_hrd_parameters_present_flag = flag(stream);
    if (vui.nal_hrd_parameters_present_flag)
        parseHrd(stream, vui.nalHrd);
    vui.vcl_hrd_parameters_present_flag = flag(stream);
    if (vui.vcl_hrd_parameters_present_flag)
        parseHrd(stream, vui.vclHrd);
    // This flag is coded once for both HRD structures, and is present if at least one of them is.
    if (vui.nal_hrd_parameters_present_flag || vui.vcl_hrd_parameters_present_flag)
        vui.low_delay_hrd_flag = flag(stream);
    vui.pic_struct_present_flag = flag(stream);
    vui.bitstream_restriction_flag = flag(stream);
    if (vui.bitstream_restriction_flag) {
        vui.motion_vectors_over_pic_boundaries_flag = flag(stream);
        vui.max_bytes_per_pic_denom = ue(stream, "valid max_bytes_per_pic_denom");
        vui.max_bits_per_mb_denom = ue(stream, "valid max_bits_per_mb_denom");
        vui.log2_max_mv_length_horizontal = ue(stream, "valid log2_max_mv_length_horizontal");
        vui.log2_max_mv_length_vertical = ue(stream, "valid log2_max_mv_length_vertical");
        vui.max_num_reorder_frames = ue(stream, "valid max_num_reorder_frames");
        vui.max_dec_frame_buffering = ue(stream, "valid max_dec_frame_buffering");
    }
}

// delta_scale values as coded, up to where nextScale reaches 0.
std::vector<std::int64_t> readScalingList(Stream& stream, unsigned size)
{
    // The result may be shorter than size, since the list ends early once nextScale becomes 0. The
    // deltas are kept as coded and are not expanded into scale values.
    std::vector<std::int64_t> deltas;
    std::int64_t lastScale = 8;
    std::int64_t nextScale = 8;
    for (unsigned j = 0; j < size && !stream.eof(); ++j) {
        if (nextScale != 0) {
            const std::int64_t delta = se(stream, "valid delta_scale");
            deltas.push_back(delta);
            // Brings the sum into 0..255 even when it is negative, where % alone would give a
            // negative remainder. From lastScale 8, a delta of -8 gives 0 and ends the list, while
            // -10 gives -2 and so 254.
            nextScale = ((lastScale + delta) % 256 + 256) % 256;
        }
        if (nextScale != 0)
            lastScale = nextScale;
        else
            break;
    }
    return deltas;
}

// Wrapping arithmetic for picture order counts: hostile values may overflow, valid ones never do.
std::int64_t wrapAdd(std::int64_t a, std::int64_t b) { return std::int64_t(std::uint64_t(a) + std::uint64_t(b)); }
// Going through unsigned makes the product wrap modulo 2^64; overflow in signed multiplication
// would be undefined behaviour.
std::int64_t wrapMul(std::int64_t a, std::int64_t b) { return std::int64_t(std::uint64_t(a) * std::uint64_t(b)); }

} // namespace

// The part of a slice header that outlives its parsing: what parseAccessUnit reports and what
// pictureOrderCount computes from. Elements the stream leaves out keep the zero or false given
// here, and the computation relies on that.
struct AVCParser::AVCSliceHeader {
    std::uint8_t slice_type = 0;
    std::uint64_t pic_parameter_set_id = 0;
    // Both pointers refer to entries in the parser's tables, not to copies. They are set by
    // parseSliceHeader and used by pictureOrderCount before another NAL unit can replace an entry.
    const AVCPictureParameterSet* pps = nullptr;
    const AVCSequenceParameterSet* sps = nullptr;
    std::uint64_t frame_num = 0;
    bool field_pic_flag = false;
    bool bottom_field_flag = false;
    std::uint64_t pic_order_cnt_lsb = 0;
    std::int64_t delta_pic_order_cnt_bottom = 0;
    std::int64_t delta_pic_order_cnt[2] = {0, 0};
    // Set by memory management control operation 5, which makes the picture act as a fresh start
    // for the counts of those that follow.
    bool hasMemoryManagementReset = false;
};

AVCParser::AVCParser() = default;
AVCParser::~AVCParser() = default;

// Walks from start code to start code and dispatches on the NAL unit type. It returns at the end
// of the data, where at least one slice must have been seen, or at a second access unit delimiter.
// Parameter sets and picture order state stay in the parser between calls, so units must be passed
// in decoding order. sps and pps receive the last set parsed here and are left untouched if there
// is none.
void AVCParser::parseAccessUnit(bit_stream& stream, std::unique_ptr<AVCSequenceParameterSet>& sps,
                                std::unique_ptr<AVCPictureParameterSet>& pps, AVCAccessUnitInfo& info,
                                std::vector<int>& nalUnitTypes)
{
    bool sliceSeen = false;
    bool delimiterSeen = false;
    for (;;) {
        // The search resumes from wherever the previous case stopped reading, so a case may leave
        // its NAL unit partly read. After a match the stream stands on the NAL header byte.
        if (stream.eof() || !stream.find(START_CODE, START_CODE_MASK)) {
            util::assertion_check(sliceSeen, "valid AVC access unit");
            return;
        }
        // The header byte is one forbidden bit, two bits of nal_ref_idc and five bits of type:
        // 0x67 is 0, 3 and 7, a sequence parameter set.
        const bool forbiddenZeroBit = flag(stream);
        util::assertion_check(!forbiddenZeroBit && !stream.eof(), "valid AVC NAL");
        const unsigned nalRefIdc = bits(stream, 2);
        const int nalUnitType = int(bits(stream, 5));
        checkRead(stream);
        // Recorded before the dispatch, so types without a case below are listed too.
        nalUnitTypes.push_back(nalUnitType);

        switch (nalUnitType) {
        case NAL_IDR_SLICE:
        case NAL_SLICE: {
            const bool idr = nalUnitType == NAL_IDR_SLICE;
            if (idr)
                info.idr = true;
            // A nal_ref_idc of 0 marks a picture that is not used for reference. The value also
            // decides whether the slice header carries reference marking and how the order count
            // is derived.
            info.reference = nalRefIdc != 0;
            AVCSliceHeader slice;
            parseSliceHeader(stream, idr, nalRefIdc, slice);
            switch (slice.slice_type) {
            case 2: case 4: case 7: case 9:
                info.pictureType = 1;
                break;
            case 0: case 3: case 5: case 8:
                info.pictureType = 2;
                break;
            case 1: case 6:
                info.pictureType = 3;
                break;
            default:
                break;
            }
            // Keeps the low 32 bits of the 64-bit count. Going through unsigned types makes this a
            // plain truncation, and small negative counts such as -2 survive it unchanged.
            info.picOrderCnt = std::int32_t(std::uint32_t(std::uint64_t(pictureOrderCount(slice, idr, nalRefIdc))));
            info.fieldPic = slice.field_pic_flag;
            sliceSeen = true;
            break;
        }
        case NAL_SPS:
            info.hasSequenceParameterSet = true;
            sps = std::make_unique<AVCSequenceParameterSet>();
            parseSequenceParameterSet(stream, *sps);
            // Stored after parsing is complete, replacing an earlier set with the same id. The
            // caller's object and the table entry are separate copies, so the caller may change or
            // release its own.
            sequenceParameterSets_[sps->seq_parameter_set_id] = *sps;
            break;
        case NAL_PPS:
            pps = std::make_unique<AVCPictureParameterSet>();
            parsePictureParameterSet(stream, *pps);
            // The sequence parameter set this one names is not looked up here, so it may still be
            // missing; parseSliceHeader resolves it when a slice needs it.
            pictureParameterSets_[pps->pic_parameter_set_id] = *pps;
            break;
        case NAL_ACCESS_UNIT_DELIMITER:
            // The 4 bytes stepped back over are the three of the start code and the NAL header
            // byte already read, so the next call finds this same delimiter first.
            if (delimiterSeen) {
                // This delimiter opens the next access unit: leave the stream on its start code.
                stream.seek(stream.byte_position() - 4);
                return;
            }
            util::assertion_check(!stream.eof(), "valid AVC Access unit delimiter");
            {
                const std::uint32_t primaryPicType = bits(stream, 3);
                checkRead(stream);
                if (primaryPicType == 0)
                    info.pictureType = 1;
            }
            // The payload is one byte: three type bits, a stop bit of 1, then zeros up to the byte
            // boundary. For 0x10 that is type 0, the stop bit and four zero bits.
            util::assertion_check(flag(stream), "valid rbsp_stop_one_bit");
            while (stream.bits_left() != 0)
                util::assertion_check(!flag(stream), "valid rbsp_alignment_zero_bit");
            delimiterSeen = true;
            break;
        default:
            break;
        }
    }
}

// Fills an sps that must be newly created, because the scaling list and offset vectors are
// appended to. The derived MaxFrameNum and MaxPicOrderCntLsb are stored beside the coded fields
// for use by pictureOrderCount.
void AVCParser::parseSequenceParameterSet(bit_stream& stream, AVCSequenceParameterSet& sps)
{
    sps.profile_idc = std::uint8_t(bits(stream, 8));
    sps.constraintFlags = std::uint8_t(bits(stream, 8));
    sps.level_idc = std::uint8_t(bits(stream, 8));
    // Bounded because parseAccessUnit uses it as the key of a table entry.
    sps.seq_parameter_set_id = boundedUe(stream, MAX_SEQ_PARAMETER_SET_ID, "valid seq_parameter_set_id");
    // For other profiles none of these elements is in the stream, so the fields keep their initial
    // values.
    if (isHighProfile(sps.profile_idc)) {
        sps.chroma_format_idc = ue(stream, "valid chroma_format_idc");
        if (sps.chroma_format_idc == 3)
            sps.separate_colour_plane_flag = flag(stream);
        sps.bit_depth_luma_minus8 = ue(stream, "valid bit_depth_luma_minus8");
        sps.bit_depth_chroma_minus8 = ue(stream, "valid bit_depth_chroma_minus8");
        sps.qpprime_y_zero_transform_bypass_flag = flag(stream);
        sps.seq_scaling_matrix_present_flag = flag(stream);
        if (sps.seq_scaling_matrix_present_flag) {
            // There are six 4x4 lists, followed by two 8x8 lists or, for 4:4:4 (chroma_format_idc
            // 3), six. That is why an index below 6 means 16 coefficients and the others mean 64.
            const unsigned lists = sps.chroma_format_idc == 3 ? 12 : 8;
            for (unsigned i = 0; i < lists && !stream.eof(); ++i) {
                const bool present = flag(stream);
                // Both vectors get one entry per list, with an empty delta list for an absent one,
                // so index i means the same list in each.
                sps.seq_scaling_list_present_flag.push_back(present);
                sps.deltaScales.push_back(present ? readScalingList(stream, i < 6 ? 16 : 64)
                                                  : std::vector<std::int64_t>());
            }
        }
    }
    sps.log2_max_frame_num_minus4 = boundedUe(stream, MAX_LOG2_MINUS4, "valid log2_max_frame_num_minus4");
    // frame_num counts modulo this value: a coded 0 gives 16 and the maximum of 12 gives 65536.
    sps.MaxFrameNum = std::uint64_t(1) << (sps.log2_max_frame_num_minus4 + 4);
    // Type 2 has no further elements here. Types above 2 pass this parser and fail in
    // pictureOrderCount once a slice refers to the set.
    sps.pic_order_cnt_type = ue(stream, "valid pic_order_cnt_type");
    if (sps.pic_order_cnt_type == 0) {
        sps.log2_max_pic_order_cnt_lsb_minus4 =
            boundedUe(stream, MAX_LOG2_MINUS4, "valid log2_max_pic_order_cnt_lsb_minus4");
        sps.MaxPicOrderCntLsb = std::uint64_t(1) << (sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    } else if (sps.pic_order_cnt_type == 1) {
        sps.delta_pic_order_always_zero_flag = flag(stream);
        sps.offset_for_non_ref_pic = se(stream, "valid offset_for_non_ref_pic");
        sps.offset_for_top_to_bottom_field = se(stream, "valid offset_for_top_to_bottom_field");
        sps.num_ref_frames_in_pic_order_cnt_cycle = boundedUe(stream, MAX_NUM_REF_FRAMES_IN_PIC_ORDER_CNT_CYCLE,
                                                              "valid num_ref_frames_in_pic_order_cnt_cycle");
        for (std::uint64_t i = 0; i < sps.num_ref_frames_in_pic_order_cnt_cycle && !stream.eof(); ++i)
            sps.offset_for_ref_frame.push_back(se(stream, "valid offset_for_ref_frame"));
    }
    sps.max_num_ref_frames = ue(stream, "valid max_num_ref_frames");
    sps.gaps_in_frame_num_value_allowed_flag = flag(stream);
    sps.pic_width_in_mbs_minus1 = ue(stream, "valid pic_width_in_mbs_minus1");
    sps.pic_height_in_map_units_minus1 = ue(stream, "valid pic_height_in_map_units_minus1");
    // Also decides the slice header layout: field_pic_flag is coded there when this flag is 0.
    sps.frame_mbs_only_flag = flag(stream);
    if (!sps.frame_mbs_only_flag)
        sps.mb_adaptive_frame_field_flag = flag(stream);
    sps.direct_8x8_inference_flag = flag(stream);
    sps.frame_cropping_flag = flag(stream);
    if (sps.frame_cropping_flag) {
        sps.frame_crop_left_offset = ue(stream, "valid frame_crop_left_offset");
        sps.frame_crop_right_offset = ue(stream, "valid frame_crop_right_offset");
        sps.frame_crop_top_offset = ue(stream, "valid frame_crop_top_offset");
        sps.frame_crop_bottom_offset = ue(stream, "valid frame_crop_bottom_offset");
    }
    sps.vui_parameters_present_flag = flag(stream);
    if (sps.vui_parameters_present_flag)
        parseVui(stream, sps.vui);
    // The one read check for the whole set, covering the VUI and HRD parts too. It runs before
    // parseAccessUnit stores the set in its table.
    checkRead(stream);
}

// Reads up to redundant_pic_cnt_present_flag; anything after that in the NAL unit is left to the
// next start code search. Much of the slice group data is read just to reach the elements behind
// it, and what is kept is what parseSliceHeader needs or the set reports.
void AVCParser::parsePictureParameterSet(bit_stream& stream, AVCPictureParameterSet& pps)
{
    pps.pic_parameter_set_id = boundedUe(stream, MAX_PIC_PARAMETER_SET_ID, "valid pic_parameter_set_id");
    // Needs no upper bound here: it is used to look up a sequence parameter set, not to create an
    // entry, so an unknown id fails at the slice.
    pps.seq_parameter_set_id = ue(stream, "valid seq_parameter_set_id");
    pps.entropy_coding_mode_flag = flag(stream);
    pps.pic_order_present_flag = flag(stream);
    pps.num_slice_groups_minus1 = boundedUe(stream, MAX_NUM_SLICE_GROUPS_MINUS1, "valid num_slice_groups_minus1");
    if (pps.num_slice_groups_minus1 > 0) {
        pps.slice_group_map_type = ue(stream, "valid slice_group_map_type");
        // Types 0 to 6 are defined, and type 1 has no data of its own, so it falls to the default
        // case below.
        util::assertion_check(pps.slice_group_map_type <= 6, "supported slice_group_map_type");
        switch (pps.slice_group_map_type) {
        case 0:
            for (std::uint64_t i = 0; i <= pps.num_slice_groups_minus1 && !stream.eof(); ++i)
                ue(stream, "valid run_length_minus1");
            break;
        case 2:
            // One rectangle is coded for every slice group but the last, which takes the remaining
            // area. Hence < here, where case 0 has <=.
            for (std::uint64_t i = 0; i < pps.num_slice_groups_minus1 && !stream.eof(); ++i) {
                ue(stream, "valid top_left");
                ue(stream, "valid bottom_right");
            }
            break;
        case 3:
        case 4:
        case 5:
            // These types split the picture into exactly two slice groups. The change rate is kept
            // because the length of slice_group_change_cycle in the slice header depends on it.
            util::assertion_check(pps.num_slice_groups_minus1 == 1, "valid num_slice_groups_minus1");
            bits(stream, 1); // slice_group_change_direction_flag
            pps.slice_group_change_rate_minus1 = ue(stream, "valid slice_group_change_rate_minus1");
            break;
        case 6: {
            pps.pic_size_in_map_units_minus1 = ue(stream, "valid pic_size_in_map_units_minus1");
            // Each id takes just enough bits for the number of groups: 3 groups need 2 bits and 8
            // need 3. At least two groups exist in this branch, so the width is never 0.
            const unsigned idBits = ceilLog2(pps.num_slice_groups_minus1 + 1);
            // Stops at the end of the data, whatever the map size claims.
            for (std::uint64_t i = 0; i <= pps.pic_size_in_map_units_minus1 && !stream.eof(); ++i)
                bits(stream, idBits); // slice_group_id
            break;
        }
        default:
            break;
        }
    }
    // Default reference counts, stored minus one. A slice may replace them through its override
    // flag.
    pps.num_ref_idx_l0_active_minus1 =
        boundedUe(stream, MAX_NUM_REF_IDX_ACTIVE_MINUS1, "valid num_ref_idx_l0_active_minus1");
    pps.num_ref_idx_l1_active_minus1 =
        boundedUe(stream, MAX_NUM_REF_IDX_ACTIVE_MINUS1, "valid num_ref_idx_l1_active_minus1");
    pps.weighted_pred_flag = flag(stream);
    pps.weighted_bipred_idc = std::uint8_t(bits(stream, 2));
    pps.pic_init_qp_minus26 = se(stream, "valid pic_init_qp_minus26");
    pps.pic_init_qs_minus26 = se(stream, "valid pic_init_qs_minus26");
    pps.chroma_qp_index_offset = se(stream, "valid chroma_qp_index_offset");
    pps.deblocking_filter_control_present_flag = flag(stream);
    pps.constrained_intra_pred_flag = flag(stream);
    pps.redundant_pic_cnt_present_flag = flag(stream);
    checkRead(stream);
}

// Reads the header in stream order. Most elements are dropped, but they still have to be consumed
// because the position of every later one depends on them. Both parameter sets must have been
// parsed before the slice, in this access unit or an earlier one, since they fix field widths and
// which elements exist.
void AVCParser::parseSliceHeader(bit_stream& stream, bool idr, unsigned nalRefIdc, AVCSliceHeader& slice)
{
    ue(stream, "valid first_mb_in_slice");
    slice.slice_type = std::uint8_t(ue(stream, "valid slice_type"));
    slice.pic_parameter_set_id = ue(stream, "valid pic_parameter_set_id");

    // Resolved in two steps, slice to picture parameter set to sequence parameter set. This must
    // happen here, as the very next elements already depend on both sets.
    const auto ppsEntry = pictureParameterSets_.find(slice.pic_parameter_set_id);
    util::assertion_check(ppsEntry != pictureParameterSets_.end(), "found picture parameter set for slice");
    const AVCPictureParameterSet& pps = ppsEntry->second;
    const auto spsEntry = sequenceParameterSets_.find(pps.seq_parameter_set_id);
    util::assertion_check(spsEntry != sequenceParameterSets_.end(), "found sequence parameter set for slice");
    const AVCSequenceParameterSet& sps = spsEntry->second;
    slice.pps = &pps;
    slice.sps = &sps;

    if (sps.separate_colour_plane_flag)
        bits(stream, 2); // colour_plane_id
    // The width comes from the sequence parameter set, 4 to 16 bits, so using the wrong set would
    // misread everything that follows.
    slice.frame_num = bits(stream, unsigned(sps.log2_max_frame_num_minus4 + 4));
    if (!sps.frame_mbs_only_flag) {
        slice.field_pic_flag = flag(stream);
        if (slice.field_pic_flag)
            slice.bottom_field_flag = flag(stream);
    }
    if (idr)
        ue(stream, "valid idr_pic_id");
    if (sps.pic_order_cnt_type == 0) {
        slice.pic_order_cnt_lsb = bits(stream, unsigned(sps.log2_max_pic_order_cnt_lsb_minus4 + 4));
        // The extra delta relates the bottom field to the top field of a frame, so it is absent
        // when the slice belongs to a single field.
        if (pps.pic_order_present_flag && !slice.field_pic_flag)
            slice.delta_pic_order_cnt_bottom = se(stream, "valid delta_pic_order_cnt_bottom");
    }
    if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
        slice.delta_pic_order_cnt[0] = se(stream, "valid delta_pic_order_cnt");
        if (pps.pic_order_present_flag && !slice.field_pic_flag)
            slice.delta_pic_order_cnt[1] = se(stream, "valid delta_pic_order_cnt");
    }
    if (pps.redundant_pic_cnt_present_flag)
        ue(stream, "valid redundant_pic_cnt");

    // Folds types 5 to 9 onto 0 to 4, for instance 8 to 3 (SP), so the tests below need to know
    // five classes.
    const unsigned sliceClass = slice.slice_type % 5;
    const bool intra = sliceClass == SLICE_I || sliceClass == SLICE_SI;
    if (sliceClass == SLICE_B)
        bits(stream, 1); // direct_spatial_mv_pred_flag

    // Counts minus one, taken from the picture parameter set unless overridden below. They set how
    // many entries the weight tables have.
    std::uint64_t l0Count = pps.num_ref_idx_l0_active_minus1;
    std::uint64_t l1Count = pps.num_ref_idx_l1_active_minus1;
    if (!intra && flag(stream)) { // num_ref_idx_active_override_flag
        l0Count = boundedUe(stream, MAX_NUM_REF_IDX_ACTIVE_MINUS1, "valid num_ref_idx_l0_active_minus1");
        if (sliceClass == SLICE_B)
            l1Count = boundedUe(stream, MAX_NUM_REF_IDX_ACTIVE_MINUS1, "valid num_ref_idx_l1_active_minus1");
    }

    if (!intra) {
        // B slices have two reference lists, P and SP slices one.
        const unsigned lists = sliceClass == SLICE_B ? 2 : 1;
        for (unsigned list = 0; list < lists; ++list) {
            if (!flag(stream)) // ref_pic_list_modification_flag_lX
                continue;
            for (;;) {
                const std::uint64_t idc = ue(stream, "valid modification_of_pic_nums_idc");
                // 3 ends the list of commands. The eof() test is needed as well: at the end of the
                // data ue() yields 0, which is a valid command here, and the loop would not
                // terminate.
                if (idc == 3 || stream.eof())
                    break;
                if (idc == 0 || idc == 1)
                    ue(stream, "valid abs_diff_pic_num_minus1");
                else if (idc == 2)
                    ue(stream, "valid long_term_pic_num");
            }
        }
    }

    // A prediction weight table is present for P and SP slices with weighted_pred_flag, and for B
    // slices when weighted_bipred_idc is 1, the explicit mode. Its values are dropped, but its
    // length varies with the reference counts and the chroma format.
    if ((pps.weighted_pred_flag && (sliceClass == SLICE_P || sliceClass == SLICE_SP)) ||
        (pps.weighted_bipred_idc == 1 && sliceClass == SLICE_B)) {
        // Profiles without chroma_format_idc are 4:2:0, so ChromaArrayType 1 there.
        std::uint64_t chromaArrayType = 1;
        // With separately coded colour planes each plane is treated as monochrome, so the type is
        // 0 and the table has no chroma entries.
        if (isHighProfile(sps.profile_idc))
            chromaArrayType = sps.separate_colour_plane_flag ? 0 : sps.chroma_format_idc;
        ue(stream, "valid luma_log2_weight_denom");
        if (chromaArrayType != 0)
            ue(stream, "valid chroma_log2_weight_denom");
        const unsigned lists = sliceClass == SLICE_B ? 2 : 1;
        for (unsigned list = 0; list < lists; ++list) {
            const std::uint64_t count = list == 0 ? l0Count : l1Count;
            // count is stored minus one, so a value of 0 still means one entry.
            for (std::uint64_t i = 0; i <= count && !stream.eof(); ++i) {
                if (flag(stream)) { // luma_weight_flag
                    se(stream, "valid luma_weight");
                    se(stream, "valid luma_offset");
                }
                // Tests the chroma type first so that no flag bit is consumed when there is no
                // chroma. The inner loop covers Cb and Cr.
                if (chromaArrayType != 0 && flag(stream)) { // chroma_weight_flag
                    for (int j = 0; j < 2; ++j) {
                        se(stream, "valid chroma_weight");
                        se(stream, "valid chroma_offset");
                    }
                }
            }
        }
    }

    // Reference marking is coded for reference pictures alone. An IDR picture has two plain flags
    // in its place, others an optional list of operations.
    if (nalRefIdc != 0) {
        if (idr) {
            bits(stream, 1); // no_output_of_prior_pics_flag
            bits(stream, 1); // long_term_reference_flag
        } else if (flag(stream)) { // adaptive_ref_pic_marking_mode_flag
            for (;;) {
                const std::uint64_t operation = ue(stream, "valid memory_management_control_operation");
                if (operation == 0 || stream.eof())
                    break;
                util::assertion_check(operation < 7, "valid memory_management_control_operation");
                // Separate ifs rather than a chain, because operation 3 has two operands: the
                // picture number difference, then the long-term frame index. Operation 5 has none.
                if (operation == 1 || operation == 3)
                    ue(stream, "valid difference_of_pic_nums_minus1");
                if (operation == 2)
                    ue(stream, "valid long_term_pic_num");
                if (operation == 3 || operation == 6)
                    ue(stream, "valid long_term_frame_idx");
                if (operation == 4)
                    ue(stream, "valid max_long_term_frame_idx_plus1");
                if (operation == 5)
                    slice.hasMemoryManagementReset = true;
            }
        }
    }

    if (pps.entropy_coding_mode_flag && !intra)
        ue(stream, "valid cabac_init_idc");
    se(stream, "valid slice_qp_delta");
    if (sliceClass == SLICE_SP)
        bits(stream, 1); // sp_for_switch_flag
    if (sliceClass == SLICE_SP || sliceClass == SLICE_SI)
        se(stream, "valid slice_qs_delta");
    if (pps.deblocking_filter_control_present_flag) {
        // A value of 1 turns the deblocking filter off, and the two offsets are then not coded.
        if (ue(stream, "valid disable_deblocking_filter_idc") != 1) {
            se(stream, "valid slice_alpha_c0_offset_div2");
            se(stream, "valid slice_beta_offset_div2");
        }
    }
    if (pps.num_slice_groups_minus1 > 0 && pps.slice_group_map_type >= 3 && pps.slice_group_map_type <= 5) {
        // Ceil(Log2(PicSizeInMapUnits / SliceGroupChangeRate + 1)) with an exact division: the
        // smallest k with 2^k * rate >= size + rate.
        const unsigned __int128 size = static_cast<unsigned __int128>(sps.pic_width_in_mbs_minus1 + 1) *
                                       (sps.pic_height_in_map_units_minus1 + 1);
        const unsigned __int128 rate = static_cast<unsigned __int128>(pps.slice_group_change_rate_minus1) + 1;
        unsigned k = 0;
        while ((rate << k) < size + rate)
            ++k;
        // Uses skipBits because k can exceed 32 when the claimed picture size is huge and the rate
        // small.
        skipBits(stream, k); // slice_group_change_cycle
    }
    checkRead(stream);
}

// Computes the count of a field, or the smaller of the two field counts for a frame, by the method
// the sequence parameter set selects. It also updates the prev... members that the next call
// starts from, so slices must be passed once each and in decoding order.
std::int64_t AVCParser::pictureOrderCount(const AVCSliceHeader& slice, bool idr, unsigned nalRefIdc)
{
    const AVCSequenceParameterSet& sps = *slice.sps;
    // Both flags are false for a frame, which is how the end of the method tells the three cases
    // apart.
    const bool bottomField = slice.field_pic_flag && slice.bottom_field_flag;
    const bool topField = slice.field_pic_flag && !slice.bottom_field_flag;
    std::int64_t top = 0;
    std::int64_t bottom = 0;

    switch (sps.pic_order_cnt_type) {
    case 0: {
        // An IDR picture starts a new sequence, so the prediction from earlier pictures is dropped
        // before the high part is derived.
        if (idr) {
            prevPicOrderCntMsb_ = 0;
            prevPicOrderCntLsb_ = 0;
        }
        const std::uint64_t maxLsb = sps.MaxPicOrderCntLsb;
        const std::uint64_t lsb = slice.pic_order_cnt_lsb;
        std::int64_t msb = prevPicOrderCntMsb_;
        // The stream carries the count modulo maxLsb, and a jump of about half the range is taken
        // as a wrap. With maxLsb 16 and a previous 14, an lsb of 2 is a forward wrap: msb grows by
        // 16 and top is 18. From msb 16 and lsb 2, an lsb of 14 is a step back, giving msb 0 and
        // top 14. A difference of exactly 8 counts as a wrap going down but not going up.
        if (lsb < prevPicOrderCntLsb_ && prevPicOrderCntLsb_ - lsb >= maxLsb / 2)
            msb = wrapAdd(prevPicOrderCntMsb_, std::int64_t(maxLsb));
        else if (lsb > prevPicOrderCntLsb_ && lsb - prevPicOrderCntLsb_ > maxLsb / 2)
            msb = wrapAdd(prevPicOrderCntMsb_, -std::int64_t(maxLsb));
        top = wrapAdd(msb, std::int64_t(lsb));
        bottom = slice.field_pic_flag ? top : wrapAdd(top, slice.delta_pic_order_cnt_bottom);
        // Pictures not used for reference leave the stored state alone, so the next picture is
        // still predicted from the last reference picture.
        if (nalRefIdc != 0) {
            if (slice.hasMemoryManagementReset) {
                prevPicOrderCntMsb_ = 0;
                prevPicOrderCntLsb_ = slice.bottom_field_flag ? 0 : std::uint64_t(top);
            } else {
                prevPicOrderCntMsb_ = msb;
                prevPicOrderCntLsb_ = lsb;
            }
        }
        break;
    }
    case 1:
    case 2: {
        // Extends frame_num past its modulus. With MaxFrameNum 16, going from frame_num 15 to 0
        // adds 16 to the offset, so the sum continues at 16. Another slice of the same picture has
        // an equal frame_num and adds nothing.
        std::uint64_t frameNumOffset = 0;
        if (!idr) {
            frameNumOffset = prevFrameNumOffset_;
            if (slice.frame_num < prevFrameNum_)
                frameNumOffset += sps.MaxFrameNum;
        }
        if (sps.pic_order_cnt_type == 1) {
            const std::uint64_t cycle = sps.num_ref_frames_in_pic_order_cnt_cycle;
            // An empty cycle forces 0, which skips the block below and with it the division by
            // cycle.
            std::int64_t absFrameNum = cycle != 0 ? std::int64_t(frameNumOffset + slice.frame_num) : 0;
            // A non-reference picture is placed relative to the reference frame before it, so it
            // is counted one lower; its own offset is added further down.
            if (nalRefIdc == 0 && absFrameNum > 0)
                absFrameNum -= 1;
            std::int64_t expected = 0;
            if (absFrameNum >= 1) {
                // The cycle's offsets as read; a list cut short by the end of the data counts as read.
                std::int64_t perCycle = 0;
                for (const std::int64_t offset : sps.offset_for_ref_frame)
                    perCycle = wrapAdd(perCycle, offset);
                // Whole cycles plus the part of the current one. With offsets 2 and 4 and
                // absFrameNum 4, index is 3: one full cycle gives 6, and the entries 0 and 1 add 2
                // and 4, making 12.
                const std::uint64_t index = std::uint64_t(absFrameNum - 1);
                expected = wrapMul(std::int64_t(index / cycle), perCycle);
                const std::uint64_t inCycle = index % cycle;
                for (std::uint64_t i = 0; i <= inCycle && i < sps.offset_for_ref_frame.size(); ++i)
                    expected = wrapAdd(expected, sps.offset_for_ref_frame[i]);
            }
            if (nalRefIdc == 0)
                expected = wrapAdd(expected, sps.offset_for_non_ref_pic);
            // A frame sets both counts, with the bottom one built on top of the finished top
            // count. A bottom field starts from expected instead and uses delta 0, the one delta
            // coded for a field.
            if (!slice.field_pic_flag) {
                top = wrapAdd(expected, slice.delta_pic_order_cnt[0]);
                bottom = wrapAdd(wrapAdd(top, sps.offset_for_top_to_bottom_field), slice.delta_pic_order_cnt[1]);
            } else if (!slice.bottom_field_flag) {
                top = wrapAdd(expected, slice.delta_pic_order_cnt[0]);
            } else {
                bottom = wrapAdd(wrapAdd(expected, sps.offset_for_top_to_bottom_field), slice.delta_pic_order_cnt[0]);
            }
        } else {
            // Type 2 has output order equal to decoding order. A reference picture gets twice its
            // extended frame number and a non-reference picture one less: 6 or 5 for number 3. An
            // IDR picture gets 0.
            std::int64_t temp = 0;
            if (!idr) {
                temp = wrapMul(2, std::int64_t(frameNumOffset + slice.frame_num));
                if (nalRefIdc == 0)
                    temp = wrapAdd(temp, -1);
            }
            if (!bottomField)
                top = temp;
            if (!topField)
                bottom = temp;
        }
        // Saved for non-reference pictures as well, unlike type 0, because the wrap test compares
        // with the picture directly before.
        prevFrameNum_ = slice.frame_num;
        prevFrameNumOffset_ = slice.hasMemoryManagementReset ? 0 : frameNumOffset;
        break;
    }
    default:
        util::assertion_check(false, "supported pic_order_cnt_type");
    }

    if (topField)
        return top;
    if (bottomField)
        return bottom;
    // A frame is ordered by whichever of its fields comes first.
    return top < bottom ? top : bottom;
}

AVCElementBitStream::AVCElementBitStream(const std::uint8_t* first, const std::uint8_t* last)
    : AVCParser::bit_stream(first, last) {}

// Has the same outcome for callers as the general search: true with the stream just past the
// pattern, or false at the end of the data. Start code searches run over the raw bytes through
// findStartCodePrefix, and other patterns go to the base class.
bool AVCElementBitStream::find(std::uint32_t pattern, std::uint32_t mask)
{
    // Only searches for a start code, with or without the byte after it, take the fast path.
    const bool threeBytes = mask == 0xFFFFFF && pattern == 0x000001;
    // The fourth byte is the NAL header, so a pattern of 0x00000167 looks for a start code
    // followed by 0x67.
    const bool fourBytes = mask == 0xFFFFFFFF && (pattern >> 8) == 0x000001;
    if (!threeBytes && !fourBytes)
        return AVCParser::bit_stream::find(pattern, mask);

    using Source = util::byte_bit_stream_base::stream_impl;
    Source& source = *util::bit_stream<Source, AVCParser::emulation_bit_stream_filter>::source_;
    // Drops what is left of a partly read byte, so that reading after a match begins with a whole
    // new byte at the cursor.
    bits_left_ = 0;
    if (source.eof)
        return false;
    const std::uint8_t* const end = source.end;
    // p points just past a prefix that was found. If the byte there is not the wanted one, the
    // search goes on from p; the p < end test covers a prefix that closes the data.
    for (const std::uint8_t* p = findStartCodePrefix(source.cursor, end); p != nullptr;
         p = findStartCodePrefix(p, end)) {
        if (threeBytes) {
            source.cursor = p;
            return true;
        }
        if (p < end && *p == std::uint8_t(pattern)) {
            source.cursor = p + 1;
            return true;
        }
    }
    // Moves to the end and raises eof, so later eof() tests, such as the one that heads the loop
    // in parseAccessUnit, see that nothing is left.
    source.cursor = end;
    source.eof = true;
    return false;
}
