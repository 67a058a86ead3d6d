// Scanners of a document type declaration: the declaration itself with its internal subset,
// entity, attribute-list and notation declarations and conditional sections.
#include "XMLScanners.h"

namespace {

bool isQuote(const XMLString& text) { return IsChar(text, '\'') || IsChar(text, '"'); }

}  // namespace

// ---- shared steps ----

DeclScanner::DeclScanner(XMLDocumentScanner* scanner, DeclManager* store)
    : TokenScanner(scanner), system_("SYSTEM", true), public_("PUBLIC", true), store_(store) {}

// Peeks without consuming. The character is copied to look_, so a call overwrites what an earlier
// peek left there. A failed peek counts as no match.
bool DeclScanner::senseIs(XMLInputStream* stream, char ch) {
  return stream->SenseNextChar(&look_) == XMLSCAN_OK && IsChar(look_, ch);
}

// Reads the opening that attribute-list and notation declarations share: white space, a possible
// parameter-entity reference, then the name. Entity declarations do not use it, because there a
// "%" may mark a parameter entity and treatPEref would take it for a reference. The stream is
// passed by address since expanding a reference, or running off the end of one, makes another
// stream current.
XMLScanResult DeclScanner::openDeclaration(XMLInputStream** stream, XMLStreamManager* streams, XMLString* name,
                                           XMLParseErrorState emptyCode) {
  XMLScanResult result = skipMandatoryWhiteSpace(stream, true);
  if (result == XMLSCAN_OK) {
    result = treatPEref(stream, streams, nullptr);
  }
  if (result != XMLSCAN_OK) {
    return result;
  }
  // An immediate ">" gets the caller's code, 33002 for attribute lists and 33043 for notations,
  // instead of the missing-name code 33027.
  if (senseIs(*stream, '>')) {
    report(emptyCode, *stream);
    return XMLSCAN_FAIL;
  }
  if ((*stream)->GetName(name) != XMLSCAN_OK) {
    report(33027, *stream);
    return XMLSCAN_FAIL;
  }
  return XMLSCAN_OK;
}

XMLScanResult DeclScanner::requiredSeparator(XMLInputStream** stream, XMLStreamManager* streams) {
  const XMLScanResult result = skipMandatoryWhiteSpace(stream, true);
  return result == XMLSCAN_OK ? treatPEref(stream, streams, nullptr) : result;
}

// Lets a declaration close right after its name, as in "ATTLIST e>", where no separator can be
// demanded. The ">" stays unread for the caller.
XMLScanResult DeclScanner::separatorUnlessClosed(XMLInputStream** stream, XMLStreamManager* streams) {
  return senseIs(*stream, '>') ? XMLSCAN_OK : requiredSeparator(stream, streams);
}

// White space is skipped on both sides because treatPEref stops at a space once it has expanded a
// reference. Without the second skip, callers would meet that space instead of the next token.
XMLScanResult DeclScanner::skipSeparators(XMLInputStream** stream, XMLStreamManager* streams) {
  (*stream)->SkipWhiteSpace();
  const XMLScanResult result = treatPEref(stream, streams, nullptr);
  (*stream)->SkipWhiteSpace();
  return result;
}

// The caller has already consumed the "&". A character reference is appended to value at once; a
// general entity reference is returned in name and flagged through general, so the caller decides
// what enters the value. Test the returned code for the XMLSCAN_OK bit, not for equality.
XMLScanResult DeclScanner::readLiteralReference(XMLInputStream* stream, XMLStreamManager* streams,
                                                EntityScanner* entities, XMLString* value, XMLString* name,
                                                bool* general) {
  *general = false;
  if (stream->AtEnd()) {
    report(33001, stream);
    return XMLSCAN_EOF;
  }
  EntityDeclaration* found = nullptr;
  const XMLScanResult result = entities->ScanAndResolve(&found, stream, streams, false, true);
  // The record handed over by ScanAndResolve is freed here on both paths; if none was set,
  // deleting the initial null does nothing.
  if ((result & XMLSCAN_OK) == 0) {
    delete found;
    return result;
  }
  if (found->CharacterRef()) {
    value->Append(found->GetValue());
  } else {
    name->Set(found->GetValue());
    *general = true;
  }
  delete found;
  return result;
}

// Consumes the character even when it does not match, unlike senseIs, so it suits callers that
// give up on false.
bool DeclScanner::expect(XMLInputStream* stream, char ch) {
  stream->SkipWhiteSpace();
  return stream->GetNextChar(&look_) == XMLSCAN_OK && IsChar(look_, ch);
}

