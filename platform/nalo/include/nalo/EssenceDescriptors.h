// The essence descriptors and sub-descriptors of the header metadata: file, picture (CDCI, RGBA, MPEG
// video), sound (wave, AES3), data and multiple descriptors; AVC, MPEG-4 visual, container-constraints
// and multichannel-audio label sub-descriptors.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/MXFUID.h>
#include <nalo/MetadataAccessors.h>
#include <nalo/MetadataRoot.h>
#include <nalo/StructuralMetadata.h>

// Models how a file's essence is described in MXF header metadata, as a class tree under
// MetadataRoot with typed access to the set properties. Where a class adds properties, a list
// macro holds one row for each, and NALO_DECLARE_ACCESSORS expands that list into member
// declarations. P rows are values and A rows are ordered strong references to other objects.
// Inheritance passes shared properties down, so a picture or sound descriptor also offers the
// file, locator and sub-descriptor accessors. Sub-descriptors form a second tree and hang on a
// descriptor through its GenericSubDescriptors array, while audio labels point to one another by
// UID value.
class FileDescriptor;
// Needed ahead of its definition because GenericDescriptor's accessors name
// std::shared_ptr<SubDescriptor>; an incomplete type is enough for those declarations, but code
// that uses the object's members needs the full class further down.
class SubDescriptor;

// One AES3 channel-status block (24 bytes).
using ChannelStatusData = std::array<unsigned char, 24>;

// ESSENCE_DESCRIPTOR
#define NALO_GENERIC_DESCRIPTOR_PROPERTIES(C, P, R, A)                    \
    A(C, GenericLocator, Locator, Locators, ESSENCE_DESCRIPTOR__LOCATORS) \
    A(C, SubDescriptor, GenericSubDescriptor, GenericSubDescriptors, ESSENCE_DESCRIPTOR__SUB_DESCRIPTORS)

// Root of the descriptor tree. Both of its properties are reference arrays, so sub-descriptors
// such as AVC or audio labels can be attached to a descriptor of any kind.
class GenericDescriptor : public MetadataRoot {
public:
    // The A rows give hasLocators, getLocatorCount, getLocatorAt, addLocator and removeLocators,
    // and the same five for GenericSubDescriptor. The macro passes four arguments (C, P, R, A), so
    // a list must accept all four even when it has no R row. The first is void here because the
    // declarations drop it. A count includes unresolved entries, so getLocatorAt(i) can be empty
    // even for i below getLocatorCount(); test the pointer before use.
    NALO_DECLARE_ACCESSORS(NALO_GENERIC_DESCRIPTOR_PROPERTIES)
};

// FILE_DESCRIPTOR
#define NALO_FILE_DESCRIPTOR_PROPERTIES(C, P, R, A)                       \
    P(C, std::uint32_t, LinkedTrackID, FILE_DESCRIPTOR__ESSENCE_TRACK_ID) \
    P(C, MXFRational, SampleRate, FILE_DESCRIPTOR__SAMPLE_RATE)           \
    P(C, std::int64_t, ContainerDuration, FILE_DESCRIPTOR__LENGTH)        \
    P(C, KLVKey, EssenceContainer, FILE_DESCRIPTOR__ESSENCE_CONTAINER)    \
    P(C, KLVKey, Codec, FILE_DESCRIPTOR__ESSENCE_CODEC)

// Common base of the picture, sound, data and multiple descriptors. MultipleDescriptor's array is
// typed on this class, so a new essence kind must derive from it to be listed there.
class FileDescriptor : public GenericDescriptor {
public:
    // Some accessor names differ from their keys: LinkedTrackID is stored under ESSENCE_TRACK_ID,
    // ContainerDuration under LENGTH and Codec under ESSENCE_CODEC. A getter returns the type's
    // zero value when the property is absent, so getContainerDuration() == 0 may mean an absent or
    // a stored zero; only hasContainerDuration() tells them apart.
    NALO_DECLARE_ACCESSORS(NALO_FILE_DESCRIPTOR_PROPERTIES)
};

