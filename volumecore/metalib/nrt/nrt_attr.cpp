// Attribute and text readers of NrtMetaBuilder.
#include "nrt_builder.h"

#include <metalib/meta_enum.h>
#include <metalib/meta_linkedlist.h>
#include <metalib/meta_nrtsmi.h>
#include <metalib/meta_textutil.h>
#include <metalib/meta_time.h>
#include <metalib/xml_memutils.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "nrt_reader_util.h"

namespace nrtreader {

// Blocks from here and from xmlMemAlloc go back through release. A failed allocation gives null,
// which callers check before they use the block.
void* zalloc(std::size_t size) {
  void* block = xmlMemAlloc(size);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

void release(void* block) {
  if (block != nullptr) xmlMemFree(block);
}

DecResult readUnsigned(const char* text, unsigned length, uint64_t* out) {
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would turn
  // a good number into DEC_RANGE.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  const bool range = errno == ERANGE;
  errno = 0;
  // Range is tested before trailing text, so an overflowing number followed by letters still gives
  // DEC_RANGE. On both failures *out keeps its old value.
  if (range) return DEC_RANGE;
  // An empty text reads as 0 and counts as consumed; blanks alone hold no number.
  if (end != text + length && !(end == text && length == 0)) return DEC_TRAILING;
  *out = v;
  return DEC_OK;
}

// Works as readUnsigned does, for fields where a negative number has to be told apart from text
// that is no number.
DecResult readSigned(const char* text, unsigned length, int64_t* out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  const bool range = errno == ERANGE;
  errno = 0;
  if (range) return DEC_RANGE;
  if (end != text + length && !(end == text && length == 0)) return DEC_TRAILING;
  *out = v;
  return DEC_OK;
}

double readCDecimal(const char* text) {
  // Created on the first call and kept for the life of the process. The "C" locale fixes the point
  // as decimal sign; under a locale with a decimal comma, plain strtod would read "0.5" as 0.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (cLocale != static_cast<locale_t>(nullptr)) return strtod_l(text, nullptr, cLocale);
  // Without a locale object: digits and one point, as the scanners accepted them.
  double value = 0.0;
  // Zero means that no point has been seen; afterwards it is the power of ten to divide by. "12.5"
  // ends with value 125 and scale 10, giving 12.5. A second point ends the number.
  double scale = 0.0;
  for (const char* p = text; (*p >= '0' && *p <= '9') || *p == '.'; ++p) {
    if (*p == '.') {
      if (scale != 0.0) break;
      scale = 1.0;
      continue;
    }
    value = value * 10.0 + (*p - '0');
    if (scale != 0.0) scale *= 10.0;
  }
  return scale != 0.0 ? value / scale : value;
}

}  // namespace nrtreader

using nrtreader::DEC_OK;
using nrtreader::DEC_RANGE;
using nrtreader::DEC_TRAILING;
using nrtreader::readSigned;
using nrtreader::readUnsigned;
using nrtreader::text;
using nrtreader::zalloc;

namespace {

bool isHexText(const char* v, unsigned vlen, unsigned bytes, void* out) {
  // Two digits per byte, so a 32-byte identifier needs exactly 64 characters. Any other length
  // fails before out is touched.
  if (vlen != bytes * 2) return false;
  return meta_strtoubx(v, bytes, out) == 0;
}

bool isZeroRun(const char* v, unsigned vlen) {
  // An empty text passes too, so the clipBegin readers treat it like "0" or "000".
  for (unsigned i = 0; i < vlen; ++i) {
    if (v[i] != '0') return false;
  }
  return true;
}

// Needs vlen + 1 bytes at dst and checks nothing itself; the length test belongs to the caller.
void copyText(char* dst, const char* v, unsigned vlen) {
  std::memcpy(dst, v, vlen);
  dst[vlen] = '\0';
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int scanRecordingType(const char* v, unsigned vlen) {
  // The result is the position plus one, which leaves 0 for an unknown text: "intervalRec" gives
  // 2. Reordering the list would change the stored values, and the loop bound has to follow its
  // length.
  static const char* const texts[] = {"normal", "intervalRec", "frameRec", "slowAndQuickMotion", "speedRamp"};
  for (int i = 0; i < 5; ++i) {
    if (std::strlen(texts[i]) == vlen && std::memcmp(texts[i], v, vlen) == 0) return i + 1;
  }
  return 0;
}

// The frame-rate text form of captureFps and recFps; fills the 9-byte work text.
bool scanFps(char* work, const char* v, unsigned vlen) {
  if (vlen == 1 && (v[0] == 'p' || v[0] == 'i')) {
    // A lone scan letter carries no rate, so the work text stays empty. captureFps accepts that,
    // while recFps treats it as malformed.
    work[0] = '\0';
    return true;
  }
  if (vlen == 8 && std::memcmp(v, "variable", 8) == 0) {
    // Eight letters and the end mark fill the nine bytes exactly.
    copyText(work, v, vlen);
    return true;
  }
  if (vlen == 0) return false;
  const void* dot = std::memchr(v, '.', vlen);
  for (unsigned i = 0; i < vlen; ++i) {
    if (!isDigit(v[i]) && v[i] != '.') return false;
  }
  if (dot == nullptr) {
    if (vlen > 3) return false;
  } else {
    const unsigned at = static_cast<unsigned>(static_cast<const char*>(dot) - v);
    // One to three digits before the point and exactly two characters after it: "59.94" passes,
    // "23.976" does not. The longest such text has six characters.
    if (at < 1 || at > 3 || vlen - at - 1 != 2) return false;
  }
  copyText(work, v, vlen);
  return true;
}

}  // namespace

// ---- common attribute loop ----

bool NrtMetaBuilder::attrAt(AttributeList& attrs, unsigned i, int32_t elementNs, Attr* out, bool stopOnFailure) {
  XMLString* name = attrs.getName(i);
  XMLString* value = attrs.getValue(i);
  out->qname = text(name);
  out->qlen = name->GetLength();
  out->value = text(value);
  out->vlen = value->GetLength();
  _MetaNmSpcType type = META_NS_NONE;
  unsigned llen = 0;
  out->local = metaGetAttStrExceptPrefix(out->qname, out->qlen, &type, &llen, elementNs, &pfx_);
  // On failure out already holds the qualified name and the value, but no local name or namespace.
  // The error is recorded either way; stopOnFailure decides whether stop_ is raised too.
  if (out->local == nullptr) {
    recStd(META_E_UKNWN);
    if (stopOnFailure) stop_ = true;
    return false;
  }
  out->llen = llen;
  out->ns = type;
  return true;
}

bool NrtMetaBuilder::is(const Attr& a, const char* name, int32_t ns) {
  // Namespace, length and bytes must all agree, so a name that merely begins like the wanted one
  // does not match. The comparison runs by llen and does not rely on an end mark in the local
  // name.
  return a.ns == ns && std::strlen(name) == a.llen && std::memcmp(name, a.local, a.llen) == 0;
}

void NrtMetaBuilder::unknownAttr(const Attr& a) {
  // Namespace declarations show up in the same attribute list and are no error on any element.
  if (a.qlen >= 5 && std::memcmp(a.qname, "xmlns", 5) == 0) return;
  if (a.ns != META_NS_NONE) {
    recOverWarnings(META_E_EXST_UKNWN_ATTR);
  } else {
    recIfClear(META_E_EQUIP_LMT_DATA);
  }
}

int NrtMetaBuilder::scanAttribute(const char* const* names, const unsigned* limits, int n, Slot* slots,
                                  AttributeList& attrs, unsigned count, int32_t ns) {
  // Counts the values really stored, so the caller can tell whether everything it needs has
  // arrived. names, limits and slots run in parallel, n entries each.
  int stored = 0;
  for (unsigned i = 0; i < count; ++i) {
    Attr a{};
    // Returns 0 although earlier attributes may already have filled their slots.
    if (!attrAt(attrs, i, ns_, &a)) return 0;
    int matched = -1;
    for (int k = 0; k < n && matched < 0; ++k) {
      if (is(a, names[k], ns)) matched = k;
    }
    if (matched < 0) {
      unknownAttr(a);
      continue;
    }
    // The limit counts bytes without the end mark. A longer value is recorded by kind of
    // namespace, leaves its slot alone and is not counted.
    if (a.vlen > limits[matched]) {
      if (ns == META_NS_NRT) {
        invalidValue();
      } else {
        malformedValue();
      }
      continue;
    }
    Slot& slot = slots[matched];
    // A slot comes in two forms: a fixed buffer, which must hold limit + 1 bytes, or an owner
    // pointer that receives a heap copy.
    if (slot.text != nullptr) {
      copyText(slot.text, a.value, a.vlen);
    } else {
      auto* copy = static_cast<char*>(xmlMemAlloc(a.vlen + 1));
      if (copy == nullptr) {
        outOfMemory();
        return stored;
      }
      copyText(copy, a.value, a.vlen);
      // The old text goes only once the new copy exists, so a failed allocation leaves the owner
      // with its previous value.
      nrtreader::release(*slot.owner);
      *slot.owner = copy;
    }
    ++stored;
  }
  return stored;
}

int NrtMetaBuilder::scanAttributeL(const char* name, unsigned limit, char* slot, AttributeList& attrs,
                                   unsigned count) {
  int stored = 0;
  for (unsigned i = 0; i < count; ++i) {
    XMLString* qn = attrs.getName(i);
    XMLString* value = attrs.getValue(i);
    const char* q = text(qn);
    const unsigned qlen = qn->GetLength();
    // The whole qualified name is compared before any prefix is resolved, so name can include its
    // prefix, as "xml:lang" would.
    if (std::strlen(name) == qlen && std::memcmp(name, q, qlen) == 0) {
      if (value->GetLength() > limit) {
        recIfClear(META_E_EQUIP_LMT_DATA);
      } else {
        copyText(slot, text(value), value->GetLength());
        ++stored;
      }
      continue;
    }
    Attr a{};
    // Passing false keeps stop_ down: an unresolved name fails this element's scan without
    // stopping the reader.
    if (!attrAt(attrs, i, ns_, &a, false)) return 0;
    if (qlen >= 5 && std::memcmp(q, "xmlns", 5) == 0) continue;
    // The xml prefix is tested by its text as well, so such a name counts as foreign even when it
    // resolved to no namespace.
    if (a.ns != META_NS_NONE || (qlen >= 4 && std::memcmp(q, "xml:", 4) == 0)) {
      recOverWarnings(META_E_EXST_UKNWN_ATTR);
    } else {
      recIfClear(META_E_EQUIP_LMT_DATA);
    }
  }
  return stored;
}

void NrtMetaBuilder::scanNoAttrElem(AttributeList& attrs, unsigned count) {
  // No attribute is expected here, so each one that resolves is recorded; the first that does not
  // resolve ends the loop.
  for (unsigned i = 0; i < count; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, ns_, &a, false)) return;
    if (a.ns != META_NS_NONE) {
      recOverWarnings(META_E_EXST_UKNWN_ATTR);
    } else {
      recIfClear(META_E_EQUIP_LMT_DATA);
    }
  }
}

