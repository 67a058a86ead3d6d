// Tests of the byte forms of the MXF value types.
#include <klvmxf/MXFUtil.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFPartitionKeys.h>

#include "MXFTestSupport.h"

using mxftest::assertionText;
using mxftest::bytes;
using mxftest::failed;

namespace {

using Bytes = std::vector<unsigned char>;

// Header partition pack value of an OP1a file written by Debian 12's ffmpeg 5.1 (MPEG-2 video and
// PCM audio, KAG 512, version 1.3, three essence containers), and that file's random index pack
// value, whose length field is in the short form.
Bytes const FFMPEG_HEADER_PARTITION = bytes(
    "0001 0003 00000200 0000000000000000 0000000000000000 0000000000008400 0000000000001600"
    "0000000000000000 00000000 0000000000000000 00000000"
    "060e2b34040101010d01020101010900"
    "00000003 00000010"
    "060e2b34040101020d01030102046001 060e2b34040101010d01030102060300 060e2b34040101030d010301027f0100");
// Three entries make a value of 4 + 3 * 12 = 40 bytes. The last number is the overall length with
// key and one-byte length field: 16 + 1 + 40 = 57 = 0x39.
Bytes const FFMPEG_RANDOM_INDEX = bytes(
    "00000000 0000000000000000 00000001 0000000000001800 00000000 0000000000008400 00000039");

// Codes a value into a vector of its own. The final true makes externalize replace the contents of
// the vector, where false appends to them.
Bytes code(MXFPartitionValue const& value)
{
    Bytes out;
    mxfutil::externalize(out, value, true);
    return out;
}

// The 88 bytes are 2 + 2 + 4 for versions and kagSize, five numbers of 8, then 4 + 8 + 4 for
// indexSID, bodyOffset and bodySID, 16 for the pattern and 8 for the batch header.
TEST(MXFPartitionValueTest, DefaultIsVersion12AndCodesTo88Bytes)
{
    MXFPartitionValue const value;
    EXPECT_EQ(value.majorVersion, 1);
    EXPECT_EQ(value.minorVersion, 2);
    Bytes const coded = code(value);
    ASSERT_EQ(coded.size(), 88u);
    // Version 1.2, zeros, then an empty batch with item length 16.
    EXPECT_EQ(Bytes(coded.begin(), coded.begin() + 4), bytes("0001 0002"));
    EXPECT_EQ(Bytes(coded.end() - 8, coded.end()), bytes("00000000 00000010"));
    MXFPartitionValue decoded;
    // A value that differs from the default shows that decoding overwrites the field and does not
    // merely leave it alone.
    decoded.majorVersion = 9;
    mxfutil::internalize(coded, decoded);
    EXPECT_EQ(decoded, value);
}

TEST(MXFPartitionValueTest, FieldsLandAtTheirOffsets)
{
    // Every byte of the numbers is different, so a swapped field, a wrong width or a wrong byte
    // order changes the result.
    MXFPartitionValue value;
    value.majorVersion = 0x0102;
    value.minorVersion = 0x0304;
    value.kagSize = 0x05060708;
    value.thisPartition = 0x1011121314151617;
    value.previousPartition = 0x2021222324252627;
    value.footerPartition = 0x3031323334353637;
    value.headerByteCount = 0x4041424344454647;
    value.indexByteCount = 0x5051525354555657;
    value.indexSID = 0x60616263;
    value.bodyOffset = 0x7071727374757677;
    value.bodySID = 0x80818283;
    value.operationalPattern = OP1A_INTERNAL_STREAMABLE_MULTITRACK;
    value.essenceContainers = {MULTIPLE_ESSENCE, PICTURE_DATA_DEFINITION, SOUND_DATA_DEFINITION};
    Bytes const coded = code(value);
    // 88 bytes plus three labels of 16.
    ASSERT_EQ(coded.size(), 136u);
    EXPECT_EQ(coded, bytes("0102 0304 05060708 1011121314151617 2021222324252627 3031323334353637"
                           "4041424344454647 5051525354555657 60616263 7071727374757677 80818283"
                           "060e2b34040101010d01020101010900 00000003 00000010"
                           "060e2b34040101030d010301027f0100 060e2b34040101010103020201000000"
                           "060e2b34040101010103020202000000"));
    MXFPartitionValue decoded;
    mxfutil::internalize(coded, decoded);
    EXPECT_EQ(decoded, value);
}

TEST(MXFPartitionValueTest, FfmpegPackDecodesAndCodesToTheSameBytes)
{
    MXFPartitionValue value;
    mxfutil::internalize(FFMPEG_HEADER_PARTITION, value);
    EXPECT_EQ(value.minorVersion, 3);
    EXPECT_EQ(value.kagSize, 512u);
    EXPECT_EQ(value.footerPartition, 0x8400u);
    EXPECT_EQ(value.headerByteCount, 0x1600u);
    EXPECT_EQ(value.operationalPattern, OP1A_INTERNAL_STREAMABLE_MULTITRACK);
    ASSERT_EQ(value.essenceContainers.size(), 3u);
    EXPECT_EQ(value.essenceContainers[2], MULTIPLE_ESSENCE);
    // Coding back to identical bytes also proves that the order of the labels is kept and that the
    // value holds everything the pack contains.
    EXPECT_EQ(code(value), FFMPEG_HEADER_PARTITION);
}

TEST(MXFPartitionValueTest, TruncatedOrOverlongPackFails)
{
    // Cut inside the numbers, the operational pattern, the batch header and the last label.
    struct Row {
        // Number of bytes left. The numbers fill bytes 0 to 63, the pattern 64 to 79, the batch
        // header 80 to 87 and the three labels 88 to 135, so the sizes sit at or just before these
        // borders.
        std::size_t size;
        // Numbers are fetched with get() and 16-byte labels with read(), so the condition tells
        // which kind of field the bytes ran out in.
        char const* condition;
    } const rows[] = {
        {0, "successful get()"},  {1, "successful get()"},  {63, "successful get()"},
        {64, "successful read()"}, {79, "successful read()"}, {80, "successful get()"},
        {87, "successful get()"}, {88, "successful read()"}, {135, "successful read()"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.size);
        Bytes const cut(FFMPEG_HEADER_PARTITION.begin(), FFMPEG_HEADER_PARTITION.begin() + row.size);
        MXFPartitionValue value;
        EXPECT_EQ(assertionText([&] { mxfutil::internalize(cut, value); }), failed(row.condition));
    }
    // One byte too many, 137 instead of 136. Decoding from a vector must use it up completely,
    // unlike decoding from a stream.
    Bytes longer = FFMPEG_HEADER_PARTITION;
    longer.push_back(0);
    MXFPartitionValue value;
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(longer, value); }), failed("valid external length"));
}

