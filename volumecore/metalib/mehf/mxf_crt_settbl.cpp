// Set tables of the created header metadata: each set kind with its properties and writers in file order.
#include "mehf/mxf_crt_ltag.h"

// The 35 properties of the CDCI descriptor, which the MPEG video descriptors begin with.
#define MXF_CDCI_DESCRIPTOR_ITEMS \
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagCdciInstanceUID}, \
        {MXF_LTAG_LINKED_TRACK_ID, mxfCrtLTagCdciLinkedTrackID}, \
        {MXF_LTAG_SAMPLE_RATE, mxfCrtLTagCmmSampleRate}, \
        {MXF_LTAG_ESSENCE_CONTAINER, mxfCrtLTagCdciEssenceContainer}, \
        {MXF_LTAG_SIGNAL_STANDARD, mxfCrtLTagCdciSignalStandard}, \
        {MXF_LTAG_FRAME_LAYOUT, mxfCrtLTagCdciFrameLayout}, \
        {MXF_LTAG_STORED_WIDTH, mxfCrtLTagCmmCdciStoredWidth}, \
        {MXF_LTAG_STORED_HEIGHT, mxfCrtLTagCmmCdciStoredHeight}, \
        {MXF_LTAG_STORED_F2_OFFSET, mxfCrtLTagCdciStoredF2Offset}, \
        {MXF_LTAG_SAMPLED_WIDTH, mxfCrtLTagCdciSampledWidth}, \
        {MXF_LTAG_SAMPLED_HEIGHT, mxfCrtLTagCmmCdciSampledHeight}, \
        {MXF_LTAG_SAMPLED_X_OFFSET, mxfCrtLTagCdciSampledXOffset}, \
        {MXF_LTAG_SAMPLED_Y_OFFSET, mxfCrtLTagCdciSampledYOffset}, \
        {MXF_LTAG_DISPLAY_HEIGHT, mxfCrtLTagCdciDisplayHeight}, \
        {MXF_LTAG_DISPLAY_WIDTH, mxfCrtLTagCdciDisplayWidth}, \
        {MXF_LTAG_DISPLAY_X_OFFSET, mxfCrtLTagCdciDisplayXOffset}, \
        {MXF_LTAG_DISPLAY_Y_OFFSET, mxfCrtLTagCdciDisplayYOffset}, \
        {MXF_LTAG_DISPLAY_F2_OFFSET, mxfCrtLTagCdciDisplayF2Offset}, \
        {MXF_LTAG_ASPECT_RATIO, mxfCrtLTagCdciAspectRatio}, \
        {MXF_LTAG_VIDEO_LINE_MAP, mxfCrtLTagCdciVideoLineMap}, \
        {MXF_LTAG_CAPTURE_GAMMA, mxfCrtLTagCdciCaptureGamma}, \
        {MXF_LTAG_IMAGE_ALIGNMENT_OFFSET, mxfCrtLTagCdciImageAlignmentOffset}, \
        {MXF_LTAG_IMAGE_START_OFFSET, mxfCrtLTagCdciImageStartOffset}, \
        {MXF_LTAG_IMAGE_END_OFFSET, mxfCrtLTagCdciImageEndOffset}, \
        {MXF_LTAG_FIELD_DOMINANCE, mxfCrtLTagCdciFieldDominance}, \
        {MXF_LTAG_PICTURE_ESSENCE_CODING, mxfCrtLTagCdciPictureEssenceCoding}, \
        {MXF_LTAG_COMPONENT_DEPTH, mxfCrtLTagCdciComponentDepth}, \
        {MXF_LTAG_HORIZONTAL_SUB_SAMPLING, mxfCrtLTagCdciHorizontalSubSampling}, \
        {MXF_LTAG_VERTICAL_SUB_SAMPLING, mxfCrtLTagCdciVerticalSubSampling}, \
        {MXF_LTAG_COLOR_SITING, mxfCrtLTagCdciColorSiting}, \
        {MXF_LTAG_REVERSED_BYTE_ORDER, mxfCrtLTagCdciReversedByteOrder}, \
        {MXF_LTAG_PADDING_BITS, mxfCrtLTagCdciPaddingBits}, \
        {MXF_LTAG_BLACK_REF_LEVEL, mxfCrtLTagCdciBlackRefLevel}, \
        {MXF_LTAG_WHITE_REF_LEVEL, mxfCrtLTagCdciWhiteRefLevel}, \
        {MXF_LTAG_COLOR_RANGE, mxfCrtLTagCdciColorRange},

// The AVC variant keeps the MPEG descriptor's key and item count but ends in ten empty entries that
// write nothing.

