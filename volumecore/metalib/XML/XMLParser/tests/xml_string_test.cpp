// XMLString buffer rules and character classes.
#include <metaxml/XMLString.h>

#include "WorkBufferTest.h"

namespace {

using XMLStringTest = WorkBufferTest;

TEST_F(XMLStringTest, CapacityFollowsTheExactFlagAndGrowth) {
  const std::string text(125, 'a');
  XMLString loose(text.c_str(), false);
  // 252 is twice 126, the text and one more byte. The exact form gets 128, the capacity by which
  // ReleaseBuffer recognises a buffer of the 128-byte pool.
  EXPECT_EQ(loose.GetCapacity(), 252u);
  XMLString exact(text.c_str(), true);
  EXPECT_EQ(exact.GetCapacity(), 128u);
  // Four more bytes make 129, which no longer fits in 128, and the capacity grows by 256 to 384.
  exact.Append("bcde");
  EXPECT_EQ(exact.GetCapacity(), 384u);
  EXPECT_EQ(exact.GetLength(), 129u);
  XMLString empty;
  // Even an empty string has a readable buffer that ends in two zero bytes.
  const unsigned char* p = empty.GetBufferPointer();
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
}

TEST_F(XMLStringTest, EditsCountCharactersNotBytes) {
  XMLString s("a\xC3\xA9z", true);  // a, e-acute, z
  EXPECT_EQ(s.GetCharLength(), 3u);
  // Position and count are in characters: the one character at index 1 is two bytes long.
  EXPECT_TRUE(s.SubstringData(1, 1) == "\xC3\xA9");
  s.DeleteData(1, 1);
  EXPECT_TRUE(s == "az");
  const XMLString mid("-", true);
  s.InsertData(1, &mid);
  EXPECT_TRUE(s == "a-z");
  EXPECT_EQ(s.IndexOf("z", 0), 2);
  EXPECT_EQ(s.IndexOf("a-z-", 0), -1);
  // Replacing by characters; at the end there is nothing to replace and the text is appended,
  // beyond it nothing changes.
  const XMLString accent("\xC3\xA9!", true);
  s.ReplaceData(1, 1, &accent);
  EXPECT_TRUE(s == "a\xC3\xA9!z");
  s.ReplaceData(4, 1, &mid);
  EXPECT_TRUE(s == "a\xC3\xA9!z-");
  // The text has five characters, so position 6 is beyond its end; a count of 0 changes nothing
  // either.
  s.ReplaceData(6, 1, &mid);
  s.ReplaceData(0, 0, &mid);
  EXPECT_TRUE(s == "a\xC3\xA9!z-");
  EXPECT_EQ(s.GetCharLength(), 5u);
  XMLString list("one  two three", true);
  // Cuts the first name and all spaces after it. The caller owns the returned string.
  XMLString* first = list.cutName();
  EXPECT_TRUE(*first == "one");
  EXPECT_TRUE(list == "two three");
  delete first;
}

TEST_F(XMLStringTest, ClassesAndNames) {
  struct Row {
    const char* text;
    bool whiteSpace, name, nmtoken, piTarget;
  };
  // An empty string passes as a name and as a name token but not as a target. "xml" is refused as
  // a target in any letter case, yet is fine as the start of a longer one.
  const Row rows[] = {
      {"", false, true, true, false},
      {"\t", true, false, false, false},
      {"xml", false, true, true, false},
      {"XmL", false, true, true, false},
      {"xml-stylesheet", false, true, true, true},
      {"1abc", false, false, true, false},
      {"\xE6\x97\xA5\xE6\x9C\xAC", false, true, true, true},  // two CJK ideographs
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    XMLString s(row.text, true);
    EXPECT_EQ(s.IsWhiteSpace(), row.whiteSpace);
    EXPECT_EQ(s.IsValidName(), row.name);
    EXPECT_EQ(s.isValidNameOrNmtoken(false), row.nmtoken);
    EXPECT_EQ(s.IsValidPITarget(), row.piTarget);
  }
  unsigned char bytes[6];
  // U+1F600 needs four bytes, and decoding them must give the same value back.
  EXPECT_EQ(UTF8Utils::UnicodeToUTF8Char(bytes, 0x1F600), 4);
  uint32_t c = 0;
  EXPECT_EQ(UTF8Utils::Decode(bytes, 4, &c), 4);
  EXPECT_EQ(c, 0x1F600u);
  EXPECT_FALSE(UTF8Utils::IsXMLChar(0xFFFE));
  EXPECT_FALSE(UTF8Utils::IsXMLChar(0xD800));
}

}  // namespace
