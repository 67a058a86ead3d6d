// Test stand-in of the checker library: exports the two factory functions and plays the
// callbacks of a script chosen by the checked file's name.
//
// The script is the file's base name up to its first '_' or '.', so "burst_2.mxf" plays "burst":
//   silent       progress 0 and 100 only; OK
//   messages     two findings (refused, warning), each with a detailed line; refused
//   echo         detailed lines with the path, language, options and this checker's serial; OK
//   open         OK when the file opens by the path given, refused otherwise
//   burst        1000 warnings "finding 0000" ... "finding 0999"; warning
//   progress     1001 progress reports, 0 to 1000 of 1000; OK
//   huge         progress 0, a third and all of 2^62; OK
//   wait         one warning, then progress reports until a file named path + ".go" exists; warning
//   throw        throws std::runtime_error("scripted failure")
//   throw-other  throws an int
//   anything else one warning "scripted finding" with its detailed line; warning
// Every script stops when a callback answers false and returns 0 (aborted), as the checker does.
#include <vantrel/Vantrel.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using tamo::vantrel::CheckResult;

std::atomic<int> created{0};
std::atomic<int> live{0};

std::string scriptOf(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    return name.substr(0, name.find_first_of("_."));
}

class Stopped {};

class ScriptedChecker : public tamo::vantrel::Vantrel {
public:
    explicit ScriptedChecker(int serial) : serial(serial) { ++live; }
    ~ScriptedChecker() override { --live; }
    ScriptedChecker(const ScriptedChecker&) = delete;
    ScriptedChecker& operator=(const ScriptedChecker&) = delete;

    CheckResult::Enum checkFile(const char* path, const tamo::vantrel::CheckOptions& options) override
    {
        try {
            return play(path ? path : "", options);
        } catch (const Stopped&) {
            return CheckResult::Aborted;
        }
    }
    void setCallback(tamo::vantrel::CheckCallback* value) override { callback = value; }
    void setLanguage(const char* localeName) override { language = localeName ? localeName : ""; }

private:
    CheckResult::Enum play(const std::string& path, const tamo::vantrel::CheckOptions& options)
    {
        const std::string script = scriptOf(path);
        if (script == "silent") {
            progress(0, 100);
            progress(100, 100);
            return CheckResult::OK;
        }
        if (script == "messages") {
            message(CheckResult::Refused, "first finding");
            detail("ERROR: first finding");
            message(CheckResult::Warning, "second finding");
            detail("WARN: second finding");
            return CheckResult::Refused;
        }
        if (script == "echo") {
            detail("path=" + path);
            detail("language=" + language);
            detail("options=" + std::to_string(options.systems) + "," + std::to_string(options.resolutions) + "," +
                   std::to_string(options.format4K));
            detail("checker=" + std::to_string(serial));
            return CheckResult::OK;
        }
        if (script == "open")
            return std::ifstream(path).is_open() ? CheckResult::OK : CheckResult::Refused;
        if (script == "burst") {
            for (int i = 0; i < 1000; ++i) {
                char text[32];
                std::snprintf(text, sizeof text, "finding %04d", i);
                message(CheckResult::Warning, text);
            }
            return CheckResult::Warning;
        }
        if (script == "huge") {
            constexpr long long total = 1LL << 62;
            progress(0, total);
            progress(total / 3, total);
            progress(total, total);
            return CheckResult::OK;
        }
        if (script == "progress") {
            for (long long done = 0; done <= 1000; ++done)
                progress(done, 1000);
            return CheckResult::OK;
        }
        if (script == "wait") {
            message(CheckResult::Warning, "waiting");
            // Bounded (far above any test's wait before it releases), so a test that never releases
            // the check still ends.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
            while (!std::filesystem::exists(path + ".go") && std::chrono::steady_clock::now() < deadline) {
                progress(1, 100);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return CheckResult::Warning;
        }
        if (script == "throw")
            throw std::runtime_error("scripted failure");
        if (script == "throw-other")
            throw 42;
        message(CheckResult::Warning, "scripted finding");
        detail("WARN: scripted finding");
        return CheckResult::Warning;
    }

    void message(CheckResult::Enum level, const std::string& text)
    {
        if (!callback->checkMessage(nullptr, level, util::uuid{}, text.c_str()))
            throw Stopped();
    }
    void detail(const std::string& text)
    {
        if (!callback->detailedLogMessage(nullptr, text.c_str()))
            throw Stopped();
    }
    void progress(long long done, long long total)
    {
        if (!callback->checkProgress(nullptr, done, total))
            throw Stopped();
    }

    const int serial;
    tamo::vantrel::CheckCallback* callback = nullptr;
    std::string language;
};

} // namespace

extern "C" {

tamo::vantrel::Vantrel* createTamoVantrel(const char*)
{
    return new ScriptedChecker(++created);
}

void destroyTamoVantrel(tamo::vantrel::Vantrel* checker)
{
    delete checker;
}

// For the tests: checkers made so far, and those not yet destroyed.
int scriptedCheckersCreated()
{
    return created;
}

int scriptedCheckersLive()
{
    return live;
}

} // extern "C"
