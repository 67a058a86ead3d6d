// EditItemBuilder: element dispatch, attribute scanners and the recording rules of the SMIL reader,
// and smiParseEditlist.
#include "smi_builder.h"

#include <metalib/meta_enum.h>
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>
#include <metalib/xmllib_debuglog.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "idx/idx_edl.h"
#include "idx_parse_run.h"

namespace {

constexpr const char* kSmiBuilderUnit = "smi_builder";
// Fixed head of every accepted src value: 15 characters of scheme and 20 hexadecimal digits of
// label, 35 in all. The 44 digits that follow are the part stored in the item.
constexpr const char kUmidUrn[] = "urn:smpte:umid:060A2B34010101050101";
constexpr unsigned kUmidUrnLen = sizeof kUmidUrn - 1;
constexpr unsigned kUmidPrefixLen = sizeof "urn:smpte:umid:" - 1;

// [+-]digits, optionally a point and one or two digits.
bool levelNumber(const char* v, unsigned n) {
  // Takes "-3", "+10" and "1.25"; refuses "", "+", ".5", "1." and "1.234".
  unsigned i = 0;
  if (i < n && (v[i] == '+' || v[i] == '-')) ++i;
  const unsigned intStart = i;
  while (i < n && v[i] >= '0' && v[i] <= '9') ++i;
  if (i == intStart) return false;
  if (i == n) return true;
  if (v[i] != '.') return false;
  const unsigned decStart = ++i;
  while (i < n && v[i] >= '0' && v[i] <= '9') ++i;
  // For "1.25" decStart is 2 and i ends at 4, so two decimals pass. Any trailing character leaves
  // i short of n and fails.
  return i == n && i - decStart >= 1 && i - decStart <= 2;
}

}  // namespace

// The S_DOCUMENT frame stands for the parent of the root element, so startElement can dispatch the
// root by the top of the stack like any other element.
EditItemBuilder::EditItemBuilder() { push(S_DOCUMENT, nullptr); }

EditItemBuilder::~EditItemBuilder() {
  while (stack_) pop();
}

// Has to run before the parse, since the items are hung on table_ and the findings go to err_,
// which is cleared here. The locator is kept as a pointer to the handler's slot and is looked up
// only when a finding is recorded.
void EditItemBuilder::SetData(_SmiEditItemTable* table, _SmiErrInfo* err, Locator** locator) {
  table_ = table;
  err_ = err;
  locator_ = locator;
  if (err_) std::memset(err_, 0, sizeof *err_);
}

// Brings stack, counts and time type back to the start of a document; the report and the table
// stay as SetData left them.
void EditItemBuilder::startDocument() {
  stop_ = false;
  while (stack_) pop();
  std::memset(count_, 0, sizeof count_);
  docTimeType_ = 0;
  push(S_DOCUMENT, nullptr);
}

// ---- stack ----

bool EditItemBuilder::push(int32_t kind, void* item) {
  if (idxSaxPush(&stack_, kind, item)) return true;
  setErrorInfo(META_E_MEMOVER);
  return false;
}

void EditItemBuilder::pop() { idxSaxPop(&stack_); }

// Counting follows a successful push. count_ runs over the whole document, not per parent; only
// S_PAR is reset, when a body opens. Frames pushed directly with push are not counted.
bool EditItemBuilder::open(int32_t kind, void* item) {
  if (!push(kind, item)) return false;
  ++count_[kind];
  return true;
}

// The frame is needed even for an ignored element, because endElement pops one frame per end tag.
// Children of S_UNKNOWN match no case in startChild and so become unknown as well. Pass false when
// the caller has already recorded a finding.
void EditItemBuilder::openUnknown(bool record) {
  if (record) setErrorInfo(META_E_EXST_UKNWN_ELM);
  push(S_UNKNOWN, nullptr);
}

// ---- recording ----

