// The acquisition-metadata validator: camera metadata against the header metadata.
#include "mxf/MXFAcquisitionMetadataValidator.h"

#include <algorithm>
#include <exception>
#include <string>

#include <boost/format.hpp>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <nalo/AcquisitionMetadata.h>
#include <nalo/MXFAcquisitionMetadataModelParser.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>
#include <util/null_deleter.h>

#include "essence/ANCPackets.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

// The pixel-aspect-ratio item (local tag E110) of the maker's user-defined set, kept as a dark property.
constexpr KLVKey TAMO_PIXEL_ASPECT_RATIO_ITEM_KEY{0x9c, 0xef, 0x38, 0xe7, 0xd8, 0x04, 0x25, 0xc1,
                                                  0xc3, 0xd1, 0xe1, 0x10, 0x9c, 0xad, 0x11, 0xe0};

// Numerator and denominator, one byte each, nothing after them.
std::pair<unsigned, unsigned> readPixelAspectRatio(std::vector<unsigned char> const& value)
{
    // The length is checked in full before the two bytes are read. An empty or one-byte value gets
    // the text of a failed read, a value of three or more bytes that of an invalid length.
    util::assertion_check(!value.empty(), "successful get()");
    util::assertion_check(value.size() >= 2, "successful get()");
    util::assertion_check(value.size() == 2, "valid external length");
    return {value[0], value[1]};
}

// Products of file values are 128-bit: no display size or aspect ratio overflows them.
using Wide = __int128;

std::string decimal(Wide value)
{
    const bool negative = value < 0;
    std::string digits;
    do {
        // The remainder has the sign of the value, so the sign is dropped digit by digit. Negating
        // the whole value first would overflow for the smallest one. For -25 the digits are 5 and
        // 2, then the minus sign, and reversing gives -25. The loop runs once for zero and yields
        // 0.
        const int digit = static_cast<int>(value % 10);
        digits.push_back(static_cast<char>('0' + (digit < 0 ? -digit : digit)));
        value /= 10;
    } while (value != 0);
    if (negative)
        digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

} // namespace

MXFAcquisitionMetadataValidator::MXFAcquisitionMetadataValidator(MXFGCEssenceHandler& nextEssence,
                                                                 MXFSDTICPSystemHandler& nextSystem,
                                                                 NALOMetadataHandler& nextMetadata)
    : ForwardingMXFGCEssenceHandler(nextEssence),
      ForwardingMXFSDTICPSystemHandler(nextSystem),
      ForwardingNALOMetadataHandler(nextMetadata),
      parser_(createMXFAcquisitionMetadataModelParser())
{
}

MXFAcquisitionMetadataValidator::~MXFAcquisitionMetadataValidator() = default;

void MXFAcquisitionMetadataValidator::setErrorHandler(ErrorHandler* handler)
{
    errorHandler_ = handler;
    // The parser wants a shared pointer, but the handler belongs to the caller. The null deleter
    // keeps the parser from freeing it, so the handler has to outlive its use there.
    parser_->setErrorHandler(std::shared_ptr<ErrorHandler>(handler, util::null_deleter()));
}

bool MXFAcquisitionMetadataValidator::wantsEssence(KLVKey const& key, unsigned long long length,
                                                   unsigned char*& buffer)
{
    // The next handler is asked first, and when it accepts, its choice of buffer stands. Data
    // elements it declines are still requested for the check here, and dataElement() passes them
    // on to it as well.
    if (ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer))
        return true;
    // Item types 0x07 (content-package compatible data) and 0x17 (generic-container data).
    return key == GC_ESSENCE_MASK && (key[12] & ~0x10) == 0x07;
}

