// Tests of the VC-3 frame walk and the VC-3 bitstream validator on built frames.
#include "essence/VC3BitstreamValidator.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/labels/MXFVC3Keys.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "PictureValidatorFixture.h"

// Named: the test sources of one executable may share a unity build.
namespace vc3_test {

using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

// Stores the high byte first, the order the frame header uses: 1080 becomes 04 38. Bits above the
// low 16 are dropped silently, so callers keep values in range.
void put16(std::uint8_t* p, unsigned value)
{
    p[0] = std::uint8_t(value >> 8);
    p[1] = std::uint8_t(value);
}

void put32(std::uint8_t* p, std::uint32_t value)
{
    put16(p, value >> 16);
    put16(p + 2, value & 0xFFFF);
}

// A conforming coding unit of `size` bytes in place: header, scan index table (line k at 4k after
// the header), zero payload and end marker.
void codingUnit(std::uint8_t* p, unsigned long long size, std::uint32_t id, unsigned ffc, bool sst,
                std::uint16_t alpf)
{
    // Only some bytes are written, so the buffer must arrive zero-filled and hold more than the
    // 640 bytes of header. The first two prefix bytes, the user data and the table padding all
    // rely on those zeros.
    p[2] = 0x02;
    p[3] = 0x80;
    p[4] = id >= 1256 ? 2 : 1;
    p[5] = std::uint8_t(ffc);
    p[6] = id == 1260 ? 0x20 : 0;
    put16(p + 24, alpf);
    put16(p + 26, 1920);
    put16(p + 29, alpf);
    // SBD sits in the top three bits; the value 2 is what the parser reports as a bit depth of 10.
    p[33] = 2 << 5;
    p[34] = sst ? 0x04 : 0;
    put32(p + 40, id);
    // FFE is the inverse of SST, except for 1260, where it is set whatever the scan type. A test
    // that flips SST by hand has to flip this bit too.
    bool const ffe = id == 1260 ? true : !sst;
    p[44] = std::uint8_t((ffe ? 0x80 : 0) | (id == 1256 ? 0x41 : 0));
    // Rounds up to whole rows of 16 lines: 1080 lines give 1095 / 16 = 68 rows, 540 give 555 / 16
    // = 34.
    unsigned const ns = (alpf + 15u) / 16u;
    // Four bytes for each row and four more: 276 for 68 rows, 140 for 34.
    put16(p + 362, ns * 4 + 4);
    p[365] = std::uint8_t(ns);
    // 68 entries end exactly at 368 + 272 = 640, where the payload starts. 34 entries end at 504,
    // which leaves padding up to byte 639 that must stay zero.
    for (unsigned k = 0; k < ns; ++k)
        put32(p + 368 + 4 * k, 4 * k);
    std::uint8_t const marker[] = {0x60, 0x0D, 0xC0, 0xDE};
    std::copy(std::begin(marker), std::end(marker), p + size - 4);
}

// Gives the bytes of a whole frame, so for an interlaced ID both coding units together. The
// default covers 1260; an ID with another size needs its own case, or the frames built for it fail
// the size check.
unsigned long long frameSize(std::uint32_t id)
{
    switch (id) {
    case 1237:
    case 1242:
        return 606208;
    case 1243:
    case 1238:
        return 917504;
    case 1256:
        return 1835008;
    default:
        return 417792;
    }
}

// A progressive frame in one coding unit, or an interlaced one in two (ALPF 540 each).
Bytes frame(std::uint32_t id = 1238, bool interlaced = false)
{
    // The vector constructor zero-fills, which codingUnit depends on.
    Bytes bytes(frameSize(id));
    if (!interlaced) {
        codingUnit(bytes.data(), bytes.size(), id, 1, false, 1080);
        return bytes;
    }
    // Each field is a full coding unit with its own header, table and end marker; FFC 2 marks the
    // first and 3 the second.
    unsigned long long const half = bytes.size() / 2;
    codingUnit(bytes.data(), half, id, 2, true, 540);
    codingUnit(bytes.data() + half, half, id, 3, true, 540);
    return bytes;
}

// Turns the parser's assertion into its text, or an empty string when the frame is accepted. The
// length is separate from the buffer so that a test can announce fewer bytes than exist. Other
// exception types pass through and fail the test.
std::string failure(Bytes const& bytes, unsigned long long length)
{
    try {
        (void)parseVC3Frame(bytes.data(), length);
    } catch (util::assertion_failure const& e) {
        return e.what();
    }
    return "";
}

std::string failure(Bytes const& bytes) { return failure(bytes, bytes.size()); }

TEST(VC3Frame, ConformingFramesDeclareTheirPicture)
{
    // The temporary buffer lives until the end of this statement, long enough for the parse; the
    // later checks use only the returned values.
    VC3FrameInfo const p = parseVC3Frame(frame().data(), frameSize(1238));
    EXPECT_EQ(p.compressionID, 1238);
    EXPECT_EQ(p.spl, 1920);
    EXPECT_EQ(p.alpf, 1080);
    EXPECT_EQ(p.bitDepth, 10u);
    EXPECT_FALSE(p.sst);
    EXPECT_EQ(p.subsampling, std::make_pair(2u, 1u));

    Bytes const fields = frame(1243, true);
    VC3FrameInfo const i = parseVC3Frame(fields.data(), fields.size());
    EXPECT_EQ(i.alpf, 540);
    EXPECT_TRUE(i.sst);

    // A progressive coding unit of an interlaced source: one field's lines.
    Bytes single = frame();
    // SST set and FFE cleared together keep the header consistent. The ALPF bytes still say 1080,
    // so the 540 expected below is the parser's own halving for a single progressive unit.
    single[34] = 0x04;
    single[44] = 0;
    EXPECT_EQ(parseVC3Frame(single.data(), single.size()).alpf, 540);

    Bytes const rgb = frame(1256);
    VC3FrameInfo const r = parseVC3Frame(rgb.data(), rgb.size());
    EXPECT_EQ(r.subsampling, std::make_pair(1u, 1u));
    EXPECT_EQ(r.version, 2);
    Bytes const macf = frame(1260);
    EXPECT_EQ(failure(macf), "");
}

TEST(VC3Frame, EachBrokenRuleNamesItsCondition)
{
    using Edit = std::function<void(Bytes&)>;
    // 917504 / 2 = 458752 is where the second field's header starts, so half + n addresses its
    // byte n and half - 1 is the last byte of the first field's end marker.
    unsigned long long const half = frameSize(1243) / 2;
    // Each edit breaks a conforming frame, by default a progressive 1238 one. Where an edit upsets
    // several rules, the expected text also fixes the order of the checks: ALPF 544 in the second
    // field no longer matches its NAL of 540, yet the comparison between fields must be named. ID
    // 0x10000 + 1238 catches a read of only the low 16 bits, and offset 917504 - 640 - 4 puts a
    // row right on the end marker.
    struct Case {
        char const* condition;
        Edit edit;
        std::uint32_t id = 1238;
        bool interlaced = false;
    } const cases[] = {
        {"valid VC3 header prefix", [](Bytes& b) { b[3] = 0x81; }},
        {"valid VC3 header prefix", [](Bytes& b) { b[4] = 3; }},
        {"correct FFC", [](Bytes& b) { b[5] = 3; }},
        {"correct FFC", [](Bytes& b) { b[5] = 0; }},
        {"correct FFC", [half](Bytes& b) { b[half + 5] = 2; }, 1243, true},
        {"SPL consistent between fields", [half](Bytes& b) { put16(&b[half + 26], 1440); }, 1243, true},
        {"ALPF consistent between fields", [half](Bytes& b) { put16(&b[half + 24], 544); }, 1243, true},
        {"NAL consistent with ALPF", [](Bytes& b) { put16(&b[29], 1088); }},
        {"valid SBD", [](Bytes& b) { b[33] = 3 << 5; }},
        {"SBD consistent between fields", [half](Bytes& b) { b[half + 33] = 1 << 5; }, 1243, true},
        {"supported compression ID", [](Bytes& b) { put32(&b[40], 0x10000 + 1238); }},
        {"Compression ID consistent between fields", [half](Bytes& b) { put32(&b[half + 40], 1241); }, 1243, true},
        {"correct MACF", [](Bytes& b) { b[6] |= 0x20; }},
        {"supported VC3 profile and level", [](Bytes& b) { put32(&b[40], 1236); }},
        {"correct FFE", [](Bytes& b) { b[44] = 0; }},
        {"correct SSC", [](Bytes& b) { b[44] |= 0x40; }},
        {"correct CLR", [](Bytes& b) { b[44] |= 0x01; }},
        {"valid user data", [](Bytes& b) { b[200] = 1; }},
        {"valid NS", [](Bytes& b) { b[365] = 67; }},
        {"valid MSIPS", [](Bytes& b) { put16(&b[362], 4); }},
        {"valid macroblock scan line alignment", [](Bytes& b) { put32(&b[368 + 8], 2); }},
        // 0xFFFFFD80 + 640 wraps to 0 in 32 bits.
        {"macroblock offset inside coding unit", [](Bytes& b) { put32(&b[368 + 8], 0xFFFFFD80); }},
        {"macroblock offset inside coding unit", [](Bytes& b) { put32(&b[368], 917504 - 640 - 4); }},
        {"valid macroblock header", [](Bytes& b) { b[640 + 4 + 1] = 0x10; }},
        {"valid Macroblock Scan Indices Payload padding", [](Bytes& b) { b[639] = 1; }, 1243, true},
        {"valid CRC", [](Bytes& b) { b.back() = 0; }},
        {"valid CRC", [half](Bytes& b) { b[half - 1] = 0; }, 1243, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.condition);
        // A fresh frame for each case keeps one edit from hiding behind another.
        Bytes bytes = frame(c.id, c.interlaced);
        c.edit(bytes);
        EXPECT_EQ(failure(bytes), std::string("assertion failure: ") + c.condition);
    }

    // Switches that lift a rule: user data present, no end marker, no macroblock header check for 1256.
    Bytes lifted = frame();
    // Byte 95 permits the user data at 200, and bit 0x10 of byte 6 permits the missing end marker.
    // Without them the same two edits fail in the table above.
    lifted[95] = 0x40;
    lifted[200] = 1;
    lifted[6] |= 0x10;
    lifted.back() = 0;
    EXPECT_EQ(failure(lifted), "");
    Bytes rgb = frame(1256);
    rgb[640 + 1] = 0x10;
    EXPECT_EQ(failure(rgb), "");

    Bytes const whole = frame();
    // 640 bytes hold the header but no payload; the second call is one byte short of the size that
    // belongs to the ID.
    EXPECT_EQ(failure(whole, 640), "assertion failure: valid VC3 coding unit size");
    EXPECT_EQ(failure(whole, whole.size() - 1), "assertion failure: valid frame size");
}

// A header cut at every byte, and every header byte of both coding units changed, give a failure
// or a frame, never a read outside the element.
TEST(VC3Frame, HostileHeadersStayInsideTheElement)
{
    Bytes const whole = frame(1243, true);
    // Each cut is copied into a vector of just that length, so a read beyond it leaves the
    // allocation instead of finding the rest of the frame. Cut 0 may even pass a null pointer.
    for (unsigned long long cut = 0; cut < 1500; ++cut)
        EXPECT_NE(failure(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut))), "");
    unsigned long long const half = whole.size() / 2;
    Bytes bytes = whole;
    for (unsigned long long at : {0ULL, half})
        for (unsigned long long i = at; i < at + 1400; ++i) {
            // The byte is put back after each try, so exactly one differs from the conforming
            // frame. The result is ignored because some bytes may legally be 0xFF; what counts is
            // a normal return or an assertion.
            std::uint8_t const kept = bytes[i];
            bytes[i] = 0xFF;
            (void)failure(bytes);
            bytes[i] = kept;
        }
}

