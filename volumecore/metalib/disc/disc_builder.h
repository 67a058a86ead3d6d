// DiscBuilder: the document-handler base of the disc-level readers. It keeps the frame stack, the
// namespace prefixes, the one kept finding with its recording rules and the stop flag; a reader
// adds its element dispatch. disc_parse_run: one parse under the work buffer and a recovery frame.
#pragma once

#include <metaxml/Parser.h>
#include <metaxml/meta_namespace.h>

#include <cstdint>

class DiscBuilder : public HandlerBase {
 public:
  // The kept finding, shared by every reader's error report.
  struct Report {
    int32_t* line;
    int32_t* err_no;
  };

  DiscBuilder(_MetaXmlTypeNo kind, int32_t documentKind);
  ~DiscBuilder() override;

  void endDocument() override {}
  void startDocument() override {}
  void ignorableWhitespace(XMLString*, unsigned) override {}
  void fatalError(SAXParseException& exception) override;

  [[nodiscard]] bool stopped() const { return stop_; }
  [[nodiscard]] bool newerVersion() const { return mode_ == 2; }
  [[nodiscard]] int32_t finding() const { return recorded(); }
  // The parse result of the kept finding; *freeModel tells whether the model is to be released.
  virtual int32_t result(bool* freeModel) const;

 protected:
  struct Frame {
    void* target;
    int32_t kind;
    Frame* next;
  };
  // An attribute split into namespace and local name.
  struct Attr {
    const char* qname;
    unsigned qlen;
    const char* local;
    unsigned llen;
    int32_t ns;
    const char* value;
    unsigned vlen;
  };

  void connect(Report report, Locator** locator);

  bool push(int32_t kind, void* target);
  void pop();
  [[nodiscard]] Frame* top() const { return stack_; }

  // Recording rules.
  void recGeneral(int32_t code);
  void recNarrow(int32_t code);
  virtual void recNamespace(int32_t code);
  void recIfEmpty(int32_t code);
  void recStop(int32_t code);    // general rule, then stop
  void outOfMemory() { forceStop(META_E_MEMOVER); }
  // The precedence rule of the alias, planning and cue-up readers: 1 and 241 replace and stop;
  // 0 is replaced; the weak 18 and 246 by anything else; in a newer document 5, 6 and 245 by a
  // significant finding; with pairRule_ 3 replaces 5 and 4 replaces 6.
  void setErrorInfo(int32_t code);
  void forceStop(int32_t code);
  // setErrorInfo, then stop; false for the scanners' early return.
  bool recStopPattern(int32_t code) {
    setErrorInfo(code);
    stop_ = true;
    return false;
  }  // replaces whatever is kept, line 0, stop
  void force(int32_t code) { put(code); }
  [[nodiscard]] int32_t recorded() const { return report_.err_no ? *report_.err_no : 0; }

  // A start tag split into namespace and local name; declared: recognised namespace declarations.
  struct Started {
    const char* local;
    unsigned llen;
    int32_t ns;
    int declared;
  };
  // Depth, namespace scan and name split of a start tag. False when the read stops (or stopped).
  bool beginElement(XMLString* name, AttributeList& attrs, Started* s);
  // Removes the declarations of the closing element; false when the read has stopped.
  bool closeElement();

  bool attrAt(AttributeList& attrs, unsigned i, Attr* out);
  // The root's attributes: *declared tells whether one declares the namespace wanted; visit
  // gets the others. False when the read stopped.
  template <class Visit>
  bool rootAttrs(AttributeList& attrs, int32_t wanted, bool* declared, Visit visit) {
    const unsigned count = attrs.getLength();
    for (unsigned i = 0; i < count && !stop_; ++i) {
      Attr a{};
      if (!attrAt(attrs, i, &a)) return false;
      if (isDeclaration(a)) {
        int version = 0;
        if (metaScanNameSpaceString(kind_, a.value, a.vlen, &version) == wanted) *declared = true;
      } else {
        visit(static_cast<const Attr&>(a));
      }
    }
    return !stop_;
  }
  // The root's attributes: declarations, one of them of the namespace wanted (else 17, stop);
  // an attribute not beginning with x gives 6. False when the read stopped.
  bool readRoot(AttributeList& attrs, int32_t wanted);
  static bool isDeclaration(const Attr& a);
  static bool nameIs(const char* local, unsigned llen, const char* name);
  static bool textIsWhite(XMLString* text);

  // Runs visit over every attribute but the namespace declarations; one it answers false for
  // gives 6 by the narrow rule. False when the read stopped.
  template <class Visit>
  bool eachAttr(AttributeList& attrs, Visit visit) {
    const unsigned count = attrs.getLength();
    for (unsigned i = 0; i < count && !stop_; ++i) {
      Attr a{};
      if (!attrAt(attrs, i, &a)) return false;
      if (isDeclaration(a)) continue;
      if (!visit(static_cast<const Attr&>(a))) recNarrow(META_E_EXST_UKNWN_ATTR);
    }
    return !stop_;
  }

  _MetaXmlTypeNo kind_;
  _MetaNmSpcPfx pfx_ = {};
  int32_t depth_ = -1;
  int32_t version_ = 0;
  int32_t libVersion_ = 0;
  int32_t mode_ = 1;  // 2: newer-version document
  int32_t elemNs_ = META_NS_NONE;  // namespace of the element being started
  bool nsFailed_ = false;
  bool pairRule_ = true;          // the namespace scan of the element reported a finding
  bool stop_ = false;
  // A start tag of a stopped read still takes its depth, namespace scan and name split.
  bool splitWhenStopped_ = false;

  void put(int32_t code);

 private:

  Frame* stack_ = nullptr;
  Report report_ = {nullptr, nullptr};
  Locator** locator_ = nullptr;
};

// Result of a reader's kept finding; *freeModel tells whether the model is to be released.
int32_t discParseResult(int32_t err, bool stopped, bool newer, bool* freeModel);
