// Snapshot of a clip's master metadata for the binding trees, with its SMIL clock values.
#include <NRTFileIO/MasterMetadataSnapshot.h>

#include <algorithm>
#include <cstring>

#include <NALOKQE/ComponentMasterMetadata.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>

namespace {

constexpr _SmiTtype kSmpte24 = 2;
constexpr _SmiTtype kSmpte25 = 3;
constexpr _SmiTtype kSmpte30 = 4;
constexpr _SmiTtype kSmpte30Drop = 5;
constexpr _SmiTtype kSmpte50 = 6;
constexpr _SmiTtype kSmpte60 = 7;
constexpr _SmiTtype kSmpte60Drop = 8;
// Stands for a rate that neither switch below lists; clock() still stores a frame number beside
// it, so a reader has to check the type first.
constexpr _SmiTtype kNoClock = 1;

// N is deduced from the destination array, so exactly that many bytes are read whatever the source
// holds. The source must have at least N readable bytes, and no terminator is added to the text
// fields.
template <std::size_t N>
void copyBytes(unsigned char (&out)[N], const void* in)
{
    std::memcpy(out, in, N);
}

template <std::size_t N>
void copyBytes(char (&out)[N], const void* in)
{
    std::memcpy(out, in, N);
}

// Takes two bytes in the machine's own byte order: on a little-endian machine 01 02 becomes
// 0x0201. Copying bytes avoids any alignment demand on the source.
void copyValue(std::uint16_t& out, const unsigned char* in)
{
    std::memcpy(&out, in, sizeof out);
}

// Builds one clock value. The cut to 32 bits comes before the halving, so bit 32 is lost rather
// than shifted down: 0x100000002 frames become 2, then 1. Halving drops the odd frame, so 101
// gives 50.
_SmiTime clock(_SmiTtype type, long long frames, bool halve)
{
    _SmiTime time{};
    time.type = type;
    time.frame = static_cast<std::uint32_t>(frames); // the low 32 bits
    if (halve)
        time.frame >>= 1;
    return time;
}

} // namespace

_SmiTtype getSmiTtype(const FpsType& fps, bool dropFrame)
{
    switch (fps) {
    case FpsType::FPS_50I:
    case FpsType::FPS_25P: return kSmpte25;
    case FpsType::FPS_5994I:
    case FpsType::FPS_2997P: return dropFrame ? kSmpte30Drop : kSmpte30;
    case FpsType::FPS_2398P:
    case FpsType::FPS_24P: return kSmpte24;
    case FpsType::FPS_50P: return kSmpte50;
    case FpsType::FPS_5994P: return dropFrame ? kSmpte60Drop : kSmpte60;
    default: return kNoClock;
    }
}

// Differs from getSmiTtype in two rates only: FPS_50P comes down to type 3 and FPS_5994P to type
// 4, or 5 with drop frame. A rate added to one switch needs its place in the other too.
_SmiTtype getProxySmiTtype(const FpsType& fps, bool dropFrame)
{
    switch (fps) {
    case FpsType::FPS_50I:
    case FpsType::FPS_50P:
    case FpsType::FPS_25P: return kSmpte25;
    case FpsType::FPS_5994I:
    case FpsType::FPS_5994P:
    case FpsType::FPS_2997P: return dropFrame ? kSmpte30Drop : kSmpte30;
    case FpsType::FPS_2398P:
    case FpsType::FPS_24P: return kSmpte24;
    default: return kNoClock;
    }
}

