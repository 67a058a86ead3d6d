// RAWBitstreamValidator: the frame header, the frame-class table, the coding and camera-type checks
// and the camera type of RDD 18 metadata.
#include "essence/RAWBitstreamValidator.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <klvmxf/labels/TamoKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/AcquisitionMetadata.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/MXFAcquisitionMetadataModelParser.h>
#include <util/assertion.h>

#include "essence/ANCPackets.h"
#include "essence/CameraFrameReports.h"
#include "essence/ElementLocatorOverride.h"
#include "essence/UngatheredElement.h"
#include "essence/EssenceContainerClassification.h"

// Named: the sources of the library may share a unity build.
namespace raw_frame {

constexpr std::uint16_t RAW_FORMAT = 0x0205;
constexpr char const* RAW_BITSTREAM = "valid RAW bitstream";
constexpr char const* RAW_PICTURE_SIZE = "valid RAW picture size";

// The name has four characters plus the terminating zero of the literal. Only the four are
// compared with the frame.
struct CameraRow {
    char name[5];
    KLVKey identifier;
};

// The TKW cameras: label family 04, variant 01, height field doubled.
constexpr CameraRow TKW_CAMERAS[] = {
    {"TKWa", TAMO_UDAM_SET_2050_0002},
    {"TKWb", TAMO_UDAM_SET_2050_0001},
    {"TKWc", TAMO_UDAM_SET_2050_0003},
    {"TKWe", TAMO_UDAM_SET_2050_0006},
};

// One permitted kind of frame. The length must match exactly and, together with tkw and variant,
// picks the row that supplies the width and the size class.
struct FrameClass {
    bool tkw;
    std::uint8_t variant;
    unsigned long long length;
    std::uint16_t width; // 0: any
    std::uint8_t sizeClass;
};

constexpr FrameClass FRAME_CLASSES[] = {
    {true, 1, 511976, 1312, 2},   {true, 1, 737256, 2064, 3},     {true, 1, 1228776, 2064, 2},
    {true, 1, 2949096, 4128, 3},  {true, 1, 4915176, 4128, 2},    {false, 1, 20381672, 0, 1},
    {false, 1, 10190824, 0, 2},   {false, 1, 6012904, 0, 3},      {false, 2, 5091304, 0, 2},
};

// Codes 1 and 2 both weigh 2. Three codes of 3, 1 and 1 add up to 4 + 2 + 2 = 8, and 1, 0 and 0 to
// 4.
unsigned componentWeight(unsigned code) { return code == 0 ? 1 : code == 3 ? 4 : 2; }

} // namespace raw_frame

