// Writer of DISCMETA.XML, standalone or embedded in another document.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>

#include <climits>
#include <cstring>

#include "disc/dmt.h"
#include "nrt_srlz_util.h"

namespace {

// Writes a disc meta model as XML text, either as a document of its own or inside a Metadata
// wrapper for another document. DiscmetaSerialize sets up one DmtWriter and hands it to the small
// element helpers, which append to its output in document order. Write errors are not returned by
// the helpers: they stay in the writer's failed flag and the output's stopped flag, and are
// checked once at the end. The two dmtSrlz functions wrap this for a caller's buffer and bring the
// model's version fields up to date after a successful write.
struct DmtWriter {
  NrtOut out;
  int32_t indent;      // negative: no layout
  bool extraTab;       // embedded with standalone false: one more tab inside the wrapper
  const char* prefix;  // discMeta prefix, or null
  bool failed;
};

void dmtLead(DmtWriter& w, int32_t tabs) {
  if (w.indent < 0) return;
  // With indent 2, an extra tab and tabs 1 the line starts with 4 tabs.
  nrtOutTabs(w.out, w.indent + (w.extraTab ? 1 : 0) + tabs);
}

void dmtLine(DmtWriter& w) {
  if (w.indent >= 0) nrtOutPut(w.out, "\n", 1);
}

// The open argument is "<" or "</", so start and end tags get the same prefix and stay matched.
void dmtTagName(DmtWriter& w, const char* open, const char* name) {
  nrtOutStr(w.out, open);
  if (w.prefix) {
    nrtOutStr(w.out, w.prefix);
    nrtOutPut(w.out, ":", 1);
  }
  nrtOutStr(w.out, name);
}

void dmtAttr(DmtWriter& w, const char* name, const char* value) { nrtOutAttrEsc(w.out, name, value); }

const char* dmtSuffix(int version) {
  switch (version) {
    case 0:
      return "";
    case 100:
      return ":ver.1.00";
    case 110:
      return ":ver.1.10";
    case 120:
      return ":ver.1.20";
    case 130:
      return ":ver.1.30";
    case 140:
      return ":ver.1.40";
    case 200:
      return ":ver.2.00";
    default:
      // An unknown version is logged but does not stop the writer: the namespace then has no
      // suffix, as for version 0.
      _metacErrWriteLog("unsupported namespace version", static_cast<unsigned long>(version), 0, 0, __FILE__, __LINE__);
      return "";
  }
}

// A fixed text field, terminated within its size.
const char* dmtField(char* copy, const char* field, size_t size) {
  // A field filled to its last byte loses that byte to the terminator. The copy buffer must hold
  // at least size bytes.
  const size_t n = strnlen(field, size - 1);
  std::memcpy(copy, field, n);
  copy[n] = '\0';
  return copy;
}

void dmtValueElement(DmtWriter& w, const char* name, const char* value) {
  dmtLead(w, 1);
  dmtTagName(w, "<", name);
  dmtAttr(w, "value", value);
  nrtOutPut(w.out, "/>", 2);
  dmtLine(w);
}

void dmtTitle(DmtWriter& w, const char* name, const _NrtTitle* t) {
  char usascii[sizeof t->usascii], alias[sizeof t->alias.lang], lang[sizeof t->alias.lang_type];
  dmtField(usascii, t->usascii, sizeof usascii);
  dmtField(alias, t->alias.lang, sizeof alias);
  dmtField(lang, t->alias.lang_type, sizeof lang);
  // A title with neither text produces no element; with only an alias it is written with an empty
  // usAscii.
  if (!alias[0] && !usascii[0]) return;
  dmtLead(w, 1);
  dmtTagName(w, "<", name);
  dmtAttr(w, "usAscii", usascii);
  nrtOutPut(w.out, ">", 1);
  dmtLine(w);
  if (alias[0]) {
    dmtLead(w, 2);
    // The lib prefix is fixed and is declared on the DiscMeta element, whatever prefix that
    // element itself has.
    nrtOutStr(w.out, "<lib:Alias");
    if (lang[0]) dmtAttr(w, "xml:lang", lang);
    nrtOutPut(w.out, ">", 1);
    nrtOutEsc(w.out, alias);
    nrtOutStr(w.out, "</lib:Alias>");
    dmtLine(w);
  }
  dmtLead(w, 1);
  dmtTagName(w, "</", name);
  nrtOutPut(w.out, ">", 1);
  dmtLine(w);
}

void dmtKeyFrame(DmtWriter& w, const _DmtDiscKeyFrame* kf, int version) {
  const bool v110 = version >= 110;
  // From 110 on the element is written even without a clip id. Version 100 needs the clip id, and
  // other versions below 110 leave the element out.
  if (!v110 && (version != 100 || kf->clip_id == 0)) return;
  dmtLead(w, 1);
  dmtTagName(w, "<", "DiscKeyFrame");
  if (kf->clip_id != 0) {
    // Room for the letter, four digits and the terminator: clip 7 becomes C0007.
    char id[6] = {'C'};
    if (meta_uitostr04d(kf->clip_id, id + 1) != 0) {
      _metacErrWriteLog("rtc < 0 error", kf->clip_id, 0, 0, __FILE__, __LINE__);
      // The start tag is already in the output here, so the flag makes the whole serialisation
      // return -1 instead of passing on a broken element.
      w.failed = true;
      return;
    }
    dmtAttr(w, "clipId", id);
  }
  // This count depends on the global 720p flag and is kept only for version 100.
  uint32_t count = metaGetDiscKeyFrmCnt(kf);
  if (v110) {
    // A first byte of 0 marks the UMID as absent.
    if (kf->umid[0] != 0) nrtOutAttrHex(w.out, "umid", kf->umid, sizeof kf->umid);
    if (kf->uri) {
      if (std::strlen(kf->uri) > 256) {
        // A uri that is too long is only logged; the attribute is still written in full.
        _metacErrWriteLog("DiscKeyFrame/@uri value length is over.", 0, 0, 0, __FILE__, __LINE__);
      }
      dmtAttr(w, "uri", kf->uri);
    }
    // From 110 on the key frame's own frame_pair decides, not the global flag: a pair count of 150
    // is written as 300.
    count = kf->frame_pair == 2 ? kf->frame_count * 2 : kf->frame_count;
  }
  nrtOutAttrU32(w.out, "frameCount", count);
  nrtOutPut(w.out, "/>", 2);
  dmtLine(w);
}

}  // namespace

