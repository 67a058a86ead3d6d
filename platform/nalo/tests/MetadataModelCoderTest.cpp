// Tests of the model factories made of ready-made factories, the model coder and the model builder.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFMetadataCoder.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFMetadataParser.h>
#include <nalo/MXFMetadataModelCoder.h>
#include <nalo/MXFMetadataModelFactory.h>
#include <nalo/MetadataModel.h>
#include <nalo/NALODefaultMetadata.h>
#include <nalo/NALOMetadataModelBuilder.h>

#include "MetadataModelTestSupport.h"

namespace {

// A private label the coder must not write, and one no class models.
constexpr KLVKey MODELCODER_TEST_NON_CODED{0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1,
                                           0xC3, 0xD2, 0x00, 0x07, 0x9C, 0xAD, 0x11, 0xE0};
// The coder has to write this one although no class knows it, and the tests look for it under a
// tag of its own in the primer.
constexpr KLVKey MODELCODER_TEST_DARK{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0E,
                                      0x0E, 0x7F, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00};

// Fills the whole identifier with one byte value, so each object of the small model has a UID that
// is easy to tell apart.
MXFUID modelCoderUID(unsigned char n)
{
    MXFUID uid;
    uid.bytes.fill(n);
    return uid;
}

// A Preface with an Identification and a ContentStorage of one material package.
std::shared_ptr<Preface> smallModel()
{
    // The objects carry the UIDs 1 to 4: Preface, Identification, ContentStorage and
    // MaterialPackage. The tests count on exactly these four.
    auto preface = std::make_shared<Preface>();
    preface->setInstanceUID(modelCoderUID(1));
    preface->setVersion(0x0103);
    preface->setOperationalPattern(OP1A_INTERNAL_STREAMABLE_MULTITRACK);
    // Two dark properties with opposite fates: the first must come through coding, the second must
    // appear neither in the primer nor in the output.
    preface->setDarkProperty(MODELCODER_TEST_DARK, {1, 2, 3});
    preface->setDarkProperty(MODELCODER_TEST_NON_CODED, {9});
    auto identification = std::make_shared<Identification>();
    identification->setInstanceUID(modelCoderUID(2));
    identification->setProductName(L"Opt");
    preface->addIdentification(identification);
    auto storage = std::make_shared<ContentStorage>();
    storage->setInstanceUID(modelCoderUID(3));
    preface->setContentStorage(storage);
    auto package = std::make_shared<MaterialPackage>();
    package->setInstanceUID(modelCoderUID(4));
    storage->addPackage(package);
    return preface;
}

// Holds just a list of factories; the lookup under test is in the base class, which reaches the
// list through getFactories.
class ModelCoderTestFactory : public MXFMetadataModelFactory {
public:
    explicit ModelCoderTestFactory(std::vector<std::shared_ptr<MXFMetadataFactory>> factories)
        : factories_(std::move(factories))
    {
    }
    // Returns the member itself, so the reference is valid only as long as this factory lives.
    std::vector<std::shared_ptr<MXFMetadataFactory>>& getFactories() override { return factories_; }

private:
    std::vector<std::shared_ptr<MXFMetadataFactory>> factories_;
};

// The bytes MXFMetadataCoder writes for what the model coder sends it.
std::string codeModel(std::vector<std::shared_ptr<MetadataRoot>> const& roots, MXFMetadataFactory& factory)
{
    // The layers are built from the inside out: the stream takes bytes from the KLV writer, the
    // writer is fed by the set coder, and the set coder is the handler of the model coder. Each
    // refers to the one before it, so the order of declaration also keeps them alive long enough.
    std::ostringstream out;
    GenericKLVWriter writer(out);
    MXFMetadataCoder setCoder(writer);
    MXFMetadataModelCoder coder(setCoder, factory);
    // Start, model and end must come in this order, as the handler behind the coder is driven by
    // the same three steps.
    coder.startMetadata();
    coder.model(roots);
    coder.endMetadata();
    return out.str();
}

} // namespace

