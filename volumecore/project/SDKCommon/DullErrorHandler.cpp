// Parse errors as exceptions.
#include <OSKOCOREAPI/DullErrorHandler.h>

#include <xercesc/sax/SAXParseException.hpp>

namespace xercesc_x {

DullErrorHandler::~DullErrorHandler() = default;

// Warnings are dropped, so the parse goes on.
void DullErrorHandler::warning(const xercesc::SAXParseException&)
{
}

// Throws a copy of the parser's exception, so a recoverable error stops the parse just as a fatal
// one does.
void DullErrorHandler::error(const xercesc::SAXParseException& exception)
{
    throw xercesc::SAXParseException(exception);
}

void DullErrorHandler::fatalError(const xercesc::SAXParseException& exception)
{
    throw xercesc::SAXParseException(exception);
}

void DullErrorHandler::resetErrors()
{
}

} // namespace xercesc_x
