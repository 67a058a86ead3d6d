// Keys, masks, error identifiers, codings, BER length fields and the trivial filters.
#include <iomanip>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include <klvmxf/ActionKLVFilter.h>
#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVCoding.h>
#include <klvmxf/KLVElement.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVMonitor.h>
#include <klvmxf/KLVParseError.h>
#include <util/assertion.h>

#include "KLVTestSupport.h"

using namespace klvtest;

namespace {

// Checks the building blocks that the readers and writers of KLV data rest on: how keys compare
// and print, how a key selects its element, how BER length fields are read and written, and how
// filters pass events on. Failures are tested as values: parseError turns bad input into an
// exception object, and assertionText turns a broken contract into its message. The tests share no
// changing state, so they can run in any order. This key is the common sample, which tests copy
// before altering single octets.
constexpr KLVKey FILL{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};

template <typename F>
klvutil::parse_error parseError(F&& f)
{
    try {
        f();
    } catch (klvutil::parse_error const& e) {
        return e;
    }
    return klvutil::parse_error(util::uuid{}, "no parse_error");
}

} // namespace

TEST(KLVKey, OctetSevenTakesNoPartInEqualityOrOrder)
{
    KLVKey version2 = FILL;
    version2[7] = 0x02;
    KLVKey octet8 = FILL;
    octet8[8] = 0x04;

    EXPECT_EQ(FILL, version2);
    // Neither key being less than the other is what an ordered map takes as the same key.
    EXPECT_FALSE(FILL < version2 || version2 < FILL);
    EXPECT_NE(FILL, octet8);
    EXPECT_TRUE(FILL < octet8);
    // A smaller octet 7 does not make the other key smaller.
    KLVKey lowVersionHighOctet8 = octet8;
    lowVersionHighOctet8[7] = 0x00;
    // Octet 7 is 0x01 against 0x00 and would put FILL last; it is skipped, so octet 8 decides with
    // 0x03 < 0x04.
    EXPECT_TRUE(FILL < lowVersionHighOctet8);

    std::map<KLVKey, int> map;
    map[FILL] = 1;
    map[version2] = 2;
    map[octet8] = 3;
    // Three writes leave two entries: version2 finds the entry of FILL and replaces 1 by 2, while
    // octet8 gets its own.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map[FILL], 2);
}

TEST(KLVKey, TextFormLeavesTheStreamFormatAlone)
{
    std::ostringstream out;
    // Sets flags and a fill character that differ from the defaults, so that any change the key
    // output leaves behind shows up.
    out << std::hex << std::setfill('*') << std::left;
    auto const flags = out.flags();
    // The number after the key proves the state: 10 prints as a lower-case a, padded on the right
    // to four characters, although the key itself uses upper-case digits.
    out << FILL << std::setw(4) << 10;
    EXPECT_EQ(out.str(), "06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00a***");
    EXPECT_EQ(out.flags(), flags);
    EXPECT_EQ(out.fill(), '*');

    // A width set for the key is the key's, not the next item's.
    out.str("");
    // The key text has 16 pairs and 15 full stops, 47 characters, so a width of 50 adds three fill
    // characters and the number gets none.
    out << std::setw(50) << FILL << 10;
    EXPECT_EQ(out.str(), "06.0E.2B.34.01.01.01.01.03.01.02.10.01.00.00.00***a");
    EXPECT_EQ(out.width(), 0);
    EXPECT_EQ(out.flags(), flags);
}

TEST(KLVKeyMask, MatchesByMaskAlone)
{
    KLVKeyMask const fromLabel(KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01,
                                      0x00, 0x00));
    // Differs from the label at octet 7 (0x05 against 0x01) and octet 14 (0x2F against 0x00), and
    // still has to match.
    KLVKey key(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x05, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x2F, 0x00);
    EXPECT_TRUE(fromLabel == key) << "octet 7 and the zero octets of the label are not compared";
    key[4] = 0x01;
    EXPECT_FALSE(fromLabel == key);

    // The reverse of key equality: this mask compares octet 7 and nothing else, so a changed octet
    // 0 is ignored while version 0x02 against 0x01 is a mismatch.
    KLVKeyMask::Octets mask{};
    mask[7] = 0xFF;
    KLVKeyMask const version1(FILL, mask);
    KLVKey other = FILL;
    other[0] = 0;
    EXPECT_TRUE(version1 == other);
    other[7] = 0x02;
    EXPECT_FALSE(version1 == other);

    EXPECT_TRUE(SET_OR_PACK_MASK == smpteKey(0x02, 0x53));
    EXPECT_FALSE(SET_OR_PACK_MASK == smpteKey(0x03, 0x01));
    EXPECT_TRUE(WRAPPER_MASK == smpteKey(0x03, 0x01));
}

