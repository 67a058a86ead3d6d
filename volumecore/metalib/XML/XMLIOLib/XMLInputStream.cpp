// UTF-8 character streams, the token classifier, document states and the stream stack.
#include "XMLInputStream.h"

#include <cstring>

namespace {

// Turns the bytes of a source into characters, names, numbers and tokens while keeping line and
// column in step. GetNextToken classifies what comes next and consumes markup openers, so a
// scanner continues right behind them with the reading methods. The document state then judges
// that token, and may refuse it or turn it into character data. Reads go through consumeChar or
// consumeMarker, which move the source and the locator together. The stack holds nested streams,
// with the innermost on top.
bool isSpaceByte(unsigned char b) { return b == 0x20 || b == 0x09 || b == 0x0A || b == 0x0D; }

// Tests a single byte, so a null or empty set matches nothing.
bool inSet(const XMLString* set, unsigned char b) {
  return set != nullptr && set->GetLength() > 0 && std::memchr(set->Data(), b, set->GetLength()) != nullptr;
}

bool startsWith(const unsigned char* p, std::size_t n, const char* marker) {
  const std::size_t m = std::strlen(marker);
  return n >= m && std::memcmp(p, marker, m) == 0;
}

}  // namespace

// ---- document states ----

bool ScannerStateImpl::Update(XMLScanResult result) {
  // Other results leave the state as it is; the move to the epilog depends on the caller reporting
  // that the root element was closed.
  if (result == XMLSCAN_ROOT_CLOSED) {
    state_ = XMLSTATE_EPILOG;
  }
  return true;
}

bool ScannerStateImpl::Update(XMLToken* token) {
  const XMLToken t = *token;
  switch (state_) {
    case XMLSTATE_PROLOG:
      // End of input is not accepted here, so a document without a root element is refused.
      if (t == XMLTOK_DOCTYPE || t == XMLTOK_PI || t == XMLTOK_SPACE || t == XMLTOK_COMMENT) {
        return true;
      }
      // The first start tag opens the root element, and from then on the content rules apply.
      if (t == XMLTOK_STAG) {
        state_ = XMLSTATE_CONTENT;
        return true;
      }
      break;
    case XMLSTATE_CONTENT:
      if (t == XMLTOK_CDATA || t == XMLTOK_CHARDATA || t == XMLTOK_ENTITYREF || t == XMLTOK_ETAG ||
          t == XMLTOK_PI || t == XMLTOK_STAG || t == XMLTOK_COMMENT || t == XMLTOK_EOF) {
        return true;
      }
      // Inside the root element these are ordinary text, so the caller's token is rewritten to
      // character data.
      if (t == XMLTOK_GT || t == XMLTOK_PERCENT || t == XMLTOK_SPACE || t == XMLTOK_TEXT) {
        *token = XMLTOK_CHARDATA;
        return true;
      }
      break;
    case XMLSTATE_EPILOG:
      // A start tag is refused here, which rules out a second root element.
      if (t == XMLTOK_PI || t == XMLTOK_SPACE || t == XMLTOK_COMMENT || t == XMLTOK_EOF) {
        return true;
      }
      break;
    default:
      break;
  }
  // The error state has no case of its own above, so later tokens are refused too until SetState
  // is called.
  state_ = XMLSTATE_ERROR;
  return false;
}

// ---- streams ----

XMLInputStreamImpl::XMLInputStreamImpl(XMLInputSource* source)
    : amp_("amp", true),
      lt_("lt", true),
      gt_("gt", true),
      quot_("quot", true),
      apos_("apos", true),
      semicolon_(";", true),
      locator_(source->GetLocator()),
      code_(XMLCODE_UTF8),
      align_(XMLString::codetypeToAligntype(XMLCODE_UTF8)),
      source_(source) {}

// The locator belongs to the source and goes with it, so it is not deleted here.
XMLInputStreamImpl::~XMLInputStreamImpl() {
  delete entityName_;
  delete source_;
}

void XMLInputStreamImpl::EntityReference(XMLString* name) {
  if (entityName_ == nullptr) {
    entityName_ = new XMLString(name);
  } else {
    entityName_->Set(name);
  }
}

XMLScanResult XMLInputStreamImpl::SkipWhiteSpace() {
  long count = 0;
  return skipWhiteSpace(&count);
}

XMLInputStreamImpl::Mark XMLInputStreamImpl::SaveMark() const {
  return Mark{source_->Position(), locator_->getLineNumber(), locator_->getColumnNumber(), previous_};
}

// The previous character is restored with the position; otherwise a line feed read again after a
// carriage return could be counted as a second line.
void XMLInputStreamImpl::RestoreMark(const Mark& mark) {
  source_->seekg(static_cast<int64_t>(mark.position), 1);
  locator_->SetPosition(mark.line, mark.column);
  previous_ = mark.previous;
}

