// Declaration records and their stores: entities (with the predefined five), attribute lists and
// notations, and the declaration checks of the Validator.
#include "XMLScanners.h"

namespace {

// Serves both as the constructor's list of entities to register and as the name list of
// IsBuiltInEntity.
const char* const kBuiltIn[][2] = {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"apos", "'"}, {"quot", "\""}};

XMLString* copyOrNull(const XMLString* text) { return text != nullptr ? new XMLString(text) : nullptr; }

}  // namespace

Declaration::~Declaration() {
  delete systemId_;
  delete publicId_;
  delete name_;
}

// The old name is deleted before the new one is copied, so the argument must not be the record's
// own name. Null clears the name.
void Declaration::SetName(const XMLString* name) {
  delete name_;
  name_ = copyOrNull(name);
}

EntityDeclaration::~EntityDeclaration() {
  delete value_;
  delete notation_;
}

void EntityDeclaration::SetValue(const XMLString* value) {
  if (value_ == nullptr) {
    value_ = new XMLString(value);
  } else {
    value_->Set(value);
  }
}

EntityDeclaration* EntityDeclaration::MakeInternal(const XMLString* name, const XMLString* value, bool parameter) {
  auto* d = new EntityDeclaration();
  d->name_ = new XMLString(name);
  d->value_ = new XMLString(value);
  d->internal_ = 1;
  d->parameter_ = parameter ? 1 : 0;
  return d;
}

// An empty notation is stored as null, so callers can pass the scanner's cleared notation_ for a
// parsed entity. A null publicId is allowed, but name and systemId are copied unconditionally.
EntityDeclaration* EntityDeclaration::MakeExternal(const XMLString* name, const XMLString* systemId,
                                                   const XMLString* publicId, const XMLString* notation,
                                                   bool parameter) {
  auto* d = new EntityDeclaration();
  d->name_ = new XMLString(name);
  d->systemId_ = new XMLString(systemId);
  d->publicId_ = copyOrNull(publicId);
  d->notation_ = (notation != nullptr && !notation->IsEmpty()) ? new XMLString(notation) : nullptr;
  d->parameter_ = parameter ? 1 : 0;
  return d;
}

// The text serves as both name and value; the flag lets readLiteralReference tell it from a
// general entity. The record is not put in the store, so the caller must delete it.
EntityDeclaration* EntityDeclaration::MakeCharacterRef(const XMLString* text) {
  EntityDeclaration* d = MakeInternal(text, text, false);
  d->characterRef_ = 1;
  return d;
}

// ---- entities ----

EntityDeclManager::EntityDeclManager() {
  // Registering these first makes them resolve like declared entities and makes EntityDeclScanner
  // drop a redeclaration as a repeat.
  for (const auto& entry : kBuiltIn) {
    const XMLString name(entry[0], true);
    const XMLString value(entry[1], true);
    AddInternalDeclaration(&name, &value, false);
  }
}

EntityDeclManager::~EntityDeclManager() {
  for (EntityDeclaration*& head : buckets_) {
    while (head != nullptr) {
      auto* next = static_cast<EntityDeclaration*>(head->Next());
      delete head;
      head = next;
    }
  }
}

// The remainder keeps the result within the 256 buckets, and unsigned overflow simply wraps. For
// "lt", 108 * 31 + 116 is 3464, which gives bucket 136.
unsigned EntityDeclManager::hash(const XMLString* name) {
  unsigned h = 0;
  for (unsigned i = 0; i < name->GetLength(); ++i) {
    h = h * 31 + name->Data()[i];
  }
  return h % 256;
}

// Takes ownership and inserts at the head without looking for duplicates, so a second record of
// the same name would hide the first. EntityDeclScanner therefore resolves the name before adding.
void EntityDeclManager::push(EntityDeclaration* declaration) {
  EntityDeclaration*& head = buckets_[hash(declaration->GetName())];
  declaration->SetNext(head);
  head = declaration;
}

void EntityDeclManager::AddInternalDeclaration(const XMLString* name, const XMLString* value, bool parameter) {
  push(EntityDeclaration::MakeInternal(name, value, parameter));
}

void EntityDeclManager::AddExternalDeclaration(const XMLString* name, const XMLString* systemId,
                                               const XMLString* publicId, const XMLString* notation, bool parameter) {
  push(EntityDeclaration::MakeExternal(name, systemId, publicId, notation, parameter));
}

// General and parameter entities share the buckets, so the flag must match as well as the name.
// The result still belongs to the store, whereas the two overloads below return new records that
// the caller must delete.
EntityDeclaration* EntityDeclManager::ResolveEntity(const XMLString* name, bool parameter) {
  if (name == nullptr) {
    return nullptr;
  }
  for (Declaration* d = buckets_[hash(name)]; d != nullptr; d = d->Next()) {
    auto* e = static_cast<EntityDeclaration*>(d);
    if (e->GetParameterEnt() == parameter && *e->GetName() == *name) {
      return e;
    }
  }
  return nullptr;
}

