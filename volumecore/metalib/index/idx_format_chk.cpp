// Recording-format checks of an index and its 720p frame pairing.
#include <cstdio>

#include "idx/idx_edl.h"
#include "idx/idx_format.h"
#include "metalib/meta_platform.h"
#include "metalib/xmllib_debuglog.h"

namespace {

constexpr const char *kChkUnit = "idx_format_chk";
// The header fields of video, audio and rt_meta are compared with this value for equality; a
// larger header is refused just like a smaller one.
constexpr int32_t kHeader = 65536;
constexpr int32_t kRefused = META_FAIL;

// The value is cast to unsigned long, so a negative number shows up in the log as a very large
// one.
void errLog(const char *text, long value = 0, int line = 0) {
  _metacErrWriteLog(text, static_cast<unsigned long>(value), 0, 0, kChkUnit, line);
}

void dbgLog(const char *text, long value = 0, int line = 0) {
  _metacDbgWriteLog(text, static_cast<unsigned long>(value), 0, 0, 0, 0, kChkUnit, line);
}

// Turns a frame rate into one bit of a 32-bit mask. The rate has to lie in 0 to 31, since a wider
// shift is undefined; videoDependent tests that range before it calls this with a clip's own rate.
constexpr uint32_t rateBit(_MetaFps fps) { return 1u << fps; }
constexpr uint32_t kInterlaced = rateBit(META_FPS_50_I) | rateBit(META_FPS_59_94_I);
// The interlaced rates plus the three progressive ones of kSlowRates. 50P and 59.94P are left out
// and appear only in kPairRates, so no codec rule takes both groups.
constexpr uint32_t kHdRates = kInterlaced | rateBit(META_FPS_23_98_P) | rateBit(META_FPS_25_P) | rateBit(META_FPS_29_97_P);
constexpr uint32_t kSlowRates = rateBit(META_FPS_23_98_P) | rateBit(META_FPS_25_P) | rateBit(META_FPS_29_97_P);
constexpr uint32_t kPairRates = rateBit(META_FPS_50_P) | rateBit(META_FPS_59_94_P);
constexpr uint32_t ch(int n) { return 1u << n; }

enum Coding { k16Bit, k24Bit, kQdt };

// Video-dependent rules of a codec family.
struct CodecRule {
  // Unused places are zero-filled by the aggregate initialisation, which is why ruleOf skips
  // zeros.
  _MetaVideoCodec codecs[3];
  uint32_t channels;  // bit n: n channels allowed
  Coding coding;      // QDT: 24-bit with 4 channels, 16-bit with 8
  uint32_t rates;
  bool needsPp;
  // A pointer rather than a value, so that a later call of the setter is seen at the next check.
  const int32_t *enabled;  // a switch that must be on, or null
  // Both texts serve as snprintf formats with a single int argument, so a new text may hold at
  // most one %d and no other conversion.
  const char *rateText;
  const char *channelText;
};

// Codec 20 takes 2 channels as well as 8: the recorder's format check lets such clips be recorded,
// the channel rule against the first clip pairs 8 with 2 for codecs 20 and 21, and a volume of 8-
// and 2-channel clips of that codec is valid. Refusing them would refuse volumes the recorder wrote.
const CodecRule kCodecRules[] = {
    {{3}, ch(4), k16Bit, rateBit(META_FPS_59_94_I), false, nullptr, "IDX:fps format err[META_FPS_59_94_I] fps=%d\n",
     "IDX:audio ch format err"},
    {{5}, ch(4), k16Bit, rateBit(META_FPS_50_I), false, nullptr, "IDX:fps format err[META_FPS_50_I] fps=%d\n",
     "IDX:audio ch format err"},
    {{6, 7, 8}, ch(4) | ch(8), kQdt, kInterlaced, false, nullptr, "IDX:fps format err[META_FPS_59_94_I] fps=%d\n",
     "IDX:audio ch format err"},
    {{9, 11, 13}, ch(2) | ch(4), k16Bit, kHdRates, true, nullptr, "HD14401080 IDX:fps format err fps=%d\n",
     "IDX:audio ch format err"},
    {{10, 14, 16}, ch(2) | ch(4), k16Bit, kSlowRates, true, nullptr, "HD420_1080Slow IDX:fps format err",
     "IDX:audio ch format err"},
    {{20}, ch(2) | ch(8), k24Bit, kHdRates, true, nullptr, "idxChkHD19201080 IDX:fps format err fps=%d\n",
     "IDX:audio ch format err"},
    {{21}, ch(2) | ch(8), k24Bit, kSlowRates, true, nullptr, "HD422_1080Slow IDX:fps format err fps=%d\n",
     "IDX:audio ch format err"},
    {{23}, ch(8), k24Bit, kPairRates, true, nullptr, "error", "IDX:audio ch format err"},
    {{24, 27}, ch(4), k16Bit, kPairRates, true, nullptr, "HD420720 IDX:fps format err fps=%d\n",
     "HD420720 IDX:audio ch format err fps=%d\n"},
    {{29}, ch(8), k24Bit, kHdRates, false, &idx_format_zorv_intra_enable, "error", "IDX:audio ch format err"},
    {{68}, ch(8), k24Bit, kPairRates, false, &idx_format_zorv_intra_720_enable, "error", "IDX:audio ch format err"},
};

// Finds the rule by a linear search, and the first row that lists the codec wins. A codec in no
// row gives null, which videoDependent reports as META_UPPER_VER rather than as a failure.
const CodecRule *ruleOf(_MetaVideoCodec codec) {
  for (const CodecRule &rule : kCodecRules) {
    for (_MetaVideoCodec c : rule.codecs) {
      // Without the zero test, codec 0 would match the unused places of the very first row.
      if (c != 0 && c == codec) return &rule;
    }
  }
  return nullptr;
}

// An empty list has no entry of the kind, so a null meta pointer gives false and callers need no
// test of their own.
bool hasNrtKind(const _SmiNrtMeta *meta, int32_t kind) {
  for (; meta; meta = meta->next) {
    if (meta->type == kind) return true;
  }
  return false;
}

bool isSd(_MetaVideoCodec c) { return c == 3 || c == 5 || c == 6 || c == 7 || c == 8; }
bool isHd1440(_MetaVideoCodec c) { return c == 9 || c == 10 || c == 11 || c == 13 || c == 14 || c == 16; }
bool isHd1920(_MetaVideoCodec c) { return c == 20 || c == 21; }
bool isHd720420(_MetaVideoCodec c) { return c == 24 || c == 27; }

// A formatted failure text in a 64-byte buffer, logged with its value.
void formatLog(const char *format, long value, int line) {
  // snprintf cuts a longer text at 63 characters and still terminates it.
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<int>(value));
  errLog(text, value, line);
}

