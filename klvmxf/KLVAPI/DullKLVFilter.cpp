// DullKLVFilter: passes every event unchanged to the next handler and returns its result.
#include <klvmxf/DullKLVFilter.h>

#include <util/assertion.h>

// Each forwarding method below fetches its target here at the moment of the event, so a handler
// must be set before the first event, setLocator included. A handler exchanged between two events
// receives the later one; it then sees an end event without the matching start if the exchange
// falls inside an item.
KLVHandler& DullKLVFilter::getKLVHandler()
{
    util::assertion_check(handler_ != nullptr, "handler is present");
    return *handler_;
}

void DullKLVFilter::setLocator(Locator const& locator) { getKLVHandler().setLocator(locator); }
void DullKLVFilter::startStream(bool exact) { getKLVHandler().startStream(exact); }
void DullKLVFilter::endStream(bool stopped) { getKLVHandler().endStream(stopped); }
void DullKLVFilter::changeBERLengthForm(unsigned char form) { getKLVHandler().changeBERLengthForm(form); }

// The returned bool is the next handler's decision on the contents. KLVElement reads the value on
// true and skips it on false, so changing the result here would change what is read from the
// stream.
bool DullKLVFilter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    return getKLVHandler().startIndividualItem(key, length);
}

void DullKLVFilter::endIndividualItem(KLVKey const& key) { getKLVHandler().endIndividualItem(key); }
bool DullKLVFilter::startLabel(KLVKey const& key) { return getKLVHandler().startLabel(key); }
void DullKLVFilter::endLabel(KLVKey const& key) { getKLVHandler().endLabel(key); }

bool DullKLVFilter::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    return getKLVHandler().startUniversalSet(key, length);
}

void DullKLVFilter::endUniversalSet(KLVKey const& key) { getKLVHandler().endUniversalSet(key); }

// Tag and length codings travel with the event because a receiver such as GenericKLVWriter
// compares them with the key and uses them for the items that follow.
bool DullKLVFilter::startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                                  klvutil::LengthType lengthType)
{
    return getKLVHandler().startLocalSet(key, length, tagType, lengthType);
}

void DullKLVFilter::endLocalSet(KLVKey const& key) { getKLVHandler().endLocalSet(key); }

bool DullKLVFilter::startLocalItem(unsigned int tag, unsigned long long length)
{
    return getKLVHandler().startLocalItem(tag, length);
}

void DullKLVFilter::endLocalItem(unsigned int tag) { getKLVHandler().endLocalItem(tag); }

bool DullKLVFilter::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    return getKLVHandler().startFixedLengthPack(key, length);
}

void DullKLVFilter::endFixedLengthPack(KLVKey const& key) { getKLVHandler().endFixedLengthPack(key); }

bool DullKLVFilter::startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                            klvutil::LengthType lengthType)
{
    return getKLVHandler().startVariableLengthPack(key, length, lengthType);
}

void DullKLVFilter::endVariableLengthPack(KLVKey const& key) { getKLVHandler().endVariableLengthPack(key); }

bool DullKLVFilter::startVariableLengthItem(unsigned long long length)
{
    return getKLVHandler().startVariableLengthItem(length);
}

void DullKLVFilter::endVariableLengthItem() { getKLVHandler().endVariableLengthItem(); }

bool DullKLVFilter::startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded)
{
    return getKLVHandler().startWrapper(key, length, dataEmbedded);
}

void DullKLVFilter::endWrapper(KLVKey const& key) { getKLVHandler().endWrapper(key); }

// The three references are passed straight through, so the next handler's choice of chunk and
// buffer goes back to the reader. When it supplies a buffer, the reader fills that buffer and
// hands the same pointer to value().
bool DullKLVFilter::wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                               unsigned char*& buffer)
{
    return getKLVHandler().wantsValue(length, offset, size, buffer);
}

// The octets are passed on without a copy. KLVElement reuses its piece buffer for the next piece,
// so a handler that needs them after the call must copy them.
void DullKLVFilter::value(unsigned char const* bytes, unsigned long long size)
{
    getKLVHandler().value(bytes, size);
}
