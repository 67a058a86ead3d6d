// The mixed-recording checks of a volume index's clips and components.
#include <NRTFileIO/IndexMixedCheck.h>

#include <NALOKQE/ConvertFunc.h>
#include <OSKOCOREAPI/OSKOLogger.h>

// Decides whether the clips and components of a volume may stand together. Clip nodes are reduced
// to a frame rate, or to a record of rate, video codec, channel count and audio types, and the
// first clip becomes the reference for the later clips and then for the components. With no clips,
// the first component takes that role. One check compares frequency groups alone; the other also
// runs a format check on the first clip and judges the later clips by the resulting group. The
// first mismatch is logged and ends the check with false.
#define MIXC_WIDEN2(x) L##x
// The extra step lets __FILE__ expand before L## is pasted on; pasting directly would give the
// unknown name L__FILE__.
#define MIXC_WIDEN(x) MIXC_WIDEN2(x)
// A macro and not a function, so that __FUNCTION__ and __LINE__ name the check that failed.
#define MIXC_LOG_ERROR(...)                                                                                        \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_ERROR, 0, MIXC_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

namespace {

// 16 or 24 for the audio codecs 1 to 4, 0 otherwise.
unsigned int mixcDepth(AudioCodecType type)
{
    switch (static_cast<std::int32_t>(type)) {
    case AudioCodecType::LPCM16:
    case AudioCodecType::NonLPCM16:
        return 16;
    case AudioCodecType::LPCM24:
    case AudioCodecType::NonLPCM24:
        return 24;
    default:
        return 0;
    }
}

bool mixcInGroup(std::int32_t groupType, VideoCodecType first, VideoCodecType other)
{
    const std::int32_t codec = other;
    // Groups 1 to 4 accept a fixed set of codec values and ignore first; other group types demand
    // the very codec of the first clip. In group 2, for example, 17 and 18 both pass.
    switch (groupType) {
    case 1:
        return codec == 6 || codec == 7 || codec == 8 || codec == 10 || codec == 11 || codec == 13;
    case 2:
        return codec == 17 || codec == 18;
    case 3:
        return codec == 21 || codec == 24;
    case 4:
        return codec == 20;
    default:
        return other == first;
    }
}

// The walk over components alone: one group, given by the first.
template <class It, class Group>
bool mixcComponentsOnly(It first, It last, Group group, const wchar_t* differs)
{
    if (first == last)
        return true;
    const std::int32_t g = group(*first);
    // Testing the first member for 0 is enough: a later 0 differs from the nonzero g and fails in
    // the loop.
    if (g == 0) {
        MIXC_LOG_ERROR(L"Fps is illegal.");
        return false;
    }
    for (++first; first != last; ++first) {
        if (group(*first) != g) {
            MIXC_LOG_ERROR(differs);
            return false;
        }
    }
    return true;
}

} // namespace

FpsType MixedCheck15Conv::convert(_SmiEditItem* node)
{
    if (!node || !node->clip)
        return FpsType{};
    return ConvertFunc::Cnv_MetaFps_FpsType(node->clip->fps);
}

MixedCheck::MixedCheckStruct12 MixedCheck12Conv::convert(_SmiEditItem* node)
{
    MixedCheck::MixedCheckStruct12 out;
    if (!node || !node->clip)
        return out;
    const _SmiClipInfo* info = node->clip;
    out.fps = ConvertFunc::Cnv_MetaFps_FpsType(info->fps);
    // The count comes from the clip, not from the list walked below, so it can exceed the number
    // of audio slots filled; the others keep their default type.
    out.channelCount = static_cast<std::uint32_t>(info->ch);
    if (info->video)
        out.video = ConvertFunc::Cnv_MetaVideoCodec_VideoCodecType(static_cast<_MetaVideoCodec>(info->video->type));
    unsigned k = 0;
    for (const _SmiAudioMaterial* audio = info->audio; audio && k < 8; audio = audio->next, ++k)
        out.audio[k].type = ConvertFunc::Cnv_MetaAudioCodec_AudioCodecType(static_cast<_MetaAudioCodec>(audio->type));
    return out;
}

// Reads audio[0] even when channelCount is 0. A result of 0 stands for an unknown codec as well as
// for mixed depths: three channels of 24, 24 and 16 bits stop at k = 2 and give 0.
unsigned int MixedCheck::getAudioBit(unsigned int channelCount, const MixedCheckStruct12::Audio* audio)
{
    const unsigned int depth = mixcDepth(audio[0].type);
    if (depth == 0)
        return 0;
    for (unsigned int k = 1; k < channelCount && k < 8; ++k) {
        if (mixcDepth(audio[k].type) != depth)
            return 0;
    }
    return depth;
}