void EditItemBuilder::setErrorInfo(int32_t code) {
  if (!err_) return;
  if (code == META_E_MEMOVER || code == META_E_FATAL) {
    err_->errorno = code;
    err_->line = 0;
    stop_ = true;
    return;
  }
  const int32_t kept = err_->errorno;
  auto warning = [](int32_t e) { return e == 0 || e == META_E_UKNWN_NS || e == META_E_EQUIP_LMT_DATA; };
  auto soft = [](int32_t e) {
    return e == META_E_EXST_UKNWN_ELM || e == META_E_EXST_UKNWN_ATTR || e == META_E_UPPER_VER;
  };
  bool store = kept == 0 || (!warning(code) && (kept == META_E_UKNWN_NS || kept == META_E_EQUIP_LMT_DATA));
  // When newer_ is 2, unknown elements, unknown attributes and META_E_UPPER_VER rank just above
  // the warnings, so a harder finding later in the text can still replace them.
  if (!store && newer_ == 2 && soft(kept)) store = !warning(code) && !soft(code);
  if (!store) return;
  err_->errorno = code;
  err_->line = locator_ && *locator_ ? static_cast<int32_t>((*locator_)->getLineNumber()) : 0;
}

// ---- events ----

void EditItemBuilder::fatalError(SAXParseException& exception) {
  // Overwrites any kept finding with the parser's own code and line, bypassing the ranking in
  // setErrorInfo.
  if (err_) {
    err_->errorno = idxSaxFatalCode(exception);
    err_->line = static_cast<int32_t>(exception.getLineNumber());
  }
  stop_ = true;
}

void EditItemBuilder::characters(XMLString* text, unsigned) {
  if (stop_ || !text) return;
  // White space between elements is ignored. Other text is recorded but does not end the parse.
  if (!text->IsWhiteSpace()) setErrorInfo(newer_ == 2 ? META_E_UPPER_VER : META_E_EXST_UKNWN_CD);
}

// Registers the element's namespace declarations first, then resolves its prefix against them, and
// only then dispatches on the kind of the enclosing frame. The order matters because an element
// may use a prefix that it declares itself.
void EditItemBuilder::startElement(XMLString* name, AttributeList& attributes) {
  if (stop_ || !stack_) return;
  // Raised before the scan, so declarations are filed under this element's depth; endElement
  // removes them with the same number before lowering it.
  ++depth_;
  const unsigned count = attributes.getLength();

  _MetaErrno nsErr = META_E_NONE;
  int32_t versionType = META_XML_EDITLIST;
  int declared = metaScanNameSpaceDefinition(META_XML_EDITLIST, depth_, attributes, count, &nsErr, &pfx_, &version_);
  // Declarations that fail as an edit list are read again as take information. The first attempt's
  // entries for this depth are removed beforehand. Below head a failed scan is neither retried nor
  // recorded.
  if (nsErr != META_E_NONE && !inHead_) {
    metaChkAndDelNsDef(depth_, &pfx_);
    nsErr = META_E_NONE;
    versionType = META_XML_TAKEINFO;
    declared = metaScanNameSpaceDefinition(META_XML_TAKEINFO, depth_, attributes, count, &nsErr, &pfx_, &version_);
    if (nsErr != META_E_NONE) setErrorInfo(nsErr);
  }
  if (stop_) return;
  // An element that declares nothing keeps the judgement made for an earlier one.
  if (declared > 0) newer_ = metaIsUpperVer(versionType, version_);

  _MetaNmSpcType type = META_NS_NONE;
  unsigned llen = 0;
  const char* local = metaGetEleStrExceptPrefix(idxSaxText(name), name->GetLength(), &type, &llen, &pfx_);
  if (!local || type == META_NS_UNDECLARED) {
    stopWith(META_E_UKNWN);
    return;
  }
  // Must be set before startChild: both the element name test and the attribute lookup use it.
  ns_ = type;
  startChild(stack_->kind, local, llen, attributes, count);
}

