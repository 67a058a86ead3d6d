// NALOPartialReader: reads the run-in, the random index pack or one partition of a seekable MXF stream.
#pragma once

#include <istream>
#include <memory>

class MXFIndexHandler;
class MXFStructureHandler;
class NALOMetadataHandler;

// Reads come in any order and as often as wanted; each positions the stream itself and leaves it
// usable for the next. Events reach the handlers set at the time, on the calling thread, in file
// order; a kind of event without a handler is dropped. Every failure, also an exception thrown by a
// handler (passed on as it is), leaves the read as an exception derived from std::exception.
class NALOPartialReader {
public:
    virtual ~NALOPartialReader() = default;

    // Each replaces the handler set before; an empty pointer sets none.
    virtual void setMetadataHandler(std::shared_ptr<NALOMetadataHandler> handler) = 0;
    virtual void setStructureHandler(std::shared_ptr<MXFStructureHandler> handler) = 0;
    virtual void setIndexHandler(std::shared_ptr<MXFIndexHandler> handler) = 0;

    // The bytes before the header partition pack: runIn(length) to the structure handler, also when
    // there are none. Throws when no partition pack key starts within the run-in limit of 65535 bytes.
    virtual unsigned long long readRunIn() = 0;
    // startStream, randomIndex and endStream(false) when the stream ends with a random index pack;
    // false, and no event, when it does not.
    virtual bool readRandomIndex() = 0;
    // The partition whose pack key starts at the byte offset (from the start of the stream, run-in
    // included): startStream, startPartition, its header metadata (startMetadata, model with the
    // objects of the default metadata factory, xmlMetadata per XML document item, endMetadata), its
    // index table segments (startPosition at the segment's key), endPartition, endStream. The
    // read stops where essence or the next partition begins. Findings that let the read go on are
    // not reported (the sequential read reports them); throws when no partition pack starts there
    // or the partition cannot be read to that point.
    virtual void readPartition(unsigned long long offset) = 0;
};

// The reader over the stream, which it shares.
std::shared_ptr<NALOPartialReader> createNALOPartialReader(std::shared_ptr<std::istream> stream);
