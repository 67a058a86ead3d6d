// Helpers of the checker object's own rules: sending a finding, and sums of sizes from the file.
#pragma once

#include <limits>
#include <string>

#include <boost/format.hpp>
#include <vantrel/CheckTypes.h>

#include "messages/MessageCatalogue.h"
#include "messages/SummaryMessages.h"
#include "messages/VantrelCallBack.h"

namespace tamo {
namespace vantrel {

// Summary ids (the fixed headlines of SUMMARY_MESSAGES) of the checker object's own findings.
namespace own_rule_summary {
constexpr int SYNTAX_ERROR_BODY = 4;            // "Syntax error MXF File Body"
constexpr int HEADER_PROBLEM = 9;               // "Problem MXF File Header"
constexpr int BODY_PROBLEM = 11;                // "Problem MXF File Body"
constexpr int SIZE_DISPARITY = 21;              // "Elementary Stream data size disparity"
constexpr int ILLEGAL_REALTIME_METADATA = 22;   // "Illegal Real-time Metadata track"
constexpr int REALTIME_METADATA_ERROR = 29;     // "Error in Real-time Metadata track"
constexpr int REALTIME_METADATA_REMOVED = 35;   // "Some of the Real-time Metadata track will be removed during ingest"
} // namespace own_rule_summary

// The summary (level, code, text of summaryId), then the detail line: detailText translated in the
// detailed-message category, then filled with args in order. A stop request leaves as
// VantrelCallBack::CancelCheckException. Pass small integers as unsigned, never as characters.
template <typename... Args>
void sendFinding(VantrelCallBack& callback, CheckResult::Enum level, const util::uuid& code, int summaryId,
                 const char* detailText, const Args&... args)
{
    callback.checkMessage(level, code, summaryMessageText(summaryId));
    boost::format line(translateMessage(CATEGORY_DETAILED_MSG, detailText));
    (static_cast<void>(line % args), ...);
    callback.detailedLogMessage(line.str());
}

// Sizes read from a file can add up past 2^64; a sum that stops at the maximum still exceeds every limit.
[[nodiscard]] constexpr unsigned long long addSaturating(unsigned long long a, unsigned long long b)
{
    return b > std::numeric_limits<unsigned long long>::max() - a ? std::numeric_limits<unsigned long long>::max()
                                                                   : a + b;
}

} // namespace vantrel
} // namespace tamo
