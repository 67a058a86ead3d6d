// The clip master metadata: everything the writer knows about the clip being recorded, filled from
// the incoming stream's header, the recording driver and the annulus stream writers, and read back
// by the metadata XML writers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <OSKOWriter/ClipParam.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/MXFTimestamp.h>
#include <klvmxf/UMID.h>
#include <mehf/mehf_api.h>

#include "NALOKQE/EnumTypes.h"
#include "NALOKQE/KQEResult.h"
#include "NALOKQE/NRTMetaRecords.h"

struct _NrtMeta;

namespace MasterMetadata {

// The parsed non-real-time metadata of the incoming file and the length of its text.
struct NRTMetaData {
    std::uint32_t size = 0;
    std::shared_ptr<_NrtMeta> meta;
};

constexpr KQE_RESULT KQE_MM_DURATION_INVALID = 0x88000014;  // duration below -1
constexpr KQE_RESULT KQE_MM_NO_NRTMETA = 0x88000003;        // no usable non-real-time metadata text

constexpr int kAudioChannels = 8;
constexpr int kMetaEntries = 3;

// A plain value container: it checks almost nothing and throws only on exhausted memory. It embeds
// a whole _MehfInfo: allocate it on the heap. Indexed accessors take a channel (0 to 7) or an entry
// (0 to 2) that the caller keeps in range.
class NALOKQEMasterMetadata {
public:
    NALOKQEMasterMetadata();
    NALOKQEMasterMetadata(const NALOKQEMasterMetadata& other);
    // Copies every field; the non-real-time metadata becomes shared and the header-data and
    // general-metadata areas are duplicated, so that each record owns its own copy.
    NALOKQEMasterMetadata& operator=(const NALOKQEMasterMetadata& other);
    virtual ~NALOKQEMasterMetadata();

    // Restores the initial values (the creation date is cleared).
    void init();
    // Clears every set flag.
    void initValid();

    KQE_RESULT setMajor(const unsigned char* major);  // 2 bytes
    const unsigned char* getMajor() const { return m_major; }
    KQE_RESULT setMinor(const unsigned char* minor);  // 2 bytes
    const unsigned char* getMinor() const { return m_minor; }
    KQE_RESULT setDropFrame(bool dropFrame);
    bool getDropFrame() const { return m_dropFrame; }
    KQE_RESULT setMaterialPackageUID(const unsigned char* umid);  // 32 bytes
    const unsigned char* getMaterialPackageUID() const { return m_materialPackageUID; }
    KQE_RESULT setCompanyName(const unsigned short* name);  // four 16-bit characters
    const unsigned short* getCompanyName() const { return m_companyName; }
    KQE_RESULT setProductName(const unsigned short* name);
    const unsigned short* getProductName() const { return m_productName; }
    KQE_RESULT setVersionString(const unsigned short* version);
    const unsigned short* getVersionString() const { return m_versionString; }
    KQE_RESULT setCreationDate(const MXFTimestamp& date);
    const MXFTimestamp& getCreationDate() const { return m_creationDate; }
    KQE_RESULT setModifiedDate(const MXFTimestamp& date);
    const MXFTimestamp& getModifiedDate() const { return m_modifiedDate; }

    // 0x88000014 for a value below -1 (stored all the same).
    KQE_RESULT setDuration(const long long& duration);
    // A positive duration as it is; 0 and -1 become (and stay) 4294967295; below -1 gives -1.
    long long getDuration() const;
    std::int32_t getDuration_valid() const;