// Columns count characters, not bytes: a three-byte character adds one column. A carriage return
// starts a new line and a line feed directly after it adds none, so CR LF counts as one line end.
void XMLInputStreamImpl::consumeChar(std::size_t n, uint32_t codePoint) {
  source_->Advance(n);
  if (codePoint == 0x0D) {
    locator_->NewLine();
  } else if (codePoint == 0x0A) {
    if (previous_ != 0x0D) {
      locator_->NewLine();
    }
  } else {
    locator_->AddColumns(1);
  }
  previous_ = codePoint;
}

void XMLInputStreamImpl::consumeMarker(std::size_t n) {
  source_->Advance(n);
  locator_->AddColumns(static_cast<int>(n));
  // Forgets any earlier carriage return, so a line feed right after the marker counts as a new
  // line.
  previous_ = 0;
}

// With sense set, the character is reported but stays unread. The text is cleared first, so it is
// empty after any result other than XMLSCAN_OK.
XMLScanResult XMLUTF8Stream::readChar(XMLString* text, bool sense) {
  if (text != nullptr) {
    text->Clear();
  }
  if (source_->eof()) {
    return XMLSCAN_EOF;
  }
  const unsigned char* p = source_->Cursor();
  if (UTF8Utils::GetCharByte(*p) == 0) {
    return XMLSCAN_FAIL;
  }
  uint32_t c = 0;
  const int n = UTF8Utils::Decode(p, source_->Remaining(), &c);
  // A lead byte was accepted but no character could be decoded from the remaining bytes; this is
  // reported like the end of input.
  if (n == 0) {
    return XMLSCAN_EOF;
  }
  if (!UTF8Utils::IsXMLChar(c)) {
    return XMLSCAN_NOT_XML_CHAR;
  }
  if (text != nullptr) {
    text->Set(p, n);
  }
  if (!sense) {
    consumeChar(static_cast<std::size_t>(n), c);
  }
  return XMLSCAN_OK;
}

// Returns XMLSCAN_FAIL when no white space was there, which lets a caller require some. At end of
// input the count is left untouched.
XMLScanResult XMLUTF8Stream::skipWhiteSpace(long* count) {
  if (source_->eof()) {
    return XMLSCAN_EOF;
  }
  long skipped = 0;
  while (!source_->eof() && isSpaceByte(*source_->Cursor())) {
    consumeChar(1, *source_->Cursor());
    ++skipped;
  }
  if (count != nullptr) {
    *count = skipped;
  }
  return skipped > 0 ? XMLSCAN_OK : XMLSCAN_FAIL;
}

XMLScanResult XMLUTF8Stream::getNameAndNmtoken(XMLString* text, bool name) {
  text->Clear();
  if (source_->eof()) {
    return XMLSCAN_EOF;
  }
  const unsigned char* start = source_->Cursor();
  std::size_t taken = 0;
  bool first = true;
  while (!source_->eof()) {
    uint32_t c = 0;
    const int n = UTF8Utils::Decode(source_->Cursor(), source_->Remaining(), &c);
    // The stricter name-start rule applies to the first character, and only when a name is wanted;
    // a token such as "1a" passes as an Nmtoken. The character that ends the run stays unread.
    if (n == 0 || !UnicodeUtils::IsValidUnicodeName(c, first && name)) {
      break;
    }
    consumeChar(static_cast<std::size_t>(n), c);
    taken += static_cast<std::size_t>(n);
    first = false;
  }
  if (taken == 0) {
    return XMLSCAN_FAIL;
  }
  text->Append(start, static_cast<int>(taken));
  return XMLSCAN_OK;
}

// The delimiter is consumed but not stored: "ab-->c" with "-->" gives "ab" and leaves "c" next.
// Without a delimiter it reads until readChar stops it. If the delimiter is not found, the text
// keeps what was read so far and the result tells why reading ended.
XMLScanResult XMLUTF8Stream::GetUntil(XMLString* text, XMLString* delimiter) {
  text->Clear();
  const unsigned char* start = source_->Cursor();
  std::size_t taken = 0;
  XMLScanResult result = XMLSCAN_OK;
  for (;;) {
    if (delimiter != nullptr && delimiter->GetLength() > 0 && source_->Remaining() >= delimiter->GetLength() &&
        std::memcmp(source_->Cursor(), delimiter->Data(), delimiter->GetLength()) == 0) {
      text->Append(start, static_cast<int>(taken));
      // Goes byte by byte so that line ends inside the delimiter are followed as well.
      for (unsigned i = 0; i < delimiter->GetLength(); ++i) {
        consumeChar(1, delimiter->Data()[i]);
      }
      return XMLSCAN_OK;
    }
    const std::size_t before = source_->Remaining();
    result = readChar(nullptr, false);
    if (result != XMLSCAN_OK) {
      break;
    }
    taken += before - source_->Remaining();
  }
  text->Append(start, static_cast<int>(taken));
  return result;
}