// The opening quote is kept in quote_ and used as the terminator, so the other kind of quote may
// stand in the text: "it's" is read through to the second double quote. No interrupting characters
// are passed, so "%" and "&" are plain text in these literals.
XMLScanResult DeclScanner::readLiteral(XMLInputStream** stream, XMLString* text, XMLParseErrorState notQuoted) {
  XMLInputStream* s = *stream;
  if (s->SenseNextChar(&quote_) != XMLSCAN_OK || !isQuote(quote_)) {
    report(notQuoted, s);
    return XMLSCAN_FAIL;
  }
  s->SkipNextChar();
  text->Clear();
  const XMLScanResult result = s->GetNextPortion(text, &quote_, &emptySet_);
  if (result == XMLSCAN_OK) {
    return s->SkipNextChar();
  }
  // Separate codes tell an unclosed literal, a character that XML does not allow, and other
  // failures apart.
  report(result == XMLSCAN_EOF ? 33001 : result == XMLSCAN_NOT_XML_CHAR ? 33106 : 33032, s);
  return result == XMLSCAN_OK ? XMLSCAN_FAIL : result;
}

// Brings *stream to the next significant character, whichever entity it lies in. The loop goes
// round again after popping an exhausted entity, after opening a "%" reference, and after skipping
// leading space. Another character ends it with XMLSCAN_OK and stays unread. Since *stream may
// change, pointers copied from it before the call may be out of date.
XMLScanResult DeclScanner::treatPEref(XMLInputStream** stream, XMLStreamManager* streams, bool* whiteSpaceMissing) {
  bool first = true;
  for (;;) {
    XMLInputStream* s = *stream;
    const XMLScanResult result = s->SenseNextChar(&look_);
    if (result == XMLSCAN_EOF) {
      // The document's own end is fatal because a declaration is still open. The end of an entity
      // is not: the declaration may continue after the reference.
      if (streams->IsDocumentStream(s)) {
        report(33043, s);
        return XMLSCAN_FAIL;
      }
      *stream = streams->ReleaseInputStream();
      continue;
    }
    if (result != XMLSCAN_OK) {
      return result;
    }
    if (IsChar(look_, '%')) {
      // XML bars parameter-entity references inside declarations of the internal subset. Between
      // declarations they are allowed, and scanSubset handles those through XMLTOK_PERCENT.
      if (streams->LastInputStream()) {
        report(33101, s);
        return XMLSCAN_FAIL;
      }
      s->SkipNextChar();
      const XMLScanResult resolved = peResolver_->Resolve(s, streams, true);
      if ((resolved & XMLSCAN_OK) == 0) {
        return resolved;
      }
      *stream = streams->GetCurrentStream();
      first = false;
      continue;
    }
    // After an expansion first is false, so a space then ends the loop and is left to the caller.
    // whiteSpaceMissing may be null.
    if (first && IsChar(look_, ' ')) {
      if (s->SkipWhiteSpace() == XMLSCAN_OK && whiteSpaceMissing != nullptr) {
        *whiteSpaceMissing = false;
      }
      first = false;
      continue;
    }
    return XMLSCAN_OK;
  }
}

// Reads SYSTEM with one literal, or PUBLIC with a public and then a system literal. With
// publicOnlyAllowed, which notations use, the second literal may be absent and systemId stays
// empty. Check the result before using kind, because the SYSTEM path sets it even when its literal
// fails.
XMLScanResult DeclScanner::scanExternalID(XMLInputStream** stream, XMLString* systemId, XMLString* publicId,
                                          extDeclTypes* kind, XMLStreamManager* streams, bool publicOnlyAllowed) {
  XMLScanResult result = treatPEref(stream, streams, nullptr);
  if (result != XMLSCAN_OK) {
    return result;
  }
  // Callers pass members that are reused from one declaration to the next, so old text must go
  // before a public-only identifier can leave systemId untouched.
  systemId->Clear();
  publicId->Clear();
  // Taken after treatPEref, which may have replaced the stream.
  XMLInputStream* s = *stream;
  result = s->GetName(&keyword_);
  const bool system = result == XMLSCAN_OK && keyword_ == system_;
  const bool pub = result == XMLSCAN_OK && keyword_ == public_;
  if (!system && !pub) {
    report(result == XMLSCAN_OK || result == XMLSCAN_FAIL ? 33030 : 33032, s);
    return XMLSCAN_FAIL;
  }
  result = skipMandatoryWhiteSpace(stream, false);
  if (result != XMLSCAN_OK) {
    return result;
  }
  if (system) {
    result = readLiteral(stream, systemId, 33034);
    *kind = EXT_SYSTEM;
    return result;
  }
  result = readLiteral(stream, publicId, 33034);
  if (result != XMLSCAN_OK) {
    return result;
  }
  if (!publicId->IsValidPubidChar()) {
    report(33042, s);
    return XMLSCAN_FAIL;
  }
  // The space is remembered rather than demanded, since it is needed if a second literal follows
  // but not if a notation closes here.
  const bool space = s->SkipWhiteSpace() == XMLSCAN_OK;
  if (s->SenseNextChar(&look_) == XMLSCAN_OK && isQuote(look_)) {
    if (!space) {
      report(33033, s);
      return XMLSCAN_FAIL;
    }
    *kind = EXT_PUBLIC;
    return readLiteral(stream, systemId, 33034);
  }
  if (publicOnlyAllowed) {
    *kind = EXT_PUBLIC_ONLY;
    return XMLSCAN_OK;
  }
  // Where a system literal is required, PUBLIC "a" followed directly by ">" gives 33033 for the
  // missing space; with a space before the ">" it gives 33034 for the missing literal.
  report(space ? 33034 : 33033, s);
  return XMLSCAN_FAIL;
}

