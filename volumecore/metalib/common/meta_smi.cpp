// Audio maps and frame-pair durations of the index and edit-item records.
#include "metalib/meta_smi.h"

#include "idx/idx_model.h"
#include "metalib/meta_platform.h"

namespace {

// Names this unit in the error reports below.
constexpr const char *kSmiUnit = "meta_smi";

// Durations at these two rates are held as frame pairs: 100 at META_FPS_50_P stands for 200
// frames.
uint32_t pairFactor(_MetaFps fps) { return fps == META_FPS_50_P || fps == META_FPS_59_94_P ? 2 : 1; }

// "V", the channel digits and "R" at their positions, blanks elsewhere.
void trackText(char *text, uint64_t tracks) {
  text[0] = (tracks & SMI_TRACK_VIDEO) ? 'V' : ' ';
  // Channel k always lands in column k + 1, so a clear bit leaves a blank instead of shifting the
  // rest. Bits 0 and 2 give '1' in column 1 and '3' in column 3.
  for (int k = 0; k < 8; ++k) text[k + 1] = (tracks & (1u << k)) ? static_cast<char>('1' + k) : ' ';
  text[9] = (tracks & SMI_TRACK_RTMETA) ? 'R' : ' ';
  text[10] = '\0';
}

}  // namespace

extern "C" {

// Casts 2 to 9 set one channel and 10 to 13 a pair, each slot receiving its own 1-based number.
// Cast 11 gives first = 2, so slots 2 and 3 become 3 and 4. Other casts change nothing.
void metaSetAudioMap(_MetaCast cast, _SmiEditItem *item) {
  if (!item) return;
  if (cast >= 2 && cast <= 9) {
    item->audiomap[cast - 2] = static_cast<uint8_t>(cast - 1);
  } else if (cast >= 10 && cast <= 13) {
    const int first = 2 * (cast - 10);
    item->audiomap[first] = static_cast<uint8_t>(first + 1);
    item->audiomap[first + 1] = static_cast<uint8_t>(first + 2);
  }
}

// Finds the first material whose track_dst is n + 2, for n from 0 to 11. The pointer refers to the
// clip's own list, so it is valid only as long as that entry.
_SmiAudioMaterial *metaGetSmiAudio(const _SmiEditItem *item, int32_t n) {
  if (!item || !item->clip || n < 0 || n + 2 > 13) return nullptr;
  for (_SmiAudioMaterial *audio = item->clip->audio; audio; audio = audio->next) {
    if (audio->track_dst == n + 2) return audio;
  }
  return nullptr;
}

// A null record is reported and gives 0, which a caller cannot tell from a real duration of zero.
uint32_t metaGetEditListDuration(const _IdxEditList *edl) {
  if (!edl) {
    _metacErrWriteLog("metaGetEditListDuration par err.", 4, 0, 0, kSmiUnit, __LINE__);
    return 0;
  }
  const uint32_t duration = static_cast<uint32_t>(edl->duration);
  return edl->enc720p == 1 ? 2 * duration : duration;
}

uint32_t metaGetClipInfoDuration(const _SmiClipInfo *clip) {
  if (!clip) {
    _metacErrWriteLog("metaGetClipInfoDuration par err.", 4, 0, 0, kSmiUnit, __LINE__);
    return 0;
  }
  return clip->duration * pairFactor(clip->fps);
}

// Doubling follows the caller's rate and ignores time->type; metaGetSmiTimeFrame does the
// opposite.
uint32_t metaGetSmiTimeFrameWFps(const _SmiTime *time, _MetaFps fps) {
  if (!time) {
    _metacErrWriteLog("metaGetSmiTimeFrameWFps par err.", 4, 0, 0, kSmiUnit, __LINE__);
    return 0;
  }
  return time->frame * pairFactor(fps);
}

uint32_t metaGetEditItemDuration(const _SmiEditItem *item) {
  if (!item || !item->clip) {
    _metacErrWriteLog("metaGetEditItemDuration par err.", 4, 0, 0, kSmiUnit, __LINE__);
    return 0;
  }
  return item->duration * pairFactor(item->clip->fps);
}

uint32_t metaGetSmiTimeFrame(const _SmiTime *time) {
  if (!time) {
    _metacErrWriteLog("metaGetSmiTimeFrame par err.", 4, 0, 0, kSmiUnit, __LINE__);
    return 0;
  }
  return time->type >= 6 && time->type <= 8 ? 2 * time->frame : time->frame;
}

// Audio bits in component are ignored; a nonzero audiomap slot k sets bit k instead. Only the
// video and RT metadata bits are carried over.
uint64_t smiGetOutputTrack(const _SmiEditItem *item) {
  if (!item) return 0;
  uint64_t tracks = item->component & (SMI_TRACK_VIDEO | SMI_TRACK_RTMETA);
  for (int k = 0; k < 8; ++k) {
    if (item->audiomap[k]) tracks |= 1u << k;
  }
  return tracks;
}

// This function and the two below each have their own static buffer: results of different
// functions can be used together, but a second call to the same one overwrites its first result.
const char *smiGetOutputTrackBit2(uint64_t tracks) {
  static char text[11];
  trackText(text, tracks);
  return text;
}

const char *smiGetOutputTrackBit(const _SmiEditItem *item) {
  static char text[11];
  trackText(text, smiGetOutputTrack(item));
  return text;
}

const char *smiGetOutputAudioTrackBit(const uint8_t *channels) {
  static char text[11];
  if (!channels) return "NULL";
  uint64_t tracks = 0;
  for (int k = 0; k < 8; ++k) {
    if (channels[k]) tracks |= 1u << k;
  }
  trackText(text, tracks);
  return text;
}

}  // extern "C"