// Marks the clip unplayable and hands the result through, so a check can refuse and return in one
// statement. The mark stays in the model: idxChkClipCmnValidity demands a playable clip, so a clip
// refused once fails there if it is checked again. The null tests matter because an entry without
// clip information is refused through here too.
int32_t refuse(_SmiEditItem *clip, int32_t result) {
  if (clip && clip->clip) clip->clip->playable = META_BOOL_FALSE;
  return result;
}

// Steps 2 to 6 of the clip check: the video-dependent rules.
int32_t videoDependent(_SmiEditItem *entry) {
  // Safe to dereference only because idxCheckClipFormat has run idxChkClipCmnValidity first, which
  // fails an entry without a clip.
  _SmiClipInfo &clip = *entry->clip;
  if (!clip.video) {
    errLog("IDX:video not linked", 0, __LINE__);
    return kRefused;
  }
  if (!clip.audio) {
    errLog("IDX:audio not linked", 0, __LINE__);
    return kRefused;
  }
  const bool pp = hasNrtKind(clip.nrt_meta, 3);
  const CodecRule *rule = ruleOf(clip.video->type);
  if (!rule) {
    dbgLog("unknown video codec.", clip.video->type, __LINE__);
    return META_UPPER_VER;
  }
  // A codec whose switch is off is treated like an unknown one, and this comes before the channel,
  // audio and rate tests, so those cannot turn it into a plain failure.
  if (rule->enabled && *rule->enabled != META_BOOL_TRUE) return META_UPPER_VER;
  OutputArgumentLogLib(kChkUnit, "idxChkClipVideoDependentInfo", __LINE__, "fps=%d, num_of_ch=%d, audio=%p, is_pp_exist=%d",
                       clip.fps, clip.ch, static_cast<void *>(clip.audio), pp ? 1 : 0);
  // The range test has to stand first, as it keeps the shift in ch() defined. Codec 20 allows bits
  // 2 and 8, so a clip with 4 channels is refused here.
  if (clip.ch < 0 || clip.ch > 31 || !(rule->channels & ch(clip.ch))) {
    // The 720p 4:2:0 text names the rate; the others log the channel count itself.
    formatLog(rule->channelText, isHd720420(clip.video->type) ? clip.fps : clip.ch, __LINE__);
    return kRefused;
  }
  // For a kQdt codec the channel count picks the sample size: codec 6 with 4 channels needs audio
  // of type 3 or 5, with 8 channels type 2 or 4. The count is already known to be 4 or 8 for this
  // family.
  const bool want24 = rule->coding == k24Bit || (rule->coding == kQdt && clip.ch == 4);
  // Each linked audio entry is tested, so one of the wrong type refuses the whole clip.
  for (const _SmiAudioMaterial *a = clip.audio; a; a = a->next) {
    const bool ok = want24 ? (a->type == 3 || a->type == 5) : (a->type == 2 || a->type == 4);
    if (!ok) {
      errLog("IDX:audio codec format err", a->type, __LINE__);
      return kRefused;
    }
  }
  // Same order as for the channels: range first, then the shift. Codec 24 takes just 50P and
  // 59.94P, so at 25P it is refused here.
  if (clip.fps < 0 || clip.fps > 31 || !(rule->rates & rateBit(clip.fps))) {
    formatLog(rule->rateText, clip.fps, __LINE__);
    return kRefused;
  }
  if (rule->needsPp && !pp) {
    errLog("IDX:pp format err", 0, __LINE__);
    return kRefused;
  }
  return META_OK;
}

