// XMLString: UTF-8 text in the work pool with the buffer rules of the string and buffer pools.
#include <metaxml/XMLString.h>

#include "xml_workmem.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps UTF-8 text as bytes in a pooled buffer, with a byte length and a character count beside
// it. Text comes in through assignBytes, which takes a new buffer, or through Append, which grows
// the old one by reserveBytes. Callers give positions in characters, and charOffset and byteChar
// turn them into byte offsets. The bytes carry no terminator until GetBufferPointer writes one. A
// buffer goes back to its pool with the capacity it was taken with, so data_ and capacity_ have to
// change together.
unsigned exactCapacity(unsigned length) { return (length + 6) & ~3U; }
// Leaves at least 125 spare bytes for later appends: 5 bytes of text get (5 + 128) & ~3 = 132.
unsigned looseCapacity(unsigned length) { return (length + 128) & ~3U; }
// Gives a multiple of 128 above needed, and at least doubles the old size so that repeated appends
// copy less often. With needed 300 and old 132 it is (300 + 128) & ~127 = 384.
unsigned grownCapacity(unsigned needed, unsigned old) {
  return (std::max(needed, 2 * old) + 128) & ~127U;
}

// All four bytes are below 0x80, so none can be part of a multibyte UTF-8 character and callers
// may test byte by byte.
bool isSpaceByte(unsigned char b) { return b == 0x20 || b == 0x09 || b == 0x0A || b == 0x0D; }

// PubidChar of XML 1.0: space, CR, LF, letters, digits and -'()+,./:=?;!*#@$_%
bool isPubidByte(unsigned char b) {
  // What isalnum says above 127 depends on the locale; the second test keeps the answer to ASCII.
  if (std::isalnum(b) != 0 && b < 128) {
    return true;
  }
  return b == 0x20 || b == 0x0D || b == 0x0A || std::strchr("-'()+,./:=?;!*#@$_%", b) != nullptr;
}

}  // namespace

void* XMLString::operator new(std::size_t size) { return xmlwork::GetStringObject(size); }

// The destructor has already given back the text buffer by now; this returns the object's own
// memory to the string pool.
void XMLString::operator delete(void* p) {
  if (p != nullptr) {
    xmlwork::ReleaseStringObject(p);
  }
}

XMLString::XMLString() = default;

// Null leaves the string empty. For "abc", exact takes 8 bytes and the loose form 128.
XMLString::XMLString(const char* text, bool exact) {
  if (text != nullptr) {
    init(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned>(std::strlen(text)), exact);
  }
}

// The text needs no terminator here; a length of zero or less leaves the string empty.
XMLString::XMLString(const char* text, int byteLength) {
  if (text != nullptr && byteLength > 0) {
    init(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned>(byteLength), false);
  }
}

// The code type is ignored: the bytes are stored as they come, without conversion.
XMLString::XMLString(const unsigned char* bytes, int byteLength, XMLCodeType) {
  if (bytes != nullptr && byteLength > 0) {
    init(bytes, static_cast<unsigned>(byteLength), false);
  }
}

// Copies the bytes into a buffer of its own with little spare room; an empty source takes no
// buffer.
XMLString::XMLString(const XMLString& other) : XMLMMObject() {
  if (other.length_ > 0) {
    assignBytes(other.data_, other.length_, exactCapacity(other.length_));
  }
}

XMLString::XMLString(const XMLString* other) {
  if (other != nullptr && other->length_ > 0) {
    assignBytes(other->data_, other->length_, exactCapacity(other->length_));
  }
}

XMLString::~XMLString() { releaseBuffer(); }

// Goes through Set, so a buffer that is already large enough is kept, unlike in the copy
// constructor.
XMLString& XMLString::operator=(const XMLString& other) {
  if (this != &other) {
    Set(other.data_, static_cast<int>(other.length_));
  }
  return *this;
}

