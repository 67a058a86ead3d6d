// Traced calls into the read-only view that pass values back through pointers.
#include "ReaderCalls.h"

#include <algorithm>
#include <climits>

#include "ApiLog.h"

namespace ReaderCalls {

namespace {

// The line after a call that passes back a text and the length it requires. The text is shown up
// to the buffer's length, never beyond.
void traceTextAndLength(const wchar_t* head, OSKO_BOOL result, const wchar_t* buffer, std::uint32_t length,
                        const std::uint32_t* required)
{
    const long r = static_cast<long>(result);
    // A precision is an int, so a length above INT_MAX is clamped: 0xFFFFFFFF would otherwise
    // usually turn into -1, and a negative precision counts as none given, which would let the
    // text run on to its terminator.
    const int precision = static_cast<int>(std::min<std::uint32_t>(length, INT_MAX));
    // Either pointer may be null independently of the other, hence four formats; a null one is
    // printed as NULL instead of being dereferenced.
    if (buffer && required)
        OSKOAPI_LOG_DEBUG(L"%ls=%ld (\"%.*ls\", %lu)\n", head, r, precision, buffer,
                          static_cast<unsigned long>(*required));
    else if (buffer)
        OSKOAPI_LOG_DEBUG(L"%ls=%ld (\"%.*ls\", NULL)\n", head, r, precision, buffer);
    else if (required)
        OSKOAPI_LOG_DEBUG(L"%ls=%ld (NULL, %lu)\n", head, r, static_cast<unsigned long>(*required));
    else
        OSKOAPI_LOG_DEBUG(L"%ls=%ld (NULL, NULL)\n", head, r);
}

} // namespace

OSKO_BOOL readFile(OSKO_HANDLE handle, void* buffer, std::uint32_t length, std::uint32_t* read)
{
    // Traced ahead of the call, so the arguments are logged even if the call does not come back.
    OSKOAPI_LOG_DEBUG(L"OSKO_ReadFile(%ld, %p, %lu, %p)\n", static_cast<long>(handle), buffer,
                      static_cast<unsigned long>(length), static_cast<void*>(read));
    const OSKO_BOOL result = OSKO_ReadFile(handle, buffer, length, read);
    // The count is read after the call whatever the result, so the trace of a failed read shows
    // what the count holds at that point.
    if (read)
        OSKOAPI_LOG_DEBUG(L"OSKO_ReadFile return=%ld (%lu)\n", static_cast<long>(result),
                          static_cast<unsigned long>(*read));
    else
        OSKOAPI_LOG_DEBUG(L"OSKO_ReadFile return=%ld (NULL)\n", static_cast<long>(result));
    return result;
}

// The arguments go on unchanged and the view's result comes back as it is; nothing here turns a
// failure into a last error.
OSKO_BOOL getVolumeLabel(OSKO_HANDLE volume, wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    OSKOAPI_LOG_DEBUG(L"OSKO_GetVolumeLabel(%ld, %p, %lu, %p)\n", static_cast<long>(volume),
                      static_cast<void*>(buffer), static_cast<unsigned long>(length), static_cast<void*>(required));
    const OSKO_BOOL result = OSKO_GetVolumeLabel(volume, buffer, length, required);
    // Has to follow the call, because it reads what was passed back through buffer and required.
    traceTextAndLength(L"OSKO_GetVolumeLabel return", result, buffer, length, required);
    return result;
}

OSKO_BOOL getClipId(OSKO_HANDLE file, wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    OSKOAPI_LOG_DEBUG(L"OSKO_GetClipId(%ld, %p, %lu, %p)\n", static_cast<long>(file), static_cast<void*>(buffer),
                      static_cast<unsigned long>(length), static_cast<void*>(required));
    const OSKO_BOOL result = OSKO_GetClipId(file, buffer, length, required);
    traceTextAndLength(L"OSKO_GetClipId retrun", result, buffer, length, required);
    return result;
}

} // namespace ReaderCalls
