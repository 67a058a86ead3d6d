// Reader API: the version text, the clip id of an open file, and the SDK mode (not offered).
#include "OSKOSDKFrame.h"

#include <OSKOCOREAPI/GenericReaderWriter.h>
#include <OSKOCOREAPI/OSKOVersion.h>

namespace OSKOCORE {

// The last error of the SDK-mode functions.
constexpr OSKO_ERROR kMiscAPINotImplemented = -9999;

// A null buffer is accepted with length 0, which makes the call a size query through required. The
// table must not be null, though the version text does not come from it.
OSKO_BOOL _OSKO_GetVersion(object_map* table, wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    return guarded(OSKO_FALSE, [&] {
        assertionCheck(__FILE__, __LINE__, buffer || length == 0, OSKO_ERROR_INVALID_PARAMETER, "null versionInfoBuffer");
        assertionCheck(__FILE__, __LINE__, table != nullptr, OSKO_ERROR_INVALID_PARAMETER, "null object map");
        copyResultText(VERSION::VersionIdentifier, buffer, length, required);
        return OSKO_TRUE;
    });
}

// Fails without reading or writing through the pointer. It needs no guard, since the last-error
// setter catches its own exceptions; the thread is left with -9999 and an empty text.
OSKO_BOOL _OSKO_GetSdkMode(void*)
{
    OSKO_SetLastError(kMiscAPINotImplemented);
    return OSKO_FALSE;
}

OSKO_BOOL _OSKO_SetSdkMode(void*)
{
    OSKO_SetLastError(kMiscAPINotImplemented);
    return OSKO_FALSE;
}

// Takes the handle of an open file; a volume's handle fails the cast with -4.
OSKO_BOOL _OSKO_GetClipId(object_map* table, OSKO_HANDLE file, wchar_t* buffer, std::uint32_t length,
                          std::uint32_t* required)
{
    return guarded(OSKO_FALSE, [&] {
        assertionCheck(__FILE__, __LINE__, buffer || length == 0, OSKO_ERROR_INVALID_PARAMETER, "null clipid buffer");
        assertionCheck(__FILE__, __LINE__, table != nullptr, OSKO_ERROR_INVALID_PARAMETER, "null object map");
        assertionCheck(__FILE__, __LINE__, file != -1, OSKO_ERROR_INVALID_PARAMETER, "invalid handle");
        const auto reader = cast<GenericReaderWriter>(table->find(file), "invalid reader writer", __FILE__, __LINE__);
        // A clip id longer than the buffer is cut and still returns OSKO_TRUE; only *required, the
        // full length plus 1, shows it.
        copyResultText(reader->GetClipId(), buffer, length, required);
        return OSKO_TRUE;
    });
}

} // namespace OSKOCORE