const MxfSetTbl mxf_header_partition_set = {
    MXF_SK_HEADER_PARTITION, nullptr, 13,
    {
        {MXF_LTAG_PP_MAJOR_VERSION, mxfCrtLTagHpMajorVersion},
        {MXF_LTAG_PP_MINOR_VERSION, mxfCrtLTagHpMinorVersion},
        {MXF_LTAG_PP_KAG_SIZE, mxfCrtLTagHpKagSize},
        {MXF_LTAG_PP_THIS_PARTITION, mxfCrtLTagHpThisPartition},
        {MXF_LTAG_PP_PREVIOUS_PARTITION, mxfCrtLTagHpPreviousPartition},
        {MXF_LTAG_PP_FOOTER_PARTITION, mxfCrtLTagHpFooterPartition},
        {MXF_LTAG_PP_HEADER_BYTE_COUNT, mxfCrtLTagHpHeaderByteCount},
        {MXF_LTAG_PP_INDEX_BYTE_COUNT, mxfCrtLTagHpIndexByteCount},
        {MXF_LTAG_PP_INDEX_SID, mxfCrtLTagHpIndexSID},
        {MXF_LTAG_PP_BODY_OFFSET, mxfCrtLTagHpBodyOffset},
        {MXF_LTAG_PP_BODY_SID, mxfCrtLTagHpBodySID},
        {MXF_LTAG_PP_OPERATIONAL_PATTERN, mxfCrtLTagCmmOperationalPattern},
        {MXF_LTAG_PP_ESSENCE_CONTAINERS, mxfCrtLTagCmmEssenceContainers},
    }};

// Repeats the header partition's 13 properties in the same order, with its own writers for this
// partition's offset, the header and index byte counts and the index and body SIDs. The other
// eight writers are shared, so changing one of them alters both partitions. The Fp prefix is also
// used by the file package writers further down.
const MxfSetTbl mxf_footer_partition_set = {
    MXF_SK_FOOTER_PARTITION, nullptr, 13,
    {
        {MXF_LTAG_PP_MAJOR_VERSION, mxfCrtLTagHpMajorVersion},
        {MXF_LTAG_PP_MINOR_VERSION, mxfCrtLTagHpMinorVersion},
        {MXF_LTAG_PP_KAG_SIZE, mxfCrtLTagHpKagSize},
        {MXF_LTAG_PP_THIS_PARTITION, mxfCrtLTagFpThisPartition},
        {MXF_LTAG_PP_PREVIOUS_PARTITION, mxfCrtLTagHpPreviousPartition},
        {MXF_LTAG_PP_FOOTER_PARTITION, mxfCrtLTagHpFooterPartition},
        {MXF_LTAG_PP_HEADER_BYTE_COUNT, mxfCrtLTagFpHeaderByteCount},
        {MXF_LTAG_PP_INDEX_BYTE_COUNT, mxfCrtLTagFpIndexByteCount},
        {MXF_LTAG_PP_INDEX_SID, mxfCrtLTagFpIndexSID},
        {MXF_LTAG_PP_BODY_OFFSET, mxfCrtLTagHpBodyOffset},
        {MXF_LTAG_PP_BODY_SID, mxfCrtLTagFpBodySID},
        {MXF_LTAG_PP_OPERATIONAL_PATTERN, mxfCrtLTagCmmOperationalPattern},
        {MXF_LTAG_PP_ESSENCE_CONTAINERS, mxfCrtLTagCmmEssenceContainers},
    }};

// A single property holds the whole primer, the local tag to UID pairs that MXF readers need to
// resolve the tags of the sets after it. A tag added to a table here therefore needs a pair there
// as well.
const MxfSetTbl mxf_primer_set = {
    MXF_SK_PRIMER_PACK, nullptr, 1,
    {
        {MXF_LTAG_PRIMER_PAIR_COLLECTION, mxfCrtLTagPmPrimerPairCollection},
    }};

// Operational pattern and essence containers come from the writers that the partition packs use,
// which keeps the preface and the partitions consistent. The number in front of the list must
// match its entries, eight here.
const MxfSetTbl mxf_preface_set = {
    MXF_SK_PREFACE, nullptr, 8,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagPfInstanceUID},
        {MXF_LTAG_LAST_MODIFIED_DATE, mxfCrtLTagPfLastModifiedDate},
        {MXF_LTAG_VERSION, mxfCrtLTagPfVersion},
        {MXF_LTAG_IDENTIFICATIONS, mxfCrtLTagPfIdentifications},
        {MXF_LTAG_CONTENT_STORAGE, mxfCrtLTagPfContentStorage},
        {MXF_LTAG_OPERATIONAL_PATTERN, mxfCrtLTagCmmOperationalPattern},
        {MXF_LTAG_ESSENCE_CONTAINERS, mxfCrtLTagCmmEssenceContainers},
        {MXF_LTAG_DM_SCHEMES, mxfCrtLTagPfDMSchemes},
    }};

