// Header metadata vocabulary of the created and parsed partitions: set kinds with their keys,
// property ids with their local tags and labels, the primer lists and the data definitions.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Kinds of sets, packs and elements; the value selects the key row of mxf_setkey_collect. Pairs of
// track-level kinds name the same key: the first stands in the material package, the second in the
// file package.
typedef int32_t MxfSetKeyType;
enum {
  MXF_SK_NONE = 1,
  MXF_SK_HEADER_PARTITION = 2,
  MXF_SK_FOOTER_PARTITION = 3,
  MXF_SK_FILL_ITEM = 4,
  MXF_SK_PRIMER_PACK = 5,
  MXF_SK_PREFACE = 6,
  MXF_SK_IDENTIFICATION = 7,
  MXF_SK_CONTENT_STORAGE = 8,
  MXF_SK_ESSENCE_CONTAINER_DATA = 9,
  MXF_SK_MATERIAL_PACKAGE = 10,
  MXF_SK_FILE_PACKAGE = 11,
  MXF_SK_TRACK = 12,
  MXF_SK_MP_TIMECODE_TRACK = 13,
  MXF_SK_FP_TIMECODE_TRACK = 14,
  MXF_SK_MP_PICTURE_TRACK = 15,
  MXF_SK_FP_PICTURE_TRACK = 16,
  MXF_SK_MP_SOUND_TRACK = 17,
  MXF_SK_FP_SOUND_TRACK = 18,
  MXF_SK_MP_DATA_TRACK = 19,
  MXF_SK_FP_DATA_TRACK = 20,
  MXF_SK_SEQUENCE = 21,
  MXF_SK_MP_TIMECODE_SEQUENCE = 22,
  MXF_SK_FP_TIMECODE_SEQUENCE = 23,
  MXF_SK_MP_PICTURE_SEQUENCE = 24,
  MXF_SK_FP_PICTURE_SEQUENCE = 25,
  MXF_SK_MP_SOUND_SEQUENCE = 26,
  MXF_SK_FP_SOUND_SEQUENCE = 27,
  MXF_SK_MP_DATA_SEQUENCE = 28,
  MXF_SK_FP_DATA_SEQUENCE = 29,
  MXF_SK_TIMECODE_COMPONENT = 30,
  MXF_SK_MP_TIMECODE_COMPONENT = 31,
  MXF_SK_FP_TIMECODE_COMPONENT = 32,
  MXF_SK_SOURCE_CLIP = 33,
  MXF_SK_MP_PICTURE_SOURCE_CLIP = 34,
  MXF_SK_FP_PICTURE_SOURCE_CLIP = 35,
  MXF_SK_MP_SOUND_SOURCE_CLIP = 36,
  MXF_SK_FP_SOUND_SOURCE_CLIP = 37,
  MXF_SK_MP_DATA_SOURCE_CLIP = 38,
  MXF_SK_FP_DATA_SOURCE_CLIP = 39,
  MXF_SK_MULTIPLE_DESCRIPTOR = 40,
  MXF_SK_CDCI_DESCRIPTOR = 41,
  MXF_SK_MPEG_VIDEO_DESCRIPTOR = 42,
  MXF_SK_PICTURE_DESCRIPTOR = 43,
  MXF_SK_AES3_DESCRIPTOR = 44,
  MXF_SK_SOUND_DESCRIPTOR = 45,
  MXF_SK_DATA_DESCRIPTOR = 46,
  MXF_SK_ANC_DATA_DESCRIPTOR = 47,
  MXF_SK_XML_TEXT_DOCUMENT = 48,
  MXF_SK_INDEX_TABLE_SEGMENT = 49,
  MXF_SK_SYSTEM_METADATA_PACK = 50,
  MXF_SK_SYSTEM_ITEM_SETS = 51,
  MXF_SK_PICTURE_ELEMENT = 52,
  MXF_SK_SOUND_ELEMENT = 53,
  MXF_SK_AES3_CLIP_ELEMENT = 54,  // clip-wrapped AES3 sound element of the generic container
  MXF_SK_DATA_ELEMENT = 55,
  MXF_SK_BODY_PARTITION = 56,
  MXF_SK_EVENT_TRACK = 57,
  MXF_SK_STATIC_TRACK = 58,
  MXF_SK_DM_SEGMENT = 59,
  MXF_SK_DM_SOURCE_CLIP = 60,
  MXF_SK_RGBA_DESCRIPTOR = 61,
  MXF_SK_NETWORK_LOCATOR = 62,
  MXF_SK_TEXT_LOCATOR = 63,
  MXF_SK_DM_FRAMEWORK = 64,
  MXF_SK_DMS1_01 = 65,  // 65 to 96: the descriptive-metadata scheme-1 sets, in key-table order
  MXF_SK_DMS1_32 = 96,
  MXF_SK_FILL_ITEM_V2 = 97,  // fill item key with registry version 2
  MXF_SK_END = 98            // ends mxf_setkey_collect
};

