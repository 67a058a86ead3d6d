// VornBitstreamValidator: the frame header parser, the profile-and-level and frame-length tables and
// the comparisons with the picture descriptor.
#include "essence/VornBitstreamValidator.h"

#include <algorithm>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <klvmxf/labels/TamoKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <util/assertion.h>
#include <util/bit_stream.h>

#include "essence/CameraFrameReports.h"
#include "essence/ElementLocatorOverride.h"
#include "essence/UngatheredElement.h"
#include "essence/EssenceContainerClassification.h"

// Named: the sources of the library may share a unity build.
namespace vorn_frame {

// Parses the header of a Vorn picture element and compares it, along with the element's length,
// with the picture descriptor. model() classifies the essence and stores the descriptor's coding
// label and sizes, which pictureElement() relies on later when it calls checkElement(). The frame
// itself has no profile code, so the code is looked up from the descriptor's label and then
// selects the expected frame length. Parse failures are reported with the frame index and end the
// work on that element; inconsistencies with the descriptor are reported once per kind.
constexpr std::uint16_t VORN_FORMAT = 0x020A;

// Links a profile-and-level code to its picture coding label. vornProfileAndLevel searches by
// label, checkBitstreamType by code.
struct CodingRow {
    std::uint16_t code;
    KLVKey label;
};

// Only the last three codes have a column in LENGTHS; 0x0654 is handled inside vornFrameLength,
// and 0x0554 has no expected length.
constexpr CodingRow CODINGS[] = {
    {0x0554, TAMO_VORN_PICTURE_CODING_554}, {0x0654, TAMO_VORN_PICTURE_CODING_654},
    {0x0561, TAMO_VORN_PICTURE_CODING_561}, {0x0661, TAMO_VORN_PICTURE_CODING_661},
    {0x0761, TAMO_VORN_PICTURE_CODING_761},
};

// Frame lengths of codes 0x0561, 0x0661 and 0x0761 by display size; a second width of 0 means none,
// a height of 0 any height, a length of 0 no row.
struct LengthRow {
    std::uint32_t width;
    std::uint32_t otherWidth;
    std::uint32_t height;
    // Indexed by the column that vornFrameLength derives from the code: 0x0561, 0x0661, 0x0761.
    // The order must match on both sides.
    std::uint32_t lengths[3];
};

constexpr LengthRow LENGTHS[] = {
    {3840, 4096, 2160, {3440616, 2027496, 5027816}},
    {4096, 0, 1716, {2744296, 1615848, 4007912}},
    {4096, 0, 3024, {4784104, 2818024, 6989800}},
    {4096, 0, 3432, {5437416, 3203048, 7944168}},
    {5674, 6054, 3192, {7452648, 4390888, 10889192}},
    {6048, 0, 2534, {5937128, 3495912, 8673256}},
    {6048, 0, 4032, {9375720, 5523432, 13701096}},
    {6054, 0, 3272, {7639016, 4499432, 11159528}},
    {2048, 0, 0, {860136, 552936, 0}},
};

// Reads the next n bits and narrows them to T, so T must hold n bits. Calls that ignore the result
// are there to move the stream past a field.
template <typename T>
T bits(util::byte_bit_stream<>& stream, unsigned n)
{
    std::uint32_t value = 0;
    stream.read(value, n);
    return static_cast<T>(value);
}

} // namespace vorn_frame

