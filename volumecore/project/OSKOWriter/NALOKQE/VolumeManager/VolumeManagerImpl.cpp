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
