// Test doubles shared by the message tests: a recording caller callback, a fixed locator, a language guard.
#pragma once

#include <ios>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <klvmxf/Locator.h>
#include <vantrel/CheckTypes.h>

#include "messages/MessageCatalogue.h"

namespace testing_support {

// Stands in for the caller of a check, so that tests can see what was delivered and decide the
// answers. RecordingCallback stores each accepted message as a Delivered, which can be compared
// and printed in failure messages, and returns configurable answers, where false asks the check to
// stop. FixedLocator supplies a constant stream position, and LanguageGuard switches the global
// language for one scope.
struct Delivered {
    int level;
    util::uuid code;
    std::string text;
    bool operator==(const Delivered& other) const
    {
        return level == other.level && code == other.code && text == other.text;
    }
    friend std::ostream& operator<<(std::ostream& out, const Delivered& d)
    {
        return out << "{" << d.level << ", " << d.code << ", \"" << d.text << "\"}";
    }
};

// Records every call; answers with the configured results or throws when asked to.
class RecordingCallback : public tamo::vantrel::CheckCallback {
public:
    bool checkMessage(const char* file, tamo::vantrel::CheckResult::Enum level, const util::uuid& code,
                      const char* text) override
    {
        // Noted before a possible throw, so files counts attempts while messages and lines hold
        // only the calls that returned.
        files.push_back(file);
        if (throwOnMessage)
            throw std::runtime_error("callback failed");
        // The text is copied into a string, so the entry does not depend on the caller's pointer.
        messages.push_back({level, code, text});
        return messageAnswer;
    }
    bool detailedLogMessage(const char* file, const char* text) override
    {
        files.push_back(file);
        if (throwOnLine)
            throw std::runtime_error("callback failed");
        lines.push_back(text);
        return lineAnswer;
    }
    bool checkProgress(const char* file, long long progress, long long total) override
    {
        files.push_back(file);
        progressCalls.push_back({progress, total});
        return progressAnswer;
    }

    bool messageAnswer = true;
    bool lineAnswer = true;
    bool progressAnswer = true;
    bool throwOnMessage = false;
    bool throwOnLine = false;
    std::vector<std::string> files;
    std::vector<Delivered> messages;
    std::vector<std::string> lines;
    std::vector<std::pair<long long, long long>> progressCalls;
};

// A logger keeps only the address, so the locator must outlive its use there. An offset of -1
// stands for an unknown position.
class FixedLocator : public Locator {
public:
    explicit FixedLocator(std::streamoff offset) : position(offset) {}
    const std::streampos& streampos() const override { return position; }

private:
    std::streampos position;
};

// Sets the process-wide language for one test and restores the previous one.
class LanguageGuard {
public:
    // The old value is saved in the initialiser, before the body overwrites it.
    explicit LanguageGuard(tamo::vantrel::Language language) : saved(tamo::vantrel::messageLanguage)
    {
        tamo::vantrel::messageLanguage = static_cast<int>(language);
    }
    ~LanguageGuard() { tamo::vantrel::messageLanguage = saved; }
    // A copy would restore the language a second time, possibly after a later change.
    LanguageGuard(const LanguageGuard&) = delete;
    LanguageGuard& operator=(const LanguageGuard&) = delete;

private:
    int saved;
};

} // namespace testing_support
