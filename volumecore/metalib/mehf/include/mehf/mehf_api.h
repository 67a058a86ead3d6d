// Header and footer engine: the caller-owned block, its modes and result codes, and the entry
// points. The engine allocates nothing; every byte area belongs to the caller.
#pragma once

#include <stdint.h>
#include <time.h>

#include "mehf/mehf_uuid.h"
#include "metalib/meta_enum.h"

#ifdef __cplusplus
extern "C" {
#endif

// A caller-owned byte area (null adrs = no area).
typedef struct _MetaArea {
  uint8_t *adrs;
  int32_t size;
} _MetaArea;

typedef int32_t MehfMode;
enum {
  MEHF_NORMAL = 0,
  MEHF_PUT_CHG = 1,
  MEHF_PUT_UNCHG = 2,
  MEHF_PUT_CHG_TC_PRST = 3,
  MEHF_PUT_CHG_BRK = 4,
  MEHF_PUT_UNCHG_BRK = 5,
  MEHF_PUT_CHG_TC_PRST_BRK = 6,
  MEHF_GET_ALL = 7,
  MEHF_GET_HDR_FC_OPEN = 8,
  MEHF_GET_HDR_FC_END = 9,
  MEHF_GET_FTR_FC_OPEN = 10,
  MEHF_GET_FTR_FC_END = 11,
  MEHF_GET_HDRFTR_FC_OPEN = 12,
  MEHF_GET_HDRFTR_FC_END = 13,
  MEHF_GET_XAUDIO = 14,
  MEHF_PUT_PROXY = 15,
  MEHF_GET_HDRFTR_NODI = 16,
  MEHF_COPY_HDR_FC_OPEN = 17,
  MEHF_COPY_HDR_FC_END = 18,
  MEHF_COPY_FTR_FC_OPEN = 19,
  MEHF_COPY_FTR_FC_END = 20,
  MEHF_MODE_21 = 21,
  MEHF_GET_HDRFTR_AREA = 22
};

enum { MEHF_TC_MODE_OFF = 0, MEHF_TC_MODE_ON = 1 };
enum { MXF_NDF = 0, MXF_DF = 1 };
enum { MXF_GOP_OPEN = 0, MXF_GOP_CLOSE = 1 };

// Result of every engine call: 0 success, -40001 to -40100 warnings, below -40100 errors.
typedef int32_t _MehfHdrInResult;
enum {
  MEHF_HI_OK = 0,
  MEHF_HI_WARN_KLV_NOV = -40001,
  MEHF_HI_WARN_KLV_UNK = -40002,
  MEHF_HI_WARN_HPS_PM = -40011,
  MEHF_HI_WARN_PS_IDSIZE = -40021,
  MEHF_HI_WARN_TSS_DUR = -40022,
  MEHF_HI_WARN_TCS_TCSIZ = -40023,
  MEHF_HI_WARN_PEDS_ITEM = -40024,
  MEHF_HI_WARN_GSEDS_ITEM = -40025,
  MEHF_HI_WARN_ASEDS_ITEM = -40026,
  MEHF_HI_WARN_ITEM_LACK = -40027,
  MEHF_HI_WARN_LTAG_LACK = -40028,
  MEHF_HI_WARN_FPP_PM = -40029,
  MEHF_HI_WARN_FPP_ECNONE = -40030,
  MEHF_HI_WARN_FPP_ECHPP = -40031,
  MEHF_HI_WARN_MPUMID = -40032,
  MEHF_HI_WARN_PTS_ORIGIN = -40033,
  MEHF_HI_WARN_VCODEC = -40034,
  MEHF_HI_WARN_FPS = -40035,
  MEHF_HI_WARN_ASRATIO = -40036,
  MEHF_HI_WARN_AQBITS = -40037,
  MEHF_HI_WARN_AUDIOCH = -40038,
  MEHF_HI_WARN_RTTYPE = -40039,
  MEHF_HI_WARN_XMLNUM = -40040,
  MEHF_HI_WARN_NRT = -40041,
  MEHF_HI_WARN_ACODEC = -40042,
  MEHF_HI_WARN_TSS_FPDUR = -40043,
  MEHF_HI_WARN_HPS_KAG = -40044,
  MEHF_HI_WARN_OTHER = -40100,
  MEHF_HI_ERR_KLV_STRUCT = -40101,
  MEHF_HI_ERR_KLV_ITEM = -40102,
  MEHF_HI_ERR_HPS_UL = -40111,
  MEHF_HI_ERR_HPS_VER = -40112,
  MEHF_HI_ERR_HPS_KAG = -40113,
  MEHF_HI_ERR_HPS_HDRSIZE = -40114,
  MEHF_HI_ERR_HPS_IDXSIZE = -40115,
  MEHF_HI_ERR_HPS_OP = -40116,
  MEHF_HI_ERR_HPS_EC = -40117,
  MEHF_HI_ERR_PP_UL = -40121,
  MEHF_HI_ERR_PS_VER = -40122,
  MEHF_HI_ERR_PS_OP = -40123,
  MEHF_HI_ERR_PS_EC = -40124,
  MEHF_HI_ERR_SOUND_NUM = -40125,
  MEHF_HI_ERR_FPUMID = -40126,
  MEHF_HI_ERR_MPUMID = -40127,
  MEHF_HI_ERR_IDX_EUSIZE = -40128,
  MEHF_HI_ERR_IDX_UL = -40129,
  MEHF_HI_ERR_IDX_KLV_S = -40130,
  MEHF_HI_ERR_PP_ITEM = -40131,
  MEHF_HI_ERR_MEDS_ITEM = -40132,
  MEHF_HI_ERR_OTHER = -40200,
  MEHF_HI_PAR = -40203,
  MEHF_HI_ERR_FPP_UL = -40204,
  MEHF_HI_ERR_FPP_HDRSIZE = -40205,
  MEHF_HI_ERR_FPP_IDXSIZE = -40206,
  MEHF_HI_OTHER = -40300
};

#define MEHF_UMID_SIZE 32
#define MEHF_AUDIO_MAX 8
#define MEHF_FP_UMID_COUNT 10
#define MEHF_PARTITION_SIZE 65536
#define MEHF_INSTANCE_UID_COUNT 88

// Parameters of the creation module, filled from the block's common fields.
typedef struct _MxfCrtModParam {
  struct tm gm_time;
  int32_t mehf_mode;
  int32_t tc_mode;
  int32_t port;
  uint8_t umid[MEHF_UMID_SIZE];
  int32_t fps;
  int32_t tc12m_count;
  int64_t tc12m_start_tc;
  int64_t tc12m_duration;
  int32_t tc12m_df_flag;
  int64_t duration;
  int64_t begin_offset_frame;
  int32_t end_offset_frame;
  uint8_t creation_date[8];
  uint8_t modified_date[8];
  uint8_t video_umid[MEHF_UMID_SIZE];
  _MetaArea video_area;
  int32_t video_codec;
  int32_t video_gop_type;
  int32_t video_aspect_ratio;
  int64_t video_body_length;
  int32_t audio_count;
  uint8_t audio_umid[MEHF_AUDIO_MAX][MEHF_UMID_SIZE];
  _MetaArea audio_area[MEHF_AUDIO_MAX];
  int32_t audio_codec[MEHF_AUDIO_MAX];
  int64_t audio_body_value_length[MEHF_AUDIO_MAX];
  uint8_t proxy_umid[MEHF_UMID_SIZE];
  _MetaArea proxy_area;
  int32_t proxy_aspect_ratio;
  int64_t proxy_body_length;
  int32_t proxy_fps;
  int32_t proxy_tc12m_count;
  int64_t proxy_tc12m_start_tc;
  int64_t proxy_tc12m_duration;
  int32_t proxy_tc12m_df_flag;
  int64_t proxy_duration;
  int64_t proxy_begin_offset_frame;
  int32_t proxy_end_offset_frame;
  uint8_t proxy_creation_date[8];
  uint8_t proxy_modified_date[8];
  _MetaRMetaKind rt_type;
  _MetaArea rt_area;
  int64_t rt_body_length;
  _MetaArea gmeta_region_area;
  _MetaArea gmeta_nrt_klv_area;
  _MetaArea gmeta_area;
  uint8_t fp_umid[MEHF_FP_UMID_COUNT][MEHF_UMID_SIZE];
  uint8_t preface_instance_uid[16];
  int32_t open_flag;  // 2 open header (proxy live stream), 1 other headers, 0 footers
} _MxfCrtModParam;

// Bytes written into each caller area by one creation call.
typedef struct _MxfCrtModResult {
  _MetaArea video_area;
  _MetaArea audio_area[MEHF_AUDIO_MAX];
  _MetaArea proxy_area;
  _MetaArea rt_area;
  _MetaArea gmeta_area;
} _MxfCrtModResult;

typedef struct _MxfCrtModInfo {
  _MxfCrtModParam param;
  _MxfCrtModResult result;
  int32_t result_api;
  int32_t seq_id;
  int32_t mxf_type;
  int32_t curr_audio_no;
  int32_t curr_track_no;
  int32_t curr_snd_track_no;
  int32_t curr_se_track_no;
  // Work area of one creation call.
  uint8_t instance_uid_table[MEHF_INSTANCE_UID_COUNT][16];
  int32_t instance_uid_next;
  // Reference tree of the kept general metadata.
  MxfSetUidTreeTbl setuid_tree[MXF_UIDTREE_MAX_NODES];
  int32_t setuid_tree_count;
  int32_t setuid_tree_max;
  MxfSetUidLinkTbl setuid_link[MXF_UIDTREE_MAX_LINKS];
  int32_t setuid_link_count;
  int32_t setuid_link_max;
  MxfLinkRefTagTbl ref_tags[MXF_UIDTREE_MAX_REF_TAGS];
  int32_t ref_tag_count;
  MxfLinkRefTagTbl ins_tags[MXF_UIDTREE_MAX_INS_TAGS];
  int32_t ins_tag_count;
  MxfLTagPrimerCollection dyn_tags[MXF_UIDTREE_MAX_DYN_TAGS];
  uint32_t dyn_tag_count;
  MxfSolTreeParam tree_param;  // holds the traversal stack
  int32_t tree_status;
} _MxfCrtModInfo;

// Parameters of an import call (the layout of an import record's param).
typedef struct MxfImpModParam {
  struct tm gm_time;
  int32_t mehf_mode;
  _MetaArea hd_ft_area;
  _MetaArea gmeta_area;
  uint8_t new_umid[MEHF_UMID_SIZE];
} MxfImpModParam;

// Values of a clip that the footer and general metadata imports compare against.
typedef struct MehfClipInfo {
  MehfMode mehf_mode;
  uint8_t umid[MEHF_UMID_SIZE];
  int64_t duration;
  int64_t begin_offset_frame;
  _MetaFps fps;
  _MetaVideoCodec video_codec;
  _MetaAspectRatio video_aspect_ratio;
  int32_t audio_count;
  _MetaAudioCodec audio_codec[MEHF_AUDIO_MAX];
  int32_t audio_quantization_bits[MEHF_AUDIO_MAX];
  _MetaRMetaKind rt_type;
} MehfClipInfo;

// Results of a partition pack.
typedef struct MxfImpModResultHp {
  int32_t video_codec;
  int32_t fps;
  uint64_t footer_partition;
  uint32_t header_byte_count;
  uint32_t index_byte_count;
  uint32_t body_start_position;
  int32_t run_in;           // offset of the pack's key in the parsed bytes
  int32_t single_aes_clip;  // 2 = a sound-only AES3 clip-wrapped file, 1 otherwise
  uint64_t kag_size;
  int32_t anc_ditem_valid;
} MxfImpModResultHp;

// Results of the header metadata.
typedef struct MxfImpModResult {
  uint8_t umid[MEHF_UMID_SIZE];
  int32_t fps;
  int32_t video_codec;
  int32_t video_aspect_ratio;
  int32_t audio_quantization_bits[MEHF_AUDIO_MAX];
  int32_t audio_essence_descriptor_count;
  int32_t edit_unit_byte_count;
  int64_t duration;
  int64_t begin_offset_frame;
  _MetaArea gmeta_region_area;
  _MetaArea gmeta_nrt_klv_area;
  int32_t xml_count;
  uint8_t *xml_adrs[3];
  int32_t single_aes_clip;
  uint8_t single_umid[MEHF_UMID_SIZE];
  int32_t audio_sampling_rate[MEHF_AUDIO_MAX];
  int32_t audio_type[MEHF_AUDIO_MAX];
  int32_t audio_channel_cnt[MEHF_AUDIO_MAX];
  int32_t audio_lockedunlocked[MEHF_AUDIO_MAX];
  int32_t audio_total_ch;
  uint8_t drop_frame;
  uint8_t start_timecode[8];
  int32_t anc_ditem_valid;
  uint8_t material_package_creation_date[8];
  uint8_t material_package_modified_date[8];
  int32_t proxy_fps;
  int64_t proxy_duration;
  int64_t proxy_begin_offset_frame;
} MxfImpModResult;

// A kept property in its file form: local tag, big-endian length (the property's size), value
// (its first MXF_IMP_ITEM_VALUE_MAX bytes).
#define MXF_IMP_ITEM_VALUE_MAX 32
typedef struct MxfImpItem {
  int32_t valid;
  uint8_t item[4 + MXF_IMP_ITEM_VALUE_MAX];
} MxfImpItem;

// Slots of the picture descriptor image.
enum {
  MXF_IMP_PD_INSTANCE_UID, MXF_IMP_PD_LINKED_TRACK_ID, MXF_IMP_PD_SAMPLE_RATE, MXF_IMP_PD_ESSENCE_CONTAINER,
  MXF_IMP_PD_SIGNAL_STANDARD, MXF_IMP_PD_FRAME_LAYOUT, MXF_IMP_PD_STORED_WIDTH, MXF_IMP_PD_STORED_HEIGHT,
  MXF_IMP_PD_STORED_F2_OFFSET, MXF_IMP_PD_SAMPLED_WIDTH, MXF_IMP_PD_SAMPLED_HEIGHT, MXF_IMP_PD_SAMPLED_X_OFFSET,
  MXF_IMP_PD_SAMPLED_Y_OFFSET, MXF_IMP_PD_DISPLAY_HEIGHT, MXF_IMP_PD_DISPLAY_WIDTH, MXF_IMP_PD_DISPLAY_X_OFFSET,
  MXF_IMP_PD_DISPLAY_Y_OFFSET, MXF_IMP_PD_DISPLAY_F2_OFFSET, MXF_IMP_PD_ASPECT_RATIO, MXF_IMP_PD_VIDEO_LINE_MAP,
  MXF_IMP_PD_CAPTURE_GAMMA, MXF_IMP_PD_IMAGE_ALIGNMENT_OFFSET, MXF_IMP_PD_IMAGE_START_OFFSET,
  MXF_IMP_PD_IMAGE_END_OFFSET, MXF_IMP_PD_FIELD_DOMINANCE, MXF_IMP_PD_PICTURE_ESSENCE_CODING,
  MXF_IMP_PD_COMPONENT_DEPTH, MXF_IMP_PD_HORIZONTAL_SUBSAMPLING, MXF_IMP_PD_VERTICAL_SUBSAMPLING,
  MXF_IMP_PD_COLOR_SITING, MXF_IMP_PD_REVERSED_BYTE_ORDER, MXF_IMP_PD_PADDING_BITS, MXF_IMP_PD_BLACK_REF_LEVEL,
  MXF_IMP_PD_WHITE_REF_LEVEL, MXF_IMP_PD_COLOR_RANGE, MXF_IMP_PD_SINGLE_SEQUENCE, MXF_IMP_PD_CONSTANT_B_FRAMES,
  MXF_IMP_PD_CODED_CONTENT_TYPE, MXF_IMP_PD_LOW_DELAY, MXF_IMP_PD_CLOSED_GOP, MXF_IMP_PD_IDENTICAL_GOP,
  MXF_IMP_PD_MAX_GOP, MXF_IMP_PD_B_PICTURE_COUNT, MXF_IMP_PD_BIT_RATE, MXF_IMP_PD_PROFILE_AND_LEVEL,
  MXF_IMP_PD_DEC_SPECIFIC_INFO, MXF_IMP_PD_COUNT
};

// Slots of a sound descriptor image (AES3 or generic).
enum {
  MXF_IMP_SD_INSTANCE_UID, MXF_IMP_SD_LINKED_TRACK_ID, MXF_IMP_SD_SAMPLE_RATE, MXF_IMP_SD_ESSENCE_CONTAINER,
  MXF_IMP_SD_AUDIO_SAMPLING_RATE, MXF_IMP_SD_LOCKED, MXF_IMP_SD_AUDIO_REF_LEVEL, MXF_IMP_SD_CHANNEL_COUNT,
  MXF_IMP_SD_QUANTIZATION_BITS, MXF_IMP_SD_BLOCK_ALIGN, MXF_IMP_SD_AVG_BPS, MXF_IMP_SD_CHANNEL_STATUS_MODE,
  MXF_IMP_SD_FIXED_CHANNEL_STATUS_DATA, MXF_IMP_SD_SOUND_ESSENCE_COMPRESSION, MXF_IMP_SD_COUNT
};

#define MXF_IMP_EC_MAX 12

// Bytes and flags of a partition pack.
typedef struct MxfImpPartitionState {
  int32_t status;  // 1 open incomplete, 2 closed incomplete, 3 open complete, 4 closed complete
  uint8_t major_version[2];
  uint8_t minor_version[2];
  uint8_t operational_pattern[16];
  uint8_t essence_containers[8 + MXF_IMP_EC_MAX * 16];
  int32_t pack_fill_length;
  const uint8_t *index_byte_count_adrs;
  int32_t index_byte_count_set_type;
} MxfImpPartitionState;

// Properties kept from the sets, each once (its first occurrence) unless said otherwise.
typedef struct MxfImpKept {
  MxfImpItem preface_last_modified_date;
  MxfImpItem company_name;
  MxfImpItem product_name;
  MxfImpItem version_string;
  MxfImpItem product_uid;
  MxfImpItem identification_modification_date;
  MxfImpItem mp_package_uid;
  uint8_t *mp_package_uid_adrs;  // the material package PackageUID value in the parsed bytes
  MxfImpItem mp_creation_date;
  MxfImpItem mp_modified_date;
  MxfImpItem fp_package_uid;
  MxfImpItem fp_creation_date;
  MxfImpItem fp_modified_date;
  MxfImpItem origin;
  MxfImpItem duration;
  MxfImpItem start_timecode;
  MxfImpItem drop_frame;
  MxfImpItem index_sid;
  MxfImpItem body_sid;
  MxfImpItem edit_unit_byte_count;
  MxfImpItem picture[MXF_IMP_PD_COUNT];
  MxfImpItem aes3[MEHF_AUDIO_MAX][MXF_IMP_SD_COUNT];
  MxfImpItem generic_sound[MEHF_AUDIO_MAX][MXF_IMP_SD_COUNT];
  int32_t aes3_count;           // AES3 descriptors read (at most 8)
  int32_t generic_sound_count;  // generic sound descriptors read (at most 8)
  int32_t audio_total_ch;
  int32_t anc_data_descriptor_count;
  // The first generic sound descriptor's ChannelCount and QuantizationBits (big-endian), when present.
  int32_t sound_channel_count_valid;
  uint8_t sound_channel_count[4];
  int32_t sound_quantization_bits_valid;
  uint8_t sound_quantization_bits[4];
  // Bit k set: channel k of the results had an AudioSamplingRate / a FixedChannelStatusData.
  uint32_t sampling_rate_kept;
  uint32_t channel_status_kept;
} MxfImpKept;

// One import record (header, footer or general metadata).
typedef struct MxfImpModData {
  int32_t seq_id;
  MxfImpModParam param;
  MehfClipInfo clip_hm;
  MehfClipInfo clip_gm;
  MxfImpModResultHp result_hp;
  MxfImpModResult result_hm;
  int32_t result_api;
  int32_t prev_result_api;
  MxfImpPartitionState partition;
  int32_t preface_instance_uid_flag;  // 1 when preface_instance_uid holds the imported Preface's UID
  uint8_t preface_instance_uid[16];
  MxfImpKept kept;
} MxfImpModData;

#define MXF_IMP_LTAG_COUNT 122  // ids 102 to 226 without 207 to 209
#define MXF_IMP_JUDGE_ROWS 38

// Work area shared by the parses of one module.
typedef struct MxfImpModWork {
  int32_t parse_mode;  // 1 header pack, 2 header metadata, 3 footer pack, 4 footer metadata, 5 general
  int32_t last_set_type;
  int32_t visit_seq;
  int32_t pattern_pending;
  int32_t containers_pending;
  MxfSetUidTreeTbl setuid_tree[MXF_UIDTREE_MAX_NODES];
  int32_t setuid_tree_count;
  MxfSetUidLinkTbl setuid_link[MXF_UIDTREE_MAX_LINKS];
  int32_t setuid_link_count;
  MxfLinkRefTagTbl ref_tags[MXF_UIDTREE_MAX_REF_TAGS];
  int32_t ref_tag_count;
  MxfLinkRefTagTbl ins_tags[MXF_UIDTREE_MAX_INS_TAGS];
  int32_t ins_tag_count;
  MxfLTagPrimerCollection dyn_tags[MXF_UIDTREE_MAX_DYN_TAGS];
  uint32_t dyn_tag_count;
  MxfSolTreeParam tree_param;  // holds the traversal stack
  uint8_t local_tags[MXF_IMP_LTAG_COUNT][2];
  int32_t set_count[MXF_SK_END + 1];
  int32_t fill_count[3];
  int32_t package_kind;
  int32_t data_kind;
  int32_t current_node;
  int32_t mp_track_count;
  int32_t mp_sequence_count[6];
  int32_t mp_component_count[6];
  int32_t edit_rate_index;
  int32_t frame_layout;
  int32_t stored_width_class;
  int32_t picture_coding_class;
  int32_t bit_rate_class;
  int32_t judge_count[MXF_IMP_JUDGE_ROWS];
  int32_t judge_variant;
  int32_t judge_long_preface;
  int32_t save_gmeta_flag;
  int32_t save_gmeta_flag_ber;
  int32_t save_gmeta_flag_val;
  int32_t save_gmeta_flag_over_set;
  int32_t save_gmeta_flag_unknown;
  int32_t save_gmeta_flag_xml;
  int32_t save_gmeta_flag_umid;
  int32_t save_gmeta_flag_item_len;
} MxfImpModWork;

typedef struct _MxfImpModInfo {
  MxfImpModData data[3];
  int32_t data_last_index;
  MxfImpModWork work;
  MxfImpModParam param;        // of the current call, filled by the facade
  int32_t umid_mode;           // UMID mode of the current call
  MxfImpModResultHp result_hp;  // of the record just parsed
  MxfImpModResult result_hm;    // of the record just parsed
  int32_t result_api;
  int32_t prev_result_api;
} _MxfImpModInfo;

typedef struct MxfExpModParam {
  struct tm gm_time;
  int32_t mehf_mode;
  uint8_t umid[MEHF_UMID_SIZE];
  int32_t fps;
  int64_t duration;
  int64_t begin_offset_frame;
  _MetaArea video_area;
  int32_t video_codec;
  int32_t audio_count;
  _MetaArea audio_area[MEHF_AUDIO_MAX];
  int32_t audio_codec[MEHF_AUDIO_MAX];
  int32_t mxf_di_out;
  int32_t mxf_klv_out;
  int32_t mxf_partial_out;
  int32_t rt_type;
  int32_t site_offset_frame;
  int64_t tc12m_start_tc;
  int64_t tc12m_duration;
  int32_t tc12m_df_flag;
  _MetaArea nrt_area;
  int64_t interleave_body_length;
  _MetaArea interleave_hd_area;
  _MetaArea interleave_ft_area;
  _MetaArea interleave_bp_it_area;
  int32_t gmeta_size;
  _MetaArea uuid_list_area;
  uint8_t preface_instance_uid[16];
  uint32_t align_size;
} MxfExpModParam;

#define MXF_EXP_UID_COUNT 176
#define MXF_EXP_USED_TAG_MAX 400

// Reference tree of one source header read by the export.
typedef struct MxfExpSrcTree {
  uint8_t *region;  // the source's header metadata (primer first)
  int32_t region_size;
  MxfSetUidTreeTbl nodes[MXF_UIDTREE_MAX_NODES];
  int32_t node_count;
  MxfSetUidLinkTbl links[MXF_UIDTREE_MAX_LINKS];
  int32_t link_count;
  MxfLinkRefTagTbl ref_tags[MXF_UIDTREE_MAX_REF_TAGS];
  int32_t ref_tag_count;
  MxfLinkRefTagTbl ins_tags[MXF_UIDTREE_MAX_INS_TAGS];
  int32_t ins_tag_count;
  MxfLTagPrimerCollection dyn_tags[MXF_UIDTREE_MAX_DYN_TAGS];
  uint32_t dyn_tag_count;
  MxfSolTreeParam tree_param;
  int32_t status;
} MxfExpSrcTree;

// Work area of one export call.
typedef struct MxfExpModWork {
  int32_t first_audio_bits;  // bits per sample of the first sound channel
  uint8_t uid_table[MXF_EXP_UID_COUNT][16];
  uint8_t export_time[8];
  uint8_t fp_umid[MEHF_UMID_SIZE];  // file package UMID of the export
  int32_t used_tag_count;
  uint16_t used_tags[MXF_EXP_USED_TAG_MAX];
  int32_t used_ids[MXF_EXP_USED_TAG_MAX];
  int32_t missing_item_count;
  int32_t missing_value_bytes;
  int32_t missing_logged;
  int32_t header_size;        // bytes of the exported header partition
  int32_t header_byte_count;  // HeaderByteCount of the exported header
  uint16_t exp_tag_table[MXF_LTAG_END];
  MxfExpSrcTree video_tree;
  MxfExpSrcTree audio_tree;
} MxfExpModWork;

typedef struct _MxfExpModInfo {
  int32_t seq_id;
  MxfExpModParam param;
  struct {
    _MetaArea interleave_hd_area;
    _MetaArea interleave_ft_area;
    _MetaArea interleave_bp_it_area;
  } result;
  int32_t result_api;
  MxfExpModWork work;
} _MxfExpModInfo;

// The engine's block: common fields, saved header record, state words, module union, derived UMIDs.
typedef struct _MehfInfo {
  struct tm gm_time;
  MehfMode mehf_mode;
  int32_t tc_mode;
  int32_t port;
  uint8_t umid[MEHF_UMID_SIZE];
  uint8_t new_umid[MEHF_UMID_SIZE];
  _MetaFps fps;
  int32_t tc12m_count;
  int64_t tc12m_start_tc;
  int64_t tc12m_duration;
  int32_t tc12m_df_flag;
  int64_t duration;
  int64_t begin_offset_frame;
  int32_t end_offset_frame;
  uint8_t creation_date[8];
  uint8_t modified_date[8];
  uint8_t video_umid[MEHF_UMID_SIZE];
  _MetaArea video_area;
  _MetaVideoCodec video_codec;
  int32_t video_gop_type;
  _MetaAspectRatio video_aspect_ratio;
  int64_t video_body_length;
  int32_t audio_count;
  uint8_t audio_umid[MEHF_AUDIO_MAX][MEHF_UMID_SIZE];
  _MetaArea audio_area[MEHF_AUDIO_MAX];
  _MetaAudioCodec audio_codec[MEHF_AUDIO_MAX];
  int64_t audio_body_value_length[MEHF_AUDIO_MAX];
  uint8_t proxy_umid[MEHF_UMID_SIZE];
  _MetaArea proxy_area;
  _MetaAspectRatio proxy_aspect_ratio;
  int64_t proxy_body_length;
  _MetaFps proxy_fps;
  int32_t proxy_tc12m_count;
  int64_t proxy_tc12m_start_tc;
  int64_t proxy_tc12m_duration;
  int32_t proxy_tc12m_df_flag;
  int64_t proxy_duration;
  int64_t proxy_begin_offset_frame;
  int32_t proxy_end_offset_frame;
  uint8_t proxy_creation_date[8];
  uint8_t proxy_modified_date[8];
  _MetaArea rt_area;
  int64_t rt_body_length;
  _MetaArea gmeta_region_area;
  _MetaArea gmeta_nrt_klv_area;
  _MetaArea gmeta_area;
  int32_t mxf_di_out;
  int32_t mxf_klv_out;
  int32_t mxf_partial_out;
  _MetaRMetaKind rt_type;
  int32_t site_offset_frame;
  _MetaArea nrt_area;
  int64_t interleave_body_length;
  _MetaArea interleave_hd_area;
  _MetaArea interleave_ft_area;
  _MetaArea interleave_bp_it_area;
  int32_t gmeta_size;
  _MetaArea hd_ft_area;
  uint64_t footer_partition;
  uint32_t header_byte_count;
  uint32_t index_byte_count;
  uint32_t body_start_position;
  int32_t audio_quantization_bits[MEHF_AUDIO_MAX];
  int32_t audio_essence_descriptor_count;
  int32_t edit_unit_byte_count;
  int32_t xml_count;
  uint8_t *xml_adrs[3];
  uint8_t drop_frame;
  uint8_t start_timecode[8];
  int32_t anc_ditem_valid;
  int32_t run_in;
  uint64_t kag_size;
  int32_t single_aes_clip;
  uint8_t single_umid[MEHF_UMID_SIZE];
  int32_t audio_sampling_rate[MEHF_AUDIO_MAX];
  int32_t audio_type[MEHF_AUDIO_MAX];
  int32_t audio_channel_cnt[MEHF_AUDIO_MAX];
  int32_t audio_lockedunlocked[MEHF_AUDIO_MAX];
  int32_t audio_total_ch;
  _MetaArea uuid_list_area;
  uint8_t preface_instance_uid[16];
  // Saved header record.
  int32_t hdr_data_valid;
  MxfImpModData hdr_data;
  // State words.
  uint32_t align_size;
  int32_t umid_mode;
  int32_t last_result;
  int32_t saved_mode;
  int32_t saved_audio_count;
  union {
    struct {
      _MxfCrtModInfo mxf_crt_mod;
      _MxfImpModInfo mxf_imp_mod;
    } strmod;
    _MxfExpModInfo mxf_exp_mod;
  } unimod;
  uint8_t fp_umid[MEHF_FP_UMID_COUNT][MEHF_UMID_SIZE];
  uint8_t hp_fp_umid[MEHF_UMID_SIZE];
  uint8_t hp_mp_umid[MEHF_UMID_SIZE];
} _MehfInfo;

// Size record of the size queries: picture, sound channels 1 to 8, proxy, real-time metadata.
enum { MEHF_SIZE_VIDEO = 0, MEHF_SIZE_AUDIO = 1, MEHF_SIZE_PROXY = 9, MEHF_SIZE_RT = 10,
       MEHF_SIZE_COUNT = 11 };
typedef struct _MehfSizeInfo {
  _MetaArea area[MEHF_SIZE_COUNT];
} _MehfSizeInfo;

// Flag bits of the size queries.
#define MEHF_SIZE_FLAG_AUDIO(n) (0x1u << (n))  // n = 0..7
#define MEHF_SIZE_FLAG_AUDIO_ALL 0x100u
#define MEHF_SIZE_FLAG_VIDEO 0x200u
#define MEHF_SIZE_FLAG_PROXY 0x400u
#define MEHF_SIZE_FLAG_RT 0x800u
#define MEHF_SIZE_FLAG_ALL 0x8000u

// Start-up of the engine: common helpers and modules; always 0.
int32_t mehfAsInit(void);
int32_t mehfAsFinish(void);
int32_t mehfAsCreateHeaderFooterInit(void);
int32_t mehfAsCreateHeaderFooterFinish(void);

// Creation of one file's header or footer partition into the one area of the block that is set.
int32_t mehfAsCreateHeader(int32_t seq_id, _MehfInfo *block);
int32_t mehfAsCreateFooter(int32_t seq_id, _MehfInfo *block);

// Write 65536 into the size of every entry the flags select; 0.
int32_t mehfAsGetHeaderSize(int32_t unused, int32_t flags, _MehfSizeInfo *out);
int32_t mehfAsGetFooterSize(int32_t unused, int32_t flags, _MehfSizeInfo *out);

// ---- export and size facades ----
struct _MxfHFSizeParam;
int32_t mehfAsExportHeaderFooterInit(void);
int32_t mehfAsExportHeaderFooterFinish(void);
// Exports the interleaved file's header, body-partition index and footer by mode; each interleave
// area of the block is rewritten in place with the bytes written.
int32_t mehfAsExportHeaderFooter(int32_t seq_id, _MehfInfo *block);
int32_t mehfAsExportHeaderFooterConvertParamData(_MehfInfo *block);
int32_t mehfAsGetHdrDataSizeCalc(int32_t nrt_size, int32_t gmeta_size, int32_t video_codec, int32_t audio_count,
                                 int32_t rt_type, int32_t mxf_di_out, int32_t mxf_klv_out);
int32_t mehfAsGetFtrDataSizeCalc(int32_t nrt_size, int32_t gmeta_size, int32_t video_codec, int32_t audio_count,
                                 int32_t rt_type, int32_t mxf_di_out, int32_t mxf_klv_out, int32_t mehf_mode);
// out: data-item kind, header size, footer size, ANC size of the data item. 0, or -2 (split
// refused), -3 (header size refused), -4 (footer size refused) with sizes -1.
int32_t mehfAsGetHdrFppHmDiSize(const struct _MxfHFSizeParam *param, int32_t mode, int32_t out[4]);

// ---- Import facades ----
int32_t mehfAsImportHeaderFooterInit(void);
int32_t mehfAsImportHeaderFooterFinish(void);
// Parse the partition pack or the metadata given in hd_ft_area (gmeta_area for general metadata)
// and copy the judged results into the common fields; each returns and stores last_result. The
// header metadata facade adds the recordability judgement (-40902 to -40912).
int32_t mehfAsImportParseHpp(int32_t seq_id, _MehfInfo *block);
int32_t mehfAsImportParseFpp(int32_t seq_id, _MehfInfo *block);
int32_t mehfAsImportParseHdrMtdIdx(int32_t seq_id, _MehfInfo *block);
int32_t mehfAsImportParseFtrMtdIdx(int32_t seq_id, _MehfInfo *block, MehfClipInfo clip);
// general metadata: in mode 21 the material package PackageUID in gmeta_area is overwritten by clip.umid.
int32_t mehfAsImportParseGenMtd(int32_t seq_id, _MehfInfo *block, MehfClipInfo clip);
int32_t mehfAsImportParseProxyHdrMtdIdx(int32_t seq_id, _MehfInfo *block);
int32_t mehfAsImportParseProxyFtrMtdIdx(int32_t seq_id, _MehfInfo *block, MehfClipInfo clip);
// 0, or -40127 when a header kept under MEHF_PUT_UNCHG carries a live-stream material package UMID.
int32_t mehfAsImportParseCheckHearderHmdPh3(_MxfImpModInfo *imp);

// ---- NRT document inside partitions and finalisation ----
// After the header, footer or general metadata import of the same block: find the non-real-time
// metadata among the record's XML items, decide whether the incoming region is kept and publish
// gmeta_region_area and gmeta_nrt_klv_area; each returns and stores last_result. tag only
// appears in log lines. An item whose length does not decode within the size the import recorded
// is skipped (the footer ends with -40200).
int32_t mehfAsJudgeParseHeaderNrt(int32_t seq_id, int32_t tag, _MehfInfo *block);
int32_t mehfAsJudgeParseFooterNrt(int32_t seq_id, int32_t tag, _MehfInfo *block);
int32_t mehfAsJudgeParseGeneralNrt(int32_t seq_id, int32_t tag, _MehfInfo *block);
int32_t mehfAsCancelGMeta(_MehfInfo *block);
// Settles duration, begin_offset_frame and umid from the imported header and footer and the frames
// recorded (check 2 forces the recorded length); withdraws the kept region when they disagree.
// 0, or the warning of the correction (-40097 .. -40079).
int32_t mehfAsUpdateMdtKlv(int32_t seq_id, _MehfInfo *block, uint64_t frames, int32_t check);
// Check only: compares the imported header and footer (UMIDs under MEHF_PUT_UNCHG, Origin and
// Duration, picture and sound) and withdraws the kept region at the first disagreement, whose
// warning it returns (-40127, -40032 .. -40037, -40043); 0 when they agree or the footer carries
// no metadata. frames only appears in a log line.
int32_t mehfAsUpdateMdtKlvPh3(int32_t seq_id, _MehfInfo *block, uint64_t frames);

#ifdef __cplusplus
}
#endif