// ---- document type declaration ----

XMLScanResult DocTypeDeclScanner::Scan(XMLInputStream* stream, XMLStreamManager* streams) {
  XMLScanResult result = skipMandatoryWhiteSpace(&stream, false);
  if (result != XMLSCAN_OK) {
    return result;
  }
  if (stream->GetName(&name_) != XMLSCAN_OK) {
    report(33025, stream);
    return XMLSCAN_FAIL;
  }
  validator_->RegisterDocTypeDeclName(&name_);
  const bool space = stream->SkipWhiteSpace() == XMLSCAN_OK;
  bool externalId = false;
  if (space && !senseIs(stream, '[')) {
    extDeclTypes kind = EXT_NONE;
    result = scanExternalID(&stream, &systemId_, &publicId_, &kind, streams, false);
    if (result != XMLSCAN_OK) {
      return result;
    }
    externalId = true;
  }
  stream->SkipWhiteSpace();
  // Consumes either the "[" that hands over to scanSubset or the ">" of a declaration without a
  // subset. No ">" is read here after a subset, so scanSubset must return with the declaration
  // fully consumed.
  result = stream->GetNextChar(&lookAhead_);
  if (result == XMLSCAN_OK && IsChar(lookAhead_, '[')) {
    stream->SkipWhiteSpace();
    result = scanSubset(streams, externalId);
    if (result != XMLSCAN_OK) {
      return result;
    }
  } else if (!(result == XMLSCAN_OK && IsChar(lookAhead_, '>'))) {
    report(33024, stream);
    return XMLSCAN_FAIL;
  }
  if (externalId) {
    // The parser opens no files: the external subset cannot be read.
    return streams->ApplyInputStream(&systemId_, false, false) == XMLSCAN_STREAM_OPENED ? XMLSCAN_OK : XMLSCAN_FAIL;
  }
  // Entity values may mention entities declared later, so the names queued by scanEntityValue are
  // checked once the subset has ended. If a is declared as "&b;" and b follows, b is queued while
  // a is read and found here, giving code 0. The validator allocates the offending name and this
  // method frees it.
  XMLString* offending = nullptr;
  const XMLParseErrorState code = validator_->ValidateEntities(&offending);
  delete offending;
  if (code != 0) {
    report(code, streams->GetCurrentStream());
    return XMLSCAN_FAIL;
  }
  return XMLSCAN_OK;
}

