// Key masks and item types of generic-container items (SMPTE ST 379-1).
#pragma once

#include <cstddef>

#include <klvmxf/KLVKey.h>

// System items of any set or pack coding: compares bytes 0-4, 6 and 8-11 (byte 5 is the coding).
constexpr KLVKeyMask GC_SYSTEM_MASK{
    KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x00, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00)};
// Essence elements: compares bytes 0-6 and 8-11; bytes 12-15 are item type, element count,
// element type and element number.
constexpr KLVKeyMask GC_ESSENCE_MASK{
    KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00)};

// The key byte that holds the item type, and its values: 04-07 are the items of the SDTI-CP
// compatible content package (SMPTE ST 385), 14-18 those of the generic container.
constexpr std::size_t GC_ITEM_TYPE_OCTET = 12;
enum GCItemType : unsigned char {
    GC_CP_SYSTEM_ITEM  = 0x04,
    GC_CP_PICTURE_ITEM = 0x05,
    GC_CP_SOUND_ITEM   = 0x06,
    GC_CP_DATA_ITEM    = 0x07,
    GC_SYSTEM_ITEM     = 0x14,
    GC_PICTURE_ITEM    = 0x15,
    GC_SOUND_ITEM      = 0x16,
    GC_DATA_ITEM       = 0x17,
    GC_COMPOUND_ITEM   = 0x18,
};
