// PlanningMetaBuilder and pmParsePlanMeta: the planning metadata document into a _PmPlanMeta.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/meta_time.h>
#include <metalib/xml_memutils.h>
#include <metalib/xmllib_debuglog.h>

#include <cstring>

#include "disc/pm.h"
#include "disc_builder.h"
#include "disc_parse_run.h"

// Turns planning metadata XML into a _PmPlanMeta through parser callbacks. SetData must connect
// the model and error record before the callbacks run. startElement finds the child by name and
// open parent in kPmChildren, startExpected allocates its object, a scan method fills it from the
// attributes, and the object is pushed as the target for text and children. characters adds text
// to that target, and endElement resets per-parent counts and pops. Unless stop_ is set, a refused
// element is pushed too, with a null target or as PM_SKIPPED, which keeps the stack in step with
// the tags.
class PlanningMetaBuilder : public DiscBuilder {
 public:
  // The values index count_, so PM_KIND_COUNT must stay last. PM_ROOT goes to the base constructor
  // and is the kind startElement finds as parent of the document element.
  enum _PmElementName : int32_t {
    PM_SKIPPED = 0, PM_PLANNINGMETA, PM_PROPERTIES, PM_TITLE, PM_PMETA, PM_DESC, PM_REFERENCE, PM_RELATEDTO,
    PM_MATERIALGRP, PM_MATERIAL, PM_MMETA, PM_ROOT, PM_KIND_COUNT
  };

  PlanningMetaBuilder() : DiscBuilder(META_XML_PLANNINGMETA, PM_ROOT) {}

  // Borrows the model and the error record, so both must outlive the parse; connect receives
  // pointers into err, not copies.
  void SetData(_PmPlanMeta* model, _PmErrInfo* err, Locator** locator) {
    model_ = model;
    connect({reinterpret_cast<int32_t*>(&err->line), reinterpret_cast<int32_t*>(&err->err_no)}, locator);
  }
  void startElement(XMLString* name, AttributeList& attributes) override;
  void endElement(XMLString*) override;
  void characters(XMLString* text, unsigned) override;
  int32_t result(bool* freeModel) const override {
    const int32_t e = recorded();
    int32_t r = discParseResult(e, stop_, mode_ == 2, freeModel);
    // In an upper-version document (mode_ 2), a warning becomes META_UPPER_VER when the recorded
    // code is that of a surplus element or 34, which appendText sets for over-long text.
    if (r == META_WARNING && mode_ == 2 && (e == META_E_INVLD_ELM_N || e == 34)) r = META_UPPER_VER;
    return r;
  }

 protected:
  void recNamespace(int32_t code) override { setErrorInfo(code); }

 private:
  // Walks the attributes: declarations (and, with skipX, every name beginning with x) passed over;
  // one the visitor does not know records unknown. False when the visitor refused the element.
  template <class F>
  bool walk(AttributeList& attrs, bool skipX, F visit) {
    const unsigned count = attrs.getLength();
    for (unsigned i = 0; i < count && !stop_; ++i) {
      Attr a{};
      if (!attrAt(attrs, i, &a)) return false;
      // skipX passes over names such as xml:lang; scanPropTitle turns it off because it reads that
      // attribute itself.
      if (isDeclaration(a) || (skipX && a.qname[0] == 'x')) continue;
      // The visitor returns 1 for a taken attribute, 0 for an unknown one and a negative value to
      // refuse the element.
      const int r = visit(static_cast<const Attr&>(a));
      if (r < 0) return false;
      if (r == 0) setErrorInfo(META_E_EXST_UKNWN_ATTR);
    }
    return !stop_;
  }
  bool is(const Attr& a, const char* name) const { return a.ns == META_NS_PLANNINGMETA && nameIs(a.local, a.llen, name); }
  char* dup(const Attr& a);
  bool dupInto(char** slot, const Attr& a) { return (*slot = dup(a)) != nullptr; }
  // Yields -1 so a visitor can record and refuse in one return; outside a visitor the comma form
  // discards it for false.
  int refuse(int32_t code) {
    setErrorInfo(code);
    return -1;
  }
  static bool ascii(const Attr& a, unsigned limit) {
    return a.vlen <= limit && metaChkAscii(a.value, static_cast<int32_t>(a.vlen)) == 0;
  }
  static bool date(const Attr& a) {
    char d[26];
    return a.vlen <= 25 && metaSetDatetime(d, a.value, a.vlen) == 0;
  }