// Preface (VC-3 container) -> storage -> material package, and a source package with a CDCI
// descriptor of a 1920x1080 10-bit 4:2:2 progressive picture.
std::vector<std::shared_ptr<MetadataRoot>> vc3Model(std::function<void(CDCIPictureDescriptor&)> const& setup = {},
                                                    KLVKey const& container = VC3_FRAME_WRAP)
{
    auto preface = std::make_shared<Preface>();
    preface->setEssenceContainers({container});
    auto storage = std::make_shared<ContentStorage>();
    preface->setContentStorage(storage);
    storage->addPackage(std::make_shared<MaterialPackage>());
    auto source = std::make_shared<SourcePackage>();
    auto descriptor = std::make_shared<CDCIPictureDescriptor>();
    // These values agree with frame(), so a test that changes one of them or the frame gets just
    // that mismatch.
    descriptor->setPictureEssenceCoding(VC3_COMPRESSION_1238);
    descriptor->setFrameLayout(0);
    descriptor->setStoredWidth(1920);
    descriptor->setStoredHeight(1080);
    descriptor->setComponentDepth(10);
    descriptor->setHorizontalSubsampling(2);
    descriptor->setVerticalSubsampling(1);
    // An empty function tests false, which lets callers pass {} and change only the container. The
    // setup runs after the defaults and so overrides them.
    if (setup)
        setup(*descriptor);
    source->setDescriptor(descriptor);
    storage->addPackage(source);
    return {preface};
}

