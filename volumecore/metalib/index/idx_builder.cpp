// IndexBuilder: element dispatch, attribute scanners, entry checks and the recording rules.
#include "idx_builder.h"

#include <metalib/meta_enum.h>
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>
#include <metalib/xmllib_debuglog.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "idx/idx_edl.h"
#include "metalib/meta_smi.h"

// Fallback clip limit, used when clipLimit_ is not positive. While both are 0, the test count_ >=
// limit already holds for the first clip, so clips are skipped with a warning.
int32_t OSKO_IDX_MAX_CLIP_NUM = 0;

namespace {

constexpr const char* kBuilderUnit = "idx_builder";
constexpr int32_t kSkipped = IndexBuilder::E_KIND_COUNT;  // stack kind: content passed over silently
constexpr int32_t kMaxEntries = 99;                       // edit lists and components
// Only the first 1200 clips have a bit in clip_err_map. Later ones can still be dropped, but
// setErrMap leaves them unmarked.
constexpr int32_t kMapBits = 1200;
constexpr int32_t kMaxClipAudio = 64;     // more audio elements than this give 33
constexpr int32_t kMaxMeta = 65535;       // nrt_meta_num is 16 bits
constexpr unsigned kListBuffer = 2048;    // a longer rate or codec list is refused

// Gives a block with all bytes zero, so list links and text pointers start out null. The result is
// null when the allocation fails, and the caller must test it.
template <class T>
T* zeroed() {
  void* block = xmlMemAlloc(sizeof(T));
  if (block) std::memset(block, 0, sizeof(T));
  return static_cast<T*>(block);
}

// Reads a number as strtol does (leading blanks, a sign, digits up to the first other character).
// False when there is no digit or the value leaves the int range; digitsOnly tells whether the
// whole text is digits.
bool readInt(const char* v, unsigned n, int32_t* out, bool* digitsOnly) {
  unsigned i = 0;
  *digitsOnly = n > 0;
  for (unsigned k = 0; k < n; ++k) {
    if (v[k] < '0' || v[k] > '9') *digitsOnly = false;
  }
  while (i < n && std::isspace(static_cast<unsigned char>(v[i]))) ++i;
  bool negative = false;
  if (i < n && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  if (i >= n || v[i] < '0' || v[i] > '9') return false;
  int64_t value = 0;
  for (; i < n && v[i] >= '0' && v[i] <= '9'; ++i) {
    value = value * 10 + (v[i] - '0');
    // Stops before value can overflow 64 bits on a long run of digits. One more than INT_MAX is
    // let through here because the sign is applied later: "-2147483648" is accepted, while
    // "2147483648" is refused by the range test below.
    if (value > static_cast<int64_t>(INT_MAX) + 1) return false;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// True when the text starts as a number (blanks, a sign, a digit): readInt refused it for its size.
bool numberLead(const char* v, unsigned n) {
  unsigned i = 0;
  while (i < n && std::isspace(static_cast<unsigned char>(v[i]))) ++i;
  if (i < n && (v[i] == '+' || v[i] == '-')) ++i;
  return i < n && v[i] >= '0' && v[i] <= '9';
}

// Empty text also gives true, so an empty clipBegin reads as frame 0.
bool allZeros(const char* v, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    if (v[i] != '0') return false;
  }
  return true;
}

// "X" and four digits 1..9999.
bool readId(const char* v, unsigned n, char letter, int32_t* out) {
  if (n != 5 || v[0] != letter) return false;
  int32_t id = 0;
  for (unsigned i = 1; i < 5; ++i) {
    if (v[i] < '0' || v[i] > '9') return false;
    id = id * 10 + (v[i] - '0');
  }
  // 0000 has the right form but is no valid id. The output is written only after this test, so a
  // refused id leaves the caller's field as it was; "C0012" with letter C gives 12.
  if (id < 1) return false;
  *out = id;
  return true;
}

bool readUmid(const char* v, unsigned n, uint8_t* out) {
  // Decoding goes into a local buffer first, so a text that fails halfway does not leave a partly
  // written umid in the caller's field. The text needs exactly two characters for each byte.
  uint8_t bytes[IDX_UMID_SIZE];
  if (n != 2 * IDX_UMID_SIZE || meta_strtoubx(v, IDX_UMID_SIZE, bytes) != 0) return false;
  std::memcpy(out, bytes, sizeof bytes);
  return true;
}

// Names of this vocabulary: an unrecognised element with one of them records 2, any other 5.
bool vocabularyName(const char* local, unsigned llen) {
  static const char* const kNames[] = {"clip",     "meta",      "root",      "audio",         "video",
                                       "rtmeta",   "editlist",  "playlist",  "indexFile",     "clipTable",
                                       "subStream", "component", "editlistTable", "componentTable"};
  for (const char* name : kNames) {
    if (idxSaxNameIs(local, llen, name)) return true;
  }
  return false;
}

bool allPresent(const bool* present, int n) {
  for (int i = 0; i < n; ++i) {
    if (!present[i]) return false;
  }
  return true;
}

// Bits run from the high end of each byte: n = 0 sets 0x80 in byte 0, n = 10 sets 0x20 in byte 1.
// The caller must have checked n against the size of the map.
void setBit(uint8_t* map, int32_t n) { map[n / 8] |= static_cast<uint8_t>(0x80u >> (n % 8)); }

}  // namespace

// The bottom frame stands for the document itself, so the root element finds a parent kind and
// goes through the same dispatch as the others.
IndexBuilder::IndexBuilder() { push(E_DOCUMENT, nullptr); }

IndexBuilder::~IndexBuilder() {
  while (stack_) pop();
}

// Must run before the root element arrives, because startChild writes through index without a null
// test. err may be null: findings are then not stored, but parsing still stops where it would. The
// locator is passed by address and looked up at each finding, so it may be filled in after this
// call.
void IndexBuilder::SetData(_IdxIndexFile* index, _IdxParseErrInfo* err, Locator** locator) {
  index_ = index;
  err_ = err;
  locator_ = locator;
  if (err_) std::memset(err_, 0, sizeof *err_);
}

// ---- stack ----

bool IndexBuilder::push(int32_t kind, void* data) {
  // The frame holds the element's kind and its data pointer; endElement later hands both to
  // endEntry.
  if (idxSaxPush(&stack_, kind, data)) return true;
  if (!err_) OutputDebugMessageLib(kBuilderUnit, "push", __LINE__, "Warning : error_info == NULL");
  outOfMemory();
  return false;
}

void IndexBuilder::pop() { idxSaxPop(&stack_); }

// ---- recording ----

void IndexBuilder::put(int32_t code) {
  // Overwrites whatever is in the slot. Which finding may replace which is decided by the rec
  // functions before they call this. The line is 0 when there is no locator.
  if (!err_) return;
  err_->err_no = code;
  err_->line = locator_ && *locator_ ? (*locator_)->getLineNumber() : 0;
}

namespace {
// An empty slot or one of the two mild warnings: any soft or hard finding may take its place.
bool warningSlot(int32_t e) { return e == 0 || e == META_E_UKNWN_NS || e == META_E_EQUIP_LMT_DATA; }
// Soft findings that a hard one may replace, but only in a document of a newer version.
// META_E_EXST_UKNWN_CD is recorded as soft yet is not listed, so it keeps the slot even then.
bool softSlot(int32_t e) { return e == META_E_EXST_UKNWN_ELM || e == META_E_EXST_UKNWN_ATTR || e == META_E_UPPER_VER; }
}  // namespace

// The weakest rule: a warning is stored only while nothing else has been recorded.
void IndexBuilder::recWarning(int32_t code) {
  if (err_ && err_->err_no == 0) put(code);
}

// Replaces an empty slot or a warning. The first soft finding stays; later soft ones are ignored.
void IndexBuilder::recSoft(int32_t code) {
  if (err_ && warningSlot(err_->err_no)) put(code);
}

// The first hard finding stays. Example: an unknown attribute is followed by a missing required
// one. Normally the slot keeps the unknown attribute; with newer_ == 2 the missing attribute
// replaces it, as unknown names are to be expected there.
void IndexBuilder::recHard(int32_t code) {
  if (err_ && (warningSlot(err_->err_no) || (newer_ == 2 && softSlot(err_->err_no)))) put(code);
}

// Replaces any earlier finding without regard to rank and sets the line to 0. Parsing stops even
// when there is no err_ to write to.
void IndexBuilder::recFatal(int32_t code) {
  if (err_) {
    err_->err_no = code;
    err_->line = 0;
  }
  stop_ = true;
}

// Picks the recording rule from the code itself, for callers that hold a code chosen at run time,
// such as the result of the namespace scan. A code not listed here counts as hard.
void IndexBuilder::setErrorInfo(int32_t code) {
  switch (code) {
    case META_E_FATAL:
    case META_E_MEMOVER:
      recFatal(code);
      break;
    case META_E_UKNWN_NS:
    case META_E_EQUIP_LMT_DATA:
      recWarning(code);
      break;
    case META_E_EXST_UKNWN_ELM:
    case META_E_EXST_UKNWN_ATTR:
    case META_E_EXST_UKNWN_CD:
    case META_E_UPPER_VER:
      recSoft(code);
      break;
    default:
      recHard(code);
      break;
  }
}

// n is the entry's position in its table, counted from 0 and including entries that were dropped.
// Positions outside the map are ignored.
void IndexBuilder::setErrMap(IdxElementName kind, int32_t n) {
  if (!err_ || n < 0) return;
  if (kind == E_CLIP && n < kMapBits) setBit(err_->clip_err_map, n);
  if (kind == E_EDL && n < kMaxEntries) setBit(err_->edl_err_map, n);
  if (kind == E_CMPT && n < kMaxEntries) setBit(err_->cmpt_err_map, n);
}

// Attribute helpers are shared by entries and their child elements, so the entry concerned is
// found through entryKind_. Only a flag is set: the entry has to stay alive until its end tag,
// because child elements still write into it. endEntry then frees it.
void IndexBuilder::dropEntry() {
  if (entryKind_ == E_CLIP) dropClip_ = true;
  if (entryKind_ == E_EDL) dropEdl_ = true;
  if (entryKind_ == E_CMPT) dropCmpt_ = true;
}

// ---- events ----

void IndexBuilder::fatalError(SAXParseException& exception) {
  // An error from the parser itself replaces any earlier finding, and its line comes from the
  // exception rather than the locator.
  if (err_) {
    err_->err_no = idxSaxFatalCode(exception);
    err_->line = exception.getLineNumber();
  }
  stop_ = true;
}

// Blank text between tags is normal layout and passes. Other text is a soft finding, since no
// element here takes character content, but inside skipped elements it is ignored.
void IndexBuilder::characters(XMLString* text, unsigned) {
  if (stop_ || !stack_ || !text || stack_->kind == kSkipped) return;
  if (!text->IsWhiteSpace()) recSoft(newer_ == 2 ? META_E_UPPER_VER : META_E_EXST_UKNWN_CD);
}

// Reads the namespace declarations, resolves the element's name, lets startChild choose the kind
// and fill the data, then pushes one frame. Each path that does not stop the parse must push
// exactly one frame, because endElement pops one per end tag.
void IndexBuilder::startElement(XMLString* name, AttributeList& attributes) {
  if (stop_ || !stack_) return;
  cur_ = E_UNKNOWN;
  // Raised before the declarations are scanned, so they are stored under this element's depth.
  // endElement removes them with the same number before lowering it.
  ++depth_;
  const unsigned count = attributes.getLength();

  _MetaErrno nsErr = META_E_NONE;
  // Has to come before the name is resolved: an element may use a prefix that it declares itself,
  // as the root normally does.
  const int declared = metaScanNameSpaceDefinition(META_XML_INDEX, depth_, attributes, count, &nsErr, &pfx_, &version_);
  if (nsErr != META_E_NONE) setErrorInfo(nsErr);
  // The version is judged again only where a declaration was found; otherwise the earlier verdict
  // stays in force for the elements below.
  if (declared > 0) newer_ = metaIsUpperVer(META_XML_INDEX, version_);

  const char* qname = idxSaxText(name);
  _MetaNmSpcType type = META_NS_NONE;
  unsigned llen = 0;
  const char* local = metaGetEleStrExceptPrefix(qname, name->GetLength(), &type, &llen, &pfx_);
  if (!local || type == META_NS_UNDECLARED) {
    recHard(META_E_UKNWN);
    stop_ = true;
    return;
  }
  // setErrorInfo may have recorded a fatal code from the namespace scan, which sets stop_.
  if (stop_) return;
  // Kept for attrAt, which passes the element's namespace on when it resolves the attributes.
  ns_ = type;

  const int32_t parent = stack_->kind;
  void* parentData = stack_->data;
  // The whole subtree of a skipped element is skipped without counting or findings. A frame is
  // still pushed so that the end tags match.
  if (parent == kSkipped) {
    push(kSkipped, nullptr);
    return;
  }
  void* data = nullptr;
  if (type == META_NS_INDEX) {
    data = startChild(parent, parentData, local, llen, attributes, count);
    if (stop_) return;
  } else if (parent == E_DOCUMENT) {
    recHard(META_E_INVLD_ROOT);
    stop_ = true;
    return;
  }
  // Tested before the counter below, since kSkipped is not an element kind and must not index
  // count_. The handler that chose it has already counted the entry.
  if (cur_ == kSkipped) {
    push(kSkipped, nullptr);
    return;
  }
  // Counted only after startChild, so the start handlers see the number of earlier elements of
  // that kind: 0 for the first. At the end tag the current one is included, which is why endEntry
  // uses count - 1 as the position.
  if (cur_ != E_UNKNOWN) ++count_[cur_];
  if (!push(cur_, data)) return;
  // A known name ends up here when it stands in the wrong place, such as an audio element directly
  // under indexFile.
  if (cur_ == E_UNKNOWN) setErrorInfo(vocabularyName(local, llen) ? 2 : META_E_EXST_UKNWN_ELM);
}

void IndexBuilder::endElement(XMLString*) {
  if (stop_ || !stack_) return;
  metaChkAndDelNsDef(depth_, &pfx_);
  --depth_;
  // Elements without data, such as unknown ones or audio beyond the kept number, have nothing to
  // finish.
  if (stack_->data) endEntry(stack_->kind, stack_->data);
  // endEntry may stop the parse. The remaining frames are then released by the destructor.
  if (!stop_) pop();
}

// ---- start of a recognised child ----

void* IndexBuilder::startChild(int32_t parent, void* parentData, const char* local, unsigned llen,
                               AttributeList& attrs, unsigned count) {
  // Gives its result in two parts: cur_ names the kind, the return value is the data for the stack
  // frame. With cur_ left at E_UNKNOWN the element is reported as unknown; a known kind with null
  // data is merely counted.
  auto is = [&](const char* name) { return idxSaxNameIs(local, llen, name); };
  switch (parent) {
    case E_DOCUMENT:
      if (!is("indexFile")) {
        recHard(META_E_INVLD_ROOT);
        stop_ = true;
        return nullptr;
      }
      cur_ = E_INDEX_FILE;
      index_->ctable_path[0] = '\0';
      index_->etable_path[0] = '\0';
      index_->etable = nullptr;
      if (!scanIndex(attrs, count) && !stop_) {
        // Two things can be missing, and kesto_id tells them apart: still empty means the kestoId
        // attribute was absent, filled means the index namespace was not declared on the root.
        recHard(index_->kesto_id[0] == '\0' ? META_E_NEXST_F_ATTR : META_E_NEXST_F_NS);
        stop_ = true;
      }
      return index_;
    case E_INDEX_FILE:
      // The data pointer of a table frame is not used by its children or by endEntry; rows are
      // attached through index_ and the last pointers instead.
      if (is("clipTable")) return startTable(index_->ctable_path, 30, E_CLIP_TABLE, &index_->ctable, attrs, count);
      if (is("editlistTable")) return startTable(index_->etable_path, 30, E_EDL_TABLE, index_, attrs, count);
      if (is("componentTable")) {
        OutputDebugMessageLib(kBuilderUnit, "startElement", __LINE__, "< componentTable >");
        return startTable(index_->ptable_path, 30, E_CMPT_TABLE, &index_->ptable, attrs, count);
      }
      return nullptr;
    case E_CLIP_TABLE:
      if (is("clip")) return startClipOrComponent(false, attrs, count);
      return nullptr;
    case E_EDL_TABLE:
      if (is("editlist")) return startEditList(attrs, count);
      return nullptr;
    case E_CMPT_TABLE:
      if (is("component")) return startClipOrComponent(true, attrs, count);
      return nullptr;
    case E_CLIP: {
      auto* item = static_cast<_SmiEditItem*>(parentData);
      // The comma expression sets cur_ before the call, and startAudio depends on that order
      // because it reads count_[cur_].
      if (is("audio")) return cur_ = E_AUDIO, startAudio(item, false, attrs, count);
      if (is("meta")) return cur_ = E_META, startMeta(&item->clip->nrt_meta, &lastMeta_, attrs, count);
      if (is("rtmeta")) return cur_ = E_RTMETA, startRtMeta(item, attrs, count);
      if (is("subStream")) return cur_ = E_SUBSTREAM, startMaterial(item, false, attrs, count);
      if (is("video")) return cur_ = E_VIDEO, startMaterial(item, true, attrs, count);
      return nullptr;
    }
    case E_EDL: {
      auto* edl = static_cast<_IdxEditList*>(parentData);
      if (is("playlist")) return cur_ = E_PLAYLIST, startPlaylist(edl, attrs, count);
      if (is("meta")) return cur_ = E_META, startMeta(&edl->nrt_meta, &lastMeta_, attrs, count);
      return nullptr;
    }
    case E_CMPT:
      if (is("audio")) {
        OutputDebugMessageLib(kBuilderUnit, "startElement", __LINE__, "< audio >");
        cur_ = E_CMPT_AUDIO;
        return startAudio(static_cast<_SmiEditItem*>(parentData), true, attrs, count);
      }
      // These elements belong to clips only. After this soft finding the null return with cur_
      // unset also sends them through the unknown-element path in startElement.
      if (is("meta") || is("rtmeta") || is("subStream") || is("video")) {
        recSoft(newer_ == 2 ? META_E_UPPER_VER : META_E_EXST_UKNWN_ELM);
      }
      OutputDebugMessageLib(kBuilderUnit, "startElement", __LINE__, "< unknown > %.*s", static_cast<int>(llen), local);
      return nullptr;
    default:
      return nullptr;
  }
}

// Shared by the three tables. A missing or overlong path ends the parse, unlike a bad entry, which
// costs only that entry. path must have room for limit + 1 bytes.
void* IndexBuilder::startTable(char* path, unsigned limit, int32_t kind, void* data, AttributeList& attrs,
                               unsigned count) {
  cur_ = kind;
  if (count_[kind] > 0) {
    recHard(META_E_INVLD_ELM_N);
    stop_ = true;
    return nullptr;
  }
  const int found = scanAttribute("path", limit, path, attrs, count);
  // Must precede the test for 0: scanAttribute also returns 0 when an attribute could not be
  // resolved, and that finding is already recorded.
  if (stop_) return nullptr;
  if (found == 0) {
    recHard(META_E_NEXST_F_ATTR);
    stop_ = true;
  } else if (found < 0) {
    recLongOrUnlisted();
    stop_ = true;
  } else if (kind == E_CMPT_TABLE) {
    OutputDebugMessageLib(kBuilderUnit, "startElement", __LINE__, "\tpath = %s", path);
  }
  return data;
}

void* IndexBuilder::startClipOrComponent(bool component, AttributeList& attrs, unsigned count) {
  cur_ = component ? E_CMPT : E_CLIP;
  // Components have a fixed limit. For clips a positive clipLimit_ wins over the global value.
  const int32_t limit = component ? kMaxEntries : clipLimit_ > 0 ? clipLimit_ : OSKO_IDX_MAX_CLIP_NUM;
  if (count_[cur_] >= limit) {
    // An entry over the limit is not an error: it is warned about and passed over with all its
    // content. It is counted here because startElement does not count skipped elements.
    recWarning(META_E_EQUIP_LMT_DATA);
    ++count_[cur_];
    cur_ = kSkipped;
    return nullptr;
  }
  // Set before any attribute is read, since dropEntry uses it to find the flag to raise.
  entryKind_ = cur_;
  const int32_t kids[] = {E_AUDIO, E_SUBSTREAM, E_META, E_RTMETA, E_VIDEO, E_CMPT_AUDIO};
  // These counters belong to one entry. Without the reset, the children of earlier clips would
  // count towards the limits checked in endEntry.
  for (int32_t kind : kids) count_[kind] = 0;
  (component ? dropCmpt_ : dropClip_) = false;
  lastAudio_ = nullptr;
  lastMeta_ = nullptr;
  // A reference, so that the assignment after the allocation moves the tail of the right chain.
  _SmiEditItem*& last = component ? lastCmpt_ : lastClip_;
  _SmiEditItem* item = nullptr;
  const int32_t r = component ? _idxAllocateComponent(index_, last, &item, 0, 0, 0, 0, 0, 0)
                              : _idxAllocateClip(index_, last, &item, 0, 0, 0, 0, 0, 0);
  if (r != META_OK) {
    if (component) OutputDebugMessageLib(kBuilderUnit, "startElement", __LINE__, "*** META_E_MEMOVER");
    outOfMemory();
    return nullptr;
  }
  last = item;
  if (component) OutputDebugMessageLib(kBuilderUnit, "startElement", __LINE__, "< component >");
  logAttrs_ = component;
  const bool complete = scanSmiClipInfo(item, component, attrs, count);
  logAttrs_ = false;
  // When stop_ is set the cause has already been recorded, so a missing attribute is reported only
  // for a scan that ran to its end.
  if (!complete && !stop_) {
    if (component) OutputDebugMessageLib(kBuilderUnit, "startElement", __LINE__, "*** META_E_NEXST_F_ATTR");
    recHard(META_E_NEXST_F_ATTR);
    dropEntry();
  }
  return item;
}

void* IndexBuilder::startEditList(AttributeList& attrs, unsigned count) {
  cur_ = E_EDL;
  // Same handling as for clips over the limit, with the fixed bound of 99: the hundredth edit list
  // is skipped and only counted.
  if (count_[E_EDL] >= kMaxEntries) {
    recWarning(META_E_EQUIP_LMT_DATA);
    ++count_[E_EDL];
    cur_ = kSkipped;
    return nullptr;
  }
  entryKind_ = E_EDL;
  count_[E_PLAYLIST] = 0;
  count_[E_META] = 0;
  dropEdl_ = false;
  lastMeta_ = nullptr;
  _IdxEditList* edl = nullptr;
  if (idxAllocateEditList(index_, lastEdl_, &edl, 0) != META_OK) {
    outOfMemory();
    return nullptr;
  }
  lastEdl_ = edl;
  if (!scanEditList(edl, attrs, count) && !stop_) {
    recHard(META_E_NEXST_F_ATTR);
    dropEdl_ = true;
  }
  return edl;
}

void* IndexBuilder::startAudio(_SmiEditItem* item, bool component, AttributeList& attrs, unsigned count) {
  // Audio beyond what an entry may hold is read (for its findings) but not kept: the entry is
  // dropped at its end tag anyway.
  const int32_t keep = component ? 1 : 8;
  _SmiAudioMaterial scratch{};
  _SmiAudioMaterial* kept = nullptr;
  if (count_[cur_] < keep) {
    kept = zeroed<_SmiAudioMaterial>();
    if (!kept) {
      if (component) OutputDebugMessageLib(kBuilderUnit, "startElement", __LINE__, "*** META_E_MEMOVER");
      outOfMemory();
      return nullptr;
    }
  }
  _SmiAudioMaterial* audio = kept ? kept : &scratch;
  logAttrs_ = component;
  const bool complete = scanSmiAudioMaterial(audio, attrs, count);
  logAttrs_ = false;
  if (!complete && !stop_) {
    recHard(META_E_NEXST_F_ATTR);
    dropEntry();
  }
  // Null data means that endElement has nothing to finish for the scratch copy. The element is
  // still counted, and that count makes endEntry drop the entry.
  if (!kept) return nullptr;
  (lastAudio_ ? lastAudio_->next : item->clip->audio) = kept;
  lastAudio_ = kept;
  // Reached even when the scan found faults. The block is linked by then, so it stays reachable
  // from the entry that will be dropped.
  item->component |= metaCnvtAudioComponent(kept->track_dst);
  metaSetAudioMap(kept->track_dst, item);
  return kept;
}

// Shared by video and subStream, which differ in the slot they fill, the kind number and the track
// bit. slot is a reference, so allocating into it attaches the material to the clip at once.
void* IndexBuilder::startMaterial(_SmiEditItem* item, bool video, AttributeList& attrs, unsigned count) {
  _SmiMaterial*& slot = video ? item->clip->video : item->clip->proxy;
  if (slot) return nullptr;  // a further one is counted only
  if (idxAllocSmiMaterial(&slot) != META_OK) {
    outOfMemory();
    return nullptr;
  }
  slot->kind = video ? 1 : 2;
  item->component |= video ? SMI_TRACK_VIDEO : SMI_TRACK_PROXY;
  if (!scanSmiMaterial(slot, video ? E_VIDEO : E_SUBSTREAM, attrs, count) && !stop_) {
    recHard(META_E_NEXST_F_ATTR);
    dropEntry();
  }
  return slot;
}

void* IndexBuilder::startRtMeta(_SmiEditItem* item, AttributeList& attrs, unsigned count) {
  // A second rtmeta leaves the first untouched. It is still counted, and endEntry drops the clip
  // for having more than one.
  if (item->clip->rt_meta) return nullptr;
  item->clip->rt_meta = zeroed<_SmiRtMeta>();
  if (!item->clip->rt_meta) {
    outOfMemory();
    return nullptr;
  }
  item->component |= SMI_TRACK_RTMETA;
  if (!scanSmiRtMeta(item->clip->rt_meta, attrs, count) && !stop_) {
    recHard(META_E_NEXST_F_ATTR);
    dropEntry();
  }
  return item->clip->rt_meta;
}

// Appends to a list given by its head and tail, so clips and edit lists can share it. The node is
// linked before its attributes are read, so text stored in it is already reachable from the entry.
void* IndexBuilder::startMeta(_SmiNrtMeta** head, _SmiNrtMeta** last, AttributeList& attrs, unsigned count) {
  _SmiNrtMeta scratch{};
  _SmiNrtMeta* kept = nullptr;
  // From the 65536th element on, attributes are checked on a scratch node only. The count still
  // rises, which makes endEntry drop the entry.
  if (count_[E_META] < kMaxMeta) {
    kept = zeroed<_SmiNrtMeta>();
    if (!kept) {
      outOfMemory();
      return nullptr;
    }
    (*last ? (*last)->next : *head) = kept;
    *last = kept;
  }
  if (!scanSmiNrtMeta(kept ? kept : &scratch, attrs, count) && !stop_) {
    recHard(META_E_NEXST_F_ATTR);
    dropEntry();
  }
  // keepText may have given the scratch node a text of its own, and no list holds that node. For a
  // kept node this pointer is still null.
  if (scratch.type_str) xmlMemFree(scratch.type_str);
  return kept;
}

void* IndexBuilder::startPlaylist(_IdxEditList* edl, AttributeList& attrs, unsigned count) {
  // A second playlist would overwrite the file name of the first, so it is not read at all.
  if (count_[E_PLAYLIST] > 0) {
    recHard(META_E_INVLD_ELM_N);
    dropEdl_ = true;
    return nullptr;
  }
  const int found = scanAttribute("file", 12, edl->playlist_file, attrs, count);
  if (stop_) return nullptr;
  if (found == 0) {
    recHard(META_E_NEXST_F_ATTR);
    dropEdl_ = true;
  } else if (found < 0) {
    recLongOrUnlisted();
    dropEdl_ = true;
  }
  return edl->playlist_file;
}

// ---- end of an entry ----

void IndexBuilder::endEntry(int32_t kind, void* data) {
  // Runs at the end tag, when the child counters are complete. Entries marked for dropping are
  // freed here and not earlier, because their children held pointers into them until now.
  switch (kind) {
    case E_INDEX_FILE:
      // Both tables are required, the component table is not. startTable already stops at a second
      // table, so this catches a missing one.
      if (count_[E_CLIP_TABLE] != 1 || count_[E_EDL_TABLE] != 1) {
        recHard(META_E_INVLD_ROOT);
        stop_ = true;
      }
      return;
    case E_CLIP: {
      auto* item = static_cast<_SmiEditItem*>(data);
      const int32_t audio = count_[E_AUDIO];
      const int32_t metas = count_[E_META];
      // The counter can pass 65535, and a plain cast would wrap 65536 to 0.
      item->clip->nrt_meta_num = static_cast<uint16_t>(metas > kMaxMeta ? kMaxMeta : metas);
      // A clip needs audio, video or rtmeta; one with just a subStream or meta elements counts as
      // empty.
      const bool empty = audio == 0 && count_[E_VIDEO] == 0 && count_[E_RTMETA] == 0;
      if (count_[E_VIDEO] > 1 || audio > 8 || count_[E_SUBSTREAM] > 1 || count_[E_RTMETA] > 1 || empty ||
          metas > kMaxMeta) {
        dropClip_ = true;
        // Nine to 64 audio elements are taken as a sign of a newer version; 65 or more are invalid
        // unless the document is known to be newer. With 12 audio elements the clip is dropped and
        // META_E_UPPER_VER is recorded.
        const bool upper = newer_ == 2 || (audio > 8 && audio <= kMaxClipAudio);
        recSoft(upper ? META_E_UPPER_VER : META_E_INVLD_TYPE);
      }
      if (dropClip_) {
        // The third clip in the table has count 3 and so marks bit 2.
        setErrMap(E_CLIP, count_[E_CLIP] - 1);
        // The tail has to step back before the item is freed, as prev is read from the item and
        // the next allocation is given lastClip_.
        if (lastClip_ == item) lastClip_ = item->prev;
        idxFreeClip(index_, item);
      }
      return;
    }
    case E_EDL: {
      auto* edl = static_cast<_IdxEditList*>(data);
      const int32_t metas = count_[E_META];
      edl->nrt_meta_num = static_cast<uint16_t>(metas > kMaxMeta ? kMaxMeta : metas);
      // startPlaylist has usually flagged this already; recHard then leaves the recorded finding
      // alone.
      if (count_[E_PLAYLIST] > 1) {
        dropEdl_ = true;
        recHard(META_E_INVLD_ELM_N);
      }
      if (metas > kMaxMeta) {
        dropEdl_ = true;
        recSoft(META_E_INVLD_TYPE);
      }
      if (dropEdl_) {
        setErrMap(E_EDL, count_[E_EDL] - 1);
        if (lastEdl_ == edl) lastEdl_ = edl->prev;
        idxFreeEditList(index_, edl);
      }
      return;
    }
    case E_CMPT: {
      auto* item = static_cast<_SmiEditItem*>(data);
      // Only a surplus of audio is a fault here; a component without any audio is kept.
      if (count_[E_CMPT_AUDIO] > 1) {
        dropCmpt_ = true;
        if (newer_ == 2) {
          recSoft(META_E_UPPER_VER);
        } else {
          recHard(META_E_INVLD_ELM_N);
        }
        OutputDebugMessageLib(kBuilderUnit, "endElement", __LINE__, "*** META_E_INVLD_ELM_N");
      }
      if (dropCmpt_) {
        setErrMap(E_CMPT, count_[E_CMPT] - 1);
        if (lastCmpt_ == item) lastCmpt_ = item->prev;
        idxFreeComponent(index_, item);
      }
      return;
    }
    default:
      return;
  }
}

// ---- attributes ----

bool IndexBuilder::attrAt(AttributeList& attrs, unsigned i, Attr* out) {
  // An attribute that cannot be resolved ends the parse, as an undeclared element prefix does in
  // startElement. Callers must return at once on false.
  if (idxSaxAttrAt(attrs, i, ns_, &pfx_, out)) return true;
  recHard(META_E_UKNWN);
  stop_ = true;
  return false;
}

// The local name alone is not enough: an attribute of another namespace with the same name does
// not match.
bool IndexBuilder::isAttr(const Attr& a, const char* name) const { return a.ns == META_NS_INDEX && idxSaxNameIs(a.local, a.llen, name); }

bool IndexBuilder::isDeclaration(const Attr& a) const { return idxSaxIsDeclaration(a); }

// Names and values are printed by their lengths. A declaration shows as plain xmlns, the 5 being
// the length of that word.
void IndexBuilder::logAttr(const Attr& a) const {
  const bool declaration = isDeclaration(a);
  OutputDebugMessageLib(kBuilderUnit, "scanAttribute", __LINE__, "\t%.*s = %.*s", declaration ? 5 : static_cast<int>(a.llen),
                        declaration ? "xmlns" : a.local, static_cast<int>(a.vlen), a.value);
}

void IndexBuilder::unknownAttr(const Attr&) { recSoft(META_E_EXST_UKNWN_ATTR); }

// field must have limit + 1 bytes for the terminator. A value that is too long is refused, not
// cut, and leaves the field unchanged.
bool IndexBuilder::copyField(char* field, unsigned limit, const Attr& a) {
  if (a.vlen > limit) {
    recLongOrUnlisted();
    dropEntry();
    return false;
  }
  std::memcpy(field, a.value, a.vlen);
  field[a.vlen] = '\0';
  return true;
}

bool IndexBuilder::keepText(char** slot, unsigned limit, const Attr& a) {
  if (a.vlen > limit) {
    recLongOrUnlisted();
    dropEntry();
    return false;
  }
  char* copy = static_cast<char*>(xmlMemAlloc(a.vlen + 1));
  if (!copy) {
    outOfMemory();
    return false;
  }
  std::memcpy(copy, a.value, a.vlen);
  copy[a.vlen] = '\0';
  // The old text is released only once the new copy exists, so a failed allocation leaves the slot
  // valid. The slot must hold null or a block from xmlMemAlloc.
  if (*slot) xmlMemFree(*slot);
  *slot = copy;
  return true;
}

// Parses a list of known texts into at most slots numbers. The scan writes to a local array, so a
// list longer than the field cannot overrun it.
bool IndexBuilder::listAttr(const Attr& a, int32_t* field, int slots, int32_t (*scan)(const char*, int32_t*)) {
  char text[kListBuffer];
  int32_t values[72] = {};  // one per known text at most
  int32_t n = -1;
  if (a.vlen < sizeof text) {
    std::memcpy(text, a.value, a.vlen);
    text[a.vlen] = '\0';
    n = scan(text, values);
  }
  // Cleared before the result is judged: unused slots read as 0 after a short list, and a refused
  // list leaves the whole field 0.
  std::memset(field, 0, sizeof(int32_t) * static_cast<size_t>(slots));
  // n is still -1 when the text did not fit the buffer. A list with more values than slots is
  // refused as a whole, not shortened.
  if (n < 1 || n > slots) {
    recLongOrUnlisted();
    dropEntry();
    return false;
  }
  std::memcpy(field, values, sizeof(int32_t) * static_cast<size_t>(n));
  return true;
}

bool IndexBuilder::umidAttr(const Attr& a, uint8_t* out) {
  if (readUmid(a.value, a.vlen, out)) return true;
  recMalformed();
  dropEntry();
  return false;
}

void IndexBuilder::scannedAttr(int32_t* field, int32_t value) {
  *field = value;
  // The scanners passed in here give 0 for a text they do not know. That is taken as a value from
  // a newer version, not as a malformed one, but the entry is dropped all the same.
  if (value != 0) return;
  recSoft(META_E_UPPER_VER);
  dropEntry();
}

bool IndexBuilder::countAttr(const Attr& a, int32_t* out) {
  int32_t value = 0;
  bool digitsOnly = false;
  // digitsOnly is not looked at, so trailing text is tolerated: "25abc" gives 25. Zero and
  // negative numbers are refused, and out keeps its old value.
  if (readInt(a.value, a.vlen, &value, &digitsOnly) && value > 0) {
    *out = value;
    return true;
  }
  recMalformed();
  dropEntry();
  return false;
}

void IndexBuilder::headerAttr(const Attr& a, int32_t* out) {
  int32_t header = 0;
  bool digitsOnly = false;
  // Three outcomes: "abc" gives 0 without a finding, "99999999999" gives 0 and drops the entry,
  // and "-5" is stored as it is but drops the entry too.
  if (!readInt(a.value, a.vlen, &header, &digitsOnly)) {
    header = 0;  // text that does not start with a number reads as 0
    if (numberLead(a.value, a.vlen)) {  // a number beyond the int range
      recMalformed();
      dropEntry();
    }
  } else if (header < 0) {
    recMalformed();
    dropEntry();
  }
  *out = header;
}

// Returns true only if both kestoId and the index namespace declaration are on the root. False
// without stop_ means that one is missing, and startChild works out which.
bool IndexBuilder::scanIndex(AttributeList& attrs, unsigned count) {
  bool kesto = false;
  bool declared = false;
  for (unsigned i = 0; i < count; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, &a)) return false;
    if (isDeclaration(a)) {
      int version = 0;
      if (metaScanNameSpaceString(META_XML_INDEX, a.value, a.vlen, &version) == META_NS_INDEX) declared = true;
      continue;
    }
    // Names beginning with x, such as xsi:schemaLocation or xml:lang, are passed over without a
    // finding.
    if (a.qlen > 0 && a.qname[0] == 'x') continue;
    if (!isAttr(a, "kestoId")) {
      unknownAttr(a);
      continue;
    }
    kesto = true;
    char digits[33] = {};
    // A bad kestoId ends the whole parse, since there is no entry that could be dropped instead.
    if (a.vlen != 32) {
      recMalformed();
      stop_ = true;
      return false;
    }
    std::memcpy(digits, a.value, 32);
    if (metaStrUprXDigit(digits, 32) != 0) {
      recMalformed();
      stop_ = true;
      return false;
    }
    // The 33 bytes include the terminating zero from the initialiser, so kesto_id needs room for
    // all of them. It is written only after the digits have been checked.
    std::memcpy(index_->kesto_id, digits, sizeof digits);
  }
  return kesto && declared;
}

