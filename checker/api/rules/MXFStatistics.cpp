// MXF statistics: the header-pass handler operations.
#include "rules/MXFStatistics.h"

#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>

namespace tamo {
namespace vantrel {

namespace {

std::shared_ptr<PictureDescriptor> pictureDescriptorOf(const SourcePackage& package)
{
    const std::shared_ptr<GenericDescriptor> descriptor = package.getDescriptor();
    if (const auto multiple = std::dynamic_pointer_cast<MultipleDescriptor>(descriptor)) {
        for (std::size_t i = 0; i < multiple->getSubDescriptorCount(); ++i)
            if (auto picture = std::dynamic_pointer_cast<PictureDescriptor>(multiple->getSubDescriptorAt(i)))
                return picture;
        return nullptr;
    }
    return std::dynamic_pointer_cast<PictureDescriptor>(descriptor);
}

} // namespace

void MXFStatistics::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    if (roots.empty())
        return;
    const auto preface = std::dynamic_pointer_cast<Preface>(roots.front());
    if (!preface)
        return;
    masterMetadata = createNALOMasterMetadata(preface);

    const std::shared_ptr<ContentStorage> storage = preface->getContentStorage();
    if (!storage)
        return;
    std::shared_ptr<SourcePackage> package;
    for (std::size_t i = 0; i < storage->getPackageCount() && !package; ++i)
        package = std::dynamic_pointer_cast<SourcePackage>(storage->getPackageAt(i));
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
    if (partitions.size() <= currentPartition)
        partitions.resize(currentPartition + 1);
    MXFPartitionIndex::Entry& entry = partitions[currentPartition];
    entry.key = key;
    entry.value = value;
    entry.packLength = packLength;
}

void MXFStatistics::randomIndex(MXFRandomIndex const& index)
{
    for (const MXFRandomIndex::Entry& item : index.entries) {
        MXFPartitionIndex::Entry entry;
        entry.byteOffset = item.byteOffset;
        partitions.push_back(entry);
    }
}

void MXFStatistics::handle(MXFIndexTableSegment const& segment)
{
    cbeIndex = segment.editUnitByteCount != 0;
}

} // namespace vantrel
} // namespace tamo
