// Alias stream writer: new lists, edits, records, the store through the C alias library, the
// parse and check against a volume's index, the facade on and off a volume, hostile files.
#include <NRTFileIO/AliasStreamWriter.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <NALOKQE/IndexFile.h>
#include <NALOKQE/OBase.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOCOREAPI/xstring.h>

#include "idx_fixture.h"

namespace {

using idxtest::umidText;

// Bytes 01 23 45 67 89 AB CD EF twice: the fixture index's kestoId.
const unsigned char kKesto[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                  0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
// The 16 bytes of kKesto as 32 upper-case hex digits. The two must change together: tests hand the
// bytes to init() and look for this text in the document and in the stored file.
const char kKestoText[] = "0123456789ABCDEF0123456789ABCDEF";
// A UMID seed that names nothing of the fixture index (its UMID texts repeat every 16 seeds).
constexpr int kUnknownSeed = 16;
// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string aliasFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr unsigned kAliasWriteType = 10;  // permits the index and alias writers

// The exact bytes store() must give for a list that has only been through init(): each empty table
// still has its closing tag on a line of its own, and the namespace is version 1.00. A list with a
// component table is expected under 1.10 instead.
const std::string kEmptyList = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList xmlns=\"urn:schemas-"
                                           "merid:aliasList:ver.1.00\" kestoIdRef=\"") +
                               kKestoText +
                               "\">\n\t<clipTable>\n\t</clipTable>\n\t<editlistTable>\n\t</editlistTable>\n"
                               "</aliasList>\n";

// The value goes in as it stands, so a caller that wants markup characters passes them escaped, as
// in "a&amp;b". The attribute name decides which table the entry suits: clipId or editlistId.
std::string entryXml(const char* attribute, const std::string& id, int seed, const std::string& value)
{
    return "<alias " + std::string(attribute) + "=\"" + id + "\" umid=\"" + umidText(seed) + "\" value=\"" + value +
           "\"/>";
}

// A negative seed means that the id is also the seed, as for the fixture's own clips. A separate
// seed gives an entry whose UMID belongs to some other id or to none, such as clip 9 with
// kUnknownSeed.
std::string clipEntry(int id, const std::string& value, int seed = -1)
{
    return entryXml("clipId", idxtest::idText('C', id), seed < 0 ? id : seed, value);
}

// Both tables are written even when empty, and there is no component table. Passing another kesto
// id makes a list that belongs to a different volume than the fixture index.
std::string aliasXml(const std::string& clips, const std::string& editlists = "", const std::string& kesto = kKestoText)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList xmlns=\"urn:schemas-merid:aliasList:ver.1.00\" "
           "kestoIdRef=\"" +
           kesto + "\">\n<clipTable>" + clips + "</clipTable>\n<editlistTable>" + editlists +
           "</editlistTable></aliasList>\n";
}

// The fixture index: clips 1-3, edit list 1 (seed 201), components 1 and 2 (seeds 301, 302).
std::string indexDocument()
{
    // The fixture's UMID texts repeat every 16 seeds: the clips carry no audio and their video takes
    // seed 5, so that no material shares a UMID with a clip, an edit list or a component.
    std::string video = idxtest::videoXml();
    // 44 hex digits are the 22 bytes of a UMID. The text of seed 99 must be present: replace()
    // throws std::out_of_range when find() returns npos, so a changed fixture shows up here and
    // not as a puzzling parse result later.
    video.replace(video.find(umidText(99)), 44, umidText(5));
    std::string clips;
    for (int i = 1; i <= 3; ++i) clips += idxtest::clipXml(i, 0, "fps=\"59.94i\" dur=\"100\"", video);
    std::string doc = idxtest::indexXml(clips, idxtest::editListXml(1), idxtest::componentXml(1) + idxtest::componentXml(2));
    // The clips' and components' own files, as a volume names them.
    for (const char* id : {"C0001", "C0002", "C0003", "P0001", "P0002"}) {
        const std::string from = "file=\"" + std::string(id) + ".MXF\"";
        // The new name is longer than the old one, file="C0001C01.SMI" for file="C0001.MXF", so
        // the position is searched afresh for each id. An id that the document does not name ends
        // in an exception, as above.
        doc.replace(doc.find(from), from.size(), "file=\"" + std::string(id) + "C01.SMI\"");
    }
    return doc;
}

// Turns the 44 digits of a seed's UMID into bytes, two digits for each: byte 3 comes from
// characters 6 and 7. The reference to an array of 22 makes the compiler refuse a field of another
// size.
void setUmid(unsigned char (&umid)[22], int seed)
{
    const std::string text = umidText(seed);
    for (int i = 0; i < 22; ++i)
        umid[i] = static_cast<unsigned char>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
}

// Fills the three record types, which differ in the name of their id field. The field comes in as
// a pointer to a member array, from which N is deduced, so the copy of the id is bounded by the
// real size of the field.
template <class Record, std::size_t N>
Record aliasRecord(wchar_t (Record::*field)[N], const wchar_t* id, int seed, const std::wstring& value)
{
    // The record starts zeroed, and the id copy stops at N - 1 characters, so a long id is cut and
    // still terminated.
    Record alias{};
    std::wcsncpy(alias.*field, id, N - 1);
    setUmid(alias.umid, seed);
    // At most 63 wide characters are copied. The values used in this file are shorter, so the
    // length limits they probe are met by the writer and not by this helper.
    std::wcsncpy(alias.value, value.c_str(), 63);
    return alias;
}

Alias::ClipAlias clipAlias(const wchar_t* id, int seed, const std::wstring& value)
{
    return aliasRecord(&Alias::ClipAlias::clipId, id, seed, value);
}

