// NRT attribute scanners and checks, SMIL clock values, track masks and edit durations.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t _NrtWhenStatus;
typedef int32_t _SmiNrtKind;

// SMIL time types: 2 smpte-24, 3 smpte-25, 4 smpte-30, 5 smpte-30-drop, 6 smpte-50, 7 smpte-60,
// 8 smpte-60-drop; 0 not given. Types 6-8 count frame pairs in the model.
typedef int32_t _SmiTtype;
typedef struct _SmiTime {
  _SmiTtype type;
  uint32_t frame;
} _SmiTime;

// Document texts of the NRT enumerations, indexed by value. Also known with a leading underscore
// (_NrtTimeStatus2Str ...); these are the only definitions.
extern const char *const NrtTimeStatus2Str[7];
extern const char *const NrtTriggerStatus2Str[4];
extern const char *const NrtWhenStatus2Str[9];
extern const char *const NrtKlvStatus2Str[5];
extern const char *const NrtPdKind2Str[7];
extern const char *const NrtMStatus2Str[5];
extern const char *const NrtFlip2Str[5];
extern const char *const SmiNrtKind2Str[5];
// Upper-case status texts of the trace output.
extern const char *const StrNrtTimeStatus[7];
extern const char *const StrNrtTriggerStatus[4];
extern const char *const StrNrtKlvStatus[5];

// Essence-mark KLV keys: bytes 0-7, 8-12, and 13-15 of a text mark (ASCII or UTF-16).
extern const unsigned char NrtEmKeyCmn[8];
extern const unsigned char NrtEmKeyJudge[5];
extern const unsigned char NrtEmKeyAscii[3];
extern const unsigned char NrtEmKeyUtf16[3];

// Scanners: exact match of length and bytes, 0 for any other text.
int32_t nrtTimeStatusScan(const char *text, uint32_t length);
int32_t nrtTriggerStatusScan(const char *text, uint32_t length);
_NrtWhenStatus nrtWhenStatusScan(const char *text, uint32_t length);
int32_t nrtKlvStatusScan(const char *text, uint32_t length);
int32_t nrtPdKindScan(const char *text, uint32_t length);
int32_t nrtMStatusScan(const char *text, uint32_t length);  // "OK", "NG", "KEEP"
int32_t nrtFlipScan(const char *text, uint32_t length);
_SmiNrtKind smiNrtKindScan(const char *text, uint32_t length);  // 1 (not 0) for any other text

// 1 when the first length (at most 64) characters are all "F" (the empty UMID), else 0.
int32_t nrtIsEmptyUmidData(const char *text, uint32_t length);
// Size of a BER length field and the value it announces; 0 for 0x00 or 0x80, for more than 8
// length bytes, for n length bytes when a non-zero limit is not above n, or on overflow.
uint64_t nrtGetKlvLength(const unsigned char *data, uint32_t limit, uint32_t *field_size);
// 1 ASCII essence mark, 2 UTF-16 essence mark, 0 any other key (bytes 8-15 examined), -1 for null.
int32_t nrtCheckKlvKey(const unsigned char *key);
// Clears the flag bits the base does not keep (in place, also when invalid): 0 valid, -30001
// invalid, -30002 for another base than 24, 25 or 30 or a null time code.
int32_t nrtChkTcFmt(int32_t base, uint32_t *tc);

// Labels of the set bits 0-15, each followed by ", ", in a static buffer overwritten by the next call.
const char *smiGetComponentString(uint64_t tracks);
int smiPrintComponent(uint64_t tracks);

// Reads "smpte-..=HH:MM:SS:FF" within length bytes: 0; -30001 malformed; -30002 for null.
int32_t smiTransSmpteTcToFrame(const char *text, uint32_t length, _SmiTime *out);
// Writes the clock value into 32 bytes: 0; -30001 (nothing written) for a type outside 2-8;
// -30002 for null.
int32_t smiTransFrameToSmpteTc(char *out, const _SmiTime *time);
// Duration of an edit: clip_end - clip_begin, or, when limited, end - begin; -30001 (duration 0)
// for an empty range, -30005 (the clip range's length) when the limit is longer than the clip
// range, -30002 for a null out.
int32_t smiCalcDuration(uint32_t begin, uint32_t end, int32_t limited, uint32_t clip_begin, uint32_t clip_end,
                        uint32_t *out);

#ifdef __cplusplus
}
#endif
