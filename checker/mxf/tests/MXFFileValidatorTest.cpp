// Tests of the MXF file validator: side-car names, the version rule, a whole run over ffmpeg and
// fixture files, and runs over damaged files.
#include "mxf/MXFFileValidator.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <klvmxf_testing/MXFFixture.h>
#include <klvmxf_testing/NonSeekableStreambuf.h>
#include <util/assertion.h>
#include <util/bad_usage.h>

#include <klvmxf/labels/MXFAES3Keys.h>
#include "FileValidatorTestSupport.h"
#include "mxf/constants/EssenceFormatFamily.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

class CountingStructureHandler : public DullMXFStructureHandler {
public:
    void startStream() override { ++streams; }
    void startPartition(KLVKey const&, MXFPartitionValue const&, unsigned long long) override { ++partitions; }

    int streams = 0;
    int partitions = 0;
};

// Counts stream starts and passes the call on to the base class, so the filter otherwise behaves
// as a plain DullKLVFilter.
class CountingKLVFilter : public DullKLVFilter {
public:
    void startStream(bool exact) override
    {
        ++streams;
        DullKLVFilter::startStream(exact);
    }
    int streams = 0;
};

using klvmxf_testing::readFile;

// Runs the validator over the bytes; returns the exception text, or "" when the run returned.
std::string runOver(std::string const& bytes, ReportRecorder& recorder, MXFFileValidator& validator, int family = 0)
{
    // The recorder belongs to the caller, who reads it after the run. The empty deleter lets it be
    // passed as a shared_ptr without being deleted when the last copy goes.
    auto handler = std::shared_ptr<ReportRecorder>(&recorder, [](ReportRecorder*) {});
    try {
        validator.validate("/v/C0001.MXF", std::make_shared<std::istringstream>(bytes), family, handler);
    } catch (std::exception const& e) {
        // The prefix keeps the result non-empty even if the exception has an empty text, so "" can
        // only mean that the run returned.
        return std::string("exception: ") + e.what();
    }
    return "";
}

} // namespace

