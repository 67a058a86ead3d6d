// Random UUIDs from the kernel's random source.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

using UuidBytes = std::array<std::uint8_t, 16>;

// Fills `bytes` with a fresh RFC 4122 version-4 UUID in its standard byte order (122 random bits,
// the version nibble 4 in byte 6, the variant bits 10 in byte 8). Returns false when the kernel
// gives no random bytes; `bytes` is then unspecified and must not be used.
[[nodiscard]] bool newRandomUuid(UuidBytes& bytes);

} // namespace platform
