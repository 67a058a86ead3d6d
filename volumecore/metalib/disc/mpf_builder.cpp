// MediaprofileBuilder and mpfParseMediaProfile: MEDIAPRO.XML into a _MpfMediaProfile.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>
#include <metalib/xmllib_debuglog.h>

#include <climits>
#include <cstring>
#include <type_traits>

#include "disc/mpf.h"
#include "disc_builder.h"
#include "disc_parse_run.h"

// Builds a _MpfMediaProfile from the events of an XML parser. mpfParseMediaProfile hands the
// builder to discParseRun, and SetData binds the model before events arrive. startElement finds
// the element's table row by parent and name, gets a record for it and reads its attributes;
// endElement checks the mandatory child, restarts the child counts and settles whether a Material
// is valid. Lesser problems are noted and reading goes on; once stop_ is set, endElement,
// characters and endDocument do nothing more. result turns the recorded error into the return
// code.
struct MpfMediaSlots;

class MediaprofileBuilder : public DiscBuilder {
 public:
  // The values index table_ and count_, so the rows of MpfElementTblTmp must stand in this order.
  // 0 also means "no child" in the child columns.
  enum MpfElementName : int32_t {
    MPF_E_UNKNOWN = 0, MPF_E_MEDIAPROFILE, MPF_E_MEDIAPROFILEGRP, MPF_E_PROPERTIES, MPF_E_CONTENTS,
    MPF_E_SYSTEM, MPF_E_ATTACHED, MPF_E_METADATA, MPF_E_DISCMETA, MPF_E_MATERIAL, MPF_E_COMPONENT,
    MPF_E_PROXY, MPF_E_RELEVANTINFO, MPF_E_ROOT, MPF_E_COUNT
  };
  // The values index MpfAttrTblTmp, so both must change together. MPF_A_OTHER has to stay 0,
  // because the unused places of mandatoryAttrs are zero-filled and end the list.
  enum MpfAttrName : int32_t {
    MPF_A_OTHER = 0, MPF_A_CREATEDAT, MPF_A_VERSION, MPF_A_BASEURI, MPF_A_SYSTEMID,
    MPF_A_SYSTEMKIND, MPF_A_MEDIAID, MPF_A_MEDIAKIND, MPF_A_MEDIANAME, MPF_A_URI, MPF_A_TITLE,
    MPF_A_TYPE, MPF_A_VIDEOTYPE, MPF_A_AUDIOTYPE, MPF_A_FPS, MPF_A_DUR, MPF_A_CH,
    MPF_A_VIDEOCH, MPF_A_ASPECTRATIO, MPF_A_OFFSET, MPF_A_UMID, MPF_A_STATUS, MPF_A_XMLNS,
    MPF_A_NONE, MPF_A_COUNT
  };

  // One row of the element table.
  struct _MpfStructElements {
    int32_t parent;  // -1: none
    int32_t id;
    const char* name;
    // Elements up to this count are scanned; a further one is noted as META_E_EQUIP_LMT_DATA and
    // its attributes are not read. With 0, as for DiscMeta, even the first is refused.
    int32_t max;
    int32_t mandatoryAttrs[4];  // MPF_A_OTHER ends the list
    int32_t mandatoryChild;     // 0: none
    int32_t optionalChildren[3];
  };

  MediaprofileBuilder();

  // Must run before the first event, since the handlers use profile_ without a null check. The
  // fields of err are handed on by address, so err has to live as long as the parse.
  void SetData(_MpfMediaProfile* profile, _MpfErrInfo* err, Locator** locator) {
    profile_ = profile;
    profile_->version_num = 0;
    connect({&err->line, &err->err_no}, locator);
  }

  void startElement(XMLString* name, AttributeList& attributes) override;
  void endElement(XMLString*) override;
  void characters(XMLString* text, unsigned) override;
  void endDocument() override;
  int32_t result(bool* freeModel) const override;

 protected:
  void recNamespace(int32_t code) override { setErrorInfo(code); }

 private:
  // Returns the record that startElement pushes with the element, or null where the element has
  // none, as for System, whose values go straight into profile_.
  void* scanElement(int32_t id, AttributeList& attrs);
  void* scanMediaProfile(AttributeList& attrs);
  void* scanMaterial(AttributeList& attrs);
  template <class T>
  void* scanPart(int32_t id, AttributeList& attrs);
  // The attribute step: the number of the element's mandatory attributes seen.
  int32_t scanAttributes(int32_t id, AttributeList& attrs);
  void scanAttr(int32_t attr, const Attr& a);
  bool serves(int32_t attr) const;
  // Notes an unusable value and lets reading go on. With materialInvalid the open Material ends
  // with valid false; for Attached or Metadata the flag has no effect, because scanMaterial sets
  // it again for each Material.
  void badValue(bool materialInvalid) {
    setErrorInfo(META_E_INVLD_TYPE);
    if (materialInvalid) materialStatus_ = META_BOOL_FALSE;
  }

