// Random UUIDs over getrandom(2).
#include <platform/uuid.h>

#include <cerrno>
#include <cstddef>

#include <sys/random.h>

namespace platform {

bool newRandomUuid(UuidBytes& bytes)
{
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // Blocks only until the kernel's pool is first initialised; requests of up to 256 bytes are
        // not cut short by signals after that, but an early interruption is retried.
        ssize_t const got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return false;
        filled += static_cast<std::size_t>(got);
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return true;
}

} // namespace platform
