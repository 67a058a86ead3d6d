// ProResBitstreamValidator: the frame, picture and slice header walk and the comparisons with the
// header metadata (MXF mode) or with the movie's sample description (movie mode).
#include "essence/ProResBitstreamValidator.h"

#include <algorithm>

#include <klvmxf/CodingEquationsKeys.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/TransferCharacteristicsKeys.h>
#include <klvmxf/labels/ColourPrimariesKeys.h>
#include <klvmxf/labels/MXFProResKeys.h>
#include <mxf/constants/FourCC.h>
#include <mxf/constants/ProResOperatingPoints.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALOEssenceFormat.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "essence/UngatheredElement.h"

namespace {

// The FourCCs by MXF profile code 1 to 6.
constexpr FourCC FOURCC_BY_PROFILE[] = {FOURCC_APCO, FOURCC_APCS, FOURCC_APCN, FOURCC_APCH, FOURCC_AP4H, FOURCC_AP4X};

// These are the values of the two-bit chroma_format field in the frame header, so they can be
// compared directly with the parsed header.
constexpr std::uint8_t CHROMA_422 = 2;
constexpr std::uint8_t CHROMA_444 = 3;

// 0 for a FourCC that is not ProRes.
std::uint8_t chromaFormatOf(FourCC fourCC)
{
    // Gives the chroma format that the metadata side expects. pictureElement also uses the 0
    // result as its switch: with such a FourCC no frame is checked at all.
    if (fourCC == FOURCC_AP4H || fourCC == FOURCC_AP4X)
        return CHROMA_444;
    if (fourCC == FOURCC_APCH || fourCC == FOURCC_APCN || fourCC == FOURCC_APCS || fourCC == FOURCC_APCO)
        return CHROMA_422;
    return 0;
}

// Pairs a metadata label with the number that the frame header uses for the same colour property,
// so that the two sides become comparable.
struct ColourCode {
    KLVKey label;
    std::uint16_t code;
};

// Labels compare without their version byte; any other label gives 0 (not compared).
constexpr ColourCode PRIMARIES_CODES[] = {{BT709_COLOUR_PRIMARIES, 1},
                                          {BT470_COLOUR_PRIMARIES, 5},
                                          {SMPTE170M_COLOUR_PRIMARIES, 6},
                                          {BT2020_COLOUR_PRIMARIES, 9},
                                          {P3D65_COLOUR_PRIMARIES, 12}};
// Three different labels share the code 1, so a header value of 1 agrees with any of them and the
// check can't tell them apart.
constexpr ColourCode TRANSFER_CODES[] = {{BT470_TRANSFER_CHARACTERISTICS, 1},
                                         {BT709_TRANSFER_CHARACTERISTICS, 1},
                                         {BT2020_TRANSFER_CHARACTERISTICS, 1}};
constexpr ColourCode MATRIX_CODES[] = {{BT709_CODING_EQUATIONS, 1},
                                       {BT601_CODING_EQUATIONS, 6},
                                       {SMPTE240M_CODING_EQUATIONS, 7},
                                       {BT2020_CODING_EQUATIONS, 9}};

// A linear search where the first matching row wins. The 0 for an unlisted label travels through
// the expected values into checkFrame, where it turns that one comparison off.
template <std::size_t N>
std::uint16_t colourCode(ColourCode const (&table)[N], KLVKey const& label)
{
    for (ColourCode const& row : table)
        if (row.label == label)
            return row.code;
    return 0;
}

// Big-endian reads over one element; every read past its end fails "successful get()".
class FrameReader {
public:
    // The reader borrows the bytes and frees nothing, so the element must stay in place while the
    // reader is used.
    FrameReader(unsigned char const* data, unsigned long long length) : data_(data), length_(length) {}

