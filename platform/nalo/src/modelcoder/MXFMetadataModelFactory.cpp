// The model factory that consults a list of factories, and the ready-made factories of set kinds.
#include <nalo/MXFMetadataModelFactory.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include <klvmxf/MXFMetadataDictionary.h>
#include <nalo/MetadataModel.h>

#include "../model/MetadataClasses.h"

namespace {

std::invalid_argument notTakenError(std::type_info const& type)
{
    return std::invalid_argument(std::string("no factory codes class ") + type.name());
}

} // namespace

MXFMetadataModelFactory::MXFMetadataModelFactory() = default;
MXFMetadataModelFactory::~MXFMetadataModelFactory() = default;

// The handler is passed on and not kept here, so it reaches the factories listed at the time of
// the call.
void MXFMetadataModelFactory::setErrorHandler(std::shared_ptr<ErrorHandler> errorHandler)
{
    for (auto const& factory : getFactories())
        factory->setErrorHandler(errorHandler);
}

bool MXFMetadataModelFactory::canParse(KLVKey const& key) { return findParser(key) != nullptr; }

// Returns null when no factory takes the key, where the coding methods throw.
std::shared_ptr<MetadataRoot> MXFMetadataModelFactory::parse(MXFPrimedSet const& set)
{
    auto factory = findParser(set.key);
    return factory ? factory->parse(set) : nullptr;
}

std::type_info const* MXFMetadataModelFactory::getType(KLVKey const& key)
{
    auto factory = findParser(key);
    return factory ? factory->getType(key) : nullptr;
}

bool MXFMetadataModelFactory::canCode(std::type_info const& type) { return findCoder(type) != nullptr; }

MXFPrimedSet MXFMetadataModelFactory::code(std::shared_ptr<MetadataRoot const> object)
{
    if (!object)
        throw std::invalid_argument("no object to code");
    // The dynamic class picks the factory, and is read before the pointer is moved away below.
    MetadataRoot const& root = *object;
    auto factory = findCoder(typeid(root));
    if (!factory)
        throw notTakenError(typeid(root));
    return factory->code(std::move(object));
}

MXFPrimer MXFMetadataModelFactory::getSetPrimer(std::type_info const& type)
{
    auto factory = findCoder(type);
    if (!factory)
        throw notTakenError(type);
    return factory->getSetPrimer(type);
}

KLVKey MXFMetadataModelFactory::getSetKey(std::type_info const& type)
{
    auto factory = findCoder(type);
    if (!factory)
        throw notTakenError(type);
    return factory->getSetKey(type);
}

// Tells whether the key belongs to a reference or reference array of a class that this factory can
// code. The answer thus depends on the factories listed, not on the class table alone.
bool MXFMetadataModelFactory::isReferenceDarkProperty(KLVKey const& key)
{
    for (auto const& info : nalo_model::getModelClasses()) {
        if (!info.hasKey() || !canCode(*info.type))
            continue;
        for (auto const& row : info.rows)
            if (row.key == key && row.kind != nalo_model::PropertyKind::VALUE)
                return true;
    }
    return false;
}

// The first factory in the list that accepts the key wins, so the order of the list settles
// overlaps. findCoder() searches in the same way by class.
std::shared_ptr<MXFMetadataFactory> MXFMetadataModelFactory::findParser(KLVKey const& key)
{
    for (auto const& factory : getFactories())
        if (factory->canParse(key))
            return factory;
    return nullptr;
}

std::shared_ptr<MXFMetadataFactory> MXFMetadataModelFactory::findCoder(std::type_info const& type)
{
    for (auto const& factory : getFactories())
        if (factory->canCode(type))
            return factory;
    return nullptr;
}

// Narrows a default factory of its own to the given classes. The default factory does the parsing
// and coding; this class checks the kind first and strips omitted properties afterwards.
MXFSetKindMetadataFactory::MXFSetKindMetadataFactory(std::vector<std::type_info const*> kinds)
    : model_(createNALODefaultMetadataFactory())
    , kinds_(std::move(kinds))
{
}

MXFSetKindMetadataFactory::~MXFSetKindMetadataFactory() = default;

