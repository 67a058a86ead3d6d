// Writer of the planning metadata document.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>
#include <metaxml/meta_namespace.h>

#include <climits>
#include <cstring>

#include "disc/pm.h"
#include "nrt_srlz_util.h"

namespace {

// Turns the planning metadata model into XML text in one pass: root attributes, Properties, one
// Reference group, then the optional MaterialGroup. The helpers append to the NrtOut inside
// PmWriter, which carries the position and a stop flag, so errors are not checked per call but
// once at the end. pmSrlzPlanMeta is the checked entry with indentation on; it adds the terminator
// and reports the length.
constexpr const char kPmNamespace[] = META_NS_MAKER_HOST "/pro/metadata/planningmetadata";

struct PmWriter {
  NrtOut out;
  bool indent;
};

// Tabs and line ends depend on the same flag, so without it the elements run together; the line
// break after the XML declaration is written either way.
void pmTabs(PmWriter& w, int n) {
  if (w.indent) nrtOutTabs(w.out, n);
}
void pmLine(PmWriter& w) {
  if (w.indent) nrtOutPut(w.out, "\n", 1);
}
// Null and empty count as the same: pmOptAttr drops the attribute for both, while pmAttr writes it
// with an empty value.
bool pmSet(const char* text) { return text && text[0]; }
void pmAttr(PmWriter& w, const char* name, const char* value) { nrtOutAttrEsc(w.out, name, value ? value : ""); }
void pmOptAttr(PmWriter& w, const char* name, const char* value) {
  if (pmSet(value)) pmAttr(w, name, value);
}
// T must be the record type the list was filled with, as nothing checks it. Callers dereference
// the result, so i must be below the list size.
template <class T>
T* pmAt(_MetaLinkedList* list, int32_t i) {
  return static_cast<T*>(metaLLGet(list, i));
}

// A Meta: the property-set form always writes content; a material Meta writes it too, since the
// reader refuses a Meta without it.
void pmMeta(PmWriter& w, const _PmMeta& m, int tabs) {
  pmTabs(w, tabs);
  nrtOutStr(w.out, "<Meta");
  pmOptAttr(w, "name", m.name);
  pmAttr(w, "content", m.content);
  nrtOutStr(w.out, "/>");
  pmLine(w);
}

void pmProperties(PmWriter& w, _PmProperties& p) {
  pmTabs(w, 1);
  nrtOutStr(w.out, "<Properties");
  pmAttr(w, "propertyId", p.propertyId);
  // Values other than 1 and 2 give no attribute, which also keeps the index inside the three-entry
  // table.
  if (p.classType == 1 || p.classType == 2) pmAttr(w, "class", PmClassType2Str[p.classType]);
  pmAttr(w, "update", p.update);
  pmAttr(w, "modifiedBy", p.modifiedBy);
  nrtOutStr(w.out, ">");
  pmLine(w);
  // A null title writes nothing; a title with no text still gives an empty Title element.
  if (const _PmTitle* t = p.title) {
    pmTabs(w, 2);
    nrtOutStr(w.out, "<Title");
    pmOptAttr(w, "usAscii", t->usAscii);
    pmOptAttr(w, "xml:lang", t->lang);
    nrtOutStr(w.out, ">");
    if (pmSet(t->text)) nrtOutEsc(w.out, t->text);
    nrtOutStr(w.out, "</Title>");
    pmLine(w);
  }
  for (int32_t i = 0; i < metaLLGetSize(&p.metaList); ++i) pmMeta(w, *pmAt<_PmMeta>(&p.metaList, i), 2);
  for (int32_t i = 0; i < metaLLGetSize(&p.descList); ++i) {
    const _PmDesc* d = pmAt<_PmDesc>(&p.descList, i);
    pmTabs(w, 2);
    nrtOutStr(w.out, "<Description");
    pmOptAttr(w, "type", d->type);
    nrtOutStr(w.out, ">");
    if (pmSet(d->text)) nrtOutEsc(w.out, d->text);
    nrtOutStr(w.out, "</Description>");
    pmLine(w);
  }
  pmTabs(w, 1);
  nrtOutStr(w.out, "</Properties>");
  pmLine(w);
}

void pmRelatedTo(PmWriter& w, const _PmRelatedTo& r) {
  pmTabs(w, 2);
  nrtOutStr(w.out, "<RelatedTo");
  pmOptAttr(w, "type", r.type);
  pmOptAttr(w, "title", r.title);
  // Unlike its neighbours, uri is written even when empty.
  pmAttr(w, "uri", r.uri);
  pmOptAttr(w, "umidRef", r.umidRef);
  nrtOutStr(w.out, "/>");
  pmLine(w);
}

void pmMaterial(PmWriter& w, _PmMaterial& m) {
  pmTabs(w, 2);
  nrtOutStr(w.out, "<Material");
  // The umid is a byte array of fixed size, not a string, so its full size is passed.
  nrtOutAttrHex(w.out, "umidRef", m.umid, sizeof m.umid);
  if (m.type == 1 || m.type == 2) pmAttr(w, "type", PmMaterialType2Str[m.type]);
  // Without a Meta the element closes itself; with one, the first is written as its child.
  if (metaLLGetSize(&m.metaList) > 0) {
    nrtOutStr(w.out, ">");
    pmLine(w);
    pmMeta(w, *pmAt<_PmMeta>(&m.metaList, 0), 3);
    pmTabs(w, 2);
    nrtOutStr(w.out, "</Material>");
  } else {
    nrtOutStr(w.out, "/>");
  }
  pmLine(w);
}

}  // namespace