    std::uint32_t get(unsigned bytes)
    {
        // The position is tested first because seek may have put it past the end. With length 10
        // and position 12 the unsigned subtraction alone would wrap to a huge number and let the
        // read through.
        util::assertion_check(position_ <= length_ && length_ - position_ >= bytes, "successful get()");
        std::uint32_t value = 0;
        // Each step moves the earlier bytes up by eight bits: 0x01 then 0x02 gives 0x0102. Four
        // bytes are the most that fit the result.
        for (unsigned i = 0; i < bytes; ++i)
            value = value << 8 | data_[position_ + i];
        position_ += bytes;
        return value;
    }
    std::uint8_t get8() { return static_cast<std::uint8_t>(get(1)); }
    std::uint16_t get16() { return static_cast<std::uint16_t>(get(2)); }

    // Moves without reading; a position past the end fails at the next read.
    void seek(unsigned long long position) { position_ = position; }
    unsigned long long position() const { return position_; }

private:
    unsigned char const* data_;
    unsigned long long length_;
    unsigned long long position_ = 0;
};

// The frame size and the identifier take 4 bytes each. frame_header_size counts from here, so the
// first picture starts at 8 plus that size.
constexpr unsigned long long FRAME_HEADER_START = 8;
// The sum of the fixed fields from frame_header_size up to and including the matrix flags: 2 + 1 +
// 1 + 4 + 2 + 2 and eight single bytes.
constexpr unsigned MINIMUM_FRAME_HEADER_SIZE = 20;
constexpr unsigned QUANTIZATION_MATRIX_SIZE = 64;

} // namespace

// Reads the fields strictly in stream order and calls atField after each one of interest. At that
// moment only the fields read so far are filled in, so a callback must not look at later ones. A
// broken rule or a read past the end leaves by an assertion failure, as does one raised inside the
// callback.
ProResFrameHeader parseProResFrameHeader(
    unsigned char const* data, unsigned long long length, bool movieMode,
    std::function<void(ProResFrameHeader const&, ProResHeaderField)> const& atField)
{
    // The callback may be empty; then the header is parsed without any comparison.
    auto const read = [&](ProResFrameHeader const& header, ProResHeaderField field) {
        if (atField)
            atField(header, field);
    };
    FrameReader reader(data, length);
    ProResFrameHeader header;
    header.frame_size = reader.get(4);
    // Only a frame larger than its element fails. A smaller frame_size is accepted, so bytes may
    // follow the frame.
    util::assertion_check(header.frame_size <= length, movieMode
                                                           ? "ProRes frame_size is less than or equal to movie sample size"
                                                           : "ProRes frame_size is less than or equal to MXF element size");
    util::assertion_check(reader.get(4) == toFourCC("icpf"), "valid ProRes frame_identifier");
    header.frame_header_size = reader.get16();
    util::assertion_check(header.frame_header_size >= MINIMUM_FRAME_HEADER_SIZE, "valid frame_header_size");
    reader.get8(); // reserved
    reader.get8(); // bitstream version
    reader.get(4); // encoder identifier
    header.horizontal_size = reader.get16();
    header.vertical_size = reader.get16();
    read(header, ProResHeaderField::pictureSize);
    std::uint8_t const format = reader.get8();
    // The top two bits are the chroma format and bits 3 and 2 the interlace mode. For example 0x84
    // gives chroma format 2 and interlace mode 1.
    header.chroma_format = format >> 6;
    header.interlace_mode = (format >> 2) & 3;
    read(header, ProResHeaderField::format);
    reader.get8(); // aspect ratio, frame rate code
    header.color_primaries = reader.get8();
    read(header, ProResHeaderField::colourPrimaries);
    header.transfer_characteristic = reader.get8();
    read(header, ProResHeaderField::transferCharacteristic);
    header.matrix_coefficients = reader.get8();
    read(header, ProResHeaderField::matrixCoefficients);
    reader.get8(); // alpha channel type
    reader.get8(); // reserved
    std::uint8_t const matrices = reader.get8();
    // Bits 1 and 0 each announce a 64-byte matrix, so flags of 3 need 20 + 64 + 64 = 148 bytes. A
    // longer header passes. The matrices are not read, since the picture walk starts from
    // frame_header_size.
    unsigned const needed = MINIMUM_FRAME_HEADER_SIZE + ((matrices & 2) ? QUANTIZATION_MATRIX_SIZE : 0) +
                            ((matrices & 1) ? QUANTIZATION_MATRIX_SIZE : 0);
    util::assertion_check(needed <= header.frame_header_size, "valid frame header size");
    return header;
}

