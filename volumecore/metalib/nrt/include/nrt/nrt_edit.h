// Editing of a non-real-time metadata record: creation for a recording, setters, joins of clips,
// shortening, essence-mark editing, partial records and the time-code insert merge.
#pragma once

#include <stdint.h>
#include <time.h>

#include "nrt/nrt_meta.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- creation and setters ------------------------------------------------------------------

// A record with, for video 1, a video format (one port, a layout) and one sub stream, and for
// a channel count above 0 an audio format: 0; -30002 for a null holder, video above 1 or more
// than 8 channels; an allocation code (what was made so far stays in *out for the caller).
int32_t nrtCreateNrtMeta(_NrtMeta **out, uint32_t video, uint32_t audio_channels);
int32_t nrtSetDuration(_NrtMeta *nrt, uint32_t duration);
int32_t nrtSetUmid(_NrtMeta *nrt, const unsigned char *umid);  // 32 bytes
// Date setters: a date metaWriteDateTime refuses is written as its default; 0 all the same.
int32_t nrtSetCreDate(_NrtMeta *nrt, const struct tm *time, int32_t zone_minutes);
int32_t nrtSetModDate(_NrtMeta *nrt, const struct tm *time, int32_t zone_minutes);
int32_t nrtSetLastUpdate(_MetaDateTime *date, const struct tm *time, int32_t zone_minutes);
// -30002 for a frame not below duration, -30003 when the pool is exhausted.
int32_t nrtSetKeyFrame(_NrtMeta *nrt, uint32_t frame);
int32_t nrtSetClipTitle(_NrtMeta *nrt, const char *title);
int32_t nrtSetAliasTitle(_NrtMeta *nrt, const char *alias);
// Copies at most length bytes and never past the text's terminator; -30002 for a length of
// 2048 or more, or a null text with a non-zero length.
int32_t nrtOverwriteDescription(_NrtMeta *nrt, const char *text, uint32_t length);
int32_t nrtSetAspectRatio(_NrtMeta *nrt, int32_t aspect_ratio);
// Grows or shrinks the audio channels (shrinking keeps the channels assigned to CH1..CHcount).
int32_t nrtSetAudioInfo(_NrtMeta *nrt, uint32_t count, const int32_t *codecs, const int32_t *ports);

// ---- sub streams and video rec ports ---------------------------------------------------------
int32_t nrtAddSubStream(_NrtMeta *nrt);
int32_t nrtDltSubStream(_NrtMeta *nrt);
int32_t nrtGetVideoRecPortNum(_MetaLinkedList *rec_port);
int32_t nrtGetVideoRecPort(_MetaLinkedList *rec_port, int32_t index);
int32_t nrtSetVideoRecPort(_MetaLinkedList *rec_port, int32_t index, int32_t port);

// frameCount of an entry of a table of the type (1..5); 0 for null or another type.
uint32_t nrtGetChgFrameCount(_NrtChgTableType type, const void *entry);

// ---- joining clips: src's tables are appended at dst's duration ------------------------------
int32_t nrtAppendLtcChangeTable(_NrtMeta *dst, const _NrtMeta *src);
int32_t nrtAppendUmidBasicChangeTable(_NrtMeta *dst, const _NrtMeta *src);
int32_t nrtAppendUmidWhenChangeTable(_NrtMeta *dst, const _NrtMeta *src);
int32_t nrtAppendUmidWhereChangeTable(_NrtMeta *dst, const _NrtMeta *src);
int32_t nrtAppendUmidWhoChangeTable(_NrtMeta *dst, const _NrtMeta *src);
int32_t nrtAppendUmidWreWhoChangeTableCore(_NrtMeta *dst, const _NrtMeta *src, _NrtWreWhoType type);
int32_t nrtAppendKlvPacketTable(_NrtMeta *dst, const _NrtMeta *src);

// Entry helpers of the joins: a copy of entry at frameCount + offset, or (null entry) a filler.
int32_t nrtAppendLtcChg(_NrtMeta *dst, const _NrtLtcChange *entry, uint32_t offset);
int32_t nrtAppendUmidBasic(_NrtMeta *dst, const _NrtBasicChange *entry, uint32_t offset);
int32_t nrtAppendUmidWhen(_NrtMeta *dst, const _NrtWhenChange *entry, _NrtWhenStatus status, uint32_t offset);
int32_t nrtAppendUmidWreWho(_NrtMeta *dst, const _NrtWreWhoChange *entry, uint32_t offset, _NrtWreWhoType type);
int32_t nrtAppendKlvPacket(_NrtMeta *dst, const _NrtKlvChange *entry, uint32_t offset);

