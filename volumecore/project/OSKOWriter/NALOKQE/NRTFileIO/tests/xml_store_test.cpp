// Document holder: the store step (order, text form, blank lines, namespaces), loading, searching.
#include <NRTFileIO/XMLImpl.h>

#include <string>

#include <gtest/gtest.h>

#include <NRTFileIO/ElementTemplate.h>
#include <OSKOCOREAPI/xstring.h>

namespace {

using OSKOCORE_XML::XMLStoreImpl;
using xercesc_x::w2x;

// Checks the document holder XMLImpl by building or loading a document, storing it as one of the
// document types and comparing the text. The tests cover element order, namespaces, escapes, blank
// lines, searching and the limits on nesting and declarations. Several load the stored text into a
// second holder to show that nothing was lost. A document has to come from init or load before
// root(), add() or a successful store. Failures are told apart by the code of the ImplException.
class XMLStoreTest : public ::testing::Test {
protected:
    // Appends as the last child, so the order of the calls is the document order before the store.
    // Returning the element lets calls be nested; the parent has to belong to the current document
    // of doc.
    xercesc::DOMElement* add(xercesc::DOMNode* parent, const wchar_t* name)
    {
        xercesc::DOMElement* element = NRTFileIOBinding::createElement(doc.getDocument(), name);
        parent->appendChild(element);
        return element;
    }
    xercesc::DOMElement* root() { return doc.getDocument()->getDocumentElement(); }
    // Copies by the buffer's size, so the result holds exactly the stored bytes and can be
    // compared to the last line feed.
    std::string stored(XMLStoreImpl::XMLType type)
    {
        FileBuffer buffer;
        doc.store(buffer, type);
        return std::string(reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getBufferSize());
    }
    // Position of `needle` in `text`, failing the test when it is missing.
    std::size_t at(const std::string& text, const std::string& needle)
    {
        const std::size_t position = text.find(needle);
        EXPECT_NE(position, std::string::npos) << needle << " in\n" << text;
        return position;
    }

    XMLImpl doc;
};

TEST_F(XMLStoreTest, WritesUtf8WithTabsAndEscapesWithoutUndeclaredNamespaces)
{
    doc.init(L"urn:schemas-merid:nonRealTimeMeta:ver.2.00", L"NonRealTimeMeta");
    // Declares the prefix that lib:Alias below needs when the stored text is parsed again.
    root()->setAttribute(w2x(L"xmlns:lib").c_str(), w2x(L"urn:schemas-merid:lib:ver.2.00").c_str());
    xercesc::DOMElement* duration = add(root(), L"Duration");
    duration->setAttribute(w2x(L"value").c_str(), w2x(L"12").c_str());
    xercesc::DOMElement* title = add(root(), L"Title");
    title->setAttribute(w2x(L"usAscii").c_str(), w2x(L"a&b<c>d\"e \u00e9").c_str());
    add(title, L"lib:Alias");
    xercesc::DOMElement* text = add(root(), L"Description");
    text->appendChild(doc.getDocument()->createTextNode(w2x(L"x < y").c_str()));

    const std::string xml = stored(XMLStoreImpl::NRT_META);
    EXPECT_EQ(xml.find("xmlns=\"\""), std::string::npos);
    EXPECT_EQ(xml.find("\n\n"), std::string::npos);
    // The XML declaration is exactly 38 characters long.
    EXPECT_EQ(xml.compare(0, 38, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), 0) << xml;
    at(xml, "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.00\" "
            "xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\">\n");
    at(xml, "\n\t<Duration value=\"12\"/>\n");
    // The markup characters become entities, while U+00E9 is written as its two UTF-8 bytes C3 A9
    // and not as a character reference. The child sits one tab deeper than its parent.
    at(xml, "\n\t<Title usAscii=\"a&amp;b&lt;c&gt;d&quot;e \xc3\xa9\">\n\t\t<lib:Alias/>\n\t</Title>\n");
    at(xml, "\n\t<Description>x &lt; y</Description>\n");
    // The closing tag has 18 characters and the line feed makes 19, so nothing may follow the
    // root.
    EXPECT_EQ(xml.substr(xml.size() - 19), "</NonRealTimeMeta>\n");

    // The stored text is a document the parser reads back.
    XMLImpl again;
    // The input source refers to the bytes of xml without copying them, so the string has to live
    // through the load. "m.xml" is just an id for the source.
    again.load(xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), "m.xml"));
    ASSERT_TRUE(again.getDocument());
    EXPECT_TRUE(XMLImpl::searchFromRoot(again.getDocument(), {L"NonRealTimeMeta", L"Title", L"lib:Alias"}));
}

