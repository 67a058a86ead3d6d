// The machine's EUI-64 identifier. The MXF label constants this source works beside are klvmxf's
// own, one definition for the process.
#include <OSKOCOREAPI/OSKOMXFUtil.h>

#include <algorithm>
#include <fstream>

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <boost/crc.hpp>

#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFPartitionKeys.h>

namespace OSKOCORE {

namespace eui64 {

std::vector<unsigned char> fromInterfaces(const std::vector<LinkAddress>& interfaces, const std::string& serial)
{
    for (const LinkAddress& entry : interfaces) {
        const auto& a = entry.address;
        // Loopback, empty and all-zero addresses identify no machine, so the search moves on to
        // the next interface.
        if (entry.loopback || a.empty() || std::all_of(a.begin(), a.end(), [](unsigned char b) { return b == 0; }))
            continue;
        if (a.size() == 8)
            return a;
        // A 6-byte address is widened by putting FF FE in its middle: 00 11 22 33 44 55 becomes 00
        // 11 22 FF FE 33 44 55. The first byte is not altered.
        if (a.size() == 6)
            return {a[0], a[1], a[2], 0xFF, 0xFE, a[3], a[4], a[5]};
        // An address of another length ends the search, and the serial is used even if later
        // interfaces would fit.
        break;
    }
    boost::crc_32_type crc;
    crc.process_bytes(serial.data(), serial.size());
    // The checksum's four bytes are spread around the same FF FE: 0xAABBCCDD gives 01 AA BB FF FE
    // CC DD 00. An equal serial gives an equal identifier.
    const std::uint32_t c = crc.checksum();
    return {0x01,
            static_cast<unsigned char>(c >> 24),
            static_cast<unsigned char>(c >> 16),
            0xFF,
            0xFE,
            static_cast<unsigned char>(c >> 8),
            static_cast<unsigned char>(c),
            0x00};
}

std::vector<LinkAddress> linkAddresses()
{
    std::vector<LinkAddress> result;
    ifaddrs* list = nullptr;
    // On failure the list is empty, which leads fromInterfaces to the serial.
    if (::getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An entry may have no address at all, so the null test comes before the family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // The reported length is capped at the size of the address array, so the copy below cannot
        // read past it.
        const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
        LinkAddress address;
        address.name = entry->ifa_name ? entry->ifa_name : "";
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        address.address.assign(link->sll_addr, link->sll_addr + length);
        result.push_back(std::move(address));
    }
    ::freeifaddrs(list);
    return result;
}

std::string machineSerial()
{
    std::ifstream in("/etc/machine-id");
    std::string line;
    // A missing file and an empty first line both give the fixed fallback, so machines in that
    // state share one serial.
    if (!std::getline(in, line) || line.empty())
        return kFallbackSerial;
    return line.substr(0, 255);
}

} // namespace eui64

std::vector<unsigned char> GetEUI64Address()
{
    return eui64::fromInterfaces(eui64::linkAddresses(), eui64::machineSerial());
}

} // namespace OSKOCORE
