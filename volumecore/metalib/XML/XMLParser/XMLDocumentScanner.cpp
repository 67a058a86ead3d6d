// The document scanner (parse entry points and main loop), the stream manager, the scanner
// factory, error delivery and the exported factory and parse-handle functions.
#include "XMLScanners.h"
#include "xml_workmem.h"

#include <metalib/xml_memutils.h>

#include <cstdio>
#include <cstring>

// ---- error delivery ----

void ParseErrorProcessor::TreatErrorState(XMLParseErrorState code, XMLInputStream* stream) {
  // Only the first error between two Resets gets through, so follow-up errors stay silent. It
  // counts as reported even without a handler, which the end of XMLDocumentScanner::parse relies
  // on.
  if (reported_) {
    return;
  }
  reported_ = true;
  Locator* locator = stream != nullptr ? stream->GetLocator() : nullptr;
  XMLString* message = GetErrorString(code);
  SAXParseException exception(message, locator);
  delete message;
  if (handler_ == nullptr) {
    return;
  }
  // Only a code with the warning bit and without the fatal bit is a warning. A code with neither
  // bit goes to fatalError.
  if ((code & XMLERR_FATAL_BIT) == 0 && (code & XMLERR_WARNING_BIT) != 0) {
    handler_->warning(exception);
  } else {
    handler_->fatalError(exception);
  }
}

// The message is just the number, so 33001 becomes "33001". The caller deletes the string.
XMLString* ParseErrorProcessor::GetErrorString(XMLParseErrorState code) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(code));
  return new XMLString(text, true);
}

// ---- stream manager ----

XMLStreamManager::XMLStreamManager(XMLDocumentScanner* scanner)
    : stack_(new InputStreamStack()), factory_(new ScannerFactory()), scanner_(scanner) {
  // Scanners are built with this pointer, so it has to be registered before the factory is asked
  // for the first one.
  factory_->RegisterDocScanner(scanner);
}

XMLStreamManager::~XMLStreamManager() {
  // Releasing the streams works through stack_, so it must come before the stack is deleted.
  ReleaseAllInputStream();
  delete stack_;
  delete factory_;
}

bool XMLStreamManager::pushStream(XMLInputSource* source, XMLFileDescriptor* descriptor) {
  XMLInputStream* stream = new XMLUTF8Stream(source);
  if (current_ != nullptr) {
    // The new stream takes over the state of the one around it, so that entity text is judged by
    // the same rules as the place of its reference.
    stream->GetState()->SetState(current_->GetState()->GetState());
  }
  stack_->Push(stream, descriptor);
  current_ = stream;
  // Asks without creating. The document stream is opened before any start tag scanner exists, so
  // it gets no mark, and ReleaseInputStream accordingly removes none for it.
  if (STagScanner* stag = factory_->GetSTagScanner(false)) {
    stag->InitPE(stream);
  }
  return true;
}

