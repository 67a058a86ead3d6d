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

    // MXFStructureHandler: passed on.
    void runIn(unsigned long long length) override { ForwardingMXFStructureHandler::runIn(length); }
    void startStream() override { ForwardingMXFStructureHandler::startStream(); }
    void endStream(bool stopped) override { ForwardingMXFStructureHandler::endStream(stopped); }
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override
    {
        ForwardingMXFStructureHandler::startPartition(key, value, packLength);
    }
    void endPartition(KLVKey const& key) override { ForwardingMXFStructureHandler::endPartition(key); }
    void randomIndex(MXFRandomIndex const& index) override { ForwardingMXFStructureHandler::randomIndex(index); }

    // AVCEssenceParserHandler: keeps the first sequence parameter set.
    void accessUnit(bool secondDelimiterFound, std::vector<int> firstNalUnitTypes,
                    std::vector<int> secondNalUnitTypes, std::size_t elementSize, AVCAccessUnit first,
                    AVCAccessUnit second) override;

    // MXFGCEssenceHandler: asks for data items until camera-unit metadata is held, and reads the
    // acquisition metadata of every ANC data element it receives; a damaged element is ignored.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        ForwardingMXFGCEssenceHandler::pictureElement(key, data, length);
    }
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        ForwardingMXFGCEssenceHandler::soundElement(key, data, length);
    }
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override
    {
        ForwardingMXFGCEssenceHandler::compoundElement(key, data, length);
    }
    void changeBERLengthForm(unsigned char form) override { ForwardingMXFGCEssenceHandler::changeBERLengthForm(form); }

    // MXFSDTICPSystemHandler: pictureMetadata reads the acquisition metadata before passing the
    // event on, and the parser's exceptions are not caught there: they end the read. The others are
    // passed on.
    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override
    {
        ForwardingMXFSDTICPSystemHandler::systemMetadata(metadata);
    }
    void packageMetadata(Items const& items) override { ForwardingMXFSDTICPSystemHandler::packageMetadata(items); }
    void pictureMetadata(Items const& items) override;
    void soundMetadata(Items const& items) override { ForwardingMXFSDTICPSystemHandler::soundMetadata(items); }
    void dataMetadata(Items const& items) override { ForwardingMXFSDTICPSystemHandler::dataMetadata(items); }
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override
    {
        ForwardingMXFSDTICPSystemHandler::controlElement(tag, value);
    }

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
