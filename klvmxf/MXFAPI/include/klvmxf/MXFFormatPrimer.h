// The format primer: the static local tags of the MXF format for 123 header-metadata properties.
#pragma once

#include <map>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFPrimer.h>

// Each returns a shared read-only table, built on first use and never changed; safe to read from
// any thread.

// The 123 entries in their coded order, from 3C0A (instance UID) to 3F0E (position table count).
[[nodiscard]] MXFPrimer const& getMXFFormatPrimer();
// Tag to property key, for resolving tags.
[[nodiscard]] std::map<unsigned short, KLVKey> const& getMXFFormatHandlerPrimer();
// Property key to tag, for coding properties. Keys compare without their version byte, so a
// property key that differs from a listed one only in byte 7 finds the listed tag.
[[nodiscard]] std::map<KLVKey, unsigned short> const& getMXFFormatCoderPrimer();