// The enclosing frame decides which names are legal. A case that returns has dealt with the
// element; one that breaks falls through to the end, where the element is recorded as unknown and
// skipped.
void EditItemBuilder::startChild(int32_t parent, const char* local, unsigned llen, AttributeList& attrs,
                                 unsigned count) {
  auto is = [&](const char* name) { return accepted(ns_) && idxSaxNameIs(local, llen, name); };
  switch (parent) {
    case S_DOCUMENT:
      if (!is("smil")) {
        stopWith(META_E_INVLD_ROOT);
        return;
      }
      // scansmil returns false without stopping in just one case: the umid was read but no known
      // namespace was declared.
      if (!scansmil(attrs, count)) {
        if (!stop_) stopWith(META_E_NEXST_F_NS);
        return;
      }
      open(S_SMIL, table_);
      return;
    case S_SMIL:
      if (is("body")) {
        // A second body is recorded yet still opened and counted, so the check at the end of smil,
        // which wants exactly one, then stops the parse.
        if (count_[S_BODY] > 0) setErrorInfo(META_E_INVLD_ELM_N);
        if (!declaredOnly(attrs, count)) setErrorInfo(META_E_EXST_UKNWN_ATTR);
        // Lets the check at the end of this body count only its own par.
        count_[S_PAR] = 0;
        if (!stop_) open(S_BODY, nullptr);
        return;
      }
      if (is("head")) {
        inHead_ = true;
        // Remembered so that endElement can tell the end of head from the end of something inside
        // it.
        headDepth_ = depth_;
        if (count_[S_HEAD] > 0) {
          stopWith(META_E_INVLD_ELM_N);
          return;
        }
        if (count > 0) setErrorInfo(META_E_EXST_UKNWN_ATTR);
        open(S_HEAD, nullptr);
        return;
      }
      break;
    case S_HEAD:
      if (is("metadata")) {
        open(S_METADATA, nullptr);
      } else {
        setErrorInfo(META_E_EQUIP_LMT_DATA);
        openUnknown(false);
      }
      return;
    case S_METADATA:
      if (is("NonRealTimeMeta")) return void(open(S_NRTMETA, nullptr));
      break;
    case S_NRTMETA:
      // This ref carries no edit item. Its null data is what keeps it apart from an item's ref in
      // the S_REF case below.
      if (is("ref")) return void(open(S_REF, nullptr));
      break;
    case S_BODY:
      if (is("par")) {
        if (count_[S_PAR] > 0) {
          setErrorInfo(META_E_INVLD_ELM_N);
        } else {
          scanpar(false, attrs, count);
        }
        if (!stop_) open(S_PAR, nullptr);
        return;
      }
      break;
    case S_PAR:
    case S_SWITCH_PAR:
      if (is("ref")) return startItem(S_REF, false, attrs, count);
      if (is("video")) return startItem(S_VIDEO, false, attrs, count);
      if (is("audio")) return startItem(S_AUDIO, false, attrs, count);
      if (is("metastream")) return startItem(S_METASTREAM, false, attrs, count);
      if (is("par")) {
        // Read as the enclosing par; not counted, so the body keeps its one par.
        setErrorInfo(2);
        push(parent, nullptr);
        return;
      }
      if (is("switch")) {
        // The count covers the document, so a second switch is recorded wherever it stands, and is
        // still read.
        if (count_[S_SWITCH] > 0) setErrorInfo(META_E_INVLD_ELM_N);
        open(S_SWITCH, nullptr);
        return;
      }
      break;
    case S_SWITCH:
      if (is("ref")) return startItem(S_REF, true, attrs, count);
      if (is("par")) {
        if (count_[S_SWITCH_PAR] > 0) {
          setErrorInfo(META_E_INVLD_ELM_N);
        } else {
          scanpar(true, attrs, count);
        }
        if (!stop_) open(S_SWITCH_PAR, nullptr);
        return;
      }
      break;
    case S_REF:
    case S_AUDIO:
      // Accepted only below an edit item and in an edit list namespace; in take information the
      // element is treated as unknown.
      if (stack_->data && (ns_ == META_NS_EDL || ns_ == META_NS_EDITLIST) && idxSaxNameIs(local, llen, "animate")) {
        setErrorInfo(META_E_EQUIP_LMT_DATA);
        OutputDebugMessageLib(kSmiBuilderUnit, "startElement", __LINE__, "<animate> META_E_EQUIP_LMT_DATA");
        open(S_ANIMATE, nullptr);
        return;
      }
      break;
    default:
      break;
  }
  openUnknown(true);
}

// Passing last_ along carries the document order from one item to the next. The item is requested
// before its attributes are read, and is not freed here when they prove wrong.
void EditItemBuilder::startItem(int32_t kind, bool inSwitch, AttributeList& attrs, unsigned count) {
  _SmiEditItem* item = nullptr;
  if (_smiAllocateEditItem(&table_->head, last_, &item) != META_OK) {
    setErrorInfo(META_E_MEMOVER);
    return;
  }
  last_ = item;
  if (!scanEditItem(item, kind, inSwitch, attrs, count)) {
    // A false result without a stop means that a required attribute is missing.
    if (!stop_) stopWith(META_E_INVLD_ELM_N);
    return;
  }
  open(kind, item);
}

