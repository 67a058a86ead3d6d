// Tests of the element writers of a content package: system item generator, real-time metadata
// decoder, ANC element renderer, picture re-wrapper and AES3 element renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <boost/iostreams/stream.hpp>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <mehf/mxf_camera.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/AES3Renderer.h>
#include <Reader/AncRenderer.h>
#include <Reader/PictureRewrapper.h>
#include <Reader/RealtimeMetadataDecoder.h>
#include <Reader/SystemItemGenerator.h>
#include <util/assertion.h>

using namespace OSKOCORE::NS_ClipReader;
using OSKOCORE::SDKException;
using Bytes = std::vector<unsigned char>;

namespace {

// Output buffers start with this pattern, so untouched bytes show.
constexpr unsigned char UNTOUCHED = 0xEE;

// Held whole, unlike the two set keys below, because no byte of this key depends on the content of
// the system item.
const Bytes SYSTEM_PACK_KEY = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                               0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};
// Fifteen bytes only: the sixteenth is the number of items in the set, so tests check it apart, as
// 1 with a UMID alone and 2 when KLV metadata joins it.
const Bytes PACKAGE_SET_KEY_STEM = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01,
                                    0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x02};
const Bytes PICTURE_SET_KEY_STEM = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01,
                                    0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x03};
// Also serves as the stored key in the picture tests, where it differs from MPEG_PICTURE_KEY, so a
// renderer that copied the old key through would be noticed.
const Bytes ANC_KEY = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};
const KLVKey GC_MULTIPLE_LABEL{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                               0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00};
const KLVKey MPEG_PICTURE_KEY{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                              0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};

// Does no range check: at + count must not exceed the size, so each caller sizes its buffer for
// the largest offset it inspects.
Bytes slice(const Bytes& bytes, std::size_t at, std::size_t count)
{
    return Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + count));
}

// Only the eighth byte varies. Recorded fill items in the ANC sources use version 1 while the
// renderer there is created with 2, so a fill copied from the source cannot pass for one the
// renderer wrote.
Bytes fillKey(unsigned char version)
{
    return {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, version, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
}

// The first byte, 0x83, announces three length bytes, most significant first, so 328 becomes 83 00
// 01 48. Values above 0xFFFFFF would lose their upper bits.
Bytes length4(unsigned long value)
{
    return {0x83, static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value)};
}

// A KLV item with a 4-byte length and a counting value.
Bytes klvItem(const Bytes& key, unsigned long valueLength)
{
    // The result is 20 bytes longer than the value, 16 of key and 4 of length: klvItem(ANC_KEY,
    // 980) is exactly 1000 bytes. The offsets in the tests rest on this.
    Bytes item = key;
    const Bytes length = length4(valueLength);
    item.insert(item.end(), length.begin(), length.end());
    // A step of 7 runs through 256 different byte values before it repeats, so a value copied from
    // a slightly wrong offset does not compare equal.
    for (unsigned long i = 0; i < valueLength; ++i)
        item.push_back(static_cast<unsigned char>(i * 7 + 1));
    return item;
}

