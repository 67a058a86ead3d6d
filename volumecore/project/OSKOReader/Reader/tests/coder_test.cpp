// Tests of the header-metadata coder and its stored primers, the model factories, the KLV parser of
// cached KLV header metadata and the MXF byte helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFMetadataParser.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <nalo/MetadataModel.h>
#include <nalo/NALODefaultMetadata.h>
#include <nalo/NALOMetadataModelBuilder.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/HeaderMetadataCoder.h>
#include <Reader/KLVParser.h>
#include <Reader/MXFByteHelpers.h>
#include <Reader/MetadataFactories.h>
#include <util/assertion.h>

using OSKOCORE::NS_ClipReader::OSKOMetadataCoder;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr KLVKey XML_ITEM_KEY{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                              0x03, 0x01, 0x02, 0x20, 0x01, 0x00, 0x00, 0x00};

class CoderTestErrors : public ErrorHandler {
public:
    void setLocator(const Locator&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(const util::uuid&, const std::string& text) override { reports.push_back("warning " + text); }
    void error(const util::uuid&, const std::string& text) override { reports.push_back("error " + text); }
    void fatalError(const util::uuid&, const std::string& text) override { reports.push_back("fatal " + text); }

    std::vector<std::string> reports;
};

class CoderTestSets : public MXFMetadataHandler {
public:
    void startMetadata() override {}
    void endMetadata() override {}
    void primer(const MXFPrimer& entries) override { primers.push_back(entries); }
    bool canHandle(const KLVKey&) override { return true; }
    void handle(const MXFPrimedSet& set) override { sets.push_back(set); }

