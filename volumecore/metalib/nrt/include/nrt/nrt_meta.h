// The non-real-time metadata record of a clip (M01.XML) and its colour corrections: records,
// limits, and the allocation, release and chain operations of the model.
#pragma once

#include <stdint.h>

#include "metalib/meta_enum.h"
#include "metalib/meta_linkedlist.h"
#include "metalib/meta_nrtsmi.h"
#include "metalib/meta_platform.h"
#include "metalib/meta_time.h"

#ifdef __cplusplus
extern "C" {
#endif

// Versions of the model: 100 x major + minor.
#define NRT_LIB_VERSION 200

// List maxima and text sizes (bytes including the terminator).
#define NRT_VIDEO_REC_PORT_MAX 2
#define NRT_AUDIO_PORT_MAX 8
#define NRT_PACKAGE_MAX 8
#define NRT_GROUP_MAX 128
#define NRT_ITEM_MAX 128
#define NRT_RELATED_TO_MAX 8
#define NRT_UDMETA_MAX 64
#define NRT_EXT_XML_MAX 1
#define NRT_ELEMENT_MAX 32
#define NRT_EM_KIND_NUM 19
#define NRT_EM_INDEX_NUM 30
#define NRT_EM_INDEX_STEP 360
#define NRT_KLV_LEN_VAL_MAX 236
#define NRT_CREATOR_MAX 127
#define NRT_DESC_MAX 2047
#define NRT_GPS_PATH_MAX 31
#define NRT_PIXEL_ASPECT_MAX 31
#define CDL_DESCRIPTION_NUM 8
#define CDL_COLOR_CORRECTION_MAX 8
#define CDL_DESCRIPTION_MAX 255

// Change-table types.
typedef uint32_t _NrtChgTableType;
enum { NRT_CHG_BASIC = 1, NRT_CHG_WHEN = 2, NRT_CHG_WHERE = 3, NRT_CHG_WHO = 4, NRT_CHG_KLV = 5 };

typedef uint32_t _NrtWreWhoType;
enum { NRT_WREWHO_WHO = 1, NRT_WREWHO_WHERE = 2 };

typedef int32_t _NrtTimeStatus;     // 1 increment .. 6 over (NrtTimeStatus2Str)
typedef int32_t _NrtTriggerStatus;  // 1 none, 2 start, 3 over (NrtTriggerStatus2Str)
typedef int32_t _NrtKlvStatus;      // 1 none, 2 start, 3 spot, 4 over (NrtKlvStatus2Str)
typedef int32_t _NrtMStatus;        // 0 and 1 not set, 2 OK, 3 NG, 4 KEEP (NrtMStatus2Str)
typedef int32_t _NrtPdKind;         // NrtPdKind2Str
typedef int32_t _NrtFlip;           // NrtFlip2Str
typedef int32_t _NrtRecModeType;    // _NrtRecModeType2Str
enum {
  NRT_TIME_INCREMENT = 1,
  NRT_TIME_STILL = 2,
  NRT_TIME_END = 3,
  NRT_TIME_INCREASE = 4,
  NRT_TIME_DECREASE = 5,
  NRT_TIME_OVER = 6
};
enum { NRT_TRIGGER_NONE = 1, NRT_TRIGGER_START = 2, NRT_TRIGGER_OVER = 3 };
enum {
  NRT_WHEN_NONE = 1,
  NRT_WHEN_INCREMENT = 2,
  NRT_WHEN_STILL = 3,
  NRT_WHEN_END = 4,
  NRT_WHEN_IRREGULAR = 5,
  NRT_WHEN_INCREASE = 6,
  NRT_WHEN_DECREASE = 7,
  NRT_WHEN_OVER = 8
};
enum { NRT_KLV_NONE = 1, NRT_KLV_START = 2, NRT_KLV_SPOT = 3, NRT_KLV_OVER = 4 };
enum { NRT_REC_MODE_SPEED_RAMP = 5 };
enum { NRT_EXT_KIND_ASC_CDL = 1 };
enum { NRT_CAPTURE_FPS_RATE = 1, NRT_CAPTURE_FPS_VARIABLE = 2 };  // _NrtCaptureFps.kind

extern const char *const _NrtRecModeType2Str[6];

// One ASC CDL number with the decimals it was read with.
typedef struct _CdlFloat {
  float value;
  uint32_t decimals;
} _CdlFloat;

typedef struct _CdlSopNode {
  _MetaBool is_alias;  // 2: "ASC_SOP", otherwise "SOPNode"
  char *description[CDL_DESCRIPTION_NUM];
  _CdlFloat slope[3];
  _CdlFloat offset[3];
  _CdlFloat power[3];
} _CdlSopNode;

typedef struct _CdlSatNode {
  _MetaBool is_alias;  // 2: "ASC_SAT", otherwise "SatNode"
  char *description[CDL_DESCRIPTION_NUM];
  _CdlFloat saturation;
} _CdlSatNode;

typedef struct _CdlColorCorrection {
  char *description[CDL_DESCRIPTION_NUM];  // the first null or empty one ends the list
  char *input_description;
  char *viewing_description;
  _MetaLinkedList sop_node;  // _CdlSopNode, at most 1
  _MetaLinkedList sat_node;  // _CdlSatNode, at most 1
  char *id;
} _CdlColorCorrection;

typedef struct _CdlColorCorrectionCollection {
  char *description[CDL_DESCRIPTION_NUM];
  char *input_description;
  char *viewing_description;
  _MetaLinkedList correction;  // _CdlColorCorrection, at most 8
} _CdlColorCorrectionCollection;

// One LTC change point (doubly linked, ascending frameCount).
typedef struct _NrtLtcChange {
  uint32_t frameCount;
  uint32_t tc;  // packed BCD LTC word, drop-frame flag bit 30
  _NrtTimeStatus status;
  struct _NrtLtcChange *prev;
  struct _NrtLtcChange *next;
} _NrtLtcChange;

typedef struct _NrtLtcChgTable {
  uint32_t size;
  uint32_t tcfps;  // 24, 25 or 30
  _NrtLtcChange *ltc;
  _NrtLtcChange *last;
  _MetaBool half_step;
  _MetaBool pair_codable;  // 2: counts in the model's own form (frame pairs once paired)
  uint32_t base_frame;
  uint32_t cur_status;     // _NrtTimeStatus
  int32_t flag_chg_frame;  // detector: frame whose flag change waits for its own entry, -1 none
  int32_t change_limit;
} _NrtLtcChgTable;

typedef struct _NrtBasicChange {
  uint32_t frameCount;
  unsigned char value[32];  // 32 bytes of 0xFF: no value
  _NrtTriggerStatus status;
  struct _NrtBasicChange *next;
} _NrtBasicChange;

typedef struct _NrtWhenChange {
  uint32_t frameCount;
  unsigned char value[8];
  _NrtWhenStatus status;
  struct _NrtWhenChange *next;
} _NrtWhenChange;

typedef struct _NrtWreWhoChange {
  uint32_t frameCount;
  _NrtWreWhoType kind;
  unsigned char value[12];
  _NrtTriggerStatus status;
  struct _NrtWreWhoChange *next;
} _NrtWreWhoChange;

typedef struct _NrtKlvChange {
  uint32_t frameCount;
  unsigned char key[16];
  uint32_t em_kind;        // essence-mark bit set, 0 for no mark
  unsigned char *len_val;  // BER length then value; null without value
  _NrtKlvStatus status;
  uint32_t reserved;       // zero in parsed and created entries
  struct _NrtKlvChange *next;
} _NrtKlvChange;

// KLV change status of the recorder: the previous frame's packet (256 bytes).
typedef struct _NrtKlvChgStatus {
  uint32_t saved_frame;
  unsigned char saved_key[16];
  unsigned char saved_value[235];
  int8_t saved_len;
} _NrtKlvChgStatus;

// Header of a body-UMID change table or of the KLV packet table.
typedef struct _NrtChgTable {
  uint32_t size;
  _NrtChgTableType type;
  void *change;  // first entry of the type's record
  void *last;
  _MetaBool pair_codable;
  uint32_t base_frame;
  uint32_t cur_status;
  _MetaBool klv_detect;  // KLV table: 2 created for the current recording, 1 existed before
  int32_t change_limit;
  uint32_t first_frame_value;
  uint32_t start_frame_value;
  _NrtKlvChgStatus *klv_chg_status;  // KLV table only
} _NrtChgTable;

// One recorded frame's real-time metadata as the change-point detector takes it (328 bytes).
typedef struct _NrtFrameInfo {
  uint32_t frame_count;
  unsigned char ltc[8];
  unsigned char umid[64];
  unsigned char klv[252];
} _NrtFrameInfo;

typedef struct _NrtEmArea {
  _NrtKlvChange *prev;   // entry before packet 360 x i, null for i = 0
  _NrtKlvChange *entry;  // packet 360 x i
  uint16_t counts[NRT_EM_KIND_NUM];
} _NrtEmArea;

typedef struct _NrtTMaterial {
  unsigned char umidRef[32];
  _NrtMStatus status;
} _NrtTMaterial;

typedef struct _NrtUbit331m {
  unsigned char value[8];
} _NrtUbit331m;

typedef struct _NrtCaptureFps {
  char value[12];  // at most 8 characters
  uint32_t scan;   // 0 none, 1 "i", 2 "p"
  uint32_t kind;   // 1 a rate, 2 "variable"
} _NrtCaptureFps;

typedef struct _NrtVideoRecPort {
  _MetaVideoPort port;
  _MetaCast track_dst;
  char angle[20];  // at most 16 characters
} _NrtVideoRecPort;

typedef struct _NrtVideoFrame {
  _MetaVideoCodec codec;
  _NrtCaptureFps *capture_fps;
  char *rec_fps;
  uint32_t rec_fps_kind;  // 0 absent, 1 a text in rec_fps, 2 "variable"
  _MetaFps format_fps;
  uint32_t clip_begin;
} _NrtVideoFrame;

typedef struct _NrtPdSetting {
  _NrtPdKind pd_kind;
  char a_frame_phase[5];
} _NrtPdSetting;

typedef struct _NrtVideoLayout {
  _MetaAspectRatio aspect_ratio;
  _NrtPdSetting *pd_setting;
  uint16_t pixel;
  uint16_t numOfVerticalLine;
  char *pixelAspect;
  _NrtFlip flip;
} _NrtVideoLayout;

typedef struct _NrtVideoFormat {
  _MetaLinkedList rec_port;  // _NrtVideoRecPort, at most 2
  _NrtVideoFrame frame;
  _NrtVideoLayout *layout;
} _NrtVideoFormat;

typedef struct _NrtAudioPort {
  _MetaAudioPort rec_port;
  _MetaAudioCodec codec;
  _MetaCast trackDst;
  _MetaAuSamplingRate sampling_rate;
} _NrtAudioPort;

typedef struct _NrtAudioFormat {
  uint32_t num_achannel;
  _NrtAudioPort port[NRT_AUDIO_PORT_MAX];
} _NrtAudioFormat;

typedef struct _NrtSubStream {
  struct _NrtSubStream *next;
  _MetaVideoCodec codec;
  uint32_t clip_begin;
} _NrtSubStream;

typedef struct _NrtElement {
  char hardware[32];
  char software[32];
  struct _NrtElement *next;
} _NrtElement;

typedef struct _NrtDevice {
  char manufacturer[32];
  char name[32];
  char serialno[64];
  _NrtElement *element;
} _NrtDevice;

typedef struct _NrtCamLayout {
  _MetaBool image_rev;
  uint16_t pixel;
  uint16_t numOfVerticalLine;
  uint8_t blackSetUpLevel;
} _NrtCamLayout;

typedef struct _NrtCamera {
  _NrtCamLayout layout;
  char lenz[17];  // at most 16 characters
  _NrtElement *element;
} _NrtCamera;

typedef struct _NrtTitle {
  struct {
    char lang_type[18];  // xml:lang of the alias
    char lang[128];      // the alias text
  } alias;
  char usascii[64];
} _NrtTitle;

typedef struct _NrtRecordingMode {
  _NrtRecModeType type;
  _MetaBool cache_rec;
} _NrtRecordingMode;

typedef struct _NrtPackage {
  char type[64];
  char file[64];
  char name[64];
} _NrtPackage;

typedef struct _NrtItem {
  char name[64];
  char value[128];
} _NrtItem;

typedef struct _NrtGroup {
  char name[64];
  _MetaLinkedList item;  // _NrtItem, at most 128
} _NrtGroup;

typedef struct _NrtAcquisitionRecord {
  _MetaLinkedList package;  // _NrtPackage, at most 8
  _MetaLinkedList group;    // _NrtGroup, at most 128
  uint32_t item_count;      // Item elements read over all groups
} _NrtAcquisitionRecord;

typedef struct _NrtStereoscopic3D {
  char eye[17];
  unsigned char pairWith[32];
} _NrtStereoscopic3D;

typedef struct _NrtOriginalMaterial {
  unsigned char umidRef[32];
  uint32_t clipBegin;
} _NrtOriginalMaterial;

typedef struct _NrtRelatedTo {
  unsigned char umid[32];
  char file[64];
  char rel[17];
} _NrtRelatedTo;

typedef struct _NrtPlanningMetadataRef {
  char file[64];
  char assignId[129];
} _NrtPlanningMetadataRef;

typedef struct _NrtUDMeta {
  char name[65];
  char content[129];
} _NrtUDMeta;

typedef struct _NrtExtXml {
  uint32_t kind;  // 1: an ASC CDL collection
  char prefix[32];  // namespace prefix the collection was read under
  _CdlColorCorrectionCollection *collection;
} _NrtExtXml;

typedef _MetaLinkedList _NrtRelevantFiles;     // _NrtRelatedTo, at most 8
typedef _MetaLinkedList _NrtUserDescMeta;      // _NrtUDMeta, at most 64
typedef _MetaLinkedList _NrtExtendedContents;  // _NrtExtXml, at most 1

typedef struct _NrtMeta {
  _MetaDateTime nrt_last_update;
  _NrtTMaterial target_material;
  uint32_t duration;
  _NrtLtcChgTable ltc_table;
  _MetaDateTime creation_date;
  _MetaDateTime *last_update;
  _NrtUbit331m *ubit;
  uint32_t *keyframe;
  _NrtChgTable *umid_basic;
  _NrtChgTable *umid_when;
  _NrtChgTable *umid_where;
  _NrtChgTable *umid_who;
  _NrtChgTable *klv_pack;
  uint16_t em_count[NRT_EM_KIND_NUM];
  _NrtEmArea em_area[NRT_EM_INDEX_NUM];
  _NrtVideoFormat *video;
  _NrtAudioFormat *audio;
  _NrtSubStream *sub;
  _NrtCamera *tamo_camera;
  _NrtDevice *device;
  _NrtDevice *camera;
  _NrtDevice *lens;
  char *creator;
  _NrtTitle *title;
  char *desc;
  char *gps_path;
  _NrtRecordingMode *r_mode;
  _NrtAcquisitionRecord *acquisition_record;
  _NrtStereoscopic3D *stereoscopic3d;
  _NrtOriginalMaterial *original_material;
  _NrtRelevantFiles *relevant_files;
  _NrtPlanningMetadataRef *planning_metadata_ref;
  _NrtUserDescMeta *user_desc_meta;
  _NrtExtendedContents *ext_contents;
  _NrtFrameInfo *frame_info_grp;     // three records while recording
  _NrtFrameInfo *tcinsert;  // four records while inserting time code
  int32_t version;
  int32_t lib_version;
} _NrtMeta;

// Error report of a parse.
typedef struct _NrtErrInfo {
  int32_t line;
  int32_t err_no;  // _MetaErrno of the kept finding
  int32_t reserved;
} _NrtErrInfo;

// ---- whole record -------------------------------------------------------------------------
int32_t nrtAllocNrtMeta(_NrtMeta **out);
int32_t nrtFreeNrtMeta(_NrtMeta *nrt);
int32_t nrtGetVersionNumber(const _NrtMeta *nrt);
int32_t nrtGetLibVersionNumber(const _NrtMeta *nrt);

// ---- single sub-records: alloc -30001 when present, free -30001 when absent ---------------
int32_t nrtAllocAudioFormat(_NrtMeta *nrt);
int32_t nrtFreeAudioFormat(_NrtMeta *nrt);
int32_t nrtAllocTamoCamera(_NrtMeta *nrt);
int32_t nrtFreeTamoCamera(_NrtMeta *nrt);
int32_t nrtAllocDevice(_NrtMeta *nrt);
int32_t nrtFreeDevice(_NrtMeta *nrt);
int32_t nrtAllocCamera(_NrtMeta *nrt);
int32_t nrtFreeCamera(_NrtMeta *nrt);
int32_t nrtAllocLens(_NrtMeta *nrt);
int32_t nrtFreeLens(_NrtMeta *nrt);
int32_t nrtAllocTitle(_NrtMeta *nrt);
int32_t nrtFreeTitle(_NrtMeta *nrt);
int32_t nrtAllocRecordingMode(_NrtMeta *nrt);
int32_t nrtFreeRecordingMode(_NrtMeta *nrt);

// ---- re-initialisable sub-records: an existing block is reused and its lists reset -------
int32_t nrtAllocVideoFormat(_NrtMeta *nrt);
int32_t nrtFreeVideoFormat(_NrtMeta *nrt);
int32_t nrtAllocAcquisitionRecord(_NrtMeta *nrt);
int32_t nrtFreeAcquisitionRecord(_NrtMeta *nrt);
int32_t nrtAllocRelevantFiles(_NrtMeta *nrt);
int32_t nrtFreeRelevantFiles(_NrtMeta *nrt);
int32_t nrtAllocUserDescMeta(_NrtMeta *nrt);
int32_t nrtFreeUserDescMeta(_NrtMeta *nrt);
int32_t nrtAllocExtendedContents(_NrtMeta *nrt);
int32_t nrtFreeExtendedContents(_NrtMeta *nrt);
int32_t nrtAllocLastUpdate(_MetaDateTime **out);
int32_t nrtAllocVideoLayout(_NrtVideoLayout **out);
int32_t nrtAllocPullDownSetting(_NrtPdSetting **out);

// ---- recording work areas ----------------------------------------------------------------
int32_t nrtAllocNrtFrameInfoGrp(_NrtMeta *nrt);
int32_t nrtFreeNrtFrameInfoGrp(_NrtMeta *nrt);
int32_t nrtAllocNrtFrameInfoTcIns(_NrtMeta *nrt);
int32_t nrtFreeNrtFrameInfoTcIns(_NrtMeta *nrt);
int32_t nrtAllocNrtKlvChgStatus(_NrtChgTable *table);
int32_t nrtFreeNrtKlvChgStatus(_NrtChgTable *table);

// ---- change tables -------------------------------------------------------------------------
int32_t nrtAllocChgTable(_NrtChgTable **slot, int32_t type);
int32_t nrtFreeChgTable(_NrtMeta *nrt, _NrtChgTable *table);
int32_t nrtDltUmidKlvTable(_NrtMeta *nrt);
int32_t nrtAllocUmidKlvArea(_NrtMeta *nrt);

int32_t nrtAllocLtcChg(_NrtLtcChgTable *table, _NrtLtcChange *after, _NrtLtcChange **out);
int32_t nrtFreeLtcChg(_NrtLtcChgTable *table, _NrtLtcChange *entry);
int32_t nrtFreeAllLtcChg(_NrtMeta *nrt);
int32_t nrtFreeLtcChgLst(_NrtLtcChgTable *table, _NrtLtcChange *from);

int32_t nrtAllocBasicChg(_NrtChgTable *table, _NrtBasicChange *after, _NrtBasicChange **out);
int32_t nrtAllocWhenChg(_NrtChgTable *table, _NrtWhenChange *after, _NrtWhenChange **out);
int32_t nrtAllocWreWhoChg(_NrtChgTable *table, _NrtWreWhoChange *after, _NrtWreWhoChange **out,
                          _NrtWreWhoType type);
int32_t nrtAllocKlvChg(_NrtChgTable *table, _NrtKlvChange *after, _NrtKlvChange **out);
int32_t nrtFreeBasicChg(_NrtChgTable *table, _NrtBasicChange *prev, _NrtBasicChange *victim);
int32_t nrtFreeWhenChg(_NrtChgTable *table, _NrtWhenChange *prev, _NrtWhenChange *victim);
int32_t nrtFreeWreWhoChg(_NrtChgTable *table, _NrtWreWhoChange *prev, _NrtWreWhoChange *victim);
int32_t nrtFreeKlvChg(_NrtChgTable *table, _NrtKlvChange *prev, _NrtKlvChange *victim);
int32_t nrtFreeBasicChgLst(_NrtChgTable *table, _NrtBasicChange *prev, _NrtBasicChange *from);
int32_t nrtFreeWhenChgLst(_NrtChgTable *table, _NrtWhenChange *prev, _NrtWhenChange *from);
int32_t nrtFreeWreWhoChgLst(_NrtChgTable *table, _NrtWreWhoChange *prev, _NrtWreWhoChange *from);
int32_t nrtFreeKlvChgLst(_NrtChgTable *table, _NrtKlvChange *prev, _NrtKlvChange *from);
int32_t nrtMoveKlvChg(_NrtChgTable *table, _NrtKlvChange *prev, _NrtKlvChange *entry, _NrtKlvChange *after);

// ---- chains: sub streams, elements --------------------------------------------------------
int32_t nrtAllocSubStream(_NrtMeta *nrt, _NrtSubStream *after, _NrtSubStream **out);
int32_t nrtFreeSubStream(_NrtMeta *nrt, _NrtSubStream *prev);
int32_t nrtAllocTamoCamElm(_NrtCamera *camera, _NrtElement *after, _NrtElement **out);
int32_t nrtFreeTamoCamElm(_NrtCamera *camera, _NrtElement *prev);
int32_t nrtAllocDevElm(_NrtDevice *device, _NrtElement *after, _NrtElement **out);
int32_t nrtFreeDevElm(_NrtDevice *device, _NrtElement *prev);

// ---- list entries: alloc inserts at index 0..size (-30003 when full), free removes at index ----
int32_t nrtAllocVideoRecPort(_MetaLinkedList *rec_port, _NrtVideoRecPort **out);
int32_t nrtFreeVideoRecPort(_MetaLinkedList *rec_port, int32_t index);
int32_t nrtAllocPackage(_MetaLinkedList *list, int32_t index, _NrtPackage **out);
int32_t nrtFreePackage(_MetaLinkedList *list, int32_t index);
int32_t nrtAllocGroup(_MetaLinkedList *list, int32_t index, _NrtGroup **out);
int32_t nrtFreeGroup(_MetaLinkedList *list, int32_t index);
int32_t nrtAllocItem(_MetaLinkedList *list, int32_t index, _NrtItem **out);
int32_t nrtFreeItem(_MetaLinkedList *list, int32_t index);
int32_t nrtAllocRelatedTo(_MetaLinkedList *list, int32_t index, _NrtRelatedTo **out);
int32_t nrtFreeRelatedTo(_MetaLinkedList *list, int32_t index);
int32_t nrtAllocUDMeta(_MetaLinkedList *list, int32_t index, _NrtUDMeta **out);
int32_t nrtFreeUDMeta(_MetaLinkedList *list, int32_t index);
int32_t nrtAllocExtXml(_MetaLinkedList *list, int32_t index, _NrtExtXml **out);
int32_t nrtFreeExtXml(_MetaLinkedList *list, int32_t index);
int32_t nrtFreeExtXmlLast(_MetaLinkedList *list);

// Per-element release callbacks of the lists.
void nrtFreeVideoRecPortObj(void *obj);
void nrtFreePackageObj(void *obj);
void nrtFreeGroupObj(void *obj);
void nrtFreeItemObj(void *obj);
void nrtFreeRelatedToObj(void *obj);
void nrtFreeUDMetaObj(void *obj);
void nrtFreeExtendedContentsObj(void *obj);

// ---- ASC CDL colour-correction records ----------------------------------------------------
int32_t cdlAllocColorCorrectionCollection(_CdlColorCorrectionCollection **out);
int32_t cdlFreeColorCorrectionCollection(_CdlColorCorrectionCollection *coll);
int32_t cdlAllocColorCorrection(_CdlColorCorrectionCollection *coll, _CdlColorCorrection **out);
int32_t cdlFreeColorCorrection(_CdlColorCorrectionCollection *coll, int32_t index);
int32_t cdlFreeColorCorrectionLast(_CdlColorCorrectionCollection *coll);
int32_t cdlAllocSOPNode(_CdlColorCorrection *cc, _CdlSopNode **out);
int32_t cdlAllocSatNode(_CdlColorCorrection *cc, _CdlSatNode **out);
int32_t cdlFreeSOPNode(_CdlColorCorrection *cc, int32_t index);
int32_t cdlFreeSatNode(_CdlColorCorrection *cc, int32_t index);
int32_t cdlFreeSOPNodeLast(_CdlColorCorrection *cc);
int32_t cdlFreeSatNodeLast(_CdlColorCorrection *cc);
void cldFreeColorCorrectionObj(void *obj);
void cdlFreeSOPNodeObj(void *obj);
void cldFreeSatNodeObj(void *obj);

#ifdef __cplusplus
}
#endif
