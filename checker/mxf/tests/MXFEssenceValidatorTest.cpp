// Tests of the essence validator: element keys and track numbers of edit units against the
// descriptors and against later header metadata, and uncompressed picture sizes.
#include "mxf/MXFEssenceValidator.h"

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFProResKeys.h>
#include <klvmxf/labels/MXFUncompressedKeys.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <nalo/NALOMasterMetadata.h>

#include "EssenceValidatorTestSupport.h"
#include "mxf/constants/TamoErrorCodes.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace essence_validator_test {
namespace {

using essence_testing::aes3Key;
using essence_testing::Model;
using essence_testing::ModelSpec;
using essence_testing::Sound;
using essence_testing::UNCOMPRESSED_CONTAINER;

// The recorder matches findings by these texts. KEY is only a prefix: the tests append the key as
// keyText prints it, so a match also pins down which element was blamed.
constexpr char const* TRACKS = "inconsistent Track.trackNumber and GC essence key";
constexpr char const* COUNT = "incorrect number of essence elements";
constexpr char const* KEY = "incorrect essence element key - ";
constexpr char const* DUPLICATE = "duplicate Track.trackNumber";
constexpr char const* PICTURE_SIZE = "unexpected picture size";

// The validator between chain ends that take every event and ask for nothing.
struct EssenceHarness {
    EssenceHarness() : validator(nextEssence, nextMetadata, nextStructure) { validator.setErrorHandler(&recorder); }

    void model(Model const& m) { validator.model(m.roots()); }

    // Plays one edit unit into the validator, in the order start, elements, end. The chain end
    // behind the validator asks for nothing, so wantsEssence must return false whatever the
    // validator finds wrong with the element.
    void editUnit(std::vector<std::pair<KLVKey, unsigned long long>> const& elements)
    {
        validator.startEditUnit();
        for (auto const& [key, length] : elements) {
            unsigned char* buffer = nullptr;
            EXPECT_FALSE(validator.wantsEssence(key, length, buffer));
        }
        validator.endEditUnit();
    }

    // The length of 16 is a filler for tests about keys and counts. Tests that measure pictures
    // call the other overload with real lengths.
    void editUnit(std::vector<KLVKey> const& keys)
    {
        std::vector<std::pair<KLVKey, unsigned long long>> elements;
        for (KLVKey const& key : keys)
            elements.emplace_back(key, 16);
        editUnit(elements);
    }

    int count(std::string const& text) const { return recorder.count(text); }

