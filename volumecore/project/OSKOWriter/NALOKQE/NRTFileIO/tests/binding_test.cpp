// Binding templates: attribute kinds both ways, element trees, emptiness, date-time text.
#include <NRTFileIO/ElementTemplate.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>

#include <OSKOCOREAPI/xstring.h>

namespace {

using xercesc_x::w2x;
using xercesc_x::x2w;

// One struct carries a member for each kind of attribute binding below. status has no attribute of
// its own; it takes part only through optionalNumber.
struct Entry {
    unsigned char key[16];
    // Room for five letters and the terminator; the 6 given to idAttr has to match this size.
    wchar_t id[6];
    unsigned long long count;
    long long signedCount;
    unsigned int number;
    bool flag;
    int status;
};

struct Record {
    unsigned char umid[32];
    std::vector<Entry> entries;
    Entry single;
};

AttributeHex<Entry, 16, &Entry::key> keyAttr(L"key");
AttributeString<Entry, 6, &Entry::id> idAttr(L"id");
AttributeInt64U<Entry, &Entry::count> countAttr(L"count");
AttributeInt64U<Entry, &Entry::signedCount> signedAttr(L"signed");
AttributeUInt32<Entry, &Entry::number> numberAttr(L"number");
AttributeBool<Entry, &Entry::flag> flagAttr(L"flag");
// The element bindings receive this array as a bare pointer with a hand-written count, so adding
// or removing an entry means changing the 6 in every binding that uses it.
Attribute<Entry>* const entryAttributes[] = {&keyAttr, &idAttr, &countAttr, &signedAttr, &numberAttr, &flagAttr};

ElementV<Entry, Record, &Record::entries> entryElement(L"entry", entryAttributes, 6, nullptr, 0);
ElementS<Entry, Record, &Record::single> singleElement(L"single", entryAttributes, 6, nullptr, 0);
// A second binding of the same name never receives elements.
ElementV<Entry, Record, &Record::entries> shadowElement(L"entry", nullptr, 0, nullptr, 0);

// This kind of attribute reaches its bytes through get() rather than a member pointer. The index
// is ignored because a record has one umid.
class UmidAttribute : public AttributeUmid32_22<Record> {
public:
    using AttributeUmid32_22<Record>::AttributeUmid32_22;
    const unsigned char* get(const Record& record, std::size_t) override { return record.umid; }
};
UmidAttribute umidAttr(L"umid");
Attribute<Record>* const recordAttributes[] = {&umidAttr};
// Order matters: children are written in this order, and when reading, the first binding that
// matches a name takes the element, so entryElement has to stand before shadowElement.
ElementBase<Record>* const recordChildren[] = {&entryElement, &shadowElement, &singleElement};
RootElement<Record> recordRoot(L"lib:Record", recordAttributes, 1, recordChildren, 3);

// Emptiness: a container without attributes over a vector member.
struct Holder {
    std::vector<Entry> entries;
};
ElementV<Entry, Holder, &Holder::entries> heldEntry(L"entry", entryAttributes, 6, nullptr, 0);
ElementBase<Holder>* const heldChildren[] = {&heldEntry};
// The last argument decides whether an empty container still yields its element: here it is left
// out, in alwaysContainer it is created.
SelfElement<Holder> optionalContainer(L"table", nullptr, 0, heldChildren, 1, false);
SelfElement<Holder> alwaysContainer(L"table", nullptr, 0, heldChildren, 1, true);

// The 1 is the status value at which number is left out; with status 0 it is written.
OptionalAttribute<AttributeUInt32<Entry, &Entry::number>, Entry, int> optionalNumber(1, L"number");
Attribute<Entry>* const optionalAttributes[] = {&optionalNumber};
ElementV<Entry, Holder, &Holder::entries> optionalEntry(L"entry", optionalAttributes, 1, nullptr, 0);

class BindingTest : public ::testing::Test {
protected:
    // Xerces must already be initialised when this runs. The document starts with one element,
    // root, to which the tests attach their output.
    void SetUp() override
    {
        static const XMLCh core[] = {u'C', u'o', u'r', u'e', 0};
        impl = xercesc::DOMImplementationRegistry::getDOMImplementation(core);
        doc = impl->createDocument(nullptr, w2x(L"root").c_str(), nullptr);
        root = doc->getDocumentElement();
    }
    // Releasing the document also frees root and every node attached to it, so pointers to them
    // end here.
    void TearDown() override { doc->release(); }

