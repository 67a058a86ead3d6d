// NrtMetaBuilder: element stack, error rules, element dispatch and end checks.
#include "nrt_builder.h"

#include <metalib/meta_enum.h>
#include <metalib/meta_linkedlist.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>

#include <cstring>
#include <initializer_list>

#include "nrt_reader_util.h"

using nrtreader::text;
using nrtreader::zalloc;

namespace {

// One allowed parent-to-child step in the document tree. The same local name may appear in several
// rows, so parent and namespace both take part in the match.
struct ChildRow {
  int32_t parent;
  const char* name;
  int32_t ns;
  int32_t kind;
};

#define NRT NrtMetaBuilder
// The element grammar as data. "Camera" under the root yields E_TAMO_CAMERA in META_NS_NRT_EXT but
// E_CAMERA in META_NS_NRT, and both "SOPNode" and "ASC_SOP" lead to E_SOP_NODE. A new row also
// needs a case in startChild or startEntry; without one the default branch returns null and the
// element's whole subtree is skipped.
const ChildRow kChildren[] = {
    {NRT::E_DOCUMENT, "NonRealTimeMeta", META_NS_NRT, NRT::E_ROOT},
    {NRT::E_ROOT, "TargetMaterial", META_NS_NRT, NRT::E_TARGET_MATERIAL},
    {NRT::E_ROOT, "Duration", META_NS_NRT, NRT::E_DURATION},
    {NRT::E_ROOT, "LtcChangeTable", META_NS_NRT, NRT::E_LTC_TABLE},
    {NRT::E_ROOT, "CreationDate", META_NS_NRT, NRT::E_CREATION_DATE},
    {NRT::E_ROOT, "LastUpdate", META_NS_NRT, NRT::E_LAST_UPDATE},
    {NRT::E_ROOT, "TypicalUbit", META_NS_NRT, NRT::E_TYPICAL_UBIT},
    {NRT::E_ROOT, "KeyFrame", META_NS_NRT, NRT::E_KEY_FRAME},
    {NRT::E_ROOT, "BodyUmidBasicChangeTable", META_NS_NRT, NRT::E_UMID_BASIC_TABLE},
    {NRT::E_ROOT, "BodyUmidWhenChangeTable", META_NS_NRT, NRT::E_UMID_WHEN_TABLE},
    {NRT::E_ROOT, "BodyUmidWhereChangeTable", META_NS_NRT, NRT::E_UMID_WHERE_TABLE},
    {NRT::E_ROOT, "BodyUmidWhoChangeTable", META_NS_NRT, NRT::E_UMID_WHO_TABLE},
    {NRT::E_ROOT, "KlvPacketTable", META_NS_NRT, NRT::E_KLV_TABLE},
    {NRT::E_ROOT, "VideoFormat", META_NS_NRT, NRT::E_VIDEO_FORMAT},
    {NRT::E_ROOT, "AudioFormat", META_NS_NRT, NRT::E_AUDIO_FORMAT},
    {NRT::E_ROOT, "SubStream", META_NS_NRT, NRT::E_SUB_STREAM},
    {NRT::E_ROOT, "Camera", META_NS_NRT_EXT, NRT::E_TAMO_CAMERA},
    {NRT::E_ROOT, "Device", META_NS_NRT, NRT::E_DEVICE},
    {NRT::E_ROOT, "Camera", META_NS_NRT, NRT::E_CAMERA},
    {NRT::E_ROOT, "Lens", META_NS_NRT, NRT::E_LENS},
    {NRT::E_ROOT, "Creator", META_NS_NRT, NRT::E_CREATOR},
    {NRT::E_ROOT, "Title", META_NS_NRT, NRT::E_TITLE},
    {NRT::E_ROOT, "Description", META_NS_NRT, NRT::E_DESCRIPTION},
    {NRT::E_ROOT, "Gps", META_NS_NRT_EXT, NRT::E_GPS},
    {NRT::E_ROOT, "RecordingMode", META_NS_NRT, NRT::E_RECORDING_MODE},
    {NRT::E_ROOT, "AcquisitionRecord", META_NS_NRT, NRT::E_ACQUISITION},
    {NRT::E_ROOT, "Stereoscopic3D", META_NS_NRT, NRT::E_STEREOSCOPIC},
    {NRT::E_ROOT, "OriginalMaterial", META_NS_NRT, NRT::E_ORIGINAL_MATERIAL},
    {NRT::E_ROOT, "RelevantFiles", META_NS_NRT, NRT::E_RELEVANT_FILES},
    {NRT::E_ROOT, "PlanningMetadataRef", META_NS_NRT, NRT::E_PLANNING_REF},
    {NRT::E_ROOT, "UserDescriptiveMetadata", META_NS_NRT, NRT::E_USER_DESC},
    {NRT::E_ROOT, "ExtendedContents", META_NS_NRT, NRT::E_EXTENDED},
    {NRT::E_LTC_TABLE, "LtcChange", META_NS_NRT, NRT::E_LTC_CHANGE},
    {NRT::E_UMID_BASIC_TABLE, "BodyUmidBasicChange", META_NS_NRT, NRT::E_UMID_BASIC},
    {NRT::E_UMID_WHEN_TABLE, "BodyUmidWhenChange", META_NS_NRT, NRT::E_UMID_WHEN},
    {NRT::E_UMID_WHERE_TABLE, "BodyUmidWhereChange", META_NS_NRT, NRT::E_UMID_WHERE},
    {NRT::E_UMID_WHO_TABLE, "BodyUmidWhoChange", META_NS_NRT, NRT::E_UMID_WHO},
    {NRT::E_KLV_TABLE, "KlvPacket", META_NS_NRT, NRT::E_KLV_PACKET},
    {NRT::E_AUDIO_FORMAT, "AudioRecPort", META_NS_NRT, NRT::E_AUDIO_REC_PORT},
    {NRT::E_VIDEO_FORMAT, "VideoRecPort", META_NS_NRT, NRT::E_VIDEO_REC_PORT},
    {NRT::E_VIDEO_FORMAT, "VideoFrame", META_NS_NRT, NRT::E_VIDEO_FRAME},
    {NRT::E_VIDEO_FORMAT, "VideoLayout", META_NS_NRT, NRT::E_VIDEO_LAYOUT},
    {NRT::E_VIDEO_LAYOUT, "PullDownSetting", META_NS_NRT, NRT::E_PULL_DOWN},
    {NRT::E_DEVICE, "Element", META_NS_NRT, NRT::E_DEVICE_ELEMENT},
    {NRT::E_CAMERA, "Element", META_NS_NRT, NRT::E_CAMERA_ELEMENT},
    {NRT::E_LENS, "Element", META_NS_NRT, NRT::E_LENS_ELEMENT},
    {NRT::E_TAMO_CAMERA, "CameraLayout", META_NS_NRT_EXT, NRT::E_CAMERA_LAYOUT},
    {NRT::E_TAMO_CAMERA, "CamDevice", META_NS_NRT_EXT, NRT::E_CAM_DEVICE},
    {NRT::E_TAMO_CAMERA, "Lenz", META_NS_NRT_EXT, NRT::E_LENZ},
    {NRT::E_CAM_DEVICE, "CamElement", META_NS_NRT_EXT, NRT::E_CAM_ELEMENT},
    {NRT::E_TITLE, "Alias", META_NS_LIB, NRT::E_ALIAS},
    {NRT::E_ACQUISITION, "Package", META_NS_NRT, NRT::E_PACKAGE},
    {NRT::E_ACQUISITION, "Group", META_NS_NRT, NRT::E_GROUP},
    {NRT::E_GROUP, "Item", META_NS_NRT, NRT::E_ITEM},
    {NRT::E_USER_DESC, "Meta", META_NS_NRT, NRT::E_META},
    {NRT::E_RELEVANT_FILES, "RelatedTo", META_NS_NRT, NRT::E_RELATED_TO},
    {NRT::E_EXTENDED, "ColorCorrectionCollection", META_NS_ASC_CDL, NRT::E_CDL_COLLECTION},
    {NRT::E_CDL_COLLECTION, "Description", META_NS_ASC_CDL, NRT::E_COLL_DESC},
    {NRT::E_CDL_COLLECTION, "InputDescription", META_NS_ASC_CDL, NRT::E_COLL_INPUT_DESC},
    {NRT::E_CDL_COLLECTION, "ViewingDescription", META_NS_ASC_CDL, NRT::E_COLL_VIEW_DESC},
    {NRT::E_CDL_COLLECTION, "ColorCorrection", META_NS_ASC_CDL, NRT::E_CORRECTION},
    {NRT::E_CORRECTION, "Description", META_NS_ASC_CDL, NRT::E_CC_DESC},
    {NRT::E_CORRECTION, "InputDescription", META_NS_ASC_CDL, NRT::E_CC_INPUT_DESC},
    {NRT::E_CORRECTION, "ViewingDescription", META_NS_ASC_CDL, NRT::E_CC_VIEW_DESC},
    {NRT::E_CORRECTION, "SOPNode", META_NS_ASC_CDL, NRT::E_SOP_NODE},
    {NRT::E_CORRECTION, "ASC_SOP", META_NS_ASC_CDL, NRT::E_SOP_NODE},
    {NRT::E_CORRECTION, "SatNode", META_NS_ASC_CDL, NRT::E_SAT_NODE},
    {NRT::E_CORRECTION, "ASC_SAT", META_NS_ASC_CDL, NRT::E_SAT_NODE},
    {NRT::E_SOP_NODE, "Description", META_NS_ASC_CDL, NRT::E_SOP_DESC},
    {NRT::E_SOP_NODE, "Slope", META_NS_ASC_CDL, NRT::E_SLOPE},
    {NRT::E_SOP_NODE, "Offset", META_NS_ASC_CDL, NRT::E_OFFSET},
    {NRT::E_SOP_NODE, "Power", META_NS_ASC_CDL, NRT::E_POWER},
    {NRT::E_SAT_NODE, "Description", META_NS_ASC_CDL, NRT::E_SAT_DESC},
    {NRT::E_SAT_NODE, "Saturation", META_NS_ASC_CDL, NRT::E_SATURATION},
};
#undef NRT

// Linear search on parent, namespace and exact name. The lengths are compared before memcmp, so a
// shorter name such as "Len" cannot match "Lens" and local need not be null-terminated.
int32_t findChild(int32_t parent, const char* local, unsigned length, int32_t ns) {
  for (const ChildRow& row : kChildren) {
    if (row.parent == parent && row.ns == ns && std::strlen(row.name) == length &&
        std::memcmp(row.name, local, length) == 0) {
      return row.kind;
    }
  }
  // An unknown element is a normal result, not a failure. startElement decides from the parent
  // kind whether it is recorded or stops the parse.
  return NrtMetaBuilder::E_IGNORED;
}

template <class T>
void freeMember(T*& member) {
  // The member is nulled after the release so that the metadata tree does not keep a pointer to a
  // freed block.
  nrtreader::release(member);
  member = nullptr;
}

// Range test that depends on the enum order: the CDL kinds must stay contiguous from
// E_CDL_COLLECTION to E_SATURATION, and a kind placed between them is treated as CDL too.
bool isCdlKind(int32_t kind) {
  return kind >= NrtMetaBuilder::E_CDL_COLLECTION && kind <= NrtMetaBuilder::E_SATURATION;
}

// Kinds that take no attributes (besides namespace declarations).
bool takesNoAttributes(int32_t kind) {
  switch (kind) {
    case NrtMetaBuilder::E_UMID_BASIC_TABLE:
    case NrtMetaBuilder::E_UMID_WHEN_TABLE:
    case NrtMetaBuilder::E_UMID_WHERE_TABLE:
    case NrtMetaBuilder::E_UMID_WHO_TABLE:
    case NrtMetaBuilder::E_KLV_TABLE:
    case NrtMetaBuilder::E_TAMO_CAMERA:
    case NrtMetaBuilder::E_CAM_DEVICE:
    case NrtMetaBuilder::E_DESCRIPTION:
    case NrtMetaBuilder::E_ACQUISITION:
    case NrtMetaBuilder::E_USER_DESC:
    case NrtMetaBuilder::E_RELEVANT_FILES:
    case NrtMetaBuilder::E_EXTENDED:
      return true;
    default:
      // ColorCorrection is the one CDL kind left out, because scanColorCorrection reads its
      // attributes.
      return isCdlKind(kind) && kind != NrtMetaBuilder::E_CORRECTION;
  }
}

// The first empty of eight description slots, or null when all are taken.
char** freeDescriptionSlot(char** slots) {
  for (int i = 0; i < 8; ++i) {
    if (slots[i] == nullptr) {
      return &slots[i];
    }
  }
  return nullptr;
}

// Finds the node before entry in a singly linked list, which the free functions below need in
// order to unlink it. For A, B, C the predecessor of C is B and that of A is null. An entry that
// is not in the list yields the last node, so callers must pass a member.
template <class Entry>
Entry* predecessorOf(Entry* head, Entry* entry) {
  Entry* prev = nullptr;
  for (Entry* e = head; e != nullptr && e != entry; e = e->next) {
    prev = e;
  }
  return prev;
}

}  // namespace

