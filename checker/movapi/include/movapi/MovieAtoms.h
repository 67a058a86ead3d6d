// Atoms of the file, movie and track levels down to the media atom: 'ftyp', 'moov', 'mvhd', 'trak',
// 'tkhd', 'tapt' with 'clef', 'prof' and 'enof', 'edts' and 'elst'.
#pragma once

#include <cstdint>
#include <vector>

#include <movapi/QTAtomFactory.h>

namespace movapi {

// Derives from plain QTAtom, so the payload starts directly with the major brand, without version
// and flags. The number of compatible brands follows from the size: a 20-byte atom has 12 bytes of
// payload, 8 for the first two fields and 4 for one brand.
class FileTypeCompatibilityAtom : public QTAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, MajorBrand, majorBrand)
    MOVAPI_ATOM_FIELD(std::uint32_t, MinorVersion, minorVersion)
    MOVAPI_ATOM_FIELD(std::vector<std::uint32_t>, CompatibleBrands, compatibleBrands)
};

class MovieAtom : public QTContainerAtom {};

// With version and flags the layout takes 100 bytes: 4, then 20 up to the rate, 2 for the volume,
// 10 reserved, 36 for the matrix and 28 for the rest. Reserved and Matrix are empty vectors in a
// new atom, so check their size before indexing.
class MovieHeaderAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, CreationTime, creationTime) // seconds since 1904
    MOVAPI_ATOM_FIELD(std::uint32_t, ModificationTime, modificationTime)
    MOVAPI_ATOM_FIELD(std::uint32_t, TimeScale, timeScale)
    MOVAPI_ATOM_FIELD(std::uint32_t, Duration, duration)
    MOVAPI_ATOM_FIELD(std::uint32_t, PreferredRate, preferredRate)     // 16.16
    MOVAPI_ATOM_FIELD(std::uint16_t, PreferredVolume, preferredVolume) // 8.8
    MOVAPI_ATOM_FIELD(std::vector<std::uint8_t>, Reserved, reserved)   // 10 bytes
    MOVAPI_ATOM_FIELD(std::vector<std::uint32_t>, Matrix, matrix)      // 9 values
    MOVAPI_ATOM_FIELD(std::uint32_t, PreviewTime, previewTime)
    MOVAPI_ATOM_FIELD(std::uint32_t, PreviewDuration, previewDuration)
    MOVAPI_ATOM_FIELD(std::uint32_t, PosterTime, posterTime)
    MOVAPI_ATOM_FIELD(std::uint32_t, SelectionTime, selectionTime)
    MOVAPI_ATOM_FIELD(std::uint32_t, SelectionDuration, selectionDuration)
    MOVAPI_ATOM_FIELD(std::uint32_t, CurrentTime, currentTime)
    MOVAPI_ATOM_FIELD(std::uint32_t, NextTrackID, nextTrackID)
};

class TrackAtom : public QTContainerAtom {};

// Width and height keep their raw 16.16 form: 1920 pixels is 1920 * 65536 = 125829120, so shift
// right by 16 for whole pixels. Matrix is empty until set.
class TrackHeaderAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, CreationTime, creationTime)
    MOVAPI_ATOM_FIELD(std::uint32_t, ModificationTime, modificationTime)
    MOVAPI_ATOM_FIELD(std::uint32_t, TrackID, trackID)
    MOVAPI_ATOM_FIELD(std::uint32_t, Reserved1, reserved1)
    MOVAPI_ATOM_FIELD(std::uint32_t, Duration, duration) // movie time scale
    MOVAPI_ATOM_FIELD(std::uint64_t, Reserved2, reserved2)
    MOVAPI_ATOM_FIELD(std::uint16_t, Layer, layer)
    MOVAPI_ATOM_FIELD(std::uint16_t, AlternateGroup, alternateGroup)
    MOVAPI_ATOM_FIELD(std::uint16_t, Volume, volume) // 8.8
    MOVAPI_ATOM_FIELD(std::uint16_t, Reserved3, reserved3)
    MOVAPI_ATOM_FIELD(std::vector<std::uint32_t>, Matrix, matrix)
    MOVAPI_ATOM_FIELD(std::uint32_t, TrackWidth, trackWidth)   // 16.16
    MOVAPI_ATOM_FIELD(std::uint32_t, TrackHeight, trackHeight) // 16.16
};

class TrackApertureModeDimensionsAtom : public QTContainerAtom {};

// 'clef', 'prof' and 'enof' share one layout: width and height, 16.16 each.
class TrackCleanApertureDimensionsAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, Width, width)
    MOVAPI_ATOM_FIELD(std::uint32_t, Height, height)
};
// Has the same fields as the 'clef' class but is unrelated to it, so a dynamic cast tells the two
// apart without looking at the type code.
class TrackProductionApertureDimensionsAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, Width, width)
    MOVAPI_ATOM_FIELD(std::uint32_t, Height, height)
};
class TrackEncodedPixelsDimensionsAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, Width, width)
    MOVAPI_ATOM_FIELD(std::uint32_t, Height, height)
};

class EditAtom : public QTContainerAtom {};

// The two times run on different clocks: with a movie scale of 1000 and a media scale of 25000,
// trackDuration 2000 and mediaTime 50000 at rate 65536 (1.0) play two seconds, starting two
// seconds into the media. mediaTime is signed because -1 marks an empty edit, a gap without media.
struct EditListEntry {
    std::uint32_t trackDuration = 0; // movie time scale
    std::int32_t mediaTime = 0;      // media time scale
    std::int32_t mediaRate = 0;      // 16.16
};

class EditListAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::vector<EditListEntry>, Entries, entries)
};

class FileTypeCompatibilityAtomFactory : public QTAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// Children: "mvhd", "trak", "meta".
class MovieAtomFactory : public QTContainerAtomFactory {
public:
    // One registered track factory serves each 'trak' of the movie and creates a new atom every
    // time, so data of a single track must not be kept in the factory.
    MovieAtomFactory();
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

class MovieHeaderAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// Children: "tkhd", "tapt", "edts", "mdia".
class TrackAtomFactory : public QTContainerAtomFactory {
public:
    TrackAtomFactory();
    // Container factories declare no parseAtom: the inherited one reads children up to the end of
    // the payload.
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

class TrackHeaderAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// Children: "clef", "prof", "enof".
class TrackApertureModeDimensionsAtomFactory : public QTContainerAtomFactory {
public:
    TrackApertureModeDimensionsAtomFactory();
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

class TrackCleanApertureDimensionsAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class TrackProductionApertureDimensionsAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class TrackEncodedPixelsDimensionsAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// Children: "elst".
class EditAtomFactory : public QTContainerAtomFactory {
public:
    EditAtomFactory();
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

class EditListAtomFactory : public QTFullAtomFactory {
public:
    // The parseAtom declared here replaces the base step that reads version and flags, so it must
    // still consume those 4 bytes, for instance by calling the base, before it reads the entry
    // count.
    MOVAPI_FACTORY_SLOTS
};

} // namespace movapi
