// Scanners of a document's content and prolog markup, the attribute list, element nesting and
// the scanner factory.
#include "XMLScanners.h"

namespace {

// Consumes one line end (LF, CR or CR LF) directly after a comment or processing instruction.
void skipLineEnd(XMLInputStream* stream, XMLString* look) {
  // The outcome is not passed on: if the look-ahead fails here, nothing is skipped and the
  // caller's own result stands.
  if (stream->SenseNextChar(look) != XMLSCAN_OK) {
    return;
  }
  if (IsChar(*look, '\n')) {
    stream->SkipNextChar();
  } else if (IsChar(*look, '\r')) {
    stream->SkipNextChar();
    // A LF counts as part of the same line end only directly behind the CR. CR LF is skipped as a
    // pair, while of CR CR just the first is taken and the second stays in the stream.
    if (stream->SenseNextChar(look) == XMLSCAN_OK && IsChar(*look, '\n')) {
      stream->SkipNextChar();
    }
  }
}

}  // namespace

// ---- shared steps ----

XMLScanResult TokenScanner::skipMandatoryWhiteSpace(XMLInputStream** stream, bool percentAllowed) {
  const XMLScanResult result = (*stream)->SkipWhiteSpace();
  if (result == XMLSCAN_OK) {
    return XMLSCAN_OK;
  }
  XMLString look;
  // A '%' passes as the separator where a parameter entity reference may stand. It is only looked
  // at, not consumed, so the caller still finds it as the next character.
  if (percentAllowed && (*stream)->SenseNextChar(&look) == XMLSCAN_OK && IsChar(look, '%')) {
    return XMLSCAN_OK;
  }
  // End of input is kept apart from a wrong character: the first gives 33001 with XMLSCAN_EOF, the
  // second 33033 with XMLSCAN_FAIL.
  if ((*stream)->AtEnd()) {
    report(33001, *stream);
    return XMLSCAN_EOF;
  }
  report(33033, *stream);
  return XMLSCAN_FAIL;
}

// ---- attributes ----

Attribute::Attribute(const XMLString* n, const XMLString* v, const XMLString* t, bool s)
    : name(new XMLString(n)), type(t != nullptr ? new XMLString(t) : nullptr), value(new XMLString(v)),
      specified(s ? 1 : 0) {}

// Frees the three strings the constructor made; type may be null, which delete accepts. The next
// node is left alone, because AttributeListImpl::Clear walks the chain itself.
Attribute::~Attribute() {
  delete name;
  delete type;
  delete value;
}

// Positions are found by walking the chain from first_, so each indexed getter costs time in
// proportion to i. An index of length_ or more gives null, which the getters turn into null or
// false.
Attribute* AttributeListImpl::at(unsigned i) {
  Attribute* a = first_;
  for (unsigned k = 0; a != nullptr && k < i; ++k) {
    a = a->next;
  }
  return i < length_ ? a : nullptr;
}

// Returns the first node whose name compares equal, or null for a null or unknown name. Declared
// rests on it, and so does the duplicate check in STagScanner::Scan.
Attribute* AttributeListImpl::find(const XMLString* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (Attribute* a = first_; a != nullptr; a = a->next) {
    if (*a->name == *name) {
      return a;
    }
  }
  return nullptr;
}

// The string still belongs to the list, so the pointer ends with the next Clear. STagScanner::Scan
// clears its list at each new start tag.
XMLString* AttributeListImpl::getName(unsigned i) {
  Attribute* a = at(i);
  return a != nullptr ? a->name : nullptr;
}
// Null can mean two things: there is no such attribute, or it was added without a type.
XMLString* AttributeListImpl::getType(unsigned i) {
  Attribute* a = at(i);
  return a != nullptr ? a->type : nullptr;
}
XMLString* AttributeListImpl::getType(XMLString* name) {
  Attribute* a = find(name);
  return a != nullptr ? a->type : nullptr;
}
XMLString* AttributeListImpl::getValue(unsigned i) {
  Attribute* a = at(i);
  return a != nullptr ? a->value : nullptr;
}
XMLString* AttributeListImpl::getValue(XMLString* name) {
  Attribute* a = find(name);
  return a != nullptr ? a->value : nullptr;
}
// False also stands for an index out of range, so it does not by itself prove that an attribute
// came from a default.
bool AttributeListImpl::getSpecified(unsigned i) {
  Attribute* a = at(i);
  return a != nullptr && a->specified != 0;
}

// Appends at the tail through last_, so indexes follow the order in which attributes were read.
// Names are not checked for duplicates here; the caller asks Declared first.
void AttributeListImpl::AddAttribute(const XMLString* name, const XMLString* value, const XMLString* type,
                                     bool specified) {
  auto* a = new Attribute(name, value, type, specified);
  if (last_ == nullptr) {
    first_ = a;
  } else {
    last_->next = a;
  }
  last_ = a;
  ++length_;
}

bool AttributeListImpl::Declared(const XMLString* name) { return find(name) != nullptr; }

