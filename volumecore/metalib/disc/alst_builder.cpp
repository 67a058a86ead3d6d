// AliasListBuilder and alstParseAliasList: ALIAS.XML checked against an index and applied to
// its alias fields when the whole list was read.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>

#include <cstdlib>
#include <cstring>

#include "disc/alst.h"
#include "idx/idx_edlproc.h"
#include "disc_builder.h"
#include "disc_parse_run.h"

namespace {

// Reads an XML alias list and writes its names into the alias fields of an existing index.
// startElement derives each element's kind from its parent on the stack, checks the attributes,
// resolves an entry's UMID to a field of the index and queues the name in one of three lists. The
// index stays unchanged until endElement closes aliasList with both required tables seen; then
// updateIndexData clears the old aliases and copies the queued ones. result turns the recorded
// code, stop_ and mode_ into the return value.
constexpr int32_t kAlstDuplicate = 67;
constexpr int32_t kAlstUnknownUmid = 66;
constexpr int32_t kAlstKestoMismatch = 65;

// One accepted entry, held until the list closes. The node belongs to the builder, but field
// points into the index, so the index items must not move or go away during a parse. aliasName is
// zero-filled behind its text and can be copied at full IDX_ALIAS_SIZE.
struct _aliasBuffer {
  uint8_t shortUmid[IDX_UMID_SIZE];
  char aliasName[IDX_ALIAS_SIZE];
  char* field;  // alias field of the item the UMID resolved to
  _aliasBuffer* next;
};

// Queue in document order; head and tail are both null while it is empty. The order decides which
// of two entries for the same clip is applied.
struct AlstList {
  _aliasBuffer* head = nullptr;
  _aliasBuffer* tail = nullptr;
};

}  // namespace

class AliasListBuilder : public DiscBuilder {
 public:
  // The order carries arithmetic: table kinds and alias kinds run in parallel as clip, edit list,
  // component. An alias inside componentTable (4) gets kind 5 + (4 - 2) = 7, and 7 - 5 = 2 then
  // selects lists_[2], the letter P and componentId. A kind inserted in between breaks this.
  enum _AlstElementName : int32_t {
    ALST_ELE_IGNORED = 0, ALST_ELE_ALIASLIST, ALST_ELE_CLIPTABLE, ALST_ELE_EDITLISTTABLE, ALST_ELE_COMPONENTTABLE,
    ALST_ELE_CLIPALIAS, ALST_ELE_EDITLISTALIAS, ALST_ELE_COMPONENTALIAS, ALST_ELE_ROOT, ALST_ELE_COUNT
  };

  AliasListBuilder() : DiscBuilder(META_XML_ALIASLIST, ALST_ELE_ROOT) {}
  // Frees only the queue nodes, since the fields they point to are part of the index. next has to
  // be read before its node is freed.
  ~AliasListBuilder() override {
    for (AlstList& list : lists_) {
      for (_aliasBuffer* b = list.head; b;) {
        _aliasBuffer* next = b->next;
        xmlMemFree(b);
        b = next;
      }
    }
  }

  // Must run before parsing starts, because the kestoIdRef check and the UMID look-ups read
  // index_.
  void SetData(_IdxIndexFile* index, _AlstErrInfo* err, Locator** locator) {
    index_ = index;
    connect({&err->line, &err->errNo}, locator);
  }

  void startElement(XMLString* name, AttributeList& attributes) override;
  void endElement(XMLString*) override;
  void characters(XMLString* text, unsigned) override {
    // Indentation and line breaks between elements arrive here as text, so white space has to pass
    // unrecorded.
    if (stop_ || textIsWhite(text)) return;
    recNarrow(mode_ == 2 ? META_E_UPPER_VER : META_E_EXST_UKNWN_CD);
  }
  int32_t result(bool* freeModel) const override;

 protected:
  void recNamespace(int32_t code) override { setErrorInfo(code); }

