// Writer of the volume index document (INDEX.XML).
#include <cstring>

#include "idx/idx_serializer.h"
#include "metalib/meta_platform.h"
#include "metalib/meta_smi.h"
#include "metalib/meta_textutil.h"
#include "metalib/xml_memutils.h"
#include "metalib/xmllib_debuglog.h"
#include "metaxml/meta_namespace.h"
#include "idx_writer.h"

using namespace idxw;

namespace {

// Turns an index model into INDEX.XML text in the caller's buffer. One IdxWriter passes from the
// document down through tables, entries and materials, carrying the output position and two
// failure signs: failed, raised here for data that cannot be written, and stopped, kept in the
// output state. The writers return nothing, so IndexSerialize looks at both signs once the
// document is through and gives back a length or -1. The outer entry points add the terminator and
// turn the outcome into a META code. Edit lists with an id out of range are skipped and reported
// as a warning instead.
constexpr const char *kSrlzUnit = "idx_serializer";


// A fixed text field (at most size - 1 characters, whether terminated or not), escaped: a value
// read from "&amp;" must not break the document.
void attrField(IdxWriter &w, const char *name, const char *field, size_t size) {
  // The copy holds 63 characters and a terminator, so size must lie between 1 and 64; a size of 0
  // would wrap around in size - 1.
  char text[64];
  const size_t length = strnlen(field, size - 1);
  std::memcpy(text, field, length);
  text[length] = '\0';
  nrtOutAttrEsc(w.out, name, text);
}

void attrId(IdxWriter &w, const char *name, char letter, int32_t id) {
  char text[6] = {letter};
  // The buffer takes the letter, four digits and the terminator, so id 7 with 'C' becomes "C0007".
  // A negative id or a failed conversion spoils the whole document through w.failed.
  if (id < 0 || meta_uitostr04d(static_cast<uint32_t>(id), text + 1) != 0) {
    w.failed = true;
    return;
  }
  attr(w, name, text);
}

const char *tableText(const char *const *table, int32_t count, int32_t value) { return nrtTableText(table, count, value); }

// A kept type text, escaped, or the text of its kind.
void attrKind(IdxWriter &w, const char *text, bool kept) {
  // A kept text may be null and is then written as an empty type attribute.
  if (kept) {
    nrtOutAttrEsc(w.out, "type", text ? text : "");
  } else {
    attr(w, "type", text);
  }
}

void writeMaterial(IdxWriter &w, const char *name, const _SmiMaterial &m, bool video, _MetaFps fps) {
  startTag(w, 3, name);
  nrtOutAttrHex(w.out, "umid", m.umid, IDX_UMID_SIZE);
  attrField(w, "file", m.file, sizeof m.file);
  attr(w, "type", video ? tableText(MetaVideoCodec2Str, 71, m.type) : tableText(MetaSubStreamCodec2Str, 3, m.type));
  nrtOutAttrI32(w.out, "header", m.header);
  // The begin timecode is written as a frame count at the clip's own rate, which is why the caller
  // hands in fps.
  nrtOutAttrU32(w.out, "clipBegin", metaGetSmiTimeFrameWFps(&m.clip_begin, fps));
  endEmpty(w);
}

void writeMetas(IdxWriter &w, const _SmiNrtMeta *meta) {
  for (; meta; meta = meta->next) {
    startTag(w, 3, "meta");
    attrField(w, "file", meta->file, sizeof meta->file);
    // Type 1 is the kind whose own text was kept; the others take their name from the table.
    attrKind(w, meta->type == 1 ? meta->type_str : tableText(SmiNrtKind2Str, 5, meta->type), meta->type == 1);
    endEmpty(w);
  }
}

void writeReferer(IdxWriter &w, const _SmiClipInfo &clip) {
  if (clip.referer_num == 0) return;
  bool any = false;
  // This first pass over the bitmap keeps an empty referer attribute from being written when no
  // bit is set.
  for (int i = 0; i < 13; ++i) any = any || clip.refid[i] != 0;
  if (!any) return;
  nrtOutPut(w.out, " referer=\"", 10);
  bool first = true;
  for (int i = 0; i < 13; ++i) {
    for (int k = 0; k < 8; ++k) {
      if (!((clip.refid[i] >> k) & 1)) continue;
      char id[7] = {' ', 'E'};
      // Bit k of byte i stands for edit list 8 * i + k + 1, so bit 3 of byte 2 gives "E0020". The
      // 13 bytes cover ids 1 to 104.
      meta_uitostr04d(static_cast<uint32_t>(8 * i + k + 1), id + 2);
      // The buffer starts with a space as separator; the first id skips it and is 5 characters
      // long, later ones are 6.
      nrtOutPut(w.out, first ? id + 1 : id, first ? 5 : 6);
      first = false;
    }
  }
  nrtOutPut(w.out, "\"", 1);
}

void writeEntry(IdxWriter &w, const _SmiEditItem &item, bool component) {
  const _SmiClipInfo &clip = *item.clip;
  const char *name = component ? "component" : "clip";
  startTag(w, 2, name);
  attrId(w, component ? "componentId" : "clipId", component ? 'P' : 'C', clip.id);
  nrtOutAttrHex(w.out, "umid", item.umid, IDX_UMID_SIZE);
  attrField(w, "file", clip.file, sizeof clip.file);
  attr(w, "fps", tableText(MetaFps2Str, 13, clip.fps));
  nrtOutAttrU32(w.out, "dur", metaGetClipInfoDuration(&clip));
  // A component's "ch" is optional and only "1" reads back: a component read without one (0) is
  // written without one, so that the written index reads back whole.
  if (!component || clip.ch != 0) {
    nrtOutAttrI32(w.out, "ch", clip.ch);
    if (component) OutputDebugMessageLib(kSrlzUnit, "ComponentSerialize", __LINE__, "  component ");
  }
  // Values below 2 leave the attribute out altogether, here and for edit lists.
  if (clip.aspect_ratio >= 2) attr(w, "aspectRatio", tableText(MetaAspectRatio2Str, 7, clip.aspect_ratio));
  writeReferer(w, clip);
  attr(w, "playable", clip.playable >= 0 && clip.playable <= 2 ? MetaBool2Str[clip.playable] : "UNKNOWN");
  endOpen(w);
  if (clip.video) writeMaterial(w, "video", *clip.video, true, clip.fps);
  for (const _SmiAudioMaterial *a = clip.audio; a; a = a->next) {
    startTag(w, 3, "audio");
    nrtOutAttrHex(w.out, "umid", a->umid, IDX_UMID_SIZE);
    attrField(w, "file", a->file, sizeof a->file);
    attr(w, "type", tableText(MetaAudioCodec2Str, 7, a->type));
    nrtOutAttrI32(w.out, "header", a->header);
    attr(w, "trackDst", tableText(MetaCast2Str, 14, a->track_dst));
    endEmpty(w);
  }
  if (clip.proxy) writeMaterial(w, "subStream", *clip.proxy, false, clip.fps);
  writeMetas(w, clip.nrt_meta);
  if (clip.rt_meta) {
    const _SmiRtMeta &rt = *clip.rt_meta;
    startTag(w, 3, "rtmeta");
    attrField(w, "file", rt.file, sizeof rt.file);
    // For real-time metadata the kept text belongs to type 0, not to type 1 as in writeMetas.
    attrKind(w, rt.type == 0 ? rt.type_str : tableText(MetaRMetaKind2Str, 17, rt.type), rt.type == 0);
    nrtOutAttrI32(w.out, "header", rt.header);
    endEmpty(w);
  }
  endTag(w, 2, name);
}

void writeList(IdxWriter &w, const char *name, const int32_t *values, int count, const char *const *table,
               int32_t rows, int32_t firstValid) {
  nrtOutPut(w.out, " ", 1);
  nrtOutStr(w.out, name);
  nrtOutPut(w.out, "=\"", 2);
  nrtOutStr(w.out, tableText(table, rows, values[0]));
  // The first value is written even when it is below firstValid, but then nothing follows it.
  // Otherwise the list ends at the first value below firstValid: with a limit of 1, the values 4,
  // 3, 0, 5 write only the texts of 4 and 3.
  for (int i = 1; i < count && values[0] >= firstValid && values[i] >= firstValid; ++i) {
    nrtOutPut(w.out, " ", 1);
    nrtOutStr(w.out, tableText(table, rows, values[i]));
  }
  nrtOutPut(w.out, "\"", 1);
}

void writeEditList(IdxWriter &w, const _IdxEditList &edl) {
  // An edit list must have at least one metadata reference; without one the whole serialization
  // fails.
  if (!edl.nrt_meta) {
    w.failed = true;
    return;
  }
  startTag(w, 2, "editlist");
  attrId(w, "editlistId", 'E', edl.id);
  nrtOutAttrHex(w.out, "umid", edl.umid, IDX_UMID_SIZE);
  attrField(w, "file", edl.file, sizeof edl.file);
  nrtOutAttrU32(w.out, "dur", metaGetEditListDuration(&edl));
  writeList(w, "fps", edl.fps, IDX_EDL_FPS_NUM, MetaFps2Str, 13, 1);
  nrtOutAttrI32(w.out, "ch", edl.ch);
  if (edl.aspect_ratio >= 2) attr(w, "aspectRatio", tableText(MetaAspectRatio2Str, 7, edl.aspect_ratio));
  writeList(w, "videoCodec", edl.video_codec, IDX_EDL_VCODEC_NUM, MetaVideoCodec2Str, 71, 2);
  endOpen(w);
  if (edl.playlist_file[0] != '\0') {
    startTag(w, 3, "playlist");
    attrField(w, "file", edl.playlist_file, sizeof edl.playlist_file);
    endEmpty(w);
  }
  writeMetas(w, edl.nrt_meta);
  endTag(w, 2, "editlist");
}

// A clip or component table; with an empty path its tags are left out.
void writeTable(IdxWriter &w, const char *name, const char *path, size_t pathSize, const _SmiEditItem *head,
                bool component) {
  const bool tags = path[0] != '\0';
  if (tags) {
    startTag(w, 1, name);
    attrField(w, "path", path, pathSize);
    endOpen(w);
  }
  for (const _SmiEditItem *item = head; item && !w.failed; item = item->next) {
    if (!item->clip) {
      w.failed = true;
      break;
    }
    writeEntry(w, *item, component);
  }
  if (tags) endTag(w, 1, name);
}

void writeDocument(IdxWriter &w, const _IdxIndexFile &index, int32_t version, int32_t *warning) {
  nrtOutStr(w.out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  startTag(w, 0, "indexFile");
  // The count of 31 is the length of this literal without its terminator. The version text and the
  // closing quote complete the namespace, so a changed literal needs a changed count.
  nrtOutPut(w.out, " xmlns=\"urn:schemas-merid:index", 31);
  nrtOutStr(w.out, metaGetNamespaceVersion(version, 0, 200));
  nrtOutPut(w.out, "\"", 1);
  attrField(w, "kestoId", index.kesto_id, sizeof index.kesto_id);
  endOpen(w);

  writeTable(w, "clipTable", index.ctable_path, sizeof index.ctable_path, index.ctable.head, false);

  // Unlike the clip table, an empty path here leaves out the edit lists themselves and not just
  // the table tags.
  if (index.etable_path[0] != '\0') {
    startTag(w, 1, "editlistTable");
    attrField(w, "path", index.etable_path, sizeof index.etable_path);
    endOpen(w);
    for (const _IdxEditList *edl = index.etable; edl && !w.failed; edl = edl->next) {
      // The test comes before writeEditList so that a bad id costs this one edit list; attrId
      // would fail the whole document for a negative id.
      if (edl->id < 1 || edl->id > 9999) {
        *warning = -2;
        continue;
      }
      writeEditList(w, *edl);
    }
    endTag(w, 1, "editlistTable");
  }

  if (index.ptable.head) {
    writeTable(w, "componentTable", index.ptable_path, sizeof index.ptable_path, index.ptable.head, true);
  }
  endTag(w, 0, "indexFile");
}

}  // namespace

extern "C" {

int32_t IndexSerialize(_IdxIndexFile *index, char *buf, int32_t size, _MetaBool pretty, int32_t *warning,
                       int32_t version) {
  if (!index || !warning) return -1;
  char *work = static_cast<char *>(xmlMemAlloc(META_EXT_ENTITY_AREA));
  if (!work) return -1;
  // The buffer starts as an empty string, so a failure before the first output leaves no old text
  // behind.
  if (buf && size > 0) buf[0] = '\0';
  *warning = 0;
  IdxWriter w{{buf, size, 0, false, work}, pretty == META_BOOL_TRUE, false};
  writeDocument(w, *index, version, warning);
  xmlMemFree(work);
  // The returned length does not count a terminator and none is added here. It can reach or pass
  // size, so the caller has to compare the two.
  if (w.failed || w.out.stopped || w.out.pos > INT32_MAX) return -1;
  return static_cast<int32_t>(w.out.pos);
}

int32_t idxSrlzIndexFileWithVersion(char *buf, int32_t size, _IdxIndexFile *index, int32_t *length,
                                    int32_t version) {
  if (!buf || !index || !length || size < 0) return META_INVALIDARG;
  int32_t warning = 0;
  const int32_t written = IndexSerialize(index, buf, size, META_BOOL_TRUE, &warning, version);
  // One byte must stay free for the terminator, so a document of exactly size bytes is refused.
  // Failures of other kinds, such as an entry without a clip, also come back as META_OUTOFMEMORY.
  if (written < 0 || written >= size) {
    if (size > 0) buf[0] = '\0';
    *length = 0;
    return META_OUTOFMEMORY;
  }
  buf[written] = '\0';
  *length = written;
  // A warning means that the text is complete except for edit lists skipped because of their id.
  return warning != 0 ? META_WARNING : META_OK;
}

int32_t idxSrlzIndexFile(char *buf, int32_t size, _IdxIndexFile *index, int32_t *length) {
  // A null index is harmless at this point: the version becomes 0 and the call then ends with
  // META_INVALIDARG.
  return idxSrlzIndexFileWithVersion(buf, size, index, length, idxGetMinimumVersion(index));
}

}  // extern "C"