// Gives 1 when found, 0 when missing and -1 when longer than limit, in which case the attributes
// after it are not looked at. An unresolved attribute gives 0 with stop_ set.
int IndexBuilder::scanAttribute(const char* name, unsigned limit, char* field, AttributeList& attrs, unsigned count) {
  int found = 0;
  for (unsigned i = 0; i < count; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, &a)) return 0;
    if (isDeclaration(a)) continue;
    if (!isAttr(a, name)) {
      unknownAttr(a);
      continue;
    }
    if (a.vlen > limit) return -1;
    std::memcpy(field, a.value, a.vlen);
    field[a.vlen] = '\0';
    found = 1;
  }
  return found;
}

bool IndexBuilder::scanSmiClipInfo(_SmiEditItem* item, bool component, AttributeList& attrs, unsigned count) {
  _SmiClipInfo* clip = item->clip;
  enum { ID, UMID, FILE_, FPS, DUR, CH, N };
  bool present[N] = {};
  // In this and the following scanners the callback returns false only for a name it does not
  // know. A bad value is recorded, flags the entry and still returns true, so the remaining
  // attributes are checked as well.
  if (!eachAttr(attrs, count, [&](const Attr& a) {
    const bool clipId = isAttr(a, "clipId");
    if (clipId || isAttr(a, "componentId")) {
      // Either id name is read in both element types, but only the matching one counts as present:
      // a clip that carries just a componentId is incomplete.
      if (clipId == !component) present[ID] = true;
      if (!readId(a.value, a.vlen, clipId ? 'C' : 'P', &clip->id)) {
        recMalformed();
        dropEntry();
      }
    } else if (isAttr(a, "umid")) {
      // A malformed umid also counts as missing here, whereas edit lists, audio and materials only
      // require the attribute to be there.
      present[UMID] = umidAttr(a, item->umid);
    } else if (isAttr(a, "file")) {
      present[FILE_] = true;
      copyField(clip->file, 12, a);
    } else if (isAttr(a, "fps")) {
      present[FPS] = true;
      scannedAttr(&clip->fps, metaFpsScan(a.value, a.vlen));
    } else if (isAttr(a, "dur")) {
      present[DUR] = true;
      int32_t dur = 0;
      if (countAttr(a, &dur)) clip->duration = item->duration = static_cast<uint32_t>(dur);
    } else if (isAttr(a, "ch")) {
      present[CH] = true;
      const bool digit = a.vlen == 1 && a.value[0] >= '0' && a.value[0] <= '9';
      int32_t twoDigits = 0;
      bool digitsOnly = false;
      // An empty value, "9" or a two-character number below 65 is taken as a channel count of a
      // newer version: "16" records META_E_UPPER_VER, while "65" falls through and is unlisted. Of
      // the remaining digits a clip accepts 0 to 8, a component only 1.
      const bool newerForm = a.vlen == 0 || (a.vlen == 1 && a.value[0] == '9') ||
                             (a.vlen == 2 && readInt(a.value, 2, &twoDigits, &digitsOnly) && twoDigits < 65);
      if (newerForm) {
        recSoft(META_E_UPPER_VER);
        dropEntry();
      } else if (!digit || (component && a.value[0] != '1')) {
        recLongOrUnlisted();
        dropEntry();
      } else {
        clip->ch = a.value[0] - '0';
      }
    } else if (isAttr(a, "aspectRatio")) {
      scannedAttr(&clip->aspect_ratio, metaAspectRatioScan(a.value, a.vlen));
    } else if (isAttr(a, "playable")) {
      // 0 stands for a text that is not a recognised truth value, so the field holds a nonzero
      // code for either answer.
      clip->playable = metaBoolScan(a.value, a.vlen);
      if (clip->playable == 0) {
        recLongOrUnlisted();
        dropEntry();
      }
    } else if (isAttr(a, "referer")) {
      if (!scanReferer(clip, a.value, a.vlen)) {
        recMalformed();
        dropEntry();
      }
    } else {
      return false;
    }
    return true;
  })) {
    return false;
  }
  // ch is required for clips and optional for components.
  bool all = present[ID] && present[UMID] && present[FILE_] && present[FPS] && present[DUR];
  if (!component) all = all && present[CH];
  return all;
}

