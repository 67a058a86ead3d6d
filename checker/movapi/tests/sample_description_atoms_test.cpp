// Video, sound and timecode sample descriptions with their extension atoms.
#include <gtest/gtest.h>

#include <movapi/SoundSampleDescriptionAtoms.h>
#include <movapi/VideoSampleDescriptionAtoms.h>

#include "AtomBytes.h"

using namespace movapi;
using namespace movapi_testing;

namespace {

// The 70 bytes of video fields after the descriptionStart() start.
std::string videoFields(int nameLength = 6, int colorTable = 0xFFFF)
{
    // The name is cut to 31 characters so that it fits the 32-byte field together with its length
    // byte. With 32 characters the string would reach 33 bytes, and the unsigned subtraction below
    // would wrap to a huge padding count. A nameLength of 32 therefore gives a length byte of 32
    // in front of only 31 characters, so just the length is wrong and the fields behind it keep
    // their places.
    const std::string name = std::string("Apple ProRes 422 with a long name").substr(0, std::min(nameLength, 31));
    std::string compressor = u8(nameLength) + name;
    compressor += zeros(32 - compressor.size());
    // The fields before the compressor name take 34 bytes, the name 32, and depth and colour table
    // 2 each, which makes 70. The two resolutions are 16.16 fixed-point numbers, hence 72 shifted
    // left by 16.
    return u16(0) + u16(0) + "appl" + u32(0) + u32(0x200) + u16(1920) + u16(1080) + u32(72u << 16) + u32(72u << 16) +
           u32(0) + u16(1) + compressor.substr(0, 32) + u16(24) + u16(colorTable);
}

std::string video(const std::string& extensions, const std::string& type = "apcn")
{
    return atom(type, descriptionStart() + videoFields() + extensions);
}

// The 36 bytes of sound fields after the descriptionStart() start.
std::string soundFields(int version = 1)
{
    // The last four 32-bit values are what version 1 adds to the 20 bytes before them. They fit
    // the fields ahead: 24 bits are 3 bytes per sample, and 2 channels make 6 bytes per frame.
    return u16(version) + u16(0) + u32(0) + u16(2) + u16(24) + u16(0xFFFE) + u16(0) + u32(48000u << 16) + u32(1) +
           u32(3) + u32(6) + u32(3);
}

std::string sound(const std::string& extensions)
{
    return atom("in24", descriptionStart() + soundFields() + extensions);
}

std::string timecode(const std::string& rest)
{
    // The fixed part is 8 + 18 = 26 bytes, so rest starts exactly where the reader looks for a
    // source reference atom.
    return atom("tmcd", descriptionStart() + u32(0) + u32(1) + u32(30000) + u32(1001) + u8(30) + u8(0) + rest);
}

} // namespace

