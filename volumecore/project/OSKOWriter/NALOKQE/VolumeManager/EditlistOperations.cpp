#include "VolumeManager/VolumeManagerImpl.h"

KQE_RESULT VolumeManagerImpl::rewriteEdlFile(const std::wstring&, std::shared_ptr<OEditList>, std::shared_ptr<NALOKQE::DataBuffer>, _OSKO_NAMING_MODE, _OSKO_UMID_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::renameEdlFile(const std::wstring&, const std::wstring&, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::deleteEdlFile(const std::wstring&, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::rewriteEdlFileImpl(std::shared_ptr<OEditList>, std::shared_ptr<NALOKQE::DataBuffer>, _OSKO_UMID_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::renameEdlFileImpl(const std::wstring&, const std::wstring&, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::deleteEdlFileImpl(const std::wstring&, _OSKO_NAMING_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::makeEditlistMasterMetadata(const std::wstring&, const Editlist::EditlistData&, Editlist::EditlistMasterMetadata&, _OSKO_UMID_MODE) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::addEditlistAlias(AliasStreamWriter*, const std::wstring&, const std::wstring&, const std::uint8_t*) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::renameToArbitraryEditlist(bool, const std::wstring&, const std::wstring&, const std::wstring&, EditListTableInfo&, NRTCreator&) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::renameFolderAndFlush(const std::wstring&, const std::wstring&, NRTCreator&) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::renameIndexEditlist(IndexStreamWriter*, const std::wstring&, const std::wstring&, Index::Editlist*) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::findEditlistData(IndexStreamWriter*, const std::wstring&, bool&, Index::Editlist*) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::delEditlistToIndex(IndexStreamWriter*, const std::wstring&, const std::wstring&, AliasStreamWriter*) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::deleteIndexEditlistID(IndexStreamWriter*, const std::wstring&) { return 0x87000001; }
