// Tests of the AVC bitstream validator: descriptor values gathered from the header metadata, the
// merge rule, the picture essence coding check, the end-of-stream GOP checks and the reporters.
#include "essence/AVCBitstreamValidator.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "TestHandlers.h"
#include "VirtualSlots.h"

namespace {

using essence_test::RecordingChainEnd;
using essence_test::RecordingErrorHandler;

// Index events go into a list of their own, apart from those of RecordingChainEnd, so an event
// passed to the wrong successor is missing from one list and extra in the other.
class RecordingIndexEnd : public MXFIndexHandler {
public:
    void startIndex() override { events.emplace_back("startIndex"); }
    void endIndex() override { events.emplace_back("endIndex"); }
    void handle(MXFIndexTableSegment const&) override { events.emplace_back("handle"); }
    std::vector<std::string> events;
};

// The input of avcModel. The defaults give a 1920x1080 picture at 25 frames per second without a
// coding label or an AVC sub-descriptor, so a test sets only what it is about.
struct Picture {
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    std::uint8_t frameLayout = 0;
    KLVKey coding;                                  // none when all zero
    std::shared_ptr<AVCVideoSubDescriptor> avc;     // none when null
    std::vector<MXFRational> trackRates{EDIT_RATE_25_1};
};

// Preface (AVC and AES3 containers) -> storage -> material package with one timeline track per
// rate, and a source package with a CDCI picture descriptor.
std::vector<std::shared_ptr<MetadataRoot>> avcModel(Picture const& p)
{
    auto preface = std::make_shared<Preface>();
    // The AVC label among the containers is what makes the validator treat the file as AVC;
    // EndOfStreamChecks replaces this list to switch the checks off.
    preface->setEssenceContainers({AES3_FRAME_WRAP, AVC_BYTE_FRAME_WRAP});
    auto storage = std::make_shared<ContentStorage>();
    preface->setContentStorage(storage);
    auto material = std::make_shared<MaterialPackage>();
    // The tracks keep the order of trackRates. That order matters, because the edit rate is taken
    // from the first timeline track with a usable denominator.
    for (MXFRational const& rate : p.trackRates) {
        auto track = std::make_shared<TimelineTrack>();
        track->setEditRate(rate);
        material->addTrack(track);
    }
    storage->addPackage(material);
    auto source = std::make_shared<SourcePackage>();
    auto descriptor = std::make_shared<CDCIPictureDescriptor>();
    descriptor->setDisplayWidth(p.width);
    descriptor->setDisplayHeight(p.height);
    descriptor->setFrameLayout(p.frameLayout);
    descriptor->setComponentDepth(10);
    descriptor->setHorizontalSubsampling(2);
    // An all-zero key leaves the property unset, so the validator sees a descriptor without a
    // coding and not one with an unknown label.
    if (p.coding != KLVKey())
        descriptor->setPictureEssenceCoding(p.coding);
    if (p.avc)
        descriptor->addGenericSubDescriptor(p.avc);
    source->setDescriptor(descriptor);
    storage->addPackage(source);
    return {preface};
}

// Properties that setup does not touch stay undeclared, so a test gets findings only for the
// values it sets itself.
std::shared_ptr<AVCVideoSubDescriptor> subDescriptor(std::function<void(AVCVideoSubDescriptor&)> const& setup)
{
    auto avc = std::make_shared<AVCVideoSubDescriptor>();
    setup(*avc);
    return avc;
}

// The recorders and the error handler are declared before the validator that refers to them.
// Members are destroyed in reverse order, so they outlive it; moving the validator up would break
// that.
struct Fixture {
    RecordingChainEnd end;
    RecordingIndexEnd indexEnd;
    RecordingErrorHandler handler;
    // One recorder serves as the successor for three of the handler interfaces, which puts their
    // events into a single list and makes the order across interfaces testable.
    AVCBitstreamValidator validator{end, end, end, indexEnd, 0};

    Fixture() { validator.setErrorHandler(&handler); }

    // Delivers one complete set of header metadata. Calling it again on the same fixture acts as a
    // later partition repeating the metadata, with the values gathered earlier still in force.
    void header(Picture const& p)
    {
        validator.startMetadata();
        validator.model(avcModel(p));
        validator.endMetadata();
    }