// Reads the fields strictly in stream order, so removing or resizing one read shifts everything
// after it. Broken rules throw util::assertion_failure, which checkElement catches.
VornFrameHeader parseVornFrameHeader(std::uint8_t const* data, unsigned long long length)
{
    using vorn_frame::bits;
    util::byte_bit_stream<> stream(data, data + length);
    VornFrameHeader header;

    char magic[3];
    for (char& c : magic)
        c = static_cast<char>(bits<std::uint8_t>(stream, 8));
    util::assertion_check(magic[0] == 'T' && magic[1] == 'K' && magic[2] == 'W', "valid Vorn magic number");
    bits<std::uint8_t>(stream, 8);
    auto const version = bits<std::uint8_t>(stream, 4);
    util::assertion_check(version == 1 || version == 2, "valid bitstream version");
    bits<std::uint16_t>(stream, 12);
    bits<std::uint16_t>(stream, 16);
    header.width = bits<std::uint16_t>(stream, 16);
    header.halfHeight = bits<std::uint16_t>(stream, 16);
    bits<std::uint8_t>(stream, 6);
    bits<std::uint8_t>(stream, 6);
    bits<std::uint8_t>(stream, 4);
    bits<std::uint8_t>(stream, 3);
    // The fields from the magic number up to and including componentField add up to 128 bits, so
    // the region lengths start at byte 16.
    auto const blockField = bits<std::uint8_t>(stream, 3);
    auto const componentField = bits<std::uint16_t>(stream, 10);

    // Zero marks the end of the list, and nothing but zeros may follow. The values 5, 3, 0, 0, 0,
    // 0 give regions of 80 and 48 bytes, while 5, 0, 3 fails. All six are read either way to keep
    // the stream position fixed.
    bool ended = false;
    for (int i = 0; i < 6; ++i) {
        auto const units = bits<std::uint32_t>(stream, 24);
        if (units == 0)
            ended = true;
        else
            util::assertion_check(!ended, "valid rLength");
        if (!ended)
            header.regionLengths.push_back(units * 16);
    }
    // The six region lengths and this one take 21 bytes, which brings the stream to byte 37; the
    // skip below moves it to byte 48.
    header.auxLength = bits<std::uint32_t>(stream, 24) * 16;
    // 88 bits not used; the stream stands on a byte boundary here.
    stream.seek(stream.byte_position() + 11);

    // The stored block count is one less than the real one, and a non-zero componentField adds
    // another block. A blockField of 3 gives 4 blocks, or 5 with a componentField.
    unsigned const blocks = blockField + 1u + (componentField != 0 ? 1u : 0u);
    // The limit is both the highest component count accepted and the number of 24-bit entries
    // read, so a block's size does not depend on its own count: 16 bytes for a limit of 5 and 28
    // for 9.
    unsigned const limit = componentField == 1008 ? 9 : 5;
    for (unsigned b = 0; b < blocks; ++b) {
        bits<std::uint8_t>(stream, 5);
        util::assertion_check(bits<unsigned>(stream, 3) <= limit, "valid component count");
        for (unsigned c = 0; c < limit; ++c)
            bits<std::uint32_t>(stream, 24);
    }
    util::assertion_check(!stream.eof(), "valid Vorn bitstream");

    // With one block of limit 5 this is 48 + 16 = 64 bytes.
    header.headerLength = static_cast<std::uint32_t>(stream.bit_position() / 8);
    // At most 6 + 1 values below 2^28 each and a header below 300 bytes: no overflow.
    std::uint32_t total = header.headerLength + header.auxLength;
    for (std::uint32_t region : header.regionLengths)
        total += region;
    header.totalLength = total;
    return header;
}

// Empty for a label outside CODINGS. The caller then skips the frame length check, and
// checkBitstreamType treats it as a mismatch.
std::optional<std::uint16_t> vornProfileAndLevel(KLVKey const& coding)
{
    for (vorn_frame::CodingRow const& row : vorn_frame::CODINGS)
        if (row.label == coding)
            return row.code;
    return std::nullopt;
}

// An empty result means that no length is known for this combination, and the caller then makes no
// comparison instead of reporting an error.
std::optional<std::uint32_t> vornFrameLength(std::uint16_t code, std::uint32_t displayWidth,
                                             std::uint32_t displayHeight)
{
    // This code depends on the display width alone; the height is ignored.
    if (code == 0x0654) {
        if (displayWidth == 3840)
            return 1904104;
        if (displayWidth == 1920)
            return 736744;
        return std::nullopt;
    }
    // Code 0x0661 at 4096 x 2160 uses column 1, matches the first row through its second width and
    // gives 2027496.
    int const column = code == 0x0561 ? 0 : code == 0x0661 ? 1 : code == 0x0761 ? 2 : -1;
    if (column < 0)
        return std::nullopt;
    for (vorn_frame::LengthRow const& row : vorn_frame::LENGTHS) {
        // Testing otherWidth for 0 first keeps a display width of 0 from matching rows that have
        // no second width.
        bool const width = displayWidth == row.width || (row.otherWidth != 0 && displayWidth == row.otherWidth);
        // Width 2048 matches at any height, but its zero in the last column leaves 0x0761 without
        // an expected length.
        if (width && (row.height == 0 || displayHeight == row.height) && row.lengths[column] != 0)
            return row.lengths[column];
    }
    return std::nullopt;
}

VornBitstreamValidator::VornBitstreamValidator(NALOMetadataHandler& next, MXFGCEssenceHandler& nextEssence,
                                               MXFGCStructureHandler& nextStructure)
    : ForwardingNALOMetadataHandler(next),
      ForwardingMXFGCEssenceHandler(nextEssence),
      ForwardingMXFGCStructureHandler(nextStructure)
{
}

VornBitstreamValidator::~VornBitstreamValidator() = default;

void VornBitstreamValidator::setErrorHandler(ErrorHandler* handler) { errorHandler = handler; }

void VornBitstreamValidator::setLocator(std::shared_ptr<NALOOverridableLocator> const& runLocator)
{
    locator = runLocator;
}

