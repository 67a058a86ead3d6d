// VornBitstreamValidator: holds the frame headers of the compressed camera codec Vorn against their
// elements' lengths and the file's picture descriptor.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOForwardingHandlers.h>

#include "essence/PassedOnOperations.h"

class ErrorHandler;
class NALOOverridableLocator;

struct VornFrameHeader {
    std::uint16_t width = 0;
    std::uint16_t halfHeight = 0;
    // Bytes of header read.
    std::uint32_t headerLength = 0;
    // Byte lengths of the regions after the header, 0 to 6 of them.
    std::vector<std::uint32_t> regionLengths;
    std::uint32_t auxLength = 0;
    // headerLength + auxLength + the region lengths.
    std::uint32_t totalLength = 0;
};

// Parses the frame header at the start of an element's value, in place. A malformed header throws
// util::assertion_failure; reads past the end yield zero bits until the final check.
[[nodiscard]] VornFrameHeader parseVornFrameHeader(std::uint8_t const* data, unsigned long long length);

// The profile-and-level code of a Vorn picture essence coding label (byte 7 ignored); none for any
// other label.
[[nodiscard]] std::optional<std::uint16_t> vornProfileAndLevel(KLVKey const& coding);

// The expected value length of a frame of the code and display size; none when the code or the size
// has no row (0x0554 has none, 0x0654 rows go by the width alone).
[[nodiscard]] std::optional<std::uint32_t> vornFrameLength(std::uint16_t code, std::uint32_t displayWidth,
                                                           std::uint32_t displayHeight);

// A link of the validator chain. Every event is passed on unchanged; the validator looks at Vorn
// picture elements after passing them on. Parse errors are reported per frame, descriptor
// mismatches once per file.
class VornBitstreamValidator : public ForwardingNALOMetadataHandler,
                               public ForwardingMXFGCEssenceHandler,
                               public ForwardingMXFGCStructureHandler {
public:
    VornBitstreamValidator(NALOMetadataHandler& next, MXFGCEssenceHandler& nextEssence,
                           MXFGCStructureHandler& nextStructure);
    ~VornBitstreamValidator() override;
    VornBitstreamValidator(VornBitstreamValidator const&) = delete;
    VornBitstreamValidator& operator=(VornBitstreamValidator const&) = delete;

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
    VNT_PASS_ON_ELEMENT(dataElement)
    VNT_PASS_ON_ELEMENT(compoundElement)
    VNT_PASS_ON_CHANGE_BER_LENGTH_FORM
    VNT_PASS_ON_START_END_ESSENCE
    void startEditUnit() override;
    VNT_PASS_ON_GC_STRUCTURE_FROM_END_EDIT_UNIT

    virtual void setLocator(std::shared_ptr<NALOOverridableLocator> const& locator);

private:
    void checkElement(unsigned char const* data, unsigned long long length);
    // Once per file: the label of the frame's code against the descriptor's coding.
    void checkBitstreamType(std::optional<std::uint16_t> code);

    ErrorHandler* errorHandler = nullptr;
    std::shared_ptr<NALOOverridableLocator> locator;

    std::optional<KLVKey> pictureEssenceCoding;
    std::optional<std::uint32_t> storedHeight;
    std::optional<std::uint32_t> storedWidth;
    std::optional<std::uint32_t> displayHeight;
    std::optional<std::uint32_t> displayWidth;
    bool typeMismatchFound = false;
    std::set<std::string> reportedPairs;
    bool isVorn = false;
    long long frameIndex = -1;
};