  bool slots(struct MpfMediaSlots* s) const;
  void storeAttached(int32_t attr, const Attr& a, const char* hex);
  void storeList(const Attr& a, int32_t* field, int32_t size, int32_t (*scan)(const char*, int32_t*),
                 bool materialInvalid);
  void storeNumber(int32_t attr, const Attr& a, const struct MpfMediaSlots& s);
  bool copyText(char** slot, const Attr& a);

  _MpfStructElements table_[MPF_E_COUNT];
  // Counts per kind, not per parent instance: endElement sets them back to 0 when the parent
  // closes.
  int32_t count_[MPF_E_COUNT] = {};
  _MpfMediaProfile* profile_ = nullptr;
  int32_t current_ = MPF_E_ROOT;  // element whose attributes are read
  void* record_ = nullptr;           // its record
  _MpfMaterial* material_ = nullptr;
  // Verdict on the Material being read. Its parts can clear it too, so it is copied to the record
  // only when the Material closes.
  _MetaBool materialStatus_ = META_BOOL_TRUE;
  bool nsFound_ = false;
  bool profileStarted_ = false;
};

// The media fields shared by materials, components, proxies and relevant infos.
struct MpfMediaSlots {
  // A null member means that the record has no such field. scanAttr writes most members unchecked,
  // so an attribute that serves allows for an element must have its slot filled for that element.
  char** media_id;
  _MpfMediaKind* media_kind;
  char** media_name;
  char** uri;
  _MpfFileType* type;
  char* type_str;
  _MetaFps* fps;
  int32_t* dur;
  // Null for a Material, which keeps no such flag; storeNumber tests it before writing.
  _MetaBool* dur_set;
  int32_t* offset;
  _MetaVideoCodec* video_type;  // null: not kept
  _MetaAudioCodec* audio_type;
  int32_t* ch;
  int32_t* video_ch;
  _MetaAspectRatio* aspect_ratio;
  uint8_t* umid;
};