TEST_F(XMLStoreTest, OrdersElementsByTheFormatsTable)
{
    doc.init(L"urn:schemas-merid:nonRealTimeMeta:ver.2.00", L"NonRealTimeMeta");
    // The elements are added out of order on purpose: an unknown one comes first and Duration,
    // which has to end up first, comes late.
    add(root(), L"Unknown1");
    add(root(), L"PlanningMetadataRef");
    add(root(), L"OriginalMaterial");
    add(root(), L"Unknown2");
    xercesc::DOMElement* table = add(root(), L"LtcChangeTable");
    add(root(), L"Duration");
    add(root(), L"RelevantFiles");
    for (const wchar_t* frame : {L"9", L"3"}) // equal keys keep their order
        add(table, L"LtcChange")->setAttribute(w2x(L"frameCount").c_str(), w2x(frame).c_str());

    const std::string xml = stored(XMLStoreImpl::NRT_META);
    const std::size_t duration = at(xml, "<Duration");
    const std::size_t ltcTable = at(xml, "<LtcChangeTable");
    const std::size_t original = at(xml, "<OriginalMaterial");
    const std::size_t relevant = at(xml, "<RelevantFiles");
    const std::size_t planning = at(xml, "<PlanningMetadataRef");
    const std::size_t unknown1 = at(xml, "<Unknown1");
    const std::size_t unknown2 = at(xml, "<Unknown2");
    EXPECT_LT(duration, ltcTable);
    EXPECT_LT(ltcTable, original);
    EXPECT_LT(original, relevant);
    EXPECT_LT(relevant, planning);
    EXPECT_LT(planning, unknown1);
    EXPECT_LT(unknown1, unknown2);
    // 9 was added before 3 and stays there: the children are sorted by element name, not by
    // frameCount.
    EXPECT_LT(at(xml, "frameCount=\"9\""), at(xml, "frameCount=\"3\""));
}

