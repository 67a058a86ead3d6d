// Reading the QuickTime metadata atoms: 'meta', 'hdlr', 'keys', 'ilst', items and 'data'.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <movapi/MetadataAtoms.h>
#include <util/assertion.h>

namespace {

using namespace movapi;
using Bytes = std::vector<std::uint8_t>;

// Writes the low 32 bits, highest byte first: 0x409 becomes 00 00 04 09. The wide parameter takes
// a container size without a cast, but bits above 32 are lost.
void put32(Bytes& out, std::uint64_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// Takes the left side by value, so a chain of + extends one temporary.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds no terminator and keeps zero bytes inside the string, which the numeric item types need.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An atom with a 32-bit size, or the size given.
Bytes atom(const std::string& type, const Bytes& payload, std::int64_t size = -1)
{
    Bytes out;
    // -1 stands for the true size, header included. A given size is written as it is, even if the
    // payload is shorter; that is how the tests claim bytes the file does not hold.
    put32(out, size < 0 ? payload.size() + 8 : std::uint64_t(size));
    return out + text(type) + payload;
}

Bytes fullPayload(const Bytes& rest, std::uint8_t version = 0) { return Bytes{version, 0, 0, 0} + rest; }

Bytes words(std::initializer_list<std::uint64_t> values)
{
    Bytes out;
    for (const std::uint64_t value : values)
        put32(out, value);
    return out;
}

// The fixed part is 24 bytes: version and flags, a zero word, the handler type and three reserved
// words. The name starts right after it.
Bytes handlerPayload(const Bytes& name) { return fullPayload(words({0}) + text("mdta") + words({0, 0, 0}) + name); }

// The size of a key counts its own 8 bytes of size and namespace, so the text "a" gives 9 and an
// empty text gives 8.
Bytes keyEntry(const std::string& ns, const std::string& value)
{
    return words({value.size() + 8}) + text(ns) + text(value);
}

// Reads one atom that `factory` makes, through a parent that knows only that factory.
std::shared_ptr<QTAtom> read(const Bytes& bytes, std::shared_ptr<QTAtomFactory> factory)
{
    // The atom is made by way of the parent, so its header is read and its type matched as for a
    // child in a real file.
    QTAtomFactory parent;
    parent.addChildFactory(std::move(factory));
    std::shared_ptr<std::istream> stream =
        std::make_shared<std::istringstream>(std::string(bytes.begin(), bytes.end()));
    return parent.readAtom(stream);
}

// Returns the assertion's text, or "no failure" if the read succeeds, so one comparison checks
// both that it failed and why. Other exceptions pass through and fail the test.
std::string failure(const Bytes& bytes, std::shared_ptr<QTAtomFactory> factory)
{
    try {
        (void)read(bytes, std::move(factory));
    } catch (const util::assertion_failure& e) {
        return e.what();
    }
    return "no failure";
}

TEST(MetadataAtoms, HandlerNameFollowsTheFixedPart)
{
    // Gives each read a new factory, since `read` hands it over to its parent.
    const auto factory = [] { return std::make_shared<MetadataHandlerAtomFactory>(); };
    auto fixed = std::dynamic_pointer_cast<MetadataHandlerAtom>(read(atom("hdlr", handlerPayload({})), factory()));
    ASSERT_TRUE(fixed);
    EXPECT_FALSE(fixed->hasName());
    EXPECT_EQ(fixed->getHandlerType(), 0x6d647461u);
    EXPECT_EQ(fixed->getReserved(), (std::vector<std::uint32_t>{0, 0, 0}));
    // A missing name and an empty one are different: with 24 bytes there is none and getName()
    // fails, while a single zero byte, as in `empty` below, is a name of length 0.
    EXPECT_THROW((void)fixed->getName(), util::assertion_failure);

    auto named = std::dynamic_pointer_cast<MetadataHandlerAtom>(read(atom("hdlr", handlerPayload({'a', 0})), factory()));
    ASSERT_TRUE(named && named->hasName());
    EXPECT_EQ(named->getName(), "a");
    auto empty = std::dynamic_pointer_cast<MetadataHandlerAtom>(read(atom("hdlr", handlerPayload({0})), factory()));
    ASSERT_TRUE(empty && empty->hasName());
    EXPECT_EQ(empty->getName(), "");

    struct Row {
        const char* name;
        Bytes bytes;
        const char* text;
    };
    // Dropping the last reserved byte leaves 23 bytes, one less than the fixed part.
    Bytes shortPayload = handlerPayload({});
    shortPayload.pop_back();
    // The last row claims a name of 1000 bytes but holds one, so the size is accepted and reading
    // stops at the end of the file.
    const Row rows[] = {
        {"unterminated name", atom("hdlr", handlerPayload({'a', 'b'})),
         "assertion failure: metadata handler name is null terminated"},
        {"23-byte payload", atom("hdlr", shortPayload), "assertion failure: valid hdlr atom size"},
        {"name past the file", atom("hdlr", handlerPayload({'a'}), 8 + 24 + 1000),
         "assertion failure: successful get()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failure(row.bytes, factory()), row.text);
    }
}

TEST(MetadataAtoms, KeyTableEntries)
{
    const auto factory = [] { return std::make_shared<MetadataItemKeysAtomFactory>(); };
    auto none = std::dynamic_pointer_cast<MetadataItemKeysAtom>(read(atom("keys", fullPayload(words({0}))), factory()));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->getKeys().empty());

    // The second key has size 8, the smallest allowed, and so an empty text.
    const Bytes two = fullPayload(words({2}) + keyEntry("mdta", "com.apple.proapps.reel") + keyEntry("udta", ""));
    auto keys = std::dynamic_pointer_cast<MetadataItemKeysAtom>(read(atom("keys", two), factory()));
    ASSERT_TRUE(keys);
    const std::vector<MetadataItemKey> list = keys->getKeys();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].keyNamespace, 0x6d647461u);
    EXPECT_EQ(list[0].keyValue, "com.apple.proapps.reel");
    EXPECT_EQ(list[1].keyValue, "");

