// Cue-up information: model, writer, and CueupinfoBuilder with cuiParseCueupInfo.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>
#include <metalib/xmllib_debuglog.h>

#include <climits>
#include <cstring>

#include "disc/cui.h"
#include "disc_alloc.h"
#include "disc_builder.h"
#include "disc_parse_run.h"
#include "nrt_srlz_util.h"

namespace {

// Holds, writes and reads a cue-up model whose history entries carry a uri, a time code position
// and an optional UMID. For reading, discParseRun gets a freshly allocated model and
// CueupinfoBuilder fills it as elements open; an entry is appended first and judged afterwards, so
// endElement removes it again if delete_ was set. result decides from the recorded code and stop_
// whether the model is freed. An entry owns its uri, so the list functions are given cuiDelHistory
// as the callback that releases both.
void cuiDelHistory(void* obj) {
  if (!obj) return;
  auto* h = static_cast<_CuiHistory*>(obj);
  if (h->uri) xmlMemFree(h->uri);
  xmlMemFree(h);
}

// Positions of types 6 to 8 are kept as a frame pair plus a field. Writer and reader share this
// test, since a position split by one and not rejoined by the other would change on a round trip.
bool cuiPairType(_SmiTtype type) { return type >= 6 && type <= 8; }

}  // namespace

extern "C" _MetaResult cuiAllocateCueupInfo(_CuiCueupInfo** model) {
  if (!model) return META_INVALIDARG;
  _CuiCueupInfo* m = discZeroed<_CuiCueupInfo>();
  if (!m) return META_OUTOFMEMORY;
  metaLLInitLinkedList(&m->historyList, 1);
  m->version = 200;
  *model = m;
  return META_OK;
}

// The entries have to go first, because the list that leads to them is part of the model.
extern "C" _MetaResult cuiFreeCueupInfo(_CuiCueupInfo* model) {
  if (!model) return META_INVALIDARG;
  metaLLDltObjAll(&model->historyList, cuiDelHistory);
  xmlMemFree(model);
  return META_OK;
}

// Puts the new entry first and, when the list is full, deletes the last one to make room. The
// entry is allocated before that, so a failed allocation leaves the list untouched. The list owns
// the entry, and *entry is set only on success.
extern "C" _MetaResult cuiAddHistory(_MetaLinkedList* list, _CuiHistory** entry) {
  if (!list || !entry) return META_INVALIDARG;
  auto* h = discZeroed<_CuiHistory>();
  if (!h) return META_OUTOFMEMORY;
  if (metaLLIsFull(list) == 1) metaLLDltObjLast(list, cuiDelHistory);
  if (metaLLAddObjFirst(list, h) != 0) {
    cuiDelHistory(h);
    return META_OUTOFMEMORY;
  }
  *entry = h;
  return META_OK;
}

// Appends in document order for the reader. Unlike cuiAddHistory it refuses a full list with
// META_FAIL and sacrifices no entry.
extern "C" _MetaResult cuiAddLastHistory(_MetaLinkedList* list, _CuiHistory** entry) {
  if (!list || !entry) return META_INVALIDARG;
  if (metaLLIsFull(list) == 1) return META_FAIL;
  auto* h = discZeroed<_CuiHistory>();
  if (!h) return META_OUTOFMEMORY;
  if (metaLLAddObjLast(list, h) != 0) {
    cuiDelHistory(h);
    return META_OUTOFMEMORY;
  }
  *entry = h;
  return META_OK;
}

// Valid positions run from 0 to size - 1, so an empty list rejects every index.
extern "C" _MetaResult cuiFreeHistory(_MetaLinkedList* list, int index) {
  if (!list) return META_INVALIDARG;
  const int32_t size = metaLLGetSize(list);
  if (size < 0) return META_FAIL;
  if (index < 0 || index >= size) return META_INVALIDARG;
  metaLLDltObj(list, index, cuiDelHistory);
  return META_OK;
}

extern "C" int32_t cuiGetVersionNumber(_CuiCueupInfo* model) { return model ? model->version : -1; }

// ---- writer ----

