/* The volume index and edit-item model: records in the XML data pool, their allocators and release
 * functions, and the setters the clip writer uses. The binary index image stores these records, so
 * member order, widths and array lengths are fixed. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "metalib/meta_enum.h"
#include "metalib/meta_linkedlist.h"
#include "metalib/meta_nrtsmi.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _NrtMeta;

/* Result codes of the index library beyond _MetaResult. */
#define IDX_UMID_CLIP (-30100)   /* a clip with that UMID */
#define IDX_MIX_FORMAT (-30109)  /* rates or resolutions that may not be mixed */

typedef int32_t _SmiClipInfoType;
enum { SMI_CLIPINFO_CLIP = 1, SMI_CLIPINFO_COMPONENT = 2 };

/* Track bits of an edit item's component. */
enum {
  SMI_TRACK_AUDIO_ALL = 0x100,
  SMI_TRACK_VIDEO = 0x200,
  SMI_TRACK_PROXY = 0x400,
  SMI_TRACK_RTMETA = 0x800,
  SMI_TRACK_ALL = 0x8000
};

#define IDX_UMID_SIZE 22
#define IDX_FILE_SIZE 13
#define IDX_ALIAS_SIZE 57
#define IDX_REFID_SIZE 14
#define IDX_EDL_FPS_NUM 9
#define IDX_EDL_VCODEC_NUM 26
#define IDX_HASH_BUCKETS 256

typedef struct _SmiSoundLevel {
  int32_t type;     /* 1 percent, 2 decibel, 0 none */
  int32_t integer;
  int32_t decimal;  /* hundredths */
} _SmiSoundLevel;

typedef struct _SmiMaterial {
  char file[IDX_FILE_SIZE];
  uint8_t umid[IDX_UMID_SIZE];
  int32_t kind;    /* 1 video, 2 proxy */
  int32_t type;    /* video codec, or sub-stream codec */
  int32_t header;  /* header size in bytes */
  _SmiTime clip_begin;
} _SmiMaterial;

typedef struct _SmiAudioMaterial {
  struct _SmiAudioMaterial *next;
  char file[IDX_FILE_SIZE];
  uint8_t umid[IDX_UMID_SIZE];
  int32_t type;       /* _MetaAudioCodec */
  int32_t header;
  int32_t track_dst;  /* _MetaCast */
} _SmiAudioMaterial;

typedef struct _SmiRtMeta {
  char file[IDX_FILE_SIZE];
  int32_t type;      /* _MetaRMetaKind */
  int32_t header;
  char *type_str;    /* an unknown kind's text (at most 85 characters), else null */
} _SmiRtMeta;

typedef struct _SmiNrtMeta {
  struct _SmiNrtMeta *next;
  char file[IDX_FILE_SIZE];
  int32_t type;      /* row of SmiNrtKind2Str */
  char *type_str;    /* an unknown kind's text (at most 31 characters), else null */
  struct _NrtMeta *nrt;  /* not owned by the index */
} _SmiNrtMeta;

typedef struct _SmiClipInfo {
  _MetaFps fps;
  _MetaAspectRatio aspect_ratio;
  uint32_t duration;
  uint8_t refid[IDX_REFID_SIZE];  /* referer bits: 1..99 in bytes 0..12, 10000..10003 in byte 13 */
  _SmiMaterial *video;
  _SmiMaterial *proxy;
  _SmiAudioMaterial *audio;
  _SmiRtMeta *rt_meta;
  _SmiNrtMeta *nrt_meta;
  char file[IDX_FILE_SIZE];
  char alias[IDX_ALIAS_SIZE];
  int32_t id;           /* clip or component number 1..9999 */
  int32_t ch;           /* audio materials, 0..8 */
  uint16_t referer_num;
  uint16_t nrt_meta_num;
  _MetaBool playable;
  _SmiClipInfoType type;
} _SmiClipInfo;

typedef struct _SmiEditItem {
  uint8_t umid[IDX_UMID_SIZE];
  struct _SmiEditItem *prev;
  struct _SmiEditItem *next;
  _SmiTime clip_begin;
  _SmiTime clip_end;
  uint32_t duration;
  _SmiTime begin;
  _SmiClipInfo *clip;
  uint8_t audiomap[8];  /* audiomap[k-1]: source channel feeding output channel k, 0 none */
  uint64_t component;   /* track bits */
  char *id;
  char *title;
  char *alt;
  _SmiSoundLevel *sound_level;
} _SmiEditItem;

