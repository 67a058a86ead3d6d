// Frame-rate and codec texts against master-metadata fields, and the texts they refuse.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <nalo/NALODefaultMetadata.h>
#include <util/assertion.h>

#include <movapi/CodecDescriptors.h>

namespace {

// Catches assertion failures only; another exception leaves the function and fails the test. A
// call that returns gives "no failure", which cannot equal an expected refusal, so a wrongly
// accepted text is noticed.
std::string failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const util::assertion_failure& e) {
        return e.what();
    }
    return "no failure";
}

// Adds the prefix that what() carries, so the tables need only the condition.
std::string assertion(const std::string& condition) { return "assertion failure: " + condition; }

} // namespace

TEST(FrameRateTexts, EditRates)
{
    struct Row {
        const char* fps;
        std::int32_t numerator;
        std::int32_t denominator;
    };
    // An "i" text counts fields, two to a frame, so "50i" becomes 25/1 and "25i" 25/2. The usual
    // decimal rates map to their exact fractions, "23.98p" to 24000/1001. Another decimal is
    // scaled and left unreduced while it fits, "12.50p" as 1250/100. "21474836.48p" scales to
    // 2147483648/100, too large for a signed 32-bit numerator, and is divided by 4 to
    // 536870912/25.
    const Row rows[] = {
        {"59.94i", 30000, 1001}, {"29.97p", 30000, 1001}, {"23.98p", 24000, 1001}, {"59.94p", 60000, 1001},
        {"50i", 25, 1},          {"25p", 25, 1},          {"25i", 25, 2},          {"25.00p", 25, 1},
        {"12.50p", 1250, 100},   {"variable", 0, 0},      {"119.88p", 120000, 1001}, {"+25p", 25, 1},
        // Scaled numbers beyond 32 bits are taken exactly, and reduced only where they must be.
        {"1.0000000000p", 1, 1},
        {"25.0000000000000000000p", 25, 1},
        {"29.970000000p", 30000, 1001},
        {"59.940000000i", 30000, 1001},
        {"12.500000000p", 25, 2},
        {"21474836.48p", 536870912, 25},
    };
    for (const Row& row : rows) {
        const MXFRational rate = fpsToEditRate(row.fps);
        EXPECT_EQ(rate.numerator, row.numerator) << row.fps;
        EXPECT_EQ(rate.denominator, row.denominator) << row.fps;
    }
    // Compared with 1 and 0, so the result is checked as a number and not just as true or false.
    EXPECT_EQ(isProgressiveFps("23.98p"), 1);
    EXPECT_EQ(isProgressiveFps("50i"), 0);
}

TEST(FrameRateTexts, RefusedTexts)
{
    struct Row {
        const char* fps;
        const char* condition;
    };
    // The last character is judged first: without "i" or "p" the condition is "valid formatFps",
    // whatever the digits are. After that the number has to hold. "12.5000000000p" fails because
    // its fraction digits, 5000000000, exceed 32 bits, while the text with one zero less is
    // accepted above. "1.0000000001p" would need 10000000001/10000000000, which cannot be reduced.
    const Row rows[] = {
        {"", "valid formatFps"},
        {"59.94", "valid formatFps"},
        {"59.", "valid formatFps"},
        {"59.i", "valid captureFps"},
        {"p", "valid captureFps"},
        {"2x5p", "valid captureFps"},
        {"25.00000000000000000001p", "valid power of 10"},
        // A number beyond 32 bits, and a rate that no 32-bit fraction holds.
        {"4294967296p", "valid captureFps"},
        {"1.2147483648p", "valid captureFps"},
        {"1.0000000001p", "valid captureFps"},
        {"12.5000000000p", "valid captureFps"},   // the fraction's digits are no 32-bit number
    };
    for (const Row& row : rows)
        EXPECT_EQ(failureOf([&] { fpsToEditRate(row.fps); }), assertion(row.condition)) << row.fps;
    EXPECT_EQ(failureOf([] { isProgressiveFps(""); }), assertion("valid formatFps"));
}