    std::vector<MXFPrimer> primers;
    std::vector<MXFPrimedSet> sets;
};

// What the coder writes for a pass driven by `drive`.
template <typename Drive>
Bytes coded(NALOEssenceFormat::Enum format, bool factoryChoice, Drive drive)
{
    std::ostringstream out;
    GenericKLVWriter writer(out);
    {
        OSKOMetadataCoder coder(writer, format, factoryChoice);
        drive(coder);
    }
    const std::string text = out.str();
    return Bytes(text.begin(), text.end());
}

std::shared_ptr<NALODefaultMetadata> clipSource(NALOEssenceFormat::Enum format, std::uint32_t channels, bool anc)
{
    auto source = std::make_shared<NALODefaultMetadata>();
    source->setEssenceFormat(format);
    source->setEditRate({30000, 1001});
    source->setChannelCount(channels);
    source->setQuantizationBits(24);
    source->setDisplaySize({1920, 540});
    source->setAspectRatio({16, 9});
    source->setComponentDepth(8);
    source->setSubsampling({2, 1});
    source->setDuration(300);
    source->setOrigin(3);
    source->setANCData(anc);
    source->setAudioSamplingRates(std::vector<MXFRational>(channels, MXFRational{48000, 1}));
    source->setProductIdentification({L"TAMO", L"Opt ", {}, L"1.00", {}});
    return source;
}

Bytes codedModel(NALOEssenceFormat::Enum format, std::uint32_t channels, bool anc)
{
    auto preface = createNALOMetadataModel(clipSource(format, channels, anc));
    return coded(format, false, [&](OSKOMetadataCoder& coder) {
        coder.startMetadata();
        coder.model({preface});
        coder.endMetadata();
    });
}

void parseHeader(const Bytes& bytes, CoderTestSets& sets, CoderTestErrors& errors)
{
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    MXFMetadataParser parser(sets);
    parser.setErrorHandler(errors);
    GenericKLVReader reader(parser);
    reader.parse(in, in.tellg());
}

unsigned long long primerValueLength(const Bytes& bytes)
{
    EXPECT_GE(bytes.size(), 20u);
    EXPECT_EQ(KLVKey(bytes.data()), PRIMER);
    EXPECT_EQ(bytes[16], 0x83);
    return (bytes[17] << 16) | (bytes[18] << 8) | bytes[19];
}

std::vector<unsigned short> tagsOf(const MXFPrimer& primer)
{
    std::vector<unsigned short> tags;
    for (const auto& entry : primer)
        tags.push_back(entry.first);
    return tags;
}

bool hasTag(const MXFPrimer& primer, unsigned short tag)
{
    const auto tags = tagsOf(primer);
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

} // namespace

// The synthesised header of each essence format: its primer pack is the stored one, the model's every
// set re-parses with the MXF library's parser and decodes back into the same tree.
TEST(OSKOMetadataCoder, CodesTheBuiltModelWithTheStoredPrimer)
{
    struct Row {
        NALOEssenceFormat::Enum format;
        std::uint32_t channels;
        bool anc;
        std::size_t entries;
        unsigned long long primerLength;
        std::size_t soundDescriptors;
    };
    const Row rows[] = {
        {NALOEssenceFormat::MPEG, 8, true, 99, 1790, 8},
        {NALOEssenceFormat::AVC_AES3, 8, false, 91, 1646, 8},
        {NALOEssenceFormat::D10, 4, false, 85, 1538, 1},
        {NALOEssenceFormat::DV, 4, false, 89, 1610, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        const Bytes bytes = codedModel(row.format, row.channels, row.anc);
        EXPECT_EQ(primerValueLength(bytes), row.primerLength);

        CoderTestSets sets;
        CoderTestErrors errors;
        parseHeader(bytes, sets, errors);
        EXPECT_TRUE(errors.reports.empty()) << errors.reports.front();
        ASSERT_EQ(sets.primers.size(), 1u);
        EXPECT_EQ(sets.primers[0].size(), row.entries);
        EXPECT_EQ(sets.primers[0].front().first, 0x3C0A);

        auto factory = createNALODefaultMetadataFactory();
        std::vector<std::shared_ptr<MetadataRoot>> objects;
        for (const auto& set : sets.sets)
            objects.push_back(factory->parse(set));
        const auto roots = resolveMetadataModel(objects);
        ASSERT_EQ(roots.size(), 1u);
        auto preface = std::dynamic_pointer_cast<Preface>(roots[0]);
        ASSERT_TRUE(preface);
        EXPECT_EQ(listMetadataObjects(preface).size(), sets.sets.size());
        auto sourcePackage = std::dynamic_pointer_cast<SourcePackage>(preface->getContentStorage()->getPackageAt(1));
        ASSERT_TRUE(sourcePackage);
        auto multiple = std::dynamic_pointer_cast<MultipleDescriptor>(sourcePackage->getDescriptor());
        ASSERT_TRUE(multiple);
        EXPECT_EQ(multiple->getSubDescriptorCount(), 1 + row.soundDescriptors + (row.anc ? 1 : 0));
        EXPECT_TRUE(std::dynamic_pointer_cast<CDCIPictureDescriptor>(multiple->getSubDescriptorAt(0)));
    }
}

TEST(OSKOMetadataCoder, StoredPrimersDifferWhereTheFormatsDo)
{
    auto primerOf = [](NALOEssenceFormat::Enum format) {
        CoderTestSets sets;
        CoderTestErrors errors;
        parseHeader(codedModel(format, 2, false), sets, errors);
        return sets.primers.at(0);
    };
    const MXFPrimer d10 = primerOf(NALOEssenceFormat::D10);
    const MXFPrimer dv = primerOf(NALOEssenceFormat::DV);
    const MXFPrimer mpeg = primerOf(NALOEssenceFormat::MPEG);
    const MXFPrimer avc = primerOf(NALOEssenceFormat::AVC_AES3);
    for (unsigned short tag = 0x8000; tag <= 0x8009; ++tag) {
        EXPECT_TRUE(hasTag(mpeg, tag)) << std::hex << tag;
        EXPECT_FALSE(hasTag(avc, tag) || hasTag(dv, tag) || hasTag(d10, tag)) << std::hex << tag;
    }
    for (unsigned short tag : {0x3002, 0x3D06}) {
        EXPECT_TRUE(hasTag(avc, tag));
        EXPECT_FALSE(hasTag(mpeg, tag) || hasTag(dv, tag) || hasTag(d10, tag));
    }
    for (unsigned short tag : {0x3D09, 0x3D0A, 0x3D10, 0x3D11})
        EXPECT_FALSE(hasTag(d10, tag));
    // The common head: seventeen entries from 3C0A to 2701 in every table.
    auto headOf = [](const MXFPrimer& primer) {
        const std::vector<unsigned short> tags = tagsOf(primer);
        return std::vector<unsigned short>(tags.begin(), tags.begin() + 17);
    };
    for (const MXFPrimer* primer : {&dv, &mpeg, &avc})
        EXPECT_EQ(headOf(*primer), headOf(d10));
    EXPECT_EQ(headOf(d10).back(), 0x2701);
}

TEST(OSKOMetadataCoder, TwoCodingsGiveTheSameBytes)
{
    EXPECT_EQ(codedModel(NALOEssenceFormat::MPEG, 8, true), codedModel(NALOEssenceFormat::MPEG, 8, true));
}

TEST(OSKOMetadataCoder, ComputedPrimerIsIgnored)
{
    // A model of one Preface: the model coder's own primer would hold a handful of entries.
    auto preface = std::make_shared<Preface>();
    preface->setInstanceUID(MXFUID{{1}});
    preface->setVersion(0x0102);
    const Bytes bytes = coded(NALOEssenceFormat::DV, true, [&](OSKOMetadataCoder& coder) {
        coder.startMetadata();
        coder.model({preface});
        coder.endMetadata();
    });
    EXPECT_EQ(primerValueLength(bytes), 1610u);
}

TEST(OSKOMetadataCoder, UnknownEssenceFormatFailsOnlyAtThePrimer)
{
    const unsigned char xml[] = "<a/>";
    Bytes cachedPath = coded(static_cast<NALOEssenceFormat::Enum>(0x0201), true, [&](OSKOMetadataCoder& coder) {
        coder.startMetadata();
        coder.xmlMetadata(xml, 4);
        coder.endMetadata();
    });
    EXPECT_EQ(KLVKey(cachedPath.data()), XML_ITEM_KEY);

    Bytes written = coded(static_cast<NALOEssenceFormat::Enum>(0x0201), false, [&](OSKOMetadataCoder& coder) {
        coder.startMetadata();
        try {
            coder.model({std::make_shared<Preface>()});
            FAIL() << "no exception";
        } catch (const OSKOCORE::SDKException& e) {
            EXPECT_EQ(e.error(), -1);
            EXPECT_NE(std::string(e.what()).find(" (essence format = 513) @"), std::string::npos) << e.what();
        }
    });
    EXPECT_TRUE(written.empty());
}

TEST(OSKOMetadataCoder, PropertyOutsideTheStoredPrimerFails)
{
    auto preface = createNALOMetadataModel(clipSource(NALOEssenceFormat::D10, 4, false));
    // No stored primer has the Identification's Platform.
    auto identification = preface->getIdentificationAt(0);
    identification->setPlatform(L"Linux");
    coded(NALOEssenceFormat::D10, false, [&](OSKOMetadataCoder& coder) {
        coder.startMetadata();
        try {
            coder.model({preface});
            FAIL() << "no exception";
        } catch (const util::assertion_failure& e) {
            EXPECT_STREQ(e.what(), "assertion failure: valid property key");
        }
    });
}

TEST(OSKOMetadataCoder, XmlItemGoesStraightToTheHandler)
{
    const std::string document = "<NonRealTimeMeta/>";
    for (const std::string& text : {std::string(), document}) {
        const Bytes bytes = coded(NALOEssenceFormat::MPEG, true, [&](OSKOMetadataCoder& coder) {
            coder.startMetadata();
            coder.xmlMetadata(reinterpret_cast<const unsigned char*>(text.data()), text.size());
            coder.endMetadata();
        });
        ASSERT_EQ(bytes.size(), 20 + text.size());
        EXPECT_EQ(KLVKey(bytes.data()), XML_ITEM_KEY);
        EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.begin() + 20), (Bytes{0x83, 0, 0, static_cast<unsigned char>(text.size())}));
        EXPECT_EQ(std::string(bytes.begin() + 20, bytes.end()), text);
    }
}