void AttributeListImpl::Clear() {
  while (first_ != nullptr) {
    // The successor must be read before the delete, since it is stored in the node being freed.
    Attribute* next = first_->next;
    delete first_;
    first_ = next;
  }
  // Without this reset the next AddAttribute would write its link into a freed node instead of
  // starting a new chain.
  last_ = nullptr;
  length_ = 0;
}

// Types 0 and 1 both read "CDATA", 2 reads "ID" and 9 "NOTATION"; a number outside 0 to 9 falls
// back to "CDATA". The word is appended, so the caller has to empty the string first.
void AttributeListImpl::GetTypeString(XMLString* out, int type) {
  static const char* const kNames[] = {"CDATA", "CDATA",  "ID",      "IDREF",    "IDREFS",
                                       "ENTITY", "ENTITIES", "NMTOKEN", "NMTOKENS", "NOTATION"};
  out->Append(type >= 0 && type <= 9 ? kNames[type] : "CDATA");
}

// ---- element nesting ----

TagNameStack::~TagNameStack() {
  while (NameElement* e = Pop()) {
    delete e;
  }
}

void TagNameStack::Push(const XMLString* name) { Push(new NameElement(name, false)); }

// The stack takes over the element and overwrites its link, so an element must not be pushed while
// it is still chained elsewhere.
void TagNameStack::Push(NameElement* element) {
  element->next = top_;
  top_ = element;
}

// The caller owns the element returned, or gets null from an empty stack. Its link is cleared, so
// ValidateTag and RemoveMark can push it back when it turns out not to match.
NameElement* TagNameStack::Pop() {
  NameElement* e = top_;
  if (e != nullptr) {
    top_ = e->next;
    e->next = nullptr;
  }
  return e;
}

// Looks through the whole stack from the top down without regard to marks, so the system id held
// by a mark can match as well.
bool TagNameStack::Exist(const XMLString* name) const {
  for (const NameElement* e = top_; e != nullptr; e = e->next) {
    if (*e->name == *name) {
      return true;
    }
  }
  return false;
}

Validator::Validator(ParseErrorProcessor* errors, AttListDeclManager* attlists, EntityDeclManager* entities)
    : errors_(errors), attlists_(attlists), entities_(entities) {}

Validator::~Validator() = default;

// Keeps the stack of open elements: a start tag pushes its name, an end tag must match the top
// entry, other tokens pass with 0. For <a><b></a> the top is b, which differs from a, so the
// result is 33102.
XMLParseErrorState Validator::ValidateTag(XMLToken token, XMLString* name) {
  if (token == XMLTOK_STAG) {
    // The stack lives in the work pool: its exhaustion, not a depth, bounds the nesting.
    elements_.Push(name);
    return 0;
  }
  if (token != XMLTOK_ETAG || elements_.Top() == nullptr) {
    return 0;
  }
  NameElement* top = elements_.Pop();
  // A mark on top never matches an end tag. Text of an entity therefore cannot close an element
  // that was opened before the entity began.
  if (top->mark == 0 && *top->name == *name) {
    delete top;
    return 0;
  }
  // The entry goes back so that a failed check leaves the nesting as it was.
  elements_.Push(top);
  return 33102;
}

// True only when the stack was empty on entry, which the tag scanners take as the end of the root
// element. With popMark a mark on top is removed, yet that call still returns false: a stack
// holding a single mark answers false first and true the next time.
bool Validator::EofAcceptable(bool popMark) {
  NameElement* top = elements_.Top();
  if (top == nullptr) {
    return true;
  }
  if (top->mark != 0 && popMark) {
    delete elements_.Pop();
  }
  return false;
}

// The entry carries the system id of the stream being opened, so that RemoveMark can recognise it
// when that stream is released.
void Validator::Mark(Locator* locator) {
  elements_.Push(new NameElement(locator != nullptr ? locator->getSystemId() : nullptr, true));
}

// Removes the top entry only if it is a mark with this system id. Anything else, such as an
// element the entity left open, is pushed back and stays on the stack.
void Validator::RemoveMark(XMLString* systemId) {
  NameElement* top = elements_.Pop();
  if (top == nullptr) {
    return;
  }
  if (top->mark != 0 && systemId != nullptr && *top->name == *systemId) {
    delete top;
    return;
  }
  elements_.Push(top);
}

// ---- start tag ----

STagScanner::STagScanner(XMLDocumentScanner* scanner, Validator* validator, EntityScanner* entities)
    : TokenScanner(scanner),
      validator_(validator),
      entities_(entities),
      interrupts_("<&", true),
      cdata_("CDATA", true) {}

// Called by XMLStreamManager::pushStream for streams opened once this scanner exists. The mark
// divides elements opened outside the new stream from those opened inside it.
void STagScanner::InitPE(XMLInputStream* stream) { validator_->Mark(stream->GetLocator()); }

