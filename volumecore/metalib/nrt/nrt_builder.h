// NrtMetaBuilder: the document handler that reads an M01.XML document into a _NrtMeta record.
// Internal to the library: only the parse entry creates it.
#pragma once

#include <metaxml/Parser.h>
#include <metaxml/meta_namespace.h>

#include <cstdint>

#include "nrt/nrt_meta.h"

class NrtMetaBuilder : public HandlerBase {
public:
  // Element kinds; counts and rejected marks are indexed by them.
  enum ElementName : int32_t {
    E_IGNORED = 0, E_ALIAS, E_AUDIO_FORMAT, E_AUDIO_REC_PORT, E_UMID_BASIC_TABLE, E_UMID_BASIC,
    E_UMID_WHEN_TABLE, E_UMID_WHEN, E_UMID_WHERE_TABLE, E_UMID_WHERE, E_UMID_WHO_TABLE, E_UMID_WHO,
    E_CREATION_DATE, E_DEVICE, E_DESCRIPTION, E_DURATION, E_DEVICE_ELEMENT, E_LAST_UPDATE, E_LENS,
    E_KLV_TABLE, E_KLV_PACKET, E_LTC_TABLE, E_LTC_CHANGE, E_ROOT, E_RECORDING_MODE, E_SUB_STREAM,
    E_TARGET_MATERIAL, E_TYPICAL_UBIT, E_KEY_FRAME, E_TITLE, E_CREATOR, E_VIDEO_FORMAT, E_VIDEO_REC_PORT,
    E_VIDEO_FRAME, E_VIDEO_LAYOUT, E_PULL_DOWN, E_TAMO_CAMERA, E_CAMERA_LAYOUT, E_CAM_DEVICE, E_CAM_ELEMENT,
    E_LENZ, E_GPS, E_ACQUISITION, E_PACKAGE, E_GROUP, E_ITEM, E_STEREOSCOPIC, E_PLANNING_REF, E_USER_DESC,
    E_META, E_LENS_ELEMENT, E_CAMERA, E_CAMERA_ELEMENT, E_ORIGINAL_MATERIAL, E_RELEVANT_FILES, E_RELATED_TO,
    E_EXTENDED, E_CDL_COLLECTION, E_COLL_DESC, E_COLL_INPUT_DESC, E_COLL_VIEW_DESC, E_CORRECTION,
    E_CC_DESC, E_CC_INPUT_DESC, E_CC_VIEW_DESC, E_SOP_NODE, E_SOP_DESC, E_SLOPE, E_POWER, E_OFFSET,
    E_SAT_NODE, E_SAT_DESC, E_SATURATION, E_DOCUMENT, E_KIND_COUNT
  };

  NrtMetaBuilder();
  ~NrtMetaBuilder() override;

  void SetData(_NrtMeta* meta, int limit, _NrtErrInfo* err, Locator** locator);

  void startDocument() override;
  void endDocument() override {}
  void startElement(XMLString* name, AttributeList& attributes) override;
  void endElement(XMLString* name) override;
  void characters(XMLString* text, unsigned length) override;
  void ignorableWhitespace(XMLString*, unsigned) override {}
  void fatalError(SAXParseException& exception) override;

  [[nodiscard]] int getErrorInfo() const;
  void setErrorInfo(int number);
  [[nodiscard]] bool stopped() const { return stop_; }
  [[nodiscard]] bool newerVersion() const { return newer_ == 2; }

private:
  struct Node {
    Node* next;
    void* rec;
    int32_t kind;
  };

  // Error recording rules.
  [[nodiscard]] int recorded() const;
  void put(int number);
  void recStd(int number);
  void recOverWarnings(int number);
  void recIfClear(int number);
  void recExcept246(int number);
  void recExcept245(int number);
  void recExcept245And246(int number);
  void recFatal(int number);
  void invalidValue();
  void malformedValue();
  void outOfMemory() { recFatal(META_E_MEMOVER); }
  void reject() { rejected_[cur_] = true; }

  void push(int32_t kind, void* rec);
  void pop();

