// KLVFiller, KLVStreamPadder, KLVMonitor, KLVTeller and KLVFillItemKeyFilter.
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/KLVCoder.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/KLVFillItemKeyFilter.h>
#include <klvmxf/KLVFiller.h>
#include <klvmxf/KLVMonitor.h>
#include <klvmxf/KLVStreamPadder.h>
#include <klvmxf/KLVTeller.h>
#include <util/assertion.h>

#include "KLVTestSupport.h"

using namespace klvtest;

namespace {

// With length form 0x83 an item under this key has a 20-octet header, 16 for the key and 4 for the
// length, which is where the 20 in the sizes below comes from.
KLVKey const FILTER_ITEM = smpteKey(0x01, 0x01);

// The usual output chain: filler, monitor, writer.
struct OutputChain {
    std::ostringstream out;
    GenericKLVWriter writer{out};
    KLVMonitor monitor{writer};
    KLVFiller filler{monitor};

    explicit OutputChain(unsigned char form = 0x83)
    {
        // The monitor sits after the filler, so its locator tells how much has been written, and
        // the filler works out the fill from that position.
        filler.setLocator(monitor.getLocator());
        monitor.startStream(true);
        // The form goes in through the filler, not straight to the monitor, because the filler
        // needs it to code the length of a fill item.
        filler.changeBERLengthForm(form);
    }

    // One filled item holding an individual item of the given total size.
    std::size_t fill(unsigned long long itemSize)
    {
        filler.startFilledItem();
        std::vector<unsigned char> const value(itemSize - 20, 0x55);
        KLVCoder::codeIndividualItem(filler, FILTER_ITEM, value.data(), value.size(), 0x83);
        filler.endFilledItem();
        return out.str().size();
    }

    // Total size of the fill item after the first itemSize octets, or 0.
    std::string fillItemAfter(std::size_t itemSize) const { return out.str().substr(itemSize); }
};

} // namespace

TEST(KLVFiller, AlignsTheEndOfTheFilledItem)
{
    struct Row {
        unsigned long long written;
        unsigned long long fillSize;
    };
    // A fill item cannot be smaller than its 20-octet header. After 490 octets the gap of 22 is
    // enough, but after 493 only 19 remain, so the fill runs on to the following boundary: 19 +
    // 512 = 531, ending at 1024.
    Row const rows[] = {{512, 0}, {490, 22}, {493, 531}, {1000, 24}, {20, 492}};
    for (Row const& row : rows) {
        SCOPED_TRACE(row.written);
        OutputChain chain;
        chain.filler.setFill(KLVFiller::ALIGN, 512, 0);
        std::size_t const end = chain.fill(row.written);
        EXPECT_EQ(end, row.written + row.fillSize);
        EXPECT_EQ(end % 512, 0u);
        if (row.fillSize != 0) {
            std::string const fill = chain.fillItemAfter(row.written);
            // The coded length counts the value alone, so a fill of 22 octets carries length 2 and
            // two zero octets.
            EXPECT_EQ(fill.substr(0, 20), keyBytes(FILL_ITEM) + berBytes(row.fillSize - 20, 0x83));
            EXPECT_EQ(fill.substr(20), std::string(row.fillSize - 20, '\0'));
        }
        // The monitor must have counted the fill item as well as the item itself, or later
        // positions would be off.
        EXPECT_EQ(std::streamoff(chain.monitor.getLocator().streampos()), std::streamoff(end));
    }
}

TEST(KLVFiller, PadsToTheTarget)
{
    OutputChain chain;
    // Padding works towards one fixed total. From 980 the remaining 20 octets hold just a fill
    // item with an empty value.
    chain.filler.setFill(KLVFiller::PAD, 0, 1000);
    EXPECT_EQ(chain.fill(980), 1000u);
    EXPECT_EQ(chain.fillItemAfter(980), keyBytes(FILL_ITEM) + berBytes(0, 0x83));

    OutputChain exact;
    exact.filler.setFill(KLVFiller::PAD, 0, 1000);
    EXPECT_EQ(exact.fill(1000), 1000u);

    // A gap of 19 octets is too small for a fill header, and 1020 is already past the target.
    // Padding has no later boundary to move to, so both cases assert at the end of the item.
    OutputChain tooClose;
    tooClose.filler.setFill(KLVFiller::PAD, 0, 1000);
    EXPECT_EQ(assertionText([&] { tooClose.fill(981); }), "assertion failure: achievable padded length");
    OutputChain tooLong;
    tooLong.filler.setFill(KLVFiller::PAD, 0, 1000);
    EXPECT_EQ(assertionText([&] { tooLong.fill(1020); }), "assertion failure: achievable padded length");

    // A filler with neither handler nor locator is enough here, since these checks come before any
    // output. 1000 is refused because it is not a multiple of 512, and the failed start leaves the
    // filler outside a filled item, as the last check shows.
    KLVFiller filler;
    EXPECT_EQ(assertionText([&] { filler.setFill(KLVFiller::PAD, 512, 1000); }),
              "assertion failure: padded length is multiple of alignment");
    EXPECT_EQ(assertionText([&] { filler.startFilledItem(); }), "assertion failure: locator is present");
    EXPECT_EQ(assertionText([&] { filler.endFilledItem(); }), "assertion failure: in filled item");
}

