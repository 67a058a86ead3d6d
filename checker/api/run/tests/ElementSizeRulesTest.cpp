// The element-size rule of the checker object, and the size validator that feeds it edit unit by edit unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <klvmxf/MXFSDTICPSystemMetadata.h>

#include "rules/CheckRunConstants.h"
#include "run/SizeValidator.h"
#include "run_test_support.h"

using namespace tamo::vantrel;
using namespace run_testing;

namespace {

using Lines = std::vector<std::string>;
using List = VantrelImpl::ElementList;
// Short names for the element kinds, so the edit units below read as lists of {kind, size} pairs
// in file order. The position in the list matters as much as the kind, because the rules compare
// an edit unit with the reference position by position.
constexpr auto SYS = TotalElementSizeValidator::SystemItem;
constexpr auto PIC = TotalElementSizeValidator::Picture;
constexpr auto SND = TotalElementSizeValidator::Sound;
constexpr auto DAT = TotalElementSizeValidator::Data;

// Builds the detail line of the absolute maximum rule. The growth warning has its own wording,
// "larger than first edit unit", and so is spelled out in the test that expects it.
std::string dataSizeLine(unsigned long long actual, unsigned long long maximum)
{
    return "Invalid Data Item size - Actual " + std::to_string(actual) + " bytes, Expected maximum "
         + std::to_string(maximum) + " bytes";
}

// The first number is not always the length of the edit unit. For a surplus sound in 4K it equals
// the zero-based position of the extra element: six elements against a reference of five give "5
// expected 5". A shortage prints the real length, for example 4 expected 5.
std::string essenceCountLine(std::size_t actual, std::size_t expected)
{
    return "Inconsistent number of essence elements " + std::to_string(actual) + " expected "
         + std::to_string(expected);
}

} // namespace

TEST(ElementSizeRules, SystemItemSizeOnce)
{
    CheckerFixture f(Resolution::SDHD);
    // 512 bytes is the one accepted size, so this edit unit is silent. It also becomes the
    // reference; the picture size stays the same in all three calls so that no other rule can
    // speak.
    f.checker.checkEditUnitElements(0, {{SYS, 512}, {PIC, 100000}}, false);
    EXPECT_TRUE(f.caller.lines.empty());
    // 516 is the first wrong size and the one the finding must name. The 600 that follows is just
    // as wrong but has to stay silent, because the mark systemItemSizeReported is already set.
    f.checker.checkEditUnitElements(1, {{SYS, 516}, {PIC, 100000}}, false);
    f.checker.checkEditUnitElements(2, {{SYS, 600}, {PIC, 100000}}, false);
    expectOneFinding(f.caller, CheckResult::Refused, E_API_SYSTEM_ITEM_SIZE, "Problem MXF File Header",
                     "Invalid System Item size - Actual 516 bytes, Expected 512 bytes");
    EXPECT_TRUE(f.checker.systemItemSizeReported);
}