// The old buffer is released before bytes is read, so bytes must not point into this string.
void XMLString::init(const unsigned char* bytes, unsigned byteLength, bool exact) {
  // Constructors come here too, so data_ has to be null before their bodies run.
  releaseBuffer();
  if (bytes == nullptr || byteLength == 0) {
    return;
  }
  assignBytes(bytes, byteLength, exact ? exactCapacity(byteLength) : looseCapacity(byteLength));
}

void XMLString::release_str() { releaseBuffer(); }

unsigned char* XMLString::mem_alloc(unsigned size) {
  return static_cast<unsigned char*>(xmlwork::GetBuffer(size));
}

// Needs capacity >= n. The source is read once more for the character count after the old buffer
// is gone, so it has to lie outside that buffer.
void XMLString::assignBytes(const unsigned char* bytes, unsigned n, unsigned capacity) {
  unsigned char* buffer = mem_alloc(capacity);
  std::memcpy(buffer, bytes, n);
  releaseBuffer();
  data_ = buffer;
  capacity_ = capacity;
  length_ = n;
  characters_ = UTF8Utils::GetCharLength(bytes, static_cast<int>(n));
}

// Resets all four fields, so a second call does nothing and the object can be filled again.
void XMLString::releaseBuffer() {
  if (data_ != nullptr) {
    xmlwork::ReleaseBuffer(data_, capacity_);
  }
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
  characters_ = 0;
}

// Keeps the text but may move it, so pointers taken from GetBufferPointer before a growth are no
// longer valid.
void XMLString::reserveBytes(unsigned needed) {
  if (needed <= capacity_) {
    return;
  }
  const unsigned capacity = grownCapacity(needed, capacity_);
  unsigned char* buffer = mem_alloc(capacity);
  // An empty string may have no buffer at all, so there is nothing to copy from.
  if (length_ > 0) {
    std::memcpy(buffer, data_, length_);
  }
  if (data_ != nullptr) {
    xmlwork::ReleaseBuffer(data_, capacity_);
  }
  data_ = buffer;
  capacity_ = capacity;
}

XMLString* XMLString::Clone() const { return new XMLString(*this); }

// Null or empty input gives the buffer back, while Set with the same input keeps it for reuse.
void XMLString::XMLStringCopy(const XMLString* other) {
  if (other == nullptr || other->length_ == 0) {
    releaseBuffer();
    return;
  }
  // Copying onto itself would release the buffer that assignBytes still has to read.
  if (other == this) {
    return;
  }
  assignBytes(other->data_, other->length_, exactCapacity(other->length_));
}

// Writes two zero bytes behind the text without counting them in length_, so the next Append
// overwrites them. An empty string gets a buffer here too. The pointer holds until the string
// grows, is reassigned or is destroyed.
unsigned char* XMLString::GetBufferPointer() {
  reserveBytes(length_ + 2);
  data_[length_] = 0;
  data_[length_ + 1] = 0;
  return data_;
}

void XMLString::Append(const unsigned char* bytes, int n) {
  if (bytes == nullptr || n <= 0) {
    return;
  }
  Append(bytes, n, UTF8Utils::GetCharLength(bytes, n));
}

// The character count is taken from the caller and added as it is, so it must match the bytes.
void XMLString::Append(const unsigned char* bytes, int n, unsigned characters) {
  if (bytes == nullptr || n <= 0) {
    return;
  }
  const unsigned count = static_cast<unsigned>(n);
  // The bytes may lie inside this string's own buffer.
  if (data_ != nullptr && bytes >= data_ && bytes < data_ + capacity_) {
    // reserveBytes could release the buffer that bytes points into, so the piece is copied out
    // first. The copy has its own buffer, so the nested call goes straight on to the append.
    XMLString copy(reinterpret_cast<const char*>(bytes), n);
    Append(copy.data_, n, characters);
    return;
  }
  // The 2 extra bytes let GetBufferPointer add its zeros without growing the buffer again.
  reserveBytes(length_ + count + 2);
  std::memcpy(data_ + length_, bytes, count);
  length_ += count;
  characters_ += characters;
}

