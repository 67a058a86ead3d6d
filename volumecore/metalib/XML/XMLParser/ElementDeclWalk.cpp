// Content walk of ElementDeclManager: each open element keeps its content model and the children
// read so far; a start tag is accepted when the children with it are still a prefix of a match of
// the model, an end tag when they are a whole match. Every element is matched against its own
// declaration, so a model that refers to itself needs no unfolding.
#include <vector>

#include "ElementDecl.h"

namespace {

// Match positions: 0..n children consumed; kPartial: all consumed with more of the model wanted.
class ContentMatcher {
 public:
  explicit ContentMatcher(const std::vector<const XMLString*>& names) : names_(names), partial_(names.size() + 1) {}

  // Positions reachable by matching node from each position of from.
  std::vector<bool> match(const ElementDeclNode* node, const std::vector<bool>& from) const {
    std::vector<bool> once = matchOnce(node, from);
    switch (node->Occurrence()) {
      case XMLOCCUR_OPTIONAL:
        return unite(once, from);
      case XMLOCCUR_ZERO_OR_MORE:
        return closure(node, unite(once, from));
      case XMLOCCUR_ONE_OR_MORE:
        return closure(node, once);
      default:
        return once;
    }
  }
  [[nodiscard]] std::vector<bool> start() const {
    std::vector<bool> s(partial_ + 1, false);
    s[0] = true;
    return s;
  }
  [[nodiscard]] size_t partial() const { return partial_; }

 private:
  static std::vector<bool> unite(std::vector<bool> a, const std::vector<bool>& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = a[i] || b[i];
    return a;
  }
  // Repeats node until no new position appears (positions are bounded, so this ends).
  std::vector<bool> closure(const ElementDeclNode* node, std::vector<bool> set) const {
    for (;;) {
      const std::vector<bool> more = unite(set, matchOnce(node, set));
      if (more == set) return set;
      set = more;
    }
  }
  std::vector<bool> matchOnce(const ElementDeclNode* node, const std::vector<bool>& from) const {
    std::vector<bool> out(partial_ + 1, false);
    if (from[partial_]) out[partial_] = true;
    const size_t n = names_.size();
    if (node->NodeType() == XMLNODE_LEAF) {
      for (size_t i = 0; i <= n; ++i) {
        if (!from[i]) continue;
        switch (node->Content()) {
          case XMLCONTENT_NONE:
            if (i == n) {
              out[partial_] = true;
            } else if (node->Name() != nullptr && *names_[i] == *node->Name()) {
              out[i + 1] = true;
            }
            break;
          case XMLCONTENT_ANY:
            for (size_t j = i; j <= n; ++j) out[j] = true;
            break;
          default:  // EMPTY and #PCDATA take no element
            out[i] = true;
            break;
        }
      }
      return out;
    }
    const auto* first = static_cast<const ElementDeclNode*>(node->FirstChild());
    if (first == nullptr) return unite(out, from);
    if (node->Content() == XMLCONTENT_CHOICE) {
      for (auto* c = first; c != nullptr; c = static_cast<const ElementDeclNode*>(c->NextSibling())) {
        out = unite(out, match(c, from));
      }
      return out;
    }
    std::vector<bool> at = from;
    for (auto* c = first; c != nullptr; c = static_cast<const ElementDeclNode*>(c->NextSibling())) at = match(c, at);
    return unite(out, at);
  }

  const std::vector<const XMLString*>& names_;
  size_t partial_;
};

bool contentIs(const ElementDeclNode* model, XMLContentType content) {
  const auto* leaf = model ? static_cast<const ElementDeclNode*>(model->FirstChild()) : nullptr;
  return leaf != nullptr && leaf->NodeType() == XMLNODE_LEAF && leaf->Content() == content;
}

bool mentions(const ElementDeclNode* node, const XMLString* name) {
  if (node == nullptr) return false;
  if (node->NodeType() == XMLNODE_LEAF) return node->Name() != nullptr && *node->Name() == *name;
  for (auto* c = static_cast<const ElementDeclNode*>(node->FirstChild()); c != nullptr;
       c = static_cast<const ElementDeclNode*>(c->NextSibling())) {
    if (mentions(c, name)) return true;
  }
  return false;
}

// Whether any element leaf of the model could follow the children read so far.
bool continues(const ElementDeclNode* model, const ElementDeclNode* node, std::vector<const XMLString*>& children) {
  if (node == nullptr) return false;
  if (node->NodeType() == XMLNODE_LEAF) {
    if (node->Content() == XMLCONTENT_ANY) return true;
    if (node->Content() != XMLCONTENT_NONE || node->Name() == nullptr) return false;
    children.push_back(node->Name());
    ContentMatcher m(children);
    const std::vector<bool> r = m.match(model, m.start());
    children.pop_back();
    return r[children.size() + 1] || r[m.partial()];
  }
  for (auto* c = static_cast<const ElementDeclNode*>(node->FirstChild()); c != nullptr;
       c = static_cast<const ElementDeclNode*>(c->NextSibling())) {
    if (continues(model, c, children)) return true;
  }
  return false;
}

}  // namespace

XMLParseErrorState ElementDeclManager::ValidateStartTag(const XMLString* name) {
  if (!declared()) return 33228;
  if (name == nullptr) return 33036;
  if (open_.empty()) {
    if (started_ || rootDecl_ == nullptr) return 33035;
    if (!(*name == *docTypeName_)) return 33036;
    started_ = true;
    open_.push_back({static_cast<ElementDeclNode*>(rootDecl_->FirstChild()), {}});
    return 0;
  }
  OpenElement& top = open_.back();
  ElementDeclNode* own = GetElementDecl(name);
  if (top.model == nullptr || contentIs(top.model, XMLCONTENT_ANY)) {
    top.children.push_back(name);
    open_.push_back({own, {}});
    return 0;
  }
  if (contentIs(top.model, XMLCONTENT_EMPTY)) return 33218;
  top.children.push_back(name);
  ContentMatcher m(top.children);
  const std::vector<bool> r = m.match(top.model, m.start());
  const bool viable = r[top.children.size()] || r[m.partial()];
  top.children.pop_back();
  if (!viable) {
    if (!continues(top.model, top.model, top.children)) return 33219;
    return mentions(top.model, name) ? 33215 : 33216;
  }
  if (own == nullptr) return 33216;
  top.children.push_back(name);
  open_.push_back({own, {}});
  return 0;
}

XMLParseErrorState ElementDeclManager::ValidateEndTag(const XMLString*) {
  if (open_.empty()) return 33035;
  OpenElement& top = open_.back();
  if (top.model != nullptr && !contentIs(top.model, XMLCONTENT_ANY)) {
    ContentMatcher m(top.children);
    if (!m.match(top.model, m.start())[top.children.size()]) return 33215;
  }
  open_.pop_back();
  return 0;
}

XMLParseErrorState ElementDeclManager::PcdataAcceptable() const {
  if (open_.empty()) return 33220;
  const ElementDeclNode* model = open_.back().model;
  if (model == nullptr || contentIs(model, XMLCONTENT_ANY)) return 0;
  // Mixed content: a group whose first member is #PCDATA.
  for (const ElementDeclNode* n = model; n != nullptr; n = static_cast<const ElementDeclNode*>(n->FirstChild())) {
    if (n->NodeType() == XMLNODE_LEAF) return n->Content() == XMLCONTENT_PCDATA ? 0 : 33220;
  }
  return 33220;
}
