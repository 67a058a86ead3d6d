// Tests of the embedded non-real-time metadata step over files whose header metadata carries the
// document as a text-based DM set.
#include "mxf/MXFFileValidator.h"

#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <klvmxf/MXFFormatPrimer.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf_testing/MXFFixture.h>
#include <nalo/DescriptiveMetadata.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <klvmxf/labels/TextBasedMetadataKeys.h>
#include "mxf/constants/ValidatorErrorCodes.h"
#include "EmbedNrtDocument.h"
#include "FileValidatorTestSupport.h"
#include "HeaderMetadataFixture.h"

namespace {

// Builds small MXF files in memory and runs them through MXFFileValidator, to pin what it reports
// about an XML document carried in a text-based DM track. Objects made here are appended to one
// shared vector, linked under a Preface, then coded into a single header partition. The table test
// varies the document and the scheme version byte and compares the recorded reports. The last test
// feeds text that is not XML and expects the run to end in an assertion.
template <typename T>
std::shared_ptr<T> make(std::vector<std::shared_ptr<MetadataRoot>>& objects)
{
    return makeFixtureObject<T>(objects, 0x42);
}

// A header partition whose Preface carries the text in a static text-based DM track.
std::string fileCarrying(std::string const& text, unsigned char schemeVersion)
{
    std::vector<std::shared_ptr<MetadataRoot>> objects;
    auto preface = make<Preface>(objects);
    auto storage = make<ContentStorage>(objects);
    // The track helper below appends its own objects to the same vector, so they are numbered
    // after this package and coded with the rest.
    auto package = make<MaterialPackage>(objects);
    package->addTrack(makeNrtDocumentTrack(objects, text, schemeVersion));
    storage->addPackage(package);
    preface->setContentStorage(storage);
    preface->setDMSchemes({TEXT_BASED_DM_SCHEME});
    preface->setEssenceContainers({MPEG_ES_FRAME_WRAP});

    klvmxf_testing::MXFFixturePartition header;
    header.key = CLOSED_COMPLETE_HEADER_PARTITION;
    header.value = klvmxf_testing::fixturePartitionValue(1, 0, 0);
    header.value.essenceContainers = {MPEG_ES_FRAME_WRAP};
    // Coding has to wait until here: it takes the vector as it stands, so an object made or a
    // property set later would not reach the file.
    header.metadata = codeFixtureHeaderMetadata(objects);
    klvmxf_testing::MXFFixture fixture;
    fixture.partitions = {header};
    return klvmxf_testing::buildMXFFixture(fixture);
}

// The argument lands directly behind "ver." in the namespace, so "2.20" gives a namespace ending
// in "ver.2.20", while "nan" and "inf" leave no usable number there.
std::string nrtDocument(char const* version)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.") +
           version + "\" lastUpdate=\"2024-01-01T00:00:00Z\"/>\n";
}

} // namespace

TEST(EmbeddedNrtDocument, ChecksKindVersionAndSchema)
{
    struct Row {
        char const* name;
        std::string text;
        unsigned char version;
        int versionFindings;
        int unrecognised;
    };
    Row const rows[] = {
        {"matching version", nrtDocument("2.20"), 0x22, 0, 0},
        {"version byte 0x10", nrtDocument("2.20"), 0x10, 1, 0},
        {"no version in the namespace", nrtDocument("nan"), 0x22, 1, 0},
        {"infinite version", nrtDocument("inf"), 0x22, 1, 0},
        {"version byte 0x7F is not compared", nrtDocument("inf"), 0x7F, 0, 0},
        {"other root", "<Other/>", 0x22, 0, 1},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A new validator and recorder for each row keep one row's reports out of the next row's
        // counts.
        MXFFileValidator validator("");
        auto recorder = std::make_shared<ReportRecorder>();
        validator.validate("/v/C0001.MXF", std::make_shared<std::istringstream>(fileCarrying(row.text, row.version)),
                           0, recorder);
        auto const infos = recorder->texts(0);
        // Guards the fixed index 2 and back() below, which would be out of bounds on a run that
        // stopped early.
        ASSERT_GE(infos.size(), 4u) << recorder->all();
        EXPECT_EQ(infos[2], "Validating embedded NRT metadata") << recorder->all();
        EXPECT_EQ(infos.back(), "Validation complete");
        EXPECT_EQ(recorder->count("TextBasedObject.TextBasedMetadataPayloadSchemeID inconsistent with NRT XML schema "
                                  "version"),
                  row.versionFindings)
            << recorder->all();
        EXPECT_EQ(recorder->count("unrecognised XML document schema"), row.unrecognised);
        // The bare documents fail the schema (or skip it when unrecognised), and the run goes on; the
        // file carries no index.
        EXPECT_EQ(recorder->count("XSD Validation successful"), 0);
        EXPECT_EQ(recorder->count("No index table"), 1);
        // Pins the total at level 2, so an unexpected extra error fails the row: 2 for the
        // matching version, 3 for version byte 0x10.
        EXPECT_EQ(recorder->texts(2).size(), std::size_t(row.versionFindings + 2)) << recorder->all();
    }
}

TEST(EmbeddedNrtDocument, TextThatIsNoXmlEndsTheRunAfterTheParserFindings)
{
    MXFFileValidator validator("");
    auto recorder = std::make_shared<ReportRecorder>();
    try {
        validator.validate("/v/C0001.MXF", std::make_shared<std::istringstream>(fileCarrying("<unclosed", 0x22)), 0,
                           recorder);
        ADD_FAILURE() << "no assertion";
    } catch (util::assertion_failure const& e) {
        EXPECT_STREQ(e.what(), "assertion failure: has root node");
    }
    // The recorder is shared with the validator and outlives the exception, so the fatal errors
    // reported before the throw can still be read.
    EXPECT_FALSE(recorder->texts(3).empty()) << recorder->all();
    EXPECT_EQ(recorder->count("Validation complete"), 0);
}
