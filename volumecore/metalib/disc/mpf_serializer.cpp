// Writer of the media profile (MEDIAPRO.XML) at the current or an older format version.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>
#include <metaxml/meta_namespace.h>

#include <climits>
#include <cstring>

#include "disc/mpf.h"
#include "nrt_srlz_util.h"

namespace {

// Turns a media profile held in memory into XML text through one MpfWriter, which carries the
// output state, the pretty flag and the format version. MediaProfileSerialize writes the
// declaration and the root, which calls down through Properties and Contents to the materials and
// their streams; the element functions that take a record enter the same tree lower down. Version
// 200 and above is the current format, and below it several values are narrowed or left out.
// Failures travel as -1 up to mpfSrlz, which turns them into result codes.
constexpr const char kMpfNamespace[] = META_NS_MAKER_HOST "/pro/metadata/mediaprofile";
constexpr const char kMpfDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

struct MpfWriter {
  NrtOut out;
  bool pretty;
  int32_t version;
  [[nodiscard]] bool current() const { return version >= 200; }
};

void mpfTabs(MpfWriter& w, int n) {
  if (w.pretty) nrtOutTabs(w.out, n);
}

template <class T>
T* mpfAt(const _MetaLinkedList* list, int32_t i) {
  return static_cast<T*>(metaLLGet(const_cast<_MetaLinkedList*>(list), i));
}

// The version attribute's text: "1.00" ... "2.00", empty for another number.
const char* mpfVersionText(int32_t version) {
  const char* suffix = metaGetNamespaceVersion(version, 100, 200);
  return std::strlen(suffix) > 5 ? suffix + 5 : "";
}

// Types 1 to 8 take their text from the table. For others the record's own text is written, cut to
// eight characters; the copy reads eight bytes whatever the text length, so typeStr has to point
// at that many.
void mpfTypeAttr(MpfWriter& w, _MpfFileType type, const char* typeStr) {
  if (type >= 1 && type <= 8) {
    nrtOutAttrEsc(w.out, "type", _MetaFileType2Str[type]);
  } else {
    char text[9];
    std::memcpy(text, typeStr, 8);
    text[8] = '\0';
    nrtOutAttrEsc(w.out, "type", text);
  }
}

// A blank-separated list attribute of table texts.
template <class Text>
void mpfListAttr(MpfWriter& w, const char* name, const int32_t* values, int32_t count, Text text) {
  // The texts go out unescaped, which suits table entries only. A count of zero still writes the
  // attribute, with an empty value.
  nrtOutStr(w.out, " ");
  nrtOutStr(w.out, name);
  nrtOutStr(w.out, "=\"");
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) nrtOutStr(w.out, " ");
    nrtOutStr(w.out, text(values[i]));
  }
  nrtOutStr(w.out, "\"");
}

// Counts the run of in-range entries from the start: with {3, 5, 0, 7} and a range of 1 to 66 it
// gives 2, because the zero ends the run.
int32_t mpfLeading(const int32_t* values, int32_t size, int32_t low, int32_t high) {
  int32_t n = 0;
  while (n < size && values[n] >= low && values[n] <= high) ++n;
  return n;
}

int32_t mpfVideoBound(const MpfWriter& w) { return w.current() ? 66 : 30; }

// videoType: written when the first entry lies in range; entries up to the first outside it, or
// (allNonZero) every following non-zero entry.
void mpfVideoAttr(MpfWriter& w, const _MetaVideoCodec* list, bool allNonZero) {
  const int32_t bound = mpfVideoBound(w);
  if (list[0] < 1 || list[0] > bound) return;
  // With allNonZero the range is all of int32_t, so n is the full array and the loop below ends at
  // the first zero. Take {10, 40, 0} below version 200, where the bound is 30: a component writes
  // both codes, a proxy or material only 10. With 40 in front, none of them writes the attribute.
  const int32_t n = allNonZero ? mpfLeading(list, MPF_MAX_VIDEO_TYPE, INT_MIN, INT_MAX) : mpfLeading(list, MPF_MAX_VIDEO_TYPE, 1, bound);
  int32_t values[MPF_MAX_VIDEO_TYPE];
  int32_t k = 0;
  for (int32_t i = 0; i < n && k < MPF_MAX_VIDEO_TYPE; ++i) {
    if (list[i] == 0) break;
    values[k++] = list[i];
  }
  mpfListAttr(w, "videoType", values, k, metaGetVideoCodecStr);
}