struct Fixture : essence_test::PictureValidatorFixture<VC3BitstreamValidator> {
    explicit Fixture(std::vector<std::shared_ptr<MetadataRoot>> const& roots = vc3Model())
        : PictureValidatorFixture(roots, VC3_FRAME_WRAP_ELEMENT)
    {
    }
};

TEST(VC3BitstreamValidator, ConformingFramesGiveNoFindingAndEveryEventGoesOn)
{
    Fixture f;
    f.element(frame());
    f.element(frame());
    EXPECT_EQ(f.texts(), Texts{});
    // Three events outside the elements and four for each element, 3 + 8 = 11: the validator must
    // pass every one to the next handler.
    EXPECT_EQ(f.end.events.size(), 3u + 2 * 4u);

    // The coding label's registry version octet is not compared.
    KLVKey label = VC3_COMPRESSION_1243;
    label[7] = 0x01;
    Fixture interlaced(vc3Model([&](CDCIPictureDescriptor& d) {
        // The label is captured by reference, which holds because vc3Model runs the setup before
        // it returns.
        d.setPictureEssenceCoding(label);
        d.setFrameLayout(1);
        // The stored height of an interlaced picture counts one field's lines, matching the ALPF
        // of 540 in each coding unit.
        d.setStoredHeight(540);
    }));
    interlaced.element(frame(1243, true));
    EXPECT_EQ(interlaced.texts(), Texts{});
}

