// Video sample descriptions of the six ProRes types and their extension atoms 'fiel', 'pasp', 'colr'
// and 'clap'.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <movapi/SampleTableAtoms.h>

namespace movapi {

// Width and Height are whole pixels, but the two resolutions are 16.16 fixed point: 72 pixels per
// inch is 0x00480000. The extension atoms are base pointers in the order of the file, so look for
// one by its class and not by its index.
class VideoSampleDescriptionAtom : public SampleDescriptionElementAtom {
    MOVAPI_ATOM_FIELD(std::uint16_t, Version, version)
    MOVAPI_ATOM_FIELD(std::uint16_t, RevisionLevel, revisionLevel)
    MOVAPI_ATOM_FIELD(std::uint32_t, Vendor, vendor)
    MOVAPI_ATOM_FIELD(std::uint32_t, TemporalQuality, temporalQuality)
    MOVAPI_ATOM_FIELD(std::uint32_t, SpatialQuality, spatialQuality)
    MOVAPI_ATOM_FIELD(std::uint16_t, Width, width)
    MOVAPI_ATOM_FIELD(std::uint16_t, Height, height)
    MOVAPI_ATOM_FIELD(std::uint32_t, HorizontalResolution, horizontalResolution) // 16.16
    MOVAPI_ATOM_FIELD(std::uint32_t, VerticalResolution, verticalResolution)     // 16.16
    MOVAPI_ATOM_FIELD(std::uint32_t, DataSize, dataSize)
    MOVAPI_ATOM_FIELD(std::uint16_t, FrameCount, frameCount)
    MOVAPI_ATOM_FIELD(std::string, CompressorName, compressorName)
    MOVAPI_ATOM_FIELD(std::uint16_t, Depth, depth)
    MOVAPI_ATOM_FIELD(std::uint16_t, ColorTableID, colorTableID)
    MOVAPI_ATOM_FIELD(std::vector<std::shared_ptr<QTAtom>>, ExtensionAtoms, extensionAtoms) // file order
};

class FieldVideoSampleDescriptionExtensionAtom : public QTAtom {
    MOVAPI_ATOM_FIELD(std::uint8_t, FieldCount, fieldCount)
    MOVAPI_ATOM_FIELD(std::uint8_t, FieldOrdering, fieldOrdering)
};

// The two numbers form a ratio, horizontal to vertical: with 4 and 3, a picture stored 1440 pixels
// wide is shown 1920 wide.
class PixelAspectRatioVideoSampleDescriptionExtensionAtom : public QTAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, HorizontalSpacing, horizontalSpacing)
    MOVAPI_ATOM_FIELD(std::uint32_t, VerticalSpacing, verticalSpacing)
};

// Test ParameterType before using the three indices: with another type than "nclc" they carry
// nothing from the file.
class ColorParametersVideoSampleDescriptionExtensionAtom : public QTAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, ParameterType, parameterType)
    MOVAPI_ATOM_FIELD(std::uint16_t, PrimariesIndex, primariesIndex)               // "nclc" only
    MOVAPI_ATOM_FIELD(std::uint16_t, TransferFunctionIndex, transferFunctionIndex) // "nclc" only
    MOVAPI_ATOM_FIELD(std::uint16_t, MatrixIndex, matrixIndex)                     // "nclc" only
};

// Four fractions: the width and height of the clean area and the offset of its centre. Nothing in
// the type rules out a denominator of 0, so check it before dividing. All numbers are held
// unsigned, which makes an offset numerator of -1 appear as 0xFFFFFFFF.
class CleanApertureVideoSampleDescriptionExtensionAtom : public QTAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, WidthNumerator, widthNumerator)
    MOVAPI_ATOM_FIELD(std::uint32_t, WidthDenominator, widthDenominator)
    MOVAPI_ATOM_FIELD(std::uint32_t, HeightNumerator, heightNumerator)
    MOVAPI_ATOM_FIELD(std::uint32_t, HeightDenominator, heightDenominator)
    MOVAPI_ATOM_FIELD(std::uint32_t, HorizontalOffsetNumerator, horizontalOffsetNumerator)
    MOVAPI_ATOM_FIELD(std::uint32_t, HorizontalOffsetDenominator, horizontalOffsetDenominator)
    MOVAPI_ATOM_FIELD(std::uint32_t, VerticalOffsetNumerator, verticalOffsetNumerator)
    MOVAPI_ATOM_FIELD(std::uint32_t, VerticalOffsetDenominator, verticalOffsetDenominator)
};

// Takes "apch", "apcn", "apcs", "apco", "ap4h" and "ap4x". Children: "fiel", "pasp", "colr", "clap".
class VideoSampleDescriptionAtomFactory : public SampleDescriptionElementAtomFactory {
public:
    VideoSampleDescriptionAtomFactory();
    MOVAPI_FACTORY_SLOTS

private:
    // The six types as numbers with the first character in the top byte, so "apch" is 0x61706368.
    // A ProRes type that is to be accepted needs its entry here.
    std::set<std::uint32_t> acceptedTypes;
};

// This and the next three factories are leaves: they declare no constructor and list no children,
// as their atoms hold plain numbers.
class FieldVideoSampleDescriptionExtensionAtomFactory : public QTAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class PixelAspectRatioVideoSampleDescriptionExtensionAtomFactory : public QTAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class ColorParametersVideoSampleDescriptionExtensionAtomFactory : public QTAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class CleanApertureVideoSampleDescriptionExtensionAtomFactory : public QTAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

} // namespace movapi