TEST_F(XMLStoreTest, NamespacesOfTheVersionInForce)
{
    struct Case {
        const char* what;
        XMLStoreImpl::XMLType type;
        const wchar_t* root;
        bool osko23;
        const char* expectDefault;
        // Null means that the store leaves the prefix's old URI alone.
        const char* expectLib;
    };
    const Case cases[] = {
        {"index", XMLStoreImpl::INDEX, L"indexFile", false, "urn:schemas-merid:index:ver.2.00", nullptr},
        {"index, 2.3 mode", XMLStoreImpl::INDEX, L"indexFile", true, "urn:schemas-merid:index:ver.1.40", nullptr},
        {"clip information", XMLStoreImpl::CLIP_INFO, L"smil", false, "urn:schemas-merid:edl:ver.2.00:clipInfo",
         nullptr},
        {"disc meta, 2.3 mode", XMLStoreImpl::DISC_META, L"DiscMeta", true, "urn:schemas-merid:discMeta:ver.1.00",
         "urn:schemas-merid:lib"},
        {"metadata, 2.3 mode", XMLStoreImpl::NRT_META, L"NonRealTimeMeta", true,
         "urn:schemas-merid:nonRealTimeMeta:ver.1.30", "urn:schemas-merid:lib:ver.1.40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc.setOsko23Mode(c.osko23);
        // Neither this URI nor "urn:old" is one of the expected new ones, so a match below shows
        // that the store rewrote the declaration by type and mode.
        doc.init(L"urn:anything", c.root);
        root()->setAttribute(w2x(L"xmlns:lib").c_str(), w2x(L"urn:old").c_str());
        const std::string xml = stored(c.type);
        at(xml, std::string("xmlns=\"") + c.expectDefault + "\"");
        at(xml, std::string("xmlns:lib=\"") + (c.expectLib ? c.expectLib : "urn:old") + "\"");
    }

    // Without a namespace declaration nothing is rewritten.
    doc.setOsko23Mode(false);
    // The mode stays in the holder from the last case, so it was reset first. With a null
    // namespace the root has no declaration, and the store must not add one.
    doc.init(nullptr, L"indexFile");
    const std::string plain = stored(XMLStoreImpl::INDEX);
    EXPECT_EQ(plain.find("xmlns"), std::string::npos) << plain;
}

TEST_F(XMLStoreTest, DeepNestingIsBounded)
{
    // par and switch refer to each other in the order table: a deep chain is ordered only so far.
    doc.init(L"urn:x", L"smil");
    // Below smil, body and par the loop adds 200 elements, alternating switch and par, so
    // metastream lies on level 204. This depth still has to be stored.
    xercesc::DOMNode* node = add(add(root(), L"body"), L"par");
    for (int i = 0; i < 200; ++i)
        node = add(node, i % 2 ? L"par" : L"switch");
    add(node, L"metastream");
    const std::string xml = stored(XMLStoreImpl::CLIP_INFO);
    at(xml, "<metastream/>");

    // node is still the last par, on level 203, so the new chain starts beside metastream and ends
    // on level 303, which the store refuses.
    for (int i = 0; i < 100; ++i)
        node = add(node, L"deeper");
    FileBuffer buffer;
    try {
        doc.store(buffer, XMLStoreImpl::CLIP_INFO);
        // FAIL returns from the test and by default throws nothing, so the handler below sees just
        // what store threw.
        FAIL() << "no exception";
    } catch (const ImplException& e) {
        EXPECT_EQ(e.getCode(), 0x8400000bu);
    }
}

// Values a reader would change unless they are escaped, and values the blank-line pass would cut.
struct StoredValue {
    const char* name;
    const wchar_t* value;
};
const StoredValue kStoredValues[] = {
    {"tab", L"A\tB"},
    {"line feed", L"A\nB"},
    {"carriage return", L"A\rB"},
    {"CR LF", L"A\r\nB"},
    {"empty line", L"A\n\nC"},
    {"line of blanks", L"A\n \t\nC"},
    {"blanks", L"   "},
    {"markup characters", L"& < > \" '"},
    {"trailing line break", L"A\n"},
};

// Every value of every kind of document comes back from the stored text as it was given, in an
// attribute and as the text of an element of its own.
TEST_F(XMLStoreTest, ValuesComeBackAsTheyWereGiven)
{
    // The type, not the root name, picks the rules: smil appears three times with different types.
    const struct {
        XMLStoreImpl::XMLType type;
        const wchar_t* root;
        const wchar_t* element;   // a child that the order table knows
    } kinds[] = {
        {XMLStoreImpl::INDEX, L"indexFile", L"clipTable"},
        {XMLStoreImpl::EDIT_LIST, L"smil", L"head"},
        {XMLStoreImpl::NRT_META, L"NonRealTimeMeta", L"Description"},
        {XMLStoreImpl::CLIP_INFO, L"smil", L"body"},
        {XMLStoreImpl::DISC_META, L"DiscMeta", L"Description"},
        {XMLStoreImpl::DISC_INFO, L"discinfo", L"history"},
        {XMLStoreImpl::COMPONENT_INFO, L"smil", L"body"},
    };
    for (const auto& kind : kinds) {
        for (const StoredValue& v : kStoredValues) {
            SCOPED_TRACE(std::string(xercesc_x::w2c(kind.root)) + ", " + v.name);
            // Each round starts a new document in the same holder, so no element of the previous
            // value is left.
            doc.init(L"urn:x", kind.root);
            add(root(), L"Before");
            xercesc::DOMElement* element = add(root(), kind.element);
            // The same value goes into an attribute and a text, because a parser treats white
            // space differently in the two.
            element->setAttribute(w2x(L"value").c_str(), w2x(v.value).c_str());
            element->appendChild(doc.getDocument()->createTextNode(w2x(v.value).c_str()));
            add(root(), L"After")->setAttribute(w2x(L"value").c_str(), w2x(L"plain").c_str());
            const std::string xml = stored(kind.type);

            XMLImpl again;
            again.load(xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), "v.xml"));
            ASSERT_TRUE(again.getDocument()) << xml;
            xercesc::DOMNode* read = XMLImpl::searchFromRoot(again.getDocument(), {kind.root, kind.element});
            ASSERT_TRUE(read) << xml;
            EXPECT_EQ(xercesc_x::x2w(XMLImpl::getAttribute(read, L"value")->getNodeValue()), v.value) << xml;
            // The text has to match to the last character: layout added inside the element, or a
            // blank line cut from the value, would show here.
            EXPECT_EQ(xercesc_x::x2w(read->getTextContent()), v.value) << xml;
            // Around the values the layout is as before.
            at(xml, "\n\t<Before/>\n");
            // The neighbours have to keep a line of their own, even when the value between them
            // holds line breaks or blanks.
            at(xml, "\n\t<After value=\"plain\"/>\n");
        }
    }
}

