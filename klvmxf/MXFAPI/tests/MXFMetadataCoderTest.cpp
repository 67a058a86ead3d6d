// Tests of MXFMetadataCoder, MXFFormatMetadataCoder and codePrimedSet: bytes written, item order,
// Preface alignment, and the contract checks.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFFormatMetadataCoder.h>
#include <klvmxf/MXFFormatPrimer.h>
#include <klvmxf/MXFMetadataCoder.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFUtil.h>

#include "MXFMetadataTestSupport.h"

using mxftest::assertionText;
using mxftest::Bytes;
using mxftest::operator+;
using mxftest::bytes;
using mxftest::failed;

namespace {

// Private property keys with dynamic tags, in key order A < B < C < D.
KLVKey property(unsigned char last)
{
    // Just the last byte varies, so the order of the keys is the order of the argument.
    return KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0E, 0x0E, 0x7F, 0x01, 0x01, 0x00, 0x00, 0x00, last);
}
KLVKey const A = property(1);
KLVKey const B = property(2);
KLVKey const C = property(3);
// Has no entry in DYNAMIC, which makes it the key without a tag, and the key that an order hint
// names but the set does not hold.
KLVKey const D = property(4);
MXFPrimer const DYNAMIC = {{0x8001, A}, {0x8002, B}, {0x8003, C}};

Bytes labels(std::vector<KLVKey> const& keys)
{
    // Keeps the order and the repeats of its input. That makes it fit for the value of an order
    // hint, including the faulty labels({A, B, A}).
    Bytes out;
    mxfutil::externalize(out, keys, true);
    return out;
}

// Codes one header metadata run: startMetadata, primer, the sets, endMetadata.
template <typename Coder = MXFMetadataCoder>
Bytes codeMetadata(MXFPrimer const& primer, std::vector<MXFPrimedSet> const& sets, unsigned kagSize = 512)
{
    // The coder type is a parameter so that the same run serves the plain coder and the format
    // coder. An assertion failure in any of the calls leaves this function as an exception, which
    // assertionText turns into the text that a row expects.
    return mxftest::writtenBytes([&](KLVHandler& writer) {
        Coder coder(writer);
        // Comes before startMetadata, so the grid size holds for the whole run.
        coder.setKAGSize(kagSize);
        coder.startMetadata();
        coder.primer(primer);
        for (MXFPrimedSet const& set : sets)
            coder.handle(set);
        coder.endMetadata();
    });
}

std::size_t find(Bytes const& haystack, Bytes const& needle)
{
    // Gives the offset of the first match. Without a match it gives haystack.size(), so a caller
    // has to compare the result with the size before using it as a position.
    return std::size_t(std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) - haystack.begin());
}

TEST(MXFMetadataCoderTest, PrimerPackHoldsCountItemLengthAndEntries)
{
    struct Row {
        char const* name;
        MXFPrimer entries;
        Bytes expected;
    };
    // The 8 bytes of count and entry size are written even for an empty primer. An entry is a
    // 2-byte tag and a 16-byte key, 18 = 0x12 bytes, so the length grows from 8 to 8 + 18 = 26 =
    // 0x1A with one entry.
    Row const rows[] = {
        {"empty", {}, bytes("060e2b34020501010d01020101050100 83000008 00000000 00000012")},
        {"one entry",
         {{0x3C0A, INTERCHANGE_OBJECT__INSTANCE_UID}},
         bytes("060e2b34020501010d01020101050100 8300001A 00000001 00000012 3C0A 060e2b34010101010101150200000000")},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(codeMetadata(row.entries, {}), row.expected);
    }
}

