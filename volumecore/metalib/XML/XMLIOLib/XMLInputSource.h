// Byte sources of the XML parser: the descriptor of an input, the memory source over it, and the
// locator that follows line and column.
#pragma once

#include <metaxml/SAXHandlers.h>
#include <metaxml/XMLTypes.h>

#include <cstdint>

class XMLFileDescriptor : public XMLMMObject {
public:
  // text: the document or entity text (memory kind) or the name of the input; copied.
  XMLFileDescriptor(XMLIOType kind, const XMLString* text, XMLCodeType code, bool entity);
  ~XMLFileDescriptor() override;
  [[nodiscard]] XMLIOType Kind() const { return kind_; }
  [[nodiscard]] XMLString* Text() const { return text_; }
  [[nodiscard]] XMLCodeType CodeType() const { return code_; }
  [[nodiscard]] bool IsEntity() const { return entity_ != 0; }

private:
  XMLIOType kind_;
  uint32_t length_;
  XMLString* text_;
  unsigned char entity_;
  unsigned char internalEntity_;
  XMLCodeType code_;
};

class LocatorImpl : public Locator {
public:
  LocatorImpl(XMLString* publicId, XMLString* systemId) : publicId_(publicId), systemId_(systemId) {}
  ~LocatorImpl() override = default;
  XMLString* getPublicId() override { return publicId_; }
  XMLString* getSystemId() override { return systemId_; }
  int getLineNumber() override { return line_; }
  int getColumnNumber() override { return column_; }
  void SetPosition(int line, int column) {
    line_ = line;
    column_ = column;
  }
  void NewLine() {
    ++line_;
    column_ = 1;
  }
  void AddColumns(int n) { column_ += n; }

private:
  XMLString* publicId_;
  XMLString* systemId_;
  int32_t line_ = 1;
  int32_t column_ = 1;
};

// Input in memory. A source made from a buffer reads it in place; one made from a memory
// descriptor reads its own copy of the text; any other kind is never open.
class XMLInputSource : public XMLMMObject {
public:
  explicit XMLInputSource(XMLFileDescriptor* descriptor);
  XMLInputSource(const char* buffer, int length, XMLCodeType code);
  ~XMLInputSource() override;

  [[nodiscard]] bool IsOpen() const { return open_ != 0; }
  [[nodiscard]] XMLFileDescriptor* Descriptor() const { return descriptor_; }
  [[nodiscard]] XMLCodeType CodeType() const { return code_; }
  [[nodiscard]] LocatorImpl* GetLocator() { return locator_; }
  [[nodiscard]] XMLString* SystemId() { return &systemId_; }

  unsigned read(unsigned char* buffer, unsigned n);
  int peek();
  int64_t peek(unsigned n);
  [[nodiscard]] bool eof() const { return position_ >= length_; }
  void seekg(int64_t offset, int direction);
  void seekg(int64_t offset) { seekg(offset, 1); }
  void Append(const XMLString* text);
  void endOfChunk() { lastChunk_ = 1; }

  // Direct access for the streams: the bytes from the read position on.
  [[nodiscard]] const unsigned char* Cursor() const { return data_ + position_; }
  [[nodiscard]] std::size_t Remaining() const { return length_ - position_; }
  void Advance(std::size_t n) { position_ += n; }
  [[nodiscard]] uint64_t Position() const { return position_; }

private:
  XMLIOType kind_;
  XMLFileDescriptor* descriptor_ = nullptr;
  XMLCodeType code_;
  XMLString publicId_;
  XMLString systemId_;
  XMLString* text_ = nullptr;
  LocatorImpl* locator_ = nullptr;
  unsigned char open_ = 0;
  unsigned char lastChunk_ = 1;
  void* eocHandler_ = nullptr;
  uint64_t position_ = 0;
  uint32_t length_ = 0;
  const unsigned char* data_ = nullptr;
};
