// Sample-table atoms: the description list and its generic element, the time, chunk, size and
// offset tables with their exact-size rules.
#include <gtest/gtest.h>

#include <movapi/MediaAtoms.h>
#include <movapi/SampleTableAtoms.h>
#include <movapi/SoundSampleDescriptionAtoms.h>
#include <mxf/constants/MOVErrorCodes.h>

#include "AtomBytes.h"

using namespace movapi;
using namespace movapi_testing;

// Reads a whole 'stbl' through its parent's factory and checks that its children come back in file
// order, each as the class for its type. 'stss' has no class of its own here and is kept as an
// unknown atom, so the positions of the later children do not shift.
TEST(SampleTableAtoms, TableChildrenOfTheSampleTable)
{
    MediaInformationAtomFactory minf;
    const auto stbl = readOne<SampleTableAtom>(
        minf, atom("stbl", fullAtom("stsd", u32(0)) + fullAtom("stts", u32(1) + u32(50) + u32(1001)) +
                               fullAtom("stss", u32(1) + u32(1)) + atom("free", "") +
                               fullAtom("stsc", u32(2) + u32(1) + u32(10) + u32(1) + u32(5) + u32(3) + u32(1)) +
                               fullAtom("stsz", u32(0) + u32(3) + u32(100) + u32(200) + u32(300)) +
                               fullAtom("stco", u32(2) + u32(0xFFFFFFF0) + u32(48)) +
                               fullAtom("co64", u32(1) + u64(0x123456789))));
    const auto children = stbl->getChildren();
    ASSERT_EQ(children.size(), 8u);

    const auto stsd = std::dynamic_pointer_cast<SampleDescriptionAtom>(children[0]);
    ASSERT_NE(stsd, nullptr);
    EXPECT_TRUE(stsd->getSampleDescriptions().empty());

    const auto stts = std::dynamic_pointer_cast<TimeToSampleAtom>(children[1]);
    ASSERT_NE(stts, nullptr);
    ASSERT_EQ(stts->getEntries().size(), 1u);
    EXPECT_EQ(stts->getEntries()[0].sampleCount, 50u);
    EXPECT_EQ(stts->getEntries()[0].sampleDuration, 1001u);

    EXPECT_NE(std::dynamic_pointer_cast<QTUnknownAtom>(children[2]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<FreeSpaceAtom>(children[3]), nullptr);

    const auto stsc = std::dynamic_pointer_cast<SampleToChunkAtom>(children[4]);
    ASSERT_NE(stsc, nullptr);
    ASSERT_EQ(stsc->getEntries().size(), 2u);
    EXPECT_EQ(stsc->getEntries()[1].firstChunk, 5u);
    EXPECT_EQ(stsc->getEntries()[1].samplesPerChunk, 3u);
    EXPECT_EQ(stsc->getEntries()[1].sampleDescriptionID, 1u);

    const auto stsz = std::dynamic_pointer_cast<SampleSizeAtom>(children[5]);
    ASSERT_NE(stsz, nullptr);
    EXPECT_EQ(stsz->getSampleCount(), 3u);
    EXPECT_EQ(stsz->getSampleSizes(), (std::vector<std::uint32_t>{100, 200, 300}));

    const auto stco = std::dynamic_pointer_cast<ChunkOffsetAtom>(children[6]);
    ASSERT_NE(stco, nullptr);
    // The 32-bit offsets are widened to 64 bits without a sign: 0xFFFFFFF0 must become 4294967280,
    // not a negative or huge value. 'co64' gives the same class, so callers can treat both tables
    // alike.
    EXPECT_EQ(stco->getChunkOffsets(), (std::vector<std::uint64_t>{4294967280u, 48}));
    const auto co64 = std::dynamic_pointer_cast<ChunkOffsetAtom>(children[7]);
    ASSERT_NE(co64, nullptr);
    EXPECT_EQ(co64->getChunkOffsets(), (std::vector<std::uint64_t>{0x123456789}));
}

// A sample size other than 0 applies to all samples, so the count may be 1000 with no table behind
// it. Only a size of 0 makes the reader expect one size per sample, as in the 'stsz' of the test
// above.
TEST(SampleTableAtoms, SampleSizeTableOnlyWithoutACommonSize)
{
    SampleTableAtomFactory stbl;
    const auto common4096 = readOne<SampleSizeAtom>(stbl, fullAtom("stsz", u32(4096) + u32(1000)));
    EXPECT_EQ(common4096->getSampleSize(), 4096u);
    EXPECT_EQ(common4096->getSampleCount(), 1000u);
    EXPECT_TRUE(common4096->getSampleSizes().empty());
    // A table after a descriptionStart() size is extra data.
    const auto ignored = readOne<SampleSizeAtom>(stbl, fullAtom("stsz", u32(4096) + u32(2) + u32(1) + u32(2)));
    EXPECT_TRUE(ignored->getSampleSizes().empty());
}

// The payload must match the count exactly, neither shorter nor longer. One 'stts' entry takes 4 +
// 4 + 8 = 16 bytes, so 17 fail as well. Entries are 8 bytes in 'stts' and 'co64', 12 in 'stsc' and
// 4 in 'stsz' and 'stco'. Bytes behind the atom do not count towards its table, which the case
// with eight zeros after an 8-byte 'stts' shows.
TEST(SampleTableAtoms, TableSizeRules)
{
    SampleTableAtomFactory stbl;
    // 64-bit sizes that agree with a huge count but lie past the file.
    const auto huge = [](const char* type, std::uint64_t payload, const std::string& fields) {
        // A 32-bit size of 1 says that the real size follows the type as 64 bits. The header then
        // takes 4 + 4 + 8 = 16 bytes, which are part of the size.
        return u32(1) + type + u64(16 + payload) + fields;
    };
    // A count of 2^29 times 8 bytes is 2^32, which would wrap to 0 in 32 bits and make the 8-byte
    // payload look right, so this case needs 64-bit arithmetic in the reader. The huge cases pass
    // the size rule, since their declared sizes agree with the counts, and fail only when the
    // reader runs out of data. The ull suffixes keep the test's own products from wrapping.
    expectOutcomes(stbl, {
        {"stts 1 entry in 16 bytes", fullAtom("stts", u32(1) + zeros(8)), ""},
        {"stts 1 entry in 17 bytes", fullAtom("stts", u32(1) + zeros(9)), "valid stts atom size"},
        {"stts 1 entry in 8 bytes", fullAtom("stts", u32(1)) + zeros(8), "valid stts atom size"},
        {"stts of 7 bytes", atom("stts", zeros(7)), "valid stts atom size"},
        {"stts count 2^29 in 8 bytes", fullAtom("stts", u32(1u << 29)), "valid stts atom size"},
        {"stsc 2 entries in 32 bytes", fullAtom("stsc", u32(2) + zeros(24)), ""},
        {"stsc 2 entries in 28 bytes", fullAtom("stsc", u32(2) + zeros(20)), "valid stsc atom size"},
        {"stsc of 7 bytes", atom("stsc", zeros(7)), "valid stsc atom size"},
        {"stsz 3 sizes in 24 bytes", fullAtom("stsz", u32(0) + u32(3) + zeros(12)), ""},
        {"stsz 3 sizes in 20 bytes", fullAtom("stsz", u32(0) + u32(3) + zeros(8)), "valid stsz atom size"},
        {"stsz of 11 bytes", atom("stsz", zeros(11)), "valid stsz atom size"},
        {"stco of 6 bytes", atom("stco", zeros(6)), "valid stco atom size"},
        {"co64 of 6 bytes", atom("co64", zeros(6)), "valid co64 atom size"},
        {"stco 2 offsets in 12 bytes", fullAtom("stco", u32(2) + zeros(4)), "valid stco atom size"},
        {"co64 1 offset in 12 bytes", fullAtom("co64", u32(1) + zeros(4)), "valid co64 atom size"},
        {"stsz 2^32-1 sizes past the file", huge("stsz", 12 + 4ull * 0xFFFFFFFF, zeros(4) + u32(0) + u32(0xFFFFFFFF)),
         "successful get()"},
        {"stts 2^32-1 entries past the file", huge("stts", 8 + 8ull * 0xFFFFFFFF, zeros(4) + u32(0xFFFFFFFF)),
         "successful get()"},
        {"co64 2^32-1 offsets past the file", huge("co64", 8 + 8ull * 0xFFFFFFFF, zeros(4) + u32(0xFFFFFFFF)),
         "successful get()"},
    });
}

// A description type without a class of its own is read as far as the 8 bytes common to all
// descriptions: six reserved bytes and the data reference index. The 'tmcd' behind it must still
// be read correctly, which proves that the reader skips the remaining 70 bytes of 'avc1'.
TEST(SampleTableAtoms, DescriptionsOfUnsupportedTypesAreGenericElements)
{
    SampleTableAtomFactory stbl;
    const std::string bytes =
        fullAtom("stsd", u32(2) + atom("avc1", descriptionStart() + zeros(70)) +
                             atom("tmcd", descriptionStart() + u32(0) + u32(1) + u32(30000) + u32(1001) + u8(30) + u8(0)));
    const auto stsd = readOne<SampleDescriptionAtom>(stbl, bytes);
    const auto descriptions = stsd->getSampleDescriptions();
    ASSERT_EQ(descriptions.size(), 2u);
    // Comparing typeid demands exactly the generic class; a cast to it would also accept a class
    // derived from it.
    EXPECT_EQ(typeid(*descriptions[0]), typeid(SampleDescriptionElementAtom));
    EXPECT_EQ(descriptions[0]->getDataReferenceIndex(), 1u);
    EXPECT_EQ(descriptions[0]->getReserved().size(), 6u);
    EXPECT_NE(std::dynamic_pointer_cast<TimecodeSampleDescriptionAtom>(descriptions[1]), nullptr);

    // With a handler: one warning names the type, another the rest of its payload.
    const auto handler = std::make_shared<RecordingHandler>();
    // The handler must be set before the second read, which parses the same bytes only for the
    // warnings. 'tmcd' adds none, so both come from 'avc1'.
    stbl.setErrorHandler(handler);
    readOne<SampleDescriptionAtom>(stbl, bytes);
    ASSERT_EQ(handler->warnings.size(), 2u);
    EXPECT_EQ(handler->warnings[0].code, E_MOV_UNKNOWN_ATOM);
    EXPECT_EQ(handler->warnings[0].text, "unknown sample description element atom avc1");
    EXPECT_EQ(handler->warnings[1].code, E_MOV_ATOM_SIZE);
    EXPECT_EQ(handler->warnings[1].text, "extra data at end of avc1 atom");

    // Descriptions vary in length, so the count of 'stsd' cannot be checked against its size. A
    // count of 2^32-1 therefore passes the size rule and fails when the first description is read.
    expectOutcomes(stbl, {
        {"description of 7 bytes", fullAtom("stsd", u32(1) + atom("avc1", zeros(7))),
         "valid sample description atom size"},
        {"stsd of 7 bytes", atom("stsd", zeros(7)), "valid stsd atom size"},
        {"count 2^32-1 in a small file", fullAtom("stsd", u32(0xFFFFFFFF)), "successful get()"},
    });
}