// Describes the writing application. In MXF other sets can refer to it through the generation UID,
// which is separate from the instance UID that the preface's identifications batch lists.
const MxfSetTbl mxf_identification_set = {
    MXF_SK_IDENTIFICATION, nullptr, 7,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagIdInstanceUID},
        {MXF_LTAG_THIS_GENERATION_UID, mxfCrtLTagIdThisGenerationUID},
        {MXF_LTAG_COMPANY_NAME, mxfCrtLTagIdCompanyName},
        {MXF_LTAG_PRODUCT_NAME, mxfCrtLTagIdProductName},
        {MXF_LTAG_VERSION_STRING, mxfCrtLTagIdVersionString},
        {MXF_LTAG_PRODUCT_UID, mxfCrtLTagIdProductUID},
        {MXF_LTAG_MODIFIED_DATE, mxfCrtLTagIdModifiedDate},
    }};

// The link between the preface and the packages: the preface points here, and the packages and
// essence container data sets are reached through the two batches. Their UIDs must match the
// instance UIDs which those sets write.
const MxfSetTbl mxf_content_strage_set = {
    MXF_SK_CONTENT_STORAGE, nullptr, 3,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagCsInstanceUID},
        {MXF_LTAG_PACKAGES, mxfCrtLTagCsPackages},
        {MXF_LTAG_ESSENCE_CONTAINER_DATA, mxfCrtLTagCsEssenceContainerData},
    }};

// Ties a file package to its streams in the file. The package UID has to equal that of the file
// package, and the two SIDs those used by the partitions and by the index table segment, which
// writes 1 and 2.
const MxfSetTbl mxf_essence_container_set = {
    MXF_SK_ESSENCE_CONTAINER_DATA, nullptr, 4,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagEcInstanceUID},
        {MXF_LTAG_LINKED_PACKAGE_UID, mxfCrtLTagEcLinkedPackageUID},
        {MXF_LTAG_INDEX_SID, mxfCrtLTagEcIndexSID},
        {MXF_LTAG_BODY_SID, mxfCrtLTagEcBodySID},
    }};

// Has no descriptor property, unlike the file package: it describes playback, and the essence
// itself is described on the file side.
const MxfSetTbl mxf_material_package_set = {
    MXF_SK_MATERIAL_PACKAGE, nullptr, 5,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpInstanceUID},
        {MXF_LTAG_PACKAGE_UID, mxfCrtLTagMpPackageUID},
        {MXF_LTAG_PACKAGE_CREATION_DATE, mxfCrtLTagMpPackageCreationDate},
        {MXF_LTAG_PACKAGE_MODIFIED_DATE, mxfCrtLTagMpPackageModifiedDate},
        {MXF_LTAG_TRACKS, mxfCrtLTagMpTracks},
    }};

// The material package's five properties plus a descriptor, the reference to the set that
// describes this file's essence. Package UID and dates have their own writers here, so the two
// packages can differ in them.
const MxfSetTbl mxf_file_package_set = {
    MXF_SK_FILE_PACKAGE, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpInstanceUID},
        {MXF_LTAG_PACKAGE_UID, mxfCrtLTagFpPackageUID},
        {MXF_LTAG_PACKAGE_CREATION_DATE, mxfCrtLTagFpPackageCreationDate},
        {MXF_LTAG_PACKAGE_MODIFIED_DATE, mxfCrtLTagFpPackageModifiedDate},
        {MXF_LTAG_TRACKS, mxfCrtLTagFpTracks},
        {MXF_LTAG_DESCRIPTOR, mxfCrtLTagFpDescriptor},
    }};

// Layout common to the eight track tables: identity, track ID and number, edit rate, origin and
// the reference to one sequence. The edit rate writer is shared by all eight, so the tracks of a
// file cannot drift apart in rate.
const MxfSetTbl mxf_mate_timecode_track_set = {
    MXF_SK_MP_TIMECODE_TRACK, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpTtInstanceUID},
        {MXF_LTAG_TRACK_ID, mxfCrtLTagMpTtTrackID},
        {MXF_LTAG_TRACK_NUMBER, mxfCrtLTagMpTtTrackNumber},
        {MXF_LTAG_EDIT_RATE, mxfCrtLTagCmmEditRate},
        {MXF_LTAG_ORIGIN, mxfCrtLTagMpTtOrigin},
        {MXF_LTAG_SEQUENCE, mxfCrtLTagMpTtSequence},
    }};

// File package counterpart of the table above; apart from the edit rate it has its own writers,
// since UIDs and the sequence reference must be distinct within the file.
const MxfSetTbl mxf_file_timecode_track_set = {
    MXF_SK_FP_TIMECODE_TRACK, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpTtInstanceUID},
        {MXF_LTAG_TRACK_ID, mxfCrtLTagFpTtTrackID},
        {MXF_LTAG_TRACK_NUMBER, mxfCrtLTagFpTtTrackNumber},
        {MXF_LTAG_EDIT_RATE, mxfCrtLTagCmmEditRate},
        {MXF_LTAG_ORIGIN, mxfCrtLTagFpTtOrigin},
        {MXF_LTAG_SEQUENCE, mxfCrtLTagFpTtSequence},
    }};

