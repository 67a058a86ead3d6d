// Writers of SMIL edit lists, take information and clip information.
#include <climits>
#include <cstdio>
#include <cstring>

#include "idx/idx_edl.h"
#include "idx/idx_smi.h"
#include "idx_writer.h"
#include "metalib/meta_enum.h"
#include "metalib/meta_platform.h"
#include "metalib/meta_smi.h"
#include "metalib/meta_textutil.h"
#include "metalib/xml_memutils.h"

using namespace idxw;

namespace {

constexpr const char kSmiLabel[] = "060A2B34010101050101";

// shortAudio makes the body writers return with tags still open, and smiSerialize turns it into
// -2. Trouble with the output buffer is tracked inside w instead and gives -1.
struct SmiWriter {
  IdxWriter w;
  bool shortAudio;  // fewer audio materials than the clip's ch
};

// A time's text, or the empty text for a type outside 2..8.
struct TimeText {
  char text[32];
};

TimeText timeText(const _SmiTime &t) {
  TimeText out{};
  if (smiTransFrameToSmpteTc(out.text, &t) != META_OK) out.text[0] = '\0';
  return out;
}

// Leaves the attribute out altogether instead of writing it empty, so writeRange writes nothing
// for a range that clipRange could not express.
void attrWhenSet(IdxWriter &w, const char *name, const char *value) {
  if (value && value[0] != '\0') attr(w, name, value);
}

// The URN is the fixed label followed by two hex digits per UMID byte. The explicit lengths given
// to nrtOutPut must match their literals, so changing a literal means recounting it.
void attrUmidUrn(IdxWriter &w, const uint8_t *umid22) {
  char hex[2 * IDX_UMID_SIZE + 1] = {};
  meta_ubtostrx(umid22, IDX_UMID_SIZE, hex);
  nrtOutPut(w.out, " src=\"urn:smpte:umid:", 21);
  nrtOutPut(w.out, kSmiLabel, sizeof kSmiLabel - 1);
  nrtOutPut(w.out, hex, 2 * IDX_UMID_SIZE);
  nrtOutPut(w.out, "\"", 1);
}

// Writes nothing for an absent level, a default level or a type other than 1 and 2, so a reader
// sees no soundLevel attribute in those cases.
void writeSoundLevel(IdxWriter &w, const _SmiSoundLevel *level) {
  if (!level || smiIsDefaultSoundLevel(level) == META_BOOL_TRUE) return;
  if (level->type != 1 && level->type != 2) return;
  char text[32];
  const char *unit = level->type == 1 ? "%" : "dB";
  if (level->decimal == 0) {
    std::snprintf(text, sizeof text, "%d%s", level->integer, unit);
  } else {
    // The decimal part counts hundredths and is padded to two digits: integer 3 with decimal 5 and
    // type 2 gives "3.05dB".
    std::snprintf(text, sizeof text, "%d.%02d%s", level->integer, level->decimal, unit);
  }
  attr(w, "soundLevel", text);
}

// src, clipBegin, clipEnd, begin, end when the duration is shorter than the clip span, then the
// text attributes and the sound level as asked.
void smiSrlzEditItemAttr(IdxWriter &w, const _SmiEditItem &item, bool withText, bool withSoundLevel) {
  attrUmidUrn(w, item.umid);
  attr(w, "clipBegin", timeText(item.clip_begin).text);
  attr(w, "clipEnd", timeText(item.clip_end).text);
  attr(w, "begin", timeText(item.begin).text);
  // A clip span from 10 to 110 with duration 100 needs no end. With duration 60 and begin 200, the
  // end is written as frame 260 in the type of begin.
  if (item.duration != item.clip_end.frame - item.clip_begin.frame) {
    _SmiTime end{item.begin.type, item.begin.frame + item.duration};
    attr(w, "end", timeText(end).text);
  }
  if (withText) {
    if (item.title && item.title[0]) nrtOutAttrEsc(w.out, "title", item.title);
    if (item.alt && item.alt[0]) nrtOutAttrEsc(w.out, "alt", item.alt);
    if (item.id && item.id[0]) nrtOutAttrEsc(w.out, "id", item.id);
  }
  if (withSoundLevel) writeSoundLevel(w, item.sound_level);
}

// An item that carries every track becomes a single ref. Any other item becomes one element per
// matching row of kWhole, plus one audio element that lists its separate channels when low
// component bits are set.
void smiWriteItem(IdxWriter &w, const _SmiEditItem &item) {
  if (item.component == SMI_TRACK_ALL) {
    startTag(w, 3, "ref");
    smiSrlzEditItemAttr(w, item, true, true);
    endEmpty(w);
    return;
  }
  // The two flags choose the optional attributes per element: title, alt and id go with video
  // only, the sound level with audio only.
  static const struct {
    uint64_t bit;
    const char *name;
    bool text, level;
  } kWhole[] = {{SMI_TRACK_AUDIO_ALL, "audio", false, true},
                {SMI_TRACK_VIDEO, "video", true, false},
                {SMI_TRACK_RTMETA, "metastream", false, false}};
  for (const auto &e : kWhole) {
    if (!(item.component & e.bit)) continue;
    startTag(w, 3, e.name);
    smiSrlzEditItemAttr(w, item, e.text, e.level);
    endEmpty(w);
  }
  // The low eight bits of component stand for single source channels; with none set there is no
  // channel list to write.
  if (!(item.component & 0xFF)) return;
  // Eight names of three characters and seven semicolons take 31 bytes, so the zero-filled 32
  // bytes always end in a NUL.
  char src[32] = {};
  char dst[32] = {};
  size_t n = 0;
  bool moved = false;
  // The index is the output channel and the value is the source channel, 0 meaning unused. A map
  // starting 2, 1 with zeros after it gives trackSrc "CH2;CH1" and trackDst "CH1;CH2"; both lists
  // grow together so their entries stay matched by position.
  for (int k = 1; k <= 8; ++k) {
    const int s = item.audiomap[k - 1];
    if (s < 1 || s > 8) continue;
    if (n > 0) {
      src[n] = ';';
      dst[n] = ';';
      ++n;
    }
    const char srcName[3] = {'C', 'H', static_cast<char>('0' + s)};
    const char dstName[3] = {'C', 'H', static_cast<char>('0' + k)};
    std::memcpy(src + n, srcName, 3);
    std::memcpy(dst + n, dstName, 3);
    n += 3;
    moved = moved || s != k;
  }
  startTag(w, 3, "audio");
  smiSrlzEditItemAttr(w, item, false, true);
  attr(w, "trackSrc", src);
  // When every source plays on the output channel of the same number, trackDst would only repeat
  // trackSrc, so it is left out.
  if (moved) attr(w, "trackDst", dst);
  endEmpty(w);
}

// Opens the root element and leaves it open, so the caller must write the closing smil tag. The
// kind text completes the namespace URN, whose closing quote is written only after it.
void smiWriteHead(IdxWriter &w, const uint8_t *umid22, const char *kind) {
  char hex[2 * IDX_UMID_SIZE + 1] = {};
  meta_ubtostrx(umid22, IDX_UMID_SIZE, hex);
  nrtOutStr(w.out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  startTag(w, 0, "smil");
  nrtOutPut(w.out, " umid=\"", 7);
  nrtOutPut(w.out, kSmiLabel, sizeof kSmiLabel - 1);
  nrtOutPut(w.out, hex, 2 * IDX_UMID_SIZE);
  nrtOutPut(w.out, "\" xmlns=\"urn:schemas-merid:edl:ver.2.00", 39);
  nrtOutStr(w.out, kind);
  nrtOutPut(w.out, "\"", 1);
  endOpen(w);
}

void smiWriteEditList(IdxWriter &w, const _SmiEditItemTable &table, const uint8_t *umid22) {
  // The table type picks the document kind: 2 gives take information, any other value an edit
  // list. smiSetEditListDuration and smiSetComponentCh set it to 1.
  smiWriteHead(w, umid22, table.type == 2 ? ":takeInfo" : ":editList");
  startTag(w, 1, "body");
  endOpen(w);
  startTag(w, 2, "par");
  endOpen(w);
  for (const _SmiEditItem *item = table.head; item; item = item->next) smiWriteItem(w, *item);
  endTag(w, 2, "par");
  endTag(w, 1, "body");
  endTag(w, 0, "smil");
}

struct ClipRange {
  TimeText begin, end;
};

// The end borrows the type of clip_begin, so both texts use the same time base: begin 100 and
// duration 50 end at 150. A null material or a begin without a text leaves both texts empty.
ClipRange clipRange(const _SmiMaterial *m, uint32_t duration) {
  ClipRange r{};
  if (!m) return r;
  r.begin = timeText(m->clip_begin);
  if (r.begin.text[0] != '\0') {
    _SmiTime end{m->clip_begin.type, m->clip_begin.frame + duration};
    r.end = timeText(end);
  }
  return r;
}

void writeRange(IdxWriter &w, const ClipRange &r) {
  attrWhenSet(w, "clipBegin", r.begin.text);
  attrWhenSet(w, "clipEnd", r.end.text);
}

// Writes exactly clip.ch elements from the chain and ignores materials beyond that. With ch 4 and
// three materials, three elements go out before the flag is set. A null range leaves out the clip
// times, as component clips need.
void smiSrlzClipInfoBodyAudio(SmiWriter &sw, const _SmiClipInfo &clip, const ClipRange *range) {
  IdxWriter &w = sw.w;
  const _SmiAudioMaterial *audio = clip.audio;
  for (int32_t i = 0; i < clip.ch; ++i, audio = audio->next) {
    if (!audio) {
      sw.shortAudio = true;
      return;
    }
    startTag(w, 5, "audio");
    attrUmidUrn(w, audio->umid);
    if (range) writeRange(w, *range);
    attr(w, "type", nrtTableText(MetaAudioCodec2Str, 7, audio->type));
    attr(w, "trackDst", nrtTableText(MetaCast2Str, 14, audio->track_dst));
    endEmpty(w);
  }
}

void writeClipBody(SmiWriter &sw, const _SmiClipInfo &clip) {
  IdxWriter &w = sw.w;
  // The duration as the model holds it (frame pairs at 50p and 59.94p): the time text doubles it.
  const ClipRange video = clipRange(clip.video, clip.duration);
  startTag(w, 1, "body");
  endOpen(w);
  startTag(w, 2, "par");
  endOpen(w);
  // The switch holds the main material as a par and the proxy, if there is one, as a ref beside
  // it.
  startTag(w, 3, "switch");
  endOpen(w);
  startTag(w, 4, "par");
  if (clip.video) attr(w, "systemComponent", nrtTableText(MetaVideoCodec2Str, 71, clip.video->type));
  endOpen(w);
  if (clip.video) {
    startTag(w, 5, "video");
    attrUmidUrn(w, clip.video->umid);
    writeRange(w, video);
    attr(w, "type", nrtTableText(MetaVideoCodec2Str, 71, clip.video->type));
    endEmpty(w);
  }
  smiSrlzClipInfoBodyAudio(sw, clip, &video);
  // The open tags do not matter here, because smiSerialize reports -2 and no length for this
  // output.
  if (sw.shortAudio) return;
  endTag(w, 4, "par");
  if (clip.proxy) {
    startTag(w, 4, "ref");
    attrUmidUrn(w, clip.proxy->umid);
    // The proxy starts at its own clip_begin but runs for the clip's duration.
    writeRange(w, clipRange(clip.proxy, clip.duration));
    attr(w, "type", nrtTableText(MetaSubStreamCodec2Str, 3, clip.proxy->type));
    attr(w, "systemComponent", "RV-SubStream");
    endEmpty(w);
  }
  endTag(w, 3, "switch");
  if (clip.rt_meta) {
    char file[IDX_FILE_SIZE] = {};
    // Copying one byte less than the zeroed buffer holds keeps the name terminated even when the
    // source field is full.
    std::memcpy(file, clip.rt_meta->file, IDX_FILE_SIZE - 1);
    startTag(w, 3, "metastream");
    nrtOutAttrEsc(w.out, "src", file);
    writeRange(w, video);
    // Type 0 has no table entry of its own; its name comes from type_str, or is empty when that is
    // null.
    if (clip.rt_meta->type == 0) {
      nrtOutAttrEsc(w.out, "type", clip.rt_meta->type_str ? clip.rt_meta->type_str : "");
    } else {
      attr(w, "type", nrtTableText(MetaCIRMetaKind2Str, 17, clip.rt_meta->type));
    }
    endEmpty(w);
  }
  endTag(w, 2, "par");
  endTag(w, 1, "body");
}

void writeComponentBody(SmiWriter &sw, const _SmiClipInfo &clip) {
  IdxWriter &w = sw.w;
  startTag(w, 1, "body");
  endOpen(w);
  startTag(w, 2, "par");
  endOpen(w);
  layout(w, 3);
  smiSrlzClipInfoBodyAudio(sw, clip, nullptr);
  if (sw.shortAudio) return;
  lineEnd(w);
  endTag(w, 2, "par");
  endTag(w, 1, "body");
}

}  // namespace

extern "C" {

// Returns the text length without the NUL, -1 for bad arguments, no memory or a full buffer, and
// -2 when audio materials run short. Kind 1 reads record as an edit item table and any other kind
// as clip information; the cast is unchecked, so the caller must pair them correctly.
int32_t smiSerialize(char *buffer, int32_t size, void *record, const uint8_t *umid22, int32_t kind,
                     _MetaBool formatted) {
  if (!record || !umid22 || size < 0) return -1;
  char *work = static_cast<char *>(xmlMemAlloc(META_EXT_ENTITY_AREA));
  if (!work) return -1;
  SmiWriter sw{{{buffer, size, 0, false, work}, formatted == META_BOOL_TRUE, false}, false};
  if (kind == 1) {
    smiWriteEditList(sw.w, *static_cast<const _SmiEditItemTable *>(record), umid22);
  } else {
    const auto &clip = *static_cast<const _SmiClipInfo *>(record);
    smiWriteHead(sw.w, umid22, ":clipInfo");
    if (clip.type == SMI_CLIPINFO_COMPONENT) {
      writeComponentBody(sw, clip);
    } else {
      writeClipBody(sw, clip);
    }
    if (!sw.shortAudio) endTag(sw.w, 0, "smil");
  }
  // Freed before the status tests, so none of the returns below has to release it.
  xmlMemFree(work);
  // Tested before the buffer state, so missing audio materials are reported as such even when the
  // text also did not fit.
  if (sw.shortAudio) return -2;
  // One byte always stays for the NUL.
  if (sw.w.failed || sw.w.out.stopped || sw.w.out.pos >= size) return -1;
  return static_cast<int32_t>(sw.w.out.pos);
}

namespace {
// Turns the serializer's -2 into META_FAIL and its other failures into META_OUTOFMEMORY. On
// failure the buffer is cut to an empty string so that no half-written document is left to read,
// and with size 0 it is not touched.
int32_t smiSrlzEntry(char *buffer, int32_t size, void *record, const uint8_t *umid22, int32_t kind,
                     int32_t *written) {
  if (!buffer || !record || !umid22 || size < 0) return META_INVALIDARG;
  const int32_t n = smiSerialize(buffer, size, record, umid22, kind, META_BOOL_TRUE);
  if (n < 0) {
    if (size > 0) buffer[0] = '\0';
    if (written) *written = 0;
    return n == -2 ? META_FAIL : META_OUTOFMEMORY;
  }
  // In bounds because smiSerialize accepts only lengths below size: a size of 100 allows at most
  // 99 characters.
  buffer[n] = '\0';
  if (written) *written = n;
  return META_OK;
}
}  // namespace

int32_t smiSrlzEditlist(char *buffer, int32_t size, _SmiEditItemTable *table, const uint8_t *umid22,
                        int32_t *written) {
  return smiSrlzEntry(buffer, size, table, umid22, 1, written);
}

int32_t smiSrlzClipinfo(char *buffer, int32_t size, _SmiClipInfo *clip, const uint8_t *umid22, int32_t *written) {
  return smiSrlzEntry(buffer, size, clip, umid22, 2, written);
}

}  // extern "C"
