// GenericKLVWriter, KLVCoder and the fill-item key mode.
#include <sstream>

#include <gtest/gtest.h>

#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/KLVCoder.h>
#include <klvmxf/KLVFillItemKey.h>
#include <util/assertion.h>

#include "KLVTestSupport.h"

using namespace klvtest;

namespace {

// Collects what GenericKLVWriter writes in a string stream and compares it octet by octet with
// hand-built KLV data. The constructor opens the stream and sets the length form, after which a
// test drives the writer through KLVCoder or by direct calls. The member out stands before writer
// because the writer is built on it. Misuse is checked by the text of the assertion, which tells
// apart the rule that was broken.
struct Writing {
    std::ostringstream out;
    GenericKLVWriter writer{out};

    explicit Writing(unsigned char form = 0x83)
    {
        writer.startStream(true);
        writer.changeBERLengthForm(form);
    }
};

std::vector<std::pair<unsigned int, std::vector<unsigned char>>> twoItems()
{
    return {{0x3C0A, std::vector<unsigned char>(16, 0xAA)}, {0x3F05, std::vector<unsigned char>(4, 0xBB)}};
}

} // namespace

TEST(KLVCoder, LocalSetLengthsFollowTheKeyCoding)
{
    struct Row {
        char const* name;
        unsigned char octet5;
        std::string expected;
    };
    std::string const value16(16, char(0xAA));
    std::string const value4(4, char(0xBB));
    // With two-octet lengths the items take (2 + 2 + 16) + (2 + 2 + 4) = 28 octets. With BER
    // lengths in form 0x83 each length field grows from 2 to 4 octets, which gives 32.
    Row const rows[] = {
        {"two-octet lengths", 0x53,
         berBytes(28, 0x83) + bytes({0x3C, 0x0A, 0x00, 0x10}) + value16 + bytes({0x3F, 0x05, 0x00, 0x04}) + value4},
        {"BER lengths", 0x13,
         berBytes(32, 0x83) + bytes({0x3C, 0x0A, 0x83, 0x00, 0x00, 0x10}) + value16
             + bytes({0x3F, 0x05, 0x83, 0x00, 0x00, 0x04}) + value4},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Writing w;
        // The coding octet of the key is the only thing that differs between the rows; the call
        // below names no tag or length type.
        KLVKey const key = smpteKey(0x02, row.octet5);
        KLVCoder::codeLocalSet(w.writer, key, twoItems(), 0x83);
        EXPECT_EQ(w.out.str(), keyBytes(key) + row.expected);
    }
}

TEST(KLVCoder, PacksAndItems)
{
    Writing w(0x01);
    KLVKey const pack = smpteKey(0x02, 0x44);
    // Coding octet 0x44 gives each item a two-octet length: 00 03 01 02 03, then 00 00 for the
    // empty item, 7 octets in all. The fixed-length pack below has no item lengths, just its 2
    // octets.
    KLVCoder::codeVariableLengthPack(w.writer, pack, {{1, 2, 3}, {}}, 0x01);
    KLVKey const fixed = smpteKey(0x02, 0x05);
    KLVCoder::codeFixedLengthPack(w.writer, fixed, {9, 8}, 0x01);
    EXPECT_EQ(w.out.str(), keyBytes(pack) + bytes({7, 0, 3, 1, 2, 3, 0, 0}) + keyBytes(fixed) + bytes({2, 9, 8}));

    // A zero-length value still gets its value event; the writer writes nothing for it.
    RecordingHandler events;
    KLVKey const item = smpteKey(0x01, 0x01);
    KLVCoder::codeIndividualItem(events, item, nullptr, 0, 0x83);
    EXPECT_EQ(events.events, (std::vector<std::string>{"startIndividualItem(" + keyText(item) + ",0)", "value(0)",
                                                       "endIndividualItem(" + keyText(item) + ")"}));
    Writing empty;
    KLVCoder::codeIndividualItem(empty.writer, item, nullptr, 0, 0x83);
    EXPECT_EQ(empty.out.str(), keyBytes(item) + berBytes(0, 0x83));
}