 private:
  void setErrorStop(int32_t code) {
    setErrorInfo(code);
    stop_ = true;
  }
  void unknownInNs(int32_t code) {  // Rule B, and in the normal state the read stops
    recNarrow(code);
    if (mode_ != 2) stop_ = true;
  }
  // An attribute without a namespace is recorded as a limit, while one that has a namespace goes
  // through unknownInNs and stops the read unless mode_ is 2.
  void unknownAttr(const Attr& a) {
    if (a.ns == META_NS_NONE) {
      recIfEmpty(META_E_EQUIP_LMT_DATA);
    } else {
      unknownInNs(META_E_EXST_UKNWN_ATTR);
    }
  }
  void classify(const char* local, unsigned llen, int32_t ns);
  bool scanAliasList(AttributeList& attrs);
  void scanNoAttrElem(AttributeList& attrs);
  bool scanAlias(int32_t kind, AttributeList& attrs);
  char* resolve(int32_t kind, const uint8_t* umid);
  void updateIndexData();

  _IdxIndexFile* index_ = nullptr;
  // Elements pushed so far, by kind; startElement compares these with the limits before it counts
  // the new element.
  int32_t count_[ALST_ELE_COUNT] = {};
  // Indexed by table: 0 for clips, 1 for edit lists, 2 for components.
  AlstList lists_[3];
};

// The order of the tests matters: a memory failure comes first, then stop_, and only a read that
// was not stopped is judged by its code. An unknown UMID still gives META_OK there, because the
// other aliases were applied.
int32_t AliasListBuilder::result(bool* freeModel) const {
  *freeModel = false;
  const int32_t e = recorded();
  if (e == META_E_MEMOVER) return META_OUTOFMEMORY;
  if (stop_) return META_FAIL;  // whatever was kept: the aliases were not applied
  switch (e) {
    case 0:
    case kAlstUnknownUmid:
      return META_OK;
    case META_E_UKNWN_NS:
    case META_E_EQUIP_LMT_DATA:
    case META_E_INVLD_TYPE:
      return META_EQUIP_LMT;
    case kAlstKestoMismatch:
      return META_FAIL;
    case META_E_UPPER_VER:
      return META_UPPER_VER;
    case META_E_EXST_UKNWN_ELM:
    case META_E_EXST_UKNWN_ATTR:
      // In mode_ 2 unknown names do not stop the read and are put down to a newer version;
      // otherwise they end as a warning.
      return mode_ == 2 ? META_UPPER_VER : META_WARNING;
    default:
      return META_WARNING;
  }
}

// Records an element that has no place where it stands. One without a namespace is judged by that
// alone. A name the format knows, such as clipTable inside an alias, is recorded as 2, and an
// unknown name goes through unknownInNs, which can stop the read.
void AliasListBuilder::classify(const char* local, unsigned llen, int32_t ns) {
  static const char* const kNames[] = {"root", "aliasList", "clipTable", "editlistTable", "componentTable", "alias"};
  bool vocabulary = false;
  for (const char* n : kNames) vocabulary = vocabulary || nameIs(local, llen, n);
  if (ns == META_NS_NONE) {
    recIfEmpty(META_E_EQUIP_LMT_DATA);
  } else if (vocabulary) {
    recGeneral(2);
  } else {
    unknownInNs(META_E_EXST_UKNWN_ELM);
  }
}

// Returns what rootAttrs reported in declared, and the caller turns false into a missing namespace
// error. A missing kestoIdRef stops the read here.
bool AliasListBuilder::scanAliasList(AttributeList& attrs) {
  bool declared = false, kesto = false;
  rootAttrs(attrs, META_NS_ALIASLIST, &declared, [&](const Attr& a) {
    if (a.qname[0] == 'x' || a.ns != META_NS_ALIASLIST || !nameIs(a.local, a.llen, "kestoIdRef")) {
      unknownAttr(a);
      return;
    }
    char id[33] = {};
    // Copied only at exactly 32 characters, which leaves id[32] as terminator; with another length
    // the next line fails before metaStrUprXDigit is called.
    if (a.vlen == 32) std::memcpy(id, a.value, 32);
    if (a.vlen != 32 || metaStrUprXDigit(id, 32) != META_OK) return recStop(META_E_INVLD_TYPE);
    kesto = true;
    // The list must belong to this index, so a different identifier stops the read before any
    // alias is looked at.
    if (std::strncmp(id, index_->kesto_id, 32) != 0) recStop(kAlstKestoMismatch);
  });
  if (stop_) return false;
  if (!kesto) {
    setErrorStop(META_E_NEXST_F_ATTR);
    return false;
  }
  return declared;
}

