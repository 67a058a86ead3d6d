// MXFRunInSkipper: finds the first partition pack key of an MXF stream after an optional run-in.
#pragma once

#include <istream>

#include <util/uuid.h>

class ErrorHandler;

// Reads one byte at a time until the 11 bytes common to every partition pack key,
// 06 0E 2B 34 02 05 01 01 0D 01 02, and returns how many bytes came before them. The stream is left
// at the first key byte: a stream that reports positions seeks back, any other gets the 11 bytes
// put back (its buffer must keep that much putback room). A run-in of maxLength bytes is found, one
// of maxLength + 1 is not; at most maxLength + 11 bytes are read.
// Failures are reported to the error handler as fatal errors (when one is set) and thrown as
// std::runtime_error with the same text: E_IOS_FAILURE "input stream is not good()", "unsuccessful
// get()", "unsuccessful seekg()", "unsuccessful putback()"; E_MXF_RUN_IN "invalid run-in" when the
// key is not found (also for an empty stream).
class MXFRunInSkipper {
public:
    // The run-in limit of MXF (SMPTE ST 377-1): fewer than 64 KiB before the header partition.
    static constexpr unsigned int MAX_RUN_IN_LENGTH = 65535;

    MXFRunInSkipper() = default;
    virtual ~MXFRunInSkipper() = default;

    // Not owned; it must outlive every skipRunIn.
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }
    virtual unsigned int skipRunIn(std::istream& in, unsigned int maxLength);

    [[noreturn]] void fireFatalError(util::uuid const& code, char const* text);

private:
    ErrorHandler* errorHandler_ = nullptr;
};