// ---- document-level elements ----

bool NrtMetaBuilder::scanNonRealTimeMeta(_NrtMeta* meta, AttributeList& attrs, unsigned count) {
  bool hasNrt = false;
  bool goodDate = false;
  for (unsigned i = 0; i < count; ++i) {
    XMLString* qn = attrs.getName(i);
    // Declarations are taken out before attrAt, because they are read for their version numbers
    // and not matched as attributes.
    if (qn->GetLength() >= 5 && std::memcmp(text(qn), "xmlns", 5) == 0) {
      XMLString* value = attrs.getValue(i);
      int version = 0;
      const int type = metaScanNameSpaceString(META_XML_NRT, text(value), value->GetLength(), &version);
      if (type == META_NS_LIB) {
        libVersion_ = version;
      } else if (type == META_NS_NRT) {
        nrtVersion_ = version;
        hasNrt = true;
      }
      continue;
    }
    Attr a{};
    if (!attrAt(attrs, i, ns_, &a)) return false;
    if (is(a, "lastUpdate", META_NS_NRT)) {
      // A date that does not parse counts as missing below, so the element then gets a second
      // record and stop_ is raised.
      if (metaSetDatetime(meta->nrt_last_update.value, a.value, a.vlen) == 0) {
        goodDate = true;
      } else {
        malformedValue();
      }
      continue;
    }
    unknownAttr(a);
  }
  // The two requirements are reported in order: without the NRT namespace, a missing date is not
  // mentioned.
  if (!hasNrt) {
    recStd(META_E_NEXST_F_NS);
    stop_ = true;
  } else if (!goodDate) {
    recStd(META_E_NEXST_F_ATTR);
    stop_ = true;
  }
  return hasNrt && goodDate;
}

