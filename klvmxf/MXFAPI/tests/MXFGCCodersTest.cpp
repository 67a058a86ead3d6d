// Generic-container essence and system coders and the muxer, checked on the bytes a GenericKLVWriter makes of their items.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/MXFGCEssenceCoder.h>
#include <klvmxf/MXFGCMuxer.h>
#include <klvmxf/MXFSDTICPKeys.h>

#include "MXFTestSupport.h"

namespace {

using mxftest::assertionText;
using mxftest::bytes;
using mxftest::failed;

KLVKey const PICTURE{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01};
KLVKey const SOUND{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x01, 0x01, 0x01};
// All 64 bits set is the length that the chunked coder refuses as unknown.
constexpr unsigned long long UNKNOWN = ~0ULL;

std::vector<unsigned char> keyBytes(KLVKey const& key) { return {key.data(), key.data() + KLVKey::SIZE}; }

// The left operand is taken by value, so the append works on a copy and the operands of a longer
// sum stay unchanged.
std::vector<unsigned char> operator+(std::vector<unsigned char> a, std::vector<unsigned char> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<unsigned char> written(std::ostringstream const& out)
{
    std::string const s = out.str();
    return {s.begin(), s.end()};
}

// Keeps the first octets written and counts them all, so that items of 16 MiB cost no memory.
class HeadBuffer : public std::streambuf {
public:
    // Enough for the 16 octets of a key, the longest length field in the table below (8 octets in
    // form 0x87) and the first 8 octets of the value after it.
    static constexpr std::size_t KEPT = 32;
    std::vector<unsigned char> head;
    unsigned long long total = 0;

protected:
    // No put area is set, so single characters arrive here one at a time and are passed on to
    // xsputn. An end-of-file argument carries no character; not_eof turns it into a value that
    // does not signal failure.
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            char const octet = traits_type::to_char_type(c);
            xsputn(&octet, 1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(char const* s, std::streamsize n) override
    {
        // Once the head is full the octets are only counted. The full n is still returned, because
        // a smaller number would make the ostream report a failed write.
        for (std::streamsize i = 0; i < n && head.size() < KEPT; ++i)
            head.push_back(static_cast<unsigned char>(s[i]));
        total += static_cast<unsigned long long>(n);
        return n;
    }
};

// A started writer over an ostringstream, with an essence coder in front of it.
struct CoderFixture {
    // Each member is built from the one before it, so the order of declaration is also the order
    // they need for construction.
    std::ostringstream out;
    GenericKLVWriter writer{out};
    MXFGCEssenceCoder coder{writer};

    CoderFixture() { writer.startStream(true); }

    // Opens a chunked element; the arguments must come back unchanged.
    void open(KLVKey const& key, unsigned long long length, unsigned long long offset = 0)
    {
        // The coder takes these by reference and could change them. A nonzero offset makes the
        // call a continuation of the open element. The chunk length need not match what is
        // delivered: the tests go on to pass 4 and then 6 octets.
        unsigned long long chunkOffset = offset;
        unsigned long long chunkLength = 7;
        unsigned char* buffer = nullptr;
        EXPECT_TRUE(coder.wantsChunkedEssence(key, length, chunkOffset, chunkLength, buffer));
        EXPECT_EQ(chunkOffset, offset);
        EXPECT_EQ(chunkLength, 7u);
        EXPECT_EQ(buffer, nullptr);
    }
};

TEST(MXFGCEssenceCoderTest, FormIsChosenByLengthUnlessOneIsSet)
{
    struct Row {
        char const* name;
        unsigned char setForm; // 0: none set
        unsigned long long length;
        char const* lengthField;
    };
    // Form 0x83 has three length octets and so ends at 0xFFFFFF; one octet more moves the coder to
    // 0x87 with seven. A form that was set is kept for short and long values alike, until 0x80
    // hands the choice back to the coder.
    Row const rows[] = {
        {"empty value",               0,    0,         "83 000000"},
        {"largest four-octet length", 0,    0xFFFFFF,  "83 FFFFFF"},
        {"one octet more",            0,    0x1000000, "87 000000 01000000"},
        {"set form, short value",     0x84, 5,         "84 00000005"},
        {"set form, long value",      0x84, 0x1000000, "84 01000000"},
        {"0x80 chooses again",        0x80, 0x1000000, "87 000000 01000000"},
    };
    std::vector<unsigned char> const value(0x1000000, 0xAB);
    for (bool const chunked : {false, true}) {
        for (Row const& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (chunked ? ", chunked" : ", whole"));
            HeadBuffer sink;
            std::ostream out(&sink);
            GenericKLVWriter writer(out);
            writer.startStream(true);
            MXFGCEssenceCoder coder(writer);
            if (row.setForm != 0)
                coder.changeBERLengthForm(row.setForm);
            if (chunked) {
                // The single chunk covers the whole element, so one call of pictureElement
                // completes it and both ways must produce the same octets.
                unsigned long long offset = 0, size = row.length;
                unsigned char* buffer = nullptr;
                ASSERT_TRUE(coder.wantsChunkedEssence(PICTURE, row.length, offset, size, buffer));
            }
            coder.pictureElement(PICTURE, value.data(), row.length);

            std::vector<unsigned char> const field = bytes(row.lengthField);
            std::vector<unsigned char> expected = keyBytes(PICTURE) + field;
            // The value octets fill the head up to its limit. The empty value gives 16 + 4 = 20
            // octets without padding, while a length of 0xFFFFFF gives 20 octets and then 12 of
            // 0xAB.
            expected.resize(std::min<std::size_t>(HeadBuffer::KEPT, expected.size() + row.length), 0xAB);
            EXPECT_EQ(sink.head, expected);
            EXPECT_EQ(sink.total, KLVKey::SIZE + field.size() + row.length);
        }
    }
}

TEST(MXFGCEssenceCoderTest, ChunksMakeOneItemClosedAfterItsLastOctet)
{
    std::vector<unsigned char> const value = bytes("00 01 02 03 04 05 06 07 08 09");
    CoderFixture whole;
    whole.coder.soundElement(SOUND, value.data(), value.size());
    whole.coder.pictureElement(PICTURE, value.data(), 2);

    CoderFixture chunks;
    unsigned char* buffer = nullptr;
    // The coder accepts the element but offers no buffer, so the caller keeps its data in its own
    // memory. This question writes nothing: the key and length appear once in the output, although
    // wantsChunkedEssence follows for the same element.
    EXPECT_TRUE(chunks.coder.wantsEssence(SOUND, value.size(), buffer));
    EXPECT_EQ(buffer, nullptr);
    chunks.open(SOUND, value.size());
    // The item's key and length go out at once; the chunks add value octets only.
    EXPECT_EQ(written(chunks.out), keyBytes(SOUND) + bytes("83 00000A"));
    chunks.coder.soundElement(SOUND, value.data(), 4);
    // The offset has to equal the number of octets already coded, here 4. The 6 octets that follow
    // reach the announced 10 and close the item.
    chunks.open(SOUND, value.size(), 4);
    chunks.coder.soundElement(SOUND, value.data() + 4, 6);
    // Closed: the next element is an item of its own.
    chunks.coder.pictureElement(PICTURE, value.data(), 2);

    EXPECT_EQ(written(chunks.out), written(whole.out));
    EXPECT_EQ(written(whole.out), keyBytes(SOUND) + bytes("83 00000A") + value + keyBytes(PICTURE)
                                      + bytes("83 000002 0001"));
}

TEST(MXFGCEssenceCoderTest, ChunkedElementOfUnknownLengthIsRefusedBeforeAnythingIsWritten)
{
    CoderFixture fixture;
    unsigned long long offset = 0, size = 0;
    unsigned char* buffer = nullptr;
    EXPECT_EQ(assertionText([&] { fixture.coder.wantsChunkedEssence(PICTURE, UNKNOWN, offset, size, buffer); }),
              failed("known chunked essence length"));
    EXPECT_TRUE(fixture.out.str().empty());

    // The coder is left idle: an element of known length codes normally.
    unsigned char const octet = 0x55;
    // Had the refused call left an element open, this one would fail with "not in chunked
    // essence".
    fixture.open(PICTURE, 1);
    fixture.coder.pictureElement(PICTURE, &octet, 1);
    EXPECT_EQ(written(fixture.out), keyBytes(PICTURE) + bytes("83 000001 55"));
}

TEST(MXFGCEssenceCoderTest, MisusedChunkingFailsWithItsCondition)
{
    unsigned char const data[16] = {};
    struct Row {
        char const* name;
        // The lambdas in the table capture nothing, so they convert to plain function pointers.
        void (*run)(CoderFixture&, unsigned char const*);
        char const* condition;
    };
    Row const rows[] = {
        {"second element before the first ends",
         [](CoderFixture& f, unsigned char const*) { f.open(PICTURE, 10); f.open(SOUND, 5); },
         "not in chunked essence"},
        {"continuation with nothing open",
         [](CoderFixture& f, unsigned char const*) { f.open(PICTURE, 10, 4); },
         "in chunked essence"},
        {"continuation of another key",
         [](CoderFixture& f, unsigned char const* d) { f.open(PICTURE, 10); f.coder.pictureElement(PICTURE, d, 4); f.open(SOUND, 10, 4); },
         "in chunked essence"},
        {"continuation at another offset",
         [](CoderFixture& f, unsigned char const* d) { f.open(PICTURE, 10); f.coder.pictureElement(PICTURE, d, 4); f.open(PICTURE, 10, 5); },
         "correct chunk offset"},
        {"continuation with another length",
         [](CoderFixture& f, unsigned char const* d) { f.open(PICTURE, 10); f.coder.pictureElement(PICTURE, d, 4); f.open(PICTURE, 11, 4); },
         "correct chunked length"},
        {"more octets than announced",
         [](CoderFixture& f, unsigned char const* d) { f.open(PICTURE, 10); f.coder.pictureElement(PICTURE, d, 11); },
         "correct chunked length"},
        {"another key inside the element",
         [](CoderFixture& f, unsigned char const* d) { f.open(PICTURE, 10); f.coder.soundElement(SOUND, d, 4); },
         "correct chunked essence key"},
        {"element without data",
         [](CoderFixture& f, unsigned char const*) { f.coder.dataElement(PICTURE, nullptr, 0x1000000); },
         "has essence data"},
        {"chunk without data",
         [](CoderFixture& f, unsigned char const*) { f.open(PICTURE, 10); f.coder.pictureElement(PICTURE, nullptr, 10); },
         "has essence data"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A failed step can leave the coder in the middle of an element, so each row gets a coder
        // and writer of its own.
        CoderFixture fixture;
        EXPECT_EQ(assertionText([&] { row.run(fixture, data); }), failed(row.condition));
    }

    // A handler that declines the item leaves the coder nowhere to put its octets. The coder
    // treats this as a failed condition and does not drop the element silently.
    DullKLVHandler declining;
    MXFGCEssenceCoder coder(declining);
    unsigned long long offset = 0, size = 0;
    unsigned char* buffer = nullptr;
    EXPECT_EQ(assertionText([&] { coder.wantsChunkedEssence(PICTURE, 3, offset, size, buffer); }),
              failed("wants essence"));
}

TEST(MXFGCMuxerTest, CodesSystemItemsWithFourOctetLengthsAndEssenceInArrivalOrder)
{
    std::ostringstream out;
    GenericKLVWriter writer(out);
    MXFGCMuxer muxer(writer);
    EXPECT_EQ(&muxer.getKLVHandler(), &writer);
    // The muxer returns its essence handler by the plain interface. A sender finds out by this
    // cast that the same object also takes chunks.
    EXPECT_NE(dynamic_cast<MXFGCChunkedEssenceHandler*>(&muxer.getEssenceHandler()), nullptr);

    // The octet at index 5 selects the coding of the value: 0x43 gives a local set with one-octet
    // tags and two-octet lengths, 0x04 a variable-length pack and 0x05 a fixed-length pack.
    KLVKey const metadataSet{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x02, 0x01};
    KLVKey const variablePack{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x04, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x01, 0x00};
    KLVKey const unknownSystem{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x14, 0x7F, 0x01, 0x00};
    MXFGCStructureHandler& structure = muxer.getStructureHandler();
    MXFGCSystemHandler& system = muxer.getSystemHandler();
    structure.startEssence(1);
    structure.startEditUnit();
    // The system handler also accepts a key it has no special knowledge of. Nothing is sent for
    // that key afterwards, so it leaves no trace in the expected octets.
    for (KLVKey const& key : {SDTICP_SYSTEM_METADATA, metadataSet, variablePack, unknownSystem})
        EXPECT_TRUE(system.wantsSystem(key));
    system.systemFixedLengthPack(SDTICP_SYSTEM_METADATA, bytes("01 02 03"));
    system.systemLocalSet(metadataSet, {{0x83, bytes("0102")}});
    system.systemVariableLengthPack(variablePack, {bytes("01"), bytes("0203")});
    std::vector<unsigned char> const picture = bytes("AA BB CC");
    muxer.getEssenceHandler().pictureElement(PICTURE, picture.data(), picture.size());
    structure.endEditUnit();
    structure.endEssence();

    // The outer lengths include the inner framing. The local set holds 1 tag octet, 2 length
    // octets and 2 value octets, which makes 5. The variable-length pack holds 4 + 1 and 4 + 2
    // octets, which makes 0x0B.
    std::vector<unsigned char> const expected =
        keyBytes(SDTICP_SYSTEM_METADATA) + bytes("83 000003 010203")
        + keyBytes(metadataSet) + bytes("83 000005 83 0002 0102")
        + keyBytes(variablePack) + bytes("83 00000B 83000001 01 83000002 0203")
        + keyBytes(PICTURE) + bytes("83 000003") + picture;
    EXPECT_EQ(written(out), expected);
    // The locator follows the output: the items of 23, 25, 31 and 23 octets put it at 102.
    EXPECT_EQ(std::streamoff(muxer.getLocator().streampos()), std::streamoff(expected.size()));
}

TEST(MXFGCMuxerTest, DefaultMuxerWritesOnlyOnceGivenAnOutput)
{
    MXFGCMuxer muxer;
    // Without a KLV handler the muxer can be built, but the first structure event fails. The
    // failed start must not count as a start, because startEssence is called again below once a
    // handler is set.
    EXPECT_EQ(assertionText([&] { muxer.getStructureHandler().startEssence(1); }), failed("handler is present"));

    std::ostringstream out;
    GenericKLVWriter writer(out);
    muxer.setKLVHandler(writer);
    EXPECT_EQ(&muxer.getKLVHandler(), &writer);
    muxer.getStructureHandler().startEssence(1);
    unsigned char const octet = 0x01;
    muxer.getEssenceHandler().soundElement(SOUND, &octet, 1);
    muxer.getStructureHandler().endEssence();
    EXPECT_EQ(written(out), keyBytes(SOUND) + bytes("83 000001 01"));
}

} // namespace
