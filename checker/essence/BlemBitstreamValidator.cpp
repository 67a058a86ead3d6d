// BlemBitstreamValidator: the start-code scan of Blem frames, the comparisons with the header
// metadata, the frame and field sizes; and SimpleMetadataHandler.
#include "essence/BlemBitstreamValidator.h"

#include <algorithm>
#include <iterator>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/MetadataQueries.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>
#include <util/bit_stream.h>

#include "essence/CameraFrameReports.h"
#include "essence/ElementLocatorOverride.h"
#include "essence/UngatheredElement.h"
#include "essence/EssenceContainerClassification.h"
#include "essence/SimpleMetadataHandler.h"
#include "essence/StartCodeSearch.h"

namespace {

using Stream = util::byte_bit_stream<>;

// model() goes past its first test only when classifyEssenceContainers() returns this value;
// otherwise no frame is checked.
constexpr std::uint16_t MPEG_ES_FORMAT = 0x0203;

// The byte after a 00 00 01 prefix. parseBlemFrame() demands these four in this order, and treats
// other values as data to scan over.
constexpr std::uint8_t VISUAL_OBJECT_SEQUENCE = 0xB0;
constexpr std::uint8_t VISUAL_OBJECT = 0xB5;
constexpr std::uint8_t VIDEO_OBJECT = 0x00;
constexpr std::uint8_t SLICE = 0xB7;

// Indexed by frame_rate_code - 1, so the order is part of the format: code 1 is 24000/1001, code 8
// is 60/1.
constexpr MXFRational FRAME_RATES[] = {EDIT_RATE_24000_1001, EDIT_RATE_24_1, EDIT_RATE_25_1, EDIT_RATE_30000_1001,
                                       EDIT_RATE_30_1,       EDIT_RATE_50_1, EDIT_RATE_60000_1001, EDIT_RATE_60_1};

struct CodingRow {
    std::uint8_t profileAndLevel;
    KLVKey label;
};

// The codes jump from 0xE4 to 0xEB between L4 and L5, so the level cannot be computed from the low
// four bits and has to be looked up.
constexpr CodingRow CODINGS[] = {
    {0xE1, MPEG4_SIMPLE_STUDIO_PROFILE_L1}, {0xE2, MPEG4_SIMPLE_STUDIO_PROFILE_L2},
    {0xE3, MPEG4_SIMPLE_STUDIO_PROFILE_L3}, {0xE4, MPEG4_SIMPLE_STUDIO_PROFILE_L4},
    {0xEB, MPEG4_SIMPLE_STUDIO_PROFILE_L5}, {0xEC, MPEG4_SIMPLE_STUDIO_PROFILE_L6},
};

std::uint32_t bits(Stream& stream, unsigned n)
{
    std::uint32_t value = 0;
    stream.read(value, n);
    return value;
}

// Passes over n bits of a field that is not used; a field running past the end of the element
// fails as a seek out of it would.
void skip(Stream& stream, unsigned n)
{
    // Tested before the read, in bits: with a 10-byte stream at bit 78, skipping 4 gives 82 > 80
    // and fails.
    util::assertion_check(stream.bit_position() + n <= 8 * stream.size(), "valid seek");
    bits(stream, n);
}

// The video object layer header from its start code on; `stream` stands on the start code's
// first byte. Marker bits are not tested.
BlemVideoObjectLayer readVideoObjectLayer(Stream& stream)
{
    // The layer's start code must follow the video object start code directly, with no stuffing or
    // other start code in between.
    util::assertion_check(bits(stream, 32) == 0x00000120, "is video_object_layer_start_code");
    util::assertion_check(bits(stream, 1) == 1, "is random_accessible_vol");
    util::assertion_check(bits(stream, 8) == 0x0E, "video_object_type_indication == 0x0E");
    skip(stream, 4); // video_object_layer_verid
    util::assertion_check(bits(stream, 2) == 0, "video_object_layer_shape is rectangular");
    skip(stream, 4); // video_object_layer_shape_extension
    BlemVideoObjectLayer layer;
    layer.progressive_sequence = bits(stream, 1) != 0;
    layer.rgb_components = bits(stream, 1) != 0;
    layer.chroma_format = std::uint8_t(bits(stream, 2));
    layer.bit_depth = std::uint8_t(bits(stream, 4));
    skip(stream, 1); // marker
    layer.video_object_layer_width = bits(stream, 14);
    bits(stream, 1);
    layer.video_object_layer_height = bits(stream, 14);
    bits(stream, 1);
    // The value 15 means an explicit pixel aspect ratio follows. Without passing over those 16
    // bits, frame_rate_code and bit_rate would be read from the wrong place.
    if (bits(stream, 4) == 15)
        skip(stream, 16); // par_width, par_height
    layer.frame_rate_code = std::uint8_t(bits(stream, 4));
    // The rate is split into two 15-bit halves with a marker bit after each.
    std::uint64_t const firstHalf = bits(stream, 15);
    bits(stream, 1);
    std::uint64_t const latterHalf = bits(stream, 15);
    bits(stream, 1);
    // The halves form a 30-bit count of 400 bit/s units: halves 2 and 1000 give (65536 + 1000) *
    // 400 = 26614400. The largest product does not fit in 32 bits, hence the 64-bit halves.
    layer.bit_rate = (firstHalf * 32768 + latterHalf) * 400;
    return layer;
}

// Bits of macroblock_number: the significant bits of the highest number, at least one.
unsigned macroblockNumberBits(std::uint32_t count)
{
    // For 8160 macroblocks the highest number is 8159, which takes 13 bits. Counts of 0 and 1 both
    // give 1 bit.
    unsigned n = 0;
    for (std::uint32_t highest = count > 1 ? count - 1 : 1; highest != 0; highest >>= 1)
        ++n;
    return n;
}

// The pair is horizontal, then vertical, the order in which model() stores the descriptor's
// values. Codes outside 1 to 3 give {0, 0}, which is no real subsampling.
std::pair<std::uint32_t, std::uint32_t> chromaSubsampling(std::uint8_t chromaFormat)
{
    switch (chromaFormat) {
    case 1:
        return {2, 2};
    case 2:
        return {2, 1};
    case 3:
        return {1, 1};
    default:
        return {0, 0};
    }
}

} // namespace

