// Sample-table atoms: 'stbl', the sample description list 'stsd' with its generic element, 'stts',
// 'stsc', 'stsz' and the chunk offsets 'stco'/'co64'.
#pragma once

#include <cstdint>
#include <vector>

#include <movapi/QTAtomFactory.h>

namespace movapi {

class SampleTableAtom : public QTContainerAtom {};

// The common start of every sample description; the video, sound and timecode descriptions derive
// from it.
class SampleDescriptionElementAtom : public QTAtom {
    MOVAPI_ATOM_FIELD(std::vector<std::uint8_t>, Reserved, reserved) // 6 bytes
    MOVAPI_ATOM_FIELD(std::uint16_t, DataReferenceIndex, dataReferenceIndex)
};

// A full atom that holds atoms without being a container.
class SampleDescriptionAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::vector<std::shared_ptr<SampleDescriptionElementAtom>>, SampleDescriptions,
                      sampleDescriptions)
};

struct TimeToSampleEntry {
    std::uint32_t sampleCount = 0;
    std::uint32_t sampleDuration = 0; // media time scale
};

class TimeToSampleAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::vector<TimeToSampleEntry>, Entries, entries)
};

struct SampleToChunkEntry {
    std::uint32_t firstChunk = 0;
    std::uint32_t samplesPerChunk = 0;
    std::uint32_t sampleDescriptionID = 0;
};

class SampleToChunkAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::vector<SampleToChunkEntry>, Entries, entries)
};

class SampleSizeAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, SampleSize, sampleSize) // 0 when the table follows
    MOVAPI_ATOM_FIELD(std::uint32_t, SampleCount, sampleCount)
    MOVAPI_ATOM_FIELD(std::vector<std::uint32_t>, SampleSizes, sampleSizes)
};

// 'stco' (32-bit offsets, widened) and 'co64'.
class ChunkOffsetAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::vector<std::uint64_t>, ChunkOffsets, chunkOffsets)
};

// Children: "stsd", "stts", "stsc", "stsz", "free", "stco"/"co64".
class SampleTableAtomFactory : public QTContainerAtomFactory {
public:
    SampleTableAtomFactory();
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

// Children: the element factory, then the video, sound and timecode descriptions; no unknown-atom
// factory.
class SampleDescriptionAtomFactory : public QTFullAtomFactory {
public:
    SampleDescriptionAtomFactory();
    MOVAPI_FACTORY_SLOTS
};

// Takes every type (warning "unknown sample description element atom " + type when a handler is
// set); its parse reads the 8 common bytes and starts the parse of every derived description.
class SampleDescriptionElementAtomFactory : public QTAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class TimeToSampleAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class SampleToChunkAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class SampleSizeAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

class ChunkOffsetAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

} // namespace movapi
