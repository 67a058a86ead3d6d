// Pins the run locator at the first byte of the essence element being examined.
#pragma once

#include <ios>

#include <nalo/NALOOverridableLocator.h>

// While it lives, every report through the run's handler carries the position of the element's first
// value byte: the reader's position, just past the element, less its length; unknown (-1) when the
// length reaches back before the start of the stream (a corrupt length, the reader's position then
// being held at its largest value). A null locator does nothing.
class ElementLocatorOverride {
public:
    ElementLocatorOverride(NALOOverridableLocator* locator, unsigned long long length) : locator_(locator)
    {
        if (locator_ == nullptr)
            return;
        locator_->setOverridePosition(valueStart(locator_->streampos(), length));
        locator_->setOverride(true);
    }
    ~ElementLocatorOverride()
    {
        if (locator_ != nullptr)
            locator_->setOverride(false);
    }
    ElementLocatorOverride(ElementLocatorOverride const&) = delete;
    ElementLocatorOverride& operator=(ElementLocatorOverride const&) = delete;

    // The start of `length` bytes that end at `end`, compared as unsigned 64-bit offsets.
    static std::streampos valueStart(std::streampos end, unsigned long long length)
    {
        std::streamoff const position = end;
        if (position < 0 || length > static_cast<unsigned long long>(position))
            return std::streampos(std::streamoff(-1));
        return std::streampos(position - static_cast<std::streamoff>(length));
    }

private:
    NALOOverridableLocator* locator_;
};
