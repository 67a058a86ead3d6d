// The element-size rule: system item, data item, 4K essence element and 4K edit unit sizes, edit unit by edit unit.
#include "run/VantrelImpl.h"

#include <cstddef>
#include <cstdint>

#include <klvmxf/MXFRational.h>
#include <nalo/NALOMasterMetadata.h>

#include "rules/CheckRunConstants.h"
#include "rules/MXFStatistics.h"
#include "run/RuleSupport.h"

namespace tamo {
namespace vantrel {

namespace {

// The recording formats write every system item (system metadata pack and its sets) in 512 bytes.
constexpr unsigned long long SYSTEM_ITEM_SIZE = 512;
// Largest data item of the recording formats: 4K; HD at 48, 50 or 60 frames per second; HD at
// every other rate.
constexpr unsigned long long DATA_ITEM_MAXIMUM_4K = 11776;
constexpr unsigned long long DATA_ITEM_MAXIMUM_HD_HIGH_RATE = 2560;
constexpr unsigned long long DATA_ITEM_MAXIMUM_HD = 5632;
// 8 MiB: the largest edit unit of a 4K recording.
constexpr unsigned long long EDIT_UNIT_MAXIMUM_4K = 8388608;

// ceil(edit rate) by (numerator + denominator - 1) / denominator, so 25/1 gives 25 and 60000/1001
// gives 60. In 64 bits: two 32-bit values from the file cannot overflow the sum. 0 when the header
// gives no rate or a zero denominator.
std::int64_t roundedUpFrameRate(const VantrelImpl& checker)
{
    if (!checker.statistics->masterMetadata)
        return 0;
    const MXFRational rate = checker.statistics->masterMetadata->getEditRate();
    if (rate.denominator == 0)
        return 0;
    return (std::int64_t(rate.numerator) + rate.denominator - 1) / rate.denominator;
}

unsigned long long dataItemMaximum(const VantrelImpl& checker, bool is4K)
{
    if (is4K)
        return DATA_ITEM_MAXIMUM_4K;
    switch (roundedUpFrameRate(checker)) {
    case 48:
    case 50:
    case 60:
        return DATA_ITEM_MAXIMUM_HD_HIGH_RATE;
    default:
        return DATA_ITEM_MAXIMUM_HD;
    }
}

} // namespace

void VantrelImpl::checkEditUnitElements(long long editUnitIndex, const ElementList& elements, bool endOfPartition)
{
    // The first edit unit with elements is the reference, and is compared with itself.
    if (referenceEditUnit.empty())
        referenceEditUnit = elements;
    const ElementList& reference = referenceEditUnit;
    const bool uhd = is4K();
    VantrelCallBack& callback = *callBack;

    unsigned long long total = 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto [type, size] = elements[i];
        total = addSaturating(total, size);
        const bool inReference = i < reference.size();

        switch (type) {
        case TotalElementSizeValidator::SystemItem:
            if (size != SYSTEM_ITEM_SIZE && !systemItemSizeReported) {
                sendFinding(callback, CheckResult::Refused, E_API_SYSTEM_ITEM_SIZE, own_rule_summary::HEADER_PROBLEM,
                            "Invalid System Item size - Actual %1% bytes, Expected %2% bytes", size, SYSTEM_ITEM_SIZE);
                systemItemSizeReported = true;
            }
            break;

        case TotalElementSizeValidator::Picture:
        case TotalElementSizeValidator::Sound:
            if (!uhd)
                break;
            if (!inReference) {
                if (!essenceElementReported) {
                    essenceElementReported = true;
                    sendFinding(callback, CheckResult::Refused, E_API_ESSENCE_ELEMENT_SIZE,
                                own_rule_summary::SIZE_DISPARITY,
                                "Inconsistent number of essence elements %d expected %d", i, reference.size());
                }
                break;
            }
            // Compared by position only: the reference element there may be of another type.
            if (size == reference[i].second)
                break;
            if (type == TotalElementSizeValidator::Picture) {
                pictureSizeVaries = true;
            } else if (!essenceElementReported) {
                essenceElementReported = true;
                sendFinding(callback, CheckResult::Refused, E_API_ESSENCE_ELEMENT_SIZE,
                            own_rule_summary::SIZE_DISPARITY, "Sound element size is not constant %d expected %d", size,
                            reference[i].second);
            }
            break;

        case TotalElementSizeValidator::Data: {
            if (!inReference && !dataItemReported) {
                dataItemReported = true;
                sendFinding(callback, CheckResult::Refused, E_API_ESSENCE_ELEMENT_SIZE,
                            own_rule_summary::ILLEGAL_REALTIME_METADATA,
                            "Inconsistent number of data elements %d expected %d", i, reference.size());
            }
            // The edit unit that closed its partition is exempt from both size rules.
            if (dataItemReported || endOfPartition)
                break;
            const unsigned long long maximum = dataItemMaximum(*this, uhd);
            if (size > maximum) {
                sendFinding(callback, CheckResult::Refused, E_API_DATA_ITEM_SIZE,
                            own_rule_summary::ILLEGAL_REALTIME_METADATA,
                            "Invalid Data Item size - Actual %1% bytes, Expected maximum %2% bytes", size, maximum);
                dataItemReported = true;
            }
            // inReference always holds here (a data element beyond the reference set dataItemReported
            // above); tested anyway so that reference[i] can never be read out of range.
            if (editUnitIndex != 0 && !dataItemGrowthReported && !dataItemReported && inReference
                && size > reference[i].second) {
                sendFinding(callback, CheckResult::Warning, E_API_DATA_ITEM_SIZE,
                            own_rule_summary::REALTIME_METADATA_REMOVED,
                            "Invalid Data Item size, larger than first edit unit - Actual %1% bytes, Expected maximum "
                            "%2% bytes",
                            size, reference[i].second);
                dataItemGrowthReported = true;
            }
            break;
        }

        default:
            break;
        }
    }

    if (elements.size() != reference.size()) {
        if (!reference.empty() && reference.back().first == TotalElementSizeValidator::Data) {
            if (!dataItemReported) {
                dataItemReported = true;
                sendFinding(
                    callback, CheckResult::Refused, E_API_DATA_ITEM_SIZE, own_rule_summary::ILLEGAL_REALTIME_METADATA,
                    "Inconsistent number of essence elements %d expected %d", elements.size(), reference.size());
            }
        } else if (uhd && !essenceElementReported) {
            essenceElementReported = true;
            sendFinding(callback, CheckResult::Refused, E_API_ESSENCE_ELEMENT_SIZE, own_rule_summary::SIZE_DISPARITY,
                        "Inconsistent number of essence elements %d expected %d", elements.size(), reference.size());
        }
    }

    if (uhd && !editUnitSizeReported && total > EDIT_UNIT_MAXIMUM_4K) {
        sendFinding(callback, CheckResult::Refused, E_API_EDIT_UNIT_SIZE, own_rule_summary::BODY_PROBLEM,
                    "Invalid Edit Unit size - Actual %1% bytes, Expected %2% bytes", total, EDIT_UNIT_MAXIMUM_4K);
        editUnitSizeReported = true;
    }
}

} // namespace vantrel
} // namespace tamo
