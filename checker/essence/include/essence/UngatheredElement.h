// The form in which an essence element reaches the handlers without its bytes.
#pragma once

// An element longer than the reader gathers is delivered as the element call with null data and the
// element's length: there are no bytes to examine, only the length. (An empty element may come with
// null data too; it has nothing to examine either way.)
inline bool isUngatheredElement(unsigned char const* data, unsigned long long length)
{
    return data == nullptr && length != 0;
}
