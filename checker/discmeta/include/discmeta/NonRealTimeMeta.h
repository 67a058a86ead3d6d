// The record of one parsed non-real-time metadata document of a clip.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

#include <klvmxf/MXFTimestamp.h>
#include <klvmxf/UMID.h>

#include <discmeta/ChangeStatus.h>
#include <discmeta/Located.h>

// Clip status of a target material or of a media profile material; "none" only in the latter.
enum class TargetMaterialStatus : std::int32_t {
    OK = 0,
    NG = 1,
    KEEP = 2,
    // A value of its own, not the same as an absent status: parseTargetMaterialStatus accepts the
    // text "none" only when allowNone is set and throws otherwise, while a target material without
    // a status leaves its optional empty.
    none = 3,
};

namespace merid {

// Texts are kept as the document writes them; numbers, byte strings, UMIDs, date-times and
// statuses are converted. Lists keep document order.
struct NonRealTimeMeta {
    using Bytes = std::vector<std::uint8_t>;

    struct TargetMaterial {
        Located<UMID> umidRef;
        boost::optional<Located<TargetMaterialStatus>> status;
        boost::optional<std::string> nameOfCreation;
    };
    // One entry of the LTC change table or of a body UMID change table.
    struct LtcChange {
        // checkChangeFrameCounts reads this member by name and reports an entry unless its count
        // is strictly below the limit: with a limit of 250, 249 passes and 250 is reported. Entry
        // types given to that template need a member of this name.
        std::uint32_t frameCount = 0;
        // Binary form of the hexadecimal text, as parseHexBytes returns it: one byte for two
        // digits, so "0A1B" is the two bytes 0A and 1B. An odd number of digits throws there
        // instead of being padded.
        Bytes value;
        ChangeStatus status = ChangeStatus::None;
        boost::optional<std::string> reading;
    };
    using BodyUmidChange = LtcChange;
    // nrtLtcRate derives the document's frame rate from these members. With tcFps 30, subFrames 1
    // and halfStep set, it is 30 x 1 x 2 = 60; when the first entry has the drop-frame flag, it
    // becomes 60 x 1000/1001, about 59.94.
    struct LtcChangeTable {
        // Order matters, because nrtLtcRate takes the drop-frame flag from the first entry; an
        // empty list makes it throw.
        std::vector<Located<LtcChange>> entries;
        std::uint8_t tcFps = 0;
        bool halfStep = false;
        // A factor of the rate, so the neutral default is 1; 0 would make the whole product zero.
        std::uint32_t subFrames = 1;
    };
    struct TypicalUbit {
        Bytes value;
        boost::optional<std::string> reading;
        // Optional, unlike the count of LtcChange, so a missing count stays distinct from frame 0.
        boost::optional<std::uint32_t> frameCount;
    };
    struct KlvPacket {
        Bytes key;
        std::uint32_t frameCount = 0;
        boost::optional<Bytes> lengthValue;
        KlvPacketStatus status = KlvPacketStatus::None;
        boost::optional<std::string> reading;
    };
    struct VideoRecPort {
        std::string port;
        boost::optional<std::string> trackDst;
        boost::optional<std::string> angle;
    };
    struct VideoFrame {
        std::string videoCodec;
        // Still unparsed, with its suffix. parseAvgRate cuts the suffix off the string it is
        // given, so hand it a copy to keep this text whole for messages.
        boost::optional<std::string> avgRate;
        boost::optional<std::string> captureFps;
        boost::optional<std::string> recFps;
        std::string formatFps;
        // A plain number that starts at 0, so the record cannot tell a missing attribute from a
        // written 0.
        std::uint32_t clipBegin = 0;
        boost::optional<std::string> basebandSpec;
    };
    struct PullDownSetting {
        std::string pullDownKind;
        std::string aFramePhase;
    };
    struct VideoLayout {
        boost::optional<Located<PullDownSetting>> pullDownSetting;
        // The 16-bit range is that of parseUnsigned16: 65536 throws, but a sign is accepted and
        // wraps, so "-1" becomes 65535.
        std::uint16_t pixel = 0;
        std::uint16_t numOfVerticalLine = 0;
        boost::optional<std::string> aspectRatio;
        boost::optional<std::string> pixelAspect;
        boost::optional<std::string> flip;
    };
    struct VideoFormat {
        std::vector<Located<VideoRecPort>> recPorts;
        // Optional inside the optional videoFormat, so both levels must be tested before the frame
        // is used.
        boost::optional<Located<VideoFrame>> videoFrame;
        boost::optional<Located<VideoLayout>> videoLayout;
        boost::optional<std::uint16_t> numOfChannel;
    };
    struct AudioRecPort {
        std::string port;
        std::string audioCodec;
        boost::optional<std::string> avgRate;
        std::string trackDst;
        // Set for the text "unknown" (rate 0); a missing attribute is 48 kHz.
        std::pair<bool, std::uint32_t> samplingRate{false, 48000};
    };
    struct AudioFormat {
        std::vector<Located<AudioRecPort>> recPorts;
        std::uint16_t numOfChannel = 0;
    };
    struct SubStream {
        std::string codec;
        boost::optional<std::string> avgRate;
        boost::optional<std::string> formatFps;
        boost::optional<std::string> aspectRatio;
        boost::optional<std::uint16_t> numOfVideoCh;
        boost::optional<std::string> audioCodec;
        boost::optional<std::string> audioAvgRate;
        boost::optional<std::uint16_t> numOfAudioCh;
        // Left empty when absent rather than filled with a new UMID as in OriginalMaterial, so
        // presence can be tested directly.
        boost::optional<UMID> subStreamUmid;
        boost::optional<std::uint32_t> duration;
        std::uint32_t clipBegin = 0;
    };
    struct DeviceElement {
        std::string hardware;
        std::string software;
    };
    // A Device, Camera or Lens element.
    struct Device {
        std::vector<Located<DeviceElement>> elements;
        boost::optional<std::string> manufacturer;
        std::string modelName;
        boost::optional<std::string> serialNo;
    };
    struct Creator {
        std::string name;
    };
    struct TitleAlias {
        std::string text;
        boost::optional<std::string> lang;
    };
    struct Title {
        boost::optional<Located<TitleAlias>> alias;
        std::string usAscii;
    };
    struct RecordingMode {
        std::string type;
        bool cacheRec = false;
    };
    struct Package {
        std::string type;
        boost::optional<std::string> file;
        std::string name;
    };
    struct Item {
        std::string name;
        std::string value;
    };
    struct Group {
        std::vector<Located<Item>> items;
        std::string name;
        std::uint32_t frameCount = 0;
    };
    struct AcquisitionRecord {
        std::vector<Located<Package>> packages;
        std::vector<Located<Group>> groups;
    };
    struct Stereoscopic3D {
        std::string eye;
        boost::optional<UMID> pairWith;
        boost::optional<std::string> association;
    };
    struct OriginalMaterial {
        UMID umidRef;   // a new basic UMID until the attribute is read
        std::uint32_t clipBegin = 0;
        boost::optional<std::string> name;
    };
    struct RelatedTo {
        boost::optional<UMID> umid;
        boost::optional<std::string> file;
        // Stored without classification; classifyRelatedToRel does that on demand and throws for
        // an unsuitable suffix.
        boost::optional<std::string> rel;
    };
    struct PlanningMetadataRef {
        std::string file;
        std::string assignId;
    };
    struct Meta {
        std::string name;
        std::string content;
    };