// Gathers an attribute value into value_, going down into entity texts and back up as they end.
// The caller has consumed the opening quote; the closing one is left unread for it to skip. The
// stream is passed by address because it changes on the way.
XMLScanResult STagScanner::readValue(XMLInputStream** stream, XMLStreamManager* streams, XMLString* quote) {
  XMLInputStream* home = *stream;
  value_.Clear();
  for (;;) {
    XMLInputStream* current = *stream;
    // The quote is given as the end mark only in the stream where the value began. A quote that
    // comes out of an entity's text is thus not compared with the opening one.
    XMLScanResult result = current->GetNextPortion(&value_, current == home ? quote : &empty_, &interrupts_);
    if (result == XMLSCAN_OK) {
      return XMLSCAN_OK;
    }
    if (result == XMLSCAN_EOF) {
      // The end of an entity's text just leads back to the enclosing stream. The end of the home
      // stream means that the value was never closed.
      if (current == home) {
        report(33001, nullptr);
        return XMLSCAN_EOF;
      }
      *stream = streams->ReleaseInputStream();
      continue;
    }
    if (result == XMLSCAN_NOT_XML_CHAR) {
      report(33106, current);
      return result;
    }
    if (current->SenseNextChar(&look_) != XMLSCAN_OK) {
      report(33106, current);
      return XMLSCAN_FAIL;
    }
    // XML does not allow a literal '<' in an attribute value, and this holds for text from
    // entities too, since they are read by the same loop.
    if (IsChar(look_, '<')) {
      report(33105, current);
      return XMLSCAN_FAIL;
    }
    // A reference.
    current->SkipNextChar();
    EntityDeclaration* found = nullptr;
    // ScanAndResolve starts behind the '&', which is why that was skipped first. It reports its
    // own errors, so a failure is simply returned.
    result = entities_->ScanAndResolve(&found, current, streams, false, false);
    if ((result & XMLSCAN_OK) == 0) {
      // A declaration for a character reference is made for this one use and has to be deleted
      // here. One for a named entity stays with the entity manager and must not be.
      if (found != nullptr && found->CharacterRef()) {
        delete found;
      }
      return result;
    }
    // Success without a declaration means an undeclared name that was let pass because of external
    // declarations; the reference then adds nothing to the value.
    if (found == nullptr) {
      continue;
    }
    // XML forbids references to external entities in attribute values.
    if (!found->InternalEntity()) {
      report(33104, current);
      return XMLSCAN_FAIL;
    }
    result = streams->ApplyInputStream(found->GetValue(), false, true);
    const bool characterRef = found->CharacterRef();
    // Predefined entities, texts of four to six characters (such as a character reference an
    // entity stands for) and character references are taken as text.
    const unsigned characters = found->GetValue()->GetCharLength();
    // This has to be settled before found is deleted below, as it needs the name and the value. A
    // text of three characters, such as "&b;", is still searched for references unless one of the
    // first two cases applies.
    const bool plainText = characterRef || entities_->IsBuiltInEntity(found->GetName()) ||
                           (characters >= 4 && characters <= 6);
    if (characterRef) {
      delete found;
    }
    // ApplyInputStream has already reported the failure, whether from nesting, the number of
    // openings or the source, so no second report is made.
    if (result != XMLSCAN_STREAM_OPENED) {
      return result;
    }
    *stream = streams->GetCurrentStream();
    if (plainText) {
      (*stream)->DisableEntityResolving();
    }
  }
}

