// Codec texts from master metadata, bit-rate texts and rel kinds.
#include <discmeta/NrtCodecTexts.h>

#include <functional>
#include <memory>
#include <string>

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <nalo/NALODefaultMetadata.h>
#include <util/assertion.h>

using namespace merid;

namespace {

// Returns the what() text of the std::exception that the call throws, or "no exception", so a call
// that fails to throw shows up as a text mismatch. Something not derived from std::exception
// passes through to the test framework.
std::string failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "no exception";
}

struct Picture {
    std::uint32_t format;
    std::uint32_t bitRate;
    // For an interlaced picture the height is that of one field: 540 with progressive false is
    // expected as 1080 in the codec text.
    std::uint32_t width, height;
    bool progressive;
    std::uint16_t profileAndLevel;
    std::uint8_t constraint;
    MXFRational rate;
};

// Picture has no studio profile flag; a test that needs one sets it on the returned metadata
// before the call.
std::shared_ptr<NALODefaultMetadata> metadataOf(const Picture& p)
{
    auto m = std::make_shared<NALODefaultMetadata>();
    m->setEssenceFormat(NALOEssenceFormat::Enum(p.format));
    m->setBitRate(p.bitRate);
    m->setDisplaySize({p.width, p.height});
    m->setProgressive(p.progressive);
    m->setProfileAndLevel(p.profileAndLevel);
    m->setProfileConstraint(p.constraint);
    m->setEditRate(p.rate);
    return m;
}