    std::wstring attr(xercesc::DOMElement* element, const wchar_t* name)
    {
        return x2w(element->getAttribute(w2x(name).c_str()));
    }
    // The index is zero-based and counts elements only: the node type is tested before k++, so
    // text or comment nodes don't advance it. The result is null when there are too few elements.
    xercesc::DOMElement* child(xercesc::DOMNode* node, std::size_t index)
    {
        std::size_t k = 0;
        for (xercesc::DOMNode* c = node->getFirstChild(); c; c = c->getNextSibling()) {
            if (c->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && k++ == index)
                return static_cast<xercesc::DOMElement*>(c);
        }
        return nullptr;
    }
    std::size_t elementCount(xercesc::DOMNode* node)
    {
        std::size_t k = 0;
        // The comparison adds 1 for an element and 0 for another node.
        for (xercesc::DOMNode* c = node->getFirstChild(); c; c = c->getNextSibling())
            k += c->getNodeType() == xercesc::DOMNode::ELEMENT_NODE;
        return k;
    }

    xercesc::DOMImplementation* impl = nullptr;
    xercesc::DOMDocument* doc = nullptr;
    xercesc::DOMElement* root = nullptr;
};

// Turns the outcome into a comparable value: 0 when the action returns normally, otherwise the
// code of the ImplException. Exceptions of other types pass through and fail the test.
KQE_RESULT codeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ImplException& e) {
        return e.getCode();
    }
    return 0;
}

