// NALOReader: createNALOReader, the sequential reader over klvmxf's MXFReader and parsers.
#include <nalo/NALOReaderImpl.h>

#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVHandler.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFGCSplitter.h>
#include <klvmxf/MXFIndexParser.h>
#include <klvmxf/MXFMetadataParser.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFReader.h>
#include <klvmxf/labels/TamoKeys.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/MXFRVProxySystemHandler.h>
#include <nalo/NALOMetadataHandler.h>
#include <util/assertion.h>
#include <util/null_deleter.h>

#include "NALOKLVGuard.h"
#include "NALOModelAssembler.h"
#include "NALOReadContext.h"
#include "NALORelays.h"
#include "NALOSequentialStreambuf.h"

namespace {

// The generic-container splitter, taking the maker's RAW and Vorn picture elements, whose keys lie
// outside the generic-container family, as picture essence too.
class NALOGCSplitter : public MXFGCSplitter {
public:
    using MXFGCSplitter::MXFGCSplitter;

    // Both answers only add the private keys; whatever the base class accepts stays accepted.
    bool isEssence(KLVKey const& key) const override { return isPrivatePicture(key) || MXFGCSplitter::isEssence(key); }
    bool isPicture(KLVKey const& key) const override { return isPrivatePicture(key) || MXFGCSplitter::isPicture(key); }

    void setErrorHandler(ErrorHandler& handler) override
    {
        // Kept here as well as passed on, because startLocalSet reports through it directly. Only
        // the address is stored, so the handler must outlive the splitter.
        errorHandler_ = &handler;
        MXFGCSplitter::setErrorHandler(handler);
    }
    // The maker's recording format opens a body partition's essence with an index table segment
    // that the partition's IndexByteCount does not count. It is reported as any set among the
    // essence is, but it belongs to no content package: the packages are framed by the items
    // after it.
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override
    {
        if (!isIndexTableSegment(key))
            return MXFGCSplitter::startLocalSet(key, length, tagType, lengthType);
        // With no error handler set the segment is still held back, just without a report.
        if (errorHandler_ != nullptr) {
            std::ostringstream text;
            text << "invalid GC system element - " << key;
            errorHandler_->error(E_MXFGC_KEY, text.str());
        }
        // The base class is not called for this set, so its framing of content packages stays as
        // it was before the segment.
        return false;
    }
    void endLocalSet(KLVKey const& key) override
    {
        // Mirrors startLocalSet: the base class was not told that this set began, so it must not
        // be told that it ended.
        if (!isIndexTableSegment(key))
            MXFGCSplitter::endLocalSet(key);
    }

private:
    static bool isPrivatePicture(KLVKey const& key)
    {
        return key == TAMO_RAW_PICTURE_ELEMENT || key == TAMO_VORN_PICTURE_ELEMENT;
    }
    // Its version octet aside.
    static bool isIndexTableSegment(KLVKey const& key)
    {
        // A key that differs from INDEX_TABLE_SEGMENT at index 7 alone still matches; a difference
        // at any other index, say 6 or 8, ends the comparison with false.
        for (std::size_t i = 0; i < KLVKey::SIZE; ++i) {
            if (i != 7 && key[i] != INDEX_TABLE_SEGMENT[i])
                return false;
        }
        return true;
    }

    // Not owned, and null until setErrorHandler is called.
    ErrorHandler* errorHandler_ = nullptr;
};

// The setters only fill set_. read() copies it and parse() builds the whole chain of parsers and
// relays as locals for that one pass, so no link carries state from one read to the next.
class NALOReader : public NALOReaderImpl {
public:
    // Every mode makes the same checks.
    NALOReader(std::shared_ptr<std::istream> stream, NALOValidationMode::Enum) : stream_(std::move(stream)) {}

