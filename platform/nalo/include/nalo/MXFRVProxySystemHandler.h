// MXFRVProxySystemHandler: receives the disc-proxy system item of a generic container.
#pragma once

#include <vector>

// One call per disc-proxy system item (generic-container system scheme 1 element), in stream order.
class MXFRVProxySystemHandler {
public:
    virtual ~MXFRVProxySystemHandler() = default;

    // flag: the item's flag word; payload: the proxy bytes the item carries, valid during the call.
    virtual void proxyItem(unsigned int flag, std::vector<unsigned char> const& payload) = 0;
};
