// Tests of the header-metadata model: accessors, the default factory on hostile values, reference
// resolution, the queries over the model.
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFFormatPrimer.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <nalo/MetadataQueries.h>

#include "MetadataModelTestSupport.h"

namespace {

using modeltest::makeObject;
using modeltest::RecordingErrorHandler;
using Bytes = std::vector<unsigned char>;

// Sixteen copies of one byte, so n = 1 gives sixteen times 0x11. The cast keeps the low eight
// bits, so two numbers give the same UID if they are equal modulo 256; the deep-chain test has
// more objects than that and builds its own UIDs.
Bytes uidBytes(int n) { return Bytes(16, static_cast<unsigned char>(0x10 + n)); }

// A batch header (count, item size) followed by `items`.
Bytes batch(std::uint32_t count, std::uint32_t itemSize, Bytes const& items)
{
    // The two header fields are written as given and not checked against `items`. The rows below
    // depend on that: they can announce two labels and carry one.
    Bytes bytes = klvmxf_testing::bigEndian(count);
    Bytes const size = klvmxf_testing::bigEndian(itemSize);
    bytes.insert(bytes.end(), size.begin(), size.end());
    bytes.insert(bytes.end(), items.begin(), items.end());
    return bytes;
}

Bytes concat(Bytes a, Bytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A set of the key with instance UID n and the given items.
MXFPrimedSet makeSet(KLVKey const& key, int n, std::map<KLVKey, Bytes> items)
{
    MXFPrimedSet set{key, std::move(items)};
    // Written after the items are in place, so it replaces an instance UID passed among them.
    set.items[INTERCHANGE_OBJECT__INSTANCE_UID] = uidBytes(n);
    return set;
}

TEST(MetadataModelTest, AccessorsKeepEachKeyInOnePlace)
{
    auto descriptor = makeObject<CDCIPictureDescriptor>(1);
    EXPECT_FALSE(descriptor->hasComponentDepth());
    EXPECT_EQ(descriptor->getComponentDepth(), 0u);
    EXPECT_EQ(descriptor->getSignalStandard(), nullptr);

    descriptor->setComponentDepth(10);
    descriptor->setSignalStandard(4);
    EXPECT_TRUE(descriptor->hasComponentDepth());
    EXPECT_EQ(descriptor->getComponentDepth(), 10u);
    ASSERT_NE(descriptor->getSignalStandard(), nullptr);
    EXPECT_EQ(*descriptor->getSignalStandard(), 4);

    // A dark value under a modelled key replaces the modelled one, and the other way round.
    descriptor->setDarkProperty(CDCI_DESCRIPTOR__COMPONENT_DEPTH, {1, 2});
    EXPECT_FALSE(descriptor->hasComponentDepth());
    EXPECT_EQ(descriptor->getDarkProperty(CDCI_DESCRIPTOR__COMPONENT_DEPTH), (Bytes{1, 2}));
    descriptor->setComponentDepth(8);
    EXPECT_FALSE(descriptor->hasDarkProperty(CDCI_DESCRIPTOR__COMPONENT_DEPTH));
    // The dark bytes {1, 2} were displaced by the 8 above, so removing the 8 must leave the key
    // empty on both sides instead of bringing them back.
    descriptor->removeComponentDepth();
    EXPECT_FALSE(descriptor->hasComponentDepth());
    EXPECT_EQ(descriptor->getDarkProperty(CDCI_DESCRIPTOR__COMPONENT_DEPTH), Bytes());

    // References: out of range and other kinds read as empty, but count.
    auto sequence = makeObject<Sequence>(2);
    sequence->addComponent(makeObject<SourceClip>(3));
    sequence->addComponent(nullptr);
    // Adding null stores nothing: the count stays 1, which makes index 1 the out-of-range case of
    // the next line.
    EXPECT_EQ(sequence->getComponentCount(), 1u);
    EXPECT_EQ(sequence->getComponentAt(1), nullptr);
    auto track = makeObject<Track>(4);
    EXPECT_FALSE(track->hasSegment());
    track->setSegment(sequence);
    EXPECT_EQ(track->getSegment(), sequence);
    track->setSegment(nullptr);
    EXPECT_FALSE(track->hasSegment());
}

// One property value, fed to the factory inside a set of `setKey`. `valid` says whether the bytes
// decode as the type of `property`, and so whether the value should end up modelled or dark.
struct ValueRow {
    char const* name;
    KLVKey setKey;
    KLVKey property;
    Bytes bytes;
    bool valid;
};

TEST(MetadataModelTest, ValuesThatDoNotDecodeAreReportedAndKeptDark)
{
    Bytes const label(16, 0x0E);
    // The huge counts catch size checks that overflow: 0x80000000 items of 16 bytes are 2^35
    // bytes, which is 0 in 32-bit arithmetic and would seem to fit in the 16 bytes present. The
    // batch one item short announces 32 bytes and carries 16. An item size of 0 is accepted
    // together with a count of 0, where there is nothing to read.
    ValueRow const rows[] = {
        {"UTF-16 with a surrogate pair", IDENTIFICATION, IDENTIFICATION__COMPANY_NAME, {0xD8, 0x3D, 0xDE, 0x00, 0, 0x41}, true},
        {"UTF-16 of odd length", IDENTIFICATION, IDENTIFICATION__COMPANY_NAME, {0, 0x41, 0}, false},
        {"UInt16 of 3 bytes", PREFACE, PREFACE__VERSION, {1, 3, 0}, false},
        {"label batch", PREFACE, PREFACE__ESSENCE_CONTAINERS, batch(2, 16, concat(label, label)), true},
        {"empty label batch with item size 0 (ffmpeg)", PREFACE, PREFACE__DM_SCHEMES, batch(0, 0, {}), true},
        {"label batch with item size 15", PREFACE, PREFACE__ESSENCE_CONTAINERS, batch(1, 15, Bytes(15, 0)), false},
        {"label batch counting 2^32-1", PREFACE, PREFACE__ESSENCE_CONTAINERS, batch(0xFFFFFFFF, 16, label), false},
        {"label batch one item short", PREFACE, PREFACE__ESSENCE_CONTAINERS, batch(2, 16, label), false},
        {"UMID of 33 bytes", PACKAGE, PACKAGE__PACKAGE_UID, Bytes(33, 0), false},
        {"extended UMID", PACKAGE, PACKAGE__PACKAGE_UID, Bytes(64, 0), true},
        {"reference of 15 bytes", PREFACE, PREFACE__CONTENT, Bytes(15, 0), false},
        {"reference batch counting 2^31", CONTENT_STORAGE, CONTENT_STORAGE__PACKAGES, batch(0x80000000, 16, label), false},
        {"Int32 array with item size 8", DIGITAL_IMAGE_DESCRIPTOR, DIGITAL_IMAGE_DESCRIPTOR__VIDEO_LINE_MAP,
         batch(1, 8, Bytes(8, 0)), false},
        {"boolean of 2 bytes", TIMECODE12M_SEGMENT, TIMECODE12M_SEGMENT__DROP, {0, 1}, false},
    };
    auto factory = createNALODefaultMetadataFactory();
    for (ValueRow const& row : rows) {
        SCOPED_TRACE(row.name);
        auto errors = std::make_shared<RecordingErrorHandler>();
        // A new handler for each row, so the checks below count the reports of this row alone
        // although the factory is shared.
        factory->setErrorHandler(errors);
        // makeSet supplies the instance UID; without it the factory would report that too, and the
        // failing rows would see two reports instead of one.
        auto object = factory->parse(makeSet(row.setKey, 1, {{row.property, row.bytes}}));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->hasDarkProperty(row.property), !row.valid);
        if (row.valid) {
            EXPECT_TRUE(errors->reports.empty());
        } else {
            ASSERT_EQ(errors->reports.size(), 1u);
            EXPECT_EQ(errors->reports[0].code, E_MXF_ITEM_VALUE);
            // rfind with position 0 can match only at the start, so this tests a prefix. It ends
            // after the first seven bytes of the property key, which the rows have in common; the
            // rest of the text differs from row to row.
            EXPECT_EQ(errors->reports[0].text.rfind("invalid property value - 06.0E.2B.34.01.01.01", 0), 0u);
            EXPECT_EQ(object->getDarkProperty(row.property), row.bytes);
        }
        // Either way the set codes back byte for byte.
        EXPECT_EQ(factory->code(object).items.at(row.property), row.bytes);
    }
}

TEST(MetadataModelTest, TextJoinsSurrogatePairsAndKeepsLoneSurrogates)
{
    auto factory = createNALODefaultMetadataFactory();
    // Six units: D83D DE00 is the pair for U+1F600, 0041 is A, DC00 is a low half with no high
    // half before it, D800 is a high half followed by 0000 instead of a low one, and the final
    // 0000 must stay part of the text.
    Bytes const text = {0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x41, 0xDC, 0x00, 0xD8, 0x00, 0x00, 0x00};
    auto object = factory->parse(makeSet(IDENTIFICATION, 1, {{IDENTIFICATION__PRODUCT_NAME, text}}));
    auto identification = std::dynamic_pointer_cast<Identification>(object);
    ASSERT_NE(identification, nullptr);
    // One wide character for each code point, so the pair takes a single element and the six units
    // become five. This needs a wchar_t of 32 bits.
    EXPECT_EQ(identification->getProductName(), (std::wstring{L'\U0001F600', L'A', wchar_t(0xDC00), wchar_t(0xD800), L'\0'}));
    // Coding the same text again gives the same bytes.
    identification->setProductName(identification->getProductName());
    EXPECT_EQ(factory->code(identification).items.at(IDENTIFICATION__PRODUCT_NAME), text);
}

TEST(MetadataModelTest, FactoryParsesEverySetAndCodesItBack)
{
    auto factory = createNALODefaultMetadataFactory();
    auto errors = std::make_shared<RecordingErrorHandler>();
    factory->setErrorHandler(errors);

    // A key no class models: a plain object with every property dark, coded back under its key.
    KLVKey const privateKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0E, 0x7F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00);
    KLVKey const privateProperty(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0E, 0x7F, 0, 0, 0, 0, 0, 1);
    MXFPrimedSet set = makeSet(privateKey, 1, {{privateProperty, {1, 2, 3}}});
    // Positions travel beside the items: this object has to return both, and the set parsed
    // further down without any must have none.
    set.startPosition = 1000;
    set.endPosition = 1040;
    EXPECT_TRUE(factory->canParse(privateKey));
    EXPECT_EQ(*factory->getType(privateKey), typeid(MetadataRoot));
    auto object = factory->parse(set);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(typeid(*object), typeid(MetadataRoot));
    EXPECT_TRUE(object->hasDarkProperty(privateProperty));
    EXPECT_EQ(object->getStartStreampos(), std::streampos(1000));
    EXPECT_EQ(object->getEndStreampos(), std::streampos(1040));
    MXFPrimedSet const coded = factory->code(object);
    EXPECT_EQ(coded.key, privateKey);
    EXPECT_EQ(coded.items, set.items);
    // The object above could be coded because it keeps the key it was parsed under. Its class
    // alone stands for no key, so asking by type has to fail.
    EXPECT_FALSE(factory->canCode(typeid(MetadataRoot)));
    EXPECT_THROW((void)factory->getSetKey(typeid(MetadataRoot)), std::invalid_argument);
    EXPECT_THROW((void)factory->code(nullptr), std::invalid_argument);