void MXFAcquisitionMetadataValidator::dataElement(KLVKey const& key, unsigned char const* data,
                                                  unsigned long long length)
{
    // Forwarding comes first, so a failure while parsing the packets cannot keep the element from
    // the next handler.
    ForwardingMXFGCEssenceHandler::dataElement(key, data, length);
    // An element too long for the reader to gather arrives without its value.
    if (key != ANC_PACKET_FRAME_WRAP_ELEMENT || data == nullptr)
        return;
    try {
        const std::vector<std::uint8_t> value(data, data + length);
        std::vector<ANCPacket> packets;
        readANCPackets(value, packets);
        if (packets.empty())
            return;
        checkAcquisitionMetadata(parseAcquisitionMetadataPackets(packets, parser_));
    } catch (std::exception const& e) {
        // A failure to parse becomes an error report and ends here, so reading can go on with the
        // next element.
        if (errorHandler_ != nullptr)
            errorHandler_->error(E_MXFVALIDATOR_INVALID_ACQUISITION_ANC,
                                 std::string("parsing ANC metadata failed - ") + e.what());
    }
}

void MXFAcquisitionMetadataValidator::pictureMetadata(
    std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    checkAcquisitionMetadata(parser_->parse(items));
    ForwardingMXFSDTICPSystemHandler::pictureMetadata(items);
}

void MXFAcquisitionMetadataValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);
    if (roots.empty())
        return;
    // Only the first root is looked at. If it is not a preface, the earlier summary remains in
    // use.
    const auto preface = std::dynamic_pointer_cast<Preface const>(roots.front());
    if (!preface)
        return;
    try {
        masterMetadata_ = createNALOMasterMetadata(preface);
    } catch (std::exception const&) {
        // The previous summary stays.
    }
}

void MXFAcquisitionMetadataValidator::checkAcquisitionMetadata(
    std::vector<std::shared_ptr<AcquisitionMetadataObject>> const& objects)
{
    // The first object that matches the mask is the one checked; further matching sets are not
    // looked at.
    const auto set = std::find_if(objects.begin(), objects.end(), [](auto const& object) {
        return matchesUDAMSetIdentifier(TAMO_UDAM_SET_2050_MASK, object);
    });
    // Without a summary from model() there is nothing to compare with, so camera metadata that
    // arrives before it goes unchecked.
    if (set == objects.end() || !masterMetadata_)
        return;
    if (!(*set)->hasDarkProperty(TAMO_PIXEL_ASPECT_RATIO_ITEM_KEY))
        return;
    const auto [p, q] = readPixelAspectRatio((*set)->getDarkProperty(TAMO_PIXEL_ASPECT_RATIO_ITEM_KEY));

    // The expected ratio in frame lines: an interlaced display size gives one field's height.
    const MXFRational aspect = masterMetadata_->getAspectRatio();
    const PictureSize display = masterMetadata_->getDisplaySize();
    const Wide fields = masterMetadata_->isProgressive() ? 1 : 2;
    // Pixel aspect is display aspect times height over width, kept as the fraction n/d. An
    // interlaced 720 by 288 field at 16:9 gives n = 288 * 16 * 2 = 9216 and d = 720 * 9 = 6480,
    // which reduces to 64:45.
    Wide n = Wide(display.height) * aspect.numerator * fields;
    Wide d = Wide(display.width) * aspect.denominator;
    // Compares p/q with n/d by cross multiplication, so 128:90 agrees with 64:45 and nothing is
    // divided. The zero test is needed because 0:0 would make both products zero and match any
    // ratio. Two zero denominators count as agreement.
    if ((d == 0) == (q == 0) && d * p == n * q)
        return;
    // The insertion fails once the name is in the set, so this mismatch is reported at most once
    // per validator.
    if (!reportedProperties_.insert("pixelAspect").second)
        return;
    if (n != 0 && d != 0) {
        // Euclid's algorithm leaves the greatest common divisor in a, 144 for 9216 and 6480. It
        // only shortens the ratio for the message. A ratio with a zero side is printed as it is.
        Wide a = n;
        Wide b = d;
        while (b != 0) {
            const Wide rest = a % b;
            a = b;
            b = rest;
        }
        n /= a;
        d /= a;
    }
    if (errorHandler_ != nullptr)
        errorHandler_->error(E_MXFVALIDATOR_ACQUISITION_INCONSISTENT_WITH_METADATA,
                             (boost::format("Pixel aspect ratio (%1%:%2%) inconsistent with display aspect ratio "
                                            "and display size (%3%:%4%)") %
                              p % q % decimal(n) % decimal(d))
                                 .str());
}
