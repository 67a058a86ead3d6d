// The checker object's handler overrides: content-package, header partition, sound element and index rules.
#include "run/VantrelImpl.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <nalo/NALOEssenceFormat.h>
#include <nalo/NALOMasterMetadata.h>

#include "rules/CheckRunConstants.h"
#include "rules/IndexStartPositions.h"
#include "rules/MXFStatistics.h"
#include "run/RuleSupport.h"

namespace tamo {
namespace vantrel {

namespace {

// Largest sound element value of a 4K recording.
constexpr unsigned long long AUDIO_ELEMENT_MAXIMUM = 6144;
// 31 x 1 MiB: the room a 4K deck recording keeps for its header partition (pack, metadata, index).
constexpr unsigned long long HEADER_PARTITION_MAXIMUM = 31ull * 1048576;

// SMPTE 326M content package rate byte of each edit rate of CHECK_EDIT_RATES, in its order: rate
// number in bits 1 to 5, bit 0 set for the 1.001 rates.
constexpr std::array<std::uint8_t, CHECK_EDIT_RATES.size()> CONTENT_PACKAGE_RATE_CODES = {
    0x03, // 24000/1001
    0x02, // 24/1
    0x04, // 25/1
    0x07, // 30000/1001
    0x06, // 30/1
    0x09, // 48000/1001
    0x08, // 48/1
    0x0A, // 50/1
    0x0D, // 60000/1001
    0x0C, // 60/1
    0x16, // 100/1
    0x19, // 120000/1001
    0x18, // 120/1
    0x00, // 0/1: no rate
};

// 0x00 for a rate outside the table.
unsigned contentPackageRateCode(const MXFRational& editRate)
{
    for (std::size_t i = 0; i < CHECK_EDIT_RATES.size(); ++i)
        if (editRate == CHECK_EDIT_RATES[i])
            return CONTENT_PACKAGE_RATE_CODES[i];
    return 0x00;
}

// The system item of a D-10 recording names its D-10 mapping (SMPTE 386): bit rate and line system.
struct D10SystemLabel {
    std::uint32_t bitRate;
    KLVKey label625;
    KLVKey label525;
};
constexpr std::array<D10SystemLabel, 3> D10_SYSTEM_LABELS = {{
    {50000000, D10_50MBPS_625_50_NO_EXTENSIONS, D10_50MBPS_525_60_NO_EXTENSIONS},
    {40000000, D10_40MBPS_625_50_NO_EXTENSIONS, D10_40MBPS_525_60_NO_EXTENSIONS},
    {30000000, D10_30MBPS_625_50_NO_EXTENSIONS, D10_30MBPS_525_60_NO_EXTENSIONS},
}};

// The essence container label a system item must carry; none for a D-10 bit rate outside the table.
std::optional<KLVKey> expectedSystemLabel(const NALOMasterMetadata& master)
{
    if (master.getEssenceFormat() != NALOEssenceFormat::D10)
        return MULTIPLE_ESSENCE;
    const std::uint32_t bitRate = master.getBitRate();
    for (const D10SystemLabel& row : D10_SYSTEM_LABELS)
        if (row.bitRate == bitRate)
            return master.getEditRate() == EDIT_RATE_25_1 ? row.label625 : row.label525;
    return std::nullopt;
}

bool isSoundElement(const KLVKey& key)
{
    const unsigned char itemType = key[GC_ITEM_TYPE_OCTET];
    return GC_ESSENCE_MASK == key && (itemType == GC_CP_SOUND_ITEM || itemType == GC_SOUND_ITEM);
}

} // namespace

void VantrelImpl::systemMetadata(MXFSDTICPSystemMetadata const& metadata)
{
    // Both rules compare with the header's summary; without one there is nothing to compare with.
    if (!statistics->masterMetadata)
        return;
    const NALOMasterMetadata& master = *statistics->masterMetadata;

    if (!statistics->rateRuleReported) {
        const unsigned expected = contentPackageRateCode(master.getEditRate());
        const unsigned actual = metadata.contentPackageRate;
        if (actual != expected) {
            sendFinding(*callBack, CheckResult::Refused, E_OSKO_Dravik_INVALID_CONTENT_PACKAGE_RATE,
                        own_rule_summary::REALTIME_METADATA_ERROR,
                        "Invalid Content Package Rate - Actual %|1$02x|, Expected %|2$02x|", actual, expected);
            statistics->rateRuleReported = true;
        }
    }

    if (statistics->formatRuleReported)
        return;
    const std::optional<KLVKey> expected = expectedSystemLabel(master);
    if (!expected)
        return;
    // KLVKey equality skips the version byte.
    const KLVKey actual(metadata.smpteUniversalLabel.data());
    if (actual == *expected)
        return;
    sendFinding(*callBack, CheckResult::Refused, E_OSKO_Dravik_INVALID_SYSTEM_ESSENCE_CONTAINER,
                own_rule_summary::SYNTAX_ERROR_BODY, "Invalid System essence container - Actual %1%, Expected %2%",
                actual, *expected);
    statistics->formatRuleReported = true;
}

bool VantrelImpl::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*&)
{
    if (isSoundElement(key) && is4K() && !audioElementSizeReported && length > AUDIO_ELEMENT_MAXIMUM) {
        audioElementSizeReported = true;
        sendFinding(*callBack, CheckResult::Refused, E_API_ESSENCE_ELEMENT_SIZE, own_rule_summary::SIZE_DISPARITY,
                    "Invalid Audio element size - Actual %1% bytes, Expected maximum %2% bytes", length,
                    AUDIO_ELEMENT_MAXIMUM);
    }
    return false;
}

void VantrelImpl::startPartition(KLVKey const&, MXFPartitionValue const& value, unsigned long long packSize)
{
    if (value.thisPartition != 0 || !is4K() || optionCheck.format4K() != Q4KFormat::KTB)
        return;
    const unsigned long long total =
        addSaturating(addSaturating(packSize, value.headerByteCount), value.indexByteCount);
    if (total <= HEADER_PARTITION_MAXIMUM)
        return;
    sendFinding(*callBack, CheckResult::Refused, E_API_HEADER_PARTITION_SIZE, own_rule_summary::SYNTAX_ERROR_BODY,
                "Invalid Header partition size - Actual %1% bytes, Expected maximum %2% bytes", total,
                HEADER_PARTITION_MAXIMUM);
}

void VantrelImpl::endStream(bool)
{
    if (!is4K() || !constantByteCountIndex || !pictureSizeVaries || essenceElementReported)
        return;
    essenceElementReported = true;
    sendFinding(*callBack, CheckResult::Refused, E_API_ESSENCE_ELEMENT_SIZE, own_rule_summary::SIZE_DISPARITY,
                "Picture item size is variable in a CBE file");
}

void VantrelImpl::handle(MXFIndexTableSegment const& segment)
{
    constantByteCountIndex = segment.editUnitByteCount != 0;
    // A segment repeated in another partition counts once. The store keeps the entries; the rule
    // needs the rest.
    const std::size_t number = segmentStore()->add(segment).number;
    if (number < knownSegments_.size() && knownSegments_[number])
        return;
    if (knownSegments_.size() <= number)
        knownSegments_.resize(number + 1, false);
    knownSegments_[number] = true;
    MXFIndexTableSegment& kept = indexSegments.emplace_back();
    kept.instanceUID = segment.instanceUID;
    kept.indexEditRate = segment.indexEditRate;
    kept.indexStartPosition = segment.indexStartPosition;
    kept.indexDuration = segment.indexDuration;
    kept.editUnitByteCount = segment.editUnitByteCount;
    kept.indexSID = segment.indexSID;
    kept.bodySID = segment.bodySID;
    kept.sliceCount = segment.sliceCount;
    kept.posTableCount = segment.posTableCount;
    kept.deltaEntryArray = segment.deltaEntryArray;
    kept.singleIndexLocation = segment.singleIndexLocation;
    kept.singleEssenceLocation = segment.singleEssenceLocation;
    kept.forwardIndexDirection = segment.forwardIndexDirection;
    kept.startPosition = segment.startPosition;
    kept.endPosition = segment.endPosition;
}

const std::shared_ptr<IndexSegmentStore>& VantrelImpl::segmentStore()
{
    if (!segmentStore_)
        segmentStore_ = std::make_shared<IndexSegmentStore>();
    return segmentStore_;
}

void VantrelImpl::checkIndexStartPositions()
{
    vantrel::checkIndexStartPositions(*callBack, *statistics, optionCheck, constantByteCountIndex, indexSegments);
}

} // namespace vantrel
} // namespace tamo
