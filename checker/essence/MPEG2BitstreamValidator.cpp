// MPEG2BitstreamValidator: the header parser, the recording-format rules, the header-metadata
// comparisons and the GOP structure of an MPEG-2 elementary stream or of D-10.
#include "essence/MPEG2BitstreamValidator.h"

#include <algorithm>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/MetadataQueries.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>
#include <util/bit_stream.h>

#include "essence/ElementLocatorOverride.h"
#include "essence/EssenceContainerClassification.h"
#include "essence/StartCodeSearch.h"
#include "essence/UngatheredElement.h"

namespace {

using Stream = util::byte_bit_stream<>;

// These two values are compared with the result of classifyEssenceContainers in model(); for
// another format model() returns without reading any descriptor.
constexpr std::uint16_t D10_FORMAT = 0x0101;
constexpr std::uint16_t MPEG_ES_FORMAT = 0x0203;

// Start code values: the byte that follows the 00 00 01 prefix, which is where the search in
// parseMPEG2Headers leaves its pointer.
constexpr std::uint8_t SEQUENCE_HEADER = 0xB3;
constexpr std::uint8_t EXTENSION = 0xB5;
constexpr std::uint8_t SEQUENCE_END = 0xB7;
constexpr std::uint8_t GOP_HEADER = 0xB8;
constexpr std::uint8_t PICTURE_HEADER = 0x00;
// The two slice codes are the ends of a range, both included, that the search passes over, so
// picture data costs no turn of the parser's loop.
constexpr std::uint8_t MPEG2_FIRST_SLICE = 0x01;
constexpr std::uint8_t MPEG2_LAST_SLICE = 0xAF;

constexpr std::uint8_t I_PICTURE = 1;
constexpr std::uint8_t FRAME_PICTURE = 3;

// Stands for an unknown ratio or rate. Zero stays zero when the sequence extension multiplies both
// parts.
constexpr MXFRational NO_RATE{0, 0};
// Indexed by frame_rate_code - 1, so the order is fixed by MPEG-2: code 1 is the first entry and
// code 8 the last.
constexpr MXFRational FRAME_RATES[] = {EDIT_RATE_24000_1001, EDIT_RATE_24_1, EDIT_RATE_25_1, EDIT_RATE_30000_1001,
                                       EDIT_RATE_30_1,       EDIT_RATE_50_1, EDIT_RATE_60000_1001, EDIT_RATE_60_1};

// checkCodingLabel takes these labels in place of the plain ones when the descriptor's display
// height amounts to 540 lines.
constexpr KLVKey MPEG2_422P_HL_LONG_GOP_540{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x03,
                                            0x0e, 0x06, 0x41, 0x02, 0x01, 0x04, 0x03, 0x01};
constexpr KLVKey MPEG2_MP_HL_LONG_GOP_540{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x03,
                                          0x0e, 0x06, 0x41, 0x02, 0x01, 0x03, 0x03, 0x01};
constexpr KLVKey MPEG2_MP_H14_LONG_GOP_540{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x03,
                                           0x0e, 0x06, 0x41, 0x02, 0x01, 0x05, 0x03, 0x01};

// Ties a profile_and_level_indication from the bitstream to the picture coding labels that the
// descriptor may carry for it.
struct CodingRow {
    std::uint8_t profileAndLevel;
    KLVKey label;
    KLVKey label540; // all zero: no 540-line label
};

constexpr CodingRow CODINGS[] = {
    {0x44, MPEG2_MP_HL_LONG_GOP, MPEG2_MP_HL_LONG_GOP_540},
    {0x46, MPEG2_MP_H14_LONG_GOP, MPEG2_MP_H14_LONG_GOP_540},
    {0x48, MPEG2_MP_ML_LONG_GOP, KLVKey()},
    {0x82, MPEG2_422P_HL_LONG_GOP, MPEG2_422P_HL_LONG_GOP_540},
    {0x85, MPEG2_422P_ML_LONG_GOP, KLVKey()},
};

// Reads through a 32-bit value, so n is at most 32, and then narrows it. T must hold n bits, or
// the upper ones are lost without notice.
template <typename T>
T bits(Stream& stream, unsigned n)
{
    std::uint32_t value = 0;
    stream.read(value, n);
    return static_cast<T>(value);
}

bool bit(Stream& stream) { return bits<std::uint8_t>(stream, 1) != 0; }

// Passes over n bits: the rest of the current byte, whole bytes (which must lie inside the data), then
// the remaining bits.
void skipBits(Stream& stream, unsigned n)
{
    // Example: 63 bits into a sequence header one bit of the byte is left. Skipping 512 bits then
    // reads 1 bit, seeks over 63 bytes and reads 7 bits: 1 + 504 + 7 = 512.
    unsigned const inByte = std::min(n, stream.bits_left());
    bits<std::uint8_t>(stream, inByte);
    n -= inByte;
    if (n >= 8)
        stream.seek(stream.byte_position() + n / 8);
    bits<std::uint8_t>(stream, n % 8);
}

// Returns whether aspect_ratio_information is 1 (square samples).
bool parseSequenceHeader(Stream& stream, MPEG2SequenceInfo& sequence)
{
    // Fills only what the sequence header carries. Sizes, bit rate, VBV size and frame rate are
    // completed by parseSequenceExtension.
    sequence = MPEG2SequenceInfo();
    // These are the low 12 bits of each size; the extension puts two more bits above them.
    sequence.horizontal_size = bits<std::uint32_t>(stream, 12);
    sequence.vertical_size = bits<std::uint32_t>(stream, 12);
    auto const aspect = bits<std::uint8_t>(stream, 4);
    auto const frameRateCode = bits<std::uint8_t>(stream, 4);
    // Counted in units of 400 bit/s: a field of 125000 gives 50000000. The 64-bit type leaves room
    // for the upper part that the extension adds.
    sequence.bit_rate = std::uint64_t(bits<std::uint32_t>(stream, 18)) * 400;
    // A failed assertion_check ends the parse of the whole element; checkElement catches it and
    // reports the text given here.
    util::assertion_check(bit(stream), "valid marker_bit");
    sequence.vbv_buffer_size_value = bits<std::uint16_t>(stream, 10);
    util::assertion_check(!bit(stream), "valid constrained_parameters_flag");
    // Each flag announces an optional quantiser matrix of 64 bytes. The second flag comes after
    // the first matrix, so the matrix has to be passed before that flag can be read.
    if (bit(stream))
        skipBits(stream, 512);
    if (bit(stream))
        skipBits(stream, 512);

    util::assertion_check(aspect != 0, "valid aspect_ratio_information");
    // Codes 2 to 4 name a display ratio. Code 1 names the sample shape instead, so it falls to the
    // default here and parseMPEG2Headers works out the ratio once the full size is known.
    switch (aspect) {
    case 2:
        sequence.aspectRatio = {4, 3};
        break;
    case 3:
        sequence.aspectRatio = {16, 9};
        break;
    case 4:
        sequence.aspectRatio = {221, 100};
        break;
    default:
        sequence.aspectRatio = NO_RATE;
        break;
    }
    util::assertion_check(frameRateCode != 0, "valid frame_rate_code");
    // The code has 4 bits but the table 8 entries; the test keeps the reserved codes 9 to 15 from
    // reading past its end.
    sequence.frameRate = frameRateCode <= 8 ? FRAME_RATES[frameRateCode - 1] : NO_RATE;
    return aspect == 1;
}

// Builds on the values of the preceding sequence header by adding, or-ing and multiplying, so it
// must run after parseSequenceHeader and just once for each header.
void parseSequenceExtension(Stream& stream, MPEG2SequenceInfo& sequence)
{
    sequence.profile_and_level_indication = bits<std::uint8_t>(stream, 8);
    sequence.progressive_sequence = bit(stream);
    auto const chroma = bits<std::uint8_t>(stream, 2);
    util::assertion_check(chroma != 0, "valid chroma_format");
    // Subsampling is kept as horizontal and vertical factors: code 1 (4:2:0) gives 2 and 2, code 2
    // (4:2:2) gives 2 and 1, code 3 (4:4:4) gives 1 and 1.
    sequence.chromaHorizontal = chroma == 3 ? 1 : 2;
    sequence.chromaVertical = chroma == 1 ? 2 : 1;
    sequence.horizontal_size |= bits<std::uint32_t>(stream, 2) << 12;
    sequence.vertical_size |= bits<std::uint32_t>(stream, 2) << 12;
    // The 12 extension bits sit above the 18 bits of the header, so one step is 400 * 2^18 =
    // 104857600 bit/s. The product can exceed 32 bits, hence the widening before the
    // multiplication.
    sequence.bit_rate += std::uint64_t(bits<std::uint32_t>(stream, 12)) * 104857600;
    util::assertion_check(bit(stream), "valid marker_bit");
    sequence.vbv_buffer_size_extension = bits<std::uint8_t>(stream, 8);
    sequence.low_delay = bit(stream);
    auto const n = bits<std::int32_t>(stream, 2);
    auto const d = bits<std::int32_t>(stream, 5);
    // The true rate is the table rate times (n + 1) / (d + 1). The fraction is not reduced: 60/1
    // with n = 0 and d = 1 becomes 60/2.
    sequence.frameRate.numerator *= n + 1;
    sequence.frameRate.denominator *= d + 1;
}

// Fields are read strictly in bitstream order; the ones nobody uses are still read, because
// leaving one out would shift all that follow. Reading stops after progressive_frame, and the
// start code search passes the rest.
void parsePictureCodingExtension(Stream& stream, MPEG2PictureInfo& picture)
{
    bits<std::uint16_t>(stream, 16); // f_code[0][0] .. f_code[1][1]
    picture.intra_dc_precision = bits<std::uint8_t>(stream, 2);
    picture.picture_structure = bits<std::uint8_t>(stream, 2);
    picture.top_field_first = bit(stream);
    picture.frame_pred_frame_dct = bit(stream);
    bit(stream); // concealment_motion_vectors
    picture.q_scale_type = bit(stream);
    picture.intra_vlc_format = bit(stream);
    picture.alternate_scan = bit(stream);
    picture.repeat_first_field = bit(stream);
    bit(stream); // chroma_420_type
    picture.progressive_frame = bit(stream);
}

} // namespace

