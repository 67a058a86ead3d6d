// MetadataPreprocessor: everything known about one opened clip (index, non-real-time metadata,
// picture table, essence file names and sizes, the synthesised header metadata), for the whole clip
// or for the frame range of a partial view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <RVXML/EnumTypes.h>
#include <Reader/PicturePointer.h>
#include <Volume/VolumeModes.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/MXFUID.h>
#include <klvmxf/UMID.h>

class NALODefaultMetadata;
class Preface;

namespace OSKOCORE {

class VolumeMetadataCache;

namespace RVXML {
class IndexFileManager;
class NonRealTimeMetaManager;
} // namespace RVXML

namespace NS_ClipReader {

class InstanceUIDGenerator;
class MXFHeaderMetadataParser;

// "whole" true asks for the recorded clip as a whole, false for the view fixed at creation (the
// same unless the view is partial). Edit units carry the frame numbers of the recorded clip.
class MetadataPreprocessor {
public:
    virtual ~MetadataPreprocessor();

    virtual std::uint32_t getGopPrechargeBegin(bool whole) const = 0;
    virtual std::uint32_t getNumberOfFrames(bool whole) const = 0;
    virtual std::uint32_t getGopPrecharge(bool whole) const = 0;
    virtual std::uint32_t getEffectiveDuration(bool whole) const = 0;
    virtual MXFRational getEditRate() const = 0;
    virtual std::uint32_t getNumberOfAudioChannels() const = 0;
    virtual UMID getMpUmid() const = 0;
    virtual std::uint64_t getHeaderMetadataSize() const = 0;
    virtual const std::vector<unsigned char>& getHeaderMetadata() const = 0;
    virtual std::uint32_t getReferenceAnnulusLength() const = 0;
    virtual MXFRational getAspectRatio() const = 0;
    virtual std::wstring getRtmetaFileName() const = 0;
    virtual std::int64_t getRtMetadataHeaderSize() const = 0;
    virtual std::uint32_t getRtmetaEditUnitSize() const = 0;
    virtual UMID getAudioUmid(unsigned int ch) const = 0;
    virtual std::wstring getAudioFileName(unsigned int ch) const = 0;
    virtual std::int64_t getAudioHeaderSize(unsigned int ch) const = 0;
    virtual const RVXML::AudioCodecType& getAudioCodec(unsigned int ch) const = 0;
    virtual bool isNonLPCM(unsigned int ch) const = 0;
    virtual std::uint32_t getAudioSampleSize(unsigned int ch) const = 0;
    virtual MXFRational getAudioSampleRate(unsigned int ch) const = 0;
    virtual std::uint32_t getAudioTrackDestination(unsigned int ch) const = 0;
    virtual UMID getVideoUmid() const = 0;
    virtual std::wstring getVideoFileName() const = 0;
    virtual std::int64_t getVideoHeaderSize() const = 0;
    virtual const RVXML::VideoCodecType& getVideoCodec() const = 0;
    virtual bool isD10() const = 0;
    virtual bool isDV() const = 0;
    virtual bool isZorvIntra() const = 0;
    virtual bool isSD() const = 0;
    virtual bool isHD() const = 0;
    virtual bool isHD422() const = 0;
    virtual bool isHD420_720P() const = 0;
    virtual std::uint64_t getPictureEditUnitSize() const = 0;
    virtual std::uint32_t getPictureDataSize(unsigned int frame) const = 0;
    virtual std::uint32_t getMaxGop() const = 0;
    virtual std::uint32_t getBPictureCount() const = 0;
    // index < the table's size (getNumberOfFrames(true) of an HD clip); OSKO_ERROR_PICTUREPOINTER
    // beyond it.
    virtual const PictureTableElement& getPictureTable(unsigned int index) const = 0;
    virtual const std::vector<PictureTableElement>& getPictureTableArray() const = 0;
    virtual const std::vector<unsigned char>& getKlvMetadata(unsigned int frame) const = 0;
    virtual std::int64_t getS436MDataSize() const = 0;
    virtual MXFUID getIndexInstanceUID(unsigned long k) const = 0;
    virtual std::uint8_t getFillerVersion() const = 0;
    virtual bool isProgressive() const = 0;
    // The compatibility mode of the clip's volume, given at creation.
    virtual bool isOsko23ModeTarget() const = 0;