void AliasListBuilder::scanNoAttrElem(AttributeList& attrs) {
  const unsigned count = attrs.getLength();
  for (unsigned i = 0; i < count && !stop_; ++i) {
    XMLString* name = attrs.getName(i);
    if (!name) break;
    _MetaNmSpcType type = META_NS_NONE;
    unsigned llen = 0;
    const char* local = metaGetAttStrExceptPrefix(reinterpret_cast<const char*>(name->GetBufferPointer()),
                                                  name->GetLength(), &type, &llen, elemNs_, &pfx_);
    if (!local) {
      recGeneral(META_E_UKNWN);
      return;
    }
    Attr a{};
    // A prefix that was never declared counts as no namespace, so the attribute is recorded as a
    // limit and does not take the stopping path.
    a.ns = type == META_NS_UNDECLARED ? META_NS_NONE : type;
    unknownAttr(a);
  }
}

// The alias field of the index item the UMID names in this entry's table, through the index's
// resolvers (its hash tables when it has them). A clip entry may name something else of the
// index (a material, a component), a component entry a component's material: such an entry is
// dropped quietly; a UMID that names nothing is reported.
char* AliasListBuilder::resolve(int32_t kind, const uint8_t* umid) {
  int32_t r = META_FAIL;
  if (kind == ALST_ELE_EDITLISTALIAS) {
    _IdxEditList* edl = nullptr;
    r = idxRslvUmidEditList(index_, umid, &edl);
    // For an edit list, too, the resolver reports a match as IDX_UMID_CLIP.
    if (r == IDX_UMID_CLIP && edl) return edl->alias;
  } else {
    _SmiClipInfo* clip = nullptr;
    _SmiMaterial* material = nullptr;
    _SmiAudioMaterial* audio = nullptr;
    const bool clipTable = kind == ALST_ELE_CLIPALIAS;
    r = clipTable ? idxRslvUmid(index_, umid, &clip, &material, &audio)
                  : idxRslvUmidComponent(index_, umid, &clip, &material, &audio);
    if (r == (clipTable ? IDX_UMID_CLIP : IDX_UMID_COMPONENT)) {
      // A match without clip information stops the read, unlike an entry of another kind, which is
      // only dropped.
      if (!clip) recStop(META_E_UKNWN);
      return clip ? clip->alias : nullptr;
    }
  }
  if (r != META_FAIL) return nullptr;
  recGeneral(kAlstUnknownUmid);
  _metacDbgWriteLog(kind == ALST_ELE_EDITLISTALIAS ? "Prs alst(edl) Invalid Material" : "Prs alst(clp) Invalid Material",
                    0, 0, 0, 0, 0, "alst_builder", __LINE__);
  return nullptr;
}

