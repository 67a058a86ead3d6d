// Tests of the GOP statistics: the facts gathered picture by picture, the checks against a
// descriptor and the AVC Intra class bit rates.
#include "essence/GOPStatistics.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/labels/StandardEditRates.h>

#include "TestHandlers.h"

namespace {

using essence_test::Finding;
using essence_test::RecordingErrorHandler;

// Feeds picture types to a GOPStatistics, ends the stream with finish(), then reads the gathered
// facts directly or runs the check functions against a declared value. Findings go to a
// RecordingErrorHandler attached after the gathering, and are compared by level, code and text.
// Level 2 means the stream breaks the declaration; level 1 means a mismatch that does not, such as
// a declared limit higher than needed. CODE is handed to each check and must come back unchanged
// in its findings. A separate table covers AVC Intra bit rates.
constexpr util::uuid CODE = util::uuid::create(0x12345678, 0x9abc, 0xdef0, 1, 2, 3, 4, 5, 6, 7, 8);

// Pictures in stream order: I an IDR picture, i a non-IDR I picture, P and B; other characters are
// spacing. finish() is called after the last picture.
GOPStatistics gather(std::string const& pictures)
{
    GOPStatistics statistics;
    for (char const c : pictures) {
        switch (c) {
        case 'I':
            statistics.addPicture(1, true);
            break;
        case 'i':
            statistics.addPicture(1, false);
            break;
        case 'P':
            statistics.addPicture(2, false);
            break;
        case 'B':
            statistics.addPicture(3, false);
            break;
        default:
            break;
        }
    }
    statistics.finish();
    return statistics;
}

TEST(GOPStatistics, FactsOfStreams)
{
    struct Case {
        const char* pictures;
        bool closed;
        bool identical;
        bool constantBRuns;
        std::uint16_t longestGOP;
        std::uint16_t longestBRun;
    };
    Case const cases[] = {
        {"IBBPBBP IBBPBBP", true, true, true, 7, 2},
        {"IBBPBBP iBBPBBP", false, true, true, 7, 2},
        // The last B run before the final P may be cut short by the end of the stream.
        {"IBBPBP", true, true, true, 6, 2},
        // The last GOP is not compared with the reference, nor its shorter last B run.
        {"IBBP IBP", true, true, true, 4, 2},
        // Closed by a third I picture, the second GOP is compared: other types and a shorter run.
        {"IBBP IBP I", true, false, false, 4, 2},
        // A longer run at the end counts even though it may be cut short.
        {"IBP IBBB", true, true, false, 4, 3},
        // Pictures before the first I picture form a GOP of their own, the reference of the others.
        {"BBP IBBP I", true, false, true, 4, 2},
        {"IIII", true, true, true, 1, 0},
        {"", true, true, true, 1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.pictures);
        GOPStatistics const statistics = gather(c.pictures);
        EXPECT_EQ(statistics.allGOPsClosed, c.closed);
        EXPECT_EQ(statistics.allGOPsIdentical, c.identical);
        EXPECT_EQ(statistics.constantBRuns, c.constantBRuns);
        EXPECT_EQ(statistics.longestGOP, c.longestGOP);
        EXPECT_EQ(statistics.longestBRun, c.longestBRun);
    }
}

TEST(GOPStatistics, ChecksAgainstDescriptor)
{
    enum Check { ConstantB, Closed, Identical, MaxGOP, MaxB, MaxRef };
    struct Case {
        const char* name;
        const char* pictures;
        bool interlaced;
        Check check;
        unsigned declared;
        std::vector<Finding> expected; // code CODE throughout
    };
    std::string const p = "Prop";
    // For the counts, a declared 12 below the found 24 gives level 2, and a declared 15 above the
    // found 4 gives level 1. A MaxGOP of 0 is a special case: it is accepted for the long GOP
    // IPPP, and for IIII it gives level 1 although 0 is below 1. Unlike the lone "IBBPBP" of the
    // facts test, the constant-B row has its short run followed by another GOP, so the end of the
    // stream does not excuse it.
    Case const cases[] = {
        {"open GOP declared closed", "IBBP iBBP", false, Closed, 1, {{2, CODE, p + " (true) inconsistent with bitstream (false)"}}},
        {"closed GOPs declared open", "IBBP IBBP", false, Closed, 0, {{1, CODE, p + " (false) inconsistent with bitstream (true)"}}},
        {"identical as declared", "IBBP IBBP I", false, Identical, 1, {}},
        {"different GOPs declared identical", "IBBP IBP I", false, Identical, 1, {{2, CODE, p + " (true) inconsistent with bitstream (false)"}}},
        {"constant B runs declared", "IBBPBP IBBPBBP I", false, ConstantB, 1, {{2, CODE, p + " (true) inconsistent with bitstream (false)"}}},
        {"intra-only, MaxGOP 0", "IIII", false, MaxGOP, 0, {{1, CODE, p + " (0) inconsistent with bitstream (1)"}}},
        {"intra-only interlaced stays 1", "IIII", true, MaxGOP, 1, {}},
        {"long GOP 0 declared means unknown", "IPPP", false, MaxGOP, 0, {}},
        {"12-frame GOP interlaced, 24 declared", "IBBPBBPBBPBB IBBPBBPBBPBB", true, MaxGOP, 24, {}},
        {"12-frame GOP interlaced, 12 declared", "IBBPBBPBBPBB IBBPBBPBBPBB", true, MaxGOP, 12, {{2, CODE, p + " (12) inconsistent with bitstream (24)"}}},
        {"GOP shorter than declared", "IPPP IPPP", false, MaxGOP, 15, {{1, CODE, p + " (15) inconsistent with bitstream (4)"}}},
        {"B pictures doubled when interlaced", "IBBP", true, MaxB, 2, {{2, CODE, p + " (2) inconsistent with bitstream (4)"}}},
        {"fewer B pictures than declared", "IBP", false, MaxB, 2, {{1, CODE, p + " (2) inconsistent with bitstream (1)"}}},
        {"B pictures as declared", "IBBP", false, MaxB, 2, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        GOPStatistics statistics = gather(c.pictures);
        RecordingErrorHandler handler;
        statistics.errorHandler = &handler;
        // Set after the pictures are counted, so the doubling belongs to the checks: 12 pictures
        // are reported as 24 and 2 B pictures as 4, while an intra-only GOP stays at 1.
        statistics.interlaced = c.interlaced;
        switch (c.check) {
        case ConstantB:
            // The one unsigned field serves both kinds of check: nonzero means true for the flags,
            // and the count checks narrow it to 16 bits.
            statistics.checkConstantBFrames(c.declared != 0, CODE, p);
            break;
        case Closed:
            statistics.checkClosedGOP(c.declared != 0, CODE, p);
            break;
        case Identical:
            statistics.checkIdenticalGOP(c.declared != 0, CODE, p);
            break;
        case MaxGOP:
            statistics.checkMaxGOP(static_cast<std::uint16_t>(c.declared), CODE, p);
            break;
        case MaxB:
            statistics.checkMaxBPictures(static_cast<std::uint16_t>(c.declared), CODE, p);
            break;
        case MaxRef:
            statistics.checkMaxRefFrames(static_cast<std::uint16_t>(c.declared), CODE, p);
            break;
        }
        // ASSERT rather than EXPECT, because the loop below indexes findings by the expected size.
        // A wrong count leaves the test at once, so later cases do not run.
        ASSERT_EQ(handler.findings.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(handler.findings[i].level, c.expected[i].level);
            EXPECT_EQ(handler.findings[i].code, c.expected[i].code);
            EXPECT_EQ(handler.findings[i].text, c.expected[i].text);
        }
    }
}

TEST(GOPStatistics, RefFramesAndSilenceWithoutHandler)
{
    GOPStatistics statistics = gather("IPPP");
    // Assigned directly, since addPicture takes only a picture type and an IDR flag and is given
    // no reference frame count here.
    statistics.largestRefFrames = 4;
    RecordingErrorHandler handler;
    statistics.checkMaxRefFrames(2, CODE, "R"); // no handler: nothing, nothing thrown
    statistics.errorHandler = &handler;
    // Equal values are silent. Of the four calls only the last two leave findings: 2 is below 4,
    // giving level 2, and 5 is above it, giving level 1.
    statistics.checkMaxRefFrames(4, CODE, "R");
    statistics.checkMaxRefFrames(2, CODE, "R");
    statistics.checkMaxRefFrames(5, CODE, "R");
    ASSERT_EQ(handler.findings.size(), 2u);
    EXPECT_EQ(handler.findings[0].level, 2);
    EXPECT_EQ(handler.findings[0].text, "R (2) inconsistent with bitstream (4)");
    EXPECT_EQ(handler.findings[1].level, 1);
    EXPECT_EQ(handler.findings[1].text, "R (5) inconsistent with bitstream (4)");
}

TEST(GOPStatistics, GOPLengthSaturatesAt16Bits)
{
    GOPStatistics statistics;
    statistics.addPicture(1, true);
    for (int i = 0; i < 70000; ++i)
        statistics.addPicture(2, false);
    // Ends the long GOP in mid-stream. The new GOP holds one picture, so it cannot change the
    // maximum.
    statistics.addPicture(1, true);
    statistics.finish();
    EXPECT_EQ(statistics.longestGOP, 0xFFFF);
    EXPECT_EQ(statistics.referenceGOP.size(), 0xFFFFu);
}

// The expected rate is a fixed number of bits per frame times the nominal whole frame rate, so
// 60000/1001 counts as 60: 60 * 3702784 = 222167040 bit/s. A combination outside the table yields
// 0.
TEST(AVCIntraClassBitRate, Table)
{
    struct Case {
        std::uint8_t avcIntraClass;
        bool fullFrame;
        std::uint32_t width;
        std::uint32_t height;
        MXFRational rate;
        std::uint32_t expected;
    };
    // The frame size depends on the rate as well as the class: class 100 at 1920x1080 has 3702784
    // bits at 24000/1001 but 4472832 at 25. Fields of 540 lines give the same result as the full
    // frame at 25, since the rate counts frames. 30/1 is not taken for 30000/1001, and a zero
    // denominator must give 0 rather than a division by zero.
    Case const cases[] = {
        {100, true, 1920, 1080, EDIT_RATE_60000_1001, 60u * 3702784u},
        {100, true, 1920, 1080, EDIT_RATE_24000_1001, 24u * 3702784u},
        {100, true, 1920, 1080, EDIT_RATE_30_1, 0},
        {100, true, 1920, 1080, MXFRational{50, 2}, 25u * 4472832u}, // equal as a fraction
        {100, false, 1920, 540, EDIT_RATE_25_1, 25u * 4472832u},
        {100, true, 1920, 540, EDIT_RATE_25_1, 0},                   // 540 lines are fields only
        {50, true, 1440, 1080, EDIT_RATE_25_1, 25u * 2170880u},
        {50, true, 1440, 1080, EDIT_RATE_60000_1001, 0},
        {50, true, 960, 720, EDIT_RATE_50_1, 50u * 1081344u},
        {200, true, 1280, 720, EDIT_RATE_60000_1001, 60u * 3768320u},
        {200, false, 1920, 540, EDIT_RATE_30000_1001, 30u * 7544832u},
        {0, true, 1920, 1080, EDIT_RATE_25_1, 0},
        {100, true, 1920, 1080, MXFRational{25, 0}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.avcIntraClass) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                     " " + std::to_string(c.rate.numerator) + "/" + std::to_string(c.rate.denominator));
        EXPECT_EQ(avcIntraClassBitRate(c.avcIntraClass, c.fullFrame, c.width, c.height, c.rate), c.expected);
    }
}

} // namespace
