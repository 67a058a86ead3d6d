// MXFPrimedSet: one header-metadata or index local set with its local tags resolved to property keys.
#pragma once

#include <ios>
#include <map>
#include <vector>

#include <klvmxf/KLVKey.h>

struct MXFPrimedSet {
    KLVKey key;
    // Property key to value bytes, one entry per local item. Keys compare without their version
    // byte, so one property never appears twice.
    std::map<KLVKey, std::vector<unsigned char>> items;
    // Positions the parser's locator reported when the set began and ended (under the MXF
    // splitter the start is the set's key); offset -1 when the parser had no locator.
    std::streampos startPosition = std::streampos(-1);
    std::streampos endPosition = std::streampos(-1);
};
