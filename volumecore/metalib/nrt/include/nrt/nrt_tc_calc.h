// Time-code and frame arithmetic over LTC words and the LTC change table, the UMID when value,
// and the KLV packet in force at a frame.
//
// LTC word (0xFFSSMMHH): frames in bits 24-29 (bit 30 drop-frame flag, bit 31 colour frame),
// seconds in bits 16-22, minutes in bits 8-14, hours in bits 0-5 (bit 6 BGF1), BCD digits.
// Drop-frame mode: 1 non-drop, 2 drop-frame (base 30 only); callers derive it as (bit 30) + 1.
#pragma once

#include <stdint.h>
#include <time.h>

#include "nrt/nrt_meta.h"
#include "nrt/nrt_result.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NRT_LTC_DF_FLAG 0x40000000u
#define NRT_LTC_BGF1_FLAG 0x00000040u
#define NRT_DF_MODE_NDF 1
#define NRT_DF_MODE_DF 2
// Drop-frame mode of an LTC word.
#define NRT_LTC_DF_MODE(ltc) ((int32_t)(((ltc) >> 30) & 1u) + 1)

// UMID when value rate codes.
enum {
  NRT_UCR_23_98 = 3,
  NRT_UCR_25 = 4,
  NRT_UCR_29_97 = 7,
  NRT_UCR_50 = 10,
  NRT_UCR_59_94 = 13
};

// 2 (true) for 24, 25 and 30, 1 otherwise.
_MetaBool metaIsValidFps(int32_t base);
// Frames per day / half day for 24, 25 and 30 (30 with mode 2: drop-frame), 0 otherwise.
uint32_t nrtGet24FrameCount(uint32_t base, int32_t df_mode);
uint32_t nrtGet12FrameCount(uint32_t base, int32_t df_mode);

// LTC word <-> frames since midnight (bases 24, 25, 30, 50, 60); -30001 for a null output, an
// unsupported base or mode, or a failed conversion.
int32_t nrtCnvLtc2AbsltFTC(uint32_t base, int32_t df_mode, uint32_t ltc, uint32_t *frames);
int32_t nrtCnvAbsltFTC2Ltc(uint32_t base, int32_t df_mode, uint32_t frames, uint32_t *ltc);
// The LTC offset frames away, wrapping at midnight; bases 24, 25 and 30 only; -30001 on failure.
int32_t nrtAddFtc2Ltc(uint32_t base, int32_t df_mode, uint32_t ltc, int32_t offset, uint32_t *out);
// Clip frame at which an increment progression starting at entry reaches ltc.
int32_t nrtCalFrameCountInc(const _NrtLtcChange *entry, uint32_t base, uint32_t ltc, uint32_t *frame);
// *out 0 when b is at or ahead of a, 1 when b is behind a; -30001 for a table base not 24/25/30.
int32_t nrtDcdDirection(const _NrtLtcChgTable *table, uint32_t a, uint32_t b, int32_t *out);
// Repairs a drop-frame label that does not exist (round_up: to frame 02, else to the frame
// before); 0, -30002 for a null output.
int32_t nrtChkTcValid(uint32_t ltc, uint32_t *out, int32_t round_up);
uint32_t nrtMaskBgf1(uint32_t ltc);

// First entry: 0, -30001 for none or a null argument.
int32_t nrtGet1stLtcChg(const _NrtLtcChgTable *table, _NrtLtcChange **out);
// 1 and the next / previous entry, 0 when there is none, 2 for a null argument.
int32_t nrtGetNxtLtcChg(const _NrtLtcChange *entry, _NrtLtcChange **out);
int32_t nrtGetPreLtcChg(const _NrtLtcChange *entry, _NrtLtcChange **out);
// LTC of frame as the entry's status defines it: -30002 null argument, -30001 undefined.
int32_t nrtCalLtcFromLtcChg(const _NrtLtcChgTable *table, const _NrtLtcChange *entry, uint32_t frame,
                            uint32_t *ltc);
