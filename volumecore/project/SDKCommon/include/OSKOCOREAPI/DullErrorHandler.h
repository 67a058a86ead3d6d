// DullErrorHandler: parse errors become exceptions, so that a parse stops at the first error.
#pragma once

#include <xercesc/sax/ErrorHandler.hpp>

namespace xercesc_x {

class DullErrorHandler : public xercesc::ErrorHandler {
public:
    ~DullErrorHandler() override;
    void warning(const xercesc::SAXParseException& exception) override;    // ignored
    void error(const xercesc::SAXParseException& exception) override;      // throws a copy
    void fatalError(const xercesc::SAXParseException& exception) override; // throws a copy
    void resetErrors() override;
};

} // namespace xercesc_x
