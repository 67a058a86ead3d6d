// System profile writer: layout, factor and audio texts, references, buffer sizes.
#include <string>
#include <vector>

#include "disc/spf.h"
#include "metalib/meta_textutil.h"
#include "disc_fixture.h"

namespace {

// Builds system profiles by hand from local structs and checks the XML text that
// spfSrlzSystemProfile makes of them. The fixture's write asks for the length, tries a buffer one
// byte too small and then one that fits, so a test that uses it covers the size rules as well. The
// last test installs spfTakeLog as the library's error log function, which gathers lines in the
// shared spfLog; the test clears that vector before each case and removes the function at the end.
struct SpfLogLine {
  std::string message;
  unsigned long kind;
  unsigned long number;
};
std::vector<SpfLogLine> spfLog;

// Keeps the message and the two numbers that the tests compare and ignores the other arguments.
int spfTakeLog(const char *message, unsigned long kind, unsigned long number, unsigned long, const char *, int) {
  spfLog.push_back({message, kind, number});
  return 0;
}

class SpfTest : public disctest::DiscArenaTest {
 protected:
  // Returns the text without its terminator, so callers can compare it with a plain literal.
  std::string write(_SpfSystemProfile *p) {
    int length = -1;
    EXPECT_EQ(spfSrlzSystemProfile(nullptr, 0, p, &length), 0);
    // Filled with 'x' so that a '\0' found at index length must have come from the writer.
    std::string text(static_cast<size_t>(length) + 1, 'x');
    int written = -1;
    // The length excludes the terminator, so a buffer of exactly that size has to be refused.
    EXPECT_EQ(spfSrlzSystemProfile(text.data(), length, p, &written), META_OUTOFMEMORY);
    EXPECT_EQ(spfSrlzSystemProfile(text.data(), length + 1, p, &written), 0);
    EXPECT_EQ(written, length);
    EXPECT_EQ(text[static_cast<size_t>(length)], '\0');
    text.resize(static_cast<size_t>(length));
    return text;
  }
};

TEST_F(SpfTest, EmptyProfileIsFourLines) {
  _SpfSystemProfile p{};
  std::strcpy(p.createdAt, "2024-01-02T03:04:05Z");
  // The value 1 is written as "false" and brings no factor attribute. The null device, formats,
  // items and references leave no trace in the output.
  p.recInhibit = 1;
  EXPECT_EQ(write(&p),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<SystemProfile xmlns=\"http://xmlns.merid.com/pro/metadata/systemprofile\" "
            "createdAt=\"2024-01-02T03:04:05Z\" version=\"2.00\">\n"
            "\t<RecInhibit value=\"false\"/>\n"
            "</SystemProfile>\n");
}

TEST_F(SpfTest, Blocks) {
  _SpfElement element{"hw<1>", "sw&2", nullptr};
  _SpfDevice device{"Maker", "Model \"X\"", "SN1", &element};
  // The formats are declared from last to first because each one needs the address of its
  // successor. The order written is f1 to f4: group open, a format inside it, group close, then a
  // format outside.
  _SpfFormat f4{nullptr, SPF_FORMAT, 5, 0, 0, 3, 2};
  _SpfFormat f3{&f4, SPF_GROUP_CLOSE, 0, 0, 0, 0, 0};
  // The audio pair 2 and 3 is written as "LPCM16 LPCM24" with ch="8". In f4 the first of the pair
  // is 0, which adds nothing, so "LPCM24" stands alone.
  _SpfFormat f2{&f3, SPF_FORMAT, 3, 0, 2, 3, 8};
  _SpfFormat f1{&f2, SPF_GROUP_OPEN, 0, 0, 0, 0, 0};
  char value[] = "on";
  _SpfItem item{nullptr, "rec", value};
  _MetaLinkedList *refs = metaLLCreateLinkedList(0);
  ASSERT_NE(refs, nullptr);
  char uri[] = "file:///a";
  char title[] = "T";
  // An empty type and a null title are left out, so r1 shows just its uri. For r2 it is the null
  // uri that is missing.
  _SpfRelatedTo r1{"", nullptr, uri};
  _SpfRelatedTo r2{"doc", title, nullptr};
  ASSERT_GE(metaLLAddObjLast(refs, &r1), 0);
  ASSERT_GE(metaLLAddObjLast(refs, &r2), 0);
  // With 2 the element reads "true" and carries a factor, in which the two flags are joined by a
  // semicolon as "menu;tab".
  _SpfSystemProfile p{"now", &device, 2, SPF_FACTOR_MENU | SPF_FACTOR_TAB, &f1, &item, refs};
  const std::string text = write(&p);
  EXPECT_NE(text.find("\t<Device manufacturer=\"Maker\" modelName=\"Model &quot;X&quot;\" serialNo=\"SN1\">\n"
                      "\t\t<Element hardware=\"hw&lt;1&gt;\" software=\"sw&amp;2\"/>\n\t</Device>\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<RecInhibit value=\"true\" factor=\"menu;tab\"/>"), std::string::npos) << text;
  EXPECT_NE(text.find("\t\t<FormatGroup>\n\t\t\t<Format fps=\"59.94i\" videoType=\"" +
                      std::string(MetaVideoCodec2Str[0]) + "\" audioType=\"LPCM16 LPCM24\" ch=\"8\"/>\n"
                      "\t\t</FormatGroup>\n\t\t<Format fps=\"50p\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("audioType=\"LPCM24\" ch=\"2\"/>"), std::string::npos) << text;
  EXPECT_NE(text.find("\t<MenuSetting>\n\t\t<Item name=\"rec\" value=\"on\"/>\n\t</MenuSetting>\n"),
            std::string::npos);
  // Two entries give two separate Reference blocks, not one block holding both.
  EXPECT_NE(text.find("\t<Reference>\n\t\t<RelatedTo uri=\"file:///a\"/>\n\t</Reference>\n\t<Reference>\n"
                      "\t\t<RelatedTo type=\"doc\" title=\"T\"/>\n"),
            std::string::npos)
      << text;
  // With no flag set the factor attribute is still written, but empty. This differs from the value
  // 1 in the empty profile, where it is absent.
  p.factor = 0;
  EXPECT_NE(write(&p).find("factor=\"\"/>"), std::string::npos);
  // The list was allocated and has to be released; its entries are locals of this test.
  metaLLDltLinkedList(refs, nullptr);
}

TEST_F(SpfTest, Arguments) {
  _SpfSystemProfile p{};
  int length = 0;
  // Known contents show that a call refused for its size leaves the buffer alone.
  char buf[8] = "keep";
  EXPECT_EQ(spfSrlzSystemProfile(buf, 0, &p, &length), META_INVALIDARG);
  EXPECT_EQ(spfSrlzSystemProfile(buf, -1, &p, &length), META_INVALIDARG);
  EXPECT_STREQ(buf, "keep");
  // A null buffer is accepted as a length query with size 0, but not with another size.
  EXPECT_EQ(spfSrlzSystemProfile(nullptr, 1, &p, &length), META_INVALIDARG);
  EXPECT_EQ(spfSrlzSystemProfile(buf, 8, nullptr, &length), META_INVALIDARG);
  EXPECT_EQ(spfSrlzSystemProfile(buf, 8, &p, nullptr), META_INVALIDARG);
}

TEST_F(SpfTest, AValueThatDoesNotEscapeWholeFailsTheCall) {
  _SpfElement element{"hw", "sw", nullptr};
  _SpfDevice device{"Maker", "Model", "SN1", &element};
  _SpfSystemProfile p{"now", &device, 1, 0, nullptr, nullptr, nullptr};
  // The longest value that still fits, with one byte of the area left over.
  const std::string fits(META_EXT_ENTITY_AREA - 1, 'a');
  std::string value;
  _SpfItem item{nullptr, "rec", nullptr};
  p.items = &item;
  metacSetErrLogWriteFunc(spfTakeLog);
  // The quote case is short before escaping. Each quote becomes the six characters of &quot;, and
  // since the division rounds down, six times (area / 6 + 1) is always more than the area.
  const struct {
    const char *name;
    std::string value;
    bool whole;
  } cases[] = {
      {"fills the escape area", fits, true},
      {"one byte more", fits + "b", false},
      {"escaping makes it longer", std::string(META_EXT_ENTITY_AREA / 6 + 1, '"'), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The case is const while the item takes a writable pointer, so the text is copied to a string
    // that outlives the calls.
    value = c.value;
    item.value = value.data();
    spfLog.clear();
    int length = -1;
    // Much larger than the escaped document, so a META_OUTOFMEMORY below cannot come from this
    // buffer.
    std::string text(2 * value.size() * 6 + 4096, 'x');
    if (c.whole) {
      EXPECT_EQ(spfSrlzSystemProfile(nullptr, 0, &p, &length), 0);
      EXPECT_EQ(spfSrlzSystemProfile(text.data(), static_cast<int>(text.size()), &p, &length), 0);
      EXPECT_NE(std::string(text.data()).find("value=\"" + value + "\"/>"), std::string::npos);
      EXPECT_TRUE(spfLog.empty());
      continue;
    }
    EXPECT_EQ(spfSrlzSystemProfile(nullptr, 0, &p, &length), META_OUTOFMEMORY);
    // A failed call leaves the length as it was, at -1.
    EXPECT_EQ(length, -1);
    EXPECT_EQ(spfSrlzSystemProfile(text.data(), static_cast<int>(text.size()), &p, &length), META_OUTOFMEMORY);
    EXPECT_EQ(length, -1);
    // For the value made of 'a' characters, this shows that no cut-off piece of it reached the
    // output.
    EXPECT_EQ(std::string(text.data(), 4096).find("value=\"aaa"), std::string::npos);
    // The log names the piece: an escaped value, the eleventh (xmlns, createdAt, version, the
    // device's three, the element's two, RecInhibit's value and the item's name come before).
    ASSERT_EQ(spfLog.size(), 2u);
    // Two lines for two calls: the length query escapes the values as well, and so it fails and
    // logs just like the real write.
    for (const SpfLogLine &line : spfLog) {
      EXPECT_EQ(line.message, "error");
      EXPECT_EQ(line.kind, 1u);
      EXPECT_EQ(line.number, 11u);
    }
  }
  // Takes the collector out again so that later tests do not log into spfLog.
  metacSetErrLogWriteFunc(nullptr);
}

}  // namespace