// Property ids. 102 to 116 are the fixed-layout values of partition packs, fill items and the primer
// pack (no local tag, no label); 117 on are local-set properties. MXF_LTAG_END ends the tag, label
// and primer tables and, in a set table, marks an item written without tag and length.
typedef int32_t MxfLTagType;
enum {
  MXF_LTAG_PP_MAJOR_VERSION = 102,
  MXF_LTAG_PP_MINOR_VERSION = 103,
  MXF_LTAG_PP_KAG_SIZE = 104,
  MXF_LTAG_PP_THIS_PARTITION = 105,
  MXF_LTAG_PP_PREVIOUS_PARTITION = 106,
  MXF_LTAG_PP_FOOTER_PARTITION = 107,
  MXF_LTAG_PP_HEADER_BYTE_COUNT = 108,
  MXF_LTAG_PP_INDEX_BYTE_COUNT = 109,
  MXF_LTAG_PP_INDEX_SID = 110,
  MXF_LTAG_PP_BODY_OFFSET = 111,
  MXF_LTAG_PP_BODY_SID = 112,
  MXF_LTAG_PP_OPERATIONAL_PATTERN = 113,
  MXF_LTAG_PP_ESSENCE_CONTAINERS = 114,
  MXF_LTAG_FILL_ITEM = 115,
  MXF_LTAG_PRIMER_PAIR_COLLECTION = 116,
  MXF_LTAG_INSTANCE_UID = 117,
  MXF_LTAG_LAST_MODIFIED_DATE = 118,
  MXF_LTAG_VERSION = 119,
  MXF_LTAG_IDENTIFICATIONS = 120,
  MXF_LTAG_CONTENT_STORAGE = 121,
  MXF_LTAG_OPERATIONAL_PATTERN = 122,
  MXF_LTAG_ESSENCE_CONTAINERS = 123,
  MXF_LTAG_DM_SCHEMES = 124,
  MXF_LTAG_THIS_GENERATION_UID = 125,
  MXF_LTAG_COMPANY_NAME = 126,
  MXF_LTAG_PRODUCT_NAME = 127,
  MXF_LTAG_VERSION_STRING = 128,
  MXF_LTAG_PRODUCT_UID = 129,
  MXF_LTAG_MODIFIED_DATE = 130,
  MXF_LTAG_PACKAGES = 131,
  MXF_LTAG_ESSENCE_CONTAINER_DATA = 132,
  MXF_LTAG_LINKED_PACKAGE_UID = 133,
  MXF_LTAG_INDEX_SID = 134,
  MXF_LTAG_BODY_SID = 135,
  MXF_LTAG_PACKAGE_UID = 136,
  MXF_LTAG_PACKAGE_CREATION_DATE = 137,
  MXF_LTAG_PACKAGE_MODIFIED_DATE = 138,
  MXF_LTAG_TRACKS = 139,
  MXF_LTAG_TRACK_ID = 140,
  MXF_LTAG_TRACK_NUMBER = 141,
  MXF_LTAG_EDIT_RATE = 142,
  MXF_LTAG_ORIGIN = 143,
  MXF_LTAG_SEQUENCE = 144,
  MXF_LTAG_DATA_DEFINITION = 145,
  MXF_LTAG_DURATION = 146,
  MXF_LTAG_COMPONENTS = 147,
  MXF_LTAG_ROUNDED_TIMECODE_BASE = 148,
  MXF_LTAG_START_TIMECODE = 149,
  MXF_LTAG_DROP_FRAME = 150,
  MXF_LTAG_START_POSITION = 151,
  MXF_LTAG_SOURCE_PACKAGE_UID = 152,
  MXF_LTAG_SOURCE_TRACK_ID = 153,
  MXF_LTAG_DESCRIPTOR = 154,
  MXF_LTAG_INDEX_EDIT_RATE = 155,
  MXF_LTAG_INDEX_START_POSITION = 156,
  MXF_LTAG_INDEX_DURATION = 157,
  MXF_LTAG_EDIT_UNIT_BYTE_COUNT = 158,
  MXF_LTAG_SLICE_COUNT = 159,
  MXF_LTAG_DELTA_ENTRY_ARRAY = 160,
  MXF_LTAG_INDEX_ENTRY_ARRAY = 161,
  MXF_LTAG_LINKED_TRACK_ID = 162,
  MXF_LTAG_SAMPLE_RATE = 163,
  MXF_LTAG_ESSENCE_CONTAINER = 164,
  MXF_LTAG_SIGNAL_STANDARD = 165,
  MXF_LTAG_FRAME_LAYOUT = 166,
  MXF_LTAG_STORED_WIDTH = 167,
  MXF_LTAG_STORED_HEIGHT = 168,
  MXF_LTAG_STORED_F2_OFFSET = 169,
  MXF_LTAG_SAMPLED_WIDTH = 170,
  MXF_LTAG_SAMPLED_HEIGHT = 171,
  MXF_LTAG_SAMPLED_X_OFFSET = 172,
  MXF_LTAG_SAMPLED_Y_OFFSET = 173,
  MXF_LTAG_DISPLAY_HEIGHT = 174,
  MXF_LTAG_DISPLAY_WIDTH = 175,
  MXF_LTAG_DISPLAY_X_OFFSET = 176,
  MXF_LTAG_DISPLAY_Y_OFFSET = 177,
  MXF_LTAG_DISPLAY_F2_OFFSET = 178,
  MXF_LTAG_ASPECT_RATIO = 179,
  MXF_LTAG_VIDEO_LINE_MAP = 180,
  MXF_LTAG_CAPTURE_GAMMA = 181,
  MXF_LTAG_IMAGE_ALIGNMENT_OFFSET = 182,
  MXF_LTAG_IMAGE_START_OFFSET = 183,
  MXF_LTAG_IMAGE_END_OFFSET = 184,
  MXF_LTAG_FIELD_DOMINANCE = 185,
  MXF_LTAG_PICTURE_ESSENCE_CODING = 186,
  MXF_LTAG_COMPONENT_DEPTH = 187,
  MXF_LTAG_HORIZONTAL_SUB_SAMPLING = 188,
  MXF_LTAG_VERTICAL_SUB_SAMPLING = 189,
  MXF_LTAG_COLOR_SITING = 190,
  MXF_LTAG_REVERSED_BYTE_ORDER = 191,
  MXF_LTAG_PADDING_BITS = 192,
  MXF_LTAG_BLACK_REF_LEVEL = 193,
  MXF_LTAG_WHITE_REF_LEVEL = 194,
  MXF_LTAG_COLOR_RANGE = 195,
  MXF_LTAG_AUDIO_SAMPLING_RATE = 196,
  MXF_LTAG_LOCKED_UNLOCKED = 197,
  MXF_LTAG_AUDIO_REF_LEVEL = 198,
  MXF_LTAG_CHANNEL_COUNT = 199,
  MXF_LTAG_QUANTIZATION_BITS = 200,
  MXF_LTAG_SUB_DESCRIPTOR_UID = 201,
  MXF_LTAG_BLOCK_ALIGN = 202,
  MXF_LTAG_AVERAGE_BPS = 203,
  MXF_LTAG_CHANNEL_STATUS_MODE = 204,
  MXF_LTAG_CHANNEL_STATUS_DATA = 205,
  MXF_LTAG_SOUND_ESSENCE_COMPRESSION = 206,
  MXF_LTAG_TAG_3D0D = 207,
  MXF_LTAG_TAG_0101 = 208,
  MXF_LTAG_TAG_0102 = 209,
  MXF_LTAG_DATA_ESSENCE_CODING = 210,
  MXF_LTAG_SINGLE_SEQUENCE = 211,
  MXF_LTAG_CONSTANT_B_FRAME = 212,
  MXF_LTAG_CODED_CONTENT_TYPE = 213,
  MXF_LTAG_LOW_DELAY = 214,
  MXF_LTAG_CLOSED_GOP = 215,
  MXF_LTAG_IDENTICAL_GOP = 216,
  MXF_LTAG_MAX_GOP = 217,
  MXF_LTAG_B_PICTURE_COUNT = 218,
  MXF_LTAG_BIT_RATE = 219,
  MXF_LTAG_PROFILE_AND_LEVEL = 220,
  MXF_LTAG_DEC_SPECIFIC_INFO = 221,
  MXF_LTAG_PACKAGE_NAME = 222,
  MXF_LTAG_PRODUCT_VERSION = 223,
  MXF_LTAG_APP_PLATFORM = 224,
  MXF_LTAG_SDK_MOD_VERSION = 225,
  MXF_LTAG_XML_TEXT_DATA = 226,
  MXF_LTAG_END = 227
};

