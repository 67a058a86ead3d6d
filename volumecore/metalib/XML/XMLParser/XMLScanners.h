// The parser's inner machinery: stream manager, scanner factory, markup and declaration scanners,
// the element-nesting validator, attribute lists and the declaration stores.
#pragma once

#include "../XMLIOLib/XMLInputStream.h"

#include <metaxml/Parser.h>

// True when text is exactly the one character ch.
inline bool IsChar(const XMLString& text, char ch) {
  return text.GetLength() == 1 && text.Data()[0] == static_cast<unsigned char>(ch);
}

class Validator;
class EntityScanner;
class DocTypeDeclScanner;
class ScannerFactory;
class EntityDeclManager;
class AttListDeclManager;
class ElementDeclManager;
class NotationDeclManager;
class AttListDeclaration;
class ElementDeclNode;

// Turns an error code into one report to the installed error handler. Only the first report of a
// parse is delivered: the parse ends at its first error.
class ParseErrorProcessor : public XMLMMObject {
public:
  void SetErrorHandler(ErrorHandler* handler) { handler_ = handler; }
  void TreatErrorState(XMLParseErrorState code, XMLInputStream* stream);
  XMLString* GetErrorString(XMLParseErrorState code);
  void Reset() { reported_ = false; }
  void Report() { reported_ = true; }
  [[nodiscard]] bool Reported() const { return reported_; }

private:
  ErrorHandler* handler_ = nullptr;
  bool reported_ = false;
};

class XMLStreamManager : public XMLMMObject {
public:
  explicit XMLStreamManager(XMLDocumentScanner* scanner);
  ~XMLStreamManager() override;

  // Opens the document; false after a report (or silently when the source is not open).
  bool ApplyInputStream(XMLInputSource* source);
  bool ApplyInputStream(XMLFileDescriptor* descriptor);
  // Opens entity text (copied): 257 when the new stream became current, 0 after a report.
  XMLScanResult ApplyInputStream(XMLString* text, bool memory, bool internalEntity);
  [[nodiscard]] XMLInputStream* GetCurrentStream() const { return current_; }
  [[nodiscard]] bool LastInputStream() const { return stack_->IsLastInputStream(); }
  [[nodiscard]] bool isEntityParse() const { return stack_->IsEntity(); }
  [[nodiscard]] bool IsDocumentStream(const XMLInputStream* stream) const { return stream == document_; }
  XMLInputStream* ReleaseInputStream();
  void ReleaseAllInputStream();
  [[nodiscard]] ScannerFactory* Factory() const { return factory_; }
  [[nodiscard]] XMLDocumentScanner* Scanner() const { return scanner_; }
  int32_t& EntityDepth() { return entityDepth_; }
  unsigned char& EntityFlag() { return entityFlag_; }

private:
  bool pushStream(XMLInputSource* source, XMLFileDescriptor* descriptor);

  InputStreamStack* stack_;
  ScannerFactory* factory_;
  int32_t entityDepth_ = 0;
  unsigned char entityFlag_ = 0;
  XMLInputStream* current_ = nullptr;
  XMLDocumentScanner* scanner_;
  XMLInputStream* document_ = nullptr;
  int openings_ = 0;
};

class TokenScanner : public XMLMMObject {
public:
  explicit TokenScanner(XMLDocumentScanner* scanner)
      : scanner_(scanner), errors_(scanner->GetErrorProcessor()) {}
  ~TokenScanner() override = default;
  virtual XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) = 0;
  XMLScanResult skipMandatoryWhiteSpace(XMLInputStream** stream, bool percentAllowed);

protected:
  void report(XMLParseErrorState code, XMLInputStream* stream) { scanner_->TreatErrorState(code, stream); }

  XMLDocumentScanner* scanner_;
  ParseErrorProcessor* errors_;
};

class Attribute : public XMLMMObject {
public:
  Attribute(const XMLString* name, const XMLString* value, const XMLString* type, bool specified);
  ~Attribute() override;
  XMLString* name;
  XMLString* type;
  XMLString* value;
  unsigned char specified;
  Attribute* next = nullptr;
};