// Combines the results of a table's entries.
struct Combined {
  // An empty table never calls add and therefore counts as META_OK.
  int32_t result = META_OK;
  // Stays true until an entry comes by that was not refused; it decides whether a refusal means
  // META_FAIL or only META_WARNING.
  bool allRefused = true;

  void add(int32_t r, bool clips) {
    // A mix replaces only META_OK, so it cannot hide a more serious result found earlier.
    if (r == IDX_MIX_FORMAT) {
      if (result == META_OK) result = IDX_MIX_FORMAT;
    } else if (r == META_UPPER_VER && clips) {
      // Ranks above a mix: a mix followed by an unknown codec ends as META_UPPER_VER, and so does
      // the reverse order.
      if (result == META_OK || result == IDX_MIX_FORMAT) result = META_UPPER_VER;
    } else if (r == META_FAIL || r == META_INVALIDARG) {
      // With entries OK then refused, allRefused is already false and the result is META_WARNING;
      // with nothing but refusals it stays META_FAIL. This also overwrites an earlier mix or
      // META_UPPER_VER.
      result = allRefused ? META_FAIL : META_WARNING;
      // Returns early so that a refusal does not clear allRefused below.
      return;
    } else if (r == META_OK && result == META_FAIL) {
      // Refused then OK: the META_FAIL of the first entry is lowered, because the table now holds
      // a usable one. Once reached, META_WARNING is not left again.
      result = META_WARNING;
    }
    allRefused = false;
  }
};

// Every entry of a chain against the current reference, which moves on while it is refused.
template <class Check>
int32_t checkTable(_SmiEditItem *head, bool clips, Check check) {
  Combined combined;
  // Null until an entry is accepted, and a check given a null reference tests the entry on its own
  // only. The first usable entry is thus never compared with anything.
  const _SmiEditItem *reference = nullptr;
  for (_SmiEditItem *entry = head; entry; entry = entry->next) {
    const int32_t r = check(entry, reference);
    // Set after the check, so an entry is not compared with itself, and set once, so all later
    // entries face the same reference. An entry with META_UPPER_VER qualifies too, as only
    // META_FAIL and META_INVALIDARG pass it over.
    if (!reference && r != META_FAIL && r != META_INVALIDARG) reference = entry;
    combined.add(r, clips);
  }
  return combined.result;
}

bool odd(uint32_t value) { return value & 1u; }

bool pairedFps(_MetaFps fps) { return fps == META_FPS_50_P || fps == META_FPS_59_94_P; }

// The three counts of an entry that pair: clip duration, entry duration, video in point.
struct PairCounts {
  // Pointers into the model, not copies, so scaleCounts changes the entry itself through them. A
  // null place stands for a count the entry does not have.
  uint32_t *counts[3];
};

// The entry must have clip information; callers test that first. A clip without video, such as a
// component, gets null for the in point.
PairCounts pairCounts(_SmiEditItem *entry) {
  _SmiClipInfo &clip = *entry->clip;
  return {{&clip.duration, &entry->duration, clip.video ? &clip.video->clip_begin.frame : nullptr}};
}

// Halving drops the remainder: 120 becomes 60 and comes back as 120, but 7 becomes 3 and would
// come back as 6. That is why checkPairable rejects odd counts before anything is halved.
void scaleCounts(_SmiEditItem *entry, bool halve) {
  for (uint32_t *count : pairCounts(entry).counts) {
    if (count) *count = halve ? *count / 2 : *count * 2;
  }
}

