// Tests of the index validator over files of the fixture builder: segment order and placement, the
// CBE and VBE walks, and hostile indexes.
#include "mxf/MXFIndexValidator.h"

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include <essence/TotalElementSizeValidator.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf_testing/MXFFixture.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/NALOOverridableLocator.h>
#include <nalo/NALOReaderImpl.h>
#include <nalo/NALOValidationMode.h>
#include <nalo/StructuralMetadata.h>

#include "FileValidatorTestSupport.h"
#include "IndexValidatorTestSupport.h"

using namespace index_validator_testing;

// Counts one finding per row and tolerates others, because a misplaced index may well give
// several. Two rows can therefore use the same file to check two of its findings.
TEST(MXFIndexValidator, SegmentOrderAndPlacementTable)
{
    struct Row {
        char const* name;
        // A function rather than a finished fixture, so a file is built when its row is run.
        std::function<klvmxf_testing::MXFFixture()> file;
        std::optional<KLVKey> container; // header metadata: the essence container, or none
        char const* finding;
        int count;
    };
    // In the first row the start falls from 100 back to 50. The second row falls again to 20, and
    // the expected count stays at 1: the disorder is reported once for the file. The row without
    // header metadata shows that a CBE index in body partitions is a finding even when no essence
    // container is known.
    Row const rows[] = {
        {"starts 0, 100, 50", [] { return vbeFile(250, {{0, 100}, {100, 100}, {50, 50}}); }, std::nullopt,
         "Index table segments out of order", 1},
        {"a further disorder later", [] { return vbeFile(250, {{0, 100}, {100, 100}, {50, 50}, {20, 10}}); },
         std::nullopt, "Index table segments out of order", 1},
        {"in order", [] { return vbeFile(250, {{0, 100}, {100, 100}, {200, 50}}); }, std::nullopt,
         "Index table segments out of order", 0},
        {"DV, segments in body partitions", [] { return cbeFile(20, IndexPlace::Body); },
         DV_IEC_25MBPS_625_50_FRAME, "expected no index segments in body partition packs", 1},
        {"DV, segments in body partitions (header)", [] { return cbeFile(20, IndexPlace::Body); },
         DV_IEC_25MBPS_625_50_FRAME, "expected full index in header partition pack", 1},
        {"DV, segment in the header", [] { return cbeFile(20, IndexPlace::Header); }, DV_IEC_25MBPS_625_50_FRAME,
         "expected no index segments in body partition packs", 0},
        {"no header metadata, body segments", [] { return cbeFile(20, IndexPlace::Body); }, std::nullopt,
         "expected no index segments in body partition packs", 1},
        {"MPEG-2 long GOP, segments in the header", [] { return vbeFile(20, {{0, 20}}); }, MPEG_ES_FRAME_WRAP,
         "expected no index segments in header partition packs", 1},
        {"DV calls for CBE, the index is VBE", [] { return vbeFile(20, {{0, 20}}); }, DV_IEC_25MBPS_625_50_FRAME,
         "expected CBE Index, VBE Index found", 1},
        {"MPEG-2 long GOP calls for VBE, the index is CBE", [] { return cbeFile(20, IndexPlace::Header); },
         MPEG_ES_FRAME_WRAP, "expected VBE Index, CBE Index found", 1},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Harness harness;
        // Has to be set before run(). Without a container the harness metadata is left alone, so
        // the validator has the index and the essence to go by.
        if (row.container)
            harness.metadata = modelOf(*row.container, 25, 0, -1);
        harness.run(klvmxf_testing::buildMXFFixture(row.file()));
        EXPECT_EQ(harness.recorder->count(row.finding), row.count) << harness.recorder->all();
    }
}

