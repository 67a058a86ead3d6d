// Writing one element of a content package: key, 4-byte BER length, value, fill item to a grid.
#pragma once

#include <klvmxf/KLVKey.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// Key and the length field 0x83 plus three bytes.
constexpr long long WRAPPED_ELEMENT_HEADER_SIZE = 20;
// What three length bytes hold.
constexpr unsigned long long LONGEST_WRAPPED_VALUE = (1ULL << 24) - 1;

// The element of valueLength bytes with its fill item to the grid (none when it ends on it).
long long wrappedElementSize(unsigned long long valueLength, long long grid);

// Writes the element and its fill item at out; returns wrappedElementSize. The caller has checked
// valueLength against LONGEST_WRAPPED_VALUE and the room at out.
long long writeWrappedElement(const KLVKey& key, const unsigned char* value, unsigned long long valueLength,
                              unsigned char* out, unsigned char fillKeyVersion, long long grid);

} // namespace NS_ClipReader
} // namespace OSKOCORE
