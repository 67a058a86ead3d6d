// Tests of MXFRandomReader over an ffmpeg file: structure with and without random index pack, cut
// files, the tail search, edit units against the sequential reader, content access and mutants.
#include <klvmxf/MXFRandomReader.h>

#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/InputLocator.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <util/assertion.h>

#include "MXFRandomAccessTestSupport.h"
#include "MXFReadWriteTestSupport.h"

namespace {

using namespace randomtest;

// The file without its random index pack.
std::string withoutRandomIndexPack(std::string const& file)
{
    // The pack closes the file and its last four bytes give its overall length, big-endian: 00 00
    // 00 48 cuts off 72 bytes. A file that doesn't end in such a pack yields an arbitrary length
    // here.
    return file.substr(0, file.size() - randomIndexPackLength(file));
}

// Both rounds expect the same results, so the reader has to rebuild from the partitions' links
// what the random index pack would have told it.
TEST(MXFRandomReader, StructureFromRandomIndexPackOrLinks)
{
    std::string const& file = ffmpegFile();
    Layout const layout = layoutOf(file);
    // Header, body and footer. Other tests index partitions[1] and partitions[2] on the strength
    // of this count.
    ASSERT_EQ(layout.partitions.size(), 3u);

    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "random index pack cut off" : "whole file");
        std::istringstream in(cut ? withoutRandomIndexPack(file) : file);
        StructureList structure;
        PositionedErrorHandler errors;
        MXFRandomReader reader;
        reader.setStructureHandler(structure);
        reader.setErrorHandler(errors);
        reader.initialize(in);
        EXPECT_EQ(structure.partitions, layout.partitions);
        // Even with the pack cut off, the handler gets a random index, which then lists the
        // partitions found by the links.
        EXPECT_EQ(structure.randomIndexOffsets, layout.partitions);
        EXPECT_EQ(reader.getPartitionIndex().runIn, 0);
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty vector.
        EXPECT_TRUE(errors.reports.empty()) << errors.reports.front();

        SegmentList segments;
        // The handler is attached after initialize(), so the single area counted below comes from
        // readIndex() alone.
        reader.setIndexHandler(segments);
        reader.readIndex(0, false);
        ASSERT_EQ(segments.segments.size(), 1u);
        EXPECT_EQ(segments.areas, 1);
        // The index has one entry per edit unit, which ties it to the units the sequential reader
        // counted.
        EXPECT_EQ(segments.segments[0].indexEntryArray.size(), layout.editUnits.size());

        // A second read of the unchanged file delivers the same structure and segments.
        reader.readStructure(false);
        // StructureList empties its partitions at startStream(), so a repeated read gives three
        // offsets again and not six.
        EXPECT_EQ(structure.partitions, layout.partitions);
        EXPECT_EQ(reader.getSegments().size(), 1u);
        // The replay needs no stream.
        reader.resetStream();
        // Emptied by hand so that the comparison below can't pass on offsets left over from the
        // previous read.
        structure.partitions.clear();
        reader.readStructure();
        EXPECT_EQ(structure.partitions, layout.partitions);
    }
}

