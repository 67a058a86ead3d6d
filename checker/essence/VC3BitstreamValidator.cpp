// VC3BitstreamValidator: the frame-header walk of VC-3 coding units and the comparisons with the
// picture descriptor.
#include "essence/VC3BitstreamValidator.h"

#include <algorithm>
#include <iterator>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/labels/MXFVC3Keys.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <util/assertion.h>

#include "essence/CameraFrameReports.h"
#include "essence/ElementLocatorOverride.h"
#include "essence/UngatheredElement.h"
#include "essence/EssenceContainerClassification.h"

namespace {

// Walks the VC-3 coding unit headers in a picture element and holds their values against the
// picture descriptor. model() decides from the essence container classification whether the checks
// apply and stores the descriptor's values, so it has to run before the essence arrives. For a
// matching element, pictureElement() calls checkFrame(), which lets parseVC3Frame() fill one
// VC3FrameInfo from one or two coding units. A failed assertion ends the work on that frame with a
// parse error; a completed walk leads on to the version, label and descriptor comparisons.
// Descriptor mismatches are reported once per kind, not once per frame.
constexpr std::uint16_t VC3_PICTURE_KIND = 0x07;
constexpr unsigned long long HEADER_SIZE = 640;
constexpr std::uint8_t END_OF_UNIT[] = {0x60, 0x0D, 0xC0, 0xDE};
constexpr std::uint8_t HEADER_PREFIX[] = {0x00, 0x00, 0x02, 0x80};

// frameSize counts the bytes of the whole element, so an interlaced coding unit takes half of it.
// The version and label are not used by the walk itself; checkFrame compares them afterwards and
// only warns.
struct CompressionRow {
    std::uint16_t id;
    unsigned long long frameSize;
    std::uint8_t version;
    KLVKey label;
};

constexpr CompressionRow COMPRESSION_IDS[] = {
    {1235, 917504, 1, VC3_COMPRESSION_1235},  {1237, 606208, 1, VC3_COMPRESSION_1237},
    {1238, 917504, 1, VC3_COMPRESSION_1238},  {1241, 917504, 1, VC3_COMPRESSION_1241},
    {1242, 606208, 1, VC3_COMPRESSION_1242},  {1243, 917504, 1, VC3_COMPRESSION_1243},
    {1244, 606208, 1, VC3_COMPRESSION_1244},  {1250, 458752, 1, VC3_COMPRESSION_1250},
    {1251, 458752, 1, VC3_COMPRESSION_1251},  {1252, 303104, 1, VC3_COMPRESSION_1252},
    {1253, 188416, 1, VC3_COMPRESSION_1253},  {1256, 1835008, 2, VC3_COMPRESSION_1256},
    {1258, 212992, 2, VC3_COMPRESSION_1258},  {1259, 417792, 2, VC3_COMPRESSION_1259},
    {1260, 417792, 2, VC3_COMPRESSION_1260},
};

// The result points into the static table and is null for an ID without a row. checkCodingUnit
// turns that null into a failed assertion, which is what lets checkFrame dereference a second
// lookup.
CompressionRow const* compressionRow(std::uint16_t id)
{
    auto const row = std::find_if(std::begin(COMPRESSION_IDS), std::end(COMPRESSION_IDS),
                                  [id](CompressionRow const& r) { return r.id == id; });
    return row == std::end(COMPRESSION_IDS) ? nullptr : row;
}

std::uint16_t be16(std::uint8_t const* p) { return std::uint16_t(p[0] << 8 | p[1]); }

// Each byte is widened before its shift: a plain byte promotes to int, and a value of 0x80 or more
// shifted by 24 would reach the sign bit.
std::uint32_t be32(std::uint8_t const* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool allZero(std::uint8_t const* first, std::uint8_t const* last)
{
    return std::all_of(first, last, [](std::uint8_t b) { return b == 0; });
}

// Checks one coding unit; unit 0 fills `frame`, unit 1 is held against it. Returns the coding
// unit's size and whether it was a progressive frame (FFC 1).
std::pair<unsigned long long, bool> checkCodingUnit(std::uint8_t const* p, unsigned long long remaining,
                                                    unsigned long long elementLength, int unit, VC3FrameInfo& frame)
{
    // This has to come first, because the fixed offsets read below all lie within the 640 header
    // bytes. For unit 1, remaining is what is left after unit 0.
    util::assertion_check(remaining > HEADER_SIZE, "valid VC3 coding unit size");
    util::assertion_check(std::equal(std::begin(HEADER_PREFIX), std::end(HEADER_PREFIX), p) && (p[4] == 1 || p[4] == 2),
                          "valid VC3 header prefix");
    frame.version = p[4];

    // Unit 0 is either a progressive frame (1) or a first field (2), and only the latter leads to
    // a unit 1, which must then carry 3.
    unsigned const ffc = p[5] & 0x03;
    util::assertion_check(unit == 0 ? (ffc == 1 || ffc == 2) : ffc == 3, "correct FFC");

    // The local alpf keeps the header's value for the NAL and NS checks below, even where
    // frame.alpf is halved.
    std::uint16_t const alpf = be16(p + 24);
    std::uint16_t const spl = be16(p + 26);
    if (unit == 0) {
        frame.spl = spl;
        frame.alpf = alpf;
    } else {
        util::assertion_check(spl == frame.spl, "SPL consistent between fields");
        util::assertion_check(alpf == frame.alpf, "ALPF consistent between fields");
    }
    util::assertion_check(be16(p + 29) == alpf, "NAL consistent with ALPF");

    unsigned const sbd = p[33] >> 5;
    util::assertion_check(sbd == 1 || sbd == 2, "valid SBD");
    std::uint32_t const depth = sbd == 2 ? 10 : 8;
    if (unit == 0)
        frame.bitDepth = depth;
    else
        util::assertion_check(depth == frame.bitDepth, "SBD consistent between fields");

    // A progressive frame with SST set stores half its line count, for example 1080 becomes 540,
    // because compareWithDescriptor holds it against StoredHeight. The halving cannot disturb the
    // ALPF comparison between fields, since ffc 1 never has a unit 1.
    frame.sst = (p[34] >> 2 & 1) != 0;
    if (unit == 0 && ffc == 1 && frame.sst)
        frame.alpf = std::uint16_t(frame.alpf / 2);

    // The range check precedes the narrowing to 16 bits; without it 66771 would be cut to 1235 and
    // pass as a supported ID.
    std::uint32_t const id = be32(p + 40);
    util::assertion_check(id < 65536, "supported compression ID");
    if (unit == 0) {
        frame.compressionID = std::uint16_t(id);
        frame.subsampling = id == 1256 ? std::make_pair(1u, 1u) : std::make_pair(2u, 1u);
    } else {
        util::assertion_check(id == frame.compressionID, "Compression ID consistent between fields");
    }
    // The MACF bit must be set for 1260 and clear for every other ID.
    util::assertion_check(((p[6] >> 5 & 1) != 0) == (id == 1260), "correct MACF");

    // The size check ties the element length to the table row, and the later reads through
    // unitSize depend on it. An interlaced element with ID 1242 must have 606208 bytes and gives
    // two units of 303104.
    CompressionRow const* const row = compressionRow(frame.compressionID);
    util::assertion_check(row != nullptr, "supported VC3 profile and level");
    if (unit == 0)
        util::assertion_check(row->frameSize == elementLength, "valid frame size");
    // From here on the coding unit lies inside the element: unit 0 is at most the element, unit 1
    // the half that follows unit 0's half.
    unsigned long long const unitSize = ffc == 1 ? row->frameSize : row->frameSize / 2;

    // ID 1260 requires FFE whatever SST says; for the other IDs FFE must be the opposite of SST.
    bool const ffe = (p[44] >> 7) != 0;
    util::assertion_check(id == 1260 ? ffe : ffe != frame.sst, "correct FFE");
    util::assertion_check(((p[44] >> 6 & 1) != 0) == (id == 1256), "correct SSC");
    util::assertion_check((p[44] & 0x07) == (id == 1256 ? 1 : 0), "correct CLR");

    // With this bit clear, the 260 bytes from offset 96 up to 355 must all be zero; with it set,
    // they are not examined.
    if ((p[95] & 0x40) == 0)
        util::assertion_check(allZero(p + 96, p + 356), "valid user data");

    // NS is the line count divided by 16, rounded up: 1080 lines give 1095 / 16 = 68, and 720
    // lines give 45.
    unsigned const ns = p[365];
    util::assertion_check(ns == (alpf + 15u) / 16u, "valid NS");
    // A stored value below 4 wraps to a large 16-bit number, which cannot equal ns * 4 (at most
    // 1020) and so fails the check.
    auto const indexBytes = std::uint16_t(be16(p + 362) - 4);
    util::assertion_check(indexBytes == ns * 4, "valid MSIPS");

    // Offsets count from the end of the header, hence the added 640, and the sum is 64 bits wide
    // so that a large offset cannot wrap. The bound keeps each scan line start ahead of the unit's
    // last four bytes and must be tested before position + 1 is read.
    for (unsigned k = 0; k < ns; ++k) {
        unsigned long long const position = be32(p + 368 + 4 * k) + HEADER_SIZE;
        util::assertion_check(position % 4 == 0, "valid macroblock scan line alignment");
        util::assertion_check(position < unitSize - 4, "macroblock offset inside coding unit");
        if (id != 1256)
            util::assertion_check((p[position + 1] & 0x10) == 0, "valid macroblock header");
    }
    // Only a table that ends before the header does leaves padding. With ns 45 it ends at 368 +
    // 180 = 548, so 92 bytes must be zero; with ns 68 it ends exactly at 640 and the check is
    // skipped.
    if (368u + indexBytes <= 639u)
        util::assertion_check(allZero(p + 368 + indexBytes, p + HEADER_SIZE),
                              "valid Macroblock Scan Indices Payload padding");

    // The last four bytes are compared with the fixed end mark only while this flag bit is clear.
    if ((p[6] & 0x10) == 0)
        util::assertion_check(std::equal(std::begin(END_OF_UNIT), std::end(END_OF_UNIT), p + unitSize - 4),
                              "valid CRC");
    return {unitSize, ffc == 1};
}

} // namespace

// Throws util::assertion_failure at the first rule broken, so a returned VC3FrameInfo comes from a
// complete walk. The full length goes along unchanged as elementLength, while remaining shrinks by
// each unit.
VC3FrameInfo parseVC3Frame(std::uint8_t const* data, unsigned long long length)
{
    VC3FrameInfo frame;
    unsigned long long remaining = length;
    for (int unit = 0; unit < 2; ++unit) {
        auto const [unitSize, progressive] = checkCodingUnit(data, remaining, length, unit, frame);
        if (progressive)
            break;
        data += unitSize;
        remaining -= unitSize;
    }
    return frame;
}

VC3BitstreamValidator::VC3BitstreamValidator(NALOMetadataHandler& next, MXFGCEssenceHandler& nextEssence,
                                             MXFGCStructureHandler& nextGCStructure)
    : ForwardingNALOMetadataHandler(next),
      ForwardingMXFGCEssenceHandler(nextEssence),
      ForwardingMXFGCStructureHandler(nextGCStructure)
{
}

VC3BitstreamValidator::~VC3BitstreamValidator() = default;

void VC3BitstreamValidator::setErrorHandler(ErrorHandler* handler) { errorHandler = handler; }

void VC3BitstreamValidator::setLocator(std::shared_ptr<NALOOverridableLocator> const& runLocator)
{
    locator = runLocator;
}

// Clearing the flag before forwarding keeps the essence checks off until model() has classified
// the new metadata.
void VC3BitstreamValidator::startMetadata()
{
    applies = false;
    ForwardingNALOMetadataHandler::startMetadata();
}

void VC3BitstreamValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);

    // Only the low byte of the classification is compared; the higher bits may differ.
    if ((classifyEssenceContainers(roots) & 0xFF) != VC3_PICTURE_KIND)
        return;
    applies = true;
    // Without a descriptor the checks still apply: frames are walked, but this call supplies no
    // values to compare.
    auto const picture = sourcePictureDescriptor(roots);
    if (!picture)
        return;

    if (picture->hasPictureEssenceCoding())
        pictureEssenceCoding = picture->getPictureEssenceCoding();
    if (picture->hasStoredWidth())
        storedWidth = picture->getStoredWidth();
    if (picture->hasStoredHeight())
        storedHeight = picture->getStoredHeight();
    fullFrame = picture->getFrameLayout() == 0;
    // A missing vertical subsampling is stored as 0, which matches neither (2, 1) nor (1, 1), the
    // pairs the walk produces, and so shows up as an inconsistency.
    if (auto const cdci = std::dynamic_pointer_cast<CDCIPictureDescriptor>(picture)) {
        if (cdci->hasComponentDepth())
            componentDepth = cdci->getComponentDepth();
        subsampling = std::make_pair(cdci->getHorizontalSubsampling(),
                                     cdci->hasVerticalSubsampling() ? cdci->getVerticalSubsampling() : 0u);
    }
}

