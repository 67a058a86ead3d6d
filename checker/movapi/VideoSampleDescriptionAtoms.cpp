// Factories of the ProRes video sample description and its extension atoms.
#include <movapi/VideoSampleDescriptionAtoms.h>

#include <movapi/AtomReading.h>
#include "ExtensionAtoms.h"
#include <mxf/constants/FourCC.h>

namespace movapi {

// Turns the bytes of a ProRes video sample description into an atom object with its extension
// atoms attached. The description factory reads a fixed block of fields, then passes the rest of
// the payload to readExtensionAtoms together with itself, as the owner of the child factories
// registered here. The extension factories each cast the atom, run the base parse, check a minimum
// payload size and read their fields in file order. Nothing is looked up by offset, so the order
// of the reads is the file layout.
VideoSampleDescriptionAtomFactory::VideoSampleDescriptionAtomFactory()
{
    addChildFactory(std::make_shared<QTUnknownAtomFactory>());
    addChildFactory(std::make_shared<FieldVideoSampleDescriptionExtensionAtomFactory>());
    addChildFactory(std::make_shared<PixelAspectRatioVideoSampleDescriptionExtensionAtomFactory>());
    addChildFactory(std::make_shared<ColorParametersVideoSampleDescriptionExtensionAtomFactory>());
    addChildFactory(std::make_shared<CleanApertureVideoSampleDescriptionExtensionAtomFactory>());
    // These codes are the whole list that matchesType accepts, so support for another codec type
    // starts here. The fixed layout read in parseAtom must hold for it too.
    acceptedTypes = {FOURCC_APCH, FOURCC_APCN, FOURCC_APCS, FOURCC_APCO, FOURCC_AP4H, FOURCC_AP4X};
}

bool VideoSampleDescriptionAtomFactory::matchesType(const std::uint32_t& type)
{
    return acceptedTypes.count(type) != 0;
}

std::shared_ptr<QTAtom> VideoSampleDescriptionAtomFactory::createAtom()
{
    return std::make_shared<VideoSampleDescriptionAtom>();
}

void VideoSampleDescriptionAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                                  InputLocator* locator)
{
    const std::shared_ptr<VideoSampleDescriptionAtom> video =
        atomAs<VideoSampleDescriptionAtom>(atom, "is VideoSampleDescriptionAtom");
    // The base parse must run before the type and payload size are taken from the atom, and before
    // the first field is read from the stream.
    SampleDescriptionElementAtomFactory::parseAtom(atom, stream, locator);
    const std::string sizeCheck = "valid " + fourCCText(video->getType()) + " atom size";
    const std::int64_t payload = signedPayloadSize(*video);
    // The 78 bytes are the 8 common to QuickTime sample descriptions (6 reserved, then a 2-byte
    // data reference index) and 70 read below: 34 up to the frame count, 32 for the name, 4 for
    // depth and color table ID.
    if (payload < 78)
        throw util::assertion_failure(sizeCheck);
    std::istream& in = *stream;
    video->setVersion(readUInt16(in));
    video->setRevisionLevel(readUInt16(in));
    video->setVendor(readUInt32(in));
    video->setTemporalQuality(readUInt32(in));
    video->setSpatialQuality(readUInt32(in));
    video->setWidth(readUInt16(in));
    video->setHeight(readUInt16(in));
    video->setHorizontalResolution(readUInt32(in));
    video->setVerticalResolution(readUInt32(in));
    video->setDataSize(readUInt32(in));
    video->setFrameCount(readUInt16(in));
    // The name takes 32 bytes whatever its length: a length byte, the text, then padding.
    const std::uint8_t length = readUInt8(in);
    // One byte of the 32 is the length itself, so at most 31 are left for text. The limit also
    // keeps the seek below from getting a negative distance and moving backwards.
    util::assertion_check(length < 32, "valid compressor name length");
    video->setCompressorName(readText(in, length));
    // Skips the padding so that the depth is read from its fixed place. A name of 11 characters
    // has used 12 bytes with its length byte, and 31 - 11 = 20 more complete the 32.
    in.seekg(31 - length, std::ios::cur);
    video->setDepth(readUInt16(in));
    video->setColorTableID(readUInt16(in));
    // In QuickTime an ID of 0 means that a color table follows inside the description. Accepting
    // only 0xFFFF (-1 as a signed value) lets the extension atoms start directly after this field.
    util::assertion_check(video->getColorTableID() == 0xFFFF, "supported color table ID");

    // A payload of 94 leaves 16 bytes, room for one pasp atom with an 8-byte header and two 32-bit
    // values. A payload of exactly 78 leaves 0.
    video->setExtensionAtoms(readExtensionAtoms(*this, stream, locator, payload - 78, sizeCheck));
}

MOVAPI_DEFINE_FACTORY_TYPE(FieldVideoSampleDescriptionExtensionAtomFactory, FieldVideoSampleDescriptionExtensionAtom,
                           "fiel")

void FieldVideoSampleDescriptionExtensionAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                                std::shared_ptr<std::istream> stream,
                                                                InputLocator* locator)
{
    const std::shared_ptr<FieldVideoSampleDescriptionExtensionAtom> fiel =
        atomAs<FieldVideoSampleDescriptionExtensionAtom>(atom, "is FieldVideoSampleDescriptionExtensionAtom atom");
    QTAtomFactory::parseAtom(atom, stream, locator);
    // The count and the ordering take one byte each. A longer payload passes, and the bytes after
    // these two are not read here.
    util::assertion_check(signedPayloadSize(*fiel) >= 2, "valid fiel atom size");
    fiel->setFieldCount(readUInt8(*stream));
    fiel->setFieldOrdering(readUInt8(*stream));
}

MOVAPI_DEFINE_FACTORY_TYPE(PixelAspectRatioVideoSampleDescriptionExtensionAtomFactory,
                           PixelAspectRatioVideoSampleDescriptionExtensionAtom, "pasp")

void PixelAspectRatioVideoSampleDescriptionExtensionAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                                           std::shared_ptr<std::istream> stream,
                                                                           InputLocator* locator)
{
    const std::shared_ptr<PixelAspectRatioVideoSampleDescriptionExtensionAtom> pasp =
        atomAs<PixelAspectRatioVideoSampleDescriptionExtensionAtom>(
            atom, "is PixelAspectRatioVideoSampleDescriptionExtensionAtom atom");
    QTAtomFactory::parseAtom(atom, stream, locator);
    // Two 32-bit values, horizontal before vertical; swapping the reads would invert the ratio.
    util::assertion_check(signedPayloadSize(*pasp) >= 8, "valid pasp atom size");
    pasp->setHorizontalSpacing(readUInt32(*stream));
    pasp->setVerticalSpacing(readUInt32(*stream));
}

MOVAPI_DEFINE_FACTORY_TYPE(ColorParametersVideoSampleDescriptionExtensionAtomFactory,
                           ColorParametersVideoSampleDescriptionExtensionAtom, "colr")

void ColorParametersVideoSampleDescriptionExtensionAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                                          std::shared_ptr<std::istream> stream,
                                                                          InputLocator* locator)
{
    const std::shared_ptr<ColorParametersVideoSampleDescriptionExtensionAtom> colr =
        atomAs<ColorParametersVideoSampleDescriptionExtensionAtom>(
            atom, "is ColorParametersVideoSampleDescriptionExtensionAtom atom");
    QTAtomFactory::parseAtom(atom, stream, locator);
    // The 10 bytes are the 4-byte parameter type and three 16-bit indices. The minimum applies
    // before the type is known, so a shorter atom of another type fails as well.
    util::assertion_check(signedPayloadSize(*colr) >= 10, "valid colr atom size");
    std::istream& in = *stream;
    colr->setParameterType(readUInt32(in));
    // The three indices are read only for nclc. For another type the atom keeps that type, its
    // indices are not set here, and the rest of the payload stays unread.
    if (!isFourCC(colr->getParameterType(), "nclc"))
        return;
    colr->setPrimariesIndex(readUInt16(in));
    colr->setTransferFunctionIndex(readUInt16(in));
    colr->setMatrixIndex(readUInt16(in));
}

MOVAPI_DEFINE_FACTORY_TYPE(CleanApertureVideoSampleDescriptionExtensionAtomFactory,
                           CleanApertureVideoSampleDescriptionExtensionAtom, "clap")

void CleanApertureVideoSampleDescriptionExtensionAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                                        std::shared_ptr<std::istream> stream,
                                                                        InputLocator* locator)
{
    const std::shared_ptr<CleanApertureVideoSampleDescriptionExtensionAtom> clap =
        atomAs<CleanApertureVideoSampleDescriptionExtensionAtom>(
            atom, "is CleanApertureVideoSampleDescriptionExtensionAtom atom");
    QTAtomFactory::parseAtom(atom, stream, locator);
    // Four fractions of two 32-bit numbers make 32 bytes. Each numerator comes directly before its
    // denominator, and no division is done here, so a zero denominator is stored as read.
    util::assertion_check(signedPayloadSize(*clap) >= 32, "valid clap atom size");
    std::istream& in = *stream;
    clap->setWidthNumerator(readUInt32(in));
    clap->setWidthDenominator(readUInt32(in));
    clap->setHeightNumerator(readUInt32(in));
    clap->setHeightDenominator(readUInt32(in));
    clap->setHorizontalOffsetNumerator(readUInt32(in));
    clap->setHorizontalOffsetDenominator(readUInt32(in));
    clap->setVerticalOffsetNumerator(readUInt32(in));
    clap->setVerticalOffsetDenominator(readUInt32(in));
}

} // namespace movapi
