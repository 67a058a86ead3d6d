// Clock and zone, xs:dateTime texts, packed SMPTE 12M time codes and BCD time codes.
#pragma once

#include <stdint.h>
#include <time.h>

#include "metalib/meta_enum.h"

#ifdef __cplusplus
extern "C" {
#endif

// An xs:dateTime text as the document gave it (at most 25 characters and the terminator).
typedef struct _MetaDateTime {
  char value[26];
} _MetaDateTime;

// Time-code rate types of the calculator; any other value behaves as TCC_TYPE_30.
enum { TCC_TYPE_30 = 0, TCC_TYPE_25 = 1, TCC_TYPE_24 = 2 };
// Drop-frame flag of a packed time code (30-frame family).
#define TCC_DROP_FRAME_FLAG 0x00000040u

// Clock read under metadata mutex 4; a failed conversion zeroes its record. Always 0.
int32_t metaCnvGetGlobalTimeAndLocalTime(struct tm *utc, struct tm *local);
int32_t metaCnvGetLocalTime(struct tm *local);
int32_t metaCnvGetGlobalTime(struct tm *utc);
// (second - first) in minutes, both read as local times; (UTC, local) gives the offset, east positive.
int32_t metaCnvTZmin(const struct tm *first, const struct tm *second);
// SMPTE 309M zone code: mode 2 the nearest zone (a tie keeps the western one), otherwise the zone
// of exactly that offset or 57.
uint8_t metaCnvTZcode(int32_t minutes, int32_t mode);
int32_t metaGetTimeZone(void);  // zone offset with the opposite sign: -540 nine hours east
int32_t metaGetTime(struct tm *utc);

// Checks an xs:dateTime text of 19-25 characters: 1 (nothing copied) for another length; else
// copies it terminated into dst (26 bytes) and answers 0, or the code of the first failure
// (-1 .. -27), -28 for a text without zone.
int32_t metaSetDatetime(char *dst, const char *text, uint32_t length);
// Reads "YYYY-MM-DDThh:mm:ss" and the zone (at most six characters, zone needs 7 bytes).
int32_t metaGetDateTime(struct tm *time, char *zone, const char *text);
// Writes the text and zone ("Z" or "+hh:mm"); -30001 with the default for a field out of range,
// -30002 for a null argument.
int32_t metaWriteDateTime(_MetaDateTime *dst, const struct tm *time, int32_t zone_minutes);
int32_t metaWriteDefaultDateTime(_MetaDateTime *dst);

// Time-code calculator over packed time codes.
uint32_t tccExtTc(int32_t type, uint32_t tc);
uint32_t tccExtDfTc(int32_t type, uint32_t tc);
uint32_t tccExtFlgTc(int32_t type, uint32_t tc);
uint32_t tccChkFlgTc(int32_t type, uint32_t tc);  // with the drop-frame correction
uint32_t tccExtFlg(int32_t type, uint32_t tc);
uint32_t tccExtBgf(int32_t type, uint32_t tc);
uint32_t tccExtFldFlg(int32_t type, uint32_t tc);
uint32_t tccMakeBgf(int32_t type, uint32_t value);
int32_t tccCnvTcFc(int32_t type, uint32_t tc);
uint32_t tccCnvFcTc(int32_t type, int32_t frames, uint32_t flags);
uint32_t tccCalcTcFc(int32_t type, uint32_t tc, int32_t frames);
int32_t tccCnvTcFps(_MetaFps fps);
int32_t tccGetFrame2Sec(int32_t type);

// BCD time codes at rate index 0 = 25, 1 = 30, 2 = 30 drop frame, 3 = 24, 4 = 50, 5 = 60,
// 6 = 60 drop frame; -1 (0xFFFFFFFF) for another index.
int32_t metaCnvBcdToBinWithFrame(int32_t index, uint32_t tc);
uint32_t metaCnvBinToBcdWithFrame(int32_t index, int32_t frames);

// Per-rate constants of _MetaFps.
int32_t metaFpsToFrame24H(_MetaFps fps);
int32_t metaGetNrtTcFps(_MetaFps fps);
int32_t metaGetNrtHalfStep(_MetaFps fps);
_MetaBool metaIsDfFps(_MetaFps fps);
_MetaBool metaIsIntraOnly(_MetaFps fps);

#ifdef __cplusplus
}
#endif