    struct Row {
        const char* name;
        Bytes payload;
        const char* text;
    };
    // The second row claims 20 bytes where 8 are left. The third is below the 8 bytes each key
    // needs; subtracting these from 4 would give a negative text length.
    const Row rows[] = {
        {"payload of 4 bytes", fullPayload({}), "assertion failure: valid keys atom size"},
        {"key past the payload", fullPayload(words({1, 20}) + text("mdta")), "assertion failure: valid keys atom size"},
        {"key size below 8", fullPayload(words({1, 4}) + text("mdta")), "assertion failure: valid keys atom size"},
        {"count beyond the payload", fullPayload(words({0xFFFFFFFF}) + keyEntry("mdta", "a")),
         "assertion failure: valid keys atom size"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failure(atom("keys", row.payload), factory()), row.text);
    }
    // Claims beyond the file or the bounds fail before anything is set aside for them.
    const Bytes hugeKeys = words({1}) + text("keys") + words({0x100, 0}) + fullPayload(words({0x10000000}));
    // The 64-bit size is 2^40 and the count 2^28. At 8 bytes each the keys would fit in that size,
    // so comparing the count with the payload is not enough; a fixed bound has to refuse it.
    EXPECT_EQ(failure(hugeKeys, factory()), "assertion failure: valid keys atom size");
    // 70000 keys fit the claimed size exactly and are still refused. The 60000 below pass the
    // bounds and fail only when the first key is read, so the limit lies between the two.
    EXPECT_EQ(failure(atom("keys", fullPayload(words({70000})), 8 + 8 + 70000 * 8), factory()),
              "assertion failure: valid keys atom size");
    EXPECT_EQ(failure(atom("keys", fullPayload(words({60000})), 8 + 8 + 60000 * 8), factory()),
              "assertion failure: successful get()");
    // A key text that the file does not hold.
    EXPECT_EQ(failure(atom("keys", fullPayload(words({1, 108}) + text("mdta")), 8 + 8 + 108), factory()),
              "assertion failure: successful read");
}

