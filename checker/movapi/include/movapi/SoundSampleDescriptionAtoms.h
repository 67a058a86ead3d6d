// The 24-bit integer sound sample description ("in24") with 'chan' and 'wave' ('frma', 'enda', the
// terminator), and the timecode sample description ("tmcd") with its 'name' atom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <movapi/SampleTableAtoms.h>

namespace movapi {

// The fields follow the 8 common bytes that the base description holds. SampleRate is 16.16 fixed
// point, so 48000 Hz is 0xBB800000 and the whole hertz are sampleRate >> 16. CompressionID is the
// only signed number here. Extension atoms are kept as base pointers, so a user finds 'chan' or
// 'wave' by a dynamic cast.
class SoundSampleDescriptionAtom : public SampleDescriptionElementAtom {
    MOVAPI_ATOM_FIELD(std::uint16_t, Version, version) // must be 1
    MOVAPI_ATOM_FIELD(std::uint16_t, RevisionLevel, revisionLevel)
    MOVAPI_ATOM_FIELD(std::uint32_t, Vendor, vendor)
    MOVAPI_ATOM_FIELD(std::uint16_t, NumberOfChannels, numberOfChannels)
    MOVAPI_ATOM_FIELD(std::uint16_t, SampleSize, sampleSize)
    MOVAPI_ATOM_FIELD(std::int16_t, CompressionID, compressionID)
    MOVAPI_ATOM_FIELD(std::uint16_t, PacketSize, packetSize)
    MOVAPI_ATOM_FIELD(std::uint32_t, SampleRate, sampleRate) // 16.16
    MOVAPI_ATOM_FIELD(std::uint32_t, SamplesPerPacket, samplesPerPacket)
    MOVAPI_ATOM_FIELD(std::uint32_t, BytesPerPacket, bytesPerPacket)
    MOVAPI_ATOM_FIELD(std::uint32_t, BytesPerFrame, bytesPerFrame)
    MOVAPI_ATOM_FIELD(std::uint32_t, BytesPerSample, bytesPerSample)
    MOVAPI_ATOM_FIELD(std::vector<std::shared_ptr<QTAtom>>, ExtensionAtoms, extensionAtoms) // file order
};

// The coordinates start out empty; only a description filled from a file has the three values, so
// check the size before indexing one made by hand.
struct AudioChannelDescription {
    std::uint32_t label = 0;
    std::uint32_t flags = 0;
    std::vector<float> coordinates; // three, bit patterns as read
};

// Being a full atom, it has its version and flags ahead of LayoutTag. No separate count is kept:
// the number of descriptions is the size of the vector.
class AudioChannelLayoutAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, LayoutTag, layoutTag)
    MOVAPI_ATOM_FIELD(std::uint32_t, ChannelBitmap, channelBitmap)
    MOVAPI_ATOM_FIELD(std::vector<AudioChannelDescription>, ChannelDescriptions, channelDescriptions)
};

// Adds no field. The class of its own lets a dynamic cast tell 'wave' from other containers, and
// its content is reached through the container's children.
class DecompressionParametersSoundSampleDescriptionExtensionAtom : public QTContainerAtom {};

class FormatSoundSampleDescriptionExtensionAtom : public QTAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, DataFormat, dataFormat)
};

// The flag is kept as the 16-bit number of the file and not as a bool, so other values than 0 and
// 1 stay visible.
class EndianSoundSampleDescriptionExtensionAtom : public QTAtom {
    MOVAPI_ATOM_FIELD(std::uint16_t, LittleEndian, littleEndian)
};

// Type 0 inside 'wave'.
class TerminatorSoundSampleDescriptionExtensionAtom : public QTAtom {};

// TimeScale divided by FrameDuration gives the frame rate, and NumberOfFrames is the rounded count
// per second: 30000 and 1001 go with 30. SourceReferenceAtom is a single base pointer; test it for
// null and cast it to the name atom before use.
class TimecodeSampleDescriptionAtom : public SampleDescriptionElementAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, Reserved1, reserved1)
    MOVAPI_ATOM_FIELD(std::uint32_t, Flags, flags) // bit 0: drop frame
    MOVAPI_ATOM_FIELD(std::uint32_t, TimeScale, timeScale)
    MOVAPI_ATOM_FIELD(std::uint32_t, FrameDuration, frameDuration)
    MOVAPI_ATOM_FIELD(std::uint8_t, NumberOfFrames, numberOfFrames)
    MOVAPI_ATOM_FIELD(std::uint8_t, Reserved2, reserved2)
    MOVAPI_ATOM_FIELD(std::shared_ptr<QTAtom>, SourceReferenceAtom, sourceReferenceAtom)
};

class TimecodeNameSourceReferenceAtom : public QTAtom {
    MOVAPI_ATOM_FIELD(std::uint16_t, LanguageCode, languageCode)
    MOVAPI_ATOM_FIELD(std::string, Name, name)
};

// Takes "in24". Children: "wave", "chan".
class SoundSampleDescriptionAtomFactory : public SampleDescriptionElementAtomFactory {
public:
    // The factories here that list children declare a constructor, while the leaf factories keep
    // the implicit one.
    SoundSampleDescriptionAtomFactory();
    MOVAPI_FACTORY_SLOTS
};

class AudioChannelLayoutAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// Children: "frma", "enda", the terminator.
class DecompressionParametersSoundSampleDescriptionExtensionAtomFactory : public QTContainerAtomFactory {
public:
    DecompressionParametersSoundSampleDescriptionExtensionAtomFactory();
    // Only the type check and the creation of the atom are overridden; reading the payload stays
    // with the container base.
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

class FormatSoundSampleDescriptionExtensionAtomFactory : public QTAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class EndianSoundSampleDescriptionExtensionAtomFactory : public QTAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class TerminatorSoundSampleDescriptionExtensionAtomFactory : public QTAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// Takes "tmcd". Children: "name".
class TimecodeSampleDescriptionAtomFactory : public SampleDescriptionElementAtomFactory {
public:
    TimecodeSampleDescriptionAtomFactory();
    MOVAPI_FACTORY_SLOTS
};

class TimecodeNameSourceReferenceAtomFactory : public QTAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

} // namespace movapi
