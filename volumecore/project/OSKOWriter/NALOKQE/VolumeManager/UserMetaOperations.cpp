#include "VolumeManager/VolumeManagerImpl.h"

KQE_RESULT VolumeManagerImpl::rewriteUserMetaFile(const std::wstring&, std::shared_ptr<OUserMeta>, std::shared_ptr<NALOKQE::DataBuffer>, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::deleteUserMetaFile(const std::wstring&, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::setVolumeLabel(const std::wstring&) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::rewriteUserMetaFileImpl(const std::wstring&, std::shared_ptr<OUserMeta>, std::shared_ptr<NALOKQE::DataBuffer>) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::deleteUserMetaFileImpl(const std::wstring&, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::setVolumeLabelImpl(const std::wstring&) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::checkKestoFile(const Volume_Param&, std::string&) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::getNrtFilePaths(std::vector<std::wstring>&) { return 0x87000001; }