TEST(MetadataFactories, RegisterTheirFactoriesInOrder)
{
    OSKOCORE::NS_ClipReader::OSKOMetadataFactory general;
    std::vector<std::string> generalNames;
    for (const auto& factory : general.getFactories())
        generalNames.push_back(typeid(*factory).name());
    EXPECT_EQ(generalNames, (std::vector<std::string>{typeid(MXFFormatMetadataModelFactory).name(),
                                                       typeid(MXFAES3MetadataModelFactory).name(),
                                                       typeid(MXFMPEGMetadataModelFactory).name(),
                                                       typeid(MXFVBIANCMetadataModelFactory).name()}));

    OSKOCORE::NS_ClipReader::OSKODravikLikeMetadataFactory dravikLike;
    const std::vector<const std::type_info*> expected = {
        &typeid(PrefaceFactory), &typeid(IdentificationFactory), &typeid(SequenceFactory),
        &typeid(SourceClipFactory), &typeid(TimecodeComponentFactory), &typeid(CommentMarkerFactory),
        &typeid(DMSegmentFactory), &typeid(DMSourceClipFactory), &typeid(ContentStorageFactory),
        &typeid(EssenceContainerDataFactory), &typeid(CDCIPictureDescriptorFactory),
        &typeid(RGBAPictureDescriptorFactory), &typeid(SoundDescriptorFactory), &typeid(DataDescriptorFactory),
        &typeid(MultipleDescriptorFactory), &typeid(ContainerConstraintsSubDescriptorFactory),
        &typeid(TimelineTrackFactory), &typeid(EventTrackFactory), &typeid(StaticTrackFactory),
        &typeid(MaterialPackageFactory), &typeid(SourcePackageFactory), &typeid(NetworkLocatorFactory),
        &typeid(TextLocatorFactory), &typeid(MXFAES3MetadataModelFactory), &typeid(MXFMPEGMetadataModelFactory),
        &typeid(MXFVBIANCMetadataModelFactory)};
    auto& list = dravikLike.getFactories();
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(typeid(*list[i]), *expected[i]) << i;
    // The base list stays built beside it, and the new AES3, MPEG and VBI/ANC factories are others.
    auto& base = dravikLike.OSKOCORE::NS_ClipReader::OSKOMetadataFactory::getFactories();
    ASSERT_EQ(base.size(), 4u);
    EXPECT_NE(base[1], list[23]);
}

