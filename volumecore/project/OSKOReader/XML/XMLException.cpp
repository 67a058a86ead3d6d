// XMLException: message and place of a model failure.
#include <RVXML/XMLException.h>

#include <OSKOCOREAPI/xstring.h>

namespace OSKOCORE {
namespace RVXML {

// Carries a failure's message with the source file and line that raised it: the wide message goes
// through xercesc_x::w2c to the narrow constructor, so both forms fill the same members.
XMLException::XMLException(const char* file, unsigned long line, const std::wstring& message)
    : XMLException(file, line, xercesc_x::w2c(message.c_str()))
{
}

// A null file becomes empty text before m_file is built.
XMLException::XMLException(const char* file, unsigned long line, const std::string& message)
    : m_file(file ? file : "")
    , m_line(line)
    , m_message(message)
{
}

XMLException::~XMLException() = default;

const char* XMLException::what() const noexcept
{
    return m_message.c_str();
}

const char* XMLException::file() const
{
    return m_file.c_str();
}

unsigned long XMLException::line() const
{
    return m_line;
}

} // namespace RVXML
} // namespace OSKOCORE
