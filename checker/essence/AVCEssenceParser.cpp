// AVCEssenceParser: AVC picture elements parsed into access units for the AVC validators.
#include "essence/AVCEssenceParser.h"

#include <exception>
#include <string>
#include <utility>

#include <essence/AVCEssenceParserHandler.h>
#include <essence/AVCParser.h>
#include <essence/EssenceContainerClassification.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/MetadataQueries.h>
#include <util/assertion.h>

namespace {

// Generic-container picture item, element count 1, element type 0x05, element number 0.
constexpr const KLVKey& AVC_PICTURE_ELEMENT_KEY = MPEG_FRAME_WRAP_ELEMENT;

// The start code prefix 00 00 01 followed by the NAL header byte 09, which is nal_ref_idc 0 and
// nal_unit_type 9.
constexpr std::uint32_t ACCESS_UNIT_DELIMITER_START = 0x00000109;
constexpr std::uint32_t WHOLE_WINDOW = 0xFFFFFFFF;

bool isIntraOnlyCoding(const KLVKey& coding)
{
    return coding == AVC_HIGH_10_INTRA_CLASS50_MASK || coding == AVC_HIGH_422_INTRA_CLASS100_MASK ||
           coding == AVC_HIGH_422_INTRA_CLASS200_MASK;
}

} // namespace

AVCEssenceParser::AVCEssenceParser(MXFGCEssenceHandler& nextEssence, NALOMetadataHandler& nextMetadata)
    : ForwardingMXFGCEssenceHandler(nextEssence), ForwardingNALOMetadataHandler(nextMetadata) {}

AVCEssenceParser::~AVCEssenceParser() = default;

// model() must have run before this can claim a picture element, as isAVCEssence_ is set there.
// The next handler is asked first; when it declines, buffer stays as that call left it.
bool AVCEssenceParser::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    if (ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer))
        return true;
    return isAVCEssence_ && key == AVC_PICTURE_ELEMENT_KEY;
}

// Passes the element on before parsing it, so the next handler receives it even when the bitstream
// turns out to be damaged.
void AVCEssenceParser::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::pictureElement(key, data, length);
    if (!isAVCEssence_ || key != AVC_PICTURE_ELEMENT_KEY)
        return;
    try {
        parseElement(data, length);
    } catch (const std::exception& e) {
        if (errorHandler_ != nullptr)
            errorHandler_->error(E_MXFVALIDATOR_AVC_BITSTREAM_ERROR, std::string("error parsing AVC bitstream: ") + e.what());
    }
}

void AVCEssenceParser::parseElement(unsigned char const* data, unsigned long long length)
{
    // An element too long for the reader to deliver comes without its bytes.
    util::assertion_check(data != nullptr || length == 0, "delivered AVC picture element");
    // An intra-only element has to be decodable by itself, so it gets a new parser that knows
    // nothing of earlier elements. Otherwise one parser lives on from element to element and keeps
    // its state.
    if (!parser_ || intraOnly_)
        parser_ = std::make_shared<AVCParser>();

    AVCElementBitStream stream(data, data + length);
    // These own the parameter sets for this call only. The access units given to the handlers hold
    // bare pointers to them, so a handler must copy whatever it wants to keep.
    std::unique_ptr<AVCSequenceParameterSet> firstSps, secondSps;
    std::unique_ptr<AVCPictureParameterSet> firstPps, secondPps;
    AVCAccessUnit first, second;
    std::vector<int> firstTypes, secondTypes;

    parser_->parseAccessUnit(stream, firstSps, firstPps, first.info, firstTypes);
    bool secondDelimiterFound = false;
    if (!stream.eof())
        secondDelimiterFound = stream.find(ACCESS_UNIT_DELIMITER_START, WHOLE_WINDOW);
    // Two field pictures can share one element, each in its own access unit. For a frame picture a
    // further delimiter is only reported: secondDelimiterFound is true while secondTypes stays
    // empty and the second unit has no parameter sets.
    if (first.info.fieldPic && secondDelimiterFound) {
        // The search ends behind the four matched bytes. Going back 4, for example from 5004 to
        // 5000, lets the second parse start at the delimiter itself.
        stream.seek(stream.byte_position() - 4);
        parser_->parseAccessUnit(stream, secondSps, secondPps, second.info, secondTypes);
    }
    first.sps = firstSps.get();
    first.pps = firstPps.get();
    second.sps = secondSps.get();
    second.pps = secondPps.get();
    for (const auto& handler : handlers_)
        handler->accessUnit(secondDelimiterFound, firstTypes, secondTypes, std::size_t(length), first, second);
}

void AVCEssenceParser::soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::soundElement(key, data, length);
}

void AVCEssenceParser::dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::dataElement(key, data, length);
}

void AVCEssenceParser::compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::compoundElement(key, data, length);
}

void AVCEssenceParser::changeBERLengthForm(unsigned char form)
{
    ForwardingMXFGCEssenceHandler::changeBERLengthForm(form);
}

void AVCEssenceParser::setErrorHandler(ErrorHandler* handler) { errorHandler_ = handler; }

void AVCEssenceParser::startMetadata() { ForwardingNALOMetadataHandler::startMetadata(); }

void AVCEssenceParser::endMetadata() { ForwardingNALOMetadataHandler::endMetadata(); }

void AVCEssenceParser::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);
    // Only the low byte decides, so 0x0206 counts as 6 too. Each model sets the flag anew.
    isAVCEssence_ = (classifyEssenceContainers(roots) & 0xFF) == 6;
    if (isAVCEssence_)
        updateIntraOnly(roots);
}

// Follows preface, content storage, first source package and picture descriptor; where a link is
// missing, intraOnly_ keeps its value. roots must not be empty, since its first entry is read
// straight away.
void AVCEssenceParser::updateIntraOnly(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    const auto preface = std::dynamic_pointer_cast<Preface>(roots.front());
    if (!preface)
        return;
    const auto storage = preface->getContentStorage();
    if (!storage)
        return;
    const auto package = firstPackage<SourcePackage>(*storage);
    if (!package)
        return;
    const auto picture = pictureDescriptorOf(*package);
    if (!picture)
        return;
    // A sub-descriptor takes precedence: once one is found, the picture coding label is not
    // consulted, even if MaxGOP is absent.
    const auto avc = picture->hasGenericSubDescriptors() ? firstSubDescriptor<AVCVideoSubDescriptor>(*picture)
                                                         : nullptr;
    if (avc) {
        // Without MaxGOP the previous answer stands.
        if (avc->hasMaxGOP())
            intraOnly_ = avc->getMaxGOP() == 1;
    } else if (picture->hasPictureEssenceCoding() && isIntraOnlyCoding(picture->getPictureEssenceCoding())) {
        intraOnly_ = true;
    }
}

void AVCEssenceParser::xmlMetadata(unsigned char const* bytes, unsigned long size)
{
    ForwardingNALOMetadataHandler::xmlMetadata(bytes, size);
}

// Handlers are called in the order they were added and must not be null.
void AVCEssenceParser::addHandler(std::shared_ptr<AVCEssenceParserHandler> handler)
{
    handlers_.push_back(std::move(handler));
}
