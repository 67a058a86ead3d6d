// Character streams of the XML parser: UTF-8 reading with line and column tracking, the
// next-token classifier, the document state of a stream and the stack of open streams.
#pragma once

#include "XMLInputSource.h"

#include <metaxml/XMLTypes.h>

class ScannerState : public XMLMMObject {
public:
  ~ScannerState() override = default;
  virtual bool Update(XMLScanResult result) = 0;
  virtual bool Update(XMLToken* token) = 0;
  virtual XMLScannerState GetState() = 0;
  virtual void SetState(XMLScannerState state) = 0;
};

// Which tokens each document state accepts (prolog, root element, after the root element).
class ScannerStateImpl : public ScannerState {
public:
  ~ScannerStateImpl() override = default;
  bool Update(XMLScanResult result) override;
  // Judges a token; may turn it into character data (4). False when refused.
  bool Update(XMLToken* token) override;
  XMLScannerState GetState() override { return state_; }
  void SetState(XMLScannerState state) override { state_ = state; }

private:
  XMLScannerState state_ = XMLSTATE_PROLOG;
};

class XMLInputStream : public XMLMMObject {
public:
  ~XMLInputStream() override = default;
  virtual XMLScanResult GetName(XMLString* text) = 0;
  virtual XMLScanResult GetNmtoken(XMLString* text) = 0;
  virtual LocatorImpl* GetLocator() = 0;
  virtual XMLInputSource* GetSource() = 0;
  virtual XMLScanResult SkipWhiteSpace() = 0;
  virtual XMLScanResult SenseNextChar(XMLString* text) = 0;
  virtual XMLScanResult SkipNextChar() = 0;
  virtual XMLScanResult GetNextChar(XMLString* text) = 0;
  virtual XMLScanResult SkipUntil(XMLString* delimiter) = 0;
  virtual XMLScanResult GetUntil(XMLString* text, XMLString* delimiter) = 0;
  virtual XMLScanResult GetNextInteger(int* value) = 0;
  virtual XMLScanResult GetNextHex(int* value) = 0;
  virtual XMLScanResult GetNextPortion(XMLString* text, XMLString* stops, XMLString* forbidden) = 0;
  virtual XMLCodeType GetCodeType() = 0;
  virtual XMLToken GetNextToken() = 0;
  virtual void GetXMLReservedChar(XMLString* text, XMLChar c) = 0;
  virtual void GetXMLReferenceChar(XMLString* text, unsigned codePoint) = 0;
  virtual void GetXMLReferenceChar(XMLString* text, XMLChar c) = 0;
  virtual ScannerState* GetState() = 0;
  virtual unsigned GetOpenCondSections() = 0;
  virtual void SetOpenCondSections(unsigned count) = 0;
  virtual void DisableEntityResolving() = 0;
  virtual bool IsEntityReference() = 0;
  virtual void EntityReference(XMLString* name) = 0;
  virtual XMLScanResult skipWhiteSpace(long* count) = 0;
  virtual XMLScanResult readChar(XMLString* text, bool sense) = 0;
  virtual XMLScanResult getNameAndNmtoken(XMLString* text, bool name) = 0;

  // True when every byte of the stream has been read.
  [[nodiscard]] virtual bool AtEnd() = 0;
};

class XMLInputStreamImpl : public XMLInputStream {
public:
  // Takes ownership of the source.
  explicit XMLInputStreamImpl(XMLInputSource* source);
  ~XMLInputStreamImpl() override;

