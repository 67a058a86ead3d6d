// The essence header parser over small files coded from models: which objects its queries find, and
// how reading ends.
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf_testing/MXFFixture.h>

#include <nalo/MXFMetadataFactory.h>
#include <nalo/MetadataModel.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/MXFHeaderMetadataParser.h>

#include "MetadataModelTestSupport.h"
#include "sdk_failure.h"

namespace {

using clip_reader_test::sdkFailure;

using modeltest::makeObject;
using OSKOCORE::SDKException;
using OSKOCORE::NS_ClipReader::MXFHeaderMetadataParser;

// Builds small metadata models in memory, codes them into the bytes of an MXF file and gives those
// bytes to the header metadata parser through a string stream. The helpers make numbered objects
// with recognisable values, fileOf codes the model and parse creates the parser, which reads
// during creation, so the getters afterwards ask about what was found there. Two further helpers
// overwrite a few coded bytes in place to make damaged files. Failures are compared as a pair of
// error code and message taken by sdkFailure.
MXFTimestamp date(int year)
{
    MXFTimestamp stamp;
    stamp.year = static_cast<std::int16_t>(year);
    stamp.month = 3;
    stamp.day = 4;
    return stamp;
}

UMID umid(unsigned char fill)
{
    UMID id;
    id.bytes.assign(32, fill);
    return id;
}

// The values derive from both arguments, so a test can tell which identification answered: number
// 2 with "Second" gives company "Maker Second", version "vSecond", year 2002 and a product UID of
// bytes 2. Platform, product version and toolkit version stay unset.
std::shared_ptr<Identification> identification(int n, const std::wstring& product)
{
    auto object = makeObject<Identification>(n);
    object->setCompanyName(L"Maker " + product);
    object->setProductName(product);
    object->setVersionString(L"v" + product);
    object->setModificationDate(date(2000 + n));
    MXFUID uid;
    uid.bytes.fill(static_cast<unsigned char>(n));
    object->setProductUID(uid);
    return object;
}

// A track whose sequence holds the given component.
std::shared_ptr<TimelineTrack> track(int n, std::shared_ptr<Component> component)
{
    // The track takes number n and its sequence n + 1, so callers number the component n + 2:
    // track 21 has sequence 22 and timecode 23.
    auto sequence = makeObject<Sequence>(n + 1);
    sequence->addComponent(std::move(component));
    auto result = makeObject<TimelineTrack>(n);
    result->setSegment(sequence);
    return result;
}

std::shared_ptr<TimecodeComponent> timecode(int n, bool drop, std::int64_t start)
{
    auto component = makeObject<TimecodeComponent>(n);
    component->setDropFrame(drop);
    component->setStartTimecode(start);
    return component;
}

// The modification year is one after the creation year, so that a query returning the wrong one of
// the two dates shows up: 2012 gives 2013.
template <typename Package> std::shared_ptr<Package> package(int n, unsigned char uidFill, int year)
{
    auto result = makeObject<Package>(n);
    result->setPackageUID(umid(uidFill));
    result->setPackageCreationDate(date(year));
    result->setPackageModifiedDate(date(year + 1));
    return result;
}

// Carries object number 0, whose instance UID is the sixteen bytes 0x10 that the first test
// expects. No identification is added here; a caller that wants one adds it.
std::shared_ptr<Preface> preface(std::shared_ptr<ContentStorage> storage)
{
    auto result = makeObject<Preface>(0);
    result->setVersion(0x0103);
    result->setLastModifiedDate(date(2024));
    result->setContentStorage(std::move(storage));
    return result;
}

// Takes any metadata root, not just a preface, so a file whose model is a lone identification can
// be made too.
std::string fileOf(const std::shared_ptr<MetadataRoot>& root)
{
    const auto factory = createNALODefaultMetadataFactory();
    return modeltest::codeModelFile(root, *factory);
}

// Reading happens inside create: a bad file fails here, before a query is made.
std::shared_ptr<MXFHeaderMetadataParser> parse(const std::string& bytes)
{
    return MXFHeaderMetadataParser::create(std::make_shared<std::istringstream>(bytes));
}

// A single closed complete header partition with nothing behind its pack. The parser accepts the
// partition, reaches the end of the file and reports that it found no preface.
std::string partitionWithoutMetadata()
{
    klvmxf_testing::MXFFixturePartition header;
    header.key = CLOSED_COMPLETE_HEADER_PARTITION;
    header.value = klvmxf_testing::fixturePartitionValue(512, 0, 0);
    klvmxf_testing::MXFFixture fixture;
    fixture.partitions = {header};
    return klvmxf_testing::buildMXFFixture(fixture);
}

// Source package first, two material packages, two identifications.
std::shared_ptr<Preface> wellFormedModel()
{
    auto source = package<SourcePackage>(20, 0xA5, 2010);
    source->addTrack(track(21, timecode(23, true, 1234)));
    auto multiple = makeObject<MultipleDescriptor>(24);
    // The sound descriptor goes in before the picture descriptor, so the picture query has to pick
    // by type and not by position.
    multiple->addSubDescriptor(makeObject<SoundDescriptor>(25));
    auto picture = makeObject<CDCIPictureDescriptor>(26);
    picture->setStoredHeight(1088);
    multiple->addSubDescriptor(picture);
    source->setDescriptor(multiple);

    auto material = package<MaterialPackage>(30, 0x11, 2012);
    material->addTrack(track(31, timecode(33, false, 90000)));
    auto laterMaterial = package<MaterialPackage>(40, 0x22, 2014);
    laterMaterial->addTrack(track(41, timecode(43, true, 5)));

    auto storage = makeObject<ContentStorage>(50);
    // The order counts: with the source package first, the material queries must step over a
    // package of the other kind, and must then stop at number 30 and not go on to 40.
    storage->addPackage(source);
    storage->addPackage(material);
    storage->addPackage(laterMaterial);
    auto result = preface(storage);
    result->addIdentification(identification(1, L"First"));
    auto last = identification(2, L"Second");
    // The platform is set on the last identification alone, so finding it proves that the first
    // one was not used.
    last->setPlatform(L"Linux");
    result->addIdentification(last);
    return result;
}

TEST(HeaderMetadataParser, QueriesOfAWellFormedHeader)
{
    const auto parser = parse(fileOf(wellFormedModel()));
    MXFUID prefaceUID;
    prefaceUID.bytes.fill(0x10);
    EXPECT_EQ(parser->getPrefaceInstanceUID(), prefaceUID);
    EXPECT_EQ(parser->getPrefaceLastModifiedDate().year, 2024);
    EXPECT_EQ(parser->getVersion(), 0x0103);

    // The last identification.
    EXPECT_EQ(parser->getProductName(), L"Second");
    EXPECT_EQ(parser->getCompanyName(), L"Maker Second");
    EXPECT_EQ(parser->getVersionString(), L"vSecond");
    EXPECT_EQ(parser->getProductUID().bytes[0], 2);
    EXPECT_EQ(parser->getModificationDate().year, 2002);
    EXPECT_TRUE(parser->testPlatform());
    EXPECT_EQ(parser->getPlatform(), L"Linux");
    // Optional properties that were never set are reported as absent by the test queries, without
    // an exception.
    EXPECT_FALSE(parser->testProductVersion());
    EXPECT_FALSE(parser->testToolkitVersion());

    // The first package of each kind in storage order.
    EXPECT_EQ(parser->getMaterialPackageCreationDate().year, 2012);
    EXPECT_EQ(parser->getMaterialPackageModifiedDate().year, 2013);
    // Drop frame false and start 90000 belong to material package 30. The source package has true
    // and 1234, the later material package true and 5, so a mix-up cannot pass.
    EXPECT_FALSE(parser->getMaterialTimecodeComponentDropFrame());
    EXPECT_EQ(parser->getMaterialTimecodeComponentStartTimecode(), 90000);
    EXPECT_TRUE(parser->testSourcePackage());
    EXPECT_EQ(parser->getSourcePackageID().bytes, umid(0xA5).bytes);
    EXPECT_EQ(parser->getSourcePackageCreationDate().year, 2010);
    EXPECT_EQ(parser->getSourcePackageModifiedDate().year, 2011);
    EXPECT_TRUE(parser->testSourceTimecodeTrack());
    EXPECT_TRUE(parser->getSourceTimecodeComponentDropFrame());
    EXPECT_EQ(parser->getSourceTimecodeComponentStartTimecode(), 1234);

    // The picture descriptor is the second sub-descriptor.
    const auto picture = parser->getPictureDescriptor();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->getStoredHeight(), 1088u);
}

