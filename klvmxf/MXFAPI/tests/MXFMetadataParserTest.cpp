// Tests of MXFMetadataParser over byte fixtures and over the header metadata of an ffmpeg OP1a file.
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFFormatPrimer.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFUtil.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "MXFMetadataTestSupport.h"

using mxftest::assertionText;
using mxftest::Bytes;
using mxftest::operator+;
using mxftest::bytes;
using mxftest::failed;
using mxftest::localSet;
using mxftest::primerPack;

namespace {

std::string hex(Bytes const& value)
{
    static char const digits[] = "0123456789abcdef";
    std::string out;
    // Reads the bytes as unsigned, so the shift cannot give a negative index. The high half comes
    // first: 0x1A gives "1a".
    for (unsigned char byte : value)
        out += {digits[byte >> 4], digits[byte & 0xF]};
    return out;
}

// Per delivered set its item values in key order, sets joined by " | ".
std::string setsText(std::vector<MXFPrimedSet> const& sets)
{
    // Tags and keys do not appear in the text. Since the items are walked in key order, the
    // instance UID of a Preface comes before its version whatever their order in the bytes, as in
    // PREFACE_TEXT.
    std::string out;
    for (MXFPrimedSet const& set : sets) {
        if (!out.empty())
            out += " | ";
        std::string items;
        for (auto const& item : set.items)
            items += (items.empty() ? "" : ",") + hex(item.second);
        out += items;
    }
    return out;
}

KLVKey withCoding(KLVKey key, unsigned char coding)
{
    // Works on a copy, so the dictionary constant stays as it is. The rows below use 0x13 for BER
    // item lengths, 0x33 for one byte, 0x73 for four bytes, and 0x43 for one-byte tags with
    // two-byte lengths.
    key[5] = coding;
    return key;
}

KLVKey const DYNAMIC_1 = KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0E, 0x0E, 0x7F, 0x01, 0x01, 0, 0, 0, 1);
KLVKey const DYNAMIC_2 = KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0E, 0x0E, 0x7F, 0x01, 0x01, 0, 0, 0, 2);
// Far fewer entries than the format primer, so the size of the delivered primer tells which of the
// two the parser used.
MXFPrimer const PRIMER_ENTRIES = {{0x3C0A, INTERCHANGE_OBJECT__INSTANCE_UID}, {0x3B05, PREFACE__VERSION}};
Bytes const UID(16, 0x11);
Bytes const PREFACE_SET = localSet(PREFACE, {{0x3C0A, UID}, {0x3B05, bytes("0103")}});
std::string const PREFACE_TEXT = "11111111111111111111111111111111,0103";