  XMLScanResult GetName(XMLString* text) override { return getNameAndNmtoken(text, true); }
  XMLScanResult GetNmtoken(XMLString* text) override { return getNameAndNmtoken(text, false); }
  LocatorImpl* GetLocator() override { return locator_; }
  XMLInputSource* GetSource() override { return source_; }
  XMLScanResult SkipWhiteSpace() override;
  XMLScanResult SenseNextChar(XMLString* text) override { return readChar(text, true); }
  XMLScanResult SkipNextChar() override { return readChar(&scratch1_, false); }
  XMLScanResult GetNextChar(XMLString* text) override { return readChar(text, false); }
  XMLScanResult SkipUntil(XMLString* delimiter) override { return GetUntil(&scratch2_, delimiter); }
  XMLCodeType GetCodeType() override { return code_; }
  ScannerState* GetState() override { return &state_; }
  unsigned GetOpenCondSections() override { return openCondSections_; }
  void SetOpenCondSections(unsigned count) override { openCondSections_ = count; }
  void DisableEntityResolving() override { resolving_ = 0; }
  bool IsEntityReference() override { return entityName_ != nullptr; }
  void EntityReference(XMLString* name) override;
  bool AtEnd() override { return source_->eof(); }

  // A place in the stream to come back to (a reference put back for the next token).
  struct Mark {
    uint64_t position;
    int line;
    int column;
    uint32_t previous;
  };
  [[nodiscard]] Mark SaveMark() const;
  void RestoreMark(const Mark& mark);

protected:
  // Consumes n bytes of one character and follows line and column.
  void consumeChar(std::size_t n, uint32_t codePoint);
  // Consumes an ASCII marker of n bytes (no line end inside).
  void consumeMarker(std::size_t n);
  [[nodiscard]] bool resolving() const { return resolving_ != 0; }

  XMLString amp_;
  XMLString lt_;
  XMLString gt_;
  XMLString quot_;
  XMLString apos_;
  XMLString semicolon_;
  LocatorImpl* locator_;
  ScannerStateImpl state_;
  uint32_t previous_ = 0;
  unsigned char resolving_ = 1;
  XMLCodeType code_;
  int align_;
  XMLInputSource* source_;
  XMLString* entityName_ = nullptr;
  unsigned openCondSections_ = 0;
  XMLString scratch1_;
  XMLString scratch2_;
  XMLString scratch3_;
};

class XMLUTF8Stream : public XMLInputStreamImpl {
public:
  explicit XMLUTF8Stream(XMLInputSource* source) : XMLInputStreamImpl(source) {}
  ~XMLUTF8Stream() override = default;

  XMLScanResult GetUntil(XMLString* text, XMLString* delimiter) override;
  XMLScanResult GetNextInteger(int* value) override;
  XMLScanResult GetNextHex(int* value) override;
  XMLScanResult GetNextPortion(XMLString* text, XMLString* stops, XMLString* forbidden) override;
  XMLToken GetNextToken() override;
  void GetXMLReservedChar(XMLString* text, XMLChar c) override;
  void GetXMLReferenceChar(XMLString* text, unsigned codePoint) override;
  void GetXMLReferenceChar(XMLString* text, XMLChar c) override;
  XMLScanResult skipWhiteSpace(long* count) override;
  XMLScanResult readChar(XMLString* text, bool sense) override;
  XMLScanResult getNameAndNmtoken(XMLString* text, bool name) override;

private:
  XMLString extra1_;
  XMLString extra2_;
};

// Open streams, innermost on top; each element keeps the descriptor it was opened from so that an
// entity text already open can be recognised.
class InputStreamStack : public XMLMMObject {
public:
  ~InputStreamStack() override;
  // Takes ownership of the stream; the descriptor is copied.
  void Push(XMLInputStream* stream, const XMLFileDescriptor* descriptor);
  // Unlinks the top element; answers its stream (the caller owns it), null when empty.
  XMLInputStream* Pop();
  [[nodiscard]] XMLInputStream* Top() const;
  [[nodiscard]] bool IsEmpty() const { return top_ == nullptr; }
  [[nodiscard]] bool IsLastInputStream() const { return top_ != nullptr && top_->below == nullptr; }
  [[nodiscard]] bool IsEntity() const;
  [[nodiscard]] bool IsOpen(const XMLFileDescriptor* descriptor) const;
  [[nodiscard]] int Depth() const { return depth_; }

private:
  struct Element : XMLMMObject {
    XMLInputStream* stream = nullptr;
    XMLFileDescriptor* descriptor = nullptr;
    Element* below = nullptr;
  };
  Element* top_ = nullptr;
  int depth_ = 0;
};