// The header carries the height of the whole frame, but an interlaced frame is coded as two field
// pictures: 1080 lines give 540.
std::uint32_t BlemVideoObjectLayer::pictureHeight() const
{
    return progressive_sequence ? video_object_layer_height : video_object_layer_height / 2;
}

// Counts one coded picture, a frame or a single field, with partial macroblocks rounded up. For
// 1920x1080 progressive that is 120 * 68 = 8160, interlaced 120 * 34 = 4080.
std::uint32_t BlemVideoObjectLayer::macroblockCount() const
{
    return ((video_object_layer_width + 15) / 16) * ((pictureHeight() + 15) / 16);
}

// A code outside 1 to 8 gives a zero denominator, which checkFrameSize() tests before it divides.
MXFRational BlemVideoObjectLayer::frameRate() const
{
    if (frame_rate_code >= 1 && frame_rate_code <= 8)
        return FRAME_RATES[frame_rate_code - 1];
    return MXFRational{0, 0};
}

// Walks the element from start code to start code as a small state machine. A broken rule throws
// util::assertion_failure, whose text checkFrame() puts into its report, so a returned frame has
// passed all the tests here.
BlemFrameInfo parseBlemFrame(std::uint8_t const* data, unsigned long long length)
{
    BlemFrameInfo frame;
    std::uint8_t const* const end = data + length;
    // The last step reached: 0 nothing yet, 1 sequence header, 2 visual object, 3 video object
    // with its layer, 4 at least one slice.
    int state = 0;
    // -1 means that no slice of the current picture has been read yet.
    long long previousMacroblock = -1;
    bool haveLayer = false;
    bool secondField = false;
    std::uint8_t const* from = data;
    // The search returns the byte after the prefix, or null when there is none. A prefix that ends
    // the element has no code byte, which the comparison with end catches.
    for (std::uint8_t const* code = findStartCodePrefix(from, end); code != nullptr && code < end;
         code = findStartCodePrefix(from, end)) {
        std::uint8_t const* const after = code + 1;
        switch (*code) {
        case VISUAL_OBJECT_SEQUENCE:
            // A sequence header after slices starts the second field, allowed once and only for
            // interlaced video. In a progressive frame, or for a third field, the state stays 4
            // and the assertion below fails.
            if (state == 4 && !secondField && haveLayer && !frame.layer.progressive_sequence) {
                secondField = true;
                // The code byte is the fourth of its start code, so the field boundary lies 3
                // bytes before it: with the code byte at offset 5003 the first field has 5000
                // bytes.
                frame.firstFieldSize = static_cast<unsigned long long>(code - 3 - data);
                // Macroblock numbers start again at 0 in the second field.
                previousMacroblock = -1;
                state = 0;
            }
            util::assertion_check(state == 0, "expected start code");
            util::assertion_check(end - after >= 2, "valid VOS start code");
            frame.profile_and_level_indication = *after;
            // The high four bits must be 0xE, as in 0xE1. Whether the level itself is known is
            // left to checkCodingLabel().
            util::assertion_check((*after >> 4) == 0x0E, "is studio profile and level");
            state = 1;
            from = after + 1;
            break;
        case VISUAL_OBJECT:
            util::assertion_check(state == 1, "expected start code");
            util::assertion_check(end - after >= 2, "valid VO start code");
            // The low four bits hold the object type; the high four are not tested.
            util::assertion_check((*after & 0x0F) == 1, "is video visual object type");
            state = 2;
            from = after + 1;
            break;
        case VIDEO_OBJECT: {
            util::assertion_check(state == 2, "expected start code");
            Stream stream(after, end);
            // Each field carries its own headers, and those of the second replace those of the
            // first, so the later checks see the second field's values.
            frame.layer = readVideoObjectLayer(stream);
            haveLayer = true;
            state = 3;
            // Scanning goes on behind the bits just read, so the layer's own start code is not
            // found a second time.
            from = after + stream.byte_position();
            break;
        }
        case SLICE: {
            util::assertion_check(state == 3 || state == 4, "expected start code");
            Stream stream(after, end);
            // The width of the macroblock number depends on the picture size, so a slice can be
            // read only once the layer header is known; the state test above ensures that.
            std::uint32_t const count = frame.layer.macroblockCount();
            long long const number = bits(stream, macroblockNumberBits(count));
            // The first slice of a picture must start at 0 and later ones must rise strictly. Gaps
            // are allowed, as a slice may span many macroblocks: 0, 120, 240 passes, 0, 120, 120
            // fails.
            util::assertion_check(number < count && (previousMacroblock < 0 ? number == 0 : number > previousMacroblock),
                                  "correct macroblock number");
            previousMacroblock = number;
            state = 4;
            from = after + stream.byte_position();
            break;
        }
        default:
            // User data, group of VOP, VOP: scanned over as data; the code byte may begin the next prefix.
            from = code;
            break;
        }
    }
    // Also catches an element without any start code, and a second field that ends before its
    // first slice.
    util::assertion_check(state == 4, "found slices");
    util::assertion_check(frame.layer.progressive_sequence || secondField, "found 2 fields");
    if (frame.layer.progressive_sequence) {
        frame.firstFieldSize = length;
        frame.secondFieldSize = 0;
    } else {
        // The second field runs to the end of the element, so bytes after its last slice count
        // towards it.
        frame.secondFieldSize = length - frame.firstFieldSize;
    }
    return frame;
}