TEST(MXFMetadataParserTest, FaultsAreReportedAndParsingGoesOn)
{
    struct Row {
        char const* name;
        Bytes bytes;
        // The complete list of expected reports in order; an empty list means that the row must
        // pass without any.
        std::vector<std::string> reports;
        // Expected result of setsText. It is empty when no set is delivered.
        std::string sets;
        // Two for rows that use PRIMER_ENTRIES, and 123, the size of the format primer, where the
        // row's own primer cannot be decoded and is replaced.
        std::size_t primerSize = PRIMER_ENTRIES.size();
        // The answer that the handler gives when asked whether it wants a set.
        bool accept = true;
    };
    Bytes const primer = primerPack(PRIMER_ENTRIES);
    // A 0x81 length field on the set: the reader announces the form before the set starts.
    Bytes const shortLengthPreface =
        mxftest::keyBytes(PREFACE) + bytes("81 1A 3C0A 0010") + UID + bytes("3B05 0002 0103");
    // A fault costs as little as possible. Of a repeated property the first value stays, an item
    // with an unknown tag is dropped, and of two keys for one tag the first holds. An entry that
    // departs from the format primer is reported but still used. Two tags for one key both resolve
    // to it, so the second item counts as a repeat.
    Row const rows[] = {
        {"clean", primer + PREFACE_SET, {}, PREFACE_TEXT},
        {"repeated property", primer + localSet(PREFACE, {{0x3B05, bytes("0103")}, {0x3B05, bytes("0102")}}),
         {"error E_MXF_ITEM_UNIQUE: unexpected repeated property - 3B.05"}, "0103"},
        {"tag missing in primer", primer + localSet(PREFACE, {{0x8000, bytes("ff")}, {0x3B05, bytes("0103")}}),
         {"error E_MXF_ITEM_TAG: tag missing in primer - 80.00"}, "0103"},
        {"primer count beyond its bytes",
         mxftest::klv(PRIMER, bytes("00000005 00000012 3B05") + mxftest::keyBytes(PREFACE__VERSION)) + PREFACE_SET,
         {"error E_MXF_PRIMER_VALUE: invalid primer value - assertion failure: successful get()"}, PREFACE_TEXT, 123},
        {"primer item shorter than an entry", mxftest::klv(PRIMER, bytes("00000001 00000002 3B05")) + PREFACE_SET,
         {"error E_MXF_PRIMER_VALUE: invalid primer value - assertion failure: successful read()"}, PREFACE_TEXT, 123},
        {"format tag with another key", primerPack({{0x3C0A, DYNAMIC_1}}) + localSet(PREFACE, {{0x3C0A, UID}}),
         {"error E_MXF_PRIMER_FORMAT_KEY: non-standard primer key - { 3C.0A, "
          "06.0E.2B.34.01.01.01.0E.0E.7F.01.01.00.00.00.01 }"},
         hex(UID), 1},
        {"format key under another tag",
         primerPack({{0x8001, PREFACE__VERSION}}) + localSet(PREFACE, {{0x8001, bytes("0103")}}),
         {"warning E_MXF_PRIMER_FORMAT_TAG: non-standard primer tag - { 80.01, "
          "06.0E.2B.34.01.01.01.02.03.01.02.01.05.00.00.00 }"},
         "0103", 1},
        {"tag with two keys",
         primerPack({{0x8001, DYNAMIC_1}, {0x8001, DYNAMIC_2}}) + localSet(PREFACE, {{0x8001, bytes("aa")}}),
         {"error E_MXF_PRIMER_CONSISTENT_KEY: inconsistent primer key - { 80.01, "
          "06.0E.2B.34.01.01.01.0E.0E.7F.01.01.00.00.00.02 }"},
         "aa", 2},
        {"key under two tags: both resolve to it",
         primerPack({{0x8001, DYNAMIC_1}, {0x8002, DYNAMIC_1}})
             + localSet(PREFACE, {{0x8001, bytes("aa")}, {0x8002, bytes("bb")}}),
         {"warning E_MXF_PRIMER_CONSISTENT_TAG: inconsistent primer tag - { 80.02, "
          "06.0E.2B.34.01.01.01.0E.0E.7F.01.01.00.00.00.01 }",
          "error E_MXF_ITEM_UNIQUE: unexpected repeated property - 80.02"},
         "aa", 2},
        {"short BER length form, reported once", primer + shortLengthPreface + shortLengthPreface,
         {"warning E_MXF_LENGTH_FORM: non-standard BER length form - 0x81"}, PREFACE_TEXT + " | " + PREFACE_TEXT},
        {"BER item lengths",
         primer + mxftest::klv(withCoding(PREFACE, 0x13), bytes("3B05 02 0103")),
         {"warning E_MXF_LENGTH_FORM: non-standard local item length type - BER"}, "0103"},
        {"BER item lengths, set refused",
         primer + mxftest::klv(withCoding(PREFACE, 0x13), bytes("3B05 02 0103")),
         {"warning E_MXF_LENGTH_FORM: non-standard local item length type - BER"}, "", 2, false},
        {"one-byte item lengths", primer + mxftest::klv(withCoding(PREFACE, 0x33), bytes("3B05 02 0103")),
         {"warning E_MXF_LENGTH_FORM: non-standard local item length type - Fixed 1 byte"}, "0103"},
        {"four-byte item lengths", primer + mxftest::klv(withCoding(PREFACE, 0x73), bytes("3B05 00000002 0103")),
         {"warning E_MXF_LENGTH_FORM: non-standard local item length type - Fixed 4 byte"}, "0103"},
        {"only the first primer counts",
         primer + primerPack({{0x3B05, DYNAMIC_1}}) + localSet(PREFACE, {{0x3B05, bytes("0103")}}), {}, "0103"},
        {"one-byte-tag set before the primer is skipped",
         mxftest::klv(withCoding(PREFACE, 0x43), bytes("05 0002 0103")) + primer + PREFACE_SET, {}, PREFACE_TEXT},
        {"fill items between sets", primer + mxftest::klv(FILL_ITEM, Bytes(7)) + PREFACE_SET, {}, PREFACE_TEXT},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        mxftest::RecordingMetadataHandler handler;
        // The refused row shows that the warning about item lengths comes even when the handler
        // declines the set, while its items are not delivered.
        handler.accept = [&](KLVKey const&) { return row.accept; };
        mxftest::RecordingErrorHandler errors;
        mxftest::parseMetadata(row.bytes, handler, &errors);
        EXPECT_EQ(errors.lines(), row.reports);
        EXPECT_EQ(setsText(handler.sets), row.sets);
        // Also holds for the row with two primer packs: the second one is passed over without a
        // report, and tag 3B05 keeps its first meaning.
        ASSERT_EQ(handler.primers.size(), 1u);
        EXPECT_EQ(handler.primers[0].size(), row.primerSize);
        // Start and end have to frame the events in each row, whatever was reported in between.
        EXPECT_EQ(handler.events.front(), "startMetadata");
        EXPECT_EQ(handler.events.back(), "endMetadata");
    }
}