// Fills the nested master metadata first, then the extended fields, and last derives the four
// clocks from values already copied into out. The clock block must therefore stay after the copies
// of fps, dropFrame, clipBegin and duration.
void copyNALOKQEMasterMetadataEx(StructNALOKQEMasterMetadataEx& out, const MasterMetadata::NALOKQEMasterMetadataEx& in)
{
    StructNALOKQEMasterMetadata& m = out.masterMeta;
    copyValue(m.major, in.getMajor());
    copyValue(m.minor, in.getMinor());
    m.dropFrame = in.getDropFrame();
    copyBytes(m.materialPackageUID, in.getMaterialPackageUID());
    copyBytes(m.companyName, in.getCompanyName());
    copyBytes(m.productName, in.getProductName());
    copyBytes(m.versionString, in.getVersionString());
    m.creationDate = in.getCreationDate();
    m.modifiedDate = in.getModifiedDate();
    // getDuration normalises the stored duration on first reading; the record stays logically const.
    m.duration = const_cast<MasterMetadata::NALOKQEMasterMetadataEx&>(in).getDuration();
    m.playable = in.getPlayable();

    copyBytes(m.video.umid, in.getVideoUmid());
    m.video.type = in.getType();
    m.video.fps = in.getFps();
    m.video.aspectRatio = in.getAspectRatio();
    m.video.clipBegin = in.getVideoClipBegin();
    m.video.clipEnd = in.getVideoClipEnd();
    m.video.singleSequence = in.getSingleSequence();
    m.video.constantBFrames = in.getConstantBFrames();
    m.video.lowDelay = in.getLowDelay();
    m.video.closedGOP = in.getClosedGOP();
    m.video.identicalGOP = in.getIdenticalGOP();
    m.video.maxGOP = in.getMaxGOP();
    m.video.bPictureCount = in.getBPictureCount();
    m.video.profileAndLevel = in.getProfileAndLevel();
    m.video.halfVerticalResolution = in.getHalfVerticalResolution();

    m.discAudioSamplingRate = in.getDiscAudioSamplingRate();
    m.discChNum = in.getDiscChNum();
    m.discQuantizationBits = in.getDiscQuantizationBits();
    // Audio mode is kept per channel pair, so channels 0 and 1 both read mode 0 and channels 2 and
    // 3 read mode 1. The codec also depends on discQuantizationBits, which has to be set before
    // this loop.
    for (unsigned ch = 0; ch < kSnapshotAudioChannels; ++ch) {
        copyBytes(m.discFixedChannelStatusData[ch], in.getDiscFixedChannelStatusData(static_cast<int>(ch)));
        copyBytes(m.discAudioUmid[ch], in.getDiscAudioUmid(static_cast<int>(ch)));
        m.audioType[ch] = AudioCodecFromParam(in.getAudioMode(static_cast<int>(ch / 2)), m.discQuantizationBits);
    }
    // The recorded count is capped at the array size. With 2 recorded channels, ports 0 and 1
    // become MXF and the rest OTHERS, so no port keeps an old value.
    const unsigned recorded = std::min<unsigned>(in.getChNum(), kSnapshotAudioChannels);
    for (unsigned ch = 0; ch < kSnapshotAudioChannels; ++ch)
        m.audioPort[ch] = ch < recorded ? AudioPort::AudioPortType::MXF : AudioPort::AudioPortType::OTHERS;

    copyBytes(m.subStreamUmid, in.getSubStreamUmid());
    m.subStreamClipBegin = in.getSubStreamClipBegin();
    m.metaNumber = in.getMetaNumber();
    // Only the loop is capped; metaNumber keeps the full count. Code that walks m.meta by
    // metaNumber needs the same cap, and entries past the count keep what out held before.
    const unsigned metaEntries = std::min<unsigned>(m.metaNumber, kSnapshotMetaEntries);
    for (unsigned j = 0; j < metaEntries; ++j) {
        m.meta[j].value = in.getMetaType(static_cast<int>(j));
        std::memcpy(m.meta[j].custom, in.getMetaUnknownType(static_cast<int>(j)), sizeof m.meta[j].custom);
    }
    m.rtMeta.value = in.getRTMetaType();
    std::memcpy(m.rtMeta.custom, in.getRTMetaUnknownType(), sizeof m.rtMeta.custom);
    m.startTimecode = in.getStartTimecode();
    copyBytes(m.modelName, in.getModelName());
    copyBytes(m.serialNo, in.getSerialNo());
    copyBytes(m.oskoVersion, in.getOskoVersion());

    for (unsigned i = 0; i < kSnapshotEssenceFiles; ++i) {
        out.fileSize[i] = static_cast<unsigned long long>(in.fileSize[i]);
        out.headerSize[i] = static_cast<unsigned long long>(in.headerPartitionSize[i]);
    }
    // The size comes from the destination, so the source clipId must be at least as large.
    std::memcpy(out.clipId, in.clipId, sizeof out.clipId);
    out.ltcChangeTable = in.ltcChangeTable;
    copyBytes(out.typicalUbit, in.typicalUbit.value);
    out.bodyUmid = in.bodyUmid;
    out.picturePointer = in.picturePointerData;
    out.klvPacket = in.klvPacketTable;

    const FpsType fps = m.video.fps;
    // One flag, taken from the video rate, serves both the video and the proxy clocks.
    const bool halve = isHalfStepFps(fps);
    const _SmiTtype video = getSmiTtype(fps, m.dropFrame);
    const _SmiTtype proxy = getProxySmiTtype(fps, m.dropFrame);
    out.clipBeginVideo = clock(video, m.video.clipBegin, halve);
    // Begin and duration are added before halving, not after. With begin 101, duration 51 and
    // halving, the video clock runs from 50 to 76, while the proxy clock ends at 25.
    out.clipEndVideo = clock(video, m.video.clipBegin + m.duration, halve);
    // The proxy clock counts from the clip's own start, so it begins at 0 whatever clipBegin is.
    out.clipBeginProxy = clock(proxy, 0, halve);
    out.clipEndProxy = clock(proxy, m.duration, halve);
}

