// Frame factors, durations and change-table entries of 50p and 59.94p records in frames, and the
// time codes of the neighbouring frames of a frame pair.
#include "metalib/meta_platform.h"
#include "nrt/nrt_720p.h"
#include "nrt/nrt_tc_calc.h"

namespace {

constexpr const char *kUnit = "meta_720p";
// Marks the entry that metaGetNextLtcChange and metaGetNextWhenChange build in the caller's spare
// storage. The frame-count getters turn it into frame 1, the second frame of a clip with one
// stored frame.
constexpr uint32_t kSpareCount = 0xFFFFFFFFu;
constexpr uint32_t kDropBit = 0x40000000u;
// Both values pairFlag can give, so clearing with this mask works for either base.
constexpr uint32_t kPairFlags = 0x00800080u;

void report(const char *text, unsigned long a = 0, unsigned long b = 0) {
  _metacErrWriteLog(text, 4, a, b, kUnit, __LINE__);
}

bool pairedFps(_MetaFps fps) { return fps == META_FPS_50_P || fps == META_FPS_59_94_P; }
bool paired(_MetaBool stored_form, _MetaFps fps) { return pairedFps(fps) && stored_form == META_BOOL_TRUE; }

// The bit set in the word of the second frame of a pair. Any other base, such as 24, gives 0, and
// the neighbour functions then return the time code unchanged.
uint32_t pairFlag(int32_t base) { return base == 25 ? 0x80u : base == 30 ? 0x800000u : 0u; }

}  // namespace

// Moves an NRT time-code word (pair flags cleared) by delta frames; drop-frame counting only at
// base 30 with the drop-frame bit.
static bool stepLtc(uint32_t tc, int32_t base, int32_t delta, uint32_t *out) {
  const int32_t mode = base == 30 && (tc & kDropBit) ? NRT_DF_MODE_DF : NRT_DF_MODE_NDF;
  // A drop bit in a word counted without drop-frame, such as one of base 25, is cleared so that
  // the word agrees with the mode passed along.
  if (mode == NRT_DF_MODE_NDF) tc &= ~kDropBit;
  return nrtAddFtc2Ltc(static_cast<uint32_t>(base), mode, tc, delta, out) == META_OK;
}

