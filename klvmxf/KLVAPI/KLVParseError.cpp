// klvutil::parse_error and the checks that throw it.
#include <klvmxf/KLVParseError.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVKey.h>

#include "KLVStreamIO.h"

namespace klvutil {

// Carries an error code with its message and supplies the checks that throw it. All the
// parse_check forms do nothing when the condition holds, and build their message text only on
// failure. Those in klvutil::impl can report to an ErrorHandler first; the global ones have none
// to report to.
parse_error::parse_error(util::uuid const& code, std::string const& message)
    : std::runtime_error(message), code_(code)
{
}

namespace {

[[noreturn]] void fail(util::uuid const& code, std::string const& message, ErrorHandler* handler)
{
    // An exception thrown by the handler replaces parse_error; if fatalError returns, the throw
    // below still ends the parse.
    if (handler != nullptr)
        handler->fatalError(code, message);
    throw parse_error(code, message);
}

} // namespace

namespace impl {

void parse_check(bool const& condition, util::uuid const& code, char const* text, ErrorHandler* handler)
{
    if (!condition)
        fail(code, text, handler);
}

void parse_check(bool const& condition, util::uuid const& code, char const* text, unsigned char octet,
                 ErrorHandler* handler)
{
    if (!condition)
        fail(code, std::string(text) + " - " + hexOctet(octet), handler);
}

} // namespace impl
} // namespace klvutil

void parse_check(bool const& condition, util::uuid const& code, char const* text)
{
    klvutil::impl::parse_check(condition, code, text, nullptr);
}

void parse_check(bool const& condition, util::uuid const& code, char const* text, KLVKey const& key)
{
    // The key's text form follows the message, joined by " - ".
    if (!condition)
        throw klvutil::parse_error(code, std::string(text) + " - " + klvutil::impl::keyText(key));
}

void parse_check(bool const& condition, util::uuid const& code, char const* text, unsigned char octet)
{
    klvutil::impl::parse_check(condition, code, text, octet, nullptr);
}