// Dispatches the declarations of the subset and of parameter entities opened from it. The manager
// is asked for the current stream on each pass, because the previous scanner may have opened or
// released one while changing just its own copy of the pointer. XMLTOK_SUBSETEND is the one
// successful way out.
XMLScanResult DocTypeDeclScanner::scanSubset(XMLStreamManager* streams, bool externalId) {
  ScannerFactory* factory = streams->Factory();
  for (;;) {
    XMLInputStream* stream = streams->GetCurrentStream();
    const XMLToken token = stream->GetNextToken();
    switch (token) {
      case XMLTOK_ATTLIST:
      case XMLTOK_ELEMENT:
      case XMLTOK_ENTITY:
      case XMLTOK_NOTATION:
      case XMLTOK_PERCENT:
      case XMLTOK_PI:
      case XMLTOK_SPACE:
      case XMLTOK_COMMENT:
      case XMLTOK_CONDSECT: {
        // XML permits conditional sections in external entities but not directly in the document's
        // text.
        if (token == XMLTOK_CONDSECT && streams->IsDocumentStream(stream)) {
          report(33024, stream);
          return XMLSCAN_FAIL;
        }
        const XMLScanResult result = factory->Create(token)->Scan(stream, streams);
        // A bit test, because a successful result may carry other flags beside XMLSCAN_OK.
        if ((result & XMLSCAN_OK) != 0) {
          // The current stream is fetched again after the scan, so a parameter-entity reference
          // that has just opened its text also sets the flag.
          if (!streams->IsDocumentStream(streams->GetCurrentStream())) {
            externalDecls_ = 1;
          }
          continue;
        }
        // Running out of input inside an entity does not end the subset. The declaration scanners
        // are disabled instead, and the entity and attribute-list scanners then go on checking
        // syntax without storing.
        if (result == XMLSCAN_EOF && !streams->IsDocumentStream(streams->GetCurrentStream())) {
          factory->DisableDeclScanners();
          continue;
        }
        return XMLSCAN_FAIL;
      }
      case XMLTOK_CONDEND:
        if (stream->GetOpenCondSections() > 0) {
          stream->SetOpenCondSections(stream->GetOpenCondSections() - 1);
        }
        continue;
      case XMLTOK_EOF:
        if (!streams->IsDocumentStream(stream)) {
          // Sections still open when an entity ends move to the stream below: with 1 open here and
          // 0 below, the lower stream gets 1, and a later "]]>" there closes it. The count is read
          // before the release, after which stream should no longer be used.
          const unsigned open = stream->GetOpenCondSections();
          XMLInputStream* below = streams->ReleaseInputStream();
          below->SetOpenCondSections(below->GetOpenCondSections() + open);
          continue;
        }
        report(33024, stream);
        return XMLSCAN_FAIL;
      case XMLTOK_SUBSETEND:
        return XMLSCAN_OK;
      case XMLTOK_GT:
        report(externalId ? 33044 : 33009, stream);
        return XMLSCAN_FAIL;
      default:
        report(33024, stream);
        return XMLSCAN_FAIL;
    }
  }
}

// ---- entity declarations ----

EntityDeclScanner::EntityDeclScanner(XMLDocumentScanner* scanner, EntityDeclManager* store, EntityScanner* entities,
                                     Validator* validator)
    : DeclScanner(scanner, store),
      entitiesStore_(store),
      ndata_("NDATA", true),
      forbidden_("%&", true),
      entities_(entities),
      validator_(validator) {
  SetEntityScanner(entities);
}

// Builds the value in value_. The caller has already sensed the opening quote, which the first
// read consumes. Parameter entities are expanded by switching streams, character references are
// added as resolved text, and general references stay as written.
XMLScanResult EntityDeclScanner::scanEntityValue(XMLInputStream** stream, XMLStreamManager* streams) {
  XMLString quote;
  (*stream)->GetNextChar(&quote);
  // Marks where the literal began. The closing quote counts in this stream alone; a quote inside a
  // parameter entity's text is ordinary data, so emptySet_ replaces the terminator there.
  XMLInputStream* home = *stream;
  value_.Clear();
  for (;;) {
    XMLInputStream* current = *stream;
    XMLScanResult result = current->GetNextPortion(&value_, current == home ? &quote : &emptySet_, &forbidden_);
    if (result == XMLSCAN_OK) {
      return current->SkipNextChar();
    }
    if (result == XMLSCAN_EOF) {
      if (current == home) {
        report(33001, current);
        return XMLSCAN_EOF;
      }
      // The parameter entity's text ends: drop the space it carries at its end.
      value_.ChopLastByte();
      *stream = streams->ReleaseInputStream();
      continue;
    }
    if (result == XMLSCAN_NOT_XML_CHAR || current->SenseNextChar(&look_) != XMLSCAN_OK) {
      report(33106, current);
      return XMLSCAN_FAIL;
    }
    current->SkipNextChar();
    if (IsChar(look_, '%')) {
      if (current->GetName(&refName_) != XMLSCAN_OK) {
        report(33017, current);
        return XMLSCAN_FAIL;
      }
      if (current->GetNextChar(&look_) != XMLSCAN_OK || !IsChar(look_, ';')) {
        report(33016, current);
        return XMLSCAN_FAIL;
      }
      // An undeclared or external parameter entity adds nothing to the value, and scanning goes on
      // after the ";".
      EntityDeclaration* d = entitiesStore_->ResolveEntity(&refName_, true);
      if (d != nullptr && d->InternalEntity()) {
        // Stored parameter values carry a space at each end. The leading one is skipped just below
        // and the trailing one is chopped when the entity ends, so with x declared as "b", the
        // literal "a%x;c" yields "abc" without stray spaces.
        result = streams->ApplyInputStream(d->GetValue(), true, false);
        if (result != XMLSCAN_STREAM_OPENED) {
          return result;
        }
        *stream = streams->GetCurrentStream();
        (*stream)->SkipNextChar();
      }
      continue;
    }
    bool general = false;
    result = readLiteralReference(current, streams, entities_, &value_, &refName_, &general);
    if ((result & XMLSCAN_OK) == 0) {
      return result;
    }
    if (!general) {
      continue;
    }
    // XML leaves general entities unexpanded in entity values, so the reference is put back in its
    // written form.
    value_.Append("&");
    value_.Append(&refName_);
    value_.Append(";");
    EntityDeclaration* named = entitiesStore_->ResolveEntity(&refName_, false);
    if (named != nullptr && named->Unparsed()) {
      report(33108, current);
      return XMLSCAN_FAIL;
    }
    // A forward reference is legal here, so an undeclared name is not yet an error. It is queued
    // for ValidateEntities at the end of the subset; names met in an entity's stream are not
    // queued.
    if (named == nullptr && streams->IsDocumentStream(current)) {
      validator_->Push(&refName_);
    }
  }
}

