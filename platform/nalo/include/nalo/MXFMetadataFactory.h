// MXFMetadataFactory: turns header-metadata local sets into model objects and model objects back into
// sets; createNALODefaultMetadataFactory gives the factory of every class of the model.
#pragma once

#include <memory>
#include <typeinfo>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFPrimedSet.h>
#include <klvmxf/MXFPrimer.h>

class ErrorHandler;
class MetadataRoot;

class MXFMetadataFactory {
public:
    virtual ~MXFMetadataFactory() = default;

    // Reports of parse go here (shared, may be empty).
    virtual void setErrorHandler(std::shared_ptr<ErrorHandler> errorHandler) = 0;
    // Whether parse makes an object of a set with this key.
    [[nodiscard]] virtual bool canParse(KLVKey const& key) = 0;
    // One object per set, its strong references still unresolved (see resolveMetadataModel), its
    // start and end stream positions taken from the set's startPosition and endPosition (absent when
    // -1). Empty when the factory does not parse the key.
    [[nodiscard]] virtual std::shared_ptr<MetadataRoot> parse(MXFPrimedSet const& set) = 0;
    // The class parse makes of the key; null when none.
    [[nodiscard]] virtual std::type_info const* getType(KLVKey const& key) = 0;
    // Whether code takes objects of this class.
    [[nodiscard]] virtual bool canCode(std::type_info const& type) = 0;
    // The set of one object: its key, every property it holds (dark ones included) and its strong
    // references as the instance UIDs of the referenced objects. Positions are -1.
    // Throws std::invalid_argument for an empty pointer or an object the factory cannot code.
    [[nodiscard]] virtual MXFPrimedSet code(std::shared_ptr<MetadataRoot const> object) = 0;
    // Local tags of the properties the class models (inherited ones included), with the format
    // primer's tags where it has them. Throws std::invalid_argument for a class it cannot code.
    [[nodiscard]] virtual MXFPrimer getSetPrimer(std::type_info const& type) = 0;
    // The set key of the class. Throws std::invalid_argument for a class it cannot code.
    [[nodiscard]] virtual KLVKey getSetKey(std::type_info const& type) = 0;
};

// The factory of the model's classes. It parses every set: a key of no modelled class gives a plain
// MetadataRoot that keeps all properties as dark ones (and codes back under the same key). A modelled
// property whose value does not decode (wrong size, bad batch header, odd UTF-16 length) is reported
// as E_MXF_ITEM_VALUE "invalid property value - <key>" and kept as a dark property; a set without an
// instance UID is reported as E_MXF_ITEM_REQUIRED "missing InstanceUID - <set key>". Both are errors;
// the object is made all the same.
std::shared_ptr<MXFMetadataFactory> createNALODefaultMetadataFactory();
