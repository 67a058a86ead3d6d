// MXF statistics: metadata model, signal standard, partition records and the index flag.
#include <gtest/gtest.h>

#include <klvmxf/MXFPartitionKeys.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>

#include "rules/MXFStatistics.h"

using tamo::vantrel::MXFStatistics;

namespace {

// Builds small metadata graphs, partition values and random index packs by hand, passes them to
// MXFStatistics and reads its public fields back. makeObject gives an object an identifier derived
// from n, and prefaceWith and picture link such objects into the tree that model searches for a
// signal standard. In the partition tests randomIndex adds entries that hold just an offset, while
// startPartition writes the entry that currentPartition points at, so the index set before the
// call decides which record is filled.
template <typename T>
std::shared_ptr<T> makeObject(int n)
{
    auto object = std::make_shared<T>();
    MXFUID uid;
    uid.bytes.fill(static_cast<unsigned char>(0x10 + n));
    object->setInstanceUID(uid);
    return object;
}

// A Preface whose storage holds a material package and then a source package with descriptor.
std::shared_ptr<Preface> prefaceWith(std::shared_ptr<GenericDescriptor> descriptor)
{
    auto preface = makeObject<Preface>(1);
    auto storage = makeObject<ContentStorage>(2);
    preface->setContentStorage(storage);
    // The material package has no descriptor, so a signal standard can only come from the source
    // package behind it.
    storage->addPackage(makeObject<MaterialPackage>(3));
    auto source = makeObject<SourcePackage>(4);
    source->setDescriptor(descriptor);
    storage->addPackage(source);
    return preface;
}

std::shared_ptr<CDCIPictureDescriptor> picture(int n, std::optional<std::uint8_t> signalStandard)
{
    auto descriptor = makeObject<CDCIPictureDescriptor>(n);
    // Without a value the setter is not called, so the property stays absent instead of holding a
    // zero.
    if (signalStandard)
        descriptor->setSignalStandard(*signalStandard);
    return descriptor;
}

} // namespace

TEST(MXFStatistics, SignalStandardOfTheFirstPictureDescriptor)
{
    // The sound descriptor has to be passed over, and of the two pictures the first one, with 4,
    // wins over the later one with 1.
    auto multiple = makeObject<MultipleDescriptor>(10);
    multiple->addSubDescriptor(makeObject<AES3AudioDescriptor>(11));
    multiple->addSubDescriptor(picture(12, 4));
    multiple->addSubDescriptor(picture(13, 1));

    const struct {
        const char* name;
        std::shared_ptr<Preface> preface;
        std::optional<std::uint8_t> expected;
    } rows[] = {
        {"sound first, then picture, in a multiple descriptor", prefaceWith(multiple), 4},
        {"picture descriptor itself", prefaceWith(picture(20, 1)), 1},
        {"picture without a signal standard", prefaceWith(picture(21, std::nullopt)), std::nullopt},
        {"sound only", prefaceWith(makeObject<AES3AudioDescriptor>(22)), std::nullopt},
        {"no content storage", makeObject<Preface>(30), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MXFStatistics statistics;
        statistics.model({row.preface});
        EXPECT_TRUE(statistics.masterMetadata);
        EXPECT_EQ(statistics.signalStandard, row.expected);
    }
}

TEST(MXFStatistics, LaterModelKeepsAnEarlierSignalStandard)
{
    MXFStatistics statistics;
    statistics.model({prefaceWith(picture(1, 4))});
    // Holding the first pointer keeps its object alive, so the second Preface cannot land on the
    // same address and make the comparison below fail.
    const auto first = statistics.masterMetadata;
    statistics.model({prefaceWith(picture(2, std::nullopt))});
    EXPECT_NE(statistics.masterMetadata, first);
    EXPECT_EQ(statistics.signalStandard, std::optional<std::uint8_t>(4));
}

TEST(MXFStatistics, ModelWithoutAPrefaceRecordsNothing)
{
    MXFStatistics statistics;
    statistics.model({});
    // Objects other than a Preface are ignored just like an empty list, and the metadata pointer
    // stays null.
    statistics.model({makeObject<ContentStorage>(1)});
    EXPECT_FALSE(statistics.masterMetadata);
}

TEST(MXFStatistics, PartitionRecords)
{
    MXFStatistics statistics;
    MXFRandomIndex pack;
    for (std::uint64_t offset : {0, 1000, 2000, 3000, 4000})
        pack.entries.push_back({1, offset});

    MXFPartitionValue header;
    header.indexByteCount = 77;
    header.essenceContainers = {CLOSED_COMPLETE_HEADER_PARTITION};
    statistics.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, header, 120);
    // The header already occupies entry 0 and the five offsets of the pack are appended behind it,
    // which gives 6 entries with offset 4000 at index 5.
    statistics.randomIndex(pack);
    ASSERT_EQ(statistics.partitions.size(), 6u);
    EXPECT_EQ(statistics.partitions[0].key, CLOSED_COMPLETE_HEADER_PARTITION);
    EXPECT_EQ(statistics.partitions[0].value.essenceContainers.size(), 1u);
    EXPECT_EQ(statistics.partitions[0].packLength, 120u);
    EXPECT_EQ(statistics.partitions[5].byteOffset, 4000u);
    // An entry known from the pack alone keeps the default key. checkFile relies on this to tell
    // whether partition 1 still has to be read.
    EXPECT_EQ(statistics.partitions[5].key, KLVKey());

    // The check run points at an offset-only entry; the pack fills it in place.
    statistics.currentPartition = 5;
    statistics.startPartition(COMPLETE_FOOTER_PARTITION, MXFPartitionValue(), 110);
    EXPECT_EQ(statistics.partitions.size(), 6u);
    EXPECT_EQ(statistics.partitions[5].key, COMPLETE_FOOTER_PARTITION);
    // Filling the entry must not lose the offset from the pack, since startPartition is not given
    // one.
    EXPECT_EQ(statistics.partitions[5].byteOffset, 4000u);
    EXPECT_EQ(statistics.partitions[1].key, KLVKey());
}