// Timecode is looked for in one place, the first component of the first track's sequence. Objects
// that exist elsewhere in the package count as missing.
TEST(HeaderMetadataParser, ObjectsOutOfPlace)
{
    // Timecode on track 1, a source clip first in track 0's sequence; a plain sound descriptor; no
    // identification.
    auto source = package<SourcePackage>(20, 0xA5, 2010);
    source->addTrack(track(21, makeObject<SourceClip>(23)));
    source->addTrack(track(24, timecode(26, false, 1)));
    source->setDescriptor(makeObject<SoundDescriptor>(27));
    auto material = package<MaterialPackage>(30, 0x11, 2012);
    auto sequence = makeObject<Sequence>(32);
    sequence->addComponent(makeObject<SourceClip>(33));
    // This timecode comes second in the sequence, behind the source clip, and is therefore not
    // found.
    sequence->addComponent(timecode(34, false, 1));
    auto materialTrack = makeObject<TimelineTrack>(31);
    materialTrack->setSegment(sequence);
    material->addTrack(materialTrack);
    auto storage = makeObject<ContentStorage>(50);
    storage->addPackage(material);
    storage->addPackage(source);
    const auto parser = parse(fileOf(preface(storage)));

    // The kinds of query differ on a missing object: the test queries return false,
    // getPictureDescriptor returns null, and the value getters below throw a data error naming
    // what is missing.
    EXPECT_FALSE(parser->testSourceTimecodeTrack());
    EXPECT_FALSE(parser->getPictureDescriptor());
    using Failure = std::pair<long, std::string>;
    EXPECT_EQ(sdkFailure([&] { parser->getMaterialTimecodeComponentStartTimecode(); }),
        Failure(OSKO_ERROR_DATA, "no timecode component in material package"));
    EXPECT_EQ(sdkFailure([&] { parser->getSourceTimecodeComponentDropFrame(); }),
        Failure(OSKO_ERROR_DATA, "no timecode component in source package"));
    EXPECT_EQ(sdkFailure([&] { parser->getProductName(); }), Failure(OSKO_ERROR_DATA, "no identification"));

    // Without a source package.
    auto materialOnly = makeObject<ContentStorage>(51);
    // The package has no tracks, which creation accepts; nothing asks for its timecode.
    materialOnly->addPackage(package<MaterialPackage>(30, 0x11, 2012));
    const auto noSource = parse(fileOf(preface(materialOnly)));
    EXPECT_FALSE(noSource->testSourcePackage());
    EXPECT_EQ(sdkFailure([&] { noSource->getSourcePackageID(); }), Failure(OSKO_ERROR_DATA, "no source package"));
    // An empty storage still parses. The message shows that the query fails, not the reading.
    EXPECT_EQ(
        sdkFailure([&] { parse(fileOf(preface(makeObject<ContentStorage>(52))))->getMaterialPackageCreationDate(); }),
        Failure(OSKO_ERROR_DATA, "no material package"));
}