// The syntax is checked through the closing ">" before the store is touched, so a malformed
// declaration adds no entity.
XMLScanResult EntityDeclScanner::Scan(XMLInputStream* stream, XMLStreamManager* streams) {
  XMLScanResult result = skipMandatoryWhiteSpace(&stream, true);
  if (result != XMLSCAN_OK) {
    return result;
  }
  if (senseIs(stream, '>')) {
    report(33043, stream);
    return XMLSCAN_FAIL;
  }
  bool parameter = false;
  // This "%" marks a parameter entity and needs white space after it. It must be handled before
  // requiredSeparator, whose treatPEref would read it as a reference.
  if (senseIs(stream, '%')) {
    stream->SkipNextChar();
    result = skipMandatoryWhiteSpace(&stream, false);
    if (result != XMLSCAN_OK) {
      return result;
    }
    parameter = true;
  }
  if (stream->GetName(&name_) != XMLSCAN_OK) {
    report(33027, stream);
    return XMLSCAN_FAIL;
  }
  result = requiredSeparator(&stream, streams);
  if (result != XMLSCAN_OK) {
    return result;
  }
  bool internal = false;
  // The member survives from the previous declaration and the NDATA branch may not run; a leftover
  // name would turn this entity into an unparsed one.
  notation_.Clear();
  if (stream->SenseNextChar(&look_) == XMLSCAN_OK && isQuote(look_)) {
    result = scanEntityValue(&stream, streams);
    if (result != XMLSCAN_OK) {
      return result;
    }
    internal = true;
  } else {
    extDeclTypes kind = EXT_NONE;
    result = scanExternalID(&stream, &systemId_, &publicId_, &kind, streams, false);
    if (result != XMLSCAN_OK) {
      return result;
    }
    if (!parameter) {
      // The missing space is reported only once NDATA has been found, because a literal directly
      // before ">" needs none. A "%" is let through so that skipSeparators can expand it.
      const bool space = stream->SkipWhiteSpace() == XMLSCAN_OK;
      if (stream->SenseNextChar(&look_) == XMLSCAN_OK && !IsChar(look_, '>') && !IsChar(look_, '%')) {
        if (stream->GetName(&word_) != XMLSCAN_OK || !(word_ == ndata_)) {
          report(33031, stream);
          return XMLSCAN_FAIL;
        }
        if (!space) {
          report(33033, stream);
          return XMLSCAN_FAIL;
        }
        result = skipMandatoryWhiteSpace(&stream, false);
        if (result != XMLSCAN_OK) {
          return result;
        }
        if (stream->GetName(&notation_) != XMLSCAN_OK) {
          report(33003, stream);
          return XMLSCAN_FAIL;
        }
        (void)validator_->NotationDeclared(&notation_);
      }
    }
  }
  // Predefined names may be redeclared, but only as internal entities with a permitted value.
  // Parameter entities have a name space of their own and are exempt.
  if (!parameter && entitiesStore_->IsBuiltInEntity(&name_)) {
    if (!internal) {
      report(33034, stream);
      return XMLSCAN_FAIL;
    }
    if (!entitiesStore_->validEntityDefinition(&name_, &value_)) {
      report(33111, stream);
      return XMLSCAN_FAIL;
    }
  }
  result = skipSeparators(&stream, streams);
  if (result != XMLSCAN_OK) {
    return result;
  }
  result = stream->GetNextChar(&look_);
  if (result == XMLSCAN_EOF) {
    report(33043, stream);
    return XMLSCAN_FAIL;
  }
  if (result != XMLSCAN_OK || !IsChar(look_, '>')) {
    report(33012, stream);
    return XMLSCAN_FAIL;
  }
  // In XML the first declaration of a name wins, so a repeat is accepted and dropped. That
  // includes lt and the other predefined names, which the store holds from construction.
  if (Disabled() || entitiesStore_->ResolveEntity(&name_, parameter) != nullptr) {
    return XMLSCAN_OK;
  }
  if (internal) {
    if (parameter) {
      // The padding keeps the text from merging with neighbouring tokens when it is used between
      // or inside declarations; scanEntityValue takes it off again.
      XMLString padded(" ", true);
      padded.Append(&value_);
      padded.Append(" ");
      entitiesStore_->AddInternalDeclaration(&name_, &padded, true);
    } else {
      entitiesStore_->AddInternalDeclaration(&name_, &value_, false);
    }
    return XMLSCAN_OK;
  }
  entitiesStore_->AddExternalDeclaration(&name_, &systemId_, &publicId_, &notation_, parameter);
  // A notation is what makes an entity unparsed; parsed external entities are stored without this
  // event.
  if (!notation_.IsEmpty()) {
    scanner_->unparsedEntityDecl(&name_, &publicId_, &systemId_, &notation_);
  }
  return XMLSCAN_OK;
}