    std::vector<std::string> texts() const { return handler.texts(); }
};

using Texts = std::vector<std::string>;

TEST(AVCBitstreamValidator, PassesEveryEventOnOnce)
{
    Fixture f;
    f.validator.startMetadata();
    // Without roots there is nothing that declares AVC, so the endStream(false) below must not
    // produce findings either.
    f.validator.model({});
    f.validator.endMetadata();
    f.validator.xmlMetadata(nullptr, 0);
    f.validator.startStream();
    f.validator.startEssence(0);
    f.validator.startEditUnit();
    f.validator.endEditUnit();
    f.validator.endEssence();
    f.validator.startIndex();
    f.validator.handle(MXFIndexTableSegment());
    f.validator.endIndex();
    f.validator.endStream(false);
    // The whole list is compared, so an event that is lost, doubled or passed on out of order
    // fails the test.
    EXPECT_EQ(f.end.events, (Texts{"startMetadata", "model", "endMetadata", "xmlMetadata", "startStream",
                                   "startEssence", "startEditUnit", "endEditUnit", "endEssence", "endStream"}));
    EXPECT_EQ(f.indexEnd.events, (Texts{"startIndex", "handle", "endIndex"}));
    EXPECT_TRUE(f.handler.findings.empty());
}

TEST(AVCBitstreamValidator, FirstDeclaredValueIsTheReference)
{
    Fixture f;
    // Declares nothing but the profile, so a finding can only come from merging that value.
    auto profile = [](std::uint8_t value) {
        Picture p;
        p.avc = subDescriptor([value](AVCVideoSubDescriptor& avc) { avc.setProfile(value); });
        return p;
    };
    f.header(profile(110));
    f.header(profile(110));
    EXPECT_TRUE(f.handler.findings.empty());
    f.header(profile(122)); // the footer declares another profile
    f.header(profile(244)); // reported once per file
    // Going back to the first value adds no finding, and neither did 244: the single text expected
    // next belongs to 122, the first value that differed from 110.
    f.header(profile(110));
    ASSERT_EQ(f.texts(), Texts{"inconsistent AVC profile"});
    EXPECT_EQ(f.handler.findings[0].level, 1);
    EXPECT_EQ(f.handler.findings[0].code, E_MXFVALIDATOR_INCONSISTENT_AVC_BITSTREAM_METADATA);

    // The same rule for values seen in the bitstream, which the access-unit checks merge.
    std::optional<std::uint8_t> level;
    // The caller owns the value and its flag; mergeValue updates both, so each merged property is
    // reported independently of the others.
    bool reported = false;
    // The first call finds the optional empty and stores 41; the second compares equal. Neither
    // may set the flag.
    f.validator.mergeValue(level, reported, 41, "inconsistent AVC level");
    f.validator.mergeValue(level, reported, 41, "inconsistent AVC level");
    EXPECT_FALSE(reported);
    f.validator.mergeValue(level, reported, 40, "inconsistent AVC level");
    EXPECT_TRUE(reported);
    // The differing 40 is reported but not stored: up to the report the first value remains the
    // reference.
    EXPECT_EQ(level, 41);
    f.validator.mergeValue(level, reported, 50, "inconsistent AVC level");
    EXPECT_EQ(level, 50); // after the report values are only stored
    EXPECT_EQ(f.texts(), (Texts{"inconsistent AVC profile", "inconsistent AVC level"}));
}

TEST(AVCBitstreamValidator, PictureEssenceCodingAgainstProfile)
{
    KLVKey const class100at2997p = AVC_HIGH_422_INTRA_CLASS100_1080_29_97P;
    KLVKey otherVersion = class100at2997p;
    // Byte 7 of the label is the version byte. A label that differs there alone must still count
    // as the same coding.
    otherVersion[7] = 0x0d;
    struct Case {
        const char* name;
        Picture picture;
        std::uint8_t profileIdc;
        bool reported;
    };
    Picture p2997;
    p2997.trackRates = {EDIT_RATE_30000_1001};
    p2997.coding = class100at2997p;
    Picture version = p2997;
    version.coding = otherVersion;
    Picture withSubDescriptor = p2997;
    // The sub-descriptor declares no properties; its presence alone turns the label check off. The
    // same label with profile 110 is reported when there is none.
    withSubDescriptor.avc = std::make_shared<AVCVideoSubDescriptor>();
    Picture rateFromSecondTrack;
    rateFromSecondTrack.coding = AVC_HIGH_422_INTRA_CLASS100_1080_25P;
    // A rate of 0/0 cannot be used, so the search moves on to the second track, whose 25/1 fits
    // the 25P label.
    rateFromSecondTrack.trackRates = {MXFRational{0, 0}, EDIT_RATE_25_1};
    Picture rateFromFirstTrack = rateFromSecondTrack;
    // Here the first track already has a usable rate, 30000/1001. It is taken although the next
    // track would fit the 25P label, and the check reports the mismatch.
    rateFromFirstTrack.trackRates = {EDIT_RATE_30000_1001, EDIT_RATE_25_1};
    Case const cases[] = {
        {"class 100 label, intra 122", p2997, 122, false},
        {"class 100 label, intra 110", p2997, 110, true},
        {"label differing in the version byte only", version, 122, false},
        {"with an AVC sub-descriptor the label is not read", withSubDescriptor, 110, false},
        {"edit rate of the first timeline track with a denominator", rateFromSecondTrack, 122, false},
        {"a rate that does not fit the label", rateFromFirstTrack, 122, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.header(c.picture);
        // 0x10 is the constraint value for which the table in ExpectedPictureEssenceCoding yields
        // the intra labels; with 0x00 the same profile gives the general one.
        f.validator.checkPictureEssenceCoding(c.profileIdc, 0x10);
        f.validator.checkPictureEssenceCoding(c.profileIdc, 0x10); // once per file
        Texts const expected =
            c.reported ? Texts{"inconsistent pictureEssenceCoding and AVC profile"} : Texts{};
        EXPECT_EQ(f.texts(), expected);
    }
}

TEST(AVCBitstreamValidator, ExpectedPictureEssenceCoding)
{
    // When fullFrame is false, height is that of one field: the 1080-line interlaced rows carry
    // 540. The rate counts frames, so the 59.94I row has 30000/1001.
    struct Case {
        std::uint8_t profileIdc;
        std::uint8_t constraints;
        std::uint32_t width;
        std::uint32_t height;
        bool fullFrame;
        MXFRational rate;
        std::uint32_t bitRate;
        KLVKey expected;
    };
    // A bit rate is written as whole frames per second times the bits of one frame, with 24, 30
    // and 60 standing for the rates over 1001. For class 100 at 25 frames that is 25 x 4472832 =
    // 111820800. A bit rate of 0 gives no class, so the generic intra label is expected.
    Case const cases[] = {
        {66, 0x10, 1920, 1080, true, EDIT_RATE_25_1, 0, AVC_BASELINE_PROFILE},
        {100, 0x00, 1920, 1080, true, EDIT_RATE_25_1, 0, AVC_HIGH_PROFILE},
        {122, 0x00, 1920, 1080, true, EDIT_RATE_25_1, 0, AVC_HIGH_422_PROFILE},
        {44, 0x00, 1920, 1080, true, EDIT_RATE_25_1, 0, AVC_CAVLC_444_INTRA},
        {244, 0x10, 1920, 1080, true, EDIT_RATE_25_1, 0, AVC_HIGH_444_INTRA},
        {244, 0x00, 1920, 1080, true, EDIT_RATE_25_1, 0, AVC_HIGH_444_PREDICTIVE_PROFILE},
        {122, 0x10, 1920, 1080, true, EDIT_RATE_25_1, 0, AVC_HIGH_422_INTRA},
        {122, 0x10, 1920, 1080, true, EDIT_RATE_25_1, 25 * 4472832, AVC_HIGH_422_INTRA_CLASS100_1080_25P},
        {122, 0x10, 1920, 540, false, EDIT_RATE_25_1, 25 * 4472832, AVC_HIGH_422_INTRA_CLASS100_1080_50I},
        {122, 0x10, 1920, 540, false, EDIT_RATE_25_1, 25 * 9076736, AVC_HIGH_422_INTRA_CLASS200_1080_50I},
        {122, 0x10, 1280, 720, true, EDIT_RATE_50_1, 50 * 2232320, AVC_HIGH_422_INTRA_CLASS100_720_50P},
        {122, 0x10, 1920, 1080, true, EDIT_RATE_24000_1001, 24 * 3702784, AVC_HIGH_422_INTRA_CLASS100_1080_29_97P},
        {110, 0x10, 1440, 1080, true, EDIT_RATE_25_1, 25 * 2170880, AVC_HIGH_10_INTRA_CLASS50_1080_25P},
        {110, 0x10, 1440, 540, false, EDIT_RATE_30000_1001, 30 * 1785856, AVC_HIGH_10_INTRA_CLASS50_1080_59_94I},
        {110, 0x10, 960, 720, true, EDIT_RATE_60000_1001, 60 * 888832, AVC_HIGH_10_INTRA_CLASS50_720_59_94P},
        // Class 100 payload at a size and rate with no class label: the generic intra label.
        {122, 0x10, 1920, 1080, true, EDIT_RATE_30_1, 30 * 3702784, AVC_HIGH_422_INTRA},
        {122, 0x10, 1920, 1080, true, MXFRational{0, 0}, 25 * 4472832, AVC_HIGH_422_INTRA},
        {110, 0x10, 1440, 1080, true, EDIT_RATE_25_1, 0, AVC_HIGH_10_INTRA},
        {110, 0x00, 1440, 1080, true, EDIT_RATE_25_1, 25 * 2170880, AVC_HIGH_10_PROFILE},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.profileIdc) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                     " bit rate " + std::to_string(c.bitRate));
        EXPECT_EQ(expectedAVCPictureEssenceCoding(c.profileIdc, c.constraints, c.width, c.height, c.fullFrame, c.rate,
                                                  c.bitRate),
                  c.expected);
    }
    try {
        (void)expectedAVCPictureEssenceCoding(83, 0, 1920, 1080, true, EDIT_RATE_25_1, 0);
        FAIL() << "no exception";
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: recognized profile");
    }
}

