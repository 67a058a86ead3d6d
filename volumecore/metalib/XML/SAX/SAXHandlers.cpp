// The exceptions that carry the parser's error reports.
#include <metaxml/SAXHandlers.h>

// Error reports own their message: each construction or copy clones the text, so the destructor
// deletes only its own, while a parse error also captures its position once, at construction.
SAXException::SAXException(const XMLString* message) : message_(message != nullptr ? message->Clone() : nullptr) {}

SAXException::SAXException(const SAXException& other)
    : XMLMMObject(), message_(other.message_ != nullptr ? other.message_->Clone() : nullptr) {}

SAXException& SAXException::operator=(const SAXException& other) {
  if (this != &other) {
    // Cloning comes before the delete, so message_ still points to live text if exhausted work
    // memory leaves Clone through the recovery point.
    XMLString* copy = other.message_ != nullptr ? other.message_->Clone() : nullptr;
    delete message_;
    message_ = copy;
  }
  return *this;
}

SAXException::~SAXException() { delete message_; }

SAXParseException::SAXParseException(const XMLString* message, Locator* locator) : SAXException(message) {
  if (locator != nullptr) {
    column_ = static_cast<uint32_t>(locator->getColumnNumber());
    line_ = static_cast<uint32_t>(locator->getLineNumber());
    // The ids are borrowed, not cloned: copies share these pointers and no destructor here frees
    // them.
    publicId_ = locator->getPublicId();
    systemId_ = locator->getSystemId();
  }
}

SAXParseException::SAXParseException(const SAXParseException& other) = default;

SAXParseException& SAXParseException::operator=(const SAXParseException& other) {
  if (this != &other) {
    SAXException::operator=(other);
    column_ = other.column_;
    line_ = other.line_;
    publicId_ = other.publicId_;
    systemId_ = other.systemId_;
  }
  return *this;
}