// Whether every entry of a chain (up to the first without clip information, unless that is a
// failure) can be halved; logs the first problem.
int32_t checkPairable(_SmiEditItem *head, bool components, const char *const texts[3], const char *tableText) {
  // Only reads the model, so a table that fails here has none of its own counts changed.
  for (_SmiEditItem *entry = head; entry; entry = entry->next) {
    if (!entry->clip) {
      // Stopping here matches scaleTable, which also ends at the first entry without a clip, so no
      // entry is scaled that was not looked at.
      if (!components) return META_OK;
      errLog("error", 0, __LINE__);
      return META_EQUIP_LMT;
    }
    const int32_t rate = idxIsExec720pEncodeFps(entry->clip->fps);
    if (rate == META_INVALIDARG) {
      errLog("idxIsExec720pEncodeFps error", entry->clip->fps, __LINE__);
      if (components) errLog("idx720pCheckEditItem error", 0, __LINE__);
      errLog(tableText, 0, __LINE__);
      return META_EQUIP_LMT;
    }
    // Counts of other rates are not halved and may be odd.
    if (rate != META_FRAME_PAIR) continue;
    const PairCounts pc = pairCounts(entry);
    for (int i = 0; i < 3; ++i) {
      // One odd count is enough to fail the table: durations of 300 and 300 with an in point of 15
      // are rejected because of the 15.
      if (pc.counts[i] && odd(*pc.counts[i])) {
        if (components && i == 0) {
          OutputDebugMessageLib(kChkUnit, "idx720pCheckEditItem", __LINE__, "%s %u", texts[i], *pc.counts[i]);
        } else {
          dbgLog(texts[i], static_cast<long>(*pc.counts[i]), __LINE__);
        }
        if (components) dbgLog("idx720pCheckEditItem error", 0, __LINE__);
        dbgLog(tableText, 0, __LINE__);
        return META_EQUIP_LMT;
      }
    }
  }
  return META_OK;
}

void scaleTable(_SmiEditItem *head, bool halve) {
  // Entries of other rates are passed over, but an entry without clip information ends the walk.
  for (_SmiEditItem *entry = head; entry && entry->clip; entry = entry->next) {
    if (pairedFps(entry->clip->fps)) scaleCounts(entry, halve);
  }
}

}  // namespace

