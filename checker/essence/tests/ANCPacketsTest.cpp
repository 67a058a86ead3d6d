// Tests of the ANC data element reader, the acquisition packet joining, the sample widths and the
// user-defined set predicate.
#include "essence/ANCPackets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <klvmxf/labels/TamoIdentifiers.h>
#include <nalo/AcquisitionMetadata.h>
#include <nalo/MXFAcquisitionMetadataModelParser.h>
#include <util/assertion.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

// Writes the high byte first and lets the casts drop everything above bit 15: 0x0102 becomes 01
// 02, and a size of 65536 would be stored as 0.
void put16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Since the high half goes first, the lowest byte of a field comes last. The tests rely on this
// when they turn a stored 1 into 0 or 9 by patching a single byte.
void put32(Bytes& out, std::uint32_t value)
{
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

// One packet as an ANC data element stores it: the payload bytes as an array of one-byte elements.
Bytes packet(std::uint8_t coding, Bytes const& payload, std::uint16_t line = 9)
{
    // The header built here takes 14 bytes: line number at 0, wrapping type at 2, sample coding at
    // 3, sample count at 4, array element count at 6, array element size at 10, payload from 14.
    // In an element the packet count shifts the first packet's fields by 2, and the patched
    // indexes below depend on that.
    Bytes out;
    put16(out, line);
    out.push_back(1);  // wrapping type
    out.push_back(coding);
    // The sample count and the array element count both get the payload size, because each array
    // element here is one byte holding one sample.
    put16(out, static_cast<unsigned>(payload.size()));
    put32(out, static_cast<std::uint32_t>(payload.size()));
    put32(out, 1);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Puts the 16-bit packet count in front of the packets and nothing after them. No packet carries
// its own total length, so a reader finds the next one by working through the array before it.
Bytes element(std::vector<Bytes> const& packets)
{
    Bytes out;
    put16(out, static_cast<unsigned>(packets.size()));
    for (Bytes const& p : packets)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The text of the assertion that reading throws, or "" when it returns.
std::string readFailure(Bytes const& bytes, std::vector<ANCPacket>& packets)
{
    // The packets are handed over by reference, so whatever was read before the throw is still
    // there for the caller to inspect. Only util::assertion_failure is turned into text; another
    // exception type would escape and fail the test.
    try {
        readANCPackets(bytes, packets);
    } catch (util::assertion_failure const& e) {
        return e.what();
    }
    return "";
}

// An acquisition packet: DID, SDID, data count, sequence number, user data, checksum byte.
ANCPacket acquisitionPacket(std::uint8_t sequence, Bytes const& userData, std::uint8_t coding = 4)
{
    ANCPacket p;
    p.payloadSampleCoding = coding;
    // The data count includes the sequence number, hence the + 1: user data {0x10, 0x11} with
    // sequence 1 gives 43 05 03 01 10 11 CC.
    p.payload = {0x43, 0x05, static_cast<std::uint8_t>(userData.size() + 1), sequence};
    p.payload.insert(p.payload.end(), userData.begin(), userData.end());
    // The same 0xCC ends the packet whatever its data, and the joining tests expect these packets
    // to be accepted, so they do not depend on a computed checksum.
    p.payload.push_back(0xCC);
    return p;
}

// Stands in for the model parser: it keeps the items of each call for comparison and returns one
// fixed object, so a test can tell a parser result from the empty list returned without a call.
class RecordingParser : public MXFAcquisitionMetadataModelParser {
public:
    void setErrorHandler(std::shared_ptr<ErrorHandler>) override {}
    std::vector<std::shared_ptr<AcquisitionMetadataObject>> parse(Items const& items) override
    {
        calls.push_back(items);
        return {CameraUnitMetadata::create()};
    }
    std::vector<Items> calls;
};

} // namespace

TEST(ReadANCPackets, DecodesPacketsAndKeepsTheFirstByteOfEveryArrayElement)
{
    Bytes bytes = element({packet(4, {0x43, 0x05, 0x02}, 21)});
    // A second packet whose array elements are four bytes wide.
    Bytes wide;
    // Two array elements of four bytes each follow the header. Only A0 and B0, the first byte of
    // each, belong in the payload; the three bytes after each must be skipped.
    put16(wide, 0x0102);
    wide.insert(wide.end(), {2, 7});
    put16(wide, 2);
    put32(wide, 2);
    put32(wide, 4);
    wide.insert(wide.end(), {0xA0, 1, 2, 3, 0xB0, 4, 5, 6});
    // Raises the low byte of the packet count from 1 to 2. Without it the wide packet would count
    // as bytes after the last packet, which the reader rejects.
    bytes[1] = 2;
    bytes.insert(bytes.end(), wide.begin(), wide.end());

    // Starts with three default packets although two are expected, so a reader that appended to
    // the vector instead of replacing its contents would fail the size check.
    std::vector<ANCPacket> packets(3);
    ASSERT_EQ(readFailure(bytes, packets), "");
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].lineNumber, 21);
    EXPECT_EQ(packets[0].wrappingType, 1);
    EXPECT_EQ(packets[0].payloadSampleCoding, 4);
    EXPECT_EQ(packets[0].payloadSampleCount, 3);
    EXPECT_EQ(packets[0].payload, (Bytes{0x43, 0x05, 0x02}));
    EXPECT_EQ(packets[1].lineNumber, 0x0102);
    EXPECT_EQ(packets[1].wrappingType, 2);
    EXPECT_EQ(packets[1].payloadSampleCoding, 7);
    EXPECT_EQ(packets[1].payload, (Bytes{0xA0, 0xB0}));
}