Bytes join(std::vector<Bytes> const& parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The range is half open: the byte at `to` is not looked at, and an empty range counts as zero.
bool allZero(const Bytes& bytes, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Runs f, which must throw SDKException with the code and a text holding the message.
template <typename F>
void expectSDKException(F f, long code, const std::string& message)
{
    // Catches SDKException only; another type leaves the helper and fails the test by itself,
    // which is why assertion failures are tested with EXPECT_THROW instead.
    try {
        f();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const SDKException& e) {
        EXPECT_EQ(e.error(), code) << e.what();
        // The parentheses make the match cover the whole message: "512/511" is not satisfied by a
        // text that goes on with further digits.
        EXPECT_NE(std::string(e.what()).find("(" + message + ")"), std::string::npos) << e.what();
    }
}

// Kind 1 goes with 64 bytes, here 0x40 to 0x7F with no value twice, so a truncated or shifted copy
// shows. The basic form used further down is kind 0 with 32 bytes, and both must change together.
UMID extendedUmid()
{
    UMID umid;
    umid.kind = 1;
    for (unsigned i = 0; i < 64; ++i)
        umid.bytes.push_back(static_cast<unsigned char>(0x40 + i));
    return umid;
}

const unsigned char LTC_BYTES[8] = {0x21, 0x43, 0x05, 0x10, 0xA1, 0xB2, 0xC3, 0xD4};

// The defaults describe the plain system item, so a test changes just the field it is about. The
// camera pointer is borrowed: what it points to must live until systemItem() returns.
struct SystemItemCall {
    unsigned char fillVersion = 1;
    bool dataItem = false;
    UMID umid = extendedUmid();
    Bytes klv;
    const unsigned char* camera = nullptr;
    long long capacity = 512;
    unsigned short continuity = 0x1234;
};

// The buffer has 600 bytes while the default capacity is 512, which leaves 88 pattern bytes behind
// the item to reveal an overrun. If the generator throws, the buffer is lost, so a test of what
// was written before a failure must call the generator itself.
Bytes systemItem(const SystemItemCall& call, long long* size = nullptr)
{
    const auto generator = SystemMetadataGenerator::create(GC_MULTIPLE_LABEL, {25, 1}, call.dataItem, call.fillVersion);
    Bytes out(600, UNTOUCHED);
    const long long written = generator->getData(OSKOCORE::NS_TIMECODE::SMPTE331MTimecode(LTC_BYTES, 8),
                                                 call.continuity, call.umid, call.klv, call.camera, call.capacity,
                                                 out.data());
    if (size != nullptr)
        *size = written;
    return out;
}

// The keys of the top-level items a KLV reader finds.
class RendererTestKeys : public DullKLVHandler {
public:
    bool startIndividualItem(const KLVKey& key, unsigned long long) override { return add(key); }
    bool startFixedLengthPack(const KLVKey& key, unsigned long long) override { return add(key); }
    bool startLocalSet(const KLVKey& key, unsigned long long, klvutil::TagType, klvutil::LengthType) override
    {
        return add(key);
    }

    // Holds items of all three kinds in the order the reader reports them, since each callback
    // goes through add().
    std::vector<Bytes> keys;

private:
    bool add(const KLVKey& key)
    {
        // Copies the key's bytes, so the list stays valid after parsing and compares directly with
        // the Bytes constants.
        keys.emplace_back(key.data(), key.data() + KLVKey::SIZE);
        return false;
    }
};

// ----- system item generator

TEST(KlvGenericParser, ValueWithoutItsBytesIsRefused)
{
    // A null pointer is refused only when it comes with a length: 4 bytes promised and none given
    // trips the assertion, whereas a null value of length 0 is a legitimate empty item.
    KlvGenericParser parser;
    parser.startLocalItem(0x3C0A, 4);
    EXPECT_THROW(parser.value(nullptr, 4), util::assertion_failure);
    EXPECT_NO_THROW(parser.value(nullptr, 0));
}

TEST(SystemItemGenerator, RateByteFromEditRate)
{
    struct Row {
        MXFRational rate;
        unsigned char expected;
    };
    // The lowest bit is set just in the rows with denominator 1001, and the bits above it number
    // the nominal rate: 24/1 gives 0x02 and 24000/1001 gives 0x03, both with 1 in the upper bits.
    const Row rows[] = {
        {{24000, 1001}, 0x03}, {{24, 1}, 0x02}, {{25, 1}, 0x04}, {{30000, 1001}, 0x07},
        {{50, 1}, 0x0A},       {{60000, 1001}, 0x0D},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.rate.numerator) + "/" + std::to_string(row.rate.denominator));
        const auto generator = SystemMetadataGenerator::create(GC_MULTIPLE_LABEL, row.rate, false, 1);
        EXPECT_EQ(generator->getContentPackageRate(), row.expected);
        Bytes out(512);
        // An empty timecode, no KLV metadata and no camera block are enough here, as only the rate
        // byte at offset 21 is read back.
        generator->getData({}, 0, extendedUmid(), {}, nullptr, 512, out.data());
        EXPECT_EQ(out[21], row.expected);
    }
    // An unsupported rate is refused by create(), so no generator exists that could write a wrong
    // rate byte.
    expectSDKException([] { SystemMetadataGenerator::create(GC_MULTIPLE_LABEL, {48, 1}, false, 1); },
                       OSKO_ERROR_INTERNAL, "rounded edit rate = 48");
}