NrtMetaBuilder::NrtMetaBuilder() = default;

// Nodes are still stacked here even after a complete parse, since endElement does not remove the
// document node, and a stopped parse leaves its open elements as well. Only the nodes are freed;
// the records belong to the metadata tree.
NrtMetaBuilder::~NrtMetaBuilder() {
  while (stack_ != nullptr) {
    pop();
  }
}

// Call this before any element event, because startElement and startChild write through meta_. The
// locator is taken as a pointer to a pointer and read at each finding, so one that is installed
// later is still picked up.
void NrtMetaBuilder::SetData(_NrtMeta* meta, int limit, _NrtErrInfo* err, Locator** locator) {
  meta_ = meta;
  limit_ = limit;
  err_ = err;
  locator_ = locator;
  if (meta_ != nullptr) {
    meta_->version = 0;
    meta_->lib_version = 0;
  }
}

// ---- error rules ----

int NrtMetaBuilder::recorded() const { return err_ != nullptr ? static_cast<int>(err_->err_no) : 0; }

int NrtMetaBuilder::getErrorInfo() const { return recorded(); }

// Overwrites the single error slot without a test; the rec functions below decide whether a
// finding may replace the recorded one. The line number is 0 when there is no locator.
void NrtMetaBuilder::put(int number) {
  if (err_ == nullptr) {
    return;
  }
  err_->err_no = number;
  err_->line = (locator_ != nullptr && *locator_ != nullptr) ? (*locator_)->getLineNumber() : 0;
}

namespace {
// The weakest findings, which a real error may replace. Zero is included, so an empty slot passes
// the same test.
bool isWarning(int e) { return e == 0 || e == 18 || e == 246; }
// Findings that may be replaced only while newer_ is 2. With any other newer_ value they hold the
// slot like an error.
bool isNewerWarning(int e) { return e == 5 || e == 6 || e == 245; }
}  // namespace

// The usual rule for an error: it takes an empty slot or replaces a weak finding, and otherwise
// the earlier one stays. With 34 recorded, a later number is dropped; with 18 recorded, it is
// written.
void NrtMetaBuilder::recStd(int number) {
  const int e = recorded();
  if (isWarning(e) || (newer_ == 2 && isNewerWarning(e))) put(number);
}

// Stricter than recStd: 5, 6 and 245 keep their place even when newer_ is 2.
void NrtMetaBuilder::recOverWarnings(int number) {
  if (isWarning(recorded())) put(number);
}

// The weakest rule, used mainly for content beyond the supported limits. It must not displace even
// a warning.
void NrtMetaBuilder::recIfClear(int number) {
  if (recorded() == 0) put(number);
}

// Same as recStd, except that a recorded 246 is kept.
void NrtMetaBuilder::recExcept246(int number) {
  const int e = recorded();
  if (e == 0 || e == 18 || (newer_ == 2 && isNewerWarning(e))) put(number);
}

// Same as recStd, except that a recorded 245 is kept even when newer_ is 2.
void NrtMetaBuilder::recExcept245(int number) {
  const int e = recorded();
  if (isWarning(e) || (newer_ == 2 && (e == 5 || e == 6))) put(number);
}

// Combines the two exceptions above, so both 245 and 246 survive.
void NrtMetaBuilder::recExcept245And246(int number) {
  const int e = recorded();
  if (e == 0 || e == 18 || (newer_ == 2 && (e == 5 || e == 6))) put(number);
}

// Replaces whatever is recorded, ignoring the ranking, and ends the parse. The line is set to 0
// rather than taken from the locator.
void NrtMetaBuilder::recFatal(int number) {
  if (err_ != nullptr) {
    err_->err_no = number;
    err_->line = 0;
  }
  stop_ = true;
}

// A newer_ of 2 turns the finding into META_E_UPPER_VER instead of a type error. malformedValue
// makes no such allowance and records a type error in both cases.
void NrtMetaBuilder::invalidValue() { recOverWarnings(newer_ == 2 ? META_E_UPPER_VER : META_E_INVLD_TYPE); }

void NrtMetaBuilder::malformedValue() { recStd(META_E_INVLD_TYPE); }

// Entry point for numbers whose rank is not known in advance. Fatal and memory errors go straight
// through recFatal; the rest must outrank what is recorded. With newer_ at 2 and 5 recorded, 245
// is dropped because it is of the same rank, while 34 is written.
void NrtMetaBuilder::setErrorInfo(int number) {
  if (number == META_E_FATAL || number == META_E_MEMOVER) {
    recFatal(number);
    return;
  }
  const int e = recorded();
  if (e == 0) {
    put(number);
  } else if ((e == 18 || e == 246) && !isWarning(number)) {
    put(number);
  } else if (newer_ == 2 && isNewerWarning(e) && !isWarning(number) && !isNewerWarning(number)) {
    put(number);
  }
}

// ---- stack ----

void NrtMetaBuilder::push(int32_t kind, void* rec) {
  // Nothing is stacked once the parse has stopped, and the event handlers test the same flag, so
  // starts and ends stay balanced up to that point.
  if (stop_) return;
  auto* node = static_cast<Node*>(xmlMemAllocWork(sizeof(Node)));
  if (node == nullptr) {
    outOfMemory();
    return;
  }
  node->kind = kind;
  node->rec = rec;
  node->next = stack_;
  stack_ = node;
}

// Frees the node but not its record, and does nothing on an empty stack.
void NrtMetaBuilder::pop() {
  Node* node = stack_;
  if (node == nullptr) return;
  stack_ = node->next;
  xmlMemFreeWork(node);
}

// ---- events ----

void NrtMetaBuilder::startDocument() {
  stop_ = false;
  descLength_ = 0;
  aliasLength_ = 0;
  // The bottom node gives the root element a parent to be looked up under. With an empty stack,
  // startElement, endElement and characters all return at once.
  push(E_DOCUMENT, nullptr);
}