void XMLString::Append(const char* text, int n) { Append(reinterpret_cast<const unsigned char*>(text), n); }

void XMLString::Append(const char* text) {
  if (text != nullptr) {
    Append(text, static_cast<int>(std::strlen(text)));
  }
}

// Passes on the stored count, which saves a recount. Appending a string to itself works through
// the copy made for overlapping input.
void XMLString::Append(const XMLString* other) {
  if (other != nullptr && other->length_ > 0) {
    Append(other->data_, static_cast<int>(other->length_), other->characters_);
  }
}

void XMLString::Append(XMLChar c) {
  if (c == XMLCHAR_NONE || c == XMLCHAR_NONE2 || c == 0) {
    return;
  }
  const unsigned char byte = static_cast<unsigned char>(c);
  Append(&byte, 1, 1);
}

// XMLCHAR_NONE, XMLCHAR_NONE2 and 0 leave the string empty, because Append drops them after the
// Clear.
void XMLString::Set(XMLChar c) {
  Clear();
  Append(c);
}

void XMLString::Set(const unsigned char* bytes, int n) {
  if (bytes == nullptr || n <= 0) {
    Clear();
    return;
  }
  // A piece of this string's own text is copied out before the old text is given up.
  if (data_ != nullptr && bytes >= data_ && bytes < data_ + capacity_) {
    XMLString copy(reinterpret_cast<const char*>(bytes), n);
    Set(copy.data_, n);
    return;
  }
  length_ = 0;
  characters_ = 0;
  Append(bytes, n);
}

void XMLString::Set(const char* text, int n) { Set(reinterpret_cast<const unsigned char*>(text), n); }

void XMLString::Set(const XMLString* other) {
  if (other == this) {
    return;
  }
  if (other == nullptr) {
    Clear();
    return;
  }
  Set(other->data_, static_cast<int>(other->length_));
}

// Keeps the buffer and its capacity for the next text; release_str is the call that gives them
// back.
void XMLString::Clear() {
  length_ = 0;
  characters_ = 0;
}

// Removes a byte, not a character, so the characters have to be counted again over what is left.
void XMLString::ChopLastByte() {
  if (length_ > 0) {
    --length_;
    characters_ = UTF8Utils::GetCharLength(data_, static_cast<int>(length_));
  }
}

unsigned XMLString::charOffset(unsigned characters) const { return byteChar(0, characters); }

// Walks count characters on from a byte position and returns the byte offset reached. In "aéb", é
// takes bytes 1 and 2, so byteChar(1, 1) is 3.
unsigned XMLString::byteChar(unsigned bytePosition, unsigned count) const {
  unsigned i = bytePosition;
  while (count > 0 && i < length_) {
    const int step = UTF8Utils::GetCharByte(data_[i]);
    // A step of 0 is taken as 1 so that the loop moves on over a byte that starts no character.
    i += step == 0 ? 1 : static_cast<unsigned>(step);
    --count;
  }
  // A character cut off at the end would step past the text, so the result is held to length_.
  return std::min(i, length_);
}

XMLString XMLString::operator[](unsigned i) const { return SubstringData(i, 1); }

// In "aébc", start 1 and count 2 give from = 1 and to = 4, which is "éb". A start at or past the
// end gives an empty string, and a count that is too large stops at the end.
XMLString XMLString::SubstringData(unsigned start, unsigned count) const {
  XMLString out;
  if (start >= characters_ || count == 0) {
    return out;
  }
  const unsigned from = charOffset(start);
  const unsigned to = byteChar(from, count);
  out.Set(data_ + from, static_cast<int>(to - from));
  return out;
}

// The caller owns the result and has to delete it; a range outside the text gives an empty string,
// not null.
XMLString* XMLString::SubstringPointer(unsigned start, unsigned count) const {
  XMLString* out = new XMLString();
  if (start < characters_ && count > 0) {
    const unsigned from = charOffset(start);
    const unsigned to = byteChar(from, count);
    out->Set(data_ + from, static_cast<int>(to - from));
  }
  return out;
}