TEST(SystemItemGenerator, LayoutOfPlainSystemItem)
{
    // The offsets follow from the lengths: the pack takes 20 + 57 bytes and ends at 77, the
    // package set takes 20 + 67 and ends at 164, and the fill item covers the rest up to 512.
    long long size = 0;
    const Bytes out = systemItem({}, &size);
    ASSERT_EQ(size, 512);
    EXPECT_EQ(out[512], UNTOUCHED);

    EXPECT_EQ(slice(out, 0, 16), SYSTEM_PACK_KEY);
    EXPECT_EQ(slice(out, 16, 4), length4(57));
    EXPECT_EQ(out[20], 0x5C);
    EXPECT_EQ(out[21], 0x04);
    EXPECT_EQ(out[22], 0x00);
    EXPECT_EQ(slice(out, 23, 2), Bytes({0x00, 0x00}));
    // The continuity count is stored with its high byte first, whatever the byte order of the
    // host.
    EXPECT_EQ(slice(out, 25, 2), Bytes({0x12, 0x34}));
    EXPECT_EQ(slice(out, 27, 16), Bytes(GC_MULTIPLE_LABEL.data(), GC_MULTIPLE_LABEL.data() + 16));
    EXPECT_TRUE(allZero(out, 43, 60));
    EXPECT_EQ(out[60], 0x81);
    EXPECT_EQ(slice(out, 61, 8), Bytes(LTC_BYTES, LTC_BYTES + 8));
    EXPECT_TRUE(allZero(out, 69, 77));

    EXPECT_EQ(slice(out, 77, 15), PACKAGE_SET_KEY_STEM);
    EXPECT_EQ(out[92], 0x01);
    EXPECT_EQ(slice(out, 93, 4), length4(67));
    // An item inside the set has a one-byte tag and a two-byte length. The 0x83 is the tag here,
    // not a length prefix, and 00 40 is the 64 bytes of the UMID; 3 + 64 gives the set length of
    // 67.
    EXPECT_EQ(slice(out, 97, 3), Bytes({0x83, 0x00, 0x40}));
    EXPECT_EQ(slice(out, 100, 64), extendedUmid().bytes);

    EXPECT_EQ(slice(out, 164, 16), fillKey(1));
    // The fill's length leaves out its own 20-byte header: 512 - 164 - 20 = 328.
    EXPECT_EQ(slice(out, 180, 4), length4(512 - 164 - 20));
    EXPECT_TRUE(allZero(out, 184, 512));
}