BlemBitstreamValidator::BlemBitstreamValidator(NALOMetadataHandler& next, MXFGCEssenceHandler& nextEssence,
                                               MXFGCStructureHandler& nextStructure)
    : ForwardingNALOMetadataHandler(next),
      ForwardingMXFGCEssenceHandler(nextEssence),
      ForwardingMXFGCStructureHandler(nextStructure)
{
}

BlemBitstreamValidator::~BlemBitstreamValidator() = default;

// The handler is not owned and may be null: the checks still run, but nothing is reported.
void BlemBitstreamValidator::setErrorHandler(ErrorHandler* handler) { errorHandler = handler; }

void BlemBitstreamValidator::setLocator(std::shared_ptr<NALOOverridableLocator> const& runLocator)
{
    locator = runLocator;
}

void BlemBitstreamValidator::startMetadata()
{
    // Elements are only forwarded from here on, until model() finds a descriptor to check against.
    active = false;
    ForwardingNALOMetadataHandler::startMetadata();
}

void BlemBitstreamValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    // Forwarded first, so that the next handler gets the metadata even when this one returns early
    // below.
    ForwardingNALOMetadataHandler::model(roots);

    if (classifyEssenceContainers(roots) != MPEG_ES_FORMAT)
        return;
    auto const preface = std::dynamic_pointer_cast<Preface>(roots.front());
    auto const storage = preface ? preface->getContentStorage() : nullptr;
    if (!storage)
        return;

    if (auto const picture = sourcePictureDescriptor(roots)) {
        if (picture->hasPictureEssenceCoding())
            descriptorCoding = picture->getPictureEssenceCoding();
        // Decides whether essence is checked at all. A missing or different picture coding leaves
        // the validator passive.
        active = descriptorCoding && isSimpleStudioProfileCoding(*descriptorCoding);
        if (active) {
            // A sub-descriptor takes precedence; the MPEG descriptor's own values are used only
            // when there is none.
            auto const sub = firstSubDescriptor<MPEG4VideoSubDescriptor>(*picture);
            auto const mpeg = std::dynamic_pointer_cast<MPEGVideoDescriptor>(picture);
            if (sub) {
                // With no value stored yet, this call stores the descriptor's value as the one the
                // frames must match.
                if (sub->hasProfileAndLevel())
                    checkProfileAndLevel(sub->getProfileAndLevel());
                if (sub->hasBitRate())
                    bitRate = sub->getBitRate();
            } else if (mpeg) {
                if (mpeg->hasProfileAndLevel())
                    checkProfileAndLevel(mpeg->getProfileAndLevel());
                if (mpeg->hasBitRate())
                    bitRate = mpeg->getBitRate();
            }
            if (picture->hasDisplayWidth())
                displayWidth = picture->getDisplayWidth();
            if (picture->hasDisplayHeight())
                displayHeight = picture->getDisplayHeight();
            // Layout 0 is a full frame, for which the stream's progressive_sequence must be set.
            fullFrame = picture->getFrameLayout() == 0;
            if (auto const cdci = std::dynamic_pointer_cast<CDCIPictureDescriptor>(picture)) {
                componentDepth = cdci->getComponentDepth();
                subsampling = std::make_pair(cdci->getHorizontalSubsampling(),
                                             cdci->hasVerticalSubsampling() ? cdci->getVerticalSubsampling() : 0u);
                rgb = false;
            } else if (auto const rgba = std::dynamic_pointer_cast<RGBAPictureDescriptor>(picture)) {
                // The layout is a list of pairs, component code then depth, so byte 1 is the first
                // component's depth: 'R', 10, 'G', 10 gives 10.
                std::vector<unsigned char> const layout = rgba->getPixelLayout();
                if (layout.size() >= 2)
                    componentDepth = layout[1];
                // RGB has no subsampled components, so the stream must carry chroma_format 3.
                subsampling = std::make_pair(1u, 1u);
                rgb = true;
            }
        }
    }

    // Each timeline track overwrites the rate, so that of the last one is compared with the
    // stream.
    if (auto const material = firstPackage<MaterialPackage>(*storage)) {
        for (std::size_t i = 0; i < material->getTrackCount(); ++i)
            if (auto const track = std::dynamic_pointer_cast<TimelineTrack>(material->getTrackAt(i)))
                editRate = track->getEditRate();
    }
}