namespace {

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes keyOf(const KLVKey& key) { return Bytes(key.data(), key.data() + KLVKey::SIZE); }

Bytes bigEndianOf(unsigned long long value, unsigned octets)
{
    Bytes out;
    for (unsigned i = octets; i-- > 0;)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return out;
}

Bytes klvItem(const KLVKey& key, const Bytes& value) { return keyOf(key) + Bytes{0x83} + bigEndianOf(value.size(), 3) + value; }

Bytes localItem(unsigned short tag, const Bytes& value) { return bigEndianOf(tag, 2) + bigEndianOf(value.size(), 2) + value; }

// The label i of a test batch: 16 bytes of value i.
KLVKey parserTestLabel(unsigned char i)
{
    KLVKey key;
    for (std::size_t k = 0; k < KLVKey::SIZE; ++k)
        key[k] = i;
    return key;
}

// A batch whose count field says `count` and whose elements are the labels, then `tail` bytes.
Bytes labelBatch(std::uint32_t count, const std::vector<KLVKey>& labels, const Bytes& tail = {})
{
    Bytes value = bigEndianOf(count, 4) + bigEndianOf(16, 4);
    for (const KLVKey& label : labels)
        value = value + keyOf(label);
    return value + tail;
}

Bytes prefaceSet(const Bytes& version, const Bytes& essenceContainers, const KLVKey& key = PREFACE)
{
    return klvItem(key, localItem(0x3C0A, Bytes(16, 7)) + localItem(0x3B05, version) + localItem(0x3B0A, essenceContainers));
}

const Bytes kParserTestPrimer = klvItem(PRIMER, bigEndianOf(1, 4) + bigEndianOf(18, 4) + bigEndianOf(0x3B05, 2) + keyOf(PREFACE__VERSION));

struct KlvParserRun {
    std::vector<KLVKey> essenceContainers;
    Bytes version;
    std::streampos end;
};

KlvParserRun runKlvParser(const Bytes& bytes, bool sized = true)
{
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    OSKOCORE::KlvParser parser = sized ? OSKOCORE::KlvParser(bytes.size()) : OSKOCORE::KlvParser();
    GenericKLVReader reader(parser);
    reader.parse(in, in.tellg());
    return {parser.getEssenceContainers(), parser.getPrefaceSetVersion(), parser.getEndStreamPosition()};
}

} // namespace

