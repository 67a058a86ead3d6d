// Directory searches: the search handle and the per-level search of the virtual tree.
#include <VFS/Finder.h>

#include <algorithm>
#include <mutex>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Volume/FileStructureManager.h>

namespace OSKOCORE {
namespace VFS {

namespace {

constexpr std::size_t kFinderMaxName = 63; // the record's name field less its terminator

// The node's find data with its name in the search's naming mode. The UserData folder is read anew
// each time it is reported; clip and Sub MXF files get their find data on first listing.
void copyFindData(_OSKO_FIND_DATA* fd, const std::shared_ptr<VFSNode>& node, _OSKO_NAMING_MODE mode)
{
    if (node->getFileType() == VFS_FILE_TYPE_USERDATA_DIRECTORY)
        node->clearFindData();
    if (!node->getFindData())
        node->updateFindData();
    const auto data = node->getFindData();
    assertionCheck(__FILE__, __LINE__, data != nullptr, OSKO_ERROR_INTERNAL, "find data is not cached");
    if (!fd)
        return;
    *fd = *data;
    const std::wstring name = node->getName(mode);
    std::fill(std::begin(fd->FileName), std::end(fd->FileName), L'\0');
    name.copy(fd->FileName, std::min(name.size(), kFinderMaxName));
}

} // namespace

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
    if (tier >= criteria.size())
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "tier = " + std::to_string(tier) + ", criteria size = " + std::to_string(criteria.size()));
    auto finder = std::make_shared<VFSFinder>(directory, criteria, mode, tier);
    finder->m_pattern = criteria[tier];
    assertionCheck(__FILE__, __LINE__, !finder->m_pattern.empty(), OSKO_ERROR_INTERNAL, "empty criterion");
    return finder;
}

// The tree changes only under the volume's lock, which every search step holds too: a directory's
// lists cannot move while a level reads them. A level holds its directory only weakly, so a
// directory removed between two calls ends that level instead of being read after it is freed.
void VFSFinder::find(_OSKO_FIND_DATA* fd)
{
    const auto directory = validateMyself();
    const bool leaf = m_tier + 1 == m_criteria.size();
    updateNodeNames(directory, !leaf);
    if (m_names.empty())
        throw VFSNotFound();
    if (leaf)
        leafSearch(fd, directory);
    else
        nodeSearch(fd, directory);
}

std::shared_ptr<VFSNode> VFSFinder::validateMyself() const
{
    auto directory = m_directory.lock();
    if (!directory || !directory->isDirectory())
        throw VFSNotFound();
    return directory;
}

void VFSFinder::updateNodeNames(const std::shared_ptr<VFSNode>& directory, bool directoriesOnly)
{
    const std::uint32_t count = directory->getNodeNameUpdate();
    if (!m_refresh && count == m_lastCounter)
        return;
    m_names.clear();
    for (const auto& child : directory->getSortedEntries(m_mode)) {
        std::wstring name = child->getName(m_mode);
        if (matchCriterion(m_pattern, name, true) && (!directoriesOnly || child->isDirectory()))
            m_names.push_back(std::move(name));
    }
    m_lastCounter = count;
    m_refresh = false;
}

std::size_t VFSFinder::getResumePosition() const
{
    if (m_currentIndex < m_names.size() && m_names[m_currentIndex] == m_currentName)
        return m_currentIndex;
    return static_cast<std::size_t>(std::lower_bound(m_names.begin(), m_names.end(), m_currentName) - m_names.begin());
}

void VFSFinder::leafSearch(_OSKO_FIND_DATA* fd, const std::shared_ptr<VFSNode>& directory)
{
    std::size_t position = 0;
    bool next = false;
    if (!m_currentName.empty()) {
        position = getResumePosition();
        // When the name returned last is gone, the name now at its place follows it.
        next = position < m_names.size() && m_names[position] == m_currentName;
    }
    for (;; next = true) {
        if (next) {
            ++position;
            // The real-layout mirror is reported only when a pattern asks for nothing else.
            if (position < m_names.size() && directory->isRoot() && m_names[position] == L"KESTO")
                ++position;
        }
        if (position >= m_names.size())
            throw VFSNotFound();
        m_currentName = m_names[position];
        m_currentIndex = position;
        // An entry whose real files cannot be read (a clip folder gone, a file or a link in its
        // place) is passed over: the listing goes on with the next.
        try {
            copyFindData(fd, directory->find(m_currentName, m_mode, false), m_mode);
            return;
        } catch (const SDKException& e) {
            if (e.error() != OSKO_ERROR_IO)
                throw;
        }
    }
}

