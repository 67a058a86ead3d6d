// MXFMetadataModelFactory: a metadata factory made of ready-made factories, one per set kind or group
// of kinds, and those ready-made factories.
#pragma once

#include <memory>
#include <typeinfo>
#include <vector>

#include <nalo/MXFMetadataFactory.h>

// Every operation asks the factories of getFactories() in list order and uses the first that takes
// the key or class (canParse, canCode); setErrorHandler reaches all of them. A key or class that no
// factory takes: canParse and canCode false, parse empty, getType null, code, getSetPrimer and
// getSetKey throw std::invalid_argument.
class MXFMetadataModelFactory : public MXFMetadataFactory {
public:
    MXFMetadataModelFactory();
    ~MXFMetadataModelFactory() override;

    void setErrorHandler(std::shared_ptr<ErrorHandler> errorHandler) override;
    [[nodiscard]] bool canParse(KLVKey const& key) override;
    [[nodiscard]] std::shared_ptr<MetadataRoot> parse(MXFPrimedSet const& set) override;
    [[nodiscard]] std::type_info const* getType(KLVKey const& key) override;
    [[nodiscard]] bool canCode(std::type_info const& type) override;
    [[nodiscard]] MXFPrimedSet code(std::shared_ptr<MetadataRoot const> object) override;
    [[nodiscard]] MXFPrimer getSetPrimer(std::type_info const& type) override;
    [[nodiscard]] KLVKey getSetKey(std::type_info const& type) override;

    // The factories consulted, in order; the list may change only before the first consultation.
    virtual std::vector<std::shared_ptr<MXFMetadataFactory>>& getFactories() = 0;
    // Whether a property of this key, kept dark by an object, holds strong references (an instance
    // UID or a batch of them) in some class that the factories take.
    [[nodiscard]] virtual bool isReferenceDarkProperty(KLVKey const& key);

private:
    std::shared_ptr<MXFMetadataFactory> findParser(KLVKey const& key);
    std::shared_ptr<MXFMetadataFactory> findCoder(std::type_info const& type);
};

// A factory of a fixed list of model classes: it parses exactly the sets whose key belongs to one
// of the classes and codes exactly objects of those classes (not of their subclasses), as the
// model's default factory does (createNALODefaultMetadataFactory).
class MXFSetKindMetadataFactory : public MXFMetadataFactory {
public:
    ~MXFSetKindMetadataFactory() override;

    void setErrorHandler(std::shared_ptr<ErrorHandler> errorHandler) override;
    [[nodiscard]] bool canParse(KLVKey const& key) override;
    [[nodiscard]] std::shared_ptr<MetadataRoot> parse(MXFPrimedSet const& set) override;
    [[nodiscard]] std::type_info const* getType(KLVKey const& key) override;
    [[nodiscard]] bool canCode(std::type_info const& type) override;
    [[nodiscard]] MXFPrimedSet code(std::shared_ptr<MetadataRoot const> object) override;
    [[nodiscard]] MXFPrimer getSetPrimer(std::type_info const& type) override;
    [[nodiscard]] KLVKey getSetKey(std::type_info const& type) override;

protected:
    explicit MXFSetKindMetadataFactory(std::vector<std::type_info const*> kinds);
    // Removes a property from every set that code makes (a factory told to leave it out).
    void omitProperty(KLVKey const& key);

private:
    std::shared_ptr<MXFMetadataFactory> model_;
    std::vector<std::type_info const*> kinds_;
    std::vector<KLVKey> omitted_;
};

// The structural sets of the MXF format (ST 377-1) and their generic descriptors: every class of the
// model but the AES3, MPEG and VBI/ANC kinds below.
class MXFFormatMetadataModelFactory : public MXFSetKindMetadataFactory {
public:
    MXFFormatMetadataModelFactory();
};

// Wave and AES3 sound descriptors.
class MXFAES3MetadataModelFactory : public MXFSetKindMetadataFactory {
public:
    MXFAES3MetadataModelFactory();
};

// MPEG video descriptor, AVC and MPEG-4 visual sub-descriptors.
class MXFMPEGMetadataModelFactory : public MXFSetKindMetadataFactory {
public:
    MXFMPEGMetadataModelFactory();
};

// ANC (SMPTE ST 436) data descriptor.
class MXFVBIANCMetadataModelFactory : public MXFSetKindMetadataFactory {
public:
    MXFVBIANCMetadataModelFactory();
};

// One factory per structural set kind.
#define NALO_SET_KIND_FACTORY(Name)     \
    class Name : public MXFSetKindMetadataFactory { \
    public:                             \
        Name();                         \
    };
NALO_SET_KIND_FACTORY(PrefaceFactory)
NALO_SET_KIND_FACTORY(IdentificationFactory)
NALO_SET_KIND_FACTORY(SequenceFactory)
NALO_SET_KIND_FACTORY(SourceClipFactory)
NALO_SET_KIND_FACTORY(TimecodeComponentFactory)
NALO_SET_KIND_FACTORY(CommentMarkerFactory)
NALO_SET_KIND_FACTORY(DMSegmentFactory)
NALO_SET_KIND_FACTORY(DMSourceClipFactory)
NALO_SET_KIND_FACTORY(EssenceContainerDataFactory)
NALO_SET_KIND_FACTORY(CDCIPictureDescriptorFactory)
NALO_SET_KIND_FACTORY(RGBAPictureDescriptorFactory)
NALO_SET_KIND_FACTORY(SoundDescriptorFactory)
NALO_SET_KIND_FACTORY(DataDescriptorFactory)
NALO_SET_KIND_FACTORY(MultipleDescriptorFactory)
NALO_SET_KIND_FACTORY(ContainerConstraintsSubDescriptorFactory)
NALO_SET_KIND_FACTORY(TimelineTrackFactory)
NALO_SET_KIND_FACTORY(EventTrackFactory)
NALO_SET_KIND_FACTORY(StaticTrackFactory)
NALO_SET_KIND_FACTORY(MaterialPackageFactory)
NALO_SET_KIND_FACTORY(NetworkLocatorFactory)
NALO_SET_KIND_FACTORY(TextLocatorFactory)
#undef NALO_SET_KIND_FACTORY

// Content storage; false leaves the EssenceContainerData batch out of the coded set.
class ContentStorageFactory : public MXFSetKindMetadataFactory {
public:
    explicit ContentStorageFactory(bool withEssenceContainerData);
};

// Source package; false leaves the Descriptor reference out of the coded set.
class SourcePackageFactory : public MXFSetKindMetadataFactory {
public:
    explicit SourcePackageFactory(bool withDescriptor);
};
