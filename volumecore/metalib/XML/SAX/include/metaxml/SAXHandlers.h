// The XML parser's SAX 1 interfaces: document, DTD, entity and error handlers, the attribute
// list and locator they receive, and the exceptions that carry error reports. Builders derive from
// HandlerBase. The operations are binary contracts: their order must not change.
#pragma once

#include <metaxml/XMLString.h>

#include <cstdint>

// Locator and ErrorHandler live in a namespace of their own: the KLV and MXF library linked into
// the same library has different global classes of these names.
namespace metaxml {

class Locator : public XMLMMObject {
public:
  ~Locator() override = default;
  virtual XMLString* getPublicId() = 0;
  virtual XMLString* getSystemId() = 0;
  virtual int getLineNumber() = 0;
  virtual int getColumnNumber() = 0;
};

}  // namespace metaxml

using Locator = metaxml::Locator;

class AttributeList : public XMLMMObject {
public:
  ~AttributeList() override = default;
  virtual unsigned getLength() = 0;
  // The i-th attribute in tag order (from 0); null when i is not below the length.
  virtual XMLString* getName(unsigned i) = 0;
  virtual XMLString* getType(unsigned i) = 0;
  // The first attribute of that name; null when there is none.
  virtual XMLString* getType(XMLString* name) = 0;
  virtual XMLString* getValue(unsigned i) = 0;
  virtual XMLString* getValue(XMLString* name) = 0;
};

// An error report: the message is the decimal error code.
class SAXException : public XMLMMObject {
public:
  SAXException() = default;
  explicit SAXException(const XMLString* message);
  SAXException(const SAXException& other);
  SAXException& operator=(const SAXException& other);
  ~SAXException() override;
  // Null when there is no message.
  [[nodiscard]] XMLString* getMessage() const { return message_; }

private:
  XMLString* message_ = nullptr;
};

class SAXParseException : public SAXException {
public:
  // Takes line, column and ids from the locator (zero and null without one).
  SAXParseException(const XMLString* message, Locator* locator);
  SAXParseException(const SAXParseException& other);
  SAXParseException& operator=(const SAXParseException& other);
  ~SAXParseException() override = default;
  [[nodiscard]] uint32_t getColumnNumber() const { return column_; }
  [[nodiscard]] uint32_t getLineNumber() const { return line_; }
  [[nodiscard]] XMLString* getPublicId() const { return publicId_; }
  [[nodiscard]] XMLString* getSystemId() const { return systemId_; }
  [[nodiscard]] bool Success() const { return getMessage() == nullptr; }

private:
  uint32_t column_ = 0;
  uint32_t line_ = 0;
  XMLString* publicId_ = nullptr;
  XMLString* systemId_ = nullptr;
};

class DocumentHandler {
public:
  virtual ~DocumentHandler() = default;
  virtual void characters(XMLString* text, unsigned start, unsigned length) = 0;
  virtual void endDocument() = 0;
  virtual void endElement(XMLString* name) = 0;
  virtual void ignorableWhitespace(XMLString* text, unsigned start, unsigned length) = 0;
  virtual void processingInstruction(XMLString* target, XMLString* data) = 0;
  virtual void setDocumentLocator(Locator* locator) = 0;
  virtual void startDocument() = 0;
  virtual void startElement(XMLString* name, AttributeList& attributes) = 0;
  virtual void characters(XMLString* text, unsigned length) = 0;
  virtual void ignorableWhitespace(XMLString* text, unsigned length) = 0;
};

class DTDHandler {
public:
  virtual ~DTDHandler() = default;
  virtual void notationDecl(XMLString* name, XMLString* publicId, XMLString* systemId) = 0;
  virtual void unparsedEntityDecl(XMLString* name, XMLString* publicId, XMLString* systemId,
                                  XMLString* notationName) = 0;
};

class InputSource;

class EntityResolver {
public:
  virtual ~EntityResolver() = default;
  virtual InputSource* resolveEntity(XMLString* publicId, XMLString* systemId) = 0;
};

namespace metaxml {

class ErrorHandler {
public:
  virtual void error(SAXParseException& exception) = 0;
  virtual void fatalError(SAXParseException& exception) = 0;
  virtual void warning(SAXParseException& exception) = 0;
  virtual ~ErrorHandler() = default;
};

}  // namespace metaxml

using ErrorHandler = metaxml::ErrorHandler;

// Every builder derives from HandlerBase and supplies the pure operations; the rest do nothing.
class HandlerBase : public DocumentHandler,
                    public DTDHandler,
                    public EntityResolver,
                    public ErrorHandler,
                    public XMLMMObject {
public:
  ~HandlerBase() override = default;
  void characters(XMLString*, unsigned, unsigned) override {}
  void endDocument() override = 0;
  void endElement(XMLString* name) override = 0;
  void ignorableWhitespace(XMLString*, unsigned, unsigned) override {}
  void processingInstruction(XMLString*, XMLString*) override {}
  void setDocumentLocator(Locator*) override {}
  void startDocument() override = 0;
  void startElement(XMLString* name, AttributeList& attributes) override = 0;
  void characters(XMLString* text, unsigned length) override = 0;
  void ignorableWhitespace(XMLString* text, unsigned length) override = 0;
  void notationDecl(XMLString*, XMLString*, XMLString*) override {}
  void unparsedEntityDecl(XMLString*, XMLString*, XMLString*, XMLString*) override {}
  InputSource* resolveEntity(XMLString*, XMLString*) override { return nullptr; }
  void error(SAXParseException&) override {}
  void fatalError(SAXParseException& exception) override = 0;
  void warning(SAXParseException&) override {}
};
