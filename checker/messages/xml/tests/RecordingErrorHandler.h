// Test ErrorHandler that records every report with the line its locator held at the time.
#pragma once

#include <ios>
#include <stdexcept>
#include <string>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <messages/xml/XMLLocator.h>

struct RecordedReport {
    int level;          // 1 warning, 2 error, 3 fatal error
    util::uuid code;
    std::string text;
    std::streamoff line;
};

class RecordingErrorHandler : public ErrorHandler {
public:
    explicit RecordingErrorHandler(const XMLLocator* locator = nullptr) : locator_(locator) {}

    void setLocator(const Locator&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(const util::uuid& code, const std::string& text) override { record(1, code, text); }
    void error(const util::uuid& code, const std::string& text) override { record(2, code, text); }
    void fatalError(const util::uuid& code, const std::string& text) override { record(3, code, text); }

    // All texts, one a line, for failure messages.
    std::string texts() const
    {
        std::string all;
        for (const RecordedReport& report : reports)
            all += report.text + "\n";
        return all;
    }

    std::vector<RecordedReport> reports;

protected:
    virtual void record(int level, const util::uuid& code, const std::string& text)
    {
        reports.push_back({level, code, text, locator_ != nullptr ? std::streamoff(locator_->streampos()) : -2});
    }

private:
    const XMLLocator* locator_;
};

// Throws after recording its first report of at least the given level, as a fatal error or a
// cancelled check does.
class ThrowingErrorHandler : public RecordingErrorHandler {
public:
    explicit ThrowingErrorHandler(int throwLevel) : throwLevel_(throwLevel) {}

protected:
    void record(int level, const util::uuid& code, const std::string& text) override
    {
        RecordingErrorHandler::record(level, code, text);
        if (level >= throwLevel_)
            throw std::runtime_error("stopped at: " + text);
    }

private:
    int throwLevel_;
};