TEST(KlvParser, CollectsPrefaceVersionAndEssenceContainers)
{
    const KLVKey a = parserTestLabel(0xA1);
    const KLVKey b = parserTestLabel(0xB2);
    KLVKey prefaceOtherVersion = PREFACE;
    prefaceOtherVersion[7] = 0x7F;
    const Bytes fill = klvItem(FILL_ITEM, Bytes(30, 0));
    const Bytes other = klvItem(XML_ITEM_KEY, Bytes(12, 1));
    struct Row {
        const char* name;
        Bytes stream;
        std::vector<KLVKey> containers;
        Bytes version;
    };
    const Row rows[] = {
        {"no Preface", kParserTestPrimer + fill + other, {}, {}},
        {"two labels, count field ignored", kParserTestPrimer + prefaceSet({0x01, 0x03}, labelBatch(5, {a, b})) + fill + other,
         {a, b}, {0x01, 0x03}},
        {"Preface key of another version byte", prefaceSet({0x01, 0x02}, labelBatch(1, {a}), prefaceOtherVersion), {a},
         {0x01, 0x02}},
        {"partial last label dropped", prefaceSet({0x01, 0x03}, labelBatch(2, {a}, Bytes(10, 0xEE))), {a}, {0x01, 0x03}},
        {"batch header only", prefaceSet({0x01, 0x03}, labelBatch(0, {})), {}, {0x01, 0x03}},
        {"second Preface: labels appended, version replaced",
         prefaceSet({0x01, 0x02}, labelBatch(1, {a})) + prefaceSet({0x01, 0x03}, labelBatch(1, {b})), {a, b}, {0x01, 0x03}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KlvParserRun run = runKlvParser(row.stream);
        EXPECT_EQ(run.essenceContainers, row.containers);
        EXPECT_EQ(run.version, row.version);
        EXPECT_EQ(run.end, std::streampos(row.stream.size()));
    }
}

TEST(KlvParser, ElementLongerThanTheStreamEndsTheParse)
{
    const Bytes head = kParserTestPrimer + prefaceSet({0x01, 0x03}, labelBatch(1, {parserTestLabel(1)}));
    // A trailing label: a key and a length of 16 MiB - 1 with no value behind it.
    const Bytes trailing = keyOf(XML_ITEM_KEY) + Bytes{0x83, 0xFF, 0xFF, 0xFF};
    // Before the Preface only the primer pack is read: a primer pack that claims more than the file.
    const Bytes longPrimer = keyOf(PRIMER) + Bytes{0x83, 0x10, 0x00, 0x00} + Bytes(8, 0);
    for (const Bytes& stream : {head + trailing, longPrimer}) {
        try {
            runKlvParser(stream);
            ADD_FAILURE() << "no exception";
        } catch (const util::assertion_failure& e) {
            EXPECT_STREQ(e.what(), "assertion failure: klv element within the stream");
        }
    }
}

TEST(KlvParser, WithoutLocatorEndPositionStaysZero)
{
    OSKOCORE::KlvParser parser;
    parser.startStream(true);
    parser.endStream(false);
    EXPECT_EQ(parser.getEndStreamPosition(), std::streampos(0));
    EXPECT_TRUE(parser.getEssenceContainers().empty());
}

TEST(MXFByteHelpers, BigEndianValuesAndBERLengths)
{
    struct Row {
        const char* name;
        long long value;
        unsigned long count;
        bool ber;
        Bytes expected;
    };
    const Row rows[] = {
        {"two bytes", 0x123456, 2, false, {0x34, 0x56}},
        {"four bytes", 0x123456, 4, false, {0x00, 0x12, 0x34, 0x56}},
        {"no bytes", 0x123456, 0, false, {}},
        {"BER of four", 0x1234, 4, true, {0x83, 0x00, 0x12, 0x34}},
        {"BER of nine", 0x0102030405060708LL, 9, true, {0x88, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes out(10, 0xAA);
        unsigned char* end = row.ber ? OSKOCORE::MXF::setLength(row.value, row.count, out.data())
                                     : OSKOCORE::SetBigEndianValue(row.value, row.count, out.data());
        EXPECT_EQ(end, out.data() + row.count);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + row.count), row.expected);
        EXPECT_EQ(out[row.count], 0xAA);
    }

    const Bytes longForm = Bytes(16, 0) + Bytes{0x83, 0x00, 0x01, 0x00};
    EXPECT_EQ(OSKOCORE::MXF::readMXFLSize(longForm.data()), 4u);
    EXPECT_EQ(OSKOCORE::MXF::readMXFLength(longForm.data()), 256u);
    const Bytes shortForm = Bytes(16, 0) + Bytes{0x7F};
    EXPECT_EQ(OSKOCORE::MXF::readMXFLSize(shortForm.data()), 1u);
    EXPECT_EQ(OSKOCORE::MXF::readMXFLength(shortForm.data()), 0x7Fu);
}

TEST(MXFByteHelpers, FillItemsReachTheGrid)
{
    struct Row {
        long long position;
        long long kag;
        long long minimumEnd;
        long long end; // where the next item starts; position itself when no fill item is needed
    };
    const Row rows[] = {
        {1000, 512, 0, 1024},   {1010, 512, 0, 1536}, {1024, 512, 0, 1024}, {1024, 512, 2048, 2048},
        {1023, 512, 0, 1536},   {100, 0, 0, 100},     {100, -5, 150, 150},  {100, 0, 110, 120},
        {100, 1, 0, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.position) + " kag " + std::to_string(row.kag) + " min " + std::to_string(row.minimumEnd));
        EXPECT_EQ(OSKOCORE::MXF::getFilledSize(row.position, row.kag, row.minimumEnd), row.end);
        Bytes out(2100, 0xAA);
        const long long size = OSKOCORE::MXF::addFiller(row.position, out.data(), 2, row.kag, row.minimumEnd);
        EXPECT_EQ(size, row.end - row.position);
        if (size == 0) {
            EXPECT_EQ(out[0], 0xAA);
            continue;
        }
        KLVKey key(out.data());
        EXPECT_EQ(key, FILL_ITEM);
        EXPECT_EQ(out[7], 2);
        EXPECT_EQ(OSKOCORE::MXF::readMXFLength(out.data()), static_cast<unsigned long long>(size - 20));
        EXPECT_EQ(OSKOCORE::MXF::readMXFLSize(out.data()), 4u);
        EXPECT_TRUE(std::all_of(out.begin() + 20, out.begin() + size, [](unsigned char c) { return c == 0; }));
        EXPECT_EQ(out[size], 0xAA);
    }
    EXPECT_TRUE(OSKOCORE::MXF::isAchievableFiller(100, 100));
    EXPECT_TRUE(OSKOCORE::MXF::isAchievableFiller(100, 120));
    EXPECT_FALSE(OSKOCORE::MXF::isAchievableFiller(100, 119));
}

