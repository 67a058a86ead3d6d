// Rows of the MXF error codes, whose constants the KLV and MXF library defines.
#pragma once

#include <klvmxf/MXFErrorCodes.h>

// Rows: category, code, major number, minor number (for tables keyed by code).
#define VNT_MXF_ERROR_CODES(X) KLVMXF_MXF_ERROR_CODES(X)
