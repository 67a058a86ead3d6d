#include "VolumeManager/VolumeManagerImpl.h"

#include <NALOKQE/IndexFile.h>

VolumeManagerImpl::VolumeManagerImpl(const std::wstring& volumePath)
    : m_volumePath(volumePath), m_kestoPath(volumePath + L"/" + L"KESTO" + L"/"), m_clipPath(m_kestoPath + L"CLPR/"),
      m_editlistPath(m_kestoPath + L"EDTR/"), m_componentPath(m_kestoPath + L"CMPTR/")
{
}

VolumeManagerImpl::~VolumeManagerImpl() { IndexFile::clear(); }

KQE_RESULT VolumeManagerImpl::updateDiscInfo(IndexStreamWriter* /*index*/, DiscInfoStreamWriter* /*discInfo*/,
                                             const std::wstring& /*oldName*/, const std::wstring& /*newName*/,
                                             ClipNRTMetaStreamWriter* /*nrtMeta*/)
{
    return 0;
}

KQE_RESULT VolumeManagerImpl::rewriteClipNRTMetaFile(std::shared_ptr<OClip>, std::shared_ptr<NALOKQE::DataBuffer>) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::rewriteEdlNRTMetaFile(std::shared_ptr<OEditList>, std::shared_ptr<NALOKQE::DataBuffer>) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::rewriteDiscMetaFile(std::shared_ptr<OBase>, std::shared_ptr<NALOKQE::DataBuffer>) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::rewriteAliasFile(std::shared_ptr<OBase>, std::shared_ptr<NALOKQE::DataBuffer>) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::checkVolume() { return 0x87000006; }
KQE_RESULT VolumeManagerImpl::repairVolume(bool) { return 0x87000026; }
KQE_RESULT VolumeManagerImpl::getRecordableFrame(int*) { return 0x87000024; }
KQE_RESULT VolumeManagerImpl::getRecordableTime(const std::vector<K1UTILITY::UtilityTimeCalculateInfo>&, K1UTILITY::CalcBaseVideoFormat, long long, int&, long long&) { return 0x87000024; }
KQE_RESULT VolumeManagerImpl::markVolumeDirty(RvfsCtrlVolume*) { return 0; }
void VolumeManagerImpl::judgeRepairVolume(KQE_RESULT, const RvfsCtrlVolume*) {}
KQE_RESULT VolumeManagerImpl::repairOnFailure(KQE_RESULT result) { return result; }
void VolumeManagerImpl::updateDiscMetaVersionWithStatus(KQE_RESULT, std::shared_ptr<OBase>) {}
void VolumeManagerImpl::updateDiscMetaVersion(std::shared_ptr<OBase>) {}
KQE_RESULT VolumeManagerImpl::updateDiscMetaVersionImpl(std::shared_ptr<OBase>) { return 0; }
KQE_RESULT VolumeManagerImpl::updateProcess(std::shared_ptr<OBase>, int, int, std::shared_ptr<NALOKQE::DataBuffer>) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::rewriteClipNRTMetaFileImpl(std::shared_ptr<OClip>, std::shared_ptr<NALOKQE::DataBuffer>) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::rewriteEdlNRTMetaFileImpl(std::shared_ptr<OEditList>, std::shared_ptr<NALOKQE::DataBuffer>) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::rewriteDiscMetaFileImpl(std::shared_ptr<OBase>, std::shared_ptr<NALOKQE::DataBuffer>) { return 0x87000001; }
KQE_RESULT VolumeManagerImpl::rewriteAliasFileImpl(std::shared_ptr<OBase>, std::shared_ptr<NALOKQE::DataBuffer>) { return 0x87000001; }
