// NALOKLVGuard: item positions and exception origins around the caller's KLV filter.
#include "NALOKLVGuard.h"

#include <exception>

#include <util/assertion.h>

#include "NALOReadContext.h"

// Two guards bracket the caller's filter, so events run through the front guard, the filter, the
// back guard and then the handler behind them. The overrides forward through pass(), which looks
// up the next handler and notes a passing exception according to the guard's side. The front guard
// also updates the read context before an item event goes on, so code behind it can already ask
// for the item's position. enclose() has to come before setKLVHandler() on the front guard, which
// builds the chain from what enclose() stored.
void NALOKLVGuard::enclose(KLVFilter* filter, NALOKLVGuard& back)
{
    filter_ = filter;
    back_ = &back;
}

void NALOKLVGuard::setKLVHandler(KLVHandler& handler)
{
    // The back guard takes this branch when the front guard calls setKLVHandler() on it below:
    // with nothing enclosed, a guard is a plain link.
    if (back_ == nullptr) {
        next_ = &handler;
        return;
    }
    back_->setKLVHandler(handler);
    if (filter_ == nullptr) {
        next_ = back_;
        return;
    }
    // next_ changes only after the filter has taken its handler, so a throw here leaves the former
    // link in place.
    context_.callOut([&] { filter_->setKLVHandler(*back_); });
    next_ = filter_;
}

KLVHandler& NALOKLVGuard::getKLVHandler()
{
    // Fails when an event arrives before setKLVHandler() has built the chain.
    util::assertion_check(next_ != nullptr, "handler is present");
    return *next_;
}

// Returns whatever the event returns, bool or nothing. An exception from behind the back guard is
// noted there first and then ignored by the front guard's note; one thrown by the filter itself
// reaches the front guard alone and counts as the filter's.
template <typename Call>
decltype(auto) NALOKLVGuard::pass(Call&& call)
{
    try {
        return call(getKLVHandler());
    } catch (...) {
        if (side_ == Side::BACK)
            context_.noteFromBelow(std::current_exception());
        else
            context_.noteLeavingFilter(std::current_exception());
        // A bare throw passes on the same exception object. The context compares exception_ptr
        // values, so throwing a new exception here would make it look like a different failure at
        // the front guard.
        throw;
    }
}

void NALOKLVGuard::keyedItem(unsigned long long length)
{
    // The front guard alone sees the items as the reader sends them; the filter may drop or change
    // them before they reach the back guard.
    if (side_ == Side::FRONT)
        context_.startItem(length);
}

void NALOKLVGuard::keyedItemEnd()
{
    if (side_ == Side::FRONT)
        context_.endItem();
}

void NALOKLVGuard::setLocator(Locator const& locator)
{
    // Following starts before the event goes on, so a handler behind can use the run locator from
    // its setLocator() onwards.
    if (side_ == Side::FRONT)
        context_.follow(&locator);
    pass([&](KLVHandler& next) { next.setLocator(locator); });
}

void NALOKLVGuard::startStream(bool exact)
{
    pass([&](KLVHandler& next) { next.startStream(exact); });
}

void NALOKLVGuard::endStream(bool stopped)
{
    // The destructor stops the following after endStream() has been passed on, even when that
    // throws, so handlers can still ask for positions while they finish.
    struct Unfollow {
        NALOReadContext& context;
        bool front;
        ~Unfollow()
        {
            if (front)
                context.follow(nullptr);
        }
    } const unfollow{context_, side_ == Side::FRONT};
    pass([&](KLVHandler& next) { next.endStream(stopped); });
}

void NALOKLVGuard::changeBERLengthForm(unsigned char form)
{
    pass([&](KLVHandler& next) { next.changeBERLengthForm(form); });
}

bool NALOKLVGuard::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    keyedItem(length);
    return pass([&](KLVHandler& next) { return next.startIndividualItem(key, length); });
}

void NALOKLVGuard::endIndividualItem(KLVKey const& key)
{
    keyedItemEnd();
    pass([&](KLVHandler& next) { next.endIndividualItem(key); });
}

bool NALOKLVGuard::startLabel(KLVKey const& key)
{
    // A label has no value, so length 0 makes the value's end equal its start.
    keyedItem(0);
    return pass([&](KLVHandler& next) { return next.startLabel(key); });
}

void NALOKLVGuard::endLabel(KLVKey const& key)
{
    keyedItemEnd();
    pass([&](KLVHandler& next) { next.endLabel(key); });
}

bool NALOKLVGuard::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    keyedItem(length);
    return pass([&](KLVHandler& next) { return next.startUniversalSet(key, length); });
}

void NALOKLVGuard::endUniversalSet(KLVKey const& key)
{
    keyedItemEnd();
    pass([&](KLVHandler& next) { next.endUniversalSet(key); });
}

bool NALOKLVGuard::startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                                 klvutil::LengthType lengthType)
{
    keyedItem(length);
    return pass([&](KLVHandler& next) { return next.startLocalSet(key, length, tagType, lengthType); });
}

void NALOKLVGuard::endLocalSet(KLVKey const& key)
{
    keyedItemEnd();
    pass([&](KLVHandler& next) { next.endLocalSet(key); });
}

// Local items leave the context alone: its positions stay those of the keyed set around them.
bool NALOKLVGuard::startLocalItem(unsigned int tag, unsigned long long length)
{
    return pass([&](KLVHandler& next) { return next.startLocalItem(tag, length); });
}

void NALOKLVGuard::endLocalItem(unsigned int tag)
{
    pass([&](KLVHandler& next) { next.endLocalItem(tag); });
}

bool NALOKLVGuard::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    keyedItem(length);
    return pass([&](KLVHandler& next) { return next.startFixedLengthPack(key, length); });
}

void NALOKLVGuard::endFixedLengthPack(KLVKey const& key)
{
    keyedItemEnd();
    pass([&](KLVHandler& next) { next.endFixedLengthPack(key); });
}

bool NALOKLVGuard::startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                           klvutil::LengthType lengthType)
{
    keyedItem(length);
    return pass([&](KLVHandler& next) { return next.startVariableLengthPack(key, length, lengthType); });
}

void NALOKLVGuard::endVariableLengthPack(KLVKey const& key)
{
    keyedItemEnd();
    pass([&](KLVHandler& next) { next.endVariableLengthPack(key); });
}

bool NALOKLVGuard::startVariableLengthItem(unsigned long long length)
{
    return pass([&](KLVHandler& next) { return next.startVariableLengthItem(length); });
}

void NALOKLVGuard::endVariableLengthItem()
{
    pass([&](KLVHandler& next) { next.endVariableLengthItem(); });
}

bool NALOKLVGuard::startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded)
{
    // The context keeps one start and one length, not a stack, so a keyed item that starts inside
    // this wrapper replaces the wrapper's values.
    keyedItem(length);
    return pass([&](KLVHandler& next) { return next.startWrapper(key, length, dataEmbedded); });
}

void NALOKLVGuard::endWrapper(KLVKey const& key)
{
    keyedItemEnd();
    pass([&](KLVHandler& next) { next.endWrapper(key); });
}

bool NALOKLVGuard::wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                              unsigned char*& buffer)
{
    // offset, size and buffer are captured by reference, so what the next handler writes reaches
    // the reader directly.
    return pass([&](KLVHandler& next) { return next.wantsValue(length, offset, size, buffer); });
}

void NALOKLVGuard::value(unsigned char const* bytes, unsigned long long size)
{
    pass([&](KLVHandler& next) { next.value(bytes, size); });
}