TEST(MXFMetadataCoderTest, FormatCoderPutsTheFormatPrimerFirst)
{
    MXFPrimer const& format = getMXFFormatPrimer();
    // Pins the size of the format primer. The size sums here and in the alignment test rest on
    // this number, so a change of the primer shows up here first.
    ASSERT_EQ(format.size(), 123u);
    for (MXFPrimer const& extra : {MXFPrimer{}, MXFPrimer{{0x8001, A}, {0x8002, B}}}) {
        SCOPED_TRACE(extra.size());
        Bytes const coded = codeMetadata<MXFFormatMetadataCoder>(extra, {});
        // Key, length, then count and entry size, then 18 bytes per entry: 28 + 18 x 123 = 2242
        // without extra entries, and 28 + 18 x 125 = 2278 with the two dynamic ones.
        EXPECT_EQ(coded.size(), 16 + 4 + 8 + 18 * (123 + extra.size()));
        mxftest::RecordingMetadataHandler handler;
        mxftest::parseMetadata(coded, handler, nullptr);
        ASSERT_EQ(handler.primers.size(), 1u);
        MXFPrimer expected = format;
        // Vectors compare in order, so this also proves that the caller's entries come after the
        // format entries and in the order given.
        expected.insert(expected.end(), extra.begin(), extra.end());
        EXPECT_EQ(handler.primers[0], expected);
    }
}

TEST(MXFMetadataCoderTest, PrimerEntriesMustAgreeWithinAndAcrossPartitions)
{
    struct Row {
        char const* name;
        MXFPrimer first;
        // Stays empty for the rows that need one partition; their run is then left open without
        // endMetadata.
        std::optional<MXFPrimer> second; // the next partition's primer on the same coder
        std::string failure;
    };
    // An entry repeated with the same tag and key is no conflict; a tag or a key that appears with
    // a new partner is. An empty failure text means that the calls must pass.
    Row const rows[] = {
        {"tag with two keys", {{0x8001, A}, {0x8001, B}}, {}, failed("consistent primer tag -> key")},
        {"key under two tags", {{0x8001, A}, {0x8002, A}}, {}, failed("consistent primer key -> tag")},
        {"repeated entry", {{0x8001, A}, {0x8001, A}}, {}, ""},
        {"next partition agrees", DYNAMIC, MXFPrimer{{0x8002, B}, {0x8004, D}}, ""},
        {"next partition moves a key", DYNAMIC, MXFPrimer{{0x8009, A}}, failed("consistent primer key -> tag")},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        std::ostringstream out;
        GenericKLVWriter writer(out);
        MXFMetadataCoder coder(writer);
        EXPECT_EQ(assertionText([&] {
                      coder.startMetadata();
                      coder.primer(row.first);
                      // The coder remembers the entries beyond endMetadata. A went out under
                      // 0x8001 in the first partition, so 0x8009 for A fails in the second, while
                      // B under its old tag and the new key D pass.
                      if (row.second) {
                          coder.endMetadata();
                          coder.startMetadata();
                          coder.primer(*row.second);
                      }
                  }),
                  row.failure);
    }
}

TEST(MXFMetadataCoderTest, CallOrderIsChecked)
{
    struct Row {
        char const* name;
        std::function<void(MXFMetadataCoder&)> calls;
        std::string failure;
    };
    // A set without items is enough to check call order. The positions of -1 mean unknown, as the
    // set was not read from a stream.
    MXFPrimedSet const set{IDENTIFICATION, {}, std::streampos(-1), std::streampos(-1)};
    Row const rows[] = {
        {"start twice", [](MXFMetadataCoder& c) { c.startMetadata(); c.startMetadata(); }, failed("before start")},
        {"primer before start", [](MXFMetadataCoder& c) { c.primer({}); }, failed("before primer")},
        {"primer twice", [](MXFMetadataCoder& c) { c.startMetadata(); c.primer({}); c.primer({}); },
         failed("before primer")},
        {"set before primer", [&](MXFMetadataCoder& c) { c.startMetadata(); c.handle(set); },
         failed("before primed set")},
        {"set after end", [&](MXFMetadataCoder& c) { c.startMetadata(); c.primer({}); c.endMetadata(); c.handle(set); },
         failed("before primed set")},
        {"second run", [&](MXFMetadataCoder& c) {
             // The second pass shows that endMetadata brings the coder back to the state before
             // startMetadata, so one coder can serve several partitions.
             for (int run = 0; run < 2; ++run) {
                 c.startMetadata();
                 c.primer({});
                 c.handle(set);
                 c.endMetadata();
             }
         }, ""},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        std::ostringstream out;
        GenericKLVWriter writer(out);
        // A new coder for each row, since a row that fails leaves its coder in the middle of a
        // run.
        MXFMetadataCoder coder(writer);
        EXPECT_EQ(assertionText([&] { row.calls(coder); }), row.failure);
    }
}

