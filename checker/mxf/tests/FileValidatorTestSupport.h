// Test support of the file validator tests: an error handler that records reports and progress
// texts, and a metadata handler that counts what reaches it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <nalo/NALOMetadataHandler.h>

struct FileValidatorReport {
    int level; // 0 info, 1 warning, 2 error, 3 fatal error
    util::uuid code;
    std::string text;
};

class ReportRecorder : public ErrorHandler {
public:
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override { reports.push_back({1, code, text}); }
    void error(util::uuid const& code, std::string const& text) override { reports.push_back({2, code, text}); }
    void fatalError(util::uuid const& code, std::string const& text) override { reports.push_back({3, code, text}); }
    // Progress texts have no code, so the record gets a value-initialised one.
    void info(std::string const& text) override { reports.push_back({0, {}, text}); }

    std::vector<std::string> texts(int level) const
    {
        std::vector<std::string> found;
        for (auto const& report : reports)
            if (report.level == level)
                found.push_back(report.text);
        return found;
    }
    // Compares the whole text at any level; a report that merely contains the text is not counted.
    int count(std::string const& text) const
    {
        int n = 0;
        for (auto const& report : reports)
            n += report.text == text ? 1 : 0;
        return n;
    }
    // Every report, one a line, for failure messages.
    std::string all() const
    {
        std::string lines;
        for (auto const& report : reports)
            lines += std::to_string(report.level) + " " + report.text + "\n";
        return lines;
    }

    // Public so that tests can compare its size before and after a step.
    std::vector<FileValidatorReport> reports;
};

class CountingMetadataHandler : public NALOMetadataHandler {
public:
    void startMetadata() override { ++starts; }
    void endMetadata() override { ++ends; }
    void model(std::vector<std::shared_ptr<MetadataRoot>> const&) override { ++models; }
    void xmlMetadata(unsigned char const*, unsigned long) override { ++xmls; }

    int starts = 0;
    int ends = 0;
    int models = 0;
    int xmls = 0;
};
