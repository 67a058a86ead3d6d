// Volume-wide access to a mounted disc volume.
#include "AnnulusFileIO/RVFSVolume.h"

#include <OSKOCOREAPI/RealReaderWriter.h>

#include "CommonLog.h"

namespace AnnulusFileIO {

RVFSVolume::RVFSVolume() = default;

RVFSVolume::~RVFSVolume()
{
    if (m_closeOnDestruction)
        m_volumePath.clear();
}

bool RVFSVolume::openVolume(const char* path)
{
    setVolumePath(path);
    return true;
}

void RVFSVolume::setVolumePath(const char* path)
{
    const std::string root = OSKOCORE::RealReaderWriterRR::path2volume(path ? path : "");
    KQE_LOG_DEBUG(L"path2volume volume_name=%hs -> root=%hs\n", path ? path : "", root.c_str());
    if (root.empty()) {
        KQE_LOG_INFO(L"ERROR: RVFSVolume::setVolumePath : path2volume error\n");
        return;
    }
    m_volumePath = root;
}

bool RVFSVolume::closeVolume()
{
    if (m_closeOnDestruction)
        m_volumePath.clear();
    return true;
}

} // namespace AnnulusFileIO
