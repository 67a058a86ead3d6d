// MXFRewriter: changes an MXF file in place without moving any byte of its layout.
#pragma once

#include <iostream>
#include <memory>
#include <vector>

#include <klvmxf/MXFIndexCalculator.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/MXFPartitionIndex.h>

class KLVHandler;
class MXFGCEssenceHandler;
class MXFGCSplitter;
class MXFGCStructureHandler;
class MXFGCSystemHandler;
class MXFIndexHandler;
class MXFStructureHandler;

// Given the file's structure through its initializing handlers (as a reader delivers it), it
// overwrites a partition pack by a pack of the same size, and replaces the header metadata or the
// index segments of a partition by new content padded with a fill item to exactly the partition's
// headerByteCount or indexByteCount. In place the content is written while it is coded; otherwise
// it is coded into memory and written as one block. Content that would pass the end of its area is
// refused before any byte of it is written, and a pack of another size before the pack is written.
// Every check is a util::assertion_failure ("partition exists", "valid partition key", "successful
// seekg()", "successful read()", "is start of partition", "same partition pack size", "is start of
// metadata", "is start of index", "successful write()", "has partitions", "valid partition index",
// "partitions set", "has space for metadata", "has space for index", "correct headerByteCount",
// "correct indexByteCount", "before start", "padded length is multiple of alignment", "achievable
// padded length"); a failed 16-byte read before a rewrite is a klvutil::parse_error E_IOS_FAILURE
// "unsuccessful read()". The stream must allow reading, seeking and writing; it is not owned.
class MXFRewriter {
public:
    using Segments = std::vector<MXFIndexTableSegment>;

    class MXFStructureRewriter;
    class MXFMetadataRewriter;
    class MXFIndexRewriter;
    class MXFEssenceRewriter;

    explicit MXFRewriter(std::iostream& io);
    virtual ~MXFRewriter();
    MXFRewriter(MXFRewriter const&) = delete;
    MXFRewriter& operator=(MXFRewriter const&) = delete;

    virtual MXFIndexCalculator::InitializingStructureHandler& getInitializingStructureHandler();
    virtual MXFIndexCalculator::InitializingIndexHandler& getInitializingIndexHandler();
    // startPartition(key, value, packLength) rewrites the pack of the partition at value.thisPartition.
    virtual MXFStructureHandler& getStructureHandler();
    // Takes the new header metadata of the partition chosen by setMetadataPartition as one KLV
    // stream. Fill items in it are held back; only the last of a run passes, before the next set.
    virtual KLVHandler& getMetadataHandler();
    virtual void setMetadataPartition(unsigned int partition, bool inPlace);
    // Takes the new index segments of the partition chosen by setIndexPartition.
    virtual MXFIndexHandler& getIndexHandler();
    virtual void setIndexPartition(unsigned int partition, bool inPlace);
    // 512 unless set.
    virtual void setIndexSegmentAlignment(unsigned int alignment);
    // The essence rewriter's faces: per edit unit startEditUnit, the system item, the essence
    // elements, endEditUnit; each part overwrites its old counterpart, a fill item making up the
    // room the old part and a fill item after it took. A part that needs more than its room, or
    // leaves less than a fill item of it, is refused before it is written ("achievable padded
    // length"); so is a key the old edit unit lacks ("track exists").
    virtual MXFGCStructureHandler& getGCStructureHandler();
    virtual MXFGCSystemHandler& getGCSystemHandler();
    virtual MXFGCEssenceHandler& getGCEssenceHandler();
    // The body stream (0: the first with essence) and edit unit of the next startEditUnit;
    // inPlace writes the system item while it is coded.
    virtual void setEditUnit(unsigned int bodySID, long long editUnit, bool inPlace);
    // The splitter that reads the old edit units; owned by the caller.
    virtual std::unique_ptr<MXFGCSplitter> createMXFGCSplitter();

    [[nodiscard]] MXFPartitionIndex const& getPartitionIndex() const { return partitions_; }
    [[nodiscard]] Segments const& getSegments() const { return segments_; }

    // Overwrites the pack at runIn + value.thisPartition, which must be a partition pack of the
    // entry's kind with a four-byte length field holding the new value's length.
    static void writePartition(std::iostream& io, MXFPartitionIndex::Entry& entry, unsigned long long runIn);
    // Positions both sides of the stream at the header metadata (a primer pack or fill item).
    static void seekToMetadataOffset(std::iostream& io, MXFPartitionIndex::Entry const& entry,
                                     unsigned long long runIn);
    static void writeMetadata(std::iostream& io, MXFPartitionIndex::Entry const& entry, unsigned long long runIn,
                              char const* data, unsigned long long size);
    // Positions both sides of the stream at the index area (an index segment or fill item).
    static void seekToIndexOffset(std::iostream& io, MXFPartitionIndex::Entry const& entry, unsigned long long runIn);
    static void writeIndexSegments(std::iostream& io, MXFPartitionIndex::Entry const& entry,
                                   unsigned long long runIn, char const* data, unsigned long long size);

private:
    MXFPartitionIndex partitions_;
    Segments segments_;
    MXFIndexCalculator calculator_;
    std::iostream* io_;
    std::unique_ptr<MXFIndexCalculator::InitializingStructureHandler> initializingStructureHandler_;
    std::unique_ptr<MXFIndexCalculator::InitializingIndexHandler> initializingIndexHandler_;
    std::unique_ptr<MXFStructureRewriter> structureRewriter_;
    std::unique_ptr<MXFMetadataRewriter> metadataRewriter_;
    std::unique_ptr<MXFIndexRewriter> indexRewriter_;
    std::unique_ptr<MXFEssenceRewriter> essenceRewriter_;
};
