#include "VolumeManager/VolumeManagerImpl.h"

KQE_RESULT VolumeManagerImpl::renameClipFile(const std::wstring&, const std::wstring&, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::deleteClipFile(const std::wstring&, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::lockClipFile(const std::wstring&, bool, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::renameComponentFile(const std::wstring&, const std::wstring&, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::deleteComponentFile(const std::wstring&, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::lockComponentFile(const std::wstring&, bool, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::updateReferer(IndexStreamWriter*, const std::wstring&, bool, std::wstring) { return 0x87000001; }
void VolumeManagerImpl::replaceID(const std::wstring&, const std::wstring&, wchar_t*) {}