namespace {

using MB = MediaprofileBuilder;

// The columns are parent, id, name, limit, mandatory attributes, mandatory child and optional
// children. A name is accepted only below its own parent, so a Proxy directly in Contents counts
// as unknown.
constexpr MB::_MpfStructElements MpfElementTblTmp[MB::MPF_E_COUNT] = {
    {-1, MB::MPF_E_UNKNOWN, "Unkown_Tag", 0, {}, 0, {}},
    {MB::MPF_E_ROOT, MB::MPF_E_MEDIAPROFILE, "MediaProfile", 1,
     {MB::MPF_A_CREATEDAT, MB::MPF_A_VERSION}, MB::MPF_E_PROPERTIES, {MB::MPF_E_CONTENTS}},
    {MB::MPF_E_ROOT, MB::MPF_E_MEDIAPROFILEGRP, "MediaProfileGrp", 1, {}, MB::MPF_E_MEDIAPROFILE, {}},
    {MB::MPF_E_MEDIAPROFILE, MB::MPF_E_PROPERTIES, "Properties", 1, {}, MB::MPF_E_SYSTEM,
     {MB::MPF_E_ATTACHED, MB::MPF_E_METADATA}},
    // The Material count of Contents is never restarted: the limit holds for the document.
    {MB::MPF_E_MEDIAPROFILE, MB::MPF_E_CONTENTS, "Contents", 1, {}, 0, {}},
    {MB::MPF_E_PROPERTIES, MB::MPF_E_SYSTEM, "System", 1, {MB::MPF_A_SYSTEMID, MB::MPF_A_SYSTEMKIND}, 0, {}},
    {MB::MPF_E_PROPERTIES, MB::MPF_E_ATTACHED, "Attached", 1, {MB::MPF_A_MEDIAID, MB::MPF_A_MEDIAKIND}, 0,
     {}},
    {MB::MPF_E_PROPERTIES, MB::MPF_E_METADATA, "Metadata", 1, {MB::MPF_A_TYPE}, 0, {MB::MPF_E_DISCMETA}},
    {MB::MPF_E_METADATA, MB::MPF_E_DISCMETA, "DiscMeta", 0, {}, 0, {}},
    {MB::MPF_E_CONTENTS, MB::MPF_E_MATERIAL, "Material", MPF_MAX_MATERIAL,
     {MB::MPF_A_URI, MB::MPF_A_TYPE, MB::MPF_A_FPS, MB::MPF_A_DUR}, 0,
     {MB::MPF_E_COMPONENT, MB::MPF_E_PROXY, MB::MPF_E_RELEVANTINFO}},
    {MB::MPF_E_MATERIAL, MB::MPF_E_COMPONENT, "Component", MPF_MAX_COMPONENT, {MB::MPF_A_URI, MB::MPF_A_TYPE},
     0, {}},
    {MB::MPF_E_MATERIAL, MB::MPF_E_PROXY, "Proxy", MPF_MAX_PROXY, {MB::MPF_A_URI, MB::MPF_A_TYPE}, 0, {}},
    {MB::MPF_E_MATERIAL, MB::MPF_E_RELEVANTINFO, "RelevantInfo", MPF_MAX_RELEVANT_INFO,
     {MB::MPF_A_URI, MB::MPF_A_TYPE}, 0, {}},
    {-1, MB::MPF_E_ROOT, "root", 1, {}, MB::MPF_E_MEDIAPROFILE, {MB::MPF_E_MEDIAPROFILEGRP}},
};

constexpr const char* MpfAttrTblTmp[MB::MPF_A_COUNT] = {
    "",          "createdAt", "version", "baseURI",     "systemId", "systemKind", "mediaId", "mediaKind",
    "mediaName", "uri",       "title",   "type",        "videoType", "audioType", "fps",     "dur",
    "ch",        "videoCh",   "aspectRatio", "offset", "umid",     "status",     "xmlns",   "None"};

constexpr const char* kMpfBuilderUnit = "mpf_builder";

// The length is compared first, so "uri" does not match "uriX", and local needs no terminator.
// Case matters.
bool mpfNameIs(const char* name, const char* local, unsigned llen) {
  return std::strlen(name) == llen && std::memcmp(name, local, llen) == 0;
}

// Exactly n hexadecimal digits, upper-cased into out (n + 1 bytes).
bool mpfHex(const char* v, unsigned vlen, unsigned n, char* out) {
  // On a wrong length out stays untouched, but on a bad digit it already holds the copied text.
  // Callers may use out only after true.
  if (vlen != n) return false;
  std::memcpy(out, v, n);
  out[n] = '\0';
  return metaStrUprXDigit(out, static_cast<int32_t>(n)) == META_OK;
}

// Decimal digits only, 0 to INT_MAX.
bool mpfNumber(const char* v, unsigned vlen, int32_t* out) {
  // Ten digits are enough for INT_MAX, 2147483647, and cannot overflow the 64-bit sum.
  // "2147483648" gets through the loop and is refused by the range test; an eleven-digit text is
  // refused here even if it starts with zeros.
  if (vlen == 0 || vlen > 10) return false;
  int64_t n = 0;
  for (unsigned i = 0; i < vlen; ++i) {
    if (v[i] < '0' || v[i] > '9') return false;
    n = n * 10 + (v[i] - '0');
  }
  if (n > INT_MAX) return false;
  *out = static_cast<int32_t>(n);
  return true;
}


template <class T>
MpfMediaSlots mpfMediaOf(T* r) {
  // The values are matched to the members of MpfMediaSlots by position, so a change in that
  // struct's order must be repeated here and in mpfMaterialSlots.
  return {&r->media_id, &r->media_kind, &r->media_name, &r->uri, &r->type, r->type_str,
          r->fps,       &r->dur,        &r->dur_set,    &r->offset, nullptr, nullptr,
          nullptr,      nullptr,        nullptr,        nullptr};
}

template <class T>
MpfMediaSlots mpfStreamOf(T* r) {
  MpfMediaSlots s = mpfMediaOf(r);
  s.video_type = r->video_type;
  s.audio_type = r->audio_type;
  s.ch = &r->ch;
  s.video_ch = &r->video_ch;
  s.aspect_ratio = &r->aspect_ratio;
  s.umid = r->umid;
  return s;
}

MpfMediaSlots mpfMaterialSlots(_MpfMaterial* m) {
  // A Material has no media id, kind or name of its own, and serves refuses those attributes for
  // it, so the null slots are not written.
  return {nullptr, nullptr,        nullptr,     &m->uri,     &m->type, m->type_str,     m->fps,        &m->dur,
          nullptr, &m->offset,     m->video_type, m->audio_type, &m->ch, &m->video_ch, &m->aspect_ratio, m->umid};
}

}  // namespace

MediaprofileBuilder::MediaprofileBuilder() : DiscBuilder(META_XML_MEDIAPROFILE, MPF_E_ROOT) {
  pairRule_ = false;
  std::memcpy(static_cast<void*>(table_), MpfElementTblTmp, sizeof table_);
}

int32_t MediaprofileBuilder::result(bool* freeModel) const {
  const int32_t e = recorded();
  *freeModel = false;
  const char* name = "META_OK";
  int32_t r = META_OK;
  // The order of the tests matters. Lack of memory comes first and gives up the model; an exceeded
  // limit comes before stop_ and keeps it.
  if (e == 0) {
  } else if (e == META_E_MEMOVER) {
    *freeModel = true;
    r = META_OUTOFMEMORY;
    name = "META_OUTOFMEMORY";
  } else if (e == META_E_EQUIP_LMT_DATA) {
    r = META_EQUIP_LMT;
    name = "META_EQUIP_LMT";
  } else if (mode_ == 2 && !stop_ &&
             (e == META_E_EXST_UKNWN_ELM || e == META_E_EXST_UKNWN_ATTR || e == META_E_EXST_UKNWN_CD ||
              e == META_E_INVLD_TYPE)) {
    // A document above version 2.00 may hold things this reader does not know. An unknown
    // attribute gives META_UPPER_VER for version "2.10" but META_WARNING for "2.00", and the model
    // is kept in both cases.
    r = META_UPPER_VER;
    name = "META_UPPER_VER";
  } else if (stop_) {
    *freeModel = true;
    r = META_FAIL;
    name = "META_FAIL";
  } else {
    r = META_WARNING;
    name = "META_WARNING";
  }
  OutputDebugMessageLib(kMpfBuilderUnit, "mpfParseMediaProfile", __LINE__, "%s", name);
  return r;
}