// Unlike the video list, audio codes have no range check and no version limit: entries are taken
// up to the first zero or the end of the array, and a leading zero drops the attribute.
void mpfAudioAttr(MpfWriter& w, const _MetaAudioCodec* list) {
  if (list[0] == 0) return;
  int32_t n = 0;
  while (n < MPF_MAX_AUDIO_TYPE && list[n] != 0) ++n;
  mpfListAttr(w, "audioType", list, n, metaGetAudioCodecStr);
}

void mpfFpsAttr(MpfWriter& w, const _MetaFps* list) {
  int32_t n = 0;
  while (n < MPF_MAX_FPS && list[n] != 0) ++n;
  mpfListAttr(w, "fps", list, n, metaGetFpsStr);
}

// Writes ratios 2 to 6 that the library check also accepts; below version 200 only 2 to 4 remain,
// so ratio 5 is left out of an older profile without an error.
void mpfAspectAttr(MpfWriter& w, _MetaAspectRatio ratio) {
  if (ratio < 2 || ratio > 6 || metaIsValidAspectRatio(ratio) != 1) return;
  if (!w.current() && ratio > 4) return;
  nrtOutAttrEsc(w.out, "aspectRatio", metaGetAspectRatioStr(ratio));
}

void mpfUmidAttr(MpfWriter& w, const uint8_t* umid) {
  if (umid[0] != 0) nrtOutAttrHex(w.out, "umid", umid, 32);
}

bool mpfWrittenKind(const MpfWriter& w, _MpfMediaKind kind) {
  return kind != 0 && (w.current() || kind == 1 || kind == 2);
}

// mediaId, mediaKind and mediaName of a component, proxy or relevant info.
template <class T>
void mpfMediaAttrs(MpfWriter& w, const T& r) {
  if (r.media_id) nrtOutAttrEsc(w.out, "mediaId", r.media_id);
  if (mpfWrittenKind(w, r.media_kind)) nrtOutAttrEsc(w.out, "mediaKind", nrtTableText(_MetaMediaKind2Str, 6, r.media_kind));
  if (r.media_name) nrtOutAttrEsc(w.out, "mediaName", r.media_name);
}

bool mpfSupported(const MpfWriter& w, const _MetaFps* fps) {
  return mpfIsSupportedFps(fps, w.version) == META_BOOL_TRUE;
}

// Component and Proxy.
template <class T>
void mpfStream(MpfWriter& w, const T& r, const char* open, bool allVideo) {
  mpfTabs(w, 3);
  nrtOutStr(w.out, open);
  nrtOutAttrEsc(w.out, "uri", r.uri ? r.uri : "");
  mpfTypeAttr(w, r.type, r.type_str);
  mpfMediaAttrs(w, r);
  mpfVideoAttr(w, r.video_type, allVideo);
  mpfAudioAttr(w, r.audio_type);
  // A rate list the version does not support costs the stream only this attribute, whereas
  // mpfEachWritten drops a whole material for it.
  if (r.fps[0] != 0 && mpfSupported(w, r.fps)) mpfFpsAttr(w, r.fps);
  // dur_set separates a real duration of 0, which is written, from one that was not given.
  if (r.dur_set == META_BOOL_TRUE) nrtOutAttrI32(w.out, "dur", r.dur);
  // -1 is the unset mark that mpfNoChannels puts into new records, so a count of 0 is still
  // written.
  if (r.ch != -1) nrtOutAttrI32(w.out, "ch", r.ch);
  if (w.current() && r.video_ch != -1) nrtOutAttrI32(w.out, "videoCh", r.video_ch);
  mpfAspectAttr(w, r.aspect_ratio);
  if (r.offset != 0) nrtOutAttrI32(w.out, "offset", r.offset);
  mpfUmidAttr(w, r.umid);
  nrtOutStr(w.out, "/>\n");
}

