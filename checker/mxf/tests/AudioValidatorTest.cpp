// Tests of the audio validator: audio-video sync over edit units, the per-element checks, when the
// checks apply, and hostile rates and sizes.
#include "mxf/AudioValidator.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/labels/MXFALawKeys.h>
#include <klvmxf/labels/MXFD10Keys.h>

#include "EssenceValidatorTestSupport.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace audio_validator_test {
namespace {

using essence_testing::aes3Key;
using essence_testing::Model;
using essence_testing::ModelSpec;
using essence_testing::Sound;

// Tests match these against the start of a finding. SYNC therefore stops before the expected and
// found sample counts, which differ from case to case.
constexpr char const* MORE_ELEMENTS = "more audio elements than audio tracks";
constexpr char const* SIZE_ZERO = "calculated sample size for audio element is 0";
constexpr char const* WHOLE = "audio element doesn't contain a whole number of samples";
constexpr char const* DIFFERENT = "audio element contains a different number of samples to other elements in the same "
                                  "edit unit";
constexpr char const* SYNC = "potential audio video sync error detected";

// Drives a validator directly, without a file: the constructor hands it the metadata roots built
// from the spec, then the test plays the parser's part by announcing edit units and elements. What
// the validator reports is kept in recorder. Totals and once-per-file findings build up in the
// validator, so each independent case needs a harness of its own.
struct AudioHarness {
    explicit AudioHarness(ModelSpec const& spec) : validator(nextMetadata, nextEssence, nextStructure)
    {
        // Set before the model goes in, so that findings raised while the metadata is read would
        // be recorded too.
        validator.setErrorHandler(&recorder);
        validator.model(Model(spec).roots());
    }

    // Offers an element by key and length only. The validator must decline the bytes, so its
    // checks work from the length alone and a test can announce a large element without allocating
    // it.
    void element(KLVKey const& key, unsigned long long length)
    {
        unsigned char* buffer = nullptr;
        EXPECT_FALSE(validator.wantsEssence(key, length, buffer));
    }

    // One edit unit of a picture and the sound elements of the given lengths (AES3 i of n).
    void editUnit(std::vector<unsigned long long> const& lengths)
    {
        // The key of a sound element carries the number of sound elements in the edit unit as well
        // as its own index, so the same index gets a different key when lengths has another size.
        validator.startEditUnit();
        element(MPEG_FRAME_WRAP_ELEMENT, 100);
        for (std::size_t i = 0; i < lengths.size(); ++i)
            element(aes3Key(lengths.size(), i), lengths[i]);
        validator.endEditUnit();
    }

    // Texts that begin with `start`.
    int count(std::string const& start) const
    {
        int n = 0;
        for (auto const& report : recorder.reports)
            n += report.text.compare(0, start.size(), start) == 0 ? 1 : 0;
        return n;
    }