// Checks one alias element and queues it. False means the identifier, umid or value is missing,
// and the caller then stops the read. True covers queued entries, dropped ones and reads already
// stopped, so the caller must look at stop_ as well.
bool AliasListBuilder::scanAlias(int32_t kind, AttributeList& attrs) {
  static const char* const kIdNames[] = {"clipId", "editlistId", "componentId"};
  static const char kLetters[] = "CEP";
  const int table = kind - ALST_ELE_CLIPALIAS;
  bool id = false, umidSeen = false, valueSeen = false, keep = true;
  uint8_t umid[IDX_UMID_SIZE] = {};
  char value[IDX_ALIAS_SIZE] = {};
  const unsigned count = attrs.getLength();
  for (unsigned i = 0; i < count && !stop_; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, &a)) return true;
    if (isDeclaration(a)) continue;
    const bool inNs = a.ns == META_NS_ALIASLIST;
    if (inNs && nameIs(a.local, a.llen, kIdNames[table])) {
      id = true;
      char digits[5] = {};
      // In a clip table C0012 copies 0012 into digits, strtol gives 12, and 12 must lie between 1
      // and ALST_TABLE_MAX. The identifier is only checked; the UMID alone selects the item.
      if (a.vlen == 5) std::memcpy(digits, a.value + 1, 4);
      const long n = std::strtol(digits, nullptr, 10);
      if (a.vlen != 5 || a.value[0] != kLetters[table] || n < 1 || n > ALST_TABLE_MAX) recStop(META_E_INVLD_TYPE);
    } else if (inNs && nameIs(a.local, a.llen, "umid")) {
      umidSeen = true;
      if (a.vlen != 2 * IDX_UMID_SIZE || meta_strtoubx(a.value, IDX_UMID_SIZE, umid) != 0) {
        recStop(META_E_INVLD_TYPE);
      }
    } else if (inNs && nameIs(a.local, a.llen, "value")) {
      valueSeen = true;
      // The length has three outcomes: 0 or at least 64 stops the read, more than ALST_ALIAS_MAX
      // but under 64 is recorded and costs only this entry, and anything else is copied into the
      // zeroed value.
      if (a.vlen == 0 || a.vlen >= 64) {
        recStop(META_E_INVLD_TYPE);
      } else if (a.vlen > ALST_ALIAS_MAX) {
        recGeneral(META_E_INVLD_TYPE);
        keep = false;
      } else {
        std::memcpy(value, a.value, a.vlen);
      }
    } else {
      unknownAttr(a);
    }
  }
  if (stop_) return true;
  // Tested before keep, so an entry with an overlong value still has to carry all three
  // attributes.
  if (!id || !umidSeen || !valueSeen) return false;
  if (!keep) return true;
  char* field = resolve(kind, umid);
  if (!field || stop_) return true;
  AlstList& list = lists_[table];
  // Names must differ within one table. The comparison is exact, so Take1 and TAKE1 can both be
  // queued; on a repeat the earlier entry stays.
  for (const _aliasBuffer* b = list.head; b; b = b->next) {
    if (std::strcmp(b->aliasName, value) == 0) {
      recGeneral(kAlstDuplicate);
      return true;
    }
  }
  auto* entry = static_cast<_aliasBuffer*>(xmlMemAlloc(sizeof(_aliasBuffer)));
  if (!entry) {
    outOfMemory();
    return true;
  }
  std::memset(entry, 0, sizeof *entry);
  std::memcpy(entry->shortUmid, umid, IDX_UMID_SIZE);
  std::memcpy(entry->aliasName, value, sizeof value);
  entry->field = field;
  (list.tail ? list.tail->next : list.head) = entry;
  list.tail = entry;
  return true;
}

void AliasListBuilder::startElement(XMLString* name, AttributeList& attributes) {
  Started st{};
  if (!beginElement(name, attributes, &st)) return;
  const int32_t parent = top()->kind;
  int32_t kind = ALST_ELE_IGNORED;
  const bool inNs = st.ns == META_NS_ALIASLIST;
  static const char* const kTables[] = {"clipTable", "editlistTable", "componentTable"};

  if (parent == ALST_ELE_ROOT) {
    if (!inNs || !nameIs(st.local, st.llen, "aliasList")) return setErrorStop(META_E_INVLD_ROOT);
    kind = ALST_ELE_ALIASLIST;
    if (count_[kind] == 0 && !scanAliasList(attributes)) {
      recStop(META_E_NEXST_F_NS);
      return;
    }
  } else if (parent == ALST_ELE_IGNORED || parent >= ALST_ELE_CLIPALIAS) {
    // Nothing is valid inside an alias or an ignored element, so the element is pushed as ignored
    // and its own children come back to this branch.
    classify(st.local, st.llen, st.ns);
  } else {
    int32_t wanted = ALST_ELE_IGNORED;
    if (parent == ALST_ELE_ALIASLIST) {
      for (int t = 0; t < 3; ++t) {
        if (nameIs(st.local, st.llen, kTables[t])) wanted = ALST_ELE_CLIPTABLE + t;
      }
    } else if (nameIs(st.local, st.llen, "alias")) {
      wanted = ALST_ELE_CLIPALIAS + (parent - ALST_ELE_CLIPTABLE);
    }
    if (wanted == ALST_ELE_IGNORED) {
      if (st.ns == META_NS_NONE) {
        recIfEmpty(META_E_EQUIP_LMT_DATA);
      } else {
        unknownInNs(META_E_EXST_UKNWN_ELM);
      }
      if (!stop_) classify(st.local, st.llen, st.ns);
    } else if (!inNs) {
      // The name fits but the namespace does not. The element keeps its kind, so its children are
      // still matched, but its attributes are not scanned and an alias queues nothing.
      kind = wanted;
      if (st.ns == META_NS_NONE) {
        recIfEmpty(META_E_EQUIP_LMT_DATA);
      } else {
        recGeneral(2);
      }
    } else if (parent == ALST_ELE_ALIASLIST) {
      kind = wanted;
      // A table may occur once; its counter was raised when the first one was pushed.
      if (count_[kind] > 0) {
        recStop(META_E_INVLD_ELM_N);
      } else if (attributes.getLength() > static_cast<unsigned>(nsFailed_ ? 0 : st.declared)) {
        // Reached only with more attributes than namespace declarations: a single attribute that
        // is a declaration makes the test 1 > 1, which is false.
        scanNoAttrElem(attributes);
      }
    } else {
      kind = wanted;
      // The counter includes entries that were dropped, so the limit bounds the elements in the
      // document, not the queue.
      if (count_[kind] >= ALST_TABLE_MAX) {
        recStop(META_E_INVLD_ELM_N);
      } else if (!scanAlias(kind, attributes) && !stop_) {
        setErrorStop(META_E_NEXST_F_ATTR);
      }
    }
  }
  // Ignored elements are pushed too, because endElement pops one level for the element it closes.
  if (stop_ || !push(kind, nullptr)) return;
  ++count_[kind];
}