// Works in two passes: the first copies the text to referer_ with leading blanks removed, runs of
// blanks reduced to one and a single blank at the end; the second reads the ids from that copy. An
// empty or blank text is a valid empty list.
bool IndexBuilder::scanReferer(_SmiClipInfo* clip, const char* value, unsigned length) {
  if (length == 0) return true;
  unsigned i = 0;
  while (i < length && value[i] == ' ') ++i;
  unsigned n = 0;
  for (; i < length; ++i) {
    if (value[i] == ' ' && n > 0 && referer_[n - 1] == ' ') continue;
    // The copy can reach 600 characters, after which a blank and the terminator may follow, so
    // referer_ needs 602 bytes.
    if (n >= 600) return false;
    referer_[n++] = value[i];
  }
  if (n == 0) return true;  // blanks only: an empty list
  if (referer_[n - 1] != ' ') referer_[n++] = ' ';
  referer_[n] = '\0';
  int32_t ids = 0;
  // Counts the separators, leaving out the final blank. "E0001 E0002" becomes 12 characters with
  // one inner blank, which makes two ids.
  for (unsigned k = 0; k + 1 < n; ++k) ids += referer_[k] == ' ';
  ++ids;
  if (ids > 99) return false;
  clip->referer_num = static_cast<uint16_t>(ids);
  const char* p = referer_;
  for (int32_t k = 0; k < ids; ++k) {
    if (*p != 'E') return false;
    char* end = nullptr;
    const unsigned long number = std::strtoul(p + 1, &end, 10);
    // Exactly four characters must be consumed after the E, so "E001" and "E00001" are both
    // refused.
    if (end != p + 5 || (*end != ' ' && *end != '\0')) return false;
    if (number < 1 || number > 9999) return false;
    // Ids from 100 to 9999 are well formed but beyond what is supported here. The warning is
    // recorded and the whole list is refused, which drops the clip.
    if (number >= 100) {
      recWarning(META_E_EQUIP_LMT_DATA);
      return false;
    }
    // The loop takes off one for each id, so the initial count is used up by the end. It has to
    // come before setReferIdOn, which receives the same clip.
    --clip->referer_num;
    setReferIdOn(clip, static_cast<int32_t>(number));
    // Steps over the separating blank. After the last id this lands on the terminator, and ids
    // ends the loop.
    p = end + 1;
  }
  return true;
}