// LTC of frame counting up from the entry whatever its status; -30001 before the entry or null.
int32_t nrtCalLtcInc(const _NrtLtcChgTable *table, const _NrtLtcChange *entry, uint32_t frame, uint32_t *ltc);
// The LTC n - 1 frames after ltc; -30001 on any failure.
int32_t nrtCalLtcOfEnd(uint32_t n, uint32_t ltc, uint32_t base, uint32_t *out);
// LTC of a clip frame from a closed table, with the governing entry and its successor (the
// governing entry itself when it is the last).
int32_t nrtCalFtc2LtcOfClip(const _NrtLtcChgTable *table, uint32_t frame, uint32_t *ltc, _NrtLtcChange **entry,
                            _NrtLtcChange **next);
// The same while recording (a temporary END entry for the latest detected frame).
int32_t nrtCalFtc2LtcOfClipInRec(_NrtMeta *nrt, uint32_t frame, uint32_t *ltc, _NrtLtcChange **entry,
                                 _NrtLtcChange **next);
// 1 created, 0 not needed, -1 failure.
int32_t nrtCreateTmpLastLtc(_NrtMeta *nrt);
int32_t nrtDltTmpLastLtc(_NrtMeta *nrt, int32_t created);
// tc of the last entry: 0, or -1 for a null argument or no last entry.
int32_t nrtFindLastFrameTc(const _NrtLtcChgTable *table, uint64_t *out);
// 1 last entry END, 2 recording in progress, 0 null record or no last entry.
_MetaBool nrtIsRecording(const _NrtMeta *nrt);
// Cuts and closes the LTC table at duration.
int32_t nrtCreateLastLtcForSalvage(_NrtMeta *nrt);
// Writes a continuous LTC table into an empty ltc_table: -30001 null record or no entry to be had,
// -30002 duration 0.
int32_t nrtSetNrtLtcChg(_NrtMeta *nrt, uint32_t duration, uint32_t ltc, uint32_t base);
// A new record for an edit list; -30002 for a null UMID or holder, duration 0 or a bad base;
// -30003 when the record cannot be had, nrtSetNrtLtcChg's failure when its table cannot.
int32_t nrtCreateNrtForEdl(const unsigned char *umid, uint32_t duration, uint32_t ltc, uint32_t base,
                           _NrtMeta **out, const struct tm *date_time, int32_t zone_minutes);

// UMID when value (8 bytes): bytes 0-3 little-endian rate code (bits 0-5) and unit count value
// (bits 6-31); bytes 4-6 BCD day number, low digit pair first; byte 7 0x80 | time-zone code.
int32_t nrtExtractUmidWhen(const unsigned char *when, uint32_t *rate, uint32_t *ucv, uint32_t *mjd, uint32_t *tz);
int32_t nrtBuildUmidWhen(unsigned char *when, uint32_t rate, uint32_t ucv, uint32_t mjd, uint32_t tz);
// Unit count values per day of a rate code, 0 for an unsupported code.
uint32_t nrtGetMaxUCV(uint32_t rate);
// Temporary END entry of the when table: 1 created, 0 not needed, -1 failure; *prev_last gets
// the last entry before the call.
int32_t nrtCreateTmpLastUmidWhen(_NrtMeta *nrt, _NrtWhenChange **prev_last);
int32_t nrtDltTmpLastUmidWhen(_NrtMeta *nrt, int32_t created, _NrtWhenChange *prev_last);

// Copies the 16-byte key and the length-value of the packet in force at frame into dst
// (dst_size bytes); 0; -30002 when it does not fit; -30302 the table was cut before the frame;
// -30303 no packet; -30001 a bad status. A null table or dst resets the process-wide cursor.
int32_t nrtFindKlv(uint32_t frame, _NrtChgTable *klv, unsigned char *dst, uint32_t dst_size);

#ifdef __cplusplus
}
#endif
