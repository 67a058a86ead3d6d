// The unallocated-space manager of the metadata files.
#include <NRTFileIO/USBManager.h>

#include <algorithm>

#include <OSKOCOREAPI/xstring.h>

// The annulus layer's trace hook: outputs nothing in this build.
#define AF_TRACE(...) ((void)0)

USBManager::USBManager() = default;

USBManager::~USBManager() = default;

void USBManager::setVolumePath(const std::wstring& path)
{
    std::string narrow;
    try {
        narrow = xercesc_x::w2c(path.c_str());
    } catch (...) {
        narrow.clear(); // no volume: the volume keeps its previous path
    }
    m_volume.setVolumePath(narrow.c_str());
}

// The list is replaced only after the query succeeded; a failure keeps the old one. Every area
// starts as unused, so a reread also forgets which units were handed out.
bool USBManager::readUSB()
{
    std::vector<AnnulusFileIO::RVFSVolume::RubInfo> units;
    if (!m_volume.getUnAllocatedSpace(units)) {
        AF_TRACE("ERROR USBManager::readUSB: getUnAllocatedSpace LastError=%08x\n", m_volume.getLastError());
        return false;
    }
    m_rubList.clear();
    m_rubList.reserve(units.size());
    for (const auto& unit : units)
        m_rubList.push_back(RUBArea{static_cast<std::uint32_t>(unit.startBlock), static_cast<std::uint32_t>(unit.numBlocks), false});
    return true;
}

// Counts whole units only: an area of 2 * kUnitBlocks + 1 blocks adds 2. Because it rereads the
// list, it also clears the used marks set by earlier allocations.
std::pair<bool, std::int64_t> USBManager::getRemainingBytes()
{
    if (!readUSB())
        return {false, 0};
    std::uint32_t units = 0;
    for (const RUBArea& unit : m_rubList)
        units += unit.blockCount / kUnitBlocks;
    return {true, static_cast<std::int64_t>(units) * (kUnitBlocks * kBlockBytes)};
}

// Takes the first unused unit at or after index from and marks it, so no later search gets it
// until the next readUSB. minStartBlock counts only if anyStart is false.
bool USBManager::scan(std::size_t from, bool anyStart, std::uint32_t minStartBlock, RubFindData& find, RUBArea& out)
{
    for (std::size_t index = from; index < m_rubList.size(); ++index) {
        RUBArea& unit = m_rubList[index];
        if (unit.used || (!anyStart && unit.startBlock < minStartBlock))
            continue;
        unit.used = true;
        out = unit;
        // The next search resumes behind this unit; the clamp keeps the index within its signed
        // 32-bit field.
        find.nextIndex = static_cast<std::int32_t>(std::min<std::size_t>(index + 1, INT32_MAX));
        return true;
    }
    return false;
}

// The first search, marked by a negative nextIndex, starts at the list's beginning and honours
// minStartBlock; later ones go on from nextIndex with any start. When the end is reached, one wrap
// rescans from the beginning without the limit, picking up the units skipped before.
bool USBManager::findRub(RubFindData& find, RUBArea& out)
{
    const bool first = find.nextIndex < 0;
    if (scan(first ? 0 : static_cast<std::size_t>(find.nextIndex), !first, find.minStartBlock, find, out))
        return true;
    if (!find.isWrapped) {
        find.isWrapped = true;
        if (scan(0, true, 0, find, out))
            return true;
    }
    AF_TRACE("ERROR USBManager::findRub: Rub Not Found\n");
    return false;
}

// Fills the areas in order and lets neighbours share a unit. On false, the blocks assigned so far
// remain recorded in sizes.
bool USBManager::allocateFromRub(RubFindData& find, std::vector<SizeArea>& sizes)
{
    auto area = sizes.begin();
    while (area != sizes.end()) {
        RUBArea unit;
        if (!findRub(find, unit))
            return false;
        std::uint32_t nextBlock = unit.startBlock;
        std::uint32_t left = kUnitBlocks;
        while (area != sizes.end() && left > 0) {
            const std::int64_t missing = area->size - area->allocatedSize;
            if (missing <= 0) {
                ++area;
                continue;
            }
            // Rounds up to whole blocks, so 1 missing byte takes one block and kBlockBytes + 1
            // takes two. allocatedSize can therefore end above size.
            const std::int64_t needed = (missing + kBlockBytes - 1) / kBlockBytes;
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::int64_t>(needed, left));
            // Without a block list the area is only counted.
            if (area->blockAreas)
                area->blockAreas->push_back(BlockArea{static_cast<std::int32_t>(nextBlock), static_cast<std::int32_t>(count)});
            area->allocatedSize += static_cast<std::int64_t>(count) * kBlockBytes;
            nextBlock += count;
            left -= count;
            if (area->allocatedSize >= area->size)
                ++area;
        }
    }
    return true;
}
