// Tests of the RAW frame header and frame classes and of the RAW bitstream validator, with camera
// types from the bitstream and from RDD 18 metadata in ANC data elements.
#include "essence/RAWBitstreamValidator.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <klvmxf/labels/TamoKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/AcquisitionMetadata.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "TestHandlers.h"

// Named: the test sources of one executable may share a unity build.
namespace raw_test {

using essence_test::RecordingChainEnd;
using essence_test::RecordingErrorHandler;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

// Element length at which a 1312 wide TKW header is accepted; one byte more matches no row and is
// rejected. The 16 header bytes are part of it, since the fixture pads a header with zeros up to
// exactly this length.
constexpr unsigned long long TKW_SMALL = 511976;

// The 16-byte header: camera type, byte 4, width, height and, for 4KDR, the component count and
// the three 2-bit component codes.
Bytes header(char const* camera, std::uint16_t width, std::uint16_t height, unsigned codes[3] = nullptr,
             unsigned count = 3, std::uint8_t byte4 = 0)
{
    // The vector starts as zeros, so bytes 5 to 7, 12 and 13 stay 0, and so do bytes 14 and 15
    // when no component codes are given.
    Bytes h(16, 0);
    // Copies four bytes by index instead of stopping at a terminator, so the camera "\0\0\0\0"
    // arrives as four zero bytes.
    for (int i = 0; i < 4; ++i)
        h[i] = static_cast<std::uint8_t>(camera[i]);
    h[4] = byte4;
    // High byte first: width 1312 is 0x0520 and gives 05 20, height 1100 is 0x044C and gives 04
    // 4C.
    h[8] = static_cast<std::uint8_t>(width >> 8);
    h[9] = static_cast<std::uint8_t>(width);
    h[10] = static_cast<std::uint8_t>(height >> 8);
    h[11] = static_cast<std::uint8_t>(height);
    if (codes != nullptr) {
        // The count fills the top three bits and the first code the lowest two; byte 15 holds the
        // other two codes from the top down. Count 3 with codes 3, 1, 1 gives 0x63 and 0x50, while
        // count 2 turns the first of them into 0x43.
        h[14] = static_cast<std::uint8_t>(count << 5 | codes[0]);
        h[15] = static_cast<std::uint8_t>(codes[1] << 6 | codes[2] << 4);
    }
    return h;
}

KLVKey rawCoding(std::uint8_t family, std::uint8_t sizeClass, std::uint8_t variant)
{
    // Starts from a complete coding label and replaces its last three bytes, so two labels built
    // here are equal exactly when family, size class and variant agree.
    KLVKey key = TAMO_RAW_PICTURE_CODING_311;
    key[13] = family;
    key[14] = sizeClass;
    key[15] = variant;
    return key;
}

TEST(RAWFrame, FrameClassesAndBrokenHeaders)
{
    // A weight is its code plus one. The sums are 8, 4 and 9; the accepted 4KDR rows use 8 or 4,
    // and 9 is refused although the length given with it suits another 4KDR row.
    unsigned fullWeight[3] = {3, 1, 1};  // 4 + 2 + 2
    unsigned halfWeight[3] = {1, 0, 0};  // 2 + 1 + 1
    unsigned badWeight[3] = {3, 3, 0};   // 4 + 4 + 1
    struct Case {
        char const* name;
        Bytes header;
        unsigned long long length; // only the 16 header bytes are read
        // The exception text without its "assertion failure: " prefix. The two texts tell a header
        // that cannot be used from a usable header whose size and length fit no row.
        char const* failure;       // "" accepted
        KLVKey camera;
        KLVKey coding;
        // Expected frame height, not the header value: the TKW rows and 4KDR variant 02 double it
        // (1100 becomes 2200, 1080 becomes 2160), while the 4KDR rows with weights 4 + 2 + 2 keep
        // it (100 stays 100).
        std::uint32_t height;
    } const cases[] = {
        {"TKWa small", header("TKWa", 1312, 1100), TKW_SMALL, "", TAMO_UDAM_SET_2050_0002, rawCoding(4, 2, 1), 2200},
        {"TKWb", header("TKWb", 2064, 1000), 737256, "", TAMO_UDAM_SET_2050_0001, rawCoding(4, 3, 1), 2000},
        {"TKWc", header("TKWc", 2064, 1000), 1228776, "", TAMO_UDAM_SET_2050_0003, rawCoding(4, 2, 1), 2000},
        {"TKWe", header("TKWe", 4128, 1), 4915176, "", TAMO_UDAM_SET_2050_0006, rawCoding(4, 2, 1), 2},
        {"4KDR class 01", header("4KDR", 1, 2160, fullWeight), 20381672, "", TAMO_UDAM_SET_2050_0000,
         rawCoding(3, 1, 1), 2160},
        {"4KDR variant 02", header("4KDR", 1, 1080, halfWeight), 5091304, "", TAMO_UDAM_SET_2050_0000,
         rawCoding(3, 2, 2), 2160},
        {"zero camera is 4KDR", header("\0\0\0\0", 9, 100, fullWeight), 6012904, "", TAMO_UDAM_SET_2050_0000,
         rawCoding(3, 3, 1), 100},
        {"TKW width off its row", header("TKWa", 1310, 1100), TKW_SMALL, "valid RAW picture size", {}, {}, 0},
        {"TKW length without a row", header("TKWa", 1312, 1100), TKW_SMALL + 1, "valid RAW picture size", {}, {}, 0},
        {"4KDR variant 02 length", header("4KDR", 1, 1080, halfWeight), 20381672, "valid RAW picture size", {}, {}, 0},
        {"4KDR weights 9", header("4KDR", 1, 1080, badWeight), 20381672, "valid RAW bitstream", {}, {}, 0},
        {"4KDR two components", header("4KDR", 1, 1080, fullWeight, 2), 20381672, "valid RAW bitstream", {}, {}, 0},
        {"unknown camera", header("TKWd", 1312, 1100), TKW_SMALL, "valid RAW bitstream", {}, {}, 0},
        {"byte 4 of 16", header("TKWa", 1312, 1100, nullptr, 3, 16), TKW_SMALL, "valid RAW bitstream", {}, {}, 0},
        {"15 bytes", header("TKWa", 1312, 1100), 15, "valid RAW bitstream", {}, {}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The length claims up to 20381672 bytes but the vector holds 16, so a parser that
            // touched the payload would run past its end here.
            RAWFrame const frame = parseRAWFrame(c.header.data(), c.length);
            // Reached when parsing succeeded, so a row that names a failure fails here instead of
            // passing unnoticed.
            EXPECT_STREQ(c.failure, "");
            EXPECT_EQ(frame.cameraType, c.camera);
            EXPECT_EQ(frame.coding, c.coding);
            EXPECT_EQ(frame.height, c.height);
        } catch (util::assertion_failure const& e) {
            // Works for accepted rows too: their expected text is the bare prefix, which an
            // exception carrying a message does not equal, so an unexpected throw fails the row.
            EXPECT_EQ(e.what(), std::string("assertion failure: ") + c.failure);
        }
    }
}

// RDD 18 bytes of one user-defined acquisition-metadata set with the given set identifier (2-byte
// local tags and lengths), in one acquisition packet of an ANC data element.
Bytes ancElement(KLVKey const& identifier)
{
    Bytes set(UserDefinedAcquisitionMetadata::SET_KEY.data(), UserDefinedAcquisitionMetadata::SET_KEY.data() + 16);
    // 0x83 announces three length bytes, here the value 20: 2 bytes of tag, 2 bytes of length (16)
    // and the 16 identifier bytes. With the key and this length field the set takes 40 bytes.
    // Another item in the set needs a new number here.
    set.insert(set.end(), {0x83, 0, 0, 20, 0xE0, 0x00, 0, 16});
    set.insert(set.end(), identifier.data(), identifier.data() + 16);
    // The count byte covers the single byte after it and the set, 1 + 40 = 41. Together with the
    // checksum the payload is 45 bytes.
    Bytes payload{0x43, 0x05, static_cast<std::uint8_t>(set.size() + 1), 1};
    payload.insert(payload.end(), set.begin(), set.end());
    payload.push_back(0); // checksum
    // States the payload size twice, as a 2-byte sample count and as a 4-byte array count followed
    // by the item size 1. Just the low byte of each is filled, so the payload must stay below 256
    // bytes. The element is 16 + 45 = 61 bytes long.
    Bytes element{0, 1, 0, 9, 1, 4, 0, static_cast<std::uint8_t>(payload.size()), 0, 0, 0,
                  static_cast<std::uint8_t>(payload.size()), 0, 0, 0, 1};
    element.insert(element.end(), payload.begin(), payload.end());
    return element;
}

// Builds the little the RAW checks compare with: the container label decides whether pictures are
// examined, and the descriptor supplies coding, width and height. The descriptor hangs from the
// Preface through the storage and the source package, so the Preface is the one root returned.
std::vector<std::shared_ptr<MetadataRoot>> rawModel(KLVKey const& container, std::optional<KLVKey> const& coding)
{
    auto preface = std::make_shared<Preface>();
    preface->setEssenceContainers({container});
    auto storage = std::make_shared<ContentStorage>();
    preface->setContentStorage(storage);
    auto source = std::make_shared<SourcePackage>();
    auto picture = std::make_shared<RGBAPictureDescriptor>();
    // Without a value the property stays unset, which is not the same as setting an empty label.
    if (coding)
        picture->setPictureEssenceCoding(*coding);
    // Agrees with a TKWa header of 1312 by 1100, whose height parses to 2200, so such frames raise
    // no size finding.
    picture->setStoredWidth(1312);
    picture->setStoredHeight(2200);
    source->setDescriptor(picture);
    storage->addPackage(source);
    return {preface};
}

// Puts the validator between the test and a recording chain end and delivers the metadata at
// construction. The chain end and the error handler are declared before the validator, so they are
// built before it and destroyed after it.
struct Fixture {
    RecordingChainEnd end;
    RecordingErrorHandler handler;
    RAWBitstreamValidator validator{end, end, end};