// The length form is needed when a fill item has to be coded, not when the filled item starts, so
// this chain runs without one until the very end.
TEST(KLVFiller, NeedsAReportedForm)
{
    std::ostringstream out;
    GenericKLVWriter writer(out);
    KLVMonitor monitor(writer);
    KLVFiller filler(monitor);
    filler.setLocator(monitor.getLocator());
    monitor.startStream(true);
    filler.setFill(KLVFiller::ALIGN, 16, 0);
    filler.startFilledItem();
    EXPECT_EQ(assertionText([&] { filler.startFilledItem(); }), "assertion failure: not in filled item");
    filler.startLabel(FILTER_ITEM);
    filler.endLabel(FILTER_ITEM);
    EXPECT_EQ(filler.getAlignment(), 16u);
    // The label is 16 octets, which alignment 16 would accept without fill. Changing to 10 inside
    // the filled item still takes effect: 16 is no multiple of 10, so a fill item is needed and
    // the missing form is noticed.
    filler.setFill(KLVFiller::ALIGN, 10, 0);
    EXPECT_EQ(assertionText([&] { filler.endFilledItem(); }), "assertion failure: valid BER length form");
}

TEST(KLVFiller, LargeFillInPiecesAndStaticCoding)
{
    RecordingHandler handler;
    // The static call takes the length of the value, not the total size, and needs no locator.
    // Zeros go out in blocks of at most 4096: 4096 + 4096 + 1808 = 10000.
    KLVFiller::codeFill(handler, 10000, 0x83);
    std::vector<std::string> const expected = {
        "changeBERLengthForm(131)", "startIndividualItem(" + keyText(FILL_ITEM) + ",10000)", "value(4096)",
        "value(4096)", "value(1808)", "endIndividualItem(" + keyText(FILL_ITEM) + ")",
    };
    EXPECT_EQ(handler.events, expected);
    EXPECT_EQ(handler.valueBytes, std::string(10000, '\0'));
}

// The padder treats the whole stream as one filled item, so the fill is written by endStream. The
// item takes 20 + 3 = 23 octets, leaving 233 for the fill. The locator is gone once the stream has
// ended.
TEST(KLVStreamPadder, PadsTheWholeStream)
{
    std::ostringstream out;
    GenericKLVWriter writer(out);
    KLVMonitor monitor(writer);
    KLVStreamPadder padder(monitor);
    padder.setFill(KLVFiller::ALIGN, 256, 0);
    padder.setLocator(monitor.getLocator());
    padder.startStream(true);
    padder.changeBERLengthForm(0x83);
    KLVCoder::codeIndividualItem(padder, FILTER_ITEM, reinterpret_cast<unsigned char const*>("abc"), 3, 0x83);
    padder.endStream(false);
    EXPECT_EQ(out.str().size(), 256u);
    EXPECT_EQ(assertionText([&] { (void)padder.getLocator(); }), "assertion failure: locator is present");
}

TEST(KLVMonitor, CountsWhatTheEventsStandFor)
{
    RecordingHandler next;
    // The handler declines the value, so no value event will move the position and the monitor has
    // to rely on the announced length.
    next.accept = false;
    KLVMonitor monitor(next);
    monitor.setStartPosition(100);
    monitor.reset();
    monitor.startStream(true);
    monitor.changeBERLengthForm(0x83);
    EXPECT_EQ(monitor.getBERLengthOctets(), 4);
    EXPECT_FALSE(monitor.startIndividualItem(FILTER_ITEM, 50));
    monitor.endIndividualItem(FILTER_ITEM);
    // The start is seen at 100 + 16 + 4 = 120, after the header. The end is seen at 170, because
    // the monitor adds the 50 octets that were not delivered.
    std::vector<std::string> const expected = {
        "setLocator", "startStream(true)@100", "changeBERLengthForm(131)",
        "startIndividualItem(" + keyText(FILTER_ITEM) + ",50)@120", "endIndividualItem(" + keyText(FILTER_ITEM) + ")@170",
    };
    EXPECT_EQ(next.events, expected);

    // Moving the start keeps the distance already covered: 170 - 100 = 70, so the position becomes
    // 270. reset then drops that distance.
    monitor.setStartPosition(200);
    EXPECT_EQ(std::streamoff(monitor.getLocator().streampos()), 270);
    monitor.reset();
    EXPECT_EQ(std::streamoff(monitor.getLocator().streampos()), 200);

    // Local items of a set with BER lengths follow the form reported inside the set.
    monitor.startLocalSet(smpteKey(0x02, 0x13), 9, klvutil::TWO_OCTET_TAG, klvutil::BER_LENGTH);
    monitor.changeBERLengthForm(0x01);
    monitor.startLocalItem(1, 5);
    monitor.endLocalItem(1);
    monitor.endLocalSet(smpteKey(0x02, 0x13));
    EXPECT_EQ(std::streamoff(monitor.getLocator().streampos()), 200 + 20 + 2 + 1 + 5);

    // Without a form the size of a length field is unknown, and a start announced with false gives
    // no basis for counting, so both calls assert.
    KLVMonitor fresh(next);
    EXPECT_EQ(assertionText([&] { (void)fresh.getBERLengthOctets(); }),
              "assertion failure: BER length form has been reported");
    EXPECT_EQ(assertionText([&] { fresh.startStream(false); }), "assertion failure: accurate monitoring is possible");
}