TEST(MXFPartitionValueTest, DecodesFromAStreamAtItsPosition)
{
    Bytes const coded = code(MXFPartitionValue());
    std::string text = "xyz" + std::string(coded.begin(), coded.end()) + "tail";
    std::istringstream in(text);
    in.ignore(3);
    MXFPartitionValue value;
    // The coded batch is empty, so this label has to disappear; decoding replaces the containers
    // and does not add to them.
    value.essenceContainers.push_back(PRIMER);
    mxfutil::internalize(in, value);
    EXPECT_EQ(value, MXFPartitionValue());
    // Decoding stops right behind the 88 bytes and leaves "tail" for the next reader.
    EXPECT_EQ(in.tellg(), std::streampos(3 + 88));
}

TEST(MXFBatchTest, LabelItemsLongerThan16HaveTheirTailsSkipped)
{
    std::vector<KLVKey> labels;
    // The item length 0x14 is 20, so 4 bytes follow each label of 16. Without skipping them the
    // second label would start at ffffffff.
    mxfutil::internalize(bytes("00000002 00000014"
                               "060e2b34040101010d01020101010900 ffffffff"
                               "060e2b34040101010d01020101010100 eeeeeeee"),
                         labels);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0], OP1A_INTERNAL_STREAMABLE_MULTITRACK);
    EXPECT_EQ(labels[1], OP1A_INTERNAL_STREAMABLE_UNITRACK);

    // An item length of 12 cannot hold a label and is refused, even though 16 bytes are there to
    // be read.
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(bytes("00000001 0000000c 060e2b34040101010d01020101010900"), labels); }),
              failed("valid external length"));
    // The skipped tail must be there.
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(bytes("00000001 00000014 060e2b34040101010d01020101010900"), labels); }),
              failed("successful seekg()"));
}

