// InstanceUIDs of header metadata sets and the instance-UID reference tree of a metadata region.
#pragma once

#include <stdint.h>

#include "mehf/mxf_hm_vocab.h"
#include "metalib/meta_enum.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- UUIDs (RFC 4122 field order) ----

// 1, or -1 when more than 9,999,999 UUIDs were asked for within one second.
int32_t mxfCreateUUID4122(uint8_t *out);
// As mxfCreateUUID4122 with byte 9 cleared; -1 for a null output.
int32_t mxfCreateUUID4122CSL00(uint8_t *out);
// count consecutive UUIDs from base's timestamp + add, with base's bytes 8-15 (variant forced to 10).
void mxfRenewUUID4122(uint8_t *out, const uint8_t *base, int32_t add, int32_t count);
// 2 for variant 10 and version 1, else 1.
int32_t mxfCheckUUID4122(const uint8_t *uuid);
// Time-code form: time as frame, second, minute, hour, day, month, year mod 100, century. 1.
int32_t mxfCreateUUID(uint8_t *out, const uint8_t *time, _MetaFps fps, uint32_t extra);
void mxfRenewUUID(uint8_t *out, const uint8_t *base, uint32_t add);

// Replaces the wall clock (seconds since 1970) of the UUID generator; null restores it.
typedef int64_t (*MxfUidClockFunc)(void);
void mxfUidSetClock(MxfUidClockFunc clock);

// ---- Reference tree ----

#define MXF_UIDTREE_MAX_NODES 400
#define MXF_UIDTREE_MAX_LINKS 400
#define MXF_UIDTREE_MAX_REF_TAGS 200
#define MXF_UIDTREE_MAX_INS_TAGS 10
#define MXF_UIDTREE_MAX_DYN_TAGS 100
#define MXF_UIDTREE_MAX_DEPTH 100
#define MXF_UIDTREE_MAX_UID 64
#define MXF_UIDTREE_DEFAULT_DYN_TAGS 10

// One strong reference of a set.
typedef struct MxfSetUidLinkTbl {
  MxfLTagType tag_type;  // of the referencing property; 101 when unknown
  uint8_t tag_code[2];  // its local tag
  uint8_t *uuid;        // the referenced UUID inside the property's value
  uint16_t uuid_size;   // at most 64
  int16_t index;        // the node carrying that UUID as InstanceUID
} MxfSetUidLinkTbl;

// One set of the region.
typedef struct MxfSetUidTreeTbl {
  uint8_t exec_flag;      // the set's kind has a row in the key table
  uint8_t done;           // its properties were read (import)
  uint8_t through;        // visited mark of a traversal
  uint8_t ltag_exist;     // local set
  int32_t seq;            // visit number given by import
  MxfSetKeyType skey_type;      // from the key; 1 for an unknown key
  MxfSetKeyType sub_skey_type;  // refined kind; skey_type until refined
  uint8_t *skey_code;     // first byte of the set's key
  int32_t set_size;       // key + length field + value
  uint8_t *items_data;    // first byte of the value
  int32_t items_size;
  uint8_t *uuid;          // value of the InstanceUID property; null when none
  uint16_t uuid_size;     // at most 64
  uint16_t nlink_cnt;
  MxfSetUidLinkTbl *nlink_start;
} MxfSetUidTreeTbl;

// Reference kinds of MxfLinkRefTagTbl.
enum { MXF_REF_STRONG = 1, MXF_REF_STRONG_BATCH = 2, MXF_REF_STRONG_ARRAY = 3 };

typedef struct MxfLinkRefTagTbl {
  uint8_t tag[2];
  int32_t kind;
} MxfLinkRefTagTbl;

// A dynamic local tag of the file: the item id it stands for and the tag.
typedef struct MxfLTagPrimerCollection {
  MxfLTagType item_id;
  uint8_t tag[2];
} MxfLTagPrimerCollection;

// A default dynamic tag (MPEG video descriptor properties) and whether the primer carried it.
typedef struct MxfRefUserLocalTag {
  uint8_t tag[2];
  int16_t found;
} MxfRefUserLocalTag;