Alias::EditlistAlias editlistAlias(const wchar_t* id, int seed, const std::wstring& value)
{
    return aliasRecord(&Alias::EditlistAlias::EditlistId, id, seed, value);
}

Alias::ComponentAlias componentAlias(const wchar_t* id, int seed, const std::wstring& value)
{
    return aliasRecord(&Alias::ComponentAlias::ComponentId, id, seed, value);
}

// Takes the length from the buffer, not from a terminator, so a stray zero byte in the stored file
// would show up in a comparison.
std::string storedText(AliasStreamWriterImpl& impl)
{
    FileBuffer buffer;
    impl.getFileBuffer(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getBufferSize());
}

// Keeps the order of the table, which the tests rely on to see that a rename or a delete hits the
// right entry and that an added alias comes last.
std::vector<std::wstring> clipValues(const Alias::AliasData& data)
{
    std::vector<std::wstring> values;
    for (const Alias::ClipAlias& alias : data.clipTable.alias)
        values.emplace_back(alias.value);
    return values;
}

// Gives each test a temporary volume with an empty KESTO folder. The provider, the cached index
// and the C library's settings belong to the process and not to the test, so they are reset around
// each one.
class AliasWriterTest : public metalib_testing::MetaArenaTest {
protected:
    void SetUp() override
    {
        MetaArenaTest::SetUp();
        idxtest::resetProcessState();
        IndexFile::clear();
        char pattern[] = "/tmp/alias_writer_XXXXXX";
        // mkdtemp() writes the final name into the pattern itself, so the volume path can be taken
        // from it only after this call.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_volume = pattern;
        m_kesto = m_volume + "/KESTO/";
        std::filesystem::create_directories(m_kesto);
    }
    void TearDown() override
    {
        // The provider was given a bare pointer to m_target, so it is destroyed here, before the
        // fixture's members go.
        destroyNRTMetaFileProvider();
        IndexFile::clear();
        std::filesystem::remove_all(m_volume);
        // These are globals of the process. Left set, they would change how the next test's index
        // or alias list is parsed.
        std::memset(meta_PrsCmpVer, 0, sizeof meta_PrsCmpVer);
        idxResetFormatSwitches();
        OSKO_IDX_MAX_CLIP_NUM = 0;
    }

    // Replaces an existing file, and an empty text still creates one, which is how an empty backup
    // is made. The stream is a temporary, so the file is closed and complete when this returns.
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(m_kesto + name, std::ios::binary) << text;
    }
    // Widens byte by byte, which is right only for ASCII paths. The pattern under /tmp keeps it
    // so.
    std::wstring kesto() const { return std::wstring(m_kesto.begin(), m_kesto.end()); }

    // A provider for a write target on the test volume, or on no volume.
    NRTMetaFileProvider* provider(bool onVolume)
    {
        // Resetting frees the former target while a provider may still point to it. A test that
        // needs a second provider therefore destroys the first one before it calls this again.
        m_target.reset(new OBase(onVolume ? std::wstring(m_volume.begin(), m_volume.end()) : L"", L"", 2, 0, 0, 1));
        NRTMetaFileProviderParameter parameter;
        parameter.base = m_target.get();
        parameter.writeType = kAliasWriteType;
        NRTMetaFileProvider* made = createNRTMetaFileProvider(parameter);
        // An ASSERT needs a function that returns nothing, so failure is only noted here. The
        // callers stop with their own ASSERT_TRUE on the pointer.
        EXPECT_TRUE(made);
        if (made && onVolume) {
            // Compared with the trailing slash: write() puts its files at this same prefix, so the
            // provider and the tests must agree on it exactly.
            EXPECT_EQ(made->getImpl()->getKestoPath(), kesto());
        }
        return made;
    }

    static IOErrorInfo lastError(NRTMetaFileProvider& provider)
    {
        IOErrorInfo error;
        provider.getLastError(error);
        return error;
    }

    // Has no trailing slash, unlike m_kesto.
    std::string m_volume;
    std::string m_kesto;
    // Owned here and only borrowed by the provider, so it must outlive it.
    std::unique_ptr<OBase> m_target;
};

TEST_F(AliasWriterTest, NewListHoldsTheKestoIdAndStoresAsTheEmptyList)
{
    AliasStreamWriterImpl impl;
    ASSERT_EQ(impl.init(kKesto), 0u);
    xercesc::DOMElement* root = impl.getDocument()->getDocumentElement();
    EXPECT_EQ(xercesc_x::x2w(root->getAttribute(xercesc_x::w2x(L"kestoIdRef").c_str())),
              std::wstring(kKestoText, kKestoText + 32));
    EXPECT_TRUE(impl.searchFromRoot({L"aliasList", L"clipTable"}));
    EXPECT_TRUE(impl.searchFromRoot({L"aliasList", L"editlistTable"}));
    // A new list has no component table. It is made when the first component alias is added.
    EXPECT_FALSE(impl.searchFromRoot({L"aliasList", L"componentTable"}));

    ASSERT_EQ(impl.store(), 0u);
    EXPECT_EQ(storedText(impl), kEmptyList);
}