// DIGITAL_IMAGE_DESCRIPTOR. SignalStandard is declared by hand: its getter gives the address of the
// stored byte.
#define NALO_PICTURE_DESCRIPTOR_PROPERTIES(C, P, R, A)                                             \
    P(C, std::uint8_t, FrameLayout, DIGITAL_IMAGE_DESCRIPTOR__FRAME_LAYOUT)                        \
    P(C, std::uint32_t, StoredWidth, DIGITAL_IMAGE_DESCRIPTOR__STORED_WIDTH)                       \
    P(C, std::uint32_t, StoredHeight, DIGITAL_IMAGE_DESCRIPTOR__STORED_HEIGHT)                     \
    P(C, std::int32_t, StoredF2Offset, DIGITAL_IMAGE_DESCRIPTOR__STORED_F2_OFFSET)                 \
    P(C, std::uint32_t, SampledWidth, DIGITAL_IMAGE_DESCRIPTOR__SAMPLED_WIDTH)                     \
    P(C, std::uint32_t, SampledHeight, DIGITAL_IMAGE_DESCRIPTOR__SAMPLED_HEIGHT)                   \
    P(C, std::int32_t, SampledXOffset, DIGITAL_IMAGE_DESCRIPTOR__SAMPLED_X_OFFSET)                 \
    P(C, std::int32_t, SampledYOffset, DIGITAL_IMAGE_DESCRIPTOR__SAMPLED_Y_OFFSET)                 \
    P(C, std::uint32_t, DisplayWidth, DIGITAL_IMAGE_DESCRIPTOR__DISPLAY_WIDTH)                     \
    P(C, std::uint32_t, DisplayHeight, DIGITAL_IMAGE_DESCRIPTOR__DISPLAY_HEIGHT)                   \
    P(C, std::int32_t, DisplayXOffset, DIGITAL_IMAGE_DESCRIPTOR__DISPLAY_X_OFFSET)                 \
    P(C, std::int32_t, DisplayYOffset, DIGITAL_IMAGE_DESCRIPTOR__DISPLAY_Y_OFFSET)                 \
    P(C, std::int32_t, DisplayF2Offset, DIGITAL_IMAGE_DESCRIPTOR__DISPLAY_F2_OFFSET)               \
    P(C, std::uint32_t, ActiveWidth, DIGITAL_IMAGE_DESCRIPTOR__ACTIVE_WIDTH)                       \
    P(C, std::uint32_t, ActiveHeight, DIGITAL_IMAGE_DESCRIPTOR__ACTIVE_HEIGHT)                     \
    P(C, std::uint32_t, ActiveXOffset, DIGITAL_IMAGE_DESCRIPTOR__ACTIVE_X_OFFSET)                  \
    P(C, std::uint32_t, ActiveYOffset, DIGITAL_IMAGE_DESCRIPTOR__ACTIVE_Y_OFFSET)                  \
    P(C, MXFRational, AspectRatio, DIGITAL_IMAGE_DESCRIPTOR__IMAGE_ASPECT_RATIO)                   \
    P(C, std::uint8_t, ActiveFormatDescriptor, DIGITAL_IMAGE_DESCRIPTOR__ACTIVE_FORMAT_DESCRIPTOR) \
    P(C, std::vector<std::int32_t>, VideoLineMap, DIGITAL_IMAGE_DESCRIPTOR__VIDEO_LINE_MAP)        \
    P(C, std::uint8_t, AlphaTransparency, DIGITAL_IMAGE_DESCRIPTOR__ALPHA_TRANSPARENCY)            \
    P(C, KLVKey, CaptureGamma, DIGITAL_IMAGE_DESCRIPTOR__CAPTURE_GAMMA)                            \
    P(C, std::uint32_t, ImageAlignmentOffset, DIGITAL_IMAGE_DESCRIPTOR__IMAGE_ALIGNMENT_FACTOR)    \
    P(C, std::uint32_t, ImageStartOffset, DIGITAL_IMAGE_DESCRIPTOR__FIELD_START_OFFSET)            \
    P(C, std::uint32_t, ImageEndOffset, DIGITAL_IMAGE_DESCRIPTOR__FIELD_END_OFFSET)                \
    P(C, std::uint8_t, FieldDominance, DIGITAL_IMAGE_DESCRIPTOR__FIELD_DOMINANCE)                  \
    P(C, KLVKey, PictureEssenceCoding, DIGITAL_IMAGE_DESCRIPTOR__PICTURE_ESSENCE_COMPRESSION)      \
    P(C, KLVKey, CodingEquations, DIGITAL_IMAGE_DESCRIPTOR__CODING_EQUATIONS)                      \
    P(C, KLVKey, ColourPrimaries, DIGITAL_IMAGE_DESCRIPTOR__COLOUR_PRIMARIES)

