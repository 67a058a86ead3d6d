// Factories of the 24-bit integer sound sample description, its extensions, and the timecode sample
// description.
#include <movapi/SoundSampleDescriptionAtoms.h>

#include <cstring>

#include <movapi/AtomReading.h>
#include <mxf/constants/FourCC.h>

#include "ExtensionAtoms.h"

namespace movapi {

// Builds atom objects from the bytes of a QuickTime sound description, the atoms nested in it, and
// a timecode description. The factories form a tree: a constructor registers the child factories
// whose atoms may be nested, matchesType and createAtom select and make the object, and parseAtom
// fills it. The parseAtom methods share one order: cast the atom to its own class, run the base
// class parse, check the payload size, then read the fields in file order. The stream position is
// the state they share, so a read that is added, dropped or moved shifts the fields after it.
SoundSampleDescriptionAtomFactory::SoundSampleDescriptionAtomFactory()
{
    addChildFactory(std::make_shared<QTUnknownAtomFactory>());
    addChildFactory(std::make_shared<DecompressionParametersSoundSampleDescriptionExtensionAtomFactory>());
    addChildFactory(std::make_shared<AudioChannelLayoutAtomFactory>());
}

bool SoundSampleDescriptionAtomFactory::matchesType(const std::uint32_t& type)
{
    return type == FOURCC_IN24;
}

std::shared_ptr<QTAtom> SoundSampleDescriptionAtomFactory::createAtom()
{
    return std::make_shared<SoundSampleDescriptionAtom>();
}

void SoundSampleDescriptionAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                                  InputLocator* locator)
{
    // The cast gives a typed view of the atom passed in, so the setters below fill the object the
    // caller already holds.
    const std::shared_ptr<SoundSampleDescriptionAtom> sound =
        atomAs<SoundSampleDescriptionAtom>(atom, "is SoundSampleDescriptionAtom");
    // The base parse has to come first: the type and payload size used below are taken from the
    // atom after it, and the field reads continue from where it leaves the stream.
    SampleDescriptionElementAtomFactory::parseAtom(atom, stream, locator);
    const std::string sizeCheck = "valid " + fourCCText(sound->getType()) + " atom size";
    // A signed size keeps the later subtraction of the fixed part in plain signed arithmetic,
    // where a short atom cannot wrap to a huge length.
    const std::int64_t payload = signedPayloadSize(*sound);
    // The 44 bytes are the 8 that open a QuickTime sample description (6 reserved, then a 2-byte
    // data reference index) plus the 36 bytes of fields read below. A payload of 43 fails here,
    // before the reads could run into the bytes of the next atom.
    if (payload < 44)
        throw util::assertion_failure(sizeCheck);
    std::istream& in = *stream;
    sound->setVersion(readUInt16(in));
    // Version 1 is the layout that carries the four 32-bit packet, frame and sample sizes read
    // last. A version 0 description ends after the sample rate, so these reads would take its
    // extension bytes for fields.
    util::assertion_check(sound->getVersion() == 1, "supported SoundSampleDescriptionAtom version");
    sound->setRevisionLevel(readUInt16(in));
    sound->setVendor(readUInt32(in));
    sound->setNumberOfChannels(readUInt16(in));
    sound->setSampleSize(readUInt16(in));
    // The 16 bits are reinterpreted as a signed number: 0xFFFE is stored as -2.
    sound->setCompressionID(static_cast<std::int16_t>(readUInt16(in)));
    sound->setPacketSize(readUInt16(in));
    sound->setSampleRate(readUInt32(in));
    sound->setSamplesPerPacket(readUInt32(in));
    sound->setBytesPerPacket(readUInt32(in));
    sound->setBytesPerFrame(readUInt32(in));
    sound->setBytesPerSample(readUInt32(in));
    // What the fixed part leaves belongs to the extension atoms: a payload of 60 hands on 16
    // bytes, one of 44 hands on 0. The size check above keeps the difference from being negative.
    sound->setExtensionAtoms(readExtensionAtoms(*this, stream, locator, payload - 44, sizeCheck));
}

MOVAPI_DEFINE_FACTORY_TYPE(AudioChannelLayoutAtomFactory, AudioChannelLayoutAtom, "chan")

void AudioChannelLayoutAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                              InputLocator* locator)
{
    const std::shared_ptr<AudioChannelLayoutAtom> chan = atomAs<AudioChannelLayoutAtom>(atom, "is AudioChannelLayoutAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    const std::int64_t payload = signedPayloadSize(*chan);
    // The 16 bytes are the 4 of version and flags that open a full atom, then the layout tag, the
    // channel bitmap and the description count.
    util::assertion_check(payload >= 16, "valid chan atom size");
    std::istream& in = *stream;
    chan->setLayoutTag(readUInt32(in));
    chan->setChannelBitmap(readUInt32(in));
    // The count is widened to 64 bits before it is multiplied, so 20 * count cannot wrap even for
    // the largest 32-bit count.
    const std::uint64_t count = readUInt32(in);
    // A description takes 20 bytes: label, flags and three 4-byte coordinates. Two of them need a
    // payload of at least 16 + 40 = 56. The cast to unsigned is sound because the payload is
    // already known to be 16 or more.
    util::assertion_check(static_cast<std::uint64_t>(payload) >= 16 + 20 * count, "valid chan atom size");
    // The payload size is itself a number from the file, so passing the check above does not prove
    // that the bytes exist. This test and the charge below must stay ahead of the vector, whose
    // size comes from the count.
    requireStreamBytes(in, 20 * count);
    // The three floats are charged on top of the struct because push_back places them in storage
    // of their own, which sizeof does not include.
    chargeKeptBytes(sizeof(AudioChannelDescription) * count + 3 * sizeof(float) * count);
    std::vector<AudioChannelDescription> descriptions(static_cast<std::size_t>(count));
    for (AudioChannelDescription& description : descriptions) {
        description.label = readUInt32(in);
        description.flags = readUInt32(in);
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t bits = readUInt32(in);
            float coordinate = 0;
            // Copying the bits keeps the number the file encodes, where a cast from the integer
            // would convert its value: 0x3F800000 becomes 1.0, not 1065353216.0.
            std::memcpy(&coordinate, &bits, sizeof coordinate);
            description.coordinates.push_back(coordinate);
        }
    }
    chan->setChannelDescriptions(std::move(descriptions));
}

DecompressionParametersSoundSampleDescriptionExtensionAtomFactory::
    DecompressionParametersSoundSampleDescriptionExtensionAtomFactory()
{
    addChildFactory(std::make_shared<FormatSoundSampleDescriptionExtensionAtomFactory>());
    addChildFactory(std::make_shared<EndianSoundSampleDescriptionExtensionAtomFactory>());
    addChildFactory(std::make_shared<TerminatorSoundSampleDescriptionExtensionAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(DecompressionParametersSoundSampleDescriptionExtensionAtomFactory,
                           DecompressionParametersSoundSampleDescriptionExtensionAtom, "wave")

MOVAPI_DEFINE_FACTORY_TYPE(FormatSoundSampleDescriptionExtensionAtomFactory, FormatSoundSampleDescriptionExtensionAtom,
                           "frma")

void FormatSoundSampleDescriptionExtensionAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                                 std::shared_ptr<std::istream> stream,
                                                                 InputLocator* locator)
{
    const std::shared_ptr<FormatSoundSampleDescriptionExtensionAtom> frma =
        atomAs<FormatSoundSampleDescriptionExtensionAtom>(atom, "is FormatSoundSampleDescriptionExtensionAtom atom");
    QTAtomFactory::parseAtom(atom, stream, locator);
    // A longer payload is accepted, and only its first 4 bytes are used.
    util::assertion_check(signedPayloadSize(*frma) >= 4, "valid frma atom size");
    frma->setDataFormat(readUInt32(*stream));
}

MOVAPI_DEFINE_FACTORY_TYPE(EndianSoundSampleDescriptionExtensionAtomFactory, EndianSoundSampleDescriptionExtensionAtom,
                           "enda")

void EndianSoundSampleDescriptionExtensionAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                                 std::shared_ptr<std::istream> stream,
                                                                 InputLocator* locator)
{
    const std::shared_ptr<EndianSoundSampleDescriptionExtensionAtom> enda =
        atomAs<EndianSoundSampleDescriptionExtensionAtom>(atom, "is EndianSoundSampleDescriptionExtensionAtom atom");
    QTAtomFactory::parseAtom(atom, stream, locator);
    util::assertion_check(signedPayloadSize(*enda) >= 2, "valid enda atom size");
    enda->setLittleEndian(readUInt16(*stream));
}

