// SeparateFileCache: blocks of one essence file kept across requests and dropped by generations.
#include <Reader/DiscAccessBuffer.h>

#include <algorithm>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// Inserts at the lower bound, so the list stays ordered for the binary search in cacheEraseSorted.
// A block already present would be entered twice, so callers take it out of its old list first.
void cacheInsertSorted(std::vector<unsigned int>& list, unsigned int block)
{
    list.insert(std::lower_bound(list.begin(), list.end(), block), block);
}

void cacheEraseSorted(std::vector<unsigned int>& list, unsigned int block)
{
    // lower_bound yields the first entry not less than the block, which may be a larger one.
    // Without the equality test, erasing an absent block would drop its neighbour.
    const auto found = std::lower_bound(list.begin(), list.end(), block);
    if (found != list.end() && *found == block)
        list.erase(found);
}

} // namespace

SeparateFileCache::CacheElement::CacheElement(int generation)
    : generation(generation)
    , buffer(std::make_shared<BlockArray>(BLOCK_SIZE))
{
}

// Every cached block is recorded twice: in m_blocks with its generation number, and in the sorted
// list m_generations holds for that number. m_generationOrder queues the numbers, newest at the
// front. Generation 0 is set up here because addBlock and getBuffer dereference the current
// generation's list without a check.
SeparateFileCache::SeparateFileCache(unsigned long capacity)
    : m_capacity(capacity)
{
    m_generations[0] = std::make_shared<std::vector<unsigned int>>();
    m_generationOrder.push_front(0);
}

SeparateFileCache::~SeparateFileCache() = default;

std::shared_ptr<SeparateFileCache> SeparateFileCache::create(unsigned long capacity)
{
    return std::shared_ptr<SeparateFileCache>(new SeparateFileCache(capacity));
}

bool SeparateFileCache::isHit(unsigned int block) const
{
    return m_blocks.count(block) != 0;
}

// Relies on the ordering of m_blocks: the lower bound is the only candidate. For start 10 and
// length 5, a found block 14 gives 4 and is a hit, while 15 gives 5 and is a miss.
unsigned int SeparateFileCache::findFirstHitBlock(const UnitExtent& blocks) const
{
    if (m_blocks.empty() || blocks.length == 0)
        return NO_BLOCK;
    const auto found = m_blocks.lower_bound(blocks.start);
    if (found == m_blocks.end() || found->first - static_cast<std::uint64_t>(blocks.start) >= blocks.length)
        return NO_BLOCK;
    return found->first;
}

unsigned int SeparateFileCache::findLastHitBlock(const UnitExtent& blocks) const
{
    if (m_blocks.empty() || blocks.length == 0)
        return NO_BLOCK;
    const std::uint64_t last = static_cast<std::uint64_t>(blocks.start) + blocks.length - 1;
    // Clamping in 64 bits keeps an extent that runs past the block number range from wrapping to a
    // small number when narrowed.
    auto found = m_blocks.upper_bound(static_cast<unsigned int>(std::min<std::uint64_t>(last, NO_BLOCK)));
    if (found == m_blocks.begin())
        return NO_BLOCK;
    --found;
    return found->first >= blocks.start ? found->first : NO_BLOCK;
}

std::shared_ptr<std::vector<unsigned int>> SeparateFileCache::getHitBlockList(const UnitExtent& blocks) const
{
    auto hits = std::make_shared<std::vector<unsigned int>>();
    const std::uint64_t end = static_cast<std::uint64_t>(blocks.start) + blocks.length;
    for (auto found = m_blocks.lower_bound(blocks.start); found != m_blocks.end() && found->first < end; ++found)
        hits->push_back(found->first);
    return hits;
}

// A hit also renews the block by moving it into the current generation, so it outlives blocks that
// were not asked for. A miss returns a null buffer; isHit and the find methods leave the
// generation alone.
BlockBuffer SeparateFileCache::getBuffer(unsigned int block)
{
    const auto found = m_blocks.find(block);
    if (found == m_blocks.end())
        return BlockBuffer();
    const int old = found->second.generation;
    if (old != m_currentGeneration) {
        cacheEraseSorted(*m_generations[old], block);
        cacheInsertSorted(*m_generations[m_currentGeneration], block);
        found->second.generation = m_currentGeneration;
        // Must follow the move, since the old list can only be found empty once the block has left
        // it.
        removeGenerationIfEmpty(old);
    }
    return found->second.buffer;
}

void SeparateFileCache::addBlock(unsigned int block, BlockBuffer buffer)
{
    assertionCheck(__FILE__, __LINE__, buffer != nullptr, OSKO_ERROR_INTERNAL, "null buffer");
    // Clears a previous entry from its generation's list too; overwriting the map element alone
    // would leave a stale number there.
    removeBlock(block);
    CacheElement& element = m_blocks[block];
    element.generation = m_currentGeneration;
    element.buffer = std::move(buffer);
    cacheInsertSorted(*m_generations[m_currentGeneration], block);
}

void SeparateFileCache::removeBlock(unsigned int block)
{
    const auto found = m_blocks.find(block);
    if (found == m_blocks.end())
        return;
    const int generation = found->second.generation;
    cacheEraseSorted(*m_generations[generation], block);
    m_blocks.erase(found);
    // The current generation stays registered even when empty, because the next addBlock or
    // getBuffer writes to its list.
    if (generation != m_currentGeneration)
        removeGenerationIfEmpty(generation);
}

void SeparateFileCache::removeBlockExtent(const UnitExtent& blocks)
{
    const std::uint64_t end = static_cast<std::uint64_t>(blocks.start) + blocks.length;
    // The 64-bit counter lets the loop end when the extent reaches the highest block number, where
    // a 32-bit one would wrap to 0.
    for (std::uint64_t block = blocks.start; block < end; ++block)
        removeBlock(static_cast<unsigned int>(block));
}

void SeparateFileCache::removeGenerationIfEmpty(int generation)
{
    const auto found = m_generations.find(generation);
    if (found == m_generations.end() || !found->second->empty())
        return;
    m_generations.erase(found);
    const auto queued = std::find(m_generationOrder.begin(), m_generationOrder.end(), generation);
    if (queued != m_generationOrder.end())
        m_generationOrder.erase(queued);
}

// Closes the current generation and opens the next, evicting the oldest beforehand. With capacity
// 2 and the order 3, 2, 1, generation 1 is dropped and 4 is put in front, leaving 4, 3, 2: the
// capacity counts closed generations, and the current one comes on top.
void SeparateFileCache::incrementGeneration()
{
    // A generation without blocks is reused, so idle calls do not push older blocks out.
    if (m_generations[m_currentGeneration]->empty())
        return;
    while (m_generationOrder.size() > m_capacity) {
        const int oldest = m_generationOrder.back();
        // Holding a shared pointer keeps the list alive: removing its last block erases the map
        // entry, and the loop condition still reads the list afterwards.
        const std::shared_ptr<std::vector<unsigned int>> blocks = m_generations[oldest];
        while (!blocks->empty())
            removeBlock(blocks->back());
        // With capacity 0 the oldest is the current generation, which removeBlock keeps.
        removeGenerationIfEmpty(oldest);
        if (oldest == m_currentGeneration)
            break;
    }
    ++m_currentGeneration;
    m_generations[m_currentGeneration] = std::make_shared<std::vector<unsigned int>>();
    m_generationOrder.push_front(m_currentGeneration);
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