TEST(SystemItemGenerator, VariantsMoveTheFill)
{
    struct Row {
        const char* name;
        SystemItemCall call;
        unsigned char bitmap;
        unsigned char packageItems;
        std::size_t fillAt;
        unsigned char fillVersion;
    };
    SystemItemCall withData;
    withData.dataItem = true;
    SystemItemCall withKlv;
    withKlv.klv = Bytes(40, 0x5A);
    SystemItemCall basicUmid;
    basicUmid.umid.kind = 0;
    basicUmid.umid.bytes.resize(32);
    SystemItemCall version2;
    version2.fillVersion = 2;
    // Each row changes one input. A data item adds bit 0x02 to the bitmap, 0x5C to 0x5E, and moves
    // nothing. 40 bytes of KLV metadata with their 3-byte item header push the fill to 207, and
    // the 32-byte UMID pulls it back to 132. The total stays 512, so the fill's length absorbs
    // each shift.
    const Row rows[] = {
        {"data item present", withData, 0x5E, 1, 164, 1},
        {"KLV metadata", withKlv, 0x5C, 2, 164 + 3 + 40, 1},
        {"basic UMID", basicUmid, 0x5C, 1, 132, 1},
        {"fill key version 2", version2, 0x5C, 1, 164, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes out = systemItem(row.call);
        EXPECT_EQ(out[20], row.bitmap);
        EXPECT_EQ(out[92], row.packageItems);
        EXPECT_EQ(slice(out, row.fillAt, 16), fillKey(row.fillVersion));
        EXPECT_EQ(slice(out, row.fillAt + 16, 4), length4(512 - row.fillAt - 20));
        EXPECT_EQ(out[512], UNTOUCHED);
    }
    const Bytes out = systemItem(withKlv);
    // The metadata follows the UMID directly, as the second item of the same package set and with
    // the same form of header: tag 0x88, then the length 40 in two bytes.
    EXPECT_EQ(slice(out, 164, 3), Bytes({0x88, 0x00, 40}));
    EXPECT_EQ(slice(out, 167, 40), withKlv.klv);
}

TEST(SystemItemGenerator, CameraMetadataBecomesThePictureMetadataSet)
{
    _RttcSiCamInfo info;
    ASSERT_EQ(rttcSiCamImpInitCameraInfo(&info), 0);
    Bytes expected(1024);
    std::uint32_t length = 0;
    // The reference set comes from the camera library itself, made from the same 164-byte block
    // the generator is given, so the test needs no hand-written set.
    ASSERT_EQ(rttcSiCamExpMakePictureMetaDataSet(info.bim_form, 164, expected.data(), &length), 0);
    expected.resize(length);
    // Must stop the test here: the comparisons below use length - 16, which is unsigned and would
    // wrap to a huge count for a shorter set.
    ASSERT_GT(length, 20U);

    SystemItemCall call;
    call.camera = info.bim_form;
    const Bytes out = systemItem(call);
    EXPECT_EQ(slice(out, 164, 15), PICTURE_SET_KEY_STEM);
    // Re-coded item by item: the same set, its key's last byte the item count.
    EXPECT_EQ(slice(out, 164 + 16, length - 16), slice(expected, 16, length - 16));
    // The picture set takes the place where the plain item has its fill, so the fill starts right
    // after it and the total remains 512.
    EXPECT_EQ(slice(out, 164 + length, 16), fillKey(1));
    EXPECT_EQ(out[512], UNTOUCHED);

    // The whole item reads back as KLV: pack, package set, picture set, fill item.
    boost::iostreams::stream<ReferenceMemorySource> in(out.data(), 512UL);
    // The stream ends at 512, which keeps the pattern bytes behind the item from being parsed as
    // another key.
    RendererTestKeys found;
    GenericKLVReader reader(found);
    reader.parse(in, 0);
    // Fatal on purpose, since the next lines index the first four keys.
    ASSERT_EQ(found.keys.size(), 4U);
    EXPECT_EQ(found.keys[0], SYSTEM_PACK_KEY);
    // The count is still 1: camera metadata forms a set of its own and is not an item of the
    // package set.
    EXPECT_EQ(found.keys[1], join({PACKAGE_SET_KEY_STEM, Bytes{0x01}}));
    EXPECT_EQ(slice(found.keys[2], 0, 15), PICTURE_SET_KEY_STEM);
    EXPECT_EQ(found.keys[3], fillKey(1));
}

TEST(SystemItemGenerator, FailuresWriteNothing)
{
    // One byte short of the fixed 512 is already refused; the message gives the size needed, then
    // the room offered.
    SystemItemCall small;
    small.capacity = 511;
    expectSDKException([&] { systemItem(small); }, OSKO_ERROR_INTERNAL, "system metadata size = 512/511");

    SystemItemCall tooMuchKlv;
    tooMuchKlv.klv = Bytes(330, 1); // 164 + 333 leaves 15 bytes: no room for a fill item
    // Called directly instead of through systemItem(), so that the buffer can still be inspected
    // after the throw.
    const auto generator = SystemMetadataGenerator::create(GC_MULTIPLE_LABEL, {25, 1}, false, 1);
    Bytes out(512, UNTOUCHED);
    EXPECT_THROW(generator->getData({}, 0, extendedUmid(), tooMuchKlv.klv, nullptr, 512, out.data()),
                 util::assertion_failure);
    EXPECT_EQ(out, Bytes(512, UNTOUCHED));
}

// ----- real-time metadata decoder

TEST(RealtimeMetadataDecoder, FieldsOfTheBlock)
{
    // Each byte holds its own offset modulo 256, so a field read from the wrong place returns
    // different content. Bytes 4 to 8 are then overwritten with a position code.
    Bytes block(1024, 0);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i);
    const unsigned char posCode[5] = {0x00, 0x00, 0x00, 0x01, 0xF0};
    std::memcpy(block.data() + 4, posCode, 5);
    const RTMetaDecoder decoder(block.data(), static_cast<long long>(block.size()));

    // The code occupies the upper 36 bits of the five bytes: 00 00 00 01 F0 shifted right by four
    // bits is 0x1F.
    EXPECT_EQ(decoder.getPosCode(), 0x1FU);
    const OSKOCORE::NS_TIMECODE::SMPTE331MTimecode ltc = decoder.getLtc();
    EXPECT_EQ(Bytes(ltc.bytes, ltc.bytes + 8), slice(block, 12, 8));
    const UMID umid = decoder.getUmid();
    EXPECT_EQ(umid.kind, 1U);
    EXPECT_EQ(umid.bytes, slice(block, 24, 64));
    EXPECT_EQ(decoder.getCamerametaPointer(), block.data() + 92);
    // The flag selects where the ANC item begins, 96 or 512, and its size is what remains of the
    // block from there: 928 or 512 of 1024 bytes. Pointer and size must be asked for with the same
    // flag. The pointers lead into the caller's block, which therefore has to outlive their use.
    EXPECT_EQ(decoder.getS436MDataItemPointer(false), block.data() + 96);
    EXPECT_EQ(decoder.getS436MDataItemPointer(true), block.data() + 512);
    EXPECT_EQ(decoder.getS436MDataItemSize(false), 1024 - 96);
    EXPECT_EQ(decoder.getS436MDataItemSize(true), 1024 - 512);
}