bool NrtMetaBuilder::scanTargetMaterial(_NrtTMaterial* target, AttributeList& attrs, unsigned count) {
  bool umid = false;
  // The lambda returns false for a name it does not claim. && evaluates its left side first, so
  // umid is tested after all attributes have been walked; the other readers built on eachAttr rely
  // on the same order.
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "umidRef", META_NS_NRT)) {
      // Presence is noted before the value is checked. A bad umidRef therefore still gives true,
      // and the failure travels through stop_.
      umid = true;
      if (!isHexText(a.value, a.vlen, 32, target->umidRef)) {
        malformedValue();
        stop_ = true;
      }
    } else if (is(a, "status", META_NS_NRT)) {
      const int status = nrtMStatusScan(a.value, a.vlen);
      // An unknown status is recorded and the field keeps its earlier value.
      if (status == 0) {
        invalidValue();
      } else {
        target->status = status;
      }
    } else {
      return false;
    }
    return true;
  }) && (umid);
}

bool NrtMetaBuilder::scanDuration(uint32_t* duration, AttributeList& attrs, unsigned count) {
  bool present = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "value", META_NS_NRT)) {
      present = true;
      uint64_t v = 0;
      // Zero is refused because scanKeyFrame takes duration - 1 as its bound. The upper end leaves
      // room for the doubling in metaGetNrtMetaDuration. A refused value still counts as present
      // and leaves *duration alone.
      if (readUnsigned(a.value, a.vlen, &v) == DEC_OK && v >= 1 && v <= 2147483647u) {
        *duration = static_cast<uint32_t>(v);
      } else {
        malformedValue();
      }
    } else {
      return false;
    }
    return true;
  }) && present;
}

bool NrtMetaBuilder::scanKeyFrame(uint32_t* keyframe, AttributeList& attrs, unsigned count) {
  bool present = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "frameCount", META_NS_NRT)) {
      present = true;
      uint64_t v = 0;
      // The duration has to be read before the keyframes. Frames count from 0, so a duration of
      // 100 allows 0 to 99.
      const uint32_t bound = meta_->duration - 1u;
      if (readUnsigned(a.value, a.vlen, &v) == DEC_OK && v <= bound) {
        *keyframe = static_cast<uint32_t>(v);
      } else {
        malformedValue();
        reject();
      }
    } else {
      return false;
    }
    return true;
  }) && present;
}

bool NrtMetaBuilder::scanDate(_MetaDateTime* date, AttributeList& attrs, unsigned count) {
  bool good = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "value", META_NS_NRT)) {
      if (metaSetDatetime(date->value, a.value, a.vlen) == 0) {
        // Here only a parsed date counts, unlike the readers that note mere presence; both failure
        // branches make the result false.
        good = true;
      } else if (newer_ == 2 && a.vlen > 25) {
        // With newer_ at 2 a longer text is recorded as belonging to an upper version and not as
        // malformed.
        recOverWarnings(META_E_UPPER_VER);
      } else {
        malformedValue();
      }
    } else {
      return false;
    }
    return true;
  }) && (good);
}

bool NrtMetaBuilder::scanTypicalUbit(_NrtUbit331m* ubit, AttributeList& attrs, unsigned count) {
  bool present = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "value", META_NS_NRT)) {
      present = true;
      // Eight bytes, so exactly 16 hex digits.
      if (!isHexText(a.value, a.vlen, 8, ubit)) {
        malformedValue();
        reject();
      }
    } else {
      return false;
    }
    return true;
  }) && present;
}

bool NrtMetaBuilder::scanRecordingMode(_NrtRecordingMode* mode, AttributeList& attrs, unsigned count) {
  bool type = false;
  bool cache = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "type", META_NS_NRT)) {
      type = true;
      mode->type = scanRecordingType(a.value, a.vlen);
      // The 0 stays in the field, and the attribute still counts as present; cacheRec below
      // behaves the same way.
      if (mode->type == 0) invalidValue();
    } else if (is(a, "cacheRec", META_NS_NRT)) {
      cache = true;
      mode->cache_rec = metaBoolScan(a.value, a.vlen);
      if (mode->cache_rec == 0) invalidValue();
    } else {
      return false;
    }
    return true;
  }) && (type && cache);
}

bool NrtMetaBuilder::scanStereoscopic3D(_NrtStereoscopic3D* s3d, AttributeList& attrs, unsigned count) {
  bool eye = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "eye", META_NS_NRT)) {
      eye = true;
      // An empty text is refused too. With the end mark the field takes up to 17 bytes.
      if (a.vlen >= 1 && a.vlen <= 16) {
        copyText(s3d->eye, a.value, a.vlen);
      } else {
        invalidValue();
        reject();
      }
    } else if (is(a, "pairWith", META_NS_NRT)) {
      if (!isHexText(a.value, a.vlen, 32, s3d->pairWith)) malformedValue();
    } else {
      return false;
    }
    return true;
  }) && (eye);
}

bool NrtMetaBuilder::scanPlanningMetadataRef(_NrtPlanningMetadataRef* ref, AttributeList& attrs, unsigned count) {
  bool file = false;
  bool assign = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    const bool isFile = is(a, "file", META_NS_NRT);
    if (isFile || is(a, "assignId", META_NS_NRT)) {
      (isFile ? file : assign) = true;
      // Limits without the end mark, so file needs 64 bytes and assignId 129. Both attributes are
      // required, but a text that is too long still counts as present and is answered by reject.
      const unsigned limit = isFile ? 63 : 128;
      if (a.vlen <= limit) {
        copyText(isFile ? ref->file : ref->assignId, a.value, a.vlen);
      } else {
        invalidValue();
        reject();
      }
    } else {
      return false;
    }
    return true;
  }) && (file && assign);
}