// ---- attribute-list declarations ----

AttListDeclScanner::AttListDeclScanner(XMLDocumentScanner* scanner, AttListDeclManager* store,
                                       EntityScanner* entities, Validator* validator)
    : DeclScanner(scanner, store), attlists_(store), interrupts_("<&", true), entities_(entities), validator_(validator) {
  SetEntityScanner(entities);
}

// Follows the stream scheme of scanEntityValue, but interrupts at "<" and "&", because "%" has no
// special meaning in an attribute default.
XMLScanResult AttListDeclScanner::readDefault(XMLInputStream** stream, XMLStreamManager* streams, XMLString* value,
                                              bool* abandoned) {
  XMLString quote;
  XMLInputStream* home = *stream;
  if (home->SenseNextChar(&quote) != XMLSCAN_OK || !isQuote(quote)) {
    report(33045, home);
    return XMLSCAN_FAIL;
  }
  home->SkipNextChar();
  value->Clear();
  for (;;) {
    XMLInputStream* current = *stream;
    XMLScanResult result = current->GetNextPortion(value, current == home ? &quote : &emptySet_, &interrupts_);
    if (result == XMLSCAN_OK) {
      return current->SkipNextChar();
    }
    if (result == XMLSCAN_EOF) {
      if (current == home) {
        report(33001, current);
        return XMLSCAN_EOF;
      }
      *stream = streams->ReleaseInputStream();
      continue;
    }
    if (result == XMLSCAN_NOT_XML_CHAR || current->SenseNextChar(&look_) != XMLSCAN_OK) {
      report(33106, current);
      return XMLSCAN_FAIL;
    }
    if (IsChar(look_, '<')) {
      *abandoned = true;
      return XMLSCAN_OK;
    }
    current->SkipNextChar();
    bool general = false;
    result = readLiteralReference(current, streams, entities_, value, &word_, &general);
    if ((result & XMLSCAN_OK) == 0) {
      return result;
    }
    if (!general) {
      continue;
    }
    // Unlike in an entity value, the entity must already be declared at this point, so it is
    // checked at once instead of being queued.
    const XMLParseErrorState code = validator_->ValidateEntity(&word_);
    if (code != 0) {
      report(code, current);
      return XMLSCAN_FAIL;
    }
    // The checked reference is stored as written: a default of "x&b;y" stays unexpanded.
    value->Append("&");
    value->Append(&word_);
    value->Append(";");
  }
}

