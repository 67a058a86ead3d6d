// MXFReader: reads a whole MXF stream in one pass into partition structure events and three KLV sub-streams.
#pragma once

#include <istream>
#include <vector>

#include <klvmxf/MXFPartitionValue.h>
#include <klvmxf/MXFRandomIndex.h>

class ErrorHandler;
class KLVFilter;
class KLVHandler;
class MXFStructureHandler;

// Each parse builds its chain afresh: [run-in skipper,] GenericKLVReader -> [KLV filter ->]
// validating MXFSplitter -> structure handler (after the splitter's MXFStructureValidator) and the
// header metadata, index table and essence handlers, which get raw KLV (an absent handler is
// replaced by one that ignores everything). A non-zero run-in reaches the structure handler as
// runIn before startStream. Nothing is caught: run-in, KLV, structure and splitter failures are
// reported to the error handler by the component that finds them and reach the caller.
// Nothing set here is owned; everything must outlive the parse. The setters only store.
class MXFReader {
public:
    MXFReader() = default;
    virtual ~MXFReader() = default;

    // true (the default): up to 65,535 bytes may come before the header partition pack. false: the
    // stream must start with a KLV key.
    virtual void setRunInAllowed(bool allowed) { runInAllowed_ = allowed; }
    virtual void setStructureHandler(MXFStructureHandler& handler) { structureHandler_ = &handler; }
    virtual void setMetadataHandler(KLVHandler& handler) { metadataHandler_ = &handler; }
    // An MXFIndexParser here gives decoded segments.
    virtual void setIndexHandler(KLVHandler& handler) { indexHandler_ = &handler; }
    // An MXFGCSplitter here gives edit units, system items and essence elements.
    virtual void setEssenceHandler(KLVHandler& handler) { essenceHandler_ = &handler; }
    // Sits between the KLV reader and the splitter.
    virtual void setKLVFilter(KLVFilter& filter) { klvFilter_ = &filter; }
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }
    // Reads from the start to the end; a stream that reports positions must stand at offset 0.
    virtual void parse(std::istream& in);

private:
    bool runInAllowed_ = true;
    MXFStructureHandler* structureHandler_ = nullptr;
    KLVHandler* metadataHandler_ = nullptr;
    KLVHandler* indexHandler_ = nullptr;
    KLVHandler* essenceHandler_ = nullptr;
    KLVFilter* klvFilter_ = nullptr;
    ErrorHandler* errorHandler_ = nullptr;
};

// The value bytes of a partition pack as a value; every byte must be used. Throws
// util::assertion_failure when the bytes do not decode (see mxfutil::internalize).
[[nodiscard]] MXFPartitionValue createMXFPartitionValue(std::vector<unsigned char> const& bytes);
// The value bytes of a random index pack; berLengthForm is the form of the pack's length field as
// read (0 when unknown: the stored overall length is then not checked).
[[nodiscard]] MXFRandomIndex createMXFRandomIndex(std::vector<unsigned char> const& bytes, unsigned char berLengthForm);