bool NrtMetaBuilder::scanOriginalMaterial(_NrtOriginalMaterial* om, AttributeList& attrs, unsigned count) {
  bool umid = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "umidRef", META_NS_NRT)) {
      umid = true;
      if (!isHexText(a.value, a.vlen, 32, om->umidRef)) malformedValue();
    } else if (is(a, "clipBegin", META_NS_NRT)) {
      // Zero needs no store: the field keeps whatever it held before, so it has to start out as 0.
      if (isZeroRun(a.value, a.vlen)) return true;
      uint64_t v = 0;
      if (readUnsigned(a.value, a.vlen, &v) == DEC_OK) {
        om->clipBegin = static_cast<uint32_t>(v);
      } else {
        // An unreadable position is kept as 0xFFFFFFFF, which sets it apart from a clip that
        // begins at 0.
        om->clipBegin = 0xFFFFFFFFu;
        malformedValue();
      }
    } else {
      return false;
    }
    return true;
  }) && (umid);
}

bool NrtMetaBuilder::scanLtcChangeTable(_NrtLtcChgTable* table, AttributeList& attrs, unsigned count) {
  bool fps = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "tcFps", META_NS_NRT)) {
      fps = true;
      uint64_t v = 0;
      const auto rc = readUnsigned(a.value, a.vlen, &v);
      // The value becomes the base of the time-code arithmetic: 25 and 30 have a pair flag in
      // meta720pGetAftLtc, 24 has none.
      if (rc == DEC_OK && (v == 24 || v == 25 || v == 30)) {
        table->tcfps = static_cast<uint32_t>(v);
      } else {
        // A number outside the three is taken as an upper-version value when newer_ is 2; text
        // that is no number stays malformed. Both raise stop_, since the table cannot be read
        // without its base.
        if (rc == DEC_OK && newer_ == 2) {
          recOverWarnings(META_E_UPPER_VER);
        } else {
          malformedValue();
        }
        stop_ = true;
      }
    } else if (is(a, "halfStep", META_NS_NRT)) {
      const int b = metaBoolScan(a.value, a.vlen);
      if (b != 0) {
        table->half_step = b;
      } else if (newer_ == 2) {
        // Unlike an unknown tcFps, this does not raise stop_; half_step keeps its value and
        // reading goes on.
        recOverWarnings(META_E_UPPER_VER);
      } else {
        malformedValue();
        stop_ = true;
      }
    } else {
      return false;
    }
    return true;
  }) && (fps);
}

bool NrtMetaBuilder::scanDescription(char** slot, const char* bytes, unsigned length, unsigned limit) {
  // Appends one piece to the text gathered so far, with descLength_ as its length, so that counter
  // must be 0 when a new description starts. The sum is taken in 64 bits so that it cannot wrap
  // past the limit test.
  const uint64_t total = static_cast<uint64_t>(descLength_) + length;
  if (total > limit) {
    nrtreader::release(*slot);
    *slot = nullptr;
    return false;
  }
  // Ten bytes held and five new ones need 16 with the end mark. The old text is released after the
  // join, so it survives a failed allocation.
  auto* joined = static_cast<char*>(xmlMemAlloc(total + 1));
  if (joined == nullptr) {
    outOfMemory();
    return false;
  }
  if (*slot != nullptr && descLength_ > 0) std::memcpy(joined, *slot, descLength_);
  std::memcpy(joined + descLength_, bytes, length);
  joined[total] = '\0';
  nrtreader::release(*slot);
  *slot = joined;
  descLength_ = static_cast<uint32_t>(total);
  return true;
}

// ---- formats ----

bool NrtMetaBuilder::scanVideoFormat(AttributeList& attrs, unsigned count) {
  bool result = true;
  for (unsigned i = 0; i < count; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, ns_, &a)) return false;
    // Accepted without reading its value.
    if (is(a, "numOfChannel", META_NS_NRT)) continue;
    // The loop goes on after a foreign attribute, so the others are recorded as well, but the
    // result stays false.
    result = false;
    unknownAttr(a);
  }
  return result;
}

bool NrtMetaBuilder::scanVideoRecPort(_MetaLinkedList* ports, AttributeList& attrs, unsigned count) {
  _NrtVideoRecPort* port = nullptr;
  // The entry joins the list before its attributes are known; each failing path below has to take
  // it out again.
  if (nrtAllocVideoRecPort(ports, &port) != 0 || port == nullptr) {
    outOfMemory();
    return false;
  }
  bool present = false;
  bool ok = true;
  for (unsigned i = 0; i < count && ok; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, ns_, &a)) {
      ok = false;
      break;
    }
    if (is(a, "port", META_NS_NRT)) {
      present = true;
      port->port = metaVideoPortScan(a.value, a.vlen);
      // An unknown port is recorded and rejected but still counts as present, so the entry stays
      // in the list and the function returns true.
      if (port->port == 0) {
        if (newer_ == 2) {
          recOverWarnings(META_E_UPPER_VER);
        } else {
          recIfClear(META_E_EQUIP_LMT_DATA);
        }
        reject();
      }
    } else if (is(a, "trackDst", META_NS_NRT)) {
      port->track_dst = metaCastScan(a.value, a.vlen);
      if (port->track_dst == 0) {
        invalidValue();
        reject();
      }
    } else if (is(a, "angle", META_NS_NRT)) {
      if (a.vlen <= 16) std::memcpy(port->angle, a.value, a.vlen);
    } else {
      unknownAttr(a);
    }
  }
  if (!ok || !present) {
    // The new entry is the last one, hence size - 1. Nothing else may be added to the list between
    // the allocation and this point.
    nrtFreeVideoRecPort(ports, metaLLGetSize(ports) - 1);
    return false;
  }
  return true;
}