// Walks the start codes of one element and fills an optional for each kind of header it meets; a
// repeated header replaces the earlier one. The optionals are not cleared here, so the caller
// passes them empty. On a util::assertion_failure they may be partly filled and should be dropped.
void parseMPEG2Headers(std::uint8_t const* data, long long length, std::optional<MPEG2SequenceInfo>& sequence,
                       std::optional<MPEG2GOPInfo>& gop, std::optional<MPEG2PictureInfo>& picture,
                       bool& sequenceEnd)
{
    // Set before the early return, so the caller gets a defined value for an empty element too.
    sequenceEnd = false;
    if (length <= 0)
        return;
    std::uint8_t const* const end = data + length;
    bool squareSamples = false;
    // To the end of the element: a header or a sequence end code after the slices counts as one
    // before them. The search itself passes the slices' codes, which read nothing here.
    std::uint8_t const* from = data;
    // The search yields a pointer to the code byte after the prefix. The test against end covers a
    // prefix that closes the data with no code byte behind it.
    for (std::uint8_t const* code = findStartCodePrefixPassing(from, end, MPEG2_FIRST_SLICE, MPEG2_LAST_SLICE);
         code != nullptr && code < end;
         code = findStartCodePrefixPassing(from, end, MPEG2_FIRST_SLICE, MPEG2_LAST_SLICE)) {
        std::uint8_t const* const header = code + 1;
        Stream stream(header, end);
        switch (*code) {
        case SEQUENCE_HEADER:
            sequence.emplace();
            // The parser has to be the left operand: with squareSamples first, a repeated sequence
            // header would not be parsed once the flag was true.
            squareSamples = parseSequenceHeader(stream, *sequence) || squareSamples;
            break;
        case EXTENSION: {
            // Extensions share one start code and are told apart by their first 4 bits. Only the
            // sequence extension (1) and the picture coding extension (8) are used, and each needs
            // its header earlier in the same element.
            auto const identifier = bits<std::uint8_t>(stream, 4);
            if (identifier == 1) {
                util::assertion_check(sequence.has_value(), "has sequence header");
                parseSequenceExtension(stream, *sequence);
            } else if (identifier == 8) {
                util::assertion_check(picture.has_value(), "has picture header");
                parsePictureCodingExtension(stream, *picture);
            }
            break;
        }
        case GOP_HEADER:
            gop.emplace();
            // The 25-bit time code and the flags behind it take up 4 bytes. This check comes first
            // because skipBits seeks over whole bytes, which must lie inside the data.
            util::assertion_check(end - header >= 4, "valid seek");
            skipBits(stream, 25);
            gop->closed_gop = bit(stream);
            break;
        case PICTURE_HEADER:
            picture.emplace();
            picture->temporal_reference = bits<std::uint16_t>(stream, 10);
            picture->picture_coding_type = bits<std::uint8_t>(stream, 3);
            picture->vbv_delay = bits<std::uint16_t>(stream, 16);
            break;
        case SEQUENCE_END:
            sequenceEnd = true;
            break;
        default:
            // User data and the like: passed over, the search going on after the code byte.
            from = header;
            // Goes straight to the next search, past the line below the switch that moves on by
            // the bytes read.
            continue;
        }
        // The stream began at header, so its byte position is an offset from there. Resuming here
        // keeps header fields already read from being searched again.
        from = header + stream.byte_position();
    }
    // Must wait for the end of the loop, since the upper size bits come with the extension. With
    // square samples the picture size is the aspect ratio: 1920 by 1080 gives 1920/1080,
    // unreduced.
    if (squareSamples && sequence)
        sequence->aspectRatio = {std::int32_t(sequence->horizontal_size), std::int32_t(sequence->vertical_size)};
}