TEST(ElementSizeRules, DataItemMaximum)
{
    // One row is one edit unit fed to a fresh checker. The maximum is both the expected number in
    // the text and, when 0, the sign that nothing may be reported.
    struct Row {
        const char* name;
        Resolution::Enum resolution;
        MXFRational editRate;
        unsigned long long size;
        bool endOfPartition;
        unsigned long long maximum; // 0: no finding
    };
    // The limit follows from resolution and rounded edit rate. HD allows 5632 bytes at 25 and
    // 29.97 and 2560 at 47.95, 50 and 59.94, while 4K allows 11776 at 59.94. A zero denominator
    // falls back to 5632. Rounding 2147483647/2147483647 by adding half the denominator would
    // reach 3221225470, beyond a signed 32-bit integer; its value is 1, so 5632 applies there too.
    const Row rows[] = {
        {"29.97 at the limit", Resolution::SDHD, {30000, 1001}, 5632, false, 0},
        {"29.97 one over", Resolution::SDHD, {30000, 1001}, 5633, false, 5632},
        {"50i (25/1) one over", Resolution::SDHD, {25, 1}, 5633, false, 5632},
        {"59.94 at the limit", Resolution::SDHD, {60000, 1001}, 2560, false, 0},
        {"59.94 one over", Resolution::SDHD, {60000, 1001}, 2561, false, 2560},
        {"50p one over", Resolution::SDHD, {50, 1}, 2561, false, 2560},
        {"47.95 one over", Resolution::SDHD, {48000, 1001}, 2561, false, 2560},
        {"100p is not a high rate", Resolution::SDHD, {100, 1}, 2561, false, 0},
        {"4K at the limit", Resolution::UHD4K, {60000, 1001}, 11776, false, 0},
        {"4K one over", Resolution::UHD4K, {60000, 1001}, 11777, false, 11776},
        {"no rate: no division by zero", Resolution::SDHD, {60, 0}, 5633, false, 5632},
        {"rate whose rounding overflows 32 bits", Resolution::SDHD, {2147483647, 2147483647}, 5633, false, 5632},
        {"end of partition is exempt", Resolution::SDHD, {30000, 1001}, 100000, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CheckerFixture f(row.resolution, row.editRate);
        // The data element sits in the very first edit unit, so a finding can come only from the
        // absolute limit: there is no earlier unit to have grown from.
        f.checker.checkEditUnitElements(0, {{SYS, 512}, {PIC, 500000}, {DAT, row.size}}, row.endOfPartition);
        if (row.maximum == 0) {
            EXPECT_TRUE(f.caller.lines.empty());
            // The mark has to stay clear as well as the output. A mark set without a finding would
            // silence the data rules for the rest of the file.
            EXPECT_FALSE(f.checker.dataItemReported);
            continue;
        }
        // Exceeding the limit refuses the clip. The growth rule sends the same code as a warning,
        // so the level and the summary are what tell the two apart.
        expectOneFinding(f.caller, CheckResult::Refused, E_API_DATA_ITEM_SIZE, "Illegal Real-time Metadata track",
                         dataSizeLine(row.size, row.maximum));
        EXPECT_TRUE(f.checker.dataItemReported);
    }
}

TEST(ElementSizeRules, DataItemGrowth)
{
    // The first edit unit sets the data size of 1000 against which later ones are measured. All
    // sizes here stay below the 5632 limit of 29.97, which keeps the maximum rule out of the
    // result.
    CheckerFixture f(Resolution::SDHD, {30000, 1001});
    f.checker.checkEditUnitElements(0, {{SYS, 512}, {PIC, 500000}, {DAT, 1000}}, false);
    // The last edit unit of a partition is exempt.
    f.checker.checkEditUnitElements(1, {{SYS, 512}, {PIC, 500000}, {DAT, 1400}}, true);
    EXPECT_TRUE(f.caller.lines.empty());
    // 1500 exceeds the reference of 1000 and is reported; the 2000 after it is larger still but
    // adds nothing. The edit unit number jumps from 1 to 3, so the rule cannot depend on
    // consecutive numbers.
    f.checker.checkEditUnitElements(3, {{SYS, 512}, {PIC, 500000}, {DAT, 1500}}, false);
    f.checker.checkEditUnitElements(4, {{SYS, 512}, {PIC, 500000}, {DAT, 2000}}, false);
    expectOneFinding(f.caller, CheckResult::Warning, E_API_DATA_ITEM_SIZE,
                     "Some of the Real-time Metadata track will be removed during ingest",
                     "Invalid Data Item size, larger than first edit unit - Actual 1500 bytes, Expected maximum "
                     "1000 bytes");
    // The growth warning keeps its once-only memory apart from this mark. If it set
    // dataItemReported, a harmless growth would hide a later element that breaks the absolute
    // maximum.
    EXPECT_FALSE(f.checker.dataItemReported);

    // After a size finding no data rule fires, the growth warning included.
    CheckerFixture g(Resolution::SDHD, {30000, 1001});
    g.checker.checkEditUnitElements(0, {{SYS, 512}, {PIC, 500000}, {DAT, 1000}}, false);
    // 6000 breaks both rules, being over 5632 and over the first edit unit's 1000, yet only the
    // maximum finding is sent.
    g.checker.checkEditUnitElements(1, {{SYS, 512}, {PIC, 500000}, {DAT, 6000}}, false);
    // This unit would break two more rules, growth (2000 over 1000) and the element count (a
    // second data element). Both have to stay silent after the size finding.
    g.checker.checkEditUnitElements(2, {{SYS, 512}, {PIC, 500000}, {DAT, 2000}, {DAT, 10}}, false);
    EXPECT_EQ(g.caller.lines, Lines{dataSizeLine(6000, 5632)});
}

TEST(ElementSizeRules, ElementCounts)
{
    // Each row pairs a reference edit unit with a deviating one. The expected lines are compared
    // as a whole, while code and summary describe the first message; both are null where no
    // finding is due.
    struct Row {
        const char* name;
        Resolution::Enum resolution;
        List reference;
        List editUnit;
        bool endOfPartition;
        Lines expected;
        const util::uuid* code; // of the first finding
        const char* summary;
    };
    // The reference ends with a data element, which is what brings the HD count rules into play.
    // An HD reference that ends with sound accepts an extra sound in silence, as a row below
    // shows.
    const List hdWithData = {{SYS, 512}, {PIC, 500000}, {DAT, 1000}};
    // Five elements with equal sounds. They total 2012512 bytes, well under the 4K edit unit limit
    // of 8388608, so the count and sound size rules are tested alone.
    const List fourK = {{SYS, 512}, {PIC, 2000000}, {SND, 4000}, {SND, 4000}, {SND, 4000}};
    // The rows pin which code goes with which deviation. In HD a surplus data element and a wrong
    // total carry different codes under the same summary. In 4K, sounds are compared by size with
    // whatever stands at the same position: 3000 against 4000 is a finding, but a 4000-byte sound
    // in place of a 4000-byte picture is not. An end of partition does not excuse a surplus data
    // element, although it does excuse its size.
    const Row rows[] = {
        {"HD data element more", Resolution::SDHD, hdWithData, {{SYS, 512}, {PIC, 500000}, {DAT, 1000}, {DAT, 1000}},
         false, {"Inconsistent number of data elements 3 expected 3"}, &E_API_ESSENCE_ELEMENT_SIZE,
         "Illegal Real-time Metadata track"},
        {"HD data element more at the end of a partition", Resolution::SDHD, hdWithData,
         {{SYS, 512}, {PIC, 500000}, {DAT, 1000}, {DAT, 1000}}, true,
         {"Inconsistent number of data elements 3 expected 3"}, &E_API_ESSENCE_ELEMENT_SIZE,
         "Illegal Real-time Metadata track"},
        {"HD picture more, reference ends with data", Resolution::SDHD, hdWithData,
         {{SYS, 512}, {PIC, 500000}, {DAT, 1000}, {PIC, 500000}}, false, {essenceCountLine(4, 3)},
         &E_API_DATA_ITEM_SIZE, "Illegal Real-time Metadata track"},
        {"HD data element missing", Resolution::SDHD, hdWithData, {{SYS, 512}, {PIC, 500000}}, false,
         {essenceCountLine(2, 3)}, &E_API_DATA_ITEM_SIZE, "Illegal Real-time Metadata track"},
        {"HD sound more, reference ends with sound", Resolution::SDHD, {{SYS, 512}, {PIC, 500000}, {SND, 4000}},
         {{SYS, 512}, {PIC, 500000}, {SND, 4000}, {SND, 4000}}, false, {}, nullptr, nullptr},
        {"4K sound more", Resolution::UHD4K, fourK,
         {{SYS, 512}, {PIC, 2000000}, {SND, 4000}, {SND, 4000}, {SND, 4000}, {SND, 4000}}, false,
         {essenceCountLine(5, 5)}, &E_API_ESSENCE_ELEMENT_SIZE, "Elementary Stream data size disparity"},
        {"4K sound missing", Resolution::UHD4K, fourK, {{SYS, 512}, {PIC, 2000000}, {SND, 4000}, {SND, 4000}}, false,
         {essenceCountLine(4, 5)}, &E_API_ESSENCE_ELEMENT_SIZE, "Elementary Stream data size disparity"},
        {"4K sound size differs", Resolution::UHD4K, fourK,
         {{SYS, 512}, {PIC, 2000000}, {SND, 4000}, {SND, 3000}, {SND, 4000}}, false,
         {"Sound element size is not constant 3000 expected 4000"}, &E_API_ESSENCE_ELEMENT_SIZE,
         "Elementary Stream data size disparity"},
        {"4K sound where the reference has an equal-sized picture", Resolution::UHD4K,
         {{SYS, 512}, {PIC, 4000}, {SND, 4000}}, {{SYS, 512}, {SND, 4000}, {SND, 4000}}, false, {}, nullptr,
         nullptr},
        {"HD sound size differs", Resolution::SDHD, {{SYS, 512}, {PIC, 500000}, {SND, 4000}},
         {{SYS, 512}, {PIC, 500000}, {SND, 3000}}, false, {}, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // At 59.94 the HD data limit is 2560, so the 1000-byte data elements of the rows cannot
        // trigger the size rule and hide the count rule.
        CheckerFixture f(row.resolution, {60000, 1001});
        // The order matters: the first non-empty edit unit becomes the reference, so the deviating
        // unit has to come second.
        f.checker.checkEditUnitElements(0, row.reference, false);
        f.checker.checkEditUnitElements(1, row.editUnit, row.endOfPartition);
        // Every rule reports once: a second offending edit unit adds nothing.
        f.checker.checkEditUnitElements(2, row.editUnit, row.endOfPartition);
        EXPECT_EQ(f.caller.lines, row.expected);
        if (row.code == nullptr) {
            EXPECT_TRUE(f.caller.messages.empty());
            continue;
        }
        // Stops the test here when no message came, since the next checks index the first one.
        ASSERT_FALSE(f.caller.messages.empty());
        EXPECT_EQ(f.caller.messages[0].level, CheckResult::Refused);
        EXPECT_EQ(f.caller.messages[0].code, *row.code);
        EXPECT_EQ(f.caller.messages[0].text, row.summary);
    }
}

// A picture that changes size is no fault in itself. In 4K the checker just remembers it in
// pictureSizeVaries, and endStream turns that into a finding if the index declares a constant byte
// count. In HD the flag stays false even though the same 4-byte difference occurs.
TEST(ElementSizeRules, PictureSizeVariesWithoutAFinding)
{
    for (const Resolution::Enum resolution : {Resolution::UHD4K, Resolution::SDHD}) {
        SCOPED_TRACE(resolution);
        CheckerFixture f(resolution);
        f.checker.checkEditUnitElements(0, {{SYS, 512}, {PIC, 2000000}, {SND, 4000}}, false);
        f.checker.checkEditUnitElements(1, {{SYS, 512}, {PIC, 2000004}, {SND, 4000}}, false);
        EXPECT_TRUE(f.caller.lines.empty());
        EXPECT_EQ(f.checker.pictureSizeVaries, resolution == Resolution::UHD4K);
        EXPECT_FALSE(f.checker.essenceElementReported);
    }
}

TEST(ElementSizeRules, ReferenceIsTheFirstNonEmptyEditUnit)
{
    CheckerFixture f(Resolution::UHD4K);
    const List first = {{SYS, 512}, {PIC, 2000000}, {SND, 4000}};
    // An empty edit unit must not become the reference. If it did, the three elements of the next
    // unit would be measured against a reference of none.
    f.checker.checkEditUnitElements(0, {}, false);
    EXPECT_TRUE(f.checker.referenceEditUnit.empty());
    f.checker.checkEditUnitElements(1, first, false);
    // The surplus sound is reported against the first unit's three elements, and the check below
    // proves that a deviating unit does not replace the reference.
    f.checker.checkEditUnitElements(2, {{SYS, 512}, {PIC, 2000000}, {SND, 4000}, {SND, 4000}}, false);
    EXPECT_EQ(f.checker.referenceEditUnit, first);
    EXPECT_EQ(f.caller.lines, Lines{essenceCountLine(3, 3)});
}

TEST(ElementSizeRules, EditUnitSize)
{
    // This is 2 to the power 63, so two of them add up to exactly 2 to the power 64, one more than
    // 64 bits can hold.
    constexpr unsigned long long HALF = std::numeric_limits<unsigned long long>::max() / 2 + 1;
    struct Row {
        const char* name;
        Resolution::Enum resolution;
        List editUnit;
        const char* actual; // nullptr: no finding
    };
    // The rule adds up all elements: 512 + 8388000 + 97 = 8388609 is one over the limit, and 96 in
    // place of 97 meets it exactly. HD has no such limit. A sum that would wrap is held at the
    // largest 64-bit value; as a wrapped 0 it would pass for an empty edit unit.
    const Row rows[] = {
        {"4K one over", Resolution::UHD4K, {{SYS, 512}, {PIC, 8388000}, {SND, 97}}, "8388609"},
        {"4K at the limit", Resolution::UHD4K, {{SYS, 512}, {PIC, 8388000}, {SND, 96}}, nullptr},
        {"HD over", Resolution::SDHD, {{SYS, 512}, {PIC, 9000000}}, nullptr},
        // Two sizes that wrap to 0 in 64 bits.
        {"4K sizes past 2^64", Resolution::UHD4K, {{PIC, HALF}, {PIC, HALF}}, "18446744073709551615"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CheckerFixture f(row.resolution);
        f.checker.checkEditUnitElements(0, row.editUnit, false);
        // The same unit again checks that the finding is sent once. Being identical to the
        // reference, it cannot set off a count or size comparison.
        f.checker.checkEditUnitElements(1, row.editUnit, false);
        if (row.actual == nullptr) {
            EXPECT_TRUE(f.caller.lines.empty());
            continue;
        }
        expectOneFinding(f.caller, CheckResult::Refused, E_API_EDIT_UNIT_SIZE, "Problem MXF File Body",
                         std::string("Invalid Edit Unit size - Actual ") + row.actual
                             + " bytes, Expected 8388608 bytes");
    }
}

TEST(ElementSizeRules, CancellationLeavesAsCancelCheckException)
{
    CheckerFixture f(Resolution::UHD4K);
    // The caller asks to stop when it answers the first message. The reference unit below sends
    // nothing, so that answer is reached only by the 3000-byte sound of the second unit.
    f.caller.stopAtAnswer = 1;
    f.checker.checkEditUnitElements(0, {{SYS, 512}, {PIC, 2000000}, {SND, 4000}}, false);
    EXPECT_THROW(f.checker.checkEditUnitElements(1, {{SYS, 512}, {PIC, 2000000}, {SND, 3000}}, false),
                 VantrelCallBack::CancelCheckException);
    // The mark was set before the finding; the detail line was never sent.
    EXPECT_TRUE(f.checker.essenceElementReported);
    EXPECT_TRUE(f.caller.lines.empty());
}

TEST(SizeValidator, AnEmptyCallbackThrowsBadFunctionCall)
{
    CheckerFixture f(Resolution::SDHD);
    // The checker takes all five handler roles; the last argument is the function that receives
    // each finished edit unit, left empty here.
    SizeValidator validator(f.checker, f.checker, f.checker, f.checker, f.checker, SizeValidator::EditUnitCallback());
    // The first start has no earlier edit unit to hand over, so the empty function is not touched.
    // The second start delivers the first unit, and calling an empty std::function throws
    // std::bad_function_call.
    validator.startEditUnit();
    EXPECT_THROW(validator.startEditUnit(), std::bad_function_call);
}

// Events of two edit units through a size validator wired to the checker as the check run wires it.
TEST(SizeValidator, PassesEventsAndEditUnitsToTheChecker)
{
    // The rate 25/1 fixes two expectations at once: the content package rate byte 0x04 and the
    // data element limit of 5632 bytes.
    CheckerFixture f(Resolution::SDHD, {25, 1});
    VantrelImpl& checker = f.checker;
    std::vector<std::pair<long long, bool>> calls;
    // The callback gets an edit unit only after the next one starts or the partition ends. It has
    // to wait that long because whether a unit is the last of its partition is not known sooner.
    SizeValidator validator(checker, checker, checker, checker, checker,
                            [&](long long editUnit, const SizeValidator::SizeList& elements, bool endOfPartition) {
                                calls.emplace_back(editUnit, endOfPartition);
                                checker.checkEditUnitElements(editUnit, elements, endOfPartition);
                            });

    MXFSDTICPSystemMetadata pack;
    pack.contentPackageRate = 0x05; // 25/1 is 0x04
    // A label that suits the fixture's format keeps the essence container rule silent, leaving the
    // rate byte as the pack's one wrong value.
    std::copy(MULTIPLE_ESSENCE.data(), MULTIPLE_ESSENCE.data() + KLVKey::SIZE, pack.smpteUniversalLabel.begin());
    // A 77-byte pack and a 20 + 3 + 416-byte package set: a 516-byte system item.
    const std::vector<std::pair<unsigned int, std::vector<unsigned char>>> packageSet = {
        {0x83, std::vector<unsigned char>(416)}};
    // The item type in octet 12, 0x17, makes the validator list this element as Data.
    constexpr KLVKey DATA_ELEMENT{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01,
                                  0x0d, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};

    MXFPartitionValue body;
    // In HD the header partition rule does not apply, so the start of the partition adds no line
    // to the expected output.
    body.thisPartition = 65536;
    validator.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, body, 120);
    for (int editUnit = 0; editUnit < 2; ++editUnit) {
        // The calls follow the order in which a reader meets the parts of an edit unit. The
        // validator adds pack and package set into one system item, then appends one entry for
        // each essence element.
        validator.startEditUnit();
        validator.systemMetadata(pack);
        validator.packageMetadata(packageSet);
        unsigned char* buffer = nullptr;
        // The answer is false because the length alone is enough and no essence bytes are needed.
        // The listed size includes key and length field: 250000 + 20 = 250020.
        EXPECT_FALSE(validator.wantsEssence(D10_PICTURE_ELEMENT, 250000, buffer));
        // 6000 + 16-byte key + 4-byte length = 6020, over the 5632 of HD at 25/1.
        EXPECT_FALSE(validator.wantsEssence(DATA_ELEMENT, 6000, buffer));
        validator.endEditUnit();
    }
    // Ending the partition delivers the second edit unit, now marked as the last one.
    validator.endPartition(CLOSED_COMPLETE_HEADER_PARTITION);

    EXPECT_EQ(calls, (std::vector<std::pair<long long, bool>>{{0, false}, {1, true}}));
    EXPECT_EQ(checker.referenceEditUnit, (List{{SYS, 516}, {PIC, 250020}, {DAT, 6020}}));
    // The rate line comes first because the pack goes to the checker at once, while the sizes are
    // judged when the finished edit unit is delivered. Both units have the same errors, yet each
    // line appears once. The data finding comes from the first unit, since the second is exempt as
    // the end of its partition.
    EXPECT_EQ(f.caller.lines, (Lines{"Invalid Content Package Rate - Actual 05, Expected 04",
                                     "Invalid System Item size - Actual 516 bytes, Expected 512 bytes",
                                     dataSizeLine(6020, 5632)}));
}