// A length of 2^64 - 1 does not fit the signed stream offset. The position has to stop at the
// maximum instead of wrapping, and stay there when a second header and length are added.
TEST(KLVMonitor, CorruptLengthsDoNotOverflowTheOffset)
{
    RecordingHandler next;
    KLVMonitor monitor(next);
    monitor.startStream(true);
    monitor.changeBERLengthForm(0x88);
    monitor.startIndividualItem(FILTER_ITEM, ~0ull);
    monitor.endIndividualItem(FILTER_ITEM);
    monitor.startIndividualItem(FILTER_ITEM, ~0ull);
    monitor.endStream(true);
    EXPECT_EQ(std::streamoff(monitor.getLocator().streampos()), std::numeric_limits<std::streamoff>::max());
}

TEST(KLVTeller, RecordsTheInputPositionAtEachEvent)
{
    std::string const data = std::string(1000, 'x') + klv(FILTER_ITEM, "abcd", 0x01);
    std::istringstream in(data);
    // The stream must already stand at the position passed to parse. From 1000, the 16-octet key
    // and 1-octet length put the item's start at 1017, and the 4 value octets lead to 1021.
    in.seekg(1000);
    RecordingHandler handler;
    GenericKLVReader(handler).parse(in, 1000);
    std::vector<std::string> const expected = {
        "setLocator",
        "startStream(true)@1000",
        "changeBERLengthForm(1)",
        "startIndividualItem(" + keyText(FILTER_ITEM) + ",4)@1017",
        "value(4)@1021",
        "endIndividualItem(" + keyText(FILTER_ITEM) + ")@1021",
        "endStream(false)@1021",
    };
    EXPECT_EQ(handler.events, expected);

    KLVTeller teller(in);
    // The parse has run the input to its end, where the stream no longer tells a position, so the
    // locator gives -1 and not 1021.
    EXPECT_EQ(std::streamoff(teller.getLocator().streampos()), -1);
    EXPECT_EQ(assertionText([&] { teller.endStream(false); }), "assertion failure: handler is present");
}

TEST(KLVFillItemKeyFilter, WarnsOncePerStream)
{
    KLVKey version3 = FILL_ITEM;
    // Octet 7 of the key holds the version that the filter compares.
    version3[7] = 0x03;
    KLVKey version2 = FILL_ITEM;
    version2[7] = 0x02;
    std::string const stream = klv(version3, "") + klv(version3, "") + klv(version2, "");
    struct Row {
        unsigned char mode;
        std::vector<std::string> reports;
    };
    std::string const warning = "warning:" + util::to_string(E_KLV_FILL_ITEM_KEY) + ":unexpected fill item key version - 0x";
    // Mode 3 lets both version 3 keys pass and warns at the version 2 key. Modes 0 and 2 warn at
    // the first version 3 key, and the second one adds nothing.
    Row const rows[] = {
        {0, {"setLocator", "start", warning + "03", "end"}},
        {3, {"setLocator", "start", warning + "02", "end"}},
        {2, {"setLocator", "start", warning + "03", "end"}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(int(row.mode));
        RecordingHandler handler;
        RecordingErrorHandler errors;
        GenericKLVReader reader(handler);
        reader.setErrorHandler(errors);
        std::istringstream in(stream);
        // The mode belongs to the stream and not to the reader, so it is set before parse and
        // again for each new stream.
        setKLVFillItemKeyMode(in, row.mode);
        reader.parse(in, 0);
        EXPECT_EQ(errors.reports, row.reports);
        // A new stream may warn again.
        std::istringstream again(stream);
        setKLVFillItemKeyMode(again, row.mode);
        reader.parse(again, 0);
        // The error handler keeps its reports across runs, so 4 entries become 8 if the second run
        // warns too.
        EXPECT_EQ(errors.reports.size(), 2 * row.reports.size());
    }

    // Without an error handler nothing happens and events pass unchanged.
    RecordingHandler handler;
    KLVFillItemKeyFilter filter(handler, 0);
    filter.startStream(true);
    EXPECT_TRUE(filter.startIndividualItem(version3, 0));
    EXPECT_EQ(handler.events.back(), "startIndividualItem(" + keyText(version3) + ",0)");
}