  bool scanPlanningMeta(AttributeList& attrs);
  bool scanProperties(_PmProperties* p, AttributeList& attrs);
  bool scanPropTitle(_PmTitle* t, AttributeList& attrs);
  bool scanMeta(_PmMeta* m, AttributeList& attrs);
  bool scanDesc(_PmDesc* d, AttributeList& attrs);
  bool scanRelTo(_PmRelatedTo* r, AttributeList& attrs);
  bool scanMaterial(_PmMaterial* m, AttributeList& attrs);
  void scanNoAttrElem(AttributeList& attrs);
  void* startExpected(int32_t kind, void* parentTarget, int32_t ns, AttributeList& attrs, bool* pushOwn);
  void appendText(char** text, XMLString* chunk, unsigned limit);
  static void outOfLimit(const char* limit, int32_t count, int32_t max) {
    OutputDebugMessageLib("pm_builder", "PlanningMetaBuilder", __LINE__, "out of limit : %d > %s %d", count, limit, max);
  }

  _PmPlanMeta* model_ = nullptr;
  // Elements pushed per kind, refused ones included. Title, Meta and Description counts restart
  // with their parent, so their limits hold per parent; the others run through the whole document.
  int32_t count_[PM_KIND_COUNT] = {};
  unsigned textLength_ = 0;
  // Set once a text went over its limit, so later chunks of the same element are ignored.
  bool textDropped_ = false;
};

namespace {

struct PmChild {
  const char* name;
  int32_t parent;
  int32_t kind;
  int32_t max;
};

// Meta occurs twice, so a row is found by parent and name together. The kinds are unique, which
// lets startExpected find max by kind alone.
constexpr PmChild kPmChildren[] = {
    {"Properties", PlanningMetaBuilder::PM_PLANNINGMETA, PlanningMetaBuilder::PM_PROPERTIES, PM_MAXNUM_PROPERTIES},
    {"Reference", PlanningMetaBuilder::PM_PLANNINGMETA, PlanningMetaBuilder::PM_REFERENCE, 1},
    {"MaterialGroup", PlanningMetaBuilder::PM_PLANNINGMETA, PlanningMetaBuilder::PM_MATERIALGRP, 1},
    {"Title", PlanningMetaBuilder::PM_PROPERTIES, PlanningMetaBuilder::PM_TITLE, PM_MAXNUM_PTITLE},
    {"Meta", PlanningMetaBuilder::PM_PROPERTIES, PlanningMetaBuilder::PM_PMETA, PM_MAXNUM_PMETA},
    {"Description", PlanningMetaBuilder::PM_PROPERTIES, PlanningMetaBuilder::PM_DESC, PM_MAXNUM_PDESC},
    {"RelatedTo", PlanningMetaBuilder::PM_REFERENCE, PlanningMetaBuilder::PM_RELATEDTO, PM_MAXNUM_RELATEDTO},
    {"Material", PlanningMetaBuilder::PM_MATERIALGRP, PlanningMetaBuilder::PM_MATERIAL, PM_MAXNUM_MATERIAL},
    {"Meta", PlanningMetaBuilder::PM_MATERIAL, PlanningMetaBuilder::PM_MMETA, 1},
};

// Tells a known name in the wrong place from a foreign one. The length must match too, so a prefix
// such as Mat is not taken for Material.
bool pmVocabulary(const char* local, unsigned llen) {
  static const char* const kNames[] = {"Meta",      "root",       "Title",       "Material",      "Reference",
                                       "RelatedTo", "Properties", "Description", "MaterialGroup", "PlanningMetadata"};
  for (const char* n : kNames) {
    if (std::strlen(n) == llen && std::memcmp(local, n, llen) == 0) return true;
  }
  return false;
}

}  // namespace