bool BlemBitstreamValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    // Asked in every case, as the next handler may set the buffer. When only this validator wants
    // the element, the buffer stays as the next handler left it.
    bool const next = ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);
    return next || (active && key == MPEG_FRAME_WRAP_ELEMENT);
}

void BlemBitstreamValidator::pictureElement(KLVKey const& key, unsigned char const* value, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::pictureElement(key, value, length);
    // An element that isUngatheredElement() recognises is forwarded but not parsed.
    if (active && key == MPEG_FRAME_WRAP_ELEMENT && !isUngatheredElement(value, length))
        checkFrame(value, length);
}

void BlemBitstreamValidator::startEditUnit()
{
    ForwardingMXFGCStructureHandler::startEditUnit();
    // Counts edit units whether or not checking is active; the number appears in parse error
    // reports.
    ++frameNumber;
}

void BlemBitstreamValidator::checkFrame(unsigned char const* value, unsigned long long length)
{
    // Stays in scope until the function returns, so all reports below are made while the override
    // is in place.
    ElementLocatorOverride const override(locator.get(), length);
    BlemFrameInfo frame;
    try {
        frame = parseBlemFrame(value, length);
    } catch (util::assertion_failure const& failure) {
        reportFrameParseError(errorHandler, E_MXFVALIDATOR_BLEM_BITSTREAM_ERROR, "Blem", frameNumber, failure.what());
        // The frame is incomplete after a parse error, so none of its values are compared.
        return;
    }

    checkProfileAndLevel(frame.profile_and_level_indication);
    if (!codingMismatchReported)
        checkCodingLabel(frame.profile_and_level_indication);
    compareWithDescriptor(frame.layer);
    if (!frameSizeMismatchReported)
        checkFrameSize(frame.layer, length);
    // Progressive frames are left out because their second field size is set to 0.
    if (!frame.layer.progressive_sequence && !fieldSizeMismatchReported &&
        frame.firstFieldSize != frame.secondFieldSize) {
        fieldSizeMismatchReported = true;
        if (errorHandler != nullptr)
            errorHandler->error(E_MXFVALIDATOR_BLEM_BITSTREAM_ERROR,
                                "Blem odd and even fields are not the same size, first " +
                                    std::to_string(frame.firstFieldSize) + ", second " +
                                    std::to_string(frame.secondFieldSize));
    }
}

