// Tests of the structure coder: pack offsets, KAG fill, padded regions and the random index pack,
// read back through the splitter with validation.
#include <klvmxf/MXFStructureCoder.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/KLVCoder.h>
#include <klvmxf/KLVMonitor.h>
#include <klvmxf/KLVStreamFilter.h>
#include <klvmxf/KLVStreamPadder.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFSplitter.h>

#include "MXFStructureTestSupport.h"
#include "MXFTestSupport.h"

namespace {

using namespace structuretest;
using Strings = std::vector<std::string>;

// A structure coder with its padders, over a writer into a string.
struct Coding {
    std::ostringstream out;
    GenericKLVWriter writer{out};
    // The coder writes to this monitor directly, and the sub-streams reach it through the filter
    // and padders, so packs and contents go through one monitor to the same string. The members
    // must stay in this order, because each is constructed over ones declared above it.
    KLVMonitor monitor{writer};
    KLVStreamFilter subStreams{monitor};
    KLVStreamPadder metadataPadder{subStreams};
    KLVStreamPadder indexPadder{subStreams};
    MXFStructureCoder coder{monitor, metadataPadder, indexPadder};

    // One sub-stream of essence elements of the given value sizes.
    static void elements(KLVHandler& handler, std::vector<std::size_t> const& sizes, bool stream = true)
    {
        if (stream)
            handler.startStream(true);
        for (std::size_t size : sizes) {
            std::vector<unsigned char> const value(size, 'm');
            // Form 0x83 codes the length in four bytes, so with the 16-byte key each element takes
            // 20 bytes more than its value. The offsets and sizes expected in the tests depend on
            // this.
            handler.changeBERLengthForm(0x83);
            KLVCoder::codeIndividualItem(handler, ESSENCE_ELEMENT, value.data(), size, 0x83);
        }
        if (stream)
            handler.endStream(false);
    }
};

// The bytes through a validating splitter; reports and events are kept.
struct ReadBack {
    StructureRecorder structure;
    DelegateRecorder metadata;
    DelegateRecorder index;
    DelegateRecorder essence;
    RecordingErrorHandler errors;

    // The whole parse runs in the constructor. The splitter and reader are local to it, while the
    // recorders are members, so a test can inspect them afterwards.
    explicit ReadBack(std::string const& bytes)
    {
        MXFSplitter splitter(structure, metadata, index, essence, true);
        splitter.setErrorHandler(errors);
        std::istringstream in(bytes);
        GenericKLVReader reader(splitter);
        reader.parse(in, 0);
    }
};

// Writes a header, a body and a footer partition with misleading offsets in the values passed in,
// then checks both the raw size and what a validating read finds.
TEST(MXFStructureCoderTest, WritesOffsetsFillAndRandomIndex)
{
    Coding coding;
    MXFPartitionValue header;
    header.kagSize = 512;
    // Two KAG units. The metadata element takes 120 bytes, so a fill item of 904 bytes (20 for key
    // and length, 884 of value) has to complete the region.
    header.headerByteCount = 1024;
    header.bodySID = 1;
    MXFPartitionValue body = header;
    body.headerByteCount = 0;
    // The essence bytes already written in the header partition: one element of 50 + 20.
    body.bodyOffset = 70;
    // Offsets given are replaced; the footer's footerPartition 0 becomes its own offset.
    body.thisPartition = 12345;
    body.previousPartition = 999;
    MXFPartitionValue footer = body;
    footer.bodySID = 0;
    footer.bodyOffset = 0;
    footer.footerPartition = 0;

    MXFStructureCoder& coder = coding.coder;
    coder.startStream();
    coder.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, header, 0);
    Coding::elements(coding.metadataPadder, {100});
    // Essence goes to the filter and not to a padder, so it gets no fill. That is why the body
    // partition starts at 1606, which is not a multiple of 512.
    Coding::elements(coding.subStreams, {50});
    coder.endPartition(CLOSED_COMPLETE_HEADER_PARTITION);
    coder.startPartition(CLOSED_COMPLETE_BODY_PARTITION, body, 0);
    Coding::elements(coding.subStreams, {50});
    coder.endPartition(CLOSED_COMPLETE_BODY_PARTITION);
    coder.startPartition(COMPLETE_FOOTER_PARTITION, footer, 0);
    coder.endPartition(COMPLETE_FOOTER_PARTITION);
    MXFRandomIndex ignored;
    // This entry must not show up in the output. The index read back lists the three partitions
    // that were actually started.
    ignored.entries = {{7, 7}};
    coder.randomIndex(ignored);
    coder.endStream(false);