TEST(MXFMetadataCoderTest, ItemsFollowTheOrderHintThenKeyOrderAndPrivateItemsStayInMemory)
{
    struct Row {
        char const* name;
        // Optional, so that a set without any hint item stays distinct from one whose hint is an
        // empty list.
        std::optional<std::vector<KLVKey>> hint;
        std::vector<KLVKey> order;
    };
    // Keys named by the hint come first, in hint order, and the rest follow in key order. For the
    // hint D, C the set holds no D, so D is passed over, C leads, and A and B follow.
    Row const rows[] = {
        {"no hint", {}, {A, B, C}},
        {"hint B, A", std::vector<KLVKey>{B, A}, {B, A, C}},
        {"hint with a missing key", std::vector<KLVKey>{D, C}, {C, A, B}},
    };
    // The values differ in content, and B also in length, so items in the wrong order or under the
    // wrong tag change the coded bytes.
    std::map<KLVKey, Bytes> const values = {{A, bytes("aa")}, {B, bytes("bbbb")}, {C, bytes("cc")}};
    std::map<KLVKey, unsigned short> const tags = {{A, 0x8001}, {B, 0x8002}, {C, 0x8003}};
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // The two hint items added below sit in the same map as the real items. The expected
        // length is still (4 + 1) + (4 + 2) + (4 + 1) = 16, from A, B and C alone.
        MXFPrimedSet set{IDENTIFICATION, {values.begin(), values.end()}, std::streampos(-1), std::streampos(-1)};
        // Private items are neither written nor counted in the set length.
        set.items[MXF_PRIMED_SETS_ORDER_HINT] = bytes("0102");
        if (row.hint)
            set.items[MXF_PRIMED_SET_PROPERTIES_ORDER_HINT] = labels(*row.hint);
        // The expected items are listed in the row's order with the tags of DYNAMIC, so the
        // comparison covers both the order and the mapping from key to tag.
        std::vector<std::pair<unsigned short, Bytes>> items;
        for (KLVKey const& key : row.order)
            items.emplace_back(tags.at(key), values.at(key));
        EXPECT_EQ(codeMetadata(DYNAMIC, {set}),
                  mxftest::primerPack(DYNAMIC) + mxftest::localSet(IDENTIFICATION, items));
    }
}

TEST(MXFMetadataCoderTest, SetsThatCannotBeCodedThrow)
{
    struct Row {
        char const* name;
        KLVKey key;
        std::map<KLVKey, Bytes> items;
        std::string failure;
    };
    KLVKey oneOctetTags = IDENTIFICATION;
    // Byte 5 of a set key tells how its tags and lengths are coded. 0x43 asks for one-byte tags,
    // which cannot hold a dynamic tag such as 0x8001.
    oneOctetTags[5] = 0x43;
    // Each row has one fault. The two hint rows hold a valid item A, so it is the hint that fails:
    // once for naming A twice, once because three bytes are too few for a key. D fails because
    // DYNAMIC gives it no tag.
    Row const rows[] = {
        {"key twice in the hint", IDENTIFICATION,
         {{A, bytes("aa")}, {MXF_PRIMED_SET_PROPERTIES_ORDER_HINT, labels({A, B, A})}},
         failed("no repeated properties in order hint")},
        {"hint that does not decode", IDENTIFICATION,
         {{A, bytes("aa")}, {MXF_PRIMED_SET_PROPERTIES_ORDER_HINT, bytes("000001")}}, failed("successful get()")},
        {"property without a tag", IDENTIFICATION, {{D, bytes("dd")}}, failed("valid property key")},
        {"one-byte tags", oneOctetTags, {{A, bytes("aa")}}, failed("supported tag type")},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        MXFPrimedSet const set{row.key, row.items, std::streampos(-1), std::streampos(-1)};
        EXPECT_EQ(assertionText([&] { codeMetadata(DYNAMIC, {set}); }), row.failure);
    }
}