TEST(MXFMetadataModelCoder, CodedModelReadsBackThroughTheMetadataParser)
{
    auto factory = createNALODefaultMetadataFactory();
    std::istringstream in(codeModel({smallModel()}, *factory));

    // The way back mirrors codeModel: the reader passes KLV packets to the metadata parser, which
    // passes sets to the collector, which builds objects with the same factory.
    modeltest::ModelCollector collector(*factory);
    modeltest::RecordingErrorHandler errors;
    MXFMetadataParser parser(collector);
    parser.setErrorHandler(errors);
    GenericKLVReader reader(parser);
    reader.parse(in, in.tellg());

    // The text after the macro is evaluated only if the check fails, so front is not called on an
    // empty list.
    EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().text;
    // One run of metadata gives one model, and that model has one root. The other three objects
    // must hang below the Preface instead of showing up as roots.
    ASSERT_EQ(collector.models.size(), 1u);
    ASSERT_EQ(collector.models[0].size(), 1u);
    auto preface = std::dynamic_pointer_cast<Preface>(collector.models[0][0]);
    ASSERT_TRUE(preface);
    EXPECT_EQ(preface->getVersion(), 0x0103);
    EXPECT_EQ(preface->getDarkProperty(MODELCODER_TEST_DARK), (std::vector<unsigned char>{1, 2, 3}));
    // Together with the line above this shows both sides of the rule: an unknown key is kept, the
    // private one is left out.
    EXPECT_FALSE(preface->hasDarkProperty(MODELCODER_TEST_NON_CODED));
    EXPECT_EQ(preface->getIdentificationAt(0)->getProductName(), L"Opt");
    EXPECT_EQ(preface->getContentStorage()->getPackageAt(0)->getInstanceUID(), modelCoderUID(4));
    // Preface, Identification, ContentStorage and MaterialPackage make four sets, so nothing was
    // written twice or lost.
    EXPECT_EQ(collector.sets.size(), 4u);
}

TEST(MXFMetadataModelCoder, PrimerOnceBeforeTheSetsWithFreeTagsForUnknownKeys)
{
    auto factory = createNALODefaultMetadataFactory();
    auto preface = smallModel();
    // Stands in for the set coder, so that the order of calls and the primer can be seen before
    // they become bytes.
    class Recorder : public MXFMetadataHandler {
    public:
        void startMetadata() override { events.push_back("start"); }
        void endMetadata() override { events.push_back("end"); }
        void primer(MXFPrimer const& entries) override
        {
            events.push_back("primer");
            primer_ = entries;
        }
        // Declines one kind of set, and handle must then not be called for it.
        bool canHandle(KLVKey const& key) override { return key != IDENTIFICATION; }
        // Names only the Preface, so the check below fixes its place ahead of the other sets but
        // not the order among those.
        void handle(MXFPrimedSet const& set) override { events.push_back(set.key == PREFACE ? "Preface" : "set"); }

        std::vector<std::string> events;
        MXFPrimer primer_;
    } recorder;
    MXFMetadataModelCoder coder(recorder, *factory);
    coder.startMetadata();
    // The Preface twice and an empty root: each object is coded once; the Identification is declined.
    coder.model({preface, nullptr, preface});
    coder.endMetadata();

    // The model has four objects and the Identification is declined, which leaves the Preface and
    // two more sets. The second mention of the Preface and the null root add no event.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "primer", "Preface", "set", "set", "end"}));
    std::set<unsigned short> tags;
    bool darkTagged = false;
    for (auto const& [tag, key] : recorder.primer_) {
        // The insert reports false for a tag already seen. Two keys under one tag would make the
        // items of a set ambiguous.
        EXPECT_TRUE(tags.insert(tag).second) << std::hex << tag;
        EXPECT_FALSE(key == MODELCODER_TEST_NON_CODED);
        if (key == MODELCODER_TEST_DARK) {
            darkTagged = true;
            // Tags from 0x8000 up are the range for keys without a fixed tag, so an unknown key
            // must not land below it.
            EXPECT_GE(tag, 0x8000);
        }
        if (key == INTERCHANGE_OBJECT__INSTANCE_UID) {
            // A key with a registered tag keeps that tag and is not given a free one.
            EXPECT_EQ(tag, 0x3C0A);
        }
    }
    // The check inside the loop is skipped when the key is absent, so this flag is needed to prove
    // that the key was in the primer at all.
    EXPECT_TRUE(darkTagged);
}