// One declaration can define several attributes. The outer loop builds one record per attribute
// and stores it before reading the next, so a later syntax error leaves the earlier records in
// place.
XMLScanResult AttListDeclScanner::Scan(XMLInputStream* stream, XMLStreamManager* streams) {
  struct Keyword {
    const char* text;
    int type;
    int category;
  };
  // The type numbers are stored in the record and compared elsewhere: 2 by
  // DeclaredIDAttrForElement and 9 further down. Renumbering here means changing those tests too.
  static const Keyword kTypes[] = {
      {"CDATA", 1, 1},   {"ID", 2, 2},      {"IDREF", 3, 2},    {"IDREFS", 4, 2},   {"ENTITY", 5, 2},
      {"ENTITIES", 6, 2}, {"NMTOKEN", 7, 2}, {"NMTOKENS", 8, 2}, {"NOTATION", 9, 3},
  };
  XMLScanResult result = openDeclaration(&stream, streams, &element_, 33002);
  if (result == XMLSCAN_OK) {
    result = separatorUnlessClosed(&stream, streams);
  }
  if (result != XMLSCAN_OK) {
    return result;
  }
  for (;;) {
    result = skipSeparators(&stream, streams);
    if (result != XMLSCAN_OK) {
      return result;
    }
    if (senseIs(stream, '>')) {
      return stream->SkipNextChar();
    }
    if (stream->GetName(&attribute_) != XMLSCAN_OK) {
      report(stream->AtEnd() ? 33012 : 33006, stream);
      return XMLSCAN_FAIL;
    }
    result = requiredSeparator(&stream, streams);
    if (result != XMLSCAN_OK) {
      return result;
    }
    // These values stand for an enumerated type, which has no keyword and starts directly with
    // "(".
    int type = 10;
    int category = 4;
    if (!senseIs(stream, '(')) {
      const Keyword* match = nullptr;
      if (stream->GetName(&word_) == XMLSCAN_OK) {
        for (const Keyword& k : kTypes) {
          if (word_ == k.text) {
            match = &k;
          }
        }
      }
      if (match == nullptr) {
        report(33007, stream);
        return XMLSCAN_FAIL;
      }
      type = match->type;
      category = match->category;
      result = skipMandatoryWhiteSpace(&stream, true);
      if (result != XMLSCAN_OK) {
        return result;
      }
    }
    type_ = type;
    // This method owns the record until AddAttlistDeclaration accepts it, so an exit or continue
    // before then must delete it.
    auto* declaration = new AttListDeclaration(&element_);
    declaration->SetAttributeName(&attribute_);
    declaration->SetType(type, category);
    // The stream is captured by reference, so the error is reported against the current stream
    // even after treatPEref has switched it.
    auto fail = [&](XMLParseErrorState code) {
      delete declaration;
      if (code != 0) {
        report(code, stream);
      }
      return XMLSCAN_FAIL;
    };
    if (type == 9 || type == 10) {
      if (!senseIs(stream, '(')) {
        return fail(33013);
      }
      stream->SkipNextChar();
      for (;;) {
        stream->SkipWhiteSpace();
        // Notation types list names, while enumerated values are name tokens, which may start with
        // a digit: "(1|2)" is accepted for type 10 but not for type 9.
        const XMLScanResult read = type == 9 ? stream->GetName(&word_) : stream->GetNmtoken(&word_);
        if (read != XMLSCAN_OK) {
          return fail(33205);
        }
        declaration->AddEnum(&word_);
        stream->SkipWhiteSpace();
        if (senseIs(stream, '|')) {
          stream->SkipNextChar();
          continue;
        }
        if (senseIs(stream, ',')) {
          return fail(33046);
        }
        if (senseIs(stream, ')')) {
          stream->SkipNextChar();
          break;
        }
        return fail(33014);
      }
      result = skipMandatoryWhiteSpace(&stream, true);
      if (result != XMLSCAN_OK) {
        delete declaration;
        return result;
      }
    }
    result = treatPEref(&stream, streams, nullptr);
    if (result != XMLSCAN_OK) {
      delete declaration;
      return result;
    }
    // 0 is a plain default, 1 REQUIRED, 2 IMPLIED and 3 FIXED. CompleteAttList relies on 0 and 3
    // being the kinds that carry a value.
    int kind = 0;
    if (senseIs(stream, '#')) {
      stream->SkipNextChar();
      if (stream->GetName(&word_) != XMLSCAN_OK) {
        return fail(33007);
      }
      if (word_ == "REQUIRED") {
        kind = 1;
      } else if (word_ == "IMPLIED") {
        kind = 2;
      } else if (word_ == "FIXED") {
        kind = 3;
        result = skipMandatoryWhiteSpace(&stream, true);
        if (result != XMLSCAN_OK) {
          delete declaration;
          return result;
        }
      } else {
        return fail(33007);
      }
    }
    declaration->SetDefaultType(kind);
    if (kind == 0 || kind == 3) {
      bool abandoned = false;
      result = readDefault(&stream, streams, &value_, &abandoned);
      if (result != XMLSCAN_OK) {
        delete declaration;
        return result;
      }
      if (abandoned) {
        delete declaration;
        return XMLSCAN_OK;
      }
      declaration->SetDefaultValue(&value_);
    }
    (void)validator_->ValidateAttrDecl(declaration, stream);
    // The list is still read to its end, so that its syntax is checked and the stream ends up past
    // it.
    if (Disabled()) {
      delete declaration;
      continue;
    }
    // Normalised before the store takes the record over. A duplicate is refused, stays owned here
    // and is freed.
    validator_->NormaliseAttValue(declaration);
    if (!attlists_->AddAttlistDeclaration(declaration)) {
      delete declaration;
    }
  }
}