    // Filled only when the header metadata is the clip's stored KLV metadata file: the labels of
    // its Preface's EssenceContainers and the value of its Preface Version.
    std::vector<KLVKey> essenceContainers;
    std::vector<unsigned char> prefaceSetVersion;
};

// The one implementation; made only by create.
//
// render true reads the video file's header metadata, so the header metadata is synthesised in full
// (and has its exact length); false opens no essence file and fills the header metadata with
// content of the right length only where the video file's header adds nothing of its own. A clip
// file's size is exact only from a rendering creation.
//
// Before any table is sized, the counts the volume gives are checked against the clip's files:
// channels against the index's audio entries and the room of the instance-UID numbering (4; 8 for
// HD 4:2:2 and AVC intra; D-10's one track carries 8), header sizes against their essence files, an
// HD clip's frames against its picture table (none at all is refused), the frames of other clips
// against what the video file can hold (OSKO_ERROR_DATA, OSKO_ERROR_PICTUREPOINTER for the table).
class MetadataPreprocessor_impl : public MetadataPreprocessor {
public:
    ~MetadataPreprocessor_impl() override;
    MetadataPreprocessor_impl(const MetadataPreprocessor_impl&) = delete;
    MetadataPreprocessor_impl& operator=(const MetadataPreprocessor_impl&) = delete;

    // The whole clip. osko23Mode is the compatibility mode of the clip's volume.
    static std::shared_ptr<MetadataPreprocessor> create(std::shared_ptr<VolumeMetadataCache> cache,
        std::shared_ptr<RVXML::IndexFileManager> index, const std::wstring& volumeRoot, const std::wstring& clipId,
        const _OSKO_DATA_ITEM_MODE& dataItemMode, bool osko23Mode, bool render);
    // The presented frames offset to offset + duration - 1, widened to whole GOPs;
    // OSKO_ERROR_INVALID_PARAMETER "invalid partial parameters (offset = ..." for an empty range or
    // one beyond the clip.
    static std::shared_ptr<MetadataPreprocessor> create(std::shared_ptr<VolumeMetadataCache> cache,
        std::shared_ptr<RVXML::IndexFileManager> index, const std::wstring& volumeRoot, const std::wstring& clipId,
        const _OSKO_DATA_ITEM_MODE& dataItemMode, bool osko23Mode, unsigned int offset, unsigned int duration,
        bool render);

    std::uint32_t getGopPrechargeBegin(bool whole) const override;
    std::uint32_t getNumberOfFrames(bool whole) const override;
    std::uint32_t getGopPrecharge(bool whole) const override;
    std::uint32_t getEffectiveDuration(bool whole) const override;
    MXFRational getEditRate() const override;
    std::uint32_t getNumberOfAudioChannels() const override;
    UMID getMpUmid() const override;
    std::uint64_t getHeaderMetadataSize() const override;
    const std::vector<unsigned char>& getHeaderMetadata() const override;
    std::uint32_t getReferenceAnnulusLength() const override;
    MXFRational getAspectRatio() const override;
    std::wstring getRtmetaFileName() const override;
    std::int64_t getRtMetadataHeaderSize() const override;
    std::uint32_t getRtmetaEditUnitSize() const override;
    UMID getAudioUmid(unsigned int ch) const override;
    std::wstring getAudioFileName(unsigned int ch) const override;
    std::int64_t getAudioHeaderSize(unsigned int ch) const override;
    const RVXML::AudioCodecType& getAudioCodec(unsigned int ch) const override;
    bool isNonLPCM(unsigned int ch) const override;
    std::uint32_t getAudioSampleSize(unsigned int ch) const override;
    MXFRational getAudioSampleRate(unsigned int ch) const override;
    std::uint32_t getAudioTrackDestination(unsigned int ch) const override;
    UMID getVideoUmid() const override;
    std::wstring getVideoFileName() const override;
    std::int64_t getVideoHeaderSize() const override;
    const RVXML::VideoCodecType& getVideoCodec() const override;
    bool isD10() const override;
    bool isDV() const override;
    bool isZorvIntra() const override;
    bool isSD() const override;
    bool isHD() const override;
    bool isHD422() const override;
    bool isHD420_720P() const override;
    std::uint64_t getPictureEditUnitSize() const override;
    std::uint32_t getPictureDataSize(unsigned int frame) const override;
    std::uint32_t getMaxGop() const override;
    std::uint32_t getBPictureCount() const override;
    const PictureTableElement& getPictureTable(unsigned int index) const override;
    const std::vector<PictureTableElement>& getPictureTableArray() const override;
    const std::vector<unsigned char>& getKlvMetadata(unsigned int frame) const override;
    std::int64_t getS436MDataSize() const override;
    MXFUID getIndexInstanceUID(unsigned long k) const override;
    std::uint8_t getFillerVersion() const override;
    bool isProgressive() const override;
    bool isOsko23ModeTarget() const override;