// The copy belongs to the slot that receives it and comes from xmlMemAlloc, so it has to be
// released with xmlMemFree.
char* PlanningMetaBuilder::dup(const Attr& a) {
  auto* text = static_cast<char*>(xmlMemAlloc(a.vlen + 1));
  if (!text) {
    outOfMemory();
    return nullptr;
  }
  std::memcpy(text, a.value, a.vlen);
  text[a.vlen] = '\0';
  return text;
}

// Doesn't use walk, since walk passes over the declarations and the root must declare the planning
// namespace among them.
bool PlanningMetaBuilder::scanPlanningMeta(AttributeList& attrs) {
  bool declared = false, assign = false, last = false, version = false;
  const unsigned count = attrs.getLength();
  for (unsigned i = 0; i < count && !stop_; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, &a)) return false;
    if (isDeclaration(a)) {
      int v = 0;
      if (metaScanNameSpaceString(META_XML_PLANNINGMETA, a.value, a.vlen, &v) == META_NS_PLANNINGMETA) declared = true;
    } else if (is(a, "assignId") || is(a, "mediaIdRef")) {
      if (!ascii(a, 128)) return recStopPattern(META_E_INVLD_TYPE);
      if (is(a, "assignId")) {
        assign = true;
        std::memcpy(model_->assignId, a.value, a.vlen);
        model_->assignId[a.vlen] = '\0';
      } else {
        if (model_->mediaIdRef) xmlMemFree(model_->mediaIdRef);
        if (!dupInto(&model_->mediaIdRef, a)) return false;
      }
    } else if (is(a, "creationDate") || is(a, "lastUpdate")) {
      if (!date(a)) return recStopPattern(META_E_INVLD_TYPE);
      char* field = model_->lastUpdate;
      if (is(a, "creationDate")) {
        // creationDate is optional and gets its storage on demand, so the field pointer is taken
        // after the allocation. lastUpdate is required and needs no allocation here.
        if (pmAllocCreationDate(model_) != META_OK) return outOfMemory(), false;
        field = model_->creationDate;
      } else {
        last = true;
      }
      std::memcpy(field, a.value, a.vlen);
      field[a.vlen] = '\0';
    } else if (is(a, "version")) {
      const char* v = a.value;
      // Accepts exactly digit, dot, digit, digit. 1.10 gives 1 * 100 + 1 * 10 + 0 = 110, and mode_
      // follows from that number; attributes later in the list are judged by the new mode_.
      if (a.vlen != 4 || v[0] < '0' || v[0] > '9' || v[1] != '.' || v[2] < '0' || v[2] > '9' || v[3] < '0' ||
          v[3] > '9') {
        return recStopPattern(META_E_INVLD_TYPE);
      }
      version = true;
      version_ = (v[0] - '0') * 100 + (v[2] - '0') * 10 + (v[3] - '0');
      mode_ = metaIsUpperVer(META_XML_PLANNINGMETA, version_);
    } else if (is(a, "load")) {
      model_->load = metaBoolScan(a.value, a.vlen);
      if (model_->load != 1 && model_->load != 2) {
        // A value other than 1 or 2 is stored as 0: tolerated in mode_ 2, otherwise the scan
        // fails.
        model_->load = 0;
        if (mode_ == 2) {
          setErrorInfo(META_E_UPPER_VER);
        } else {
          return recStopPattern(META_E_INVLD_TYPE);
        }
      }
    } else {
      setErrorInfo(mode_ == 2 ? META_E_UPPER_VER : META_E_EXST_UKNWN_ATTR);
    }
  }
  if (stop_) return false;
  if (!declared) return recStopPattern(META_E_NEXST_F_NS);
  // assignId, lastUpdate and version are required; mediaIdRef, creationDate and load may be
  // absent.
  if (!assign || !last || !version) return recStopPattern(META_E_NEXST_F_ATTR);
  return true;
}

