// AVCHDRValidator: holds the HDR and wide-colour signalling of an AVC file's picture descriptor,
// acquisition metadata and bitstream VUI against the table of known combinations.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOForwardingHandlers.h>

#include "essence/AVCAccessUnit.h"
#include "essence/AVCEssenceParserHandler.h"

class AcquisitionMetadataObject;
class CameraUnitMetadata;
class ErrorHandler;
class MXFAcquisitionMetadataModelParser;
class NALOMasterMetadata;

// A link of the validator chain. It collects the master metadata of the first header metadata that
// yields one, the first camera-unit acquisition metadata set (from ANC data elements or SDTI-CP
// picture metadata) and the first sequence parameter set of the AVC essence, and judges their
// signalling once: as soon as all three are held, or at checkSignalling after the read with what
// is missing counted as absent. At most one warning per file; files that are not AVC are not
// judged. Every event is passed on unchanged.
class AVCHDRValidator : public ForwardingNALOMetadataHandler,
                        public ForwardingMXFStructureHandler,
                        public AVCEssenceParserHandler,
                        public ForwardingMXFGCEssenceHandler,
                        public ForwardingMXFSDTICPSystemHandler {
public:
    AVCHDRValidator(NALOMetadataHandler& nextMetadata, MXFStructureHandler& nextStructure,
                    MXFGCEssenceHandler& nextEssence, MXFSDTICPSystemHandler& nextSystem);
    ~AVCHDRValidator() override;
    AVCHDRValidator(AVCHDRValidator const&) = delete;
    AVCHDRValidator& operator=(AVCHDRValidator const&) = delete;

    // NALOMetadataHandler: passed on first, then the master metadata is made from the first root
    // when none is held yet. A model without roots makes none.
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;

    // Not owned; without one the validator still collects and decides, and reports nothing.
    virtual void setErrorHandler(ErrorHandler* handler);

    // AVCEssenceParserHandler: keeps the first sequence parameter set.
    void accessUnit(bool secondDelimiterFound, std::vector<int> firstNalUnitTypes,
                    std::vector<int> secondNalUnitTypes, std::size_t elementSize, AVCAccessUnit first,
                    AVCAccessUnit second) override;

    // MXFGCEssenceHandler: asks for data items until camera-unit metadata is held, and reads the
    // acquisition metadata of every ANC data element it receives; a damaged element is ignored.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;

    // MXFSDTICPSystemHandler: reads the acquisition metadata before passing the event on. The
    // parser's exceptions are not caught: they end the read.
    void pictureMetadata(Items const& items) override;

    // Judges the signalling once, when master metadata is held; later calls do nothing.
    void checkSignalling();

    // Holds the first camera-unit set of a parser result; a result without one clears the held set,
    // an empty result changes nothing.
    void storeCameraUnitMetadata(std::vector<std::shared_ptr<AcquisitionMetadataObject>> const& objects);

private:
    void checkWhenComplete();

    ErrorHandler* errorHandler = nullptr;
    std::shared_ptr<MXFAcquisitionMetadataModelParser> parser;
    bool evaluated = false;
    std::shared_ptr<CameraUnitMetadata> cameraUnitMetadata;
    std::optional<AVCSequenceParameterSet> sequenceParameterSet;
    std::shared_ptr<NALOMasterMetadata> masterMetadata;
};