// Opens the document itself: skips a byte order mark and the XML declaration, checks the declared
// encoding, then pushes the stream and remembers it as the document.
bool XMLStreamManager::ApplyInputStream(XMLInputSource* source) {
  if (source == nullptr || !source->IsOpen()) {
    return false;
  }
  unsigned char bytes[5];
  // These three bytes are the UTF-8 byte order mark. If they are not there, they belong to the
  // document and reading goes back to the start.
  if (!(source->read(bytes, 3) == 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)) {
    source->seekg(0, 1);
  }
  const uint64_t afterMark = source->Position();
  source->GetLocator()->SetPosition(1, 1);
  if (source->read(bytes, 5) == 5 && std::memcmp(bytes, "<?xml", 5) == 0) {
    // A code type given by the caller takes precedence: the encoding name in the declaration is
    // examined only for XMLCODE_NONE.
    const XMLCodeType given = source->Descriptor() != nullptr ? source->Descriptor()->CodeType() : source->CodeType();
    const unsigned char* p = source->Cursor();
    const std::size_t n = source->Remaining();
    // The cursor stands behind "<?xml", so the search covers the rest of the declaration. Without
    // a '>' all remaining bytes count as part of it.
    const auto* close = static_cast<const unsigned char*>(std::memchr(p, '>', n));
    const std::size_t declLength = close != nullptr ? static_cast<std::size_t>(close - p) : n;
    if (given == XMLCODE_NONE) {
      bool utf8 = false;
      const char* key = "encoding";
      // The bound keeps the 8 compared bytes inside the declaration. Only the first "encoding" is
      // looked at, because the loop is left after it.
      for (std::size_t i = 0; i + 8 <= declLength; ++i) {
        if (std::memcmp(p + i, key, 8) != 0) {
          continue;
        }
        std::size_t j = i + 8;
        while (j < declLength && (p[j] == ' ' || p[j] == '=' || p[j] == '\t' || p[j] == '\r' || p[j] == '\n')) {
          ++j;
        }
        if (j < declLength && (p[j] == '"' || p[j] == '\'')) {
          const unsigned char quote = p[j];
          std::size_t k = j + 1;
          // The length of the name is k - j - 1, with j on the opening and k on the closing quote:
          // for "UTF-8" it is 5. The scan gives up at 73 characters, and the check below rejects
          // such a name.
          while (k < declLength && p[k] != quote && k - j - 1 <= 72) {
            ++k;
          }
          const XMLString value(reinterpret_cast<const char*>(p + j + 1), static_cast<int>(k - j - 1));
          utf8 = k - j - 1 <= 72 && value.StrToCodetype() == XMLCODE_UTF8;
        }
        break;
      }
      if (!utf8) {
        scanner_->TreatErrorState(33048, nullptr);
        // The source is not on the stack yet, so nothing else would free it.
        delete source;
        return false;
      }
    }
    source->Advance(close != nullptr ? declLength + 1 : declLength);
  } else {
    // The five bytes read for the test are content, so reading resumes right behind the byte order
    // mark, or at the start if there was none.
    source->seekg(static_cast<int64_t>(afterMark), 1);
  }
  source->GetLocator()->SetPosition(1, 1);
  XMLFileDescriptor document(XMLIO_NONE, nullptr, XMLCODE_UTF8, false);
  // The parser reads UTF-8 whatever code type the caller gave.
  pushStream(source, &document);
  document_ = current_;
  return true;
}

bool XMLStreamManager::ApplyInputStream(XMLFileDescriptor* descriptor) {
  auto* source = new XMLInputSource(descriptor);
  if (!source->IsOpen()) {
    delete source;
    scanner_->TreatErrorState(33022, current_);
    return false;
  }
  return ApplyInputStream(source);
}

XMLScanResult XMLStreamManager::ApplyInputStream(XMLString* text, bool memory, bool internalEntity) {
  // If either flag is set, text is the content itself; with both false it names a file.
  const XMLIOType kind = (memory || internalEntity) ? XMLIO_MEMORY : XMLIO_FILE;
  XMLFileDescriptor descriptor(kind, text, internalEntity ? XMLCODE_UTF8 : XMLCODE_NONE, internalEntity);
  // An entity already open names itself; the bounds stop entities that expand without end.
  if (stack_->IsOpen(&descriptor) || openings_ >= kXmlMaxEntityOpenings || stack_->Depth() > kXmlMaxEntityNesting) {
    scanner_->TreatErrorState(33109, current_);
    return XMLSCAN_FAIL;
  }
  auto* source = new XMLInputSource(&descriptor);
  if (!source->IsOpen()) {
    delete source;
    scanner_->TreatErrorState(33022, current_);
    return XMLSCAN_FAIL;
  }
  // Counts every opening, and releasing a stream does not lower it. The limit thus also stops many
  // small entities opened one after another, which the nesting depth alone would not show.
  ++openings_;
  pushStream(source, &descriptor);
  return XMLSCAN_STREAM_OPENED;
}