bool NrtMetaBuilder::scanVideoFrame(_NrtVideoFrame* frame, AttributeList& attrs, unsigned count) {
  bool codec = false;
  bool fps = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "videoCodec", META_NS_NRT)) {
      codec = true;
      frame->codec = metaVideoCodecScan(a.value, a.vlen);
      if (frame->codec == 0) {
        invalidValue();
        reject();
      }
    } else if (is(a, "formatFps", META_NS_NRT)) {
      fps = true;
      frame->format_fps = metaFpsScan(a.value, a.vlen);
      if (frame->format_fps == 0) {
        invalidValue();
        reject();
      }
    } else if (is(a, "captureFps", META_NS_NRT)) {
      char work[9] = {};
      // These forms go to scanFps uncut. Otherwise the last character is the scan letter and is
      // split off first: "59.94p" is checked as "59.94".
      const bool whole = (a.vlen == 1 && (a.value[0] == 'p' || a.value[0] == 'i')) ||
                         (a.vlen == 8 && std::memcmp(a.value, "variable", 8) == 0);
      if (whole ? !scanFps(work, a.value, a.vlen) : (a.vlen == 0 || !scanFps(work, a.value, a.vlen - 1))) {
        malformedValue();
        return true;
      }
      const char last = a.vlen > 0 ? a.value[a.vlen - 1] : '\0';
      // Needed because the cut above drops any last character: "60" would pass scanFps as "6" and
      // is caught here by its final '0'. The 'e' is the end of "variable".
      if (last != 'e' && last != 'p' && last != 'i') {
        malformedValue();
        return true;
      }
      // Allocated when first needed and reused afterwards, so the block is cleared below before it
      // is filled.
      if (frame->capture_fps == nullptr) {
        frame->capture_fps = static_cast<_NrtCaptureFps*>(zalloc(sizeof(_NrtCaptureFps)));
        if (frame->capture_fps == nullptr) {
          outOfMemory();
          return true;
        }
      }
      _NrtCaptureFps* c = frame->capture_fps;
      std::memset(c, 0, sizeof *c);
      // Copies no more than the smaller of the two buffers; the next line sets the end mark in
      // case value is the shorter one.
      std::memcpy(c->value, work, sizeof c->value < sizeof work ? sizeof c->value : sizeof work);
      c->value[sizeof c->value - 1] = '\0';
      if (last == 'e') {
        c->scan = 0;
        c->kind = NRT_CAPTURE_FPS_VARIABLE;
      } else {
        // "59.94p" stores 2 and "59.94i" stores 1. A lone "p" ends here as well, as a rate with an
        // empty value.
        c->scan = last == 'p' ? 2 : 1;
        c->kind = NRT_CAPTURE_FPS_RATE;
      }
    } else if (is(a, "recFps", META_NS_NRT)) {
      char work[9] = {};
      // The empty work text comes from a lone "p" or "i", which is no recording rate.
      if (!scanFps(work, a.value, a.vlen) || work[0] == '\0') {
        malformedValue();
        return true;
      }
      if (std::strcmp(work, "variable") == 0) {
        // A variable rate has no text, so rec_fps is null and the kind alone tells it from an
        // absent attribute.
        nrtreader::release(frame->rec_fps);
        frame->rec_fps = nullptr;
        frame->rec_fps_kind = 2;
        return true;
      }
      auto* copy = static_cast<char*>(xmlMemAlloc(std::strlen(work) + 1));
      if (copy == nullptr) {
        outOfMemory();
        return true;
      }
      std::strcpy(copy, work);
      // Released after the copy is complete; frame owns the new text from here on.
      nrtreader::release(frame->rec_fps);
      frame->rec_fps = copy;
      frame->rec_fps_kind = 1;
    } else if (is(a, "clipBegin", META_NS_NRT)) {
      if (isZeroRun(a.value, a.vlen)) return true;
      uint64_t v = 0;
      if (readUnsigned(a.value, a.vlen, &v) == DEC_OK) {
        frame->clip_begin = static_cast<uint32_t>(v);
      } else {
        // Same marker as in scanOriginalMaterial for a position that could not be read.
        frame->clip_begin = 0xFFFFFFFFu;
        malformedValue();
      }
    } else {
      return false;
    }
    return true;
  }) && (codec && fps);
}

bool NrtMetaBuilder::scanVideoLayout(_NrtVideoLayout* layout, AttributeList& attrs, unsigned count) {
  bool pixel = false;
  bool lines = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    const bool isPixel = is(a, "pixel", META_NS_NRT);
    if (isPixel || is(a, "numOfVerticalLine", META_NS_NRT)) {
      (isPixel ? pixel : lines) = true;
      int64_t v = 0;
      // Read as signed so that "-5" is an invalid number and not malformed text. 70000 is invalid
      // as well, since the fields have 16 bits; "12x" is malformed.
      const auto rc = readSigned(a.value, a.vlen, &v);
      if (rc == DEC_TRAILING) {
        malformedValue();
      } else if (rc == DEC_RANGE || v < 0 || v > 65535) {
        invalidValue();
      } else if (isPixel) {
        layout->pixel = static_cast<uint16_t>(v);
      } else {
        layout->numOfVerticalLine = static_cast<uint16_t>(v);
      }
    } else if (is(a, "aspectRatio", META_NS_NRT)) {
      layout->aspect_ratio = metaAspectRatioScan(a.value, a.vlen);
      if (layout->aspect_ratio == 0) invalidValue();
    } else if (is(a, "flip", META_NS_NRT)) {
      layout->flip = nrtFlipScan(a.value, a.vlen);
      if (layout->flip == 0) invalidValue();
    } else if (is(a, "pixelAspect", META_NS_NRT)) {
      // Longer texts are refused before anything is allocated, and the earlier pixelAspect stays
      // in place.
      if (a.vlen > 31) {
        invalidValue();
        return true;
      }
      auto* copy = static_cast<char*>(xmlMemAlloc(a.vlen + 1));
      if (copy == nullptr) {
        outOfMemory();
        return true;
      }
      copyText(copy, a.value, a.vlen);
      nrtreader::release(layout->pixelAspect);
      layout->pixelAspect = copy;
    } else {
      return false;
    }
    return true;
  }) && (pixel && lines);
}