void mpfRelevantInfo(MpfWriter& w, const _MpfRelevantInfo& r) {
  mpfTabs(w, 3);
  nrtOutStr(w.out, "<RelevantInfo");
  nrtOutAttrEsc(w.out, "uri", r.uri ? r.uri : "");
  mpfTypeAttr(w, r.type, r.type_str);
  mpfMediaAttrs(w, r);
  if (r.fps[0] != 0 && mpfSupported(w, r.fps)) mpfFpsAttr(w, r.fps);
  if (r.dur_set == META_BOOL_TRUE) nrtOutAttrI32(w.out, "dur", r.dur);
  if (r.offset != 0) nrtOutAttrI32(w.out, "offset", r.offset);
  nrtOutStr(w.out, "/>\n");
}

// Unlike streams, a material always carries fps, dur and offset, even when they are empty or 0.
// The child lists decide its form: with no component, proxy or relevant info the tag closes
// itself, otherwise the children are nested in that order. The valid flag and the version's rate
// limit are not looked at here; mpfEachWritten applies them beforehand.
void mpfMaterial(MpfWriter& w, const _MpfMaterial& m) {
  mpfTabs(w, 2);
  nrtOutStr(w.out, "<Material");
  nrtOutAttrEsc(w.out, "uri", m.uri ? m.uri : "");
  mpfTypeAttr(w, m.type, m.type_str);
  mpfFpsAttr(w, m.fps);
  nrtOutAttrI32(w.out, "dur", m.dur);
  if (m.title) nrtOutAttrEsc(w.out, "title", m.title);
  mpfVideoAttr(w, m.video_type, false);
  mpfAudioAttr(w, m.audio_type);
  if (m.ch != -1) nrtOutAttrI32(w.out, "ch", m.ch);
  // A material shows its video channel count from 2 upwards, so 1 is left out here although a
  // component or proxy with 1 writes it.
  if (w.current() && m.video_ch >= 2) nrtOutAttrI32(w.out, "videoCh", m.video_ch);
  mpfAspectAttr(w, m.aspect_ratio);
  nrtOutAttrI32(w.out, "offset", m.offset);
  mpfUmidAttr(w, m.umid);
  if (m.status != 0) nrtOutAttrEsc(w.out, "status", nrtTableText(NrtMStatus2Str, 5, m.status));
  const int32_t components = metaLLGetSize(&m.component);
  const int32_t proxies = metaLLGetSize(&m.proxy);
  const int32_t infos = metaLLGetSize(&m.relevant_info);
  if (components + proxies + infos == 0) {
    nrtOutStr(w.out, "/>\n");
    return;
  }
  nrtOutStr(w.out, ">\n");
  for (int32_t i = 0; i < components; ++i) mpfStream(w, *mpfAt<_MpfComponent>(&m.component, i), "<Component", true);
  for (int32_t i = 0; i < proxies; ++i) mpfStream(w, *mpfAt<_MpfProxy>(&m.proxy, i), "<Proxy", false);
  for (int32_t i = 0; i < infos; ++i) mpfRelevantInfo(w, *mpfAt<_MpfRelevantInfo>(&m.relevant_info, i));
  mpfTabs(w, 2);
  nrtOutStr(w.out, "</Material>\n");
}

// Which materials Contents holds: every list's entries that the version allows.
template <class Visit>
void mpfEachWritten(const MpfWriter& w, const _MpfMediaProfile& p, Visit visit) {
  for (int32_t i = 0; i < metaLLGetSize(&p.material); ++i) {
    const auto* m = mpfAt<_MpfMaterial>(&p.material, i);
    if (m->valid == META_BOOL_TRUE && mpfSupported(w, m->fps)) visit(*m);
  }
  for (int32_t i = 0; i < metaLLGetSize(&p.take_material); ++i) {
    const auto* m = mpfAt<_MpfMaterial>(&p.take_material, i);
    if (m->kind != MPF_KIND_VIRTUAL_TAKE && m->valid == META_BOOL_TRUE && mpfSupported(w, m->fps)) visit(*m);
  }
  for (int32_t i = 0; i < metaLLGetSize(&p.edit_material); ++i) {
    const auto* m = mpfAt<_MpfMaterial>(&p.edit_material, i);
    // Edit materials are not tested for the valid flag, only for a supported rate.
    if (mpfSupported(w, m->fps)) visit(*m);
  }
}

