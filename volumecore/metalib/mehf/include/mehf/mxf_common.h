// Shared MXF coding helpers of the header and footer library: BER lengths, KLV value positions,
// grid alignment, timestamps, result severity, the registered product and codec groups.
#pragma once

#include <stdint.h>
#include <time.h>

#include "mehf/mehf_api.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t mxfCommonInit(void);
int32_t mxfCommonFinish(void);

// BER length of the KLV starting at klv (key, then length): the value length, or -1; value->adrs
// receives the value's position. Only the length field is read.
int32_t mxfGetKLValuePos(const uint8_t *klv, _MetaArea *value);
// Decodes a BER length field: 0, or -1 for a null field or a value wider than 32 bits.
int32_t mxfDecBER(const uint8_t *field, int32_t *field_size, uint32_t *value);
// Writes value as a field of n bytes (1: short form below 128; 2 to 127: long form): 0, or -1.
int32_t mxfEncBER(uint8_t *out, int32_t n, uint32_t value);

// x rounded up to the next multiple of 512, 65536 or 524288.
uint64_t mxfIsAlign512(uint64_t x);
uint64_t mxfIsAlign64k(uint64_t x);
uint64_t mxfIsAlign512k(uint64_t x);
// The bytes from x to that next multiple (0 when aligned).
uint32_t mxfIsAlign512Mod(uint32_t x);
uint32_t mxfIsAlign64kMod(uint32_t x);
uint32_t mxfIsAlign512kMod(uint32_t x);

// MXF timestamp: year (16 bits big-endian), month, day, hour, minute, second, 0.
int32_t mxfConvStmDateToMxfDate(const struct tm *time, uint8_t out[8]);
// Reversed form: 0, second, minute, hour, day, month, year mod 100, year / 100.
int32_t mxfConvStmDateToMxfDateRev(const struct tm *time, uint8_t out[8]);
int32_t mxfWrMxfDateTimeFrame(uint8_t out[8], int32_t year, int32_t month, int32_t day, int32_t hour,
                              int32_t minute, int32_t second, int32_t last);

// Severity of an engine result: 0 success, 1 warning, 2 error.
int32_t mxfCommonIsResultError(int32_t result);

// Registered product (mutex 11): 0; -1 from Get when none was registered; -2 / -3 when the lock
// cannot be taken / released.
int32_t mxfCommonPlatSetProduct(const int32_t *uid_type, const int32_t *uid, const uint8_t name[8],
                                const uint8_t version[8]);
int32_t mxfCommonPlatGetProduct(int32_t *uid_type, int32_t *uid, uint8_t name[8], uint8_t version[8]);
// Next value of the 16-bit pseudo-random sequence seeded with seed.
int32_t mxfCommonPlatGetRand16(int32_t seed);

// Real-time metadata kinds and picture codec groups.
int32_t mxfComIsRtAnc(int32_t rt_type);
int32_t mxfComCntRtAnc512(int32_t rt_type);
int32_t mxfComIsVideoCodec(int32_t codec);  // 1 QDT, 2 DV, 3 MPEG HD / AVC, 0 other
int32_t mxfGetVCGrp(int32_t codec);         // 0 QDT, 1 DV, 2 MPEG HD / AVC, 3 generic, -1 other
int32_t mxfGetVC422(int32_t codec);         // 2 for the 4:2:2 codecs, else 1
int32_t mxfGetVCMPEGHD(int32_t codec);      // 2 for MPEG HD, else 1

#ifdef __cplusplus
}
#endif
