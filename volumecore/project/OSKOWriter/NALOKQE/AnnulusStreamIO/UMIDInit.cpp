// UMID::init, declared with the UMID value type: the clip writer supplies the material number.
#include <klvmxf/UMID.h>

#include <algorithm>

#include <platform/uuid.h>
#include <util/assertion.h>

namespace {

constexpr unsigned char kLabel[10] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};

} // namespace

void UMID::init(MaterialType type)
{
    const std::size_t size = kind == 1 ? 64 : 32;
    if (bytes.size() < 32)
        bytes.resize(size, 0);
    // Fills the first 32 bytes: label, material type, two code bytes, three zeros, then the random
    // UUID from byte 16.
    std::copy(std::begin(kLabel), std::end(kLabel), bytes.begin());
    bytes[10] = type;
    bytes[11] = 0x23;
    // Counts the bytes after this one: 0x33 is 51, or 64 less 13; 0x13 is 19, or 32 less 13.
    bytes[12] = kind == 1 ? 0x33 : 0x13;
    bytes[13] = bytes[14] = bytes[15] = 0;
    platform::UuidBytes material{};
    const bool created = platform::newRandomUuid(material);
    util::assertion_check(created, "CFUUIDCreate() succeeded");
    std::copy(material.begin(), material.end(), bytes.begin() + 16);
}
