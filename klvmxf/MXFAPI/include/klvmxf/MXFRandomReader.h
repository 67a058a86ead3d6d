// MXFRandomReader: random access to a seekable MXF stream by partition, index table segment and edit unit.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include <klvmxf/MXFIndexCalculator.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/MXFPartitionIndex.h>
#include <klvmxf/MXFRandomIndex.h>

class ErrorHandler;
class InputLocator;
class KLVHandler;
class MXFIndexHandler;
class MXFStructureHandler;

// Learns a file's structure (run-in, partition packs and index table segments; never header
// metadata or essence) from its random index pack or, without one, by following the packs'
// links and, on request, by searching the tail for the last pack. A second readStructure reads
// only what a growing file added. With the structure known, readMetadata, readIndex and
// readEssence deliver content, reading only the bytes they need.
//
// A file cut short is read as far as it goes. Conditions the file can break end in
// util::assertion_failure ("has stream", "is initialized", "found partitions", "valid partition
// key", "partition pack read successfully", "valid previousPartition", "valid index start
// position", "valid index entry array", "correct index duration", "valid index entry array slice
// offsets", "found partition", and the calculator's) or in the parse errors of the KLV and MXF
// layers. Handlers and the stream are not owned and must outlive every call.
class MXFRandomReader {
public:
    using Segments = std::vector<MXFIndexTableSegment>;

    // Windows of the tail search: the last 10,240 bytes first, then 6 MiB at a time backwards.
    static constexpr long long TAIL_CHUNK = 10240;
    static constexpr long long TAIL_STEP = 6291456;

    MXFRandomReader();
    virtual ~MXFRandomReader();
    MXFRandomReader(MXFRandomReader const&) = delete;
    MXFRandomReader& operator=(MXFRandomReader const&) = delete;

