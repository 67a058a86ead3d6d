// Alias list: parser rules, manager look-ups and name translations, writing back.
#include <RVXML/AliasListManager.h>

#include <cstdio>
#include <sstream>

#include <OSKOCOREAPI/OSKOError.h>

#include "rvxml_test_support.h"

namespace rvxml_alias_test {

using namespace OSKOCORE::RVXML;
using rvxml_test::carries;
using rvxml_test::sdkFailure;
using rvxml_test::umid44;

// The attribute name is a parameter because it decides the kind of entry: clipId, editlistId or
// componentId. The texts are pasted in unescaped, so id and value must not contain a quote, an
// ampersand or a less-than sign.
std::string aliasXml(const std::string& idAttribute, const std::string& id, const std::string& value, int seed = 1)
{
    return "<alias " + idAttribute + "=\"" + id + "\" umid=\"" + umid44(seed) + "\" value=\"" + value + "\"/>";
}

// The clips text lands inside clipTable and rest directly after it, so the default document has an
// empty editlistTable and no componentTable. rootAttrs replaces the whole attribute text: passing
// "" gives a root without namespace and without kestoIdRef.
std::string listXml(const std::string& clips, const std::string& rest = "<editlistTable/>",
                    const std::string& rootAttrs = "xmlns=\"urn:schemas-merid:aliasList:ver.1.00\" "
                                                   "kestoIdRef=\"0123456789ABCDEF0123456789ABCDEF\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList " + rootAttrs + "><clipTable>" + clips +
           "</clipTable>" + rest + "</aliasList>";
}

// A refused document leaves this helper as the exception thrown by parse, which is what
// RefusedDocuments catches.
std::shared_ptr<AliasListManager> parsed(const std::string& text)
{
    auto manager = std::make_shared<AliasListManager>();
    std::istringstream in(text);
    manager->parse(in);
    return manager;
}

// A null prefix writes plain element names; L"al" writes them as al:aliasList and declares the
// namespace as xmlns:al.
std::string written(AliasListManager& manager, const wchar_t* prefix)
{
    std::ostringstream out;
    manager.serialize(out, prefix);
    return out.str();
}

UMID someUmid(unsigned char fill)
{
    UMID umid;
    umid.bytes.assign(32, fill);
    return umid;
}

// The text of someUmid(fill) as kept: the basic form's length byte 0x13.
std::string umidText(unsigned char fill)
{
    // Two hex digits and the terminating NUL.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", fill);
    std::string text;
    // Byte 12 is written as 13 whatever the fill. For fill 3 the text is twelve times 03, then 13,
    // then nineteen times 03, 64 digits in all.
    for (int i = 0; i < 32; ++i)
        text += i == 12 ? "13" : pair;
    return text;
}

TEST(RvxmlAlias, CanonicalNames)
{
    // Two clips share the value MyClip, and the value of C0005 itself looks like a clip id, so the
    // look-ups below show which entry wins.
    auto m = parsed(listXml(aliasXml("clipId", "C0003", "MyClip") + aliasXml("clipId", "C0004", "MyClip") +
                            aliasXml("clipId", "C0005", "C0007")));
    // MyClip gives C0003, the first of the two entries. C0007.MXF gives C0005, because a matching
    // alias goes before reading the stem as an id. C0008 and P0002 match no alias and are taken as
    // ids themselves. The endings M02 and A01 are not part of the name looked up.
    struct Case {
        const wchar_t* name;
        int type;
        const wchar_t* id;
    } cases[] = {
        {L"Clip/MyClip.MXF", 12, L"C0003"}, {L"MyClipM02.KLV", 20, L"C0003"}, {L"C0007.MXF", 12, L"C0005"},
        {L"C0008.MXF", 12, L"C0008"},       {L"MyClip.klv", 20, L"C0003"},   {L"P0002A01.MXF", 22, L"P0002"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m->getCanonicalName(c.name, c.type), c.id) << xercesc_x::w2c(c.name);
    // Other is neither an alias value nor a canonical id, so there is nothing to fall back on and
    // the look-up throws.
    const auto other = sdkFailure([&] { m->getCanonicalName(L"Clip/Other.MXF", 12); });
    EXPECT_EQ(other.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(other, "no alias entry for non-canonical filename \"Clip/Other.MXF\""));
    EXPECT_TRUE(carries(sdkFailure([&] { m->getCanonicalName(L"X.XML", 13); }), "unexpected filename \"X.XML\""));
    // An empty value is a value: the empty stem of ".MXF" finds it.
    m->push_backAlias(L"C0006", someUmid(6), L"");
    EXPECT_EQ(m->getCanonicalName(L"Clip/.MXF", 12), L"C0006");
    // The opposite direction: an id with an entry gives its value and an id without one gives
    // itself. Text that is not an id throws, even MyClip, which exists as a value.
    EXPECT_EQ(m->getArbitraryName(L"C0003"), L"MyClip");
    EXPECT_EQ(m->getArbitraryName(L"C0009"), L"C0009");
    EXPECT_EQ(m->getArbitraryName(L"P0001"), L"P0001");
    EXPECT_TRUE(carries(sdkFailure([&] { m->getArbitraryName(L"MyClip"); }), "id = MyClip"));
}

TEST(RvxmlAlias, NewListWithoutComponentTable)
{
    AliasListManager m;
    // Before createChildElements there is no root; writing and looking up both throw, with
    // slightly different messages.
    EXPECT_TRUE(carries(sdkFailure([&] { written(m, nullptr); }), "no root element"));
    EXPECT_TRUE(carries(sdkFailure([&] { m.testAlias(L"C0001"); }), "no root_ element"));
    m.createChildElements();
    // The reference has to be set before writing, since serialize refuses a list without it (see
    // the end of ParserPlacesEntries). Sixteen bytes of 0xAB become 32 digits.
    m.setKestoIdRef(std::vector<unsigned char>(16, 0xAB));
    EXPECT_EQ(written(m, nullptr), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<aliasList xmlns=\"urn:schemas-merid:aliasList:ver.1.00\" kestoIdRef=\"" +
                                       std::string("ABABABABABABABABABABABABABABABAB") +
                                       "\">\n\t<clipTable/>\n\t<editlistTable/>\n</aliasList>\n");
    EXPECT_EQ(m.getNumberOfClipAliases(), 0u);
    const auto noTable = sdkFailure([&] { m.getNumberOfComponentAliases(); });
    // The exception carries OSKO_ERROR_NONE, so this failure shows by the throw and its message,
    // not by its code.
    EXPECT_EQ(noTable.code, OSKO_ERROR_NONE);
    EXPECT_TRUE(carries(noTable, "no componentTable element"));
    // The P of the id sends the entry to the component table, which createChildElements did not
    // make.
    EXPECT_EQ(sdkFailure([&] { m.push_backAlias(L"P0001", someUmid(1), L"x"); }).code, OSKO_ERROR_NONE);
    // The totals fail the same way once the clip and edit-list parts have run; the clear has emptied those.
    m.push_backAlias(L"C0001", someUmid(1), L"One");
    const auto total = sdkFailure([&] { m.getNumberOfAliases(); });
    EXPECT_EQ(total.code, OSKO_ERROR_NONE);
    EXPECT_TRUE(carries(total, "no componentTable element"));
    const auto cleared = sdkFailure([&] { m.clearAliases(); });
    EXPECT_EQ(cleared.code, OSKO_ERROR_NONE);
    EXPECT_TRUE(carries(cleared, "no componentTable element"));
    EXPECT_EQ(m.getNumberOfClipAliases(), 0u);
    // Unlike the counts, these queries do without the table: the entry is reported as not there,
    // and both name translations fall back to the id itself.
    EXPECT_FALSE(m.testAlias(L"P0001"));
    EXPECT_EQ(m.getArbitraryName(L"P0001"), L"P0001");
    EXPECT_EQ(m.getCanonicalName(L"P0001A01.MXF", 22), L"P0001");
}

TEST(RvxmlAlias, EditingEntries)
{
    AliasListManager m;
    m.createChildElements();
    m.setKestoIdRef(L"00");
    m.push_backAlias(L"C0002", someUmid(2), L"Two");
    m.push_backAlias(L"C0001", someUmid(1), L"One");
    // Adding an id that is already present replaces its entry and moves it to the end. C0002,
    // C0001, C0002 therefore leaves two entries in the order C0001, C0002, which is insertion
    // order and not sorting, and the UMID kept is the one with fill 3.
    m.push_backAlias(L"C0002", someUmid(3), L"Again");
    m.push_backAlias(L"E0001", someUmid(4), L"Cut & <1>");
    EXPECT_EQ(m.getNumberOfClipAliases(), 2u);
    EXPECT_EQ(m.getRoot()->getClipTable()->getIds(), (std::vector<std::wstring>{L"C0001", L"C0002"}));
    EXPECT_EQ(xercesc_x::w2c(m.getUmid(L"C0002").c_str()), umidText(3));
    // Overwriting needs an existing entry and throws without one, while erasing an unknown id
    // further down does nothing.
    const auto missing = sdkFailure([&] { m.overwriteValue(L"C0009", L"x"); });
    EXPECT_TRUE(carries(missing, "no alias element"));
    m.overwriteAlias(L"C0001", someUmid(5), L"Uno");
    EXPECT_EQ(m.getValue(L"C0001"), L"Uno");
    m.eraseAlias(L"C0009");
    const std::string text = written(m, L"al");
    // The searched text stops before the closing quote, so it matches whatever digits follow the
    // 00.
    EXPECT_NE(text.find("<al:aliasList xmlns:al=\"urn:schemas-merid:aliasList:ver.1.00\" kestoIdRef=\"00"),
              std::string::npos);
    EXPECT_NE(text.find("\t\t<al:alias clipId=\"C0001\" umid=\"" + umidText(5) + "\" value=\"Uno\"/>\n"),
              std::string::npos)
        << text;
    // The ampersand and the less-than sign are escaped in the attribute, the greater-than sign is
    // written as it is.
    EXPECT_NE(text.find("<al:alias editlistId=\"E0001\" umid=\"" + umidText(4) + "\" value=\"Cut &amp; &lt;1>\"/>"),
              std::string::npos)
        << text;
    // Written back and parsed again, the list holds the same entries.
    auto again = parsed(text);
    EXPECT_EQ(again->getValue(L"E0001"), L"Cut & <1>");
    EXPECT_EQ(again->getRoot()->getClipTable()->getIds(), (std::vector<std::wstring>{L"C0001", L"C0002"}));
}

TEST(RvxmlAlias, ParserPlacesEntries)
{
    // An entry goes into the table that encloses it, whatever its id attribute says, so P0001
    // stays in the clip table. The second C0001 replaces the first and moves to the end. P0002
    // stands after the closed componentTable and is still found. The al prefix is bound to another
    // namespace, and the editlistTable is recognised all the same.
    auto m = parsed(listXml(aliasXml("componentId", "P0001", "InClipTable") + aliasXml("clipId", "C0001", "A") +
                                aliasXml("clipId", "C0002", "B") + aliasXml("clipId", "C0001", "C"),
                            "<al:editlistTable/><componentTable/>" +
                                aliasXml("componentId", "P0002", "Loose"),
                            "xmlns:al=\"urn:x\" kestoIdRef=\"00\""));
    EXPECT_EQ(m->getRoot()->getClipTable()->getIds(), (std::vector<std::wstring>{L"P0001", L"C0002", L"C0001"}));
    EXPECT_EQ(m->getValue(L"P0002"), L"Loose");
    // The root declares no default namespace here, yet the getter answers with the standard one.
    EXPECT_EQ(m->getXmlns(), L"urn:schemas-merid:aliasList:ver.1.00");
    // Parsing accepts a root without kestoIdRef; only writing it back fails.
    auto noKesto = parsed(listXml("", "<editlistTable/>", ""));
    EXPECT_EQ(sdkFailure([&] { written(*noKesto, nullptr); }).code, OSKO_ERROR_INTERNAL);
}

TEST(RvxmlAlias, RefusedDocuments)
{
    // An alias before any table and one after a closed clipTable are refused with different
    // messages. The last document is cut at 120 characters, inside the kestoIdRef value, so the
    // XML itself is broken and only the general message is left.
    struct Case {
        std::string document;
        std::string message;
    } cases[] = {
        {listXml("", ""), "EditlistTable element non-existent"},
        {"<aliasList><editlistTable/></aliasList>", "ClipTable element non-existent"},
        {listXml("", "<editlistTable/>", "xmlns=\"urn:schemas-merid:alias\""),
         "unknown xmlns attribute value: urn:schemas-merid:alias"},
        {listXml(aliasXml("clipId", "C0000", "x")), "idType invalid string: \"C0000\""},
        {listXml(aliasXml("clipId", "X0001", "x")), "idType invalid string: \"X0001\""},
        {"<aliasList><clipTable a=\"1\"/><editlistTable/></aliasList>", "unknown attribute: a"},
        {listXml("<foo/>"), "unknown element name: foo"},
        {listXml("<alias umid=\"" + umid44(1) + "\" value=\"v\"/>"), "no clipId in Alias"},
        {listXml(aliasXml("clipId", "C0001", "x") + "<x/>"), "unknown element name: x"},
        {"<aliasList kestoIdRef=\"00\"><clipTable/>" + aliasXml("clipId", "C0001", "Loose") +
             "<editlistTable/></aliasList>",
         "Alias element is not a child of a table"},
        {"<aliasList><alias/></aliasList>", "no table element"},
        {listXml(aliasXml("clipId", "C0001", "x")).substr(0, 120), "unknown error on parsing ALIAS"},
    };
    for (const Case& c : cases) {
        const auto failure = sdkFailure([&] { parsed(c.document); });
        // The refusals share one code, the final code of the document kind, so the message is what
        // tells them apart.
        EXPECT_EQ(failure.code, OSKO_ERROR_DISC_CORRUPTED) << c.message;
        EXPECT_TRUE(carries(failure, c.message)) << c.message << " / " << failure.text;
    }
}

} // namespace rvxml_alias_test
