// The XML parser: its interface, the document scanner that implements it, the exported factory and
// the parse handle of the metadata libraries.
//
// One parse at a time in the whole process: the caller holds the single work buffer
// (xmlEntryWorkBuf) for the whole parse; a second claimant is refused at once and its library
// reports out of memory. Only UTF-8 input from memory is read. Every parse error reaches the error
// handler's fatalError once, as a SAXParseException whose message is the decimal code (33001 to
// 33228, 33901 for exhausted work memory); the parse ends at the first error and no endDocument
// follows. Hostile documents are bounded: at most kXmlMaxEntityOpenings entity texts are opened
// per parse and kXmlMaxEntityNesting are open at once (beyond, 33109 as for an entity that names
// itself). Element nesting has no bound of its own: the open elements are kept in the work pool,
// whose exhaustion ends the parse (33901); nothing recurses per level.
#pragma once

#include <metaxml/SAXHandlers.h>
#include <metaxml/XMLTypes.h>

#include <cstdint>

constexpr int kXmlMaxEntityOpenings = 10000;
constexpr int kXmlMaxEntityNesting = 16;

class InputSource {};
class XMLInputSource;
class XMLFileDescriptor;
class XMLStreamManager;
class XMLInputStream;
class ParseErrorProcessor;

struct XMLParserInfo {
  unsigned char kind;
  int32_t codeType;
  unsigned char flag;
  char build[32];
};

class Parser : public XMLMMObject {
public:
  ~Parser() override = default;
  virtual void parse(XMLInputSource* source) = 0;
  virtual void parse(InputSource& source) = 0;
  virtual void parse(XMLString* text, XMLIOType kind, XMLCodeType code) = 0;
  // Parses length bytes at buffer (not copied); stores the locator of the running parse into
  // *locatorOut when given (valid until the parse returns).
  virtual void parseMemBuffer(char* buffer, int length, XMLCodeType code, Locator** locatorOut) = 0;
  virtual void parseCancel() = 0;
  virtual void parse(XMLFileDescriptor* descriptor) = 0;
  virtual void setDocumentHandler(DocumentHandler* handler) = 0;
  virtual void setEntityResolver(EntityResolver* resolver) = 0;
  virtual void setErrorHandler(ErrorHandler* handler) = 0;
  virtual void setDTDHandler(DTDHandler* handler) = 0;
  virtual void parse(char* text, XMLIOType kind, XMLCodeType code) = 0;
  virtual void setCodeType(XMLCodeType code) = 0;
  virtual XMLCodeType getCodeType() = 0;
  virtual XMLParserInfo getParserInfo() = 0;
};

class XMLDocumentScanner : public Parser {
public:
  XMLDocumentScanner();
  ~XMLDocumentScanner() override;

  void parse(XMLInputSource* source) override;
  void parse(InputSource& source) override;
  void parse(XMLString* text, XMLIOType kind, XMLCodeType code) override;
  void parseMemBuffer(char* buffer, int length, XMLCodeType code, Locator** locatorOut) override;
  void parseCancel() override;
  void parse(XMLFileDescriptor* descriptor) override;
  void setDocumentHandler(DocumentHandler* handler) override;
  void setEntityResolver(EntityResolver* resolver) override;
  void setErrorHandler(ErrorHandler* handler) override;
  void setDTDHandler(DTDHandler* handler) override;
  void parse(char* text, XMLIOType kind, XMLCodeType code) override;
  void setCodeType(XMLCodeType code) override;
  XMLCodeType getCodeType() override;
  XMLParserInfo getParserInfo() override;

  // Event forwarding for the markup scanners; each does nothing without its handler.
  void startElement(XMLString* name, AttributeList& attributes, XMLStreamManager* streams);
  void endElement(XMLString* name, XMLStreamManager* streams);
  void characters(XMLString* text, unsigned length, XMLStreamManager* streams);
  void ignorableWhitespace(XMLString* text, unsigned length, XMLStreamManager* streams);
  void processingInstruction(XMLString* target, XMLString* data, XMLStreamManager* streams);
  void notationDecl(XMLString* name, XMLString* publicId, XMLString* systemId);
  void unparsedEntityDecl(XMLString* name, XMLString* publicId, XMLString* systemId, XMLString* notation);
  void startDocument();
  void endDocument();
  void warning(SAXParseException& exception);
  void TreatErrorState(XMLParseErrorState code, XMLInputStream* stream);
  bool raiseMemoryError(XMLString* message, bool warning);
  [[nodiscard]] ParseErrorProcessor* GetErrorProcessor() const { return errors_; }

private:
  // Runs body inside the parse's recovery frame: exhausted work memory ends it with "33901".
  template <class Body>
  void runFrame(Body&& body);

  XMLString percent_;
  XMLString memoryErrorText_;
  XMLString percent2_;
  ParseErrorProcessor* errors_ = nullptr;
  EntityResolver* entityResolver_ = nullptr;
  ErrorHandler* errorHandler_ = nullptr;
  DTDHandler* dtdHandler_ = nullptr;
  unsigned char cancel_ = 0;
  DocumentHandler* documentHandler_ = nullptr;
};

// The parse handle of the metadata libraries; lives in the data pool.
struct _XmlParserHandler {
  XMLDocumentScanner* parser;
  HandlerBase* builder;
  Locator* locator;
};

extern "C" {
// Makes a parser in the work pool (kept across clean-ups). Null when the work memory runs out and
// the caller has no recovery point of its own; otherwise exhaustion resumes the caller's point.
XMLDocumentScanner* CreateXMLParser(void);
// Deletes the parser and everything it owns; null is ignored.
void DestroyXMLParser(XMLDocumentScanner* parser);
// A zeroed handle from the data pool, or null when the pool is exhausted.
_XmlParserHandler* xmlCreateParserHandler(void);
void xmlDltParserHandler(_XmlParserHandler* handle);
// Asks the handle's parser to stop before its next token; nothing without handle or parser.
void xmlCancelParse(_XmlParserHandler* handle);
}
