// XMLException: the failure of a value or an element of the read-only view's XML models. Managers
// and parsers turn it into an OSKOCORE::SDKException before it leaves them.
#pragma once

#include <exception>
#include <string>

namespace OSKOCORE {
namespace RVXML {

class XMLException : public std::exception {
public:
    // The wide message is converted to UTF-8.
    XMLException(const char* file, unsigned long line, const std::wstring& message);
    XMLException(const char* file, unsigned long line, const std::string& message);
    ~XMLException() override;

    const char* what() const noexcept override; // the message
    virtual const char* file() const;
    virtual unsigned long line() const;

private:
    std::string m_file;
    unsigned long m_line;
    std::string m_message;
};

} // namespace RVXML
} // namespace OSKOCORE

#define RVXML_THROW(message) throw ::OSKOCORE::RVXML::XMLException(__FILE__, __LINE__, message)