// Adds the image geometry and colour properties shared by the CDCI and RGBA branches. Stored,
// sampled, display and active areas are separate groups of properties, each with a setter per
// value, so a caller that changes one area has to consider the others itself.
class PictureDescriptor : public FileDescriptor {
public:
    // The sampled and display offsets are signed, but the active offsets are unsigned: passing -2
    // to setActiveXOffset converts it to 4294967294. VideoLineMap is returned by value, so editing
    // the returned vector leaves the object as it was; change the copy and pass it to
    // setVideoLineMap. The std::uint8_t values print as characters on a standard stream unless
    // converted to an integer first.
    NALO_DECLARE_ACCESSORS(NALO_PICTURE_DESCRIPTOR_PROPERTIES)

    // DIGITAL_IMAGE_DESCRIPTOR__SIGNAL_STANDARD. The getter gives the stored byte's address (null
    // when absent), valid until the property changes or the object goes.
    [[nodiscard]] bool hasSignalStandard() const;
    // Test for null before dereferencing. One call tells absence from a stored zero, which the
    // generated getters cannot do: null means absent, while a pointer to 0 means that 0 is stored.
    // Copy the byte if it is needed after a set or remove.
    [[nodiscard]] std::uint8_t const* getSignalStandard() const;
    // Ends the validity of a pointer taken earlier from getSignalStandard. The argument is passed
    // by value, so a byte read through such a pointer is copied before the property changes.
    void setSignalStandard(std::uint8_t value);
    // Afterwards a pointer obtained earlier from getSignalStandard must no longer be read.
    void removeSignalStandard();
};

// CDCI_DESCRIPTOR
#define NALO_CDCI_PICTURE_DESCRIPTOR_PROPERTIES(C, P, R, A)                             \
    P(C, std::uint32_t, ComponentDepth, CDCI_DESCRIPTOR__COMPONENT_DEPTH)               \
    P(C, std::uint32_t, HorizontalSubsampling, CDCI_DESCRIPTOR__HORIZONTAL_SUBSAMPLING) \
    P(C, std::uint32_t, VerticalSubsampling, CDCI_DESCRIPTOR__VERTICAL_SUBSAMPLING)     \
    P(C, std::uint8_t, ColourSiting, CDCI_DESCRIPTOR__COLOUR_SITING)                    \
    P(C, bool, ReversedByteOrder, CDCI_DESCRIPTOR__IS_REVERSED_BYTE_ORDER)              \
    P(C, std::int16_t, PaddingBits, CDCI_DESCRIPTOR__PADDING_BITS)                      \
    P(C, std::uint32_t, AlphaSampleDepth, CDCI_DESCRIPTOR__ALPHA_SAMPLE_DEPTH)          \
    P(C, std::uint32_t, BlackReferenceLevel, CDCI_DESCRIPTOR__BLACK_REFERENCE_LEVEL)    \
    P(C, std::uint32_t, WhiteReferenceLevel, CDCI_DESCRIPTOR__WHITE_REFERENCE_LEVEL)    \
    P(C, std::uint32_t, ColourRange, CDCI_DESCRIPTOR__COLOUR_RANGE)

