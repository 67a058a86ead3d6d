// NALORVProxyItem: the disc-proxy system item of a generic container, its key and its decoding.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <util/error_code.h>

class ErrorHandler;

// Generic-container system scheme 1, element 1, coded as a local set with two-byte tags and
// two-byte lengths.
constexpr KLVKey RV_PROXY_SYSTEM_ITEM{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                      0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x01, 0x00};
// Any element of system scheme 1 in any set or pack coding: octets 5, 7, 14 and 15 are free.
constexpr KLVKeyMask RV_PROXY_SCHEME_MASK{
    KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x00, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x00, 0x00),
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}};

// The item's local tags, in coded order. Each item costs 4 bytes of tag and length, so the value is
// 12 + payload bytes long, and 8 more when the flag is not 0: the length that the index checks
// count back from the end of the item.
constexpr unsigned int RV_PROXY_FLAG_TAG = 0x0001;      // 32-bit flag word, required
constexpr unsigned int RV_PROXY_PAYLOAD_TAG = 0x0002;   // the proxy bytes, required, any length
constexpr unsigned int RV_PROXY_EXTENSION_TAG = 0x0003; // 32-bit word, present exactly when the flag is not 0

constexpr util::uuid EC_MXFRVPROXY = createErrorCategory(0x4c51, 0x95d8, 0x11e1, 0xbb, 0xb2, 0x10, 0x9a, 0xdd, 0x4a, 0xc6, 0x8c);
constexpr util::uuid E_MXFRVPROXY_KEY = createErrorCode(EC_MXFRVPROXY, 0, 1);
constexpr util::uuid E_MXFRVPROXY_ITEM_UNIQUE = createErrorCode(EC_MXFRVPROXY, 0, 2);
constexpr util::uuid E_MXFRVPROXY_ITEM_TAG = createErrorCode(EC_MXFRVPROXY, 0, 3);
constexpr util::uuid E_MXFRVPROXY_ITEM_REQUIRED = createErrorCode(EC_MXFRVPROXY, 0, 4);
constexpr util::uuid E_MXFRVPROXY_ITEM_VALUE = createErrorCode(EC_MXFRVPROXY, 0, 5);

struct NALORVProxyItem {
    unsigned int flag = 0;
    // Points into the items it was decoded from.
    std::vector<unsigned char> const* payload = nullptr;
};

// Decodes the item's (tag, value) pairs; each fault is an error to the handler:
//   E_MXFRVPROXY_ITEM_TAG      "unsupported tag in proxy item - 00.04"       (item skipped)
//   E_MXFRVPROXY_ITEM_UNIQUE   "unexpected repeated proxy item - 00.02"      (first value kept)
//   E_MXFRVPROXY_ITEM_REQUIRED "missing proxy flag", "missing proxy payload", "missing proxy extension"
//   E_MXFRVPROXY_ITEM_VALUE    "invalid proxy flag value - size 2", "invalid proxy extension value - size 2",
//                              "unexpected proxy extension"
// Empty when the flag or the payload is missing or the flag is not 4 bytes; the other faults leave
// the item deliverable.
[[nodiscard]] std::optional<NALORVProxyItem> decodeRVProxyItem(
    std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items, ErrorHandler& errorHandler);

// E_MXFRVPROXY_KEY "invalid proxy system element - <key>": another element of the scheme.
void reportRVProxyKey(KLVKey const& key, ErrorHandler& errorHandler);
