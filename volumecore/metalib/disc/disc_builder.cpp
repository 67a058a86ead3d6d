// DiscBuilder: frame stack, namespace scan, attribute split and the recording rules.
#include "disc_builder.h"

#include <metalib/meta_platform.h>
#include <metalib/xml_memutils.h>

#include <cstring>

namespace {

// Shared base of the disc-level XML builders. It keeps a stack of element frames, follows
// namespace declarations by depth and splits element and attribute names into namespace and local
// part. One error slot holds a single code and line; the rec functions decide by the code already
// kept, and by mode_, whether a new one may replace it. beginElement and closeElement have to be
// paired, as they raise and lower the depth to which declarations are bound. At the end result
// turns the kept code and the stop flag into a return value.
const char* discText(XMLString* s) { return reinterpret_cast<const char*>(s->GetBufferPointer()); }

// A slot holding one of these codes counts as free and gives way to a later record.
bool discWarningSlot(int32_t e) { return e == 0 || e == META_E_UKNWN_NS || e == META_E_EQUIP_LMT_DATA; }
// These codes give way to firmer ones only when mode_ is 2.
bool discSoftSlot(int32_t e) {
  return e == META_E_EXST_UKNWN_ELM || e == META_E_EXST_UKNWN_ATTR || e == META_E_UPPER_VER;
}

}  // namespace

// The order of the tests decides. An unknown element gives META_FAIL with the model to be freed if
// the run stopped; otherwise it gives META_UPPER_VER for a newer document and META_WARNING for
// others, with the model kept. Running out of memory gives up the model in either case.
int32_t discParseResult(int32_t err, bool stopped, bool newer, bool* freeModel) {
  *freeModel = false;
  if (err == 0) return META_OK;
  if (err == META_E_UKNWN_NS || err == META_E_EQUIP_LMT_DATA) return META_EQUIP_LMT;
  if (err == META_E_MEMOVER) {
    *freeModel = true;
    return META_OUTOFMEMORY;
  }
  if (err == META_E_UPPER_VER) {
    *freeModel = stopped;
    return META_UPPER_VER;
  }
  if (stopped) {
    *freeModel = true;
    return META_FAIL;
  }
  if (newer && (err == 2 || err == META_E_EXST_UKNWN_ELM || err == META_E_EXST_UKNWN_ATTR)) return META_UPPER_VER;
  return META_WARNING;
}

int32_t DiscBuilder::result(bool* freeModel) const {
  return discParseResult(recorded(), stop_, mode_ == 2, freeModel);
}

// The document frame lies at the bottom of the stack, so the root element finds a parent like any
// other.
DiscBuilder::DiscBuilder(_MetaXmlTypeNo kind, int32_t documentKind) : kind_(kind) { push(documentKind, nullptr); }

DiscBuilder::~DiscBuilder() {
  while (stack_) pop();
}

void DiscBuilder::connect(Report report, Locator** locator) {
  report_ = report;
  locator_ = locator;
  if (report_.line) *report_.line = 0;
  if (report_.err_no) *report_.err_no = 0;
}

bool DiscBuilder::push(int32_t kind, void* target) {
  // Frames come from the work allocator and must go back through xmlMemFreeWork, as pop does.
  auto* frame = static_cast<Frame*>(xmlMemAllocWork(sizeof(Frame)));
  if (!frame) {
    outOfMemory();
    return false;
  }
  *frame = {target, kind, stack_};
  stack_ = frame;
  return true;
}

void DiscBuilder::pop() {
  Frame* frame = stack_;
  if (!frame) return;
  stack_ = frame->next;
  xmlMemFreeWork(frame);
}

void DiscBuilder::put(int32_t code) {
  // Only err_no is tested, so a report needs both pointers or neither.
  if (!report_.err_no) return;
  *report_.err_no = code;
  *report_.line = locator_ && *locator_ ? (*locator_)->getLineNumber() : 0;
}

void DiscBuilder::recGeneral(int32_t code) {
  const int32_t e = recorded();
  // If an unknown element is kept, a new code replaces it with mode_ 2 and is dropped otherwise. A
  // firm code stays, so the first one wins.
  if (discWarningSlot(e) || (mode_ == 2 && discSoftSlot(e))) put(code);
}

void DiscBuilder::recNarrow(int32_t code) {
  // Stricter than recGeneral: a kept soft code stays even when mode_ is 2.
  if (discWarningSlot(recorded())) put(code);
}

void DiscBuilder::recNamespace(int32_t code) {
  const int32_t e = recorded();
  if (discWarningSlot(e)) {
    put(code);
  } else if (mode_ == 2 && discSoftSlot(e) && code != 0 && !discSoftSlot(code) && !discWarningSlot(code)) {
    put(code);
  }
}

void DiscBuilder::recIfEmpty(int32_t code) {
  if (recorded() == 0) put(code);
}

void DiscBuilder::recStop(int32_t code) {
  recGeneral(code);
  // The run stops even when the slot keeps an earlier code.
  stop_ = true;
}