TEST(VC3BitstreamValidator, DescriptorMismatchesLabelAndVersionAreReportedOnce)
{
    Fixture f(vc3Model([](CDCIPictureDescriptor& d) {
        d.setPictureEssenceCoding(VC3_COMPRESSION_1235);
        d.setFrameLayout(1);
        d.setStoredWidth(1440);
        d.setStoredHeight(1088);
        d.setComponentDepth(8);
        d.setHorizontalSubsampling(1);
    }));
    // Version 2 does not belong to ID 1238, but it is only a finding: the frame still parses and
    // all descriptor comparisons follow.
    Bytes version2 = frame();
    version2[4] = 2;
    f.element(version2);
    f.element(version2);
    // Two identical frames give seven findings, not fourteen, and the list fixes their order.
    EXPECT_EQ(f.texts(), (Texts{
                             "unsupported VC3 bitstream version",
                             "inconsistent pictureEssenceCoding and VC3 Compression ID",
                             "SST inconsistent with header metadata PictureDescriptor.FrameLayout",
                             "compression ID inconsistent with header metadata PictureDescriptor.Subsampling",
                             "SBD inconsistent with header metadata CDCIDescriptor.ComponentDepth",
                             "SPL inconsistent with header metadata PictureDescriptor.StoredWidth",
                             "ALPF inconsistent with header metadata PictureDescriptor.StoredHeight",
                         }));
    EXPECT_EQ(f.handler.findings[0].code, E_MXFVALIDATOR_VC3_BITSTREAM_ERROR);
    // Findings here are level 1, whereas a frame that cannot be parsed gives level 2.
    for (auto const& finding : f.handler.findings)
        EXPECT_EQ(finding.level, 1) << finding.text;
    EXPECT_EQ(f.handler.findings[1].code, E_MXFVALIDATOR_INCONSISTENT_VC3_BITSTREAM_METADATA);
}