// Returns to the enclosing stream, or gives null once the last one is gone, which ends the main
// loop.
XMLInputStream* XMLStreamManager::ReleaseInputStream() {
  if (current_ == nullptr) {
    return nullptr;
  }
  if (Validator* validator = factory_->GetValidator(); validator != nullptr && current_ != document_) {
    // Done before the stream is deleted, since its locator supplies the system id that identifies
    // the mark.
    validator->RemoveMark(current_->GetLocator()->getSystemId());
  }
  if (current_ == document_) {
    // Cleared so that no later stream is compared with a pointer to a deleted one.
    document_ = nullptr;
  }
  delete stack_->Pop();
  current_ = stack_->Top();
  return current_;
}

// Meant for ending a parse: unlike ReleaseInputStream it leaves the marks on the validator's
// stack, so reading must not go on afterwards.
void XMLStreamManager::ReleaseAllInputStream() {
  while (!stack_->IsEmpty()) {
    delete stack_->Pop();
  }
  current_ = nullptr;
  document_ = nullptr;
}

// ---- document scanner ----

XMLDocumentScanner::XMLDocumentScanner()
    : percent_("%", true), memoryErrorText_("33901", true), percent2_("%", true), errors_(new ParseErrorProcessor()) {}

XMLDocumentScanner::~XMLDocumentScanner() { delete errors_; }

// Runs a parse so that exhausted work memory ends it with a single report instead of leaving this
// function. Earlier errors are forgotten first, as the error processor lives longer than one
// parse.
template <class Body>
void XMLDocumentScanner::runFrame(Body&& body) {
  errors_->Reset();
  // Exhaustion after a report (inside the error handler) adds no second report.
  if (!xmlwork::Recoverable(body, true) && !errors_->Reported()) {
    errors_->Report();
    raiseMemoryError(&memoryErrorText_, false);
  }
}

void XMLDocumentScanner::parse(InputSource&) {}

void XMLDocumentScanner::parseMemBuffer(char* buffer, int length, XMLCodeType code, Locator** locatorOut) {
  // This way out does not pass through runFrame, so it has to do the Reset itself; otherwise an
  // error of the previous parse would suppress the report.
  if (length < 1) {
    errors_->Reset();
    TreatErrorState(33001, nullptr);
    return;
  }
  runFrame([&] {
    // The locator dies with the source: the caller's place is cleared on every way out, so that
    // a report of exhausted memory finds no stale locator there.
    struct ClearLocator {
      Locator** place;
      ~ClearLocator() {
        if (place != nullptr) {
          *place = nullptr;
        }
      }
    } clear{locatorOut};
    // The source passes to parse and its stream, so the locator given to the caller is usable only
    // while this call runs, for instance inside a handler.
    auto* source = new XMLInputSource(buffer, length, code);
    if (locatorOut != nullptr) {
      *locatorOut = source->GetLocator();
    }
    parse(source);
  });
}

void XMLDocumentScanner::parse(char* text, XMLIOType kind, XMLCodeType code) {
  runFrame([&] {
    const XMLString content(text, false);
    XMLFileDescriptor descriptor(kind, &content, code, false);
    parse(&descriptor);
  });
}

void XMLDocumentScanner::parse(XMLString* text, XMLIOType kind, XMLCodeType code) {
  // No runFrame surrounds this overload, so the error state is reset here.
  errors_->Reset();
  XMLFileDescriptor descriptor(kind, text, code, false);
  parse(&descriptor);
}

void XMLDocumentScanner::parse(XMLFileDescriptor* descriptor) {
  auto* source = new XMLInputSource(descriptor);
  if (!source->IsOpen()) {
    delete source;
    TreatErrorState(33022, nullptr);
    return;
  }
  parse(source);
}