// The validator sits in four handler chains at once. Metadata calls set the expectations, essence
// calls check each picture element against them, structure calls count the edit units, and the end
// of the stream starts the GOP comparisons.
MPEG2BitstreamValidator::MPEG2BitstreamValidator(NALOMetadataHandler& next, MXFGCEssenceHandler& nextEssence,
                                                 MXFGCStructureHandler& nextGCStructure,
                                                 MXFStructureHandler& nextStructure)
    : ForwardingNALOMetadataHandler(next),
      ForwardingMXFGCEssenceHandler(nextEssence),
      ForwardingMXFGCStructureHandler(nextGCStructure),
      ForwardingMXFStructureHandler(nextStructure)
{
}

MPEG2BitstreamValidator::~MPEG2BitstreamValidator() = default;

// gopStatistics reports on its own and keeps its own pointer, so both must be set together. A null
// handler is allowed here: each report in this class tests for it.
void MPEG2BitstreamValidator::setErrorHandler(ErrorHandler* handler)
{
    errorHandler = handler;
    gopStatistics.errorHandler = handler;
}

void MPEG2BitstreamValidator::setLocator(std::shared_ptr<NALOOverridableLocator> const& runLocator)
{
    locator = runLocator;
}

// Until model() has classified the new metadata, no element is wanted. Only the two flags are
// cleared; values stored from earlier metadata stay, so merge() can compare the new ones with
// them.
void MPEG2BitstreamValidator::startMetadata()
{
    appliesToElementaryStream = false;
    appliesToD10 = false;
    ForwardingNALOMetadataHandler::startMetadata();
}

