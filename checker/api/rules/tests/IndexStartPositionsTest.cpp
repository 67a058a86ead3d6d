// Index start-position check: segment length and tolerance per format and rate, sorting, gating.
#include <gtest/gtest.h>

#include <klvmxf/labels/StandardEditRates.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALODefaultMetadata.h>

#include "rules/IndexStartPositions.h"
#include "rules/MXFStatistics.h"
#include "rules/UserOptionCheck.h"
#include "rules_test_support.h"

using namespace tamo::vantrel;
using namespace rules_testing;

namespace {

// Feeds hand-built index segments to checkIndexStartPositions and compares the logged report lines
// with the expected ones. The constructor sets up a configuration in which the check applies
// (UHD4K, the KTB option, no constant byte count), so a gating test needs to change just one
// setting. run turns a list of start positions into segments of one stream and returns the events
// of that call alone, and outOfPlace spells out the finding and detail line that one misplaced
// segment causes.
struct IndexCase {
    std::shared_ptr<NALODefaultMetadata> metadata = std::make_shared<NALODefaultMetadata>();
    MXFStatistics statistics;
    UserOptionCheck optionCheck;
    bool constantByteCountIndex = false;

    IndexCase(std::uint32_t essenceFormat, MXFRational rate, std::uint16_t maxGOP = 0)
    {
        metadata->setEssenceFormat(NALOEssenceFormat::Enum(essenceFormat));
        metadata->setEditRate(rate);
        metadata->setMaxGOP(maxGOP);
        statistics.masterMetadata = metadata;
        statistics.resolution = Resolution::UHD4K;
        optionCheck.options.format4K = Q4KFormat::KTB;
    }

    std::vector<std::string> run(const std::vector<std::int64_t>& starts)
    {
        std::vector<MXFIndexTableSegment> segments;
        for (const std::int64_t start : starts) {
            MXFIndexTableSegment segment;
            segment.bodySID = 1;
            segment.indexStartPosition = start;
            // The duration stays 100 while passing starts lie 600 apart, so the expected position
            // comes from format and rate, not from the length a segment claims.
            segment.indexDuration = 100;
            segments.push_back(segment);
        }
        Reporting reporting;
        checkIndexStartPositions(reporting.callback, statistics, optionCheck, constantByteCountIndex, segments);
        return reporting.log.events;
    }
};

std::vector<std::string> outOfPlace(std::int64_t start, std::int64_t expected)
{
    return {finding(1, E_MXFVALIDATOR_INCORRECT_INDEX_SEGMENT_LENGTH, "Illegal Index Table"),
            detail("Unexpected IndexSegment.indexStartPosition - " + std::to_string(start) + " expected approximately "
                   + std::to_string(expected))};
}

} // namespace

TEST(IndexStartPositions, StepAndTolerance)
{
    const std::vector<std::string> pass;
    const struct {
        const char* name;
        std::uint32_t format;
        MXFRational rate;
        std::uint16_t maxGOP;
        std::vector<std::int64_t> starts;
        std::vector<std::string> events;
    } rows[] = {
        {"AVC 59.94: 0, 600, 1200", 0x0206, EDIT_RATE_60000_1001, 0, {0, 600, 1200}, pass},
        {"AVC 59.94: 571 within 30", 0x0206, EDIT_RATE_60000_1001, 0, {0, 571}, pass},
        {"AVC 59.94: 570 too early", 0x0206, EDIT_RATE_60000_1001, 0, {0, 570}, outOfPlace(570, 600)},
        {"AVC 59.94: 601 too late", 0x0206, EDIT_RATE_60000_1001, 0, {0, 601}, outOfPlace(601, 600)},
        {"AVC 59.94: stops at the first", 0x0206, EDIT_RATE_60000_1001, 0, {0, 601, 5000}, outOfPlace(601, 600)},
        {"AVC 23.98: step 240, tolerance 12", 0x0206, EDIT_RATE_24000_1001, 0, {0, 229}, pass},
        {"AVC 23.98: 228 too early", 0x0206, EDIT_RATE_24000_1001, 0, {0, 228}, outOfPlace(228, 240)},
        {"AVC 25: step 240", 0x0206, EDIT_RATE_25_1, 0, {0, 240, 480}, pass},
        {"AVC maximum GOP is the tolerance", 0x0206, EDIT_RATE_60000_1001, 60, {0, 541}, pass},
        {"MPEG 50: step 480", 0x0203, EDIT_RATE_50_1, 0, {0, 480}, pass},
        {"MPEG 29.97: step 300", 0x0203, EDIT_RATE_30000_1001, 0, {0, 300}, pass},
        {"first at 1", 0x0206, EDIT_RATE_60000_1001, 0, {1}, outOfPlace(1, 0)},
        {"out of order in the file", 0x0206, EDIT_RATE_60000_1001, 0, {600, 0}, pass},
        {"other format: step 0", 0x0207, EDIT_RATE_60000_1001, 0, {0, -29}, pass},
        {"other format: second at 600", 0x0207, EDIT_RATE_60000_1001, 0, {0, 600}, outOfPlace(600, 0)},
        {"empty", 0x0206, EDIT_RATE_60000_1001, 0, {}, pass},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IndexCase c(row.format, row.rate, row.maxGOP);
        EXPECT_EQ(c.run(row.starts), row.events);
    }
}

// A lone start of 5 would be reported if the check ran, as the lone start of 1 is in the table
// above. An empty log therefore shows that the check was skipped.
TEST(IndexStartPositions, OnlyVariableSize4KDeckIndexes)
{
    IndexCase constant(0x0206, EDIT_RATE_60000_1001);
    constant.constantByteCountIndex = true;
    EXPECT_TRUE(constant.run({5}).empty());

    IndexCase server(0x0206, EDIT_RATE_60000_1001);
    server.optionCheck.options.format4K = Q4KFormat::KTA;
    EXPECT_TRUE(server.run({5}).empty());

    IndexCase hd(0x0206, EDIT_RATE_60000_1001);
    hd.statistics.resolution = Resolution::SDHD;
    EXPECT_TRUE(hd.run({5}).empty());

    IndexCase unknown(0x0206, EDIT_RATE_60000_1001);
    // With no resolution known the check stays silent instead of treating the file as 4K.
    unknown.statistics.resolution.reset();
    EXPECT_TRUE(unknown.run({5}).empty());
}

TEST(IndexStartPositions, NestedSegmentsSortWithoutFault)
{
    // Overlapping and nested segments of several streams: any order the file gives sorts the same.
    IndexCase c(0x0206, EDIT_RATE_60000_1001);
    std::vector<MXFIndexTableSegment> segments;
    for (int i = 0; i < 40; ++i) {
        MXFIndexTableSegment segment;
        segment.bodySID = 1 + i % 2;
        segment.indexStartPosition = (i * 7919) % 13;
        // For i = 3 the start is 6 and the duration INT64_MAX, so a comparison that added the two
        // would overflow.
        segment.indexDuration = (i % 3 == 0) ? INT64_MAX : (i * 31) % 5;
        segments.push_back(segment);
    }
    Reporting reporting;
    checkIndexStartPositions(reporting.callback, c.statistics, c.optionCheck, false, segments);
    // The check sorts the caller's vector in place, which is why the order can be read back here.
    for (std::size_t i = 1; i < segments.size(); ++i)
        EXPECT_LE(segments[i - 1].bodySID, segments[i].bodySID);
    // One finding and its detail line: no start exceeds 12, far below the 600 expected next, and
    // the check stops at the first misplaced segment.
    EXPECT_EQ(reporting.log.events.size(), 2u);
}
