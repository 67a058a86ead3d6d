// The movie metadata check: structure, handler, key order, items and the values of the known keys.
#include <functional>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/TransferCharacteristicsKeys.h>
#include <klvmxf/labels/ColourPrimariesKeys.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <movapi/MetadataAtoms.h>
#include <movapi/MetadataKeyTables.h>
#include <movapi/MovieMetadataCheck.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/AcquisitionMetadata.h>
#include <util/assertion.h>

#include "nrt_check_test_support.h"

namespace {

using namespace movapi;

using Finding = nrt_testing::Finding;
using FindingHandler = nrt_testing::RecordingHandler;

// Packs four characters with the first in the highest byte, so "mdta" gives 0x6D647461. The array
// of 5 is four letters and the terminator, which makes a text of another length fail to compile.
// The casts to an unsigned byte stop a negative char from spreading its sign over the higher
// bytes.
constexpr std::uint32_t fourCC(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
           std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint8_t(text[3]);
}

std::shared_ptr<MetadataHandlerAtom> conformingHandler()
{
    // Only the handler type needs setting: the other fields pass the check with the values the
    // constructor gives them. Tests start from this atom and change one thing, so a finding can be
    // traced to that change.
    auto handler = std::make_shared<MetadataHandlerAtom>();
    handler->setHandlerType(fourCC("mdta"));
    return handler;
}

// Keys written as "ns:text".
std::shared_ptr<MetadataItemKeysAtom> keysAtom(const std::vector<std::string>& names)
{
    std::vector<MetadataItemKey> keys;
    for (const std::string& name : names) {
        MetadataItemKey key;
        // Shifts in the first four characters, first one highest, the same order as fourCC. Names
        // must have at least five characters, since the separator at index 4 is skipped without
        // being looked at.
        for (int i = 0; i < 4; ++i)
            key.keyNamespace = key.keyNamespace << 8 | std::uint8_t(name[std::size_t(i)]);
        key.keyValue = name.substr(5);
        keys.push_back(key);
    }
    auto atom = std::make_shared<MetadataItemKeysAtom>();
    atom->setKeys(keys);
    return atom;
}

// Type 1 is the one the text values in these tests are accepted with; another type makes a known
// item unusable. The text is stored byte for byte with no terminator.
std::shared_ptr<MetadataItemDataAtom> dataAtom(const std::string& text, std::uint32_t type = 1)
{
    auto data = std::make_shared<MetadataItemDataAtom>();
    data->setTypeIndicator(type);
    data->setValue(std::vector<std::uint8_t>(text.begin(), text.end()));
    return data;
}

// The item's type field is not a four-character code but the position of its key in the keys atom,
// counted from 1. Position 0 never has a key.
std::shared_ptr<MetadataItemAtom> itemAtom(std::uint32_t keyIndex, const std::string& text, std::uint32_t type = 1)
{
    auto item = std::make_shared<MetadataItemAtom>();
    item->setType(keyIndex);
    item->addChild(dataAtom(text, type));
    return item;
}

std::shared_ptr<MetadataAtom> metaAtom(const std::vector<std::shared_ptr<QTAtom>>& children)
{
    auto meta = std::make_shared<MetadataAtom>();
    for (const auto& child : children)
        meta->addChild(child);
    return meta;
}

// A conforming 'meta' with one item per (key, value) pair, in order.
std::shared_ptr<MetadataAtom> metaWithItems(const std::vector<std::pair<std::string, std::string>>& items)
{
    std::vector<std::string> names;
    auto list = std::make_shared<MetadataItemListAtom>();
    for (const auto& [name, value] : items) {
        // The name is added before its index is taken, so the first pair gets index 1. A name
        // given twice makes two table entries with an item each, not two items sharing one entry.
        names.push_back(name);
        list->addChild(itemAtom(std::uint32_t(names.size()), value));
    }
    return metaAtom({conformingHandler(), keysAtom(names), list});
}

// Holds the five in-out arguments of checkMovieMetadata, so that one object can be inspected after
// a run or filled before it. A member that stays empty or null means no item produced it.
struct Results {
    std::optional<MovieMetadataUmid> umid;
    std::optional<ActivePictureSize> activeSize;
    std::optional<std::string> reelName;
    std::shared_ptr<CameraUnitMetadata> cameraUnit;
    std::shared_ptr<UserDefinedAcquisitionMetadata> userDefinedSet;