void mpfContents(MpfWriter& w, const _MpfMediaProfile& p) {
  mpfTabs(w, 1);
  nrtOutStr(w.out, "<Contents>\n");
  mpfEachWritten(w, p, [&w](const _MpfMaterial& m) { mpfMaterial(w, m); });
  mpfTabs(w, 1);
  nrtOutStr(w.out, "</Contents>\n");
}

void mpfSystem(MpfWriter& w, const _MpfMediaProfile& p) {
  // Copying all but the last byte and ending the copy by hand gives a terminated text even if the
  // field fills its whole array. mpfAttached, mpfMetadata and mpfMediaProfile treat their fixed
  // arrays the same way.
  char id[sizeof p.system_id];
  std::memcpy(id, p.system_id, sizeof id - 1);
  id[sizeof id - 1] = '\0';
  char kind[sizeof p.system_kind];
  std::memcpy(kind, p.system_kind, sizeof kind - 1);
  kind[sizeof kind - 1] = '\0';
  mpfTabs(w, 2);
  nrtOutStr(w.out, "<System");
  nrtOutAttrEsc(w.out, "systemId", id);
  if (kind[0]) nrtOutAttrEsc(w.out, "systemKind", kind);
  nrtOutStr(w.out, " />\n");
}

void mpfAttached(MpfWriter& w, const _MpfAttached& a) {
  char id[sizeof a.media_id];
  std::memcpy(id, a.media_id, sizeof id - 1);
  id[sizeof id - 1] = '\0';
  mpfTabs(w, 2);
  nrtOutStr(w.out, "<Attached");
  nrtOutAttrEsc(w.out, "mediaId", id);
  nrtOutAttrEsc(w.out, "mediaKind", nrtTableText(_MetaMediaKind2Str, 6, a.media_kind));
  if (a.media_name) nrtOutAttrEsc(w.out, "mediaName", a.media_name);
  nrtOutStr(w.out, " />\n");
}

void mpfMetadata(MpfWriter& w, const _MpfMetadata& md) {
  char type[sizeof md.type];
  std::memcpy(type, md.type, sizeof type - 1);
  type[sizeof type - 1] = '\0';
  mpfTabs(w, 2);
  nrtOutStr(w.out, "<Metadata");
  nrtOutAttrEsc(w.out, "type", type);
  nrtOutStr(w.out, " />\n");
}

void mpfProperties(MpfWriter& w, const _MpfMediaProfile& p) {
  mpfTabs(w, 1);
  nrtOutStr(w.out, "<Properties>\n");
  mpfSystem(w, p);
  // Below version 200 only media kinds 1 and 2 are written; the current format takes any kind,
  // including 0.
  if (p.attached && (w.current() || p.attached->media_kind == 1 || p.attached->media_kind == 2)) {
    mpfAttached(w, *p.attached);
  }
  for (int32_t i = 0; i < metaLLGetSize(&p.metadata); ++i) mpfMetadata(w, *mpfAt<_MpfMetadata>(&p.metadata, i));
  mpfTabs(w, 1);
  nrtOutStr(w.out, "</Properties>\n");
}

void mpfMediaProfile(MpfWriter& w, const _MpfMediaProfile& p) {
  char created[sizeof p.created_at];
  std::memcpy(created, p.created_at, sizeof created - 1);
  created[sizeof created - 1] = '\0';
  nrtOutStr(w.out, "<MediaProfile xmlns=\"");
  nrtOutStr(w.out, kMpfNamespace);
  nrtOutStr(w.out, "\"");
  // Escaped: a parsed date text may hold any character.
  nrtOutAttrEsc(w.out, "createdAt", created);
  nrtOutAttrEsc(w.out, "version", mpfVersionText(w.version));
  if (p.base_uri) nrtOutAttrEsc(w.out, "baseURI", p.base_uri);
  nrtOutStr(w.out, " >\n");
  mpfProperties(w, p);
  // Contents needs a valid clip-list material, and at least one material the version lets through:
  // an empty Contents is refused by the format's schema.
  bool valid = false;
  // Only the clip list's valid flags count here: a profile with nothing but takes or edits gets no
  // Contents, even if mpfEachWritten would let them through.
  for (int32_t i = 0; i < metaLLGetSize(&p.material) && !valid; ++i) {
    valid = mpfAt<_MpfMaterial>(&p.material, i)->valid == META_BOOL_TRUE;
  }
  bool written = false;
  // The visitor reuses the filter that mpfContents applies, so the test and the output cannot
  // disagree.
  if (valid) mpfEachWritten(w, p, [&written](const _MpfMaterial&) { written = true; });
  if (written) mpfContents(w, p);
  nrtOutStr(w.out, "</MediaProfile>");
}

