// Test support: header-metadata objects made in code and coded into a fixture partition.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include <klvmxf/MXFFormatPrimer.h>
#include <klvmxf_testing/MXFFixture.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/MetadataRoot.h>

// A new object appended to `objects`, its InstanceUID `marker` in octet 0 and the object's number
// (from 1) in octet 15.
template <typename T>
std::shared_ptr<T> makeFixtureObject(std::vector<std::shared_ptr<MetadataRoot>>& objects, unsigned char marker)
{
    auto object = std::make_shared<T>();
    MXFUID uid;
    uid.bytes[0] = marker;
    uid.bytes[15] = static_cast<unsigned char>(objects.size() + 1);
    object->setInstanceUID(uid);
    objects.push_back(object);
    return object;
}

// The objects coded in order by the default factory, with primer entries for the properties the
// format primer lacks.
inline klvmxf_testing::MXFFixtureHeaderMetadata
codeFixtureHeaderMetadata(std::vector<std::shared_ptr<MetadataRoot>> const& objects)
{
    auto factory = createNALODefaultMetadataFactory();
    auto const& format = getMXFFormatCoderPrimer();
    klvmxf_testing::MXFFixtureHeaderMetadata metadata;
    std::set<KLVKey> listed;
    for (auto const& object : objects) {
        for (auto const& entry : factory->getSetPrimer(typeid(*object)))
            if (format.count(entry.second) == 0 && listed.insert(entry.second).second)
                metadata.primer.push_back(entry);
        metadata.sets.push_back(factory->code(object));
    }
    return metadata;
}