// One row of mxf_setkey_collect. local_set is 1 for sets whose value is a list of local-tag
// properties (the ones the instance-UID tree reads), 0 for the others.
typedef struct {
  MxfSetKeyType type;
  uint8_t key[16];
  int32_t local_set;
} MxfSetKeyCollect;

typedef struct {
  MxfLTagType id;
  uint8_t tag[2];  // high byte first
} MxfLocalTagCollect;

typedef struct {
  MxfLTagType id;
  uint8_t label[16];
} MxfPrimerCollect;

// Key table, ended by the MXF_SK_END row. Some kinds have several rows (partition pack states, one
// row per track-level kind, repeated rows with flag 0 behind the first ones); lookups take the first
// matching row, so a repeated row changes nothing.
extern const MxfSetKeyCollect mxf_setkey_collect[];
extern const int32_t mxf_setkey_collect_count;  // 111 rows, the end row included

// Local tags of the ids 117 to 225 (226 has none), ended by MXF_LTAG_END.
extern const MxfLocalTagCollect mxf_localtag_collect[];
extern const int32_t mxf_localtag_collect_count;  // 110 rows, the end row included

// Labels of the ids 117 to 206 and 210 to 221, ended by MXF_LTAG_END.
extern const MxfPrimerCollect mxf_primer_collect[];
extern const int32_t mxf_primer_collect_count;  // 103 rows, the end row included