// One element writer run over buf: the bytes written, or -1.
template <class Write>
int32_t mpfRun(char* buf, int32_t size, _MetaBool pretty, char* scratch, int32_t version, Write write) {
  if (!scratch || size < 0) return -1;
  MpfWriter w{{buf, size, 0, false, scratch}, pretty == META_BOOL_TRUE, version};
  write(w);
  // The limit keeps the byte count plus a terminator within int32_t.
  if (w.out.stopped || w.out.pos > INT_MAX - 1) return -1;
  return static_cast<int32_t>(w.out.pos);
}

// One element writer over a record: -1 for a null record.
template <class T, class Write>
int32_t mpfElement(const T* record, char* buf, int32_t size, _MetaBool pretty, char* scratch, int32_t version,
                   Write write) {
  if (!record) return -1;
  return mpfRun(buf, size, pretty, scratch, version, [&](MpfWriter& w) { write(w, *record); });
}

_MetaResult mpfSrlz(char* buf, int32_t size, _MpfMediaProfile* profile, int32_t* length, int32_t version) {
  if (!buf || size < 0 || !profile || !length) {
    if (length) *length = 0;
    return META_INVALIDARG;
  }
  // INT_MAX asks for the version stored in the profile instead of a given one.
  if (version == INT_MAX) version = profile->version_num;
  const int32_t n = MediaProfileSerialize(profile, buf, size, META_BOOL_TRUE, version);
  // The text needs one more byte for its terminator: with size 1000, 999 bytes fit and 1000 fail.
  // Any serializer failure is reported as META_OUTOFMEMORY, with the text emptied and the length
  // set to 0.
  if (n < 0 || n >= size) {
    if (size > 0) buf[0] = '\0';
    *length = 0;
    return META_OUTOFMEMORY;
  }
  buf[n] = '\0';
  *length = n;
  return META_OK;
}

}  // namespace