    KQE_RESULT setPlayable(bool playable);
    bool getPlayable() const { return m_playable; }
    KQE_RESULT setVideoUmid(const unsigned char* umid);
    const unsigned char* getVideoUmid() const { return m_videoUmid; }
    // Also fills the metadata-file entries for a codec from 1 to 28.
    KQE_RESULT setType(VideoCodecType type);
    VideoCodecType getType() const { return m_type; }
    KQE_RESULT setFps(FpsType fps);
    FpsType getFps() const { return m_fps; }
    KQE_RESULT setAspectRatio(const MXFRational& ratio);
    const MXFRational& getAspectRatio() const { return m_aspectRatio; }
    KQE_RESULT setVideoClipBegin(const long long& frame);
    long long getVideoClipBegin() const { return m_videoClipBegin; }
    KQE_RESULT setVideoClipEnd(const long long& frame);
    long long getVideoClipEnd() const { return m_videoClipEnd; }
    KQE_RESULT setBNumBeforeI(const long long& count);
    long long getBNumBeforeI() const { return m_bNumBeforeI; }
    KQE_RESULT setSingleSequence(bool value);
    bool getSingleSequence() const { return m_singleSequence; }
    KQE_RESULT setConstantBFrames(bool value);
    bool getConstantBFrames() const { return m_constantBFrames; }
    KQE_RESULT setLowDelay(bool value);
    bool getLowDelay() const { return m_lowDelay; }
    KQE_RESULT setClosedGOP(bool value);
    bool getClosedGOP() const { return m_closedGOP; }
    KQE_RESULT setIdenticalGOP(bool value);
    bool getIdenticalGOP() const { return m_identicalGOP; }
    KQE_RESULT setMaxGOP(unsigned short value);
    unsigned short getMaxGOP() const { return m_maxGOP; }
    KQE_RESULT setBPictureCount(unsigned short value);
    unsigned short getBPictureCount() const { return m_bPictureCount; }
    KQE_RESULT setProfileAndLevel(unsigned char value);
    unsigned char getProfileAndLevel() const { return m_profileAndLevel; }
    KQE_RESULT setHalfVerticalResolution(bool value);
    bool getHalfVerticalResolution() const { return m_halfVerticalResolution; }

    KQE_RESULT setAudioSamplingRate(const MXFRational& rate);
    const MXFRational& getAudioSamplingRate() const { return m_audioSamplingRate; }
    KQE_RESULT setChNum(const unsigned& channels);
    unsigned getChNum() const { return m_chNum; }
    KQE_RESULT setQuantizationBits(const unsigned& bits);
    unsigned getQuantizationBits() const { return m_quantizationBits; }
    KQE_RESULT setFixedChannelStatusData(const unsigned char* data, int ch);  // 24 bytes
    const unsigned char* getFixedChannelStatusData(int ch) const { return m_fixedChannelStatusData[ch]; }
    KQE_RESULT setAudioUmid(unsigned char* umid, int ch);
    const unsigned char* getAudioUmid(int ch) const { return m_audioUmid[ch]; }

    KQE_RESULT setSubStreamUmid(const unsigned char* umid);
    const unsigned char* getSubStreamUmid() const { return m_subStreamUmid; }
    KQE_RESULT setSubStreamClipBegin(const long long& frame);
    long long getSubStreamClipBegin() const { return m_subStreamClipBegin; }

    KQE_RESULT setMetaNumber(const unsigned& count);
    unsigned getMetaNumber() const { return m_metaNumber; }
    KQE_RESULT setMetaType(const DravikMetadataType& type, int i);
    DravikMetadataType getMetaType(int i) const { return m_meta[i].value; }
    const wchar_t* getMetaUnknownType(int i) const { return m_meta[i].custom; }
    KQE_RESULT setRTMetaType(const RTMetaType& type);
    DravikRTMetaType getRTMetaType() const { return m_rtMeta.value; }
    const wchar_t* getRTMetaUnknownType() const { return m_rtMeta.custom; }

    // Stored with its eight bytes reversed; returned as stored.
    KQE_RESULT setStartTimecode(const unsigned long long& timecode);
    unsigned long long getStartTimecode() const { return m_startTimecode; }

    // Borrowed: the header and footer engine's block of the current file.
    KQE_RESULT setMehfInfo(_MehfInfo* info);
    _MehfInfo* getMehfInfo() const { return m_mehfInfo; }
    // A whole copy of the header partition as the engine parsed it.
    KQE_RESULT setHeaderMehfInfo(const _MehfInfo& info);
    const _MehfInfo& getHeaderMehfInfo() const { return m_headerMehfInfo; }

