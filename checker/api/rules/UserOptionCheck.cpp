// User option check: selection tests, set texts and the mismatch report.
#include "rules/UserOptionCheck.h"

#include <array>

#include <boost/format.hpp>

#include "messages/ApiErrorCodes.h"
#include "messages/MessageCatalogue.h"
#include "messages/SummaryMessages.h"
#include "messages/VantrelCallBack.h"

namespace tamo {
namespace vantrel {

namespace {

// Indexed by the family mask 1 to 7 (System50 1, System60 2, System24 4).
constexpr std::array<const char*, 8> SYSTEM_SET_TEXTS = {
    nullptr, "50", "60", "50, 60", "24", "24, 50", "24, 60", "24, 50, 60",
};
// Indexed by the resolution mask 1 to 3 (SDHD 1, UHD4K 2).
constexpr std::array<const char*, 4> RESOLUTION_SET_TEXTS = {nullptr, "SD/HD", "4k", "SD/HD, 4k"};

constexpr int SUMMARY_NOT_SELECTED_VIDEO_FORMAT = 30;
constexpr int SUMMARY_NOT_SELECTED_FRAME_RATE = 32;

// Turns a mask into its table text, with N taken from the table passed in. For the system table, 5
// gives "24, 50", while 0, 8 and an unset value give the translated unknown text.
template <std::size_t N>
std::string setText(const std::array<const char*, N>& texts, std::optional<std::uint32_t> value, const char* unknown)
{
    // The order matters: the value must be set and below N before it indexes the table, and the
    // null entry at 0 must be caught because a std::string cannot be built from a null pointer.
    if (value && *value < N && texts[*value])
        return texts[*value];
    return translateMessage(CATEGORY_API, unknown);
}

} // namespace

bool UserOptionCheck::isSystemRejected() const
{
    // Rejects when masking drops one of the file's bits: a file value of 6 against options 4
    // leaves 4, which differs from 6, while options 6 or 7 leave it whole. An unset value stops at
    // the first operand.
    return fileSystem && (*fileSystem & options.systems) != *fileSystem;
}

bool UserOptionCheck::isResolutionRejected() const
{
    // Stricter than isResolutionSelected: a file value of 3 against options 1 shares a bit and
    // counts as selected there, but is rejected here.
    return fileResolution && (*fileResolution & options.resolutions) != *fileResolution;
}

std::string UserOptionCheck::systemSetText(std::optional<std::uint32_t> value)
{
    return setText(SYSTEM_SET_TEXTS, value, "Unknown System");
}

std::string UserOptionCheck::resolutionSetText(std::optional<std::uint32_t> value)
{
    return setText(RESOLUTION_SET_TEXTS, value, "Unknown Resolution");
}

std::string UserOptionCheck::frameRateMismatchText() const
{
    // Carries the unset state over, so an unknown family reaches systemSetText as unset and not as
    // some number.
    const std::optional<std::uint32_t> file = fileSystem ? std::optional<std::uint32_t>(*fileSystem) : std::nullopt;
    // The placeholders are numbered, so a translation may swap them. A file value of 1 against
    // options 6 fills in "50" and "24, 60".
    return (boost::format(translateMessage(CATEGORY_DETAILED_MSG,
                                           "File not specified frame rate - Actual: %1% Expected: %2%"))
            % systemSetText(file) % systemSetText(options.systems))
        .str();
}

std::string UserOptionCheck::resolutionMismatchText() const
{
    const std::optional<std::uint32_t> file =
        fileResolution ? std::optional<std::uint32_t>(*fileResolution) : std::nullopt;
    // A file value of 2 against options 1 fills in "4k" as actual and "SD/HD" as expected.
    return (boost::format(translateMessage(CATEGORY_DETAILED_MSG,
                                           "File not specified resolution - Actual: %1% Expected: %2%"))
            % resolutionSetText(file) % resolutionSetText(options.resolutions))
        .str();
}

bool UserOptionCheck::checkOptions(VantrelCallBack& callback, const CheckOptions& options)
{
    if (options.systems != 0 && options.resolutions != 0)
        return true;
    // Both masks empty is tested first, since the single test on systems would match that case too
    // and name only one of them.
    const char* text = options.systems == 0 && options.resolutions == 0
        ? "Invalid User Options: No system or resolutions specified"
        : options.systems == 0 ? "Invalid User Options: No system specified"
                               : "Invalid User Options: No resolutions specified";
    callback.checkMessageNoThrow(CheckResult::Aborted, E_API_INVALID_OPTIONS,
                                 translateMessage(CATEGORY_SUMMARY_MSG, text));
    return false;
}

void UserOptionCheck::report(VantrelCallBack& callback) const
{
    // The two tests are independent, so a file that fails both gets four messages, the frame-rate
    // pair first.
    if (isSystemRejected()) {
        callback.checkMessageNoThrow(CheckResult::RefusedUser, E_API_FRAME_RATE_NOT_SELECTED,
                                     summaryMessageText(SUMMARY_NOT_SELECTED_FRAME_RATE));
        callback.detailedLogMessageNoThrow(frameRateMismatchText());
    }
    if (isResolutionRejected()) {
        callback.checkMessageNoThrow(CheckResult::RefusedUser, E_API_RESOLUTION_NOT_SELECTED,
                                     summaryMessageText(SUMMARY_NOT_SELECTED_VIDEO_FORMAT));
        callback.detailedLogMessageNoThrow(resolutionMismatchText());
    }
}

} // namespace vantrel
} // namespace tamo
