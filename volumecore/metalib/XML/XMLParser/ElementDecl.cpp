// Element declarations: the syntax of content models, their trees and the store.
#include "ElementDecl.h"

#include <unordered_set>

namespace {

// Merges a new occurrence mark into the one a node already has, giving the single mark equal to
// applying both in turn. For a+ wrapped as (a+)?, old is one-or-more and the mark is '?', so the
// result is zero-or-more: the repeat survives and the empty case is added.
XMLOccurrenceType combine(XMLOccurrenceType old, char mark) {
  switch (mark) {
    case '?':
      return (old == XMLOCCUR_ZERO_OR_MORE || old == XMLOCCUR_ONE_OR_MORE) ? XMLOCCUR_ZERO_OR_MORE : XMLOCCUR_OPTIONAL;
    case '*':
      return XMLOCCUR_ZERO_OR_MORE;
    case '+':
      return (old == XMLOCCUR_OPTIONAL || old == XMLOCCUR_ZERO_OR_MORE) ? XMLOCCUR_ZERO_OR_MORE : XMLOCCUR_ONE_OR_MORE;
    default:
      return old;
  }
}

}  // namespace

// ---- trees ----

void TreeNode::AddChild(TreeNode* node) {
  if (node == nullptr) {
    return;
  }
  node->SetParent(this);
  // A link left over from an earlier list would drag foreign siblings into this one, so the node
  // is cut loose before it becomes the last child.
  node->nextSibling_ = nullptr;
  if (firstChild_ == nullptr) {
    firstChild_ = node;
  } else {
    TreeNode* last = firstChild_;
    // Appending at the tail keeps members in document order, which sequence matching depends on.
    while (last->nextSibling_ != nullptr) {
      last = last->nextSibling_;
    }
    last->nextSibling_ = node;
  }
  ++children_;
}

void TreeNode::ConnectChild(TreeNode* node) {
  if (node == nullptr) {
    return;
  }
  if (node->parent_ != nullptr && node->parent_->parent_ != nullptr) {
    node->parent_->firstChild_ = nullptr;
    node->parent_->children_ = 0;
  }
  AddChild(node);
}

bool TreeNode::RemoveFirstChild() {
  if (firstChild_ == nullptr) {
    return false;
  }
  firstChild_ = nullptr;
  children_ = 0;
  return true;
}

// Takes the node out of its parent and lets its first child fill the gap, so it suits a node with
// at most one child; Scan calls it on groups with exactly one. The parent's count drops only when
// there is no child to take the place.
bool TreeNode::Remove() {
  if (parent_ == nullptr) {
    return false;
  }
  TreeNode* replacement = firstChild_ != nullptr ? firstChild_ : nextSibling_;
  if (firstChild_ != nullptr) {
    firstChild_->nextSibling_ = nextSibling_;
    firstChild_->SetParent(parent_);
  } else if (parent_->children_ > 0) {
    --parent_->children_;
  }
  if (parent_->firstChild_ == this) {
    parent_->firstChild_ = replacement;
  } else {
    for (TreeNode* n = parent_->firstChild_; n != nullptr; n = n->nextSibling_) {
      if (n->nextSibling_ == this) {
        n->nextSibling_ = replacement;
        break;
      }
    }
  }
  // The caller must fetch the parent beforehand if it still needs it. The node itself is not
  // deleted, since it stays on its registry.
  parent_ = nullptr;
  return true;
}

bool TreeNode::in(const TreeNode* node) const {
  std::unordered_set<const TreeNode*> visited;
  for (const TreeNode* n = this; n != nullptr; n = n->parent_) {
    if (!visited.insert(n).second) {
      return false;
    }
    if (n == node) {
      return true;
    }
  }
  return false;
}

void ElementDeclNode::SetName(const XMLString* name) {
  if (name == nullptr) {
    return;
  }
  if (name_ == nullptr) {
    name_ = new XMLString(name);
  } else {
    name_->Set(name);
  }
}