// Overwrites any earlier finding, since the parser cannot go on. The line comes from the
// exception, not from the locator.
void NrtMetaBuilder::fatalError(SAXParseException& exception) {
  int code = 0;
  if (XMLString* message = exception.getMessage(); message != nullptr) {
    const char* digits = text(message);
    // The message may begin with a decimal code, read up to the first non-digit: "33901" builds 3,
    // 33, 339, 3390, 33901 and is reported as META_E_MEMOVER. A message without leading digits
    // leaves 0 and is reported as META_E_FATAL.
    for (unsigned i = 0; i < message->GetLength() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
      code = code * 10 + (digits[i] - '0');
    }
  }
  if (err_ != nullptr) {
    err_->err_no = code == 33901 ? META_E_MEMOVER : META_E_FATAL;
    err_->line = exception.getLineNumber();
  }
  stop_ = true;
}

void NrtMetaBuilder::startElement(XMLString* name, AttributeList& attributes) {
  if (stop_ || stack_ == nullptr) return;
  cur_ = E_IGNORED;
  // Raised before the namespace scan so that declarations on this element are filed under its own
  // depth. endElement drops them with the same value before lowering it.
  ++depth_;
  const unsigned count = attributes.getLength();

  _MetaErrno nsErr = META_E_NONE;
  int declared = metaScanNameSpaceDefinitionWithLibVersion(META_XML_NRT, depth_, attributes, count, &nsErr, &pfx_,
                                                            &nrtVersion_, &libVersion_);
  if (declared < 0) declared = 0;
  if (nsErr != META_E_NONE) setErrorInfo(nsErr);
  // Version data is refreshed only on elements that declare a namespace, so newer_ keeps its value
  // for the elements in between. A child may declare one too, and then the values are computed
  // again.
  if (declared > 0) {
    newer_ = metaIsUpperVer(META_XML_NRT, nrtVersion_);
    meta_->version = nrtVersion_;
    meta_->lib_version = libVersion_;
  }
  // The number of attributes that are namespace declarations, used below to tell whether any
  // others are present. After a namespace error it is taken as 0, so each attribute then counts as
  // an ordinary one.
  const int declarations = nsErr != META_E_NONE ? 0 : declared;

  const char* qname = text(name);
  const unsigned qlen = name->GetLength();
  _MetaNmSpcType type = META_NS_NONE;
  unsigned llen = 0;
  const char* local = metaGetEleStrExceptPrefix(qname, qlen, &type, &llen, &pfx_);
  // A name that cannot be resolved ends the parse, because neither its parent row nor its
  // namespace could be looked up.
  if (local == nullptr) {
    recStd(META_E_UKNWN);
    stop_ = true;
    return;
  }
  ns_ = type;
  elementPrefix_ = qname;
  // Length of the prefix without its colon: for "cdl:SOPNode" local is 4 bytes in, which gives 3.
  // elementPrefix_ points into the parser's name string, so it is read only while this element is
  // being started.
  elementPrefixLength_ = local == qname ? 0 : static_cast<unsigned>(local - qname - 1);

  const int32_t parent = stack_->kind;
  void* parentRec = stack_->rec;
  void* rec = nullptr;
  // Below an ignored element the lookup is skipped altogether, so unknown content inside it is
  // neither matched nor recorded.
  if (parent != E_IGNORED) {
    cur_ = findChild(parent, local, llen, type);
    // Only the expected root element in the expected namespace is accepted. For any other root
    // there is nothing to build, so the parse ends.
    if (parent == E_DOCUMENT && cur_ == E_IGNORED) {
      recStd(9);
      stop_ = true;
      return;
    }
    if (cur_ != E_IGNORED) {
      rec = startChild(parent, parentRec, attributes, count);
      if (stop_) return;
      // An element with 2 attributes that are both declarations passes, since 2 > 2 is false; a
      // third attribute triggers the scan. This also runs when startChild returned null, so a
      // repeated element is still checked.
      if (takesNoAttributes(cur_) && count > static_cast<unsigned>(declarations)) {
        scanNoAttrElem(attributes, count);
        if (cur_ == E_EXTENDED || isCdlKind(cur_)) recOverWarnings(META_E_EXST_UKNWN_ATTR);
      }
      if (stop_) return;
    } else if (parent == E_EXTENDED) {
      // An unknown child of ExtendedContents is noted only as content beyond what is supported.
      recIfClear(META_E_EQUIP_LMT_DATA);
    }
  }

  if (cur_ == E_IGNORED) {
    if (parent != E_IGNORED && parent != E_EXTENDED) {
      // An element without a known namespace gets the mildest finding, while an unknown name
      // inside a known namespace may replace a warning.
      if (type == META_NS_NONE) {
        recIfClear(META_E_EQUIP_LMT_DATA);
      } else {
        recOverWarnings(META_E_EXST_UKNWN_ELM);
      }
    }
    // The element is stacked even though nothing is built, so that its end tag has a node to
    // remove and its children see an ignored parent.
    push(E_IGNORED, nullptr);
    return;
  }
  // A null record means that startChild refused the element because it was a repeat, over a limit
  // or out of memory. It is stacked as ignored, which keeps its children from writing through a
  // missing record.
  push(rec != nullptr ? cur_ : E_IGNORED, rec);
  switch (cur_) {
    case E_AUDIO_REC_PORT:
    case E_UMID_BASIC:
    case E_UMID_WHEN:
    case E_UMID_WHERE:
    case E_UMID_WHO:
    case E_KLV_PACKET:
    case E_LTC_CHANGE:
    case E_VIDEO_FRAME:
      // A rejected entry of these kinds is not counted. For VideoFrame this leaves the count at 0,
      // so the format is seen as lacking a frame and a later VideoFrame can still be accepted. The
      // record is tested first because startEntry may return null before clearing the flag, which
      // would then belong to an earlier entry.
      if (rec != nullptr && rejected_[cur_]) return;
      break;
    default:
      break;
  }
  // Refused repeats are counted as well. endRoot and endCheck depend on this to notice that an
  // element occurred more often than allowed.
  ++count_[cur_];
}

void NrtMetaBuilder::endElement(XMLString*) {
  if (stop_ || stack_ == nullptr) return;
  metaChkAndDelNsDef(depth_, &pfx_);
  --depth_;
  cur_ = stack_->kind;
  // The check must run before the pop, since the CDL branches reach the parent record through
  // stack_->next. If the check stops the parse, the node stays for the destructor.
  endCheck(stack_->rec);
  if (!stop_) pop();
}

void NrtMetaBuilder::characters(XMLString* textRun, unsigned length) {
  if (stop_ || stack_ == nullptr || textRun == nullptr) return;
  const int32_t kind = stack_->kind;
  void* rec = stack_->rec;
  const char* bytes = text(textRun);
  // The run's own length replaces the parameter. An element's text may arrive in several runs, so
  // the branches below must cope with partial text.
  length = textRun->GetLength();
  cur_ = kind;
  switch (kind) {
    case E_IGNORED:
      return;
    case E_ALIAS: {
      auto* title = static_cast<_NrtTitle*>(rec);
      // Appends this run to what earlier runs left. The strict comparison reserves a byte for the
      // terminator: in a 64-byte array, 60 used plus 3 new fits, plus 4 does not. The sum is taken
      // in 64 bits, and the second test catches a wrapped 32-bit total.
      const uint32_t used = aliasLength_;
      aliasLength_ += length;
      if (static_cast<uint64_t>(used) + length < sizeof title->alias.lang && aliasLength_ >= used) {
        std::memcpy(title->alias.lang + used, bytes, length);
        title->alias.lang[used + length] = '\0';
      } else {
        recOverWarnings(newer_ == 2 ? META_E_UPPER_VER : 34);
        // Text that is too long is cleared, not truncated. aliasLength_ keeps the excess, so
        // further runs do not start again at the front of the buffer.
        std::memset(title->alias.lang, 0, sizeof title->alias.lang);
      }
      return;
    }
    case E_DESCRIPTION:
      // The record is the address of a char pointer rather than a buffer. Once the description is
      // rejected, the remaining runs are skipped.
      if (!rejected_[kind] && !scanDescription(static_cast<char**>(rec), bytes, length, 2047)) reject();
      return;
    case E_COLL_DESC:
    case E_COLL_INPUT_DESC:
    case E_COLL_VIEW_DESC:
    case E_CC_DESC:
    case E_CC_INPUT_DESC:
    case E_CC_VIEW_DESC:
    case E_SOP_DESC:
    case E_SAT_DESC:
      // CDL descriptions follow the same path as the one above but with a limit of 255 instead of
      // 2047.
      if (!rejected_[kind] && !scanDescription(static_cast<char**>(rec), bytes, length, 255)) reject();
      return;
    case E_SLOPE:
    case E_OFFSET:
    case E_POWER: {
      // Index of the triple, shared by the scan and flags_: slope 0, offset 1, power 2. When the
      // SOP node closes, it needs all three flags set.
      const int which = kind == E_SLOPE ? 0 : (kind == E_OFFSET ? 1 : 2);
      if (scanSlopeOffsetPower(static_cast<_CdlFloat*>(rec), which, bytes, length)) {
        flags_[which] = true;
      } else {
        recStd(META_E_INVLD_TYPE);
        flags_[which] = false;
        // The failure is charged to the enclosing SOP node, not to this element. The mark
        // therefore outlasts a later run that sets the flag again, and the node is removed when it
        // closes.
        rejected_[E_SOP_NODE] = true;
      }
      return;
    }
    case E_SATURATION:
      if (scanSaturation(static_cast<_CdlFloat*>(rec), bytes, length)) {
        flags_[3] = true;
      } else {
        recStd(META_E_INVLD_TYPE);
        flags_[3] = false;
        // As with the SOP values, a bad saturation condemns the enclosing Sat node.
        rejected_[E_SAT_NODE] = true;
      }
      return;
    default:
      // White space between child elements is normal layout. Only real text in an element that
      // takes none is recorded.
      if (!textRun->IsWhiteSpace()) recOverWarnings(newer_ == 2 ? META_E_UPPER_VER : META_E_EXST_UKNWN_CD);
      return;
  }
}