extern "C" int CueupinfoSerialize(_CuiCueupInfo* model, char* out, int size, _MetaBool indent, int version) {
  if (!model) return -1;
  char* work = static_cast<char*>(xmlMemAlloc(META_EXT_ENTITY_AREA));
  if (!work) return -1;
  if (out && size >= 1) out[0] = '\0';
  NrtOut o{out && size >= 1 ? out : nullptr, size, 0, false, work};
  const bool ind = indent == 2;
  nrtOutStr(o, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cueupinfo xmlns=\"urn:schemas-merid:cueupinfo");
  // Version 100 is written as the bare namespace, without a suffix.
  if (version != 100) {
    const char* suffix = metaGetNamespaceVersion(version, 100, 200);
    // Version 0 is not logged, because a parsed model holds it until a namespace declaration has
    // been read.
    if (!suffix[0] && version != 0) _metacErrWriteLog("unsupported namespace version", version, 0, 0, __FILE__, __LINE__);
    nrtOutStr(o, suffix);
  }
  nrtOutStr(o, "\">\n");
  nrtOutStr(o, ind ? "\t<history>\n" : "<history>");
  const char* name = "clip";
  for (int32_t i = 0; i < metaLLGetSize(&model->historyList); ++i) {
    const auto* h = static_cast<const _CuiHistory*>(metaLLGet(&model->historyList, i));
    if (h->kind == 0 || h->kind == CUI_KIND_CLIP) name = "clip";
    if (h->kind == CUI_KIND_SEQUENTIAL) name = "sequential";
    if (ind) nrtOutTabs(o, 2);
    nrtOutPut(o, "<", 1);
    nrtOutStr(o, name);
    nrtOutStr(o, " uri=\"");
    // Escaped, so that a uri read from "&amp;" or "&lt;" is written back as a document that parses.
    if (h->uri) nrtOutEsc(o, h->uri);
    nrtOutStr(o, "\" ");
    if (h->umid[0] != 0) {
      nrtOutStr(o, "umid=\"");
      nrtOutHex(o, h->umid, sizeof h->umid);
      nrtOutStr(o, "\" ");
    }
    // A pair-rate position is written back as the frame it was read as: pairs x 2, plus one on
    // the second field.
    _SmiTime tc{h->ftc.type, h->ftc.frame};
    char clock[32] = "";
    // The digits are edited only after a successful conversion, since clock[n - 2] needs a filled
    // text. On the second field a clock ending in 08 gives ff = 0 * 10 + 8 + 1 = 9 and is
    // rewritten to end in 09.
    if (smiTransFrameToSmpteTc(clock, &tc) == META_OK && cuiPairType(tc.type) && h->ftc.field == 2) {
      const size_t n = std::strlen(clock);
      int ff = (clock[n - 2] - '0') * 10 + (clock[n - 1] - '0') + 1;
      clock[n - 2] = static_cast<char>('0' + ff / 10);
      clock[n - 1] = static_cast<char>('0' + ff % 10);
    }
    nrtOutStr(o, "ftc=\"");
    nrtOutStr(o, clock);
    nrtOutStr(o, "\" />");
    if (ind) nrtOutPut(o, "\n", 1);
  }
  nrtOutStr(o, ind ? "\t</history>\n" : "</history>");
  nrtOutStr(o, "</cueupinfo>\n");
  xmlMemFree(work);
  if (o.stopped || o.pos > INT_MAX - 1) return -1;
  return static_cast<int>(o.pos);
}

extern "C" _MetaResult cuiSrlzCueupInfoWithVersion(char* out, int size, _CuiCueupInfo* model, int* outLen,
                                                   int version) {
  if (!out || !model || size < 0) return META_INVALIDARG;
  // INT_MAX asks for the version stored in the model.
  if (version == INT_MAX) version = model->version;
  // Size 0 passes the argument check but takes the failure path, where out must not be written to.
  const int n = size > 0 ? CueupinfoSerialize(model, out, size, 2, version) : -1;
  if (n < 1) {
    if (size > 0) out[0] = '\0';
    if (outLen) *outLen = 0;
    return META_OUTOFMEMORY;
  }
  out[n] = '\0';
  if (outLen) *outLen = n;
  return META_OK;
}