// Looks at direct children only and skips unnamed ones such as groups. The name passed in must not
// be null.
bool ElementDeclNode::IsDuplicate(const XMLString* name) const {
  for (TreeNode* n = firstChild_; n != nullptr; n = n->NextSibling()) {
    const XMLString* childName = static_cast<ElementDeclNode*>(n)->Name();
    if (childName != nullptr && *childName == *name) {
      return true;
    }
  }
  return false;
}

// ---- store ----

ElementDeclManager::~ElementDeclManager() {
  // Deleting the first store deletes its whole chain but none of the trees. The nodes go through
  // the registry instead, where each is listed once, so their tree links need no particular order
  // of deletion.
  delete first_;
  while (registry_ != nullptr) {
    ElementDeclNode* next = registry_->RegistryNext();
    delete registry_;
    registry_ = next;
  }
  delete docTypeName_;
}

// Pushes the node on the front of the registry, which from then on owns it.
void ElementDeclManager::RegisterNode(ElementDeclNode* node) {
  node->SetRegistryNext(registry_);
  registry_ = node;
}

void ElementDeclManager::AddElementDecl(ElementDeclNode* root) {
  // The declaration of the document type's own element is held apart from the chain, and only a
  // named root gets here. That is why GetElementDecl can read the name of rootDecl_ without a null
  // check.
  if (root->Name() != nullptr && *root->Name() == *docTypeName_) {
    rootDecl_ = root;
    return;
  }
  auto* store = new DeclStore();
  store->DeclRoot(root);
  if (last_ == nullptr) {
    first_ = store;
  } else {
    last_->Next(store);
  }
  last_ = store;
}

ElementDeclNode* ElementDeclManager::GetElementDecl(const XMLString* name) const {
  if (name == nullptr) {
    return nullptr;
  }
  if (rootDecl_ != nullptr && *rootDecl_->Name() == *name) {
    // Returns the group below the named root, since the root only carries the element name.
    return static_cast<ElementDeclNode*>(rootDecl_->FirstChild());
  }
  for (DeclStore* s = first_; s != nullptr; s = s->Next()) {
    if (s->DeclRoot()->Name() != nullptr && *s->DeclRoot()->Name() == *name) {
      return static_cast<ElementDeclNode*>(s->DeclRoot()->FirstChild());
    }
  }
  return nullptr;
}

// Checks only that the document type's element was declared and makes that declaration current.
// The out pointer may be null.
XMLParseErrorState ElementDeclManager::ValidateElementDeclarations(ElementDeclNode** out) {
  if (rootDecl_ == nullptr) {
    return 33214;
  }
  current_ = rootDecl_;
  if (out != nullptr) {
    *out = rootDecl_;
  }
  return 0;
}

// ---- scanner ----

ElementDeclScanner::ElementDeclScanner(XMLDocumentScanner* scanner, ElementDeclManager* store)
    : DeclScanner(scanner, store), elements_(store) {}

ElementDeclScanner::~ElementDeclScanner() { clearElementStack(); }

ElementDeclNode* ElementDeclScanner::createDeclNode() {
  auto* node = new ElementDeclNode();
  // Every node gets an owner at birth, the store or this scanner's own list, so Scan can return at
  // any error without freeing a partial tree.
  if (elements_ != nullptr) {
    elements_->RegisterNode(node);
  } else {
    node->SetRegistryNext(registry_);
    registry_ = node;
  }
  return node;
}

void ElementDeclScanner::clearElementStack() {
  while (registry_ != nullptr) {
    ElementDeclNode* next = registry_->RegistryNext();
    delete registry_;
    registry_ = next;
  }
}

