// The table of known HDR and wide-colour signalling combinations of picture descriptor, acquisition
// metadata and AVC VUI, and its evaluation.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <klvmxf/KLVKey.h>

class ErrorHandler;

enum class SignallingVerdict : int {
    accepted = 0,       // no message
    unexpected = 1,     // "unexpected combination ..."
    notRecommended = 2, // "not a recommended combination ..."
};

// A condition on one label. KLVKey's ordering and equality ignore octet 7, the registry version.
// A label that is in `labels`, matches one of `masks` or satisfies `predicate` satisfies the
// condition; a condition without any of them is satisfied by nothing.
struct LabelCondition {
    std::set<KLVKey> labels;
    std::vector<KLVKeyMask> masks;
    std::function<bool(KLVKey const&)> predicate;

    [[nodiscard]] bool isSatisfiedBy(KLVKey const& label) const;
};

// A combination of acquisition metadata under one descriptor triple, with the VUI triple it expects.
struct AcquisitionRule {
    LabelCondition captureColourPrimaries;
    LabelCondition captureGammaEquation;
    LabelCondition codingEquations;
    std::uint8_t vuiColourPrimaries = 0;
    std::uint8_t vuiTransferCharacteristics = 0;
    std::uint8_t vuiMatrixCoefficients = 0;
    SignallingVerdict resultIfVuiMatches = SignallingVerdict::unexpected;
    SignallingVerdict resultOtherwise = SignallingVerdict::unexpected;
};

// A descriptor triple (colour primaries, transfer characteristic, coding equations) and the
// acquisition combinations known under it, in the order they are tried.
struct HDRSignallingRule {
    LabelCondition descriptorColourPrimaries;
    LabelCondition descriptorTransferCharacteristic;
    LabelCondition descriptorCodingEquations;
    std::vector<AcquisitionRule> acquisitionRules;
};

// The 18 known descriptor triples in the order they are tried; built while the library loads and
// read-only afterwards. An absent label is the all-zero label.
extern std::vector<HDRSignallingRule> const hdrSignallingRules;

// A fresh copy of the table that hdrSignallingRules holds.
[[nodiscard]] std::vector<HDRSignallingRule> buildHdrSignallingRules();

// The standard-dynamic-range capture gamma curves: the BT.709, BT.2020 and IEC 61966-2-4 transfer
// characteristics and the maker's non-log video curves (every code of curve groups 01 to 03, group
// 04 but for code 09, and ten codes of groups 05 to 07).
[[nodiscard]] bool isSdrCaptureGamma(KLVKey const& label);

// The verdict of one combination: the first rule whose descriptor conditions hold, then the first
// of its acquisition rules whose conditions hold; the expected VUI triple picks between its two
// verdicts. No such rule or acquisition rule is `unexpected`. The VUI triple counts as given when
// all three values are; none counts as (1, 1, 1); any other mixture as not given.
[[nodiscard]] SignallingVerdict judgeHdrSignalling(KLVKey const& descriptorColourPrimaries,
                                                   KLVKey const& descriptorTransferCharacteristic,
                                                   KLVKey const& descriptorCodingEquations,
                                                   KLVKey const& captureColourPrimaries,
                                                   KLVKey const& captureGammaEquation, KLVKey const& codingEquations,
                                                   std::optional<std::uint8_t> colourPrimaries,
                                                   std::optional<std::uint8_t> transferCharacteristics,
                                                   std::optional<std::uint8_t> matrixCoefficients);

// Judges the combination and reports a verdict other than `accepted` to the handler as one warning;
// without a handler it does nothing.
void evaluateHdrSignalling(ErrorHandler* handler, KLVKey descriptorColourPrimaries,
                           KLVKey descriptorTransferCharacteristic, KLVKey descriptorCodingEquations,
                           KLVKey captureColourPrimaries, KLVKey captureGammaEquation, KLVKey codingEquations,
                           std::optional<std::uint8_t> colourPrimaries,
                           std::optional<std::uint8_t> transferCharacteristics,
                           std::optional<std::uint8_t> matrixCoefficients);
