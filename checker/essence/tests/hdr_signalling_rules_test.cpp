// The HDR and wide-colour signalling table: every acquisition rule with its VUI equal, different and
// absent, the SDR capture-gamma predicate, the rule-selection edge cases and the warnings.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/CodingEquationsKeys.h>
#include <klvmxf/TransferCharacteristicsKeys.h>
#include <klvmxf/labels/ColourPrimariesKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>

#include "TestHandlers.h"
#include "essence/HdrSignallingRules.h"

namespace hdr_rules_test {

using essence_test::RecordingErrorHandler;
using Vui = std::array<std::uint8_t, 3>;

// An accepted verdict yields no warning, while each of the other two yields its own code and text,
// as the last test checks.
constexpr SignallingVerdict OK = SignallingVerdict::accepted;
constexpr SignallingVerdict UNEXPECTED = SignallingVerdict::unexpected;
constexpr SignallingVerdict NOT_RECOMMENDED = SignallingVerdict::notRecommended;

// The maker's colour labels, written out here rather than taken from the table's constants.
KLVKey makerGamma(unsigned char group, unsigned char code, unsigned char version = 0x06)
{
    // Counting bytes from zero, the version is byte 7 and the group and code are bytes 14 and 15,
    // so makerGamma(5, 8) ends in 05 08. The version is a parameter so that tests can show it has
    // no influence on matching.
    return KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, version, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, group, code);
}
KLVKey makerGamut(unsigned char group, unsigned char code)
{
    // Byte 13 is 0x03 here and 0x01 in makerGamma. That byte alone separates a gamut from a gamma
    // with the same group, code and version, which the "gamut label 01.03" row of the capture
    // gamma test relies on.
    return KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x03, group, code);
}
KLVKey withVersion(KLVKey label, unsigned char version)
{
    // The label is a by-value copy, so the shared constant passed in keeps its own version.
    label[7] = version;
    return label;
}

// A value-initialised key stands for an absent label, in the descriptor as well as in the capture
// metadata.
const KLVKey NONE{};
const KLVKey T_SPAN = makerGamut(1, 3);
const KLVKey T_SPAN3 = makerGamut(1, 4);
const KLVKey T_SPAN3_CINE = makerGamut(1, 5);
const KLVKey WIDE_GAMUT_MAKER = makerGamut(2, 1);
const KLVKey T_CURV2 = makerGamma(5, 8);
const KLVKey T_CURV3 = makerGamma(6, 4);
const KLVKey T_CURV3_CINE = makerGamma(6, 5);
// Its neighbour 04.08 counts as an SDR curve but this one does not, so rules 1.6 and 3.3 have to
// name it themselves.
const KLVKey USER9 = makerGamma(4, 9);
// Rows 8.1 and 11.1 pair this capture gamma with the standard HLG label in the descriptor, so the
// two labels must be treated as the same curve there.
const KLVKey HLG_MAKER = makerGamma(7, 4);
// One sample from the SDR curves, used for rule 1.1; the bounds of that set are tested in
// SdrCaptureGamma.
const KLVKey SDR_MAKER = makerGamma(1, 0x22);

// One acquisition rule with the bitstream triple it wants. The name is the rule number, then the
// number of the acquisition rule within it, so 7.2 is the second one of rule 7.
struct Case {
    const char* name;
    std::array<KLVKey, 3> descriptor; // colour primaries, transfer characteristic, coding equations
    std::array<KLVKey, 3> capture;    // capture primaries, capture gamma, coding equations
    // Colour primaries, transfer characteristics and matrix coefficients as the bitstream codes
    // them; (9, 18, 9) is BT.2020, HLG and BT.2020 non-constant luminance.
    Vui expected;
    // The verdict when all three values match. It need not be accepted: rule 4 finds even a
    // consistent file not recommended.
    SignallingVerdict ifEqual;
    // The verdict when at least one value differs. It is unexpected for rules 1 to 16, but only
    // not recommended for rules 17 and 18.
    SignallingVerdict otherwise;
};

// Judges a case against a whole triple or none at all. A partly filled triple can't be expressed
// here, so SelectionEdgeCases calls judgeHdrSignalling directly.
SignallingVerdict judge(const Case& c, std::optional<Vui> vui)
{
    // These stay empty when no triple is given, which is how a bitstream without a colour
    // description is passed on.
    std::optional<std::uint8_t> p, t, m;
    if (vui) {
        p = (*vui)[0];
        t = (*vui)[1];
        m = (*vui)[2];
    }
    // The six labels share one type and so do the three values, so the compiler can't catch a
    // swap. The order is descriptor, capture, bitstream, each as primaries, transfer, coding
    // equations.
    return judgeHdrSignalling(c.descriptor[0], c.descriptor[1], c.descriptor[2], c.capture[0], c.capture[1],
                              c.capture[2], p, t, m);
}