TEST_F(BindingTest, WritesAndReadsBackARecordTree)
{
    Record record{};
    // The first ten bytes are filler and the other 22 count from 0 to 21. The expected text starts
    // at 00 and ends at 15 (21 in hex) with no EE, which proves that only bytes 10 to 31 are
    // written.
    for (int i = 0; i < 32; ++i)
        record.umid[i] = static_cast<unsigned char>(i < 10 ? 0xEE : i - 10);
    Entry entry{};
    for (int i = 0; i < 16; ++i)
        entry.key[i] = static_cast<unsigned char>(0xA0 + i);
    std::wcscpy(entry.id, L"C0001");
    // The largest 64-bit value; formatting it as signed would give -1. number gets the 32-bit
    // maximum for the same reason.
    entry.count = 18446744073709551615ull;
    entry.signedCount = 1234;
    entry.number = 4294967295u;
    entry.flag = true;
    record.entries = {entry, entry};
    record.single = entry;

    EXPECT_FALSE(recordRoot.toXML(doc, root, record, 0));
    EXPECT_EQ(attr(root, L"umid"), L"000102030405060708090A0B0C0D0E0F101112131415");
    // Both bindings of the vector write it: 2 + 2 entries, then the single one.
    ASSERT_EQ(elementCount(root), 5u);
    xercesc::DOMElement* first = child(root, 0);
    EXPECT_EQ(x2w(first->getNodeName()), L"entry");
    EXPECT_EQ(attr(first, L"key"), L"A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
    EXPECT_EQ(attr(first, L"id"), L"C0001");
    EXPECT_EQ(attr(first, L"count"), L"18446744073709551615");
    EXPECT_EQ(attr(first, L"signed"), L"1234");
    EXPECT_EQ(attr(first, L"number"), L"4294967295");
    EXPECT_EQ(attr(first, L"flag"), L"true");
    // Index 4 follows the four entry elements, so this also checks that the order of
    // recordChildren is kept.
    EXPECT_EQ(x2w(child(root, 4)->getNodeName()), L"single");
}

TEST_F(BindingTest, ReadingAppendsEntriesInDocumentOrder)
{
    xercesc::DOMDocument* lib = impl->createDocument();
    xercesc::DOMElement* libRoot = lib->createElement(w2x(L"lib:Record").c_str());
    lib->appendChild(libRoot);
    for (const wchar_t* id : {L"A", L"B", L"C"}) {
        xercesc::DOMElement* e = lib->createElement(w2x(L"entry").c_str());
        e->setAttribute(w2x(L"id").c_str(), w2x(id).c_str());
        e->setAttribute(w2x(L"key").c_str(), w2x(L"a0a1a2a3a4a5a6a7a8a9aaabacadaeaf").c_str());
        e->setAttribute(w2x(L"count").c_str(), w2x(L"not a number").c_str());
        libRoot->appendChild(e);
    }
    Record record{};
    // One entry exists beforehand, so that replacing the list can be told from appending to it: 1
    // + 3 gives the 4 expected below.
    record.entries.resize(1);
    std::wcscpy(record.entries[0].id, L"old");
    getList(recordRoot, libRoot, record);
    ASSERT_EQ(record.entries.size(), 4u);
    EXPECT_EQ(std::wstring(record.entries[0].id), L"old");
    EXPECT_EQ(std::wstring(record.entries[1].id), L"A");
    EXPECT_EQ(std::wstring(record.entries[3].id), L"C");
    EXPECT_EQ(record.entries[1].key[15], 0xAF);
    EXPECT_EQ(record.entries[1].count, 0u); // not a number: left as it was

    // A document element of another name reads nothing.
    Record untouched{};
    // The name lacks the lib: prefix that recordRoot expects, so even a well-named entry child
    // must be ignored.
    xercesc::DOMDocument* other = impl->createDocument(nullptr, w2x(L"Record").c_str(), nullptr);
    other->getDocumentElement()->appendChild(other->createElement(w2x(L"entry").c_str()));
    getList(recordRoot, other->getDocumentElement(), untouched);
    EXPECT_TRUE(untouched.entries.empty());
    other->release();
    lib->release();
}

TEST_F(BindingTest, AttributeTextsOfTheWrongFormThrowTheirCodes)
{
    struct Case {
        const char* what;
        Attribute<Entry>* binding;
        const wchar_t* text;
        KQE_RESULT code;
    };
    // A code of 0 means no exception. Hex text needs exactly two digits per byte, 32 for the key.
    // Strings are measured in UTF-8 bytes plus terminator: five letters take 6 and fit, six take
    // 7, and two 3-byte letters also take 7 although they are only two characters.
    const Case cases[] = {
        {"hex, 32 lower-case digits", &keyAttr, L"a0a1a2a3a4a5a6a7a8a9aaabacadaeaf", 0},
        {"hex, 31 digits", &keyAttr, L"A0A1A2A3A4A5A6A7A8A9AAABACADAEA", 0x84000009},
        {"hex, 33 digits", &keyAttr, L"A0A1A2A3A4A5A6A7A8A9AAABACADAEAF0", 0x84000009},
        {"hex, not a digit", &keyAttr, L"G0A1A2A3A4A5A6A7A8A9AAABACADAEAF", 0x84000009},
        {"string of five letters", &idAttr, L"C0001", 0},
        {"string of six letters", &idAttr, L"C00001", 0x84000008},
        {"string of two 3-byte letters", &idAttr, L"\u3042\u3044", 0x84000008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entry entry{};
        std::wcscpy(entry.id, L"keep");
        EXPECT_EQ(codeOf([&] { c.binding->fromXML(w2x(c.text).c_str(), entry); }), c.code);
        // A rejected string must leave the old field untouched; this isn't checked for the key.
        if (c.code != 0 && c.binding == &idAttr) {
            EXPECT_EQ(std::wstring(entry.id), L"keep");
        }
    }
}

TEST_F(BindingTest, BooleanTexts)
{
    // Numbers other than zero count as true, and unknown text gives false instead of throwing.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"true", true}, {L"false", false}, {L"1", true}, {L"2", true}, {L"0", false}, {L"yes", false}};
    for (const auto& c : cases) {
        Entry entry{};
        // Starting from the opposite value makes the check fail if fromXML leaves the flag alone.
        entry.flag = !c.second;
        flagAttr.fromXML(w2x(c.first).c_str(), entry);
        EXPECT_EQ(entry.flag, c.second) << std::string(xercesc_x::w2c(c.first));
    }
}

TEST_F(BindingTest, EmptyContainersFollowTheirAlwaysCreateFlag)
{
    const Holder empty;
    EXPECT_TRUE(optionalContainer.createElement(doc, root, &empty, 0));
    EXPECT_EQ(elementCount(root), 0u);
    // The result reports emptiness, not whether an element was made: it is true here too, although
    // the element is created.
    EXPECT_TRUE(alwaysContainer.createElement(doc, root, &empty, 0));
    ASSERT_EQ(elementCount(root), 1u);
    EXPECT_FALSE(child(root, 0)->hasChildNodes());

    // An element with attribute bindings is never empty, even when its optional one is omitted.
    Holder omitted;
    omitted.entries.resize(1);
    omitted.entries[0].status = 1;
    omitted.entries[0].number = 7;
    // Created by doc but never attached to root, so it is released separately at the end.
    xercesc::DOMElement* table = doc->createElement(w2x(L"table").c_str());
    // A vector binding's createElement takes one entry, whereas the containers above take the
    // whole Holder.
    EXPECT_FALSE(optionalEntry.createElement(doc, table, &omitted.entries[0], 0));
    ASSERT_TRUE(child(table, 0));
    EXPECT_FALSE(child(table, 0)->hasAttribute(w2x(L"number").c_str()));
    omitted.entries[0].status = 0;
    optionalEntry.createElement(doc, table, &omitted.entries[0], 0);
    // Each call appends another element, so the second result is at index 1.
    EXPECT_EQ(attr(child(table, 1), L"number"), L"7");
    table->release();
}

TEST(ReadString, LimitIsInUtf8BytesWithTerminator)
{
    wchar_t field[6] = L"xxxxx";
    EXPECT_TRUE(readString(field, L"ABCDE", 6));
    EXPECT_EQ(std::wstring(field), L"ABCDE");
    // Six letters and the terminator need 7 bytes; the refusal must leave the earlier ABCDE in
    // place.
    EXPECT_FALSE(readString(field, L"ABCDEF", 6));
    EXPECT_EQ(std::wstring(field), L"ABCDE");
    EXPECT_FALSE(readString(field, L"\u00e9\u00e9\u00e9", 6)); // 6 bytes + terminator
    // Two 2-byte letters and the terminator take 5 bytes, within the limit of 6.
    EXPECT_TRUE(readString(field, L"\u00e9\u00e9", 6));
}

class SetTimeTest : public BindingTest {
protected:
    void TearDown() override
    {
        if (saved.empty())
            unsetenv("TZ");
        else
            setenv("TZ", saved.c_str(), 1);
        // The C library keeps its own copy of the zone settings, so tzset has to follow a change
        // of TZ.
        tzset();
        BindingTest::TearDown();
    }
    // Formats one fixed instant, noon UTC on 1 June 2020, under the given zone. Repeated calls
    // overwrite the same attribute on root.
    std::wstring timeText(const char* zone)
    {
        if (saved.empty() && std::getenv("TZ"))
            saved = std::getenv("TZ");
        setenv("TZ", zone, 1);
        tzset();
        MXFTimestamp noon;
        noon.year = 2020;
        noon.month = 6;
        noon.day = 1;
        noon.hour = 12;
        // A non-zero part below the second shows that the text carries no fraction. Minute and
        // second are not assigned, so the expected texts rely on them starting at zero.
        noon.quarterMilliseconds = 200;
        setTime(root, L"lastUpdate", noon);
        return attr(root, L"lastUpdate");
    }
    std::string saved;
};

TEST_F(SetTimeTest, WritesTheInstantInTheLocalZone)
{
    // A zero offset is written as Z, not as +00:00.
    EXPECT_EQ(timeText("UTC"), L"2020-06-01T12:00:00Z");
    // POSIX zone strings count hours west of UTC, so the sign is reversed in the text: XXX-1 lies
    // an hour east, and 12:00 becomes 13:00+01:00.
    EXPECT_EQ(timeText("XXX-1"), L"2020-06-01T13:00:00+01:00");
    // West by 5:30, so 12:00 becomes 06:30; this also covers an offset with minutes.
    EXPECT_EQ(timeText("XXX+5:30"), L"2020-06-01T06:30:00-05:30");
}

} // namespace
