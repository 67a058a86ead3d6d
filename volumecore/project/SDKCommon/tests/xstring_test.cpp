// Transcoders between wide, UTF-8 and Xerces-C strings.
#include <OSKOCOREAPI/xstring.h>

#include <gtest/gtest.h>

using namespace xercesc_x;

TEST(Transcoders, CharacterAboveBmp)
{
    // U+1F600 is four bytes in UTF-8 but two XMLCh, so each direction has to change the unit
    // count.
    const std::wstring wide = L"a\U0001F600\u00e9";
    const std::string utf8 = "a\xf0\x9f\x98\x80\xc3\xa9";
    EXPECT_EQ(w2c(wide.c_str()), utf8);
    EXPECT_EQ(c2w(utf8.c_str()), wide);
    const XString x = w2x(wide.c_str());
    ASSERT_EQ(x.size(), 4u); // a surrogate pair
    // 0x1F600 - 0x10000 = 0xF600: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give
    // 0xDE00.
    EXPECT_EQ(x[1], 0xD83D);
    EXPECT_EQ(x[2], 0xDE00);
    EXPECT_EQ(x2w(x.c_str()), wide);
    EXPECT_EQ(x2c(c2x(utf8.c_str()).c_str()), utf8);
}

TEST(Transcoders, EmptyAndNull)
{
    // Only the directions that read XMLCh accept null, counting it as length 0; w2x and c2x
    // measure with wcslen and strlen, which need a real pointer.
    EXPECT_EQ(x2c(nullptr), "");
    EXPECT_EQ(x2w(nullptr), L"");
    EXPECT_EQ(x2c(XString().c_str()), "");
    EXPECT_TRUE(c2x("").empty());
    EXPECT_TRUE(w2x(L"").empty());
    EXPECT_EQ(w2c(L""), "");
    EXPECT_EQ(c2w(""), L"");
}

TEST(Transcoders, MalformedUtf8Throws)
{
    // The literal is split after \xff because a hex escape would swallow the digits 01. The \xe3
    // rows end inside a three-byte sequence, which c2x detects by the bytes left uneaten.
    for (const char* text : {"\xff", "\xff\xfe", "E\xff" "01", "abc\xe3", "abc\xe3\x81", "\x80"}) {
        SCOPED_TRACE(text);
        EXPECT_ANY_THROW(c2w(text));
        EXPECT_ANY_THROW(c2x(text));
    }
}

TEST(Transcoders, NestedScopesKeepXercesUsable)
{
    { XercesScope a; XercesScope b; }
    // The scopes' destructors shut nothing down, so transcoding still works after both have ended.
    EXPECT_EQ(w2c(L"still"), "still");
}

// A name as the tools show it holds no control character, and gives its bytes back.
TEST(ShownNames, EscapeWhatIsNoTextOrAControlAndGiveTheBytesBack)
{
    const struct {
        std::string bytes;
        std::wstring shown;
        // A backslash is doubled when shown yet still counts as plain; bad UTF-8 and controls do
        // not.
        bool plain;
    } rows[] = {
        {"C0001", L"C0001", true},
        {"a\\b", L"a\\\\b", true},
        {"C\xff" "01", L"C\\xFF01", false},
        {"x\nvnt_volume: clip", L"x\\x0Avnt_volume: clip", false},
        {"a\rb\tc", L"a\\x0Db\\x09c", false},
        {std::string("a\0b", 3), L"a\\x00b", false},
        {"\x1b[2Jz\x7f", L"\\x1B[2Jz\\x7F", false},
        {"a\xc2\x85" "b", L"a\\xC2\\x85b", false},
        {"caf\xc3\xa9", L"caf\u00e9", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(OSKOCORE::shownName(row.bytes), row.shown);
        EXPECT_EQ(OSKOCORE::isPlainText(row.bytes), row.plain);
        std::string back;
        ASSERT_TRUE(OSKOCORE::bytesOfShownName(row.shown, back));
        EXPECT_EQ(back, row.bytes);
    }
}