TEST(MXFMetadataParserTest, PrimerThatDoesNotDecodeIsReplacedByTheFormatPrimer)
{
    mxftest::RecordingMetadataHandler handler;
    // The value breaks off after the count of 1, with no entry size and no entry. The fault must
    // not leave the parser without a primer, as the sets after it need one to resolve their tags.
    mxftest::parseMetadata(mxftest::klv(PRIMER, bytes("00000001")), handler, nullptr);
    ASSERT_EQ(handler.primers.size(), 1u);
    EXPECT_EQ(handler.primers[0], getMXFFormatPrimer());
}

TEST(MXFMetadataParserTest, LocalSetBeforeThePrimerEndsTheParse)
{
    mxftest::RecordingMetadataHandler handler;
    // A set with two-byte tags, unlike the one-byte-tag set in the table above, which is skipped
    // when it comes before the primer.
    Bytes const setFirst = PREFACE_SET + primerPack(PRIMER_ENTRIES);
    EXPECT_EQ(assertionText([&] { mxftest::parseMetadata(setFirst, handler, nullptr); }),
              failed("before primed set"));
    // No primer event, so the parse did not get as far as the pack behind the set. The end still
    // follows the start, and a handler can rely on the pair even when parsing breaks off.
    EXPECT_EQ(handler.events, (std::vector<std::string>{"startMetadata", "endMetadata"}));
}

TEST(MXFMetadataParserTest, EventsWithoutALocatorGiveUnknownPositions)
{
    mxftest::RecordingMetadataHandler handler;
    // Driven by hand with no reader and no setLocator call, so the parser has nothing to take
    // positions from.
    MXFMetadataParser parser(handler);
    Bytes const primer = primerPack(PRIMER_ENTRIES);
    Bytes const version = bytes("0103");

    parser.startStream(true);
    // The refused second start leaves the run open, and the calls below go on with it.
    EXPECT_EQ(assertionText([&] { parser.startStream(true); }), failed("before start"));
    // primerPack puts 20 bytes of key and length before the value, which is 8 + 2 x 18 = 44 bytes
    // long.
    ASSERT_TRUE(parser.startFixedLengthPack(PRIMER, primer.size() - 20));
    // The primer value in two pieces.
    parser.value(primer.data() + 20, 10);
    // The first piece held the 8-byte head and the first tag, so the cut falls between a tag and
    // its key. The parser has to collect the value until endFixedLengthPack and decode it then.
    parser.value(primer.data() + 30, primer.size() - 30);
    parser.endFixedLengthPack(PRIMER);
    // False declines the value of a second primer. The end call still has to be accepted, since a
    // reader may send it for a declined pack too.
    EXPECT_FALSE(parser.startFixedLengthPack(PRIMER, primer.size() - 20));
    parser.endFixedLengthPack(PRIMER);
    // The length 6 is one item: a 2-byte tag, a 2-byte length and a 2-byte value.
    ASSERT_TRUE(parser.startLocalSet(PREFACE, 6, klvutil::TWO_OCTET_TAG, klvutil::TWO_OCTET_LENGTH));
    ASSERT_TRUE(parser.startLocalItem(0x3B05, 2));
    parser.value(version.data(), 1);
    // An item value can come in pieces as well; the pieces are joined in the order of the calls.
    parser.value(version.data() + 1, 1);
    parser.endLocalItem(0x3B05);
    parser.endLocalSet(PREFACE);
    parser.endStream(false);

    ASSERT_EQ(handler.sets.size(), 1u);
    EXPECT_EQ(handler.sets[0].key, PREFACE);
    EXPECT_EQ(handler.sets[0].items.at(PREFACE__VERSION), version);
    // -1 stands for an unknown position, so code that uses the positions of a set must be ready
    // for it.
    EXPECT_EQ(std::streamoff(handler.sets[0].startPosition), -1);
    EXPECT_EQ(std::streamoff(handler.sets[0].endPosition), -1);
    // The primer can still be read from the parser after the stream has ended.
    EXPECT_EQ(parser.getPrimer().size(), 2u);
    EXPECT_EQ(handler.events.back(), "endMetadata");
    // A value outside any item breaks the calling order.
    parser.startStream(true);
    // The parser takes a new stream after endStream, but a value is valid just inside an item or a
    // primer pack that it accepted.
    EXPECT_EQ(assertionText([&] { parser.value(version.data(), 2); }), failed("in primed set"));
}