    // A set without an instance UID is still made, and reported.
    auto preface = factory->parse(MXFPrimedSet{PREFACE, {{PREFACE__VERSION, {1, 3}}}});
    ASSERT_NE(std::dynamic_pointer_cast<Preface>(preface), nullptr);
    EXPECT_FALSE(preface->hasStartStreampos());
    // One report in total also shows that the set with the unknown key was parsed without a
    // complaint.
    ASSERT_EQ(errors->reports.size(), 1u);
    EXPECT_EQ(errors->reports[0].code, E_MXF_ITEM_REQUIRED);
    EXPECT_EQ(errors->reports[0].text, "missing InstanceUID - 06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.2F.00");

    // A key that differs only in its version byte names the same class.
    KLVKey sourcePackage = SOURCE_PACKAGE;
    sourcePackage[7] = 0x02;
    EXPECT_EQ(*factory->getType(sourcePackage), typeid(SourcePackage));
    EXPECT_EQ(factory->getSetKey(typeid(WaveAudioDescriptor)),
              KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x48, 0x00));
}

// Merges the primers of the listed classes into one table per direction. The sets of a partition
// share one primer, so a tag with two keys in different classes would make items ambiguous.
// codeModelFile relies on this when it collects the same primers.
TEST(MetadataModelTest, SetPrimersGiveEachPropertyOneTag)
{
    auto factory = createNALODefaultMetadataFactory();
    // Pointers, since type_info objects cannot be copied into an array. A class added to the
    // factory is covered here only once it is listed.
    std::type_info const* const types[] = {
        &typeid(Preface), &typeid(Identification), &typeid(ContentStorage), &typeid(EssenceContainerData),
        &typeid(MaterialPackage), &typeid(SourcePackage), &typeid(TimelineTrack), &typeid(EventTrack),
        &typeid(StaticTrack), &typeid(Sequence), &typeid(SourceClip), &typeid(DMSourceClip), &typeid(Filler),
        &typeid(TimecodeComponent), &typeid(CommentMarker), &typeid(DMSegment), &typeid(NetworkLocator),
        &typeid(TextLocator), &typeid(MultipleDescriptor), &typeid(CDCIPictureDescriptor),
        &typeid(RGBAPictureDescriptor), &typeid(MPEGVideoDescriptor), &typeid(SoundDescriptor),
        &typeid(WaveAudioDescriptor), &typeid(AES3AudioDescriptor), &typeid(DataDescriptor),
        &typeid(ANCDataDescriptor), &typeid(AVCVideoSubDescriptor), &typeid(MPEG4VideoSubDescriptor),
        &typeid(ContainerConstraintsSubDescriptor), &typeid(AudioChannelLabelSubDescriptor),
        &typeid(SoundfieldGroupLabelSubDescriptor), &typeid(GroupOfSoundfieldGroupsLabelSubDescriptor),
        &typeid(AS11CoreFramework), &typeid(AS11SegmentationFramework), &typeid(AS11UKDPPFramework),
        &typeid(TextBasedDMFramework), &typeid(UTF8TextBasedSet), &typeid(UTF16TextBasedSet),
        &typeid(GenericStreamTextBasedSet)};
    std::map<unsigned short, KLVKey> keyOfTag;
    std::map<KLVKey, unsigned short> tagOfKey;
    for (auto const* type : types) {
        SCOPED_TRACE(type->name());
        ASSERT_TRUE(factory->canCode(*type));
        EXPECT_EQ(*factory->getType(factory->getSetKey(*type)), *type);
        for (auto const& [tag, key] : factory->getSetPrimer(*type)) {
            // emplace leaves an existing entry alone and returns it. A new pair is compared with
            // itself and passes; if the tag were already there with another key, the old key would
            // come back and the check would fail. The next line does the same from key to tag.
            EXPECT_EQ(keyOfTag.emplace(tag, key).first->second, key);
            EXPECT_EQ(tagOfKey.emplace(key, tag).first->second, tag);
        }
    }
    // The format primer's tags where it has them; the wave and AES3 properties' static tags.
    for (auto const& [key, tag] : tagOfKey) {
        if (getMXFFormatCoderPrimer().count(key) != 0) {
            EXPECT_EQ(tag, getMXFFormatCoderPrimer().at(key));
        }
    }
    // at() throws for a missing entry, so these two also prove that some listed class brings the
    // property into its primer.
    EXPECT_EQ(tagOfKey.at(FILE_DESCRIPTOR__SAMPLE_RATE), 0x3001);
    EXPECT_EQ(keyOfTag.at(0x3D0A),
              KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x04, 0x02, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00));
}

