// SDKException: text layout and code of the clip-volume core's exception.
#include <OSKOCOREAPI/SDKException.h>

#include <cstring>

#include <OSKOCOREAPI/xstring.h>

namespace OSKOCORE {

// Composes the exception text once, in format, for both constructors; wide messages are converted
// to narrow text first. The code is left out of the text and is available only through error().
SDKException::SDKException(const char* file, unsigned long line, const long& code, const std::wstring& message)
    : std::runtime_error(format(file, line, code, xercesc_x::w2c(message.c_str())))
    , m_error(code)
{
}

SDKException::SDKException(const char* file, unsigned long line, const long& code, const std::string& message)
    : std::runtime_error(format(file, line, code, message))
    , m_error(code)
{
}

SDKException::~SDKException() = default;

std::string SDKException::format(const char* file, unsigned long line, const long& /*code*/, const std::string& message)
{
    std::string text;
    if (!message.empty())
        text += " (" + message + ")";
    text += " @";
    if (file) {
        const char* slash = std::strrchr(file, '/');
        text += slash ? slash + 1 : file;
    }
    text += ":" + std::to_string(line);
    return text;
}

long SDKException::error() const
{
    return m_error;
}

} // namespace OSKOCORE