TEST_F(AliasWriterTest, EditsFindTheirEntryByValue)
{
    AliasStreamWriterImpl impl;
    ASSERT_EQ(impl.init(kKesto), 0u);
    ASSERT_EQ(impl.addClipAliasName(clipAlias(L"C0001", 1, L"Morning")), 0u);
    // Shares its value with C0001 on purpose, to show which of two equal entries an update picks.
    ASSERT_EQ(impl.addClipAliasName(clipAlias(L"C0002", 2, L"Morning")), 0u);
    ASSERT_EQ(impl.addEditlistAliasName(editlistAlias(L"E0001", 201, L"cut")), 0u);
    ASSERT_EQ(impl.addComponentAliasName(componentAlias(L"P0001", 301, L"part")), 0u);

    // The component table is made after the other two.
    std::vector<std::wstring> tables;
    for (xercesc::DOMNode* n = impl.getDocument()->getDocumentElement()->getFirstChild(); n; n = n->getNextSibling())
        tables.push_back(xercesc_x::x2w(n->getNodeName()));
    EXPECT_EQ(tables, (std::vector<std::wstring>{L"clipTable", L"editlistTable", L"componentTable"}));

    // A shared old value renames the first entry only; ids and unknown values find nothing.
    EXPECT_EQ(impl.updateClipAliasName(L"Morning", L"Evening"), 0u);
    // C0002 is the id of an entry whose value is "Morning". The search compares values only, so an
    // id given as the old name finds nothing.
    EXPECT_EQ(impl.updateClipAliasName(L"C0002", L"x"), 0x8400000au);
    EXPECT_EQ(impl.deleteClipAliasName(L"C0001"), 0x8400000au);
    // "Morning" still stands in the clip table. Each table is searched by itself, so the edit
    // list's update does not see it, nor does the component delete below see "cut".
    EXPECT_EQ(impl.updateEditlistAliasName(L"Morning", L"x"), 0x8400000au);
    EXPECT_EQ(impl.deleteComponentAliasName(L"cut"), 0x8400000au);
    EXPECT_EQ(impl.updateEditlistAliasName(L"cut", L"cut 2"), 0u);

    unsigned code = 0;
    const Alias::AliasData* data = impl.getAliasData(code);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::memcmp(data->kestoIdRef, kKesto, 16), 0);
    // The rename changed the first entry in place: the order stays, and the second "Morning" still
    // belongs to C0002.
    EXPECT_EQ(clipValues(*data), (std::vector<std::wstring>{L"Evening", L"Morning"}));
    EXPECT_EQ(std::wstring(data->clipTable.alias[1].clipId), L"C0002");
    unsigned char umid[22];
    setUmid(umid, 2);
    EXPECT_EQ(std::memcmp(data->clipTable.alias[1].umid, umid, 22), 0);
    ASSERT_EQ(data->editlistTable.alias.size(), 1u);
    EXPECT_EQ(std::wstring(data->editlistTable.alias[0].value), L"cut 2");
    ASSERT_EQ(data->componentTable.alias.size(), 1u);
    EXPECT_EQ(std::wstring(data->componentTable.alias[0].ComponentId), L"P0001");

    // After the rename above, "Morning" matches C0002 alone, so this delete must leave C0001 with
    // "Evening".
    EXPECT_EQ(impl.deleteClipAliasName(L"Morning"), 0u);
    EXPECT_EQ(impl.deleteComponentAliasName(L"part"), 0u);
    // The records are asked for again because they must show the two deletes. The pointer from the
    // earlier call is not used past this point.
    data = impl.getAliasData(code);
    ASSERT_TRUE(data);
    EXPECT_EQ(clipValues(*data), std::vector<std::wstring>{L"Evening"});
    EXPECT_TRUE(data->componentTable.alias.empty());
}

TEST_F(AliasWriterTest, MissingTablesAndMissingDocument)
{
    write("ALIAS.XML", std::string("<aliasList kestoIdRef=\"") + kKestoText + "\"><clipTable/></aliasList>");
    AliasStreamWriterImpl impl;
    ASSERT_EQ(impl.load((m_kesto + "ALIAS.XML").c_str()), 0u);
    // The list was loaded without an editlistTable. A missing clip or edit list table is an error,
    // while the component table is created on demand, as the next call shows with an empty record.
    EXPECT_EQ(impl.addEditlistAliasName(editlistAlias(L"E0001", 201, L"e")), 0x84000006u);
    EXPECT_EQ(impl.addComponentAliasName(Alias::ComponentAlias{}), 0u);
    EXPECT_TRUE(impl.searchFromRoot({L"aliasList", L"componentTable", L"alias"}));

    write("OTHER.XML", "<other><clipTable/></other>");
    // A second load on the same object replaces its document.
    ASSERT_EQ(impl.load((m_kesto + "OTHER.XML").c_str()), 0u);
    // This document does have a clipTable, but under another root element. The tables are looked
    // for below aliasList only, and the component table is not created elsewhere either.
    EXPECT_EQ(impl.addClipAliasName(clipAlias(L"C0001", 1, L"a")), 0x84000006u);
    EXPECT_EQ(impl.addComponentAliasName(Alias::ComponentAlias{}), 0x84000006u);

    // Neither init() nor load() has run, so there is no document. Reads, edits and the store all
    // answer 0x84000002 instead of reaching for one.
    AliasStreamWriterImpl empty;
    unsigned code = 0;
    EXPECT_EQ(empty.getAliasData(code), nullptr);
    EXPECT_EQ(code, 0x84000002u);
    EXPECT_EQ(empty.addClipAliasName(clipAlias(L"C0001", 1, L"a")), 0x84000002u);
    EXPECT_EQ(empty.updateComponentAliasName(L"a", L"b"), 0x84000002u);
    EXPECT_EQ(empty.deleteEditlistAliasName(L"a"), 0x84000002u);
    EXPECT_EQ(empty.store(), 0x84000002u);
}