    explicit Fixture(KLVKey const& container = TAMO_RAW_ESSENCE_CONTAINER,
                     std::optional<KLVKey> const& coding = rawCoding(4, 2, 1))
    {
        // Set ahead of the metadata events, so that a finding raised by the model would be
        // recorded as well.
        validator.setErrorHandler(&handler);
        validator.startMetadata();
        validator.model(rawModel(container, coding));
        validator.endMetadata();
    }

    // An edit unit of the picture element (header, zero payload; none for an empty header) and, when
    // given, an ANC element.
    void frame(Bytes header, unsigned long long length, Bytes const& anc = {})
    {
        // An empty header with a non-zero length means no picture at all. An empty header with
        // length 0 means a picture element of zero bytes, which the test of cut headers needs.
        bool const picture = !header.empty() || length == 0;
        // Pads or cuts: length 511976 adds 511960 zeros to a full header, length 15 drops its last
        // byte.
        header.resize(static_cast<std::size_t>(length));
        validator.startEditUnit();
        // Receives whatever buffer wantsEssence offers and is not used further; the payload comes
        // from the vectors of the test. An element the validator declines is not delivered.
        unsigned char* buffer = nullptr;
        if (picture && validator.wantsEssence(TAMO_RAW_PICTURE_ELEMENT, length, buffer))
            validator.pictureElement(TAMO_RAW_PICTURE_ELEMENT, header.data(), length);
        if (!anc.empty() && validator.wantsEssence(ANC_PACKET_FRAME_WRAP_ELEMENT, anc.size(), buffer))
            validator.dataElement(ANC_PACKET_FRAME_WRAP_ELEMENT, anc.data(), anc.size());
        validator.endEditUnit();
    }