void EditItemBuilder::endElement(XMLString*) {
  if (stop_ || !stack_) return;
  // With head at depth 2, the end of metadata at depth 3 leaves the flag set and the end of head
  // at depth 2 clears it. This must be tested before depth_ is lowered.
  if (inHead_ && depth_ <= headDepth_) inHead_ = false;
  metaChkAndDelNsDef(depth_, &pfx_);
  --depth_;
  switch (stack_->kind) {
    case S_SWITCH:
      // Minimum counts can be judged only here, once all children have been seen. A failed check
      // leaves its frame on the stack for the destructor or startDocument to pop.
      if (count_[S_SWITCH_PAR] != 1) return stopWith(META_E_INVLD_ELM_N);
      break;
    case S_BODY:
      if (count_[S_PAR] != 1) return stopWith(META_E_INVLD_ELM_N);
      break;
    case S_SMIL:
      if (count_[S_BODY] != 1) return stopWith(META_E_INVLD_ELM_N);
      // A document with a head that is otherwise without findings ends with this warning.
      if (count_[S_HEAD] > 0 && err_ && err_->errorno == 0) setErrorInfo(META_E_EQUIP_LMT_DATA);
      break;
    default:
      break;
  }
  pop();
}

// ---- attributes ----

bool EditItemBuilder::attrAt(AttributeList& attrs, unsigned i, Attr* out) {
  if (idxSaxAttrAt(attrs, i, ns_, &pfx_, out)) return true;
  stopWith(META_E_UKNWN);
  return false;
}

bool EditItemBuilder::isDeclaration(const Attr& a) { return idxSaxIsDeclaration(a); }

bool EditItemBuilder::accepted(int32_t ns) {
  return ns == META_NS_EDL || ns == META_NS_EDITLIST || ns == META_NS_TAKEINFO;
}

// Returns true when an attribute cannot be resolved: attrAt has then already stopped the parse,
// and the caller should not record a second finding.
bool EditItemBuilder::declaredOnly(AttributeList& attrs, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, &a)) return true;
    if (!isDeclaration(a)) return false;
  }
  return true;
}

// Needs a valid umid and at least one known namespace. Foreign namespaces and attributes are only
// recorded.
bool EditItemBuilder::scansmil(AttributeList& attrs, unsigned count) {
  if (count == 0) {
    stopWith(META_E_NEXST_F_ATTR);
    return false;
  }
  bool umid = false;
  bool ok = false;
  for (unsigned i = 0; i < count; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, &a)) return false;
    if (isDeclaration(a)) {
      int version = 0;
      const int kind = metaScanNameSpaceString(META_XML_EDITLIST, a.value, a.vlen, &version);
      if (kind == META_NS_EDL || kind == META_NS_EDITLIST) {
        ok = true;
      } else if (metaScanNameSpaceString(META_XML_TAKEINFO, a.value, a.vlen, &version) == META_NS_TAKEINFO) {
        ok = true;
        // A take information namespace marks the table whatever the order of declarations, even
        // beside an edit list one.
        table_->type = 2;
      } else {
        setErrorInfo(META_E_UKNWN_NS);
      }
      continue;
    }
    if (accepted(a.ns) && idxSaxNameIs(a.local, a.llen, "umid")) {
      // 64 digits give the 32 bytes of the UMID. The copy has room for a terminator and leaves the
      // attribute text untouched.
      char digits[65] = {};
      if (a.vlen != 64) {
        badValue();
        stop_ = true;
        return false;
      }
      std::memcpy(digits, a.value, 64);
      if (metaStrUprXDigit(digits, 64) != 0 || meta_strtoubx(digits, 32, table_->umid) != 0) {
        badValue();
        stop_ = true;
        return false;
      }
      umid = true;
      continue;
    }
    setErrorInfo(META_E_EXST_UKNWN_ATTR);
  }
  if (!umid) {
    stopWith(META_E_NEXST_F_ATTR);
    return false;
  }
  return ok;
}

// Nothing is kept from a par. On the one inside a switch, systemComponent is tolerated whatever
// its value.
void EditItemBuilder::scanpar(bool inSwitch, AttributeList& attrs, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, &a)) return;
    if (isDeclaration(a)) continue;
    if (inSwitch && accepted(a.ns) && idxSaxNameIs(a.local, a.llen, "systemComponent")) continue;
    setErrorInfo(META_E_EXST_UKNWN_ATTR);
  }
}