TEST(GenericKLVWriter, FillItemKeyFollowsTheStreamMode)
{
    struct Row {
        unsigned char mode;
        unsigned char givenVersion;
        unsigned char writtenVersion;
    };
    // Modes 2 and 3 put their own number into octet 7, whatever version was given; mode 0 leaves
    // the given version alone.
    Row const rows[] = {{2, 0x01, 0x02}, {0, 0x01, 0x01}, {0, 0x02, 0x02}, {3, 0x02, 0x03}};
    for (Row const& row : rows) {
        SCOPED_TRACE(int(row.mode));
        Writing w;
        // The mode belongs to the output stream and not to the writer, so it takes effect although
        // the writer already exists.
        setKLVFillItemKeyMode(w.out, row.mode);
        EXPECT_EQ(getKLVFillItemKeyMode(w.out), row.mode);
        KLVKey given = FILL_ITEM;
        given[7] = row.givenVersion;
        KLVCoder::codeIndividualItem(w.writer, given, nullptr, 0, 0x83);
        KLVKey written = FILL_ITEM;
        written[7] = row.writtenVersion;
        EXPECT_EQ(w.out.str(), keyBytes(written) + berBytes(0, 0x83));
    }
    // Only individual items are fill items.
    Writing w;
    setKLVFillItemKeyMode(w.out, 2);
    // The same key and length as a fill item, but started as a pack: the key goes out unchanged in
    // spite of mode 2.
    EXPECT_TRUE(w.writer.startFixedLengthPack(FILL_ITEM, 0));
    EXPECT_EQ(w.out.str(), keyBytes(FILL_ITEM) + berBytes(0, 0x83));
}

TEST(GenericKLVWriter, ContractViolations)
{
    KLVKey const key = smpteKey(0x01, 0x01);
    {
        Writing w;
        // The key with 0x53 calls for two-octet tags, so one-octet tags contradict it. The check
        // comes before any output, which the empty stream below shows.
        EXPECT_EQ(assertionText([&] { w.writer.startLocalSet(smpteKey(0x02, 0x53), 0, klvutil::ONE_OCTET_TAG,
                                                             klvutil::TWO_OCTET_LENGTH); }),
                  "assertion failure: correct local item type and length");
        EXPECT_EQ(w.out.str(), "");
        // This set is accepted and stays open; its types then limit the items. Tag 0x1234 does not
        // fit one octet, nor does length 256, as 255 is the largest.
        ASSERT_TRUE(w.writer.startLocalSet(smpteKey(0x02, 0x23), 2, klvutil::ONE_OCTET_TAG, klvutil::ONE_OCTET_LENGTH));
        EXPECT_EQ(assertionText([&] { w.writer.startLocalItem(0x1234, 0); }), "assertion failure: enough octets");
        EXPECT_EQ(assertionText([&] { w.writer.startLocalItem(0x12, 256); }), "assertion failure: enough octets");
    }
    {
        Writing w;
        // Form 0x89 is accepted here and fails only once a length has to be written: it announces
        // nine length octets, more than an unsigned long long has.
        w.writer.changeBERLengthForm(0x89);
        EXPECT_EQ(assertionText([&] { w.writer.startIndividualItem(key, 1); }), "assertion failure: valid long form");
        // These two are refused at once: 0x80 announces no length octets, and 0x02 is neither 0x01
        // nor a long form.
        EXPECT_EQ(assertionText([&] { w.writer.changeBERLengthForm(0x80); }), "assertion failure: valid form");
        EXPECT_EQ(assertionText([&] { w.writer.changeBERLengthForm(0x02); }), "assertion failure: valid form");
        EXPECT_EQ(assertionText([&] { w.writer.startStream(true); }), "assertion failure: has not started");
        w.writer.endStream(false);
        EXPECT_EQ(assertionText([&] { w.writer.startLabel(key); }), "assertion failure: has started");
        EXPECT_EQ(assertionText([&] { w.writer.value(nullptr, 0); }), "assertion failure: has started");
        // The stream has ended, so the state would allow a new start; it is the argument false
        // that the writer refuses.
        EXPECT_EQ(assertionText([&] { w.writer.startStream(false); }), "assertion failure: unbuffered output is possible");
    }
    {
        Writing w;
        // A stream in the bad state takes no octets, so the first write of the key fails.
        w.out.setstate(std::ios_base::badbit);
        EXPECT_EQ(assertionText([&] { w.writer.startLabel(key); }), "assertion failure: successful write()");
    }
    {
        // The form and item coding outlive the stream.
        Writing w(0x82);
        w.writer.endStream(false);
        w.writer.startStream(true);
        EXPECT_EQ(w.writer.getBERLengthForm(), 0x82);
        // Form 0x82 is still in force: 82, then 5 in two octets. Starting and ending a stream
        // write nothing, so these three octets are the whole output.
        w.writer.writeBERLength(5);
        EXPECT_EQ(w.out.str(), bytes({0x82, 0x00, 0x05}));
    }
}