// The track ID written here is what identifies the track inside the material package; it must
// differ from the IDs of that package's timecode, sound and data tracks.
const MxfSetTbl mxf_mate_picture_track_set = {
    MXF_SK_MP_PICTURE_TRACK, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpPtInstanceUID},
        {MXF_LTAG_TRACK_ID, mxfCrtLTagMpPtTrackID},
        {MXF_LTAG_TRACK_NUMBER, mxfCrtLTagMpPtTrackNumber},
        {MXF_LTAG_EDIT_RATE, mxfCrtLTagCmmEditRate},
        {MXF_LTAG_ORIGIN, mxfCrtLTagMpPtOrigin},
        {MXF_LTAG_SEQUENCE, mxfCrtLTagMpPtSequence},
    }};

// Its track ID is the target of two references: the source track ID in the material package's
// picture clip and the linked track ID of the picture descriptor, which is 2.
const MxfSetTbl mxf_file_picture_track_set = {
    MXF_SK_FP_PICTURE_TRACK, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpPtInstanceUID},
        {MXF_LTAG_TRACK_ID, mxfCrtLTagFpPtTrackID},
        {MXF_LTAG_TRACK_NUMBER, mxfCrtLTagFpPtTrackNumber},
        {MXF_LTAG_EDIT_RATE, mxfCrtLTagCmmEditRate},
        {MXF_LTAG_ORIGIN, mxfCrtLTagFpPtOrigin},
        {MXF_LTAG_SEQUENCE, mxfCrtLTagFpPtSequence},
    }};

// One table serves the material package's sound tracks, so a file with several of them needs the
// writers to yield a different UID and track ID for each.
const MxfSetTbl mxf_mate_sound_track_set = {
    MXF_SK_MP_SOUND_TRACK, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpStInstanceUID},
        {MXF_LTAG_TRACK_ID, mxfCrtLTagMpStTrackID},
        {MXF_LTAG_TRACK_NUMBER, mxfCrtLTagMpStTrackNumber},
        {MXF_LTAG_EDIT_RATE, mxfCrtLTagCmmEditRate},
        {MXF_LTAG_ORIGIN, mxfCrtLTagMpStOrigin},
        {MXF_LTAG_SEQUENCE, mxfCrtLTagMpStSequence},
    }};

// The linked track ID in the sound descriptors refers to this track's ID: 2 for an AES3
// descriptor, and 3 to 6 for the four proxy sound descriptors when their counter starts at 0.
const MxfSetTbl mxf_file_sound_track_set = {
    MXF_SK_FP_SOUND_TRACK, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpStInstanceUID},
        {MXF_LTAG_TRACK_ID, mxfCrtLTagFpStTrackID},
        {MXF_LTAG_TRACK_NUMBER, mxfCrtLTagFpStTrackNumber},
        {MXF_LTAG_EDIT_RATE, mxfCrtLTagCmmEditRate},
        {MXF_LTAG_ORIGIN, mxfCrtLTagFpStOrigin},
        {MXF_LTAG_SEQUENCE, mxfCrtLTagFpStSequence},
    }};

// Same shape as the picture and sound tracks; what marks it as data is the data definition in its
// sequence and clip, not a property of the track.
const MxfSetTbl mxf_mate_data_track_set = {
    MXF_SK_MP_DATA_TRACK, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpDtInstanceUID},
        {MXF_LTAG_TRACK_ID, mxfCrtLTagMpDtTrackID},
        {MXF_LTAG_TRACK_NUMBER, mxfCrtLTagMpDtTrackNumber},
        {MXF_LTAG_EDIT_RATE, mxfCrtLTagCmmEditRate},
        {MXF_LTAG_ORIGIN, mxfCrtLTagMpDtOrigin},
        {MXF_LTAG_SEQUENCE, mxfCrtLTagMpDtSequence},
    }};

// The data descriptor links to track ID 3, so the ID written here must agree with it in files that
// carry that descriptor.
const MxfSetTbl mxf_file_data_track_set = {
    MXF_SK_FP_DATA_TRACK, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpDtInstanceUID},
        {MXF_LTAG_TRACK_ID, mxfCrtLTagFpDtTrackID},
        {MXF_LTAG_TRACK_NUMBER, mxfCrtLTagFpDtTrackNumber},
        {MXF_LTAG_EDIT_RATE, mxfCrtLTagCmmEditRate},
        {MXF_LTAG_ORIGIN, mxfCrtLTagFpDtOrigin},
        {MXF_LTAG_SEQUENCE, mxfCrtLTagFpDtSequence},
    }};

// Sequence tables hold a data definition, a duration and the batch of component UIDs. The timecode
// definition writer is shared with the timecode components, because MXF requires a sequence and
// its components to have the same definition.
const MxfSetTbl mxf_mate_timecode_sequence_set = {
    MXF_SK_MP_TIMECODE_SEQUENCE, nullptr, 4,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpTsInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmTimecodeDataDefinition},
        {MXF_LTAG_DURATION, mxfCrtLTagMpTsDuration},
        {MXF_LTAG_COMPONENTS, mxfCrtLTagMpTsComponents},
    }};