// Decides which kind of essence is checked and stores the descriptor values for later comparison.
// An item the descriptor lacks is not touched, and an optional still empty later means that its
// comparison is left out.
void MPEG2BitstreamValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);

    std::uint16_t const format = classifyEssenceContainers(roots);
    appliesToD10 = format == D10_FORMAT;
    if (appliesToD10)
        appliesToElementaryStream = false;
    if (format != D10_FORMAT && format != MPEG_ES_FORMAT)
        return;
    auto const preface = std::dynamic_pointer_cast<Preface>(roots.front());
    auto const storage = preface ? preface->getContentStorage() : nullptr;
    if (!storage)
        return;

    auto const source = firstPackage<SourcePackage>(*storage);
    if (auto const picture = source ? pictureDescriptorOf(*source) : nullptr) {
        // Read before the decision below, which depends on it: essence in the same container
        // format but with a Simple Studio Profile coding label is not checked as MPEG-2.
        if (picture->hasPictureEssenceCoding())
            pictureEssenceCoding = picture->getPictureEssenceCoding();
        appliesToElementaryStream =
            format == MPEG_ES_FORMAT && !(pictureEssenceCoding && isSimpleStudioProfileCoding(*pictureEssenceCoding));
        if (picture->hasAspectRatio())
            aspectRatio = picture->getAspectRatio();
        auto const mpeg = std::dynamic_pointer_cast<MPEGVideoDescriptor>(picture);
        // The MPEG items are taken for elementary streams only; from a D-10 descriptor just the
        // general picture items below are used.
        if (appliesToElementaryStream && mpeg) {
            // Profile and level, like low delay further down, goes through merge() because the
            // bitstream supplies the same value later: whichever comes first becomes the reference
            // for the other.
            if (mpeg->hasProfileAndLevel())
                merge(profileAndLevel, profileAndLevelReported, mpeg->getProfileAndLevel(),
                      "inconsistent MPEG2 profile and level");
            if (mpeg->hasBitRate())
                bitRate = mpeg->getBitRate();
            if (mpeg->hasConstantBFrames())
                constantBFrames = mpeg->getConstantBFrames();
            if (mpeg->hasLowDelay())
                merge(lowDelay, lowDelayReported, mpeg->getLowDelay(), "inconsistent low delay indicator");
            if (mpeg->hasClosedGOP())
                closedGOP = mpeg->getClosedGOP();
            if (mpeg->hasIdenticalGOP())
                identicalGOP = mpeg->getIdenticalGOP();
            if (mpeg->hasMaxGOP())
                maxGOP = mpeg->getMaxGOP();
            if (mpeg->hasBPictureCount())
                bPictureCount = mpeg->getBPictureCount();
        }
        // A missing vertical subsampling is stored as 0. The parser sets only 1 or 2, so the
        // comparison with the bitstream then reports a difference.
        if (auto const cdci = std::dynamic_pointer_cast<CDCIPictureDescriptor>(picture))
            subsampling = std::make_pair(cdci->getHorizontalSubsampling(),
                                         cdci->hasVerticalSubsampling() ? cdci->getVerticalSubsampling() : 0u);
        // Layout 0 is a full progressive frame. It must be set before the display height is read,
        // since the 540-line test dereferences it.
        fullFrame = picture->getFrameLayout() == 0;
        if (picture->hasDisplayWidth())
            displayWidth = picture->getDisplayWidth();
        if (picture->hasDisplayHeight()) {
            displayHeight = picture->getDisplayHeight();
            // For other layouts the height counts the lines of one field, so 270 there means the
            // same as 540 in a full frame.
            lines540 = *displayHeight == (*fullFrame ? 540u : 270u);
        }
        if (picture->hasStoredWidth())
            storedWidth = picture->getStoredWidth();
        if (picture->hasStoredHeight())
            storedHeight = picture->getStoredHeight();
    }

    if (auto const material = firstPackage<MaterialPackage>(*storage)) {
        // Each timeline track overwrites the rate of the one before, so the last one's edit rate
        // is kept; tracks of other types fail the cast and are passed over.
        for (std::size_t i = 0; i < material->getTrackCount(); ++i)
            if (auto const track = std::dynamic_pointer_cast<TimelineTrack>(material->getTrackAt(i)))
                editRate = track->getEditRate();
    }
}