  // Start of one recognised child: answers its record, or null when it gets none.
  void* startChild(int32_t parentKind, void* parentRec, AttributeList& attrs, unsigned count);
  // A child read once into member, which make() creates (0 on success); scan reads its attributes
  // (false: 4 except over 246, and the element is rejected).
  template <class T, class Make, class Scan>
  void* once(T*& member, Make make, Scan scan);
  template <class T>
  static int zeroed(T*& member);
  void* startEntry(void* parentRec, AttributeList& attrs, unsigned count);
  void endCheck(void* rec);
  void endRoot();
  void endEntryTable(_NrtChgTable** slot, int entryKind, bool overflow);

  // Attribute helpers.
  struct Attr {
    const char* qname;
    unsigned qlen;
    const char* local;
    unsigned llen;
    int32_t ns;
    const char* value;
    unsigned vlen;
  };
  // Splits attribute i; false (255 recorded, parse stopped) for a name that is only a prefix.
  bool attrAt(AttributeList& attrs, unsigned i, int32_t elementNs, Attr* out, bool stopOnFailure = true);
  static bool is(const Attr& a, const char* name, int32_t ns);
  // Runs visit over every attribute; one it answers false for is unknown. False when a name is
  // only a prefix (the parse stops).
  template <class Visit>
  bool eachAttr(AttributeList& attrs, unsigned count, Visit visit) {
    for (unsigned i = 0; i < count; ++i) {
      Attr a{};
      if (!attrAt(attrs, i, ns_, &a)) return false;
      if (!visit(static_cast<const Attr&>(a))) unknownAttr(a);
      // Out of memory (and every other stop) ends the reader.
      if (stop_) return false;
    }
    return true;
  }
  void unknownAttr(const Attr& a);

  struct Slot {
    char* text;    // a fixed text field, or null
    char** owner;  // where a new allocation goes when text is null
  };
  int scanAttribute(const char* const* names, const unsigned* limits, int n, Slot* slots, AttributeList& attrs,
                    unsigned count, int32_t ns);
  int scanAttributeL(const char* name, unsigned limit, char* slot, AttributeList& attrs, unsigned count);
  void scanNoAttrElem(AttributeList& attrs, unsigned count);

  bool scanNonRealTimeMeta(_NrtMeta* meta, AttributeList& attrs, unsigned count);
  bool scanTargetMaterial(_NrtTMaterial* target, AttributeList& attrs, unsigned count);
  bool scanDuration(uint32_t* duration, AttributeList& attrs, unsigned count);
  bool scanKeyFrame(uint32_t* keyframe, AttributeList& attrs, unsigned count);
  bool scanDate(_MetaDateTime* date, AttributeList& attrs, unsigned count);
  bool scanTypicalUbit(_NrtUbit331m* ubit, AttributeList& attrs, unsigned count);
  bool scanRecordingMode(_NrtRecordingMode* mode, AttributeList& attrs, unsigned count);
  bool scanStereoscopic3D(_NrtStereoscopic3D* s3d, AttributeList& attrs, unsigned count);
  bool scanPlanningMetadataRef(_NrtPlanningMetadataRef* ref, AttributeList& attrs, unsigned count);
  bool scanOriginalMaterial(_NrtOriginalMaterial* om, AttributeList& attrs, unsigned count);
  bool scanLtcChangeTable(_NrtLtcChgTable* table, AttributeList& attrs, unsigned count);
  bool scanDescription(char** slot, const char* text, unsigned length, unsigned limit);

  bool scanVideoFormat(AttributeList& attrs, unsigned count);
  bool scanVideoRecPort(_MetaLinkedList* ports, AttributeList& attrs, unsigned count);
  bool scanVideoFrame(_NrtVideoFrame* frame, AttributeList& attrs, unsigned count);
  bool scanVideoLayout(_NrtVideoLayout* layout, AttributeList& attrs, unsigned count);
  bool scanPullDownSetting(_NrtPdSetting* pd, AttributeList& attrs, unsigned count);
  bool scanAudioFormat(_NrtAudioFormat* audio, AttributeList& attrs, unsigned count);
  bool scanAudioRecPort(_NrtAudioPort* port, AttributeList& attrs, unsigned count);
  bool scanSubStream(_NrtSubStream* sub, AttributeList& attrs, unsigned count);

  bool scanAttributeDevice(_NrtDevice* device, AttributeList& attrs, unsigned count);
  bool scanCameraLayout(_NrtCamLayout* layout, AttributeList& attrs, unsigned count);