// Pins the printed identifiers. An error differs from its category in the last four digits of the
// first group, as 4c4a0001 does from 4c4a0000.
TEST(KLVErrorCodes, IdentifiersPrintInTheirCategory)
{
    EXPECT_EQ(util::to_string(EC_IOS), "4c4a0000-95d8-11e1-bbb2-109add4ac68c");
    EXPECT_EQ(util::to_string(E_IOS_FAILURE), "4c4a0001-95d8-11e1-bbb2-109add4ac68c");
    EXPECT_EQ(util::to_string(E_KLV_KEY), "4c4b0001-95d8-11e1-bbb2-109add4ac68c");
    EXPECT_EQ(util::to_string(E_KLV_LENGTH_FORM), "4c4b0002-95d8-11e1-bbb2-109add4ac68c");
    EXPECT_EQ(util::to_string(E_KLV_LENGTH), "4c4b0003-95d8-11e1-bbb2-109add4ac68c");
    EXPECT_EQ(util::to_string(E_KLV_FILL_ITEM_KEY), "4c4b0004-95d8-11e1-bbb2-109add4ac68c");
    // Evaluated at compile time, so a wrong category stops the build and not just this test.
    static_assert(isErrorCodeOf(E_KLV_FILL_ITEM_KEY, EC_KLV));
}

TEST(KLVCoding, KeysSelectTheirElementOrAreRejected)
{
    std::istringstream in;
    DullKLVFilter unused;
    unsigned char form = 0x80;
    KLVMonitor::MonitoredLocator locator;
    // The stream is empty and the filter has no next handler, so creating an element must depend
    // on the key alone, without reading input or sending events.
    auto create = [&](KLVKey const& key) {
        return KLVElement::createKLVElement(key, in, unused, form, locator, true);
    };
    // Octet 4 selects the kind of element; for 0x02, octet 5 then tells the sets and packs apart.
    EXPECT_NE(dynamic_cast<KLVIndividualItem*>(create(smpteKey(0x01, 0x01)).get()), nullptr);
    EXPECT_NE(dynamic_cast<KLVUniversalSet*>(create(smpteKey(0x02, 0x01)).get()), nullptr);
    EXPECT_NE(dynamic_cast<KLVLocalSet*>(create(smpteKey(0x02, 0x53)).get()), nullptr);
    EXPECT_NE(dynamic_cast<KLVVariableLengthPack*>(create(smpteKey(0x02, 0x04)).get()), nullptr);
    EXPECT_NE(dynamic_cast<KLVFixedLengthPack*>(create(smpteKey(0x02, 0x05)).get()), nullptr);
    EXPECT_NE(dynamic_cast<KLVWrapper*>(create(smpteKey(0x03, 0x01)).get()), nullptr);
    EXPECT_NE(dynamic_cast<KLVLabel*>(create(smpteKey(0x04, 0x01)).get()), nullptr);

    KLVKey const octet4 = smpteKey(0x05, 0x01);
    auto e = parseError([&] { (void)create(octet4); });
    EXPECT_EQ(e.code(), E_KLV_KEY);
    EXPECT_EQ(std::string(e.what()), "unimplemented SMPTE KLV coding - " + keyText(octet4));
    EXPECT_STREQ(parseError([&] { (void)create(smpteKey(0x02, 0x02)); }).what(),
                 ("unimplemented SMPTE KLV coding - " + keyText(smpteKey(0x02, 0x02))).c_str());
    // Octets 4 and 5 remain those of an individual item, so the different message shows that the
    // prefix is checked as well.
    KLVKey prefix = smpteKey(0x01, 0x01);
    prefix[3] = 0x35;
    EXPECT_EQ(std::string(parseError([&] { (void)create(prefix); }).what()), "invalid SMPTE key - " + keyText(prefix));
}

