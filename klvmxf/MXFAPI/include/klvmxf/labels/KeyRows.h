// Expansion of key rows and label-mask rows into constants.
#pragma once

#include <klvmxf/KLVKey.h>

// Namespace-scope constexpr: internal linkage, built before any code runs, one copy per module.

// X(name, 16 octets in file order): a key; equality ignores octet 7.
#define VNT_DEFINE_KEY(name, ...) constexpr KLVKey name{__VA_ARGS__};

// X(name, 16 pattern octets): a mask comparing the pattern's non-zero octets, never octet 7.
#define VNT_DEFINE_DERIVED_MASK(name, ...) constexpr KLVKeyMask name{KLVKey{__VA_ARGS__}};

// X(name, 16 pattern octets, 16 mask octets): a mask that may compare octet 7 or skip non-zero octets.
#define VNT_DEFINE_EXPLICIT_MASK(name, p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15, \
                                 m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15) \
    constexpr KLVKeyMask name{KLVKey{p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15}, \
                             KLVKeyMask::Octets{{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}}};