// Escapes are written only where a reader would change the value.
TEST_F(XMLStoreTest, EscapesOnlyWhatAReaderWouldChange)
{
    doc.init(L"urn:x", L"DiscMeta");
    xercesc::DOMElement* description = add(root(), L"Description");
    description->setAttribute(w2x(L"value").c_str(), w2x(L"a\tb\nc\rd e").c_str());
    description->appendChild(doc.getDocument()->createTextNode(w2x(L"a\tb\nc\rd\r\ne").c_str()));
    add(root(), L"UserDiscId")->appendChild(doc.getDocument()->createTextNode(w2x(L"  ").c_str()));
    const std::string xml = stored(XMLStoreImpl::DISC_META);
    // The two blanks are the element's whole content and therefore a value, so they are neither
    // dropped nor taken for layout.
    at(xml, "\n\t<UserDiscId>  </UserDiscId>\n");
    // A parser turns a raw tab, line feed or carriage return in an attribute into a blank, so all
    // three are escaped there. In text only the carriage return would change: "d", CR, LF, "e"
    // becomes "d&#xD;", a real line feed and "e".
    at(xml, "\n\t<Description value=\"a&#x9;b&#xA;c&#xD;d e\">a\tb\nc&#xD;d&#xD;\ne</Description>\n");

    // A container emptied of its elements keeps only layout: stored self-closed, as before.
    const std::string text = "<indexFile xmlns=\"urn:x\">\n\t<clipTable>\n\t\t<clip clipId=\"C0001\"/>\n\t</clipTable>\n"
                             "\t<editlistTable>\n\t</editlistTable>\n</indexFile>\n";
    doc.load(xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "i.xml"));
    xercesc::DOMNode* clip = doc.searchFromRoot({L"indexFile", L"clipTable", L"clip"});
    ASSERT_TRUE(clip);
    // removeChild hands back the detached node, and release frees it; a node has to be detached
    // before it may be released.
    clip->getParentNode()->removeChild(clip)->release();
    // Both tables hold nothing but line breaks and tabs now, which do not count as content. The
    // namespace has changed from "urn:x" to the one for the index type.
    EXPECT_EQ(stored(XMLStoreImpl::INDEX), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<indexFile xmlns=\"urn:schemas-merid:index:ver.2.00\">\n"
                                           "\t<clipTable/>\n\t<editlistTable/>\n</indexFile>\n");
}