// Objects as the factory makes them from sets, for the resolution cases.
std::vector<std::shared_ptr<MetadataRoot>> parseAll(std::vector<MXFPrimedSet> const& sets)
{
    auto factory = createNALODefaultMetadataFactory();
    std::vector<std::shared_ptr<MetadataRoot>> objects;
    for (auto const& set : sets)
        objects.push_back(factory->parse(set));
    return objects;
}

// A reference batch as it stands in a set: {2, 3} gives count 2, item size 16, then sixteen bytes
// 0x12 and sixteen 0x13. An empty list still gives the eight-byte header.
Bytes uidBatch(std::vector<int> const& uids)
{
    Bytes items;
    for (int uid : uids)
        items = concat(items, uidBytes(uid));
    return batch(static_cast<std::uint32_t>(uids.size()), 16, items);
}

// Expects a forest: an object ends up under at most one holder, and one that no holder took comes
// back as a root. A cycle of shared pointers would keep its objects alive for good, and a plain
// walk down it would not end.
TEST(MetadataModelTest, ResolutionLinksEachObjectOnceAndNeverInACycle)
{
    struct Row {
        char const* name;
        std::vector<MXFPrimedSet> sets;
        // Index of each set's root in stream order; the Preface comes first.
        std::vector<std::size_t> roots;
        std::size_t resolvedComponents; // of the first sequence in stream order
    };
    auto sequence = [](int uid, std::vector<int> const& components) {
        return makeSet(SEQUENCE, uid, {{SEQUENCE__COMPONENTS, uidBatch(components)}});
    };
    auto clip = [](int uid) { return makeSet(SOURCE_CLIP, uid, {}); };
    // Where two sequences hold each other, the first takes the second, whose reference back is
    // then left open, so one root remains. With the repeated UID, the reference goes to the clip
    // at index 1 and the clip at index 2 stays a root. Root indexes are positions in `sets`, which
    // parseAll keeps.
    Row const rows[] = {
        {"children before and after their holder", {clip(2), sequence(1, {2, 3}), clip(3)}, {1}, 2},
        {"a child held twice goes to the first holder", {sequence(1, {3}), sequence(2, {3}), clip(3)}, {0, 1}, 1},
        {"an object refers to itself", {sequence(1, {1, 2}), clip(2)}, {0}, 1},
        {"two sequences hold each other", {sequence(1, {2}), sequence(2, {1})}, {0}, 1},
        {"a reference to another kind", {sequence(1, {2}), makeSet(PREFACE, 2, {})}, {1, 0}, 0},
        {"a reference to nothing", {sequence(1, {9})}, {0}, 0},
        {"a repeated instance UID: the first object", {sequence(1, {2}), clip(2), clip(2)}, {0, 2}, 1},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        auto const objects = parseAll(row.sets);
        auto const roots = resolveMetadataModel(objects);
        ASSERT_EQ(roots.size(), row.roots.size());
        for (std::size_t i = 0; i < roots.size(); ++i)
            EXPECT_EQ(roots[i], objects[row.roots[i]]) << i;
        std::size_t index = 0;
        // A clip may stand before the first sequence. Each row has to contain a sequence, as the
        // loop ends only on one.
        while (std::dynamic_pointer_cast<Sequence>(objects[index]) == nullptr)
            ++index;
        auto const first = std::dynamic_pointer_cast<Sequence>(objects[index]);
        std::size_t resolved = 0;
        // The count includes references that were not linked; those read as null and add 0. The
        // sequence that refers to itself has a count of 2 and resolves 1.
        for (std::size_t i = 0; i < first->getComponentCount(); ++i)
            resolved += first->getComponentAt(i) ? 1 : 0;
        EXPECT_EQ(resolved, row.resolvedComponents);
        // Unresolved references keep their UIDs.
        EXPECT_EQ(createNALODefaultMetadataFactory()->code(first).items.at(SEQUENCE__COMPONENTS),
                  row.sets[index].items.at(SEQUENCE__COMPONENTS));
    }
}