    // Members are constructed in declaration order: the three handlers must stay above validator,
    // whose constructor receives them. The recorder, declared before it as well, outlives it.
    ForwardingNALOMetadataHandler nextMetadata;
    ForwardingMXFGCEssenceHandler nextEssence;
    ForwardingMXFGCStructureHandler nextStructure;
    ReportRecorder recorder;
    AudioValidator validator;
};

// Every track has the same rate and otherwise the defaults of Sound, which the tests below treat
// as mono 24-bit: 3 bytes per sample.
ModelSpec monoTracks(std::size_t count, MXFRational editRate = {25, 1}, MXFRational samplingRate = {48000, 1})
{
    Sound sound;
    sound.samplingRate = samplingRate;
    return ModelSpec{{}, std::vector<Sound>(count, sound), editRate, {}};
}

TEST(AudioValidator, SyncOverEditUnits)
{
    struct Row {
        char const* name;
        MXFRational samplingRate;
        MXFRational editRate;
        std::vector<unsigned long long> samples; // of the first element of each edit unit
        std::vector<std::string> findings;
    };
    // The rows enclose the tolerance. With 2000 samples per edit unit the first is 80 over and
    // passes, the second is 160 over and is reported; being 100 short is reported as well. The
    // drift goes on growing after that, yet a row lists one finding at most, because sync is
    // reported once per file.
    Row const rows[] = {
        {"48 kHz at 25/1", {48000, 1}, {25, 1}, {1920, 1920, 1920, 1920, 1920}, {}},
        {"1602/1601 at 30000/1001", {48000, 1}, {30000, 1001}, {1602, 1601, 1602, 1601, 1602}, {}},
        {"2000 samples at 25/1",
         {48000, 1},
         {25, 1},
         {2000, 2000, 2000, 2000},
         {"potential audio video sync error detected, expected 3840 audio samples found 4000 audio samples"}},
        {"short by 100 at the third", {48000, 1}, {25, 1}, {1920, 1920, 1820, 1920},
         {"potential audio video sync error detected, expected 5760 audio samples found 5660 audio samples"}},
        // No divisor: the expectation has no value.
        {"sampling rate denominator 0", {48000, 0}, {25, 1}, {5000, 5000}, {}},
        {"edit rate 0/0", {48000, 1}, {0, 0}, {5000, 5000}, {}},
        // A negative divisor is still one: (48000 - 26) / -25 at the first edit unit.
        {"negative edit rate",
         {48000, 1},
         {-25, 1},
         {1920, 1920},
         {"potential audio video sync error detected, expected -1918 audio samples found 1920 audio samples"}},
        // Both negative: a positive rate, rounded one sample high (1921, 3841, ...).
        {"negative rates, 1920 samples", {-48000, 1}, {-25, 1}, {1920, 1920, 1920, 1920, 1920}, {}},
        {"negative rates, 2000 samples",
         {-48000, 1},
         {-25, 1},
         {2000, 2000, 2000},
         {"potential audio video sync error detected, expected 3841 audio samples found 4000 audio samples"}},
        // Products beyond 64 bits.
        {"largest rates",
         {2147483647, 1},
         {1, 2147483647},
         {1, 1, 1},
         {"potential audio video sync error detected, expected 4611686014132420609 audio samples found 1 audio "
          "samples"}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        AudioHarness h(monoTracks(1, row.editRate, row.samplingRate));
        // 3 bytes make one mono 24-bit sample, so the row can state samples while the validator
        // sees a byte length.
        for (unsigned long long samples : row.samples)
            h.editUnit({3 * samples});
        // The whole list is compared, so a repeated sync finding fails the row just as a missing
        // one does.
        EXPECT_EQ(h.recorder.texts(1), row.findings) << h.recorder.all();
        EXPECT_TRUE(h.recorder.texts(2).empty()) << h.recorder.all();
    }
}

TEST(AudioValidator, ElementChecks)
{
    struct Row {
        char const* name;
        ModelSpec spec;
        // Lengths of the sound elements of each edit unit.
        std::vector<std::vector<unsigned long long>> editUnits;
        // Text starts with the exact number of findings for each. An entry with 0 adds nothing to
        // the check of the total but names the finding that must stay away.
        std::vector<std::pair<std::string, int>> counts;
    };
    Sound wave;
    wave.container = WAVE_FRAME_WRAP;
    Sound stereo;
    stereo.channels = 2;
    // Zero bits give a sample size of 0 bytes, by which no element length can be divided.
    Sound silent;
    silent.quantizationBits = 0;
    Sound at96k;
    at96k.samplingRate = {96000, 1};
    // 5760 bytes are 1920 mono samples, one edit unit at 48 kHz and 25/1. In the stereo row 11520
    // bytes are 1920 samples of 6 bytes for the second element but 3840 of 3 bytes for the third.
    // Counting channels from 0, the stereo track takes 1 and 2. Looking up the third element at 2
    // would give it 48 kHz and a false difference from the first.
    Row const rows[] = {
        {"eight mono 24-bit tracks", monoTracks(8), {std::vector<unsigned long long>(8, 5760)}, {}},
        {"a ninth element, every edit unit",
         monoTracks(8),
         {std::vector<unsigned long long>(9, 5760), std::vector<unsigned long long>(9, 5760)},
         {{MORE_ELEMENTS, 2}, {SYNC, 0}}},
        {"a cut element, once per file", monoTracks(2), {{5761, 5761}, {5761, 5760}}, {{WHOLE, 1}, {SYNC, 0}}},
        {"an empty element", monoTracks(2), {{5760, 0}}, {{DIFFERENT, 1}}},
        {"1920 and 1919 samples, once per file", monoTracks(2), {{5760, 5757}, {5760, 5757}}, {{DIFFERENT, 1}}},
        {"another rate is not compared", ModelSpec{{}, {Sound{}, at96k}, {25, 1}, {}}, {{5760, 11520}}, {}},
        // The third element's rate is looked up at its first channel, channel 3.
        {"stereo between mono tracks", ModelSpec{{}, {Sound{}, stereo, at96k}, {25, 1}, {}}, {{5760, 11520, 11520}},
         {}},
        {"quantization bits 0, every element, nothing counted",
         ModelSpec{{}, {silent, silent}, {25, 1}, {}},
         {{100000, 100000}, {100000, 100000}},
         {{SIZE_ZERO, 4}, {SYNC, 0}}},
        {"broadcast wave sound", ModelSpec{{essence_testing::UNCOMPRESSED_CONTAINER}, {wave}, {25, 1}, {}}, {{5761}},
         {{WHOLE, 1}}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        AudioHarness h(row.spec);
        for (auto const& lengths : row.editUnits)
            h.editUnit(lengths);
        int total = 0;
        for (auto const& [text, n] : row.counts) {
            EXPECT_EQ(h.count(text), n) << text << "\n" << h.recorder.all();
            total += n;
        }
        // The sum must account for every report, so a finding that the row doesn't list fails it.
        EXPECT_EQ(h.recorder.reports.size(), std::size_t(total)) << h.recorder.all();
    }
}

TEST(AudioValidator, ChecksApplyOnlyToAES3AndWaveFiles)
{
    // D-10 (sound kind 1) and the disc proxy (sound kind 3) are not checked, even for AES3 keys.
    KLVKey d10 = D10_50MBPS_625_50_NO_EXTENSIONS;
    for (KLVKey const& container : {d10, MPEG_ES_CUSTOM_WRAP_CLOSED_GOP}) {
        ModelSpec spec = monoTracks(1);
        spec.picture.container = container;
        AudioHarness h(spec);
        // Lengths that would break several rules if the checks applied: three elements for one
        // track, and 1 and 2 bytes are less than a sample. The 100001 bytes that follow are 33333
        // samples and 2 bytes, neither whole nor in sync.
        h.editUnit({1, 2, 3});
        h.editUnit({100001});
        EXPECT_TRUE(h.recorder.reports.empty()) << h.recorder.all();
    }
    // A-law elements of an AES3 file are not audio elements here.
    AudioHarness h(monoTracks(1));
    h.validator.startEditUnit();
    KLVKey alaw = ALAW_CUSTOM_WRAP_ELEMENT.pattern();
    // Byte 13 of a generic container element key holds the element count, here a single element.
    alaw[13] = 1;
    h.element(alaw, 100001);
    EXPECT_TRUE(h.recorder.reports.empty()) << h.recorder.all();

    // A header metadata without a Preface switches the checks off.
    h.validator.model({});
    // The same validator is used on purpose: the empty model has to replace the one that had
    // switched the checks on.
    h.editUnit({1, 2, 3});
    EXPECT_TRUE(h.recorder.reports.empty()) << h.recorder.all();
}

// With no edit unit started the expectation is 0 samples, and 300 bytes are 100 samples, just
// enough to be reported. No endEditUnit is called, so the sync check runs as the element arrives.
TEST(AudioValidator, AnElementBeforeTheFirstEditUnitCountsForIndexMinusOne)
{
    AudioHarness h(monoTracks(1));
    h.element(aes3Key(1, 0), 3 * 100);
    EXPECT_EQ(h.recorder.texts(1),
              std::vector<std::string>{
                  "potential audio video sync error detected, expected 0 audio samples found 100 audio samples"});
}

// Through the whole file check: 2000-sample elements at 25/1 in a builder file.
TEST(AudioValidatorFile, TwoThousandSampleElementsAt25GiveOneSyncWarning)
{
    // Both sound elements hold 2000 samples, yet 4000 are found after two edit units, not 8000:
    // one element per edit unit counts towards sync.
    std::vector<klvmxf_testing::MXFFixtureContentPackage> packages(4);
    for (auto& package : packages) {
        package.elements.push_back({MPEG_FRAME_WRAP_ELEMENT, std::vector<unsigned char>(64, 0)});
        for (std::size_t i = 0; i < 2; ++i)
            package.elements.push_back({aes3Key(2, i), std::vector<unsigned char>(3 * 2000, 0)});
    }
    essence_testing::FileRun const run = essence_testing::validateFile(Model(monoTracks(2)).file(packages));
    EXPECT_TRUE(run.completed) << run.failure << "\n" << run.recorder->all();
    // Only this text is counted, since the zero-filled picture data may lead other validators in
    // the file check to report findings of their own.
    EXPECT_EQ(run.recorder->count(
                  "potential audio video sync error detected, expected 3840 audio samples found 4000 audio samples"),
              1)
        << run.recorder->all();
    EXPECT_EQ(run.recorder->count("inconsistent Track.trackNumber and GC essence key"), 0) << run.recorder->all();
}

// A file cut inside its last sound element, and one whose elements are empty.
TEST(AudioValidatorFile, CutAndEmptyElementsGiveFindingsOnly)
{
    std::vector<klvmxf_testing::MXFFixtureContentPackage> packages(3);
    for (auto& package : packages) {
        package.elements.push_back({MPEG_FRAME_WRAP_ELEMENT, std::vector<unsigned char>(64, 0)});
        package.elements.push_back({aes3Key(1, 0), std::vector<unsigned char>(5760, 0)});
    }
    std::string const whole = Model(monoTracks(1)).file(packages);
    // The length is given because a key is binary and may hold zero bytes, at which a string built
    // from the pointer alone would end.
    std::string const tail = std::string(reinterpret_cast<char const*>(aes3Key(1, 0).data()), 16);
    std::size_t const last = whole.rfind(tail);
    ASSERT_NE(last, std::string::npos);
    // The cuts fall inside the 16-byte key, shortly after it, and inside the value. Whether the
    // run completes is left open here; the point is that a cut file gives no false sync finding.
    for (std::size_t cut : {last + 10, last + 20, last + 100}) {
        SCOPED_TRACE(cut);
        essence_testing::FileRun const run = essence_testing::validateFile(whole.substr(0, cut));
        EXPECT_EQ(run.recorder->count(SYNC), 0) << run.recorder->all();
    }

    // Element 1 is the sound element, added after the picture. Its key stays in the file with a
    // length of 0, so the validator still meets an element in each edit unit.
    for (auto& package : packages)
        package.elements[1].value.clear();
    essence_testing::FileRun const run = essence_testing::validateFile(Model(monoTracks(1)).file(packages));
    EXPECT_TRUE(run.completed) << run.failure << "\n" << run.recorder->all();
    // Nothing at the first edit unit (expected 1920, within 1920 + 99 of nothing is not: 1920 > 99).
    EXPECT_EQ(run.recorder->count(
                  "potential audio video sync error detected, expected 1920 audio samples found 0 audio samples"),
              1)
        << run.recorder->all();
}

} // namespace
} // namespace audio_validator_test