// On false, p may already hold some copied strings; startExpected then removes the entry it
// allocated.
bool PlanningMetaBuilder::scanProperties(_PmProperties* p, AttributeList& attrs) {
  bool id = false, update = false, by = false;
  const bool ok = walk(attrs, false, [&](const Attr& a) -> int {
    if (is(a, "propertyId")) {
      if (!ascii(a, 32)) return refuse(META_E_INVLD_TYPE);
      id = true;
      if (!dupInto(&p->propertyId, a)) return -1;
      p->propertyIdType = nameIs(a.value, a.vlen, "assignment") ? 1 : nameIs(a.value, a.vlen, "memo") ? 2 : 0;
    } else if (is(a, "update")) {
      if (!date(a)) return refuse(META_E_INVLD_TYPE);
      update = true;
      if (!dupInto(&p->update, a)) return -1;
    } else if (is(a, "modifiedBy")) {
      // Checked for length alone, unlike propertyId, so non-ASCII names pass.
      if (a.vlen > 32) return refuse(META_E_INVLD_TYPE);
      by = true;
      if (!dupInto(&p->modifiedBy, a)) return -1;
    } else if (is(a, "class")) {
      p->classType = nameIs(a.value, a.vlen, "modified") ? 2 : 1;
      // An unknown class counts as original: type 1 stays, 33 is recorded and the element is not
      // refused for it.
      if (!nameIs(a.value, a.vlen, "modified") && !nameIs(a.value, a.vlen, "original")) setErrorInfo(33);
    } else {
      return 0;
    }
    return 1;
  });
  if (!ok) return false;
  if (!id || !update || !by) return refuse(META_E_NEXST_F_ATTR), false;
  return true;
}

bool PlanningMetaBuilder::scanPropTitle(_PmTitle* t, AttributeList& attrs) {
  return walk(attrs, false, [&](const Attr& a) -> int {
    // Matched by full name because xml:lang is outside the planning namespace that is() demands.
    if (a.qlen == 8 && std::memcmp(a.qname, "xml:lang", 8) == 0) {
      if (a.vlen > 17) return refuse(META_E_EQUIP_LMT_DATA);
      std::memcpy(t->lang, a.value, a.vlen);
      t->lang[a.vlen] = '\0';
      return 1;
    }
    if (!is(a, "usAscii")) return 0;
    if (!ascii(a, 128)) return refuse(META_E_INVLD_TYPE);
    return dupInto(&t->usAscii, a) ? 1 : -1;
  });
}

bool PlanningMetaBuilder::scanMeta(_PmMeta* m, AttributeList& attrs) {
  bool name = false, content = false;
  const bool ok = walk(attrs, true, [&](const Attr& a) -> int {
    const bool isName = is(a, "name");
    if (!isName && !is(a, "content")) return 0;
    const unsigned limit = isName ? 64 : 128;
    if (a.vlen > limit) return refuse(META_E_INVLD_TYPE);
    char* field = isName ? m->name : m->content;
    std::memcpy(field, a.value, a.vlen);
    field[a.vlen] = '\0';
    (isName ? name : content) = true;
    return 1;
  });
  if (!ok) return false;
  if (!name || !content) return refuse(META_E_NEXST_F_ATTR), false;
  return true;
}

bool PlanningMetaBuilder::scanDesc(_PmDesc* d, AttributeList& attrs) {
  return walk(attrs, true, [&](const Attr& a) -> int {
    if (!is(a, "type")) return 0;
    if (!ascii(a, 32)) return refuse(META_E_INVLD_TYPE);
    std::memcpy(d->type, a.value, a.vlen);
    d->type[a.vlen] = '\0';
    return 1;
  });
}