class AttributeListImpl : public AttributeList {
public:
  ~AttributeListImpl() override { Clear(); }
  unsigned getLength() override { return length_; }
  XMLString* getName(unsigned i) override;
  XMLString* getType(unsigned i) override;
  XMLString* getType(XMLString* name) override;
  XMLString* getValue(unsigned i) override;
  XMLString* getValue(XMLString* name) override;
  bool getSpecified(unsigned i);
  void AddAttribute(const XMLString* name, const XMLString* value, const XMLString* type, bool specified);
  bool Declared(const XMLString* name);
  void Clear();
  static void GetTypeString(XMLString* out, int type);

private:
  Attribute* at(unsigned i);
  Attribute* find(const XMLString* name);
  uint32_t length_ = 0;
  Attribute* first_ = nullptr;
  Attribute* last_ = nullptr;
};

class NameElement : public XMLMMObject {
public:
  NameElement(const XMLString* text, bool isMark) : name(new XMLString(text)), mark(isMark ? 1 : 0) {}
  ~NameElement() override { delete name; }
  NameElement* next = nullptr;
  XMLString* name;
  unsigned char mark;
};

class TagNameStack : public XMLMMObject {
public:
  ~TagNameStack() override;
  void Push(const XMLString* name);
  void Push(NameElement* element);
  NameElement* Pop();
  [[nodiscard]] NameElement* Top() const { return top_; }
  bool Exist(const XMLString* name) const;

private:
  NameElement* top_ = nullptr;
};

class Validator : public XMLMMObject {
public:
  Validator(ParseErrorProcessor* errors, AttListDeclManager* attlists, EntityDeclManager* entities);
  ~Validator() override;
  virtual XMLParseErrorState ValidateTag(XMLToken token, XMLString* name);
  virtual XMLParseErrorState PcdataAcceptable() { return 0; }
  virtual XMLParseErrorState PostValidation() { return 0; }
  virtual XMLParseErrorState CompleteAttList(XMLString* defaults, XMLString* element, AttributeListImpl* list);
  virtual XMLParseErrorState NotationDeclared(XMLString*) { return 0; }
  virtual XMLParseErrorState UnparsedEntityDeclared(XMLString*) { return 0; }
  virtual XMLParseErrorState ParseExternal() { return 0; }
  virtual XMLParseErrorState ValidateElementDeclarations(ElementDeclNode**) { return 0; }
  virtual void RegisterDocTypeDeclName(XMLString*) {}
  virtual XMLString* GetDocTypeDeclName() { return nullptr; }
  virtual XMLParseErrorState ValidateAttrDecl(AttListDeclaration*, XMLInputStream*) { return 0; }
  virtual XMLParseErrorState ValidateAttribute(XMLString*, XMLString*, XMLString*, XMLInputStream*) { return 0; }
  virtual XMLParseErrorState checkAttrDecl(AttListDeclaration*, AttributeListImpl*) { return 0; }

  bool EofAcceptable(bool popMark);
  void Mark(Locator* locator);
  void RemoveMark(XMLString* systemId);
  AttListDeclaration* GetAttList(XMLString* element, XMLString* attribute);
  void NormaliseAttValue(AttListDeclaration* declaration);
  void NormaliseAttValue(XMLString* text);
  void Push(XMLString* entityName);
  XMLParseErrorState ValidateEntities(XMLString** offendingName);
  XMLParseErrorState ValidateEntity(XMLString* entityName);

private:
  ParseErrorProcessor* errors_;
  AttListDeclManager* attlists_;
  EntityDeclManager* entities_;
  TagNameStack elements_;
  XMLString scratch_;
  TagNameStack entityNames_;
};

// ---- markup scanners ----

class STagScanner : public TokenScanner {
public:
  STagScanner(XMLDocumentScanner* scanner, Validator* validator, EntityScanner* entities);
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;
  void InitPE(XMLInputStream* stream);

private:
  XMLScanResult readValue(XMLInputStream** stream, XMLStreamManager* streams, XMLString* quote);

  Validator* validator_;
  EntityScanner* entities_;
  XMLString interrupts_;
  XMLString empty_;
  XMLString cdata_;
  AttributeListImpl attributes_;
  unsigned char readingDefaults_ = 0;
  XMLString element_;
  XMLString name_;
  XMLString value_;
  XMLString look_;
  XMLString type_;
  XMLString defaults_;
};

class ETagScanner : public TokenScanner {
public:
  ETagScanner(XMLDocumentScanner* scanner, Validator* validator) : TokenScanner(scanner), validator_(validator) {}
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;

private:
  Validator* validator_;
  XMLString name_;
  XMLString look_;
};