void MXFSetKindMetadataFactory::setErrorHandler(std::shared_ptr<ErrorHandler> errorHandler)
{
    model_->setErrorHandler(std::move(errorHandler));
}

// A key missing from the class table is refused here, although the wrapped factory would accept
// it. This leaves unknown sets to another factory in a list.
bool MXFSetKindMetadataFactory::canParse(KLVKey const& key)
{
    auto const* info = nalo_model::findModelClass(key);
    return info != nullptr && canCode(*info->type);
}

std::shared_ptr<MetadataRoot> MXFSetKindMetadataFactory::parse(MXFPrimedSet const& set)
{
    return canParse(set.key) ? model_->parse(set) : nullptr;
}

std::type_info const* MXFSetKindMetadataFactory::getType(KLVKey const& key)
{
    return canParse(key) ? model_->getType(key) : nullptr;
}

// Compares for the exact class, so a derived one does not match: a factory for
// CDCIPictureDescriptor refuses an MPEGVideoDescriptor. The type_info objects are compared by
// value, as one class may have more than one address for them.
bool MXFSetKindMetadataFactory::canCode(std::type_info const& type)
{
    return std::any_of(kinds_.begin(), kinds_.end(), [&type](std::type_info const* kind) { return *kind == type; });
}

MXFPrimedSet MXFSetKindMetadataFactory::code(std::shared_ptr<MetadataRoot const> object)
{
    if (!object)
        throw std::invalid_argument("no object to code");
    MetadataRoot const& root = *object;
    if (!canCode(typeid(root)))
        throw notTakenError(typeid(root));
    MXFPrimedSet set = model_->code(std::move(object));
    // Works on the finished set, so a dark property stored under an omitted key goes as well.
    // Erasing a key that is not there does nothing.
    for (auto const& key : omitted_)
        set.items.erase(key);
    return set;
}

MXFPrimer MXFSetKindMetadataFactory::getSetPrimer(std::type_info const& type)
{
    if (!canCode(type))
        throw notTakenError(type);
    MXFPrimer primer = model_->getSetPrimer(type);
    // The same keys leave the primer as leave the set in code(), which keeps the two in step.
    primer.erase(std::remove_if(primer.begin(), primer.end(),
                                [this](MXFPrimerEntry const& entry) {
                                    return std::find(omitted_.begin(), omitted_.end(), entry.second) != omitted_.end();
                                }),
                 primer.end());
    return primer;
}

KLVKey MXFSetKindMetadataFactory::getSetKey(std::type_info const& type)
{
    if (!canCode(type))
        throw notTakenError(type);
    return model_->getSetKey(type);
}

// Affects coding and the primer; parse() still reads the property. Adding a key twice does no
// harm.
void MXFSetKindMetadataFactory::omitProperty(KLVKey const& key) { omitted_.push_back(key); }

namespace {

// The kinds of the three specialised factories; the format factory takes every other coded class.
std::vector<std::type_info const*> aes3Kinds() { return {&typeid(WaveAudioDescriptor), &typeid(AES3AudioDescriptor)}; }

std::vector<std::type_info const*> mpegKinds()
{
    return {&typeid(MPEGVideoDescriptor), &typeid(AVCVideoSubDescriptor), &typeid(MPEG4VideoSubDescriptor)};
}

std::vector<std::type_info const*> vbiancKinds() { return {&typeid(ANCDataDescriptor)}; }

// Built as the remainder of the class table, so a class added there lands here unless one of the
// three lists above names it. MPEGVideoDescriptor, for example, is left out while
// CDCIPictureDescriptor stays.
std::vector<std::type_info const*> formatKinds()
{
    std::vector<std::type_info const*> special = aes3Kinds();
    for (auto const* kind : mpegKinds())
        special.push_back(kind);
    for (auto const* kind : vbiancKinds())
        special.push_back(kind);
    std::vector<std::type_info const*> kinds;
    for (auto const& info : nalo_model::getModelClasses()) {
        bool const isSpecial = std::any_of(special.begin(), special.end(),
                                           [&info](std::type_info const* kind) { return *kind == *info.type; });
        // A class without a set key cannot be written as a set, so it is no kind of its own.
        if (info.hasKey() && !isSpecial)
            kinds.push_back(info.type);
    }
    return kinds;
}

} // namespace

