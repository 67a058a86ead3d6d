// VNTCallbackAppender: hands each log line to the installed callback.
#include <OSKOCOREAPI/LogFileManager.h>

#include <log4cxx/spi/loggingevent.h>

namespace OSKOLogger {

// Passes the text of each log4cxx event, with the shared callback this appender holds, to
// takeForCallback rather than calling the host from append.
IMPLEMENT_LOG4CXX_OBJECT(VNTCallbackAppender)

VNTCallbackAppender::VNTCallbackAppender() = default;

VNTCallbackAppender::VNTCallbackAppender(std::shared_ptr<InstalledCallback> callback)
    : m_callback(std::move(callback))
{
}

VNTCallbackAppender::~VNTCallbackAppender() = default;

void VNTCallbackAppender::close()
{
}

bool VNTCallbackAppender::requiresLayout() const
{
    return false;
}

void VNTCallbackAppender::append(const ::log4cxx::spi::LoggingEventPtr& event, ::log4cxx::helpers::Pool& /*pool*/)
{
    // The default constructor leaves m_callback null, and the std::function inside may be empty;
    // either way the line is dropped.
    if (!m_callback || !m_callback->callback)
        return;
    const std::string& message = event->getMessage();
    // Without a NUL, find gives npos and substr keeps the whole message; "ab\0cd" becomes "ab".
    takeForCallback(m_callback, message.substr(0, message.find('\0')));
}

} // namespace OSKOLogger