TEST(MXFIndexValidator, MatchingIndexesGiveNoIndexFinding)
{
    // With no metadata set, the index is checked against the essence alone.
    for (bool vbe : {false, true}) {
        SCOPED_TRACE(vbe ? "VBE" : "CBE");
        Harness harness;
        harness.run(klvmxf_testing::buildMXFFixture(vbe ? vbeFile(30, {{0, 30}}) : cbeFile(30, IndexPlace::Header)));
        EXPECT_EQ(harness.failure, "");
        EXPECT_EQ(harness.indexFindings(), "") << harness.recorder->all();
        EXPECT_EQ(harness.validator->editUnitCount(), 30u);
        // The VBE fixture holds two elements in an edit unit, 30 * 2 = 60, and the CBE fixture
        // one.
        EXPECT_EQ(harness.validator->elements().count(), vbe ? 60u : 30u);
    }
}

TEST(MXFIndexValidator, VBEWalkTable)
{
    struct Row {
        char const* name;
        // Alters the one segment of an otherwise matching file of 30 edit units, so the finding
        // can be traced to this change.
        std::function<void(MXFIndexTableSegment&)> change;
        char const* finding;
        int count;
    };
    // For the skipped edit unit, entry 5 points where entry 8 does. The walk then jumps over edit
    // units 5, 6 and 7 with two elements each, which gives 6 missing. Shifting every stream offset
    // is still one finding, the same as shifting a single one. The change to start 5 appears twice
    // because it causes two findings.
    Row const rows[] = {
        {"slice 3 of two", [](MXFIndexTableSegment& s) { s.deltaEntryArray[1].slice = 3; }, "valid slice", 1},
        {"slice 2 of two is valid",
         [](MXFIndexTableSegment& s) {
             // A slice count of 2 makes slice numbers 0 to 2 valid. The index entries have to grow
             // along with it, since an entry carries one offset for each slice after the first.
             s.sliceCount = 2;
             for (auto& e : s.indexEntryArray)
                 e.sliceOffsets.push_back(0);
             s.deltaEntryArray[1].slice = 2;
         },
         "valid slice", 0},
        {"a stream offset plus 1", [](MXFIndexTableSegment& s) { s.indexEntryArray[7].streamOffset += 1; },
         "index offset doesn't point to essence Key", 1},
        {"every stream offset plus 1",
         [](MXFIndexTableSegment& s) {
             for (auto& e : s.indexEntryArray)
                 e.streamOffset += 1;
         },
         "index offset doesn't point to essence Key", 1},
        {"an offset past the essence", [](MXFIndexTableSegment& s) { s.indexEntryArray[3].streamOffset = 1 << 30; },
         "index offset points past end of essence", 1},
        {"skipped edit unit",
         [](MXFIndexTableSegment& s) { s.indexEntryArray[5].streamOffset = s.indexEntryArray[8].streamOffset; },
         "6 element(s) missing from index", 1},
        {"start 5", [](MXFIndexTableSegment& s) { s.indexStartPosition = 5; }, "Index doesn't start at position 0", 1},
        {"start 5: the walk starts at 0", [](MXFIndexTableSegment& s) { s.indexStartPosition = 5; },
         "incorrect indexStartPosition", 1},
        {"sound delta first: the picture is not found again",
         [](MXFIndexTableSegment& s) { std::swap(s.deltaEntryArray[0], s.deltaEntryArray[1]); },
         "1 element(s) missing from index", 1},
        {"shorter duration", [](MXFIndexTableSegment& s) { s.indexDuration = 29; },
         "index duration (29) doesn't match essence duration (30)", 1},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, so a change does not carry over to the next.
        klvmxf_testing::MXFFixture file = vbeFile(30, {{0, 30}});
        row.change(file.partitions.front().index.front());
        Harness harness;
        harness.run(klvmxf_testing::buildMXFFixture(file));
        EXPECT_EQ(harness.recorder->count(row.finding), row.count) << harness.recorder->all() << harness.failure;
    }
}