TEST(AVCBitstreamValidator, EndOfStreamChecks)
{
    // No picture reached the validator: GOP length 1, no B pictures, every GOP closed.
    Picture p;
    // Separate fields and the four values below are declared without a single access unit being
    // delivered, so the comparison runs against the validator's starting values.
    p.frameLayout = 1; // separate fields
    p.avc = subDescriptor([](AVCVideoSubDescriptor& avc) {
        avc.setMaxGOP(0);
        avc.setClosedGOP(false);
        avc.setDecodingDelay(2);
        avc.setMaximumRefFrames(0);
    });
    // A stream stopped by a fatal error is not compared.
    Fixture stopped;
    // Uses the same picture that yields three findings below, so the true passed to endStream is
    // the only reason for the silence here.
    stopped.header(p);
    stopped.validator.endStream(true);
    EXPECT_TRUE(stopped.handler.findings.empty());

    Fixture f;
    f.header(p);
    f.validator.endStream(false);
    // Decoding delay 2, ClosedGOP false and MaxGOP 0 are reported, in this order. MaximumRefFrames
    // 0 is declared as well but gives no finding.
    EXPECT_EQ(f.texts(), (Texts{"inconsistent decoding delay",
                                "AVCSubDescriptor.ClosedGOP (false) inconsistent with bitstream (true)",
                                "AVCSubDescriptor.MaxGOP (0) inconsistent with bitstream (1)"}));

    // Header metadata that is not AVC switches the checks off.
    Fixture other;
    // The steps of Fixture::header are written out because the container list must be changed
    // between building the model and delivering it.
    other.validator.startMetadata();
    auto roots = avcModel(p);
    // The cast relies on avcModel returning the preface as its first root. The new list drops the
    // AVC label and keeps AES3, while the descriptor stays as contradictory as before.
    std::static_pointer_cast<Preface>(roots[0])->setEssenceContainers({AES3_FRAME_WRAP});
    other.validator.model(roots);
    other.validator.endStream(false);
    EXPECT_TRUE(other.handler.findings.empty());
}

