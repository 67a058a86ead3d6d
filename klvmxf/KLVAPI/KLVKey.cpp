// KLV keys: construction from memory and the text form.
#include <klvmxf/KLVKey.h>

#include <ostream>

KLVKey::KLVKey(unsigned char const* octets)
{
    for (std::size_t i = 0; i < SIZE; ++i)
        octets_[i] = octets[i];
}

std::ostream& operator<<(std::ostream& out, KLVKey const& key)
{
    // Built as text so that the stream's own flags and fill never apply.
    static char const digits[] = "0123456789ABCDEF";
    char text[KLVKey::SIZE * 3];
    for (std::size_t i = 0; i < KLVKey::SIZE; ++i) {
        text[i * 3] = digits[key[i] >> 4];
        text[i * 3 + 1] = digits[key[i] & 0x0F];
        text[i * 3 + 2] = '.';
    }
    return out.write(text, sizeof text - 1);
}