namespace {

// What one dispatch leaves behind. `proxy` starts as true, so a test that finds false knows that
// the call wrote it; `first` starts as false and shows the opposite case.
struct Dispatched {
    std::shared_ptr<NALODefaultMetadata> master = std::make_shared<NALODefaultMetadata>();
    bool first = false;
    bool proxy = true;
};

// Each call gets a new master, so no field leaks from one table row to the next. When the codec
// text is refused the exception passes through and the result is lost; a test that wants the
// fields written until then has to call the function itself.
Dispatched dispatch(const std::string& codec, bool progressive = true, MXFRational editRate = {})
{
    Dispatched out;
    // Scan type and edit rate must be set before the codec text is dispatched: the picture height,
    // the VC-3 profile and the AVC bit rates depend on them.
    out.master->setProgressive(progressive);
    out.master->setEditRate(editRate);
    dispatchVideoCodecProfile(codec, out.master, out.first, out.proxy);
    return out;
}

} // namespace

TEST(CodecTexts, PictureFieldsOfEachFamily)
{
    struct Row {
        const char* codec;
        std::uint32_t format;
        std::uint16_t profileAndLevel;
        std::uint32_t bitRate;
        bool first;
        std::uint32_t depth;
        ChromaSubsampling subsampling;
    };
    // A 0 in a row means that the field is expected to be 0 after the call, as with the depth of
    // the MPEG-2 texts. The chroma part of a text gives the subsampling, 422 as {2, 1} and 444 as
    // {1, 1}, and "RGB12" the depth of 12. A number in the name can be the bit rate: "MPEG2HD35"
    // gives 35000000.
    const Row rows[] = {
        {"MPEG2HD35_1920_1080_422P@HL", 0x203, 0x82, 35000000, false, 0, {0, 0}},
        {"MPEG2HD25_1440_1080_MP@H-14", 0x203, 0x46, 25000000, false, 0, {0, 0}},
        {"MPEG4Blem_SQ_1920_1080_422", 0x203, 0, 450000000, true, 10, {2, 1}},
        {"MPEG4Blem_HQ_1920_1080_444RGB12", 0x203, 0, 900000000, true, 12, {1, 1}},
        {"MPEG4Blem_HQ_2048_1080_444XYZ", 0x203, 0, 900000000, true, 12, {1, 1}},
        {"VX3RAWSQ_4096_2160", 0x205, 0x321, 0, true, 0, {0, 0}},
        {"VX2RAWHQ_4096_2160", 0x205, 0x411, 0, true, 0, {0, 0}},
        {"VX3RAWHFRSQ_4096_2160", 0x205, 0x322, 0, true, 0, {0, 0}},
        {"ProRes422_HQ_1920_1080", 8, 4, 0, true, 10, {2, 1}},
        {"ProRes4444_XQ_4096_2160", 8, 6, 0, true, 10, {1, 1}},
        {"VC3_HIGH_1920_1080_10", 0x207, 1235, 0, true, 10, {2, 1}},
        {"SD_10", 9, 0, 0, true, 0, {0, 0}},
        {"QDT50", 0x101, 0, 50000000, true, 0, {0, 0}},
        {"DV25DATA_720_480", 0x202, 0, 25000000, true, 0, {0, 0}},
        {"RV-SubStream", 0x304, 0, 1536000, true, 0, {0, 0}},
    };
    for (const Row& row : rows) {
        // Run with the default arguments, progressive and without an edit rate, so the bit rates
        // in this table do not come from a frame rate.
        const Dispatched out = dispatch(row.codec);
        EXPECT_EQ(std::uint32_t(out.master->getEssenceFormat()), row.format) << row.codec;
        EXPECT_EQ(out.master->getProfileAndLevel(), row.profileAndLevel) << row.codec;
        EXPECT_EQ(out.master->getBitRate(), row.bitRate) << row.codec;
        EXPECT_EQ(out.first, row.first) << row.codec;
        EXPECT_FALSE(out.proxy) << row.codec;
        EXPECT_EQ(out.master->getComponentDepth(), row.depth) << row.codec;
        EXPECT_EQ(out.master->getSubsampling().horizontal, row.subsampling.horizontal) << row.codec;
        EXPECT_EQ(out.master->getSubsampling().vertical, row.subsampling.vertical) << row.codec;
    }

    const Dispatched blem = dispatch("MPEG4Blem_HQ_1920_1080_444RGB12");
    EXPECT_TRUE(blem.master->isMPEG4StudioProfile());
    EXPECT_TRUE(blem.master->isRGBPictureEssence());
    // The flags belong together with the GOP length of 1: every picture stands alone, so all GOPs
    // are alike and closed.
    EXPECT_TRUE(blem.master->isConstantBFrames() && blem.master->isLowDelay() && blem.master->isClosedGOP() &&
                blem.master->isIdenticalGOP());
    EXPECT_EQ(blem.master->getMaxGOP(), 1);
    // RGB and XYZ texts share format, subsampling and depth in the table; only these flags tell
    // them apart.
    EXPECT_TRUE(dispatch("MPEG4Blem_HQ_2048_1080_444XYZ").master->isXYZPictureEssence());

    // The text of the table once more, now interlaced: the profile changes from 1235 to 1241, and
    // the height becomes that of one field, 1080 / 2 = 540.
    const Dispatched vc3 = dispatch("VC3_HIGH_1920_1080_10", false);
    EXPECT_EQ(vc3.master->getProfileAndLevel(), 1241);
    EXPECT_EQ(vc3.master->getDisplaySize().height, 540u);
}