// A position equal to the character count appends; a larger one changes nothing.
void XMLString::InsertData(unsigned position, const XMLString* text) {
  if (text == nullptr || text->length_ == 0 || position > characters_) {
    return;
  }
  const unsigned at = charOffset(position);
  // Head and tail are copied out first and this string is rewritten last, so text may be this very
  // string.
  XMLString tail(reinterpret_cast<const char*>(data_ + at), static_cast<int>(length_ - at));
  XMLString head(reinterpret_cast<const char*>(data_), static_cast<int>(at));
  head.Append(text);
  head.Append(&tail);
  Set(&head);
}

// At the end there is nothing to replace: the text is appended.
void XMLString::ReplaceData(unsigned position, unsigned count, const XMLString* text) {
  if (position > characters_ || count == 0) {
    return;
  }
  // With "abcde", position 1, count 2 and the text "X", the delete leaves "ade" and the insert
  // makes "aXde". The position stays valid because the delete removes nothing before it.
  DeleteData(position, count);
  InsertData(position, text);
}

void XMLString::DeleteData(unsigned position, unsigned count) {
  if (position >= characters_ || count == 0) {
    return;
  }
  const unsigned from = charOffset(position);
  const unsigned to = byteChar(from, count);
  // Source and target overlap, which memmove allows and memcpy does not.
  std::memmove(data_ + from, data_ + to, length_ - to);
  length_ -= to - from;
  characters_ = UTF8Utils::GetCharLength(data_, static_cast<int>(length_));
}

// The test for n == 0 keeps memcmp away from a null data_ of an empty string.
bool XMLString::EqualsBytes(const unsigned char* bytes, unsigned n) const {
  return n == length_ && (n == 0 || std::memcmp(data_, bytes, n) == 0);
}

// Byte lengths must agree even when case is ignored, so letters whose two cases differ in size do
// not match.
bool XMLString::equals(const XMLString* other, bool ignoreCase) const {
  if (other == nullptr || other->length_ != length_) {
    return false;
  }
  if (!ignoreCase) {
    return EqualsBytes(other->data_, other->length_);
  }
  unsigned i = 0;
  while (i < length_) {
    if (std::toupper(data_[i]) != std::toupper(other->data_[i])) {
      return false;
    }
    const int step = UTF8Utils::GetCharByte(data_[i]);
    const unsigned n = step == 0 ? 1 : static_cast<unsigned>(step);
    // Case is folded on the first byte of a character; the bytes that follow must be identical.
    for (unsigned k = 1; k < n && i + k < length_; ++k) {
      if (data_[i + k] != other->data_[i + k]) {
        return false;
      }
    }
    i += n;
  }
  return true;
}

bool XMLString::EqualsIgnoreCase(const XMLString* other) const { return equals(other, true); }
bool XMLString::operator==(const XMLString& other) const { return EqualsBytes(other.data_, other.length_); }
bool XMLString::operator!=(const XMLString& other) const { return !(*this == other); }

bool XMLString::operator==(const char* text) const {
  return text != nullptr &&
         EqualsBytes(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned>(std::strlen(text)));
}

// With null text both == and != are false, so this is not a plain negation.
bool XMLString::operator!=(const char* text) const { return text != nullptr && !(*this == text); }

bool XMLString::operator==(XMLChar c) const {
  return characters_ == 1 && length_ > 0 && data_[0] == static_cast<unsigned char>(c);
}

bool XMLString::operator!=(XMLChar c) const { return !(*this == c); }

// The caller owns the new string. Bytes from 128 up are left alone, so multibyte characters stay
// whole and both lengths stay right.
XMLString* XMLString::ToUpperCase() const {
  XMLString* out = Clone();
  for (unsigned i = 0; i < out->length_; ++i) {
    if (out->data_[i] < 128) {
      out->data_[i] = static_cast<unsigned char>(std::toupper(out->data_[i]));
    }
  }
  return out;
}

