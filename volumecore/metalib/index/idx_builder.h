// IndexBuilder: the document handler that reads an INDEX.XML document into an _IdxIndexFile.
// Internal to the library: only idxParseIndex creates it.
#pragma once

#include <metaxml/Parser.h>
#include <metaxml/meta_namespace.h>

#include <cstdint>

#include "idx/idx_parse.h"
#include "idx_sax.h"

class IndexBuilder : public HandlerBase {
 public:
  enum IdxElementName : int32_t {
    E_UNKNOWN = 0, E_INDEX_FILE, E_CLIP_TABLE, E_CLIP, E_AUDIO, E_SUBSTREAM, E_META, E_RTMETA, E_EDL_TABLE,
    E_EDL, E_CMPT_TABLE, E_CMPT, E_CMPT_AUDIO, E_PLAYLIST, E_VIDEO, E_DOCUMENT, E_KIND_COUNT
  };

  IndexBuilder();
  ~IndexBuilder() override;

  void SetData(_IdxIndexFile* index, _IdxParseErrInfo* err, Locator** locator);
  // The clip limit of this parse; 0 takes OSKO_IDX_MAX_CLIP_NUM.
  void SetClipLimit(int32_t limit) { clipLimit_ = limit; }

  void endDocument() override {}
  void endElement(XMLString* name) override;
  void startDocument() override {}
  void startElement(XMLString* name, AttributeList& attributes) override;
  void characters(XMLString* text, unsigned length) override;
  void ignorableWhitespace(XMLString*, unsigned) override {}
  void fatalError(SAXParseException& exception) override;

  void setErrorInfo(int32_t code);
  void setErrMap(IdxElementName kind, int32_t n);
  [[nodiscard]] bool stopped() const { return stop_; }
  [[nodiscard]] bool newerVersion() const { return newer_ == 2; }

 private:
  using Node = IdxSaxNode;
  using Attr = IdxSaxAttr;

  bool push(int32_t kind, void* data);
  void pop();

  // Recording rules by class of code.
  void put(int32_t code);
  void recWarning(int32_t code);  // 18, 246: only into an empty slot
  void recSoft(int32_t code);     // 5, 6, 8, 245, 33 for long or unlisted values
  void recHard(int32_t code);     // 2, 3, 4, 7, 17, 255, 33 for malformed values
  void recFatal(int32_t code);
  void recLongOrUnlisted() { recSoft(newer_ == 2 ? META_E_UPPER_VER : META_E_INVLD_TYPE); }
  void recMalformed() { recHard(META_E_INVLD_TYPE); }
  void outOfMemory() { recFatal(META_E_MEMOVER); }

  bool attrAt(AttributeList& attrs, unsigned i, Attr* out);
  bool isAttr(const Attr& a, const char* name) const;
  bool isDeclaration(const Attr& a) const;
  void logAttr(const Attr& a) const;  // the debug line of an attribute of a component or its audio
  void unknownAttr(const Attr& a);
  // Runs visit over every attribute but the namespace declarations; one it answers false for is
  // unknown. False when the parse stopped.
  template <class Visit>
  bool eachAttr(AttributeList& attrs, unsigned count, Visit visit) {
    for (unsigned i = 0; i < count; ++i) {
      Attr a{};
      if (!attrAt(attrs, i, &a)) return false;
      if (logAttrs_) logAttr(a);
      if (isDeclaration(a)) continue;
      if (!visit(static_cast<const Attr&>(a))) unknownAttr(a);
      if (stop_) return false;
    }
    return true;
  }

  void* startChild(int32_t parent, void* parentData, const char* local, unsigned llen, AttributeList& attrs,
                   unsigned count);
  void* startTable(char* path, unsigned limit, int32_t kind, void* data, AttributeList& attrs, unsigned count);
  void* startClipOrComponent(bool component, AttributeList& attrs, unsigned count);
  void* startEditList(AttributeList& attrs, unsigned count);
  void* startAudio(_SmiEditItem* item, bool component, AttributeList& attrs, unsigned count);
  void* startMaterial(_SmiEditItem* item, bool video, AttributeList& attrs, unsigned count);
  void* startRtMeta(_SmiEditItem* item, AttributeList& attrs, unsigned count);
  void* startMeta(_SmiNrtMeta** head, _SmiNrtMeta** last, AttributeList& attrs, unsigned count);
  void* startPlaylist(_IdxEditList* edl, AttributeList& attrs, unsigned count);
  void endEntry(int32_t kind, void* data);

  bool scanIndex(AttributeList& attrs, unsigned count);
  int scanAttribute(const char* name, unsigned limit, char* field, AttributeList& attrs, unsigned count);
  bool scanSmiClipInfo(_SmiEditItem* item, bool component, AttributeList& attrs, unsigned count);
  bool scanEditList(_IdxEditList* edl, AttributeList& attrs, unsigned count);
  bool scanSmiAudioMaterial(_SmiAudioMaterial* audio, AttributeList& attrs, unsigned count);
  bool scanSmiNrtMeta(_SmiNrtMeta* meta, AttributeList& attrs, unsigned count);
  bool scanSmiRtMeta(_SmiRtMeta* rt, AttributeList& attrs, unsigned count);
  bool scanSmiMaterial(_SmiMaterial* material, IdxElementName kind, AttributeList& attrs, unsigned count);
  bool scanReferer(_SmiClipInfo* clip, const char* value, unsigned length);
  // A value of at most limit characters into a fixed field; false (and the value rejected as too
  // long) otherwise.
  bool copyField(char* field, unsigned limit, const Attr& a);
  // An owned text of at most limit characters; false when too long or the pool is exhausted.
  bool keepText(char** slot, unsigned limit, const Attr& a);
  void dropEntry();
  // Value readers that record their finding and drop the entry on a bad value.
  bool umidAttr(const Attr& a, uint8_t* out);
  // A blank-separated list of 1..slots distinct values read by scan; an invalid one is cleared.
  bool listAttr(const Attr& a, int32_t* field, int slots, int32_t (*scan)(const char*, int32_t*));
  void scannedAttr(int32_t* field, int32_t value);  // a scanner's result; 0 records 245
  bool countAttr(const Attr& a, int32_t* out);       // a decimal number above 0
  void headerAttr(const Attr& a, int32_t* out);

  _IdxIndexFile* index_ = nullptr;
  Node* stack_ = nullptr;
  Locator** locator_ = nullptr;
  _IdxParseErrInfo* err_ = nullptr;
  int32_t count_[E_KIND_COUNT] = {};
  bool dropClip_ = false;
  bool dropEdl_ = false;
  bool dropCmpt_ = false;
  bool stop_ = false;
  int32_t cur_ = E_UNKNOWN;
  char referer_[604] = {};
  _MetaNmSpcPfx pfx_ = {};
  int32_t depth_ = -1;
  int32_t ns_ = META_NS_NONE;
  int32_t version_ = 0;
  int32_t newer_ = 1;
  int32_t clipLimit_ = 0;
  // Entry being read (clip or component) and the last records of its lists.
  int32_t entryKind_ = E_UNKNOWN;
  bool logAttrs_ = false;  // the attributes being read belong to a component or its audio
  _SmiEditItem* lastClip_ = nullptr;
  _SmiEditItem* lastCmpt_ = nullptr;
  _IdxEditList* lastEdl_ = nullptr;
  _SmiAudioMaterial* lastAudio_ = nullptr;
  _SmiNrtMeta* lastMeta_ = nullptr;
};
