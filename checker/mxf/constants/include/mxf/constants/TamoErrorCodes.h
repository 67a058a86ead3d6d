// Error-code identifiers of the maker-profile checks (EC_TAMO).
#pragma once

#include <mxf/constants/ErrorCodeRows.h>

// Categories first: each code is computed from its category's value.
constexpr util::uuid EC_TAMO = createErrorCategory(0x4c50, 0x95d8, 0x11e1, 0xbb, 0xb2, 0x10, 0x9a, 0xdd, 0x4a, 0xc6, 0x8c);

// Rows: category, code, major number, minor number.
// E_TAMO_MXF_LENGTH_FORM is a validator code (ValidatorErrorCodes.h), not a member of EC_TAMO.
#define VNT_TAMO_ERROR_CODES(X) \
    X(EC_TAMO, E_TAMO_OPERATIONAL_PATTERN,               0,  1) \
    X(EC_TAMO, E_TAMO_ESSENCE_CONTAINERS,                0,  2) \
    X(EC_TAMO, E_TAMO_PARTITION_KIND,                    0,  3) \
    X(EC_TAMO, E_TAMO_PARTITION_STATUS,                  0,  4) \
    X(EC_TAMO, E_TAMO_FOOTER_PARTITION,                  0,  5) \
    X(EC_TAMO, E_TAMO_RIP,                               0,  6) \
    X(EC_TAMO, E_TAMO_KAG,                               0,  7) \
    X(EC_TAMO, E_TAMO_HEADER_BYTE_COUNT,                 0,  8) \
    X(EC_TAMO, E_TAMO_BODY_SID,                          0,  9) \
    X(EC_TAMO, E_TAMO_INDEX_SID,                         0, 10) \
    X(EC_TAMO, E_TAMO_ITEM_REQUIRED,                     0, 11) \
    X(EC_TAMO, E_TAMO_ITEM_VALUE,                        0, 12) \
    X(EC_TAMO, E_TAMO_ITEM_UNEXPECTED,                   0, 13) \
    X(EC_TAMO, E_TAMO_INCORRECT_USER_STAMP,              0, 14) \
    X(EC_TAMO, E_TAMO_MXF_VERSION,                       0, 15) \
    X(EC_TAMO, E_TAMO_UNEXPECTED_CONTINUITY_COUNT,       0, 16) \
    X(EC_TAMO, E_TAMO_UNEXPECTED_SYSTEM_ITEM,            0, 17) \
    X(EC_TAMO, E_TAMO_USER_STAMP_DISCONTINUITY,          0, 18) \
    X(EC_TAMO, E_TAMO_UNEXPECTED_TIMECODE_FIELD_VALUES,  0, 19) \
    X(EC_TAMO, E_TAMO_ODD_DURATION,                      1,  1)

VNT_TAMO_ERROR_CODES(VNT_DEFINE_ERROR_CODE)
