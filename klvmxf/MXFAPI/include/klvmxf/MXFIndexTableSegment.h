// MXFIndexTableSegment: one index table segment (SMPTE ST 377-1), as decoded or to be coded.
#pragma once

#include <cstdint>
#include <ios>
#include <optional>
#include <vector>

#include <klvmxf/MXFDeltaEntry.h>
#include <klvmxf/MXFIndexEntry.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/MXFUID.h>

// A default segment is all zero, with empty arrays, absent optionals and unknown positions.
struct MXFIndexTableSegment {
    MXFUID instanceUID;
    MXFRational indexEditRate;
    std::int64_t indexStartPosition = 0;
    std::int64_t indexDuration = 0;
    // 0 for variable bytes per edit unit (VBE); otherwise the size of every edit unit (CBE).
    std::uint32_t editUnitByteCount = 0;
    std::uint32_t indexSID = 0;
    std::uint32_t bodySID = 0;
    std::uint8_t sliceCount = 0;
    std::uint8_t posTableCount = 0;
    std::vector<MXFDeltaEntry> deltaEntryArray;
    std::vector<MXFIndexEntry> indexEntryArray;
    std::optional<bool> singleIndexLocation;
    std::optional<bool> singleEssenceLocation;
    std::optional<bool> forwardIndexDirection;
    // Where the segment's local set began and ended in its stream; offset -1 when unknown or when
    // the segment was built in memory.
    std::streampos startPosition = std::streampos(-1);
    std::streampos endPosition = std::streampos(-1);
};
