// File-system and text helpers.
#include <util/assertion.h>
#include <util/case_insensitive.h>
#include <util/path.h>
#include <util/utf8.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/util_path_XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(tmpl));
        root = tmpl;
    }
    void TearDown() override { util::path::remove_all(root); }

    void touch(const std::string& name, const std::string& content = "")
    {
        std::ofstream(root + "/" + name) << content;
    }

    std::string root;
};

} // namespace

TEST_F(TempDir, ExistsAndStatQueries)
{
    touch("file", "12345");
    EXPECT_TRUE(util::path::exists(root + "/file"));
    EXPECT_FALSE(util::path::exists(root + "/missing"));
    EXPECT_FALSE(util::path::exists(root + "/file/below")); // ENOTDIR is an answer, not an error
    EXPECT_EQ(5, util::path::file_size(root + "/file"));
    EXPECT_EQ(-1, util::path::file_size(root + "/missing"));
    EXPECT_GT(util::path::last_write_time(root + "/file"), 0);
    EXPECT_EQ(-1, util::path::last_write_time(root + "/missing"));
    EXPECT_TRUE(util::path::is_directory(root));
    EXPECT_FALSE(util::path::is_directory(root + "/file"));
}

TEST(Path, ExistsRaisesForOtherErrors)
{
    const std::string tooLong(5000, 'a'); // ENAMETOOLONG
    EXPECT_THROW(util::path::exists("/" + tooLong), util::assertion_failure);
}

TEST_F(TempDir, CreateAndRemoveTrees)
{
    util::path::create_directory(root + "/a");
    util::path::create_directory(root + "/a/b");
    touch("a/b/f");
    EXPECT_THROW(util::path::create_directory(root + "/a"), std::ios_base::failure);
    EXPECT_EQ(0, util::path::remove_all(root + "/a"));
    EXPECT_FALSE(util::path::exists(root + "/a"));
    EXPECT_THROW(util::path::remove_all("relative/path"), util::assertion_failure);
}

TEST(Path, AbsoluteAndRelative)
{
    EXPECT_EQ("/a/b", util::path::absolute("/a", "b"));
    EXPECT_EQ("/a/b", util::path::absolute("/a/", "b"));
    EXPECT_EQ("/c", util::path::absolute("/a", "/c"));
    EXPECT_EQ("", util::path::absolute("/a", ""));
    EXPECT_THROW(util::path::absolute("a", "b"), util::assertion_failure);
    EXPECT_TRUE(util::path::is_relative("x/y"));
    EXPECT_FALSE(util::path::is_relative("/x"));
    EXPECT_FALSE(util::path::is_relative(""));
    EXPECT_FALSE(util::path::current_path().empty());
}

TEST_F(TempDir, FileListYieldsEntriesThenEnds)
{
    util::path::file_list empty(root);
    EXPECT_TRUE(empty.begin() == empty.end());

    touch("one");
    touch("two");
    std::set<std::string> names;
    util::path::file_list list(root);
    for (auto it = list.begin(); it != list.end(); ++it)
        names.insert(*it);
    EXPECT_EQ((std::set<std::string>{"one", "two"}), names);

    util::path::file_list::const_iterator end;
    EXPECT_THROW((void)*end, util::assertion_failure);
    EXPECT_THROW(util::path::file_list::const_iterator{root + "/missing"}, util::assertion_failure);
}

TEST(CaseInsensitive, CompareAndUpperCase)
{
    util::case_insensitive_equal<std::wstring> eq;
    util::case_insensitive_less<std::wstring> less;
    EXPECT_TRUE(eq(L"General", L"GENERAL"));
    EXPECT_TRUE(less(L"AB", L"abc"));
    EXPECT_FALSE(less(L"abc", L"AB"));
    std::wstring s = L"clpr";
    util::toupper(s);
    EXPECT_EQ(L"CLPR", s);
}

TEST(Utf8, AliasDecodesAndRejects)
{
    const std::string text = "a\xe3\x81\x82";
    auto it = text.begin();
    EXPECT_EQ(0x61u, util::utf8::next(it, text.end()));
    EXPECT_EQ(0x3042u, util::utf8::next(it, text.end()));
    const std::string bad = "\xff";
    auto b = bad.begin();
    EXPECT_THROW(util::utf8::next(b, bad.end()), util::utf8::invalid_utf8);
}