class CharacterDataScanner : public TokenScanner {
public:
  CharacterDataScanner(XMLDocumentScanner* scanner, Validator* validator);
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;

private:
  Validator* validator_;
  XMLString forbidden_;
  XMLString amp_;
  XMLString semicolon_;
  XMLString text_;
  XMLString look_;
  XMLString name_;
};

class CommentScanner : public TokenScanner {
public:
  explicit CommentScanner(XMLDocumentScanner* scanner) : TokenScanner(scanner), dashes_("--", true) {}
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;

private:
  XMLString dashes_;
  XMLString text_;
  XMLString look_;
};

class PIScanner : public TokenScanner {
public:
  explicit PIScanner(XMLDocumentScanner* scanner) : TokenScanner(scanner), end_("?>", true) {}
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;

private:
  XMLString end_;
  XMLString target_;
  XMLString data_;
  XMLString look_;
};

class CDATAScanner : public TokenScanner {
public:
  CDATAScanner(XMLDocumentScanner* scanner, Validator* validator)
      : TokenScanner(scanner), validator_(validator), end_("]]>", true) {}
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;

private:
  Validator* validator_;
  XMLString end_;
  XMLString text_;
};

class SScanner : public TokenScanner {
public:
  explicit SScanner(XMLDocumentScanner* scanner) : TokenScanner(scanner) {}
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;
};

class EntityDeclaration;

class EntityScanner : public TokenScanner {
public:
  EntityScanner(XMLDocumentScanner* scanner, EntityDeclManager* entities, ScannerFactory* factory);
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override {
    return Resolve(stream, streams, false);
  }
  XMLScanResult ScanAndResolve(EntityDeclaration** found, XMLInputStream* stream, XMLStreamManager* streams,
                               bool parameterEntity, bool nameOnly);
  XMLScanResult Resolve(XMLInputStream* stream, XMLStreamManager* streams, bool parameterEntity);
  bool IsBuiltInEntity(XMLString* name);
  [[nodiscard]] EntityDeclManager* Entities() const { return entities_; }

private:
  EntityDeclManager* entities_;
  ScannerFactory* factory_;
  XMLString x_;
  XMLString name_;
  XMLString look_;
  XMLString reference_;
  XMLString stops_;
};

class PEReferenceScanner : public TokenScanner {
public:
  PEReferenceScanner(XMLDocumentScanner* scanner, DocTypeDeclScanner* doctype, EntityScanner* entities)
      : TokenScanner(scanner), doctype_(doctype), entities_(entities) {}
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;

private:
  DocTypeDeclScanner* doctype_;
  EntityScanner* entities_;
};

// ---- declarations ----

class Declaration : public XMLMMObject {
public:
  ~Declaration() override;
  [[nodiscard]] XMLString* GetSystemId() const { return systemId_; }
  [[nodiscard]] XMLString* GetPublicId() const { return publicId_; }
  [[nodiscard]] XMLString* GetName() const { return name_; }
  void SetName(const XMLString* name);
  [[nodiscard]] Declaration* Next() const { return next_; }
  void SetNext(Declaration* next) { next_ = next; }

protected:
  XMLString* systemId_ = nullptr;
  XMLString* publicId_ = nullptr;
  XMLString* name_ = nullptr;
  Declaration* next_ = nullptr;
};

class EntityDeclaration : public Declaration {
public:
  EntityDeclaration() = default;
  ~EntityDeclaration() override;
  static EntityDeclaration* MakeInternal(const XMLString* name, const XMLString* value, bool parameter);
  static EntityDeclaration* MakeExternal(const XMLString* name, const XMLString* systemId, const XMLString* publicId,
                                         const XMLString* notation, bool parameter);
  static EntityDeclaration* MakeCharacterRef(const XMLString* text);
  [[nodiscard]] XMLString* GetValue() const { return value_; }
  void SetValue(const XMLString* value);
  [[nodiscard]] XMLString* GetNotation() const { return notation_; }
  [[nodiscard]] bool GetParameterEnt() const { return parameter_ != 0; }
  [[nodiscard]] bool InternalEntity() const { return internal_ != 0; }
  [[nodiscard]] bool CharacterRef() const { return characterRef_ != 0; }
  [[nodiscard]] bool Unparsed() const { return notation_ != nullptr && !notation_->IsEmpty(); }

private:
  XMLString* value_ = nullptr;
  XMLString* notation_ = nullptr;
  unsigned char internal_ = 0;
  unsigned char parameter_ = 0;
  unsigned char characterRef_ = 0;
};

