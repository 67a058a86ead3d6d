// MEDIAPRO.XML generated from the volume index: clips, edit lists and components become materials,
// the disc meta is embedded in Properties.
#include <metalib/meta_platform.h>
#include <metalib/meta_smi.h>
#include <metalib/meta_textutil.h>
#include <metalib/meta_time.h>
#include <metalib/xml_memutils.h>

#include <climits>
#include <cstring>
#include <string>

#include "disc/mpf.h"
#include "disc/mpf_gen.h"
#include "idx/idx_model.h"
#include "metaxml/meta_namespace.h"
#include "nrt/nrt_meta.h"
#include "nrt_srlz_util.h"

namespace {

// Writes the media profile as text through a GenWriter, whose cursor either fills a buffer or,
// without one, just counts. The public entries check arguments and set up the writer;
// idxmpfMediaProfileSerialize then emits header, Properties and Contents in turn, with one helper
// for each sort of material. Errors are not returned by the helpers but kept in the writer, and
// the end decides from them. Attribute pieces begin by closing the quote of the one before, so a
// piece must follow an open value and the last one needs a closing quote from the tag end.
constexpr const char *kGenUnit = "idx_mpf_serializer";
constexpr const char kGenUmidLabel[] = "060A2B34010101050101";
constexpr int32_t kGenNrtRvMeta = 2;  // rows of SmiNrtKind2Str
constexpr int32_t kGenNrtRvKlv = 4;
// The largest number that fits the four digits of a generated name.
constexpr uint32_t kGenMaxNumber = 9999;
constexpr size_t kGenNameSize = 512;  // an escaped alias of 56 characters at most 336
constexpr char kGenNamespace[] = META_NS_MAKER_HOST "/pro/metadata/mediaprofile";

void genError(int line) { (void)_metacErrWriteLog("error", 0, 0, 0, kGenUnit, line); }

// The writer: pieces go to the cursor; failed marks an error other than a piece that did not fit.
struct GenWriter {
  // Buffer, size, position, stop flag and scratch area; a null buffer means that the text is
  // measured and not stored.
  NrtOut out;
  bool failed;
  int code = -1;  // what the generation answers when it fails
  // Both causes count: a real error in failed, and text that did not fit in out.stopped.
  [[nodiscard]] bool ok() const { return !failed && !out.stopped; }
};

void genPut(GenWriter &w, const char *text) { nrtOutStr(w.out, text); }
void genEsc(GenWriter &w, const char *text) { nrtOutEsc(w.out, text); }

// A fixed text field, terminated within its size.
std::string genField(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// The material name: escaped alias, or letter and four digits. False for a number above 9999.
bool genName(GenWriter &w, uint32_t number, const char *alias, size_t aliasSize, const char *letter,
             _MetaBool useAlias, bool *fromAlias) {
  // A null or empty alias falls back to the number even when aliases are wanted: 12 with letter
  // "C" gives "C0012".
  const std::string text = alias ? genField(alias, aliasSize) : std::string();
  *fromAlias = useAlias == META_BOOL_TRUE && !text.empty();
  if (*fromAlias) {
    genEsc(w, text.c_str());
    return true;
  }
  // Four digits and the terminator.
  char digits[5];
  if (number > kGenMaxNumber || meta_uitostr04d(number, digits) != 0) return false;
  genPut(w, letter);
  genPut(w, digits);
  return true;
}

// The name made once into name (kGenNameSize bytes), since a material writes it several times: its
// length, or -1 with the writer failed.
int genNameText(GenWriter &w, int32_t number, const char *alias, size_t aliasSize, const char *letter,
                _MetaBool useAlias, char *name, bool *fromAlias) {
  // A second writer aimed at name, sharing the scratch area of w. Nothing reaches the real output,
  // so a failure here leaves no half-written element.
  GenWriter n{{name, kGenNameSize, 0, false, w.out.work}, false};
  if (!genName(n, static_cast<uint32_t>(number), alias, aliasSize, letter, useAlias, fromAlias) || !n.ok()) {
    genError(__LINE__);
    w.failed = true;
    return -1;
  }
  // The escaped alias stays well below kGenNameSize, so there is room for the terminator.
  name[n.out.pos] = '\0';
  return static_cast<int>(n.out.pos);
}

// The first "RV-Meta" reference, when it carries a parsed model.
const _NrtMeta *genRvMeta(const _SmiNrtMeta *first) {
  for (const _SmiNrtMeta *ref = first; ref; ref = ref->next) {
    // Ends at the first reference of this type even if its model is null; a later one is not
    // tried.
    if (ref->type == kGenNrtRvMeta) return ref->nrt;
  }
  return nullptr;
}

const _SmiNrtMeta *genRefOfType(const _SmiNrtMeta *first, int32_t type) {
  for (const _SmiNrtMeta *ref = first; ref; ref = ref->next) {
    if (ref->type == type) return ref;
  }
  return nullptr;
}

void genTitle(GenWriter &w, const _SmiNrtMeta *first) {
  const _NrtMeta *nrt = genRvMeta(first);
  // No attribute is written for a missing or empty title, and the quote of the attribute before it
  // stays open for the next piece.
  if (!nrt || !nrt->title) return;
  const std::string title = genField(nrt->title->usascii, sizeof nrt->title->usascii);
  if (title.empty()) return;
  genPut(w, "\" title=\"");
  genEsc(w, title.c_str());
}

void genStatus(GenWriter &w, const _SmiNrtMeta *first) {
  const _NrtMeta *nrt = genRvMeta(first);
  if (!nrt) return;
  genPut(w, "\" status=\"");
  const uint32_t status = static_cast<uint32_t>(nrt->target_material.status);
  // The unsigned cast turns a negative status into a large one, so a single comparison guards both
  // ends of the table. A value outside gives an empty status.
  genPut(w, status < 5 ? NrtMStatus2Str[status] : "");
}

void genUmid(GenWriter &w, const uint8_t *umid) {
  genPut(w, "\" umid=\"");
  genPut(w, kGenUmidLabel);
  // The label is already hexadecimal text; the stored bytes follow it directly as hex digits.
  nrtOutHex(w.out, umid, IDX_UMID_SIZE);
}

// The audio codecs that feed the twelve output destinations, each once, in destination order.
void genAudioTypes(GenWriter &w, const _SmiEditItem *item) {
  if (!item->clip->audio) return;
  // Indexed by codec; the range test below lets just 2 to 5 through.
  bool seen[7] = {};
  bool first = true;
  for (int32_t n = 0; n < 12; ++n) {
    const _SmiAudioMaterial *audio = metaGetSmiAudio(item, n);
    if (!audio) continue;
    const int32_t codec = audio->type;
    // Destinations that carry codecs 3, 3, 2 give the names of 3 and 2, in that order.
    if (codec < 2 || codec > 5 || seen[codec]) continue;  // LPCM16 .. NonLPCM24
    seen[codec] = true;
    // The attribute is opened by the first accepted codec, so a clip without one gets no empty
    // audioType. Later names are separated by a space.
    genPut(w, first ? "\" audioType=\"" : " ");
    genPut(w, MetaAudioCodec2Str[codec]);
    first = false;
  }
}

// Audio types, rate, duration and channels of a clip or component.
void genClipValues(GenWriter &w, const _SmiEditItem *item) {
  genAudioTypes(w, item);
  genPut(w, "\" fps=\"");
  genPut(w, metaGetFpsStr(item->clip->fps));
  genPut(w, "\" dur=\"");
  nrtOutU32(w.out, metaGetClipInfoDuration(item->clip));
  genPut(w, "\" ch=\"");
  nrtOutI32(w.out, item->clip->ch);
}

void genAspect(GenWriter &w, _MetaAspectRatio ratio) {
  if (ratio < META_AR_4_3) return;
  genPut(w, "\" aspectRatio=\"");
  genPut(w, metaGetAspectRatioStr(ratio));
}

void genClip(GenWriter &w, const _SmiEditItem *item, _MetaBool useAlias, _MetaBool noProxy) {
  const _SmiClipInfo *clip = item->clip;
  char name[kGenNameSize];
  bool fromAlias = false;
  // Made before the first piece of the element, since the clip, proxy and metadata names below are
  // all built from it.
  if (genNameText(w, clip->id, clip->alias, sizeof clip->alias, "C", useAlias, name, &fromAlias) < 0) return;
  genPut(w, "\t\t<Material uri=\"./Clip/");
  genPut(w, name);
  genPut(w, ".MXF");
  genTitle(w, clip->nrt_meta);
  // The quote is left open on purpose: the next attribute or the tag end closes it.
  genPut(w, "\" type=\"MXF");
  // The bounds keep the lookup in the codec name table valid; other values leave the attribute
  // out.
  if (clip->video && clip->video->type >= 2 && clip->video->type <= 69) {
    genPut(w, "\" videoType=\"");
    genPut(w, MetaVideoCodec2Str[clip->video->type]);
  }
  genClipValues(w, item);
  genAspect(w, clip->aspect_ratio);
  if (clip->video) {
    genPut(w, "\" offset=\"");
    // The clip's begin time is turned into a frame count at the clip's own rate.
    nrtOutU32(w.out, metaGetSmiTimeFrameWFps(&clip->video->clip_begin, clip->fps));
  }
  genUmid(w, item->umid);
  genStatus(w, clip->nrt_meta);
  genPut(w, "\">\n");
  // The proxy's name is the clip's with S01 added, as in "C0012S01.MXF".
  if (noProxy != META_BOOL_TRUE && clip->proxy && clip->proxy->type == 2) {  // RV-SubStream
    genPut(w, "\t\t\t<Proxy uri=\"./Sub/");
    genPut(w, name);
    genPut(w, "S01.MXF\" type=\"MXF\" videoType=\"RV_Proxy_Video\" audioType=\"A-Law\" umid=\"");
    genPut(w, kGenUmidLabel);
    nrtOutHex(w.out, clip->proxy->umid, IDX_UMID_SIZE);
    genPut(w, "\"/>\n");
  }
  // The reference alone is enough here, while title and status also need its parsed model. So a
  // clip can list its M01.XML without having a title.
  if (genRefOfType(clip->nrt_meta, kGenNrtRvMeta)) {
    genPut(w, "\t\t\t<RelevantInfo uri=\"./Clip/");
    genPut(w, name);
    genPut(w, "M01.XML\" type=\"XML\"/>\n");
  }
  if (genRefOfType(clip->nrt_meta, kGenNrtRvKlv)) {
    genPut(w, "\t\t\t<RelevantInfo uri=\"./Clip/");
    genPut(w, name);
    genPut(w, "M02.KLV\" type=\"KLV\"/>\n");
  }
  genPut(w, "\t\t</Material>\n");
}

// Edit lists outside 1 to 9999 are left out, even if they have an alias. genHasContents and the
// main loop must use the same test, or an empty Contents could appear.
bool genEdlNumbered(const _IdxEditList *edl) { return edl->id >= 1 && static_cast<uint32_t>(edl->id) <= kGenMaxNumber; }

void genEditList(GenWriter &w, const _IdxEditList *edl, _MetaBool useAlias) {
  char name[kGenNameSize];
  bool fromAlias = false;
  const int length = genNameText(w, edl->id, edl->alias, sizeof edl->alias, "E", useAlias, name, &fromAlias);
  if (length < 0) return;
  genPut(w, "\t\t<Material uri=\"./Edit/");
  genPut(w, name);
  // Number 12 gives "E0012E01.SMI"; an alias is taken as the complete file name before ".SMI".
  if (!fromAlias) genPut(w, "E01");
  genPut(w, ".SMI");
  genTitle(w, edl->nrt_meta);
  genPut(w, "\" type=\"RV-EDL\" fps=\"");
  // The first rate is written even if it is 0, so that fps has its entry; after that, a 0 ends the
  // list.
  for (int i = 0; i < IDX_EDL_FPS_NUM && (i == 0 || edl->fps[i] != 0); ++i) {
    if (i > 0) genPut(w, " ");
    genPut(w, metaGetFpsStr(edl->fps[i]));
  }
  genPut(w, "\" dur=\"");
  nrtOutU32(w.out, metaGetEditListDuration(edl));
  genPut(w, "\" ch=\"");
  nrtOutU32(w.out, edl->ch);
  genAspect(w, edl->aspect_ratio);
  genUmid(w, edl->umid);
  genStatus(w, edl->nrt_meta);
  // Written for each edit list, without looking for a metadata reference as genClip does.
  genPut(w, "\">\n\t\t\t<RelevantInfo uri=\"./Edit/");
  // An alias of the edit-list file form ("E", four digits, "E01") is written without "E01".
  if (fromAlias && metaGetAliasNameType(genField(edl->alias, sizeof edl->alias).c_str()) == 2) {
    // Alias "E0012E01" has length 8, so the cut at 5 leaves "E0012" and the metadata becomes
    // "E0012M01.XML". This must follow the SMI name above, which needs the full alias.
    name[length - 3] = '\0';
  }
  genPut(w, name);
  genPut(w, "M01.XML\" type=\"XML\"/>\n\t\t</Material>\n");
}

void genComponent(GenWriter &w, const _SmiEditItem *item, _MetaBool useAlias) {
  const _SmiClipInfo *clip = item->clip;
  // Clips are filtered by the caller, components are not, so a missing clip is an error here. It
  // is the one case that replaces the default answer of -1.
  if (!clip) {
    genError(__LINE__);
    w.failed = true;
    w.code = META_INVALIDARG;
    return;
  }
  genPut(w, "\t\t<Material uri=\"./Component/");
  bool fromAlias = false;
  // The name appears once, so it goes straight to the output. On failure the element stays half
  // written, which is harmless because the caller then gets an error and no length.
  if (!genName(w, static_cast<uint32_t>(clip->id), clip->alias, sizeof clip->alias, "P", useAlias, &fromAlias)) {
    genError(__LINE__);
    w.failed = true;
    return;
  }
  genPut(w, ".MXF\" type=\"MXF");
  genClipValues(w, item);
  genUmid(w, item->umid);
  genPut(w, "\" status=\"none\"/>\n");
}

// The version end of the start tag.
const char *genVersion(int version) {
  // The returned text starts with the quote that closes createdAt.
  switch (version) {
    case 0:
    case 100:
      return "\" version=\"1.00\">";
    case 110:
      return "\" version=\"1.10\">";
    case 120:
      return "\" version=\"1.20\">";
    case 130:
      return "\" version=\"1.30\">";
    case 140:
      return "\" version=\"1.40\">";
    case 200:
      return "\" version=\"2.00\">";
    default:
      // Kept: an unsupported version is written as 1.00, while the model writer leaves it empty.
      (void)_metacErrWriteLog("specified version is unsupported", static_cast<unsigned long>(version), 0, 0, kGenUnit,
                              __LINE__);
      return "\" version=\"1.00\">";
  }
}

bool genHasContents(const _IdxIndexFile *index) {
  // Any entry in the clip table counts, even one whose type the main loop passes over; edit lists
  // count just when they have a valid number.
  if (index->ctable.head || index->ptable.head) return true;
  for (const _IdxEditList *edl = index->etable; edl; edl = edl->next) {
    if (genEdlNumbered(edl)) return true;
  }
  return false;
}

void genProperties(GenWriter &w, const _IdxIndexFile *index, const _DmtDiscMeta *discMeta, const char *systemId,
                   const char *systemKind, int32_t mediaKind, int discMetaVersion, int libVersion) {
  genPut(w, "\t<Properties>\n\t\t<System systemId=\"");
  genEsc(w, systemId);
  genPut(w, "\" systemKind=\"");
  genEsc(w, systemKind);
  genPut(w, "\"/>\n");
  // Kind 0 means that no medium is attached. The entry points limit the kind to 0 to 5 before it
  // is used as an index here.
  if (mediaKind != 0) {
    genPut(w, "\t\t<Attached mediaId=\"");
    genEsc(w, genField(index->kesto_id, sizeof index->kesto_id).c_str());
    genPut(w, "\" mediaKind=\"");
    genPut(w, _MetaMediaKind2Str[mediaKind]);
    genPut(w, "\"/>\n");
  }
  if (discMeta) {
    // The disc meta writes its own text at the cursor, with room for its terminator.
    const bool measure = !w.out.buf;
    // The disc meta takes its size as int, so the room left must be positive and within INT_MAX.
    // Lack of room is marked as stopped, not as failed.
    const int64_t left = w.out.size - w.out.pos;
    if (!measure && (w.out.stopped || left <= 0 || left > INT_MAX)) {
      w.out.stopped = true;
      return;
    }
    const int n = DiscmetaSerialize(discMeta, measure ? nullptr : w.out.buf + w.out.pos,
                                    measure ? 0 : static_cast<int>(left), 2, META_BOOL_FALSE, "dm", discMetaVersion,
                                    libVersion);
    if (n < 0) {
      genError(__LINE__);
      w.failed = true;
      return;
    }
    // This text bypasses the writer's own functions, so the position has to be moved by hand, also
    // when measuring.
    w.out.pos += n;
    genPut(w, "\n");
  }
  genPut(w, "\t</Properties>\n");
}

}  // namespace

// Returns the length written, or -1 when it does not fit. A number above 9999 is refused even if
// the alias would be used. No terminator is added.
extern "C" int idxmpfPrintAliasName(uint32_t number, const char *alias, char *position, int space, const char *letter,
                                    _MetaBool useAlias, char *scratch) {
  if (number > kGenMaxNumber) return META_INVALIDARG;
  if (!letter || !scratch) return -1;
  GenWriter w{{position, space, 0, false, scratch}, false};
  bool fromAlias = false;
  genName(w, number, alias, alias ? strnlen(alias, IDX_ALIAS_SIZE) : 0, letter, useAlias, &fromAlias);
  return w.ok() ? static_cast<int>(w.out.pos) : -1;
}

// Returns 0 when there is no title. The text starts with the closing quote of the attribute before
// it, so it fits just inside an open tag.
extern "C" int idxmpfInputTitle(const _SmiNrtMeta *first, char *position, int space, char *scratch) {
  if (!scratch) return -1;
  GenWriter w{{position, space, 0, false, scratch}, false};
  genTitle(w, first);
  return w.ok() ? static_cast<int>(w.out.pos) : -1;
}

extern "C" int idxmpfInputStatus(const _SmiNrtMeta *first, char *position, int space) {
  // The status text is not escaped, so no scratch area is needed.
  GenWriter w{{position, space, 0, false, nullptr}, false};
  genStatus(w, first);
  return w.ok() ? static_cast<int>(w.out.pos) : -1;
}

// Returns the length without the terminator. A null buffer or a size of 0 or less just measures; a
// buffer then needs at least one byte more than the answer.
extern "C" int idxmpfMediaProfileSerialize(const _IdxIndexFile *index, const _DmtDiscMeta *discMeta, char *buf,
                                           int size, const struct tm *date, _MetaBool useAlias, const char *systemId,
                                           const char *systemKind, int zoneMinutes, int32_t mediaKind,
                                           _MetaBool noProxy, int version, int discMetaVersion, int libVersion) {
  if (!index || !systemId || !systemKind || mediaKind < 0 || mediaKind > 5) return -1;
  // Work area for escaping, freed below on the single path that leads to the end. A return added
  // in between would leak it.
  char *scratch = static_cast<char *>(xmlMemAlloc(META_EXT_ENTITY_AREA));
  if (!scratch) {
    genError(__LINE__);
    return -1;
  }
  GenWriter w{{buf && size > 0 ? buf : nullptr, size, 0, false, scratch}, false};
  _MetaDateTime created{};
  if (metaWriteDateTime(&created, date, zoneMinutes) != 0) {
    (void)_metacErrWriteLog("metaWriteDateTime error", 0, 0, 0, kGenUnit, __LINE__);
    // Writing goes on with an empty or partial date, but the mark makes the end return an error.
    w.failed = true;
  }
  genPut(w, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MediaProfile xmlns=\"");
  genPut(w, kGenNamespace);
  genPut(w, "\" createdAt=\"");
  genPut(w, genField(created.value, sizeof created.value).c_str());
  genPut(w, genVersion(version));
  genPut(w, "\n");
  genProperties(w, index, discMeta, systemId, systemKind, mediaKind, discMetaVersion, libVersion);
  if (w.ok() && genHasContents(index)) {
    genPut(w, "\t<Contents>\n");
    for (const _SmiEditItem *item = index->ctable.head; item && w.ok(); item = item->next) {
      // Entries of other types are passed over without an error.
      if (item->clip && item->clip->type == SMI_CLIPINFO_CLIP) genClip(w, item, useAlias, noProxy);
    }
    // Stops at the first failure, so a list that does not fit is not followed by further work.
    for (const _IdxEditList *edl = index->etable; edl && w.ok(); edl = edl->next) {
      if (genEdlNumbered(edl)) genEditList(w, edl, useAlias);
    }
    for (const _SmiEditItem *item = index->ptable.head; item && w.ok(); item = item->next) {
      genComponent(w, item, useAlias);
    }
    genPut(w, "\t</Contents>\n");
  }
  genPut(w, "</MediaProfile>\n");
  xmlMemFree(scratch);
  // One below INT_MAX, so that length plus terminator still fits an int.
  if (!w.ok() || w.out.pos > INT_MAX - 1) {
    if (w.out.stopped) genError(__LINE__);
    // w.code is -1 unless a component without a clip set META_INVALIDARG; text that did not fit
    // also gives -1.
    return w.failed ? w.code : -1;
  }
  if (w.out.buf) w.out.buf[w.out.pos] = '\0';
  return static_cast<int>(w.out.pos);
}

extern "C" _MetaResult idxmpfSrlzMediaProWithVersion(char *buf, int size, const _IdxIndexFile *index,
                                                     const _DmtDiscMeta *discMeta, int *length, const struct tm *date,
                                                     _MetaBool useAlias, const char *systemId, const char *systemKind,
                                                     int zoneMinutes, int32_t mediaKind, _MetaBool noProxy,
                                                     int version, int discMetaVersion, int libVersion) {
  // A negative medium kind is refused as well: it would index the kind texts from below.
  if (!index || (!buf && size != 0) || (buf && size <= 0) || !length || !systemId || !systemKind ||
      strnlen(systemKind, 64) >= 64 || mediaKind < 0 || mediaKind > 5) {
    // These refusals leave *length and the buffer untouched, unlike a failure of the generation
    // below. A null buffer is accepted just with size 0, which asks for the length.
    genError(__LINE__);
    return META_INVALIDARG;
  }
  const int n = idxmpfMediaProfileSerialize(index, discMeta, buf, size, date, useAlias, systemId, systemKind,
                                            zoneMinutes, mediaKind, noProxy, version, discMetaVersion, libVersion);
  // Each failure of the generation is reported as META_OUTOFMEMORY, so a bad component or date
  // looks the same to the caller as a buffer that is too small. The half-written text is cut to an
  // empty string.
  if (n < 0) {
    genError(__LINE__);
    if (buf) buf[0] = '\0';
    *length = 0;
    return META_OUTOFMEMORY;
  }
  *length = n;
  return META_OK;
}

extern "C" _MetaResult idxmpfSrlzMediaPro(char *buf, int size, const _IdxIndexFile *index,
                                          const _DmtDiscMeta *discMeta, int *length, const struct tm *date,
                                          _MetaBool useAlias, const char *systemId, const char *systemKind,
                                          int zoneMinutes, int32_t mediaKind, _MetaBool noProxy) {
  // An index that needs less than 200 is written as 120, others as 200; 110, say, gives version
  // "1.20". A null index takes the 200 branch and is refused by the call below.
  const int version = index && idxGetMinimumVersion(index) < 200 ? 120 : 200;
  return idxmpfSrlzMediaProWithVersion(buf, size, index, discMeta, length, date, useAlias, systemId, systemKind,
                                       zoneMinutes, mediaKind, noProxy, version, 200, 200);
}
