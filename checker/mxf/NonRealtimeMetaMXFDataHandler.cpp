// Gathering of the real-time metadata and header metadata digest of an MXF read.
#include "mxf/NonRealtimeMetaMXFDataHandler.h"

#include <algorithm>
#include <exception>

#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

namespace merid {

namespace {

// SMPTE 385M user date/time stamp: a type byte, then 16 value bytes; 0x81 is an SMPTE 12M time code.
constexpr unsigned char TIMECODE_STAMP_TYPE = 0x81;
// The UMID item of the SDTI-CP package metadata set.
constexpr unsigned int UMID_ITEM_TAG = 0x83;
constexpr std::size_t BASIC_UMID_SIZE = 32;
constexpr std::size_t EXTENDED_UMID_SIZE = 64;

} // namespace

NonRealtimeMetaMXFDataHandler::NonRealtimeMetaMXFDataHandler(std::shared_ptr<EssenceFileMetadata> data,
                                                             std::shared_ptr<MXFSDTICPSystemHandler> sdtiCP,
                                                             std::shared_ptr<MXFGCStructureHandler> gcStructure,
                                                             std::shared_ptr<MXFIndexHandler> index,
                                                             std::shared_ptr<NALOMetadataHandler> metadata)
    : ForwardingMXFSDTICPSystemHandler(sdtiCP.get()),
      ForwardingMXFGCStructureHandler(gcStructure.get()),
      ForwardingMXFIndexHandler(index.get()),
      ForwardingNALOMetadataHandler(metadata.get()),
      data_(std::move(data)),
      sdtiCP_(std::move(sdtiCP)),
      gcStructure_(std::move(gcStructure)),
      index_(std::move(index)),
      metadata_(std::move(metadata))
{
    util::assertion_check(data_ != nullptr, "essence file metadata given");
}

void NonRealtimeMetaMXFDataHandler::systemMetadata(MXFSDTICPSystemMetadata const& metadata)
{
    auto const& stamp = metadata.userDateTimeStamp;
    if (stamp[0] == TIMECODE_STAMP_TYPE) {
        util::assertion_check(!data_->frames.empty(), "realtime metadata storage initialised");
        RealtimeMetadataFrame::Timecode timecode;
        std::copy_n(stamp.begin() + 1, timecode.value.size(), timecode.value.begin());
        data_->frames.back().timecode = timecode;
    }
    ForwardingMXFSDTICPSystemHandler::systemMetadata(metadata);
}

void NonRealtimeMetaMXFDataHandler::packageMetadata(Items const& items)
{
    for (auto const& [tag, value] : items) {
        if (tag != UMID_ITEM_TAG)
            continue;
        util::assertion_check(!data_->frames.empty(), "umid storage initialised");
        util::assertion_check(value.size() == BASIC_UMID_SIZE || value.size() == EXTENDED_UMID_SIZE, "valid size");
        RealtimeMetadataFrame::Umid umid;
        umid.extended = value.size() == EXTENDED_UMID_SIZE ? 1 : 0;
        umid.bytes = value;
        data_->frames.back().umid = std::move(umid);
    }
    ForwardingMXFSDTICPSystemHandler::packageMetadata(items);
}

void NonRealtimeMetaMXFDataHandler::startEditUnit()
{
    data_->frames.emplace_back();
    ForwardingMXFGCStructureHandler::startEditUnit();
}

void NonRealtimeMetaMXFDataHandler::handle(MXFIndexTableSegment const& segment)
{
    data_->constantEditUnitSize = segment.editUnitByteCount != 0;
    ForwardingMXFIndexHandler::handle(segment);
}

void NonRealtimeMetaMXFDataHandler::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    // An empty list is treated as a first root that is no Preface.
    std::shared_ptr<Preface const> preface =
        roots.empty() ? nullptr : std::dynamic_pointer_cast<Preface const>(roots.front());
    try {
        data_->masterMetadata = createNALOMasterMetadata(preface);
    } catch (std::exception const&) {
        // No digest of this instance: the previous one stands.
    }
    ForwardingNALOMetadataHandler::model(roots);
}

} // namespace merid
