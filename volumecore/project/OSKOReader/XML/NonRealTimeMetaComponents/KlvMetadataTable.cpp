// The KLV metadata table of the non-real-time metadata manager: the packets of the document's
// KlvPacketTable as frame extents, so that the packet of a frame is found by bisection.
#include <RVXML/NonRealTimeMetaManager.h>

#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace RVXML {

using namespace NS_NRTMETA;

namespace {

// The first frame after the extent, in 64 bits so that it never wraps.
std::uint64_t getEndOfExtent(const OSKOExtent::Extent<unsigned int>& extent)
{
    return std::uint64_t(extent.start) + extent.length;
}

// The length from the extent's start to `end`; 0 when `end` is not after the start.
unsigned int lengthUpTo(const OSKOExtent::Extent<unsigned int>& extent, unsigned int end)
{
    return end > extent.start ? end - extent.start : 0;
}

} // namespace

void NonRealTimeMetaManager::generateKlvMetadataTable()
{
    m_klvMetadataTable.clear();
    if (!m_root || !m_root->getKlvPacketTable())
        return;
    // Only the last entry may be open; once closed (to length 0 when its end would not lie after
    // its start) it stays closed.
    bool open = false;
    auto closeOpenEntry = [&](unsigned int end) {
        if (open)
            m_klvMetadataTable.back().first.length = lengthUpTo(m_klvMetadataTable.back().first, end);
        open = false;
    };
    modelGuard([&] {
        for (std::uint64_t i = 0;; ++i) {
            const auto table = m_root ? m_root->getKlvPacketTable() : nullptr;
            if (!table || i >= table->getNumberOfKlvPacket())
                break;
            const auto packet = table->getKlvPacket(i);
            if (!packet)
                throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("no KlvPacket element"));
            assertionCheck(__FILE__, __LINE__, !packet->emptyStatus(), OSKO_ERROR_NRTMETADATA, "no status in KlvPacket");
            const NS_KLVPACKET::KlvPacketStatusTypeValue status = packet->getStatusValue();
            assertionCheck(__FILE__, __LINE__, !packet->emptyFrameCount(), OSKO_ERROR_NRTMETADATA,
                           "no frameCount in KlvPacket");
            const unsigned int frame = packet->getFrameCountAsInteger();
            closeOpenEntry(frame);
            switch (status) {
            case NS_KLVPACKET::KLVPACKET_NONE:
                break;
            case NS_KLVPACKET::KLVPACKET_START:
                assertionCheck(__FILE__, __LINE__, !packet->emptyKey(), OSKO_ERROR_NRTMETADATA,
                               "no key in KlvPacket (start)");
                addKlvMetadata(frame, 0, packet->getKeyAsVector(), packet->getLengthValueAsVector());
                open = true;
                break;
            case NS_KLVPACKET::KLVPACKET_SPOT:
                assertionCheck(__FILE__, __LINE__, !packet->emptyKey(), OSKO_ERROR_NRTMETADATA,
                               "no key in KlvPacket (spot)");
                addKlvMetadata(frame, 1, packet->getKeyAsVector(), packet->getLengthValueAsVector());
                break;
            case NS_KLVPACKET::KLVPACKET_OVER:
                assertionCheck(__FILE__, __LINE__, !packet->emptyKey(), OSKO_ERROR_NRTMETADATA,
                               "no key in KlvPacket (over)");
                break;
            default:
                throw SDKException(__FILE__, __LINE__, OSKO_ERROR_NRTMETADATA,
                                   "status = " + std::to_string(static_cast<std::uint32_t>(status)));
            }
        }
    });
    closeOpenEntry(getDuration());
}

void NonRealTimeMetaManager::addKlvMetadata(unsigned int start, unsigned int length,
                                            const std::vector<unsigned char>& key,
                                            const std::vector<unsigned char>& lengthValue)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(key.size() + lengthValue.size());
    bytes.insert(bytes.end(), key.begin(), key.end());
    bytes.insert(bytes.end(), lengthValue.begin(), lengthValue.end());
    m_klvMetadataTable.emplace_back(OSKOExtent::Extent<unsigned int>{start, length}, std::move(bytes));
}

void NonRealTimeMetaManager::setKlvMetadataPreviousSize(unsigned int frame)
{
    if (m_klvMetadataTable.empty())
        return;
    OSKOExtent::Extent<unsigned int>& last = m_klvMetadataTable.back().first;
    if (last.length == 0)
        last.length = lengthUpTo(last, frame);
}

const std::vector<unsigned char>& NonRealTimeMetaManager::getKlvPacket(unsigned int frame) const
{
    // The first entry whose end lies after the frame.
    std::size_t first = 0;
    std::size_t count = m_klvMetadataTable.size();
    while (count != 0) {
        const std::size_t half = count / 2;
        if (getEndOfExtent(m_klvMetadataTable[first + half].first) <= frame) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (first == m_klvMetadataTable.size())
        return m_noKlvPacket;
    const auto& entry = m_klvMetadataTable[first];
    if (entry.first.start <= frame && frame < getEndOfExtent(entry.first))
        return entry.second;
    return m_noKlvPacket;
}

std::uint64_t NonRealTimeMetaManager::getSizeOfKlvMetadataTable() const
{
    return m_klvMetadataTable.size();
}

} // namespace RVXML
} // namespace OSKOCORE