TEST(AVCBitstreamValidator, Reporters)
{
    RecordingErrorHandler handler;
    std::set<std::string> names;

    // With a null handler the failed check still returns false, but the name is not noted. Noting
    // it would silence the first report that has a handler.
    EXPECT_FALSE(reportUnexpectedValue(false, "level", names, nullptr));
    EXPECT_TRUE(names.empty()); // nothing noted without a handler
    EXPECT_TRUE(reportUnexpectedValue(true, "level", names, &handler));
    // The result follows the check each time, while the finding is made once: the second identical
    // call returns false again and adds nothing.
    EXPECT_FALSE(reportUnexpectedValue(false, "level", names, &handler));
    EXPECT_FALSE(reportUnexpectedValue(false, "level", names, &handler));
    reportHeaderMetadataInconsistency(false, "chroma_format_idc", "CDCIPictureDescriptor.Subsampling", names, &handler);
    reportHeaderMetadataInconsistency(false, "chroma_format_idc", "CDCIPictureDescriptor.Subsampling", names, &handler);
    // A check that passes leaves no finding, whatever the two names are, so this call does not
    // count towards the total of three.
    reportHeaderMetadataInconsistency(true, "bit_depth_luma_minus8", "X", names, &handler);

    AVCHRDParameters hrd;
    // cpb_cnt_minus1 is one less than the number of schedules, so 0 means one. A bit_rate_scale of
    // 0 multiplies by 2 to the power of 6 + 0, which is 64.
    hrd.cpb_cnt_minus1 = 0;
    hrd.bit_rate_scale = 0;
    hrd.bit_rate_value_minus1 = {1562499};
    // 1562500 x 64 = 100000000 equals the declared maximum, so there is no finding.
    checkHRDBitRate(hrd, 100000000, "nal_hrd_parameters", names, &handler); // (1562499 + 1) x 64
    // The computed rate is now 1 below the declared maximum and is still reported: the two have to
    // be equal, the maximum is not just an upper bound. The next call repeats the name and stays
    // silent.
    checkHRDBitRate(hrd, 100000001, "nal_hrd_parameters", names, &handler);
    checkHRDBitRate(hrd, 100000002, "nal_hrd_parameters", names, &handler);
    // Six schedules are announced but a single value is present. The walk must stop after that
    // value, which matches the maximum; a finding under the new name would be the fourth.
    hrd.cpb_cnt_minus1 = 5; // fewer values than schedules: the walk ends with the values
    checkHRDBitRate(hrd, 100000000, "vcl_hrd_parameters", names, &handler);

    // An ASSERT, because the lines below index the findings and must not run when there are fewer
    // than three.
    ASSERT_EQ(handler.findings.size(), 3u);
    EXPECT_EQ(handler.findings[0].text, "unexpected level value");
    EXPECT_EQ(handler.findings[0].code, E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS);
    EXPECT_EQ(handler.findings[1].text,
              "chroma_format_idc inconsistent with header metadata CDCIPictureDescriptor.Subsampling");
    EXPECT_EQ(handler.findings[1].code, E_MXFVALIDATOR_INCONSISTENT_AVC_BITSTREAM_METADATA);
    EXPECT_EQ(handler.findings[2].text,
              "nal_hrd_parameters.bit_rate_value_minus1 inconsistent with header metadata "
              "AVCSubDescriptor.MaximumBitRate");
    for (auto const& finding : handler.findings)
        EXPECT_EQ(finding.level, 1);
}

