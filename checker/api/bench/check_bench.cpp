// Throughput of the whole check (libvantrel's checkFile) of one file, in MB/s.
//
// Usage: vantrel_check_bench FILE [RUNS]
// Built with -DVNT_COUNT_COPIES=ON it also prints the bytes copied in user space per file byte.
// Checks FILE RUNS times (3 by default), each with a fresh checker, and prints the findings and
// detail lines of the first run, then the seconds, MB/s and page faults of every run, their best
// and median.
// Exits 1 when a run did not read the whole file (its last progress short of the file's size) or
// when the runs disagree on the findings. Time the file's plain read beside it (cat FILE >
// /dev/null) with the file in the page cache: scripts/bench-check.sh does both.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nalo/NALOCopyCount.h>
#include <util/uuid.h>
#include <vantrel/Vantrel.h>

namespace {

using namespace tamo::vantrel;

// Detail lines printed from the first run; the rest are only counted.
constexpr std::size_t PRINTED_LINES = 60;

struct Finding {
    CheckResult::Enum level;
    std::string code;
    std::string text;

    bool operator==(const Finding& other) const
    {
        return level == other.level && code == other.code && text == other.text;
    }
};

// Keeps the findings and the detail lines, counts the progress reports and keeps the last one.
class CountingCallback : public CheckCallback {
public:
    bool checkMessage(const char*, CheckResult::Enum level, const util::uuid& code, const char* text) override
    {
        findings.push_back({level, util::to_string(code), text});
        return true;
    }
    bool detailedLogMessage(const char*, const char* text) override
    {
        lines.emplace_back(text);
        return true;
    }
    bool checkProgress(const char*, long long progress, long long total) override
    {
        ++progressCalls;
        lastProgress = progress;
        lastTotal = total;
        return true;
    }

    std::vector<Finding> findings;
    std::vector<std::string> lines;
    long long progressCalls = 0;
    long long lastProgress = -1;
    long long lastTotal = -1;
};

struct Run {
    CheckResult::Enum result;
    double seconds;
    // Page faults of the whole process during the run (minor: fresh or reclaimed pages).
    long pageFaults;
    std::unique_ptr<CountingCallback> caller;
};

struct CheckerDeleter {
    void operator()(Vantrel* checker) const { destroyTamoVantrel(checker); }
};

long minorFaults()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

Run checkOnce(const char* path)
{
    auto caller = std::make_unique<CountingCallback>();
    const std::unique_ptr<Vantrel, CheckerDeleter> checker(createTamoVantrel(""));
    checker->setLanguage("en_US");
    checker->setCallback(caller.get());
    const long faults = minorFaults();
    const auto start = std::chrono::steady_clock::now();
    const CheckResult::Enum result = checker->checkFile(path, CheckOptions{});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {result, seconds, minorFaults() - faults, std::move(caller)};
}

const char* resultName(CheckResult::Enum result)
{
    switch (result) {
    case CheckResult::Aborted:
        return "Aborted";
    case CheckResult::Refused:
        return "Refused";
    case CheckResult::RefusedUser:
        return "RefusedUser";
    case CheckResult::Warning:
        return "Warning";
    case CheckResult::OK:
        return "OK";
    }
    return "unknown";
}

double megabytesPerSecond(long long bytes, double seconds)
{
    return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0;
}

void printFirstRun(const Run& run)
{
    const CountingCallback& caller = *run.caller;
    std::printf("result: %s\n", resultName(run.result));
    std::printf("findings: %zu\n", caller.findings.size());
    for (const Finding& f : caller.findings)
        std::printf("  finding %s %s %s\n", resultName(f.level), f.code.c_str(), f.text.c_str());
    std::printf("detail lines: %zu\n", caller.lines.size());
    const std::size_t shown = std::min(caller.lines.size(), PRINTED_LINES);
    for (std::size_t i = 0; i < shown; ++i)
        std::printf("  line %s\n", caller.lines[i].c_str());
    if (shown < caller.lines.size())
        std::printf("  ... %zu more lines\n", caller.lines.size() - shown);
    std::printf("progress reports: %lld, last %lld of %lld\n", caller.progressCalls, caller.lastProgress,
                caller.lastTotal);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const char* path = argv[1];
    const int runs = argc == 3 ? std::atoi(argv[2]) : 3;
    struct stat info {};
    if (stat(path, &info) != 0 || runs < 1) {
        std::fprintf(stderr, "%s: no such file or bad run count\n", path);
        return 2;
    }
    const long long size = static_cast<long long>(info.st_size);
    std::printf("file: %s\nsize: %lld bytes (%.1f MB)\n", path, size, static_cast<double>(size) / 1e6);

    std::vector<Run> done;
    for (int i = 0; i < runs; ++i) {
        done.push_back(checkOnce(path));
        const Run& run = done.back();
        std::printf("run %d: %.3f s, %.1f MB/s, %s, %zu findings, %zu lines, %ld page faults\n", i + 1,
                    run.seconds, megabytesPerSecond(size, run.seconds), resultName(run.result),
                    run.caller->findings.size(), run.caller->lines.size(), run.pageFaults);
        std::fflush(stdout);
    }
    printFirstRun(done.front());

    bool sound = true;
    for (std::size_t i = 0; i < done.size(); ++i) {
        const CountingCallback& caller = *done[i].caller;
        if (caller.lastProgress != size || caller.lastTotal != size) {
            std::printf("run %zu did NOT read the whole file: last progress %lld of %lld, file %lld\n", i + 1,
                        caller.lastProgress, caller.lastTotal, size);
            sound = false;
        }
        if (done[i].result != done.front().result || !(caller.findings == done.front().caller->findings)) {
            std::printf("run %zu gave other findings than run 1\n", i + 1);
            sound = false;
        }
    }
    if (sound)
        std::printf("whole file read: last progress == file size in every run\n");
#ifdef VNT_COUNT_COPIES
    std::printf("copies: %.2f bytes copied in user space per file byte (%llu bytes in %d runs)\n",
                static_cast<double>(nalo::copiedBytes()) / static_cast<double>(size) / runs,
                static_cast<unsigned long long>(nalo::copiedBytes()), runs);
#endif

    std::vector<double> seconds;
    for (const Run& run : done)
        seconds.push_back(run.seconds);
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds.size() % 2 ? seconds[seconds.size() / 2]
                                             : (seconds[seconds.size() / 2 - 1] + seconds[seconds.size() / 2]) / 2;
    std::printf("check: best %.3f s = %.1f MB/s, median %.3f s = %.1f MB/s (%d runs)\n", seconds.front(),
                megabytesPerSecond(size, seconds.front()), median, megabytesPerSecond(size, median), runs);
    return sound ? 0 : 1;
}
