// Test support of the index validator tests: fixture files with CBE and VBE indexes, a header
// metadata summary given to the validator, and a harness that reads a file through the validator
// and runs the index pass.
#pragma once

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <essence/TotalElementSizeValidator.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf_testing/MXFFixture.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/NALOOverridableLocator.h>
#include <nalo/NALOReaderImpl.h>
#include <nalo/NALOValidationMode.h>
#include <nalo/StructuralMetadata.h>

#include "FileValidatorTestSupport.h"
#include "mxf/MXFIndexValidator.h"
#include "mxf/constants/TamoErrorCodes.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace index_validator_testing {

constexpr std::uint32_t BODY_SID = 1;
constexpr std::uint32_t INDEX_SID = 2;
// Key and length field of every element the fixture writes.
constexpr std::int64_t ELEMENT_OVERHEAD = 16 + 4;
constexpr std::size_t SOUND_SIZE = 64;
// Larger than the footer partition and random index pack together.
constexpr std::size_t CBE_ELEMENT_SIZE = 300;

inline KLVKey pictureKey() { return MPEG_FRAME_WRAP_ELEMENT; }

inline KLVKey soundKey()
{
    return KLVKey{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x16, 0x01, 0x03, 0x00};
}

inline std::size_t pictureSize(std::size_t unit) { return 100 + (unit * 7) % 50; }

inline klvmxf_testing::MXFFixturePartition partition(KLVKey const& key, std::uint32_t bodySID, std::uint32_t indexSID)
{
    klvmxf_testing::MXFFixturePartition p;
    p.key = key;
    p.value = klvmxf_testing::fixturePartitionValue(1, bodySID, indexSID);
    return p;
}

inline MXFIndexTableSegment segmentBase(std::int64_t start, std::int64_t duration, std::uint32_t byteCount)
{
    MXFIndexTableSegment segment;
    segment.indexEditRate = {25, 1};
    segment.indexStartPosition = start;
    segment.indexDuration = duration;
    segment.editUnitByteCount = byteCount;
    segment.indexSID = INDEX_SID;
    segment.bodySID = BODY_SID;
    segment.instanceUID.bytes[15] = static_cast<unsigned char>(start);
    return segment;
}

// `units` edit units of a picture (of varying size) and a sound element in the header partition,
// indexed by VBE segments {start, duration} (entries for the edit units that exist), the first
// element in slice 0 and the second in slice 1. pictureLast puts the sound first.
inline klvmxf_testing::MXFFixture vbeFile(std::size_t units, std::vector<std::pair<std::int64_t, std::int64_t>> const& spans,
                                          bool pictureLast = false)
{
    std::vector<std::int64_t> offsets;
    std::int64_t offset = 0;
    klvmxf_testing::MXFFixturePartition header = partition(CLOSED_COMPLETE_HEADER_PARTITION, BODY_SID, INDEX_SID);
    for (std::size_t unit = 0; unit < units; ++unit) {
        offsets.push_back(offset);
        klvmxf_testing::MXFFixtureContentPackage package;
        package.elements.push_back({pictureKey(), std::vector<unsigned char>(pictureSize(unit), 0x11)});
        package.elements.push_back({soundKey(), std::vector<unsigned char>(SOUND_SIZE, 0x22)});
        if (pictureLast)
            std::swap(package.elements[0], package.elements[1]);
        header.essence.push_back(package);
        offset += 2 * ELEMENT_OVERHEAD + static_cast<std::int64_t>(pictureSize(unit) + SOUND_SIZE);
    }
    for (auto const& [start, duration] : spans) {
        MXFIndexTableSegment segment = segmentBase(start, duration, 0);
        segment.sliceCount = 1;
        segment.deltaEntryArray = {{0, 0, 0}, {0, 1, 0}};
        for (std::int64_t unit = start; unit < start + duration && unit < static_cast<std::int64_t>(units); ++unit) {
            MXFIndexEntry entry;
            entry.flags = 0x80;
            entry.streamOffset = offsets[static_cast<std::size_t>(unit)];
            std::size_t const first = pictureLast ? SOUND_SIZE : pictureSize(static_cast<std::size_t>(unit));
            entry.sliceOffsets = {static_cast<std::uint32_t>(ELEMENT_OVERHEAD + first)};
            segment.indexEntryArray.push_back(entry);
        }
        header.index.push_back(segment);
    }
    klvmxf_testing::MXFFixture fixture;
    fixture.partitions = {header, partition(COMPLETE_FOOTER_PARTITION, 0, 0)};
    return fixture;
}

