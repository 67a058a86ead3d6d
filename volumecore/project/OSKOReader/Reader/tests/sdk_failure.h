// Test support of the clip reader: the code and message of the SDKException a call ends in.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include <OSKOCOREAPI/SDKException.h>

namespace clip_reader_test {

// The message without the " @file:line" that the exception's text adds; {0, ""} when the call
// returns.
inline std::pair<long, std::string> sdkFailure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OSKOCORE::SDKException& e) {
        const std::string text = e.what();
        const std::size_t at = text.rfind(") @");
        return {e.error(), at == std::string::npos ? text : text.substr(2, at - 2)};
    }
    return {0, ""};
}

} // namespace clip_reader_test
