// Essence marks: kinds, names, the shot-mark name table, per-record counts and the index of the
// KLV packet table, queries, and internal marks of the recording ring buffer.
#pragma once

#include <stdint.h>

#include "nrt/nrt_meta.h"
#include "nrt/nrt_result.h"

#ifdef __cplusplus
extern "C" {
#endif

// Essence-mark kinds: one bit per kind; the kind index is the bit number (other: index 18).
typedef uint32_t _MetaEmKind;
enum {
  META_EM_REC_START = 0x1u,
  META_EM_FLASH = 0x2u,
  META_EM_OVER_AUDIO_LIMITER = 0x4u,
  META_EM_WHITE_BALANCE_CHANGE = 0x8u,
  META_EM_FILTER_CHANGE = 0x10u,
  META_EM_SHUTTER_SPEED_CHANGE = 0x20u,
  META_EM_GAIN_CHANGE = 0x40u,
  META_EM_SHOT_MARK1 = 0x80u,
  META_EM_SHOT_MARK2 = 0x100u,
  META_EM_SHOT_MARK3 = 0x200u,
  META_EM_SHOT_MARK4 = 0x400u,
  META_EM_SHOT_MARK5 = 0x800u,
  META_EM_SHOT_MARK6 = 0x1000u,
  META_EM_SHOT_MARK7 = 0x2000u,
  META_EM_SHOT_MARK8 = 0x4000u,
  META_EM_SHOT_MARK9 = 0x8000u,
  META_EM_SHOT_MARK0 = 0x10000u,
  META_EM_CUT = 0x20000u,
  META_EM_OTHER = 0x80000000u
};
#define NRT_EM_RESERVED_NUM 18      // kinds with a fixed or default name (indices 0-17)
#define NRT_EM_SHOT_MARK_NUM 10
#define NRT_EM_SHOT_MARK_FIRST 7    // kind index of shot mark 1
#define NRT_EM_OTHER_INDEX 18
#define NRT_EM_LEN_VALUE_SIZE 35    // length byte and up to 34 name bytes
#define NRT_EM_UTF8_SIZE 49         // UTF-8 name and terminator
#define NRT_EM_NAME_MAX 32          // name bytes (ASCII characters, or 2 x UTF-16 units)
#define NRT_EM_LIMIT_MAX 10800      // marks indexed / allowed per record (one a second, three hours)
#define NRT_EM_LIMIT_EXTRA 3

// Fixed names of kinds 0-17 (shot marks with their default names) and their lengths.
extern const char *const _NrtEmBinStr[NRT_EM_RESERVED_NUM];
extern const uint32_t _NrtEmBinStrSize[NRT_EM_RESERVED_NUM];

// One entry of the process-wide shot-mark name table (shot marks 1-9, 0 in kind order).
typedef struct _NrtInputEmInfo {
  uint32_t em_kind;
  unsigned char key[16];
  int32_t char_count;  // characters (ASCII) or UTF-16 code units
  unsigned char len_value[NRT_EM_LEN_VALUE_SIZE];
  char utf8_string[NRT_EM_UTF8_SIZE];
} _NrtInputEmInfo;
extern _NrtInputEmInfo _nrt_input_em_info[NRT_EM_SHOT_MARK_NUM];

// Recording ring buffer: pages of a 36-byte header and 60 entries, each a frame record and a
// mask of internal essence marks to insert at that frame.
#define NRT_RING_BUFF_ENTRY_NUM 60
typedef struct _NrtRingBuffEntry {
  _NrtFrameInfo frame_info;
  uint32_t em_request;
} _NrtRingBuffEntry;
typedef struct _NrtRingBuffPage {
  unsigned char header[36];
  _NrtRingBuffEntry entry[NRT_RING_BUFF_ENTRY_NUM];
} _NrtRingBuffPage;

// Kind mask to index: lowest set bit among 0-17, 18 for bit 31, 19 for 0, -1 for bits 18-30 only.
int32_t nrtCalEmArrayArg(uint32_t em_kind);
// Sum of the counts the mask selects; -1 for null counts.
int32_t nrtCountEmNum(const uint16_t *counts, uint32_t em_kind);
int32_t nrtGetEmNum(const _NrtMeta *nrt, uint32_t em_kind);
// Recounts every mark, rebuilds the index and sets the KLV table's size: 0, -30002.
int32_t nrtSetNumOfEm(_NrtMeta *nrt);
// Counts and index after one appended entry: 0, -30002.
int32_t nrtUpdateNumOfEmInfo(_NrtMeta *nrt, _NrtKlvChange *prev_last, _NrtKlvChange *added);
// Index area that holds the frame.
int32_t nrtGetEmAreaIndexByFrame(const _NrtMeta *nrt, uint32_t frame);
// The 16-byte essence-mark key, ASCII or UTF-16 end.
void nrtCreateKeyValue(unsigned char *key, int32_t utf16);
// Writes a kind index's length-value into dst (room for NRT_EM_LEN_VALUE_SIZE bytes); the bytes
// written, 0 for an index outside 0-17.
int32_t nrtCreateLengthValue(unsigned char *dst, int32_t index);
// Fills a new KLV entry with a SPOT mark and recounts: 0, -30001, -30003.
int32_t nrtSetNewEmInfo(_NrtMeta *nrt, _NrtKlvChange *entry, uint32_t em_kind, uint32_t frame);

// Shot-mark names (process-wide; one recording at a time).
void nrtInitInputEmInfo(void);
void nrtInitInputEmInfoByIndex(int32_t index);
int32_t nrtSetInputEmInfo(uint32_t em_kind, const char *utf8);
const char *nrtGetInputEmName(uint32_t em_kind);
int32_t nrtConvertEmKindToIndex(uint32_t em_kind);
int32_t nrtCheckIsAsciiString(uint32_t em_kind);
int32_t nrtCheckIsAscii(const char *text);
// UTF-16 text: code units high byte first, ended by a zero unit.
int32_t nrtCheckIsUtf16(const unsigned char *text);
int32_t nrtConvertUtf8ToUtf16(unsigned char *dst, const char *utf8, int32_t units);
int32_t nrtConvertUtf16ToUtf8(char *dst, const unsigned char *utf16, int32_t bytes);

// Kind bit of a length-value's name; 0 for null or a long-form length; META_EM_OTHER unmatched.
uint32_t nrtGetEnumValue(const unsigned char *len_val);
// Kind of every KLV entry from its key and value, then recount: 0, -30002.
int32_t nrtSetEmKind(_NrtMeta *nrt);

// Queries over the marks of a record.
int32_t nrtGetEmNumArea(const _NrtMeta *nrt, uint32_t first, uint32_t last, uint32_t em_kind);
int32_t nrtGetEmExist(const _NrtMeta *nrt, uint32_t em_kind, uint32_t frame);
_NrtKlvChange *nrtGetObjectiveEm(const _NrtMeta *nrt, uint32_t em_kind, uint32_t n);
int32_t nrtSearchPreKlvByFrame(const _NrtMeta *nrt, uint32_t em_kind, uint32_t frame, _NrtKlvChange **out);
int32_t nrtSearchNextKlvByFrame(const _NrtMeta *nrt, uint32_t em_kind, uint32_t frame, _NrtKlvChange **out);
// Last entry before frame and first at or after it; -30001 when none lies at or after it.
int32_t nrtSrchKlvUpper(const _NrtMeta *nrt, uint32_t frame, _NrtKlvChange **before, _NrtKlvChange **at_or_after);

// Internal marks of the ring buffer: a mark's key and length-value into a 252-byte KLV area; the
// page's requests into free KLV areas (count at most 60): 0, -30203, -30002.
int32_t nrtCreateIntEMforRingBuffer(void *unused, unsigned char *klv, uint32_t em_kind);
int32_t nrtMergeIntExtEMforRB(int32_t count, _NrtRingBuffPage *page);

// Debug dumps to the monitor hook.
void nrtPrintBinaryValue(const unsigned char *bytes, int32_t count, const char *label);
void nrtPrintLenValue(const unsigned char *len_val);
void nrtPrintNrtInputEmInfoTbl(int32_t index);

#ifdef __cplusplus
}
#endif