XMLString* XMLString::ToLowerCase() const {
  XMLString* out = Clone();
  for (unsigned i = 0; i < out->length_; ++i) {
    if (out->data_[i] < 128) {
      out->data_[i] = static_cast<unsigned char>(std::tolower(out->data_[i]));
    }
  }
  return out;
}

bool XMLString::IsWhiteSpace() const {
  // all_of would be true for an empty range, so empty text is ruled out first.
  if (length_ == 0) {
    return false;
  }
  return std::all_of(data_, data_ + length_, isSpaceByte);
}

// Takes and returns character positions while comparing bytes, so i and position advance together.
// Looking for "b" in "aéb" moves i over 0, 1, 3 and position over 0, 1, 2, and returns 2. An empty
// text is not found.
int XMLString::IndexOf(const XMLString* text, int from) const {
  if (text == nullptr || text->length_ == 0 || text->length_ > length_) {
    return -1;
  }
  // A start past the end is held to length_, so the loop does not run and the result is -1.
  const unsigned start = charOffset(from < 0 ? 0U : static_cast<unsigned>(from));
  int position = from < 0 ? 0 : from;
  for (unsigned i = start; i + text->length_ <= length_;) {
    if (std::memcmp(data_ + i, text->data_, text->length_) == 0) {
      return position;
    }
    const int step = UTF8Utils::GetCharByte(data_[i]);
    i += step == 0 ? 1 : static_cast<unsigned>(step);
    ++position;
  }
  return -1;
}

int XMLString::IndexOf(const char* text, int from) const {
  if (text == nullptr) {
    return -1;
  }
  const XMLString needle(text, false);
  return IndexOf(&needle, from);
}

int XMLString::whiteSpaceIndex() const {
  int position = 0;
  for (unsigned i = 0; i < length_;) {
    if (isSpaceByte(data_[i])) {
      return position;
    }
    const int step = UTF8Utils::GetCharByte(data_[i]);
    i += step == 0 ? 1 : static_cast<unsigned>(step);
    ++position;
  }
  return -1;
}

// Counts the separators first, then cuts with the same searches, so both passes must advance
// alike. "a,,b" at "," gives "a", "" and "b". A null or empty separator gives one piece with the
// whole text. The caller owns the array and each string in it.
XMLString** XMLString::Split(const XMLString* separator, int* count) const {
  int pieces = 1;
  if (separator != nullptr && separator->length_ > 0) {
    for (int at = IndexOf(separator, 0); at >= 0; at = IndexOf(separator, at + static_cast<int>(separator->characters_))) {
      ++pieces;
    }
  }
  XMLString** out = new XMLString*[static_cast<std::size_t>(pieces)];
  int from = 0;
  for (int i = 0; i < pieces; ++i) {
    // The last piece has no separator behind it and runs to the end of the text.
    const int at = i + 1 < pieces ? IndexOf(separator, from) : static_cast<int>(characters_);
    out[i] = SubstringPointer(static_cast<unsigned>(from), static_cast<unsigned>(at - from));
    if (separator != nullptr) {
      from = at + static_cast<int>(separator->characters_);
    }
  }
  if (count != nullptr) {
    *count = pieces;
  }
  return out;
}

// Cuts the text before the first space off the front and returns it; the caller owns it. The
// whitespace behind it goes too, so "abc  def" returns "abc" and leaves "def".
XMLString* XMLString::cutName() {
  unsigned end = 0;
  while (end < length_ && data_[end] != 0x20) {
    ++end;
  }
  XMLString* name = new XMLString();
  name->Set(data_, static_cast<int>(end));
  unsigned rest = end;
  while (rest < length_ && isSpaceByte(data_[rest])) {
    ++rest;
  }
  std::memmove(data_, data_ + rest, length_ - rest);
  length_ -= rest;
  characters_ = UTF8Utils::GetCharLength(data_, static_cast<int>(length_));
  return name;
}

// Decodes and tests the first character; what follows it is not looked at.
bool XMLString::IsValidDigit() const {
  uint32_t c = 0;
  return length_ > 0 && UTF8Utils::Decode(data_, length_, &c) > 0 && UnicodeUtils::IsValidUnicodeDigit(c);
}

