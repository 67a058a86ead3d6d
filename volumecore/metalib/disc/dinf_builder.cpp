// DiscinfoBuilder and dinfParseDiscInfo: DISCINFO.XML into a _DinfDiscInfo.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>

#include <cstring>

#include "disc/dinf.h"
#include "disc_builder.h"
#include "disc_parse_run.h"

// Builds a _DinfDiscInfo from parser events. startElement lets the base class split the name,
// picks a kind from the parent frame's kind and the local name, and pushes a frame that endElement
// pops. List entries are appended to the model as soon as their element opens, filled from the
// attributes and taken out again if these are refused. Problems go to the single error slot of the
// base class, and stop_ ends further work. dinfParseDiscInfo supplies the run with its allocate,
// free and connect steps.
class DiscinfoBuilder : public DiscBuilder {
 public:
  // The order matters: startElement adds 0, 1 or 2 to E_H_CLIP or E_L_CLIP for clip, editlist and
  // sequential. E_KIND_COUNT sizes count_ and has to stay last.
  enum DinfElementName : int32_t {
    E_UNKNOWN = 0, E_DISCINFO, E_HISTORY, E_H_CLIP, E_H_EDITLIST, E_H_SEQUENTIAL, E_LTC, E_L_CLIP, E_L_EDITLIST,
    E_L_SEQUENTIAL, E_DOCUMENT, E_SKIPPED, E_KIND_COUNT
  };

  DiscinfoBuilder() : DiscBuilder(META_XML_DISCINFO, E_DOCUMENT) {}

  // Has to run before the first entry element, because startHistory and startLtc use dinfo_
  // without a null test. It also clears the error slot through connect.
  void SetData(_DinfDiscInfo* dinfo, _DinfErrInfo* err, Locator** locator) {
    dinfo_ = dinfo;
    connect({&err->line, &err->err_no}, locator);
  }

  void startDocument() override { ltcInvalid_ = false; }
  void startElement(XMLString* name, AttributeList& attributes) override;
  void endElement(XMLString*) override {
    // After a stop the frames stay on the stack, and the base destructor releases them.
    if (!closeElement()) return;
    pop();
  }
  void characters(XMLString* text, unsigned) override {
    // White space between elements is normal layout, and text below a skipped element was already
    // covered by the record for that element.
    if (stop_ || !top() || top()->kind == E_SKIPPED || textIsWhite(text)) return;
    recNarrow(mode_ == 2 ? META_E_UPPER_VER : META_E_EXST_UKNWN_CD);
  }

 private:
  bool onlyDeclarations(AttributeList& attrs) {
    return eachAttr(attrs, [](const Attr&) { return false; });
  }
  void* startHistory(int32_t kind, AttributeList& attrs);
  void* startLtc(int32_t kind, AttributeList& attrs);
  bool readHistoryAttr(_DinfHistory* h, const Attr& a, bool* ftc, bool* clipId, bool* edlId);
  bool readLtcAttr(_DinfLastFrameLtc* l, const Attr& a, bool* umid, bool* ltc);

  _DinfDiscInfo* dinfo_ = nullptr;
  // Pushed elements per kind over the whole document, used to refuse a second history,
  // lastFrameLtc or sequential. startDocument does not reset it, so one builder serves one
  // document.
  int32_t count_[E_KIND_COUNT] = {};
  // Set while attributes are read and tested afterwards, so that one bad value does not cut the
  // reading of the others short.
  bool historyInvalid_ = false;
  bool ltcInvalid_ = false;
};