    // The handler may be null, in which case nothing is reported but the results are filled in
    // just the same. Earlier results are not cleared, so use a new object when runs must not
    // influence each other.
    void check(const std::shared_ptr<ErrorHandler>& handler, const std::shared_ptr<MetadataAtom>& meta)
    {
        checkMovieMetadata(handler, meta, umid, activeSize, reelName, cameraUnit, userDefinedSet);
    }
};

// For tests that care only about the reported texts and their order; levels, codes and results are
// discarded. Use Results directly when those matter.
std::vector<std::string> findingsOf(const std::shared_ptr<MetadataAtom>& meta)
{
    auto handler = std::make_shared<FindingHandler>();
    Results results;
    results.check(handler, meta);
    return handler->texts();
}

using Texts = std::vector<std::string>;

const std::string CLIP_ID = "mdta:com.apple.proapps.clipID";
// Taken from the order table with its namespace prefix, so it works as a name for keysAtom. Where
// a message shows only the key text, substr(5) removes the "mdta:".
const std::string MAKER_UMID = std::string(RecommendedMetadataKeyOrder[1]);
const std::string ISO = "mdta:org.smpte.rdd18.camera.isosensitivity";

TEST(MovieMetadataCheck, StructureOrderDuplicatesAndMissingAtoms)
{
    auto list = std::make_shared<MetadataItemListAtom>();
    auto keys = keysAtom({});
    // A handler with a type that would be reported if it were examined. As the second of two
    // handlers it adds no finding beyond the duplicate one, which shows that only the first is
    // used.
    auto wrongType = conformingHandler();
    wrongType->setHandlerType(fourCC("mdir"));
    struct Row {
        const char* name;
        std::vector<std::shared_ptr<QTAtom>> children;
        Texts expected;
    };
    // Handler, keys and list must come in that order. With the list first and the keys last only
    // one finding is made, about the keys, and nothing is said of the list standing before the
    // handler. A repeated atom is reported once for its type. The keys and list are empty, so no
    // finding about an item can mix in.
    const Row rows[] = {
        {"keys, handler, list", {keys, conformingHandler(), list},
         {"metadata handler atom should be before metadata keys atom"}},
        {"list, handler, keys", {list, conformingHandler(), keys},
         {"metadata keys atom should be before metadata list atom"}},
        {"two handlers", {conformingHandler(), wrongType, keys, list},
         {"only one metadata handler atom should be present"}},
        {"two lists and keys", {conformingHandler(), keys, keys, list, list},
         {"only one metadata keys atom should be present", "only one metadata list atom should be present"}},
        {"other atoms passed over", {std::make_shared<QTUnknownAtom>(), conformingHandler(), keys, list}, {}},
        {"empty", {},
         {"no metadata handler atom found", "no metadata keys atom found", "no metadata items atom found"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The whole list is compared, so an extra finding or another order fails the row too.
        EXPECT_EQ(findingsOf(metaAtom(row.children)), row.expected);
    }

    // Runs the empty case again with the handler kept, because findingsOf drops the level and
    // code. Missing atoms are level 2, while order warnings elsewhere in these tests are level 1.
    auto handler = std::make_shared<FindingHandler>();
    Results results;
    results.check(handler, metaAtom({}));
    ASSERT_EQ(handler->findings.size(), 3u);
    for (const Finding& finding : handler->findings) {
        EXPECT_EQ(finding.level, 2);
        EXPECT_EQ(finding.code, E_MOVVALIDATOR_ATOM_MISSING);
    }
    // Without atoms there is nothing to fill in, so the camera and user-defined sets must not be
    // created as empty objects.
    EXPECT_FALSE(results.umid || results.activeSize || results.reelName || results.cameraUnit ||
                 results.userDefinedSet);
}

TEST(MovieMetadataCheck, HandlerAndKeyTableFields)
{
    struct Row {
        const char* name;
        // Receives both atoms so that handler rows and keys rows fit in one table; each lambda
        // leaves the atom it does not need unnamed.
        std::function<void(MetadataHandlerAtom&, MetadataItemKeysAtom&)> change;
        const char* expected;
    };
    // Each row spoils one field of atoms that otherwise pass. The reserved value must be exactly
    // three zero words: {0, 1, 0} has a wrong value and {0, 0} a wrong length, and both give the
    // same text.
    const Row rows[] = {
        {"version", [](auto& h, auto&) { h.setVersion(1); }, "unexpected metadata handler atom version"},
        {"flags", [](auto& h, auto&) { h.setFlags(1); }, "unexpected metadata handler atom flags"},
        {"predefined", [](auto& h, auto&) { h.setPredefined(1); }, "unexpected metadata handler atom predefined"},
        {"handler type", [](auto& h, auto&) { h.setHandlerType(fourCC("mdir")); },
         "unexpected metadata handler atom handler type"},
        {"reserved word", [](auto& h, auto&) { h.setReserved({0, 1, 0}); },
         "unexpected metadata handler atom reserved value"},
        {"two reserved words", [](auto& h, auto&) { h.setReserved({0, 0}); },
         "unexpected metadata handler atom reserved value"},
        {"empty name", [](auto& h, auto&) { h.setName(""); }, "unexpected metadata handler atom name"},
        {"keys version", [](auto&, auto& k) { k.setVersion(2); }, "unexpected metadata keys atom version"},
        {"keys flags", [](auto&, auto& k) { k.setFlags(0x100); }, "unexpected metadata keys atom flags"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // New atoms are made for each row, because the change is made in place and would otherwise
        // carry over to the next one.
        auto handler = conformingHandler();
        auto keys = keysAtom({});
        row.change(*handler, *keys);
        auto fh = std::make_shared<FindingHandler>();
        Results results;
        results.check(fh, metaAtom({handler, keys, std::make_shared<MetadataItemListAtom>()}));
        // Exactly one finding shows that the spoiled field is reported and that it does not set
        // off other checks. The assertion also guards the index 0 below.
        ASSERT_EQ(fh->findings.size(), 1u);
        EXPECT_EQ(fh->findings[0].text, row.expected);
        EXPECT_EQ(fh->findings[0].code, E_MOVVALIDATOR_ATOM_VALUE);
    }
}

TEST(MovieMetadataCheck, RecommendedOrderWarnsOncePerList)
{
    const std::string reel = "mdta:com.apple.proapps.reel";
    const std::string other = "mdta:com.example.other";
    // ISO sensitivity before the clip identifier: one warning per list; a third key out of order none.
    const auto meta = metaWithItems({{ISO, "800"}, {other, "x"}, {CLIP_ID, "zz"}, {reel, "A001"}});
    // The value "zz" is not hexadecimal and brings a finding of its own, so the order texts are
    // counted instead of comparing the full list. Keys and items are checked separately, which is
    // why one misplaced key leads to two warnings with different texts.
    const Texts texts = findingsOf(meta);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "metadata keys are not in the recommended order"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "metadata item atoms are not in the recommended order"), 1);

    // A key the order does not list never moves the position; the same key twice is in order.
    RecommendedOrderCheck check("metadata keys");
    auto handler = std::make_shared<FindingHandler>();
    // The order places the reel before the ISO sensitivity. The unlisted key between two reels
    // changes nothing, and the repeats are not steps backwards.
    for (const std::string& name : {reel, other, reel, ISO, ISO})
        checkRecommendedOrder(check, name, handler);
    EXPECT_TRUE(handler->findings.empty());
    // The clip identifier comes before ISO in the order, so this step goes backwards and gives the
    // warning. The check object remembers that it has warned, and the same step repeated below
    // adds nothing.
    checkRecommendedOrder(check, CLIP_ID, handler);
    ASSERT_EQ(handler->findings.size(), 1u);
    EXPECT_EQ(handler->findings[0].level, 1);
    EXPECT_EQ(handler->findings[0].code, E_MOVVALIDATOR_ATOM_ORDER);
    checkRecommendedOrder(check, CLIP_ID, handler);
    EXPECT_EQ(handler->findings.size(), 1u);
}

TEST(MovieMetadataCheck, ItemsWithoutKeyDataOrSupport)
{
    const std::string reel = "mdta:com.apple.proapps.reel";
    auto list = std::make_shared<MetadataItemListAtom>();
    // The keys atom in this test has two entries, so index 0 is below the range and 3 is just
    // above it. Both are reported as having no key, and the check goes on with the following
    // items.
    list->addChild(itemAtom(0, "a"));
    list->addChild(itemAtom(3, "b"));
    auto noData = std::make_shared<MetadataItemAtom>();
    noData->setType(1);
    // Gives the item a child that is not a data atom, so the item is not empty but still counts as
    // having no data.
    noData->addChild(std::make_shared<QTUnknownAtom>());
    list->addChild(noData);
    // Two data atoms under a valid key: the second is reported and the first one's value is used,
    // as the reel name below confirms.
    auto twoData = itemAtom(1, "first");
    twoData->addChild(dataAtom("second"));
    list->addChild(twoData);
    list->addChild(itemAtom(2, "x"));
    // An unknown atom in the list is passed over without a finding, which is why five texts are
    // expected for six children.
    list->addChild(std::make_shared<QTUnknownAtom>());

    auto handler = std::make_shared<FindingHandler>();
    Results results;
    results.check(handler, metaAtom({conformingHandler(), keysAtom({reel, "mdta:com.example.x"}), list}));
    EXPECT_EQ(handler->texts(), (Texts{"key not found for metadata item", "key not found for metadata item",
                                       "no metadata item data atom found",
                                       "only one metadata item data atom should be present",
                                       "Unsupported metadata item: mdta:com.example.x"}));
    // The findings follow the item order, so index 3 is the item with two data atoms and index 4
    // the unsupported key, which is only a level 1 finding.
    EXPECT_EQ(handler->findings[3].code, E_MOVVALIDATOR_DUPLICATE_ATOM);
    EXPECT_EQ(handler->findings[4].level, 1);
    EXPECT_EQ(results.reelName, std::optional<std::string>("first"));

    // A known key text under another namespace is not a known key; without a key table no item has a key.
    EXPECT_EQ(findingsOf(metaWithItems({{"udta:com.apple.proapps.reel", "r"}})),
              (Texts{"Unsupported metadata item: udta:com.apple.proapps.reel"}));
    // Index 1 would be valid if a keys atom were present. The missing table gives its own finding,
    // and the item is then treated like one with an index out of range.
    auto items = std::make_shared<MetadataItemListAtom>();
    items->addChild(itemAtom(1, "a"));
    EXPECT_EQ(findingsOf(metaAtom({conformingHandler(), items})),
              (Texts{"no metadata keys atom found", "key not found for metadata item"}));
}

TEST(MovieMetadataCheck, KnownItemOfAnotherDataTypeIsNotUsed)
{
    auto list = std::make_shared<MetadataItemListAtom>();
    // The text would be a valid ISO value, so the type 21 alone causes the refusal. The type is
    // checked before the camera unit is created, so none is left behind.
    list->addChild(itemAtom(1, "800", 21));
    auto handler = std::make_shared<FindingHandler>();
    Results results;
    results.check(handler, metaAtom({conformingHandler(), keysAtom({ISO}), list}));
    EXPECT_EQ(handler->texts(), (Texts{"incorrect metadata item data type"}));
    EXPECT_FALSE(results.cameraUnit);
}

// Writes two lower-case digits per byte, high half first, with no separators: 0x5A becomes "5a".
// This is the form in which the UMID items carry their value.
std::string hex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

std::vector<unsigned char> umidBytes(std::size_t size, unsigned char last)
{
    // Builds a UMID of 32 or 64 bytes. The thirteenth byte is the length of what follows: 32 - 13
    // = 19 = 0x13 for a basic one and 64 - 13 = 51 = 0x33 for an extended one. The rest is filler,
    // and the last byte is chosen by the caller so that two UMIDs can be told apart.
    std::vector<unsigned char> bytes{0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x20,
                                     static_cast<unsigned char>(size == 64 ? 0x33 : 0x13)};
    bytes.resize(size, 0x5A);
    bytes.back() = last;
    return bytes;
}

// The braces choose the iterator-range constructor, because pointers cannot be converted to byte
// elements.
std::vector<unsigned char> labelBytes(const KLVKey& key) { return {key.data(), key.data() + KLVKey::SIZE}; }

std::string dotted(const KLVKey& key)
{
    std::string text;
    // Puts a dot before every byte but the first, and keeps both digits of small values, so 6 is
    // written as "06".
    for (std::size_t i = 0; i < KLVKey::SIZE; ++i)
        text += (i ? "." : "") + hex({key[i]});
    return text;
}

// Compares all the bytes, including the version byte at index 7, so it is stricter than the label
// lookup for the CDL gamma.
bool sameLabel(const KLVKey& a, const KLVKey& b) { return labelBytes(a) == labelBytes(b); }

TEST(MovieMetadataCheck, ValuesOfTheKnownKeys)
{
    const std::string camera = "mdta:org.smpte.rdd18.camera.";
    const std::string monitoring = "mdta:org.smpte.rdd18.monitoring.";
    const std::string width = "mdta:org.smpte.mxf.picturedescriptor.activewidth";
    const std::string height = "mdta:org.smpte.mxf.picturedescriptor.activeheight";
    const std::string custom = "mdta:com.apple.proapps.customcolor";
    const std::string prefix = std::string(MAKER_REVERSE_DOMAIN_PREFIX) + ".";
    KLVKey bt709WithVersion = BT709_TRANSFER_CHARACTERISTICS;
    // Changes only the version byte of the label. The CDL gamma row that uses it still expects 5,
    // the value for BT.709, so that lookup must ignore this byte.
    bt709WithVersion[7] = 0x0D;
    const auto basic = umidBytes(32, 1);
    auto badLabel = basic;
    // Alters one byte of the fixed start while the size stays valid. Such a UMID is reported as
    // invalid but is still stored, unlike one with bad digits or a wrong length.
    badLabel[3] = 0x35;

    using Check = std::function<void(const Results&)>;
    struct Row {
        // One case: the items in order, the texts expected, and an optional look at the results. A
        // null check means that only the texts are of interest, so the loop tests it before
        // calling.
        const char* name;
        std::vector<std::pair<std::string, std::string>> items;
        Texts expected;
        Check check;
    };
    // Returns an empty vector if there is no user-defined set, so a row that expects bytes fails
    // in the comparison instead of dereferencing null.
    auto darkItem = [](const Results& r, std::uint16_t tag) {
        return r.userDefinedSet ? r.userDefinedSet->getDarkProperty(AcquisitionMetadataObject::darkItemKey(tag))
                                : std::vector<unsigned char>{};
    };
    // When a value is refused, the set may or may not exist afterwards. A malformed number, such
    // as ISO 70000 or white balance "5600k", leaves a camera unit behind, while an unknown
    // primaries name leaves none. ISO is held in 16 bits: 70000 does not fit, but "-1" is accepted
    // and wraps to 65535. A CDL gamma equal to the capture gamma gives 0, so "rec2020" works after
    // the capture item and is unrecognised by itself.
    const Row rows[] = {
        {"basic UMID", {{CLIP_ID, hex(basic)}}, {},
         [&](const Results& r) {
             // An assertion inside a lambda leaves only that lambda, so the loop continues with
             // the next row. It also requires the lambda to return void.
             ASSERT_TRUE(r.umid);
             EXPECT_EQ(r.umid->extended, 0);
             EXPECT_EQ(r.umid->bytes, basic);
         }},
        {"extended UMID under the maker's key", {{MAKER_UMID, hex(umidBytes(64, 2))}}, {},
         [](const Results& r) { EXPECT_EQ(r.umid->extended, 1); }},
        {"63 digits", {{CLIP_ID, hex(basic).substr(1)}},
         {"error parsing UMID value in com.apple.proapps.clipID: assertion failure: valid hex data"},
         [](const Results& r) { EXPECT_FALSE(r.umid); }},
        {"31 bytes", {{MAKER_UMID, hex(basic).substr(2)}},
         {"error parsing UMID value in " + MAKER_UMID.substr(5) + ": assertion failure: valid size"}, nullptr},
        {"label not a UMID's", {{CLIP_ID, hex(badLabel)}}, {"UMID metadata is invalid"},
         [&](const Results& r) { EXPECT_EQ(r.umid->bytes, badLabel); }},
        {"two UMIDs", {{CLIP_ID, hex(basic)}, {MAKER_UMID, hex(umidBytes(32, 9))}}, {"inconsistent UMID value"},
         [](const Results& r) { EXPECT_EQ(r.umid->bytes.back(), 9); }},
        {"reel", {{"mdta:com.apple.proapps.reel", "A001 "}}, {},
         [](const Results& r) { EXPECT_EQ(r.reelName, std::optional<std::string>("A001 ")); }},
        {"active width", {{width, " 1920"}}, {},
         [](const Results& r) {
             // A leading space is accepted, whereas the trailing space in a later row is not. With
             // only one of the two dimensions given, the size exists and the other one stays 0.
             ASSERT_TRUE(r.activeSize);
             EXPECT_EQ(r.activeSize->width, 1920u);
             EXPECT_EQ(r.activeSize->height, 0u);
         }},
        {"active size", {{width, "4096"}, {height, "2160"}}, {},
         [](const Results& r) { EXPECT_EQ(r.activeSize->height, 2160u); }},
        {"trailing space", {{width, "1920 "}}, {"org.smpte.mxf.picturedescriptor.activewidth is not a valid integer"},
         [](const Results& r) { EXPECT_FALSE(r.activeSize); }},
        {"beyond 32 bits", {{height, "4294967296"}},
         {"org.smpte.mxf.picturedescriptor.activeheight is not a valid integer"}, nullptr},
        {"white balance", {{camera + "whitebalance", "5600K"}}, {},
         [](const Results& r) { EXPECT_EQ(r.cameraUnit->getWhiteBalance(), 5600); }},
        {"small k", {{camera + "whitebalance", "5600k"}}, {"invalid org.smpte.rdd18.camera.whitebalance value"},
         [](const Results& r) { EXPECT_TRUE(r.cameraUnit); }},
        {"lone K", {{camera + "whitebalance", "K"}}, {"invalid org.smpte.rdd18.camera.whitebalance value"}, nullptr},
        {"space before K", {{camera + "whitebalance", "5600 K"}}, {"invalid org.smpte.rdd18.camera.whitebalance value"},
         nullptr},
        {"ISO with plus", {{camera + "isosensitivity", "+800"}}, {},
         [](const Results& r) { EXPECT_EQ(r.cameraUnit->getISOSensitivity(), 800); }},
        {"ISO minus one", {{camera + "isosensitivity", "-1"}}, {},
         [](const Results& r) { EXPECT_EQ(r.cameraUnit->getISOSensitivity(), 65535); }},
        {"ISO 70000", {{camera + "isosensitivity", "70000"}},
         {"org.smpte.rdd18.camera.isosensitivity is not a valid integer"},
         [](const Results& r) { EXPECT_TRUE(r.cameraUnit); }},
        {"exposure index", {{camera + "exposureindexofphotometer", "400"}}, {},
         [](const Results& r) { EXPECT_EQ(r.cameraUnit->getExposureIndexOfPhotoMeter(), 400); }},
        {"white balance mode", {{camera + "autowhitebalancemode", "Hold White Balance Setup"}}, {},
         [](const Results& r) { EXPECT_EQ(r.cameraUnit->getAutoWhiteBalanceMode(), 2); }},
        {"unknown mode", {{camera + "autowhitebalancemode", "hold"}},
         {"unrecognised org.smpte.rdd18.camera.autowhitebalancemode value"}, nullptr},
        {"primaries and coding", {{camera + "capturecolorprimaries", "p3d65"}, {camera + "codingequations", "rec709"}},
         {},
         [](const Results& r) {
             EXPECT_TRUE(sameLabel(r.cameraUnit->getCaptureColourPrimaries(), P3D65_COLOUR_PRIMARIES));
             // The coding equations are compared with the table entry for the same name, so the
             // lookup must be case-sensitive in the same way as the table.
             EXPECT_TRUE(sameLabel(r.cameraUnit->getCodingEquations(), *CodingEquations.find("rec709")));
         }},
        {"unknown primaries", {{camera + "capturecolorprimaries", "Rec709"}},
         {"unrecognised org.smpte.rdd18.camera.capturecolorprimaries value"},
         [](const Results& r) { EXPECT_FALSE(r.cameraUnit); }},
        {"capture gamma then custom colour", {{camera + "capturegammaequation", "rec709"}, {custom, prefix + "smpte2084"}},
         {"metadata keys are not in the recommended order", "metadata item atoms are not in the recommended order",
          "inconsistent capture gamma equation"},
         [](const Results& r) {
             // Both items set the same field; the later one wins and the difference is reported.
             // The two order warnings arise because the custom colour key is listed before the
             // capture gamma key.
             EXPECT_TRUE(sameLabel(r.cameraUnit->getCaptureGammaEquation(), PQ_TRANSFER_CHARACTERISTICS));
         }},
        {"custom colour in dotted form", {{custom, prefix + dotted(HLG_TRANSFER_CHARACTERISTICS)}}, {},
         [](const Results& r) {
             // After the maker's prefix the value may be a name or a label in dotted hexadecimal.
             // The prefix is required in either case, as the bare "rec709" in the next row shows.
             EXPECT_TRUE(sameLabel(r.cameraUnit->getCaptureGammaEquation(), HLG_TRANSFER_CHARACTERISTICS));
         }},
        {"custom colour without prefix", {{custom, "rec709"}}, {"unrecognised com.apple.proapps.customcolor value"},
         [](const Results& r) { EXPECT_FALSE(r.cameraUnit); }},
        {"gamma for CDL undefined", {{camera + "gammaforcdl", "undefined"}}, {},
         [](const Results& r) { EXPECT_EQ(r.cameraUnit->getGammaForCDL(), 255); }},
        {"gamma for CDL dotted BT.709", {{camera + "gammaforcdl", dotted(bt709WithVersion)}}, {},
         [](const Results& r) { EXPECT_EQ(r.cameraUnit->getGammaForCDL(), 5); }},
        {"gamma for CDL private 06.03", {{camera + "gammaforcdl", dotted(privateTransferCharacteristic(6, 3))}}, {},
         [](const Results& r) { EXPECT_EQ(r.cameraUnit->getGammaForCDL(), 5); }},
        {"gamma for CDL HLG", {{camera + "gammaforcdl", "rec2100-hlg"}}, {},
         [](const Results& r) { EXPECT_EQ(r.cameraUnit->getGammaForCDL(), 11); }},
        {"gamma for CDL user curve", {{camera + "gammaforcdl", "user1"}},
         {"unsupported org.smpte.rdd18.camera.gammaforcdl value"},
         [](const Results& r) { EXPECT_FALSE(r.cameraUnit->hasGammaForCDL()); }},
        {"gamma for CDL as captured", {{camera + "capturegammaequation", "rec2020"}, {camera + "gammaforcdl", "rec2020"}},
         {}, [](const Results& r) { EXPECT_EQ(r.cameraUnit->getGammaForCDL(), 0); }},
        {"gamma for CDL unlisted", {{camera + "gammaforcdl", "rec2020"}},
         {"unrecognised org.smpte.rdd18.camera.gammaforcdl value"}, nullptr},
        {"marker aspect ratio", {{monitoring + "effectivemarkeraspectratio", "16:9"}}, {},
         [&](const Results& r) {
             // The ratio is stored as two 32-bit numbers, high byte first: 16 is 0, 0, 0, 0x10 and
             // 9 is 0, 0, 0, 9. Only a colon separates the two in the text.
             EXPECT_EQ(darkItem(r, 0xE102), (std::vector<unsigned char>{0, 0, 0, 0x10, 0, 0, 0, 9}));
             EXPECT_TRUE(sameLabel(r.userDefinedSet->getUDAMSetIdentifier(), TAMO_UDAM_SET_2050_0000));
         }},
        {"ratio with a slash", {{monitoring + "effectivemarkeraspectratio", "16/9"}},
         {"org.smpte.rdd18.monitoring.effectivemarkeraspectratio is not a valid ratio"},
         [](const Results& r) { EXPECT_TRUE(r.userDefinedSet); }},
        {"base curve and description", {{monitoring + "basecurve", "rec709"}, {monitoring + "description", "look"}},
         {},
         [&](const Results& r) {
             // A curve given by name is stored as its full label, while the description is stored
             // as plain text bytes without a terminator or length.
             EXPECT_EQ(darkItem(r, 0xE10B), labelBytes(BT709_TRANSFER_CHARACTERISTICS));
             EXPECT_EQ(darkItem(r, 0xE109), (std::vector<unsigned char>{'l', 'o', 'o', 'k'}));
         }},
        {"unknown base curve", {{monitoring + "basecurve", "linear"}},
         {"unrecognised org.smpte.rdd18.monitoring.basecurve value"},
         [](const Results& r) { EXPECT_FALSE(r.userDefinedSet); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto meta = metaWithItems(row.items);
        auto handler = std::make_shared<FindingHandler>();
        // Two separate Results are used because values left from the first run would count as
        // existing ones in the second, hiding a result that the run without a handler failed to
        // set.
        Results reported;
        reported.check(handler, meta);
        EXPECT_EQ(handler->texts(), row.expected);
        if (row.check)
            row.check(reported);
        // Without a handler the results are the same.
        Results quiet;
        quiet.check(nullptr, meta);
        if (row.check)
            row.check(quiet);
    }
}

TEST(MovieMetadataCheck, ExistingResultsAreContinued)
{
    Results results;
    results.cameraUnit = CameraUnitMetadata::create();
    results.cameraUnit->setISOSensitivity(100);
    // Keeps the pointer so the test can tell an updated object from a replaced one. The ISO value
    // set beforehand must also survive, since the items bring only a white balance.
    const auto givenCamera = results.cameraUnit;
    // The earlier UMID ends in 7 and the item's in 8. The clash is reported although the first
    // value did not come from an item, and the new value replaces it.
    results.umid = MovieMetadataUmid{0, umidBytes(32, 7)};
    auto handler = std::make_shared<FindingHandler>();
    results.check(handler, metaWithItems({{CLIP_ID, hex(umidBytes(32, 8))},
                                          {"mdta:org.smpte.rdd18.camera.whitebalance", "3200K"}}));
    EXPECT_EQ(handler->texts(), (Texts{"inconsistent UMID value"}));
    EXPECT_EQ(results.cameraUnit, givenCamera);
    EXPECT_EQ(results.cameraUnit->getISOSensitivity(), 100);
    EXPECT_EQ(results.cameraUnit->getWhiteBalance(), 3200);
    EXPECT_EQ(results.umid->bytes.back(), 8);
}

TEST(MovieMetadataCheck, LabelTexts)
{
    const std::locale locale;
    const std::string bt709 = "06.0e.2b.34.04.01.01.01.04.01.01.01.01.02.00.00";
    const KLVKey expected = BT709_TRANSFER_CHARACTERISTICS;
    // These spellings all mean the same label: upper-case digits, white space around the text, and
    // groups of one digit with spaces beside the dots.
    for (const std::string& text : {bt709, std::string("06.0E.2B.34.04.01.01.01.04.01.01.01.01.02.00.00"),
                                     " \t" + bt709 + " \n", std::string("6 . e.2b.34.4.1.1.1.4.1.1.1.1.2.0.0")}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(sameLabel(parseLabelText(text, locale), expected));
    }
    // In order: no text, 15 groups, 17 groups, a letter after the end, a first group of 0x100 that
    // does not fit in a byte, a comma after the last dot, and a name. parseLabelText knows no
    // names; those are handled by labelFromName.
    for (const std::string& text : {std::string(""), bt709.substr(0, bt709.size() - 3), bt709 + ".00",
                                     bt709 + "x", "100" + bt709.substr(2), bt709.substr(0, 45) + ",00",
                                     std::string("rec709")}) {
        SCOPED_TRACE(text);
        try {
            (void)parseLabelText(text, locale);
            ADD_FAILURE() << "accepted";
        } catch (const util::assertion_failure& e) {
            // The message ends with the text exactly as it was passed in.
            EXPECT_EQ(std::string(e.what()), "assertion failure: valid input: " + text);
        }
    }
    // The name is looked up in the table that is passed in, so "rec709" gives a colour primaries
    // label here.
    EXPECT_TRUE(sameLabel(labelFromName("rec709", ColourPrimaries, locale), BT709_COLOUR_PRIMARIES));
    // A dotted label is returned without having to be in the table: this one is a transfer
    // characteristic, yet it is accepted with the colour primaries table.
    EXPECT_TRUE(sameLabel(labelFromName(bt709, ColourPrimaries, locale), expected));
    // Names are case-sensitive. "Rec709" is not found as a name and is not a dotted label either,
    // so the call throws.
    EXPECT_THROW((void)labelFromName("Rec709", GammaEquation, locale), util::assertion_failure);
}

} // namespace
