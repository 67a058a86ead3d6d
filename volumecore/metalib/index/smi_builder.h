// EditItemBuilder: the document handler that reads an edit list or take information into an
// _SmiEditItemTable. Internal to the library: only smiParseEditlist creates it.
#pragma once

#include <metaxml/Parser.h>
#include <metaxml/meta_namespace.h>

#include <cstdint>

#include "idx/idx_smi.h"
#include "idx_sax.h"

// Takes the parser's callbacks in document order and keeps its place between them in members: a
// stack of nodes, a depth and a counter for each element kind. The table, the error record and the
// locator pointer come from the caller through SetData and are null until then, so that call has
// to precede parsing. The scan methods work on the attributes of one element, with ItemScan
// gathering those of a media element. Problems are recorded as codes through setErrorInfo;
// stopWith also raises the flag that stopped() reports.
class EditItemBuilder : public HandlerBase {
 public:
  enum SmiElementName : int32_t {
    S_UNKNOWN = 0, S_SMIL, S_HEAD, S_METADATA, S_NRTMETA, S_REF, S_BODY, S_PAR, S_SWITCH, S_SWITCH_PAR,
    // S_KIND_COUNT has to stay last: it sizes count_, which holds a slot for each kind from 0 to
    // 14, so a new kind goes before it.
    S_VIDEO, S_AUDIO, S_METASTREAM, S_ANIMATE, S_DOCUMENT, S_KIND_COUNT
  };

  EditItemBuilder();
  ~EditItemBuilder() override;

  void SetData(_SmiEditItemTable* table, _SmiErrInfo* err, Locator** locator);

  void endDocument() override {}
  void endElement(XMLString* name) override;
  void startDocument() override;
  void startElement(XMLString* name, AttributeList& attributes) override;
  void characters(XMLString* text, unsigned length) override;
  void ignorableWhitespace(XMLString*, unsigned) override {}
  void fatalError(SAXParseException& exception) override;

  // Without an error record the result is 0 as well, so a 0 read before SetData says nothing about
  // the document.
  [[nodiscard]] int32_t getErrorInfo() const { return err_ ? err_->errorno : 0; }
  void setErrorInfo(int32_t code);
  [[nodiscard]] bool stopped() const { return stop_; }
  [[nodiscard]] bool newerVersion() const { return newer_ == 2; }

 private:
  using Node = IdxSaxNode;
  using Attr = IdxSaxAttr;
  // The attributes of one media element as read.
  struct ItemScan {
    bool src, clipBegin, clipEnd, begin, end, trackSrc, trackDst, systemComponent;
    _SmiTime endTime;
    int32_t srcCh[8];
    int32_t nSrc;
    int32_t dstCh[8];
    int32_t nDst;
    const char* sysValue;
    unsigned sysLen;
  };

  bool push(int32_t kind, void* item);
  void pop();
  bool open(int32_t kind, void* item);
  void openUnknown(bool record);
  void stopWith(int32_t code) {
    setErrorInfo(code);
    stop_ = true;
  }
  // A bad value is recorded as META_E_UPPER_VER once newer_ is 2 and as META_E_INVLD_TYPE
  // otherwise. Unlike stopWith, this leaves stop_ as it is.
  void badValue() { setErrorInfo(newer_ == 2 ? META_E_UPPER_VER : META_E_INVLD_TYPE); }

  bool attrAt(AttributeList& attrs, unsigned i, Attr* out);
  static bool isDeclaration(const Attr& a);
  static bool accepted(int32_t ns);
  bool declaredOnly(AttributeList& attrs, unsigned count);

  void startChild(int32_t parent, const char* local, unsigned llen, AttributeList& attrs, unsigned count);
  void startItem(int32_t kind, bool inSwitch, AttributeList& attrs, unsigned count);
  bool scansmil(AttributeList& attrs, unsigned count);
  void scanpar(bool inSwitch, AttributeList& attrs, unsigned count);
  bool scanEditItem(_SmiEditItem* item, int32_t kind, bool inSwitch, AttributeList& attrs, unsigned count);
  bool scanAttr(_SmiEditItem* item, int32_t kind, bool inSwitch, const Attr& a, ItemScan& s);
  bool scanTime(const Attr& a, _SmiTime* out, bool docType);
  bool keepText(char** slot, unsigned limit, bool kept, const Attr& a);
  void scanSoundLevel(_SmiEditItem* item, int32_t kind, const Attr& a);
  static bool scanTrack(const char* v, unsigned n, int32_t* ch, int32_t* count, bool distinct);
  bool setAudioMap(_SmiEditItem* item, int32_t kind, const ItemScan& s);
  static void setComponent(_SmiEditItem* item, int32_t kind, const ItemScan& s);

  _SmiEditItemTable* table_ = nullptr;
  _SmiEditItem* last_ = nullptr;
  Node* stack_ = nullptr;
  Locator** locator_ = nullptr;
  _SmiErrInfo* err_ = nullptr;
  bool stop_ = false;
  int32_t count_[S_KIND_COUNT] = {};
  int32_t docTimeType_ = 0;
  _MetaNmSpcPfx pfx_ = {};
  int32_t depth_ = -1;
  int32_t ns_ = META_NS_NONE;
  int32_t version_ = 0;
  // Starts at 1, so newerVersion() stays false until the value 2 is stored.
  int32_t newer_ = 1;
  bool inHead_ = false;
  int32_t headDepth_ = 0;
};
