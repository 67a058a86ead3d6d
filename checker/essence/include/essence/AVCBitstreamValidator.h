// AVCBitstreamValidator: holds a file's AVC essence against the picture descriptor and AVC
// sub-descriptor of its header metadata.
#pragma once

#include <cstddef>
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
#include <util/uuid.h>

#include "essence/AVCAccessUnit.h"
#include "essence/AVCEssenceParserHandler.h"
#include "essence/GOPStatistics.h"
#include "essence/PassedOnOperations.h"

class ErrorHandler;

// A link of the validator chain. From every header metadata of an AVC file it gathers the picture
// descriptor's and the AVC sub-descriptor's values; the AVC essence parser hands it every parsed
// access unit; at the end of the stream it holds the observed GOP structure against the
// sub-descriptor. Every event is passed on unchanged; findings go to the error handler, each at most
// once per file.
class AVCBitstreamValidator : public ForwardingNALOMetadataHandler,
                              public ForwardingMXFGCStructureHandler,
                              public ForwardingMXFStructureHandler,
                              public AVCEssenceParserHandler,
                              public ForwardingMXFIndexHandler {
public:
    // family: the run's EssenceFormatFamily.
    AVCBitstreamValidator(NALOMetadataHandler& nextMetadata, MXFGCStructureHandler& nextGCStructure,
                          MXFStructureHandler& nextStructure, MXFIndexHandler& nextIndex, int family);
    ~AVCBitstreamValidator() override;
    AVCBitstreamValidator(AVCBitstreamValidator const&) = delete;
    AVCBitstreamValidator& operator=(AVCBitstreamValidator const&) = delete;

    // NALOMetadataHandler
    void startMetadata() override;
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;

    // Not owned; also where the GOP checks report.
    virtual void setErrorHandler(ErrorHandler* handler);

    // AVCEssenceParserHandler: the checks of one picture element's access units.
    void accessUnit(bool secondDelimiterFound, std::vector<int> firstNalUnitTypes,
                    std::vector<int> secondNalUnitTypes, std::size_t elementSize, AVCAccessUnit first,
                    AVCAccessUnit second) override;

    // MXFGCStructureHandler, MXFStructureHandler and MXFIndexHandler, in this order in the primary
    // table: startEditUnit counts the edit units, endStream runs the GOP checks and handle notes
    // whether the index is VBE; the others are passed on.
    void startEssence(unsigned long long position) override { ForwardingMXFGCStructureHandler::startEssence(position); }
    void endEssence() override { ForwardingMXFGCStructureHandler::endEssence(); }
    void startEditUnit() override;
    VNT_PASS_ON_GC_STRUCTURE_FROM_END_EDIT_UNIT
    void runIn(unsigned long long length) override { ForwardingMXFStructureHandler::runIn(length); }
    void startStream() override { ForwardingMXFStructureHandler::startStream(); }
    void endStream(bool stopped) override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override
    {
        ForwardingMXFStructureHandler::startPartition(key, value, packLength);
    }
    void endPartition(KLVKey const& key) override { ForwardingMXFStructureHandler::endPartition(key); }
    void randomIndex(MXFRandomIndex const& index) override { ForwardingMXFStructureHandler::randomIndex(index); }
    void startIndex() override { ForwardingMXFIndexHandler::startIndex(); }
    void endIndex() override { ForwardingMXFIndexHandler::endIndex(); }
    void handle(MXFIndexTableSegment const& segment) override;

    // The first value seen of a property, from descriptor or bitstream, is its reference: a later
    // different value is reported once with `message`, after which values are only stored.
    void mergeValue(std::optional<std::uint8_t>& value, bool& reported, std::uint8_t newValue,
                    std::string const& message);
    // Holds the PictureEssenceCoding label of a descriptor without AVC sub-descriptor against the label
    // the bitstream's profile implies; runs until it has reported.
    void checkPictureEssenceCoding(std::uint8_t profileIdc, std::uint8_t constraintFlags);

private:
    // The next links of the four chains are held by the forwarding bases.
    int family;
    ErrorHandler* errorHandler = nullptr;

    bool isAVC = false;
    long long editUnitIndex = -1;
    bool indexIsVBE = true;

    // Descriptor values.
    std::optional<std::uint8_t> profile;
    std::optional<std::uint8_t> profileConstraint;
    std::optional<std::uint8_t> level;
    std::optional<std::uint8_t> sequenceParameterSetFlag;
    std::optional<std::uint8_t> pictureParameterSetFlag;
    std::optional<bool> constantBPicture;
    std::optional<bool> closedGOP;
    std::optional<bool> identicalGOP;
    std::optional<std::uint8_t> decodingDelay;
    std::optional<std::uint16_t> maxGOP;
    std::optional<std::uint16_t> bPictureCount;
    std::optional<std::uint16_t> maxRefFrames;
    std::optional<std::uint32_t> maximumBitRate;
    std::optional<KLVKey> pictureEssenceCoding;
    std::optional<std::uint8_t> avcIntraClass;
    std::optional<std::uint32_t> displayWidth;
    std::optional<std::uint32_t> displayHeight;
    std::optional<bool> fullFrame;
    std::optional<MXFRational> editRate;
    std::optional<std::uint32_t> componentDepth;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> subsampling;
    std::optional<KLVKey> captureGamma;

    // Reported flags, never cleared.
    bool profileReported = false;
    bool profileConstraintReported = false;
    bool levelReported = false;
    bool sequenceParameterSetFlagReported = false;
    bool pictureParameterSetFlagReported = false;
    bool decodingDelayReported = false;
    bool pictureEssenceCodingReported = false;
    bool pictureSizeReported = false;

    GOPStatistics gopStatistics;
    // Names or texts of the findings already reported.
    std::set<std::string> reportedNames;

    // Access-unit check helpers
    // A structural finding: one error per file under `key`.
    void reportOnce(util::uuid const& code, std::string const& key, std::string const& text);
    void checkIntraOnlyNalStructure(std::vector<int> const& nalUnitTypes);
    // Where the descriptor's parameter-set flag says the set is carried, against this access unit.
    void checkParameterSetLocation(std::optional<std::uint8_t> const& flag, bool& reported, bool carried,
                                   std::uint8_t pictureType, std::string const& message);
    // The parameter sets against the recording format that intra coding and the picture size select.
    void checkRecordingFormat(AVCSequenceParameterSet const& sps, AVCPictureParameterSet const* pps, bool intra);
    void checkIntraUHDRows(AVCSequenceParameterSet const& sps, AVCPictureParameterSet const* pps);
    void checkLongGOPHDRows(AVCSequenceParameterSet const& sps);
    void checkLongGOPUHDRows(AVCSequenceParameterSet const& sps);
    void checkAgainstDescriptor(AVCSequenceParameterSet const& sps);
    // Frame payload in bytes of an intra picture of the described format; 0 when no size is fixed.
    [[nodiscard]] std::uint32_t intraFramePayload(AVCSequenceParameterSet const& sps) const;
    void checkPictureSize(AVCSequenceParameterSet const& sps, std::size_t elementSize);
    void checkFieldPairing(bool secondDelimiterFound, AVCAccessUnitInfo const& first,
                           AVCAccessUnitInfo const& second);
    // (end of the access-unit check helpers)
};

