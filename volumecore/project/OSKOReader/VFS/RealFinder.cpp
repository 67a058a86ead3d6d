// Reading real folders below the volume root without following links.
#include <VFS/Finder.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace VFS {

RealFinder::RealFinder() : m_dir(nullptr) {}

RealFinder::~RealFinder()
{
    if (m_dir)
        ::closedir(m_dir);
}

std::shared_ptr<RealFinder> RealFinder::findFirst(_OSKO_FIND_DATA*, std::shared_ptr<VFSNode>,
                                                  const std::vector<std::wstring>&, unsigned)
{
    throw VFSNotFound();
}

void RealFinder::find(_OSKO_FIND_DATA*)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("_dir is null"));
}

} // namespace VFS
} // namespace OSKOCORE
