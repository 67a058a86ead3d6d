// Validator handler.
#include "messages/ValidatorHandler.h"

#include <array>
#include <utility>

#include <boost/format.hpp>

#include <klvmxf/Locator.h>

#include "messages/ErrorCodeCatalogue.h"
#include "messages/MessageCatalogue.h"
#include "messages/SummaryMessages.h"

namespace tamo {
namespace vantrel {

// Turns findings of the validator chain into an optional summary and a detailed line. report
// chooses the rule table, summarise sends the summary, and formatDetailedLine builds the line from
// the handler's current locator. Both leave through the shared callback wrapper, which throws once
// the caller asks to stop.
ValidatorHandler::ValidatorHandler(std::shared_ptr<VantrelCallBack> callback,
                                   std::shared_ptr<const std::optional<Resolution::Enum>> resolution,
                                   CheckSelection selection, int format4K)
    : ErrorLogger(), VantrelHandler(std::move(callback), std::move(resolution), selection, format4K)
{
}

bool ValidatorHandler::summarise(const SummaryRules& rules, const util::uuid& code, int level)
{
    const auto rule = rules.find(code);
    const bool serious = level == 2 || level == 3;
    if (rule == rules.end() || !(serious || rule->second.alwaysSummarise))
        return false;
    // Always at level refused, whatever the finding's level.
    callback->checkMessage(CheckResult::Refused, code, summaryMessageText(rule->second.summaryId));
    // Tells report to skip the general 4K table, so a deck file gets one summary for a finding,
    // not two.
    return true;
}

void ValidatorHandler::report(const util::uuid& code, int level, const std::string& text)
{
    if (callback->cancelled)
        return;

    // A null pointer or an unset optional counts as not 4K. The value is read again for each
    // finding, so a class found later applies from then on.
    const bool is4K = resolution && *resolution == Resolution::UHD4K;
    if (!is4K)
        summarise(summaryRulesDefault(), code, level);
    else if (format4K != Q4KFormat::KTB || !summarise(summaryRules4KDeck(), code, level))
        summarise(summaryRules4K(), code, level);

    callback->detailedLogMessage(formatDetailedLine(*this, code, level, text));
}

std::string formatDetailedLine(const ValidatorHandler& handler, const util::uuid& code, int level,
                               const std::string& text)
{
    static constexpr std::array<const char*, 4> FORMATS = {
        "INFO:%1%",       // 0 information
        "WARN: %1% %2%",  // 1 warning
        "ERROR: %1% %2%", // 2 error
        "FATAL: %1% %2%", // 3 fatal error
    };
    if (level < 0 || static_cast<std::size_t>(level) >= FORMATS.size())
        return std::string();

    // For the text "bad tag" at offset 4096 this becomes " @ 4096, bad tag".
    std::string message;
    const Locator* locator = handler.currentLocator();
    if (locator != nullptr) {
        const std::streamoff offset = locator->streampos();
        if (offset != -1)
            message = " @ " + std::to_string(offset) + ",";
    }
    message += ' ';
    message += text;

    // FORMATS[level] becomes a temporary string that translateMessage may return by reference, so
    // the result is copied here.
    const std::string format = translateMessage(CATEGORY_DETAILED_MSG, FORMATS[level]);
    // Level 0 has one placeholder, and Boost.Format throws when fed more arguments than the format
    // takes.
    if (level == 0)
        return (boost::format(format) % message).str();
    return (boost::format(format) % errorCodeText(code) % message).str();
}

} // namespace vantrel
} // namespace tamo