bool IndexBuilder::scanEditList(_IdxEditList* edl, AttributeList& attrs, unsigned count) {
  enum { ID, UMID, FILE_, FPS, DUR, CH, VCODEC, N };
  bool present[N] = {};
  if (!eachAttr(attrs, count, [&](const Attr& a) {
    if (isAttr(a, "editlistId")) {
      present[ID] = true;
      if (!readId(a.value, a.vlen, 'E', &edl->id)) {
        recMalformed();
        dropEntry();
      } else if (edl->id >= 100) {
        // The edit list itself is kept with such an id; only a warning is recorded. A clip's
        // referer list cannot name it, as scanReferer refuses ids from 100 up.
        recWarning(META_E_EQUIP_LMT_DATA);
      }
    } else if (isAttr(a, "umid")) {
      present[UMID] = true;
      umidAttr(a, edl->umid);
    } else if (isAttr(a, "file")) {
      present[FILE_] = true;
      copyField(edl->file, 12, a);
    } else if (isAttr(a, "fps")) {
      present[FPS] = true;
      listAttr(a, edl->fps, IDX_EDL_FPS_NUM, metaFpsListScan);
    } else if (isAttr(a, "dur")) {
      present[DUR] = true;
      countAttr(a, &edl->duration);
    } else if (isAttr(a, "ch")) {
      present[CH] = true;
      if (a.vlen == 1 && a.value[0] >= '0' && a.value[0] <= '8') {
        edl->ch = static_cast<uint16_t>(a.value[0] - '0');
      } else {
        recLongOrUnlisted();
        dropEntry();
      }
    } else if (isAttr(a, "videoCodec")) {
      if (a.vlen == 0) {
        // present[VCODEC] stays false here, so the scan ends incomplete and startEditList drops
        // the entry.
        recHard(META_E_NEXST_F_ATTR);
        return true;
      }
      // An invalid list counts as present only in a newer document.
      present[VCODEC] = listAttr(a, edl->video_codec, IDX_EDL_VCODEC_NUM, metaVideoCodecListScan) || newer_ == 2;
    } else if (isAttr(a, "aspectRatio")) {
      scannedAttr(&edl->aspect_ratio, metaAspectRatioScan(a.value, a.vlen));
    } else {
      return false;
    }
    return true;
  })) {
    return false;
  }
  return allPresent(present, N);
}