bool PlanningMetaBuilder::scanRelTo(_PmRelatedTo* r, AttributeList& attrs) {
  bool uri = false;
  const bool ok = walk(attrs, true, [&](const Attr& a) -> int {
    if (is(a, "type")) {
      if (!ascii(a, 32)) return refuse(META_E_INVLD_TYPE);
      std::memcpy(r->type, a.value, a.vlen);
      r->type[a.vlen] = '\0';
      return 1;
    }
    if (is(a, "title")) return a.vlen > 128 ? refuse(META_E_INVLD_TYPE) : dupInto(&r->title, a) ? 1 : -1;
    // Stays text of exactly 64 characters; scanMaterial converts its umidRef to 32 bytes.
    if (is(a, "umidRef")) return a.vlen != 64 ? refuse(META_E_INVLD_TYPE) : dupInto(&r->umidRef, a) ? 1 : -1;
    if (!is(a, "uri")) return 0;
    if (a.vlen > 256) return refuse(META_E_EQUIP_LMT_DATA);
    uri = true;
    return dupInto(&r->uri, a) ? 1 : -1;
  });
  if (!ok) return false;
  if (!uri) return refuse(META_E_NEXST_F_ATTR), false;
  return true;
}

// Errors here go through recStopPattern, not refuse as in the other child scans, apart from
// unknown attributes, which walk records.
bool PlanningMetaBuilder::scanMaterial(_PmMaterial* m, AttributeList& attrs) {
  bool umid = false;
  const bool ok = walk(attrs, true, [&](const Attr& a) -> int {
    if (is(a, "umidRef")) {
      // Two characters make one byte: 64 characters fill the 32 bytes of umid.
      if (a.vlen != 64 || meta_strtoubx(a.value, 32, m->umid) != 0) return recStopPattern(META_E_INVLD_TYPE), -1;
      umid = true;
      return 1;
    }
    if (!is(a, "type")) return 0;
    // META_FAIL marks a value that is neither clip nor edit. Without the attribute, type stays as
    // allocated.
    m->type = nameIs(a.value, a.vlen, "clip") ? 1 : nameIs(a.value, a.vlen, "edit") ? 2 : META_FAIL;
    if (m->type == META_FAIL) return recStopPattern(META_E_INVLD_TYPE), -1;
    return 1;
  });
  if (!ok) return false;
  if (!umid) return recStopPattern(META_E_NEXST_F_ATTR);
  return true;
}

// For elements that take no attributes: those not starting with xmlns are recorded as errors, but
// the caller still accepts the element.
void PlanningMetaBuilder::scanNoAttrElem(AttributeList& attrs) {
  const unsigned count = attrs.getLength();
  for (unsigned i = 0; i < count; ++i) {
    XMLString* name = attrs.getName(i);
    if (!name) break;
    const auto* q = reinterpret_cast<const char*>(name->GetBufferPointer());
    if (name->GetLength() >= 5 && std::memcmp(q, "xmlns", 5) == 0) continue;
    _MetaNmSpcType type = META_NS_NONE;
    unsigned llen = 0;
    setErrorInfo(metaGetAttStrExceptPrefix(q, name->GetLength(), &type, &llen, elemNs_, &pfx_) ? 6 : 255);
  }
}