// Passes on the header metadata of the first partition only: from its primer pack to the first
// item that is neither a local set nor a fill item (the next partition pack, an index segment
// or essence), as a stream of its own.
class HeaderMetadataForwarder : public DullKLVHandler {
public:
    explicit HeaderMetadataForwarder(KLVHandler& target) : target_(target) {}

    // Kept as a pointer and passed on when the primer pack arrives. It has to be set before that
    // point, as the start of the run dereferences it, and the locator must live as long as the
    // target uses it.
    void setLocator(Locator const& locator) override { locator_ = &locator; }
    // Ends the target's stream if the metadata runs to the end of the input; after an earlier end,
    // finish() does not call the target again.
    void endStream(bool stopped) override { finish(stopped); }
    void changeBERLengthForm(unsigned char form) override
    {
        // A change of form announced before the primer pack is dropped, so the target hears of
        // those that happen while it is active.
        if (active_)
            target_.changeBERLengthForm(form);
    }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override
    {
        // Opens the target's stream just once: done_ keeps out the primers of later partitions.
        // While active, a second primer takes the other branch and ends the run, like any other
        // pack.
        if (key == PRIMER && !active_ && !done_) {
            // The target gets the same order of calls as from a reader: locator, start of stream,
            // then the primer pack itself.
            target_.setLocator(*locator_);
            target_.startStream(true);
            active_ = true;
        } else {
            // For the partition pack before the first primer nothing is active yet, so this has no
            // effect and the primer can still open the run.
            finish(false);
        }
        // Once inactive, the result is false without asking the target, and the value is declined.
        return active_ && target_.startFixedLengthPack(key, length);
    }
    void endFixedLengthPack(KLVKey const& key) override
    {
        if (active_)
            target_.endFixedLengthPack(key);
    }
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        // Fill may stand between the sets, so it does not end the run and is passed on. Any other
        // individual item, such as essence, does end it.
        if (key != FILL_ITEM)
            finish(false);
        return active_ && target_.startIndividualItem(key, length);
    }
    void endIndividualItem(KLVKey const& key) override
    {
        if (active_)
            target_.endIndividualItem(key);
    }
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override
    {
        // An index segment is coded as a local set too, so it has to be told apart by its key or
        // it would reach the metadata parser.
        if (key == INDEX_TABLE_SEGMENT)
            finish(false);
        return active_ && target_.startLocalSet(key, length, tagType, lengthType);
    }
    void endLocalSet(KLVKey const& key) override
    {
        if (active_)
            target_.endLocalSet(key);
    }
    bool startLocalItem(unsigned int tag, unsigned long long length) override
    {
        return active_ && target_.startLocalItem(tag, length);
    }
    void endLocalItem(unsigned int tag) override
    {
        if (active_)
            target_.endLocalItem(tag);
    }
    bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                    unsigned char*& buffer) override
    {
        return active_ && target_.wantsValue(length, offset, size, buffer);
    }
    void value(unsigned char const* bytes, unsigned long long size) override
    {
        if (active_)
            target_.value(bytes, size);
    }

