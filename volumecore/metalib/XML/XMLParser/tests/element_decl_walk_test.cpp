// Content walk of the element-declaration store, on declarations built directly.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "../ElementDecl.h"
#include "WorkBufferTest.h"

namespace {

// Builds element declarations node by node and checks the codes the store returns as tags and text
// walk through them. leaf and group make a content model through node, declare hangs it under a
// named root, and run replays steps against it. store_ must be set before a node is made, because
// node registers each one there. The names passed to the store live in names_ until TearDown.
class ElementDeclWalkTest : public WorkBufferTest {
 protected:
  void TearDown() override {
    // The store goes before the names it was given, and both go before the base class releases the
    // work buffer their memory belongs to.
    delete store_;
    for (XMLString* s : names_) delete s;
    WorkBufferTest::TearDown();
  }
  ElementDeclNode* node(XMLNodeKind kind, XMLContentType content, XMLOccurrenceType occ, const char* name = nullptr) {
    auto* n = new ElementDeclNode();
    n->SetNodeType(kind);
    n->SetContent(content);
    n->SetOccurrence(occ);
    if (name) n->SetName(text(name));
    // The fixture does not delete nodes itself; after this call it leaves them to the store.
    store_->RegisterNode(n);
    return n;
  }
  ElementDeclNode* leaf(const char* name, XMLOccurrenceType occ = XMLOCCUR_ONCE) {
    return node(XMLNODE_LEAF, XMLCONTENT_NONE, occ, name);
  }
  ElementDeclNode* group(XMLContentType content, XMLOccurrenceType occ, std::initializer_list<ElementDeclNode*> kids) {
    ElementDeclNode* g = node(XMLNODE_GROUP, content, occ);
    for (ElementDeclNode* k : kids) g->AddChild(k);
    return g;
  }
  void declare(const char* name, ElementDeclNode* model) {
    ElementDeclNode* root = node(XMLNODE_GROUP, XMLCONTENT_NONE, XMLOCCUR_ONCE, name);
    root->AddChild(model);
    store_->AddElementDecl(root);
  }
  // The vector holds pointers, so a name handed out earlier stays where it is when the vector
  // grows.
  const XMLString* text(const char* s) {
    names_.push_back(new XMLString(s, true));
    return names_.back();
  }
  // "+x" start tag, "-x" end tag, "t" character data: the code of each step.
  std::vector<int> run(std::initializer_list<const char*> steps) {
    std::vector<int> codes;
    for (const char* step : steps) {
      if (step[0] == 't') codes.push_back(store_->PcdataAcceptable());
      // The name starts after the sign, so "+s" checks a start tag s.
      if (step[0] == '+') codes.push_back(store_->ValidateStartTag(text(step + 1)));
      if (step[0] == '-') codes.push_back(store_->ValidateEndTag(text(step + 1)));
    }
    return codes;
  }
  ElementDeclManager* store_ = nullptr;
  std::vector<XMLString*> names_;
};

TEST_F(ElementDeclWalkTest, Table) {
  struct Case {
    const char* name;
    std::vector<const char*> steps;
    int last;  // code of the last step; every step before it gives 0
  };
  // The codes follow from the model of r. After +r the member a is obligatory, so +b gives 33215;
  // after a, b and one s nothing is left for a second s, which gives 33219. The s elements can
  // nest because s allows itself as an optional child.
  const std::vector<Case> cases = {
      {"valid, ANY takes all", {"+r", "+a", "-a", "+b", "t", "-b", "+c", "+zz", "+b", "-b", "-zz", "-c", "-r"}, 0},
      {"obligatory member missing", {"+r", "+b"}, 33215},
      {"child of EMPTY", {"+r", "+a", "+b"}, 33218},
      {"model exhausted", {"+r", "+a", "-a", "+b", "-b", "+s", "-s", "+s"}, 33219},
      {"text in element content", {"+r", "t"}, 33220},
      {"end before an obligatory member", {"+r", "+a", "-a", "-r"}, 33215},
      {"undeclared element", {"+r", "+a", "-a", "+q"}, 33216},
      {"self-referring model ends", {"+r", "+a", "-a", "+b", "-b", "+s", "+s", "+s", "-s", "-s", "-s", "-r"}, 0},
      {"wrong root", {"+a"}, 33036},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store keeps the place of the walk between steps, so each case needs a new one.
    delete store_;
    store_ = new ElementDeclManager(text("r"));
    // r := (a, (b | c)+, s?); a := EMPTY; b := (#PCDATA); c := ANY; s := (s?)
    declare("r", group(XMLCONTENT_SEQUENCE, XMLOCCUR_ONCE,
                       {leaf("a"), group(XMLCONTENT_CHOICE, XMLOCCUR_ONE_OR_MORE, {leaf("b"), leaf("c")}),
                        leaf("s", XMLOCCUR_OPTIONAL)}));
    // EMPTY, #PCDATA and ANY are each set on a single unnamed leaf inside a group, not on the
    // group.
    declare("a", group(XMLCONTENT_NONE, XMLOCCUR_ONCE, {node(XMLNODE_LEAF, XMLCONTENT_EMPTY, XMLOCCUR_ONCE)}));
    declare("b", group(XMLCONTENT_NONE, XMLOCCUR_ONCE, {node(XMLNODE_LEAF, XMLCONTENT_PCDATA, XMLOCCUR_ONCE)}));
    declare("c", group(XMLCONTENT_NONE, XMLOCCUR_ONCE, {node(XMLNODE_LEAF, XMLCONTENT_ANY, XMLOCCUR_ONCE)}));
    declare("s", group(XMLCONTENT_SEQUENCE, XMLOCCUR_ONCE, {leaf("s", XMLOCCUR_OPTIONAL)}));
    // For "child of EMPTY" this becomes 0, 0, 33218, so an error that comes too early fails the
    // case as well.
    std::vector<int> expected(c.steps.size(), 0);
    expected.back() = c.last;
    std::vector<int> codes;
    for (const char* step : c.steps) {
      const std::vector<int> one = run({step});
      // front needs a code to be there, so each step must begin with t, + or -.
      codes.push_back(one.front());
    }
    EXPECT_EQ(codes, expected);
  }
}

TEST_F(ElementDeclWalkTest, NoDeclarations) {
  store_ = new ElementDeclManager(text("r"));
  // Even the expected root name is refused when the store holds no declarations.
  EXPECT_EQ(store_->ValidateStartTag(text("r")), 33228);
  EXPECT_EQ(store_->ValidateEndTag(text("r")), 33035);
}

}  // namespace