// Cuts the record to new_duration frames; last_frame (may be null) closes the LTC and when tables.
int32_t nrtShortenDuration(_NrtMeta *nrt, uint32_t new_duration, const _NrtFrameInfo *last_frame);

// ---- essence-mark editing ------------------------------------------------------------------
// Results: 0, -30001, -30002, -30003, -30302 the mark limit (or a cut table) is in the way,
// -30203 no free frame, -30004 warning.
int32_t nrtDecideInputEmFrame(_NrtMeta *nrt, uint32_t *frame);
int32_t nrtInputEmRead(_NrtMeta *nrt, uint32_t em_kind, uint32_t *frame);
int32_t nrtInputRecStart(_NrtMeta *nrt);
int32_t nrtInputKlvPacket(_NrtMeta *nrt, const _NrtKlvChange *entry);
int32_t nrtMergeKlvPacketTable(_NrtMeta *nrt, const _NrtChgTable *table);
int32_t nrtMoveKlv(_NrtMeta *nrt, uint32_t src_frame, uint32_t *dst_frame);
// Number of marks deleted; -2 for a bad range or record (nrtDelEmPos also -1 on a failed removal).
int32_t nrtDelEmArea(_NrtMeta *nrt, uint32_t first, uint32_t last, uint32_t em_kind);
int32_t nrtDelEmPos(_NrtMeta *nrt, uint32_t count, const uint32_t *frames, uint32_t em_kind);

// ---- partial record ------------------------------------------------------------------------
typedef struct _NrtPartialSrc {
  _NrtMeta *nrt;               // the record to cut
  unsigned char umid[32];      // material of the new clip
  struct tm update;            // update date of the new record
  int32_t zone;                // its zone offset in minutes
  uint32_t start;              // first frame of the range
  uint32_t end;                // last frame of the range
} _NrtPartialSrc;

typedef struct _NrtPartialNrt {
  _NrtMeta *nrt;               // the new record
  uint32_t start_tc;           // its first LTC as frames since midnight
  uint32_t drop_frame;         // 1 when that LTC is drop-frame
} _NrtPartialNrt;

// start_info / end_info: the frames at start and end, or null to compute their values.
int32_t nrtCreatePartialNrtMeta(const _NrtPartialSrc *src, _NrtPartialNrt *out, const _NrtFrameInfo *start_info,
                                const _NrtFrameInfo *end_info);
int32_t nrtGetRetakeNrt(const _NrtPartialSrc *src, _NrtPartialNrt *out);
// A copy of src at frame after *last of table (OVER becomes SPOT); *last becomes the copy.
int32_t nrtKLVPartialSub(_NrtChgTable *table, _NrtKlvChange **last, const _NrtKlvChange *src, uint32_t frame);

// ---- time-code insert merge ------------------------------------------------------------------
// clip: the clip's record; ins: the insert recording's record with its save area (slot 0 the
// clip frame before, 1 the first and 2 the last inserted frame, 3 the clip frame after).
int32_t nrtMergeNrtforTcInsert(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside);
int32_t nrtMergeUmidBasic(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside);
int32_t nrtMergeUmidWhen(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside);
int32_t nrtMergeUmidWhere(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside);
int32_t nrtMergeUmidWho(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside);
int32_t nrtMergeKlv(_NrtMeta *clip, _NrtMeta *ins, uint32_t word, _MetaBool end_inside, uint32_t em_kind);

// Save-area readers (slot 0..3); absent area or slot: 0, null or -1.
uint32_t nrtGetNrtInDataforTCInsertFrameCount(const _NrtMeta *nrt, int32_t slot);
const unsigned char *nrtGetNrtInDataforTCInsertLtc(const _NrtMeta *nrt, int32_t slot);
int32_t nrtGetNrtInDataforTCInsertUmidArea(const _NrtMeta *nrt, int32_t slot);
const unsigned char *nrtGetNrtInDataforTCInsertBasic(const _NrtMeta *nrt, int32_t slot);
const unsigned char *nrtGetNrtInDataforTCInsertWhen(const _NrtMeta *nrt, int32_t slot);
const unsigned char *nrtGetNrtInDataforTCInsertWhere(const _NrtMeta *nrt, int32_t slot);
const unsigned char *nrtGetNrtInDataforTCInsertWho(const _NrtMeta *nrt, int32_t slot);
const unsigned char *nrtGetNrtInDataforTCInsertKlv(const _NrtMeta *nrt, int32_t slot);

#ifdef __cplusplus
}
#endif