// Binary layout of the exported records on LP64 (x86-64): a caller compiled against the record
// lists alone must find every field where the engine writes it. The work areas behind the listed
// fields (creation and export work, import record's partition state and kept items, import work)
// are the engine's own.
#if defined(__cplusplus) && defined(__LP64__)
#include <cstddef>
#define MEHF_LAYOUT(cond) static_assert(cond, #cond)
MEHF_LAYOUT(sizeof(struct tm) == 56 && sizeof(_MetaArea) == 16 && sizeof(_MehfSizeInfo) == 176);
MEHF_LAYOUT(offsetof(_MehfInfo, mehf_mode) == 56 && offsetof(_MehfInfo, new_umid) == 100);
MEHF_LAYOUT(offsetof(_MehfInfo, fps) == 132 && offsetof(_MehfInfo, video_area) == 240);
MEHF_LAYOUT(offsetof(_MehfInfo, audio_area) == 544 && offsetof(_MehfInfo, proxy_area) == 800);
MEHF_LAYOUT(offsetof(_MehfInfo, rt_area) == 904 && offsetof(_MehfInfo, gmeta_area) == 960);
MEHF_LAYOUT(offsetof(_MehfInfo, rt_type) == 988 && offsetof(_MehfInfo, hd_ft_area) == 1080);
MEHF_LAYOUT(offsetof(_MehfInfo, footer_partition) == 1096 && offsetof(_MehfInfo, audio_quantization_bits) == 1116);
MEHF_LAYOUT(offsetof(_MehfInfo, xml_adrs) == 1160 && offsetof(_MehfInfo, drop_frame) == 1184);
MEHF_LAYOUT(offsetof(_MehfInfo, start_timecode) == 1185 && offsetof(_MehfInfo, kag_size) == 1208);
MEHF_LAYOUT(offsetof(_MehfInfo, single_umid) == 1220 && offsetof(_MehfInfo, audio_total_ch) == 1380);
MEHF_LAYOUT(offsetof(_MehfInfo, uuid_list_area) == 1384 && offsetof(_MehfInfo, preface_instance_uid) == 1400);
MEHF_LAYOUT(offsetof(_MehfInfo, hdr_data_valid) == 1416 && offsetof(_MehfInfo, hdr_data) == 1424);
MEHF_LAYOUT(offsetof(_MehfInfo, align_size) == offsetof(_MehfInfo, hdr_data) + sizeof(MxfImpModData));
MEHF_LAYOUT(offsetof(_MehfInfo, saved_audio_count) == offsetof(_MehfInfo, align_size) + 16);
MEHF_LAYOUT(offsetof(_MehfInfo, fp_umid) == offsetof(_MehfInfo, unimod) + sizeof(((_MehfInfo *)0)->unimod));
MEHF_LAYOUT(offsetof(_MehfInfo, hp_mp_umid) == offsetof(_MehfInfo, fp_umid) + 352);
MEHF_LAYOUT(offsetof(_MehfInfo, unimod.strmod.mxf_imp_mod) == offsetof(_MehfInfo, unimod) + sizeof(_MxfCrtModInfo));
MEHF_LAYOUT(offsetof(_MehfInfo, unimod.mxf_exp_mod) == offsetof(_MehfInfo, unimod));
MEHF_LAYOUT(sizeof(_MxfCrtModParam) == 1288 && offsetof(_MxfCrtModParam, rt_type) == 868);
MEHF_LAYOUT(offsetof(_MxfCrtModParam, fp_umid) == 944 && offsetof(_MxfCrtModParam, open_flag) == 1280);
MEHF_LAYOUT(sizeof(_MxfCrtModResult) == 192 && offsetof(_MxfCrtModInfo, result) == 1288);
MEHF_LAYOUT(offsetof(_MxfCrtModInfo, result_api) == 1480 && offsetof(_MxfCrtModInfo, curr_se_track_no) == 1504);
MEHF_LAYOUT(sizeof(MxfExpModParam) == 464 && offsetof(MxfExpModParam, uuid_list_area) == 424);
MEHF_LAYOUT(offsetof(MxfExpModParam, align_size) == 456 && offsetof(_MxfExpModInfo, param) == 8);
MEHF_LAYOUT(offsetof(_MxfExpModInfo, result) == 472 && offsetof(_MxfExpModInfo, result_api) == 520);
MEHF_LAYOUT(sizeof(MxfImpModParam) == 128 && sizeof(MehfClipInfo) == 144 && offsetof(MehfClipInfo, rt_type) == 136);
MEHF_LAYOUT(sizeof(MxfImpModResultHp) == 56 && offsetof(MxfImpModResultHp, kag_size) == 40);
MEHF_LAYOUT(sizeof(MxfImpModResult) == 392 && offsetof(MxfImpModResult, drop_frame) == 336);
MEHF_LAYOUT(offsetof(MxfImpModResult, anc_ditem_valid) == 348 && offsetof(MxfImpModResult, proxy_begin_offset_frame) == 384);
MEHF_LAYOUT(offsetof(MxfImpModData, param) == 8 && offsetof(MxfImpModData, clip_hm) == 136);
MEHF_LAYOUT(offsetof(MxfImpModData, clip_gm) == 280 && offsetof(MxfImpModData, result_hp) == 424);
MEHF_LAYOUT(offsetof(MxfImpModData, result_hm) == 480 && offsetof(MxfImpModData, result_api) == 872);
MEHF_LAYOUT(offsetof(MxfImpModData, prev_result_api) == 876 && offsetof(_MxfImpModInfo, data) == 0);
MEHF_LAYOUT(offsetof(_MxfImpModInfo, umid_mode) == offsetof(_MxfImpModInfo, param) + 128);
MEHF_LAYOUT(offsetof(_MxfImpModInfo, result_hp) == offsetof(_MxfImpModInfo, param) + 136);
MEHF_LAYOUT(offsetof(_MxfImpModInfo, result_hm) == offsetof(_MxfImpModInfo, param) + 192);
MEHF_LAYOUT(offsetof(_MxfImpModInfo, prev_result_api) == offsetof(_MxfImpModInfo, param) + 588);
#undef MEHF_LAYOUT
#endif
