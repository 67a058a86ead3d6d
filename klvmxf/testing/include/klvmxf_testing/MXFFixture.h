// Test support: MXF files described as values and written through MXFWriter and the library's coders.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/MXFPartitionValue.h>
#include <klvmxf/MXFPrimedSet.h>
#include <klvmxf/MXFPrimer.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <klvmxf/MXFUtil.h>

class MXFWriter;

namespace klvmxf_testing {

// (local tag, value bytes) in coded order: the items of an SDTI-CP metadata set.
using MXFFixtureItems = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

// An essence element; its key's item type (octet 12) says picture, sound, data or compound.
struct MXFFixtureElement {
    KLVKey key;
    std::vector<unsigned char> value;
};

// One content package (edit unit): the SDTI-CP system item (the pack when systemMetadata is
// given, then each metadata set given), then the essence elements in order.
struct MXFFixtureContentPackage {
    std::optional<MXFSDTICPSystemMetadata> systemMetadata;
    std::optional<MXFFixtureItems> packageMetadata;
    std::optional<MXFFixtureItems> pictureMetadata;
    std::optional<MXFFixtureItems> soundMetadata;
    std::optional<MXFFixtureItems> dataMetadata;
    std::vector<MXFFixtureElement> elements;
};

// Coded by an MXFFormatMetadataCoder: the format primer, then `primer` (tags for properties the
// format primer lacks), then the sets in order, the Preface on the partition's KAG grid.
struct MXFFixtureHeaderMetadata {
    MXFPrimer primer;
    std::vector<MXFPrimedSet> sets;
};

struct MXFFixturePartition {
    KLVKey key;
    // thisPartition, previousPartition and (for a footer) footerPartition are the writer's.
    MXFPartitionValue value;
    // true: headerByteCount and indexByteCount become the coded sizes, rounded up to the KAG
    // size with room for a fill item, and bodyOffset the essence bytes of earlier partitions of
    // the body SID; false: the values stand as given.
    bool measure = true;
    // Bytes the pack and its fill occupy; 0 aligns them to the KAG size.
    unsigned long long packLength = 0;
    std::optional<MXFFixtureHeaderMetadata> metadata;
    // Coded by an MXFIndexCoder with the KAG size as segment alignment.
    std::vector<MXFIndexTableSegment> index;
    // Coded through an MXFGCMuxer (and an MXFSDTICPSystemCoder for the system items), ending on
    // the KAG grid with a fill item when the KAG size is above 1.
    std::vector<MXFFixtureContentPackage> essence;
    // Content packages made one at a time after those of `essence`, for essence too long to hold:
    // called with each package's number from 0 (and a cleared package to fill) until it returns
    // false. It is called again from 0 for each pass over the partition, so it must give the same
    // packages each time.
    std::function<bool(unsigned long long, MXFFixtureContentPackage&)> essenceSource;
};

struct MXFFixture {
    // Bytes before the header partition pack; partition offsets count from after them.
    std::string runIn;
    std::vector<MXFFixturePartition> partitions;
    // The writer's random index pack after the last partition.
    bool randomIndex = true;
};

// Drives the writer's four entries through the whole fixture (no run-in) and closes the stream.
void writeMXFFixture(MXFWriter& writer, MXFFixture const& fixture);
// The file's bytes: the run-in, then what writeMXFFixture writes.
[[nodiscard]] std::string buildMXFFixture(MXFFixture const& fixture);

// A partition pack value of MXF 1.3 with OP1a and the given KAG size, body SID and index SID.
[[nodiscard]] MXFPartitionValue fixturePartitionValue(std::uint32_t kagSize, std::uint32_t bodySID,
                                                      std::uint32_t indexSID);
// An integer's big-endian bytes in its own width, for set items and element values.
template <typename T>
[[nodiscard]] std::vector<unsigned char> bigEndian(T value)
{
    std::vector<unsigned char> bytes;
    mxfutil::impl::externalize_integral(bytes, value, true);
    return bytes;
}

} // namespace klvmxf_testing
