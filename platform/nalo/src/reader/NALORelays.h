// NALORelays: the links between klvmxf's parsers and the caller's handlers in a sequential read.
#pragma once

#include <klvmxf/MXFForwardingHandlers.h>
#include <klvmxf/MXFSDTICPSystemParser.h>
#include <nalo/NALOEssencePieceHandler.h>
#include <util/basic_buffer.h>

#include "NALORelay.h"

class MXFRVProxySystemHandler;
class NALOReadContext;

// Each relay passes the events of one interface to the caller's handler, when there is one, through
// NALOReadContext::callOut (NALORelay), and pins the run locator where an event's position is fixed.

// The error handler of klvmxf's parts: their reports go to the caller's handler, which keeps the
// run locator as the one in force; their own locators, locator stack and stream brackets stay here.
class NALOErrorRelay : public NALORelay<ForwardingErrorHandler> {
public:
    using NALORelay::NALORelay;

    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void pushLocator() override {}
    void popLocator() override {}
};

using NALOStructureRelay = NALORelay<ForwardingMXFStructureHandler>;

// Segments get the position of their value's first byte, where the parser records their key's.
class NALOIndexRelay : public NALORelay<ForwardingMXFIndexHandler> {
public:
    using NALORelay::NALORelay;

    void handle(MXFIndexTableSegment const& segment) override;
};

// An edit unit ends where its last KLV item ends, a fill item after it included: the splitter
// closes a unit only when the next item (a unit's first, a partition pack) has begun, or at the
// end of the stream.
class NALOGCStructureRelay : public NALORelay<ForwardingMXFGCStructureHandler> {
public:
    using NALORelay::NALORelay;

    void endEditUnit() override;
};

// System items: the disc-proxy item (generic-container system scheme 1) is decoded here, every
// other item goes to an SDTI-CP system parser, which checks it and reports what it does not know.
// Both kinds of event are located at the end of the item's value.
class NALOSystemRelay : public ForwardingMXFGCSystemHandler {
public:
    NALOSystemRelay(NALOReadContext& context, ErrorHandler& errorHandler, MXFSDTICPSystemHandler* sdticp,
                    MXFRVProxySystemHandler* proxy);

    bool wantsSystem(KLVKey const& key) override;
    void systemLocalSet(KLVKey const& key,
                        std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;

private:
    // The parser's events for the caller's SDTI-CP handler.
    class SDTICPRelay : public NALORelay<ForwardingMXFSDTICPSystemHandler> {
    public:
        using NALORelay::NALORelay;

    protected:
        void forward(ForwardedEvent const& event) override;
    };

    NALOReadContext& context_;
    ErrorHandler& errorHandler_;
    SDTICPRelay sdticp_;
    MXFRVProxySystemHandler* const proxy_;
    MXFSDTICPSystemParser parser_;
};

// Elements the caller wants arrive whole and in one call up to LONGEST_GATHERED_ELEMENT bytes: when
// the caller gives no buffer of its own, the relay takes the value chunk by chunk into its own
// buffer, which grows with the bytes that arrive (never more than they double), and delivers it at
// its last byte. A longer element goes in pieces to a caller that takes them
// (NALOEssencePieceHandler), through one buffer of a piece; for any other caller it is left to
// klvmxf's splitter, which reports it and delivers it without data.
class NALOEssenceRelay : public NALORelay<ForwardingMXFGCEssenceHandler>, public MXFGCChunkedEssenceHandler {
public:
    // The first chunk; each later one is as long as the bytes already held.
    static constexpr unsigned long long FIRST_CHUNK = 65536;
    static constexpr unsigned long long LONGEST_GATHERED_ELEMENT = NALOEssencePieceHandler::LONGEST_GATHERED_ELEMENT;

    // Findings of its own (an element too long for a caller that wants it whole) go to errorHandler.
    NALOEssenceRelay(NALOReadContext& context, MXFGCEssenceHandler* next, ErrorHandler& errorHandler);

    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    bool wantsChunkedEssence(KLVKey const& key, unsigned long long length, unsigned long long& chunkOffset,
                             unsigned long long& chunkLength, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;

protected:
    // The length form is located at the first byte of the value of the item started last.
    void forward(ForwardedEvent const& event) override;

private:
    using Kind = NALOEssencePieceHandler::Kind;
    // What becomes of the value of the element asked for last.
    enum class Mode { DIRECT, GATHERING, PIECES };

    NALOEssencePieceHandler::Want ask(KLVKey const& key, unsigned long long length, unsigned char*& buffer);
    void element(Kind kind, KLVKey const& key, unsigned char const* data, unsigned long long length);
    void deliver(Kind kind, KLVKey const& key, unsigned char const* data, unsigned long long length);

    ErrorHandler& errorHandler_;
    // The caller's handler when it takes pieces.
    NALOEssencePieceHandler* const pieces_;
    Mode mode_ = Mode::DIRECT;
    unsigned long long length_ = 0;
    // Bytes of the element passed on in pieces so far.
    unsigned long long done_ = 0;
    // The value of the element being gathered, or the piece being read; its capacity never shrinks.
    util::basic_buffer<unsigned char> buffer_;
    // Stands in for the caller's buffer for an empty element, so that it is still delivered.
    unsigned char empty_ = 0;
};
