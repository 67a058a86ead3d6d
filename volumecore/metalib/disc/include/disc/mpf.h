// Media profile (MEDIAPRO.XML): the model, its records, the reader, the writers, the editing
// interface and the edit-list and material conversions. Every record lives in the XML data arena.
#pragma once

#include <stdint.h>
#include <time.h>

#include "metalib/meta_enum.h"
#include "metalib/meta_linkedlist.h"
#include "metalib/meta_nrtsmi.h"
#include "metalib/meta_platform.h"
#include "nrt/nrt_meta.h"

// Declares the media profile model and the functions that read, write, generate and edit it. A
// profile owns three lists of materials, and each material owns lists of components, proxies,
// relevant information and edit items. Besides this ownership tree, records point at each other
// without owning: a component and a material can be linked both ways, and an edit item refers to
// the material it plays. Edits should therefore go through the functions here, whose release
// callbacks keep those links and reference counts consistent. Durations and offsets follow a
// frame-pair scale that a material's frame_pair selects.
struct _XmlParserHandler;
struct _IdxIndexFile;
struct _SmiEditItemTable;
struct _DmtDiscMeta;

#ifdef __cplusplus
extern "C" {
#endif

// List maxima.
#define MPF_MAX_METADATA 1
// Equals 600 + 600 + 99, the sum of the clip, take and edit limits below, so a change to one of
// those affects this value too.
#define MPF_MAX_MATERIAL 1299
#define MPF_MAX_TAKE_MATERIAL 600
#define MPF_MAX_EDIT_MATERIAL 99
#define MPF_MAX_CLIP_NUM 600
#define MPF_MAX_COMPONENT 99
#define MPF_MAX_PROXY 1
#define MPF_MAX_RELEVANT_INFO 3
// Counted per edit-list material, not per profile.
#define MPF_MAX_EDIT_ITEM 300
// Fixed list lengths.
#define MPF_MAX_VIDEO_TYPE 65
// The codec and rate arrays end at the first 0. Keeping that end mark leaves room for 64 video
// codecs, 4 audio codecs and 10 rates.
#define MPF_MAX_AUDIO_TYPE 5
#define MPF_MAX_FPS 11
// Text limits without the terminator.
#define MPF_MAX_URI_LEN 255
// Texts stored in fixed arrays need one byte more than their limit: a system kind of 63 characters
// fits system_kind[64] exactly.
#define MPF_MAX_TITLE_LEN 63
#define MPF_MAX_MEDIA_NAME_LEN 63
#define MPF_MAX_SYSTEM_KIND_LEN 63
#define MPF_MAX_BASE_URI_LEN 255

// Element bits of a material (elements).
#define MPF_ELM_NRT 0x1ULL
// The element bits combine by OR: a material with NRT and proxy elements has 0x1 | 0x8 = 0x9.
#define MPF_ELM_RT 0x2ULL
#define MPF_ELM_PPN 0x4ULL
#define MPF_ELM_PROXY 0x8ULL

// Material kinds (kind of a material or component).
enum {
  // Zero, so a zero-filled record reads as unknown until its kind has been set.
  MPF_KIND_UNKNOWN = 0,
  MPF_KIND_CLIP = 1,
  MPF_KIND_TAKE = 2,
  MPF_KIND_CLPR = 3,
  MPF_KIND_TAKR = 4,
  MPF_KIND_VIRTUAL_TAKE = 5,
  MPF_KIND_EDIT = 6
};

// A plain 32-bit integer, so the compiler does not keep values within the range. Check for 0 to 5
// before using one as an index into the text table.
typedef int32_t _MpfMediaKind;  // 0 none, 1 Merid, 2 Quintara, 3 TLMemoryCard, 4 OVKMemoryCard, 5 Unknown
typedef int32_t _MpfFileType;   // 0 UNKNOWN, 1 MXF, 2 MP4, 3 XML, 4 BiM, 5 PPN, 6 KLV, 7 RV-EDL, 8 AVI
// 0 means that no status is present at all, while 1 is the explicit status none; the two must not
// be merged.
typedef int32_t _MpfMStatus;    // 0 absent, 1 none, 2 OK, 3 NG, 4 KEEP

// Text tables indexed by value, each ended by a null entry.
extern const char *const _MetaMediaKind2Str[7];
// Nine values, 0 to 8, and the ending null. The media kind table has six values and its null in
// the same way.
extern const char *const _MetaFileType2Str[10];
// Has no end entry, unlike the text table it belongs to, so a loop that stops at the null text
// must not read a length for that position.
extern const int32_t MetaFileType2StrLen[9];
// The UMID universal label in front of an edit item's short UMID.
extern const uint8_t MpfUmidUl[10];

// Describes the medium the profile is attached to. The id is held inline, 32 characters and a
// terminator, while the name is a separate owned block that must be released with the record.
typedef struct _MpfAttached {
  char media_id[33];
  _MpfMediaKind media_kind;
  char *media_name;  // owned, at most 63 characters
} _MpfAttached;

// Holds its text inline, so the list entry has no further memory to release.
typedef struct _MpfMetadata {
  char type[64];
} _MpfMetadata;

// Declared ahead because components and materials point at each other.
struct _MpfMaterial;

// A part of a material. It carries its own copy of the media attributes and can also point at the
// material that describes the same content in the profile.
typedef struct _MpfComponent {
  // A separate block here, unlike the inline id of _MpfAttached, so it can be null and has to be
  // freed.
  char *media_id;    // owned, 32 hexadecimal digits
  _MpfMediaKind media_kind;
  char *media_name;  // owned
  char *uri;         // owned
  _MpfFileType type;
  // The text form of type, up to 8 characters. mpfSetFileType writes both together; setting only
  // one leaves the pair contradicting itself.
  char type_str[9];
  _MetaVideoCodec video_type[MPF_MAX_VIDEO_TYPE];  // ended by the first 0
  _MetaAudioCodec audio_type[MPF_MAX_AUDIO_TYPE];
  _MetaFps fps[MPF_MAX_FPS];
  // Tells a real duration of 0 from an absent one, so test this before reading dur.
  _MetaBool dur_set;  // 2: dur holds a value
  int32_t dur;
  // Absent is -1, not 0, so a zero-filled component does not yet mean that the channel count is
  // missing.
  int32_t ch;        // -1 absent
  int32_t video_ch;  // -1 absent
  _MetaAspectRatio aspect_ratio;
  int32_t offset;
  // The material whose component list holds this record. It differs from material_ref, which names
  // the material the component stands for.
  struct _MpfMaterial *parent_material;  // not owned
  // One half of a two-way link: the target's cmpt_ref points back here. Change or clear both ends
  // together, or one of them is left dangling when the other record is freed.
  struct _MpfMaterial *material_ref;     // not owned; back link cmpt_ref
  uint8_t umid[32];
  int32_t kind;
  int32_t frame_pair;
} _MpfComponent;

// Repeats the media attributes of a component but has no parent, no material link and no kind.
// Removing a proxy therefore leaves no back link to clear.
typedef struct _MpfProxy {
  char *media_id;
  _MpfMediaKind media_kind;
  char *media_name;
  char *uri;
  _MpfFileType type;
  char type_str[9];
  _MetaVideoCodec video_type[MPF_MAX_VIDEO_TYPE];
  _MetaAudioCodec audio_type[MPF_MAX_AUDIO_TYPE];
  _MetaFps fps[MPF_MAX_FPS];
  _MetaBool dur_set;
  int32_t dur;
  int32_t ch;
  int32_t video_ch;
  _MetaAspectRatio aspect_ratio;
  int32_t offset;
  uint8_t umid[32];
  int32_t frame_pair;
} _MpfProxy;

// Refers to a file that accompanies a material. It has no codec, channel, aspect ratio or UMID
// fields, so code shared with components and proxies can cover only the media, uri, type, rate and
// time fields.
typedef struct _MpfRelevantInfo {
  char *media_id;
  _MpfMediaKind media_kind;
  char *media_name;
  char *uri;
  _MpfFileType type;
  char type_str[9];
  _MetaFps fps[MPF_MAX_FPS];
  _MetaBool dur_set;
  int32_t dur;
  int32_t offset;
  // Borrowed, so the metadata model must outlive this record or be detached from it before it is
  // freed.
  _NrtMeta *nrt_meta;  // not owned
  int32_t frame_pair;
} _MpfRelevantInfo;

// One entry of an edit list: a cut from a material, with its place on the edit list's own
// timeline. Each time value has its type beside it, and the number means nothing without that
// type.
typedef struct _MpfEditItem {
  // 10 bytes of label and 22 bytes of short UMID fill the 32 bytes exactly.
  uint8_t umid[32];  // MpfUmidUl and the edit item's 22 bytes
  _SmiTtype clip_begin_type;
  // Start of the cut within the source material; begin further down is the position in the edit
  // list.
  int32_t clip_begin;
  _SmiTtype clip_end_type;
  int32_t clip_end;
  int32_t dur;
  _SmiTtype begin_type;
  int32_t begin;
  uint8_t audio_map[8];
  uint64_t flags;        // element bits of the SMIL edit item
  char *id;              // owned, at most 64 characters
  char *title;           // owned, at most 127 characters
  char *alt;             // owned, at most 511 characters
  // A raw block without a length field, so its users rely on the fixed 12 bytes.
  uint8_t *sound_level;  // owned 12-byte block
  // Changing this pointer also means moving one count, from the old material's item_ref_num to the
  // new one's.
  struct _MpfMaterial *material;  // not owned; counted in its item_ref_num
} _MpfEditItem;

// The central record, used for clips, takes and edit lists alike. The kind field tells which it
// is, and so which lists matter: edit items, for example, belong to edit lists.
typedef struct _MpfMaterial {
  _MetaLinkedList component;      // _MpfComponent, at most 99
  _MetaLinkedList proxy;          // _MpfProxy, at most 1
  _MetaLinkedList relevant_info;  // _MpfRelevantInfo, at most 3
  _MetaLinkedList edititem;       // _MpfEditItem, at most 300
  char *uri;                      // owned, at most 255 characters
  _MpfFileType type;
  char type_str[9];
  _MetaVideoCodec video_type[MPF_MAX_VIDEO_TYPE];
  _MetaAudioCodec audio_type[MPF_MAX_AUDIO_TYPE];
  _MetaFps fps[MPF_MAX_FPS];
  // A stored 100 becomes 200 when the material changes to frame pairs. Code that changes
  // frame_pair must scale dur and offset in the same step, and must not do it twice.
  int32_t dur;  // doubled while frame_pair is 2
  int32_t ch;        // -1 absent
  int32_t video_ch;  // -1 absent
  _MetaAspectRatio aspect_ratio;
  int32_t offset;  // doubled while frame_pair is 2
  uint8_t umid[32];
  char *title;  // owned, at most 63 characters
  _MpfMStatus status;
  int32_t kind;
  // The component that stands for this material elsewhere, whose material_ref points back here.
  _MpfComponent *cmpt_ref;  // not owned
  _MetaBool valid;
  int32_t frame_pair;  // 0 none, 1 illegal, 2 frame pairs
  _MetaBool converted;
  // Tells which kinds of element are present without a walk through the lists, so it has to follow
  // changes to the proxy and relevant information lists.
  uint64_t elements;  // MPF_ELM_* bits
  // Number of edit items whose material pointer refers to this record. While it is above 0,
  // freeing the material affects edit lists as well.
  int32_t item_ref_num;
} _MpfMaterial;

// Root of the model and owner of everything below it, apart from pointers marked as not owned.
// Clips, takes and edit lists are kept in separate lists, so an index is meaningful only together
// with its list.
typedef struct _MpfMediaProfile {
  char created_at[26];
  // Room for four characters and the terminator. version_num holds the version as a number, which
  // the writer uses when no other is asked for.
  char version[5];
  int32_t version_num;
  // 16 characters and the terminator, which is the length of a 64-bit identifier in hexadecimal.
  char system_id[17];
  char system_kind[64];
  _MpfAttached *attached;
  _MetaLinkedList metadata;       // _MpfMetadata, at most 1
  _MetaLinkedList material;       // _MpfMaterial, at most 1299
  _MetaLinkedList take_material;  // at most 600
  _MetaLinkedList edit_material;  // at most 99
  int32_t clip_num;
  int32_t take_num;
  int32_t edit_num;
  char *base_uri;  // owned, at most 255 characters
} _MpfMediaProfile;

// Filled by the reader to tell where and why a parse failed.
typedef struct _MpfErrInfo {
  int32_t line;
  int32_t err_no;
} _MpfErrInfo;

// Summary of a clip, take or edit-list material; its pointers borrow from the profile.
typedef struct _MpfMaterialInfo {
  // The pointers in this summary belong to the profile. Use them before the material is edited or
  // freed, and do not free them through the summary.
  const char *uri;
  const char *nrt_uri;
  const char *rt_uri;
  const char *ppn_uri;
  const char *proxy_uri;
  const char *component_uri;
  const uint8_t *umid;
  const uint8_t *proxy_umid;
  uint32_t type;
  // The lists are copied by value in the same fixed sizes as in the records, but with unsigned
  // elements.
  uint32_t video_type[MPF_MAX_VIDEO_TYPE];
  uint32_t audio_type[MPF_MAX_AUDIO_TYPE];
  uint32_t fps[MPF_MAX_FPS];
  uint32_t dur;
  uint32_t ch;
  uint32_t video_ch;
  uint32_t aspect_ratio;
  uint32_t offset;
  uint64_t elements;
  _NrtMeta *nrt_meta;
  _MetaBool virtual_take;
  _MetaBool converted;
} _MpfMaterialInfo;

// ---- Model: allocation, release, scans.
_MetaResult mpfAllocateMediaProfile(_MpfMediaProfile **out);
_MetaResult mpfAllocateAttached(_MpfAttached **out);
// Inserting allocators: index 0..size; -30002 bad argument, -30003 out of memory, -30005 list full.
_MetaResult mpfAllocateMetadata(_MetaLinkedList *list, int32_t index, _MpfMetadata **out);
// Takes the list as an argument because the profile has three lists of materials. An index equal
// to the size appends: with 3 entries, index 3 adds at the end and 4 is a bad argument.
_MetaResult mpfAllocateMaterial(_MetaLinkedList *list, int32_t index, _MpfMaterial **out);
_MetaResult mpfAllocateComponent(_MetaLinkedList *list, int32_t index, _MpfComponent **out);
_MetaResult mpfAllocateProxy(_MetaLinkedList *list, int32_t index, _MpfProxy **out);
_MetaResult mpfAllocateRelevantInfo(_MetaLinkedList *list, int32_t index, _MpfRelevantInfo **out);
_MetaResult mpfAllocateEditItem(_MetaLinkedList *list, int32_t index, _MpfEditItem **out);

// Works on the whole profile, while the releases below for list records take a list and a
// position.
_MetaResult mpfFreeMediaProfile(_MpfMediaProfile *profile);
_MetaResult mpfFreeAttached(_MpfAttached *attached);
_MetaResult mpfFreeMetadata(_MetaLinkedList *list, int32_t index);
// Removal by position shifts the entries behind it, so a loop that deletes several should run from
// the end or stay on the same index.
_MetaResult mpfFreeMaterial(_MetaLinkedList *list, int32_t index);
_MetaResult mpfFreeComponent(_MetaLinkedList *list, int32_t index);
_MetaResult mpfFreeProxy(_MetaLinkedList *list, int32_t index);
_MetaResult mpfFreeRelevantInfo(_MetaLinkedList *list, int32_t index);
_MetaResult mpfFreeEditItem(_MetaLinkedList *list, int32_t index);
// Release callbacks of the lists (the material's keeps links and reference counts consistent).
void mpfDelObjMaterial(void *material);
// The callbacks take void pointers because the linked list does not know its element type.
// Registering one for a list of another type would compile and then misread the record.
void mpfDelObjComponent(void *component);
void mpfDelObjProxy(void *proxy);
void mpfDelObjRelevantInfo(void *info);
void mpfDelObjEditItem(void *item);

_MpfMediaKind mpfMediaKindScan(const char *text, uint32_t length);
_MpfFileType mpfFileTypeScanMeta(const char *text, uint32_t length);
const char *mpfGetFileTypeStr(_MpfFileType type);
// Stores type and its text into the pair of a material, component, proxy or relevant info.
_MetaResult mpfSetFileType(_MpfFileType *type, char type_str[9], _MpfFileType value);
// An unsigned length goes with the text, as in the other two scans, so the caller has to measure
// it first.
_MpfMStatus mpfMStatusScan(const char *text, uint32_t length);
int32_t mpfGetVersionNumber(const _MpfMediaProfile *profile);

// Duration of an edit item in frames: doubled for a 50p or 59.94p material.
uint32_t metaGetMpfEditItemDuration(const _MpfEditItem *item);

// ---- Reader.
_MetaResult mpfParseMediaProfile(const char *text, int32_t length, _MpfMediaProfile **out,
                                 struct _XmlParserHandler *handle, _MpfErrInfo *err);

// ---- Writer.
_MetaResult mpfSrlzMediaProfile(char *buf, int32_t size, _MpfMediaProfile *profile, int32_t *length);
// INT_MAX for a version: the profile's version_num.
_MetaResult mpfSrlzMediaProfileWithVersion(char *buf, int32_t size, _MpfMediaProfile *profile, int32_t *length,
                                           int32_t version);
// The document's length, or -1.
int32_t MediaProfileSerialize(const _MpfMediaProfile *profile, char *buf, int32_t size, _MetaBool pretty,
                              int32_t version);
// Element writers: bytes written at buf (space left: size), or -1.
int32_t mpfSerializeElementMediaProfile(const _MpfMediaProfile *profile, char *buf, int32_t size, _MetaBool pretty,
                                        char *scratch, int32_t version);
int32_t mpfSerializeElementMediaProfileGrp(void);
// After a write the caller moves buf on by the result and lowers size by the same amount: 40 bytes
// written of 100 leave buf + 40 and 60. A result of -1 must be tested before it is added.
int32_t mpfSerializeElementProperties(const _MpfMediaProfile *profile, char *buf, int32_t size, _MetaBool pretty,
                                      char *scratch, int32_t version);
// Takes no version, as do the attached and metadata writers, so a version override passed down
// through the arguments does not reach these elements.
int32_t mpfSerializeElementSystem(const _MpfMediaProfile *profile, char *buf, int32_t size, _MetaBool pretty,
                                  char *scratch);
int32_t mpfSerializeElementAttached(const _MpfAttached *attached, char *buf, int32_t size, _MetaBool pretty,
                                    char *scratch);
int32_t mpfSerializeElementMetadata(const _MpfMetadata *metadata, char *buf, int32_t size, _MetaBool pretty,
                                    char *scratch);
// Needs the version only to pass on to the material level and below, where elements can differ by
// version.
int32_t mpfSerializeElementContents(const _MpfMediaProfile *profile, char *buf, int32_t size, _MetaBool pretty,
                                    char *scratch, int32_t version);
int32_t mpfSerializeElementMaterial(const _MpfMaterial *material, char *buf, int32_t size, _MetaBool pretty,
                                    char *scratch, int32_t version);
int32_t mpfSerializeElementComponent(const _MpfComponent *component, char *buf, int32_t size, _MetaBool pretty,
                                     char *scratch, int32_t version);
int32_t mpfSerializeElementProxy(const _MpfProxy *proxy, char *buf, int32_t size, _MetaBool pretty, char *scratch,
                                 int32_t version);
int32_t mpfSerializeElementRelevantInfo(const _MpfRelevantInfo *info, char *buf, int32_t size, _MetaBool pretty,
                                        char *scratch, int32_t version);
// Depends on the version as well as the rates, so a list accepted for one version has to be
// checked again for another.
_MetaBool mpfIsSupportedFps(const _MetaFps fps[MPF_MAX_FPS], int32_t version);

// ---- Generation from the volume index.
_MetaResult idxmpfSrlzMediaPro(char *buf, int32_t size, const struct _IdxIndexFile *index,
                               const struct _DmtDiscMeta *disc_meta, int32_t *length, const struct tm *date,
                               _MetaBool use_alias, const char *system_id, const char *system_kind,
                               int32_t zone_minutes, _MpfMediaKind media_kind, _MetaBool no_proxy);
// Three versions are given separately: for the profile, for the disc meta and for its lib
// namespace. The disc meta writer takes the last two as separate arguments too.
_MetaResult idxmpfSrlzMediaProWithVersion(char *buf, int32_t size, const struct _IdxIndexFile *index,
                                          const struct _DmtDiscMeta *disc_meta, int32_t *length,
                                          const struct tm *date, _MetaBool use_alias, const char *system_id,
                                          const char *system_kind, int32_t zone_minutes, _MpfMediaKind media_kind,
                                          _MetaBool no_proxy, int32_t version, int32_t disc_meta_version,
                                          int32_t lib_version);

// ---- Editing interface: profile and header.
_MetaResult mpfCreateMediaProfile(_MpfMediaProfile **out, const struct tm *date, int32_t zone_minutes,
                                  const char *version);
// The zone is given in minutes, not hours, so one hour is 60.
_MetaResult mpfSetCreatedAt(_MpfMediaProfile *profile, const struct tm *date, int32_t zone_minutes);
// The zone text goes to a caller's buffer whose size is not passed, so the caller has to provide
// enough room.
_MetaResult mpfGetCreatedAt(const _MpfMediaProfile *profile, struct tm *date, char *zone);
_MetaResult mpfSetVersion(_MpfMediaProfile *profile, const char *version);
const char *mpfGetVersion(const _MpfMediaProfile *profile);
_MetaResult mpfSetBaseUri(_MpfMediaProfile *profile, const char *uri);
const char *mpfGetBaseUri(const _MpfMediaProfile *profile);
// Sets the id and the kind in one call. The record holds them in arrays of 17 and 64 bytes,
// terminators included.
_MetaResult mpfSetSystemInfo(_MpfMediaProfile *profile, const char *system_id, const char *system_kind);
const char *mpfGetSystemId(const _MpfMediaProfile *profile);
const char *mpfGetSystemKind(const _MpfMediaProfile *profile);
_MetaResult mpfSetAttached(_MpfMediaProfile *profile, const char *media_id, _MpfMediaKind media_kind,
                           const char *media_name);
const char *mpfGetAttachedMediaId(const _MpfMediaProfile *profile);
_MpfMediaKind mpfGetAttachedMediaKind(const _MpfMediaProfile *profile);
const char *mpfGetAttachedMediaName(const _MpfMediaProfile *profile);

// Material lists.
_MetaResult mpfAddMaterial(_MpfMediaProfile *profile, int32_t index, _MpfMaterial **out);
// The append forms take no index and so spare the caller from asking for the list's size first.
// The record comes back through out and belongs to the list.
_MetaResult mpfAppendMaterial(_MpfMediaProfile *profile, _MpfMaterial **out);
// Pointers to the deleted material held by the caller are invalid afterwards, and positions behind
// it move down by one.
_MetaResult mpfDltMaterial(_MpfMediaProfile *profile, int32_t index);
int32_t mpfGetMaterialNum(_MpfMediaProfile *profile);
_MpfMaterial *mpfGetMaterial(_MpfMediaProfile *profile, int32_t index);
// Takes have their own list and limit of 600, so indexes from the clip list must not be used here.
_MetaResult mpfAddTakeMaterial(_MpfMediaProfile *profile, int32_t index, _MpfMaterial **out);
_MetaResult mpfAppendTakeMaterial(_MpfMediaProfile *profile, _MpfMaterial **out);
_MetaResult mpfDltTakeMaterial(_MpfMediaProfile *profile, int32_t index);
int32_t mpfGetTakeMaterialNum(_MpfMediaProfile *profile);
_MpfMaterial *mpfGetTakeMaterial(_MpfMediaProfile *profile, int32_t index);
// The edit list limit is 99, far below the 600 of clips and takes, so this call is the first to
// meet a full list.
_MetaResult mpfAddEditMaterial(_MpfMediaProfile *profile, int32_t index, _MpfMaterial **out);
_MetaResult mpfAppendEditMaterial(_MpfMediaProfile *profile, _MpfMaterial **out);
_MetaResult mpfDltEditMaterial(_MpfMediaProfile *profile, int32_t index);
int32_t mpfGetEditMaterialNum(_MpfMediaProfile *profile);
_MpfMaterial *mpfGetEditMaterial(_MpfMediaProfile *profile, int32_t index);

// Sub-record lists of a material.
_MetaResult mpfAddComponent(_MpfMaterial *material, int32_t index, _MpfComponent **out);
_MetaResult mpfAppendComponent(_MpfMaterial *material, _MpfComponent **out);
// The component may be linked to a material through material_ref, so use this call rather than
// freeing the record directly.
_MetaResult mpfDltComponent(_MpfMaterial *material, int32_t index);
int32_t mpfGetComponentNum(_MpfMaterial *material);
_MpfComponent *mpfGetComponent(_MpfMaterial *material, int32_t index);
// At most one proxy fits in a material, so on an empty list 0 is the only usable index, and a
// second proxy needs the first to be deleted.
_MetaResult mpfAddProxy(_MpfMaterial *material, int32_t index, _MpfProxy **out);
_MetaResult mpfAppendProxy(_MpfMaterial *material, _MpfProxy **out);
_MetaResult mpfDltProxy(_MpfMaterial *material, int32_t index);
int32_t mpfGetProxyNum(_MpfMaterial *material);
_MpfProxy *mpfGetProxy(_MpfMaterial *material, int32_t index);
_MetaResult mpfAddRelevantInfo(_MpfMaterial *material, int32_t index, _MpfRelevantInfo **out);
_MetaResult mpfAppendRelevantInfo(_MpfMaterial *material, _MpfRelevantInfo **out);
_MetaResult mpfDltRelevantInfo(_MpfMaterial *material, int32_t index);
int32_t mpfGetRelevantInfoNum(_MpfMaterial *material);
_MpfRelevantInfo *mpfGetRelevantInfo(_MpfMaterial *material, int32_t index);
// Finds an entry by file type instead of position, which suits a list of at most three entries
// with different roles.
_MpfRelevantInfo *mpfDtctRelevantInfoByType(_MpfMaterial *material, _MpfFileType type);

// Attribute accessors (durations and offsets in the frame-pair scale).
// Materials.
_MetaResult mpfSetMaterialUri(_MpfMaterial *record, const char *uri);
const char *mpfGetMaterialUri(const _MpfMaterial *record);
_MetaResult mpfSetMaterialType(_MpfMaterial *record, _MpfFileType type);
_MpfFileType mpfGetMaterialType(const _MpfMaterial *record);
_MetaResult mpfSetMaterialVideoType(_MpfMaterial *record, const _MetaVideoCodec list[MPF_MAX_VIDEO_TYPE]);
// Loop up to this count and not to the array length, since the entries from the first 0 on carry
// no value.
uint32_t mpfGetMaterialVideoTypeNum(const _MpfMaterial *record);
_MetaVideoCodec mpfGetMaterialVideoType(const _MpfMaterial *record, int32_t index);
_MetaResult mpfSetMaterialAudioType(_MpfMaterial *record, const _MetaAudioCodec list[MPF_MAX_AUDIO_TYPE]);
uint32_t mpfGetMaterialAudioTypeNum(const _MpfMaterial *record);
_MetaAudioCodec mpfGetMaterialAudioType(const _MpfMaterial *record, int32_t index);
_MetaResult mpfSetMaterialFps(_MpfMaterial *record, const _MetaFps list[MPF_MAX_FPS]);
uint32_t mpfGetMaterialFpsNum(const _MpfMaterial *record);
_MetaFps mpfGetMaterialFps(const _MpfMaterial *record, int32_t index);
// The value is expected in the scale the material currently uses: for a frame-pair material that
// is the doubled one, so 100 pairs are passed as 200.
_MetaResult mpfSetMaterialDur(_MpfMaterial *record, uint32_t value);
uint32_t mpfGetMaterialDur(const _MpfMaterial *record);
_MetaResult mpfSetMaterialCh(_MpfMaterial *record, uint32_t value);
// The field behind this uses -1 for absent, but the result is unsigned. A test for a value below 0
// can never succeed on it.
uint32_t mpfGetMaterialCh(const _MpfMaterial *record);
_MetaResult mpfSetMaterialVideoCh(_MpfMaterial *record, uint32_t value);
uint32_t mpfGetMaterialVideoCh(const _MpfMaterial *record);
_MetaResult mpfSetMaterialAspectRatio(_MpfMaterial *record, _MetaAspectRatio ratio);
_MetaAspectRatio mpfGetMaterialAspectRatio(const _MpfMaterial *record);
_MetaResult mpfSetMaterialOffset(_MpfMaterial *record, uint32_t value);
uint32_t mpfGetMaterialOffset(const _MpfMaterial *record);
// No length is passed for the UMID, and the record's field has 32 bytes, so a shorter buffer must
// not be given.
_MetaResult mpfSetMaterialUmid(_MpfMaterial *record, const uint8_t *umid);
uint8_t *mpfGetMaterialUmid(_MpfMaterial *record);
_MetaResult mpfSetMaterialTitle(_MpfMaterial *record, const char *title);
const char *mpfGetMaterialTitle(const _MpfMaterial *record);
_MetaResult mpfSetMaterialStatus(_MpfMaterial *record, _MpfMStatus status);
_MpfMStatus mpfGetMaterialStatus(const _MpfMaterial *record);
// Takes no value: the call can put a material into the frame-pair state but offers no argument to
// take it out again.
_MetaResult mpfSetMaterialIsFramePair(_MpfMaterial *record);
int32_t mpfGetMaterialIsFramePair(const _MpfMaterial *record);
// Components.
_MetaResult mpfSetComponentUri(_MpfComponent *record, const char *uri);
const char *mpfGetComponentUri(const _MpfComponent *record);
_MetaResult mpfSetComponentType(_MpfComponent *record, _MpfFileType type);
_MpfFileType mpfGetComponentType(const _MpfComponent *record);
_MetaResult mpfSetComponentVideoType(_MpfComponent *record, const _MetaVideoCodec list[MPF_MAX_VIDEO_TYPE]);
uint32_t mpfGetComponentVideoTypeNum(const _MpfComponent *record);
_MetaVideoCodec mpfGetComponentVideoType(const _MpfComponent *record, int32_t index);
_MetaResult mpfSetComponentAudioType(_MpfComponent *record, const _MetaAudioCodec list[MPF_MAX_AUDIO_TYPE]);
uint32_t mpfGetComponentAudioTypeNum(const _MpfComponent *record);
_MetaAudioCodec mpfGetComponentAudioType(const _MpfComponent *record, int32_t index);
_MetaResult mpfSetComponentFps(_MpfComponent *record, const _MetaFps list[MPF_MAX_FPS]);
uint32_t mpfGetComponentFpsNum(const _MpfComponent *record);
_MetaFps mpfGetComponentFps(const _MpfComponent *record, int32_t index);
// A component keeps a dur_set flag beside the number, which a material does not have, so writing
// the dur field directly is not enough to make a duration present.
_MetaResult mpfSetComponentDur(_MpfComponent *record, uint32_t value);
uint32_t mpfGetComponentDur(const _MpfComponent *record);
_MetaResult mpfSetComponentCh(_MpfComponent *record, uint32_t value);
uint32_t mpfGetComponentCh(const _MpfComponent *record);
_MetaResult mpfSetComponentVideoCh(_MpfComponent *record, uint32_t value);
uint32_t mpfGetComponentVideoCh(const _MpfComponent *record);
_MetaResult mpfSetComponentAspectRatio(_MpfComponent *record, _MetaAspectRatio ratio);
_MetaAspectRatio mpfGetComponentAspectRatio(const _MpfComponent *record);
_MetaResult mpfSetComponentOffset(_MpfComponent *record, uint32_t value);
uint32_t mpfGetComponentOffset(const _MpfComponent *record);
_MetaResult mpfSetComponentUmid(_MpfComponent *record, const uint8_t *umid);
uint8_t *mpfGetComponentUmid(_MpfComponent *record);
// The id, kind and name of the medium are given together, so that a component does not end up with
// the id of one medium and the name of another.
_MetaResult mpfSetComponentMediaInfo(_MpfComponent *record, const char *media_id, _MpfMediaKind media_kind, const char *media_name);
const char *mpfGetComponentMediaId(const _MpfComponent *record);
_MpfMediaKind mpfGetComponentMediaKind(const _MpfComponent *record);
const char *mpfGetComponentMediaName(const _MpfComponent *record);
_MetaResult mpfSetComponentIsFramePair(_MpfComponent *record);
int32_t mpfGetComponentIsFramePair(const _MpfComponent *record);
// Proxies.
_MetaResult mpfSetProxyUri(_MpfProxy *record, const char *uri);
const char *mpfGetProxyUri(const _MpfProxy *record);
_MetaResult mpfSetProxyType(_MpfProxy *record, _MpfFileType type);
_MpfFileType mpfGetProxyType(const _MpfProxy *record);
_MetaResult mpfSetProxyVideoType(_MpfProxy *record, const _MetaVideoCodec list[MPF_MAX_VIDEO_TYPE]);
uint32_t mpfGetProxyVideoTypeNum(const _MpfProxy *record);
_MetaVideoCodec mpfGetProxyVideoType(const _MpfProxy *record, int32_t index);
_MetaResult mpfSetProxyAudioType(_MpfProxy *record, const _MetaAudioCodec list[MPF_MAX_AUDIO_TYPE]);
uint32_t mpfGetProxyAudioTypeNum(const _MpfProxy *record);
_MetaAudioCodec mpfGetProxyAudioType(const _MpfProxy *record, int32_t index);
_MetaResult mpfSetProxyFps(_MpfProxy *record, const _MetaFps list[MPF_MAX_FPS]);
uint32_t mpfGetProxyFpsNum(const _MpfProxy *record);
_MetaFps mpfGetProxyFps(const _MpfProxy *record, int32_t index);
// Follows the same dur_set rule as a component.
_MetaResult mpfSetProxyDur(_MpfProxy *record, uint32_t value);
uint32_t mpfGetProxyDur(const _MpfProxy *record);
_MetaResult mpfSetProxyCh(_MpfProxy *record, uint32_t value);
uint32_t mpfGetProxyCh(const _MpfProxy *record);
_MetaResult mpfSetProxyVideoCh(_MpfProxy *record, uint32_t value);
uint32_t mpfGetProxyVideoCh(const _MpfProxy *record);
_MetaResult mpfSetProxyAspectRatio(_MpfProxy *record, _MetaAspectRatio ratio);
_MetaAspectRatio mpfGetProxyAspectRatio(const _MpfProxy *record);
_MetaResult mpfSetProxyOffset(_MpfProxy *record, uint32_t value);
uint32_t mpfGetProxyOffset(const _MpfProxy *record);
_MetaResult mpfSetProxyUmid(_MpfProxy *record, const uint8_t *umid);
uint8_t *mpfGetProxyUmid(_MpfProxy *record);
_MetaResult mpfSetProxyMediaInfo(_MpfProxy *record, const char *media_id, _MpfMediaKind media_kind, const char *media_name);
const char *mpfGetProxyMediaId(const _MpfProxy *record);
_MpfMediaKind mpfGetProxyMediaKind(const _MpfProxy *record);
const char *mpfGetProxyMediaName(const _MpfProxy *record);
_MetaResult mpfSetProxyIsFramePair(_MpfProxy *record);
int32_t mpfGetProxyIsFramePair(const _MpfProxy *record);
// Relevant information.
_MetaResult mpfSetRelevantInfoUri(_MpfRelevantInfo *record, const char *uri);
const char *mpfGetRelevantInfoUri(const _MpfRelevantInfo *record);
// The record keeps the type as a number and as text, so change it through a setter and not by
// assigning the field.
_MetaResult mpfSetRelevantInfoType(_MpfRelevantInfo *record, _MpfFileType type);
_MpfFileType mpfGetRelevantInfoType(const _MpfRelevantInfo *record);
_MetaResult mpfSetRelevantInfoFps(_MpfRelevantInfo *record, const _MetaFps list[MPF_MAX_FPS]);
uint32_t mpfGetRelevantInfoFpsNum(const _MpfRelevantInfo *record);
_MetaFps mpfGetRelevantInfoFps(const _MpfRelevantInfo *record, int32_t index);
_MetaResult mpfSetRelevantInfoDur(_MpfRelevantInfo *record, uint32_t value);
uint32_t mpfGetRelevantInfoDur(const _MpfRelevantInfo *record);
_MetaResult mpfSetRelevantInfoOffset(_MpfRelevantInfo *record, uint32_t value);
uint32_t mpfGetRelevantInfoOffset(const _MpfRelevantInfo *record);
_MetaResult mpfSetRelevantInfoMediaInfo(_MpfRelevantInfo *record, const char *media_id, _MpfMediaKind media_kind, const char *media_name);
const char *mpfGetRelevantInfoMediaId(const _MpfRelevantInfo *record);
_MpfMediaKind mpfGetRelevantInfoMediaKind(const _MpfRelevantInfo *record);
const char *mpfGetRelevantInfoMediaName(const _MpfRelevantInfo *record);
_MetaResult mpfSetRelevantInfoIsFramePair(_MpfRelevantInfo *record);
int32_t mpfGetRelevantInfoIsFramePair(const _MpfRelevantInfo *record);
// The record only borrows the model. The caller stays responsible for freeing it and for keeping
// it alive meanwhile.
_MetaResult mpfSetRelevantInfoNrtMeta(_MpfRelevantInfo *record, struct _NrtMeta *nrt_meta);
struct _NrtMeta *mpfGetRelevantInfoNrtMeta(const _MpfRelevantInfo *record);

// Links, element entries, frame pairs.
_NrtMeta *mpfGetMaterialNrtMeta(_MpfMaterial *material);
// This and the next function follow the two ends of one link: from a material to its component,
// and from that component back to the material.
_MpfComponent *mpfGetMaterialCmptRef(const _MpfMaterial *material);
_MpfMaterial *mpfGetComponentMaterialRef(const _MpfComponent *component);
_MpfMaterial *mpfGetComponentParentMaterial(const _MpfComponent *component);
// Takes both the metadata model and the uri of its file. Ownership of the model does not pass to
// the material.
_MetaResult mpfSetMaterialNrtMeta(_MpfMaterial *material, _NrtMeta *nrt_meta, const char *uri);
_MetaResult mpfSetMaterialRtMeta(_MpfMaterial *material, const char *uri);
_MetaResult mpfSetMaterialPicturePointer(_MpfMaterial *material, const char *uri);
// Takes the proxy's uri and UMID directly, so the caller does not have to build a proxy record
// first.
_MetaResult mpfSetMaterialProxy(_MpfMaterial *material, const char *uri, const uint8_t *umid);
_MetaResult mpfSetRelevantInfoElement(_MpfMaterial *material);
_MetaResult mpfSetProxyElement(_MpfMaterial *material);
// Works over the whole profile. The parse facade calls for it after the material list has been
// converted, so that links and lists are in place when durations are scaled.
_MetaResult mpfSet720pFramePair(_MpfMediaProfile *profile);

// Summaries.
_MetaResult mpfGetMaterialInfo(_MpfMaterial *material, _MpfMaterialInfo *info);
// The three summaries below are split by material kind but fill the same structure, so their
// results can be handled alike.
_MetaResult mpfGetClipMaterialInfo(_MpfMaterial *material, _MpfMaterialInfo *info);
_MetaResult mpfGetTakeMaterialInfo(_MpfMaterial *take, _MpfMaterialInfo *info);
_MetaResult mpfGetEditMaterialInfo(_MpfMaterial *edit, _MpfMaterialInfo *info);
int32_t mpfIsVideoCodecMixed(const _MpfEditItem *first, const _MpfEditItem *second);
// The opposite direction of the summaries: it carries a filled summary into a record. The
// summary's strings belong to the profile it came from, which must still exist at this point.
_MetaResult mpfSetMaterialInfoToMaterial(_MpfMaterial *material, const _MpfMaterialInfo *info);
_MetaResult mpfSetMaterialInfoToClipComponent(_MpfComponent *component, const _MpfMaterialInfo *info);
_MetaResult mpfSetMaterialInfoToTakeComponent(_MpfComponent *component, const _MpfMaterialInfo *info);

// Lists of values.
_MetaResult mpfAppendFps(_MetaFps list[MPF_MAX_FPS], _MetaFps fps);
_MetaResult mpfAppendVideoType(_MetaVideoCodec list[MPF_MAX_VIDEO_TYPE], _MetaVideoCodec codec);
// Takes a whole source array, while the other two appends add a single value. Both arrays must
// have the full length of 5.
_MetaResult mpfAppendAudioType(_MetaAudioCodec list[MPF_MAX_AUDIO_TYPE], const _MetaAudioCodec source[MPF_MAX_AUDIO_TYPE]);
uint32_t mpfGetFpsNum(const _MetaFps list[MPF_MAX_FPS]);
// Replaces *field by a copy of text (null: empty); -30002 above max characters, -30003.
_MetaResult mpfSetString(char **field, const char *text, uint32_t max);

// Searches (clip list, then take list).
_MpfMaterial *mpfSearchMaterialByUmid(_MpfMediaProfile *profile, const uint8_t *umid, int32_t *index);
// Edit-list materials are not covered by these searches, so a miss does not prove that the uri is
// absent from the profile.
_MpfMaterial *mpfSearchMaterialByUri(_MpfMediaProfile *profile, const char *uri, int32_t *index);

// Kinds.
int32_t mpfCheckTakeClipByUri(const char *uri);
// Sets the kind field that the checks below are about, so a material whose uri or role has changed
// needs this call again.
int32_t mpfSetMaterialKind(_MpfMaterial *material);
int32_t mpfSetComponentKind(_MpfComponent *component);
// _MetaBool uses 2 for true and 1 for false, as dur_set and the disc meta writer show. Compare
// with 2, since a plain truth test would accept both.
_MetaBool mpfIsClipMaterial(const _MpfMaterial *material);
_MetaBool mpfIsTakeMaterial(const _MpfMaterial *material);
_MetaBool mpfIsVirtualTakeMaterial(const _MpfMaterial *material);
_MetaBool mpfIsEditMaterial(const _MpfMaterial *material);
_MetaBool mpfIsClipComponent(const _MpfComponent *component);
_MetaBool mpfIsTakeComponent(const _MpfComponent *component);
uint32_t mpfGetTakeClipOffset(_MpfMaterial *take);

// ---- Edit items and conversions.
int32_t mpfGetEditItemNum(_MpfMaterial *edit);
// The item still belongs to the edit list; deleting it there makes the pointer invalid.
_MpfEditItem *mpfGetEditItem(_MpfMaterial *edit, int32_t index);
_MetaResult mpfAddEditItem(_MpfMaterial *edit, int32_t index, _MpfEditItem **out);
_MetaResult mpfAppendEditItem(_MpfMaterial *edit, _MpfEditItem **out);
_MetaResult mpfDltEditItem(_MpfMaterial *edit, int32_t index);
// Each removed item gives back its reference on a material, which is why the list should not
// simply be dropped.
_MetaResult mpfDltAllEditItems(_MpfMaterial *edit);
_MetaResult mpfDltSubClip(_MpfMaterial *edit, int32_t index);
_SmiTtype mpfGetEditItemClipBeginType(const _MpfEditItem *item);
_SmiTtype mpfGetEditItemClipEndType(const _MpfEditItem *item);
_SmiTtype mpfGetEditItemBeginType(const _MpfEditItem *item);
// Read it together with the type from the matching type getter, because the frame value alone does
// not say how it is counted.
uint32_t mpfGetEditItemClipBeginFrame(const _MpfEditItem *item);
uint32_t mpfGetEditItemClipEndFrame(const _MpfEditItem *item);
uint32_t mpfGetEditItemDuration(const _MpfEditItem *item);
uint32_t mpfGetEditItemBeginFrame(const _MpfEditItem *item);
_MetaResult mpfAddSubClip(_MpfMaterial *edit, _MpfMaterial *clip, int32_t index, _SmiTtype time_type);
// Adds only the part between in and out, while mpfAddSubClip takes no range. Both points are read
// in the given time type.
_MetaResult mpfAddSubClipWithInOut(_MpfMaterial *edit, _MpfMaterial *clip, int32_t index, _SmiTtype time_type,
                                   uint32_t in, uint32_t out);
_MetaFps mpfGetFpsValFromList(const _MpfMaterial *material);
_MetaResult mpfUpdateEditItemBegin(_MpfMaterial *edit, _NrtMeta *nrt_meta);
_MetaBool mpfCheckCutEdit(_MpfMaterial *edit);
_MetaBool mpfIsDefaultSoundLevelEditList(_MpfMaterial *edit);
_MetaBool mpfCheckIsAllAudioElementBitOn(const _MpfEditItem *item);
_MetaResult mpfRefreshEditListParam(_MpfMaterial *edit);
// Fills an edit-list material from a SMIL edit table. The profile is needed as well, because each
// item refers to a material that has to be found in it.
_MetaResult mpfConvertEditItemsFromEditItemTable(_MpfMediaProfile *profile, _MpfMaterial *edit,
                                                 struct _SmiEditItemTable *table, _MetaBool create);
// The reverse conversion. It returns a table through a pointer to pointer and needs no profile, as
// the items already hold their material pointers.
_MetaResult mpfConvertEditItemsToEditItemTable(_MpfMaterial *edit, struct _SmiEditItemTable **table);
_MetaResult mpfAddVirtualTake(_MpfMediaProfile *profile, int32_t index, _MpfMaterial *clip);
_MetaResult mpfAppendVirtualTake(_MpfMediaProfile *profile, _MpfMaterial *clip);
// Belongs right after a parse: the facade runs it before the frame pairs are set.
_MetaResult mpfConvertMaterialList(_MpfMediaProfile *profile);
// Has the same signature as the list release callbacks, so it can stand where one of those is
// expected.
void mpfDelObjfMaterialDmy(void *material);

// ---- Key frames against a media profile, the NRT model of a take.
_MetaResult dmtGetKeyFrameClipWithMediaProfile(const struct _DmtDiscMeta *meta, _MpfMediaProfile *profile,
                                               _MpfMaterial **material);
// Does the work of dmtParseDiscMetaPostProcess with a media profile in place of the volume index,
// for callers that have only the profile.
_MetaResult dmtParseDiscMetaPostProcessWithMediaProfile(struct _DmtDiscMeta *meta, _MpfMediaProfile *profile);
_MetaResult mpfCreateTakeToClipNrtMeta(_MpfMaterial *take, const uint8_t *umid, const struct tm *date,
                                       int32_t zone_minutes, _NrtMeta **out);

#ifdef __cplusplus
}
#endif