TEST(MetadataAtoms, DataValues)
{
    const auto factory = [] { return std::make_shared<MetadataItemDataAtomFactory>(); };
    // The payload is type indicator, locale and then the value up to the end of the atom. The 8
    // bytes before the value are required, and the value may be empty.
    auto value = std::dynamic_pointer_cast<MetadataItemDataAtom>(read(atom("data", words({1, 0x409}) + text("K")), factory()));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getTypeIndicator(), 1u);
    EXPECT_EQ(value->getLocale(), 0x409u);
    EXPECT_EQ(value->getValue(), text("K"));
    auto empty = std::dynamic_pointer_cast<MetadataItemDataAtom>(read(atom("data", words({1, 0})), factory()));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->getValue().empty());

    EXPECT_EQ(failure(atom("data", words({1})), factory()), "assertion failure: valid data atom size");
    // A value claiming a megabyte in a file of a few bytes fails without the megabyte.
    EXPECT_EQ(failure(atom("data", words({1, 0}) + text("ab"), 8 + 8 + (1 << 20)), factory()),
              "assertion failure: successful read");
    // A 64-bit size of 2^40 is far beyond any metadata value.
    const Bytes huge = words({1}) + text("data") + words({0x100, 0}) + words({1, 0});
    // The high word 0x100 gives 2^40. This is refused on its size, unlike the megabyte above,
    // which passes that check and fails when the bytes are read.
    EXPECT_EQ(failure(huge, factory()), "assertion failure: valid data atom size");
}

TEST(MetadataAtoms, MetaTreeWithItemsOfAnyType)
{
    // The type of an item is a number, not four letters. The length 4 is needed because the string
    // would otherwise end at its first zero byte.
    const Bytes item1 = atom(std::string("\0\0\0\1", 4), atom("data", words({1, 0}) + text("A001")));
    // Item 2 has an atom of another type before its value, and item 3 has no children; both are
    // valid.
    const Bytes item2 = atom(std::string("\0\0\0\2", 4), atom("free", {}) + atom("data", words({1, 0})));
    const Bytes item3 = atom(std::string("\0\0\0\3", 4), {});
    const Bytes meta = atom("meta", atom("hdlr", handlerPayload({})) + atom("keys", fullPayload(words({0}))) +
                                        atom("ilst", item1 + item2 + item3) + atom("udta", {}));
    auto root = std::dynamic_pointer_cast<MetadataAtom>(read(meta, std::make_shared<MetadataAtomFactory>()));
    ASSERT_TRUE(root);
    const auto children = root->getChildren();
    ASSERT_EQ(children.size(), 4u);
    EXPECT_TRUE(std::dynamic_pointer_cast<MetadataHandlerAtom>(children[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<MetadataItemKeysAtom>(children[1]));
    // 'udta' has no class of its own inside 'meta', so it is kept as an unknown atom.
    EXPECT_TRUE(std::dynamic_pointer_cast<QTUnknownAtom>(children[3]));
    const auto list = std::dynamic_pointer_cast<MetadataItemListAtom>(children[2]);
    ASSERT_TRUE(list);
    const auto items = list->getChildren();
    ASSERT_EQ(items.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(std::dynamic_pointer_cast<MetadataItemAtom>(items[i]));
        EXPECT_EQ(items[i]->getType(), i + 1);
    }
    // The loop above has already shown that each item casts, so the result is used without a
    // check.
    const auto second = std::dynamic_pointer_cast<MetadataItemAtom>(items[1])->getChildren();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<QTUnknownAtom>(second[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<MetadataItemDataAtom>(second[1]));

    // The ISO form puts version and flags before the children: read as a child header of size 0,
    // they take the rest of the file, past the end of 'meta'.
    const Bytes isoMeta = atom("meta", Bytes{0, 0, 0, 0} + atom("hdlr", handlerPayload({}))) + atom("free", {});
    // The trailing 'free' atom matters: without it the end of the file would also be the end of
    // 'meta', and the child of size 0 would not overrun it.
    EXPECT_EQ(failure(isoMeta, std::make_shared<MetadataAtomFactory>()), "assertion failure: correct atom size");
}

} // namespace