TEST(MXFStatistics, LongRandomIndexKeepsItsFirstEntriesAndItsLast)
{
    constexpr std::size_t LIMIT = MXFStatistics::MAX_RANDOM_INDEX_ENTRIES;
    // Up to LIMIT entries are kept as they are. With LIMIT + 1 the entry at LIMIT - 1 is dropped
    // and the last one takes its slot. The last entry must survive because checkFile reads the
    // partition at partitions.back() after the header. Each offset is 1000 times its position in
    // the pack, so it shows which entry was kept.
    for (const std::size_t count : {LIMIT, LIMIT + 1, 3 * LIMIT}) {
        SCOPED_TRACE(count);
        MXFStatistics statistics;
        MXFRandomIndex pack;
        for (std::size_t i = 0; i < count; ++i)
            pack.entries.push_back({1, 1000 * i});
        statistics.randomIndex(pack);
        ASSERT_EQ(statistics.partitions.size(), LIMIT);
        EXPECT_EQ(statistics.partitions[0].byteOffset, 0u);
        EXPECT_EQ(statistics.partitions[1].byteOffset, 1000u);
        EXPECT_EQ(statistics.partitions[LIMIT - 2].byteOffset, 1000 * (LIMIT - 2));
        EXPECT_EQ(statistics.partitions.back().byteOffset, 1000 * (count - 1));
    }
}

TEST(MXFStatistics, StartPartitionBeyondTheListAppendsDefaults)
{
    MXFStatistics statistics;
    // Index 3 on an empty list makes startPartition create entries 0 to 2 with default values
    // before it fills entry 3.
    statistics.currentPartition = 3;
    statistics.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, MXFPartitionValue(), 1);
    ASSERT_EQ(statistics.partitions.size(), 4u);
    EXPECT_EQ(statistics.partitions[0].key, KLVKey());
    EXPECT_EQ(statistics.partitions[0].value.majorVersion, 1);
    EXPECT_EQ(statistics.partitions[0].value.minorVersion, 2);
    EXPECT_EQ(statistics.partitions[3].key, CLOSED_COMPLETE_HEADER_PARTITION);
}

TEST(MXFStatistics, RunInAndIndexFlag)
{
    MXFStatistics statistics;
    // Until runIn is called the length is -1, which keeps "not read yet" apart from a run-in of 0
    // bytes.
    EXPECT_EQ(statistics.runInLength, -1);
    statistics.runIn(8);
    EXPECT_EQ(statistics.runInLength, 8);

    MXFIndexTableSegment segment;
    segment.editUnitByteCount = 4096;
    statistics.handle(segment);
    EXPECT_TRUE(statistics.cbeIndex);
    // The flag follows the latest segment: 4096 sets it, and a later 0 clears it again.
    segment.editUnitByteCount = 0;
    statistics.handle(segment);
    EXPECT_FALSE(statistics.cbeIndex);
}