    // As with the other setters, passing null removes the handler for later reads.
    void setErrorHandler(std::shared_ptr<ErrorHandler> handler) override { set_.errorHandler = std::move(handler); }
    void setKLVFilter(std::shared_ptr<KLVFilter> filter) override { set_.klvFilter = std::move(filter); }
    void setStructureHandler(std::shared_ptr<MXFStructureHandler> handler) override
    {
        set_.structure = std::move(handler);
    }
    void setMetadataHandler(std::shared_ptr<NALOMetadataHandler> handler) override
    {
        set_.metadata = std::move(handler);
    }
    void setIndexHandler(std::shared_ptr<MXFIndexHandler> handler) override { set_.index = std::move(handler); }
    void setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> handler) override
    {
        set_.gcStructure = std::move(handler);
    }
    void setSDTICPSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> handler) override
    {
        set_.sdticp = std::move(handler);
    }
    void setRVProxySystemHandler(std::shared_ptr<MXFRVProxySystemHandler> handler) override
    {
        set_.proxy = std::move(handler);
    }
    void setGCEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> handler) override
    {
        set_.essence = std::move(handler);
    }
    void setMetadataFactory(std::shared_ptr<MXFMetadataFactory> factory) override { set_.factory = std::move(factory); }

    void read() override;

private:
    // Ownership is shared so that the copy taken by read() keeps each handler alive until that
    // read ends, even when a handler replaces itself through a setter meanwhile. A null member
    // means that the caller wants nothing from that part.
    struct Handlers {
        std::shared_ptr<ErrorHandler> errorHandler;
        std::shared_ptr<KLVFilter> klvFilter;
        std::shared_ptr<MXFStructureHandler> structure;
        std::shared_ptr<NALOMetadataHandler> metadata;
        std::shared_ptr<MXFIndexHandler> index;
        std::shared_ptr<MXFGCStructureHandler> gcStructure;
        std::shared_ptr<MXFSDTICPSystemHandler> sdticp;
        std::shared_ptr<MXFRVProxySystemHandler> proxy;
        std::shared_ptr<MXFGCEssenceHandler> essence;
        std::shared_ptr<MXFMetadataFactory> factory;
    };

    // Wires the handlers of one run to the klvmxf parsers and reads the stream through them;
    // failures leave as exceptions, which read() sorts by origin.
    static void parse(NALOReadContext& context, Handlers const& run, std::istream& in);
    // The exception that leaves read() for one that came from klvmxf: an assertion it raised on
    // the stream's contents becomes a fatal error and a plain runtime error.
    static std::exception_ptr fromLibrary(NALOReadContext& context, ErrorHandler* errorHandler,
                                          std::exception_ptr failure);

    // Fixed for the reader's life and not repositioned here: another read goes on from wherever
    // the stream then stands.
    std::shared_ptr<std::istream> const stream_;
    Handlers set_;
};

