// The exported functions of the volume API.
#include <OSKOCOREAPI/OSKOVolumeAPI.h>

#include <OSKOCOREAPI/VolumeHandle.h>

OSKO_ERROR OSKOAPI_GetLastError() { return VolumeHandle::getLastError(); }
OSKO_ERROR OSKOAPI_GetLastErrorWithMessage(wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    return VolumeHandle::getLastErrorWithMessage(buffer, length, required);
}
void OSKOAPI_SetLastError(OSKO_ERROR code) { VolumeHandle::setLastErrorWithMessage(code); }
