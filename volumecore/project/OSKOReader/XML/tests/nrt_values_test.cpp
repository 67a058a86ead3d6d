// Non-real-time metadata value types, change tables and the KLV packet table in memory.
#include <RVXML/ChangeTableElements.h>
#include <RVXML/GenericXMLManager.h>
#include <RVXML/KlvPacketElements.h>
#include <RVXML/NrtDataTypes.h>

#include <cstddef>
#include <cstring>
#include <sstream>

#include "rvxml_test_support.h"

namespace rvxml_nrt_values_test {

using namespace OSKOCORE::RVXML;
using namespace OSKOCORE::RVXML::NS_NRTMETA;
using rvxml_test::xmlMessage;

// Writing does not require a conforming element: an unset mandatory attribute surfaces as an
// XMLException from here, which tests catch through xmlMessage.
std::string written(GenericXMLElement& element)
{
    std::ostringstream out;
    writeXMLDocument(element, out, nullptr);
    return out.str();
}

// Each enumerated type maps a fixed set of texts to numbers. Reading an unset value throws, and
// the messages name the element and attribute the type belongs to.
TEST(NrtValueTypes, EnumeratedTextsAndMessages)
{
    KlvPacketStatusType klv;
    EXPECT_TRUE(klv.empty());
    EXPECT_EQ(xmlMessage([&] { klv.getStringValue(); }), "KlvPacket.status value is not set");
    // An empty text is refused like any unknown one; it does not clear the value.
    EXPECT_EQ(xmlMessage([&] { klv.setStringValue(L""); }), "KlvPacket.status invalid string: \"\"");
    klv.setStringValue(L"none");
    EXPECT_EQ(klv.getData(), 1u);

    struct Case {
        GenericDataTypeInterface* type;
        const wchar_t* text;
        std::string bad;
    };
    TargetMaterialStatusType target;
    LtcChangeStatusType ltc;
    BodyUmidChangeStatusType body;
    BodyUmidWhenChangeStatusType when;
    PullDownKindType pullDown;
    RecordingModeTypeType mode;
    const Case cases[] = {
        {&target, L"KEEP", "TargetMaterial.status invalid string: \" OK\""},
        {&ltc, L"over", "LtcChange.status invalid string: \" OK\""},
        {&body, L"start", "BodyUmid*Change.status invalid string: \" OK\""},
        {&when, L"irregular", "BodyUmidWhenChange.status invalid string: \" OK\""},
        {&pullDown, L"2-3-3-2", "PullDownSetting.pullDownKind invalid string: \" OK\""},
        {&mode, L"slowAndQuickMotion", "RecordingMode.type invalid string: \" OK\""},
    };
    for (const Case& c : cases) {
        c.type->setStringValue(c.text);
        // The message quotes the text with its leading space, so nothing is trimmed before the
        // comparison.
        EXPECT_EQ(xmlMessage([&] { c.type->setStringValue(L" OK"); }), c.bad);
        EXPECT_EQ(c.type->getStringValue(), c.text); // unchanged by the rejected text
    }
    EXPECT_EQ(ltc.getData(), NS_LTCCHANGE::LTCCHANGE_OVER);
    EXPECT_EQ(when.getData(), 7u);
    ltc.setStringValue(L"end");
    when.setStringValue(L"end");
    EXPECT_EQ(ltc.getData(), 3u);
    // The same text can stand for different numbers in different types: "end" is 3 for LtcChange
    // but 4 for BodyUmidWhenChange. The numbers must not be carried from one type to another.
    EXPECT_EQ(when.getData(), 4u);
    EXPECT_EQ(xmlMessage([&] { target.setStringValue(L"ok"); }), "TargetMaterial.status invalid string: \"ok\"");
}

// The accepted form is one to three integer digits, optionally followed by a point and exactly two
// fraction digits.
TEST(NrtValueTypes, NumericalFpsText)
{
    struct Case {
        const wchar_t* text;
        const char* error; // null: accepted
        const wchar_t* written;
    };
    // Written text is normalised: a zero fraction is dropped (25.00 gives 25) and so are leading
    // zeros (060.00 gives 60), but 23.50 keeps both fraction digits. Messages may quote just the
    // part that failed: for 2.5.0 that is 2.5, the text before the last point.
    const Case cases[] = {
        {L"59.94", nullptr, L"59.94"},
        {L"25.00", nullptr, L"25"},
        {L"060.00", nullptr, L"60"},
        {L"23.50", nullptr, L"23.50"},
        {L"0.05", nullptr, L"0.05"},
        {L"23.5", "VideoFrame.recFps invalid string: \"23.5\" (invalid fraction digits)", nullptr},
        {L"25.", "VideoFrame.recFps invalid string: \"25.\" (invalid fraction digits)", nullptr},
        {L"059.940", "VideoFrame.recFps invalid string: \"059.940\" (invalid fraction digits)", nullptr},
        {L"1000", "VideoFrame.recFps invalid string: \"1000\" (too many integer digits)", nullptr},
        {L".5", "VideoFrame.recFps invalid string: \".5\" (invalid decimal point)", nullptr},
        {L"+25", "VideoFrame.recFps invalid string: \"+25\" (non decimal digit character)", nullptr},
        {L"2.5.0", "VideoFrame.recFps invalid string: \"2.5\" (non decimal digit character)", nullptr},
        {L"", "VideoFrame.recFps invalid string (empty)", nullptr},
    };
    for (const Case& c : cases) {
        NumericalFpsType fps;
        if (c.error) {
            EXPECT_EQ(xmlMessage([&] { fps.setStringValue(c.text); }), c.error);
        } else {
            fps.setStringValue(c.text);
            EXPECT_EQ(fps.getStringValue(), c.written);
        }
    }
    NumericalFpsType kept;
    EXPECT_EQ(xmlMessage([&] { kept.getStringValue(); }), "VideoFrame.recFps value is not set");
    // xmlMessage returns "no exception" when nothing is thrown, so this line demands a throw.
    // Unlike the enumerated types above, this type does not keep its earlier state when a text is
    // refused.
    EXPECT_NE(xmlMessage([&] { kept.setStringValue(L"29.5"); }), "no exception");
    EXPECT_EQ(kept.getStringValue(), L"29"); // the integer part stays
}

// Numbers are rounded to two decimals before they are stored as text, so 23.976 comes out as
// 23.98.
TEST(NrtValueTypes, NumericalFpsNumber)
{
    NumericalFpsType fps;
    fps.setFloatingPointValue(29.97);
    EXPECT_EQ(fps.getStringValue(), L"29.97");
    EXPECT_DOUBLE_EQ(fps.getFloatingPointValue(), 29.97);
    fps.setFloatingPointValue(23.976);
    EXPECT_EQ(fps.getStringValue(), L"23.98");
    // The sign is judged after rounding: -0.004 becomes 0 and is accepted, whereas -1 is refused.
    fps.setFloatingPointValue(-0.004);
    EXPECT_EQ(fps.getStringValue(), L"0");
    // From 999.995 on, rounding to two decimals would give 1000.00, which needs a fourth integer
    // digit.
    EXPECT_EQ(xmlMessage([&] { fps.setFloatingPointValue(999.995); }),
              "VideoFrame.recFps invalid value: 999.995 (value exceeds the limit)");
    EXPECT_EQ(xmlMessage([&] { fps.setFloatingPointValue(-1); }),
              "VideoFrame.recFps invalid value: -1 (negative value)");
}

// The text is a frame rate followed by a scan letter, and the letter is mandatory while the rate
// is not.
TEST(NrtValueTypes, FpsWithScan)
{
    NumericalFpsWithScanType capture;
    EXPECT_EQ(xmlMessage([&] { capture.getStringValue(); }), "VideoFrame.captureFps value is not set");
    capture.setStringValue(L"59.94i");
    EXPECT_EQ(capture.getStringValue(), L"59.94i");
    // A letter alone replaces the whole value: the 59.94 set before does not survive into the
    // output.
    capture.setStringValue(L"p");
    EXPECT_EQ(capture.getStringValue(), L"p");
    EXPECT_EQ(xmlMessage([&] { capture.setStringValue(L"59.94"); }),
              "VideoFrame.captureFps invalid string: \"59.94\" (invalid scan type)");
    // Faults in the number are reported under recFps, the name used by the plain rate type, and
    // quote only the integer part "x". A missing letter or an empty text is reported under
    // captureFps.
    EXPECT_EQ(xmlMessage([&] { capture.setStringValue(L"x.5i"); }),
              "VideoFrame.recFps invalid string: \"x\" (non decimal digit character)");
    EXPECT_EQ(xmlMessage([&] { capture.setStringValue(L""); }), "VideoFrame.captureFps invalid string (empty)");
}

// The form is two frame digits, optionally followed by a hyphen and one suffix digit, where 1 is
// accepted and 2 is over the limit.
TEST(NrtValueTypes, AFramePhase)
{
    // When a part is present but wrong, the message quotes that part: "1" for 1-0 and "2" for
    // 12-2. When a part is missing, as in -1 or 12-, it quotes the whole text.
    const std::pair<const wchar_t*, const char*> rejected[] = {
        {L"100", "PullDownSetting.aFramePhase invalid string: \"100\" (invalid number of digits)"},
        {L"1-0", "PullDownSetting.aFramePhase invalid string: \"1\" (invalid number of digits)"},
        {L"12-2", "PullDownSetting.aFramePhase invalid string: \"2\" (value exceeds the limit)"},
        {L"-1", "PullDownSetting.aFramePhase invalid string: \"-1\" (no frame digit)"},
        {L"12-", "PullDownSetting.aFramePhase invalid string: \"12-\" (no suffix digit)"},
        {L"7", "PullDownSetting.aFramePhase invalid string: \"7\" (invalid number of digits)"},
        {L"1x", "PullDownSetting.aFramePhase invalid string: \"1x\" (non decimal digit character)"},
        {L"", "PullDownSetting.aFramePhase invalid string (empty)"},
    };
    for (const auto& r : rejected) {
        // A new object for each text, so that nothing left by one refused text can affect the
        // next.
        AFramePhaseType phase;
        EXPECT_EQ(xmlMessage([&] { phase.setStringValue(r.first); }), r.second);
    }
    AFramePhaseType phase;
    EXPECT_EQ(xmlMessage([&] { phase.getStringValue(); }), "PullDownSetting.aFramePhase value is not set");
    phase.setStringValue(L"99-1");
    EXPECT_EQ(phase.getStringValue(), L"99-1");
    // Setting a text without a suffix also removes the suffix left by 99-1, which the emptySuffix
    // check confirms.
    phase.setStringValue(L"00");
    EXPECT_EQ(phase.getStringValue(), L"00");
    EXPECT_TRUE(phase.emptySuffix());
    // A frame set as a number is padded to two digits, although the one-digit text "7" is refused.
    phase.setFrame(7);
    EXPECT_EQ(phase.getStringValue(), L"07");
}

// A zone hour needs two digits, so +9:00 is not recognised as a zone at all, while +24:01 is
// recognised and then refused for its range.
TEST(NrtValueTypes, DateTimeZoneForms)
{
    DateTimeType date;
    EXPECT_EQ(xmlMessage([&] { date.setStringValue(L"2012-01-01T00:00:00+9:00"); }),
              "lib:dateTimeType unknown timezone in \"2012-01-01T00:00:00+9:00\"");
    EXPECT_EQ(xmlMessage([&] { date.setStringValue(L"2012-01-01T00:00:00+24:01"); }),
              "lib:dateTimeType timezone out of range in \"2012-01-01T00:00:00+24:01\"");
    // Year digits read as hexadecimal digits give years beyond 9999; all their digits are written.
    date.setStringValue(L"FFFF-01-02T03:04:05-00:30");
    // Each F counts as 15 in a decimal place: 15000 + 1500 + 150 + 15 = 16665.
    EXPECT_EQ(date.getStringValue(), L"16665-01-02T03:04:05-00:30");
    date.setStringValue(L"-0012-01-02T03:04:05Z");
    // A negative year keeps its sign and its four digits, and Z is written back as Z, not as a
    // zero offset.
    EXPECT_EQ(date.getStringValue(), L"-0012-01-02T03:04:05Z");
}

// --- change tables

std::shared_ptr<LtcChangeElement> ltcAt(unsigned int frame, const wchar_t* value = L"00000010",
                                        const wchar_t* status = L"increment")
{
    auto change = std::make_shared<LtcChangeElement>();
    change->setFrameCount(frame);
    // A null text leaves the value unset, which the conformity test uses to build an incomplete
    // point.
    if (value)
        change->setValue(std::wstring(value));
    change->setStatus(std::wstring(status));
    return change;
}

// Both lookups return an index, not an element: lower_bound the first change at or after the
// frame, upper_bound the first one after it. The table size means there is none, so an empty table
// gives 0 for both. Changes must have been added in ascending frame order.
TEST(NrtChangeTables, Lookups)
{
    LtcChangeTableElement table;
    EXPECT_EQ(table.lower_bound(5), 0u);
    EXPECT_EQ(table.upper_bound(5), 0u);
    for (unsigned int frame : {0u, 10u, 10u, 25u})
        table.push_backLtcChange(ltcAt(frame));
    struct Case {
        unsigned int frame;
        std::size_t lower;
        std::size_t upper;
    };
    // With frames 0, 10, 10, 25, frame 10 spans indexes 1 to 3 because both equal entries count.
    // Frame 11 gives 3 twice, the index of 25, and frame 30 gives 4, the size.
    for (const Case& c : {Case{10, 1, 3}, Case{11, 3, 3}, Case{30, 4, 4}, Case{0, 0, 1}, Case{9, 1, 1}}) {
        EXPECT_EQ(table.lower_bound(c.frame), c.lower) << c.frame;
        EXPECT_EQ(table.upper_bound(c.frame), c.upper) << c.frame;
    }

    // Equal frames at the very end: the upper bound has to pass both of them and reach the size.
    LtcChangeTableElement sameFrames;
    for (unsigned int frame : {0u, 100u, 100u})
        sameFrames.push_backLtcChange(ltcAt(frame));
    EXPECT_EQ(sameFrames.lower_bound(100), 1u);
    EXPECT_EQ(sameFrames.upper_bound(100), 3u);
    EXPECT_EQ(sameFrames.upper_bound(99), 1u);

    BodyUmidWhoChangeTableElement wide;
    // 4294967295 is the largest 32-bit unsigned number and would be -1 if read as signed, sorting
    // before frame 1. The lookups must therefore compare unsigned.
    for (unsigned int frame : {1u, 4294967295u}) {
        auto change = std::make_shared<BodyUmidWhoChangeElement>();
        change->setFrameCount(frame);
        wide.push_backBodyUmidWhoChange(change);
    }
    EXPECT_EQ(wide.lower_bound(2), 1u);
    EXPECT_EQ(wide.upper_bound(4294967295u), 2u);

    LtcChangeTableElement holes;
    holes.push_backLtcChange(ltcAt(0));
    holes.push_backLtcChange(nullptr);
    holes.push_backLtcChange(std::make_shared<LtcChangeElement>());
    // An entry without a frame count cannot be ordered, so the lookup passes on the exception of
    // the unset integer instead of returning an index.
    EXPECT_EQ(xmlMessage([&] { holes.upper_bound(1); }), "integerType value is not set");
}

TEST(NrtChangeTables, ListsAndTypedAccess)
{
    LtcChangeTableElement table;
    for (unsigned int frame : {0u, 1u, 2u, 3u, 4u})
        table.push_backLtcChange(ltcAt(frame));
    // The range is half open: indexes 1 and 2 go and index 3 stays, leaving frames 0, 3 and 4.
    table.eraseLtcChange(1, 3);
    ASSERT_EQ(table.getNumberOfLtcChange(), 3u);
    EXPECT_EQ(table.getLtcChange(1)->getFrameCountAsInteger(), 3u);
    // The end index may not exceed the size, which is 3 here, even though index 2 itself exists.
    EXPECT_EQ(xmlMessage([&] { table.eraseLtcChange(2, 4); }), "index out of range");
    EXPECT_EQ(xmlMessage([&] { table.getLtcChange(3); }), "index out of range");

    BodyUmidWhereChangeTableElement where;
    where.push_backGenericChange(std::make_shared<BodyUmidWhoChangeElement>());
    // The generic call accepts a change of another kind. The typed getter then returns null for
    // it, so its callers have to test the pointer; the generic getter still returns the element.
    EXPECT_EQ(where.getBodyUmidWhereChange(0), nullptr);
    EXPECT_NE(where.getGenericChange(0), nullptr);

    LtcChangeElement change;
    change.setValue(std::vector<unsigned char>{1, 2, 3, 4});
    const auto tc = change.getValueAsSMPTE331MTimecode();
    // Four bytes fill the front of the eight-byte timecode and the rest are zero.
    EXPECT_EQ(std::vector<unsigned char>(tc.bytes, tc.bytes + 8), (std::vector<unsigned char>{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(xmlMessage([&] { change.setValue(std::vector<unsigned char>{}); }), "hexBinary invalid value (empty)");
    EXPECT_EQ(xmlMessage([&] { change.setValue(static_cast<const unsigned char*>(nullptr)); }),
              "hexBinary invalid pointer");
}

// Conformity is a question that returns false, while writing throws at a missing mandatory
// attribute. Both are exercised on the same incomplete table.
TEST(NrtChangeTables, ConformityAndOutput)
{
    LtcChangeTableElement table;
    EXPECT_FALSE(table.testConformity());
    table.push_backLtcChange(ltcAt(0, L"00000010"));
    table.push_backLtcChange(ltcAt(49, nullptr, L"end"));
    // The frame counts are set, so the unset integer here is tcFps; it is reported before the
    // missing value of the second point.
    EXPECT_EQ(xmlMessage([&] { written(table); }), "integerType value is not set");
    table.setTcFps(L"25");
    EXPECT_FALSE(table.testConformity()); // the second point has no value
    table.getLtcChange(1)->setValue(std::wstring(L"24010010"));
    EXPECT_TRUE(table.testConformity());
    // halfStep is optional: the table already conformed without it, and the attribute is written
    // once it is set.
    table.setHalfStep(false);
    EXPECT_EQ(written(table), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<LtcChangeTable tcFps=\"25\" halfStep=\"false\">\n"
                              "\t<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>\n"
                              "\t<LtcChange frameCount=\"49\" value=\"24010010\" status=\"end\"/>\n"
                              "</LtcChangeTable>\n");

    BodyUmidWhoChangeTableElement who;
    auto point = std::make_shared<BodyUmidWhoChangeElement>();
    point->setFrameCount(7u);
    point->setStatus(NS_BODYUMIDCHANGE::BODYUMIDCHANGE_NONE);
    who.push_backBodyUmidWhoChange(point);
    // This kind of change conforms with just a frame count and a status, unlike LtcChange, which
    // also needs a value.
    EXPECT_TRUE(who.testConformity());
    EXPECT_NE(written(who).find("<BodyUmidWhoChange frameCount=\"7\" status=\"none\"/>"), std::string::npos);
    // A null entry can be added, but it makes the table non-conforming.
    who.push_backBodyUmidWhoChange(nullptr);
    EXPECT_FALSE(who.testConformity());
}

// --- KLV packet table

std::shared_ptr<KlvPacketElement> packetAt(unsigned int frame)
{
    // Frame count and status are enough for a conforming packet; key and length value stay unset
    // and can be added by the test.
    auto packet = std::make_shared<KlvPacketElement>();
    packet->setFrameCount(frame);
    packet->setStatus(NS_KLVPACKET::KLVPACKET_START);
    return packet;
}

// An odd number of digits is read as if a zero stood in front, so ABC becomes 0A BC. Both letter
// cases are read, the G in 0G yields zero without an exception, and an empty text gives no bytes.
TEST(NrtKlvPackets, LengthValueText)
{
    const std::pair<const wchar_t*, std::vector<unsigned char>> cases[] = {
        {L"ABC", {0x0A, 0xBC}}, {L"abcd", {0xAB, 0xCD}}, {L"0G", {0x00}}, {L"", {}}};
    for (const auto& c : cases) {
        KlvPacketElement packet;
        packet.setLengthValue(std::wstring(c.first));
        EXPECT_EQ(packet.getLengthValue(), c.second);
    }
    KlvPacketElement packet;
    packet.setLengthValue(std::wstring(L"ABC"));
    // The text is rebuilt from the bytes, so the added zero shows up in it.
    EXPECT_EQ(packet.getLengthValueAsString(), L"0ABC");
}

TEST(NrtKlvPackets, TableLookupsAndOutput)
{
    KlvPacketTableElement table;
    EXPECT_EQ(table.lower_bound(3), 0u);
    EXPECT_FALSE(table.testConformity());
    // An empty table does not conform, yet it can be written and gives a bare pair of tags.
    EXPECT_EQ(written(table), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KlvPacketTable>\n</KlvPacketTable>\n");
    for (unsigned int frame : {10u, 20u, 20u, 30u})
        table.push_backKlvPacket(packetAt(frame));
    EXPECT_EQ(table.lower_bound(20), 1u);
    EXPECT_EQ(table.upper_bound(20), 3u);
    EXPECT_EQ(table.lower_bound(5), 0u);
    EXPECT_EQ(table.lower_bound(31), 4u);
    EXPECT_EQ(table.upper_bound(30), 4u);
    // Inserting at the upper bound keeps the table sorted: for frame 25 among 10, 20, 20, 30 that
    // is index 3, just before 30.
    table.insertKlvPacket(table.upper_bound(25), packetAt(25));
    EXPECT_EQ(table.getKlvPacket(3)->getFrameCountAsInteger(), 25u);
    // Removes indexes 0 to 2, that is 10, 20 and 20, and leaves 25 and 30.
    table.eraseKlvPacket(0, 3);
    EXPECT_EQ(table.getNumberOfKlvPacket(), 2u);
    EXPECT_TRUE(table.testConformity());
    table.getKlvPacket(0)->clearStatus();
    EXPECT_FALSE(table.testConformity());
    EXPECT_EQ(xmlMessage([&] { written(table); }), "KlvPacket.status value is not set");

    KlvPacketTableElement wide;
    wide.push_backKlvPacket(packetAt(1));
    wide.push_backKlvPacket(packetAt(4294967295u));
    // Same unsigned comparison as for the change tables: the largest frame must sort after frame
    // 1.
    EXPECT_EQ(wide.lower_bound(2), 1u);

    KlvPacketTableElement bare;
    bare.push_backKlvPacket(packetAt(5));
    // A key shorter than 16 bytes is filled up with zeros, giving 32 digits in the output, while
    // the length value is written with just the bytes it has.
    bare.getKlvPacket(0)->setKey(std::vector<unsigned char>{0x06, 0x0E});
    bare.getKlvPacket(0)->setLengthValue(std::vector<unsigned char>{0x01, 0xFF});
    EXPECT_NE(written(bare).find("<KlvPacket key=\"060E0000000000000000000000000000\" frameCount=\"5\" "
                                 "lengthValue=\"01FF\" status=\"start\"/>"),
              std::string::npos);
}

// --- virtual slot order (Itanium C++ ABI: a pointer to a virtual member holds 1 + its byte
// offset in the virtual table)

template <typename Member>
std::ptrdiff_t slotOf(Member member)
{
    // The member pointer is two words wide: the function word read below and an adjustment of the
    // object pointer. Only virtual members may be passed, because for others the first word is a
    // plain address.
    static_assert(sizeof(Member) == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof words);
    // A first word of 17 means byte offset 16, which with 8-byte table entries is slot 2.
    return (words[0] - 1) / std::ptrdiff_t(sizeof(void*));
}

// Compiled callers reach a virtual function by its slot number, so inserting or reordering
// overloads would make them call a different one. This test fixes the order inside two groups of
// operations.
TEST(NrtSlotOrder, StatusAndValueFamiliesInTheirOrder)
{
#if !defined(__x86_64__)
    // Other processors may encode this differently; 64-bit ARM, for one, keeps the virtual flag in
    // the second word.
    GTEST_SKIP() << "member pointers read as the x86-64 Itanium layout";
#else
    using K = KlvPacketElement;
    using L = LtcChangeElement;
    // The casts select one overload each, and their order in the list is the slot order demanded.
    const std::vector<std::ptrdiff_t> families[] = {
        {slotOf(static_cast<bool (K::*)() const>(&K::emptyStatus)), slotOf(static_cast<void (K::*)()>(&K::clearStatus)),
         slotOf(static_cast<void (K::*)(const KlvPacketStatusType&)>(&K::setStatus)),
         slotOf(static_cast<void (K::*)(const std::wstring&)>(&K::setStatus)),
         slotOf(static_cast<void (K::*)(NS_KLVPACKET::KlvPacketStatusTypeValue)>(&K::setStatus)),
         slotOf(static_cast<const KlvPacketStatusType& (K::*)() const>(&K::getStatus)),
         slotOf(static_cast<std::wstring (K::*)() const>(&K::getStatusAsString)),
         slotOf(static_cast<NS_KLVPACKET::KlvPacketStatusTypeValue (K::*)() const>(&K::getStatusValue))},
        {slotOf(static_cast<void (L::*)(const unsigned char*)>(&L::setValue)),
         slotOf(static_cast<void (L::*)(const std::vector<unsigned char>&)>(&L::setValue)),
         slotOf(static_cast<void (L::*)(const OSKOCORE::NS_TIMECODE::SMPTE331MTimecode&)>(&L::setValue)),
         slotOf(static_cast<std::vector<unsigned char> (L::*)() const>(&L::getValueAsVector)),
         slotOf(static_cast<const unsigned char* (L::*)() const>(&L::getValueAsArray)),
         slotOf(static_cast<OSKOCORE::NS_TIMECODE::SMPTE331MTimecode (L::*)() const>(&L::getValueAsSMPTE331MTimecode)),
         slotOf(static_cast<void (L::*)(NS_LTCCHANGE::LtcChangeStatusTypeValue)>(&L::setStatus)),
         slotOf(static_cast<NS_LTCCHANGE::LtcChangeStatusTypeValue (L::*)() const>(&L::getStatusValue))},
    };
    // Only neighbours are compared, so slots may be added ahead of a group as long as the group
    // itself stays contiguous.
    for (const auto& slots : families)
        for (std::size_t i = 1; i < slots.size(); ++i)
            EXPECT_EQ(slots[i], slots[i - 1] + 1) << "operation " << i;
#endif
}

} // namespace rvxml_nrt_values_test