TEST(VC3BitstreamValidator, ParseErrorsNameTheFrameAndEndTheElementsChecks)
{
    // The width mismatch comes from the first frame, to show that it is neither repeated nor
    // replaced by the later parse errors.
    Fixture f(vc3Model([](CDCIPictureDescriptor& d) { d.setStoredWidth(1440); }));
    Bytes unsupported = frame();
    put32(&unsupported[40], 1236);
    f.element(frame());
    f.element(unsupported);
    // Too short for a header, so the size is named although the zeroed prefix is wrong as well.
    f.element(Bytes(100));
    EXPECT_EQ(f.texts(), (Texts{
                             "SPL inconsistent with header metadata PictureDescriptor.StoredWidth",
                             "error parsing VC3 bitstream for frame 1: assertion failure: supported VC3 profile and level",
                             "error parsing VC3 bitstream for frame 2: assertion failure: valid VC3 coding unit size",
                         }));
    EXPECT_EQ(f.handler.findings[1].level, 2);
    EXPECT_EQ(f.handler.findings[1].code, E_MXFVALIDATOR_VC3_BITSTREAM_ERROR);
}

TEST(VC3BitstreamValidator, AnElementTheReaderCouldNotGatherIsPassedOnUnexamined)
{
    Fixture f;
    // No data arrives with these two, but they still count as frames 0 and 1, so the short element
    // after them is reported as frame 2. The huge sizes must not lead to a read or an allocation.
    f.ungathered(1ULL << 30);
    f.ungathered(~0ULL);
    f.element(Bytes(100));
    EXPECT_EQ(f.texts(),
              Texts{"error parsing VC3 bitstream for frame 2: assertion failure: valid VC3 coding unit size"});
    EXPECT_EQ(f.end.events.size(), 3u + 3 * 4u);
}

TEST(VC3BitstreamValidator, OtherEssenceIsNotExamined)
{
    Fixture f(vc3Model({}, KLVKey{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x02, 0x0d, 0x01, 0x03, 0x01, 0x02, 0x04,
                                  0x60, 0x01}));
    // Ten bytes would give a parse error if examined, so silence proves the element was skipped.
    // Here the container label is the reason, in the next fixture the element key.
    f.element(Bytes(10));
    Fixture vc3;
    vc3.element(Bytes(10), KLVKey{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x15, 0x01,
                                  0x05, 0x00});
    // A new header metadata without VC-3 switches the check off.
    vc3.validator.startMetadata();
    // This element has the VC-3 key again, so only the restarted metadata can explain the missing
    // error.
    vc3.element(Bytes(10));
    EXPECT_EQ(f.texts(), Texts{});
    EXPECT_EQ(vc3.texts(), Texts{});
}

} // namespace vc3_test
