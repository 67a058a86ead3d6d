// Planning metadata: reader findings, limits, writer and round trip.
#include <string>
#include <vector>

#include "disc/pm.h"
#include "disc_fixture.h"
#include "metalib_testing/EscapingText.h"

namespace {

// Checks the planning metadata reader and writer on XML assembled in memory. The string builders
// nest into one another: material and props give fragments, and pmDoc wraps them in a root
// element. The fixture's parse hands the text to pmParsePlanMeta, and the tests then compare the
// return code, the error number and the lists in the model. Round trips go through pmSrlzPlanMeta
// twice, first with a null buffer to learn the length and then with a real one, and parse the
// result again. A model that comes back is released with pmFreePlanMeta.
const std::string kPmNs = "http://xmlns.merid.com/pro/metadata/planningmetadata";
const std::string kUmid64(64, 'A');

// The extra text lands straight after the closing quote of version, so it has to begin with a
// space, as " foo=\"1\"" does. The newline after the closing root tag matters too: the truncation
// test counts on it being the one byte that can go without breaking the document.
std::string pmDoc(const std::string &body, const std::string &version = "1.00", const std::string &extra = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PlanningMetadata xmlns=\"" + kPmNs +
         "\" assignId=\"A1\" lastUpdate=\"2024-01-02T03:04:05Z\" version=\"" + version + "\"" + extra + ">\n" + body +
         "</PlanningMetadata>\n";
}

// Children come first and attributes second, so a call that sets just an attribute passes "" for
// the children. As in pmDoc, attrs needs its own leading space. Repeated calls give the same
// propertyId, and the table below still expects four such elements to be kept.
std::string props(const std::string &children = "", const std::string &attrs = "") {
  return "<Properties propertyId=\"assignment\" update=\"2024-01-02T03:04:05+09:00\" modifiedBy=\"me\"" + attrs + ">" +
         children + "</Properties>";
}

std::string material(const std::string &type = "clip", const std::string &children = "") {
  return "<Material umidRef=\"" + kUmid64 + "\" type=\"" + type + "\">" + children + "</Material>";
}

// Takes handle_ from the base fixture, so the parses of one test run through the same handle.
class PmTest : public disctest::DiscArenaTest {
 protected:
  // The error record is filled with 0x5A bytes before the parse. An expected err_no of 0 therefore
  // proves that the reader wrote the field, since an untouched one would read 0x5A5A5A5A.
  int32_t parse(const std::string &doc, _PmPlanMeta **out) {
    std::memset(&err_, 0x5A, sizeof err_);
    return pmParsePlanMeta(doc.data(), static_cast<int>(doc.size()), out, handle_, &err_);
  }
  // Overwritten by the next parse, so a test has to check it before parsing again.
  _PmErrInfo err_{};
};

struct PmCase {
  const char *name;
  std::string doc;
  int32_t result;
  uint32_t err_no;
  int properties;  // -1: no model
};

// Rows differ in whether a model survives. A missing update drops that Properties and gives a
// warning with an empty list, while a missing lastUpdate on the root fails the whole parse. A
// fifth Properties is turned away with 246 and four stay, but if it holds a Title the outcome
// becomes a warning with 2. Version "1.0" has three characters and fails, whereas "1.10" is
// accepted as newer and its unknown attribute ends in 245.
TEST_F(PmTest, ReaderTable) {
  const std::vector<PmCase> cases = {
      {"minimal", pmDoc(""), 0, 0, 0},
      {"four properties", pmDoc(props() + props() + props() + props()), 0, 0, 4},
      {"fifth properties", pmDoc(props() + props() + props() + props() + props()), META_EQUIP_LMT, 246, 4},
      {"fifth with a title", pmDoc(props() + props() + props() + props() + props("<Title/>")), META_WARNING, 2, 4},
      {"unknown class", pmDoc(props("", " class=\"x\"")), META_WARNING, 33, 1},
      {"properties without update",
       pmDoc("<Properties propertyId=\"p\" modifiedBy=\"m\"><Title>t</Title><Meta name=\"n\" content=\"c\"/>"
             "</Properties>"),
       META_WARNING, 4, 0},
      {"invalid material type", pmDoc("<MaterialGroup>" + material("tape") + "</MaterialGroup>"), META_FAIL, 33, -1},
      {"wrong root", "<Planning xmlns=\"" + kPmNs + "\"/>", META_FAIL, 3, -1},
      {"no namespace", "<PlanningMetadata assignId=\"a\"/>", META_FAIL, 17, -1},
      {"no lastUpdate", "<PlanningMetadata xmlns=\"" + kPmNs + "\" assignId=\"a\" version=\"1.00\"/>", META_FAIL, 4,
       -1},
      {"version of 3", pmDoc("", "1.0"), META_FAIL, 33, -1},
      {"newer with unknown attribute", pmDoc("", "1.10", " foo=\"1\""), META_UPPER_VER, 245, 0},
      {"long xml:lang", pmDoc(props("<Title xml:lang=\"" + std::string(18, 'l') + "\"/>")), META_EQUIP_LMT, 246, 1},
      {"text outside", pmDoc(props("x")), META_WARNING, 8, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as null so that a row without a model can check that no pointer came back.
    _PmPlanMeta *m = nullptr;
    EXPECT_EQ(parse(c.doc, &m), c.result);
    EXPECT_EQ(err_.err_no, c.err_no);
    // There is nothing to count or free when no model is expected, so the row ends here.
    if (c.properties < 0) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    // An ASSERT, because the next line dereferences m.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(metaLLGetSize(&m->propertiesList), c.properties);
    pmFreePlanMeta(m);
  }
}

// A Description of 2,049 characters is one past the longest text kept. It loses its text and
// yields error 34, but the element itself stays in the list.
TEST_F(PmTest, DescriptionsAndTitles) {
  _PmPlanMeta *m = nullptr;
  ASSERT_EQ(parse(pmDoc(props("<Title usAscii=\"u\">a&amp;b</Title><Description>" + std::string(2049, 'd') +
                              "</Description><Description type=\"t\">kept</Description>"
                              "<Description>ab<b/>cd</Description>")),
                  &m),
            META_WARNING);
  EXPECT_EQ(err_.err_no, 34u);
  // The list hands out untyped pointers, so the cast has to name the type that this list holds.
  auto *p = static_cast<_PmProperties *>(metaLLGet(&m->propertiesList, 0));
  ASSERT_NE(p->title, nullptr);
  EXPECT_STREQ(p->title->text, "a&b");
  // Three entries, not two: the over-long Description keeps its place with a null text, which is
  // why "kept" is found at index 1.
  ASSERT_EQ(metaLLGetSize(&p->descList), 3);
  EXPECT_EQ(static_cast<_PmDesc *>(metaLLGet(&p->descList, 0))->text, nullptr);
  EXPECT_STREQ(static_cast<_PmDesc *>(metaLLGet(&p->descList, 1))->text, "kept");
  // A stray element inside a description does not cut its text.
  EXPECT_STREQ(static_cast<_PmDesc *>(metaLLGet(&p->descList, 2))->text, "abcd");
  pmFreePlanMeta(m);
}

// The longest texts the reader keeps, of characters that all escape, are written whole: a
// Description of 2,048 escapes to 12,285 characters, past the 12,282 of the escape area.
TEST_F(PmTest, LongestEscapedTextsAreWrittenWhole) {
  using metalib_testing::asEntities;
  // The plain strings are kept for the final comparison. The document gets them through
  // asEntities, because the raw characters would not be valid as XML text.
  const std::string title = metalib_testing::escapingText(128);
  const std::string description = metalib_testing::escapingText(2048);
  _PmPlanMeta *m = nullptr;
  ASSERT_EQ(parse(pmDoc(props("<Title>" + asEntities(title) + "</Title><Description>" + asEntities(description) +
                              "</Description>")),
                  &m),
            0)
      << err_.err_no;
  // A null buffer with size 0 asks for the length alone. That length leaves out the terminator,
  // hence the extra byte in the string and in the size passed next.
  int length = 0;
  ASSERT_EQ(pmSrlzPlanMeta(nullptr, 0, m, &length, 2), 0);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int n = 0;
  ASSERT_EQ(pmSrlzPlanMeta(text.data(), length + 1, m, &n, 2), 0);
  EXPECT_EQ(n, length);
  text.resize(static_cast<size_t>(n));
  _PmPlanMeta *back = nullptr;
  // The first model is still alive here, so two models from the same handle exist side by side
  // until both are freed below.
  ASSERT_EQ(parse(text, &back), 0) << err_.err_no;
  auto *p = static_cast<_PmProperties *>(metaLLGet(&back->propertiesList, 0));
  ASSERT_NE(p->title, nullptr);
  EXPECT_EQ(std::string(p->title->text), title);
  ASSERT_EQ(metaLLGetSize(&p->descList), 1);
  EXPECT_EQ(std::string(static_cast<_PmDesc *>(metaLLGet(&p->descList, 0))->text), description);
  pmFreePlanMeta(back);
  pmFreePlanMeta(m);
}

// Values that need escaping are placed in attributes and in text, so that a loss in either
// direction shows after the second parse.
TEST_F(PmTest, WriterRoundTrip) {
  const std::string doc =
      pmDoc(props("<Title usAscii=\"A &amp; B\" xml:lang=\"en\">T</Title><Meta name=\"n\" content=\"\"/>"
                  "<Description type=\"d\">x &lt; y</Description>",
                  " class=\"modified\"") +
                "<Reference><RelatedTo uri=\"http://a/?b&amp;c\" umidRef=\"" + kUmid64 +
                "\"/></Reference><MaterialGroup>" + material("edit", "<Meta name=\"m\" content=\"\"/>") +
                "</MaterialGroup>",
            "1.00", " mediaIdRef=\"M&lt;1\" creationDate=\"2024-01-01T00:00:00Z\" load=\"false\"");
  _PmPlanMeta *m = nullptr;
  ASSERT_EQ(parse(doc, &m), 0) << err_.err_no << " line " << err_.line;
  // The document says load="false" and the model holds 1. The writer then leaves the attribute
  // out, which the search for "load" below confirms.
  EXPECT_EQ(m->load, 1);
  int length = -1;
  ASSERT_EQ(pmSrlzPlanMeta(nullptr, 0, m, &length, 2), 0);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int n = 0;
  // A buffer of exactly length bytes has no room for the terminator and is refused; one byte more
  // is enough.
  EXPECT_EQ(pmSrlzPlanMeta(text.data(), length, m, &n, 2), META_OUTOFMEMORY);
  ASSERT_EQ(pmSrlzPlanMeta(text.data(), length + 1, m, &n, 2), 0);
  text.resize(static_cast<size_t>(n));
  EXPECT_EQ(text.find("load"), std::string::npos);
  EXPECT_NE(text.find("mediaIdRef=\"M&lt;1\""), std::string::npos) << text;
  // Three tabs match the depth of Meta below the root, MaterialGroup and Material. The empty
  // content attribute has to be written, not skipped.
  EXPECT_NE(text.find("\t\t\t<Meta name=\"m\" content=\"\"/>\n"), std::string::npos) << text;
  _PmPlanMeta *back = nullptr;
  ASSERT_EQ(parse(text, &back), 0) << text << err_.err_no;
  ASSERT_EQ(metaLLGetSize(&back->materialList), 1);
  auto *mat = static_cast<_PmMaterial *>(metaLLGet(&back->materialList, 0));
  // "edit" is stored as 2, and in the same way the class "modified" checked below is stored as 2.
  EXPECT_EQ(mat->type, 2);
  EXPECT_EQ(metaLLGetSize(&mat->metaList), 1);
  auto *p = static_cast<_PmProperties *>(metaLLGet(&back->propertiesList, 0));
  EXPECT_EQ(p->classType, 2);
  EXPECT_STREQ(p->title->usAscii, "A & B");
  EXPECT_STREQ(static_cast<_PmDesc *>(metaLLGet(&p->descList, 0))->text, "x < y");
  EXPECT_STREQ(static_cast<_PmRelatedTo *>(metaLLGet(&back->relatedToList, 0))->uri, "http://a/?b&c");
  // Without the material group.
  ASSERT_EQ(pmSrlzPlanMeta(nullptr, 0, m, &length, 1), 0);
  // The buffer is sized again because the output without the materials has its own length.
  text.assign(static_cast<size_t>(length) + 1, '\0');
  ASSERT_EQ(pmSrlzPlanMeta(text.data(), length + 1, m, &n, 1), 0);
  // This time text is not cut to n, so going through c_str() stops the search at the terminator.
  EXPECT_EQ(std::string(text.c_str()).find("MaterialGroup"), std::string::npos);
  pmFreePlanMeta(back);
  pmFreePlanMeta(m);
}

// Covers two kinds of bad input: far more materials than the model holds, and a document cut off
// at successive lengths.
TEST_F(PmTest, Hostile) {
  std::string materials;
  for (int i = 0; i < 10000; ++i) materials += material("clip", "<Meta name=\"a\" content=\"b\"/>");
  _PmPlanMeta *m = nullptr;
  // The 400th material records 246; its Meta child, turned away, is a vocabulary name: 2 over 246.
  EXPECT_EQ(parse(pmDoc("<MaterialGroup>" + materials + "</MaterialGroup>"), &m), META_WARNING);
  EXPECT_EQ(err_.err_no, 2u);
  ASSERT_NE(m, nullptr);
  // The surplus is dropped and the model stays usable, filled exactly to its limit.
  EXPECT_EQ(metaLLGetSize(&m->materialList), PM_MAXNUM_MATERIAL);
  pmFreePlanMeta(m);
  const std::string doc = pmDoc(props("<Title>t</Title><Meta name=\"n\" content=\"c\"/><Description>d</Description>") +
                                "<Reference><RelatedTo uri=\"u\"/></Reference><MaterialGroup>" + material() +
                                "</MaterialGroup>");
  disctest::everyTruncation(doc, [&](const char *text, int n) {
    _PmPlanMeta *t = nullptr;
    const int32_t r = pmParsePlanMeta(text, n, &t, handle_, &err_);
    // True when just the final newline is missing. The root element is already closed at that
    // point, so the parse succeeds; a shorter prefix leaves the root open and has to fail.
    const bool whole = static_cast<size_t>(n) + 1 == doc.size();
    EXPECT_EQ(r, whole ? META_OK : META_FAIL) << n;
    // Releases a model whatever the result was, so that the many parses do not pile up memory.
    if (t) pmFreePlanMeta(t);
  });
}

}  // namespace
