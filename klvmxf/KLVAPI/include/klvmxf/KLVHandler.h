// KLVHandler: the event interface of KLV data flowing through a chain, and KLVFilter.
#pragma once

#include <klvmxf/KLVCoding.h>

class KLVKey;
class Locator;

// Events of one stream, in this order:
//   optionally setLocator(L) (L stays valid until endStream);
//   startStream(exact): exact says every length in a start event is exact before the contents;
//   items; endStream(stopped): false at the natural end, true when stopped early or unwinding.
// changeBERLengthForm(form) announces the form of the BER length fields that follow; a reader sends
// it whenever a field's form differs from the last one reported (so always before the first).
// Each item is a start event, its contents when the start returned true, and its end event, which
// always follows, also after false. Lengths are value lengths; sets and packs count all their
// contents. Local items and pack elements come only inside their set or pack.
// Value delivery of n octets: a reading producer asks wantsValue(n, offset, size, buffer) with
// offset = first octet not yet delivered, size = octets remaining, buffer = null. false declines the
// rest. On true the handler may raise offset (skip), lower size and supply a buffer of at least size
// octets; the producer fills it and calls value(buffer, size) once, or without a buffer calls value
// with consecutive pieces of at most 65,536 octets; then it asks again for the rest. Coders skip
// wantsValue and send value(whole value) after a true start. A zero-length value brings neither.
// Handlers keep nothing handed to them beyond the call, except the locator until endStream.
class KLVHandler {
public:
    virtual ~KLVHandler() = default;

    virtual void setLocator(Locator const& locator) = 0;
    virtual void startStream(bool exact) = 0;
    virtual void endStream(bool stopped) = 0;
    virtual void changeBERLengthForm(unsigned char form) = 0;
    virtual bool startIndividualItem(KLVKey const& key, unsigned long long length) = 0;
    virtual void endIndividualItem(KLVKey const& key) = 0;
    // A label has no length and no value; the result changes nothing.
    virtual bool startLabel(KLVKey const& key) = 0;
    virtual void endLabel(KLVKey const& key) = 0;
    virtual bool startUniversalSet(KLVKey const& key, unsigned long long length) = 0;
    virtual void endUniversalSet(KLVKey const& key) = 0;
    virtual bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                               klvutil::LengthType lengthType) = 0;
    virtual void endLocalSet(KLVKey const& key) = 0;
    virtual bool startLocalItem(unsigned int tag, unsigned long long length) = 0;
    virtual void endLocalItem(unsigned int tag) = 0;
    virtual bool startFixedLengthPack(KLVKey const& key, unsigned long long length) = 0;
    virtual void endFixedLengthPack(KLVKey const& key) = 0;
    virtual bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                         klvutil::LengthType lengthType) = 0;
    virtual void endVariableLengthPack(KLVKey const& key) = 0;
    virtual bool startVariableLengthItem(unsigned long long length) = 0;
    virtual void endVariableLengthItem() = 0;
    virtual bool startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded) = 0;
    virtual void endWrapper(KLVKey const& key) = 0;
    virtual bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                            unsigned char*& buffer) = 0;
    virtual void value(unsigned char const* bytes, unsigned long long size) = 0;
};

// A handler in front of a next handler, which it does not own.
class KLVFilter : public KLVHandler {
public:
    virtual void setKLVHandler(KLVHandler& handler) = 0;
    virtual KLVHandler& getKLVHandler() = 0;
};