TEST(MXFByteHelpers, NormalizesRationals)
{
    struct Row {
        MXFRational in;
        MXFRational out;
    };
    const Row rows[] = {{{60000, 2002}, {30000, 1001}}, {{0, 5}, {0, 1}}, {{0, 0}, {0, 0}}, {{-4, 6}, {-2, 3}}};
    for (const Row& row : rows) {
        const MXFRational result = OSKOCORE::MXF::normalizeMXFRational(row.in);
        EXPECT_EQ(result.numerator, row.out.numerator);
        EXPECT_EQ(result.denominator, row.out.denominator);
    }
}

TEST(MXFByteHelpers, FillerVersionOfTheStreamReachesTheWriter)
{
    std::vector<char> sink;
    {
        boost::iostreams::stream<OSKOCORE::MemorySink> stream(sink);
        OSKOCORE::MXF::updateFillerVersion(stream, 2);
        GenericKLVWriter writer(stream);
        writer.startStream(true);
        writer.changeBERLengthForm(0x83);
        writer.startIndividualItem(FILL_ITEM, 0);
        writer.endIndividualItem(FILL_ITEM);
        writer.endStream(false);
        stream.flush();
    }
    ASSERT_EQ(sink.size(), 20u);
    EXPECT_EQ(KLVKey(reinterpret_cast<const unsigned char*>(sink.data())), FILL_ITEM);
    EXPECT_EQ(sink[7], 2);
}

TEST(KlvParser, ReadsTheHeaderTheCoderWrites)
{
    auto source = clipSource(NALOEssenceFormat::MPEG, 2, true);
    source->setVersion(0x0103);
    auto preface = createNALOMetadataModel(source);
    const std::string xml = "<NonRealTimeMeta/>";
    const Bytes bytes = coded(NALOEssenceFormat::MPEG, false, [&](OSKOMetadataCoder& coder) {
        coder.startMetadata();
        coder.model({preface});
        coder.xmlMetadata(reinterpret_cast<const unsigned char*>(xml.data()), xml.size());
        coder.endMetadata();
    });
    const KlvParserRun run = runKlvParser(bytes);
    EXPECT_EQ(run.essenceContainers, preface->getEssenceContainers());
    EXPECT_EQ(run.version, (Bytes{0x01, 0x03}));
    EXPECT_EQ(run.end, std::streampos(bytes.size()));
}