TEST(CodecTexts, AvcTexts)
{
    struct Row {
        const char* codec;
        bool progressive;
        MXFRational editRate;
        std::uint16_t profileAndLevel;
        std::uint8_t constraint;
        std::uint16_t maxGop;
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t bitRate;
        bool first;
        bool proxy;
    };
    // The profile is the high byte and ten times the level the low one: 0x7A29 is 122 and 41, and
    // "L5" gives 0x32, which is 50. Intra texts ("IP") get constraint 0x10 and a GOP of 1. Their
    // bit rate is bits per frame times the edit rate rounded up to whole frames, so 30000/1001
    // counts as 30: 10002432 * 30 = 300072960. The 49999872 of "AVC50" is a rate already and is
    // not multiplied.
    const Row rows[] = {
        {"AVC100CBG_1920_1080_H422IP@L41", true, {25, 1}, 0x7A29, 0x10, 1, 1920, 1080, 4472832u * 25, true, false},
        {"AVC200CBG_1920_1080_H422IP@L5", true, {25, 1}, 0x7A32, 0x10, 1, 1920, 1080, 9076736u * 25, true, false},
        {"AVC_Proxy_1280_720_HP@L41", true, {25, 1}, 0x6429, 0, 0, 1280, 720, 0, false, true},
        {"AVC_1920_1080_HP@L42", true, {25, 1}, 0x642A, 0, 0, 1920, 1080, 0, false, false},
        {"AVC_1920_1080_HP@L5", false, {25, 1}, 0x6432, 0, 0, 1920, 540, 0, false, false},
        {"AVC_3840_2160_H422IP@L51", true, {30000, 1001}, 0x7A33, 0x10, 1, 3840, 2160, 10002432u * 30, false, false},
        {"AVC480_4096_2160_H422IP@L52", true, {60, 1}, 0x7A34, 0x10, 1, 4096, 2160, 15998976u * 60, false, false},
        {"AVC_2048_1080_H10IP@L4", true, {24000, 1001}, 0x6E28, 0x10, 1, 2048, 1080, 3702784u * 24, false, false},
        {"AVC50_1920_1080_MP@L4", true, {25, 1}, 0x4D28, 0, 0, 1920, 1080, 49999872, false, false},
        // No edit rate yet: nothing to multiply the bits per frame with.
        {"AVC_3840_2160_H422IP@L51", true, {0, 0}, 0x7A33, 0x10, 1, 3840, 2160, 0, false, false},
    };
    for (const Row& row : rows) {
        const Dispatched out = dispatch(row.codec, row.progressive, row.editRate);
        const NALODefaultMetadata& m = *out.master;
        EXPECT_EQ(std::uint32_t(m.getEssenceFormat()), 0x206u) << row.codec;
        EXPECT_EQ(m.getProfileAndLevel(), row.profileAndLevel) << row.codec;
        EXPECT_EQ(m.getProfileConstraint(), row.constraint) << row.codec;
        EXPECT_EQ(m.getMaxGOP(), row.maxGop) << row.codec;
        // The size comes from the text, but an interlaced picture gets half the height: the row
        // with `progressive` false expects 540 for 1080.
        EXPECT_EQ(m.getDisplaySize().width, row.width) << row.codec;
        EXPECT_EQ(m.getDisplaySize().height, row.height) << row.codec;
        EXPECT_EQ(m.getBitRate(), row.bitRate) << row.codec;
        // In this table only the "CBG" texts set `first`, and only the "Proxy" text sets `proxy`.
        EXPECT_EQ(out.first, row.first) << row.codec;
        EXPECT_EQ(out.proxy, row.proxy) << row.codec;
    }
}

