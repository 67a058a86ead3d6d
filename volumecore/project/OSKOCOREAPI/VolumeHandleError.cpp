// The volume API's process-wide last error and its message table.
#include <OSKOCOREAPI/VolumeHandle.h>

const OSKOErrorItem error_item[129] = {};
OSKO_ERROR VolumeHandle::m_lastError = 0;
wchar_t VolumeHandle::m_lastErrorMessage[VolumeHandle::kMessageLength] = {};

const std::map<long, const wchar_t*>& VolumeHandle::errors()
{
    static const std::map<long, const wchar_t*> table;
    return table;
}
void VolumeHandle::setLastErrorWithMessage(long, const std::wstring&) {}
void VolumeHandle::setLastErrorWithMessage(long) {}
const wchar_t* VolumeHandle::getOskoErrorMessage(long) { return L""; }
OSKO_ERROR VolumeHandle::getLastError() { return m_lastError; }
OSKO_ERROR VolumeHandle::getLastErrorWithMessage(wchar_t*, std::uint32_t, std::uint32_t*) { return m_lastError; }
void VolumeHandle::clearOSKOLastError() {}
VolumeHandle::UserDataError::UserDataError(ClearOSKOLastErrorIf* target, Type type) : m_type(type), m_target(target) {}
VolumeHandle::UserDataError::~UserDataError() {}
void VolumeHandle::UserDataError::set(Type type) { m_type = type; }
