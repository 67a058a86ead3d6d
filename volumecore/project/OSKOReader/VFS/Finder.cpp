// Directory searches: the search handle and the per-level search of the virtual tree.
#include <VFS/Finder.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace VFS {

VFSFinderIF::~VFSFinderIF() = default;

VFSFinder::VFSFinder(std::shared_ptr<VFSNode> directory, const std::vector<std::wstring>& criteria,
                     _OSKO_NAMING_MODE mode, unsigned tier)
    : m_directory(directory), m_criteria(criteria), m_mode(mode), m_tier(tier), m_currentIndex(0), m_lastCounter(0),
      m_refresh(true)
{
}

std::shared_ptr<VFSFinder> VFSFinder::create(std::shared_ptr<VFSNode> directory,
                                             const std::vector<std::wstring>& criteria, _OSKO_NAMING_MODE mode,
                                             unsigned tier)
{
    return std::make_shared<VFSFinder>(directory, criteria, mode, tier);
}

void VFSFinder::find(_OSKO_FIND_DATA*)
{
    throw VFSNotFound();
}

} // namespace VFS

namespace FSM {

Finder::Finder(std::shared_ptr<FileStructureManager> volume, _OSKO_NAMING_MODE mode) : m_mode(mode), m_volume(volume) {}

Finder::~Finder() = default;

std::shared_ptr<Finder> Finder::create(std::shared_ptr<FileStructureManager> volume, std::shared_ptr<VFS::VFSNode>,
                                       const std::wstring& pattern, _OSKO_NAMING_MODE mode)
{
    auto finder = std::make_shared<Finder>(volume, mode);
    finder->setCriteria(pattern);
    return finder;
}

void Finder::Find(_OSKO_FIND_DATA*)
{
    throw VFS::VFSNotFound();
}

void Finder::FindHoldingVolumeLock(_OSKO_FIND_DATA*)
{
    throw VFS::VFSNotFound();
}

void Finder::Close() {}

void Finder::setCriteria(const std::wstring&)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER, std::string("no search criteria"));
}

const std::vector<std::wstring>& Finder::criteria() const
{
    return m_criteria;
}

} // namespace FSM
} // namespace OSKOCORE
