// NALOReadContext: run locator, item positions and the origin of exceptions of one sequential read.
#include "NALOReadContext.h"

#include <algorithm>
#include <limits>

// Tells where the read stands and whose exception is passing. The run locator prefers a pinned
// position, then the live KLV locator, then the last position saved. Item starts and lengths come
// from the front guard, and exceptions known to come from below are kept out of the list that
// isTheirs() searches.
std::streampos const& NALOReadContext::RunLocator::streampos() const
{
    if (isPinned_)
        return pinned_;
    if (following_ != nullptr)
        return following_->streampos();
    return last_;
}

// Saves the former pin before replacing it, so pins can nest; they have to end in reverse order
// for the right one to return.
NALOReadContext::Pin::Pin(NALOReadContext& context, std::streamoff position)
    : locator_(context.locator_), previous_(context.locator_.pinned_), wasPinned_(context.locator_.isPinned_)
{
    locator_.pinned_ = std::streampos(position);
    locator_.isPinned_ = true;
}

NALOReadContext::Pin::~Pin()
{
    locator_.pinned_ = previous_;
    locator_.isPinned_ = wasPinned_;
}

void NALOReadContext::follow(Locator const* klvLocator)
{
    // The position is copied while the old locator is still followed, so it stays available after
    // that locator is let go.
    if (locator_.following_ != nullptr)
        locator_.last_ = locator_.following_->streampos();
    locator_.following_ = klvLocator;
}

void NALOReadContext::startItem(unsigned long long length)
{
    valueStart_ = locator_.following_ != nullptr ? std::streamoff(locator_.following_->streampos()) : 0;
    length_ = length;
}

void NALOReadContext::endItem()
{
    if (locator_.following_ != nullptr)
        itemsEnd_ = std::streamoff(locator_.following_->streampos());
}

std::streamoff NALOReadContext::valueEnd() const
{
    // A corrupt length stops at the largest offset instead of wrapping.
    constexpr auto maxOffset = std::numeric_limits<std::streamoff>::max();
    // Compares by subtraction because adding first could overflow. With start 100, a length above
    // maxOffset - 100 yields maxOffset; a negative start is returned unchanged.
    if (valueStart_ < 0 || length_ > static_cast<unsigned long long>(maxOffset - valueStart_))
        return valueStart_ < 0 ? valueStart_ : maxOffset;
    return valueStart_ + static_cast<std::streamoff>(length_);
}

void NALOReadContext::noteLeavingFilter(std::exception_ptr failure)
{
    if (!contains(below_, failure))
        remember(theirs_, std::move(failure));
}

bool NALOReadContext::isTheirs(std::exception_ptr const& failure) const { return contains(theirs_, failure); }

void NALOReadContext::remember(std::vector<std::exception_ptr>& list, std::exception_ptr failure)
{
    // Once the list is full, further exceptions are not kept, and isTheirs() answers false for
    // them.
    if (list.size() < MAX_REMEMBERED && !contains(list, failure))
        list.push_back(std::move(failure));
}

bool NALOReadContext::contains(std::vector<std::exception_ptr> const& list, std::exception_ptr const& failure)
{
    return std::find(list.begin(), list.end(), failure) != list.end();
}