TEST(RealtimeMetadataDecoder, ShortBlockFailsInsteadOfReadingPastIt)
{
    Bytes block(100, 0);
    // The decoder is told 80 bytes although the vector has 100, so the stated size is what counts.
    // The timecode ends at 20 and fits; the UMID would end at 88, and the camera and ANC fields
    // start at 92 and 96.
    const RTMetaDecoder decoder(block.data(), 80);
    EXPECT_NO_THROW(decoder.getLtc());
    expectSDKException([&] { decoder.getUmid(); }, OSKO_ERROR_DATA, "real-time metadata size = 80");
    expectSDKException([&] { decoder.getCamerametaPointer(); }, OSKO_ERROR_DATA, "real-time metadata size = 80");
    expectSDKException([&] { decoder.getS436MDataItemPointer(false); }, OSKO_ERROR_DATA,
                       "real-time metadata size = 80");
    // The size query does not throw: 80 - 512 would be negative and is reported as 0.
    EXPECT_EQ(decoder.getS436MDataItemSize(true), 0);
}

// ----- ANC element renderer

struct AncRow {
    const char* name;
    // The fixed element size S, which the renderer must both return and fill exactly, whatever the
    // source holds.
    long long size;
    Bytes source;
    Bytes expectedHead;   // the element's first bytes
    long long fillAt;     // where the fill item starts, -1 when none
    long long zeroFrom;   // zero bytes from here to the end, -1 when none
};