bool MPEG2BitstreamValidator::wanted(KLVKey const& key) const
{
    return (appliesToElementaryStream && key == MPEG_FRAME_WRAP_ELEMENT) || (appliesToD10 && key == D10_PICTURE_ELEMENT);
}

// The next handler is asked first and in every case, as it may set the buffer. Its answer is then
// widened by the elements this class needs itself.
bool MPEG2BitstreamValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    bool const next = ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);
    return next || wanted(key);
}

void MPEG2BitstreamValidator::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::pictureElement(key, data, length);
    // An element the reader could not gather has no headers to read; the reader reports it.
    if (wanted(key) && !isUngatheredElement(data, length))
        checkElement(data, length);
}

// frameIndex counts edit units and serves to name the frame when an element cannot be parsed.
void MPEG2BitstreamValidator::startEditUnit()
{
    ForwardingMXFGCStructureHandler::startEditUnit();
    ++frameIndex;
}

// Parses one element and runs the checks for its format. It is reached only through wanted(), so
// when appliesToElementaryStream is false the element is D-10.
void MPEG2BitstreamValidator::checkElement(unsigned char const* data, unsigned long long length)
{
    // Lives to the end of the method, so every report below, the parse error included, is made
    // while it is in place.
    ElementLocatorOverride const override(locator.get(), length);

    std::optional<MPEG2SequenceInfo> sequence;
    std::optional<MPEG2GOPInfo> gop;
    std::optional<MPEG2PictureInfo> picture;
    bool sequenceEnd = false;
    try {
        // An element is never near 2^63 bytes; the cap keeps the length signed.
        parseMPEG2Headers(data, static_cast<long long>(std::min<unsigned long long>(length, 1ULL << 62)), sequence,
                          gop, picture, sequenceEnd);
    } catch (util::assertion_failure const& failure) {
        if (errorHandler != nullptr)
            errorHandler->error(E_MXFVALIDATOR_MPEG2_BITSTREAM_ERROR, "error parsing MPEG2 bitstream for frame " +
                                                                          std::to_string(frameIndex) + ": " +
                                                                          failure.what());
        // Headers may be half filled after a failure, so nothing is compared and the picture does
        // not enter the GOP statistics.
        return;
    }

    if (sequence) {
        // Runs ahead of checkVBVAndChroma, which picks its rules by the merged value and not by
        // the one in this sequence header.
        merge(profileAndLevel, profileAndLevelReported, sequence->profile_and_level_indication,
              "inconsistent MPEG2 profile and level");
        if (appliesToElementaryStream && pictureEssenceCoding && !codingLabelReported)
            checkCodingLabel(sequence->profile_and_level_indication);
        if (appliesToElementaryStream) {
            checkVBVAndChroma(*sequence);
            if (picture)
                checkFrameRateRules(*sequence, *picture);
        } else {
            checkD10Sequence(*sequence, picture, length);
        }
        compareWithDescriptor(*sequence);
    }
    if (picture) {
        if (!appliesToElementaryStream)
            checkD10Picture(*picture);
        // An element adds one picture, even with two picture headers, as the later header replaced
        // the earlier. Without a GOP header the closed flag is passed as false.
        gopStatistics.addPicture(picture->picture_coding_type, gop.has_value(), gop && gop->closed_gop);
    }
    if (sequenceEnd && errorHandler != nullptr)
        errorHandler->error(E_MXFVALIDATOR_MPEG2_BITSTREAM_SEQUENCE_END_CODE,
                            "bitstream should not contain sequence end code");
}

