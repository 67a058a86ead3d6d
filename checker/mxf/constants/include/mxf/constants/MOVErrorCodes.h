// Error-code identifiers of the QuickTime atom reader (EC_MOV).
#pragma once

#include <mxf/constants/ErrorCodeRows.h>

// Categories first: each code is computed from its category's value.
constexpr util::uuid EC_MOV = createErrorCategory(0x6a99, 0xf6d0, 0x11e3, 0x96, 0x48, 0x08, 0x00, 0x27, 0x2e, 0xc1, 0x39);

// Rows: category, code, major number, minor number.
#define VNT_MOV_ERROR_CODES(X) \
    X(EC_MOV, E_MOV_UNKNOWN_ATOM,  0,  1) \
    X(EC_MOV, E_MOV_ATOM_SIZE,     0,  2) \
    X(EC_MOV, E_MOV_ERROR,         0,  3)

VNT_MOV_ERROR_CODES(VNT_DEFINE_ERROR_CODE)