extern "C" {

// Compares within one frame-rate family. Equal or interlaced-and-progressive partners such as 50I
// and 25P give META_OK, the 50P or 59.94P member of the same family gives IDX_MIX_FORMAT, and
// different families give META_FAIL. Only the first argument is held against the 24p and 720p
// switches, so the order of the arguments matters.
int32_t idxChkFpsMixed(_MetaFps fps, _MetaFps reference) {
  // Logs both rates and yields META_FAIL, which lets each case return it directly.
  const auto conflict = [&]() {
    OutputDebugMessageLib(kChkUnit, "idxChkFpsMixed", __LINE__, "fps is conflict. src=%d, dst=%d", reference, fps);
    dbgLog("IDX:fps conflict.", 0, __LINE__);
    return META_FAIL;
  };
  switch (fps) {
    case META_FPS_50_I:
    case META_FPS_25_P:
      if (reference == META_FPS_50_I || reference == META_FPS_25_P) return META_OK;
      // 25P against 50P is a mix, while 25P against 29.97P is a conflict.
      return reference == META_FPS_50_P ? IDX_MIX_FORMAT : conflict();
    case META_FPS_59_94_I:
    case META_FPS_29_97_P:
      if (reference == META_FPS_59_94_I || reference == META_FPS_29_97_P) return META_OK;
      return reference == META_FPS_59_94_P ? IDX_MIX_FORMAT : conflict();
    case META_FPS_23_98_P:
      // The switch is tested before the reference, so with the option off even two 23.98P entries
      // fail. With it on, 23.98P goes with nothing but itself.
      if (idx_24p_Option_Enable != META_BOOL_TRUE) {
        OutputDebugMessageLib(kChkUnit, "idxChkFpsMixed", __LINE__, "23.98P is not supported.");
        dbgLog("IDX: 23.98P is not supported.", 0, __LINE__);
        return META_FAIL;
      }
      return reference == META_FPS_23_98_P ? META_OK : conflict();
    case META_FPS_50_P:
    case META_FPS_59_94_P: {
      if (idx_Format_720P_Enable != META_BOOL_TRUE) {
        OutputDebugMessageLib(kChkUnit, "idxChkFpsMixed", __LINE__, "720P is not supported.");
        dbgLog("IDX: 720P is not supported.", 0, __LINE__);
        return META_FAIL;
      }
      const bool fifty = fps == META_FPS_50_P;
      if (reference == fps) return META_OK;
      // The mirror of the cases above: 59.94P against 59.94I or 29.97P is a mix, and against 50P
      // it falls through to the conflict.
      if (fifty ? (reference == META_FPS_50_I || reference == META_FPS_25_P)
                : (reference == META_FPS_59_94_I || reference == META_FPS_29_97_P)) {
        return IDX_MIX_FORMAT;
      }
      return conflict();
    }
    default:
      dbgLog("IDX:not supported fps.", fps, __LINE__);
      return META_FAIL;
  }
}

int32_t idxCheckVideoCodec(_MetaVideoCodec codec) {
  // With the format check switched off any codec number passes, whatever the SD and 720p switches
  // say.
  if (idx_Format_Chk_Enable == META_BOOL_FALSE) return META_OK;
  if (isSd(codec)) return idx_Format_SD_Enable == META_BOOL_TRUE ? META_OK : META_FAIL;
  // These two families depend on no option switch, unlike the SD and 720p ones around them.
  if (isHd1440(codec) || isHd1920(codec)) return META_OK;
  if (codec == 23 || isHd720420(codec)) return idx_Format_720P_Enable == META_BOOL_TRUE ? META_OK : META_FAIL;
  return META_FAIL;
}

// Tests the parts a clip needs whatever its codec, and stops at the first problem. The order of
// the chain carries the null safety: each pointer is tested before a later branch reads its header
// or type.
int32_t idxChkClipCmnValidity(_SmiEditItem *entry) {
  if (!entry) {
    errLog("par err", 0, __LINE__);
    return META_INVALIDARG;
  }
  const _SmiClipInfo *clip = entry->clip;
  const char *problem = nullptr;
  long value = 0;
  if (!clip) {
    problem = "IDX:SmiClipInfo not linked";
  } else if (!clip->rt_meta) {
    problem = "IDX:RT not linked";
  } else if (!hasNrtKind(clip->nrt_meta, 2)) {
    problem = "IDX:NRT not linked";
  } else if (!clip->proxy) {
    problem = "IDX:proxy not linked";
  } else if (clip->proxy->type != 2) {
    problem = "error";
    value = clip->proxy->type;
  } else if (!clip->video) {
    problem = "IDX:video not linked";
  } else if (clip->video->header != kHeader) {
    problem = "IDX:video header size invalid";
    value = clip->video->header;
  } else if (clip->rt_meta->header != kHeader) {
    problem = "IDX:rt_meta header size invalid";
    value = clip->rt_meta->header;
  } else {
    int32_t count = 0;
    // Walks the audio chain to count it and to test each header. These two failures return on
    // their own because their log entries carry a second number, the position or the count.
    for (const _SmiAudioMaterial *a = clip->audio; a && !problem; a = a->next) {
      ++count;
      if (a->header != kHeader) {
        _metacErrWriteLog("IDX:audio header size invalid", static_cast<unsigned long>(a->header),
                          static_cast<unsigned long>(count), 0, kChkUnit, __LINE__);
        return META_FAIL;
      }
    }
    // ch has to equal the number of linked audio entries: ch 4 with three entries is logged as 4
    // and 3 and fails.
    if (count != clip->ch) {
      _metacErrWriteLog("IDX:audio CH mismatch", static_cast<unsigned long>(clip->ch), static_cast<unsigned long>(count),
                        0, kChkUnit, __LINE__);
      return META_FAIL;
    }
    // Tested last, so a clip that is damaged as well as unplayable is reported with its damage.
    if (clip->playable != META_BOOL_TRUE) problem = "IDX:playable flg FALSE";
  }
  if (problem) {
    errLog(problem, value, __LINE__);
    return META_FAIL;
  }
  return META_OK;
}

// Checks the entry by itself first and only then against the reference. A failure, as well as
// META_UPPER_VER, marks the clip unplayable through refuse; a mix is returned without that mark,
// since such a clip is valid but differs from the reference.
int32_t idxCheckClipFormat(_SmiEditItem *entry, const _SmiEditItem *reference) {
  if (!entry) return META_FAIL;
  if (idxChkClipCmnValidity(entry) != META_OK) {
    dbgLog("idxChkClipCmnValidity err.", 0, __LINE__);
    return refuse(entry, META_FAIL);
  }
  // Keeps META_UPPER_VER apart from META_FAIL, so Combined can rank an unknown codec differently
  // from a broken clip.
  if (const int32_t r = videoDependent(entry); r != META_OK) {
    _metacDbgMonPrintf(kChkUnit, __LINE__, "idxChkClipVideoDependentInfo : ret = %d\n", r);
    return refuse(entry, r);
  }
  if (!reference) return META_OK;
  const _SmiClipInfo *clip = entry->clip;
  const _SmiClipInfo *first = reference->clip;
  // A reference from checkTable has passed these tests already, but idxCheckClipWritable hands in
  // the head of the clip table unchecked.
  if (!first || !first->video) {
    errLog(!first ? "1st clip is not linked" : "1st video is not linked", 0, __LINE__);
    return refuse(entry, META_FAIL);
  }
  OutputArgumentLogLib(kChkUnit, "idxCheckClipFormat", __LINE__, "fps=%d, num_of_ch=%d, video_codec=%d", clip->fps,
                       clip->ch, clip->video->type);
  OutputArgumentLogLib(kChkUnit, "idxCheckClipFormat", __LINE__, "fps_1st=%d, num_of_ch_1st=%d, video_codec_1st=%d",
                       first->fps, first->ch, first->video->type);
  const int32_t rate = idxChkFpsMixed(clip->fps, first->fps);
  if (rate == META_FAIL) return refuse(entry, META_FAIL);
  // Collects differences instead of returning at once, because a later test may still refuse the
  // clip, and a refusal outweighs a mix.
  bool mixed = rate == IDX_MIX_FORMAT;
  const _MetaVideoCodec codec = clip->video->type;
  const _MetaVideoCodec ref = first->video->type;
  if (isSd(codec)) {
    if (idx_Format_SD_Enable != META_BOOL_TRUE) {
      dbgLog("IDX: SD is not supported.", codec, __LINE__);
      return refuse(entry, META_FAIL);
    }
    // SD codecs have to be identical: codec 6 against 7 is a mix, although both share one rule.
    // The 1440 and 1920 groups below compare by family, so 9 against 14 is none.
    mixed = mixed || ref != codec;
  } else if (isHd1440(codec)) {
    mixed = mixed || !isHd1440(ref);
  } else if (isHd1920(codec)) {
    mixed = mixed || !isHd1920(ref);
  } else if (codec == 23 || isHd720420(codec)) {
    if (idx_Format_720P_Enable != META_BOOL_TRUE) {
      dbgLog("IDX: 720P is not supported.", codec, __LINE__);
      return refuse(entry, META_FAIL);
    }
    // Codec 23 pairs only with itself, while 24 and 27 go together.
    mixed = mixed || (codec == 23 ? ref != 23 : !isHd720420(ref));
  } else if (codec == 29 || codec == 68) {
    mixed = mixed || ref != codec;
  } else {
    dbgLog("IDX:not supported VideoCodec.", codec, __LINE__);
    return refuse(entry, META_FAIL);
  }
  const int32_t n = clip->ch;
  const int32_t r = first->ch;
  if (n != 2 && n != 4 && n != 8) {
    dbgLog("IDX:not supported AudioCH.", n, __LINE__);
    return refuse(entry, META_FAIL);
  }
  // True for codec 20 as well as for 21, whatever the name suggests.
  const bool slow = isHd1920(codec);
  // Different channel counts are normally a mix, such as 2 against 4 for codec 9. For codecs 20
  // and 21, 8 against 2 passes in either direction.
  const bool channelsGo = n == r || (slow && ((n == 8 && r == 2) || (n == 2 && r == 8)));
  if (!channelsGo) return IDX_MIX_FORMAT;
  return mixed ? IDX_MIX_FORMAT : META_OK;
}

// Besides returning the combined result, this changes the model, as each refused clip loses its
// playable flag.
int32_t idxCheckAllClipFormat(_IdxIndexFile *index) {
  if (!index) {
    errLog("par err", 0, __LINE__);
    return META_INVALIDARG;
  }
  return checkTable(index->ctable.head, true, idxCheckClipFormat);
}

int32_t idxCheckEditListFormat(const _IdxEditList *edl) {
  if (!edl) {
    errLog("par err", 0, __LINE__);
    return META_INVALIDARG;
  }
  if (hasNrtKind(edl->nrt_meta, 2)) return META_OK;
  errLog("IDX:NRT not linked", 0, __LINE__);
  return META_FAIL;
}

// Stops at the first bad list, with no META_WARNING in between as the clip table has. An index
// without edit lists passes.
int32_t idxCheckAllEditListFormat(const _IdxIndexFile *index) {
  if (!index) return META_INVALIDARG;
  for (const _IdxEditList *edl = index->etable; edl; edl = edl->next) {
    if (idxCheckEditListFormat(edl) != META_OK) return META_FAIL;
  }
  return META_OK;
}

// A component is a single audio channel with no video, rt_meta or proxy. The structure is tested
// before the platform limits, and the rate against the reference comes last.
int32_t idxCheckComponentFormat(_SmiEditItem *entry, const _SmiEditItem *reference) {
  if (!entry) {
    errLog("par err.", 0, __LINE__);
    return META_INVALIDARG;
  }
  const _SmiClipInfo *clip = entry->clip;
  if (!clip) {
    errLog("par error.", 0, __LINE__);
    errLog("component format check NG.", 0, __LINE__);
    // Returns without refuse because there is no clip to mark.
    return META_FAIL;
  }
  const char *structure = nullptr;
  if (clip->video) {
    structure = "component video pointer is not NULL.";
  } else if (clip->ch != 1 || !clip->audio) {
    // Has to come before the header test, which dereferences audio.
    structure = "component audio ch num is not 1 or pointer is NULL.";
  } else if (clip->audio->header != kHeader) {
    structure = "component header size is not 65536.";
  } else if (clip->rt_meta) {
    structure = "component RT Meta pointer is not NULL.";
  } else if (clip->proxy) {
    structure = "component proxy pointer is not NULL.";
  }
  if (structure) {
    errLog(structure, 0, __LINE__);
    errLog("component format check NG.", 0, __LINE__);
    return refuse(entry, META_FAIL);
  }
  // Restrictions on a component whose structure is already known to be good, so audio can be read
  // here without a null test.
  const char *platform = nullptr;
  if (clip->audio->track_dst != 2) {
    platform = "audio ch is not CH1.";
  } else if (clip->audio->type != 2 && clip->audio->type != 3) {
    platform = "audio type is not LPCM16 or LPCM24.";
  } else if (clip->playable != META_BOOL_TRUE) {
    platform = "component is not playable.";
  }
  if (platform) {
    errLog(platform, 0, __LINE__);
    errLog("component platform restriction check NG.", 0, __LINE__);
    return refuse(entry, META_FAIL);
  }
  if (!reference) return META_OK;
  if (!reference->clip) {
    OutputErrorLogLib(kChkUnit, "idxCheckComponentFormat", __LINE__,
                      "pointer to the clipinfo of cmpt[%p] or cmpt_cmp[%p] is NULL.", static_cast<const void *>(entry),
                      static_cast<const void *>(reference));
    return META_FAIL;
  }
  // A rate conflict fails the component but leaves its playable flag alone, unlike
  // idxCheckClipFormat, which marks the clip.
  return idxChkFpsMixed(clip->fps, reference->clip->fps);
}

int32_t idxCheckAllComponentFormat(_IdxIndexFile *index) {
  if (!index) {
    errLog("par error.", 0, __LINE__);
    return META_INVALIDARG;
  }
  return checkTable(index->ptable.head, false, idxCheckComponentFormat);
}

// Runs the clips, the edit lists and the components in turn and folds them into one result. Only
// when all of that is META_OK does it compare the first clip with the first component. Refused
// entries are marked unplayable on the way.
int32_t idxCheckDiscFormat(_IdxIndexFile *index) {
  if (!index) {
    errLog("invld par.", 0, __LINE__);
    return META_INVALIDARG;
  }
  if (idx_Format_Chk_Enable == META_BOOL_FALSE) return META_OK;
  const int32_t clips = checkTable(index->ctable.head, true, idxCheckClipFormat);
  _metacDbgMonPrintf(kChkUnit, __LINE__, "clip check result=%d.", clips);
  int32_t result = clips;
  switch (clips) {
    case IDX_MIX_FORMAT:
      dbgLog("clip is mixed.", 0, __LINE__);
      break;
    case META_UPPER_VER:
      dbgLog("some clip's video codecs are unknown codec", 0, __LINE__);
      break;
    case META_WARNING:
      dbgLog("some clip's check NG.", 0, __LINE__);
      break;
    // When every clip was refused, the edit lists and components are not looked at.
    case META_FAIL:
      errLog("all clip's check NG.", 0, __LINE__);
      return META_FAIL;
    default:
      break;
  }
  // One edit list without its metadata fails the whole index, whatever the clips gave.
  for (const _IdxEditList *edl = index->etable; edl; edl = edl->next) {
    if (idxCheckEditListFormat(edl) != META_OK) {
      dbgLog("editlist check NG.", 0, __LINE__);
      return META_FAIL;
    }
  }
  const int32_t components = checkTable(index->ptable.head, false, idxCheckComponentFormat);
  _metacDbgMonPrintf(kChkUnit, __LINE__, "component check result=%d.", components);
  if (components == IDX_MIX_FORMAT) {
    // A clip that was refused outweighs mixed components, so the mix must not cover it up.
    if (clips == META_WARNING) {
      result = META_FAIL;
    } else {
      dbgLog("component is mixed.", 0, __LINE__);
      result = IDX_MIX_FORMAT;
    }
  } else if (components == META_WARNING) {
    // Stricter than for a table on its own: a single refused component already fails the index.
    dbgLog("some component's check NG.", 0, __LINE__);
    result = META_FAIL;
  } else if (components == META_FAIL) {
    errLog("all component's check NG.", 0, __LINE__);
    result = META_FAIL;
  }
  // The tables have so far been compared only within themselves. A 25P clip table and a 50P
  // component table each pass, and this step turns the pair into IDX_MIX_FORMAT.
  if (result == META_OK) {
    const _SmiEditItem *clip = index->ctable.head;
    const _SmiEditItem *cmpt = index->ptable.head;
    if (clip && cmpt && clip->clip && cmpt->clip) {
      result = idxChkFpsMixed(clip->clip->fps, cmpt->clip->fps);
    } else {
      _metacDbgMonPrintf(kChkUnit, __LINE__, "clip or component is nothing. clip=%p, component=%p",
                         static_cast<const void *>(clip), static_cast<const void *>(cmpt));
    }
    _metacDbgMonPrintf(kChkUnit, __LINE__, "clip vs component MIX check result=%d.", result);
  }
  // A clip table with one refused clip among good ones arrives here as META_WARNING, which is
  // reported as META_FAIL.
  if (result == META_WARNING) result = META_FAIL;
  _metacDbgMonPrintf(kChkUnit, __LINE__, "out res=%d", result);
  return result;
}

// Tells whether a clip fits the index, using the first clip as the reference or, when there is
// none, the first component. A refused entry is marked unplayable by idxCheckClipFormat.
int32_t idxCheckClipWritable(_SmiEditItem *entry, _IdxIndexFile *index) {
  if (!entry || !index) {
    errLog("par err", 0, __LINE__);
    return META_INVALIDARG;
  }
  int32_t result = idxCheckClipFormat(entry, index->ctable.head);
  // With an empty clip table the check above had no reference and compared no rates, so the
  // component's rate stands in. The test of the result also guarantees that entry->clip is not
  // null below.
  if (result != META_FAIL && result != META_INVALIDARG && !index->ctable.head && index->ptable.head) {
    const _SmiEditItem *cmpt = index->ptable.head;
    if (!cmpt->clip) {
      errLog("clipinfo(cmpt) ptr = NULL", 0, __LINE__);
      return META_FAIL;
    }
    const int32_t rate = idxChkFpsMixed(entry->clip->fps, cmpt->clip->fps);
    // A matching rate must leave the earlier result alone, or it would hide a META_UPPER_VER.
    if (rate == META_FAIL || rate == IDX_MIX_FORMAT) result = rate;
  }
  return result;
}

// Halves the frame counts of the paired rates in clips, edit lists and components;
// idx720pDecodeFrame is the inverse. Each of the two tables is checked in full before its own
// counts are halved.
int32_t idx720pEncodeFrame(_IdxIndexFile *index) {
  if (!index) {
    errLog("invld par.", 0, __LINE__);
    return META_INVALIDARG;
  }
  static const char *const kClipTexts[3] = {"idx720e clip dur odd", "idx720e clip item dur odd", "idx720e clip begin odd"};
  if (checkPairable(index->ctable.head, false, kClipTexts, "idx720pTransClip error") != META_OK) return META_EQUIP_LMT;
  scaleTable(index->ctable.head, true);

  for (_IdxEditList *edl = index->etable; edl; edl = edl->next) {
    // An empty list has nothing to halve, and its enc720p keeps the value it had.
    if (edl->duration == 0) continue;
    const int32_t list = idxIsExec720pEncodeFpsList(edl->fps);
    if (list == META_FAIL) {
      errLog("idxIsExec720pEncodeFpsList error", 0, __LINE__);
      errLog("idx720pTransClipList error", 0, __LINE__);
      return META_FAIL;
    }
    if (list == META_WARNING) {
      // 2 records that the list was left at full length because its rates conflict or its duration
      // is odd; 1 means halved and 0 means that no pairing applies.
      edl->enc720p = 2;
      dbgLog("idx720e clist fps conflict", 0, __LINE__);
    } else if (list == IDX_PAIRED_FPS_LIST) {
      if (odd(static_cast<uint32_t>(edl->duration))) {
        edl->enc720p = 2;
        dbgLog("idx720e cliplist odd", edl->duration, __LINE__);
      } else {
        // A duration of 600 becomes 300, and the flag set with it is what lets the decoder know to
        // double it again.
        edl->duration /= 2;
        edl->enc720p = 1;
      }
    } else {
      edl->enc720p = 0;
    }
  }

  static const char *const kCmptTexts[3] = {"idx720e clip dur odd", "idx720e edititem dur odd", "idx720e clip begin odd"};
  if (checkPairable(index->ptable.head, true, kCmptTexts, "idx720pTransEditItemTable error") != META_OK) {
    return META_EQUIP_LMT;
  }
  scaleTable(index->ptable.head, true);
  return META_OK;
}

// Components are restored as well: the encoder halves them, so a decode after an encode gives the
// parsed model back.
int32_t idx720pDecodeFrame(_IdxIndexFile *index) {
  if (!index) {
    errLog("invld par.", 0, __LINE__);
    return META_INVALIDARG;
  }
  // Looks at all clip rates before anything is doubled, so a bad rate returns with the model
  // unchanged.
  for (_SmiEditItem *entry = index->ctable.head; entry && entry->clip; entry = entry->next) {
    if (idxIsExec720pEncodeFps(entry->clip->fps) == META_INVALIDARG) {
      errLog("idxIsExec720pEncodeFps error", entry->clip->fps, __LINE__);
      errLog("idx720pRestoreClip error", 0, __LINE__);
      return META_FAIL;
    }
  }
  scaleTable(index->ctable.head, false);
  for (_IdxEditList *edl = index->etable; edl; edl = edl->next) {
    // Only lists marked 1 were halved. One marked 2 still holds its full duration, and doubling it
    // would turn 301 into 602.
    if (edl->duration != 0 && edl->enc720p == 1) {
      edl->duration *= 2;
      // Clearing the flag keeps a later decode from doubling the list's duration a second time.
      edl->enc720p = 0;
    }
  }
  scaleTable(index->ptable.head, false);
  return META_OK;
}

}  // extern "C"
