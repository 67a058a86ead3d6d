// Tests of the Vorn frame header parser, its tables and the Vorn bitstream validator on hand-built
// frame headers with zero payload.
#include "essence/VornBitstreamValidator.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/TamoKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALOOverridableLocator.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "AVCStreamWriter.h"
#include "TestHandlers.h"

// Named: the test sources of one executable may share a unity build.
namespace vorn_test {

using essence_test::RecordingChainEnd;
using essence_test::RecordingErrorHandler;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;
using avc_test::BitWriter;

// The fields of a frame header; the blocks hold `count` components each.
struct Header {
    // The parser takes "TKW\xff" as readily as "TKWa", so the fourth character may vary between
    // headers.
    char const* magic = "TKWa";
    unsigned version = 1;
    std::uint16_t width = 3840;
    // Half the picture height: 1080 here goes with the stored height of 2160 in the default
    // Descriptor.
    std::uint16_t halfHeight = 1080;
    // One less than the number of basic blocks; header() writes blockField + 1 of them.
    unsigned blockField = 0;
    // A nonzero value adds one more block, and 1008 also widens the blocks from five component
    // slots to nine.
    unsigned componentField = 0;
    // Lengths in units of 16 bytes: 5 is read back as 80. The used entries must come first,
    // because a nonzero entry behind a zero one fails as "valid rLength".
    std::uint32_t regions[6] = {};
    std::uint32_t aux = 0;
    // Goes into the 3-bit count field of the blocks and nowhere else; the number of slots written
    // depends on componentField alone.
    unsigned count = 3;
};

// Writes a fixed part of 48 bytes and then the blocks. With the defaults that is one block of 1 +
// 5 * 3 = 16 bytes, 64 bytes in all. Tests that cut or patch the result rely on these offsets, so
// a changed field width here moves their cases too.
Bytes header(Header const& h)
{
    BitWriter w;
    for (int i = 0; i < 4; ++i)
        w.u(8, static_cast<std::uint8_t>(h.magic[i]));
    w.u(4, h.version).u(12, 0).u(16, 0).u(16, h.width).u(16, h.halfHeight);
    w.u(6, 0).u(6, 0).u(4, 0).u(3, 0).u(3, h.blockField).u(10, h.componentField);
    // The six 24-bit values start at byte 16, which puts the low byte of the first one at index
    // 18.
    for (std::uint32_t region : h.regions)
        w.u(24, region);
    // The aux length fills bytes 34 to 36, and 11 zero bytes complete the 48.
    w.u(24, h.aux).u(32, 0).u(32, 0).u(24, 0);
    // For example, blockField 2 with componentField 1 gives 2 + 1 + 1 = 4 blocks.
    unsigned const blocks = h.blockField + 1 + (h.componentField != 0 ? 1 : 0);
    unsigned const limit = h.componentField == 1008 ? 9 : 5;
    for (unsigned b = 0; b < blocks; ++b) {
        w.u(5, 0).u(3, h.count);
        // The slots are filled whatever the count field says, so a block keeps its length of 16 or
        // 28 bytes even when a test writes a count the parser rejects.
        for (unsigned c = 0; c < limit; ++c)
            w.u(24, 0x123456);
    }
    return w.bytes();
}

// The header, zero payload to `length` bytes.
Bytes frame(Header const& h, std::size_t length)
{
    Bytes bytes = header(h);
    // Taking the larger size keeps the header whole when a test asks for a length shorter than it.
    bytes.resize(std::max(length, bytes.size()));
    return bytes;
}

// Turns the outcome of a parse into text that can be compared: the message of the failed
// assertion, or an empty string for an accepted header. An exception of another type is not caught
// and fails the test.
std::string failure(Bytes const& bytes)
{
    try {
        (void)parseVornFrameHeader(bytes.data(), bytes.size());
    } catch (util::assertion_failure const& e) {
        return e.what();
    }
    return "";
}

TEST(VornFrameHeader, ReadsTheFieldsAndTheRegionLengths)
{
    Header h;
    h.regions[0] = 5;
    h.regions[1] = 7;
    Bytes const bytes = frame(h, 1000);
    VornFrameHeader const parsed = parseVornFrameHeader(bytes.data(), bytes.size());
    EXPECT_EQ(parsed.width, 3840);
    EXPECT_EQ(parsed.halfHeight, 1080);
    EXPECT_EQ(parsed.headerLength, 64u);
    EXPECT_EQ(parsed.regionLengths, (std::vector<std::uint32_t>{80, 112}));
    EXPECT_EQ(parsed.auxLength, 0u);
    // The total is 256 while 1000 bytes were handed in: the parser accepts bytes beyond the total.
    EXPECT_EQ(parsed.totalLength, 64u + 80 + 112);

    // E = 1008: nine components, 28-byte blocks, two of them.
    Header wide;
    wide.componentField = 1008;
    wide.count = 9;
    // The two calls build separate but equal vectors, and both live until the end of the full
    // expression, so the pointer stays valid during the parse.
    EXPECT_EQ(parseVornFrameHeader(header(wide).data(), header(wide).size()).headerLength, 48u + 2 * 28);
    Header three;
    three.blockField = 2;
    three.componentField = 1;
    EXPECT_EQ(parseVornFrameHeader(header(three).data(), header(three).size()).headerLength, 48u + 4 * 16);
}

TEST(VornFrameHeader, BrokenHeadersNameTheirCondition)
{
    // Applies one change to a default header, which the parser accepts, so a failure can come only
    // from what the lambda sets.
    auto with = [](auto change) {
        Header h;
        change(h);
        return header(h);
    };
    // The cuts follow the layout of header(). 37 is where the 11 zero bytes begin and 47 is one
    // byte short of their end, so skipping them fails. 48 leaves the fixed part whole without its
    // block, and the last cut takes one byte from that block.
    Bytes const whole = header(Header{});
    struct Case {
        Bytes bytes;
        char const* condition; // "" accepted
    } const cases[] = {
        {with([](Header& h) { h.magic = "ABCa"; }), "valid Vorn magic number"},
        {with([](Header& h) { h.magic = "TKW\xff"; }), ""},
        {with([](Header& h) { h.version = 2; }), ""},
        {with([](Header& h) { h.version = 0; }), "valid bitstream version"},
        {with([](Header& h) { h.version = 3; }), "valid bitstream version"},
        {with([](Header& h) { h.version = 15; }), "valid bitstream version"},
        {with([](Header& h) { h.regions[0] = 5, h.regions[2] = 7; }), "valid rLength"},
        {with([](Header& h) { h.count = 6; }), "valid component count"},
        {with([](Header& h) { h.componentField = 1, h.count = 6; }), "valid component count"},
        {with([](Header& h) { h.componentField = 1008, h.count = 9; }), ""},
        {Bytes(whole.begin(), whole.begin() + 37), "valid seek"},
        {Bytes(whole.begin(), whole.begin() + 47), "valid seek"},
        {Bytes(whole.begin(), whole.begin() + 48), "valid Vorn bitstream"},
        {Bytes(whole.begin(), whole.end() - 1), "valid Vorn bitstream"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.condition);
        // An empty condition expects an empty text, that is, a parse that does not throw.
        EXPECT_EQ(failure(c.bytes), *c.condition ? std::string("assertion failure: ") + c.condition : "");
    }
}

TEST(VornTables, ProfileAndLevelAndFrameLength)
{
    EXPECT_EQ(vornProfileAndLevel(TAMO_VORN_PICTURE_CODING_554), 0x0554);
    EXPECT_EQ(vornProfileAndLevel(TAMO_VORN_PICTURE_CODING_761), 0x0761);
    // A key that differs in byte 7 still has to give 0x0661, so the lookup must not compare that
    // byte.
    KLVKey otherVersion = TAMO_VORN_PICTURE_CODING_661;
    otherVersion[7] = 0x0d;
    EXPECT_EQ(vornProfileAndLevel(otherVersion), 0x0661);
    EXPECT_EQ(vornProfileAndLevel(MPEG2_422P_HL_LONG_GOP), std::nullopt);

    // The rows for 0x0654 depend on the width alone, which the height of 7 shows, while 0x0761 at
    // width 6054 has different lengths for heights 3192 and 3272.
    struct Case {
        std::uint16_t code;
        std::uint32_t width, height;
        // Empty where the table has no row; the validator then has no length to compare with.
        std::optional<std::uint32_t> length;
    } const cases[] = {
        {0x0561, 3840, 2160, 3440616},  {0x0661, 4096, 2160, 2027496},  {0x0761, 6054, 3192, 10889192},
        {0x0761, 6054, 3272, 11159528}, {0x0561, 6048, 4032, 9375720},  {0x0661, 2048, 1234, 552936},
        {0x0761, 2048, 1080, std::nullopt}, {0x0561, 4096, 1080, std::nullopt}, {0x0654, 3840, 7, 1904104},
        {0x0654, 1920, 1080, 736744},   {0x0654, 4096, 2160, std::nullopt}, {0x0554, 3840, 2160, std::nullopt},
    };
    for (Case const& c : cases) {
        // The code is printed in decimal, so 0x0561 appears as 1377 in a failure.
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(vornFrameLength(c.code, c.width, c.height), c.length);
    }
}

// The defaults agree with those of Header: width 3840, 2 * 1080 = 2160 lines, and a coding that
// has a frame length for this size. Tests fill the fields by position, so their order matters.
struct Descriptor {
    KLVKey container = TAMO_VORN_ESSENCE_CONTAINER;
    std::optional<KLVKey> coding = TAMO_VORN_PICTURE_CODING_561;
    std::uint32_t storedWidth = 3840;
    std::uint32_t storedHeight = 2160;
    // The display size, not the stored one, selects the frame-length row; without it the length
    // goes unchecked.
    std::optional<std::uint32_t> displayWidth = 3840;
    std::optional<std::uint32_t> displayHeight = 2160;
};

// Preface (container label) -> storage -> source package with a multiple descriptor holding the
// picture descriptor.
std::vector<std::shared_ptr<MetadataRoot>> vornModel(Descriptor const& d)
{
    auto preface = std::make_shared<Preface>();
    preface->setEssenceContainers({d.container});
    auto storage = std::make_shared<ContentStorage>();
    preface->setContentStorage(storage);
    storage->addPackage(std::make_shared<MaterialPackage>());
    auto source = std::make_shared<SourcePackage>();
    auto multiple = std::make_shared<MultipleDescriptor>();
    auto picture = std::make_shared<CDCIPictureDescriptor>();
    // An empty optional skips the setter, which leaves the property unset in the model instead of
    // giving it a zero value.
    if (d.coding)
        picture->setPictureEssenceCoding(*d.coding);
    picture->setStoredWidth(d.storedWidth);
    picture->setStoredHeight(d.storedHeight);
    if (d.displayWidth)
        picture->setDisplayWidth(*d.displayWidth);
    if (d.displayHeight)
        picture->setDisplayHeight(*d.displayHeight);
    multiple->addSubDescriptor(picture);
    source->setDescriptor(multiple);
    storage->addPackage(source);
    return {preface};
}

// Runs a validator that has already received its header metadata. The recorders are declared
// before the validator because members are built in order and destroyed in reverse, so the
// validator finds them alive throughout.
struct Fixture {
    RecordingChainEnd end;
    RecordingErrorHandler handler;
    // One recorder takes all three places behind the validator, so its event list shows the order
    // across them.
    VornBitstreamValidator validator{end, end, end};

