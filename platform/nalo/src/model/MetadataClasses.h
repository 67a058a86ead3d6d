// The table of the model's classes: set key, base class and property rows of each, as the factory,
// the reference resolution and the coder consult them.
#pragma once

#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <nalo/MetadataRoot.h>

namespace nalo_model {

enum class PropertyKind {
    VALUE,           // decoded on read
    REFERENCE,       // one strong reference: a UID
    REFERENCE_ARRAY, // strong references: a batch of UIDs
};

struct PropertyRow {
    KLVKey key;
    PropertyKind kind;
    bool (*isValid)(std::vector<unsigned char> const&); // VALUE only
    MetadataRoot::ReferenceTest test;                   // references only
};

struct ClassInfo {
    char const* name;
    std::type_info const* type;
    ClassInfo const* base; // null for MetadataRoot
    KLVKey key;            // all zero for a class that files do not carry
    std::shared_ptr<MetadataRoot> (*make)();
    std::vector<PropertyRow> rows; // the class's own, not its bases'

    [[nodiscard]] bool hasKey() const { return key != KLVKey(); }
};

// Every class, MetadataRoot first, each after its base. Built on first use, never changed.
[[nodiscard]] std::vector<ClassInfo> const& getModelClasses();
// Null when no class has the key (byte 7 ignored) or the type.
[[nodiscard]] ClassInfo const* findModelClass(KLVKey const& setKey);
[[nodiscard]] ClassInfo const* findModelClass(std::type_info const& type);
// The row of the property in the class or one of its bases; null when none models it.
[[nodiscard]] PropertyRow const* findPropertyRow(ClassInfo const& info, KLVKey const& key);
// Local tags of every modelled property: the format primer's tag where it has one, a static tag of
// the descriptor table, otherwise a dynamic tag from 0x8000 up in table order.
[[nodiscard]] std::map<KLVKey, unsigned short> const& getModelTags();

} // namespace nalo_model