TEST_F(AliasWriterTest, StoreWritesEveryAliasWholeOrNothing)
{
    AliasStreamWriterImpl impl;
    ASSERT_EQ(impl.init(kKesto), 0u);
    ASSERT_EQ(impl.addClipAliasName(clipAlias(L"C0002", 2, L"a&b<\"c\">")), 0u);
    ASSERT_EQ(impl.addComponentAliasName(componentAlias(L"P0002", 302, L"part")), 0u);
    // A caller's id that fills its field is read within it.
    Alias::EditlistAlias full = editlistAlias(L"", 201, std::wstring(56, L'v'));
    // The id is overwritten with six letters and no terminator among them. The stored text must
    // hold five, "EEEEE", and must not run on into the fields that follow.
    std::wmemset(full.EditlistId, L'E', 6);
    ASSERT_EQ(impl.addEditlistAliasName(full), 0u);
    ASSERT_EQ(impl.store(), 0u);

    const std::string text = storedText(impl);
    // The same writer gives version 1.00 for the empty list. This list has a component table, and
    // its namespace is expected to be 1.10.
    EXPECT_NE(text.find(":ver.1.10\""), std::string::npos) << text;
    EXPECT_NE(text.find("value=\"a&amp;b&lt;&quot;c&quot;&gt;\""), std::string::npos) << text;
    EXPECT_NE(text.find("<alias editlistId=\"EEEEE\" umid=\"" + umidText(201) + "\" value=\"" + std::string(56, 'v') +
                        "\"/>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<componentTable>\n\t\t<alias componentId=\"P0002\" umid=\"" + umidText(302) +
                        "\" value=\"part\"/>"),
              std::string::npos)
        << text;

    // 3 + 19 * 3 = 60 UTF-8 bytes: no alias is cut to its field, the list is not stored.
    ASSERT_EQ(impl.addClipAliasName(clipAlias(L"C0001", 1, L"abc" + std::wstring(19, L'\x3042'))), 0u);
    EXPECT_EQ(impl.store(), 0x8400000cu);
    // Names the one entry that is too long, with its table, its id and both sizes. The entries
    // added before it fit and are not listed, although the failure keeps them from being stored as
    // well.
    EXPECT_EQ(impl.unfitAliases(),
              std::vector<std::wstring>{L"the alias abc" + std::wstring(19, L'\x3042') +
                                        L" of clip C0001 takes 60 bytes where the alias list stores it, 56 fit"});
}

