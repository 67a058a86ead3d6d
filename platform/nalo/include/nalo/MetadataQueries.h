// Queries over the header-metadata model: the walks from the content storage to the packages and
// descriptors that the master metadata, the checker's statistics and its validators read.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>

// The first package of type T (MaterialPackage, SourcePackage) in the storage's package list; null
// when there is none.
template <typename T>
std::shared_ptr<T> firstPackage(ContentStorage const& storage)
{
    for (std::size_t i = 0; i < storage.getPackageCount(); ++i)
        if (auto package = std::dynamic_pointer_cast<T>(storage.getPackageAt(i)))
            return package;
    return nullptr;
}

// The package that describes the essence: the first source package whose descriptor is a file
// descriptor, else the first source package at all (a tape or import package); null when there is
// none.
[[nodiscard]] std::shared_ptr<SourcePackage> filePackage(ContentStorage const& storage);

// The essence descriptors of a package's descriptor: the sub-descriptors of a multiple descriptor
// (empty references left out), else the descriptor itself when it is a file descriptor; empty for
// anything else, null included.
[[nodiscard]] std::vector<std::shared_ptr<FileDescriptor>> essenceDescriptors(
    std::shared_ptr<GenericDescriptor> const& descriptor);

// The first picture descriptor among the essence descriptors; null when there is none.
[[nodiscard]] std::shared_ptr<PictureDescriptor> pictureDescriptorOf(
    std::shared_ptr<GenericDescriptor> const& descriptor);
[[nodiscard]] std::shared_ptr<PictureDescriptor> pictureDescriptorOf(SourcePackage const& package);

// The first sub-descriptor of type T (AVCVideoSubDescriptor, MPEG4VideoSubDescriptor) of a
// picture descriptor; null when there is none.
template <typename T>
std::shared_ptr<T> firstSubDescriptor(PictureDescriptor const& picture)
{
    for (std::size_t i = 0; i < picture.getGenericSubDescriptorCount(); ++i)
        if (auto sub = std::dynamic_pointer_cast<T>(picture.getGenericSubDescriptorAt(i)))
            return sub;
    return nullptr;
}