extern "C" int DiscmetaSerialize(const _DmtDiscMeta* meta, char* out, int size, int indent, _MetaBool standalone,
                                 const char* prefix, int version, int libVersion) {
  if (!meta) return -1;
  // Scratch area handed to the output helpers through the writer; it is freed before the results
  // are checked, so each later return is free of it.
  char* work = static_cast<char*>(xmlMemAlloc(META_EXT_ENTITY_AREA));
  if (!work) return -1;
  // 2 stands for true and 1 for false. Only an explicit 1 turns on the extra tab and the prefix.
  const bool alone = standalone == 2;
  // A null buffer puts the output in measuring mode, where only the position advances.
  DmtWriter w{{out && size > 0 ? out : nullptr, size, 0, false, work}, indent, standalone == 1 && indent >= 0,
              standalone == 1 ? prefix : nullptr, false};
  if (indent >= 0) nrtOutTabs(w.out, indent);  // the first line has no extra tab
  nrtOutStr(w.out, alone ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         : "<Metadata type=\"text/xml; charset=utf-8\">\n");
  dmtLead(w, 0);
  dmtTagName(w, "<", "DiscMeta");
  // With prefix p this gives xmlns:p="...", without one the default namespace xmlns="...".
  nrtOutStr(w.out, w.prefix ? " xmlns:" : " xmlns");
  if (w.prefix) nrtOutStr(w.out, w.prefix);
  nrtOutStr(w.out, "=\"urn:schemas-merid:discMeta");
  nrtOutStr(w.out, dmtSuffix(version));
  nrtOutStr(w.out, "\" xmlns:lib=\"urn:schemas-merid:lib");
  nrtOutStr(w.out, dmtSuffix(libVersion));
  nrtOutStr(w.out, "\">");
  dmtLine(w);
  char text[33];
  dmtValueElement(w, "KestoIdRef", dmtField(text, meta->kesto_id_ref, sizeof meta->kesto_id_ref));
  // Reused below for each user date, whose value field has the same 26 bytes.
  char date[26];
  dmtValueElement(w, "InitializedDate", dmtField(date, meta->initialized_date, sizeof meta->initialized_date));
  if (meta->main_title) dmtTitle(w, "MainTitle", meta->main_title);
  for (const _DmtSubTitle* s = meta->sub_title; s; s = s->next) dmtTitle(w, "SubTitle", &s->title);
  if (meta->disc_key_frame) dmtKeyFrame(w, meta->disc_key_frame, version);
  for (const _DmtUserSpecDate* d = meta->user_spec_date; d; d = d->next) {
    char type[64];
    dmtLead(w, 1);
    dmtTagName(w, "<", "UserSpecificDate");
    dmtAttr(w, "type", dmtField(type, d->type, sizeof d->type));
    dmtAttr(w, "value", dmtField(date, d->value, sizeof d->value));
    nrtOutPut(w.out, "/>", 2);
    dmtLine(w);
  }
  char discId[sizeof meta->user_disc_id];
  if (dmtField(discId, meta->user_disc_id, sizeof discId)[0]) dmtValueElement(w, "UserDiscId", discId);
  if (meta->description) {
    dmtLead(w, 1);
    dmtTagName(w, "<", "Description");
    nrtOutPut(w.out, ">", 1);
    nrtOutEsc(w.out, meta->description);
    // No line break or tabs before the end tag, since they would become part of the description
    // text.
    dmtTagName(w, "</", "Description");
    nrtOutPut(w.out, ">", 1);
    dmtLine(w);
  }
  dmtLead(w, 0);
  dmtTagName(w, "</", "DiscMeta");
  nrtOutPut(w.out, ">", 1);
  dmtLine(w);
  // The wrapper's start tag was written without the extra tab, so its end tag must drop it to line
  // up.
  w.extraTab = false;
  dmtLead(w, 0);
  if (!alone) nrtOutStr(w.out, "</Metadata>");
  xmlMemFree(work);
  // The length is returned as an int and needs room for a terminator, hence the limit just below
  // INT_MAX.
  if (w.failed || w.out.stopped || w.out.pos > INT_MAX - 1) {
    if (w.out.stopped) _metacErrWriteLog("metaSetStrforSrlz error", 0, 0, 0, __FILE__, __LINE__);
    return -1;
  }
  // The terminator is not part of the returned length and is skipped when measuring.
  if (w.out.buf) w.out.buf[w.out.pos] = '\0';
  return static_cast<int>(w.out.pos);
}

