// The per-check record of file facts, filled as libNALO's handler during the header pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFPartitionIndex.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/NALOMetadataHandler.h>
#include <vantrel/CheckTypes.h>

namespace tamo {
namespace vantrel {

// Plain members, read and written directly by the check run, the format rules and the two message
// handlers; only the check's thread touches it.
class MXFStatistics : public NALOMetadataHandler, public MXFStructureHandler, public MXFIndexHandler {
public:
    // NALOMetadataHandler
    void startMetadata() override {}
    void endMetadata() override {}
    // Replaces masterMetadata with the summary of the first root (the Preface) and takes the
    // signal standard of the first source package's picture descriptor when it has one. An empty
    // list, or a first root that is not a Preface, records nothing.
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    void xmlMetadata(unsigned char const*, unsigned long) override {}

    // MXFStructureHandler
    void runIn(unsigned long long length) override;
    void startStream() override {}
    void endStream(bool) override {}
    // Fills the entry at currentPartition (appending default entries up to it) with the key, the
    // value and packLength; its file offset stays as it was.
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;
    void endPartition(KLVKey const&) override {}
    // Appends one offset-only entry per pack entry. A pack of more than MAX_RANDOM_INDEX_ENTRIES
    // entries gives its first MAX_RANDOM_INDEX_ENTRIES - 1 and its last: the rules read only the
    // first two and the last entry and whether there are more than three, and a record per entry
    // is many times the size of the pack's 12 bytes.
    void randomIndex(MXFRandomIndex const& index) override;
    static constexpr std::size_t MAX_RANDOM_INDEX_ENTRIES = 4096;

    // MXFIndexHandler
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const& segment) override;

    std::shared_ptr<NALOMasterMetadata> masterMetadata;
    std::optional<std::uint8_t> signalStandard;
    bool zorvRecordMode = false;
    std::optional<System::Enum> system;
    // Read by the message handlers through an aliasing pointer to this member.
    std::optional<Resolution::Enum> resolution;
    std::int64_t runInLength = -1;
    std::vector<MXFPartitionIndex::Entry> partitions;
    std::uint64_t currentPartition = 0; // set by the check run, never from the file
    bool cbeIndex = false;              // the last index segment had a constant edit-unit byte count
    bool rateRuleReported = false;
    bool formatRuleReported = false;
};

} // namespace vantrel
} // namespace tamo