void VFSFinder::nodeSearch(_OSKO_FIND_DATA* fd, const std::shared_ptr<VFSNode>& directory)
{
    std::size_t position = getResumePosition();
    if (position >= m_names.size())
        throw VFSNotFound();
    bool descend = true;
    if (m_names[position] == m_currentName) {
        descend = false;
        if (m_child) {
            try {
                m_child->find(fd);
                return;
            } catch (const VFSNotFound&) {
            }
        }
    }
    for (;;) {
        if (descend) {
            m_currentName = m_names[position];
            m_currentIndex = position;
            m_child.reset();
            try {
                const auto node = directory->find(m_currentName, m_mode, false);
                if (node->isVirtual()) {
                    auto child = VFSFinder::create(node, m_criteria, m_mode, m_tier + 1);
                    m_child = child;
                    child->find(fd);
                } else {
                    m_child = RealFinder::findFirst(fd, node, m_criteria, m_tier + 1);
                }
                return;
            } catch (const VFSNotFound&) {
            }
        }
        descend = true;
        if (position + 1 >= m_names.size())
            throw VFSNotFound();
        // Two entries of one name cannot be told apart.
        if (m_names[position + 1] == m_currentName)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, m_currentName);
        ++position;
    }
}

} // namespace VFS

namespace FSM {

Finder::Finder(std::shared_ptr<FileStructureManager> volume, _OSKO_NAMING_MODE mode) : m_mode(mode), m_volume(volume) {}

Finder::~Finder() = default;

std::shared_ptr<Finder> Finder::create(std::shared_ptr<FileStructureManager> volume, std::shared_ptr<VFS::VFSNode> root,
                                       const std::wstring& pattern, _OSKO_NAMING_MODE mode)
{
    auto finder = std::make_shared<Finder>(volume, mode);
    finder->setCriteria(pattern);
    finder->m_top = VFS::VFSFinder::create(root, finder->m_criteria, mode, 0);
    return finder;
}

void Finder::setCriteria(const std::wstring& pattern)
{
    assertionCheck(__FILE__, __LINE__, !pattern.empty(), OSKO_ERROR_INVALID_PARAMETER, "no search criteria");
    std::vector<std::wstring> criteria;
    std::wstring name;
    const std::size_t first = VFS::isPathDelimiter(pattern[0]) ? 1 : 0;
    for (std::size_t i = first; i < pattern.size(); ++i) {
        if (!VFS::isPathDelimiter(pattern[i])) {
            name += pattern[i];
            continue;
        }
        assertionCheck(__FILE__, __LINE__, !name.empty(), OSKO_ERROR_INVALID_PARAMETER, "invalid search criteria");
        criteria.push_back(std::move(name));
        name.clear();
    }
    if (!name.empty())
        criteria.push_back(std::move(name));
    assertionCheck(__FILE__, __LINE__, !criteria.empty(), OSKO_ERROR_INVALID_PARAMETER, "no valid search criteria");
    m_criteria = std::move(criteria);
}

const std::vector<std::wstring>& Finder::criteria() const
{
    return m_criteria;
}

void Finder::Find(_OSKO_FIND_DATA* fd)
{
    const auto volume = m_volume.lock();
    if (!volume)
        throw VFS::VFSNotFound();
    std::lock_guard<std::mutex> lock(volume->mutex());
    FindHoldingVolumeLock(fd);
}

void Finder::FindHoldingVolumeLock(_OSKO_FIND_DATA* fd)
{
    assertionCheck(__FILE__, __LINE__, m_top != nullptr, OSKO_ERROR_INTERNAL, "no search");
    m_top->find(fd);
}

void Finder::Close()
{
    const auto volume = m_volume.lock();
    if (volume)
        volume->FindClose(std::static_pointer_cast<Finder>(shared_from_this()));
}

} // namespace FSM
} // namespace OSKOCORE
