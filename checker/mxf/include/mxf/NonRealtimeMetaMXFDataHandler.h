// merid::NonRealtimeMetaMXFDataHandler: gathers per-edit-unit time codes and UMIDs and the header
// metadata digest of an MXF read into an EssenceFileMetadata.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <klvmxf/MXFHandlers.h>
#include <nalo/NALOMetadataHandler.h>

#include "mxf/EssenceFileMetadata.h"

namespace merid {

// Each operation does its own work, then passes the call on to the next handler of its interface
// when one is set. Reports nothing. A user time stamp of type 0x81 before the first edit unit
// throws util::assertion_failure "realtime metadata storage initialised"; a UMID item (tag 0x83)
// before it "umid storage initialised", and one of neither 32 nor 64 bytes "valid size"; the
// event is then not passed on. A digest that cannot be built (std::exception) keeps the previous one.
class NonRealtimeMetaMXFDataHandler : public MXFSDTICPSystemHandler,
                                      public MXFGCStructureHandler,
                                      public MXFIndexHandler,
                                      public NALOMetadataHandler {
public:
    using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

    NonRealtimeMetaMXFDataHandler(std::shared_ptr<EssenceFileMetadata> data,
                                  std::shared_ptr<MXFSDTICPSystemHandler> sdtiCP,
                                  std::shared_ptr<MXFGCStructureHandler> gcStructure,
                                  std::shared_ptr<MXFIndexHandler> index,
                                  std::shared_ptr<NALOMetadataHandler> metadata);

    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override;
    void packageMetadata(Items const& items) override;
    void pictureMetadata(Items const& items) override;
    void soundMetadata(Items const& items) override;
    void dataMetadata(Items const& items) override;
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override;

    void startEditUnit() override;
    void startEssence(unsigned long long position) override;
    void endEssence() override;
    void endEditUnit() override;
    void startSlice() override;
    void endSlice() override;
    void startCBEDelta(unsigned long long length) override;
    void endCBEDelta() override;
    void startVBEDelta(unsigned long long length) override;
    void endVBEDelta() override;

    void startIndex() override;
    void endIndex() override;
    void handle(MXFIndexTableSegment const& segment) override;

    void startMetadata() override;
    void endMetadata() override;
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override;

private:
    std::shared_ptr<EssenceFileMetadata> data_;
    std::shared_ptr<MXFSDTICPSystemHandler> sdtiCP_;
    std::shared_ptr<MXFGCStructureHandler> gcStructure_;
    std::shared_ptr<MXFIndexHandler> index_;
    std::shared_ptr<NALOMetadataHandler> metadata_;
};

} // namespace merid
