// Callback wrapper.
#include "messages/VantrelCallBack.h"

#include "messages/ApiErrorCodes.h"

namespace tamo {
namespace vantrel {

// Forwards messages, log lines and progress to the caller's callback and remembers a false return
// as a request to stop. That sets cancelled, which the throwing variants turn into
// CancelCheckException after the call, while the others leave it for a later throwIfCancelled.
// setFileName clears the flag, so it belongs before a file's first report.
void VantrelCallBack::setFileName(const std::string& path)
{
    fileName = path;
    cancelled = false;
}

void VantrelCallBack::report(CheckResult::Enum level, const util::uuid& code, const std::string& text)
{
    // After a stop the cancellation notice still gets through; other codes change neither
    // reportedMessages nor worstLevel.
    if (cancelled && code != E_API_CHECK_CANCELLED)
        return;
    // The text is already translated, so the key depends on the language.
    if (reportedMessages.emplace(level, text).second && callback != nullptr) {
        if (!callback->checkMessage(fileName.c_str(), level, code, text.c_str()))
            cancelled = true;
    }
    // Runs for repeated texts too; lower values rank as worse.
    if (level < worstLevel)
        worstLevel = level;
}

void VantrelCallBack::throwIfCancelled() const
{
    if (cancelled)
        throw CancelCheckException();
}

void VantrelCallBack::checkMessage(CheckResult::Enum level, const util::uuid& code, const std::string& text)
{
    report(level, code, text);
    throwIfCancelled();
}

void VantrelCallBack::checkMessageNoThrow(CheckResult::Enum level, const util::uuid& code,
                                         const std::string& text) noexcept
{
    // Swallows what the callback throws, since an exception leaving a noexcept function ends the
    // program.
    try {
        report(level, code, text);
    } catch (...) {
    }
}

void VantrelCallBack::detailedLogMessage(const std::string& line)
{
    detailedLogMessageNoCancel(line);
    throwIfCancelled();
}

void VantrelCallBack::detailedLogMessageNoThrow(const std::string& line) noexcept
{
    try {
        detailedLogMessageNoCancel(line);
    } catch (...) {
    }
}

void VantrelCallBack::detailedLogMessageNoCancel(const std::string& line)
{
    if (callback != nullptr && !callback->detailedLogMessage(fileName.c_str(), line.c_str()))
        cancelled = true;
}

void VantrelCallBack::checkProgress(long long progress, long long total)
{
    checkProgressNoCancel(progress, total);
    throwIfCancelled();
}

void VantrelCallBack::checkProgressNoCancel(long long progress, long long total)
{
    if (callback != nullptr && !callback->checkProgress(fileName.c_str(), progress, total))
        cancelled = true;
}

} // namespace vantrel
} // namespace tamo
