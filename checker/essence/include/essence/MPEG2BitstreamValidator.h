// MPEG2BitstreamValidator: holds the MPEG-2 picture elements of a frame-wrapped elementary stream or
// of D-10 against the recording formats and the file's header metadata.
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
#include <util/uuid.h>

#include "essence/GOPStatistics.h"

class ErrorHandler;
class NALOOverridableLocator;

struct MPEG2SequenceInfo {
    std::uint8_t profile_and_level_indication = 0;
    bool progressive_sequence = false;
    // Chroma subsampling (horizontal, vertical): 4:2:0 (2, 2), 4:2:2 (2, 1), 4:4:4 (1, 1).
    std::uint32_t chromaHorizontal = 0;
    std::uint32_t chromaVertical = 0;
    std::uint32_t horizontal_size = 0;
    std::uint32_t vertical_size = 0;
    MXFRational frameRate{0, 0};
    // Bits per second; the extension reaches past 32 bits.
    std::uint64_t bit_rate = 0;
    MXFRational aspectRatio{0, 0};
    std::uint8_t vbv_buffer_size_extension = 0;
    std::uint16_t vbv_buffer_size_value = 0;
    bool low_delay = false;
};

struct MPEG2PictureInfo {
    std::uint16_t temporal_reference = 0;
    std::uint8_t picture_coding_type = 0;
    std::uint16_t vbv_delay = 0;
    std::uint8_t intra_dc_precision = 0;
    std::uint8_t picture_structure = 0;
    bool top_field_first = false;
    bool frame_pred_frame_dct = false;
    bool q_scale_type = false;
    bool intra_vlc_format = false;
    bool alternate_scan = false;
    bool repeat_first_field = false;
    bool progressive_frame = false;
};

struct MPEG2GOPInfo {
    bool closed_gop = false;
};

// Scans one element to its end for start codes and fills the records of the headers found in it
// (sequence header and extension, GOP header, picture header and coding extension), wherever they
// stand, slices before them or not; each header creates its record afresh. sequenceEnd tells whether
// the element holds a sequence end code anywhere. Reads past the end of the element yield zero bits;
// a broken header throws util::assertion_failure.
void parseMPEG2Headers(std::uint8_t const* data, long long length, std::optional<MPEG2SequenceInfo>& sequence,
                       std::optional<MPEG2GOPInfo>& gop, std::optional<MPEG2PictureInfo>& picture,
                       bool& sequenceEnd);

// A link of the validator chain. Every event is passed on unchanged before the validator looks at it;
// findings go to the error handler, most of them once per file.
class MPEG2BitstreamValidator : public ForwardingNALOMetadataHandler,
                                public ForwardingMXFGCEssenceHandler,
                                public ForwardingMXFGCStructureHandler,
                                public ForwardingMXFStructureHandler {
public:
    MPEG2BitstreamValidator(NALOMetadataHandler& next, MXFGCEssenceHandler& nextEssence,
                            MXFGCStructureHandler& nextGCStructure, MXFStructureHandler& nextStructure);
    ~MPEG2BitstreamValidator() override;
    MPEG2BitstreamValidator(MPEG2BitstreamValidator const&) = delete;
    MPEG2BitstreamValidator& operator=(MPEG2BitstreamValidator const&) = delete;

    // NALOMetadataHandler
    void startMetadata() override;
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;

    // Not owned; also where the GOP checks report.
    virtual void setErrorHandler(ErrorHandler* handler);

    // MXFGCEssenceHandler, MXFGCStructureHandler and MXFStructureHandler, in this order in the
    // primary table; the events not named here are only passed on.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    VNT_PASS_ON_ELEMENT(soundElement)
    VNT_PASS_ON_ELEMENT(dataElement)
    VNT_PASS_ON_ELEMENT(compoundElement)
    VNT_PASS_ON_CHANGE_BER_LENGTH_FORM
    VNT_PASS_ON_START_END_ESSENCE
    void startEditUnit() override;
    VNT_PASS_ON_GC_STRUCTURE_FROM_END_EDIT_UNIT
    VNT_PASS_ON_RUN_IN_START_STREAM
    // After passing it on: the GOP structure against the descriptor, unless the read stopped early
    // (a stream cut short has no structure to hold against it).
    void endStream(bool stopped) override;
    VNT_PASS_ON_PARTITIONS_RANDOM_INDEX

    virtual void setLocator(std::shared_ptr<NALOOverridableLocator> const& locator);

private:
    bool wanted(KLVKey const& key) const;
    void checkElement(unsigned char const* data, unsigned long long length);
    // A new profile-and-level or low-delay value against the stored one: the first difference is
    // reported with `text`, after which values are only stored.
    template <typename T>
    void merge(std::optional<T>& stored, bool& reported, T value, char const* text);
    void checkCodingLabel(std::uint8_t profileAndLevel);
    void checkVBVAndChroma(MPEG2SequenceInfo const& sequence);
    void checkFrameRateRules(MPEG2SequenceInfo const& sequence, MPEG2PictureInfo const& picture);
    void checkD10Sequence(MPEG2SequenceInfo const& sequence, std::optional<MPEG2PictureInfo> const& picture,
                          unsigned long long length);
    void checkD10Picture(MPEG2PictureInfo const& picture);
    void compareWithDescriptor(MPEG2SequenceInfo const& sequence);
    // "unexpected <name> value" as an error, once per name, when pass is false. Returns pass.
    bool expect(bool pass, std::string const& name);
    // "<bitstream> inconsistent with header metadata <descriptor>", once per pair, when pass is false.
    void expectConsistent(bool pass, std::string const& bitstreamName, std::string const& descriptorName);

    ErrorHandler* errorHandler = nullptr;
    std::shared_ptr<NALOOverridableLocator> locator;

    std::optional<std::uint8_t> profileAndLevel;
    std::optional<bool> lowDelay;

    // Descriptor facts, kept for the rest of the file.
    std::optional<bool> constantBFrames;
    std::optional<bool> closedGOP;
    std::optional<bool> identicalGOP;
    std::optional<std::uint16_t> maxGOP;
    std::optional<std::uint16_t> bPictureCount;
    std::optional<std::uint32_t> bitRate;
    std::optional<KLVKey> pictureEssenceCoding;
    std::optional<std::uint32_t> displayWidth;
    std::optional<std::uint32_t> displayHeight;
    std::optional<std::uint32_t> storedWidth;
    std::optional<std::uint32_t> storedHeight;
    std::optional<bool> fullFrame;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> subsampling;
    std::optional<MXFRational> aspectRatio;
    std::optional<MXFRational> editRate;
    bool lines540 = false;

    bool profileAndLevelReported = false;
    bool codingLabelReported = false;
    bool lowDelayReported = false;
    std::set<std::string> reportedNames;

    bool appliesToElementaryStream = false;
    bool appliesToD10 = false;
    long long frameIndex = -1;
    GOPStatistics gopStatistics;
};