TEST(MXFBatchTest, HostileCountsFailAtTheEndOfTheBytes)
{
    // A count of 2^32 - 1 must not size an allocation: each batch fails where its bytes end.
    std::vector<KLVKey> labels;
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(bytes("ffffffff 00000010 060e2b34040101010d01020101010900"), labels); }),
              failed("successful read()"));
    // The one complete label was stored before the failure: items are appended as they are read,
    // so a caller can find a partly filled vector after an exception.
    EXPECT_EQ(labels.size(), 1u);
    std::vector<MXFDeltaEntry> deltas;
    // The single entry of 6 bytes is complete; the failure comes at the first byte of the second.
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(bytes("ffffffff 00000006 000100000002"), deltas); }),
              failed("successful get()"));
    MXFPrimer primer;
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(bytes("ffffffff 00000012"), primer); }),
              failed("successful get()"));
    std::vector<MXFIndexEntry> entries;
    // The item length must be large here to get past the size check: 11 + 4 * 0x0fffffff + 8 *
    // 0x0fffffff = 0xbfffffff, which is below 0xffffffff. The bytes end after the first slice
    // offset.
    EXPECT_EQ(assertionText([&] {
                  mxfutil::internalize(bytes("ffffffff ffffffff 00 00 80 0000000000000000 00000001"), entries,
                                       0x0fffffff, 0x0fffffff);
              }),
              failed("successful get()"));
    MXFIndexEntry entry;
    // An entry has 11 fixed bytes, so 29 of the 40 remain. They hold seven slice offsets of 4
    // bytes, and the eighth finds only one byte.
    std::istringstream in(std::string(40, '\0'));
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(in, entry, 0xffffffff, 0); }), failed("successful get()"));
    EXPECT_EQ(entry.sliceOffsets.size(), 7u);
}

TEST(MXFBatchTest, PrimerAndDeltaEntriesDecode)
{
    MXFPrimer primer;
    // Item length 0x12 is 18: a tag of 2 bytes and a label of 16.
    mxfutil::internalize(bytes("00000001 00000012 3b02 060e2b34010101020702011002040000"), primer);
    ASSERT_EQ(primer.size(), 1u);
    EXPECT_EQ(primer[0].first, 0x3B02);
    EXPECT_EQ(primer[0].second, KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02, 0x07, 0x02, 0x01, 0x10,
                                       0x02, 0x04, 0x00, 0x00));

    std::vector<MXFDeltaEntry> deltas;
    // Item length 6 is one byte each for posTableIndex and slice and four for elementDelta. The
    // index is signed, so ff decodes to -1.
    mxfutil::internalize(bytes("00000002 00000006 ff0100000010 02030a0b0c0d"), deltas);
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_EQ(deltas[0].posTableIndex, -1);
    EXPECT_EQ(deltas[0].slice, 1);
    EXPECT_EQ(deltas[0].elementDelta, 0x10u);
    EXPECT_EQ(deltas[1].elementDelta, 0x0a0b0c0du);
    Bytes coded;
    // Coding writes the same item length of 6 and turns -1 back into ff.
    mxfutil::externalize(coded, deltas, true);
    EXPECT_EQ(coded, bytes("00000002 00000006 ff0100000010 02030a0b0c0d"));
}

