// MXFStructureCoder: writes the partition packs and the random index pack of an MXF stream.
#pragma once

#include <klvmxf/KLVFiller.h>
#include <klvmxf/MXFHandlers.h>

class KLVHandler;
class KLVMonitor;
class KLVStreamPadder;
class Locator;

// Takes structure events as commands: startStream; per partition startPartition, then the header
// metadata through the metadata padder (an MXFMetadataCoder over it), the index table through the
// index padder (an MXFIndexCoder), the essence, endPartition; after the footer randomIndex;
// endStream(false). All output goes through its own KLVFiller into the monitor, whose locator gives
// the offsets. Each pack gets thisPartition, previousPartition and (for the footer) footerPartition
// from the stream, and the two padders are set to pad the header metadata and the index table that
// follow to exactly headerByteCount and indexByteCount bytes (a padder whose stream gets more than
// its count leaves room for fails at its endStream with "achievable padded length").
// Contract violations (util::assertion_failure): byte counts that are not multiples of a non-zero
// kagSize ("header byte count is a multiple of KAG size", "index byte count is a multiple of KAG
// size"), a key that is no partition key ("valid partition key"), a footerPartition that cannot be
// the footer's offset ("valid footer partition offset"), a packLength that is not a multiple of a
// non-zero kagSize ("padded length is multiple of alignment").
class MXFStructureCoder : public MXFStructureHandler {
public:
    MXFStructureCoder(KLVMonitor& monitor, KLVStreamPadder& metadataPadder, KLVStreamPadder& indexPadder);

    // Writes no run-in.
    void runIn(unsigned long long length) override;
    void startStream() override;
    void endStream(bool stopped) override;
    // packLength: the bytes the pack and its fill are to occupy; 0 fills the pack only up to the
    // next multiple of kagSize.
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;
    void endPartition(KLVKey const& key) override;
    // Writes the coder's own random index, one entry per partition it coded (a second stream on the
    // same coder continues it); the argument is not used.
    void randomIndex(MXFRandomIndex const& index) override;

    // A copy of `value` with previousPartition from the last entry of `rip`, thisPartition from the
    // locator and, for a footer key, footerPartition = thisPartition.
    [[nodiscard]] static MXFPartitionValue getAdjustedPartitionValue(MXFRandomIndex const& rip,
                                                                     Locator const& locator, KLVKey const& key,
                                                                     MXFPartitionValue const& value);
    // Appends (bodySID, thisPartition).
    void addRandomIndexEntry(MXFPartitionValue const& value);

    // The pack exactly as given, in BER form 0x83 (announced on `out`), without fill.
    static void codePartitionPack(KLVHandler& out, KLVKey const& key, MXFPartitionValue const& value);
    // In BER form 0x83 (announced on `out`): the stored overall length is 12 x N + 24.
    static void codeRandomIndexPack(KLVHandler& out, MXFRandomIndex const& rip);

private:
    KLVFiller filler_;
    Locator const* locator_;
    KLVStreamPadder& metadataPadder_;
    KLVStreamPadder& indexPadder_;
    MXFRandomIndex randomIndex_;
};