private:
    void finish(bool stopped)
    {
        // Ends the target's stream once per run, because active_ is cleared below.
        if (active_)
            target_.endStream(stopped);
        // Must read active_ before it is cleared. A call that is neither active nor stopped leaves
        // done_ false; otherwise the first partition pack would shut out the primer behind it.
        if (active_ || stopped)
            done_ = true;
        active_ = false;
    }

    KLVHandler& target_;
    Locator const* locator_ = nullptr;
    bool active_ = false;
    bool done_ = false;
};

TEST(MXFMetadataParserTest, FfmpegHeaderMetadataGivesThePrefaceWithItsVersion)
{
    // Declared before the stream, so it is destroyed after the file has been closed.
    klvmxf_testing::TemporaryFolder folder;
    std::ifstream in(klvmxf_testing::writeFfmpegOp1a(folder), std::ios::binary);
    ASSERT_TRUE(in);
    mxftest::RecordingMetadataHandler handler;
    mxftest::RecordingErrorHandler errors;
    MXFMetadataParser parser(handler);
    parser.setErrorHandler(errors);
    // Calls run from the reader through the forwarder and the parser to the handler. Each object
    // refers to the one declared before it, so the order of these declarations matters.
    HeaderMetadataForwarder forwarder(parser);
    GenericKLVReader reader(forwarder);
    reader.parse(in, in.tellg());

    // What the parser found in the file, shown for the record. ffmpeg writes each set's length in
    // the shortest BER form (0x01 or 0x81 here, 0x83 only for the longer sets), so the only findings
    // are warnings about those forms: one at each set that follows a change of form.
    for (std::string const& line : errors.lines())
        std::cout << "report: " << line << '\n';
    for (std::string const& line : errors.lines())
        EXPECT_TRUE(line == "warning E_MXF_LENGTH_FORM: non-standard BER length form - 0x01"
                    || line == "warning E_MXF_LENGTH_FORM: non-standard BER length form - 0x81")
            << line;

    ASSERT_EQ(handler.primers.size(), 1u);
    EXPECT_GT(handler.primers[0].size(), 0u);
    std::map<unsigned short, KLVKey> primer;
    // emplace keeps the first key when a tag is repeated.
    for (auto const& [tag, key] : handler.primers[0])
        primer.emplace(tag, key);
    EXPECT_EQ(primer.at(0x3B05), PREFACE__VERSION);

    // The pointers refer into handler.sets. They stay valid because parsing is over and the vector
    // no longer grows.
    std::vector<MXFPrimedSet const*> prefaces;
    for (MXFPrimedSet const& set : handler.sets)
        if (set.key == PREFACE)
            prefaces.push_back(&set);
    // A second Preface would mean that metadata of a later partition got through the forwarder.
    ASSERT_EQ(prefaces.size(), 1u);
    MXFPrimedSet const& preface = *prefaces[0];
    std::uint16_t version = 0;
    mxfutil::internalize(preface.items.at(PREFACE__VERSION), version);
    // The two bytes of the version are read as one number, high byte first, so 1.2 is 0x0102 and
    // 1.3 is 0x0103. A range leaves room for either version from ffmpeg.
    EXPECT_GE(version, 0x0102);
    EXPECT_LE(version, 0x0103);
    EXPECT_EQ(preface.items.at(INTERCHANGE_OBJECT__INSTANCE_UID).size(), 16u);
    // The set holds items, so its end has to lie beyond its start. Equal values would mean an
    // empty set or positions that stayed at -1.
    EXPECT_LT(std::streamoff(preface.startPosition), std::streamoff(preface.endPosition));
    // More than the Preface: identification, content storage, packages, tracks and descriptors.
    EXPECT_GT(handler.sets.size(), 10u);
    EXPECT_EQ(handler.events.front(), "startMetadata");
    EXPECT_EQ(handler.events.back(), "endMetadata");
}

} // namespace
