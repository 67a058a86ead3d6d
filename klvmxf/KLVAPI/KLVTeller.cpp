// KLVTeller: locates the events of an input chain by the input stream's position.
#include <klvmxf/KLVTeller.h>

#include <util/assertion.h>

// Hands KLV events on unchanged while keeping locator_ in step with the input. Each event goes
// through next(), which updates locator_ from in_ before returning the handler, so the position is
// current when the handler runs. Unlike KLVMonitor, it adds up no lengths and needs no matching
// start and end events for its position.
KLVHandler& KLVTeller::getKLVHandler()
{
    util::assertion_check(handler_ != nullptr, "handler is present");
    return *handler_;
}

KLVHandler& KLVTeller::next()
{
    // The same locator_ object is updated in place, so the handler needs to receive it only once,
    // in startStream. An event forwarded through getKLVHandler() alone would show the position of
    // the previous event.
    locator_ = in_;
    return getKLVHandler();
}

// A locator from upstream is dropped, as the handler is given locator_ instead.
void KLVTeller::setLocator(Locator const&) {}

void KLVTeller::startStream(bool exact)
{
    // The locator has to be handed over before startStream, so that the handler can already use it
    // there.
    getKLVHandler().setLocator(locator_);
    next().startStream(exact);
}

void KLVTeller::endStream(bool stopped) { next().endStream(stopped); }
void KLVTeller::changeBERLengthForm(unsigned char form) { next().changeBERLengthForm(form); }

bool KLVTeller::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    return next().startIndividualItem(key, length);
}

void KLVTeller::endIndividualItem(KLVKey const& key) { next().endIndividualItem(key); }
bool KLVTeller::startLabel(KLVKey const& key) { return next().startLabel(key); }
void KLVTeller::endLabel(KLVKey const& key) { next().endLabel(key); }

bool KLVTeller::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    return next().startUniversalSet(key, length);
}

void KLVTeller::endUniversalSet(KLVKey const& key) { next().endUniversalSet(key); }

bool KLVTeller::startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                              klvutil::LengthType lengthType)
{
    return next().startLocalSet(key, length, tagType, lengthType);
}

void KLVTeller::endLocalSet(KLVKey const& key) { next().endLocalSet(key); }
bool KLVTeller::startLocalItem(unsigned int tag, unsigned long long length) { return next().startLocalItem(tag, length); }
void KLVTeller::endLocalItem(unsigned int tag) { next().endLocalItem(tag); }

bool KLVTeller::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    return next().startFixedLengthPack(key, length);
}

void KLVTeller::endFixedLengthPack(KLVKey const& key) { next().endFixedLengthPack(key); }

bool KLVTeller::startVariableLengthPack(KLVKey const& key, unsigned long long length, klvutil::LengthType lengthType)
{
    return next().startVariableLengthPack(key, length, lengthType);
}

void KLVTeller::endVariableLengthPack(KLVKey const& key) { next().endVariableLengthPack(key); }
bool KLVTeller::startVariableLengthItem(unsigned long long length) { return next().startVariableLengthItem(length); }
void KLVTeller::endVariableLengthItem() { next().endVariableLengthItem(); }

bool KLVTeller::startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded)
{
    return next().startWrapper(key, length, dataEmbedded);
}

void KLVTeller::endWrapper(KLVKey const& key) { next().endWrapper(key); }

bool KLVTeller::wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                           unsigned char*& buffer)
{
    // The position is taken before the handler answers, so a skip it requests through offset shows
    // up at a later event at the earliest.
    return next().wantsValue(length, offset, size, buffer);
}

// What the handler sees here is where the input stands when the value is delivered, which depends
// on how far the reader has read.
void KLVTeller::value(unsigned char const* bytes, unsigned long long size) { next().value(bytes, size); }
