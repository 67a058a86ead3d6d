// Essence-format families of a check (the family argument of the MXF file validator) and their names.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Rows: enumerator suffix, value, name text.
#define VNT_ESSENCE_FORMAT_FAMILIES(X)    \
    X(NONE,          0, "None")           \
    X(ZORV_KQ,       1, "Zorv-KQ")        \
    X(ZORV_M4,       2, "Zorv-M4")        \
    X(ZORV_QZ,       3, "Zorv-QZ")        \
    X(DRAVIK_KQ,     4, "Dravik-KQ")      \
    X(DRAVIK_RV,     5, "Dravik-RV")      \
    X(RAW_OVK,       6, "RAW-OVK")        \
    X(TLMEMORY,      7, "TLMemory")       \
    X(DNXHD,         8, "DNxHD")          \
    X(PRORES,        9, "ProRes")         \
    X(AS11_AVC,     10, "AS11-AVC")       \
    X(VORN,         11, "Vorn")           \
    X(AS11_X1,      12, "AS11-X1")        \
    X(UNCOMPRESSED, 13, "Uncompressed")

// Plain enumeration on a signed 32-bit base: the validators take and compare the family as an int.
enum EssenceFormatFamily : std::int32_t {
#define VNT_ESSENCE_FORMAT_FAMILY_ENUMERATOR(suffix, value, text) ESSENCE_FORMAT_FAMILY_##suffix = value,
    VNT_ESSENCE_FORMAT_FAMILIES(VNT_ESSENCE_FORMAT_FAMILY_ENUMERATOR)
#undef VNT_ESSENCE_FORMAT_FAMILY_ENUMERATOR
};

// One name text per family, e.g. ESSENCE_FORMAT_FAMILY_AS11_X1_NAME is "AS11-X1".
#define VNT_ESSENCE_FORMAT_FAMILY_NAME(suffix, value, text) \
    static const std::string ESSENCE_FORMAT_FAMILY_##suffix##_NAME = text;
VNT_ESSENCE_FORMAT_FAMILIES(VNT_ESSENCE_FORMAT_FAMILY_NAME)
#undef VNT_ESSENCE_FORMAT_FAMILY_NAME

// Exact, case-sensitive name text to value; fourteen entries.
static const std::map<std::string, int> ESSENCE_FORMAT_FAMILY_BY_NAME = {
#define VNT_ESSENCE_FORMAT_FAMILY_ENTRY(suffix, value, text) {ESSENCE_FORMAT_FAMILY_##suffix##_NAME, value},
    VNT_ESSENCE_FORMAT_FAMILIES(VNT_ESSENCE_FORMAT_FAMILY_ENTRY)
#undef VNT_ESSENCE_FORMAT_FAMILY_ENTRY
};
