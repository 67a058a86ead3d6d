// The HDR and wide-colour signalling table, written as rows of named conditions, and its evaluation.
#include "essence/HdrSignallingRules.h"

#include <array>
#include <utility>

#include <klvmxf/CodingEquationsKeys.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/TransferCharacteristicsKeys.h>
#include <klvmxf/labels/ColourPrimariesKeys.h>
#include <klvmxf/labels/TamoKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>

namespace {

// The maker's HLG curve with its own OOTF (curve group 07, code 04).
constexpr KLVKey TAMO_TRANSFER_CHARACTERISTICS_0704{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06,
                                                    0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, 0x07, 0x04};
// Cell::absent resolves to this default-constructed key. A caller therefore marks a missing
// property by passing a default KLVKey, and the table matches absence like any other label.
constexpr KLVKey ABSENT_LABEL{};

// The names the table's cells use: a single label, or one of the shared conditions.
enum class Cell : int {
    // The enumerators from here to bt2020Coding double as indexes into SINGLE_LABELS, so a new
    // single label goes before sdrGamma and to the same place in that array.
    absent,
    bt709Primaries,
    bt2020Primaries,
    tSpan,        // maker gamut 01.03
    tSpan3,       // maker gamut 01.04
    tSpan3Cine,   // maker gamut 01.05
    bt709Transfer,
    bt2020Transfer,
    pq,
    hlg,
    tCurv2,       // maker curve 05.08
    tCurv3,       // maker curve 06.04
    tCurv3Cine,   // maker curve 06.05
    user9,        // maker curve 04.09
    bt709Coding,
    bt2020Coding, // non-constant luminance
    // First of the cells that stand for several labels. Its value, 16, is also the number of
    // single-label cells. Each shared cell needs a case of its own in condition().
    sdrGamma,     // shared: isSdrCaptureGamma
    hlgTransfer,  // shared: HLG, and the maker's HLG with its OOTF
    wideGamut,    // shared: BT.2020 primaries, and the maker's gamut 02.01
};

// Indexed by the value of a Cell: BT709_COLOUR_PRIMARIES is at 1 because Cell::bt709Primaries is
// 1. Swapping two entries without their enumerators would give table cells the wrong label.
constexpr KLVKey SINGLE_LABELS[] = {
    ABSENT_LABEL,
    BT709_COLOUR_PRIMARIES,
    BT2020_COLOUR_PRIMARIES,
    TAMO_COLOUR_PRIMARIES_0103,
    TAMO_COLOUR_PRIMARIES_0104,
    TAMO_COLOUR_PRIMARIES_0105,
    BT709_TRANSFER_CHARACTERISTICS,
    BT2020_TRANSFER_CHARACTERISTICS,
    PQ_TRANSFER_CHARACTERISTICS,
    HLG_TRANSFER_CHARACTERISTICS,
    TAMO_TRANSFER_CHARACTERISTICS_0508,
    TAMO_TRANSFER_CHARACTERISTICS_0604,
    TAMO_TRANSFER_CHARACTERISTICS_0605,
    TAMO_TRANSFER_CHARACTERISTICS_0409,
    BT709_CODING_EQUATIONS,
    BT2020_CODING_EQUATIONS,
};
// Catches a label added on one side only. It compares counts, so a different order goes unnoticed.
static_assert(std::size(SINGLE_LABELS) == static_cast<std::size_t>(Cell::sdrGamma),
              "one label for every single-label cell");

// (curve group, code) pairs of the maker's groups 05 to 07 that are video curves.
constexpr std::pair<unsigned char, unsigned char> SDR_GAMMA_CODE_PAIRS[] = {
    {5, 3}, {5, 4}, {6, 1}, {6, 2}, {6, 3}, {6, 6}, {6, 9}, {7, 1}, {7, 2}, {7, 5},
};

constexpr SignallingVerdict OK = SignallingVerdict::accepted;
constexpr SignallingVerdict UNEXPECTED = SignallingVerdict::unexpected;
constexpr SignallingVerdict NOT_RECOMMENDED = SignallingVerdict::notRecommended;

// The three descriptor labels of a rule, which must all fit. Cell::absent demands that the
// property is missing and is no wildcard: BT.709 primaries and transfer without coding equations
// fit neither rule 1 nor rule 3.
struct RuleRow {
    Cell primaries;
    Cell transfer;
    Cell coding;
};

// Descriptor triples, tried in this order.
constexpr RuleRow RULES[] = {
    /*  1 */ {Cell::absent,          Cell::bt709Transfer,  Cell::absent},
    /*  2 */ {Cell::bt2020Primaries, Cell::bt2020Transfer, Cell::absent},
    /*  3 */ {Cell::bt709Primaries,  Cell::bt709Transfer,  Cell::bt709Coding},
    /*  4 */ {Cell::bt709Primaries,  Cell::hlg,            Cell::bt709Coding},
    /*  5 */ {Cell::bt2020Primaries, Cell::bt2020Transfer, Cell::bt2020Coding},
    /*  6 */ {Cell::bt2020Primaries, Cell::tCurv2,         Cell::bt2020Coding},
    /*  7 */ {Cell::bt2020Primaries, Cell::tCurv3,         Cell::bt2020Coding},
    /*  8 */ {Cell::bt2020Primaries, Cell::hlg,            Cell::bt2020Coding},
    /*  9 */ {Cell::bt2020Primaries, Cell::pq,             Cell::bt2020Coding},
    /* 10 */ {Cell::tSpan,           Cell::tCurv2,         Cell::bt709Coding},
    /* 11 */ {Cell::tSpan,           Cell::hlg,            Cell::bt709Coding},
    /* 12 */ {Cell::tSpan,           Cell::pq,             Cell::bt709Coding},
    /* 13 */ {Cell::tSpan3,          Cell::tCurv3,         Cell::bt709Coding},
    /* 14 */ {Cell::tSpan3,          Cell::hlg,            Cell::bt709Coding},
    /* 15 */ {Cell::tSpan3,          Cell::pq,             Cell::bt709Coding},
    /* 16 */ {Cell::tSpan3Cine,      Cell::tCurv3Cine,     Cell::bt709Coding},
    /* 17 */ {Cell::tSpan3Cine,      Cell::hlg,            Cell::bt709Coding},
    /* 18 */ {Cell::tSpan3Cine,      Cell::pq,             Cell::bt709Coding},
};

// One acquisition case under a descriptor rule: the capture labels to match, the code points
// expected in the bitstream and a verdict for either outcome of that comparison.
struct SubRuleRow {
    // Used as an index after subtracting 1, so the numbers have to be adjusted when a row is
    // inserted in the middle of RULES. The static_assert below the table checks only the row
    // counts.
    int rule; // 1-based row of RULES
    Cell primaries;
    Cell gamma;
    Cell coding;
    // Compared for plain equality. The value 2 is no wildcard: {2, 2, 2} under rule 10 asks for a
    // bitstream that gives 2 three times.
    std::array<std::uint8_t, 3> vui; // colour_primaries, transfer_characteristics, matrix_coefficients
    SignallingVerdict ifVuiMatches;
    // Applies when a code point differs or only some of them are present. Rules 17 and 18 are
    // milder here than the others: they give notRecommended instead of unexpected.
    SignallingVerdict otherwise;
};

// Acquisition triples under each rule, tried in this order. Every rule has a row for a file without
// acquisition metadata (all three absent) with the verdicts of its first row.
constexpr SubRuleRow SUB_RULES[] = {
    { 1, Cell::absent,          Cell::sdrGamma,    Cell::absent,       {1, 1, 1},   OK,              UNEXPECTED},
    { 1, Cell::absent,          Cell::absent,      Cell::absent,       {1, 1, 1},   OK,              UNEXPECTED},
    { 1, Cell::absent,          Cell::tCurv2,      Cell::absent,       {1, 1, 1},   OK,              UNEXPECTED},
    { 1, Cell::absent,          Cell::tCurv3,      Cell::absent,       {1, 1, 1},   OK,              UNEXPECTED},
    { 1, Cell::absent,          Cell::tCurv3Cine,  Cell::absent,       {1, 1, 1},   OK,              UNEXPECTED},
    { 1, Cell::absent,          Cell::user9,       Cell::absent,       {1, 1, 1},   OK,              UNEXPECTED},
    { 2, Cell::bt2020Primaries, Cell::sdrGamma,    Cell::absent,       {9, 14, 9},  OK,              UNEXPECTED},
    { 2, Cell::absent,          Cell::absent,      Cell::absent,       {9, 14, 9},  OK,              UNEXPECTED},
    { 3, Cell::bt709Primaries,  Cell::sdrGamma,    Cell::bt709Coding,  {1, 1, 1},   OK,              UNEXPECTED},
    { 3, Cell::absent,          Cell::absent,      Cell::absent,       {1, 1, 1},   OK,              UNEXPECTED},
    { 3, Cell::absent,          Cell::user9,       Cell::absent,       {2, 2, 2},   OK,              UNEXPECTED},
    { 4, Cell::bt709Primaries,  Cell::hlgTransfer, Cell::bt709Coding,  {1, 18, 1},  NOT_RECOMMENDED, UNEXPECTED},
    { 4, Cell::absent,          Cell::absent,      Cell::absent,       {1, 18, 1},  NOT_RECOMMENDED, UNEXPECTED},
    { 5, Cell::bt2020Primaries, Cell::sdrGamma,    Cell::bt2020Coding, {9, 14, 9},  OK,              UNEXPECTED},
    { 5, Cell::absent,          Cell::absent,      Cell::absent,       {9, 14, 9},  OK,              UNEXPECTED},
    { 6, Cell::bt2020Primaries, Cell::tCurv2,      Cell::bt2020Coding, {9, 2, 9},   NOT_RECOMMENDED, UNEXPECTED},
    { 6, Cell::absent,          Cell::absent,      Cell::absent,       {9, 2, 9},   NOT_RECOMMENDED, UNEXPECTED},
    { 7, Cell::wideGamut,       Cell::tCurv3,      Cell::bt2020Coding, {9, 2, 9},   OK,              UNEXPECTED},
    { 7, Cell::absent,          Cell::absent,      Cell::absent,       {9, 2, 9},   OK,              UNEXPECTED},
    { 8, Cell::wideGamut,       Cell::hlgTransfer, Cell::bt2020Coding, {9, 18, 9},  OK,              UNEXPECTED},
    { 8, Cell::absent,          Cell::absent,      Cell::absent,       {9, 18, 9},  OK,              UNEXPECTED},
    { 9, Cell::bt2020Primaries, Cell::pq,          Cell::bt2020Coding, {9, 16, 9},  OK,              UNEXPECTED},
    { 9, Cell::absent,          Cell::absent,      Cell::absent,       {9, 16, 9},  OK,              UNEXPECTED},
    {10, Cell::tSpan,           Cell::tCurv2,      Cell::bt709Coding,  {2, 2, 2},   OK,              UNEXPECTED},
    {10, Cell::absent,          Cell::absent,      Cell::absent,       {2, 2, 2},   OK,              UNEXPECTED},
    {11, Cell::tSpan,           Cell::hlgTransfer, Cell::bt709Coding,  {2, 18, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {11, Cell::absent,          Cell::absent,      Cell::absent,       {2, 18, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {12, Cell::tSpan,           Cell::pq,          Cell::bt709Coding,  {2, 16, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {12, Cell::absent,          Cell::absent,      Cell::absent,       {2, 16, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {13, Cell::tSpan3,          Cell::tCurv3,      Cell::bt709Coding,  {2, 2, 2},   OK,              UNEXPECTED},
    {13, Cell::absent,          Cell::absent,      Cell::absent,       {2, 2, 2},   OK,              UNEXPECTED},
    {14, Cell::tSpan3,          Cell::hlgTransfer, Cell::bt709Coding,  {2, 18, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {14, Cell::absent,          Cell::absent,      Cell::absent,       {2, 18, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {15, Cell::tSpan3,          Cell::pq,          Cell::bt709Coding,  {2, 16, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {15, Cell::absent,          Cell::absent,      Cell::absent,       {2, 16, 2},  NOT_RECOMMENDED, UNEXPECTED},
    {16, Cell::tSpan3Cine,      Cell::tCurv3Cine,  Cell::bt709Coding,  {2, 2, 2},   OK,              UNEXPECTED},
    {16, Cell::absent,          Cell::absent,      Cell::absent,       {2, 2, 2},   OK,              UNEXPECTED},
    {17, Cell::tSpan3Cine,      Cell::hlgTransfer, Cell::bt709Coding,  {2, 18, 2},  OK,              NOT_RECOMMENDED},
    {17, Cell::absent,          Cell::absent,      Cell::absent,       {2, 18, 2},  OK,              NOT_RECOMMENDED},
    {18, Cell::tSpan3Cine,      Cell::pq,          Cell::bt709Coding,  {2, 16, 2},  OK,              NOT_RECOMMENDED},
    {18, Cell::absent,          Cell::absent,      Cell::absent,       {2, 16, 2},  OK,              NOT_RECOMMENDED},
};
// A row lost or added by accident stops the build; change these numbers together with the tables.
static_assert(std::size(RULES) == 18 && std::size(SUB_RULES) == 41, "18 rules, 41 acquisition rules");

// Wraps one label in a condition without masks or predicate, which leaves isSatisfiedBy() with a
// single lookup in the set.
LabelCondition singleLabel(KLVKey const& label)
{
    LabelCondition condition;
    condition.labels.insert(label);
    return condition;
}

// The shared conditions, built before the table; its rows hold copies.
LabelCondition const sdrGammaCondition{{}, {}, isSdrCaptureGamma};
// Used for the capture gamma only. On the descriptor side the rules ask for Cell::hlg, so a
// descriptor carrying the 0704 label itself fits no rule.
LabelCondition const hlgTransferCondition{{HLG_TRANSFER_CHARACTERISTICS, TAMO_TRANSFER_CHARACTERISTICS_0704}, {}, {}};
// Used for the capture primaries of rules 7 and 8: material captured in gamut 02.01 may be
// delivered with BT.2020 primaries in the descriptor.
LabelCondition const wideGamutPrimariesCondition{{BT2020_COLOUR_PRIMARIES, TAMO_COLOUR_PRIMARIES_0201}, {}, {}};

// Turns a table cell into the condition it names. The shared cells have no entry in SINGLE_LABELS,
// so one without a case here would read past the end of that array.
LabelCondition condition(Cell cell)
{
    switch (cell) {
    case Cell::sdrGamma:
        return sdrGammaCondition;
    case Cell::hlgTransfer:
        return hlgTransferCondition;
    case Cell::wideGamut:
        return wideGamutPrimariesCondition;
    default:
        return singleLabel(SINGLE_LABELS[static_cast<std::size_t>(cell)]);
    }
}

} // namespace

// Listed labels, masks and predicate are alternatives, tried in this order, and one of them is
// enough. A condition in which all three are empty is met by no label.
bool LabelCondition::isSatisfiedBy(KLVKey const& label) const
{
    if (labels.count(label) != 0)
        return true;
    // The conditions of the table above leave the masks empty; a condition that accepts a family
    // of labels can use them.
    for (KLVKeyMask const& mask : masks)
        if (mask == label)
            return true;
    // An unset predicate counts as false; testing it first keeps an empty one from being called.
    return predicate && predicate(label);
}

// Tells whether a capture gamma is an ordinary video curve, as the predicate behind
// Cell::sdrGamma. Three public curves are recognised by label, the maker's by group and code.
// Curve 05.03 is accepted, while 05.08, 06.04 and 04.09 are not and have cells of their own.
bool isSdrCaptureGamma(KLVKey const& label)
{
    if (label == BT709_TRANSFER_CHARACTERISTICS || label == BT2020_TRANSFER_CHARACTERISTICS ||
        label == XVYCC_TRANSFER_CHARACTERISTICS)
        return true;
    // Octets 14 and 15 are group and code only in labels of the maker's family, so all others have
    // to leave before they are read.
    if (TAMO_TRANSFER_CHARACTERISTICS_MASK != label)
        return false;
    unsigned char const group = label[14];
    unsigned char const code = label[15];
    // Groups 5 to 7 mix video curves with others and are decided pair by pair. A pair that is not
    // listed ends as false, since the tests below accept groups 1 to 4 only.
    for (auto const& pair : SDR_GAMMA_CODE_PAIRS)
        if (pair.first == group && pair.second == code)
            return true;
    if (group >= 1 && group <= 3)
        return true;
    // Code 9 of group 4 is Cell::user9, which has rows of its own under rules 1 and 3; counting it
    // as a video curve would give it the verdicts of the sdrGamma rows.
    return group == 4 && code != 9;
}

// Expands the two constant tables into the nested form that judgeHdrSignalling() walks: one rule
// per row of RULES with an empty acquisition list, then the rows of SUB_RULES appended to their
// rules. Table order is kept on both levels, which matters because the first match wins.
std::vector<HDRSignallingRule> buildHdrSignallingRules()
{
    std::vector<HDRSignallingRule> rules;
    rules.reserve(std::size(RULES));
    for (RuleRow const& row : RULES)
        rules.push_back({condition(row.primaries), condition(row.transfer), condition(row.coding), {}});
    // The loop above has to be finished by now, as it created the rules that are indexed here:
    // rows numbered 13 go to rules[12]. The vui triple is spread in the order primaries, transfer,
    // matrix.
    for (SubRuleRow const& row : SUB_RULES)
        rules[static_cast<std::size_t>(row.rule - 1)].acquisitionRules.push_back(
            {condition(row.primaries), condition(row.gamma), condition(row.coding), row.vui[0], row.vui[1],
             row.vui[2], row.ifVuiMatches, row.otherwise});
    return rules;
}

// Built after the shared conditions above (same module, declared earlier).
std::vector<HDRSignallingRule> const hdrSignallingRules = buildHdrSignallingRules();

// Finds the rule for the descriptor labels, then the row for the acquisition labels within it, and
// lets the bitstream's code points choose between the two verdicts of that row. BT.2020 primaries,
// PQ and BT.2020 coding equations without acquisition metadata lead to rule 9: code points 9, 16,
// 9 are accepted, 9, 18, 9 are unexpected.
SignallingVerdict judgeHdrSignalling(KLVKey const& descriptorColourPrimaries,
                                     KLVKey const& descriptorTransferCharacteristic,
                                     KLVKey const& descriptorCodingEquations, KLVKey const& captureColourPrimaries,
                                     KLVKey const& captureGammaEquation, KLVKey const& codingEquations,
                                     std::optional<std::uint8_t> colourPrimaries,
                                     std::optional<std::uint8_t> transferCharacteristics,
                                     std::optional<std::uint8_t> matrixCoefficients)
{
    // A bitstream without colour description stands for BT.709, the default of its decoders.
    if (!colourPrimaries && !transferCharacteristics && !matrixCoefficients) {
        // Filled in only when all three are missing. With no acquisition metadata, such a
        // bitstream is accepted under rule 1, which expects 1, 1, 1, but is unexpected under rule
        // 4, which expects 1, 18, 1.
        colourPrimaries = 1;
        transferCharacteristics = 1;
        matrixCoefficients = 1;
    }
    // False when only one or two code points are given. Such a partial description is not
    // completed from the defaults and takes resultOtherwise.
    bool const vuiGiven = colourPrimaries && transferCharacteristics && matrixCoefficients;

    for (HDRSignallingRule const& rule : hdrSignallingRules) {
        if (!rule.descriptorColourPrimaries.isSatisfiedBy(descriptorColourPrimaries) ||
            !rule.descriptorTransferCharacteristic.isSatisfiedBy(descriptorTransferCharacteristic) ||
            !rule.descriptorCodingEquations.isSatisfiedBy(descriptorCodingEquations))
            continue;
        // Acquisition labels have to fit a row as a whole. Under rule 9 a PQ gamma without capture
        // primaries fits neither the full row nor the one with all three absent, and the verdict
        // is unexpected.
        for (AcquisitionRule const& acquisition : rule.acquisitionRules) {
            if (!acquisition.captureColourPrimaries.isSatisfiedBy(captureColourPrimaries) ||
                !acquisition.captureGammaEquation.isSatisfiedBy(captureGammaEquation) ||
                !acquisition.codingEquations.isSatisfiedBy(codingEquations))
                continue;
            // vuiGiven is tested first, so the optionals are dereferenced only when they hold
            // values.
            bool const vuiMatches = vuiGiven && *colourPrimaries == acquisition.vuiColourPrimaries &&
                                    *transferCharacteristics == acquisition.vuiTransferCharacteristics &&
                                    *matrixCoefficients == acquisition.vuiMatrixCoefficients;
            // Under rule 17 the code points 2, 18, 2 give accepted and 9, 18, 9 give
            // notRecommended.
            return vuiMatches ? acquisition.resultIfVuiMatches : acquisition.resultOtherwise;
        }
        // The first rule of the descriptor decides; later rules are not tried.
        return SignallingVerdict::unexpected;
    }
    // Reached when the descriptor fits none of the 18 rules, such as PQ with BT.2020 primaries but
    // BT.709 coding equations.
    return SignallingVerdict::unexpected;
}

// Passes the verdict of judgeHdrSignalling() to the handler. Both adverse verdicts are warnings,
// told apart by code and text, and an accepted combination is not reported.
void evaluateHdrSignalling(ErrorHandler* handler, KLVKey descriptorColourPrimaries,
                           KLVKey descriptorTransferCharacteristic, KLVKey descriptorCodingEquations,
                           KLVKey captureColourPrimaries, KLVKey captureGammaEquation, KLVKey codingEquations,
                           std::optional<std::uint8_t> colourPrimaries,
                           std::optional<std::uint8_t> transferCharacteristics,
                           std::optional<std::uint8_t> matrixCoefficients)
{
    if (handler == nullptr)
        return;
    // The arguments go in the order descriptor, acquisition, bitstream. Six of them share the type
    // KLVKey, so the compiler would not notice two that are swapped.
    switch (judgeHdrSignalling(descriptorColourPrimaries, descriptorTransferCharacteristic, descriptorCodingEquations,
                               captureColourPrimaries, captureGammaEquation, codingEquations, colourPrimaries,
                               transferCharacteristics, matrixCoefficients)) {
    case SignallingVerdict::notRecommended:
        handler->warning(E_MXFVALIDATOR_NOT_RECOMMENDED_HDR_WCG_SIGNALLING,
                         "not a recommended combination of MXF header metadata, Acquisition metadata and AVC "
                         "bitstream Colour Primaries, Transfer Characteristics and Coding Equations");
        break;
    case SignallingVerdict::unexpected:
        handler->warning(E_MXFVALIDATOR_UNEXPECTED_HDR_WCG_SIGNALLING,
                         "unexpected combination of MXF header metadata, Acquisition metadata and AVC bitstream "
                         "Colour Primaries, Transfer Characteristics and Coding Equations");
        break;
    // Named instead of covered by a default, so that a compiler can warn when a new verdict has no
    // case here.
    case SignallingVerdict::accepted:
        break;
    }
}
