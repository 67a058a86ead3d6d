// AVCParser: access units, parameter sets, picture order counts and its failures on hostile streams.
#include <essence/AVCParser.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVCStreamWriter.h"

using namespace avc_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects what one parseAccessUnit call hands back. The two pointers stay null when the access
// unit carries no such parameter set, even if the parser still knows one from an earlier call;
// types lists the nal_unit_type values in stream order.
struct Parsed {
    std::unique_ptr<AVCSequenceParameterSet> sps;
    std::unique_ptr<AVCPictureParameterSet> pps;
    AVCAccessUnitInfo info;
    std::vector<int> types;
};

// Wraps the bytes in a new stream on each call but uses the caller's parser, so parameter sets and
// picture order state carry over from one call to the next while the read position does not.
Parsed parseOne(AVCParser& parser, const Bytes& bytes)
{
    AVCElementBitStream stream(bytes.data(), bytes.data() + bytes.size());
    Parsed p;
    parser.parseAccessUnit(stream, p.sps, p.pps, p.info, p.types);
    return p;
}

// The condition text of the failure, or "" when the access unit parses.
std::string failureOf(AVCParser& parser, const Bytes& bytes)
{
    // Just the parser's own assertion failure becomes text. Another exception type passes through
    // and fails the test, so a malformed stream that ends in, say, std::bad_alloc is not mistaken
    // for a reported condition.
    try {
        parseOne(parser, bytes);
    } catch (const util::assertion_failure& e) {
        return e.what();
    }
    return "";
}

// Uses a parser with no history, so the bytes have to bring their own parameter sets.
std::string failureOf(const Bytes& bytes)
{
    AVCParser parser;
    return failureOf(parser, bytes);
}

// Writes hrd_parameters with cpbCntMinus1 + 1 entries, whose values tell them apart: entry 0 is
// 1000, 2000, false and entry 1 is 1001, 2001, true. The loop stops after 4 entries whatever the
// count says, so a larger argument gives a count that its entries do not match. The four 5-bit
// lengths at the end differ as well, so that swapped fields show up.
Writer hrd(std::uint64_t cpbCntMinus1)
{
    return [cpbCntMinus1](BitWriter& w) {
        w.ue(cpbCntMinus1).u(4, 2).u(4, 3);
        for (std::uint64_t i = 0; i <= cpbCntMinus1 && i < 4; ++i)
            w.ue(1000 + i).ue(2000 + i).flag(i % 2 == 1);
        w.u(5, 23).u(5, 22).u(5, 21).u(5, 20);
    };
}

} // namespace

