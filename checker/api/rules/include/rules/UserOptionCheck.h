// The user's choice of frame-rate families and resolution classes, and the test of a file against it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <vantrel/CheckTypes.h>

namespace tamo {
namespace vantrel {

class VantrelCallBack;

// Plain record: the check run copies the caller's options in (clearing the file's values), the
// format rules record the file's family and class and call report.
struct UserOptionCheck {
    UserOptionCheck() = default;
    explicit UserOptionCheck(const CheckOptions& options) : options(options) {}

    [[nodiscard]] std::int32_t format4K() const { return options.format4K; }
    // Any common bit of r and the resolutions mask.
    [[nodiscard]] bool isResolutionSelected(Resolution::Enum r) const { return (options.resolutions & r) != 0; }

    void setFileSystem(System::Enum s) { fileSystem = s; }
    void setFileResolution(Resolution::Enum r) { fileResolution = r; }

    // A known file value that is not wholly inside its mask; an unknown one is never rejected.
    [[nodiscard]] bool isSystemRejected() const;
    [[nodiscard]] bool isResolutionRejected() const;
    [[nodiscard]] bool isRejected() const { return isSystemRejected() || isResolutionRejected(); }

    // Display text of a family (resolution) value or mask; the translated "Unknown System"
    // ("Unknown Resolution") when not set or not in the table.
    [[nodiscard]] static std::string systemSetText(std::optional<std::uint32_t> value);
    [[nodiscard]] static std::string resolutionSetText(std::optional<std::uint32_t> value);

    [[nodiscard]] std::string frameRateMismatchText() const;
    [[nodiscard]] std::string resolutionMismatchText() const;

    // Sends, through the no-throw forms, the frame-rate mismatch (level 2, summary 32) and then the
    // resolution mismatch (level 2, summary 30), each finding followed by its detail line.
    void report(VantrelCallBack& callback) const;

    // Accepts options whose two masks are both non-zero; otherwise sends, no-throw, the finding
    // (level 0, E_API_INVALID_OPTIONS) naming the empty mask(s) and rejects them.
    [[nodiscard]] static bool checkOptions(VantrelCallBack& callback, const CheckOptions& options);

    CheckOptions options;
    std::optional<System::Enum> fileSystem;
    std::optional<Resolution::Enum> fileResolution;
};

} // namespace vantrel
} // namespace tamo