TEST(MXFMetadataCoderTest, BERItemLengthsAnnounceTheirFormAndRestoreTheCallersForm)
{
    KLVKey berItems = IDENTIFICATION;
    // Two-byte tags with BER item lengths.
    berItems[5] = 0x13;
    // 200 is above 127, the largest length that the short BER form can hold, so this item needs
    // the long form while the one-byte item keeps the short one.
    Bytes const longValue(200, 0xBB);
    MXFPrimedSet const ber{berItems, {{A, bytes("aa")}, {B, longValue}}, std::streampos(-1), std::streampos(-1)};
    // An ordinary set directly after the BER one: its bytes show whether the length form used for
    // items has been put back.
    MXFPrimedSet const next{IDENTIFICATION, {{C, bytes("cc")}}, std::streampos(-1), std::streampos(-1)};

    Bytes const coded = codeMetadata(DYNAMIC, {ber, next});
    // Short form below 128 bytes, four bytes (0x83) above; the set length counts both.
    Bytes const berSet = mxftest::klv(berItems, bytes("8001 01 aa 8002 830000C8") + longValue);
    // Guards the fixture itself: 20 bytes of key and set length, 2 + 1 + 1 for the first item, and
    // 2 + 4 + 200 for the second, 230 in all. 83 00 00 C8 is the long form of 200 with three
    // length bytes.
    ASSERT_EQ(berSet.size(), 20u + 2 + 1 + 1 + 2 + 4 + 200);
    EXPECT_EQ(coded,
              mxftest::primerPack(DYNAMIC) + berSet + mxftest::localSet(IDENTIFICATION, {{0x8003, bytes("cc")}}));

    mxftest::RecordingMetadataHandler handler;
    mxftest::RecordingErrorHandler errors;
    mxftest::parseMetadata(coded, handler, &errors);
    ASSERT_EQ(handler.sets.size(), 2u);
    EXPECT_EQ(handler.sets[0].items, ber.items);
    EXPECT_EQ(handler.sets[1].items, next.items);
    // The whole list is compared, so it also proves that neither the mixed BER forms nor the set
    // that follows lead to a further report.
    EXPECT_EQ(errors.lines(),
              std::vector<std::string>{"warning E_MXF_LENGTH_FORM: non-standard local item length type - BER"});
}

TEST(MXFMetadataCoderTest, PrefaceOfVersion13StartsOnTheKAG)
{
    struct Row {
        char const* name;
        std::optional<Bytes> version;
        unsigned kagSize;
        bool aligned;
    };
    // Alignment needs a version of exactly two bytes that is 1.3 or higher, and a grid size above
    // 1. The three-byte value ends in 0103 but does not count as a version.
    Row const rows[] = {
        {"1.3", bytes("0103"), 512, true},
        {"1.3, KAG 256", bytes("0103"), 256, true},
        {"1.4", bytes("0104"), 512, true},
        {"1.2", bytes("0102"), 512, false},
        {"no version", {}, 512, false},
        {"three-byte version", bytes("000103"), 512, false},
        {"1.3, KAG 0", bytes("0103"), 0, false},
        {"1.3, KAG 1", bytes("0103"), 1, false},
    };
    Bytes const uid(16, 0x11);
    MXFPrimedSet const identification{IDENTIFICATION, {{IDENTIFICATION__COMPANY_NAME, bytes("0041")}},
                                      std::streampos(-1), std::streampos(-1)};
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        MXFPrimedSet preface{PREFACE, {{INTERCHANGE_OBJECT__INSTANCE_UID, uid}}, std::streampos(-1),
                             std::streampos(-1)};
        if (row.version)
            preface.items[PREFACE__VERSION] = *row.version;
        Bytes const coded =
            codeMetadata<MXFFormatMetadataCoder>({}, {identification, preface, identification}, row.kagSize);

        // 28 + 18 x 123 = 2242. The identification set adds 26, so an unaligned Preface starts at
        // 2268, which is no multiple of 256 or 512; an aligned one therefore has to move.
        std::size_t const primerEnd = 16 + 4 + 8 + 18 * 123;
        std::size_t const identificationSize = 16 + 4 + 4 + 2;
        // With a two-byte version this is 40 + 4 + 2 = 46.
        std::size_t const prefaceSize = 16 + 4 + 4 + 16 + (row.version ? 4 + row.version->size() : 0);
        std::size_t const at = find(coded, mxftest::keyBytes(PREFACE));
        // Stops here if the Preface was not found, as the offset would then be the size of the
        // output.
        ASSERT_LT(at, coded.size());
        if (row.aligned) {
            // Rows with grid size 0 are marked as not aligned, so the modulo does not divide by
            // zero. Past 2268 the first multiple of 512 is 2560, and the first of 256 is 2304.
            EXPECT_EQ(at % row.kagSize, 0u);
            EXPECT_GT(at, primerEnd + identificationSize);
            // The gap must be a fill item that begins right after the identification set, not
            // loose padding.
            EXPECT_EQ(find(coded, mxftest::keyBytes(FILL_ITEM)), primerEnd + identificationSize);
        } else {
            EXPECT_EQ(at, primerEnd + identificationSize);
        }
        // Only the Preface is aligned: the sets after it follow at once, and the coder adds no fill at the end.
        EXPECT_EQ(coded.size(), at + prefaceSize + identificationSize);

        mxftest::RecordingMetadataHandler handler;
        mxftest::parseMetadata(coded, handler, nullptr);
        // Three sets, not four: the fill item in front of the Preface is not delivered as a set,
        // so the Preface has index 1 in every row.
        ASSERT_EQ(handler.sets.size(), 3u);
        EXPECT_EQ(handler.sets[1].items, preface.items);
    }
}