// The cut removes the footer and the random index pack, so the body partition can only be found by
// searching backwards from the end.
TEST(MXFRandomReader, FileCutInsideTheBody)
{
    std::string const& file = ffmpegFile();
    Layout const layout = layoutOf(file);
    // Halfway between the body's pack and the footer's: both earlier packs stay whole and the file
    // ends in the middle of essence.
    std::uint64_t const cut = (layout.partitions[1] + layout.partitions[2]) / 2;
    std::istringstream in(file.substr(0, cut));

    StructureList structure;
    PositionedErrorHandler errors;
    MXFRandomReader reader;
    reader.setStructureHandler(structure);
    reader.setErrorHandler(errors);
    reader.setStream(in);
    reader.readStructure(true);
    std::vector<std::uint64_t> const read(layout.partitions.begin(), layout.partitions.begin() + 2);
    EXPECT_EQ(structure.partitions, read);
    EXPECT_EQ(structure.randomIndexOffsets, read);
    // The last 10,240 bytes hold no pack; the next window, down to the header, holds the body's.
    EXPECT_EQ(errors.chunkWarnings, std::vector<long long>{static_cast<long long>(cut) - 10240});
    // The whole file has one index segment; it lies behind the cut.
    EXPECT_TRUE(reader.getSegments().empty());

    // Smaller windows: one warning per empty window, never below the last known partition.
    MXFPartitionIndex header;
    header.runIn = 0;
    // With only the header known, its offset is the lower limit of the search.
    header.entries.push_back(reader.getPartitionIndex().entries.front());
    PositionedErrorHandler windows;
    InputLocator locator;
    // The handler and the search share this locator. Without it every warning would be recorded at
    // position -1.
    windows.setLocator(locator);
    long long const found =
        MXFRandomReader::findLastPartitionPackFileOffset(in, header, 10240, 20000, &windows, &locator);
    EXPECT_EQ(found, static_cast<long long>(layout.partitions[1]));
    std::vector<long long> expected;
    // Windows start 10,240 bytes before the end, then 20,000 lower each time, and one that starts
    // at or below the body's pack finds it. With the pack at 30,000 and the cut at 100,000, the
    // starts 89,760, 69,760 and 49,760 warn, while 29,760 succeeds.
    for (long long start = static_cast<long long>(cut) - 10240; start > static_cast<long long>(layout.partitions[1]);
         start -= 20000)
        expected.push_back(start);
    EXPECT_EQ(windows.chunkWarnings, expected);

    // Raising the last known partition to one byte above the body's pack puts that pack out of the
    // search's reach, so the result is 0 for nothing found.
    header.entries.front().byteOffset = layout.partitions[1] + 1;
    PositionedErrorHandler above;
    above.setLocator(locator);
    EXPECT_EQ(MXFRandomReader::findLastPartitionPackFileOffset(in, header, 10240, 20000, &above, &locator), 0);
    EXPECT_FALSE(above.chunkWarnings.empty());
    // Windows are searched from the end downwards, so the last warning has the lowest start, and
    // even that one must stay above the body's pack.
    EXPECT_GT(above.chunkWarnings.back(), static_cast<long long>(layout.partitions[1]));
}

TEST(MXFRandomReader, TailOfRandomBytes)
{
    std::string const& file = ffmpegFile();
    Layout const layout = layoutOf(file);
    // The header partition, with the header naming no footer, then random bytes sprinkled with key
    // prefixes.
    std::string hostile = file.substr(0, layout.partitions[1]);
    hostile[16 + 1 + 24 + 7] = 0; // footerPartition's last byte; ffmpeg's is a multiple of 256
    for (int i = 16 + 1 + 24; i < 16 + 1 + 32; ++i)
        hostile[static_cast<std::size_t>(i)] = 0;
    // A fixed seed makes the bytes the same on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Every 97th byte is the first byte of a key prefix, which gives the search many matches that
    // break off at once.
    for (int i = 0; i < 60000; ++i)
        hostile.push_back(i % 97 == 0 ? '\x06' : static_cast<char>(random()));
    // Full four-byte prefixes at every 997th byte look like keys but are followed by noise. Each
    // replaces four bytes by four, so the length stays, and the loop bound leaves room for 16 key
    // bytes.
    for (std::size_t i = layout.partitions[1]; i + 16 < hostile.size(); i += 997)
        hostile.replace(i, 4, "\x06\x0E\x2B\x34");

    std::istringstream in(hostile);
    StructureList structure;
    PositionedErrorHandler errors;
    MXFRandomReader reader;
    reader.setStructureHandler(structure);
    reader.setErrorHandler(errors);
    reader.setStream(in);
    // Two outcomes are accepted: the read ends with the header as the only partition, or it
    // throws.
    try {
        reader.readStructure(true);
        EXPECT_EQ(structure.partitions, std::vector<std::uint64_t>{0});
    } catch (std::exception const&) {
    }
    // Checked after the catch so that it holds for both outcomes: two windows were searched and
    // neither held a pack.
    EXPECT_EQ(errors.chunkWarnings.size(), 2u);
}