// Returns the target to push for the element. Null means it isn't stored, though startElement
// still pushes it unless stop_ is set, so its children find no parent object.
void* PlanningMetaBuilder::startExpected(int32_t kind, void* parentTarget, int32_t ns, AttributeList& attrs,
                                         bool* pushOwn) {
  *pushOwn = true;
  const bool needsProps = kind == PM_TITLE || kind == PM_PMETA || kind == PM_DESC;
  int32_t max = 0;
  for (const PmChild& c : kPmChildren) {
    if (c.kind == kind) max = c.max;
  }
  // count_ holds the elements before this one. With max 1, the first Reference sees 0 and passes;
  // the second sees 1, gets a null target and is still counted, so its children meet count 2 in
  // startElement and are skipped.
  if (count_[kind] >= max) {
    setErrorInfo(kind == PM_TITLE || kind == PM_REFERENCE || kind == PM_MATERIALGRP ? META_E_INVLD_ELM_N
                                                                                    : META_E_EQUIP_LMT_DATA);
    return nullptr;
  }
  // Returns before the namespace checks, so a Meta under a refused Properties adds no namespace
  // error; Title, Description and a material's Meta are checked first.
  if (kind == PM_PMETA && !parentTarget) return nullptr;
  if (ns == META_NS_NONE) {
    setErrorInfo(META_E_EQUIP_LMT_DATA);
    // These two are containers with no object of their own, so a wrong namespace is recorded but
    // their children are still read.
    if (kind == PM_REFERENCE || kind == PM_MATERIALGRP) return model_;
    return nullptr;
  }
  if (ns != META_NS_PLANNINGMETA) {
    setErrorInfo(META_E_EXST_UKNWN_ELM);
    if (kind == PM_REFERENCE || kind == PM_MATERIALGRP) return model_;
    return nullptr;
  }
  if ((needsProps || kind == PM_MMETA) && !parentTarget) return nullptr;
  auto* props = static_cast<_PmProperties*>(parentTarget);
  auto* material = static_cast<_PmMaterial*>(parentTarget);
  switch (kind) {
    case PM_REFERENCE:
    case PM_MATERIALGRP:
      if (attrs.getLength() > 0) scanNoAttrElem(attrs);
      return model_;
    case PM_PROPERTIES: {
      _PmProperties* p = nullptr;
      // The list size is the index just past the end, so the new entry is appended, and the same
      // index removes it if the scan fails. The other lists follow this pattern.
      const int32_t at = metaLLGetSize(&model_->propertiesList);
      if (pmAllocProperties(&model_->propertiesList, at, &p) != META_OK) return outOfMemory(), nullptr;
      p->classType = 1;
      if (scanProperties(p, attrs)) return p;
      pmFreeProperties(&model_->propertiesList, at);
      return nullptr;
    }
    case PM_TITLE:
      if (pmAllocTitle(props) != META_OK) return outOfMemory(), nullptr;
      if (scanPropTitle(props->title, attrs)) return props->title;
      pmFreeTitle(props);
      return nullptr;
    case PM_PMETA:
    case PM_MMETA: {
      _MetaLinkedList* list = kind == PM_PMETA ? &props->metaList : &material->metaList;
      const int32_t at = metaLLGetSize(list);
      _PmMeta* m = nullptr;
      const _MetaResult r = kind == PM_PMETA ? pmAllocPropMeta(props, at, &m) : pmAllocMaterialMeta(material, at, &m);
      if (r != META_OK) return outOfMemory(), nullptr;
      if (scanMeta(m, attrs)) return m;
      metaLLDltObj(list, at, pmDelObjMeta);
      return nullptr;
    }
    case PM_DESC: {
      const int32_t at = metaLLGetSize(&props->descList);
      _PmDesc* d = nullptr;
      if (pmAllocDesc(props, at, &d) != META_OK) return outOfMemory(), nullptr;
      if (scanDesc(d, attrs)) return d;
      pmFreeDesc(props, at);
      return nullptr;
    }
    case PM_RELATEDTO: {
      const int32_t at = metaLLGetSize(&model_->relatedToList);
      _PmRelatedTo* r = nullptr;
      if (pmAllocRelatedTo(&model_->relatedToList, at, &r) != META_OK) return outOfMemory(), nullptr;
      if (scanRelTo(r, attrs)) return r;
      pmFreeRelatedTo(&model_->relatedToList, at);
      return nullptr;
    }
    case PM_MATERIAL: {
      const int32_t at = metaLLGetSize(&model_->materialList);
      _PmMaterial* m = nullptr;
      if (pmAllocMaterial(&model_->materialList, at, &m) != META_OK) return outOfMemory(), nullptr;
      if (scanMaterial(m, attrs)) return m;
      pmFreeMaterial(&model_->materialList, at);
      return nullptr;
    }
    default:
      return nullptr;
  }
}