// Describes pictures coded as luma and colour difference. It is also the base of
// MPEGVideoDescriptor, so a check by dynamic cast matches both; test for the MPEG class first
// where they need different treatment.
class CDCIPictureDescriptor : public PictureDescriptor {
public:
    // The subsampling factors work as a pair: 4:2:2 has horizontal 2 and vertical 1, and 4:2:0 has
    // 2 and 2. Reference levels and ColourRange are code values on the scale set by
    // ComponentDepth, so changing the depth means revisiting them: 8-bit video levels of 16 and
    // 235 become 64 and 940 at 10 bits. PaddingBits is signed, unlike the depths.
    NALO_DECLARE_ACCESSORS(NALO_CDCI_PICTURE_DESCRIPTOR_PROPERTIES)
};

// RGBA_DESCRIPTOR. PixelLayout is the coded RGBALayout: (component code, depth) byte pairs.
#define NALO_RGBA_PICTURE_DESCRIPTOR_PROPERTIES(C, P, R, A)                              \
    P(C, std::vector<unsigned char>, PixelLayout, RGBA_DESCRIPTOR__PIXEL_LAYOUT)         \
    P(C, std::uint8_t, ScanningDirection, RGBA_DESCRIPTOR__SCANNING_DIRECTION)           \
    P(C, std::uint32_t, ComponentMaxRef, RGBA_DESCRIPTOR__COMPONENT_MAX_REFERENCE_LEVEL) \
    P(C, std::uint32_t, ComponentMinRef, RGBA_DESCRIPTOR__COMPONENT_MIN_REFERENCE_LEVEL) \
    P(C, std::uint32_t, AlphaMaxRef, RGBA_DESCRIPTOR__ALPHA_MAX_REFERENCE_LEVEL)         \
    P(C, std::uint32_t, AlphaMinRef, RGBA_DESCRIPTOR__ALPHA_MIN_REFERENCE_LEVEL)

// A sibling of the CDCI class, not a subclass, so component depths are found in PixelLayout and
// there is no ComponentDepth accessor here.
class RGBAPictureDescriptor : public PictureDescriptor {
public:
    // In PixelLayout, component i has its code at index 2*i and its depth at 2*i + 1, so the third
    // component is at bytes 4 and 5. Check the vector's size before indexing, since an absent
    // property gives an empty vector.
    NALO_DECLARE_ACCESSORS(NALO_RGBA_PICTURE_DESCRIPTOR_PROPERTIES)
};

// MPEG_VIDEO_DESCRIPTOR
#define NALO_MPEG_VIDEO_DESCRIPTOR_PROPERTIES(C, P, R, A)                           \
    P(C, bool, SingleSequence, MPEG_VIDEO_DESCRIPTOR__SINGLE_SEQUENCE)              \
    P(C, bool, ConstantBFrames, MPEG_VIDEO_DESCRIPTOR__CONSTANT_B_FRAMES)           \
    P(C, std::uint8_t, CodedContentType, MPEG_VIDEO_DESCRIPTOR__CODED_CONTENT_TYPE) \
    P(C, bool, LowDelay, MPEG_VIDEO_DESCRIPTOR__LOW_DELAY)                          \
    P(C, bool, ClosedGOP, MPEG_VIDEO_DESCRIPTOR__CLOSED_GOP)                        \
    P(C, bool, IdenticalGOP, MPEG_VIDEO_DESCRIPTOR__IDENTICAL_GOP)                  \
    P(C, std::uint16_t, MaxGOP, MPEG_VIDEO_DESCRIPTOR__MAX_GOP)                     \
    P(C, std::uint16_t, BPictureCount, MPEG_VIDEO_DESCRIPTOR__B_PICTURE_COUNT)      \
    P(C, std::uint32_t, BitRate, MPEG_VIDEO_DESCRIPTOR__BIT_RATE)                   \
    P(C, std::uint8_t, ProfileAndLevel, MPEG_VIDEO_DESCRIPTOR__PROFILE_AND_LEVEL)

// Extends the CDCI class, so sampling and reference levels are set through the inherited
// accessors. Set-kind factories match the exact class: CDCIPictureDescriptorFactory does not code
// this object, while MXFMPEGMetadataModelFactory does.
class MPEGVideoDescriptor : public CDCIPictureDescriptor {
public:
    // The bool getters return false when the property is absent, so use hasClosedGOP or
    // hasLowDelay before treating false as a statement about the stream.
    NALO_DECLARE_ACCESSORS(NALO_MPEG_VIDEO_DESCRIPTOR_PROPERTIES)
};

