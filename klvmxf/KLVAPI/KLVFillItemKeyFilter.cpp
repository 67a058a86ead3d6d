// KLVFillItemKeyFilter: one warning per stream about fill item keys of an unexpected version.
#include <klvmxf/KLVFillItemKeyFilter.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVFillItemKey.h>

#include "KLVStreamIO.h"

// Passes a KLV event stream through unchanged while watching the version octet of fill item keys
// at both start and end of individual items. The first unexpected version in a stream raises a
// warning, and warned_ then silences the check until startStream clears it.
void KLVFillItemKeyFilter::startStream(bool exact)
{
    warned_ = false;
    DullKLVFilter::startStream(exact);
}

bool KLVFillItemKeyFilter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    checkKey(key);
    return DullKLVFilter::startIndividualItem(key, length);
}

void KLVFillItemKeyFilter::endIndividualItem(KLVKey const& key)
{
    checkKey(key);
    DullKLVFilter::endIndividualItem(key);
}

void KLVFillItemKeyFilter::checkKey(KLVKey const& key)
{
    if (warned_ || key != FILL_ITEM)
        return;
    unsigned char const version = key[7];
    // Mode 0 accepts versions 1 and 2; another mode accepts just its own number, so version 1
    // warns under mode 2.
    bool const expected = mode_ == 0 ? (version == 1 || version == 2) : version == mode_;
    if (expected)
        return;
    // Set before the handler runs, so the matching end event does not warn again.
    warned_ = true;
    fireWarning(E_KLV_FILL_ITEM_KEY, "unexpected fill item key version", version);
}

void KLVFillItemKeyFilter::fireWarning(util::uuid const& code, char const* text, unsigned char octet)
{
    if (errorHandler_ != nullptr)
        errorHandler_->warning(code, std::string(text) + " - " + klvutil::impl::hexOctet(octet));
}
