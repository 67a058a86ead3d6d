// The reader API's last error: one code and message per thread, negative codes traced as debug lines
// of the logger; the translation of escaping exceptions into it; the copy of texts into callers' buffers.
#include "OSKOSDKFrame.h"

#include <cstdio>
#include <cwchar>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include <boost/thread/tss.hpp>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/xstring.h>

namespace OSKOCORE {
namespace {

using ErrorAPILastError = std::pair<OSKO_ERROR, std::wstring>;

// Made while the library loads; a thread's pair is deleted when the thread ends.
boost::thread_specific_ptr<ErrorAPILastError>& errorAPISlot()
{
    static boost::thread_specific_ptr<ErrorAPILastError> slot;
    return slot;
}

// The host's log callback, run after a call of the reader API returned, leaves the thread's last
// error as that call set it.
std::function<void()> saveErrorAPILastError()
{
    const ErrorAPILastError* error = errorAPISlot().get();
    if (!error)
        return [] { errorAPISlot().reset(); };
    return [kept = *error] { errorAPISlot().reset(new ErrorAPILastError(kept)); };
}

const bool errorAPILoaded = (errorAPISlot(), OSKOLogger::keepAcrossHandOver(saveErrorAPILastError), true);

// Exception texts are UTF-8 made by our own code, but a message taken over unchanged from a narrow
// source may hold any bytes: those are kept one byte per character rather than lost.
std::wstring errorAPIWiden(const char* text)
{
    try {
        return xercesc_x::c2w(text);
    } catch (...) {
        std::wstring wide;
        for (const char* p = text; *p; ++p)
            wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
        return wide;
    }
}

} // namespace

void copyResultText(const std::wstring& text, wchar_t* buffer, std::uint32_t length, std::uint32_t* required) noexcept
{
    if (required)
        *required = static_cast<std::uint32_t>(text.size() + 1);
    if (!buffer || length == 0)
        return;
    std::wcsncpy(buffer, text.c_str(), length - 1);
    buffer[length - 1] = L'\0';
}

void recordCurrentException() noexcept
{
    try {
        throw;
    } catch (const SDKException& e) {
        const long code = e.error();
        OSKO_SetLastErrorWithMessage(code == 0 ? OSKO_ERROR_INTERNAL : code, errorAPIWiden(e.what()).c_str());
    } catch (const std::invalid_argument& e) {
        OSKO_SetLastErrorWithMessage(OSKO_ERROR_INVALID_PARAMETER, errorAPIWiden(e.what()).c_str());
    } catch (const std::exception& e) {
        OSKO_SetLastErrorWithMessage(OSKO_ERROR_GENERAL, errorAPIWiden(e.what()).c_str());
    } catch (...) {
        OSKO_SetLastErrorWithMessage(-2, nullptr);
    }
}

} // namespace OSKOCORE

using namespace OSKOCORE;

extern "C" {

OSKO_ERROR OSKO_GetLastError()
{
    OSKOLogger::LibraryCall call;
    const ErrorAPILastError* error = errorAPISlot().get();
    return call.returns(error ? error->first : 0);
}

OSKO_ERROR OSKO_GetLastErrorWithMessage(wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    OSKOLogger::LibraryCall call;
    const ErrorAPILastError* error = errorAPISlot().get();
    static const std::wstring none;
    copyResultText(error ? error->second : none, buffer, length, required);
    return call.returns(error ? error->first : 0);
}

void OSKO_SetLastError(OSKO_ERROR code)
{
    OSKOLogger::LibraryCall call;
    OSKO_SetLastErrorWithMessage(code, nullptr);
    call.returns();
}

void OSKO_SetLastErrorWithMessage(OSKO_ERROR code, const wchar_t* message)
{
    OSKOLogger::LibraryCall call;
    try {
        boost::thread_specific_ptr<ErrorAPILastError>& slot = errorAPISlot();
        if (!slot.get())
            slot.reset(new ErrorAPILastError(0, std::wstring()));
        slot->first = code;
        slot->second = message ? message : L"";
        if (code >= 0)
            return call.returns();
        // A debug line of the logger, never the host's standard error.
        OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, L"" __FILE__, __FUNCTION__, __LINE__,
                             L"OSKO Error: %ls (%lld)", slot->second.c_str(), static_cast<long long>(code));
    } catch (...) {
        // Out of memory for the message: the code alone is kept when the pair exists.
        if (ErrorAPILastError* error = errorAPISlot().get())
            error->first = code;
    }
    call.returns();
}

} // extern "C"
