// A handler that records the NRT check's findings with the line of the locator in use.
#pragma once

#include <ios>
#include <string>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/InputLocator.h>

namespace nrt_testing {

struct Finding {
    // fatalError() is stored here as level 3.
    int level;   // 1 warning, 2 error
    util::uuid code;
    std::string text;
    // Stream position of the locator at the time of the report, or -2 when the handler has no
    // locator.
    long line;
};

class RecordingHandler : public ErrorHandler {
public:
    explicit RecordingHandler(const InputLocator* locator = nullptr) : locator_(locator) {}
    // Ignored: the locator given to the constructor stays in use.
    void setLocator(const Locator&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(const util::uuid& code, const std::string& text) override { record(1, code, text); }
    void error(const util::uuid& code, const std::string& text) override { record(2, code, text); }
    void fatalError(const util::uuid& code, const std::string& text) override { record(3, code, text); }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> all;
        for (const Finding& finding : findings)
            all.push_back(finding.text);
        return all;
    }

    std::vector<Finding> findings;

private:
    void record(int level, const util::uuid& code, const std::string& text)
    {
        // The position is read during the report itself, so it shows the element the checker had
        // moved its locator to by then.
        findings.push_back({level, code, text, locator_ ? long(std::streamoff(locator_->streampos())) : -2});
    }
    // Not owned. It must outlive the handler, because record() reads through it.
    const InputLocator* locator_;
};

} // namespace nrt_testing