extern "C" _MetaResult cuiSrlzCueupInfo(char* out, int size, _CuiCueupInfo* model, int* outLen) {
  // Writes version 200 whatever version the model holds.
  return cuiSrlzCueupInfoWithVersion(out, size, model, outLen, 200);
}

// ---- reader ----

class CueupinfoBuilder : public DiscBuilder {
 public:
  enum CuiElementName : int32_t {
    ELEM_skipped = 0, ELEM_cueupinfo, ELEM_history, ELEM_clip, ELEM_sequential, ELEM_root, ELEM_count
  };

  CueupinfoBuilder() : DiscBuilder(META_XML_CUEUPINFO, ELEM_root) {
    pairRule_ = false;
    splitWhenStopped_ = true;
  }

  void SetData(_CuiCueupInfo* model, _CuiErrInfo* err, Locator** locator) {
    model_ = model;
    // Replaces the 200 set by cuiAllocateCueupInfo, so that the number comes from the document:
    // startElement stores version_ when an element declares a namespace.
    model_->version = 0;
    connect({reinterpret_cast<int32_t*>(&err->line), reinterpret_cast<int32_t*>(&err->err_no)}, locator);
  }
  void startElement(XMLString* name, AttributeList& attributes) override;
  void endElement(XMLString*) override;
  void characters(XMLString* text, unsigned) override {
    // Stray text is recorded but does not set stop_ here, so reading goes on.
    if (!textIsWhite(text)) setErrorInfo(META_E_EXST_UKNWN_CD);
  }
  // Gives the return value and says whether the model is to be dropped. Newer versions and limits
  // are tested before stop_, so the model is kept for them even after a stop; other stopped reads
  // free it.
  int32_t result(bool* freeModel) const override {
    const int32_t e = recorded();
    *freeModel = false;
    if (e == 0) return META_OK;
    if (e == META_E_MEMOVER) {
      *freeModel = stop_;
      return META_OUTOFMEMORY;
    }
    if (e == META_E_UPPER_VER) return META_UPPER_VER;
    if (e == META_E_EQUIP_LMT_DATA) return META_EQUIP_LMT;
    if (stop_) {
      *freeModel = true;
      return META_FAIL;
    }
    // In mode_ 2 unknown or misplaced content is put down to a newer version; the same codes
    // otherwise end as a warning.
    if (mode_ == 2 && (e == 2 || e == META_E_EXST_UKNWN_ELM || e == META_E_EXST_UKNWN_ATTR || e == META_E_EXST_UKNWN_CD)) {
      return META_UPPER_VER;
    }
    return META_WARNING;
  }

 protected:
  void recNamespace(int32_t code) override { setErrorInfo(code); }

 private:
  bool scanCueupinfo(AttributeList& attrs);
  int scanClip(_CuiHistory* h, AttributeList& attrs);
  // Separates a name the format knows, found in the wrong place or too often, which is recorded as
  // 2, from one it does not know.
  void skipped(const char* local, unsigned llen) {
    static const char* const kNames[] = {"clip", "root", "history", "cueupinfo", "sequential"};
    bool known = false;
    for (const char* n : kNames) known = known || nameIs(local, llen, n);
    setErrorInfo(known ? 2 : META_E_EXST_UKNWN_ELM);
  }

  _CuiCueupInfo* model_ = nullptr;
  int32_t count_[ELEM_count] = {};
  // Set when the entry just appended must not stay; endElement removes that entry and resets the
  // flag.
  bool delete_ = false;
};

// Attribute names starting with x pass, which covers xmlns declarations; others are recorded.
// False makes the caller stop the read for want of a namespace.
bool CueupinfoBuilder::scanCueupinfo(AttributeList& attrs) {
  bool declared = false;
  rootAttrs(attrs, META_NS_CUEUPINFO, &declared, [this](const Attr& a) {
    if (a.qname[0] != 'x') setErrorInfo(META_E_EXST_UKNWN_ATTR);
  });
  return declared && !stop_;
}

