// The model factories with which the clip's header metadata is coded.
#pragma once

#include <memory>
#include <vector>

#include <nalo/MXFMetadataModelFactory.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// libNALO's general format factory, then its AES3, MPEG and VBI/ANC factories.
class OSKOMetadataFactory : public MXFMetadataModelFactory {
public:
    OSKOMetadataFactory();
    ~OSKOMetadataFactory() override;

    std::vector<std::shared_ptr<MXFMetadataFactory>>& getFactories() override;

private:
    std::vector<std::shared_ptr<MXFMetadataFactory>> m_factories;
};

// In place of the general format factory, one factory per structural set kind (23), then new AES3,
// MPEG and VBI/ANC factories: 26 in all. The base's four stay built but are not consulted.
class OSKODravikLikeMetadataFactory : public OSKOMetadataFactory {
public:
    OSKODravikLikeMetadataFactory();
    ~OSKODravikLikeMetadataFactory() override;

    std::vector<std::shared_ptr<MXFMetadataFactory>>& getFactories() override;

private:
    std::vector<std::shared_ptr<MXFMetadataFactory>> m_dravikLikeFactories;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