// ---- notation declarations ----

XMLScanResult NotationDeclScanner::Scan(XMLInputStream* stream, XMLStreamManager* streams) {
  XMLScanResult result = openDeclaration(&stream, streams, &name_, 33043);
  if (result == XMLSCAN_OK) {
    result = separatorUnlessClosed(&stream, streams);
  }
  if (result != XMLSCAN_OK) {
    return result;
  }
  // A ">" before any identifier, with or without white space before it, is an empty declaration.
  if (senseIs(stream, '>')) {
    report(33043, stream);
    return XMLSCAN_FAIL;
  }
  extDeclTypes kind = EXT_NONE;
  // The last argument lets a public identifier stand alone, in which case notationDecl receives an
  // empty system identifier.
  result = scanExternalID(&stream, &systemId_, &publicId_, &kind, streams, true);
  if (result != XMLSCAN_OK) {
    return result;
  }
  result = skipSeparators(&stream, streams);
  if (result != XMLSCAN_OK) {
    return result;
  }
  // The ">" is sensed before the event is sent and consumed after it, so a declaration without its
  // ">" produces no event.
  if (!senseIs(stream, '>')) {
    report(33012, stream);
    return XMLSCAN_FAIL;
  }
  scanner_->notationDecl(&name_, &publicId_, &systemId_);
  return stream->SkipNextChar();
}

// ---- conditional sections ----

XMLScanResult CondSectionScanner::Scan(XMLInputStream* stream, XMLStreamManager* streams) {
  // The keyword may come from a parameter entity, a common way to switch sections on and off,
  // hence treatPEref between the two skips.
  stream->SkipWhiteSpace();
  XMLScanResult result = treatPEref(&stream, streams, nullptr);
  if (result != XMLSCAN_OK) {
    return result;
  }
  stream->SkipWhiteSpace();
  const bool named = stream->GetName(&word_) == XMLSCAN_OK;
  const bool include = named && word_ == "INCLUDE";
  if (!include && !(named && word_ == "IGNORE")) {
    report(33018, stream);
    return XMLSCAN_FAIL;
  }
  if (!expect(stream, '[')) {
    report(33008, stream);
    return XMLSCAN_FAIL;
  }
  if (include) {
    // The content of an included section is ordinary declarations, so it is left to scanSubset,
    // which lowers this count at XMLTOK_CONDEND. An ignored section is consumed below.
    stream->SetOpenCondSections(stream->GetOpenCondSections() + 1);
    return XMLSCAN_OK;
  }
  // Skip to the matching "]]>", counting nested sections.
  unsigned depth = 1;
  XMLString text;
  // For the text "a<![b]]>c]]>" the depth goes from 1 to 2 at the nested opening, back to 1 at the
  // first "]]>" and to 0 at the second, where the loop stops.
  while (depth > 0) {
    result = stream->GetNextChar(&text);
    // No entity is popped here, so the closing "]]>" must lie in the same stream as the "[".
    if (result != XMLSCAN_OK) {
      report(33021, stream);
      return XMLSCAN_FAIL;
    }
    if (IsChar(text, '<') && senseIs(stream, '!')) {
      stream->SkipNextChar();
      if (senseIs(stream, '[')) {
        stream->SkipNextChar();
        ++depth;
      }
    } else if (IsChar(text, ']') && senseIs(stream, ']')) {
      // In a run of "]" only the last two can open the closing "]]>".
      while (senseIs(stream, ']')) {
        stream->SkipNextChar();
      }
      if (senseIs(stream, '>')) {
        stream->SkipNextChar();
        --depth;
      }
    }
  }
  return XMLSCAN_OK;
}