typedef struct _SmiEditItemTable {
  _SmiEditItem *head;
  uint8_t umid[32];
  _MetaLinkedList slice;  /* of _SmiSlice */
  uint8_t component_ch[8];
  int32_t type;           /* 0 not set, 1 edit list, 2 take information */
} _SmiEditItemTable;

typedef struct _SmiSliceTrack {
  uint64_t component;
  _SmiClipInfoType type;
  uint64_t item_component;
  int32_t id;
  int32_t clip_frame;
  _MetaBool is_begin;
  _MetaBool is_end;
  _MetaFps fps;
  _MetaAspectRatio aspect_ratio;
  _SmiSoundLevel *sound_level;
} _SmiSliceTrack;

typedef struct _SmiSlice {
  int32_t begin;
  int32_t duration;
  _SmiEditItem *edit_item[10];
  int32_t edit_item_num;
  uint64_t component;
  _SmiSliceTrack track[10];
} _SmiSlice;

/* SMIL head records: allocated zeroed, linked and released here; nothing fills their contents. */
typedef struct _SmiHead {
  _MetaLinkedList meta;      /* of _SmiHeadMeta, at most one */
  _MetaLinkedList metadata;  /* of _SmiHeadMetadata, at most one */
} _SmiHead;

typedef struct _SmiHeadMeta {
  char *name;
  char *content;
} _SmiHeadMeta;

typedef struct _SmiHeadMetadata {
  _MetaLinkedList ref;  /* of _SmiMetadataRef, at most two */
} _SmiHeadMetadata;

typedef struct _SmiMetadataRef {
  int32_t type;  /* smiMetadataRefTypeKindScan */
  char *target;
} _SmiMetadataRef;

typedef struct _IdxEditList {
  struct _IdxEditList *prev;
  struct _IdxEditList *next;
  uint8_t umid[IDX_UMID_SIZE];
  char file[IDX_FILE_SIZE];
  char alias[IDX_ALIAS_SIZE];
  _SmiNrtMeta *nrt_meta;
  uint16_t nrt_meta_num;
  char playlist_file[IDX_FILE_SIZE];
  _MetaFps fps[IDX_EDL_FPS_NUM];  /* distinct rates, 0 ends the list */
  _MetaAspectRatio aspect_ratio;
  _SmiEditItemTable *table;       /* not owned by the index */
  int32_t duration;
  int32_t id;
  uint16_t ch;
  _MetaVideoCodec video_codec[IDX_EDL_VCODEC_NUM];  /* distinct codecs, 0 ends the list */
  int32_t enc720p;  /* 1 when counts are frame pairs */
} _IdxEditList;

typedef struct _IdxIndexFile {
  char kesto_id[33];
  char ctable_path[31];
  _SmiEditItemTable ctable;
  char etable_path[32];
  _IdxEditList *etable;
  char ptable_path[32];
  _SmiEditItemTable ptable;
  int32_t clip_alias_num;
  int32_t edl_alias_num;
  int32_t cmpt_alias_num;
  void *clip_hash;
  void *edl_hash;
  void *cmpt_hash;
} _IdxIndexFile;

/* Index, clips, components and edit lists. */
int32_t idxAllocateIndex(_IdxIndexFile **out);
int32_t idxFreeIndex(_IdxIndexFile *index);
int32_t idxGetMinimumVersion(const _IdxIndexFile *index);  /* 200; 0 for null */
int32_t idxAllocateClip(_IdxIndexFile *index, _SmiEditItem *prev, _SmiEditItem **out, int32_t referers,
                        int32_t channels, int32_t nrt_refs);
int32_t _idxAllocateClip(_IdxIndexFile *index, _SmiEditItem *prev, _SmiEditItem **out, int32_t referers,
                         int32_t channels, int32_t nrt_refs, int32_t make_video, int32_t make_proxy, int32_t make_rt);
int32_t idxFreeClip(_IdxIndexFile *index, _SmiEditItem *clip);
int32_t idxAllocateComponent(_IdxIndexFile *index, _SmiEditItem *prev, _SmiEditItem **out);
int32_t _idxAllocateComponent(_IdxIndexFile *index, _SmiEditItem *prev, _SmiEditItem **out, int32_t referers,
                              int32_t channels, int32_t nrt_refs, int32_t make_video, int32_t make_proxy,
                              int32_t make_rt);
int32_t idxFreeComponent(_IdxIndexFile *index, _SmiEditItem *component);
int32_t idxFreeClipInfo(_SmiEditItem *entry);
int32_t idxAllocSmiMaterial(_SmiMaterial **out);
int32_t idxFreeSmiMaterial(_SmiMaterial *material);
/* The fourth argument is the edit list's NRT reference count. */
int32_t idxAllocateEditList(_IdxIndexFile *index, _IdxEditList *prev, _IdxEditList **out, int32_t nrt_refs);
int32_t idxFreeEditList(_IdxIndexFile *index, _IdxEditList *edl);
int32_t idxFreeUmidHashTable(_IdxIndexFile *index);

