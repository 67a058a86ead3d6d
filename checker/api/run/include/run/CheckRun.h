// Helpers of the check run: the completion-time line, the clip writer's parameters and its close.
#pragma once

#include <chrono>
#include <memory>

#include <OSKOWriter/ClipParam.h>

#include "messages/MessageCatalogue.h"
#include "messages/SummaryMessages.h"
#include "messages/VantrelCallBack.h"
#include "rules/CheckRunConstants.h"

namespace tamo {
namespace vantrel {

// The checker's version as the first detailed line of a check shows it.
inline constexpr char VANTREL_VERSION[] = "1.1.2.51";

// Sends "Completed in <ms> ms" when it goes, on every way out of a check.
class CheckTimer {
public:
    explicit CheckTimer(std::shared_ptr<VantrelCallBack> callback)
        : start_(std::chrono::steady_clock::now()), callback_(std::move(callback))
    {
    }
    ~CheckTimer();

    CheckTimer(const CheckTimer&) = delete;
    CheckTimer& operator=(const CheckTimer&) = delete;

private:
    std::chrono::steady_clock::time_point start_;
    std::shared_ptr<VantrelCallBack> callback_;
};

// The parameters of the simulated ingest's clip writer.
[[nodiscard]] _Clip_Param makeClipParam(bool zorvRecordMode);

// Closes the writer (none: nothing) and reports a truncated recording, unless callback is empty.
// The writer's failure passes; a stop request leaves as VantrelCallBack::CancelCheckException.
// Writer needs Close(OSKO_TRUNCATE_STATUS&).
template <typename Writer>
void closeWriter(Writer* writer, const std::shared_ptr<VantrelCallBack>& callback)
{
    if (!writer)
        return;
    OSKO_TRUNCATE_STATUS status = OSKO_TRUNCATE_NONE;
    writer->Close(status);
    if (!callback)
        return;

    constexpr int SUMMARY_PROBLEM_NOT_SPECIFIED = 7;
    const util::uuid* code = nullptr;
    const char* line = nullptr;
    switch (status) {
    case OSKO_TRUNCATE_ANNULUS:
        code = &E_OSKO_TRUNCATE_ANNULUS;
        line = "OSKO Close Failed OSKO_TRUNCATE_ANNULUS";
        break;
    case OSKO_TRUNCATE_DURATION:
        code = &E_OSKO_TRUNCATE_DURATION;
        line = "OSKO Close Failed OSKO_TRUNCATE_DURATION";
        break;
    case OSKO_TRUNCATE_AUDIO:
        code = &E_OSKO_TRUNCATE_AUDIO;
        line = "OSKO Close Failed OSKO_TRUNCATE_AUDIO";
        break;
    default:
        return;
    }
    callback->checkMessage(CheckResult::Refused, *code, summaryMessageText(SUMMARY_PROBLEM_NOT_SPECIFIED));
    callback->detailedLogMessage(translateMessage(CATEGORY_DETAILED_MSG, line));
}

} // namespace vantrel
} // namespace tamo
