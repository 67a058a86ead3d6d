// The exported functions of the volume API: each writes a trace line on entry and on return around
// the VolumeHandle operation it forwards to, and returns that operation's result unchanged.
#include <OSKOCOREAPI/OSKOVolumeAPI.h>

#include <algorithm>
#include <climits>

#include <OSKOCOREAPI/VolumeHandle.h>

#include "ApiLog.h"

namespace {

// The precision with which a caller's buffer of length characters is printed.
int volumeAPIPrecision(std::uint32_t length)
{
    return static_cast<int>(std::min<std::uint32_t>(length, INT_MAX));
}

} // namespace

OSKO_ERROR OSKOAPI_GetLastError()
{
    static const char identity[] = "OSKO_ERROR OSKOAPI_GetLastError()";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastError(void)\n");
    const OSKO_ERROR result = VolumeHandle::getLastError();
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastError return=%ld\n", static_cast<long>(result));
    return result;
}

OSKO_ERROR OSKOAPI_GetLastErrorWithMessage(wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    static const char identity[] = "OSKO_ERROR OSKOAPI_GetLastErrorWithMessage(wchar_t *, uint32_t, uint32_t *)";
    OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastErrorWithMessage(%p %lu %p)\n", static_cast<void*>(buffer),
                      static_cast<unsigned long>(length), static_cast<void*>(required));
    const OSKO_ERROR result = VolumeHandle::getLastErrorWithMessage(buffer, length, required);
    const long code = static_cast<long>(result);
    if (buffer && required) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastErrorWithMessage return=%ld (\"%.*ls\", %lu)\n", code,
                          volumeAPIPrecision(length), buffer, static_cast<unsigned long>(*required));
    } else if (buffer) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastErrorWithMessage return=%ld (\"%.*ls\", NULL)\n", code,
                          volumeAPIPrecision(length), buffer);
    } else if (required) {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastErrorWithMessage return=%ld (NULL, %lu)\n", code,
                          static_cast<unsigned long>(*required));
    } else {
        OSKOAPI_LOG_TRACE(identity, L"OSKOAPI_GetLastErrorWithMessage return=%ld (NULL, NULL)\n", code);
    }
    return result;
}

void OSKOAPI_SetLastError(OSKO_ERROR code)
{
    OSKOAPI_LOG_TRACE("void OSKOAPI_SetLastError(OSKO_ERROR)", L"OSKOAPI_SetLastError(%ld)\n", static_cast<long>(code));
    VolumeHandle::setLastErrorWithMessage(code);
}
