// DiscmetaBuilder and dmtParseDiscMeta: DISCMETA.XML into a _DmtDiscMeta.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/meta_time.h>
#include <metalib/xml_memutils.h>

#include <climits>
#include <cstddef>
#include <cstring>

#include "disc/dmt.h"
#include "disc_builder.h"
#include "disc_parse_run.h"

// Turns the parser's start tag, text and end tag events into a filled _DmtDiscMeta. startElement
// classifies a tag by the frame of its parent, allocates or fills the matching part of the model
// and pushes a frame; characters gathers alias and description text into that part; endElement
// runs the closing checks, removes parts flagged in invalid_ and pops. Findings go through the
// recording rules of the base, and a set stop_ ends further work on the model. SetData has to run
// before the first event, since the handlers write through meta_; dmtParseDiscMeta does that
// wiring.
class DiscmetaBuilder : public DiscBuilder {
 public:
  // The values are frame kinds and also indexes into count_ and invalid_, so E_KIND_COUNT has to
  // stay last. E_SKIPPED marks an element whose text and children are passed over, while children
  // of E_UNKNOWN are still reported.
  enum _DmtElementName : int32_t {
    E_UNKNOWN = 0, E_DISCMETA, E_KESTO, E_INITDATE, E_MAINTITLE, E_ALIAS, E_SUBTITLE, E_KEYFRAME, E_USERDATE,
    E_USERDISCID, E_DESCRIPTION, E_DOCUMENT, E_SKIPPED, E_KIND_COUNT
  };

  DiscmetaBuilder() : DiscBuilder(META_XML_DISCMETA, E_DOCUMENT) {}

  // The kept finding is written straight into err, so err has to stay valid for the whole parse.
  void SetData(_DmtDiscMeta* meta, _DmtErrInfo* err, Locator** locator) {
    meta_ = meta;
    meta_->version = 0;
    meta_->lib_version = 0;
    connect({&err->line, &err->err_no}, locator);
  }

  void startElement(XMLString* name, AttributeList& attributes) override;
  void endElement(XMLString*) override;
  void characters(XMLString* text, unsigned) override;

 private:
  int32_t childKind(int32_t parent, const char* local, unsigned llen, int32_t ns) const;
  void* startChild(int32_t kind, AttributeList& attrs);
  void* startTitle(int32_t kind, AttributeList& attrs);
  void* startKeyFrame(AttributeList& attrs);
  void* startUserDate(AttributeList& attrs);
  bool readDate(const Attr& a, char* field, bool stopOnError);
  // Shared answer to a value too long for its field: in a newer-version document it counts as a
  // version matter, otherwise as a wrong type.
  void longValue() { recNarrow(mode_ == 2 ? META_E_UPPER_VER : META_E_INVLD_TYPE); }
  void endDiscMeta();

  _DmtDiscMeta* meta_ = nullptr;
  // Start tags per kind, surplus ones included although they are skipped, so that endDiscMeta can
  // still see a duplicate or an overfull list. E_ALIAS is counted within one title and cleared
  // when that title closes.
  int32_t count_[E_KIND_COUNT] = {};
  // One flag per kind is enough because flagged elements of a kind do not nest. The start tag
  // clears it and endElement reads it.
  bool invalid_[E_KIND_COUNT] = {};
  _DmtSubTitle** subAppend_ = nullptr;    // next field of the last sub-title (null: the head)
  // The last sub-title that closed as valid; the list is cut back to it when the following one is
  // dropped.
  _DmtSubTitle* subLast_ = nullptr;
  _DmtUserSpecDate** dateAppend_ = nullptr;
  _DmtUserSpecDate* dateLast_ = nullptr;
  // The text of one element may come in several runs (a character reference is a run of its
  // own): they are gathered while the element is open.
  bool gatherDescription_ = false;
  // Bytes of alias text stored so far. The full size of the field marks refused text, a value
  // accepted text cannot reach because it leaves room for the terminator.
  unsigned aliasLength_ = 0;
};