// ---- start of a recognised child ----

template <class T, class Alloc, class Scan>
void* NrtMetaBuilder::listEntry(int max, Alloc alloc, Scan scan) {
  // Past the limit the entry is refused with a mild finding, and the entries already stored are
  // kept.
  if (count_[cur_] >= max) {
    recIfClear(META_E_EQUIP_LMT_DATA);
    return nullptr;
  }
  // The flag is kept per kind, not per entry, so the previous entry's result has to be cleared
  // first.
  rejected_[cur_] = false;
  T* entry = nullptr;
  if (alloc(&entry) != 0 || entry == nullptr) {
    outOfMemory();
    return nullptr;
  }
  // The entry is returned even when it is rejected, because endCheck removes it and needs its
  // record on the stack to do so. A scan that stopped the parse does not get this extra finding.
  if (!scan(entry) && !stop_) {
    recExcept246(META_E_NEXST_F_ATTR);
    reject();
  }
  return entry;
}

template <class T>
int NrtMetaBuilder::zeroed(T*& member) {
  // Returns 0 or -1 so that once() can test a plain allocation in the same way as the nrtAlloc
  // functions.
  member = static_cast<T*>(zalloc(sizeof(T)));
  return member != nullptr ? 0 : -1;
}

template <class T, class Make, class Scan>
void* NrtMetaBuilder::once(T*& member, Make make, Scan scan) {
  // A second occurrence leaves the first record alone and returns null. It is reported later, when
  // endRoot finds a count above 1.
  if (count_[cur_] != 0 || member != nullptr) return nullptr;
  rejected_[cur_] = false;
  // The callback must leave the new block in member, either by assigning it or by an allocator
  // that fills the field in the metadata tree. A zero return with member still null counts as out
  // of memory.
  if (make() != 0 || member == nullptr) {
    outOfMemory();
    return nullptr;
  }
  if (!scan(member)) {
    recExcept246(META_E_NEXST_F_ATTR);
    reject();
  }
  return member;
}

// Chooses the record for a recognised element and reads its attributes. The return value is what
// startElement stacks: the record that children and text write to, or null to skip the subtree.
// Direct children of the root are handled here and deeper ones in startEntry.
void* NrtMetaBuilder::startChild(int32_t parent, void* parentRec, AttributeList& attrs, unsigned count) {
  _NrtMeta* m = meta_;
  const int32_t kind = cur_;
  const bool first = count_[kind] == 0;
  auto begin = [&]() { rejected_[kind] = false; };
  const auto noReader = [](const void*) { return true; };
  switch (kind) {
    case E_ROOT:
      begin();
      scanNonRealTimeMeta(m, attrs, count);
      return m;
    case E_TARGET_MATERIAL:
      if (!first) return nullptr;
      begin();
      // TargetMaterial, Duration and LtcChangeTable are stored inside the metadata record itself,
      // so nothing is allocated. Each is mandatory, so a missing attribute ends the parse instead
      // of only dropping the element.
      if (!scanTargetMaterial(&m->target_material, attrs, count) && !stop_) {
        recExcept246(META_E_NEXST_F_ATTR);
        stop_ = true;
      }
      return &m->target_material;
    case E_DURATION:
      if (!first) return nullptr;
      begin();
      if (!scanDuration(&m->duration, attrs, count) && !stop_) {
        recExcept246(META_E_NEXST_F_ATTR);
        stop_ = true;
      }
      return &m->duration;
    case E_LTC_TABLE:
      if (!first) return nullptr;
      begin();
      lastLtc_ = m->ltc_table.last;
      // A value that stopped the parse keeps its own finding; only a missing tcFps records 4.
      if (!scanLtcChangeTable(&m->ltc_table, attrs, count) && !stop_) {
        recExcept246(META_E_NEXST_F_ATTR);
        stop_ = true;
      }
      return &m->ltc_table;
    case E_CREATION_DATE:
      if (!first) return nullptr;
      begin();
      // CreationDate is mandatory too but is only marked here; endCheck turns the mark into a
      // stop.
      if (!scanDate(&m->creation_date, attrs, count)) {
        recExcept245(META_E_NEXST_F_ATTR);
        reject();
      }
      return &m->creation_date;
    case E_LAST_UPDATE:
      return once(m->last_update, [&] { return nrtAllocLastUpdate(&m->last_update); },
                  [&](_MetaDateTime* d) { return scanDate(d, attrs, count); });
    case E_TYPICAL_UBIT:
      return once(m->ubit, [&] { return zeroed(m->ubit); },
                  [&](_NrtUbit331m* u) { return scanTypicalUbit(u, attrs, count); });
    case E_KEY_FRAME:
      return once(m->keyframe, [&] { return zeroed(m->keyframe); },
                  [&](uint32_t* k) { return scanKeyFrame(k, attrs, count); });
    case E_UMID_BASIC_TABLE:
    case E_UMID_WHEN_TABLE:
    case E_UMID_WHERE_TABLE:
    case E_UMID_WHO_TABLE:
    case E_KLV_TABLE: {
      if (!first) return nullptr;
      _NrtChgTable** slot = kind == E_UMID_BASIC_TABLE  ? &m->umid_basic
                            : kind == E_UMID_WHEN_TABLE ? &m->umid_when
                            : kind == E_UMID_WHERE_TABLE ? &m->umid_where
                            : kind == E_UMID_WHO_TABLE   ? &m->umid_who
                                                         : &m->klv_pack;
      // A table that already exists is left untouched, and the repeat is ignored along with its
      // entries.
      if (*slot != nullptr) return nullptr;
      begin();
      // Relies on the enum alternating table and entry kinds: offsets 0, 2, 4 and 6 from the basic
      // table become types 1, 2, 3 and 4, and the KLV table takes 5. Inserting a kind between them
      // breaks this and the kind - 1 steps elsewhere.
      const int type = kind == E_KLV_TABLE ? 5 : (kind - E_UMID_BASIC_TABLE) / 2 + 1;
      if (nrtAllocChgTable(slot, type) != 0 || *slot == nullptr) {
        outOfMemory();
        return nullptr;
      }
      return *slot;
    }
    case E_VIDEO_FORMAT:
      return once(m->video, [&] { return nrtAllocVideoFormat(m); },
                  [&](_NrtVideoFormat*) { return scanVideoFormat(attrs, count); });
    case E_AUDIO_FORMAT:
      return once(m->audio, [&] { return nrtAllocAudioFormat(m); },
                  [&](_NrtAudioFormat* a) { return scanAudioFormat(a, attrs, count); });
    case E_SUB_STREAM: {
      if (!first) return nullptr;
      begin();
      _NrtSubStream* sub = nullptr;
      if (nrtAllocSubStream(m, lastSub_, &sub) != 0 || sub == nullptr) {
        outOfMemory();
        return nullptr;
      }
      // The tail is remembered so that endCheck can move it back to the predecessor if this entry
      // is removed.
      lastSub_ = sub;
      if (!scanSubStream(sub, attrs, count)) {
        recExcept246(META_E_NEXST_F_ATTR);
        reject();
      }
      return sub;
    }
    case E_TAMO_CAMERA:
      // A new camera starts with an empty element list, so a tail pointer from before must not be
      // used for linking.
      lastTamoCamElm_ = nullptr;
      return once(m->tamo_camera, [&] { return nrtAllocTamoCamera(m); }, noReader);
    case E_DEVICE: {
      if (!first || m->device != nullptr) return nullptr;
      begin();
      if (nrtAllocDevice(m) != 0 || m->device == nullptr) {
        outOfMemory();
        return nullptr;
      }
      lastDevElm_ = nullptr;
      // Names, limits and slots are parallel arrays and must keep the same order. A slot names
      // either a fixed buffer, as here, or the address of a pointer, as for Creator.
      // scanAttribute's result is compared with the number of names, so all three attributes are
      // required.
      static const char* const names[] = {"manufacturer", "modelName", "serialNo"};
      static const unsigned limits[] = {31, 31, 63};
      Slot slots[] = {{m->device->manufacturer, nullptr}, {m->device->name, nullptr},
                      {m->device->serialno, nullptr}};
      if (scanAttribute(names, limits, 3, slots, attrs, count, META_NS_NRT) != 3 && !stop_) {
        recExcept245(META_E_NEXST_F_ATTR);
        reject();
      }
      return m->device;
    }
    case E_CAMERA:
    case E_LENS: {
      _NrtDevice** slot = kind == E_CAMERA ? &m->camera : &m->lens;
      if (!first || *slot != nullptr) return nullptr;
      begin();
      const int rc = kind == E_CAMERA ? nrtAllocCamera(m) : nrtAllocLens(m);
      // For these two allocators -30003 is the out-of-memory code. Other return values count as
      // failure only if no record was stored.
      if (rc == -30003 || *slot == nullptr) {
        reject();
        outOfMemory();
        return nullptr;
      }
      (kind == E_CAMERA ? lastCamElm_ : lastLensElm_) = nullptr;
      if (!scanAttributeDevice(*slot, attrs, count) && !stop_) {
        recExcept246(META_E_NEXST_F_ATTR);
        reject();
      }
      return *slot;
    }
    case E_CREATOR: {
      if (!first || m->creator != nullptr) return nullptr;
      begin();
      static const char* const names[] = {"name"};
      static const unsigned limits[] = {127};
      // The name goes through a pointer in the metadata record, so there is no separate Creator
      // structure and the address of that pointer serves as the record.
      Slot slots[] = {{nullptr, &m->creator}};
      if (scanAttribute(names, limits, 1, slots, attrs, count, META_NS_NRT) != 1 && !stop_) {
        recExcept245(META_E_NEXST_F_ATTR);
        reject();
      }
      return &m->creator;
    }
    case E_TITLE: {
      if (!first || m->title != nullptr) return nullptr;
      begin();
      if (nrtAllocTitle(m) != 0 || m->title == nullptr) {
        outOfMemory();
        return nullptr;
      }
      static const char* const names[] = {"usAscii"};
      static const unsigned limits[] = {63};
      Slot slots[] = {{m->title->usascii, nullptr}};
      const int stored = scanAttribute(names, limits, 1, slots, attrs, count, META_NS_NRT);
      if (stop_) return m->title;
      // The text is checked before the attribute count, so a title can fail both tests. Either one
      // marks it, and endCheck then frees it.
      if (metaChkAscii(m->title->usascii, 63) != 0) {
        if (newer_ == 2) {
          recOverWarnings(META_E_UPPER_VER);
        } else {
          recStd(META_E_INVLD_TYPE);
        }
        reject();
      }
      if (stored != 1) {
        recExcept245(META_E_NEXST_F_ATTR);
        reject();
      }
      return m->title;
    }
    case E_DESCRIPTION:
      if (!first || m->desc != nullptr) return nullptr;
      begin();
      // The length is shared by all description kinds, so each new description has to start it
      // from zero.
      descLength_ = 0;
      return &m->desc;
    case E_GPS: {
      if (!first || m->gps_path != nullptr) return nullptr;
      begin();
      static const char* const names[] = {"ref"};
      static const unsigned limits[] = {31};
      Slot slots[] = {{nullptr, &m->gps_path}};
      if (scanAttribute(names, limits, 1, slots, attrs, count, META_NS_NRT_EXT) != 1 && !stop_) {
        recExcept246(META_E_NEXST_F_ATTR);
        reject();
      }
      return &m->gps_path;
    }
    case E_RECORDING_MODE:
      return once(m->r_mode, [&] { return nrtAllocRecordingMode(m); },
                  [&](_NrtRecordingMode* r) { return scanRecordingMode(r, attrs, count); });
    case E_ACQUISITION:
      return once(m->acquisition_record, [&] { return nrtAllocAcquisitionRecord(m); }, noReader);
    case E_STEREOSCOPIC:
      return once(m->stereoscopic3d, [&] { return zeroed(m->stereoscopic3d); },
                  [&](_NrtStereoscopic3D* s) { return scanStereoscopic3D(s, attrs, count); });
    case E_ORIGINAL_MATERIAL:
      return once(m->original_material, [&] { return zeroed(m->original_material); },
                  [&](_NrtOriginalMaterial* o) { return scanOriginalMaterial(o, attrs, count); });
    case E_RELEVANT_FILES:
      return once(m->relevant_files, [&] { return nrtAllocRelevantFiles(m); }, noReader);
    case E_PLANNING_REF:
      return once(m->planning_metadata_ref, [&] { return zeroed(m->planning_metadata_ref); },
                  [&](_NrtPlanningMetadataRef* r) { return scanPlanningMetadataRef(r, attrs, count); });
    case E_USER_DESC:
      return once(m->user_desc_meta, [&] { return nrtAllocUserDescMeta(m); }, noReader);
    case E_EXTENDED:
      return once(m->ext_contents, [&] { return nrtAllocExtendedContents(m); }, noReader);
    default:
      return startEntry(parentRec, attrs, count);
  }
  (void)parent;
}