TEST(MXFBatchTest, IndexEntriesRoundTripAndMustAgreeInSize)
{
    // Negative offsets check the signed single bytes, and one slice offset and one posTable item
    // check the variable part of an entry.
    MXFIndexEntry first;
    first.temporalOffset = -2;
    first.keyFrameOffset = -1;
    first.flags = 0x80;
    first.streamOffset = 0x0102030405;
    first.sliceOffsets = {0x11};
    first.posTable = {{-1, 2}};
    MXFIndexEntry second = first;
    // The two entries differ in one field only, so that exchanged entries would be noticed.
    second.streamOffset = 7;
    Bytes coded;
    mxfutil::externalize(coded, std::vector<MXFIndexEntry>{first, second}, true);
    Bytes const firstBytes = bytes("fe ff 80 0000000102030405 00000011 ffffffff 00000002");
    // An entry takes 11 + 4 + 8 = 23 bytes, the 0x17 in the batch header, and the header itself
    // takes 8.
    ASSERT_EQ(coded.size(), 8u + 2 * 23);
    EXPECT_EQ(Bytes(coded.begin(), coded.begin() + 8), bytes("00000002 00000017"));
    EXPECT_EQ(Bytes(coded.begin() + 8, coded.begin() + 31), firstBytes);
    std::vector<MXFIndexEntry> decoded;
    // The numbers of slice offsets and posTable items are not in the batch, so the caller has to
    // pass them, slice offsets first.
    mxfutil::internalize(coded, decoded, 1, 1);
    EXPECT_EQ(decoded, (std::vector<MXFIndexEntry>{first, second}));

    // Counts the segment gives that need more bytes than the item length.
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(coded, decoded, 2, 1); }), failed("valid external length"));

    // The second entry grows to 27 bytes while the first has 23. A batch has a single item length,
    // so coding must fail instead of writing entries that cannot be told apart.
    second.sliceOffsets.push_back(0x22);
    EXPECT_EQ(assertionText([&] { mxfutil::externalize(coded, std::vector<MXFIndexEntry>{first, second}, true); }),
              failed("valid entry externalize()"));

    // With no entry to measure, the item length is 0, unlike the empty label batch of a partition
    // pack, which still says 16. The true also discards whatever the failed call left in coded.
    mxfutil::externalize(coded, std::vector<MXFIndexEntry>{}, true);
    EXPECT_EQ(coded, bytes("00000000 00000000"));
}

TEST(MXFRandomIndexTest, ValueSizeMustBe4Plus12PerEntry)
{
    // 0 and 3 are too short for the overall length of 4 bytes; 5 and 17 leave one byte over after
    // zero and one entry.
    for (std::size_t size : {0u, 3u, 5u, 17u}) {
        SCOPED_TRACE(size);
        MXFRandomIndex index;
        EXPECT_EQ(assertionText([&] { mxfutil::internalize(Bytes(size), index, 0); }), failed("valid external length"));
    }
    MXFRandomIndex index;
    // Old entries must go when an index without entries is decoded. Its overall length is 16 + 1 +
    // 4 = 21 = 0x15 in the short form.
    index.entries.resize(3);
    mxfutil::internalize(bytes("00000015"), index, 0x01);
    EXPECT_TRUE(index.entries.empty());
}

TEST(MXFRandomIndexTest, OverallLengthFollowsTheLengthForm)
{
    MXFRandomIndex index;
    index.entries = {{0, 0}, {1, 0x1800}};
    Bytes coded;
    // The form decides the size of the length field, 4 bytes for 0x83. Two entries make a value of
    // 28, so the overall length is 16 + 4 + 28 = 48 = 0x30.
    mxfutil::externalize(coded, index, 0x83, true);
    EXPECT_EQ(coded, bytes("00000000 0000000000000000 00000001 0000000000001800 00000030"));

    // The same bytes decoded under different forms. 0x01 would need an overall length of 16 + 1 +
    // 28 = 45 and 0x84 one of 49, so both disagree with the coded 48; 0x80 and 0x02 are refused as
    // forms.
    struct Row {
        unsigned char form;
        char const* condition; // "" when the decoding succeeds
    } const rows[] = {{0x83, ""}, {0x00, ""}, {0x01, "correct overall length"}, {0x84, "correct overall length"},
                      {0x80, "valid BER length form"}, {0x02, "valid BER length form"}};
    for (Row const& row : rows) {
        SCOPED_TRACE(int(row.form));
        MXFRandomIndex decoded;
        std::string const text = assertionText([&] { mxfutil::internalize(coded, decoded, row.form); });
        // An empty condition stands for success, where assertionText returns "" too.
        EXPECT_EQ(text, *row.condition ? failed(row.condition) : "");
        if (!*row.condition) {
            EXPECT_EQ(decoded, index);
        }
    }
}

