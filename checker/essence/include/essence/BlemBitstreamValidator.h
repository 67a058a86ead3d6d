// BlemBitstreamValidator: checks the start-code structure of Blem (MPEG-4 Visual Simple Studio
// Profile) picture elements and holds what their video object layer announces against the file's
// header metadata.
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
#include <klvmxf/MXFRational.h>
#include <nalo/NALOForwardingHandlers.h>

#include "essence/PassedOnOperations.h"

class ErrorHandler;
class NALOOverridableLocator;

// The fields of a video object layer header that the checks use.
struct BlemVideoObjectLayer {
    bool progressive_sequence = false;
    bool rgb_components = false;
    std::uint8_t chroma_format = 0;
    std::uint8_t bit_depth = 0;
    std::uint32_t video_object_layer_width = 0;
    std::uint32_t video_object_layer_height = 0;
    std::uint8_t frame_rate_code = 0;
    // (first half x 32768 + latter half) x 400 bit/s.
    std::uint64_t bit_rate = 0;

    // video_object_layer_height, halved (rounded down) for an interlaced sequence.
    [[nodiscard]] std::uint32_t pictureHeight() const;
    // Macroblocks of one picture: ceil(width / 16) x ceil(picture height / 16).
    [[nodiscard]] std::uint32_t macroblockCount() const;
    // The rate of frame_rate_code 1 to 8; 0/0 for any other code.
    [[nodiscard]] MXFRational frameRate() const;
};

struct BlemFrameInfo {
    // Of the frame's last visual object sequence.
    std::uint8_t profile_and_level_indication = 0;
    // The last video object layer header (the second field's in an interlaced frame).
    BlemVideoObjectLayer layer;
    // A progressive frame is all first field.
    unsigned long long firstFieldSize = 0;
    unsigned long long secondFieldSize = 0;
};

// Scans the element once for its visual object sequence, visual object, video object layer and
// slice start codes (two runs of them for an interlaced frame) and checks their order and fields.
// The first broken rule throws util::assertion_failure.
[[nodiscard]] BlemFrameInfo parseBlemFrame(std::uint8_t const* data, unsigned long long length);

// A link of the validator chain. Every event is passed on unchanged before the validator looks at it.
class BlemBitstreamValidator : public ForwardingNALOMetadataHandler,
                               public ForwardingMXFGCEssenceHandler,
                               public ForwardingMXFGCStructureHandler {
public:
    BlemBitstreamValidator(NALOMetadataHandler& next, MXFGCEssenceHandler& nextEssence,
                           MXFGCStructureHandler& nextStructure);
    ~BlemBitstreamValidator() override;
    BlemBitstreamValidator(BlemBitstreamValidator const&) = delete;
    BlemBitstreamValidator& operator=(BlemBitstreamValidator const&) = delete;

    // NALOMetadataHandler
    void startMetadata() override;
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;

    // Not owned.
    virtual void setErrorHandler(ErrorHandler* handler);

    // MXFGCEssenceHandler and MXFGCStructureHandler, in this order in the primary table; the events
    // not named here are only passed on.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* value, unsigned long long length) override;
    VNT_PASS_ON_ELEMENT(soundElement)
    VNT_PASS_ON_ELEMENT(dataElement)
    VNT_PASS_ON_ELEMENT(compoundElement)
    VNT_PASS_ON_CHANGE_BER_LENGTH_FORM
    VNT_PASS_ON_START_END_ESSENCE
    void startEditUnit() override;
    VNT_PASS_ON_GC_STRUCTURE_FROM_END_EDIT_UNIT

    virtual void setLocator(std::shared_ptr<NALOOverridableLocator> const& locator);

private:
    void checkFrame(unsigned char const* value, unsigned long long length);
    // The first value is the baseline; the first difference from it is reported, after which
    // values only replace it.
    void checkProfileAndLevel(std::uint8_t value);
    void checkCodingLabel(std::uint8_t profileAndLevel);
    void compareWithDescriptor(BlemVideoObjectLayer const& layer);
    void checkFrameSize(BlemVideoObjectLayer const& layer, unsigned long long length);
    // "<field> inconsistent with header metadata <property>", once per pair, when pass is false.
    void expectConsistent(bool pass, char const* field, char const* property);

    ErrorHandler* errorHandler = nullptr;
    std::shared_ptr<NALOOverridableLocator> locator;

    std::optional<std::uint8_t> profileAndLevel;
    std::optional<KLVKey> descriptorCoding;
    std::optional<std::uint32_t> displayHeight;
    std::optional<std::uint32_t> displayWidth;
    std::optional<bool> fullFrame;
    std::optional<bool> rgb;
    std::optional<MXFRational> editRate;
    std::optional<std::uint32_t> componentDepth;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> subsampling;
    std::optional<std::uint32_t> bitRate;

    bool profileMismatchReported = false;
    bool codingMismatchReported = false;
    bool frameSizeMismatchReported = false;
    bool fieldSizeMismatchReported = false;
    std::set<std::string> reportedPairs;

    bool active = false;
    long long frameNumber = -1;
};
