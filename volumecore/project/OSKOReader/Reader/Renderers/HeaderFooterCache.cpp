/*
 * Holds one run of file bytes in memory and serves reads from it by file position. The bytes are
 * appended piece by piece in file order, then finish() checks that they fill the extent given at
 * construction. getData() relies on that match, because it trims a request against the extent and
 * not against the bytes held.
 */
#include <Reader/HeaderFooterCache.h>

#include <cstring>
#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_ClipReader {

HeaderFooterCache::HeaderFooterCache(const OSKOExtent::Extent<long long>& validExtent) : m_validExtent(validExtent)
{
}

HeaderFooterCache::~HeaderFooterCache() = default;

OSKOExtent::Extent<long long> HeaderFooterCache::getValidExtent() const
{
    return m_validExtent;
}

long long HeaderFooterCache::getSize() const
{
    return static_cast<long long>(m_data.size());
}

long long HeaderFooterCache::getData(const OSKOExtent::Extent<long long>& range, unsigned char* out) const
{
    const OSKOExtent::Extent<long long> part = OSKOExtent::trim(range, m_validExtent);
    if (part.length <= 0) {
        return 0;
    }
    // The extent's start maps to index 0: with an extent starting at 1000, a part starting at 1010
    // is copied from index 10.
    std::memcpy(out, m_data.data() + (part.start - m_validExtent.start), static_cast<std::size_t>(part.length));
    return part.length;
}

void HeaderFooterCache::append(const std::vector<unsigned char>& bytes)
{
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
}

void HeaderFooterCache::finish() const
{
    if (m_validExtent.length < 0 || static_cast<unsigned long long>(m_validExtent.length) != m_data.size()) {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "cache size = " + std::to_string(m_data.size()) + "/" +
                               std::to_string(m_validExtent.length));
    }
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