void PlanningMetaBuilder::startElement(XMLString* name, AttributeList& attributes) {
  Started st{};
  if (!beginElement(name, attributes, &st)) return;
  const int32_t parent = top()->kind;
  void* const parentTarget = top()->target;
  if (parent == PM_ROOT) {
    if (st.ns != META_NS_PLANNINGMETA) return (void)recStopPattern(META_E_NEXST_F_NS);
    if (!nameIs(st.local, st.llen, "PlanningMetadata")) return (void)recStopPattern(META_E_INVLD_ROOT);
    if (!scanPlanningMeta(attributes)) return;
    if (push(PM_PLANNINGMETA, model_)) ++count_[PM_PLANNINGMETA];
    return;
  }
  int32_t kind = PM_SKIPPED;
  void* target = nullptr;
  bool overLimit = false;
  // Here count_ includes the open parent, so a count above the limit means that this parent is
  // itself surplus and its children are skipped.
  if (parent == PM_PROPERTIES && count_[PM_PROPERTIES] > PM_MAXNUM_PROPERTIES) {
    outOfLimit("PM_MAXNUM_PROPERTIES", count_[PM_PROPERTIES], PM_MAXNUM_PROPERTIES);
    setErrorInfo(META_E_EQUIP_LMT_DATA);
    overLimit = true;
  } else if (parent == PM_REFERENCE && count_[PM_REFERENCE] > 1) {
    outOfLimit("PM_MAXNUM_REFERENCE", count_[PM_REFERENCE], 1);
    setErrorInfo(mode_ == 2 ? META_E_UPPER_VER : META_E_INVLD_ELM_N);
    overLimit = true;
  } else if (parent == PM_MATERIALGRP && count_[PM_MATERIALGRP] > 1) {
    outOfLimit("PM_MAXNUM_MATERIALGRP", count_[PM_MATERIALGRP], 1);
    setErrorInfo(mode_ == 2 ? META_E_UPPER_VER : META_E_INVLD_ELM_N);
    overLimit = true;
  } else if (parent == PM_MATERIAL && count_[PM_MATERIAL] > PM_MAXNUM_MATERIAL) {
    outOfLimit("PM_MAXNUM_MATERIAL", count_[PM_MATERIAL], PM_MAXNUM_MATERIAL);
    setErrorInfo(META_E_EQUIP_LMT_DATA);
    overLimit = true;
  }
  if (!overLimit) {
    for (const PmChild& c : kPmChildren) {
      // The namespace isn't compared here; startExpected judges it, so the right name in a wrong
      // namespace gets its own error handling.
      if (c.parent == parent && nameIs(st.local, st.llen, c.name)) kind = c.kind;
    }
    if (kind != PM_SKIPPED) {
      bool pushOwn = true;
      target = startExpected(kind, parentTarget, st.ns, attributes, &pushOwn);
      if (stop_) return;
      if (kind == PM_TITLE || kind == PM_DESC) {
        // Cleared per element, since text may arrive in chunks. A child inside Title or
        // Description is PM_SKIPPED and doesn't touch them, so text after it is still appended.
        textLength_ = 0;
        textDropped_ = false;
      }
    } else {
      setErrorInfo(st.ns == META_NS_NONE ? META_E_EQUIP_LMT_DATA : META_E_EXST_UKNWN_ELM);
    }
  }
  // Also reached under a surplus parent. A known name in the wrong place gives 2.
  if (kind == PM_SKIPPED) setErrorInfo(pmVocabulary(st.local, st.llen) ? 2 : META_E_EXST_UKNWN_ELM);
  // Refused elements are pushed too, so that endElement pops the matching entry.
  if (stop_ || !push(kind, target)) return;
  ++count_[kind];
}