TEST(MXFFileValidatorNames, ChecksumAndEmbeddedDocumentNames)
{
    struct Row {
        char const* name;
        char const* checksum;
        char const* document;
    };
    // Only a dot after the last slash or backslash starts an extension, and only the last such dot
    // counts: "x.tar.mxf" keeps "x.tar". A name that is all extension, as in "/v/.mxf", leaves an
    // empty stem. The extension is replaced by ".sum" or "M01.XML", and the folder is kept.
    Row const rows[] = {
        {"/v/C0001.MXF", "/v/C0001.sum", "/v/C0001M01.XML"},
        {"/v.2/C0001", "/v.2/C0001.sum", "/v.2/C0001M01.XML"},   // dot before the last slash
        {"a.b/c", "a.b/c.sum", "a.b/cM01.XML"},
        {"C0001", "C0001.sum", "C0001M01.XML"},
        {"/v/.mxf", "/v/.sum", "/v/M01.XML"},
        {"d\\e.f\\g", "d\\e.f\\g.sum", "d\\e.f\\gM01.XML"},       // backslash separates too
        {"x.tar.mxf", "x.tar.sum", "x.tarM01.XML"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(checksumFileName(row.name), row.checksum);
        EXPECT_EQ(embeddedNrtDocumentName(row.name), row.document);
    }
}

TEST(MXFFileValidatorNames, SchemeVersionComparesFiniteVersionsOnly)
{
    struct Row {
        int versionByte;
        double version;
        bool matches;
    };
    double const inf = std::numeric_limits<double>::infinity();
    // The byte holds the major version in its high four bits and the minor in its low four: 0x22
    // is 2.2 and 0x10 is 1.0. Rounding to tenths is needed because 2.2f widened to double is not
    // equal to 2.2. The value 1e300 is finite but far too large for an integer, so it must be
    // turned down without being converted to one.
    Row const rows[] = {
        {0x22, 2.2, true},
        {0x22, 2.2f, true},            // the document's version arrives as a float
        {0x10, 2.2, false},
        {0x20, 2.0, true},
        {0x22, 2.24, true},            // rounded to tenths
        {0x22, std::nan(""), false},
        {0x22, inf, false},
        {0x22, -inf, false},
        {0x00, std::nan(""), false},   // NaN never equals, not even a zero version
        {0x22, 1e300, false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::to_string(row.versionByte) + " " + std::to_string(row.version));
        EXPECT_EQ(nrtSchemeVersionMatches(row.versionByte, row.version), row.matches);
    }
}

class MXFFileValidatorRun : public ::testing::Test {
protected:
    // Runs once for the whole suite, so ffmpeg writes the shared file a single time. The tests
    // read op1a_ and work on copies when they need damaged bytes.
    static void SetUpTestSuite()
    {
        folder_ = new klvmxf_testing::TemporaryFolder;
        op1a_ = new std::string(readFile(klvmxf_testing::writeFfmpegOp1a(*folder_)));
    }
    static void TearDownTestSuite()
    {
        delete op1a_;
        delete folder_;
        // Cleared so that no stale pointer is left in the static members after the suite has
        // ended.
        op1a_ = nullptr;
        folder_ = nullptr;
    }

    static klvmxf_testing::TemporaryFolder* folder_;
    static std::string* op1a_;
};

// Static members that are not inline need a definition outside the class. They stay null until
// SetUpTestSuite runs.
klvmxf_testing::TemporaryFolder* MXFFileValidatorRun::folder_ = nullptr;
std::string* MXFFileValidatorRun::op1a_ = nullptr;

TEST_F(MXFFileValidatorRun, FfmpegOp1aSendsTheProgressTextsInOrderAndFeedsTheTails)
{
    MXFFileValidator validator("");
    auto structure = std::make_shared<CountingStructureHandler>();
    auto metadata = std::make_shared<CountingMetadataHandler>();
    // This handler is replaced by the next call before the run. The counts below are taken from
    // the second one only.
    validator.setStructureHandler(std::make_shared<CountingStructureHandler>());
    validator.setStructureHandler(structure); // the last value counts
    validator.setMetadataHandler(metadata);
    auto filter = std::make_shared<CountingKLVFilter>();
    validator.setKLVFilter(filter);
    ReportRecorder recorder;
    ASSERT_EQ(runOver(*op1a_, recorder, validator), "") << recorder.all();

    std::vector<std::string> const expected{"Validating sequential read", "Validating index tables",
                                            "Validation complete"};
    // Compares the full list, so an additional progress text or a changed order fails as well.
    EXPECT_EQ(recorder.texts(0), expected);
    EXPECT_EQ(recorder.count("unsupported essence format for MXFValidator"), 0) << recorder.all();
    // The run has a sequential pass and an index table pass, but the handlers at the tail see a
    // single stream start.
    EXPECT_EQ(structure->streams, 1);
    // The file has at least a header and a footer partition.
    EXPECT_GE(structure->partitions, 2);
    EXPECT_GE(metadata->models, 1);
    EXPECT_EQ(filter->streams, 1); // behind the element-size validator's own filter
}

TEST_F(MXFFileValidatorRun, OnlyTheAS11FamiliesBuildTheAS11Validator)
{
    struct Row {
        int family;
        bool as11;
    };
    Row const rows[] = {
        {0, false},
        {ESSENCE_FORMAT_FAMILY_AS11_AVC, true},
        {ESSENCE_FORMAT_FAMILY_AS11_X1, true},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.family);
        MXFFileValidator validator("");
        ReportRecorder recorder;
        ASSERT_EQ(runOver(*op1a_, recorder, validator, row.family), "") << recorder.all();
        // Counts findings by code and not by text, so that any of the four AS-11 codes shows that
        // the AS-11 validator was at work.
        int as11Findings = 0;
        for (auto const& report : recorder.reports)
            as11Findings += report.code == E_MXFVALIDATOR_AS11_INVALID_VALUE ||
                                    report.code == E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT ||
                                    report.code == E_MXFVALIDATOR_AS11_REQUIRED_VALUE ||
                                    report.code == E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE
                                ? 1
                                : 0;
        // An ffmpeg file carries no AS-11 metadata: the AS-11 families find that it lacks it.
        EXPECT_EQ(as11Findings > 0, row.as11) << recorder.all();
        // Lacking AS-11 metadata is a finding and does not stop the run, so the final text is
        // still sent for the AS-11 families.
        EXPECT_EQ(recorder.count("Validation complete"), 1);
    }
}

TEST_F(MXFFileValidatorRun, PathFormOpensTheFileAndDumpsPictureElements)
{
    auto const path = klvmxf_testing::writeFfmpegOp1a(*folder_);
    auto const dump = folder_->path() / "dump.m2v";
    // A non-empty name passed to the constructor turns on the dump of picture elements. The other
    // tests pass "" and get none.
    MXFFileValidator validator(dump.string());
    auto recorder = std::make_shared<ReportRecorder>();
    validator.validate(path.string(), 0, recorder);

    auto const infos = recorder->texts(0);
    ASSERT_FALSE(infos.empty());
    // The path form sends this text before those of the stream form, because it opens the file
    // itself.
    EXPECT_EQ(infos.front(), "Opening " + path.string());
    EXPECT_EQ(infos.back(), "Validation complete");
    // The validator still exists here, so the dump must be complete on disk when validate returns,
    // not only when the validator is destroyed.
    std::string const dumped = readFile(dump);
    // Stops the test on a short dump before the start code is compared. The expected bytes begin
    // with a zero, so that string is built with an explicit length of 4; otherwise it would be
    // empty.
    ASSERT_GE(dumped.size(), 4u);
    // An MPEG-2 elementary stream starts with a sequence header.
    EXPECT_EQ(dumped.substr(0, 4), std::string("\x00\x00\x01\xB3", 4));

    // A file that cannot be opened is reported as bad usage, an exception type of its own.
    EXPECT_THROW(validator.validate((folder_->path() / "missing.mxf").string(), 0, recorder), util::cmd::bad_usage);
}