TEST(AVCParser, ReadsAnIntraFrameWithItsParameterSets)
{
    // Nearly every field gets a value different from its neighbours and from zero, so that a field
    // that is skipped, swapped or read with the wrong width shifts or changes a later expectation.
    Sps s;
    s.profile = 122;
    s.constraintFlags = 0x10;
    s.level = 41;
    s.chromaFormat = 2;
    s.frameMbsOnly = false;
    s.vui = [](BitWriter& w) {
        // This first bit is vui_parameters_present_flag itself; the writer function supplies the
        // whole VUI part of the parameter set, including the flag that announces it.
        w.flag(true);
        // An aspect_ratio_idc of 255 means Extended_SAR, and just that value is followed by the
        // two 16-bit sizes.
        w.flag(true).u(8, 255).u(16, 4).u(16, 3);               // aspect ratio with SAR
        w.flag(true).flag(true);                                // overscan
        w.flag(true).u(3, 5).flag(true).flag(true).u(8, 1).u(8, 14).u(8, 9); // signal type, colour
        w.flag(true).ue(1).ue(2);                               // chroma location
        w.flag(true).u(32, 1001).u(32, 60000).flag(true);       // timing
        w.flag(true);
        hrd(1)(w);                                              // NAL HRD
        w.flag(false);                                          // no VCL HRD
        // This bit exists in the stream because an HRD was written above. Without a NAL or VCL HRD
        // it has to be left out, or the bits after it move by one.
        w.flag(false);                                          // low_delay_hrd_flag
        w.flag(true);                                           // pic_struct_present_flag
        w.flag(true).flag(true).ue(2).ue(1).ue(16).ue(15).ue(0).ue(1); // bitstream restriction
    };
    Pps p;
    p.id = 3;
    p.cabac = true;
    p.numRefIdxL0ActiveMinus1 = 2;
    p.weightedBipredIdc = 2;
    Slice sl;
    // The slice names its picture parameter set by id, so this must match p.id for the parser to
    // find the set.
    sl.ppsId = 3;

    AVCParser parser;
    const Parsed r = parseOne(parser, frame(s, p, sl));

    // Delimiter, sequence parameter set, picture parameter set and IDR slice, in the order in
    // which frame() puts them.
    EXPECT_EQ((std::vector<int>{9, 7, 8, 5}), r.types);
    EXPECT_TRUE(r.info.hasSequenceParameterSet);
    EXPECT_TRUE(r.info.idr);
    EXPECT_TRUE(r.info.reference);
    EXPECT_EQ(1, r.info.pictureType);
    EXPECT_EQ(0, r.info.picOrderCnt);
    EXPECT_FALSE(r.info.fieldPic);

    ASSERT_TRUE(r.sps);
    EXPECT_EQ(122, r.sps->profile_idc);
    EXPECT_EQ(0x10, r.sps->constraintFlags);
    EXPECT_EQ(41, r.sps->level_idc);
    EXPECT_EQ(2u, r.sps->chroma_format_idc);
    // MaxFrameNum is derived, not coded: 2 to the power of log2_max_frame_num_minus4 + 4, so 16
    // stands for a coded 0.
    EXPECT_EQ(16u, r.sps->MaxFrameNum);
    EXPECT_EQ(2u, r.sps->pic_order_cnt_type);
    // Widths are coded in macroblocks less one: (119 + 1) * 16 is 1920 luma samples.
    EXPECT_EQ(119u, r.sps->pic_width_in_mbs_minus1);
    EXPECT_EQ(67u, r.sps->pic_height_in_map_units_minus1);
    EXPECT_FALSE(r.sps->frame_mbs_only_flag);
    EXPECT_TRUE(r.sps->direct_8x8_inference_flag);
    const AVCVUIParameters& vui = r.sps->vui;
    ASSERT_TRUE(r.sps->vui_parameters_present_flag);
    EXPECT_EQ(255, vui.aspect_ratio_idc);
    EXPECT_EQ(4, vui.sar_width);
    EXPECT_EQ(3, vui.sar_height);
    EXPECT_TRUE(vui.overscan_appropriate_flag);
    EXPECT_EQ(5, vui.video_format);
    EXPECT_TRUE(vui.video_full_range_flag);
    EXPECT_EQ(1, vui.colour_primaries);
    EXPECT_EQ(14, vui.transfer_characteristics);
    EXPECT_EQ(9, vui.matrix_coefficients);
    EXPECT_EQ(1u, vui.chroma_sample_loc_type_top_field);
    EXPECT_EQ(2u, vui.chroma_sample_loc_type_bottom_field);
    EXPECT_EQ(1001u, vui.num_units_in_tick);
    EXPECT_EQ(60000u, vui.time_scale);
    EXPECT_TRUE(vui.fixed_frame_rate_flag);
    ASSERT_TRUE(vui.nal_hrd_parameters_present_flag);
    EXPECT_EQ(1u, vui.nalHrd.cpb_cnt_minus1);
    EXPECT_EQ(2, vui.nalHrd.bit_rate_scale);
    EXPECT_EQ(3, vui.nalHrd.cpb_size_scale);
    EXPECT_EQ((std::vector<std::uint64_t>{1000, 1001}), vui.nalHrd.bit_rate_value_minus1);
    EXPECT_EQ((std::vector<std::uint64_t>{2000, 2001}), vui.nalHrd.cpb_size_value_minus1);
    EXPECT_EQ((std::vector<bool>{false, true}), vui.nalHrd.cbr_flag);
    // The first and the last of the four lengths are checked; if both are right, the two between
    // them were read with the right width.
    EXPECT_EQ(23, vui.nalHrd.initial_cpb_removal_delay_length_minus1);
    EXPECT_EQ(20, vui.nalHrd.time_offset_length);
    EXPECT_FALSE(vui.vcl_hrd_parameters_present_flag);
    EXPECT_FALSE(vui.low_delay_hrd_flag);
    EXPECT_TRUE(vui.pic_struct_present_flag);
    EXPECT_EQ(2u, vui.max_bytes_per_pic_denom);
    EXPECT_EQ(16u, vui.log2_max_mv_length_horizontal);
    EXPECT_EQ(1u, vui.max_dec_frame_buffering);

    ASSERT_TRUE(r.pps);
    EXPECT_EQ(3u, r.pps->pic_parameter_set_id);
    EXPECT_TRUE(r.pps->entropy_coding_mode_flag);
    EXPECT_EQ(2u, r.pps->num_ref_idx_l0_active_minus1);
    EXPECT_EQ(2, r.pps->weighted_bipred_idc);
}