// Starts the elements below the root's children. parentRec has the type that belongs to the
// parent's kind, as returned when the parent was started, so the casts below must agree with those
// returns.
void* NrtMetaBuilder::startEntry(void* parentRec, AttributeList& attrs, unsigned count) {
  _NrtMeta* m = meta_;
  const int32_t kind = cur_;
  auto begin = [&]() { rejected_[kind] = false; };
  switch (kind) {
    case E_LTC_CHANGE:
      return startLtcChange(attrs, count);
    case E_UMID_BASIC:
    case E_UMID_WHEN:
    case E_UMID_WHERE:
    case E_UMID_WHO:
      // The table kind is the enum value just before its entry kind.
      return startUmidChange(kind - 1, static_cast<_NrtChgTable*>(parentRec), attrs, count);
    case E_KLV_PACKET:
      return startKlvPacket(static_cast<_NrtChgTable*>(parentRec), attrs, count);
    case E_AUDIO_REC_PORT: {
      // Ports after the eighth are not stored, but startElement still counts them because the
      // record is null. The end check needs that true total.
      if (count_[kind] >= 8) return nullptr;
      begin();
      // The count doubles as the array index. A rejected port is not counted, so the next one
      // reuses its place, which is why the memory is cleared before the scan.
      _NrtAudioPort* port = &static_cast<_NrtAudioFormat*>(parentRec)->port[count_[kind]];
      std::memset(port, 0, sizeof *port);
      if (!scanAudioRecPort(port, attrs, count) && !stop_) {
        recExcept246(META_E_NEXST_F_ATTR);
        reject();
      }
      return port;
    }
    case E_VIDEO_REC_PORT: {
      // Up to two ports are scanned, both into the same rec_port. A third is only counted, and the
      // end of VideoFormat records it.
      if (count_[kind] >= 2) return nullptr;
      begin();
      auto* video = static_cast<_NrtVideoFormat*>(parentRec);
      if (!scanVideoRecPort(&video->rec_port, attrs, count) && !stop_) recExcept246(META_E_NEXST_F_ATTR);
      return video;
    }
    case E_VIDEO_FRAME: {
      if (count_[kind] != 0) return nullptr;
      begin();
      auto* video = static_cast<_NrtVideoFormat*>(parentRec);
      if (!scanVideoFrame(&video->frame, attrs, count) && !stop_) {
        recExcept245And246(META_E_NEXST_F_ATTR);
        reject();
      }
      return &video->frame;
    }
    case E_VIDEO_LAYOUT: {
      auto* video = static_cast<_NrtVideoFormat*>(parentRec);
      if (count_[kind] != 0 || video->layout != nullptr) return nullptr;
      begin();
      _NrtVideoLayout* layout = nullptr;
      if (nrtAllocVideoLayout(&layout) != 0 || layout == nullptr) {
        outOfMemory();
        return nullptr;
      }
      video->layout = layout;
      // Attached before the scan and kept even if an attribute is missing; the finding alone is
      // recorded.
      if (!scanVideoLayout(layout, attrs, count) && !stop_) recExcept246(META_E_NEXST_F_ATTR);
      return layout;
    }
    case E_PULL_DOWN: {
      auto* layout = static_cast<_NrtVideoLayout*>(parentRec);
      if (count_[kind] != 0 || layout->pd_setting != nullptr) return nullptr;
      begin();
      _NrtPdSetting* pd = nullptr;
      if (nrtAllocPullDownSetting(&pd) != 0 || pd == nullptr) {
        outOfMemory();
        return nullptr;
      }
      layout->pd_setting = pd;
      if (!scanPullDownSetting(pd, attrs, count) && !stop_) recExcept246(META_E_NEXST_F_ATTR);
      return pd;
    }
    case E_DEVICE_ELEMENT:
    case E_CAMERA_ELEMENT:
    case E_LENS_ELEMENT:
    case E_CAM_ELEMENT: {
      if (count_[kind] >= NRT_ELEMENT_MAX) {
        recIfClear(META_E_EQUIP_LMT_DATA);
        return nullptr;
      }
      begin();
      const bool maker = kind == E_CAM_ELEMENT;
      // A reference to the tail pointer of the list in question, so that the assignment below
      // updates the right one. Each of the four device lists has its own tail.
      _NrtElement*& last = maker                      ? lastTamoCamElm_
                           : kind == E_DEVICE_ELEMENT ? lastDevElm_
                           : kind == E_CAMERA_ELEMENT ? lastCamElm_
                                                      : lastLensElm_;
      _NrtElement* element = nullptr;
      const int rc = maker ? nrtAllocTamoCamElm(static_cast<_NrtCamera*>(parentRec), last, &element)
                           : nrtAllocDevElm(static_cast<_NrtDevice*>(parentRec), last, &element);
      if (rc != 0 || element == nullptr) {
        outOfMemory();
        return nullptr;
      }
      last = element;
      static const char* const names[] = {"hardware", "software"};
      static const unsigned limits[] = {31, 31};
      Slot slots[] = {{element->hardware, nullptr}, {element->software, nullptr}};
      if (scanAttribute(names, limits, 2, slots, attrs, count, maker ? META_NS_NRT_EXT : META_NS_NRT) != 2 &&
          !stop_) {
        if (maker) {
          recExcept246(META_E_NEXST_F_ATTR);
        } else {
          recExcept245(META_E_NEXST_F_ATTR);
        }
        reject();
      }
      return element;
    }
    case E_CAMERA_LAYOUT: {
      if (count_[kind] != 0) return nullptr;
      begin();
      auto* camera = static_cast<_NrtCamera*>(parentRec);
      if (!scanCameraLayout(&camera->layout, attrs, count) && !stop_) {
        recExcept246(META_E_NEXST_F_ATTR);
        // The layout is part of the camera record and cannot be dropped alone, so a missing
        // attribute rejects the whole camera.
        rejected_[E_TAMO_CAMERA] = true;
      }
      return &camera->layout;
    }
    case E_CAM_DEVICE:
      if (count_[kind] != 0) return nullptr;
      begin();
      // CamDevice has no record of its own. The camera is passed through so that CamElement can
      // add to its list.
      return parentRec;
    case E_LENZ: {
      if (count_[kind] != 0) return nullptr;
      begin();
      auto* camera = static_cast<_NrtCamera*>(parentRec);
      static const char* const names[] = {"value"};
      static const unsigned limits[] = {16};
      Slot slots[] = {{camera->lenz, nullptr}};
      if (scanAttribute(names, limits, 1, slots, attrs, count, META_NS_NRT_EXT) != 1 && !stop_) {
        // A missing value is recorded, but this branch does not reject the element or the camera.
        recExcept246(META_E_NEXST_F_ATTR);
      }
      return camera->lenz;
    }
    case E_ALIAS: {
      if (count_[kind] != 0) return nullptr;
      begin();
      auto* title = static_cast<_NrtTitle*>(parentRec);
      (void)scanAttributeL("xml:lang", 17, title->alias.lang_type, attrs, count);
      // The title itself is the record, because characters() writes the text into
      // title->alias.lang.
      return title;
    }
    case E_PACKAGE: {
      _MetaLinkedList* list = &static_cast<_NrtAcquisitionRecord*>(parentRec)->package;
      return listEntry<_NrtPackage>(
          NRT_PACKAGE_MAX, [&](_NrtPackage** out) { return nrtAllocPackage(list, metaLLGetSize(list), out); },
          [&](_NrtPackage* e) { return scanPackage(e, attrs, count); });
    }
    case E_GROUP: {
      _MetaLinkedList* list = &static_cast<_NrtAcquisitionRecord*>(parentRec)->group;
      return listEntry<_NrtGroup>(
          NRT_GROUP_MAX, [&](_NrtGroup** out) { return nrtAllocGroup(list, metaLLGetSize(list), out); },
          [&](_NrtGroup* e) { return scanGroup(e, attrs, count); });
    }
    case E_ITEM: {
      auto* group = static_cast<_NrtGroup*>(parentRec);
      _NrtAcquisitionRecord* acq = m->acquisition_record;
      // Both limits run over the whole record, not per group, as endCheck resets neither count
      // when a group closes. After a first group of 100 items, the second can take 28 more.
      if (acq == nullptr || acq->item_count >= 128 || count_[kind] >= 128) {
        recIfClear(META_E_EQUIP_LMT_DATA);
        return nullptr;
      }
      begin();
      _NrtItem* item = nullptr;
      if (nrtAllocItem(&group->item, metaLLGetSize(&group->item), &item) != 0 || item == nullptr) {
        outOfMemory();
        return nullptr;
      }
      // Counted as soon as it is allocated. An item that is rejected and removed later still uses
      // up one of the 128 places.
      ++acq->item_count;
      if (!scanItem(item, attrs, count) && !stop_) {
        recExcept246(META_E_NEXST_F_ATTR);
        reject();
      }
      return item;
    }
    case E_META: {
      auto* list = static_cast<_MetaLinkedList*>(parentRec);
      return listEntry<_NrtUDMeta>(
          NRT_UDMETA_MAX, [&](_NrtUDMeta** out) { return nrtAllocUDMeta(list, metaLLGetSize(list), out); },
          [&](_NrtUDMeta* e) { return scanUDMeta(e, attrs, count); });
    }
    case E_RELATED_TO: {
      auto* list = static_cast<_MetaLinkedList*>(parentRec);
      if (count_[kind] >= 8) return nullptr;
      begin();
      if (!scanRelatedTo(list, attrs, count) && !stop_) recExcept246(META_E_NEXST_F_ATTR);
      return list;
    }
    case E_CDL_COLLECTION: {
      auto* list = static_cast<_MetaLinkedList*>(parentRec);
      if (count_[kind] != 0) {
        recIfClear(META_E_EQUIP_LMT_DATA);
        return nullptr;
      }
      // At most 31 prefix bytes are copied. The memset below leaves the bytes after them zero,
      // which ends the string.
      if (elementPrefixLength_ >= 32) {
        recIfClear(META_E_EQUIP_LMT_DATA);
        return nullptr;
      }
      begin();
      _NrtExtXml* ext = nullptr;
      if (nrtAllocExtXml(list, metaLLGetSize(list), &ext) != 0 || ext == nullptr) {
        outOfMemory();
        return nullptr;
      }
      ext->kind = 1;
      std::memset(ext->prefix, 0, sizeof ext->prefix);
      std::memcpy(ext->prefix, elementPrefix_, elementPrefixLength_);
      if (cdlAllocColorCorrectionCollection(&ext->collection) != 0 || ext->collection == nullptr) {
        outOfMemory();
        return nullptr;
      }
      // The collection, not the wrapper, becomes the record, since CDL children attach to it
      // directly.
      return ext->collection;
    }
    case E_COLL_DESC:
    case E_CC_DESC:
    case E_SOP_DESC:
    case E_SAT_DESC: {
      char** slots = kind == E_COLL_DESC ? static_cast<_CdlColorCorrectionCollection*>(parentRec)->description
                     : kind == E_CC_DESC ? static_cast<_CdlColorCorrection*>(parentRec)->description
                     : kind == E_SOP_DESC ? static_cast<_CdlSopNode*>(parentRec)->description
                                          : static_cast<_CdlSatNode*>(parentRec)->description;
      // The count limits how many descriptions are accepted, and the slot search finds a place not
      // yet filled. When either runs out, the element is skipped with a mild finding.
      char** slot = count_[kind] >= 8 ? nullptr : freeDescriptionSlot(slots);
      if (slot == nullptr) {
        recIfClear(META_E_EQUIP_LMT_DATA);
        return nullptr;
      }
      begin();
      descLength_ = 0;
      return slot;
    }
    case E_COLL_INPUT_DESC:
    case E_COLL_VIEW_DESC:
    case E_CC_INPUT_DESC:
    case E_CC_VIEW_DESC: {
      if (count_[kind] != 0) {
        // A second one is recorded as an element-count error, whereas surplus plain descriptions
        // are only a limit finding.
        recStd(META_E_INVLD_ELM_N);
        return nullptr;
      }
      begin();
      descLength_ = 0;
      if (kind == E_COLL_INPUT_DESC || kind == E_COLL_VIEW_DESC) {
        auto* coll = static_cast<_CdlColorCorrectionCollection*>(parentRec);
        return kind == E_COLL_INPUT_DESC ? &coll->input_description : &coll->viewing_description;
      }
      auto* cc = static_cast<_CdlColorCorrection*>(parentRec);
      return kind == E_CC_INPUT_DESC ? &cc->input_description : &cc->viewing_description;
    }
    case E_CORRECTION: {
      auto* coll = static_cast<_CdlColorCorrectionCollection*>(parentRec);
      return listEntry<_CdlColorCorrection>(
          CDL_COLOR_CORRECTION_MAX, [&](_CdlColorCorrection** out) { return cdlAllocColorCorrection(coll, out); },
          [&](_CdlColorCorrection* e) { return scanColorCorrection(e, attrs, count); });
    }
    case E_SOP_NODE:
    case E_SAT_NODE: {
      auto* cc = static_cast<_CdlColorCorrection*>(parentRec);
      if (count_[kind] != 0) {
        recIfClear(META_E_EQUIP_LMT_DATA);
        return nullptr;
      }
      begin();
      // Skips the prefix and its colon to reach the local name: with "cdl:ASC_SOP" the offset is 3
      // + 1 = 4. Without a prefix nothing is skipped. Reading four bytes is in bounds, as the
      // names that lead here have seven characters.
      const bool alias = elementPrefix_ != nullptr &&
                         std::memcmp(elementPrefix_ + elementPrefixLength_ + (elementPrefixLength_ ? 1 : 0), "ASC_", 4) == 0;
      if (kind == E_SOP_NODE) {
        // The flags belong to one SOP node. Values seen in an earlier node must not make this one
        // look complete.
        flags_[0] = flags_[1] = flags_[2] = false;
        _CdlSopNode* node = nullptr;
        if (cdlAllocSOPNode(cc, &node) != 0 || node == nullptr) {
          outOfMemory();
          return nullptr;
        }
        node->is_alias = alias ? 2 : 1;
        return node;
      }
      flags_[3] = false;
      _CdlSatNode* node = nullptr;
      if (cdlAllocSatNode(cc, &node) != 0 || node == nullptr) {
        outOfMemory();
        return nullptr;
      }
      node->is_alias = alias ? 2 : 1;
      return node;
    }
    case E_SLOPE:
    case E_OFFSET:
    case E_POWER: {
      // The count is per SOP node, because the node's end check sets it back to zero.
      if (count_[kind] != 0) {
        recStd(META_E_INVLD_ELM_N);
        return nullptr;
      }
      begin();
      auto* node = static_cast<_CdlSopNode*>(parentRec);
      return kind == E_SLOPE ? node->slope : (kind == E_OFFSET ? node->offset : node->power);
    }
    case E_SATURATION: {
      if (count_[kind] != 0) {
        recStd(META_E_INVLD_ELM_N);
        return nullptr;
      }
      begin();
      return &static_cast<_CdlSatNode*>(parentRec)->saturation;
    }
    // Reached for a kind that has a table row but no case. The null makes startElement treat it as
    // ignored.
    default:
      return nullptr;
  }
}