// Package kinds and data kinds of a traversal.
enum { MXF_PKG_NONE = 0, MXF_PKG_MATERIAL = 1, MXF_PKG_FILE = 2 };
enum { MXF_DATA_KIND_TIMECODE = 1, MXF_DATA_KIND_PICTURE = 2, MXF_DATA_KIND_SOUND = 3, MXF_DATA_KIND_DATA = 4,
       MXF_DATA_KIND_OTHER = 5 };

typedef struct MxfSolTreeStack {
  int32_t node;
  int32_t next_link;
} MxfSolTreeStack;

typedef struct MxfSolTreeParam {
  int32_t package_kind;
  int32_t data_kind;
  MxfSolTreeStack stack[MXF_UIDTREE_MAX_DEPTH];
  int32_t depth;
} MxfSolTreeParam;

// Start and end callbacks of the traversal, by set kind; each returns 1.
typedef int32_t (*MxfSetKeyFunc)(MxfSetUidTreeTbl *node, MxfSolTreeParam *param);
typedef struct MxfSetKeyFuncTbl {
  MxfSetKeyType skey_type;
  MxfSetKeyFunc start;
  MxfSetKeyFunc end;
} MxfSetKeyFuncTbl;
extern const MxfSetKeyFuncTbl mxf_setkey_func_tbl[];
extern const int32_t mxf_setkey_func_tbl_count;

int32_t mxfSKeyGenericMaterialPackageS(MxfSetUidTreeTbl *node, MxfSolTreeParam *param);
int32_t mxfSKeyGenericMaterialPackageE(MxfSetUidTreeTbl *node, MxfSolTreeParam *param);
int32_t mxfSKeyGenericFilePackageS(MxfSetUidTreeTbl *node, MxfSolTreeParam *param);
int32_t mxfSKeyGenericFilePackageE(MxfSetUidTreeTbl *node, MxfSolTreeParam *param);
int32_t mxfSKeyTrackE(MxfSetUidTreeTbl *node, MxfSolTreeParam *param);
int32_t mxfSKeySequenceE(MxfSetUidTreeTbl *node, MxfSolTreeParam *param);
int32_t mxfSKeyTimecodeComponentE(MxfSetUidTreeTbl *node, MxfSolTreeParam *param);
int32_t mxfSKeySourceClipE(MxfSetUidTreeTbl *node, MxfSolTreeParam *param);

// Stores the data kind of a DataDefinition value in param; returns length.
int32_t mxfLTagDataDefinition(const uint8_t *value, int32_t length, MxfSetUidTreeTbl *node, MxfSolTreeParam *param);

// Builds the tree of a region that starts with a primer pack. node_count and link_count give the
// capacities (at most 400; 0 means 400) and return the counts. The bytes of the region covered by
// the sets read, or -2 with the reason in status (-40121 no primer pack, -40101 a set that cannot
// be read, -40200 a broken traversal: a cycle, a shared child, too deep). A reference that matches
// no InstanceUID is dropped with status -40100.
int32_t mxfCrtUuidRefTree(uint8_t *region, int32_t length, MxfSetUidTreeTbl *nodes, int32_t *node_count,
                          MxfSetUidLinkTbl *links, int32_t *link_count, MxfLinkRefTagTbl *ins_tags,
                          int32_t *ins_tag_count, MxfLinkRefTagTbl *ref_tags, int32_t *ref_tag_count,
                          MxfLTagPrimerCollection *dyn_tags, uint32_t *dyn_tag_count, MxfSolTreeParam *param,
                          int32_t *status);
// The local tag of property id in the occurrence-th (from 0) set of kind (its sub_skey_type) in
// traversal order from the Preface; null when there is none.
uint8_t *mxfFindTagInUidTree(MxfSetKeyType kind, MxfLTagType id, int32_t occurrence, MxfSetUidTreeTbl *nodes,
                             int32_t node_count, MxfSolTreeParam *param);
// 0 when tag is one of the found default dynamic tags, else 1.
int32_t mxfLTagPrimerPairCollectionEntryTest(const MxfRefUserLocalTag *defaults, const uint8_t *tag);

#ifdef __cplusplus
}
#endif