TEST_F(MXFFileValidatorRun, WithoutHandlerTheRunIsSilent)
{
    MXFFileValidator validator("");
    EXPECT_NO_THROW(validator.validate("a.mxf", std::make_shared<std::istringstream>(*op1a_), 0, nullptr));
}

TEST_F(MXFFileValidatorRun, AStreamThatCannotReachItsEndStopsBeforeTheIndexPass)
{
    std::istringstream source(*op1a_);
    // The pipe reads from the buffer of source, and the stream below does not own the pipe. Both
    // locals must therefore outlive the run.
    klvmxf_testing::NonSeekableStreambuf pipe(*source.rdbuf());
    auto stream = std::make_shared<std::istream>(&pipe);
    MXFFileValidator validator("");
    auto recorder = std::make_shared<ReportRecorder>();
    try {
        validator.validate("pipe.mxf", stream, 0, recorder);
        // Reached only if validate returns. An exception of another type is not caught here and
        // fails the test too.
        ADD_FAILURE() << "no assertion";
    } catch (util::assertion_failure const& e) {
        EXPECT_STREQ(e.what(), "assertion failure: stream is good()");
    }
    // The sequential read works without seeking, and the text for the index pass is sent before
    // the stream is checked. It therefore appears once although that pass never gets going.
    EXPECT_EQ(recorder->count("Validating index tables"), 1);
    EXPECT_EQ(recorder->count("Validation complete"), 0);
}

TEST(MXFFileValidatorFixture, HeaderListingOnlyAES3GetsOneUnsupportedFormatWarning)
{
    klvmxf_testing::MXFFixture fixture;
    klvmxf_testing::MXFFixturePartition header;
    header.key = CLOSED_COMPLETE_HEADER_PARTITION;
    header.value = klvmxf_testing::fixturePartitionValue(1, 0, 0);
    header.value.essenceContainers = {AES3_FRAME_WRAP};
    klvmxf_testing::MXFFixturePartition footer;
    footer.key = COMPLETE_FOOTER_PARTITION;
    footer.value = klvmxf_testing::fixturePartitionValue(1, 0, 0);
    footer.value.essenceContainers = {AES3_FRAME_WRAP};
    // Header and footer both list the AES3 container, so one warning also shows that the second
    // partition does not repeat it.
    fixture.partitions = {header, footer};

    MXFFileValidator validator("");
    ReportRecorder recorder;
    // The outcome of the run is ignored: the fixture has partitions but no essence, and only the
    // warning matters here.
    runOver(klvmxf_testing::buildMXFFixture(fixture), recorder, validator);
    EXPECT_EQ(recorder.count("unsupported essence format for MXFValidator"), 1) << recorder.all();
}

TEST_F(MXFFileValidatorRun, DamagedFilesEndWithAFatalFindingAndAnException)
{
    std::string const& file = *op1a_;
    struct Row {
        char const* name;
        std::string bytes;
    };
    std::string flipped = file;
    // Starts at byte 20, so the first key of 16 bytes and the start of its length stay intact and
    // the file still opens as MXF. The damage then falls on bytes 20, 1017, 2014 and so on. XOR
    // with a non-zero value is certain to change the byte.
    for (std::size_t i = 20; i < flipped.size(); i += 997)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    std::string badLength = file;
    // Byte 16 is the first after the key. 0x88 announces eight length bytes, which are bytes 17 to
    // 24, and with all of them 0xFF the length is 2^64 - 1, the largest a 64-bit value can hold.
    badLength[16] = static_cast<char>(0x88); // an 8-byte BER length of all 0xFF after it
    for (std::size_t i = 17; i < 25; ++i)
        badLength[i] = static_cast<char>(0xFF);
    // The cuts move forward through the file. The one at 17 bytes leaves the key and the first
    // length byte, and the last loses a single byte, so even the smallest loss at the end must be
    // noticed.
    Row const rows[] = {
        {"empty", ""},
        {"inside the first key", file.substr(0, 10)},
        {"after the first key", file.substr(0, 17)},
        {"inside the header metadata", file.substr(0, 600)},
        {"halfway", file.substr(0, file.size() / 2)},
        {"one byte short", file.substr(0, file.size() - 1)},
        {"flipped bytes", flipped},
        {"huge header partition length", badLength},
        {"not MXF", std::string(4096, 'x')},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        MXFFileValidator validator("");
        ReportRecorder recorder;
        std::string const outcome = runOver(row.bytes, recorder, validator);
        // Reading cannot go on in any of them: a fatal finding, then the reader's exception.
        EXPECT_NE(outcome, "") << recorder.all();
        // Severity 3 is the fatal one. The exception alone is not enough: the recorder must also
        // have been told.
        EXPECT_FALSE(recorder.texts(3).empty()) << recorder.all();
        // Even the empty file gets as far as announcing the sequential read, so the failure comes
        // from reading and not from the set-up before it.
        EXPECT_EQ(recorder.count("Validating sequential read"), 1);
        EXPECT_EQ(recorder.count("Validation complete"), 0);
    }
}
