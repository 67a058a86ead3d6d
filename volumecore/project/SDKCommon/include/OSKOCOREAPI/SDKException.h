// SDKException: the clip-volume core's single exception, a text naming the failure and its place
// in the source, and an OSKO_ERROR_* code.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace OSKOCORE {

class SDKException : public std::runtime_error {
public:
    // The wide message is converted to UTF-8; the text is format() of the arguments.
    SDKException(const char* file, unsigned long line, const long& code, const std::wstring& message);
    // A narrow (UTF-8) message, taken unchanged.
    SDKException(const char* file, unsigned long line, const long& code, const std::string& message);
    ~SDKException() override;

    // " (message) @base:line"; without the parentheses when the message is empty. The base name is
    // the text after the last '/' of the file (all of it without one, nothing for a null file).
    // The code does not appear in the text.
    static std::string format(const char* file, unsigned long line, const long& code, const std::string& message);

    virtual long error() const;

private:
    long m_error;
};

// Throws SDKException(file, line, code, message) unless the condition holds. The message is a
// narrow or wide character array, in practice a string literal.
template <typename Char, std::size_t N>
void assertionCheck(const char* file, unsigned long line, const bool& condition, long code, const Char (&message)[N])
{
    if (condition)
        return;
    throw SDKException(file, line, code, std::basic_string<Char>(message));
}

} // namespace OSKOCORE
