// Forwarding bases of libNALO's own handler interfaces: every event goes on to the next handler
// unchanged (ForwardingHandler).
#pragma once

#include <memory>
#include <vector>

#include <klvmxf/ForwardingHandler.h>
#include <nalo/MXFRVProxySystemHandler.h>
#include <nalo/NALOMetadataHandler.h>

// Relays metadata events one for one, each as a single call on next_ made inside pass. A subclass
// that overrides an event has to call the version here if the next handler is still to receive it.
class ForwardingNALOMetadataHandler : public ForwardingHandler<NALOMetadataHandler> {
public:
    using ForwardingHandler::ForwardingHandler;

    void startMetadata() override
    {
        pass([&] { next_->startMetadata(); });
    }
    void endMetadata() override
    {
        pass([&] { next_->endMetadata(); });
    }
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override
    {
        // The next handler gets the same objects, not copies, so a change made to them before this
        // call is seen further down.
        pass([&] { next_->model(roots); });
    }
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override
    {
        // The lambda captures by reference and the bytes are not copied.
        pass([&] { next_->xmlMetadata(bytes, size); });
    }
};

class ForwardingMXFRVProxySystemHandler : public ForwardingHandler<MXFRVProxySystemHandler> {
public:
    using ForwardingHandler::ForwardingHandler;

    void proxyItem(unsigned int flag, std::vector<unsigned char> const& payload) override
    {
        pass([&] { next_->proxyItem(flag, payload); });
    }
};
