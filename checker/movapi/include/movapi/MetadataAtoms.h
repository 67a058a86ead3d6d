// QuickTime movie metadata atoms: 'meta' with its handler ('hdlr'), key table ('keys'), item list
// ('ilst'), the items and their values ('data').
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <movapi/QTAtomFactory.h>

namespace movapi {

class MetadataAtom : public QTContainerAtom {};

// 'hdlr' inside 'meta'. A new atom holds three zero reserved words and no name.
class MetadataHandlerAtom : public QTFullAtom {
public:
    std::int32_t getPredefined() const { return predefined; }
    void setPredefined(std::int32_t value) { predefined = value; }
    std::uint32_t getHandlerType() const { return handlerType; }
    void setHandlerType(std::uint32_t value) { handlerType = value; }
    std::vector<std::uint32_t>& getReserved() { return reserved; }
    const std::vector<std::uint32_t>& getReserved() const { return reserved; }
    void setReserved(std::vector<std::uint32_t> value) { reserved = std::move(value); }

    bool hasName() const { return name.has_value(); }
    // Fails the assertion "has name" when there is none.
    std::string getName() const;
    void setName(std::string value) { name = std::move(value); }
    void clearName() { name.reset(); }

private:
    std::int32_t predefined = 0;
    std::uint32_t handlerType = 0; // FourCC, "mdta" for QuickTime metadata
    std::vector<std::uint32_t> reserved = std::vector<std::uint32_t>(3, 0);
    std::optional<std::string> name;
};

struct MetadataItemKey {
    std::uint32_t keyNamespace = 0; // FourCC, "mdta" for the keys this system expects
    std::string keyValue;           // the key text, without terminator
};

// 'keys': a key's 1-based position is the type of the items that use it.
class MetadataItemKeysAtom : public QTFullAtom {
    MOVAPI_ATOM_FIELD(std::vector<MetadataItemKey>, Keys, keys)
};

class MetadataItemListAtom : public QTContainerAtom {};

// An item of 'ilst'; its type is not a character code but the 1-based index of its key.
class MetadataItemAtom : public QTContainerAtom {};

// 'data': a value with its well-known type code and locale.
class MetadataItemDataAtom : public QTAtom {
    MOVAPI_ATOM_FIELD(std::uint32_t, TypeIndicator, typeIndicator)
    MOVAPI_ATOM_FIELD(std::uint32_t, Locale, locale)
    MOVAPI_ATOM_FIELD(std::vector<std::uint8_t>, Value, valueBytes) // the raw value
};

// Children: "hdlr", "keys", "ilst". Registered under "moov" only.
class MetadataAtomFactory : public QTContainerAtomFactory {
public:
    MetadataAtomFactory();
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

// The fixed part is 24 bytes (version and flags included); a longer payload holds a zero-terminated
// name. Fails "valid hdlr atom size" (below 24 bytes or above 16 MiB), "successful get()",
// "metadata handler name is null terminated".
class MetadataHandlerAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// An entry count, then per key its size (at least 8: size, namespace), namespace and text. Fails
// "valid keys atom size" for a payload below 8 bytes or above 16 MiB, a count the payload cannot
// hold (8 bytes per entry at least) or above 65,536, a key size below 8 or past the payload;
// "successful get()", "successful read".
class MetadataItemKeysAtomFactory : public QTFullAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

// Children: items of any type.
class MetadataItemListAtomFactory : public QTContainerAtomFactory {
public:
    MetadataItemListAtomFactory();
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

// Takes every type. Children: "data".
class MetadataItemAtomFactory : public QTContainerAtomFactory {
public:
    MetadataItemAtomFactory();
    bool matchesType(const std::uint32_t& type) override;
    std::shared_ptr<QTAtom> createAtom() override;
};

// Type indicator and locale, then the value. Fails "valid data atom size" for a payload below 8
// bytes or a value above 16 MiB, "successful get()", "successful read".
class MetadataItemDataAtomFactory : public QTAtomFactory {
public:
    MOVAPI_FACTORY_SLOTS
};

} // namespace movapi
