// Factories of the file, movie and track atoms.
#include <movapi/MovieAtoms.h>

#include <movapi/AtomReading.h>
#include <movapi/MediaAtoms.h>
#include <movapi/MetadataAtoms.h>

namespace movapi {

namespace {

// Builds the factory tree for a movie file's top-level atoms and reads the file type, movie
// header, track header, aperture and edit list fields. Constructing the movie factory constructs
// its whole subtree, because each container creates its children in its constructor, down to the
// media and metadata factories defined elsewhere. Parsers check the payload size against the fixed
// layout and read the fields in file order from one shared stream, so reads can be neither
// reordered nor dropped. The transformation matrix common to movie and track headers is kept as
// nine raw 32-bit words, 36 bytes, without interpreting the fixed-point values.
std::vector<std::uint32_t> readMatrix(std::istream& in)
{
    std::vector<std::uint32_t> matrix;
    for (int i = 0; i < 9; ++i)
        matrix.push_back(readUInt32(in));
    return matrix;
}

// 'clef', 'prof' and 'enof': width and height after version and flags.
template <class Atom>
void parseApertureDimensions(QTFullAtomFactory& factory, const std::shared_ptr<QTAtom>& atom,
                             const std::shared_ptr<std::istream>& stream, InputLocator* locator,
                             const char* classCheck, const char* sizeCheck)
{
    const std::shared_ptr<Atom> dimensions = atomAs<Atom>(atom, classCheck);
    // The qualified name switches off virtual dispatch. A plain parseAtom call would land in the
    // derived override that called this helper, and the two would call each other without end.
    factory.QTFullAtomFactory::parseAtom(atom, stream, locator);
    // Version and flags, width and height take 4 bytes each. A longer payload is accepted and its
    // tail left unread.
    util::assertion_check(signedPayloadSize(*dimensions) >= 12, sizeCheck);
    dimensions->setWidth(readUInt32(*stream));
    dimensions->setHeight(readUInt32(*stream));
}

} // namespace

MOVAPI_DEFINE_FACTORY_TYPE(FileTypeCompatibilityAtomFactory, FileTypeCompatibilityAtom, "ftyp")

void FileTypeCompatibilityAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                                 InputLocator* locator)
{
    const std::shared_ptr<FileTypeCompatibilityAtom> ftyp =
        atomAs<FileTypeCompatibilityAtom>(atom, "is FileTypeCompatibilityAtom");
    // This atom has no version and flags, so the plain base parse is used and the payload starts
    // directly with the major brand.
    QTAtomFactory::parseAtom(atom, stream, locator);
    std::istream& in = *stream;
    ftyp->setMajorBrand(readUInt32(in));
    ftyp->setMinorVersion(readUInt32(in));
    // Signed on purpose: a payload of 20 leaves 12 bytes or three brands and one of 8 leaves an
    // empty list, while a payload below 8 goes negative, skips the block below and fails the check
    // inside the loop.
    std::int64_t remaining = signedPayloadSize(*ftyp) - 8;
    if (remaining > 0) {
        // The whole brands that the loop below would read must be in the stream.
        const std::uint64_t brandCount = static_cast<std::uint64_t>(remaining) / 4;
        // The division rounds down, so with 10 bytes left only two brands, 8 bytes, are required
        // and charged. The 2 odd bytes are refused later by the loop.
        requireStreamBytes(in, 4 * brandCount);
        chargeKeptBytes(4 * brandCount);
    }
    std::vector<std::uint32_t> brands;
    // Ends only at exactly zero, so that a remainder of 1 to 3 bytes, or a negative one, enters
    // the body and fails the size check there.
    for (; remaining != 0; remaining -= 4) {
        util::assertion_check(remaining > 3, "valid ftyp atom size");
        brands.push_back(readUInt32(in));
    }
    ftyp->setCompatibleBrands(brands);
}