// What the list stores is what a load gives back: characters a reader would turn into blanks are
// written as references, blanks and markup characters as they are. An alias whose stored form
// passes the field's 56 bytes is never cut: the list is not stored.
TEST_F(AliasWriterTest, StoredValuesComeBackAsTheyWereGiven)
{
    const std::wstring x51(51, L'x');
    const std::string s51(51, 'x');
    const struct {
        const char* name;
        std::wstring value;
        std::string stored;  // empty: refused
    } cases[] = {
        {"tab", L"A\tB", "A&#x9;B"},
        {"line feed", L"A\nB", "A&#xA;B"},
        {"carriage return", L"A\rB", "A&#xD;B"},
        {"empty line", L"A\n\nC", "A&#xA;&#xA;C"},
        {"blanks", L"   ", "   "},
        {"markup characters", L"a & b < c > \"d\"", "a &amp; b &lt; c &gt; &quot;d&quot;"},
        {"56 ampersands", std::wstring(56, L'&'), [] {
             // 56 ampersands take 280 bytes in the file and still fit, so a markup character
             // counts as one byte towards the 56. A tab is different: its reference &#x9; counts
             // in full, which is why 51 letters and a tab make exactly 56.
             std::string out;
             for (int i = 0; i < 56; ++i)
                 out += "&amp;";
             return out;
         }()},
        {"56 bytes", std::wstring(56, L'x'), std::string(56, 'x')},
        {"57 bytes", std::wstring(57, L'x'), ""},
        {"51 and a tab: 56 stored", x51 + L"\t", s51 + "&#x9;"},
        {"52 and a tab: 57 stored", x51 + L"x\t", ""},
        {"52 and a line feed", x51 + L"x\n", ""},
        {"40 and four line feeds", std::wstring(40, L'y') + L"\n\n\n\n", ""},
        {"three-byte characters to 56", L"ab" + std::wstring(18, L'\x3042'), "ab" + [] {
             // Two letters and 18 characters of three UTF-8 bytes make 2 + 54 = 56 bytes, the most
             // that fits. One letter more, in the next case, is refused.
             std::string out;
             for (int i = 0; i < 18; ++i)
                 out += "\xe3\x81\x82";
             return out;
         }()},
        {"three-byte characters to 57", L"abc" + std::wstring(18, L'\x3042'), ""},
        {"four-byte character past 56", std::wstring(53, L'x') + L"\x1F600", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AliasStreamWriterImpl impl;
        ASSERT_EQ(impl.init(kKesto), 0u);
        ASSERT_EQ(impl.addClipAliasName(clipAlias(L"C0001", 1, c.value)), 0u);
        // A refused value must be reported exactly once, and since nothing was stored there is
        // nothing to load back. The last case lands here too: 53 letters and one four-byte
        // character make 57 bytes.
        if (c.stored.empty()) {
            EXPECT_EQ(impl.store(), 0x8400000cu);
            EXPECT_EQ(impl.unfitAliases().size(), 1u);
            continue;
        }
        ASSERT_EQ(impl.store(), 0u);
        EXPECT_TRUE(impl.unfitAliases().empty());
        const std::string text = storedText(impl);
        EXPECT_NE(text.find("value=\"" + c.stored + "\"/>"), std::string::npos) << text;
        write("ALIAS.XML", text);
        // A second writer reads the stored bytes from the file, so the comparison cannot pass on
        // what the first one still holds in memory.
        AliasStreamWriterImpl again;
        ASSERT_EQ(again.load((m_kesto + "ALIAS.XML").c_str()), 0u);
        unsigned code = 0;
        const Alias::AliasData* data = again.getAliasData(code);
        ASSERT_TRUE(data);
        EXPECT_EQ(clipValues(*data), std::vector<std::wstring>{c.value});
    }
}

TEST_F(AliasWriterTest, RecordsRefuseValuesLongerThanTheirField)
{
    struct Case {
        std::string value;
        KQE_RESULT code;
    };
    std::string eight;
    // Eight characters of three bytes make 24. With 39 letters that is 63 bytes and fits, with 40
    // it is 64 and does not, although the value has only 48 characters.
    for (int i = 0; i < 8; ++i)
        eight += "\xe3\x81\x82";
    // The limit counts UTF-8 bytes with the terminator: 63 fit.
    const Case cases[] = {
        {std::string(63, 'v'), 0},
        {std::string(64, 'v'), 0x84000008},
        {std::string(39, 'v') + eight, 0},
        {std::string(40, 'v') + eight, 0x84000008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.size());
        write("ALIAS.XML", aliasXml(clipEntry(1, c.value)));
        AliasStreamWriterImpl impl;
        // The load accepts the overlong value as well, since the document itself has no such
        // limit. The refusal comes only when the records are built.
        ASSERT_EQ(impl.load((m_kesto + "ALIAS.XML").c_str()), 0u);
        unsigned code = 0;
        EXPECT_EQ(impl.getAliasData(code) != nullptr, c.code == 0);
        EXPECT_EQ(code, c.code);
    }
    // Four hexadecimal digits fewer: a UMID of 20 bytes.
    write("ALIAS.XML", aliasXml(entryXml("clipId", "C0001", 1, "v").replace(30, 4, "")));
    // In the entry written above, the UMID's digits begin at character 28. Cutting four at
    // character 30 leaves 40 of the 44, so only the UMID is damaged and the rest still parses.
    AliasStreamWriterImpl impl;
    ASSERT_EQ(impl.load((m_kesto + "ALIAS.XML").c_str()), 0u);
    unsigned code = 0;
    EXPECT_EQ(impl.getAliasData(code), nullptr);
    EXPECT_EQ(code, 0x84000009u);
}

TEST_F(AliasWriterTest, WithoutAVolumeLoadAddAndStoreDoNothing)
{
    std::vector<StreamWriterType> published;
    setNRTMetaStoreHook([&](StreamWriterType type, const unsigned char*, std::size_t) { published.push_back(type); });
    // A good list is in place on the test volume, so a writer that wrongly read it would show an
    // entry further down.
    write("ALIAS.XML", aliasXml(clipEntry(1, "one")));

    // Never bound with create(): load, add and store answer 0 without doing anything, while a load
    // from an explicit empty path is an error.
    AliasStreamWriter unbound;
    EXPECT_EQ(unbound.load(), 0u);
    EXPECT_EQ(unbound.load(L""), 0x83000001u);  // not the working folder's ALIAS.XML
    EXPECT_EQ(unbound.addClipAliasName(clipAlias(L"C0001", 1, L"a")), 0u);
    EXPECT_EQ(unbound.store(), 0u);

    NRTMetaFileProvider* noVolume = provider(false);
    ASSERT_TRUE(noVolume);
    AliasStreamWriter writer;
    ASSERT_EQ(writer.create(*noVolume), 0u);
    // init() does take effect without a volume and makes an empty document. The add after it
    // answers 0 but must leave that document as it is, hence the empty clip table below.
    ASSERT_EQ(writer.init(kKesto), 0u);
    EXPECT_EQ(writer.load(), 0u);
    EXPECT_EQ(writer.addClipAliasName(clipAlias(L"C0001", 1, L"a")), 0u);
    EXPECT_EQ(writer.store(), 0u);
    const Alias::AliasData* data = writer.getAliasData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->clipTable.alias.empty());
    EXPECT_EQ(static_cast<AliasStreamWriterImpl*>(writer.getImpl())->getDocument() != nullptr, true);
    // The store answered 0 twice, yet nothing was stored, so the hook must not have been called.
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(lastError(*noVolume).errorCode, 0);
    // The hook refers to `published`, a local of this test, so it is removed before that vector
    // goes.
    setNRTMetaStoreHook(nullptr);
}

TEST_F(AliasWriterTest, OnAVolumeLoadTakesTheBackupWhenTheListIsMissing)
{
    std::vector<std::string> published;
    setNRTMetaStoreHook([&](StreamWriterType type, const unsigned char* bytes, std::size_t size) {
        if (type == STREAM_WRITER_ALIAS)
            published.emplace_back(reinterpret_cast<const char*>(bytes), size);
    });
    NRTMetaFileProvider* onVolume = provider(true);
    ASSERT_TRUE(onVolume);
    AliasStreamWriter writer;
    ASSERT_EQ(writer.create(*onVolume), 0u);

    // Neither ALIAS.XML nor ALIAS.BUP exists yet. The failure is also recorded at the provider,
    // with the alias writer as its source.
    EXPECT_EQ(writer.load(), 0x83000001u);
    EXPECT_EQ(lastError(*onVolume).writerType, STREAM_WRITER_ALIAS);
    EXPECT_EQ(lastError(*onVolume).errorCode, 0x83000001);

    write("ALIAS.BUP", aliasXml(clipEntry(1, "backup")));
    ASSERT_EQ(writer.load(), 0u);
    ASSERT_TRUE(writer.getAliasData());
    EXPECT_EQ(clipValues(*writer.getAliasData()), std::vector<std::wstring>{L"backup"});
    // A list that does not parse is taken from its copy; when neither parses, the list's failure.
    write("ALIAS.XML", "<aliasList");
    ASSERT_EQ(writer.load(), 0u);
    EXPECT_EQ(clipValues(*writer.getAliasData()), std::vector<std::wstring>{L"backup"});
    write("ALIAS.BUP", "");
    EXPECT_EQ(writer.load(), 0x84000003u);

    write("ALIAS.XML", aliasXml(clipEntry(2, "main")));
    ASSERT_EQ(writer.load(), 0u);
    ASSERT_EQ(writer.addClipAliasName(clipAlias(L"C0003", 3, L"added")), 0u);
    EXPECT_EQ(clipValues(*writer.getAliasData()), (std::vector<std::wstring>{L"main", L"added"}));
    ASSERT_EQ(writer.store(), 0u);
    // Only the store publishes. The loads and the add before it must not have reached the hook.
    ASSERT_EQ(published.size(), 1u);
    // The loaded entry is kept and the added one follows it directly, each on its own line with
    // two tabs.
    EXPECT_NE(published[0].find("<alias clipId=\"C0002\" umid=\"" + umidText(2) + "\" value=\"main\"/>\n\t\t<alias "
                                "clipId=\"C0003\" umid=\"" +
                                umidText(3) + "\" value=\"added\"/>"),
              std::string::npos)
        << published[0];
    setNRTMetaStoreHook(nullptr);
}

