// A value read from one XML element, paired with the element's line.
#pragma once

#include <ios>

#include <libxml/tree.h>

namespace merid {

template <typename T>
struct Located {
    T value{};
    // Offset: the element's line as libxml2 records it (65535 for every line beyond); 0 when no
    // element supplied the value.
    std::streampos position{std::streamoff(0)};
};

// The position of an element's line.
inline std::streampos positionOf(const xmlNode* node) { return std::streampos(std::streamoff(node->line)); }

template <typename T>
Located<T> locatedAt(const xmlNode* node, T value)
{
    return Located<T>{std::move(value), positionOf(node)};
}

} // namespace merid
