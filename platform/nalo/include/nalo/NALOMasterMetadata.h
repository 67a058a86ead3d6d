// NALOMasterMetadata: the summary of one header metadata (picture, sound, timing) that format rules read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/MXFTimestamp.h>
#include <klvmxf/MXFUID.h>
#include <klvmxf/UMID.h>
#include <klvmxf/labels/PictureFormats.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/NALOEssenceFormat.h>
#include <nalo/StructuralMetadata.h>

// Who wrote the file (an Identification).
struct NALOProductIdentification {
    std::wstring companyName;
    std::wstring productName;
    ProductVersion productVersion{};
    std::wstring versionString;
    MXFUID productUID;
};

// Every getter answers at once and never throws. The defaults named here are those of
// NALODefaultMetadata; a summary made by createNALOMasterMetadata keeps them for whatever its header
// metadata does not say. Sizes, depths and counts are as the descriptors give them.
class NALOMasterMetadata {
public:
    virtual ~NALOMasterMetadata() = default;

    // Preface Version; 0.
    [[nodiscard]] virtual std::uint16_t getVersion() const = 0;
    // Empty strings, zero numbers and UID.
    [[nodiscard]] virtual NALOProductIdentification getProductIdentification() const = 0;
    // Zero timestamps.
    [[nodiscard]] virtual MXFTimestamp getCreationDate() const = 0;
    [[nodiscard]] virtual MXFTimestamp getLastModifiedDate() const = 0;
    // NONE.
    [[nodiscard]] virtual NALOEssenceFormat::Enum getEssenceFormat() const = 0;
    // A basic UMID (kind 0) of 32 zero bytes.
    [[nodiscard]] virtual UMID getMaterialPackageUID() const = 0;
    [[nodiscard]] virtual UMID getSourcePackageUID() const = 0;
    // Empty.
    [[nodiscard]] virtual std::wstring getSourcePackageName() const = 0;
    // Frames (not fields) per second of the picture; 0/0.
    [[nodiscard]] virtual MXFRational getEditRate() const = 0;
    // The clip's non-real-time metadata document as coded (UTF-8); empty.
    [[nodiscard]] virtual std::string getNRTDescriptiveMetadata() const = 0;
    // Byte 11 of the document's payload scheme ID; 32 (version 2.0).
    [[nodiscard]] virtual std::uint32_t getNRTDescriptiveMetadataSchemaVersion() const = 0;
    // Bits per second of the picture; 0.
    [[nodiscard]] virtual std::uint32_t getBitRate() const = 0;
    // Full frames; false.
    [[nodiscard]] virtual bool isProgressive() const = 0;
    // The height is that of one field when the picture is interlaced; 0 x 0.
    [[nodiscard]] virtual PictureSize getDisplaySize() const = 0;
    [[nodiscard]] virtual PictureSize getActiveSize() const = 0;
    // The first two lines of the video line map; 0, 0.
    [[nodiscard]] virtual std::pair<std::int32_t, std::int32_t> getVideoLineMap() const = 0;
    // Display aspect ratio; 0/0.
    [[nodiscard]] virtual MXFRational getAspectRatio() const = 0;
    // An XYZ picture is not an RGB one; false.
    [[nodiscard]] virtual bool isRGBPictureEssence() const = 0;
    [[nodiscard]] virtual bool isXYZPictureEssence() const = 0;
    // Bits per component; 0.
    [[nodiscard]] virtual std::uint32_t getComponentDepth() const = 0;
    [[nodiscard]] virtual std::uint32_t getAlphaSamplingDepth() const = 0;
    // SUBSAMPLING_422 and the like; RGB pictures give SUBSAMPLING_444; SUBSAMPLING_UNKNOWN.
    [[nodiscard]] virtual ChromaSubsampling getSubsampling() const = 0;
    // Labels; all zero when absent.
    [[nodiscard]] virtual KLVKey getTransferCharacteristic() const = 0;
    [[nodiscard]] virtual KLVKey getColourPrimaries() const = 0;
    [[nodiscard]] virtual KLVKey getCodingEquations() const = 0;
    // MPEG-4 Simple Studio Profile pictures (the MPEG picture kind then means the studio codec); false.
    [[nodiscard]] virtual bool isMPEG4StudioProfile() const = 0;
    // GOP structure of MPEG, MPEG-4 and AVC pictures; false.
    [[nodiscard]] virtual bool isSingleSequence() const = 0;
    [[nodiscard]] virtual bool isConstantBFrames() const = 0;
    [[nodiscard]] virtual bool isLowDelay() const = 0;
    [[nodiscard]] virtual bool isClosedGOP() const = 0;
    [[nodiscard]] virtual bool isIdenticalGOP() const = 0;
    // 1 for intra-only pictures, 0 when unknown.
    [[nodiscard]] virtual std::uint16_t getMaxGOP() const = 0;
    [[nodiscard]] virtual std::uint16_t getBPictureCount() const = 0;
    // AVC: profile_idc << 8 | level_idc; MPEG-2: the profile-and-level byte; RAW: the three hexadecimal
    // digits of the coding; compressed RAW: its bitstream type; ProRes: the profile number (1 to 6);
    // VC-3: the compression ID; 0.
    [[nodiscard]] virtual std::uint16_t getProfileAndLevel() const = 0;
    // AVC constraint flags (0x10: intra); 0.
    [[nodiscard]] virtual std::uint8_t getProfileConstraint() const = 0;
    [[nodiscard]] virtual std::uint8_t getDecodingDelay() const = 0;
    [[nodiscard]] virtual std::uint8_t getMaximumRefFrames() const = 0;
    // 0xFF when absent.
    [[nodiscard]] virtual std::uint8_t getSequenceParameterSetFlag() const = 0;
    [[nodiscard]] virtual std::uint8_t getPictureParameterSetFlag() const = 0;
    // Pictures coded with half their lines (the frame height is twice the one displayed); false.
    [[nodiscard]] virtual bool isHalfVerticalResolution() const = 0;
    // Audio channels of all tracks; 0.
    [[nodiscard]] virtual std::uint32_t getChannelCount() const = 0;
    // Bits per sample of the first audio track; 0.
    [[nodiscard]] virtual std::uint32_t getQuantizationBits() const = 0;
    // Audio tracks; 0.
    [[nodiscard]] virtual std::uint32_t getAudioTrackCount() const = 0;
    // Channels of audio track `track`; 0 beyond the last track.
    [[nodiscard]] virtual std::uint32_t getAudioTrackChannelCount(unsigned int track) const = 0;
    // Sampling rate of audio channel `channel` (counted over all tracks); 0/1 beyond the last channel.
    [[nodiscard]] virtual MXFRational getAudioSamplingRate(unsigned int channel) const = 0;
    // AES3 channel status of audio channel `channel`; beyond what is known byte 0 is 0x01 and the
    // rest 0.
    [[nodiscard]] virtual ChannelStatusData getFixedChannelStatusData(unsigned int channel) const = 0;
    // SMPTE ST 436 ancillary data travels with the pictures; false.
    [[nodiscard]] virtual bool hasANCData() const = 0;
    // Start timecode of the material as a frame count, and its drop-frame flag; 0, false.
    [[nodiscard]] virtual bool isDropFrame() const = 0;
    [[nodiscard]] virtual std::int64_t getStartTimecode() const = 0;
    // Edit units before the material starts (precharge); 0.
    [[nodiscard]] virtual std::int64_t getOrigin() const = 0;
    // Edit units of essence after the material ends; 0 when none or unknown.
    [[nodiscard]] virtual std::int64_t getRollOut() const = 0;
    // Edit units of the material; -1 when unknown (a file still being written).
    [[nodiscard]] virtual std::int64_t getDuration() const = 0;
    // Stream IDs of the index and the essence; 1, 2.
    [[nodiscard]] virtual std::uint32_t getIndexSID() const = 0;
    [[nodiscard]] virtual std::uint32_t getBodySID() const = 0;
};

// The summary of the header metadata under the Preface. Throws std::invalid_argument for an empty
// pointer; never returns an empty one.
//
// What it reads: the file package is the first SourcePackage whose descriptor is a file descriptor
// (else the first SourcePackage); its picture descriptor is that descriptor or the first picture
// descriptor among the sub-descriptors of a multiple descriptor, and its audio tracks are the sound
// descriptors in the same places, in order; the AVC and MPEG-4 sub-descriptors hang off the picture
// descriptor. The material track is the first timeline track of the first MaterialPackage whose
// segment carries picture data (edit rate, origin, duration), the timecode the first timecode
// component of a material track. The essence format comes from the Preface's essence container
// labels, or from the descriptors' when those name nothing. Text is cut at its first NUL.
std::shared_ptr<NALOMasterMetadata> createNALOMasterMetadata(std::shared_ptr<Preface const> preface);
