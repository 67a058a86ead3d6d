// NALORelay: the link between klvmxf's parsers and one of the caller's handlers.
#pragma once

#include <klvmxf/ForwardingHandler.h>

#include "NALOReadContext.h"

// Passes every event of Forwarding's interface on to the caller's handler, when there is one,
// through the guard's callOut, so that what the caller's code throws is known as theirs. A relay
// that does more for some events overrides those; one that pins the run locator while its events
// run overrides forward. Guard is the read's NALOReadContext, or another type with callOut(call).
template <typename Forwarding, typename Guard = NALOReadContext>
class NALORelay : public Forwarding, protected ForwardingGuard {
public:
    NALORelay(Guard& context, typename Forwarding::Handler* next) : Forwarding(next), context_(context)
    {
        this->guard_ = this;
    }

    NALORelay(NALORelay const&) = delete;
    NALORelay& operator=(NALORelay const&) = delete;

protected:
    void forward(ForwardedEvent const& event) override { context_.callOut(event); }

    Guard& context_;
};
