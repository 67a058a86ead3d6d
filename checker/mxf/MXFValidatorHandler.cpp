// The last link of the validator chain: tails, the partition key test and essence format recognition.
#include "mxf/MXFValidatorHandler.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include <klvmxf/IsPartitionKey.h>
#include <util/assertion.h>

#include "essence/PictureContainerLabels.h"
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFProResKeys.h>
#include <klvmxf/labels/MXFUncompressedKeys.h>
#include <klvmxf/labels/MXFVC3Keys.h>
#include <klvmxf/labels/TamoKeys.h>
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

// exact: octets 0-6 and 8-15; pattern: the label's non-zero octets (14 and 15 are zero there);
// d10, dv: the label families with octets 14 and 15 tested by range.
enum class ContainerMatch { exact, pattern, d10, dv };

struct PictureContainerRow {
    KLVKey label;
    ContainerMatch match;
    bool supported;
};

constexpr std::array<PictureContainerRow, 11> PICTURE_CONTAINERS{{
    {D10_50MBPS_625_50_NO_EXTENSIONS,  ContainerMatch::d10,     true},   // SMPTE 386M
    {DV_IEC_25MBPS_525_60_FRAME,       ContainerMatch::dv,      true},   // SMPTE 383M
    {MPEG_ES_FRAME_WRAP,               ContainerMatch::exact,   true},   // SMPTE 381M, stream 0x60
    {MPEG_ES_CUSTOM_WRAP_CLOSED_GOP,   ContainerMatch::exact,   false},  // SMPTE 381M, stream 0x61, wrapping 0x07
    {TAMO_RAW_ESSENCE_CONTAINER,       ContainerMatch::exact,   true},   // RAW
    {TAMO_VORN_ESSENCE_CONTAINER_MASK.pattern(), ContainerMatch::pattern, true},  // Vorn, any variant
    {AVC_NAL_FRAME_WRAP,               ContainerMatch::exact,   true},   // SMPTE ST 381-3
    {AVC_BYTE_FRAME_WRAP,              ContainerMatch::exact,   true},   // SMPTE ST 381-3
    {VC3_FRAME_WRAP,                   ContainerMatch::exact,   true},   // SMPTE ST 2019-4
    {UNCOMPRESSED_PICTURE_MASK.pattern(), ContainerMatch::pattern, true}, // SMPTE 384M, any picture class
    {PRORES_FRAME_WRAP,                ContainerMatch::exact,   true},   // SMPTE RDD 44
}};

bool matches(PictureContainerRow const& row, KLVKey const& label)
{
    switch (row.match) {
    case ContainerMatch::exact:
        return label == row.label;
    case ContainerMatch::pattern:
        return KLVKeyMask(row.label) == label;
    case ContainerMatch::d10:
        return isD10EssenceContainer(label);
    case ContainerMatch::dv:
        return isDVEssenceContainer(label);
    }
    return false;
}

PictureContainerRow const* findPictureContainer(KLVKey const& label)
{
    for (auto const& row : PICTURE_CONTAINERS)
        if (matches(row, label))
            return &row;
    return nullptr;
}

} // namespace

bool isVideoEssenceContainer(KLVKey const& label) { return findPictureContainer(label) != nullptr; }

MXFValidatorHandler::MXFValidatorHandler(std::shared_ptr<MXFStructureHandler> const& structure,
                                         std::shared_ptr<NALOMetadataHandler> const& metadata,
                                         std::shared_ptr<MXFIndexHandler> const& index,
                                         std::shared_ptr<MXFGCStructureHandler> const& gcStructure,
                                         std::shared_ptr<MXFSDTICPSystemHandler> const& sdtiCP,
                                         std::shared_ptr<MXFRVProxySystemHandler> const& rvProxy,
                                         std::shared_ptr<MXFGCEssenceHandler> const& gcEssence)
    : ForwardingMXFStructureHandler(structure.get()),
      ForwardingNALOMetadataHandler(metadata.get()),
      ForwardingMXFIndexHandler(index.get()),
      ForwardingMXFGCStructureHandler(gcStructure.get()),
      ForwardingMXFSDTICPSystemHandler(sdtiCP.get()),
      ForwardingMXFRVProxySystemHandler(rvProxy.get()),
      ForwardingMXFGCEssenceHandler(gcEssence.get()),
      structure_(structure),
      metadata_(metadata),
      index_(index),
      gcStructure_(gcStructure),
      sdtiCP_(sdtiCP),
      rvProxy_(rvProxy),
      gcEssence_(gcEssence)
{
}

void MXFValidatorHandler::setErrorHandler(std::shared_ptr<ErrorHandler> const& handler) { errorHandler_ = handler; }

void MXFValidatorHandler::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                         unsigned long long packLength)
{
    ForwardingMXFStructureHandler::startPartition(key, value, packLength);
    util::assertion_check(isPartitionKey(key), "valid partition key");
    if (getPartitionKind(key) != MXFPartitionKind::HEADER)
        return;
    recogniseEssenceFormat(value);
}

void MXFValidatorHandler::recogniseEssenceFormat(MXFPartitionValue const& value)
{
    auto const chosen = std::find_if(value.essenceContainers.begin(), value.essenceContainers.end(),
                                     [](KLVKey const& label) { return isVideoEssenceContainer(label); });
    if (chosen != value.essenceContainers.end())
        essenceContainerLabel_ = *chosen;
    if (formatUnsupported_)
        return;
    PictureContainerRow const* row = findPictureContainer(essenceContainerLabel_);
    bool const supported = row != nullptr && row->supported;
    if (!supported && errorHandler_)
        errorHandler_->warning(E_MXFVALIDATOR_UNSUPPORTED_FORMAT, "unsupported essence format for MXFValidator");
    formatUnsupported_ = !supported;
}

bool MXFValidatorHandler::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    (void)ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);
    return false;
}