class DeclManager : public XMLMMObject {
public:
  ~DeclManager() override = default;
};

class EntityDeclManager : public DeclManager {
public:
  EntityDeclManager();
  ~EntityDeclManager() override;
  void AddInternalDeclaration(const XMLString* name, const XMLString* value, bool parameter);
  void AddExternalDeclaration(const XMLString* name, const XMLString* systemId, const XMLString* publicId,
                              const XMLString* notation, bool parameter);
  EntityDeclaration* ResolveEntity(const XMLString* name, bool parameter);
  // A new character-reference declaration of the reference text, or null when a byte of it is not
  // a tab, line end or a byte from 32 to 127. The text is kept whole, whatever its length.
  EntityDeclaration* ResolveEntity(const XMLString* referenceText, XMLInputStream* stream);
  EntityDeclaration* ResolveEntity(unsigned codePoint, XMLInputStream* stream);
  bool DeclaredUnparsedEntity(const XMLString* name);
  bool IsBuiltInEntity(const XMLString* name);
  bool validEntityDefinition(const XMLString* name, const XMLString* value);
  static unsigned hash(const XMLString* name);
  void push(EntityDeclaration* declaration);

private:
  EntityDeclaration* buckets_[256] = {};
};

class Enum : public XMLMMObject {
public:
  explicit Enum(const XMLString* text) : name(new XMLString(text)) {}
  ~Enum() override { delete name; }
  XMLString* name;
  Enum* next = nullptr;
};

class EnumStack : public XMLMMObject {
public:
  ~EnumStack() override;
  void Push(const XMLString* name);
  Enum* Pop();
  [[nodiscard]] Enum* Top() const { return top_; }

private:
  Enum* top_ = nullptr;
};

class AttListDeclaration : public XMLMMObject {
public:
  explicit AttListDeclaration(const XMLString* element) : element_(new XMLString(element)) {}
  ~AttListDeclaration() override;
  [[nodiscard]] XMLString* GetElementName() const { return element_; }
  [[nodiscard]] XMLString* GetAttributeName() const { return attribute_; }
  void SetAttributeName(const XMLString* name);
  [[nodiscard]] int GetCategory() const { return category_; }
  [[nodiscard]] int GetType() const { return type_; }
  void SetType(int type, int category) {
    type_ = type;
    category_ = category;
  }
  [[nodiscard]] int GetDefaultType() const { return defaultType_; }
  void SetDefaultType(int kind) { defaultType_ = kind; }
  [[nodiscard]] XMLString* GetDefaultValue() const { return defaultValue_; }
  void SetDefaultValue(const XMLString* value);
  void SetNormalised() { normalised_ = 1; }
  [[nodiscard]] bool Normalised() const { return normalised_ != 0; }
  void AddEnum(const XMLString* value) { enums_.Push(value); }
  EnumStack* GetEnumStack() { return &enums_; }
  [[nodiscard]] AttListDeclaration* Next() const { return next_; }
  void SetNext(AttListDeclaration* next) { next_ = next; }

private:
  XMLString* element_;
  XMLString* attribute_ = nullptr;
  int category_ = 0;
  int type_ = 0;
  int defaultType_ = 0;
  XMLString* defaultValue_ = nullptr;
  unsigned char normalised_ = 0;
  EnumStack enums_;
  AttListDeclaration* next_ = nullptr;
};

class AttListDeclManager : public DeclManager {
public:
  ~AttListDeclManager() override;
  // Appends the declaration unless one for the same element and attribute exists (then false and
  // the caller keeps it).
  bool AddAttlistDeclaration(AttListDeclaration* declaration);
  AttListDeclaration* GetAttList(const XMLString* element, const XMLString* attribute);
  bool DeclaredIDAttrForElement(const XMLString* element);
  void push(AttListDeclaration* declaration);
  [[nodiscard]] AttListDeclaration* First() const { return first_; }

private:
  AttListDeclaration* first_ = nullptr;
  AttListDeclaration* last_ = nullptr;
};