// The first value becomes the reference and the first difference is warned about once; after that
// the stored value follows the latest. Example: with 0x82 stored, 0x44 warns and leaves 0x82 in
// place; the next 0x44 is stored silently.
template <typename T>
void MPEG2BitstreamValidator::merge(std::optional<T>& stored, bool& reported, T value, char const* text)
{
    if (!stored || reported) {
        stored = value;
        return;
    }
    if (*stored == value)
        return;
    reported = true;
    if (errorHandler != nullptr)
        errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_MPEG2_BITSTREAM_METADATA, text);
}

// Needs pictureEssenceCoding to be set, which the caller tests. After a mismatch
// codingLabelReported stops further calls, so the warning appears once.
void MPEG2BitstreamValidator::checkCodingLabel(std::uint8_t indication)
{
    auto const row = std::find_if(std::begin(CODINGS), std::end(CODINGS),
                                  [indication](CodingRow const& r) { return r.profileAndLevel == indication; });
    // A profile and level without a label of its own (Simple profile, Main profile at Low level, ...)
    // cannot match any stored label.
    bool const known = row != std::end(CODINGS) && (!lines540 || row->label540 != KLVKey());
    // KLVKey equality leaves out octet 7, the registry version.
    if (known && *pictureEssenceCoding == (lines540 ? row->label540 : row->label))
        return;
    codingLabelReported = true;
    if (errorHandler != nullptr)
        errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_MPEG2_BITSTREAM_METADATA,
                              "inconsistent pictureEssenceCoding and MPEG2 profile and level");
}

// The expected buffer size depends on the bit rate and edit rate from the header metadata, not on
// those in the bitstream. Where a combination has no rule, the optional stays empty and nothing is
// checked.
void MPEG2BitstreamValidator::checkVBVAndChroma(MPEG2SequenceInfo const& sequence)
{
    if (!profileAndLevel)
        return;
    std::uint32_t const rate = bitRate.value_or(0);
    MXFRational const edit = editRate.value_or(NO_RATE);
    std::optional<std::uint32_t> vbv;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> chroma;
    switch (*profileAndLevel) {
    case 0x82:
        vbv = 1088;
        chroma = std::make_pair(2u, 1u);
        break;
    case 0x46:
        chroma = std::make_pair(2u, 2u);
        if (rate == 18300000 && (edit == EDIT_RATE_25_1))
            vbv = 361;
        else if (rate == 18300000 && ((edit == EDIT_RATE_24000_1001) || (edit == EDIT_RATE_30000_1001)))
            vbv = 301;
        else if (rate == 25000000)
            vbv = 448;
        break;
    case 0x44:
        chroma = std::make_pair(2u, 2u);
        if (rate == 18300000 && (edit == EDIT_RATE_50_1))
            vbv = 361;
        else if (rate == 18300000 && (edit == EDIT_RATE_60000_1001))
            vbv = 301;
        else if (rate == 35000000)
            vbv = 597;
        break;
    default:
        return;
    }
    // The size is split into 10 low bits and an 8-bit extension above them: 1088 is stored as
    // value 64 and extension 1, since 64 + 1 * 1024 = 1088.
    if (vbv)
        expect(sequence.vbv_buffer_size_value + std::uint32_t(sequence.vbv_buffer_size_extension) * 1024 == *vbv,
               "vbv_buffer_size");
    if (chroma)
        expect(std::make_pair(sequence.chromaHorizontal, sequence.chromaVertical) == *chroma, "chroma_format");
}

