// Tests of the Blem frame scan and the Blem bitstream validator on built frames.
#include "essence/BlemBitstreamValidator.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "BlemFrames.h"
#include "PictureValidatorFixture.h"

// Named: the test sources of one executable may share a unity build.
namespace blem_test {

using essence_test::BitWriter;
using essence_test::Layer;
using essence_test::blemFrame;
using essence_test::fieldHeaders;
using essence_test::slice;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

// Gives the text of the parser's assertion failure, or an empty string when the frame parses.
// Another exception type is not caught and fails the test that calls this.
std::string failure(Bytes const& bytes)
{
    try {
        (void)parseBlemFrame(bytes.data(), bytes.size());
    } catch (util::assertion_failure const& e) {
        return e.what();
    }
    return "";
}

TEST(BlemFrame, LayerFieldsAndDerivedValues)
{
    Layer l;
    // An aspect value of 15 makes par_width and its neighbours part of the header, so the size,
    // rate and depth checks below also show that the extra bits were passed over correctly.
    l.aspect = 15;
    l.frameRateCode = 4;
    // The built frame is a temporary that is gone after this statement, so the checks below may
    // use just what the returned info holds itself.
    BlemFrameInfo const p = parseBlemFrame(blemFrame(l).data(), 65536);
    EXPECT_EQ(p.profile_and_level_indication, 0xE2);
    EXPECT_TRUE(p.layer.progressive_sequence);
    EXPECT_EQ(p.layer.chroma_format, 2);
    EXPECT_EQ(p.layer.bit_depth, 10);
    EXPECT_EQ(p.layer.video_object_layer_width, 1920u);
    EXPECT_EQ(p.layer.video_object_layer_height, 1080u);
    // The rate comes in two halves of 15 bits and in units of 400 bit/s: (1 * 32768 + 0) * 400 is
    // 13107200.
    EXPECT_EQ(p.layer.bit_rate, 13107200u);
    EXPECT_EQ(p.layer.frameRate(), EDIT_RATE_30000_1001);
    // Partial macroblock rows count as whole ones: 1080 / 16 is 67.5, so 68 rows of 120 give 8160.
    EXPECT_EQ(p.layer.macroblockCount(), 8160u);
    EXPECT_EQ(p.firstFieldSize, 65536u);
    EXPECT_EQ(p.secondFieldSize, 0u);

    Layer i;
    i.progressive = false;
    i.firstHalf = 0x7FFF; // the bit rate needs more than 32 bits
    i.latterHalf = 0x7FFF;
    BlemFrameInfo const q = parseBlemFrame(blemFrame(i).data(), 65536);
    // For interlaced content the count is that of one field: 540 lines make 34 rows, and 34 * 120
    // is 4080.
    EXPECT_EQ(q.layer.macroblockCount(), 4080u);
    EXPECT_EQ(q.layer.pictureHeight(), 540u);
    // About 429 * 10^9, well beyond 32 bits. The ULL suffix makes this side of the comparison a
    // 64-bit calculation as well.
    EXPECT_EQ(q.layer.bit_rate, (0x7FFFULL * 32768 + 0x7FFF) * 400);
    EXPECT_EQ(q.firstFieldSize, 32768u);
    EXPECT_EQ(q.secondFieldSize, 32768u);
    Layer none;
    none.frameRateCode = 0;
    // A code without a rate gives 0/0 rather than a failure, so callers have to check for it
    // before they divide.
    EXPECT_EQ(parseBlemFrame(blemFrame(none).data(), 65536).layer.frameRate(), (MXFRational{0, 0}));
}

TEST(BlemFrame, SlicesAndStartCodeOrder)
{
    Layer interlaced;
    interlaced.progressive = false;
    Layer wrongType;
    wrongType.typeIndication = 0x0D;
    Layer tiny; // one macroblock: a one-bit macroblock_number
    tiny.width = 16;
    tiny.height = 16;
    BitWriter oneField;
    fieldHeaders(oneField, interlaced);
    // The last argument is the width of macroblock_number in bits, which follows from the
    // macroblock count: 12 bits for the 4080 of a field and 13 for the 8160 of a progressive
    // frame.
    slice(oneField, 0, 12);
    BitWriter noSlice;
    fieldHeaders(noSlice, Layer{});
    // A second sequence header is how the second field of an interlaced frame begins. After the
    // slices of a progressive frame it is an error.
    BitWriter twoSequences;
    fieldHeaders(twoSequences, Layer{});
    slice(twoSequences, 0, 13);
    fieldHeaders(twoSequences, Layer{});
    BitWriter zeroSize; // no macroblocks: every macroblock_number is too high
    Layer empty;
    empty.width = 0;
    fieldHeaders(zeroSize, empty);
    slice(zeroSize, 0, 1);
    BitWriter tinyFrame;
    fieldHeaders(tinyFrame, tiny);
    slice(tinyFrame, 0, 1);
    // Starts with the visual object code, with no sequence start code before it.
    BitWriter visualObjectFirst;
    visualObjectFirst.code(0xB5).put(1, 8).put(0, 8);
    // The sequence start code and its profile byte are there, but the data ends before another
    // start code.
    BitWriter shortSequence;
    shortSequence.code(0xB0).put(0xE2, 8);
    BitWriter notStudio;
    fieldHeaders(notStudio, Layer{}, 0xF5);
    // Headers cut inside a field that is skipped: the video object layer's bits begin at byte 18;
    // video_object_layer_shape_extension takes its bits 15 to 18, par_width its bits 62 to 69.
    BitWriter headers;
    // A cut after 20 bytes keeps bytes 0 to 19, and so bit 15 of the layer. Bits 16 to 18 of the
    // shape extension would be in byte 20, so the skip itself has to notice the end.
    fieldHeaders(headers, Layer{});
    Layer pixelAspect;
    pixelAspect.aspect = 15;
    // Here 26 bytes are kept. Byte 25 holds bits 56 to 63 of the layer, so par_width has its first
    // two bits and lacks the other six.
    BitWriter aspectHeaders;
    fieldHeaders(aspectHeaders, pixelAspect);

    // The number lists are the macroblock_number values of the slices: they start at 0, go up and
    // stay below the count, while gaps are allowed. With 8160 macroblocks, 8159 is the highest
    // number, so 8160 fails.
    struct Case {
        char const* name;
        Bytes bytes;
        char const* expected; // "" passes
    } const cases[] = {
        {"0 2 5", blemFrame({}, {0, 2, 5}), ""},
        {"0 2 1", blemFrame({}, {0, 2, 1}), "correct macroblock number"},
        {"first slice 1", blemFrame({}, {1, 2}), "correct macroblock number"},
        {"past the count", blemFrame({}, {0, 8160}), "correct macroblock number"},
        {"two fields", blemFrame(interlaced), ""},
        {"one field", oneField.bytes, "found 2 fields"},
        {"no slice", noSlice.bytes, "found slices"},
        {"sequence after slices of a progressive frame", twoSequences.bytes, "expected start code"},
        {"no macroblocks", zeroSize.bytes, "correct macroblock number"},
        {"one macroblock", tinyFrame.bytes, ""},
        {"visual object first", visualObjectFirst.bytes, "expected start code"},
        {"sequence at the end", shortSequence.bytes, "valid VOS start code"},
        {"not studio", notStudio.bytes, "is studio profile and level"},
        {"type indication", blemFrame(wrongType), "video_object_type_indication == 0x0E"},
        {"empty", Bytes{}, "found slices"},
        {"cut in shape extension", Bytes(headers.bytes.begin(), headers.bytes.begin() + 20), "valid seek"},
        {"cut in par_width", Bytes(aspectHeaders.bytes.begin(), aspectHeaders.bytes.begin() + 26), "valid seek"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Tests the first character of expected, so an empty string is compared as it is and a
        // condition gets the common prefix.
        EXPECT_EQ(failure(c.bytes), *c.expected ? std::string("assertion failure: ") + c.expected : "");
    }
}

// Every cut of the headers of both fields, and random bytes with start codes, give a frame or a
// failure of the element only.
TEST(BlemFrame, HostileFramesStayInsideTheElement)
{
    Layer interlaced;
    interlaced.progressive = false;
    // The small frame size keeps a loop over all cuts cheap, while the headers of both fields are
    // still in it.
    Bytes const whole = blemFrame(interlaced, {0, 1}, 200);
    // Each cut is copied into its own vector, so the bytes after it are not within reach of a read
    // that goes too far. The result is ignored, since either outcome is fine here.
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
        (void)failure(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
    // The seed is fixed and the output of mt19937 is set by the C++ standard, so a failing round
    // can be repeated.
    std::mt19937 random(11);
    for (int i = 0; i < 300; ++i) {
        // Starts again from the valid frame each round, so at most four bytes are changed and much
        // of the header structure stays for the parser to follow.
        Bytes noise = whole;
        for (int k = 0; k < 4; ++k)
            noise[random() % noise.size()] = static_cast<std::uint8_t>(random());
        (void)failure(noise);
    }
}

// What a test may vary in the header metadata. The defaults agree with the frame that blemFrame()
// builds by default, so a test that sets one value gets the findings of that value alone.
struct Header {
    KLVKey coding = MPEG4_SIMPLE_STUDIO_PROFILE_L2;
    MXFRational editRate = EDIT_RATE_25_1;
    std::function<void(CDCIPictureDescriptor&, MPEG4VideoSubDescriptor&)> setup;
};

// Preface (MPEG frame-wrapped) -> storage -> material package with one timeline track, and a
// source package with a 1920x1080 progressive 10-bit 4:2:2 CDCI descriptor and its MPEG-4 sub-descriptor.
std::vector<std::shared_ptr<MetadataRoot>> blemModel(Header const& h = {})
{
    auto preface = std::make_shared<Preface>();
    preface->setEssenceContainers({MPEG_ES_FRAME_WRAP});
    auto storage = std::make_shared<ContentStorage>();
    preface->setContentStorage(storage);
    auto material = std::make_shared<MaterialPackage>();
    auto track = std::make_shared<TimelineTrack>();
    track->setEditRate(h.editRate);
    material->addTrack(track);
    // The material package is added first and the source package second. Code that fetches the
    // source package by index 1 depends on this order.
    storage->addPackage(material);
    auto source = std::make_shared<SourcePackage>();
    auto descriptor = std::make_shared<CDCIPictureDescriptor>();
    descriptor->setPictureEssenceCoding(h.coding);
    // Frame layout 0 is a full progressive frame. The interlaced tests set 1, separate fields, and
    // with it a display height of one field, 540.
    descriptor->setFrameLayout(0);
    descriptor->setDisplayWidth(1920);
    descriptor->setDisplayHeight(1080);
    descriptor->setComponentDepth(10);
    descriptor->setHorizontalSubsampling(2);
    descriptor->setVerticalSubsampling(1);
    auto sub = std::make_shared<MPEG4VideoSubDescriptor>();
    sub->setProfileAndLevel(0xE2);
    sub->setBitRate(13107200);
    // Runs after the defaults are set, so it can override them, and is skipped when the header has
    // no function.
    if (h.setup)
        h.setup(*descriptor, *sub);
    descriptor->addGenericSubDescriptor(sub);
    source->setDescriptor(descriptor);
    storage->addPackage(source);
    return {preface};
}

struct Fixture : essence_test::PictureValidatorFixture<BlemBitstreamValidator> {
    explicit Fixture(Header const& h = {}) : PictureValidatorFixture(blemModel(h), MPEG_FRAME_WRAP_ELEMENT) {}
};

TEST(BlemBitstreamValidator, ConformingFramesGiveNoFindingAndEveryEventGoesOn)
{
    Fixture f;
    f.element(blemFrame());
    f.element(blemFrame({}, {0, 2, 5}));
    EXPECT_EQ(f.texts(), Texts{});
    // Three events come once and four come with each element, so two elements make 11. The count
    // shows that the validator hands events on as well as examining them.
    EXPECT_EQ(f.end.events.size(), 3u + 2 * 4u);

    // Two equal fields; 50/2 is 25/1; the coding's registry version octet is not compared.
    KLVKey coding = MPEG4_SIMPLE_STUDIO_PROFILE_L2;
    coding[7] = 0x0D;
    Layer l;
    l.progressive = false;
    // With separate fields the descriptor gives the height of one field, which has to agree with
    // half of the layer's 1080 lines.
    Fixture interlaced({coding, MXFRational{50, 2}, [](CDCIPictureDescriptor& d, MPEG4VideoSubDescriptor&) {
                            d.setFrameLayout(1);
                            d.setDisplayHeight(540);
                        }});
    interlaced.element(blemFrame(l, {0, 1}));
    EXPECT_EQ(interlaced.texts(), Texts{});

    // 13107200 bit/s at 30000/1001 (30 frames a second, rounded up): 54613 bytes a frame.
    Layer ntsc;
    ntsc.frameRateCode = 4;
    // 60000/2002 equals 30000/1001 without being reduced, so the rates must be compared by value.
    // The size is 13107200 / 8 / 30 = 54613.3, cut to 54613; dividing by the exact rate would give
    // 54667.
    Fixture rate({MPEG4_SIMPLE_STUDIO_PROFILE_L2, MXFRational{60000, 2002}, {}});
    rate.element(blemFrame(ntsc, {0, 1}, 54613));
    EXPECT_EQ(rate.texts(), Texts{});
}

TEST(BlemBitstreamValidator, DescriptorMismatchesAreReportedOnce)
{
    // Each value set here differs from the default frame, and the coding and edit rate do too.
    // Vertical subsampling still agrees, so the chroma finding comes from the horizontal value,
    // where 1 would mean 4:4:4.
    Fixture f({MPEG4_SIMPLE_STUDIO_PROFILE_L3, EDIT_RATE_30_1, [](CDCIPictureDescriptor& d, MPEG4VideoSubDescriptor& s) {
                   d.setFrameLayout(1);
                   d.setDisplayWidth(1280);
                   d.setDisplayHeight(720);
                   d.setComponentDepth(8);
                   d.setHorizontalSubsampling(1);
                   s.setBitRate(50000000);
               }});
    // The second frame has the same mismatches but must add nothing to the list.
    for (int i = 0; i < 2; ++i)
        f.element(blemFrame());
    EXPECT_EQ(f.texts(), (Texts{
                             "inconsistent pictureEssenceCoding and Blem profile and level",
                             "progressive_sequence inconsistent with header metadata PictureDescriptor.FrameLayout",
                             "chroma_format inconsistent with header metadata PictureDescriptor.Subsampling",
                             "bits_per_pixel inconsistent with header metadata CDCIDescriptor.ComponentDepth",
                             "video_object_layer_width inconsistent with header metadata PictureDescriptor.DisplayWidth",
                             "video_object_layer_height inconsistent with header metadata PictureDescriptor.DisplayHeight",
                             "frame_rate_code inconsistent with header metadata TimelineTrack.EditRate",
                             "bit_rate inconsistent with header metadata MPEGDescriptor.BitRate",
                         }));
    for (auto const& finding : f.handler.findings) {
        EXPECT_EQ(finding.level, 1);
        EXPECT_EQ(finding.code, E_MXFVALIDATOR_INCONSISTENT_BLEM_BITSTREAM_METADATA);
    }
}

TEST(BlemBitstreamValidator, ProfileCodingAndSizeFindingsComeOncePerFile)
{
    Layer interlaced;
    interlaced.progressive = false;
    Fixture f({MPEG4_SIMPLE_STUDIO_PROFILE_L2, EDIT_RATE_25_1, [](CDCIPictureDescriptor& d, MPEG4VideoSubDescriptor&) {
                   d.setFrameLayout(1);
                   d.setDisplayHeight(540);
               }});
    Bytes unequal = blemFrame(interlaced);
    // The extra bytes go at the end of the data, which is in the second field, so its size grows
    // from 32768 to 32772 and that of the first stays.
    unequal.resize(unequal.size() + 4); // the second field is 4 bytes longer
    f.element(unequal);
    f.element(unequal);
    // A profile and level without a coding label: one finding, and the check goes on.
    f.element(blemFrame(interlaced, {0, 1}, 65536, 0xE7));
    // This profile does have a coding label, but not that of L2. Its finding shows that the frame
    // before it, which had no label, did not use up this check.
    f.element(blemFrame(interlaced, {0, 1}, 65536, 0xE3));
    f.element(blemFrame(interlaced, {0, 2, 1}));
    // Frames are numbered from 0, so the fifth element is reported as frame 4.
    EXPECT_EQ(f.texts(), (Texts{
                             "unexpected Blem frame size, expected 65536, actual 65540",
                             "Blem odd and even fields are not the same size, first 32768, second 32772",
                             "inconsistent Blem profile and level",
                             "inconsistent pictureEssenceCoding and Blem profile and level",
                             "error parsing Blem bitstream for frame 4: assertion failure: correct macroblock number",
                         }));
    // Level 2 goes with the errors in the bitstream itself, the unequal fields and the parse
    // failure; the disagreements with size or metadata have level 1.
    std::vector<int> const levels = {1, 2, 1, 1, 2};
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(f.handler.findings[i].level, levels[i]) << f.handler.findings[i].text;
    EXPECT_EQ(f.handler.findings[1].code, E_MXFVALIDATOR_BLEM_BITSTREAM_ERROR);
    EXPECT_EQ(f.handler.findings[4].code, E_MXFVALIDATOR_BLEM_BITSTREAM_ERROR);
}

TEST(BlemBitstreamValidator, AnElementTheReaderCouldNotGatherIsPassedOnUnexamined)
{
    Fixture f;
    // Two elements with just a size and no data, one of them with the largest 64-bit value, so
    // nothing may be allocated or added up from that size.
    f.ungathered(1ULL << 30);
    f.ungathered(~0ULL);
    f.element(blemFrame({}, {0, 2, 1}));
    // The bad frame is reported as number 2: the two elements before it are not examined but still
    // count.
    EXPECT_EQ(f.texts(),
              Texts{"error parsing Blem bitstream for frame 2: assertion failure: correct macroblock number"});
    EXPECT_EQ(f.end.events.size(), 3u + 3 * 4u);
}

// No bit rate, or a frame_rate_code without a rate, leaves no expected frame size: no division by
// zero, and the size check stays armed for later frames.
TEST(BlemBitstreamValidator, FramesWithoutAnExpectedSizeAreNotSized)
{
    Fixture f;
    Layer noRate;
    noRate.frameRateCode = 0;
    Layer noBits;
    noBits.firstHalf = 0;
    // 13107200 / 8 / 25 would make 65536 bytes the expected size. These two frames have 100 bytes
    // and lack one factor each, so each gives the finding for that factor and none for its size.
    f.element(blemFrame(noRate, {0, 1}, 100));
    f.element(blemFrame(noBits, {0, 1}, 100));
    // Both factors are present again, and the size is now reported. The finding would be missing
    // if the earlier frames had used up the check.
    f.element(blemFrame({}, {0, 1}, 100));
    EXPECT_EQ(f.texts(), (Texts{
                             "frame_rate_code inconsistent with header metadata TimelineTrack.EditRate",
                             "bit_rate inconsistent with header metadata MPEGDescriptor.BitRate",
                             "unexpected Blem frame size, expected 65536, actual 100",
                         }));
}

TEST(BlemBitstreamValidator, OnlyStudioProfileCodingsAreExamined)
{
    // An MPEG-2 coding in the same container: frames pass unexamined.
    Fixture mpeg2({MPEG2_422P_HL_LONG_GOP, EDIT_RATE_25_1, {}});
    // Ten zero bytes are no Blem frame and would give a parse finding if they were examined.
    mpeg2.element(Bytes(10));
    EXPECT_EQ(mpeg2.texts(), Texts{});
    // An RGBA descriptor is 4:4:4 and names its component size.
    auto roots = blemModel();
    Fixture rgba;
    // The fixture has already delivered its own model, so metadata is started again before the
    // second one is handed over; the element has to come after both.
    rgba.validator.startMetadata();
    auto preface = std::dynamic_pointer_cast<Preface>(roots.front());
    auto source = std::dynamic_pointer_cast<SourcePackage>(preface->getContentStorage()->getPackageAt(1));
    auto descriptor = std::make_shared<RGBAPictureDescriptor>();
    descriptor->setPictureEssenceCoding(MPEG4_SIMPLE_STUDIO_PROFILE_L2);
    // Pairs of component code and bit size, ended by zeros. The 12 bits differ from the frame's
    // 10.
    descriptor->setPixelLayout({'R', 12, 'G', 12, 'B', 12, 0, 0});
    // Replaces the CDCI descriptor together with its MPEG-4 sub-descriptor. The new one sets no
    // frame layout, display size or bit rate, and the expected findings name none of these.
    source->setDescriptor(descriptor);
    rgba.validator.model(roots);
    rgba.element(blemFrame());
    EXPECT_EQ(rgba.texts(), (Texts{
                                "rgb_components inconsistent with header metadata RGBAPictureDescriptor",
                                "chroma_format inconsistent with header metadata PictureDescriptor.Subsampling",
                                "bits_per_pixel inconsistent with header metadata RGBADescriptor.Components.Size",
                            }));
}

} // namespace blem_test
