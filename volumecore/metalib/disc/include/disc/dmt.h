// Disc meta (DISCMETA.XML): the model, its parts, the reader and the writer. Every record lives
// in the XML data arena.
#pragma once

#include <stdint.h>
#include <time.h>

#include "metalib/meta_enum.h"
#include "metalib/meta_platform.h"
#include "nrt/nrt_meta.h"

struct _XmlParserHandler;
struct _IdxIndexFile;
struct _SmiClipInfo;
struct _SmiEditItem;

#ifdef __cplusplus
extern "C" {
#endif

#define DMT_MAX_LIST 8

typedef struct _DmtSubTitle {
  struct _DmtSubTitle *next;
  _NrtTitle title;
} _DmtSubTitle;

typedef struct _DmtDiscKeyFrame {
  uint32_t clip_id;      // 1-9999; 0 none
  uint8_t umid[32];      // basic UMID; a first byte of 0: none
  char *uri;             // owned, at most 256 characters, may be null
  int32_t frame_pair;    // 0 frames as read, 1 frames (checked), 2 frame pairs
  uint32_t frame_count;
} _DmtDiscKeyFrame;

typedef struct _DmtUserSpecDate {
  struct _DmtUserSpecDate *next;
  char type[64];
  char value[26];
} _DmtUserSpecDate;

typedef struct _DmtDiscMeta {
  char kesto_id_ref[33];
  char initialized_date[26];
  _NrtTitle *main_title;
  _DmtSubTitle *sub_title;
  _DmtDiscKeyFrame *disc_key_frame;
  _DmtUserSpecDate *user_spec_date;
  char user_disc_id[128];
  char *description;  // owned, at most 2047 characters, may be null
  int32_t version;
  int32_t lib_version;
} _DmtDiscMeta;

typedef struct _DmtErrInfo {
  int32_t line;
  int32_t err_no;
} _DmtErrInfo;

_MetaResult dmtParseDiscMeta(const char *text, int length, _DmtDiscMeta **out, struct _XmlParserHandler *handle,
                             _DmtErrInfo *err);
_MetaResult dmtAllocateDiscMeta(_DmtDiscMeta **out);
// kestoId: 32 hexadecimal digits, stored upper-case.
_MetaResult dmtCreateDiscMeta(_DmtDiscMeta **out, const char *kestoId, const struct tm *initialized, int zoneMinutes);
_MetaResult dmtFreeDiscMeta(_DmtDiscMeta *meta);
int32_t dmtGetVersionNumber(const _DmtDiscMeta *meta);
int32_t dmtGetLibVersionNumber(const _DmtDiscMeta *meta);

_MetaResult dmtAllocMainTitle(_DmtDiscMeta *meta);
_MetaResult dmtFreeMainTitle(_DmtDiscMeta *meta);
_MetaResult dmtAllocSubTitle(_DmtDiscMeta *meta, _DmtSubTitle **link, _DmtSubTitle **node);
_MetaResult dmtFreeSubTitle(_DmtDiscMeta *meta, _DmtSubTitle **link);
_MetaResult dmtAllocDiscKeyFrame(_DmtDiscMeta *meta);
_MetaResult dmtFreeDiscKeyFrame(_DmtDiscMeta *meta);
_MetaResult dmtAllocUserSpecDate(_DmtDiscMeta *meta, _DmtUserSpecDate **link, _DmtUserSpecDate **node);
_MetaResult dmtFreeUserSpecDate(_DmtDiscMeta *meta, _DmtUserSpecDate **link);

// The document's length without NUL, or -1; a null out or a size of 0 or less measures.
int DiscmetaSerialize(const _DmtDiscMeta *meta, char *out, int size, int indent, _MetaBool standalone,
                      const char *prefix, int version, int libVersion);
_MetaResult dmtSrlzDiscmeta(char *buf, int size, _DmtDiscMeta *meta, int *length);
// INT_MAX for a version: the model's own.
_MetaResult dmtSrlzDiscmetaWithVersion(char *buf, int size, _DmtDiscMeta *meta, int *length, int version,
                                       int libVersion);

// The key frame against the volume index: -30202 when the key frame was deleted.
#define DMT_KEYFRAME_DELETED (-30202)
_MetaResult dmtGetKeyFrameClip(const _DmtDiscMeta *meta, const struct _IdxIndexFile *index,
                               struct _SmiClipInfo **clip);
_MetaResult dmtGetClipItemFromClipId(uint32_t clipNumber, const struct _IdxIndexFile *index,
                                     struct _SmiEditItem **item);
_MetaResult dmtParseDiscMetaPostProcess(_DmtDiscMeta *meta, const struct _IdxIndexFile *index);
_MetaResult dmtChkAndDltKeyFrame(_DmtDiscMeta *meta, uint32_t clipNumber);
_MetaResult dmtChkAndDltKeyFrameWithUmid(_DmtDiscMeta *meta, uint32_t clipNumber, const unsigned char *umidKey);
_MetaResult dmt720pEncodeFrame(_DmtDiscMeta *meta, const struct _IdxIndexFile *index);
_MetaResult dmt720pDecodeFrame(_DmtDiscMeta *meta, const struct _IdxIndexFile *index);

// 720p frame pairing of the key frame: 1 while the key frame's clip is recorded at 50p or 59.94p.
extern int32_t meta_dmt_is_720p;
int32_t metaIsExec720pTransDiscMeta(const _DmtDiscMeta *meta, const struct _IdxIndexFile *index);
void metaSetDmt720pFlag(const _DmtDiscMeta *meta, const struct _IdxIndexFile *index);
uint32_t metaGetDiscKeyFrmCnt(const _DmtDiscKeyFrame *frame);

#ifdef __cplusplus
}
#endif