// Rates of 25 and 30000/1001 may be interlaced or progressive; 24000/1001, 50 and 60000/1001 must
// be progressive. For another rate only the rate itself is reported, because the remaining rules
// depend on it.
void MPEG2BitstreamValidator::checkFrameRateRules(MPEG2SequenceInfo const& sequence, MPEG2PictureInfo const& picture)
{
    MXFRational const& rate = sequence.frameRate;
    bool const interlacedAllowed = (rate == EDIT_RATE_25_1) || (rate == EDIT_RATE_30000_1001);
    bool const progressiveOnly = (rate == EDIT_RATE_24000_1001) || (rate == EDIT_RATE_50_1) ||
                                 (rate == EDIT_RATE_60000_1001);
    if (!expect(interlacedAllowed || progressiveOnly, "frame_rate_code"))
        return;
    // Only interlaced pictures are expected to start with the top field: 25 interlaced expects
    // true, while 25 progressive and 50 expect false.
    bool const topFieldFirst = interlacedAllowed && !sequence.progressive_sequence;
    expect(picture.picture_structure == FRAME_PICTURE, "picture_structure");
    expect(picture.top_field_first == topFieldFirst, "topfield_first");
    expect(!picture.repeat_first_field, "repeat_first_field");
    expect(interlacedAllowed || sequence.progressive_sequence, "progressive_sequence");
}

void MPEG2BitstreamValidator::checkD10Sequence(MPEG2SequenceInfo const& sequence,
                                               std::optional<MPEG2PictureInfo> const& picture,
                                               unsigned long long length)
{
    expect(sequence.profile_and_level_indication == 0x85, "profile_and_level_indication");
    expect(sequence.chromaHorizontal == 2 && sequence.chromaVertical == 1, "chroma_format");
    expect(!sequence.progressive_sequence, "progressive_sequence");
    unsigned long long maxSize = 0;
    std::uint16_t vbvDelay = 0;
    // vbv_delay counts ticks of a 90 kHz clock, and the expected value is one frame: 90000 / 25 =
    // 3600, and 90000 * 1001 / 30000 = 3003. The size limits are bytes per frame: 250000 * 8 * 25
    // is 50 Mbit/s.
    if ((sequence.frameRate == EDIT_RATE_30000_1001)) {
        maxSize = 208541;
        vbvDelay = 3003;
    } else if ((sequence.frameRate == EDIT_RATE_25_1)) {
        maxSize = 250000;
        vbvDelay = 3600;
    } else {
        // Passing false just files the report. Neither a size limit nor a delay is known for such
        // a rate, so the method ends here.
        expect(false, "frame_rate_code");
        return;
    }
    expect(length <= maxSize, "coded frame size");
    if (picture)
        expect(picture->vbv_delay == vbvDelay, "vbv_delay");
}

void MPEG2BitstreamValidator::checkD10Picture(MPEG2PictureInfo const& picture)
{
    expect(picture.temporal_reference == 0, "temporal_reference");
    expect(picture.picture_coding_type == I_PICTURE, "picture_coding_type");
    expect(picture.picture_structure == FRAME_PICTURE, "picture_structure");
    expect(picture.intra_dc_precision == 2, "intra_dc_precision");
    expect(!picture.frame_pred_frame_dct, "frame_pred_frame_dct");
    expect(picture.q_scale_type, "q_scale_type");
    expect(picture.intra_vlc_format, "intra_vlc_format");
    expect(!picture.alternate_scan, "alternate_scan");
    expect(picture.top_field_first, "top_field_first");
    expect(!picture.repeat_first_field, "repeat_first_field");
    expect(!picture.progressive_frame, "progressive_frame");
}