bool IndexBuilder::scanSmiAudioMaterial(_SmiAudioMaterial* audio, AttributeList& attrs, unsigned count) {
  enum { UMID, FILE_, TYPE, HEADER, TRACK, N };
  bool present[N] = {};
  if (!eachAttr(attrs, count, [&](const Attr& a) {
    if (isAttr(a, "umid")) {
      present[UMID] = true;
      umidAttr(a, audio->umid);
    } else if (isAttr(a, "file")) {
      present[FILE_] = true;
      copyField(audio->file, 12, a);
    } else if (isAttr(a, "type")) {
      present[TYPE] = true;
      scannedAttr(&audio->type, metaAudioCodecScan(a.value, a.vlen));
    } else if (isAttr(a, "header")) {
      present[HEADER] = true;
      int32_t header = 0;
      bool digitsOnly = false;
      // "0" and "00" are accepted, "12ab" reads as 12, but "0x10" reads as 0 with other characters
      // present and is refused. This is stricter than headerAttr, which lets "abc" pass as 0.
      const bool read = readInt(a.value, a.vlen, &header, &digitsOnly);
      // A value that reads as 0 must be digits only; one beyond the int range is invalid.
      if (!read || header < 0 || (header == 0 && !digitsOnly)) {
        recMalformed();
        dropEntry();
      } else {
        audio->header = header;
      }
    } else if (isAttr(a, "trackDst")) {
      present[TRACK] = true;
      audio->track_dst = metaCastScan(a.value, a.vlen);
      // Values below 2 are refused. startAudio still uses the number for the track bits, but by
      // then the entry is marked for dropping.
      if (audio->track_dst < 2) {
        recLongOrUnlisted();
        dropEntry();
      }
    } else {
      return false;
    }
    return true;
  })) {
    return false;
  }
  return allPresent(present, N);
}