TEST(MXFRandomIndexTest, FfmpegPackDecodesInItsOwnShortForm)
{
    MXFRandomIndex index;
    mxfutil::internalize(FFMPEG_RANDOM_INDEX, index, 0x01);
    ASSERT_EQ(index.entries.size(), 3u);
    EXPECT_EQ(index.entries[1].bodySID, 1u);
    EXPECT_EQ(index.entries[1].byteOffset, 0x1800u);
    EXPECT_EQ(index.entries[2].byteOffset, 0x8400u);
    Bytes coded;
    mxfutil::externalize(coded, index, 0x01, true);
    EXPECT_EQ(coded, FFMPEG_RANDOM_INDEX);
    // With a length field of 4 bytes the overall length would have to be 16 + 4 + 40 = 60, not 57.
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(FFMPEG_RANDOM_INDEX, index, 0x83); }),
              failed("correct overall length"));
}

TEST(MXFRandomIndexTest, CodingRefusesAFormThatIsNoForm)
{
    // Coding has to compute the overall length from the form, so 0x00 is refused here although
    // decoding accepts it.
    for (unsigned char form : {0x00, 0x80}) {
        SCOPED_TRACE(int(form));
        Bytes coded;
        EXPECT_EQ(assertionText([&] { mxfutil::externalize(coded, MXFRandomIndex(), form, true); }),
                  failed("valid BER length form"));
    }
    Bytes coded = bytes("aa");
    // With false the byte already in the vector stays in front of the new ones.
    mxfutil::externalize(coded, MXFRandomIndex(), 0x01, false);
    EXPECT_EQ(coded, bytes("aa 00000015"));
}

TEST(MXFScalarTest, CompleteValuesDecodeExactly)
{
    bool flag = false;
    // A byte other than 1 also counts as true.
    mxfutil::internalize(bytes("02"), flag);
    EXPECT_TRUE(flag);
    mxfutil::internalize(bytes("00"), flag);
    EXPECT_FALSE(flag);
    std::uint8_t u8 = 0;
    // Surplus and missing bytes fail differently: the value is read first, which needs enough
    // bytes, and then nothing may be left over.
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(bytes("0102"), u8); }), failed("valid external length"));
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(Bytes(), u8); }), failed("successful get()"));
    std::uint16_t u16 = 0;
    mxfutil::internalize(bytes("0103"), u16);
    EXPECT_EQ(u16, 0x0103);
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(bytes("010300"), u16); }), failed("valid external length"));
    std::uint32_t u32 = 0;
    mxfutil::internalize(bytes("fffffffe"), u32);
    EXPECT_EQ(u32, 0xfffffffeu);
    std::int64_t i64 = 0;
    // The top bit is the sign, so this is -2 and not a huge positive number.
    mxfutil::internalize(bytes("fffffffffffffffe"), i64);
    EXPECT_EQ(i64, -2);
    MXFRational rational;
    // ffff8ad0 is -30000 in two's complement, as 0x10000 - 0x8ad0 = 0x7530 = 30000.
    mxfutil::internalize(bytes("ffff8ad0 000003e9"), rational);
    EXPECT_EQ(rational.numerator, -30000);
    EXPECT_EQ(rational.denominator, 1001);
    MXFUID uid;
    mxfutil::internalize(bytes("000102030405060708090a0b0c0d0e0f"), uid);
    EXPECT_EQ(uid.bytes[15], 0x0f);
    // An identifier is read as one block of 16, so a short one fails in read() where the numbers
    // above fail in get().
    EXPECT_EQ(assertionText([&] { mxfutil::internalize(bytes("0001"), uid); }), failed("successful read()"));
}