enum class IndexPlace { Header, Body };

// `units` edit units of one element of CBE_ELEMENT_SIZE bytes, indexed by one CBE segment in the
// header partition (which then holds the essence) or in a body partition with the essence.
inline klvmxf_testing::MXFFixture cbeFile(std::size_t units, IndexPlace place)
{
    klvmxf_testing::MXFFixturePartition essence =
        place == IndexPlace::Header ? partition(CLOSED_COMPLETE_HEADER_PARTITION, BODY_SID, INDEX_SID)
                                    : partition(CLOSED_COMPLETE_BODY_PARTITION, BODY_SID, INDEX_SID);
    for (std::size_t unit = 0; unit < units; ++unit) {
        klvmxf_testing::MXFFixtureContentPackage package;
        package.elements.push_back({pictureKey(), std::vector<unsigned char>(CBE_ELEMENT_SIZE, 0x33)});
        essence.essence.push_back(package);
    }
    MXFIndexTableSegment segment =
        segmentBase(0, static_cast<std::int64_t>(units), static_cast<std::uint32_t>(ELEMENT_OVERHEAD + CBE_ELEMENT_SIZE));
    segment.deltaEntryArray = {{0, 0, 0}};
    essence.index.push_back(segment);
    klvmxf_testing::MXFFixture fixture;
    if (place == IndexPlace::Header)
        fixture.partitions = {essence, partition(COMPLETE_FOOTER_PARTITION, 0, 0)};
    else
        fixture.partitions = {partition(CLOSED_COMPLETE_HEADER_PARTITION, 0, 0), essence,
                              partition(COMPLETE_FOOTER_PARTITION, 0, 0)};
    return fixture;
}

// A header metadata of one picture track: the essence container, edit rate rate/1, origin and
// duration (-1 leaves it unknown), and for MPEG a maximum GOP of 12.
inline std::shared_ptr<Preface> modelOf(KLVKey const& container, std::int32_t rate, std::int64_t origin,
                                        std::int64_t duration)
{
    auto preface = std::make_shared<Preface>();
    auto storage = std::make_shared<ContentStorage>();
    auto material = std::make_shared<MaterialPackage>();
    auto track = std::make_shared<TimelineTrack>();
    auto sequence = std::make_shared<Sequence>();
    auto source = std::make_shared<SourcePackage>();
    preface->setEssenceContainers({container});
    preface->setContentStorage(storage);
    storage->addPackage(material);
    storage->addPackage(source);
    sequence->setDataDefinition(PICTURE_DATA_DEFINITION);
    if (duration != -1)
        sequence->setDuration(duration);
    track->setEditRate({rate, 1});
    track->setOrigin(origin);
    track->setSegment(sequence);
    material->addTrack(track);
    auto picture = std::make_shared<MPEGVideoDescriptor>();
    picture->setMaxGOP(12);
    source->setDescriptor(picture);
    return preface;
}

// A frame-wrapped MPEG-2 picture: an optional sequence header, an optional GOP header (closed or
// open) and the picture header.
inline std::vector<unsigned char> mpeg2Picture(unsigned temporalReference, unsigned codingType, bool sequenceHeader,
                                               std::optional<bool> closedGOP)
{
    std::vector<unsigned char> bytes;
    if (sequenceHeader)
        bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xB3, 0x78, 0x04, 0x38, 0x35, 0xFF, 0xFF, 0xE0, 0x18});
    if (closedGOP)
        bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, static_cast<unsigned char>(*closedGOP ? 0x40 : 0)});
    unsigned char const reference = static_cast<unsigned char>(temporalReference >> 2);
    unsigned char const typeByte = static_cast<unsigned char>(((temporalReference & 3) << 6) | (codingType << 3));
    bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0x00, reference, typeByte, 0xFF, 0xF8, 0x00, 0x00, 0x01, 0x01});
    return bytes;
}

// Puts the pictures into the first elements of a vbeFile's edit units, and fixes the index's
// stream and slice offsets for their sizes.
inline void setPictures(klvmxf_testing::MXFFixture& file, std::vector<std::vector<unsigned char>> const& pictures)
{
    auto& partition = file.partitions.front();
    std::int64_t offset = 0;
    for (std::size_t unit = 0; unit < pictures.size(); ++unit) {
        partition.essence[unit].elements[0].value = pictures[unit];
        for (MXFIndexTableSegment& segment : partition.index)
            if (unit >= static_cast<std::size_t>(segment.indexStartPosition) &&
                unit - static_cast<std::size_t>(segment.indexStartPosition) < segment.indexEntryArray.size()) {
                MXFIndexEntry& entry = segment.indexEntryArray[unit - static_cast<std::size_t>(segment.indexStartPosition)];
                entry.streamOffset = offset;
                entry.sliceOffsets = {static_cast<std::uint32_t>(ELEMENT_OVERHEAD + pictures[unit].size())};
            }
        offset += 2 * ELEMENT_OVERHEAD + static_cast<std::int64_t>(pictures[unit].size() + SOUND_SIZE);
    }
}