// Drives one parse with its own stream manager, and so with fresh scanners, declarations and
// element stack. Each round takes a token, lets the state accept it, runs the matching scanner and
// feeds the result back to the state.
void XMLDocumentScanner::parse(XMLInputSource* source) {
  XMLStreamManager streams(this);
  if (!streams.ApplyInputStream(source)) {
    return;
  }
  startDocument();
  ScannerFactory* factory = streams.Factory();
  XMLScanResult result = XMLSCAN_OK;
  XMLToken token = XMLTOK_TEXT;
  do {
    // Looked at before each token, so a handler that cancels still sees the current scanner
    // finish. The parse then stops without an error and without endDocument.
    if (cancel_ != 0) {
      streams.ReleaseAllInputStream();
      return;
    }
    // Fetched anew each round because a scanner may have opened or released streams.
    XMLInputStream* stream = streams.GetCurrentStream();
    token = stream->GetNextToken();
    while (token == XMLTOK_EOF) {
      // The document may end only in the epilog, that is behind the root element. The end of an
      // entity's stream is normal and leads back to the stream around it.
      if (streams.IsDocumentStream(stream) && stream->GetState()->GetState() != XMLSTATE_EPILOG) {
        TreatErrorState(33001, stream);
        streams.ReleaseAllInputStream();
        return;
      }
      stream = streams.ReleaseInputStream();
      // The document stream itself has ended in the epilog: the parse is complete.
      if (stream == nullptr) {
        break;
      }
      token = stream->GetNextToken();
    }
    if (stream == nullptr) {
      result = XMLSCAN_OK;
      break;
    }
    if (!stream->GetState()->Update(&token)) {
      TreatErrorState(33032, stream);
      result = XMLSCAN_FAIL;
    } else {
      TokenScanner* scanner = factory->Create(token);
      // Set before Scan because startElement and endElement use it to count the elements opened by
      // entity text.
      streams.EntityFlag() = streams.isEntityParse() ? 1 : 0;
      // Back in the document, every element from entity text must be closed again. An entity with
      // the text "<b>" leaves the depth at 1, so the next token of the document yields 33112.
      if (streams.EntityFlag() == 0 && streams.EntityDepth() >= 1) {
        TreatErrorState(33112, stream);
        streams.ReleaseAllInputStream();
        return;
      }
      if (scanner != nullptr) {
        result = scanner->Scan(stream, &streams);
      }
    }
    // The result goes to the stream that is current after Scan, which may be another than the one
    // scanned.
    if (XMLInputStream* current = streams.GetCurrentStream()) {
      current->GetState()->Update(result);
    }
  } while ((result & XMLSCAN_OK) != 0 && token != XMLTOK_EOF);
  if ((result & XMLSCAN_OK) != 0) {
    endDocument();
    return;
  }
  if (!errors_->Reported()) {
    // A scanner that failed without a report of its own: the input ended inside markup.
    TreatErrorState(33001, streams.GetCurrentStream());
  }
  streams.ReleaseAllInputStream();
}

// Only sets a flag; the main loop acts on it before the next token.
void XMLDocumentScanner::parseCancel() { cancel_ = 1; }
void XMLDocumentScanner::setDocumentHandler(DocumentHandler* handler) { documentHandler_ = handler; }
void XMLDocumentScanner::setEntityResolver(EntityResolver* resolver) { entityResolver_ = resolver; }
void XMLDocumentScanner::setDTDHandler(DTDHandler* handler) { dtdHandler_ = handler; }
void XMLDocumentScanner::setErrorHandler(ErrorHandler* handler) {
  // Kept in two places: here for memory errors and warnings, in errors_ for parse errors. Both
  // must change together.
  errorHandler_ = handler;
  errors_->SetErrorHandler(handler);
}
void XMLDocumentScanner::setCodeType(XMLCodeType) {}
XMLCodeType XMLDocumentScanner::getCodeType() { return XMLCODE_UTF8; }

XMLParserInfo XMLDocumentScanner::getParserInfo() {
  XMLParserInfo info{};
  info.kind = 0;
  info.codeType = XMLCODE_UTF8;
  info.flag = 1;
  std::snprintf(info.build, sizeof info.build, "Build %s %s", __TIME__, __DATE__);
  return info;
}

void XMLDocumentScanner::startElement(XMLString* name, AttributeList& attributes, XMLStreamManager* streams) {
  // The depth is counted whether or not a handler is set, and endElement takes it back under the
  // same condition.
  if (streams != nullptr && streams->EntityFlag() != 0) {
    ++streams->EntityDepth();
  }
  if (documentHandler_ != nullptr) {
    documentHandler_->startElement(name, attributes);
  }
}