bool EditItemBuilder::scanTime(const Attr& a, _SmiTime* out, bool docType) {
  if (smiTransSmpteTcToFrame(a.value, a.vlen, out) != META_OK) {
    badValue();
    return false;
  }
  // The first begin or end fixes the time type for the whole document, and a later one of another
  // type stops the parse. Clip times pass false, since they need to agree only with each other.
  if (docType) {
    if (docTimeType_ == 0) docTimeType_ = out->type;
    if (out->type != docTimeType_) {
      stopWith(META_E_INVLD_TYPE);
      return false;
    }
  }
  return true;
}

// The limit counts the terminator: 65 admits 64 characters. An empty, overlong or unkept text is
// dropped and the item goes on; false is returned only when memory runs out.
bool EditItemBuilder::keepText(char** slot, unsigned limit, bool kept, const Attr& a) {
  if (a.vlen == 0) return true;
  if (a.vlen >= limit) {
    badValue();
    return true;
  }
  if (!kept) {
    setErrorInfo(META_E_EQUIP_LMT_DATA);
    return true;
  }
  auto* text = static_cast<char*>(xmlMemAlloc(a.vlen + 1));
  if (!text) {
    setErrorInfo(META_E_MEMOVER);
    return false;
  }
  std::memcpy(text, a.value, a.vlen);
  text[a.vlen] = '\0';
  // Frees the earlier text if the same attribute arrives again, for instance under another
  // accepted prefix.
  if (*slot) xmlMemFree(*slot);
  *slot = text;
  return true;
}

void EditItemBuilder::scanSoundLevel(_SmiEditItem* item, int32_t kind, const Attr& a) {
  if (a.vlen == 0) return;
  if (kind != S_REF && kind != S_AUDIO) {
    setErrorInfo(META_E_EQUIP_LMT_DATA);
    return;
  }
  if (a.vlen == 1 || a.vlen > 8) return badValue();
  int32_t unit = 0;
  unsigned number = a.vlen;
  // "50%" gives unit 1 with 2 number characters, "-3.5dB" gives unit 2 with 4. A value without a
  // unit is refused.
  if (a.value[a.vlen - 1] == '%') {
    unit = 1;
    number -= 1;
  } else if (a.vlen >= 2 && a.value[a.vlen - 2] == 'd' && a.value[a.vlen - 1] == 'B') {
    unit = 2;
    number -= 2;
  }
  if (unit == 0 || !levelNumber(a.value, number)) return badValue();
  char text[9] = {};
  std::memcpy(text, a.value, a.vlen - 1);
  int32_t integer = 0;
  int32_t decimal = 0;
  smiGetIntAndDec(text, &integer, &decimal);
  const int32_t r = smiSetSoundLevelCore(item, unit, integer, decimal);
  if (r == META_OUTOFMEMORY) {
    setErrorInfo(META_E_MEMOVER);
  } else if (r != META_OK) {
    badValue();
  }
}

// "CH1".."CH8" joined by ";": at most eight entries; distinct asks for no repeated channel.
bool EditItemBuilder::scanTrack(const char* v, unsigned n, int32_t* ch, int32_t* count, bool distinct) {
  // Each entry takes three characters and a separator except the last, so n must be one less than
  // a multiple of 4: "CH1;CH2" has 7, giving 8 / 4 = 2 entries. This also keeps the reads at i + 2
  // within the text.
  if (n < 3 || (n + 1) % 4 != 0 || (n + 1) / 4 > 8) return false;
  *count = 0;
  unsigned seen = 0;
  for (unsigned i = 0; i < n; i += 4) {
    if (v[i] != 'C' || v[i + 1] != 'H' || v[i + 2] < '1' || v[i + 2] > '8') return false;
    if (i + 3 < n && v[i + 3] != ';') return false;
    const int32_t c = v[i + 2] - '0';
    if (distinct && (seen & (1u << c))) return false;
    seen |= 1u << c;
    ch[(*count)++] = c;
  }
  return true;
}