// Brackets the parse with startStream and endStream on the error handler. An exception from the
// caller's own code leaves unchanged, any other goes through fromLibrary first.
void NALOReader::read()
{
    // What a handler sets while the read runs counts from the next read on.
    Handlers const run = set_;
    // The plain pointer stays valid because run holds a share of the handler until read() returns.
    ErrorHandler* const errorHandler = run.errorHandler.get();
    // The error handler refers to the run locator from setLocator to endStream.
    NALOReadContext context;

    // Declared before the istream that reads through it, so that it is destroyed after it.
    NALOSequentialStreambuf buffer(*stream_);
    std::istream in(&buffer);
    // A stream that is not good is reported as such by the first read.
    in.setstate(stream_->rdstate());

    // This stands outside the try block below: if setLocator or startStream throws, the exception
    // leaves read() at once, with neither a parse nor an endStream.
    if (errorHandler != nullptr) {
        context.callOut([&] {
            // The locator comes first, so that it is already in force when startStream runs.
            errorHandler->setLocator(context.locator());
            errorHandler->startStream();
        });
    }
    try {
        parse(context, run, in);
    } catch (...) {
        // Captured before endStream is called, since that call can throw an exception of its own.
        std::exception_ptr failure = std::current_exception();
        // Origin is decided before type: an assertion_failure thrown by the caller's handler is
        // theirs and must not be turned into a runtime error.
        if (!context.isTheirs(failure))
            failure = fromLibrary(context, errorHandler, failure);
        if (errorHandler != nullptr) {
            try {
                // The bracket is closed after a failure too. What endStream throws here is
                // dropped, so that it cannot hide the exception that ended the read.
                errorHandler->endStream();
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }
    // After a complete parse there is no earlier failure to protect, so an exception from
    // endStream goes straight to the caller.
    if (errorHandler != nullptr)
        errorHandler->endStream();
}

// The links are locals that refer to one another, so the order of declaration matters: each is
// built after the ones it points to and destroyed before them.
void NALOReader::parse(NALOReadContext& context, Handlers const& run, std::istream& in)
{
    // First of the links, because the parsers and several relays below report through it.
    NALOErrorRelay errors(context, run.errorHandler.get());

    NALOStructureRelay structure(context, run.structure.get());

    std::shared_ptr<MXFMetadataFactory> factory = run.factory;
    // A default factory is made only when there is a metadata handler to serve; otherwise the
    // assembler gets a null factory. A factory from the caller keeps the error handler it came
    // with.
    if (!factory && run.metadata) {
        factory = createNALODefaultMetadataFactory();
        // The relay lives on this stack frame, so the shared pointer must not delete it.
        factory->setErrorHandler(std::shared_ptr<ErrorHandler>(&errors, util::null_deleter()));
    }
    NALOModelAssembler assembler(context, run.metadata.get(), factory.get());
    MXFMetadataParser metadataParser(assembler);
    metadataParser.setErrorHandler(errors);
    // The reader is given this filter as its metadata handler, not the parser behind it.
    NALOXMLItemFilter metadata(assembler, metadataParser, errors);

    NALOIndexRelay indexRelay(context, run.index.get());
    MXFIndexParser index(indexRelay);
    index.setErrorHandler(errors);

    NALOGCStructureRelay gcStructure(context, run.gcStructure.get());
    NALOSystemRelay system(context, errors, run.sdticp.get(), run.proxy.get());
    NALOEssenceRelay essence(context, run.essence.get(), errors);
    // The three relays take the splitter's output: structure events, system items and essence
    // elements.
    NALOGCSplitter body(gcStructure, system, essence);
    body.setErrorHandler(errors);

    // The caller's filter sits between two guards sharing the context, so that an exception from
    // the layer below it can be told from one the filter throws itself.
    NALOKLVGuard front(context, NALOKLVGuard::Side::FRONT);
    NALOKLVGuard back(context, NALOKLVGuard::Side::BACK);
    front.enclose(run.klvFilter.get(), back);

    // Declared last and so destroyed first, while all the handlers it was given still exist.
    MXFReader reader;
    reader.setStructureHandler(structure);
    reader.setMetadataHandler(metadata);
    reader.setIndexHandler(index);
    reader.setEssenceHandler(body);
    // The front guard is installed even when the caller has set no filter.
    reader.setKLVFilter(front);
    reader.setErrorHandler(errors);
    reader.parse(in);
}

// Returns the exception instead of throwing it, so that read() can still call endStream before it
// rethrows.
std::exception_ptr NALOReader::fromLibrary(NALOReadContext& context, ErrorHandler* errorHandler,
                                           std::exception_ptr failure)
{
    std::string text;
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr.
        std::rethrow_exception(failure);
    } catch (util::assertion_failure const& assertion) {
        text = std::string("unreadable MXF stream - ") + assertion.what();
    } catch (...) {
        // Anything but an assertion keeps its type and text and is not reported here.
        return failure;
    }
    if (errorHandler != nullptr) {
        try {
            context.callOut([&] { errorHandler->fatalError(E_MXF_KEY, text); });
        } catch (...) {
            // If fatalError throws, the handler's exception takes the place of the runtime error.
            return std::current_exception();
        }
    }
    // Reached without an error handler, or when fatalError returns normally: the read fails either
    // way.
    return std::make_exception_ptr(std::runtime_error(text));
}

} // namespace

std::shared_ptr<NALOReaderImpl> createNALOReader(std::shared_ptr<std::istream> stream, NALOValidationMode::Enum mode)
{
    // Checked up front because read() dereferences the stream without a test.
    util::assertion_check(stream != nullptr, "has stream");
    return std::make_shared<NALOReader>(std::move(stream), mode);
}