    // The view differs from the whole clip.
    bool isPartial() const;
    // Before a clip file is read: the video file holds every frame the index gives (OSKO_ERROR_DATA).
    void checkClipAgainstFiles() const;

    // Header metadata synthesis.
    void generateHeaderMetadata(
        const std::wstring& clipId, bool render, const _OSKO_DATA_ITEM_MODE& dataItemMode, bool ignoreKlvFile);
    std::shared_ptr<NALODefaultMetadata> createMetadataSource(
        std::shared_ptr<MXFHeaderMetadataParser> parser, bool modelOnly);
    std::shared_ptr<Preface> createDravikHeaderMetadata(
        std::shared_ptr<NALODefaultMetadata> source, std::shared_ptr<MXFHeaderMetadataParser> parser);

private:
    MetadataPreprocessor_impl(std::shared_ptr<VolumeMetadataCache> cache, const std::wstring& volumeRoot,
        const std::wstring& clipId, std::shared_ptr<RVXML::IndexFileManager> index,
        std::shared_ptr<RVXML::NonRealTimeMetaManager> nrtMetaManager,
        std::shared_ptr<PicturePointerProcessor> picturePointerProcessor,
        std::shared_ptr<InstanceUIDGenerator> instanceUIDGenerator, std::int64_t s436mDataSize, bool osko23Mode);

    static std::shared_ptr<MetadataPreprocessor_impl> initialize(std::shared_ptr<VolumeMetadataCache> cache,
        std::shared_ptr<RVXML::IndexFileManager> index, const std::wstring& volumeRoot, const std::wstring& clipId,
        const _OSKO_DATA_ITEM_MODE& dataItemMode, bool osko23Mode);
    std::uint32_t calculateReferenceAnnulusLength();
    // The index's channel count, picture count and header sizes against the clip's files and
    // picture table.
    void checkIndexAgainstFiles() const;

    std::wstring volumeRoot;
    std::wstring clipId;
    std::int64_t s436mDataSize;
    bool osko23Mode;
    std::shared_ptr<VolumeMetadataCache> metadataCache;
    std::shared_ptr<RVXML::IndexFileManager> indexFileManager;
    std::shared_ptr<RVXML::NonRealTimeMetaManager> nrtMetaManager;
    std::shared_ptr<PicturePointerProcessor> picturePointerProcessor;
    std::vector<unsigned char> headerMetadata;
    std::uint32_t referenceAnnulusLength = 0;
    std::uint32_t gopPrechargeBegin = 0;
    std::uint32_t gopPrecharge = 0;
    std::uint32_t effectiveDuration = 0;
    std::uint32_t numberOfFrames = 0;
    std::uint8_t fillerVersion = 1;
    std::shared_ptr<InstanceUIDGenerator> instanceUIDGenerator;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