TEST_F(AliasWriterTest, FlushOnAnEmulatedVolumeReplacesTheListAndItsBackup)
{
    std::filesystem::create_directories(m_volume + "/.rvudf");
    std::ofstream(m_volume + "/.rvudf/volume.conf");
    write("ALIAS.XML", aliasXml(clipEntry(2, "main")));
    write("ALIAS.BUP", aliasXml(clipEntry(2, "main")));
    // Gives the list a fixed time in the past, so that the last checks can tell a date that was
    // carried over from the time of the flush.
    const struct timespec old[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (m_kesto + "ALIAS.XML").c_str(), old, 0), 0);

    NRTMetaFileProvider* onVolume = provider(true);
    ASSERT_TRUE(onVolume);
    AliasStreamWriter writer;
    ASSERT_EQ(writer.create(*onVolume), 0u);
    ASSERT_EQ(writer.load(), 0u);
    // Loading alone does not set the stored flag, and flush() writes only stored writers, so the
    // file must come through the next flush byte for byte.
    EXPECT_FALSE(writer.getImpl()->isStored());
    EXPECT_EQ(onVolume->flush(), 0u); // nothing stored, nothing written
    EXPECT_EQ(aliasFileText(m_kesto + "ALIAS.XML"), aliasXml(clipEntry(2, "main")));

    ASSERT_EQ(writer.addClipAliasName(clipAlias(L"C0003", 3, L"added")), 0u);
    ASSERT_EQ(writer.store(), 0u);
    EXPECT_TRUE(writer.getImpl()->isStored());
    ASSERT_EQ(onVolume->flush(), 0u);
    FileBuffer stored;
    writer.getImpl()->getFileBuffer(stored);
    const std::string bytes(reinterpret_cast<const char*>(stored.getBuffer()), stored.getBufferSize());
    EXPECT_NE(bytes.find("value=\"added\""), std::string::npos);
    // flush() puts the bytes kept by store() into both files, so the list and its backup end up
    // identical.
    EXPECT_EQ(aliasFileText(m_kesto + "ALIAS.XML"), bytes);
    EXPECT_EQ(aliasFileText(m_kesto + "ALIAS.BUP"), bytes);
    struct stat info {};
    ASSERT_EQ(::stat((m_kesto + "ALIAS.XML").c_str(), &info), 0);
    // The replacement takes over the date of the file it replaces. A plain rewrite would carry the
    // current time.
    EXPECT_EQ(info.st_mtim.tv_sec, 978307200);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_kesto))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The replacement works through copies with "~" and "$" before the name. Any of them left in
    // the folder means that a step did not finish.
    EXPECT_EQ(names, (std::vector<std::string>{"ALIAS.BUP", "ALIAS.XML"}));
}

TEST_F(AliasWriterTest, ParseKeepsOnlyEntriesTheIndexKnows)
{
    NRTMetaFileProvider* onVolume = provider(true);
    ASSERT_TRUE(onVolume);
    AliasStreamWriter writer;
    ASSERT_EQ(writer.create(*onVolume), 0u);
    // Clip 9 carries a UMID that the index does not have. Clip 2 and the edit list match it by id
    // and UMID.
    const std::string text = aliasXml(clipEntry(9, "lost", kUnknownSeed) + clipEntry(2, "two"),
                                      entryXml("editlistId", "E0001", 201, "edit"));
    const auto parse = [&](const std::string& t) {
        return writer.parse(reinterpret_cast<const unsigned char*>(t.data()), t.size());
    };
    // Parsing from bytes needs the volume index, and with neither INDEX.XML nor INDEX.BUP the call
    // ends before the list is judged.
    EXPECT_EQ(parse(text), 0x8400000eu);  // no index on the volume

    write("INDEX.XML", indexDocument());
    ASSERT_EQ(parse(text), 0u);
    const Alias::AliasData* data = writer.getAliasData();
    ASSERT_TRUE(data);
    // The unknown entry is dropped without an error: the result was 0, and only "two" is left.
    EXPECT_EQ(clipValues(*data), std::vector<std::wstring>{L"two"});
    ASSERT_EQ(data->editlistTable.alias.size(), 1u);
    EXPECT_EQ(std::wstring(data->editlistTable.alias[0].value), L"edit");

    // The kesto id differs from the index's in its last digit, E for F. That refuses the whole
    // list, where an unknown entry is merely left out.
    EXPECT_EQ(parse(aliasXml(clipEntry(1, "a"), "", "0123456789ABCDEF0123456789ABCDEE")), 0x8400000cu);
    // An entry whose value does not fit its field is refused, not left out; the list stays.
    ASSERT_EQ(parse(aliasXml(clipEntry(2, "two"))), 0u);
    // 52 letters and a tab take 52 + 5 = 57 bytes as stored, one over the limit. The good second
    // entry does not save the list.
    EXPECT_EQ(parse(aliasXml(clipEntry(1, std::string(52, 'x') + "&#x9;") + clipEntry(2, "two"))), 0x8400000cu);
    EXPECT_EQ(parse(aliasXml(clipEntry(1, std::string(57, 'x')))), 0x8400000cu);
    ASSERT_TRUE(writer.getAliasData());
    // The two refused parses have not touched the document of the last good one.
    EXPECT_EQ(clipValues(*writer.getAliasData()), std::vector<std::wstring>{L"two"});
    // With 51 letters the tab brings the value to exactly 56 bytes, and it comes back as a real
    // tab.
    ASSERT_EQ(parse(aliasXml(clipEntry(1, std::string(51, 'x') + "&#x9;") + clipEntry(2, "a&amp;b"))), 0u);
    ASSERT_TRUE(writer.getAliasData());
    EXPECT_EQ(clipValues(*writer.getAliasData()), (std::vector<std::wstring>{std::wstring(51, L'x') + L"\t", L"a&b"}));
    // Text that is not well formed gets the code of a corrupt list here, while load() answers
    // 0x84000003 for the same text.
    EXPECT_EQ(parse("<aliasList"), 0x8400000cu);
    EXPECT_EQ(lastError(*onVolume).writerType, STREAM_WRITER_ALIAS);
}