// Starts at the element name. One loop reads the attributes of the tag; at their end the validator
// may supply a text of defaults, which is opened as a stream and read by the same loop. Then the
// tag is closed, the name goes on the element stack and the handler is told.
XMLScanResult STagScanner::Scan(XMLInputStream* stream, XMLStreamManager* streams) {
  attributes_.Clear();
  readingDefaults_ = 0;
  XMLScanResult result = stream->GetName(&element_);
  if (result != XMLSCAN_OK) {
    report(33002, stream);
    return result;
  }
  // Each attribute needs white space before it. In <a b="1"c="2"> space is false at c, so with no
  // defaults to add the loop ends there and the check for '>' reports 33012.
  bool space = stream->SkipWhiteSpace() == XMLSCAN_OK;
  result = stream->SenseNextChar(&look_);
  for (;;) {
    if (space && result == XMLSCAN_OK && !IsChar(look_, '>') && !IsChar(look_, '/')) {
      result = stream->GetName(&name_);
      if (result != XMLSCAN_OK) {
        report(33006, stream);
        return result;
      }
      // XML allows a name once per tag. Defaults run through the same check, so a default must not
      // repeat an attribute already read.
      if (attributes_.Declared(&name_)) {
        report(33103, stream);
        return XMLSCAN_FAIL;
      }
      stream->SkipWhiteSpace();
      if (stream->GetNextChar(&look_) != XMLSCAN_OK || !IsChar(look_, '=')) {
        report(33015, stream);
        return XMLSCAN_FAIL;
      }
      stream->SkipWhiteSpace();
      // The quote gets a string of its own because readValue overwrites look_ while it still has
      // to compare against the opening quote.
      XMLString quote;
      if (stream->GetNextChar(&quote) != XMLSCAN_OK || !(IsChar(quote, '\'') || IsChar(quote, '"'))) {
        report(33034, stream);
        return XMLSCAN_FAIL;
      }
      result = readValue(&stream, streams, &quote);
      if (result != XMLSCAN_OK) {
        return result;
      }
      // Steps over the closing quote that readValue left in the stream.
      result = stream->SkipNextChar();
      if (result != XMLSCAN_OK) {
        report(33001, stream);
        return result;
      }
      type_.Clear();
      // An attribute without a declaration is treated as CDATA, as XML prescribes. GetTypeString
      // appends, hence the Clear before it.
      if (AttListDeclaration* declaration = validator_->GetAttList(&element_, &name_)) {
        AttributeListImpl::GetTypeString(&type_, declaration->GetType());
      } else {
        type_.Set(&cdata_);
      }
      // Only attributes written in the tag count as specified; those read from the defaults text
      // do not.
      attributes_.AddAttribute(&name_, &value_, &type_, readingDefaults_ == 0);
      space = stream->SkipWhiteSpace() == XMLSCAN_OK;
      result = stream->SenseNextChar(&look_);
      continue;
    }
    // The defaults are used up, so reading returns to the tag itself, where the '>' or '/' that
    // ended the written attributes still waits.
    if (readingDefaults_ != 0 && stream->AtEnd() && !streams->IsDocumentStream(stream)) {
      stream = streams->ReleaseInputStream();
      space = stream->SkipWhiteSpace() == XMLSCAN_OK || space;
      result = stream->SenseNextChar(&look_);
      continue;
    }
    {
      // Reached when no further attribute can be read. The validator sees the attributes gathered
      // so far and may leave text in defaults_. After that text has been read the call is made
      // again, and an empty result lets the loop end.
      const XMLParseErrorState code = validator_->CompleteAttList(&defaults_, &element_, &attributes_);
      if (code != 0) {
        report(code, stream);
        return XMLSCAN_FAIL;
      }
      if (!defaults_.IsEmpty()) {
        result = streams->ApplyInputStream(&defaults_, true, true);
        if (result != XMLSCAN_STREAM_OPENED) {
          return result;
        }
        stream = streams->GetCurrentStream();
        readingDefaults_ = 1;
        result = stream->SenseNextChar(&look_);
        // The defaults text need not begin with a blank: space is set so that its first name is
        // accepted directly.
        space = true;
        continue;
      }
    }
    if (result != XMLSCAN_OK || IsChar(look_, '>') || !space || IsChar(look_, '/')) {
      break;
    }
  }
  result = stream->SenseNextChar(&look_);
  // The closing characters have to come from the tag's own stream, so streams that have run out
  // are released first, down to the document stream at most.
  while (result == XMLSCAN_EOF && !streams->IsDocumentStream(stream)) {
    stream = streams->ReleaseInputStream();
    result = stream->SenseNextChar(&look_);
  }
  bool empty = false;
  if (result == XMLSCAN_OK && IsChar(look_, '/')) {
    stream->SkipNextChar();
    empty = true;
  }
  result = stream->GetNextChar(&look_);
  if (result != XMLSCAN_OK || !IsChar(look_, '>')) {
    report(33012, stream);
    return XMLSCAN_FAIL;
  }
  const XMLParseErrorState code = validator_->ValidateTag(XMLTOK_STAG, &element_);
  if (code != 0) {
    report(code, stream);
    return XMLSCAN_FAIL;
  }
  // The handler gets attributes_ itself, which the next start tag clears. It has to take what it
  // needs during the call.
  scanner_->startElement(&element_, attributes_, streams);
  // An empty element is opened and closed in one go: the name pushed just above comes off again,
  // so this end check cannot mismatch. For a root element such as <a/> the stack is then empty and
  // the result is XMLSCAN_ROOT_CLOSED.
  if (empty) {
    (void)validator_->ValidateTag(XMLTOK_ETAG, &element_);
    scanner_->endElement(&element_, streams);
    if (validator_->EofAcceptable(true)) {
      return XMLSCAN_ROOT_CLOSED;
    }
  }
  return XMLSCAN_OK;
}

// ---- end tag ----

XMLScanResult ETagScanner::Scan(XMLInputStream* stream, XMLStreamManager* streams) {
  if (stream->GetName(&name_) != XMLSCAN_OK) {
    report(33002, stream);
    return XMLSCAN_FAIL;
  }
  stream->SkipWhiteSpace();
  if (stream->GetNextChar(&look_) != XMLSCAN_OK || !IsChar(look_, '>')) {
    report(33012, stream);
    return XMLSCAN_FAIL;
  }
  // The check comes before the event, so an end tag that does not match the open element is not
  // passed to the handler.
  const XMLParseErrorState code = validator_->ValidateTag(XMLTOK_ETAG, &name_);
  if (code != 0) {
    report(code, stream);
    return XMLSCAN_FAIL;
  }
  scanner_->endElement(&name_, streams);
  // The root's end tag empties the stack. The main loop hands this result to the stream's state,
  // which must reach the epilog before the document may end.
  return validator_->EofAcceptable(true) ? XMLSCAN_ROOT_CLOSED : XMLSCAN_OK;
}

// ---- character data ----

CharacterDataScanner::CharacterDataScanner(XMLDocumentScanner* scanner, Validator* validator)
    : TokenScanner(scanner), validator_(validator), forbidden_("]<", true), amp_("&", true), semicolon_(";", true) {}

