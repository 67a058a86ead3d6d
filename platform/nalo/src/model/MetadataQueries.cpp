// Queries over the header-metadata model.
#include <nalo/MetadataQueries.h>

// Picks out a content storage's file package and the essence descriptors behind a package's
// descriptor. A source package qualifies when its descriptor is a FileDescriptor; if none does,
// the result is whatever firstPackage finds. The picture queries flatten the descriptor through
// essenceDescriptors and take the first PictureDescriptor, or null.
std::shared_ptr<SourcePackage> filePackage(ContentStorage const& storage)
{
    for (std::size_t i = 0; i < storage.getPackageCount(); ++i) {
        auto package = std::dynamic_pointer_cast<SourcePackage>(storage.getPackageAt(i));
        if (package && std::dynamic_pointer_cast<FileDescriptor>(package->getDescriptor()))
            return package;
    }
    return firstPackage<SourcePackage>(storage);
}

std::vector<std::shared_ptr<FileDescriptor>> essenceDescriptors(std::shared_ptr<GenericDescriptor> const& descriptor)
{
    std::vector<std::shared_ptr<FileDescriptor>> descriptors;
    // Tested before FileDescriptor so that a multiple descriptor yields its sub-descriptors, not
    // itself. The expansion goes one level deep and skips null slots.
    if (auto multiple = std::dynamic_pointer_cast<MultipleDescriptor>(descriptor)) {
        for (std::size_t i = 0; i < multiple->getSubDescriptorCount(); ++i)
            if (auto sub = multiple->getSubDescriptorAt(i))
                descriptors.push_back(sub);
    } else if (auto file = std::dynamic_pointer_cast<FileDescriptor>(descriptor)) {
        descriptors.push_back(file);
    }
    return descriptors;
}

std::shared_ptr<PictureDescriptor> pictureDescriptorOf(std::shared_ptr<GenericDescriptor> const& descriptor)
{
    for (auto const& essence : essenceDescriptors(descriptor))
        if (auto picture = std::dynamic_pointer_cast<PictureDescriptor>(essence))
            return picture;
    return nullptr;
}

std::shared_ptr<PictureDescriptor> pictureDescriptorOf(SourcePackage const& package)
{
    return pictureDescriptorOf(package.getDescriptor());
}