void PlanningMetaBuilder::appendText(char** text, XMLString* chunk, unsigned limit) {
  if (textDropped_) return;
  const unsigned n = chunk->GetLength();
  // Too long drops the whole text rather than cutting it: with limit 128, chunks of 100 and 30
  // make 130, so the first 100 are freed as well. Exactly 128 fits.
  if (textLength_ + n > limit) {
    setErrorInfo(34);
    if (*text) xmlMemFree(*text);
    *text = nullptr;
    textDropped_ = true;
    return;
  }
  auto* joined = static_cast<char*>(xmlMemAlloc(textLength_ + n + 1));
  // The old text stays in place on failure; it is freed further down, after its bytes were copied.
  if (!joined) return outOfMemory();
  if (*text) std::memcpy(joined, *text, textLength_);
  std::memcpy(joined + textLength_, chunk->GetBufferPointer(), n);
  joined[textLength_ + n] = '\0';
  if (*text) xmlMemFree(*text);
  *text = joined;
  textLength_ += n;
}

void PlanningMetaBuilder::characters(XMLString* text, unsigned) {
  if (stop_ || !top() || !text || top()->kind == PM_SKIPPED) return;
  const int32_t kind = top()->kind;
  if (kind == PM_TITLE || kind == PM_DESC) {
    if (kind == PM_TITLE && count_[PM_TITLE] > PM_MAXNUM_PTITLE) {
      outOfLimit("PM_MAXNUM_PTITLE", count_[PM_TITLE], PM_MAXNUM_PTITLE);
      return setErrorInfo(mode_ == 2 ? META_E_UPPER_VER : META_E_INVLD_ELM_N);
    }
    if (kind == PM_DESC && count_[PM_DESC] > PM_MAXNUM_PDESC) {
      outOfLimit("PM_MAXNUM_PDESC", count_[PM_DESC], PM_MAXNUM_PDESC);
      return setErrorInfo(META_E_EQUIP_LMT_DATA);
    }
    // A refused Title or Description has no object, so its text is ignored without an error.
    if (!top()->target) return;
    if (kind == PM_TITLE) return appendText(&static_cast<_PmTitle*>(top()->target)->text, text, 128);
    return appendText(&static_cast<_PmDesc*>(top()->target)->text, text, 2048);
  }
  // The other known elements may hold white space between their children but no text; anything
  // else is recorded.
  if (!textIsWhite(text)) setErrorInfo(mode_ == 2 ? META_E_UPPER_VER : META_E_EXST_UKNWN_CD);
}

void PlanningMetaBuilder::endElement(XMLString*) {
  if (!closeElement()) return;
  const int32_t kind = top()->kind;
  // Restarts the per-parent limits, so the next Properties may again hold its full number of
  // titles, metas and descriptions.
  if (kind == PM_PROPERTIES) count_[PM_TITLE] = count_[PM_PMETA] = count_[PM_DESC] = 0;
  if (kind == PM_MATERIAL) count_[PM_MMETA] = 0;
  pop();
}

extern "C" _MetaResult pmParsePlanMeta(const char* buf, int len, _PmPlanMeta** model, _XmlParserHandler* handler,
                                       _PmErrInfo* errInfo) {
  if (!buf || !model || !handler || !errInfo) return META_INVALIDARG;
  std::memset(errInfo, 0, sizeof *errInfo);
  // The three lambdas give the shared run its allocation, its release and the SetData call that
  // binds the builder to the model and errInfo.
  return discParseRun<PlanningMetaBuilder>(
      "ParsePlanMeta xmlEntryWorkBuf error", buf, len, model, handler,
      [](_PmPlanMeta** o) { return pmAllocPlanMeta(o) == META_OK; }, [](_PmPlanMeta* m) { pmFreePlanMeta(m); },
      [errInfo](PlanningMetaBuilder& b, _PmPlanMeta* m, Locator** locator) { b.SetData(m, errInfo, locator); });
}