class NotationDeclManager : public DeclManager {
public:
  ~NotationDeclManager() override;
  void AddExternalDeclaration(const XMLString* name, const XMLString* systemId, const XMLString* publicId);
  void push(Declaration* declaration);
  bool IsDeclared(const XMLString* name);

private:
  Declaration* first_ = nullptr;
};

class DeclScanner : public TokenScanner {
public:
  enum extDeclTypes { EXT_NONE = 0, EXT_SYSTEM = 1, EXT_PUBLIC = 2, EXT_PUBLIC_ONLY = 3 };

  DeclScanner(XMLDocumentScanner* scanner, DeclManager* store);
  ~DeclScanner() override = default;
  XMLScanResult scanExternalID(XMLInputStream** stream, XMLString* systemId, XMLString* publicId, extDeclTypes* kind,
                               XMLStreamManager* streams, bool publicOnlyAllowed);
  XMLScanResult treatPEref(XMLInputStream** stream, XMLStreamManager* streams, bool* whiteSpaceMissing);
  void Disable() { disabled_ = 1; }
  [[nodiscard]] bool Disabled() const { return disabled_ != 0; }
  [[nodiscard]] bool ExternalDeclarations() const { return externalDecls_ != 0; }
  void SetEntityScanner(EntityScanner* entities) { peResolver_ = entities; }

protected:
  // Mandatory white space, parameter-entity references, then the declared name; a ">" instead
  // of the name is reported as emptyCode, an unreadable name as 33027.
  XMLScanResult openDeclaration(XMLInputStream** stream, XMLStreamManager* streams, XMLString* name,
                                XMLParseErrorState emptyCode);
  // Mandatory white space (or a parameter-entity reference), then any references that follow.
  XMLScanResult requiredSeparator(XMLInputStream** stream, XMLStreamManager* streams);
  // requiredSeparator, unless the declaration closes with ">" right here.
  XMLScanResult separatorUnlessClosed(XMLInputStream** stream, XMLStreamManager* streams);
  // White space and parameter-entity references between the parts of a declaration.
  XMLScanResult skipSeparators(XMLInputStream** stream, XMLStreamManager* streams);
  // Reads a reference inside a literal (after its "&"): a character reference is appended to
  // value as written; a general reference leaves its name in name and sets *general.
  XMLScanResult readLiteralReference(XMLInputStream* stream, XMLStreamManager* streams, EntityScanner* entities,
                                     XMLString* value, XMLString* name, bool* general);
  // Reads a quoted literal into text (the quote consumed on both sides).
  XMLScanResult readLiteral(XMLInputStream** stream, XMLString* text, XMLParseErrorState notQuoted);
  // Skips white space, then reads one character; true when it was ch.
  bool expect(XMLInputStream* stream, char ch);
  bool senseIs(XMLInputStream* stream, char ch);

  XMLString system_;
  XMLString public_;
  XMLString emptySet_;
  XMLString keyword_;
  XMLString quote_;
  XMLString look_;
  unsigned char disabled_ = 0;
  unsigned char externalDecls_ = 0;
  DeclManager* store_;
  EntityScanner* peResolver_ = nullptr;
};

class DocTypeDeclScanner : public DeclScanner {
public:
  DocTypeDeclScanner(XMLDocumentScanner* scanner, Validator* validator)
      : DeclScanner(scanner, nullptr), validator_(validator) {}
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;

private:
  XMLScanResult scanSubset(XMLStreamManager* streams, bool externalId);

  XMLString name_;
  XMLString systemId_;
  XMLString publicId_;
  XMLString lookAhead_;
  Validator* validator_;
};

class EntityDeclScanner : public DeclScanner {
public:
  EntityDeclScanner(XMLDocumentScanner* scanner, EntityDeclManager* store, EntityScanner* entities,
                    Validator* validator);
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;

private:
  XMLScanResult scanEntityValue(XMLInputStream** stream, XMLStreamManager* streams);

  EntityDeclManager* entitiesStore_;
  XMLString ndata_;
  XMLString forbidden_;
  XMLString name_;
  XMLString value_;
  XMLString systemId_;
  XMLString publicId_;
  XMLString notation_;
  XMLString word_;
  XMLString refName_;
  EntityScanner* entities_;
  Validator* validator_;
};