    // Header pack and fill 512, header metadata 1024, essence 70 at 1536; body at 1606, its pack
    // and fill 512, essence 70; footer at 2188 (512), random index pack of 16 + 4 + 40 bytes.
    std::string const bytes = coding.out.str();
    ASSERT_EQ(bytes.size(), 2188u + 512 + 60);
    // The random index pack ends with its own total length, 0x3C = 60. The explicit length 4 is
    // needed because the literal begins with null characters.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\0\0\0\x3C", 4));

    ReadBack const read(bytes);
    EXPECT_EQ(read.errors.lines(), Strings{});
    EXPECT_EQ(read.structure.events,
              (Strings{"startStream", "startPartition header 512", "endPartition header", "startPartition body 512",
                       "endPartition body", "startPartition footer 512", "endPartition footer", "randomIndex 3",
                       "endStream"}));
    // Positions are those of the values, 20 bytes after the start of each item: 512 + 20 = 532,
    // then 512 + 120 + 20 = 652 for the fill, whose 884 bytes end at 1536.
    EXPECT_EQ(read.metadata.events, (Strings{"startStream @512", "item 100 @532", "fill 884 @652", "endStream @1536"}));
    ASSERT_EQ(read.structure.values.size(), 3u);
    MXFPartitionValue const& h = read.structure.values[0];
    MXFPartitionValue const& b = read.structure.values[1];
    MXFPartitionValue const& f = read.structure.values[2];
    EXPECT_EQ(std::vector<std::uint64_t>({h.thisPartition, h.previousPartition, h.footerPartition}),
              std::vector<std::uint64_t>({0, 0, 0}));
    // The given 12345 and 999 are gone: the body has its real offset, and its previous partition
    // is the header at 0. A footerPartition of 0 stays 0 in a header or body.
    EXPECT_EQ(std::vector<std::uint64_t>({b.thisPartition, b.previousPartition, b.footerPartition}),
              std::vector<std::uint64_t>({1606, 0, 0}));
    EXPECT_EQ(std::vector<std::uint64_t>({f.thisPartition, f.previousPartition, f.footerPartition}),
              std::vector<std::uint64_t>({2188, 1606, 2188}));
    ASSERT_EQ(read.structure.indexes.size(), 1u);
    MXFRandomIndex expected;
    expected.entries = {{1, 0}, {1, 1606}, {0, 2188}};
    EXPECT_EQ(read.structure.indexes[0], expected);
}

TEST(MXFStructureCoderTest, PackLengthSetsThePackAndFillSize)
{
    Coding coding;
    MXFPartitionValue header;
    header.kagSize = 512;
    // Lies beyond both packs started here, so the footer offset is not what makes the second call
    // fail.
    header.footerPartition = 4096;
    coding.coder.startStream();
    // The last argument sets the size of pack plus fill, here two KAG units where 0 gave 512 in
    // the test above.
    coding.coder.startPartition(OPEN_INCOMPLETE_HEADER_PARTITION, header, 1024);
    EXPECT_EQ(coding.out.str().size(), 1024u);
    // 1000 is not a multiple of the KAG size 512, so the call must assert.
    EXPECT_EQ(mxftest::assertionText([&] { coding.coder.startPartition(OPEN_INCOMPLETE_BODY_PARTITION, header, 1000); }),
              mxftest::failed("padded length is multiple of alignment"));
}