// One case per acquisition rule; a shared condition is represented by one of the labels it accepts,
// the maker's where there is one, so both kinds of label get exercised.
const KLVKey BT709P = BT709_COLOUR_PRIMARIES, BT2020P = BT2020_COLOUR_PRIMARIES;
const KLVKey BT709T = BT709_TRANSFER_CHARACTERISTICS, BT2020T = BT2020_TRANSFER_CHARACTERISTICS;
const KLVKey PQ = PQ_TRANSFER_CHARACTERISTICS, HLG = HLG_TRANSFER_CHARACTERISTICS;
const KLVKey BT709C = BT709_CODING_EQUATIONS, BT2020C = BT2020_CODING_EQUATIONS;

// The rows copy the labels defined above, so the table has to stay below them: namespace-scope
// objects are initialised in order of definition. The capture metadata can change the wanted
// triple under one descriptor: 3.2, without any, expects (1, 1, 1), while 3.3, with USER9 alone,
// expects (2, 2, 2).
const std::vector<Case> CASES = {
    {"1.1",  {NONE, BT709T, NONE},              {NONE, SDR_MAKER, NONE},           {1, 1, 1},   OK,              UNEXPECTED},
    {"1.2",  {NONE, BT709T, NONE},              {NONE, NONE, NONE},                {1, 1, 1},   OK,              UNEXPECTED},
    {"1.3",  {NONE, BT709T, NONE},              {NONE, T_CURV2, NONE},             {1, 1, 1},   OK,              UNEXPECTED},
    {"1.4",  {NONE, BT709T, NONE},              {NONE, T_CURV3, NONE},             {1, 1, 1},   OK,              UNEXPECTED},
    {"1.5",  {NONE, BT709T, NONE},              {NONE, T_CURV3_CINE, NONE},        {1, 1, 1},   OK,              UNEXPECTED},
    {"1.6",  {NONE, BT709T, NONE},              {NONE, USER9, NONE},               {1, 1, 1},   OK,              UNEXPECTED},
    {"2.1",  {BT2020P, BT2020T, NONE},          {BT2020P, BT709T, NONE},           {9, 14, 9},  OK,              UNEXPECTED},
    {"2.2",  {BT2020P, BT2020T, NONE},          {NONE, NONE, NONE},                {9, 14, 9},  OK,              UNEXPECTED},
    {"3.1",  {BT709P, BT709T, BT709C},          {BT709P, XVYCC_TRANSFER_CHARACTERISTICS, BT709C}, {1, 1, 1}, OK,      UNEXPECTED},
    {"3.2",  {BT709P, BT709T, BT709C},          {NONE, NONE, NONE},                {1, 1, 1},   OK,              UNEXPECTED},
    {"3.3",  {BT709P, BT709T, BT709C},          {NONE, USER9, NONE},               {2, 2, 2},   OK,              UNEXPECTED},
    {"4.1",  {BT709P, HLG, BT709C},             {BT709P, HLG, BT709C},             {1, 18, 1},  NOT_RECOMMENDED, UNEXPECTED},
    {"4.2",  {BT709P, HLG, BT709C},             {NONE, NONE, NONE},                {1, 18, 1},  NOT_RECOMMENDED, UNEXPECTED},
    {"5.1",  {BT2020P, BT2020T, BT2020C},       {BT2020P, BT2020T, BT2020C},       {9, 14, 9},  OK,              UNEXPECTED},
    {"5.2",  {BT2020P, BT2020T, BT2020C},       {NONE, NONE, NONE},                {9, 14, 9},  OK,              UNEXPECTED},
    {"6.1",  {BT2020P, T_CURV2, BT2020C},       {BT2020P, T_CURV2, BT2020C},       {9, 2, 9},   NOT_RECOMMENDED, UNEXPECTED},
    {"6.2",  {BT2020P, T_CURV2, BT2020C},       {NONE, NONE, NONE},                {9, 2, 9},   NOT_RECOMMENDED, UNEXPECTED},
    {"7.1",  {BT2020P, T_CURV3, BT2020C},       {WIDE_GAMUT_MAKER, T_CURV3, BT2020C}, {9, 2, 9}, OK,             UNEXPECTED},
    {"7.2",  {BT2020P, T_CURV3, BT2020C},       {NONE, NONE, NONE},                {9, 2, 9},   OK,              UNEXPECTED},
    {"8.1",  {BT2020P, HLG, BT2020C},           {BT2020P, HLG_MAKER, BT2020C},     {9, 18, 9},  OK,              UNEXPECTED},
    {"8.2",  {BT2020P, HLG, BT2020C},           {NONE, NONE, NONE},                {9, 18, 9},  OK,              UNEXPECTED},
    {"9.1",  {BT2020P, PQ, BT2020C},            {BT2020P, PQ, BT2020C},            {9, 16, 9},  OK,              UNEXPECTED},
    {"9.2",  {BT2020P, PQ, BT2020C},            {NONE, NONE, NONE},                {9, 16, 9},  OK,              UNEXPECTED},
    {"10.1", {T_SPAN, T_CURV2, BT709C},         {T_SPAN, T_CURV2, BT709C},         {2, 2, 2},   OK,              UNEXPECTED},
    {"10.2", {T_SPAN, T_CURV2, BT709C},         {NONE, NONE, NONE},                {2, 2, 2},   OK,              UNEXPECTED},
    {"11.1", {T_SPAN, HLG, BT709C},             {T_SPAN, HLG_MAKER, BT709C},       {2, 18, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {"11.2", {T_SPAN, HLG, BT709C},             {NONE, NONE, NONE},                {2, 18, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {"12.1", {T_SPAN, PQ, BT709C},              {T_SPAN, PQ, BT709C},              {2, 16, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {"12.2", {T_SPAN, PQ, BT709C},              {NONE, NONE, NONE},                {2, 16, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {"13.1", {T_SPAN3, T_CURV3, BT709C},        {T_SPAN3, T_CURV3, BT709C},        {2, 2, 2},   OK,              UNEXPECTED},
    {"13.2", {T_SPAN3, T_CURV3, BT709C},        {NONE, NONE, NONE},                {2, 2, 2},   OK,              UNEXPECTED},
    {"14.1", {T_SPAN3, HLG, BT709C},            {T_SPAN3, HLG, BT709C},            {2, 18, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {"14.2", {T_SPAN3, HLG, BT709C},            {NONE, NONE, NONE},                {2, 18, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {"15.1", {T_SPAN3, PQ, BT709C},             {T_SPAN3, PQ, BT709C},             {2, 16, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {"15.2", {T_SPAN3, PQ, BT709C},             {NONE, NONE, NONE},                {2, 16, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {"16.1", {T_SPAN3_CINE, T_CURV3_CINE, BT709C}, {T_SPAN3_CINE, T_CURV3_CINE, BT709C}, {2, 2, 2}, OK,           UNEXPECTED},
    {"16.2", {T_SPAN3_CINE, T_CURV3_CINE, BT709C}, {NONE, NONE, NONE},             {2, 2, 2},   OK,              UNEXPECTED},
    {"17.1", {T_SPAN3_CINE, HLG, BT709C},       {T_SPAN3_CINE, HLG, BT709C},       {2, 18, 2},  OK,              NOT_RECOMMENDED},
    {"17.2", {T_SPAN3_CINE, HLG, BT709C},       {NONE, NONE, NONE},                {2, 18, 2},  OK,              NOT_RECOMMENDED},
    {"18.1", {T_SPAN3_CINE, PQ, BT709C},        {T_SPAN3_CINE, PQ, BT709C},        {2, 16, 2},  OK,              NOT_RECOMMENDED},
    {"18.2", {T_SPAN3_CINE, PQ, BT709C},        {NONE, NONE, NONE},                {2, 16, 2},  OK,              NOT_RECOMMENDED},
};

// Each case is judged six times: with its own triple, with each value changed in turn, with all
// three changed, and with no colour description.
TEST(HdrSignallingRules, EveryAcquisitionRuleWithItsVuiEqualDifferentAndAbsent)
{
    // The acquisition rules are nested inside the 18 descriptor rules, so they are summed to
    // compare with the 41 rows. A rule added to the table without a row in CASES fails the count.
    std::size_t acquisitionRules = 0;
    for (const HDRSignallingRule& rule : hdrSignallingRules)
        acquisitionRules += rule.acquisitionRules.size();
    EXPECT_EQ(hdrSignallingRules.size(), 18u);
    EXPECT_EQ(acquisitionRules, CASES.size());

    for (const Case& c : CASES) {
        // All rows share the same expectations below, so the trace is what names the failing rule.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(judge(c, c.expected), c.ifEqual);
        // Each value differing alone, and all three.
        for (std::size_t i = 0; i < 3; ++i) {
            // A fresh copy on each pass undoes the previous change, so exactly one value differs.
            Vui other = c.expected;
            // Replacing with 1 would leave a 1 unchanged, so that becomes 2 instead. For (9, 18,
            // 9) the passes try (1, 18, 9), (9, 1, 9) and (9, 18, 1); for (1, 1, 1) the first is
            // (2, 1, 1).
            other[i] = static_cast<std::uint8_t>(other[i] == 1 ? 2 : 1);
            EXPECT_EQ(judge(c, other), c.otherwise) << "value " << i;
        }
        // No row expects a 6, so all three values differ in every case.
        EXPECT_EQ(judge(c, Vui{6, 6, 6}), c.otherwise);
        // No colour description stands for (1, 1, 1).
        const bool expectsDefault = c.expected == Vui{1, 1, 1};
        // Row 3.2 is therefore accepted without a description, 8.2 is unexpected because (1, 1, 1)
        // is not (9, 18, 9), and 17.1 is not recommended.
        EXPECT_EQ(judge(c, std::nullopt), expectsDefault ? c.ifEqual : c.otherwise);
    }
}

// Covers how a rule is chosen and what happens when none fits. The descriptor picks the rule
// first; the capture metadata is then looked up only within that rule.
TEST(HdrSignallingRules, SelectionEdgeCases)
{
    using Value = std::optional<std::uint8_t>;
    const Value none;
    struct Row {
        const char* name;
        std::array<KLVKey, 3> descriptor;
        std::array<KLVKey, 3> capture;
        // Each value is optional on its own, so a row can leave out just one of them.
        std::array<Value, 3> vui;
        SignallingVerdict verdict;
    };
    // In the rule 18 row the transfer value 16 agrees, but 9 stands where 2 is wanted, so the
    // rule's milder verdict for a mismatch applies. In the last row the missing description counts
    // as (1, 1, 1), which fails on the transfer value 18 that rule 4.2 wants.
    const Row rows[] = {
        // A bitstream that names only some of the three values matches nothing.
        {"partial VUI", {BT2020P, HLG, BT2020C}, {NONE, NONE, NONE}, {9, 18, none}, UNEXPECTED},
        // The descriptor's version byte takes no part.
        {"transfer label of another version", {NONE, withVersion(BT709T, 0x0D), NONE}, {NONE, NONE, NONE},
         {1, 1, 1}, OK},
        {"no descriptor values", {NONE, NONE, NONE}, {NONE, NONE, NONE}, {1, 1, 1}, UNEXPECTED},
        {"descriptor triple not in the table", {BT709P, PQ, BT709C}, {NONE, NONE, NONE}, {1, 16, 1}, UNEXPECTED},
        // User 9 is no SDR curve, and 3.3 wants absent primaries and coding equations.
        {"rule 3 with User 9 and named primaries", {BT709P, BT709T, BT709C}, {BT709P, USER9, BT709C}, {2, 2, 2},
         UNEXPECTED},
        // Rule 6 is taken by its descriptor; the acquisition metadata of 7.1 does not move on to rule 7.
        {"first rule decides", {BT2020P, T_CURV2, BT2020C}, {WIDE_GAMUT_MAKER, T_CURV3, BT2020C}, {9, 2, 9},
         UNEXPECTED},
        {"rule 18 with the VUI of BT.2020", {T_SPAN3_CINE, PQ, BT709C}, {T_SPAN3_CINE, PQ, BT709C}, {9, 16, 9},
         NOT_RECOMMENDED},
        {"1.1 without colour description", {NONE, BT709T, NONE}, {NONE, makerGamma(1, 0x7F), NONE},
         {none, none, none}, OK},
        {"4.2 without colour description", {BT709P, HLG, BT709C}, {NONE, NONE, NONE}, {none, none, none},
         UNEXPECTED},
    };
    for (const Row& row : rows)
        EXPECT_EQ(judgeHdrSignalling(row.descriptor[0], row.descriptor[1], row.descriptor[2], row.capture[0],
                                     row.capture[1], row.capture[2], row.vui[0], row.vui[1], row.vui[2]),
                  row.verdict)
            << row.name;
}

// Checks the predicate on both sides of its exceptions: 04.08 against 04.09, 06.03 against 06.04,
// 07.05 against 07.04. Groups 0 and 8 lie outside the accepted range.
TEST(HdrSignallingRules, SdrCaptureGamma)
{
    // Row names give group and code in hexadecimal. The rows with another version byte keep the
    // answer of their plain counterparts, and an absent label is not SDR, which is why rule 1.2
    // covers absence separately.
    const struct {
        const char* name;
        KLVKey label;
        bool sdr;
    } rows[] = {
        {"04.09", makerGamma(4, 9), false},
        {"04.08", makerGamma(4, 8), true},
        {"06.04", makerGamma(6, 4), false},
        {"06.03", makerGamma(6, 3), true},
        {"06.03 of version 0x13", makerGamma(6, 3, 0x13), true},
        {"04.09 of version 0x01", makerGamma(4, 9, 0x01), false},
        {"01.00", makerGamma(1, 0), true},
        {"03.FF", makerGamma(3, 0xFF), true},
        {"05.03", makerGamma(5, 3), true},
        {"05.08", makerGamma(5, 8), false},
        {"06.05", makerGamma(6, 5), false},
        {"07.04", makerGamma(7, 4), false},
        {"07.05", makerGamma(7, 5), true},
        {"08.01", makerGamma(8, 1), false},
        {"00.00", makerGamma(0, 0), false},
        {"gamut label 01.03", makerGamut(1, 3), false},
        {"BT.709", BT709T, true},
        {"BT.2020", withVersion(BT2020T, 0x01), true},
        {"xvYCC", XVYCC_TRANSFER_CHARACTERISTICS, true},
        {"PQ", PQ, false},
        {"HLG", HLG, false},
        {"absent", NONE, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(isSdrCaptureGamma(row.label), row.sdr) << row.name;
}

TEST(HdrSignallingRules, VerdictsBecomeOneWarningEach)
{
    // Findings are kept in call order, which the indexed checks below depend on.
    RecordingErrorHandler handler;
    const std::optional<std::uint8_t> one = 1, eighteen = 18, none;
    // 4.2 agreeing with its VUI: not recommended; with (1, 1, 1): unexpected; 3.2 with (1, 1, 1): nothing.
    evaluateHdrSignalling(&handler, BT709P, HLG, BT709C, NONE, NONE, NONE, one, eighteen, one);
    // Only the transfer value differs from the triple 4.2 wants, and that is enough to turn the
    // verdict from not recommended to unexpected.
    evaluateHdrSignalling(&handler, BT709P, HLG, BT709C, NONE, NONE, NONE, one, one, one);
    evaluateHdrSignalling(&handler, BT709P, BT709T, BT709C, NONE, NONE, NONE, none, none, none);
    // The same input as the second call, which does produce a warning, so a null handler is
    // exercised on the reporting path and must be tolerated.
    evaluateHdrSignalling(nullptr, BT709P, HLG, BT709C, NONE, NONE, NONE, one, one, one);
    // This has to be an assertion that stops the test, since the checks below index both entries.
    // Four calls leave two findings: the accepted one and the one without a handler add nothing.
    ASSERT_EQ(handler.findings.size(), 2u);
    // Both verdicts report at the same level; only the code and the text tell them apart.
    EXPECT_EQ(handler.findings[0].level, 1);
    EXPECT_EQ(handler.findings[0].code, E_MXFVALIDATOR_NOT_RECOMMENDED_HDR_WCG_SIGNALLING);
    EXPECT_EQ(handler.findings[0].text, "not a recommended combination of MXF header metadata, Acquisition metadata "
                                        "and AVC bitstream Colour Primaries, Transfer Characteristics and Coding "
                                        "Equations");
    EXPECT_EQ(handler.findings[1].level, 1);
    EXPECT_EQ(handler.findings[1].code, E_MXFVALIDATOR_UNEXPECTED_HDR_WCG_SIGNALLING);
    // Both texts are compared whole, and hdr_check_file_test.cpp holds the same wording, so a
    // change to a message must be made in both tests.
    EXPECT_EQ(handler.findings[1].text, "unexpected combination of MXF header metadata, Acquisition metadata and AVC "
                                        "bitstream Colour Primaries, Transfer Characteristics and Coding Equations");
}

} // namespace hdr_rules_test
