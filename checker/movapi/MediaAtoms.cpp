// Factories of the media, media-information and data-reference atoms.
#include <movapi/MediaAtoms.h>

#include <movapi/AtomReading.h>
#include <movapi/SampleTableAtoms.h>

namespace movapi {

// Builds the branch of atom factories below a movie's media atom and fills the leaf atoms from the
// stream. Container factories only register their children in the constructor, and a leaf's
// parseAtom casts the atom, runs the base parse, checks the payload size and then reads the
// fields. The reads share one stream position, so the order of the setter calls is the file layout
// and must not change. The base parse has to come first because it consumes the version and flags,
// 4 bytes that the payload size still counts.
MediaAtomFactory::MediaAtomFactory()
{
    addChildFactory(std::make_shared<MediaHeaderAtomFactory>());
    addChildFactory(std::make_shared<HandlerReferenceAtomFactory>());
    addChildFactory(std::make_shared<MediaInformationAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(MediaAtomFactory, MediaAtom, "mdia")

MOVAPI_DEFINE_FACTORY_TYPE(MediaHeaderAtomFactory, MediaHeaderAtom, "mdhd")

void MediaHeaderAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                       InputLocator* locator)
{
    const std::shared_ptr<MediaHeaderAtom> mdhd = atomAs<MediaHeaderAtom>(atom, "is media header atom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    // The fields need 24 bytes: 4 for version and flags, four 32-bit words and two 16-bit ones.
    util::assertion_check(signedPayloadSize(*mdhd) > 23, "valid mdhd atom size");
    // The 32-bit layout whatever the version; a version-1 payload leaves extra data.
    std::istream& in = *stream;
    mdhd->setCreationTime(readUInt32(in));
    mdhd->setModificationTime(readUInt32(in));
    mdhd->setTimeScale(readUInt32(in));
    mdhd->setDuration(readUInt32(in));
    mdhd->setLanguage(readUInt16(in));
    mdhd->setQuality(readUInt16(in));
}

MOVAPI_DEFINE_FACTORY_TYPE(HandlerReferenceAtomFactory, HandlerReferenceAtom, "hdlr")

void HandlerReferenceAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                            InputLocator* locator)
{
    // The cast comes before any read, so an atom of the wrong class is refused while the stream is
    // still at its payload.
    const std::shared_ptr<HandlerReferenceAtom> hdlr = atomAs<HandlerReferenceAtom>(atom, "is HandlerReferenceAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    const std::int64_t payload = signedPayloadSize(*hdlr);
    // Version, flags and five 32-bit words take 24 bytes, and either form of name needs at least
    // one more. The metadata handler parser, by contrast, accepts a payload of exactly 24.
    util::assertion_check(payload > 24, "valid hdlr atom size");
    std::istream& in = *stream;
    hdlr->setComponentType(readUInt32(in));
    hdlr->setComponentSubtype(readUInt32(in));
    hdlr->setComponentManufacturer(readUInt32(in));
    hdlr->setComponentFlags(readUInt32(in));
    hdlr->setComponentFlagsMask(readUInt32(in));
    // The same fixed fields can be followed by either of two name layouts, and nothing read here
    // tells them apart, so the choice comes from this flag of the factory.
    if (!readNames) {
        // Counted name: a length byte, then that many bytes.
        const std::uint8_t length = readUInt8(in);
        // The 25 is the 24 fixed bytes plus the length byte. A 30-byte payload therefore allows a
        // name of up to 5 bytes and a length of 6 fails. The sum is done in int, so the largest
        // length, 255, gives 280 without wrapping.
        util::assertion_check(payload >= length + 25, "valid hdlr atom size");
        chargeKeptBytes(length);
        hdlr->setComponentName(readText(in, length));
        return;
    }
    // Zero-terminated name: up to the rest of the payload; the zero is consumed, not kept. A short
    // stream is left to the reader's checks after the atom.
    std::string name;
    // The bound is the payload, not the terminator, so a name without a zero cannot run into the
    // next atom. With a 30-byte payload at most 6 characters are taken; a 3-letter name and its
    // zero use 4 bytes and leave 2 unread.
    for (std::int64_t left = payload - 24; left > 0; --left) {
        // Kept as int so that the end-of-file value stays distinct from a 0xFF byte, which is a
        // legal character of the name.
        const int c = in.get();
        if (c == 0 || c == std::char_traits<char>::eof())
            break;
        // The length is not known in advance here, so each character is charged as it arrives,
        // before the string grows.
        chargeKeptBytes(1);
        name += static_cast<char>(c);
    }
    hdlr->setComponentName(name);
}

MediaInformationAtomFactory::MediaInformationAtomFactory()
{
    addChildFactory(std::make_shared<VideoMediaInformationHeaderAtomFactory>());
    addChildFactory(std::make_shared<SoundMediaInformationHeaderAtomFactory>());
    addChildFactory(std::make_shared<BaseMediaInformationHeaderAtomFactory>());
    // The handler reference is registered both here and directly under the media atom, since
    // QuickTime files carry one at each level. Both places use the same factory class and so the
    // same name handling code.
    addChildFactory(std::make_shared<HandlerReferenceAtomFactory>());
    addChildFactory(std::make_shared<DataInformationAtomFactory>());
    addChildFactory(std::make_shared<SampleTableAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(MediaInformationAtomFactory, MediaInformationAtom, "minf")

MOVAPI_DEFINE_FACTORY_TYPE(VideoMediaInformationHeaderAtomFactory, VideoMediaInformationHeaderAtom, "vmhd")

void VideoMediaInformationHeaderAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                       std::shared_ptr<std::istream> stream, InputLocator* locator)
{
    const std::shared_ptr<VideoMediaInformationHeaderAtom> vmhd =
        atomAs<VideoMediaInformationHeaderAtom>(atom, "is VideoMediaInformationHeaderAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    // Four 16-bit fields after the 4 bytes of version and flags make 12 the smallest payload.
    util::assertion_check(signedPayloadSize(*vmhd) > 11, "valid vmhd atom size");
    std::istream& in = *stream;
    vmhd->setGraphicsMode(readUInt16(in));
    vmhd->setOpColorRed(readUInt16(in));
    vmhd->setOpColorGreen(readUInt16(in));
    vmhd->setOpColorBlue(readUInt16(in));
}

MOVAPI_DEFINE_FACTORY_TYPE(SoundMediaInformationHeaderAtomFactory, SoundMediaInformationHeaderAtom, "smhd")

void SoundMediaInformationHeaderAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                       std::shared_ptr<std::istream> stream, InputLocator* locator)
{
    const std::shared_ptr<SoundMediaInformationHeaderAtom> smhd =
        atomAs<SoundMediaInformationHeaderAtom>(atom, "is SoundMediaInformationHeaderAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    // Version and flags plus two 16-bit fields need 8 bytes.
    util::assertion_check(signedPayloadSize(*smhd) > 7, "valid smhd atom size");
    std::istream& in = *stream;
    smhd->setBalance(readUInt16(in));
    smhd->setReserved(readUInt16(in));
}

BaseMediaInformationHeaderAtomFactory::BaseMediaInformationHeaderAtomFactory()
{
    // Timecode details sit two levels down: this atom holds the timecode atom, whose own factory
    // registers the one that reads the text and colour fields.
    addChildFactory(std::make_shared<BaseMediaInfoAtomFactory>());
    addChildFactory(std::make_shared<TimecodeAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(BaseMediaInformationHeaderAtomFactory, BaseMediaInformationHeaderAtom, "gmhd")

MOVAPI_DEFINE_FACTORY_TYPE(BaseMediaInfoAtomFactory, BaseMediaInfoAtom, "gmin")

void BaseMediaInfoAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                         InputLocator* locator)
{
    const std::shared_ptr<BaseMediaInfoAtom> gmin = atomAs<BaseMediaInfoAtom>(atom, "is BaseMediaInfoAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    // The smallest payload is 16 bytes, 4 for version and flags and six 16-bit fields.
    util::assertion_check(signedPayloadSize(*gmin) > 15, "valid gmin atom size");
    std::istream& in = *stream;
    gmin->setGraphicsMode(readUInt16(in));
    gmin->setOpColorRed(readUInt16(in));
    gmin->setOpColorGreen(readUInt16(in));
    gmin->setOpColorBlue(readUInt16(in));
    gmin->setBalance(readUInt16(in));
    gmin->setReserved(readUInt16(in));
}

TimecodeAtomFactory::TimecodeAtomFactory()
{
    addChildFactory(std::make_shared<TimecodeMediaInformationHeaderAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(TimecodeAtomFactory, TimecodeAtom, "tmcd")

MOVAPI_DEFINE_FACTORY_TYPE(TimecodeMediaInformationHeaderAtomFactory, TimecodeMediaInformationHeaderAtom, "tcmi")

void TimecodeMediaInformationHeaderAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                          std::shared_ptr<std::istream> stream,
                                                          InputLocator* locator)
{
    const std::shared_ptr<TimecodeMediaInformationHeaderAtom> tcmi =
        atomAs<TimecodeMediaInformationHeaderAtom>(atom, "is TimecodeMediaInformationHeaderAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    const std::int64_t payload = signedPayloadSize(*tcmi);
    // Ten 16-bit fields after version and flags end at byte 24, so one more byte is needed for the
    // length of the font name.
    util::assertion_check(payload > 24, "valid tcmi atom size");
    std::istream& in = *stream;
    tcmi->setTextFont(readUInt16(in));
    tcmi->setTextFace(readUInt16(in));
    tcmi->setTextSize(readUInt16(in));
    tcmi->setReserved(readUInt16(in));
    tcmi->setTextColorRed(readUInt16(in));
    tcmi->setTextColorGreen(readUInt16(in));
    tcmi->setTextColorBlue(readUInt16(in));
    tcmi->setBackgroundColorRed(readUInt16(in));
    tcmi->setBackgroundColorGreen(readUInt16(in));
    tcmi->setBackgroundColorBlue(readUInt16(in));
    const std::uint8_t length = readUInt8(in);
    // The length byte must be read before this check can be made. A 32-byte payload leaves room
    // for a font name of up to 7 bytes; a shorter name leaves the rest of the payload unread.
    util::assertion_check(payload >= length + 25, "valid tcmi atom size");
    tcmi->setFontName(readText(in, length));
}

DataInformationAtomFactory::DataInformationAtomFactory()
{
    addChildFactory(std::make_shared<DataReferenceAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(DataInformationAtomFactory, DataInformationAtom, "dinf")

DataReferenceAtomFactory::DataReferenceAtomFactory()
{
    // The parser below reads its entries itself, and this child is what turns them into the class
    // its cast demands.
    addChildFactory(std::make_shared<DataReferenceElementAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(DataReferenceAtomFactory, DataReferenceAtom, "dref")

void DataReferenceAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                         InputLocator* locator)
{
    const std::shared_ptr<DataReferenceAtom> dref = atomAs<DataReferenceAtom>(atom, "is DataReferenceAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    // Makes sure that the entry count itself, 4 bytes after version and flags, lies within the
    // payload. An atom of exactly 8 bytes passes, and with a count of 0 it yields an empty list.
    util::assertion_check(signedPayloadSize(*dref) > 7, "valid dref atom size");
    const std::uint32_t count = readUInt32(*stream);
    // The list grows entry by entry: each entry is a whole atom of at least 8 bytes, so a count
    // beyond the stream fails at the first missing header.
    std::vector<std::shared_ptr<DataReferenceElementAtom>> entries;
    for (std::uint32_t i = 0; i < count; ++i)
        entries.push_back(atomAs<DataReferenceElementAtom>(readAtom(stream, locator), "is DataReferenceElementAtom"));
    // Stored only after the last entry was read and cast, so a failure part way never leaves a
    // partial list in the atom.
    dref->setDataReferences(entries);
}

// Takes any type code, because the type of an entry says what kind of reference it is and this
// program keeps them all alike. That is why it must stay the sole child of its parent: it would
// also match codes meant for a sibling.
bool DataReferenceElementAtomFactory::matchesType(const std::uint32_t&)
{
    return true;
}

std::shared_ptr<QTAtom> DataReferenceElementAtomFactory::createAtom()
{
    return std::make_shared<DataReferenceElementAtom>();
}

void DataReferenceElementAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                                InputLocator* locator)
{
    const std::shared_ptr<DataReferenceElementAtom> element =
        atomAs<DataReferenceElementAtom>(atom, "is DataReferenceElementAtom");
    // Once version and flags are consumed, the rest of the payload is opaque reference data: a
    // payload of 20 bytes leaves 16 to keep, and one of 4 leaves an empty block.
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    // Byte by byte up to the payload's end: bytes the stream does not hold would fail the first
    // missing get(), so that is checked before anything grows.
    const std::uint64_t count = static_cast<std::uint64_t>(signedPayloadSize(*element) - 4);
    requireStreamBytes(*stream, count);
    chargeKeptBytes(count);
    std::vector<std::uint8_t> data = readBlock(*stream, count);
    // Tests both the size and the stream state, so a read that ended early is not stored as if it
    // were complete.
    util::assertion_check(data.size() == count && stream->good(), "successful get()");
    element->setData(data);
}

} // namespace movapi
