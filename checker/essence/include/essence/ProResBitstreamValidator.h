// ProResBitstreamValidator: walks the frame, picture and slice headers of every ProRes picture element
// and holds the frame header's picture properties against the file's metadata.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOForwardingHandlers.h>

#include "essence/PassedOnOperations.h"

class ErrorHandler;

// The fields of a ProRes frame header that the checks use.
struct ProResFrameHeader {
    std::uint32_t frame_size = 0;
    std::uint16_t frame_header_size = 0;
    std::uint16_t horizontal_size = 0;
    std::uint16_t vertical_size = 0;
    std::uint8_t chroma_format = 0;
    std::uint8_t interlace_mode = 0;
    std::uint8_t color_primaries = 0;
    std::uint8_t transfer_characteristic = 0;
    std::uint8_t matrix_coefficients = 0;
};

// The points of the frame header walk after which a caller may look at the fields read so far.
enum class ProResHeaderField {
    pictureSize,    // horizontal_size and vertical_size
    format,         // chroma_format and interlace_mode
    colourPrimaries,
    transferCharacteristic,
    matrixCoefficients,
};

// Reads the frame header at the start of a frame (big-endian fields). Throws util::assertion_failure
// when the frame is cut short ("successful get()"), its frame_size exceeds `length`, its identifier is
// not "icpf", its header is shorter than 20 bytes or too short for the quantization matrices it
// announces. `movieMode` picks the wording of the frame_size condition. `atField`, when given, is
// called with the fields read so far as soon as each field of ProResHeaderField is read, so that its
// checks come before any later field is read.
ProResFrameHeader parseProResFrameHeader(
    unsigned char const* data, unsigned long long length, bool movieMode,
    std::function<void(ProResFrameHeader const&, ProResHeaderField)> const& atField = {});

// Walks the `pictures` pictures that follow the frame header and their slices, by the sizes their
// headers give, without decoding them. Throws util::assertion_failure for a header cut short or too
// short, or a slice whose header and Y and Cb data do not fit in its coded size.
void walkProResPictures(unsigned char const* data, unsigned long long length, ProResFrameHeader const& header,
                        unsigned pictures);

// A link of the validator chain: every event goes on unchanged. In the MXF mode the expectations
// come from the header metadata (model); in the movie mode from the four setters, and frames are
// also held against the supported operating points. Findings go to the error handler, each once per
// file.
class ProResBitstreamValidator : public ForwardingMXFGCEssenceHandler,
                                 public ForwardingMXFGCStructureHandler,
                                 public ForwardingNALOMetadataHandler {
public:
    ProResBitstreamValidator(MXFGCEssenceHandler& nextEssence, MXFGCStructureHandler& nextStructure,
                             NALOMetadataHandler& nextMetadata);
    ~ProResBitstreamValidator() override;
    ProResBitstreamValidator(ProResBitstreamValidator const&) = delete;
    ProResBitstreamValidator& operator=(ProResBitstreamValidator const&) = delete;

    // MXFGCEssenceHandler
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    // Checks the frame first, then passes the element on.
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;

    // Not owned; null reports nothing.
    virtual void setErrorHandler(ErrorHandler* handler);

    // MXFGCStructureHandler and NALOMetadataHandler, in this order in the primary table: model passes
    // the event on, then learns the expectations; the others are only passed on.
    VNT_PASS_ON_GC_STRUCTURE
    VNT_PASS_ON_START_END_METADATA
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    VNT_PASS_ON_XML_METADATA

    // Movie mode: each stores its values and does nothing else. The FourCC is big-endian ("apch");
    // the field ordering is the movie's field detail (0, 1, 6, 9 or 14); the colour codes are the
    // movie's colour-parameter indexes, 0 for not compared.
    virtual void setFourCC(std::uint32_t fourCC);
    virtual void setFieldOrdering(std::int32_t fieldOrdering);
    virtual void setPictureSize(std::uint16_t width, std::uint16_t height);
    virtual void setColourParameters(std::uint16_t primaries, std::uint16_t transfer, std::uint16_t matrix);

private:
    void checkFrame(unsigned char const* data, unsigned long long length);
    void checkOperatingPoint(unsigned long long length);
    [[nodiscard]] std::uint8_t expectedInterlaceMode() const;
    void compare(bool consistent, char const* field, char const* mxfProperty, char const* movieProperty);
    void reportOnce(bool error, std::string const& key, std::string const& text, bool inconsistency);

    ErrorHandler* errorHandler = nullptr;
    std::set<std::string> reported;
    bool fromMXF = false;
    std::uint32_t expectedFourCC = 0;
    std::int32_t fieldOrdering = 0;
    std::uint16_t expectedWidth = 0;
    std::uint16_t expectedHeight = 0;
    std::uint16_t expectedColourPrimaries = 0;
    std::uint16_t expectedTransferCharacteristic = 0;
    std::uint16_t expectedMatrixCoefficients = 0;
};