// Handles one attribute, leaving in s what can be judged only when all are known. Returns false
// when the parse has stopped; lesser findings are recorded and the scan continues.
bool EditItemBuilder::scanAttr(_SmiEditItem* item, int32_t kind, bool inSwitch, const Attr& a, ItemScan& s) {
  auto is = [&](const char* name) { return idxSaxNameIs(a.local, a.llen, name); };
  const bool textKept = kind == S_REF || kind == S_VIDEO;
  if (!accepted(a.ns)) {
    setErrorInfo(META_E_EXST_UKNWN_ATTR);
    return true;
  }
  if (is("src")) {
    // The scheme as written; the label's hexadecimal digits in either case.
    if (a.vlen != kUmidUrnLen + 44 || std::strncmp(a.value, kUmidUrn, kUmidPrefixLen) != 0 ||
        strncasecmp(a.value + kUmidPrefixLen, kUmidUrn + kUmidPrefixLen, kUmidUrnLen - kUmidPrefixLen) != 0 ||
        meta_strtoubx(a.value + kUmidUrnLen, IDX_UMID_SIZE, item->umid) != 0) {
      badValue();
      stop_ = true;
      return false;
    }
    s.src = true;
  } else if (is("clipBegin") || is("clipEnd")) {
    const bool begin = is("clipBegin");
    _SmiTime* t = begin ? &item->clip_begin : &item->clip_end;
    if (!scanTime(a, t, false)) return stop_ = true, false;
    (begin ? s.clipBegin : s.clipEnd) = true;
    // Checked when the second of the two arrives, in whichever order they are written.
    if (s.clipBegin && s.clipEnd && item->clip_begin.type != item->clip_end.type) {
      stopWith(META_E_INVLD_TYPE);
      return false;
    }
  } else if (is("begin")) {
    if (!scanTime(a, &item->begin, true)) return stop_ = true, false;
    s.begin = true;
  } else if (is("end")) {
    _SmiTime t{};
    // Tried first without the document type, so that a malformed end is recorded and then treated
    // as absent, whereas a well-formed one of the wrong type stops the parse in scanTime.
    if (smiTransSmpteTcToFrame(a.value, a.vlen, &t) != META_OK) {
      badValue();
    } else if (scanTime(a, &t, true)) {
      s.end = true;
      s.endTime = t;
    }
  } else if (is("id")) {
    return keepText(&item->id, 65, textKept, a);
  } else if (is("title")) {
    return keepText(&item->title, 128, textKept, a);
  } else if (is("alt")) {
    return keepText(&item->alt, 512, textKept, a);
  } else if (is("soundLevel")) {
    scanSoundLevel(item, kind, a);
  } else if (is("systemComponent")) {
    if (!inSwitch || kind != S_REF) {
      setErrorInfo(META_E_EXST_UKNWN_ATTR);
    } else {
      s.systemComponent = true;
      // Points into the attribute text without copying it; setComponent reads it before the scan
      // of this element returns.
      s.sysValue = a.value;
      s.sysLen = a.vlen;
    }
  } else if (is("trackSrc") || is("trackDst")) {
    if (kind != S_AUDIO) {
      setErrorInfo(META_E_EXST_UKNWN_ATTR);
      return true;
    }
    const bool src = is("trackSrc");
    // Outputs must be distinct, as each has a single source. A source may repeat, so one channel
    // can feed two outputs.
    if (!scanTrack(a.value, a.vlen, src ? s.srcCh : s.dstCh, src ? &s.nSrc : &s.nDst, !src)) {
      badValue();
      stop_ = true;
      return false;
    }
    (src ? s.trackSrc : s.trackDst) = true;
  } else {
    setErrorInfo(META_E_EXST_UKNWN_ATTR);
  }
  return !stop_;
}

bool EditItemBuilder::scanEditItem(_SmiEditItem* item, int32_t kind, bool inSwitch, AttributeList& attrs,
                                   unsigned count) {
  ItemScan s{};
  for (unsigned i = 0; i < count; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, &a)) return false;
    if (isDeclaration(a)) continue;
    if (!scanAttr(item, kind, inSwitch, a, s) || stop_) return false;
  }
  // Checks across attributes wait until here because XML leaves attribute order free.
  if (s.trackSrc && s.trackDst && s.nSrc != s.nDst) {
    stopWith(META_E_INVLD_TYPE);
    return false;
  }
  if (s.clipBegin && s.clipEnd) {
    const int32_t r = smiCalcDuration(item->begin.frame, s.endTime.frame, s.end ? 1 : 0, item->clip_begin.frame,
                                      item->clip_end.frame, &item->duration);
    // A duration that does not work out is tolerated when META_E_UPPER_VER is the kept finding.
    if (r != META_OK && !(err_ && err_->errorno == META_E_UPPER_VER)) {
      stopWith(r == META_FAIL ? META_E_INVLD_RANGE : META_E_INVLD_TYPE);
      return false;
    }
  }
  if (!setAudioMap(item, kind, s)) return false;
  setComponent(item, kind, s);
  // An audio item that names outputs without sources counts as incomplete, just like one lacking
  // src, begin or a clip time.
  return s.src && s.clipBegin && s.clipEnd && s.begin && !(kind == S_AUDIO && s.trackDst && !s.trackSrc);
}