namespace {

// Compares the local name only, whatever the namespace, so that startElement can tell a known name
// in the wrong place from a foreign one.
bool dmtVocabulary(const char* local, unsigned llen) {
  static const char* const kNames[] = {"DiscMeta",     "KestoIdRef",       "InitializedDate", "MainTitle",
                                       "SubTitle",     "Alias",            "DiscKeyFrame",    "UserSpecificDate",
                                       "UserDiscId",   "Description",      "root"};
  for (const char* n : kNames) {
    if (std::strlen(n) == llen && std::memcmp(local, n, llen) == 0) return true;
  }
  return false;
}

bool dmtPrintable(const char* v, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    // Bytes from 0x80 up are refused whether char is signed or not: as negative values they fail
    // the first test, otherwise the second. An empty value passes.
    if (v[i] < 0x20 || v[i] > 0x7E) return false;
  }
  return true;
}

// The source need not be terminated, but the caller must have checked that field holds n + 1
// bytes.
void dmtCopy(char* field, const char* v, unsigned n) {
  std::memcpy(field, v, n);
  field[n] = '\0';
}

// A non-negative decimal number that fits 32 bits.
bool dmtCount(const char* v, unsigned n, uint32_t* out) {
  // With at most ten digits the 64-bit sum cannot overflow, so the range test can wait until the
  // end: 4294967295 passes, 4294967296 is refused.
  if (n == 0 || n > 10) return false;
  uint64_t value = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (v[i] < '0' || v[i] > '9') return false;
    value = value * 10 + static_cast<uint64_t>(v[i] - '0');
  }
  if (value > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

int32_t DiscmetaBuilder::childKind(int32_t parent, const char* local, unsigned llen, int32_t ns) const {
  auto is = [&](const char* n) { return ns == META_NS_DISCMETA && nameIs(local, llen, n); };
  if (parent == E_DISCMETA) {
    static const struct {
      const char* name;
      int32_t kind;
    } kChildren[] = {{"KestoIdRef", E_KESTO},    {"InitializedDate", E_INITDATE}, {"MainTitle", E_MAINTITLE},
                     {"SubTitle", E_SUBTITLE},   {"DiscKeyFrame", E_KEYFRAME},    {"UserSpecificDate", E_USERDATE},
                     {"UserDiscId", E_USERDISCID}, {"Description", E_DESCRIPTION}};
    for (const auto& c : kChildren) {
      if (is(c.name)) return c.kind;
    }
  }
  // Alias is accepted in either of two namespaces, whereas the children of DiscMeta must be in the
  // disc meta one.
  if ((parent == E_MAINTITLE || parent == E_SUBTITLE) && (ns == META_NS_LIB || ns == META_NS_DISCMETA) &&
      nameIs(local, llen, "Alias")) {
    return E_ALIAS;
  }
  return E_UNKNOWN;
}

// Converts into a local buffer, so field keeps its content on failure; field must hold 26 bytes.
// stopOnError is set for the initialized date, whose failure ends the read; a bad user date costs
// only its own entry.
bool DiscmetaBuilder::readDate(const Attr& a, char* field, bool stopOnError) {
  char date[26];
  const int32_t r = metaSetDatetime(date, a.value, a.vlen);
  if (r == 0) {
    std::memcpy(field, date, sizeof date);
    return true;
  }
  if (stopOnError) {
    if (mode_ == 2 && r == 1) {
      recNarrow(META_E_UPPER_VER);
      stop_ = true;
    } else {
      recStop(META_E_INVLD_TYPE);
    }
  } else if (a.vlen >= 26) {
    longValue();
  } else {
    recGeneral(META_E_INVLD_TYPE);
  }
  return false;
}

// The title is linked into the model before its attributes are checked, and a bad one stays there
// until its end tag because an Alias child still needs a target. The title is returned, not the
// list node, so that alias handling is the same for both kinds.
void* DiscmetaBuilder::startTitle(int32_t kind, AttributeList& attrs) {
  _NrtTitle* title = nullptr;
  if (kind == E_MAINTITLE) {
    // outOfMemory also sets stop_, so startElement returns before it would push the null target.
    if (dmtAllocMainTitle(meta_) != META_OK) return outOfMemory(), nullptr;
    title = meta_->main_title;
  } else {
    _DmtSubTitle* node = nullptr;
    if (dmtAllocSubTitle(meta_, subAppend_, &node) != META_OK) return outOfMemory(), nullptr;
    subAppend_ = &node->next;
    title = &node->title;
  }
  bool seen = false;
  invalid_[kind] = false;
  eachAttr(attrs, [&](const Attr& a) {
    if (a.ns != META_NS_DISCMETA || !nameIs(a.local, a.llen, "usAscii")) return false;
    seen = true;
    // A value as long as the field is refused too, since the terminator needs the last byte.
    if (a.vlen >= sizeof title->usascii) {
      longValue();
      invalid_[kind] = true;
    } else if (!dmtPrintable(a.value, a.vlen)) {
      recGeneral(META_E_INVLD_TYPE);
      invalid_[kind] = true;
    } else {
      dmtCopy(title->usascii, a.value, a.vlen);
    }
    return true;
  });
  // After a stop the loop may have ended before reaching the attribute, so its absence proves
  // nothing.
  if (!seen && !stop_) {
    recGeneral(META_E_NEXST_F_ATTR);
    invalid_[kind] = true;
  }
  return title;
}

// A key frame needs a valid frameCount and at least one usable identifier out of clipId, umid and
// uri. A bad identifier is recorded but does not condemn the key frame when another one is usable.
void* DiscmetaBuilder::startKeyFrame(AttributeList& attrs) {
  if (dmtAllocDiscKeyFrame(meta_) != META_OK) return outOfMemory(), nullptr;
  _DmtDiscKeyFrame* kf = meta_->disc_key_frame;
  bool anyId = false, count = false;
  invalid_[E_KEYFRAME] = false;
  eachAttr(attrs, [&](const Attr& a) {
    if (a.ns != META_NS_DISCMETA) return false;
    if (nameIs(a.local, a.llen, "clipId")) {
      uint32_t id = 0;
      // The form is C and four digits, not all zero: "C0012" gives 12, while "C0000" is refused
      // because 0 stands for no clip number.
      if (a.vlen == 5 && a.value[0] == 'C' && dmtCount(a.value + 1, 4, &id) && id != 0) {
        kf->clip_id = id;
        anyId = true;
      } else {
        recGeneral(META_E_INVLD_TYPE);
        kf->clip_id = 0;
      }
    } else if (nameIs(a.local, a.llen, "umid")) {
      if (a.vlen == 64 && meta_strtoubx(a.value, 32, kf->umid) == 0) {
        anyId = true;
      } else {
        // Clearing the whole field makes a failed conversion read as no umid; the look-up tests
        // the first byte for that.
        std::memset(kf->umid, 0, sizeof kf->umid);
        recGeneral(META_E_INVLD_TYPE);
      }
    } else if (nameIs(a.local, a.llen, "uri")) {
      if (a.vlen > 256) {
        recGeneral(META_E_INVLD_TYPE);
      } else {
        // A uri already held is released first, otherwise its memory would be lost.
        if (kf->uri) xmlMemFree(kf->uri);
        kf->uri = static_cast<char*>(xmlMemAlloc(a.vlen + 1));
        if (!kf->uri) {
          outOfMemory();
          return true;
        }
        dmtCopy(kf->uri, a.value, a.vlen);
        anyId = true;
      }
    } else if (nameIs(a.local, a.llen, "frameCount")) {
      count = true;
      if (!dmtCount(a.value, a.vlen, &kf->frame_count)) {
        recGeneral(META_E_INVLD_TYPE);
        invalid_[E_KEYFRAME] = true;
      }
    } else {
      return false;
    }
    return true;
  });
  if (!stop_ && (!count || !anyId)) {
    recGeneral(META_E_NEXST_F_ATTR);
    invalid_[E_KEYFRAME] = true;
  }
  return kf;
}

// The entry is linked first, like a sub-title, and taken out at its end tag when type or value is
// missing or bad.
void* DiscmetaBuilder::startUserDate(AttributeList& attrs) {
  _DmtUserSpecDate* node = nullptr;
  if (dmtAllocUserSpecDate(meta_, dateAppend_, &node) != META_OK) return outOfMemory(), nullptr;
  dateAppend_ = &node->next;
  bool type = false, value = false;
  invalid_[E_USERDATE] = false;
  eachAttr(attrs, [&](const Attr& a) {
    if (a.ns != META_NS_DISCMETA) return false;
    if (nameIs(a.local, a.llen, "type")) {
      type = true;
      if (a.vlen >= sizeof node->type) {
        longValue();
        invalid_[E_USERDATE] = true;
      } else {
        dmtCopy(node->type, a.value, a.vlen);
      }
    } else if (nameIs(a.local, a.llen, "value")) {
      value = true;
      if (!readDate(a, node->value, false)) invalid_[E_USERDATE] = true;
    } else {
      return false;
    }
    return true;
  });
  if (!stop_ && (!type || !value)) {
    recGeneral(META_E_NEXST_F_ATTR);
    invalid_[E_USERDATE] = true;
  }
  return node;
}

void* DiscmetaBuilder::startChild(int32_t kind, AttributeList& attrs) {
  switch (kind) {
    case E_KESTO:
    case E_INITDATE:
    case E_USERDISCID: {
      bool seen = false;
      eachAttr(attrs, [&](const Attr& a) {
        if (a.ns != META_NS_DISCMETA || !nameIs(a.local, a.llen, "value")) return false;
        seen = true;
        if (kind == E_KESTO) {
          // 32 digits and the terminator. The model receives the id only after metaStrUprXDigit
          // has accepted the copy.
          char id[33];
          if (a.vlen != 32) {
            recStop(META_E_INVLD_TYPE);
            return true;
          }
          dmtCopy(id, a.value, a.vlen);
          if (metaStrUprXDigit(id, 32) != META_OK) {
            recStop(META_E_INVLD_TYPE);
          } else {
            std::memcpy(meta_->kesto_id_ref, id, sizeof id);
          }
        } else if (kind == E_INITDATE) {
          readDate(a, meta_->initialized_date, true);
        } else if (a.vlen >= sizeof meta_->user_disc_id) {
          longValue();
          meta_->user_disc_id[0] = '\0';
        } else {
          dmtCopy(meta_->user_disc_id, a.value, a.vlen);
        }
        return true;
      });
      // The reference id and the initialized date are mandatory, so a missing value stops the
      // read; a missing user disc id is only recorded.
      if (!seen && !stop_) {
        if (kind == E_USERDISCID) {
          recGeneral(META_E_NEXST_F_ATTR);
        } else {
          recStop(META_E_NEXST_F_ATTR);
        }
      }
      return meta_;
    }
    case E_MAINTITLE:
    case E_SUBTITLE:
      return startTitle(kind, attrs);
    case E_KEYFRAME:
      return startKeyFrame(attrs);
    case E_USERDATE:
      return startUserDate(attrs);
    case E_DESCRIPTION:
      // The element takes no attributes of its own, so answering false reports whatever is not a
      // namespace declaration.
      eachAttr(attrs, [](const Attr&) { return false; });
      gatherDescription_ = meta_->description == nullptr;
      return meta_;
    default:
      return nullptr;
  }
}

void DiscmetaBuilder::startElement(XMLString* name, AttributeList& attributes) {
  Started st{};
  if (!beginElement(name, attributes, &st)) return;
  // This applies to any element, so a recognised declaration on an inner one stores the versions
  // again.
  if (st.declared > 0 && meta_) {
    meta_->version = version_;
    meta_->lib_version = libVersion_;
  }
  const int32_t parent = top()->kind;
  void* const parentTarget = top()->target;
  int32_t kind = E_UNKNOWN;
  int32_t pushed = E_UNKNOWN;
  void* target = nullptr;

  if (parent == E_SKIPPED) {
    kind = pushed = E_SKIPPED;
  } else if (parent == E_DOCUMENT) {
    if (st.ns != META_NS_DISCMETA || !nameIs(st.local, st.llen, "DiscMeta")) {
      recStop(META_E_INVLD_ROOT);
      return;
    }
    if (!readRoot(attributes, META_NS_DISCMETA)) return;
    kind = pushed = E_DISCMETA;
  } else {
    kind = childKind(parent, st.local, st.llen, st.ns);
    pushed = kind;
    if (kind == E_ALIAS) {
      // Only the first Alias of a title is read. Later ones are skipped but counted, and
      // endElement reports them.
      if (parentTarget && count_[E_ALIAS] == 0) {
        target = parentTarget;
        auto* title = static_cast<_NrtTitle*>(target);
        aliasLength_ = 0;
        eachAttr(attributes, [&](const Attr& a) {
          // The prefix is compared as written: "xml:lang" is taken, a lang attribute with another
          // prefix or none is reported as unknown.
          if (!nameIs(a.local, a.llen, "lang") || a.qlen < 4 || std::memcmp(a.qname, "xml:", 4) != 0) return false;
          if (a.vlen >= sizeof title->alias.lang_type) {
            recIfEmpty(META_E_EQUIP_LMT_DATA);
          } else {
            dmtCopy(title->alias.lang_type, a.value, a.vlen);
          }
          return true;
        });
      } else {
        pushed = E_SKIPPED;
      }
    } else if (kind != E_UNKNOWN) {
      const bool list = kind == E_SUBTITLE || kind == E_USERDATE;
      // Surplus elements are skipped with their whole content, so the first of a single kind wins.
      // Entries later dropped as invalid still use up a place in the list limit.
      if (list ? count_[kind] < DMT_MAX_LIST : count_[kind] == 0) {
        target = startChild(kind, attributes);
        if (stop_) return;
      } else {
        pushed = E_SKIPPED;
      }
    }
  }
  if (kind == E_UNKNOWN) {
    // A known name in the wrong place also gets finding 2, by the general rule. Inside an unknown
    // element just one of the two findings is recorded.
    if (parent != E_UNKNOWN) recNarrow(META_E_EXST_UKNWN_ELM);
    if (dmtVocabulary(st.local, st.llen)) {
      recGeneral(2);
    } else if (parent == E_UNKNOWN) {
      recNarrow(META_E_EXST_UKNWN_ELM);
    }
  }
  if (!push(pushed, target)) return;
  // Counts by kind, not by pushed, so that a skipped surplus element still counts under its own
  // kind.
  ++count_[kind];
}

void DiscmetaBuilder::characters(XMLString* text, unsigned) {
  if (stop_ || !top()) return;
  const int32_t kind = top()->kind;
  if (kind == E_UNKNOWN || kind == E_SKIPPED || !text) return;
  const auto* v = reinterpret_cast<const char*>(text->GetBufferPointer());
  const unsigned n = text->GetLength();
  if (kind == E_ALIAS && top()->target) {
    auto* title = static_cast<_NrtTitle*>(top()->target);
    if (aliasLength_ == sizeof title->alias.lang) return;  // refused already
    // Runs are appended, each one terminated: "AB" followed by "C" leaves "ABC" and length 3. A
    // run that would not fit empties the alias as a whole instead of cutting it.
    if (static_cast<size_t>(aliasLength_) + n < sizeof title->alias.lang) {
      dmtCopy(title->alias.lang + aliasLength_, v, n);
      aliasLength_ += n;
    } else {
      recNarrow(mode_ == 2 ? META_E_UPPER_VER : 34);
      title->alias.lang[0] = '\0';
      aliasLength_ = sizeof title->alias.lang;
    }
  } else if (kind == E_DESCRIPTION) {
    if (!gatherDescription_) return;
    const size_t had = meta_->description ? std::strlen(meta_->description) : 0;
    // The limit covers all runs together: 2000 bytes held and 47 new ones make 2047 and are kept,
    // 48 new ones are refused.
    if (had + n >= 2048) {
      // Too long in all: the text gathered so far is released, the rest of it ignored.
      recNarrow(mode_ == 2 ? META_E_UPPER_VER : 34);
      if (meta_->description) xmlMemFree(meta_->description);
      meta_->description = nullptr;
      gatherDescription_ = false;
      return;
    }
    // The old text is released only after it has been copied, so a failed allocation leaves it
    // owned by the model.
    auto* text = static_cast<char*>(xmlMemAlloc(had + n + 1));
    if (!text) return outOfMemory();
    if (had) std::memcpy(text, meta_->description, had);
    dmtCopy(text + had, v, n);
    if (meta_->description) xmlMemFree(meta_->description);
    meta_->description = text;
  } else if (!textIsWhite(text)) {
    recNarrow(mode_ == 2 ? META_E_UPPER_VER : META_E_EXST_UKNWN_CD);
  }
}

void DiscmetaBuilder::endDiscMeta() {
  if (count_[E_KESTO] == 0 || count_[E_INITDATE] == 0) {
    recStop(META_E_INVLD_ELM_N);
    return;
  }
  // The list kinds are left out here because they may repeat up to DMT_MAX_LIST.
  for (int32_t k : {E_KESTO, E_INITDATE, E_MAINTITLE, E_KEYFRAME, E_USERDISCID, E_DESCRIPTION}) {
    if (count_[k] > 1) recGeneral(META_E_INVLD_ELM_N);
  }
  if (count_[E_SUBTITLE] > DMT_MAX_LIST || count_[E_USERDATE] > DMT_MAX_LIST) recIfEmpty(META_E_EQUIP_LMT_DATA);
}

void DiscmetaBuilder::endElement(XMLString*) {
  if (!closeElement()) return;
  const int32_t kind = top()->kind;
  void* const target = top()->target;
  if (kind == E_DISCMETA) endDiscMeta();
  if (kind == E_DESCRIPTION) gatherDescription_ = false;
  if ((kind == E_MAINTITLE || kind == E_SUBTITLE) && target) {
    // The alias count has to be cleared here, or the first Alias of the next title would be
    // skipped as a duplicate.
    if (count_[E_ALIAS] > 1) recGeneral(META_E_INVLD_ELM_N);
    count_[E_ALIAS] = 0;
    if (invalid_[kind] && kind == E_MAINTITLE) dmtFreeMainTitle(meta_);
    if (invalid_[kind] && kind == E_SUBTITLE) {
      // The node is addressed through the link that holds it, null meaning the head. With A valid
      // and B invalid, the append position returns to the next field of A, so C takes the place of
      // B.
      dmtFreeSubTitle(meta_, subLast_ ? &subLast_->next : nullptr);
      subAppend_ = subLast_ ? &subLast_->next : nullptr;
    } else if (kind == E_SUBTITLE) {
      // The frame holds the address of the embedded title; subtracting its offset gives back the
      // list node.
      subLast_ = reinterpret_cast<_DmtSubTitle*>(static_cast<char*>(target) - offsetof(_DmtSubTitle, title));
    }
  }
  if (kind == E_KEYFRAME && target && invalid_[kind]) dmtFreeDiscKeyFrame(meta_);
  if (kind == E_USERDATE && target) {
    if (invalid_[kind]) {
      dmtFreeUserSpecDate(meta_, dateLast_ ? &dateLast_->next : nullptr);
      dateAppend_ = dateLast_ ? &dateLast_->next : nullptr;
    } else {
      dateLast_ = static_cast<_DmtUserSpecDate*>(target);
    }
  }
  // Comes last, since the steps above use the kind and target of the closing frame and may have
  // released that target.
  pop();
}

extern "C" _MetaResult dmtParseDiscMeta(const char* text, int length, _DmtDiscMeta** out, _XmlParserHandler* handle,
                                        _DmtErrInfo* err) {
  if (!text || !out || !handle || !err) return META_INVALIDARG;
  // Done after the argument check, so err is left untouched when META_INVALIDARG is returned.
  std::memset(err, 0, sizeof *err);
  return discParseRun<DiscmetaBuilder>(
      "ParseDiscMeta xmlEntryWorkBuf error", text, length, out, handle,
      [](_DmtDiscMeta** o) { return dmtAllocateDiscMeta(o) == META_OK; },
      [](_DmtDiscMeta* m) { dmtFreeDiscMeta(m); },
      [err](DiscmetaBuilder& b, _DmtDiscMeta* m, Locator** locator) { b.SetData(m, err, locator); });
}