bool XMLString::IsValidName() const { return UTF8Utils::IsValidNameOrNmtoken(this, true); }

bool XMLString::isValidNameOrNmtoken(bool name) const { return UTF8Utils::IsValidNameOrNmtoken(this, name); }

// An NCName is a Name without a colon. The length test keeps memchr away from a null data_.
bool XMLString::IsValidNCName() const {
  return IsValidName() && (length_ == 0 || std::memchr(data_, ':', length_) == nullptr);
}

bool XMLString::IsValidQName() const {
  if (length_ == 0) {
    return false;
  }
  const auto* colon = static_cast<const unsigned char*>(std::memchr(data_, ':', length_));
  if (colon == nullptr) {
    return IsValidNCName();
  }
  const unsigned at = static_cast<unsigned>(colon - data_);
  // A colon at either end leaves the prefix or the local part empty, as in ":a" or "a:".
  if (at == 0 || at + 1 >= length_) {
    return false;
  }
  XMLString prefix(reinterpret_cast<const char*>(data_), static_cast<int>(at));
  XMLString local(reinterpret_cast<const char*>(data_ + at + 1), static_cast<int>(length_ - at - 1));
  // The split is at the first colon, so "a:b:c" fails here because its local part "b:c" still
  // holds one.
  return prefix.IsValidNCName() && local.IsValidNCName();
}

// Whitespace may stand before, between and after the names, but at least one name is needed: blank
// text gives false.
bool XMLString::AreValidNames() const {
  unsigned i = 0;
  bool any = false;
  while (i < length_) {
    while (i < length_ && isSpaceByte(data_[i])) {
      ++i;
    }
    const unsigned start = i;
    while (i < length_ && !isSpaceByte(data_[i])) {
      ++i;
    }
    if (i > start) {
      XMLString name(reinterpret_cast<const char*>(data_ + start), static_cast<int>(i - start));
      if (!name.IsValidName()) {
        return false;
      }
      any = true;
    }
  }
  return any;
}

bool XMLString::IsValidPITarget() const {
  if (length_ == 0 || !IsValidName()) {
    return false;
  }
  // The target xml is reserved in any mix of case, but only as the whole name, so "xml-stylesheet"
  // passes.
  return !(length_ == 3 && std::tolower(data_[0]) == 'x' && std::tolower(data_[1]) == 'm' &&
           std::tolower(data_[2]) == 'l');
}

bool XMLString::IsValidPubidChar() const { return std::all_of(data_, data_ + length_, isPubidByte); }

// atoi needs a terminator, and writing one changes the buffer, so this const method works on a
// copy. Text without a leading number gives 0.
int XMLString::AtoI() const {
  XMLString copy(*this);
  return std::atoi(reinterpret_cast<const char*>(copy.GetBufferPointer()));
}

double XMLString::AtoF() const {
  XMLString copy(*this);
  return std::atof(reinterpret_cast<const char*>(copy.GetBufferPointer()));
}

const char* XMLString::CodetypeToStr(XMLCodeType) { return "UTF-8"; }

// The letters match in either case, so "utf-8" is accepted; other text gives XMLCODE_NONE.
XMLCodeType XMLString::StrToCodetype() const {
  if (length_ == 5 && std::toupper(data_[0]) == 'U' && std::toupper(data_[1]) == 'T' &&
      std::toupper(data_[2]) == 'F' && data_[3] == '-' && data_[4] == '8') {
    return XMLCODE_UTF8;
  }
  return XMLCODE_NONE;
}

// Relies on the numeric values of XMLCodeType: 3 to 6 give 2, 7 to 10 give 4 and the rest 1, so
// renumbering the enum changes the result.
int XMLString::codetypeToAligntype(XMLCodeType code) {
  if (code >= 3 && code <= 6) {
    return 2;
  }
  if (code >= 7 && code <= 10) {
    return 4;
  }
  return 1;
}