bool VC3BitstreamValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    // The next handler is asked first and unconditionally, so that it sees every element even when
    // this validator wants the data anyway.
    bool const next = ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);
    return next || (applies && key == VC3_FRAME_WRAP_ELEMENT);
}

void VC3BitstreamValidator::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::pictureElement(key, data, length);
    if (applies && key == VC3_FRAME_WRAP_ELEMENT && !isUngatheredElement(data, length))
        checkFrame(data, length);
}

// The count advances for each edit unit, with or without a picture element, and parse errors carry
// it as the frame number.
void VC3BitstreamValidator::startEditUnit()
{
    ForwardingMXFGCStructureHandler::startEditUnit();
    ++frameIndex;
}

void VC3BitstreamValidator::checkFrame(unsigned char const* data, unsigned long long length)
{
    // The override is a named local so that it lives until the function returns and spans every
    // report made below.
    ElementLocatorOverride const override(locator.get(), length);
    VC3FrameInfo frame;
    try {
        frame = parseVC3Frame(data, length);
    } catch (util::assertion_failure const& failure) {
        reportFrameParseError(errorHandler, E_MXFVALIDATOR_VC3_BITSTREAM_ERROR, "VC3", frameIndex, failure.what());
        return;
    }

    // The walk has failed for every ID without a row.
    CompressionRow const& row = *compressionRow(frame.compressionID);
    // The handler is tested before the insert, so the name is not marked as reported while there
    // is no handler to receive the warning.
    if (frame.version != row.version && errorHandler != nullptr && reportedNames.insert("vc3Version").second)
        errorHandler->warning(E_MXFVALIDATOR_VC3_BITSTREAM_ERROR, "unsupported VC3 bitstream version");
    if (pictureEssenceCoding && !codingLabelReported && !(*pictureEssenceCoding == row.label)) {
        codingLabelReported = true;
        if (errorHandler != nullptr)
            errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_VC3_BITSTREAM_METADATA,
                                  "inconsistent pictureEssenceCoding and VC3 Compression ID");
    }
    compareWithDescriptor(frame);
}

// Each comparison runs only if the descriptor supplied the value, so an absent property is not an
// inconsistency. SST is expected exactly when FrameLayout is not 0.
void VC3BitstreamValidator::compareWithDescriptor(VC3FrameInfo const& frame)
{
    if (fullFrame)
        expectConsistent(frame.sst == !*fullFrame, "SST", "PictureDescriptor.FrameLayout");
    if (subsampling)
        expectConsistent(frame.subsampling == *subsampling, "compression ID", "PictureDescriptor.Subsampling");
    if (componentDepth)
        expectConsistent(frame.bitDepth == *componentDepth, "SBD", "CDCIDescriptor.ComponentDepth");
    if (storedWidth)
        expectConsistent(frame.spl == *storedWidth, "SPL", "PictureDescriptor.StoredWidth");
    if (storedHeight)
        expectConsistent(frame.alpf == *storedHeight, "ALPF", "PictureDescriptor.StoredHeight");
}

void VC3BitstreamValidator::expectConsistent(bool pass, char const* headerName, char const* descriptorName)
{
    reportInconsistencyOnce(errorHandler, reportedNames, E_MXFVALIDATOR_INCONSISTENT_VC3_BITSTREAM_METADATA, pass,
                            headerName, descriptorName);
}