// Follows the size fields from picture to picture and slice to slice without decoding any
// coefficients. There is no result: a wrong size shows up as an assertion failure, either in one
// of the checks or in a read that lands past the end of the element.
void walkProResPictures(unsigned char const* data, unsigned long long length, ProResFrameHeader const& header,
                        unsigned pictures)
{
    FrameReader reader(data, length);
    unsigned long long picture = FRAME_HEADER_START + header.frame_header_size;
    for (unsigned p = 0; p < pictures; ++p) {
        reader.seek(picture);
        std::uint8_t const sizeByte = reader.get8();
        // The size sits in the upper five bits. 64 >> 3 is 8, exactly the 1 + 4 + 2 + 1 bytes read
        // here, so a smaller value could not hold these fields.
        util::assertion_check(sizeByte > 63, "valid picture_header_size");
        unsigned const pictureHeaderSize = sizeByte >> 3;
        // Read only to step over it. The next picture is located by adding up the slice sizes
        // instead.
        reader.get(4); // picture size
        std::uint16_t const slices = reader.get16();
        reader.get8(); // log2 of the desired slice size
        // The header may be longer than the 8 bytes read, so the table is found from the coded
        // size and not from the current position.
        reader.seek(picture + pictureHeaderSize);
        // The table of coded slice sizes, then the slices one after the other.
        unsigned long long const table = reader.position();
        // Each table entry takes 2 bytes. With the picture at 28, an 8-byte header and 10 slices,
        // the table starts at 36 and the first slice at 56.
        unsigned long long slice = table + 2ULL * slices;
        for (unsigned s = 0; s < slices; ++s) {
            // The loop jumps between table and slice, so both positions are set anew in each
            // round.
            reader.seek(table + 2ULL * s);
            std::uint16_t const codedSize = reader.get16();
            reader.seek(slice);
            std::uint8_t const sliceByte = reader.get8();
            // Same layout as the picture header byte: 48 >> 3 is 6, the 1 + 1 + 2 + 2 bytes of
            // slice header read here.
            util::assertion_check(sliceByte > 47, "valid slice_header_size");
            reader.get8(); // quantization index
            unsigned const ySize = reader.get16();
            unsigned const cbSize = reader.get16();
            // The comparison is strict, so at least one byte must remain after the header, Y and
            // Cb. With 6 + 100 + 40 the coded size must be 147 or more.
            util::assertion_check((sliceByte >> 3) + ySize + cbSize < codedSize, "valid coded_size_of_slice");
            slice += codedSize;
        }
        // The end of the last slice is where the second picture of an interlaced frame begins.
        picture = slice;
    }
}

ProResBitstreamValidator::ProResBitstreamValidator(MXFGCEssenceHandler& nextEssence,
                                                   MXFGCStructureHandler& nextStructure,
                                                   NALOMetadataHandler& nextMetadata)
    : ForwardingMXFGCEssenceHandler(nextEssence),
      ForwardingMXFGCStructureHandler(nextStructure),
      ForwardingNALOMetadataHandler(nextMetadata)
{
}

ProResBitstreamValidator::~ProResBitstreamValidator() = default;

// With a null handler the checks still run but nothing is reported.
void ProResBitstreamValidator::setErrorHandler(ErrorHandler* handler) { errorHandler = handler; }

void ProResBitstreamValidator::setFourCC(std::uint32_t fourCC) { expectedFourCC = fourCC; }

// Any value is taken here. An unsupported one only shows when a frame is checked, through
// expectedInterlaceMode.
void ProResBitstreamValidator::setFieldOrdering(std::int32_t ordering) { fieldOrdering = ordering; }

void ProResBitstreamValidator::setPictureSize(std::uint16_t width, std::uint16_t height)
{
    expectedWidth = width;
    expectedHeight = height;
}

// A parameter of 0 means that the matching header field is not compared.
void ProResBitstreamValidator::setColourParameters(std::uint16_t primaries, std::uint16_t transfer,
                                                   std::uint16_t matrix)
{
    expectedColourPrimaries = primaries;
    expectedTransferCharacteristic = transfer;
    expectedMatrixCoefficients = matrix;
}

