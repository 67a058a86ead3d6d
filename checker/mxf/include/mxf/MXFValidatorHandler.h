// MXFValidatorHandler: the last link of the validator chain; passes events to the run's tails and
// recognises the picture essence container of the header partition.
#pragma once

#include <memory>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOForwardingHandlers.h>

#include "essence/PassedOnOperations.h"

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

    // The operations of the other interfaces, declared in interface order so that they follow
    // setErrorHandler in the primary table.
    void startMetadata() override { ForwardingNALOMetadataHandler::startMetadata(); }
    void endMetadata() override { ForwardingNALOMetadataHandler::endMetadata(); }
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override
    {
        ForwardingNALOMetadataHandler::model(roots);
    }
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override
    {
        ForwardingNALOMetadataHandler::xmlMetadata(bytes, size);
    }
    void startIndex() override { ForwardingMXFIndexHandler::startIndex(); }
    void endIndex() override { ForwardingMXFIndexHandler::endIndex(); }
    void handle(MXFIndexTableSegment const& segment) override { ForwardingMXFIndexHandler::handle(segment); }
    void startEssence(unsigned long long position) override { ForwardingMXFGCStructureHandler::startEssence(position); }
    void endEssence() override { ForwardingMXFGCStructureHandler::endEssence(); }
    void startEditUnit() override { ForwardingMXFGCStructureHandler::startEditUnit(); }
    VNT_PASS_ON_GC_STRUCTURE_FROM_END_EDIT_UNIT
    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override
    {
        ForwardingMXFSDTICPSystemHandler::systemMetadata(metadata);
    }
    void packageMetadata(Items const& items) override { ForwardingMXFSDTICPSystemHandler::packageMetadata(items); }
    void pictureMetadata(Items const& items) override { ForwardingMXFSDTICPSystemHandler::pictureMetadata(items); }
    void soundMetadata(Items const& items) override { ForwardingMXFSDTICPSystemHandler::soundMetadata(items); }
    void dataMetadata(Items const& items) override { ForwardingMXFSDTICPSystemHandler::dataMetadata(items); }
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override
    {
        ForwardingMXFSDTICPSystemHandler::controlElement(tag, value);
    }
    void proxyItem(unsigned int flag, std::vector<unsigned char> const& payload) override
    {
        ForwardingMXFRVProxySystemHandler::proxyItem(flag, payload);
    }
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        ForwardingMXFGCEssenceHandler::pictureElement(key, data, length);
    }
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        ForwardingMXFGCEssenceHandler::soundElement(key, data, length);
    }
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        ForwardingMXFGCEssenceHandler::dataElement(key, data, length);
    }
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        ForwardingMXFGCEssenceHandler::compoundElement(key, data, length);
    }
    void changeBERLengthForm(unsigned char form) override { ForwardingMXFGCEssenceHandler::changeBERLengthForm(form); }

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