bool NrtMetaBuilder::scanPullDownSetting(_NrtPdSetting* pd, AttributeList& attrs, unsigned count) {
  bool kind = false;
  bool phase = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "pullDownKind", META_NS_NRT)) {
      kind = true;
      pd->pd_kind = nrtPdKindScan(a.value, a.vlen);
      if (pd->pd_kind == 0) {
        invalidValue();
        reject();
      }
    } else if (is(a, "aFramePhase", META_NS_NRT)) {
      phase = true;
      const char* v = a.value;
      // The length decides the kind of error: five or more characters are an invalid value, a
      // shorter text of the wrong shape is malformed.
      if (a.vlen >= 5) {
        invalidValue();
        reject();
      } else if ((a.vlen == 2 || a.vlen == 4) && isDigit(v[0]) && isDigit(v[1]) &&
                 (a.vlen == 2 || (v[2] == '-' && (v[3] == '0' || v[3] == '1')))) {
        copyText(pd->a_frame_phase, v, a.vlen);
      } else {
        malformedValue();
        reject();
      }
    } else {
      return false;
    }
    return true;
  }) && (kind && phase);
}

bool NrtMetaBuilder::scanAudioFormat(_NrtAudioFormat* audio, AttributeList& attrs, unsigned count) {
  bool present = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "numOfChannel", META_NS_NRT)) {
      present = true;
      uint64_t v = 0;
      const auto rc = readUnsigned(a.value, a.vlen, &v);
      // A count above 2^32-1 is an invalid value and leaves the field as it was, rather than being
      // cut to its low 32 bits: those would be another count, which as many ports could satisfy.
      if (rc == DEC_OK && v <= 0xFFFFFFFFu) {
        audio->num_achannel = static_cast<uint32_t>(v);
      } else if (rc == DEC_TRAILING) {
        malformedValue();
      } else {
        invalidValue();
      }
    } else {
      return false;
    }
    return true;
  }) && present;
}

bool NrtMetaBuilder::scanAudioRecPort(_NrtAudioPort* port, AttributeList& attrs, unsigned count) {
  bool hasPort = false;
  bool hasCodec = false;
  bool hasTrack = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "port", META_NS_NRT)) {
      hasPort = true;
      port->rec_port = metaAudioPortScan(a.value, a.vlen);
      if (port->rec_port == 0) {
        // Two kinds of unknown port are kept apart: one that metaIsAudioPortUnknown recognises is
        // stored as 9 and kept, any other is rejected.
        if (metaIsAudioPortUnknown(a.value, a.vlen) == META_BOOL_TRUE) {
          port->rec_port = 9;
          recIfClear(META_E_EQUIP_LMT_DATA);
        } else {
          invalidValue();
          reject();
        }
      }
    } else if (is(a, "audioCodec", META_NS_NRT)) {
      hasCodec = true;
      port->codec = metaAudioCodecScan(a.value, a.vlen);
      if (port->codec == 0) {
        invalidValue();
        reject();
      }
    } else if (is(a, "trackDst", META_NS_NRT)) {
      hasTrack = true;
      // As with port and codec, a 0 means that the text is unknown. The attribute still counts as
      // present, so the refusal goes through reject and not through the return value.
      port->trackDst = metaCastScan(a.value, a.vlen);
      if (port->trackDst == 0) {
        invalidValue();
        reject();
      }
    } else if (is(a, "samplingRate", META_NS_NRT)) {
      // Optional, but when given it has to be a known rate.
      port->sampling_rate = metaAuSamplingRateScan(a.value, a.vlen);
      if (port->sampling_rate == 0) {
        invalidValue();
        reject();
      }
    } else {
      return false;
    }
    return true;
  }) && (hasPort && hasCodec && hasTrack);
}

bool NrtMetaBuilder::scanSubStream(_NrtSubStream* sub, AttributeList& attrs, unsigned count) {
  bool codec = false;
  bool clip = false;
  if (!eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "codec", META_NS_NRT)) {
      codec = true;
      sub->codec = metaVideoCodecScan(a.value, a.vlen);
      if (sub->codec == 0) {
        invalidValue();
        reject();
      }
    } else if (is(a, "clipBegin", META_NS_NRT)) {
      // Returns before clip is set; the line after the loop then writes the 0.
      if (isZeroRun(a.value, a.vlen)) return true;
      uint64_t v = 0;
      if (readUnsigned(a.value, a.vlen, &v) == DEC_OK) {
        sub->clip_begin = static_cast<uint32_t>(v);
        clip = true;
      } else {
        malformedValue();
        reject();
      }
    } else {
      return false;
    }
    return true;
  })) {
    return false;
  }
  // Covers an absent, a zero and an unreadable clipBegin alike, so clip_begin does not depend on
  // what the caller left in it.
  if (!clip) sub->clip_begin = 0;
  return codec;
}

// ---- devices and the maker camera ----

bool NrtMetaBuilder::scanAttributeDevice(_NrtDevice* device, AttributeList& attrs, unsigned count) {
  bool model = false;
  for (unsigned i = 0; i < count; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, ns_, &a)) return false;
    // The branches choose the target and its limit, and one shared copy follows. Each buffer needs
    // its limit plus one byte for the end mark.
    char* field = nullptr;
    unsigned limit = 0;
    if (is(a, "manufacturer", META_NS_NRT)) {
      field = device->manufacturer;
      limit = 31;
    } else if (is(a, "modelName", META_NS_NRT)) {
      field = device->name;
      limit = 31;
      // The model name is the one required attribute, and it counts even when it turns out too
      // long to be stored.
      model = true;
    } else if (is(a, "serialNo", META_NS_NRT)) {
      field = device->serialno;
      limit = 63;
    } else {
      unknownAttr(a);
      continue;
    }
    if (a.vlen > limit) {
      invalidValue();
    } else {
      copyText(field, a.value, a.vlen);
    }
  }
  return model;
}