TEST(KLVCoding, LocalSetTable)
{
    using namespace klvutil;
    struct Row {
        unsigned char octet5;
        TagType tag;
        LengthType length;
    };
    // In these rows the top three bits of octet 5 give the length type, the next two the tag type,
    // and the low three are 011. For example, 0x53 is 010 10 011: two-octet lengths and two-octet
    // tags.
    Row const rows[] = {
        {0x03, ONE_OCTET_TAG, BER_LENGTH},         {0x13, TWO_OCTET_TAG, BER_LENGTH},
        {0x1B, FOUR_OCTET_TAG, BER_LENGTH},        {0x23, ONE_OCTET_TAG, ONE_OCTET_LENGTH},
        {0x33, TWO_OCTET_TAG, ONE_OCTET_LENGTH},   {0x3B, FOUR_OCTET_TAG, ONE_OCTET_LENGTH},
        {0x43, ONE_OCTET_TAG, TWO_OCTET_LENGTH},   {0x53, TWO_OCTET_TAG, TWO_OCTET_LENGTH},
        {0x5B, FOUR_OCTET_TAG, TWO_OCTET_LENGTH},  {0x63, ONE_OCTET_TAG, FOUR_OCTET_LENGTH},
        {0x73, TWO_OCTET_TAG, FOUR_OCTET_LENGTH},  {0x7B, FOUR_OCTET_TAG, FOUR_OCTET_LENGTH},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(int(row.octet5));
        EXPECT_EQ(getKLVLocalItemType(smpteKey(0x02, row.octet5)), std::make_pair(row.tag, row.length));
    }
    // 0x0B and 0x2B have tag bits 01, which no valid row uses; 0x83 has the top bit set; 0x04 and
    // 0x01 do not end in 011.
    for (unsigned char bad : {0x0B, 0x2B, 0x83, 0x04, 0x01}) {
        SCOPED_TRACE(int(bad));
        auto e = parseError([&] { (void)getKLVLocalItemType(smpteKey(0x02, bad)); });
        EXPECT_EQ(e.code(), E_KLV_KEY);
    }
    EXPECT_STREQ(parseError([] { (void)getKLVLocalItemType(smpteKey(0x02, 0x0B)); }).what(),
                 "invalid local set type - 0x0B");
    // A key that is no local set at all is the caller's mistake, hence a contract violation and
    // not a parse_error.
    EXPECT_EQ(assertionText([] { (void)getKLVLocalItemType(smpteKey(0x01, 0x53)); }),
              "assertion failure: valid local set key");

    EXPECT_EQ(KLVVariableLengthPack::getVariableLengthItemType(smpteKey(0x02, 0x44)), TWO_OCTET_LENGTH);
    EXPECT_EQ(KLVVariableLengthPack::getVariableLengthItemType(smpteKey(0x02, 0x04)), BER_LENGTH);
    EXPECT_STREQ(parseError([] { (void)KLVVariableLengthPack::getVariableLengthItemType(smpteKey(0x02, 0x84)); }).what(),
                 "invalid variable length pack type - 0x84");
    EXPECT_TRUE(KLVWrapper::isDataEmbedded(smpteKey(0x03, 0x01)));
    EXPECT_FALSE(KLVWrapper::isDataEmbedded(smpteKey(0x03, 0x02)));
    EXPECT_STREQ(parseError([] { (void)KLVWrapper::isDataEmbedded(smpteKey(0x03, 0x03)); }).what(),
                 "invalid wrapper type - 0x03");
    // A tag type outside the table and a BER length, which has no fixed size, are both refused as
    // contract violations.
    EXPECT_EQ(assertionText([] { (void)getTagOctets(TagType(3)); }), "assertion failure: valid tag type");
    EXPECT_EQ(assertionText([] { (void)getFixedLengthOctets(BER_LENGTH); }), "assertion failure: valid length type");
}

TEST(BERLength, ReadTable)
{
    struct Row {
        char const* name;
        std::string bytes;
        unsigned long long length;
        unsigned char form;
    };
    // The low seven bits of a long form's first octet count the octets that follow, most
    // significant first: 0x83 is followed by 00 00 C8, which is 200. A short form is reported as
    // 0x01, whatever its length.
    Row const rows[] = {
        {"short form", bytes({0x7F}), 127, 0x01},
        {"one long octet", bytes({0x81, 0x80}), 128, 0x81},
        {"four octets", bytes({0x83, 0x00, 0x00, 0xC8}), 200, 0x83},
        {"eight octets", bytes({0x88, 0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8}), 0xFFFEFDFCFBFAF9F8ull, 0x88},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        std::istringstream in(row.bytes);
        auto const [length, form] = klvutil::parseBERLength(in, nullptr);
        EXPECT_EQ(length, row.length);
        EXPECT_EQ(form, row.form);
        EXPECT_EQ(in.tellg(), std::streampos(std::streamoff(row.bytes.size())));
    }
}