namespace {

bool dinfVocabulary(const char* local, unsigned llen) {
  static const char* const kNames[] = {"discinfo", "history", "lastFrameLtc", "clip", "editlist", "sequential",
                                       "root"};
  for (const char* n : kNames) {
    // The length is compared first, as local is not relied on to end in a null character and a
    // mere prefix must not match.
    if (std::strlen(n) == llen && std::memcmp(local, n, llen) == 0) return true;
  }
  return false;
}

// The four characters after the first, read as a decimal number (leading digits).
int32_t dinfIdNumber(const char* v) {
  int32_t n = 0;
  // "C0012" gives 12 and "C12x4" also gives 12, as reading ends at the first non-digit. The caller
  // has to make sure that there are five characters.
  for (int i = 1; i < 5 && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10 + (v[i] - '0');
  return n;
}

bool dinfHexValue(const char* v, unsigned n, unsigned digits, void* out) {
  // Checking the length first keeps the conversion within out: 8 digits fill exactly 4 bytes.
  return n == digits && meta_strtoubx(v, digits / 2, out) == 0;
}

}  // namespace

// False means that the attribute is not one of this element's. A known attribute with a bad value
// returns true and sets historyInvalid_; its presence flag is set as well, so it does not also
// count as missing.
bool DiscinfoBuilder::readHistoryAttr(_DinfHistory* h, const Attr& a, bool* ftc, bool* clipId, bool* edlId) {
  if (a.ns != META_NS_DISCINFO) return false;
  if (nameIs(a.local, a.llen, "ftc")) {
    *ftc = true;
    h->reserved = 0;
    // A value of 33 characters or more never reaches the timecode conversion, while 32 still does.
    if (a.vlen >= 32 + 1) {
      recNarrow(mode_ == 2 ? META_E_UPPER_VER : META_E_INVLD_TYPE);
      historyInvalid_ = true;
    } else if (smiTransSmpteTcToFrame(a.value, a.vlen, &h->ftc) != META_OK) {
      if (mode_ == 2) {
        recNarrow(META_E_UPPER_VER);
      } else {
        recGeneral(META_E_INVLD_TYPE);
      }
      historyInvalid_ = true;
    }
    return true;
  }
  const bool clip = nameIs(a.local, a.llen, "clipId");
  if (!clip && !nameIs(a.local, a.llen, "editlistId")) return false;
  *(clip ? clipId : edlId) = true;
  const int32_t id = a.vlen == 5 ? dinfIdNumber(a.value) : 0;
  // Only clip ids have a range: "C0000" yields 0 and is refused, while "E0000" is accepted as edit
  // list 0. Four digits cannot exceed 9999, so the lower bound is the one that takes effect.
  if (a.vlen != 5 || (clip && (id < 1 || id > 9999))) {
    recGeneral(META_E_INVLD_TYPE);
    historyInvalid_ = true;
  } else {
    h->id = id;
  }
  return true;
}

void* DiscinfoBuilder::startHistory(int32_t kind, AttributeList& attrs) {
  if (dinfAddLastHistory(dinfo_) != META_OK) {
    outOfMemory();
    return nullptr;
  }
  // The entry is already in the list while it is being filled, so each refusal below has to delete
  // it again.
  _DinfHistory* h = dinfo_->history_last;
  historyInvalid_ = false;
  bool ftc = false, clipId = false, edlId = false;
  if (!eachAttr(attrs, [&](const Attr& a) { return readHistoryAttr(h, a, &ftc, &clipId, &edlId); })) {
    dinfDelLastHistory(dinfo_);
    return nullptr;
  }
  // An edit list needs editlistId, clip and sequential both need clipId, and all three need ftc.
  if (!ftc || (kind == E_H_EDITLIST ? !edlId : !clipId)) {
    recGeneral(META_E_NEXST_F_ATTR);
    historyInvalid_ = true;
  }
  if (historyInvalid_) {
    dinfDelLastHistory(dinfo_);
    return nullptr;
  }
  h->type = kind == E_H_CLIP ? DINF_TYPE_CLIP : kind == E_H_EDITLIST ? DINF_TYPE_EDITLIST : DINF_TYPE_SEQUENTIAL;
  return h;
}

bool DiscinfoBuilder::readLtcAttr(_DinfLastFrameLtc* l, const Attr& a, bool* umid, bool* ltc) {
  if (a.ns != META_NS_DISCINFO) return false;
  if (nameIs(a.local, a.llen, "umid")) {
    *umid = true;
    if (!dinfHexValue(a.value, a.vlen, 2 * DINF_UMID_SIZE, l->umid)) {
      recGeneral(META_E_INVLD_TYPE);
      ltcInvalid_ = true;
    }
    return true;
  }
  if (nameIs(a.local, a.llen, "lastLtc")) {
    *ltc = true;
    uint8_t b[4];
    if (!dinfHexValue(a.value, a.vlen, 8, b)) {
      recGeneral(META_E_INVLD_TYPE);
      ltcInvalid_ = true;
    } else {
      // The first hex pair is the top byte: "01020304" becomes 0x01020304.
      l->last_ltc = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    }
    return true;
  }
  if (!nameIs(a.local, a.llen, "lastUbit")) return false;
  if (a.vlen != 2 * DINF_UBIT_SIZE) {
    recGeneral(META_E_INVLD_TYPE);
    ltcInvalid_ = true;
    return true;
  }
  // The buffer belongs to the entry, and dropping the entry frees it too.
  if (!l->last_ubit) {
    l->last_ubit = static_cast<uint8_t*>(xmlMemAlloc(DINF_UBIT_SIZE));
    if (!l->last_ubit) {
      outOfMemory();
      return true;
    }
  }
  if (meta_strtoubx(a.value, DINF_UBIT_SIZE, l->last_ubit) != 0) {
    xmlMemFree(l->last_ubit);
    l->last_ubit = nullptr;
    recGeneral(META_E_INVLD_TYPE);
    ltcInvalid_ = true;
  }
  return true;
}

void* DiscinfoBuilder::startLtc(int32_t kind, AttributeList& attrs) {
  if (dinfAddLastLastFrameLtc(dinfo_) != META_OK) {
    outOfMemory();
    return nullptr;
  }
  _DinfLastFrameLtc* l = dinfo_->last_frame_ltc_last;
  ltcInvalid_ = false;
  bool umid = false, ltc = false;
  const bool read = eachAttr(attrs, [&](const Attr& a) { return readLtcAttr(l, a, &umid, &ltc); });
  // umid and lastLtc are required; lastUbit may be absent, which leaves last_ubit null.
  if (read && (!umid || !ltc)) {
    recGeneral(META_E_NEXST_F_ATTR);
    ltcInvalid_ = true;
  }
  if (!read || ltcInvalid_) {
    // Cutting after the predecessor removes just this entry, since it is the last. For a first
    // entry prev is null, which empties the list.
    dinfDltLastFrameLtc(dinfo_, l->prev);
    return nullptr;
  }
  l->type = kind == E_L_CLIP ? DINF_TYPE_CLIP : kind == E_L_EDITLIST ? DINF_TYPE_EDITLIST : DINF_TYPE_SEQUENTIAL;
  return l;
}

void DiscinfoBuilder::startElement(XMLString* name, AttributeList& attributes) {
  Started st{};
  if (!beginElement(name, attributes, &st)) return;
  if (st.declared > 0 && dinfo_) dinfo_->version = version_;
  const int32_t parent = top()->kind;
  const bool inNs = st.ns == META_NS_DISCINFO;
  int32_t kind = E_UNKNOWN;
  void* target = nullptr;
  auto is = [&](const char* n) { return inNs && nameIs(st.local, st.llen, n); };

  // Skipping is inherited, so a whole subtree is passed over without further records.
  if (parent == E_SKIPPED) {
    kind = E_SKIPPED;
  } else if (parent == E_DOCUMENT) {
    if (!is("discinfo")) {
      recStop(META_E_INVLD_ROOT);
      return;
    }
    if (!readRoot(attributes, META_NS_DISCINFO)) return;
    kind = E_DISCINFO;
  } else if (parent == E_DISCINFO && (is("history") || is("lastFrameLtc"))) {
    kind = is("history") ? E_HISTORY : E_LTC;
    if (count_[kind] > 0) {
      recGeneral(META_E_INVLD_ELM_N);
      kind = E_SKIPPED;
    } else if (!onlyDeclarations(attributes)) {
      return;
    }
  } else if ((parent == E_HISTORY || parent == E_LTC) && (is("clip") || is("editlist") || is("sequential"))) {
    const bool history = parent == E_HISTORY;
    // An editlist under history gives E_H_CLIP + 1, which is E_H_EDITLIST.
    kind = (history ? E_H_CLIP : E_L_CLIP) + (is("clip") ? 0 : is("editlist") ? 1 : 2);
    if ((kind == E_H_SEQUENTIAL || kind == E_L_SEQUENTIAL) && count_[kind] > 0) {
      recGeneral(META_E_INVLD_ELM_N);
      kind = E_SKIPPED;
    } else {
      target = history ? startHistory(kind, attributes) : startLtc(kind, attributes);
      // A null target alone does not end the run: a refused entry still gets its frame, so that
      // its end tag finds something to pop.
      if (stop_) return;
    }
  }
  if (kind == E_UNKNOWN) {
    // Outside the two lists an unplaced element is first an unknown one; a name of the vocabulary is
    // then also offered as misplaced.
    if (parent != E_HISTORY && parent != E_LTC) recNarrow(META_E_EXST_UKNWN_ELM);
    // A clip directly under discinfo is recorded as unknown first. With mode_ 2 the code 2 then
    // replaces that record; otherwise the first one stays. Inside the two lists a misplaced known
    // name offers 2 straight away.
    if (dinfVocabulary(st.local, st.llen)) {
      recGeneral(2);
    } else {
      recNarrow(META_E_EXST_UKNWN_ELM);
    }
  }
  // Each element that lets parsing go on needs one push, because endElement pops one frame per
  // close. Without it the parent's frame would be lost.
  if (!push(kind, target)) return;
  ++count_[kind];
}

extern "C" _MetaResult dinfParseDiscInfo(const char* text, int length, _DinfDiscInfo** out,
                                         _XmlParserHandler* handle, _DinfErrInfo* err) {
  if (!text || !out || !handle || !err) return META_INVALIDARG;
  std::memset(err, 0, sizeof *err);
  return discParseRun<DiscinfoBuilder>(
      "ParseDiscInfo xmlEntryWorkBuf error", text, length, out, handle,
      [](_DinfDiscInfo** o) { return dinfAllocateDiscInfoOnly(o) == META_OK; },
      [](_DinfDiscInfo* d) { dinfFreeDiscInfo(d); },
      [err](DiscinfoBuilder& b, _DinfDiscInfo* d, Locator** locator) { b.SetData(d, err, locator); });
}
