// DVStreamValidator: walks the DIF blocks of every frame-wrapped DV-DIF element.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFForwardingHandlers.h>
#include <klvmxf/MXFRational.h>
#include <nalo/NALOForwardingHandlers.h>

#include "essence/PassedOnOperations.h"

class ErrorHandler;
class NALOOverridableLocator;

// A link of the validator chain. Every event is passed on unchanged before the validator looks at it;
// each distinct finding text is reported once per file, as an error.
class DVStreamValidator : public ForwardingNALOMetadataHandler,
                          public ForwardingMXFGCEssenceHandler,
                          public ForwardingMXFGCStructureHandler,
                          public ForwardingMXFStructureHandler {
public:
    DVStreamValidator(NALOMetadataHandler& next, MXFGCEssenceHandler& nextEssence,
                      MXFGCStructureHandler& nextGCStructure, MXFStructureHandler& nextStructure);
    ~DVStreamValidator() override;
    DVStreamValidator(DVStreamValidator const&) = delete;
    DVStreamValidator& operator=(DVStreamValidator const&) = delete;

    // NALOMetadataHandler
    void startMetadata() override;
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;

    // Not owned.
    virtual void setErrorHandler(ErrorHandler* handler);

    // MXFGCEssenceHandler, MXFGCStructureHandler and MXFStructureHandler, in this order in the
    // primary table; only wantsEssence and compoundElement do more than pass the event on.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    VNT_PASS_ON_ELEMENT(pictureElement)
    VNT_PASS_ON_ELEMENT(soundElement)
    VNT_PASS_ON_ELEMENT(dataElement)
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long size) override;
    VNT_PASS_ON_CHANGE_BER_LENGTH_FORM
    VNT_PASS_ON_GC_STRUCTURE
    VNT_PASS_ON_STRUCTURE

    // Kept for the validator's lifetime; the DV checks report no positions.
    virtual void setLocator(std::shared_ptr<NALOOverridableLocator> const& locator);

private:
    void report(std::string const& text);
    void walkBlocks(unsigned char const* data, unsigned long long blocks);
    void checkSubcode(unsigned char const* block, unsigned sequence, unsigned number, unsigned firstHalf);
    void checkVAUX(unsigned char const* block, unsigned sequence, unsigned number);
    void checkSourcePack(unsigned char const* pack);
    void checkSourceControlPack(unsigned char const* pack);

    ErrorHandler* errorHandler = nullptr;
    std::shared_ptr<NALOOverridableLocator> locator;
    std::optional<MXFRational> aspectRatio;
    std::optional<MXFRational> editRate;
    std::set<std::string> reportedTexts;
    bool isDV = false;
    // The container holds 50 or 100 Mbit/s DV (two or four channels): only the element size is checked.
    bool multiChannel = false;
    bool is50Hz = false;
};
