// NRTGrabber: a link of the header-metadata chain that captures the non-real-time metadata document
// a file carries as text-based descriptive metadata.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nalo/NALOForwardingHandlers.h>

class ErrorHandler;

// Passes every event on first, then captures. A model captures from the Preface's static
// descriptive-metadata track whose text-based framework holds a UTF-8 or UTF-16 set with the
// non-real-time metadata payload scheme; the scheme version is octet 11 of that identifier, and a
// version whose major nibble is neither 1 nor 2 (0x7F aside) is reported as
// E_MXFVALIDATOR_UNSUPPORTED_NRT_DM_SCHEMA_VERSION and still captured. xmlMetadata replaces the text
// and keeps the version. A UTF-16 value that is no Unicode scalar value throws
// util::utf8::invalid_code_point.
class NRTGrabber : public ForwardingNALOMetadataHandler {
public:
    // The version before any text-based set is captured.
    static constexpr int NO_SCHEME_VERSION = 0x7F;
    // A document is a few kilobytes; a longer one than this is reported as unreadable
    // (E_XML_PARSER) and not kept, so that it is neither copied nor parsed. The reader holds no
    // longer one either: it delivers such an XML item without its bytes.
    static constexpr std::size_t LONGEST_DOCUMENT = NALO_LONGEST_METADATA_VALUE;

    NRTGrabber(NALOMetadataHandler& next, ErrorHandler* errorHandler);

    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override;

    [[nodiscard]] std::string const& getDocumentText() const { return text_; }
    [[nodiscard]] int getSchemeVersion() const { return schemeVersion_; }

private:
    void capture(std::vector<std::shared_ptr<MetadataRoot>> const& roots);
    // Keeps the document, or reports it and keeps nothing when it is longer than LONGEST_DOCUMENT.
    void keep(char const* bytes, std::size_t size);

    ErrorHandler* errorHandler_;
    std::string text_;
    int schemeVersion_ = NO_SCHEME_VERSION;
};
