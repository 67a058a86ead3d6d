// NALOKLVGuard: the KLV filters on either side of the caller's KLV filter in a sequential read.
#pragma once

#include <klvmxf/KLVHandler.h>

class NALOReadContext;

// Passes every event on unchanged. The front guard, first behind the KLV reader, follows the KLV
// reader's locator and records where each keyed item's value starts and where it ends; it counts an exception that
// leaves the caller's filter without having passed the back guard as the filter's own. The back
// guard, last in front of the MXF layer, notes the exceptions that come from below.
class NALOKLVGuard : public KLVFilter {
public:
    enum class Side { FRONT, BACK };

    NALOKLVGuard(NALOReadContext& context, Side side) : context_(context), side_(side) {}

    // Front only: setKLVHandler(h) then chains this guard -> filter (when not null) -> back -> h.
    void enclose(KLVFilter* filter, NALOKLVGuard& back);

    void setKLVHandler(KLVHandler& handler) override;
    KLVHandler& getKLVHandler() override;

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

private:
    template <typename Call>
    decltype(auto) pass(Call&& call);
    void keyedItem(unsigned long long length);
    void keyedItemEnd();

    NALOReadContext& context_;
    Side const side_;
    KLVHandler* next_ = nullptr;
    KLVFilter* filter_ = nullptr;
    NALOKLVGuard* back_ = nullptr;
};