// Wraps text made up of tab, line feed, carriage return and codes 32 to 127; another byte gives
// null.
EntityDeclaration* EntityDeclManager::ResolveEntity(const XMLString* referenceText, XMLInputStream*) {
  for (unsigned i = 0; i < referenceText->GetLength(); ++i) {
    const unsigned char b = referenceText->Data()[i];
    if (!(b == 0x09 || b == 0x0A || b == 0x0D || (b >= 32 && b <= 127))) {
      return nullptr;
    }
  }
  return EntityDeclaration::MakeCharacterRef(referenceText);
}

EntityDeclaration* EntityDeclManager::ResolveEntity(unsigned codePoint, XMLInputStream* stream) {
  if (!UTF8Utils::IsXMLChar(codePoint) || stream == nullptr) {
    return nullptr;
  }
  XMLString text;
  stream->GetXMLReferenceChar(&text, codePoint);
  return EntityDeclaration::MakeCharacterRef(&text);
}

// Goes on past records of the same name that are not unparsed, such as a parameter entity sharing
// the name.
bool EntityDeclManager::DeclaredUnparsedEntity(const XMLString* name) {
  for (Declaration* d = buckets_[hash(name)]; d != nullptr; d = d->Next()) {
    if (*d->GetName() == *name && static_cast<EntityDeclaration*>(d)->Unparsed()) {
      return true;
    }
  }
  return false;
}

bool EntityDeclManager::IsBuiltInEntity(const XMLString* name) {
  if (name == nullptr) {
    return false;
  }
  for (const auto& entry : kBuiltIn) {
    if (*name == entry[0]) {
      return true;
    }
  }
  return false;
}

bool EntityDeclManager::validEntityDefinition(const XMLString* name, const XMLString* value) {
  struct Permitted {
    const char* name;
    const char* value;
  };
  // XML requires lt and amp to be doubly escaped, so each has one entry, while gt, apos and quot
  // may also be escaped once and have two.
  static const Permitted kPermitted[] = {
      {"lt", "&#38;#60;"},   {"gt", "&#62;"},   {"gt", "&#38;#62;"},   {"amp", "&#38;#38;"},
      {"apos", "&#39;"},     {"apos", "&#38;#39;"}, {"quot", "&#34;"}, {"quot", "&#38;#34;"},
  };
  for (const Permitted& p : kPermitted) {
    if (*name == p.name && *value == p.value) {
      return true;
    }
  }
  return false;
}

// ---- attribute lists ----

EnumStack::~EnumStack() {
  while (Enum* e = Pop()) {
    delete e;
  }
}

// The stack reverses the order of declaration: values pushed as a, b, c are popped as c, b, a. Pop
// passes ownership to its caller.
void EnumStack::Push(const XMLString* name) {
  auto* e = new Enum(name);
  e->next = top_;
  top_ = e;
}

Enum* EnumStack::Pop() {
  Enum* e = top_;
  if (e != nullptr) {
    top_ = e->next;
  }
  return e;
}

AttListDeclaration::~AttListDeclaration() {
  delete element_;
  delete attribute_;
  delete defaultValue_;
}

void AttListDeclaration::SetAttributeName(const XMLString* name) {
  delete attribute_;
  attribute_ = copyOrNull(name);
}

void AttListDeclaration::SetDefaultValue(const XMLString* value) {
  delete defaultValue_;
  defaultValue_ = copyOrNull(value);
}

AttListDeclManager::~AttListDeclManager() {
  while (first_ != nullptr) {
    AttListDeclaration* next = first_->Next();
    delete first_;
    first_ = next;
  }
}

// Appends through last_, so the list keeps declaration order and CompleteAttList writes defaults
// in that order.
void AttListDeclManager::push(AttListDeclaration* declaration) {
  if (last_ == nullptr) {
    first_ = declaration;
  } else {
    last_->SetNext(declaration);
  }
  last_ = declaration;
}

// The first declaration of an element and attribute pair wins. On true the manager owns the
// record; on false it stays with the caller.
bool AttListDeclManager::AddAttlistDeclaration(AttListDeclaration* declaration) {
  if (GetAttList(declaration->GetElementName(), declaration->GetAttributeName()) != nullptr) {
    return false;
  }
  push(declaration);
  return true;
}

AttListDeclaration* AttListDeclManager::GetAttList(const XMLString* element, const XMLString* attribute) {
  if (element == nullptr || attribute == nullptr) {
    return nullptr;
  }
  for (AttListDeclaration* d = first_; d != nullptr; d = d->Next()) {
    if (*d->GetElementName() == *element && d->GetAttributeName() != nullptr && *d->GetAttributeName() == *attribute) {
      return d;
    }
  }
  return nullptr;
}