TEST_F(AliasWriterTest, CheckAgainstTheIndex)
{
    NRTMetaFileProvider* onVolume = provider(true);
    ASSERT_TRUE(onVolume);
    AliasStreamWriter writer;
    ASSERT_EQ(writer.create(*onVolume), 0u);
    EXPECT_EQ(writer.loadAndCheck(kesto().c_str()), 0x83000001u);  // no index
    // The missing file is the index, so the error is recorded under the index writer's type
    // although the alias writer was called.
    EXPECT_EQ(lastError(*onVolume).writerType, STREAM_WRITER_INDEX);

    write("INDEX.XML", indexDocument());
    struct Case {
        const char* name;
        const char* alias;  // null: no ALIAS.XML
        KQE_RESULT code;
    };
    // The check passes a list whose only entry is unknown to the index. parse() would accept it
    // too, but drop the entry.
    const std::string unknownOnly = aliasXml(clipEntry(9, "x", kUnknownSeed));
    const std::string otherKesto = aliasXml(clipEntry(1, "a"), "", "0123456789ABCDEF0123456789ABCDEE");
    const Case cases[] = {
        {"unknown UMID only", unknownOnly.c_str(), 0},
        {"other kesto id", otherKesto.c_str(), 0x8400000c},
        {"empty", "", 0x8400000c},
        {"missing", nullptr, 0x84000011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the case before, so that a null alias really means a missing list
        // and not a stale one.
        std::filesystem::remove(m_kesto + "ALIAS.XML");
        if (c.alias)
            write("ALIAS.XML", c.alias);
        EXPECT_EQ(writer.loadAndCheck(kesto().c_str()), c.code);
    }

    // A claimed work buffer checks nothing: no pass (here the index parse already fails).
    write("ALIAS.XML", unknownOnly);
    // Claims the C library's work buffer for this test, which makes the parse inside the check
    // fail. It must be released again before the last check, which expects the same list to pass.
    ASSERT_EQ(xmlEntryWorkBuf(), 0);
    EXPECT_EQ(writer.loadAndCheck(kesto().c_str()), 0x8400000fu);
    ASSERT_EQ(xmlReleaseWorkBuf(), 0);
    EXPECT_EQ(writer.loadAndCheck(kesto().c_str()), 0u);
    EXPECT_EQ(writer.getAliasData(), nullptr);  // the document is not touched

    // The check's answer to each result of the C alias parser: only a refused text is a corrupt
    // list; warnings pass, and so does a busy work buffer, which judged nothing.
    const std::pair<_MetaResult, KQE_RESULT> verdicts[] = {
        {META_OK, 0},          {META_WARNING, 0},  {META_EQUIP_LMT, 0}, {META_UPPER_VER, 0},
        {META_FAIL, 0x8400000c}, {META_OUTOFMEMORY, 0},
    };
    for (const auto& v : verdicts)
        EXPECT_EQ(AliasStreamWriterImpl::checkVerdict(v.first), v.second) << v.first;
}

TEST_F(AliasWriterTest, HugeFilesAndFifosAreRefusedAtOnce)
{
    write("INDEX.XML", indexDocument());
    const std::string path = m_kesto + "ALIAS.XML";
    // Both makers are lambdas without a result because ASSERT returns from the enclosing function.
    // A failed ASSERT therefore leaves only the lambda, not the test.
    const auto huge = [&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 200LL * 1024 * 1024), 0);  // sparse
        ::close(fd);
    };
    // A read-only open of a FIFO blocks until a writer comes, and none ever does here. A load that
    // did not first check for a regular file would hang the test.
    const auto fifo = [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); };
    for (const auto& make : {std::function<void()>(huge), std::function<void()>(fifo)}) {
        // mkfifo() fails on a name that already exists, so the huge file of the first round has to
        // go first.
        std::filesystem::remove(path);
        make();
        NRTMetaFileProvider* onVolume = provider(true);
        ASSERT_TRUE(onVolume);
        AliasStreamWriter writer;
        ASSERT_EQ(writer.create(*onVolume), 0u);
        // No backup exists at this point, so the refusal of the list itself is what comes back.
        EXPECT_EQ(writer.load(), 0x83000001u);
        EXPECT_EQ(writer.load(kesto().c_str()), 0x83000001u);
        // A list that cannot be opened is no corrupt list.
        EXPECT_EQ(writer.loadAndCheck(kesto().c_str()), 0x84000011u);
        // The backup stands in for an unreadable list.
        write("ALIAS.BUP", aliasXml(clipEntry(1, "backup")));
        EXPECT_EQ(writer.load(), 0u);
        // Without this, the next round's first load would find the backup and succeed.
        std::filesystem::remove(m_kesto + "ALIAS.BUP");
        // provider() replaces m_target in the next round, so the provider that points to the old
        // one is destroyed first.
        destroyNRTMetaFileProvider();
    }
}