XMLScanResult ElementDeclScanner::Scan(XMLInputStream* stream, XMLStreamManager* streams) {
  // Runs on every return from Scan. Without a store the nodes end with the scan, so no pointer to
  // them may be kept; with one they live as long as the store.
  struct Clear {
    ElementDeclScanner* self;
    ~Clear() {
      if (self->elements_ == nullptr) {
        self->clearElementStack();
      }
    }
  } clear{this};
  XMLScanResult result = openDeclaration(&stream, streams, &name_, 33032);
  if (result != XMLSCAN_OK) {
    return result;
  }
  ElementDeclNode* root = createDeclNode();
  root->SetNodeType(XMLNODE_GROUP);
  root->SetName(&name_);
  result = requiredSeparator(&stream, streams);
  if (result != XMLSCAN_OK) {
    return result;
  }
  ElementDeclNode* current = nullptr;  // innermost open group
  bool mixed = false;
  // One means a member must come next, as after '(' or a separator; zero means a separator or ')'
  // must.
  expectMember_ = 0;
  if (senseIs(stream, '(')) {
    stream->SkipNextChar();
    current = createDeclNode();
    current->SetNodeType(XMLNODE_GROUP);
    root->AddChild(current);
    expectMember_ = 1;
  } else {
    if (stream->GetName(&word_) != XMLSCAN_OK || !(word_ == "EMPTY" || word_ == "ANY")) {
      report(33026, stream);
      return XMLSCAN_FAIL;
    }
    // EMPTY and ANY get the same shape as a parenthesised model, a group under the root with a
    // leaf inside, so the content walk finds them as the model's first child.
    ElementDeclNode* group = createDeclNode();
    group->SetNodeType(XMLNODE_GROUP);
    ElementDeclNode* leaf = createDeclNode();
    leaf->SetContent(word_ == "EMPTY" ? XMLCONTENT_EMPTY : XMLCONTENT_ANY);
    group->AddChild(leaf);
    root->AddChild(group);
  }
  // Reads at most one mark, and only directly after the member. The stream is captured by
  // reference, so the lambda reads from whichever stream is current at the call.
  auto readOccurrence = [&](ElementDeclNode* node) {
    if (stream->SenseNextChar(&look_) == XMLSCAN_OK && (IsChar(look_, '?') || IsChar(look_, '*') || IsChar(look_, '+'))) {
      node->SetOccurrence(combine(node->Occurrence(), static_cast<char>(look_.Data()[0])));
      stream->SkipNextChar();
    }
  };
  // Each pass handles one token, and the loop ends when the outermost group closes. EMPTY and ANY
  // never enter it.
  while (current != nullptr) {
    result = skipSeparators(&stream, streams);
    if (result != XMLSCAN_OK) {
      return result;
    }
    result = stream->SenseNextChar(&look_);
    if (result != XMLSCAN_OK) {
      report(result == XMLSCAN_EOF ? 33001 : 33040, stream);
      return XMLSCAN_FAIL;
    }
    if (IsChar(look_, '>')) {
      report(33032, stream);
      return XMLSCAN_FAIL;
    }
    if (IsChar(look_, '(')) {
      if (expectMember_ == 0 || mixed) {
        report(33040, stream);
        return XMLSCAN_FAIL;
      }
      stream->SkipNextChar();
      ElementDeclNode* group = createDeclNode();
      group->SetNodeType(XMLNODE_GROUP);
      current->AddChild(group);
      current = group;
      continue;
    }
    if (IsChar(look_, '#')) {
      // #PCDATA is accepted only as the very first member of the outermost group.
      if (current->Parent() != root || current->NoOfChildren() != 0) {
        report(33037, stream);
        return XMLSCAN_FAIL;
      }
      stream->SkipNextChar();
      if (stream->GetName(&word_) != XMLSCAN_OK || !(word_ == "PCDATA")) {
        report(33028, stream);
        return XMLSCAN_FAIL;
      }
      ElementDeclNode* leaf = createDeclNode();
      leaf->SetContent(XMLCONTENT_PCDATA);
      current->AddChild(leaf);
      mixed = true;
      expectMember_ = 0;
      continue;
    }
    if (IsChar(look_, ',') || IsChar(look_, '|')) {
      const XMLContentType separator = IsChar(look_, ',') ? XMLCONTENT_SEQUENCE : XMLCONTENT_CHOICE;
      if (mixed && separator == XMLCONTENT_SEQUENCE) {
        report(33038, stream);
        return XMLSCAN_FAIL;
      }
      // The first separator fixes the kind of its group: (a,b|c) fails at '|', while (a,(b|c))
      // passes because the inner group has its own kind.
      if (current->Content() != XMLCONTENT_NONE && current->Content() != separator) {
        report(33039, stream);
        return XMLSCAN_FAIL;
      }
      if (expectMember_ != 0) {
        report(33040, stream);
        return XMLSCAN_FAIL;
      }
      current->SetContent(separator);
      stream->SkipNextChar();
      expectMember_ = 1;
      continue;
    }
    if (IsChar(look_, ')')) {
      // Tested before the pending member so that () and (a,) report different errors.
      if (current->NoOfChildren() == 0) {
        report(33047, stream);
        return XMLSCAN_FAIL;
      }
      if (expectMember_ != 0) {
        report(33032, stream);
        return XMLSCAN_FAIL;
      }
      stream->SkipNextChar();
      // (#PCDATA) may stand alone, but (#PCDATA|a) must be followed by '*'. The star is only
      // looked at here; readOccurrence consumes it.
      if (mixed && current->Parent() == root && current->NoOfChildren() > 1) {
        if (!senseIs(stream, '*')) {
          report(33041, stream);
          return XMLSCAN_FAIL;
        }
      }
      readOccurrence(current);
      // Read before Remove, which clears the group's parent link.
      auto* parent = static_cast<ElementDeclNode*>(current->Parent());
      if (current->NoOfChildren() == 1 && current->Content() == XMLCONTENT_NONE) {
        auto* child = static_cast<ElementDeclNode*>(current->FirstChild());
        // A lone leaf in the outermost group keeps its group, so the model under the root is
        // always a group. For ((a?)+,b) the inner group goes and a takes its place, with optional
        // and '+' combining to zero-or-more.
        if (parent != root || child->NodeType() == XMLNODE_GROUP) {
          // A single member in parentheses stands for the member; the marks combine.
          const XMLOccurrenceType outer = current->Occurrence();
          current->Remove();
          if (outer != XMLOCCUR_ONCE) {
            // The string follows the enum order from optional (1) to one-or-more (3), hence the
            // minus one; the test above keeps once (0) out of the index.
            child->SetOccurrence(combine(child->Occurrence(), "?*+"[outer - 1]));
          }
        } else {
          current->SetContent(XMLCONTENT_SEQUENCE);
        }
      }
      current = parent == root ? nullptr : parent;
      expectMember_ = 0;
      continue;
    }
    if (expectMember_ == 0) {
      report(33040, stream);
      return XMLSCAN_FAIL;
    }
    if (stream->GetName(&word_) != XMLSCAN_OK) {
      report(33027, stream);
      return XMLSCAN_FAIL;
    }
    ElementDeclNode* leaf = createDeclNode();
    leaf->SetName(&word_);
    current->AddChild(leaf);
    // Names in mixed content take no mark of their own. In (#PCDATA|a?) the '?' stays in the
    // stream and the next pass rejects it, as no member is expected there.
    if (!mixed) {
      readOccurrence(leaf);
    }
    expectMember_ = 0;
  }
  result = skipSeparators(&stream, streams);
  if (result != XMLSCAN_OK) {
    return result;
  }
  result = stream->GetNextChar(&look_);
  if (result != XMLSCAN_OK || !IsChar(look_, '>')) {
    report(result == XMLSCAN_EOF ? 33001 : 33040, stream);
    return XMLSCAN_FAIL;
  }
  // The tree is handed over only after the closing '>', so a declaration that fails partway never
  // reaches the store's lookups.
  if (elements_ != nullptr && !Disabled()) {
    elements_->AddElementDecl(root);
  }
  return XMLSCAN_OK;
}