// The sequential layout is the reference: positions computed from the index, and the bytes read
// there, have to match what a plain pass over the file found.
TEST(MXFRandomReader, EditUnitsAgreeWithTheSequentialReader)
{
    std::string const& file = ffmpegFile();
    Layout const layout = layoutOf(file);
    std::istringstream in(file);
    MXFRandomReader reader;
    reader.initialize(in);
    MXFIndexCalculator const& calculator = reader.getCalculator();
    MXFPartitionIndex const& partitions = reader.getPartitionIndex();
    std::size_t const count = layout.editUnits.size();
    // One second at 25 frames per second.
    ASSERT_EQ(count, 25u);
    for (std::size_t n = 0; n < count; ++n) {
        SCOPED_TRACE(n);
        // The index gives an offset within the body stream. It becomes a file position only once
        // the partition holding that offset is known, hence the two steps.
        auto const streamOffset = static_cast<std::uint64_t>(calculator.getStreamOffset(1, static_cast<long long>(n)));
        std::uint64_t const position =
            MXFIndexCalculator::getFileOffset(partitions, calculator.findPartition(1, streamOffset), streamOffset);
        EXPECT_EQ(position, layout.editUnits[n]);

        KLVBytes bytes;
        reader.setEssenceHandler(bytes);
        // The last argument false lets the index decide where the edit unit ends; true makes the
        // reader watch the keys instead.
        reader.readEssence(1, static_cast<long long>(n), 1, false);
        // The last edit unit has no successor to mark its end, so the end of the last essence item
        // is used.
        std::uint64_t const end = n + 1 < count ? layout.editUnits[n + 1] : layout.essenceEnd;
        // Comparing inside EXPECT_TRUE keeps a failure from printing whole pictures; the size is
        // reported instead.
        EXPECT_TRUE(bytes.bytes() == file.substr(position, end - position)) << bytes.bytes().size() << " bytes";
    }

    // Two edit units by keys stop before the third's first item; body SID 0 is the first.
    KLVBytes two;
    reader.setEssenceHandler(two);
    // Units 3 and 4 are read, so the bytes end where unit 5 starts.
    reader.readEssence(0, 3, 2, true);
    EXPECT_TRUE(two.bytes() == file.substr(layout.editUnits[3], layout.editUnits[5] - layout.editUnits[3]));
    KLVBytes all;
    reader.setEssenceHandler(all);
    // With neither a position nor a count, the whole body stream is delivered.
    reader.readEssence(1, false);
    EXPECT_TRUE(all.bytes() == file.substr(layout.editUnits[0], layout.essenceEnd - layout.editUnits[0]));

    // Index entries as file positions.
    SegmentList segments;
    reader.setIndexHandler(segments);
    // 2 is the index SID that belongs to body SID 1. The flag true turns the entries' stream
    // offsets into file positions.
    reader.readIndex(2, true);
    ASSERT_EQ(segments.segments.size(), 1u);
    for (std::size_t n = 0; n < count; ++n)
        EXPECT_EQ(static_cast<std::uint64_t>(segments.segments[0].indexEntryArray[n].streamOffset), layout.editUnits[n]);
    SegmentList none;
    reader.setIndexHandler(none);
    reader.readIndex(7, true);
    // For an index SID the file doesn't have, not even startIndex() is called.
    EXPECT_EQ(none.areas, 0);
}

TEST(MXFRandomReader, EssenceAcrossPartitionsAndLargeElements)
{
    // Edit units 0 and 1 in the header partition, 2 and 3 in the body; the last picture element
    // is above 16 MiB.
    klvmxf_testing::MXFFixture fixture = rwtest::threePartitions();
    // The value is 16 MiB plus one byte, in the second edit unit of the body partition, which is
    // unit 3 of the stream.
    fixture.partitions[1].essence[1].elements[0].value.assign(0x1000001, 0x50);
    std::string const file = klvmxf_testing::buildMXFFixture(fixture);
    Layout const layout = layoutOf(file);
    ASSERT_EQ(layout.editUnits.size(), 4u);
    std::istringstream in(file);
    MXFRandomReader reader;
    reader.initialize(in);
    // The fixture's index entries are placeholders: the stream offsets of the edit units written
    // come in through the initializing handler.
    MXFIndexTableSegment segment = reader.getSegments().back();
    std::uint64_t const bodyStart = layout.editUnits[2];
    std::uint64_t const headerEssence = layout.partitions[1] - layout.editUnits[0];
    // Stream offsets count essence bytes only and skip the packs between partitions. With units at
    // 1000, 1300, 1800 and 2100 and the body partition at 1600, the header holds 600 essence bytes
    // and the offsets are 0, 300, 600 and 900.
    std::uint64_t const streamOffsets[] = {0, layout.editUnits[1] - layout.editUnits[0], headerEssence,
                                           headerEssence + layout.editUnits[3] - bodyStart};
    for (std::size_t n = 0; n < 4; ++n)
        segment.indexEntryArray[n].streamOffset = static_cast<std::int64_t>(streamOffsets[n]);
    // The changed copy has to be handed over before the essence reads below, which locate their
    // edit units through it.
    MXFIndexHandler& index = reader.getInitializingIndexHandler();
    index.startIndex();
    index.handle(segment);
    index.endIndex();

    // Unit 1 ends at the body partition and unit 2 starts after its pack, so the expected bytes
    // join two pieces and leave the pack out.
    std::string const expected = file.substr(layout.editUnits[1], layout.partitions[1] - layout.editUnits[1])
        + file.substr(layout.editUnits[2], layout.editUnits[3] - layout.editUnits[2]);
    for (bool byKeys : {false, true}) {
        KLVBytes two;
        reader.setEssenceHandler(two);
        reader.readEssence(1, 1, 2, byKeys);
        EXPECT_TRUE(two.bytes() == expected) << byKeys;
    }
    KLVBytes large;
    reader.setEssenceHandler(large);
    // A position without a count reads from that edit unit to the end of the stream.
    reader.readEssence(1, 3, false);
    EXPECT_TRUE(large.bytes() == file.substr(layout.editUnits[3], layout.partitions[2] - layout.editUnits[3]));
    EXPECT_GT(large.bytes().size(), 0x1000000u);
}