void MediaprofileBuilder::startElement(XMLString* name, AttributeList& attrs) {
  Started s{};
  if (!beginElement(name, attrs, &s)) return;
  const int32_t parent = top()->kind;
  for (int32_t id = 1; id < MPF_E_COUNT; ++id) {
    const _MpfStructElements& row = table_[id];
    // No row has MPF_E_UNKNOWN as its parent, so everything inside an unknown element is unknown
    // as well.
    if (row.parent != parent || !mpfNameIs(row.name, s.local, s.llen)) continue;
    current_ = id;
    void* record = nullptr;
    if (count_[id] < row.max) {
      record = scanElement(id, attrs);
      // After a stop the element is neither counted nor pushed; endElement leaves early in that
      // state, so no pop is due.
      if (stop_) return;
    } else {
      setErrorInfo(META_E_EQUIP_LMT_DATA);
    }
    // Refused elements are counted too, so they still satisfy a mandatoryChild test in endElement.
    ++count_[id];
    push(id, record);
    return;
  }
  current_ = MPF_E_UNKNOWN;
  // A frame is pushed for an unknown element as well, so that the pop in endElement removes this
  // frame and not its parent's.
  push(MPF_E_UNKNOWN, nullptr);
  setErrorInfo(META_E_EXST_UKNWN_ELM);
}

void* MediaprofileBuilder::scanElement(int32_t id, AttributeList& attrs) {
  // Cleared so that the attributes of an element without a record cannot land in the record of the
  // one before.
  record_ = nullptr;
  switch (id) {
    case MPF_E_MEDIAPROFILE:
      return scanMediaProfile(attrs);
    case MPF_E_ATTACHED:
      if (mpfAllocateAttached(&profile_->attached) != META_OK) return outOfMemory(), nullptr;
      record_ = profile_->attached;
      break;
    case MPF_E_METADATA: {
      _MpfMetadata* md = nullptr;
      const _MetaResult r = mpfAllocateMetadata(&profile_->metadata, metaLLGetSize(&profile_->metadata), &md);
      // A full list is noted and the element goes on without a record; its attributes are not
      // read.
      if (r == META_EQUIP_LMT) return setErrorInfo(META_E_EQUIP_LMT_DATA), nullptr;
      if (r != META_OK) return outOfMemory(), nullptr;
      record_ = md;
      break;
    }
    case MPF_E_MATERIAL:
      return scanMaterial(attrs);
    case MPF_E_COMPONENT:
      return scanPart<_MpfComponent>(id, attrs);
    case MPF_E_PROXY:
      return scanPart<_MpfProxy>(id, attrs);
    case MPF_E_RELEVANTINFO:
      return scanPart<_MpfRelevantInfo>(id, attrs);
    default:
      break;
  }
  const int32_t seen = scanAttributes(id, attrs);
  if (stop_) return record_;
  const int32_t* wanted = table_[id].mandatoryAttrs;
  int32_t need = 0;
  while (need < 4 && wanted[need] != MPF_A_OTHER) ++need;
  // For the elements handled here a missing mandatory attribute goes to recStopPattern. System
  // needs systemId and systemKind, so need is 2, and a System with only systemId has seen 1 and
  // fails.
  if (seen < need) recStopPattern(META_E_NEXST_F_ATTR);
  return record_;
}

void* MediaprofileBuilder::scanMediaProfile(AttributeList& attrs) {
  // Set before anything can fail, because endElement and endDocument take it as proof that a
  // MediaProfile was met.
  profileStarted_ = true;
  nsFound_ = false;
  const int32_t seen = scanAttributes(MPF_E_MEDIAPROFILE, attrs);
  if (stop_) return nullptr;
  // The two are createdAt and version. The namespace is checked after them, so it is reported only
  // when both attributes are there.
  if (seen < 2) return recStopPattern(META_E_NEXST_F_ATTR), nullptr;
  if (!nsFound_) recStopPattern(META_E_NEXST_F_NS);
  return nullptr;
}