// Derives camera type, picture size and coding label from the first 16 bytes and the element
// length. Anything unexpected leaves by an assertion failure, so a returned frame always matched a
// row of FRAME_CLASSES.
RAWFrame parseRAWFrame(std::uint8_t const* data, unsigned long long length)
{
    using namespace raw_frame;
    // Must stay first: every fixed offset used below, up to 15, relies on it.
    util::assertion_check(length >= 16, RAW_BITSTREAM);
    util::assertion_check(data[4] < 16, RAW_BITSTREAM);

    RAWFrame frame;
    // Width and height are big-endian 16-bit fields.
    frame.width = static_cast<std::uint16_t>(data[8] << 8 | data[9]);
    std::uint32_t const height = static_cast<std::uint32_t>(data[10] << 8 | data[11]);

    auto const camera = std::find_if(std::begin(TKW_CAMERAS), std::end(TKW_CAMERAS),
                                     [&](CameraRow const& row) { return std::memcmp(data, row.name, 4) == 0; });
    bool const tkw = camera != std::end(TKW_CAMERAS);
    std::uint8_t family = 4;
    std::uint8_t variant = 1;
    if (tkw) {
        frame.cameraType = camera->identifier;
        // The height field counts half the lines for these cameras, so a coded 540 becomes 1080.
        frame.height = 2 * height;
    } else {
        static constexpr std::uint8_t ZERO[4] = {};
        util::assertion_check(std::memcmp(data, "4KDR", 4) == 0 || std::memcmp(data, ZERO, 4) == 0, RAW_BITSTREAM);
        util::assertion_check((data[14] >> 5) == 3, RAW_BITSTREAM);
        // The three codes are the low two bits of byte 14 and the two upper pairs of byte 15.
        // Bytes 0x63 and 0x50 give codes 3, 1 and 1, weight 8 and so variant 1.
        unsigned const weight = componentWeight(data[14] & 3u) + componentWeight((data[15] >> 6) & 3u) +
                                componentWeight((data[15] >> 4) & 3u);
        util::assertion_check(weight == 8 || weight == 4, RAW_BITSTREAM);
        family = 3;
        variant = weight == 8 ? 1 : 2;
        frame.cameraType = TAMO_UDAM_SET_2050_0000;
        // Variant 2 has the height field doubled like the TKW frames; variant 1 uses it as coded.
        frame.height = variant == 1 ? height : 2 * height;
    }

    auto const row = std::find_if(std::begin(FRAME_CLASSES), std::end(FRAME_CLASSES), [&](FrameClass const& c) {
        return c.tkw == tkw && c.variant == variant && c.length == length;
    });
    // There is no tolerance on the length: one byte more or less finds no row and fails.
    util::assertion_check(row != std::end(FRAME_CLASSES), RAW_PICTURE_SIZE);
    // Rows of the other cameras hold width 0, so the width is tested for TKW frames only.
    util::assertion_check(!tkw || frame.width == row->width, RAW_PICTURE_SIZE);

    // The constant serves as a template in which octets 13 to 15 are replaced. A TKW frame of
    // 737256 bytes gets 4, 3 and 1.
    frame.coding = TAMO_RAW_PICTURE_CODING_311;
    frame.coding[13] = family;
    frame.coding[14] = row->sizeClass;
    frame.coding[15] = variant;
    return frame;
}

RAWBitstreamValidator::RAWBitstreamValidator(NALOMetadataHandler& next, MXFGCEssenceHandler& nextEssence,
                                             MXFGCStructureHandler& nextStructure)
    : ForwardingNALOMetadataHandler(next),
      ForwardingMXFGCEssenceHandler(nextEssence),
      ForwardingMXFGCStructureHandler(nextStructure)
{
}

RAWBitstreamValidator::~RAWBitstreamValidator() = default;

void RAWBitstreamValidator::setErrorHandler(ErrorHandler* handler) { errorHandler = handler; }

void RAWBitstreamValidator::setLocator(std::shared_ptr<NALOOverridableLocator> const& runLocator)
{
    locator = runLocator;
}

void RAWBitstreamValidator::startMetadata()
{
    // model can only switch active on, so it must be cleared before new metadata arrives.
    // Otherwise a RAW header would keep the checks running for a later one of another kind.
    active = false;
    ForwardingNALOMetadataHandler::startMetadata();
}

void RAWBitstreamValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);
    if (classifyEssenceContainers(roots) == raw_frame::RAW_FORMAT)
        active = true;
    auto const picture = sourcePictureDescriptor(roots);
    // Without a picture descriptor the values of the previous metadata stay in force.
    if (!picture)
        return;
    // The coding is optional in the descriptor. When it is absent, checkElement compares with
    // whatever was stored earlier, if anything.
    if (picture->hasPictureEssenceCoding())
        pictureEssenceCoding = picture->getPictureEssenceCoding();
    storedWidth = picture->getStoredWidth();
    storedHeight = picture->getStoredHeight();
}

bool RAWBitstreamValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    bool const next = ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);
    // ANC elements are requested as well, because they may carry the camera type that the picture
    // header is compared with.
    return next || (active && (key == TAMO_RAW_PICTURE_ELEMENT || key == ANC_PACKET_FRAME_WRAP_ELEMENT));
}

void RAWBitstreamValidator::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::pictureElement(key, data, length);
    if (active && key == TAMO_RAW_PICTURE_ELEMENT && !isUngatheredElement(data, length))
        checkElement(data, length);
}

void RAWBitstreamValidator::dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    if (key == ANC_PACKET_FRAME_WRAP_ELEMENT && !isUngatheredElement(data, length))
        readCameraTypeFromANC(data, length);
    ForwardingMXFGCEssenceHandler::dataElement(key, data, length);
}