TEST(MXFMetadataModelCoder, ObjectTheFactoryCannotCodeFailsBeforeAnyOutput)
{
    // Can code the Preface but not the Identification and the storage below it, so the fault lies
    // deeper in the tree than the root.
    ModelCoderTestFactory factory({std::make_shared<PrefaceFactory>()});
    // Counts the primer and the sets, the two calls that would produce output. It accepts every
    // key, so a count of zero cannot come from declined sets.
    class Counter : public MXFMetadataHandler {
    public:
        void startMetadata() override {}
        void endMetadata() override {}
        void primer(MXFPrimer const&) override { ++calls; }
        bool canHandle(KLVKey const&) override { return true; }
        void handle(MXFPrimedSet const&) override { ++calls; }
        int calls = 0;
    } counter;
    MXFMetadataModelCoder coder(counter, factory);
    // The Preface itself could be coded, yet nothing may be sent. All objects therefore have to be
    // checked before the primer goes out.
    EXPECT_THROW(coder.model({smallModel()}), std::invalid_argument);
    EXPECT_EQ(counter.calls, 0);
}

TEST(MXFMetadataModelFactory, FirstFactoryThatTakesTheKindServes)
{
    // The factories are asked in this order. The narrow ones stand before the broad format
    // factory, and the rows below include kinds from each.
    ModelCoderTestFactory factory({std::make_shared<SoundDescriptorFactory>(), std::make_shared<MXFAES3MetadataModelFactory>(),
                                   std::make_shared<MXFFormatMetadataModelFactory>()});
    struct Row {
        std::type_info const* type;
        bool coded;
    };
    Row const rows[] = {
        {&typeid(SoundDescriptor), true},     {&typeid(AES3AudioDescriptor), true}, {&typeid(Preface), true},
        {&typeid(MPEGVideoDescriptor), false}, {&typeid(ANCDataDescriptor), false}, {&typeid(Segment), true},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.type->name());
        EXPECT_EQ(factory.canCode(*row.type), row.coded);
        if (!row.coded) {
            // For a kind that no factory takes, these two throw rather than return an empty key or
            // primer, so canCode has to be asked first.
            EXPECT_THROW((void)factory.getSetKey(*row.type), std::invalid_argument);
            EXPECT_THROW((void)factory.getSetPrimer(*row.type), std::invalid_argument);
        }
    }
    MXFPrimedSet set;
    set.key = MPEG_VIDEO_DESCRIPTOR;
    // The parsing side answers differently from the coding side: an unknown set key gives false or
    // a null pointer, not an exception, so a caller has to check the result.
    EXPECT_FALSE(factory.canParse(MPEG_VIDEO_DESCRIPTOR));
    EXPECT_EQ(factory.parse(set), nullptr);
    EXPECT_EQ(factory.getType(MPEG_VIDEO_DESCRIPTOR), nullptr);
    set.key = AES3_AUDIO_DESCRIPTOR;
    // The set has a key but no items and still gives an object. The sound descriptor factory comes
    // first in the list and must leave this kind to the next one.
    EXPECT_TRUE(std::dynamic_pointer_cast<AES3AudioDescriptor>(factory.parse(set)));
    // The packages of a storage refer to other objects, while the version of a Preface is a plain
    // value. Only the first may be treated as a reference.
    EXPECT_TRUE(factory.isReferenceDarkProperty(CONTENT_STORAGE__PACKAGES));
    EXPECT_FALSE(factory.isReferenceDarkProperty(PREFACE__VERSION));

    PrefaceFactory prefaceOnly;
    EXPECT_TRUE(prefaceOnly.canParse(PREFACE));
    EXPECT_FALSE(prefaceOnly.canParse(IDENTIFICATION));
    // A factory for a single kind refuses an object of another kind instead of coding it under its
    // own key.
    EXPECT_THROW((void)prefaceOnly.code(std::make_shared<Identification>()), std::invalid_argument);
}

