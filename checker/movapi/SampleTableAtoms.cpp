// Factories of the sample-table atoms and of the generic sample description element.
#include <movapi/SampleTableAtoms.h>

#include <klvmxf/ErrorHandler.h>
#include <movapi/AtomReading.h>
#include <movapi/SoundSampleDescriptionAtoms.h>
#include <movapi/VideoSampleDescriptionAtoms.h>
#include <mxf/constants/MOVErrorCodes.h>

namespace movapi {

namespace {

// Reads the entry count of a table whose payload must be exactly 8 + entrySize x count, and makes
// sure the entries are in the stream and may be kept before anything is set aside for them.
std::uint32_t readTableCount(std::istream& in, std::int64_t payload, std::uint64_t entrySize,
                             std::uint64_t keptEntrySize, const char* sizeCheck)
{
    const std::uint32_t count = readUInt32(in);
    // The 8 bytes are the version and flags word plus this count. Three 8-byte entries need a
    // payload of exactly 32. The product is formed in 64 bits, so a huge count can't wrap around
    // to a matching size. Callers rule out a payload below 8 before the cast.
    util::assertion_check(static_cast<std::uint64_t>(payload) == 8 + entrySize * count, sizeCheck);
    // Both calls come before the caller's reserve, so a count that the stream can't back up fails
    // before memory is taken for it.
    requireStreamBytes(in, entrySize * count);
    chargeKeptBytes(keptEntrySize * count);
    return count;
}

} // namespace

SampleTableAtomFactory::SampleTableAtomFactory()
{
    // The types matched here don't overlap, so their order among themselves doesn't matter.
    addChildFactory(std::make_shared<SampleDescriptionAtomFactory>());
    addChildFactory(std::make_shared<TimeToSampleAtomFactory>());
    addChildFactory(std::make_shared<SampleToChunkAtomFactory>());
    addChildFactory(std::make_shared<SampleSizeAtomFactory>());
    addChildFactory(std::make_shared<FreeSpaceAtomFactory>());
    addChildFactory(std::make_shared<ChunkOffsetAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(SampleTableAtomFactory, SampleTableAtom, "stbl")

SampleDescriptionAtomFactory::SampleDescriptionAtomFactory()
{
    // Accepts every type, so it must come first: the search in readAtomAt runs backwards and asks
    // it last. Added after the others, it would take the video, sound and timecode entries as
    // well.
    addChildFactory(std::make_shared<SampleDescriptionElementAtomFactory>());
    addChildFactory(std::make_shared<VideoSampleDescriptionAtomFactory>());
    addChildFactory(std::make_shared<SoundSampleDescriptionAtomFactory>());
    addChildFactory(std::make_shared<TimecodeSampleDescriptionAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(SampleDescriptionAtomFactory, SampleDescriptionAtom, "stsd")

void SampleDescriptionAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                             InputLocator* locator)
{
    const std::shared_ptr<SampleDescriptionAtom> stsd = atomAs<SampleDescriptionAtom>(atom, "is SampleDescriptionAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    // Room for the version and flags word and the entry count.
    util::assertion_check(signedPayloadSize(*stsd) > 7, "valid stsd atom size");
    const std::uint32_t count = readUInt32(*stream);
    // Grows entry by entry: every entry is a whole atom, so a count beyond the stream fails at the
    // first missing header.
    std::vector<std::shared_ptr<SampleDescriptionElementAtom>> descriptions;
    // Each entry is read as a nested atom with its own header and size check. The count is not
    // compared with the payload here; entries that run past the atom make the remainder in
    // readAtomAt negative, and unused bytes are skipped there.
    for (std::uint32_t i = 0; i < count; ++i)
        descriptions.push_back(
            atomAs<SampleDescriptionElementAtom>(readAtom(stream, locator), "is SampleDescriptionElementAtom"));
    stsd->setSampleDescriptions(descriptions);
}

// Asking has a side effect: the warning is given here and not in parseAtom. That works because the
// question comes only after the other factories of the sample description atom have refused the
// type.
bool SampleDescriptionElementAtomFactory::matchesType(const std::uint32_t& type)
{
    if (errorHandler)
        errorHandler->warning(E_MOV_UNKNOWN_ATOM, "unknown sample description element atom " + fourCCText(type));
    return true;
}

std::shared_ptr<QTAtom> SampleDescriptionElementAtomFactory::createAtom()
{
    return std::make_shared<SampleDescriptionElementAtom>();
}

void SampleDescriptionElementAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                    std::shared_ptr<std::istream> stream, InputLocator* locator)
{
    const std::shared_ptr<SampleDescriptionElementAtom> element =
        atomAs<SampleDescriptionElementAtom>(atom, "is SampleDescriptionElementAtom");
    QTAtomFactory::parseAtom(atom, stream, locator);
    // These 8 bytes are the six reserved ones and the two-byte data reference index.
    util::assertion_check(signedPayloadSize(*element) > 7, "valid sample description atom size");
    std::istream& in = *stream;
    std::vector<std::uint8_t> reserved;
    // The reserved bytes are kept as they were read and are not required to be zero.
    for (int i = 0; i < 6; ++i)
        reserved.push_back(readUInt8(in));
    element->setReserved(reserved);
    // Reading stops here. For an entry of no known kind, readAtomAt skips the rest of the payload
    // as extra data.
    element->setDataReferenceIndex(readUInt16(in));
}

MOVAPI_DEFINE_FACTORY_TYPE(TimeToSampleAtomFactory, TimeToSampleAtom, "stts")

void TimeToSampleAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                        InputLocator* locator)
{
    const std::shared_ptr<TimeToSampleAtom> stts = atomAs<TimeToSampleAtom>(atom, "is TimeToSampleAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    const std::int64_t payload = signedPayloadSize(*stts);
    // Makes sure the count itself is inside the atom, and that the payload is positive when
    // readTableCount casts it to unsigned.
    util::assertion_check(payload > 7, "valid stts atom size");
    std::istream& in = *stream;
    // An entry takes 8 bytes in the file, while the charge uses the size of the struct that is
    // kept in memory.
    const std::uint32_t count = readTableCount(in, payload, 8, sizeof(TimeToSampleEntry), "valid stts atom size");
    std::vector<TimeToSampleEntry> entries;
    // Reserving is bounded by now, because readTableCount has matched the count against both the
    // atom and the stream.
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        TimeToSampleEntry entry;
        entry.sampleCount = readUInt32(in);
        entry.sampleDuration = readUInt32(in);
        entries.push_back(entry);
    }
    stts->setEntries(std::move(entries));
}

MOVAPI_DEFINE_FACTORY_TYPE(SampleToChunkAtomFactory, SampleToChunkAtom, "stsc")

void SampleToChunkAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                         InputLocator* locator)
{
    const std::shared_ptr<SampleToChunkAtom> stsc = atomAs<SampleToChunkAtom>(atom, "is SampleToChunkAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    const std::int64_t payload = signedPayloadSize(*stsc);
    util::assertion_check(payload > 7, "valid stsc atom size");
    std::istream& in = *stream;
    // Three 32-bit fields make 12 bytes an entry, so two entries need a payload of 8 + 24 = 32.
    const std::uint32_t count = readTableCount(in, payload, 12, sizeof(SampleToChunkEntry), "valid stsc atom size");
    std::vector<SampleToChunkEntry> entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        SampleToChunkEntry entry;
        // The fields are read one by one in file order, as the numbers are big-endian and the
        // struct can't be filled directly from the stream.
        entry.firstChunk = readUInt32(in);
        entry.samplesPerChunk = readUInt32(in);
        entry.sampleDescriptionID = readUInt32(in);
        entries.push_back(entry);
    }
    stsc->setEntries(std::move(entries));
}

MOVAPI_DEFINE_FACTORY_TYPE(SampleSizeAtomFactory, SampleSizeAtom, "stsz")

void SampleSizeAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                      InputLocator* locator)
{
    const std::shared_ptr<SampleSizeAtom> stsz = atomAs<SampleSizeAtom>(atom, "is SampleSizeAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    const std::int64_t payload = signedPayloadSize(*stsz);
    // One field more than the other tables: version and flags, the common sample size and the
    // sample count, 4 bytes each.
    util::assertion_check(payload > 11, "valid stsz atom size");
    std::istream& in = *stream;
    stsz->setSampleSize(readUInt32(in));
    stsz->setSampleCount(readUInt32(in));
    // A nonzero size applies to all samples and no table follows, so the list of sizes is not set
    // and the count is kept without a check against the payload.
    if (stsz->getSampleSize() != 0)
        return;
    // Widened to 64 bits so that 4 * count can't wrap. readTableCount doesn't fit here because the
    // count comes second, after 12 fixed bytes instead of 8: five samples need 12 + 20 = 32.
    const std::uint64_t count = stsz->getSampleCount();
    util::assertion_check(static_cast<std::uint64_t>(payload) == 12 + 4 * count, "valid stsz atom size");
    // The same order as in readTableCount: the bytes must be in the stream and the charge accepted
    // before the vector reserves its memory.
    requireStreamBytes(in, 4 * count);
    chargeKeptBytes(4 * count);
    std::vector<std::uint32_t> sizes;
    sizes.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i)
        sizes.push_back(readUInt32(in));
    stsz->setSampleSizes(std::move(sizes));
}

bool ChunkOffsetAtomFactory::matchesType(const std::uint32_t& type)
{
    // Both tables end up in one atom class with 64-bit offsets, so users of the atom needn't know
    // which width the file had.
    return isFourCC(type, "stco") || isFourCC(type, "co64");
}

std::shared_ptr<QTAtom> ChunkOffsetAtomFactory::createAtom()
{
    return std::make_shared<ChunkOffsetAtom>();
}

void ChunkOffsetAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                       InputLocator* locator)
{
    const std::shared_ptr<ChunkOffsetAtom> offsets = atomAs<ChunkOffsetAtom>(atom, "is ChunkOffsetAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    const std::int64_t payload = signedPayloadSize(*offsets);
    // The message names the type actually found. It is kept in a local string because
    // readTableCount takes a plain pointer, which has to stay valid during that call.
    const std::string sizeCheck = "valid " + fourCCText(offsets->getType()) + " atom size";
    // Checked before readTableCount casts the payload to unsigned, where a negative value would
    // look huge.
    if (payload < 8)
        throw util::assertion_failure(sizeCheck);
    // The entry width is chosen by the type: 32 bits for "stco", 64 for the other ("co64").
    const int width = isFourCC(offsets->getType(), "stco") ? 4 : 8;
    std::istream& in = *stream;
    // The width sets the size in the file, but 8 bytes are charged per entry either way, because
    // the vector holds 64-bit values. A hundred "stco" entries take 400 bytes in the file and are
    // charged as 800.
    const std::uint32_t count = readTableCount(in, payload, width, sizeof(std::uint64_t), sizeCheck.c_str());
    std::vector<std::uint64_t> entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        entries.push_back(readBigEndian(in, width));
    offsets->setChunkOffsets(std::move(entries));
}

} // namespace movapi