// ---- end checks ----

void NrtMetaBuilder::endEntryTable(_NrtChgTable** slot, int entryKind, bool overflow) {
  _NrtChgTable* table = *slot;
  if (table == nullptr) return;
  // endElement has set cur_ to the closing table's kind, so this is the index of the table's own
  // flag.
  const int32_t tableKind = cur_;
  if (rejected_[tableKind]) {
    nrtFreeChgTable(meta_, table);
    *slot = nullptr;
  } else if (table->size == 0) {
    recStd(META_E_INVLD_ELM_N);
    nrtFreeChgTable(meta_, table);
    *slot = nullptr;
  } else if (overflow) {
    recStd(META_E_INVLD_ELM_N);
  }
  (void)entryKind;
}

void NrtMetaBuilder::endRoot() {
  // A table that lost an entry counts as missing; a repeat of it is still only a repeat.
  if (count_[E_TARGET_MATERIAL] == 0 || count_[E_LTC_TABLE] == 0 || rejected_[E_LTC_TABLE] ||
      count_[E_DURATION] == 0 || count_[E_CREATION_DATE] == 0) {
    recExcept245(META_E_INVLD_ELM_N);
    // Stopping does not skip the checks below. They still run and may record a finding if the
    // ranking allows it.
    stop_ = true;
  }
  static const int32_t rootChildren[] = {
      E_TARGET_MATERIAL, E_DURATION, E_LTC_TABLE, E_CREATION_DATE, E_LAST_UPDATE, E_TYPICAL_UBIT, E_KEY_FRAME,
      E_UMID_BASIC_TABLE, E_UMID_WHEN_TABLE, E_UMID_WHERE_TABLE, E_UMID_WHO_TABLE, E_KLV_TABLE, E_VIDEO_FORMAT,
      E_AUDIO_FORMAT, E_SUB_STREAM, E_TAMO_CAMERA, E_DEVICE, E_CAMERA, E_LENS, E_CREATOR, E_TITLE, E_DESCRIPTION,
      E_GPS, E_RECORDING_MODE, E_ACQUISITION, E_STEREOSCOPIC, E_ORIGINAL_MATERIAL, E_RELEVANT_FILES,
      E_PLANNING_REF, E_USER_DESC, E_EXTENDED};
  for (int32_t kind : rootChildren) {
    // Counts include refused repeats, so 2 means that a second copy appeared and was ignored. One
    // finding covers them all, hence the break.
    if (count_[kind] > 1) {
      recOverWarnings(newer_ == 2 ? META_E_UPPER_VER : META_E_INVLD_ELM_N);
      break;
    }
  }
  // The when, where and who tables are kept only alongside a basic table. If that is absent or was
  // rejected, they are freed, and a finding is recorded only if there was something to free.
  if (count_[E_UMID_BASIC_TABLE] == 0 || rejected_[E_UMID_BASIC_TABLE]) {
    bool freed = false;
    for (_NrtChgTable** slot : {&meta_->umid_when, &meta_->umid_where, &meta_->umid_who}) {
      if (*slot != nullptr) {
        nrtFreeChgTable(meta_, *slot);
        *slot = nullptr;
        freed = true;
      }
    }
    if (freed) recExcept245(META_E_INVLD_ELM_N);
  }
}