TEST(MXFMetadataModelFactory, FactoriesToldToLeaveAReferenceOut)
{
    auto storage = std::make_shared<ContentStorage>();
    storage->addPackage(std::make_shared<MaterialPackage>());
    storage->addEssenceContainerData(std::make_shared<EssenceContainerData>());
    auto package = std::make_shared<SourcePackage>();
    package->setDescriptor(std::make_shared<MultipleDescriptor>());
    // The same objects are coded with and without the reference, so the difference in the result
    // comes from the flag alone.
    for (bool with : {true, false}) {
        SCOPED_TRACE(with);
        ContentStorageFactory storageFactory(with);
        auto const storageSet = storageFactory.code(storage);
        EXPECT_EQ(storageSet.items.count(CONTENT_STORAGE__ESSENCE_CONTAINER_DATA), with ? 1u : 0u);
        // The flag concerns one reference; the packages must be coded either way.
        EXPECT_EQ(storageSet.items.count(CONTENT_STORAGE__PACKAGES), 1u);
        SourcePackageFactory packageFactory(with);
        EXPECT_EQ(packageFactory.code(package).items.count(SOURCE_PACKAGE__DESCRIPTOR), with ? 1u : 0u);
        // The primer has to follow the flag too, or it would announce a tag for an item that the
        // set never contains.
        bool primerHasDescriptor = false;
        for (auto const& entry : packageFactory.getSetPrimer(typeid(SourcePackage)))
            primerHasDescriptor = primerHasDescriptor || entry.second == SOURCE_PACKAGE__DESCRIPTOR;
        EXPECT_EQ(primerHasDescriptor, with);
    }
}