TEST(MXFStructureCoderTest, ContractViolations)
{
    using mxftest::failed;
    MXFPartitionValue kag;
    kag.kagSize = 512;
    struct Row {
        char const* name;
        std::function<void(Coding&)> run;
        // The expected assertion text; empty for a row that must run without one.
        std::string failure;
    } const rows[] = {
        {"headerByteCount off the KAG",
         [&](Coding& c) {
             MXFPartitionValue value = kag;
             value.headerByteCount = 1000;
             c.coder.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, 0);
         },
         failed("header byte count is a multiple of KAG size")},
        {"indexByteCount off the KAG",
         [&](Coding& c) {
             MXFPartitionValue value = kag;
             value.indexByteCount = 1000;
             c.coder.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, 0);
         },
         failed("index byte count is a multiple of KAG size")},
        {"byte counts with KAG 0",
         [&](Coding& c) {
             // With no KAG size set, a count of 1000 has no grid to be a multiple of and is
             // accepted.
             MXFPartitionValue value;
             value.headerByteCount = 1000;
             c.coder.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, 0);
         },
         ""},
        {"not a partition key", [&](Coding& c) { c.coder.startPartition(PRIMER, kag, 0); },
         failed("valid partition key")},
        {"footerPartition behind the header",
         [&](Coding& c) {
             // A pack length of 200 puts the next partition at offset 200, so the footer offset
             // 100 given below points behind it.
             c.coder.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, MXFPartitionValue(), 200);
             MXFPartitionValue value;
             value.footerPartition = 100;
             c.coder.startPartition(CLOSED_COMPLETE_BODY_PARTITION, value, 0);
         },
         failed("valid footer partition offset")},
        {"footerPartition of a footer elsewhere",
         [&](Coding& c) {
             MXFPartitionValue value;
             // A footer may give 0 or its own offset. This one starts at 0, so 5 is neither.
             value.footerPartition = 5;
             c.coder.startPartition(COMPLETE_FOOTER_PARTITION, value, 0);
         },
         failed("valid footer partition offset")},
        {"metadata where headerByteCount is 0",
         [&](Coding& c) {
             c.coder.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, kag, 0);
             // The region is 0 bytes long, and even a one-byte value makes an item of 21.
             Coding::elements(c.metadataPadder, {1});
         },
         failed("achievable padded length")},
        {"metadata leaving no room for a fill item",
         [&](Coding& c) {
             MXFPartitionValue value = kag;
             value.headerByteCount = 512;
             c.coder.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, 0);
             // The item takes 500 of the 512 bytes. The 12 left cannot hold even the 16-byte key
             // of a fill item.
             Coding::elements(c.metadataPadder, {480});
         },
         failed("achievable padded length")},
        {"metadata filling headerByteCount exactly",
         [&](Coding& c) {
             MXFPartitionValue value = kag;
             value.headerByteCount = 512;
             c.coder.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, 0);
             // 492 + 20 = 512, so the region is full and needs no fill item.
             Coding::elements(c.metadataPadder, {492});
         },
         ""},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh coding for each row keeps offsets starting at 0 and stops a failed row from
        // affecting the next.
        Coding coding;
        coding.coder.startStream();
        EXPECT_EQ(mxftest::assertionText([&] { row.run(coding); }), row.failure);
    }
}

// Unlike the coder's partition and index calls, the static functions keep no track of positions:
// they neither replace nor check the offsets passed in.
TEST(MXFStructureCoderTest, StaticCodersWriteWhatTheyAreGiven)
{
    std::ostringstream out;
    GenericKLVWriter writer(out);
    writer.startStream(true);
    MXFPartitionValue value;
    // The pack is written at offset 0, yet 77 must be kept, as must a footerPartition that lies
    // before it.
    value.thisPartition = 77;
    value.footerPartition = 3;
    value.essenceContainers = {MULTIPLE_ESSENCE};
    MXFStructureCoder::codePartitionPack(writer, OPEN_COMPLETE_BODY_PARTITION, value);
    MXFRandomIndex rip;
    rip.entries = {{1, 0}, {1, 500}, {0, 900}};
    MXFStructureCoder::codeRandomIndexPack(writer, rip);
    writer.endStream(false);
    EXPECT_EQ(out.str(), partitionPack(OPEN_COMPLETE_BODY_PARTITION, value) + randomIndexPack(rip));
    // Three entries of 12 bytes again give 16 + 4 + 36 + 4 = 60.
    EXPECT_EQ(out.str().substr(out.str().size() - 4), std::string("\0\0\0\x3C", 4));
}

} // namespace