// SOUND_DESCRIPTOR
#define NALO_SOUND_DESCRIPTOR_PROPERTIES(C, P, R, A)                                             \
    P(C, MXFRational, AudioSamplingRate, SOUND_DESCRIPTOR__AUDIO_SAMPLING_RATE)                  \
    P(C, bool, Locked, SOUND_DESCRIPTOR__IS_LOCKED)                                              \
    P(C, std::int8_t, AudioRefLevel, SOUND_DESCRIPTOR__AUDIO_REFERENCE_LEVEL)                    \
    P(C, std::uint8_t, ElectroSpatialFormulation, SOUND_DESCRIPTOR__ELECTRO_SPATIAL_FORMULATION) \
    P(C, std::uint32_t, ChannelCount, SOUND_DESCRIPTOR__CHANNEL_COUNT)                           \
    P(C, std::uint32_t, QuantizationBits, SOUND_DESCRIPTOR__QUANTIZATION_BITS)                   \
    P(C, std::int8_t, DialNorm, SOUND_DESCRIPTOR__DIAL_NORM)                                     \
    P(C, KLVKey, SoundEssenceCoding, SOUND_DESCRIPTOR__SOUND_ESSENCE_COMPRESSION)

// Adds the sound properties on top of the file ones. AudioSamplingRate and the inherited
// SampleRate are different properties under different keys, so code that needs the audio rate must
// not read SampleRate in its place.
class SoundDescriptor : public FileDescriptor {
public:
    // AudioRefLevel and DialNorm are signed bytes, which limits them to -128 to 127; a larger
    // value is narrowed at the call, before the setter sees it.
    NALO_DECLARE_ACCESSORS(NALO_SOUND_DESCRIPTOR_PROPERTIES)
};

// WAVE_AUDIO_DESCRIPTOR
#define NALO_WAVE_AUDIO_DESCRIPTOR_PROPERTIES(C, P, R, A)               \
    P(C, std::uint16_t, BlockAlign, WAVE_AUDIO_DESCRIPTOR__BLOCK_ALIGN) \
    P(C, std::uint32_t, AvgBps, WAVE_AUDIO_DESCRIPTOR__AVG_BPS)

// Its two properties depend on inherited ones but have plain setters, so the caller works them out
// and updates them when the channel count, bit depth or sampling rate changes.
class WaveAudioDescriptor : public SoundDescriptor {
public:
    // For PCM, BlockAlign is the bytes of one sample across all channels and AvgBps is bytes per
    // second. Two channels of 24 bits give 2 * 3 = 6, and at 48000 Hz 6 * 48000 = 288000.
    // BlockAlign is 16 bits wide, so it cannot exceed 65535.
    NALO_DECLARE_ACCESSORS(NALO_WAVE_AUDIO_DESCRIPTOR_PROPERTIES)
};

// AES3_AUDIO_DESCRIPTOR (an AES3 descriptor is a wave descriptor with channel status)
#define NALO_AES3_AUDIO_DESCRIPTOR_PROPERTIES(C, P, R, A) \
    P(C, std::vector<ChannelStatusData>, FixedChannelStatusData, AES3_AUDIO_DESCRIPTOR__FIXED_CHANNEL_STATUS_DATA)

// Being a wave descriptor as well, it matches a dynamic cast to WaveAudioDescriptor; check for
// this class first when the channel status matters.
class AES3AudioDescriptor : public WaveAudioDescriptor {
public:
    // The ChannelStatusData alias is needed in the list: written out, the comma in
    // std::array<unsigned char, 24> would split the macro argument in two. Each vector entry is
    // one whole block, so two entries hold 48 bytes. To change one byte, take the vector, edit it
    // and set it again.
    NALO_DECLARE_ACCESSORS(NALO_AES3_AUDIO_DESCRIPTOR_PROPERTIES)
};

// DATA_DESCRIPTOR
#define NALO_DATA_DESCRIPTOR_PROPERTIES(C, P, R, A) \
    P(C, KLVKey, DataEssenceCoding, DATA_DESCRIPTOR__DATA_ESSENCE_CODING)

