// NALOModelAssembler: turns the header metadata of a partition into the object-model events of a
// NALOMetadataHandler.
#pragma once

#include <memory>
#include <vector>

#include <klvmxf/KLVForwarder.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFHandlers.h>

class MXFMetadataFactory;
class MetadataRoot;
class ErrorHandler;
class NALOMetadataHandler;
class NALOReadContext;

// Key of the XML document item that a clip's header metadata may carry beside its sets.
constexpr KLVKey XML_DOCUMENT_TEXT{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                                   0x03, 0x01, 0x02, 0x20, 0x01, 0x00, 0x00, 0x00};

// Fed by an MXFMetadataParser: startMetadata passes on at once; each local set goes to the
// factory's parse as it ends, in stream order, with its positions moved to its value (start = first
// byte of the value, end = the byte after it); at endMetadata the objects are linked by their
// strong references and the handler gets model(roots), then xmlMetadata for each XML document item
// in stream order (null with its length when it is too long to hold), then endMetadata. A header metadata cut short (the stream stopped inside it)
// gets only endMetadata. Without a handler nothing is parsed; without a factory no object is made.
class NALOModelAssembler : public MXFMetadataHandler {
public:
    NALOModelAssembler(NALOReadContext& context, NALOMetadataHandler* next, MXFMetadataFactory* factory);
    ~NALOModelAssembler() override;

    void startMetadata() override;
    void endMetadata() override;
    void primer(MXFPrimer const& entries) override;
    bool canHandle(KLVKey const& setKey) override;
    void handle(MXFPrimedSet const& set) override;

    void xmlItem(std::vector<unsigned char> value);
    // An XML document item longer than NALO_LONGEST_METADATA_VALUE, not read.
    void unheldXMLItem(unsigned long long length);
    // The metadata stream ends early: no model for it.
    void setStopped(bool stopped) { stopped_ = stopped; }

private:
    NALOReadContext& context_;
    NALOMetadataHandler* const next_;
    MXFMetadataFactory* const factory_;
    bool inMetadata_ = false;
    bool stopped_ = false;
    std::vector<std::shared_ptr<MetadataRoot>> objects_;
    struct XMLItem {
        std::vector<unsigned char> value;
        // The item's length; above the value's size when the value was not held.
        unsigned long long length;
    };
    std::vector<XMLItem> xmlItems_;
};

// Sits in front of the MXFMetadataParser (which skips individual items) and takes the XML document
// items out of the header-metadata stream for the assembler; every other event passes on, except
// the value of a local item longer than NALO_LONGEST_METADATA_VALUE, which is skipped and reported
// as E_MXF_ITEM_VALUE "unsupported local item length - 0x<length>": neither the parser nor the
// model holds such a value.
class NALOXMLItemFilter : public KLVForwarder {
public:
    NALOXMLItemFilter(NALOModelAssembler& assembler, KLVHandler& next, ErrorHandler& errorHandler)
        : assembler_(assembler), next_(next), errorHandler_(errorHandler)
    {
    }

    void endStream(bool stopped) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                    unsigned char*& buffer) override;
    void value(unsigned char const* bytes, unsigned long long size) override;

    KLVHandler& getForwardHandler() override { return next_; }

private:
    NALOModelAssembler& assembler_;
    KLVHandler& next_;
    ErrorHandler& errorHandler_;
    bool capturing_ = false;
    // The XML item being skipped for its length; 0 when none.
    unsigned long long unheld_ = 0;
    // Grows as the item's pieces arrive.
    std::vector<unsigned char> item_;
};