TEST(CodecTexts, RefusedTexts)
{
    struct Row {
        const char* codec;
        bool progressive;
        const char* condition;
    };
    // The condition names the part that failed. "L256" is a number but does not fit 8 bits, and
    // "L4x" is no number, so both end in "valid UInt8". "1920x1080" is a single part where width
    // and height are expected as two, which fails earlier than "19x20", a part in the right place
    // that is not a number.
    const Row rows[] = {
        {"XYZ_1920_1080", true, "valid videoCodec"},
        {"MPEG2HD35_1920_1080_SP@ML", true, "supported MPEG2ProfileAndLevel"},
        {"MPEG2HD40_1920_1080_422P@HL", true, "supported MPEG HD bitRate"},
        {"MPEG4Blem_HQ_1920_1080_420", true, "supported MPEG-4 Blem subsampling/chroma"},
        {"MPEG4Blem_HQ_1920_1080_444RGB1x", true, "valid UInt32"},
        {"MPEG4Blem_XQ_1920_1080_422", true, "supported MPEG-4 Blem quality"},
        {"VX3RAW_SQ", true, "valid TamoRawProfileAndLevel"},
        {"VX2_Vorn_QT_4096_2160", true, "valid VornProfileAndLevel"},
        // The profile is set, then the bit-rate table has no row for Vorn texts.
        {"VX2_Vorn_LT_4096_2160", true, "valid videoCodec"},
        {"AVC_1920_1080_HP", true, "valid AVCProfileAndLevel"},
        {"AVC_1920_1080_XP@L41", true, "supported AVC profile"},
        {"AVC_1920_1080_HP@L256", true, "valid UInt8"},
        {"AVC_1920_1080_HP@L4x", true, "valid UInt8"},
        {"AVC_1920x1080_HP@L41", true, "valid video codec"},
        {"AVC_19x20_1080_HP@L41", true, "valid UInt32"},
        {"VC3_MEDIUM_1440_1080_8", true, "valid VC3 codec string"},
        {"VC3_HIGH_1280_720_8", false, "valid VC3 codec string"},
        {"ProRes422_HQ", true, "valid ProResProfileAndLevel"},
        {"ProRes422_SQ_1920_1080", true, "supported ProResProfileAndLevel"},
    };
    // The scan type is part of a row because it can decide the outcome, as for the interlaced
    // 720-line VC-3 text.
    for (const Row& row : rows)
        EXPECT_EQ(failureOf([&] { dispatch(row.codec, row.progressive); }), assertion(row.condition)) << row.codec;

    // Fields written before the failure stay written.
    auto master = std::make_shared<NALODefaultMetadata>();
    bool first = false;
    bool proxy = false;
    // Called directly, so that `master` is still at hand after the exception.
    EXPECT_THROW(dispatchVideoCodecProfile("VX2_Vorn_LT_4096_2160", master, first, proxy), util::assertion_failure);
    // The profile was stored before the bit-rate step threw. A caller that catches the failure
    // must therefore not take the master for untouched.
    EXPECT_EQ(master->getProfileAndLevel(), 0x661);
    // The profile parser alone has no bit-rate step, so a Vorn text gives its value here without a
    // failure.
    EXPECT_EQ(parseVornProfileAndLevel("HKR3100_ST_MM_1920_1080"), 0x554);
}
