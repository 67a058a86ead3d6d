// Test doubles shared by the check-run tests: a caller that records every report, and English texts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <util/uuid.h>
#include <vantrel/CheckTypes.h>

#include "messages/MessageCatalogue.h"

namespace vantrel_testing {

struct Message {
    int level;
    util::uuid code;
    std::string text;
};

// Records every call; the answer numbered stopAtAnswer (1-based, over all three operations) is false.
class RecordingCallback : public tamo::vantrel::CheckCallback {
public:
    bool checkMessage(const char*, tamo::vantrel::CheckResult::Enum level, const util::uuid& code,
                      const char* text) override
    {
        messages.push_back({level, code, text});
        return answer();
    }
    bool detailedLogMessage(const char*, const char* text) override
    {
        lines.emplace_back(text);
        return answer();
    }
    bool checkProgress(const char*, long long progress, long long total) override
    {
        progressCalls.emplace_back(progress, total);
        return answer();
    }

    std::vector<Message> messages;
    std::vector<std::string> lines;
    std::vector<std::pair<long long, long long>> progressCalls;
    int stopAtAnswer = 0; // 0: never
    int answers = 0;

private:
    bool answer() { return ++answers != stopAtAnswer; }
};

// English texts for the duration of a test.
class EnglishLanguage {
public:
    EnglishLanguage() : saved_(tamo::vantrel::messageLanguage)
    {
        tamo::vantrel::messageLanguage = static_cast<int>(tamo::vantrel::Language::English);
    }
    ~EnglishLanguage() { tamo::vantrel::messageLanguage = saved_; }
    EnglishLanguage(const EnglishLanguage&) = delete;
    EnglishLanguage& operator=(const EnglishLanguage&) = delete;

private:
    int saved_;
};

} // namespace vantrel_testing
