// ErrorHandler: the one report interface of parsers, validators and their callers.
#pragma once

#include <string>

#include <util/uuid.h>

class Locator;

// Receives the faults found in parsed data. Holders never own it; it must outlive the run it is
// installed in. The KLV and MXF layers call the first six operations; the others serve the
// checker's validators and have empty default bodies.
class ErrorHandler {
public:
    virtual ~ErrorHandler() = default;

    // The locator whose position the following reports refer to; kept by address.
    virtual void setLocator(Locator const& locator) = 0;
    // A parse run (or a nested stream) reporting here begins; its locator was set just before.
    virtual void startStream() = 0;
    // That run is over, also after a failure.
    virtual void endStream() = 0;
    virtual void warning(util::uuid const& code, std::string const& text) = 0;
    virtual void error(util::uuid const& code, std::string const& text) = 0;
    // The caller throws after this returns; an implementation may throw from it instead.
    virtual void fatalError(util::uuid const& code, std::string const& text) = 0;

    // An information or progress text without a code.
    virtual void info(std::string const& text);
    // One report of any level: 0 information, 1 warning, 2 error, 3 fatal error.
    virtual void report(util::uuid const& code, int level, std::string const& text);
    // Reports held back by an implementation are delivered now.
    virtual void flush();
    // Saves the current locator on the handler's locator stack.
    virtual void pushLocator();
    // Drops the top of the locator stack; the one below becomes current, or none. Every push is
    // paired with one pop, also when the work between them throws.
    virtual void popLocator();
};