/* Edit-item tables, edit items and slices. */
int32_t _smiAllocateEditItemTable(_SmiEditItemTable **out);
int32_t smiAllocateEditItemTable(_IdxEditList *edl, _SmiEditItemTable **out);
int32_t _smiFreeEditItemTable(_SmiEditItemTable **table);
int32_t smiFreeEditItemTable(_IdxEditList *edl, void *unused);
int32_t _smiAllocateEditItem(_SmiEditItem **head, _SmiEditItem *prev, _SmiEditItem **out);
int32_t smiAllocateEditItem(_IdxEditList *edl, _SmiEditItem *prev, _SmiEditItem **out);
int32_t _smiFreeEditItem(_SmiEditItemTable *table, _SmiEditItem *item);
int32_t smiFreeEditItem(_IdxEditList *edl, _SmiEditItem *item);
int32_t smiAllocSlice(_MetaLinkedList *slices, int32_t position, _SmiSlice **out);
int32_t smiFreeSlice(_MetaLinkedList *slices, int32_t position);
void smiDelObjSlice(void *slice);

/* SMIL head records. */
int32_t smiAllocateHead(_SmiHead **out);
int32_t smiAllocateHeadMeta(_MetaLinkedList *list, int32_t position, _SmiHeadMeta **out);
int32_t smiAllocateHeadMetadata(_MetaLinkedList *list, int32_t position, _SmiHeadMetadata **out);
int32_t smiAllocateMetadataRef(_MetaLinkedList *list, int32_t position, _SmiMetadataRef **out);
int32_t smiFreeHead(_SmiHead *head);
int32_t smiFreeHeadMeta(_MetaLinkedList *list, int32_t position);
int32_t smiFreeHeadMetadata(_MetaLinkedList *list, int32_t position);
int32_t smiFreeMetadataRef(_MetaLinkedList *list, int32_t position);
void smiDelObjMetaObject(void *entry);
void smiDelObjMetaDataObject(void *entry);
void smiDelObjMetaDataRefObject(void *entry);
/* 1 "NonRealTimeMeta", 2 "PicturePointerHWKS", compared over exactly length bytes; else 0. */
int32_t smiMetadataRefTypeKindScan(const char *text, uint32_t length);

/* Setters and getters. */
int32_t smiSetDuration(_SmiEditItem *entry, uint32_t duration);
int32_t smiSetClipInfoUmid(_SmiEditItem *entry, const uint8_t *clip_umid, const uint8_t *video_umid,
                           int32_t audio_count, const uint8_t *const *audio_umids, const uint8_t *proxy_umid);
int32_t smiSetKlvMetaToIndex(_SmiEditItem *entry, const char *file);
int32_t smiSetHdrSizeToIndex(_SmiEditItem *entry, int32_t video, const int32_t *audio, int32_t proxy, int32_t rt);
int32_t smiSetRtTypeClipInfo(_SmiClipInfo *clip, _MetaRMetaKind kind);
_SmiAudioMaterial *smiGetAudio(const _SmiEditItem *entry, _MetaCast cast);
int32_t smiGetClipInfoTcFps(_MetaFps fps);
int32_t smiGetIntAndDec(const char *text, int32_t *integer, int32_t *decimal);
int32_t idxCalcRtSize(_MetaRMetaKind kind);
int32_t idxGetUmidHashVal(const uint8_t *umid);

#ifdef __cplusplus
}

static_assert(sizeof(_SmiEditItem) == 128 && offsetof(_SmiEditItem, clip) == 72, "edit item layout");
static_assert(offsetof(_SmiEditItemTable, slice) == 40 && sizeof(_SmiEditItemTable) == 104, "table layout");
static_assert(offsetof(_SmiClipInfo, file) == 72 && offsetof(_SmiClipInfo, type) == 160, "clip info layout");
static_assert(sizeof(_SmiMaterial) == 56 && sizeof(_SmiAudioMaterial) == 56, "material layout");
static_assert(sizeof(_SmiRtMeta) == 32 && sizeof(_SmiNrtMeta) == 48, "reference layout");
static_assert(offsetof(_IdxEditList, enc720p) == 300 && sizeof(_IdxEditList) == 304, "edit list layout");
static_assert(offsetof(_IdxIndexFile, ptable) == 240 && sizeof(_IdxIndexFile) == 384, "index layout");
#endif