extern "C" {

int32_t metaGetSrlzFrameCoef(_MetaFps fps) { return pairedFps(fps) ? 2 : 1; }

int32_t metaGetSrlzFrameCoefFType(int32_t time_type) { return time_type >= 6 && time_type <= 8 ? 2 : 1; }

uint32_t metaGetNrtMetaDuration(const _NrtMeta *nrt, _MetaFps fps) {
  if (!nrt) {
    report("metaGetNrtMetaDuration invld par.");
    return 0;
  }
  // scanDuration accepts at most 2147483647, and twice that, 4294967294, still fits the 32-bit
  // result.
  return nrt->duration * static_cast<uint32_t>(metaGetSrlzFrameCoef(fps));
}

uint32_t metaGetNrtMetaKeyframe(const _NrtMeta *nrt, _MetaFps fps) {
  if (!nrt) {
    report("metaGetNrtMetaKeyframe invld par.");
    return 0;
  }
  // Without a stored keyframe the answer is 0, the same as for a keyframe at frame 0.
  return nrt->keyframe ? *nrt->keyframe * static_cast<uint32_t>(metaGetSrlzFrameCoef(fps)) : 0;
}

_NrtLtcChange *metaGetNextLtcChange(const _NrtLtcChange *entry, const _NrtLtcChgTable *table, _NrtLtcChange **spare,
                                    _MetaFps fps) {
  if (!table || !spare || !*spare) {
    report("metaGetNextLtcChange invld par.");
    return nullptr;
  }
  if (!entry) return nullptr;
  // A paired table whose last entry sits at 0 still covers two frames, so one more entry is made
  // for the second. That entry has a nonzero count and no next, so passing it back in ends the
  // walk. It lives in *spare and is overwritten when that storage is used again.
  if (entry->next || entry->frameCount != 0 || !paired(table->pair_codable, fps)) return entry->next;
  _NrtLtcChange *extra = *spare;
  extra->frameCount = kSpareCount;
  // Stays the code of the first frame; metaGetLtcChangeTc moves it to the second one when asked.
  extra->tc = entry->tc;
  extra->status = NRT_TIME_END;
  extra->prev = nullptr;
  extra->next = nullptr;
  return extra;
}

uint32_t metaGetLtcChangeFrmCnt(const _NrtLtcChange *entry, const _NrtLtcChgTable *table, _MetaFps fps) {
  if (!entry || !table) {
    report("metaGetLtcChangeFrmCnt invld par.");
    return 0;
  }
  if (!paired(table->pair_codable, fps)) return entry->frameCount;
  // An entry with a successor starts on the first frame of its pair, while the last entry closes
  // on the second: a stored 99 gives 198 here and 199 below.
  if (entry->next) return 2 * entry->frameCount;
  if (entry->frameCount == 0) return 0;
  // Tested before the doubling, because 2 * 0xFFFFFFFF + 1 wraps around to 0xFFFFFFFF.
  if (entry->frameCount == kSpareCount) return 1;
  return 2 * entry->frameCount + 1;
}

_NrtTimeStatus metaGetLtcChangeStatus(const _NrtLtcChange *entry, const _NrtLtcChgTable *table, _MetaFps fps) {
  if (!entry || !table) {
    report("metaGetLtcChangeStatus invld par.");
    return 0;
  }
  // The entry at 0 is now the first of two frames, so it counts on; the end status comes from the
  // spare entry after it.
  if (paired(table->pair_codable, fps) && !entry->next && entry->frameCount == 0) return NRT_TIME_INCREMENT;
  return entry->status;
}

uint32_t metaGetLtcChangeTc(const _NrtLtcChange *entry, const _NrtLtcChgTable *table, _MetaFps fps) {
  if (!entry || !table) {
    report("metaGetLtcChangeTc invld par.");
    return 0;
  }
  // Matches the 2n + 1 of metaGetLtcChangeFrmCnt: the last entry lies on the second frame, one
  // frame after its stored code.
  if (paired(table->pair_codable, fps) && !entry->next && entry->frameCount != 0)
    return meta720pGetAftLtc(entry->tc, static_cast<int32_t>(table->tcfps));
  return entry->tc;
}

_NrtWhenChange *metaGetNextWhenChange(const _NrtWhenChange *entry, const _NrtChgTable *table, _NrtWhenChange **spare,
                                      _MetaFps fps) {
  if (!table || !spare || !*spare) {
    report("metaGetNextWhenChange invld par.");
    return nullptr;
  }
  if (!entry) return nullptr;
  if (entry->next || entry->frameCount != 0 || !paired(table->pair_codable, fps)) return entry->next;
  _NrtWhenChange *extra = *spare;
  extra->frameCount = kSpareCount;
  for (int i = 0; i < 8; ++i) extra->value[i] = entry->value[i];
  extra->status = NRT_WHEN_END;
  extra->next = nullptr;
  return extra;
}

uint32_t metaGetUWhenChangeFrmCnt(const _NrtWhenChange *entry, const _NrtChgTable *table, _MetaFps fps) {
  if (!entry || !table) {
    report("metaGetUWhenChangeFrmCnt invld par.");
    return 0;
  }
  if (!paired(table->pair_codable, fps)) return entry->frameCount;
  if (entry->next) return 2 * entry->frameCount;
  if (entry->frameCount == 0) return 0;
  if (entry->frameCount == kSpareCount) return 1;
  // Here the last entry moves to the second frame only with the end status: 99 gives 199 with it
  // and 198 without.
  return entry->status == NRT_WHEN_END ? 2 * entry->frameCount + 1 : 2 * entry->frameCount;
}

_NrtWhenStatus metaGetWhenChangeStatus(const _NrtWhenChange *entry, const _NrtChgTable *table, _MetaFps fps) {
  if (!entry || !table) {
    report("metaGetWhenChangeStatus invld par.");
    return 0;
  }
  if (paired(table->pair_codable, fps) && !entry->next && entry->frameCount == 0) return NRT_WHEN_INCREMENT;
  return entry->status;
}

uint32_t metaGetUBasicChangeFrmCnt(const _NrtBasicChange *entry, const _NrtChgTable *table, _MetaFps fps) {
  if (!entry || !table) {
    report("metaGetUBasicChangeFrmCnt invld par.");
    return 0;
  }
  // No special case for the last entry: a stored 50 gives 100, the first frame of its pair.
  return paired(table->pair_codable, fps) ? 2 * entry->frameCount : entry->frameCount;
}

uint32_t metaGetUWreWhoChangeFrmCnt(const _NrtWreWhoChange *entry, const _NrtChgTable *table, _MetaFps fps) {
  if (!entry || !table) {
    report("metaGetUWreWhoChangeFrmCnt invld par.");
    return 0;
  }
  return paired(table->pair_codable, fps) ? 2 * entry->frameCount : entry->frameCount;
}

uint32_t metaGetKlvChangeFrmCnt(const _NrtKlvChange *entry, const _NrtChgTable *table, _MetaFps fps) {
  if (!entry || !table) {
    report("metaGetKlvChangeFrmCnt invld par.");
    return 0;
  }
  return paired(table->pair_codable, fps) ? 2 * entry->frameCount : entry->frameCount;
}

uint32_t meta720pGetAftLtc(uint32_t tc, int32_t base) {
  const uint32_t flag = pairFlag(base);
  if (!flag) return tc;
  if (base == 25 && (tc & kDropBit)) {
    report("df bit exist in pal ltc.", tc, static_cast<unsigned long>(base));
  }
  // From the first frame of a pair the next one differs by the flag alone: word 0 at base 30
  // becomes 0x00800000. From the second, the flags are cleared and the code moves on by one.
  if (!(tc & flag)) return tc | flag;
  uint32_t moved = 0;
  if (!stepLtc(tc & ~kPairFlags, base, 1, &moved)) {
    report("get aft ltc err.", tc);
    return 0;
  }
  return moved;
}

uint32_t meta720pGetPrevLtc(uint32_t tc, int32_t base) {
  const uint32_t flag = pairFlag(base);
  if (!flag) return tc;
  if (base == 25 && (tc & kDropBit)) {
    // The bit is logged, not refused; the calculation goes on.
    report("df bit exist in pal ltc.", tc, static_cast<unsigned long>(base));
  }
  if (tc & flag) return tc & ~kPairFlags;
  uint32_t moved = 0;
  if (!stepLtc(tc, base, -1, &moved)) {
    report("get prev ltc err.", tc);
    return 0;
  }
  // The frame before a first frame is the second one of the previous pair, hence the flag.
  return moved | flag;
}

}  // extern "C"
