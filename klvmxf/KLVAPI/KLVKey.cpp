// KLV keys: construction from memory and the text form.
#include <klvmxf/KLVKey.h>

#include <ostream>
#include <string_view>

KLVKey::KLVKey(unsigned char const* octets)
{
    for (std::size_t i = 0; i < SIZE; ++i)
        octets_[i] = octets[i];
}

std::ostream& operator<<(std::ostream& out, KLVKey const& key)
{
    // Built as text so that the stream's base and case never apply; written as one text item, so
    // that a width set for the key pads the key (with the fill, on the side the flags say) and
    // is used up there, as with any other item, and the flags and fill stay as they were.
    static char const digits[] = "0123456789ABCDEF";
    char text[KLVKey::SIZE * 3];
    for (std::size_t i = 0; i < KLVKey::SIZE; ++i) {
        text[i * 3] = digits[key[i] >> 4];
        text[i * 3 + 1] = digits[key[i] & 0x0F];
        text[i * 3 + 2] = '.';
    }
    return out << std::string_view(text, sizeof text - 1);
}