TEST(ReadANCPackets, MalformedAndHostileElements)
{
    // 21 bytes: 2 for the packet count, 14 for the packet header and 5 of payload. The cut rows
    // below take 7 and 19 of them.
    const Bytes good = element({packet(4, {1, 2, 3, 4, 5})});
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes zeroSize = element({packet(4, {1})});
    // Index 15 is the low byte of the array element size: 2 bytes of packet count, then offset 13
    // in the packet.
    zeroSize[15] = 0;  // element size 0 with one element
    Bytes pastEnd = element({packet(4, {1, 2})});
    pastEnd[15] = 9;  // element size 9 runs past the element
    // 65,535 packets announced in 20 bytes.
    Bytes manyPackets = element({packet(4, {})});
    // The first packet has an empty payload and ends at byte 16. The four zero bytes added next
    // begin a second packet that breaks off inside its header, which is why this row expects two
    // packets.
    manyPackets[0] = manyPackets[1] = 0xFF;
    manyPackets.insert(manyPackets.end(), {0, 0, 0, 0});
    // 2^32-1 array elements announced in 20 bytes.
    Bytes manyElements = element({packet(4, {1, 2, 3, 4})});
    // The element already has 2 + 14 + 4 = 20 bytes, so the call changes nothing and only pins the
    // size that the row's name states.
    manyElements.resize(20);
    for (std::size_t i = 8; i < 12; ++i)
        manyElements[i] = 0xFF;
    // 2^32-1 bytes per element.
    Bytes hugeElementSize = element({packet(4, {1})});
    for (std::size_t i = 12; i < 16; ++i)
        hugeElementSize[i] = 0xFF;

    // An empty failure text means the read must succeed; packets is the number left in the vector
    // afterwards, whether or not the read threw.
    struct Row {
        char const* name;
        Bytes bytes;
        std::string failure;
        std::size_t packets;
    };
    // The row cut after 7 bytes ends inside the sample count yet expects one packet: a packet
    // enters the result before its fields are complete. Callers that catch the failure can
    // therefore see a partly filled last packet.
    const Row rows[] = {
        {"empty element", {}, "", 0},
        {"packet count 0", {0, 0}, "", 0},
        {"one byte", {0}, "assertion failure: successful get()", 0},
        {"bytes after the last packet", trailing, "assertion failure: valid external length", 1},
        {"element size 0", zeroSize, "assertion failure: valid external length", 1},
        {"element size past the end", pastEnd, "assertion failure: successful seekg()", 1},
        {"element cut inside a packet header", Bytes(good.begin(), good.begin() + 7),
         "assertion failure: successful get()", 1},
        {"element cut inside the payload", Bytes(good.begin(), good.end() - 2),
         "assertion failure: successful get()", 1},
        {"65,535 packets in 20 bytes", manyPackets, "assertion failure: successful get()", 2},
        {"2^32-1 array elements in 20 bytes", manyElements, "assertion failure: successful get()", 1},
        {"2^32-1 bytes per array element", hugeElementSize, "assertion failure: successful seekg()", 1},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // One stale packet is present at the start, so the rows expecting 0 also show that the
        // vector is emptied when the element is empty or has a single byte.
        std::vector<ANCPacket> packets(1);
        EXPECT_EQ(readFailure(row.bytes, packets), row.failure);
        // What was read up to the failure stays, and never more than the bytes allow.
        EXPECT_EQ(packets.size(), row.packets);
        for (ANCPacket const& p : packets)
            EXPECT_LE(p.payload.size(), row.bytes.size());
    }
}

