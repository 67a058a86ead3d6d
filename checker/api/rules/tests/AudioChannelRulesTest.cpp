// Audio channel rules: refusals, warnings and passes per target family and essence format.
#include <gtest/gtest.h>

#include <klvmxf/labels/StandardEditRates.h>
#include <nalo/NALOEssenceFormat.h>

#include "messages/ApiErrorCodes.h"
#include "rules/AudioChannelRules.h"
#include "rules_test_support.h"

using namespace tamo::vantrel;
using namespace rules_testing;

namespace {

// Shared by the refusals for too many, too few and, in the server family, odd counts; only the
// detail line after it tells them apart.
const std::string TOO_MANY_FINDING = finding(1, E_API_AUDIO_CHANNEL_COUNT, "Illegal in number of Audio channels");
// Carries the same error code as the finding above but its own text, and is expected only in the
// deck family rows.
const std::string ODD_ON_MEDIA = finding(1, E_API_AUDIO_CHANNEL_COUNT,
                                         "Clip with odd number of audio channels on recording media is ignored");
// The two level 3 findings go with rows that are not refused: the file passes with a notice that
// its channel count will change.
const std::string ADDED = finding(3, E_API_AUDIO_CHANNELS_ADDED, "No-signal audio channels will be added during ingest");
const std::string REMOVED = finding(3, E_API_AUDIO_CHANNELS_REMOVED, "Audio channels will be removed during ingest");

// The detail line expected after ADDED; added(4, 16) reads "Audio channels changed from 4 to 16.
// Channel(s) will be added".
std::string added(int from, int to)
{
    return detail("Audio channels changed from " + std::to_string(from) + " to " + std::to_string(to)
                  + ". Channel(s) will be added");
}
std::string removed(int from, int to)
{
    return detail("Audio channels changed from " + std::to_string(from) + " to " + std::to_string(to)
                  + ". Channel(s) will be removed");
}

// A 4K input in which only the target family varies: 1 selects KTB and the 0 used below selects
// KTA. The channel count stays 0 until the row loop sets it.
AudioChannelInput uhd(std::int32_t format4K)
{
    AudioChannelInput input;
    input.is4K = true;
    input.format4K = format4K;
    input.essenceFormat = NALOEssenceFormat::AVC_AES3;
    input.subsampling = SUBSAMPLING_422;
    input.storedSize = PICTURE_SIZE_3840X2160;
    input.editRate = EDIT_RATE_60000_1001;
    return input;
}

// Leaves is4K false and format4K at 0, so these inputs differ only in format, subsampling, stored
// size and rate. Interlaced sizes are passed with field height, as in 1920x540.
AudioChannelInput hd(std::uint32_t essenceFormat, ChromaSubsampling subsampling, PictureSize size, MXFRational rate)
{
    AudioChannelInput input;
    input.essenceFormat = essenceFormat;
    input.subsampling = subsampling;
    input.storedSize = size;
    input.editRate = rate;
    return input;
}

} // namespace