extern "C" int pmPlanningMetaSerialize(_PmPlanMeta* model, char* out, int size, _MetaBool indent,
                                       _MetaBool writeMaterialGroup) {
  if (!model) return -1;
  // Scratch space for escaping, shared by the nrtOut calls below. It must live until the last of
  // them, and there is no return before it is freed.
  char* work = static_cast<char*>(xmlMemAlloc(META_EXT_ENTITY_AREA));
  if (!work) return -1;
  const bool write = out && size >= 1;
  if (write) out[0] = '\0';
  // A null buffer goes through the same code, which is how a caller asks for the length. Only an
  // indent of 2 turns the layout on.
  PmWriter w{{write ? out : nullptr, size, 0, false, work}, indent == 2};
  nrtOutStr(w.out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PlanningMetadata xmlns=\"");
  nrtOutStr(w.out, kPmNamespace);
  nrtOutStr(w.out, "\"");
  // The field may fill its array without a terminator, so a copy is made and its last byte forced
  // to zero. lastUpdate gets the same treatment.
  char assignId[sizeof model->assignId];
  std::memcpy(assignId, model->assignId, sizeof assignId - 1);
  assignId[sizeof assignId - 1] = '\0';
  pmAttr(w, "assignId", assignId);
  pmOptAttr(w, "mediaIdRef", model->mediaIdRef);
  pmOptAttr(w, "creationDate", model->creationDate);
  char lastUpdate[sizeof model->lastUpdate];
  std::memcpy(lastUpdate, model->lastUpdate, sizeof lastUpdate - 1);
  lastUpdate[sizeof lastUpdate - 1] = '\0';
  pmAttr(w, "lastUpdate", lastUpdate);
  nrtOutStr(w.out, " version=\"1.00\">");
  pmLine(w);
  for (int32_t i = 0; i < metaLLGetSize(&model->propertiesList); ++i) {
    pmProperties(w, *pmAt<_PmProperties>(&model->propertiesList, i));
  }
  if (metaLLGetSize(&model->relatedToList) > 0) {
    pmTabs(w, 1);
    nrtOutStr(w.out, "<Reference>");
    pmLine(w);
    for (int32_t i = 0; i < metaLLGetSize(&model->relatedToList); ++i) {
      pmRelatedTo(w, *pmAt<_PmRelatedTo>(&model->relatedToList, i));
    }
    pmTabs(w, 1);
    nrtOutStr(w.out, "</Reference>");
    pmLine(w);
  }
  if (writeMaterialGroup == 2 && metaLLGetSize(&model->materialList) > 0) {
    pmTabs(w, 1);
    nrtOutStr(w.out, "<MaterialGroup>");
    pmLine(w);
    for (int32_t i = 0; i < metaLLGetSize(&model->materialList); ++i) {
      pmMaterial(w, *pmAt<_PmMaterial>(&model->materialList, i));
    }
    pmTabs(w, 1);
    nrtOutStr(w.out, "</MaterialGroup>");
    pmLine(w);
  }
  nrtOutStr(w.out, "</PlanningMetadata>");
  pmLine(w);
  xmlMemFree(work);
  // The result is an int, and one more must fit for the terminator: 2,147,483,646 is the longest
  // length accepted.
  if (w.out.stopped || w.out.pos > INT_MAX - 1) return -1;
  return static_cast<int>(w.out.pos);
}

extern "C" _MetaResult pmSrlzPlanMeta(char* buf, int size, _PmPlanMeta* model, int* outLen,
                                      _MetaBool writeMaterialGroup) {
  // Two forms pass: a buffer with size 1 or more, and a null buffer with size 0 to get the length.
  if (!model || !outLen || (buf && size < 1) || (!buf && size != 0)) return META_INVALIDARG;
  const int n = pmPlanningMetaSerialize(model, buf, size, 2, writeMaterialGroup);
  // Whatever made the writer fail, the caller sees META_OUTOFMEMORY, an empty buffer and length 0.
  if (n < 1) {
    if (buf) buf[0] = '\0';
    *outLen = 0;
    return META_OUTOFMEMORY;
  }
  if (buf) buf[n] = '\0';
  *outLen = n;
  return META_OK;
}