// The component it lists is the file package's timecode component, so the UID in the batch has to
// be the one that set writes.
const MxfSetTbl mxf_file_timecode_sequence_set = {
    MXF_SK_FP_TIMECODE_SEQUENCE, nullptr, 4,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpTsInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmTimecodeDataDefinition},
        {MXF_LTAG_DURATION, mxfCrtLTagFpTsDuration},
        {MXF_LTAG_COMPONENTS, mxfCrtLTagFpTsComponents},
    }};

// Its component is a source clip, not a timecode component, so the duration here has to equal that
// clip's duration.
const MxfSetTbl mxf_mate_picture_sequence_set = {
    MXF_SK_MP_PICTURE_SEQUENCE, nullptr, 4,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpPsInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmPictureDataDefinition},
        {MXF_LTAG_DURATION, mxfCrtLTagMpPsDuration},
        {MXF_LTAG_COMPONENTS, mxfCrtLTagMpPsComponents},
    }};

// Shares the picture definition with the material side, while duration and components are written
// separately for the file package.
const MxfSetTbl mxf_file_picture_sequence_set = {
    MXF_SK_FP_PICTURE_SEQUENCE, nullptr, 4,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpPsInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmPictureDataDefinition},
        {MXF_LTAG_DURATION, mxfCrtLTagFpPsDuration},
        {MXF_LTAG_COMPONENTS, mxfCrtLTagFpPsComponents},
    }};

// Belongs to one sound track; the track's sequence property must carry the instance UID written by
// this table.
const MxfSetTbl mxf_mate_sound_sequence_set = {
    MXF_SK_MP_SOUND_SEQUENCE, nullptr, 4,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpSsInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmSoundDataDefinition},
        {MXF_LTAG_DURATION, mxfCrtLTagMpSsDuration},
        {MXF_LTAG_COMPONENTS, mxfCrtLTagMpSsComponents},
    }};

// The sound definition comes from the same writer as in the material sequence and both sound
// clips, four tables in total.
const MxfSetTbl mxf_file_sound_sequence_set = {
    MXF_SK_FP_SOUND_SEQUENCE, nullptr, 4,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpSsInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmSoundDataDefinition},
        {MXF_LTAG_DURATION, mxfCrtLTagFpSsDuration},
        {MXF_LTAG_COMPONENTS, mxfCrtLTagFpSsComponents},
    }};

// Completes the chain from data track to data source clip in the material package; the definition
// writer is the one for data essence.
const MxfSetTbl mxf_mate_data_sequence_set = {
    MXF_SK_MP_DATA_SEQUENCE, nullptr, 4,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpDsInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmDataDataDefinition},
        {MXF_LTAG_DURATION, mxfCrtLTagMpDsDuration},
        {MXF_LTAG_COMPONENTS, mxfCrtLTagMpDsComponents},
    }};

// File side of the data sequence. A change to the shared data definition writer reaches this
// table, its material twin and both data clips.
const MxfSetTbl mxf_file_data_sequence_set = {
    MXF_SK_FP_DATA_SEQUENCE, nullptr, 4,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpDsInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmDataDataDefinition},
        {MXF_LTAG_DURATION, mxfCrtLTagFpDsDuration},
        {MXF_LTAG_COMPONENTS, mxfCrtLTagFpDsComponents},
    }};

// Takes the place of a source clip in a timecode track: it carries the start timecode itself and
// refers to no other package. Rounded base, start value and drop-frame flag are read together, as
// the start is a frame count at that base.
const MxfSetTbl mxf_mate_timecode_12m_componet_set = {
    MXF_SK_MP_TIMECODE_COMPONENT, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpTcInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmTimecodeDataDefinition},
        {MXF_LTAG_DURATION, mxfCrtLTagMpTcDuration},
        {MXF_LTAG_ROUNDED_TIMECODE_BASE, mxfCrtLTagCmmRoundedTimecodeBase},
        {MXF_LTAG_START_TIMECODE, mxfCrtLTagMpTcStartTimecode},
        {MXF_LTAG_DROP_FRAME, mxfCrtLTagMpTcDropFrame},
    }};

// The rounded base is shared with the material package's component, but start timecode and
// drop-frame flag have separate writers, so a change to either has to be made on both sides.
const MxfSetTbl mxf_file_timecode_12m_componet_set = {
    MXF_SK_FP_TIMECODE_COMPONENT, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpTcInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmTimecodeDataDefinition},
        {MXF_LTAG_DURATION, mxfCrtLTagFpTcDuration},
        {MXF_LTAG_ROUNDED_TIMECODE_BASE, mxfCrtLTagCmmRoundedTimecodeBase},
        {MXF_LTAG_START_TIMECODE, mxfCrtLTagFpTcStartTimecode},
        {MXF_LTAG_DROP_FRAME, mxfCrtLTagFpTcDropFrame},
    }};