TEST(AncRenderer, ElementIsAlwaysItsFixedSize)
{
    const Bytes element1000 = klvItem(ANC_KEY, 980);
    const Bytes element200 = klvItem(ANC_KEY, 180);
    const Bytes middleFill = klvItem(fillKey(1), 80);
    // A prefix of 0x89 announces nine length bytes, more than the renderer accepts. The header is
    // 26 bytes long, hence the 512 - 26 in the row that uses it.
    const Bytes longLengthField = join({ANC_KEY, Bytes{0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1}});
    // A fill item needs 20 bytes, which decides the tail: 2560 - 1200 leaves room for one, while
    // 10 bytes left over, or S = 16 altogether, are just zeroed. An element that does not fit,
    // such as 20 + 600 in 512, is dropped whole and the fill starts at 0. Without any ANC key an
    // empty 20-byte element is written first.
    const AncRow rows[] = {
        {"no ANC key: empty element", 2560, Bytes(2560, 0), join({ANC_KEY, Bytes{0x83, 0, 0, 0}}), 20, -1},
        {"element then recorded fill", 2560, join({element1000, klvItem(fillKey(1), 1540)}), element1000, 1000, -1},
        {"recorded fill dropped", 2560, join({element1000, middleFill, element200, klvItem(fillKey(1), 1240)}),
         join({element1000, element200}), 1200, -1},
        {"element longer than S", 512, join({ANC_KEY, length4(600), Bytes(496, 0)}), {}, 0, -1},
        {"10 bytes left", 1010, join({element1000, Bytes(10, 0)}), element1000, -1, 1000},
        {"S = 16", 16, Bytes(16, 0x33), {}, -1, 0},
        {"length field of 9 bytes", 512, join({longLengthField, Bytes(512 - 26, 0)}), {}, 0, -1},
    };
    for (const AncRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto renderer = S436MAncillaryDataPacketRenderer::create(row.size, 2);
        Bytes out(static_cast<std::size_t>(row.size) + 8, UNTOUCHED);
        ASSERT_EQ(renderer->renderEditUnit(row.source.data(), static_cast<long long>(row.source.size()), out.data()),
                  row.size);
        EXPECT_EQ(slice(out, 0, row.expectedHead.size()), row.expectedHead);
        if (row.fillAt >= 0) {
            const auto at = static_cast<std::size_t>(row.fillAt);
            EXPECT_EQ(slice(out, at, 16), fillKey(2));
            EXPECT_EQ(slice(out, at + 16, 4), length4(static_cast<unsigned long>(row.size - row.fillAt - 20)));
            EXPECT_TRUE(allZero(out, at + 20, static_cast<std::size_t>(row.size)));
        }
        if (row.zeroFrom >= 0) {
            EXPECT_TRUE(allZero(out, static_cast<std::size_t>(row.zeroFrom), static_cast<std::size_t>(row.size)));
        }
        EXPECT_EQ(slice(out, static_cast<std::size_t>(row.size), 8), Bytes(8, UNTOUCHED));
    }
    // 2560 with no ANC element: the fill's length field is 83 00 09 D8.
    const auto renderer = S436MAncillaryDataPacketRenderer::create(2560, 1);
    Bytes out(2560);
    const Bytes zeros(2560, 0);
    renderer->renderEditUnit(zeros.data(), 2560, out.data());
    // The empty element takes bytes 0 to 19 and the fill's key 20 to 35, so its length stands at
    // 36: 2560 - 40 = 2520, or 0x09D8.
    EXPECT_EQ(slice(out, 36, 4), Bytes({0x83, 0x00, 0x09, 0xD8}));
}

TEST(AncRenderer, NothingForSizeZeroAndItemPastTheBlockFails)
{
    Bytes out(64, UNTOUCHED);
    const Bytes source(64, 0);
    EXPECT_EQ(S436MAncillaryDataPacketRenderer::create(0, 1)->renderEditUnit(source.data(), 0, out.data()), 0);
    EXPECT_EQ(out, Bytes(64, UNTOUCHED));

    const Bytes block(1024, 0);
    // With the flag false the ANC item starts at 96, leaving 928 bytes for an element of 1024. The
    // renderer must fail rather than read beyond the block, and leave the output untouched.
    const RTMetaDecoder decoder(block.data(), 1024);
    const auto renderer = S436MAncillaryDataPacketRenderer::create(1024, 1);
    Bytes element(1024, UNTOUCHED);
    expectSDKException(
        [&] { renderer->renderEditUnit(decoder.getS436MDataItemPointer(false), decoder.getS436MDataItemSize(false),
                                       element.data()); },
        OSKO_ERROR_DATA, "ANC data item size = 1024/928");
    EXPECT_EQ(element, Bytes(1024, UNTOUCHED));
}

// ----- picture re-wrapper