TEST(MXFRandomReader, HeaderMetadata)
{
    std::string const& file = ffmpegFile();
    std::istringstream in(file);
    MXFRandomReader reader;
    reader.initialize(in);
    MXFPartitionIndex::Entry const& header = reader.getPartitionIndex().entries.front();
    EXPECT_EQ(MXFRandomReader::getGoodPartitionForMetadata(reader.getPartitionIndex()), 0u);
    KLVBytes metadata;
    reader.setMetadataHandler(metadata);
    // 0xFFFFFFFF names no partition but leaves the choice to the reader, which takes the header
    // here.
    reader.readMetadata(0xFFFFFFFF);
    // The header partition starts at offset 0, so its pack length is also the position of its
    // metadata.
    EXPECT_TRUE(metadata.bytes() == file.substr(header.packLength, header.value.headerByteCount));

    // An open header is chosen only when no footer has metadata; none with metadata fails.
    MXFPartitionIndex index = reader.getPartitionIndex();
    index.entries.front().key = OPEN_COMPLETE_HEADER_PARTITION;
    EXPECT_EQ(MXFRandomReader::getGoodPartitionForMetadata(index), 0u);
    // Any count above zero marks the footer as having metadata; no bytes are read through this
    // copy of the index.
    index.entries.back().value.headerByteCount = 512;
    EXPECT_EQ(MXFRandomReader::getGoodPartitionForMetadata(index), 2u);
    index.entries.back().value.headerByteCount = 0;
    index.entries.front().value.headerByteCount = 0;
    EXPECT_THROW(static_cast<void>(MXFRandomReader::getGoodPartitionForMetadata(index)), util::assertion_failure);
    // The partitions are numbered 0 to 2, so 3 is just past the end.
    EXPECT_THROW(reader.readMetadata(3), util::assertion_failure);
    // Maps a body SID to the SID of its index; a body SID without a segment, such as 5 below,
    // throws.
    EXPECT_EQ(MXFRandomReader::getIndexSID(reader.getSegments(), 1), 2u);
    EXPECT_THROW(static_cast<void>(MXFRandomReader::getIndexSID(reader.getSegments(), 5)), util::assertion_failure);
}

// One segment is changed step by step, so each check builds on the fields set before it and the
// order matters.
TEST(MXFRandomReader, ValidatesSegments)
{
    MXFIndexTableSegment segment;
    segment.editUnitByteCount = 100;
    segment.indexStartPosition = 2;
    EXPECT_THROW(MXFRandomReader::validate(segment), util::assertion_failure);
    segment.indexStartPosition = 1;
    // Expected to pass: an exception here would fail the test.
    MXFRandomReader::validate(segment);
    // An entry array contradicts a fixed byte count per edit unit.
    segment.indexEntryArray.resize(1);
    EXPECT_THROW(MXFRandomReader::validate(segment), util::assertion_failure);
    segment.editUnitByteCount = 0;
    // Without a fixed byte count each edit unit needs an entry, and a duration of 2 doesn't fit
    // the single entry.
    segment.indexDuration = 2;
    EXPECT_THROW(MXFRandomReader::validate(segment), util::assertion_failure);
}