// Appends to the text without clearing it, so portions can be collected over several calls. A stop
// character gives XMLSCAN_OK and a forbidden one XMLSCAN_FAIL, both left unread. Once entity
// resolving is disabled neither set is looked at, and the stream is read through to its end.
XMLScanResult XMLUTF8Stream::GetNextPortion(XMLString* text, XMLString* stops, XMLString* forbidden) {
  const unsigned char* start = source_->Cursor();
  std::size_t taken = 0;
  XMLScanResult result = XMLSCAN_EOF;
  while (!source_->eof()) {
    const unsigned char lead = *source_->Cursor();
    if (resolving()) {
      if (inSet(stops, lead)) {
        result = XMLSCAN_OK;
        break;
      }
      if (inSet(forbidden, lead)) {
        result = XMLSCAN_FAIL;
        break;
      }
    }
    const std::size_t before = source_->Remaining();
    result = readChar(nullptr, false);
    if (result != XMLSCAN_OK) {
      break;
    }
    taken += before - source_->Remaining();
    // Resets the result after a good character, so running out of input is reported as
    // XMLSCAN_EOF.
    result = XMLSCAN_EOF;
  }
  text->Append(start, static_cast<int>(taken));
  return result;
}

XMLScanResult XMLUTF8Stream::GetNextInteger(int* value) {
  long long v = 0;
  bool negative = false;
  bool digits = false;
  if (!source_->eof() && *source_->Cursor() == '-') {
    negative = true;
    consumeChar(1, '-');
  }
  while (!source_->eof() && *source_->Cursor() >= '0' && *source_->Cursor() <= '9') {
    // Once v has reached this limit, further digits are consumed but not added, which keeps v from
    // overflowing. A lone "-" is consumed too and gives value 0 with XMLSCAN_FAIL.
    if (v < 100000000000LL) {
      v = v * 10 + (*source_->Cursor() - '0');
    }
    consumeChar(1, *source_->Cursor());
    digits = true;
  }
  if (value != nullptr) {
    *value = static_cast<int>(negative ? -v : v);
  }
  return digits ? XMLSCAN_OK : XMLSCAN_FAIL;
}

XMLScanResult XMLUTF8Stream::GetNextHex(int* value) {
  unsigned long long v = 0;
  bool digits = false;
  while (!source_->eof()) {
    const unsigned char b = *source_->Cursor();
    int d = -1;
    if (b >= '0' && b <= '9') {
      d = b - '0';
    } else if (b >= 'a' && b <= 'f') {
      d = b - 'a' + 10;
    } else if (b >= 'A' && b <= 'F') {
      d = b - 'A' + 10;
    }
    if (d < 0) {
      break;
    }
    // The same kind of limit as for decimals. "1F" gives 1 * 16 + 15 = 31, and the first byte that
    // is not a hex digit stays unread.
    if (v < 0x100000000ULL) {
      v = v * 16 + static_cast<unsigned>(d);
    }
    consumeChar(1, b);
    digits = true;
  }
  if (value != nullptr) {
    *value = digits ? static_cast<int>(v) : 0;
  }
  return digits ? XMLSCAN_OK : XMLSCAN_FAIL;
}

// Appends, whereas the code point overload below replaces the text.
void XMLUTF8Stream::GetXMLReservedChar(XMLString* text, XMLChar c) { text->Append(c); }

void XMLUTF8Stream::GetXMLReferenceChar(XMLString* text, unsigned codePoint) {
  unsigned char bytes[6];
  if (codePoint < 128) {
    bytes[0] = static_cast<unsigned char>(codePoint);
    text->Set(bytes, 1);
    return;
  }
  const int n = UTF8Utils::UnicodeToUTF8Char(bytes, codePoint);
  text->Set(bytes, n);
}

void XMLUTF8Stream::GetXMLReferenceChar(XMLString* text, XMLChar c) { UTF8Utils::GetXMLReferenceChar(text, c); }

