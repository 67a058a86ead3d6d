// The identifiers, labels and value tables that the check run and its rules compare files against.
#pragma once

#include <array>
#include <cstdint>

#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/PictureFormats.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <mxf/constants/TamoErrorCodes.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/error_code.h>

#include "messages/ApiErrorCodes.h"

namespace tamo {
namespace vantrel {

// The clip writer's own identifiers, copied so that the check run reports them without asking the
// clip-volume core; the values must stay equal to the writer's.
constexpr util::uuid EC_OSKO_COPY = createErrorCategory(0xb9e5, 0x83c8, 0x11e5, 0x88, 0xe9, 0x00, 0x23, 0x7d, 0x53, 0x5b, 0xd8);
constexpr util::uuid EC_OSKO_Dravik_COPY =
    createErrorCategory(0x8e55, 0x929a, 0x11e5, 0x80, 0x1b, 0x00, 0x23, 0x7d, 0x53, 0x5b, 0xd8);

constexpr util::uuid E_OSKO_TRUNCATE_ANNULUS = createErrorCode(EC_OSKO_COPY, 0x07, 0xfb);
constexpr util::uuid E_OSKO_TRUNCATE_DURATION = createErrorCode(EC_OSKO_COPY, 0x07, 0xfc);
constexpr util::uuid E_OSKO_TRUNCATE_AUDIO = createErrorCode(EC_OSKO_COPY, 0x13, 0x01);
constexpr util::uuid E_OSKO_Dravik_INVALID_CONTENT_PACKAGE_RATE = createErrorCode(EC_OSKO_Dravik_COPY, 0x04, 0x02);
constexpr util::uuid E_OSKO_Dravik_INVALID_SYSTEM_ESSENCE_CONTAINER = createErrorCode(EC_OSKO_Dravik_COPY, 0x03, 0x02);

// Edit rates the validation-read handlers accept, in table order; 0/1 stands for no rate.
constexpr std::array<MXFRational, 14> CHECK_EDIT_RATES = {
    EDIT_RATE_24000_1001,
    EDIT_RATE_24_1,
    EDIT_RATE_25_1,
    EDIT_RATE_30000_1001,
    EDIT_RATE_30_1,
    EDIT_RATE_48000_1001,
    EDIT_RATE_48_1,
    EDIT_RATE_50_1,
    EDIT_RATE_60000_1001,
    EDIT_RATE_60_1,
    EDIT_RATE_100_1,
    EDIT_RATE_120000_1001,
    EDIT_RATE_120_1,
    MXFRational{0, 1},
};

// Chroma subsampling factors and the text the format description shows for them. The unknown
// pair (0,0) has no fixed text: it is translated ("Sub sampling unknown") when shown.
struct SubsamplingName {
    ChromaSubsampling factors;
    const char* text;
};
constexpr std::array<SubsamplingName, 5> SUBSAMPLING_NAMES = {{
    {SUBSAMPLING_444, "4:4:4"},
    {SUBSAMPLING_422, "4:2:2"},
    {SUBSAMPLING_420, "4:2:0"},
    {SUBSAMPLING_411, "4:1:1"},
    {SUBSAMPLING_311, "3:1:1"},
}};
constexpr char SUBSAMPLING_UNKNOWN_TEXT[] = "Sub sampling unknown";

} // namespace vantrel
} // namespace tamo
