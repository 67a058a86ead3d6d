// NALOReaderImpl: the sequential reader of a whole MXF stream, which delivers every parse event in file order.
#pragma once

#include <istream>
#include <memory>

#include <nalo/NALOValidationMode.h>

class ErrorHandler;
class KLVFilter;
class MXFGCEssenceHandler;
class MXFGCStructureHandler;
class MXFIndexHandler;
class MXFMetadataFactory;
class MXFRVProxySystemHandler;
class MXFSDTICPSystemHandler;
class MXFStructureHandler;
class NALOMetadataHandler;

// The setters store a handler for the next read() and replace the one set before; a handler that is
// empty (or never set) does nothing with its events. The reader shares ownership of what it is given.
//
// read() reads the stream once from where it stands to its end, on the calling thread, and calls the
// handlers synchronously in file order. It only reads: it never seeks and never asks for a position
// or the length, so a pipe serves as well as a file; positions count from where the stream stood.
//
// Events:
// - structure: runIn (when bytes come before the header partition pack), startStream,
//   startPartition(key, value, packLength = the pack and its one following fill item),
//   endPartition, randomIndex, endStream(stopped) last;
// - header metadata, per partition that holds some: startMetadata, the factory's parse once per
//   local set in stream order, model(roots), xmlMetadata for each XML document item, endMetadata;
// - index: startIndex, handle per segment, endIndex per index area; a segment's startPosition is
//   the first byte of its value;
// - generic container: startEssence, startEditUnit/endEditUnit around each content package, the
//   SDTI-CP system item decoded, the disc-proxy system item as proxyItem, and per element
//   changeBERLengthForm (before an element whose length form differs from the last announced),
//   wantsEssence, and only after true the whole value through the element operation of its kind,
//   however long the element is;
// - every KLV event passes the KLV filter (when set) before the MXF layer sees it.
//
// The error handler gets setLocator(the run locator) and startStream() when read() begins and
// endStream() when it ends, also after a failure; reports found while reading go to it with the
// run locator in force. The run locator's position is the file offset of the event:
//   wantsEssence                 first byte of the element's value
//   element operations           end of the element's value
//   SDTI-CP and proxy events     end of the system item's value
//   endEditUnit                  end of the unit's last KLV item, a fill item after it included
//   anything else                the KLV reader's position
//
// Failures: an exception thrown by a handler, the filter, the factory or the error handler leaves
// read() unchanged. A stream that cannot be read to its end is reported to the error handler
// (fatalError where reading cannot go on) and leaves read() as an exception derived from
// std::exception. Lengths and counts read from the stream never size an allocation ahead of the
// bytes that actually arrive.
class NALOReaderImpl {
public:
    virtual ~NALOReaderImpl() = default;

    virtual void setErrorHandler(std::shared_ptr<ErrorHandler> handler) = 0;
    // The filter's setKLVHandler is called at read() with the MXF layer as its handler.
    virtual void setKLVFilter(std::shared_ptr<KLVFilter> filter) = 0;
    virtual void setStructureHandler(std::shared_ptr<MXFStructureHandler> handler) = 0;
    virtual void setMetadataHandler(std::shared_ptr<NALOMetadataHandler> handler) = 0;
    virtual void setIndexHandler(std::shared_ptr<MXFIndexHandler> handler) = 0;
    virtual void setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> handler) = 0;
    virtual void setSDTICPSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> handler) = 0;
    virtual void setRVProxySystemHandler(std::shared_ptr<MXFRVProxySystemHandler> handler) = 0;
    virtual void setGCEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> handler) = 0;
    // Builds the header-metadata objects; without one, each read uses createNALODefaultMetadataFactory()
    // reporting to the error handler.
    virtual void setMetadataFactory(std::shared_ptr<MXFMetadataFactory> factory) = 0;

    virtual void read() = 0;
};

// A reader over the stream, which it shares. Every mode makes the checks of a plain MXF read
// (partition structure, header metadata, index tables, generic container, SDTI-CP system items).
std::shared_ptr<NALOReaderImpl> createNALOReader(std::shared_ptr<std::istream> stream, NALOValidationMode::Enum mode);
