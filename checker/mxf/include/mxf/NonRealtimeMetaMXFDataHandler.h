// merid::NonRealtimeMetaMXFDataHandler: gathers per-edit-unit time codes and UMIDs and the header
// metadata digest of an MXF read into an EssenceFileMetadata.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOForwardingHandlers.h>

#include "essence/PassedOnOperations.h"
#include "mxf/EssenceFileMetadata.h"

namespace merid {

// Each operation does its own work, then passes the call on to the next handler of its interface
// when one is set. Reports nothing. A user time stamp of type 0x81 before the first edit unit
// throws util::assertion_failure "realtime metadata storage initialised"; a UMID item (tag 0x83)
// before it "umid storage initialised", and one of neither 32 nor 64 bytes "valid size"; the
// event is then not passed on. A digest that cannot be built (std::exception) keeps the previous one.
class NonRealtimeMetaMXFDataHandler : public ForwardingMXFSDTICPSystemHandler,
                                      public ForwardingMXFGCStructureHandler,
                                      public ForwardingMXFIndexHandler,
                                      public ForwardingNALOMetadataHandler {
public:
    using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

    NonRealtimeMetaMXFDataHandler(std::shared_ptr<EssenceFileMetadata> data,
                                  std::shared_ptr<MXFSDTICPSystemHandler> sdtiCP,
                                  std::shared_ptr<MXFGCStructureHandler> gcStructure,
                                  std::shared_ptr<MXFIndexHandler> index,
                                  std::shared_ptr<NALOMetadataHandler> metadata);

    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override;
    void packageMetadata(Items const& items) override;

    // The other interfaces follow in the primary table: startEditUnit first, then the rest of
    // the GC structure operations, the index and the metadata operations.
    void startEditUnit() override;
    void startEssence(unsigned long long position) override { ForwardingMXFGCStructureHandler::startEssence(position); }
    void endEssence() override { ForwardingMXFGCStructureHandler::endEssence(); }
    VNT_PASS_ON_GC_STRUCTURE_FROM_END_EDIT_UNIT
    void startIndex() override { ForwardingMXFIndexHandler::startIndex(); }
    void endIndex() override { ForwardingMXFIndexHandler::endIndex(); }
    void handle(MXFIndexTableSegment const& segment) override;
    void startMetadata() override { ForwardingNALOMetadataHandler::startMetadata(); }
    void endMetadata() override { ForwardingNALOMetadataHandler::endMetadata(); }
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override
    {
        ForwardingNALOMetadataHandler::xmlMetadata(bytes, size);
    }

private:
    std::shared_ptr<EssenceFileMetadata> data_;
    // The next handlers, shared with whoever gave them.
    std::shared_ptr<MXFSDTICPSystemHandler> sdtiCP_;
    std::shared_ptr<MXFGCStructureHandler> gcStructure_;
    std::shared_ptr<MXFIndexHandler> index_;
    std::shared_ptr<NALOMetadataHandler> metadata_;
};

} // namespace merid