bool NrtMetaBuilder::scanCameraLayout(_NrtCamLayout* layout, AttributeList& attrs, unsigned count) {
  bool pixel = false;
  bool lines = false;
  bool black = false;
  if (!eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "ImageRev", META_NS_NRT_EXT)) {
      layout->image_rev = metaBoolScan(a.value, a.vlen);
      if (layout->image_rev == 0) {
        malformedValue();
        // Marks the camera element directly where the other readers call reject. The numeric
        // fields below only record their errors.
        rejected_[E_TAMO_CAMERA] = true;
      }
    } else if (is(a, "pixel", META_NS_NRT_EXT)) {
      pixel = true;
      uint64_t v = 0;
      // Narrower than the 16 bits of the field: 0 and 2049 are malformed here, while
      // scanVideoLayout takes 0 to 65535.
      if (readUnsigned(a.value, a.vlen, &v) == DEC_OK && v >= 1 && v <= 2048) {
        layout->pixel = static_cast<uint16_t>(v);
      } else {
        malformedValue();
      }
    } else if (is(a, "numOfVerticalLine", META_NS_NRT_EXT)) {
      lines = true;
      int64_t v = 0;
      if (readSigned(a.value, a.vlen, &v) == DEC_OK && v >= 0 && v <= 65535) {
        layout->numOfVerticalLine = static_cast<uint16_t>(v);
      } else {
        malformedValue();
      }
    } else if (is(a, "blackSetUpLevel", META_NS_NRT_EXT)) {
      black = true;
      uint64_t v = 0;
      // The bound is the range of the 8-bit field.
      if (readUnsigned(a.value, a.vlen, &v) == DEC_OK && v <= 255) {
        layout->blackSetUpLevel = static_cast<uint8_t>(v);
      } else {
        malformedValue();
      }
    } else {
      return false;
    }
    return true;
  })) {
    return false;
  }
  // Presence is what counts: a value out of range leaves its field unchanged and does not make the
  // result false. ImageRev is optional.
  return pixel && lines && black;
}

// ---- acquisition, user metadata, related files, colour correction ----


// Readers of elements whose attributes are all bounded texts.
bool NrtMetaBuilder::scanTextAttrs(TextAttr* list, int n, AttributeList& attrs, unsigned count, int* present) {
  return eachAttr(attrs, count, [&](const Attr& a) {
    for (int k = 0; k < n; ++k) {
      TextAttr& t = list[k];
      if (!is(a, t.name, META_NS_NRT)) continue;
      // Counted before the length test, so a text that is too long is present but not stored. XML
      // forbids repeating an attribute, which lets callers compare the count with their number of
      // required entries. They have to start it at 0.
      if (t.required) ++*present;
      if (a.vlen > t.limit) {
        invalidValue();
        // Entries without this flag only record the error, and the element is kept.
        if (t.rejects) reject();
      } else {
        copyText(t.field, a.value, a.vlen);
      }
      return true;
    }
    return false;
  });
}

bool NrtMetaBuilder::scanPackage(_NrtPackage* package, AttributeList& attrs, unsigned count) {
  // Each row gives the name, the limit without end mark, the target and two flags, required and
  // rejects. file has neither, so the expected count is 2 and not 3.
  TextAttr list[] = {{"type", 63, package->type, true, true},
                     {"name", 63, package->name, true, true},
                     {"file", 63, package->file, false, false}};
  int present = 0;
  if (!scanTextAttrs(list, static_cast<int>(sizeof list / sizeof list[0]), attrs, count, &present)) return false;
  return present == 2;
}

bool NrtMetaBuilder::scanGroup(_NrtGroup* group, AttributeList& attrs, unsigned count) {
  TextAttr list[] = {{"name", 63, group->name, true, true}};
  int present = 0;
  if (!scanTextAttrs(list, static_cast<int>(sizeof list / sizeof list[0]), attrs, count, &present)) return false;
  return present == 1;
}

bool NrtMetaBuilder::scanItem(_NrtItem* item, AttributeList& attrs, unsigned count) {
  // value takes 128 bytes with its end mark, name takes 64.
  TextAttr list[] = {{"name", 63, item->name, true, true}, {"value", 127, item->value, true, true}};
  int present = 0;
  if (!scanTextAttrs(list, static_cast<int>(sizeof list / sizeof list[0]), attrs, count, &present)) return false;
  return present == 2;
}

bool NrtMetaBuilder::scanUDMeta(_NrtUDMeta* meta, AttributeList& attrs, unsigned count) {
  // The limits here are 64 and 128 themselves, so the buffers need 65 and 129 bytes.
  TextAttr list[] = {{"name", 64, meta->name, true, true}, {"content", 128, meta->content, true, true}};
  int present = 0;
  if (!scanTextAttrs(list, static_cast<int>(sizeof list / sizeof list[0]), attrs, count, &present)) return false;
  return present == 2;
}

bool NrtMetaBuilder::scanRelatedTo(_MetaLinkedList* files, AttributeList& attrs, unsigned count) {
  _NrtRelatedTo* entry = nullptr;
  // Inserted at the current size, which is the end of the list; the failure path below relies on
  // that position.
  if (nrtAllocRelatedTo(files, metaLLGetSize(files), &entry) != 0 || entry == nullptr) {
    outOfMemory();
    return false;
  }
  // Attributes that are absent or refused leave zeros behind, so file and rel read as empty texts.
  std::memset(entry, 0, sizeof *entry);
  bool umid = false;
  bool ok = true;
  for (unsigned i = 0; i < count; ++i) {
    Attr a{};
    if (!attrAt(attrs, i, ns_, &a)) {
      ok = false;
      break;
    }
    if (is(a, "umid", META_NS_NRT)) {
      umid = true;
      // A malformed umid still counts as present and the entry stays in the list.
      if (!isHexText(a.value, a.vlen, 32, entry->umid)) malformedValue();
      continue;
    }
    const bool isFile = is(a, "file", META_NS_NRT);
    if (isFile || is(a, "rel", META_NS_NRT)) {
      const unsigned limit = isFile ? 63 : 16;
      if (a.vlen > limit) {
        invalidValue();
        reject();
      } else {
        copyText(isFile ? entry->file : entry->rel, a.value, a.vlen);
      }
      continue;
    }
    // Unclaimed names starting with f or r are treated apart. In the NRT namespace a name with the
    // length of "file" or "rel", such as "fine" or "ref", is recorded as unknown; others such as
    // "format" are passed over without a record.
    if (a.llen > 0 && (a.local[0] == 'f' || a.local[0] == 'r')) {
      const unsigned own = a.local[0] == 'f' ? 4 : 3;
      if (a.llen != own || a.ns != META_NS_NRT) continue;
      recOverWarnings(META_E_EXST_UKNWN_ATTR);
      continue;
    }
    unknownAttr(a);
  }
  if (!ok || !umid) {
    // Removes the entry appended above, so a failed element leaves the list as it was.
    nrtFreeRelatedTo(files, metaLLGetSize(files) - 1);
    return false;
  }
  return true;
}