namespace {

// Linear PCM of the component's sample width.
AudioCodecType componentAudioType(const Component::Audio& audio)
{
    // The fixed 1 takes the place of the per-pair audio mode that the master clip copy passes.
    return AudioCodecFromParam(1, audio.quantizationBits);
}

// The component's audio clock: never a drop-frame one.
_SmiTtype componentSmiTtype(const FpsType& fps) { return getSmiTtype(fps, false); }

} // namespace

// Draws on two levels: identifier, duration and audio header size come from the extended record,
// the rest from the component inside it. The duration is stored as it is, without halving or a
// clock type.
void copyComponentMasterMetadataExIndex(StructComponentMasterMetadataExIndex& out, const ComponentMasterMetadataEx& in)
{
    const ComponentMasterMetadata& component = in.getComponentMasterMetadata();
    out.componentId = in.getComponentId();
    copyBytes(out.umid, component.getComponentUID());
    out.dur = in.getDuration();
    out.fps = component.getFps();
    out.ch = component.getChNum();
    out.playable = component.getPlayable();
    copyBytes(out.audioUmid, component.getAudio().umid);
    out.audioType = componentAudioType(component.getAudio());
    out.audioHeader = static_cast<unsigned long long>(in.getAudioHeaderSize());
}

// Gives the component's audio as a clock range starting at 0. Both ends share one type and one
// halving flag, so a duration of 120 ends at 60 when halved and at 120 otherwise.
void copyComponentMasterMetadataExComponentInfo(StructComponentMasterMetadataExComponentInfo& out,
                                                const ComponentMasterMetadataEx& in)
{
    const ComponentMasterMetadata& component = in.getComponentMasterMetadata();
    copyBytes(out.umid, component.getComponentUID());
    copyBytes(out.audioUmid, component.getAudio().umid);
    out.audioType = componentAudioType(component.getAudio());
    const FpsType fps = component.getFps();
    const _SmiTtype type = componentSmiTtype(fps);
    const bool halve = isHalfStepFps(fps);
    out.audioClipBegin = clock(type, 0, halve);
    out.audioClipEnd = clock(type, in.getDuration(), halve);
}