// Runs each row through applyAudioChannelRules and compares both the refusal and the complete
// event list, so an extra, missing or reordered message fails the row.
TEST(AudioChannelRules, Decisions)
{
    // The two 4K inputs show that the order of the tests depends on the family: 17 channels is
    // reported as odd for KTB but as too many for KTA. Zero channels also differ, raised to 16 for
    // KTB and passed without a message for KTA.
    const AudioChannelInput ktb = uhd(1);
    const AudioChannelInput kta = uhd(0);
    // Covers both limits of this format: 0 and 1 are refused as too few, 2 is raised to 8, 8
    // passes and 9 is refused as too many, although it is odd as well.
    const AudioChannelInput zorvHD =
        hd(NALOEssenceFormat::AVC_AES3, SUBSAMPLING_422, PICTURE_SIZE_1920X540, EDIT_RATE_30000_1001);
    const AudioChannelInput mpeg422i =
        hd(NALOEssenceFormat::MPEG, SUBSAMPLING_422, PICTURE_SIZE_1920X540, EDIT_RATE_30000_1001);
    // Differs from the input above only in stored width, which decides the outcome: 4 channels
    // pass here but are raised to 8 at 1920.
    const AudioChannelInput mpeg422x1440 =
        hd(NALOEssenceFormat::MPEG, SUBSAMPLING_422, PICTURE_SIZE_1440X540, EDIT_RATE_30000_1001);
    // Here 2 and 4 channels both pass, while 3 is raised to 4 and 8 is cut to 4.
    const AudioChannelInput mpeg420i =
        hd(NALOEssenceFormat::MPEG, SUBSAMPLING_420, PICTURE_SIZE_1920X540, EDIT_RATE_25_1);
    const AudioChannelInput mpeg420p60 =
        hd(NALOEssenceFormat::MPEG, SUBSAMPLING_420, PICTURE_SIZE_1280X720, EDIT_RATE_60000_1001);
    // Same picture as the input above at half the rate: 2 channels pass here but are raised to 4
    // at 60000/1001.
    const AudioChannelInput mpeg420p30 =
        hd(NALOEssenceFormat::MPEG, SUBSAMPLING_420, PICTURE_SIZE_1280X720, EDIT_RATE_30000_1001);
    // The rows for this input expect no message, even for 0 channels or an odd count of 3.
    const AudioChannelInput qdt = hd(NALOEssenceFormat::D10, SUBSAMPLING_422, PICTURE_SIZE_720X288, EDIT_RATE_25_1);

    const struct {
        const char* name;
        AudioChannelInput input;
        std::uint32_t channels;
        bool refused;
        // Expected messages in sending order, the finding before its detail line; an empty list
        // means that nothing may be sent.
        std::vector<std::string> events;
    } rows[] = {
        {"KTB 8", ktb, 8, false, {}},
        {"KTB 16", ktb, 16, false, {}},
        {"KTB 4", ktb, 4, false, {ADDED, added(4, 16)}},
        {"KTB 0", ktb, 0, false, {ADDED, added(0, 16)}},
        {"KTB 9 odd", ktb, 9, true, {ODD_ON_MEDIA, detail("Even number of audio channels required - 9 channel(s) present")}},
        {"KTB 17 odd before too many", ktb, 17, true,
         {ODD_ON_MEDIA, detail("Even number of audio channels required - 17 channel(s) present")}},
        {"KTB 18", ktb, 18, true, {TOO_MANY_FINDING, detail("Too many audio channels - 18 channels present")}},
        {"KTA 17 too many before odd", kta, 17, true,
         {TOO_MANY_FINDING, detail("Too many audio channels - 17 channels present")}},
        {"KTA 15", kta, 15, true,
         {TOO_MANY_FINDING, detail("Even number of audio channels required - 15 channel(s) present")}},
        {"KTA 0", kta, 0, false, {}},
        {"KTA 16", kta, 16, false, {}},
        {"Zorv HD 8", zorvHD, 8, false, {}},
        {"Zorv HD 2", zorvHD, 2, false, {ADDED, added(2, 8)}},
        {"Zorv HD 1", zorvHD, 1, true, {TOO_MANY_FINDING, detail("Too few audio channels - 1 channel(s) present")}},
        {"Zorv HD 0", zorvHD, 0, true, {TOO_MANY_FINDING, detail("Too few audio channels - 0 channel(s) present")}},
        {"Zorv HD 9", zorvHD, 9, true, {TOO_MANY_FINDING, detail("Too many audio channels - 9 channels present")}},
        {"MPEG 4:2:2 1080i 4", mpeg422i, 4, false, {ADDED, added(4, 8)}},
        {"MPEG 4:2:2 1080i 8", mpeg422i, 8, false, {}},
        {"MPEG 4:2:2 1440x540 4", mpeg422x1440, 4, false, {}},
        {"MPEG 4:2:0 1080i 8", mpeg420i, 8, false, {REMOVED, removed(8, 4)}},
        {"MPEG 4:2:0 1080i 3", mpeg420i, 3, false, {ADDED, added(3, 4)}},
        {"MPEG 4:2:0 1080i 2", mpeg420i, 2, false, {}},
        {"MPEG 4:2:0 1080i 4", mpeg420i, 4, false, {}},
        {"MPEG 4:2:0 720p59.94 2", mpeg420p60, 2, false, {ADDED, added(2, 4)}},
        {"MPEG 4:2:0 720p59.94 5", mpeg420p60, 5, false, {REMOVED, removed(5, 4)}},
        {"MPEG 4:2:0 720p29.97 2", mpeg420p30, 2, false, {}},
        {"MPEG 9", mpeg420i, 9, true, {TOO_MANY_FINDING, detail("Too many audio channels - 9 channels present")}},
        {"QDT 0", qdt, 0, false, {}},
        {"QDT 3", qdt, 3, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Created anew for each row, so the log holds only that row's events.
        Reporting reporting;
        // The rows are const and share their inputs, so the channel count goes into a copy.
        AudioChannelInput input = row.input;
        input.channelCount = row.channels;
        EXPECT_EQ(applyAudioChannelRules(reporting.callback, input), row.refused);
        EXPECT_EQ(reporting.log.events, row.events);
    }
}

// Uses the KTB case with 4 channels, which without a stop sends ADDED and then added(4, 16). With
// the stop, the finding is still logged, the exception leaves the rules and the detail line is not
// sent.
TEST(AudioChannelRules, StopAtTheFindingPreventsTheDetail)
{
    Reporting reporting;
    reporting.log.answersUntilStop = 1;
    AudioChannelInput input = uhd(1);
    input.channelCount = 4;
    // The cast discards the result, which is declared nodiscard; no value is returned when the
    // call throws.
    EXPECT_THROW((void)applyAudioChannelRules(reporting.callback, input), VantrelCallBack::CancelCheckException);
    EXPECT_EQ(reporting.log.events, std::vector<std::string>{ADDED});
}