TEST(MXFScalarTest, IntegersAreCodedBigEndianInTheirWidth)
{
    Bytes out = bytes("aa");
    // The casts choose the width: 4 bytes for -1, then 2 for 0x0102. Each call appends behind the
    // aa.
    mxfutil::impl::externalize_integral(out, std::int32_t(-1), false);
    mxfutil::impl::externalize_integral(out, std::uint16_t(0x0102), false);
    mxfutil::externalize(out, MXFRational{30000, 1001}, false);
    EXPECT_EQ(out, bytes("aa ffffffff 0102 00007530 000003e9"));
    // With true the eleven bytes and the aa in front of them are reduced to the single new one.
    mxfutil::impl::externalize_integral(out, std::uint8_t(7), true);
    EXPECT_EQ(out, bytes("07"));
}

TEST(MXFRationalTest, EqualAsFractions)
{
    // Cross multiplication alone would call 0/0 and 0/1 equal, so that row needs a case of its
    // own. In the last row the cross products differ by exactly 1 near 2^62, a difference that is
    // lost when the quotients are compared as double.
    struct Row {
        MXFRational a, b;
        bool equal;
    } const rows[] = {
        {{30000, 1001}, {60000, 2002}, true}, {{25, 1}, {50, 2}, true},   {{1, 0}, {5, 0}, true},
        {{0, 0}, {0, 1}, false},              {{25, 1}, {24, 1}, false},  {{-1, 2}, {1, -2}, true},
        {{2147483647, 2147483646}, {2147483646, 2147483645}, false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::to_string(row.a.numerator) + "/" + std::to_string(row.a.denominator));
        EXPECT_EQ(row.a == row.b, row.equal);
        // The inequality is checked on its own, since it could disagree with the equality.
        EXPECT_EQ(row.a != row.b, !row.equal);
    }
}

// Records the error reports it receives.
class RecordingErrorHandler : public ErrorHandler {
public:
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const&, std::string const&) override {}
    // Only errors are kept. A report raised as a warning or a fatal error would leave the vector
    // empty and so fail the size check in the test below.
    void error(util::uuid const& code, std::string const& text) override { errors.emplace_back(code, text); }
    void fatalError(util::uuid const&, std::string const&) override {}

    std::vector<std::pair<util::uuid, std::string>> errors;
};

TEST(MXFReportTest, RaiseErrorReportsPrefixAndMessage)
{
    RecordingErrorHandler handler;
    util::assertion_failure const failure("valid external length");
    mxfutil::raiseError(E_MXF_PRIMER_VALUE, "invalid primer value - ", failure, &handler);
    // Without a handler the call must return quietly; the size of 1 checked next shows that this
    // text went nowhere.
    mxfutil::raiseError(E_MXF_PRIMER_VALUE, "ignored", failure, nullptr);
    ASSERT_EQ(handler.errors.size(), 1u);
    EXPECT_EQ(handler.errors[0].first, E_MXF_PRIMER_VALUE);
    // The message is the prefix followed by what() of the failure, which puts "assertion failure:
    // " before the condition.
    EXPECT_EQ(handler.errors[0].second, "invalid primer value - assertion failure: valid external length");
}

TEST(MXFReportTest, PrimerEntryText)
{
    // A tag is shown as its two bytes in upper-case hexadecimal, high byte first and with leading
    // zeros.
    EXPECT_EQ(mxfutil::tagText(0x3C0A), "3C.0A");
    EXPECT_EQ(mxfutil::tagText(0x0102), "01.02");
    EXPECT_EQ(mxfutil::primerEntryText({0x8000, PRIMER}), "{ 80.00, 06.0E.2B.34.02.05.01.01.0D.01.02.01.01.05.01.00 }");
}

} // namespace
