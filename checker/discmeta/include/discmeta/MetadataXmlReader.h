// Reading of a metadata XML file: parse, recognise, rewrite to the embedded schema's version and
// validate. Every failure before a parser runs is a merid::FileReaderException.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include <libxml/tree.h>

#include <discmeta/MetadataFileKinds.h>

class ErrorHandler;
class XMLLocator;

namespace merid {

class FileReaderException : public std::runtime_error {
public:
    explicit FileReaderException(const std::string& text) : std::runtime_error(text) {}
};

} // namespace merid

// Shares one parsed document; the last copy frees it.
class XmlFileDocument {
public:
    // Parses the file at `path` (UTF-8). Only a regular file is opened, so a FIFO or a device
    // under a metadata file's name cannot block the reading, and one above 16 MiB is refused
    // ("XML file too large: '<name>'") before a tree is built. libxml2's diagnostics go to the
    // handler (may be null); the locator (may be null) follows their lines.
    static XmlFileDocument open(const std::string& path, ErrorHandler* handler, XMLLocator* locator);

    xmlDoc* get() const { return document_.get(); }

private:
    explicit XmlFileDocument(xmlDoc* document);

    std::shared_ptr<xmlDoc> document_;
};

// A document of kind 1 to 7, recognised, rewritten and valid against its kind's schema. Kind and
// version receive what detection found, also when a later step fails.
XmlFileDocument readXmlFileOfAnyKnownType(const std::string& path, XmlFileKind& kind, float& version,
                                          ErrorHandler* handler, XMLLocator* locator);

// A document of the expected kind, rewritten and valid; another kind fails before validation.
XmlFileDocument readXmlFileOfKind(const std::string& path, XmlFileKind expected, float& version,
                                  ErrorHandler* handler, XMLLocator* locator);

// A valid clip information, edit list or take information document.
XmlFileDocument readEdlXmlFile(const std::string& path, ErrorHandler* handler, XMLLocator* locator);

// Validates with the schema of the kind; a kind without schema throws util::assertion_failure
// "unknown file type".
void validateByFileKind(xmlDoc* document, XmlFileKind kind, ErrorHandler* handler, XMLLocator* locator);

// Throws merid::FileReaderException "XSD Validation failed '<schema>'" for an invalid document.
void validateWithSchemaOrThrow(xmlDoc* document, const std::string& schemaFileName, ErrorHandler* handler,
                               XMLLocator* locator);
