// KLVTeller: locates the events of an input chain by asking the input stream at every event.
#pragma once

#include <istream>

#include <klvmxf/InputLocator.h>
#include <klvmxf/KLVHandler.h>

// At startStream it sends setLocator(its own locator) on; before every event it records the input
// position: after the key and length field for a start event, after the value for an end event.
class KLVTeller : public KLVFilter {
public:
    explicit KLVTeller(std::istream& in) : in_(in) {}
    KLVTeller(std::istream& in, KLVHandler& handler) : in_(in), handler_(&handler) {}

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
    bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                    unsigned char*& buffer) override;
    void value(unsigned char const* bytes, unsigned long long size) override;

    void setKLVHandler(KLVHandler& handler) override { handler_ = &handler; }
    KLVHandler& getKLVHandler() override;

    virtual Locator const& getLocator() const { return locator_; }

private:
    KLVHandler& next();

    std::istream& in_;
    KLVHandler* handler_ = nullptr;
    InputLocator locator_;
};