// The AVC rows tie the class in the name to the exact bit rate: 49999872 gives AVC50, while
// 50000000 gives plain AVC. The low byte of profileAndLevel is the level in decimal, so 0x29 is 41
// and reads L41, and 0x28 is 40 and reads L4. Constraint 0x10 turns H422P into H422IP.
TEST(NrtCodecTexts, VideoCodecTextOfEachFamily)
{
    struct Case {
        Picture picture;
        std::string expected;
    } cases[] = {
        {{0x0101, 50000000, 720, 304, false, 0, 0, {25, 1}}, "QDT50"},
        {{0x0206, 49999872, 1920, 1080, true, 0x7A29, 0, {25, 1}}, "AVC50_1920_1080_H422P@L41"},
        {{0x0206, 50000000, 1920, 1080, true, 0x7A29, 0, {25, 1}}, "AVC_1920_1080_H422P@L41"},
        {{0x0206, 111820800, 1920, 1080, true, 0x7A29, 0x10, {25, 1}}, "AVC100_1920_1080_H422IP@L41"},
        {{0x0206, 0, 1920, 540, false, 0x7A28, 0x10, {0, 0}}, "AVC_1920_1080_H422IP@L4"},
        {{0x0208, 0, 1920, 1080, true, 4, 0, {25, 1}}, "ProRes422_HQ_1920_1080"},
        {{0x0203, 50000000, 1920, 540, false, 130, 0, {25, 1}}, "MPEG2HD50CBR_1920_1080_422P@HL"},
        {{0x0205, 0, 4096, 2160, true, 0x0410, 0, {25, 1}}, "VX2RAWHQ_4096_2160"},
        {{0x0207, 0, 1920, 1080, true, 1235, 0, {25, 1}}, "VC3_HIGH_1920_1080_10"},
        {{0x0304, 0, 0, 0, false, 0, 0, {0, 0}}, "RV-SubStream"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(videoCodecText(metadataOf(c.picture), false, false, false), c.expected);

    // AVC flags and the proxy form.
    EXPECT_EQ(videoCodecText(metadataOf({0x0206, 0, 1280, 720, true, 0x4D1F, 0, {30000, 1001}}), true, true, false),
              "AVCCBG_Proxy_1280_720_MP@L31");
}

// A zero edit rate is an error where the text depends on the rate. The AVC row with bit rate 0 and
// rate 0/0 in the test above still gets its text.
TEST(NrtCodecTexts, UnsupportedParametersAndZeroRatesThrow)
{
    struct Case {
        Picture picture;
        bool studio;
        std::string failure;
    } cases[] = {
        {{0x0101, 1, 720, 304, false, 0, 0, {25, 1}}, false, "valid D-10 bitRate"},
        {{0x0208, 0, 1920, 1080, true, 7, 0, {25, 1}}, false, "recognised profile and level"},
        {{0x0206, 0, 1920, 1080, true, 0x4229, 0, {25, 1}}, false, "valid AVC profile"},
        {{0x00FF, 0, 0, 0, false, 0, 0, {25, 1}}, false, "valid essence format"},
        // A zero edit rate denominator never divides.
        {{0x0203, 50000000, 1920, 1080, true, 0, 0, {25, 0}}, true, "non-zero edit rate"},
        {{0x0206, 50000000, 3840, 2160, true, 0x7A33, 0x10, {0, 0}}, false, "non-zero edit rate"},
    };
    for (const Case& c : cases) {
        auto m = metadataOf(c.picture);
        m->setMPEG4StudioProfile(c.studio);
        // The whole text is compared, so a row also fails when a different assertion fires first.
        // The table leaves out the common prefix.
        EXPECT_EQ(failureOf([&] { videoCodecText(m, false, false, false); }), "assertion failure: " + c.failure);
    }
}

TEST(NrtCodecTexts, FormatFpsOfEditRates)
{
    struct Case {
        MXFRational rate;
        bool progressive;
        std::string expected;
    } const cases[] = {
        {{30000, 1001}, false, "59.94i"},
        {{24000, 1001}, true, "23.98p"},
        {{25, 1}, false, "50i"},
        {{25, 1}, true, "25p"},
        {{1, 2}, true, "0.5p"},
        // Below 1 two digits, negative rates included.
        {{-30000, 1001}, true, "-30p"},
        // A zero denominator gives the texts of the double division, never an exception.
        {{25, 0}, false, "infi"},
        {{-25, 0}, true, "-infp"},
        {{0, 0}, false, "-nani"},
    };
    for (const Case& c : cases) {
        // The other fields stay the same in all rows, so a difference in the text comes from the
        // scan mode or the rate.
        Picture picture{0x0101, 50000000, 720, 304, c.progressive, 0, 0, c.rate};
        EXPECT_EQ(formatFpsText(*metadataOf(picture)), c.expected) << c.rate.numerator << "/" << c.rate.denominator;
    }
}

// The result is not always the format that produced the text: videoCodecText() writes the ProRes
// name for 0x0208, and the same name classifies as 0x0008. Two differently named families share
// 0x0203.
TEST(NrtCodecTexts, ClassifyVideoCodec)
{
    EXPECT_EQ(classifyVideoCodec("MPEG4Blem_HQ_1920_1080_422"), 0x0203);
    EXPECT_EQ(classifyVideoCodec("MPEG2HD50CBR_1920_1080_422P@HL"), 0x0203);
    EXPECT_EQ(classifyVideoCodec("RV-SubStream"), 0x0304);
    EXPECT_EQ(classifyVideoCodec("SD_10"), 0x0009);
    EXPECT_EQ(classifyVideoCodec("ProRes422_HQ_1920_1080"), 0x0008);
    // A known name with one more character, a short fragment and the empty text must all be
    // refused.
    for (const char* bad : {"SD_10x", "AV", ""})
        EXPECT_EQ(failureOf([&] { classifyVideoCodec(bad); }), "assertion failure: valid videoCodec") << bad;
}

// The second argument decides which suffixes are accepted: 0 refuses "/2", 1 takes "/2.5", and 3
// takes "*4tr" and ":5.1ch".
TEST(NrtCodecTexts, AvgRateTexts)
{
    std::string text = "12.5Mbps";
    AvgRate rate = parseAvgRate(text, 0);
    EXPECT_FLOAT_EQ(rate.value, 12.5f);
    EXPECT_EQ(rate.multiplier, 1000000u);

    text = "384kbps/2.5";
    rate = parseAvgRate(text, 1);
    // parseAvgRate() changes its argument and cuts off the suffix it has read, so text is set
    // again before the next parse.
    EXPECT_EQ(text, "384kbps");
    // Channels are kept in tenths, so 2.5 fits an integer as 25 and 5.1 as 51.
    EXPECT_EQ(rate.suffix.channelsTimes10, 25);

    text = "64kbps*4tr";
    EXPECT_EQ(parseAvgRate(text, 3).suffix.tracks, 4);
    text = "256kbps:5.1ch";
    EXPECT_EQ(parseAvgRate(text, 3).suffix.channelsTimes10, 51);

    text = "12.5Mbps/2";
    EXPECT_EQ(failureOf([&] { parseAvgRate(text, 0); }), "assertion failure: invalid avgRate");
    text = "xMbps";
    // The unit is valid but no number stands before it, so the number conversion throws and not an
    // assertion.
    EXPECT_THROW(parseAvgRate(text, 0), boost::bad_lexical_cast);
    for (const char* bad : {"12", "64kbps*4", "1Mbps:ch"}) {
        text = bad;
        // Pins that parsing fails, not the exception type.
        EXPECT_THROW(parseAvgRate(text, 3), std::exception) << bad;
    }

    AvgRateSuffix tracks;
    tracks.tracks = 4;
    // The value is already in the unit that the multiplier selects, so 1.5 with 1000 reads 1.5kbps
    // and is not scaled.
    EXPECT_EQ(formatAvgRate(1.5f, 1000, tracks, 3), "1.5kbps*4tr");
    EXPECT_EQ(failureOf([&] { formatAvgRate(1.5f, 1000, tracks, 0); }), "assertion failure: valid avgRate");
    // 12.2 has no exact float form but must still read 12.2; whole values get no decimals.
    EXPECT_EQ(formatAvgRate(12.2f, 1000000, {}, 0), "12.2Mbps");
    EXPECT_EQ(formatAvgRate(50.0f, 1000000, {}, 0), "50Mbps");
    EXPECT_EQ(formatAvgRate(0.0f, 1000000, {}, 0), "0Mbps");
}

// Digits at the end of the name become the number: angle12 is kind 6, number 12. An angle needs
// such a number and left must not have one. A plus sign is accepted, while -1 parses but is out of
// range.
TEST(NrtCodecTexts, RelatedToRelKinds)
{
    struct Case {
        const char* text;
        int kind;
        int number;
        // Null when the text must classify. Otherwise the expected assertion, and kind and number
        // are not looked at.
        const char* failure;
    } cases[] = {
        {"subStreamSD", 2, 0, nullptr}, {"angle12", 6, 12, nullptr},        {"backup", 3, 0, nullptr},
        {"other", 0, 0, nullptr},        {"angle", 0, 0, "expected suffix"}, {"left2", 0, 0, "unexpected suffix"},
        {"source100", 0, 0, "valid value"}, {"keyFramex", 0, 0, "valid suffix"}, {"subStreamXX", 0, 0, "valid subStream"},
        {"backup-1", 0, 0, "valid value"},  {"angle+7", 6, 7, nullptr},
        // 2^32 + 5 is beyond 32 bits, not the number 5.
        {"angle4294967301", 0, 0, "valid suffix"},
    };
    for (const Case& c : cases) {
        if (c.failure != nullptr) {
            EXPECT_EQ(failureOf([&] { classifyRelatedToRel(c.text); }), std::string("assertion failure: ") + c.failure);
            continue;
        }
        const RelatedToRel rel = classifyRelatedToRel(c.text);
        EXPECT_EQ(rel.kind, c.kind) << c.text;
        EXPECT_EQ(rel.number, c.number) << c.text;
    }
}

} // namespace
