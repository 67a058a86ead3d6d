// NALOOverridableLocator: the run locator of a read, whose position a handler may pin for a while.
#pragma once

#include <ios>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/MXFForwardingHandlers.h>
#include <klvmxf/Locator.h>

// Reports the position of the locator in force (the reader's, once a reader has set it on the
// adapter below), or the override position while the override flag is set. Handlers set the override
// position and switch the flag on around the reports that concern an earlier item, then off again
// (also when an exception passes). Created with every position zero, no locator in force and the
// flag off; not thread-safe.
class NALOOverridableLocator : public Locator {
public:
    class ErrorHandler;

    NALOOverridableLocator() = default;
    NALOOverridableLocator(NALOOverridableLocator const&) = delete;
    NALOOverridableLocator& operator=(NALOOverridableLocator const&) = delete;

    std::streampos const& streampos() const override;

    void setOverridePosition(std::streampos position) { overridePosition_ = position; }
    std::streampos const& getOverridePosition() const { return overridePosition_; }
    void setOverride(bool on) { override_ = on; }
    bool isOverride() const { return override_; }

private:
    // The locator in force; not owned. Set and restored only by the adapter.
    Locator const* base_ = nullptr;
    // Reported while no locator is in force.
    std::streampos noPosition_ = 0;
    std::streampos overridePosition_ = 0;
    bool override_ = false;
};

// The error handler of a run: passes every report on to the target, which sees the run locator as
// its only locator. setLocator makes the given locator (not owned; it must stay valid until the
// stream it belongs to ends) the one the run locator follows; startStream keeps it on a stack, and
// endStream drops the top and makes the locator below it, or none, the one in force again;
// pushLocator and popLocator do the same. Every call is passed on to the target after that update.
class NALOOverridableLocator::ErrorHandler : public ForwardingErrorHandler {
public:
    ErrorHandler(std::shared_ptr<::ErrorHandler> target, std::shared_ptr<NALOOverridableLocator> locator);

    void setLocator(Locator const& locator) override;
    void startStream() override;
    void endStream() override;
    void pushLocator() override;
    void popLocator() override;

private:
    void keepLocator();
    void restoreLocator();

    // The next handler, shared with whoever gave it.
    std::shared_ptr<::ErrorHandler> target_;
    std::shared_ptr<NALOOverridableLocator> locator_;
    // The locators in force at each open startStream or pushLocator, innermost last.
    std::vector<Locator const*> kept_;
};