// No class is in two of these four factories, so they can stand in a list in any order relative to
// each other.
MXFFormatMetadataModelFactory::MXFFormatMetadataModelFactory() : MXFSetKindMetadataFactory(formatKinds()) {}
MXFAES3MetadataModelFactory::MXFAES3MetadataModelFactory() : MXFSetKindMetadataFactory(aes3Kinds()) {}
MXFMPEGMetadataModelFactory::MXFMPEGMetadataModelFactory() : MXFSetKindMetadataFactory(mpegKinds()) {}
MXFVBIANCMetadataModelFactory::MXFVBIANCMetadataModelFactory() : MXFSetKindMetadataFactory(vbiancKinds()) {}

// Each use defines the constructor of a factory for one class; the classes themselves are declared
// in the header.
#define NALO_DEFINE_SET_KIND_FACTORY(Name, Class) \
    Name::Name() : MXFSetKindMetadataFactory({&typeid(Class)}) {}
NALO_DEFINE_SET_KIND_FACTORY(PrefaceFactory, Preface)
NALO_DEFINE_SET_KIND_FACTORY(IdentificationFactory, Identification)
NALO_DEFINE_SET_KIND_FACTORY(SequenceFactory, Sequence)
NALO_DEFINE_SET_KIND_FACTORY(SourceClipFactory, SourceClip)
NALO_DEFINE_SET_KIND_FACTORY(TimecodeComponentFactory, TimecodeComponent)
NALO_DEFINE_SET_KIND_FACTORY(CommentMarkerFactory, CommentMarker)
NALO_DEFINE_SET_KIND_FACTORY(DMSegmentFactory, DMSegment)
NALO_DEFINE_SET_KIND_FACTORY(DMSourceClipFactory, DMSourceClip)
NALO_DEFINE_SET_KIND_FACTORY(EssenceContainerDataFactory, EssenceContainerData)
NALO_DEFINE_SET_KIND_FACTORY(CDCIPictureDescriptorFactory, CDCIPictureDescriptor)
NALO_DEFINE_SET_KIND_FACTORY(RGBAPictureDescriptorFactory, RGBAPictureDescriptor)
NALO_DEFINE_SET_KIND_FACTORY(SoundDescriptorFactory, SoundDescriptor)
NALO_DEFINE_SET_KIND_FACTORY(DataDescriptorFactory, DataDescriptor)
NALO_DEFINE_SET_KIND_FACTORY(MultipleDescriptorFactory, MultipleDescriptor)
NALO_DEFINE_SET_KIND_FACTORY(ContainerConstraintsSubDescriptorFactory, ContainerConstraintsSubDescriptor)
NALO_DEFINE_SET_KIND_FACTORY(TimelineTrackFactory, TimelineTrack)
NALO_DEFINE_SET_KIND_FACTORY(EventTrackFactory, EventTrack)
NALO_DEFINE_SET_KIND_FACTORY(StaticTrackFactory, StaticTrack)
NALO_DEFINE_SET_KIND_FACTORY(MaterialPackageFactory, MaterialPackage)
NALO_DEFINE_SET_KIND_FACTORY(NetworkLocatorFactory, NetworkLocator)
NALO_DEFINE_SET_KIND_FACTORY(TextLocatorFactory, TextLocator)
#undef NALO_DEFINE_SET_KIND_FACTORY

ContentStorageFactory::ContentStorageFactory(bool withEssenceContainerData)
    : MXFSetKindMetadataFactory({&typeid(ContentStorage)})
{
    // Leaves the property out of the coded set and its primer; a parsed set keeps it.
    if (!withEssenceContainerData)
        omitProperty(CONTENT_STORAGE__ESSENCE_CONTAINER_DATA);
}

SourcePackageFactory::SourcePackageFactory(bool withDescriptor) : MXFSetKindMetadataFactory({&typeid(SourcePackage)})
{
    // Drops the reference held in the package's set and nothing else; the descriptor is an object
    // with a set of its own.
    if (!withDescriptor)
        omitProperty(SOURCE_PACKAGE__DESCRIPTOR);
}
