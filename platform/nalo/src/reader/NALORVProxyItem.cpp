// NALORVProxyItem: decoding and checks of the disc-proxy system item.
#include "NALORVProxyItem.h"

#include <sstream>
#include <string>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFUtil.h>

namespace {

// Sorts the proxy item's tagged values into three slots, checks them against one another and
// builds the result from flag and payload. After a fault is reported decoding goes on if the error
// handler returns, so one call can report several. The result points into the caller's items,
// which have to outlive it unchanged.
constexpr std::size_t WORD_SIZE = 4;

// The first byte ends up highest: 00 00 01 02 gives 258. More than four bytes would push the first
// ones out, so callers check the size beforehand.
unsigned int bigEndianWord(std::vector<unsigned char> const& bytes)
{
    unsigned int word = 0;
    for (unsigned char byte : bytes)
        word = (word << 8) | byte;
    return word;
}

std::string sizeText(std::vector<unsigned char> const& bytes) { return " - size " + std::to_string(bytes.size()); }

} // namespace

std::optional<NALORVProxyItem> decodeRVProxyItem(
    std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items, ErrorHandler& errorHandler)
{
    std::vector<unsigned char> const* flag = nullptr;
    std::vector<unsigned char> const* payload = nullptr;
    std::vector<unsigned char> const* extension = nullptr;
    for (auto const& [tag, value] : items) {
        std::vector<unsigned char> const** slot = nullptr;
        if (tag == RV_PROXY_FLAG_TAG)
            slot = &flag;
        else if (tag == RV_PROXY_PAYLOAD_TAG)
            slot = &payload;
        else if (tag == RV_PROXY_EXTENSION_TAG)
            slot = &extension;
        auto const tagText = mxfutil::tagText(static_cast<unsigned short>(tag));
        if (slot == nullptr) {
            errorHandler.error(E_MXFRVPROXY_ITEM_TAG, "unsupported tag in proxy item - " + tagText);
            continue;
        }
        // Tests the pointer, not the content, so an empty first value also counts as present.
        if (*slot != nullptr) {
            errorHandler.error(E_MXFRVPROXY_ITEM_UNIQUE, "unexpected repeated proxy item - " + tagText);
            continue;
        }
        *slot = &value;
    }

    if (flag == nullptr)
        errorHandler.error(E_MXFRVPROXY_ITEM_REQUIRED, "missing proxy flag");
    if (payload == nullptr)
        errorHandler.error(E_MXFRVPROXY_ITEM_REQUIRED, "missing proxy payload");
    if (flag != nullptr && flag->size() != WORD_SIZE) {
        errorHandler.error(E_MXFRVPROXY_ITEM_VALUE, "invalid proxy flag value" + sizeText(*flag));
        // Clearing the flag shares the empty return below; the missing-flag check has already run,
        // so the fault is reported once.
        flag = nullptr;
    }
    if (flag == nullptr || payload == nullptr)
        return std::nullopt;

    NALORVProxyItem const item{bigEndianWord(*flag), payload};
    // At most one extension fault is reported: with flag 0, an extension of the wrong size is just
    // unexpected.
    if (extension == nullptr && item.flag != 0)
        errorHandler.error(E_MXFRVPROXY_ITEM_REQUIRED, "missing proxy extension");
    else if (extension != nullptr && item.flag == 0)
        errorHandler.error(E_MXFRVPROXY_ITEM_VALUE, "unexpected proxy extension");
    else if (extension != nullptr && extension->size() != WORD_SIZE)
        errorHandler.error(E_MXFRVPROXY_ITEM_VALUE, "invalid proxy extension value" + sizeText(*extension));
    return item;
}

void reportRVProxyKey(KLVKey const& key, ErrorHandler& errorHandler)
{
    std::ostringstream text;
    text << "invalid proxy system element - " << key;
    errorHandler.error(E_MXFRVPROXY_KEY, text.str());
}
