// The machine's EUI-64 identifier, which the read-only view writes as the system identifier of the
// media profiles it generates.
#pragma once

#include <string>
#include <vector>

namespace OSKOCORE {

// 8 bytes: the first usable link-layer address (6 bytes a0-a5 give a0 a1 a2 FF FE a3 a4 a5; 8 bytes
// are taken as they are), else 01 c3 c2 FF FE c1 c0 00 from the CRC-32 c of the machine serial
// text. Never fails.
std::vector<unsigned char> GetEUI64Address();

namespace eui64 {

// One link-layer address of an interface, in the order the system lists them.
struct LinkAddress {
    std::string name;
    bool loopback = false;
    std::vector<unsigned char> address;
};

// The serial text when none can be read.
constexpr const char* kFallbackSerial = "DUMMY_SERIAL__$$$";

// Loopback interfaces and empty or all-zero addresses are skipped; the first other address decides
// (one of neither 6 nor 8 bytes sends the identifier to the serial text).
std::vector<unsigned char> fromInterfaces(const std::vector<LinkAddress>& interfaces, const std::string& serial);
// The AF_PACKET addresses of getifaddrs; empty when it fails.
std::vector<LinkAddress> linkAddresses();
// The first line of /etc/machine-id (at most 255 bytes), else kFallbackSerial.
std::string machineSerial();

} // namespace eui64
} // namespace OSKOCORE
