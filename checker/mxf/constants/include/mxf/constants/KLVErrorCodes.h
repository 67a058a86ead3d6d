// Rows of the KLV error codes, whose constants the KLV and MXF library defines.
#pragma once

#include <klvmxf/KLVErrorCodes.h>

// Rows: category, code, major number, minor number (for tables keyed by code).
#define VNT_KLV_ERROR_CODES(X) \
    X(EC_IOS, E_IOS_FAILURE,        0,  1) \
    X(EC_KLV, E_KLV_KEY,            0,  1) \
    X(EC_KLV, E_KLV_LENGTH_FORM,    0,  2) \
    X(EC_KLV, E_KLV_LENGTH,         0,  3) \
    X(EC_KLV, E_KLV_FILL_ITEM_KEY,  0,  4)