void RAWBitstreamValidator::startEditUnit()
{
    ForwardingMXFGCStructureHandler::startEditUnit();
    // Counted before the elements of the edit unit arrive, so checkElement reports a parse error
    // with the index of the current unit.
    ++frameIndex;
}

void RAWBitstreamValidator::checkElement(unsigned char const* data, unsigned long long length)
{
    // A named local, so it stays in effect for all the reports made below and ends with the method
    // on each return path.
    ElementLocatorOverride const override(locator.get(), length);

    RAWFrame frame;
    try {
        frame = parseRAWFrame(data, length);
    } catch (util::assertion_failure const& failure) {
        reportFrameParseError(errorHandler, E_MXFVALIDATOR_RAW_BITSTREAM_ERROR, "RAW", frameIndex, failure.what());
        // After a failed parse the frame holds only defaults, which must not be compared with the
        // metadata.
        return;
    }

    util::uuid const& code = E_MXFVALIDATOR_INCONSISTENT_RAW_BITSTREAM_METADATA;
    if (pictureEssenceCoding && !codingMismatchReported && frame.coding != *pictureEssenceCoding) {
        // Marked even when there is no handler, so a mismatch found before a handler is set is not
        // repeated afterwards.
        codingMismatchReported = true;
        if (errorHandler != nullptr)
            errorHandler->warning(code, "inconsistent pictureEssenceCoding and RAW Camera type");
    }
    // The camera type is checked even if the coding already differed; the two findings have
    // separate flags.
    checkCameraType(frame.cameraType, true);
    if (storedWidth)
        reportInconsistencyOnce(errorHandler, reportedPairs, code, frame.width == *storedWidth, "width",
                                "PictureDescriptor.StoredWidth");
    if (storedHeight)
        reportInconsistencyOnce(errorHandler, reportedPairs, code, frame.height == *storedHeight, "height",
                                "PictureDescriptor.StoredHeight");
}

void RAWBitstreamValidator::readCameraTypeFromANC(unsigned char const* data, unsigned long long length)
{
    try {
        std::vector<std::uint8_t> const value(data, data + length);
        std::vector<ANCPacket> packets;
        readANCPackets(value, packets);
        if (packets.empty())
            return;
        auto const objects = parseAcquisitionMetadataPackets(packets, createMXFAcquisitionMetadataModelParser());
        // Only the first object that matches the mask counts. The static cast below depends on the
        // mask matching nothing but user-defined sets.
        auto const camera = std::find_if(objects.begin(), objects.end(), [](auto const& object) {
            return matchesUDAMSetIdentifier(TAMO_UDAM_SET_2050_MASK, object);
        });
        if (camera != objects.end())
            checkCameraType(std::static_pointer_cast<UserDefinedAcquisitionMetadata>(*camera)->getUDAMSetIdentifier(),
                            false);
    } catch (std::exception const&) {
        // Unreadable ANC data or metadata says nothing about the camera type.
    }
}

// The first type seen, from either source, becomes the reference for all later ones. If the
// bitstream gives one type and the metadata then another, the warning names both sources and every
// later call returns at once.
void RAWBitstreamValidator::checkCameraType(KLVKey const& identifier, bool fromBitstream)
{
    if (cameraMismatchReported)
        return;
    if (!firstCameraType) {
        // The origin is kept with the identifier, since the wording and the error code of a later
        // mismatch depend on both origins.
        firstCameraType = std::make_pair(identifier, fromBitstream);
        return;
    }
    if (identifier == firstCameraType->first)
        return;
    // Set ahead of the handler test, so only the first mismatch counts, with or without a handler.
    cameraMismatchReported = true;
    if (errorHandler == nullptr)
        return;
    bool const firstFromBitstream = firstCameraType->second;
    // Two differing frames are an error of the bitstream itself and get the bitstream code. As
    // soon as metadata is involved the inconsistency code is used.
    if (firstFromBitstream && fromBitstream)
        errorHandler->warning(E_MXFVALIDATOR_RAW_BITSTREAM_ERROR, "inconsistent camera types in RAW bitstream");
    else if (firstFromBitstream || fromBitstream)
        errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_RAW_BITSTREAM_METADATA,
                              "inconsistent camera types between bitstream and RDD18 metadata");
    else
        errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_RAW_BITSTREAM_METADATA,
                              "inconsistent camera types in RDD18 metadata");
}