MovieAtomFactory::MovieAtomFactory()
{
    addChildFactory(std::make_shared<MovieHeaderAtomFactory>());
    addChildFactory(std::make_shared<TrackAtomFactory>());
    addChildFactory(std::make_shared<MetadataAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(MovieAtomFactory, MovieAtom, "moov")

MOVAPI_DEFINE_FACTORY_TYPE(MovieHeaderAtomFactory, MovieHeaderAtom, "mvhd")

void MovieHeaderAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                       InputLocator* locator)
{
    const std::shared_ptr<MovieHeaderAtom> mvhd = atomAs<MovieHeaderAtom>(atom, "is movie header atom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    // The 100 bytes are version and flags (4), five words (20), the volume (2), the reserved bytes
    // (10), the matrix (36) and seven more words (28).
    util::assertion_check(signedPayloadSize(*mvhd) >= 100, "valid mvhd atom size");
    // The 32-bit layout whatever the version; a longer (version 1) payload is left as extra data.
    std::istream& in = *stream;
    mvhd->setCreationTime(readUInt32(in));
    mvhd->setModificationTime(readUInt32(in));
    mvhd->setTimeScale(readUInt32(in));
    mvhd->setDuration(readUInt32(in));
    mvhd->setPreferredRate(readUInt32(in));
    mvhd->setPreferredVolume(readUInt16(in));
    std::vector<std::uint8_t> reserved;
    for (int i = 0; i < 10; ++i)
        reserved.push_back(readUInt8(in));
    mvhd->setReserved(reserved);
    mvhd->setMatrix(readMatrix(in));
    mvhd->setPreviewTime(readUInt32(in));
    mvhd->setPreviewDuration(readUInt32(in));
    mvhd->setPosterTime(readUInt32(in));
    mvhd->setSelectionTime(readUInt32(in));
    mvhd->setSelectionDuration(readUInt32(in));
    mvhd->setCurrentTime(readUInt32(in));
    mvhd->setNextTrackID(readUInt32(in));
}

TrackAtomFactory::TrackAtomFactory()
{
    addChildFactory(std::make_shared<TrackHeaderAtomFactory>());
    addChildFactory(std::make_shared<TrackApertureModeDimensionsAtomFactory>());
    addChildFactory(std::make_shared<EditAtomFactory>());
    // The link to the media branch: the handler, data reference and sample table factories all
    // hang below this one child.
    addChildFactory(std::make_shared<MediaAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(TrackAtomFactory, TrackAtom, "trak")

MOVAPI_DEFINE_FACTORY_TYPE(TrackHeaderAtomFactory, TrackHeaderAtom, "tkhd")

void TrackHeaderAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                       InputLocator* locator)
{
    const std::shared_ptr<TrackHeaderAtom> tkhd = atomAs<TrackHeaderAtom>(atom, "is Track header atom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    // The sum of the reads below: 4 bytes of version and flags, five words (20), one 64-bit field
    // (8), four 16-bit fields (8), the matrix (36), and width and height (8).
    util::assertion_check(signedPayloadSize(*tkhd) >= 84, "valid tkhd atom size");
    std::istream& in = *stream;
    tkhd->setCreationTime(readUInt32(in));
    tkhd->setModificationTime(readUInt32(in));
    tkhd->setTrackID(readUInt32(in));
    tkhd->setReserved1(readUInt32(in));
    tkhd->setDuration(readUInt32(in));
    tkhd->setReserved2(readUInt64(in));
    tkhd->setLayer(readUInt16(in));
    tkhd->setAlternateGroup(readUInt16(in));
    tkhd->setVolume(readUInt16(in));
    tkhd->setReserved3(readUInt16(in));
    tkhd->setMatrix(readMatrix(in));
    tkhd->setTrackWidth(readUInt32(in));
    tkhd->setTrackHeight(readUInt32(in));
}

TrackApertureModeDimensionsAtomFactory::TrackApertureModeDimensionsAtomFactory()
{
    // The three children differ only in type code and class; their layout is the same, so they
    // share parseApertureDimensions.
    addChildFactory(std::make_shared<TrackCleanApertureDimensionsAtomFactory>());
    addChildFactory(std::make_shared<TrackProductionApertureDimensionsAtomFactory>());
    addChildFactory(std::make_shared<TrackEncodedPixelsDimensionsAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(TrackApertureModeDimensionsAtomFactory, TrackApertureModeDimensionsAtom, "tapt")

MOVAPI_DEFINE_FACTORY_TYPE(TrackCleanApertureDimensionsAtomFactory, TrackCleanApertureDimensionsAtom, "clef")

void TrackCleanApertureDimensionsAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                        std::shared_ptr<std::istream> stream, InputLocator* locator)
{
    // The helper gets the texts of both checks from here, so that a failure names the atom
    // concerned although the code is shared.
    parseApertureDimensions<TrackCleanApertureDimensionsAtom>(*this, atom, stream, locator,
                                                              "is TrackCleanApertureDimensionsAtom",
                                                              "valid clef atom size");
}

MOVAPI_DEFINE_FACTORY_TYPE(TrackProductionApertureDimensionsAtomFactory, TrackProductionApertureDimensionsAtom, "prof")

void TrackProductionApertureDimensionsAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                             std::shared_ptr<std::istream> stream,
                                                             InputLocator* locator)
{
    parseApertureDimensions<TrackProductionApertureDimensionsAtom>(*this, atom, stream, locator,
                                                                   "is TrackProductionApertureDimensionsAtom",
                                                                   "valid prof atom size");
}

MOVAPI_DEFINE_FACTORY_TYPE(TrackEncodedPixelsDimensionsAtomFactory, TrackEncodedPixelsDimensionsAtom, "enof")

void TrackEncodedPixelsDimensionsAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                        std::shared_ptr<std::istream> stream, InputLocator* locator)
{
    parseApertureDimensions<TrackEncodedPixelsDimensionsAtom>(*this, atom, stream, locator,
                                                              "is TrackEncodedPixelsDimensionsAtom",
                                                              "valid enof atom size");
}

EditAtomFactory::EditAtomFactory()
{
    addChildFactory(std::make_shared<EditListAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(EditAtomFactory, EditAtom, "edts")

MOVAPI_DEFINE_FACTORY_TYPE(EditListAtomFactory, EditListAtom, "elst")

void EditListAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                    InputLocator* locator)
{
    const std::shared_ptr<EditListAtom> elst = atomAs<EditListAtom>(atom, "is EditListAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    const std::int64_t payload = signedPayloadSize(*elst);
    util::assertion_check(payload > 7, "valid elst atom size");
    std::istream& in = *stream;
    // Widened to 64 bits so that the products below cannot wrap: the largest count times 12 is
    // about 51.5 billion, beyond 32 bits.
    const std::uint64_t count = readUInt32(in);
    // An exact match, unlike the minimum sizes used for the headers: two entries need 8 + 24 = 32
    // bytes, and trailing bytes are refused. An empty list has a payload of 8.
    util::assertion_check(static_cast<std::uint64_t>(payload) == 8 + 12 * count, "valid elst atom size");
    requireStreamBytes(in, 12 * count);
    // Charges the size of the entries in memory, which need not equal the 12 bytes each one takes
    // in the file.
    chargeKeptBytes(sizeof(EditListEntry) * count);
    std::vector<EditListEntry> entries;
    // Reserving from a count in the file is acceptable only because the count has already been
    // matched against the payload and the stream; keep it after those checks.
    entries.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        EditListEntry entry;
        entry.trackDuration = readUInt32(in);
        // The field is signed: 0xFFFFFFFF becomes -1, which in QuickTime marks an empty edit. Left
        // unsigned, it would look like a huge start time.
        entry.mediaTime = static_cast<std::int32_t>(readUInt32(in));
        // A 16.16 fixed-point number kept raw, so normal speed is 0x00010000, or 65536.
        entry.mediaRate = static_cast<std::int32_t>(readUInt32(in));
        entries.push_back(entry);
    }
    elst->setEntries(entries);
}

} // namespace movapi