// Source package UID and source track ID are used as a pair: they lead from the material package's
// picture track to a track in the file package, so both must match what that package's tables
// write.
const MxfSetTbl mxf_mate_picture_source_clip_set = {
    MXF_SK_MP_PICTURE_SOURCE_CLIP, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpPcInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmPictureDataDefinition},
        {MXF_LTAG_START_POSITION, mxfCrtLTagCmmStartPosition},
        {MXF_LTAG_DURATION, mxfCrtLTagMpPcDuration},
        {MXF_LTAG_SOURCE_PACKAGE_UID, mxfCrtLTagMpPcSourcePackageUID},
        {MXF_LTAG_SOURCE_TRACK_ID, mxfCrtLTagMpPcSourceTrackID},
    }};

// The same six properties on the file side. In MXF the source reference here would lead to an
// earlier generation of the material, not back to the material package.
const MxfSetTbl mxf_file_picture_source_clip_set = {
    MXF_SK_FP_PICTURE_SOURCE_CLIP, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpPcInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmPictureDataDefinition},
        {MXF_LTAG_START_POSITION, mxfCrtLTagCmmStartPosition},
        {MXF_LTAG_DURATION, mxfCrtLTagFpPcDuration},
        {MXF_LTAG_SOURCE_PACKAGE_UID, mxfCrtLTagFpPcSourcePackageUID},
        {MXF_LTAG_SOURCE_TRACK_ID, mxfCrtLTagFpPcSourceTrackID},
    }};

// The start position writer is shared by the six source clip tables, so picture, sound and data
// clips begin at the same place in their sources.
const MxfSetTbl mxf_mate_sound_source_clip_set = {
    MXF_SK_MP_SOUND_SOURCE_CLIP, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpScInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmSoundDataDefinition},
        {MXF_LTAG_START_POSITION, mxfCrtLTagCmmStartPosition},
        {MXF_LTAG_DURATION, mxfCrtLTagMpScDuration},
        {MXF_LTAG_SOURCE_PACKAGE_UID, mxfCrtLTagMpScSourcePackageUID},
        {MXF_LTAG_SOURCE_TRACK_ID, mxfCrtLTagMpScSourceTrackID},
    }};

// Its duration has a writer of its own and must stay equal to that of the file package's sound
// sequence, of which this clip is a component.
const MxfSetTbl mxf_file_sound_source_clip_set = {
    MXF_SK_FP_SOUND_SOURCE_CLIP, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpScInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmSoundDataDefinition},
        {MXF_LTAG_START_POSITION, mxfCrtLTagCmmStartPosition},
        {MXF_LTAG_DURATION, mxfCrtLTagFpScDuration},
        {MXF_LTAG_SOURCE_PACKAGE_UID, mxfCrtLTagFpScSourcePackageUID},
        {MXF_LTAG_SOURCE_TRACK_ID, mxfCrtLTagFpScSourceTrackID},
    }};

// Points at the file package's data track in the same way as the picture clip points at the
// picture track; a changed data track ID has to be followed here.
const MxfSetTbl mxf_mate_data_source_clip_set = {
    MXF_SK_MP_DATA_SOURCE_CLIP, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMpDcInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmDataDataDefinition},
        {MXF_LTAG_START_POSITION, mxfCrtLTagCmmStartPosition},
        {MXF_LTAG_DURATION, mxfCrtLTagMpDcDuration},
        {MXF_LTAG_SOURCE_PACKAGE_UID, mxfCrtLTagMpDcSourcePackageUID},
        {MXF_LTAG_SOURCE_TRACK_ID, mxfCrtLTagMpDcSourceTrackID},
    }};

// Last of the structural sets. The descriptor tables that follow describe the essence and are
// reached from the file package's descriptor property.
const MxfSetTbl mxf_file_data_source_clip_set = {
    MXF_SK_FP_DATA_SOURCE_CLIP, nullptr, 6,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagFpDcInstanceUID},
        {MXF_LTAG_DATA_DEFINITION, mxfCrtLTagCmmDataDataDefinition},
        {MXF_LTAG_START_POSITION, mxfCrtLTagCmmStartPosition},
        {MXF_LTAG_DURATION, mxfCrtLTagFpDcDuration},
        {MXF_LTAG_SOURCE_PACKAGE_UID, mxfCrtLTagFpDcSourcePackageUID},
        {MXF_LTAG_SOURCE_TRACK_ID, mxfCrtLTagFpDcSourceTrackID},
    }};

// Groups several descriptors where a file holds more than one kind of essence; the file package
// refers to this set, and the batch at the end lists the UIDs of the real descriptors. Each listed
// UID must match a descriptor's instance UID slot.
const MxfSetTbl mxf_multiple_descriptor_set = {
    MXF_SK_MULTIPLE_DESCRIPTOR, nullptr, 4,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagMdInstanceUID},
        {MXF_LTAG_SAMPLE_RATE, mxfCrtLTagCmmSampleRate},
        {MXF_LTAG_ESSENCE_CONTAINER, mxfCrtLTagMdEssenceContainer},
        {MXF_LTAG_SUB_DESCRIPTOR_UID, mxfCrtLTagMdSubDescriptorUID},
    }};