class AttListDeclScanner : public DeclScanner {
public:
  AttListDeclScanner(XMLDocumentScanner* scanner, AttListDeclManager* store, EntityScanner* entities,
                     Validator* validator);
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;

private:
  // Answers 1 with *abandoned set when a "<" ended the default value.
  XMLScanResult readDefault(XMLInputStream** stream, XMLStreamManager* streams, XMLString* value, bool* abandoned);

  AttListDeclManager* attlists_;
  XMLString interrupts_;
  XMLString element_;
  XMLString attribute_;
  XMLString word_;
  XMLString value_;
  int type_ = 0;
  EntityScanner* entities_;
  Validator* validator_;
};

class NotationDeclScanner : public DeclScanner {
public:
  NotationDeclScanner(XMLDocumentScanner* scanner, NotationDeclManager* store) : DeclScanner(scanner, store) {}
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;

private:
  XMLString name_;
  XMLString systemId_;
  XMLString publicId_;
};

class CondSectionScanner : public DeclScanner {
public:
  explicit CondSectionScanner(XMLDocumentScanner* scanner) : DeclScanner(scanner, nullptr) {}
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;

private:
  XMLString word_;
};

class ElementDeclScanner : public DeclScanner {
public:
  ElementDeclScanner(XMLDocumentScanner* scanner, ElementDeclManager* store);
  ~ElementDeclScanner() override;
  XMLScanResult Scan(XMLInputStream* stream, XMLStreamManager* streams) override;

private:
  ElementDeclNode* createDeclNode();
  void clearElementStack();

  ElementDeclManager* elements_;
  XMLString name_;
  XMLString word_;
  ElementDeclNode* registry_ = nullptr;
  unsigned char expectMember_ = 0;
};

class ScannerFactory : public XMLMMObject {
public:
  ScannerFactory() = default;
  ~ScannerFactory() override;
  void RegisterDocScanner(XMLDocumentScanner* scanner) { scanner_ = scanner; }
  TokenScanner* Create(XMLToken token);
  STagScanner* GetSTagScanner(bool create);
  EntityScanner* GetEntityScanner(bool create);
  DocTypeDeclScanner* GetDocTypeDeclScanner(bool create);
  Validator* GetValidator();
  void DisableDeclScanners();
  [[nodiscard]] bool DeclScannersDisabled() const { return disabled_ != 0; }

  // Each makes its scanner on first demand and answers the same one for the rest of the parse.
  CharacterDataScanner* createCharacterdataScanner();
  ETagScanner* createEtagScanner();
  SScanner* createSScanner();
  PIScanner* createPIScanner();
  CommentScanner* createCommentScanner();
  CDATAScanner* createCdataScanner();
  STagScanner* createStagScanner();
  EntityScanner* createEntityScanner();
  AttListDeclScanner* createAttListDeclScanner();
  ElementDeclScanner* createElementDeclScanner();
  NotationDeclScanner* createNotationDeclScanner();
  EntityDeclScanner* createEntityDeclScanner();
  DocTypeDeclScanner* createDoctypedeclScanner();
  PEReferenceScanner* createPeReferenceScanner();
  CondSectionScanner* createCondSectionScanner();
  Validator* createValidator();

private:
  EntityDeclManager* entityStore();
  AttListDeclManager* attlistStore();

  unsigned char disabled_ = 0;
  CDATAScanner* cdata_ = nullptr;
  CharacterDataScanner* chardata_ = nullptr;
  CommentScanner* comment_ = nullptr;
  DocTypeDeclScanner* doctype_ = nullptr;
  EntityScanner* entity_ = nullptr;
  ETagScanner* etag_ = nullptr;
  PIScanner* pi_ = nullptr;
  STagScanner* stag_ = nullptr;
  SScanner* space_ = nullptr;
  AttListDeclScanner* attlist_ = nullptr;
  ElementDeclScanner* element_ = nullptr;
  NotationDeclScanner* notation_ = nullptr;
  EntityDeclScanner* entityDecl_ = nullptr;
  CondSectionScanner* condSection_ = nullptr;
  PEReferenceScanner* peReference_ = nullptr;
  Validator* validator_ = nullptr;
  EntityDeclManager* entities_ = nullptr;
  AttListDeclManager* attlists_ = nullptr;
  ElementDeclManager* elementStore_ = nullptr;
  NotationDeclManager* notations_ = nullptr;
  XMLDocumentScanner* scanner_ = nullptr;
};