bool AttListDeclManager::DeclaredIDAttrForElement(const XMLString* element) {
  for (AttListDeclaration* d = first_; d != nullptr; d = d->Next()) {
    // Type 2 is the number that AttListDeclScanner assigns to the ID keyword.
    if (*d->GetElementName() == *element && d->GetType() == 2) {
      return true;
    }
  }
  return false;
}

// ---- notations ----

NotationDeclManager::~NotationDeclManager() {
  while (first_ != nullptr) {
    Declaration* next = first_->Next();
    // The records are created as EntityDeclaration but deleted through a Declaration pointer,
    // which depends on a virtual destructor in the base.
    delete first_;
    first_ = next;
  }
}

void NotationDeclManager::push(Declaration* declaration) {
  declaration->SetNext(first_);
  first_ = declaration;
}

void NotationDeclManager::AddExternalDeclaration(const XMLString* name, const XMLString* systemId,
                                                 const XMLString* publicId) {
  // Notations reuse the entity record with no notation name of their own, so Declaration's name
  // and identifiers hold what is needed.
  push(EntityDeclaration::MakeExternal(name, systemId, publicId, nullptr, false));
}

bool NotationDeclManager::IsDeclared(const XMLString* name) {
  for (Declaration* d = first_; d != nullptr; d = d->Next()) {
    if (*d->GetName() == *name) {
      return true;
    }
  }
  return false;
}

// ---- the Validator's declaration checks ----

XMLParseErrorState Validator::CompleteAttList(XMLString* defaults, XMLString* element, AttributeListImpl* list) {
  // Checks the element's declared attributes against list and writes the missing defaults as
  // attribute text. With a defaulting to "1", b fixed to "2" and b present in the tag, defaults
  // becomes "a='1' " with its trailing space. The first error stops the walk and may leave
  // defaults partly filled.
  defaults->Clear();
  for (AttListDeclaration* d = attlists_->First(); d != nullptr; d = d->Next()) {
    if (!(*d->GetElementName() == *element)) {
      continue;
    }
    const XMLParseErrorState code = checkAttrDecl(d, list);
    if (code != 0) {
      return code;
    }
    if ((d->GetDefaultType() == 0 || d->GetDefaultType() == 3) && !list->Declared(d->GetAttributeName())) {
      defaults->Append(d->GetAttributeName());
      defaults->Append("='");
      defaults->Append(d->GetDefaultValue());
      defaults->Append("' ");
    }
  }
  return 0;
}

AttListDeclaration* Validator::GetAttList(XMLString* element, XMLString* attribute) {
  return attlists_->GetAttList(element, attribute);
}

// The flag is set even when there is no default value, so a repeated call returns at once.
void Validator::NormaliseAttValue(AttListDeclaration* declaration) {
  if (declaration->Normalised()) {
    return;
  }
  declaration->SetNormalised();
  if (XMLString* value = declaration->GetDefaultValue()) {
    NormaliseAttValue(value);
  }
}

// Works in place, one byte for one, so the length does not change: a carriage return and line feed
// pair becomes two spaces.
void Validator::NormaliseAttValue(XMLString* text) {
  unsigned char* p = text->GetBufferPointer();
  for (unsigned i = 0; i < text->GetLength(); ++i) {
    if (p[i] == 0x09 || p[i] == 0x0A || p[i] == 0x0D) {
      p[i] = 0x20;
    }
  }
}

// Queues a name once, however many entity values mention it.
void Validator::Push(XMLString* entityName) {
  if (!entityNames_.Exist(entityName)) {
    entityNames_.Push(entityName);
  }
}

// Empties the queue up to the first failure; names behind it stay queued. The caller owns the
// string returned through offendingName and may pass null if it does not want it.
XMLParseErrorState Validator::ValidateEntities(XMLString** offendingName) {
  while (NameElement* e = entityNames_.Pop()) {
    const XMLParseErrorState code = ValidateEntity(e->name);
    if (code != 0 && offendingName != nullptr) {
      // The name is copied before its queue element is deleted, and a string the caller already
      // supplied is reused.
      if (*offendingName == nullptr) {
        *offendingName = new XMLString(e->name);
      } else {
        (*offendingName)->Set(e->name);
      }
    }
    delete e;
    if (code != 0) {
      return code;
    }
  }
  return 0;
}

// Returns 33107 for an undeclared general entity, 33108 for an unparsed one and 0 otherwise.
// Predefined names pass because the store holds them.
XMLParseErrorState Validator::ValidateEntity(XMLString* entityName) {
  EntityDeclaration* d = entities_->ResolveEntity(entityName, false);
  if (d == nullptr) {
    return 33107;
  }
  return d->Unparsed() ? 33108 : 0;
}