// The PictureEssenceCoding label that a bitstream's profile implies; for the intra forms of profiles
// 110 and 122 the AVC Intra class label that matches the picture size, scan, edit rate and bit rate.
// Throws util::assertion_failure "recognized profile" for a profile_idc it does not know.
[[nodiscard]] KLVKey expectedAVCPictureEssenceCoding(std::uint8_t profileIdc, std::uint8_t constraintFlags,
                                                     std::uint32_t displayWidth, std::uint32_t displayHeight,
                                                     bool fullFrame, MXFRational const& editRate,
                                                     std::uint32_t bitRate);

// When pass is false and a handler is set: warns "unexpected " + name + " value", once per name.
// Returns pass.
bool reportUnexpectedValue(bool const& pass, std::string const& name, std::set<std::string>& reportedNames,
                           ErrorHandler* errorHandler);

// When pass is false and a handler is set: warns bitstreamName + " inconsistent with header metadata "
// + descriptorName, once per pair of names.
void reportHeaderMetadataInconsistency(bool pass, std::string const& bitstreamName,
                                       std::string const& descriptorName, std::set<std::string>& reportedNames,
                                       ErrorHandler* errorHandler);

// Holds MaximumBitRate against the bit rate of every schedule of an HRD (low 32 bits compared);
// a mismatch is reported against prefix + ".bit_rate_value_minus1".
void checkHRDBitRate(AVCHRDParameters const& hrd, std::uint32_t maximumBitRate, std::string const& prefix,
                     std::set<std::string>& reportedNames, ErrorHandler* errorHandler);
