// Creation module: the table-driven partition engine, the layout tables of every file kind, the
// fill writers, header and footer creation and the real-time metadata file header.
#pragma once

#include <stdint.h>

#include "mehf/mehf_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t MxfSetKeyType;  // set kind, a row type of the set-key table
typedef int32_t MxfLTagType;    // property id, a row of the local-tag and primer tables

// File kinds.
typedef int32_t MxfType;
enum {
  MXF_TYPE_QDT = 1,
  MXF_TYPE_DV = 2,
  MXF_TYPE_MPEGHD = 3,
  MXF_TYPE_SOUND = 4,
  MXF_TYPE_AVC = 5,
  MXF_TYPE_PROXY = 16,
  MXF_TYPE_4096 = 4096
};

#define MXF_SET_ITEM_MAX 50
#define MXF_PART_SET_MAX 64
#define MXF_DATA_PART_MAX 5

struct MxfSetTbl;

// The one argument record the engine gives every property writer.
typedef struct _MxfSetItemParam {
  uint8_t *part_start;    // first byte of the current part
  uint8_t *item_pos;      // the current item's local tag (or value in sets without tags)
  int32_t index;          // sound channel 0 to 7 for the sound file, else 0
  uint8_t *buffer_start;  // first byte of the partition (proxy: behind the run-in)
  uint8_t *set_start;     // first byte of the current set's key
  uint8_t *value_pos;     // where the writer puts the value
  MxfType mxf_type;
  MxfSetKeyType set_type;
  _MxfCrtModInfo *crt;
  _MxfImpModInfo *imp;  // may be null
  uint8_t *buffer_end;  // end of the caller's area (never beyond buffer_start + MEHF_PARTITION_SIZE)
} _MxfSetItemParam;

// A property writer: the count of value bytes written, negative for failure. Every write stays
// below buffer_end: bound copies by mxfCrtRoomLeft (metaMemcpy then zero-fills what is left).
typedef int32_t (*MxfItemWriter)(_MxfSetItemParam *param, const struct MxfSetTbl *set,
                                 uint8_t *length_field);
// Set-level operation (used by export tables only; null in every creation table).
typedef int32_t (*MxfSetFunc)(_MxfSetItemParam *param, const struct MxfSetTbl *set);

typedef struct MxfSetItem {
  MxfLTagType id;
  MxfItemWriter writer;  // null: a zero-length value
} MxfSetItem;

typedef struct MxfSetTbl {
  MxfSetKeyType type;
  MxfSetFunc set_func;
  int32_t item_count;  // at most MXF_SET_ITEM_MAX
  MxfSetItem items[MXF_SET_ITEM_MAX];
} MxfSetTbl;

// One part of a partition: its alignment unit and its sets in file order, ended by null.
typedef struct MxfPartData {
  int32_t align;
  const MxfSetTbl *sets[MXF_PART_SET_MAX];
} MxfPartData;

// A partition layout: up to five parts, ended by null.
typedef struct MxfDataTbl {
  const MxfPartData *parts[MXF_DATA_PART_MAX + 1];
} MxfDataTbl;

// Header layouts.
extern const MxfDataTbl mxf_qdt_pct_header;
extern const MxfDataTbl mxf_dv_pct_header;
extern const MxfDataTbl mxf_hd_pct_header;
extern const MxfDataTbl mxf_snd_header;
extern const MxfDataTbl mxf_avc_pct_header;
extern const MxfDataTbl mxf_prx_header;
// Footer layouts.
extern const MxfDataTbl mxf_qdt_pct_footer;
extern const MxfDataTbl mxf_dv_pct_footer;
extern const MxfDataTbl mxf_hd_pct_footer;
extern const MxfDataTbl mxf_snd_footer;
extern const MxfDataTbl mxf_avc_pct_footer;
extern const MxfDataTbl mxf_prx_footer;

// Fill writers: zero-fill the value up to the part's boundary counted from buffer_start.
int32_t mxfCrtLTagFillItemHeaderPartition(_MxfSetItemParam *param, const MxfSetTbl *set,
                                          uint8_t *length_field);
int32_t mxfCrtLTagFillItemMetadataPCT(_MxfSetItemParam *param, const MxfSetTbl *set,
                                      uint8_t *length_field);
int32_t mxfCrtLTagFillItemMetadataSND(_MxfSetItemParam *param, const MxfSetTbl *set,
                                      uint8_t *length_field);
int32_t mxfCrtLTagFillItemMetadataPRX(_MxfSetItemParam *param, const MxfSetTbl *set,
                                      uint8_t *length_field);
int32_t mxfCrtLTagFillItemIndexTable(_MxfSetItemParam *param, const MxfSetTbl *set,
                                     uint8_t *length_field);
int32_t mxfCrtLTagFillItemFooterPartition(_MxfSetItemParam *param, const MxfSetTbl *set,
                                          uint8_t *length_field);

// Bytes a writer may still write at pos: room left before buffer_end (0 when pos is past it).
int32_t mxfCrtRoomLeft(const _MxfSetItemParam *param, const uint8_t *pos);

// Module start-up and finish: no work, 0.
int32_t mxfCreateHeaderFooterInit(void);
int32_t mxfCreateHeaderFooterFinish(void);

// Creates the header partitions of the areas set in crt->param; results in crt->result.
int32_t mxfCreateHeader(int32_t seq_id, _MxfCrtModInfo *crt, _MxfImpModInfo *imp);
// Creates the footer partitions likewise.
int32_t mxfCreateFooter(int32_t seq_id, _MxfCrtModInfo *crt, _MxfImpModInfo *imp);
// Builds every part of table into buffer, at most limit bytes: the bytes written, 0 when nothing
// was built, -1 on failure (also when the partition would not fit).
int32_t mxfCreateHeaderFooter(const MxfDataTbl *table, uint8_t *buffer, int32_t limit, MxfType type,
                              uint32_t index, _MxfCrtModInfo *crt, _MxfImpModInfo *imp);
// Prepares a creation call: sequence number, instance-UID table, counters.
void mxfSetModuleInfo(uint32_t seq_id, _MxfCrtModInfo *crt, _MxfImpModInfo *imp);

// Writes the start of the real-time metadata file into buffer (at most limit bytes): the bytes
// written, or -1 when limit is too small.
int32_t rtmCreateHeader(int32_t seq_id, uint8_t *buffer, int32_t limit, uint64_t frame_count,
                        _MetaRMetaKind rt_type, _MetaFps fps, const uint8_t umid[32]);

// Essence length of one sound channel for N frames (N below 0 counts as 0).
int64_t mxfCrtSoundEssenceLength(int32_t fps, int32_t audio_codec, int64_t frames);

#ifdef __cplusplus
}
#endif