void* MediaprofileBuilder::scanMaterial(AttributeList& attrs) {
  materialStatus_ = META_BOOL_TRUE;
  _MpfMaterial* m = nullptr;
  const _MetaResult r = mpfAllocateMaterial(&profile_->material, metaLLGetSize(&profile_->material), &m);
  if (r == META_EQUIP_LMT) return setErrorInfo(META_E_EQUIP_LMT_DATA), nullptr;
  if (r != META_OK) return outOfMemory(), nullptr;
  material_ = m;
  record_ = m;
  const int32_t seen = scanAttributes(MPF_E_MATERIAL, attrs);
  // The four are uri, type, fps and dur. A Material that lacks one stays in the list with valid
  // false, and reading goes on with the next.
  if (!stop_ && seen < 4) {
    setErrorInfo(META_E_NEXST_F_ATTR);
    materialStatus_ = META_BOOL_FALSE;
  }
  return m;
}

template <class T>
void* MediaprofileBuilder::scanPart(int32_t id, AttributeList& attrs) {
  // The enclosing Material is taken from the top frame, as the part itself is pushed only after
  // this scan. Without a Material record there is no list to add to.
  auto* m = static_cast<_MpfMaterial*>(top()->target);
  if (!m || top()->kind != MPF_E_MATERIAL) return recStopPattern(META_E_UKNWN), nullptr;
  _MetaLinkedList* list = id == MPF_E_COMPONENT ? &m->component : id == MPF_E_PROXY ? &m->proxy : &m->relevant_info;
  T* part = nullptr;
  _MetaResult r = META_FAIL;
  if constexpr (std::is_same_v<T, _MpfComponent>) {
    r = mpfAllocateComponent(list, metaLLGetSize(list), &part);
    // Only a Component gets a pointer back to its Material, so it must not be used after that
    // Material is freed.
    if (part) part->parent_material = m;
  } else if constexpr (std::is_same_v<T, _MpfProxy>) {
    r = mpfAllocateProxy(list, metaLLGetSize(list), &part);
  } else {
    r = mpfAllocateRelevantInfo(list, metaLLGetSize(list), &part);
  }
  if (r == META_EQUIP_LMT) return setErrorInfo(META_E_EQUIP_LMT_DATA), nullptr;
  if (r != META_OK) return outOfMemory(), nullptr;
  record_ = part;
  const int32_t seen = scanAttributes(id, attrs);
  // The two are uri and type. A Component without them goes to recStopPattern, while a Proxy or
  // RelevantInfo is only noted; both make the Material invalid.
  if (!stop_ && seen < 2) {
    materialStatus_ = META_BOOL_FALSE;
    if (id == MPF_E_COMPONENT) {
      recStopPattern(META_E_NEXST_F_ATTR);
    } else {
      setErrorInfo(META_E_NEXST_F_ATTR);
    }
  }
  return part;
}

int32_t MediaprofileBuilder::scanAttributes(int32_t id, AttributeList& attrs) {
  bool seen[4] = {};
  const int32_t* wanted = table_[id].mandatoryAttrs;
  const unsigned count = attrs.getLength();
  for (unsigned i = 0; i < count && !stop_; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, &a)) break;
    // Namespace declarations are skipped before the name search, so they are not reported as
    // unknown attributes. They matter only on MediaProfile, where one must match the media profile
    // namespace.
    if (isDeclaration(a)) {
      if (id == MPF_E_MEDIAPROFILE) {
        int version = 0;
        if (metaScanNameSpaceString(META_XML_MEDIAPROFILE, a.value, a.vlen, &version) == META_NS_MEDIAPROFILE) {
          nsFound_ = true;
        }
      }
      continue;
    }
    int32_t attr = MPF_A_OTHER;
    for (int32_t k = 1; k < MPF_A_COUNT; ++k) {
      if (mpfNameIs(MpfAttrTblTmp[k], a.local, a.llen)) {
        attr = k;
        break;
      }
    }
    // An unknown name must not be compared, since MPF_A_OTHER would match the zero places at the
    // end of wanted. Presence is marked before the value is checked, so a bad value is not
    // reported as a missing attribute too.
    for (int32_t k = 0; k < 4 && attr != MPF_A_OTHER; ++k) {
      if (wanted[k] == attr) seen[k] = true;
    }
    scanAttr(attr, a);
  }
  int32_t n = 0;
  for (bool s : seen) n += s ? 1 : 0;
  return n;
}

