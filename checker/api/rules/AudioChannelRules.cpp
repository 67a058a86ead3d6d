// Audio channel rules: per target family and essence format, refuse, warn of a change, or pass.
#include "rules/AudioChannelRules.h"

#include <string>

#include <boost/format.hpp>
#include <klvmxf/labels/StandardEditRates.h>
#include <nalo/NALOEssenceFormat.h>
#include <vantrel/CheckTypes.h>

#include "messages/ApiErrorCodes.h"
#include "messages/MessageCatalogue.h"
#include "messages/SummaryMessages.h"
#include "messages/VantrelCallBack.h"

namespace tamo {
namespace vantrel {

namespace {

// Turns an audio channel count into a refusal, a warning or silence. The rule function first
// separates 4K from other material and then goes by essence format, chroma subsampling, picture
// size and edit rate. It reports through small helpers that share one sender, which gives the
// callback a summary message followed by a detail line. A true result means the count was refused;
// a warning about added or removed channels still returns false, so the caller's check goes on.
constexpr int SUMMARY_AUDIO_CHANNEL_COUNT = 23;
constexpr int SUMMARY_ODD_CHANNELS_IGNORED = 33;
constexpr int SUMMARY_CHANNELS_REMOVED = 36;
constexpr int SUMMARY_CHANNELS_ADDED = 37;

// Two-number texts take count as %1% and target as %2%; one-number callers leave target at 0, and
// it is dropped when the line is formatted.
void send(VantrelCallBack& callback, CheckResult::Enum level, const util::uuid& code, int summary, const char* detail,
          std::uint32_t count, std::uint32_t target = 0)
{
    callback.checkMessage(level, code, summaryMessageText(summary));
    boost::format line(translateMessage(CATEGORY_DETAILED_MSG, detail));
    // Texts without %2% take only the count.
    line.exceptions(boost::io::all_error_bits ^ boost::io::too_many_args_bit);
    callback.detailedLogMessage((line % count % target).str());
}

// 1920x540 is listed because an interlaced picture is stored by field, at half the height of the
// full 1080-line frame.
bool isHDStoredSize(const PictureSize& size)
{
    return size == PICTURE_SIZE_1920X1080 || size == PICTURE_SIZE_1920X540 || size == PICTURE_SIZE_1280X720;
}

} // namespace

// onRecordingMedia changes only the summary text; the level and the error code are the same either
// way.
void reportOddAudioChannels(VantrelCallBack& callback, std::uint32_t count, bool onRecordingMedia)
{
    send(callback, CheckResult::Refused, E_API_AUDIO_CHANNEL_COUNT,
         onRecordingMedia ? SUMMARY_ODD_CHANNELS_IGNORED : SUMMARY_AUDIO_CHANNEL_COUNT,
         "Even number of audio channels required - %1% channel(s) present", count);
}

void reportTooManyAudioChannels(VantrelCallBack& callback, std::uint32_t count)
{
    send(callback, CheckResult::Refused, E_API_AUDIO_CHANNEL_COUNT, SUMMARY_AUDIO_CHANNEL_COUNT,
         "Too many audio channels - %1% channels present", count);
}

void reportTooFewAudioChannels(VantrelCallBack& callback, std::uint32_t count)
{
    send(callback, CheckResult::Refused, E_API_AUDIO_CHANNEL_COUNT, SUMMARY_AUDIO_CHANNEL_COUNT,
         "Too few audio channels - %1% channel(s) present", count);
}

void reportAudioChannelsAdded(VantrelCallBack& callback, std::uint32_t count, std::uint32_t target)
{
    send(callback, CheckResult::Warning, E_API_AUDIO_CHANNELS_ADDED, SUMMARY_CHANNELS_ADDED,
         "Audio channels changed from %1% to %2%. Channel(s) will be added", count, target);
}

void reportAudioChannelsRemoved(VantrelCallBack& callback, std::uint32_t count, std::uint32_t target)
{
    send(callback, CheckResult::Warning, E_API_AUDIO_CHANNELS_REMOVED, SUMMARY_CHANNELS_REMOVED,
         "Audio channels changed from %1% to %2%. Channel(s) will be removed", count, target);
}

bool applyAudioChannelRules(VantrelCallBack& callback, const AudioChannelInput& input)
{
    const std::uint32_t n = input.channelCount;
    const bool odd = n % 2 != 0;

    // The odd test comes before the limit here, so 17 channels are reported as odd and 18 as too
    // many. In the other 4K branch the order is reversed and 17 is reported as too many.
    if (input.is4K && input.format4K == Q4KFormat::KTB) {
        if (odd) {
            reportOddAudioChannels(callback, n, true);
            return true;
        }
        if (n >= 17) {
            reportTooManyAudioChannels(callback, n);
            return true;
        }
        // Only 8 and 16 pass silently. Other even counts up to 14, zero included, get a warning
        // that they become 16, for example 10 to 16.
        if (n != 8 && n != 16)
            reportAudioChannelsAdded(callback, n, 16);
        return false;
    }
    // This branch gives no warnings: even counts from 0 to 16 pass without a message.
    if (input.is4K) {
        if (n >= 17) {
            reportTooManyAudioChannels(callback, n);
            return true;
        }
        if (odd) {
            reportOddAudioChannels(callback, n, false);
            return true;
        }
        return false;
    }

    const bool zorv = input.essenceFormat == NALOEssenceFormat::AVC_AES3;
    const bool mpeg = input.essenceFormat == NALOEssenceFormat::MPEG;
    // Below 4K, essence formats other than these two pass with any channel count.
    if (!zorv && !mpeg)
        return false;
    if (n >= 9) {
        reportTooManyAudioChannels(callback, n);
        return true;
    }
    // Zero is refused together with one. The branches below can therefore count on 2 to 8
    // channels.
    if (n <= 1) {
        reportTooFewAudioChannels(callback, n);
        return true;
    }
    // Odd counts are not refused here: 3 channels give a warning of a change to 8, and 8 pass
    // silently.
    if (zorv) {
        if (n < 8)
            reportAudioChannelsAdded(callback, n, 8);
        return false;
    }

    if (input.subsampling == SUBSAMPLING_422) {
        if (isHDStoredSize(input.storedSize) && n <= 7)
            reportAudioChannelsAdded(callback, n, 8);
        return false;
    }
    if (input.subsampling == SUBSAMPLING_420) {
        // Two channels are raised to 4 only for 720-line pictures at 50 or 59.94 frames per
        // second; elsewhere in 4:2:0 they pass. Three always become 4, four pass, and 5 to 8 are
        // cut to 4.
        const bool fast720 = input.storedSize == PICTURE_SIZE_1280X720
            && (input.editRate == EDIT_RATE_50_1 || input.editRate == EDIT_RATE_60000_1001);
        if (n >= 5)
            reportAudioChannelsRemoved(callback, n, 4);
        else if (n == 3 || (fast720 && n == 2))
            reportAudioChannelsAdded(callback, n, 4);
    }
    return false;
}

} // namespace vantrel
} // namespace tamo