TEST(PictureRewrapper, ElementAndFillOnTheGrid)
{
    // The first argument is the grid. A 100-byte value makes a 120-byte element, and the fill
    // brings it to 2048 with a length of 2048 - 140 = 1908.
    const auto hd = HDD10VideoRenderer::create(2048, MPEG_PICTURE_KEY, 2);
    const Bytes stored = klvItem(ANC_KEY, 100);
    Bytes out(2100, UNTOUCHED);
    ASSERT_EQ(hd->renderEditUnit(stored.data(), static_cast<long long>(stored.size()), out.data(), 2048), 2048);
    EXPECT_EQ(slice(out, 0, 16), Bytes(MPEG_PICTURE_KEY.data(), MPEG_PICTURE_KEY.data() + 16));
    EXPECT_EQ(slice(out, 16, 4), length4(100));
    EXPECT_EQ(slice(out, 20, 100), slice(stored, 20, 100));
    EXPECT_EQ(slice(out, 120, 16), fillKey(2));
    EXPECT_EQ(slice(out, 136, 4), length4(2048 - 140));
    EXPECT_TRUE(allZero(out, 140, 2048));
    EXPECT_EQ(out[2048], UNTOUCHED);

    // Already on the grid: no fill item.
    const auto d10 = HDD10VideoRenderer::create(512, MPEG_PICTURE_KEY, 1);
    const Bytes exact = klvItem(ANC_KEY, 492);
    Bytes onGrid(520, UNTOUCHED);
    // 20 + 492 is exactly one grid step, so only the key changes and everything from the length
    // field on is carried over as stored.
    EXPECT_EQ(d10->renderEditUnit(exact.data(), 512, onGrid.data(), 512), 512);
    EXPECT_EQ(slice(onGrid, 0, 512), join({Bytes(MPEG_PICTURE_KEY.data(), MPEG_PICTURE_KEY.data() + 16), slice(exact, 16, 496)}));
    EXPECT_EQ(onGrid[512], UNTOUCHED);

    // A short-form length is re-wrapped with the 4-byte form.
    Bytes shortForm = join({ANC_KEY, Bytes{0x05, 1, 2, 3, 4, 5}});
    // The stored item is 16 + 1 + 5 = 22 bytes, but the written header is always 20, so the value
    // moves from offset 17 to 20 and the fill starts at 25.
    ASSERT_EQ(d10->renderEditUnit(shortForm.data(), 22, out.data(), 512), 512);
    EXPECT_EQ(slice(out, 16, 9), Bytes({0x83, 0, 0, 5, 1, 2, 3, 4, 5}));
    EXPECT_EQ(slice(out, 25, 16), fillKey(1));

    // The data size given by the picture pointers is the stored length.
    ASSERT_EQ(hd->renderEditUnit(stored.data(), static_cast<long long>(stored.size()), out.data(), 2048, 100), 2048);
    EXPECT_EQ(slice(out, 16, 4), length4(100));
    EXPECT_EQ(slice(out, 20, 100), slice(stored, 20, 100));
    EXPECT_EQ(slice(out, 120, 16), fillKey(2));
}

