// AVCHDRValidator: collecting the three statements of colour signalling and judging them once.
#include "essence/AVCHDRValidator.h"

#include <exception>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <nalo/AcquisitionMetadata.h>
#include <nalo/MXFAcquisitionMetadataModelParser.h>
#include <nalo/NALOEssenceFormat.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/StructuralMetadata.h>

#include "essence/ANCPackets.h"
#include "essence/HdrSignallingRules.h"

namespace {

// Generic-container (0x17) and SDTI-CP (0x07) data items; octet 7 and the element octets are free.
constexpr KLVKeyMask GC_DATA_ITEM_KEYS{KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01,
                                             0x17, 0x00, 0x00, 0x00)};
constexpr KLVKeyMask SDTICP_DATA_ITEM_KEYS{KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00, 0x0D, 0x01, 0x03,
                                                 0x01, 0x07, 0x00, 0x00, 0x00)};

} // namespace

// The one acquisition metadata parser serves both routes by which camera metadata arrives: ANC
// packets in dataElement() and SDTI-CP items in pictureMetadata().
AVCHDRValidator::AVCHDRValidator(NALOMetadataHandler& nextMetadata, MXFStructureHandler& nextStructure,
                                 MXFGCEssenceHandler& nextEssence, MXFSDTICPSystemHandler& nextSystem)
    : ForwardingNALOMetadataHandler(nextMetadata),
      ForwardingMXFStructureHandler(nextStructure),
      ForwardingMXFGCEssenceHandler(nextEssence),
      ForwardingMXFSDTICPSystemHandler(nextSystem),
      parser(createMXFAcquisitionMetadataModelParser())
{
}

AVCHDRValidator::~AVCHDRValidator() = default;

// The pointer is read when the signalling is judged, so it has to be set before the last of the
// three statements arrives.
void AVCHDRValidator::setErrorHandler(ErrorHandler* handler) { errorHandler = handler; }

void AVCHDRValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);
    // The first master metadata that can be created is kept; later models are forwarded but do not
    // replace it.
    if (!masterMetadata && !roots.empty()) {
        try {
            // Anything but a Preface first makes the creation fail; a later model tries again.
            masterMetadata = createNALOMasterMetadata(std::dynamic_pointer_cast<Preface const>(roots.front()));
        } catch (std::exception const&) {
            masterMetadata.reset();
        }
    }
    checkWhenComplete();
}

// Takes the colour description from the first access unit that carries an SPS; units without one
// are passed over, and later sets are ignored.
void AVCHDRValidator::accessUnit(bool, std::vector<int>, std::vector<int>, std::size_t, AVCAccessUnit first,
                                 AVCAccessUnit)
{
    if (sequenceParameterSet || first.sps == nullptr)
        return;
    // Copies the set, because the pointer refers to an object that AVCEssenceParser::parseElement
    // destroys when it returns.
    sequenceParameterSet = *first.sps;
    checkWhenComplete();
}

bool AVCHDRValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    if (ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer))
        return true;
    // Once camera metadata is held, this class asks for no more data items. They can still arrive
    // if the next handler wants them.
    if (cameraUnitMetadata)
        return false;
    return GC_DATA_ITEM_KEYS == key || SDTICP_DATA_ITEM_KEYS == key;
}

void AVCHDRValidator::dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::dataElement(key, data, length);
    // Of the data items requested, only the frame-wrapped ANC element is read here. The data
    // pointer is null when an element comes without its bytes.
    if (key != ANC_PACKET_FRAME_WRAP_ELEMENT || data == nullptr)
        return;
    try {
        std::vector<std::uint8_t> const element(data, data + length);
        std::vector<ANCPacket> packets;
        readANCPackets(element, packets);
        if (packets.empty())
            return;
        storeCameraUnitMetadata(parseAcquisitionMetadataPackets(packets, parser));
    } catch (std::exception const&) {
        // A damaged element is ignored; the acquisition-metadata validator reports it.
    }
}

// The SDTI-CP route to the camera metadata. Items are parsed only while none is held, but are
// forwarded in either case.
void AVCHDRValidator::pictureMetadata(Items const& items)
{
    if (!cameraUnitMetadata)
        storeCameraUnitMetadata(parser->parse(items));
    ForwardingMXFSDTICPSystemHandler::pictureMetadata(items);
}

// The first camera unit object in the list ends the search and may complete the set of three, so
// the check is run from here.
void AVCHDRValidator::storeCameraUnitMetadata(std::vector<std::shared_ptr<AcquisitionMetadataObject>> const& objects)
{
    for (auto const& object : objects) {
        cameraUnitMetadata = std::dynamic_pointer_cast<CameraUnitMetadata>(object);
        if (cameraUnitMetadata) {
            checkWhenComplete();
            return;
        }
    }
}

// Called after each of the three statements is stored, so they may arrive in any order and the
// last one triggers the judgement.
void AVCHDRValidator::checkWhenComplete()
{
    if (masterMetadata && cameraUnitMetadata && sequenceParameterSet)
        checkSignalling();
}

void AVCHDRValidator::checkSignalling()
{
    if (!masterMetadata || evaluated)
        return;
    // Set before the picture kind is tested, so a file that is not AVC is settled by the first
    // call as well.
    evaluated = true;
    // The low octet is the picture kind: AVC files with AES3 sound say 0x0206.
    if (NALOEssenceFormat::pictureKind(masterMetadata->getEssenceFormat()) != NALOEssenceFormat::PICTURE_AVC)
        return;

    // A key stays default-constructed when the camera metadata does not have the item.
    KLVKey captureColourPrimaries;
    KLVKey captureGammaEquation;
    KLVKey codingEquations;
    if (cameraUnitMetadata) {
        if (cameraUnitMetadata->hasCaptureColourPrimaries())
            captureColourPrimaries = cameraUnitMetadata->getCaptureColourPrimaries();
        if (cameraUnitMetadata->hasCaptureGammaEquation())
            captureGammaEquation = cameraUnitMetadata->getCaptureGammaEquation();
        if (cameraUnitMetadata->hasCodingEquations())
            codingEquations = cameraUnitMetadata->getCodingEquations();
    }

    std::optional<std::uint8_t> colourPrimaries;
    std::optional<std::uint8_t> transferCharacteristics;
    std::optional<std::uint8_t> matrixCoefficients;
    // Each flag governs whether the next level is coded at all, so the values are taken only when
    // all three are set. Otherwise the optionals stay empty, which keeps "not stated" distinct
    // from a coded value such as 2, unspecified.
    if (sequenceParameterSet && sequenceParameterSet->vui_parameters_present_flag &&
        sequenceParameterSet->vui.video_signal_type_present_flag &&
        sequenceParameterSet->vui.colour_description_present_flag) {
        colourPrimaries = sequenceParameterSet->vui.colour_primaries;
        transferCharacteristics = sequenceParameterSet->vui.transfer_characteristics;
        matrixCoefficients = sequenceParameterSet->vui.matrix_coefficients;
    }

    // Hands over three triples in the same order of primaries, transfer and matrix: file metadata,
    // then camera metadata, then SPS.
    evaluateHdrSignalling(errorHandler, masterMetadata->getColourPrimaries(),
                          masterMetadata->getTransferCharacteristic(), masterMetadata->getCodingEquations(),
                          captureColourPrimaries, captureGammaEquation, codingEquations, colourPrimaries,
                          transferCharacteristics, matrixCoefficients);
}
