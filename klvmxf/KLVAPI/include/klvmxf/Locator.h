// Locator: the stream position that reports and callers refer to.
#pragma once

#include <ios>

class Locator {
public:
    virtual ~Locator() = default;

    // The position the locator holds and keeps current; its offset is a byte offset in the
    // stream, -1 when the position is unknown. The reference stays valid as long as the locator.
    virtual std::streampos const& streampos() const = 0;
};
