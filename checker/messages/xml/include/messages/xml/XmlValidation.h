// Parsing of XML documents with libxml2 and their validation against the embedded XML Schemas.
#pragma once

#include <istream>
#include <string>

#include <libxml/tree.h>

class ErrorHandler;
class XMLLocator;

// libxml2's diagnostics of a parse or validation go to the handler (none when it is null):
// warning, error or fatalError by libxml2's level, with E_XML_PARSER for the parser's domain,
// E_XML_SCHEMA for schema validity and E_XML_OTHER for every other domain, and the message
// with surrounding white space removed. The locator (when given) holds the diagnostic's line
// during the report. An exception thrown by the handler (a fatal error, a cancelled check)
// ends the call: libxml2 finishes without reporting more, its objects are freed, and the
// exception leaves the call.
//
// Documents are read with network access off and without loading DTDs or substituting
// entities. Whatever libxml2 asks to load during these calls (a DTD, an entity, a schema
// import or include) is served from the embedded schema registry or refused: nothing is read
// from the file system or the network.

// Parses the whole stream. Returns the document, which the caller owns and frees with
// xmlFreeDoc, or null when libxml2 builds none (its errors have been reported). The stream's
// state bits are cleared before each read; a stream that fails other than by reaching its end
// ends the document there.
[[nodiscard]] xmlDoc* parseXmlStream(std::istream& in, XMLLocator* locator, ErrorHandler* handler);

// The same for a text held in memory.
[[nodiscard]] xmlDoc* parseXmlMemory(const std::string& text, XMLLocator* locator, ErrorHandler* handler);

// Validates the document against the embedded schema of that name and sets the locator to -1
// afterwards; true when the document is valid, false when it is not or is null. The schema and
// its imports come from the embedded schema registry; the document stays the caller's.
// Throws util::assertion_failure "valid schema" for a name outside the registry, and "schema
// loaded", "schema parser context created", "schema parsed" or "validator context created"
// when that step fails. Errors in compiling the schema are not reported to the handler.
[[nodiscard]] bool validateXmlWithSchema(xmlDoc* document, const std::string& schemaFileName,
                                         XMLLocator* locator, ErrorHandler* handler);

// Sets libxml2 up for the functions above: initialises it and installs the input handlers
// that serve the embedded schemas by name and the loader that refuses every other name during
// these calls. Thread-safe; the first call does the work, later calls return at once. The
// functions above call it themselves.
void registerSchemaInputCallbacks();

// "prefix:localName" when ns has a non-empty prefix, otherwise localName.
std::string qualifiedXmlName(const xmlNs* ns, const char* localName);
