// MXFAcquisitionMetadataValidator: the camera metadata of ANC data elements and SDTI-CP picture
// metadata against the header metadata's picture geometry.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOForwardingHandlers.h>

#include <essence/PassedOnOperations.h>

class AcquisitionMetadataObject;
class ErrorHandler;
class MXFAcquisitionMetadataModelParser;
class NALOMasterMetadata;

// A pass-through link of the validator chain. The pixel aspect ratio that the maker's user-defined
// set records must agree with the display aspect ratio and display size of the latest header
// metadata (once per file); an ANC data element that cannot be read or parsed is a finding of its own
// (every time). Every event is passed on unchanged.
class MXFAcquisitionMetadataValidator : public ForwardingMXFGCEssenceHandler,
                                        public ForwardingMXFSDTICPSystemHandler,
                                        public ForwardingNALOMetadataHandler {
public:
    MXFAcquisitionMetadataValidator(MXFGCEssenceHandler& nextEssence, MXFSDTICPSystemHandler& nextSystem,
                                    NALOMetadataHandler& nextMetadata);
    ~MXFAcquisitionMetadataValidator() override;

    MXFAcquisitionMetadataValidator(const MXFAcquisitionMetadataValidator&) = delete;
    MXFAcquisitionMetadataValidator& operator=(const MXFAcquisitionMetadataValidator&) = delete;

    // MXFGCEssenceHandler: asks for every data element the next handler does not take.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;

    // Findings, and the parser's own, go here; null drops them (the once-only flag is still set). Not owned.
    virtual void setErrorHandler(ErrorHandler* handler);

    // MXFSDTICPSystemHandler and NALOMetadataHandler, in this order in the primary table; the events
    // not named here are only passed on. Parse exceptions of pictureMetadata leave the call and end
    // the read.
    VNT_PASS_ON_SYSTEM_METADATA
    VNT_PASS_ON_ITEMS(packageMetadata)
    void pictureMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    VNT_PASS_ON_ITEMS(soundMetadata)
    VNT_PASS_ON_ITEMS(dataMetadata)
    VNT_PASS_ON_CONTROL_ELEMENT
    VNT_PASS_ON_START_END_METADATA
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    VNT_PASS_ON_XML_METADATA

private:
    void checkAcquisitionMetadata(std::vector<std::shared_ptr<AcquisitionMetadataObject>> const& objects);

    ErrorHandler* errorHandler_ = nullptr;
    std::shared_ptr<MXFAcquisitionMetadataModelParser> parser_;
    std::shared_ptr<NALOMasterMetadata> masterMetadata_;
    std::set<std::string> reportedProperties_;
};