    // The validator is constructed from the three handlers and reports to the recorder, so it is
    // declared last: members are built in declaration order and destroyed in reverse, which keeps
    // the others alive around it.
    ForwardingMXFGCEssenceHandler nextEssence;
    ForwardingNALOMetadataHandler nextMetadata;
    ForwardingMXFGCStructureHandler nextStructure;
    ReportRecorder recorder;
    MXFEssenceValidator validator;
};

// The last list, the track numbers, is left empty. The model then matches wellFormedKeys, as the
// "well formed" row below shows by drawing no finding. Tests that need other numbers fill the list
// themselves.
ModelSpec eightAES3Tracks() { return ModelSpec{{}, std::vector<Sound>(8), {25, 1}, {}}; }

// The picture and eight AES3 keys 16.08.03.00 to 07 of a well-formed edit unit.
std::vector<KLVKey> wellFormedKeys()
{
    std::vector<KLVKey> keys{MPEG_FRAME_WRAP_ELEMENT};
    for (std::size_t i = 0; i < 8; ++i)
        keys.push_back(aes3Key(8, i));
    return keys;
}

// Uses the key's own stream operator, so an expected text has the same dotted form as the one in
// the finding.
std::string keyText(KLVKey const& key)
{
    std::ostringstream text;
    text << key;
    return text.str();
}

TEST(MXFEssenceValidator, EditUnitsAgainstEightAES3Tracks)
{
    struct Row {
        char const* name;
        // Edits the keys of the second of three edit units.
        std::function<void(std::vector<KLVKey>&)> edit;
        int tracks;
        int count;
        std::string key;
    };
    Row const rows[] = {
        {"well formed", [](std::vector<KLVKey>&) {}, 0, 0, ""},
        {"one sound element missing", [](std::vector<KLVKey>& keys) { keys.pop_back(); }, 1, 1, ""},
        {"second sound element renumbered 07",
         [](std::vector<KLVKey>& keys) { keys[2][15] = 0x07; }, 1, 0, "06.0E.2B.34.01.02.01.01.0D.01.03.01.16.08.03.07"},
        {"registry version byte differs", [](std::vector<KLVKey>& keys) { keys[1][7] = 0x05; }, 0, 0, ""},
        {"extra data element", [](std::vector<KLVKey>& keys) { keys.push_back(ANC_PACKET_FRAME_WRAP_ELEMENT); }, 1, 1,
         ""},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        EssenceHarness h;
        h.model(Model(eightAES3Tracks()));
        for (int unit = 0; unit < 3; ++unit) {
            std::vector<KLVKey> keys = wellFormedKeys();
            // The first unit stays well formed and both later ones are edited. An expected count
            // of 1 therefore also shows that the same mismatch is not reported again in the third
            // unit.
            if (unit >= 1)
                row.edit(keys);
            h.editUnit(keys);
        }
        EXPECT_EQ(h.count(TRACKS), row.tracks) << h.recorder.all();
        EXPECT_EQ(h.count(COUNT), row.count) << h.recorder.all();
        EXPECT_EQ(h.count(KEY + row.key), row.key.empty() ? 0 : 1) << h.recorder.all();
        // The total must equal the sum of the expected findings, so a finding with some other text
        // fails the row too.
        EXPECT_EQ(h.recorder.reports.size(), std::size_t(row.tracks + row.count + (row.key.empty() ? 0 : 1)));
    }
}

TEST(MXFEssenceValidator, SoundElementsNumberedFromOneAgainstMatchingTracks)
{
    // The tracks carry 16.08.03.01 to 08, as the elements do; the descriptors still call for 00 to 07.
    ModelSpec spec = eightAES3Tracks();
    spec.trackNumbers.push_back(0x15010500);
    for (std::uint32_t i = 1; i <= 8; ++i)
        spec.trackNumbers.push_back(0x16080300 | i);
    EssenceHarness h;
    h.model(Model(spec));
    std::vector<KLVKey> keys{MPEG_FRAME_WRAP_ELEMENT};
    for (std::size_t i = 1; i <= 8; ++i)
        keys.push_back(aes3Key(8, i));
    h.editUnit(keys);
    h.editUnit(keys);
    EXPECT_EQ(h.recorder.texts(1), std::vector<std::string>{KEY + keyText(aes3Key(8, 1))});
}

TEST(MXFEssenceValidator, ZeroKeysAreLearnedFromTheFirstEditUnit)
{
    // ProRes has no fixed picture key: the first edit unit's key becomes the expectation.
    ModelSpec spec = eightAES3Tracks();
    spec.picture.container = PRORES_FRAME_WRAP;
    KLVKey const prores = PRORES_FRAME_WRAP_ELEMENT;
    spec.trackNumbers.push_back(std::uint32_t(prores[12]) << 24 | std::uint32_t(prores[13]) << 16 |
                                std::uint32_t(prores[14]) << 8 | prores[15]);
    EssenceHarness h;
    h.model(Model(spec));
    std::vector<KLVKey> keys = wellFormedKeys();
    keys[0] = PRORES_FRAME_WRAP_ELEMENT;
    h.editUnit(keys);
    h.editUnit(keys);
    // The first unit sets the expected picture key and the second repeats it, so neither may draw
    // a finding.
    EXPECT_TRUE(h.recorder.reports.empty()) << h.recorder.all();
    // Same track number, another key.
    keys[0][11] = 0x02;
    // Byte 11 lies outside the four bytes that form the track number, so the track check still
    // passes and only the comparison with the learned key can notice the change.
    h.editUnit(keys);
    EXPECT_EQ(h.recorder.texts(1), std::vector<std::string>{KEY + keyText(keys[0])});
}

TEST(MXFEssenceValidator, D10ContainersCallForD10PictureAndSoundElements)
{
    // 50 Mbit/s 525/60.
    KLVKey container = D10_50MBPS_625_50_NO_EXTENSIONS;
    container[14] = 0x02;
    container[15] = 0x01;
    Sound sound;
    sound.container = container;
    // Picture and sound share one container label here, and the two track numbers are the last
    // four bytes of the D10 picture and sound keys.
    ModelSpec spec{{container}, {sound}, {30000, 1001}, {0x05010100, 0x06011000}};
    EssenceHarness h;
    h.model(Model(spec));
    h.editUnit({D10_PICTURE_ELEMENT, D10_SOUND_ELEMENT});
    h.editUnit({D10_PICTURE_ELEMENT, D10_SOUND_ELEMENT});
    EXPECT_TRUE(h.recorder.reports.empty()) << h.recorder.all();
    // An AES3 key takes the place of the D10 sound key. There are still two elements, so the count
    // check stays quiet, while the track and key checks report in that order.
    h.editUnit({D10_PICTURE_ELEMENT, aes3Key(1, 0)});
    EXPECT_EQ(h.recorder.texts(1), (std::vector<std::string>{TRACKS, KEY + keyText(aes3Key(1, 0))}));
}

TEST(MXFEssenceValidator, LaterHeaderMetadataIsComparedWithTheFirst)
{
    EssenceHarness h;
    h.model(Model(eightAES3Tracks()));
    h.editUnit(wellFormedKeys());
    ModelSpec fewer = eightAES3Tracks();
    fewer.sounds.pop_back();
    h.model(Model(fewer));
    // Seven sounds instead of eight change both the expected number of elements and the track
    // numbers. The findings come from the second model call alone, since no edit unit follows it.
    EXPECT_EQ(h.recorder.texts(1), (std::vector<std::string>{COUNT, TRACKS}));

    // A model without a Preface presents no track numbers.
    EssenceHarness other;
    other.model(Model(eightAES3Tracks()));
    // Neither this model nor the empty one after it has a Preface. Both lack the first model's
    // track numbers, yet the mismatch is reported once for the two calls.
    other.validator.model({std::make_shared<ContentStorage>()});
    other.validator.model({});
    EXPECT_EQ(other.recorder.texts(1), std::vector<std::string>{TRACKS});
}

TEST(MXFEssenceValidator, DuplicateTrackNumbersAreReportedAtEveryPassExceptDV)
{
    struct Row {
        std::uint32_t number;
        int perPass;
    };
    for (Row const row : {Row{0x15010500, 1}, Row{0x18010100, 0}}) {
        SCOPED_TRACE(row.number);
        // The picture track and the single sound track get the same number, which makes the
        // duplicate.
        ModelSpec spec{{}, {Sound{}}, {25, 1}, {row.number, row.number}};
        EssenceHarness h;
        Model const model(spec);
        h.model(model);
        h.model(model);
        // Duplicates are reported again each time a model arrives, unlike the mismatches that are
        // reported once: two passes give 2 findings for 0x15010500 and 0 for 0x18010100.
        EXPECT_EQ(h.count(DUPLICATE), 2 * row.perPass) << h.recorder.all();
    }
}

TEST(MXFEssenceValidator, WithoutAnErrorHandlerTheFirstMismatchStillCounts)
{
    EssenceHarness h;
    // The harness has already installed the recorder, so it has to be taken away before the first
    // mismatch.
    h.validator.setErrorHandler(nullptr);
    h.model(Model(eightAES3Tracks()));
    std::vector<KLVKey> keys = wellFormedKeys();
    keys.pop_back();
    h.editUnit(keys);
    h.validator.setErrorHandler(&h.recorder);
    h.editUnit(keys);
    keys[1][15] = 0x05;
    h.editUnit(keys);
    EXPECT_TRUE(h.recorder.reports.empty()) << h.recorder.all();
}

TEST(MXFEssenceValidator, UncompressedPictureSizes)
{
    struct Row {
        char const* name;
        std::uint8_t frameLayout;
        std::uint32_t height;
        std::uint32_t depth;
        std::uint32_t subsampling;
        std::optional<std::uint32_t> size;
    };
    // The 10-bit sizes are four thirds of the 8-bit ones, not five quarters: 875520 * 4 / 3 =
    // 1167360. Each row without a size differs from "625 8-bit" in a single field, so it shows
    // that this field alone rules out a fixed size.
    Row const rows[] = {
        {"625 8-bit", 1, 288, 8, 2, 875520},
        {"625 10-bit", 1, 288, 10, 2, 1167360},
        {"525 8-bit", 1, 243, 8, 2, 737280},
        {"525 10-bit", 1, 243, 10, 2, 983040},
        // No fixed size: the elements are not measured.
        {"progressive", 0, 288, 8, 2, std::nullopt},
        {"4:4:4", 1, 288, 8, 1, std::nullopt},
        {"540-line field", 1, 540, 8, 2, std::nullopt},
        {"12-bit", 1, 288, 12, 2, std::nullopt},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        ModelSpec spec{{UNCOMPRESSED_CONTAINER, row.frameLayout, row.height, row.depth, row.subsampling}, {}, {25, 1},
                       {0x15010200}};
        Model const model(spec);
        // Checks the size calculation directly first, so that a failure here can be told apart
        // from one in the validator's use of it.
        EXPECT_EQ(uncompressedPictureSize(*createNALOMasterMetadata(model.preface)), row.size);

        EssenceHarness h;
        h.model(model);
        // Without a fixed size, 1000 is an arbitrary length. The units of 1000, 1001 and 999 bytes
        // must then all pass.
        std::uint32_t const size = row.size.value_or(1000);
        h.editUnit({{UNCOMPRESSED_FRAME_WRAP_ELEMENT, size}});
        EXPECT_TRUE(h.recorder.reports.empty()) << h.recorder.all();
        // Only the first mismatch is reported.
        h.editUnit({{UNCOMPRESSED_FRAME_WRAP_ELEMENT, size + 1ULL}});
        h.editUnit({{UNCOMPRESSED_FRAME_WRAP_ELEMENT, size - 1ULL}});
        EXPECT_EQ(h.count(PICTURE_SIZE), row.size ? 1 : 0) << h.recorder.all();
    }
}

TEST(MXFEssenceValidator, AnEditUnitOfManyTinyElementsKeepsBoundedState)
{
    EssenceHarness h;
    h.model(Model(eightAES3Tracks()));
    h.validator.startEditUnit();
    KLVKey key = aes3Key(8, 0);
    // Three times the limit is sent within one edit unit, so the validator has to go on accepting
    // elements well after it has reached its maximum.
    for (std::uint32_t i = 0; i < 3 * MXFEssenceValidator::MAX_EDIT_UNIT_ELEMENTS; ++i) {
        key[13] = static_cast<unsigned char>(i >> 8);
        key[15] = static_cast<unsigned char>(i);
        unsigned char* buffer = nullptr;
        h.validator.wantsEssence(key, 0, buffer);
    }
    h.validator.endEditUnit();
    // However many elements are surplus, the unit ends with one track finding and one count
    // finding.
    EXPECT_EQ(h.recorder.texts(1), (std::vector<std::string>{TRACKS, COUNT}));
}

// Through the whole file check: the picture elements of an 8-bit 625-line interlaced file.
TEST(MXFEssenceValidatorFile, UncompressedPictureOneByteTooLongIsReportedOnce)
{
    struct Row {
        char const* name;
        std::uint8_t frameLayout;
        std::size_t size;
        int findings;
    };
    Row const rows[] = {
        {"one byte too long", 1, 875521, 1},
        {"right size", 1, 875520, 0},
        {"progressive", 0, 875521, 0},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        ModelSpec spec{{UNCOMPRESSED_CONTAINER, row.frameLayout, 288, 8, 2}, {}, {25, 1}, {0x15010200}};
        // All three packages carry a picture of the same length, so a single finding for the long
        // one shows that the report is not repeated for each edit unit.
        std::vector<klvmxf_testing::MXFFixtureContentPackage> packages(3);
        for (auto& package : packages)
            package.elements.push_back({UNCOMPRESSED_FRAME_WRAP_ELEMENT, std::vector<unsigned char>(row.size, 0x80)});
        essence_testing::FileRun const run = essence_testing::validateFile(Model(spec).file(packages));
        EXPECT_TRUE(run.completed) << run.failure << "\n" << run.recorder->all();
        EXPECT_EQ(run.recorder->count(PICTURE_SIZE), row.findings) << run.recorder->all();
        // The key and the number of elements are right in these files, so the length is the only
        // thing that may be reported.
        for (char const* text : {TRACKS, COUNT})
            EXPECT_EQ(run.recorder->count(text), 0) << run.recorder->all();
    }
}

} // namespace
} // namespace essence_validator_test