// Decides by current_ which attributes an element may carry. A RelevantInfo counts as a part but
// not as a stream, so it takes uri and dur but not ch or umid.
bool MediaprofileBuilder::serves(int32_t attr) const {
  const int32_t e = current_;
  const bool part = e == MPF_E_COMPONENT || e == MPF_E_PROXY || e == MPF_E_RELEVANTINFO;
  const bool stream = e == MPF_E_MATERIAL || e == MPF_E_COMPONENT || e == MPF_E_PROXY;
  switch (attr) {
    case MPF_A_CREATEDAT:
    case MPF_A_VERSION:
    case MPF_A_BASEURI:
      return e == MPF_E_MEDIAPROFILE;
    case MPF_A_SYSTEMID:
    case MPF_A_SYSTEMKIND:
      return e == MPF_E_SYSTEM;
    case MPF_A_MEDIAID:
    case MPF_A_MEDIAKIND:
    case MPF_A_MEDIANAME:
      return e == MPF_E_ATTACHED || part;
    case MPF_A_URI:
    case MPF_A_FPS:
    case MPF_A_DUR:
    case MPF_A_OFFSET:
      return e == MPF_E_MATERIAL || part;
    case MPF_A_TYPE:
      return e == MPF_E_MATERIAL || e == MPF_E_METADATA || part;
    case MPF_A_TITLE:
    case MPF_A_STATUS:
      return e == MPF_E_MATERIAL;
    case MPF_A_VIDEOTYPE:
    case MPF_A_AUDIOTYPE:
    case MPF_A_CH:
    case MPF_A_VIDEOCH:
    case MPF_A_ASPECTRATIO:
    case MPF_A_UMID:
      return stream;
    default:
      return false;
  }
}

bool MediaprofileBuilder::copyText(char** slot, const Attr& a) {
  // The new text is allocated before the old one is freed, so on lack of memory the slot keeps its
  // earlier value. The text belongs to the model and comes from xmlMemAlloc, so it has to be
  // released with xmlMemFree.
  auto* text = static_cast<char*>(xmlMemAlloc(a.vlen + 1));
  if (!text) {
    outOfMemory();
    return false;
  }
  std::memcpy(text, a.value, a.vlen);
  text[a.vlen] = '\0';
  if (*slot) xmlMemFree(*slot);
  *slot = text;
  return true;
}

bool MediaprofileBuilder::slots(MpfMediaSlots* s) const {
  // Attached and Metadata also end with false, although they have records; scanAttr stores their
  // values separately.
  if (!record_) return false;
  switch (current_) {
    case MPF_E_MATERIAL:
      *s = mpfMaterialSlots(static_cast<_MpfMaterial*>(record_));
      return true;
    case MPF_E_COMPONENT:
      *s = mpfStreamOf(static_cast<_MpfComponent*>(record_));
      return true;
    case MPF_E_PROXY:
      *s = mpfStreamOf(static_cast<_MpfProxy*>(record_));
      return true;
    case MPF_E_RELEVANTINFO:
      *s = mpfMediaOf(static_cast<_MpfRelevantInfo*>(record_));
      return true;
    default:
      return false;
  }
}