void BlemBitstreamValidator::checkProfileAndLevel(std::uint8_t value)
{
    // The first value, from the descriptor or else from the first frame, becomes the reference.
    // After a mismatch has been reported, later values are just stored, so 0xE1 followed by 0xE2
    // warns once.
    if (!profileAndLevel || profileMismatchReported) {
        profileAndLevel = value;
        return;
    }
    if (*profileAndLevel == value)
        return;
    profileMismatchReported = true;
    if (errorHandler != nullptr)
        errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_BLEM_BITSTREAM_METADATA,
                              "inconsistent Blem profile and level");
}

// A profile and level without a label of its own cannot match the descriptor's coding either.
void BlemBitstreamValidator::checkCodingLabel(std::uint8_t indication)
{
    // 0xE3, for example, requires the L3 label, while 0xE5 has no row and counts as a mismatch.
    auto const row = std::find_if(std::begin(CODINGS), std::end(CODINGS),
                                  [indication](CodingRow const& r) { return r.profileAndLevel == indication; });
    // KLVKey equality leaves out octet 7, the registry version.
    if (row != std::end(CODINGS) && descriptorCoding && *descriptorCoding == row->label)
        return;
    codingMismatchReported = true;
    if (errorHandler != nullptr)
        errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_BLEM_BITSTREAM_METADATA,
                              "inconsistent pictureEssenceCoding and Blem profile and level");
}

