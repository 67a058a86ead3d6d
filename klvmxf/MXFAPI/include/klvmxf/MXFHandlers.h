// The MXF handler interfaces: parse events of an MXF file, which the library's parsers produce and
// its coders accept as commands. Producers hold handlers by reference and never own them.
#pragma once

#include <utility>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/MXFPartitionValue.h>
#include <klvmxf/MXFPrimedSet.h>
#include <klvmxf/MXFPrimer.h>
#include <klvmxf/MXFRandomIndex.h>
#include <klvmxf/MXFUID.h>

struct MXFSDTICPSystemMetadata;

// Partitions of a stream: runIn (when known) and startStream first; startPartition after the pack
// and the fill item that may follow it, before any of the partition's contents; endPartition at the
// next partition pack, the random index pack or the end; randomIndex; endStream last.
class MXFStructureHandler {
public:
    virtual ~MXFStructureHandler() = default;

    // The stream starts with this many bytes before the header partition pack.
    virtual void runIn(unsigned long long length) = 0;
    virtual void startStream() = 0;
    // stopped: reading ended before the natural end of the stream (on request or by an error).
    virtual void endStream(bool stopped) = 0;
    // packLength: bytes from the pack key to the end of the pack and the one fill item that may
    // follow it.
    virtual void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) = 0;
    virtual void endPartition(KLVKey const& key) = 0;
    virtual void randomIndex(MXFRandomIndex const& index) = 0;
};

// Header metadata of one partition: startMetadata, primer once, canHandle and (when true) handle
// for each local set, endMetadata.
class MXFMetadataHandler {
public:
    virtual ~MXFMetadataHandler() = default;

    virtual void startMetadata() = 0;
    virtual void endMetadata() = 0;
    // The primer pack's entries in coded order (the format primer when the pack does not decode).
    virtual void primer(MXFPrimer const& entries) = 0;
    // true asks for the set; false skips it and nothing of it is delivered.
    virtual bool canHandle(KLVKey const& setKey) = 0;
    virtual void handle(MXFPrimedSet const& set) = 0;
};

// Index table segments of one partition's index area.
class MXFIndexHandler {
public:
    virtual ~MXFIndexHandler() = default;

    virtual void startIndex() = 0;
    virtual void endIndex() = 0;
    virtual void handle(MXFIndexTableSegment const& segment) = 0;
};

// Essence elements of a generic container.
class MXFGCEssenceHandler {
public:
    virtual ~MXFGCEssenceHandler() = default;

    // false skips the element. true asks for it: a handler that sets `buffer` (null on entry) to at
    // least `length` bytes of its own receives the value there; otherwise the producer gathers it
    // and delivers it whole, or in chunks to an MXFGCChunkedEssenceHandler. An element above
    // 0xFFFFFF bytes taken neither way is delivered with null data and its length.
    virtual bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) = 0;
    // `data` holds the element's value, or one chunk of it.
    virtual void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) = 0;
    virtual void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) = 0;
    virtual void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) = 0;
    virtual void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) = 0;
    // The BER length form (0x01, or 0x80 + n) in force for the following elements.
    virtual void changeBERLengthForm(unsigned char form) = 0;
};

// Implemented beside MXFGCEssenceHandler by a handler that takes accepted elements in chunks.
class MXFGCChunkedEssenceHandler {
public:
    virtual ~MXFGCChunkedEssenceHandler() = default;

    // Names where the next chunk starts, how long it is and where to read it. true reads it and
    // passes it to the element operation; false with chunkOffset 0 lets the producer gather the
    // value itself; false with another offset leaves the rest unread.
    virtual bool wantsChunkedEssence(KLVKey const& key, unsigned long long length, unsigned long long& chunkOffset,
                                     unsigned long long& chunkLength, unsigned char*& buffer) = 0;
};

// Structure of a generic container: essence area, edit units, and (from producers that know the
// index structure) slices and CBE/VBE deltas.
class MXFGCStructureHandler {
public:
    virtual ~MXFGCStructureHandler() = default;

    virtual void startEssence(unsigned long long position) = 0;
    virtual void endEssence() = 0;
    virtual void startEditUnit() = 0;
    virtual void endEditUnit() = 0;
    virtual void startSlice() = 0;
    virtual void endSlice() = 0;
    virtual void startCBEDelta(unsigned long long length) = 0;
    virtual void endCBEDelta() = 0;
    virtual void startVBEDelta(unsigned long long length) = 0;
    virtual void endVBEDelta() = 0;
};

// System items of a generic container, delivered in the form of their coding.
class MXFGCSystemHandler {
public:
    virtual ~MXFGCSystemHandler() = default;

    // true asks for the system item, false skips it.
    virtual bool wantsSystem(KLVKey const& key) = 0;
    // The set's items as (local tag, value) pairs in coded order.
    virtual void systemLocalSet(KLVKey const& key,
                                std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) = 0;
    virtual void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) = 0;
    virtual void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& values) = 0;
};

// The SDTI-CP compatible system item, decoded.
class MXFSDTICPSystemHandler {
public:
    virtual ~MXFSDTICPSystemHandler() = default;

    virtual void systemMetadata(MXFSDTICPSystemMetadata const& metadata) = 0;
    virtual void packageMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) = 0;
    virtual void pictureMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) = 0;
    virtual void soundMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) = 0;
    virtual void dataMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) = 0;
    virtual void controlElement(unsigned int tag, std::vector<unsigned char> const& value) = 0;
};

// Source of new UIDs for coded sets.
class MXFUIDGenerator {
public:
    virtual ~MXFUIDGenerator() = default;

    virtual MXFUID generate() = 0;
};

// Accepts every structure event and does nothing: the base of handlers that want only some.
class DullMXFStructureHandler : public MXFStructureHandler {
public:
    void runIn(unsigned long long) override {}
    void startStream() override {}
    void endStream(bool) override {}
    void startPartition(KLVKey const&, MXFPartitionValue const&, unsigned long long) override {}
    void endPartition(KLVKey const&) override {}
    void randomIndex(MXFRandomIndex const&) override {}
};
