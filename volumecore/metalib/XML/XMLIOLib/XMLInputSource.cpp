// Memory sources and descriptors of the XML parser.
#include "XMLInputSource.h"

#include <algorithm>

// Serves text held in memory as bytes behind a moving read position. A descriptor copies the text
// it is given, and a source is built either from a descriptor or directly over a caller's buffer.
// Reading advances the position, peeking leaves it, and seeking and appending adjust it. The
// source also owns the locator that a stream moves along with it.
XMLFileDescriptor::XMLFileDescriptor(XMLIOType kind, const XMLString* text, XMLCodeType code, bool entity)
    : kind_(kind),
      length_(text != nullptr ? text->GetLength() : 0),
      text_(new XMLString(text)),
      entity_(entity ? 1 : 0),
      internalEntity_(entity ? 1 : 0),
      code_(code) {}

XMLFileDescriptor::~XMLFileDescriptor() { delete text_; }

XMLInputSource::XMLInputSource(XMLFileDescriptor* descriptor)
    : kind_(descriptor->Kind()),
      descriptor_(descriptor),
      code_(descriptor->CodeType() == XMLCODE_NONE ? XMLCODE_UTF8 : descriptor->CodeType()),
      publicId_("ON_MEMORY", true),
      systemId_("ON_MEMORY", true) {
  // Other kinds keep length 0 and null data, so eof() is true from the start.
  if (kind_ == XMLIO_MEMORY) {
    text_ = new XMLString(descriptor->Text());
    data_ = text_->Data();
    length_ = text_->GetLength();
    open_ = 1;
  }
  locator_ = new LocatorImpl(&publicId_, &systemId_);
}

XMLInputSource::XMLInputSource(const char* buffer, int length, XMLCodeType code)
    : kind_(XMLIO_MEMORY),
      code_(code),
      publicId_("ON_MEMORY", true),
      systemId_("ON_MEMORY", true),
      open_(1) {
  // The bytes are not copied, so the buffer must outlive the source.
  if (buffer != nullptr && length > 0) {
    data_ = reinterpret_cast<const unsigned char*>(buffer);
    length_ = static_cast<uint32_t>(length);
  }
  locator_ = new LocatorImpl(&publicId_, &systemId_);
}

XMLInputSource::~XMLInputSource() {
  delete locator_;
  delete text_;
}

unsigned XMLInputSource::read(unsigned char* buffer, unsigned n) {
  const unsigned count = static_cast<unsigned>(std::min<std::size_t>(n, Remaining()));
  std::copy(Cursor(), Cursor() + count, buffer);
  position_ += count;
  return count;
}

int XMLInputSource::peek() { return eof() ? -1 : *Cursor(); }

// Packs the first byte highest, so "<?" with n = 2 gives 0x3C3F; n above 4 is cut to 4.
int64_t XMLInputSource::peek(unsigned n) {
  n = std::min(n, 4U);
  if (Remaining() < n || n == 0) {
    return -1;
  }
  int64_t value = 0;
  for (unsigned i = 0; i < n; ++i) {
    value = (value << 8) | Cursor()[i];
  }
  return value;
}

void XMLInputSource::seekg(int64_t offset, int direction) {
  int64_t base = 0;
  if (direction == 2) {
    base = static_cast<int64_t>(position_);
  } else if (direction == 3) {
    base = length_;
  }
  // With length 10 and direction 3, offset -4 gives 6 and offset 5 is held at 10.
  const int64_t target = std::clamp<int64_t>(base + offset, 0, length_);
  position_ = static_cast<uint64_t>(target);
}

void XMLInputSource::Append(const XMLString* text) {
  // A source over a caller's buffer has no text of its own, so nothing is appended to it.
  if (text == nullptr || text->IsEmpty() || text_ == nullptr) {
    return;
  }
  if (position_ > 10) {
    // Keep the last ten bytes behind the read position.
    const unsigned drop = static_cast<unsigned>(position_ - 10);
    // At position 25 of 40 bytes, 15 are dropped, leaving 25 bytes and position 10.
    text_->Set(text_->Data() + drop, static_cast<int>(text_->GetLength() - drop));
    position_ -= drop;
  }
  text_->Append(text);
  // The text's storage may have changed, so the cached pointer and length are taken again.
  data_ = text_->Data();
  length_ = text_->GetLength();
}
