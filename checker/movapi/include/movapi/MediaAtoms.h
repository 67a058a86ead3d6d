// Atoms of a track's media branch: 'mdia', 'mdhd', 'hdlr', 'minf', 'vmhd', 'smhd', 'gmhd' with 'gmin'
// and 'tmcd'/'tcmi', 'dinf', 'dref' and its elements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <movapi/QTAtomFactory.h>

namespace movapi {

// Children are held as plain QTAtom pointers, so a reader finds the header, handler or information
// atom by walking getChildren and casting to the class it wants.
class MediaAtom : public QTContainerAtom {};

// Duration counts TimeScale units: 250000 at a scale of 25000 is 10 seconds. The scale belongs to
// this track's media and can differ from the movie's. It is 0 in a new atom, so check it before
// dividing.
class MediaHeaderAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, CreationTime, creationTime)
    MOVAPI_ATOM_FIELD(std::uint32_t, ModificationTime, modificationTime)
    MOVAPI_ATOM_FIELD(std::uint32_t, TimeScale, timeScale)
    MOVAPI_ATOM_FIELD(std::uint32_t, Duration, duration)
    MOVAPI_ATOM_FIELD(std::uint16_t, Language, language)
    MOVAPI_ATOM_FIELD(std::uint16_t, Quality, quality)
};

// One class serves the handler in 'mdia' and the one in 'minf', so the parent atom tells them
// apart. A 'hdlr' inside 'meta' is a MetadataHandlerAtom, which a cast to this class does not
// match.
class HandlerReferenceAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, ComponentType, componentType)
    MOVAPI_ATOM_FIELD(std::uint32_t, ComponentSubtype, componentSubtype)
    MOVAPI_ATOM_FIELD(std::uint32_t, ComponentManufacturer, componentManufacturer)
    MOVAPI_ATOM_FIELD(std::uint32_t, ComponentFlags, componentFlags)
    MOVAPI_ATOM_FIELD(std::uint32_t, ComponentFlagsMask, componentFlagsMask)
    MOVAPI_ATOM_FIELD(std::string, ComponentName, componentName)
};

class MediaInformationAtom : public QTContainerAtom {};

class VideoMediaInformationHeaderAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint16_t, GraphicsMode, graphicsMode)
    MOVAPI_ATOM_FIELD(std::uint16_t, OpColorRed, opColorRed)
    MOVAPI_ATOM_FIELD(std::uint16_t, OpColorGreen, opColorGreen)
    MOVAPI_ATOM_FIELD(std::uint16_t, OpColorBlue, opColorBlue)
};

// Balance keeps the raw bits of a signed 8.8 number: centre is 0, and full left, -1.0, reads as
// 0xFF00 or 65280. Convert to a signed 16-bit type before comparing.
class SoundMediaInformationHeaderAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint16_t, Balance, balance)
    MOVAPI_ATOM_FIELD(std::uint16_t, Reserved, reserved)
};

class BaseMediaInformationHeaderAtom : public QTContainerAtom {};

// Joins the graphics mode and colours of a video header with the balance of a sound header, for
// media that use neither. Six 16-bit fields after the 4 bytes of version and flags make a 16-byte
// payload.
class BaseMediaInfoAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint16_t, GraphicsMode, graphicsMode)
    MOVAPI_ATOM_FIELD(std::uint16_t, OpColorRed, opColorRed)
    MOVAPI_ATOM_FIELD(std::uint16_t, OpColorGreen, opColorGreen)
    MOVAPI_ATOM_FIELD(std::uint16_t, OpColorBlue, opColorBlue)
    MOVAPI_ATOM_FIELD(std::uint16_t, Balance, balance)
    MOVAPI_ATOM_FIELD(std::uint16_t, Reserved, reserved)
};

// 'tmcd' inside 'gmhd'.
class TimecodeAtom : public QTContainerAtom {};

class TimecodeMediaInformationHeaderAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint16_t, TextFont, textFont)
    MOVAPI_ATOM_FIELD(std::uint16_t, TextFace, textFace)
    MOVAPI_ATOM_FIELD(std::uint16_t, TextSize, textSize)
    MOVAPI_ATOM_FIELD(std::uint16_t, Reserved, reserved)
    MOVAPI_ATOM_FIELD(std::uint16_t, TextColorRed, textColorRed)
    MOVAPI_ATOM_FIELD(std::uint16_t, TextColorGreen, textColorGreen)
    MOVAPI_ATOM_FIELD(std::uint16_t, TextColorBlue, textColorBlue)
    MOVAPI_ATOM_FIELD(std::uint16_t, BackgroundColorRed, backgroundColorRed)
    MOVAPI_ATOM_FIELD(std::uint16_t, BackgroundColorGreen, backgroundColorGreen)
    MOVAPI_ATOM_FIELD(std::uint16_t, BackgroundColorBlue, backgroundColorBlue)
    MOVAPI_ATOM_FIELD(std::string, FontName, fontName)
};

class DataInformationAtom : public QTContainerAtom {};

// One entry of 'dref', of any type ("alis", "url " ...).
class DataReferenceElementAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::vector<std::uint8_t>, Data, data)
};

// A full atom that holds atoms without being a container.
class DataReferenceAtom : public QTFullAtom {
    // The getter copies the vector but not the elements: appending to the result leaves this atom
    // unchanged, while editing an element through its pointer changes the shared one. To add an
    // entry, append to a copy and set it back.
    MOVAPI_ATOM_FIELD(std::vector<std::shared_ptr<DataReferenceElementAtom>>, DataReferences, dataReferences)
};

// Children: "mdhd", "hdlr", "minf".
class MediaAtomFactory : public QTContainerAtomFactory {
public:
    // Child factories belong in the constructor, because setErrorHandler and setReadNames reach
    // just the children registered when they are called. The base constructor has already added
    // the unknown-atom factory, and as the last registered match wins, those added here take
    // precedence over it.
    MediaAtomFactory();
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

class MediaHeaderAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// Media handler (in 'mdia') and data handler (in 'minf').
class HandlerReferenceAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// Children: "vmhd", "smhd", "gmhd", "hdlr", "dinf", "stbl".
class MediaInformationAtomFactory : public QTContainerAtomFactory {
public:
    MediaInformationAtomFactory();
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

class VideoMediaInformationHeaderAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class SoundMediaInformationHeaderAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// Children: "gmin", "tmcd".
class BaseMediaInformationHeaderAtomFactory : public QTContainerAtomFactory {
public:
    BaseMediaInformationHeaderAtomFactory();
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

class BaseMediaInfoAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// Children: "tcmi".
class TimecodeAtomFactory : public QTContainerAtomFactory {
public:
    TimecodeAtomFactory();
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

class TimecodeMediaInformationHeaderAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// Children: "dref".
class DataInformationAtomFactory : public QTContainerAtomFactory {
public:
    DataInformationAtomFactory();
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

// Its one child factory is the element factory; no unknown-atom factory.
class DataReferenceAtomFactory : public QTFullAtomFactory {
public:
    // The element factory has to be registered here: the QTFullAtomFactory base adds no child
    // factory, and without one readAtom has nothing to match an entry against.
    DataReferenceAtomFactory();
    MOVAPI_FACTORY_SLOTS
};

// Takes every type.
class DataReferenceElementAtomFactory : public QTFullAtomFactory {
public:
    // Because it matches any type, a more specific factory registered before this one would never
    // be chosen: readAtom takes the last match.
    MOVAPI_FACTORY_SLOTS
};

} // namespace movapi