// Until model() recognises the new metadata as Vorn, elements are passed on without being
// requested or checked here.
void VornBitstreamValidator::startMetadata()
{
    isVorn = false;
    ForwardingNALOMetadataHandler::startMetadata();
}

void VornBitstreamValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);
    // The whole classification value has to match, not just part of it.
    if (classifyEssenceContainers(roots) != vorn_frame::VORN_FORMAT)
        return;
    isVorn = true;
    // A missing descriptor leaves isVorn set, so the frame headers are still parsed.
    auto const picture = sourcePictureDescriptor(roots);
    if (!picture)
        return;
    if (picture->hasPictureEssenceCoding())
        pictureEssenceCoding = picture->getPictureEssenceCoding();
    if (picture->hasDisplayWidth())
        displayWidth = picture->getDisplayWidth();
    if (picture->hasDisplayHeight())
        displayHeight = picture->getDisplayHeight();
    storedWidth = picture->getStoredWidth();
    storedHeight = picture->getStoredHeight();
}

// Two kinds of element are requested, but pictureElement parses only the Vorn picture element.
bool VornBitstreamValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    bool const next = ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);
    return next || (isVorn && (key == TAMO_VORN_PICTURE_ELEMENT || key == ANC_PACKET_FRAME_WRAP_ELEMENT));
}

// The next handler gets the element before it is checked, so a parse error here does not keep it
// from being passed on.
void VornBitstreamValidator::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::pictureElement(key, data, length);
    if (isVorn && key == TAMO_VORN_PICTURE_ELEMENT && !isUngatheredElement(data, length))
        checkElement(data, length);
}

void VornBitstreamValidator::startEditUnit()
{
    ForwardingMXFGCStructureHandler::startEditUnit();
    ++frameIndex;
}

void VornBitstreamValidator::checkElement(unsigned char const* data, unsigned long long length)
{
    ElementLocatorOverride const override(locator.get(), length);

    VornFrameHeader header;
    try {
        // The sum of header and regions may be smaller than the element, which leaves room for
        // trailing bytes, but it must not exceed it. Auxiliary data is rejected even when it would
        // fit.
        header = parseVornFrameHeader(data, length);
        util::assertion_check(header.auxLength == 0, "unexpected aux data");
        util::assertion_check(header.totalLength <= length, "valid Vorn bitstream length");
    } catch (util::assertion_failure const& failure) {
        reportFrameParseError(errorHandler, E_MXFVALIDATOR_VORN_BITSTREAM_ERROR, "Vorn", frameIndex, failure.what());
        return;
    }

    util::uuid const& code = E_MXFVALIDATOR_INCONSISTENT_VORN_BITSTREAM_METADATA;
    if (pictureEssenceCoding) {
        // The frame carries no code of its own: it is the descriptor's.
        std::optional<std::uint16_t> const profileAndLevel = vornProfileAndLevel(*pictureEssenceCoding);
        checkBitstreamType(profileAndLevel);
        // The expected length needs the code and both display sizes. It is compared with the
        // element's actual length, not with the total computed from the header.
        if (profileAndLevel && displayWidth && displayHeight)
            if (auto const expected = vornFrameLength(*profileAndLevel, *displayWidth, *displayHeight))
                reportInconsistencyOnce(errorHandler, reportedPairs, code, length == *expected, "frame length",
                                        "PictureDescriptor.PictureEssenceCoding");
    }
    if (storedWidth)
        reportInconsistencyOnce(errorHandler, reportedPairs, code, header.width == *storedWidth, "width",
                                "PictureDescriptor.StoredWidth");
    // The header stores half the height, so 1080 there agrees with a StoredHeight of 2160.
    if (storedHeight)
        reportInconsistencyOnce(errorHandler, reportedPairs, code, 2u * header.halfHeight == *storedHeight,
                                "height", "PictureDescriptor.StoredHeight");
}

// Warns at most once per validator. Since checkElement derives the code from the descriptor's own
// label, a row is found and agrees whenever the label is in CODINGS; the warning is for labels
// that are not.
void VornBitstreamValidator::checkBitstreamType(std::optional<std::uint16_t> code)
{
    if (typeMismatchFound)
        return;
    // An empty code matches no row, so the search runs to the end and counts as a mismatch.
    auto const row = std::find_if(std::begin(vorn_frame::CODINGS), std::end(vorn_frame::CODINGS),
                                  [&](vorn_frame::CodingRow const& r) { return code && r.code == *code; });
    if (row != std::end(vorn_frame::CODINGS) && pictureEssenceCoding && row->label == *pictureEssenceCoding)
        return;
    // The flag is set even without a handler, so one installed later does not receive this
    // warning.
    typeMismatchFound = true;
    if (errorHandler != nullptr)
        errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_VORN_BITSTREAM_METADATA,
                              "inconsistent pictureEssenceCoding and Vorn bitstream type");
}
