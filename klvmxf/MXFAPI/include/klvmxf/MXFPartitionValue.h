// MXFPartitionValue: the value of a partition pack (SMPTE ST 377-1).
#pragma once

#include <cstdint>
#include <vector>

#include <klvmxf/KLVKey.h>

// External form, 88 + 16 x N bytes: the numbers in member order, big-endian, then the operational
// pattern, then the essence containers as a batch (count N, item length 16, the labels).
struct MXFPartitionValue {
    std::uint16_t majorVersion = 1;
    std::uint16_t minorVersion = 2;
    std::uint32_t kagSize = 0;
    std::uint64_t thisPartition = 0;
    std::uint64_t previousPartition = 0;
    std::uint64_t footerPartition = 0;
    std::uint64_t headerByteCount = 0;
    std::uint64_t indexByteCount = 0;
    std::uint32_t indexSID = 0;
    std::uint64_t bodyOffset = 0;
    std::uint32_t bodySID = 0;
    KLVKey operationalPattern;
    std::vector<KLVKey> essenceContainers;
};

// Member by member; the labels compare as KLVKey does, without their version byte.
bool operator==(MXFPartitionValue const& a, MXFPartitionValue const& b);
inline bool operator!=(MXFPartitionValue const& a, MXFPartitionValue const& b) { return !(a == b); }