    Texts texts() const { return handler.texts(); }
};

TEST(RAWBitstreamValidator, ConformingFramesAndTheirRDD18CameraTypeGiveNoFinding)
{
    // Byte 7 of a SMPTE label is its version. A label that differs there from the one belonging to
    // the frames must not count as a mismatch.
    KLVKey otherVersion = rawCoding(4, 2, 1);
    otherVersion[7] = 0x0d;
    Fixture f(TAMO_RAW_ESSENCE_CONTAINER, otherVersion);
    f.frame(header("TKWa", 1312, 1100), TKW_SMALL, ancElement(TAMO_UDAM_SET_2050_0002));
    f.frame(header("TKWa", 1312, 1100), TKW_SMALL);
    EXPECT_EQ(f.texts(), Texts{});
    // 3 metadata events, then start, wantsEssence, picture and end for both frames, then
    // wantsEssence and dataElement for the ANC element: 13.
    EXPECT_EQ(f.end.events.size(), 3 + 2 * 4u + 2); // every event passed on, the ANC element too
}

TEST(RAWBitstreamValidator, ParseErrorsNameEachFrame)
{
    Fixture f;
    // Width 1310 fits no row, and the next frame is one byte shorter than a header. Both are
    // reported, so parse errors are not held to one per file, and the number in the text counts
    // edit units from 0.
    f.frame(header("TKWa", 1310, 1100), TKW_SMALL);
    f.frame(header("TKWa", 1312, 1100), 15);
    EXPECT_EQ(f.texts(), (Texts{"error parsing RAW bitstream for frame 0: assertion failure: valid RAW picture size",
                                "error parsing RAW bitstream for frame 1: assertion failure: valid RAW bitstream"}));
    EXPECT_EQ(f.handler.findings[0].level, 2);
    EXPECT_EQ(f.handler.findings[0].code, E_MXFVALIDATOR_RAW_BITSTREAM_ERROR);
}

TEST(RAWBitstreamValidator, DescriptorMismatchesAreReportedOncePerFile)
{
    // The frames differ from the model in all three values: the size class of the coding, width
    // 2064 against 1312, and height 1000, doubled to 2000, against 2200. The second, identical
    // frame adds nothing, so three findings remain instead of six.
    Fixture f(TAMO_RAW_ESSENCE_CONTAINER, rawCoding(4, 3, 1));
    for (int i = 0; i < 2; ++i)
        f.frame(header("TKWa", 2064, 1000), 1228776);
    EXPECT_EQ(f.texts(), (Texts{"inconsistent pictureEssenceCoding and RAW Camera type",
                                "width inconsistent with header metadata PictureDescriptor.StoredWidth",
                                "height inconsistent with header metadata PictureDescriptor.StoredHeight"}));
    for (auto const& finding : f.handler.findings)
        EXPECT_EQ(finding.code, E_MXFVALIDATOR_INCONSISTENT_RAW_BITSTREAM_METADATA);
}

TEST(RAWBitstreamValidator, CameraTypeChangesAreReportedOnceByOrigin)
{
    Bytes const tkwa = header("TKWa", 1312, 1100);
    // Same size and length as the TKWa header, so the camera type is the sole difference and no
    // size or coding finding mixes in.
    Bytes const tkwc = header("TKWc", 1312, 1100);
    struct Case {
        char const* name;
        std::vector<std::pair<Bytes, Bytes>> units; // picture header, ANC element
        char const* text;
        util::uuid code;
    } const cases[] = {
        {"bitstream then bitstream",
         {{tkwa, {}}, {tkwc, {}}, {tkwa, ancElement(TAMO_UDAM_SET_2050_0004)}, {tkwc, {}}},
         "inconsistent camera types in RAW bitstream",
         E_MXFVALIDATOR_RAW_BITSTREAM_ERROR},
        {"bitstream then metadata",
         {{tkwa, ancElement(TAMO_UDAM_SET_2050_0003)}},
         "inconsistent camera types between bitstream and RDD18 metadata",
         E_MXFVALIDATOR_INCONSISTENT_RAW_BITSTREAM_METADATA},
        {"metadata then bitstream",
         {{{}, ancElement(TAMO_UDAM_SET_2050_0007)}, {tkwa, {}}},
         "inconsistent camera types between bitstream and RDD18 metadata",
         E_MXFVALIDATOR_INCONSISTENT_RAW_BITSTREAM_METADATA},
        {"metadata then metadata",
         {{{}, ancElement(TAMO_UDAM_SET_2050_0002)}, {{}, ancElement(TAMO_UDAM_SET_2050_0001)}},
         "inconsistent camera types in RDD18 metadata",
         E_MXFVALIDATOR_INCONSISTENT_RAW_BITSTREAM_METADATA},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The 16 for a unit without a picture just has to be non-zero. With 0 the fixture would
        // send an empty picture element and so add a parse error.
        for (auto const& unit : c.units)
            f.frame(unit.first, unit.first.empty() ? 16 : TKW_SMALL, unit.second);
        // Holds for the first case too, whose third and fourth units clash again, with the
        // bitstream and with the metadata: after the first report further changes stay silent.
        ASSERT_EQ(f.handler.findings.size(), 1u);
        EXPECT_EQ(f.handler.findings.back().text, c.text);
        EXPECT_EQ(f.handler.findings.back().code, c.code);
    }
}

TEST(RAWBitstreamValidator, ANCDataOutsideRAWFilesAndForeignOrBrokenMetadata)
{
    // Not a RAW file: the picture is not examined, but ANC elements that reach the validator are read.
    Fixture other(MPEG_ES_FRAME_WRAP);
    // An unknown camera would be a parse error in a RAW file, so silence here shows that the
    // container label switches the examination off.
    other.frame(header("TKWz", 1, 1), 16);
    // Delivered directly, without asking wantsEssence. The temporary vectors live until the call
    // returns; pointer and size come from two equal elements. The first call sets the camera type,
    // the second contradicts it and causes the finding.
    other.validator.dataElement(ANC_PACKET_FRAME_WRAP_ELEMENT, ancElement(TAMO_UDAM_SET_2050_0002).data(),
                                ancElement(TAMO_UDAM_SET_2050_0002).size());
    other.validator.dataElement(ANC_PACKET_FRAME_WRAP_ELEMENT, ancElement(TAMO_UDAM_SET_2050_0003).data(),
                                ancElement(TAMO_UDAM_SET_2050_0003).size());
    EXPECT_EQ(other.texts(), Texts{"inconsistent camera types in RDD18 metadata"});

    // Byte 9 outside the camera family, and unreadable ANC data: no camera type, no finding.
    KLVKey foreign = TAMO_UDAM_SET_2050_0003;
    foreign[9] = 0x51;
    Bytes broken = ancElement(TAMO_UDAM_SET_2050_0003);
    // One byte beyond the single packet the element announces.
    broken.push_back(0xAB);
    Bytes cut = ancElement(TAMO_UDAM_SET_2050_0003);
    // Leaves the 16-byte element header and 14 of the 45 payload bytes, so the cut falls inside
    // the set key.
    cut.resize(30);
    Fixture f;
    // The identifiers come from a camera type that clashes with TKWa when it is read, as the
    // camera change test shows. No finding therefore means that they were ignored.
    f.frame(header("TKWa", 1312, 1100), TKW_SMALL, ancElement(foreign));
    f.frame(header("TKWa", 1312, 1100), TKW_SMALL, broken);
    f.frame(header("TKWa", 1312, 1100), TKW_SMALL, cut);
    EXPECT_EQ(f.texts(), Texts{});
}

TEST(RAWBitstreamValidator, ElementsTheReaderCouldNotGatherArePassedOnUnexamined)
{
    Fixture f;
    // The payload pointer is null in both rounds, so the validator must pass the element on
    // without reading from it, whatever the length says.
    for (unsigned long long const length : {1ULL << 30, ~0ULL}) {
        f.validator.startEditUnit();
        f.validator.pictureElement(TAMO_RAW_PICTURE_ELEMENT, nullptr, length);
        f.validator.dataElement(ANC_PACKET_FRAME_WRAP_ELEMENT, nullptr, length);
        f.validator.endEditUnit();
    }
    // Reported as frame 2, because the two unexamined edit units are counted as well.
    f.frame(header("TKWa", 1312, 1100), 15);
    EXPECT_EQ(f.texts(), Texts{"error parsing RAW bitstream for frame 2: assertion failure: valid RAW bitstream"});
    // The two direct units give start, picture, data and end; the last frame gives start,
    // wantsEssence, picture and end: 3 + 8 + 4 = 15.
    EXPECT_EQ(f.end.events.size(), 3 + 2 * 4u + 4);
}

TEST(RAWBitstreamValidator, HostileHeadersGivePerFrameFindingsOnly)
{
    unsigned codes[3] = {3, 1, 1};
    Fixture f;
    // Sends both headers cut to 0 up to 15 bytes, one edit unit per cut, which makes 2 * 16 = 32
    // frames.
    for (Bytes const& whole : {header("TKWa", 1312, 1100), header("4KDR", 1, 1, codes)})
        for (std::size_t cut = 0; cut < whole.size(); ++cut)
            f.frame(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), cut);
    // One finding per frame also proves that a failed parse is not followed by a comparison with
    // the descriptor.
    ASSERT_EQ(f.handler.findings.size(), 32u);
    for (auto const& finding : f.handler.findings)
        EXPECT_EQ(finding.code, E_MXFVALIDATOR_RAW_BITSTREAM_ERROR) << finding.text;
}

} // namespace raw_test
