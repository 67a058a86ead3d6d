// MetadataRoot: property store, dark properties, strong references and stream positions.
#include <nalo/MetadataRoot.h>

#include <klvmxf/MXFMetadataDictionary.h>

#include "MetadataValues.h"

// Keeps an object's properties in three maps by key: coded bytes of values, bytes of dark
// properties, and strong references. The setters take a key out of the other two maps before
// storing it, so a key set through them sits in one map. The UIDs are held only in coded form,
// encoded when set and decoded again at each read. Stream positions are plain members beside the
// maps.
MetadataRoot::MetadataRoot() = default;
MetadataRoot::~MetadataRoot() = default;

bool MetadataRoot::hasInstanceUID() const { return findProperty(INTERCHANGE_OBJECT__INSTANCE_UID) != nullptr; }

MXFUID MetadataRoot::getInstanceUID() const
{
    return nalo_model::readValue<MXFUID>(findProperty(INTERCHANGE_OBJECT__INSTANCE_UID));
}

void MetadataRoot::setInstanceUID(MXFUID const& uid) { storeProperty(INTERCHANGE_OBJECT__INSTANCE_UID, nalo_model::encode(uid)); }

bool MetadataRoot::hasGenerationUID() const { return findProperty(INTERCHANGE_OBJECT__GENERATION_UID) != nullptr; }

MXFUID MetadataRoot::getGenerationUID() const
{
    return nalo_model::readValue<MXFUID>(findProperty(INTERCHANGE_OBJECT__GENERATION_UID));
}

void MetadataRoot::setGenerationUID(MXFUID const& uid)
{
    storeProperty(INTERCHANGE_OBJECT__GENERATION_UID, nalo_model::encode(uid));
}

void MetadataRoot::removeGenerationUID() { eraseProperty(INTERCHANGE_OBJECT__GENERATION_UID); }

// A position of -1 stands for none, so setting -1 clears it.
bool MetadataRoot::hasStartStreampos() const { return startStreampos_ != std::streampos(-1); }
std::streampos MetadataRoot::getStartStreampos() const { return startStreampos_; }
void MetadataRoot::setStartStreampos(std::streampos position) { startStreampos_ = position; }
bool MetadataRoot::hasEndStreampos() const { return endStreampos_ != std::streampos(-1); }
std::streampos MetadataRoot::getEndStreampos() const { return endStreampos_; }
void MetadataRoot::setEndStreampos(std::streampos position) { endStreampos_ = position; }

bool MetadataRoot::hasDarkProperty(KLVKey const& key) const { return darkProperties_.count(key) != 0; }

// An absent key and a stored empty value both give an empty vector; hasDarkProperty tells them
// apart.
std::vector<unsigned char> MetadataRoot::getDarkProperty(KLVKey const& key) const
{
    auto const found = darkProperties_.find(key);
    return found == darkProperties_.end() ? std::vector<unsigned char>() : found->second;
}

void MetadataRoot::setDarkProperty(KLVKey const& key, std::vector<unsigned char> const& value)
{
    properties_.erase(key);
    references_.erase(key);
    darkProperties_[key] = value;
}

void MetadataRoot::removeDarkProperty(KLVKey const& key) { darkProperties_.erase(key); }

std::vector<KLVKey> MetadataRoot::getDarkPropertyKeys() const
{
    std::vector<KLVKey> keys;
    keys.reserve(darkProperties_.size());
    for (auto const& property : darkProperties_)
        keys.push_back(property.first);
    return keys;
}

// The pointer leads into the map. It survives changes to other keys but dangles once this key is
// erased, which setDarkProperty and setReference on the same key also do.
std::vector<unsigned char> const* MetadataRoot::findProperty(KLVKey const& key) const
{
    auto const found = properties_.find(key);
    return found == properties_.end() ? nullptr : &found->second;
}

void MetadataRoot::storeProperty(KLVKey const& key, std::vector<unsigned char> value)
{
    darkProperties_.erase(key);
    references_.erase(key);
    properties_[key] = std::move(value);
}

void MetadataRoot::eraseProperty(KLVKey const& key) { properties_.erase(key); }

bool MetadataRoot::hasReference(KLVKey const& key) const { return references_.count(key) != 0; }

std::size_t MetadataRoot::getReferenceCount(KLVKey const& key) const
{
    auto const found = references_.find(key);
    return found == references_.end() ? 0 : found->second.items.size();
}

// Null also for a slot whose UID has no object yet, so a null at an index below getReferenceCount
// does not mark the end of the list.
std::shared_ptr<MetadataRoot> MetadataRoot::getReference(KLVKey const& key, std::size_t index) const
{
    auto const found = references_.find(key);
    if (found == references_.end() || index >= found->second.items.size())
        return nullptr;
    return found->second.items[index].object;
}

void MetadataRoot::setReference(KLVKey const& key, ReferenceTest test, std::shared_ptr<MetadataRoot> object)
{
    properties_.erase(key);
    darkProperties_.erase(key);
    // Null removes the property altogether; no empty slot is left behind.
    if (!object) {
        references_.erase(key);
        return;
    }
    auto& property = references_[key];
    property.isArray = false;
    property.test = test;
    // Braces evaluate left to right, so the UID is read before the object is moved from. The slot
    // keeps that UID even if the object's instance UID changes later.
    property.items.assign(1, Reference{object->getInstanceUID(), std::move(object)});
}

void MetadataRoot::addReference(KLVKey const& key, ReferenceTest test, std::shared_ptr<MetadataRoot> object)
{
    if (!object)
        return;
    properties_.erase(key);
    darkProperties_.erase(key);
    auto& property = references_[key];
    // An item left by setReference stays and becomes the first of the array: setting A and then
    // adding B gives A, B.
    property.isArray = true;
    property.test = test;
    property.items.push_back(Reference{object->getInstanceUID(), std::move(object)});
}

void MetadataRoot::eraseReferences(KLVKey const& key) { references_.erase(key); }