// Runs every read over the bytes; each ends normally or in an exception.
void readEverything(std::string const& bytes)
{
    std::istringstream in(bytes);
    PositionedErrorHandler errors;
    StructureList structure;
    SegmentList segments;
    KLVBytes metadata;
    MXFRandomReader reader;
    reader.setErrorHandler(errors);
    reader.setStructureHandler(structure);
    reader.setIndexHandler(segments);
    reader.setMetadataHandler(metadata);
    for (bool searchTail : {false, true}) {
        try {
            reader.setStream(in);
            reader.readStructure(searchTail);
        } catch (std::exception const&) {
            // Without a structure the other reads have nothing to work on, so the round ends here.
            continue;
        }
        // Each read gets its own try block, so one that throws doesn't keep the next from running.
        auto attempt = [](auto&& call) {
            try {
                call();
            } catch (std::exception const&) {
            }
        };
        attempt([&] { reader.readIndex(0, true); });
        attempt([&] { reader.readMetadata(0xFFFFFFFF); });
        attempt([&] { reader.readStructure(); });
        KLVBytes essence;
        reader.setEssenceHandler(essence);
        // The three reads cover the start of the stream, the last of the 25 edit units, and a
        // range that begins just past the end.
        attempt([&] { reader.readEssence(0, 0, 3, true); });
        attempt([&] { reader.readEssence(0, 24, 1, false); });
        attempt([&] { reader.readEssence(0, 25, 2, false); });
    }
}

TEST(MXFRandomReader, Mutants)
{
    std::string const& file = ffmpegFile();
    Layout const layout = layoutOf(file);
    std::vector<std::string> mutants;
    // Truncations at, just after and inside every partition pack, and at the random index pack.
    std::vector<std::uint64_t> cuts;
    // Offset 0 removes the pack entirely, and for the header that leaves an empty file. The others
    // break off inside or shortly after the pack's start.
    for (std::uint64_t p : layout.partitions)
        for (std::uint64_t d : {0, 1, 17, 60, 200})
            cuts.push_back(p + d);
    cuts.push_back(file.size() - randomIndexPackLength(file));
    // The random index pack loses half of the four-byte length at its end.
    cuts.push_back(file.size() - 2);
    cuts.push_back(layout.editUnits[3] + 30);
    for (std::uint64_t cut : cuts)
        mutants.push_back(file.substr(0, cut));
    // Huge and self-pointing values in every field of every pack.
    std::string const sources[] = {file, withoutRandomIndexPack(file)};
    // Without the random index pack the reader depends on the links in the packs, so damaged
    // fields are followed there that the pack could otherwise bypass.
    for (std::string const& source : sources) {
        for (std::uint64_t p : layout.partitions) {
            for (std::size_t field : {4, 8, 16, 24, 32, 40, 48, 52, 60, 80, 84}) {
                // The second value ends in a zero byte, so its length is passed explicitly;
                // otherwise the string would stop after seven bytes.
                for (std::string const& value : {std::string(8, '\xFF'), std::string("\x7F\xFF\xFF\xFF\xFF\xFF\xFF\x00", 8)}) {
                    std::string mutant = source;
                    std::size_t const at = p + 17 + field;
                    // The write is limited to the first 88 bytes of the value: field 84 gets four
                    // bytes, the others eight. Equal lengths are exchanged, so all later offsets
                    // stay valid.
                    mutant.replace(at, std::min<std::size_t>(8, 88 - field), value.substr(0, std::min<std::size_t>(8, 88 - field)));
                    mutants.push_back(mutant);
                }
            }
        }
    }
    // Flipped bytes in the packs, the index segment and the random index pack.
    std::mt19937 random(34);
    std::uint64_t const footer = layout.partitions.back();
    for (int i = 0; i < 80; ++i) {
        std::string mutant = file;
        // Regions 0 to 2 are the starts of the three partitions; region 3 runs from the footer to
        // the end of the file and so takes in the index segment and the random index pack.
        std::size_t const region = static_cast<std::size_t>(random() % 4);
        std::size_t at = 0;
        if (region == 3)
            at = footer + random() % (file.size() - footer);
        else
            at = layout.partitions[region] + random() % 160;
        // Flipping exactly one bit guarantees that the mutant differs from the file.
        mutant[at] = static_cast<char>(mutant[at] ^ (1 << (random() % 8)));
        mutants.push_back(mutant);
    }
    for (std::size_t i = 0; i < mutants.size(); ++i) {
        // The number identifies the mutant: with three partitions, 0 to 17 are truncations, 18 to
        // 149 field values and 150 to 229 flipped bits.
        SCOPED_TRACE(i);
        readEverything(mutants[i]);
    }
}

} // namespace