    // A new basic UMID in the target material, the current UTC time as creation date, one
    // sub-frame; everything else zero, empty or absent.
    NonRealTimeMeta();

    // The default UMID has a random material number, so two freshly constructed records differ
    // here.
    Located<TargetMaterial> targetMaterial;
    Located<std::uint32_t> duration;
    Located<LtcChangeTable> ltcChangeTable;
    Located<MXFTimestamp> creationDate;
    boost::optional<Located<MXFTimestamp>> lastUpdate;   // never filled by the parser
    boost::optional<Located<TypicalUbit>> typicalUbit;
    boost::optional<Located<std::uint32_t>> keyFrame;
    // The four body UMID tables share one element type with the LTC entries, so the compiler does
    // not notice when one is passed in place of another.
    std::vector<Located<BodyUmidChange>> bodyUmidBasicChangeTable;
    std::vector<Located<BodyUmidChange>> bodyUmidWhenChangeTable;
    std::vector<Located<BodyUmidChange>> bodyUmidWhereChangeTable;
    std::vector<Located<BodyUmidChange>> bodyUmidWhoChangeTable;
    std::vector<Located<KlvPacket>> klvPacketTable;
    boost::optional<Located<VideoFormat>> videoFormat;
    boost::optional<Located<AudioFormat>> audioFormat;
    boost::optional<Located<SubStream>> subStream;
    boost::optional<Located<Device>> device;
    boost::optional<Located<Device>> camera;
    boost::optional<Located<Device>> lens;
    boost::optional<Located<Creator>> creator;
    boost::optional<Located<Title>> title;
    boost::optional<Located<std::string>> description;
    boost::optional<Located<RecordingMode>> recordingMode;
    boost::optional<Located<AcquisitionRecord>> acquisitionRecord;
    boost::optional<Located<Stereoscopic3D>> stereoscopic3D;
    boost::optional<Located<OriginalMaterial>> originalMaterial;
    std::vector<Located<RelatedTo>> relevantFiles;
    boost::optional<Located<PlanningMetadataRef>> planningMetadataRef;
    std::vector<Located<Meta>> userDescriptiveMetadata;
    // The place to look for the document's last update, since the converted lastUpdate member
    // stays empty after parsing.
    std::string lastUpdateAttribute;   // the root's "lastUpdate" text, not converted
};

} // namespace merid