// Replaces the expectations with those of an MXF header. The roots go to the next handler first,
// whatever this class can make of them.
void ProResBitstreamValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);
    if (roots.empty())
        return;
    auto const preface = std::dynamic_pointer_cast<Preface>(roots.front());
    if (!preface)
        return;
    // What is learnt before a failure stays.
    try {
        auto const master = createNALOMasterMetadata(preface);
        // The low byte selects the picture kind. For any other kind the mode and the expected
        // values stay as they were.
        if ((master->getEssenceFormat() & 0xFF) != NALOEssenceFormat::PICTURE_PRORES)
            return;
        // Set before the properties are read, so MXF mode holds even when one of the getters below
        // throws.
        fromMXF = true;
        std::uint16_t const profile = master->getProfileAndLevel();
        // Profile 1 is the first table entry, hence the minus one. A profile outside 1 to 6 keeps
        // the earlier FourCC.
        if (profile >= 1 && profile <= 6)
            expectedFourCC = FOURCC_BY_PROFILE[profile - 1];
        bool const progressive = master->isProgressive();
        fieldOrdering = progressive ? 0 : 1;
        // A progressive height is used as it is, while an interlaced 540 becomes 1080. The
        // doubling is done in 64 bits and capped at 0xFFFF, so it can't wrap when narrowed to 16
        // bits.
        PictureSize const size = master->getDisplaySize();
        expectedWidth = static_cast<std::uint16_t>(size.width);
        // An interlaced picture's metadata height is one field's; the frame header codes the frame.
        expectedHeight = static_cast<std::uint16_t>(
            progressive ? size.height : std::min<std::uint64_t>(2ULL * size.height, 0xFFFF));
        expectedColourPrimaries = colourCode(PRIMARIES_CODES, master->getColourPrimaries());
        expectedTransferCharacteristic = colourCode(TRANSFER_CODES, master->getTransferCharacteristic());
        expectedMatrixCoefficients = colourCode(MATRIX_CODES, master->getCodingEquations());
    } catch (...) {
    }
}

bool ProResBitstreamValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    // The next handler is asked in every case, since it may want the element or set the buffer.
    // This class only adds its own wish for ProRes frames.
    bool const next = ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);
    return next || key == PRORES_FRAME_WRAP_ELEMENT;
}

void ProResBitstreamValidator::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    // The check comes before the forwarding. checkFrame keeps assertion failures to itself, so a
    // malformed frame still reaches the next handler.
    if (key == PRORES_FRAME_WRAP_ELEMENT && chromaFormatOf(expectedFourCC) != 0 && !isUngatheredElement(data, length))
        checkFrame(data, length);
    ForwardingMXFGCEssenceHandler::pictureElement(key, data, length);
}

void ProResBitstreamValidator::reportOnce(bool error, std::string const& key, std::string const& text,
                                          bool inconsistency)
{
    // The null test must come first: a finding made without a handler does not use up its key and
    // can still be reported later.
    if (errorHandler == nullptr || !reported.insert(key).second)
        return;
    util::uuid const& code =
        inconsistency ? E_MOVVALIDATOR_INCONSISTENT_PRORES_BITSTREAM_METADATA : E_MOVVALIDATOR_PRORES_BITSTREAM_ERROR;
    if (error)
        errorHandler->error(code, text);
    else
        errorHandler->warning(code, text);
}

// The key is made of field and property, not of the values, so a field that differs in every frame
// gives one warning.
void ProResBitstreamValidator::compare(bool consistent, char const* field, char const* mxfProperty,
                                       char const* movieProperty)
{
    if (consistent)
        return;
    std::string const property = fromMXF ? mxfProperty : movieProperty;
    reportOnce(false, std::string(field) + "&&" + property, std::string(field) + " inconsistent with movie metadata " + property,
               true);
}

