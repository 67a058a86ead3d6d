// MXFValidatorHandler: the last link of the validator chain; passes events to the run's tails and
// recognises the picture essence container of the header partition.
#pragma once

#include <memory>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOForwardingHandlers.h>

// True for the picture essence container labels this chain knows, supported or not.
[[nodiscard]] bool isVideoEssenceContainer(KLVKey const& label);

// Each event goes on to the next handler of its interface when one is set and ends here otherwise.
// startPartition throws util::assertion_failure "valid partition key" for a key that is no
// partition pack key, after passing the event on. The first header partition whose picture
// essence container is not supported gets one warning E_MXFVALIDATOR_UNSUPPORTED_FORMAT; no
// further header partition is recognised after that. wantsEssence asks the next handler and
// always answers false.
class MXFValidatorHandler : public ForwardingMXFStructureHandler,
                            public ForwardingNALOMetadataHandler,
                            public ForwardingMXFIndexHandler,
                            public ForwardingMXFGCStructureHandler,
                            public ForwardingMXFSDTICPSystemHandler,
                            public ForwardingMXFRVProxySystemHandler,
                            public ForwardingMXFGCEssenceHandler {
public:
    MXFValidatorHandler(std::shared_ptr<MXFStructureHandler> const& structure,
                        std::shared_ptr<NALOMetadataHandler> const& metadata,
                        std::shared_ptr<MXFIndexHandler> const& index,
                        std::shared_ptr<MXFGCStructureHandler> const& gcStructure,
                        std::shared_ptr<MXFSDTICPSystemHandler> const& sdtiCP,
                        std::shared_ptr<MXFRVProxySystemHandler> const& rvProxy,
                        std::shared_ptr<MXFGCEssenceHandler> const& gcEssence);

    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;

    virtual void setErrorHandler(std::shared_ptr<ErrorHandler> const& handler);

    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;

private:
    void recogniseEssenceFormat(MXFPartitionValue const& value);

    std::shared_ptr<ErrorHandler> errorHandler_;
    // The next handlers, shared with whoever gave them.
    std::shared_ptr<MXFStructureHandler> structure_;
    std::shared_ptr<NALOMetadataHandler> metadata_;
    std::shared_ptr<MXFIndexHandler> index_;
    std::shared_ptr<MXFGCStructureHandler> gcStructure_;
    std::shared_ptr<MXFSDTICPSystemHandler> sdtiCP_;
    std::shared_ptr<MXFRVProxySystemHandler> rvProxy_;
    std::shared_ptr<MXFGCEssenceHandler> gcEssence_;
    bool formatUnsupported_ = false;
    // The picture container chosen at the latest header partition that listed one.
    KLVKey essenceContainerLabel_;
};