extern "C" _MetaResult dmtSrlzDiscmetaWithVersion(char* buf, int size, _DmtDiscMeta* meta, int* length, int version,
                                                  int libVersion) {
  if (!buf || !meta || !length || size < 0) return META_INVALIDARG;
  *length = 0;
  if (size == 0) return META_OUTOFMEMORY;
  // Resolved before writing, because the writer would treat INT_MAX as an unsupported version.
  if (version == INT_MAX) version = meta->version;
  if (libVersion == INT_MAX) libVersion = meta->lib_version;
  const int n = DiscmetaSerialize(meta, buf, size, 0, 2, nullptr, version, libVersion);
  if (n < 0) {
    // A partial document is blanked. Every writer failure, a bad clip id included, is reported as
    // out of memory.
    buf[0] = '\0';
    return META_OUTOFMEMORY;
  }
  *length = n;
  // Updated only after success, so a failed write leaves the model's versions as they were.
  meta->version = version;
  meta->lib_version = libVersion;
  return META_OK;
}

extern "C" _MetaResult dmtSrlzDiscmeta(char* buf, int size, _DmtDiscMeta* meta, int* length) {
  // The call below stores 200 in both version fields. The lib version is put back afterwards,
  // while the model's version stays at 200.
  const int32_t lib = meta ? meta->lib_version : 0;
  const _MetaResult r = dmtSrlzDiscmetaWithVersion(buf, size, meta, length, 200, 200);
  // A null model never gets here, because the call above has refused it.
  if (r == META_OK) meta->lib_version = lib;
  return r;
}