void MediaprofileBuilder::scanAttr(int32_t attr, const Attr& a) {
  MpfMediaSlots s{};
  const bool served = serves(attr);
  const bool hasSlots = served && slots(&s);
  // Room for the 64 digits of a umid and a terminator. The checks below fill it for mediaId and
  // umid, and the storing steps read it later.
  char hex[65];
  // Values checked before the element.
  switch (attr) {
    case MPF_A_MEDIAID:
      if (!mpfHex(a.value, a.vlen, 32, hex)) return badValue(true);
      break;
    case MPF_A_MEDIAKIND:
      if (mpfMediaKindScan(a.value, a.vlen) == 0) return badValue(true);
      break;
    case MPF_A_MEDIANAME:
      if (a.vlen > MPF_MAX_MEDIA_NAME_LEN) return badValue(false);
      break;
    case MPF_A_URI:
      if (a.vlen > MPF_MAX_URI_LEN) {
        // A value stored earlier is dropped, so the record does not keep a uri that the last
        // attribute has overruled.
        if (hasSlots && *s.uri) {
          xmlMemFree(*s.uri);
          *s.uri = nullptr;
        }
        return badValue(true);
      }
      break;
    case MPF_A_TITLE:
      if (a.vlen > MPF_MAX_TITLE_LEN) return setErrorInfo(META_E_EQUIP_LMT_DATA);
      break;
    case MPF_A_TYPE:
      // In Metadata the type is free text of up to 63 characters; elsewhere it must be a known
      // file type, and a record with slots is set to type 0 if it is not.
      if (current_ == MPF_E_METADATA ? a.vlen > 63 : mpfFileTypeScanMeta(a.value, a.vlen) == 0) {
        if (hasSlots) mpfSetFileType(s.type, s.type_str, 0);
        return badValue(true);
      }
      break;
    case MPF_A_ASPECTRATIO:
      if (metaAspectRatioScan(a.value, a.vlen) == 0) return badValue(false);
      break;
    case MPF_A_UMID:
      if (!mpfHex(a.value, a.vlen, 64, hex)) return badValue(false);
      break;
    case MPF_A_STATUS:
      if (mpfMStatusScan(a.value, a.vlen) == 0) return badValue(false);
      break;
    default:
      break;
  }
  // This comes after the value checks, so a bad mediaKind on System is reported as an invalid
  // type, while a good one there is reported as an unknown attribute.
  if (!served) return setErrorInfo(META_E_EXST_UKNWN_ATTR);
  switch (attr) {
    case MPF_A_CREATEDAT:
      // A text as long as the array is refused too, because the terminator needs the last place.
      if (a.vlen >= sizeof profile_->created_at) return (void)recStopPattern(META_E_INVLD_TYPE);
      std::memcpy(profile_->created_at, a.value, a.vlen);
      profile_->created_at[a.vlen] = '\0';
      return;
    case MPF_A_VERSION: {
      const char* v = a.value;
      if (a.vlen != 4 || v[0] < '0' || v[0] > '9' || v[1] != '.' || v[2] < '0' || v[2] > '9' || v[3] < '0' ||
          v[3] > '9') {
        return (void)recStopPattern(META_E_INVLD_TYPE);
      }
      std::memcpy(profile_->version, v, 4);
      profile_->version[4] = '\0';
      // The accepted form is one digit, a point and two digits: "2.10" gives 2 * 100 + 1 * 10 + 0
      // = 210 and mode_ 2, while "2.00" gives 200 and mode_ 1. result relies on mode_.
      profile_->version_num = (v[0] - '0') * 100 + (v[2] - '0') * 10 + (v[3] - '0');
      version_ = profile_->version_num;
      mode_ = version_ > 200 ? 2 : 1;
      return;
    }
    case MPF_A_BASEURI:
      if (a.vlen > MPF_MAX_BASE_URI_LEN) return setErrorInfo(META_E_EQUIP_LMT_DATA);
      copyText(&profile_->base_uri, a);
      return;
    case MPF_A_SYSTEMID:
      if (!mpfHex(a.value, a.vlen, 16, hex)) return (void)recStopPattern(META_E_INVLD_TYPE);
      std::memcpy(profile_->system_id, hex, 17);
      return;
    case MPF_A_SYSTEMKIND:
      if (a.vlen > MPF_MAX_SYSTEM_KIND_LEN) return (void)recStopPattern(META_E_INVLD_TYPE);
      std::memcpy(profile_->system_kind, a.value, a.vlen);
      profile_->system_kind[a.vlen] = '\0';
      return;
    case MPF_A_TYPE:
      if (current_ == MPF_E_METADATA) {
        if (auto* md = static_cast<_MpfMetadata*>(record_)) {
          std::memcpy(md->type, a.value, a.vlen);
          md->type[a.vlen] = '\0';
        }
      } else if (hasSlots) {
        mpfSetFileType(s.type, s.type_str, mpfFileTypeScanMeta(a.value, a.vlen));
      }
      return;
    case MPF_A_TITLE:
      // The cast holds because serves lets title and status through only for a Material.
      if (auto* m = static_cast<_MpfMaterial*>(record_)) copyText(&m->title, a);
      return;
    case MPF_A_STATUS:
      if (auto* m = static_cast<_MpfMaterial*>(record_)) m->status = mpfMStatusScan(a.value, a.vlen);
      return;
    default:
      break;
  }
  if (current_ == MPF_E_ATTACHED) return storeAttached(attr, a, hex);
  if (!hasSlots) return;
  switch (attr) {
    case MPF_A_MEDIAID:
      // copyText allocates and terminates the 32 characters; the upper-cased digits are then laid
      // over them, so ids are stored in one case.
      if (copyText(s.media_id, a)) std::memcpy(*s.media_id, hex, 32);
      return;
    case MPF_A_MEDIAKIND:
      *s.media_kind = mpfMediaKindScan(a.value, a.vlen);
      return;
    case MPF_A_MEDIANAME:
      copyText(s.media_name, a);
      return;
    case MPF_A_URI:
      copyText(s.uri, a);
      return;
    case MPF_A_ASPECTRATIO:
      *s.aspect_ratio = metaAspectRatioScan(a.value, a.vlen);
      return;
    case MPF_A_UMID:
      // The 64 checked digits become 32 bytes.
      meta_strtoubx(hex, 32, s.umid);
      return;
    case MPF_A_VIDEOTYPE:
      return storeList(a, s.video_type, MPF_MAX_VIDEO_TYPE, metaVideoCodecListScan, false);
    case MPF_A_AUDIOTYPE:
      return storeList(a, s.audio_type, MPF_MAX_AUDIO_TYPE, metaAudioCodecListScan, false);
    case MPF_A_FPS:
      // A bad fps list makes the Material invalid, whereas bad codec lists are only noted.
      return storeList(a, s.fps, MPF_MAX_FPS, metaFpsListScan, true);
    default:
      return storeNumber(attr, a, s);
  }
}

void MediaprofileBuilder::storeAttached(int32_t attr, const Attr& a, const char* hex) {
  _MpfAttached* at = profile_->attached;
  if (!at) return;
  if (attr == MPF_A_MEDIAID) {
    // The id has a fixed array in this record, so 32 digits and the terminator are copied and
    // nothing is allocated.
    std::memcpy(at->media_id, hex, 33);
  } else if (attr == MPF_A_MEDIAKIND) {
    at->media_kind = mpfMediaKindScan(a.value, a.vlen);
  } else if (attr == MPF_A_MEDIANAME) {
    copyText(&at->media_name, a);
  }
}

