// MXF statistics: the header-pass handler operations.
#include "rules/MXFStatistics.h"

#include <nalo/EssenceDescriptors.h>
#include <nalo/MetadataQueries.h>
#include <nalo/StructuralMetadata.h>

namespace tamo {
namespace vantrel {

void MXFStatistics::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    if (roots.empty())
        return;
    const auto preface = std::dynamic_pointer_cast<Preface>(roots.front());
    if (!preface)
        return;
    // Stored before the storage and package lookups, so a Preface without either still leaves its
    // summary here; only signalStandard then keeps its earlier value.
    masterMetadata = createNALOMasterMetadata(preface);

    const std::shared_ptr<ContentStorage> storage = preface->getContentStorage();
    if (!storage)
        return;
    const std::shared_ptr<SourcePackage> package = firstPackage<SourcePackage>(*storage);
    if (!package)
        return;
    const std::shared_ptr<PictureDescriptor> picture = pictureDescriptorOf(*package);
    if (picture && picture->hasSignalStandard())
        signalStandard = *picture->getSignalStandard();
}

void MXFStatistics::runIn(unsigned long long length)
{
    runInLength = static_cast<std::int64_t>(length);
}

void MXFStatistics::startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength)
{
    // Grows only when needed: with 2 entries and currentPartition 4, the list becomes 5 long and
    // entries 2 and 3 hold defaults.
    if (partitions.size() <= currentPartition)
        partitions.resize(currentPartition + 1);
    // Taken after the resize, which may move the entries and would leave an earlier reference
    // dangling.
    MXFPartitionIndex::Entry& entry = partitions[currentPartition];
    entry.key = key;
    entry.value = value;
    entry.packLength = packLength;
}

void MXFStatistics::randomIndex(MXFRandomIndex const& index)
{
    const auto append = [this](const MXFRandomIndex::Entry& item) {
        MXFPartitionIndex::Entry entry;
        entry.byteOffset = item.byteOffset;
        partitions.push_back(entry);
    };
    const std::size_t count = index.entries.size();
    // One place is held back for the last entry: 5000 entries give the first 4095 plus the last,
    // 4096 in all, while a pack of exactly 4096 is kept whole.
    const std::size_t kept = count > MAX_RANDOM_INDEX_ENTRIES ? MAX_RANDOM_INDEX_ENTRIES - 1 : count;
    for (std::size_t i = 0; i < kept; ++i)
        append(index.entries[i]);
    if (kept < count)
        append(index.entries.back());
}

void MXFStatistics::handle(MXFIndexTableSegment const& segment)
{
    // Overwritten by each segment, so an earlier constant byte count is lost once a later segment
    // has 0.
    cbeIndex = segment.editUnitByteCount != 0;
}

} // namespace vantrel
} // namespace tamo
