// NALODefaultMetadata: master metadata held in fields, each getter answering the value its setter wrote last.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nalo/NALOMasterMetadata.h>

// X(Type, getter, setter, default): one field per getter that takes no argument.
#define NALO_DEFAULT_METADATA_FIELDS(X)                                                              \
    X(std::uint16_t, getVersion, setVersion, 0)                                                      \
    X(NALOProductIdentification, getProductIdentification, setProductIdentification, {})             \
    X(MXFTimestamp, getCreationDate, setCreationDate, {})                                            \
    X(MXFTimestamp, getLastModifiedDate, setLastModifiedDate, {})                                    \
    X(NALOEssenceFormat::Enum, getEssenceFormat, setEssenceFormat, NALOEssenceFormat::NONE)          \
    X(UMID, getMaterialPackageUID, setMaterialPackageUID, NALODefaultMetadata::zeroUMID())           \
    X(UMID, getSourcePackageUID, setSourcePackageUID, NALODefaultMetadata::zeroUMID())               \
    X(std::wstring, getSourcePackageName, setSourcePackageName, {})                                  \
    X(MXFRational, getEditRate, setEditRate, {})                                                     \
    X(std::string, getNRTDescriptiveMetadata, setNRTDescriptiveMetadata, {})                         \
    X(std::uint32_t, getNRTDescriptiveMetadataSchemaVersion, setNRTDescriptiveMetadataSchemaVersion, 32) \
    X(std::uint32_t, getBitRate, setBitRate, 0)                                                      \
    X(bool, isProgressive, setProgressive, false)                                                    \
    X(PictureSize, getDisplaySize, setDisplaySize, {})                                               \
    X(PictureSize, getActiveSize, setActiveSize, {})                                                 \
    X(NALODefaultMetadata::LineMap, getVideoLineMap, setVideoLineMap, {})                            \
    X(MXFRational, getAspectRatio, setAspectRatio, {})                                               \
    X(bool, isRGBPictureEssence, setRGBPictureEssence, false)                                        \
    X(bool, isXYZPictureEssence, setXYZPictureEssence, false)                                        \
    X(std::uint32_t, getComponentDepth, setComponentDepth, 0)                                        \
    X(std::uint32_t, getAlphaSamplingDepth, setAlphaSamplingDepth, 0)                                \
    X(ChromaSubsampling, getSubsampling, setSubsampling, {})                                         \
    X(KLVKey, getTransferCharacteristic, setTransferCharacteristic, {})                              \
    X(KLVKey, getColourPrimaries, setColourPrimaries, {})                                            \
    X(KLVKey, getCodingEquations, setCodingEquations, {})                                            \
    X(bool, isMPEG4StudioProfile, setMPEG4StudioProfile, false)                                      \
    X(bool, isSingleSequence, setSingleSequence, false)                                              \
    X(bool, isConstantBFrames, setConstantBFrames, false)                                            \
    X(bool, isLowDelay, setLowDelay, false)                                                          \
    X(bool, isClosedGOP, setClosedGOP, false)                                                        \
    X(bool, isIdenticalGOP, setIdenticalGOP, false)                                                  \
    X(std::uint16_t, getMaxGOP, setMaxGOP, 0)                                                        \
    X(std::uint16_t, getBPictureCount, setBPictureCount, 0)                                          \
    X(std::uint16_t, getProfileAndLevel, setProfileAndLevel, 0)                                      \
    X(std::uint8_t, getProfileConstraint, setProfileConstraint, 0)                                   \
    X(std::uint8_t, getDecodingDelay, setDecodingDelay, 0)                                           \
    X(std::uint8_t, getMaximumRefFrames, setMaximumRefFrames, 0)                                     \
    X(std::uint8_t, getSequenceParameterSetFlag, setSequenceParameterSetFlag, 0xFF)                  \
    X(std::uint8_t, getPictureParameterSetFlag, setPictureParameterSetFlag, 0xFF)                    \
    X(bool, isHalfVerticalResolution, setHalfVerticalResolution, false)                              \
    X(std::uint32_t, getChannelCount, setChannelCount, 0)                                            \
    X(std::uint32_t, getQuantizationBits, setQuantizationBits, 0)                                    \
    X(bool, hasANCData, setANCData, false)                                                           \
    X(bool, isDropFrame, setDropFrame, false)                                                        \
    X(std::int64_t, getStartTimecode, setStartTimecode, 0)                                           \
    X(std::int64_t, getOrigin, setOrigin, 0)                                                         \
    X(std::int64_t, getRollOut, setRollOut, 0)                                                       \
    X(std::int64_t, getDuration, setDuration, -1)                                                    \
    X(std::uint32_t, getIndexSID, setIndexSID, 1)                                                    \
    X(std::uint32_t, getBodySID, setBodySID, 2)

