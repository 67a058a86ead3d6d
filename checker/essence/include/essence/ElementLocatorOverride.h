// Pins the run locator at the first byte of the essence element being examined.
#pragma once

#include <ios>

#include <nalo/NALOOverridableLocator.h>

// While it lives, every report through the run's handler carries the position of the element's first
// value byte: the reader's position, just past the element, less its length. A null locator does
// nothing.
class ElementLocatorOverride {
public:
    ElementLocatorOverride(NALOOverridableLocator* locator, unsigned long long length) : locator_(locator)
    {
        if (locator_ == nullptr)
            return;
        locator_->setOverridePosition(locator_->streampos() - std::streamoff(length));
        locator_->setOverride(true);
    }
    ~ElementLocatorOverride()
    {
        if (locator_ != nullptr)
            locator_->setOverride(false);
    }
    ElementLocatorOverride(ElementLocatorOverride const&) = delete;
    ElementLocatorOverride& operator=(ElementLocatorOverride const&) = delete;

private:
    NALOOverridableLocator* locator_;
};
