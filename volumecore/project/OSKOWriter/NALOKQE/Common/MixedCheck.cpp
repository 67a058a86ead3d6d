// The recording-format rules of the writer.
#include "NALOKQE/MixedCheck.h"

#include <cstddef>

#include "CommonLog.h"

namespace {

// Frame-rate sets of the rules.
enum FpsMask : unsigned {
    FPS_NONE = 0,
    // Each bit position equals the FpsType value it stands for, which lets fpsBit build a mask by
    // shifting. Bit 0 stays unused because 0 is no valid rate.
    FPS_50I = 1u << 1,
    FPS_5994I = 1u << 2,
    FPS_2398P = 1u << 3,
    FPS_50P = 1u << 4,
    FPS_5994P = 1u << 5,
    FPS_25P = 1u << 6,
    FPS_2997P = 1u << 7,
};
constexpr unsigned kInterlacedAndProgressive = FPS_50I | FPS_5994I | FPS_2398P | FPS_25P | FPS_2997P;
constexpr unsigned kProgressive = FPS_2398P | FPS_25P | FPS_2997P;
constexpr unsigned k720 = FPS_50P | FPS_5994P;

// One rule per codec: the allowed sample width and frame rates, the expected channel count, a
// second count that also counts as expected (0 none), and whether another count is refused.
struct Rule {
    // Compared directly with the VideoCodecType value, so these numbers must match that
    // enumeration.
    int codec;
    std::int32_t group;
    std::uint32_t bits;
    unsigned fps;
    std::uint32_t expected;
    std::uint32_t alsoExpected;
    // When false, an unlisted count passes the rule but is reported as CHECK_OTHER_CHANNELS.
    bool otherCountRefused;
};

// Searched from the top, and the first row with the codec decides. A codec without a row, and
// outside the QDT range, is refused as illegal.
constexpr Rule kRules[] = {
    {1,  0, 16, FPS_5994I,                 4, 0, true},   // DV25DATA_411
    {2,  0, 16, FPS_50I,                   4, 0, true},   // DV25DATA_420
    {6,  1, 16, kInterlacedAndProgressive, 4, 2, false},  // MPEG2HD25CBR_1440_1080_MP@H-14
    {8,  1, 16, kInterlacedAndProgressive, 4, 2, false},  // MPEG2HD17.5_1440_1080_MP@HL
    {10, 1, 16, kInterlacedAndProgressive, 4, 2, false},  // MPEG2HD35_1440_1080_MP@HL
    {7,  1, 16, kProgressive,              4, 2, false},  // MPEG2HD12.5CBR_1440_540_MP@H-14
    {11, 1, 16, kProgressive,              4, 2, false},  // MPEG2HD8.75_1440_540_MP@HL
    {13, 1, 16, kProgressive,              4, 2, false},  // MPEG2HD17.5_1440_540_MP@HL
    {17, 2, 24, kInterlacedAndProgressive, 8, 0, false},  // MPEG2HD50CBR_1920_1080_422P@HL
    {18, 2, 24, kProgressive,              8, 2, false},  // MPEG2HD25CBR_1920_540_422P@HL
    {20, 4, 24, k720,                      8, 0, false},  // MPEG2HD50CBR_1280_720_422P@HL
    {21, 3, 16, k720,                      4, 0, false},  // MPEG2HD35_1280_720_MP@HL
    {24, 3, 16, k720,                      4, 0, false},  // MPEG2HD25CBR_1280_720_MP@HL
    {26, 0, 24, kInterlacedAndProgressive, 8, 0, false},  // AVC100CBG_1920_1080_H422IP@L41
};

// The D-10 codecs (QDT30/40/50) take 24 bits with 4 channels or 16 bits with 8, at 50i or 59.94i.
constexpr std::uint32_t d10Expected(std::uint32_t bits)
{
    // 0 marks an unsupported width, and formatCheck refuses it.
    return bits == 24 ? 4 : bits == 16 ? 8 : 0;
}

unsigned fpsBit(FpsType fps)
{
    // The range test keeps the shift within the mask. Any other rate gives FPS_NONE, which matches
    // no rule.
    return fps >= 1 && fps <= 7 ? 1u << fps : FPS_NONE;
}

} // namespace

// Looks the codec up either in the QDT range or in kRules, then applies a common channel range.
// With codec 6, 16 bits and a listed rate, 4 or 2 channels give CHECK_OK, 6 gives
// CHECK_OTHER_CHANNELS and 1 gives CHECK_ILLEGAL.
MixedCheck::CheckResult MixedCheck::formatCheck(VideoCodecType codec, std::uint32_t audioBits,
                                                std::uint32_t audioChannels, FpsType fps, MixedVideoGroup& group,
                                                std::uint32_t& expectedChannels, bool& flag)
{
    // The outputs are cleared first, so an unknown codec leaves no values from an earlier call.
    group.type = 0;
    expectedChannels = 0;
    flag = false;

    bool allowed = false;
    bool channelsExpected = false;
    if (codec >= VideoCodecType::QDT30 && codec <= VideoCodecType::QDT50) {
        expectedChannels = d10Expected(audioBits);
        allowed = expectedChannels != 0 && (fpsBit(fps) & (FPS_50I | FPS_5994I)) != 0 &&
                  audioChannels == expectedChannels;
        // Here the channel count is part of the permission, so this branch can never end in
        // CHECK_OTHER_CHANNELS.
        channelsExpected = allowed;
    } else {
        for (const Rule& rule : kRules) {
            if (rule.codec != codec)
                continue;
            // Filled before the combination is judged, so a refused call still reports the group
            // and channel count of its codec.
            group.type = rule.group;
            expectedChannels = rule.expected;
            flag = codec == VideoCodecType::MPEG2HD25CBR_1920_540_422P_HL;
            // The zero test keeps a call with 0 channels from matching a rule that has no second
            // count.
            channelsExpected = audioChannels == rule.expected ||
                               (rule.alsoExpected != 0 && audioChannels == rule.alsoExpected);
            allowed = audioBits == rule.bits && (fpsBit(fps) & rule.fps) != 0 &&
                      (channelsExpected || !rule.otherCountRefused);
            break;
        }
    }

    if (!allowed) {
        KQE_LOG_ERROR(L"The combination of video codec and number of audio bits and fps is illegal.");
        return CHECK_ILLEGAL;
    }
    // Applies to the rules that tolerate other counts: 1 or 9 channels get past them and stop
    // here, without a log entry.
    if (audioChannels < 2 || audioChannels > 8)
        return CHECK_ILLEGAL;
    return channelsExpected ? CHECK_OK : CHECK_OTHER_CHANNELS;
}

std::int32_t MixedCheck::getFrequencyGroup(FpsType fps)
{
    // Indexed by the FpsType value. 50i, 50p and 25p (1, 4, 6) share group 2, the 59.94 and 29.97
    // rates (2, 5, 7) share group 3, and 23.98p (3) is group 1.
    constexpr std::int32_t kGroups[] = {0, 2, 3, 1, 2, 3, 2, 3};
    return fps >= 1 && fps <= 7 ? kGroups[fps] : 0;
}

std::int32_t MixedCheck::getSystemFrequencyGroup(FpsType fps)
{
    // Finer than getFrequencyGroup: 50p and 59.94p get groups 2 and 4 of their own, while 50i and
    // 25p share 3, and 59.94i and 29.97p share 5. Rates outside 1 to 7 give 0.
    constexpr std::int32_t kGroups[] = {0, 3, 5, 1, 2, 4, 3, 5};
    return fps >= 1 && fps <= 7 ? kGroups[fps] : 0;
}