    // Keeps the first entry that parses; nothing changes once metadata is set.
    KQE_RESULT setNRTMetaData(const XmlTextData& texts);
    NRTMetaData getNRTMetaData() const { return m_nrtMeta; }
    std::int32_t isValidNRTMetaData() const { return m_nrtMetaValid; }

    KQE_RESULT setDiLength(const unsigned long long& length);
    unsigned long long getDiLength() const { return m_diLength; }

    // Own copies of the bytes; std::bad_alloc leaves the area empty.
    KQE_RESULT setHeaderData(const DataArea& area);
    DataArea getHeaderData() const;
    std::int32_t isValidHeaderData() const { return m_headerDataValid; }
    KQE_RESULT setGmData(const DataArea& area);
    DataArea getGmData() const;
    std::int32_t isValidGmData() const { return m_gmDataValid; }

    KQE_RESULT setClipParam(const _Clip_Param& param);
    // Ignored before setClipParam.
    KQE_RESULT setUmidMode(_OSKO_UMID_MODE mode);
    std::int32_t isValidClipParam() const { return m_clipParamValid; }
    _OSKO_NAMING_MODE getNamingMode() const { return m_clipParam.namingMode; }
    _OSKO_AudioMode getAudioMode(int pair) const { return m_clipParam.audioMode[pair]; }
    _OSKO_TCMode getTCMode() const { return m_clipParam.tcMode; }
    _OSKO_DFNDFMode getDFNDFMode() const { return m_clipParam.dfndfMode; }
    const char* getOwnerInfo() const { return &m_clipParam.ownerInfo[0][0]; }  // 12 bytes
    std::uint32_t getDataItemMode() const { return m_clipParam.dataItemMode; }
    std::int32_t get2kAlignMode() const { return m_clipParam.alignMode; }
    std::int32_t getRecInhibitMode() const { return m_clipParam.recInhMode; }
    _OSKO_KestoHiddenMode getKestoHiddenMode() const { return m_clipParam.kestoHdnMode; }
    const char* getModelName() const { return m_clipParam.modelName; }      // 32 bytes
    const char* getSerialNo() const { return m_clipParam.serialNo; }        // 64 bytes
    const char* getOskoVersion() const { return m_clipParam.oskoVersion; }  // 32 bytes
    OSKO_MixedRecordingMode getMixedRecordingMode() const { return m_clipParam.mixedRecMode; }
    bool getRecordZorv() const { return m_clipParam.RecordZorv; }
    bool getSECDeleteMode() const { return m_clipParam.SECDeleteMode; }
    _OSKO_UMID_MODE getUmidMode() const { return m_clipParam.umidMode; }

    void setBodyUmidOrigin(UMID& origin);
    const UMID& getBodyUmidOrigin() const { return m_bodyUmidOrigin; }

private:
    void initBase();
    void copyFrom(const NALOKQEMasterMetadata& other);

    unsigned char m_major[2];
    unsigned char m_minor[2];
    bool m_dropFrame;
    unsigned char m_materialPackageUID[32];
    unsigned short m_companyName[4];
    unsigned short m_productName[4];
    unsigned short m_versionString[4];
    MXFTimestamp m_creationDate;
    MXFTimestamp m_modifiedDate;
    mutable long long m_duration;  // getDuration keeps the replacement of an unknown duration
    bool m_playable;
    unsigned char m_videoUmid[32];
    VideoCodecType m_type;
    FpsType m_fps;
    MXFRational m_aspectRatio;
    long long m_videoClipBegin;
    long long m_videoClipEnd;
    long long m_bNumBeforeI;
    bool m_singleSequence;
    bool m_constantBFrames;
    bool m_lowDelay;
    bool m_closedGOP;
    bool m_identicalGOP;
    unsigned short m_maxGOP;
    unsigned short m_bPictureCount;
    unsigned char m_profileAndLevel;
    bool m_halfVerticalResolution;
    MXFRational m_audioSamplingRate;
    unsigned m_chNum;
    unsigned m_quantizationBits;
    unsigned char m_fixedChannelStatusData[kAudioChannels][24];
    unsigned char m_audioUmid[kAudioChannels][32];
    unsigned char m_subStreamUmid[32];
    long long m_subStreamClipBegin;
    unsigned m_metaNumber;
    MetadataType m_meta[kMetaEntries];
    RTMetaType m_rtMeta;
    unsigned long long m_startTimecode;
    _MehfInfo* m_mehfInfo;
    _MehfInfo m_headerMehfInfo;
    NRTMetaData m_nrtMeta;
    unsigned long long m_diLength;
    std::unique_ptr<unsigned char[]> m_headerData;
    std::int32_t m_headerDataSize;
    std::unique_ptr<unsigned char[]> m_gmData;
    std::int32_t m_gmDataSize;
    _Clip_Param m_clipParam;
    UMID m_bodyUmidOrigin;