// The defaults are those NALOMasterMetadata names. The per-track and per-channel answers come from
// lists: getAudioTrackCount is the length of the channel-count list, and an index beyond a list gets
// the default answer of its getter. A subclass that describes a file sets fields through the setters.
class NALODefaultMetadata : public NALOMasterMetadata {
public:
    using LineMap = std::pair<std::int32_t, std::int32_t>;

    // A basic UMID (kind 0) of 32 zero bytes.
    static UMID zeroUMID();

// Each row becomes a getter that returns a copy of its field and a setter that is new in this
// class, since the base declares getters alone. The field is named after the getter, so getBitRate
// reads getBitRate_. With override, a row whose getter name or return type differs from the base
// fails to compile. A type with a comma in it would be split into two macro arguments, which is
// why the line map goes by the alias LineMap and not as a std::pair. The default is not used in
// this expansion.
#define NALO_DEFAULT_METADATA_ACCESSORS(Type, getter, setter, initial) \
    [[nodiscard]] Type getter() const override { return getter##_; } \
    void setter(Type const& value) { getter##_ = value; }
    // These rows and the four audio getters below together implement the pure virtual functions of
    // NALOMasterMetadata. A getter added to the base needs a row in the list or a declaration of
    // its own here, otherwise this class turns abstract and can no longer be instantiated. One row
    // is enough for both the accessors and the field, because the same list is expanded again in
    // the private part.
    NALO_DEFAULT_METADATA_FIELDS(NALO_DEFAULT_METADATA_ACCESSORS)
#undef NALO_DEFAULT_METADATA_ACCESSORS

    [[nodiscard]] std::uint32_t getAudioTrackCount() const override;
    // Reads the list that getAudioTrackCount measures, so the two agree after every set.
    // getChannelCount does not follow it: that is a separate field, and counts of 2 and 4 here
    // leave it at 0 until setChannelCount(6) is called.
    [[nodiscard]] std::uint32_t getAudioTrackChannelCount(unsigned int track) const override;
    // The channel index runs on through all tracks and does not restart with each one. With tracks
    // of 2 and 4 channels, the second track's first channel is the third entry of the rate list,
    // and a full list has six entries. The answer beyond the list is 0/1, unlike the 0/0 that an
    // unset edit rate gives.
    [[nodiscard]] MXFRational getAudioSamplingRate(unsigned int channel) const override;
    // Indexed like the sampling rates, over all tracks. A caller cannot tell an answer beyond the
    // list from a stored entry that equals defaultChannelStatusData.
    [[nodiscard]] ChannelStatusData getFixedChannelStatusData(unsigned int channel) const override;

    // Channels per audio track, in track order.
    void setAudioTrackChannelCounts(std::vector<std::uint32_t> const& counts) { audioTrackChannelCounts_ = counts; }
    // Sampling rate per audio channel, in channel order.
    void setAudioSamplingRates(std::vector<MXFRational> const& rates) { audioSamplingRates_ = rates; }
    // Channel status per audio channel, in channel order.
    void setFixedChannelStatusData(std::vector<ChannelStatusData> const& data) { fixedChannelStatusData_ = data; }

    // The answer beyond the channel-status list.
    static ChannelStatusData defaultChannelStatusData();

private:
// The default becomes the member's initialiser, so every new object, a subclass's included, starts
// from the listed answers before any setter runs. A default of {} value-initialises the field:
// numbers inside it start at zero and strings empty.
#define NALO_DEFAULT_METADATA_FIELD(Type, getter, setter, initial) Type getter##_ = initial;
    // Fields are initialised in the order of the rows, but no default reads another field, so rows
    // may be moved freely. Some defaults are deliberately not zero: getDuration_ starts at -1 for
    // an unknown length, because 0 would read as an empty clip, and the two parameter set flags
    // start at 0xFF for absent.
    NALO_DEFAULT_METADATA_FIELDS(NALO_DEFAULT_METADATA_FIELD)
#undef NALO_DEFAULT_METADATA_FIELD

    std::vector<std::uint32_t> audioTrackChannelCounts_;
    // One entry per channel, not per track. Setting the channel counts does not resize this list,
    // so whoever describes a file sets both; channels left out answer 0/1.
    std::vector<MXFRational> audioSamplingRates_;
    // Also independent of the channel counts: a shorter list is valid, and the channels after its
    // end get the default status.
    std::vector<ChannelStatusData> fixedChannelStatusData_;
};
