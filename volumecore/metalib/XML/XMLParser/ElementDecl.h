// Element declarations: content-model trees and the store that would keep them. No store is ever
// attached to the scanner, so element content is never validated; the declarations are read for
// their syntax and their trees are discarded.
#pragma once

#include <metaxml/XMLString.h>

#include <vector>

#include "XMLScanners.h"

enum XMLNodeKind : int32_t { XMLNODE_LEAF = 0, XMLNODE_GROUP = 1 };
enum XMLContentType : int32_t {
  XMLCONTENT_NONE = 0,
  XMLCONTENT_EMPTY = 1,
  XMLCONTENT_ANY = 2,
  XMLCONTENT_PCDATA = 3,
  XMLCONTENT_CHOICE = 4,
  XMLCONTENT_SEQUENCE = 5,
};
enum XMLOccurrenceType : int32_t {
  XMLOCCUR_ONCE = 0,
  XMLOCCUR_OPTIONAL = 1,
  XMLOCCUR_ZERO_OR_MORE = 2,
  XMLOCCUR_ONE_OR_MORE = 3,
};

class TreeNode : public XMLMMObject {
public:
  ~TreeNode() override = default;
  [[nodiscard]] TreeNode* FirstChild() const { return firstChild_; }
  [[nodiscard]] TreeNode* Parent() const { return parent_; }
  [[nodiscard]] TreeNode* NextSibling() const { return nextSibling_; }
  [[nodiscard]] TreeNode* PrevParent() const { return prevParent_; }
  [[nodiscard]] unsigned NoOfChildren() const { return children_; }
  void SetParent(TreeNode* node) {
    prevParent_ = parent_;
    parent_ = node;
  }
  void SetNextSibling(TreeNode* node) { nextSibling_ = node; }
  void AddChild(TreeNode* node);
  void ConnectChild(TreeNode* node);
  bool RemoveFirstChild();
  bool Remove();
  // True when node is this node or one of its ancestors; a cycle ends the walk.
  bool in(const TreeNode* node) const;

protected:
  int32_t recursion_ = 0;
  uint32_t children_ = 0;
  TreeNode* firstChild_ = nullptr;
  TreeNode* parent_ = nullptr;
  TreeNode* prevParent_ = nullptr;
  TreeNode* nextSibling_ = nullptr;
};

class ElementDeclNode : public TreeNode {
public:
  ~ElementDeclNode() override { delete name_; }
  [[nodiscard]] XMLString* Name() const { return name_; }
  void SetName(const XMLString* name);
  [[nodiscard]] XMLOccurrenceType Occurrence() const { return occurrence_; }
  void SetOccurrence(XMLOccurrenceType occurrence) { occurrence_ = occurrence; }
  [[nodiscard]] XMLContentType Content() const { return content_; }
  void SetContent(XMLContentType content) { content_ = content; }
  [[nodiscard]] XMLNodeKind NodeType() const { return kind_; }
  void SetNodeType(XMLNodeKind kind) { kind_ = kind; }
  [[nodiscard]] bool Obsolete() const { return content_ == XMLCONTENT_NONE && children_ == 1 && kind_ == XMLNODE_GROUP; }
  [[nodiscard]] bool MultipleOccurrence() const {
    return occurrence_ == XMLOCCUR_ZERO_OR_MORE || occurrence_ == XMLOCCUR_ONE_OR_MORE;
  }
  [[nodiscard]] bool IsDuplicate(const XMLString* name) const;
  [[nodiscard]] ElementDeclNode* RegistryNext() const { return registryNext_; }
  void SetRegistryNext(ElementDeclNode* next) { registryNext_ = next; }

private:
  ElementDeclNode* registryNext_ = nullptr;
  XMLString* name_ = nullptr;
  XMLOccurrenceType occurrence_ = XMLOCCUR_ONCE;
  XMLContentType content_ = XMLCONTENT_NONE;
  XMLNodeKind kind_ = XMLNODE_LEAF;
};

class DeclStore : public XMLMMObject {
public:
  // Deletes the chain behind it too, one store after the other.
  ~DeclStore() override {
    DeclStore* next = next_;
    while (next != nullptr) {
      DeclStore* after = next->next_;
      next->next_ = nullptr;
      delete next;
      next = after;
    }
  }
  [[nodiscard]] ElementDeclNode* DeclRoot() const { return root_; }
  void DeclRoot(ElementDeclNode* root) { root_ = root; }
  [[nodiscard]] DeclStore* Next() const { return next_; }
  void Next(DeclStore* next) { next_ = next; }
  [[nodiscard]] bool Used() const { return used_ != 0; }
  void Used(bool used) { used_ = used ? 1 : 0; }

private:
  DeclStore* next_ = nullptr;
  ElementDeclNode* root_ = nullptr;
  unsigned char used_ = 0;
};

// Keeps the content models of the declared elements (all nodes are deleted with it).
class ElementDeclManager : public DeclManager {
public:
  explicit ElementDeclManager(const XMLString* docTypeName) : docTypeName_(new XMLString(docTypeName)) {}
  ~ElementDeclManager() override;
  void AddElementDecl(ElementDeclNode* root);
  // The content model of the named declaration, or null.
  ElementDeclNode* GetElementDecl(const XMLString* name) const;
  [[nodiscard]] ElementDeclNode* Root() const { return rootDecl_; }
  void RegisterNode(ElementDeclNode* node);
  XMLParseErrorState ValidateElementDeclarations(ElementDeclNode** out);
  // Content walk: whether an element may start (or end) at the current position of the open
  // elements' content models; 0, or the parser's error code.
  XMLParseErrorState ValidateStartTag(const XMLString* name);
  XMLParseErrorState ValidateEndTag(const XMLString* name);
  [[nodiscard]] XMLParseErrorState PcdataAcceptable() const;

private:
  // An open element: its content model (null: any content) and the children read so far.
  struct OpenElement {
    ElementDeclNode* model;
    std::vector<const XMLString*> children;
  };
  [[nodiscard]] bool declared() const { return rootDecl_ != nullptr || first_ != nullptr; }
  std::vector<OpenElement> open_;
  bool started_ = false;

  XMLString* docTypeName_;
  ElementDeclNode* rootDecl_ = nullptr;
  DeclStore* first_ = nullptr;
  DeclStore* last_ = nullptr;
  ElementDeclNode* current_ = nullptr;
  ElementDeclNode* registry_ = nullptr;
};