TEST(createNALOMetadataModel, BuildsTheTreeOfEachEssenceFormat)
{
    // The first track is the timecode track, which has no descriptor, so tracks normally number
    // one more than descriptors. MPEG with 8 channels and ANC has 1 + 1 + 8 + 1 = 11 tracks and 10
    // descriptors. D10 puts its four channels in one sound track. DV has a fifth track that
    // repeats the picture's number and adds no descriptor, hence five tracks and three
    // descriptors.
    struct Row {
        NALOEssenceFormat::Enum format;
        std::uint32_t channels;
        bool anc;
        std::size_t tracks;
        std::size_t subDescriptors;
        bool mpegPicture;
        std::vector<std::uint32_t> sourceTrackNumbers; // the element keys' last four bytes
    };
    Row const rows[] = {
        {NALOEssenceFormat::D10, 4, false, 3, 2, false, {0, 0x05010100, 0x06011000}},
        {NALOEssenceFormat::DV, 2, false, 5, 3, false, {0, 0x18010100, 0x16020300, 0x16020301, 0x18010100}},
        {NALOEssenceFormat::MPEG, 8, true, 11, 10, true,
         {0, 0x15010500, 0x16080300, 0x16080301, 0x16080302, 0x16080303, 0x16080304, 0x16080305, 0x16080306,
          0x16080307, 0x17010201}},
        {NALOEssenceFormat::AVC_AES3, 4, false, 6, 5, false,
         {0, 0x15010500, 0x16040300, 0x16040301, 0x16040302, 0x16040303}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.format);
        auto source = std::make_shared<NALODefaultMetadata>();
        source->setEssenceFormat(row.format);
        source->setChannelCount(row.channels);
        source->setANCData(row.anc);
        source->setDuration(100);
        auto preface = createNALOMetadataModel(source);
        ASSERT_TRUE(preface);
        ASSERT_TRUE(preface->getIdentificationAt(0));
        auto storage = preface->getContentStorage();
        ASSERT_TRUE(storage && storage->getEssenceContainerDataAt(0));
        auto material = std::dynamic_pointer_cast<MaterialPackage>(storage->getPackageAt(0));
        auto sourcePackage = std::dynamic_pointer_cast<SourcePackage>(storage->getPackageAt(1));
        ASSERT_TRUE(material && sourcePackage);
        // The casts bring both packages to one type, which a braced list in a loop needs.
        for (auto const& package : {std::static_pointer_cast<GenericPackage>(material),
                                    std::static_pointer_cast<GenericPackage>(sourcePackage)}) {
            // Checked before the inner loop, since the index also runs over the row's list of
            // track numbers.
            ASSERT_EQ(package->getTrackCount(), row.tracks);
            for (std::size_t i = 0; i < row.tracks; ++i) {
                auto track = std::dynamic_pointer_cast<TimelineTrack>(package->getTrackAt(i));
                ASSERT_TRUE(track);
                // Track numbers tie a track to the essence elements of the file, so in the
                // material package they are all zero. The timecode track has zero in both
                // packages.
                EXPECT_EQ(track->getTrackNumber(), package == material ? 0 : row.sourceTrackNumbers[i]) << i;
                auto sequence = std::dynamic_pointer_cast<Sequence>(track->getSegment());
                ASSERT_TRUE(sequence);
                auto component = sequence->getComponentAt(0);
                if (i == 0) {
                    EXPECT_TRUE(std::dynamic_pointer_cast<TimecodeComponent>(component));
                } else {
                    EXPECT_TRUE(std::dynamic_pointer_cast<SourceClip>(component));
                }
            }
        }
        auto multiple = std::dynamic_pointer_cast<MultipleDescriptor>(sourcePackage->getDescriptor());
        ASSERT_TRUE(multiple);
        ASSERT_EQ(multiple->getSubDescriptorCount(), row.subDescriptors);
        EXPECT_EQ(bool(std::dynamic_pointer_cast<MPEGVideoDescriptor>(multiple->getSubDescriptorAt(0))), row.mpegPicture);
        // Holds for the MPEG row as well, so the MPEG descriptor must remain a kind of CDCI
        // descriptor.
        EXPECT_TRUE(std::dynamic_pointer_cast<CDCIPictureDescriptor>(multiple->getSubDescriptorAt(0)));
        // The sound descriptors lie between the picture and the optional ANC descriptor. For MPEG
        // with ANC the index runs from 1 to 8 and leaves 9 for ANC; for D10 it takes the value 1
        // only.
        for (std::size_t i = 1; i + (row.anc ? 1 : 0) < row.subDescriptors; ++i)
            EXPECT_TRUE(std::dynamic_pointer_cast<SoundDescriptor>(multiple->getSubDescriptorAt(i)));
        if (row.anc) {
            EXPECT_TRUE(std::dynamic_pointer_cast<ANCDataDescriptor>(multiple->getSubDescriptorAt(row.subDescriptors - 1)));
        }
        // Every object has its own instance UID, the same in a second build.
        std::set<MXFUID> uids;
        auto const objects = listMetadataObjects(preface);
        for (auto const& object : objects)
            EXPECT_TRUE(uids.insert(object->getInstanceUID()).second);
        // A second build from the same source must give the same UIDs in the same order, so they
        // cannot come from a clock or a random generator.
        auto const again = listMetadataObjects(createNALOMetadataModel(source));
        // A different size would let the loop below run past the end of the second list.
        ASSERT_EQ(again.size(), objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(again[i]->getInstanceUID(), objects[i]->getInstanceUID());
    }
}

TEST(createNALOMetadataModel, RefusesWhatItCannotDescribe)
{
    EXPECT_THROW(createNALOMetadataModel(nullptr), std::invalid_argument);
    auto source = std::make_shared<NALODefaultMetadata>();
    for (auto format : {NALOEssenceFormat::NONE, NALOEssenceFormat::RAW, NALOEssenceFormat::VC3_AES3}) {
        source->setEssenceFormat(format);
        EXPECT_THROW(createNALOMetadataModel(source), std::invalid_argument);
    }
    // Sets a supported format again, so that the next exception can only come from the channel
    // count.
    source->setEssenceFormat(NALOEssenceFormat::MPEG);
    // The sound track numbers hold the channel count in one byte, as in 0x16080300 for eight
    // channels, so 255 is the highest count that fits.
    source->setChannelCount(256);
    EXPECT_THROW(createNALOMetadataModel(source), std::invalid_argument);
    source->setChannelCount(255);
    auto const widest = createNALOMetadataModel(source);
    auto const sourcePackage = std::dynamic_pointer_cast<SourcePackage>(widest->getContentStorage()->getPackageAt(1));
    // Track 0 is timecode and track 1 the picture, so track 256 is the last of the 255 sound
    // tracks. Its number holds the count 0xFF in the second byte and the index 254, 0xFE, in the
    // last.
    EXPECT_EQ(sourcePackage->getTrackAt(256)->getTrackNumber(), 0x16FF03FEu);
}
