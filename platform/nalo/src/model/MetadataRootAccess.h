// MetadataRootAccess: the model's own code (factory, reference resolution, tree walks) reaches the
// store of a MetadataRoot through here.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFUID.h>
#include <nalo/MetadataRoot.h>

// Static accessors without state of their own hand out a MetadataRoot's maps by reference, so a
// change made through the non-const overload changes the object itself. The add methods write to
// one map and leave the others alone, unlike the setters of MetadataRoot, so the caller has to
// keep a key out of two maps. References go in as UIDs with no object; the resolution fills in the
// objects later through references().
class MetadataRootAccess {
public:
    using Reference = MetadataRoot::Reference;
    using ReferenceProperty = MetadataRoot::ReferenceProperty;

    static std::map<KLVKey, std::vector<unsigned char>> const& properties(MetadataRoot const& object)
    {
        return object.properties_;
    }
    static std::map<KLVKey, std::vector<unsigned char>> const& darkProperties(MetadataRoot const& object)
    {
        return object.darkProperties_;
    }
    static std::map<KLVKey, ReferenceProperty> const& references(MetadataRoot const& object)
    {
        return object.references_;
    }
    static std::map<KLVKey, ReferenceProperty>& references(MetadataRoot& object) { return object.references_; }

    // Parsing fills an empty object; each key of a set comes once.
    static void addProperty(MetadataRoot& object, KLVKey const& key, std::vector<unsigned char> value)
    {
        object.properties_[key] = std::move(value);
    }
    static void addDarkProperty(MetadataRoot& object, KLVKey const& key, std::vector<unsigned char> value)
    {
        object.darkProperties_[key] = std::move(value);
    }
    static void addUnresolvedReferences(MetadataRoot& object, KLVKey const& key, bool isArray,
                                        MetadataRoot::ReferenceTest test, std::vector<MXFUID> const& uids)
    {
        // Creates the entry even for an empty UID list, so hasReference is then true with a count
        // of zero.
        auto& property = object.references_[key];
        property.isArray = isArray;
        property.test = test;
        for (auto const& uid : uids)
            property.items.push_back(Reference{uid, nullptr});
    }

    static bool hasParsedKey(MetadataRoot const& object) { return object.hasParsedKey_; }
    static KLVKey const& parsedKey(MetadataRoot const& object) { return object.parsedKey_; }
    // parsedKey makes no check of its own; the flag set here is what tells a stored key from none.
    static void setParsedKey(MetadataRoot& object, KLVKey const& key)
    {
        object.parsedKey_ = key;
        object.hasParsedKey_ = true;
    }
};