// Base for non-picture, non-sound essence. ANCDataDescriptor adds no property to it, so only the
// class, and with it the set key, tells the two apart.
class DataDescriptor : public FileDescriptor {
public:
    // An absent DataEssenceCoding reads as a zero key, so call hasDataEssenceCoding before
    // comparing the key with known codings.
    NALO_DECLARE_ACCESSORS(NALO_DATA_DESCRIPTOR_PROPERTIES)
};

// ANC_DATA_DESCRIPTOR (SMPTE ST 436 ancillary data)
class ANCDataDescriptor : public DataDescriptor {
};

// MULTIPLE_DESCRIPTOR
#define NALO_MULTIPLE_DESCRIPTOR_PROPERTIES(C, P, R, A) \
    A(C, FileDescriptor, SubDescriptor, SubDescriptors, MULTIPLE_DESCRIPTOR__SUB_DESCRIPTORS)

// Groups the descriptors of a file that holds several essences. It is a FileDescriptor itself, so
// the type allows one multiple descriptor inside another, and code that walks the entries should
// not assume that they are all picture, sound or data.
class MultipleDescriptor : public FileDescriptor {
public:
    // SubDescriptors here are full file descriptors, unlike the inherited GenericSubDescriptors;
    // the different names keep both sets of accessors reachable. With a picture added first and a
    // sound second, getSubDescriptorCount() is 2, index 0 gives the picture, index 1 the sound and
    // index 2 an empty pointer.
    NALO_DECLARE_ACCESSORS(NALO_MULTIPLE_DESCRIPTOR_PROPERTIES)
};

// SUB_DESCRIPTOR
class SubDescriptor : public MetadataRoot {
};

// AVC_VIDEO_SUB_DESCRIPTOR
#define NALO_AVC_VIDEO_SUB_DESCRIPTOR_PROPERTIES(C, P, R, A)                                            \
    P(C, bool, ConstantBPicture, AVC_VIDEO_SUB_DESCRIPTOR__CONSTANT_B_PICTURE)                          \
    P(C, std::uint8_t, CodedContentKind, AVC_VIDEO_SUB_DESCRIPTOR__CODED_CONTENT_KIND)                  \
    P(C, bool, ClosedGOP, AVC_VIDEO_SUB_DESCRIPTOR__CLOSED_GOP)                                         \
    P(C, bool, IdenticalGOP, AVC_VIDEO_SUB_DESCRIPTOR__IDENTICAL_GOP)                                   \
    P(C, std::uint16_t, MaxGOP, AVC_VIDEO_SUB_DESCRIPTOR__MAX_GOP)                                      \
    P(C, std::uint16_t, BPictureCount, AVC_VIDEO_SUB_DESCRIPTOR__B_PICTURE_COUNT)                       \
    P(C, std::uint8_t, Profile, AVC_VIDEO_SUB_DESCRIPTOR__PROFILE)                                      \
    P(C, std::uint32_t, MaximumBitRate, AVC_VIDEO_SUB_DESCRIPTOR__MAXIMUM_BIT_RATE)                     \
    P(C, std::uint8_t, ProfileConstraint, AVC_VIDEO_SUB_DESCRIPTOR__PROFILE_CONSTRAINT)                 \
    P(C, std::uint8_t, Level, AVC_VIDEO_SUB_DESCRIPTOR__LEVEL)                                          \
    P(C, std::uint8_t, DecodingDelay, AVC_VIDEO_SUB_DESCRIPTOR__DECODING_DELAY)                         \
    P(C, std::uint8_t, MaximumRefFrames, AVC_VIDEO_SUB_DESCRIPTOR__MAXIMUM_REF_FRAMES)                  \
    P(C, std::uint8_t, SequenceParameterSetFlag, AVC_VIDEO_SUB_DESCRIPTOR__SEQUENCE_PARAMETER_SET_FLAG) \
    P(C, std::uint8_t, PictureParameterSetFlag, AVC_VIDEO_SUB_DESCRIPTOR__PICTURE_PARAMETER_SET_FLAG)   \
    P(C, std::uint32_t, AverageBitRate, AVC_VIDEO_SUB_DESCRIPTOR__AVERAGE_BIT_RATE)