void MediaprofileBuilder::storeList(const Attr& a, int32_t* field, int32_t size, int32_t (*scan)(const char*, int32_t*),
                                    bool materialInvalid) {
  // Room for every known value: a longer list is refused, never written past the field.
  int32_t values[80] = {};
  const int32_t n = scan(a.value, values);
  // Cleared before the count is checked, so a refused list leaves only zeros. A list of two values
  // fills the first two places and leaves zeros behind them.
  std::memset(field, 0, sizeof(int32_t) * static_cast<size_t>(size));
  if (n < 1 || n > size) return badValue(materialInvalid);
  std::memcpy(field, values, sizeof(int32_t) * static_cast<size_t>(n));
}

void MediaprofileBuilder::storeNumber(int32_t attr, const Attr& a, const MpfMediaSlots& s) {
  int32_t n = 0;
  const bool ok = mpfNumber(a.value, a.vlen, &n);
  switch (attr) {
    case MPF_A_DUR:
      *s.dur = ok ? n : 0;
      if (s.dur_set) *s.dur_set = META_BOOL_TRUE;
      if (!ok) badValue(true);
      return;
    case MPF_A_CH:
    // -1 marks a bad channel number, since 0 is a value that mpfNumber accepts. The Material stays
    // valid, unlike after a bad dur.
    case MPF_A_VIDEOCH:
      *(attr == MPF_A_CH ? s.ch : s.video_ch) = ok ? n : -1;
      break;
    case MPF_A_OFFSET:
      *s.offset = ok ? n : 0;
      break;
    default:
      return;
  }
  if (!ok) badValue(false);
}

void MediaprofileBuilder::endElement(XMLString*) {
  if (stop_) return;
  // Catches a document whose outermost element closes before scanMediaProfile has run.
  if (depth_ == 0 && !profileStarted_) {
    OutputDebugMessageLib(kMpfBuilderUnit, "endElement", __LINE__, "No MediaProfile at root");
    recStopPattern(META_E_INVLD_ELM_N);
    return;
  }
  Frame* frame = top();
  if (!frame) return;
  const _MpfStructElements& row = table_[frame->kind];
  if (row.mandatoryChild != 0) {
    // Properties without a System fails here, for example. The count then goes back to 0, so the
    // next element of the same kind must bring its own child.
    if (count_[row.mandatoryChild] == 0) {
      OutputDebugMessageLib(kMpfBuilderUnit, "endElement", __LINE__, "META_E_INVLD_ELM_N  %s is not appeared.",
                            table_[row.mandatoryChild].name);
      recStopPattern(META_E_INVLD_ELM_N);
      return;
    }
    count_[row.mandatoryChild] = 0;
  }
  // Closing a Material restarts the counts of Component, Proxy and RelevantInfo, so their limits
  // hold for each Material separately.
  for (int32_t child : row.optionalChildren) {
    if (child != 0) count_[child] = 0;
  }
  // The verdict is final only now, after all parts have been read. A Material refused by the limit
  // has no record to mark.
  if (frame->kind == MPF_E_MATERIAL && frame->target) {
    static_cast<_MpfMaterial*>(frame->target)->valid = materialStatus_;
  }
  closeElement();
  pop();
}

void MediaprofileBuilder::characters(XMLString* text, unsigned) {
  // White space between elements is normal. Other text is noted but does not stop the read, as the
  // values are taken from attributes alone.
  if (stop_ || textIsWhite(text)) return;
  setErrorInfo(META_E_EXST_UKNWN_CD);
}

void MediaprofileBuilder::endDocument() {
  // A last check for a document that ended without any MediaProfile; after a stop the earlier
  // error stands.
  if (!stop_ && !profileStarted_) recStopPattern(META_E_INVLD_ELM_N);
}

extern "C" _MetaResult mpfParseMediaProfile(const char* text, int32_t length, _MpfMediaProfile** out,
                                            _XmlParserHandler* handle, _MpfErrInfo* err) {
  // Checked before err is cleared and before anything is allocated, so on META_INVALIDARG neither
  // *out nor *err has been touched.
  if (!text || !out || !handle || !err) return META_INVALIDARG;
  std::memset(err, 0, sizeof *err);
  // The three functions supply what is specific to this model: how to allocate it, how to free it,
  // and how to bind it to the builder along with the error record.
  return discParseRun<MediaprofileBuilder>(
      "ParseMediaProfile xmlEntryWorkBuf error", text, length, out, handle,
      [](_MpfMediaProfile** o) { return mpfAllocateMediaProfile(o) == META_OK; },
      [](_MpfMediaProfile* p) { mpfFreeMediaProfile(p); },
      [err](MediaprofileBuilder& b, _MpfMediaProfile* p, Locator** locator) { b.SetData(p, err, locator); });
}
