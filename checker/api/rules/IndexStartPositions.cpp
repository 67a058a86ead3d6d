// Index start-position check: expected segment length and tolerance by format and frame rate.
#include "rules/IndexStartPositions.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include <boost/format.hpp>
#include <nalo/NALOEssenceFormat.h>
#include <vantrel/CheckTypes.h>

#include "messages/MessageCatalogue.h"
#include "messages/SummaryMessages.h"
#include "messages/VantrelCallBack.h"
#include "rules/CheckRunConstants.h"
#include "rules/MXFStatistics.h"
#include "rules/UserOptionCheck.h"

namespace tamo {
namespace vantrel {

namespace {

constexpr int SUMMARY_ILLEGAL_INDEX_TABLE = 25;

// ceil(units x rate); 0 for a rate without a positive denominator.
std::int64_t roundedUp(const MXFRational& rate, std::int64_t units)
{
    if (rate.denominator <= 0)
        return 0;
    return (units * rate.numerator + rate.denominator - 1) / rate.denominator;
}

// Segment length in edit units: the MPEG format cuts every 10 s of 24/25 fps at 240 (a 15-frame GOP
// multiple), otherwise close to 10 s in whole GOPs.
std::int64_t segmentStep(std::uint32_t essenceFormat, std::int64_t fps, std::int64_t tenfps)
{
    if (essenceFormat == NALOEssenceFormat::MPEG) {
        switch (fps) {
        case 24:
        case 25:
            return 240;
        case 30:
            return 300;
        case 50:
            return 480;
        case 60:
            return 600;
        default:
            return tenfps / 15 * 15;
        }
    }
    if (essenceFormat == NALOEssenceFormat::AVC_AES3)
        return tenfps / 30 * 30;
    return 0;
}

// How far before its expected position a segment may start: one GOP.
std::int64_t segmentTolerance(std::uint16_t maxGOP, std::int64_t fps)
{
    if (maxGOP != 0)
        return maxGOP;
    switch (fps) {
    case 24:
    case 25:
        return 12;
    case 30:
        return 15;
    case 50:
        return 24;
    case 60:
        return 30;
    default:
        return 0;
    }
}

} // namespace

void checkIndexStartPositions(VantrelCallBack& callback, const MXFStatistics& statistics,
                              const UserOptionCheck& optionCheck, bool constantByteCountIndex,
                              std::vector<MXFIndexTableSegment>& segments)
{
    if (!statistics.resolution || *statistics.resolution != Resolution::UHD4K
        || optionCheck.format4K() != Q4KFormat::KTB || constantByteCountIndex || !statistics.masterMetadata)
        return;

    // A total order (the file's segments may overlap or nest): equal BodySID and start fall back to
    // the duration, which orders the ends the same way without overflowing start + duration.
    std::stable_sort(segments.begin(), segments.end(), [](const MXFIndexTableSegment& a, const MXFIndexTableSegment& b) {
        return std::tie(a.bodySID, a.indexStartPosition, a.indexDuration)
            < std::tie(b.bodySID, b.indexStartPosition, b.indexDuration);
    });

    const NALOMasterMetadata& metadata = *statistics.masterMetadata;
    const MXFRational rate = metadata.getEditRate();
    const std::int64_t fps = roundedUp(rate, 1);
    const std::int64_t step = segmentStep(metadata.getEssenceFormat(), fps, roundedUp(rate, 10));
    const std::int64_t tolerance = segmentTolerance(metadata.getMaxGOP(), fps);

    std::int64_t expected = 0;
    for (const MXFIndexTableSegment& segment : segments) {
        const std::int64_t start = segment.indexStartPosition;
        if (expected - tolerance < start && start <= expected) {
            expected += step;
            continue;
        }
        callback.checkMessage(CheckResult::Refused, E_MXFVALIDATOR_INCORRECT_INDEX_SEGMENT_LENGTH,
                              summaryMessageText(SUMMARY_ILLEGAL_INDEX_TABLE));
        callback.detailedLogMessage(
            (boost::format(translateMessage(
                 CATEGORY_DETAILED_MSG, "Unexpected IndexSegment.indexStartPosition - %1% expected approximately %2%"))
             % start % expected)
                .str());
        return;
    }
}

} // namespace vantrel
} // namespace tamo
