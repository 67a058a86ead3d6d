// VC3BitstreamValidator: checks the frame headers of frame-wrapped VC-3 picture elements and holds
// the picture they declare against the file's picture descriptor.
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

// What the coding units of one frame declare. alpf is the lines of one field: halved for a
// progressive coding unit of an interlaced source.
struct VC3FrameInfo {
    std::uint16_t compressionID = 0;
    std::uint8_t version = 0;
    std::uint16_t spl = 0;
    std::uint16_t alpf = 0;
    std::uint32_t bitDepth = 0;
    bool sst = false; // of the last coding unit
    std::pair<std::uint32_t, std::uint32_t> subsampling{0, 0};
};

// Walks the one or two coding units of a frame and checks their headers, scan index tables,
// padding and end markers. The first broken rule throws util::assertion_failure; every byte read
// lies inside [data, data + length).
[[nodiscard]] VC3FrameInfo parseVC3Frame(std::uint8_t const* data, unsigned long long length);

// A link of the validator chain. Every event is passed on unchanged before the validator looks at it.
class VC3BitstreamValidator : public ForwardingNALOMetadataHandler,
                              public ForwardingMXFGCEssenceHandler,
                              public ForwardingMXFGCStructureHandler {
public:
    VC3BitstreamValidator(NALOMetadataHandler& next, MXFGCEssenceHandler& nextEssence,
                          MXFGCStructureHandler& nextGCStructure);
    ~VC3BitstreamValidator() override;
    VC3BitstreamValidator(VC3BitstreamValidator const&) = delete;
    VC3BitstreamValidator& operator=(VC3BitstreamValidator const&) = delete;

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
    void checkFrame(unsigned char const* data, unsigned long long length);
    void compareWithDescriptor(VC3FrameInfo const& frame);
    // "<header> inconsistent with header metadata <descriptor>", once per pair, when pass is false.
    void expectConsistent(bool pass, char const* headerName, char const* descriptorName);

    ErrorHandler* errorHandler = nullptr;
    std::shared_ptr<NALOOverridableLocator> locator;

    // Descriptor facts, kept for the rest of the file.
    std::optional<KLVKey> pictureEssenceCoding;
    std::optional<std::uint32_t> storedWidth;
    std::optional<std::uint32_t> storedHeight;
    std::optional<bool> fullFrame;
    std::optional<std::uint32_t> componentDepth;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> subsampling;

    bool codingLabelReported = false;
    std::set<std::string> reportedNames;
    bool applies = false;
    long long frameIndex = -1;
};
