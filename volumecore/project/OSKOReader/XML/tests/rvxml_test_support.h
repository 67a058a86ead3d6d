// Helpers of the read-only view's XML model tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <RVXML/XMLException.h>

namespace rvxml_test {

// The message of the XMLException f throws; "no exception" when it throws none.
inline std::string xmlMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const OSKOCORE::RVXML::XMLException& e) {
        return e.what();
    }
    return "no exception";
}

struct SdkFailure {
    long code = 0;
    std::string text = "no exception";
};

inline SdkFailure sdkFailure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const OSKOCORE::SDKException& e) {
        return {e.error(), e.what()};
    }
    return {};
}

// True when text holds "(" + message + ")".
inline bool carries(const SdkFailure& failure, const std::string& message)
{
    return failure.text.find("(" + message + ")") != std::string::npos;
}

// A 44-digit restricted UMID text made from a seed.
inline std::string umid44(int seed)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text(44, '0');
    for (int i = 0; i < 44; ++i)
        text[i] = hex[(seed * 7 + i * 3) % 16];
    return text;
}

} // namespace rvxml_test
