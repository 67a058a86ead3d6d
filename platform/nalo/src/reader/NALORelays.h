// NALORelays: the links between klvmxf's parsers and the caller's handlers in a sequential read.
#pragma once

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFSDTICPSystemParser.h>
#include <util/basic_buffer.h>

class MXFRVProxySystemHandler;
class NALOReadContext;

// Each relay passes the events of one interface to the caller's handler, when there is one, through
// NALOReadContext::callOut, and pins the run locator where an event's position is fixed.

// The error handler of klvmxf's parts: their reports go to the caller's handler, which keeps the
// run locator as the one in force; their own locators and stream brackets stay here.
class NALOErrorRelay : public ErrorHandler {
public:
    NALOErrorRelay(NALOReadContext& context, ErrorHandler* next) : context_(context), next_(next) {}

    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override;
    void error(util::uuid const& code, std::string const& text) override;
    void fatalError(util::uuid const& code, std::string const& text) override;
    void info(std::string const& text) override;

private:
    NALOReadContext& context_;
    ErrorHandler* const next_;
};

class NALOStructureRelay : public MXFStructureHandler {
public:
    NALOStructureRelay(NALOReadContext& context, MXFStructureHandler* next) : context_(context), next_(next) {}

    void runIn(unsigned long long length) override;
    void startStream() override;
    void endStream(bool stopped) override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;
    void endPartition(KLVKey const& key) override;
    void randomIndex(MXFRandomIndex const& index) override;

private:
    NALOReadContext& context_;
    MXFStructureHandler* const next_;
};

// Segments get the position of their value's first byte, where the parser records their key's.
class NALOIndexRelay : public MXFIndexHandler {
public:
    NALOIndexRelay(NALOReadContext& context, MXFIndexHandler* next) : context_(context), next_(next) {}

    void startIndex() override;
    void endIndex() override;
    void handle(MXFIndexTableSegment const& segment) override;

private:
    NALOReadContext& context_;
    MXFIndexHandler* const next_;
};

class NALOGCStructureRelay : public MXFGCStructureHandler {
public:
    NALOGCStructureRelay(NALOReadContext& context, MXFGCStructureHandler* next) : context_(context), next_(next) {}

    void startEssence(unsigned long long position) override;
    void endEssence() override;
    void startEditUnit() override;
    void endEditUnit() override;
    void startSlice() override;
    void endSlice() override;
    void startCBEDelta(unsigned long long length) override;
    void endCBEDelta() override;
    void startVBEDelta(unsigned long long length) override;
    void endVBEDelta() override;

private:
    NALOReadContext& context_;
    MXFGCStructureHandler* const next_;
};

// System items: the disc-proxy item (generic-container system scheme 1) is decoded here, every
// other item goes to an SDTI-CP system parser, which checks it and reports what it does not know.
// Both kinds of event are located at the end of the item's value.
class NALOSystemRelay : public MXFGCSystemHandler, private MXFSDTICPSystemHandler {
public:
    NALOSystemRelay(NALOReadContext& context, ErrorHandler& errorHandler, MXFSDTICPSystemHandler* sdticp,
                    MXFRVProxySystemHandler* proxy);

    bool wantsSystem(KLVKey const& key) override;
    void systemLocalSet(KLVKey const& key,
                        std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) override;
    void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& values) override;

private:
    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override;
    void packageMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void pictureMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void soundMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void dataMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override;

    template <typename Call>
    void toSDTICP(Call&& call);

    NALOReadContext& context_;
    ErrorHandler& errorHandler_;
    MXFSDTICPSystemHandler* const sdticp_;
    MXFRVProxySystemHandler* const proxy_;
    MXFSDTICPSystemParser parser_;
};

// Elements the caller wants arrive whole and in one call however long they are: when the caller
// gives no buffer of its own, the relay takes the value chunk by chunk into its own buffer, which
// grows with the bytes that arrive (never more than they double), and delivers it at its last byte.
class NALOEssenceRelay : public MXFGCEssenceHandler, public MXFGCChunkedEssenceHandler {
public:
    // The first chunk; each later one is as long as the bytes already held.
    static constexpr unsigned long long FIRST_CHUNK = 65536;
    // The longest element gathered whole for a handler without a buffer of its own: above the
    // largest frame of the recording formats (a 4K RAW frame is 20,381,672 bytes). A longer one
    // (a clip-wrapped element) is left to klvmxf's splitter, which reports it and delivers it
    // without data.
    static constexpr unsigned long long LONGEST_GATHERED_ELEMENT = 64ULL << 20;

    NALOEssenceRelay(NALOReadContext& context, MXFGCEssenceHandler* next) : context_(context), next_(next) {}

    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    bool wantsChunkedEssence(KLVKey const& key, unsigned long long length, unsigned long long& chunkOffset,
                             unsigned long long& chunkLength, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void changeBERLengthForm(unsigned char form) override;

private:
    enum class Kind { PICTURE, SOUND, DATA, COMPOUND };

    void element(Kind kind, KLVKey const& key, unsigned char const* data, unsigned long long length);
    void deliver(Kind kind, KLVKey const& key, unsigned char const* data, unsigned long long length);

    NALOReadContext& context_;
    MXFGCEssenceHandler* const next_;
    // The value of the element being gathered; its capacity never shrinks.
    util::basic_buffer<unsigned char> buffer_;
    bool gathering_ = false;
    unsigned long long length_ = 0;
    // Stands in for the caller's buffer for an empty element, so that it is still delivered.
    unsigned char empty_ = 0;
};
