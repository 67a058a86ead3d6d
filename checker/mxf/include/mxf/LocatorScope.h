// LocatorScope: keeps a locator in force on an error handler for a nested check.
#pragma once

#include <klvmxf/ErrorHandler.h>

// Sets the locator as the handler's current one and pushes it; pops it at the end of the scope,
// also when the work in it throws. A null handler makes it do nothing.
class LocatorScope {
public:
    LocatorScope(ErrorHandler* handler, Locator const& locator) : handler_(handler)
    {
        if (handler_ == nullptr)
            return;
        handler_->setLocator(locator);
        handler_->pushLocator();
    }
    ~LocatorScope()
    {
        if (handler_ != nullptr)
            handler_->popLocator();
    }
    LocatorScope(LocatorScope const&) = delete;
    LocatorScope& operator=(LocatorScope const&) = delete;

private:
    ErrorHandler* handler_;
};