// Fills h from the attributes. 0 means that ftc and uri were both read, 255 that one of them is
// missing or reading failed, and META_E_EQUIP_LMT_DATA that the uri is too long. A missing umid is
// no error, but a malformed one sets delete_.
int CueupinfoBuilder::scanClip(_CuiHistory* h, AttributeList& attrs) {
  bool ftc = false, uri = false;
  const unsigned count = attrs.getLength();
  for (unsigned i = 0; i < count && !stop_; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, &a)) return 255;
    if (isDeclaration(a)) continue;
    const bool inNs = a.ns == META_NS_CUEUPINFO;
    if (inNs && nameIs(a.local, a.llen, "ftc")) {
      _SmiTime t{};
      // A bad time code leaves ftc false, so the remaining attributes are still checked and the
      // entry then ends as 255.
      if (a.vlen > 32 || smiTransSmpteTcToFrame(a.value, a.vlen, &t) != META_OK) {
        setErrorInfo(META_E_INVLD_TYPE);
        delete_ = true;
        continue;
      }
      h->ftc.type = t.type;
      // For a pair type frame 51 gives field 1 + 1 = 2 and pair 51 / 2 = 25; for other types 51 is
      // kept with field 1. The field must come from the undivided number, as the division loses
      // the odd frame.
      h->ftc.field = cuiPairType(t.type) ? 1 + static_cast<int32_t>(t.frame & 1) : 1;
      h->ftc.frame = cuiPairType(t.type) ? t.frame / 2 : t.frame;
      ftc = true;
    } else if (inNs && nameIs(a.local, a.llen, "uri")) {
      // Up to 255 characters are kept. A longer uri is not cut but costs the whole entry, and the
      // attributes after it are not read.
      if (a.vlen >= 256) {
        setErrorInfo(META_E_EQUIP_LMT_DATA);
        delete_ = true;
        return META_E_EQUIP_LMT_DATA;
      }
      // Two prefixes bound to the same namespace can bring uri twice; the earlier copy is freed
      // here and the later one wins.
      if (h->uri) xmlMemFree(h->uri);
      h->uri = static_cast<char*>(xmlMemAlloc(a.vlen + 1));
      if (!h->uri) return outOfMemory(), 255;
      std::memcpy(h->uri, a.value, a.vlen);
      h->uri[a.vlen] = '\0';
      uri = true;
    } else if (inNs && nameIs(a.local, a.llen, "umid")) {
      if (a.vlen != 64 || meta_strtoubx(a.value, 32, h->umid) != 0) {
        // Wipes whatever a failed conversion may have written.
        std::memset(h->umid, 0, sizeof h->umid);
        setErrorInfo(META_E_INVLD_TYPE);
        delete_ = true;
      }
    } else {
      setErrorInfo(META_E_EXST_UKNWN_ATTR);
    }
  }
  return ftc && uri ? 0 : 255;
}