// Reads a file through an index validator (behind the element-size validator that keeps the length
// form, as in the file validator's chain) and runs the index pass with the file's length.
struct Harness {
    explicit Harness(int family = 0)
        : recorder(std::make_shared<ReportRecorder>()),
          locator(std::make_shared<NALOOverridableLocator>()),
          adapter(std::make_shared<NALOOverridableLocator::ErrorHandler>(recorder, locator)),
          sizes(std::make_shared<TotalElementSizeValidator>(nextEssence, nextSystem, nextMetadata, nextStructure,
                                                            nextGCStructure, nullptr)),
          validator(std::make_shared<MXFIndexValidator>(nextIndex, *sizes, *sizes, *sizes, *sizes, *sizes, nextProxy,
                                                        *sizes->getBERLengthFormByte(), family))
    {
        validator->setErrorHandler(adapter.get());
        validator->setLocator(locator);
    }

    void run(std::string const& bytes)
    {
        auto reader = createNALOReader(std::make_shared<std::istringstream>(bytes), NALOValidationMode::DEFAULT);
        reader->setErrorHandler(adapter);
        reader->setKLVFilter(sizes->getKLVFilter());
        reader->setStructureHandler(validator);
        reader->setMetadataHandler(validator);
        reader->setIndexHandler(validator);
        reader->setGCStructureHandler(validator);
        reader->setSDTICPSystemHandler(validator);
        reader->setRVProxySystemHandler(validator);
        reader->setGCEssenceHandler(validator);
        if (metadata)
            validator->model({metadata});
        try {
            reader->read();
            validator->validateIndexTables(bytes.size());
        } catch (std::exception const& e) {
            failure = e.what();
        }
    }

    // The warnings and errors of the index validator, in order.
    [[nodiscard]] std::vector<std::string> indexFindingList() const
    {
        std::vector<std::string> texts;
        for (FileValidatorReport const& report : recorder->reports) {
            bool const ours = report.code == E_MXF_INDEX_CONSISTENT || report.code == E_TAMO_ITEM_VALUE ||
                              report.code == E_MXFVALIDATOR_KAG_EDIT_UNIT || report.code == E_MXFVALIDATOR_KAG_INDEX ||
                              report.code == E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE ||
                              report.code == E_MXFVALIDATOR_INCORRECT_INDEX_SEGMENT_LENGTH ||
                              report.code == E_MXFVALIDATOR_VBE_VIDEO_AT_END_OF_EDIT_UNIT ||
                              report.code == E_MXFVALIDATOR_INDEX_TAMO_ORIGIN ||
                              report.code == E_MXFVALIDATOR_INVALID_GOP_STRUCTURE ||
                              report.code == E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_FLAGS ||
                              report.code == E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_KEY_FRAME_OFFSET ||
                              report.code == E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_TEMPORAL_OFFSET;
            if (report.level >= 1 && ours)
                texts.push_back(report.text);
        }
        return texts;
    }
    [[nodiscard]] std::string indexFindings() const
    {
        std::string lines;
        for (std::string const& text : indexFindingList())
            lines += text + "\n";
        return lines;
    }

    ForwardingMXFIndexHandler nextIndex;
    ForwardingMXFStructureHandler nextStructure;
    ForwardingNALOMetadataHandler nextMetadata;
    ForwardingMXFGCStructureHandler nextGCStructure;
    ForwardingMXFGCEssenceHandler nextEssence;
    ForwardingMXFSDTICPSystemHandler nextSystem;
    ForwardingMXFRVProxySystemHandler nextProxy;
    std::shared_ptr<ReportRecorder> recorder;
    std::shared_ptr<NALOOverridableLocator> locator;
    std::shared_ptr<ErrorHandler> adapter;
    std::shared_ptr<TotalElementSizeValidator> sizes;
    std::shared_ptr<MXFIndexValidator> validator;
    std::shared_ptr<Preface> metadata;
    std::string failure;
};

} // namespace index_validator_testing
