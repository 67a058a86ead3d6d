// Format recognition and the recording-format rules decided from the header pass alone.
#pragma once

#include <cstdint>
#include <string>

#include <klvmxf/MXFRational.h>

namespace tamo {
namespace vantrel {

class MXFStatistics;
class VantrelCallBack;
struct UserOptionCheck;

// The edit rate rounded up to whole frames: (n + d - 1) / d. Throws util::assertion_failure
// ("invalid frame rate") for a denominator that is not positive.
[[nodiscard]] std::int64_t roundedFrameRate(const MXFRational& rate);

// The one-line description of the format ("1920x1080 4:2:2 Zorv-I 59.94i LPCM 8ch SinglePartition");
// empty for a format it cannot name. Sets zorvRecordMode, system, resolution and clears
// rateRuleReported. Throws util::assertion_failure for a frame rate outside the 24, 25/50 and
// 30/60 families ("invalid frame rate") or a partition record without a partition key ("valid
// partition key"). statistics.masterMetadata must be set.
[[nodiscard]] std::string formatDescription(MXFStatistics& statistics);

// Shows the description, refuses formats the media do not take, applies the maker's AVC format
// rules, the user-option, file-name, audio-channel, duration, GOP, signal-standard and parameter-set
// rules. Returns true when the check goes on to the validation read; false when the file is
// refused here, when masterMetadata is empty (nothing sent) or when the caller asked to stop (the
// cancellation is then reported). The assertion failures of formatDescription pass.
[[nodiscard]] bool checkFormat(VantrelCallBack& callback, MXFStatistics& statistics, UserOptionCheck& optionCheck,
                               const std::string& path);

} // namespace vantrel
} // namespace tamo