TEST(MetadataModelTest, ResolutionStopsADeepChainAt64Levels)
{
    // 10,000 sequences, each holding the next: linking them all would nest 10,000 levels deep.
    std::vector<MXFPrimedSet> sets;
    int const count = 10000;
    // Placeholders: the next loop replaces both the UID and the empty batch.
    for (int i = 0; i < count; ++i)
        sets.push_back(makeSet(SEQUENCE, 0, {{SEQUENCE__COMPONENTS, uidBatch({})}}));
    for (int i = 0; i < count; ++i) {
        // The index as a 64-bit number, filled up to 16 bytes with 0xAA, is different for each
        // object. The last one refers to index 10,000, which no set has, so the chain ends in an
        // open reference.
        Bytes uid = klvmxf_testing::bigEndian(std::uint64_t(i));
        uid.resize(16, 0xAA);
        Bytes next = klvmxf_testing::bigEndian(std::uint64_t(i + 1));
        next.resize(16, 0xAA);
        sets[i].items[INTERCHANGE_OBJECT__INSTANCE_UID] = uid;
        sets[i].items[SEQUENCE__COMPONENTS] = batch(1, 16, next);
    }
    auto const objects = parseAll(sets);
    auto const roots = resolveMetadataModel(objects);
    // Every 65th object starts a new tree of 65 levels (root and 64 below it).
    EXPECT_EQ(roots.size(), std::size_t((count + 64) / 65));
    // The division above gives 154: 153 full trees take 9,945 objects and the last has 55. The
    // link from object 64 to object 65 is the first one refused, which makes object 65 the second
    // root.
    EXPECT_EQ(listMetadataObjects(roots[0]).size(), 65u);
    EXPECT_EQ(roots[1], objects[65]);
}