// The collected aliases replace the index's. A second entry for one clip or edit list is left out
// (the first wins); a second entry for one component fails the list before anything is changed.
void AliasListBuilder::updateIndexData() {
  for (const _aliasBuffer* b = lists_[2].head; b; b = b->next) {
    for (const _aliasBuffer* c = lists_[2].head; c != b; c = c->next) {
      if (c->field == b->field) return recStop(kAlstDuplicate);
    }
  }
  alstClearAliasAll(index_);
  int32_t* counts[3] = {&index_->clip_alias_num, &index_->edl_alias_num, &index_->cmpt_alias_num};
  for (int t = 0; t < 3; ++t) {
    for (const _aliasBuffer* b = lists_[t].head; b; b = b->next) {
      // The fields were emptied above, so text found here came from an earlier entry of this list.
      // Two entries A and B for one clip leave A in the field and raise the counter once.
      if (b->field[0]) {
        recGeneral(kAlstDuplicate);
        continue;
      }
      std::memcpy(b->field, b->aliasName, IDX_ALIAS_SIZE);
      ++*counts[t];
    }
  }
}

void AliasListBuilder::endElement(XMLString*) {
  if (!closeElement()) return;
  if (top()->kind == ALST_ELE_ALIASLIST) {
    // componentTable is optional, but the other two must be present even if they hold no alias.
    // Returning here skips updateIndexData, so the index keeps its old aliases.
    if (count_[ALST_ELE_CLIPTABLE] < 1 || count_[ALST_ELE_EDITLISTTABLE] < 1) return setErrorStop(META_E_INVLD_ROOT);
    updateIndexData();
  }
  pop();
}

extern "C" _MetaResult alstParseAliasList(const char* text, int length, _IdxIndexFile* index,
                                          _XmlParserHandler* handler, _AlstErrInfo* errInfo) {
  if (!text || !index || !handler || !errInfo) return META_INVALIDARG;
  // discParseRun works through a model pointer, so a local one is set to the caller's index. The
  // release step is empty because the caller keeps ownership of that index.
  _IdxIndexFile* target = nullptr;
  // The report is cleared once the work buffer is ours: a parse refused as busy leaves it as it was.
  return discParseRun<AliasListBuilder>(
      "ParseAliasList xmlEntryWorkBuf error", text, length, &target, handler,
      [index, errInfo](_IdxIndexFile** o) {
        std::memset(errInfo, 0, sizeof *errInfo);
        *o = index;
        return true;
      },
      [](_IdxIndexFile*) {},
      [errInfo](AliasListBuilder& b, _IdxIndexFile* i, Locator** locator) { b.SetData(i, errInfo, locator); });
}
