// The recording-format rules: which combinations of video codec, audio sample width, channel count
// and frame rate a clip may have, its mixing group, and the frequency groups of frame rates.
#pragma once

#include <cstdint>

#include "NALOKQE/EnumTypes.h"

struct _SmiEditItem;
template <class Conv>
class IndexIterator;
struct MixedCheck15Conv;
struct MixedCheck12Conv;

class MixedCheck {
public:
    // 0 allowed with an expected channel count, 1 allowed with another count, 2 not allowed.
    typedef std::int32_t CheckResult;
    static constexpr CheckResult CHECK_OK = 0;
    static constexpr CheckResult CHECK_OTHER_CHANNELS = 1;
    static constexpr CheckResult CHECK_ILLEGAL = 2;

    // The mixing group of a codec, 0 to 4; 0 for codecs outside the groups.
    struct MixedVideoGroup {
        std::int32_t type = 0;
    };

    // Sets the three outputs to 0, 0 and false first; the flag is raised for
    // MPEG2HD25CBR_1920_540_422P@HL only.
    static CheckResult formatCheck(VideoCodecType codec, std::uint32_t audioBits, std::uint32_t audioChannels,
                                   FpsType fps, MixedVideoGroup& group, std::uint32_t& expectedChannels,
                                   bool& flag);
    // 1 the 23.98 family, 2 the 50 family, 3 the 59.94 family; 0 otherwise.
    static std::int32_t getFrequencyGroup(FpsType fps);
    // As getFrequencyGroup, with 50p (2) and 59.94p (4) apart from 50i/25p (3) and 59.94i/29.97p (5).
    static std::int32_t getSystemFrequencyGroup(FpsType fps);

    // One clip of a volume index as the strict check compares it.
    struct MixedCheckStruct12 {
        struct Audio {
            AudioCodecType type;
        };
        FpsType fps;
        std::uint32_t channelCount = 0;
        VideoCodecType video;
        Audio audio[8];
    };

    // The checks of a volume index's clips and components (defined with the index writer): all
    // in one frequency group; and, with mixed recording off, all clips of the first clip's format.
    static bool mixedCheck15(IndexIterator<MixedCheck15Conv> clipFirst, IndexIterator<MixedCheck15Conv> clipLast,
                             IndexIterator<MixedCheck15Conv> componentFirst,
                             IndexIterator<MixedCheck15Conv> componentLast);
    static bool mixedCheck12(IndexIterator<MixedCheck12Conv> clipFirst, IndexIterator<MixedCheck12Conv> clipLast,
                             IndexIterator<MixedCheck15Conv> componentFirst,
                             IndexIterator<MixedCheck15Conv> componentLast);
    // The sample width common to the first channelCount channels (at least the first); 0 when
    // they differ or one is no audio codec.
    static unsigned int getAudioBit(unsigned int channelCount, const MixedCheckStruct12::Audio* audio);
    static bool mixedCheck12Func(VideoCodecType video, unsigned int audioBits, unsigned int channelCount, FpsType fps,
                                 const MixedVideoGroup& group, const MixedCheckStruct12& other);
};