extern "C" {

// The first entry has to be a rate from 1 to the bound; later entries are checked up to the first
// zero, and a single one outside the bound refuses the whole list. Versions from 200 allow rates
// up to META_FPS_60_P, older ones up to META_FPS_24_P.
_MetaBool mpfIsSupportedFps(const _MetaFps fps[MPF_MAX_FPS], int32_t version) {
  if (!fps) return META_BOOL_FALSE;
  const int32_t bound = version >= 200 ? META_FPS_60_P : META_FPS_24_P;
  if (fps[0] < 1 || fps[0] > bound) return META_BOOL_FALSE;
  for (int32_t i = 1; i < MPF_MAX_FPS && fps[i] != 0; ++i) {
    if (fps[i] < 0 || fps[i] > bound) return META_BOOL_FALSE;
  }
  return META_BOOL_TRUE;
}

// Returns the byte count, or -1 for a null profile, a failed scratch allocation, a buffer that is
// too small or a run that stopped. A null buf is accepted and run with size 0. The scratch area is
// owned here and freed on each path after its allocation.
int32_t MediaProfileSerialize(const _MpfMediaProfile* profile, char* buf, int32_t size, _MetaBool pretty,
                              int32_t version) {
  if (!profile) return -1;
  char* scratch = static_cast<char*>(xmlMemAlloc(META_EXT_ENTITY_AREA));
  if (!scratch) return -1;
  if (buf && size > 0) buf[0] = '\0';
  // A buffer of 39 bytes would be full after the declaration, 38 characters, and its line feed,
  // with nothing left for an element.
  if (buf && size <= 39) {
    xmlMemFree(scratch);
    return -1;
  }
  const int32_t n = mpfRun(buf, buf ? size : 0, pretty, scratch, version, [profile](MpfWriter& w) {
    nrtOutStr(w.out, kMpfDeclaration);
    nrtOutStr(w.out, "\n");
    mpfMediaProfile(w, *profile);
    nrtOutStr(w.out, "\n");
  });
  xmlMemFree(scratch);
  return n;
}

_MetaResult mpfSrlzMediaProfile(char* buf, int32_t size, _MpfMediaProfile* profile, int32_t* length) {
  return mpfSrlz(buf, size, profile, length, 200);
}

_MetaResult mpfSrlzMediaProfileWithVersion(char* buf, int32_t size, _MpfMediaProfile* profile, int32_t* length,
                                           int32_t version) {
  return mpfSrlz(buf, size, profile, length, version);
}

// Writes the root element without the XML declaration or the final line feed. As with the other
// element functions, scratch comes from the caller and is not freed here, and -1 reports a null
// record, null scratch, negative size or stopped output.
int32_t mpfSerializeElementMediaProfile(const _MpfMediaProfile* profile, char* buf, int32_t size, _MetaBool pretty,
                                        char* scratch, int32_t version) {
  return mpfElement(profile, buf, size, pretty, scratch, version, mpfMediaProfile);
}

int32_t mpfSerializeElementMediaProfileGrp(void) { return 0; }

int32_t mpfSerializeElementProperties(const _MpfMediaProfile* profile, char* buf, int32_t size, _MetaBool pretty,
                                      char* scratch, int32_t version) {
  return mpfElement(profile, buf, size, pretty, scratch, version, mpfProperties);
}

int32_t mpfSerializeElementSystem(const _MpfMediaProfile* profile, char* buf, int32_t size, _MetaBool pretty,
                                  char* scratch) {
  return mpfElement(profile, buf, size, pretty, scratch, 200, mpfSystem);
}

// The version filter on media kinds sits in mpfProperties, so calling this directly writes the
// element whatever kind the record has.
int32_t mpfSerializeElementAttached(const _MpfAttached* attached, char* buf, int32_t size, _MetaBool pretty,
                                    char* scratch) {
  return mpfElement(attached, buf, size, pretty, scratch, 200, mpfAttached);
}

int32_t mpfSerializeElementMetadata(const _MpfMetadata* metadata, char* buf, int32_t size, _MetaBool pretty,
                                    char* scratch) {
  return mpfElement(metadata, buf, size, pretty, scratch, 200, mpfMetadata);
}

// Can give an empty Contents element, as the check for written materials is made in
// mpfMediaProfile only.
int32_t mpfSerializeElementContents(const _MpfMediaProfile* profile, char* buf, int32_t size, _MetaBool pretty,
                                    char* scratch, int32_t version) {
  return mpfElement(profile, buf, size, pretty, scratch, version, mpfContents);
}

int32_t mpfSerializeElementMaterial(const _MpfMaterial* material, char* buf, int32_t size, _MetaBool pretty,
                                    char* scratch, int32_t version) {
  return mpfElement(material, buf, size, pretty, scratch, version, mpfMaterial);
}

int32_t mpfSerializeElementComponent(const _MpfComponent* component, char* buf, int32_t size, _MetaBool pretty,
                                     char* scratch, int32_t version) {
  return mpfElement(component, buf, size, pretty, scratch, version,
                    [](MpfWriter& w, const _MpfComponent& c) { mpfStream(w, c, "<Component", true); });
}

int32_t mpfSerializeElementProxy(const _MpfProxy* proxy, char* buf, int32_t size, _MetaBool pretty, char* scratch,
                                 int32_t version) {
  return mpfElement(proxy, buf, size, pretty, scratch, version,
                    [](MpfWriter& w, const _MpfProxy& x) { mpfStream(w, x, "<Proxy", false); });
}

int32_t mpfSerializeElementRelevantInfo(const _MpfRelevantInfo* info, char* buf, int32_t size, _MetaBool pretty,
                                        char* scratch, int32_t version) {
  return mpfElement(info, buf, size, pretty, scratch, version, mpfRelevantInfo);
}

}  // extern "C"