// Looks up the exact combination of FourCC, width and height; there is no nearest match. The limit
// applies to the length of the whole element, and a length equal to it passes.
void ProResBitstreamValidator::checkOperatingPoint(unsigned long long length)
{
    auto const found = PRORES_MAXIMUM_PICTURE_SIZES.find(ProResOperatingPoint{expectedFourCC, expectedWidth, expectedHeight});
    if (found == PRORES_MAXIMUM_PICTURE_SIZES.end())
        reportOnce(true, "supportedOperatingPoint", "Unsupported operating point", false);
    else if (length > found->second)
        reportOnce(true, "maximumPictureSize",
                   "picture is larger than the maximum allowed size (" + std::to_string(found->second) + " bytes)",
                   false);
}

// The interlace mode that the field ordering asks for; an ordering without one is a parse error.
std::uint8_t ProResBitstreamValidator::expectedInterlaceMode() const
{
    // Several orderings share a mode: 1 and 9 give mode 1, 6 and 14 give mode 2. MXF metadata only
    // ever sets 0 or 1.
    switch (fieldOrdering) {
    case 0:
        return 0;
    case 1:
    case 9:
        return 1;
    case 6:
    case 14:
        return 2;
    default:
        // The failure passes out through the parser to the catch in checkFrame, so the colour
        // comparisons and the picture walk are skipped for that frame.
        util::assertion_check(false, "supported movie field ordering");
        return 0;
    }
}

void ProResBitstreamValidator::checkFrame(unsigned char const* data, unsigned long long length)
{
    try {
        // The operating point table is consulted for movies only, and before parsing, so its
        // result does not depend on a readable header.
        if (!fromMXF)
            checkOperatingPoint(length);
        // Each field is held against the metadata as soon as it is read; the parse goes on after a
        // mismatch, and a later parse error leaves the comparisons already made.
        auto const compareField = [&](ProResFrameHeader const& header, ProResHeaderField field) {
            switch (field) {
            case ProResHeaderField::pictureSize:
                compare(header.horizontal_size == expectedWidth, "horizontal_size", "PictureDescriptor.DisplayWidth",
                        "width");
                compare(header.vertical_size == expectedHeight, "vertical_size", "PictureDescriptor.DisplayHeight",
                        "height");
                break;
            case ProResHeaderField::format:
                // An undefined chroma format is a parse error and ends the frame, whereas a
                // defined but unexpected one is only a mismatch.
                util::assertion_check(header.chroma_format == CHROMA_422 || header.chroma_format == CHROMA_444,
                                      "valid chroma_format");
                compare(header.chroma_format == chromaFormatOf(expectedFourCC), "chroma_format",
                        "PictureDescriptor.PictureEssenceCoding", "fourCC");
                compare(header.interlace_mode == expectedInterlaceMode(), "interlace_mode",
                        "PictureDescriptor.FrameLayout", "field ordering");
                break;
            case ProResHeaderField::colourPrimaries:
                compare(expectedColourPrimaries == 0 || header.color_primaries == expectedColourPrimaries,
                        "color_primaries", "PictureDescriptor.ColourPrimaries", "ColorParameterAtom.PrimariesIndex");
                break;
            case ProResHeaderField::transferCharacteristic:
                compare(expectedTransferCharacteristic == 0 ||
                            header.transfer_characteristic == expectedTransferCharacteristic,
                        "transfer_characteristic", "PictureDescriptor.TransferCharacteristic",
                        "ColorParameterAtom.TransferFunction");
                break;
            case ProResHeaderField::matrixCoefficients:
                compare(expectedMatrixCoefficients == 0 || header.matrix_coefficients == expectedMatrixCoefficients,
                        "matrix_coefficients", "PictureDescriptor.CodingEquations", "ColorParameterAtom.MatrixIndex");
                break;
            }
        };
        ProResFrameHeader const header = parseProResFrameHeader(data, length, !fromMXF, compareField);

        // Interlace mode 0 means one picture for the frame; any other mode means two, one for each
        // field.
        walkProResPictures(data, length, header, header.interlace_mode == 0 ? 1 : 2);
    } catch (util::assertion_failure const& failure) {
        std::string const text = failure.what();
        // The failure text is part of the key, so different errors are each reported once while a
        // repeated one stays silent.
        reportOnce(true, "assertion&&" + text, "error parsing ProRes bitstream: " + text, false);
    }
}
