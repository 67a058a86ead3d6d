// MXFPrimedSetParser: turns KLV local sets with two-byte tags into MXFPrimedSet values through a primer.
#pragma once

#include <map>
#include <vector>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFPrimedSet.h>

class ErrorHandler;
class Locator;

// Expects: setLocator and setErrorHandler (both optional, neither owned), startStream, local sets
// with their items, endStream. Every other KLV event is ignored.
//
// A local set with other than two-byte tags is refused. A two-byte-tag set must come in state READY
// (assertion "before primed set": the metadata form's primer pack has not been seen yet); canHandle
// decides whether it is read. Each item's tag is resolved through getPrimer(): a tag the primer
// lacks goes to handleUnknownTag and the item is skipped; a property met twice in one set is the
// error E_MXF_ITEM_UNIQUE "unexpected repeated property - 3C.0A" and the first value stays. An
// accepted set goes to handle() at its end, with the locator's positions at its start and its end
// (offset -1 without a locator). Values arrive only through value(), which needs an open item
// ("in primed set"); item buffers grow as bytes arrive, never from the length a start announces.
//
// Subclasses that override startStream or endStream call these first, then notify their handler.
class MXFPrimedSetParser : public DullKLVHandler {
public:
    MXFPrimedSetParser() = default;

    void setLocator(Locator const& locator) override;
    // Needs state IDLE ("before start"); the state becomes READY.
    void startStream(bool exact) override;
    // Any state: IDLE, and the locator is forgotten.
    void endStream(bool stopped) override;
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override;
    void endLocalSet(KLVKey const& key) override;
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    // Always true, out-arguments untouched: values come in pieces through value().
    bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                    unsigned char*& buffer) override;
    void value(unsigned char const* bytes, unsigned long long size) override;

    virtual void setErrorHandler(ErrorHandler& errorHandler);
    // Tag to property key, used to resolve the tags of every set.
    [[nodiscard]] virtual std::map<unsigned short, KLVKey> const& getPrimer() const = 0;
    // Whether a two-byte-tag local set under this key is wanted.
    [[nodiscard]] virtual bool canHandle(KLVKey const& key) = 0;
    // Each complete wanted set.
    virtual void handle(MXFPrimedSet const& set) = 0;
    // An item whose tag getPrimer() lacks; the item is skipped afterwards.
    virtual void handleUnknownTag(unsigned short tag) = 0;

protected:
    enum class State {
        IDLE,            // no stream open
        AWAITING_PRIMER, // stream open, no primer pack yet (header metadata only)
        READING_PRIMER,  // inside the primer pack (header metadata only)
        READY,           // sets may start
        IN_SET,          // inside an accepted local set
    };

    [[nodiscard]] State state() const { return state_; }
    void setState(State state) { state_ = state; }
    // Null when none was set.
    [[nodiscard]] ErrorHandler* errorHandler() const { return errorHandler_; }
    [[nodiscard]] Locator const* locator() const { return locator_; }

private:
    State state_ = State::IDLE;
    Locator const* locator_ = nullptr;
    ErrorHandler* errorHandler_ = nullptr;
    MXFPrimedSet set_;
    std::vector<unsigned char>* item_ = nullptr;
    bool handled_ = false;
};