TEST(ParseAcquisitionMetadataPackets, JoinsUserDataInSequenceOrder)
{
    // The packets to be ignored carry 0xEE and sequence number 7 while number 2 is due. Taking one
    // in by mistake would show up either as a sequence failure or as a wrong byte in the joined
    // data.
    ANCPacket tenBit = acquisitionPacket(7, {0xEE, 0xEE}, 8);
    ANCPacket otherDID = acquisitionPacket(7, {0xEE});
    otherDID.payload[0] = 0x41;
    ANCPacket otherSDID = acquisitionPacket(7, {0xEE});
    otherSDID.payload[1] = 0x06;
    ANCPacket zeroCount = acquisitionPacket(7, {0xEE});
    // A data count of 0 leaves no room even for the sequence number; such a packet is skipped, not
    // rejected.
    zeroCount.payload[2] = 0;
    ANCPacket tooShort;
    tooShort.payloadSampleCoding = 4;
    // Identifiers and data count are valid and 3 + 1 bytes are present, but neither user data nor
    // a checksum byte follows. Its sequence number 1 would be a repeat at this point, so it must
    // be dropped before the sequence check.
    tooShort.payload = {0x43, 0x05, 0x01, 0x01};

    auto parser = std::make_shared<RecordingParser>();
    const auto objects = parseAcquisitionMetadataPackets(
        {acquisitionPacket(1, {0x10, 0x11}), tenBit, otherDID, otherSDID, zeroCount, tooShort,
         acquisitionPacket(2, {0x20}), acquisitionPacket(3, {0x30, 0x31, 0x32})},
        parser);
    ASSERT_EQ(parser->calls.size(), 1u);
    // The three parts, 2 + 1 + 3 bytes, arrive as one item of 6 bytes, without headers, sequence
    // numbers or checksum bytes.
    EXPECT_EQ(parser->calls[0], (Items{{0x88, {0x10, 0x11, 0x20, 0x30, 0x31, 0x32}}}));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<CameraUnitMetadata>(objects[0]), nullptr);

    // Without acquisition packets the parser is not called.
    EXPECT_TRUE(parseAcquisitionMetadataPackets({tenBit, otherDID, tooShort}, parser).empty());
    EXPECT_TRUE(parseAcquisitionMetadataPackets({}, parser).empty());
    // Still the one call from the first join, so neither of the two empty results came from the
    // parser.
    EXPECT_EQ(parser->calls.size(), 1u);
}