// Reads one description without extensions and one with a chain of them, then checks the fixed
// fields, the order of the extensions and the class chosen for each type.
TEST(VideoSampleDescription, FieldsAndExtensions)
{
    SampleDescriptionAtomFactory stsd;
    const auto plain = readOne<VideoSampleDescriptionAtom>(stsd, video(""));
    // Four-character codes are compared as big-endian numbers: "appl" is 0x61, 0x70, 0x70, 0x6c.
    EXPECT_EQ(plain->getVendor(), 0x6170706cu);
    EXPECT_EQ(plain->getSpatialQuality(), 0x200u);
    EXPECT_EQ(plain->getWidth(), 1920u);
    EXPECT_EQ(plain->getHeight(), 1080u);
    EXPECT_EQ(plain->getHorizontalResolution(), 72u << 16);
    EXPECT_EQ(plain->getFrameCount(), 1u);
    EXPECT_EQ(plain->getCompressorName(), "Apple ");
    EXPECT_EQ(plain->getDepth(), 24u);
    EXPECT_TRUE(plain->getExtensionAtoms().empty());

    // Six extensions are followed by four zero bytes, which close the list without becoming an
    // extension, so the size expected below is 6 and not 7.
    const auto full = readOne<VideoSampleDescriptionAtom>(
        stsd, video(atom("fiel", u8(2) + u8(9)) + atom("pasp", u32(4) + u32(3)) +
                    atom("colr", "nclc" + u16(1) + u16(1) + u16(1)) + atom("clap", u32(1920) + u32(1) + u32(1080) + u32(1) + u32(0) + u32(1) + u32(0xFFFFFFFF) + u32(2)) +
                    atom("fiel", u8(1) + u8(0)) + atom("gama", u32(0x23333)) + zeros(4)));
    const auto extensions = full->getExtensionAtoms();
    ASSERT_EQ(extensions.size(), 6u);
    // The list holds base-class pointers, so the cast shows which class was created for the type.
    // ASSERT_NE has to stop the test on null because the next lines dereference the result.
    const auto fiel = std::dynamic_pointer_cast<FieldVideoSampleDescriptionExtensionAtom>(extensions[0]);
    ASSERT_NE(fiel, nullptr);
    EXPECT_EQ(fiel->getFieldCount(), 2u);
    EXPECT_EQ(fiel->getFieldOrdering(), 9u);
    const auto pasp = std::dynamic_pointer_cast<PixelAspectRatioVideoSampleDescriptionExtensionAtom>(extensions[1]);
    ASSERT_NE(pasp, nullptr);
    EXPECT_EQ(pasp->getHorizontalSpacing(), 4u);
    EXPECT_EQ(pasp->getVerticalSpacing(), 3u);
    const auto colr = std::dynamic_pointer_cast<ColorParametersVideoSampleDescriptionExtensionAtom>(extensions[2]);
    ASSERT_NE(colr, nullptr);
    EXPECT_EQ(colr->getParameterType(), 0x6e636c63u);
    EXPECT_EQ(colr->getMatrixIndex(), 1u);
    const auto clap = std::dynamic_pointer_cast<CleanApertureVideoSampleDescriptionExtensionAtom>(extensions[3]);
    ASSERT_NE(clap, nullptr);
    EXPECT_EQ(clap->getWidthNumerator(), 1920u);
    // The stored offset is -1/2. The getter returns the numerator as raw unsigned bits, so -1
    // appears as 0xFFFFFFFF.
    EXPECT_EQ(clap->getVerticalOffsetNumerator(), 0xFFFFFFFFu);
    EXPECT_EQ(clap->getVerticalOffsetDenominator(), 2u);
    // A second 'fiel' is kept after the first; other types are unknown atoms.
    EXPECT_NE(std::dynamic_pointer_cast<FieldVideoSampleDescriptionExtensionAtom>(extensions[4]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<QTUnknownAtom>(extensions[5]), nullptr);

    // 'colr' of another type holds only its type; the rest is the reader's extra data.
    const auto prof = readOne<VideoSampleDescriptionAtom>(stsd, video(atom("colr", "prof" + zeros(20))));
    const auto profColr =
        std::dynamic_pointer_cast<ColorParametersVideoSampleDescriptionExtensionAtom>(prof->getExtensionAtoms().at(0));
    ASSERT_NE(profColr, nullptr);
    EXPECT_EQ(profColr->getPrimariesIndex(), 0u);
}

// Covers both ends of the name length, 0 and 31, and the first value beyond it. A length of 31
// fills the field completely and leaves no padding. Colour table 0 is refused, while the default
// 0xFFFF used by the other tests is accepted.
TEST(VideoSampleDescription, CompressorNameAndColourTable)
{
    SampleDescriptionAtomFactory stsd;
    EXPECT_EQ(readOne<VideoSampleDescriptionAtom>(stsd, atom("ap4h", descriptionStart() + videoFields(0)))->getCompressorName(), "");
    EXPECT_EQ(readOne<VideoSampleDescriptionAtom>(stsd, atom("ap4x", descriptionStart() + videoFields(31)))->getCompressorName(),
              std::string("Apple ProRes 422 with a long na"));
    expectOutcomes(stsd, {
        {"name length 32", atom("apch", descriptionStart() + videoFields(32)), "valid compressor name length"},
        {"colour table 0", atom("apcs", descriptionStart() + videoFields(6, 0)), "supported color table ID"},
    });
}

// Each case pairs the bytes with the text of the expected failure, and an empty text means that
// the read succeeds. The payload needs 8 + 70 = 78 bytes, so cutting the video fields to 69 leaves
// 77, one too few. The declared size 8 + 78 + 8 has room for the header of the 'pasp' atom but not
// for its 8 payload bytes. The short extension cases are each one byte under their minimum: 2 for
// 'fiel', 8 for 'pasp', 10 for an "nclc" 'colr' and 32 for 'clap'. A 'fiel' that is one byte too
// long still passes.
TEST(VideoSampleDescription, BytesAfterTheExtensions)
{
    SampleDescriptionAtomFactory stsd;
    const std::string fiel = atom("fiel", u8(1) + u8(0));
    std::vector<AtomCase> cases = {
        {"exactly 78 bytes", video(""), ""},
        {"four bytes over", video(fiel + zeros(4)), ""},
        {"77 bytes", atom("apco", descriptionStart() + videoFields().substr(0, 69)), "valid apco atom size"},
        {"size field 0", atomSized(0, "apcn", descriptionStart() + videoFields()), "valid sample description atom size"},
        {"extension past the end",
         atomSized(8 + 78 + 8, "apcn", descriptionStart() + videoFields()) + atom("pasp", zeros(8)) + zeros(8),
         "valid apcn atom size"},
        {"fiel of 3 bytes", video(atom("fiel", u8(1) + u8(0) + u8(7))), ""},
        {"fiel of 1 byte", video(atom("fiel", u8(1)) + zeros(7)), "valid fiel atom size"},
        {"pasp of 7 bytes", video(atom("pasp", zeros(7))), "valid pasp atom size"},
        {"colr of 9 bytes", video(atom("colr", "nclc" + zeros(5))), "valid colr atom size"},
        {"clap of 31 bytes", video(atom("clap", zeros(31))), "valid clap atom size"},
    };
    // A remainder too short for an atom header is accepted only when it is empty or exactly four
    // bytes, so 4 is left out here. The failure names the description's own type, not that of the
    // last extension.
    for (int over : {1, 2, 3, 5, 6, 7})
        cases.push_back({"bytes over", video(fiel + zeros(over)), "valid apcn atom size"});
    expectOutcomes(stsd, cases);
}

// Besides the fixed fields this follows two nested structures: 'wave', whose payload is itself a
// list of atoms, and 'chan', whose payload is a counted table.
TEST(SoundSampleDescription, FieldsAndExtensions)
{
    SampleDescriptionAtomFactory stsd;
    const auto plain = readOne<SoundSampleDescriptionAtom>(stsd, sound(""));
    EXPECT_EQ(plain->getVersion(), 1u);
    EXPECT_EQ(plain->getNumberOfChannels(), 2u);
    EXPECT_EQ(plain->getSampleSize(), 24u);
    // The field is a signed 16-bit number, so the stored 0xFFFE reads as -2.
    EXPECT_EQ(plain->getCompressionID(), -2);
    EXPECT_EQ(plain->getSampleRate(), 48000u << 16);
    EXPECT_EQ(plain->getBytesPerFrame(), 6u);
    EXPECT_TRUE(plain->getExtensionAtoms().empty());

    // The u32(8) and u32(0) at the end form a bare header, size 8 and type 0, which is the
    // terminator of the list.
    const std::string wave = atom("wave", atom("frma", "in24") + atom("enda", u16(1)) + u32(8) + u32(0));
    // After the three leading words comes one 20-byte description: label, flags and three floats.
    // 0x3F800000 is 1.0f and 0xBF800000 is -1.0f, values that floats hold exactly, so comparing
    // with == is sound.
    const std::string chan = fullAtom("chan", u32(0x00650002) + u32(0) + u32(1) + u32(1) + u32(0) + u32(0x3F800000) +
                                                  u32(0) + u32(0xBF800000));
    const auto full = readOne<SoundSampleDescriptionAtom>(stsd, sound(wave + chan + u32(8) + u32(0) + zeros(4)));
    const auto extensions = full->getExtensionAtoms();
    ASSERT_EQ(extensions.size(), 3u);
    const auto waveAtom =
        std::dynamic_pointer_cast<DecompressionParametersSoundSampleDescriptionExtensionAtom>(extensions[0]);
    ASSERT_NE(waveAtom, nullptr);
    const auto children = waveAtom->getChildren();
    ASSERT_EQ(children.size(), 3u);
    const auto frma = std::dynamic_pointer_cast<FormatSoundSampleDescriptionExtensionAtom>(children[0]);
    ASSERT_NE(frma, nullptr);
    EXPECT_EQ(frma->getDataFormat(), 0x696e3234u);
    const auto enda = std::dynamic_pointer_cast<EndianSoundSampleDescriptionExtensionAtom>(children[1]);
    ASSERT_NE(enda, nullptr);
    EXPECT_EQ(enda->getLittleEndian(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<TerminatorSoundSampleDescriptionExtensionAtom>(children[2]), nullptr);

    const auto layout = std::dynamic_pointer_cast<AudioChannelLayoutAtom>(extensions[1]);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getLayoutTag(), 0x00650002u);
    const auto descriptions = layout->getChannelDescriptions();
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_EQ(descriptions[0].label, 1u);
    EXPECT_EQ(descriptions[0].coordinates, (std::vector<float>{1.0f, 0.0f, -1.0f}));
    // A terminator outside 'wave' is an unknown atom.
    EXPECT_NE(std::dynamic_pointer_cast<QTUnknownAtom>(extensions[2]), nullptr);
}

// The fixed part is 8 + 36 = 44 bytes. The 28-byte version 0 case fails on size although its
// version is unsupported too, so size is judged first; padded to 44 bytes, the same version
// reaches the version rule.
TEST(SoundSampleDescription, SizeAndVersionRules)
{
    SampleDescriptionAtomFactory stsd;
    // The payload is 4 bytes of version and flags, 12 bytes of fields and the given bytes. Two
    // descriptions need 16 + 2 * 20 = 56, so 39 extra bytes give 55 and fail, while 40 pass. A
    // count of 0xFFFFFFFE would need about 86 billion bytes and must fail the size rule, not a
    // later read.
    const auto chan = [](std::uint32_t count, std::size_t bytes) {
        return fullAtom("chan", u32(0) + u32(0) + u32(count) + zeros(bytes));
    };
    std::vector<AtomCase> cases = {
        {"exactly 44 bytes", sound(""), ""},
        {"four zero bytes over", sound(zeros(4)), ""},
        {"version 0 of 28 bytes", atom("in24", descriptionStart() + soundFields(0).substr(0, 20)), "valid in24 atom size"},
        {"version 0", atom("in24", descriptionStart() + soundFields(0)), "supported SoundSampleDescriptionAtom version"},
        {"version 2", atom("in24", descriptionStart() + soundFields(2)), "supported SoundSampleDescriptionAtom version"},
        {"terminator of 12 bytes", sound(atom("wave", u32(12) + u32(0) + zeros(4))), "valid terminator atom size"},
        {"chan without descriptions", sound(chan(0, 0)), ""},
        {"chan of 2 in 55 bytes", sound(chan(2, 39)), "valid chan atom size"},
        {"chan of 2 in 56 bytes", sound(chan(2, 40)), ""},
        {"chan count near 2^32", sound(chan(0xFFFFFFFE, 40)), "valid chan atom size"},
        {"chan of 15 bytes", sound(atom("chan", zeros(15))), "valid chan atom size"},
        {"frma of 3 bytes", sound(atom("wave", atom("frma", "in2"))), "valid frma atom size"},
        {"enda of 1 byte", sound(atom("wave", atom("enda", u8(1)) + zeros(7))), "valid enda atom size"},
    };
    for (int over : {1, 2, 3, 5, 6, 7})
        cases.push_back({"bytes over", sound(zeros(over)), "valid in24 atom size"});
    expectOutcomes(stsd, cases);
}

// The atom after the fixed fields is optional. Seven bytes cannot hold an 8-byte atom header, so
// they leave the reference null instead of failing.
TEST(TimecodeSampleDescription, FieldsAndSourceName)
{
    SampleDescriptionAtomFactory stsd;
    const auto bare = readOne<TimecodeSampleDescriptionAtom>(stsd, timecode(zeros(7)));
    EXPECT_EQ(bare->getFlags(), 1u);
    EXPECT_EQ(bare->getTimeScale(), 30000u);
    EXPECT_EQ(bare->getFrameDuration(), 1001u);
    EXPECT_EQ(bare->getNumberOfFrames(), 30u);
    EXPECT_EQ(bare->getSourceReferenceAtom(), nullptr);

    // Only the first atom becomes the source reference; the 'free' atom behind it does not disturb
    // the read. The name holds a 16-bit length, a 16-bit language code and then the text.
    const auto named =
        readOne<TimecodeSampleDescriptionAtom>(stsd, timecode(atom("name", u16(5) + u16(0x15c7) + "Cam A") + atom("free", "")));
    const auto name = std::dynamic_pointer_cast<TimecodeNameSourceReferenceAtom>(named->getSourceReferenceAtom());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getLanguageCode(), 0x15c7u);
    EXPECT_EQ(name->getName(), "Cam A");

    // An unfamiliar type is still returned as the reference, but as an unknown atom.
    const auto other = readOne<TimecodeSampleDescriptionAtom>(stsd, timecode(atom("abcd", "")));
    EXPECT_NE(std::dynamic_pointer_cast<QTUnknownAtom>(other->getSourceReferenceAtom()), nullptr);

    // The fixed part needs 26 bytes, and 8 + 17 gives 25. A name length of 6 with five characters
    // present reaches one byte past the atom, while a length of 0 is valid.
    expectOutcomes(stsd, {
        {"empty name", timecode(atom("name", u16(0) + u16(0))), ""},
        {"25 bytes", atom("tmcd", descriptionStart() + zeros(17)), "valid tmcd atom size"},
        {"name past its atom", timecode(atom("name", u16(6) + u16(0) + "Cam A")), "valid name atom size"},
        {"name of 3 bytes", timecode(atom("name", zeros(3)) + zeros(5)), "valid name atom size"},
    });
}