void DiscBuilder::setErrorInfo(int32_t code) {
  if (code == META_E_MEMOVER || code == META_E_FATAL) return forceStop(code);
  const int32_t kept = recorded();
  auto warning = [](int32_t c) { return c == 0 || c == META_E_UKNWN_NS || c == META_E_EQUIP_LMT_DATA; };
  auto soft = [](int32_t c) {
    return c == META_E_EXST_UKNWN_ELM || c == META_E_EXST_UKNWN_ATTR || c == META_E_UPPER_VER;
  };
  bool replace = kept == 0;
  // With pairRule_ set, these two pairs replace the kept code whatever mode_ is: a wrong root
  // displaces an unknown element, and a missing attribute displaces an unknown one.
  if (pairRule_ && ((code == META_E_INVLD_ROOT && kept == META_E_EXST_UKNWN_ELM) ||
                    (code == META_E_NEXST_F_ATTR && kept == META_E_EXST_UKNWN_ATTR))) {
    replace = true;
  } else if (kept == META_E_UKNWN_NS || kept == META_E_EQUIP_LMT_DATA) {
    // One warning does not displace another here, whereas recNarrow would let it.
    replace = !warning(code);
  } else if (mode_ == 2 && soft(kept)) {
    replace = !warning(code) && !soft(code);
  }
  if (replace) force(code);
}

void DiscBuilder::forceStop(int32_t code) {
  if (report_.err_no) {
    *report_.err_no = code;
    *report_.line = 0;
  }
  stop_ = true;
}

void DiscBuilder::fatalError(SAXParseException& exception) {
  int32_t code = 0;
  if (XMLString* message = exception.getMessage()) {
    const char* digits = discText(message);
    // Reads the leading digits of the message. Nine digits at the most keep the value below the
    // int32_t limit.
    for (unsigned i = 0; i < message->GetLength() && i < 9 && digits[i] >= '0' && digits[i] <= '9'; ++i) {
      code = code * 10 + (digits[i] - '0');
    }
  }
  if (report_.err_no) {
    *report_.err_no = code == 33901 ? META_E_MEMOVER : META_E_FATAL;
    *report_.line = exception.getLineNumber();
  }
  stop_ = true;
}

bool DiscBuilder::beginElement(XMLString* name, AttributeList& attrs, Started* s) {
  if ((stop_ && !splitWhenStopped_) || !stack_) return false;
  // The depth rises before the scan, so that new declarations are bound to this element and
  // closeElement can drop them at the same depth.
  ++depth_;
  _MetaErrno nsErr = META_E_NONE;
  int version = version_;
  int libVersion = libVersion_;
  s->declared = metaScanNameSpaceDefinitionWithLibVersion(kind_, depth_, attrs, attrs.getLength(), &nsErr, &pfx_,
                                                         &version, &libVersion);
  // The scan works on copies, so an element without declarations leaves version and mode as they
  // were.
  if (s->declared > 0) {
    version_ = version;
    libVersion_ = libVersion;
    mode_ = metaIsUpperVer(kind_, version_);
  }
  nsFailed_ = nsErr != META_E_NONE;
  // Recorded after mode_ is updated, because recNamespace judges by the version this element may
  // just have declared.
  if (nsFailed_) recNamespace(nsErr);
  _MetaNmSpcType type = META_NS_NONE;
  s->local = metaGetEleStrExceptPrefix(discText(name), name->GetLength(), &type, &s->llen, &pfx_);
  if (!s->local || type == META_NS_UNDECLARED || s->llen == 0) {
    recStop(META_E_UKNWN);
    return false;
  }
  s->ns = type;
  // attrAt passes this on when it splits attribute names, so attributes have to be read before the
  // next element begins.
  elemNs_ = type;
  return !stop_;
}

bool DiscBuilder::closeElement() {
  if (stop_) return false;
  // Must come before the decrement, as the declarations to remove belong to the current depth.
  metaChkAndDelNsDef(depth_, &pfx_);
  --depth_;
  return true;
}

bool DiscBuilder::attrAt(AttributeList& attrs, unsigned i, Attr* out) {
  XMLString* name = attrs.getName(i);
  XMLString* value = attrs.getValue(i);
  if (!name || !value) return false;
  out->qname = discText(name);
  out->qlen = name->GetLength();
  out->value = discText(value);
  out->vlen = value->GetLength();
  // For a declaration local, llen and ns are not filled in, although the result is true; callers
  // have to test isDeclaration before using them.
  if (isDeclaration(*out)) return true;
  _MetaNmSpcType type = META_NS_NONE;
  unsigned llen = 0;
  out->local = metaGetAttStrExceptPrefix(out->qname, out->qlen, &type, &llen, elemNs_, &pfx_);
  if (!out->local || type == META_NS_UNDECLARED) {
    recStop(META_E_UKNWN);
    return false;
  }
  out->llen = llen;
  out->ns = type;
  return true;
}

bool DiscBuilder::isDeclaration(const Attr& a) { return a.qlen >= 5 && std::memcmp(a.qname, "xmlns", 5) == 0; }

bool DiscBuilder::nameIs(const char* local, unsigned llen, const char* name) {
  return std::strlen(name) == llen && std::memcmp(local, name, llen) == 0;
}

bool DiscBuilder::textIsWhite(XMLString* text) { return !text || text->IsWhiteSpace(); }

bool DiscBuilder::readRoot(AttributeList& attrs, int32_t wanted) {
  bool declared = false;
  if (!rootAttrs(attrs, wanted, &declared, [this](const Attr& a) {
        // An attribute whose name starts with x, such as xml:lang, is passed over without a
        // record.
        if (a.qname[0] != 'x') recNarrow(META_E_EXST_UKNWN_ATTR);
      })) {
    return false;
  }
  // A root without the wanted namespace ends the run. The false result then makes the caller
  // return without pushing a frame.
  if (!declared) recStop(META_E_NEXST_F_NS);
  return !stop_;
}