bool TerminatorSoundSampleDescriptionExtensionAtomFactory::matchesType(const std::uint32_t& type)
{
    // The terminator has no printable code: its type field is four zero bytes.
    return type == 0;
}

std::shared_ptr<QTAtom> TerminatorSoundSampleDescriptionExtensionAtomFactory::createAtom()
{
    return std::make_shared<TerminatorSoundSampleDescriptionExtensionAtom>();
}

void TerminatorSoundSampleDescriptionExtensionAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                                     std::shared_ptr<std::istream> stream,
                                                                     InputLocator* locator)
{
    const std::shared_ptr<TerminatorSoundSampleDescriptionExtensionAtom> terminator =
        atomAs<TerminatorSoundSampleDescriptionExtensionAtom>(atom,
                                                              "is TerminatorSoundSampleDescriptionExtensionAtom atom");
    QTAtomFactory::parseAtom(atom, stream, locator);
    // The test is for equality, unlike the minimum sizes of the other atoms: a terminator is a
    // bare header, so one with even a single payload byte fails.
    util::assertion_check(signedPayloadSize(*terminator) == 0, "valid terminator atom size");
}

TimecodeSampleDescriptionAtomFactory::TimecodeSampleDescriptionAtomFactory()
{
    addChildFactory(std::make_shared<QTUnknownAtomFactory>());
    addChildFactory(std::make_shared<TimecodeNameSourceReferenceAtomFactory>());
}

MOVAPI_DEFINE_FACTORY_TYPE(TimecodeSampleDescriptionAtomFactory, TimecodeSampleDescriptionAtom, "tmcd")

void TimecodeSampleDescriptionAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                     std::shared_ptr<std::istream> stream, InputLocator* locator)
{
    const std::shared_ptr<TimecodeSampleDescriptionAtom> timecode =
        atomAs<TimecodeSampleDescriptionAtom>(atom, "is TimecodeSampleDescriptionAtom");
    SampleDescriptionElementAtomFactory::parseAtom(atom, stream, locator);
    // The payload also decides at the end whether a child is read. An atom header takes 8 bytes,
    // so a payload of 33 leaves 7 and no child is read, while 34 leaves 8 and one is.
    const std::int64_t payload = signedPayloadSize(*timecode);
    // The 26 bytes are the 8 common to sample descriptions, four 32-bit fields and two single
    // bytes.
    if (payload < 26)
        throw util::assertion_failure("valid " + fourCCText(timecode->getType()) + " atom size");
    std::istream& in = *stream;
    timecode->setReserved1(readUInt32(in));
    timecode->setFlags(readUInt32(in));
    timecode->setTimeScale(readUInt32(in));
    timecode->setFrameDuration(readUInt32(in));
    timecode->setNumberOfFrames(readUInt8(in));
    timecode->setReserved2(readUInt8(in));
    // One child at most; bytes after it are the reader's extra data.
    if (payload - 26 >= 8)
        timecode->setSourceReferenceAtom(readAtom(stream, locator));
}

MOVAPI_DEFINE_FACTORY_TYPE(TimecodeNameSourceReferenceAtomFactory, TimecodeNameSourceReferenceAtom, "name")

void TimecodeNameSourceReferenceAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom,
                                                       std::shared_ptr<std::istream> stream, InputLocator* locator)
{
    const std::shared_ptr<TimecodeNameSourceReferenceAtom> name =
        atomAs<TimecodeNameSourceReferenceAtom>(atom, "is TimecodeNameSourceReferenceAtom atom");
    QTAtomFactory::parseAtom(atom, stream, locator);
    const std::int64_t payload = signedPayloadSize(*name);
    // This first check covers only the length and language code, which must be read before the
    // text can be measured.
    util::assertion_check(payload >= 4, "valid name atom size");
    std::istream& in = *stream;
    const std::uint16_t length = readUInt16(in);
    name->setLanguageCode(readUInt16(in));
    // The sum is computed as int, so a 16-bit length cannot wrap it. With a payload of 15, a
    // length of 11 passes and 12 fails.
    util::assertion_check(payload >= length + 4, "valid name atom size");
    name->setName(readText(in, length));
}

} // namespace movapi