// The shared item list alone. The count 35 is written by hand and has to follow a change to the
// macro, as do the two counts of 45 below.
const MxfSetTbl mxf_cdci_essence_descriptor_set = {
    MXF_SK_CDCI_DESCRIPTOR, nullptr, 35,
    {
        MXF_CDCI_DESCRIPTOR_ITEMS
    }};

// The 35 shared items followed by ten MPEG ones, which gives 45. The macro ends in a comma, so the
// extra entries can follow it directly.
const MxfSetTbl mxf_mpeg_video_descriptor_set = {
    MXF_SK_MPEG_VIDEO_DESCRIPTOR, nullptr, 45,
    {
        MXF_CDCI_DESCRIPTOR_ITEMS
        {MXF_LTAG_SINGLE_SEQUENCE, mxfCrtLTagMpegSingleSequence},
        {MXF_LTAG_CONSTANT_B_FRAME, mxfCrtLTagMpegConstantBFrame},
        {MXF_LTAG_CODED_CONTENT_TYPE, mxfCrtLTagMpegCodedContentType},
        {MXF_LTAG_LOW_DELAY, mxfCrtLTagMpegLowDelay},
        {MXF_LTAG_CLOSED_GOP, mxfCrtLTagMpegClosedGOP},
        {MXF_LTAG_IDENTICAL_GOP, mxfCrtLTagMpegIdenticalGOP},
        {MXF_LTAG_MAX_GOP, mxfCrtLTagMpegMaxGOP},
        {MXF_LTAG_B_PICTURE_COUNT, mxfCrtLTagMpegBPictureCount},
        {MXF_LTAG_BIT_RATE, mxfCrtLTagMpegBitRate},
        {MXF_LTAG_PROFILE_AND_LEVEL, mxfCrtLTagMpegProfileAndLevel},
    }};

// The ten MPEG writers do not suit the AVC codecs; the bit rate writer, for one, would yield 0 for
// 28, 29, 33 and 68. Code that walks this table has to expect a null writer.
const MxfSetTbl mxf_avc_mpeg_video_descriptor_set = {
    MXF_SK_MPEG_VIDEO_DESCRIPTOR, nullptr, 45,
    {
        MXF_CDCI_DESCRIPTOR_ITEMS
        {0, nullptr},
        {0, nullptr},
        {0, nullptr},
        {0, nullptr},
        {0, nullptr},
        {0, nullptr},
        {0, nullptr},
        {0, nullptr},
        {0, nullptr},
        {0, nullptr},
    }};

// Calls the shared essence container writer directly, where the picture and AES3 tables go through
// a thin wrapper around it, so the value is made the same way.
const MxfSetTbl mxf_data_essence_descriptor_set = {
    MXF_SK_DATA_DESCRIPTOR, nullptr, 5,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagDataInstanceUID},
        {MXF_LTAG_LINKED_TRACK_ID, mxfCrtLTagDataLinkedTrackID},
        {MXF_LTAG_SAMPLE_RATE, mxfCrtLTagCmmSampleRate},
        {MXF_LTAG_ESSENCE_CONTAINER, mxfCrtLTagCmmEssenceContainer},
        {MXF_LTAG_DATA_ESSENCE_CODING, mxfCrtLTagDataDataEssenceCoding},
    }};

// Sample rate and audio sampling rate are different things: the first comes from the writer shared
// with the picture descriptors, the second is fixed at 48000/1. Four of the last five writers need
// a valid channel index in the item parameters and return -1 without it; the channel status mode
// is a constant.
const MxfSetTbl mxf_aes3_audio_essence_descriptor_set = {
    MXF_SK_AES3_DESCRIPTOR, nullptr, 13,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagAes3InstanceUID},
        {MXF_LTAG_LINKED_TRACK_ID, mxfCrtLTagAes3LinkedTrackID},
        {MXF_LTAG_SAMPLE_RATE, mxfCrtLTagCmmSampleRate},
        {MXF_LTAG_ESSENCE_CONTAINER, mxfCrtLTagAes3EssenceContainer},
        {MXF_LTAG_AUDIO_SAMPLING_RATE, mxfCrtLTagAes3AudioSamplingRate},
        {MXF_LTAG_LOCKED_UNLOCKED, mxfCrtLTagAes3LockedUnlocked},
        {MXF_LTAG_AUDIO_REF_LEVEL, mxfCrtLTagAes3AudioRefLevel},
        {MXF_LTAG_CHANNEL_COUNT, mxfCrtLTagAes3ChannelCount},
        {MXF_LTAG_QUANTIZATION_BITS, mxfCrtLTagAes3QuantizationBits},
        {MXF_LTAG_BLOCK_ALIGN, mxfCrtLTagAes3BlockAlign},
        {MXF_LTAG_AVERAGE_BPS, mxfCrtLTagAes3AverageBPS},
        {MXF_LTAG_CHANNEL_STATUS_MODE, mxfCrtLTagAes3ChannelStatusMode},
        {MXF_LTAG_CHANNEL_STATUS_DATA, mxfCrtLTagAes3ChannelStatusData},
    }};