void CueupinfoBuilder::startElement(XMLString* name, AttributeList& attributes) {
  Started st{};
  if (!beginElement(name, attributes, &st)) return;
  if (st.declared > 0) model_->version = version_;
  const int32_t parent = top()->kind;
  const bool inNs = st.ns == META_NS_CUEUPINFO;
  int32_t kind = ELEM_skipped;
  if (parent == ELEM_root) {
    if (!nameIs(st.local, st.llen, "cueupinfo")) return (void)recStopPattern(META_E_EXST_UKNWN_ELM);
    if (!scanCueupinfo(attributes)) return (void)recStopPattern(META_E_NEXST_F_NS);
    kind = ELEM_cueupinfo;
  } else if (parent == ELEM_cueupinfo && inNs && nameIs(st.local, st.llen, "history")) {
    // A second history is recorded and stays ELEM_skipped, so the elements inside it are not read
    // as entries.
    if (count_[ELEM_history] > 0) {
      setErrorInfo(META_E_INVLD_ELM_N);
    } else {
      kind = ELEM_history;
      const unsigned n = attributes.getLength();
      for (unsigned i = 0; i < n; ++i) {
        XMLString* an = attributes.getName(i);
        // The length is tested first so that memcmp does not read past a name shorter than five
        // characters.
        if (an && (an->GetLength() < 5 || std::memcmp(an->GetBufferPointer(), "xmlns", 5) != 0)) {
          setErrorInfo(META_E_EXST_UKNWN_ATTR);
          break;
        }
      }
    }
  } else if (parent == ELEM_history && inNs &&
             (nameIs(st.local, st.llen, "clip") || nameIs(st.local, st.llen, "sequential"))) {
    kind = nameIs(st.local, st.llen, "clip") ? ELEM_clip : ELEM_sequential;
    // Only the first entry is read: with none so far 0 + 0 + 1 > 1 is false, while after a clip 1
    // + 0 + 1 > 1 is true and the element is recorded as a limit.
    if (count_[ELEM_clip] + count_[ELEM_sequential] + 1 > 1) {
      setErrorInfo(META_E_EQUIP_LMT_DATA);
    } else {
      _CuiHistory* h = nullptr;
      const _MetaResult r = cuiAddLastHistory(&model_->historyList, &h);
      if (r == META_OUTOFMEMORY) return outOfMemory();
      if (r != META_OK) {
        setErrorInfo(META_E_EQUIP_LMT_DATA);
      } else {
        h->kind = kind == ELEM_clip ? CUI_KIND_CLIP : CUI_KIND_SEQUENTIAL;
        const int s = scanClip(h, attributes);
        // The entry already belongs to the list, so returning without a push does not lose track
        // of its memory.
        if (stop_) return;
        if (s == META_E_EQUIP_LMT_DATA) delete_ = true;
        if (s == 255) {
          setErrorInfo(META_E_NEXST_F_ATTR);
          delete_ = true;
        }
      }
    }
  } else if (parent == ELEM_clip || parent == ELEM_skipped || parent == ELEM_cueupinfo) {
    setErrorInfo(META_E_EXST_UKNWN_ELM);
  }
  if (kind == ELEM_skipped) skipped(st.local, st.llen);
  // Skipped elements are pushed as well, so that an end tag finds its own element on top of the
  // stack.
  if (stop_ || !push(kind, nullptr)) return;
  ++count_[kind];
}

void CueupinfoBuilder::endElement(XMLString*) {
  if (depth_ == 0 && count_[ELEM_cueupinfo] == 0) {
    OutputDebugMessageLib("cui", "endElement", __LINE__, "No cueupinfo at root");
    recStopPattern(META_E_INVLD_ELM_N);
  }
  if (!closeElement()) return;
  const int32_t kind = top()->kind;
  // A cueupinfo without a history stops the read, whereas a history without entries passes.
  if (kind == ELEM_cueupinfo && count_[ELEM_history] == 0) return (void)recStopPattern(META_E_INVLD_ELM_N);
  if ((kind == ELEM_clip || kind == ELEM_sequential) && delete_) {
    // Nothing is appended while an entry's element is open, so the rejected entry is still the
    // last one, at index n - 1.
    const int32_t n = metaLLGetSize(&model_->historyList);
    if (n > 0) cuiFreeHistory(&model_->historyList, n - 1);
    delete_ = false;
  }
  pop();
}

extern "C" _MetaResult cuiParseCueupInfo(const char* buf, int len, _CuiCueupInfo** model, _XmlParserHandler* handler,
                                         _CuiErrInfo* errInfo) {
  if (!buf || !model || !handler || !errInfo) return META_INVALIDARG;
  // Cleared before the run begins, so a parse that is refused also leaves an empty report, unlike
  // alstParseAliasList.
  std::memset(errInfo, 0, sizeof *errInfo);
  return discParseRun<CueupinfoBuilder>(
      "ParseCueupInfo xmlEntryWorkBuf error", buf, len, model, handler,
      [](_CuiCueupInfo** o) { return cuiAllocateCueupInfo(o) == META_OK; },
      [](_CuiCueupInfo* m) { cuiFreeCueupInfo(m); },
      [errInfo](CueupinfoBuilder& b, _CuiCueupInfo* m, Locator** locator) { b.SetData(m, errInfo, locator); });
}