void MPEG2BitstreamValidator::compareWithDescriptor(MPEG2SequenceInfo const& sequence)
{
    if (fullFrame)
        expectConsistent(sequence.progressive_sequence == *fullFrame, "progressive_sequence",
                         "PictureDescriptor.FrameLayout");
    if (subsampling)
        expectConsistent(std::make_pair(sequence.chromaHorizontal, sequence.chromaVertical) == *subsampling,
                         "chroma_format", "PictureDescriptor.Subsampling");
    // An elementary stream is measured against the displayed size, D-10 against the stored size;
    // the height below follows the same choice.
    std::optional<std::uint32_t> const& width = appliesToElementaryStream ? displayWidth : storedWidth;
    if (width)
        expectConsistent(sequence.horizontal_size == *width, "video_object_layer_width",
                         appliesToElementaryStream ? "PictureDescriptor.DisplayWidth" : "PictureDescriptor.StoredWidth");
    std::optional<std::uint32_t> const& height = appliesToElementaryStream ? displayHeight : storedHeight;
    if (height) {
        // For interlaced video the descriptor gives the height of one field, so 1080 coded lines
        // are compared as 540.
        std::uint32_t const lines = sequence.progressive_sequence ? sequence.vertical_size : sequence.vertical_size / 2;
        expectConsistent(lines == *height, "video_object_layer_height",
                         appliesToElementaryStream ? "PictureDescriptor.DisplayHeight"
                                                   : "PictureDescriptor.StoredHeight");
    }
    if (editRate)
        expectConsistent((sequence.frameRate == *editRate), "frame_rate_code", "TimelineTrack.EditRate");
    if (bitRate)
        expectConsistent(sequence.bit_rate == *bitRate, "bit_rate", "MPEGDescriptor.BitRate");
    merge(lowDelay, lowDelayReported, sequence.low_delay, "inconsistent low delay indicator");
    if (aspectRatio)
        expectConsistent((sequence.aspectRatio == *aspectRatio), "aspect_ratio_information",
                         "PictureDescriptor.AspectRatio");
}

// Reports each name once in the life of the validator but returns the result every time, so
// callers can branch on it. The handler is tested before the insert; without one, no name is
// marked as reported.
bool MPEG2BitstreamValidator::expect(bool pass, std::string const& name)
{
    if (!pass && errorHandler != nullptr && reportedNames.insert(name).second)
        errorHandler->error(E_MXFVALIDATOR_UNEXPECTED_MPEG2_BITSTREAM_PARAMETERS, "unexpected " + name + " value");
    return pass;
}

// The key joins both names, so a bitstream field already reported by expect(), such as
// progressive_sequence, can still be reported here against the descriptor.
void MPEG2BitstreamValidator::expectConsistent(bool pass, std::string const& bitstreamName,
                                               std::string const& descriptorName)
{
    if (!pass && errorHandler != nullptr && reportedNames.insert(bitstreamName + "&&" + descriptorName).second)
        errorHandler->warning(E_MXFVALIDATOR_INCONSISTENT_MPEG2_BITSTREAM_METADATA,
                              bitstreamName + " inconsistent with header metadata " + descriptorName);
}

// GOP properties such as the longest GOP are known only after the last picture. A stopped stream
// would give figures for a part of the file, so it is not judged.
void MPEG2BitstreamValidator::endStream(bool stopped)
{
    ForwardingMXFStructureHandler::endStream(stopped);
    if (stopped || (!appliesToElementaryStream && !appliesToD10))
        return;
    gopStatistics.interlaced = false;
    gopStatistics.finish();

    util::uuid const& code = E_MXFVALIDATOR_INCONSISTENT_MPEG2_BITSTREAM_METADATA;
    // Each comparison runs only if the descriptor stated the property; an absent item is no claim
    // that the stream could contradict.
    if (constantBFrames)
        gopStatistics.checkConstantBFrames(*constantBFrames, code, "MPEGDescriptor.ConstantBFrames");
    if (closedGOP)
        gopStatistics.checkClosedGOP(*closedGOP, code, "MPEGDescriptor.ClosedGOP");
    if (identicalGOP)
        gopStatistics.checkIdenticalGOP(*identicalGOP, code, "MPEGDescriptor.IdenticalGOP");
    if (maxGOP)
        gopStatistics.checkMaxGOP(*maxGOP, code, "MPEGDescriptor.MaxGOP");
    if (bPictureCount)
        gopStatistics.checkMaxBPictures(*bPictureCount, code, "MPEGDescriptor.BPictureCount");
}