TEST(ParseAcquisitionMetadataPackets, DataCountBoundsTheUserData)
{
    // Data count 10: user data is payload bytes 4 to 12.
    ANCPacket p;
    p.payloadSampleCoding = 5;
    // Three leading bytes and a data count of 10 need exactly these 13 bytes. No checksum byte
    // follows, and the packet is still accepted.
    p.payload = {0x43, 0x05, 10, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto parser = std::make_shared<RecordingParser>();
    (void)parseAcquisitionMetadataPackets({p}, parser);
    ASSERT_EQ(parser->calls.size(), 1u);
    EXPECT_EQ(parser->calls[0][0].second, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Leaves 12 bytes where 3 + 10 = 13 are needed, so the data count now reaches one byte past
    // the payload and the packet must be rejected rather than shortened.
    p.payload.pop_back();
    try {
        (void)parseAcquisitionMetadataPackets({p}, parser);
        FAIL() << "12 bytes for data count 10 accepted";
    } catch (util::assertion_failure const& e) {
        EXPECT_STREQ(e.what(), "assertion failure: correct dataCount");
    }
}

TEST(ParseAcquisitionMetadataPackets, RejectsSequenceGapsAndOneBitCodings)
{
    ANCPacket oneBit;
    // The payload stays empty, so the coding alone has to cause the failure. An unusable coding is
    // an error, unlike the 10-bit coding 8 above, which is merely skipped.
    oneBit.payloadSampleCoding = 2;
    struct Row {
        char const* name;
        std::vector<ANCPacket> packets;
        char const* failure;
    };
    const Row rows[] = {
        {"sequence 1, 3", {acquisitionPacket(1, {1}), acquisitionPacket(3, {2})},
         "assertion failure: correct packet sequence number"},
        {"first sequence 2", {acquisitionPacket(2, {1})}, "assertion failure: correct packet sequence number"},
        {"1-bit coding after the acquisition packets", {acquisitionPacket(1, {1}), oneBit},
         "assertion failure: valid payloadSampleCoding"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        auto parser = std::make_shared<RecordingParser>();
        try {
            (void)parseAcquisitionMetadataPackets(row.packets, parser);
            ADD_FAILURE() << "accepted";
        } catch (util::assertion_failure const& e) {
            EXPECT_STREQ(e.what(), row.failure);
        }
        // In each row the parser stays untouched, even where the first packet was good: every
        // packet is checked before joined data is handed on.
        EXPECT_TRUE(parser->calls.empty());
    }
}

TEST(ParseAcquisitionMetadataPackets, HandsJoinedSetsToTheParser)
{
    // A user-defined set (identifier and a pixel aspect ratio of 12:11) split over two packets.
    const KLVKey& id = TAMO_UDAM_SET_2050_0001;
    Bytes set(UserDefinedAcquisitionMetadata::SET_KEY.data(), UserDefinedAcquisitionMetadata::SET_KEY.data() + 16);
    // The length counts two local items, each with a 2-byte tag and a 2-byte length: 4 + 16 for
    // the identifier and 4 + 2 for the ratio, 26 in all. That is below 128, so one length byte is
    // enough.
    set.push_back(4 + 16 + 4 + 2);
    set.insert(set.end(), {0xE0, 0x00, 0x00, 0x10});
    set.insert(set.end(), id.data(), id.data() + 16);
    set.insert(set.end(), {0xE1, 0x10, 0x00, 0x02, 12, 11});
    // Byte 20 lies inside the first item's header: 16 key bytes, 1 length byte and E0 00 00 go
    // into the first packet, and the second begins with 0x10. Neither part can be parsed without
    // the other.
    const Bytes first(set.begin(), set.begin() + 20);
    const Bytes second(set.begin() + 20, set.end());

    const auto objects = parseAcquisitionMetadataPackets({acquisitionPacket(1, first), acquisitionPacket(2, second)},
                                                         createMXFAcquisitionMetadataModelParser());
    ASSERT_EQ(objects.size(), 1u);
    const auto userDefined = std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(objects[0]);
    ASSERT_NE(userDefined, nullptr);
    EXPECT_EQ(userDefined->getUDAMSetIdentifier(), id);
    // Item 0xE110 is read back as a dark property, so its two bytes must come through exactly as
    // they were stored.
    EXPECT_EQ(userDefined->getDarkProperty(AcquisitionMetadataObject::darkItemKey(0xE110)),
              (std::vector<unsigned char>{12, 11}));
}

TEST(BitsPerSample, CodingTable)
{
    // The counter is wider than the tested type because a std::uint8_t would wrap to 0 and never
    // reach 256.
    for (unsigned coding = 0; coding < 256; ++coding) {
        SCOPED_TRACE(coding);
        const auto c = static_cast<std::uint8_t>(coding);
        // The 10-bit range has to be tested first: 7 to 9 also lie within 4 to 12, and the next
        // branch would expect 8 bits for them.
        if (coding >= 7 && coding <= 9)
            EXPECT_EQ(bitsPerSample(c), 10u);
        else if (coding >= 4 && coding <= 12)
            EXPECT_EQ(bitsPerSample(c), 8u);
        else
            EXPECT_THROW((void)bitsPerSample(c), util::assertion_failure);
    }
}

TEST(MatchesUDAMSetIdentifier, MatchesUserDefinedSetsByMask)
{
    auto withId = [](KLVKey id) {
        auto set = UserDefinedAcquisitionMetadata::create();
        set->setUDAMSetIdentifier(id);
        return std::shared_ptr<AcquisitionMetadataObject>(set);
    };
    KLVKey otherMember = TAMO_UDAM_SET_2050_0000;
    // Bytes 10 and 11 are left open by the mask, so a set with any member number there still
    // matches, whereas a change in byte 9 makes it another family.
    otherMember[10] = 0x12;
    otherMember[11] = 0x34;
    KLVKey otherFamily = TAMO_UDAM_SET_2050_0000;
    otherFamily[9] = 0x51;

    EXPECT_TRUE(matchesUDAMSetIdentifier(TAMO_UDAM_SET_2050_MASK, withId(TAMO_UDAM_SET_2050_0006)));
    EXPECT_TRUE(matchesUDAMSetIdentifier(TAMO_UDAM_SET_2050_MASK, withId(otherMember)));
    EXPECT_FALSE(matchesUDAMSetIdentifier(TAMO_UDAM_SET_2050_MASK, withId(otherFamily)));
    // A set without an identifier, another kind of object and a null pointer all give false
    // instead of an exception, so callers can apply the predicate to a whole list of objects.
    EXPECT_FALSE(matchesUDAMSetIdentifier(TAMO_UDAM_SET_2050_MASK, UserDefinedAcquisitionMetadata::create()));
    EXPECT_FALSE(matchesUDAMSetIdentifier(TAMO_UDAM_SET_2050_MASK, CameraUnitMetadata::create()));
    EXPECT_FALSE(matchesUDAMSetIdentifier(TAMO_UDAM_SET_2050_MASK, nullptr));
}