TEST(MXFIndexValidator, CBEWalkTable)
{
    struct Row {
        char const* name;
        std::function<void(MXFIndexTableSegment&)> change;
        // Each finding listed must occur exactly once, however many edit units are affected. An
        // empty list is stricter and allows no index finding at all.
        std::vector<char const*> findings;
    };
    // With one byte too many in the edit unit size, edit unit n is looked for n bytes too late, so
    // the walk first misses the keys and finally leaves the essence. A duration of 0 leaves the
    // end open and is accepted, while 1000 for 30 edit units is not.
    Row const rows[] = {
        {"declared duration longer than the file", [](MXFIndexTableSegment& s) { s.indexDuration = 1000; },
         {"incorrect indexDuration"}},
        {"open-ended", [](MXFIndexTableSegment& s) { s.indexDuration = 0; }, {}},
        {"byte count one too many", [](MXFIndexTableSegment& s) { s.editUnitByteCount += 1; },
         {"index offset doesn't point to essence Key", "index offset points past end of essence"}},
        {"deltas 0, 100, 100, 50",
         [](MXFIndexTableSegment& s) {
             // The third number of a delta entry is the element delta. The fall from 100 to 50 is
             // the disorder looked for; the added entries also send the walk to places without an
             // element.
             s.deltaEntryArray = {{0, 0, 0}, {0, 0, 100}, {0, 0, 100}, {0, 0, 50}};
         },
         {"elementDelta is greater than previous elementDelta", "index offset doesn't point to essence Key",
          "index offset points past end of essence"}},
        {"an index entry array", [](MXFIndexTableSegment& s) { s.indexEntryArray.resize(1); },
         {"CBE index has index entry array"}},
        {"slices and a pos table, named by the delta entry",
         [](MXFIndexTableSegment& s) {
             // The delta entry uses the slice and pos table that the segment declares, so four
             // separate checks are covered by one file: two on the segment and two on the delta
             // entry.
             s.sliceCount = 1;
             s.posTableCount = 1;
             s.deltaEntryArray = {{1, 1, 0}};
         },
         {"CBE index shouldn't have slices", "CBE index shouldn't have pos table", "CBE delta entry posTableIndex != 0",
          "CBE delta entry slice != 0"}},
        {"an element delta past the byte count",
         [](MXFIndexTableSegment& s) { s.deltaEntryArray = {{0, 0, 0}, {0, 0, s.editUnitByteCount + 1}}; },
         {"elementDelta is greater than editUnitByteCount"}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        klvmxf_testing::MXFFixture file = cbeFile(30, IndexPlace::Header);
        row.change(file.partitions.front().index.front());
        Harness harness;
        harness.run(klvmxf_testing::buildMXFFixture(file));
        for (char const* finding : row.findings)
            EXPECT_EQ(harness.recorder->count(finding), 1) << finding << "\n" << harness.recorder->all() << harness.failure;
        // Separate from the loop above, which checks nothing when the list is empty.
        if (row.findings.empty()) {
            EXPECT_EQ(harness.indexFindings(), "") << harness.failure;
        }
    }
}

TEST(MXFIndexValidator, PictureAtTheEndOfEditUnitsIsReportedOnce)
{
    Harness harness;
    // The last argument moves the picture to the end of the edit unit. All 30 edit units have this
    // form, yet one finding is expected, and comparing the whole list rules out any other.
    harness.run(klvmxf_testing::buildMXFFixture(vbeFile(30, {{0, 30}}, true)));
    EXPECT_EQ(harness.indexFindingList(), std::vector<std::string>{"edit unit ends with a VBE video element"})
        << harness.recorder->all();
}

TEST(MXFIndexValidator, MetadataDurationsAgainstTheEssence)
{
    struct Row {
        std::int64_t duration;
        // Null stands for no index finding at all, not just for the absence of one particular
        // text.
        char const* finding;
    };
    // The essence has 30 edit units, so 32 and 28 lie on either side of it. A duration of -1 in
    // the metadata is not compared; other tests pass it when the duration is of no interest.
    Row const rows[] = {
        {32, "essence duration (30) is less than metadata duration (32)"},
        {28, "essence duration (30) is more than metadata duration (28)"},
        {30, nullptr},
        {-1, nullptr},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.duration);
        Harness harness;
        harness.metadata = modelOf(DV_IEC_25MBPS_625_50_FRAME, 25, 0, row.duration);
        harness.run(klvmxf_testing::buildMXFFixture(cbeFile(30, IndexPlace::Header)));
        EXPECT_EQ(harness.indexFindingList(),
                  row.finding ? std::vector<std::string>{row.finding} : std::vector<std::string>{})
            << harness.recorder->all();
    }
}