// Collects text up to markup or a reference that needs the entity store, and puts in predefined
// entities on the way. "a &lt; b" reaches the handler as one string "a < b", but "a&x;b" is
// delivered in pieces because &x; is handled as a token of its own.
XMLScanResult CharacterDataScanner::Scan(XMLInputStream* stream, XMLStreamManager* streams) {
  static const char* const kPredefined[][2] = {{"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"amp", "&"}, {"apos", "'"}};
  text_.Clear();
  for (;;) {
    // The '&' is the regular end here and gives XMLSCAN_OK. A ']' or '<' interrupts with another
    // result, sorted out below.
    XMLScanResult result = stream->GetNextPortion(&text_, &amp_, &forbidden_);
    if (result != XMLSCAN_OK) {
      if (result == XMLSCAN_EOF && text_.IsEmpty()) {
        return XMLSCAN_EOF;
      }
      result = stream->SenseNextChar(&look_);
      if (result == XMLSCAN_OK && IsChar(look_, '<')) {
        // A '<' after some text simply ends the text; with nothing gathered this scanner has no
        // text to deliver, and 33040 is reported.
        if (text_.IsEmpty()) {
          report(33040, stream);
          return XMLSCAN_FAIL;
        }
      } else if (result == XMLSCAN_OK && IsChar(look_, ']')) {
        // XML bars "]]>" from text, so a ']' is taken out singly and the next characters decide.
        // For "a]b" the bracket is put back and the reading goes on; for "]]" followed by '>' the
        // result is 33110.
        stream->SkipNextChar();
        result = stream->SenseNextChar(&look_);
        // A single ']' at the end of the input is plain text and is delivered with the rest below.
        if (result == XMLSCAN_EOF) {
          text_.Append("]");
        } else if (result != XMLSCAN_OK) {
          scanner_->characters(&text_, text_.GetLength(), streams);
          report(33032, stream);
          return result;
        } else if (!IsChar(look_, ']')) {
          text_.Append("]");
          continue;
        } else {
          stream->SkipNextChar();
          if (stream->SenseNextChar(&look_) == XMLSCAN_OK && IsChar(look_, '>')) {
            report(33110, stream);
            return XMLSCAN_FAIL;
          }
          text_.Append("]]");
          continue;
        }
      } else if (result == XMLSCAN_NOT_XML_CHAR) {
        report(33106, stream);
        return result;
      } else if (result == XMLSCAN_FAIL) {
        report(0, stream);
        return XMLSCAN_FAIL;
      }
    }
    // The text ends here, or a reference follows.
    if (stream->SenseNextChar(&look_) != XMLSCAN_OK || !IsChar(look_, '&')) {
      if (!text_.IsEmpty()) {
        scanner_->characters(&text_, text_.GetLength(), streams);
      }
      return XMLSCAN_OK;
    }
    // Whether a reference is predefined shows only after its name has been read, so the position
    // of the '&' is kept for a return. The cast requires that streams handed in here derive from
    // XMLInputStreamImpl.
    const XMLInputStreamImpl::Mark mark = static_cast<XMLInputStreamImpl*>(stream)->SaveMark();
    stream->SkipNextChar();
    name_.Clear();
    stream->GetNextPortion(&name_, &semicolon_, nullptr);
    const char* replacement = nullptr;
    for (const auto& entry : kPredefined) {
      if (name_ == entry[0]) {
        replacement = entry[1];
      }
    }
    // Replaced only when the ';' is really there. The loop then goes on with the same text_, so no
    // break appears in the string the handler gets.
    if (replacement != nullptr && stream->SenseNextChar(&look_) == XMLSCAN_OK && IsChar(look_, ';')) {
      text_.Append(replacement);
      stream->SkipNextChar();
      continue;
    }
    // Any other reference is the next token.
    if (!text_.IsEmpty()) {
      scanner_->characters(&text_, text_.GetLength(), streams);
    }
    // Back to the '&', so that the next token starts with the whole reference.
    static_cast<XMLInputStreamImpl*>(stream)->RestoreMark(mark);
    if (text_.IsEmpty()) {
      // Nothing gathered: the reference is read here so that the parse moves on.
      stream->SkipNextChar();
      EntityScanner* entities = streams->Factory()->GetEntityScanner(true);
      return entities->Resolve(stream, streams, false);
    }
    return XMLSCAN_OK;
  }
}

// ---- comments, processing instructions, CDATA sections, white space ----

XMLScanResult CommentScanner::Scan(XMLInputStream* stream, XMLStreamManager*) {
  // The text runs to the first dashes_ and a '>' must follow at once. That mark in the middle of a
  // comment is therefore not read over but ends in 33023. The comment text is not sent to the
  // handler.
  XMLScanResult result = stream->GetUntil(&text_, &dashes_);
  if (result != XMLSCAN_OK) {
    report(result == XMLSCAN_NOT_XML_CHAR ? 33106 : 33019, stream);
    return result;
  }
  if (stream->SenseNextChar(&look_) != XMLSCAN_OK || !IsChar(look_, '>')) {
    report(33023, stream);
    return XMLSCAN_FAIL;
  }
  result = stream->SkipNextChar();
  skipLineEnd(stream, &look_);
  return result;
}

XMLScanResult PIScanner::Scan(XMLInputStream* stream, XMLStreamManager* streams) {
  XMLScanResult result = stream->GetName(&target_);
  if (result != XMLSCAN_OK) {
    report(33004, stream);
    return result;
  }
  if (!target_.IsValidPITarget()) {
    report(33005, stream);
    return XMLSCAN_FAIL;
  }
  // The separator is checked only once the data is known, since it may be missing when there is no
  // data: <?go?> passes, while <?a+b?> yields the data "+b" without a space and 33033.
  const bool space = stream->SkipWhiteSpace() == XMLSCAN_OK;
  result = stream->GetUntil(&data_, &end_);
  if (result == XMLSCAN_OK) {
    if (space || data_.IsEmpty()) {
      scanner_->processingInstruction(&target_, &data_, streams);
      skipLineEnd(stream, &look_);
      return XMLSCAN_OK;
    }
    report(33033, stream);
    return XMLSCAN_FAIL;
  }
  if (result == XMLSCAN_NOT_XML_CHAR) {
    report(33106, stream);
    return result;
  }
  if (result == XMLSCAN_EOF) {
    report(33024, stream);
    return XMLSCAN_FAIL;
  }
  report(33032, stream);
  return result;
}

XMLScanResult CDATAScanner::Scan(XMLInputStream* stream, XMLStreamManager* streams) {
  // The text is handed on as it stands, without looking for references or tags. An empty section
  // still causes a characters call, with length 0; a failed one causes none.
  const XMLScanResult result = stream->GetUntil(&text_, &end_);
  if (result == XMLSCAN_OK) {
    scanner_->characters(&text_, text_.GetLength(), streams);
  } else {
    report(result == XMLSCAN_NOT_XML_CHAR ? 33106 : 33020, stream);
  }
  return result;
}

XMLScanResult SScanner::Scan(XMLInputStream* stream, XMLStreamManager*) { return stream->SkipWhiteSpace(); }

// ---- references ----

EntityScanner::EntityScanner(XMLDocumentScanner* scanner, EntityDeclManager* entities, ScannerFactory* factory)
    : TokenScanner(scanner), entities_(entities), factory_(factory), x_("x", true), stops_(";\"", true) {}

bool EntityScanner::IsBuiltInEntity(XMLString* name) { return entities_->IsBuiltInEntity(name); }

// Reads a reference from behind its '&' or '%' through the ';'. Success can leave *found null, so
// callers test both. The caller deletes the declaration of a character reference; one looked up by
// name stays with the entity manager.
XMLScanResult EntityScanner::ScanAndResolve(EntityDeclaration** found, XMLInputStream* stream,
                                            XMLStreamManager* streams, bool parameterEntity, bool nameOnly) {
  XMLScanResult result = XMLSCAN_OK;
  bool characterRef = false;
  if (!parameterEntity && stream->SenseNextChar(&look_) == XMLSCAN_OK && IsChar(look_, '#')) {
    characterRef = true;
    stream->SkipNextChar();
    // The written form is rebuilt as the key for the lookup: for &#x41; it grows from "&#" over
    // "&#x" and "&#x41" to "&#x41;". The digits are not examined here; a null from ResolveEntity
    // is what turns into 33106.
    reference_.Set("&#", 2);
    if (stream->SenseNextChar(&look_) == XMLSCAN_OK && look_ == x_) {
      stream->SkipNextChar();
      reference_.Append("x");
    }
    name_.Clear();
    // Besides ';' a '"' stops the digits, so a missing ';' does not make the scan run past the
    // closing quote of an attribute value.
    result = stream->GetNextPortion(&name_, &stops_, &stops_);
    if (result == XMLSCAN_EOF) {
      report(33001, stream);
      return XMLSCAN_EOF;
    }
    if (result != XMLSCAN_OK) {
      report(33029, stream);
      return result;
    }
    reference_.Append(&name_);
  } else {
    result = stream->GetName(&name_);
    if (result != XMLSCAN_OK) {
      report(33017, stream);
      return result;
    }
  }
  result = stream->GetNextChar(&look_);
  if (result != XMLSCAN_OK || !IsChar(look_, ';')) {
    report(33016, stream);
    return XMLSCAN_FAIL;
  }
  if (characterRef) {
    reference_.Append(";");
    *found = entities_->ResolveEntity(&reference_, stream);
    if (*found == nullptr) {
      report(33106, stream);
      return XMLSCAN_FAIL;
    }
    return result;
  }
  // Returns the bare name without a lookup. *found is read first, so the caller must have set it,
  // either to a declaration to fill or to null, in which case a new one is made.
  if (nameOnly) {
    if (*found == nullptr) {
      *found = new EntityDeclaration();
    }
    (*found)->SetValue(&name_);
    return result;
  }
  *found = entities_->ResolveEntity(&name_, parameterEntity);
  // An undeclared parameter entity passes with null. A general one passes only if a doctype
  // scanner already exists and saw external declarations, where the name may be declared;
  // otherwise it is 33107. The false keeps the question from creating that scanner.
  if (*found == nullptr && !parameterEntity) {
    DocTypeDeclScanner* doctype = factory_->GetDocTypeDeclScanner(false);
    if (doctype != nullptr && doctype->ExternalDeclarations()) {
      return result;
    }
    report(33107, stream);
    return XMLSCAN_FAIL;
  }
  (void)streams;
  return result;
}

// Handles a reference in content. A character reference becomes text at once, an internal entity
// becomes a new input stream from which the main loop reads on, and an external parsed one is
// passed over without an event.
XMLScanResult EntityScanner::Resolve(XMLInputStream* stream, XMLStreamManager* streams, bool parameterEntity) {
  EntityDeclaration* found = nullptr;
  XMLScanResult result = ScanAndResolve(&found, stream, streams, parameterEntity, false);
  if ((result & XMLSCAN_OK) == 0 || found == nullptr) {
    if (found != nullptr && found->CharacterRef()) {
      delete found;
    }
    return result;
  }
  if (found->CharacterRef()) {
    // Delivered directly rather than opened as a stream, so &#60; gives a '<' in the text and
    // cannot start a tag.
    scanner_->characters(found->GetValue(), found->GetValue()->GetLength(), streams);
    delete found;
    return result;
  }
  if (!found->InternalEntity()) {
    // An unparsed entity, one declared with a notation, may not be referenced in content under
    // XML.
    if (found->Unparsed()) {
      report(33108, stream);
      return XMLSCAN_FAIL;
    }
    return XMLSCAN_OK;
  }
  result = streams->ApplyInputStream(found->GetValue(), false, true);
  if (result != XMLSCAN_STREAM_OPENED) {
    return result;
  }
  XMLInputStream* current = streams->GetCurrentStream();
  // The text of a predefined entity is not searched for references again, so the '&' that stands
  // for itself does not start a new one.
  if (IsBuiltInEntity(found->GetName())) {
    current->DisableEntityResolving();
  }
  current->EntityReference(found->GetName());
  return result;
}

XMLScanResult PEReferenceScanner::Scan(XMLInputStream* stream, XMLStreamManager* streams) {
  (void)doctype_;
  // The '%' is still in the stream here, while ScanAndResolve expects to begin at the name.
  stream->SkipNextChar();
  EntityDeclaration* found = nullptr;
  const XMLScanResult result = entities_->ScanAndResolve(&found, stream, streams, true, false);
  if ((result & XMLSCAN_OK) == 0 || found == nullptr) {
    return result;
  }
  // An internal entity is opened from its own text. For an external one both flags are false,
  // which makes ApplyInputStream take the system id as the name of a file to read.
  if (found->InternalEntity()) {
    return streams->ApplyInputStream(found->GetValue(), true, false);
  }
  return streams->ApplyInputStream(found->GetSystemId(), false, false);
}

// ---- factory ----

ScannerFactory::~ScannerFactory() {
  // The scanners go first because they were built with pointers to the validator and the stores,
  // which are freed after them.
  delete cdata_;
  delete chardata_;
  delete comment_;
  delete doctype_;
  delete entity_;
  delete etag_;
  delete pi_;
  delete stag_;
  delete space_;
  delete attlist_;
  delete element_;
  delete notation_;
  delete entityDecl_;
  delete condSection_;
  delete peReference_;
  delete validator_;
  delete entities_;
  delete attlists_;
  delete notations_;
}

// Made on first use and owned by the factory. The validator, the entity scanner and the
// declaration scanner share this one store, so what one declares the others can find.
EntityDeclManager* ScannerFactory::entityStore() {
  if (entities_ == nullptr) {
    entities_ = new EntityDeclManager();
  }
  return entities_;
}

AttListDeclManager* ScannerFactory::attlistStore() {
  if (attlists_ == nullptr) {
    attlists_ = new AttListDeclManager();
  }
  return attlists_;
}

// Creates the validator if needed, unlike the lookups below, which with create false return null
// for a scanner not yet made.
Validator* ScannerFactory::GetValidator() { return createValidator(); }

STagScanner* ScannerFactory::GetSTagScanner(bool create) { return create ? createStagScanner() : stag_; }

EntityScanner* ScannerFactory::GetEntityScanner(bool create) { return create ? createEntityScanner() : entity_; }

DocTypeDeclScanner* ScannerFactory::GetDocTypeDeclScanner(bool create) {
  return create ? createDoctypedeclScanner() : doctype_;
}

// There is a single validator per factory. Start and end tags must work on the same element stack,
// so scanners should get theirs from here.
Validator* ScannerFactory::createValidator() {
  if (validator_ == nullptr) {
    validator_ = new Validator(scanner_->GetErrorProcessor(), attlistStore(), entityStore());
  }
  return validator_;
}

CharacterDataScanner* ScannerFactory::createCharacterdataScanner() {
  if (chardata_ == nullptr) {
    chardata_ = new CharacterDataScanner(scanner_, createValidator());
  }
  return chardata_;
}

ETagScanner* ScannerFactory::createEtagScanner() {
  if (etag_ == nullptr) {
    etag_ = new ETagScanner(scanner_, createValidator());
  }
  return etag_;
}

SScanner* ScannerFactory::createSScanner() {
  if (space_ == nullptr) {
    space_ = new SScanner(scanner_);
  }
  return space_;
}

PIScanner* ScannerFactory::createPIScanner() {
  if (pi_ == nullptr) {
    pi_ = new PIScanner(scanner_);
  }
  return pi_;
}

CommentScanner* ScannerFactory::createCommentScanner() {
  if (comment_ == nullptr) {
    comment_ = new CommentScanner(scanner_);
  }
  return comment_;
}

CDATAScanner* ScannerFactory::createCdataScanner() {
  if (cdata_ == nullptr) {
    cdata_ = new CDATAScanner(scanner_, createValidator());
  }
  return cdata_;
}

STagScanner* ScannerFactory::createStagScanner() {
  if (stag_ == nullptr) {
    Validator* validator = createValidator();
    stag_ = new STagScanner(scanner_, validator, createEntityScanner());
  }
  return stag_;
}

EntityScanner* ScannerFactory::createEntityScanner() {
  if (entity_ == nullptr) {
    // The factory itself is passed along so that the entity scanner can ask for the doctype
    // scanner when it meets an undeclared name, and not already at construction.
    entity_ = new EntityScanner(scanner_, entityStore(), this);
  }
  return entity_;
}

AttListDeclScanner* ScannerFactory::createAttListDeclScanner() {
  if (attlist_ == nullptr) {
    attlist_ = new AttListDeclScanner(scanner_, attlistStore(), createEntityScanner(), createValidator());
  }
  return attlist_;
}

ElementDeclScanner* ScannerFactory::createElementDeclScanner() {
  if (element_ == nullptr) {
    element_ = new ElementDeclScanner(scanner_, elementStore_);
    element_->SetEntityScanner(createEntityScanner());
  }
  return element_;
}

NotationDeclScanner* ScannerFactory::createNotationDeclScanner() {
  if (notation_ == nullptr) {
    notation_ = new NotationDeclScanner(scanner_, notations_);
    notation_->SetEntityScanner(createEntityScanner());
  }
  return notation_;
}

EntityDeclScanner* ScannerFactory::createEntityDeclScanner() {
  if (entityDecl_ == nullptr) {
    entityDecl_ = new EntityDeclScanner(scanner_, entityStore(), createEntityScanner(), createValidator());
  }
  return entityDecl_;
}

DocTypeDeclScanner* ScannerFactory::createDoctypedeclScanner() {
  if (doctype_ == nullptr) {
    doctype_ = new DocTypeDeclScanner(scanner_, createValidator());
    doctype_->SetEntityScanner(createEntityScanner());
  }
  return doctype_;
}

PEReferenceScanner* ScannerFactory::createPeReferenceScanner() {
  if (peReference_ == nullptr) {
    // This also brings the doctype scanner into being, so from here on
    // GetDocTypeDeclScanner(false) no longer returns null.
    peReference_ = new PEReferenceScanner(scanner_, createDoctypedeclScanner(), createEntityScanner());
  }
  return peReference_;
}

CondSectionScanner* ScannerFactory::createCondSectionScanner() {
  if (condSection_ == nullptr) {
    condSection_ = new CondSectionScanner(scanner_);
    condSection_->SetEntityScanner(createEntityScanner());
  }
  return condSection_;
}

void ScannerFactory::DisableDeclScanners() {
  // The scanners are created if need be, because the setting belongs to the very instances that
  // Create hands out later.
  createAttListDeclScanner()->Disable();
  createElementDeclScanner()->Disable();
  createNotationDeclScanner()->Disable();
  createEntityDeclScanner()->Disable();
  disabled_ = 1;
}

// The scanner belongs to the factory and serves all tokens of its kind, so its members still hold
// the previous token's data until Scan overwrites or clears them.
TokenScanner* ScannerFactory::Create(XMLToken token) {
  switch (token) {
    case XMLTOK_ATTLIST:
      return createAttListDeclScanner();
    case XMLTOK_CDATA:
      return createCdataScanner();
    case XMLTOK_CHARDATA:
      return createCharacterdataScanner();
    case XMLTOK_DOCTYPE:
      return createDoctypedeclScanner();
    case XMLTOK_ELEMENT:
    // A '>' goes to the same scanner as an element declaration.
    case XMLTOK_GT:
      return createElementDeclScanner();
    case XMLTOK_ENTITY:
      return createEntityDeclScanner();
    case XMLTOK_ENTITYREF:
      return createEntityScanner();
    case XMLTOK_ETAG:
      return createEtagScanner();
    case XMLTOK_CONDSECT:
      return createCondSectionScanner();
    case XMLTOK_NOTATION:
      return createNotationDeclScanner();
    case XMLTOK_PERCENT:
      return createPeReferenceScanner();
    case XMLTOK_PI:
      return createPIScanner();
    case XMLTOK_STAG:
      return createStagScanner();
    case XMLTOK_SPACE:
      return createSScanner();
    case XMLTOK_COMMENT:
      return createCommentScanner();
    default:
      // A token without a scanner is no error: the main loop skips the Scan call and keeps the
      // result of the round before.
      return nullptr;
  }
}
