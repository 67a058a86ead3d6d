// The per-checker wrapper of the caller's callback: file name, de-duplication, worst level, cancel.
#pragma once

#include <set>
#include <string>
#include <utility>

#include <vantrel/CheckTypes.h>

namespace tamo {
namespace vantrel {

// Every report of a check passes through here on the checking thread; not thread-safe. The check
// run reads cancelled and worstLevel directly.
class VantrelCallBack {
public:
    // Thrown by value to unwind the reporting code once the caller asked to stop.
    class CancelCheckException {};

    // Starts a check of path: clears cancelled only; the reported messages and the worst level
    // stay, so a wrapper serves one check.
    void setFileName(const std::string& path);

    // Delivers (level, code, text) unless the same level and text was delivered before (the
    // first code wins) or the caller asked to stop (then only E_API_CHECK_CANCELLED passes, once).
    // worstLevel follows every accepted report, repeats included. Exceptions of the caller's
    // callback pass; throws CancelCheckException when cancelled, also if it was set before.
    void checkMessage(CheckResult::Enum level, const util::uuid& code, const std::string& text);
    // The same, never throws: for clean-up and error paths.
    void checkMessageNoThrow(CheckResult::Enum level, const util::uuid& code, const std::string& text) noexcept;

    // Hands the line to the caller, even after a stop request (no de-duplication); a false answer
    // sets cancelled. Throws CancelCheckException when cancelled.
    void detailedLogMessage(const std::string& line);
    // The same without CancelCheckException; an exception of the caller's callback is swallowed
    // (cancelled is then left as it was).
    void detailedLogMessageNoThrow(const std::string& line) noexcept;

    // A false answer sets cancelled. Throws CancelCheckException when cancelled.
    void checkProgress(long long progress, long long total);

    // detailedLogMessage and checkProgress without CancelCheckException: a false answer sets
    // cancelled, and an exception of the caller's callback passes.
    void detailedLogMessageNoCancel(const std::string& line);
    void checkProgressNoCancel(long long progress, long long total);

    CheckCallback* callback = nullptr; // not owned; null: everything is recorded, nothing delivered
    std::string fileName;              // UTF-8, the first argument of every callback call
    bool cancelled = false;            // the caller answered false to some callback
    std::set<std::pair<int, std::string>> reportedMessages; // (level, text) already passed on
    int worstLevel = CheckResult::OK;  // lowest level reported; a lower level is a worse result

private:
    void report(CheckResult::Enum level, const util::uuid& code, const std::string& text);
    void throwIfCancelled() const;
};

} // namespace vantrel
} // namespace tamo