TEST_F(AliasWriterTest, ManyEntriesAndEveryTruncationEndInCodes)
{
    write("INDEX.XML", indexDocument());
    NRTMetaFileProvider* onVolume = provider(true);
    ASSERT_TRUE(onVolume);
    AliasStreamWriter writer;
    ASSERT_EQ(writer.create(*onVolume), 0u);

    std::string many;
    // All entries name clip 1 with its correct UMID, so the index has no ground to drop any. What
    // is tested is the number alone.
    for (int i = 0; i < 50000; ++i)
        many += clipEntry(1, "v" + std::to_string(i));
    const std::string big = aliasXml(many);
    write("ALIAS.XML", big);
    EXPECT_EQ(writer.parse(reinterpret_cast<const unsigned char*>(big.data()), big.size()), 0x8400000cu);
    // Beyond the parser's pool the check judged nothing: no corrupt list.
    EXPECT_EQ(writer.loadAndCheck(kesto().c_str()), 0u);
    // The plain load builds the DOM document and does not go through the C parser that gave up
    // above, so all 50000 entries arrive.
    ASSERT_EQ(writer.load(), 0u);
    const Alias::AliasData* data = writer.getAliasData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->clipTable.alias.size(), 50000u);
    // Both outcomes are allowed: the list is stored whole, or the store refuses it with a code.
    const KQE_RESULT stored = writer.store();
    EXPECT_TRUE(stored == 0 || stored == 0x8400000d) << std::hex << stored;

    // The reference and the three-byte character are there so that some cuts fall inside them.
    const std::string doc = aliasXml(clipEntry(1, "a&amp;\xe3\x81\x82") + clipEntry(2, "b"),
                                     entryXml("editlistId", "E0001", 201, "e"));
    // Stops two bytes short of the full text. One byte more would drop only the final line break
    // and leave a complete document, which would rightly parse.
    for (std::size_t n = 0; n + 1 < doc.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string part = doc.substr(0, n);
        EXPECT_NE(writer.parse(reinterpret_cast<const unsigned char*>(part.data()), part.size()), 0u);
        write("ALIAS.XML", part);
        EXPECT_NE(writer.loadAndCheck(kesto().c_str()), 0u);
        // Whether a cut list loads is left open. If it does, building the records and storing them
        // only has to return, with any code.
        if (writer.load() == 0) {
            (void)writer.getAliasData();
            (void)writer.store();
        }
    }
}

// The tool's output and exit code for one command line.
std::pair<int, std::string> runTool(const std::string& arguments)
{
    // Collects standard output only. The tool's messages on standard error are thrown away, so the
    // tests can compare the output exactly.
    std::string output;
    FILE* pipe = ::popen((std::string(VNT_META) + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return {-1, output};
    char chunk[256];
    // Output longer than the chunk arrives in pieces of up to 255 characters, which are joined
    // again here.
    while (std::fgets(chunk, sizeof chunk, pipe))
        output += chunk;
    const int status = ::pclose(pipe);
    // pclose() gives a wait status, not the exit code. A tool ended by a signal is reported as -1,
    // which no test takes for success.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST_F(AliasWriterTest, ToolRunsTheListThroughTheWriter)
{
    write("INDEX.XML", indexDocument());
    write("ALIAS.XML", aliasXml(clipEntry(2, "two") + clipEntry(9, "kept", kUnknownSeed)));
    const std::string out = m_volume + "/out.xml";
    // popen() hands the line to a shell, so the paths are put in single quotes. The command is
    // reused below while the alias file changes under it.
    const std::string command =
        "alias '" + m_kesto + "ALIAS.XML' --writer --index '" + m_kesto + "INDEX.XML' --out '" + out + "'";
    auto [code, printed] = runTool(command);
    EXPECT_EQ(code, 0);
    std::ifstream file(out, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The byte count the tool prints must equal the size of the file it wrote.
    EXPECT_EQ(printed, "writer=0x00000000\nwritten=" + std::to_string(stored.size()) + "\n");
    EXPECT_NE(stored.find("<alias clipId=\"C0002\" umid=\"" + umidText(2) + "\" value=\"two\"/>"), std::string::npos)
        << stored;

    write("ALIAS.XML", aliasXml(clipEntry(1, "a"), "", "0123456789ABCDEF0123456789ABCDEE"));
    // A refused list prints the writer's code and zero bytes written. The file from the first run
    // may still be there, so the printed count is what is checked.
    EXPECT_EQ(runTool(command).second, "writer=0x8400000C\nwritten=0\n");
    std::filesystem::remove(m_kesto + "ALIAS.XML");
    EXPECT_EQ(runTool(command).second, "writer=0x84000011\nwritten=0\n");
    // The FIFO must end like a missing list. If the tool opened it without looking, this call
    // would never return.
    ASSERT_EQ(::mkfifo((m_kesto + "ALIAS.XML").c_str(), 0644), 0);
    EXPECT_EQ(runTool(command).second, "writer=0x84000011\nwritten=0\n");
}

} // namespace
