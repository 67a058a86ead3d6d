// 720p frame pairs of the non-real-time metadata record: conversion of the record between
// plain frame counts and pairs, and the accessors that give a paired table's entries in frames.
#pragma once

#include <stdint.h>

#include "nrt/nrt_meta.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- conversion of the record -------------------------------------------------------------
// Pairs a record filled with plain counts: 0; -30004 something stayed unpaired or was dropped;
// -30005 odd duration (nothing changed); -30002 null record; -30001 bad rate or a failure.
int32_t nrt720pEncodeFrame(_NrtMeta *nrt, _MetaFps fps);
// The tolerant form for parsed records: changes at odd frames move to a neighbouring pair.
// -30001 for a duration below 2, an odd duration without half step, or an LTC table that does
// not end in "end" at its last frame; the record is then unchanged.
int32_t nrt720pExEncodeFrame(_NrtMeta *nrt, _MetaFps fps);
// Back to plain counts: 0 (nothing for an unpaired rate); -30002 null; -30001 bad rate or memory.
int32_t nrt720pDecodeFrame(_NrtMeta *nrt, _MetaFps fps);
// One UMID table; pair 2 pairs it, 1 only marks it as in the record's form. 0; -30004 a change
// at an odd frame (left unpaired); -30002 null record or another pair value.
int32_t nrt720pTransUBasic(_NrtMeta *nrt, _MetaBool pair);
int32_t nrt720pTransUWhen(_NrtMeta *nrt, _MetaBool pair);
int32_t nrt720pTransUWhere(_NrtMeta *nrt, _MetaBool pair);
int32_t nrt720pTransUWho(_NrtMeta *nrt, _MetaBool pair);

// ---- counts in frames ------------------------------------------------------------------------
// 2 for 50p and 59.94p, else 1; by SMIL time type: 2 for types 6 to 8, else 1.
int32_t metaGetSrlzFrameCoef(_MetaFps fps);
int32_t metaGetSrlzFrameCoefFType(int32_t time_type);
// Duration and key frame (0 without one) in frames; 0 (reported) for a null record.
uint32_t metaGetNrtMetaDuration(const _NrtMeta *nrt, _MetaFps fps);
uint32_t metaGetNrtMetaKeyframe(const _NrtMeta *nrt, _MetaFps fps);

// Entries of a table in pair units (a pairing rate and pair_codable true) as they are written:
// the last entry of a pair table falls on the second frame of its pair; a last entry at pair 0
// is followed by the spare entry the caller holds (count 0xFFFFFFFF, status "end").
_NrtLtcChange *metaGetNextLtcChange(const _NrtLtcChange *entry, const _NrtLtcChgTable *table, _NrtLtcChange **spare,
                                    _MetaFps fps);
uint32_t metaGetLtcChangeFrmCnt(const _NrtLtcChange *entry, const _NrtLtcChgTable *table, _MetaFps fps);
_NrtTimeStatus metaGetLtcChangeStatus(const _NrtLtcChange *entry, const _NrtLtcChgTable *table, _MetaFps fps);
uint32_t metaGetLtcChangeTc(const _NrtLtcChange *entry, const _NrtLtcChgTable *table, _MetaFps fps);
_NrtWhenChange *metaGetNextWhenChange(const _NrtWhenChange *entry, const _NrtChgTable *table, _NrtWhenChange **spare,
                                      _MetaFps fps);
uint32_t metaGetUWhenChangeFrmCnt(const _NrtWhenChange *entry, const _NrtChgTable *table, _MetaFps fps);
_NrtWhenStatus metaGetWhenChangeStatus(const _NrtWhenChange *entry, const _NrtChgTable *table, _MetaFps fps);
uint32_t metaGetUBasicChangeFrmCnt(const _NrtBasicChange *entry, const _NrtChgTable *table, _MetaFps fps);
uint32_t metaGetUWreWhoChangeFrmCnt(const _NrtWreWhoChange *entry, const _NrtChgTable *table, _MetaFps fps);
uint32_t metaGetKlvChangeFrmCnt(const _NrtKlvChange *entry, const _NrtChgTable *table, _MetaFps fps);

// Time code (NRT word: frames in the top byte) of the following and of the preceding frame of a
// 50p/59.94p recording at time-code base 24, 25 or 30; 0 (reported) when it cannot be moved.
uint32_t meta720pGetAftLtc(uint32_t tc, int32_t base);
uint32_t meta720pGetPrevLtc(uint32_t tc, int32_t base);

#ifdef __cplusplus
}
#endif
