// ForwardingHandler: the common part of the forwarding bases, handlers that sit in front of a next
// handler of the same interface.
#pragma once

// One forwarded event: the call of the next handler's operation with the event's arguments. Refers
// to the call, so it is valid only while the forwarding operation runs.
class ForwardedEvent {
public:
    template <typename Call>
    explicit ForwardedEvent(Call& call) : call_(&call), invoke_([](void* c) { (*static_cast<Call*>(c))(); })
    {
    }

    void operator()() const { invoke_(call_); }

private:
    void* call_;
    void (*invoke_)(void*);
};

// Wraps the calls of a forwarding handler into its next handler, for a link that must tell their
// exceptions apart or pin a position while they run. forward runs the event, or throws.
class ForwardingGuard {
public:
    virtual void forward(ForwardedEvent const& event) = 0;

protected:
    ~ForwardingGuard() = default;
};

// Passes every event of Interface on to the next handler, unchanged and in the order received. A
// link derives from a forwarding base of its interface and overrides only the events it inspects,
// calling the base operation where the event goes on. Without a next handler (null) the events end
// here, and an operation with an answer answers false. Neither the next handler nor the guard is
// owned. The base adds no virtual operation: a link's operations keep the slots of its interface.
template <typename Interface>
class ForwardingHandler : public Interface {
public:
    using Handler = Interface;

    ForwardingHandler() = default;
    explicit ForwardingHandler(Interface* next) : next_(next) {}
    explicit ForwardingHandler(Interface& next) : next_(&next) {}

protected:
    // Runs call, which calls next_, when there is a next handler: through the guard when one is set.
    template <typename Call>
    void pass(Call&& call)
    {
        if (next_ == nullptr)
            return;
        if (guard_ == nullptr)
            call();
        else
            guard_->forward(ForwardedEvent(call));
    }

    // Set at construction; a link whose next handler is one of its own members, built after the
    // base, sets it in its constructor body.
    Interface* next_ = nullptr;
    ForwardingGuard* guard_ = nullptr;
};