bool NrtMetaBuilder::scanColorCorrection(_CdlColorCorrection* cc, AttributeList& attrs, unsigned count) {
  bool id = false;
  return eachAttr(attrs, count, [&](const Attr& a) {
    if (is(a, "id", META_NS_ASC_CDL)) {
      id = true;
      // The id counts as present even when it is refused or cannot be copied; reject carries the
      // failure in both cases.
      if (a.vlen > 255) {
        malformedValue();
        reject();
        return true;
      }
      auto* copy = static_cast<char*>(xmlMemAlloc(a.vlen + 1));
      if (copy == nullptr) {
        reject();
        outOfMemory();
        return true;
      }
      copyText(copy, a.value, a.vlen);
      // cc owns its id, so an earlier one is released when it is replaced.
      nrtreader::release(cc->id);
      cc->id = copy;
    } else {
      return false;
    }
    return true;
  }) && (id);
}

bool NrtMetaBuilder::scanSlopeOffsetPower(_CdlFloat* triple, int kind, const char* bytes, unsigned length) {
  bool outOfRange = false;
  const bool ok = nrtreader::scanCdlTriple(triple, kind, bytes, length, &outOfRange);
  // Only a number out of its range, or a fourth number, is recorded here. A plain syntax error
  // shows in the return value alone.
  if (outOfRange) invalidValue();
  return ok;
}

bool NrtMetaBuilder::scanSaturation(_CdlFloat* sat, const char* bytes, unsigned length) {
  return nrtreader::scanCdlSaturation(sat, bytes, length);
}

namespace nrtreader {

namespace {

// Stores number index of a triple; false when it is a fourth number or out of its range.
bool setTripleEntry(_CdlFloat* triple, int kind, int index, const char* start, unsigned digits) {
  if (index > 2) return false;
  // start points into the whole list, and the conversion stops by itself at the blank behind the
  // number. The byte after the last number therefore has to be readable and must not continue it.
  const float value = static_cast<float>(readCDecimal(start));
  // Stored before the range test; on failure scanCdlTriple overwrites all three entries.
  triple[index].value = value;
  triple[index].decimals = digits;
  // Kind 0 allows zero and above, kind 2 needs more than zero, and any other kind takes negative
  // numbers too.
  return kind == 0 ? value >= 0.0f : (kind == 2 ? value > 0.0f : true);
}

}  // namespace

bool scanCdlTriple(_CdlFloat* triple, int kind, const char* bytes, unsigned length, bool* outOfRange) {
  // Walks the text one character at a time, with state telling which part of a number it is in.
  // For kind 1, "1.0 -0.5 2" gives 1.0 with one decimal, -0.5 with one and 2 with none.
  enum { BETWEEN, SIGN, INTEGER, POINT, FRACTION } state = BETWEEN;
  int finished = 0;
  bool ok = true;
  const char* start = nullptr;
  unsigned digits = 0;
  *outOfRange = false;
  auto finish = [&]() {
    // Uses the number of finished entries as the index, so a fourth number arrives with index 3
    // and is refused.
    if (!setTripleEntry(triple, kind, finished, start, digits)) {
      *outOfRange = true;
      ok = false;
    }
    ++finished;
  };
  for (unsigned i = 0; i < length && ok; ++i) {
    const char c = bytes[i];
    switch (state) {
      case BETWEEN:
        if (isBlank(c)) break;
        // Remembers where the number begins, sign included, for the conversion in finish.
        start = bytes + i;
        digits = 0;
        if (isDigit(c)) {
          state = INTEGER;
        } else if (c == '+' || c == '-') {
          state = SIGN;
        } else {
          // A number needs a digit before its point, so ".5" fails here.
          ok = false;
        }
        break;
      case SIGN:
        if (isDigit(c)) {
          state = INTEGER;
        } else {
          ok = false;
        }
        break;
      case INTEGER:
        if (isDigit(c)) break;
        if (isBlank(c)) {
          finish();
          state = BETWEEN;
        } else if (c == '.') {
          state = POINT;
        } else {
          ok = false;
        }
        break;
      case POINT:
        if (isDigit(c)) {
          // Counts the decimals as written, so "1.50" keeps 2 although its value equals 1.5.
          ++digits;
          state = FRACTION;
        } else {
          ok = false;
        }
        break;
      case FRACTION:
        if (isDigit(c)) {
          ++digits;
        } else if (isBlank(c)) {
          finish();
          state = BETWEEN;
        } else {
          ok = false;
        }
        break;
    }
  }
  if (ok) {
    if (state == SIGN) {
      // A sign with no digits after it, at the very end of the text.
      ok = false;
    } else if (state == INTEGER || state == FRACTION) {
      // The last number usually has no blank behind it, so it is completed here and not in the
      // loop.
      finish();
    }
  }
  // On failure all three entries become -1 with no decimals, so no half-read triple is left
  // behind.
  if (!ok || finished != 3) {
    for (int i = 0; i < 3; ++i) {
      triple[i].value = -1.0f;
      triple[i].decimals = 0;
    }
    return false;
  }
  return true;
}

bool scanCdlSaturation(_CdlFloat* sat, const char* bytes, unsigned length) {
  unsigned i = 0;
  while (i < length && isBlank(bytes[i])) ++i;
  // The number begins here; the conversion at the end starts from this position.
  const unsigned lead = i;
  unsigned intDigits = 0;
  unsigned fracDigits = 0;
  bool point = false;
  while (i < length) {
    const char c = bytes[i];
    if (isDigit(c)) {
      (point ? fracDigits : intDigits)++;
    } else if (c == '.' && !point && intDigits > 0) {
      point = true;
    } else {
      // Stops at the first character that does not fit, a sign included, since a saturation has
      // none. Blanks may follow; anything else keeps i short of length.
      break;
    }
    ++i;
  }
  while (i < length && isBlank(bytes[i])) ++i;
  // Refuses an empty text, ".5" and "0.9 1" alike, and leaves the same -1 as a failed triple.
  if (i != length || intDigits == 0) {
    sat->value = -1.0f;
    sat->decimals = 0;
    return false;
  }
  sat->value = static_cast<float>(readCDecimal(bytes + lead));
  // "0.90" is stored as 0.9 with 2 decimals, and "1." is accepted with none.
  sat->decimals = fracDigits;
  return true;
}

}  // namespace nrtreader
