// InputLocator: a Locator holding a recorded position of an input stream.
#pragma once

#include <istream>

#include <klvmxf/Locator.h>

class InputLocator : public Locator {
public:
    InputLocator() = default;

    std::streampos const& streampos() const override { return position_; }

    // Records the stream's read position. At end of file the end-of-file state is cleared for the
    // query and set again; a failed stream records -1 (and gets the fail state, as tellg does).
    InputLocator& operator=(std::istream& in);
    // Holds the given position.
    InputLocator& operator=(std::streampos const& position)
    {
        position_ = position;
        return *this;
    }

private:
    std::streampos position_{-1};
};
