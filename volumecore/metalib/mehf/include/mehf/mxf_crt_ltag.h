// Property writers of the created header metadata and the set tables that list them in file order:
// partition packs, primer pack, structural sets, essence descriptors and the proxy index table segment.
#pragma once

#include <stdint.h>

#include "mehf/mxf_crt.h"
#include "mehf/mxf_hm_vocab.h"

#ifdef __cplusplus
extern "C" {
#endif

// Every writer has the MxfItemWriter form: it writes the value at param->value_pos and returns the
// count of value bytes, or a negative value when the file kind, codec or frame rate has no value
// (the engine then fails the whole partition). Copies stop at param->buffer_end; the count still
// tells the full value. A value "left unwritten" by a rule is written as zero bytes.
#define MXF_CRT_LTAG_WRITER_DECLARE(name) \
  int32_t name(_MxfSetItemParam *param, const MxfSetTbl *set, uint8_t *length_field);

// Shared steps, also used directly by the set tables where every set writes the same value.
#define MXF_CRT_LTAG_CMM_WRITERS(X)            \
  X(mxfCrtLTagCmmOperationalPattern)           \
  X(mxfCrtLTagCmmEssenceContainers)            \
  X(mxfCrtLTagCmmEssenceContainer)             \
  X(mxfCrtLTagCmmEditRate)                     \
  X(mxfCrtLTagCmmSampleRate)                   \
  X(mxfCrtLTagCmmOriginZero)                   \
  X(mxfCrtLTagCmmTimecodeDataDefinition)       \
  X(mxfCrtLTagCmmPictureDataDefinition)        \
  X(mxfCrtLTagCmmSoundDataDefinition)          \
  X(mxfCrtLTagCmmDataDataDefinition)           \
  X(mxfCrtLTagCmmRoundedTimecodeBase)          \
  X(mxfCrtLTagCmmTimecodeTrackNumber)          \
  X(mxfCrtLTagCmmPictureTrackNumber)           \
  X(mxfCrtLTagCmmSoundTrackNumber)             \
  X(mxfCrtLTagCmmDataTrackNumber)              \
  X(mxfCrtLTagCmmStartPosition)                \
  X(mxfCrtLTagCmmCdciStoredWidth)              \
  X(mxfCrtLTagCmmCdciStoredHeight)             \
  X(mxfCrtLTagCmmCdciSampledHeight)

// Partition packs (Hp header, Fp footer), primer pack (Pm), Preface (Pf), Identification (Id),
// ContentStorage (Cs), EssenceContainerData (Ec), material (Mp) and file (Fp) package and
// MultipleDescriptor (Md). Fp names the footer pack before a partition-pack property (ThisPartition,
// HeaderByteCount, IndexByteCount, IndexSID, BodySID) and the file package otherwise.
#define MXF_CRT_LTAG_STRUCT_WRITERS(X)         \
  X(mxfCrtLTagHpMajorVersion)                  \
  X(mxfCrtLTagHpMinorVersion)                  \
  X(mxfCrtLTagHpKagSize)                       \
  X(mxfCrtLTagHpThisPartition)                 \
  X(mxfCrtLTagHpPreviousPartition)             \
  X(mxfCrtLTagHpFooterPartition)               \
  X(mxfCrtLTagHpHeaderByteCount)               \
  X(mxfCrtLTagHpIndexByteCount)                \
  X(mxfCrtLTagHpIndexSID)                      \
  X(mxfCrtLTagHpBodyOffset)                    \
  X(mxfCrtLTagHpBodySID)                       \
  X(mxfCrtLTagFpThisPartition)                 \
  X(mxfCrtLTagFpHeaderByteCount)               \
  X(mxfCrtLTagFpIndexByteCount)                \
  X(mxfCrtLTagFpIndexSID)                      \
  X(mxfCrtLTagFpBodySID)                       \
  X(mxfCrtLTagPmPrimerPairCollection)          \
  X(mxfCrtLTagPfInstanceUID)                   \
  X(mxfCrtLTagPfLastModifiedDate)              \
  X(mxfCrtLTagPfVersion)                       \
  X(mxfCrtLTagPfIdentifications)               \
  X(mxfCrtLTagPfContentStorage)                \
  X(mxfCrtLTagPfDMSchemes)                     \
  X(mxfCrtLTagIdInstanceUID)                   \
  X(mxfCrtLTagIdThisGenerationUID)             \
  X(mxfCrtLTagIdCompanyName)                   \
  X(mxfCrtLTagIdProductName)                   \
  X(mxfCrtLTagIdVersionString)                 \
  X(mxfCrtLTagIdProductUID)                    \
  X(mxfCrtLTagIdModifiedDate)                  \
  X(mxfCrtLTagCsInstanceUID)                   \
  X(mxfCrtLTagCsPackages)                      \
  X(mxfCrtLTagCsEssenceContainerData)          \
  X(mxfCrtLTagEcInstanceUID)                   \
  X(mxfCrtLTagEcLinkedPackageUID)              \
  X(mxfCrtLTagEcIndexSID)                      \
  X(mxfCrtLTagEcBodySID)                       \
  X(mxfCrtLTagMpInstanceUID)                   \
  X(mxfCrtLTagMpPackageUID)                    \
  X(mxfCrtLTagMpPackageCreationDate)           \
  X(mxfCrtLTagMpPackageModifiedDate)           \
  X(mxfCrtLTagMpTracks)                        \
  X(mxfCrtLTagFpInstanceUID)                   \
  X(mxfCrtLTagFpPackageUID)                    \
  X(mxfCrtLTagFpPackageCreationDate)           \
  X(mxfCrtLTagFpPackageModifiedDate)           \
  X(mxfCrtLTagFpTracks)                        \
  X(mxfCrtLTagFpDescriptor)                    \
  X(mxfCrtLTagMdInstanceUID)                   \
  X(mxfCrtLTagMdEssenceContainer)              \
  X(mxfCrtLTagMdSubDescriptorUID)

// Tracks (t), sequences (s) and components (c) of the timecode (T), picture (P), sound (S) and data
// (D) tracks of the material (Mp) and file (Fp) package.
#define MXF_CRT_LTAG_TRACK_WRITERS(X)                                                              \
  X(mxfCrtLTagMpTtInstanceUID) X(mxfCrtLTagMpTtTrackID) X(mxfCrtLTagMpTtTrackNumber)              \
  X(mxfCrtLTagMpTtOrigin) X(mxfCrtLTagMpTtSequence)                                               \
  X(mxfCrtLTagFpTtInstanceUID) X(mxfCrtLTagFpTtTrackID) X(mxfCrtLTagFpTtTrackNumber)              \
  X(mxfCrtLTagFpTtOrigin) X(mxfCrtLTagFpTtSequence)                                               \
  X(mxfCrtLTagMpPtInstanceUID) X(mxfCrtLTagMpPtTrackID) X(mxfCrtLTagMpPtTrackNumber)              \
  X(mxfCrtLTagMpPtOrigin) X(mxfCrtLTagMpPtSequence)                                               \
  X(mxfCrtLTagFpPtInstanceUID) X(mxfCrtLTagFpPtTrackID) X(mxfCrtLTagFpPtTrackNumber)              \
  X(mxfCrtLTagFpPtOrigin) X(mxfCrtLTagFpPtSequence)                                               \
  X(mxfCrtLTagMpStInstanceUID) X(mxfCrtLTagMpStTrackID) X(mxfCrtLTagMpStTrackNumber)              \
  X(mxfCrtLTagMpStOrigin) X(mxfCrtLTagMpStSequence)                                               \
  X(mxfCrtLTagFpStInstanceUID) X(mxfCrtLTagFpStTrackID) X(mxfCrtLTagFpStTrackNumber)              \
  X(mxfCrtLTagFpStOrigin) X(mxfCrtLTagFpStSequence)                                               \
  X(mxfCrtLTagMpDtInstanceUID) X(mxfCrtLTagMpDtTrackID) X(mxfCrtLTagMpDtTrackNumber)              \
  X(mxfCrtLTagMpDtOrigin) X(mxfCrtLTagMpDtSequence)                                               \
  X(mxfCrtLTagFpDtInstanceUID) X(mxfCrtLTagFpDtTrackID) X(mxfCrtLTagFpDtTrackNumber)              \
  X(mxfCrtLTagFpDtOrigin) X(mxfCrtLTagFpDtSequence)                                               \
  X(mxfCrtLTagMpTsInstanceUID) X(mxfCrtLTagMpTsDuration) X(mxfCrtLTagMpTsComponents)              \
  X(mxfCrtLTagFpTsInstanceUID) X(mxfCrtLTagFpTsDuration) X(mxfCrtLTagFpTsComponents)              \
  X(mxfCrtLTagMpPsInstanceUID) X(mxfCrtLTagMpPsDuration) X(mxfCrtLTagMpPsComponents)              \
  X(mxfCrtLTagFpPsInstanceUID) X(mxfCrtLTagFpPsDuration) X(mxfCrtLTagFpPsComponents)              \
  X(mxfCrtLTagMpSsInstanceUID) X(mxfCrtLTagMpSsDuration) X(mxfCrtLTagMpSsComponents)              \
  X(mxfCrtLTagFpSsInstanceUID) X(mxfCrtLTagFpSsDuration) X(mxfCrtLTagFpSsComponents)              \
  X(mxfCrtLTagMpDsInstanceUID) X(mxfCrtLTagMpDsDuration) X(mxfCrtLTagMpDsComponents)              \
  X(mxfCrtLTagFpDsInstanceUID) X(mxfCrtLTagFpDsDuration) X(mxfCrtLTagFpDsComponents)              \
  X(mxfCrtLTagMpTcInstanceUID) X(mxfCrtLTagMpTcDuration) X(mxfCrtLTagMpTcStartTimecode)           \
  X(mxfCrtLTagMpTcDropFrame)                                                                      \
  X(mxfCrtLTagFpTcInstanceUID) X(mxfCrtLTagFpTcDuration) X(mxfCrtLTagFpTcStartTimecode)           \
  X(mxfCrtLTagFpTcDropFrame)                                                                      \
  X(mxfCrtLTagMpPcInstanceUID) X(mxfCrtLTagMpPcDuration) X(mxfCrtLTagMpPcSourcePackageUID)        \
  X(mxfCrtLTagMpPcSourceTrackID)                                                                  \
  X(mxfCrtLTagFpPcInstanceUID) X(mxfCrtLTagFpPcDuration) X(mxfCrtLTagFpPcSourcePackageUID)        \
  X(mxfCrtLTagFpPcSourceTrackID)                                                                  \
  X(mxfCrtLTagMpScInstanceUID) X(mxfCrtLTagMpScDuration) X(mxfCrtLTagMpScSourcePackageUID)        \
  X(mxfCrtLTagMpScSourceTrackID)                                                                  \
  X(mxfCrtLTagFpScInstanceUID) X(mxfCrtLTagFpScDuration) X(mxfCrtLTagFpScSourcePackageUID)        \
  X(mxfCrtLTagFpScSourceTrackID)                                                                  \
  X(mxfCrtLTagMpDcInstanceUID) X(mxfCrtLTagMpDcDuration) X(mxfCrtLTagMpDcSourcePackageUID)        \
  X(mxfCrtLTagMpDcSourceTrackID)                                                                  \
  X(mxfCrtLTagFpDcInstanceUID) X(mxfCrtLTagFpDcDuration) X(mxfCrtLTagFpDcSourcePackageUID)        \
  X(mxfCrtLTagFpDcSourceTrackID)

// Essence descriptors and the proxy index table segment. The MPEG video descriptor shares the CDCI
// writers for its first 35 properties.
#define MXF_CRT_LTAG_DESCRIPTOR_WRITERS(X)                                                         \
  X(mxfCrtLTagCdciInstanceUID) X(mxfCrtLTagCdciLinkedTrackID) X(mxfCrtLTagCdciEssenceContainer)   \
  X(mxfCrtLTagCdciSignalStandard) X(mxfCrtLTagCdciFrameLayout) X(mxfCrtLTagCdciStoredF2Offset)    \
  X(mxfCrtLTagCdciSampledWidth) X(mxfCrtLTagCdciSampledXOffset) X(mxfCrtLTagCdciSampledYOffset)   \
  X(mxfCrtLTagCdciDisplayHeight) X(mxfCrtLTagCdciDisplayWidth) X(mxfCrtLTagCdciDisplayXOffset)    \
  X(mxfCrtLTagCdciDisplayYOffset) X(mxfCrtLTagCdciDisplayF2Offset) X(mxfCrtLTagCdciAspectRatio)   \
  X(mxfCrtLTagCdciVideoLineMap) X(mxfCrtLTagCdciCaptureGamma)                                     \
  X(mxfCrtLTagCdciImageAlignmentOffset) X(mxfCrtLTagCdciImageStartOffset)                         \
  X(mxfCrtLTagCdciImageEndOffset) X(mxfCrtLTagCdciFieldDominance)                                 \
  X(mxfCrtLTagCdciPictureEssenceCoding) X(mxfCrtLTagCdciComponentDepth)                           \
  X(mxfCrtLTagCdciHorizontalSubSampling) X(mxfCrtLTagCdciVerticalSubSampling)                     \
  X(mxfCrtLTagCdciColorSiting) X(mxfCrtLTagCdciReversedByteOrder) X(mxfCrtLTagCdciPaddingBits)    \
  X(mxfCrtLTagCdciBlackRefLevel) X(mxfCrtLTagCdciWhiteRefLevel) X(mxfCrtLTagCdciColorRange)       \
  X(mxfCrtLTagMpegSingleSequence) X(mxfCrtLTagMpegConstantBFrame)                                 \
  X(mxfCrtLTagMpegCodedContentType) X(mxfCrtLTagMpegLowDelay) X(mxfCrtLTagMpegClosedGOP)          \
  X(mxfCrtLTagMpegIdenticalGOP) X(mxfCrtLTagMpegMaxGOP) X(mxfCrtLTagMpegBPictureCount)            \
  X(mxfCrtLTagMpegBitRate) X(mxfCrtLTagMpegProfileAndLevel)                                       \
  X(mxfCrtLTagDataInstanceUID) X(mxfCrtLTagDataLinkedTrackID) X(mxfCrtLTagDataDataEssenceCoding)  \
  X(mxfCrtLTagAes3InstanceUID) X(mxfCrtLTagAes3LinkedTrackID) X(mxfCrtLTagAes3EssenceContainer)   \
  X(mxfCrtLTagAes3AudioSamplingRate) X(mxfCrtLTagAes3LockedUnlocked)                              \
  X(mxfCrtLTagAes3AudioRefLevel) X(mxfCrtLTagAes3ChannelCount) X(mxfCrtLTagAes3QuantizationBits)  \
  X(mxfCrtLTagAes3BlockAlign) X(mxfCrtLTagAes3AverageBPS) X(mxfCrtLTagAes3ChannelStatusMode)      \
  X(mxfCrtLTagAes3ChannelStatusData)                                                              \
  X(mxfCrtLTagCdcifInstanceUID) X(mxfCrtLTagCdcifLinkedTrackID) X(mxfCrtLTagCdcifEssenceContainer) \
  X(mxfCrtLTagCdcifFrameLayout) X(mxfCrtLTagCdcifStoredWidth) X(mxfCrtLTagCdcifStoredHeight)      \
  X(mxfCrtLTagCdcifAspectRatio) X(mxfCrtLTagCdcifVideoLineMap)                                    \
  X(mxfCrtLTagCdcifPictureEssenceCoding) X(mxfCrtLTagCdcifComponentDepth)                         \
  X(mxfCrtLTagCdcifHorizontalSubSampling) X(mxfCrtLTagCdcifDecSpecificInfo)                       \
  X(mxfCrtLTagSeInstanceUID) X(mxfCrtLTagSeLinkedTrackID) X(mxfCrtLTagSeEssenceContainer)         \
  X(mxfCrtLTagSeAudioSamplingRate) X(mxfCrtLTagSeLockedUnlocked) X(mxfCrtLTagSeChannelCount)      \
  X(mxfCrtLTagSeQuantizationBits) X(mxfCrtLTagSeSoundEssenceCompression)                          \
  X(mxfCrtLTagItInstanceUID) X(mxfCrtLTagItIndexEditRate) X(mxfCrtLTagItIndexStartPosition)      \
  X(mxfCrtLTagItIndexDuration) X(mxfCrtLTagItEditUnitByteCount) X(mxfCrtLTagItIndexSID)          \
  X(mxfCrtLTagItBodySID) X(mxfCrtLTagItSliceCount) X(mxfCrtLTagItDeltaEntryArray)                \
  X(mxfCrtLTagItIndexEntryArray)

MXF_CRT_LTAG_CMM_WRITERS(MXF_CRT_LTAG_WRITER_DECLARE)
MXF_CRT_LTAG_STRUCT_WRITERS(MXF_CRT_LTAG_WRITER_DECLARE)
MXF_CRT_LTAG_TRACK_WRITERS(MXF_CRT_LTAG_WRITER_DECLARE)
MXF_CRT_LTAG_DESCRIPTOR_WRITERS(MXF_CRT_LTAG_WRITER_DECLARE)

// The set tables of the creation, each with its kind and its properties in file order. The six fill
// sets belong with the fill writers of the creation engine.
#define MXF_CRT_SET_TABLES(X)               \
  X(mxf_header_partition_set)               \
  X(mxf_footer_partition_set)               \
  X(mxf_primer_set)                         \
  X(mxf_preface_set)                        \
  X(mxf_identification_set)                 \
  X(mxf_content_strage_set)                 \
  X(mxf_essence_container_set)              \
  X(mxf_material_package_set)               \
  X(mxf_file_package_set)                   \
  X(mxf_mate_timecode_track_set)            \
  X(mxf_file_timecode_track_set)            \
  X(mxf_mate_picture_track_set)             \
  X(mxf_file_picture_track_set)             \
  X(mxf_mate_sound_track_set)               \
  X(mxf_file_sound_track_set)               \
  X(mxf_mate_data_track_set)                \
  X(mxf_file_data_track_set)                \
  X(mxf_mate_timecode_sequence_set)         \
  X(mxf_file_timecode_sequence_set)         \
  X(mxf_mate_picture_sequence_set)          \
  X(mxf_file_picture_sequence_set)          \
  X(mxf_mate_sound_sequence_set)            \
  X(mxf_file_sound_sequence_set)            \
  X(mxf_mate_data_sequence_set)             \
  X(mxf_file_data_sequence_set)             \
  X(mxf_mate_timecode_12m_componet_set)     \
  X(mxf_file_timecode_12m_componet_set)     \
  X(mxf_mate_picture_source_clip_set)       \
  X(mxf_file_picture_source_clip_set)       \
  X(mxf_mate_sound_source_clip_set)         \
  X(mxf_file_sound_source_clip_set)         \
  X(mxf_mate_data_source_clip_set)          \
  X(mxf_file_data_source_clip_set)          \
  X(mxf_multiple_descriptor_set)            \
  X(mxf_cdci_essence_descriptor_set)        \
  X(mxf_mpeg_video_descriptor_set)          \
  X(mxf_avc_mpeg_video_descriptor_set)      \
  X(mxf_data_essence_descriptor_set)        \
  X(mxf_aes3_audio_essence_descriptor_set)  \
  X(mxf_cdci_file_essence_descriptor_set)   \
  X(mxf_sound_essence_descriptor_set)       \
  X(mxf_index_table_set)

#define MXF_CRT_SET_TABLE_DECLARE(name) extern const MxfSetTbl name;
MXF_CRT_SET_TABLES(MXF_CRT_SET_TABLE_DECLARE)
#undef MXF_CRT_SET_TABLE_DECLARE

// UTF-16BE "Tamo", the CompanyName of every created Identification.
extern const uint8_t mxf_company_name_string[8];
// Product UUID template of ProductUID for an unregistered UID type (bytes 2 and 3 take the UID).
extern const uint8_t mxf_product_uid[16];

// Instance UID of a slot of crt->instance_uid_table with the file kind's offset added (88 x (channel
// + 1) for the sound file, 792 for the proxy, 880 for kind 4096) to the first four bytes read as a
// little-endian number. 0, or -1 for a slot outside the table or a null argument.
int32_t mxfCrtSlotUid(const _MxfCrtModInfo *crt, MxfType type, int32_t channel, int32_t slot,
                      uint8_t out[16]);

// Outside MEHF_NORMAL a created set takes some values from the file being replaced (the import record
// imp->data[data_last_index]): the Preface's LastModifiedDate, the Identification's texts, ProductUID
// and ModificationDate, the package dates (kinds other than the proxy), the timecode component's
// StartTimecode and DropFrame of a sound-only AES3 clip (modes 1 and 2), every picture descriptor
// property but InstanceUID, LinkedTrackID and EssenceContainer, and every AES3 property of the same
// channel but those and ChannelCount (FixedChannelStatusData only when its first status byte is 0x85
// or 0x87). Writes the imported value of property id at param->value_pos and returns its length;
// -1 when the property keeps its own writer's value.
int32_t mxfCrtLTagImported(_MxfSetItemParam *param, MxfLTagType id);

// Frame-rate tables: edit rate {numerator, denominator} and rounded timecode base of a frame rate
// (_MetaFps). 24p gives 24000/1001 and base 24 (the table has no 24/1); a rate outside 2 to 9 gives
// 0/0 and base 60. The proxy variant of the base maps 50p to 25 and 59.94p to 30.
void mxfCrtEditRate(int32_t fps, uint32_t rate[2]);
int32_t mxfCrtRoundedTimecodeBase(int32_t fps);
int32_t mxfCrtProxyRoundedTimecodeBase(int32_t fps);

#ifdef __cplusplus
}
#endif