TEST(AVCBitstreamValidator, VirtualOperationsInTheirSlots)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "member pointers read as the x86-64 Itanium layout";
#else
    using V = AVCBitstreamValidator;
    // The list gives the virtual operations in their expected table order, counted from slot 2.
    // Adding, removing or reordering a virtual function in the class or its bases shifts the slots
    // and fails here, even though the code still compiles.
    expectSlotsFrom(2, {
        virtualSlotOf(&V::startMetadata), virtualSlotOf(&V::endMetadata), virtualSlotOf(&V::model),
        virtualSlotOf(&V::xmlMetadata), virtualSlotOf(&V::setErrorHandler), virtualSlotOf(&V::accessUnit),
        virtualSlotOf(&V::startEssence), virtualSlotOf(&V::endEssence), virtualSlotOf(&V::startEditUnit),
        virtualSlotOf(&V::endEditUnit), virtualSlotOf(&V::startSlice), virtualSlotOf(&V::endSlice),
        virtualSlotOf(&V::startCBEDelta), virtualSlotOf(&V::endCBEDelta), virtualSlotOf(&V::startVBEDelta),
        virtualSlotOf(&V::endVBEDelta),
        virtualSlotOf(&V::runIn), virtualSlotOf(&V::startStream), virtualSlotOf(&V::endStream),
        virtualSlotOf(&V::startPartition), virtualSlotOf(&V::endPartition), virtualSlotOf(&V::randomIndex),
        virtualSlotOf(&V::startIndex), virtualSlotOf(&V::endIndex), virtualSlotOf(&V::handle),
    });
#endif
}

} // namespace
