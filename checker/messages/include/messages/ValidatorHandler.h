// The ErrorHandler of a check's validator chain: summary message and detailed line per finding.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ErrorLogger.h"
#include "SummaryRules.h"
#include "VantrelHandler.h"

namespace tamo {
namespace vantrel {

// One per check, on the checking thread. Every finding becomes at most one summary message (at
// level refused, when the table that applies to the file has a row for its code and the finding
// is an error or the row says always) and one detailed line, both through the callback wrapper.
class ValidatorHandler : public ErrorLogger, public VantrelHandler {
public:
    ValidatorHandler(std::shared_ptr<VantrelCallBack> callback,
                     std::shared_ptr<const std::optional<Resolution::Enum>> resolution,
                     CheckSelection selection, int format4K);

    // Nothing at all once the check is cancelled. May throw VantrelCallBack::CancelCheckException
    // and whatever the caller's callback throws; when the stop comes with the summary, the
    // detailed line is not sent.
    void report(const util::uuid& code, int level, const std::string& text) override;

private:
    // True when the table sent a summary for the finding.
    bool summarise(const SummaryRules& rules, const util::uuid& code, int level);
};

// The detailed line of one finding: "INFO:%1%", "WARN: %1% %2%", "ERROR: %1% %2%" or
// "FATAL: %1% %2%" (translated) with the code's printable name and " @ <offset>," (when the
// handler's current locator has a position) followed by a blank and the text; empty for any
// other level.
std::string formatDetailedLine(const ValidatorHandler& handler, const util::uuid& code, int level,
                               const std::string& text);

} // namespace vantrel
} // namespace tamo
