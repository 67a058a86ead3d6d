// MXFIndexValidator: checks index table segments as they arrive and, after the read, the whole index
// against the essence actually read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <essence/AVCEssenceParserHandler.h>
#include <essence/PassedOnOperations.h>
#include <klvmxf/MXFForwardingHandlers.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/MXFPartitionIndex.h>
#include <nalo/NALOForwardingHandlers.h>

#include "mxf/AVCGOPIndexer.h"
#include "mxf/IndexElementRecords.h"
#include "mxf/IndexSegmentStore.h"
#include "mxf/MXFIndexCalculator.h"

class ErrorHandler;
class InputLocator;
class Locator;
class NALOMasterMetadata;

// Every event is passed on to the next handler of its interface unchanged. During the read it checks
// each index table segment (BER form, KAG alignment, order), keeps the distinct segments of the first
// indexed stream, the partitions, the position and key of every essence element, system metadata pack
// and disc-proxy item, the edit unit count and the header metadata's summary; at the end of the
// stream it checks where the segments were placed and the picture's ContainerDuration.
// validateIndexTables then checks the index (CBE or VBE) against what was read.
//
// Findings go to the error handler (none until setErrorHandler; without one the checks run and
// report nothing). Positions come from the locator given with setLocator; without one no element is
// recorded.
class MXFIndexValidator : public ForwardingMXFIndexHandler,
                          public ForwardingMXFStructureHandler,
                          public ForwardingNALOMetadataHandler,
                          public ForwardingMXFGCStructureHandler,
                          public ForwardingMXFGCEssenceHandler,
                          public ForwardingMXFSDTICPSystemHandler,
                          public ForwardingMXFRVProxySystemHandler,
                          public AVCEssenceParserHandler {
public:
    // klvLengthForm: the byte holding the BER length form of the KLV item being read, valid for the
    // whole run. family: the run's EssenceFormatFamily.
    MXFIndexValidator(MXFIndexHandler& nextIndex, MXFStructureHandler& nextStructure,
                      NALOMetadataHandler& nextMetadata, MXFGCStructureHandler& nextGCStructure,
                      MXFGCEssenceHandler& nextGCEssence, MXFSDTICPSystemHandler& nextSDTICPSystem,
                      MXFRVProxySystemHandler& nextRVProxySystem, unsigned char const& klvLengthForm, int family);
    ~MXFIndexValidator() override;
    MXFIndexValidator(MXFIndexValidator const&) = delete;
    MXFIndexValidator& operator=(MXFIndexValidator const&) = delete;

    // MXFIndexHandler
    void handle(MXFIndexTableSegment const& segment) override;

    // Not owned.
    virtual void setErrorHandler(ErrorHandler* handler);

    // MXFStructureHandler, NALOMetadataHandler, MXFGCStructureHandler, MXFGCEssenceHandler (with the
    // AVC access units after pictureElement), MXFSDTICPSystemHandler and MXFRVProxySystemHandler, in
    // this order in the primary table; the VNT_PASS_ON operations only pass the event on.
    void runIn(unsigned long long length) override;
    void startStream() override;
    void endStream(bool stopped) override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;
    void endPartition(KLVKey const& key) override;
    void randomIndex(MXFRandomIndex const& index) override { ForwardingMXFStructureHandler::randomIndex(index); }
    VNT_PASS_ON_START_END_METADATA
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    VNT_PASS_ON_XML_METADATA
    VNT_PASS_ON_START_END_ESSENCE
    void startEditUnit() override;
    VNT_PASS_ON_GC_STRUCTURE_FROM_END_EDIT_UNIT
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    // AVCEssenceParserHandler: the picture of each element goes to the AVC indexer, when there is one.
    void accessUnit(bool secondDelimiterFound, std::vector<int> firstNalUnitTypes,
                    std::vector<int> secondNalUnitTypes, std::size_t elementSize, AVCAccessUnit first,
                    AVCAccessUnit second) override;
    VNT_PASS_ON_ELEMENT(soundElement)
    VNT_PASS_ON_ELEMENT(dataElement)
    VNT_PASS_ON_ELEMENT(compoundElement)
    void changeBERLengthForm(unsigned char form) override;
    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override;
    VNT_PASS_ON_ITEMS(packageMetadata)
    VNT_PASS_ON_ITEMS(pictureMetadata)
    VNT_PASS_ON_ITEMS(soundMetadata)
    VNT_PASS_ON_ITEMS(dataMetadata)
    VNT_PASS_ON_CONTROL_ELEMENT
    void proxyItem(unsigned int flag, std::vector<unsigned char> const& payload) override;

    virtual void setLocator(std::shared_ptr<Locator> locator);
    // Where the distinct segments are kept during the read, shared with the other readers of the
    // index; without one the validator keeps its own.
    void setSegmentStore(std::shared_ptr<IndexSegmentStore> store);

    // The pass after the read, over a file of fileLength bytes. Throws util::assertion_failure where
    // the index cannot be followed ("found partition for streamOffset", "found edit unit in index",
    // "has more segments" and the like); the error handler's locator stack is restored first.
    void validateIndexTables(std::uint64_t fileLength);

    // What the read gathered, for tests and tools; the segments from validateIndexTables on.
    [[nodiscard]] std::vector<CompactIndexSegment> const& segments() const { return segments_; }
    [[nodiscard]] ElementRecords const& elements() const { return elements_; }
    [[nodiscard]] ElementKeyTable const& elementKeys() const { return elementKeys_; }
    [[nodiscard]] std::uint64_t editUnitCount() const { return editUnitCount_; }
    [[nodiscard]] std::vector<MXFIndexEntry> expectedEntries() const { return expectedEntries_.entries(); }

private:
    class Pass;

    void error(util::uuid const& code, std::string const& text);
    // Position of the current event's stream position less `before` bytes; -1 without a locator.
    [[nodiscard]] std::int64_t eventPosition() const;
    void recordElement(KLVKey const& key, std::int64_t keyPosition);

    ErrorHandler* errorHandler_ = nullptr;
    unsigned char const* klvLengthForm_;
    std::shared_ptr<Locator> locator_;
    int family_;

    // The kept segments: during the read their numbers in the store (kept_ marks them by number), in
    // the pass the segments themselves.
    std::shared_ptr<IndexSegmentStore> store_;
    std::vector<std::size_t> keptNumbers_;
    std::vector<bool> kept_;
    std::vector<CompactIndexSegment> segments_;
    bool segmentsInOrder_ = true;
    std::uint64_t headerSegmentCount_ = 0;
    std::uint64_t bodySegmentCount_ = 0;
    std::uint64_t footerSegmentCount_ = 0;
    std::uint64_t partitionSegmentCount_ = 0;
    int partitionKind_ = 0;
    int expectedIndexKind_ = 0;
    std::uint32_t indexSID_ = 0;
    std::uint32_t bodySID_ = 0;
    bool headerHasEssence_ = false;
    unsigned char elementLengthForm_ = 0x83;
    std::shared_ptr<NALOMasterMetadata> masterMetadata_;
    bool containerDurationKnown_ = false;
    std::uint64_t containerDuration_ = 0;

    ElementRecords elements_;
    ElementKeyTable elementKeys_;
    std::uint64_t editUnitCount_ = 0;

    MXFPartitionIndex partitions_;
    tamo::vantrel::MXFIndexCalculator calculator_;
    tamo::vantrel::MXFIndexCalculator::InitializingStructureHandler partitionHandler_;
    // Present for MPEG-2 long-GOP essence: derives the entries its pictures call for.
    std::shared_ptr<tamo::vantrel::MPEGIndexer> mpegIndexer_;
    // Present for AVC essence: derives the entries of its pictures GOP by GOP into expectedEntries_.
    std::shared_ptr<tamo::vantrel::AVCGOPIndexer> avcIndexer_;

    CompactIndexEntries expectedEntries_;
    bool segmentKAGReported_ = false;
    bool editUnitKAGReported_ = false;
};