bool IndexBuilder::scanSmiNrtMeta(_SmiNrtMeta* meta, AttributeList& attrs, unsigned count) {
  bool file = false;
  bool type = false;
  if (!eachAttr(attrs, count, [&](const Attr& a) {
    if (isAttr(a, "file")) {
      file = true;
      copyField(meta->file, 12, a);
    } else if (isAttr(a, "type")) {
      type = true;
      meta->type = smiNrtKindScan(a.value, a.vlen);
      // Only type 1 needs its original text, which is kept in a separate block of up to 31
      // characters.
      if (meta->type == 1) keepText(&meta->type_str, 31, a);
    } else if (isAttr(a, "instId")) {
      // Only the length is checked; the value is not stored, and the attribute may be absent.
      if (a.vlen != 16) {
        recMalformed();
        dropEntry();
      }
    } else {
      return false;
    }
    return true;
  })) {
    return false;
  }
  return file && type;
}

bool IndexBuilder::scanSmiRtMeta(_SmiRtMeta* rt, AttributeList& attrs, unsigned count) {
  enum { FILE_, TYPE, HEADER, N };
  bool present[N] = {};
  if (!eachAttr(attrs, count, [&](const Attr& a) {
    if (isAttr(a, "file")) {
      present[FILE_] = true;
      copyField(rt->file, 12, a);
    } else if (isAttr(a, "type")) {
      present[TYPE] = true;
      rt->type = metaRMetaKindScan(a.value, a.vlen);
      // Here type 0 is no fault, unlike in scannedAttr: the kind is simply not a known one, and
      // its text is kept instead.
      if (rt->type == 0) keepText(&rt->type_str, 85, a);
    } else if (isAttr(a, "header")) {
      present[HEADER] = true;
      headerAttr(a, &rt->header);
    } else {
      return false;
    }
    return true;
  })) {
    return false;
  }
  return present[FILE_] && present[TYPE] && present[HEADER];
}