    // Set flags; of these only the duration's, the non-real-time metadata's, the header data's,
    // the general metadata's and the clip parameters' are read.
    std::int32_t m_durationValid;
    std::int32_t m_nrtMetaValid;
    std::int32_t m_headerDataValid;
    std::int32_t m_gmDataValid;
    std::int32_t m_clipParamValid;
    std::int32_t m_otherValid[48];
};

// The master metadata as recorded to the volume: the audio as written and the per-file
// bookkeeping of the annulus stream writers.
class NALOKQEMasterMetadataEx : public NALOKQEMasterMetadata {
public:
    // Indexes of fileSize and headerPartitionSize.
    enum FileIndex { FILE_VIDEO = 0, FILE_AUDIO1 = 1, FILE_SUBSTREAM = 9, FILE_RTMETA = 10, FILE_COUNT = 11 };

    NALOKQEMasterMetadataEx();

    // Clears the file and header sizes, the clip id and the disc audio set flags, and sets the
    // picture-pointer header back; keeps the tables and the disc audio values.
    void init();
    int enableForHdrFtr() { return 0; }

    KQE_RESULT setDiscAudioSamplingRate(const MXFRational& rate);
    const MXFRational& getDiscAudioSamplingRate() const { return m_discAudioSamplingRate; }
    KQE_RESULT setDiscChNum(const unsigned& channels);
    unsigned getDiscChNum() const { return m_discChNum; }
    KQE_RESULT setDiscQuantizationBits(const unsigned& bits);
    unsigned getDiscQuantizationBits() const { return m_discQuantizationBits; }
    KQE_RESULT setDiscFixedChannelStatusData(const unsigned char* data, int ch);
    const unsigned char* getDiscFixedChannelStatusData(int ch) const { return m_discFixedChannelStatusData[ch]; }
    KQE_RESULT setDiscAudioUmid(unsigned char* umid, int ch);
    const unsigned char* getDiscAudioUmid(int ch) const { return m_discAudioUmid[ch]; }

    long long fileSize[FILE_COUNT];             // body length of each essence file
    long long headerPartitionSize[FILE_COUNT];  // 0 video, 1 every audio file, 10 real-time metadata
    wchar_t clipId[6];
    std::vector<ClipNRTMeta::LtcChangeTable> ltcChangeTable;
    ClipNRTMeta::TypicalUbit typicalUbit;
    BodyUmidMetadata bodyUmid;
    PicturePointer::PicturePointerData picturePointerData;
    std::vector<ClipNRTMeta::KlvPacketTable> klvPacketTable;
    // Set when the recording ended with a truncation; the annulus end value of the body lengths
    // of an annulus truncation.
    bool truncated = false;
    long long annulusEnd = 0;

private:
    MXFRational m_discAudioSamplingRate;
    unsigned m_discChNum;
    unsigned m_discQuantizationBits;
    unsigned char m_discFixedChannelStatusData[kAudioChannels][24];
    unsigned char m_discAudioUmid[kAudioChannels][32];
    std::int32_t m_discValid[5];
};

} // namespace MasterMetadata