// The file with the item size of its primer pack's batch set to 17 (a primer entry is 18 bytes).
std::string damagedPrimerItemSize(std::string file)
{
    // The length 16 is given explicitly because the key ends in a zero byte, at which a plain C
    // string would stop.
    const std::string primerKey("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01\x05\x01\x00", 16);
    const std::size_t at = file.find(primerKey);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no primer pack";
        return file;
    }
    const auto first = static_cast<unsigned char>(file[at + 16]);
    // Skips the BER length behind the 16-byte key. With the high bit set, the low seven bits count
    // the length bytes that follow: 0x83 puts the value at at + 20; a short form takes one byte.
    const std::size_t value = at + 16 + ((first & 0x80) ? 1 + (first & 0x7F) : 1);
    // A batch opens with a four-byte count and a four-byte item size, both big-endian, so byte 7
    // is the low byte of the item size. It goes from 0x12 to 0x11.
    file[value + 7] = '\x11';
    return file;
}

// The file with the length of the first local item of the given tag and length replaced.
std::string damagedItemLength(std::string file, const char (&item)[5], const char (&length)[3])
{
    // The array parameters fix the literals at four and two bytes at compile time, and the
    // explicit length keeps zero bytes inside them.
    const std::size_t at = file.find(std::string(item, 4));
    if (at == std::string::npos) {
        ADD_FAILURE() << "no such item";
        return file;
    }
    // A local item is a two-byte tag, a two-byte length and the value. Overwriting just the length
    // leaves the file size and the set's own length as they were.
    return file.replace(at + 2, 2, std::string(length, 2));
}

TEST(HeaderMetadataParser, HowReadingEnds)
{
    const std::string file = fileOf(wellFormedModel());
    // Reading stops at the end of the first header metadata: what follows is never looked at.
    EXPECT_EQ(parse(file + std::string(64, '\xFF'))->getProductName(), L"Second");

    struct Row {
        const char* name;
        std::string bytes;
        std::string message; // its beginning
    };
    // The item picked for damage says 16 bytes (0x0010). One row shortens that to 8, so the rest
    // of the value is read as further items; the other claims 32767, far past the end of the set.
    const Row rows[] = {
        {"no header metadata", partitionWithoutMetadata(), "no preface found (end of file)"},
        {"empty", "", "MXF header parse error - "},
        {"cut inside the header metadata", file.substr(0, file.size() / 2), ""},
        {"no preface", fileOf(identification(1, L"Alone")), "MXF header parse error - "},
        {"a property's length cut", damagedItemLength(file, "\x3C\x05\x00\x10", "\x00\x08"),
         "MXF header parse error - "},
        {"a property's length past its set", damagedItemLength(file, "\x3C\x05\x00\x10", "\x7F\xFF"),
         "MXF header parse error - "},
        // The reader reports the primer and reads on without it: every property would be left out.
        {"primer entries of 17 bytes", damagedPrimerItemSize(file), "MXF header parse error - invalid primer value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No query is made: creating the parser must already throw.
        const auto result = sdkFailure([&] { parse(row.bytes); });
        EXPECT_EQ(result.first, OSKO_ERROR_DATA);
        // rfind from position 0 is a test for a beginning. An empty message matches whatever text
        // came, as for the file cut in half, where the code alone is checked.
        EXPECT_EQ(result.second.rfind(row.message, 0), 0u) << result.second;
    }
}

} // namespace