void BlemBitstreamValidator::compareWithDescriptor(BlemVideoObjectLayer const& layer)
{
    // An expectation left unset by model() means the metadata did not state it, and that
    // comparison is skipped.
    if (fullFrame)
        expectConsistent(layer.progressive_sequence == *fullFrame, "progressive_sequence",
                                "PictureDescriptor.FrameLayout");
    if (rgb)
        expectConsistent(layer.rgb_components == *rgb, "rgb_components", "RGBAPictureDescriptor");
    if (subsampling)
        expectConsistent(chromaSubsampling(layer.chroma_format) == *subsampling, "chroma_format",
                                "PictureDescriptor.Subsampling");
    if (componentDepth)
        expectConsistent(layer.bit_depth == *componentDepth, "bits_per_pixel",
                                rgb.value_or(false) ? "RGBADescriptor.Components.Size"
                                                    : "CDCIDescriptor.ComponentDepth");
    if (displayWidth)
        expectConsistent(layer.video_object_layer_width == *displayWidth, "video_object_layer_width",
                                "PictureDescriptor.DisplayWidth");
    // Compares the height of one coded picture: an interlaced stream of 1080 lines matches a
    // DisplayHeight of 540.
    if (displayHeight)
        expectConsistent(layer.pictureHeight() == *displayHeight, "video_object_layer_height",
                                "PictureDescriptor.DisplayHeight");
    if (editRate)
        expectConsistent(layer.frameRate() == *editRate, "frame_rate_code", "TimelineTrack.EditRate");
    if (bitRate)
        expectConsistent(layer.bit_rate == *bitRate, "bit_rate", "MPEGDescriptor.BitRate");
}

// Without a bit rate or a known frame rate there is no expected size: the descriptor comparisons
// report such a frame.
void BlemBitstreamValidator::checkFrameSize(BlemVideoObjectLayer const& layer, unsigned long long length)
{
    MXFRational const rate = layer.frameRate();
    if (layer.bit_rate == 0 || rate.denominator == 0)
        return;
    // Rounds up to the nominal rate: 30000/1001 gives 31000 / 1001 = 30. The divisor cannot be 0,
    // since rates with a nonzero denominator come from FRAME_RATES.
    std::uint64_t const framesPerSecond =
        (std::uint64_t(rate.numerator) + std::uint64_t(rate.denominator) - 1) / std::uint64_t(rate.denominator);
    // Bytes per frame, rounded down: 50000000 bit/s at 30 frames gives 208333. The element must
    // have exactly this length.
    std::uint64_t const expected = layer.bit_rate / framesPerSecond / 8;
    if (expected == length)
        return;
    frameSizeMismatchReported = true;
    if (errorHandler != nullptr)
        errorHandler->warning(E_MXFVALIDATOR_BLEM_BITSTREAM_ERROR, "unexpected Blem frame size, expected " +
                                                                       std::to_string(expected) + ", actual " +
                                                                       std::to_string(length));
}

// reportedPairs is kept across frames, so a field that is wrong in all of them is reported once
// for each property.
void BlemBitstreamValidator::expectConsistent(bool pass, char const* field, char const* property)
{
    reportInconsistencyOnce(errorHandler, reportedPairs, E_MXFVALIDATOR_INCONSISTENT_BLEM_BITSTREAM_METADATA, pass,
                            field, property);
}

SimpleMetadataHandler::SimpleMetadataHandler() = default;

SimpleMetadataHandler::~SimpleMetadataHandler() = default;

void SimpleMetadataHandler::startMetadata() {}

void SimpleMetadataHandler::endMetadata() {}

void SimpleMetadataHandler::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    try {
        // Empty roots, or a first root that is not a Preface, pass a null preface to the
        // conversion.
        auto const preface = roots.empty() ? nullptr : std::dynamic_pointer_cast<Preface const>(roots.front());
        // Assigned only when the conversion succeeds; after an exception the earlier result stays
        // in place.
        masterMetadata = createNALOMasterMetadata(preface);
    } catch (std::exception const& failure) {
        if (errorHandler)
            errorHandler->error(util::uuid{}, std::string("metadata conversion failed - ") + failure.what());
    }
}

void SimpleMetadataHandler::xmlMetadata(unsigned char const*, unsigned long) {}

void SimpleMetadataHandler::setErrorHandler(std::shared_ptr<ErrorHandler> const& handler) { errorHandler = handler; }

// Null until model() has stored a result.
std::shared_ptr<NALOMasterMetadata> SimpleMetadataHandler::getMasterMetadata() const { return masterMetadata; }
