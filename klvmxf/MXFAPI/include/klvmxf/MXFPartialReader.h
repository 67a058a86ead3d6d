// MXFPartialReader: reads the run-in, one partition or the random index pack of a seekable MXF stream.
#pragma once

#include <istream>

class ErrorHandler;
class KLVHandler;
class MXFIndexHandler;
class MXFStructureHandler;

// Every read positions the stream itself and leaves its state cleared; reads may come in any order
// and as often as wanted. Handlers and the stream are not owned and must outlive each read.
class MXFPartialReader {
public:
    MXFPartialReader() = default;
    virtual ~MXFPartialReader() = default;

    virtual void setStructureHandler(MXFStructureHandler& handler) { structureHandler_ = &handler; }
    virtual void resetStructureHandler() { structureHandler_ = nullptr; }
    // Receives the raw KLV of the header metadata.
    virtual void setMetadataHandler(KLVHandler& handler) { metadataHandler_ = &handler; }
    virtual void resetMetadataHandler() { metadataHandler_ = nullptr; }
    // Receives decoded index table segments.
    virtual void setIndexHandler(MXFIndexHandler& handler) { indexHandler_ = &handler; }
    virtual void resetIndexHandler() { indexHandler_ = nullptr; }
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }
    virtual void resetErrorHandler() { errorHandler_ = nullptr; }
    virtual void setStream(std::istream& in) { stream_ = &in; }
    virtual void resetStream() { stream_ = nullptr; }

    // The run-in length (0 to 65,535); the structure handler gets runIn(length) even for 0. The
    // stream is left at the first partition pack key. Run-in failures are thrown as
    // MXFRunInSkipper's. Needs a stream ("has stream").
    virtual unsigned long long readRunIn();
    // Reads the partition whose pack starts at the offset: its structure events, header metadata
    // and index table segments, stopping where essence or the next partition begins (nothing of
    // a next partition arrives). Faults found in the partition are reported to the error handler;
    // every failure gives false. true when a partition pack was found at the offset. Needs a
    // stream.
    virtual bool readPartition(long long offset);
    // mxfutil::readRandomIndex to the structure handler ("has stream", "has structure handler").
    virtual bool readRIP();

private:
    MXFStructureHandler* structureHandler_ = nullptr;
    KLVHandler* metadataHandler_ = nullptr;
    MXFIndexHandler* indexHandler_ = nullptr;
    ErrorHandler* errorHandler_ = nullptr;
    std::istream* stream_ = nullptr;
};

namespace mxfutil {

// Reads the random index pack from the end of the stream: the last 4 bytes give its overall
// length. When a pack with entries decodes, the handler gets startStream, randomIndex and
// endStream and the result is true. false, with no event, when the stream is shorter than 4 bytes,
// the length points before its start, or the bytes there are no random index pack; nothing is
// reported. The stream's state is cleared before returning.
bool readRandomIndex(std::istream& in, MXFStructureHandler& handler);

} // namespace mxfutil