TEST(BERLength, BadFieldsAreReportedAndThrown)
{
    struct Row {
        std::string bytes;
        util::uuid code;
        char const* message;
    };
    // The row with 0x89 supplies all nine octets, so it fails for its form and not for lack of
    // data. In the last row 0x83 promises three octets and two are there.
    Row const rows[] = {
        {bytes({0x80}), E_KLV_LENGTH_FORM, "invalid BER long form - 0x80"},
        {bytes({0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1}), E_KLV_LENGTH_FORM, "invalid BER long form - 0x89"},
        {bytes({0xFF}), E_KLV_LENGTH_FORM, "invalid BER long form - 0xFF"},
        {"", E_IOS_FAILURE, "unsuccessful read()"},
        {bytes({0x83, 0x00, 0x01}), E_IOS_FAILURE, "unsuccessful read()"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.message);
        std::istringstream in(row.bytes);
        RecordingErrorHandler handler;
        auto e = parseError([&] { (void)klvutil::parseBERLength(in, &handler); });
        EXPECT_EQ(e.code(), row.code);
        EXPECT_STREQ(e.what(), row.message);
        // Exactly one report is expected, with the same code and message as the exception.
        ASSERT_EQ(handler.reports.size(), 1u);
        EXPECT_EQ(handler.reports[0], "fatal:" + util::to_string(row.code) + ":" + row.message);
    }
}

TEST(BERLength, WriteForms)
{
    // The form fixes the field's width, so small values get leading zeros. The largest values that
    // fit are 127 for the short form and 0xFFFFFF for 0x83; one more is refused below.
    EXPECT_EQ(berBytes(200, 0x83), bytes({0x83, 0x00, 0x00, 0xC8}));
    EXPECT_EQ(berBytes(127, 0x01), bytes({0x7F}));
    EXPECT_EQ(berBytes(0, 0x88), bytes({0x88, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(berBytes(0xFFFFFF, 0x83), bytes({0x83, 0xFF, 0xFF, 0xFF}));

    // Shared by all refused calls: it must still be empty at the end, which shows that the checks
    // come before the first octet is written.
    std::ostringstream out;
    EXPECT_EQ(assertionText([&] { klvutil::writeBERLength(out, 128, 0x01); }),
              "assertion failure: valid short form length");
    EXPECT_EQ(assertionText([&] { klvutil::writeBERLength(out, 16777216, 0x83); }),
              "assertion failure: enough subsequent octets");
    EXPECT_EQ(assertionText([&] { klvutil::writeBERLength(out, 1, 0x80); }), "assertion failure: long form");
    EXPECT_EQ(assertionText([&] { klvutil::writeBERLength(out, 1, 0x89); }), "assertion failure: valid long form");
    EXPECT_EQ(assertionText([&] { klvutil::writeBERLength(out, 1, 0x02); }), "assertion failure: valid current form");
    EXPECT_TRUE(out.str().empty());
}

TEST(DullKLVFilter, NeedsANextHandler)
{
    DullKLVFilter filter;
    EXPECT_EQ(assertionText([&] { filter.startStream(true); }), "assertion failure: handler is present");
}

TEST(ActionKLVFilter, RunsTheHooksAroundEveryEvent)
{
    class Counting : public ActionKLVFilter {
    public:
        using ActionKLVFilter::ActionKLVFilter;
        // Must be set before the first event, since the hooks use it unchecked.
        std::vector<std::string>* log = nullptr;
        void preAction() override { log->push_back("pre"); }
        void postAction() override { log->push_back("post"); }
    };
    RecordingHandler next;
    // Makes the recorder decline items, so the filter has to hand back its false; later it is
    // switched to show that true comes through too.
    next.accept = false;
    Counting filter(next);
    // Hooks and recorder write to the same list, which makes their relative order visible.
    filter.log = &next.events;

    KLVMonitor::MonitoredLocator locator;
    filter.setLocator(locator);
    next.withOffsets = false;
    EXPECT_FALSE(filter.startLocalSet(FILL, 3, klvutil::ONE_OCTET_TAG, klvutil::BER_LENGTH));
    // No matching start was sent: the hooks run for each event by itself, without regard to
    // nesting.
    filter.endVariableLengthItem();
    next.accept = true;
    EXPECT_TRUE(filter.startVariableLengthItem(2));

    // The locator is passed on without hooks, while each item event stands between its own pre and
    // post.
    std::vector<std::string> const expected = {
        "setLocator",
        "pre", "startLocalSet(" + keyText(FILL) + ",3,0,0)", "post",
        "pre", "endVariableLengthItem()", "post",
        "pre", "startVariableLengthItem(2)", "post",
    };
    EXPECT_EQ(next.events, expected);
}
