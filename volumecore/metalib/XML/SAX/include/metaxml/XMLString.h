// XMLString, the parser's only text type (UTF-8 bytes in the work pool), and the UTF-8 and XML
// character-class helpers.
#pragma once

#include <metaxml/XMLTypes.h>

#include <metalib/XMLMMObject.h>

#include <cstddef>
#include <cstdint>

// A UTF-8 text held in the work pool. Objects come from the string-object pool and buffers of
// capacity 128 from the 128-byte pool, so a string may only be made by the thread that holds the
// work buffer. Running out of work memory while a string grows resumes the current recovery point.
// Lengths and positions count characters unless bytes are said.
class XMLString : public XMLMMObject {
public:
  XMLString();
  XMLString(const char* text, bool exact);
  XMLString(const char* text, int byteLength);
  XMLString(const unsigned char* bytes, int byteLength, XMLCodeType code);
  XMLString(const XMLString& other);
  explicit XMLString(const XMLString* other);
  ~XMLString() override;
  XMLString& operator=(const XMLString& other);

  static void* operator new(std::size_t size);
  static void operator delete(void* p);
  static void* operator new(std::size_t, void* place) { return place; }
  static void operator delete(void*, void*) {}

  void init(const unsigned char* bytes, unsigned byteLength, bool exact);
  void release_str();
  static unsigned char* mem_alloc(unsigned size);

  [[nodiscard]] XMLString* Clone() const;
  void XMLStringCopy(const XMLString* other);
  // Terminates the text with two zero bytes and answers its address (never null).
  unsigned char* GetBufferPointer();
  [[nodiscard]] const unsigned char* Data() const { return data_; }
  [[nodiscard]] unsigned GetLength() const { return length_; }
  [[nodiscard]] unsigned GetCharLength() const { return characters_; }
  [[nodiscard]] unsigned GetCapacity() const { return capacity_; }
  [[nodiscard]] bool IsEmpty() const { return length_ == 0; }

  void Append(const unsigned char* bytes, int n);
  void Append(const char* text, int n);
  void Append(const char* text);
  void Append(const XMLString* other);
  void Append(const unsigned char* bytes, int n, unsigned characters);
  void Append(XMLChar c);
  void Set(XMLChar c);
  void Set(const unsigned char* bytes, int n);
  void Set(const char* text, int n);
  void Set(const XMLString* other);
  void Clear();
  // Removes the last byte (an entity text's trailing space).
  void ChopLastByte();

  [[nodiscard]] XMLString operator[](unsigned i) const;
  [[nodiscard]] XMLString SubstringData(unsigned start, unsigned count) const;
  [[nodiscard]] XMLString* SubstringPointer(unsigned start, unsigned count) const;
  [[nodiscard]] unsigned byteChar(unsigned bytePosition, unsigned count) const;
  void InsertData(unsigned position, const XMLString* text);
  void ReplaceData(unsigned position, unsigned count, const XMLString* text);
  void DeleteData(unsigned position, unsigned count);

  [[nodiscard]] bool equals(const XMLString* other, bool ignoreCase) const;
  [[nodiscard]] bool EqualsIgnoreCase(const XMLString* other) const;
  bool operator==(const XMLString& other) const;
  bool operator!=(const XMLString& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const;
  bool operator==(XMLChar c) const;
  bool operator!=(XMLChar c) const;
  [[nodiscard]] bool EqualsBytes(const unsigned char* bytes, unsigned n) const;

  [[nodiscard]] XMLString* ToUpperCase() const;
  [[nodiscard]] XMLString* ToLowerCase() const;
  [[nodiscard]] bool IsWhiteSpace() const;
  [[nodiscard]] int IndexOf(const XMLString* text, int from) const;
  [[nodiscard]] int IndexOf(const char* text, int from) const;
  [[nodiscard]] int whiteSpaceIndex() const;
  // Pieces between separators; the strings are pooled, the array comes from the general heap
  // (delete[]); the caller releases both.
  [[nodiscard]] XMLString** Split(const XMLString* separator, int* count) const;
  // Answers the text before the first space and removes it and the white space after it.
  [[nodiscard]] XMLString* cutName();

  [[nodiscard]] bool IsValidDigit() const;
  [[nodiscard]] bool IsValidName() const;
  [[nodiscard]] bool isValidNameOrNmtoken(bool name) const;
  [[nodiscard]] bool IsValidNCName() const;
  [[nodiscard]] bool IsValidQName() const;
  [[nodiscard]] bool AreValidNames() const;
  [[nodiscard]] bool IsValidPITarget() const;
  [[nodiscard]] bool IsValidPubidChar() const;
  [[nodiscard]] int AtoI() const;
  [[nodiscard]] double AtoF() const;

  static const char* CodetypeToStr(XMLCodeType code);
  [[nodiscard]] XMLCodeType StrToCodetype() const;
  static int codetypeToAligntype(XMLCodeType code);

private:
  void reserveBytes(unsigned needed);
  void assignBytes(const unsigned char* bytes, unsigned n, unsigned capacity);
  void releaseBuffer();
  [[nodiscard]] unsigned charOffset(unsigned characters) const;

  unsigned char* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t length_ = 0;
  uint32_t characters_ = 0;
};

// UTF-8 encoding and the XML character classes over code points.
struct UTF8Utils {
  static const uint32_t mask[6];
  static const unsigned char mask_top[6];
  static constexpr unsigned char mask_6bit = 63;
  static constexpr unsigned char mask_8bit = 128;

  // Writes the one to six UTF-8 bytes of a code point; answers their count (0 for a null buffer).
  static int UnicodeToUTF8Char(unsigned char* buffer, uint32_t codePoint);
  static unsigned GetCharLength(const unsigned char* bytes, int n);
  // Bytes of the character a lead byte starts: 1-6, or 0 for a byte that starts none.
  static int GetCharByte(unsigned char lead);
  // Decodes the character at bytes (n available); answers its byte count, 0 for an invalid lead
  // byte or a character cut short.
  static int Decode(const unsigned char* bytes, std::size_t n, uint32_t* codePoint);
  static void GetXMLReferenceChar(XMLString* out, XMLChar c);
  static bool IsValidName(XMLString* text);
  static bool IsValidNameOrNmtoken(const XMLString* text, bool name);
  static bool IsXMLChar(uint32_t codePoint);
  static bool IsWhiteSpace(uint32_t codePoint) {
    return codePoint == 0x20 || codePoint == 0x09 || codePoint == 0x0A || codePoint == 0x0D;
  }
};

struct UnicodeUtils {
  static bool IsValidUnicodeBaseChar(uint32_t c);
  static bool IsValidUnicodeIdeographic(uint32_t c);
  static bool IsValidUnicodeLetter(uint32_t c);
  static bool IsValidUnicodeDigit(uint32_t c);
  static bool IsValidUnicodeCombiningChar(uint32_t c);
  static bool IsValidUnicodeExtender(uint32_t c);
  static bool IsValidUnicodeName(uint32_t c, bool first);
};

// Size of a string object of the string-object pool.
static_assert(sizeof(void*) != 8 || sizeof(XMLString) <= 32, "XMLString must fit a string-object pool entry");