TEST(MXFIndexValidator, SegmentFormsAndTheOriginInTheIndexDuration)
{
    // AVC with AES3 sound at 25/1 and a maximum GOP of 12: segments of at most 240 edit units, at least
    // 229 but for the last.
    struct Row {
        char const* name;
        std::function<klvmxf_testing::MXFFixture()> file;
        KLVKey container;
        std::int64_t origin;
        std::int64_t duration;
        std::vector<char const*> findings; // the index findings, in order
    };
    // The lengths 228 and 241 are each one step outside the permitted range of 229 to 240. In the
    // file with 228, the segment of 20 behind it is short as well and not the last, but one
    // finding covers both. For the origin, 30 + 2 asks for 32 indexed edit units where there are
    // 30, while 28 + 2 is met exactly.
    Row const rows[] = {
        {"CBE in two segments: the first is walked",
         [] {
             auto file = cbeFile(30, IndexPlace::Header);
             auto& index = file.partitions.front().index;
             index.push_back(index.front());
             index.back().indexStartPosition = 30;
             index.back().indexDuration = 5;
             return file;
         },
         DV_IEC_25MBPS_625_50_FRAME, 0, 30,
         {"inconsistent editUnitByteCount and indexStartPosition", "CBE index should only have one segment"}},
        {"240, 240, a short last",
         [] { return vbeFile(500, {{0, 240}, {240, 240}, {480, 20}}); }, AVC_BYTE_FRAME_WRAP, 0, -1, {}},
        {"a middle segment of 228, then more",
         [] { return vbeFile(500, {{0, 240}, {240, 228}, {468, 20}, {488, 12}}); }, AVC_BYTE_FRAME_WRAP, 0, -1,
         {"index segment is not 240 frames long"}},
        {"241, then 240 of 259",
         [] { return vbeFile(500, {{0, 241}, {241, 240}, {481, 19}}); }, AVC_BYTE_FRAME_WRAP, 0, -1,
         {"index segment is not 240 frames long"}},
        {"index of 30 for duration 30 at origin 2",
         [] { return vbeFile(30, {{0, 30}}); }, AVC_BYTE_FRAME_WRAP, 2, 30,
         {"index duration (30) is less than metadata duration (30) + origin (2)"}},
        {"index of 30 for duration 28 at origin 2",
         [] { return vbeFile(30, {{0, 30}}); }, AVC_BYTE_FRAME_WRAP, 2, 28, {}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Harness harness;
        std::shared_ptr<Preface> model = modelOf(row.container, 25, row.origin, row.duration);
        // Replaces the container list with one that names both picture and sound. This has to
        // happen before run(), which hands the model to the validator.
        if (row.container == AVC_BYTE_FRAME_WRAP)
            model->setEssenceContainers({AVC_BYTE_FRAME_WRAP, AES3_FRAME_WRAP});
        harness.metadata = model;
        harness.run(klvmxf_testing::buildMXFFixture(row.file()));
        EXPECT_EQ(harness.failure, "");
        // Compares the full list in order, so a segment length that is wrongly accepted and one
        // that is wrongly reported both fail.
        EXPECT_EQ(harness.indexFindingList(), std::vector<std::string>(row.findings.begin(), row.findings.end()))
            << harness.recorder->all();
    }
}

TEST(MXFIndexValidator, HostileIndexesEndInFindingsOrAssertions)
{
    struct Row {
        char const* name;
        std::function<klvmxf_testing::MXFFixture()> file;
        char const* expected; // a finding made, or the assertion that ends the pass
    };
    // The durations are the two ends of the signed 64-bit range, where careless sums or
    // differences would overflow. The overlapping segments start at 0, 10, 5 and 10. The stream
    // offset of -5 lies before the first essence byte and must not be used as a position.
    Row const rows[] = {
        {"IndexDuration 2^63 - 1, CBE",
         [] {
             auto file = cbeFile(30, IndexPlace::Header);
             file.partitions.front().index.front().indexDuration = std::numeric_limits<std::int64_t>::max();
             return file;
         },
         "incorrect indexDuration"},
        {"IndexDuration -2^63, VBE",
         [] {
             auto file = vbeFile(30, {{0, 30}});
             file.partitions.front().index.front().indexDuration = std::numeric_limits<std::int64_t>::min();
             return file;
         },
         "index duration (-9223372036854775808) doesn't match essence duration (30)"},
        {"overlapping segments",
         [] { return vbeFile(30, {{0, 20}, {10, 20}, {5, 10}, {10, 20}}); }, "Index table segments out of order"},
        {"a stream offset before the body", [] {
             auto file = vbeFile(30, {{0, 30}});
             file.partitions.front().index.front().indexEntryArray[2].streamOffset = -5;
             return file;
         },
         "index offset doesn't point to essence Key"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Harness harness;
        harness.run(klvmxf_testing::buildMXFFixture(row.file()));
        // Either outcome is accepted: the finding made exactly once, or an assertion whose text
        // contains the expected words. An unrelated failure does not pass.
        EXPECT_TRUE(harness.recorder->count(row.expected) == 1 || harness.failure.find(row.expected) != std::string::npos)
            << harness.recorder->all() << harness.failure;
    }
}

TEST(MXFIndexValidator, DistinctElementKeysBeyond256EndTheRead)
{
    klvmxf_testing::MXFFixture file = cbeFile(1, IndexPlace::Header);
    auto& package = file.partitions.front().essence.front();
    // The last two octets of the key hold n, high byte first, which makes 300 different keys. One
    // octet would repeat after 256: n = 299 becomes 0x01 0x2B.
    for (int n = 0; n < 300; ++n) {
        KLVKey key = pictureKey();
        key[14] = static_cast<unsigned char>(n >> 8);
        key[15] = static_cast<unsigned char>(n);
        package.elements.push_back({key, std::vector<unsigned char>(4)});
    }
    Harness harness;
    harness.run(klvmxf_testing::buildMXFFixture(file));
    // Too many keys end the read with an exception, whose text the harness keeps in failure, and
    // not with a finding.
    EXPECT_NE(harness.failure.find("supported number of KLV Keys"), std::string::npos) << harness.failure;
}

TEST(MXFIndexValidator, TruncatedFilesNeverCrash)
{
    // Built once and cut afterwards. The step of 97 bytes moves the cuts through different places
    // of keys, lengths and values without trying each length. Nothing is compared, so the test
    // fails by a crash or by an exception that the harness lets through.
    std::string const whole = klvmxf_testing::buildMXFFixture(vbeFile(30, {{0, 30}}));
    for (std::size_t length = 0; length < whole.size(); length += 97) {
        Harness harness;
        harness.run(whole.substr(0, length)); // a finding, an exception or nothing: never a crash
    }
}

TEST(MXFIndexValidator, GOPOriginAndDurationTable)
{
    struct Row {
        char const* name;
        std::size_t units;
        std::int64_t origin;
        std::int64_t duration;
        std::vector<char const*> findings;
        // Part of the text of the assertion that ends the pass, or null if the pass must finish.
        char const* assertion;
    };
    // For duration 100 the last edit unit is 99. Its temporal offset of 2, set below, leads to
    // stored picture 101, so pictures 0 to 101 are needed, 102 in all. With 101 the last one is
    // missing, and with 110 eight are superfluous. A duration of 500 asks for edit units that the
    // index does not hold.
    Row const rows[] = {
        {"origin 0, its own key frame", 102, 0, -1, {}, nullptr},
        {"origin 12 stored at 12", 102, 12, -1, {"unnecessary GOPs in essence. expected origin 0, actual origin 12"},
         nullptr},
        {"102 read for 102 needed", 102, 0, 100, {}, nullptr},
        {"101 read for 102 needed", 101, 0, 100, {"unable to decode final edit units due to GOP structure"}, nullptr},
        {"110 read for 102 needed", 110, 0, 100,
         {"unnecessary GOPs in essence. expected essence duration 102, actual essence duration 110"}, nullptr},
        {"duration beyond the index", 102, 0, 500, {}, "found edit unit in index"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        klvmxf_testing::MXFFixture file = vbeFile(row.units, {{0, static_cast<std::int64_t>(row.units)}});
        // Entry 99 has to exist, so no row may have fewer than 100 units; the smallest has 101.
        file.partitions.front().index.front().indexEntryArray[99].temporalOffset = 2;
        Harness harness;
        harness.metadata = modelOf(MPEG_ES_FRAME_WRAP, 25, row.origin, row.duration);
        harness.run(klvmxf_testing::buildMXFFixture(file));
        std::vector<std::string> gop;
        // Keeps just the findings with the two codes on origin and GOP structure. The metadata in
        // these rows also leads to other findings, which are not the subject here.
        for (FileValidatorReport const& report : harness.recorder->reports)
            if (report.code == E_MXFVALIDATOR_INDEX_TAMO_ORIGIN || report.code == E_MXFVALIDATOR_INVALID_GOP_STRUCTURE)
                gop.push_back(report.text);
        EXPECT_EQ(gop, std::vector<std::string>(row.findings.begin(), row.findings.end())) << harness.recorder->all();
        if (row.assertion)
            EXPECT_NE(harness.failure.find(row.assertion), std::string::npos) << harness.failure;
        else
            EXPECT_EQ(harness.failure, "");
    }
}

TEST(MXFIndexValidator, MPEG2PicturesGiveTheExpectedEntriesAndWrongOnesAreReportedOncePerPair)
{
    // A closed GOP I(2) B(0) B(1) P(5) B(3) B(4), then an open GOP of the same pattern.
    struct Picture {
        unsigned temporalReference;
        unsigned codingType;
    };
    Picture const gop[] = {{2, 1}, {0, 3}, {1, 3}, {5, 2}, {3, 3}, {4, 3}};
    std::vector<std::vector<unsigned char>> pictures;
    for (int g = 0; g < 2; ++g)
        for (std::size_t i = 0; i < 6; ++i)
            pictures.push_back(mpeg2Picture(gop[i].temporalReference, gop[i].codingType, i == 0,
                                            i == 0 ? std::optional<bool>(g == 0) : std::nullopt));
    klvmxf_testing::MXFFixture file = vbeFile(pictures.size(), {{0, static_cast<std::int64_t>(pictures.size())}});
    setPictures(file, pictures);
    // The stored index gets the entries the essence calls for, but for two mistakes.
    std::vector<std::int8_t> const keyFrameOffsets{0, -1, -2, -3, -4, -5, 0, -7, -8, -3, -4, -5};
    std::vector<std::int8_t> const temporalOffsets{1, 1, -2, 1, 1, -2, 1, 1, -2, 1, 1, -2};

    Harness harness;
    harness.metadata = modelOf(MPEG_ES_FRAME_WRAP, 25, 0, 12);
    auto& entries = file.partitions.front().index.front().indexEntryArray;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].keyFrameOffset = keyFrameOffsets[i];
        entries[i].temporalOffset = temporalOffsets[i];
    }
    // Changes the stored index but not the temporalOffsets list, which still holds the right
    // values for the comparison below. At places 4 and 10 an offset of 1 is called for and 0 is
    // stored.
    entries[4].temporalOffset = 0;
    entries[10].temporalOffset = 0; // the same pair again: no second finding
    harness.run(klvmxf_testing::buildMXFFixture(file));

    std::vector<std::int8_t> expectedKeyFrames;
    std::vector<std::int8_t> expectedTemporal;
    // These entries are derived from the picture headers in the file, so the two mistakes planted
    // in the stored index must not show up in them.
    for (MXFIndexEntry const& entry : harness.validator->expectedEntries()) {
        expectedKeyFrames.push_back(entry.keyFrameOffset);
        expectedTemporal.push_back(entry.temporalOffset);
    }
    EXPECT_EQ(expectedKeyFrames, keyFrameOffsets);
    EXPECT_EQ(expectedTemporal, temporalOffsets);
    EXPECT_EQ(harness.recorder->count("index temporal offset is incorrect, expected '1', actual '0'"), 1)
        << harness.recorder->all();
    // The stored key frame offsets are all correct, including the -7 that crosses into the
    // previous GOP.
    EXPECT_EQ(harness.recorder->count("index key frame offset is incorrect, expected '-7', actual '0'"), 0);
}

// A picture the reader could not gather arrives with null data and its length: no picture header to
// index, one finding each, and no entry expected for it.
TEST(MXFIndexValidator, APictureTheReaderCouldNotGatherIsAFindingAndNoEntry)
{
    // Calls the validator directly instead of reading a file. The model comes first, so that the
    // validator knows it is dealing with MPEG-2 pictures.
    Harness harness;
    harness.validator->model({modelOf(MPEG_ES_FRAME_WRAP, 25, 0, 12)});
    // Neither 1 GiB nor the largest 64-bit number may lead to a read through the null pointer or
    // to an end address computed from it. The two pictures give two findings, as this one is made
    // per picture and not once per file.
    for (unsigned long long const length : {1ULL << 30, ~0ULL}) {
        harness.validator->startEditUnit();
        harness.validator->pictureElement(pictureKey(), nullptr, length);
        harness.validator->endEditUnit();
    }
    EXPECT_EQ(harness.recorder->count("error generating index tables: assertion failure: valid MPEG-2 frame buffer"),
              2)
        << harness.recorder->all();
    EXPECT_TRUE(harness.validator->expectedEntries().empty());
}

TEST(MXFIndexValidator, AByteCountOf16OverA100MBFileEndsInFindings)
{
    // 100 edit units of one 1 MiB element; the CBE index claims an edit unit every 16 bytes.
    klvmxf_testing::MXFFixture file = cbeFile(0, IndexPlace::Body);
    // The first partition is the header, and the index of this fixture lies in the body partition
    // behind it.
    auto& body = file.partitions[1];
    // Called with a running number and returns false to stop, so the essence is produced one
    // package at a time: numbers 0 to 99 give an element, 100 ends it.
    body.essenceSource = [](unsigned long long n, klvmxf_testing::MXFFixtureContentPackage& package) {
        if (n == 100)
            return false;
        package.elements = {{pictureKey(), std::vector<unsigned char>(1u << 20)}};
        return true;
    };
    body.index.front().editUnitByteCount = 16;
    // An open end takes away the limit that a declared duration would set. Over 100 MiB, steps of
    // 16 bytes come to more than 6.5 million edit units, so the walk may not make a finding for
    // each offset that misses a key.
    body.index.front().indexDuration = 0;
    Harness harness;
    harness.run(klvmxf_testing::buildMXFFixture(file));
    EXPECT_EQ(harness.failure, "");
    EXPECT_EQ(harness.recorder->count("index offset doesn't point to essence Key"), 1) << harness.recorder->all();
    EXPECT_EQ(harness.recorder->count("3 element(s) missing from index"), 1) << harness.recorder->all();
    EXPECT_EQ(harness.recorder->count("index offset points past end of essence"), 1) << harness.recorder->all();
}