bool MixedCheck::mixedCheck15(IndexIterator<MixedCheck15Conv> clipFirst, IndexIterator<MixedCheck15Conv> clipLast,
                              IndexIterator<MixedCheck15Conv> componentFirst,
                              IndexIterator<MixedCheck15Conv> componentLast)
{
    if (clipFirst == clipLast)
        return mixcComponentsOnly(componentFirst, componentLast, getFrequencyGroup, L"mixedCheck15Func failed.");
    const std::int32_t group = getFrequencyGroup(*clipFirst);
    if (group == 0) {
        MIXC_LOG_ERROR(L"Fps is illegal.");
        return false;
    }
    for (++clipFirst; clipFirst != clipLast; ++clipFirst) {
        if (getFrequencyGroup(*clipFirst) != group) {
            MIXC_LOG_ERROR(L"mixedCheck15Func failed.");
            return false;
        }
    }
    for (; componentFirst != componentLast; ++componentFirst) {
        if (getFrequencyGroup(*componentFirst) != group) {
            MIXC_LOG_ERROR(L"mixedCheck15Func failed.");
            return false;
        }
    }
    return true;
}

bool MixedCheck::mixedCheck12(IndexIterator<MixedCheck12Conv> clipFirst, IndexIterator<MixedCheck12Conv> clipLast,
                              IndexIterator<MixedCheck15Conv> componentFirst,
                              IndexIterator<MixedCheck15Conv> componentLast)
{
    if (clipFirst == clipLast)
        return mixcComponentsOnly(componentFirst, componentLast, getSystemFrequencyGroup,
                                  L"Fps of commponet is illegal.");
    const MixedCheckStruct12 first = *clipFirst;
    // A depth of 0 is not rejected here; it goes on to formatCheck as it is.
    const unsigned int bits = getAudioBit(first.channelCount, first.audio);
    const std::int32_t system = getSystemFrequencyGroup(first.fps);
    if (system == 0) {
        MIXC_LOG_ERROR(L"Fps is illegal.");
        return false;
    }
    MixedVideoGroup group;
    std::uint32_t expected = 0;
    bool flag = false;
    // Must run before the loop, since mixedCheck12Func judges each later clip by the group passed
    // through here.
    if (formatCheck(first.video, bits, first.channelCount, first.fps, group, expected, flag) != CHECK_OK) {
        MIXC_LOG_ERROR(L"formatCheck failed.");
        return false;
    }
    for (++clipFirst; clipFirst != clipLast; ++clipFirst) {
        if (!mixedCheck12Func(first.video, bits, first.channelCount, first.fps, group, *clipFirst)) {
            MIXC_LOG_ERROR(L"mixedCheck12Func failed.");
            return false;
        }
    }
    for (; componentFirst != componentLast; ++componentFirst) {
        // Components carry only a frame rate here, so codec, channels and depth are not compared
        // for them.
        if (getSystemFrequencyGroup(*componentFirst) != system) {
            MIXC_LOG_ERROR(L"Fps of commponet is illegal.");
            return false;
        }
    }
    return true;
}

bool MixedCheck::mixedCheck12Func(VideoCodecType video, unsigned int audioBits, unsigned int channelCount, FpsType fps,
                                  const MixedVideoGroup& group, const MixedCheckStruct12& other)
{
    // A two-channel clip of this codec counts as eight channels. In group 2 it therefore matches a
    // clip of the other codec with 8 channels: reference 8, counted 8.
    const bool firstPair = video == VideoCodecType::MPEG2HD25CBR_1920_540_422P_HL && channelCount == 2;
    const unsigned int reference = firstPair ? 8 : channelCount;
    if (!mixcInGroup(group.type, video, other.video)) {
        MIXC_LOG_ERROR(L"Video codec is illegal.");
        return false;
    }
    unsigned int counted = other.channelCount;
    if (group.type == 2 && other.video == VideoCodecType::MPEG2HD25CBR_1920_540_422P_HL && counted == 2)
        counted = 8;
    if (counted != reference) {
        MIXC_LOG_ERROR(L"Number of audio channel is illegal.");
        return false;
    }
    // Uses the clip's real channel count and not counted, so a pair raised to 8 has only its two
    // channels examined.
    if (getAudioBit(other.channelCount, other.audio) != audioBits) {
        MIXC_LOG_ERROR(L"Number of audio bit is illegal.");
        return false;
    }
    // mixedCheck12 has already refused a first clip of group 0, so a later clip of group 0 cannot
    // match by accident.
    if (getSystemFrequencyGroup(other.fps) != getSystemFrequencyGroup(fps)) {
        MIXC_LOG_ERROR(L"Fps is illegal.");
        return false;
    }
    return true;
}
