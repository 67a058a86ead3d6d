// Test doubles of the rule tests: a caller callback that logs every report in order, and a wrapper around it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <vantrel/CheckTypes.h>

#include "messages/MessageCatalogue.h"
#include "messages/VantrelCallBack.h"

namespace rules_testing {

// Findings as "M<level> <code> <text>", detail lines as "D <text>", in the order they arrive.
class EventLog : public tamo::vantrel::CheckCallback {
public:
    bool checkMessage(const char*, tamo::vantrel::CheckResult::Enum level, const util::uuid& code,
                      const char* text) override
    {
        std::ostringstream event;
        event << "M" << int(level) << " " << util::to_string(code) << " " << text;
        events.push_back(event.str());
        return --answersUntilStop != 0;
    }
    bool detailedLogMessage(const char*, const char* text) override
    {
        events.push_back(std::string("D ") + text);
        return --answersUntilStop != 0;
    }
    bool checkProgress(const char*, long long, long long) override { return true; }

    std::vector<std::string> events;
    int answersUntilStop = -1; // the n-th answer is false; -1 never
};

inline std::string finding(int level, const util::uuid& code, const std::string& text)
{
    return "M" + std::to_string(level) + " " + util::to_string(code) + " " + text;
}
inline std::string detail(const std::string& text) { return "D " + text; }

// A wrapper over an EventLog, with the English catalogue for the duration of a test.
struct Reporting {
    Reporting() : savedLanguage(tamo::vantrel::messageLanguage)
    {
        tamo::vantrel::messageLanguage = static_cast<int>(tamo::vantrel::Language::English);
        callback.callback = &log;
        callback.setFileName("/media/C0001.MXF");
    }
    ~Reporting() { tamo::vantrel::messageLanguage = savedLanguage; }
    Reporting(const Reporting&) = delete;
    Reporting& operator=(const Reporting&) = delete;

    int savedLanguage;
    EventLog log;
    tamo::vantrel::VantrelCallBack callback;
};

} // namespace rules_testing