    virtual void setStructureHandler(MXFStructureHandler& handler) { structureHandler_ = &handler; }
    virtual void resetStructureHandler() { structureHandler_ = nullptr; }
    virtual void setMetadataHandler(KLVHandler& handler) { metadataHandler_ = &handler; }
    virtual void resetMetadataHandler() { metadataHandler_ = nullptr; }
    virtual void setIndexHandler(MXFIndexHandler& handler) { indexHandler_ = &handler; }
    virtual void resetIndexHandler() { indexHandler_ = nullptr; }
    virtual void setEssenceHandler(KLVHandler& handler) { essenceHandler_ = &handler; }
    virtual void resetEssenceHandler() { essenceHandler_ = nullptr; }
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }
    virtual void resetErrorHandler() { errorHandler_ = nullptr; }
    // setStream, clearStructure and readStructure(false); on failure the stream and structure are
    // forgotten before the exception passes.
    virtual void initialize(std::istream& in);
    virtual void setStream(std::istream& in) { stream_ = &in; }
    virtual void resetStream() { stream_ = nullptr; }
    // Reads (or completes) the structure and delivers its events to the structure handler,
    // validated when an error handler is set.
    virtual void readStructure(bool searchTail);
    virtual void clearStructure();
    // Replays the known structure to the structure handler without reading.
    virtual void readStructure();
    // The raw KLV of the header metadata of the partition with that number (0xFFFFFFFF: a good
    // one) to the metadata handler.
    virtual void readMetadata(unsigned int partition);
    // The known segments of the index SID (0: all) to the index handler; with fileOffsets every
    // stream offset becomes a file position.
    virtual void readIndex(unsigned int indexSID, bool fileOffsets);
    // The raw KLV of the body stream's essence (bodySID 0: the first with essence) from the edit
    // unit on, count edit units (-1: to the end) across partitions, to the essence handler. byKeys
    // counts edit units by the recurring first key instead of by index positions.
    virtual void readEssence(unsigned int bodySID, bool byKeys);
    virtual void readEssence(unsigned int bodySID, long long editUnit, bool byKeys);
    virtual void readEssence(unsigned int bodySID, long long editUnit, long long count, bool byKeys);
    // The reader's own initializing handlers, created on first request, for callers that have the
    // structure events and index segments from elsewhere.
    virtual MXFIndexCalculator::InitializingStructureHandler& getInitializingStructureHandler();
    virtual MXFIndexCalculator::InitializingIndexHandler& getInitializingIndexHandler();

    [[nodiscard]] MXFPartitionIndex const& getPartitionIndex() const { return partitions_; }
    [[nodiscard]] Segments const& getSegments() const { return segments_; }
    [[nodiscard]] MXFIndexCalculator const& getCalculator() const { return calculator_; }

    // The entries of the stream's random index pack; empty when it cannot be read.
    [[nodiscard]] static MXFRandomIndex readRandomIndex(std::istream& in);
    static void readPartitionIndex(std::istream& in, MXFPartitionIndex& index, Segments& segments, bool searchTail,
                                   MXFStructureHandler* structureHandler, ErrorHandler* errorHandler);
    // Follows the packs' links from startOffset (header to footer, then previous partitions),
    // appending to the partition index and to the list in increasing offset order.
    static void generateRandomIndex(std::istream& in, MXFPartitionIndex& index, MXFRandomIndex& list,
                                    unsigned long long startOffset);
    // The file position of the last partition pack in the stream's tail, searched in windows
    // backwards, never below the last known partition; 0 when none. Each empty window is warned
    // about (E_MXF_PARTITION_PACK_NOT_FOUND_IN_CHUNK) with the locator at its start.
    [[nodiscard]] static long long findLastPartitionPackFileOffset(std::istream& in, MXFPartitionIndex const& index,
                                                                   long long chunk, long long step,
                                                                   ErrorHandler* errorHandler, InputLocator* locator);
    // The file position of the last partition pack read whole among the KLV starting in
    // [from, to) (to -1: the end); 0 when none.
    [[nodiscard]] static long long findLastPartitionPackFileOffsetInChunk(std::istream& in, long long from, long long to);
    static void addFirstBodyPartitionPackToRandomIndex(std::istream& in, MXFPartitionIndex& index,
                                                       MXFRandomIndex& list);
    // true when the footer is known and was read before: nothing new to read.
    static bool readFooterPartitionPackAndIndexTableSegments(std::istream& in, MXFPartitionIndex& index,
                                                             Segments& segments, Segments& footerSegments,
                                                             MXFRandomIndex& list, unsigned int& footerIndexSID,
                                                             bool& footerRead, MXFPartitionIndex::Entry& footerEntry,
                                                             unsigned long partitionsRead);
    static void readPartitionPacksAndIndexTableSegments(std::istream& in, MXFPartitionIndex& index,
                                                        Segments& segments, MXFRandomIndex& list,
                                                        unsigned long& partitionsRead, MXFStructureHandler& target,
                                                        ErrorHandler* errorHandler, InputLocator* locator);
    static void validate(MXFIndexTableSegment const& segment);

    // A partition whose header metadata is worth reading: a closed header with metadata, else a
    // footer with metadata, else an open header with metadata ("found partition").
    [[nodiscard]] static unsigned int getGoodPartitionForMetadata(MXFPartitionIndex const& index);
    [[nodiscard]] static std::uint32_t getFirstBodySID(MXFPartitionIndex const& index);
    [[nodiscard]] static std::uint32_t getIndexSID(Segments const& segments, unsigned int bodySID);

private:
    bool isInitialized() const;

    MXFStructureHandler* structureHandler_ = nullptr;
    KLVHandler* metadataHandler_ = nullptr;
    MXFIndexHandler* indexHandler_ = nullptr;
    KLVHandler* essenceHandler_ = nullptr;
    ErrorHandler* errorHandler_ = nullptr;
    std::istream* stream_ = nullptr;
    MXFPartitionIndex partitions_;
    Segments segments_;
    MXFIndexCalculator calculator_;
    std::unique_ptr<MXFIndexCalculator::InitializingStructureHandler> initializingStructureHandler_;
    std::unique_ptr<MXFIndexCalculator::InitializingIndexHandler> initializingIndexHandler_;
};
