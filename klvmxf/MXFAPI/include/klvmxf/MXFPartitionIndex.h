// MXFPartitionIndex: every partition of one MXF file, as met while reading it.
#pragma once

#include <cstdint>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFPartitionValue.h>

// Body stream offset s of a partition lies at file offset
//   runIn + byteOffset + packLength + headerByteCount + indexByteCount + s - bodyOffset.
struct MXFPartitionIndex {
    struct Entry {
        // The partition pack key: byte 13 the kind, byte 14 the status.
        KLVKey key;
        // Offset from the start of the header partition pack; the partition starts at file offset
        // runIn + byteOffset.
        std::uint64_t byteOffset = 0;
        MXFPartitionValue value;
        // Bytes from the pack key to the end of the pack and the one fill item that may follow it:
        // the distance to the partition's first header-metadata, index or essence byte.
        std::uint64_t packLength = 0;
    };

    // File offset of the header partition pack (the run-in length); -1 until known.
    std::int64_t runIn = -1;
    // In the order the partitions were met.
    std::vector<Entry> entries;
};