TEST(PictureRewrapper, LengthsAreCheckedBeforeAnyByteMoves)
{
    const Bytes stored = klvItem(ANC_KEY, 1000);
    const Bytes nineByteLength = join({ANC_KEY, Bytes{0x88, 0, 0, 0, 0, 0, 0, 0, 4}, Bytes(40, 0)});
    // Two elements in a row make a bundle of 2040 bytes. A pointer size of 1001 fits in that
    // bundle yet runs into the next element, so only the comparison with the stored length can
    // reject it.
    const Bytes storedThenNext = join({stored, klvItem(ANC_KEY, 1000)});
    struct Row {
        const char* name;
        std::optional<unsigned long long> bound;
        const Bytes* source;
        long long sourceSize;
        long long room;
        long long valueLength; // -1: the stored BER length
        long code;
        std::string message;
    };
    // The pairs in the messages are the value found and the limit. 17/12 is the key plus the first
    // length byte against 12 bytes available; 1000/480 is the value against 500 less the 20-byte
    // header. In the last row 1020 bytes fit the 1024 slot, but the 4 left cannot hold a fill
    // item, so the element grows by another grid step to 2048. The bound is an exact size: 999 and
    // 1001 both refuse 1000.
    const Row rows[] = {
        {"9-byte length field", {}, &nineByteLength, 65, 2048, -1, OSKO_ERROR_INTERNAL, "unsupported MXF Length size: 9"},
        {"no room for the header", {}, &stored, 12, 2048, -1, OSKO_ERROR_DATA, "picture element header = 17/12"},
        {"element past the bundle", {}, &stored, 500, 2048, -1, OSKO_ERROR_DATA, "picture data size = 1000/480"},
        {"pointer size past the bundle", {}, &stored, 1020, 4096, 1001, OSKO_ERROR_DATA,
         "picture data size = 1001/1000"},
        {"pointer size past the stored element", {}, &storedThenNext, 2040, 4096, 1001, OSKO_ERROR_DATA,
         "picture data size = 1001/1000"},
        {"pointer size short of the stored element", {}, &stored, 1020, 4096, 60, OSKO_ERROR_DATA,
         "picture data size = 60/1000"},
        {"above the bound", 999ULL, &stored, 1020, 2048, -1, OSKO_ERROR_DATA, "picture data size = 1000/999"},
        {"below the bound", 1001ULL, &stored, 1020, 2048, -1, OSKO_ERROR_DATA, "picture data size = 1000/1001"},
        {"larger than its slot", {}, &stored, 1020, 1024, -1, OSKO_ERROR_DATA, "picture element size = 2048/1024"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto renderer = HDD10VideoRenderer::create(1024, MPEG_PICTURE_KEY, 1, row.bound);
        Bytes out(4096, UNTOUCHED);
        expectSDKException(
            [&] {
                // A negative length stands for the call without a pointer size, in which the
                // stored length alone decides.
                if (row.valueLength < 0)
                    renderer->renderEditUnit(row.source->data(), row.sourceSize, out.data(), row.room);
                else
                    renderer->renderEditUnit(row.source->data(), row.sourceSize, out.data(), row.room,
                                             static_cast<unsigned long long>(row.valueLength));
            },
            row.code, row.message);
        EXPECT_EQ(out, Bytes(4096, UNTOUCHED));
    }
}

// ----- AES3 element renderer

TEST(AES3Renderer, ElementKeyLengthAndFill)
{
    struct Row {
        unsigned elements;
        unsigned number;
        long long length;
        long long expected;
    };
    // The value plus its 20-byte header is rounded up to a multiple of 512: 3840 becomes 3860 and
    // then 4096, and 61444 becomes 61464 and then 61952. 492 lands on the grid without a fill, and
    // an empty value still yields a full step.
    const Row rows[] = {
        {4, 2, 3840, 4096},
        {8, 7, 61444, 61952}, // a 25/1 D-10 sound element's value: 121 grid steps with its fill
        {2, 0, 492, 512},
        {2, 1, 0, 512},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        const auto renderer = AES3AudioRenderer::create(row.elements, 2);
        Bytes source(static_cast<std::size_t>(row.length));
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<unsigned char>(i * 13);
        Bytes out(static_cast<std::size_t>(row.expected) + 4, UNTOUCHED);
        ASSERT_EQ(renderer->renderEditUnit(row.number, row.length, source.data(), out.data()), row.expected);
        // Two bytes of the key vary: the fourteenth is the number of elements in the package and
        // the last is this element's own number, counted from 0.
        EXPECT_EQ(slice(out, 0, 16), Bytes({0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01,
                                            0x16, static_cast<unsigned char>(row.elements), 0x03,
                                            static_cast<unsigned char>(row.number)}));
        EXPECT_EQ(slice(out, 16, 4), length4(static_cast<unsigned long>(row.length)));
        EXPECT_EQ(slice(out, 20, source.size()), source);
        const auto fillAt = static_cast<std::size_t>(row.length) + 20;
        // Skipped for the 492-byte row, where the element ends on the grid and the guard bytes
        // follow at once.
        if (fillAt < static_cast<std::size_t>(row.expected)) {
            EXPECT_EQ(slice(out, fillAt, 16), fillKey(2));
            EXPECT_EQ(slice(out, fillAt + 16, 4), length4(static_cast<unsigned long>(row.expected) - fillAt - 20));
        }
        EXPECT_EQ(slice(out, static_cast<std::size_t>(row.expected), 4), Bytes(4, UNTOUCHED));
    }
    Bytes out(64, UNTOUCHED);
    // 1 << 24 is one more than three length bytes can express. The source is null, so the size has
    // to be checked before any audio is read.
    expectSDKException([&] { AES3AudioRenderer::create(2, 1)->renderEditUnit(0, 1LL << 24, nullptr, out.data()); },
                       OSKO_ERROR_DATA, "audio data size = 16777216");
    EXPECT_EQ(out, Bytes(64, UNTOUCHED));
}

} // namespace
