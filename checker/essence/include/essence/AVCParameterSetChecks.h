// AVCParameterSetChecks: the parameter sets of AVC Intra access units against the recording formats.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <klvmxf/MXFRational.h>

class ErrorHandler;
struct AVCPictureParameterSet;
struct AVCSequenceParameterSet;
struct AVCVUIParameters;

// Holds the SPS (with its VUI) and, when given, the PPS of an AVC Intra access unit against what
// the picture track's description implies: the AVC Intra class (50, 100 or 200; another value or
// none selects no class-specific row), the frame layout, the display size and the edit rate. The
// caller has established that constraint_set3_flag is set and that the display size is one of the
// AVC Intra HD sizes for the layout. Each element that differs is one warning
// E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS "unexpected <name> value", once per name
// through reportedNames (shared with the access-unit checks). Nothing is thrown.
void checkAVCIntraParameters(AVCSequenceParameterSet const& sps, AVCPictureParameterSet const* pps, bool fullFrame,
                             std::optional<MXFRational> const& editRate, std::int32_t displayWidth,
                             std::int32_t displayHeight, std::optional<std::uint8_t> const& avcIntraClass,
                             std::set<std::string>& reportedNames, ErrorHandler* errorHandler);

// The timing row of the AVC checks: time_scale / num_units_in_tick is twice the edit rate, that is
// num_units_in_tick and the rate's denominator are both 0 or both not, and
// time_scale x denominator = 2 x numerator x num_units_in_tick, computed without overflow.
[[nodiscard]] bool tickRateIsTwiceEditRate(AVCVUIParameters const& vui, MXFRational const& editRate);

// Rows shared by the intra and long-GOP checks, reported like checkAVCIntraParameters.
// timing_info_present_flag 1; when set, the tick rate (with a known edit rate) and fixed_frame_rate_flag 1.
void checkAVCTimingRows(AVCVUIParameters const& vui, std::optional<MXFRational> const& editRate,
                        std::set<std::string>& reportedNames, ErrorHandler* errorHandler);
// Intra coding without references: log2_max_frame_num_minus4, pic_order_cnt_type,
// log2_max_pic_order_cnt_lsb_minus4, max_num_ref_frames and gaps_in_frame_num_value_allowed_flag all 0.
void checkAVCIntraReferenceRows(AVCSequenceParameterSet const& sps, std::set<std::string>& reportedNames,
                                ErrorHandler* errorHandler);