bool IndexBuilder::scanSmiMaterial(_SmiMaterial* material, IdxElementName kind, AttributeList& attrs, unsigned count) {
  enum { UMID, FILE_, TYPE, HEADER, N };
  bool present[N] = {};
  if (!eachAttr(attrs, count, [&](const Attr& a) {
    if (isAttr(a, "umid")) {
      present[UMID] = true;
      umidAttr(a, material->umid);
    } else if (isAttr(a, "file")) {
      present[FILE_] = true;
      copyField(material->file, 12, a);
    } else if (isAttr(a, "type")) {
      present[TYPE] = true;
      if (kind == E_VIDEO) {
        scannedAttr(&material->type, metaVideoCodecScan(a.value, a.vlen));
      } else {
        material->type = metaSubStreamCodecScan(a.value, a.vlen);
        // 2 is the only subStream codec accepted. Anything else is unlisted, whereas an unknown
        // video codec is put down to a newer version.
        if (material->type != 2) {
          recLongOrUnlisted();
          dropEntry();
        }
      }
    } else if (isAttr(a, "header")) {
      present[HEADER] = true;
      headerAttr(a, &material->header);
    } else if (isAttr(a, "clipBegin")) {
      int32_t begin = 0;
      bool digitsOnly = false;
      // Zero must be written with zeros only or left empty. "+0" reads as 0 through readInt and is
      // refused by the begin >= 1 test, while "12ab" gives 12.
      if (allZeros(a.value, a.vlen)) {
        material->clip_begin.frame = 0;
      } else if (readInt(a.value, a.vlen, &begin, &digitsOnly) && begin >= 1) {
        material->clip_begin.frame = static_cast<uint32_t>(begin);
      } else {
        recMalformed();
        dropEntry();
      }
    } else {
      return false;
    }
    return true;
  })) {
    return false;
  }
  // clipBegin is not in the list because it is optional; without it the frame keeps the value from
  // the allocation.
  return allPresent(present, N);
}
