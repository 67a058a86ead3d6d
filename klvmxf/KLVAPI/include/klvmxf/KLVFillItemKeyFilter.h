// KLVFillItemKeyFilter: warns once per stream about fill item keys of an unexpected version.
#pragma once

#include <klvmxf/DullKLVFilter.h>
#include <util/uuid.h>

class ErrorHandler;

// Mode 0 accepts versions 1 and 2, any other mode exactly that version (see KLVFillItemKey.h).
// The warning is E_KLV_FILL_ITEM_KEY "unexpected fill item key version - 0x.." to the error handler,
// when one is set; events always pass on unchanged.
class KLVFillItemKeyFilter : public DullKLVFilter {
public:
    explicit KLVFillItemKeyFilter(unsigned char mode) : mode_(mode) {}
    KLVFillItemKeyFilter(KLVHandler& handler, unsigned char mode) : DullKLVFilter(handler), mode_(mode) {}

    void startStream(bool exact) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;

    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }

    void fireWarning(util::uuid const& code, char const* text, unsigned char octet);

private:
    void checkKey(KLVKey const& key);

    unsigned char mode_;
    ErrorHandler* errorHandler_ = nullptr;
    bool warned_ = false;
};
