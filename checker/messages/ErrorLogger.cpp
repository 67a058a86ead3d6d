// ErrorLogger.
#include "messages/ErrorLogger.h"

#include <algorithm>

ErrorLogger::ErrorLogger() = default;

ErrorLogger::~ErrorLogger() = default;

void ErrorLogger::setLocator(const Locator& current)
{
    // Keeps only the address, so the caller's locator must outlive its use here.
    locator = &current;
}

void ErrorLogger::startStream()
{
    locatorStack.push_back(locator);
}

// Returns to the locator below the closed one, or to null when none is left: with A and B stacked,
// closing B makes A current.
void ErrorLogger::endStream()
{
    if (!locatorStack.empty())
        locatorStack.pop_back();
    locator = locatorStack.empty() ? nullptr : locatorStack.back();
}

void ErrorLogger::warning(const util::uuid& code, const std::string& text)
{
    report(code, 1, text);
}

void ErrorLogger::error(const util::uuid& code, const std::string& text)
{
    report(code, 2, text);
}

void ErrorLogger::fatalError(const util::uuid& code, const std::string& text)
{
    // Recorded before the throw, so the highest level is already 3 when the exception is caught.
    report(code, 3, text);
    throw FatalErrorException(text);
}

void ErrorLogger::info(const std::string& text)
{
    report(util::uuid(), 0, text);
}

void ErrorLogger::report(const util::uuid& /*code*/, int level, const std::string& /*text*/)
{
    // The level only rises; info, at 0, never changes it.
    highestLevel = std::max(highestLevel, level);
}

void ErrorLogger::flush() {}

void ErrorLogger::pushLocator()
{
    startStream();
}

void ErrorLogger::popLocator()
{
    endStream();
}
