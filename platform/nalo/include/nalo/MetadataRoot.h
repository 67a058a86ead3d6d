// MetadataRoot: the base of every header-metadata object, with its property store, dark properties,
// strong references and stream positions.
#pragma once

#include <cstddef>
#include <ios>
#include <map>
#include <memory>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFUID.h>

class MetadataRootAccess;

// Properties are kept in their coded (big-endian, ST 377-1) form, keyed by the property label, and
// decoded when read; keys compare without their version byte. A class's generated accessors read
// and write the properties it models. Everything a class does not model, and a modelled value that
// did not decode when the set was parsed, is a dark property: kept byte for byte under its key. A
// key is held in one place only: storing it as a modelled value, a reference or a dark property
// removes it from the other two.
//
// Strong references hold the referenced objects (shared ownership) together with the instance UIDs
// they were read with; a reference that nothing resolved keeps its UID and reads as empty.
//
// Object getters return shared pointers that are empty when the property is absent, unresolved or
// refers to an object of another kind. A value getter of an absent property returns the type's
// zero value; has tells presence, set adds or replaces, remove deletes.
class MetadataRoot {
public:
    MetadataRoot();
    virtual ~MetadataRoot();
    MetadataRoot(MetadataRoot const&) = delete;
    MetadataRoot& operator=(MetadataRoot const&) = delete;

    // INTERCHANGE_OBJECT__INSTANCE_UID; all zero when absent.
    [[nodiscard]] bool hasInstanceUID() const;
    [[nodiscard]] MXFUID getInstanceUID() const;
    void setInstanceUID(MXFUID const& uid);
    [[nodiscard]] bool hasGenerationUID() const;
    [[nodiscard]] MXFUID getGenerationUID() const;
    void setGenerationUID(MXFUID const& uid);
    void removeGenerationUID();

    // Where the set stood in the stream: the start is the first byte of its value, the end the byte
    // after it (as the reader recorded them); absent for objects not read from a stream.
    [[nodiscard]] bool hasStartStreampos() const;
    [[nodiscard]] std::streampos getStartStreampos() const;
    void setStartStreampos(std::streampos position);
    [[nodiscard]] bool hasEndStreampos() const;
    [[nodiscard]] std::streampos getEndStreampos() const;
    void setEndStreampos(std::streampos position);

    // Properties the object keeps undecoded, by key. getDarkProperty returns the value bytes, empty
    // when absent.
    [[nodiscard]] bool hasDarkProperty(KLVKey const& key) const;
    [[nodiscard]] std::vector<unsigned char> getDarkProperty(KLVKey const& key) const;
    void setDarkProperty(KLVKey const& key, std::vector<unsigned char> const& value);
    void removeDarkProperty(KLVKey const& key);
    // Their keys in key order.
    [[nodiscard]] std::vector<KLVKey> getDarkPropertyKeys() const;

    // Whether an object may stand in a reference of a given kind.
    using ReferenceTest = bool (*)(MetadataRoot const&);

protected:
    // The store behind the generated accessors of the subclasses.
    [[nodiscard]] std::vector<unsigned char> const* findProperty(KLVKey const& key) const;
    void storeProperty(KLVKey const& key, std::vector<unsigned char> value);
    void eraseProperty(KLVKey const& key);

    [[nodiscard]] bool hasReference(KLVKey const& key) const;
    [[nodiscard]] std::size_t getReferenceCount(KLVKey const& key) const;
    // Empty when out of range or unresolved.
    [[nodiscard]] std::shared_ptr<MetadataRoot> getReference(KLVKey const& key, std::size_t index) const;
    // A single reference; an empty object removes it.
    void setReference(KLVKey const& key, ReferenceTest test, std::shared_ptr<MetadataRoot> object);
    // Appends to an array (or batch) of references; an empty object adds nothing.
    void addReference(KLVKey const& key, ReferenceTest test, std::shared_ptr<MetadataRoot> object);
    void eraseReferences(KLVKey const& key);

private:
    friend class MetadataRootAccess;

    struct Reference {
        MXFUID uid;
        std::shared_ptr<MetadataRoot> object;
    };
    struct ReferenceProperty {
        bool isArray = false;
        ReferenceTest test = nullptr;
        std::vector<Reference> items;
    };

    std::map<KLVKey, std::vector<unsigned char>> properties_;
    std::map<KLVKey, std::vector<unsigned char>> darkProperties_;
    std::map<KLVKey, ReferenceProperty> references_;
    std::streampos startStreampos_{-1};
    std::streampos endStreampos_{-1};
    // The set key the object was parsed under; the class's own key codes objects made in code.
    KLVKey parsedKey_;
    bool hasParsedKey_ = false;
};
