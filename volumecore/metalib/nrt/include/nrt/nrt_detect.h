// Change-point detection of a recording (LTC, body-UMID and KLV change tables built frame by
// frame), the ring-buffer driver and its process-wide state, and the clean-up of change tables.
#pragma once

#include <stdint.h>

#include "metalib/meta_enum.h"
#include "nrt/nrt_em.h"
#include "nrt/nrt_meta.h"
#include "nrt/nrt_result.h"

#ifdef __cplusplus
extern "C" {
#endif

// Change limit of a table that is not recording.
#define NRT_CHG_LIMIT_NONE 2147483647

// Length byte (umid[12]) of a basic UMID and of an extended one with its source pack.
#define NRT_UMID_LEN_BASIC 0x13
#define NRT_UMID_LEN_EXTENDED 0x33

// Debug name of a when status, indexed by value (the other tables are in meta_nrtsmi.h).
extern const char *const StrNrtWhenStatus[9];

// ---- ring buffer of a host (pages of _NrtRingBuffPage) -------------------------------------
// The host's ring buffer (an array of pages); the library never sets it.
extern _NrtRingBuffPage *_NrtRingBuffer;

// Result slots of one driver call, in the order the first failure is taken from.
enum {
  NRT_DTCT_SLOT_LTC = 0,
  NRT_DTCT_SLOT_UMID = 1,
  NRT_DTCT_SLOT_KLV = 2,
  NRT_DTCT_SLOT_EM_MERGE = 3,
  NRT_DTCT_SLOT_CLEANUP = 4,
  NRT_DTCT_SLOT_NUM = 5
};

// One page of up to 60 frames (frame_limit 1-60); the first failure code or 0.
int32_t nrtDetectChangePoint(_NrtMeta *nrt, _NrtRingBuffPage *page, uint32_t frame_limit,
                             _MetaBool isRecStartInsert, _MetaBool is_end);
// End of a recording: closes the tables, frees empty ones and resets the record for the next
// recording. slots holds NRT_DTCT_SLOT_NUM results. 0, or -30002.
int32_t nrtDtctChgPointPost(_NrtMeta *nrt, int32_t *slots);
// Essence-mark merge of the page and the first frame's KLV packet; always 0.
int32_t nrtDtctKlvChgPoint(_NrtMeta *nrt, _NrtRingBuffPage *page, uint32_t frame_limit, int32_t *slots);
// 2 when no recording has started (LTC cur_status 0), else 1.
_MetaBool nrtIsStartRec(const _NrtMeta *nrt);
_NrtRingBuffPage *nrtGetNrtRingBuffer(uint32_t page);
// Entry of a page; null for an index of 60 or more or without a ring buffer.
_NrtRingBuffEntry *nrtGetFrameInfo(uint32_t page, uint32_t index);
// Copies the frame record of an entry of the current page (nothing for a bad index).
void getRingBuffer(_NrtFrameInfo *dst, uint32_t index);
_NrtRingBuffEntry *nrtGetfromRingBuffforTCInsert(uint32_t index);
uint32_t nrtGetNrtPageofRingBuff(void);
void nrtSetNrtPageofRingBuff(uint32_t page);

// ---- detection per frame pair --------------------------------------------------------------
int32_t nrtChkLTCPro(const _NrtFrameInfo *prev, const _NrtFrameInfo *cur, uint32_t tcfps, _NrtLtcChgTable *table);
// Basic, when and who change detection; -30200 when the basic or who table is missing.
int32_t nrtTryUmidPro(const _NrtFrameInfo *prev, const _NrtFrameInfo *cur, _NrtMeta *nrt);
// Where change detection against the frame of the previous examination; -30200 for a null table.
int32_t nrtTryUmidWherePro(const _NrtFrameInfo *ref, const _NrtFrameInfo *cur, _NrtChgTable *where);
// Initial basic, where and who statuses and their first entries, at the first frame.
int32_t nrtInitUmidData(const _NrtFrameInfo *first, _NrtMeta *nrt);
// Typical user bits from 8 LTC bytes: 0, -30002, -30003.
int32_t nrtCreateTypicalUbit(_NrtMeta *nrt, const unsigned char *ltc);
int32_t nrtWriteLTCData(const _NrtFrameInfo *frame, _NrtLtcChgTable *table);
int32_t nrtWriteUmidWhenData(const _NrtFrameInfo *frame, _NrtChgTable *when);
// Frees empty change tables; -30001 when the LTC table is empty.
int32_t nrtDelEmptyChgTbls(_NrtMeta *nrt);
int32_t nrtGetNrtLtcCurStatus(const _NrtLtcChgTable *table);
void nrtSetNrtLtcCurStatus(_NrtLtcChgTable *table, int32_t status);
int32_t nrtGetNrtWhenCurStatus(const _NrtChgTable *when);
void nrtSetNrtWhenCurStatus(_NrtChgTable *when, int32_t status);
// base_frame (the recording's first frame) of the LTC table and every present change table.
int32_t nrtSetNrtFirstFrameValue(_NrtMeta *nrt, uint32_t frame);

// ---- initialisation, limits and frame values -----------------------------------------------
int32_t nrtInitLtcChangeStatus(_NrtMeta *nrt, int32_t limit);
int32_t nrtInitUmidChangeStatus(_NrtMeta *nrt, int32_t limit);
int32_t nrtInitKlvChangeStatus(_NrtMeta *nrt, int32_t limit);
int32_t nrtSetChageLimitforLTC(_NrtMeta *nrt, int32_t limit);
int32_t nrtSetChageLimitforUMID(_NrtMeta *nrt, int32_t limit);
uint32_t nrtGetNrtChangeLimitForLTCUMID(const _NrtChgTable *table);
void nrtSetFirstFrameValue(_NrtMeta *nrt, uint32_t value);
uint32_t nrtGetFirstFrameValue(const _NrtChgTable *table);
void nrtSetStartFrameValue(_NrtMeta *nrt, uint32_t value);
uint32_t nrtGetStartFrameValue(const _NrtChgTable *table);

// ---- time-code insert save area (slots 0-3) ------------------------------------------------
// A frame whose length byte is 0x13 has its umid bytes 32-63 zeroed in place first.
int32_t nrtSaveframeDataforTcInsert(_NrtMeta *nrt, _NrtFrameInfo *frame, uint32_t slot);
int32_t nrtLoadframeDataforTcInsert(const _NrtMeta *nrt, _NrtFrameInfo *dst, uint32_t slot);
int32_t nrtClearFrameDataforTcInsert(_NrtMeta *nrt);

// ---- LTC, frame and UMID helpers -----------------------------------------------------------
// Status of the step from prev to cur (8 LTC bytes each).
int32_t nrtGetLTCStatus(const unsigned char *prev, const unsigned char *cur, uint32_t tcfps);
// The same on absolute frame numbers; df_mode 1 non-drop, 2 drop-frame.
int32_t nrtGetLTCStatusCore(uint32_t prev, uint32_t cur, int32_t df_mode, uint32_t tcfps);
// 2 when the DF or BGF1 flag differs, else 1.
_MetaBool nrtChkDFBGF1(const unsigned char *a, const unsigned char *b);
_MetaBool nrtChkDFBGF1Int(uint32_t a, uint32_t b);
// LTC integer form (time bytes big-endian, bit 7 of each cleared), also stored in out when given.
uint32_t nrtLTCDatatoInt(const unsigned char *ltc, uint32_t *out);
// frame - base_frame (modulo 2^32; a frame below base_frame is logged).
uint32_t nrtGetLtcFrameCount(const _NrtLtcChgTable *table, uint32_t frame);
uint32_t nrtGetFrameCount(const _NrtChgTable *table, uint32_t frame);
// Day number of 3 BCD bytes (least significant pair first); -1 for null or a non-BCD byte.
int32_t nrtChgUWhenDatePro(const unsigned char *bcd);
// When status of the step from prev to cur (8 bytes each); 0, or -30001 on bad data.
int32_t nrtGetUmidWhenStatus(const unsigned char *prev, const unsigned char *cur, int32_t cur_status, int32_t *out);
// Where (kind 2) or who (kind 1) table; null for another kind.
_NrtChgTable *nrtGetWreWhoChgTable(_NrtMeta *nrt, _NrtWreWhoType kind);

// ---- clean-up of change tables -------------------------------------------------------------
void nrtFixLtcChangeTable(_NrtMeta *nrt);
void nrtFixUmidBasicChangeTable(_NrtMeta *nrt);
void nrtFixUmidWhenChangeTable(_NrtMeta *nrt);
void nrtFixUmidWreWhoChangeTable(_NrtMeta *nrt, _NrtWreWhoType kind);
void nrtOrderKlvChg(_NrtMeta *nrt);
// Spreads KLV packets that share a frame to free neighbouring frames: 0, -30002, -30001.
int32_t nrtMoveSameFrameKlv(_NrtMeta *nrt);

#ifdef __cplusplus
}
#endif
