// Transcoders between wide, UTF-8 and Xerces-C strings.
#include <OSKOCOREAPI/xstring.h>

#include <gtest/gtest.h>

using namespace xercesc_x;

TEST(Transcoders, CharacterAboveBmp)
{
    const std::wstring wide = L"a\U0001F600\u00e9";
    const std::string utf8 = "a\xf0\x9f\x98\x80\xc3\xa9";
    EXPECT_EQ(w2c(wide.c_str()), utf8);
    EXPECT_EQ(c2w(utf8.c_str()), wide);
    const XString x = w2x(wide.c_str());
    ASSERT_EQ(x.size(), 4u); // a surrogate pair
    EXPECT_EQ(x[1], 0xD83D);
    EXPECT_EQ(x[2], 0xDE00);
    EXPECT_EQ(x2w(x.c_str()), wide);
    EXPECT_EQ(x2c(c2x(utf8.c_str()).c_str()), utf8);
}

TEST(Transcoders, EmptyAndNull)
{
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
    for (const char* text : {"\xff", "\xff\xfe", "E\xff" "01", "abc\xe3", "abc\xe3\x81", "\x80"}) {
        SCOPED_TRACE(text);
        EXPECT_ANY_THROW(c2w(text));
        EXPECT_ANY_THROW(c2x(text));
    }
}

TEST(Transcoders, NestedScopesKeepXercesUsable)
{
    { XercesScope a; XercesScope b; }
    EXPECT_EQ(w2c(L"still"), "still");
}