// Not a picture descriptor: it holds only AVC details and is attached to one with
// addGenericSubDescriptor, so image size and sampling must be read from the descriptor that refers
// to it.
class AVCVideoSubDescriptor : public SubDescriptor {
public:
    // The two parameter-set flags are std::uint8_t and not bool, so compare their value instead of
    // treating them as yes or no. Maximum and average bit rate are independent properties, and
    // either may be absent.
    NALO_DECLARE_ACCESSORS(NALO_AVC_VIDEO_SUB_DESCRIPTOR_PROPERTIES)
};

// MPEG4_VIDEO_SUB_DESCRIPTOR
#define NALO_MPEG4_VIDEO_SUB_DESCRIPTOR_PROPERTIES(C, P, R, A)                           \
    P(C, bool, SingleSequence, MPEG4_VIDEO_SUB_DESCRIPTOR__SINGLE_SEQUENCE)              \
    P(C, bool, ConstantBVOPs, MPEG4_VIDEO_SUB_DESCRIPTOR__CONSTANT_B_VOPS)               \
    P(C, std::uint8_t, CodedContentType, MPEG4_VIDEO_SUB_DESCRIPTOR__CODED_CONTENT_TYPE) \
    P(C, bool, LowDelay, MPEG4_VIDEO_SUB_DESCRIPTOR__LOW_DELAY)                          \
    P(C, bool, ClosedGOV, MPEG4_VIDEO_SUB_DESCRIPTOR__CLOSED_GOV)                        \
    P(C, bool, IdenticalGOV, MPEG4_VIDEO_SUB_DESCRIPTOR__IDENTICAL_GOV)                  \
    P(C, std::uint16_t, MaxGOV, MPEG4_VIDEO_SUB_DESCRIPTOR__MAX_GOV)                     \
    P(C, std::uint16_t, BVOPCount, MPEG4_VIDEO_SUB_DESCRIPTOR__B_VOP_COUNT)              \
    P(C, std::uint8_t, ProfileAndLevel, MPEG4_VIDEO_SUB_DESCRIPTOR__PROFILE_AND_LEVEL)   \
    P(C, std::uint32_t, BitRate, MPEG4_VIDEO_SUB_DESCRIPTOR__BIT_RATE)

// Attached in the same way as the AVC class. It shares no base with MPEGVideoDescriptor below
// MetadataRoot, so accessors with equal names, such as getBitRate, cannot be called through a
// common type.
class MPEG4VideoSubDescriptor : public SubDescriptor {
public:
    // Profile and level share one byte here, whereas the AVC class has a property for each, so
    // code that reports them needs a separate path for the two.
    NALO_DECLARE_ACCESSORS(NALO_MPEG4_VIDEO_SUB_DESCRIPTOR_PROPERTIES)
};

// CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR
class ContainerConstraintsSubDescriptor : public SubDescriptor {
};

