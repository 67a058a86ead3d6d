// Expansion of error-code rows (category, code, major number, minor number) into constants.
#pragma once

#include <util/error_code.h>

// Namespace-scope constexpr: internal linkage, built before any code runs, one copy per module.
#define VNT_DEFINE_ERROR_CODE(category, name, major, minor) \
    constexpr util::uuid name = createErrorCode(category, major, minor);
