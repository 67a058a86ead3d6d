// NALOOverridableLocator and its error-handler adapter.
#include <nalo/NALOOverridableLocator.h>

#include <utility>

#include <util/assertion.h>

// An override wins over the base locator, and noPosition_ answers when there is neither. The
// result is a reference, so the override branch refers to a member that may change later.
std::streampos const& NALOOverridableLocator::streampos() const
{
    if (override_)
        return overridePosition_;
    return base_ != nullptr ? base_->streampos() : noPosition_;
}

// The base class is initialised first, so it takes the raw pointer before target is moved from.
// target_ then holds the ownership that keeps that pointer valid.
NALOOverridableLocator::ErrorHandler::ErrorHandler(std::shared_ptr<::ErrorHandler> target,
                                                   std::shared_ptr<NALOOverridableLocator> locator)
    : ForwardingErrorHandler(target.get()), target_(std::move(target)), locator_(std::move(locator))
{
    util::assertion_check(target_ != nullptr, "has target");
    util::assertion_check(locator_ != nullptr, "has locator");
}

// Only the address is kept, so the given locator must stay alive for as long as it is the base.
void NALOOverridableLocator::ErrorHandler::setLocator(Locator const& locator)
{
    // The run locator following itself would never answer.
    locator_->base_ = &locator == locator_.get() ? nullptr : &locator;
    // The target gets the overridable locator, not the one passed in, so that its positions
    // reflect an override.
    target_->setLocator(*locator_);
}

void NALOOverridableLocator::ErrorHandler::startStream()
{
    keepLocator();
    ForwardingErrorHandler::startStream();
}

void NALOOverridableLocator::ErrorHandler::endStream()
{
    restoreLocator();
    ForwardingErrorHandler::endStream();
}

void NALOOverridableLocator::ErrorHandler::pushLocator()
{
    keepLocator();
    ForwardingErrorHandler::pushLocator();
}

void NALOOverridableLocator::ErrorHandler::popLocator()
{
    restoreLocator();
    ForwardingErrorHandler::popLocator();
}

void NALOOverridableLocator::ErrorHandler::keepLocator() { kept_.push_back(locator_->base_); }

void NALOOverridableLocator::ErrorHandler::restoreLocator()
{
    if (!kept_.empty())
        kept_.pop_back();
    locator_->base_ = kept_.empty() ? nullptr : kept_.back();
}