    explicit Fixture(Descriptor const& d = {})
    {
        validator.setErrorHandler(&handler);
        validator.startMetadata();
        validator.model(vornModel(d));
        validator.endMetadata();
    }

    // Returns what wantsEssence answered.
    bool frame(Bytes const& bytes, KLVKey const& key = TAMO_VORN_PICTURE_ELEMENT)
    {
        // Starting an edit unit advances the frame number used in the findings, so each call of
        // this helper counts as one frame.
        validator.startEditUnit();
        unsigned char* buffer = nullptr;
        bool const wanted = validator.wantsEssence(key, bytes.size(), buffer);
        // The element is delivered only when it was asked for, so a refused one leaves neither a
        // "pictureElement" event nor a finding.
        if (wanted)
            validator.pictureElement(key, bytes.data(), bytes.size());
        validator.endEditUnit();
        return wanted;
    }

    Texts texts() const { return handler.texts(); }
};

// The length vornFrameLength gives for 0x0561 at 3840x2160, so frames of this size pass the length
// comparison with the default Descriptor.
constexpr std::size_t LENGTH_561_UHD = 3440616;

TEST(VornBitstreamValidator, ConformingFramesGiveNoFindingAndEveryEventPasses)
{
    Fixture f;
    Bytes const good = frame(Header{}, LENGTH_561_UHD);
    EXPECT_TRUE(f.frame(good));
    EXPECT_TRUE(f.frame(good));
    EXPECT_EQ(f.texts(), Texts{});
    EXPECT_EQ(f.end.events,
              (Texts{"startMetadata", "model", "endMetadata", "startEditUnit", "wantsEssence", "pictureElement",
                     "endEditUnit", "startEditUnit", "wantsEssence", "pictureElement", "endEditUnit"}));
}

TEST(VornBitstreamValidator, ParseErrorsNameEachFrameAndSkipTheComparisons)
{
    Fixture f;
    Header abc;
    abc.magic = "ABC?";
    // Also wrong, but a header that fails to parse is not compared with the descriptor, so no
    // width finding may appear.
    abc.width = 1;
    Header aux;
    aux.aux = 1;
    f.frame(frame(abc, LENGTH_561_UHD));
    f.frame(frame(aux, LENGTH_561_UHD));
    Bytes const exact = header(Header{});
    Bytes longer = exact;
    longer[18] = 1; // a first region of 16 bytes takes the total past the element
    f.frame(longer);
    EXPECT_EQ(f.texts(), (Texts{
                             "error parsing Vorn bitstream for frame 0: assertion failure: valid Vorn magic number",
                             "error parsing Vorn bitstream for frame 1: assertion failure: unexpected aux data",
                             "error parsing Vorn bitstream for frame 2: assertion failure: valid Vorn bitstream length",
                         }));
    EXPECT_EQ(f.handler.findings[0].level, 2);
    EXPECT_EQ(f.handler.findings[0].code, E_MXFVALIDATOR_VORN_BITSTREAM_ERROR);

    // A total one byte over, and one under, the element.
    Header region;
    // 64 header bytes and one unit of 16 make a total of 80.
    region.regions[0] = 1;
    // Without a coding and a display size no frame length is compared, so elements of 80 and 200
    // bytes are judged by their total alone.
    Fixture bounds({TAMO_VORN_ESSENCE_CONTAINER, std::nullopt, 3840, 2160, std::nullopt, std::nullopt});
    // No edit unit has started yet, so the frame number still has its initial value and the
    // finding names frame -1. The element is one byte shorter than the total of 80.
    bounds.validator.pictureElement(TAMO_VORN_PICTURE_ELEMENT, frame(region, 79).data(), 79);
    bounds.frame(frame(region, 80));
    // Bytes after the total are accepted as padding.
    bounds.frame(frame(region, 200));
    EXPECT_EQ(bounds.texts(),
              Texts{"error parsing Vorn bitstream for frame -1: assertion failure: valid Vorn bitstream length"});
}

TEST(VornBitstreamValidator, AnElementTheReaderCouldNotGatherIsPassedOnUnexamined)
{
    Fixture f;
    // The pointer is null while the length is not zero, so the validator must test the pointer
    // before it reads; the lengths only make a wrong read obvious.
    for (unsigned long long const length : {1ULL << 30, ~0ULL}) {
        f.validator.startEditUnit();
        f.validator.pictureElement(TAMO_VORN_PICTURE_ELEMENT, nullptr, length);
        f.validator.endEditUnit();
    }
    Header abc;
    abc.magic = "ABC?";
    f.frame(frame(abc, LENGTH_561_UHD));
    EXPECT_EQ(f.texts(),
              Texts{"error parsing Vorn bitstream for frame 2: assertion failure: valid Vorn magic number"});
    // Three metadata events, three for each element passed on without a wantsEssence call, and
    // four for the last frame: 13. The two unread elements still count as frames 0 and 1, which
    // makes the broken one frame 2.
    EXPECT_EQ(f.end.events.size(), 3 + 2 * 3u + 4);
}

TEST(VornBitstreamValidator, DescriptorMismatchesAreReportedOncePerFile)
{
    Fixture f;
    Header h;
    h.width = 4096;
    h.halfHeight = 2160; // stored height equal to the half height
    // The first length is the right one, so the length finding comes from the second frame, after
    // width and height were reported for the first. Each comparison therefore has to keep its own
    // record of having reported.
    for (int i = 0; i < 3; ++i)
        f.frame(frame(h, LENGTH_561_UHD + i));
    EXPECT_EQ(f.texts(), (Texts{
                             "width inconsistent with header metadata PictureDescriptor.StoredWidth",
                             "height inconsistent with header metadata PictureDescriptor.StoredHeight",
                             "frame length inconsistent with header metadata PictureDescriptor.PictureEssenceCoding",
                         }));
    for (auto const& finding : f.handler.findings) {
        EXPECT_EQ(finding.level, 1);
        EXPECT_EQ(finding.code, E_MXFVALIDATOR_INCONSISTENT_VORN_BITSTREAM_METADATA);
    }
}

TEST(VornBitstreamValidator, CodingsAndDisplaySizesWithoutRowsNeverEndTheCheck)
{
    Header wrongWidth;
    wrongWidth.width = 1;
    struct Case {
        char const* name;
        Descriptor descriptor;
        std::size_t length;
        Texts expected; // after frames of the right size, then a frame with a wrong width
    } const cases[] = {
        {"0554 has no frame-length rows",
         {TAMO_VORN_ESSENCE_CONTAINER, TAMO_VORN_PICTURE_CODING_554, 3840, 2160, 3840, 2160},
         12345,
         {}},
        {"0654 goes by width", {TAMO_VORN_ESSENCE_CONTAINER, TAMO_VORN_PICTURE_CODING_654, 3840, 2160, 3840, 2160},
         1904104, {}},
        {"0654 width without a row",
         {TAMO_VORN_ESSENCE_CONTAINER, TAMO_VORN_PICTURE_CODING_654, 3840, 2160, 4096, 2160},
         100,
         {}},
        {"0761 at 2048", {TAMO_VORN_ESSENCE_CONTAINER, TAMO_VORN_PICTURE_CODING_761, 3840, 2160, 2048, 1080}, 100, {}},
        {"0561 without display height",
         {TAMO_VORN_ESSENCE_CONTAINER, TAMO_VORN_PICTURE_CODING_561, 3840, 2160, 3840, std::nullopt},
         100,
         {}},
        {"coding outside the table",
         {TAMO_VORN_ESSENCE_CONTAINER, MPEG2_422P_HL_LONG_GOP, 3840, 2160, 3840, 2160},
         100,
         {"inconsistent pictureEssenceCoding and Vorn bitstream type"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.descriptor);
        Bytes const bytes = frame(Header{}, c.length);
        f.frame(bytes);
        f.frame(bytes);
        // Still reporting the width here proves that a missing row or an unknown coding stopped
        // only the length comparison, not the later checks.
        f.frame(frame(wrongWidth, c.length));
        Texts expected = c.expected;
        expected.push_back("width inconsistent with header metadata PictureDescriptor.StoredWidth");
        EXPECT_EQ(f.texts(), expected);
    }
}

TEST(VornBitstreamValidator, OtherFilesAreLeftAlone)
{
    // The container label alone decides: the picture descriptor keeps its Vorn coding, yet the
    // broken magic number is not looked at.
    Fixture f({MPEG_ES_FRAME_WRAP});
    Header abc;
    abc.magic = "ABC?";
    EXPECT_FALSE(f.frame(header(abc)));
    // For a file that is not Vorn the validator returns the answer of the next stage, so the same
    // call now gives true.
    f.end.wants = true;
    EXPECT_TRUE(f.frame(header(abc)));
    f.validator.pictureElement(TAMO_VORN_PICTURE_ELEMENT, header(abc).data(), header(abc).size());
    EXPECT_EQ(f.texts(), Texts{});

    // A new header metadata that is not Vorn switches the check off.
    Fixture g;
    g.validator.startMetadata();
    // No endMetadata follows, so the model event itself has to switch the check off.
    g.validator.model(vornModel({MPEG_ES_FRAME_WRAP}));
    g.frame(header(abc));
    EXPECT_EQ(g.texts(), Texts{});
}

TEST(VornBitstreamValidator, HostileHeadersGivePerFrameFindingsOnly)
{
    Header big;
    // Makes 7 + 1 + 1 = 9 blocks of 28 bytes, a header of 48 + 252 = 300 bytes.
    big.blockField = 7;
    big.componentField = 1008;
    big.count = 7;
    // Each region claims 16777215 * 16 = 268435440 bytes, far beyond the element, so even the
    // uncut header must fail on its total length.
    for (std::uint32_t& region : big.regions)
        region = 0xFFFFFF;
    Bytes const whole = header(big);
    Fixture f;
    // Starts with an empty element and removes less each time, so the header ends once at each of
    // its byte positions.
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
        f.frame(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    f.frame(whole);
    Header aux;
    aux.aux = 0xFFFFFF;
    f.frame(header(aux));
    // 300 cuts, the whole header and the aux header give one finding each, 302 in all. ASSERT
    // stops the test here on a mismatch, before texts() is indexed below.
    ASSERT_EQ(f.handler.findings.size(), whole.size() + 2);
    for (auto const& finding : f.handler.findings)
        EXPECT_EQ(finding.code, E_MXFVALIDATOR_VORN_BITSTREAM_ERROR) << finding.text;
    EXPECT_EQ(f.texts()[whole.size()],
              "error parsing Vorn bitstream for frame " + std::to_string(whole.size()) +
                  ": assertion failure: valid Vorn bitstream length");
}

// A reader position just past the element.
class FixedLocator : public Locator {
public:
    std::streampos const& streampos() const override { return position; }
    // A member, because streampos() returns a reference that must stay valid after the call.
    std::streampos position = 5000;
};

// Records where the run locator stood at each report.
class PositionRecorder : public RecordingErrorHandler {
public:
    void warning(util::uuid const& code, std::string const& text) override
    {
        // Read at the moment of the report, since the validator's override of the position is gone
        // once the element is done.
        positions.push_back(runLocator->streampos());
        RecordingErrorHandler::warning(code, text);
    }
    void error(util::uuid const& code, std::string const& text) override
    {
        positions.push_back(runLocator->streampos());
        RecordingErrorHandler::error(code, text);
    }
    std::shared_ptr<NALOOverridableLocator> runLocator = std::make_shared<NALOOverridableLocator>();
    std::vector<std::streamoff> positions;
};

TEST(VornBitstreamValidator, FindingsCarryThePositionOfTheElementsFirstByte)
{
    RecordingChainEnd end;
    auto recorder = std::make_shared<PositionRecorder>();
    // Connects the reader's locator with the run locator: the validator overrides the position
    // there, and the recorder reads it from there.
    NALOOverridableLocator::ErrorHandler adapter(recorder, recorder->runLocator);
    FixedLocator reader;
    adapter.setLocator(reader);
    VornBitstreamValidator validator(end, end, end);
    validator.setErrorHandler(&adapter);
    validator.setLocator(recorder->runLocator);
    validator.model(vornModel({}));
    Header abc;
    abc.magic = "ABC?";
    Header narrow;
    narrow.width = 1;
    validator.pictureElement(TAMO_VORN_PICTURE_ELEMENT, frame(abc, 100).data(), 100);
    validator.pictureElement(TAMO_VORN_PICTURE_ELEMENT, frame(narrow, 1000).data(), 1000);
    // The reader stands at 5000, so the elements start at 5000 - 100 = 4900 and 5000 - 1000 =
    // 4000. The second one appears twice because both its width and its length are wrong.
    EXPECT_EQ(recorder->positions, (std::vector<std::streamoff>{4900, 4000, 4000}));
    // The override must not outlast the element, or later reports would carry its position.
    EXPECT_FALSE(recorder->runLocator->isOverride());
}

} // namespace vorn_test