// MCA_LABEL_SUB_DESCRIPTOR
#define NALO_MCA_LABEL_SUB_DESCRIPTOR_PROPERTIES(C, P, R, A)                           \
    P(C, KLVKey, LabelDictionaryID, MCA_LABEL_SUB_DESCRIPTOR__LABEL_DICTIONARY_ID)     \
    P(C, MXFUID, LinkID, MCA_LABEL_SUB_DESCRIPTOR__LINK_ID)                            \
    P(C, std::wstring, TagSymbol, MCA_LABEL_SUB_DESCRIPTOR__TAG_SYMBOL)                \
    P(C, std::wstring, TagName, MCA_LABEL_SUB_DESCRIPTOR__TAG_NAME)                    \
    P(C, std::uint32_t, ChannelID, MCA_LABEL_SUB_DESCRIPTOR__CHANNEL_ID)               \
    P(C, std::string, SpokenLanguage, MCA_LABEL_SUB_DESCRIPTOR__SPOKEN_LANGUAGE)       \
    P(C, std::wstring, Title, MCA_LABEL_SUB_DESCRIPTOR__TITLE)                         \
    P(C, std::wstring, TitleVersion, MCA_LABEL_SUB_DESCRIPTOR__TITLE_VERSION)          \
    P(C, std::wstring, TitleSubVersion, MCA_LABEL_SUB_DESCRIPTOR__TITLE_SUB_VERSION)   \
    P(C, std::wstring, Episode, MCA_LABEL_SUB_DESCRIPTOR__EPISODE)                     \
    P(C, std::wstring, PartitionKind, MCA_LABEL_SUB_DESCRIPTOR__PARTITION_KIND)        \
    P(C, std::wstring, PartitionNumber, MCA_LABEL_SUB_DESCRIPTOR__PARTITON_NUMBER)    \
    P(C, std::wstring, AudioContentKind, MCA_LABEL_SUB_DESCRIPTOR__AUDIO_CONTENT_KIND) \
    P(C, std::wstring, AudioElementKind, MCA_LABEL_SUB_DESCRIPTOR__AUDIO_ELEMENT_KIND)

// Common part of the three label classes below. LinkID identifies a label to the others, so a
// changed LinkID must also be changed in the labels that hold the old value.
class MCALabelSubDescriptor : public SubDescriptor {
public:
    // SpokenLanguage is a narrow std::string while the other texts are std::wstring, so it needs a
    // conversion before it is joined with them. An absent text reads as an empty string.
    NALO_DECLARE_ACCESSORS(NALO_MCA_LABEL_SUB_DESCRIPTOR_PROPERTIES)
};

// AUDIO_CHANNEL_LABEL_SUB_DESCRIPTOR; SoundfieldGroup is the link ID of the soundfield group label.
#define NALO_AUDIO_CHANNEL_LABEL_SUB_DESCRIPTOR_PROPERTIES(C, P, R, A) \
    P(C, MXFUID, SoundfieldGroup, AUDIO_CHANNEL_LABEL_SUB_DESCRIPTOR__SOUND_FIELD_GROUP)

// Labels one channel and names its group by value. Six channels of one 5.1 group would be six of
// these objects, all with the same SoundfieldGroup but each with its own LinkID.
class AudioChannelLabelSubDescriptor : public MCALabelSubDescriptor {
public:
    // SoundfieldGroup is a P row, so the getter gives an MXFUID and not an object. To reach the
    // group, search the sub-descriptors for the SoundfieldGroupLabelSubDescriptor whose
    // getLinkID() equals it, and allow for finding none.
    NALO_DECLARE_ACCESSORS(NALO_AUDIO_CHANNEL_LABEL_SUB_DESCRIPTOR_PROPERTIES)
};

// SOUNDFIELD_GROUP_LABEL_SUB_DESCRIPTOR; the link IDs of its groups of soundfield groups.
#define NALO_SOUNDFIELD_GROUP_LABEL_SUB_DESCRIPTOR_PROPERTIES(C, P, R, A) \
    P(C, std::vector<MXFUID>, GroupOfSoundfieldGroups, SOUNDFIELD_GROUP_LABEL_SUB_DESCRIPTOR__GROUP_OF_SOUNDFIELD_GROUPS)

// The middle level of the labels: channels point to it through its LinkID, and it points up to
// groups of soundfield groups.
class SoundfieldGroupLabelSubDescriptor : public MCALabelSubDescriptor {
public:
    // A vector, because one soundfield group can belong to several larger groups. Its entries are
    // matched against the inherited LinkID of GroupOfSoundfieldGroupsLabelSubDescriptor objects.
    // There is no add accessor as with reference arrays: to append a UID, get the vector, extend
    // it and set the whole.
    NALO_DECLARE_ACCESSORS(NALO_SOUNDFIELD_GROUP_LABEL_SUB_DESCRIPTOR_PROPERTIES)
};

// GROUP_OF_SOUNDFIELD_GROUPS_LABEL_SUB_DESCRIPTOR
class GroupOfSoundfieldGroupsLabelSubDescriptor : public MCALabelSubDescriptor {
};
