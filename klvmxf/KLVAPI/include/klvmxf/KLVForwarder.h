// KLVForwarder: passes every event to a handler that a subclass chooses.
#pragma once

#include <klvmxf/KLVHandler.h>

// Sits in a chain as a handler whose next handler is decided by a subclass through
// getForwardHandler. All the other events of KLVHandler are overridden here, so a subclass has
// just that one method left to supply before it can be instantiated.
class KLVForwarder : public KLVHandler {
public:
    KLVForwarder() = default;

    void setLocator(Locator const& locator) override;
    void startStream(bool exact) override;
    void endStream(bool stopped) override;
    void changeBERLengthForm(unsigned char form) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;
    bool startLabel(KLVKey const& key) override;
    void endLabel(KLVKey const& key) override;
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override;
    void endUniversalSet(KLVKey const& key) override;
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override;
    void endLocalSet(KLVKey const& key) override;
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    void endLocalItem(unsigned int tag) override;
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override;
    void endFixedLengthPack(KLVKey const& key) override;
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 klvutil::LengthType lengthType) override;
    void endVariableLengthPack(KLVKey const& key) override;
    bool startVariableLengthItem(unsigned long long length) override;
    void endVariableLengthItem() override;
    bool startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded) override;
    void endWrapper(KLVKey const& key) override;
    // The offset, size and buffer are references, so what the chosen handler changes in them has
    // to reach the producer. The value call that follows must go to the same handler, because the
    // octets may lie in its buffer.
    bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                    unsigned char*& buffer) override;
    void value(unsigned char const* bytes, unsigned long long size) override;

    // Returns a reference, so a subclass needs a handler at hand. If its choice varies, an item's
    // start and end events must still reach the same handler.
    virtual KLVHandler& getForwardHandler() = 0;
};
