// Plain snapshots of a clip's and a component's master metadata, with the SMIL clock values of
// the clip, that the binding trees of the index, clip information and metadata files read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <klvmxf/MXFRational.h>
#include <klvmxf/MXFTimestamp.h>
#include <metalib/meta_nrtsmi.h>

#include <NALOKQE/EnumTypes.h>
#include <NALOKQE/NRTMetaRecords.h>
#include <NRTFileIO/EnumText.h>

class ComponentMasterMetadataEx;

namespace MasterMetadata {
class NALOKQEMasterMetadataEx;

struct Video {
    unsigned char umid[32] = {};
    VideoCodecType type;
    FpsType fps;
    MXFRational aspectRatio{};
    long long clipBegin = 0;
    long long clipEnd = 0;
    long long unused = 0;   // left as it is by the copy
    bool singleSequence = false;
    bool constantBFrames = false;
    bool lowDelay = false;
    bool closedGOP = false;
    bool identicalGOP = false;
    unsigned short maxGOP = 0;
    unsigned short bPictureCount = 0;
    unsigned char profileAndLevel = 0;
    bool halfVerticalResolution = false;
};
} // namespace MasterMetadata

// Entries of the meta and audio arrays of a snapshot.
constexpr unsigned kSnapshotMetaEntries = 3;
constexpr unsigned kSnapshotAudioChannels = 8;
// Essence files of a clip: video, audio 1 to 8, sub stream, real-time metadata.
constexpr unsigned kSnapshotEssenceFiles = 11;

struct StructNALOKQEMasterMetadata {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    bool dropFrame = false;
    unsigned char materialPackageUID[32] = {};
    unsigned char companyName[16] = {};
    unsigned char productName[16] = {};
    unsigned char versionString[16] = {};
    MXFTimestamp creationDate;
    MXFTimestamp modifiedDate;
    long long duration = 0;
    bool playable = false;
    MasterMetadata::Video video;
    MXFRational discAudioSamplingRate{};
    std::uint32_t discChNum = 0;
    std::uint32_t discQuantizationBits = 0;
    unsigned char discFixedChannelStatusData[kSnapshotAudioChannels][24] = {};
    unsigned char discAudioUmid[kSnapshotAudioChannels][32] = {};
    AudioCodecType audioType[kSnapshotAudioChannels];
    AudioPort::AudioPortType audioPort[kSnapshotAudioChannels];
    unsigned char subStreamUmid[32] = {};
    long long subStreamClipBegin = 0;
    std::uint32_t metaNumber = 0;
    MetadataType meta[kSnapshotMetaEntries];
    RTMetaType rtMeta;
    unsigned long long startTimecode = 0;
    char modelName[32] = {};
    char serialNo[64] = {};
    char oskoVersion[32] = {};
};

struct StructNALOKQEMasterMetadataEx {
    StructNALOKQEMasterMetadata masterMeta;
    unsigned long long fileSize[kSnapshotEssenceFiles] = {};
    unsigned long long headerSize[kSnapshotEssenceFiles] = {};
    wchar_t clipId[6] = {};
    std::vector<ClipNRTMeta::LtcChangeTable> ltcChangeTable;
    unsigned char typicalUbit[8] = {};
    MasterMetadata::BodyUmidMetadata bodyUmid;
    PicturePointer::PicturePointerData picturePointer;
    std::vector<ClipNRTMeta::KlvPacketTable> klvPacket;
    _SmiTime clipBeginVideo{};
    _SmiTime clipEndVideo{};
    _SmiTime clipBeginProxy{};
    _SmiTime clipEndProxy{};
};

struct StructComponentMasterMetadataExIndex {
    std::wstring componentId;
    unsigned char umid[32] = {};
    long long dur = 0;
    FpsType fps;
    std::uint32_t ch = 0;
    bool playable = false;
    unsigned char audioUmid[32] = {};
    AudioCodecType audioType;
    unsigned long long audioHeader = 0;
};

struct StructComponentMasterMetadataExComponentInfo {
    unsigned char umid[32] = {};
    unsigned char audioUmid[32] = {};
    AudioCodecType audioType;
    _SmiTime audioClipBegin{};
    _SmiTime audioClipEnd{};
};

// Overwrites the fields it names and leaves the others; the meta entries are clamped to 3 and the
// recorded channels to 8.
void copyNALOKQEMasterMetadataEx(StructNALOKQEMasterMetadataEx& out, const MasterMetadata::NALOKQEMasterMetadataEx& in);

// A component's index entry and its information document's data; they overwrite the fields they
// name.
void copyComponentMasterMetadataExIndex(StructComponentMasterMetadataExIndex& out, const ComponentMasterMetadataEx& in);
void copyComponentMasterMetadataExComponentInfo(StructComponentMasterMetadataExComponentInfo& out,
                                                const ComponentMasterMetadataEx& in);

// SMIL clock types of a clip's video (drop-frame clocks where the rate has them) and proxy.
_SmiTtype getSmiTtype(const FpsType& fps, bool dropFrame);
_SmiTtype getProxySmiTtype(const FpsType& fps, bool dropFrame);
