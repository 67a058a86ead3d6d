// Disc meta: parser rules, manager operations, writing with and without prefix, hostile input.
#include <RVXML/DiscMetaManager.h>
#include <RVXML/DiscMetaParser.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SAX2Printer.h>
#include <OSKOCOREAPI/StdStreams.h>

#include "rvxml_test_support.h"

namespace rvxml_discmeta_test {

using namespace OSKOCORE::RVXML;
using rvxml_test::carries;
using rvxml_test::sdkFailure;

// The same 32 hex digits in two character types: the narrow form goes into XML text, the wide one
// into the setters. Keep them equal, because the tests compare what was parsed or written with
// this one value.
const char kKesto[] = "0123456789ABCDEF0123456789ABCDEF";
const wchar_t kKestoW[] = L"0123456789ABCDEF0123456789ABCDEF";

// Puts body into a root that already holds the two required children, so a case passes or fails
// through its body alone. The doctype lands between the XML declaration and the root, where XML
// allows one.
std::string discMetaXml(const std::string& body, const std::string& doctype = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype +
           "<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.1.00\" xmlns:lib=\"urn:schemas-merid:lib\">"
           "<KestoIdRef value=\"" + kKesto + "\"/><InitializedDate value=\"2024-01-02T03:04:05+09:00\"/>" + body +
           "</DiscMeta>\n";
}

// Lets an exception from parse pass through, so callers that expect a refusal wrap this call in
// sdkFailure.
std::shared_ptr<DiscMetaManager> parsed(const std::string& text)
{
    auto manager = std::make_shared<DiscMetaManager>();
    std::istringstream in(text);
    manager->parse(in);
    return manager;
}

// A null prefix gives a default namespace declaration and unprefixed names; "dm" gives names such
// as dm:UserDiscId.
std::string written(DiscMetaManager& manager, const wchar_t* prefix)
{
    std::ostringstream out;
    manager.serialize(out, prefix);
    return out.str();
}

// Covers one broken rule per row, with the message that must name it.
TEST(DiscMetaParser, RefusedDocuments)
{
    // Opens the root with no children, so a row can choose which required child is absent. Rows
    // built with discMetaXml have both.
    const std::string ns = "<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.1.00\">";
    const std::string kesto = std::string("<KestoIdRef value=\"") + kKesto + "\"/>";
    // Errors inside an element are raised before the check for required children: the row with an
    // empty KestoIdRef also lacks InitializedDate, yet reports only the missing value. The last
    // two rows are not well-formed XML and get the general parse message instead of a rule's own.
    const struct {
        std::string document;
        std::string message;
    } cases[] = {
        {ns + "<InitializedDate value=\"2024-01-02T03:04:05Z\"/></DiscMeta>", "KestoIdRef element non-existent"},
        {ns + kesto + "</DiscMeta>", "InitializedDate element non-existent"},
        {ns + "<KestoIdRef/></DiscMeta>", "no value in KestoIdRef"},
        {ns + "<KestoIdRef value=\"00\" extra=\"1\"/></DiscMeta>", "unknown attribute: extra"},
        {discMetaXml("<lib:Alias>a</lib:Alias>"), "Alias is not a child of MainTitle or SubTitle"},
        {discMetaXml("<MainTitle usAscii=\"a\"><MainTitle usAscii=\"b\"/></MainTitle>"), "nested MainTitle element"},
        {discMetaXml("<MainTitle usAscii=\"a\"><KestoIdRef value=\"00\"/></MainTitle>"),
         "illegal parent of KestoIdRef element"},
        {discMetaXml("<DiscMeta/>"), "nested DiscMeta element"},
        {"<Other><KestoIdRef value=\"00\"/></Other>", "KestoIdRef element is not a child of DiscMeta"},
        {"<Other/>", "no root element"},
        {discMetaXml("<SubTitle usAscii=\"a\" x=\"1\"/>"), "unknown attribute: x"},
        {discMetaXml("<SubTitle/>"), "no usAscii in SubTitle"},
        {discMetaXml("<DiscKeyFrame clipId=\"C0001\"/>"), "no frameCount in DiscKeyFrame"},
        {discMetaXml("<DiscKeyFrame uri=\"clip.mxf\" frameCount=\"1\"/>"), "idType invalid string: \"clip.mxf\""},
        {discMetaXml("<UserSpecificDate value=\"2024-01-02T03:04:05Z\"/>"), "no type in UserSpecificDate"},
        {discMetaXml("<Description lang=\"en\">d</Description>"), "unknown attribute: lang"},
        {discMetaXml("<UserDiscId value=\"x\">"), "unknown error on parsing DISCMETA"},
        {"", "unknown error on parsing DISCMETA"},
    };
    for (const auto& c : cases) {
        const auto failure = sdkFailure([&] { parsed(c.document); });
        // All refusals share this code, so the message is what tells one rule from another.
        EXPECT_EQ(failure.code, OSKO_ERROR_DISC_CORRUPTED) << c.document;
        EXPECT_TRUE(carries(failure, c.message)) << c.document << "\n" << failure.text;
    }
}

// Packs the tolerant side of the parser into one document and checks each value that comes out.
TEST(DiscMetaParser, AcceptedForms)
{
    // Local names only; a MainTitle passes unknown attributes over; later single children replace earlier
    // ones; text arriving in pieces is joined.
    auto m = parsed(discMetaXml("<dm:MainTitle xmlns:dm=\"x\" usAscii=\"Main\" other=\"1\">"
                                "<lib:Alias xml:lang=\"ja\">A&#x3042;b</lib:Alias></dm:MainTitle>"
                                "<SubTitle usAscii=\"s1\"/><Wrap><SubTitle usAscii=\"s2\"><lib:Alias>x</lib:Alias>"
                                "</SubTitle></Wrap><DiscKeyFrame frameCount=\"7\"/>"
                                "<UserSpecificDate type=\"t1\" value=\"2024-01-02T03:04:05Z\"/>"
                                "<UserSpecificDate type=\"t2\" value=\"2024-01-03T03:04:05Z\"/>"
                                "<UserDiscId value=\"first\"/><UserDiscId value=\"Label\"/>"
                                "<Description>one &amp; two&#233;\n\tthree</Description>"));
    EXPECT_EQ(m->getMainTitle(), L"Main");
    // The character reference sits between two letters, so a parser that kept only the last piece
    // of text would return "b" here.
    EXPECT_EQ(m->getMainTitleAlias(), L"A\u3042b");
    EXPECT_EQ(m->getMainTitleAliasXmlLang(), L"ja");
    // The second SubTitle lies inside an unknown Wrap element and is still counted. This is an
    // ASSERT because the lines below index into the list.
    ASSERT_EQ(m->getNumberOfSubTitle(), 2u);
    // A SubTitle without an Alias reads as an empty string and does not fail.
    EXPECT_EQ(m->getSubTitleAlias(0), L"");
    EXPECT_EQ(m->getSubTitleAlias(1), L"x");
    // A key frame without a clip id gets through the parser, whereas one without a frameCount is
    // refused in RefusedDocuments. Only the conformity check reports the missing id.
    EXPECT_EQ(m->getDiscKeyFrameFrameCount(), 7u);
    EXPECT_FALSE(m->testConformity()); // the key frame has no clip id
    // Repeated UserSpecificDate elements add up in document order, unlike UserDiscId, where the
    // second one replaces the first.
    EXPECT_EQ(m->getUserSpecificDateType(1), L"t2");
    EXPECT_EQ(m->getUserDiscId(), L"Label");
    // Line breaks and tabs inside the text are kept, and both kinds of reference are resolved.
    EXPECT_EQ(m->getDescription(), L"one & two\u00E9\n\tthree");
    EXPECT_EQ(m->getKestoIdRef(), L"0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(m->getXmlnsLib(), L"urn:schemas-merid:lib");
    // An empty Description keeps its value unset.
    EXPECT_TRUE(parsed(discMetaXml("<Description></Description>"))->getRoot()->getDescription()->emptyValue());
}

TEST(DiscMetaParser, RootNamespacesAsDeclared)
{
    // The default declaration, or the declaration of the root's own prefix, names the namespace as it
    // stands; any other prefixed declaration leaves the default. An attribute with the local name lib
    // names the lib namespace.
    const std::string children = std::string("<KestoIdRef value=\"") + kKesto +
                                 "\"/><InitializedDate value=\"2024-01-02T03:04:05Z\"/>";
    // In each row xmlns and lib are the values expected after parsing. The last row shows that an
    // empty default declaration differs from none: it gives an empty namespace, while the second
    // row, with no default declaration, falls back to ver.1.00. A root without xmlns:lib gets the
    // standard lib namespace.
    const struct {
        std::string root;
        std::string end;
        const wchar_t* xmlns;
        const wchar_t* lib;
    } cases[] = {
        {"<dm:DiscMeta xmlns:dm=\"urn:schemas-merid:discMeta:ver.2.00\" xmlns:lib=\"L\">", "</dm:DiscMeta>",
         L"urn:schemas-merid:discMeta:ver.2.00", L"L"},
        {"<DiscMeta xmlns:dm=\"urn:schemas-merid:discMeta:ver.2.00\">", "</DiscMeta>",
         L"urn:schemas-merid:discMeta:ver.1.00", L"urn:schemas-merid:lib"},
        {"<DiscMeta xmlns=\"urn:other\">", "</DiscMeta>", L"urn:other", L"urn:schemas-merid:lib"},
        {"<DiscMeta xmlns=\"\">", "</DiscMeta>", L"", L"urn:schemas-merid:lib"},
    };
    // The children carry no prefix, so in the first row they stand outside the namespace of their
    // dm:DiscMeta root. They are accepted because elements are matched by local name.
    for (const auto& c : cases) {
        auto m = parsed(c.root + children + c.end);
        EXPECT_EQ(m->getXmlns(), c.xmlns) << c.root;
        EXPECT_EQ(m->getXmlnsLib(), c.lib) << c.root;
    }
}

// Walks a manager through its three early states: no root, a root without children, and required
// children without values. Each state fails with its own message.
TEST(DiscMetaManager, WithoutRootAndFreshTree)
{
    DiscMetaManager m;
    EXPECT_TRUE(carries(sdkFailure([&] { m.testUserDiscId(); }), "no root element"));
    // Unlike testUserDiscId, the conformity check answers false when there is no root and does not
    // throw.
    EXPECT_FALSE(m.testConformity());
    // Both clear calls must be harmless without a root; they run outside sdkFailure, so an
    // exception would end the test.
    m.clearSubTitle();
    m.clearUserSpecificDate();
    m.createRoot();
    // createRoot adds no children, and the setter does not create the missing element itself.
    EXPECT_TRUE(carries(sdkFailure([&] { m.setKestoIdRef(std::wstring(L"00")); }), "no kestoIdRef element"));
    EXPECT_TRUE(carries(sdkFailure([&] { m.getInitializedDate(); }), "no initializedDate element"));
    // Now the elements exist but hold nothing, so the error moves from a missing element to an
    // unset value.
    m.createChildElements();
    const auto unset = sdkFailure([&] { m.getKestoIdRef(); });
    // Reading an unset value is an internal error, whereas a refused document gives
    // OSKO_ERROR_DISC_CORRUPTED.
    EXPECT_EQ(unset.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(unset, "hexBinary value is not set"));
    EXPECT_TRUE(carries(sdkFailure([&] { m.getInitializedDate(); }), "lib:dateTimeType value is not set"));
    // An absent MainTitle reads as empty. TypedOperations shows the other case, where the element
    // exists without its text and the same getter throws.
    EXPECT_EQ(m.getMainTitle(), L"");
    std::ostringstream out;
    // Both required values are unset here; the message is the one for the kesto id, which is
    // written first.
    const auto serialized = sdkFailure([&] { m.serialize(out, nullptr); });
    EXPECT_EQ(serialized.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(serialized, "hexBinary value is not set"));
}

TEST(DiscMetaManager, TypedOperations)
{
    DiscMetaManager m;
    // No createRoot call is needed before this one: the next line already gets an index error and
    // not "no root element".
    m.createChildElements();
    // The message gives the index asked for and then the count: 0/0 on the empty list, 3/2 after
    // two appends.
    EXPECT_TRUE(carries(sdkFailure([&] { m.getSubTitle(0); }), "sub title index = 0/0"));
    m.push_backSubTitle(L"one");
    m.push_backSubTitle(L"two", L"alias", L"en");
    EXPECT_TRUE(carries(sdkFailure([&] { m.getSubTitle(3); }), "sub title index = 3/2"));
    EXPECT_TRUE(carries(sdkFailure([&] { m.getUserSpecificDate(0); }), "user specific date index = 0/0"));
    EXPECT_EQ(m.getSubTitleAlias(0), L"");
    EXPECT_EQ(m.getSubTitleAliasXmlLang(1), L"en");

    // Creates the MainTitle for the alias alone, so testMainTitle is true while its usAscii text
    // is still unset and getMainTitle throws.
    m.setMainTitleAlias(L"Alias", L"ja");
    EXPECT_TRUE(m.testMainTitle());
    EXPECT_EQ(m.getMainTitleAlias(), L"Alias");
    EXPECT_TRUE(carries(sdkFailure([&] { m.getMainTitle(); }), "stringType value is not set"));

    EXPECT_TRUE(carries(sdkFailure([&] { m.getDiscKeyFrameClipId(); }), "no discKeyFrame element"));
    // The frame count can be set as a number or as text and read back either way, whichever was
    // used to set it.
    m.setDiscKeyFrame(L"C0001", 25u);
    EXPECT_EQ(m.getDiscKeyFrameFrameCountAsString(), L"25");
    m.setDiscKeyFrame(L"C0002", std::wstring(L"26"));
    EXPECT_EQ(m.getDiscKeyFrameFrameCount(), 26u);
    // Removes the old key frame so that the failing call below has to create a new element.
    m.clearDiscKeyFrame();
    // An assignment rejected after the element was created leaves the element with what came before.
    EXPECT_TRUE(carries(sdkFailure([&] { m.setDiscKeyFrame(L"C0003", std::wstring()); }),
                        "integerType invalid string (empty)"));
    // The clip id is assigned before the frame count, so C0003 stays although the empty count was
    // rejected.
    EXPECT_EQ(m.getDiscKeyFrameClipId(), L"C0003");
    // A rejected append appends nothing.
    EXPECT_EQ(sdkFailure([&] { m.push_backUserSpecificDate(L"t", std::wstring(L"not a date")); }).code,
              OSKO_ERROR_INTERNAL);
    // Differs from the key frame above: here a bad date keeps the whole entry out of the list.
    EXPECT_EQ(m.getNumberOfUserSpecificDate(), 0u);

    // Brings back the state without a root, where even asking for a count throws and does not
    // return 0.
    m.setRoot(nullptr);
    EXPECT_TRUE(carries(sdkFailure([&] { m.getNumberOfSubTitle(); }), "no root element"));
}

// Checks the written text in both styles, then that reading it and writing it again loses nothing.
TEST(DiscMetaManager, WritesAndReadsBack)
{
    DiscMetaManager m;
    m.createChildElements();
    m.setKestoIdRef(std::wstring(kKestoW));
    m.setInitializedDate(L"2024-01-02T03:04:05+09:00");
    m.setMainTitle(L"Main");
    // Adds the alias to the MainTitle made by the line before and keeps its usAscii text. The
    // characters chosen are ones that must be escaped.
    m.setMainTitleAlias(L"A<&>", L"ja");
    m.push_backSubTitle(L"plain");
    m.setUserDiscId(L"Label");
    m.setDescription(L"line one\n\tline two & more");
    const std::string plain = written(m, nullptr);
    // Pins the exact layout: the order of the children, one tab per level, and a SubTitle without
    // alias as a single empty tag. In element text the greater-than sign is escaped too.
    EXPECT_NE(plain.find("<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.1.00\" xmlns:lib=\"urn:schemas-merid:lib\">\n"
                         "\t<KestoIdRef value=\"0123456789ABCDEF0123456789ABCDEF\"/>\n"
                         "\t<InitializedDate value=\"2024-01-02T03:04:05+09:00\"/>\n"
                         "\t<MainTitle usAscii=\"Main\">\n\t\t<lib:Alias xml:lang=\"ja\">A&lt;&amp;&gt;</lib:Alias>\n"
                         "\t</MainTitle>\n\t<SubTitle usAscii=\"plain\"/>\n"),
              std::string::npos)
        << plain;
    const std::string prefixed = written(m, L"dm");
    EXPECT_NE(prefixed.find("<dm:DiscMeta xmlns:dm=\"urn:schemas-merid:discMeta:ver.1.00\""), std::string::npos);
    // The chosen prefix applies to the disc meta elements only; Alias keeps its lib prefix.
    EXPECT_NE(prefixed.find("\t\t<lib:Alias xml:lang=\"ja\">"), std::string::npos) << prefixed;
    EXPECT_NE(prefixed.find("\t<dm:UserDiscId value=\"Label\"/>\n"), std::string::npos) << prefixed;
    // Both styles must parse to the same values.
    for (const std::string& text : {plain, prefixed}) {
        auto back = parsed(text);
        EXPECT_EQ(back->getDescription(), L"line one\n\tline two & more");
        EXPECT_EQ(back->getMainTitleAlias(), L"A<&>");
        EXPECT_EQ(back->getUserDiscId(), L"Label");
        EXPECT_EQ(back->getInitializedDate(), L"2024-01-02T03:04:05+09:00");
        // The prefixed document also has to come back as the plain text, byte for byte, so neither
        // prefix nor indentation may leak into the tree.
        EXPECT_EQ(written(*back, nullptr), plain);
    }
}

// Works on the elements directly, without a manager, to reach checks that the manager's own
// serialize does not run into.
TEST(DiscMetaElements, TextElementsNeedThePrettyPrinter)
{
    auto root = std::make_shared<NS_DISCMETA::DiscMetaElement>();
    root->createChildElements();
    // Both required values are filled in so that serialize does not stop at an unset value before
    // it reaches the Description.
    root->getKestoIdRef()->setValue(std::wstring(kKestoW));
    root->getInitializedDate()->setValue(std::wstring(L"2024-01-02T03:04:05Z"));
    auto description = std::make_shared<NS_DISCMETA::DescriptionElement>();
    description->setValue(std::wstring(L"d"));
    root->setDescription(description);
    std::ostringstream out;
    // The printer is given a pointer to this stream, so the stream must be declared first and
    // outlive it.
    xercesc_x::StdOutputStream stream(out);
    xercesc_x::SAX2Printer printer(&stream, "UTF-8", xercesc::XMLFormatter::UnRep_CharRef, false);
    const auto failure = sdkFailure([&] { root->serialize(&printer, nullptr, nullptr); });
    EXPECT_EQ(failure.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(failure, "invalid XML printer")) << failure.text;
    // The list accessors check their index.
    EXPECT_EQ(rvxml_test::xmlMessage([&] { root->getSubTitle(0); }), "index out of range");
    // The list is empty, so a first index of 1 already lies past its end.
    EXPECT_EQ(rvxml_test::xmlMessage([&] { root->eraseUserSpecificDate(1, 0); }), "index out of range");
}

TEST(DiscMetaHostile, EntitiesAndLargeLists)
{
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/rvxml_discmeta_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string secret = dir + "/secret.txt";
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // any document is parsed.
    std::ofstream(secret) << "SECRET";
    std::string laughs = "<!DOCTYPE DiscMeta [\n<!ENTITY l0 \"lol\">\n";
    // Each level refers ten times to the one below: l1 is 10 copies of "lol", l2 is 100, and l9
    // would be 1,000,000,000 copies, about 3 GB of text if fully expanded.
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">\n";
    }
    // The first document points an external entity at the file, the second uses the nested
    // entities.
    for (const std::string& doc :
         {discMetaXml("<Description>before &x; after</Description>",
                      "<!DOCTYPE DiscMeta [<!ENTITY x SYSTEM \"" + secret + "\">]>\n"),
          discMetaXml("<Description>&l9;</Description>", laughs + "]>\n")}) {
        // Either outcome is accepted, a refusal or a successful parse, but the file's content must
        // not show up in the written document.
        const auto failure = sdkFailure([&] {
            auto m = parsed(doc);
            EXPECT_EQ(written(*m, nullptr).find("SECRET"), std::string::npos);
        });
        if (failure.code != 0) {
            EXPECT_EQ(failure.code, OSKO_ERROR_DISC_CORRUPTED);
        }
        // Error text is checked as well, since a message can quote parts of its input.
        EXPECT_EQ(failure.text.find("SECRET"), std::string::npos);
    }
    // rmdir removes only an empty directory, so the file goes first.
    std::remove(secret.c_str());
    rmdir(dir.c_str());

    std::string titles;
    // Many small siblings instead of deep nesting: each of the 100,000 must be kept.
    for (int i = 0; i < 100000; ++i)
        titles += "<SubTitle usAscii=\"t\"/>";
    auto m = parsed(discMetaXml(titles));
    EXPECT_EQ(m->getNumberOfSubTitle(), 100000u);
}

} // namespace rvxml_discmeta_test