// Recognised markup openers and "&" are consumed; plain text, white space, ">" and "%" stay unread
// for the caller to take. With entity resolving disabled, "<", "&" and ">" are plain text.
XMLToken XMLUTF8Stream::GetNextToken() {
  if (source_->eof()) {
    return XMLTOK_EOF;
  }
  const unsigned char* p = source_->Cursor();
  const std::size_t n = source_->Remaining();
  switch (p[0]) {
    case '<': {
      if (!resolving()) {
        return XMLTOK_TEXT;
      }
      struct Marker {
        const char* text;
        XMLToken token;
      };
      // The first match wins, so "<![CDATA[" has to stand before its own prefix "<![".
      static const Marker kMarkers[] = {
          {"<!--", XMLTOK_COMMENT},     {"<![CDATA[", XMLTOK_CDATA}, {"<![", XMLTOK_CONDSECT},
          {"<!DOCTYPE", XMLTOK_DOCTYPE}, {"<!ATTLIST", XMLTOK_ATTLIST}, {"<!ELEMENT", XMLTOK_ELEMENT},
          {"<!ENTITY", XMLTOK_ENTITY},   {"<!NOTATION", XMLTOK_NOTATION}, {"</", XMLTOK_ETAG},
          {"<?", XMLTOK_PI},
      };
      for (const Marker& m : kMarkers) {
        if (startsWith(p, n, m.text)) {
          consumeMarker(std::strlen(m.text));
          return m.token;
        }
      }
      uint32_t c = 0;
      // Only the "<" is consumed, so GetName can read the element name next. A "<" before anything
      // else is left unread as text.
      if (n > 1 && UTF8Utils::Decode(p + 1, n - 1, &c) > 0 && UnicodeUtils::IsValidUnicodeName(c, true)) {
        consumeMarker(1);
        return XMLTOK_STAG;
      }
      return XMLTOK_TEXT;
    }
    case '&': {
      if (!resolving()) {
        return XMLTOK_TEXT;
      }
      std::size_t end = 1;
      // The longest predefined names have four letters, so a ";" beyond offset 5 cannot end one.
      // For "&amp;" the scan stops at offset 4 and three bytes are compared.
      while (end < n && end < 6 && p[end] != ';' && UnicodeUtils::IsValidUnicodeName(p[end], end == 1) && p[end] < 128) {
        ++end;
      }
      if (end < n && p[end] == ';') {
        const XMLString* names[] = {&amp_, &lt_, &gt_, &quot_, &apos_};
        for (const XMLString* name : names) {
          if (name->EqualsBytes(p + 1, static_cast<unsigned>(end - 1))) {
            // A predefined reference stays unread, including its "&".
            return XMLTOK_TEXT;
          }
        }
      }
      // Character references come this way as well: "#" is not a name character, so "&#60;" gives
      // XMLTOK_ENTITYREF with "#60;" left to read.
      consumeMarker(1);
      return XMLTOK_ENTITYREF;
    }
    case '>':
      return resolving() ? XMLTOK_GT : XMLTOK_TEXT;
    case ']': {
      if (startsWith(p, n, "]]>")) {
        consumeMarker(3);
        return XMLTOK_CONDEND;
      }
      std::size_t i = 1;
      while (i < n && isSpaceByte(p[i])) {
        ++i;
      }
      if (i < n && p[i] == '>') {
        // Consumed one by one because the white space before ">" may contain line ends.
        consumeChar(1, ']');
        while (!source_->eof() && isSpaceByte(*source_->Cursor())) {
          consumeChar(1, *source_->Cursor());
        }
        consumeChar(1, '>');
        return XMLTOK_SUBSETEND;
      }
      return XMLTOK_TEXT;
    }
    case '%':
      return XMLTOK_PERCENT;
    default:
      return isSpaceByte(p[0]) ? XMLTOK_SPACE : XMLTOK_TEXT;
  }
}

// ---- stack ----

InputStreamStack::~InputStreamStack() {
  // Pop hands over ownership, so each stream is deleted here, and its source with it.
  while (!IsEmpty()) {
    delete Pop();
  }
}

void InputStreamStack::Push(XMLInputStream* stream, const XMLFileDescriptor* descriptor) {
  auto* element = new Element();
  element->stream = stream;
  // The stack keeps its own copy, so the caller's descriptor may be deleted after the push.
  element->descriptor =
      new XMLFileDescriptor(descriptor->Kind(), descriptor->Text(), descriptor->CodeType(), descriptor->IsEntity());
  element->below = top_;
  top_ = element;
  ++depth_;
}

XMLInputStream* InputStreamStack::Pop() {
  if (top_ == nullptr) {
    return nullptr;
  }
  Element* element = top_;
  top_ = element->below;
  --depth_;
  XMLInputStream* stream = element->stream;
  delete element->descriptor;
  delete element;
  return stream;
}

XMLInputStream* InputStreamStack::Top() const { return top_ != nullptr ? top_->stream : nullptr; }

bool InputStreamStack::IsEntity() const { return top_ != nullptr && top_->descriptor->IsEntity(); }

// Searches the whole stack, not just the top, so an entity that leads back to itself through
// others is found. The match is on kind and text, so two entities with equal text count as the
// same.
bool InputStreamStack::IsOpen(const XMLFileDescriptor* descriptor) const {
  for (const Element* e = top_; e != nullptr; e = e->below) {
    if (e->descriptor->Kind() == descriptor->Kind() && descriptor->Text() != nullptr &&
        *e->descriptor->Text() == *descriptor->Text()) {
      return true;
    }
  }
  return false;
}
