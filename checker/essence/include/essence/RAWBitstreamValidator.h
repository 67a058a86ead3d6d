// RAWBitstreamValidator: holds the maker's RAW camera frames against their exact sizes, the file's
// picture descriptor and the camera type that RDD 18 metadata in ANC data announces.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOForwardingHandlers.h>

#include "essence/PassedOnOperations.h"

class ErrorHandler;
class NALOOverridableLocator;

// What the 16-byte frame header and the element's length give.
struct RAWFrame {
    // The camera type's UDAM set identifier.
    KLVKey cameraType;
    // The picture essence coding the frame must be announced with.
    KLVKey coding;
    std::uint16_t width = 0;
    // The header's height times the camera type's factor.
    std::uint32_t height = 0;
};

// Reads the frame header of an element of `length` bytes and finds its frame class; a header or
// size that cannot be accepted throws util::assertion_failure.
[[nodiscard]] RAWFrame parseRAWFrame(std::uint8_t const* data, unsigned long long length);

// A link of the validator chain. Every event is passed on unchanged (picture elements before the
// check, ANC data elements after their camera type is read). Parse errors are reported per frame,
// other findings once per file.
class RAWBitstreamValidator : public ForwardingNALOMetadataHandler,
                              public ForwardingMXFGCEssenceHandler,
                              public ForwardingMXFGCStructureHandler {
public:
    RAWBitstreamValidator(NALOMetadataHandler& next, MXFGCEssenceHandler& nextEssence,
                          MXFGCStructureHandler& nextStructure);
    ~RAWBitstreamValidator() override;
    RAWBitstreamValidator(RAWBitstreamValidator const&) = delete;
    RAWBitstreamValidator& operator=(RAWBitstreamValidator const&) = delete;

    // NALOMetadataHandler
    void startMetadata() override;
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;

    // Not owned.
    virtual void setErrorHandler(ErrorHandler* handler);

    // MXFGCEssenceHandler and MXFGCStructureHandler, in this order in the primary table; the events
    // not named here are only passed on.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    VNT_PASS_ON_ELEMENT(soundElement)
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    VNT_PASS_ON_ELEMENT(compoundElement)
    VNT_PASS_ON_CHANGE_BER_LENGTH_FORM
    VNT_PASS_ON_START_END_ESSENCE
    void startEditUnit() override;
    VNT_PASS_ON_GC_STRUCTURE_FROM_END_EDIT_UNIT

    virtual void setLocator(std::shared_ptr<NALOOverridableLocator> const& locator);

private:
    void checkElement(unsigned char const* data, unsigned long long length);
    void readCameraTypeFromANC(unsigned char const* data, unsigned long long length);
    // Once per file: a camera type that differs from the first one met.
    void checkCameraType(KLVKey const& identifier, bool fromBitstream);

    ErrorHandler* errorHandler = nullptr;
    std::shared_ptr<NALOOverridableLocator> locator;

    std::optional<KLVKey> pictureEssenceCoding;
    std::optional<std::uint32_t> storedHeight;
    std::optional<std::uint32_t> storedWidth;
    bool codingMismatchReported = false;
    bool cameraMismatchReported = false;
    std::set<std::string> reportedPairs;
    // The identifier and whether it came from the bitstream (else from RDD 18 metadata).
    std::optional<std::pair<KLVKey, bool>> firstCameraType;
    bool active = false;
    long long frameIndex = -1;
};