bool EditItemBuilder::setAudioMap(_SmiEditItem* item, int32_t kind, const ItemScan& s) {
  if (kind != S_REF && kind != S_AUDIO) return true;
  if (kind == S_REF || !s.trackSrc) {
    // audiomap is indexed by output channel minus 1 and holds the source channel, 0 for none. Here
    // each channel feeds itself.
    for (int k = 0; k < 8; ++k) item->audiomap[k] = static_cast<uint8_t>(k + 1);
    return true;
  }
  if (s.trackDst) {
    // trackSrc "CH1;CH2" with trackDst "CH3;CH4" sets audiomap[2] to 1 and audiomap[3] to 2.
    for (int32_t k = 0; k < s.nSrc && k < s.nDst; ++k) item->audiomap[s.dstCh[k] - 1] = static_cast<uint8_t>(s.srcCh[k]);
    return true;
  }
  for (int32_t k = 0; k < s.nSrc; ++k) {
    const int32_t c = s.srcCh[k];
    // Without trackDst each source goes to the output of the same number, so a repeated source
    // would claim its output twice. The test relies on the map being zero beforehand.
    if (item->audiomap[c - 1] != 0) {
      stopWith(META_E_INVLD_TYPE);
      return false;
    }
    item->audiomap[c - 1] = static_cast<uint8_t>(c);
  }
  return true;
}

void EditItemBuilder::setComponent(_SmiEditItem* item, int32_t kind, const ItemScan& s) {
  switch (kind) {
    case S_VIDEO:
      item->component = SMI_TRACK_VIDEO;
      break;
    case S_METASTREAM:
      item->component = SMI_TRACK_RTMETA;
      break;
    case S_AUDIO:
      if (!s.trackSrc) {
        item->component = SMI_TRACK_AUDIO_ALL;
      } else {
        // One bit per source channel, not output: "CH1;CH3" gives 1 | 4 = 5. Repeated sources set
        // the same bit again.
        for (int32_t k = 0; k < s.nSrc; ++k) item->component |= 1u << (s.srcCh[k] - 1);
      }
      break;
    default:
      // A ref without systemComponent covers all tracks. A value that none of these tests
      // recognises leaves component as it was and is not recorded.
      if (!s.systemComponent || idxSaxNameIs(s.sysValue, s.sysLen, "RV-EDL")) {
        item->component = SMI_TRACK_ALL;
      } else if (idxSaxNameIs(s.sysValue, s.sysLen, "RV-SubStream")) {
        item->component = SMI_TRACK_PROXY;
      } else if (metaVideoCodecScan(s.sysValue, s.sysLen) != 0) {
        item->component = SMI_TRACK_VIDEO;
      } else if (metaRMetaKindScan(s.sysValue, s.sysLen) != 0) {
        item->component = SMI_TRACK_RTMETA;
      }
      break;
  }
}

// ---- entry ----

extern "C" int32_t smiParseEditlist(const char* text, int32_t length, _SmiEditItemTable** table,
                                    _XmlParserHandler* handler, _SmiErrInfo* error) {
  if (!text || !table || !handler || !error) return META_INVALIDARG;
  // The shared runner receives the steps that differ per format: allocate the table, attach it to
  // the builder, read the finding, free the table. The finding is passed as a function because it
  // is filled in during the parse.
  return idxRunParse<EditItemBuilder>(
      "ParseEditlist xmlEntryWorkBuf error", text, length, table, handler, error,
      [](_SmiEditItemTable** out) { return _smiAllocateEditItemTable(out) == META_OK; },
      [&](EditItemBuilder* builder, _SmiEditItemTable* model) { builder->SetData(model, error, &handler->locator); },
      [&]() { return error->errorno; }, [](_SmiEditItemTable* model) { _smiFreeEditItemTable(&model); });
}
