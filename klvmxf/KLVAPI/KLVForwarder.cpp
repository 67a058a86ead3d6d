// KLVForwarder: passes every event to the handler a subclass chooses.
#include <klvmxf/KLVForwarder.h>

// Relays KLV events, with their arguments unchanged, to the handler that getForwardHandler()
// returns. The choice is asked for again at every event, so a subclass can switch targets in
// mid-stream. It must then keep the start, value and end events of one item on the same target,
// because nothing here remembers where the start went. The locator is relayed as well, so a target
// chosen later has not received it through this class unless it is set again.
void KLVForwarder::setLocator(Locator const& locator) { getForwardHandler().setLocator(locator); }
void KLVForwarder::startStream(bool exact) { getForwardHandler().startStream(exact); }
void KLVForwarder::endStream(bool stopped) { getForwardHandler().endStream(stopped); }
void KLVForwarder::changeBERLengthForm(unsigned char form) { getForwardHandler().changeBERLengthForm(form); }

// The target's answer is returned as it is, so the caller learns whether that handler wants the
// item's contents.
bool KLVForwarder::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    return getForwardHandler().startIndividualItem(key, length);
}

void KLVForwarder::endIndividualItem(KLVKey const& key) { getForwardHandler().endIndividualItem(key); }
bool KLVForwarder::startLabel(KLVKey const& key) { return getForwardHandler().startLabel(key); }
void KLVForwarder::endLabel(KLVKey const& key) { getForwardHandler().endLabel(key); }

bool KLVForwarder::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    return getForwardHandler().startUniversalSet(key, length);
}

void KLVForwarder::endUniversalSet(KLVKey const& key) { getForwardHandler().endUniversalSet(key); }

// Tag and length types travel with the start event only; a target that needs them for the local
// items has to keep them.
bool KLVForwarder::startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                                 klvutil::LengthType lengthType)
{
    return getForwardHandler().startLocalSet(key, length, tagType, lengthType);
}

void KLVForwarder::endLocalSet(KLVKey const& key) { getForwardHandler().endLocalSet(key); }

bool KLVForwarder::startLocalItem(unsigned int tag, unsigned long long length)
{
    return getForwardHandler().startLocalItem(tag, length);
}

void KLVForwarder::endLocalItem(unsigned int tag) { getForwardHandler().endLocalItem(tag); }

bool KLVForwarder::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    return getForwardHandler().startFixedLengthPack(key, length);
}

void KLVForwarder::endFixedLengthPack(KLVKey const& key) { getForwardHandler().endFixedLengthPack(key); }

bool KLVForwarder::startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                           klvutil::LengthType lengthType)
{
    return getForwardHandler().startVariableLengthPack(key, length, lengthType);
}

void KLVForwarder::endVariableLengthPack(KLVKey const& key) { getForwardHandler().endVariableLengthPack(key); }

// Items of a pack carry no key or tag, so a target tells them apart by their order alone.
bool KLVForwarder::startVariableLengthItem(unsigned long long length)
{
    return getForwardHandler().startVariableLengthItem(length);
}

void KLVForwarder::endVariableLengthItem() { getForwardHandler().endVariableLengthItem(); }

bool KLVForwarder::startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded)
{
    return getForwardHandler().startWrapper(key, length, dataEmbedded);
}

void KLVForwarder::endWrapper(KLVKey const& key) { getForwardHandler().endWrapper(key); }

// Offset, size and buffer are passed on by reference, so what the target writes into them reaches
// the caller directly.
bool KLVForwarder::wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                              unsigned char*& buffer)
{
    return getForwardHandler().wantsValue(length, offset, size, buffer);
}

void KLVForwarder::value(unsigned char const* bytes, unsigned long long size)
{
    getForwardHandler().value(bytes, size);
}
