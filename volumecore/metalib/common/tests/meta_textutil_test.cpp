// XML escaping within the work area, hexadecimal and BCD conversions, the CRC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "metalib/meta_textutil.h"

namespace {

// Exactly one work area, so that a write past it is caught.
class WorkArea : public testing::Test {
 protected:
  // The framework builds a new fixture for each test, so no text is left over from another one.
  // The fill holds no zero, so a terminator that a test finds was written by the function.
  std::vector<char> area = std::vector<char>(META_EXT_ENTITY_AREA, '#');
};

// A character reference is kept only if it is complete and short: two digits pass, but three
// hexadecimal or four decimal digits do not. Otherwise its ampersand is escaped like any other.
TEST_F(WorkArea, EscapesEntitiesAndKeepsShortCharacterReferences) {
  struct Row {
    const char *text;
    const char *escaped;
  };
  const Row rows[] = {
      {"a<&b", "a&lt;&amp;b"},
      {"\"'>", "&quot;&apos;&gt;"},
      {"&#12;&#x0a;&#xA;", "&#12;&#x0a;&#xA;"},
      {"&#x0AB;", "&amp;#x0AB;"},
      {"&#1234;", "&amp;#1234;"},
      {"&#;&#x;&", "&amp;#;&amp;#x;&amp;"},
      {"&#12", "&amp;#12"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    int32_t position = 0;
    int32_t written = -1;
    char *start = metaExtEntity(&position, row.text, &written, area.data());
    EXPECT_EQ(start, area.data());
    EXPECT_STREQ(start, row.escaped);
    EXPECT_EQ(written, static_cast<int32_t>(std::strlen(row.escaped)));
    // The position moves past the terminator, so the next text cannot overwrite it.
    EXPECT_EQ(position, written + 1);
  }
}

TEST_F(WorkArea, SuccessiveTextsAndTheEndOfTheArea) {
  int32_t position = 0;
  int32_t written = 0;
  metaExtEntity(&position, "a<&b", &written, area.data());
  // "a<&b" grows to 1 + 4 + 5 + 1 = 11 characters; with the terminator the next text starts at 12.
  EXPECT_EQ(written, 11);
  EXPECT_EQ(position, 12);
  char *second = metaExtEntity(&position, "x", &written, area.data());
  EXPECT_EQ(second, area.data() + 12);
  EXPECT_STREQ(second, "x");

  // Three bytes are left, 12280 to 12282. The four characters of an escaped "<" do not fit and are
  // dropped whole, while b and c still fit and leave the last byte for the terminator.
  position = 12280;
  char *tail = metaExtEntity(&position, "<b<c", &written, area.data());
  EXPECT_STREQ(tail, "bc");
  EXPECT_EQ(written, 2);
  EXPECT_EQ(position, 12283);

  // Positions at or past the area's end give an empty text at its last byte.
  for (int32_t start : {12282, 12283, 20000}) {
    position = start;
    char *empty = metaExtEntity(&position, "abc", &written, area.data());
    EXPECT_EQ(empty, area.data() + 12282);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(written, 0);
  }

  // A negative position counts as the start of the area and gives an empty text there.
  position = -1;
  EXPECT_EQ(metaExtEntity(&position, "abc", &written, area.data()), area.data());
  EXPECT_EQ(area[0], '\0');
  EXPECT_EQ(metaExtEntity(&position, nullptr, &written, area.data()), area.data());
}

TEST(MetaTextUtil, CharacterChecks) {
  EXPECT_EQ(metaChkAscii("abc~ ", 5), 0);
  EXPECT_EQ(metaChkAscii("ab\tc", 4), 1);
  // The check ends at the terminator, so the tab behind it is not seen.
  EXPECT_EQ(metaChkAscii("ab\0\t", 4), 0);
  EXPECT_EQ(metaChkAscii(nullptr, 1), 2);
  EXPECT_EQ(metaIsDigitStr("0123", 4), 0);
  // Here the terminator is not an end but a character that is no digit, so a text shorter than the
  // length fails.
  EXPECT_EQ(metaIsDigitStr("01", 3), -30001);
  EXPECT_EQ(metaIsDigitStr(nullptr, 3), -30002);
  // An array, because the digits are raised to upper case in place.
  char hex[] = "a1fG";
  EXPECT_EQ(metaStrUprXDigit(hex, 3), 0);
  EXPECT_STREQ(hex, "A1FG");
  EXPECT_EQ(metaStrUprXDigit(hex, 4), -30001);
}

TEST(MetaTextUtil, HexadecimalAndBcdConversions) {
  unsigned char bytes[3] = {};
  // The count is in output bytes, so 2 reads four digits.
  EXPECT_EQ(meta_strtoubx("ab0F", 2, bytes), 0);
  EXPECT_EQ(bytes[0], 0xAB);
  EXPECT_EQ(bytes[1], 0x0F);
  EXPECT_EQ(meta_strtoubx("1G23", 2, bytes), -1);
  // A bad digit counts as 0 and the conversion goes on: 1G becomes 0x10 and 23 is still converted,
  // with -1 as the overall result.
  EXPECT_EQ(bytes[0], 0x10);
  EXPECT_EQ(bytes[1], 0x23);
  EXPECT_EQ(meta_strtoubx("12", 3, bytes), -1);  // nothing read past the terminator
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[2], 0x00);

  char text[16];
  const unsigned char in[] = {0x0A, 0xFF, 0x00};
  meta_ubtostrx(in, 3, text);
  EXPECT_STREQ(text, "0AFF00");
  // No bytes must still write a terminator, or the earlier digits would remain.
  meta_ubtostrx(in, 0, text);
  EXPECT_STREQ(text, "");

  EXPECT_EQ(meta_uitostr04d(7, text), 0);
  EXPECT_STREQ(text, "0007");
  // A value above four digits is replaced by 9999 and reported.
  EXPECT_EQ(meta_uitostr04d(12345, text), -1);
  EXPECT_STREQ(text, "9999");

  unsigned char big[4];
  // The most significant byte comes first whatever the machine's order, and the value is returned
  // as well.
  EXPECT_EQ(meta_ultoubBig(0x01020304, big), 0x01020304u);
  EXPECT_EQ(std::vector<unsigned char>(big, big + 4), (std::vector<unsigned char>{1, 2, 3, 4}));

  const unsigned char binary[] = {42, 100, 99};
  unsigned char bcd[3];
  // 100 does not fit in two decimal digits, so its byte becomes 0xFF and the call returns -1; the
  // bytes after it are still converted. The way back treats 0x4A alike, as A is no decimal digit.
  EXPECT_EQ(meta_hextobcd(binary, 3, bcd), -1);
  EXPECT_EQ(std::vector<unsigned char>(bcd, bcd + 3), (std::vector<unsigned char>{0x42, 0xFF, 0x99}));
  const unsigned char packed[] = {0x42, 0x4A, 0x99};
  EXPECT_EQ(meta_bcdtohex(packed, 3, bcd), -1);
  EXPECT_EQ(std::vector<unsigned char>(bcd, bcd + 3), (std::vector<unsigned char>{42, 0xFF, 99}));
}

TEST(MetaTextUtil, SerialisationCopyAndCrc) {
  char area[10];
  std::memset(area, '#', sizeof area);
  // Ten bytes at offset 0 do not pass in an area of ten, and nothing is written. Three at offset 6
  // end before the last byte and do.
  EXPECT_EQ(metaSetStrforSrlz(area, 10, "0123456789", 10, 0), -1);
  EXPECT_EQ(area[0], '#');
  EXPECT_EQ(metaSetStrforSrlz(area, 10, "abc", 3, 6), 0);
  EXPECT_EQ(std::string(area + 6, 3), "abc");
  // A null area is no error and gives 0.
  EXPECT_EQ(metaSetStrforSrlz(nullptr, 10, "abc", 3, 0), 0);
  EXPECT_EQ(metaSetStrforSrlz(area, 10, "abc", 3, -2), -1);

  EXPECT_EQ(metaGetCRC_CCITT("123456789", 0, 9), 0xBEEF);
  // The second argument is an offset and the third a length, so only "abc" is summed. A length of
  // zero or less gives 0.
  EXPECT_EQ(metaGetCRC_CCITT("xxabc", 2, 3), 0x1EE4);
  const unsigned char one = 0x01;
  EXPECT_EQ(metaGetCRC_CCITT(&one, 0, 1), 0x0001);
  EXPECT_EQ(metaGetCRC_CCITT("123", 0, 0), 0);
  EXPECT_EQ(metaGetCRC_CCITT("123", 0, -1), 0);
}

}  // namespace
