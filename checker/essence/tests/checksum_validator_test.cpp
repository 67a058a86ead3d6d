// Tests of the checksum validator: the checksum file's syntax, the 128-bit sums and hostile checksum files.
#include "essence/ChecksumValidator.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>
#include <klvmxf/labels/TamoKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>

#include "ReferenceChecksum.h"
#include "TestHandlers.h"

namespace {

using essence_test::RecordingChainEnd;
using essence_test::RecordingErrorHandler;
using essence_test::Bytes;

// The thirteenth byte names the generic container item type: 0x15 picture, 0x16 sound, 0x17 data.
// wantsEssence and wantsEssencePieces have only the key to tell the kind by, so this byte has to
// agree with the kind a test means.
constexpr KLVKey PICTURE_KEY{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01};
constexpr KLVKey SOUND_KEY{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x16, 0x01, 0x03, 0x01};
constexpr KLVKey DATA_KEY{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x17, 0x01, 0x01, 0x01};

const std::string ZEROS_24(24, '0');
// Sum of TWO_ABC: the bytes 61 62 63 as a little-endian word give 0x00636261, the second edit
// unit's word is rotated by one byte to 0x63626100, and together they make 0x63c5c361. Nothing
// reaches the upper 96 bits, hence the 24 zeros.
const std::string GOOD_VIDEO = "video " + ZEROS_24 + "63c5c361";
const std::string CHECKSUM_OK = "Checksum OK";
const std::string VIDEO_INCORRECT = "video checksum is incorrect";
const std::string AUDIO_INCORRECT = "audio checksum is incorrect";
const std::string DATA_INCORRECT = "data checksum is incorrect";
const std::string PARSE_ERROR = "error parsing checksum file";
const std::string NOT_COMPARED = "Checksum not compared: an essence element arrived without its data";

// Elements of one edit unit: (kind 'v', 'a', 'd' or 'c' for compound, payload).
using EditUnit = std::vector<std::pair<char, Bytes>>;

// Runs a stream of edit units through a validator reading `sumPath`; returns the findings.
std::vector<essence_test::Finding> run(const std::string& sumPath, const std::vector<EditUnit>& units)
{
    // Both recorders are declared before the validator, which is handed them by reference and
    // pointer, so they are destroyed after it. One recorder serves as all three of the next
    // handlers.
    RecordingChainEnd end;
    RecordingErrorHandler errors;
    ChecksumValidator validator(sumPath, end, end, end);
    validator.setErrorHandler(&errors);
    validator.startStream();
    for (const EditUnit& unit : units) {
        validator.startEditUnit();
        for (const auto& [kind, payload] : unit) {
            // The handler method called decides where a payload counts. Any other kind goes to
            // compoundElement under the picture key, so a validator that summed by key would add
            // compound bytes to the video sum.
            if (kind == 'v')
                validator.pictureElement(PICTURE_KEY, payload.data(), payload.size());
            else if (kind == 'a')
                validator.soundElement(SOUND_KEY, payload.data(), payload.size());
            else if (kind == 'd')
                validator.dataElement(DATA_KEY, payload.data(), payload.size());
            else
                validator.compoundElement(PICTURE_KEY, payload.data(), payload.size());
        }
        validator.endEditUnit();
    }
    // The sums cover the whole stream, so the findings are taken only after endStream.
    validator.endStream(false);
    return errors.findings;
}

// The worked example: two edit units, each one video element "abc".
const std::vector<EditUnit> TWO_ABC = {{{'v', Bytes{'a', 'b', 'c'}}}, {{'v', Bytes{'a', 'b', 'c'}}}};

// GoogleTest builds a new fixture object for each test, so the file counter starts again at zero
// and no test sees the files of another.
class ChecksumValidatorTest : public ::testing::Test {
protected:
    std::string write(const std::string& contents)
    {
        // The counter gives C1.sum, C2.sum and so on, so a test that writes one file per row never
        // reads back the contents of an earlier row.
        const std::string path = (folder_.path() / ("C" + std::to_string(++files_) + ".sum")).string();
        // Binary mode keeps the "\r\n" and noise bytes as given. The stream is a temporary: it is
        // closed at the end of this statement, so the contents are complete before the path is
        // returned.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    // Drops level and code, so a test that cares about those has to look at the findings
    // themselves, as ChecksumFileSyntax does.
    static std::vector<std::string> texts(const std::vector<essence_test::Finding>& findings)
    {
        std::vector<std::string> result;
        for (const auto& finding : findings)
            result.push_back(finding.text);
        return result;
    }

    klvmxf_testing::TemporaryFolder folder_;
    int files_ = 0;
};

TEST_F(ChecksumValidatorTest, ChecksumFileSyntax)
{
    // The same sixteen fields as in GOOD_VIDEO, one byte each, with a blank between them: 12 zero
    // bytes and then 63 c5 c3 61.
    const std::string pairs = "00 00 00 00 00 00 00 00 00 00 00 00 63 c5 c3 61";
    struct Row {
        const char* name;
        std::string contents;
        // Compared as a whole list, so the order matters too: video, audio, data.
        std::vector<std::string> expected;
    };
    // Each row is checked against TWO_ABC, whose video sum is 63c5c361 and whose audio and data
    // sums are zero. A kind without a line in the file is expected to be zero, so an empty file
    // fails on video only, and an audio line ending in 1 fails although there is no sound. A
    // keyword needs sixteen two-digit fields on its own line: thirty digits are fifteen fields,
    // and a "00" on the next line does not complete them. A single bad line yields the parse error
    // alone, even after a good video line.
    const Row rows[] = {
        {"worked example", GOOD_VIDEO, {CHECKSUM_OK}},
        {"one digit changed", "video " + ZEROS_24 + "63c5c362", {VIDEO_INCORRECT}},
        {"capitals, line feed", "VIDEO " + ZEROS_24 + "63C5C361\n", {CHECKSUM_OK}},
        {"mixed case", "ViDeO " + ZEROS_24 + "63c5c361", {CHECKSUM_OK}},
        {"pairs separated by blanks", "video " + pairs, {CHECKSUM_OK}},
        {"tab and leading blanks", "  video\t" + ZEROS_24 + "63c5c361", {CHECKSUM_OK}},
        {"carriage returns", "audio " + std::string(32, '0') + "\r\n" + GOOD_VIDEO + "\r\ndata " + std::string(32, '0') + "\r\n", {CHECKSUM_OK}},
        {"text after the sixteenth field", GOOD_VIDEO + "ff trailing words", {CHECKSUM_OK}},
        {"other lines skipped", "# comment\n\n   \nvideos 00\nvide 00\nvideo: 00\n" + GOOD_VIDEO, {CHECKSUM_OK}},
        {"a later line overwrites", "video " + std::string(32, 'f') + "\n" + GOOD_VIDEO, {CHECKSUM_OK}},
        {"keyword with colon is no keyword", "video: " + ZEROS_24 + "63c5c361", {VIDEO_INCORRECT}},
        {"empty file expects zero", "", {VIDEO_INCORRECT}},
        {"audio expects zero", GOOD_VIDEO + "\naudio " + std::string(31, '0') + "1", {AUDIO_INCORRECT}},
        {"data expects zero", GOOD_VIDEO + "\ndata " + std::string(31, '0') + "1", {DATA_INCORRECT}},
        {"all three differ", "video " + std::string(32, '1') + "\naudio " + std::string(32, '1') + "\ndata " +
             std::string(32, '1'), {VIDEO_INCORRECT, AUDIO_INCORRECT, DATA_INCORRECT}},
        {"malformed field", "video " + ZEROS_24 + "63c5c36g", {PARSE_ERROR}},
        {"keyword alone", "video\n", {PARSE_ERROR}},
        {"keyword alone at end", "video", {PARSE_ERROR}},
        {"one-digit field", "video 0 " + std::string(31, '0'), {PARSE_ERROR}},
        {"fifteen fields", "video " + std::string(30, '0'), {PARSE_ERROR}},
        {"line ends early", "video " + std::string(30, '0') + "\n00", {PARSE_ERROR}},
        {"signed field", "video +1" + std::string(30, '0'), {PARSE_ERROR}},
        {"negative field", "video -1" + std::string(30, '0'), {PARSE_ERROR}},
        {"second line bad, no comparison", GOOD_VIDEO + "\naudio 0x" + std::string(30, '0'), {PARSE_ERROR}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto findings = run(write(row.contents), TWO_ABC);
        EXPECT_EQ(texts(findings), row.expected);
        for (const auto& finding : findings) {
            // The good result is reported as a finding too, at level 0, so silence means that
            // there was no checksum file. Its code is not checked.
            if (finding.text == CHECKSUM_OK) {
                EXPECT_EQ(finding.level, 0);
                continue;
            }
            EXPECT_EQ(finding.level, 2);
            // A file that cannot be parsed and a sum that differs carry different codes, so a
            // caller can tell a bad checksum file from bad essence.
            EXPECT_EQ(finding.code, finding.text == PARSE_ERROR ? E_MXFVALIDATOR_CHECKSUM_INVALID
                                                                : E_MXFVALIDATOR_CHECKSUM_INCORRECT);
        }
    }
}

// An element too long to hold arrives without data: nothing is compared, neither "Checksum OK" nor
// a wrong sum (the reader reports the element); the check says that it could not compare.
TEST_F(ChecksumValidatorTest, AnElementWithoutDataLeavesTheSumsUncompared)
{
    RecordingChainEnd end;
    RecordingErrorHandler errors;
    // The file expects a zero video sum, which is also what the sum stays at when the element is
    // ignored. A validator that merely skipped the null payload would therefore report "Checksum
    // OK" here.
    ChecksumValidator validator(write(std::string("video ") + std::string(32, '0')), end, end, end);
    validator.setErrorHandler(&errors);
    validator.startStream();
    validator.startEditUnit();
    // Null data with a length of 1 MiB and no pieces before it: the length alone must not lead the
    // validator to read from the pointer.
    validator.pictureElement(PICTURE_KEY, nullptr, 1 << 20);
    validator.endEditUnit();
    validator.endStream(false);
    EXPECT_EQ(texts(errors.findings), std::vector<std::string>{NOT_COMPARED});
    // The next stream (no essence, zero sums) compares again.
    errors.findings.clear();
    // The same validator is used again, so startStream has to clear the mark left by the missing
    // payload. Otherwise the second stream would report that it was not compared as well.
    validator.startStream();
    validator.endStream(false);
    EXPECT_EQ(texts(errors.findings), std::vector<std::string>{CHECKSUM_OK});
}

// An absent file turns the check off, whether the path is empty, the file is missing or its folder
// is. A file that exists but is empty is different: it expects zero for all three sums and yields
// a finding.
TEST_F(ChecksumValidatorTest, NoChecksumFileSaysNothing)
{
    EXPECT_TRUE(run("", TWO_ABC).empty());
    EXPECT_TRUE(run((folder_.path() / "absent.sum").string(), TWO_ABC).empty());
    EXPECT_TRUE(run((folder_.path() / "absent" / "C.sum").string(), TWO_ABC).empty());
    // A stream without essence matches an empty file.
    EXPECT_EQ(texts(run(write(""), {})), std::vector<std::string>{CHECKSUM_OK});
}

// The payloads of one kind ('v', 'a' or 'd'), per edit unit.
std::vector<std::vector<Bytes>> payloads(const std::vector<EditUnit>& units, char kind)
{
    std::vector<std::vector<Bytes>> result;
    for (const EditUnit& unit : units) {
        // The entry is added before the elements are looked at, so an edit unit without this kind
        // still holds its place. The rotation depends on the edit unit's position, and dropping an
        // empty one would shift those after it.
        result.emplace_back();
        for (const auto& [elementKind, payload] : unit)
            if (elementKind == kind)
                result.back().push_back(payload);
    }
    return result;
}

std::string expectedLine(const char* keyword, const std::vector<EditUnit>& units, char kind)
{
    // The digits come from referenceChecksum, not from the validator, so the two calculations are
    // compared with each other through the file.
    return std::string(keyword) + " " + essence_test::hexDigits(essence_test::referenceChecksum(payloads(units, kind)));
}

TEST_F(ChecksumValidatorTest, SumsMatchTheReferenceArithmetic)
{
    // A fixed seed makes every run use the same payloads, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<EditUnit> units;
    // Seventeen edit units wrap the rotation; 0xff-filled words carry across both halves; element
    // lengths include 0, 1, 15, 16 and 17 bytes; compound elements count nowhere.
    for (int n = 0; n < 17; ++n) {
        EditUnit unit;
        // Even edit units have four full 16-byte words, odd ones have one word and a single byte
        // over. All bits are set, so adding them carries out of the low 64 bits.
        unit.push_back({'v', Bytes(static_cast<std::size_t>(n % 2 ? 17 : 64), 0xff)});
        // The length equals the edit unit's number, so the sound runs from an empty element up to
        // exactly one full word at n = 16.
        Bytes sound(static_cast<std::size_t>(n), 0);
        for (auto& byte : sound)
            byte = static_cast<unsigned char>(random());
        unit.push_back({'a', sound});
        // Edit unit 3 has one byte less than a word, so a short last word turns up under a
        // rotation other than zero.
        unit.push_back({'d', Bytes(static_cast<std::size_t>(n == 3 ? 15 : 16), static_cast<unsigned char>(n))});
        // The reference leaves this kind out, because payloads is asked only for 'v', 'a' and 'd'.
        // If the validator added it to a sum, the comparison below would fail.
        unit.push_back({'c', Bytes(40, 0x11)});
        units.push_back(unit);
    }
    const std::string contents = expectedLine("video", units, 'v') + "\n" + expectedLine("audio", units, 'a') + "\n" +
                                 expectedLine("data", units, 'd');
    EXPECT_EQ(texts(run(write(contents), units)), std::vector<std::string>{CHECKSUM_OK});

    // Elements outside an edit unit count towards nothing.
    RecordingChainEnd end;
    RecordingErrorHandler errors;
    ChecksumValidator validator(write(GOOD_VIDEO), end, end, end);
    validator.setErrorHandler(&errors);
    validator.startStream();
    const Bytes abc{'a', 'b', 'c'};
    // This element comes before the first startEditUnit. Counted unrotated, it would raise the sum
    // from 63c5c361 to 642925c2. It must not move the rotation on either, or the two that follow
    // would be rotated wrongly.
    validator.pictureElement(PICTURE_KEY, abc.data(), abc.size());
    for (int n = 0; n < 2; ++n) {
        validator.startEditUnit();
        validator.pictureElement(PICTURE_KEY, abc.data(), abc.size());
        validator.endEditUnit();
    }
    // The other streams end with false; the sums are compared with true as well.
    validator.endStream(true);
    EXPECT_EQ(texts(errors.findings), std::vector<std::string>{CHECKSUM_OK});
}

// An element too long to deliver whole comes in pieces of any size, then without data: it sums as
// if it had come whole. Pieces with a gap leave the sums uncompared, which the check says.
TEST_F(ChecksumValidatorTest, AnElementInPiecesSumsAsAWholeOne)
{
    using Want = NALOEssencePieceHandler::Want;
    using PieceKind = NALOEssencePieceHandler::Kind;
    std::mt19937 random(3);
    // 1000 bytes are 62 words and 8 bytes, and the 33 bytes of sound are two words and one byte,
    // so both kinds end in a part of a word.
    Bytes video(1000);
    for (auto& byte : video)
        byte = static_cast<unsigned char>(random());
    const Bytes sound(33, 0xff);
    // Two edit units: the second one's video rotated by a byte.
    const std::vector<EditUnit> units = {{{'v', video}, {'a', sound}}, {{'v', video}}};
    const std::string contents = expectedLine("video", units, 'v') + "\n" + expectedLine("audio", units, 'a');

    struct Row {
        const char* name;
        // Offsets at which one piece ends and the next begins; the end of the payload is added by
        // inPieces. {5, 21} gives the video the pieces 0-5, 5-21 and 21-1000.
        std::vector<std::size_t> cuts;
        // Leaves out the second piece of each element.
        bool gap;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"word-sized pieces", {16, 512}, false, {CHECKSUM_OK}},
        {"pieces across words", {5, 21, 22, 999}, false, {CHECKSUM_OK}},
        {"one piece", {}, false, {CHECKSUM_OK}},
        {"a piece missing", {5, 21}, true, {NOT_COMPARED}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingChainEnd end;
        RecordingErrorHandler errors;
        ChecksumValidator validator(write(contents), end, end, end);
        validator.setErrorHandler(&errors);
        validator.startStream();
        const auto inPieces = [&](PieceKind kind, const KLVKey& key, const Bytes& payload) {
            std::vector<std::size_t> cuts = row.cuts;
            cuts.push_back(payload.size());
            std::size_t from = 0;
            for (std::size_t i = 0; i < cuts.size(); ++i) {
                // The cuts are chosen for the video and can lie beyond the 33 bytes of sound. With
                // {16, 512} the sound comes as 0-16, 16-33 and then an empty piece at 33, which
                // must change nothing.
                const std::size_t to = std::min(cuts[i], payload.size());
                if (!(row.gap && i == 1))
                    validator.essencePiece(kind, key, from, payload.data() + from, to - from);
                // Moves on even when the piece was left out, so the next one starts at 21 while
                // the validator has seen only 5 bytes. That jump in the offset is what gives the
                // gap away.
                from = to;
            }
        };
        for (const EditUnit& unit : units) {
            validator.startEditUnit();
            for (const auto& [kind, payload] : unit) {
                unsigned char* buffer = nullptr;
                if (kind == 'v') {
                    EXPECT_EQ(validator.wantsEssencePieces(PICTURE_KEY, payload.size(), buffer), Want::PIECES);
                    inPieces(PieceKind::PICTURE, PICTURE_KEY, payload);
                    // The element call with null data closes the pieces. It looks the same as an
                    // element that never arrived, so the validator has to remember that the pieces
                    // covered the full length.
                    validator.pictureElement(PICTURE_KEY, nullptr, payload.size());
                } else {
                    inPieces(PieceKind::SOUND, SOUND_KEY, payload);
                    validator.soundElement(SOUND_KEY, nullptr, payload.size());
                }
            }
            validator.endEditUnit();
        }
        validator.endStream(false);
        EXPECT_EQ(texts(errors.findings), row.expected);
    }

    // What it asks for: its own elements in pieces, nothing without a checksum file, and what the
    // next handler needs whole.
    RecordingChainEnd end;
    ChecksumValidator disabled("", end, end, end);
    disabled.startStream();
    // startStream is called before asking in both cases, as the answers are wanted for a running
    // stream.
    ChecksumValidator enabled(write(GOOD_VIDEO), end, end, end);
    enabled.startStream();
    const KLVKey compound{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x18, 0x01, 0x01, 0x01};
    unsigned char* buffer = nullptr;
    EXPECT_EQ(disabled.wantsEssencePieces(PICTURE_KEY, 1 << 30, buffer), Want::NONE);
    EXPECT_EQ(enabled.wantsEssencePieces(compound, 1 << 30, buffer), Want::NONE);
    EXPECT_EQ(enabled.wantsEssencePieces(DATA_KEY, 1 << 30, buffer), Want::PIECES);
    // Once the next handler wants the element, the answer changes from PIECES to WHOLE: the sum
    // can be made from either, so the stronger need decides.
    end.wants = true;
    EXPECT_EQ(enabled.wantsEssencePieces(DATA_KEY, 1 << 30, buffer), Want::WHOLE);
    // The validator offers no memory of its own for the payload, so the pointer stays as the
    // caller set it.
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(ChecksumValidatorTest, AsksForEssenceOnlyWhenChecking)
{
    const KLVKey compound{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x18, 0x01, 0x01, 0x01};
    // Content-package picture items have 0x05 where generic container ones have 0x15; both must
    // count as picture.
    const KLVKey cpPicture{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x05, 0x01, 0x01, 0x01};
    const KLVKey system{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x14, 0x02, 0x01, 0x00};
    struct Row {
        const char* name;
        KLVKey key;
        // The answer expected with a checksum file. Without one it is false for every row, as long
        // as the next handler wants nothing.
        bool wanted;
    };
    const Row rows[] = {
        {"picture", PICTURE_KEY, true},     {"sound", SOUND_KEY, true},
        {"data", DATA_KEY, true},           {"content-package picture", cpPicture, true},
        {"RAW", TAMO_RAW_PICTURE_ELEMENT, true}, {"Vorn", TAMO_VORN_PICTURE_ELEMENT, true},
        {"compound", compound, false},      {"system item", system, false},
    };
    RecordingChainEnd end;
    ChecksumValidator disabled("", end, end, end);
    disabled.startStream();
    ChecksumValidator enabled(write(GOOD_VIDEO), end, end, end);
    enabled.startStream();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        unsigned char* buffer = nullptr;
        EXPECT_FALSE(disabled.wantsEssence(row.key, 10, buffer));
        EXPECT_EQ(enabled.wantsEssence(row.key, 10, buffer), row.wanted);
        EXPECT_EQ(buffer, nullptr);
    }
    // The next handler's wish wins.
    end.wants = true;
    unsigned char* buffer = nullptr;
    // Even a validator without a checksum file, asked about a kind it does not sum, has to hand on
    // the next handler's yes, or that handler would lose its payload.
    EXPECT_TRUE(disabled.wantsEssence(compound, 10, buffer));
}

TEST_F(ChecksumValidatorTest, PassesEveryEventOnFirst)
{
    RecordingChainEnd end;
    // An empty path turns the check off, yet the events must still go through. The recorder is all
    // three next handlers at once, so an event passed to more than one of them would show up twice
    // in the list.
    ChecksumValidator validator("", end, end, end);
    validator.runIn(0);
    validator.startStream();
    validator.startPartition(PICTURE_KEY, MXFPartitionValue{}, 0);
    validator.startEssence(0);
    validator.startEditUnit();
    validator.changeBERLengthForm(0x83);
    validator.compoundElement(PICTURE_KEY, nullptr, 0);
    validator.endEditUnit();
    validator.endEssence();
    validator.endPartition(PICTURE_KEY);
    validator.endStream(false);
    EXPECT_EQ(end.events, (std::vector<std::string>{"runIn", "startStream", "startPartition", "startEssence",
                                                    "startEditUnit", "changeBERLengthForm", "compoundElement",
                                                    "endEditUnit", "endEssence", "endPartition", "endStream"}));
}

TEST_F(ChecksumValidatorTest, HostileChecksumFilesEndInAFinding)
{
    // A long line of one token, then a good line: the token is skipped, the line read.
    EXPECT_EQ(texts(run(write(std::string(3 << 20, 'x') + "\n" + GOOD_VIDEO), TWO_ABC)),
              std::vector<std::string>{CHECKSUM_OK});
    // A good line followed by megabytes of text after its sixteenth field.
    EXPECT_EQ(texts(run(write(GOOD_VIDEO + std::string(3 << 20, '7')), TWO_ABC)),
              std::vector<std::string>{CHECKSUM_OK});
    // Up to the maximum size the file is read; one byte more, or a sparse file of 64 GiB, is no
    // checksum file and is not read.
    const std::size_t maximum = 4 << 20;
    // GOOD_VIDEO has 38 characters, so 4,194,266 sevens fill the file to exactly 4 MiB. They
    // follow the sixteenth field and are ignored.
    EXPECT_EQ(texts(run(write(GOOD_VIDEO + std::string(maximum - GOOD_VIDEO.size(), '7')), TWO_ABC)),
              std::vector<std::string>{CHECKSUM_OK});
    // The first line is as good as before, so the parse error can only come from the one byte too
    // many.
    EXPECT_EQ(texts(run(write(GOOD_VIDEO + std::string(maximum + 1 - GOOD_VIDEO.size(), '7')), TWO_ABC)),
              std::vector<std::string>{PARSE_ERROR});
    const std::string sparse = write(GOOD_VIDEO);
    // Growing the file this way leaves a hole instead of writing 64 GiB, on file systems that
    // support it. Reading it whole would exhaust memory or time, so the size has to be checked
    // first.
    std::filesystem::resize_file(sparse, 64ULL << 30);
    EXPECT_EQ(texts(run(sparse, TWO_ABC)), std::vector<std::string>{PARSE_ERROR});
    std::filesystem::remove(sparse);
    // Binary noise: whatever it parses to, one finding and no crash.
    std::mt19937 random(11);
    for (int sample = 0; sample < 20; ++sample) {
        std::string noise(4096, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        // Odd samples begin with a keyword, which takes the noise into the parsing of fields. Even
        // ones will normally hold no keyword line, so zero is expected and the video sum is wrong.
        if (sample % 2)
            noise = "video " + noise;
        EXPECT_EQ(run(write(noise), TWO_ABC).size(), 1u);
    }
    // Not a regular file: a folder or a FIFO (which must not wait for a writer) is no checksum file,
    // not one of zero checksums.
    const std::string folder = (folder_.path() / "folder.sum").string();
    std::filesystem::create_directory(folder);
    EXPECT_EQ(texts(run(folder, TWO_ABC)), std::vector<std::string>{PARSE_ERROR});
    const std::string fifo = (folder_.path() / "fifo.sum").string();
    // An assertion that stops the test, because without the FIFO the path would be absent, and an
    // absent file yields no finding at all.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(texts(run(fifo, TWO_ABC)), std::vector<std::string>{PARSE_ERROR});
}

} // namespace