TEST(MXFMetadataCoderTest, CodedMetadataParsesBackToTheSameSets)
{
    Bytes const uid(16, 0x42);
    // The Preface has a private property, the second set a 300-byte value whose length needs both
    // length bytes (0x012C), and the last set no items at all.
    std::vector<MXFPrimedSet> const sets = {
        {PREFACE,
         {{INTERCHANGE_OBJECT__INSTANCE_UID, uid}, {PREFACE__VERSION, bytes("0103")}, {A, bytes("0a0b0c")}},
         std::streampos(-1), std::streampos(-1)},
        {IDENTIFICATION,
         {{INTERCHANGE_OBJECT__INSTANCE_UID, Bytes(16, 0x43)}, {IDENTIFICATION__PRODUCT_NAME, Bytes(300, 0x20)}},
         std::streampos(-1), std::streampos(-1)},
        {IDENTIFICATION, {}, std::streampos(-1), std::streampos(-1)},
    };
    // A is not in the format primer, so its tag has to be passed in as an extra entry.
    Bytes const coded = codeMetadata<MXFFormatMetadataCoder>({{0x8001, A}}, sets);

    mxftest::RecordingMetadataHandler handler;
    mxftest::RecordingErrorHandler errors;
    mxftest::parseMetadata(coded, handler, &errors);
    EXPECT_TRUE(errors.reports.empty()) << ::testing::PrintToString(errors.lines());
    EXPECT_EQ(handler.events, (std::vector<std::string>{"startMetadata", "primer", "handle", "handle", "handle",
                                                        "endMetadata"}));
    ASSERT_EQ(handler.sets.size(), sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // Key and items are compared, but not the positions: those given here are -1, while the
        // parser fills in the real ones, which are checked below.
        SCOPED_TRACE(i);
        EXPECT_EQ(handler.sets[i].key, sets[i].key);
        EXPECT_EQ(handler.sets[i].items, sets[i].items);
    }
    // A set is located after its key and length, and ends after its last item.
    std::size_t const preface = find(coded, mxftest::keyBytes(PREFACE));
    // The key takes 16 bytes and the length 4, so the value starts 20 bytes after the key.
    EXPECT_EQ(std::streamoff(handler.sets[0].startPosition), std::streamoff(preface + 20));
    // Three item headers of 4 bytes and values of 16, 2 and 3 bytes make 33 bytes of content.
    EXPECT_EQ(std::streamoff(handler.sets[0].endPosition), std::streamoff(preface + 20 + 3 * 4 + 16 + 2 + 3));
    // The last set is empty and ends the output, so its end is the end of the coded bytes.
    EXPECT_EQ(std::streamoff(handler.sets[2].endPosition), std::streamoff(coded.size()));
}

} // namespace