void XMLDocumentScanner::endElement(XMLString* name, XMLStreamManager* streams) {
  if (streams != nullptr && streams->EntityFlag() != 0) {
    --streams->EntityDepth();
  }
  if (documentHandler_ != nullptr) {
    documentHandler_->endElement(name);
  }
}

void XMLDocumentScanner::characters(XMLString* text, unsigned, XMLStreamManager*) {
  if (documentHandler_ != nullptr) {
    documentHandler_->characters(text, text->GetLength());
  }
}

void XMLDocumentScanner::ignorableWhitespace(XMLString* text, unsigned, XMLStreamManager*) {
  if (documentHandler_ != nullptr) {
    documentHandler_->ignorableWhitespace(text, text->GetLength());
  }
}

void XMLDocumentScanner::processingInstruction(XMLString* target, XMLString* data, XMLStreamManager*) {
  if (documentHandler_ != nullptr) {
    documentHandler_->processingInstruction(target, data);
  }
}

void XMLDocumentScanner::notationDecl(XMLString* name, XMLString* publicId, XMLString* systemId) {
  if (dtdHandler_ != nullptr) {
    dtdHandler_->notationDecl(name, publicId, systemId);
  }
}

void XMLDocumentScanner::unparsedEntityDecl(XMLString* name, XMLString* publicId, XMLString* systemId,
                                            XMLString* notation) {
  if (dtdHandler_ != nullptr) {
    dtdHandler_->unparsedEntityDecl(name, publicId, systemId, notation);
  }
}

void XMLDocumentScanner::startDocument() {
  if (documentHandler_ != nullptr) {
    documentHandler_->startDocument();
  }
}

void XMLDocumentScanner::endDocument() {
  if (documentHandler_ != nullptr) {
    documentHandler_->endDocument();
  }
}

void XMLDocumentScanner::warning(SAXParseException& exception) {
  if (errorHandler_ != nullptr) {
    errorHandler_->warning(exception);
  }
}

void XMLDocumentScanner::TreatErrorState(XMLParseErrorState code, XMLInputStream* stream) {
  errors_->TreatErrorState(code, stream);
}

// Goes straight to the handler, past the error processor. There is no locator, as the streams of
// the parse are gone. The result tells whether a handler was there.
bool XMLDocumentScanner::raiseMemoryError(XMLString* message, bool warning) {
  if (errorHandler_ == nullptr) {
    return false;
  }
  // The objects of the aborted parse are released by now, so the report finds room.
  SAXParseException exception(message, nullptr);
  if (warning) {
    errorHandler_->warning(exception);
  } else {
    errorHandler_->fatalError(exception);
  }
  return true;
}

// ---- exported functions ----

extern "C" XMLDocumentScanner* CreateXMLParser(void) {
  XMLDocumentScanner* parser = nullptr;
  if (!xmlwork::Recoverable([&] { parser = new XMLDocumentScanner(); }, false)) {
    xmlwork::PassOutward();
    return nullptr;
  }
  return parser;
}

extern "C" void DestroyXMLParser(XMLDocumentScanner* parser) { delete parser; }

extern "C" _XmlParserHandler* xmlCreateParserHandler(void) {
  void* block = xmlMemAlloc(sizeof(_XmlParserHandler));
  if (block == nullptr) {
    return nullptr;
  }
  // Zeroing makes the parser pointer start as null, which xmlCancelParse checks before using it.
  std::memset(block, 0, sizeof(_XmlParserHandler));
  return static_cast<_XmlParserHandler*>(block);
}

// Frees the handle's block alone; the parser it points to is not destroyed with it.
extern "C" void xmlDltParserHandler(_XmlParserHandler* handle) {
  if (handle != nullptr) {
    xmlMemFree(handle);
  }
}

extern "C" void xmlCancelParse(_XmlParserHandler* handle) {
  if (handle != nullptr && handle->parser != nullptr) {
    handle->parser->parseCancel();
  }
}
