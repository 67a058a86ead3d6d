// vnt_volume's commands run in the test's own process: the tool's code from its command line's
// words on, its libraries started as the tool starts them, without a start of the tool (under the
// sanitizers most of a short command's time). For the suites that run commands hundreds of times
// to reach the volume code; the tool's start, its stop signals and its paths that are no UTF-8 are
// tested by starting it (vnt_volume_tests, volume_stop_signal_tests).
#pragma once

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "vnt_volume.h"
#include "vnt_volume_run.h"

namespace vnt_in_process {

// The words of a command line as a shell splits them: blanks separate, '...' takes its text as it
// stands, \c takes c.
inline std::vector<std::string> shellWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '\'') {
            const std::size_t end = std::min(line.find('\'', at + 1), line.size());
            word.append(line, at + 1, end - at - 1);
            at = end;
            inWord = true;
        } else if (c == '\\' && at + 1 < line.size()) {
            word += line[++at];
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// True when a shell takes line as words alone (blanks, '...' and \ escapes): nothing it would
// expand, redirect, pipe or chain.
inline bool plainWords(const std::string& line)
{
    bool quoted = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && c == '\\')
            ++at;
        else if (!quoted && std::string("\"$`|;&<>()*?[]{}~#!=").find(c) != std::string::npos)
            return false;
    }
    return !quoted;
}

// What a run printed on its error and output streams, and its status.
struct Run {
    std::string err;
    std::string out;
    int status = 2;
    // Both, as a pipe that takes both reads them from the tool: its error stream as it goes, its
    // output stream (block-buffered into a pipe) at its end.
    std::string both() const { return err + out; }
};

inline std::string readWhole(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    char chunk[4096];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, file))
        text.append(chunk, n);
    return text;
}

extern "C" inline void vntInProcessBlocked(int)
{
    static const char text[] = "\nblocked: a vnt_volume command run in the test's process did not return\n";
    (void)!::write(2, text, sizeof text - 1);
    ::_exit(3);
}

// vnt_volume COMMAND R ARGS... (words), its output streams taken into the run's; a command that
// blocks ends the process after alarmSeconds. The sanitizers' reports still go to the process's
// standard error.
inline Run vntVolume(const std::vector<std::string>& words, unsigned alarmSeconds = 300)
{
    Run run;
    if (words.size() < 2)
        return run;
    if (!vntVolumeStartLibraries()) {
        run.status = 1;
        run.err = "vnt_volume: no memory for the data pool\n";
        return run;
    }
    std::FILE* const out = std::tmpfile();
    std::FILE* const err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        if (out != nullptr)
            std::fclose(out);
        if (err != nullptr)
            std::fclose(err);
        run.err = "vnt_volume run in process: no temporary file\n";
        return run;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::FILE* const keptOut = stdout;
    std::FILE* const keptErr = stderr;
    struct sigaction blocked {};
    struct sigaction kept {};
    blocked.sa_handler = vntInProcessBlocked;
    ::sigaction(SIGALRM, &blocked, &kept);
    const unsigned keptAlarm = ::alarm(alarmSeconds);
    stdout = out;
    stderr = err;
    try {
        run.status = vntVolumeRun(words[0], words[1], std::vector<std::string>(words.begin() + 2, words.end()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vnt_volume: uncaught exception: %s\n", e.what());
        run.status = 134;
    } catch (...) {
        std::fprintf(stderr, "vnt_volume: uncaught exception\n");
        run.status = 134;
    }
    std::fflush(out);
    std::fflush(err);
    stdout = keptOut;
    stderr = keptErr;
    ::alarm(keptAlarm);
    ::sigaction(SIGALRM, &kept, nullptr);
    run.out = readWhole(out);
    run.err = readWhole(err);
    std::fclose(out);
    std::fclose(err);
    return run;
}

// vnt_volume COMMAND ROOT ARGS as `tool COMMAND 'ROOT' ARGS` in a shell: ARGS a command line's words,
// ending in " 2>&1" (the error stream before the output, as a pipe reads them) or " 2>/dev/null"
// (dropped), else the error stream goes to this process's. Its standard output. ARGS a shell would
// do more with start the tool.
inline std::string vntVolumeOutput(const std::string& tool, const std::string& command, const std::string& root,
                                   const std::string& args)
{
    std::string words = args;
    enum { kOwn, kMerged, kDropped } errors = kOwn;
    for (const auto& [suffix, how] : {std::make_pair(std::string(" 2>&1"), kMerged),
                                      std::make_pair(std::string(" 2>/dev/null"), kDropped)})
        if (words.size() >= suffix.size() && words.compare(words.size() - suffix.size(), suffix.size(), suffix) == 0) {
            words.erase(words.size() - suffix.size());
            errors = how;
            break;
        }
    if (!plainWords(command) || !plainWords(words))
        return vnt_run::vntRun(tool + " " + command + " " + vnt_run::vntQuote(root) + " " + args);
    std::vector<std::string> argv = shellWords(words);
    argv.insert(argv.begin(), {command, root});
    const Run run = vntVolume(argv);
    if (errors == kOwn)
        std::fputs(run.err.c_str(), stderr);
    return errors == kMerged ? run.both() : run.out;
}

} // namespace vnt_in_process
