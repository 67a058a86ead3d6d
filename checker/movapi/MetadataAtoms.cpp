// Factories of the QuickTime movie metadata atoms.
#include "movapi/MetadataAtoms.h"

#include <string>

#include <movapi/AtomReading.h>
#include <util/assertion.h>

namespace movapi {

namespace {

// What one metadata value, handler name or key table may hold. Real values are texts of a few bytes
// to a few kilobytes; 16 MiB keeps a hostile atom, with the copies the check makes of it, far below
// the check's memory budget.
constexpr std::uint64_t MAX_METADATA_PAYLOAD = std::uint64_t(16) << 20;
// Keys of one table. The check knows 17; 65,536 entries of about 40 bytes keep the list near 2.5 MiB.
constexpr std::uint32_t MAX_METADATA_KEYS = 65536;

// Payload bytes of version, flags and entry count; also the smallest key entry (size and namespace).
constexpr std::uint64_t KEYS_HEADER_SIZE = 8;
constexpr std::uint64_t KEY_ENTRY_HEADER_SIZE = 8;
// Version and flags, pre-defined, handler type, three reserved words.
constexpr std::uint64_t HANDLER_FIXED_SIZE = 24;
// Type indicator and locale.
constexpr std::uint64_t DATA_HEADER_SIZE = 8;

} // namespace

std::string MetadataHandlerAtom::getName() const
{
    util::assertion_check(name.has_value(), "has name");
    return *name;
}

MetadataAtomFactory::MetadataAtomFactory()
{
    addChildFactory(std::make_shared<MetadataHandlerAtomFactory>());
    addChildFactory(std::make_shared<MetadataItemKeysAtomFactory>());
    addChildFactory(std::make_shared<MetadataItemListAtomFactory>());
}

bool MetadataAtomFactory::matchesType(const std::uint32_t& type) { return isFourCC(type, "meta"); }

std::shared_ptr<QTAtom> MetadataAtomFactory::createAtom() { return std::make_shared<MetadataAtom>(); }

bool MetadataHandlerAtomFactory::matchesType(const std::uint32_t& type) { return isFourCC(type, "hdlr"); }

std::shared_ptr<QTAtom> MetadataHandlerAtomFactory::createAtom() { return std::make_shared<MetadataHandlerAtom>(); }

void MetadataHandlerAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                           InputLocator* locator)
{
    const auto handler = std::dynamic_pointer_cast<MetadataHandlerAtom>(atom);
    util::assertion_check(handler != nullptr, "is MetadataHandlerAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    const std::uint64_t payloadSize = handler->getPayloadSize();
    util::assertion_check(payloadSize >= HANDLER_FIXED_SIZE && payloadSize <= MAX_METADATA_PAYLOAD,
                          "valid hdlr atom size");
    std::istream& in = *stream;
    handler->setPredefined(static_cast<std::int32_t>(readUInt32(in)));
    handler->setHandlerType(readUInt32(in));
    std::vector<std::uint32_t> reserved;
    for (int i = 0; i < 3; ++i)
        reserved.push_back(readUInt32(in));
    handler->setReserved(std::move(reserved));
    if (payloadSize == HANDLER_FIXED_SIZE)
        return;

    // The name, then its terminator; a stream that ends early fails at the terminator's get().
    std::string name = readText(in, payloadSize - HANDLER_FIXED_SIZE - 1);
    const int terminator = in.get();
    util::assertion_check(in.good(), "successful get()");
    handler->setName(std::move(name));
    util::assertion_check(terminator == 0, "metadata handler name is null terminated");
}

bool MetadataItemKeysAtomFactory::matchesType(const std::uint32_t& type) { return isFourCC(type, "keys"); }

std::shared_ptr<QTAtom> MetadataItemKeysAtomFactory::createAtom() { return std::make_shared<MetadataItemKeysAtom>(); }

void MetadataItemKeysAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                            InputLocator* locator)
{
    const auto keysAtom = std::dynamic_pointer_cast<MetadataItemKeysAtom>(atom);
    util::assertion_check(keysAtom != nullptr, "is MetadataItemKeysAtom");
    QTFullAtomFactory::parseAtom(atom, stream, locator);
    const std::uint64_t payloadSize = keysAtom->getPayloadSize();
    util::assertion_check(payloadSize >= KEYS_HEADER_SIZE && payloadSize <= MAX_METADATA_PAYLOAD,
                          "valid keys atom size");
    std::istream& in = *stream;
    const std::uint32_t count = readUInt32(in);
    std::vector<MetadataItemKey> keys;
    if (count != 0) {
        std::uint64_t left = payloadSize - KEYS_HEADER_SIZE;
        // Every entry takes 8 bytes at least. The list grows as entries arrive, never sized from the count.
        util::assertion_check(count <= left / KEY_ENTRY_HEADER_SIZE && count <= MAX_METADATA_KEYS,
                              "valid keys atom size");
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t keySize = readUInt32(in);
            util::assertion_check(keySize >= KEY_ENTRY_HEADER_SIZE && keySize <= left, "valid keys atom size");
            left -= keySize;
            MetadataItemKey key;
            key.keyNamespace = readUInt32(in);
            key.keyValue = readText(in, keySize - KEY_ENTRY_HEADER_SIZE);
            util::assertion_check(in.good(), "successful read");
            keys.push_back(std::move(key));
        }
    }
    keysAtom->setKeys(std::move(keys));
}

MetadataItemListAtomFactory::MetadataItemListAtomFactory()
{
    addChildFactory(std::make_shared<MetadataItemAtomFactory>());
}

bool MetadataItemListAtomFactory::matchesType(const std::uint32_t& type) { return isFourCC(type, "ilst"); }

std::shared_ptr<QTAtom> MetadataItemListAtomFactory::createAtom() { return std::make_shared<MetadataItemListAtom>(); }

MetadataItemAtomFactory::MetadataItemAtomFactory()
{
    addChildFactory(std::make_shared<MetadataItemDataAtomFactory>());
}

bool MetadataItemAtomFactory::matchesType(const std::uint32_t&) { return true; }

std::shared_ptr<QTAtom> MetadataItemAtomFactory::createAtom() { return std::make_shared<MetadataItemAtom>(); }

bool MetadataItemDataAtomFactory::matchesType(const std::uint32_t& type) { return isFourCC(type, "data"); }

std::shared_ptr<QTAtom> MetadataItemDataAtomFactory::createAtom() { return std::make_shared<MetadataItemDataAtom>(); }

void MetadataItemDataAtomFactory::parseAtom(std::shared_ptr<QTAtom> atom, std::shared_ptr<std::istream> stream,
                                            InputLocator* locator)
{
    const auto data = std::dynamic_pointer_cast<MetadataItemDataAtom>(atom);
    util::assertion_check(data != nullptr, "is MetadataItemDataAtom");
    QTAtomFactory::parseAtom(atom, stream, locator);
    const std::uint64_t payloadSize = data->getPayloadSize();
    util::assertion_check(payloadSize >= DATA_HEADER_SIZE && payloadSize - DATA_HEADER_SIZE <= MAX_METADATA_PAYLOAD,
                          "valid data atom size");
    std::istream& in = *stream;
    data->setTypeIndicator(readUInt32(in));
    data->setLocale(readUInt32(in));
    const std::uint64_t valueSize = payloadSize - DATA_HEADER_SIZE;
    if (valueSize == 0)
        return;
    std::vector<std::uint8_t> value = readBlock(in, valueSize);
    util::assertion_check(in.good(), "successful read");
    data->setValue(std::move(value));
}

} // namespace movapi