TEST(AVCParser, ScalingListsAndVuiDefaultsFollowTheProfile)
{
    // 8 lists for 4:2:2, 12 for 4:4:4; a first delta of -8 makes nextScale 0 and ends its list.
    const auto matrix = [](unsigned lists) {
        // The returned writer leaves out list 1, ends list 0 after one delta and writes the others
        // in full: 16 deltas for the 4x4 lists 0 to 5 and 64 for the 8x8 lists after them. A first
        // delta of 8 takes the scale from 8 to 16 and the zeros keep it there, so nextScale does
        // not become 0 early.
        return [lists](BitWriter& w) {
            w.flag(true);
            for (unsigned i = 0; i < lists; ++i) {
                w.flag(i != 1);
                if (i == 0)
                    w.se(-8);
                else if (i != 1)
                    for (unsigned j = 0; j < (i < 6 ? 16u : 64u); ++j)
                        w.se(j == 0 ? 8 : 0);
            }
        };
    };
    // The number of lists follows chroma_format_idc: six 4x4 lists plus two 8x8 lists, or plus six
    // when it is 3. A case with 0 lists expects both vectors to be empty.
    struct Case {
        unsigned profile;
        std::uint64_t chromaFormat;
        bool withMatrix;
        std::size_t lists;
    } const cases[] = {
        {77, 1, true, 0},  // not a high profile: nothing read, chroma_format_idc stays 0
        {100, 1, false, 0},
        {122, 2, true, 8},
        {244, 3, true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        Sps s;
        s.profile = c.profile;
        s.chromaFormat = c.chromaFormat;
        if (c.withMatrix)
            s.scalingMatrix = matrix(unsigned(c.lists));
        // The nine zero bits are the present flags from aspect ratio to bitstream restriction.
        // With no HRD flag set, low_delay_hrd_flag is not in the stream at all.
        s.vui = [](BitWriter& w) { w.flag(true).u(9, 0); }; // all flags off, no HRD
        AVCParser parser;
        const Parsed r = parseOne(parser, frame(s, Pps{}, Slice{}));
        ASSERT_TRUE(r.sps);
        EXPECT_EQ(isHighProfile(c.profile) ? c.chromaFormat : 0u, r.sps->chroma_format_idc);
        EXPECT_EQ(c.lists, r.sps->seq_scaling_list_present_flag.size());
        // Stops the test on a wrong count, because the checks below index into the vector.
        ASSERT_EQ(c.lists, r.sps->deltaScales.size());
        if (c.lists > 0) {
            // The delta that ends the list is stored too, so list 0 has one entry and not none.
            EXPECT_EQ((std::vector<std::int64_t>{-8}), r.sps->deltaScales[0]);
            EXPECT_FALSE(r.sps->seq_scaling_list_present_flag[1]);
            EXPECT_TRUE(r.sps->deltaScales[1].empty());
            // List 2 is the first one written in full; the last list, number 7 or 11, is an 8x8
            // list.
            EXPECT_EQ(16u, r.sps->deltaScales[2].size());
            EXPECT_EQ(64u, r.sps->deltaScales.back().size());
        }
        // An absent low_delay_hrd_flag is inferred as 1 - fixed_frame_rate_flag, which gives true
        // here because there is no timing information.
        EXPECT_TRUE(r.sps->vui.low_delay_hrd_flag);
    }
}

TEST(AVCParser, EmulationPreventionIsRemovedBeforeTheBits)
{
    struct Case {
        Bytes in, out;
    } const cases[] = {
        {{0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}},
        {{0x00, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x03}},
    };
    for (const Case& c : cases) {
        AVCParser::bit_stream bits(c.in.data(), c.in.data() + c.in.size());
        Bytes out;
        // The comma makes the loop read first and then test eof(), so the read that runs past the
        // end adds nothing to out. The last real byte is still kept, as eof() turns true when a
        // read fails and not when the final byte is taken.
        for (std::uint8_t b = 0; bits.read(b, 8), !bits.eof();)
            out.push_back(b);
        EXPECT_EQ(c.out, out);
    }

    // A SAR of 0:1 is coded 00 00 00 01 and travels as 00 00 03 00 01; it is neither a start code
    // nor read with the 03.
    Sps s;
    // The eight zero bits at the end are the remaining present flags after the one for the aspect
    // ratio.
    s.vui = [](BitWriter& w) { w.flag(true).flag(true).u(8, 255).u(16, 0).u(16, 1).u(8, 0); };
    const Bytes bytes = frame(s, Pps{}, Slice{});
    AVCParser parser;
    const Parsed r = parseOne(parser, bytes);
    EXPECT_EQ((std::vector<int>{9, 7, 8, 5}), r.types);
    EXPECT_EQ(0, r.sps->vui.sar_width);
    EXPECT_EQ(1, r.sps->vui.sar_height);
}

TEST(AVCParser, StopsAtTheSecondDelimiter)
{
    // field_pic_flag is coded in the slice header just when frame_mbs_only_flag is 0, so field
    // slices need this setting.
    Sps s;
    s.frameMbsOnly = false;
    Slice top;
    top.fieldPic = true;
    Slice bottom = top;
    bottom.idr = false;
    bottom.sliceType = 5;
    bottom.bottomField = true;
    // Slice types 7, 5 and 6 in one access unit: the last slice's type counts.
    Slice i = top, p = bottom, b = bottom;
    // These three make up the first access unit. The last one has nal_ref_idc 0, which lets the
    // test see that the reference flag, like the picture type, is that of the last slice.
    i.sliceType = 7;
    p.sliceType = 5;
    b.sliceType = 6;
    b.refIdc = 0;
    const Bytes bytes = concat({frame(s, Pps{}, i), slice(s, Pps{}, p), slice(s, Pps{}, b), delimiter(),
                                slice(s, Pps{}, bottom)});

    AVCParser parser;
    // The stream is kept outside parseOne because its position after the first call is part of
    // what is tested.
    AVCElementBitStream stream(bytes.data(), bytes.data() + bytes.size());
    Parsed first;
    parser.parseAccessUnit(stream, first.sps, first.pps, first.info, first.types);
    // The second delimiter is listed in the first access unit, although parsing stops there, and
    // it is listed again as the first element of the next one.
    EXPECT_EQ((std::vector<int>{9, 7, 8, 5, 1, 1, 9}), first.types);
    EXPECT_EQ(3, first.info.pictureType);
    EXPECT_FALSE(first.info.reference);
    EXPECT_TRUE(first.info.fieldPic);
    ASSERT_FALSE(stream.eof());
    // The position is that of the start code before the delimiter and not of the byte after it, so
    // the next call finds the complete delimiter. The eof() assertion above comes first because
    // four bytes are read from here.
    const Bytes rest(bytes.begin() + stream.byte_position(), bytes.begin() + stream.byte_position() + 4);
    EXPECT_EQ((Bytes{0x00, 0x00, 0x01, 0x09}), rest);

    Parsed second;
    parser.parseAccessUnit(stream, second.sps, second.pps, second.info, second.types);
    EXPECT_EQ((std::vector<int>{9, 1}), second.types);
    // The second access unit has no parameter sets of its own. Its slice header still parses,
    // since the parser remembers those of the first, but none are handed out.
    EXPECT_FALSE(second.sps);
    EXPECT_FALSE(second.info.hasSequenceParameterSet);
    EXPECT_EQ(2, second.info.pictureType);
    EXPECT_TRUE(stream.eof());
}

TEST(AVCParser, ParameterSetsCarryAcrossCallsOfOneParser)
{
    Sps s;
    const Bytes parameterSets = concat({delimiter(), sps(s), pps(Pps{})});
    Slice sl;
    sl.idr = false;
    sl.sliceType = 5;
    const Bytes nextFrame = concat({delimiter(), slice(s, Pps{}, sl)});

    AVCParser kept;
    // The call fails because there is no slice, yet both parameter sets were stored before the
    // failure. The next call depends on that, so these two lines must keep their order and share
    // one parser.
    EXPECT_EQ("assertion failure: valid AVC access unit", failureOf(kept, parameterSets));
    EXPECT_EQ("", failureOf(kept, nextFrame));
    // The same slice with a new parser fails at the first lookup, that of the picture parameter
    // set.
    EXPECT_EQ("assertion failure: found picture parameter set for slice", failureOf(nextFrame));

    // A PPS without its SPS.
    EXPECT_EQ("assertion failure: found sequence parameter set for slice",
              failureOf(concat({pps(Pps{}), slice(s, Pps{}, Slice{})})));
}

TEST(AVCParser, PictureOrderCounts)
{
    // Each case: one parser, one access unit per slice; the counts of the slices in order.
    struct Case {
        const char* name;
        Sps sps;
        Pps pps;
        std::vector<Slice> slices;
        std::vector<std::int32_t> counts;
    };
    Sps type0;
    type0.pocType = 0; // MaxPicOrderCntLsb 16
    // The wider range is needed for the frame with both fields: its lsb of 10 is more than half of
    // 16 and would be taken as a step back to -6. With MaxPicOrderCntLsb 64 it stays 10.
    Sps type0Wide = type0;
    type0Wide.log2MaxPocLsbMinus4 = 2;
    Pps bottomPresent;
    bottomPresent.picOrderPresent = true;
    Sps type1;
    type1.pocType = 1;
    type1.offsetForNonRefPic = -1;
    type1.offsetForTopToBottomField = 1;
    // One cycle adds 2 + 4 = 6. Reference frame 3 is one whole cycle plus the first offset, 6 + 2
    // = 8; the non-reference picture with frame_num 3 counts one frame less and adds -1, so 6 - 1
    // = 5.
    type1.offsetForRefFrame = {2, 4};
    // Left at its defaults, as the writer's default pic_order_cnt_type is 2.
    Sps type2;

    // Builds a slice from the values that drive the count. lsb matters for type 0 alone, so the
    // cases of types 1 and 2 pass 0.
    const auto at = [](bool idr, unsigned ref, std::uint64_t frameNum, std::uint64_t lsb) {
        Slice s;
        s.idr = idr;
        s.refIdc = ref;
        s.sliceType = idr ? 7 : 5;
        s.frameNum = frameNum;
        s.pocLsb = lsb;
        return s;
    };
    Slice withBottom = at(true, 3, 0, 10);
    withBottom.deltaPocBottom = -3;

    // In the first case, lsb 2 after 14 is a drop of 12, at least half of 16, so the count moves
    // up by 16 to 18. In the second, 14 after 2 is a rise of 12, so it moves down to -2. In the
    // last, frame_num 1 after 15 adds 16 to the offset: 2 * 17 - 1 = 33 for the non-reference
    // picture and 2 * 17 = 34 for the reference picture.
    const Case cases[] = {
        {"type 0 wraps past MaxPicOrderCntLsb", type0, Pps{},
         {at(true, 3, 0, 0), at(false, 3, 1, 7), at(false, 3, 2, 14), at(false, 3, 3, 2)}, {0, 7, 14, 18}},
        {"type 0 goes back below 0", type0, Pps{}, {at(true, 3, 0, 2), at(false, 3, 1, 14)}, {2, -2}},
        {"type 0 non-reference pictures leave the state", type0, Pps{},
         {at(true, 3, 0, 0), at(false, 0, 1, 12), at(false, 3, 1, 2)}, {0, -4, 2}},
        {"type 0 frame takes the smaller of top and bottom", type0Wide, bottomPresent, {withBottom}, {7}},
        {"type 1 cycles through the reference offsets", type1, Pps{},
         {at(true, 3, 0, 0), at(false, 3, 1, 0), at(false, 3, 2, 0), at(false, 0, 3, 0), at(false, 3, 3, 0)},
         {0, 2, 6, 5, 8}},
        {"type 2 doubles frame_num and wraps at MaxFrameNum", type2, Pps{},
         {at(true, 3, 0, 0), at(false, 3, 15, 0), at(false, 0, 1, 0), at(false, 3, 1, 0)}, {0, 30, 33, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AVCParser parser;
        std::vector<std::int32_t> counts;
        for (std::size_t i = 0; i < c.slices.size(); ++i) {
            // Just the first access unit brings the parameter sets; each later one is a lone slice
            // that relies on what the parser kept.
            const Bytes bytes = i == 0 ? concat({sps(c.sps), pps(c.pps), slice(c.sps, c.pps, c.slices[0])})
                                       : slice(c.sps, c.pps, c.slices[i]);
            counts.push_back(parseOne(parser, bytes).info.picOrderCnt);
        }
        EXPECT_EQ(c.counts, counts);
    }
}

TEST(AVCParser, WeightTablesOfEveryProfileAreSkippedWhole)
{
    // A weighted P slice with one reference, then memory_management_control_operation 5, which
    // resets the frame-number offset. The element after it only counts from 0 again when the weight
    // table was read with the right ChromaArrayType: 1 for profiles without chroma_format_idc.
    struct Case {
        // Profiles 66 and 77 do not code chroma_format_idc, so the 0 in their rows does not mean
        // monochrome and their tables have chroma weights. Profile 100 with a coded 0 is
        // monochrome and has none.
        unsigned profile;
        std::uint64_t chromaFormat;
        bool chromaWeights;
    } const cases[] = {
        {66, 0, true}, {77, 0, true}, {100, 1, true}, {122, 2, true}, {100, 0, false},
    };
    for (const Case& c : cases) {
        // Joins both values into one number, 1001 or 1000 for example, because profile 100 occurs
        // twice.
        SCOPED_TRACE(c.profile * 10 + c.chromaFormat);
        Sps s;
        s.profile = c.profile;
        s.chromaFormat = c.chromaFormat;
        Pps p;
        p.weightedPred = true;
        // Writes pred_weight_table for one list 0 entry: the luma denominator, the chroma
        // denominator if there is chroma, then a luma weight and offset, and one such pair each
        // for Cb and Cr. Reading or skipping the chroma part wrongly moves the start of the
        // reference marking that follows.
        const Writer weights = [&c](BitWriter& w) {
            w.ue(5);
            if (c.chromaWeights)
                w.ue(4);
            w.flag(true).se(-3).se(7);
            if (c.chromaWeights)
                w.flag(true).se(12).se(-9).se(3).se(100);
        };
        const auto at = [&weights](bool idr, std::uint64_t frameNum) {
            Slice sl;
            sl.idr = idr;
            sl.sliceType = idr ? 7 : 5;
            sl.frameNum = frameNum;
            if (!idr)
                sl.weights = weights;
            return sl;
        };
        Slice weighted = at(false, 2);
        weighted.mmco = {5};

        AVCParser parser;
        std::vector<std::int32_t> counts;
        counts.push_back(parseOne(parser, concat({sps(s), pps(p), slice(s, p, at(true, 0))})).info.picOrderCnt);
        for (const Slice& sl : {at(false, 15), at(false, 1), weighted, at(false, 3)})
            counts.push_back(parseOne(parser, slice(s, p, sl)).info.picOrderCnt);
        // The counts are twice the frame number plus offset: 15 gives 30, then 1 and 2 after the
        // wrap give 2 * 17 = 34 and 2 * 18 = 36. Operation 5 clears the offset for the next slice,
        // so 3 gives 6; had the operation been missed, it would give 2 * 19 = 38.
        EXPECT_EQ((std::vector<std::int32_t>{0, 30, 34, 36, 6}), counts);
    }
}

TEST(AVCParser, MalformedStreamsFailOnTheirCondition)
{
    const Sps s;
    const Pps p;
    // The slice is written from the same bad set, so the two agree and the expected failure is
    // that of the sequence parameter set.
    const auto withSps = [&p](const Sps& bad) { return concat({sps(bad), pps(p), slice(bad, p, Slice{})}); };
    // No slice follows the picture parameter set. If the set were accepted, the failure would read
    // "valid AVC access unit" instead, and the case would not match.
    const auto withPps = [&s](const Writer& sliceGroups) {
        Pps bad;
        bad.sliceGroups = sliceGroups;
        return concat({sps(s), nal(3, 8, ppsBits(bad).trailing().bytes())});
    };
    Sps pocType3 = s;
    pocType3.pocType = 3;
    // The count claims 2^32 - 1 entries. The 64 entries that follow keep the stream from running
    // out straight away, so the count itself has to be rejected.
    Sps hugeCpbCount = s;
    hugeCpbCount.vui = [](BitWriter& w) {
        w.flag(true).u(5, 0).flag(true);
        w.ue(0xFFFFFFFEull).u(8, 0);
        for (int i = 0; i < 64; ++i)
            w.ue(1).ue(1).flag(false);
    };
    // 60 + 4 would ask for a shift by 64 bits, which a 64-bit integer cannot take; the largest
    // value allowed is 12.
    Sps longFrameNum = s;
    longFrameNum.log2MaxFrameNumMinus4 = 60;
    Sps longPocLsb = s;
    // The lsb length is coded for type 0 alone, so the type must be set for the value 13, one
    // above the limit, to reach the parser.
    longPocLsb.pocType = 0;
    longPocLsb.log2MaxPocLsbMinus4 = 13;
    Sps longCycle = s;
    longCycle.pocType = 1;
    longCycle.offsetForRefFrame.assign(256, 1);
    // An IDR slice has no memory management operations in its header, hence the non-IDR P slice.
    // Operations end at 6.
    Slice mmco7;
    mmco7.idr = false;
    mmco7.sliceType = 5;
    mmco7.mmco = {7};
    BitWriter badDelimiter;
    // Three bits of primary_pic_type, then the stop bit, wrongly 0, then four alignment bits. The
    // second delimiter has its stop bit, but one of the alignment bits is set.
    badDelimiter.u(3, 0).u(1, 0).u(4, 0);
    BitWriter badAlignment;
    badAlignment.u(3, 0).u(1, 1).u(4, 2);
    // After the 24 bits of profile, constraint flags and level, the Exp-Golomb code of the id
    // starts with at least 40 zero bits, more than a 32-bit value can need.
    const Bytes fortyZeros = nal(3, 7, BitWriter().u(24, 0x64000A).u(40, 0).u(41, 1).bytes());

    struct Case {
        const char* name;
        Bytes bytes;
        // The text after the common prefix. It is compared in full, so a stream that is rejected
        // for another reason fails its case.
        const char* condition;
    } const cases[] = {
        {"no slice", concat({delimiter(), sps(s), pps(p)}), "valid AVC access unit"},
        {"empty element", {}, "valid AVC access unit"},
        {"forbidden_zero_bit", concat({withSps(s), Bytes{0, 0, 1, 0x85}}), "valid AVC NAL"},
        {"start code at the end", concat({withSps(s), Bytes{0, 0, 1}}), "valid AVC NAL"},
        {"delimiter stop bit", concat({nal(0, 9, badDelimiter.bytes()), withSps(s)}), "valid rbsp_stop_one_bit"},
        {"delimiter alignment", concat({nal(0, 9, badAlignment.bytes()), withSps(s)}), "valid rbsp_alignment_zero_bit"},
        {"pic_order_cnt_type 3", withSps(pocType3), "supported pic_order_cnt_type"},
        {"memory_management_control_operation 7", concat({withSps(s), slice(s, p, mmco7)}),
         "valid memory_management_control_operation"},
        {"slice_group_map_type 7", withPps([](BitWriter& w) { w.ue(1).ue(7); }), "supported slice_group_map_type"},
        {"map type 4 with three groups", withPps([](BitWriter& w) { w.ue(2).ue(4); }), "valid num_slice_groups_minus1"},
        {"nine slice groups", withPps([](BitWriter& w) { w.ue(8).ue(1); }), "valid num_slice_groups_minus1"},
        {"map type 6 with a huge map", withPps([](BitWriter& w) { w.ue(1).ue(6).ue(0xFFFFFFFEull).u(64, 0); }),
         "successful read()"},
        {"cpb_cnt_minus1 2^32-2", withSps(hugeCpbCount), "valid cpb_cnt_minus1"},
        {"log2_max_frame_num_minus4 60", withSps(longFrameNum), "valid log2_max_frame_num_minus4"},
        {"log2_max_pic_order_cnt_lsb_minus4 13", withSps(longPocLsb), "valid log2_max_pic_order_cnt_lsb_minus4"},
        {"256 frames in the cycle", withSps(longCycle), "valid num_ref_frames_in_pic_order_cnt_cycle"},
        {"40 leading zeros", fortyZeros, "valid seq_parameter_set_id"},
        {"SPS id 32", nal(3, 7, BitWriter().u(24, 0x4D000A).ue(32).u(16, 0xFFFF).bytes()), "valid seq_parameter_set_id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new parser, so no parameter set of an earlier case can change the
        // outcome.
        EXPECT_EQ(std::string("assertion failure: ") + c.condition, failureOf(c.bytes));
    }
}

TEST(AVCParser, AnElementCutAtAnyByteFailsPromptly)
{
    Sps s;
    s.pocType = 0;
    // With hrd(3) the four entries match the coded count, so the parameter set is valid and each
    // failure below comes from the cut.
    s.vui = [](BitWriter& w) {
        w.flag(true).u(5, 0).flag(true);
        hrd(3)(w);
        w.flag(false).flag(false).flag(false).flag(true).flag(true).ue(2).ue(1).ue(16).ue(15).ue(0).ue(1);
    };
    Pps p;
    // Map type 6 codes one group id for each map unit: 8159 is 120 * 68 - 1, and with two groups
    // an id takes one bit. The long list gives many cut points inside a loop of reads.
    p.sliceGroups = [](BitWriter& w) { w.ue(1).ue(6).ue(8159); for (int i = 0; i < 8160; ++i) w.u(1, i & 1); };
    Slice sl;
    sl.pocLsb = 5;
    const Bytes whole = frame(s, p, sl);
    // The uncut frame has to parse, or the failures below would prove nothing.
    ASSERT_EQ("", failureOf(whole));
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const Bytes part(whole.begin(), whole.begin() + cut);
        // Each cut is parsed, the last three as well, so that none may crash or hang; for those
        // three just the check of the result is left out.
        const std::string failure = failureOf(part);
        // The last bytes hold the stand-in slice data after a complete header.
        if (cut + 4 > whole.size())
            continue;
        EXPECT_NE("", failure) << "cut at " << cut;
    }
}

TEST(AVCParser, FastStartCodeSearchFindsWhatTheWindowFinds)
{
    // Buffers dense in 00 and 01 bytes, searched from every position for a start code and for an
    // access unit delimiter's start code; both searches must agree on result, position and state.
    std::vector<Bytes> buffers = {
        {}, {0x01}, {0x00, 0x01}, {0x00, 0x00, 0x01}, {0x00, 0x00, 0x00, 0x01, 0x09},
        {0x01, 0x00, 0x00, 0x01}, {0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x09}, {0x00, 0x00, 0x01, 0x08, 0x09},
    };
    // A fixed seed and unsigned arithmetic that wraps give the same buffers on each run.
    std::uint32_t seed = 12345;
    for (int n = 0; n < 40; ++n) {
        Bytes random;
        for (int i = 0; i < 48; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Half of the bytes become 00, a quarter 01, an eighth 09, and the rest take whatever
            // the seed holds, so partial and overlapping start codes are frequent.
            const unsigned pick = (seed >> 16) % 8;
            random.push_back(pick < 4 ? 0x00 : pick < 6 ? 0x01 : pick == 6 ? 0x09 : std::uint8_t(seed >> 8));
        }
        buffers.push_back(random);
    }
    // The first search compares three bytes, 00 00 01. The second compares four, so it also needs
    // the header byte 09 and has to go on past start codes of other units.
    const std::pair<std::uint32_t, std::uint32_t> searches[] = {{0x000001, 0xFFFFFF}, {0x00000109, 0xFFFFFFFF}};
    for (const Bytes& buffer : buffers) {
        // The end of the buffer is a starting point too, which gives the empty buffer one round.
        for (std::size_t start = 0; start <= buffer.size(); ++start) {
            for (const auto& [pattern, mask] : searches) {
                // Both streams view the same bytes: the base bit stream's find is the reference,
                // and the find of AVCElementBitStream is what is tested against it.
                AVCParser::bit_stream window(buffer.data(), buffer.data() + buffer.size());
                AVCElementBitStream fast(buffer.data(), buffer.data() + buffer.size());
                window.seek(std::int64_t(start));
                fast.seek(std::int64_t(start));
                const bool expected = window.find(pattern, mask);
                ASSERT_EQ(expected, fast.find(pattern, mask)) << start;
                ASSERT_EQ(window.byte_position(), fast.byte_position()) << start;
                ASSERT_EQ(window.eof(), fast.eof()) << start;
                // A second search goes on from there, or stays exhausted.
                ASSERT_EQ(window.find(pattern, mask), fast.find(pattern, mask)) << start;
                ASSERT_EQ(window.byte_position(), fast.byte_position()) << start;
            }
        }
    }
}
