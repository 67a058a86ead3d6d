// The two model factories of the clip's header metadata.
#include <Reader/MetadataFactories.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// Room reserved for the lists: exactly what the constructors register.
constexpr std::size_t kOskoFactoryCount = 4;
// The 26 matches the number of registrations below. It feeds `reserve` alone, so a factory added
// without raising it still gets registered; the vector merely reallocates once more.
constexpr std::size_t kDravikLikeFactoryCount = 26;

} // namespace

OSKOMetadataFactory::OSKOMetadataFactory()
{
    // Reserving before the first insertion lets the four entries go in without the vector growing
    // and moving its shared pointers.
    m_factories.reserve(kOskoFactoryCount);
    m_factories.push_back(std::make_shared<MXFFormatMetadataModelFactory>());
    m_factories.push_back(std::make_shared<MXFAES3MetadataModelFactory>());
    m_factories.push_back(std::make_shared<MXFMPEGMetadataModelFactory>());
    m_factories.push_back(std::make_shared<MXFVBIANCMetadataModelFactory>());
}

// Destroying the vector drops this object's share of each factory. One whose pointer was copied
// out of the list lives on with its other owners.
OSKOMetadataFactory::~OSKOMetadataFactory() = default;

// Hands out the member itself, not a copy: entries a caller adds, removes or reorders stay changed
// for later callers, and the reference dies with this object.
std::vector<std::shared_ptr<MXFMetadataFactory>>& OSKOMetadataFactory::getFactories()
{
    return m_factories;
}

OSKODravikLikeMetadataFactory::OSKODravikLikeMetadataFactory()
{
    m_dravikLikeFactories.reserve(kDravikLikeFactoryCount);
    auto& list = m_dravikLikeFactories;
    list.push_back(std::make_shared<PrefaceFactory>());
    list.push_back(std::make_shared<IdentificationFactory>());
    list.push_back(std::make_shared<SequenceFactory>());
    list.push_back(std::make_shared<SourceClipFactory>());
    list.push_back(std::make_shared<TimecodeComponentFactory>());
    list.push_back(std::make_shared<CommentMarkerFactory>());
    list.push_back(std::make_shared<DMSegmentFactory>());
    list.push_back(std::make_shared<DMSourceClipFactory>());
    // This factory and SourcePackageFactory below are the two in the list built with an argument.
    list.push_back(std::make_shared<ContentStorageFactory>(true));
    list.push_back(std::make_shared<EssenceContainerDataFactory>());
    list.push_back(std::make_shared<CDCIPictureDescriptorFactory>());
    list.push_back(std::make_shared<RGBAPictureDescriptorFactory>());
    list.push_back(std::make_shared<SoundDescriptorFactory>());
    list.push_back(std::make_shared<DataDescriptorFactory>());
    list.push_back(std::make_shared<MultipleDescriptorFactory>());
    list.push_back(std::make_shared<ContainerConstraintsSubDescriptorFactory>());
    list.push_back(std::make_shared<TimelineTrackFactory>());
    list.push_back(std::make_shared<EventTrackFactory>());
    list.push_back(std::make_shared<StaticTrackFactory>());
    list.push_back(std::make_shared<MaterialPackageFactory>());
    list.push_back(std::make_shared<SourcePackageFactory>(true));
    list.push_back(std::make_shared<NetworkLocatorFactory>());
    list.push_back(std::make_shared<TextLocatorFactory>());
    // These three classes are also registered by OSKOMetadataFactory, but as separate instances,
    // so state held in one object is not shared with the other list. MXFFormatMetadataModelFactory
    // appears just in the other list.
    list.push_back(std::make_shared<MXFAES3MetadataModelFactory>());
    list.push_back(std::make_shared<MXFMPEGMetadataModelFactory>());
    list.push_back(std::make_shared<MXFVBIANCMetadataModelFactory>());
}

OSKODravikLikeMetadataFactory::~OSKODravikLikeMetadataFactory() = default;

std::vector<std::shared_ptr<MXFMetadataFactory>>& OSKODravikLikeMetadataFactory::getFactories()
{
    return m_dravikLikeFactories;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
