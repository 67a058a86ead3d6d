// Generic-container keys beyond the library's essence and system masks.
#pragma once

#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/labels/KeyRows.h>

// System-item element of generic-container system scheme 1 (SMPTE ST 394), a local set; the disc-proxy
// system item is filed under it.
#define VNT_GC_SYSTEM_KEYS(X) \
    X(GC_SYSTEM_SCHEME_1_ELEMENT, 0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x14, 0x02, 0x01, 0x00)

VNT_GC_SYSTEM_KEYS(VNT_DEFINE_KEY)