// Primer lists of the created header partitions, in pack order, each ended by MXF_LTAG_END.
extern const MxfLTagType mxf_qdt_pct_primer_data[];  // 72 tags
extern const MxfLTagType mxf_dv_pct_primer_data[];   // 74 tags
extern const MxfLTagType mxf_hd_pct_primer_data[];   // 82 tags
extern const MxfLTagType mxf_snd_primer_data[];      // 50 tags
extern const MxfLTagType mxf_prx_primer_data[];      // 63 tags
extern const MxfLTagType mxf_avc_pct_primer_data[];  // 72 tags

// DataDefinition labels of the components, indexed by MxfDataDefKind.
typedef int32_t MxfDataDefKind;
enum {
  MXF_DATADEF_TIMECODE = 0,
  MXF_DATADEF_PICTURE = 1,
  MXF_DATADEF_SOUND = 2,
  MXF_DATADEF_DATA = 3,
  MXF_DATADEF_COUNT = 4
};
extern const uint8_t mxf_data_definition[MXF_DATADEF_COUNT][16];

// First key row of a kind; null when the search meets the end row first (MXF_SK_END itself
// included: it has no key of its own).
const MxfSetKeyCollect *mxfVocabSetKeyByType(MxfSetKeyType type);
// First key row whose key equals key in bytes 0-6 and 8-15 (byte 7, the registry version, is
// ignored); null for a null key or when no row before the end row matches. A zero key finds the
// MXF_SK_NONE row.
const MxfSetKeyCollect *mxfVocabSetKeyByKey(const uint8_t key[16]);
// Local tag of a property id as a number (0x3C0A); -1 when the id has no tag row.
int32_t mxfVocabLocalTag(MxfLTagType id);
// Property id of a local tag; -1 when no row carries the tag.
MxfLTagType mxfVocabIdOfLocalTag(uint16_t tag);
// Label of a property id; null when the id has no label row.
const uint8_t *mxfVocabPrimerLabel(MxfLTagType id);
// Number of ids of a list ended by MXF_LTAG_END (the end not counted); -1 for a null list.
int32_t mxfVocabListLength(const MxfLTagType *list);

#ifdef __cplusplus
}
#endif
