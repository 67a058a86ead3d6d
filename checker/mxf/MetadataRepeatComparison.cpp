// The repeat comparison of header metadata.
#include "mxf/MetadataRepeatComparison.h"

#include <algorithm>
#include <array>
#include <string>

#include <nalo/NALOMasterMetadata.h>

namespace {

using Summary = NALOMasterMetadata;

// ---- The repeat comparison: every instance after the first against the first. ----

enum class Level { warning, error };

// A scalar row (no range) compares once; an indexed row compares every index below range(current).
// Consecutive indexed rows with the same range are compared index by index, row after row.
struct RepeatRow {
    char const* text;
    Level level;
    bool (*differs)(Summary const& current, Summary const& first, unsigned index);
    unsigned (*range)(Summary const& current);
};

template <typename T>
bool same(T const& a, T const& b)
{
    return a == b;
}
bool same(MXFTimestamp const& a, MXFTimestamp const& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.quarterMilliseconds == b.quarterMilliseconds;
}
bool same(UMID const& a, UMID const& b) { return a.kind == b.kind && a.bytes == b.bytes; }
// KLVKey equality is the label comparison (octet 7 free); MXFRational equality the rational one.

// Byte 11 of a UMID holds the creation methods, its low four bits the instance-number method.
// A writer may renumber a package's instance from "not defined" (0xF) to 3 in a later
// header metadata; that one change is allowed.
bool materialPackageUIDDiffers(Summary const& current, Summary const& first, unsigned)
{
    UMID const now = current.getMaterialPackageUID();
    UMID const before = first.getMaterialPackageUID();
    if (same(now, before))
        return false;
    if (before.bytes.size() <= 11 || (before.bytes[11] & 0x0F) != 0x0F)
        return true;
    UMID renumbered = before;
    renumbered.bytes[11] = static_cast<unsigned char>((renumbered.bytes[11] & 0xF0) | 0x03);
    return !same(renumbered, now);
}

unsigned audioTracks(Summary const& current) { return current.getAudioTrackCount(); }
// ChannelCount is summed from the file's descriptors and may be anything up to 2^32-1; each index
// costs a walk over the audio tracks, so a hostile count would stall the check for hours. Real
// files carry a few dozen channels at most; channels past the bound are not compared.
constexpr unsigned MAX_COMPARED_AUDIO_CHANNELS = 1024;

unsigned audioChannels(Summary const& current)
{
    return std::min(current.getChannelCount(), MAX_COMPARED_AUDIO_CHANNELS);
}

#define VNT_DIFFERS(value) [](Summary const& c, Summary const& f, unsigned) { return !same(c.value, f.value); }
#define VNT_DIFFERS_AT(getter) \
    [](Summary const& c, Summary const& f, unsigned i) { return !same(c.getter(i), f.getter(i)); }

constexpr std::array<RepeatRow, 57> REPEAT_ROWS{{
    {"Preface.Version inconsistent with previous instance",                          Level::error,   VNT_DIFFERS(getVersion()), nullptr},
    {"Identification.CompanyName inconsistent with previous instance",               Level::warning, VNT_DIFFERS(getProductIdentification().companyName), nullptr},
    {"Identification.ProductName inconsistent with previous instance",               Level::warning, VNT_DIFFERS(getProductIdentification().productName), nullptr},
    {"Identification.ProductVersion inconsistent with previous instance",            Level::warning, VNT_DIFFERS(getProductIdentification().productVersion), nullptr},
    {"Identification.VersionString inconsistent with previous instance",             Level::warning, VNT_DIFFERS(getProductIdentification().versionString), nullptr},
    {"Identification.ProductUID inconsistent with previous instance",                Level::warning, VNT_DIFFERS(getProductIdentification().productUID), nullptr},
    {"Identification.CreationDate inconsistent with previous instance",              Level::warning, VNT_DIFFERS(getCreationDate()), nullptr},
    {"Identification.LastModifiedDate inconsistent with previous instance",          Level::warning, VNT_DIFFERS(getLastModifiedDate()), nullptr},
    {"metadata essenceFormat inconsistent with previous instance",                   Level::error,   VNT_DIFFERS(getEssenceFormat()), nullptr},
    {"MaterialPackage.PackageUID, inconsistent with previous instance",              Level::error,   materialPackageUIDDiffers, nullptr},
    {"SourcePackage.PackageUID inconsistent with previous instance",                 Level::error,   VNT_DIFFERS(getSourcePackageUID()), nullptr},
    {"SourcePackage.Name inconsistent with previous instance",                       Level::warning, VNT_DIFFERS(getSourcePackageName()), nullptr},
    {"VideoDescriptor.BitRate inconsistent with previous instance",                  Level::error,   VNT_DIFFERS(getBitRate()), nullptr},
    {"PictureDescriptor.FrameLayout inconsistent with previous instance",            Level::error,   VNT_DIFFERS(isProgressive()), nullptr},
    {"PictureDescriptor.DisplayWidth inconsistent with previous instance",           Level::error,   VNT_DIFFERS(getDisplaySize().width), nullptr},
    {"PictureDescriptor.DisplayHeight inconsistent with previous instance",          Level::error,   VNT_DIFFERS(getDisplaySize().height), nullptr},
    {"PictureDescriptor.ActiveWidth inconsistent with previous instance",            Level::error,   VNT_DIFFERS(getActiveSize().width), nullptr},
    {"PictureDescriptor.ActiveHeight inconsistent with previous instance",           Level::error,   VNT_DIFFERS(getActiveSize().height), nullptr},
    {"PictureDescriptor.VideoLineMap inconsistent with previous instance",           Level::error,   VNT_DIFFERS(getVideoLineMap()), nullptr},
    {"PictureDescriptor.AspectRatio inconsistent with previous instance",            Level::error,   VNT_DIFFERS(getAspectRatio()), nullptr},
    {"metadata isRGBPictureEssence inconsistent with previous instance",             Level::error,   VNT_DIFFERS(isRGBPictureEssence()), nullptr},
    {"metadata isXYZPictureEssence inconsistent with previous instance",             Level::error,   VNT_DIFFERS(isXYZPictureEssence()), nullptr},
    {"CDCIDescriptor.ComponentDepth inconsistent with previous instance",            Level::error,   VNT_DIFFERS(getComponentDepth()), nullptr},
    {"CDCIDescriptor.AlphaSamplingDepth inconsistent with previous instance",        Level::error,   VNT_DIFFERS(getAlphaSamplingDepth()), nullptr},
    {"CDCIDescriptor.HorizontalSubsampling inconsistent with previous instance",     Level::error,   VNT_DIFFERS(getSubsampling().horizontal), nullptr},
    {"CDCIDescriptor.VerticalSubsampling inconsistent with previous instance",       Level::error,   VNT_DIFFERS(getSubsampling().vertical), nullptr},
    {"PictureDescriptor.TransferCharacteristic inconsistent with previous instance", Level::error,   VNT_DIFFERS(getTransferCharacteristic()), nullptr},
    {"PictureDescriptor.ColourPrimaries inconsistent with previous instance",        Level::error,   VNT_DIFFERS(getColourPrimaries()), nullptr},
    {"PictureDescriptor.CodingEquations inconsistent with previous instance",        Level::error,   VNT_DIFFERS(getCodingEquations()), nullptr},
    {"metadata isMPEG4StudioProfile inconsistent with previous instance",            Level::error,   VNT_DIFFERS(isMPEG4StudioProfile()), nullptr},
    {"MPEGDescriptor.SingleSequence inconsistent with previous instance",            Level::error,   VNT_DIFFERS(isSingleSequence()), nullptr},
    {"MPEGDescriptor.ConstantBFrames inconsistent with previous instance",           Level::error,   VNT_DIFFERS(isConstantBFrames()), nullptr},
    {"MPEGDescriptor.LowDelay inconsistent with previous instance",                  Level::error,   VNT_DIFFERS(isLowDelay()), nullptr},
    {"MPEGDescriptor.ClosedGOP inconsistent with previous instance",                 Level::error,   VNT_DIFFERS(isClosedGOP()), nullptr},
    {"MPEGDescriptor.IdenticalGOP inconsistent with previous instance",              Level::error,   VNT_DIFFERS(isIdenticalGOP()), nullptr},
    {"MPEGDescriptor.MaxGOP inconsistent with previous instance",                    Level::error,   VNT_DIFFERS(getMaxGOP()), nullptr},
    {"MPEGDescriptor.BPictureCount inconsistent with previous instance",             Level::error,   VNT_DIFFERS(getBPictureCount()), nullptr},
    {"metadata ProfileAndLevel inconsistent with previous instance",                 Level::error,   VNT_DIFFERS(getProfileAndLevel()), nullptr},
    {"AVCSubDescriptor.ProfileConstraint inconsistent with previous instance",       Level::error,   VNT_DIFFERS(getProfileConstraint()), nullptr},
    {"MPEGDescriptor.DecodingDelay inconsistent with previous instance",             Level::error,   VNT_DIFFERS(getDecodingDelay()), nullptr},
    {"AVCSubDescriptor.MaximumRefFrames inconsistent with previous instance",        Level::error,   VNT_DIFFERS(getMaximumRefFrames()), nullptr},
    {"AVCSubDescriptor.SequenceParameterSetFlag inconsistent with previous instance", Level::error,  VNT_DIFFERS(getSequenceParameterSetFlag()), nullptr},
    {"AVCSubDescriptor.PictureParameterSetFlag inconsistent with previous instance", Level::error,   VNT_DIFFERS(getPictureParameterSetFlag()), nullptr},
    {"metadata HalfVerticalResolution inconsistent with previous instance",          Level::error,   VNT_DIFFERS(isHalfVerticalResolution()), nullptr},
    {"metadata ChannelCount inconsistent with previous instance",                    Level::error,   VNT_DIFFERS(getChannelCount()), nullptr},
    {"SoundDescriptor.QuantizationBits inconsistent with previous instance",         Level::error,   VNT_DIFFERS(getQuantizationBits()), nullptr},
    {"metadata AudioTrackCount inconsistent with previous instance",                 Level::error,   VNT_DIFFERS(getAudioTrackCount()), nullptr},
    {"SoundDescriptor.ChannelCount inconsistent with previous instance",             Level::error,   VNT_DIFFERS_AT(getAudioTrackChannelCount), audioTracks},
    {"SoundDescriptor.AudioSamplingRate inconsistent with previous instance",        Level::error,   VNT_DIFFERS_AT(getAudioSamplingRate), audioChannels},
    {"AES3Descriptor.FixedChannelStatusData inconsistent with previous instance",    Level::error,   VNT_DIFFERS_AT(getFixedChannelStatusData), audioChannels},
    {"TimecodeComponent.DropFrame inconsistent with previous instance",              Level::error,   VNT_DIFFERS(isDropFrame()), nullptr},
    {"TimecodeComponent.StartTimecode inconsistent with previous instance",          Level::error,   VNT_DIFFERS(getStartTimecode()), nullptr},
    {"metadata Origin inconsistent with previous instance",                          Level::warning, VNT_DIFFERS(getOrigin()), nullptr},
    // 0 is an absent roll-out in the first instance: any later value passes.
    {"PcitureDescriptor.ContainerDuration inconsistent with previous instance",      Level::warning,
     [](Summary const& c, Summary const& f, unsigned) { return f.getRollOut() != 0 && c.getRollOut() != f.getRollOut(); }, nullptr},
    // -1 is an unknown (growing) duration in the first instance: any later value passes.
    {"Segment.Duration inconsistent with previous instance",                         Level::warning,
     [](Summary const& c, Summary const& f, unsigned) { return f.getDuration() != -1 && c.getDuration() != f.getDuration(); }, nullptr},
    {"EssenceContainerData.IndexSID inconsistent with previous instance",            Level::error,   VNT_DIFFERS(getIndexSID()), nullptr},
    {"EssenceContainerData.BodySID inconsistent with previous instance",             Level::error,   VNT_DIFFERS(getBodySID()), nullptr},
}};

#undef VNT_DIFFERS
#undef VNT_DIFFERS_AT

} // namespace

std::vector<RepeatFinding> compareWithFirstInstance(NALOMasterMetadata const& current, NALOMasterMetadata const& first)
{
    std::vector<RepeatFinding> findings;
    auto report = [&findings](RepeatRow const& row) { findings.push_back({row.level == Level::error, row.text}); };
    for (auto row = REPEAT_ROWS.begin(); row != REPEAT_ROWS.end();) {
        if (row->range == nullptr) {
            if (row->differs(current, first, 0))
                report(*row);
            ++row;
            continue;
        }
        auto const runEnd = std::find_if(row, REPEAT_ROWS.end(),
                                         [range = row->range](RepeatRow const& r) { return r.range != range; });
        unsigned const count = row->range(current);
        for (unsigned index = 0; index < count; ++index)
            for (auto member = row; member != runEnd; ++member)
                if (member->differs(current, first, index))
                    report(*member);
        row = runEnd;
    }
    return findings;
}