// Uses the same set key as the 35-item table above, so the key alone does not tell the two apart.
// The proxy form leaves out the sampled and display rectangles, the gamma and the reference
// levels, and adds the decoder configuration at the end.
const MxfSetTbl mxf_cdci_file_essence_descriptor_set = {
    MXF_SK_CDCI_DESCRIPTOR, nullptr, 13,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagCdcifInstanceUID},
        {MXF_LTAG_LINKED_TRACK_ID, mxfCrtLTagCdcifLinkedTrackID},
        {MXF_LTAG_SAMPLE_RATE, mxfCrtLTagCmmSampleRate},
        {MXF_LTAG_ESSENCE_CONTAINER, mxfCrtLTagCdcifEssenceContainer},
        {MXF_LTAG_FRAME_LAYOUT, mxfCrtLTagCdcifFrameLayout},
        {MXF_LTAG_STORED_WIDTH, mxfCrtLTagCdcifStoredWidth},
        {MXF_LTAG_STORED_HEIGHT, mxfCrtLTagCdcifStoredHeight},
        {MXF_LTAG_ASPECT_RATIO, mxfCrtLTagCdcifAspectRatio},
        {MXF_LTAG_VIDEO_LINE_MAP, mxfCrtLTagCdcifVideoLineMap},
        {MXF_LTAG_PICTURE_ESSENCE_CODING, mxfCrtLTagCdcifPictureEssenceCoding},
        {MXF_LTAG_COMPONENT_DEPTH, mxfCrtLTagCdcifComponentDepth},
        {MXF_LTAG_HORIZONTAL_SUB_SAMPLING, mxfCrtLTagCdcifHorizontalSubSampling},
        {MXF_LTAG_DEC_SPECIFIC_INFO, mxfCrtLTagCdcifDecSpecificInfo},
    }};

// The first two entries must keep their order: the instance UID writer advances the counter that
// the linked track ID writer reads. Swapped, the first descriptor would link to track 2 and not to
// track 3.
const MxfSetTbl mxf_sound_essence_descriptor_set = {
    MXF_SK_SOUND_DESCRIPTOR, nullptr, 9,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagSeInstanceUID},
        {MXF_LTAG_LINKED_TRACK_ID, mxfCrtLTagSeLinkedTrackID},
        {MXF_LTAG_SAMPLE_RATE, mxfCrtLTagCmmSampleRate},
        {MXF_LTAG_ESSENCE_CONTAINER, mxfCrtLTagSeEssenceContainer},
        {MXF_LTAG_AUDIO_SAMPLING_RATE, mxfCrtLTagSeAudioSamplingRate},
        {MXF_LTAG_LOCKED_UNLOCKED, mxfCrtLTagSeLockedUnlocked},
        {MXF_LTAG_CHANNEL_COUNT, mxfCrtLTagSeChannelCount},
        {MXF_LTAG_QUANTIZATION_BITS, mxfCrtLTagSeQuantizationBits},
        {MXF_LTAG_SOUND_ESSENCE_COMPRESSION, mxfCrtLTagSeSoundEssenceCompression},
    }};

// Describes a constant-size index: the edit unit byte count and the delta entries carry the
// information, and the entry array is written empty. Slice count 0 agrees with the slice number 0
// in the delta entries.
const MxfSetTbl mxf_index_table_set = {
    MXF_SK_INDEX_TABLE_SEGMENT, nullptr, 10,
    {
        {MXF_LTAG_INSTANCE_UID, mxfCrtLTagItInstanceUID},
        {MXF_LTAG_INDEX_EDIT_RATE, mxfCrtLTagItIndexEditRate},
        {MXF_LTAG_INDEX_START_POSITION, mxfCrtLTagItIndexStartPosition},
        {MXF_LTAG_INDEX_DURATION, mxfCrtLTagItIndexDuration},
        {MXF_LTAG_EDIT_UNIT_BYTE_COUNT, mxfCrtLTagItEditUnitByteCount},
        {MXF_LTAG_INDEX_SID, mxfCrtLTagItIndexSID},
        {MXF_LTAG_BODY_SID, mxfCrtLTagItBodySID},
        {MXF_LTAG_SLICE_COUNT, mxfCrtLTagItSliceCount},
        {MXF_LTAG_DELTA_ENTRY_ARRAY, mxfCrtLTagItDeltaEntryArray},
        {MXF_LTAG_INDEX_ENTRY_ARRAY, mxfCrtLTagItIndexEntryArray},
    }};