  struct TextAttr {
    const char* name;
    unsigned limit;
    char* field;
    bool required;
    bool rejects;
  };
  bool scanTextAttrs(TextAttr* list, int n, AttributeList& attrs, unsigned count, int* present);
  bool scanPackage(_NrtPackage* package, AttributeList& attrs, unsigned count);
  bool scanGroup(_NrtGroup* group, AttributeList& attrs, unsigned count);
  bool scanItem(_NrtItem* item, AttributeList& attrs, unsigned count);
  bool scanUDMeta(_NrtUDMeta* meta, AttributeList& attrs, unsigned count);
  bool scanRelatedTo(_MetaLinkedList* files, AttributeList& attrs, unsigned count);
  bool scanColorCorrection(_CdlColorCorrection* cc, AttributeList& attrs, unsigned count);
  bool scanSlopeOffsetPower(_CdlFloat* triple, int kind, const char* text, unsigned length);
  bool scanSaturation(_CdlFloat* sat, const char* text, unsigned length);

  // Change-table entries.
  struct EntryAttrs {
    const char* frame = nullptr;
    unsigned frameLen = 0;
    const char* value = nullptr;
    unsigned valueLen = 0;
    const char* status = nullptr;
    unsigned statusLen = 0;
    const char* key = nullptr;
    unsigned keyLen = 0;
    const char* lv = nullptr;
    unsigned lvLen = 0;
  };
  // Finds an entry's attributes (frameCount, status, and value, or key and lengthValue of a KLV
  // packet); false when a name is only a prefix (the parse stops).
  bool collectEntryAttrs(AttributeList& attrs, unsigned count, bool klv, EntryAttrs* e);
  // frameCount of a body-UMID or KLV entry: decimal, at most duration - 1; else 33, rejected.
  void readEntryFrame(const EntryAttrs& e, uint32_t* frameCount);
  // Appends a new entry after last unless the table holds limit entries (246 if clear, overflow
  // noted); answers it with its predecessor in prev, or null.
  template <class Table, class Entry, class Alloc>
  Entry* appendTableEntry(Table* table, Entry*& last, bool* overflow, Alloc alloc, Entry** prev);
  // A list entry: at most max (246 if clear beyond), made by alloc, read by scan (false: 4 except
  // over 246, rejected).
  template <class T, class Alloc, class Scan>
  void* listEntry(int max, Alloc alloc, Scan scan);
  void* startLtcChange(AttributeList& attrs, unsigned count);
  void* startUmidChange(int32_t tableKind, _NrtChgTable* table, AttributeList& attrs, unsigned count);
  void* startKlvPacket(_NrtChgTable* table, AttributeList& attrs, unsigned count);

  int32_t count_[E_KIND_COUNT] = {};
  int limit_ = 0;
  _NrtErrInfo* err_ = nullptr;
  _NrtMeta* meta_ = nullptr;
  int32_t cur_ = E_DOCUMENT;
  Node* stack_ = nullptr;
  Locator** locator_ = nullptr;
  bool stop_ = false;
  bool rejected_[E_KIND_COUNT] = {};
  _NrtLtcChange* lastLtc_ = nullptr;
  _NrtWreWhoChange* lastWhere_ = nullptr;
  _NrtWreWhoChange* lastWho_ = nullptr;
  _NrtWhenChange* lastWhen_ = nullptr;
  _NrtBasicChange* lastBasic_ = nullptr;
  _NrtKlvChange* lastKlv_ = nullptr;
  _NrtElement* lastDevElm_ = nullptr;
  _NrtElement* lastLensElm_ = nullptr;
  _NrtElement* lastCamElm_ = nullptr;
  _NrtElement* lastTamoCamElm_ = nullptr;
  _NrtSubStream* lastSub_ = nullptr;
  uint32_t descLength_ = 0;
  uint32_t aliasLength_ = 0;
  _MetaNmSpcPfx pfx_ = {};
  int32_t depth_ = -1;
  int32_t ns_ = 0;
  int32_t nrtVersion_ = 0;
  int32_t libVersion_ = 0;
  int32_t newer_ = 1;
  bool flags_[4] = {};  // slope, offset, power, saturation read well in the current node
  bool overflow_[E_KIND_COUNT] = {};  // a table received more entries than the limit
  const char* elementPrefix_ = nullptr;
  unsigned elementPrefixLength_ = 0;
};