TEST(XMLStoreText, BlankLinesAreRemoved)
{
    // In turn: an empty line, a line of tabs and a blank, a leading empty line, and a last line of
    // white space without a line feed. The final pair starts with a tab but has content, so its
    // indentation stays.
    const std::pair<std::string, std::string> cases[] = {
        {"<a>\n\n<b/>\n", "<a>\n<b/>\n"},
        {"<a>\n\t\t \n<b/>\n", "<a>\n<b/>\n"},
        {"\n<a/>", "<a/>"},
        {"<a/>\n\t ", "<a/>\n"},
        {"\t<a/>\n", "\t<a/>\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XMLStoreImpl::removeBlankLines(c.first), c.second) << c.first;

    // Inside a value nothing is removed, and its line is not blank.
    const std::string text = "<a>\n\t\n<b>x\n\n \n</b>\n<c>  </c>\n \n";
    const std::size_t x = text.find('x');
    const std::size_t blanks = text.find("  <");
    // Ranges are start and end offsets, the end not included: "x", two line feeds, a blank and a
    // line feed are 5 characters, and the blanks in c are 2. Only the tab line after <a> and the
    // last line lie outside and are removed.
    EXPECT_EQ(XMLStoreImpl::removeBlankLines(text, {{x, x + 5}, {blanks, blanks + 2}}),
              "<a>\n<b>x\n\n \n</b>\n<c>  </c>\n");
}

TEST_F(XMLStoreTest, StoreNeedsADocument)
{
    FileBuffer buffer;
    try {
        // The fixture is new for each test and neither init nor load was called, so the holder has
        // no document yet.
        doc.store(buffer, XMLStoreImpl::INDEX);
        FAIL() << "no exception";
    } catch (const ImplException& e) {
        EXPECT_EQ(e.getCode(), 0x84000002u);
    }
}

// Elements nested `depth` deep, the outermost with `declarations` namespace declarations.
std::string xmlStoreNested(int depth, int declarations)
{
    std::string text = "<a";
    // The numbered prefixes p0, p1 and so on keep the names distinct; a repeated attribute would
    // make the text malformed and hide the limit under test.
    for (int i = 0; i < declarations; ++i)
        text += " xmlns:p" + std::to_string(i) + "=\"u\"";
    text += ">";
    // Starts at 1 because the outermost tag is already written, while the closing loop starts at
    // 0: depth 3 gives three opening and three closing tags.
    for (int i = 1; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

TEST_F(XMLStoreTest, LoadOfABrokenOrUnboundedTextLeavesNoDocument)
{
    // The pairs 64 and 65, 1000 and 1001 sit on both sides of each limit, so a change of either by
    // one fails a case.
    const struct {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        {"broken", "<a><b></a>", false},
        {"64 deep", xmlStoreNested(64, 1), true},
        {"65 deep", xmlStoreNested(65, 1), false},
        {"100,000 deep", xmlStoreNested(100000, 0), false},
        {"1000 declarations", xmlStoreNested(1, 1000), true},
        {"1001 declarations", xmlStoreNested(1, 1001), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            doc.load(
                xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(c.text.data()), c.text.size(), "x.xml"));
            // Reached only when load did not throw.
            EXPECT_TRUE(c.loads);
            EXPECT_NE(doc.getDocument(), nullptr);
        } catch (const ImplException& e) {
            EXPECT_FALSE(c.loads);
            EXPECT_EQ(e.getCode(), 0x84000003u);
            // The holder is shared by the cases, and "65 deep" follows one that loaded: a failed
            // load has to drop the earlier document too.
            EXPECT_EQ(doc.getDocument(), nullptr);
        }
    }
}

TEST_F(XMLStoreTest, SearchHelpers)
{
    const std::string text = "<indexFile xmlns=\"urn:x\"><clipTable>"
                             "<clip clipId=\"C0001\" umid=\"1\"/><clip clipId=\"C0002\" umid=\"2\"/>"
                             "</clipTable></indexFile>";
    doc.load(xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "i.xml"));
    const std::vector<const wchar_t*> path = {L"indexFile", L"clipTable", L"clip"};
    // The path starts with the root's own name, and the attribute pair then picks among the clips:
    // C0002 is the second, recognized by its umid 2.
    xercesc::DOMNode* clip = doc.searchFromRoot(path, L"clipId", L"C0002");
    ASSERT_TRUE(clip);
    EXPECT_EQ(xercesc_x::x2w(XMLImpl::getAttribute(clip, L"umid")->getNodeValue()), L"2");
    // The root is named indexFile, so a path starting with "index" finds nothing even though the
    // rest of it would match.
    EXPECT_FALSE(doc.searchFromRoot({L"index", L"clipTable", L"clip"}, L"clipId", L"C0002"));
    EXPECT_FALSE(doc.searchFromRoot(path, L"clipId", L"C0003"));
    // Without an attribute pair the first clip in document order is returned, the same node that
    // two steps of searchChild reach.
    EXPECT_EQ(doc.searchFromRoot(path), XMLImpl::searchChild(XMLImpl::searchChild(
                                            doc.getDocument()->getDocumentElement(), L"clipTable"), L"clip"));
    // A path of one name tests the root itself, and the namespace declaration can be matched like
    // any other attribute.
    EXPECT_TRUE(doc.searchFromRoot({L"indexFile"}, L"xmlns", L"urn:x"));
    EXPECT_FALSE(XMLImpl::getAttribute(clip, L"absent"));
}

} // namespace