// Settles an element once its children and text are complete: it checks that required parts are
// there, removes rejected records and moves tail pointers back. Children close before their
// parents, so a list size read here no longer includes the rejected entries that were removed.
void NrtMetaBuilder::endCheck(void* rec) {
  _NrtMeta* m = meta_;
  const int32_t kind = cur_;
  // Taken on entry. Branches that may reject the element themselves read rejected_[kind] again
  // instead of this copy.
  const bool rejected = rejected_[kind];
  switch (kind) {
    case E_ROOT:
      endRoot();
      return;
    case E_CREATION_DATE:
      if (rejected) stop_ = true;
      return;
    case E_LAST_UPDATE:
      if (rejected) freeMember(m->last_update);
      return;
    case E_TYPICAL_UBIT:
      if (rejected) freeMember(m->ubit);
      return;
    case E_KEY_FRAME:
      if (rejected) freeMember(m->keyframe);
      return;
    case E_LTC_TABLE: {
      // Nothing is recorded or stopped here; endRoot treats a rejected table as a missing one.
      if (rejected) return;
      _NrtLtcChgTable& t = m->ltc_table;
      if (t.size == 0 || t.last == nullptr) {
        recStd(META_E_INVLD_ELM_N);
        stop_ = true;
        return;
      }
      // The table must close with an entry of status 3.
      if (t.last->status != 3) {
        if (newer_ == 2) {
          recOverWarnings(META_E_UPPER_VER);
        } else {
          recStd(META_E_INVLD_TYPE);
        }
        // The last entry must lie on the final frame, with frames counted from 0: a duration of
        // 250 requires frameCount 249. The duration must therefore already be stored when the
        // table closes.
        stop_ = true;
      } else if (t.last->frameCount != m->duration - 1) {
        recStd(META_E_INVLD_TYPE);
        stop_ = true;
      }
      return;
    }
    // One bad entry condemns its whole table, which is marked through the preceding enum value.
    case E_LTC_CHANGE:
    case E_UMID_BASIC:
    case E_UMID_WHEN:
    case E_UMID_WHERE:
    case E_UMID_WHO:
      // The table keeps its count, so that a second table of the kind is not taken as the first.
      if (rejected) rejected_[kind - 1] = true;
      return;
    case E_UMID_BASIC_TABLE:
      endEntryTable(&m->umid_basic, E_UMID_BASIC, overflow_[kind]);
      return;
    case E_UMID_WHEN_TABLE:
      endEntryTable(&m->umid_when, E_UMID_WHEN, overflow_[kind]);
      return;
    case E_UMID_WHERE_TABLE:
      endEntryTable(&m->umid_where, E_UMID_WHERE, overflow_[kind]);
      return;
    case E_UMID_WHO_TABLE:
      endEntryTable(&m->umid_who, E_UMID_WHO, overflow_[kind]);
      return;
    case E_KLV_PACKET:
      // Unlike a UMID entry, a bad KLV packet is removed alone and the table lives on. The tail
      // moves back to the predecessor so that the next packet is not linked to a freed node.
      if (rejected && m->klv_pack != nullptr) {
        auto* entry = static_cast<_NrtKlvChange*>(rec);
        _NrtKlvChange* prev = predecessorOf(static_cast<_NrtKlvChange*>(m->klv_pack->change), entry);
        if (nrtFreeKlvChg(m->klv_pack, prev, entry) == 0) lastKlv_ = prev;
      }
      return;
    case E_KLV_TABLE: {
      _NrtChgTable* t = m->klv_pack;
      if (t == nullptr) return;
      // The size counts the packets that remain, so a table whose packets were all removed is
      // treated like one that was empty.
      if (t->size == 0) {
        recStd(META_E_INVLD_ELM_N);
        nrtFreeChgTable(m, t);
        m->klv_pack = nullptr;
      } else if (overflow_[kind]) {
        recStd(META_E_INVLD_ELM_N);
      }
      return;
    }
    case E_VIDEO_FORMAT:
      // A rejected VideoFrame was never counted, so this covers both a missing frame and a bad
      // one.
      if (count_[E_VIDEO_FRAME] == 0) {
        recExcept245(META_E_INVLD_ELM_N);
        rejected_[kind] = true;
      }
      if (count_[E_VIDEO_REC_PORT] > 2) recIfClear(META_E_EQUIP_LMT_DATA);
      if (rejected_[kind]) nrtFreeVideoFormat(m);
      return;
    case E_AUDIO_REC_PORT:
      // The port lies inside the format's array and cannot be freed, so it is cleared.
      if (rejected) std::memset(rec, 0, sizeof(_NrtAudioPort));
      return;
    case E_AUDIO_FORMAT: {
      // All ports seen, except rejected ones. With 12 declared and 12 good ports, 8 are stored,
      // the count is 12, and num_achannel is cut to 8 with a mild finding. If one of the first
      // eight is rejected, the count is 11, which differs from 12, and the whole format is
      // dropped.
      const int32_t c = count_[E_AUDIO_REC_PORT];
      _NrtAudioFormat* a = m->audio;
      if (c == 0) {
        recOverWarnings(newer_ == 2 ? META_E_UPPER_VER : META_E_INVLD_ELM_N);
        rejected_[kind] = true;
      } else if (static_cast<uint32_t>(c) != a->num_achannel) {
        recExcept245(META_E_INVLD_ELM_N);
        rejected_[kind] = true;
      } else if (c >= 9 && c <= 64) {
        a->num_achannel = 8;
        if (newer_ == 2) {
          recOverWarnings(META_E_UPPER_VER);
        } else {
          recIfClear(META_E_EQUIP_LMT_DATA);
        }
      } else if (c > 64) {
        a->num_achannel = 8;
        recOverWarnings(newer_ == 2 ? META_E_UPPER_VER : META_E_INVLD_ELM_N);
      }
      if (rejected_[kind]) nrtFreeAudioFormat(m);
      return;
    }
    case E_SUB_STREAM:
      if (rejected) {
        auto* sub = static_cast<_NrtSubStream*>(rec);
        _NrtSubStream* prev = predecessorOf(m->sub, sub);
        // The free call takes the predecessor rather than the entry. A null predecessor stands for
        // the head of the list.
        nrtFreeSubStream(m, prev);
        lastSub_ = prev;
      }
      return;
    case E_TAMO_CAMERA:
      // The camera needs a CameraLayout and is dropped without one. Repeated children are
      // recorded, but the camera is kept.
      if (count_[E_CAMERA_LAYOUT] == 0) {
        recStd(META_E_INVLD_ELM_N);
        rejected_[kind] = true;
      } else if (count_[E_CAMERA_LAYOUT] > 1 || count_[E_LENZ] > 1 || count_[E_CAM_DEVICE] > 1) {
        recStd(META_E_INVLD_ELM_N);
      }
      if (rejected_[kind]) nrtFreeTamoCamera(m);
      return;
    case E_CAM_ELEMENT:
      if (rejected && m->tamo_camera != nullptr) {
        auto* e = static_cast<_NrtElement*>(rec);
        _NrtElement* prev = predecessorOf(m->tamo_camera->element, e);
        nrtFreeTamoCamElm(m->tamo_camera, prev);
        lastTamoCamElm_ = prev;
      }
      return;
    case E_DEVICE:
      if (rejected) nrtFreeDevice(m);
      return;
    case E_CAMERA:
      if (rejected) nrtFreeCamera(m);
      return;
    case E_LENS:
      if (rejected) nrtFreeLens(m);
      return;
    case E_DEVICE_ELEMENT:
    case E_CAMERA_ELEMENT:
    case E_LENS_ELEMENT:
      if (rejected) {
        _NrtDevice* device = kind == E_DEVICE_ELEMENT ? m->device : (kind == E_CAMERA_ELEMENT ? m->camera : m->lens);
        if (device == nullptr) return;
        auto* e = static_cast<_NrtElement*>(rec);
        _NrtElement* prev = predecessorOf(device->element, e);
        nrtFreeDevElm(device, prev);
        (kind == E_DEVICE_ELEMENT ? lastDevElm_ : (kind == E_CAMERA_ELEMENT ? lastCamElm_ : lastLensElm_)) = prev;
      }
      return;
    case E_TITLE:
      if (count_[E_ALIAS] > 1) recOverWarnings(newer_ == 2 ? META_E_UPPER_VER : META_E_INVLD_ELM_N);
      if (rejected) nrtFreeTitle(m);
      return;
    case E_DESCRIPTION:
      if (rejected) recOverWarnings(newer_ == 2 ? META_E_UPPER_VER : 34);
      descLength_ = 0;
      return;
    case E_RECORDING_MODE:
      // A mode of 0 in either field also drops the record, and no finding is recorded here for it.
      if (rejected || m->r_mode->type == 0 || m->r_mode->cache_rec == 0) nrtFreeRecordingMode(m);
      return;
    case E_ACQUISITION: {
      _NrtAcquisitionRecord* acq = m->acquisition_record;
      // Tested after rejected packages and groups have been removed, so a record whose children
      // all failed is dropped as empty.
      if (metaLLGetSize(&acq->package) <= 0 && metaLLGetSize(&acq->group) <= 0) {
        nrtFreeAcquisitionRecord(m);
        recOverWarnings(newer_ == 2 ? META_E_UPPER_VER : META_E_INVLD_ELM_N);
      }
      return;
    }
    case E_PACKAGE:
      if (rejected && m->acquisition_record != nullptr) {
        _MetaLinkedList* list = &m->acquisition_record->package;
        // The closing package is the last in the list: it was added at the end, and no other can
        // start before it closes. The same holds for groups, items and Meta entries.
        nrtFreePackage(list, metaLLGetSize(list) - 1);
      }
      return;
    case E_GROUP: {
      if (m->acquisition_record == nullptr) return;
      _MetaLinkedList* list = &m->acquisition_record->group;
      if (rejected) {
        nrtFreeGroup(list, metaLLGetSize(list) - 1);
      } else if (metaLLGetSize(&static_cast<_NrtGroup*>(rec)->item) <= 0) {
        nrtFreeGroup(list, metaLLGetSize(list) - 1);
        recOverWarnings(newer_ == 2 ? META_E_UPPER_VER : META_E_INVLD_ELM_N);
      }
      return;
    }
    case E_ITEM:
      if (rejected && m->acquisition_record != nullptr) {
        _MetaLinkedList* groups = &m->acquisition_record->group;
        // An item closes while its group is still open, so its group is the last one in the list.
        auto* group = static_cast<_NrtGroup*>(metaLLGet(groups, metaLLGetSize(groups) - 1));
        if (group != nullptr) nrtFreeItem(&group->item, metaLLGetSize(&group->item) - 1);
      }
      return;
    case E_STEREOSCOPIC:
      if (rejected) freeMember(m->stereoscopic3d);
      return;
    case E_PLANNING_REF:
      if (rejected) freeMember(m->planning_metadata_ref);
      return;
    case E_USER_DESC:
      if (rejected) {
        nrtFreeUserDescMeta(m);
      } else if (metaLLGetSize(m->user_desc_meta) <= 0) {
        nrtFreeUserDescMeta(m);
        recStd(META_E_INVLD_ELM_N);
      }
      return;
    case E_META:
      if (rejected && m->user_desc_meta != nullptr) nrtFreeUDMeta(m->user_desc_meta, metaLLGetSize(m->user_desc_meta) - 1);
      return;
    case E_EXTENDED:
      // An ExtendedContents with nothing kept inside is dropped without a finding.
      if (rejected || metaLLGetSize(m->ext_contents) <= 0) nrtFreeExtendedContents(m);
      return;
    case E_CDL_COLLECTION: {
      auto* coll = static_cast<_CdlColorCorrectionCollection*>(rec);
      if (metaLLGetSize(&coll->correction) <= 0) {
        recStd(3);
        rejected_[kind] = true;
      }
      // The wrapper is freed through the list, which is why it must still be the last entry at
      // this point.
      if (rejected_[kind] && m->ext_contents != nullptr) nrtFreeExtXmlLast(m->ext_contents);
      count_[E_COLL_DESC] = count_[E_COLL_INPUT_DESC] = count_[E_COLL_VIEW_DESC] = count_[E_CORRECTION] = 0;
      return;
    }
    case E_CORRECTION: {
      auto* cc = static_cast<_CdlColorCorrection*>(rec);
      // Either an SOP node or a Sat node is enough. Incomplete nodes have already been removed, so
      // a correction that held only those is dropped too.
      if (metaLLGetSize(&cc->sop_node) <= 0 && metaLLGetSize(&cc->sat_node) <= 0) {
        recStd(3);
        rejected_[kind] = true;
      }
      if (rejected_[kind]) {
        // The collection is the record of the node below this one.
        auto* coll = static_cast<_CdlColorCorrectionCollection*>(stack_->next->rec);
        cdlFreeColorCorrectionLast(coll);
      }
      count_[E_CC_DESC] = count_[E_CC_INPUT_DESC] = count_[E_CC_VIEW_DESC] = 0;
      // These counts apply within one ColorCorrection. Left at 1, the SOPNode of the next
      // correction would be refused as a repeat.
      count_[E_SOP_NODE] = count_[E_SAT_NODE] = 0;
      return;
    }
    case E_SOP_NODE:
      if (!(flags_[0] && flags_[1] && flags_[2])) {
        recStd(3);
        rejected_[kind] = true;
      }
      // This node is still on top of the stack, so the one below it holds the ColorCorrection that
      // owns the list.
      if (rejected_[kind]) cdlFreeSOPNodeLast(static_cast<_CdlColorCorrection*>(stack_->next->rec));
      flags_[0] = flags_[1] = flags_[2] = false;
      count_[E_SOP_DESC] = count_[E_SLOPE] = count_[E_OFFSET] = count_[E_POWER] = 0;
      return;
    case E_SAT_NODE:
      // The flag is set only by a saturation that was read successfully, so an empty or absent
      // element drops the node.
      if (!flags_[3]) {
        recStd(3);
        rejected_[kind] = true;
      }
      if (rejected_[kind]) cdlFreeSatNodeLast(static_cast<_CdlColorCorrection*>(stack_->next->rec));
      flags_[3] = false;
      count_[E_SAT_DESC] = count_[E_SATURATION] = 0;
      return;
    case E_COLL_DESC:
    case E_COLL_INPUT_DESC:
    case E_COLL_VIEW_DESC:
    case E_CC_DESC:
    case E_CC_INPUT_DESC:
    case E_CC_VIEW_DESC:
    case E_SOP_DESC:
    case E_SAT_DESC:
      // A rejected CDL description is only a mild finding, unlike the main Description above,
      // which may replace a warning. The length is cleared for the next description.
      if (rejected) recIfClear(META_E_EQUIP_LMT_DATA);
      descLength_ = 0;
      return;
    case E_PULL_DOWN:
      // The video format and its layout are tested first, since the setting hangs from both.
      if (rejected && m->video != nullptr && m->video->layout != nullptr) freeMember(m->video->layout->pd_setting);
      return;
    case E_VIDEO_LAYOUT:
      // Extra PullDownSetting elements were refused at their start, so the first one stays and
      // only the finding is added.
      if (count_[E_PULL_DOWN] > 1) recStd(META_E_INVLD_ELM_N);
      return;
    default:
      return;
  }
}
