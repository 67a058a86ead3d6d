// klvutil::parse_error, the exception for bad input, and the checks that throw it.
#pragma once

#include <stdexcept>
#include <string>

#include <util/uuid.h>

class ErrorHandler;
class KLVKey;

namespace klvutil {

// Bad input: a message and the error identifier it was reported with.
class parse_error : public std::runtime_error {
public:
    parse_error(util::uuid const& code, std::string const& message);

    util::uuid const& code() const { return code_; }

private:
    util::uuid code_;
};

namespace impl {

// As the global parse_check, reporting fatalError(code, message) to the handler (when not null)
// before throwing.
void parse_check(bool const& condition, util::uuid const& code, char const* text, ErrorHandler* handler);
// Message: text + " - 0x" + the octet as two upper-case hexadecimal digits.
void parse_check(bool const& condition, util::uuid const& code, char const* text, unsigned char octet,
                 ErrorHandler* handler);

} // namespace impl
} // namespace klvutil

// Each does nothing when the condition holds and otherwise throws klvutil::parse_error.
// Message: the text.
void parse_check(bool const& condition, util::uuid const& code, char const* text);
// Message: text + " - " + the key's text form.
void parse_check(bool const& condition, util::uuid const& code, char const* text, KLVKey const& key);
// Message: text + " - 0x" + the octet as two upper-case hexadecimal digits.
void parse_check(bool const& condition, util::uuid const& code, char const* text, unsigned char octet);
