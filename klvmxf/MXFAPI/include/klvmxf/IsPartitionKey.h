// isPartitionKey: the key test for the partition packs of an MXF file.
#pragma once

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFPartitionKeys.h>

// 06.0E.2B.34.02.05.01.vv.0D.01.02.01.01.kk.ss.00 with a non-zero version vv, kind kk 2 (header),
// 3 (body) or 4 (footer) and status ss 1 to 4 (open incomplete to closed complete).
constexpr bool isPartitionKey(KLVKey const& key)
{
    // The closed complete header key compared on its non-zero octets, kind and status octets left
    // to the range tests, and octet 15 compared although it is zero.
    constexpr KLVKeyMask family(CLOSED_COMPLETE_HEADER_PARTITION,
                                {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                 0x00, 0xFF});
    return family == key && key[7] != 0 && key[13] >= 0x02 && key[13] <= 0x04 && key[14] >= 0x01 && key[14] <= 0x04;
}

// Octet 13 of a partition key: 2 header, 3 body, 4 footer.
enum class MXFPartitionKind : unsigned char { HEADER = 0x02, BODY = 0x03, FOOTER = 0x04 };

constexpr MXFPartitionKind getPartitionKind(KLVKey const& key) { return static_cast<MXFPartitionKind>(key[13]); }
