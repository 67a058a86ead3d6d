// ErrorLogger: the checker's ErrorHandler, with its locator stack and one report path per level.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <klvmxf/ErrorHandler.h>

class Locator;

// warning, error and fatalError become report(code, 1 | 2 | 3, text), info becomes
// report(nil code, 0, text). Subclasses override report; fatalError still throws after it.
// One logger serves one check on one thread.
class ErrorLogger : public ErrorHandler {
public:
    // Ends processing after a fatal error has been reported; what() is its text.
    class FatalErrorException : public std::runtime_error {
    public:
        explicit FatalErrorException(const std::string& text) : std::runtime_error(text) {}
    };

    ErrorLogger();
    ~ErrorLogger() override;

    // Makes locator current; it is kept by address and must outlive its use.
    void setLocator(const Locator& locator) override;
    // Pushes the current locator (the one of the nested stream, set just before).
    void startStream() override;
    // Pops the top of the stack; the new top becomes current, or none when the stack is empty.
    void endStream() override;
    void warning(const util::uuid& code, const std::string& text) override;
    void error(const util::uuid& code, const std::string& text) override;
    // Reports at level 3, then throws FatalErrorException.
    void fatalError(const util::uuid& code, const std::string& text) override;
    void info(const std::string& text) override;
    // Keeps the highest level seen.
    void report(const util::uuid& code, int level, const std::string& text) override;
    // Nothing is held back.
    void flush() override;
    // Same as startStream and endStream.
    void pushLocator() override;
    void popLocator() override;

    // Highest level that ErrorLogger's own report has seen; 0 at first.
    int maxLevel() const { return highestLevel; }
    // The current locator, null when none.
    const Locator* currentLocator() const { return locator; }

private:
    int highestLevel = 0;
    const Locator* locator = nullptr;
    std::vector<const Locator*> locatorStack;
};