// The walks take the first package or descriptor of the kind asked for, wherever it stands.
TEST(MetadataQueriesTest, FindPackagesAndDescriptorsWhereverTheyStand)
{
    ContentStorage storage;
    EXPECT_EQ(filePackage(storage), nullptr);
    auto const tape = std::make_shared<SourcePackage>();
    tape->setDescriptor(std::make_shared<GenericDescriptor>());
    auto const file = std::make_shared<SourcePackage>();
    auto const material = std::make_shared<MaterialPackage>();
    storage.addPackage(tape);
    storage.addPackage(material);
    // Neither package has a file descriptor yet, as `tape` carries a plain GenericDescriptor, so
    // filePackage falls back to the first source package.
    EXPECT_EQ(filePackage(storage), tape);
    storage.addPackage(file);
    EXPECT_EQ(firstPackage<SourcePackage>(storage), tape);
    EXPECT_EQ(firstPackage<MaterialPackage>(storage), material);

    auto const sound = std::make_shared<WaveAudioDescriptor>();
    auto const picture = std::make_shared<CDCIPictureDescriptor>();
    auto const multiple = std::make_shared<MultipleDescriptor>();
    multiple->addSubDescriptor(sound);
    multiple->addSubDescriptor(picture);
    file->setDescriptor(multiple);
    // Now `file` wins although `tape` stands before it, because its descriptor is a file
    // descriptor.
    EXPECT_EQ(filePackage(storage), file);
    // The multiple descriptor is replaced by its sub-descriptors in their order and is not listed
    // itself. The picture stands second, so the next search has to go past the sound descriptor.
    EXPECT_EQ(essenceDescriptors(multiple), (std::vector<std::shared_ptr<FileDescriptor>>{sound, picture}));
    EXPECT_EQ(pictureDescriptorOf(*file), picture);
    EXPECT_EQ(pictureDescriptorOf(picture), picture);
    EXPECT_EQ(pictureDescriptorOf(sound), nullptr);
    EXPECT_EQ(pictureDescriptorOf(*tape), nullptr);
    EXPECT_TRUE(essenceDescriptors(nullptr).empty());

    auto const avc = std::make_shared<AVCVideoSubDescriptor>();
    picture->addGenericSubDescriptor(std::make_shared<MPEG4VideoSubDescriptor>());
    picture->addGenericSubDescriptor(avc);
    EXPECT_EQ(firstSubDescriptor<AVCVideoSubDescriptor>(*picture), avc);
    EXPECT_EQ(firstSubDescriptor<AVCVideoSubDescriptor>(*std::make_shared<CDCIPictureDescriptor>()), nullptr);
}

} // namespace
