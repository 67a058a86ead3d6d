// Property-list reader: value kinds, malformed and hostile files, the settings path.
#include <platform/plist.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

using platform::PropertyList;

namespace {

// Wraps body in the XML declaration, DOCTYPE and top-level dict. The text goes in unescaped, so a
// caller passes complete key and value elements.
std::string plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

} // namespace

TEST(PropertyList, ValueKinds)
{
    const auto list = PropertyList::parse(plist("<key>LogLevel</key><integer> 2 </integer>"
                                                "<key>Neg</key><integer>-7</integer>"
                                                "<key>AsText</key><string>5</string>"
                                                "<key>Folder</key><string>/var/log/x</string>"
                                                "<key>Nested</key><dict><key>Inner</key><integer>1</integer></dict>"
                                                "<key>Yes</key><true/><key>No</key><false/>"
                                                "<key>Bad</key><integer>12x</integer>"
                                                "<key>Huge</key><integer>99999999999999999999</integer>"
                                                "<key>Real</key><real> 3.0 </real><key>Exp</key><real>+2.5e1</real>"
                                                "<key>NegReal</key><real>-0.5</real><key>BadReal</key><real>1.5x</real>"
                                                "<key>NaN</key><real>nan</real><key>Inf</key><real>1e999</real>"));
    ASSERT_TRUE(list);
    // The element text is " 2 ", so blanks around a number must be tolerated.
    EXPECT_EQ(list->getInteger("LogLevel"), 2);
    EXPECT_EQ(list->getInteger("Neg"), -7);
    EXPECT_FALSE(list->getInteger("AsText")); // a string where an integer is expected is absent
    EXPECT_EQ(list->getString("AsText"), "5");
    EXPECT_EQ(list->getString("Folder"), "/var/log/x");
    EXPECT_FALSE(list->getString("LogLevel"));
    EXPECT_FALSE(list->getInteger("Nested"));
    // Lookups see the top-level dict only; a key inside the nested dict must not surface here.
    EXPECT_FALSE(list->getInteger("Inner"));
    EXPECT_EQ(list->getBool("Yes"), true);
    EXPECT_EQ(list->getBool("No"), false);
    // An integer element does not convert to a boolean, even when it is non-zero.
    EXPECT_FALSE(list->getBool("LogLevel"));
    // Trailing characters void the whole number: "12x" is absent and not 12.
    EXPECT_FALSE(list->getInteger("Bad"));
    // Twenty nines exceed the range of a 64-bit integer, and the answer is absence, not a clamped
    // or wrapped value.
    EXPECT_FALSE(list->getInteger("Huge"));
    EXPECT_FALSE(list->getInteger("Missing"));
    EXPECT_EQ(list->getReal("Real"), 3.0);
    // A leading plus and an exponent are accepted: +2.5e1 is 2.5 times 10, so 25.
    EXPECT_EQ(list->getReal("Exp"), 25.0);
    EXPECT_EQ(list->getReal("NegReal"), -0.5);
    EXPECT_FALSE(list->getInteger("Real")); // a real is no integer element
    EXPECT_FALSE(list->getReal("LogLevel"));
    // Trailing text, a value that is not a number, one too large for a double (1e999) and a
    // missing key all give the same empty answer, so a caller needs a single check.
    for (const char* key : {"BadReal", "NaN", "Inf", "Missing"})
        EXPECT_FALSE(list->getReal(key)) << key;
}

TEST(PropertyList, RefusedDocuments)
{
    // Each row must be refused as a whole. The last grows tenfold at each level: a is 10
    // characters, b 100, c 1000 and d 10000, so the ten references in the string would expand to
    // 100000 characters from a very short document.
    const char* const rows[] = {
        "",
        "<plist><dict><key>a</key>",                       // not well-formed
        "<other><dict/></other>",                          // wrong root
        "<plist><array/></plist>",                         // no dict
        "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<plist><dict><key>k</key><string>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</string></dict></plist>", // expansion
    };
    for (const char* row : rows) {
        // Names the row in a failure message, since the same expectation runs for all of them.
        SCOPED_TRACE(row);
        EXPECT_FALSE(PropertyList::parse(row));
    }
    EXPECT_FALSE(PropertyList::parse(std::string(PropertyList::kMaxFileBytes + 1, ' ')));
}

TEST(PropertyList, ExternalEntityIsNotRead)
{
    const auto list = PropertyList::parse("<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                                          "<plist><dict><key>k</key><string>&x;</string></dict></plist>");
    // Refusing the document and accepting it with an absent or empty value both pass; the test
    // fails only if text turns up where the external entity stood.
    if (list) {
        const auto value = list->getString("k");
        EXPECT_TRUE(!value || value->empty());
    }
}

TEST(PropertyList, LoadAndSettingsPath)
{
    // mkdtemp replaces the XXXXXX in place, so this has to be a writable array and not a pointer
    // to a literal.
    char dir[] = "/tmp/plist_testXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string path = std::string(dir) + "/s.plist";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before load opens it.
    std::ofstream(path) << plist("<key>MaxLogFileNum</key><integer>4</integer>");
    const auto list = PropertyList::load(path);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getInteger("MaxLogFileNum"), 4);
    EXPECT_FALSE(PropertyList::load(std::string(dir) + "/missing.plist"));
    EXPECT_FALSE(PropertyList::load(dir)); // a folder

    setenv(platform::kSettingsPathVariable, path.c_str(), 1);
    EXPECT_EQ(platform::settingsPlistPath(), path);
    // A variable that is set but empty counts as unset and yields the default path.
    setenv(platform::kSettingsPathVariable, "", 1);
    EXPECT_EQ(platform::settingsPlistPath(), platform::kDefaultSettingsPath);
    unsetenv(platform::kSettingsPathVariable);
    EXPECT_EQ(platform::settingsPlistPath(), platform::kDefaultSettingsPath);
    // The file goes first because rmdir removes only an empty folder.
    std::remove(path.c_str());
    rmdir(dir);
}
