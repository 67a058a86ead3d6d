// MXFValidatorHandler: the last link of the validator chain; passes events to the run's tails and
// recognises the picture essence container of the header partition.
#pragma once

#include <memory>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFHandlers.h>
#include <nalo/MXFRVProxySystemHandler.h>
#include <nalo/NALOMetadataHandler.h>

// True for the six MPEG-4 Visual Simple Studio Profile picture codings (registry version ignored).
[[nodiscard]] bool isSimpleStudioProfileCoding(KLVKey const& label);

// True for the picture essence container labels this chain knows, supported or not.
[[nodiscard]] bool isVideoEssenceContainer(KLVKey const& label);

// Each event goes on to the next handler of its interface when one is set and ends here otherwise.
// startPartition throws util::assertion_failure "valid partition key" for a key that is no
// partition pack key, after passing the event on. The first header partition whose picture
// essence container is not supported gets one warning E_MXFVALIDATOR_UNSUPPORTED_FORMAT; no
// further header partition is recognised after that. wantsEssence asks the next handler and
// always answers false.
class MXFValidatorHandler : public MXFStructureHandler,
                            public NALOMetadataHandler,
                            public MXFIndexHandler,
                            public MXFGCStructureHandler,
                            public MXFSDTICPSystemHandler,
                            public MXFRVProxySystemHandler,
                            public MXFGCEssenceHandler {
public:
    using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

    MXFValidatorHandler(std::shared_ptr<MXFStructureHandler> const& structure,
                        std::shared_ptr<NALOMetadataHandler> const& metadata,
                        std::shared_ptr<MXFIndexHandler> const& index,
                        std::shared_ptr<MXFGCStructureHandler> const& gcStructure,
                        std::shared_ptr<MXFSDTICPSystemHandler> const& sdtiCP,
                        std::shared_ptr<MXFRVProxySystemHandler> const& rvProxy,
                        std::shared_ptr<MXFGCEssenceHandler> const& gcEssence);

    // MXFStructureHandler
    void runIn(unsigned long long length) override;
    void startStream() override;
    void endStream(bool stopped) override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;
    void endPartition(KLVKey const& key) override;
    void randomIndex(MXFRandomIndex const& index) override;

    virtual void setErrorHandler(std::shared_ptr<ErrorHandler> const& handler);

    // NALOMetadataHandler
    void startMetadata() override;
    void endMetadata() override;
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override;

    // MXFIndexHandler
    void startIndex() override;
    void endIndex() override;
    void handle(MXFIndexTableSegment const& segment) override;

    // MXFGCStructureHandler
    void startEssence(unsigned long long position) override;
    void endEssence() override;
    void startEditUnit() override;
    void endEditUnit() override;
    void startSlice() override;
    void endSlice() override;
    void startCBEDelta(unsigned long long length) override;
    void endCBEDelta() override;
    void startVBEDelta(unsigned long long length) override;
    void endVBEDelta() override;

    // MXFSDTICPSystemHandler
    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override;
    void packageMetadata(Items const& items) override;
    void pictureMetadata(Items const& items) override;
    void soundMetadata(Items const& items) override;
    void dataMetadata(Items const& items) override;
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override;

    // MXFRVProxySystemHandler
    void proxyItem(unsigned int flag, std::vector<unsigned char> const& payload) override;

    // MXFGCEssenceHandler
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void changeBERLengthForm(unsigned char form) override;

private:
    void recogniseEssenceFormat(MXFPartitionValue const& value);

    std::shared_ptr<ErrorHandler> errorHandler_;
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
